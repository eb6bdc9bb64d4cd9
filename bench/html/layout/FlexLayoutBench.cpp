// Layout of a whole document of 5,000 elements, nested divs and wrapping flex
// rows with short texts, on the fixed-metrics canvas at a narrow and a wide
// client width: style application once, then the box and layout passes.
#include <benchmark/benchmark.h>

#include "DivFlexDocument.h"
#include "html/layout/htDocument.h"
#include "support/FixedMetricsCanvas.h"

using namespace html;

namespace {

void BM_LayoutDivFlexDocument(benchmark::State& State)
{
  THtDocument Document(&qvx::testing::TFixedMetricsCanvas::Class(), false);
  Document.Parse(qvx::bench::DivFlexDocument(), heUTF16, 0);
  Document.CalcStyle(Document.Styles);
  const auto Width = static_cast<float>(State.range(0));
  for (auto _ : State) {
    Document.CalcSize(Width, 800);
    benchmark::DoNotOptimize(Document.OuterRect.Bottom);
  }
  State.counters["elements"] = 5000;
}
BENCHMARK(BM_LayoutDivFlexDocument)->Arg(400)->Arg(1200)->Unit(benchmark::kMillisecond);

}  // namespace
