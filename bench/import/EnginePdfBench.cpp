// The engine's own PDF writer: a 50-page document of recorded pages (40 lines
// of text in two fonts and a filled box each) exported to PDF bytes; time per
// page in ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "Common/xStreams.h"
#include "html/canvas/htMetaList.h"
#include "html/fonts/htFontUnits.h"
#include "import/pdf/htPDFExport.h"
#include "support/TestFonts.h"

namespace {

using namespace html;

// Records the pages once as lists of drawing records, then replays those lists into a fresh PDF
// exporter on each run, so recording and font setup stay outside the measured loop. The font
// configuration and font units are set up before the pages, because making the pages constructs
// fonts. An export keeps a fixed order: begin the document, render the pages, end it, then save to
// a stream.
constexpr int kPages = 50;
constexpr int kLines = 40;

std::vector<std::unique_ptr<THtMetaList>> MakePages()
{
  static THtFont sans(u"DejaVu Sans", 14, {}, u"DejaVu Sans"), serif(u"Liberation Serif", 14, {}, u"Liberation Serif");
  // Static, because the rectangle records are handed the brush's address and the pages outlive
  // this call.
  static THtBrush grey(0xFFDDDDDD);
  THtTextStyle black;
  black.Color = 0xFF000000;
  std::vector<std::unique_ptr<THtMetaList>> pages;
  for (int p = 0; p < kPages; ++p) {
    auto page = std::make_unique<THtMetaList>();
    page->Add<THtMetaRectRec>(40, 40, 700, 30, &grey, nullptr);
    for (int line = 0; line < kLines; ++line) {
      // The last line, 39, runs from 1016 to 1036, inside the page height of 1123 used for
      // rendering.
      const float y = 80 + line * 24;
      page->Add<THtMetaTextRec>(u"The quick brown fox jumps", sans, TRectF{40, y, 300, y + 20}, black);
      page->Add<THtMetaTextRec>(u"over the lazy dog, page by page.", serif, TRectF{310, y, 700, y + 20}, black);
    }
    pages.push_back(std::move(page));
  }
  return pages;
}

void BM_EnginePdfExport50Pages(benchmark::State& state)
{
  qvx::testing::UseTestFontConfiguration();
  InitFontUnits();
  const auto pages = MakePages();
  std::size_t bytes = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    THtPDFExport exporter;
    exporter.BeginDocument();
    for (const auto& page : pages) exporter.RenderPage(*page, 794, 1123);
    exporter.EndDocument();
    qvx::TMemoryStream out;
    exporter.SavetoStream(out);
    bytes = out.Data().size();
  }
  // Spans the whole loop, so it is divided by runs times pages: 20 runs in 2000 ms are 1000 pages
  // at 2 ms.
  const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
  state.counters["ms_per_page"] = elapsed.count() / static_cast<double>(state.iterations() * kPages);
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EnginePdfExport50Pages)->Unit(benchmark::kMillisecond);

}  // namespace
