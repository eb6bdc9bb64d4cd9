// The picture codecs of the image service on a 4000 x 3000 photo-like
// picture (smooth colour gradients with a fine pattern): JPEG and PNG
// decoding and PNG encoding. "MPixel/s" counts the pixels of one picture.
#include <benchmark/benchmark.h>

#include "html/fonts/htBitmapData.h"
#include "html/image/htJPEG.h"
#include "html/image/htPNG.h"

namespace {

constexpr int kWidth = 4000, kHeight = 3000;

const html::THtBitmapData& Picture()
{
  static const html::THtBitmapData picture = [] {
    html::THtBitmapData bitmap(kWidth, kHeight, 24);
    for (int y = 0; y < kHeight; ++y) {
      std::uint8_t* row = bitmap.GetScanLine(y);
      for (int x = 0; x < kWidth; ++x) {
        row[3 * x] = static_cast<std::uint8_t>(x * 255 / kWidth + (x * y & 7));
        row[3 * x + 1] = static_cast<std::uint8_t>(y * 255 / kHeight);
        row[3 * x + 2] = static_cast<std::uint8_t>((x + y) / 28 + (x ^ (y & 3)));
      }
    }
    return bitmap;
  }();
  return picture;
}

void Count(benchmark::State& state)
{
  state.counters["MPixel/s"] = benchmark::Counter(static_cast<double>(kWidth) * kHeight / 1e6,
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

void BM_DecodeJPEG(benchmark::State& state)
{
  html::TBytes jpeg;
  html::WriteJPEG(Picture(), 85, jpeg);
  for (auto _ : state) {
    html::THtBitmapData bitmap;
    benchmark::DoNotOptimize(html::ReadJPEG(jpeg, bitmap));
  }
  Count(state);
  state.counters["bytes"] = static_cast<double>(jpeg.size());
}
BENCHMARK(BM_DecodeJPEG)->Unit(benchmark::kMillisecond);

void BM_DecodePNG(benchmark::State& state)
{
  html::TBytes png;
  html::WritePNG(Picture(), png);
  for (auto _ : state) {
    html::THtBitmapData bitmap;
    benchmark::DoNotOptimize(html::ReadPNG(png, bitmap));
  }
  Count(state);
  state.counters["bytes"] = static_cast<double>(png.size());
}
BENCHMARK(BM_DecodePNG)->Unit(benchmark::kMillisecond);

void BM_EncodePNG(benchmark::State& state)
{
  for (auto _ : state) {
    html::TBytes png;
    benchmark::DoNotOptimize(html::WritePNG(Picture(), png));
  }
  Count(state);
}
BENCHMARK(BM_EncodePNG)->Unit(benchmark::kMillisecond);

}  // namespace
