// The TIFF writer on ten 300 dpi A4 pages (2481 x 3509), written as one
// multi-page file: LZW RGB with the predictor, and Group 4 fax of a text-like
// two-colour page. The file's size is printed as a counter.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "Common/xStreams.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieTIFFWrite.h"
#include "imaging/ieUnits.h"

namespace imaging {
namespace {

constexpr int kWidth = 2481, kHeight = 3509, kPages = 10;

// A photograph-like ramp, or black "text" strokes on white.
std::unique_ptr<TIEBitmap> Page(bool Text)
{
  auto bitmap = std::make_unique<TIEBitmap>(kWidth, kHeight, ie24RGB);
  for (int y = 0; y < kHeight; ++y) {
    auto* row = reinterpret_cast<TRGB*>(bitmap->ScanLine(y));
    for (int x = 0; x < kWidth; ++x) {
      if (Text) {
        const bool ink = (y / 40) % 2 == 0 && (y % 40) < 28 && ((x / 9 + y / 40) % 7 != 0) && ((x + y) % 13 < 4);
        row[x] = ink ? TRGB{0, 0, 0} : TRGB{255, 255, 255};
      } else {
        row[x] = TRGB{static_cast<std::uint8_t>((x / 7 + y / 5) & 0xFF), static_cast<std::uint8_t>(y * 255 / kHeight),
                      static_cast<std::uint8_t>(x * 255 / kWidth)};
      }
    }
  }
  return bitmap;
}

void WriteTenPages(benchmark::State& state, TIOTIFFCompression Compression)
{
  InitImagingUnits();
  const bool fax = Compression == ioTIFF_G4FAX;
  const auto page = Page(fax);
  std::int64_t size = 0;
  for (auto _ : state) {
    qvx::TMemoryStream stream;
    for (int p = 0; p < kPages; ++p) {
      TIOParams params;
      params.TIFF_Compression = Compression;
      if (fax) params.BitsPerSample = 1, params.SamplesPerPixel = 1;
      params.SetImageIndex(p);
      bool aborting = false;
      TProgressRec progress;
      InitProgressRec(aborting, true, progress);
      if (p > 0) stream.SetPosition(0);
      TIFFWriteStream(stream, p > 0, page.get(), progress, params);
      if (aborting) state.SkipWithError("a page was not written");
    }
    size = stream.Size();
  }
  state.counters["bytes"] = static_cast<double>(size);
  state.SetItemsProcessed(state.iterations() * kPages);
  DoneImagingUnits();
}

void BM_TiffWriteTenA4PagesLZW(benchmark::State& state) { WriteTenPages(state, ioTIFF_LZW); }
void BM_TiffWriteTenA4PagesG4(benchmark::State& state) { WriteTenPages(state, ioTIFF_G4FAX); }

BENCHMARK(BM_TiffWriteTenA4PagesLZW)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TiffWriteTenA4PagesG4)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace imaging
