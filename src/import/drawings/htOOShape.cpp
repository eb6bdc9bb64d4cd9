/*
 * Evaluates the guide formulas of a DrawingML geometry for a box and writes the result as one svg
 * string. RenderSVG stores the box and calls WriteSVG, which writes the fill definitions, fills
 * the guide table through InitGuides and has WritePath turn each path into path data with a
 * TPathWriter. Evaluate, ArgValue and GuideValue call one another until an operand ends in a
 * number or a stored guide. Lengths are EMU and angles 60000ths of a degree until ScaleX and
 * ScaleY bring lengths to px, using factors that WritePath sets anew for each path.
 */
#include "import/drawings/htOOShape.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "html/canvas/htPath.h"
#include "html/canvas/htSVGWriter.h"
#include "html/dom/htColors.h"
#include "html/dom/htSerialize.h"
#include "storage/CDFContainer.h"

namespace html {

using qvx::EHtOfficeException;

namespace {

// An inch is 914400 EMU or 96 px, and 914400 / 96 = 9525. ScaleX and ScaleY divide by the same
// number, so a box edge turned into a guide comes back as the px it started from.
constexpr double kEMUPerPx = 9525;
constexpr double kDegree = std::numbers::pi / 180;

// NaN and both infinities become 0 rather than the nearest limit; clamp alone would let NaN
// through.
double Bounded(double Value)
{
  if (!std::isfinite(Value)) return 0;
  return std::clamp(Value, -TOOShape::kMaxGuideValue, TOOShape::kMaxGuideValue);
}

// The DrawingML angle (60000ths of a degree) in radians.
double AngleRad(double Angle)
{
  return Angle / 60000 * kDegree;
}

String Num(double Value, int Digits)
{
  TFastString text(32);
  text.Add(Value, Digits, true);
  return text.AsString();
}

// Splits at runs of spaces and control characters, so no empty word comes out. The words are views
// into Text and must not outlive it.
std::vector<StringView> Words(StringView Text)
{
  std::vector<StringView> words;
  std::size_t i = 0;
  while (i < Text.size()) {
    while (i < Text.size() && Text[i] <= u' ') ++i;
    const std::size_t start = i;
    while (i < Text.size() && Text[i] > u' ') ++i;
    if (i > start) words.push_back(Text.substr(start, i - start));
  }
  return words;
}

}  // namespace

// Path data of one path, with the current point the arcs start from.
class TOOShape::TPathWriter {
public:
  explicit TPathWriter(TOOShape& Shape) : FShape(Shape), FPointTag(Shape.FPrefix + u"pt"), FOut(1024) {}

  // Takes at most three points, as many as the cubic curve needs. A drawing command with too few
  // points writes nothing and leaves the current point alone, and an unknown name is ignored.
  void Command(const THtXMLNode& Command, StringView Name)
  {
    std::vector<TPointF> points;
    for (int i = 0; i < Command.GetCount() && points.size() < 3; ++i) {
      const THtXMLNode& pt = *Command.GetNode(i);
      if (pt.Tag() != FPointTag) continue;
      // The scale factors must already be those of the current path, so WritePath sets them before
      // the first command.
      points.push_back({static_cast<float>(FShape.ScaleX(FShape.ArgValue(pt.GetAttribute(u"x")))),
                        static_cast<float>(FShape.ScaleY(FShape.ArgValue(pt.GetAttribute(u"y"))))});
    }
    if (Name == u"moveTo" && !points.empty()) {
      FOut.Move(points[0].X, points[0].Y);
      FCurrent = points[0];
    } else if (Name == u"lnTo" && !points.empty()) {
      FOut.LineTo(points[0].X, points[0].Y);
      Advance(points[0]);
    } else if (Name == u"arcTo") {
      ArcTo(Command);
    } else if (Name == u"quadBezTo" && points.size() >= 2) {
      FOut.s(u"Q ").FS(points[0].X).FS(points[0].Y).FS(points[1].X).FS(points[1].Y);
      Advance(points[1]);
    } else if (Name == u"cubicBezTo" && points.size() >= 3) {
      FOut.s(u"C ").FS(points[0].X).FS(points[0].Y).s(u",").FS(points[1].X).FS(points[1].Y).s(u",");
      FOut.FS(points[2].X).FS(points[2].Y);
      Advance(points[2]);
    } else if (Name == u"close") {
      // FCount holds the segments since the last close, so a close with nothing drawn before it,
      // or a second one in a row, writes no Z.
      if (FCount > 0) FOut.Z();
      FCount = 0;
    }
  }

