#include "import/base/htOOChart.h"

#include <cstdint>
#include <initializer_list>

#include "Common/xSysUtils.h"
#include "Common/xWorkBudget.h"
#include "html/base/htFastString.h"
#include "html/dom/htSerialize.h"
#include "html/dom/htTokenizer.h"
#include "import/base/htOODocument.h"

namespace html {

namespace {

// The point cache of a data source ("c:cat", "c:val", "c:tx"); null when it
// caches none. Of a multi-level category cache the first level, the labels
// next to the axis.
const THtXMLNode* PointCache(const THtXMLNode* Source)
{
  if (!Source) return nullptr;
  for (const StringView path : {StringView(u"c:strRef/c:strCache"), StringView(u"c:numRef/c:numCache"),
                                StringView(u"c:multiLvlStrRef/c:multiLvlStrCache/c:lvl"), StringView(u"c:strLit"),
                                StringView(u"c:numLit")})
    if (const THtXMLNode* cache = Source->NodebyName(path)) return cache;
  return nullptr;
}

// The cache's points into Row by their "idx". Row may grow by no more than
// Left cells, which it spends; a point beyond that is left out.
void ReadPoints(const THtXMLNode& Cache, std::vector<String>& Row, int& Left)
{
  for (int i = 0; i < Cache.GetCount(); ++i) {
    const THtXMLNode& point = *Cache.GetNode(i);
    if (point.Tag() != u"c:pt") continue;
    const std::int32_t index = point.GetAttrI(u"idx", -1);
    if (index < 0) continue;
    const auto at = static_cast<std::size_t>(index);
    if (at >= Row.size()) {
      const std::size_t grow = at + 1 - Row.size();
      if (grow > static_cast<std::size_t>(Left)) continue;
      Left -= static_cast<int>(grow);
      Row.resize(at + 1);
    }
    Row[at] = point.SafeNodeValue(u"c:v");
  }
}

// "c:tx" as its own value or the first point of its cache.
String SeriesName(const THtXMLNode& Series)
{
  const THtXMLNode* text = Series.NodebyName(u"c:tx");
  if (!text) return {};
  if (const THtXMLNode* value = text->NodebyName(u"c:v")) return value->Value();
  const THtXMLNode* cache = PointCache(text);
  const THtXMLNode* first = cache ? cache->NodebyName(u"c:pt/c:v") : nullptr;
  return first ? first->Value() : String();
}

void AddCell(TFastString& Out, StringView Tag, StringView Text)
{
  Out.Add(u"<").Add(Tag).Add(u" style=\"border:1px solid #A6A6A6;padding:1px 4px;\">");
  Out.Add(EncodeHTMLEntities(Text)).Add(u"</").Add(Tag).Add(u">");
}

void AddLength(TFastString& Out, StringView Property, int Px)
{
  Out.Add(Property).Add(u":");
  if (Px > 0)
    Out.Add(Px).Add(u"px;");
  else
    Out.Add(u"100%;");
}

}  // namespace

TOOChart ReadChart(const THtXMLNode& ChartSpace)
{
  TOOChart chart;
  const THtXMLNode* body = ChartSpace.NodebyName(u"c:chart");
  if (!body) return chart;
  if (const THtXMLNode* rich = body->NodebyName(u"c:title/c:tx/c:rich")) {
    for (int i = 0; i < rich->GetCount(); ++i) {
      const THtXMLNode& paragraph = *rich->GetNode(i);
      if (paragraph.Tag() != u"a:p") continue;
      const String line(qvx::Trim(paragraph.TextContent()));
      if (!line.empty()) chart.Title.push_back(line);
    }
  }
  const THtXMLNode* plot = body->NodebyName(u"c:plotArea");
  int left = kMaxChartPoints;
  // Each chart type ("c:barChart", "c:lineChart", …) holds its own series.
  for (int i = 0; plot && i < plot->GetCount(); ++i) {
    const THtXMLNode& group = *plot->GetNode(i);
    for (int j = 0; j < group.GetCount(); ++j) {
      const THtXMLNode& series = *group.GetNode(j);
      if (series.Tag() != u"c:ser") continue;
      if (left == 0) return chart;
      --left;
      if (chart.Categories.empty())
        if (const THtXMLNode* cache = PointCache(series.NodebyName(u"c:cat")))
          ReadPoints(*cache, chart.Categories, left);
      TOOChartSeries& row = chart.Series.emplace_back();
      row.Name = SeriesName(series);
      if (const THtXMLNode* cache = PointCache(series.NodebyName(u"c:val"))) ReadPoints(*cache, row.Values, left);
    }
  }
  return chart;
}

String ChartToHTML(const TOOChart& Chart, int Width, int Height)
{
  TFastString out(256);
  out.Add(u"<div style=\"overflow:hidden;");
  AddLength(out, u"width", Width);
  AddLength(out, u"height", Height);
  out.Add(u"font-size:9pt;\">");
  for (const String& line : Chart.Title)
    out.Add(u"<div style=\"text-align:center;font-weight:bold;\">").Add(EncodeHTMLEntities(line)).Add(u"</div>");
  if (!Chart.Categories.empty() || !Chart.Series.empty()) {
    out.Add(u"<table style=\"border-collapse:collapse;margin:4px auto;\">");
    if (!Chart.Categories.empty()) {
      out.Add(u"<tr><td></td>");
      for (const String& category : Chart.Categories) AddCell(out, u"th", category);
      out.Add(u"</tr>");
    }
    for (const TOOChartSeries& series : Chart.Series) {
      out.Add(u"<tr>");
      AddCell(out, u"th", series.Name);
      for (const String& value : series.Values) AddCell(out, u"td", value);
      out.Add(u"</tr>");
    }
    out.Add(u"</table>");
  }
  out.Add(u"</div>");
  return out.AsString();
}

String TOODocument::ChartHTML(StringView FileName, int Width, int Height)
{
  const auto [it, added] = FCharts.try_emplace(String(FileName));
  if (added && Package && Package->HasEntry(FileName)) {
    // A chart that does not parse shows nothing, like a missing one, and
    // does not end the document.
    try {
      it->second = ReadChart(*ParsePart(FileName));
    } catch (const EHtXML&) {
    } catch (const EHtmlParserException&) {
    }
  }
  if (!it->second) return {};
  String html = ChartToHTML(*it->second, Width, Height);
  // Many drawings may name one large chart: each copy is work of its own.
  qvx::ChargeWork(html.size() * sizeof(char16_t));
  return html;
}

}  // namespace html
