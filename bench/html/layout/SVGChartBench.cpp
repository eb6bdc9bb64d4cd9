// An inline SVG chart of 10,000 paths and 10,000 texts on the fixed-metrics
// canvas: parsed and laid out, then painted (the first paint styles and
// measures the SVG content).
#include <benchmark/benchmark.h>

#include <memory>

#include "Common/xUnicode.h"
#include "html/layout/htDocument.h"
#include "support/FixedMetricsCanvas.h"

using namespace html;

namespace {

String Chart(int Items)
{
  String Html = u"<body style='margin:0'><svg viewBox='0 0 1000 1000' width=1000 height=1000>";
  for (int i = 0; i < Items; ++i) {
    const String X = qvx::IntToStr(i % 100 * 10), Y = qvx::IntToStr(i / 100 * 10);
    Html += u"<path d='M" + X + u" " + Y + u" l8 0 l-4 8 z' fill='#36c' stroke='#124' />";
    Html += u"<text x='" + X + u"' y='" + Y + u"' font-size='4'>" + qvx::IntToStr(i) + u"</text>";
  }
  return Html + u"</svg></body>";
}

void BM_SVGChartLayoutAndPaint(benchmark::State& State)
{
  const String Html = Chart(static_cast<int>(State.range(0)));
  THtDrawTarget Target;
  for (auto _ : State) {
    THtDocument D(&qvx::testing::TFixedMetricsCanvas::Class(), true);
    D.Parse(Html, heUTF16, 0);
    D.CalcSize(1000, 1000);
    D.Draw(&Target, TRect{0, 0, 1000, 1000});
  }
}
BENCHMARK(BM_SVGChartLayoutAndPaint)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
