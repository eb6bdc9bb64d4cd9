// PDF page scans decoded: a 300 dpi A4 page (2480 × 3508) of text-like
// strokes, once as a CCITT Group 4 image and once as a JBIG2 page (the same
// rows as an MMR generic region); time per page in ms.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Common/xStreams.h"
#include "imaging/ieCCITT.h"
#include "import/pdf/htPDFCCITT.h"
#include "import/pdf/htPDFJBIG2.h"

namespace {

constexpr int kWidth = 2480;
constexpr int kHeight = 3508;

// Lines of "words": black runs of varying length between white gaps.
std::string G4Page()
{
  qvx::TMemoryStream out;
  bool aborting = false;
  imaging::TCCITTEncodeState state;
  std::vector<std::uint8_t> row((kWidth + 7) / 8);
  for (int y = 0; y < kHeight; ++y) {
    std::fill(row.begin(), row.end(), 0);
    if (y % 50 < 30)
      for (int x = 200; x < kWidth - 200; ++x)
        if ((x / 7 + y / 50) % 9 < 6 && (x * 31 + y * 17) % 23 < 12) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    imaging::CCITTEncodeG4(row.data(), kWidth, out, 1, aborting, state);
  }
  imaging::CCITTEncodeG4(nullptr, 0, out, 1, aborting, state);
  return out.Data();
}

std::string BigEndian(std::uint32_t v)
{
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string Segment(std::uint32_t Number, char Type, const std::string& Data)
{
  return BigEndian(Number) + Type + '\0' + '\1' + BigEndian(static_cast<std::uint32_t>(Data.size())) + Data;
}

// JBIG2 rows are 1 for black, as the encoder's input above.
std::string JBIG2Page(const std::string& G4)
{
  const std::string info = BigEndian(kWidth) + BigEndian(kHeight) + std::string(11, '\0');
  const std::string region = BigEndian(kWidth) + BigEndian(kHeight) + BigEndian(0) + BigEndian(0) + '\0' + '\1' + G4;
  return Segment(0, 48, info) + Segment(1, 39, region) + Segment(2, 49, "");
}

void BM_PdfFaxG4A4Page(benchmark::State& state)
{
  static const std::string g4 = G4Page();
  html::TPDFCCITTFaxDecoder decoder(nullptr);
  decoder.K = -1;
  decoder.Columns = kWidth;
  decoder.Rows = kHeight;
  for (auto _ : state) {
    qvx::RawByteString data(g4);
    decoder.Decode(data);
    benchmark::DoNotOptimize(data.size());
  }
}
BENCHMARK(BM_PdfFaxG4A4Page)->Unit(benchmark::kMillisecond);

void BM_PdfJbig2A4Page(benchmark::State& state)
{
  static const std::string page = JBIG2Page(G4Page());
  const qvx::RawByteString data(page);
  for (auto _ : state) {
    int width = 0, height = 0;
    benchmark::DoNotOptimize(html::TJBIG2Image::Decode(data, nullptr, width, height).size());
  }
}
BENCHMARK(BM_PdfJbig2A4Page)->Unit(benchmark::kMillisecond);

}  // namespace
