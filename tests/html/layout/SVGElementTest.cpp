#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Common/xUnicode.h"
#include "html/base/htEncoding.h"
#include "html/layout/htImageElement.h"
#include "html/layout/htDocument.h"
#include "html/layout/htFlow.h"
#include "html/layout/htSVGShapes.h"
#include "html/layout/htSVGText.h"
#include "support/FixedMetricsCanvas.h"
#include "support/Linearity.h"

namespace html {
namespace {

using qvx::testing::TFixedMetricsCanvas;

// Inline SVG laid out and painted on the fixed-metrics canvas, whose calls are kept.
class SVGElement : public ::testing::Test {
protected:
  void Load(StringView Html, int Width = 600, int Height = 600)
  {
    Document.Parse(u"<body style='margin:0'>" + String(Html) + u"</body>", heUTF16, 0);
    Document.CalcSize(Width, Height);
  }
  std::vector<std::string> Paint(int Width = 600, int Height = 600)
  {
    TFixedMetricsCanvas::Log().Clear();
    Document.Draw(&Target, TRect{0, 0, Width, Height});
    return TFixedMetricsCanvas::Log().Calls;
  }
  template <class T = TElement>
  T& ById(StringView Id)
  {
    auto* E = dynamic_cast<T*>(Document.FindNodebyAttr(u"", u"id", Id));
    EXPECT_NE(E, nullptr) << qvx::StringToUtf8(Id);
    return *E;
  }
  static std::string Log() { return TFixedMetricsCanvas::Log().Text(); }

