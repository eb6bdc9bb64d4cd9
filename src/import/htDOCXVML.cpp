/*
 * Turns VML shapes into positioned div elements, pictures and inline SVG text. A shape's writer
 * first calls PrepareStyle, which rebuilds Style and Transform from the attributes, then adjusts a
 * few declarations and lets WriteBox write the div with the children inside. Children read their
 * parent's Transform, so a parent must be prepared before its children are written; WriteBox
 * running after PrepareStyle gives that order. Picture and text path nodes keep no such state and
 * fill the box around them.
 */
#include "import/htDOCXVML.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "Common/xSysUtils.h"
#include "Common/xToken.h"
#include "Common/xUnicode.h"
#include "html/base/htFastString.h"
#include "html/base/htNumUtils.h"
#include "html/dom/htSerialize.h"
#include "import/base/htImportHelpers.h"
#include "import/htDOCXConversions.h"
#include "import/htDOCXDocument.h"

namespace html {

namespace {

// Positions and sizes written into styles: nested groups may scale without
// bound, so values are kept finite and within a page's reach many times over.
String PxText(double Value, int Digits)
{
  // Has to come before the clamp: std::clamp passes a NaN through, and an infinity would end at
  // 1e7 instead of 0.
  if (!std::isfinite(Value)) Value = 0;
  return Decimals(std::clamp(Value, -1e7, 1e7), Digits) + u"px";
}

// "a,b" as two numbers; nothing unless both parse.
std::optional<std::pair<double, double>> NumberPair(StringView Text, bool PointsAllowed)
{
  const auto comma = Text.find(u',');
  if (comma == StringView::npos) return std::nullopt;
  const auto number = [PointsAllowed](StringView Part) -> std::optional<double> {
    Part = qvx::Trim(Part);
    // An empty part counts as 0, so ",5" gives 0 and 5.
    if (Part.empty()) return 0.0;
    if (PointsAllowed && Part.ends_with(u"pt")) {
      const auto value = TryFastStrToFloat(Part.substr(0, Part.size() - 2));
      // 96 pixels and 72 points to the inch: "30pt" gives 30 * 96 / 72 = 40.
      return value ? std::optional<double>(*value * 96 / 72) : std::nullopt;
    }
    return TryFastStrToFloat(Part);
  };
  const auto a = number(Text.substr(0, comma));
  const auto b = number(Text.substr(comma + 1));
  if (!a || !b) return std::nullopt;
  return std::make_pair(*a, *b);
}

// A colour attribute without its theme index ("#ff0000 [3]").
String WithoutThemeIndex(StringView Color)
{
  return String(Color.substr(0, Color.find(u'[')));
}

// VML styles carry properties CSS does not know ("rotation",
// "mso-position-…"): each "name:value" is kept as written.
void ParseDeclarations(StringView Text, TCSSStyleSet& Style)
{
  while (!Text.empty()) {
    const auto end = Text.find(u';');
    const StringView item = Text.substr(0, end);
    const auto colon = item.find(u':');
    // The first colon splits name from value, so later colons stay in the value. An item without a
    // colon or with an empty name is dropped.
    if (colon != StringView::npos) {
      const String name = qvx::AsciiLower(qvx::Trim(item.substr(0, colon)));
      if (!name.empty()) Style.SetValue(name, qvx::Trim(item.substr(colon + 1)));
    }
    if (end == StringView::npos) break;
    Text.remove_prefix(end + 1);
  }
}

bool RelativeUnit(StringView Value)
{
  for (const StringView unit : {u"%", u"em", u"ex", u"vw", u"vh"})
    if (Value.ends_with(unit)) return true;
  return false;
}

}  // namespace

// ---- TDOCXVMLNode ----

double TDOCXVMLNode::StyleLength(StringView Name) const
{
  const String value = Style.GetValue(Name);
  if (value.empty()) return 0;
  if (value.ends_with(u"pt")) return LengthToPixels(value);
  // A bare number is in the units of the surrounding coordinate space and comes back unscaled;
  // ApplyParentTransform does the scaling.
  if (const auto number = TryFastStrToFloat(value)) return *number;
  return Style.GetPx(Name);
}

// The "w10:wrap" child wins over the style's own property. Any value but "page" or "margin", such
// as "center", counts as the paragraph.
TShapeVPositionAnchor TDOCXVMLNode::VerticalAnchor() const
{
  const THtXMLNode* wrap = NodebyName(u"w10:wrap");
  String anchor = wrap ? wrap->GetAttribute(u"anchory") : String();
  if (anchor.empty()) anchor = Style.GetValue(u"mso-position-vertical");
  return anchor == u"page" ? vaPage : anchor == u"margin" ? vaMargin : vaParagraph;
}

TShapeHPositionAnchor TDOCXVMLNode::HorizontalAnchor() const
{
  const THtXMLNode* wrap = NodebyName(u"w10:wrap");
  String anchor = wrap ? wrap->GetAttribute(u"anchorx") : String();
  if (anchor.empty()) anchor = Style.GetValue(u"mso-position-horizontal");
  return anchor == u"page" ? haPage : anchor == u"margin" ? haMargin : haColumn;
}

// Example: width 100, coordsize "1000,500" and coordorigin "200,0" give sx = 100 / 1000 = 0.1 and
// dx = -200 * 0.1 = -20, so x = 200 lands at 0. A zero extent keeps scale 1 instead of dividing by
// zero.
void TDOCXVMLNode::ApplyCoordinateSpace()
{
  // A coordinate space that is not a pair of numbers maps nothing: one
  // malformed attribute must not end the whole preview.
  const auto size = NumberPair(GetAttribute(u"coordsize"), false);
  if (!size) return;
  const double sx = size->first != 0 ? StyleLength(u"width") / size->first : 1;
  const double sy = size->second != 0 ? StyleLength(u"height") / size->second : 1;
  double dx = 0, dy = 0;
  if (const auto origin = NumberPair(GetAttribute(u"coordorigin"), false)) {
    dx = -origin->first * sx;
    dy = -origin->second * sy;
  }
  Transform.Init(static_cast<float>(sx), 0, 0, static_cast<float>(sy), static_cast<float>(dx), static_cast<float>(dy));
  Transform.UpdateFlags();
}

// Takes position and size from the parent's units to pixels. With a parent scale of 0.1 and a
// shift of -20, left 700 and width 300 become 700 * 0.1 - 20 = 50px and 30px. Under a parent that
// is no VML node, or has an identity Transform, they stay as written.
void TDOCXVMLNode::ApplyParentTransform()
{
  const auto* parent = dynamic_cast<const TDOCXVMLNode*>(Parent());
  if (!parent || !parent->TransformSet()) {
    if (VerticalAnchor() == vaPage) Style.SetValue(u"position", u"fixed");
    return;
  }
  const THtMatrixData& m = parent->Transform;
  const double width = StyleLength(u"width"), height = StyleLength(u"height");
  if (width != 0) Style.SetValue(u"width", PxText(width * m.a11(), 1));
  if (height != 0) Style.SetValue(u"height", PxText(height * m.a22(), 1));
  const double left = StyleLength(u"left"), top = StyleLength(u"top");
  // Written even when the style has no left or top, since the parent's shift still applies to 0.
  Style.SetValue(u"left", PxText(left * m.a11() + top * m.a21() + m.a31(), 1));
  Style.SetValue(u"top", PxText(left * m.a12() + top * m.a22() + m.a32(), 1));
  if (VerticalAnchor() == vaPage) Style.SetValue(u"position", u"fixed");
  // This node's coordinates map through its own space, then the parent's.
  THtMatrixData combined = m;
  // A scale of 0.5 here under 0.1 in the parent gives 0.05 px per unit, so children need to look
  // at this node alone.
  combined.Multiply(Transform);
  Transform = combined;
  Transform.UpdateFlags();
}

// A missing "filled" or "stroked" counts as on, with white and black as the default colours. A
// stroke weight in a relative unit has no length to refer to here and becomes 1px.
void TDOCXVMLNode::ApplyFillAndStroke()
{
  if (GetAttribute(u"filled") != u"f") {
    const String color = WithoutThemeIndex(GetAttribute(u"fillcolor"));
    if (const THtXMLNode* fill = NodebyName(u"v:fill"); fill && fill->HasAttribute(u"opacity"))
      Style.SetValue(u"opacity", fill->GetAttribute(u"opacity"));
    Style.SetValue(u"background-color", color.empty() ? String(u"white") : color);
  }
  if (GetAttribute(u"stroked") != u"f") {
    const String color = WithoutThemeIndex(GetAttribute(u"strokecolor"));
    Style.SetValue(u"border-color", color.empty() ? String(u"black") : color);
    const String weight = GetAttribute(u"strokeweight");
    Style.SetValue(u"border-width", weight.empty() || RelativeUnit(weight) ? String(u"1px")
                                                                             : PxText(LengthToPixels(weight), 1));
  }
}

void TDOCXVMLNode::PrepareStyle()
{
  // A second write must start afresh: without a coordsize, ApplyCoordinateSpace leaves Transform
  // alone, and the old value would be multiplied by the parent's again.
  Transform.Reset();
  Style.Clear();
  ParseDeclarations(GetAttribute(u"style"), Style);
  // Goes before the parent's mapping because it divides the width as written in the parent's
  // units; a width already in pixels would count the parent's scale twice.
  ApplyCoordinateSpace();
  ApplyParentTransform();
  TDOCXDocument* document = Document();
  // The margin anchor has to come from "w10:wrap", as the style property itself says "center"
  // here. A page height of 1000, margins of 100 each and a shape height of 200 give (1000 - 100 -
  // 100 - 200) / 2 = 300px. This replaces the mapped top, so it follows ApplyParentTransform.
  if (document && Style.GetValue(u"mso-position-vertical") == u"center" && VerticalAnchor() == vaMargin)
    Style.SetValue(u"top", PxText((document->Height - document->MarginTop - document->MarginBottom -
                                   StyleLength(u"height")) / 2, 1));
  if (document && Style.GetValue(u"mso-position-horizontal") == u"center" && HorizontalAnchor() == haMargin)
    Style.SetValue(u"left", PxText((document->Width - document->MarginLeft - document->MarginRight -
                                    StyleLength(u"width")) / 2, 1));
  ApplyFillAndStroke();
  const String rotation = Style.GetValue(u"rotation");
  if (const auto degrees = TryFastStrToFloat(rotation))
    Style.SetValue(u"transform", u"translate(50%, 50%) rotate(" + Decimals(*degrees, 2) +
                                     u"deg) translate(-50%, -50%)");
}

void TDOCXVMLNode::WriteBox(TFastString& Out, StringView Prefix)
{
  // Prefix goes first so that the style can override it: "position: fixed" of a page anchor wins
  // over "position: absolute;". Prefix is not escaped, so it has to be plain declarations ending
  // in ";".
  Out.Add(u"<div style=\"").Add(Prefix).Add(EscapeXMLChars(Style.AsString())).Add(u"\">");
  TDOCXNode::AsHTML(Out);
  Out.Add(u"</div>");
}

// ---- the shapes ----

void TDOCXVGroupNode::AsHTML(TFastString& Out)
{
  PrepareStyle();
  WriteBox(Out, u"left:0px;top:0px;");
}

void TDOCXRectNode::AsHTML(TFastString& Out)
{
  PrepareStyle();
  WriteBox(Out, u"position: absolute;");
}

void TDOCXRoundRectNode::AsHTML(TFastString& Out)
{
  PrepareStyle();
  if (HasAttribute(u"arcsize")) {
    // Read after PrepareStyle, so the sides are mapped already: a fraction of 0.2 on a box of 100
    // by 50 gives a radius of 10px.
    const double side = std::min(StyleLength(u"width"), StyleLength(u"height"));
    Style.SetValue(u"border-radius", PxText(ArcSize(GetAttribute(u"arcsize")) * side, 1));
  }
  WriteBox(Out, u"position: absolute;");
}

void TDOCXVShapeNode::AsHTML(TFastString& Out)
{
  PrepareStyle();
  if (NodebyName(u"v:textpath")) {
    // The fill must be copied before background-color is emptied, or the text would lose its
    // colour.
    Style.SetValue(u"color", Style.GetValue(u"background-color"));
    Style.SetValue(u"background-color", u"");
  }
  WriteBox(Out, u"");
}

void TDOCXLineNode::AsHTML(TFastString& Out)
{
  PrepareStyle();
  const auto from = NumberPair(GetAttribute(u"from"), true).value_or(std::make_pair(0.0, 0.0));
  const auto to = NumberPair(GetAttribute(u"to"), true).value_or(std::make_pair(0.0, 0.0));
  // The end points, not the style, place a line: they pass through Transform and replace top, left
  // and width. A missing or malformed point counts as 0,0.
  const TPointF start = Transform.TransformPoint(TPointF{static_cast<float>(from.first), static_cast<float>(from.second)});
  const TPointF end = Transform.TransformPoint(TPointF{static_cast<float>(to.first), static_cast<float>(to.second)});
  Style.SetValue(u"top", PxText(start.Y, 2));
  Style.SetValue(u"left", PxText(start.X, 2));
  Style.SetValue(u"width", PxText(end.X - start.X, 2));
  WriteBox(Out, u"position: absolute;border-style: solid none none none;");
}

void TDOCXVImageNode::AsHTML(TFastString& Out)
{
  const String id = GetAttribute(u"r:id");
  TDOCXDocument* document = Document();
  if (id.empty() || !document) return;
  RelationshipPictureToHTML(*document, id, u"width:100%;height:100%;", !document->Images, {}, Out);
}

void TDOCXVTextPath::AsHTML(TFastString& Out)
{
  const String text = GetAttribute(u"string");
  if (text.empty()) return;
  const String styleText = qvx::ReplaceAllText(GetAttribute(u"style"), u"\"", u"'");
  TCSSStyleSet style;
  style.Parse(styleText);
  double size = style.GetPx(u"font-size");
  // The negated test also catches NaN, which fails every comparison with 0.
  if (!(size > 0) || !std::isfinite(size)) size = 13;
  size = std::min(size, 1e6);
  Out.Add(u"<svg style=\"width:100%;")
      .Add(EscapeXMLChars(styleText))
      .Add(u"\" viewBox=\"0 0 ")
      .Add(Decimals(static_cast<double>(text.size()) * size / 1.7, 2))
      .Add(u" ")
      .Add(Decimals(size, 2))
      .Add(u"\"><text x=\"0\" y=\"0\">")
      .Add(EncodeHTMLEntities(text))
      .Add(u"</text></svg>");
}

// "v:fill" and "w10:wrap" get no class here; the shapes look them up by name among their children.
void RegisterDOCXVMLClasses(TElementClasses& Table)
{
  Table.RegisterElementClass(u"w:pict", &CreateNodeOf<TDOCXPictNode>);
  Table.RegisterElementClass(u"v:group", &CreateNodeOf<TDOCXVGroupNode>);
  Table.RegisterElementClass(u"v:rect", &CreateNodeOf<TDOCXRectNode>);
  Table.RegisterElementClass(u"v:roundrect", &CreateNodeOf<TDOCXRoundRectNode>);
  Table.RegisterElementClass(u"v:shape", &CreateNodeOf<TDOCXVShapeNode>);
  Table.RegisterElementClass(u"v:line", &CreateNodeOf<TDOCXLineNode>);
  Table.RegisterElementClass(u"v:imagedata", &CreateNodeOf<TDOCXVImageNode>);
  Table.RegisterElementClass(u"v:textpath", &CreateNodeOf<TDOCXVTextPath>);
}

}  // namespace html
