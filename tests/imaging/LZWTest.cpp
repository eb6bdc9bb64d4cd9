#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "Common/xStreams.h"
#include "imaging/ieLZW.h"
#include "support/MiniTiff.h"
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
  return testing::WriteMiniTiff({100, 300, 8, Compression, 1, {}, Strip});
}

class TIFFLZWWithLibtiff : public qvx::testing::TTempFolderTest {};

TEST_F(TIFFLZWWithLibtiff, LibtiffStripsDecodeWithOursAndOursWithLibtiff)
{
  QVX_NEED_TOOL(qvx::testing::HaveTool("/usr/bin/tiffcp"), "tiffcp (libtiff-tools)");
  const TBytes data = Picture();
  using testing::LoadBytes;
  using testing::SaveBytes;
  SaveBytes(PathOf("plain.tif"), GreyTIFF(data, 1));
  ASSERT_EQ(qvx::testing::RunTool("/usr/bin/tiffcp -c lzw -r 300 " + qvx::testing::Quoted(PathOf("plain.tif")) + " " +
                                  qvx::testing::Quoted(PathOf("theirs.tif")))
                .ExitCode,
            0);
  EXPECT_EQ(Decode(testing::MiniTiffStrip(LoadBytes(PathOf("theirs.tif"))), 100, 300), data);

  SaveBytes(PathOf("ours.tif"), GreyTIFF(Encode(data, 100), 5));
  ASSERT_EQ(qvx::testing::RunTool("/usr/bin/tiffcp -c none -r 300 " + qvx::testing::Quoted(PathOf("ours.tif")) + " " +
                                  qvx::testing::Quoted(PathOf("back.tif")) + " 2>&1")
                .ExitCode,
            0);
  EXPECT_EQ(testing::MiniTiffStrip(LoadBytes(PathOf("back.tif"))), data);
}

}  // namespace
}  // namespace imaging
