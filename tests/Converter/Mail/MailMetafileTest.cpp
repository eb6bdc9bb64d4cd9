/*
 * Tests the metafile format that the mail converter registers with the imaging library: its
 * registration, its content test, and loading through TImgKitIO. The real picture opener is
 * replaced by OpenTestPicture, which reads a size from plain text, so no real metafile is needed.
 * A load runs from the test's Load through the registered entry to the opener and then to
 * TTestPicture::Draw, which leaves the surface size in static members for the test to compare.
 * Opener, size bound and imaging units are global, so SetUp and TearDown have to stay paired.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <sstream>
#include <string>

#include "Common/xByteOrder.h"
#include "Common/xUnicode.h"
#include "Converter/Mail/MailMetafile.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieImgKitIO.h"
#include "imaging/ieMetafilePicture.h"
#include "imaging/ieSettings.h"
#include "imaging/ieUnits.h"

// The message pictures' metafile entry over a test picture: "width height"
// (0 0 for an empty picture, "X" damaged, "U" undrawable), which paints
// itself black and remembers the surface it was drawn on.
namespace qvx {
namespace {

using imaging::TIEBitmap;

class TTestPicture : public imaging::IIEPicture {
public:
  TTestPicture(int W, int H, bool Drawable) : fW(W), fH(H), fDrawable(Drawable) {}
  imaging::TIEPictureKind Kind() const override { return imaging::TIEPictureKind::EMF; }
  int Width() const override { return fW; }
  int Height() const override { return fH; }
  // The surface is painted and its size recorded even when the result is false, so an undrawable
  // picture fails through the return value alone.
  bool Draw(TIEBitmap& Surface) override
  {
    Surface.Fill(imaging::TRGBA{0, 0, 0, 255});
    DrawnWidth = Surface.Width();
    DrawnHeight = Surface.Height();
    return fDrawable;
  }
  // Static, because the picture is created inside the load and the test never holds it. SetUp sets
  // both back to 0, so 0 means that nothing was drawn.
  static inline int DrawnWidth = 0, DrawnHeight = 0;

private:
  int fW, fH;
  bool fDrawable;
};

std::unique_ptr<imaging::IIEPicture> OpenTestPicture(TStream& Stream)
{
  const std::string text = Stream.ReadRest();
  if (text.starts_with("X")) throw Exception(u"damaged");
  std::istringstream in(text.starts_with("U") ? text.substr(1) : text);
  // Text without numbers, such as "nothing", fails the extraction and leaves 0 0, which makes it
  // an empty picture.
  int w = 0, h = 0;
  in >> w >> h;
  return std::make_unique<TTestPicture>(w, h, !text.starts_with("U"));
}

std::string Gzip(const std::string& Data)
{
  z_stream z{};
  // 31 is the largest window, 15 bits, plus 16, which makes zlib write a gzip header and trailer
  // instead of its own.
  deflateInit2(&z, 1, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
  // deflateBound gives room for the worst case, so the single deflate call with Z_FINISH can
  // complete; the string is then cut to the real length.
  std::string out(deflateBound(&z, Data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.data()));
  z.avail_in = static_cast<uInt>(Data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

class MailMetafile : public ::testing::Test {
protected:
  void SetUp() override
  {
    // The units come first, because the registration that follows takes the place of the metafile
    // entries of the imaging library.
    imaging::InitImagingUnits();
    RegisterMailMetafileFormat();
    FOpener = imaging::PictureOpener();
    imaging::RegisterPictureOpener(OpenTestPicture);
    // The expected sizes of the fitting test are worked out for this bound.
    imaging::IEGlobalSettings().MaxImageEMFSize = 4000;
    TTestPicture::DrawnWidth = TTestPicture::DrawnHeight = 0;
  }
  void TearDown() override
  {
    imaging::RegisterPictureOpener(FOpener);
    // A freshly built settings object supplies the default value, so it does not have to be
    // repeated here.
    imaging::IEGlobalSettings().MaxImageEMFSize = imaging::TIEImgKitGlobalSettings().MaxImageEMFSize;
    imaging::DoneImagingUnits();
  }
  // Through the load/save object by the entry's id.
  bool Load(const std::string& Data)
  {
    TMemoryStream stream(Data);
    return io.LoadFromStream(stream, kMailMetafileFormat);
  }
  imaging::TImgKitIO io;
  imaging::TIEPictureOpener FOpener;
};

TEST_F(MailMetafile, TheEntryTakesThePlaceOfTheImagingMetafiles)
{
  EXPECT_EQ(imaging::FindFileFormatByType(imaging::ioWMF), nullptr);
  EXPECT_EQ(imaging::FindFileFormatByType(imaging::ioEMF), nullptr);
  const imaging::TIEFileFormatInfo* entry = imaging::FindFileFormatByType(kMailMetafileFormat);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->FullName, u"Windows Metafile");
  EXPECT_EQ(entry->WriteFunction, nullptr);
  EXPECT_FALSE(entry->InternalFormat);
  for (const char16_t* ext : {u".emf", u".WMF", u".emz", u".wmz"})
    EXPECT_EQ(imaging::FindFileFormatByExtension(ext), entry) << StringToUtf8(ext);
  // Registering a second time must not add a second entry.
  RegisterMailMetafileFormat();
  int entries = 0;
  for (const auto& format : imaging::FileFormats()) entries += format->FileType == kMailMetafileFormat;
  EXPECT_EQ(entries, 1);
}

TEST_F(MailMetafile, TheContentTestKnowsEMFAndPlaceableWMFHeaders)
{
  std::string emf(120, '\0');
  // The header is recognised by record type 1 at the start and the " EMF" signature at offset 40.
  // The first 108 bytes hold both marks, but are refused when nothing follows them.
  emf[0] = 1;
  emf.replace(40, 4, " EMF");
  std::string placeable(22, '\0');
  SetLE32(placeable.data(), 0x9AC6CDD7);
  SetLE16(placeable.data() + 6, 100);
  // The checksum of a placeable header is the XOR of the ten 16-bit words before it. All of them
  // are zero here except the two halves of the key and the 100.
  SetLE16(placeable.data() + 20, 0xCDD7 ^ 0x9AC6 ^ 100);
  std::string badSum = placeable;
  badSum[20] ^= 1;
  const struct {
    const char* What;
    std::string Data;
    bool Known;
  } cases[] = {
      {"EMF", emf, true},           {"EMF header alone", emf.substr(0, 108), false},
      {"placeable WMF", placeable, true}, {"wrong checksum", badSum, false},
      {"short", placeable.substr(0, 21), false}, {"GIF", "GIF89a....", false},
  };
  for (const auto& c : cases) {
    TMemoryStream stream(c.Data);
    EXPECT_EQ(MetafileTryStream(stream, kMailMetafileFormat), c.Known) << c.What;
    // The test has to put the stream back to its start, whether or not it knew the format.
    EXPECT_EQ(stream.Position(), 0) << c.What;
  }
}

TEST_F(MailMetafile, PicturesAreFittedDrawnAndReducedWithinTheBound)
{
  // Thumbnail is the flag expected after the load. It is true in the two rows whose bitmap is
  // smaller than the picture itself, 20000 to 4000 and 30000 to 4000, and false where the original
  // size was kept.
  const struct {
    const char* Picture;
    int DrawnWidth, DrawnHeight, Width, Height;
    bool Thumbnail;
  } cases[] = {
      {"20000 10000", 4000, 2000, 4000, 2000, true},  // fitted, above half the bound: directly
      {"200 100", 800, 400, 200, 100, false},         // four times as large, then reduced
      {"1500 100", 1500, 100, 1500, 100, false},      // four times would pass the bound
      {"1 30000", 1, 4000, 1, 4000, true},            // a side stays at least 1
  };
  for (const auto& c : cases) {
    // The flag asks for a thumbnail before the load and tells the drawing after it.
    io.OwnParams().SetGetThumbnail(false);
    ASSERT_TRUE(Load(c.Picture)) << c.Picture;
    EXPECT_EQ(TTestPicture::DrawnWidth, c.DrawnWidth) << c.Picture;
    EXPECT_EQ(TTestPicture::DrawnHeight, c.DrawnHeight) << c.Picture;
    EXPECT_EQ(io.IEBitmap()->Width(), c.Width) << c.Picture;
    EXPECT_EQ(io.IEBitmap()->Height(), c.Height) << c.Picture;
    EXPECT_EQ(io.IEBitmap()->PixelFormat(), imaging::ie24RGB) << c.Picture;
    EXPECT_EQ(io.OwnParams().GetThumbnail(), c.Thumbnail) << c.Picture;
    EXPECT_EQ(io.OwnParams().FileType, kMailMetafileFormat) << c.Picture;
  }
  EXPECT_EQ(io.IEBitmap()->GetPixel24RGB(0, 0), (imaging::TRGB{0, 0, 0}));
}

TEST_F(MailMetafile, TheParametersComeWithoutDrawing)
{
  TMemoryStream stream(std::string("20000 10000"));
  ASSERT_TRUE(io.ParamsFromStream(stream, kMailMetafileFormat));
  // Still 0 from SetUp, so Draw was not called. The size reported below is the picture's own and
  // is not fitted to the bound.
  EXPECT_EQ(TTestPicture::DrawnWidth, 0);
  EXPECT_EQ(io.OwnParams().Width, 20000);
  EXPECT_EQ(io.OwnParams().Height, 10000);
  EXPECT_EQ(io.OwnParams().DpiX(), 96);
}

TEST_F(MailMetafile, GzipPackedPicturesAreUnpackedWithinTheirBound)
{
  ASSERT_TRUE(Load(Gzip("300 200")));
  EXPECT_EQ(io.IEBitmap()->Width(), 300);
  // Zeros past the bound: refused, not read whole.
  EXPECT_FALSE(Load(Gzip("300 200" + std::string(kMaxUnpackedMetafile, ' '))));
  // The blanks would not disturb the size "300 200", so only the bound on the unpacked length can
  // be what refuses this picture.
  EXPECT_TRUE(io.Aborting());
}

TEST_F(MailMetafile, WhatCannotBeReadOrDrawnSetsAborting)
{
  for (const char* picture : {"X", "0 0", "U 10 10", "nothing"}) {
    EXPECT_FALSE(Load(picture)) << picture;
    EXPECT_TRUE(io.Aborting()) << picture;
  }
  // An empty opener means that metafiles cannot be opened at all, so even a valid picture fails.
  // TearDown puts the saved opener back.
  imaging::RegisterPictureOpener({});
  EXPECT_FALSE(Load("10 10"));
  EXPECT_TRUE(io.Aborting());
}

}  // namespace
}  // namespace qvx
