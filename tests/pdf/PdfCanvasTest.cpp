/*
 * Checks the operators that TPdfCanvas writes by reading back the content stream of the current
 * page. The fixture opens a document with one page, and each test draws on that page's canvas. The
 * table's cases share one canvas, so their order matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "pdf/pdfCanvas.h"
#include "pdf/pdfDoc.h"
#include "pdf/pdfFonts.h"

namespace pdf {
namespace {

class PdfCanvasTest : public ::testing::Test {
protected:
  PdfCanvasTest() : FDoc(false, pdfaNone, std::make_shared<TPdfFontFiles>()) { FDoc.AddPage(); }
  std::string Contents() { return FDoc.CurrentPage()->Contents->Writer().ToPDFString(); }
  TPdfDocument FDoc;
};

TEST_F(PdfCanvasTest, OperatorsAreWrittenWithTheirOperands)
{
  TPdfCanvas& c = FDoc.Canvas();
  // Colours hold red in the lowest byte, so 0x0000FF is red. The second SetWordSpace(2) writes
  // nothing because the value is unchanged, a scaling of 500 is held to 300, and a dash beginning
  // with 0 becomes an empty array.
  const std::pair<std::function<void()>, const char*> cases[] = {
      {[&] { c.GSave(); }, "q\n"},
      {[&] { c.ConcatToCTM(1, 0, 0, 1.5, 10, 20, 2); }, "1.00 0.00 0.00 1.50 10.00 20.00 cm\n"},
      {[&] { c.SetLineWidth(0.5); }, "0.5 w\n"},
      {[&] { c.SetLineCap(lcRound_End); }, "1 J\n"},
      {[&] { c.SetDash({3, 2}, 0); }, "[3 2 ] 0 d\n"},
      {[&] { c.SetDash({0, 2}, 1); }, "[] 1 d\n"},
      {[&] { c.MoveTo(1.25, 2); }, "1.25 2 m\n"},
      {[&] { c.Rectangle(0, 0, 10.006, 3); }, "0 0 10.01 3 re\n"},
      {[&] { c.SetRGBFillColor(0x0000FF); }, "1 0 0 rg\n"},
      {[&] { c.SetRGBStrokeColor(0xFF8000); }, "0 0.5 1 RG\n"},
      {[&] { c.SetWordSpace(2); }, "2 Tw\n"},
      {[&] { c.SetWordSpace(2); }, ""},
      {[&] { c.SetHorizontalScaling(500); }, "300 Tz\n"},
      {[&] { c.EoFill(); }, "f*\n"},
  };
  for (const auto& [op, expected] : cases) {
    const std::size_t before = Contents().size();
    op();
    EXPECT_EQ(Contents().substr(before), expected);
  }
}

TEST_F(PdfCanvasTest, EllipseIsFourCurvesFromTheLeftMiddle)
{
  FDoc.Canvas().Ellipse(0, 0, 20, 10);
  const std::string out = Contents();
  EXPECT_EQ(out.rfind("0 5 m\n", 0), 0u) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), 'c'), 4);
  // The control points lie 0.5523 radii from the middle: 10 - 5.52 = 4.48 and 5 + 2.76 = 7.76.
  EXPECT_TRUE(out.ends_with("4.48 10 0 7.76 0 5 c\n")) << out;
}

}  // namespace
}  // namespace pdf
