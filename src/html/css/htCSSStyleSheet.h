#pragma once
// Style sheets and the cascade. A sheet holds the rules of one or more sources
// and files every selector into buckets by the rightmost compound's id, first
// class, tag, attribute text or pseudo-class (the first it has), separately for the element and
// its ::before, ::after and ::marker, so that an element is tested only against
// selectors that can match it. The answer for an element is a weight list that
// the computed style walks from its end: the highest weight wins, then the
// highest order number, then the later declaration.
//
// A document styles each element from three sources: the default sheet
// (weight 0, order numbers from 1), the document's sheets (specificity, order
// numbers from 10001) and the element's inline sheet (weight 0xFF000000, so
// that it outranks every normal declaration).
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "Common/xTypes.h"
#include "html/base/htDictionary.h"
#include "html/css/htCSSAnimation.h"
#include "html/css/htCSSMatch.h"
#include "html/css/htCSSMedia.h"
#include "html/css/htCSSSection.h"

namespace html {

// The weight bits an important declaration adds; inline declarations carry
// them always.
constexpr std::uint32_t kCSSImportantWeight = 0xFF000000;
// The tag of the element the paging code styles to read the "@page" rules.
constexpr StringView kPageRuleTag = u"@page";
// The SetWeight that gives each selector its specificity.
constexpr std::int64_t kCSSSpecificityWeight = -1;

struct TCSSWeightItem {
  std::uint32_t Weight = 0;
  const TCSSValue* Value = nullptr;
  std::uint32_t Order = 0;
};

// The declarations that apply to an element, ascending by weight, then order,
// then insertion; the same declaration is listed once per weight (its first
// addition). Reused per document and cleared between elements. Additions are
// collected and put in order on the first read, so an element that matches k
// declarations costs k log k, not k squared.
class TCSSWeightList {
public:
  void Add(std::uint32_t Weight, std::uint32_t Order, const TCSSValue* Value);
  void Clear()
  {
    FItems.clear();
    FSorted = true;
  }
  int Count() const { return static_cast<int>(Items().size()); }
  const TCSSWeightItem& operator[](int Index) const { return Items()[static_cast<std::size_t>(Index)]; }
  auto begin() const { return Items().begin(); }
  auto end() const { return Items().end(); }

private:
  const std::vector<TCSSWeightItem>& Items() const;

  struct TAdded {
    TCSSWeightItem Item;
    std::uint32_t Sequence;  // insertion order
  };
  mutable std::vector<TCSSWeightItem> FItems;
  mutable std::vector<TAdded> FScratch;  // kept to reuse its memory
  mutable bool FSorted = true;
};

// Whether the rules of one media set hold for the document a sheet styles.
// Each sheet keeps its own, so sheets that share a set (by Assign) never see
// each other's widths.
struct TCSSMediaState {
  const TCSSMediaSet* Set = nullptr;
  bool Disabled = false;
};

// A selector as one sheet filed it: its order number in that sheet and the
// sheet's state of its media set (nil outside @media). The selector itself is
// never written, so a sheet assigned to several others stays as it was read.
struct TCSSFiledSelector {
  const TCSSSelector* Selector = nullptr;
  std::uint32_t Order = 0;
  const TCSSMediaState* Media = nullptr;
};

// The selectors filed under one key (or one pseudo-class), in filing order;
// their sections own them.
struct TCSSSelectorBucket {
  String Key;
  TCSSPseudoClass Pseudo = pcNone;
  std::vector<TCSSFiledSelector> Selectors;
};

// Selector lists by key, or, in pseudo-class mode, by pseudo-class with the
// union of the pseudo-classes of every selector filed (Summary).
class TCSSStyleMap {
public:
  explicit TCSSStyleMap(bool PseudoClassMode = false) : FPseudoClassMode(PseudoClassMode) {}
  TCSSStyleMap(const TCSSStyleMap&) = delete;
  TCSSStyleMap& operator=(const TCSSStyleMap&) = delete;

  // Files the selector under Key (by pseudo-class PseudoKey in pseudo-class
  // mode); the list is created on first use.
  void Add(StringView Key, const TCSSFiledSelector& Filed, TCSSPseudoClass PseudoKey = pcNone);
  // The list of a key (its RSHash given, as element classes carry it); nil
  // when none.
  const TCSSSelectorBucket* Find(std::uint32_t Hash, StringView Key) const;
  const TCSSSelectorBucket* Find(StringView Key) const;
  // Drops the section's selectors from every list.
  void RemoveSection(const TCSSSection& Section);
  void Clear();

