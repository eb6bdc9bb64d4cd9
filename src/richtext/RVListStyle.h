#pragma once
// List styles of a style sheet: the levels of a numbered or bulleted list
// (what the marker shows, its text template, indents and font), their
// comparison and lookup, settings-file keys, and the CSS and list tags the
// HTML writer gives them.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "richtext/RVGrHandler.h"
#include "richtext/RVImageList.h"
#include "richtext/RVStyle.h"

namespace richtext {

enum TRVListType {
  rvlstBullet, rvlstPicture, rvlstImageList, rvlstDecimal, rvlstDecimalLeadingZero, rvlstLowerAlpha,
  rvlstUpperAlpha, rvlstLowerRoman, rvlstUpperRoman, rvlstLowerGreek, rvlstImageListCounter, rvlstUnicodeBullet
};
constexpr int RVListTypeCount = 12;
enum TRVMarkerAlignment { rvmaLeft, rvmaRight, rvmaCenter };
enum TRVListLevelOption : std::uint8_t { rvloContinuous = 1, rvloLevelReset = 2, rvloLegalStyleNumbering = 4 };
using TRVListLevelOptions = std::uint8_t;
enum TRVHTMLSaveType { rvhtmlstNormal, rvhtmlstSimplified };

// The texts already given a class while one HTML file is written; a text's
// position is its class number.
class TRVHTMLListCSSList {
public:
  int Find(std::string_view Text) const;
  // True when Text was new and is appended.
  bool Add(const std::string& Text);
  int Count() const { return static_cast<int>(FIndex.size()); }

private:
  // The position of each text: a page with many lists looks one up per list item.
  std::unordered_map<std::string, int> FIndex;
};

// The kinds whose level text is a template of counters: decimal to upper
// Roman, and image-list counters (lower Greek is not among them).
constexpr bool IsCounterTemplateType(TRVListType Type)
{
  return (Type >= rvlstDecimal && Type <= rvlstUpperRoman) || Type == rvlstImageListCounter;
}

// The font of a marker.
class TRVMarkerFont {
public:
  String Name = u"Arial";
  TColor Color = clWindowText;
  int Charset = DEFAULT_CHARSET;
  int Size = 8;  // points
  TFontStyles Style = 0;

  // Pixels at 96 per inch, as a negative height.
  int Height() const;
  void SetHeight(int Value);
  void Assign(const TCustomRVFontInfo& Source);
  bool IsEqual(const TRVMarkerFont& Font) const;
  bool IsDefault() const;
  TRVFontRecord AsFontRecord() const;
  // The settings-file text "name,size,styles,0,colour,charset" and its reading.
  String ToIniText() const;
  void FromIniText(StringView Text);
};

class TRVListInfo;
class TRVListLevelCollection;

// One level of a list style.
class TRVListLevel {
public:
  explicit TRVListLevel(TRVListLevelCollection* Collection = nullptr) : FCollection(Collection) {}
  TRVListLevel(const TRVListLevel&) = delete;
  TRVListLevel& operator=(const TRVListLevel&) = delete;

  TRVListType ListType = rvlstBullet;
  // The images of rvlstImageList and rvlstImageListCounter (not owned).
  const TRVImageList* ImageList = nullptr;
  int ImageIndex = 0;
  String FormatString = u"\u00B7";
  String FormatStringW;
  TRVStyleLength LeftIndent = 0, FirstIndent = 10, MarkerIndent = 0;
  TRVMarkerAlignment MarkerAlignment = rvmaLeft;
  TRVListLevelOptions Options = rvloContinuous | rvloLevelReset;
  int StartFrom = 1;
  TRVStyleLength ImageWidth = 0, ImageHeight = 0;

