#pragma once
// Chart parts for the DOCX, PPTX and XLSX chart tests: each case a chart part
// and what the chart's box shows of it, the same through every importer.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "import/base/htOOChart.h"

namespace qvx::testing {

struct TChartCase {
  std::string Name;
  std::string Part;                   // the chart part's XML
  std::vector<std::string> Shown;     // in ChartBox of the HTML without its style attributes
  std::vector<std::string> NotShown;  // nowhere in that box
};

// Parameterised tests print a case by its name.
inline void PrintTo(const TChartCase& Case, std::ostream* Out)
{
  *Out << Case.Name;
}

inline std::string ChartSpace(const std::string& Chart)
{
  return "<?xml version=\"1.0\"?><c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
         "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><c:chart>" +
         Chart + "</c:chart></c:chartSpace>";
}

inline std::string ChartTitle(const std::string& Paragraphs)
{
  return "<c:title><c:tx><c:rich><a:bodyPr/>" + Paragraphs + "</c:rich></c:tx></c:title>";
}

// Points "<c:pt>" of the values given, numbered from 0.
inline std::string ChartPoints(const std::vector<std::string>& Values)
{
  std::string out = "<c:ptCount val=\"" + std::to_string(Values.size()) + "\"/>";
  for (std::size_t i = 0; i < Values.size(); ++i)
    out += "<c:pt idx=\"" + std::to_string(i) + "\"><c:v>" + Values[i] + "</c:v></c:pt>";
  return out;
}

inline std::string StrCache(const std::string& Points)
{
  return "<c:strRef><c:f>Sheet1!$A$2:$A$9</c:f><c:strCache>" + Points + "</c:strCache></c:strRef>";
}

inline std::string NumCache(const std::string& Points)
{
  return "<c:numRef><c:f>Sheet1!$B$2:$B$9</c:f><c:numCache><c:formatCode>General</c:formatCode>" + Points +
         "</c:numCache></c:numRef>";
}

inline std::string ChartSeries(const std::string& Name, const std::string& Categories, const std::string& Values)
{
  return "<c:ser><c:idx val=\"0\"/><c:order val=\"0\"/>" + Name + "<c:cat>" + Categories + "</c:cat><c:val>" +
         Values + "</c:val></c:ser>";
}

inline std::string PlotArea(const std::string& Charts)
{
  return "<c:plotArea><c:layout/>" + Charts + "<c:catAx><c:axId val=\"1\"/></c:catAx></c:plotArea>";
}

inline std::vector<std::string> Numbered(const std::string& Prefix, int Count)
{
  std::vector<std::string> out;
  for (int i = 0; i < Count; ++i) out.push_back(Prefix + std::to_string(i));
  return out;
}

inline std::vector<TChartCase> ChartCases()
{
  const std::string quarters = StrCache(ChartPoints({"Q1", "Q2", "Q3"}));
  // 600 categories and 600 values: the first series' name, the categories
  // and 399 values fill the table; its other values and the second series
  // are cut, as is a point that claims the last index there is.
  const std::string many = ChartPoints(Numbered("c", 600)) + "<c:pt idx=\"2147483647\"><c:v>huge</c:v></c:pt>";
  return {
      {"TitleCategoriesAndTwoSeries",
       ChartSpace(ChartTitle("<a:p><a:r><a:t>Sales &amp; costs</a:t></a:r></a:p><a:p><a:r><a:t>2024</a:t></a:r></a:p>") +
                  "<c:autoTitleDeleted val=\"0\"/>" +
                  PlotArea("<c:barChart><c:barDir val=\"col\"/>" +
                           ChartSeries("<c:tx>" + StrCache(ChartPoints({"North"})) + "</c:tx>", quarters,
                                       NumCache(ChartPoints({"1", "2.5", "3"}))) +
                           ChartSeries("<c:tx><c:v>South</c:v></c:tx>", quarters,
                                       NumCache(ChartPoints({"4", "5", "6"}))) +
                           "</c:barChart>")),
       {"<div>Sales &amp; costs</div><div>2024</div>", "<tr><td></td><th>Q1</th><th>Q2</th><th>Q3</th></tr>",
        "<tr><th>North</th><td>1</td><td>2.5</td><td>3</td></tr><tr><th>South</th><td>4</td><td>5</td><td>6</td></tr>"},
       {}},
      {"NumberCategoriesLiteralsAndChartTypes",
       ChartSpace(PlotArea(
           "<c:barChart>" +
           ChartSeries("<c:tx><c:v>Units</c:v></c:tx>", NumCache(ChartPoints({"2019", "2020"})),
                       "<c:numLit><c:ptCount val=\"2\"/><c:pt idx=\"1\"><c:v>7</c:v></c:pt>"
                       "<c:pt idx=\"0\"><c:v>6</c:v></c:pt></c:numLit>") +
           "</c:barChart><c:lineChart>" +
           ChartSeries("<c:tx><c:v>Trend</c:v></c:tx>", "<c:strLit>" + ChartPoints({"x", "y"}) + "</c:strLit>",
                       "<c:strLit>" + ChartPoints({"low", "high"}) + "</c:strLit>") +
           "</c:lineChart>")),
       {"<tr><td></td><th>2019</th><th>2020</th></tr><tr><th>Units</th><td>6</td><td>7</td></tr>"
        "<tr><th>Trend</th><td>low</td><td>high</td></tr>"},
       {">x<"}},
      {"MissingCachesLeaveEmptyCells",
       ChartSpace(ChartTitle("<a:p><a:r><a:t>Only</a:t></a:r></a:p><a:p><a:endParaRPr/></a:p>") +
                  PlotArea("<c:pieChart>" +
                           ChartSeries("<c:tx><c:strRef><c:f>Sheet1!$B$1</c:f></c:strRef></c:tx>",
                                       "<c:strRef><c:f>Sheet1!$A$2</c:f></c:strRef>",
                                       "<c:numRef><c:f>Sheet1!$B$2</c:f></c:numRef>") +
                           "<c:ser><c:val>" +
                           NumCache("<c:ptCount val=\"3\"/><c:pt idx=\"0\"><c:v>1</c:v></c:pt>"
                                    "<c:pt idx=\"2\"><c:v>3</c:v></c:pt><c:pt><c:v>none</c:v></c:pt>") +
                           "</c:val></c:ser></c:pieChart>")),
       {"<div>Only</div><table>", "<tr><th></th></tr><tr><th></th><td>1</td><td></td><td>3</td></tr></table>"},
       {"<div></div>", "<td></td><th>", "none"}},
      {"NoDataNoTable", ChartSpace("<c:plotArea><c:layout/></c:plotArea>"), {"<div></div>"}, {"<table"}},
      {"AChartPastTheBoundIsCut",
       ChartSpace(PlotArea("<c:barChart>" +
                           ChartSeries("<c:tx><c:v>First</c:v></c:tx>", StrCache(many),
                                       NumCache(ChartPoints(Numbered("v", 600)))) +
                           ChartSeries("<c:tx><c:v>Second</c:v></c:tx>", StrCache(many),
                                       NumCache(ChartPoints({"9"}))) +
                           "</c:barChart>")),
       {"<th>c0</th>", "<th>c599</th></tr><tr><th>First</th><td>v0</td>", "<td>v398</td></tr></table>"},
       {"v399", "Second", "huge"}},
  };
}

// The HTML without its style attributes.
inline std::string WithoutStyles(std::string Html)
{
  for (std::size_t at = Html.find(" style=\""); at != std::string::npos; at = Html.find(" style=\"", at)) {
    const std::size_t end = Html.find('"', at + 8);
    if (end == std::string::npos) break;
    Html.erase(at, end + 1 - at);
  }
  return Html;
}

// The first chart box of the HTML, nested elements and all; empty when it
// holds none.
inline std::string ChartBox(const std::string& Html)
{
  const std::size_t start = Html.find("<div style=\"overflow:hidden;");
  if (start == std::string::npos) return {};
  int depth = 0;
  for (std::size_t at = start; at < Html.size(); ++at) {
    if (Html.compare(at, 4, "<div") == 0) ++depth;
    if (Html.compare(at, 6, "</div>") == 0 && --depth == 0) return Html.substr(start, at + 6 - start);
  }
  return {};
}

// Table cells in the HTML: what the point bound holds down.
inline int ChartCells(const std::string& Html)
{
  int cells = 0;
  for (const char* tag : {"<td", "<th"})
    for (std::size_t at = Html.find(tag); at != std::string::npos; at = Html.find(tag, at + 1)) ++cells;
  return cells;
}

// The case's fragments in the first chart box of Html, which holds no more
// cells than the point bound allows (and the corner cell).
inline void ExpectChart(const TChartCase& Case, const std::string& Html)
{
  const std::string box = WithoutStyles(ChartBox(Html));
  ASSERT_FALSE(box.empty()) << Case.Name << "\n" << Html;
  for (const std::string& fragment : Case.Shown)
    EXPECT_NE(box.find(fragment), std::string::npos) << Case.Name << ": " << fragment << "\n" << box;
  for (const std::string& fragment : Case.NotShown)
    EXPECT_EQ(box.find(fragment), std::string::npos) << Case.Name << ": " << fragment << "\n" << box;
  EXPECT_LE(ChartCells(box), html::kMaxChartPoints + 1) << Case.Name;
}

}  // namespace qvx::testing
