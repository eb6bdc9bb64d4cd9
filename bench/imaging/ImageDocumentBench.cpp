// The image document writers on 300 dpi A4 pages (2480 x 3508, one bit per
// pixel) of text-like lines: a 50-page PDF in Group 4 fax data, each page's
// data through its temporary file, and one PostScript page. The counters give
// the document's size.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "Common/xStreams.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieIOParams.h"
#include "imaging/iePDFWrite.h"
#include "imaging/iePSWrite.h"

namespace imaging {
namespace {

constexpr int kWidth = 2480, kHeight = 3508;

// Lines of "words" (short black runs) with blank leading between them; 1 is white.
TIEBitmap& Page()
{
  static TIEBitmap page;
  if (!page.IsEmpty()) return page;
  page.Allocate(kWidth, kHeight, ie1g);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const int word = (x / 40 + y / 50) % 7, inWord = x % 40;
      const bool ink = y % 50 < 30 && y > 150 && y < kHeight - 150 && x > 150 && x < kWidth - 150 && word != 0 &&
                       inWord < 30 && ((x * 7 + y * 3) % 11) < 4;
      page.SetPixel1g(x, y, !ink);
    }
  return page;
}

void BM_PdfFiftyPages(benchmark::State& state)
{
  TIEBitmap& page = Page();  // made before the timing
  TIOParams params;
  std::int64_t size = 0;
  for (auto _ : state) {
    bool aborting = false;
    TProgressRec rec;
    InitProgressRec(aborting, true, rec);
    std::unique_ptr<TPDFDocument> doc = PDFCreate(params);
    for (int k = 0; k < 50; ++k) PDFAddImagePage(*doc, page, params, rec);
    qvx::TMemoryStream out;
    PDFClose(doc, out, params, rec);
    if (aborting) state.SkipWithError("the document was not written");
    size = out.Size();
  }
  state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_PdfFiftyPages)->Unit(benchmark::kMillisecond);

void BM_PsOnePage(benchmark::State& state)
{
  TIEBitmap& page = Page();
  TIOParams params;
  std::int64_t size = 0;
  for (auto _ : state) {
    bool aborting = false;
    TProgressRec rec;
    InitProgressRec(aborting, true, rec);
    qvx::TMemoryStream out;
    PSWriteImage(out, page, params, rec);
    if (aborting) state.SkipWithError("the document was not written");
    size = out.Size();
  }
  state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_PsOnePage)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace imaging
