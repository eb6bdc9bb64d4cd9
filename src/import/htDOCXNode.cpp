/*
 * Holds the default behaviour of DOCX nodes and the translation of their formatting properties to
 * CSS. ParseStyle walks the children of a properties node and looks each local name up in a table
 * of small handlers, which write into one shared style set; container properties such as pPr and
 * tcPr lead back into ParseStyle. Handlers run in document order, so a later property can replace
 * or read what an earlier one set. Output is a plain recursion over the children, which classes
 * registered in the element class table override for their own tags.
 */
#include "import/htDOCXNode.h"

#include <algorithm>
#include <unordered_map>

#include "Common/xSysUtils.h"
#include "html/base/htFastString.h"
#include "import/base/htImportHelpers.h"
#include "import/htDOCXConversions.h"
#include "import/htDOCXDocument.h"

namespace html {

namespace {

// A toggle property is off by these values of "w:val".
bool IsOff(const THtXMLNode& Node)
{
  // A toggle written without w:val matches none of these values and so counts as on.
  const String val = Node.GetAttribute(u"w:val");
  return val == u"0" || val == u"none" || val == u"false" || val == u"off";
}

// Twips are twentieths of a point, so a Divisor of 20 turns 360 into 18pt; a Divisor of -20 flips
// the sign as well.
String Points(StringView Value, std::int32_t Divisor, bool Negatives = true)
{
  return FormatTwips(Value, Divisor, Negatives) + u"pt";
}

// What one property child does to the style set.
struct TPropertyContext {
  const THtXMLNode& PX;
  const THtXMLNode& Child;
  TCSSStyleSet& Style;
  // May be null; the font handler tests it before asking for the theme.
  const TDOCXDocument* Document;
  bool IsPara;