  String Text() const { return FOut.AsString(); }

private:
  void Advance(TPointF To)
  {
    FCurrent = To;
    ++FCount;
  }

  // DrawingML gives radii, a start angle and a sweep, but neither centre nor end. The current
  // point lies on the ellipse at the start angle, which yields the centre, and the centre yields
  // the end. From (100, 50) with both radii 50, start 0 and sweep 90 degrees, the centre is (50,
  // 50) and the end (50, 100).
  void ArcTo(const THtXMLNode& Arc)
  {
    const double rx = FShape.ScaleX(FShape.ArgValue(Arc.GetAttribute(u"wR")));
    const double ry = FShape.ScaleY(FShape.ArgValue(Arc.GetAttribute(u"hR")));
    // A diameter under 1 px either way, which includes zero and negative radii, draws nothing and
    // does not move the current point.
    if (2 * rx < 1 || 2 * ry < 1) return;
    const double st = FShape.ArgValue(Arc.GetAttribute(u"stAng")) / 60000;
    const double sw = FShape.ArgValue(Arc.GetAttribute(u"swAng")) / 60000;
    // The ellipse's own angle of a direction, in radians.
    const auto p = [&](double degrees) {
      // The start plus the sweep can pass a full turn: 270 + 180 = 450 degrees is reduced to 90
      // before the conversion.
      return static_cast<double>(THtPath::XCircle(static_cast<float>(std::fmod(degrees, 360) * kDegree),
                                                  static_cast<float>(rx), static_cast<float>(ry)));
    };
    const double start = p(st);
    const double cx = FCurrent.X - rx * std::cos(start);
    const double cy = FCurrent.Y - ry * std::sin(start);
    const auto at = [&](double angle) {
      return TPointF{static_cast<float>(cx + rx * std::cos(angle)), static_cast<float>(cy + ry * std::sin(angle))};
    };
    // With y pointing down, a positive sweep runs clockwise, which is what SVG's sweep flag 1
    // means.
    const int sweep = sw >= 0 ? 1 : 0;
    TPointF end = at(p(st + sw));
    // A full turn ends where it starts, and SVG draws nothing for an arc whose two ends coincide.
    // It is therefore written as two arcs through the point halfway round, and sweeps from 359
    // degrees on are treated the same way.
    if (sw >= 359) {
      const TPointF middle = at(p(st + sw / 2));
      FOut.Arc(static_cast<float>(rx), static_cast<float>(ry), 0, 1, sweep, middle.X, middle.Y);
      FOut.Arc(static_cast<float>(rx), static_cast<float>(ry), 0, 1, sweep, end.X, end.Y);
    } else {
      // SVG's large-arc flag picks the longer way round: a sweep of 270 degrees sets it, one of 90
      // does not.
      FOut.Arc(static_cast<float>(rx), static_cast<float>(ry), 0, std::abs(sw) > 180 ? 1 : 0, sweep, end.X, end.Y);
    }
    Advance(end);
  }

