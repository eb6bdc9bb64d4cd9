#pragma once
// DrawingML charts of DOCX, PPTX and XLSX packages, shown as what their chart
// parts cache: the title above a small table of the data, categories across
// and one row per series. Nothing is plotted.
#include <vector>

#include "html/xml/htXMLNode.h"

namespace html {

// The table cells a chart fills at most: category labels, series names and
// values together, a value position left empty before a point counting as
// one. Points past it are left out; the table never holds more.
constexpr int kMaxChartPoints = 1000;

struct TOOChartSeries {
  String Name;
  std::vector<String> Values;  // by point index; empty text where none is cached
};

struct TOOChart {
  std::vector<String> Title;  // one line per title paragraph
  std::vector<String> Categories;
  std::vector<TOOChartSeries> Series;
};

// The title and cached data of a chart part's root ("c:chartSpace"): the
// "c:title" rich text; the series of every chart type of the plot area in
// order, each with its "c:tx" name and its "c:val" cache; the categories of
// the first series whose "c:cat" caches any. String, number and literal
// caches are read alike, numbers as cached.
TOOChart ReadChart(const THtXMLNode& ChartSpace);

// The chart in a box of Width × Height px (0 takes the container's width or
// height): its title lines and, when it has any data, the table.
String ChartToHTML(const TOOChart& Chart, int Width, int Height);

}  // namespace html
