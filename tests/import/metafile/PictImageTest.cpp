// The PICT interpreter: the svg element and its view box, paths extended
// over consecutive lines, shapes by verb, clips, text, pixel maps, the file
// header on both roads and the bounds hostile pictures meet.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "Common/xBase64.h"
#include "Common/xUnicode.h"
#include "html/canvas/htDocumentConverter.h"
#include "html/fonts/htBitmapData.h"
#include "html/image/htImage.h"
#include "import/metafile/htPictImage.h"
#include "import/metafile/htPictPixMap.h"
#include "support/TempFolder.h"

namespace html {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Our own writer of version 2 pictures, big-endian as the format is.
class TPictWriter {
public:
  // A picture starts with a size word and the frame, 100 high and 200 wide, then the version
  // opcode. With headerOp the 0x0C00 opcode adds version -2, two resolutions of 72 in 16.16 fixed
  // point, and a source rectangle that differs from the frame on purpose, so that a test can tell
  // which of the two became the view box.
  explicit TPictWriter(bool headerOp = true)
  {
    U16(0).Rect(0, 0, 100, 200);  // picSize, frame
    Op(0x0011).U16(0x02FF);
    if (headerOp) Op(0x0C00).U16(0xFFFE).U16(0).U32(0x00480000).U32(0x00480000).Rect(20, 10, 70, 110).U32(0);
  }
  TPictWriter& Op(std::uint16_t op)
  {
    // Version 2 opcodes begin at even offsets, so a zero byte is added after data of odd length.
    // Text and pixel rows may leave such a length; callers need not pad them.
    if (FData.size() % 2) FData += '\0';
    return U16(op);
  }
  TPictWriter& U8(std::uint8_t v)
  {
    FData += static_cast<char>(v);
    return *this;
  }
  TPictWriter& U16(std::uint16_t v) { return U8(static_cast<std::uint8_t>(v >> 8)).U8(static_cast<std::uint8_t>(v)); }
  TPictWriter& U32(std::uint32_t v) { return U16(static_cast<std::uint16_t>(v >> 16)).U16(static_cast<std::uint16_t>(v)); }
  TPictWriter& Rect(int top, int left, int bottom, int right)
  {
    // Takes the corners in the format's order: top, left, bottom, right. The casts let a negative
    // coordinate through as its two's complement.
    return U16(static_cast<std::uint16_t>(top)).U16(static_cast<std::uint16_t>(left))
        .U16(static_cast<std::uint16_t>(bottom)).U16(static_cast<std::uint16_t>(right));
  }
  // The vertical coordinate comes first: Pt(1, 2) is x 2, y 1 in the SVG.
  TPictWriter& Pt(int v, int h) { return U16(static_cast<std::uint16_t>(v)).U16(static_cast<std::uint16_t>(h)); }
  // Colour parts are 16 bits wide in the file. Times 257 repeats the byte, so 0xA0 becomes 0xA0A0
  // and 255 becomes 65535.
  TPictWriter& RGB(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return U16(r * 257u).U16(g * 257u).U16(b * 257u); }
  TPictWriter& Bytes(std::string_view s)
  {
    FData += s;
    return *this;
  }
  // An 8-bit indexed PackBitsRect of Width x Height pixels, each row one run
  // of its colour index; the table holds red, green and blue.
  TPictWriter& IndexedPixMap(int width, int height)
  {
    IndexedHeader(width, width, height);
    // A row is its packed length, 2, then a flag and the index. A flag above 128 repeats the next
    // byte 257 - flag times, so width 9 gives flag 248. This holds for widths up to 128; rows of
    // fewer than 8 bytes are not packed in this format.
    for (int y = 0; y < height; ++y) U8(2).U8(static_cast<std::uint8_t>(257 - width)).U8(static_cast<std::uint8_t>(y % 3));
    return *this;
  }
  // Its header alone, the rows to follow.
  TPictWriter& IndexedHeader(int rowBytes, int width, int height)
  {
    // The top bit of rowBytes marks a pixel map with its own colour table, not a one-bit bitmap.
    // The width in bytes must stay within 0x3FFF to leave the two flag bits alone.
    Op(0x0098).U16(static_cast<std::uint16_t>(0x8000 | rowBytes)).Rect(0, 0, height, width);
    U16(0).U16(0).U32(0).U32(0x00480000).U32(0x00480000).U16(0).U16(8).U16(1).U16(8).U32(0).U32(0).U32(0);
    // ctSize is the number of table entries less one: 2 stands for the three colours that follow,
    // each after its index.
    U32(0).U16(0).U16(2);  // ctSeed, ctFlags, ctSize
    U16(0).RGB(255, 0, 0).U16(1).RGB(0, 255, 0).U16(2).RGB(0, 0, 255);
    // The source rectangle covers the whole map. The destination has the same size with its corner
    // at x 40, y 30, so the image is not scaled. The last word is the transfer mode, a plain copy.
    return Rect(0, 0, height, width).Rect(30, 40, 30 + height, 40 + width).U16(0);
  }
  // Appends the end opcode to the writer itself, so call it once, last. The result is a copy and
  // outlives a temporary writer at the head of a chain.
  RawByteString Done() { return Op(0x00FF).FData; }
  // The bytes so far without an end opcode, for pictures that break off. The writer can go on
  // afterwards.
  RawByteString Cut() const { return FData; }

private:
  RawByteString FData;
};

class PictImage : public ::testing::Test {
protected:
  static void SetUpTestSuite() { InitImageUnits(); }

