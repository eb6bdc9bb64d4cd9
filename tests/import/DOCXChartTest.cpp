// DOCX charts: the chart part of the relationship is read once however many
// chart nodes name it, a missing or broken part leaves the chart out, and
// the chart rendering draws nothing.
#include <gtest/gtest.h>

#include <string>

#include "Common/xUnicode.h"
#include "import/htDOCXChart.h"
#include "import/htDOCXDocument.h"
#include "support/DOCXPackage.h"

namespace {

using namespace html;
using qvx::testing::LoadDOCXBody;

const std::string kChart =
    "<w:p><w:r><w:drawing><c:chart xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
    "r:id=\"rC\"/></w:drawing></w:r></w:p>";

qvx::testing::TDOCXParts ChartParts(const std::string& ChartXML)
{
  return {{"word/_rels/document.xml.rels",
           "<Relationships><Relationship Id=\"rC\" Target=\"charts/chart1.xml\"/></Relationships>"},
          {"word/charts/chart1.xml", ChartXML}};
}

TEST(DOCXChart, ChartNodesReadTheirPartOnceAndDrawNothing)
{
  TDOCXDocument doc;
  LoadDOCXBody(doc, kChart + kChart, ChartParts("<c:chartSpace><c:chart/></c:chartSpace>"));
  ASSERT_NE(dynamic_cast<TDOCXChartNode*>(doc.MainPart->FindNode(u"c:chart")), nullptr);
  const String html = doc.GetHTML();
  const THtXMLNode* part = doc.ChartPart(u"word/charts/chart1.xml");
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->Tag(), u"c:chartSpace");
  EXPECT_EQ(doc.ChartPart(u"word/charts/chart1.xml"), part);
  EXPECT_EQ(doc.ChartHTML(*part, TDOCXChartNode::kWidth, TDOCXChartNode::kHeight), u"");
  EXPECT_EQ(html.find(u"chart"), String::npos) << qvx::StringToUtf8(html);
}

TEST(DOCXChart, AMissingOrBrokenPartLeavesTheChartOut)
{
  TDOCXDocument doc;
  LoadDOCXBody(doc, kChart + "<w:p><w:r><w:t>after</w:t></w:r></w:p>", ChartParts("<c:a></c:b>"));
  const String html = doc.GetHTML();
  EXPECT_NE(html.find(u"after"), String::npos) << qvx::StringToUtf8(html);
  EXPECT_EQ(doc.ChartPart(u"word/charts/chart1.xml"), nullptr);
  EXPECT_EQ(doc.ChartPart(u"word/charts/none.xml"), nullptr);
}

}  // namespace
