/*
 * Checks the layout engine and painter of an HTML document by comparing text. Markup is parsed,
 * laid out by CalcSize and drawn onto a canvas that logs its drawing calls as strings; the tests
 * then search those strings for colours, shapes and coordinates. The order matters: styles and
 * sizes must be settled by CalcSize before Draw, and a changed attribute needs RecalcStyles and
 * CalcSize again. The log is shared by all documents, so it is cleared just before the drawing
 * under test. Colours in the markup mostly serve as tags that tell one drawn part from another.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "Common/xUnicode.h"
#include "html/layout/htDocument.h"
#include "support/FixedMetricsCanvas.h"
#include "support/Linearity.h"

namespace html {
namespace {

using qvx::testing::TFixedMetricsCanvas;

// Lays a document out on the fixed-metrics canvas and paints it, keeping
// the drawing calls.
class Paint : public ::testing::Test {
protected:
  // The defaults match those of Calls and With. A test that lays out at another size passes the
  // same size to them as well, since there it becomes the clip.
  void Load(StringView html, int Width = 400, int Height = 300)
  {
    Document.Parse(html, heUTF16, 0);
    Document.CalcSize(Width, Height);
  }
  std::vector<std::string> Calls(int Width = 400, int Height = 300)
  {
    // Without this the result would also hold the calls of earlier paints, and the tests that
    // count calls would fail.
    TFixedMetricsCanvas::Log().Clear();
    Document.Draw(&Target, TRect{0, 0, Width, Height});
    return TFixedMetricsCanvas::Log().Calls;
  }
  // The calls that hold the text.
  std::vector<std::string> With(const std::string& Text, int Width = 400, int Height = 300)
  {
    // Each use paints the document again, so handlers such as BeforeElementDraw run again too, and
    // the log afterwards holds just this last paint.
    std::vector<std::string> Found;
    for (const std::string& Call : Calls(Width, Height))
      if (Call.find(Text) != std::string::npos) Found.push_back(Call);
    return Found;
  }
  // The id must exist in the loaded markup. The check is an EXPECT because gtest's ASSERT macros
  // return without a value and so do not compile in a function that returns one.
  TElement& ById(StringView Id)
  {
    THtNode* Node = Document.FindNodebyAttr(u"", u"id", Id);
    EXPECT_NE(Node, nullptr) << qvx::StringToUtf8(Id);
    return *static_cast<TElement*>(Node);
  }
  // Formats a number as the canvas log does, so that a computed coordinate can be searched for in
  // a call.
  static std::string Num(float V) { return TFixedMetricsCanvas::Num(V); }

  THtDocument Document{&TFixedMetricsCanvas::Class(), false};
  THtDrawTarget Target;
};

// The position of the first call holding the text; -1 when none does.
int IndexOf(const std::vector<std::string>& Calls, const std::string& Text)
{
  // Positions follow the order of painting, so comparing two of them tells which part was drawn
  // underneath.
  for (std::size_t i = 0; i < Calls.size(); ++i)
    if (Calls[i].find(Text) != std::string::npos) return static_cast<int>(i);
  return -1;
}

// ---- layout entry ----

TEST_F(Paint, ClientSizeIsTheViewportInCssPixels)
{
  // CalcSize takes device pixels: at 96 DPI 800 stays 800, at 192 DPI two device pixels make one
  // CSS pixel and 800 x 600 becomes 400 x 300.
  for (const auto& [Dpi, Width, Height] : {std::tuple{96, 800, 600}, std::tuple{192, 400, 300}}) {
    THtDocument D(&TFixedMetricsCanvas::Class(), false);
    D.SetDPI(Dpi);
    D.Parse(u"<p>x</p>", heUTF16, 0);
    D.CalcSize(800, 600);
    EXPECT_EQ(D.ClientWidth, Width) << Dpi;
    EXPECT_EQ(D.ClientHeight, Height) << Dpi;
  }
}

TEST_F(Paint, MediaQueriesHoldAtTheLaidOutWidth)
{
  // A width of 400 is within max-width:480px, so the later rule wins with 50px; at 800 the query
  // fails and the plain 20px holds.
  for (const auto& [Width, Height] : {std::pair{400, 50.0f}, std::pair{800, 20.0f}}) {
    THtDocument D(&TFixedMetricsCanvas::Class(), false);
    D.Parse(u"<style>#a{height:20px}@media (max-width:480px){#a{height:50px}}</style><div id=a></div>", heUTF16, 0);
    D.CalcSize(Width, 600);
    auto* A = static_cast<TElement*>(D.FindNodebyAttr(u"", u"id", u"a"));
    EXPECT_FLOAT_EQ(A->CalcHeight(), Height) << Width;
  }
}

TEST_F(Paint, ALayoutStartedWhileOneRunsReturnsAtOnce)
{
  Load(u"<div style='height:900px'></div>", 100, 100);
  // The handler is set after Load, so the first layout is not counted. Going from 900px to 2000px
  // makes the content size change and fires the event in the middle of the next layout. Had the
  // nested CalcSize run, ClientWidth would end as 300 or the handler would be entered again; one
  // event and a width of 200 show that it did nothing.
  int Events = 0;
  Document.OnSizeChanged = [&](TElement*) {
    ++Events;
    Document.CalcSize(300, 300);
  };
  Document.BodyElement->SetAttribute(u"style", u"height:2000px");
  Document.RecalcStyles();
  Document.CalcSize(200, 200);
  EXPECT_EQ(Events, 1);
  EXPECT_EQ(Document.ClientWidth, 200);
}

TEST_F(Paint, ASizeChangeOfOnePixelIsNoChange)
{
  Load(u"<body style='margin:0'><div id=a style='height:100px'></div></body>");
  int Events = 0;
  Document.OnSizeChanged = [&](TElement*) { ++Events; };
  // ContentHeight follows the exact size even when no event is sent. The first step grows it by 1,
  // which is still tolerated; the second adds 1.5 more, 2.5 in all, and is reported.
  const float Before = Document.ContentHeight;
  ById(u"a").SetAttribute(u"style", u"height:101px");
  Document.RecalcStyles();
  Document.CalcSize(400, 300);
  EXPECT_FLOAT_EQ(Document.ContentHeight - Before, 1);
  EXPECT_EQ(Events, 0);
  ById(u"a").SetAttribute(u"style", u"height:102.5px");
  Document.RecalcStyles();
  Document.CalcSize(400, 300);
  EXPECT_FLOAT_EQ(Document.ContentHeight - Before, 2.5f);
  EXPECT_EQ(Events, 1);
}

TEST_F(Paint, SelectionRectanglesOfALineGoLeftToRight)
{
  Document.AddSelectionRect({50, 0, 60, 10});
  Document.AddSelectionRect({30, 0, 40, 10});
  Document.AddSelectionRect({10, 0, 20, 10});
  Document.AddSelectionRect({0, 20, 5, 30});
  Document.AddSelectionRect({5, 5, 8, 8});
  std::vector<float> Lefts;
  for (const TRectF& R : Document.SelectionRects) Lefts.push_back(R.Left);
  // Lower tops come first, and equal tops are ordered by the left edge: the tops here read 0, 0,
  // 0, 5, 20. The rectangle at top 5 overlaps the first line in height but is not sorted into it,
  // or its left edge of 5 would lead the list.
  EXPECT_EQ(Lefts, (std::vector<float>{10, 30, 50, 5, 0}));
}

TEST_F(Paint, AnEmptyClipPaintsNothing)
{
  Load(u"<div style='height:20px;background:red'></div>");
  // Set by hand so that the result does not depend on what Load left. A paint with a zero-width
  // clip must leave the request standing; only the real paint clears it.
  Document.NeedRepaint = true;
  EXPECT_TRUE(Calls(0, 300).empty());
  EXPECT_TRUE(Document.NeedRepaint);
  EXPECT_FALSE(Calls(400, 300).empty());
  EXPECT_FALSE(Document.NeedRepaint);
}

TEST_F(Paint, ADrawDuringAPaintPassOnlyAsksForARepaint)
{
  Load(u"<div style='height:20px;background:#00ff00'></div>");
  int Nested = 0;
  Document.BeforeElementDraw = [&](TElement* E) {
    // The handler runs for other elements too, and only the document itself counts. The counter
    // lets a single nested Draw through, so the test cannot recurse without end if that Draw
    // reaches the handler again.
    if (E != &Document || Nested++ > 0) return;
    Document.Draw(&Target, TRect{0, 0, 400, 300});
    EXPECT_TRUE(Document.NeedRepaint);
  };
  // A nested Draw that painted would add a second green fill.
  EXPECT_EQ(With("0xFF00FF00").size(), 1u);
  EXPECT_EQ(Document.PaintCount, 1);
}

TEST_F(Paint, ARepaintHandlerPaintsInsteadOfTheDocument)
{
  Load(u"<div style='height:20px;background:red'></div>");
  int Repaints = 0;
  Document.OnRepaint = [&](TElement*) { ++Repaints; };
  // Load does not clear the log and Repaint does not go through Calls, so it is emptied here.
  TFixedMetricsCanvas::Log().Clear();
  Document.Repaint();
  EXPECT_EQ(Repaints, 1);
  EXPECT_TRUE(TFixedMetricsCanvas::Log().Calls.empty());
}

TEST_F(Paint, TheBlendedSelectionIsOneTranslucentOutline)
{
  Load(u"<p>x</p>");
  Document.BlendedSelection = true;
  Document.HighlightColor = 0xFF3399FF;
  // Selected text adds its rectangles while the tree paints.
  Document.BeforeElementDraw = [this](TElement* E) {
    if (E != &Document) return;
    Document.AddSelectionRect({10, 0, 50, 10});
    Document.AddSelectionRect({0, 10, 30, 20});
  };
  // The search text leaves out the alpha digits, so it finds both the fill with alpha 0x40 and the
  // opaque stroke.
  const std::vector<std::string> Overlay = With("3399FF");
  ASSERT_EQ(Overlay.size(), 2u);
  // The path joins both rectangles into one outline: from (10,0) to (50,0), (50,10), back to
  // (30,10), down to (30,20), (0,20), up to (0,10), (10,10) and closed. Two separate fills would
  // darken any overlap.
  EXPECT_EQ(Overlay[0], "fill M10 0h40 v10 h-20 v10 h-30 v-10 h10 z  color 0x403399FF");
  EXPECT_EQ(Overlay[1], "stroke M10 0h40 v10 h-20 v10 h-30 v-10 h10 z  width 1 color 0xFF3399FF");
}

// ---- borders ----

TEST_F(Paint, AUniformBorderIsOneShape)
{
  struct TCase {
    const char16_t* Style;
    const char* Shape;
  };
  // The border box is 38 + 2 x 1 = 40 px wide and starts at the margin of 10, hence 10 to 50. A
  // radius of 20 is half of that, which turns the rounded rectangle into an ellipse.
  for (const TCase& C : {TCase{u"border:1px solid red", "rectangle (10,10,50,50)"},
                         TCase{u"border:1px solid red;border-radius:8px", "round rect (10,10,50,50) radius 8,8"},
                         TCase{u"border:1px solid red;border-radius:20px", "ellipse (10,10,50,50)"}}) {
    // A document for each case keeps the styles and layout of one case out of the next.
    THtDocument D(&TFixedMetricsCanvas::Class(), false);
    D.Parse(u"<body style='margin:10px'><div style='width:38px;height:38px;" + String(C.Style) + u"'></div>",
            heUTF16, 0);
    D.CalcSize(400, 300);
    TFixedMetricsCanvas::Log().Clear();
    D.Draw(&Target, TRect{0, 0, 400, 300});
    const std::vector<std::string>& Log = TFixedMetricsCanvas::Log().Calls;
    const auto Red = std::count_if(Log.begin(), Log.end(),
                                   [](const std::string& S) { return S.find("0xFFFF0000") != std::string::npos; });
    // Four sides drawn one by one would give four red calls.
    EXPECT_EQ(Red, 1) << TFixedMetricsCanvas::Log().Text();
    EXPECT_NE(IndexOf(Log, C.Shape), -1) << C.Shape << "\n" << TFixedMetricsCanvas::Log().Text();
  }
}

TEST_F(Paint, AThickDashedSideBetweenBordersIsATrapezoid)
{
  Load(u"<body style='margin:0'><div style='height:20px;border-top:4px dashed red;border-left:2px solid blue;"
       u"border-right:2px solid blue'></div>");
  const std::vector<std::string> Red = With("0xFFFF0000");
  ASSERT_EQ(Red.size(), 1u);
  // Searching backwards from position 0 can only match at the start, so this tests the prefix: a
  // filled path, not a stroked line.
  EXPECT_EQ(Red[0].rfind("fill M", 0), 0u) << Red[0];
  EXPECT_EQ(Red[0].find("dash"), std::string::npos);
  // Mitred along the corner diagonals: the inner edge runs from 2 to 398.
  EXPECT_NE(Red[0].find("h-396"), std::string::npos) << Red[0];
}

TEST_F(Paint, AnInlineBoxOverThreeLinesIsOpenWhereItGoesOn)
{
  Load(u"<body style='margin:0;width:100px'><span id=s style='border:1px solid green;border-left-color:red;"
       u"border-right-color:blue'>aaa bbb ccc ddd eee fff ggg hhh iii</span></body>",
       100, 300);
  TElement& S = ById(u"s");
  // EndLine is inclusive, so a difference of 2 means three lines.
  ASSERT_EQ(S.EndLine() - S.StartLine(), 2) << "the span must wrap to three lines";
  // The local variable hides the method of the same name, which is why the call needs this.
  const std::vector<std::string> Calls = this->Calls(100, 300);
  std::vector<std::string> Left, Right;
  for (const std::string& C : Calls) {
    if (C.find("0xFFFF0000") != std::string::npos) Left.push_back(C);
    if (C.find("0xFF0000FF") != std::string::npos) Right.push_back(C);
  }
  // The left side belongs to the first line alone and the right side to the last. One call of each
  // colour means that no side was drawn where the box merely continues on another line.
  ASSERT_EQ(Left.size(), 1u);
  ASSERT_EQ(Right.size(), 1u);
  const TRectF First = S.Rects(0), Last = S.Rects(2);
  // Half a pixel below the top is the middle of the 1px top border, where the side's line has its
  // upper end.
  EXPECT_NE(Left[0].find("," + Num(First.Top + 0.5f) + ")"), std::string::npos) << Left[0];
  EXPECT_NE(Right[0].find("," + Num(Last.Top + 0.5f) + ")"), std::string::npos) << Right[0];
}

TEST_F(Paint, ColumnRulesAreCentredInTheGaps)
{
  Load(u"<body style='margin:0'><div style='column-count:3;column-rule:1px solid red;height:50px'>a</div>");
  const std::vector<std::string> Rules = With("0xFFFF0000");
  // Columns of round((400 - 2 x 16) / 3) = 123 px.
  EXPECT_EQ(Rules, (std::vector<std::string>{"line (130.5,0)-(130.5,50) width 1 color 0xFFFF0000",
                                             "line (269.5,0)-(269.5,50) width 1 color 0xFFFF0000"}));
}

TEST_F(Paint, AHugeColumnCountDrawsTheClampedRules)
{
  Load(u"<body style='margin:0'><div style='column-count:1000000000;column-rule:1px solid red;height:50px'>a</div>");
  // The column count is limited to kMaxColumnCount, and n columns have n - 1 gaps between them.
  EXPECT_EQ(With("0xFFFF0000").size(), static_cast<std::size_t>(kMaxColumnCount - 1));
}

// ---- backgrounds ----

TEST_F(Paint, AnInlineBackgroundFillsEachLineInsideHalfTheBorder)
{
  Load(u"<body style='margin:0;width:100px'><span id=s style='background:#00ff00;border:2px solid red'>"
       u"aaa bbb ccc ddd eee fff ggg hhh iii</span></body>",
       100, 300);
  TElement& S = ById(u"s");
  ASSERT_EQ(S.EndLine() - S.StartLine(), 2);
  std::vector<std::string> Expected;
  for (int Line = 0; Line < 3; ++Line) {
    const TRectF R = S.Rects(Line);
    // Half of the 2px border is 1px, taken off all four edges of each line's rectangle, also where
    // the box continues on the next line.
    Expected.push_back("fill rect " + TFixedMetricsCanvas::Rect({R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1}) +
                       " color 0xFF00FF00");
  }
  EXPECT_EQ(With("0xFF00FF00", 100, 300), Expected);
}

// A highlighted span over many lines: a repaint computes and fills only
// the lines in the clip, and each line's rectangle walks only its own runs.
TEST_F(Paint, ALongInlineBackgroundFillsOnlyTheLinesInTheClip)
{
  String Html = u"<body style='margin:0;width:100px;line-height:20px'><span id=s style='background:#00ff00;"
                u"border:1px solid red'>";
  for (int i = 0; i < 3000; ++i) Html += u"aaa bbb ";
  Load(Html + u"</span></body>", 100, 300);
  TElement& S = ById(u"s");
  ASSERT_GT(S.EndLine() - S.StartLine(), 1000);
  // 300 px of lines of 20 px: 15 lines, and one the edges reach into.
  const std::size_t Filled = With("0xFF00FF00", 100, 300).size();
  EXPECT_GE(Filled, 15u);
  EXPECT_LE(Filled, 17u);
  // A line's border may take one call or up to one for each side, hence the factor of 4 in the
  // upper bound.
  const std::size_t Bordered = With("0xFFFF0000", 100, 300).size();
  EXPECT_GE(Bordered, 15u);
  EXPECT_LE(Bordered, 17u * 4);
}

TEST(LongInlineBoxes, TheRectanglesOfAllLinesTakeLinearTime)
{
  // Covers parsing, layout and the rectangles of all lines. If the rectangle of one line walked
  // the runs of the whole span, the sum over all lines would grow with the square of the word
  // count.
  const auto Work = [](int Words) {
    String Html = u"<body style='margin:0;width:100px'><span id=s style='background:#ff0'>";
    for (int i = 0; i < Words; ++i) Html += u"aaa ";
    THtDocument D(&TFixedMetricsCanvas::Class(), false);
    D.Parse(Html + u"</span></body>", heUTF16, 0);
    D.CalcSize(100, 300);
    const auto& S = static_cast<const TElement&>(*D.FindNodebyAttr(u"", u"id", u"s"));
    float Height = 0;
    for (int Line = 0; Line <= S.EndLine() - S.StartLine(); ++Line) Height += S.Rects(Line).Bottom - S.Rects(Line).Top;
    EXPECT_GT(Height, 0);
  };
  EXPECT_TRUE(qvx::testing::GrowsLinearly(Work, 1500, 8));
}

TEST_F(Paint, GradientsSpanTheirBox)
{
  struct TCase {
    const char16_t* Image;
    const char* Brush;
  };
  // "To bottom" is 180 degrees, and the first colour without a position starts at 0. The circle is
  // centred in the 100 x 50 box and reaches its farthest corner, sqrt(50² + 25²) = 55.9.
  for (const TCase& C :
       {TCase{u"linear-gradient(to bottom,red,blue 100%)", "linear 180 stops 0 1"},
        TCase{u"radial-gradient(circle at center,red,blue)", "radial (50,25) radius 55.9"}}) {
    THtDocument D(&TFixedMetricsCanvas::Class(), false);
    D.Parse(u"<body style='margin:0'><div style='width:100px;height:50px;background-image:" + String(C.Image) +
                u"'></div>",
            heUTF16, 0);
    D.CalcSize(400, 300);
    TFixedMetricsCanvas::Log().Clear();
    D.Draw(&Target, TRect{0, 0, 400, 300});
    EXPECT_NE(IndexOf(TFixedMetricsCanvas::Log().Calls, C.Brush), -1)
        << C.Brush << "\n" << TFixedMetricsCanvas::Log().Text();
  }
  EXPECT_NEAR(std::hypot(50.0f, 25.0f), 55.9f, 0.01f);
}

TEST_F(Paint, AHugeGradientAngleIsPainted)
{
  // The angle is far outside the range of any integer type. The test asks only that one gradient
  // is drawn, not at which angle.
  Load(u"<body style='margin:0'><div style='height:50px;background-image:linear-gradient(-1e30deg,red,blue)'>");
  EXPECT_EQ(With(" linear ").size(), 1u);
}

TEST_F(Paint, ATinyTileOverAHugeBoxDrawsOnlyTheVisibleTiles)
{
  const std::string Png = qvx::testing::TFixedMetricsImage::PngHeader(1, 1);
  std::string Data = "data:image/png;base64,";
  static const char* Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // Base64: three bytes form 24 bits, which are cut into four groups of 6. At the end, missing
  // bytes count as zero and their characters become "=", so the single byte "M" gives "TQ==". The
  // casts to unsigned char keep bytes above 127 from spreading their sign into the higher bits.
  for (std::size_t i = 0; i < Png.size(); i += 3) {
    unsigned V = static_cast<unsigned char>(Png[i]) << 16;
    if (i + 1 < Png.size()) V |= static_cast<unsigned char>(Png[i + 1]) << 8;
    if (i + 2 < Png.size()) V |= static_cast<unsigned char>(Png[i + 2]);
    Data += Alphabet[V >> 18 & 63];
    Data += Alphabet[V >> 12 & 63];
    Data += i + 1 < Png.size() ? Alphabet[V >> 6 & 63] : '=';
    Data += i + 2 < Png.size() ? Alphabet[V & 63] : '=';
  }
  Load(u"<body style='margin:0'><div style='width:3000px;height:3000px;background-image:url(" +
           qvx::Utf8ToString(Data) + u")'></div>",
       10, 10);
  // The box holds nine million 1px tiles, the 10 x 10 clip only a hundred. The bound of 12 x 12
  // leaves room for one extra tile on each side.
  const std::size_t Tiles = With("image at", 10, 10).size();
  EXPECT_GT(Tiles, 0u);
  EXPECT_LE(Tiles, 12u * 12u);
}

// ---- decorations ----

TEST_F(Paint, AnOuterShadowComesBeforeTheBackgroundAnInsetOneAfter)
{
  for (const bool Inset : {false, true}) {
    THtDocument D(&TFixedMetricsCanvas::Class(), false);
    D.Parse(String(u"<body style='margin:0'><div style='height:40px;background:#00ff00;box-shadow:") +
                (Inset ? u"inset " : u"") + u"2px 2px 4px red'></div>",
            heUTF16, 0);
    D.CalcSize(400, 300);
    TFixedMetricsCanvas::Log().Clear();
    D.Draw(&Target, TRect{0, 0, 400, 300});
    const std::vector<std::string>& Log = TFixedMetricsCanvas::Log().Calls;
    const int Shadow = IndexOf(Log, "shadow"), Fill = IndexOf(Log, "0xFF00FF00");
    // Both must be found first, as a -1 would still compare and could pass by accident.
    ASSERT_NE(Shadow, -1);
    ASSERT_NE(Fill, -1);
    EXPECT_EQ(Shadow > Fill, Inset) << TFixedMetricsCanvas::Log().Text();
  }
}

// The inset pen strokes inside the rectangle: the rectangle reaches past the
// offset by the outline's width.
TEST_F(Paint, AnOutlineLiesOutsideTheBorderBoxByItsOffset)
{
  Load(u"<body style='margin:20px'><div style='height:40px;outline-style:dashed;outline-width:2px;"
       u"outline-color:red;outline-offset:4px;border:1px solid blue'></div><div style='height:10px;border:1px solid #00ff00'></div>");
  const std::vector<std::string> Calls = this->Calls();
  // The border box spans 20 to 380 across and 20 to 62 down, 40 plus two borders. Offset 4 and
  // width 2 move each edge out by 6, giving 14, 14, 386, 68.
  EXPECT_NE(IndexOf(Calls, "rectangle (14,14,386,68) width 2 color 0xFFFF0000 dash"), -1)
      << TFixedMetricsCanvas::Log().Text();
  // The dashes must not carry over to the border of the next element.
  const int Next = IndexOf(Calls, "0xFF00FF00");
  ASSERT_NE(Next, -1);
  EXPECT_EQ(Calls[static_cast<std::size_t>(Next)].find("dash"), std::string::npos);
}

TEST_F(Paint, ListMarkersCountFromTheStartAttribute)
{
  // In a right-to-left list the full stop comes before the number in the drawn string.
  for (const auto& [Dir, Marker] : {std::pair{u"ltr", "text \"3.\""}, std::pair{u"rtl", "text \".3\""}}) {
    THtDocument D(&TFixedMetricsCanvas::Class(), false);
    D.Parse(u"<ol start=3 dir=" + String(Dir) + u"><li>a</li><li>b</li></ol>", heUTF16, 0);
    D.CalcSize(400, 300);
    TFixedMetricsCanvas::Log().Clear();
    D.Draw(&Target, TRect{0, 0, 400, 300});
    EXPECT_NE(IndexOf(TFixedMetricsCanvas::Log().Calls, Marker), -1) << Marker << "\n"
                                                                       << TFixedMetricsCanvas::Log().Text();
  }
}

TEST_F(Paint, AStringListMarkerIsDrawnAsItsTextAndKeywordsKeepTheirGlyphs)
{
  struct TCase {
    const char16_t* Style;
    const char* Marker;  // the text drawn before the item, or the glyph's call
  };
  // A quoted string is drawn as it stands, with its trailing space and no added full stop, while
  // decimal adds one to the number.
  const TCase Cases[] = {
      {u"list-style-type: \"-\"", "text \"-\""},
      {u"list-style-type: '\u2605 '", "text \"\u2605 \""},
      {u"list-style: inside '-'", "text \"-\""},
      {u"list-style-type: disc", "fill ellipse"},
      {u"list-style-type: square", "fill rect"},
      {u"list-style-type: decimal", "text \"1.\""},
  };
  for (const TCase& C : Cases) {
    THtDocument D(&TFixedMetricsCanvas::Class(), false);
    // The styles contain both kinds of quotes, which would end a style attribute early; a style
    // element takes them as they are.
    D.Parse(u"<style>ul {" + String(C.Style) + u"}</style><ul><li>item</li></ul>", heUTF16, 0);
    D.CalcSize(400, 300);
    TFixedMetricsCanvas::Log().Clear();
    D.Draw(&Target, TRect{0, 0, 400, 300});
    const std::vector<std::string>& Log = TFixedMetricsCanvas::Log().Calls;
    const std::string Style = qvx::StringToUtf8(C.Style);
    EXPECT_NE(IndexOf(Log, C.Marker), -1) << Style << "\n" << TFixedMetricsCanvas::Log().Text();
    // Quotes mark the string cases. For these a disc must not appear beside or instead of the
    // text.
    if (Style.find('\'') != std::string::npos || Style.find('"') != std::string::npos)
      EXPECT_EQ(IndexOf(Log, "ellipse"), -1) << Style;
  }
}

TEST_F(Paint, AListMarkerPastTheLargestNumberStaysAtIt)
{
  // 2147483647 is the largest 32-bit signed integer, so counting on for the second item would
  // overflow.
  Load(u"<ol start=2147483647><li>a</li><li>b</li></ol>");
  // Both items carry the largest number; the item texts are drawn beside them.
  EXPECT_EQ(With("text \"2147483647.\"").size(), 2u) << TFixedMetricsCanvas::Log().Text();
}

}  // namespace
}  // namespace html