  static String Svg(const RawByteString& data, bool images = true)
  {
    String html;
    // PictToHTML takes the switch the other way round: true leaves the images out.
    PictToHTML(data, {}, html, !images, {});
    return html;
  }
  static std::string Text(const RawByteString& data, bool images = true) { return qvx::StringToUtf8(Svg(data, images)); }

  static std::size_t Count(const std::string& text, const std::string& what)
  {
    std::size_t n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
  }
};

TEST_F(PictImage, AVersionOnePictureStopsAtItsFirstOpcode)
{
  // The length is given because the bytes hold zeros. After the 10 bytes of size and frame,
  // version 1 has one-byte opcodes; read as a 16-bit word, 0x11 0x01 is 0x1101, or 4353.
  const RawByteString v1 = RawByteString("\0\0\0\0\0\0\0\x64\0\xC8\x11\x01\xFF", 13);
  try {
    Svg(v1);
    FAIL() << "no exception";
  } catch (const EHtOfficeException& e) {
    EXPECT_STREQ(e.what(), "Opcode 4353");
  }
}

TEST_F(PictImage, TheViewBoxIsTheHeaderSourceRectangle)
{
  EXPECT_THAT(Text(TPictWriter(false).Done()), HasSubstr("<svg fill=\"none\" stroke=\"none\" viewBox=\"0 0 0 0\">"));
  EXPECT_THAT(Text(TPictWriter().Done()), HasSubstr("<svg fill=\"none\" stroke=\"none\" viewBox=\"10 20 100 50\">"));
  String html;
  // The rectangle sets only the width and height, 105.5 - 5 and 55 - 5; the view box remains that
  // of the picture.
  PictToHTML(TPictWriter().Done(), {5, 5, 105.5f, 55}, html, false, u"float:left");
  EXPECT_THAT(qvx::StringToUtf8(html),
              HasSubstr("viewBox=\"10 20 100 50\" width=\"100.5\" height=\"50\" style=\"float:left\">"));
  // Here testing means GoogleTest's namespace. SvgPixels.h declares html::testing, which would
  // hide it if that header were included in this file.
  EXPECT_THAT(qvx::StringToUtf8(html), testing::EndsWith("</svg>"));
}

TEST_F(PictImage, ConsecutiveLinesShareOnePathUntilTheColourChanges)
{
  // Both lines land in one d attribute, each with its own M. In the last case below, the pen size
  // opcode between the lines ends the path, though it sets the default width of 1 again.
  const std::string one = Text(TPictWriter().Op(0x0020).Pt(1, 2).Pt(3, 4).Op(0x0020).Pt(5, 6).Pt(7, 8).Done());
  EXPECT_EQ(Count(one, "<path"), 1u) << one;
  EXPECT_THAT(one, HasSubstr("stroke=\"#000000\" stroke-width=\"1\" d=\"M2 1 4 3M6 5 8 7\"/>"));
  const std::string two = Text(
      TPictWriter().Op(0x0020).Pt(1, 2).Pt(3, 4).Op(0x001A).RGB(255, 0, 0).Op(0x0020).Pt(5, 6).Pt(7, 8).Done());
  EXPECT_EQ(Count(two, "<path"), 2u) << two;
  EXPECT_THAT(two, HasSubstr("stroke=\"#ff0000\""));
  // A line from the pen goes on where the last one ended.
  EXPECT_THAT(Text(TPictWriter().Op(0x0020).Pt(1, 2).Pt(3, 4).Op(0x0007).Pt(1, 1).Op(0x0021).Pt(9, 9).Done()),
              HasSubstr("d=\"M4 3 9 9\""));
}

TEST_F(PictImage, ShapesAreDrawnByTheirVerb)
{
  struct TCase {
    std::uint16_t Op;
    const char* Expected;  // empty: nothing drawn
  };
  // The high part of the opcode picks the shape and its last digit the verb. Red is the foreground
  // and green the background, so the expected colour shows which was taken. The pen size 3 appears
  // as the stroke width, and the oval size, v 5 and h 6, as ry and rx.
  const TCase cases[] = {
      {0x0030, "<rect x=\"2\" y=\"1\" width=\"2\" height=\"2\" stroke=\"#ff0000\" stroke-width=\"3\"/>"},
      {0x0031, "<rect x=\"2\" y=\"1\" width=\"2\" height=\"2\" fill=\"#ff0000\"/>"},
      {0x0032, "<rect x=\"2\" y=\"1\" width=\"2\" height=\"2\" fill=\"#ff0000\"/>"},
      {0x0033, ""},
      {0x0034, "<rect x=\"2\" y=\"1\" width=\"2\" height=\"2\" fill=\"#00ff00\"/>"},
      {0x0040, "<rect x=\"2\" y=\"1\" width=\"2\" height=\"2\" rx=\"6\" ry=\"5\" stroke=\"#ff0000\""},
      {0x0051, "<ellipse rx=\"1\" ry=\"1\" cx=\"3\" cy=\"2\" fill=\"#ff0000\"/>"},
  };
  for (const TCase& c : cases) {
    const std::string svg = Text(TPictWriter()
                                     .Op(0x001A).RGB(255, 0, 0).Op(0x001B).RGB(0, 255, 0)
                                     .Op(0x0007).Pt(3, 3).Op(0x000B).Pt(5, 6)
                                     .Op(c.Op).Rect(1, 2, 3, 4).Done());
    if (*c.Expected)
      EXPECT_THAT(svg, HasSubstr(c.Expected)) << std::hex << c.Op;
    else
      EXPECT_THAT(svg, Not(AnyOf(HasSubstr("<rect"), HasSubstr("<path")))) << std::hex << c.Op;
  }
}

TEST_F(PictImage, AnArcWithANegativeAngleStartsWhereItEnds)
{
  // A negative angle is stored as two's complement, -45 as 0xFFD3. From 90 back by 45 covers the
  // same span as from 45 on by 45, so both must give equal text; the last check shows that the
  // start angle does matter.
  const auto arc = [](int start, int angle) {
    return Text(TPictWriter().Op(0x0060).Rect(0, 0, 40, 80).U16(static_cast<std::uint16_t>(start))
                    .U16(static_cast<std::uint16_t>(angle)).Done());
  };
  EXPECT_THAT(arc(90, -45), HasSubstr("<path"));
  EXPECT_EQ(arc(90, -45), arc(45, 45));
  EXPECT_NE(arc(90, 45), arc(45, 45));
}

TEST_F(PictImage, ABlackPaintPolygonClipsWhatFollows)
{
  // The length word counts itself: 2 bytes, 8 of bounds and 4 for each of three points make 22. No
  // colour is set, so the polygon is painted in the default black and becomes a clip.
  const std::string svg = Text(TPictWriter()
                                   .Op(0x0071).U16(10 + 12).Rect(0, 0, 10, 10).Pt(0, 0).Pt(0, 10).Pt(10, 5)
                                   .Op(0x0031).Rect(1, 1, 5, 5).Done());
  EXPECT_THAT(svg, HasSubstr("<g clip-path=\"url(#cl1)\"><rect"));
  EXPECT_THAT(svg, HasSubstr("</g><defs><clipPath id=\"cl1\"><path d=\"M0 0L10 0L5 10z\"/></clipPath></defs></svg>"));
  // Another colour paints the polygon.
  EXPECT_THAT(Text(TPictWriter().Op(0x001A).RGB(0, 0, 255)
                       .Op(0x0071).U16(10 + 12).Rect(0, 0, 10, 10).Pt(0, 0).Pt(0, 10).Pt(10, 5).Done()),
              HasSubstr("<path fill=\"#0000ff\" stroke=\"none\" d=\"M0 0 10 0 5 10z \"/>"));
}

TEST_F(PictImage, TheClipOpcodeClipsToItsBoundingBox)
{
  // A region of length 10 is the length word and a rectangle, with no scan lines after it. The
  // second clip replaces the first: its group is closed, here empty, before the next one opens.
  const std::string svg = Text(TPictWriter().Op(0x0001).U16(10).Rect(1, 2, 3, 4).Op(0x0001).U16(10).Rect(0, 0, 9, 9)
                                   .Op(0x0031).Rect(1, 1, 5, 5).Done());
  EXPECT_THAT(svg, HasSubstr("<g clip-path=\"url(#cl1)\"></g><g clip-path=\"url(#cl2)\"><rect"));
  EXPECT_THAT(svg, HasSubstr("<clipPath id=\"cl1\"><path d=\"M2 1L4 1L4 3L2 3z\"/></clipPath>"));
}

TEST_F(PictImage, TextIsMacRomanInItsFont)
{
  // 0x8E is é in Mac Roman. The second text moves 5 right of the first one's start, from x 10 to
  // 15. The font name's length 8 is a two-byte number, a count byte and five characters; its
  // apostrophe is escaped for CSS, the quote and the bracket for the attribute.
  const std::string svg = Text(TPictWriter()
                                   .Op(0x0003).U16(13).Op(0x000D).U16(18)
                                   .Op(0x0028).Pt(30, 10).U8(4).Bytes("Caf\x8E")
                                   .Op(0x0029).U8(5).U8(1).Bytes("!")
                                   .Op(0x002C).U16(8).U16(0).U8(5).Bytes("a'\"<b")
                                   .Op(0x002A).U8(2).U8(1).Bytes("x").Done());
  EXPECT_THAT(svg, HasSubstr("style=\"font-family: 'Times New Roman';font-size:18px;fill:#000000;\">Caf\xC3\xA9</text>"));
  EXPECT_THAT(svg, HasSubstr("<text x=\"15 \" y=\"30 \""));
  EXPECT_THAT(svg, HasSubstr("font-family: 'a\\'&quot;&lt;b';"));
  // Each text opcode ends its line, so that its words are read apart.
  EXPECT_EQ(Count(svg, "</text>\n"), 3u) << svg;
}

TEST_F(PictImage, AnIndexedPackBitsRectIsDrawnAndReadingGoesOn)
{
  const RawByteString data = TPictWriter().IndexedPixMap(9, 3).Op(0x0031).Rect(1, 1, 5, 5).Done();
  const std::string svg = Text(data);
  EXPECT_THAT(svg, HasSubstr("<image x=\"40\" y=\"30\" width=\"9\" height=\"3\" xlink:href=\"data:image/png;base64,"));
  EXPECT_THAT(svg, HasSubstr("<rect x=\"1\" y=\"1\""));
  // Skips the 7 characters of the marker to the base64 text, which runs up to the closing quote.
  const std::size_t from = svg.find("base64,") + 7;
  const std::string png = qvx::DecodeBase64(svg.substr(from, svg.find('"', from) - from));
  THtBitmapData bitmap;
  ASSERT_TRUE(THtDocumentConverter::ImageConverter()->DecodePNG(TBytes(png.begin(), png.end()), bitmap));
  ASSERT_EQ(bitmap.Width(), 9);
  // The decoded PNG may have another depth; the pixels are compared as 32-bit values, with the
  // alpha byte masked off. Row y was written with index y % 3, hence red, green and blue.
  bitmap.Convertto32();
  EXPECT_EQ(bitmap.GetPixel(8, 0) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(bitmap.GetPixel(0, 1) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(bitmap.GetPixel(4, 2) & 0xFFFFFF, 0x0000FFu);
  // With the images switch off the pixels are passed over.
  const std::string without = Text(data, false);
  EXPECT_THAT(without, Not(HasSubstr("<image")));
  EXPECT_THAT(without, HasSubstr("<rect x=\"1\" y=\"1\""));
}

TEST_F(PictImage, PackBitsRunsStopAtTheRowEnd)
{
  const std::uint8_t packed[] = {0xF0, 7, 2, 1, 2, 3};  // a run of 17, then three literals
  std::uint8_t row[6] = {};
  // 0xF0 asks for 257 - 240 = 17 copies, but the row has room for 4. The result is the number of
  // bytes written, and row[4] must keep its zero.
  EXPECT_EQ(UnpackBits(packed, sizeof packed, 1, row, 4), 4u);
  EXPECT_EQ(row[3], 7);
  EXPECT_EQ(row[4], 0);
  const std::uint8_t units[] = {0xFF, 0x12, 0x34, 0x00, 0xAB};  // two units, then one cut short
  // With two-byte units 0xFF repeats 12 34 twice, for 4 bytes. The literal unit that follows has
  // only one byte left, which is still stored, making 5.
  EXPECT_EQ(UnpackBits(units, sizeof units, 2, row, 6), 5u);
  EXPECT_EQ(row[2], 0x12);
  EXPECT_EQ(row[4], 0xAB);
}

TEST_F(PictImage, TheFileHeaderIsSkippedOnBothRoads)
{
  const RawByteString picture = TPictWriter().Op(0x0031).Rect(1, 1, 5, 5).Done();
  const RawByteString file = RawByteString(TPictImage::kFileHeaderSize, '\0') + picture;
  EXPECT_EQ(Svg(file), Svg(picture));
  const qvx::testing::TempFolder temp;
  const String path = temp.Path() + u"logo.pict";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before it is loaded.
  std::ofstream(qvx::StringToUtf8(path), std::ios::binary) << file;
  TPictImage doc;
  doc.LoadFromFile(path);
  EXPECT_EQ(doc.GetHTML(), Svg(picture));
}

TEST_F(PictImage, UnknownOpcodesAreNamedInDecimal)
{
  EXPECT_THROW(Svg(TPictWriter().Op(0x8200).Done()), EHtOfficeException);
  // Reserved opcodes with a length are passed over, also when it reaches past the end.
  EXPECT_THAT(Text(TPictWriter().Op(0x00A2).U16(4).U32(0).Op(0x0031).Rect(1, 1, 5, 5).Done()), HasSubstr("<rect"));
  // A length of 0xFFFFFFFF added to the position in 32 bits would wrap to just before it; the
  // reader must end the picture instead.
  EXPECT_THAT(Text(TPictWriter().Op(0x00D0).U32(0xFFFFFFFF).Done()), testing::EndsWith("</svg>"));
}

TEST_F(PictImage, HostilePicturesAreBounded)
{
  // Bounds of 32,767 x 32,767 with no data behind them.
  TPictWriter huge;
  // 0x3FFF is the widest row the flag bits allow. The map claims over a billion pixels, and Cut
  // ends the data before the first row.
  huge.IndexedHeader(0x3FFF, 32767, 32767);
  EXPECT_THAT(Text(huge.Cut()), testing::EndsWith("</svg>"));
  // With a count byte for every row the rows are walked, but no bitmap over
  // the pixel cap is made, and reading goes on after them.
  huge.Bytes(std::string(2 * 32767, '\0')).Op(0x0031).Rect(1, 1, 5, 5);
  const std::string walked = Text(huge.Done());
  EXPECT_THAT(walked, Not(HasSubstr("<image")));
  EXPECT_THAT(walked, HasSubstr("<rect x=\"1\" y=\"1\""));
  // A polygon drawn again by SamePoly costs two bytes a time: the points
  // written are held to a multiple of the picture's size.
  TPictWriter many;
  // 0xFFFE is 10 + 4 x 16381, the longest polygon an even length word can hold. The colour is not
  // black, so the polygon is painted and does not become a clip.
  many.Op(0x001A).RGB(1, 2, 3).Op(0x0071).U16(0xFFFE).Rect(0, 0, 9, 9);
  for (int i = 0; i < 16381; ++i) many.Pt(i % 9, i % 7);
  for (int i = 0; i < 20000; ++i) many.Op(0x0079);
  const RawByteString data = many.Done();
  // The data is about 105,600 bytes, which allows some 6.8 million characters. Unbounded, 20,001
  // drawings of 16,381 points would take over a billion.
  EXPECT_LT(Svg(data).size(), 64 * data.size());
}

}  // namespace
}  // namespace html
