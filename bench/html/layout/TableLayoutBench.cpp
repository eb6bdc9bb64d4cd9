// Table layout on the fixed-metrics canvas: a table of 1,000 rows of 10
// cells, the newsletter of nested tables 50 times over, and a table of
// 2,000 columns. Style application once, then the box and layout passes.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "Common/xUnicode.h"
#include "html/layout/htDocument.h"
#include "support/FixedMetricsCanvas.h"

using namespace html;

namespace {

String Repeat(StringView Text, int n)
{
  String Result;
  for (int i = 0; i < n; ++i) Result += Text;
  return Result;
}

String WideRows()
{
  return u"<table border=1>" + Repeat(u"<tr>" + Repeat(u"<td>cell text</td>", 10) + u"</tr>", 1000) + u"</table>";
}

// The body of the test fixture, 50 times.
String Newsletters()
{
  std::ifstream File(QVX_BENCH_FIXTURES "/html/newsletter-tables.html");
  std::stringstream Text;
  Text << File.rdbuf();
  const String Html = qvx::Utf8ToString(Text.str());
  const std::size_t Start = Html.find(u"<table");
  const std::size_t End = Html.rfind(u"</table>") + 8;
  return u"<body style='margin:0'>" + Repeat(StringView(Html).substr(Start, End - Start), 50) + u"</body>";
}

String WideColumns()
{
  return u"<table><tr>" + Repeat(u"<td>c</td>", 2000) + u"</tr><tr>" + Repeat(u"<td>d</td>", 2000) + u"</tr></table>";
}

void LayoutTable(benchmark::State& State, const String& Html)
{
  THtDocument Document(&qvx::testing::TFixedMetricsCanvas::Class(), false);
  Document.Parse(Html, heUTF16, 0);
  Document.CalcStyle(Document.Styles);
  for (auto _ : State) {
    Document.CalcSize(800, 600);
    benchmark::DoNotOptimize(Document.OuterRect.Bottom);
  }
}

void BM_Table1000x10(benchmark::State& State) { LayoutTable(State, WideRows()); }
void BM_Newsletter50(benchmark::State& State) { LayoutTable(State, Newsletters()); }
void BM_Table2000Columns(benchmark::State& State) { LayoutTable(State, WideColumns()); }

BENCHMARK(BM_Table1000x10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Newsletter50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Table2000Columns)->Unit(benchmark::kMillisecond);

}  // namespace
