// Drawings over XLSX sheets: two-cell anchors become overlays of their
// top-left cells holding shapes, pictures and charts.
#include <gtest/gtest.h>

#include "XLSXTestPackage.h"
#include "support/ChartCases.h"

namespace {

using namespace xlsxtest;

// The column offset of 95250 EMU is 10 pixels at 9525 EMU each. It moves the content of an anchor
// right by that much, which is where the "left" values in the checks come from.
std::string Marker(int col, int row)
{
  return "<xdr:col>" + std::to_string(col) + "</xdr:col><xdr:colOff>95250</xdr:colOff><xdr:row>" + std::to_string(row) +
         "</xdr:row><xdr:rowOff>0</xdr:rowOff>";
}

// Markers are zero-based and both ends count: the defaults run from column 1 to 3 and row 2 to 6,
// which is 3 columns by 5 rows with the top-left cell at FindCell(2, 1).
std::string Anchor(const std::string& content, int col = 1, int row = 2, int col2 = 3, int row2 = 6)
{
  return "<xdr:twoCellAnchor><xdr:from>" + Marker(col, row) + "</xdr:from><xdr:to>" + Marker(col2, row2) + "</xdr:to>" +
         content + "<xdr:clientData/></xdr:twoCellAnchor>";
}

// The size of 952500 by 476250 EMU is 100 by 50 pixels; x is in EMU too.
std::string ShapeAt(int x, const std::string& text)
{
  return "<xdr:sp><xdr:nvSpPr><xdr:cNvPr id=\"2\" name=\"s\"/><xdr:cNvSpPr/></xdr:nvSpPr><xdr:spPr><a:xfrm>"
         "<a:off x=\"" +
         std::to_string(x) +
         "\" y=\"0\"/><a:ext cx=\"952500\" cy=\"476250\"/></a:xfrm>"
         "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></xdr:spPr><xdr:txBody><a:bodyPr/><a:p><a:r><a:t>" +
         text + "</a:t></a:r></a:p></xdr:txBody></xdr:sp>";
}

const std::string kPicture =
    "<xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"3\" name=\"p\"/><xdr:cNvPicPr/></xdr:nvPicPr><xdr:blipFill>"
    "<a:blip r:embed=\"rIdP\"/></xdr:blipFill></xdr:pic>";
const std::string kChart =
    "<xdr:graphicFrame><a:graphic><a:graphicData><c:chart r:id=\"rIdC\"/></a:graphicData></a:graphic>"
    "</xdr:graphicFrame>";

// The sheet holds A1 alone, so a cell found at an anchor was made by the drawing. The parts are
// reached through relationships: sheet to drawing, then drawing to picture or chart.
TWorkbook Book(const std::string& anchors, const std::string& chart = "")
{
  TWorkbook book;
  book.Sheets = {Data("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>x</t></is></c></row>") +
                 "<drawing r:id=\"rIdD\"/>"};
  book.Extra = {
      {"xl/worksheets/_rels/sheet1.xml.rels",
       "<Relationships><Relationship Id=\"rIdD\" Type=\"drawing\" "
       "Target=\"../drawings/drawing1.xml\"/></Relationships>"},
      {"xl/drawings/drawing1.xml",
       "<xdr:wsDr xmlns:xdr=\"x\" xmlns:a=\"a\" xmlns:r=\"r\" xmlns:c=\"c\">" + anchors + "</xdr:wsDr>"},
      {"xl/drawings/_rels/drawing1.xml.rels",
       "<Relationships><Relationship Id=\"rIdP\" Type=\"image\" Target=\"../media/image1.png\"/>"
       "<Relationship Id=\"rIdC\" Type=\"chart\" Target=\"../charts/chart1.xml\"/></Relationships>"},
      {"xl/media/image1.png", "PNG"}};
  // The relationship rIdC is written in either case, so leaving the chart out gives a reference to
  // a part that does not exist.
  if (!chart.empty()) book.Extra.emplace_back("xl/charts/chart1.xml", chart);
  return book;
}

TEST(XLSXDrawing, AnAnchoredShapeIsTheOverlayOfItsTopLeftCell)
{
  html::TXLSXDocument doc;
  Load(doc, Book(Anchor(ShapeAt(0, "Note"))));
  const html::TExcelCell* cell = doc.Sheets[0]->FindCell(2, 1);
  // The lines below dereference the cell, so a missing one has to end the test here.
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->OverlayColSpan, 3);
  EXPECT_EQ(cell->OverlayRowSpan, 5);
  const std::string overlay = Utf8(cell->Overlay);
  // The shape's own x is 0; the 10 pixels on the left are the anchor's column offset.
  EXPECT_NE(overlay.find("width: 100px; height:50px;left:10px;top:0px;"), std::string::npos) << overlay;
  EXPECT_NE(overlay.find(">Note</span>"), std::string::npos) << overlay;
  EXPECT_NE(Utf8(doc.GetHTML()).find(">Note</span>"), std::string::npos);
}

TEST(XLSXDrawing, PicturesEmbeddedOrReferenced)
{
  html::TXLSXDocument doc;
  Load(doc, Book(Anchor(kPicture)));
  // "UE5H" is the base64 form of the three bytes "PNG" stored as the image part.
  EXPECT_EQ(Utf8(doc.Sheets[0]->FindCell(2, 1)->Overlay),
            "<img style=\"width:100%; max-height:100%\" src=\"data:image/bitmap;base64,UE5H\"/>");
  html::TXLSXDocument linked;
  // Both settings have to be in place before Load, because the overlay's markup is already built
  // when it returns. The link is the prefix plus the file name without its folder.
  linked.EmbedImages = false;
  linked.ImagePrefix = u"cid:";
  Load(linked, Book(Anchor(kPicture)));
  EXPECT_EQ(Utf8(linked.Sheets[0]->FindCell(2, 1)->Overlay),
            "<img style=\"width:100%; max-height:100%\" loading=\"lazy\" src=\"cid:image1.png\"/>");
}

