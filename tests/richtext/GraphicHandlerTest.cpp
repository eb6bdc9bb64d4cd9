/*
 * Checks how picture data is recognised, loaded, turned into data URIs and back, and how a lone
 * bitmap is pulled out of a metafile. Real pictures come from fixture files, while bitmaps and
 * metafiles are built byte by byte, so that a test can spoil one field and leave the rest valid.
 * The builders nest: integer writers fill a bitmap header, the header goes into an EMF or WMF
 * record, and records go between a file header and an end record. The results are mostly judged by
 * type, size and null, and some are loaded a second time to show that the produced bytes form a
 * complete file.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Common/xBase64.h"
#include "Common/xStreams.h"
#include "richtext/RVGrHandler.h"
#include "richtext/RichTextUnits.h"

using namespace richtext;

namespace {

// Binary mode keeps the bytes unchanged on every platform. A file that cannot be opened yields an
// empty string, so a missing fixture shows up only in the checks that follow.
std::string Fixture(const char* name)
{
  std::ifstream f(std::string(QVX_FIXTURES) + "/" + name, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Least significant byte first, the order of BMP, EMF and WMF fields: 0x464D4520 becomes 20 45 4D
// 46.
void Put32(std::string& s, std::uint32_t v)
{
  for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i));
}

// Only the low 16 bits are written; anything above them is dropped.
void Put16(std::string& s, std::uint32_t v)
{
  s += static_cast<char>(v);
  s += static_cast<char>(v >> 8);
}

// A 2 x 2, 24-bit bitmap header and its bits.
std::string BitmapInfo(std::int32_t w = 2, std::int32_t h = 2)
{
  std::string bmi;
  Put32(bmi, 40);
  Put32(bmi, static_cast<std::uint32_t>(w));
  Put32(bmi, static_cast<std::uint32_t>(h));
  Put16(bmi, 1);
  Put16(bmi, 24);
  // Six zero fields, the first being compression (none), fill the header from 16 to its stated 40
  // bytes.
  for (int i = 0; i < 6; ++i) Put32(bmi, 0);
  return bmi;
}

std::string EmfHeader()
{
  std::string r;
  Put32(r, 1);
  Put32(r, 88);
  // Two rectangles, bounds and frame, each 0, 0, 100, 100. With the type and size before them they
  // take 40 bytes, which puts the signature at offset 40.
  for (int i = 0; i < 8; ++i) Put32(r, i % 4 < 2 ? 0 : 100);
  Put32(r, 0x464D4520);
  r.resize(88, '\0');
  return r;
}

// STRETCHDIBITS with the header and bits behind its 80 fixed bytes; a bits
// offset may be given to point outside the record.
std::string StretchDIBits(std::uint32_t bitsOffset = 0, std::int32_t w = 2, std::int32_t h = 2)
{
  // The width and height change only the header. The bits stay 16 bytes, two rows of 6 bytes
  // padded to 8, so a huge size is a claim without data behind it.
  const std::string bmi = BitmapInfo(w, h);
  const std::string bits(16, '\x7f');
  std::string r;
  Put32(r, 81);
  Put32(r, static_cast<std::uint32_t>(80 + bmi.size() + bits.size()));
  for (int i = 0; i < 10; ++i) Put32(r, 0);  // bounds, destination and source
  Put32(r, 80);
  Put32(r, static_cast<std::uint32_t>(bmi.size()));
  // By default the bits follow the header at 80 + 40 = 120, in a record of 136 bytes. An argument
  // of 0 means this default, so offset 0 itself cannot be asked for.
  Put32(r, bitsOffset ? bitsOffset : static_cast<std::uint32_t>(80 + bmi.size()));
  Put32(r, static_cast<std::uint32_t>(bits.size()));
  for (int i = 0; i < 4; ++i) Put32(r, 0);
  return r + bmi + bits;
}

std::string EmfEof()
{
  std::string r;
  Put32(r, 14);
  Put32(r, 20);
  r.resize(20, '\0');
  return r;
}

// A WMF record: its size in 16-bit words, its function, its parameters.
std::string WmfRecord(std::uint32_t function, const std::string& params)
{
  std::string r;
  // The size counts its own 4 bytes and the function's 2, so a record without parameters has size
  // 3. The parameters must have an even length, or the division loses a byte.
  Put32(r, static_cast<std::uint32_t>((6 + params.size()) / 2));
  Put16(r, function);
  return r + params;
}

std::string Words(std::initializer_list<std::uint32_t> words)
{
  std::string s;
  for (const std::uint32_t w : words) Put16(s, w);
  return s;
}

// A WMF of its records, with or without the placeable header.
std::string Wmf(const std::string& records, bool placeable = false)
{
  std::string w;
  if (placeable) {
    Put32(w, 0x9AC6CDD7);
    w += Words({0, 0, 0, 100, 100, 1440, 0, 0, 0});
  }
  // The header is 18 bytes, the 9 words it states. The file size and the largest record size stay
  // 0.
  w += Words({1, 9, 0x0300}) + std::string(4, '\0') + Words({0}) + std::string(4, '\0') + Words({0});
  return w + records + WmfRecord(0x0000, "");
}

// The DIB a WMF bitmap record carries: header and 16 bytes of 24-bit rows.
std::string WmfDib(std::int32_t w = 2, std::int32_t h = 2) { return BitmapInfo(w, h) + std::string(16, '\x7f'); }

std::string StretchDib(const std::string& dib = WmfDib(), std::uint32_t colorUsage = 0)
{
  std::string params;
  Put32(params, 0x00CC0020);
  // WMF stores parameters last to first, so the colour usage and source come ahead of the
  // destination, and the bitmap follows them.
  return WmfRecord(0x0F43, params + Words({colorUsage, 2, 2, 0, 0, 2, 2, 0, 0}) + dib);
}

std::string DibBitBlt(std::uint32_t xSrc)
{
  std::string params;
  Put32(params, 0x00CC0020);
  return WmfRecord(0x0940, params + Words({0, xSrc, 2, 2, 0, 0}) + WmfDib());
}

}  // namespace

TEST(GraphicHandler, RecognisesBytesFrom44On)
{
  const std::string png = Fixture("image/png/rgb.png");
  EXPECT_EQ(GetDataGraphicType(png.substr(0, 43)), rvgtOther);
  EXPECT_EQ(GetDataGraphicType(png.substr(0, 44)), rvgtPNG);
  // Six bytes are enough for a GIF's type, unlike the PNG above, but the zero width and height
  // behind the signature keep it from loading.
  EXPECT_EQ(GetDataGraphicType("GIF89a"), rvgtGIF);
  EXPECT_EQ(LoadGraphicFromData("GIF89a" + std::string(60, '\0')), nullptr);

  qvx::TMemoryStream stream("xx" + png);
  // The type is read from the current position, past the two stray bytes, and the position is put
  // back afterwards.
  stream.SetPosition(2);
  EXPECT_EQ(GetStreamGraphicType(stream), rvgtPNG);
  EXPECT_EQ(stream.Position(), 2);

  const auto g = LoadGraphicFromData(png);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->Width, 16);
  EXPECT_EQ(g->Height, 8);
}

TEST(GraphicHandler, BitmapBehindPrefixLoads)
{
  std::string bmp = "BM";
  const std::string bmi = BitmapInfo();
  Put32(bmp, static_cast<std::uint32_t>(14 + bmi.size() + 16));
  Put32(bmp, 0);
  Put32(bmp, 54);
  bmp += bmi + std::string(16, '\0');
  // The prefix is 8 bytes, the last four holding the bitmap's length of 70. It must be gone from
  // the loaded bytes.
  std::string prefixed;
  Put16(prefixed, 1);
  Put16(prefixed, 256);
  Put32(prefixed, static_cast<std::uint32_t>(bmp.size()));
  const auto g = LoadGraphicFromData(prefixed + bmp);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->Type, rvgtBitmap);
  EXPECT_EQ(g->Bytes, bmp);
  EXPECT_EQ(g->Width, 2);
}

TEST(GraphicHandler, DataUris)
{
  const std::string png = Fixture("image/png/rgb.png");
  const auto g = LoadGraphicFromData(png);
  ASSERT_NE(g, nullptr);
  const std::string uri = EncodeBase64Image(*g);
  EXPECT_TRUE(uri.starts_with("data:image/png;base64, ")) << uri.substr(0, 30);
  EXPECT_TRUE(EncodeBase64Image(TRVGraphic()).empty());

  String text = u"data:image/png;base64,";
  const std::string b64 = qvx::EncodeBase64(png);
  // Both escapes stand for a line feed. They land after 11 and 21 characters, inside groups of
  // four, so they must be dropped before the groups are decoded.
  for (std::size_t i = 0; i < b64.size(); ++i) {
    text += static_cast<char16_t>(b64[i]);
    if (i == 10) text += u"%0A";
    if (i == 20) text += u"&#10;";
  }
  const auto back = DecodeBase64Image(text);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Bytes, png);

  // In order: a named entity, a code point one past the last in Unicode (0x10FFFF), a number too
  // large for an integer, a reference without its semicolon, a character outside the alphabet, and
  // a missing scheme.
  for (const char16_t* bad : {u"data:image/png;base64,iVBO&amp;", u"data:image/png;base64,&#1114112;",
                              u"data:image/png;base64,&#99999999999999999999;", u"data:image/png;base64,&#43",
                              u"data:image/png;base64,ab*c", u"image/png;base64,abcd"})
    EXPECT_EQ(DecodeBase64Image(bad), nullptr);
}

TEST(GraphicHandler, MetafilesBecomeSVGDataUris)
{
  for (const char* name : {"metafile/shapes.emf", "metafile/shapes.wmf"}) {
    const auto g = LoadGraphicFromData(Fixture(name));
    ASSERT_NE(g, nullptr) << name;
    ASSERT_EQ(g->Type, rvgtMetafile) << name;
    const std::string uri = EncodeBase64Image(*g);
    const std::string prefix = "data:image/svg+xml;base64, ";
    ASSERT_TRUE(uri.starts_with(prefix)) << name;
    const std::string svg = qvx::DecodeBase64(uri.substr(prefix.size()));
    EXPECT_TRUE(svg.starts_with("<svg xmlns:xlink=\"http://www.w3.org/1999/xlink\" xmlns=")) << svg;
    EXPECT_NE(svg.find("fill=\"#ff0000\""), std::string::npos) << svg;
  }
  // An EMF whose frame is empty is sized by its bounds.
  const auto framed = LoadGraphicFromData(Fixture("metafile/pictures.emf"));
  ASSERT_NE(framed, nullptr);
  EXPECT_EQ(framed->Width, 200);
  EXPECT_EQ(framed->Height, 120);
  // One that cannot be played (the record after its 108-byte header claims
  // 4 bytes) keeps its own bytes.
  std::string broken = Fixture("metafile/shapes.emf");
  // The size field sits behind the record's 4-byte type. A size of 4 is less than the 8 bytes that
  // type and size take up.
  broken.replace(108 + 4, 4, std::string("\x04\0\0\0", 4));
  TRVGraphic cut{broken, rvgtMetafile, true, 10, 10};
  EXPECT_TRUE(EncodeBase64Image(cut).starts_with("data:image/x-emf;base64, "));
}

TEST(GraphicHandler, BitmapOfAMetafile)
{
  const auto one = ExtractBitmapFromMetafile(EmfHeader() + StretchDIBits() + EmfEof());
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->Type, rvgtBitmap);
  EXPECT_EQ(one->Width, 2);
  EXPECT_EQ(one->Height, 2);
  EXPECT_EQ(LoadGraphicFromData(one->Bytes)->Width, 2);

  EXPECT_EQ(ExtractBitmapFromMetafile(EmfHeader() + StretchDIBits() + StretchDIBits() + EmfEof()), nullptr);
  // bits said to lie beyond the record, a bitmap over the pixel cap, a record that claims no size
  EXPECT_EQ(ExtractBitmapFromMetafile(EmfHeader() + StretchDIBits(4000) + EmfEof()), nullptr);
  EXPECT_EQ(ExtractBitmapFromMetafile(EmfHeader() + StretchDIBits(0, 100000, 100000) + EmfEof()), nullptr);
  // There is no end record either, so a reader that stepped on by the claimed size would never
  // leave this record.
  std::string zero;
  Put32(zero, 81);
  Put32(zero, 0);
  EXPECT_EQ(ExtractBitmapFromMetafile(EmfHeader() + zero), nullptr);
  // a drawing record
  std::string line;
  Put32(line, 54);
  Put32(line, 16);
  Put32(line, 5);
  Put32(line, 5);
  EXPECT_EQ(ExtractBitmapFromMetafile(EmfHeader() + StretchDIBits() + line + EmfEof()), nullptr);
}

TEST(GraphicHandler, BitmapOfAWindowsMetafile)
{
  std::string rop;
  Put32(rop, 0x00CC0020);
  const std::string setWindowExt = WmfRecord(0x020C, Words({100, 100}));
  const std::string lineTo = WmfRecord(0x0213, Words({5, 5}));
  // Offset 14 is the low byte of the bit count, changed from 24 to 8. The case below adds 1024
  // bytes for 256 colours and 8 for two padded rows, so the data is long enough and colour usage 1
  // is what rules it out.
  std::string palette8 = BitmapInfo();
  palette8[14] = 8;
  struct Case {
    const char* what;
    std::string wmf;
    bool bitmap;
  };
  const Case cases[] = {
      {"STRETCHDIB behind state records", Wmf(setWindowExt + StretchDib() + setWindowExt), true},
      {"placeable header", Wmf(StretchDib(), true), true},
      {"DIBSTRETCHBLT", Wmf(WmfRecord(0x0B41, rop + Words({2, 2, 0, 0, 2, 2, 0, 0}) + WmfDib())), true},
      {"SETDIBTODEV", Wmf(WmfRecord(0x0D33, Words({0, 2, 0, 0, 0, 2, 2, 0, 0}) + WmfDib())), true},
      {"plain DIBBITBLT", Wmf(DibBitBlt(0)), true},
      {"DIBBITBLT from an offset", Wmf(DibBitBlt(1)), false},
      {"two bitmaps", Wmf(StretchDib() + StretchDib()), false},
      {"a drawing record", Wmf(StretchDib() + lineTo), false},
      {"over the pixel cap", Wmf(StretchDib(WmfDib(100000, 100000))), false},
      {"rows cut short", Wmf(StretchDib(WmfDib().substr(0, 48))), false},
      {"palette indexes", Wmf(StretchDib(palette8 + std::string(1024 + 8, '\0'), 1)), false},
      {"record without size", Wmf(std::string(6, '\0') + StretchDib()), false},
      {"record beyond the data", Wmf(StretchDib()).substr(0, 40), false},
      {"no header", StretchDib(), false},
  };
  for (const Case& c : cases) {
    const auto g = ExtractBitmapFromMetafile(c.wmf);
    EXPECT_EQ(g != nullptr, c.bitmap) << c.what;
    // The check above does not stop the test, so a null result must not be dereferenced here.
    if (g && c.bitmap) {
      EXPECT_EQ(g->Width, 2) << c.what;
      EXPECT_EQ(LoadGraphicFromData(g->Bytes)->Height, 2) << c.what;
    }
  }
}

TEST(GraphicHandler, InvalidPictureIsTheResourcePng)
{
  // Only this test initialises the units first; the others in the file work without it.
  InitRichTextUnits();
  const auto g = CreateInvalidPicture();
  EXPECT_EQ(g->Type, rvgtPNG);
  EXPECT_EQ(g->Width, 32);
}