  THtDocument Document{&TFixedMetricsCanvas::Class(), false};
  THtDrawTarget Target;
};

// A document of its own laid out and painted: the calls it made.
std::vector<std::string> PaintDocument(StringView Html)
{
  THtDocument D(&TFixedMetricsCanvas::Class(), false);
  D.Parse(Html, heUTF16, 0);
  D.CalcSize(600, 600);
  THtDrawTarget Target;
  TFixedMetricsCanvas::Log().Clear();
  D.Draw(&Target, TRect{0, 0, 600, 600});
  return TFixedMetricsCanvas::Log().Calls;
}

int CountOf(const std::vector<std::string>& Calls, const std::string& Text)
{
  return static_cast<int>(
      std::count_if(Calls.begin(), Calls.end(), [&Text](const std::string& C) { return C.find(Text) != std::string::npos; }));
}

// ---- the root's size and its user space ----

TEST_F(SVGElement, RootSizeFollowsWidthHeightAndViewBox)
{
  struct TCase {
    const char16_t* Html;
    float Width, Height;
  };
  const TCase Cases[] = {
      {u"<svg id=s></svg>", 300, 150},
      {u"<svg id=s width=40></svg>", 40, 150},
      {u"<svg id=s viewBox='0 0 100 50' style='display:block'></svg>", 100, 50},
      {u"<div style='width:400px'><svg id=s viewBox='0 0 100 50'></svg></div>", 400, 200},
      {u"<div style='width:400px'><svg id=s viewBox='0 0 100 50' style='max-height:100px'></svg></div>", 400, 100},
      {u"<svg id=s viewBox='0 0 100 50' width=200></svg>", 200, 100},
      // Hostile viewBoxes: sides held to the largest box, none for a negative or missing one.
      {u"<svg id=s viewBox='0 0 1 2000000000' width=100></svg>", 100, 1073741824},
      {u"<svg id=s viewBox='0 0 -5 50' style='display:block'></svg>", 0, 50},
  };
  for (const TCase& C : Cases) {
    THtDocument D(&TFixedMetricsCanvas::Class(), false);
    D.Parse(u"<body style='margin:0'>" + String(C.Html) + u"</body>", heUTF16, 0);
    D.CalcSize(600, 600);
    const auto* S = dynamic_cast<TSVGElement*>(D.FindNodebyAttr(u"", u"id", u"s"));
    ASSERT_NE(S, nullptr);
    EXPECT_FLOAT_EQ(S->FInnerWidth, C.Width) << qvx::StringToUtf8(C.Html);
    EXPECT_FLOAT_EQ(S->FInnerHeight, C.Height) << qvx::StringToUtf8(C.Html);
  }
}

TEST_F(SVGElement, ViewBoxMapsByTheAspectRuleAndHitPointsMapBack)
{
  struct TCase {
    const char16_t* Aspect;
    float XRatio, YRatio;
    TPointF Origin;  // where the user origin lands in the content box
  };
  const TCase Cases[] = {
      {u"", 4, 4, {0, 100}},
      {u"xMidYMid slice", 8, 8, {0, 0}},
      {u"none", 4, 8, {0, 0}},
  };
  for (const TCase& C : Cases) {
    THtDocument D(&TFixedMetricsCanvas::Class(), false);
    D.Parse(u"<body style='margin:0'><svg id=s viewBox='0 0 100 50' width=400 height=400 preserveAspectRatio='" +
                String(C.Aspect) + u"'></svg></body>",
            heUTF16, 0);
    D.CalcSize(600, 600);
    const auto& S = *dynamic_cast<TSVGElement*>(D.FindNodebyAttr(u"", u"id", u"s"));
    EXPECT_FLOAT_EQ(S.VXRatio, C.XRatio) << qvx::StringToUtf8(C.Aspect);
    EXPECT_FLOAT_EQ(S.VYRatio, C.YRatio) << qvx::StringToUtf8(C.Aspect);
    const THtMatrixData M = S.ViewportMatrix(0, 0);
    const TPointF O = M.TransformPoint(TPointF{0, 0});
    EXPECT_FLOAT_EQ(O.X, C.Origin.X) << qvx::StringToUtf8(C.Aspect);
    EXPECT_FLOAT_EQ(O.Y, C.Origin.Y) << qvx::StringToUtf8(C.Aspect);
    // A user point painted there maps back to itself.
    const TPointF Painted = M.TransformPoint(TPointF{30, 20});
    const TPointF Back = S.UserPoint(Painted);
    EXPECT_NEAR(Back.X, 30, 1e-3) << qvx::StringToUtf8(C.Aspect);
    EXPECT_NEAR(Back.Y, 20, 1e-3) << qvx::StringToUtf8(C.Aspect);
  }
}

TEST_F(SVGElement, ChildrenAreStyledAtTheFirstPaint)
{
  Load(u"<svg><rect id=r width=10 height=10 /></svg>");
  EXPECT_FALSE(ById(u"r").StyleCalculated());
  Paint();
  EXPECT_TRUE(ById(u"r").StyleCalculated());
}

// ---- fill and stroke ----

TEST_F(SVGElement, DefaultSheetFillsShapesInsideSvgOnly)
{
  Load(u"<svg><rect id=r width=10 height=10 /></svg><p><rect id=o width=10 height=10></rect></p>");
  const std::vector<std::string> Calls = Paint();
  EXPECT_EQ(CountOf(Calls, "fill rect (0,0,10,10) color 0xFF000000"), 1) << Log();
  EXPECT_EQ(ById<TSVGBaseElement>(u"o").GetFillColor(1), 0u);
  EXPECT_FALSE(ById<TSVGBaseElement>(u"o").HasFill(1));
}

TEST_F(SVGElement, DeclaredZeroStrokeWidthOrOpacityDrawsNoStroke)
{
  struct TCase {
    const char16_t* Attributes;
    int Strokes;
  };
  const TCase Cases[] = {
      {u"stroke=red", 1},
      {u"stroke=red stroke-width=0", 0},
      {u"stroke=red stroke-opacity=0", 0},
      {u"stroke=red style='stroke-opacity:0'", 0},
  };
  for (const TCase& C : Cases) {
    const std::vector<std::string> Calls =
        PaintDocument(u"<svg><rect width=10 height=10 fill=none " + String(C.Attributes) + u" /></svg>");
    EXPECT_EQ(CountOf(Calls, "rectangle"), C.Strokes) << qvx::StringToUtf8(C.Attributes) << Log();
  }
}

TEST_F(SVGElement, GroupHandsItsFilterToChildrenThatDeclareNone)
{
  Load(u"<svg><g filter='url(#blur)'><rect id=r width=10 height=10 /></g></svg>");
  Paint();
  EXPECT_EQ(ById<TSVGBaseElement>(u"r").FilterId, u"blur");
}

// ---- shapes ----

TEST_F(SVGElement, ShapesDrawTheirOutlines)
{
  struct TCase {
    const char16_t* Shape;
    const char* Call;
  };
  const TCase Cases[] = {
      {u"<rect x=1 y=2 width=10 height=10 rx=5 fill=red />", "fill round rect (1,2,11,12) radius 5,0"},
      {u"<polygon points='0,0 10,0 10,10' fill=none stroke=red />", "stroke M0 0h10 v10 z "},
      {u"<polyline points='0,0 10,0 10,10' fill=none stroke=red />", "stroke M0 0h10 v10  width"},
      {u"<circle cx=10 cy=10 r=5 fill=none stroke=red stroke-dasharray='2 2' />", "arc (5,5,15,15) from 0 sweep 359"},
      {u"<line x1=0 y1=0 x2=20 y2=5 stroke=blue />", "line (0,0)-(20,5)"},
      {u"<ellipse cx=10 cy=10 rx=5 ry=3 fill=red />", "fill ellipse (5,7,15,13)"},
  };
  for (const TCase& C : Cases) {
    const std::vector<std::string> Calls = PaintDocument(u"<body style='margin:0'><svg>" + String(C.Shape) + u"</svg></body>");
    EXPECT_EQ(CountOf(Calls, C.Call), 1) << qvx::StringToUtf8(C.Shape) << "\n" << Log();
  }
}

TEST_F(SVGElement, PathOfOneSolidColourIsNotStroked)
{
  Load(u"<svg><path d='M0 0L10 0L5 8Z' fill=red stroke=red /><path d='M0 0L10 0L5 8Z' fill=red stroke=blue /></svg>");
  const std::vector<std::string> Calls = Paint();
  EXPECT_EQ(CountOf(Calls, "fill M0 0"), 2) << Log();
  EXPECT_EQ(CountOf(Calls, "stroke M0 0"), 1) << Log();
  EXPECT_EQ(CountOf(Calls, "color 0xFF0000FF"), 1) << Log();
}

TEST_F(SVGElement, FillRuleFromCSSRebuildsThePath)
{
  Load(u"<style>.odd {fill-rule: evenodd}</style><svg><path id=p d='M0 0L10 0L5 8Z' /></svg>");
  Paint();
  auto& P = ById<TSVGPathElement>(u"p");
  ASSERT_NE(P.BasePath, nullptr);
  EXPECT_TRUE(P.BasePath->GetFillModeWinding());
  P.SetAttribute(u"class", u"odd");
  Document.CalcStyle(Document.Styles);
  EXPECT_EQ(P.PathFillRule, frEvenOdd);
  EXPECT_FALSE(P.BasePath->GetFillModeWinding());
}

TEST_F(SVGElement, HitTestsFollowFillAndStroke)
{
  Load(u"<svg width=200 height=200>"
       u"<rect id=band x=10 y=10 width=40 height=40 fill=none stroke=red stroke-width=4 />"
       u"<rect id=solid x=100 y=10 width=40 height=40 />"
       u"<line id=line x1=0 y1=100 x2=100 y2=200 stroke=blue />"
       u"</svg>");
  Paint();
  struct TCase {
    const char16_t* Id;
    TPointF P;
    bool Hit;
  };
  const TCase Cases[] = {
      {u"band", {30, 30}, false}, {u"band", {11, 30}, true},  {u"band", {9, 30}, true},   {u"band", {5, 30}, false},
      {u"solid", {120, 30}, true}, {u"solid", {99, 30}, false}, {u"line", {50, 153}, true}, {u"line", {50, 158}, false},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(ById(C.Id).HitTest(C.P.X, C.P.Y, false, false), C.Hit)
        << qvx::StringToUtf8(C.Id) << " " << C.P.X << "," << C.P.Y;
}

TEST(SVGPointNearSegment, ShortSegmentsUseTheirGrownBox)
{
  EXPECT_TRUE(PointNearSegment(4, {5, 1}, 0, 0, 10, 0));
  EXPECT_FALSE(PointNearSegment(4, {5, 3}, 0, 0, 10, 0));
  EXPECT_TRUE(PointNearSegment(4, {50, 52}, 0, 0, 100, 100));
  EXPECT_FALSE(PointNearSegment(4, {50, 60}, 0, 0, 100, 100));
}

// ---- references and paint servers ----

TEST_F(SVGElement, UseWithFillTurnsTheReferencedShapeRed)
{
  Load(u"<svg><rect id=r width=10 height=10 /><use xlink:href='#r' x=20 fill=red /></svg>");
  const std::vector<std::string> First = Paint();
  EXPECT_EQ(CountOf(First, "fill rect (0,0,10,10) color 0xFF000000"), 1) << Log();
  EXPECT_EQ(CountOf(First, "fill rect (0,0,10,10) color 0xFFFF0000"), 1) << Log();
  // The shape keeps the colour where it is drawn itself.
  const std::vector<std::string> Second = Paint();
  EXPECT_EQ(CountOf(Second, "color 0xFFFF0000"), 2) << Log();
}

TEST_F(SVGElement, GradientsSpanTheBoxAndShareStops)
{
  Load(u"<svg><defs>"
       u"<linearGradient id=a><stop offset=0 stop-color=red /><stop offset='100%' stop-color=blue /></linearGradient>"
       u"<linearGradient id=b xlink:href='#a' x1=0 y1=0 x2=0 y2=1 />"
       u"</defs><rect id=ra width=10 height=20 fill='url(#a)' /><rect id=rb width=10 height=20 fill='url(#b)' /></svg>");
  Paint();
  const THtBrush* A = ById<TSVGBaseElement>(u"ra").FillBrush.get();
  ASSERT_NE(A, nullptr);
  EXPECT_EQ(A->Kind, hbGradient);
  EXPECT_FLOAT_EQ(A->Angle, 270);
  EXPECT_FLOAT_EQ(A->GradientRect.Right, 10);
  EXPECT_FLOAT_EQ(A->GradientRect.Bottom, 20);
  const THtBrush* B = ById<TSVGBaseElement>(u"rb").FillBrush.get();
  ASSERT_NE(B, nullptr);
  EXPECT_EQ(B->GradientColors, A->GradientColors);
  EXPECT_FLOAT_EQ(B->GradientRect.Bottom, 20);
  EXPECT_FLOAT_EQ(B->GradientRect.Right, 0);  // its own coordinates: a vertical line
}

TEST_F(SVGElement, StopPositionsStayInOrderWithinZeroToOne)
{
  Load(u"<svg><linearGradient id=g>"
       u"<stop offset='50%' stop-color=red /><stop offset='20%' stop-color=lime /><stop offset='5px' stop-color=blue />"
       u"<stop offset=-1 stop-color=red />"
       u"</linearGradient><rect id=r width=10 height=10 fill='url(#g)' /></svg>");
  Paint();
  const THtBrush* B = ById<TSVGBaseElement>(u"r").FillBrush.get();
  ASSERT_NE(B, nullptr);
  ASSERT_GE(B->GradientPositions.size(), 4u);
  // The brush completes the stops; ours lie in order and the colours stay at their own stops.
  EXPECT_TRUE(std::is_sorted(B->GradientPositions.begin(), B->GradientPositions.end()));
  EXPECT_TRUE(std::all_of(B->GradientPositions.begin(), B->GradientPositions.end(),
                          [](float P) { return P >= 0 && P <= 1; }));
  EXPECT_NE(std::find(B->GradientColors.begin(), B->GradientColors.end(), 0xFF00FF00u), B->GradientColors.end());
}

TEST_F(SVGElement, GradientTransformAppliesFromTheLastItem)
{
  Load(u"<svg><rect id=r /></svg>");
  Paint();
  const auto& R = ById<TSVGBaseElement>(u"r");
  struct TCase {
    const char16_t* Text;
    float A11, A22, A31;
    bool Identity;
  };
  const TCase Cases[] = {
      {u"scale(2,1)", 2, 1, 0, false},
      {u"scale(1)", 1, 1, 0, true},
      {u"matrix(1,0,0,1,5,0) scale(3)", 1, 1, 5, false},
      {u"translate(4) matrix(1,0,0,1,5,0)", 1, 1, 9, false},
  };
  for (const TCase& C : Cases) {
    THtMatrixData M;
    ParseGradientTransform(R, C.Text, M);
    EXPECT_FLOAT_EQ(M.a11(), C.A11) << qvx::StringToUtf8(C.Text);
    EXPECT_FLOAT_EQ(M.a22(), C.A22) << qvx::StringToUtf8(C.Text);
    EXPECT_FLOAT_EQ(M.a31(), C.A31) << qvx::StringToUtf8(C.Text);
    EXPECT_EQ(M.Flags == mfIdentity, C.Identity) << qvx::StringToUtf8(C.Text);
  }
}

TEST_F(SVGElement, ClipPathClipsTheShape)
{
  Load(u"<svg><clipPath id=c><rect width=5 height=5 /></clipPath><rect width=10 height=10 clip-path='url(#c)' /></svg>");
  const std::vector<std::string> Calls = Paint();
  EXPECT_EQ(CountOf(Calls, "fill rect (0,0,10,10)"), 1) << Log();
  EXPECT_EQ(CountOf(Calls, "fill rect (0,0,5,5)"), 0) << Log();
}

// ---- text ----

// The left edge of the first string drawn with the text; -1 when none is.
float TextLeft(const std::vector<std::string>& Calls, const std::string& Text)
{
  for (const std::string& C : Calls)
    if (C.rfind("text ex \"" + Text + "\" at (", 0) == 0) return std::stof(C.substr(C.find(" at (") + 5));
  return -1;
}

TEST_F(SVGElement, MiddleAnchorShiftsByHalfTheWidth)
{
  Load(u"<svg width=400><text id=s x=100 y=50>abcd</text><text x=100 y=80 text-anchor=middle>wxyz</text></svg>");
  const std::vector<std::string> Calls = Paint();
  const TRectF Box = ById(u"s").OuterRect;
  ASSERT_GT(Box.Right - Box.Left, 0) << Log();
  EXPECT_FLOAT_EQ(TextLeft(Calls, "abcd"), 100) << Log();
  EXPECT_FLOAT_EQ(TextLeft(Calls, "wxyz"), 100 - (Box.Right - Box.Left) / 2) << Log();
}

TEST_F(SVGElement, TspanWithXStartsThereAndTheNextContinues)
{
  Load(u"<svg width=400><text x=10 y=20>ab<tspan x=50>cd</tspan><tspan>ef</tspan></text>"
       u"<text x=10 y=60>gh<tspan>ij</tspan></text></svg>");
  const std::vector<std::string> Calls = Paint();
  EXPECT_FLOAT_EQ(TextLeft(Calls, "ab"), 10) << Log();
  EXPECT_FLOAT_EQ(TextLeft(Calls, "cd"), 50) << Log();
  // Two characters on: as far as "ij" follows "gh" (the canvas's advances are fixed).
  const float TwoCharacters = TextLeft(Calls, "ij") - 10;
  EXPECT_GT(TwoCharacters, 0) << Log();
  EXPECT_FLOAT_EQ(TextLeft(Calls, "ef"), 50 + TwoCharacters) << Log();
}

TEST_F(SVGElement, TspanWithoutFillTakesTheTextsGradient)
{
  Load(u"<svg width=400><linearGradient id=g><stop offset=0 stop-color=red /><stop offset=1 stop-color=blue />"
       u"</linearGradient><text x=10 y=20 fill='url(#g)'>ab<tspan>cd</tspan><tspan fill=lime>ef</tspan></text></svg>");
  const std::vector<std::string> Calls = Paint();
  for (const char* Text : {"\"ab\"", "\"cd\""})
    EXPECT_EQ(CountOf(Calls, std::string(Text) + " at"), 1) << Log();
  EXPECT_EQ(CountOf(Calls, "linear"), 2) << Log();
  EXPECT_EQ(CountOf(Calls, "\"ef\""), 1) << Log();
  EXPECT_EQ(CountOf(Calls, "fill 0xFF00FF00"), 1) << Log();
}

TEST_F(SVGElement, StatisticsCountTheContent)
{
  Load(u"<svg id=s><rect /><path d='M0 0L5 5L9 0' /><polygon points='0,0 5,5' /><text>a</text></svg>");
  Paint();
  TSVGStats Stats;
  ById<TSVGElement>(u"s").GetStats(Stats);
  EXPECT_EQ(Stats.Primitives, 4);
  EXPECT_EQ(Stats.Paths, 1);
  EXPECT_EQ(Stats.Polygons, 1);
  EXPECT_EQ(Stats.Texts, 1);
  EXPECT_GE(Stats.Points, 5);
}

// ---- pictures ----

String PngDataUrl(int Width, int Height)
{
  return u"data:image/png;base64," +
         qvx::Utf8ToString(RawToBase64(qvx::testing::TFixedMetricsImage::PngHeader(Width, Height)));
}

TEST_F(SVGElement, ImageTakesThePictureAndItsAspect)
{
  const String Src = PngDataUrl(40, 20);
  Load(u"<svg><image id=a x=5 y=6 xlink:href='" + Src + u"' /><image id=b width=20 xlink:href='" + Src +
       u"' /><image id=c xlink:href='missing.png' /></svg>");
  const std::vector<std::string> Calls = Paint();
  EXPECT_EQ(CountOf(Calls, "image at (5,6,45,26)"), 1) << Log();
  EXPECT_EQ(CountOf(Calls, "image at (0,0,20,10)"), 1) << Log();
  EXPECT_EQ(CountOf(Calls, "image at"), 2) << Log();
  EXPECT_TRUE(ById<TSVGImageElement>(u"c").Url.empty());
}

TEST_F(SVGElement, PatternWithoutAPictureMakesNoBrush)
{
  Load(u"<svg><pattern id=p><image xlink:href='missing.png' /></pattern>"
       u"<pattern id=q><image xlink:href='" + PngDataUrl(4, 4) + u"' /></pattern>"
       u"<rect id=r width=10 height=10 fill='url(#p)' /><rect id=s width=10 height=10 fill='url(#q)' /></svg>");
  const std::vector<std::string> Calls = Paint();
  EXPECT_EQ(ById<TSVGBaseElement>(u"r").FillBrush, nullptr);
  const THtBrush* Brush = ById<TSVGBaseElement>(u"s").FillBrush.get();
  ASSERT_NE(Brush, nullptr);
  EXPECT_EQ(Brush->Kind, hbImage);
  EXPECT_NE(Brush->Image, nullptr);
  EXPECT_EQ(CountOf(Calls, "fill rect"), 1) << Log();
}

TEST(SVGPicture, SvgDataUrlIsAVectorImageOfItsSize)
{
  THtDocument D(&TFixedMetricsCanvas::RecordingClass(), false);
  const String Svg = u"<svg width='40' height='20'><rect width='40' height='20' fill='red'/></svg>";
  D.Parse(u"<img id=a src='data:image/svg+xml;base64," + qvx::Utf8ToString(RawToBase64(qvx::StringToUtf8(Svg))) + u"'>",
          heUTF16, 0);
  D.CalcSize(600, 600);
  const auto* A = dynamic_cast<TImageElement*>(D.FindNodebyAttr(u"", u"id", u"a"));
  ASSERT_NE(A, nullptr);
  ASSERT_NE(A->HI, nullptr);
  EXPECT_EQ(A->HI->Width, 40);
  EXPECT_EQ(A->HI->Height, 20);
  EXPECT_NE(A->HI->Drawing, nullptr);
}

// ---- hostile references ----

// Levels of ten uses each, each level naming the one below, over one rectangle.
String NestedUses(int Levels)
{
  String Markup = u"<defs><rect id=l0 width=1 height=1 />";
  for (int Level = 1; Level <= Levels; ++Level) {
    Markup += u"<g id=l" + qvx::IntToStr(Level) + u">";
    for (int i = 0; i < 10; ++i) Markup += u"<use xlink:href='#l" + qvx::IntToStr(Level - 1) + u"' />";
    Markup += u"</g>";
  }
  return Markup + u"</defs><use xlink:href='#l" + qvx::IntToStr(Levels) + u"' />";
}

// Each level an svg with ten uses of a group that holds the next level.
String NestedRoots(int Levels)
{
  String Markup = u"<rect width=1 height=1 />";
  for (int Level = 0; Level < Levels; ++Level) {
    const String Id = u"n" + qvx::IntToStr(Level);
    Markup = u"<svg><g id=" + Id + u">" + Markup + u"</g>";
    for (int i = 0; i < 10; ++i) Markup += u"<use xlink:href='#" + Id + u"' />";
    Markup += u"</svg>";
  }
  return Markup;
}

TEST_F(SVGElement, UseReferencesStayBounded)
{
  struct TCase {
    const char* Name;
    String Markup;
    int MinFills, MaxFills;
  };
  const TCase Cases[] = {
      {"mutual groups",
       u"<g id=a><rect width=1 height=1 /><use xlink:href='#b' /></g><g id=b><use xlink:href='#a' /></g>", 1, 10},
      {"use in its own clip",
       u"<clipPath id=c><use xlink:href='#u' /></clipPath><use id=u xlink:href='#r' clip-path='url(#c)' />"
       u"<rect id=r width=1 height=1 />",
       1, 3},
      // 10^6 draws without the budget.
      {"six levels of ten", NestedUses(6), TSVGUseElement::kMaxUseDraws / 2, TSVGUseElement::kMaxUseDraws},
      // Nested roots share the outermost root's budget: 11^7 draws without it.
      {"nested roots", NestedRoots(7), 1, TSVGUseElement::kMaxUseDraws * 2},
      // Deeper than the nesting cap: the rectangle is never reached.
      {"ten levels of ten", NestedUses(10), 0, 0},
  };
  for (const TCase& C : Cases) {
    const int Fills = CountOf(PaintDocument(u"<svg>" + C.Markup + u"</svg>"), "fill rect");
    EXPECT_GE(Fills, C.MinFills) << C.Name;
    EXPECT_LE(Fills, C.MaxFills) << C.Name;
  }
}

// ---- joint matrices, parse-time paths, clip lookups ----

TEST_F(SVGElement, UseJointMatrixIsBuiltAnewOnEveryPaint)
{
  // User space is twice the CSS px: an offset of (20, 30) lands at (40, 60).
  Load(u"<svg width=200 height=200 viewBox='0 0 100 100'><rect id=r width=10 height=10 />"
       u"<use id=u xlink:href='#r' x=20 y=30 /></svg>");
  for (int Round = 0; Round < 3; ++Round) {
    Paint();
    Document.RecalcStyles();
    Document.CalcSize(600, 600);
    const auto& U = ById(u"u");
    ASSERT_TRUE(U.MJoint);
    const TPointF P = U.MJoint->TransformPoint(TPointF{0, 0});
    EXPECT_FLOAT_EQ(P.X, 40) << "round " << Round;
    EXPECT_FLOAT_EQ(P.Y, 60) << "round " << Round;
  }
}

TEST_F(SVGElement, PointListsAreBuiltWithTheirComputedStrokeWidth)
{
  // The outline box (what hit tests and the in-view test read) holds half
  // the stroke on every side, as for a path.
  for (const char16_t* Shape : {u"<polyline id=p points='10,10 50,10 50,50'", u"<polygon id=p points='10,10 50,10 50,50'",
                                u"<path id=p d='M10,10 L50,10 L50,50'"}) {
    THtDocument D(&TFixedMetricsCanvas::Class(), false);
    D.Parse(u"<body style='margin:0'><svg width=100 height=100>" + String(Shape) +
                u" fill=none stroke=black stroke-width=10 /></svg></body>",
            heUTF16, 0);
    D.CalcSize(600, 600);
    THtDrawTarget Target;
    D.Draw(&Target, TRect{0, 0, 600, 600});
    auto& P = *dynamic_cast<TSVGPathElement*>(D.FindNodebyAttr(u"", u"id", u"p"));
    EXPECT_FLOAT_EQ(P.OuterRect.Left, 5) << qvx::StringToUtf8(Shape);
    EXPECT_FLOAT_EQ(P.OuterRect.Bottom, 55) << qvx::StringToUtf8(Shape);
  }
}

TEST(SVGClipPaths, AMissingClipPathIsLookedUpOncePerShape)
{
  // Each paint of every shape searched the whole svg for the missing clip path.
  std::vector<std::unique_ptr<THtDocument>> Kept;
  const auto Painted = [&Kept](int N) {
    auto& D = *Kept.emplace_back(std::make_unique<THtDocument>(&TFixedMetricsCanvas::Class(), false));
    String Html = u"<svg width=100 height=100>";
    for (int i = 0; i < N; ++i) Html += u"<rect width=1 height=1 clip-path='url(#missing)' />";
    D.Parse(Html + u"</svg>", heUTF16, 0);
    D.CalcSize(600, 600);
    return &D;
  };
  THtDocument* Small = Painted(300);
  THtDocument* Large = Painted(2400);
  EXPECT_TRUE(qvx::testing::GrowsLinearly(
      [&](int N) {
        THtDrawTarget Target;
        (N == 300 ? Small : Large)->Draw(&Target, TRect{0, 0, 600, 600});
      },
      300, 8));
}

// ---- HTML inside SVG ----

TEST_F(SVGElement, ForeignObjectLaysItsHTMLOutAtItsUserPlace)
{
  // A block of its own at x, y with its width: the text wraps at 50 user units.
  Load(u"<svg width=200 height=200 viewBox='0 0 100 100'><g>"
       u"<foreignObject id=f x=10 y=20 width=50 height=30>"
       u"<div id=d style='background:#ff0000;height:8px'></div><p id=p style='margin:0'>aa bb cc dd ee ff</p>"
       u"</foreignObject></g></svg>");
  const std::vector<std::string> Calls = Paint();
  const auto& F = ById<TSVGForeignObject>(u"f");
  EXPECT_TRUE(F.LaidOut);
  EXPECT_FLOAT_EQ(F.OuterRect.Left, 10);
  EXPECT_FLOAT_EQ(F.OuterRect.Top, 20);
  EXPECT_FLOAT_EQ(F.OuterRect.Right, 60);
  EXPECT_FLOAT_EQ(F.OuterRect.Bottom, 50);
  // Painted in user space: the root's matrix places it.
  EXPECT_EQ(CountOf(Calls, "fill rect (10,20,60,28) color 0xFFFF0000"), 1) << Log();
  EXPECT_GT(ById(u"p").SelfFlow->LineCount(), 1);
  EXPECT_EQ(CountOf(Calls, "text \"aa"), 1) << Log();
  // The document laid out again keeps it in place.
  Document.CalcSize(500, 500);
  EXPECT_EQ(Paint(), Calls) << Log();
}

// foreignObject and svg nested Levels deep, a coloured div at the bottom.
String NestedForeignObjects(int Levels)
{
  String Open, Close;
  for (int i = 0; i < Levels; ++i) {
    Open += u"<svg width=100 height=100><foreignObject width=100 height=100>";
    Close = u"</foreignObject></svg>" + Close;
  }
  return Open + u"<div style='background:#00ff00;height:5px'></div>" + Close;
}

TEST(SVGForeignObjects, NestingIsBounded)
{
  struct TCase {
    int Levels;
    int Fills;
  };
  for (const TCase C : {TCase{1, 1}, TCase{TSVGForeignObject::kMaxNesting, 1}, TCase{TSVGForeignObject::kMaxNesting + 1, 0},
                        TCase{100, 0}}) {
    const std::vector<std::string> Calls = PaintDocument(NestedForeignObjects(C.Levels));
    EXPECT_EQ(CountOf(Calls, "color 0xFF00FF00"), C.Fills) << C.Levels << " levels";
  }
}

// ---- dragging, user sizes, animated pictures ----

TEST_F(SVGElement, DraggedShapesAndGroupsMoveByThePointerInUserUnits)
{
  // User space is twice the CSS px: a drag of (20, 10) px is (10, 5) user units.
  Load(u"<svg width=200 height=200 viewBox='0 0 100 100'><rect id=r x=10 y=10 width=5 height=5 fill=#0000ff />"
       u"<g id=g><rect id=inner x=1 y=1 width=5 height=5 /></g></svg>");
  TPointF InnerOrigin;
  Document.BeforeElementDraw = [&](TElement* E) {
    if (E == &ById(u"inner")) InnerOrigin = Document.Surface->CurrentMatrix().TransformPoint(TPointF{0, 0});
  };
  Document.DragX = 20;
  Document.DragY = 10;
  struct TCase {
    const char16_t* Dragged;
    const char* BlueRect;
    TPointF Origin;
  };
  for (const TCase& C : {TCase{u"r", "fill rect (20,15,25,20) color 0xFF0000FF", {0, 0}},
                         TCase{u"g", "fill rect (10,10,15,15) color 0xFF0000FF", {20, 10}}}) {
    TElement& E = ById(C.Dragged);
    Document.DragElement = &E;
    E.Flags.Include(efDragMoved);
    EXPECT_EQ(CountOf(Paint(), C.BlueRect), 1) << Log();
    EXPECT_FLOAT_EQ(InnerOrigin.X, C.Origin.X) << qvx::StringToUtf8(C.Dragged);
    EXPECT_FLOAT_EQ(InnerOrigin.Y, C.Origin.Y) << qvx::StringToUtf8(C.Dragged);
    E.Flags.Exclude(efDragMoved);
  }
  Document.DragElement = nullptr;
}

TEST_F(SVGElement, ThePointerFindsShapesInUserSpace)
{
  // The svg starts 50 px down, and user space is twice the CSS px.
  Load(u"<div style='height:50px'></div><svg id=s width=200 height=200 viewBox='0 0 100 100' style='display:block'>"
       u"<circle id=c cx=50 cy=50 r=10 /><rect id=r width=10 height=10 /></svg>");
  Paint();
  struct TCase {
    int X, Y;
    const char16_t* Hit;
  };
  for (const TCase& C : {TCase{100, 150, u"c"}, TCase{10, 60, u"r"}, TCase{150, 60, u"s"}}) {
    Document.OnMouseMove(C.X, C.Y, {});
    EXPECT_EQ(Document.HoverElement, &ById(C.Hit)) << C.X << "," << C.Y;
  }
}

TEST_F(SVGElement, UserSizeBecomesTheWidthAndHeightAttributes)
{
  Load(u"<svg id=s width=100 height=50 viewBox='0 0 10 5'></svg>");
  auto& S = ById<TSVGElement>(u"s");
  Document.SizingElement = &S;
  Document.PendingUserWidth = 120;
  Document.PendingUserHeight = 60;
  S.ApplyUserSize();
  Document.SizingElement = nullptr;
  EXPECT_EQ(S.GetAttribute(u"width"), u"120");
  EXPECT_EQ(S.GetAttribute(u"height"), u"60");
  Document.CalcSize(600, 600);
  EXPECT_FLOAT_EQ(S.VXRatio, 12);
}

// A loaded picture that says it is animated.
class TAnimatedPicture : public THtImage {
public:
  TAnimatedPicture()
  {
    Animated = true;
    Width = Height = 4;
    LoadState = ilsLoaded;
  }
  bool Valid() const override { return true; }
};

TEST(SVGPictures, AnAnimatedPictureInViewAsksForTheAnimationTimer)
{
  for (const char16_t* Y : {u"0", u"5000"}) {
    THtDocument D(&TFixedMetricsCanvas::Class(), false);
    D.Images = std::make_unique<THtImages>();
    D.Images->Add(u"a.gif", std::make_unique<TAnimatedPicture>());
    D.Parse(u"<svg width=100 height=100><image xlink:href='a.gif' width=4 height=4 y=" + String(Y) + u" /></svg>",
            heUTF16, 0);
    D.CalcSize(600, 600);
    THtDrawTarget Target;
    D.Draw(&Target, TRect{0, 0, 600, 600});
    EXPECT_EQ(D.Flags.Has(efHasAnimatedImages), String(Y) == u"0") << qvx::StringToUtf8(Y);
  }
}

}  // namespace
}  // namespace html
