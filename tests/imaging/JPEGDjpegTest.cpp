/*
 * Decodes the same JPEG bytes twice, once with the external djpeg program and once with
 * DecodeJPEG, and requires the two sample buffers to be identical. One side goes through a file in
 * the test's temporary folder and djpeg's PNM output, whose text header is stripped; the other is
 * collected in memory through the decoder's callbacks. The inputs are two fixture files and three
 * pictures encoded here, and each is run with both DCT methods.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/MiniTiff.h"
#include "support/ToolRun.h"
#include "imaging/ieJPEGLib.h"

namespace imaging {
namespace {

using TBytes = std::vector<std::uint8_t>;

// The glue's decoding equals libjpeg-turbo's own djpeg with the same DCT
// method, sample for sample (red first).
class JPEGDjpeg : public qvx::testing::TTempFolderTest {
protected:
  TBytes Djpeg(const TBytes& Jpeg, const char* Dct)
  {
    const std::string path = PathOf("in.jpg");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // djpeg opens the file.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(Jpeg.data()), static_cast<std::streamsize>(Jpeg.size()));
    const auto run = qvx::testing::RunTool(std::string("/usr/bin/djpeg -dct ") + Dct + " -pnm " + qvx::testing::Quoted(path));
    EXPECT_EQ(run.ExitCode, 0);
    std::istringstream pnm(run.Output);
    std::string magic;
    int w = 0, h = 0, max = 0;
    pnm >> magic >> w >> h >> max;
    // The extraction of max stops at the whitespace that ends the PNM header. Exactly one byte is
    // skipped here, because a sample may itself have a whitespace value and must not be swallowed.
    pnm.get();
    const std::size_t at = static_cast<std::size_t>(pnm.tellg());
    return TBytes(run.Output.begin() + static_cast<std::ptrdiff_t>(at), run.Output.end());
  }

  static TBytes Ours(const TBytes& Jpeg, TJPEGDCT Dct)
  {
    TJPEGReadOptions options;
    // PNM stores red first, so the decoder is asked for the same order.
    options.RGBOrder = true;
    options.DCT = Dct;
    TBytes pixels;
    std::size_t rowBytes = 0;
    TJPEGReadResult result;
    EXPECT_TRUE(DecodeJPEG(
        Jpeg, options,
        [&](const TJPEGHeader& h) {
          // The start callback sets the row stride and sizes the buffer; the row callback then
          // hands out pointers into it, so the buffer must not be resized once rows arrive.
          rowBytes = static_cast<std::size_t>(h.OutputWidth) * static_cast<std::size_t>(JPEGOutputBytes(h.Space));
          pixels.assign(rowBytes * static_cast<std::size_t>(h.OutputHeight), 0);
          return true;
        },
        [&](int y) { return pixels.data() + rowBytes * static_cast<std::size_t>(y); }, result));
    return pixels;
  }
};

TBytes Encoded(TJPEGInput Input, TJPEGSpace Stored, bool Progressive)
{
  const int bytes = Input == TJPEGInput::Gray8 ? 1 : 3;
  // Rows are packed without padding: 48 bytes for gray, 144 for three samples a pixel. The values
  // climb steeply and wrap, for instance i = 9, y = 0 gives 261 % 256 = 5.
  std::vector<TBytes> rows(40, TBytes(static_cast<std::size_t>(48 * bytes)));
  for (int y = 0; y < 40; ++y)
    for (int i = 0; i < 48 * bytes; ++i) rows[y][static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((i * 29 + y * 53) % 256);
  TJPEGWriteOptions options;
  options.Stored = Stored;
  options.Progressive = Progressive;
  TBytes out;
  EXPECT_TRUE(EncodeJPEG(48, 40, Input, [&](int y) { return rows[y].data(); }, options, out));
  return out;
}

TEST_F(JPEGDjpeg, DecodingEqualsDjpeg)
{
  QVX_NEED_TOOL(qvx::testing::HaveTool("/usr/bin/djpeg"), "djpeg (libjpeg-turbo-progs)");
  struct TCase {
    const char* What;
    TBytes Jpeg;
  } cases[] = {
      {"baseline fixture", testing::LoadBytes(std::string(QVX_FIXTURES) + "/image/jpeg/rgb.jpg")},
      {"gray fixture", testing::LoadBytes(std::string(QVX_FIXTURES) + "/image/jpeg/grey.jpg")},
      {"progressive", Encoded(TJPEGInput::BGR24, TJPEGSpace::YCbCr, true)},
      {"gray", Encoded(TJPEGInput::Gray8, TJPEGSpace::Gray, false)},
      {"RGB-stored", Encoded(TJPEGInput::BGR24, TJPEGSpace::RGB, false)},
  };
  const struct {
    const char* Name;
    TJPEGDCT Dct;
  } methods[] = {{"int", TJPEGDCT::ISlow}, {"fast", TJPEGDCT::IFast}};
  for (const TCase& c : cases)
    for (const auto& m : methods) {
      SCOPED_TRACE(std::string(c.What) + " " + m.Name);
      const TBytes theirs = Djpeg(c.Jpeg, m.Name);
      const TBytes ours = Ours(c.Jpeg, m.Dct);
      // Without this check two failed decodings, both empty, would compare as equal.
      ASSERT_FALSE(ours.empty());
      EXPECT_TRUE(ours == theirs) << ours.size() << " against " << theirs.size();
    }
}

}  // namespace
}  // namespace imaging
