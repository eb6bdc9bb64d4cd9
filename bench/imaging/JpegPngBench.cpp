// imaging's JPEG and PNG glue on a 12-megapixel (4000 x 3000) photograph-like
// ramp: the JPEG decoded at full size and at 1/8, the picture encoded as PNG.
// Beside bench/html/image/ImageCodecBench, which measures the engine's adapters.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "imaging/ieJPEGLib.h"
#include "imaging/iePNGLib.h"

namespace imaging {
namespace {

constexpr int kWidth = 4000, kHeight = 3000;

const std::vector<std::uint8_t>& Row(int y)
{
  static std::vector<std::vector<std::uint8_t>> rows = [] {
    std::vector<std::vector<std::uint8_t>> all(kHeight, std::vector<std::uint8_t>(static_cast<std::size_t>(kWidth) * 3));
    for (int r = 0; r < kHeight; ++r)
      for (int x = 0; x < kWidth; ++x) {
        std::uint8_t* p = all[static_cast<std::size_t>(r)].data() + static_cast<std::size_t>(x) * 3;
        p[0] = static_cast<std::uint8_t>(x * 255 / kWidth);
        p[1] = static_cast<std::uint8_t>(r * 255 / kHeight);
        p[2] = static_cast<std::uint8_t>((x / 7 + r / 5) & 0xFF);
      }
    return all;
  }();
  return rows[static_cast<std::size_t>(y)];
}

const std::vector<std::uint8_t>& Jpeg()
{
  static const std::vector<std::uint8_t> jpeg = [] {
    std::vector<std::uint8_t> out;
    EncodeJPEG(kWidth, kHeight, TJPEGInput::BGR24, [](int y) { return Row(y).data(); }, {}, out);
    return out;
  }();
  return jpeg;
}

void BM_JpegDecode(benchmark::State& state)
{
  TJPEGReadOptions options;
  options.ScaleDenominator = static_cast<int>(state.range(0));
  std::vector<std::uint8_t> pixels;
  std::size_t rowBytes = 0;
  const std::vector<std::uint8_t>& jpeg = Jpeg();  // made before the timing
  for (auto _ : state) {
    TJPEGReadResult result;
    const bool ok = DecodeJPEG(
        jpeg, options,
        [&](const TJPEGHeader& h) {
          rowBytes = static_cast<std::size_t>(h.OutputWidth) * 3;
          pixels.resize(rowBytes * static_cast<std::size_t>(h.OutputHeight));
          return true;
        },
        [&](int y) { return pixels.data() + rowBytes * static_cast<std::size_t>(y); }, result);
    if (!ok || !result.Complete) state.SkipWithError("the JPEG did not decode");
    benchmark::DoNotOptimize(pixels.data());
  }
}

void BM_PngEncode(benchmark::State& state)
{
  (void)Row(0);  // the picture made before the timing
  for (auto _ : state) {
    std::vector<std::uint8_t> out;
    if (!EncodePNG(kWidth, kHeight, TPNGInput::BGR24, [](int y) { return Row(y).data(); }, {}, out))
      state.SkipWithError("the PNG did not encode");
    benchmark::DoNotOptimize(out.data());
  }
}

BENCHMARK(BM_JpegDecode)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngEncode)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace imaging