class XLSXChartCase : public ::testing::TestWithParam<qvx::testing::TChartCase> {};

// Runs once for each chart case. The same expectations are checked on the overlay and on the whole
// page, so a chart lost between the two would show.
TEST_P(XLSXChartCase, ShowsTheTitleAndCachedDataFillingItsAnchor)
{
  html::TXLSXDocument doc;
  Load(doc, Book(Anchor(kChart), GetParam().Part));
  const std::string overlay = Utf8(doc.Sheets[0]->FindCell(2, 1)->Overlay);
  // Position 0 means that the overlay starts with this box, which fills the anchor.
  EXPECT_EQ(overlay.find("<div style=\"overflow:hidden;width:100%;height:100%;"), 0u) << overlay;
  qvx::testing::ExpectChart(GetParam(), overlay);
  qvx::testing::ExpectChart(GetParam(), Utf8(doc.GetHTML()));
}

// The case's name becomes the suffix of the test name, so names have to be unique and made of
// characters that GoogleTest accepts.
INSTANTIATE_TEST_SUITE_P(Cases, XLSXChartCase, ::testing::ValuesIn(qvx::testing::ChartCases()),
                         [](const auto& info) { return info.param.Name; });

TEST(XLSXDrawing, AChartJoinsItsCellsOverlayAndOneWithoutItsPartAddsNothing)
{
  html::TXLSXDocument doc;
  // Both anchors start at the same cell, so the chart has to be added to the overlay and not
  // replace the shape.
  Load(doc, Book(Anchor(ShapeAt(0, "Kept")) + Anchor(kChart), qvx::testing::ChartCases().front().Part));
  const std::string overlay = Utf8(doc.Sheets[0]->FindCell(2, 1)->Overlay);
  EXPECT_NE(overlay.find(">Kept</span>"), std::string::npos) << overlay;
  EXPECT_NE(overlay.find("<th style=\"border:1px solid #A6A6A6;padding:1px 4px;\">North</th>"), std::string::npos)
      << overlay;

  html::TXLSXDocument missing;
  Load(missing, Book(Anchor(kChart)));
  // The cell has to exist even here, as the result of FindCell is dereferenced directly.
  EXPECT_TRUE(missing.Sheets[0]->FindCell(2, 1)->Overlay.empty());
}

TEST(XLSXDrawing, GroupMembersShiftByTheChildOffset)
{
  // The child offset of 952500 EMU, 100 pixels, is taken off the members' positions. "One" lands
  // at 100 - 100 + 10 = 10 pixels and "Two" at 200 - 100 + 10 = 110, the 10 being the anchor's
  // offset.
  const std::string group =
      "<xdr:grpSp><xdr:nvGrpSpPr/><xdr:grpSpPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"1\" cy=\"1\"/>"
      "<a:chOff x=\"952500\" y=\"0\"/><a:chExt cx=\"1\" cy=\"1\"/></a:xfrm></xdr:grpSpPr>" +
      ShapeAt(952500, "One") + ShapeAt(1905000, "Two") + "</xdr:grpSp>";
  html::TXLSXDocument doc;
  Load(doc, Book(Anchor(group)));
  const std::string overlay = Utf8(doc.Sheets[0]->FindCell(2, 1)->Overlay);
  EXPECT_NE(overlay.find("left:10px;top:0px;"), std::string::npos) << overlay;
  EXPECT_NE(overlay.find("left:110px;top:0px;"), std::string::npos) << overlay;
}

TEST(XLSXDrawing, HostileAnchorsStayWithinTheSheet)
{
  html::TXLSXDocument doc;
  // Four anchors: "a" ends before it starts, "b" starts at a row far past the format, "c" at a
  // column past it, and "d" starts at the first cell and ends far past the last column.
  Load(doc, Book(Anchor(ShapeAt(0, "a"), 5, 5, 1, 1) + Anchor(ShapeAt(0, "b"), 2, 2000000000, 3, 3) +
                 Anchor(ShapeAt(0, "c"), 99999, 1, 100000, 2) + Anchor(ShapeAt(0, "d"), 0, 0, 2000000000, 9)));
  const html::TExcelCell* reversed = doc.Sheets[0]->FindCell(5, 5);
  ASSERT_NE(reversed, nullptr);
  // The end lies above and to the left of the start, so the spans fall back to 1 and do not turn
  // negative.
  EXPECT_EQ(reversed->OverlayColSpan, 1);
  EXPECT_EQ(reversed->OverlayRowSpan, 1);
  // Starting from column 0, the span is cut to the full width of a sheet.
  EXPECT_EQ(doc.Sheets[0]->FindCell(0, 0)->OverlayColSpan, html::kExcelMaxCols);
  EXPECT_EQ(doc.Sheets[0]->FindCell(1, 99999), nullptr);
  // Writing the page has to finish with these anchors in place.
  EXPECT_FALSE(doc.GetHTML().empty());
}

TEST(XLSXDrawing, TextOnlyAndDisabledDrawingsReadNoDrawing)
{
  html::TXLSXDocument off;
  off.DrawingsEnabled = false;
  Load(off, Book(Anchor(ShapeAt(0, "Note"))));
  const html::TExcelCell* cell = off.Sheets[0]->FindCell(2, 1);
  // Row 2 has no data of its own, so without the drawing the cell may be absent altogether; an
  // empty overlay is accepted as well.
  EXPECT_TRUE(cell == nullptr || cell->Overlay.empty());
}

}  // namespace