  String Attr(StringView Name) const { return Child.GetAttribute(Name); }
  String Val() const { return Child.GetAttribute(u"w:val"); }
  void Set(StringView Name, StringView Value) const { Style.SetValue(Name, Value); }
  // An empty value stands for no value here; BordersToStyle clears its side pairs the same way.
  void Remove(StringView Name) const { Style.SetValue(Name, u""); }
  // Sets the pair when the value is not empty.
  void SetIfAny(StringView Name, StringView Value) const
  {
    if (!Value.empty()) Set(Name, Value);
  }
};

// Line heights come in 240ths of a line, or in twips when the rule is exact. An exact 360 gives
// 18pt. For atLeast, 480 gives 1 + 1.2 = 2.2, while 200 falls below one line and is held at 1.2.
void LineHeight(const TPropertyContext& C)
{
  const String line = C.Attr(u"w:line");
  const String rule = C.Attr(u"w:lineRule");
  const int value = qvx::StrToIntDef(line, 0);
  // Single spacing is tested before the rule, so a w:line of 240 gives 1.2 even when the rule is
  // exact.
  if (line == u"240") {
    C.Set(u"line-height", u"1.2");
  } else if (rule == u"exactly" || rule == u"exact") {
    C.Set(u"line-height", Decimals(value / 20.0, 2) + u"pt");
  } else if (rule == u"atLeast") {
    C.Set(u"line-height", Decimals(std::max(0.0, (value - 240) / 240.0) + 1.2, 2));
  } else if (!C.Style.GetValue(u"font-size").empty()) {
    const double points = C.Style.GetPx(u"font-size") * 72 / 96;
    C.Set(u"line-height", Decimals(std::max(value / 240.0, points) * 1.2, 2) + u"pt");
  }
}

void VerticalAlign(const TPropertyContext& C)
{
  const String val = C.Val();
  // Other values leave the style untouched, so an alignment set earlier remains.
  if (val == u"top" || val == u"bottom") C.Set(u"vertical-align", val);
  else if (val == u"center") C.Set(u"vertical-align", u"middle");
}

using TPropertyHandler = void (*)(const TPropertyContext&);

// The keys are local names without the w: prefix and view string literals, so they stay valid as
// long as the map. The map is built on the first call, which the language makes thread-safe, and
// is only read afterwards.
const std::unordered_map<StringView, TPropertyHandler>& PropertyHandlers()
{
  static const std::unordered_map<StringView, TPropertyHandler> handlers = {
      {u"b", [](const TPropertyContext& C) { C.Set(u"font-weight", IsOff(C.Child) ? u"normal" : u"bold"); }},
      {u"bdr", [](const TPropertyContext& C) { C.Set(u"border", TDOCXNode::BorderCSS(C.Child)); }},
      {u"caps",
       [](const TPropertyContext& C) {
         if (IsOff(C.Child)) C.Remove(u"text-transform");
         else C.Set(u"text-transform", u"uppercase");
       }},
      {u"color", [](const TPropertyContext& C) { C.SetIfAny(u"color", ColorValueCSS(C.Child)); }},
      {u"emboss", [](const TPropertyContext& C) { C.Set(u"text-shadow", u"1px 1px 2px white"); }},
      {u"highlight",
       [](const TPropertyContext& C) {
         const String val = C.Val();
         // A highlight applies to runs only; when a paragraph's own style is being built it is
         // left out.
         if (!C.IsPara && val != u"auto" && val != u"none") C.SetIfAny(u"background-color", HexColorCSS(val));
       }},
      {u"i", [](const TPropertyContext& C) { C.Set(u"font-style", IsOff(C.Child) ? u"normal" : u"italic"); }},
      {u"imprint", [](const TPropertyContext& C) { C.Set(u"text-shadow", u"-1px -1px 2px white"); }},
      {u"ind",
       [](const TPropertyContext& C) {
         if (C.Child.HasAttribute(u"w:start")) C.Set(u"margin-left", Points(C.Attr(u"w:start"), 20));
         // Both w:start and w:left write margin-left, so w:left wins when a node carries both.
         if (C.Child.HasAttribute(u"w:left")) C.Set(u"margin-left", Points(C.Attr(u"w:left"), 20, false));
         if (C.Child.HasAttribute(u"w:end")) C.Set(u"margin-right", Points(C.Attr(u"w:end"), 20));
         if (C.Child.HasAttribute(u"w:right")) C.Set(u"padding-right", Points(C.Attr(u"w:right"), 20, false));
         // A hanging indent pulls the first line back, hence the negative divisor: 360 gives
         // -18pt. It takes precedence over w:firstLine, as both write text-indent.
         if (C.Child.HasAttribute(u"w:hanging")) C.Set(u"text-indent", Points(C.Attr(u"w:hanging"), -20));
         else if (C.Child.HasAttribute(u"w:firstLine")) C.Set(u"text-indent", Points(C.Attr(u"w:firstLine"), 20));
       }},
      {u"jc",
       [](const TPropertyContext& C) {
         const String val = C.Val();
         // Values not named here, including a missing one, end up as left.
         C.Set(u"text-align", val == u"end" || val == u"right" ? u"right"
                              : val == u"center"               ? u"center"
                              : val == u"both"                 ? u"justify"
                                                               : u"left");
       }},
      {u"keepLines", [](const TPropertyContext& C) { C.Set(u"page-break-inside", u"avoid"); }},
      {u"noWrap",
       [](const TPropertyContext& C) {
         // The text direction is a sibling property, so it is looked up in the parent PX; nowrap
         // is set only for horizontal text, which is also assumed when no direction is given.
         const THtXMLNode* direction = C.PX.NodebyName(u"w:textDirection");
         const String val = direction ? direction->GetAttribute(u"w:val") : String();
         if (val.empty() || val == u"lrTb") C.Set(u"white-space", u"nowrap");
       }},
      {u"pBdr", [](const TPropertyContext& C) { TDOCXNode::BordersToStyle(C.Child, C.Style); }},
      {u"pageBreakBefore",
       [](const TPropertyContext& C) { C.Set(u"page-break-before", IsOff(C.Child) ? u"auto" : u"always"); }},
      {u"pPr", [](const TPropertyContext& C) { TDOCXNode::ParseStyle(C.Child, C.Style, C.Document, C.IsPara); }},
      {u"rFonts",
       [](const TPropertyContext& C) {
         // The first attribute present decides, so an explicit w:ascii font goes before the theme
         // fonts. The name is escaped because it is written between quotes.
         for (const StringView name : {u"w:ascii", u"w:asciiTheme", u"w:hAnsiTheme"})
           if (C.Child.HasAttribute(name)) {
             const String font = ResolveThemeFont(C.Document ? C.Document->Theme.get() : nullptr, C.Attr(name));
             C.Set(u"font-family", u"'" + CSSEscape(font) + u"'");
             return;
           }
       }},
      {u"rtl",
       [](const TPropertyContext& C) {
         if (!IsOff(C.Child)) C.Set(u"direction", u"rtl");
       }},
      {u"rPr",
       [](const TPropertyContext& C) {
         // Run properties nested in paragraph properties are skipped when IsPara is set, so they
         // do not spread to the whole paragraph.
         if (!C.IsPara) TDOCXNode::ParseStyle(C.Child, C.Style, C.Document, false);
       }},
      {u"shd",
       [](const TPropertyContext& C) {
         const String fill = C.Attr(u"w:fill");
         if (fill.empty() || fill == u"auto" || fill == u"none") return;
         // White is dropped when no background is set yet, but kept when it has to cover one set
         // earlier in the same style.
         if (C.Style.GetValue(u"background-color").empty() && fill == u"FFFFFF") return;
         C.SetIfAny(u"background-color", HexColorCSS(fill));
       }},
      {u"smallCaps", [](const TPropertyContext& C) { C.Set(u"font-variant", IsOff(C.Child) ? u"none" : u"small-caps"); }},
      {u"spacing",
       [](const TPropertyContext& C) {
         // Runs have a w:spacing too, which is about the distance between letters, so only the
         // paragraph's is read.
         if (C.PX.Tag() != u"w:pPr") return;
         if (C.Child.HasAttribute(u"w:before")) C.Set(u"margin-top", Points(C.Attr(u"w:before"), 20));
         if (C.Child.HasAttribute(u"w:after")) C.Set(u"margin-bottom", Points(C.Attr(u"w:after"), 20));
         if (C.Child.HasAttribute(u"w:line")) LineHeight(C);
       }},
      {u"strike",
       [](const TPropertyContext& C) {
         if (IsOff(C.Child)) C.Remove(u"text-decoration");
         else C.Set(u"text-decoration", u"line-through");
       }},
      {u"sz",
       [](const TPropertyContext& C) {
         // Sizes are stored in half-points: 21 gives 10.5pt.
         C.Set(u"font-size", Decimals(qvx::StrToIntDef(C.Val(), 0) / 2.0, 2) + u"pt");
       }},
      {u"tcBorders", [](const TPropertyContext& C) { TDOCXNode::BordersToStyle(C.Child, C.Style); }},
      {u"tcPr", [](const TPropertyContext& C) { TDOCXNode::ParseStyle(C.Child, C.Style, C.Document, false); }},
      {u"tcW",
       [](const TPropertyContext& C) {
         // A cell width of 0 sets no width at all, leaving any earlier one in place.
         if (C.Attr(u"w:w") != u"0") C.Set(u"width", WidthMeasureCSS(C.Child));
       }},
      {u"textAlignment", VerticalAlign},
      {u"textDirection",
       [](const TPropertyContext& C) {
         const String val = C.Val();
         if (val == u"lrTb") C.Remove(u"writing-mode");
         else if (val == u"tbRl" || val == u"lrTbV" || val == u"tbRlV" || val == u"tbLrV") C.Set(u"writing-mode", u"vertical-lr");
         else if (val == u"btLr") C.Set(u"writing-mode", u"sideways-lr");
       }},
      {u"u", [](const TPropertyContext& C) { C.Set(u"text-decoration", IsOff(C.Child) ? u"none" : u"underline"); }},
      {u"vanish",
       [](const TPropertyContext& C) {
         // Only the on state writes a pair; an off toggle does not undo a display of none that is
         // already in the style.
         if (!IsOff(C.Child)) C.Set(u"display", u"none");
       }},
      {u"vAlign", VerticalAlign},
      {u"vertAlign",
       [](const TPropertyContext& C) {
         const String val = C.Val();
         if (val == u"subscript") C.Set(u"vertical-align", u"sub");
         else if (val == u"superscript") C.Set(u"vertical-align", u"super");
       }},
      {u"webHidden",
       [](const TPropertyContext& C) {
         if (!IsOff(C.Child)) C.Set(u"display", u"none");
       }},
      {u"wordWrap",
       [](const TPropertyContext& C) {
         if (C.Val() == u"off") C.Set(u"white-space", u"nowrap");
       }},
  };
  return handlers;
}

}  // namespace

TElementClasses& DOCXElementClasses()
{
  // Until the node classes above register, every tag is a TDOCXNode.
  static TElementClasses* table = [] {
    // The table is allocated once and not deleted, so it remains usable while other static objects
    // are destroyed at exit. Both the wildcard and the empty tag lead to TDOCXNode.
    auto* classes = new TElementClasses();
    classes->RegisterElementClass(u"*", &CreateNodeOf<TDOCXNode>);
    classes->RegisterElementClass(u"", &CreateNodeOf<TDOCXNode>);
    return classes;
  }();
  return *table;
}

THtNodeClass TDOCXNode::GetElementClass(StringView Tag, THtNode*)
{
  return DOCXElementClasses().GetElementClass(Tag);
}

void TDOCXNode::AsHTML(TFastString& Out)
{
  // Children that are not a TDOCXNode are skipped, since they have no HTML of their own to write.
  for (int i = 0; i < GetCount(); ++i)
    if (auto* child = dynamic_cast<TDOCXNode*>(GetNode(i))) child->AsHTML(Out);
}

void TDOCXNode::AsText(TFastString& Out)
{
  // This base version adds no text itself; text comes only from classes that override it.
  for (int i = 0; i < GetCount(); ++i)
    if (auto* child = dynamic_cast<TDOCXNode*>(GetNode(i))) child->AsText(Out);
}

TDOCXDocument* TDOCXNode::Document()
{
  // The cast is unchecked, so the root's TagObject has to be null or a TDOCXDocument. Callers test
  // the result for null.
  return static_cast<TDOCXDocument*>(Root()->TagObject);
}

bool TDOCXNode::HasAncestor(StringView Tag) const
{
  // The search starts at the parent, so a node does not count as its own ancestor.
  for (const THtXMLNode* node = Parent(); node; node = node->Parent())
    if (node->Tag() == Tag) return true;
  return false;
}

bool TDOCXNode::InHeader() const
{
  return HasAncestor(u"w:hdr");
}

bool TDOCXNode::InFooter() const
{
  return HasAncestor(u"w:ftr");
}

void TDOCXNode::ParseStyle(const THtXMLNode& PX, TCSSStyleSet& Style, const TDOCXDocument* Document, bool IsPara)
{
  const auto& handlers = PropertyHandlers();
  for (int i = 0; i < PX.GetCount(); ++i) {
    const THtXMLNode& child = *PX.GetNode(i);
    const String name = child.LocalName();
    if (name.empty()) continue;
    // Properties without a handler are ignored. A property that stands twice is handled twice, and
    // the second one usually wins because SetValue is called again for the same name.
    const auto handler = handlers.find(name);
    if (handler != handlers.end()) handler->second(TPropertyContext{PX, child, Style, Document, IsPara});
  }
}

void TDOCXNode::BordersToStyle(const THtXMLNode& Borders, TCSSStyleSet& Style)
{
  static constexpr StringView kSides[][2] = {
      {u"w:top", u"border-top"}, {u"w:left", u"border-left"},   {u"w:start", u"border-left"},
      {u"w:bottom", u"border-bottom"}, {u"w:right", u"border-right"}, {u"w:end", u"border-right"},
  };
  for (int i = 0; i < Borders.GetCount(); ++i) {
    const THtXMLNode& child = *Borders.GetNode(i);
    for (const auto& side : kSides)
      if (child.Tag() == side[0]) Style.SetValue(side[1], BorderCSS(child));
  }
  // The comparison reads the style, not just this call's children, so sides set by an earlier call
  // take part. Four sides of the same style, colour and width become one border; if only three are
  // given, the missing one differs and the sides stay separate.
  const String top = Style.GetValue(u"border-top");
  for (const StringView name : {u"border-left", u"border-right", u"border-bottom"})
    if (Style.GetValue(name) != top) return;
  for (const StringView name : {u"border-top", u"border-left", u"border-right", u"border-bottom"})
    Style.SetValue(name, u"");
  Style.SetValue(u"border", top);
}

String TDOCXNode::BorderCSS(const THtXMLNode& Side)
{
  static constexpr StringView kStyles[][2] = {
      {u"dashed", u"dashed"}, {u"dotted", u"dotted"}, {u"double", u"double"}, {u"threeDEmboss", u"groove"},
      {u"threeDEngrave", u"ridge"}, {u"inset", u"inset"}, {u"outset", u"outset"},
  };
  const String val = Side.GetAttribute(u"w:val");
  // Values not in the table, such as single, are drawn solid. The side itself is passed on as
  // well, because its other attributes are still needed.
  StringView style = u"solid";
  for (const auto& known : kStyles)
    if (val == known[0]) style = known[1];
  return BorderSideCSS(Side, style);
}

}  // namespace html
