// Table layout on the fixed-metrics canvas: a table of 1,000 rows of 10
// cells, the newsletter of nested tables 50 times over, and a table of
// 2,000 columns. Style application once, then the box and layout passes.
// Also painting the 1,000-row table scrolled to its middle, and sorting it
// by a column of numbers.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "Common/xUnicode.h"
#include "html/layout/htDocument.h"
#include "html/layout/htTable.h"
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

// One viewport of 600 px halfway down the laid-out table.
void BM_PaintTableMiddle(benchmark::State& State)
{
  THtDocument Document(&qvx::testing::TFixedMetricsCanvas::Class(), false);
  Document.Parse(WideRows(), heUTF16, 0);
  Document.CalcSize(800, 600);
  THtDrawTarget Target;
  const float Middle = Document.DocumentHeight / 2;
  for (auto _ : State) {
    qvx::testing::TFixedMetricsCanvas::Log().Clear();
    Document.Draw(&Target, TRect{0, 0, 800, 600}, TRect{0, 0, 800, 600}, 0, Middle, 0);
    benchmark::DoNotOptimize(qvx::testing::TFixedMetricsCanvas::Log().Calls.size());
  }
}

// Each pass sorts the other way round.
void BM_SortFloatColumn(benchmark::State& State)
{
  String Rows;
  for (int i = 0; i < 1000; ++i)
    Rows += u"<tr><td class=float>" + qvx::IntToStr((i * 7919) % 100000) + u" 000</td>" + Repeat(u"<td>cell</td>", 9) + u"</tr>";
  THtDocument Document(&qvx::testing::TFixedMetricsCanvas::Class(), false);
  Document.Parse(u"<table id=t>" + Rows + u"</table>", heUTF16, 0);
  Document.CalcSize(800, 600);
  auto& Table = *static_cast<TTableElement*>(Document.FindNodebyAttr(u"", u"id", u"t"));
  for (auto _ : State) {
    Table.Sort(0, true);
    benchmark::DoNotOptimize(Table.Body.front());
  }
}

BENCHMARK(BM_Table1000x10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Newsletter50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Table2000Columns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintTableMiddle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortFloatColumn)->Unit(benchmark::kMillisecond);

}  // namespace
