// The TIFF reader on a 10-page 300 dpi A4 (2481 x 3509) RGB file, each page
// one LZW strip of a photograph-like ramp, read page by page.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Common/xStreams.h"
#include "support/MiniTiff.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieLZW.h"
#include "imaging/ieMask.h"
#include "imaging/ieTIFFRead.h"
#include "imaging/ieUnits.h"

namespace imaging {
namespace {

constexpr int kWidth = 2481, kHeight = 3509, kPages = 10;

const std::string& File()
{
  static const std::string file = [] {
    std::vector<testing::TMiniTiff> pages;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(kWidth) * 3);
    for (int p = 0; p < kPages; ++p) {
      qvx::TMemoryStream strip;
      void* id = nullptr;
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
          row[static_cast<std::size_t>(x) * 3] = static_cast<std::uint8_t>(x * 255 / kWidth);
          row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<std::uint8_t>(y * 255 / kHeight);
          row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<std::uint8_t>((x / 7 + y / 5 + p * 16) & 0xFF);
        }
        TIFFLZWCompress(row.data(), static_cast<int>(row.size()), strip, id);
      }
      TIFFLZWCompress(nullptr, 0, strip, id);
      pages.push_back({kWidth, kHeight, 8, 5, 2, {{277, 3}}, {strip.Data().begin(), strip.Data().end()}});
    }
    const testing::TBytes bytes = testing::WriteMiniTiffPages(pages);
    return std::string(bytes.begin(), bytes.end());
  }();
  return file;
}

void BM_TiffReadTenA4Pages(benchmark::State& state)
{
  InitImagingUnits();
  qvx::TMemoryStream stream{File()};
  for (auto _ : state)
    for (int page = 0; page < kPages; ++page) {
      TIEBitmap bitmap;
      TIOParams params;
      params.SetImageIndex(page);
      std::unique_ptr<TIEMask> mask;
      bool aborting = false;
      TProgressRec progress;
      InitProgressRec(aborting, true, progress);
      int pages = 0;
      stream.SetPosition(0);
      TIFFReadStream(&bitmap, stream, pages, params, progress, false, mask, true, false, false, false);
      if (aborting || pages != kPages) state.SkipWithError("the page did not read");
      benchmark::DoNotOptimize(bitmap.ScanLine(kHeight - 1));
    }
  state.SetItemsProcessed(state.iterations() * kPages);
  DoneImagingUnits();
}

BENCHMARK(BM_TiffReadTenA4Pages)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace imaging