  void Assign(const TRVListLevel& Source);
  // The picture: none until set; an empty picture removes it.
  const TRVGraphic* Picture() const { return FPicture.get(); }
  void SetPicture(const TRVGraphic* Value);
  bool HasPicture() const { return FPicture && !FPicture->Bytes.empty(); }
  // A picture level with a picture, or an image-list level whose list holds
  // ImageIndex: the marker shows a picture.
  bool HasMarkerPicture() const;
  bool IsTheSamePicture(const TRVGraphic* Graphic) const;
  // The font: made with the defaults on first use.
  TRVMarkerFont& Font();
  const TRVMarkerFont* FontOrNull() const { return FFont.get(); }
  // The font, or the defaults when none was made.
  TRVMarkerFont FontOrDefault() const { return FFont ? *FFont : TRVMarkerFont(); }
  bool HasFont() const { return FFont != nullptr; }
  void SetFont(const TRVMarkerFont* Value);

  bool HasNumbering() const;
  bool UsesFont() const;
  bool HasVariableWidth() const;
  bool IsSimpleEqual(const TRVListLevel& Value, bool IgnoreStartFrom) const;
  int SimilarityValue(const TRVListLevel& Value) const;
  String GetDisplayName() const;
  int Index() const;
  TRVListLevelCollection* Collection() const { return FCollection; }

  // HTML: the tag name, the level's CSS, the paragraph indents of markers
  // written as text, and the list's opening and closing lines.
  std::string GetHTMLOpenTagForCSS() const;
  std::string GetListStyleTypeCSS(const TRVStyle& Style, TRVHTMLEncoding Encoding) const;
  std::string GetHTMLOpenCSS(const TRVStyle& Style, TRVBiDiMode BiDiMode, bool OnlyListType,
                             TRVHTMLEncoding Encoding) const;
  std::string GetIndentCSSForTextVersion(const TRVStyle& Style, TRVBiDiMode BiDiMode) const;
  // The CSS of a marker written as text: its font and, when the text starts
  // past the marker, an inline block as wide as the gap. The style sheet's
  // "span.bulletN" rules hold the same text, so a marker finds its class by it.
  std::string GetMarkerTextCSS(const TRVStyle& Style, TRVHTMLEncoding Encoding) const;
  // A numbered level's list counts from Start (written as its start attribute when not 1).
  void HTMLOpenTag(std::string& Out, TRVHTMLSaveType SaveType, bool XHTML, bool UseCSS, const TRVStyle& Style,
                   TRVHTMLEncoding Encoding, const TRVHTMLListCSSList* ListBullets, TRVBiDiMode BiDiMode,
                   int Start = 1) const;
  void HTMLCloseTag(std::string& Out) const;
  // Where the paragraph text starts, for nesting.
  TRVStyleLength TextStart(const TRVStyle& Style) const;

  void ConvertToDifferentUnits(const TRVStyle& Style, TRVStyleUnits OldUnits, TRVStyleUnits NewUnits);
  void SaveToINI(TRVIniFile& Ini, const String& Section, const String& Pattern) const;
  void LoadFromINI(const TRVIniFile& Ini, const String& Section, const String& Pattern);

private:
  friend class TRVListLevelCollection;
  TRVListLevelCollection* FCollection;
  std::unique_ptr<TRVGraphic> FPicture;
  std::unique_ptr<TRVMarkerFont> FFont;
};

// The ordered levels of one list style (level 0 outermost).
class TRVListLevelCollection {
public:
  explicit TRVListLevelCollection(TRVListInfo* Owner = nullptr) : FOwner(Owner) {}
  TRVListLevelCollection(const TRVListLevelCollection&) = delete;
  TRVListLevelCollection& operator=(const TRVListLevelCollection&) = delete;

  int Count() const { return static_cast<int>(FItems.size()); }
  TRVListLevel& Add();
  TRVListLevel& Insert(int Index);
  void Delete(int Index);
  void Clear() { FItems.clear(); }
  TRVListLevel& Items(int Index) { return *FItems.at(static_cast<std::size_t>(Index)); }
  const TRVListLevel& Items(int Index) const { return *FItems.at(static_cast<std::size_t>(Index)); }
  int IndexOf(const TRVListLevel* Level) const;
  void Assign(const TRVListLevelCollection& Source);
  bool IsSimpleEqual(const TRVListLevelCollection& Value) const;
  TRVListInfo* Owner() const { return FOwner; }

private:
  TRVListInfo* FOwner;
  std::vector<std::unique_ptr<TRVListLevel>> FItems;
};

// A list style.
class TRVListInfo : public TCustomRVInfo {
public:
  explicit TRVListInfo(TCustomRVInfos* Collection = nullptr);

