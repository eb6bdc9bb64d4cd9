/*
 * Feeds hand-made header bytes to the picture size readers and checks the width and height they
 * report for PNG, GIF, BMP and JPEG. ReadPictureSize also refuses sizes too large for the number
 * of bytes given, while ReadDeclaredPictureSize still reports them. ReadJpegFrame walks the JPEG
 * markers up to the first scan and returns the frame's size, component count and whether an Adobe
 * marker was met. Byte strings that hold zeros are built with an explicit length, since a plain
 * literal would end at the first zero.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "html/canvas/htImageHeader.h"
#include "support/ToolRun.h"

namespace html {
namespace {

std::vector<std::uint8_t> Bytes(const std::string& s)
{
  return std::vector<std::uint8_t>(s.begin(), s.end());
}

TEST(ImageHeader, SizesComeFromTheHeaderOnly)
{
  struct Case {
    const char* Name;
    std::string Bytes;
    bool Read;
    int Width, Height;
  };
  // The 24 bytes end exactly with the height, so one byte less must fail. Width and height are
  // big-endian: 01 90 is 400 and 64 is 100.
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x01\x90\0\0\0\x64", 24);
  // The segment length 0x10 counts its own two bytes, so a reader that skips by it lands right
  // after this string, where the next marker is appended.
  const std::string jfif("\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 20);
  const std::string sof("\xFF\xC0\0\x11\x08\x03\xB9\x01\xF4\x03", 10);  // 953 high, 500 wide
  const Case cases[] = {
      {"png", png, true, 400, 100},
      {"png cut short", png.substr(0, 23), false, 0, 0},
      {"png of no width", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\0\0\0\0\x64", 24), false, 0, 0},
      {"gif", std::string("GIF89a\x2c\x01\x96\x00", 10), true, 300, 150},
      {"bmp stored top down", std::string("BM", 2) + std::string(16, '\0') + std::string("\x20\0\0\0\xF0\xFF\xFF\xFF", 8),
       true, 32, 16},
      {"jpeg", jfif + sof, true, 500, 953},
      {"jpeg with fill bytes and a restart marker", std::string("\xFF\xD8\xFF\xFF\xFF\xD0", 6) + sof, true, 500, 953},
      {"jpeg without a frame", jfif, false, 0, 0},
      {"jpeg with a short segment", std::string("\xFF\xD8\xFF\xE0\0\x01", 6) + sof, false, 0, 0},
      {"jpeg with a frame cut short", jfif + sof.substr(0, 8), false, 0, 0},
      {"text", "<svg width='1'/>", false, 0, 0},
      {"nothing", "", false, 0, 0},
  };
  for (const Case& c : cases) {
    int w = 0, h = 0;
    EXPECT_EQ(ReadPictureSize(Bytes(c.Bytes), w, h), c.Read) << c.Name;
    // The sizes are compared only after a successful read.
    if (!c.Read) continue;
    EXPECT_EQ(w, c.Width) << c.Name;
    EXPECT_EQ(h, c.Height) << c.Name;
  }
}

// The Adobe marker counts wherever it stands before the first scan; what
// follows the scan marker is scan data, not markers.
// A header declaring more pixels than the picture guard admits for its bytes
// gives no size: the picture could never be drawn at it. Its declared size
// is still read.
TEST(ImageHeader, SizesThePictureGuardRefusesGiveNone)
{
  // Writes each side with its highest byte first, as PNG stores it. The limit case is exact: 4096
  // x 4102 is 16,801,792 pixels, which equals 16,777,216 plus 24 times 1,024. One more row adds
  // 4,096 and goes over.
  const auto png = [](std::uint32_t w, std::uint32_t h) {
    std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    for (const std::uint32_t side : {w, h})
      for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>(side >> shift & 0xFF);
    return Bytes(bytes);
  };
  std::ifstream file(qvx::testing::FixturePath("regress/jpeg/declares-16384-square.jpg"), std::ios::binary);
  const std::vector<std::uint8_t> jpeg{std::istreambuf_iterator<char>(file), {}};
  // The frame is dereferenced on the next line, so the test has to stop if there is none.
  ASSERT_TRUE(ReadJpegFrame(jpeg));
  EXPECT_EQ(ReadJpegFrame(jpeg)->Width, 16384);
  const struct {
    const char* Name;
    std::vector<std::uint8_t> Bytes;
    bool Read;
  } cases[] = {
      // 2^24 pixels, and 1,024 more for each of the header's 24 bytes.
      {"png at the allowance and its bytes", png(4096, 4102), true},
      {"png one row over", png(4096, 4103), false},
      {"png at the decode limit", png(16384, 8192), false},
      {"png of the widest side", png(0x7FFFFFFF, 1), false},
      {"gif of the largest sides", Bytes(std::string("GIF89a\xFF\xFF\xFF\xFF", 10)), false},
      {"jpeg declaring 16384 square", jpeg, false},
  };
  for (const auto& c : cases) {
    int w = 0, h = 0;
    EXPECT_EQ(ReadPictureSize(c.Bytes, w, h), c.Read) << c.Name;
    // Runs for refused pictures too, which shows that the refusal comes from the size and not from
    // an unreadable header.
    EXPECT_TRUE(ReadDeclaredPictureSize(c.Bytes, w, h)) << c.Name;
  }
}

TEST(ImageHeader, JpegFrameTakesTheMarkersBeforeTheFirstScan)
{
  const std::string sof("\xFF\xC2\0\x08\x08\0\x10\0\x20\x04", 10);  // progressive, 32 x 16, CMYK
  // The literal is split before "Adobe" because A is a hex digit and would be read as part of the
  // escape \x0E.
  const std::string adobe("\xFF\xEE\0\x0E" "Adobe\0\x64\0\0\0\0\x02", 16);
  const std::string scan("\xFF\xDA\0\x02", 4);
  const struct {
    const char* Name;
    std::string Bytes;
    bool Adobe;
  } cases[] = {
      {"adobe after the frame", "\xFF\xD8" + sof + adobe + scan, true},
      {"adobe before the frame", "\xFF\xD8" + adobe + sof + scan, true},
      {"adobe after the scan", "\xFF\xD8" + sof + scan + adobe, false},
  };
  for (const auto& c : cases) {
    const std::optional<TJpegFrame> frame = ReadJpegFrame(Bytes(c.Bytes));
    ASSERT_TRUE(frame) << c.Name;
    EXPECT_EQ(frame->Width, 32) << c.Name;
    EXPECT_EQ(frame->Height, 16) << c.Name;
    EXPECT_EQ(frame->Components, 4) << c.Name;
    EXPECT_EQ(frame->Adobe, c.Adobe) << c.Name;
  }
  EXPECT_FALSE(ReadJpegFrame(Bytes("\xFF\xD8" + scan + sof)));  // a frame after the scan is not looked for
}

}  // namespace
}  // namespace html
