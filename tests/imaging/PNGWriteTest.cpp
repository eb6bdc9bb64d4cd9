/*
 * Writes bitmaps as PNG through the registered writer and checks which colour type, depth, palette
 * and chunks the parameters lead to. TWrite produces the bytes, HeaderOf inspects what the file
 * declares, and TReadBack decodes it again for a pixel comparison. Most pictures come from
 * Quarters, whose four flat colours survive a palette unchanged. The last test hands the files to
 * pngcheck and Pillow, so that agreement does not rest on the project's own reader.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "Common/xStreams.h"
#include "support/ToolRun.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieFileFormats.h"
#include "imaging/ieIOParams.h"
#include "imaging/iePNG.h"
#include "imaging/iePNGLib.h"
#include "imaging/ieUnits.h"

namespace imaging {
namespace {

using TBytes = std::vector<std::uint8_t>;

// TWrite::Run looks the writer up by file type, so the imaging units must be set up before each
// test body and are taken down after it.
class PNGWrite : public ::testing::Test {
protected:
  void SetUp() override { InitImagingUnits(); }
  void TearDown() override { DoneImagingUnits(); }
};

struct TWrite {
  TIOParams params;
  bool aborting = false;
  TBytes out;

  // Starts as 8-bit colour; tests for gray or indexed output change both values before Run.
  TWrite() { params.SamplesPerPixel = 3, params.BitsPerSample = 8; }

  // Takes the writer from the format table, so the registration is tested along with the encoding.
  // The bytes are copied to out because the stream ends with this call.
  void Run(TIEBitmap& Bitmap)
  {
    qvx::TMemoryStream stream;
    TProgressRec rec;
    InitProgressRec(aborting, true, rec);
    FindFileFormatByType(ioPNG)->WriteFunction(stream, Bitmap, params, rec);
    out.assign(stream.Data().begin(), stream.Data().end());
  }
};

// Reads back through the registry's reader, native forms kept.
struct TReadBack {
  TIEBitmap bitmap;
  TIOParams params;
  bool aborting = false;

  explicit TReadBack(const TBytes& Data)
  {
    qvx::TMemoryStream stream{std::string(Data.begin(), Data.end())};
    TProgressRec rec;
    InitProgressRec(aborting, true, rec);
    // Must be set before the read. Otherwise indexed and 16-bit gray files would arrive as 24-bit
    // colour and the checks on indices and samples could not be made.
    params.NativePixelFormat = true;
    PNGReadRegistered(stream, bitmap, params, rec, false);
  }
};

// Reads the header alone. ColorType and BitDepth describe the file, so asking for the BGRA form
// does not alter them: a gray file still reports type 0.
TPNGHeader HeaderOf(const TBytes& Data)
{
  TPNGHeader h;
  EXPECT_TRUE(ReadPNGHeader(Data, TPNGForm::BGRA, h));
  return h;
}

// Four colours in quarters (red first), the right half half-transparent when
// asked for: top right quarter clear, bottom right opaque.
void Quarters(TIEBitmap& Bitmap, bool Alpha)
{
  ASSERT_TRUE(Bitmap.Allocate(8, 8, ie24RGB));
  const TRGB colours[4] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {40, 80, 120}};
  // Two rows of two blocks, numbered from the top left: pixel (6, 1) is 0 * 2 + 1, the second
  // colour, green.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) Bitmap.SetPixels(x, y, colours[(y / 4) * 2 + x / 4]);
  // Leaves before the alpha channel is touched, since the plain picture has to be written as
  // colour type 2, without alpha.
  if (!Alpha) return;
  TIEBitmap& alpha = Bitmap.AlphaChannel();
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) alpha.ScanLine(y)[x] = (x >= 4 && y < 4) ? 0 : 255;
}

TEST_F(PNGWrite, ColourTypeAndDepthFollowTheParameters)
{
  struct TCase {
    int Samples, Bits;
    bool Alpha;
    // PNG's own numbers: 0 is gray, 2 colour, 3 indexed and 6 colour with alpha.
    int ColorType, Depth;
  } cases[] = {
      {3, 8, false, 2, 8},  {3, 8, true, 6, 8},   // colour, alpha when the channel says so
      {1, 8, false, 3, 8},  {1, 4, false, 3, 8},  // a depth other than 1, 8, 16 is 8
      {1, 16, false, 3, 8},                       // an indexed picture is at most 8 bits
      {1, 1, false, 0, 1},                        // the buffer has four colours: a 1-bit copy
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Samples << "x" << c.Bits << " alpha " << c.Alpha);
    TIEBitmap picture;
    Quarters(picture, c.Alpha);
    TWrite w;
    w.params.SamplesPerPixel = c.Samples, w.params.BitsPerSample = c.Bits;
    w.Run(picture);
    ASSERT_FALSE(w.aborting);
    const TPNGHeader h = HeaderOf(w.out);
    EXPECT_EQ(h.ColorType, c.ColorType);
    EXPECT_EQ(h.BitDepth, c.Depth);
    // A 1-bit copy cannot hold four colours, so only its header is checked.
    if (c.Bits == 1) continue;
    TReadBack r(w.out);
    ASSERT_FALSE(r.aborting);
    int wrong = 0;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        if (r.bitmap.GetPixels(x, y) != picture.GetPixels(x, y)) ++wrong;
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(PNGWrite, IndexedWithAMaskPutsTheBackgroundTransparentFirst)
{
  TIEBitmap colour;
  Quarters(colour, true);
  // An ie8p picture of the same colours: its indices must follow the palette
  // sent, which starts with the background.
  TIEBitmap indexed;
  ASSERT_TRUE(indexed.Allocate(8, 8, ie8p));
  // Takes entry i from the top left pixel of quarter i: for i = 3 that is (4, 4). This matches the
  // indices written below.
  for (int i = 0; i < 4; ++i) indexed.SetPalette(i, colour.GetPixels((i % 2) * 4, (i / 2) * 4));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) indexed.ScanLine(y)[x] = static_cast<std::uint8_t>((y / 4) * 2 + x / 4);
  indexed.AlphaChannel().Assign(colour.AlphaChannel());
  for (TIEBitmap* picture : {&colour, &indexed}) {
    SCOPED_TRACE(picture->PixelFormat());
    TWrite w;
    w.params.SamplesPerPixel = 1, w.params.BitsPerSample = 4;
    w.params.PNG_Background = {9, 8, 7};
    w.Run(*picture);
    ASSERT_FALSE(w.aborting);
    const TPNGHeader h = HeaderOf(w.out);
    ASSERT_EQ(h.ColorType, 3);
    EXPECT_EQ(h.BitDepth, 8);
    // The palette is written at its full 256 entries, with the background first. The single alpha
    // value covers entry 0 alone, which leaves all the others opaque.
    ASSERT_EQ(h.Palette.size(), 256u);
    EXPECT_EQ(h.Palette[0], (TRGB{9, 8, 7}));
    EXPECT_EQ(h.PaletteAlpha, TBytes{0});
    TReadBack r(w.out);
    ASSERT_EQ(r.bitmap.PixelFormat(), ie8p);
    int wrong = 0;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        const bool clear = x >= 4 && y < 4;
        const std::uint8_t alpha = r.bitmap.AlphaChannel().ScanLine(y)[x];
        // Clear pixels must carry index 0 whatever they had before; in the indexed source they had
        // 1. Red had index 0 there and has to move to another entry, or it would turn transparent,
        // so visible pixels are compared by colour and not by index.
        if (clear ? (r.bitmap.ScanLine(y)[x] != 0 || alpha != 0)
                  : (r.bitmap.GetPixels(x, y) != colour.GetPixels(x, y) || alpha != 255))
          ++wrong;
      }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(PNGWrite, GrayStaysGrayAtItsDepth)
{
  TIEBitmap gray16;
  ASSERT_TRUE(gray16.Allocate(5, 2, ie16g));
  gray16.Fill(0.0);
  // Only the second row gets values, and both bytes of a sample differ, so lost low bytes or
  // swapped ones are noticed. The largest is 0x1234 * 4 = 18640.
  for (int x = 0; x < 5; ++x) gray16.SetPixel16g(x, 1, static_cast<std::uint16_t>(0x1234 * x));
  TIEBitmap gray8;
  ASSERT_TRUE(gray8.Allocate(5, 2, ie8g));
  gray8.Fill(0.0);
  for (int x = 0; x < 5; ++x) gray8.ScanLine(1)[x] = static_cast<std::uint8_t>(60 * x);
  struct TCase {
    TIEBitmap* Picture;
    int Bits;
    TIEPixelFormat Read;
  } cases[] = {{&gray16, 16, ie16g}, {&gray8, 8, ie8g}, {&gray8, 16, ie16g}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Bits);
    TWrite w;
    w.params.SamplesPerPixel = 1, w.params.BitsPerSample = c.Bits;
    w.Run(*c.Picture);
    EXPECT_EQ(HeaderOf(w.out).ColorType, 0);
    TReadBack r(w.out);
    ASSERT_EQ(r.bitmap.PixelFormat(), c.Read);
    for (int x = 0; x < 5; ++x) {
      // Widening repeats the byte in both halves, which is a factor of 257: 60 is 0x3C and becomes
      // 0x3C3C, or 15420. Full white thus stays full white, 255 * 257 = 65535.
      const int expected = c.Picture->PixelFormat() == ie16g ? 0x1234 * x : c.Bits == 16 ? 60 * x * 257 : 60 * x;
      EXPECT_EQ(c.Read == ie16g ? r.bitmap.GetPixel16g(x, 1) : r.bitmap.ScanLine(1)[x], expected) << x;
    }
  }
}

TEST_F(PNGWrite, ChunksFromTheParameters)
{
  TIEBitmap picture;
  Quarters(picture, false);
  TWrite w;
  w.params.SetDpiX(300);
  w.params.SetDpiY(300);
  // Three keys but two values: a key without a value is left out, so two texts are expected.
  w.params.PNG_TextKeys = {"Title", "Author", "Comment"};
  w.params.PNG_TextValues = {"A title", "Someone"};
  w.params.PNG_Background = {1, 2, 3};
  w.params.PNG_Interlaced = true;
  w.Run(picture);
  const TPNGHeader h = HeaderOf(w.out);
  // 300 / 0.0254 is 11811.02, stored as 11811. Going back gives 299.9994, so the reader must round
  // and not truncate to return 300.
  EXPECT_EQ(h.XPerMetre, 11811u);
  EXPECT_EQ(h.YPerMetre, 11811u);
  ASSERT_EQ(h.Texts.size(), 2u);
  EXPECT_EQ(h.Texts[1].Key, "Author");
  EXPECT_EQ(h.Texts[1].Value, "Someone");
  EXPECT_TRUE(h.Interlaced);
  EXPECT_EQ(h.Background, (TRGB{1, 2, 3}));
  TReadBack r(w.out);
  EXPECT_EQ(r.params.DpiX(), 300);
  EXPECT_EQ(r.params.PNG_TextKeys.size(), 2u);
}

TEST_F(PNGWrite, EmptyPictureOrStopWritesNothing)
{
  TIEBitmap empty;
  TWrite w;
  w.Run(empty);
  EXPECT_TRUE(w.aborting);
  EXPECT_TRUE(w.out.empty());

  TIEBitmap picture;
  Quarters(picture, false);
  qvx::TMemoryStream stream;
  bool aborting = false;
  TProgressRec rec;
  InitProgressRec(aborting, true, rec);
  // Sets the same flag that rec was set up with, as a user's stop would, from the halfway point
  // on.
  rec.fOnProgress = [&](void*, int Percent) { aborting = Percent >= 50; };
  TIOParams params;
  params.SamplesPerPixel = 3, params.BitsPerSample = 8;
  // Called directly because TWrite::Run builds its own progress record and has no place for a
  // callback.
  PNGWriteRegistered(stream, picture, params, rec);
  EXPECT_TRUE(aborting);
  // Even rows finished before the stop must not reach the stream, so the writer can hand over its
  // bytes only once the encoding is complete.
  EXPECT_EQ(stream.Size(), 0);
}

// A fixture apart from PNGWrite because the tools need a real file, and PathOf comes from the
// temporary folder base.
class PNGWriteTools : public qvx::testing::TTempFolderTest {
protected:
  void SetUp() override { InitImagingUnits(); }
  void TearDown() override { DoneImagingUnits(); }
};

// pngcheck finds no fault and Pillow reads the pixels written, for each
// colour type the writer makes.
TEST_F(PNGWriteTools, PngcheckAndPillowAgree)
{
  QVX_NEED_TOOL(qvx::testing::HaveTool("/usr/bin/pngcheck"), "pngcheck");
  // Python exits with 0 only if Pillow can be imported, so this tests for the module and not just
  // for the interpreter.
  QVX_NEED_TOOL(qvx::testing::RunTool("/usr/bin/python3 -c 'import PIL' 2>/dev/null").ExitCode == 0, "python3-pil");
  struct TCase {
    int Samples, Bits;
    bool Alpha;
  } cases[] = {{3, 8, false}, {3, 8, true}, {1, 8, false}, {1, 8, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Samples << "x" << c.Bits << " alpha " << c.Alpha);
    TIEBitmap picture;
    Quarters(picture, c.Alpha);
    TWrite w;
    w.params.SamplesPerPixel = c.Samples, w.params.BitsPerSample = c.Bits;
    // Allows all row filters, so that the outside readers have to undo whichever ones the encoder
    // picks.
    w.params.PNG_Filter = ioPNG_FILTER_ALL;
    w.Run(picture);
    const std::string path = PathOf("out.png");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before pngcheck opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(w.out.data()), static_cast<std::streamsize>(w.out.size()));
    EXPECT_EQ(qvx::testing::RunTool("/usr/bin/pngcheck -q " + qvx::testing::Quoted(path)).ExitCode, 0);
    // Red, green, blue and alpha of pixels (1,1), (6,1), (1,6), (6,6).
    const auto pillow = qvx::testing::RunTool(
        "/usr/bin/python3 -c 'import sys; from PIL import Image; im = Image.open(sys.argv[1]).convert(\"RGBA\"); "
        "print(*[v for p in ((1,1),(6,1),(1,6),(6,6)) for v in im.getpixel(p)])' " +
        qvx::testing::Quoted(path));
    ASSERT_EQ(pillow.ExitCode, 0);
    // A clear pixel keeps its colour in colour rows; indexed ones take entry 0.
    const std::string clear = !c.Alpha ? "0 255 0 255" : c.Samples == 3 ? "0 255 0 0" : "0 0 0 0";
    // Pillow prints red first while TRGB lists blue first, so {40, 80, 120} appears as 120 80 40.
    EXPECT_EQ(pillow.Output, "255 0 0 255 " + clear + " 0 0 255 255 120 80 40 255\n");
  }
}

}  // namespace
}  // namespace imaging