  TRVListLevelCollection& Levels() { return FLevels; }
  const TRVListLevelCollection& Levels() const { return FLevels; }
  void SetLevels(const TRVListLevelCollection& Value) { FLevels.Assign(Value); }
  bool OneLevelPreview = false;

  // The list's identity: drawn (never 0) on first use, then fixed.
  int ListID() const;
  void SetListID(int Value) { FListID = Value; }
  // The level a marker of Level shows: a level past the end gives the last;
  // none for a negative level or a list without levels.
  const TRVListLevel* LevelInfo(int Level) const;

  bool HasNumbering() const;
  bool AllNumbered() const;
  bool HasVariableWidth() const;

  String GetDefaultStyleName() const override { return u"List Style"; }
  void Assign(const TCustomRVInfo& Source) override;
  bool IsSimpleEqual(const TCustomRVInfo& Value, bool IgnoreReferences, bool IgnoreID) const override;
  bool IsSimpleEqualEx(const TCustomRVInfo& Value, const std::vector<int>& Mapping) const override;
  int SimilarityValue(const TCustomRVInfo& Value) const override;
  void ConvertToDifferentUnits(const TRVStyle& Style, TRVStyleUnits OldUnits, TRVStyleUnits NewUnits) override;

  // CSS rules of the levels not yet in Bullets; AIndex counts rules over all
  // list styles. Scope goes before each selector (TRVStyle::SaveCSSToStream).
  void SaveCSSToStream(std::string* Out, TRVHTMLListCSSList& Bullets, TRVSaveCSSOptions Options,
                       TRVHTMLEncoding Encoding, int& AIndex, std::string_view Title, TRVBiDiMode BiDiMode,
                       std::string_view Scope = {}) const;
  void SaveToINI(TRVIniFile& Ini, const String& Section, const String& Pattern) const;
  void LoadFromINI(const TRVIniFile& Ini, const String& Section, const String& Pattern);

private:
  TRVListLevelCollection FLevels{this};
  mutable int FListID = 0;
};

// The style sheet's list styles.
class TRVListInfos : public TCustomRVInfos {
public:
  using TCustomRVInfos::TCustomRVInfos;
  TRVListInfo& Add() { return static_cast<TRVListInfo&>(AddEntry()); }
  TRVListInfo& Items(int Index) { return static_cast<TRVListInfo&>(Entry(Index)); }
  const TRVListInfo& Items(int Index) const { return static_cast<const TRVListInfo&>(Entry(Index)); }
  int FindSuchStyle(const TRVListInfo& Style, bool AddIfNotFound);
  int FindStyleWithLevels(const TRVListLevelCollection& Levels, const String& StyleNameForAdding,
                          bool AddIfNotFound);
  void SaveCSSToStream(std::string* Out, TRVHTMLListCSSList& Bullets, TRVSaveCSSOptions Options,
                       TRVHTMLEncoding Encoding, std::string_view Title, std::string_view Scope = {}) const;
  void SaveToINI(TRVIniFile& Ini, const String& Section) const;
  void LoadFromINI(const TRVIniFile& Ini, const String& Section);
  // When set, assigning a list style copies its list id too.
  bool AllowAssignListID = false;

protected:
  std::unique_ptr<TCustomRVInfo> NewEntry() override { return std::make_unique<TRVListInfo>(this); }
  std::size_t HashOf(int Index) const override;
};

// Text inside a single-quoted CSS string, escaped so that it cannot end the
// string or the attribute (RVStyleCSS.cpp).
String CSSStringEscape(StringView Text);
// CSS text in the output encoding: UTF-8, or character references.
std::string EncodeForEncoding(StringView Text, TRVHTMLEncoding Encoding);
// The CSS declarations of a marker font (with its family when asked).
String GetMarkerFontCSS(const TRVMarkerFont& Font, bool WithFamily);
// Whether a one-character bullet is a disc, a square or a circle (empty: none).
std::string RecognizedBullet(StringView Bullet, StringView FontName);

}  // namespace richtext
