// The image buffer's hot conversions on a 4000 x 3000 photograph-sized
// ie24RGB picture: to gray, to 1 bit, to a 256-colour palette, and CMYK rows
// through the built-in profiles.
#include <benchmark/benchmark.h>

#include <vector>

#include "imaging/ieBitmap.h"
#include "imaging/ieColorConv.h"

namespace imaging {
namespace {

constexpr int kWidth = 4000, kHeight = 3000;

// Smooth colour ramps, so the palette sees many distinct colours.
const TIEBitmap& Picture()
{
  static const TIEBitmap picture = [] {
    TIEBitmap bitmap(kWidth, kHeight, ie24RGB);
    for (int y = 0; y < kHeight; ++y) {
      TRGB* row = reinterpret_cast<TRGB*>(bitmap.ScanLine(y));
      for (int x = 0; x < kWidth; ++x)
        row[x] = {static_cast<std::uint8_t>(x * 255 / kWidth), static_cast<std::uint8_t>(y * 255 / kHeight),
                  static_cast<std::uint8_t>((x + y) & 0xFF)};
    }
    return TIEBitmap(bitmap);
  }();
  return picture;
}

void ConvertTo(benchmark::State& state, TIEPixelFormat format)
{
  for (auto _ : state) {
    state.PauseTiming();
    TIEBitmap bitmap(Picture());
    state.ResumeTiming();
    bitmap.SetPixelFormat(format);
    benchmark::DoNotOptimize(bitmap.ScanLine(0));
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_To8g(benchmark::State& state) { ConvertTo(state, ie8g); }
void BM_To1g(benchmark::State& state) { ConvertTo(state, ie1g); }
void BM_To8p256(benchmark::State& state) { ConvertTo(state, ie8p); }

void BM_CMYKRowsThroughProfile(benchmark::State& state)
{
  PrepareCMYKProfiles();
  std::vector<TCMYK> row(kWidth);
  for (int x = 0; x < kWidth; ++x)
    row[static_cast<std::size_t>(x)] = {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(x * 3),
                                        static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(255 - x % 64)};
  std::vector<TRGB> out(kWidth);
  for (auto _ : state) {
    for (int y = 0; y < kHeight; ++y) CMYKRowToBGR(row.data(), out.data(), kWidth);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

BENCHMARK(BM_To8g)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_To1g)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_To8p256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CMYKRowsThroughProfile)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace imaging
