#include "html/canvas/htSVGWriter.h"

#include <cmath>

#include "html/base/htNumUtils.h"
#include "html/canvas/htDrawObjects.h"
#include "html/canvas/htPath.h"
#include "html/dom/htColors.h"
#include "html/dom/htSerialize.h"

namespace html {

namespace {

bool IsDigit(char16_t c)
{
  return c >= u'0' && c <= u'9';
}

String Width2(float width)
{
  return FloatToStrDecimals(width, 2);
}

// The dash pattern of a pen style: attribute value and CSS text; none for
// solid and clear pens.
struct TDashText {
  StringView Attribute;
  StringView CSS;
};

TDashText DashText(THtPenStyle style)
{
  switch (style) {
    case hpsDash: return {u"8", u" stroke-dasharray:8;"};
    case hpsDot: return {u"1", u" stroke-dasharray:1;"};
    case hpsDashDot: return {u"8,1,1,1", u" stroke-dasharray:8,1,1,1;"};
    case hpsDashDotDot: return {u"8,1,1,1,1,1", u" stroke-dasharray:8,1,1,1,1,1;"};
    case hpsSolid:
    case hpsClear: break;
  }
  return {};
}

String DashList(const std::vector<float>& dashes)
{
  String res;
  for (const float dash : dashes) {
    if (!res.empty()) res += u',';
    res += FloatToStrDecimals(std::nearbyint(dash), 0);
  }
  return res;
}

}  // namespace

THtSVGWriter& THtSVGWriter::Raw(StringView text)
{
  TFastString::Add(text);
  return *this;
}

THtSVGWriter& THtSVGWriter::Num(float value, int digits)
{
  TFastString::Add(static_cast<double>(value), digits, false);
  return *this;
}

THtSVGWriter& THtSVGWriter::NumS(float value)
{
  Num(value, 4).AddChar(u' ');
  return *this;
}

THtSVGWriter& THtSVGWriter::Com(char16_t command)
{
  if (command != FLastCommand)
    AddChar(command);
  else if (IsDigit(LastChar()))
    AddChar(u' ');
  FLastCommand = command == u'M' ? u'L' : command;
  return *this;
}

THtSVGWriter& THtSVGWriter::Move(float x, float y)
{
  Com(u'M').Num(x, 2).AddChar(u' ');
  return Num(y, 2);
}

THtSVGWriter& THtSVGWriter::MoveRel(float dx, float dy)
{
  return Com(u'm').NumS(dx).NumS(dy);
}

THtSVGWriter& THtSVGWriter::LineTo(float x, float y)
{
  Com(u'L').Num(x, 2).AddChar(u' ');
  return Num(y, 2);
}

THtSVGWriter& THtSVGWriter::LineRel(float dx, float dy)
{
  if (dy == 0) return Com(u'h').NumS(dx);
  if (dx == 0) return Com(u'v').NumS(dy);
  return Com(u'l').NumS(dx).NumS(dy);
}

THtSVGWriter& THtSVGWriter::h(float value)
{
  return Com(u'H').NumS(value);
}

THtSVGWriter& THtSVGWriter::HRel(float delta)
{
  return Com(u'h').NumS(delta);
}

THtSVGWriter& THtSVGWriter::V(float value)
{
  return Com(u'V').NumS(value);
}

THtSVGWriter& THtSVGWriter::VRel(float delta)
{
  return Com(u'v').NumS(delta);
}

THtSVGWriter& THtSVGWriter::Arc(float rx, float ry, float angle, int large, int sweep, float x, float y)
{
  Com(u'A').NumS(rx).NumS(ry).NumS(angle).NumS(static_cast<float>(large)).NumS(static_cast<float>(sweep));
  return NumS(x).NumS(y);
}

THtSVGWriter& THtSVGWriter::Z()
{
  Com(u'z').AddChar(u' ');
  return *this;
}

THtSVGWriter& THtSVGWriter::s(StringView value)
{
  FLastCommand = 0;
  return Raw(value);
}

THtSVGWriter& THtSVGWriter::F(float value)
{
  return Num(value, 3);
}

THtSVGWriter& THtSVGWriter::FS(float value)
{
  return NumS(value);
}

THtSVGWriter& THtSVGWriter::Color(std::uint32_t argb)
{
  return Raw(ColorToCSSHex(argb));
}

THtSVGWriter& THtSVGWriter::Attr(StringView name, StringView value)
{
  AddChar(u' ');
  Raw(name).Add2Char(u'=', u'"');
  Raw(value).AddChar(u'"');
  return *this;
}

THtSVGWriter& THtSVGWriter::AttrF(StringView name, float value)
{
  AddChar(u' ');
  Raw(name).Add2Char(u'=', u'"');
  F(value).AddChar(u'"');
  return *this;
}

THtSVGWriter& THtSVGWriter::DashAttr(THtPenStyle style)
{
  const TDashText dash = DashText(style);
  return dash.Attribute.empty() ? *this : Attr(u"stroke-dasharray", dash.Attribute);
}

THtSVGWriter& THtSVGWriter::AddFillStroke(std::uint32_t fill, std::uint32_t stroke, float strokeWidth)
{
  if (fill != 0) Attr(u"fill", ColorToCSSHex(fill));
  if (stroke != 0) Attr(u"stroke", ColorToCSSHex(stroke));
  if (strokeWidth != 0) Attr(u"stroke-width", Width2(strokeWidth));
  return *this;
}

THtSVGWriter& THtSVGWriter::Line(float x1, float y1, float x2, float y2, std::uint32_t stroke, float strokeWidth)
{
  Raw(u"<line").AttrF(u"x1", x1).AttrF(u"y1", y1).AttrF(u"x2", x2).AttrF(u"y2", y2);
  return AddFillStroke(0, stroke, strokeWidth).Raw(u"/>");
}

THtSVGWriter& THtSVGWriter::Circle(float cx, float cy, float r, std::uint32_t fill, std::uint32_t stroke,
                                   float strokeWidth)
{
  Raw(u"<circle").AttrF(u"r", r).AttrF(u"cx", cx).AttrF(u"cy", cy);
  return AddFillStroke(fill, stroke, strokeWidth).Raw(u"/>");
}

THtSVGWriter& THtSVGWriter::Ellipse(float cx, float cy, float rx, float ry, std::uint32_t fill, std::uint32_t stroke,
                                    float strokeWidth)
{
  Raw(u"<ellipse").AttrF(u"rx", rx).AttrF(u"ry", ry).AttrF(u"cx", cx).AttrF(u"cy", cy);
  return AddFillStroke(fill, stroke, strokeWidth).Raw(u"/>");
}

THtSVGWriter& THtSVGWriter::Rect(float x, float y, float w, float h, std::uint32_t fill, std::uint32_t stroke,
                                 float strokeWidth, StringView style, float rx, float ry, StringView attr)
{
  Raw(u"<rect").AttrF(u"x", x).AttrF(u"y", y).AttrF(u"width", w).AttrF(u"height", h);
  if (rx != 0) AttrF(u"rx", rx);
  if (ry != 0) AttrF(u"ry", ry);
  AddFillStroke(fill, stroke, strokeWidth);
  if (!style.empty()) Attr(u"style", style);
  if (!attr.empty()) AddChar(u' '), Raw(attr);
  return Raw(u"/>");
}

THtSVGWriter& THtSVGWriter::BeginPath(std::uint32_t fill, std::uint32_t stroke, float strokeWidth, StringView style,
                                      bool crispEdges, StringView attr)
{
  Raw(u"<path ");
  if (fill != 0)
    Attr(u"fill", ColorToCSSHex(fill));
  else if (attr.find(u"fill=") == StringView::npos)
    Attr(u"fill", u"none");
  AddFillStroke(0, stroke, strokeWidth);
  if (!style.empty()) Attr(u"style", style);
  if (crispEdges) Attr(u"shape-rendering", u"crispEdges");
  AddChar(u' ');
  Raw(attr).Raw(u" d=\"");
  FLastCommand = 0;
  return *this;
}

THtSVGWriter& THtSVGWriter::EndPath()
{
  return Raw(u"\"/>");
}

THtSVGWriter& THtSVGWriter::Path(StringView pathData, std::uint32_t fill, std::uint32_t stroke, float strokeWidth)
{
  return BeginPath(fill, stroke, strokeWidth, {}, false, {}).Raw(EscapeXMLChars(pathData)).EndPath();
}

THtSVGWriter& THtSVGWriter::StrokePath(const THtPath& path, const THtPen& pen)
{
  Raw(u"<path").Attr(u"fill", u"none").Attr(u"stroke", ColorToCSSHex(pen.GetColor()));
  Attr(u"stroke-width", Width2(pen.GetWidth())).DashAttr(pen.GetStyle());
  return Attr(u"d", path.AsString()).Raw(u"/>");
}

THtSVGWriter& THtSVGWriter::Stroke(std::uint32_t color, float width)
{
  return Attr(u"stroke", ColorToCSSHex(color)).AttrF(u"stroke-width", width);
}

THtSVGWriter& THtSVGWriter::Stroke(const THtPen& pen)
{
  return Stroke(pen.GetColor(), pen.GetWidth()).DashAttr(pen.GetStyle());
}

THtSVGWriter& THtSVGWriter::Text(float x, float y, StringView anchor, StringView value, StringView style,
                                 StringView transform, StringView attrs)
{
  Raw(u"<text").Attr(u"x", FloatToStrDecimals(x, 4) + u" ").Attr(u"y", FloatToStrDecimals(y, 4) + u" ");
  if (!anchor.empty()) Attr(u"text-anchor", anchor);
  if (!style.empty()) Attr(u"style", style);
  if (!transform.empty()) Attr(u"transform", transform);
  if (!attrs.empty()) AddChar(u' '), Raw(attrs);
  return Raw(u">").Raw(EncodeHTMLEntities(value)).Raw(u"</text>");
}

String THtSVGWriter::StrokeStyle(std::uint32_t color, float width, THtPenStyle style,
                                 const std::vector<float>& dashes)
{
  String res = u"stroke=\"" + ColorToCSSHex(color) + u"\" stroke-width=\"" + Width2(width) + u"\"";
  if (!dashes.empty())
    res += u" stroke-dasharray=\"" + DashList(dashes) + u"\"";
  else if (const TDashText dash = DashText(style); !dash.Attribute.empty())
    res += u" stroke-dasharray=\"" + String(dash.Attribute) + u"\"";
  return res;
}

String THtSVGWriter::StrokeStyleCSS(std::uint32_t color, float width, THtPenStyle style,
                                    const std::vector<float>& dashes)
{
  String res = u"stroke:" + ColorToCSSHex(color) + u"; stroke-width:" + Width2(width) + u";";
  if (!dashes.empty())
    res += u" stroke-dasharray:" + DashList(dashes) + u";";
  else
    res += DashText(style).CSS;
  return res;
}

}  // namespace html
