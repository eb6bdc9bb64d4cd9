// The picture pane's thumbnail of a 12-megapixel JPEG for an 800 x 600 view:
// decode, Lanczos-3 resample and PNG encoding, as the loader's worker runs them.
#include <benchmark/benchmark.h>

#include "Common/xFileUtil.h"
#include "Rendering/Image/ImageTask.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieImgKitIO.h"
#include "imaging/ieUnits.h"
#include "support/TempFolder.h"

namespace {

void BM_Thumbnail12MP(benchmark::State& State)
{
  imaging::InitImagingUnits();
  qvx::testing::TempFolder dir;
  const qvx::String photo = dir / u"photo.jpg";
  {
    imaging::TIEBitmap picture(4000, 3000, imaging::ie24RGB);
    for (int y = 0; y < picture.Height(); ++y) {
      auto* row = reinterpret_cast<imaging::TRGB*>(picture.ScanLine(y));
      for (int x = 0; x < picture.Width(); ++x)
        row[x] = {static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 5), static_cast<std::uint8_t>(x ^ y)};
    }
    auto io = imaging::TImgKitIO::CreateFromBitmap(&picture);
    io->SaveToFile(photo);
  }
  std::size_t bytes = 0;
  for (auto _ : State) {
    const auto png = qvx::LoadThumbnailPNG(photo, {800, 600}, {});
    bytes = png ? png->size() : 0;
    benchmark::DoNotOptimize(bytes);
  }
  State.counters["png_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Thumbnail12MP)->Unit(benchmark::kMillisecond);

}  // namespace
