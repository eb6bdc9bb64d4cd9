// TIFF LZW and CCITT Group 4 coding of a 300 dpi A4 page (2481 x 3509, one
// bit per pixel) both ways: a page of text-like lines, where fax pages spend
// their time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Common/xStreams.h"
#include "imaging/ieCCITT.h"
#include "imaging/ieLZW.h"

namespace imaging {
namespace {

constexpr int kWidth = 2481, kHeight = 3509;
constexpr int kRowBytes = (kWidth + 7) / 8;

// Lines of "words" (short black runs) with blank leading between them; 1 is black.
const std::vector<std::uint8_t>& Page()
{
  static const std::vector<std::uint8_t> page = [] {
    std::vector<std::uint8_t> p(static_cast<std::size_t>(kRowBytes) * kHeight, 0);
    for (int y = 0; y < kHeight; ++y) {
      if (y % 50 >= 30 || y < 150 || y > kHeight - 150) continue;
      for (int x = 150; x < kWidth - 150; ++x) {
        const int word = (x / 40 + y / 50) % 7, inWord = x % 40;
        if (word != 0 && inWord < 30 && ((x * 7 + y * 3) % 11) < 4)
          p[static_cast<std::size_t>(y) * kRowBytes + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
      }
    }
    return p;
  }();
  return page;
}

std::vector<std::uint8_t> EncodeG4()
{
  qvx::TMemoryStream out;
  bool aborting = false;
  TCCITTEncodeState state;
  for (int y = 0; y < kHeight; ++y)
    CCITTEncodeG4(Page().data() + static_cast<std::size_t>(y) * kRowBytes, kWidth, out, 1, aborting, state);
  CCITTEncodeG4(nullptr, 0, out, 1, aborting, state);
  return {out.Data().begin(), out.Data().end()};
}

std::vector<std::uint8_t> EncodeLZW()
{
  qvx::TMemoryStream out;
  void* id = nullptr;
  for (int y = 0; y < kHeight; ++y)
    TIFFLZWCompress(Page().data() + static_cast<std::size_t>(y) * kRowBytes, kRowBytes, out, id);
  TIFFLZWCompress(nullptr, 0, out, id);
  return {out.Data().begin(), out.Data().end()};
}

void BM_G4Encode(benchmark::State& state)
{
  for (auto _ : state) benchmark::DoNotOptimize(EncodeG4());
  state.SetItemsProcessed(state.iterations() * kHeight);
}

void BM_G4Decode(benchmark::State& state)
{
  const std::vector<std::uint8_t> coded = EncodeG4();
  std::vector<std::uint8_t> row(kRowBytes), reference(kRowBytes);
  for (auto _ : state) {
    std::fill(reference.begin(), reference.end(), 0xFF);
    std::int64_t pos = 0;
    for (int y = 0; y < kHeight; ++y)
      pos = CCITTDecode(row.data(), coded.data(), coded.size(), false, 1, pos, reference.data(), kWidth);
    benchmark::DoNotOptimize(row.data());
  }
  state.SetItemsProcessed(state.iterations() * kHeight);
}

void BM_LZWEncode(benchmark::State& state)
{
  for (auto _ : state) benchmark::DoNotOptimize(EncodeLZW());
  state.SetItemsProcessed(state.iterations() * kHeight);
}

void BM_LZWDecode(benchmark::State& state)
{
  const std::vector<std::uint8_t> coded = EncodeLZW();
  for (auto _ : state) {
    void* id = nullptr;
    for (int y = 0; y < kHeight; ++y) benchmark::DoNotOptimize(TIFFLZWDecompress(coded.data(), coded.size(), kRowBytes, id, 1));
    TIFFLZWDecompress(nullptr, 0, 0, id, 1);
  }
  state.SetItemsProcessed(state.iterations() * kHeight);
}

BENCHMARK(BM_G4Encode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_G4Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LZWEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LZWDecode)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace imaging
