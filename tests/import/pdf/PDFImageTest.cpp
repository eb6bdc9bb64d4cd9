/*
 * Builds image objects as PDF text, has TPDFImage prepare them, and decodes the PNG or JPEG it
 * produces to compare pixels with the source. TImageFile carries out that round trip, while
 * ImageStream, Halves, Samples, JPX and the fax encoder supply the input. Pictures that come out
 * as PNG are mostly compared exactly, and JPEG output within a tolerance through ExpectNear. The
 * last tests draw pictures on a page and check where the elements stand, what they hold, and how
 * pictures are fetched by name when they are not embedded. All of this depends on the image
 * service, which a global test environment starts before the first test.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>

#include "PDFTestFiles.h"
#include "Common/xUnicode.h"
#include "html/canvas/htDocumentConverter.h"
#include "html/base/htEncoding.h"
#include "html/image/htImage.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieCCITT.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieJ2K.h"
#include "imaging/ieJPEGLib.h"
#include "import/pdf/htPDFImage.h"
#include "import/pdf/htPDFProcessor.h"

namespace html {
namespace {

// gtest runs SetUp of a global environment once, ahead of the tests, so the single tests need no
// set-up of their own.
class TImageServiceEnvironment : public testing::Environment {
public:
  // The service and its "JPX" decoder.
  void SetUp() override { InitImageUnits(); }
};
// The initialiser registers the environment while the program's static objects are built, before
// the tests run. gtest takes ownership of the object, so it must not be deleted here.
[[maybe_unused]] const testing::Environment* const kImageService =
    testing::AddGlobalTestEnvironment(new TImageServiceEnvironment);

// Dereferences the converter the environment has set up, so it may be called from tests and their
// helpers but not while static objects are being initialised.
IHtImageConverter& Service() { return *THtDocumentConverter::ImageConverter(); }

// Length counts the data alone and not the line break before endstream. The size comes from the
// string object, so data with zero bytes is written whole.
std::string ImageStream(const std::string& Entries, const std::string& Data)
{
  return "<< /Type /XObject /Subtype /Image " + Entries + " /Length " + std::to_string(Data.size()) +
         " >>\nstream\n" + Data + "\nendstream";
}

std::string Deflated(const std::string& Data)
{
  // compressBound gives the largest size the result can need. compress reads size as the room
  // available and sets it to the bytes written, and the string is then cut to that.
  uLongf size = compressBound(static_cast<uLong>(Data.size()));
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(Data.data()), static_cast<uLong>(Data.size()));
  out.resize(size);
  return out;
}

// A 4 × 2 JPEG: left half red, right half blue.
std::string RedBlueJPEG()
{
  THtBitmapData bitmap(4, 2, 24);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) bitmap.SetPixel(x, y, x < 2 ? 0xFF0000u : 0x0000FFu);
  TBytes jpeg;
  EXPECT_TRUE(Service().EncodeJPEG(bitmap, jpeg));
  return std::string(jpeg.begin(), jpeg.end());
}

// Image object 5 of a file (with Extra objects), prepared in Color.
struct TImageFile {
  // The image must be a stream object, since its pointer is used without a null check. Color is
  // opaque black unless given; the image mask test passes its own to see it painted.
  explicit TImageFile(const std::string& Image, std::map<int, std::string> Extra = {}, std::uint32_t Color = 0xFF000000u)
  {
    Extra[5] = Image;
    Doc = OnePage("", Extra);
    Stream = dynamic_cast<TPDFStreamObject*>(ResolvePDFObject(Doc->GetObject(5)));
    Image_ = std::make_unique<TPDFImage>(*Stream, nullptr);
    Image_->Prepare(Color);
  }
  THtBitmapData Decoded() const
  {
    THtBitmapData bitmap;
    // The format is told from the first bytes, and whatever is not PNG goes to the JPEG decoder.
    // Empty data therefore fails the EXPECT here, which is why tests of undecodable pictures look
    // at Data directly.
    const TBytes& data = Image_->Data();
    const bool png = data.size() > 4 && data[0] == 0x89 && data[1] == 'P';
    EXPECT_TRUE(png ? Service().DecodePNG(data, bitmap) : Service().DecodeJPEG(data, bitmap));
    // With 32 bits a pixel GetPixel gives 0xAARRGGBB whichever decoder ran, so the tests can read
    // alpha from the top byte.
    bitmap.Convertto32();
    return bitmap;
  }
  bool IsPNG() const { return Image_->Data().size() > 4 && Image_->Data()[1] == 'P'; }
  // A JPEG file starts with the marker bytes FF D8.
  bool IsJPEG() const { return Image_->Data().size() > 2 && Image_->Data()[0] == 0xFF && Image_->Data()[1] == 0xD8; }
  // Declared first so that it is destroyed last: Stream points to an object of the document and
  // Image_ is built on that stream.
  std::unique_ptr<TPDFDocument> Doc;
  TPDFStreamObject* Stream = nullptr;
  std::unique_ptr<TPDFImage> Image_;
};

// Within a JPEG's error of the expected colour.
void ExpectNear(std::uint32_t Actual, std::uint32_t Expected, const char* What)
{
  // Compares blue, green, red and alpha in turn, each within 24. An expected 0xDF, which is 223,
  // accepts 199 to 247.
  for (int shift : {0, 8, 16, 24})
    EXPECT_NEAR(static_cast<int>(Actual >> shift & 0xFF), static_cast<int>(Expected >> shift & 0xFF), 24)
        << What << std::hex << " actual " << Actual << " expected " << Expected;
}

// A picture the browser can show as it is must not be encoded again, so the output is compared
// byte by byte. A soft mask rules that out, because JPEG has no alpha channel.
TEST(PDFImage, PlainJPEGIsShownFromTheStreamsBytes)
{
  const std::string jpeg = RedBlueJPEG();
  TImageFile plain(ImageStream("/Width 4 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode", jpeg));
  EXPECT_EQ(std::string(plain.Image_->Data().begin(), plain.Image_->Data().end()), jpeg);
  // With a soft mask the picture is decoded, masked and written as PNG.
  TImageFile masked(ImageStream("/Width 4 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode /SMask 6 0 R", jpeg),
                    {{6, ImageStream("/Width 4 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8", std::string("\xFF\xFF\x00\x00\xFF\xFF\x00\x00", 8))}});
  ASSERT_TRUE(masked.IsPNG());
  // The mask's rows are FF FF 00 00, so the two red columns stay opaque and the two blue ones
  // become transparent.
  const THtBitmapData bitmap = masked.Decoded();
  ExpectNear(bitmap.GetPixel(0, 0), 0xFFFF0000u, "opaque red");
  EXPECT_EQ(bitmap.GetPixel(3, 1) >> 24, 0u) << "masked out";
}

// Rows of a 16 × 16 picture whose left half is Left and right half Right,
// each pixel of Bytes bytes; JPEG's chroma sampling needs regions this wide.
std::string Halves(const std::string& Left, const std::string& Right, int Pixels = 16)
{
  // Pixels counts the repeated units of a row, not always pixels. With four-bit samples one byte
  // holds two pixels, so a caller passes 8 units for a row of 16.
  std::string rows;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < Pixels; ++x) rows += x < Pixels / 2 ? Left : Right;
  return rows;
}

// A lossless JPEG 2000 code stream of 16 x 16, left half Left, right half
// Right (0xRRGGBB; Gray writes one component).
std::string JPX(std::uint32_t Left, std::uint32_t Right, bool Gray)
{
  imaging::TIEBitmap bitmap;
  bitmap.Allocate(16, 16, imaging::ie24RGB);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const std::uint32_t c = x < 8 ? Left : Right;
      // The channels go in with blue first: 0xFF0000 gives the bytes 0x00, 0x00, 0xFF, which is
      // red.
      bitmap.SetPixels(x, y, imaging::TRGB{static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c >> 16)});
    }
  imaging::TIOParams params;
  params.J2000_Rate = 1;
  params.J2000_ColorSpace = Gray ? imaging::ioJ2000_GRAYLEV : imaging::ioJ2000_RGB;
  qvx::TMemoryStream out;
  bool aborting = false;
  imaging::TProgressRec progress;
  imaging::InitProgressRec(aborting, true, progress);
  imaging::J2KWriteStream(out, bitmap, params, progress);
  // A cancelled write would leave the code stream incomplete, so the flag is checked before the
  // data is used.
  EXPECT_FALSE(aborting);
  return out.Data();
}

// JPXDecode pictures decode through the "JPX" decoder: without a ColorSpace
// entry their own components choose it; a space of another count, or damaged
// data, leaves the picture empty.
TEST(PDFImage, JPEG2000PicturesDecodeThroughTheJPXDecoder)
{
  const std::string rgb = JPX(0xFF0000, 0x0000FF, false);
  // The picture has three components, so leaving out the colour space and naming DeviceRGB must
  // give the same result.
  for (const char* space : {"", "/ColorSpace /DeviceRGB "}) {
    TImageFile image(ImageStream(std::string("/Width 16 /Height 16 ") + space + "/BitsPerComponent 8 /Filter /JPXDecode", rgb));
    ASSERT_TRUE(image.IsJPEG()) << space;
    // The samples lie well away from the border at column 8, where the JPEG output may mix the two
    // colours.
    ExpectNear(image.Decoded().GetPixel(2, 2), 0xFFFF0000u, "red");
    ExpectNear(image.Decoded().GetPixel(13, 13), 0xFF0000FFu, "blue");
  }
  // The zero byte needs std::string(1, '\0'), because the literal "\0" would turn into an empty
  // string. With the mask the output is PNG, so the grey can be compared exactly.
  TImageFile gray(ImageStream("/Width 16 /Height 16 /Filter /JPXDecode /SMask 6 0 R", JPX(0x404040, 0xC0C0C0, true)),
                  {{6, ImageStream("/Width 16 /Height 16 /ColorSpace /DeviceGray /BitsPerComponent 8", Halves("\xFF", std::string(1, '\0')))}});
  ASSERT_TRUE(gray.IsPNG());
  EXPECT_EQ(gray.Decoded().GetPixel(2, 2), 0xFF404040u);
  EXPECT_EQ(gray.Decoded().GetPixel(13, 13) >> 24, 0u);
  // DeviceCMYK wants four components and the data has three.
  TImageFile wrongCount(ImageStream("/Width 16 /Height 16 /ColorSpace /DeviceCMYK /Filter /JPXDecode", rgb));
  EXPECT_TRUE(wrongCount.Image_->Data().empty());
  // The entry says 15 columns while the code stream holds 16; a mismatch gives no picture rather
  // than a cropped one.
  TImageFile wrongSize(ImageStream("/Width 15 /Height 16 /Filter /JPXDecode", rgb));
  EXPECT_TRUE(wrongSize.Image_->Data().empty());
  TImageFile damaged(ImageStream("/Width 16 /Height 16 /Filter /JPXDecode", rgb.substr(0, rgb.size() / 2)));
  EXPECT_TRUE(damaged.Image_->Data().empty());
}

// A soft mask's Matte takes the matte colour back out of the pre-multiplied
// colours: at alpha 128, 64 over black was 128 and 192 over white 130.
TEST(PDFImage, MatteUnmultipliesTheColours)
{
  // The colour is matte + (stored - matte) * 255 / alpha. Over black 64 * 255 / 128 = 127.5, close
  // to 0x80; over white 255 - 63 * 255 / 128 = 129.5, close to 0x82. Without Matte the stored 0x40
  // stays.
  const struct {
    const char* Matte;
    std::uint32_t Expected;
  } cases[] = {{"", 0x80404040u}, {"/Matte [0 0 0]", 0x80808080u}, {"/Matte [1 1 1]", 0x80828282u}};
  for (const auto& c : cases) {
    const std::string colour = std::string(c.Matte) == "/Matte [1 1 1]" ? "\xC0" : "\x40";
    TImageFile image(ImageStream("/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /SMask 6 0 R", colour + "\x40"),
                     {{6, ImageStream(std::string("/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 ") + c.Matte,
                                      "\x80\xFF")}});
    ASSERT_TRUE(image.IsPNG()) << c.Matte;
    const THtBitmapData bitmap = image.Decoded();
    // Allows a difference of 1 because the exact results lie halfway between two values. Grey has
    // equal channels, so the low byte speaks for all three.
    EXPECT_NEAR(static_cast<int>(bitmap.GetPixel(0, 0) & 0xFF), static_cast<int>(c.Expected & 0xFF), 1) << c.Matte;
    EXPECT_EQ(bitmap.GetPixel(0, 0) >> 24, 0x80u) << c.Matte;
    // At full alpha the formula returns the stored value whatever the matte is.
    EXPECT_EQ(bitmap.GetPixel(1, 0), 0xFF404040u) << "opaque pixels stay";
  }
}

TEST(PDFImage, CMYKJPEGsAreInvertedThenConverted)
{
  // Stored the Adobe way, inverted: this is pure cyan.
  const std::uint8_t cyan[4] = {0x00, 0xFF, 0xFF, 0xFF};
  std::vector<std::uint8_t> row;
  for (int x = 0; x < 16; ++x) row.insert(row.end(), cyan, cyan + 4);
  std::vector<std::uint8_t> jpeg;
  // The encoder asks for each row by number and gets the same 64 bytes every time, so row has to
  // live until the call returns.
  ASSERT_TRUE(imaging::EncodeJPEG(16, 16, imaging::TJPEGInput::CMYK32, [&row](int) { return row.data(); }, {}, jpeg));
  TImageFile image(ImageStream("/Width 16 /Height 16 /ColorSpace /DeviceCMYK /BitsPerComponent 8 /Filter /DCTDecode",
                               std::string(jpeg.begin(), jpeg.end())));
  ASSERT_TRUE(image.IsJPEG());
  // Cyan is the low byte of the packed ink value. The expected colour comes from the project's own
  // conversion, so the test checks the inversion and not the exact shade.
  ExpectNear(image.Decoded().GetPixel(8, 8), CMYKtoRGBColor(0x000000FFu), "cyan");
}

TEST(PDFImage, FlateSamplesWithPredictorBecomeAPNGInPlace)
{
  // Red then blue, each row coded with the PNG predictor Sub.
  std::string rows;
  // Each row starts with its predictor number, 1 for Sub, and then holds differences from the
  // pixel before. Red is written once and followed by zeros; at column 8 the bytes 01 00 FF turn
  // FF 00 00 into 00 00 FF, since FF + 01 wraps to 0.
  for (int y = 0; y < 16; ++y) {
    rows += std::string("\x01\xFF\x00\x00", 4);
    for (int x = 1; x < 16; ++x) rows += x == 8 ? std::string("\x01\x00\xFF", 3) : std::string(3, '\0');
  }
  // Predictor 15 lets each row choose its own PNG predictor. Colors and Columns set the row
  // length, 1 + 16 * 3 = 49 bytes; wrong values would read row tags as samples.
  TImageFile image(ImageStream("/Width 16 /Height 16 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode "
                               "/DecodeParms << /Predictor 15 /Colors 3 /Columns 16 >>",
                               Deflated(rows)));
  ASSERT_TRUE(image.IsPNG());
  const THtBitmapData bitmap = image.Decoded();
  EXPECT_EQ(bitmap.GetPixel(2, 2), 0xFFFF0000u) << "red stays red";
  EXPECT_EQ(bitmap.GetPixel(13, 13), 0xFF0000FFu) << "blue stays blue";
}

TEST(PDFImage, DecodeArraysAndDepths)
{
  const std::string gray = "/Width 16 /Height 16 /ColorSpace /DeviceGray ";
  // A sample of 0x20 is 32, and 255 - 32 = 223 is 0xDF.
  TImageFile inverted(ImageStream(gray + "/BitsPerComponent 8 /Decode [1 0]", std::string(256, '\x20')));
  ExpectNear(inverted.Decoded().GetPixel(3, 3), 0xFFDFDFDFu, "Decode [1 0] inverts");
  // Four-bit grey scales to the full range; a palette keeps its indexes.
  TImageFile grey4(ImageStream(gray + "/BitsPerComponent 4", std::string(128, '\xFF')));
  ExpectNear(grey4.Decoded().GetPixel(3, 3), 0xFFFFFFFFu, "15 of 15 is white");
  // Each byte packs two indexes, so 0x11 is index 1 twice. The values must not be scaled as grey
  // samples are, or index 1 would point past the two-entry palette.
  TImageFile palette(ImageStream("/Width 16 /Height 16 /ColorSpace [/Indexed /DeviceRGB 1 <00FF00FF0000>] /BitsPerComponent 4",
                                 Halves(std::string(1, '\0'), "\x11", 8)));
  ExpectNear(palette.Decoded().GetPixel(2, 2), 0xFF00FF00u, "index 0");
  ExpectNear(palette.Decoded().GetPixel(13, 13), 0xFFFF0000u, "index 1");
  // The low bytes hold 1, 2 and 3 so that a reader taking the wrong half of a sample, or stepping
  // by the wrong size, would get nearly black pixels.
  TImageFile wide(ImageStream("/Width 16 /Height 16 /ColorSpace /DeviceRGB /BitsPerComponent 16",
                              Halves(std::string("\xFF\x01\x00\x02\x00\x03", 6), std::string("\x00\x01\x00\x02\xFF\x03", 6))));
  ExpectNear(wide.Decoded().GetPixel(2, 2), 0xFFFF0000u, "16-bit samples keep their high byte");
  ExpectNear(wide.Decoded().GetPixel(13, 13), 0xFF0000FFu, "16-bit samples keep their high byte");
}

TEST(PDFImage, ImageMaskIsPaintedInTheFillColour)
{
  // 0x0F is the bits 0000 1111, so the left four samples are painted and the right four left
  // clear. A mask has no colours of its own, which is why the fill colour is passed in.
  TImageFile mask(ImageStream("/Width 8 /Height 1 /ImageMask true", "\x0F"), {}, 0xFFFF0000u);
  ASSERT_TRUE(mask.IsPNG());
  const THtBitmapData bitmap = mask.Decoded();
  EXPECT_EQ(bitmap.GetPixel(0, 0), 0xFFFF0000u);
  EXPECT_EQ(bitmap.GetPixel(7, 0) >> 24, 0u) << "samples of 1 are transparent";
}

TEST(PDFImage, FaxPagesDecodeThroughTheirParameters)
{
  // Group 4, 16 × 2: a row half black, then a white row; 1-bit pictures become PNG.
  qvx::TMemoryStream g4;
  bool aborting = false;
  imaging::TCCITTEncodeState state;
  // A set bit is black for the encoder: FF 00 is eight black pixels and then eight white ones.
  const std::uint8_t rows[2][2] = {{0xFF, 0x00}, {0x00, 0x00}};
  // Group 4 codes a row by its differences from the row above, so the same state has to go through
  // the calls, in row order. The call without a row then finishes the data and must come last.
  for (const auto& row : rows) imaging::CCITTEncodeG4(row, 16, g4, 1, aborting, state);
  imaging::CCITTEncodeG4(nullptr, 0, g4, 1, aborting, state);
  // A negative K selects Group 4 coding. Columns has to match the width encoded, or the rows would
  // run out of step.
  TImageFile fax(ImageStream("/Width 16 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode "
                             "/DecodeParms << /K -1 /Columns 16 /Rows 2 >>",
                             g4.Data()));
  ASSERT_TRUE(fax.IsPNG());
  const THtBitmapData bitmap = fax.Decoded();
  EXPECT_EQ(bitmap.GetPixel(0, 0), 0xFF000000u);
  EXPECT_EQ(bitmap.GetPixel(8, 0), 0xFFFFFFFFu);
  EXPECT_EQ(bitmap.GetPixel(0, 1), 0xFFFFFFFFu);
}

TEST(PDFImage, ColourKeysMakePixelsTransparent)
{
  // A pixel is clear when each of its components is within its own range: 5 lies between 0 and 10
  // three times, 128 does not.
  TImageFile key(ImageStream("/Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Mask [0 10 0 10 0 10]",
                             std::string("\x05\x05\x05\x80\x80\x80", 6)));
  ASSERT_TRUE(key.IsPNG());
  EXPECT_EQ(key.Decoded().GetPixel(0, 0) >> 24, 0u);
  EXPECT_EQ(key.Decoded().GetPixel(1, 0), 0xFF808080u);
  // One component: the two numbers are a range of sample values (palette indexes here).
  TImageFile indexed(ImageStream("/Width 2 /Height 1 /ColorSpace [/Indexed /DeviceGray 1 <0000>] /BitsPerComponent 8 /Mask [1 1]",
                                 std::string("\x00\x01", 2)));
  EXPECT_EQ(indexed.Decoded().GetPixel(0, 0), 0xFF000000u);
  EXPECT_EQ(indexed.Decoded().GetPixel(1, 0) >> 24, 0u);
}

TEST(PDFImage, UndecodableImagesLeaveNoData)
{
  // Each case fails for its own reason and must end with empty data. The fourth would need 65536 *
  // 1024 * 3 = 201,326,592 bytes of samples and is given two.
  const struct {
    const char* Entries;
    const char* Why;
  } cases[] = {
      {"/Width 1 /Height 1 /ColorSpace /DeviceGray /Filter /NoSuchDecode", "a filter PDF does not have"},
      {"/Width 100000 /Height 100000 /ColorSpace /DeviceGray", "over the pixel cap"},
      {"/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 3", "a depth PDF does not have"},
      {"/Width 65536 /Height 1024 /ColorSpace /DeviceRGB", "far more pixels than samples"},
      {"/Width 1 /Height 1 /Filter /JBIG2Decode", "JBIG2 data jbig2dec rejects"},
  };
  for (const auto& c : cases) {
    TImageFile image(ImageStream(c.Entries, "00"));
    EXPECT_TRUE(image.Image_->Data().empty()) << c.Why;
  }
}

std::string Hex(const std::string& Bytes)
{
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  // Read as unsigned because a plain char may be negative, and shifting a negative value would
  // index in front of the digits.
  for (unsigned char b : Bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  // The > marks the end of the data for ASCIIHexDecode.
  return text + ">";
}

// Width x Height samples of one byte (Bytes 1) or three (0xRRGGBB) a pixel.
std::string Samples(int Width, int Height, int Bytes, const std::function<std::uint32_t(int, int)>& Pixel)
{
  // The bytes of a pixel go out from the highest to the lowest: with three bytes the shifts are
  // 16, 8 and 0, giving red, green and blue; with one byte there is just shift 0.
  std::string samples;
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x)
      for (int shift = 8 * (Bytes - 1); shift >= 0; shift -= 8) samples += static_cast<char>(Pixel(x, y) >> shift & 0xFF);
  return samples;
}

// Lossless samples and palettes come back exactly, as PNG; a JPEG stream as it is.
TEST(PDFImage, PicturesKeepTheirPixels)
{
  const auto halves = [](int x, int) { return x < 8 ? 0xFF0000u : 0x0000FFu; };
  // Squares of two by two pixels in red and blue are the kind of hard colour edge that JPEG would
  // blur, so an exact result shows that no lossy step was taken.
  const auto checker = [](int x, int y) { return (x / 2 + y / 2) % 2 ? 0x0000FFu : 0xFF0000u; };
  // Black stems with grey edges on white, as a screenshot of text has them.
  const auto screen = [](int x, int y) {
    // In every 20 rows, rows 6 to 15 hold text. There columns 0 and 1 of each 7 are black, column
    // 2 is grey and the rest white.
    const bool line = y % 20 >= 6 && y % 20 < 16;
    return !line || x % 7 > 2 ? 0xFFFFFFu : x % 7 == 2 ? 0x8A8A8Au : 0u;
  };
  const std::string rows = Samples(16, 16, 3, halves);
  const std::string rgb = "/ColorSpace /DeviceRGB /BitsPerComponent 8 ";
  const std::string jpeg = RedBlueJPEG();
  const struct {
    const char* What;
    int Width, Height;
    std::string Entries;
    std::string Data;
    std::function<std::uint32_t(int, int)> Pixel;  // none: the stream's bytes are shown
  } cases[] = {
      {"ASCIIHexDecode", 16, 16, rgb + "/Filter /ASCIIHexDecode", Hex(rows), halves},
      {"AHx", 16, 16, rgb + "/Filter /AHx", Hex(rows), halves},
      {"ASCIIHex over Flate", 16, 16, rgb + "/Filter [/ASCIIHexDecode /FlateDecode]", Hex(Deflated(rows)), halves},
      {"a palette of red and blue", 16, 16, "/ColorSpace [/Indexed /DeviceRGB 1 <FF00000000FF>] /BitsPerComponent 8",
       Samples(16, 16, 1, [&](int x, int y) { return checker(x, y) == 0xFF0000u ? 0u : 1u; }), checker},
      {"a screenshot", 300, 60, rgb + "/Filter /FlateDecode", Deflated(Samples(300, 60, 3, screen)), screen},
      {"a plain JPEG", 4, 2, rgb + "/Filter /DCTDecode", jpeg, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TImageFile image(ImageStream("/Width " + std::to_string(c.Width) + " /Height " + std::to_string(c.Height) + " " + c.Entries, c.Data));
    const TBytes& data = image.Image_->Data();
    // A case without a pixel function must come out as the very bytes that went in, and is not
    // decoded.
    if (!c.Pixel) {
      EXPECT_EQ(std::string(data.begin(), data.end()), c.Data);
      continue;
    }
    ASSERT_TRUE(image.IsPNG());
    const THtBitmapData bitmap = image.Decoded();
    ASSERT_EQ(bitmap.Width(), c.Width);
    ASSERT_EQ(bitmap.Height(), c.Height);
    // Differences are counted and reported once; the screenshot has 18,000 pixels, and a message
    // for each would bury the result.
    int wrong = 0;
    for (int y = 0; y < c.Height; ++y)
      for (int x = 0; x < c.Width; ++x) wrong += bitmap.GetPixel(x, y) != (0xFF000000u | c.Pixel(x, y));
    EXPECT_EQ(wrong, 0);
  }
  // A lone ASCIIHexDecode (a one-pixel picture) is decoded too.
  TImageFile lone(ImageStream("/Width 1 /Height 1 /ColorSpace /DeviceGray /Filter /ASCIIHexDecode", "00"));
  EXPECT_FALSE(lone.Image_->Data().empty());
}

TEST(PDFImage, ElementsInTheBoxAndTransformForms)
{
  const std::string image = ImageStream("/Width 1 /Height 1 /ColorSpace /DeviceGray /Filter /ASCIIHexDecode", "00>");
  // Wraps the same one-pixel picture in a page with the given drawing operators, so the two calls
  // differ in their matrix alone.
  const auto html = [&](const std::string& Content) {
    auto doc = OnePage("/MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /XObject << /Im1 5 0 R >> >>",
                       {{4, Stream(Content)}, {5, image}});
    return qvx::StringToUtf8(doc->GetHTML());
  };
  // A point is 4/3 pixel, so 75 points become 100 pixels. PDF counts y from the bottom: the top
  // edge at 75 points lies (200 - 75) * 4 / 3 = 166.67 pixels below the top of the page.
  const std::string box = html("q 75 0 0 75 0 0 cm /Im1 Do Q");
  EXPECT_NE(box.find("<image x=\"0\" y=\"166.67\" style=\"width:100px;height:100px\" xlink:href=\"data:image/bitmap;base64,"),
            std::string::npos)
      << box;
  // This matrix turns the picture by a quarter, which a box of x, y, width and height cannot
  // express, so the element carries a transform.
  const std::string turned = html("q 0 75 -75 0 100 0 cm /Im1 Do Q");
  EXPECT_NE(turned.find("<image preserveAspectRatio=\"none\" transform=\"matrix("), std::string::npos) << turned;
}

// A page of three pictures: a JPEG photo, an RGB picture with a soft mask and
// a Group 4 scan, each drawn in a quarter of the page.
std::unique_ptr<TPDFDocument> ThreePictures()
{
  qvx::TMemoryStream g4;
  bool aborting = false;
  imaging::TCCITTEncodeState state;
  // Two bytes of set bits make one black row of 16 pixels.
  const std::vector<std::uint8_t> black(2, 0xFF);
  for (int y = 0; y < 16; ++y) imaging::CCITTEncodeG4(black.data(), 16, g4, 1, aborting, state);
  imaging::CCITTEncodeG4(nullptr, 0, g4, 1, aborting, state);
  // The three translations put the photo at the top left, the masked picture at the top right and
  // the scan at the bottom left, as y grows upwards.
  const std::string content = "q 100 0 0 100 0 100 cm /Photo Do Q q 100 0 0 100 100 100 cm /Alpha Do Q "
                              "q 100 0 0 100 0 0 cm /Scan Do Q";
  return OnePage("/MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /XObject << /Photo 5 0 R /Alpha 6 0 R /Scan 8 0 R >> >>",
                 {{4, Stream(content)},
                  {5, ImageStream("/Width 4 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode", RedBlueJPEG())},
                  {6, ImageStream("/Width 16 /Height 16 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 7 0 R",
                                  Halves(std::string("\x00\xFF\x00", 3), std::string("\x00\xFF\x00", 3)))},
                  {7, ImageStream("/Width 16 /Height 16 /ColorSpace /DeviceGray /BitsPerComponent 8", Halves("\xFF", std::string(1, '\0')))},
                  {8, ImageStream("/Width 16 /Height 16 /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode "
                                  "/DecodeParms << /K -1 /Columns 16 /Rows 16 >>",
                                  g4.Data())}});
}

TEST(PDFImage, APageOfThreePicturesShowsEachInItsPlace)
{
  const std::string html = qvx::StringToUtf8(ThreePictures()->GetHTML());
  std::vector<std::pair<std::string, THtBitmapData>> pictures;
  const std::string marker = "xlink:href=\"data:image/bitmap;base64,";
  // Collects each embedded picture in the order of the page, together with the attributes in front
  // of its data.
  for (std::size_t at = html.find(marker); at != std::string::npos; at = html.find(marker, at + 1)) {
    const std::size_t start = at + marker.size();
    const TBytes bytes = Base64ToBytes(qvx::Utf8ToString(html.substr(start, html.find('"', start) - start)));
    THtBitmapData bitmap;
    EXPECT_TRUE(bytes.size() > 2 && bytes[0] == 0xFF ? Service().DecodeJPEG(bytes, bitmap) : Service().DecodePNG(bytes, bitmap));
    bitmap.Convertto32();
    // Searching backwards from the link finds the start of the same element; the text from there
    // up to "xlink" is its position and size.
    const std::size_t element = html.rfind("<image", at);
    pictures.emplace_back(html.substr(element, html.find("xlink", element) - element), std::move(bitmap));
  }
  // Asserted before the list is indexed below. The message prints the page, which shows what is
  // missing.
  ASSERT_EQ(pictures.size(), 3u) << html;
  // Page pixels: 200 pt is 266.67 px; each picture is 133.33 px square.
  EXPECT_EQ(pictures[0].first, "<image x=\"0\" y=\"0\" style=\"width:133.33px;height:133.33px\" ");
  ExpectNear(pictures[0].second.GetPixel(0, 0), 0xFFFF0000u, "the photo's red half");
  ExpectNear(pictures[0].second.GetPixel(3, 1), 0xFF0000FFu, "the photo's blue half");
  EXPECT_EQ(pictures[1].first, "<image x=\"133.33\" y=\"0\" style=\"width:133.33px;height:133.33px\" ");
  EXPECT_EQ(pictures[1].second.GetPixel(2, 2), 0xFF00FF00u);
  // Both halves of this picture are the same green, so just the soft mask can make the right half
  // differ.
  EXPECT_EQ(pictures[1].second.GetPixel(13, 13) >> 24, 0u) << "the soft mask's clear half";
  EXPECT_EQ(pictures[2].first, "<image x=\"0\" y=\"133.33\" style=\"width:133.33px;height:133.33px\" ");
  EXPECT_EQ(pictures[2].second.GetPixel(5, 5), 0xFF000000u) << "the scan is black";
}

TEST(PDFImage, NamedPicturesAreAskedForByObjectNumberAndColour)
{
  auto doc = ThreePictures();
  // Both settings are made before GetHTML, because they decide what the page writes into its
  // links.
  doc->EmbedImages = false;
  doc->ImagePrefix = u"pdf:";
  const std::string html = qvx::StringToUtf8(doc->GetHTML());
  EXPECT_NE(html.find("xlink:href=\"pdf:5.000000\""), std::string::npos) << html;
  // The name is the link without the prefix: object number 5, a dot and the colour. The bytes are
  // compared with a newly encoded photo, which works because the same input encodes to the same
  // bytes.
  const TBytes photo = doc->GetPictureBytes(u"5.000000");
  EXPECT_EQ(std::string(photo.begin(), photo.end()), RedBlueJPEG());
  EXPECT_TRUE(doc->GetPictureBytes(u"4.000000").empty()) << "a content stream is no picture";
  // Neither an object of this file nor in the form of a name with a colour; the answer is empty
  // data.
  EXPECT_TRUE(doc->GetPictureBytes(u"99999").empty());
}

}  // namespace
}  // namespace html
