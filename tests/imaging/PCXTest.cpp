#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Common/xByteOrder.h"
#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieImgKitIO.h"
#include "imaging/iePCX.h"
#include "imaging/ieUnits.h"
#include "support/TIFFWriteSupport.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"

namespace imaging {
namespace {

std::string Fixture(const std::string& Name)
{
  std::ifstream file(qvx::testing::FixturePath(("image/pcx/" + Name).c_str()), std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

struct TRead {
  TIEBitmap bitmap;
  TIOParams params;
  bool aborting = false;

  explicit TRead(const std::string& Data, bool Dcx = false, int Page = 0, bool Preview = false)
  {
    qvx::TMemoryStream stream{Data};
    TProgressRec rec;
    InitProgressRec(aborting, true, rec);
    params.SetImageIndex(Page);
    if (Dcx)
      DCXReadStream(stream, bitmap, params, rec, Preview);
    else
      PCXReadStream(stream, bitmap, params, rec, Preview);
  }
  // Red, green, blue bytes, top row first.
  std::string RGB() { return tiffwrite::RGBBytes(bitmap); }
};

// ImageMagick reads and writes a 1-bit PCX the other way round from its own
// header palette (0 black, 1 white) and from Pillow: its pixels are the
// complement of what the file says.
std::string Complement(std::string RGB)
{
  for (char& c : RGB) c = static_cast<char>(~c);
  return RGB;
}

std::string Written(TIEBitmap& Bitmap, TIOPCXCompression Compression)
{
  qvx::TMemoryStream stream;
  TIOParams p;
  p.PCX_Compression = Compression;
  p.SetDpi(150);
  bool aborting = false;
  TProgressRec rec;
  InitProgressRec(aborting, true, rec);
  PCXWriteStream(stream, Bitmap, p, rec);
  EXPECT_FALSE(aborting);
  return stream.Data();
}

// A PCX header; the lines follow.
std::string Header(int Bits, int Planes, int Width, int Height, int BytesPerLine, int Encoding = 1)
{
  std::string h(128, '\0');
  auto* b = reinterpret_cast<std::uint8_t*>(h.data());
  b[0] = 0x0A, b[1] = 5, b[2] = static_cast<std::uint8_t>(Encoding), b[3] = static_cast<std::uint8_t>(Bits);
  qvx::SetLE16(b + 8, static_cast<std::uint16_t>(Width - 1));
  qvx::SetLE16(b + 10, static_cast<std::uint16_t>(Height - 1));
  qvx::SetLE16(b + 12, 72);
  qvx::SetLE16(b + 14, 96);
  for (int i = 0; i < 16; ++i) b[16 + 3 * i] = static_cast<std::uint8_t>(i * 16), b[17 + 3 * i] = 7, b[18 + 3 * i] = 200;
  b[65] = static_cast<std::uint8_t>(Planes);
  qvx::SetLE16(b + 66, static_cast<std::uint16_t>(BytesPerLine));
  return h;
}

std::string DcxTable(const std::vector<std::uint32_t>& Offsets)
{
  std::string t(4 + 4 * (Offsets.size() + 1), '\0');
  auto* b = reinterpret_cast<std::uint8_t*>(t.data());
  qvx::SetLE32(b, kDCXMagic);
  for (std::size_t i = 0; i < Offsets.size(); ++i) qvx::SetLE32(b + 4 + 4 * i, Offsets[i]);
  return t;
}

// {1-bit, 8-bit palette, 24-bit} x {run-length, none}, as Pillow and
// ImageMagick write them (Pillow writes run-length only): each reads to the
// writer's own pixels, and what we write of it reads back equal.
TEST(PCXRead, EveryWriterAndCompressionReadsToItsPixels)
{
  const struct {
    const char* Name;
    int Bits, Samples;
    TIOPCXCompression Compression;
  } cases[] = {
      {"pil_1_rle", 1, 1, ioPCX_RLE},     {"im_1_rle", 1, 1, ioPCX_RLE},   {"im_1_none", 1, 1, ioPCX_UNCOMPRESSED},
      {"pil_8_rle", 8, 1, ioPCX_RLE},     {"im_8_rle", 8, 1, ioPCX_RLE},   {"im_8_none", 8, 1, ioPCX_UNCOMPRESSED},
      {"pil_24_rle", 8, 3, ioPCX_RLE},    {"im_24_rle", 8, 3, ioPCX_RLE},  {"im_24_none", 8, 3, ioPCX_UNCOMPRESSED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TRead read(Fixture(std::string(c.Name) + ".pcx"));
    ASSERT_FALSE(read.aborting);
    EXPECT_EQ(read.bitmap.Width(), 37);  // odd: every line is padded
    EXPECT_EQ(read.bitmap.Height(), 11);
    EXPECT_EQ(read.bitmap.PixelFormat(), c.Bits == 1 ? ie1g : ie24RGB);
    EXPECT_EQ(read.params.BitsPerSample, c.Bits);
    EXPECT_EQ(read.params.SamplesPerPixel, c.Samples);
    EXPECT_EQ(read.params.PCX_Compression, c.Compression);
    const std::string theirs = Fixture(std::string(c.Name) + ".rgb");
    EXPECT_TRUE(read.RGB() == (c.Bits == 1 && c.Name[0] == 'i' ? Complement(theirs) : theirs));
    for (const TIOPCXCompression compression : {ioPCX_RLE, ioPCX_UNCOMPRESSED}) {
      TRead back(Written(read.bitmap, compression));
      ASSERT_FALSE(back.aborting);
      EXPECT_EQ(back.bitmap.PixelFormat(), read.bitmap.PixelFormat());
      EXPECT_EQ(back.params.PCX_Compression, compression);
      EXPECT_EQ(back.params.DpiX(), 150);
      EXPECT_TRUE(back.RGB() == read.RGB());
    }
  }
}

// Four planes of one bit and packed nibbles both index the header's 16
// colours; lines padded past the picture; the header's resolution.
TEST(PCXRead, FourBitPlanesAndPackedNibblesTakeTheHeaderPalette)
{
  // 3 x 2 pixels of the indexes 0..5; one line of a plane holds 2 bytes.
  const int index[2][3] = {{0, 1, 2}, {3, 4, 5}};
  std::string planar = Header(1, 4, 3, 2, 2, 0), packed = Header(4, 1, 3, 2, 4, 0);
  for (const auto& row : index) {
    for (int plane = 0; plane < 4; ++plane) {
      int bits = 0;
      for (int x = 0; x < 3; ++x) bits |= ((row[x] >> plane) & 1) << (7 - x);
      planar += {static_cast<char>(bits), '\xFF'};
    }
    packed += {static_cast<char>(row[0] << 4 | row[1]), static_cast<char>(row[2] << 4), '\xEE', '\xEE'};
  }
  for (const std::string& data : {planar, packed}) {
    TRead read(data);
    ASSERT_FALSE(read.aborting);
    EXPECT_EQ(read.params.BitsPerSample, 4);
    EXPECT_EQ(read.params.ColorMapCount(), 16);
    EXPECT_EQ(read.params.DpiX(), 72);
    EXPECT_EQ(read.params.DpiY(), 96);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x)
        EXPECT_EQ(read.bitmap.GetPixels(x, y), (TRGB{200, 7, static_cast<std::uint8_t>(index[y][x] * 16)})) << x << y;
  }
}

// Headers no picture can come of fail before anything is sized; data that
// end early keep the rows they reached, and runs never leave the picture.
TEST(PCXRead, HostileHeadersAndShortData)
{
  std::string notPcx = Header(8, 3, 4, 4, 4);
  notPcx[0] = 0x0B;
  std::string backwards = Header(8, 3, 4, 4, 4);
  backwards[8] = 0, backwards[9] = 0, backwards[4] = 5;  // xmax 0 below xmin 5
  const struct {
    const char* Name;
    std::string Data;
  } refused[] = {
      {"no PCX", notPcx},
      {"cut header", Header(8, 3, 4, 4, 4).substr(0, 100)},
      {"65536 x 65536 from a few bytes", Header(1, 1, 65536, 65536, 8192) + std::string(64, '\xFF')},
      {"lines shorter than the picture", Header(8, 3, 10, 2, 9) + std::string(60, '\0')},
      {"8 bits in 2 planes", Header(8, 2, 4, 4, 4) + std::string(32, '\0')},
      {"3 bits", Header(3, 1, 4, 4, 2) + std::string(8, '\0')},
      {"xmax before xmin", backwards},
  };
  for (const auto& c : refused) {
    TRead read(c.Data);
    EXPECT_TRUE(read.aborting) << c.Name;
    EXPECT_TRUE(read.bitmap.IsEmpty()) << c.Name;
  }
  // One full line of white, then the data end: the second line stays black.
  TRead shortData(Header(8, 3, 2, 2, 2) + "\xC6\xFF");
  ASSERT_FALSE(shortData.aborting);
  EXPECT_EQ(shortData.bitmap.GetPixels(1, 0), (TRGB{255, 255, 255}));
  EXPECT_EQ(shortData.bitmap.GetPixels(1, 1), (TRGB{0, 0, 0}));
  // Runs of 63 and runs of none, far more than the picture holds, and a
  // run across the line's end: the picture takes what it holds.
  std::string runs = Header(8, 1, 4, 2, 4) + "\xC0\x11\xC6\x22";
  for (int i = 0; i < 1000; ++i) runs += "\xFF\x33\xC0\x44";
  TRead long_(runs);
  ASSERT_FALSE(long_.aborting);
  EXPECT_EQ(long_.bitmap.GetPixels(3, 0), (TRGB{0x22, 0x22, 0x22}));  // gray without a palette
  EXPECT_EQ(long_.bitmap.GetPixels(1, 1), (TRGB{0x22, 0x22, 0x22}));  // the run went on into line 2
  EXPECT_EQ(long_.bitmap.GetPixels(2, 1), (TRGB{0x33, 0x33, 0x33}));
}

// ImageMagick's `convert a.png b.png c.png fax.dcx`: three pages, the second
// b.png's pixels; an insert appends a fourth and leaves the others.
TEST(DCXRead, ImageMagickPagesAndAnInsert)
{
  const std::string fax = Fixture("fax.dcx");
  TRead second(fax, true, 1);
  ASSERT_FALSE(second.aborting);
  EXPECT_EQ(second.params.ImageCount(), 3);
  EXPECT_TRUE(second.RGB() == Fixture("fax-2.rgb"));
  TRead preview(fax, true, 2, true);
  EXPECT_FALSE(preview.aborting);
  EXPECT_EQ(preview.params.BitsPerSample, 1);
  EXPECT_TRUE(preview.bitmap.IsEmpty());

  InitImagingUnits();
  qvx::testing::TempFolder folder;
  const qvx::String path = folder / u"fax.dcx";
  std::ofstream(qvx::StringToUtf8(path), std::ios::binary) << fax;
  TImgKitIO io;
  io.IEBitmap()->Allocate(9, 4, ie8g);  // a page of another format goes as 24 bits
  io.IEBitmap()->Fill(90.0);
  EXPECT_EQ(io.InsertToFileDCX(path), 4);
  EXPECT_FALSE(io.Aborting());
  io.OwnParams().SetImageIndex(3);
  ASSERT_TRUE(io.LoadFromFile(path, 0));
  EXPECT_EQ(io.OwnParams().FileType, ioDCX);
  EXPECT_EQ(io.OwnParams().ImageCount(), 4);
  EXPECT_EQ(io.IEBitmap()->Width(), 9);
  EXPECT_EQ(io.IEBitmap()->GetPixels(8, 3), (TRGB{90, 90, 90}));
  std::ifstream file(qvx::StringToUtf8(path), std::ios::binary);
  TRead unchanged(std::string(std::istreambuf_iterator<char>(file), {}), true, 1);
  EXPECT_TRUE(unchanged.RGB() == Fixture("fax-2.rgb"));
  DoneImagingUnits();
}

// A table whose offsets point inside it or past the data, a page past the
// table, and a full table refusing one more page; a table too short for one
// more offset is rewritten whole and its page still reads.
TEST(DCXRead, HostileTablesAndOffsets)
{
  TIEBitmap page(3, 2, ie24RGB);
  page.Fill(0x123456);
  const std::string pcx = Written(page, ioPCX_RLE);
  const struct {
    const char* Name;
    std::string Data;
    int Page;
  } refused[] = {
      {"offset past the data", DcxTable({4000}) + pcx, 0},
      {"offset inside the table", DcxTable({4}) + pcx, 0},
      {"page past the table", DcxTable({12}) + pcx, 1},
      {"negative page", DcxTable({12}) + pcx, -1},
      {"no magic", std::string(4, '\0') + pcx, 0},
  };
  for (const auto& c : refused) {
    TRead read(c.Data, true, c.Page);
    EXPECT_TRUE(read.aborting) << c.Name;
    EXPECT_TRUE(read.bitmap.IsEmpty()) << c.Name;
  }

  bool aborting = false;
  TProgressRec rec;
  InitProgressRec(aborting, true, rec);
  TIOParams p;
  // 1,023 offsets fill the table: nothing is added.
  qvx::TMemoryStream full(DcxTable(std::vector<std::uint32_t>(kDCXMaxPages, 4100)) + pcx);
  const std::string before = full.Data();
  EXPECT_EQ(DCXInsertStream(full, page, p, rec), 0);
  EXPECT_TRUE(aborting);
  EXPECT_EQ(full.Data(), before);

  aborting = false;
  qvx::TMemoryStream tight(DcxTable({12}) + pcx);  // the page right behind its table's end
  EXPECT_EQ(DCXInsertStream(tight, page, p, rec), 2);
  EXPECT_FALSE(aborting);
  for (const int index : {0, 1}) {
    TRead read(tight.Data(), true, index);
    ASSERT_FALSE(read.aborting) << index;
    EXPECT_EQ(read.params.ImageCount(), 2);
    EXPECT_EQ(read.bitmap.GetPixels(2, 1), page.GetPixels(2, 1)) << index;
  }

  // An offset past the end of a file that ends inside its table: the table
  // is rewritten before the page goes in, so no offset lands on it.
  qvx::TMemoryStream cut(DcxTable({5000}).substr(0, 8));
  EXPECT_EQ(DCXInsertStream(cut, page, p, rec), 2);
  EXPECT_FALSE(aborting);
  TRead added(cut.Data(), true, 1);
  EXPECT_FALSE(added.aborting);
  EXPECT_EQ(added.bitmap.GetPixels(2, 1), page.GetPixels(2, 1));
}

// What we write ImageMagick reads to the same pixels: PCX of 1 and 24 bits,
// run-length and raw, and a DCX we made and appended to.
TEST(PCXWrite, ImageMagickReadsWhatWeWrite)
{
  QVX_NEED_TOOL(qvx::testing::HaveTool("/usr/bin/convert"), "imagemagick");
  qvx::testing::TempFolder folder;
  const auto magick = [](const std::string& Path) {
    return qvx::testing::RunTool("/usr/bin/convert " + qvx::testing::Quoted(Path) + " -depth 8 rgb:- 2>/dev/null").Output;
  };
  for (const char* name : {"pil_1_rle", "im_24_rle"}) {
    TRead source(Fixture(std::string(name) + ".pcx"));
    for (const TIOPCXCompression compression : {ioPCX_RLE, ioPCX_UNCOMPRESSED}) {
      const std::string path = qvx::StringToUtf8(folder / u"ours.pcx");
      std::ofstream(path, std::ios::binary) << Written(source.bitmap, compression);
      const std::string expected = source.bitmap.PixelFormat() == ie1g ? Complement(source.RGB()) : source.RGB();
      EXPECT_TRUE(magick(path) == expected) << name << " " << compression;
    }
  }
  InitImagingUnits();
  const qvx::String dcx = folder / u"ours.dcx";
  TImgKitIO io;
  TRead first(Fixture("im_24_rle.pcx")), second(Fixture("pil_1_rle.pcx"));
  io.IEBitmap()->Assign(first.bitmap);
  io.SaveToFile(dcx, 0);
  ASSERT_FALSE(io.Aborting());
  io.IEBitmap()->Assign(second.bitmap);
  EXPECT_EQ(io.InsertToFileDCX(dcx), 2);
  const std::string path = qvx::StringToUtf8(dcx);
  EXPECT_TRUE(magick(path + "[0]") == first.RGB());
  EXPECT_TRUE(magick(path + "[1]") == Complement(second.RGB()));
  DoneImagingUnits();
}

}  // namespace
}  // namespace imaging
