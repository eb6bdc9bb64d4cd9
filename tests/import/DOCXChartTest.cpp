// DOCX charts: the chart part of the relationship shown as its title and
// cached data in a box of the drawing's size; a missing or broken part leaves
// the chart out.
#include <gtest/gtest.h>

#include <string>

#include "Common/xUnicode.h"
#include "import/htDOCXChart.h"
#include "import/htDOCXDocument.h"
#include "support/ChartCases.h"
#include "support/DOCXPackage.h"

namespace {

using namespace html;
using qvx::testing::LoadDOCXBody;

// The tests put a drawing with a chart reference into a document body, pair it with an in-memory
// relationships part and chart part, and search the HTML that comes out. The id rC ties the two
// body strings to the relationship that ChartParts writes, so it has to stay the same in all three
// places. The parameterised test takes its chart XML and expectations from the shared ChartCases
// and uses the drawing with an extent. The other two use kChart, which has none, for repeated
// references and for parts that cannot be read.
const std::string kChart =
    "<w:p><w:r><w:drawing><c:chart xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
    "r:id=\"rC\"/></w:drawing></w:r></w:p>";

// An inline drawing of 100 × 50 px holding the chart.
const std::string kInlineChart =
    "<w:p><w:r><w:drawing><wp:inline><wp:extent cx=\"952500\" cy=\"476250\"/><a:graphic><a:graphicData>"
    "<c:chart r:id=\"rC\"/></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>";

// The relationships entry comes first: the last test keeps just front() to get a package whose
// relationship points at a part that is not there.
qvx::testing::TDOCXParts ChartParts(const std::string& ChartXML)
{
  return {{"word/_rels/document.xml.rels",
           "<Relationships><Relationship Id=\"rC\" Target=\"charts/chart1.xml\"/></Relationships>"},
          {"word/charts/chart1.xml", ChartXML}};
}

class DOCXChartCase : public ::testing::TestWithParam<qvx::testing::TChartCase> {};

TEST_P(DOCXChartCase, ShowsTheTitleAndCachedDataInTheDrawingsBox)
{
  const std::string html = qvx::StringToUtf8(qvx::testing::DOCXBodyHTML(kInlineChart, ChartParts(GetParam().Part)));
  qvx::testing::ExpectChart(GetParam(), html);
  // At 9525 units per pixel, 952500 / 9525 = 100 and 476250 / 9525 = 50.
  EXPECT_NE(qvx::testing::ChartBox(html).find("width:100px;height:50px;"), std::string::npos) << html;
}

INSTANTIATE_TEST_SUITE_P(Cases, DOCXChartCase, ::testing::ValuesIn(qvx::testing::ChartCases()),
                         [](const auto& info) { return info.param.Name; });

TEST(DOCXChart, ChartsNamingOnePartEachShowItAndADrawingWithoutExtentGetsTheDefaultBox)
{
  TDOCXDocument doc;
  const std::string part = qvx::testing::ChartCases().front().Part;
  LoadDOCXBody(doc, kChart + kChart, ChartParts(part));
  ASSERT_NE(dynamic_cast<TDOCXChartNode*>(doc.MainPart->FindNode(u"c:chart")), nullptr);
  const std::string html = qvx::StringToUtf8(doc.GetHTML());
  const std::size_t first = html.find("<div style=\"overflow:hidden;width:640px;height:480px;");
  ASSERT_NE(first, std::string::npos) << html;
  // Searching from first + 1 steps past the first box, so a match has to be a second one.
  EXPECT_NE(html.find("<div style=\"overflow:hidden;width:640px;height:480px;", first + 1), std::string::npos);
}

TEST(DOCXChart, AMissingOrBrokenPartLeavesTheChartOut)
{
  // The first input closes a tag that was not opened; the second has the relationship but no chart
  // part.
  for (const qvx::testing::TDOCXParts& parts :
       {ChartParts("<c:a></c:b>"), qvx::testing::TDOCXParts{ChartParts("").front()}}) {
    const std::string html =
        qvx::StringToUtf8(qvx::testing::DOCXBodyHTML(kChart + "<w:p><w:r><w:t>after</w:t></w:r></w:p>", parts));
    EXPECT_NE(html.find("after"), std::string::npos) << html;
    EXPECT_EQ(html.find("overflow:hidden"), std::string::npos) << html;
  }
}

}  // namespace
