// Cell formats of the styles part as CSS: one rule per cell format, built
// from the fonts, fills, borders, alignment and number formats it applies.
// Values from the file reach the CSS only as checked words, numbers, hex
// colours and escaped quoted names, so none can end a declaration, a style
// attribute or the style element.
#include <algorithm>
#include <cmath>

#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "html/base/htNumUtils.h"
#include "html/dom/htColors.h"
#include "import/base/htImportHelpers.h"
#include "import/base/htOfficeColors.h"
#include "import/sheets/htExcelFormats.h"
#include "import/sheets/htXLSXDocument.h"

namespace html {

namespace {

using qvx::Exception;
// Thrown for an index that is no number, is negative or lies beyond its list. GetStyle catches it
// for each cell format, so one bad reference costs that format its declarations and leaves the
// other rules whole.
QVX_DECLARE_EXCEPTION(EBadStyleRef, Exception);

// The number formats whose cells keep the default alignment.
constexpr int kLeftAlignedFormats[] = {14, 15, 16, 20, 21, 22, 30, 45, 46, 47, 49, 55};

// Case is ignored, so "TRUE" counts as on; an empty text counts as off.
bool IsOn(StringView Value)
{
  const String lower = qvx::AsciiLower(Value);
  return lower == u"1" || lower == u"true" || lower == u"on";
}

// A font element such as "b" switches its property on by being there. Only these exact values of
// "val" switch it off; an empty value leaves it on.
bool IsOff(const THtXMLNode& Node)
{
  const String val = Node.GetAttribute(u"val");
  return val == u"false" || val == u"0" || val == u"none";
}

// Letters, digits and "-": safe as a CSS keyword or property name part.
bool IsCSSWord(StringView Text)
{
  return !Text.empty() && std::all_of(Text.begin(), Text.end(), [](char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-';
  });
}

bool IsHexDigits(StringView Text)
{
  return !Text.empty() && std::all_of(Text.begin(), Text.end(), [](char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
  });
}

// "#" + the last six digits of an ARGB attribute; empty when it is no such value.
String RGBAttributeColor(StringView Value)
{
  // The alpha digits in front are dropped: "FF336699" gives "#336699". A text shorter than six
  // characters fails the size test and gives an empty string.
  const StringView six = Value.size() > 6 ? Value.substr(Value.size() - 6) : Value;
  return six.size() == 6 && IsHexDigits(six) ? u"#" + String(six) : String();
}

// A colour text is kept when it is "#" and hex digits or a colour word.
String CheckedColor(const String& Color)
{
  if (Color.size() > 1 && Color[0] == u'#' && IsHexDigits(StringView(Color).substr(1))) return Color;
  return IsCSSWord(Color) ? Color : String();
}

// The family in single quotes, escaped by the importers' CSS escaper, so it
// is safe in the style sheet and in a style attribute alike.
String QuotedFontName(StringView Name)
{
  return Name.empty() ? String() : u"'" + CSSEscape(Name) + u"'";
}

// Turns an id attribute into a list index that is zero or more; anything else throws, so callers
// need no sign check of their own.
int StyleIndex(StringView Text)
{
  int index = 0;
  if (!qvx::TryStrToInt(Text, index) || index < 0) throw EBadStyleRef(u"Bad style index " + String(Text));
  return index;
}

// Looks up a zero-based id in one of the lists ReadStyles builds. The reference points into the
// XML tree, so it is valid only as long as that tree.
const THtXMLNode& Item(const std::vector<const THtXMLNode*>& List, StringView Id)
{
  const int index = StyleIndex(Id);
  if (static_cast<std::size_t>(index) >= List.size()) throw EBadStyleRef(u"Style index beyond its list");
  return *List[static_cast<std::size_t>(index)];
}

// Ids in the file count elements only. Text nodes between the elements would shift every later
// index, so they are left out here. A null node gives an empty list, which lets callers pass the
// result of a failed lookup.
std::vector<const THtXMLNode*> ElementsOf(const THtXMLNode* Node)
{
  std::vector<const THtXMLNode*> elements;
  if (!Node) return elements;
  for (int i = 0; i < Node->GetCount(); ++i)
    if (Node->GetNode(i)->IsElement()) elements.push_back(Node->GetNode(i));
  return elements;
}

}  // namespace

// Fills the lists that the other methods index, so it has to run before them, with Styles already
// loaded. The lists hold plain pointers into the Styles tree and do not own the nodes: that tree
// must stay unchanged while they are in use.
void TXLSXDocument::ReadStyles()
{
  NumFmts = Styles->NodebyNameNS(u"numFmts");
  CellXfs = Styles->NodebyNameNS(u"cellXfs");
  CellStyleXfs = Styles->NodebyNameNS(u"cellStyleXfs");
  Fills = Styles->NodebyNameNS(u"fills");
  Fonts = Styles->NodebyNameNS(u"fonts");
  FCellXfs = ElementsOf(CellXfs);
  FCellStyleXfs = ElementsOf(CellStyleXfs);
  FFills = ElementsOf(Fills);
  FFonts = ElementsOf(Fonts);
  FBorders = ElementsOf(Styles->NodebyNameNS(u"borders"));
  FDxfs = ElementsOf(Styles->NodebyNameNS(u"dxfs"));
  for (const THtXMLNode* format : ElementsOf(NumFmts)) {
    int id = 0;
    // A format whose id is no number is skipped, as no cell format could refer to it.
    if (qvx::TryStrToInt(format->GetAttribute(u"numFmtId"), id))
      FNumberFormats.AddCode(id, format->GetAttribute(u"formatCode"));
  }
  if (const THtXMLNode* colors = Styles->NodebyNameNS(u"colors")) {
    const std::vector<const THtXMLNode*> indexed = ElementsOf(colors->NodebyNameNS(u"indexedColors"));
    for (std::size_t i = 0; i < indexed.size(); ++i) {
      const String rgb = indexed[i]->GetAttribute(u"rgb");
      // The position in the list is the colour index, so an entry without "rgb" still has to take
      // its place: it gets the default palette colour of that position. Otherwise the last six
      // digits count, so "FF00FF00" is parsed as "#00FF00".
      IndexedColors.push_back(rgb.empty() ? DefaultPaletteColor(static_cast<int>(i))
                                          : ParseCSSColor(u"#" + String(StringView(rgb).substr(
                                                                    rgb.size() > 6 ? rgb.size() - 6 : 0))));
    }
  }
  // Runs parallel to FCellXfs: entry i is the number format id of cell format i, where 0 means
  // none applied. Each pass of the loop must therefore push exactly one value.
  FXfNumFmts.reserve(FCellXfs.size());
  for (std::size_t i = 0; i < FCellXfs.size(); ++i) {
    int numFmt = 0;
    if (CellStyleXfs) {
      const THtXMLNode& xf = *FCellXfs[i];
      const String id = xf.GetAttribute(u"numFmtId");
      const String apply = xf.GetAttribute(u"applyNumberFormat");
      // Here a format counts unless "applyNumberFormat" is "0" or "false", so an absent attribute
      // applies it. CellFormatStyle differs: it wants the attribute switched on before it aligns
      // the cell by its number format.
      if (id != u"0" && apply != u"0" && apply != u"false") numFmt = qvx::StrToIntDef(id, 0);
    }
    FXfNumFmts.push_back(std::max(numFmt, 0));
  }
}

// An index outside the list gives 0, the same as a cell format without a number format, instead of
// throwing.
int TXLSXDocument::NumberFormatOf(int Index) const
{
  return Index >= 0 && static_cast<std::size_t>(Index) < FXfNumFmts.size() ? FXfNumFmts[static_cast<std::size_t>(Index)]
                                                                           : 0;
}

// Covers only codes that the file itself defines. An id with a built-in format answers false
// whatever it shows; for those, CellFormatStyle relies on kLeftAlignedFormats.
bool TXLSXDocument::IsDateFormat(int Id) const
{
  if (!GetBuiltinNumberFormat(Id).empty()) return false;
  return FNumberFormats.HasOwnCode(Id) && IsDateCode(FNumberFormats.Code(Id));
}

// The theme's colour text passes through CheckedColor, so the result is a hex colour, a plain word
// or empty.
String TXLSXDocument::GetThemeColor(int Index) const
{
  return CheckedColor(ThemeColorByIndex(Theme.get(), Index));
}

// The file's own palette comes first and the default one answers for indexes beyond it. With 8
// colours in the file, index 7 is the file's and index 8 is the default palette's.
String TXLSXDocument::IndexedColorText(int Index) const
{
  if (Index >= 0 && static_cast<std::size_t>(Index) < IndexedColors.size())
    return ColorToCSSHex(IndexedColors[static_cast<std::size_t>(Index)]);
  return DefaultPaletteColorText(Index);
}

// The first attribute present decides, in the order indexed, rgb, theme. If its value is unusable
// the result is empty and the later attributes are not tried; each caller then picks its own
// substitute.
String TXLSXDocument::ColorOf(const THtXMLNode& Color) const
{
  if (Color.HasAttribute(u"indexed")) {
    int index = 0;
    // Index 64 stands for no fixed colour here, so it comes back empty like an unreadable number.
    if (!qvx::TryStrToInt(Color.GetAttribute(u"indexed"), index) || index == 64) return {};
    return IndexedColorText(index);
  }
  if (Color.HasAttribute(u"rgb")) return RGBAttributeColor(Color.GetAttribute(u"rgb"));
  if (Color.HasAttribute(u"theme")) {
    int index = 0;
    if (!qvx::TryStrToInt(Color.GetAttribute(u"theme"), index)) return {};
    const String color = GetThemeColor(index);
    // Tint is applied to theme colours only, and only when there is a colour to tint.
    if (!Color.HasAttribute(u"tint") || color.empty()) return color;
    return ApplySpreadsheetTint(color, FastStrToFloat(Color.GetAttribute(u"tint")));
  }
  return {};
}

// Changes just the properties whose elements are present. ApplyDxf depends on this, since a
// differential format names only what it alters; ApplyFont clears the old values itself before
// calling.
void TXLSXDocument::ApplyFontNode(const THtXMLNode& Font, TCSSStyleSet& Set) const
{
  for (int i = 0; i < Font.GetCount(); ++i) {
    const THtXMLNode& child = *Font.GetNode(i);
    const String name = child.LocalName();
    if (name == u"b") {
      Set.SetValue(u"font-weight", IsOff(child) ? u"normal" : u"bold");
    } else if (name == u"u") {
      Set.SetValue(u"text-decoration", IsOff(child) ? u"none" : u"underline");
    } else if (name == u"i") {
      Set.SetValue(u"font-style", IsOff(child) ? u"normal" : u"italic");
    } else if (name == u"strike") {
      Set.SetValue(u"text-decoration", IsOff(child) ? u"none" : u"line-through");
    } else if (name == u"sz") {
      // A size outside the range leaves the set's font size as it was. The format drops needless
      // decimals: 11 gives "11pt" and 10.5 gives "10.5pt".
      if (const auto size = TryFastStrToFloat(child.GetAttribute(u"val")); size && *size > 0 && *size < 10000)
        Set.SetValue(u"font-size", FormatFloatInvariant(u"0.##", *size) + u"pt");
    } else if (name == u"name") {
      const String family = QuotedFontName(child.GetAttribute(u"val"));
      if (!family.empty()) Set.SetValue(u"font-family", family);
    } else if (name == u"color") {
      const String color = ColorOf(child);
      // A colour that cannot be resolved becomes black, except an indexed one, which sets an empty
      // value instead.
      Set.SetValue(u"color", color.empty() && !child.HasAttribute(u"indexed") ? u"black" : color);
    }
  }
}

void TXLSXDocument::ApplyFont(StringView FontId, TCSSStyleSet& Set) const
{
  if (!Fonts) return;
  const THtXMLNode& font = Item(FFonts, FontId);
  // The style format's font may already be in the set. A cell font without a "b" element has to
  // end that font's bold, so these four are emptied first. Font size and family are not, and carry
  // over when the new font names none.
  for (StringView name : {u"font-weight", u"text-decoration", u"font-style", u"color"}) Set.SetValue(name, u"");
  ApplyFontNode(font, Set);
}

void TXLSXDocument::ApplyFillNode(const THtXMLNode& Fill, TCSSStyleSet& Set) const
{
  const THtXMLNode* pattern = Fill.NodebyNameNS(u"patternFill");
  // Without a "patternFill" the fill's own children are read.
  const THtXMLNode& node = pattern ? *pattern : Fill;
  const std::vector<const THtXMLNode*> children = ElementsOf(&node);
  // A fill without colours clears the background that the style format may have set.
  if (children.empty()) Set.SetValue(u"background-color", u"");
  for (const THtXMLNode* child : children) {
    const String name = child->LocalName();
    const String color = name == u"fgColor" || name == u"bgColor" ? ColorOf(*child) : String();
    // Children are taken in file order, so a usable bgColor after fgColor replaces it. With
    // fgColor rgb "FFFFFF00" and bgColor indexed "64", the second resolves to nothing and
    // "#FFFF00" stays.
    if (name == u"fgColor")
      Set.SetValue(u"background-color", color.empty() ? u"black" : color);
    else if (name == u"bgColor" && !color.empty())
      Set.SetValue(u"background-color", color);
  }
}

void TXLSXDocument::ApplyFill(StringView FillId, TCSSStyleSet& Set) const
{
  if (Fills) ApplyFillNode(Item(FFills, FillId), Set);
}

void TXLSXDocument::ApplyBorder(StringView BorderId, TCSSStyleSet& Set) const
{
  if (FBorders.empty()) return;
  const THtXMLNode& border = Item(FBorders, BorderId);
  for (const THtXMLNode* side : ElementsOf(&border)) {
    const String name = side->LocalName();
    // The element's name becomes part of the property name, as in "border-left", so it has to be a
    // plain word.
    if (name == u"diagonal" || !IsCSSWord(name)) continue;
    // The style word is written in the place of the width: "thin" on the left side gives
    // "border-left" the value "solid black thin". A side without a style writes nothing, so an
    // earlier border on that side remains.
    String width = side->GetAttribute(u"style");
    if (width == u"hair") width = u"1px";
    if (!IsCSSWord(width)) continue;
    String color = u"black";
    if (const THtXMLNode* node = side->NodebyNameNS(u"color")) {
      int index = 0;
      // A usable palette index is preferred to rgb; index 64 counts as not given, which leaves rgb
      // or black.
      const bool indexed = qvx::TryStrToInt(node->GetAttribute(u"indexed"), index) && index != 64;
      const String rgb = RGBAttributeColor(node->GetAttribute(u"rgb"));
      if (indexed && !IndexedColorText(index).empty())
        color = IndexedColorText(index);
      else if (!rgb.empty())
        color = rgb;
    }
    Set.SetValue(u"border-" + name, u"solid " + color + u" " + width);
  }
}

void TXLSXDocument::ApplyAlignment(const THtXMLNode* Alignment, TCSSStyleSet& Set) const
{
  if (!Alignment) return;
  const String horizontal = Alignment->GetAttribute(u"horizontal");
  if (IsCSSWord(horizontal)) Set.SetValue(u"text-align", horizontal);
  const String vertical = Alignment->GetAttribute(u"vertical");
  if (IsCSSWord(vertical)) Set.SetValue(u"vertical-align", vertical == u"center" ? String(u"middle") : vertical);
  // Spaces and line breaks of the cell text are kept either way; the flag only decides whether
  // long lines wrap.
  Set.SetValue(u"white-space", IsOn(Alignment->GetAttribute(u"wrapText")) ? u"pre-wrap" : u"pre");
  if (const auto indent = TryFastStrToFloat(Alignment->GetAttribute(u"indent"))) {
    // The indent is rounded and limited before the conversion to int, so a huge number cannot
    // overflow it. An indent of 2 gives 20px, and 9999 is cut to 250, giving 2500px.
    const double steps = std::clamp(std::nearbyint(*indent), 0.0, 250.0);
    Set.SetValue(u"padding-left", qvx::IntToStr(static_cast<int>(steps) * 10) + u"px");
  }
}

// Layers the declarations, later ones replacing earlier: the style format named by "xfId", the
// alignment that follows from the number format, the cell format's own border, font and fill, then
// its alignment. Set must come in empty. On a bad reference this throws with Set partly filled, so
// the caller has to discard it. NumFmt changes only when a number format is applied.
void TXLSXDocument::CellFormatStyle(int Index, int& NumFmt, TCSSStyleSet& Set) const
{
  if (!CellXfs || !CellStyleXfs) return;
  if (Index < 0 || static_cast<std::size_t>(Index) >= FCellXfs.size()) throw EBadStyleRef(u"Cell format beyond its list");
  const THtXMLNode& xf = *FCellXfs[static_cast<std::size_t>(Index)];
  const String styleId = xf.GetAttribute(u"xfId");
  // Style format 0, the normal style, is never applied.
  if (!styleId.empty() && styleId != u"0") {
    // The style format's border, fill and font are used whenever their ids are present; its own
    // apply flags are not consulted.
    const THtXMLNode& style = Item(FCellStyleXfs, styleId);
    if (style.HasAttribute(u"borderId")) ApplyBorder(style.GetAttribute(u"borderId"), Set);
    if (style.HasAttribute(u"fillId")) ApplyFill(style.GetAttribute(u"fillId"), Set);
    if (style.HasAttribute(u"fontId")) ApplyFont(style.GetAttribute(u"fontId"), Set);
  }
  const String numFmtId = xf.GetAttribute(u"numFmtId");
  if (numFmtId != u"0" && IsOn(xf.GetAttribute(u"applyNumberFormat"))) {
    NumFmt = StyleIndex(numFmtId);
    const bool keepsAlignment = std::find(std::begin(kLeftAlignedFormats), std::end(kLeftAlignedFormats), NumFmt) !=
                                std::end(kLeftAlignedFormats);
    // Numbers go to the right unless the format is in the table or is a date code of the file: id
    // 2 is aligned right, id 14 is not. This must come before ApplyAlignment, so that an explicit
    // horizontal alignment wins.
    if (!keepsAlignment && !IsDateFormat(NumFmt)) Set.SetValue(u"text-align", u"right");
  }
  if (IsOn(xf.GetAttribute(u"applyBorder"))) ApplyBorder(xf.GetAttribute(u"borderId"), Set);
  if (IsOn(xf.GetAttribute(u"applyFont"))) ApplyFont(xf.GetAttribute(u"fontId"), Set);
  if (IsOn(xf.GetAttribute(u"applyFill"))) ApplyFill(xf.GetAttribute(u"fillId"), Set);
  // An absent flag counts as on here, unlike for border, font and fill. Only a flag that is
  // present and not on leads to the fixed bottom alignment.
  if (!xf.HasAttribute(u"applyAlignment") || IsOn(xf.GetAttribute(u"applyAlignment"))) {
    ApplyAlignment(xf.NodebyNameNS(u"alignment"), Set);
  } else {
    Set.SetValue(u"vertical-align", u"bottom");
    Set.SetValue(u"white-space", u"pre");
  }
}

// Needs the lists of ReadStyles. Every cell format gets a rule, even an empty one, and the number
// in the class name is its index in FCellXfs.
String TXLSXDocument::GetStyle()
{
  TFastString fs(65535);
  fs.Add(kXLSXSheetStyle);
  TCSSStyleSet set;
  for (std::size_t n = 0; n < FCellXfs.size(); ++n) {
    // One set serves all formats, so it is emptied first; otherwise declarations of one format
    // would show up in the next.
    set.Clear();
    int numFmt = 0;
    try {
      CellFormatStyle(static_cast<int>(n), numFmt, set);
    } catch (const EBadStyleRef&) {
      // A format naming what the styles part lacks gets no declarations.
      set.Clear();
    }
    fs.Add(u".sheettable .x").Add(static_cast<std::int32_t>(n)).Add(u"{").Add(set.AsString()).Add(u"}\r\n");
  }
  return fs.AsString();
}

// Puts the font and fill of a differential format on one cell of the current sheet. An index
// outside the list or a cell that does not exist is ignored.
void TXLSXDocument::ApplyDxf(int Row, int Col, int Index)
{
  if (Index < 0 || static_cast<std::size_t>(Index) >= FDxfs.size()) return;
  TExcelCell* cell = CurrentSheet->FindCell(Row, Col);
  if (!cell) return;
  TCSSStyleSet set;
  for (const THtXMLNode* child : ElementsOf(FDxfs[static_cast<std::size_t>(Index)])) {
    const String name = child->LocalName();
    if (name == u"font")
      ApplyFontNode(*child, set);
    else if (name == u"fill")
      ApplyFillNode(*child, set);
  }
  // Replaces the cell's whole inline style, so when several differential formats hit one cell the
  // last call wins.
  cell->Style = set.AsString();
}

}  // namespace html
