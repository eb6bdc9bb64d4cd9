// Painting the 5,000-element document of the flex layout benchmark on the
// anti-aliased canvas at 1200 x 800: the first view, and the view after a
// scroll of 100 px.
#include <benchmark/benchmark.h>

#include "BenchApp.h"
#include "html/layout/DivFlexDocument.h"
#include "html/layout/htDocument.h"
#include "platform/draw/drCanvasClasses.h"
#include "platform/draw/drObjectsGP.h"

namespace {

void BM_PaintDivFlexDocument(benchmark::State& State)
{
  qvx::bench::App();
  // Fonts of its own, freed with it while Qt still runs.
  html::THtDocument Document(&html::GPCanvasClass(), true);
  Document.Parse(qvx::bench::DivFlexDocument(), html::heUTF16, 0);
  Document.CalcSize(1200, 800);
  html::THtBitmapGP Target(1200, 800);
  const auto Offset = static_cast<float>(-State.range(0));
  for (auto _ : State) Document.Draw(&Target, {0, 0, 1200, 800}, {0, 0, 1200, 800}, 0, Offset, 0);
  State.counters["elements"] = 5000;
}
BENCHMARK(BM_PaintDivFlexDocument)->Arg(0)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
