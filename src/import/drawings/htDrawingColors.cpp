/*
 * Reads DrawingML colour and gradient elements and writes them as CSS or SVG text. A colour goes
 * from its element to a base value, checked where it comes from the file, and then through the
 * transforms nested in it. The gradient writers take geometry from the fill and leave each stop's
 * colour to a callback, so the caller decides how scheme names and placeholders resolve. Both
 * treat a path of kind "circle" as radial and everything else as linear.
 */
#include "import/drawings/htDrawingColors.h"

#include <algorithm>

#include "Common/xUnicode.h"
#include "html/dom/htColors.h"
#include "import/base/htOfficeColors.h"

namespace html {

namespace {

bool IsColorTag(const String& Tag)
{
  return Tag == u"a:srgbClr" || Tag == u"a:schemeClr" || Tag == u"a:prstClr" || Tag == u"a:sysClr";
}

}  // namespace

// Exactly seven characters, so the "#rrggbbaa" form with an alpha is refused here.
bool IsHexColor(StringView Color)
{
  return Color.size() == 7 && Color[0] == u'#' && std::all_of(Color.begin() + 1, Color.end(), [](char16_t c) {
           return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
         });
}

// Looks at direct children only; a colour nested deeper is not found.
const THtXMLNode* FirstColorElement(const THtXMLNode& Container)
{
  for (int i = 0; i < Container.GetCount(); ++i)
    if (IsColorTag(Container.GetNode(i)->Tag())) return Container.GetNode(i);
  return nullptr;
}

String DrawingColorValue(const THtXMLNode& Color, StringView Placeholder, const TSchemeColorFunc& Scheme)
{
  const String& tag = Color.Tag();
  String value;
  if (tag == u"a:srgbClr") {
    value = u"#" + Color.GetAttribute(u"val");
    if (!IsHexColor(value)) return {};
  } else if (tag == u"a:schemeClr") {
    const String name = Color.GetAttribute(u"val");
    // Neither answer is checked as a colour, only for being empty further down. Scheme must hold a
    // callable, since calling an empty std::function throws.
    value = name == u"phClr" ? String(Placeholder) : Scheme(name);
  } else if (tag == u"a:prstClr") {
    value = Color.GetAttribute(u"val");
    if (NamedColorToARGB(value) == 0) return {};
  } else if (tag == u"a:sysClr") {
    // The stored lastClr wins over the system name, which is looked up only when the attribute is
    // absent.
    if (Color.HasAttribute(u"lastClr")) {
      value = u"#" + Color.GetAttribute(u"lastClr");
      if (!IsHexColor(value)) return {};
    } else {
      value = Color.GetAttribute(u"val");
      if (SystemColorToARGB(value) == 0 && NamedColorToARGB(value) == 0) return {};
    }
  }
  // Catches an unanswered scheme name as well as a tag that none of the branches handle, before
  // any transform is applied.
  if (value.empty()) return {};
  return ApplyColorTransforms(value, Color);
}

int ReadGradientAngle(const THtXMLNode& Fill)
{
  const THtXMLNode* lin = Fill.NodebyName(u"a:lin");
  if (!lin || !lin->HasAttribute(u"ang")) return 90;
  // DrawingML counts in 60000ths of a degree from left to right, CSS in degrees from bottom to
  // top, hence the 90 added at the end. An ang of 5400000 is 90 and gives 180; 16200000 is 270,
  // wraps to -90 and gives 0.
  int a = lin->GetAttrI(u"ang", 0) / 60000;
  // One step instead of a subtraction per turn: a hostile angle is large.
  if (a >= 270) a -= ((a - 270) / 360 + 1) * 360;
  return a + 90;
}

String GradientElementSVG(const THtXMLNode& Fill, std::int32_t Id, const TStopColorFunc& StopColor)
{
  const THtXMLNode* path = Fill.NodebyName(u"a:path");
  const bool radial = path && path->GetAttribute(u"path") == u"circle";
  String out = (radial ? u"<radialGradient id=\"" : u"<linearGradient id=\"") + qvx::IntToStr(Id) + u"\"";
  if (!radial) {
    // The coordinates follow the CSS meaning of the angle: 0 runs upwards, 90 to the right, 180
    // downwards, 270 to the left. Other angles write none, which leaves SVG's default of left to
    // right.
    switch (ReadGradientAngle(Fill)) {
      case 0:
      case 360:
        out += u"x1=\"0\" y1=\"1\" x2=\"0\" y2=\"0\"";
        break;
      case 90:
        out += u"x1=\"0\" y1=\"0\" x2=\"1\" y2=\"0\"";
        break;
      case 180:
        out += u"x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\"";
        break;
      case 270:
        out += u"x1=\"1\" y1=\"0\" x2=\"0\" y2=\"0\"";
        break;
      default:
        break;
    }
  }
  out += u">";
  if (const THtXMLNode* stops = Fill.NodebyName(u"a:gsLst")) {
    for (int i = 0; i < stops->GetCount(); ++i) {
      const THtXMLNode& stop = *stops->GetNode(i);
      // Positions are in thousandths of a percent, and the division drops fractions: 33500 gives
      // 33%.
      out += u"<stop offset=\"" + qvx::IntToStr(stop.GetAttrI(u"pos", 0) / 1000) + u"%\" stop-color=\"" +
             StopColor(stop) + u"\"/>";
    }
  }
  out += radial ? u"</radialGradient>" : u"</linearGradient>";
  return out;
}

String GradientFunctionCSS(const THtXMLNode& Fill, const TStopColorFunc& StopColor)
{
  const THtXMLNode* path = Fill.NodebyName(u"a:path");
  String out;
  if (path && path->GetAttribute(u"path") == u"circle") {
    out = u"radial-gradient(circle at ";
    if (const THtXMLNode* to = path->NodebyName(u"a:fillToRect")) {
      // An edge that is not given counts as 50, the middle of the box.
      const auto edge = [&](StringView name) { return to->HasAttribute(name) ? to->GetAttrI(name, 0) / 1000 : 50; };
      out += qvx::IntToStr(edge(u"l")) + u"% " + qvx::IntToStr(edge(u"t")) + u"%,";
    } else {
      out += u"center,";
    }
  } else {
    out = u"linear-gradient(";
    const THtXMLNode* lin = Fill.NodebyName(u"a:lin");
    // Without an ang nothing is written, so the direction is the CSS default, not the 90 that
    // ReadGradientAngle would answer.
    if (lin && lin->HasAttribute(u"ang")) out += qvx::IntToStr(ReadGradientAngle(Fill)) + u"deg,";
  }
  if (const THtXMLNode* stops = Fill.NodebyName(u"a:gsLst")) {
    for (int i = 0; i < stops->GetCount(); ++i) {
      const THtXMLNode& stop = *stops->GetNode(i);
      out += StopColor(stop) + u" " + qvx::IntToStr(stop.GetAttrI(u"pos", 0) / 1000) + u"%,";
    }
  }
  // The last comma becomes the closing parenthesis.
  if (out.back() == u',')
    out.back() = u')';
  else
    out += u")";
  return out;
}

}  // namespace html
