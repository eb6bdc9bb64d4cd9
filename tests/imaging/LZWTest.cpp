#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "Common/xStreams.h"
#include "imaging/ieLZW.h"
#include "support/ToolRun.h"

namespace imaging {
namespace {

using TBytes = std::vector<std::uint8_t>;

TBytes Encode(const TBytes& Data, int RowBytes)
{
  qvx::TMemoryStream out;
  void* id = nullptr;
  for (std::size_t at = 0; at < Data.size(); at += static_cast<std::size_t>(RowBytes))
    TIFFLZWCompress(Data.data() + at, RowBytes, out, id);
  TIFFLZWCompress(nullptr, 0, out, id);
  EXPECT_EQ(id, nullptr);
  return TBytes(out.Data().begin(), out.Data().end());
}

// Rows of RowBytes until Count rows or a null answer.
TBytes Decode(const TBytes& Strip, int RowBytes, int Rows, int FillOrder = 1)
{
  TBytes out;
  void* id = nullptr;
  for (int r = 0; r < Rows; ++r) {
    const std::uint8_t* row = TIFFLZWDecompress(Strip.data(), Strip.size(), RowBytes, id, FillOrder);
    if (!row) break;
    out.insert(out.end(), row, row + RowBytes);
  }
  EXPECT_EQ(TIFFLZWDecompress(nullptr, 0, 0, id, FillOrder), nullptr);
  EXPECT_EQ(id, nullptr);
  return out;
}

// The codes of a strip, their widths followed as the decoder follows them.
struct TCodeWalk {
  std::vector<int> Codes;
  bool SawNextFree = false;
};
TCodeWalk WalkCodes(const TBytes& Strip)
{
  TCodeWalk walk;
  std::uint64_t bit = 0;
  int width = 9, nextFree = 258;
  bool afterClear = false;
  while (bit + static_cast<std::uint64_t>(width) <= Strip.size() * 8) {
    int code = 0;
    for (int i = 0; i < width; ++i, ++bit)
      code = code << 1 | (Strip[bit / 8] >> (7 - bit % 8) & 1);
    walk.Codes.push_back(code);
    if (code == 257) break;
    if (code == 256) {
      width = 9;
      nextFree = 258;
      afterClear = true;
      continue;
    }
    if (afterClear) {
      afterClear = false;
      continue;
    }
    walk.SawNextFree = walk.SawNextFree || code == nextFree;
    ++nextFree;
    width = nextFree >= 2047 ? 12 : nextFree >= 1023 ? 11 : nextFree >= 511 ? 10 : 9;
  }
  return walk;
}

// 300 rows of 100 bytes: runs, steps and noise, so the table fills and clears.
TBytes Picture()
{
  TBytes data(300 * 100);
  std::uint32_t seed = 12345;
  for (std::size_t i = 0; i < data.size(); ++i) {
    seed = seed * 1103515245 + 12345;
    const std::size_t row = i / 100;
    data[i] = row % 3 == 0 ? static_cast<std::uint8_t>(seed >> 24) : static_cast<std::uint8_t>(i % 100 < 50 ? row : 7);
  }
  return data;
}

TEST(TIFFLZW, RowsRoundTripAndTheCodesStayInRange)
{
  const TBytes data = Picture();
  const TBytes strip = Encode(data, 100);
  EXPECT_EQ(Decode(strip, 100, 300), data);
  const TCodeWalk walk = WalkCodes(strip);
  ASSERT_GT(walk.Codes.size(), 2u);
  EXPECT_EQ(walk.Codes.front(), 256);
  EXPECT_EQ(walk.Codes.back(), 257);
  EXPECT_GT(std::count(walk.Codes.begin(), walk.Codes.end(), 256), 1);  // the table filled and cleared
  for (int code : walk.Codes)
    EXPECT_LT(code, 4094);
}

TEST(TIFFLZW, ARunUsesTheCodeNotYetInTheTable)
{
  const TBytes run(1000, 'A');
  const TBytes strip = Encode(run, 1000);
  EXPECT_TRUE(WalkCodes(strip).SawNextFree);
  EXPECT_EQ(Decode(strip, 1000, 1), run);
}

TEST(TIFFLZW, FillOrderTwoReadsTheBitReversedStrip)
{
  const TBytes data = Picture();
  TBytes strip = Encode(data, 100);
  for (std::uint8_t& b : strip) {
    std::uint8_t r = 0;
    for (int i = 0; i < 8; ++i)
      r = static_cast<std::uint8_t>(r << 1 | (b >> i & 1));
    b = r;
  }
  EXPECT_EQ(Decode(strip, 100, 300, 2), data);
}

TEST(TIFFLZW, CutAndDamagedStripsStayInsideTheirData)
{
  const TBytes data = Picture();
  const TBytes strip = Encode(data, 100);
  for (std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{2}, strip.size() / 2, strip.size() - 1}) {
    const TBytes part(strip.begin(), strip.begin() + static_cast<std::ptrdiff_t>(cut));
    const TBytes rows = Decode(part, 100, 300);
    EXPECT_LE(rows.size(), data.size());
  }
  // A clear followed by a table code breaks the strip: null from then on.
  const TBytes broken{0x80, 0x40, 0x80};  // 256, then 258
  void* id = nullptr;
  EXPECT_EQ(TIFFLZWDecompress(broken.data(), broken.size(), 4, id, 1), nullptr);
  EXPECT_EQ(TIFFLZWDecompress(broken.data(), broken.size(), 4, id, 1), nullptr);
  TIFFLZWDecompress(nullptr, 0, 0, id, 1);
  EXPECT_EQ(id, nullptr);