  TOOShape& FShape;
  const String FPointTag;
  THtSVGWriter FOut;
  // End of the last move or segment in px; ArcTo derives its centre from it.
  TPointF FCurrent;
  int FCount = 0;
};

TOOShape::TOOShape(StringView XML, StringView Prefix) : FGeometry(THtXMLNode::Create(XML)), FPrefix(Prefix)
{
  FGuides.reserve(16);
  for (const StringView list : {StringView(u"gdLst"), StringView(u"avLst")}) {
    const THtXMLNode* node = FGeometry->NodebyName(FPrefix + String(list));
    for (int i = 0; node && i < node->GetCount(); ++i) {
      const THtXMLNode* gd = node->GetNode(i);
      // emplace keeps the first entry of a name, so a guide wins over an adjust value and an
      // earlier duplicate over a later one. The pointers lead into the tree that FGeometry owns,
      // so that tree must stay in place as long as the map is used.
      FDefinitions.emplace(gd->GetAttribute(u"name"), gd);
    }
  }
}

// Null means not evaluated yet or unknown; a name the geometry defines is found only once its
// value has been stored.
const TOOFormulaValue* TOOShape::FindGuide(StringView Name) const
{
  const auto found = FGuides.find(String(Name));
  return found == FGuides.end() ? nullptr : &found->second;
}

// The rule for "adj" names lets a shape's own settings win: InitGuides stores the instance's list
// first, so adj1 = 25000 from there survives a default of 50000 from the geometry. Other names are
// overwritten, which lets a new box replace w, h and the guides that follow from them.
void TOOShape::SetGuide(StringView Name, StringView Formula, double Value)
{
  const String name(Name);
  const auto found = FGuides.find(name);
  if (found == FGuides.end()) {
    FGuides.emplace(name, TOOFormulaValue{name, String(Formula), Value});
  } else if (!name.starts_with(u"adj")) {
    found->second.Formula = Formula;
    found->second.Value = Value;
  }
}

// Evaluates a definition on first use and stores the result, so formulas may refer to guides that
// come later in the list. FEvaluating is the stack of names in progress.
double TOOShape::GuideValue(StringView Name)
{
  if (const TOOFormulaValue* guide = FindGuide(Name)) return guide->Value;
  const String name(Name);
  const auto definition = FDefinitions.find(name);
  if (definition == FDefinitions.end()) return 0;
  // Ends circular references. If a is "+- b 1 0" and b is "+- a 1 0", asking for a evaluates b,
  // which meets a again and takes 0 for it, so b is 1 and a is 2.
  if (FEvaluating.size() >= kMaxGuideDepth || std::ranges::find(FEvaluating, name) != FEvaluating.end()) return 0;
  FEvaluating.push_back(name);
  const String formula = definition->second->GetAttribute(u"fmla");
  double value = 0;
  try {
    value = Evaluate(formula);
  } catch (...) {
    // The name has to leave the stack on failure too. RenderSVG catches the formula error and the
    // object can be used again, and a name left behind would answer 0 from then on.
    FEvaluating.pop_back();
    throw;
  }
  FEvaluating.pop_back();
  SetGuide(name, formula, value);
  return value;
}

double TOOShape::ArgValue(StringView Text)
{
  if (Text.empty()) return 0;
  // Stored names come before the number test, so predefined names that begin with a digit, such as
  // 3cd4, are found here.
  if (const TOOFormulaValue* guide = FindGuide(Text)) return guide->Value;
  int number = 0;
  if ((Text[0] == u'-' || (Text[0] >= u'0' && Text[0] <= u'9')) && qvx::TryStrToInt(Text, number)) return number;
  return GuideValue(Text);
}

// An empty formula gives 0 without an error. Missing operands count as 0 and words after the third
// are ignored.
double TOOShape::Evaluate(StringView Formula)
{
  const std::vector<StringView> words = Words(Formula);
  if (words.empty()) return 0;
  const StringView op = words[0];
  double a[3] = {0, 0, 0};
  // All operands are resolved before the operator runs, including the branch that "?:" does not
  // choose, so an unknown operator in that branch still throws.
  for (std::size_t i = 1; i < words.size() && i <= 3; ++i) a[i - 1] = ArgValue(words[i]);
  using TOperator = double (*)(double, double, double);
  // Division by zero and the root of a negative number give 0. "pin" takes the lower limit, the
  // value and the upper limit: "pin 0 60000 50000" is 50000. "mod" is the length of a vector, so
  // "mod 3 4 0" is 5. "at2" takes x before y and returns 60000ths of a degree: "at2 1 1" is 45
  // degrees, or 2700000.
  static constexpr struct {
    const char16_t* Name;
    TOperator Apply;
  } kOperators[] = {
      {u"*/", [](double x, double y, double z) { return z == 0 ? 0 : x * y / z; }},
      {u"+-", [](double x, double y, double z) { return x + y - z; }},
      {u"+/", [](double x, double y, double z) { return z == 0 ? 0 : (x + y) / z; }},
      {u"?:", [](double x, double y, double z) { return std::nearbyint(x) > 0 ? y : z; }},
      {u"abs", [](double x, double, double) { return std::abs(x); }},
      {u"at2", [](double x, double y, double) { return std::atan2(y, x) / kDegree * 60000; }},
      {u"cat2", [](double x, double y, double z) { return x * std::cos(std::atan2(z, y)); }},
      {u"cos", [](double x, double y, double) { return x * std::cos(std::nearbyint(y / 60000) * kDegree); }},
      {u"max", [](double x, double y, double) { return std::max(x, y); }},
      {u"min", [](double x, double y, double) { return std::min(x, y); }},
      {u"mod", [](double x, double y, double z) { return std::sqrt(x * x + y * y + z * z); }},
      {u"pin", [](double x, double y, double z) { return x > y ? x : (y > z ? z : y); }},
      {u"sat2", [](double x, double y, double z) { return x * std::sin(std::atan2(z, y)); }},
      {u"sin", [](double x, double y, double) { return x * std::sin(AngleRad(y)); }},
      {u"sqrt", [](double x, double, double) { return x <= 0 ? 0 : std::sqrt(x); }},
      {u"tan", [](double x, double y, double) { return x * std::tan(AngleRad(y)); }},
      {u"val", [](double x, double, double) { return x; }},
  };
  const auto found = std::ranges::find_if(kOperators, [&](const auto& entry) { return op == entry.Name; });
  if (found == std::end(kOperators)) throw EHtOfficeException(u"Unknown formula " + String(op));
  const double r = found->Apply(a[0], a[1], a[2]);
  // Bounding each result keeps an overflow or a huge tangent from spreading into the formulas that
  // use it.
  return Bounded(r);
}

// Evaluates in document order; a null list does nothing. The formula runs even when SetGuide then
// keeps an older "adj" value.
void TOOShape::SetFromList(const THtXMLNode* List)
{
  for (int i = 0; List && i < List->GetCount(); ++i) {
    const THtXMLNode& gd = *List->GetNode(i);
    const String formula = gd.GetAttribute(u"fmla");
    SetGuide(gd.GetAttribute(u"name"), formula, Evaluate(formula));
  }
}

// Expects FWidth and FHeight in EMU but FBox still in px, the state WriteSVG has prepared. The box
// guides come first because the formulas in the lists refer to them.
void TOOShape::InitGuides()
{
  // Fractions of a full circle in 60000ths of a degree: cd2 is 180 * 60000 = 10800000, and 3cd4 is
  // 270 * 60000 = 16200000.
  static constexpr struct {
    const char16_t* Name;
    double Value;
  } kAngles[] = {{u"3cd4", 16200000}, {u"3cd8", 8100000}, {u"5cd8", 13500000}, {u"7cd8", 18900000},
                 {u"cd2", 10800000},  {u"cd4", 5400000},  {u"cd8", 2700000}};
  for (const auto& angle : kAngles) SetGuide(angle.Name, {}, angle.Value);
  const double w = FWidth, h = FHeight;
  // Edges are converted from px here, while w and h are EMU already. A box from 100 to 300 px
  // gives l = 952500, r = 2857500 and hc = 1905000.
  const struct {
    const char16_t* Name;
    double Value;
  } box[] = {{u"l", FBox.Left * kEMUPerPx},
             {u"t", FBox.Top * kEMUPerPx},
             {u"r", FBox.Right * kEMUPerPx},
             {u"b", FBox.Bottom * kEMUPerPx},
             {u"hc", (FBox.Left + FBox.Right) * kEMUPerPx / 2},
             {u"vc", (FBox.Top + FBox.Bottom) * kEMUPerPx / 2},
             {u"w", w},
             {u"h", h},
             {u"ls", std::max(w, h)},
             {u"ss", std::min(w, h)}};
  for (const auto& guide : box) SetGuide(guide.Name, {}, Bounded(guide.Value));
  // Only the listed divisors become names: wd2 is half the width, ssd8 an eighth of the shorter
  // side.
  for (const int d : {2, 3, 4, 5, 6, 8, 10, 32}) SetGuide(u"wd" + qvx::IntToStr(d), {}, Bounded(w / d));
  for (const int d : {2, 3, 4, 5, 6, 8}) SetGuide(u"hd" + qvx::IntToStr(d), {}, Bounded(h / d));
  for (const int d : {2, 4, 6, 8, 16, 32}) SetGuide(u"ssd" + qvx::IntToStr(d), {}, Bounded(std::min(w, h) / d));
  SetFromList(AdjustList);
  SetFromList(FGeometry->NodebyName(u"avLst"));
  SetFromList(FGeometry->NodebyName(u"gdLst"));
}

String TOOShape::RenderSVG(const TRectF& Box, StringView Fill, int DashCode, StringView InnerHTML, StringView Style,
                           const TRectF& Crop, std::int32_t& PictureCounter, StringView StrokeWidth,
                           StringView StrokeColor)
{
  FBox = Box;
  // Still px at this point. WriteSVG multiplies both into EMU later, so each call has to start
  // from the box again.
  FWidth = Box.Right - Box.Left;
  FHeight = Box.Bottom - Box.Top;
  TextRect = Box;
  // WriteSVG raises the counter before any formula runs, so the old number is kept to be put back
  // if one fails.
  const std::int32_t counter = PictureCounter;
  try {
    return WriteSVG(Fill, DashCode, InnerHTML, Style, Crop, PictureCounter, StrokeWidth, StrokeColor);
  } catch (const EHtOfficeException&) {
    // A formula this renderer cannot evaluate: the shape goes without geometry.
    PictureCounter = counter;
    TextRect = Box;
    return {};
  }
}

String TOOShape::WriteSVG(StringView Fill, int DashCode, StringView InnerHTML, StringView Style, const TRectF& Crop,
                          std::int32_t& PictureCounter, StringView StrokeWidth, StringView StrokeColor)
{
  String fill(Fill), gradient, picture;
  // The first characters decide the kind of fill. A gradient leaves fill empty for now, so
  // shape-fill is written empty, and the reference is set once the gradient's id is read.
  if (fill.starts_with(u"<")) {
    gradient = std::move(fill);
    fill.clear();
  } else if (fill.starts_with(u"data:") || fill.starts_with(u".")) {
    picture = std::move(fill);
    // Raised before use, so the reference in fill and the pattern id written below carry the same
    // number.
    ++PictureCounter;
    fill = u"url(#img" + qvx::IntToStr(PictureCounter) + u")";
  }
  TFastString out(4096);
  out.Add(u"<svg style=\"").Add(EscapeXMLCharsNumeric(Style)).Add(u"\" class=\"oo-shape\" shape-type=\"");
  out.Add(EscapeXMLCharsNumeric(FGeometry->Tag())).Add(u"\" shape-fill=\"").Add(EscapeXMLCharsNumeric(fill));
  out.Add(u"\" shape-stroke=\"").Add(EscapeXMLCharsNumeric(StrokeColor)).Add(u"\" ");
  if (FWidth != 0) out.Add(u"width=\"").Add(Num(FWidth, 2)).Add(u"\" ");
  if (FHeight != 0) out.Add(u"height=\"").Add(Num(FHeight, 2)).Add(u"\" ");
  out.Add(u">");
  if (!gradient.empty()) {
    out.Add(gradient);
    // The gradient goes out as given, and its own id attribute becomes the reference that the
    // paths use.
    fill = u"url(#" + THtXMLNode::Create(gradient)->GetAttribute(u"id") + u")";
  }
  if (!picture.empty()) {
    out.Add(u"<defs><pattern id=\"img").Add(qvx::IntToStr(PictureCounter));
    out.Add(u"\" patternUnits=\"userSpaceOnUse\" patternContentUnits=\"objectBoundingBox\" width=\"");
    out.Add(Num(FWidth, 2)).Add(u"\" height=\"").Add(Num(FHeight, 2)).Add(u"\"><image xlink:href=\"");
    out.Add(EscapeXMLCharsNumeric(picture)).Add(u"\"");
    // The share of the picture's width that stays visible. With 25000 cropped on the left and on
    // the right, fx is 0.5, x is -0.5 and the width 2: the image is drawn twice as wide as the box
    // and moved half a box to the left. When nothing stays visible the attributes are left out, as
    // they would divide by zero.
    const double fx = 1 - (Crop.Left + Crop.Right) / 100000.0;
    if (fx != 0) {
      out.Add(u" x=\"").Add(Num(-Crop.Left / (fx * 100000), 4)).Add(u"\" width=\"").Add(Num(1 / fx, 4)).Add(u"\"");
    }
    const double fy = 1 - (Crop.Top + Crop.Bottom) / 100000.0;
    if (fy != 0) {
      out.Add(u" height=\"").Add(Num(1 / fy, 4)).Add(u"\" y=\"").Add(Num(-Crop.Top / (fy * 100000), 4)).Add(u"\"");
    }
    out.Add(u"/></pattern></defs>");
  }
  // The svg and pattern sizes above needed px; the guides and path factors from here on need EMU.
  FWidth *= kEMUPerPx;
  FHeight *= kEMUPerPx;
  InitGuides();
  // The text rectangle is given in guide units, not in the units of a path, so it must not pick up
  // factors left over from a path of an earlier call.
  FXFactor = FYFactor = 1;
  if (const THtXMLNode* rect = FGeometry->NodebyName(FPrefix + u"rect")) {
    TextRect = {static_cast<float>(ScaleX(ArgValue(rect->GetAttribute(u"l")))),
                static_cast<float>(ScaleY(ArgValue(rect->GetAttribute(u"t")))),
                static_cast<float>(ScaleX(ArgValue(rect->GetAttribute(u"r")))),
                static_cast<float>(ScaleY(ArgValue(rect->GetAttribute(u"b"))))};
  }
  // Without a path list the element ends here, with no text frame, though TextRect is already set.
  const THtXMLNode* paths = FGeometry->NodebyName(FPrefix + u"pathLst");
  if (!paths) {
    out.Add(u"</svg>");
    return out.AsString();
  }
  for (int i = 0; i < paths->GetCount(); ++i)
    WritePath(*paths->GetNode(i), fill, DashCode, StrokeWidth, StrokeColor, out);
  // Clamped before the cast, because converting a float beyond the range of int is undefined.
  const auto rounded = [](float v) {
    return qvx::IntToStr(static_cast<int>(std::clamp<double>(std::nearbyint(v), -1e9, 1e9)));
  };
  const String frame = u"<foreignObject x=\"" + rounded(TextRect.Left) + u"\" y=\"" + rounded(TextRect.Top) +
                       u"\" width=\"" + rounded(TextRect.Right - TextRect.Left) + u"\" height=\"" +
                       rounded(TextRect.Bottom - TextRect.Top) + u"\"";
  if (!InnerHTML.empty()) {
    out.Add(frame).Add(u" >").Add(InnerHTML).Add(u"</foreignObject>");
  } else {
    out.Add(frame).Add(
        u"><div style=\"width:100%;height:100%;text-align:center;display:table-cell;"
        u"vertical-align:middle\">&nbsp;</div></foreignObject>");
  }
  out.Add(u"</svg>");
  return out.AsString();
}

void TOOShape::WritePath(const THtXMLNode& Path, StringView Fill, int DashCode, StringView StrokeWidth,
                         StringView StrokeColor, TFastString& Out)
{
  TPathWriter writer(*this);
  const int w = Path.GetAttrI(u"w", 0), h = Path.GetAttrI(u"h", 0);
  // Path coordinates run over the path's own w by h grid. On a grid 21600 wide and a shape of 100
  // px (952500 EMU), the factor is about 44.1, and x = 10800 becomes 10800 / 9525 * 44.1, or 50
  // px. Without a grid size the coordinates are EMU already and the factor is 1.
  FXFactor = w != 0 ? FWidth / w : 1;
  FYFactor = h != 0 ? FHeight / h : 1;
  const std::size_t prefix = FPrefix.size();
  for (int i = 0; i < Path.GetCount(); ++i) {
    const THtXMLNode& command = *Path.GetNode(i);
    const String& tag = command.Tag();
    if (tag.size() > prefix && StringView(tag).substr(0, prefix) == FPrefix)
      writer.Command(command, StringView(tag).substr(prefix));
  }
  const String fillMode = Path.GetAttribute(u"fill");
  Out.Add(u"<path ");
  if (Fill.empty() || fillMode == u"none" || fillMode == u"false")
    Out.Add(u"fill=\"none\" ");
  else
    Out.Add(u"fill=\"").Add(EscapeXMLCharsNumeric(ApplyPathFillMode(Fill, fillMode))).Add(u"\" ");
  if (StrokeColor.empty() || Path.GetAttribute(u"stroke") == u"false")
    Out.Add(u"stroke=\"none\" ");
  else
    Out.Add(u"stroke=\"").Add(EscapeXMLCharsNumeric(StrokeColor)).Add(u"\" ");
  Out.Add(u"stroke-width=\"").Add(EscapeXMLCharsNumeric(StrokeWidth)).Add(u"\" ");
  static constexpr const char16_t* kDashes[] = {u"", u" stroke-dasharray=\"8\" ", u" stroke-dasharray=\"1\" ",
                                                u" stroke-dasharray=\"8,1,1,1\" ",
                                                u" stroke-dasharray=\"8,1,1,1,1,1\" "};
  // Code 0 and codes outside the table write no dash attribute, so the line is solid.
  if (DashCode > 0 && DashCode < 5) Out.Add(kDashes[DashCode]);
  Out.Add(u"d=\"").Add(writer.Text()).Add(u"\"/>");
}

String ApplyPathFillMode(StringView Color, StringView Mode)
{
  int percent = 0;
  bool lighten = false;
  if (Mode == u"darken")
    percent = 20;
  else if (Mode == u"darkenLess")
    percent = 10;
  else if (Mode == u"lighten")
    lighten = true, percent = 20;
  else if (Mode == u"lightenLess")
    lighten = true, percent = 10;
  if (percent == 0) return String(Color);
  const std::uint32_t color = ParseCSSColor(Color);
  // References such as url(#img1) and colour names come back unchanged; only a "#" colour that
  // parses is shaded.
  if (color == kBadColor || !Color.starts_with(u"#")) return String(Color);
  return ColorToCSSHex(lighten ? LightenColor(color, percent) : DarkenColor(color, percent));
}

}  // namespace html
