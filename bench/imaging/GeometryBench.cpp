// The image buffer's geometry on a 4000 x 3000 ie24RGB picture: Lanczos-3
// reduction to 800 x 600, the 1:1 render fast path and a quarter turn.
#include <benchmark/benchmark.h>

#include "imaging/ieBitmap.h"
#include "imaging/ieProcess.h"

namespace imaging {
namespace {

constexpr int kWidth = 4000, kHeight = 3000;

TIEBitmap& Picture()
{
  static TIEBitmap picture = [] {
    TIEBitmap bitmap(kWidth, kHeight, ie24RGB);
    for (int y = 0; y < kHeight; ++y) {
      TRGB* row = reinterpret_cast<TRGB*>(bitmap.ScanLine(y));
      for (int x = 0; x < kWidth; ++x)
        row[x] = {static_cast<std::uint8_t>(x * 255 / kWidth), static_cast<std::uint8_t>(y * 255 / kHeight),
                  static_cast<std::uint8_t>((x ^ y) & 0xFF)};
    }
    return TIEBitmap(bitmap);
  }();
  return picture;
}

void LanczosReduction(benchmark::State& state)
{
  for (auto _ : state) {
    TIEBitmap out;
    ResampleBitmap(Picture(), out, 800, 600, rfLanczos3);
    benchmark::DoNotOptimize(out.ScanLine(0));
  }
}
BENCHMARK(LanczosReduction)->Unit(benchmark::kMillisecond);

void RenderOneToOne(benchmark::State& state)
{
  TIEBitmap dest(kWidth, kHeight, ie24RGB);
  for (auto _ : state) {
    Picture().RenderToTIEBitmapEx(dest, 0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight);
    benchmark::DoNotOptimize(dest.ScanLine(0));
  }
}
BENCHMARK(RenderOneToOne)->Unit(benchmark::kMillisecond);

void QuarterTurn(benchmark::State& state)
{
  for (auto _ : state) {
    TIEBitmap out;
    RotateBitmap(Picture(), out, 90, ierNone, 0);
    benchmark::DoNotOptimize(out.ScanLine(0));
  }
}
BENCHMARK(QuarterTurn)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace imaging