  TCSSPseudoClasses Summary() const { return FSummary; }
  // Every list in order of creation.
  const std::vector<std::unique_ptr<TCSSSelectorBucket>>& Buckets() const { return FBuckets; }

private:
  bool FPseudoClassMode;
  TCSSPseudoClasses FSummary;
  std::vector<std::unique_ptr<TCSSSelectorBucket>> FBuckets;
  THtPointerDictionary<TCSSSelectorBucket> FKeys{16, &RSHash, &TCSSSelectorBucket::Key};
};

// The buckets of one target (the element or one pseudo-element): id, first
// class, tag ("*" for the universal selector and for a compound with none of
// the keys), lower-cased attribute text and pseudo-class.
struct TCSSStyleMaps {
  TCSSStyleMap Ids;
  TCSSStyleMap Tags;
  TCSSStyleMap Classes;
  TCSSStyleMap Attributes;
  TCSSStyleMap PseudoClasses{true};

  void RemoveSection(const TCSSSection& Section);
  void Clear();
};

// A custom property: its name without "--" and its value tokens.
struct TCSSVariable {
  String Name;
  TCSSTokens Tokens;
};

// An @font-face font: the lower-cased family and the chosen "src" address,
// as written (nothing is fetched).
struct TCSSCustomFont {
  String Family;
  String URL;
  String FontName;  // the name the fonts layer installs the face under; empty until then
};

class TCSSStyleSheet {
public:
  TCSSStyleSheet() = default;
  TCSSStyleSheet(const TCSSStyleSheet&) = delete;
  TCSSStyleSheet& operator=(const TCSSStyleSheet&) = delete;

  String URL;                             // base address; imports resolve against it
  std::uint32_t SelectorCounter = 10000;  // order numbers given next start above it
  bool HasMediaQueries = false;           // some @media rule names more than "all" or a width
  bool HasMediaSizeQueries = false;       // some @media rule has a width feature

  // Appends the rules of the text. SetWeight is the weight of every selector,
  // or kCSSSpecificityWeight for each selector's specificity.
  void Parse(StringView Text, std::int64_t SetWeight = kCSSSpecificityWeight, bool Custom = false);
  // A bare declaration list (a style attribute) becomes one rule under "*";
  // repeated calls accumulate in that one rule, a later value replacing an
  // earlier one of the same property.
  void ParseValues(StringView Text, std::int64_t SetWeight);
  // Files the selectors of the source's rules into this sheet, numbered in
  // this sheet's order, and shares its media sets and key frames; fonts and
  // variables are copied. The source is only read (documents on several
  // threads may assign one sheet at once); it keeps its rules and must
  // outlive this sheet.
  void Assign(const TCSSStyleSheet& Source);

  // Empties the buckets, the rules and the key frames.
  void Clear();
  // Removes every rule whose first selector reads as Selector.
  void ClearSection(StringView Selector);
  // Deletes the declarations of that property (case ignored) from every rule.
  void RemoveProperty(StringView Name);

  // Switches the rules of every @media set on or off for the medium and
  // widths, in this sheet only; true when some set changed.
  bool TestMediaSets(TCSSMedia Media, std::int64_t Width, std::int64_t DeviceWidth);

  // Adds to WL the declarations of the rules that match the element, or its
  // pseudo-element Pseudo (pcBefore, pcAfter, pcMarker).
  void GetElementSelectors(const ICSSElement& E, TCSSWeightList& WL, TCSSPseudoClass Pseudo = pcNone) const;
  // Adds the declarations of the first "*" rule (an inline sheet's one rule).
  void GetAllSelectors(TCSSWeightList& WL) const;
  // Adds pcBefore, pcAfter, pcMarker when some rule for that pseudo-element
  // may apply to the element (ancestors and element state not tested).
  void GetElementPseudoClasses(const ICSSElement& E, TCSSPseudoClasses& Pseudo) const;
  // A compound of some selector that names the pseudo-class (itself or in a
  // negation) can match E: a change of that state of E can restyle E or
  // what follows it.
  bool PseudoClassMatters(TCSSPseudoClass Pseudo, const ICSSElement& E) const;
  // Every class (id) a selector of the element, ::before or ::after names.
  void GetAllClasses(std::vector<String>& List) const;
  void GetAllIds(std::vector<String>& List) const;
  // The value tokens of the property in the first rule; empty when none.
  const TCSSTokens& ValuebyName(StringView PropName) const;

  // The step positions of the named @keyframes rule; Steps is unchanged when
  // there is none.
  void GetAnimationSteps(StringView KeyFramesName, TCSSAnimationSteps& Steps) const;
  // Adds the declarations of one step, as written, with the important weight
  // and order 0.
  void GetAnimationSelectors(StringView KeyFramesName, int FrameIndex, TCSSWeightList& WL) const;

  // The text's rules with their colours turned for a dark background.
  static String LighttoDark(StringView Text);
  void ConvertLighttoDark();
  void Minify();
  // The rules as CSS text, inside their @media blocks.
  String AsString() const;
  // The declarations of every rule filed for the element, concatenated.
  String AsInlineString() const;

