/*
 * Checks the PDF importer by feeding it small PDF sources held in memory and comparing the HTML,
 * SVG, text and state that come out. Tests of page trees, resources and budgets build a whole
 * document, load it and ask a page or the document for its HTML. Tests of painting, text and
 * annotations use a TRun, which joins one content string, a processor and an output, so records
 * and graphics state can be read directly. Records reach the text layer only through the output's
 * Finish, so the helpers call it before reading. Expected positions mostly follow from one scale,
 * 96 pixels to 72 points, with y turned downwards.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <tuple>

#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "Common/xWorkBudget.h"
#include "html/base/htZip.h"
#include "html/css/htCSSStyleSet.h"
#include "import/pdf/htPDFAnnotations.h"
#include "import/pdf/htPDFCMap.h"
#include "import/pdf/htPDFDocument.h"
#include "import/pdf/htPDFProcessor.h"
#include "html/fonts/htOTFFont.h"
#include "support/FontTools.h"
#include "PDFTestFiles.h"
#include "PDFTestRun.h"
#include "html/fonts/htFontUnits.h"

namespace html {
namespace {

// The encoding tables and the glyph list are read once, on first use: the
// resources must be there before any test of this program meets a font.
class TFontUnitsEnvironment : public testing::Environment {
public:
  // GoogleTest calls this once after the run has started and before the first test, so no test
  // needs to load the tables itself.
  void SetUp() override { InitFontUnits(); }
};
// The constant exists only so that the registration runs during static initialisation, ahead of
// main; nothing reads it, hence the attribute. GoogleTest takes ownership of the environment, so
// the new has no matching delete.
[[maybe_unused]] const testing::Environment* const kFontUnits = testing::AddGlobalTestEnvironment(new TFontUnitsEnvironment);

// ---------------------------------------------------------------- helpers

// ---------------------------------------------------------------- geometry

TEST(PDFPage, WithoutAMediaBoxThePageIsA4Portrait)
{
  auto doc = PageWithContent("");
  TPDFPage& page = doc->GetPage(0);
  // A4 is 210 × 297 mm, which at 96 pixels an inch gives 793.70 × 1122.52. The comparison allows
  // only a few units in the last place of a float, so the page must hold the values rounded to one
  // decimal, not the longer quotients.
  EXPECT_FLOAT_EQ(page.Width, 793.7f);
  EXPECT_FLOAT_EQ(page.Height, 1122.5f);
  const THtMatrixData expected = PageMatrix();
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(page.Matrix.Data[i], expected.Data[i]) << i;
  EXPECT_NE(page.GetHTML().find(u"orientation=\"portrait\""), String::npos);
}

TEST(PDFPage, RotationTurnsTheSizeAndKeepsThePageInItsBox)
{
  struct TCase {
    const char* Rotate;
    float Width, Height;
    const char16_t* Orientation;
  };
  // Sizes are points times 96 / 72: 612 becomes 816 and 792 becomes 1056. A quarter turn swaps
  // them, and 450 is one full turn and a quarter, so it must give the same size as 90.
  const TCase cases[] = {
      {"0", 816, 1056, u"portrait"},   {"90", 1056, 816, u"landscape"}, {"450", 1056, 816, u"landscape"},
      {"180", 816, 1056, u"portrait"}, {"-270", 816, 1056, u"portrait"},
  };
  for (const TCase& c : cases) {
    auto doc = OnePage(std::string("/MediaBox [0 0 612 792] /Rotate ") + c.Rotate);
    TPDFPage& page = doc->GetPage(0);
    EXPECT_FLOAT_EQ(page.Width, c.Width) << c.Rotate;
    EXPECT_FLOAT_EQ(page.Height, c.Height) << c.Rotate;
    EXPECT_NE(page.GetHTML().find(String(u"orientation=\"") + c.Orientation), String::npos) << c.Rotate;
    // Swapped sizes alone would also pass with a matrix that turns the page out of view. The whole
    // medium must therefore land on (0, 0)-(1056, 816), which needs a shift as well as the
    // rotation.
    if (page.Rotate == 90) {
      const TRectF box = page.Matrix.TransformRect({0, 0, 612, 792});
      EXPECT_NEAR(box.Left, 0, 0.01) << c.Rotate;
      EXPECT_NEAR(box.Top, 0, 0.01) << c.Rotate;
      EXPECT_NEAR(box.Right, 1056, 0.01) << c.Rotate;
      EXPECT_NEAR(box.Bottom, 816, 0.01) << c.Rotate;
    }
  }
  // The document is a temporary that ends with the statement, so the page is read inside the same
  // expression; a reference kept from it would dangle.
  EXPECT_EQ(OnePage("/Rotate 450")->GetPage(0).Rotate, 90);
  EXPECT_EQ(OnePage("/Rotate 1e300")->GetPage(0).Width, 793.7f) << "a hostile angle is no quarter turn";
}

TEST(PDFPage, TheCropBoxIsThePage)
{
  struct TCase {
    const char* Name;
    std::string PageEntries, TreeEntries;
    float Width, Height;
    TPointF TopLeft;  // in points, the page's top-left corner
  };
  // A crop of 200 points a side gives 200 × 4 / 3 = 266.67 pixels. "Over the edge" is cut to the
  // medium: [-50 -50 100 300] within [0 0 200 200] leaves [0 0 100 200], so 133.33 × 266.67.
  // "Beside the medium" shares no area with it, and the page falls back to the whole medium. PDF's
  // y grows upwards, so the top-left corner is the box's left and its larger y.
  const TCase cases[] = {
      {"inside", "/MediaBox [0 0 612 792] /CropBox [100 100 300 300]", "", 266.67f, 266.67f, {100, 300}},
      {"corners swapped", "/MediaBox [0 0 612 792] /CropBox [300 300 100 100]", "", 266.67f, 266.67f, {100, 300}},
      {"inherited", "", "/MediaBox [0 0 612 792] /CropBox [100 100 300 300]", 266.67f, 266.67f, {100, 300}},
      {"over the edge", "/MediaBox [0 0 200 200] /CropBox [-50 -50 100 300]", "", 133.33f, 266.67f, {0, 200}},
      {"beside the medium", "/MediaBox [0 0 200 200] /CropBox [500 500 600 600]", "", 266.67f, 266.67f, {0, 200}},
      {"no medium: A4", "/CropBox [0 0 100 100]", "", 133.33f, 133.33f, {0, 100}},
  };
  for (const TCase& c : cases) {
    // The three objects are written out here because the boxes of the "inherited" row must sit on
    // the tree node, object 2, and not on the page.
    auto doc = LoadPDF(MakePDF({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 " + c.TreeEntries + " >>"},
                                {3, "<< /Type /Page /Parent 2 0 R " + c.PageEntries + " >>"}}));
    TPDFPage& page = doc->GetPage(0);
    EXPECT_NEAR(page.Width, c.Width, 0.01) << c.Name;
    EXPECT_NEAR(page.Height, c.Height, 0.01) << c.Name;
    // A rectangle whose corners coincide carries a single point through TransformRect, so both its
    // edges show where the page's corner went.
    const TRectF corner = page.Matrix.TransformRect({c.TopLeft.X, c.TopLeft.Y, c.TopLeft.X, c.TopLeft.Y});
    EXPECT_NEAR(corner.Left, 0, 0.01) << c.Name;
    EXPECT_NEAR(corner.Top, 0, 0.01) << c.Name;
  }
  // The blue square fills the page; the red one lies outside it, cut away.
  auto doc = PageWithContent("0 0 1 rg 100 100 200 200 re f 1 0 0 rg 0 0 50 50 re f",
                             "/MediaBox [0 0 612 792] /CropBox [100 100 300 300]");
  TPDFPage& page = doc->GetPage(0);
  // The style attribute holds whole pixels, so 266.67 is written as 267, while page.Width keeps
  // the fraction.
  EXPECT_NE(page.GetHTML().find(u"style=\"width:267px;height:267px;\""), String::npos);
  const TRectF blue = page.Matrix.TransformRect({100, 100, 300, 300});
  EXPECT_NEAR(blue.Left, 0, 0.01);
  EXPECT_NEAR(blue.Bottom, 266.67, 0.01);
  const TRectF red = page.Matrix.TransformRect({0, 0, 50, 50});
  // The crop's left edge at 100 points is pixel 0, so the red square's right edge, at 50 points,
  // falls at (50 - 100) × 4 / 3 = -66.67.
  EXPECT_LT(red.Right, 0) << "left of the page";
}

TEST(PDFPage, AContentsArrayRunsItsStreamsJoinedEachAfterABlank)
{
  auto doc = OnePage("/Contents [4 0 R 5 0 R 6 0 R]", {{4, Stream("0 0 m")}, {5, Stream("")}, {6, Stream("10 10 l S")}});
  TPDFPage& page = doc->GetPage(0);
  // Content is loaded explicitly because drawing the page leaves the member empty again; after
  // GetHTML there would be nothing to compare.
  page.LoadContent();
  // Each stream that has data is preceded by one blank, and the empty one adds none, which is why
  // a single blank stands between "m" and "10". Without a separator the tokens of two streams
  // would run together as "m10".
  EXPECT_EQ(page.Content, " 0 0 m 10 10 l S");
  EXPECT_NE(page.GetHTML().find(u"<path class=\"f"), String::npos) << "the line of the joined streams is drawn";
}

TEST(PDFPage, ThePageIsASectionWithADivHoldingTheSVG)
{
  auto doc = OnePage("/MediaBox [0 0 612 792]");
  const String html = doc->GetPage(0).GetHTML();
  // Position 0 matters, not mere presence: the section tag has to open the page's HTML.
  EXPECT_EQ(html.find(u"<doc-section size=\"816px 1056px portrait\"/>"), 0u);
  EXPECT_NE(html.find(u"<div class=\"part pdfpage\" orientation=\"portrait\" _toc_id=\"pdfpage0\" index=\"0\" "
                      u"id=\"pdfpage0\" style=\"width:816px;height:1056px;\">\r\n<svg xmlns=\"http://www.w3.org/2000/svg\""),
            String::npos);
  const String ending = u"</svg>\r\n</div></doc-section>";
  // The subtraction below is unsigned: with a string shorter than the ending it would wrap to a
  // huge position and substr would throw, so this check stops the test first.
  ASSERT_GE(html.size(), ending.size());
  EXPECT_EQ(html.substr(html.size() - ending.size()), ending);
}

// Catalog 1, root 2, nodes 5 and 6, page 3 under 6; the text's font
// resources sit on the node named Holder (none: nowhere).
std::unique_ptr<TPDFDocument> ThreeLevelsDown(const std::string& Holder)
{
  const std::string resources = " /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";
  // Yields the entry for the one node whose name equals Holder and an empty string for the others.
  // An unknown or empty name leaves the tree without resources.
  auto at = [&](const char* Name) { return Holder == Name ? resources : std::string(); };
  return LoadPDF(MakePDF({
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [5 0 R] /Count 1" + at("root") + " >>"},
      {5, "<< /Type /Pages /Parent 2 0 R /Kids [6 0 R] /Count 1" + at("grandparent") + " >>"},
      {6, "<< /Type /Pages /Parent 5 0 R /Kids [3 0 R] /Count 1" + at("parent") + " >>"},
      {3, "<< /Type /Page /Parent 6 0 R /Contents 4 0 R" + at("page") + " >>"},
      {4, Stream("BT /F1 12 Tf 72 700 Td (Inherited resources) Tj ET")},
  }));
}

TEST(PDFPage, ResourcesFromAnyAncestor)
{
  // The content selects /F1 by name, so the text is laid out with its font only if the search
  // climbs from the page as far as the holder. From the root that means passing two nodes that
  // have no Resources.
  for (const char* holder : {"page", "parent", "grandparent", "root"}) {
    auto doc = ThreeLevelsDown(holder);
    ASSERT_EQ(doc->PageCount(), 1) << holder;
    TPDFPage& page = doc->GetPage(0);
    ASSERT_NE(page.GetResources(), nullptr) << holder;
    EXPECT_NE(page.GetResources()->DictOf(u"Font"), nullptr) << holder;
    EXPECT_NE(page.GetHTML().find(u">Inherited resources</text>"), String::npos) << holder;
  }
  EXPECT_EQ(ThreeLevelsDown("")->GetPage(0).GetResources(), nullptr);
  // Parents that point at each other end at the tree's depth bound.
  auto cycle = LoadPDF(MakePDF({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Parent 2 0 R >>"},
                                {3, "<< /Type /Page /Parent 2 0 R >>"}}));
  // Node 2 names itself as its parent, so a climb in search of resources never meets a root. The
  // page still counts, and the search has to give up with a null result instead of looping.
  ASSERT_EQ(cycle->PageCount(), 1);
  EXPECT_EQ(cycle->GetPage(0).GetResources(), nullptr);
}

// ---------------------------------------------------------------- paths

TEST(PDFPaint, ARedFillIsOnePathInPagePixels)
{
  TRun run;
  run.Go("1 0 0 rg 0 0 m 10 0 l 10 10 l h f", PageMatrix());
  ASSERT_EQ(run.Output.Records.size(), 1u);
  const TPDFRec& rec = run.Output.Records[0];
  // A record's Prefix runs up to the opening quote of the d attribute and its Body holds the path
  // data. Keeping them apart lets a later fill of the same style be appended to the Body.
  EXPECT_EQ(rec.Prefix, u" <path  fill=\"#ff0000\" d=\"");
  // The expected data is produced by the same path class and matrix, so the test fixes the
  // geometry and leaves the number format to that class.
  const String expected = InPixels(
      [](THtCustomPath& p) {
        p.MoveTo(0, 0);
        p.LineTo(10, 0);
        p.LineTo(10, 10);
        p.CloseFigure();
      },
      PageMatrix());
  EXPECT_EQ(rec.Body, expected);
  // Painting uses up the current path; if it stayed, the next painting operator would draw these
  // segments again.
  EXPECT_TRUE(run.Processor->Path().Empty());
}

TEST(PDFPaint, TheEvenOddRuleAndStrokesByOperator)
{
  struct TCase {
    const char* Operator;
    bool EvenOdd, Stroked;
  };
  // The star selects the even-odd rule, and B and b add a stroke to the fill. Lower-case b also
  // closes the path first, which changes nothing here because re already produces a closed figure.
  const TCase cases[] = {{"f", false, false}, {"f*", true, false}, {"B", false, true},
                         {"B*", true, true},  {"b", false, true},  {"b*", true, true}};
  for (const TCase& c : cases) {
    TRun run;
    run.Go(std::string("0 0 1 RG 1 0 0 rg 0 0 10 10 re ") + c.Operator, PageMatrix());
    ASSERT_EQ(run.Output.Records.size(), 1u) << c.Operator;
    const String& prefix = run.Output.Records[0].Prefix;
    const std::size_t rule = prefix.find(u"fill-rule=\"evenodd\"");
    EXPECT_EQ(rule != String::npos, c.EvenOdd) << c.Operator;
    // The operator is a char pointer, so one side is made a std::string to compare the characters
    // and not the addresses. For this row the order of attributes is fixed too: the rule comes
    // before the colour.
    if (c.Operator == std::string("f*")) {
      EXPECT_LT(rule, prefix.find(u"fill=\"#ff0000\""));
    }
    EXPECT_EQ(prefix.find(u"stroke=\"#0000ff\"") != String::npos, c.Stroked) << c.Operator;
  }
}

TEST(PDFPaint, FillsThatShowNothingWriteNothingAndUseThePath)
{
  TRun transparent;
  // Colours hold alpha in their top byte, opaque black being 0xFF000000, so a fill of 0 is fully
  // transparent. The callback puts it straight into the state.
  transparent.Go("0 0 10 10 re f", PageMatrix(), [](TPDFState& s) { s.FillColor = 0; });
  EXPECT_TRUE(transparent.Output.Records.empty());
  EXPECT_TRUE(transparent.Processor->Path().Empty());

  TRun multiply("<< /ExtGState << /M << /BM /Multiply >> >> >>");
  // Multiplying by white leaves the backdrop as it was, so such a fill can be left out without
  // changing the picture. Grey darkens the backdrop, so the same square has to be written, with
  // its blend mode.
  multiply.Go("/M gs 1 g 0 0 10 10 re f", PageMatrix());
  EXPECT_TRUE(multiply.Output.Records.empty());
  multiply.Go("/M gs 0.5 g 0 0 10 10 re f", PageMatrix());
  ASSERT_EQ(multiply.Output.Records.size(), 1u) << "grey under Multiply shows";
  EXPECT_NE(multiply.Output.Records[0].Prefix.find(u"style=\"mix-blend-mode:multiply\""), String::npos);
}

TEST(PDFPaint, AStrokeOfWidthOneUnderThePageMatrixIsOnePixel)
{
  TRun run;
  // One point is 1.3333 pixels under the page matrix, yet the width is written as 1 and not as
  // 1.33.
  run.Go("1 w 0 0 m 10 0 l 10 10 l B", PageMatrix());
  ASSERT_EQ(run.Output.Records.size(), 1u);
  EXPECT_NE(run.Output.Records[0].Prefix.find(u"stroke-width=\"1\""), String::npos) << qvx::StringToUtf8(run.Output.Records[0].Prefix);
}

TEST(PDFPaint, AFillOutsideARectangularClipWritesNothing)
{
  TRun run;
  // The clip covers 0 to 100 points each way. The square at 200 has no part in it and is dropped
  // before it becomes a record, while the one at 50 stays.
  run.Go("0 0 100 100 re W n 1 0 0 rg 200 200 10 10 re f 50 50 10 10 re f", PageMatrix());
  const String svg = run.Finished();
  EXPECT_EQ(Count(svg, u"<path "), 2u) << "the clip's definition and the inside fill: " << qvx::StringToUtf8(svg);
}

TEST(PDFPaint, TwoFillsOfOneStyleAreOnePathElement)
{
  TRun run;
  run.Go("1 0 0 rg 0 0 10 10 re f 20 20 10 10 re f", PageMatrix());
  ASSERT_EQ(run.Output.Records.size(), 1u);
  const String first = InPixels([](THtCustomPath& p) { p.AddRectangle(0, 0, 10, 10); }, PageMatrix());
  const String second = InPixels([](THtCustomPath& p) { p.AddRectangle(20, 20, 10, 10); }, PageMatrix());
  // The two squares share one element because their prefixes are equal. Their data are joined by a
  // blank, in painting order, which matters where shapes overlap.
  EXPECT_EQ(run.Output.Records[0].Body, first + u" " + second);
}

TEST(PDFPaint, AClipAroundOnePathBecomesItsAttribute)
{
  TRun run;
  // Only one path is painted between the clip and the restore, so a group would wrap a single
  // element; the clip goes onto the path itself. That can be decided only once it is known that
  // nothing else is drawn in the clip.
  run.Go("q 0 0 100 100 re W n 1 0 0 rg 10 10 10 10 re f Q", PageMatrix());
  const String svg = run.Finished();
  EXPECT_EQ(svg.find(u"<g"), String::npos) << qvx::StringToUtf8(svg);
  EXPECT_EQ(Count(svg, u"clip-path=\"url(#cl0)\""), 1u) << qvx::StringToUtf8(svg);
  EXPECT_NE(svg.find(u"<defs><clipPath id=\"cl0\"><path d=\""), String::npos) << qvx::StringToUtf8(svg);
}

TEST(PDFPaint, AClipAroundTwoStylesIsAGroupClosedByTheRestore)
{
  TRun run;
  // Red and blue cannot share a path element, so the clip needs a group around both. The black
  // square comes after Q, and the group must be closed before it, or it would be clipped as well.
  run.Go("q 0 0 100 100 re W n 1 0 0 rg 10 10 10 10 re f 0 0 1 rg 30 30 5 5 re f Q 0 g 0 0 5 5 re f", PageMatrix());
  const String svg = run.Finished();
  EXPECT_EQ(Count(svg, u"<g clip-path=\"url(#cl0)\">"), 1u) << qvx::StringToUtf8(svg);
  EXPECT_EQ(Count(svg, u"</g>"), 1u) << qvx::StringToUtf8(svg);
  EXPECT_LT(svg.find(u"</g>"), svg.find(u"fill=\"#000000\"")) << "the black square is outside the group";
}

// ---------------------------------------------------------------- state

TEST(PDFState, OperatorsSetTheState)
{
  struct TCase {
    const char* Content;
    std::function<bool(const TPDFState&)> Holds;
  };
  // Some rows fix a rounding or a limit. Half grey is 0.5 × 255 = 127.5, which ends as 0x7F for
  // strokes and 0x80 for fills. A line width below 0.1 is raised to 0.1, so a hairline stays
  // visible. A dash array of one length uses it for both dash and gap, so [3] and [3 3] count as
  // equal dashes, [6 2] is a pattern, and an empty array returns to a solid line.
  const TCase cases[] = {
      {"0.5 G", [](const TPDFState& s) { return s.StrokeColor == 0xFF7F7F7Fu; }},
      {"0.5 g", [](const TPDFState& s) { return s.FillColor == 0xFF808080u; }},
      {"1 0 0 rg", [](const TPDFState& s) { return s.FillColor == 0xFFFF0000u; }},
      {"/DeviceRGB cs 1 0 0 sc", [](const TPDFState& s) { return s.FillColor == 0xFFFF0000u; }},
      {"/DeviceGray CS 1 SC", [](const TPDFState& s) { return s.StrokeColor == 0xFFFFFFFFu; }},
      {"0 0 0 0 k", [](const TPDFState& s) { return s.FillColor == 0xFFFFFFFFu && s.FillSpaceKind == skDeviceCMYK; }},
      {"0 0 0 1 K", [](const TPDFState& s) { return s.StrokeColor == CMYKtoRGBColor(0xFF000000u); }},
      {"[3] 0 d", [](const TPDFState& s) { return s.DashStyle == dsEqual && s.DashArray == std::vector<float>{3}; }},
      {"[3 3] 0 d", [](const TPDFState& s) { return s.DashStyle == dsEqual; }},
      {"[6 2] 0 d", [](const TPDFState& s) { return s.DashStyle == dsPattern; }},
      {"[6 2] 0 d [] 0 d", [](const TPDFState& s) { return s.DashStyle == dsSolid && s.DashArray.empty(); }},
      {"0.01 w", [](const TPDFState& s) { return s.LineWidth == 0.1; }},
      {"BT 12 TL T*", [](const TPDFState& s) { return s.LineMatrix.a32() == -12 && s.TextMatrix.a32() == -12; }},
      {"BT 0 -14 TD", [](const TPDFState& s) { return s.LeadingOffset == -14; }},
      {"150 Tz", [](const TPDFState& s) { return s.HorizontalScale == 1.5; }},
      {"-150 Tz", [](const TPDFState& s) { return s.HorizontalScale == 1.5; }},
      {"1 J 2 j", [](const TPDFState& s) { return s.LineCap == 2 && s.LineJoin == 1; }},
      {"2 0 0 2 5 5 cm", [](const TPDFState& s) { return s.CTM.a11() == 2 && s.CTM.a31() == 5; }},
  };
  for (const TCase& c : cases) {
    TRun run;
    // No page matrix is passed, so the matrices read back are those the operators made: after "2 0
    // 0 2 5 5 cm" the CTM holds exactly 2 and 5.
    run.Go(c.Content);
    EXPECT_TRUE(c.Holds(run.State())) << c.Content;
  }
}

TEST(PDFState, ARestoreOnAnEmptyStackGivesTheDefaultStateAndClosesEveryGroup)
{
  TRun run;
  // The Q has no matching q, while a red fill, a width of 2 and two clips are in force. It must
  // act as a full reset, so the clip depth returns to zero and groups already opened are closed;
  // otherwise the SVG would be unbalanced.
  run.Go("0 0 100 100 re W n 1 0 0 rg 0 0 5 5 re f 10 10 50 50 re W n 0 0 5 5 re f 2 w Q", PageMatrix());
  const TPDFState& state = run.State();
  EXPECT_EQ(state.FillColor, 0xFF000000u);
  EXPECT_EQ(state.LineWidth, 1.0);
  EXPECT_EQ(state.CTM.Flags, mfIdentity);
  EXPECT_EQ(run.Output.ClipDepth, 0);
  const String svg = run.Finished();
  EXPECT_EQ(Count(svg, u"<g "), Count(svg, u"</g>")) << qvx::StringToUtf8(svg);
}

TEST(PDFState, SavesNestAtMostToTheirBoundAndPairWithRestores)
{
  TRun run;
  std::string content;
  // Fifty saves more than the bound are made. The excess ones are counted but not stored, so the
  // first fifty restores cancel against them and the red set after the saves survives.
  for (int i = 0; i < TPDFProcessor::kMaxSaveDepth + 50; ++i) content += "q ";
  content += "1 0 0 rg ";
  for (int i = 0; i < 50; ++i) content += "Q ";
  run.Go(content);
  EXPECT_EQ(run.Processor->SavedStates(), TPDFProcessor::kMaxSaveDepth);
  EXPECT_EQ(run.State().FillColor, 0xFFFF0000u) << "the restores of ignored saves change nothing";
  // One restore more meets a stored save, taken before the colour was set, so the fill is the
  // default black again.
  run.Go(content + "Q");
  EXPECT_EQ(run.State().FillColor, 0xFF000000u);
}

// ---------------------------------------------------------------- annotations

struct TAnnotated {
  // Annots is parsed as a bare PDF array, without a document. The page matrix must be in the
  // options because annotation rectangles are in points while text bounds are in page pixels.
  explicit TAnnotated(const std::string& Annots)
  {
    Array = Parse(Annots);
    Options.PageMatrix = PageMatrix();
  }
  // Adds a text record by hand, as if a content stream had drawn it. Bounds are page pixels with y
  // downwards. Call it before Write, as links can wrap only records that already exist.
  TPDFRec& Text(TRectF Bounds, const char16_t* Body)
  {
    TPDFRec& rec = Run.Output.AddRecord(rkText);
    rec.Bounds = Bounds;
    rec.Body = Body;
    return rec;
  }
  String Write()
  {
    // The cast to a reference throws std::bad_cast if the parsed text was no array, so a mistyped
    // fixture fails loudly. The annotations have to be written before Finish, which builds the
    // text layer returned here.
    WritePDFAnnotations(Run.Output, dynamic_cast<TPDFArray&>(*Array), Options);
    Run.Output.Finish();
    return Run.Output.TextLayer.ToString();
  }
  TRun Run;
  // Owns the parsed objects; references taken into the array, such as the link in the first
  // annotation test, are valid only while it lives.
  TPDFObjectPtr Array;
  TPDFAnnotationOptions Options;
};

TEST(PDFAnnotations, ALinkWrapsTheTextItOverlapsOnly)
{
  // The link covers (0, 0)-(100, 100) in PDF units: page pixels x 0-133.3, y 989.2-1122.5.
  TAnnotated page("[<< /Subtype /Link /Rect [0 0 100 100] /Dest [<< /Type /Page >> /Fit] >>]");
  auto& link = dynamic_cast<TPDFDictionary&>(*dynamic_cast<TPDFArray&>(*page.Array).Item(0));
  // There is no document here that could number its pages, so the destination's page number is set
  // by hand. It comes out again in the target #pdfpage1.
  dynamic_cast<TPDFDictionary&>(*link.ArrayOf(u"Dest")->Item(0)).PageNumber = 1;
  // The three records try the link's edges. "Inside" overlaps it; "beside" starts at 133.34, just
  // past the right edge at 133.33; "above" ends exactly on the top edge, taken from the same
  // matrix so that both floats are equal. Touching an edge is not an overlap.
  page.Text({10, 1000, 50, 1010}, u"inside");
  page.Text({133.34f, 1000, 200, 1010}, u"beside");
  const float linkTop = PageMatrix().TransformRect({0, 0, 100, 100}).Top;
  page.Text({0, 900, 50, linkTop}, u"above");
  const String html = page.Write();
  EXPECT_NE(html.find(u"<a href=\"#pdfpage1\">inside\r</a>"), String::npos) << qvx::StringToUtf8(html);
  EXPECT_EQ(Count(html, u"<a "), 1u) << qvx::StringToUtf8(html);
}

TEST(PDFAnnotations, LinkTargetsAreKeptOnlyWhenSafe)
{
  // Fragments, https and mailto pass, and other schemes give an empty string. The scheme is
  // matched without regard to case, but the target keeps its spelling, as the MAILTO row shows.
  // Ampersands and quotes are encoded because the result is placed inside a quoted attribute.
  EXPECT_EQ(SafeLinkTarget(u"#pdfpage3"), u"#pdfpage3");
  EXPECT_EQ(SafeLinkTarget(u"https://example.org/?a=1&b=\"2\""), u"https://example.org/?a=1&amp;b=&quot;2&quot;");
  EXPECT_EQ(SafeLinkTarget(u"MAILTO:someone@example.org"), u"MAILTO:someone@example.org");
  EXPECT_EQ(SafeLinkTarget(u"javascript:alert(1)"), u"");
  EXPECT_EQ(SafeLinkTarget(u"file:///etc/passwd"), u"");
}

TEST(PDFAnnotations, FormFieldsByType)
{
  // One field for each way of showing: a text field without a value, a push button (65536 is 1 <<
  // 16, flag 17), a signature with a value, and a field without a type, which is shown as text.
  // The button's caption and the last value hold markup characters, to show that both are encoded.
  const std::string fields =
      "[<< /Subtype /Widget /FT /Tx /T (empty) /Rect [0 0 100 20] >>"
      " << /Subtype /Widget /FT /Btn /Ff 65536 /T (ok) /MK << /CA (Press <me>) >> /Rect [0 0 100 20] >>"
      " << /Subtype /Widget /FT /Sig /T (signed) /V (x) /Rect [0 0 100 20] >>"
      " << /Subtype /Widget /T (filled) /V (a&b) /DA (1 0 0 rg) /Rect [0 0 100 20] >>]";
  TAnnotated plain(fields);
  const String html = plain.Write();
  EXPECT_EQ(html.find(u"name=\"empty\""), String::npos) << qvx::StringToUtf8(html);
  // The rectangle's top is at 20 points, 26.67 pixels above the page's bottom, so top is 1122.5 -
  // 26.67 = 1095.83. Its width of 133.33 pixels is written as 133.
  EXPECT_NE(html.find(u"<button class=\"pdfformfield\" name=\"ok\" style=\"margin:0;position:absolute;left:0px;"
                      u"top:1095.83px;width:133px;\">Press &lt;me&gt;</button>"),
            String::npos)
      << qvx::StringToUtf8(html);
  EXPECT_EQ(html.find(u"signed"), String::npos) << qvx::StringToUtf8(html);
  EXPECT_NE(html.find(u"width:133px;color:#ff0000;\">a&amp;b</p>"), String::npos) << qvx::StringToUtf8(html);

  // Write finishes the output, so the second setting gets a fixture of its own. With editable
  // fields the empty text field must appear, since a reader could fill it in.
  TAnnotated editable(fields);
  editable.Options.EditableFields = true;
  const String inputs = editable.Write();
  EXPECT_NE(inputs.find(u"<input type=\"text\" class=\"pdfformfield\" name=\"empty\""), String::npos) << qvx::StringToUtf8(inputs);
  EXPECT_NE(inputs.find(u"value=\"\"/>"), String::npos) << qvx::StringToUtf8(inputs);
}

TEST(PDFAnnotations, FormFieldsShowTheirState)
{
  struct TCase {
    const char* Field;
    const char16_t* Shown;     // as text
    const char16_t* Control;   // as a form control; empty: none
  };
  // The type Btn covers three controls that only the flags tell apart: 32768 is 1 << 15, flag 16,
  // and 65536 is 1 << 16, flag 17. For the choice field 2097152 is 1 << 21, flag 22, which allows
  // several values, joined here by a comma and a blank.
  const TCase cases[] = {
      // A check box shows its caption in ZapfDingbats unless it is off.
      {"/FT /Btn /V /Yes /AS /Yes /MK << /CA (4) >>", u">\u2714</p>", u"<input type=\"checkbox\" class=\"pdfformfield\" name=\"f\""},
      {"/FT /Btn /V /Off /AS /Off /MK << /CA (4) >>", nullptr, u"<input type=\"checkbox\" class=\"pdfformfield\" name=\"f\""},
      // A radio button (flag 16) of the caption "l" shows a dot.
      {"/FT /Btn /Ff 32768 /AS /1 /MK << /CA (l) >>", u">\u25CF</p>", u" checked=\"checked\"/>"},
      // A push button (flag 17) keeps its caption.
      {"/FT /Btn /Ff 65536 /MK << /CA (4) >>", u">4</button>", u">4</button>"},
      // A choice field shows its value like a text field; a list its chosen values.
      {"/FT /Ch /Opt [(A) (B)] /V (B)", u">B</p>", u" value=\"B\"/>"},
      {"/FT /Ch /Ff 2097152 /Opt [(A) (B) (C)] /V [(A) (C)]", u">A, C</p>", u" value=\"A, C\"/>"},
  };
  for (const TCase& c : cases) {
    const std::string field = std::string("[<< /Subtype /Widget /T (f) /Rect [0 0 20 20] ") + c.Field + " >>]";
    TAnnotated plain(field);
    const String html = plain.Write();
    // A null Shown means that the field leaves no element at all, not merely an empty one, so the
    // search is for the class that form fields carry.
    if (c.Shown)
      EXPECT_NE(html.find(c.Shown), String::npos) << c.Field << ' ' << qvx::StringToUtf8(html);
    else
      EXPECT_EQ(html.find(u"pdfformfield"), String::npos) << c.Field << ' ' << qvx::StringToUtf8(html);
    TAnnotated controls(field);
    controls.Options.EditableFields = true;
    const String inputs = controls.Write();
    EXPECT_NE(inputs.find(c.Control), String::npos) << c.Field << ' ' << qvx::StringToUtf8(inputs);
  }
  // Only a check box that is on is checked.
  TAnnotated off("[<< /Subtype /Widget /FT /Btn /T (f) /AS /Off /Rect [0 0 20 20] >>]");
  off.Options.EditableFields = true;
  // The word is looked for anywhere in the output. The type "checkbox" does not contain "checked",
  // so a control that is off cannot match by accident.
  EXPECT_EQ(off.Write().find(u"checked"), String::npos);
}

TEST(PDFAnnotations, TheDefaultAppearanceGivesSizeAndColour)
{
  TRun run;
  // Null resources are accepted where the appearance names no font. In the second call 12 points
  // become 12 × 4 / 3 = 16 pixels, and the size is written ahead of the colour although the order
  // of operators decides nothing.
  EXPECT_EQ(PDFFieldStyle("1 0 0 rg", run.Output, nullptr), u"color:#ff0000;");
  TPDFObjectPtr resources = Parse("<< /Font << /F1 << /Type /Font >> >> >>");
  EXPECT_EQ(PDFFieldStyle("/F1 12 Tf 0 g", run.Output, dynamic_cast<TPDFDictionary*>(resources.get())),
            u"font-size:16px;color:#000000;");
}

TEST(PDFAnnotations, FreeTextBecomesAPositionedBlock)
{
  TAnnotated page("[<< /Subtype /FreeText /Rect [0 0 100 20] /RC (<body style=\"color:red\"><p>Note</p></body>) >>]");
  const String html = page.Write();
  EXPECT_NE(html.find(u"<div"), String::npos) << qvx::StringToUtf8(html);
  EXPECT_NE(html.find(u"ann xfreetext"), String::npos) << qvx::StringToUtf8(html);
  // The style of the rich text's body is carried over to the block, after the block's own
  // position, and the paragraph inside keeps its markup.
  EXPECT_NE(html.find(u"position:absolute;left:0px;top:1088px;color:red"), String::npos) << qvx::StringToUtf8(html);
  EXPECT_NE(html.find(u"<p>Note</p>"), String::npos) << qvx::StringToUtf8(html);
}

TEST(PDFAnnotations, TextStringsByTheirByteOrderMark)
{
  // The length is passed explicitly because the strings hold zero bytes, at which a plain C string
  // would end. The first two are UTF-16 in either byte order and the third is UTF-8.
  EXPECT_EQ(DecodePDFTextString(RawByteString("\xFE\xFF\x00H\x00i", 6)), u"Hi");
  EXPECT_EQ(DecodePDFTextString(RawByteString("\xFF\xFEH\x00i\x00", 6)), u"Hi");
  EXPECT_EQ(DecodePDFTextString("\xEF\xBB\xBF\xC3\xA9"), u"\u00e9");
  // Without a byte order mark the bytes are single characters, and a zero byte among them becomes
  // a blank.
  EXPECT_EQ(DecodePDFTextString(RawByteString("a\0b", 3)), u"a b");
  EXPECT_EQ(DecodePDFTextString(""), u"");
}

// ---------------------------------------------------------------- hostile

TEST(PDFHostileContent, UnknownOperatorsAndShortOperandsArePassedOver)
{
  // Each content ends in the same good rectangle, so one record with that rectangle proves three
  // things: the bad operator drew nothing, its left-over operands did not reach the next operator,
  // and the red fill survived. "5 5 5 re" lacks one operand and "1 2 3 4 5 c" lacks one of six.
  for (const char* content : {"1 0 0 rg foo 0 0 10 10 re f", "1 0 0 rg BX foo 2 bar EX 0 0 10 10 re f",
                              "1 0 0 rg 5 5 5 re 0 0 10 10 re f", "1 0 0 rg 3 m 4 l 1 2 3 4 5 c 0 0 10 10 re f"}) {
    TRun run;
    run.Go(content);
    ASSERT_EQ(run.Output.Records.size(), 1u) << content;
    EXPECT_EQ(run.Output.Records[0].Body, InPixels([](THtCustomPath& p) { p.AddRectangle(0, 0, 10, 10); }, {}))
        << content;
  }
}

TEST(PDFHostileContent, DashArraysPathsAndOperandsAreBounded)
{
  TRun run;
  std::string dash = "[";
  for (int i = 0; i < 100000; ++i) dash += "1 ";
  run.Go(dash + "] 0 d");
  EXPECT_EQ(run.State().DashArray.size(), TPDFProcessor::kMaxDashCount);

  std::string path = "0 0 m ";
  // Each turn adds two records, so the loop passes the bound by about twenty. The count must stop
  // exactly at it, and the lines beyond it are dropped.
  for (int i = 0; i < TPDFProcessor::kMaxPathRecords / 2 + 10; ++i) path += "1 0 l 0 1 l ";
  run.Go(path);
  EXPECT_EQ(run.Processor->Path().Count(), TPDFProcessor::kMaxPathRecords);
}

TEST(PDFHostileContent, ClipChangesCostLinearWorkAndNestToTheirBound)
{
  std::string content;
  // Each turn clips again without a save or restore, so the clips pile up one inside the other. If
  // each change walked all earlier clips, the work would grow with the square of their number.
  for (int i = 0; i < 3000; ++i) content += std::to_string(i) + " 0 1 1 re W n ";
  TRun run;
  run.Go(content);
  EXPECT_EQ(run.Output.ClipDepth, TPDFOutput::kMaxClipDepth);
  const String svg = run.Finished();
  EXPECT_EQ(Count(svg, u"<clipPath"), static_cast<std::size_t>(TPDFOutput::kMaxClipDepth - 1))
      << "the last clip stays pending, as nothing is drawn in it";
}

TEST(PDFHostileContent, FormsThatDrawThemselvesStopAtTheirBound)
{
  // Form 5 draws itself; form 6 draws form 7 twice, 7 draws 6 twice.
  std::map<int, std::string> objects = {
      {4, Stream("/A Do /B Do 1 0 0 rg 0 0 5 5 re f")},
      {5, "<< /Subtype /Form /Resources << /XObject << /A 5 0 R >> >> /Length 21 >>\nstream\n0 0 1 rg 0 0 1 1 re f /A Do\nendstream"},
      {6, "<< /Subtype /Form /Resources << /XObject << /C 7 0 R >> >> /Length 11 >>\nstream\n/C Do /C Do\nendstream"},
      {7, "<< /Subtype /Form /Resources << /XObject << /B 6 0 R >> >> /Length 11 >>\nstream\n/B Do /B Do\nendstream"},
  };
  // Form 6 runs form 7 twice and 7 runs 6 twice, so the number of runs doubles at each level, 2,
  // 4, 8, and has no end of its own. The page draws its red square after both forms, so the square
  // appears only if control comes back to the page's content.
  auto forms = OnePage("/Contents 4 0 R /Resources << /XObject << /A 5 0 R /B 6 0 R >> >>", objects);
  const String html = forms->GetPage(0).GetHTML();
  EXPECT_NE(html.find(u"fill=\"#0000ff\""), String::npos) << "the self-drawing form draws once";
  EXPECT_NE(html.find(u"fill=\"#ff0000\""), String::npos) << "the page goes on after its forms";
}

TEST(PDFHostileContent, FormsDrawingEachOtherManyTimesStopAtTheBudget)
{
  // Forms 5 to 44 each draw the next twice: 2^40 runs without a bound.
  std::map<int, std::string> objects = {{4, Stream("/F Do 1 0 0 rg 0 0 5 5 re f")}};
  // Each form names only its successor, so none of the forty refers back to itself. A check for
  // forms that are already running finds nothing here, and only a limit on depth or total work can
  // end it.
  for (int n = 5; n < 45; ++n)
    objects[n] = "<< /Subtype /Form /Resources << /XObject << /F " + std::to_string(n + 1) +
                 " 0 R >> >> /Length 11 >>\nstream\n/F Do /F Do\nendstream";
  objects[45] = "<< /Subtype /Form /Length 18 >>\nstream\n0 0 1 1 re f\nendstream";
  auto doc = OnePage("/Contents 4 0 R /Resources << /XObject << /F 5 0 R >> >>", objects);
  const String html = doc->GetPage(0).GetHTML();
  // How much gets drawn depends on the limits, so only the closing tag is checked. The main point
  // is that the call returns, and with a complete SVG.
  EXPECT_NE(html.find(u"</svg>"), String::npos);
}

TEST(PDFHostileContent, AContentsArrayOfManyEmptyStreamsIsRead)
{
  std::map<int, std::string> objects;
  std::string refs;
  for (int i = 0; i < 10000; ++i) {
    objects[10 + i] = Stream("");
    refs += std::to_string(10 + i) + " 0 R ";
  }
  auto doc = OnePage("/Contents [" + refs + "]", objects);
  TPDFPage& page = doc->GetPage(0);
  page.LoadContent();
  // Empty streams add no separating blank, so ten thousand of them still join to an empty string.
  EXPECT_TRUE(page.Content.empty());
  EXPECT_NE(page.GetHTML().find(u"</svg>"), String::npos);
}

// A stream object of Data deflated.
std::string DeflatedStream(const std::string& Data)
{
  // Packed bytes can hold any value, zero included, so Length is taken from their real size and
  // the string is built from iterators; going through a C string would cut the stream at the first
  // zero.
  TBytes packed;
  THtZIP::ZCompress(TBytes(Data.begin(), Data.end()), packed);
  return "<< /Filter /FlateDecode /Length " + std::to_string(packed.size()) + " >>\nstream\n" +
         std::string(packed.begin(), packed.end()) + "\nendstream";
}

// 20,000 runs of a form (each costs 256 operators and more), then a red
// square: deflated to a few hundred bytes, the content buys little more than
// the base of operators, and the page stops before the square, shortened;
// the same bytes stored plainly buy enough.
TEST(PDFHostileContent, OperatorsAreGrantedByTheContentsRawBytes)
{
  // The stored content is 20,000 × 6 bytes for "/F Do " plus 21 for the square, a little over
  // 120,000 bytes. The form holds only the operator n, so its runs cost work but draw nothing.
  std::string content;
  for (int i = 0; i < 20'000; ++i) content += "/F Do ";
  content += "1 0 0 rg 0 0 5 5 re f";
  for (const bool deflated : {true, false}) {
    const RawByteString file =
        MakePDF({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                 {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                 {3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /XObject << /F 5 0 R >> >> >>"},
                 {4, deflated ? DeflatedStream(content) : Stream(content)},
                 {5, "<< /Subtype /Form /Length 1 >>\nstream\nn\nendstream"}});
    // The budget is sized from the file's raw bytes, so the same drawing gets more room when
    // stored plainly. The scope must be open before the document is loaded and drawn, and it ends
    // with each turn of the loop, so the two variants do not share a budget.
    qvx::TWorkBudget budget(file.size());
    const qvx::TWorkBudgetScope scope(budget);
    const String html = LoadPDF(file)->GetPage(0).GetHTML();
    // Both checks compare two truth values: the square is missing, and the budget reports a
    // shortened result, exactly when the content was deflated.
    EXPECT_EQ(html.find(u"#ff0000") == String::npos, deflated) << "deflated: " << deflated;
    EXPECT_EQ(budget.Shortened(), deflated) << "deflated: " << deflated;
  }
}

// The decoded content is not kept: drawn again, the page decodes it again.
TEST(PDFHostileContent, APagesContentIsFreedAfterThePage)
{
  // One stream is stored plainly and one is deflated, so both ways of obtaining the data have to
  // release it. The second stream draws with the colour set by the first, so the blue square shows
  // that both were read.
  auto doc = OnePage("/Contents [4 0 R 5 0 R]", {{4, Stream("0 0 1 rg")}, {5, DeflatedStream("0 0 5 5 re f")}});
  TPDFPage& page = doc->GetPage(0);
  // The second pass is the real proof: it starts with both streams emptied and not marked as
  // decoded, and must still give the same square.
  for (int pass = 1; pass <= 2; ++pass) {
    EXPECT_NE(page.GetHTML().find(u"fill=\"#0000ff\""), String::npos) << "pass " << pass;
    EXPECT_TRUE(page.Content.empty());
    for (const std::uint32_t number : {4u, 5u}) {
      auto* stream = dynamic_cast<TPDFStreamObject*>(ResolvePDFObject(doc->GetObject(number)));
      ASSERT_NE(stream, nullptr);
      EXPECT_TRUE(stream->Data.empty()) << "stream " << number << ", pass " << pass;
      EXPECT_FALSE(stream->Decoded) << "stream " << number << ", pass " << pass;
    }
  }
  page.GetPageText();
  EXPECT_TRUE(dynamic_cast<TPDFStreamObject*>(ResolvePDFObject(doc->GetObject(5)))->Data.empty())
      << "the text loop frees it too";
}

// A budget with room for the first page only: the pages before the one that
// does not fit are the document's first part; with none, nothing is shown.
TEST(PDFHostileContent, WhereTheBudgetEndsThePagesBeforeItAreTheFirstPart)
{
  const std::string blueSquare = "0 0 1 rg 0 0 5 5 re f";
  // A mebibyte of blanks packs into little space but unpacks to 1,048,576 bytes, four times the
  // 262,144 bytes of kRoom, so decoding it has to break the budget.
  const std::string megabyte = DeflatedStream(std::string(std::size_t{1} << 20, ' ') + "1 0 0 rg 0 0 5 5 re f");
  const auto pages = [&](std::vector<std::string> Contents) {
    std::map<int, std::string> objects = {{1, "<< /Type /Catalog /Pages 2 0 R >>"}};
    std::string kids;
    for (std::size_t i = 0; i < Contents.size(); ++i) {
      // Page i is object 3 + 2i and its content the object after it: the first page is 3 with
      // content 4, the second 5 with content 6. Objects 1 and 2 stay free for the catalog and the
      // tree.
      const int page = 3 + 2 * static_cast<int>(i);
      objects[page] = "<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(page + 1) + " 0 R >>";
      objects[page + 1] = Contents[i];
      kids += std::to_string(page) + " 0 R ";
    }
    objects[2] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(Contents.size()) + " >>";
    return LoadPDF(MakePDF(objects));
  };
  constexpr std::uint64_t kRoom = 256 << 10;

  auto two = pages({Stream(blueSquare), megabyte});
  qvx::TWorkBudget budget(0);
  // Spending all but kRoom leaves a known remainder whatever limit the budget sets itself. The
  // document was loaded before the scope opens, so only the drawing draws on that remainder.
  budget.Charge(budget.Limit() - kRoom);
  {
    const qvx::TWorkBudgetScope scope(budget);
    const String html = two->GetHTML();
    EXPECT_NE(html.find(u"fill=\"#0000ff\""), String::npos);
    // Page ids count from 0, so pdfpage1 is the second page. Not even its empty frame may appear.
    EXPECT_EQ(html.find(u"pdfpage1"), String::npos) << "the second page is left out whole";
  }
  EXPECT_TRUE(budget.Shortened());

  auto one = pages({megabyte});
  qvx::TWorkBudget spent(0);
  spent.Charge(spent.Limit() - kRoom);
  // The first scope was closed with its block, so this budget is the only one in force. Here the
  // very first page does not fit, and with no page to show, the call throws instead of returning
  // an empty document.
  const qvx::TWorkBudgetScope scope(spent);
  EXPECT_THROW(one->GetHTML(), qvx::EWorkBudgetExceeded);
}

// ---------------------------------------------------------------- text runs

// F1: Helvetica with empty widths (the missing width, 500, each); F2 and F3:
// other families whose space is 278 wide.
const char* const kTextFonts =
    "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding"
    " /Widths [] /FontDescriptor << /MissingWidth 500 >> >>"
    " /F2 << /Type /Font /Subtype /TrueType /BaseFont /Verdana /FirstChar 32 /Widths [278] >>"
    " /F3 << /Type /Font /Subtype /TrueType /BaseFont /Georgia /FirstChar 32 /Widths [278] >> >> >>";

String TextOf(TRun& Run)
{
  Run.Output.Finish();
  return Run.Output.TextLayer.ToString();
}

String ShownText(const std::string& Content, const THtMatrixData& Matrix = PageMatrix())
{
  TRun run(kTextFonts);
  run.Go(Content, Matrix);
  return TextOf(run);
}

TEST(PDFText, OneWordIsOneElementPlacedByXAndY)
{
  const String text = ShownText("BT /F1 10 Tf 100 700 Td (Hello) Tj ET");
  EXPECT_EQ(Count(text, u"<text "), 1u);
  // 700 points up is 1122.5 - 700 × 4 / 3 = 189.17 pixels down, and 100 points across is 133.33;
  // both are written with one decimal. A word without shifts is placed by x alone and needs no dx
  // list.
  EXPECT_NE(text.find(u" y=\"189.2\" x=\"133.3\">Hello</text>"), String::npos) << qvx::StringToUtf8(text);
  EXPECT_EQ(text.find(u"dx="), String::npos);
}

TEST(PDFText, TJNumbersBecomeShiftsBeforeTheirCharacter)
{
  // -120 thousandths of 10 pt at 1.3333 pixels a point.
  const String text = ShownText("BT /F1 10 Tf 100 700 Td [(W) 120 (orld)] TJ ET");
  EXPECT_EQ(Count(text, u"<text "), 1u);
  // When there are shifts, the start moves into the dx list as its first value, so there is no x.
  // The second value belongs to the "o"; the characters after it need no entry.
  EXPECT_NE(text.find(u" dx=\"133.3 -1.6\">World</text>"), String::npos) << qvx::StringToUtf8(text);
}

TEST(PDFText, StringsOnOneBaselineJoinWhenClose)
{
  struct TCase {
    const char* Move;
    std::size_t Elements;
  };
  // "ab" is 10 pt wide: the second string starts 2 pt, then 100 pt, after it.
  const TCase cases[] = {{"12 0 Td", 1}, {"110 0 Td", 2}, {"12 5 Td", 2}};
  for (const TCase& c : cases) {
    const String text = ShownText(std::string("BT /F1 10 Tf 100 700 Td (ab) Tj ") + c.Move + " (cd) Tj ET");
    EXPECT_EQ(Count(text, u"<text "), c.Elements) << c.Move << ' ' << qvx::StringToUtf8(text);
  }
}

TEST(PDFText, ARotatedMatrixPlacesByTransformAtTheFontSize)
{
  TRun run(kTextFonts);
  // The matrix turns the text by a quarter, which x and y cannot express. The font size stays at
  // 10, so the scale from points to pixels has to be part of the transform.
  run.Go("BT /F1 10 Tf 0 1 -1 0 100 700 Tm (Up) Tj ET", PageMatrix());
  const String text = TextOf(run);
  EXPECT_NE(text.find(u" transform=\""), String::npos) << qvx::StringToUtf8(text);
  EXPECT_EQ(text.find(u" x=\""), String::npos);
  EXPECT_NE(run.Styles.GetStyleSheetText().find(u"font-size:10px;"), String::npos);
}

TEST(PDFText, MarkupCharactersAreEncoded)
{
  const String text = ShownText("BT /F1 10 Tf 100 700 Td (a<b&c) Tj ET");
  EXPECT_NE(text.find(u">a&lt;b&amp;c</text>"), String::npos) << qvx::StringToUtf8(text);
}

TEST(PDFText, ABlankInAnotherFontOfEqualSpaceWidthJoinsTheRun)
{
  // A blank shows no glyph, so it does not matter which font it comes from as long as it is
  // equally wide; both fonts give code 32 a width of 278. Starting a new run for it would split
  // one line into three elements.
  const String text = ShownText("BT /F2 10 Tf 100 700 Td (ab) Tj /F3 10 Tf ( ) Tj /F2 10 Tf (cd) Tj ET");
  EXPECT_EQ(Count(text, u"<text "), 1u) << qvx::StringToUtf8(text);
  EXPECT_NE(text.find(u">ab cd</text>"), String::npos);
  // A blank in Helvetica (500 wide) starts a run of its own.
  EXPECT_EQ(Count(ShownText("BT /F2 10 Tf 100 700 Td (ab) Tj /F1 10 Tf ( ) Tj ET"), u"<text "), 2u);
}

// The characters of a text layer's elements, joined.
String ElementText(const String& Layer)
{
  String text;
  // Assumes that no attribute contains ">", so the first one after the tag's start ends the tag.
  // The text stays as written, so encoded characters are returned encoded.
  for (std::size_t at = Layer.find(u"<text "); at != String::npos; at = Layer.find(u"<text ", at + 1)) {
    const std::size_t open = Layer.find(u'>', at) + 1;
    text += Layer.substr(open, Layer.find(u"</text>", open) - open);
  }
  return text;
}

TEST(PDFText, WordGapsBecomeBlanks)
{
  // G1: Helvetica's own widths (its blank 278 wide); F1: every code 500 wide.
  const std::string helvetica =
      "<< /Font << /G1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
      " /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding /Widths []"
      " /FontDescriptor << /MissingWidth 500 >> >> >> >>";
  TRun words(helvetica);
  words.Go("BT /G1 12 Tf 72 700 Td [(Thomas) -333 (Leonard) -20 (,) -333 (1.) -500 (Intro) 15 (duction)] TJ ET",
           PageMatrix());
  const String layer = TextOf(words);
  EXPECT_EQ(ElementText(layer), u"Thomas Leonard, 1. Introduction") << qvx::StringToUtf8(layer);
  // The blank moves nothing; the shift after it loses the blank's 278 / 1000 × 12 pt:
  // (4 - 3.336) and (6 - 3.336) pt at 1.3333 pixels a point.
  EXPECT_NE(layer.find(u" dx=\"96 0 0 0 0 0 0 .9 "), String::npos) << qvx::StringToUtf8(layer);
  EXPECT_NE(layer.find(u" 0 3.6 "), String::npos) << qvx::StringToUtf8(layer);

  struct TCase {
    const char* Content;
    const char16_t* Text;
  };
  // "ab" in F1 at 12 pt is 12 pt wide.
  const TCase cases[] = {
      {"BT /F1 12 Tf 72 700 Td (ab) Tj 13 0 Td (cd) Tj ET", u"abcd"},       // shows 1 pt apart
      {"BT /F1 12 Tf 72 700 Td (ab) Tj 42 0 Td (cd) Tj ET", u"ab cd"},      // 30 pt apart
      {"BT /F1 12 Tf 72 700 Td [(ab) 300 (cd)] TJ ET", u"abcd"},            // backward
      {"BT /F1 12 Tf 72 700 Td [(ab ) -500 (cd) -500 ( ef)] TJ ET", u"ab cd ef"},  // beside blanks
      {"BT /F1 12 Tf 72 700 Td [(ab) -100 (cd)] TJ ET", u"abcd"},           // kerning
  };
  for (const TCase& c : cases) {
    TRun run(helvetica);
    run.Go(c.Content, PageMatrix());
    EXPECT_EQ(ElementText(TextOf(run)), String(c.Text)) << c.Content;
  }

  // A font whose codes show moved by an offset is no Unicode text: no blank.
  TRun offset({{10, "<< /Font << /F1 11 0 R >> >>"},
               {11, "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Face /FirstChar 97 /LastChar 100"
                    " /Widths [500 500 500 500] /FontDescriptor << /FontFile2 12 0 R >> >>"},
               {12, Stream("program")}});
  // The shift is a full em, 12 points, which would surely be a word gap in a font with real text.
  // This font has an embedded program but neither an encoding nor a ToUnicode map.
  offset.Go("BT /F1 12 Tf 72 700 Td [(ab) -1000 (cd)] TJ ET", PageMatrix());
  EXPECT_EQ(Count(ElementText(TextOf(offset)), u" "), 0u);
}

TEST(PDFText, RunsOutsideARectangularClipAreNotWritten)
{
  // The prefix leaves the text object open, and each line below completes it. The clip ends at 50
  // points, so text at 300 lies wholly beyond it and text at 10 starts inside.
  const std::string clip = "0 0 50 50 re W n BT /F1 10 Tf ";
  EXPECT_EQ(Count(ShownText(clip + "300 300 Td (far) Tj ET"), u"<text "), 0u);
  EXPECT_EQ(Count(ShownText(clip + "10 10 Td (near) Tj ET"), u"<text "), 1u);
}

TEST(PDFText, LongStringsSplitIntoRunsWithinTheAdvanceSlots)
{
  // One string longer than a run holds, then 3,000 strings in one TJ.
  std::string content = "BT /F1 1 Tf 0 0 Td (" + std::string(20000, 'x') + ") Tj ET BT /F1 1 Tf 0 0 Td [";
  for (int i = 0; i < 3000; ++i) content += "(abc) ";
  content += "] TJ ET";
  TRun run(kTextFonts);
  run.Go(content, PageMatrix());
  const String text = TextOf(run);
  std::size_t shown = 0;
  // The records are measured one by one because the limit holds for each run. The strings contain
  // no character that needs encoding, so the length of the body's text is the number of characters
  // shown.
  for (const TPDFRec& rec : run.Output.Records) {
    const std::size_t open = rec.Body.find(u'>') + 1;
    const std::size_t characters = rec.Body.rfind(u"</text>") - open;
    EXPECT_LE(characters, static_cast<std::size_t>(TPDFOutput::kMaxRunChars));
    shown += characters;
  }
  // The 3,000 strings of three characters all appear, 9,000 in total, spread over as many runs as
  // they need. The single string of 20,000 contributes only as many characters as one run holds.
  EXPECT_EQ(shown, static_cast<std::size_t>(TPDFOutput::kMaxRunChars + 9000));
  EXPECT_GE(Count(text, u"<text "), 3u);
}

TEST(PDFText, VerticalTextRunsDown)
{
  // Three CIDs of 1000 thousandths at 10 pt from (100, 700): each glyph's
  // baseline starts half its width left of and DW2's origin height below the
  // pen, and the pen goes down by DW2's advance (TJ numbers move it further).
  const std::string toUnicode =
      "1 begincodespacerange <0000> <FFFF> endcodespacerange 3 beginbfchar <0001> <7E26> <0002> <66F8> <0003> <304D> endbfchar";
  // Maps each two-byte code to the CID of the same number. Only the WMode entry of object 7 makes
  // the "embedded" row vertical.
  const std::string vertical = "1 begincodespacerange <0000> <FFFF> endcodespacerange 1 begincidrange <0000> <FFFF> 0 endcidrange";
  struct TCase {
    const char* Title;
    std::string Encoding;
    std::string Metrics;
    const char* Shown;
    std::vector<const char16_t*> Elements;
    float PenY;  // the text matrix's y after the show, in points
  };
  // First row: the glyph starts 5 points left of the pen, (100 - 5) × 4 / 3 = 126.7, and 8.8
  // points below it, 1122.5 - 691.2 × 4 / 3 = 200.9. Each advance of 10 points adds 13.3 pixels
  // and three take the pen to 670. In the DW2 row the pen goes from 700 down 12 to 688, the TJ
  // number takes 5 more to 683, and the second glyph ends at 671.
  const TCase cases[] = {
      {"Identity-V", "/Identity-V", "", "<000100020003> Tj",
       {u" y=\"200.9\" x=\"126.7\">\u7E26</text>", u" y=\"214.2\" x=\"126.7\">\u66F8</text>",
        u" y=\"227.6\" x=\"126.7\">\u304D</text>"},
       670},
      {"DW2 and TJ", "/Identity-V", "/DW2 [900 -1200]", "[<0001> 500 <0002>] TJ",
       {u" y=\"201.2\" x=\"126.7\">\u7E26</text>", u" y=\"223.8\" x=\"126.7\">\u66F8</text>"}, 671},
      // CID 1 from W2's list, CID 2 from its range (origin 3 pt right of its baseline's start).
      {"W2", "/Identity-V", "/W2 [1 [-1200 400 900] 2 3 -500 300 880]", "<00010002> Tj",
       {u" y=\"201.2\" x=\"128\">\u7E26</text>", u" y=\"216.9\" x=\"129.3\">\u66F8</text>"}, 683},
      {"embedded WMode 1", "7 0 R", "", "<00010002> Tj",
       {u" y=\"200.9\" x=\"126.7\">\u7E26</text>", u" y=\"214.2\" x=\"126.7\">\u66F8</text>"}, 680},
      {"Identity-H", "/Identity-H", "", "<00010002> Tj", {u" y=\"189.2\" x=\"133.3\">\u7E26\u66F8</text>"}, 700},
  };
  for (const TCase& c : cases) {
    TRun run({{10, "<< /Font << /V1 11 0 R >> >>"},
              {11, "<< /Type /Font /Subtype /Type0 /BaseFont /Demo /Encoding " + c.Encoding +
                       " /ToUnicode 6 0 R /DescendantFonts [<< /Subtype /CIDFontType2 /DW 1000 " + c.Metrics + " >>] >>"},
              {6, Stream(toUnicode)},
              {7, "<< /Type /CMap /WMode 1 /Length " + std::to_string(vertical.size()) + " >>\nstream\n" + vertical +
                      "\nendstream"}});
    run.Go("BT /V1 10 Tf 100 700 Td " + std::string(c.Shown), PageMatrix());
    // The pen is checked apart from the glyphs, as a wrong last advance would show in no element.
    // For W2 it goes down 12 points for CID 1 and 5 for CID 2, so 700 ends as 683; horizontal text
    // leaves y at 700.
    EXPECT_NEAR(run.State().TextMatrix.a32(), c.PenY, 0.01f) << c.Title;
    const String text = TextOf(run);
    // Vertical glyphs each get an element of their own, because a run's characters advance along
    // x. The Identity-H row keeps both characters in one.
    EXPECT_EQ(Count(text, u"<text "), c.Elements.size()) << c.Title << ' ' << qvx::StringToUtf8(text);
    for (const char16_t* element : c.Elements)
      EXPECT_NE(text.find(element), String::npos) << c.Title << ' ' << qvx::StringToUtf8(text);
  }
  // The text road reads a column as one line, its pen going down alike.
  TRun plain({{10, "<< /Font << /V1 11 0 R >> >>"},
              {11, "<< /Type /Font /Subtype /Type0 /BaseFont /Demo /Encoding /Identity-V /ToUnicode 6 0 R"
                   " /DescendantFonts [<< /Subtype /CIDFontType2 /DW 1000 >>] >>"},
              {6, Stream(toUnicode)}});
  plain.Content = "BT /V1 10 Tf 100 700 Td <000100020003> Tj ET";
  plain.Processor = std::make_unique<TPDFProcessor>(plain.Content, plain.Output, plain.FileResources);
  // The flag has to be set after the processor is built and before it runs, so the steps are done
  // by hand here instead of through Go.
  plain.Processor->TextOnly = true;
  plain.Processor->Run(PageMatrix());
  EXPECT_EQ(plain.Output.PlainText, u"\u7E26\u66F8\u304D");
  EXPECT_NEAR(plain.State().TextMatrix.a32(), 670, 0.01f);
}

// ---------------------------------------------------------------- fonts

TPDFFont FontOf(const std::string& Dictionary, std::uint32_t Number = 0)
{
  TPDFObjectPtr object = Parse(Dictionary);
  auto* dictionary = dynamic_cast<TPDFDictionary*>(object.get());
  // A parsed dictionary belongs to no file and has no object number, so the caller supplies one;
  // it can end up in the family name.
  dictionary->Number = Number;
  // The parsed object dies when this function returns and the font outlives it, so the tests count
  // on the font having taken what it needs while being constructed.
  return TPDFFont(*dictionary);
}

String Decoded(const TPDFFont& Font, const RawByteString& Bytes)
{
  String text;
  std::vector<std::uint32_t> codes;
  Font.DecodeString(Bytes, text, codes);
  return text;
}

TEST(PDFFont, FamilyIsTheNameBeforeTheDashAndTheObjectNumber)
{
  const TPDFFont font = FontOf(
      "<< /Subtype /TrueType /BaseFont /ABCDEF+Calibri-Bold /Encoding /WinAnsiEncoding /FontDescriptor << /FontFile2 9 0 R >> >>", 12);
  // The subset prefix and the style after the dash are dropped, and the object number is added, so
  // two embedded subsets of one family in a file do not share a name.
  EXPECT_EQ(font.FontName, u"Calibri12");
  EXPECT_FALSE(font.Bold) << "the program's glyphs are bold already";
  EXPECT_EQ(Decoded(font, "A\x80"), u"A\u20AC");
  // #27 is an apostrophe and #3B a semicolon, each turned into an underscore so that the name
  // cannot end a quoted CSS value. This font has no program, so the number 3 is not added and the
  // dash becomes a blank.
  EXPECT_EQ(FontOf("<< /BaseFont /Bad#27#3Bx-1 >>", 3).FontName, u"Bad__x 1");
  EXPECT_EQ(SafeFontFamily(u"a'b\"c</style>"), u"a_b_c__style_");
}

TEST(PDFFont, FontsWithoutProgramTakeASystemFamily)
{
  struct TCase {
    const char* Name;
    const char16_t* Family;
    bool Bold;
  };
  // A font without a program must be drawn by an installed one, so names are led to a known
  // family, even when it stands second as in Foo-Verdana. Nothing in the page supplies bold
  // glyphs, so Bold has to be set from the name. An unknown name stays, with its dash as a blank.
  const TCase cases[] = {{"Helvetica-Bold", u"Arial", true},     {"Times-Roman", u"Times New Roman", false},
                         {"Courier", u"Courier New", false},     {"Arial-BoldMT", u"Arial", true},
                         {"Foo-Verdana", u"Verdana", false},     {"Some-Font", u"Some Font", false}};
  for (const TCase& c : cases) {
    const TPDFFont font = FontOf(std::string("<< /Subtype /Type1 /BaseFont /") + c.Name + " >>");
    EXPECT_EQ(font.FontName, String(c.Family)) << c.Name;
    EXPECT_EQ(font.Bold, c.Bold) << c.Name;
  }
}

TEST(PDFFont, DifferencesRenameCodes)
{
  // A number sets the next code and the names then count up from it: 65 is the bullet, 66 A, 70
  // g123 and 71 f_i. Code 67 keeps its WinAnsi character, the unknown g123 leaves F alone, and f_i
  // is spelled out as two letters.
  const TPDFFont font =
      FontOf("<< /Subtype /Type1 /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /bullet /A 70 /g123 /f_i] >> >>");
  EXPECT_EQ(Decoded(font, "ABCFG"), u"\u2022AC" + String(1, u'F') + u"fi");
  // An unknown encoding name leaves the built-in one.
  EXPECT_EQ(Decoded(FontOf("<< /Subtype /Type1 /Encoding /NoSuchEncoding >>"), "A"), u"A");
}

TEST(PDFFont, WidthsOfSimpleAndCompositeFonts)
{
  // Code 66 is listed with a width of 0, which counts as not given, just like code 200 outside the
  // list; both take the missing width of 250.
  const TPDFFont simple = FontOf("<< /Subtype /TrueType /FirstChar 65 /Widths [700 0] /FontDescriptor << /MissingWidth 250 >> >>");
  EXPECT_EQ(simple.Width(65), 700);
  EXPECT_EQ(simple.Width(66), 250);
  EXPECT_EQ(simple.Width(200), 250);
  // Standard fonts without Widths: their own widths; Courier-Bold has no table
  // (the missing width, 500). Codes 30 and 31 carry fixed values; codes
  // without a glyph of their own, the no-break space and the soft hyphen are 0.
  const std::tuple<const char*, std::uint32_t, double> standard[] = {
      {"Helvetica-Oblique", 65, 667}, {"Helvetica", 32, 278},      {"Helvetica-Bold", 65, 722},
      {"Times-Roman", 32, 250},       {"Times-Italic", 65, 611},   {"Times-BoldItalic", 65, 667},
      {"Courier", 65, 600},           {"Courier-Bold", 65, 500},   {"Helvetica", 178, 333},
      {"Helvetica", 30, 905},         {"Helvetica-Bold", 31, -212}, {"Times-Roman", 30, 891},
      {"Times-BoldItalic", 31, -216}, {"Helvetica", 127, 0},       {"Arial", 160, 0},
      {"Times-Roman", 173, 0},        {"Helvetica-Bold", 157, 0},  {"Times", 29, 0}};
  for (const auto& [name, code, width] : standard)
    EXPECT_EQ(FontOf(std::string("<< /Subtype /Type1 /BaseFont /") + name + " >>").Width(code), width) << name << ' ' << code;
  // A width given in the file beats the built-in 667 of Helvetica's A.
  EXPECT_EQ(FontOf("<< /Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /Widths [900] >>").Width(65), 900);

  // Later entries of W replace earlier ones: the range over all CIDs sets 300 for CID 1 in place
  // of 500, and the last list then sets 1 and 2 for 65534 and 65535. Its third value would belong
  // to 65536, beyond the last CID, and is dropped, so 70000 has the default of 900.
  const TPDFFont composite = FontOf(
      "<< /Subtype /Type0 /DescendantFonts [<< /DW 900 /W [1 [500 600] 10 20 400 0 4294967295 300 65534 [1 2 3]] >>] >>");
  EXPECT_TRUE(composite.Composite);
  EXPECT_EQ(composite.Width(1), 300);  // the wide range came later
  EXPECT_EQ(composite.Width(70000), 900);
  EXPECT_EQ(composite.Width(65535), 2);
  // Without DW the default is 1000, as seen at CIDs 3 and 21, on either side of the ranges given.
  const TPDFFont w = FontOf("<< /Subtype /Type0 /DescendantFonts [<< /W [1 [500 600] 10 20 400] >>] >>");
  const double expected[][2] = {{1, 500}, {2, 600}, {10, 400}, {20, 400}, {21, 1000}, {3, 1000}};
  for (const auto& [cid, width] : expected) EXPECT_EQ(w.Width(static_cast<std::uint32_t>(cid)), width) << cid;

  // W2: a list past the last CID, a range ending before its start, a short
  // group and an overlap (the entry starting first stays) are passed over.
  const TPDFFont vertical = FontOf("<< /Subtype /Type0 /DescendantFonts [<< /DW 600 /W2 [4294967295 [-900 1 2] "
                                   "3 1 -700 0 0 10 20 -600 5 5 30 [-1 2] 15 40 -500 0 0 12 [-400 1 1]] >>] >>");
  // The range 15 to 40 overlaps 10 to 20 and is dropped whole, not trimmed, so CID 21 keeps the
  // default of -1000. CID 12 keeps -600 for the same reason.
  const std::pair<std::uint32_t, float> advances[] = {{0, -1000}, {3, -1000}, {10, -600}, {12, -600}, {20, -600},
                                                      {21, -1000}, {30, -1000}, {65535, -1000}};
  for (const auto& [cid, advance] : advances) EXPECT_EQ(vertical.VerticalMetrics(cid).Advance, advance) << cid;
  // Without an entry of its own, the origin is half the horizontal width, 600 / 2 = 300, and 880
  // high.
  EXPECT_EQ(vertical.VerticalMetrics(21).OriginX, 300);
  EXPECT_EQ(vertical.VerticalMetrics(21).OriginY, 880);
}


TEST(PDFFont, CodeOffsetsByTheCodeRange)
{
  // The sums show the limits. An offset that takes the first code to 33 serves while the last
  // lands no higher than 128, as 95 + 33 does. Otherwise the first code goes to 255: 1083 + 245 =
  // 1328 still fits, but 1074 + 255 = 1329 does not, and the codes move to the private-use area at
  // 0xE000. So do ranges whose last code is 0.
  const std::tuple<std::int64_t, std::int64_t, std::int64_t> cases[] = {
      {32, 126, 1}, {0, 95, 33}, {33, 33, 0}, {0, 96, 255}, {10, 1083, 245}, {0, 1074, 0xE000}, {0, 0, 0xE000}, {5, 0, 0xE000}};
  for (const auto& [first, last, offset] : cases) EXPECT_EQ(CodeOffsetFor(first, last), offset) << first << ' ' << last;
}

// ---------------------------------------------------------------- CMaps

THtCMap CMapOf(const std::string& Body, const std::string& Space = "1 begincodespacerange <0000> <FFFF> endcodespacerange\n")
{
  // Wraps the entries in the PostScript frame of a real CMap, so the parser also has to pass over
  // tokens that mean nothing to it. Space comes first, as it sets how wide the codes are; pass
  // another to vary or omit it.
  return ParsePDFCMap("/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n" + Space + Body +
                      "\nendcmap CMapName currentdict /CMap defineresource pop end end");
}

TEST(PDFCMap, CharactersAndRanges)
{
  const THtCMap fi = CMapOf("1 beginbfchar <0001> <00660069> endbfchar");
  ASSERT_EQ(fi.Count(), 1);
  EXPECT_EQ(fi.List()[0].Ligature, u"fi");
  const THtCMap emoji = CMapOf("1 beginbfchar <0002> <D83DDE00> endbfchar");
  // The two units are a surrogate pair: 0x10000 + 0x3D × 0x400 + 0x200 = 0x1F600. So four bytes
  // can mean one character, as here, or two, as in the "fi" above, which is kept as a ligature.
  EXPECT_EQ(emoji.Decode(2), 0x1F600u);
  const THtCMap range = CMapOf("1 beginbfrange <0020> <007E> <0020> endbfrange");
  ASSERT_EQ(range.Count(), 1);
  EXPECT_EQ(range.List()[0].CBase, 32u);
  EXPECT_EQ(range.Decode(0x41), 0x41u);
  const THtCMap listed = CMapOf("1 beginbfrange <0005> <0007> [<0041> <00420043>] endbfrange");
  // The range has three codes but the list only two entries, so code 7 gets no record.
  EXPECT_EQ(listed.Count(), 2);
  EXPECT_EQ(listed.Decode(5), 0x41u);
  const THtCMap cids = CMapOf("1 begincidrange <0000> <00FF> 100 endcidrange");
  EXPECT_EQ(cids.Decode(0), 100u);
  EXPECT_EQ(cids.Decode(0xFF), 355u);
  EXPECT_EQ(CMapOf("", "1 begincodespacerange <00> <FF> endcodespacerange").CodeSpaceBytes, 1);
  EXPECT_EQ(CMapOf("").CodeSpaceBytes, 2);
}

TEST(PDFCMap, HostileRangesAreClippedOrSkipped)
{
  // The code space is two bytes wide, so the end is cut to 0xFFFF and the range stays one record;
  // 2^32 codes are never walked.
  const THtCMap wide = CMapOf("1 beginbfrange <0000> <FFFFFFFF> <0041> endbfrange");
  ASSERT_EQ(wide.Count(), 1);
  EXPECT_EQ(wide.List()[0].CEnd, 0xFFFFu);
  EXPECT_EQ(CMapOf("1 beginbfrange <0010> <0005> <0041> endbfrange").Count(), 0);
  // 4,000 hex digits are 1,000 UTF-16 units, of which only the first kMaxCMapLigature are kept.
  const THtCMap long_ = CMapOf("1 beginbfchar <0001> <" + std::string(4000, '6') + "> endbfchar");
  ASSERT_EQ(long_.Count(), 1);
  EXPECT_EQ(long_.List()[0].Ligature.size(), kMaxCMapLigature);
  // A range that maps to several characters needs a record for each code, since its text changes
  // with the code. The number of codes therefore has a limit here, while a plain range costs one
  // record whatever its length.
  EXPECT_EQ(CMapOf("1 beginbfrange <0000> <FFFF> <00660069> endbfrange").Count(), static_cast<int>(kMaxLigatureRange));
  EXPECT_EQ(CMapOf("1 beginbfchar <0001> endbfchar 1 beginbfrange <0001> endbfrange").Count(), 0);
  // Ranges read before a later code space narrows the codes are clipped or dropped.
  const THtCMap late = CMapOf("2 beginbfrange <0000> <FFFFFFFF> <0041> <00010000> <0001FFFF> <0041> endbfrange\n"
                              "1 begincodespacerange <0000> <FF> endcodespacerange", "");
  EXPECT_EQ(late.CodeSpaceBytes, 2);
  ASSERT_EQ(late.Count(), 1);
  EXPECT_EQ(late.List()[0].CEnd, 0xFFFFu);
  // Code-space ranges are kept up to their bound; a range of unequal widths is none.
  std::string spaces;
  for (int i = 0; i < 100; ++i) spaces += "<00> <FF> ";
  EXPECT_EQ(CMapOf("", "100 begincodespacerange " + spaces + "<00> <FFFF> endcodespacerange").CodeSpaces.size(),
            kCMapMaxCodeSpaces);
  EXPECT_TRUE(CMapOf("", "1 begincodespacerange <00> <FFFF> endcodespacerange").CodeSpaces.empty());
}

TEST(PDFFont, ToUnicodeMapsGiveTheText)
{
  const std::string cmap =
      "1 begincodespacerange <0000> <FFFF> endcodespacerange 2 beginbfchar <0003> <0048> <0004> <00660069> endbfchar";
  auto doc = OnePage("/Contents 4 0 R /Resources << /Font << /T0 5 0 R >> >>",
                     {{4, Stream("BT /T0 10 Tf 100 700 Td <00030004> Tj ET")},
                      {5, "<< /Type /Font /Subtype /Type0 /BaseFont /Demo /Encoding /Identity-H /ToUnicode 6 0 R"
                          " /DescendantFonts [<< /Subtype /CIDFontType2 /DW 500 >>] >>"},
                      {6, Stream(cmap)}});
  const String html = doc->GetPage(0).GetHTML();
  EXPECT_NE(html.find(u">Hfi</text>"), String::npos) << qvx::StringToUtf8(html);
  // Without ToUnicode the codes become private-use characters.
  auto bare = OnePage("/Contents 4 0 R /Resources << /Font << /T0 5 0 R >> >>",
                      {{4, Stream("BT /T0 10 Tf 100 700 Td <00030004> Tj ET")},
                       {5, "<< /Type /Font /Subtype /Type0 /BaseFont /Demo /Encoding /Identity-H"
                           " /DescendantFonts [<< /Subtype /CIDFontType2 /DW 500 >>] >>"}});
  EXPECT_NE(bare->GetPage(0).GetHTML().find(u">\uE003\uE004</text>"), String::npos);
}

TEST(PDFFont, EncodingCMapsSplitMixedWidthCodesIntoCIDs)
{
  struct TCase {
    const char* Title;
    std::string Font;
    std::string Extra;  // object 6
    RawByteString Shown;
    std::vector<std::uint32_t> CIDs;
    String Text;
  };
  // Codes below 0x80 are one byte and the others two. CIDs count on from the range's start: 0x41
  // is 1 + (0x41 - 0x20) = 34 and 0x8001 is 500 + 1 = 501, the values that the "embedded" row
  // expects.
  const std::string cidCMap =
      "2 begincodespacerange <00> <7F> <8000> <FFFF> endcodespacerange "
      "2 begincidrange <20> <7E> 1 <8000> <80FF> 500 endcidrange";
  const std::string toUnicode =
      "2 begincodespacerange <00> <7F> <8000> <FFFF> endcodespacerange 2 beginbfchar <41> <0041> <8001> <4E00> endbfchar";
  const TCase cases[] = {
      // Shift-JIS: "A" one byte (CID 264), hiragana a two (0x82A0, CID 843); Adobe-Japan1 gives their Unicode.
      {"predefined", "/Encoding /90ms-RKSJ-H /DescendantFonts [<< /W [264 [600] 843 [1000]] "
                     "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> >>]",
       "", "A\x82\xA0" "A", {264, 843, 264}, u"A\u3042A"},
      // An embedded map of one- and two-byte codes; the text comes from the ToUnicode map by code.
      {"embedded", "/Encoding 6 0 R /ToUnicode 7 0 R /DescendantFonts [<< /W [34 [600] 501 [1000]] >>]", cidCMap,
       "A\x80\x01", {34, 501}, u"A\u4E00"},
      // A name that is no CMap leaves Identity: two-byte codes, the ToUnicode text.
      {"unknown name", "/Encoding /NoSuchCMap /ToUnicode 7 0 R /DescendantFonts [<< /W [65 [600]] >>]", "",
       RawByteString("\x00\x41\x80\x01", 4), {0x41, 0x8001}, u"A\u4E00"},
      // Without ToUnicode nor a known collection: private-use stand-ins of the CIDs.
      {"no Unicode", "/Encoding /90ms-RKSJ-H /DescendantFonts [<< >>]", "", "A", {264}, u"\uE108"},
  };
  for (const TCase& c : cases) {
    std::map<int, std::string> objects{{5, "<< /Type /Font /Subtype /Type0 /BaseFont /Demo " + c.Font + " >>"},
                                       {7, Stream(toUnicode)}};
    if (!c.Extra.empty()) objects[6] = Stream(c.Extra);
    auto doc = OnePage("", std::move(objects));
    const TPDFFont font(*dynamic_cast<TPDFDictionary*>(ResolvePDFObject(doc->GetObject(5))));
    String text;
    std::vector<std::uint32_t> codes;
    font.DecodeString(c.Shown, text, codes);
    EXPECT_EQ(codes, c.CIDs) << c.Title;
    EXPECT_EQ(text, c.Text) << c.Title;
    // Widths are the CIDs'.
    if (c.CIDs.size() > 1) {
      // The sum is 600 + 1000 in each row. In "unknown name" the 1000 is the default width, since
      // W lists only CID 65; the last row has a single CID and is skipped.
      EXPECT_EQ(font.CodesWidth({c.CIDs[0], c.CIDs[1]}), 1600) << c.Title;
    }
  }
}

TEST(PDFCMap, MapsComparedAndDuplicatesSeparated)
{
  // ToUnicode: 1 and 2 show "A", 3 "B"; 4 and 5 show blanks.
  const THtCMap toUnicode = CMapOf("3 beginbfchar <0001> <0041> <0002> <0041> <0003> <0042> endbfchar "
                                   "1 beginbfrange <0004> <0005> <0020> endbfrange 1 beginbfchar <0006> <00660069> endbfchar");
  THtCMap same, apart, missing;
  // "Same" and "apart" have equal character values and differ only in the glyph name of code 2, A
  // against A.alt. The comparison must therefore look at names, while SameCMapBases below looks at
  // values only and calls the two equal.
  for (std::uint32_t code = 1; code <= 3; ++code) {
    same.AddRec(code, code, code == 3 ? 0x42 : 0x41, {}, code == 3 ? u"B" : u"A");
    apart.AddRec(code, code, code == 3 ? 0x42 : 0x41, {}, code == 1 ? u"A" : code == 2 ? u"A.alt" : u"B");
  }
  missing.AddRec(9, 9, 0x43);
  for (THtCMap* map : {&same, &apart, &missing}) map->Sort();
  EXPECT_TRUE(MapsConsistent(toUnicode, same, 0));
  EXPECT_FALSE(MapsConsistent(toUnicode, apart, 0)) << "one character for two glyph names";
  EXPECT_TRUE(MapsConsistent(toUnicode, apart, 1)) << "code 2 lies beyond LastChar";
  EXPECT_FALSE(MapsConsistent(toUnicode, missing, 0)) << "an encoding code the ToUnicode map lacks";
  // A hostile map of many ranges over all codes walks each code once.
  std::string wide;
  // Two thousand ranges of 65,536 codes would be 131 million steps if each were walked by itself.
  for (int i = 0; i < 2000; ++i) wide += "<0000> <FFFF> <0041>\n";
  EXPECT_TRUE(MapsConsistent(CMapOf("2000 beginbfrange " + wide + "endbfrange"), THtCMap(), 0));

  EXPECT_TRUE(SameCMapBases(nullptr, nullptr));
  EXPECT_FALSE(SameCMapBases(&same, nullptr));
  EXPECT_TRUE(SameCMapBases(&same, &apart));
  EXPECT_FALSE(SameCMapBases(&same, &missing));

  // Code 2 repeats the character of code 1, so it gets a value of its own and the first user keeps
  // the plain letter. The flag selects what is added to the shift: the code, giving 0xE002, or the
  // record's index, which is 1 for the second record, giving 0xE001.
  const THtCMap other = SeparateDuplicateGlyphs(toUnicode, false, 0xE000);
  EXPECT_EQ(other.Decode(1), 0x41u);
  EXPECT_EQ(other.Decode(2), 0xE002u) << "the repeat moves to shift + code";
  EXPECT_EQ(other.Decode(3), 0x42u);
  EXPECT_EQ(other.List().back().Ligature, u"fi");
  EXPECT_EQ(other.CIDShift, 0xE000);
  EXPECT_EQ(SeparateDuplicateGlyphs(toUnicode, true, 0xE000).Decode(2), 0xE001u) << "Type 1: shift + range index";
}

TEST(PDFFont, ToUnicodeMapsThatMergeGlyphsTheEncodingKeepsApartAreLeftOut)
{
  // Both codes read as "A" in the ToUnicode map. The encoding decides whether that loses
  // something: names A and Alpha are two glyphs, so the map is dropped, while A twice is one glyph
  // and the map may stay.
  const std::string cmap = "1 begincodespacerange <00> <FF> endcodespacerange 2 beginbfchar <41> <0041> <42> <0041> endbfchar";
  const std::string program = "/FontDescriptor << /FontFile 7 0 R >>";
  auto font = [&](const std::string& Entries) {
    auto doc = OnePage("", {{5, "<< /Type /Font /Subtype /Type1 /BaseFont /Demo /LastChar 66 /ToUnicode 6 0 R " + Entries + " >>"},
                            {6, Stream(cmap)},
                            {7, Stream("program")}});
    // The document is local, so the text is decoded before the function returns and only the
    // string leaves it.
    return Decoded(TPDFFont(*dynamic_cast<TPDFDictionary*>(ResolvePDFObject(doc->GetObject(5)))), "AB");
  };
  // The web font draws one glyph per character: the encoding's two glyphs keep two.
  EXPECT_EQ(font(program + " /Encoding << /Differences [65 /A /Alpha] >>"), u"A\u0391");
  EXPECT_EQ(font(program + " /Encoding << /Differences [65 /A /A] >>"), u"AA");
  EXPECT_EQ(font(program), u"AA") << "without an encoding dictionary the ToUnicode map is the text";
  EXPECT_EQ(font("/Encoding << /Differences [65 /A /Alpha] >>"), u"AA") << "without a program the text is the ToUnicode map's";
}

TEST(PDFFont, CompositeFontsWithoutToUnicode)
{
  // No program: the installed font of the family draws the CIDs as glyphs, so its character map gives the text.
  const TBytes dejavu = qvx::testing::fonttools::ReadFile(qvx::testing::fonttools::kDejaVuSans);
  TOTFFont face;
  face.LoadFromBytes(dejavu);
  const std::uint16_t h = face.cmap->GlyphIndex(u'H'), i = face.cmap->GlyphIndex(u'i');
  const auto systemFont = [](const std::string& Family) {
    return Parse("<< /Subtype /Type0 /BaseFont /" + Family + " /Encoding /Identity-H /DescendantFonts [<< >>] >>");
  };
  // Identity-H reads two bytes, high byte first, as the CID, so these are the glyph numbers of "H"
  // and "i" in the face itself. The expected text does not depend on how a given build of the font
  // numbers its glyphs.
  const RawByteString hi{char(h >> 8), char(h & 0xFF), char(i >> 8), char(i & 0xFF)};
  TPDFFontCache cache;
  const TPDFObjectPtr named = systemFont("DejaVu-Sans");
  const TPDFFont& system = cache.Get(*dynamic_cast<TPDFDictionary*>(named.get()));
  EXPECT_EQ(Decoded(system, hi), u"Hi");
  EXPECT_TRUE(system.UnicodeText);
  // The installed families read are bounded: after eight others, none is read.
  TPDFFontCache crowded;
  std::vector<TPDFObjectPtr> others;
  // The families do not exist, but each attempt still counts towards the limit, so a file naming
  // many fonts cannot cause endless searches. The vector keeps the parsed dictionaries alive while
  // the cache is in use.
  for (int n = 0; n < 8; ++n) {
    others.push_back(systemFont("Missing" + std::to_string(n)));
    crowded.Get(*dynamic_cast<TPDFDictionary*>(others.back().get()));
  }
  const TPDFObjectPtr late = systemFont("DejaVu-Sans");
  EXPECT_NE(Decoded(crowded.Get(*dynamic_cast<TPDFDictionary*>(late.get())), hi), u"Hi");
  THtCMap untouched;
  EXPECT_FALSE(SystemFontGlyphMap(u"No Such Family Qvx", untouched));
  EXPECT_EQ(untouched.Count(), 0);
  // With a program and a ToUnicode map that gives two CIDs one character, the second keeps a private value.
  auto doc = OnePage("", {{5, "<< /Type /Font /Subtype /Type0 /BaseFont /Demo /Encoding /Identity-H /ToUnicode 6 0 R "
                              "/DescendantFonts [<< /FontDescriptor << /FontFile2 7 0 R >> >>] >>"},
                          {6, Stream("1 begincodespacerange <0000> <FFFF> endcodespacerange "
                                     "2 beginbfchar <0001> <0041> <0002> <0041> endbfchar")},
                          {7, Stream("program")}});
  const TPDFFont separated(*dynamic_cast<TPDFDictionary*>(ResolvePDFObject(doc->GetObject(5))));
  // CID 1 keeps the "A", and CID 2 becomes 0xE000 + 2.
  EXPECT_EQ(Decoded(separated, RawByteString("\x00\x01\x00\x02", 4)), u"A\uE002");
}

TEST(PDFText, TextOnlyJoinsHyphenatedWordsAndBreaksLines)
{
  struct TCase {
    const char* Content;
    const char16_t* Text;
  };
  // A hyphen at the end of a line is removed and the word joined to its other half, while other
  // line changes become a line break. The shift of -2000 at 10 points is a gap of 20 points and
  // gives a blank. In the last row the leading is set only after the first string, just before the
  // T* that uses it.
  const TCase cases[] = {
      {"BT /F1 10 Tf 12 TL 100 700 Td (exam-) Tj T* (ple) Tj ET", u"example"},
      {"BT /F1 10 Tf 100 700 Td (Hello) Tj 0 -12 Td (World) Tj ET", u"Hello\r\nWorld"},
      {"BT /F1 10 Tf 100 700 Td [(Wide) -2000 (gap)] TJ ET", u"Wide gap"},
      {"BT /F1 10 Tf 100 700 Td (one) Tj 12 TL T* (two) Tj ET", u"one\r\ntwo"},
  };
  for (const TCase& c : cases) {
    TRun run(kTextFonts);
    run.Content = c.Content;
    run.Processor = std::make_unique<TPDFProcessor>(run.Content, run.Output, dynamic_cast<TPDFDictionary*>(run.Resources.get()));
    // As with vertical text, the flag must be in place before Run; the result is then read from
    // PlainText, without finishing the output.
    run.Processor->TextOnly = true;
    run.Processor->Run(PageMatrix());
    EXPECT_EQ(run.Output.PlainText, String(c.Text)) << c.Content;
  }
}
}  // namespace
}  // namespace html
