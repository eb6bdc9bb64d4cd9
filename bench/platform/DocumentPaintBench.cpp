// Painting the 5,000-element document of the flex layout benchmark on the
// anti-aliased canvas at 1200 x 800: the first view, and the view after a
// scroll of 100 px. BM_RepaintHighlightedSpan: a paragraph whose 40,000
// words lie in one span with a background and a border (a highlighted
// quotation, a search hit), repainted at the top of the view.
#include <benchmark/benchmark.h>

#include <string>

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

void BM_RepaintHighlightedSpan(benchmark::State& State)
{
  qvx::bench::App();
  std::u16string Html = u"<p style='font:13px DejaVu Sans'><span style='background:#ff0;border:1px solid #c90'>";
  for (int i = 0; i < 40000; ++i) Html += i % 7 == 0 ? u"highlighted " : u"word ";
  Html += u"</span></p>";
  html::THtDocument Document(&html::GPCanvasClass(), true);
  Document.Parse(Html, html::heUTF16, 0);
  Document.CalcSize(1200, 800);
  html::THtBitmapGP Target(1200, 800);
  for (auto _ : State) Document.Draw(&Target, {0, 0, 1200, 800}, {0, 0, 1200, 800}, 0, 0, 0);
  State.counters["words"] = 40000;
}
BENCHMARK(BM_RepaintHighlightedSpan)->Unit(benchmark::kMillisecond);

}  // namespace