  // The resolved @import targets, in order.
  const std::vector<String>& Imports() const { return FImports; }
  const std::vector<std::unique_ptr<TCSSSection>>& Sections() const { return FSections; }
  const TCSSStyleMaps& Main() const { return FMain; }
  // Nil until a rule for that pseudo-element is filed.
  const TCSSStyleMaps* Before() const { return FBefore.get(); }
  const TCSSStyleMaps* After() const { return FAfter.get(); }
  const TCSSStyleMaps* Marker() const { return FMarker.get(); }
  // The @font-face font of a family (any case); nil when none.
  const TCSSCustomFont* CustomFont(StringView Family) const;
  // Every @font-face font of the sheet and of the sheets assigned to it.
  std::vector<const TCSSCustomFont*> CustomFonts() const;
  // Records the name the document installed a font's face under; a family
  // the sheet does not list is passed over.
  void SetCustomFontName(StringView Family, StringView FontName);
  // The custom property of that name (without "--"); nil when none.
  const TCSSVariable* Variable(StringView Name) const;
  // The media sets whose state TestMediaSets keeps.
  const std::vector<const TCSSMediaSet*>& MediaSets() const { return FMediaSets; }

private:
  // The section's selectors get weight and order and go to their buckets;
  // false when the section was merged into an earlier "*" rule instead (it
  // is then empty).
  bool FileSection(TCSSSection& Section, std::int64_t SetWeight, bool MergeAllowed);
  // Files a selector of this sheet's own rules: it takes its order number here.
  void FileOwnSelector(TCSSSelector& Selector);
  void FileSelector(const TCSSSelector& Selector, std::uint32_t Order);
  // The sheet's state of a media set, made on first use; nil for the rules
  // outside @media.
  TCSSMediaState* MediaStateOf(const TCSSMediaSet* Set);
  bool MergeUniversal(TCSSSection& Section);
  TCSSStyleMaps& MapsFor(const TCSSSelector& Selector);
  const TCSSStyleMaps* MapsOf(TCSSPseudoClass Pseudo) const;
  void AddFontFace(const TCSSSection& Section);
  void AddVariables(const TCSSSection& Section);
  void TakeMediaSets(std::vector<std::unique_ptr<TCSSMediaSet>> Sets);
  void AddMediaSet(const TCSSMediaSet* Set);
  const TCSSKeyFrameList* FindKeyFrames(StringView Name) const;
  template <class F>
  void ForEachFiled(F&& Visit) const;

  std::vector<std::unique_ptr<TCSSSection>> FSections;
  std::vector<std::unique_ptr<TCSSMediaSet>> FOwnMediaSets;
  std::vector<const TCSSMediaSet*> FMediaSets;
  std::vector<std::unique_ptr<TCSSMediaState>> FMediaStates;
  std::unordered_map<const TCSSMediaSet*, TCSSMediaState*> FMediaStateOf;
  TCSSStyleMaps FMain;
  std::unique_ptr<TCSSStyleMaps> FBefore;
  std::unique_ptr<TCSSStyleMaps> FAfter;
  std::unique_ptr<TCSSStyleMaps> FMarker;
  std::unique_ptr<TCSSKeyFrameMap> FKeyFrames;
  // The key frames of the sheets assigned to this one.
  std::vector<const TCSSKeyFrameMap*> FSharedKeyFrames;
  std::vector<String> FImports;
  THtObjectDictionary<std::unique_ptr<TCSSCustomFont>> FCustomFonts{53, nullptr, &TCSSCustomFont::Family};
  THtObjectDictionary<std::unique_ptr<TCSSVariable>> FVariables{16, nullptr, &TCSSVariable::Name};
};

// The built-in default sheet, parsed once on first use from any thread and
// only read afterwards.
const TCSSStyleSheet& DefaultStyleSheet();

// A new sheet of an element's own declarations: its style attribute, then its
// virtual style, both at the inline weight.
std::shared_ptr<TCSSStyleSheet> NewInlineStyleSheet(StringView StyleAttribute, StringView VirtualStyle);

// The process's one cache of parsed sheets: the style texts of documents and
// the inline styles of elements, each parsed once and shared by every
// document and element (of any thread) that declares the same text. A sheet
// handed out is never changed again (an element copies its own before it
// changes it); it is only read, so documents share it without a lock. The
// cache is emptied when it grows large; holders keep the sheets they have.
class TStyleSheetCache {
public:
  // The cache is emptied before it would hold more sheets, or longer texts.
  static constexpr std::size_t kMaxSheets = 4096;
  static constexpr std::size_t kMaxKeyChars = std::size_t{4} << 20;

  std::shared_ptr<TCSSStyleSheet> DocumentSheet(StringView StyleText);
  std::shared_ptr<TCSSStyleSheet> InlineSheet(StringView StyleAttribute, StringView VirtualStyle);

private:
  template <class Build>
  std::shared_ptr<TCSSStyleSheet> Find(String Key, Build&& MakeSheet);

  std::mutex FLock;
  std::unordered_map<String, std::shared_ptr<TCSSStyleSheet>> FSheets;
  std::size_t FKeyChars = 0;
};

TStyleSheetCache& StyleSheetCache();

}  // namespace html