  // Literals without a clear code: the table passes its last code and breaks.
  TBytes overflow;
  std::uint64_t bits = 0;
  int held = 0;
  for (int nextFree = 258; nextFree <= 4200; ++nextFree) {
    const int width = nextFree >= 2047 ? 12 : nextFree >= 1023 ? 11 : nextFree >= 511 ? 10 : 9;
    bits = bits << width | 'A';
    for (held += width; held >= 8; held -= 8)
      overflow.push_back(static_cast<std::uint8_t>(bits >> (held - 8)));
  }
  const TBytes rows = Decode(overflow, 1000, 10);
  EXPECT_LT(rows.size(), 10000u);
  EXPECT_GE(rows.size(), 3000u);
}

// A one-strip 8-bit grey TIFF of 100 x 300.
TBytes GreyTIFF(const TBytes& Strip, int Compression)
{
  TBytes t{'I', 'I', 42, 0, 8, 0, 0, 0};
  const auto put16 = [&](int v) { t.insert(t.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)}); };
  const auto put32 = [&](std::uint32_t v) { put16(static_cast<int>(v & 0xFFFF)); put16(static_cast<int>(v >> 16)); };
  const int entries = 9;
  const std::uint32_t dataAt = 8 + 2 + 12 * entries + 4;
  put16(entries);
  const auto entry = [&](int tag, int type, std::uint32_t value) {
    put16(tag);
    put16(type);
    put32(1);
    put32(value);
  };
  entry(256, 4, 100);
  entry(257, 4, 300);
  entry(258, 3, 8);
  entry(259, 3, static_cast<std::uint32_t>(Compression));
  entry(262, 3, 1);
  entry(273, 4, dataAt);
  entry(277, 3, 1);
  entry(278, 4, 300);
  entry(279, 4, static_cast<std::uint32_t>(Strip.size()));
  put32(0);
  t.insert(t.end(), Strip.begin(), Strip.end());
  return t;
}

// The strip of a one-strip TIFF (classic, little-endian) as libtiff wrote it.
TBytes StripOf(const TBytes& t)
{
  const auto get = [&](std::size_t at, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | t.at(at + static_cast<std::size_t>(i));
    return v;
  };
  const std::uint32_t ifd = get(4, 4);
  std::uint32_t offset = 0, count = 0;
  for (std::uint32_t i = 0; i < get(ifd, 2); ++i) {
    const std::size_t e = ifd + 2 + 12 * i;
    const std::uint32_t value = get(e + 8, get(e + 2, 2) == 3 ? 2 : 4);
    if (get(e, 2) == 273) offset = value;
    if (get(e, 2) == 279) count = value;
  }
  return TBytes(t.begin() + offset, t.begin() + offset + count);
}

class TIFFLZWWithLibtiff : public qvx::testing::TTempFolderTest {};

TEST_F(TIFFLZWWithLibtiff, LibtiffStripsDecodeWithOursAndOursWithLibtiff)
{
  QVX_NEED_TOOL(qvx::testing::HaveTool("/usr/bin/tiffcp"), "tiffcp (libtiff-tools)");
  const TBytes data = Picture();
  const auto save = [](const std::string& path, const TBytes& b) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  };
  const auto load = [](const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return TBytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  };
  save(PathOf("plain.tif"), GreyTIFF(data, 1));
  ASSERT_EQ(qvx::testing::RunTool("/usr/bin/tiffcp -c lzw -r 300 " + qvx::testing::Quoted(PathOf("plain.tif")) + " " +
                                  qvx::testing::Quoted(PathOf("theirs.tif")))
                .ExitCode,
            0);
  EXPECT_EQ(Decode(StripOf(load(PathOf("theirs.tif"))), 100, 300), data);

  save(PathOf("ours.tif"), GreyTIFF(Encode(data, 100), 5));
  ASSERT_EQ(qvx::testing::RunTool("/usr/bin/tiffcp -c none -r 300 " + qvx::testing::Quoted(PathOf("ours.tif")) + " " +
                                  qvx::testing::Quoted(PathOf("back.tif")) + " 2>&1")
                .ExitCode,
            0);
  EXPECT_EQ(StripOf(load(PathOf("back.tif"))), data);
}

}  // namespace
}  // namespace imaging
