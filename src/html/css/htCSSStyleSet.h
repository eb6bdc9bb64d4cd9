#pragma once
// Small tools around style sheets: the sorted property set the document
// importers fill and turn into a style attribute (TCSSStyleSet); the indexer
// that gives repeated inline styles shared class names and writes their rules
// (TStyleIndexer); the process-wide registry of style sheets merged into a
// document that uses certain classes (TCSSExtension); and the readers of two
// presentational HTML attributes.
#include <memory>
#include <span>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Common/xTypes.h"
#include "html/base/htDictionary.h"
#include "html/base/htFastString.h"
#include "html/css/htCSSKeywords.h"
#include "html/css/htCSSStyleSheet.h"

namespace html {

using qvx::String;
using qvx::StringView;

struct TCSSStyleSetRec {
  String Name;
  String Value;
};
using TCSSStyleSetArray = std::vector<TCSSStyleSetRec>;

// Property name/value pairs sorted by name (ordinal order), one per name.
class TCSSStyleSet {
public:
  // Binary search; Index is the entry or, when absent, its insertion point.
  bool Find(StringView Name, int& Index) const;
  // A new name with an empty value adds nothing; a present name takes any
  // value, an empty one too (text output then skips it).
  void SetValue(StringView Name, StringView Value);
  String GetValue(StringView Name) const;
  bool HasValue(StringView Name, StringView Value) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  void Clear() { FItems.clear(); }
  void Assign(const TCSSStyleSet& Other) { FItems = Other.FItems; }
  // Adds the other set's pairs whose names are absent here.
  void Merge(const TCSSStyleSet& Other);
  void SetPairs(std::span<const std::pair<StringView, StringView>> Pairs);
  // "name:value;": the name before the first colon, the value after it
  // without one trailing semicolon; neither is trimmed.
  void SetText(StringView Text);
  // Replaces the set by the declarations of the text, normalised by the CSS
  // parser.
  void Parse(StringView Text);
  // "name:value;" for each pair with a value that is not blank, in name order.
  String AsString() const;
  // ` style="...` + AsString + `"`, or empty when AsString is.
  String AsStyleAttribute() const;
  // The value as a length in CSS pixels; 0 for lengths that need a box or a
  // font (percentages, em, ex, vw, vh).
  float GetPx(StringView Name) const;
  const TCSSStyleSetArray& Items() const { return FItems; }

private:
  TCSSStyleSetArray FItems;
};

struct TCSSStyleIndexerItem {
  String Key;  // the style text
  String Style;
  String ClassName;
};

struct TStringRec2 {
  String Name;   // the requested class name
  String Value;  // the class it stands for
};

// Shared class names ("f" + number) for repeated inline styles, and the rules
// that define them, in the order the classes were made.
class TStyleIndexer {
public:
  // The class of the style text: a new text gets ClassName when given, else
  // the next "f" number; a known text with ClassName records that name as an
  // alias of its class.
  String IndexStyle(StringView Text, StringView ClassName);
  // The class an alias stands for; else Name itself.
  String GetClassOf(StringView Name) const;
  // The class of the set's font family, size, colour, background colour and
  // line height, which are then emptied in the set; empty, with the set
  // unchanged, when the set has none of them.
  String IndexTextStyle(TCSSStyleSet& Set);
  // The same for the text properties of SVG: font family, size, fill, weight, style.
  String IndexSVGTextStyle(TCSSStyleSet& Set);
  // ".class{style}" and CR LF for each class.
  void WriteRules(TFastString& Builder) const;
  String GetStyleSheetText() const;

private:
  TCSSStyleIndexerItem& Add(StringView Key, String Style, String ClassName);
  // The five properties, each with the text it is written with in a rule.
  String IndexProperties(TCSSStyleSet& Set, std::span<const std::pair<StringView, StringView>> Properties);
  String NextClassName();

  std::vector<std::unique_ptr<TCSSStyleIndexerItem>> FItems;  // in creation order
  THtPointerDictionary<TCSSStyleIndexerItem> FStyles{129, nullptr, &TCSSStyleIndexerItem::Key};
  THtObjectDictionary<std::unique_ptr<TStringRec2>> FAliases{65, nullptr, &TStringRec2::Name};
  int FCounter = 0;
};

// Style sheets merged into a document that uses one of their key classes.
// Registration happens at start-up, before documents are styled; reading is
// then safe from any thread.
class TCSSExtension {
public:
  TCSSExtension(std::vector<String> AKeyClasses, StringView CSS);

  std::vector<String> KeyClasses;
  TCSSStyleSheet CSS;

  static void RegisterExtension(std::span<const String> AKeyClasses, StringView CSS);
  // Assigns, in registration order, each extension that has a key class in
  // ClassList (the document's class names) to StyleSheet.
  static void AddExtensions(const std::unordered_set<String>& ClassList, TCSSStyleSheet& StyleSheet);
};

// The align attribute: c centre, j justify, r right, x xcenter, else left.
THAlign AlignAttrToHAlign(StringView Text);
// The size attribute of a font element in pixels: "12pt" forms give their
// number, the legacy sizes 1 to 7 (+N counting 3 more) their pixels, larger
// whole numbers themselves, anything else 10.
float FontSizeAttrToPx(StringView Text);

}  // namespace html
