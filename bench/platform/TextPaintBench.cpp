// Painting paragraph text on the anti-aliased canvas: documents of 256 KB,
// 512 KB and 1 MB of text at a width of 700 px in an 800 x 600 view scrolled
// to the middle. A paint covers one view of lines, so its time should not
// grow with the document.
#include <benchmark/benchmark.h>

#include <string>

#include "BenchApp.h"
#include "ParagraphText.h"
#include "html/layout/htDocument.h"
#include "platform/draw/drCanvasClasses.h"
#include "platform/draw/drObjectsGP.h"

namespace {

void BM_PaintParagraphTextScrolledToTheMiddle(benchmark::State& State)
{
  qvx::bench::App();
  // Fonts of its own, freed with it while Qt still runs.
  html::THtDocument Document(&html::GPCanvasClass(), true);
  Document.Parse(qvx::bench::ParagraphText(static_cast<std::size_t>(State.range(0)) * 1024), html::heUTF16, 0);
  Document.CalcSize(800, 600);
  html::THtBitmapGP Target(800, 600);
  const auto Offset = static_cast<float>(-(Document.DocumentHeight / 2));
  for (auto _ : State) Document.Draw(&Target, {0, 0, 800, 600}, {0, 0, 800, 600}, 0, Offset, 0);
  State.counters["KB"] = static_cast<double>(State.range(0));
  State.counters["height"] = Document.DocumentHeight;
}
BENCHMARK(BM_PaintParagraphTextScrolledToTheMiddle)->Arg(256)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond);

}  // namespace
