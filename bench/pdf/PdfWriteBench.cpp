// Writes a 200-page text document in one embedded (subset) font; the time per
// document is the benchmark's, the file size its "bytes" counter.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "Common/xStreams.h"
#include "pdf/pdfCanvas.h"
#include "pdf/pdfDoc.h"
#include "pdf/pdfFonts.h"
#include "pdf/pdfUnits.h"

namespace {

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

static void BM_Write200PageText(benchmark::State& state)
{
  pdf::InitPdfUnits();
  auto fonts = std::make_shared<pdf::TPdfFontFiles>();
  fonts->AddFile(u"DejaVu Sans", false, false, kDejaVu);
  const std::u16string line = u"The quick brown fox jumps over the lazy dog \u2014 \u03b1\u03b2\u03b3 0123456789";
  std::size_t size = 0;
  for (auto _ : state) {
    pdf::TPdfDocument doc(false, pdf::pdfaNone, fonts);
    doc.EmbeddedTTF = true;
    for (int page = 0; page < 200; ++page) {
      doc.AddPage();
      doc.Canvas().SetFont(u"DejaVu Sans", 0, 10);
      for (int row = 0; row < 60; ++row) doc.Canvas().TextOutW(50, 800 - row * 12.5, line);
    }
    qvx::TMemoryStream out;
    doc.SaveToStream(out);
    size = static_cast<std::size_t>(out.Size());
  }
  state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_Write200PageText)->Unit(benchmark::kMillisecond);

}  // namespace
