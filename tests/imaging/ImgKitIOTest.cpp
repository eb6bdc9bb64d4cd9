/*
 * Exercises the load and save object: who owns its bitmap and parameters, how progress and
 * aborting pass between it and a codec, and what survives a trip through JPEG and PNG. Params()
 * answers with the bitmap's own parameters when that bitmap has them, else with the object's. The
 * tests that run codecs build their input in memory and do their loads and saves between
 * InitImagingUnits and DoneImagingUnits.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Common/xStreams.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieDib.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieImgKitIO.h"
#include "imaging/ieJPEGLib.h"
#include "imaging/ieMarkers.h"
#include "imaging/ieOrientation.h"
#include "imaging/ieUnits.h"

namespace imaging {
namespace {

using TBytes = std::vector<std::uint8_t>;

TEST(ImgKitIO, OwnsItsBufferAndParameters)
{
  TImgKitIO io;
  ASSERT_NE(io.IEBitmap(), nullptr);
  EXPECT_EQ(&io.Params(), &io.OwnParams());
  EXPECT_EQ(io.Params().ImgKitIO(), &io);
  EXPECT_EQ(io.Params().AttachedBitmap(), nullptr);
  EXPECT_EQ(io.Background(), 0u);
  EXPECT_FALSE(io.Aborting());
  io.SetNativePixelFormat(true);
  EXPECT_TRUE(io.Params().NativePixelFormat);

  // The defaults of a load/save object's parameters take its picture's size
  // and the default resolution.
  io.IEBitmap()->Allocate(640, 480, ie24RGB);
  // Moved off the default first, so the 300 below can only come from the reset.
  io.Params().SetDpi(96);
  io.Params().SetDefaultParams();
  EXPECT_EQ(io.Params().Width, 640);
  EXPECT_EQ(io.Params().Height, 480);
  EXPECT_EQ(io.Params().DpiX(), 300);
}

TEST(ImgKitIO, AnAttachedBufferStaysTheCallers)
{
  TIEBitmap outside(8, 4, ie8g);
  {
    auto io = TImgKitIO::CreateFromBitmap(&outside);
    EXPECT_EQ(io->IEBitmap(), &outside);
    EXPECT_EQ(&io->Params(), &io->OwnParams());
    outside.SetParamsEnabled(true);  // a buffer with parameters of its own lends them
    EXPECT_EQ(&io->Params(), outside.Params());
    // Goes through Params() to the buffer's parameters, which take width 8; the object's own stay
    // at 0.
    io->Params().SetDefaultParams();
    EXPECT_EQ(io->OwnParams().Width, 0);
    EXPECT_EQ(outside.Params()->Width, 8);
    io->SetAttachedIEBitmap(nullptr);
    EXPECT_EQ(io->IEBitmap(), nullptr);
    io->OwnParams().SetDefaultParams();  // bufferless: no size, nothing read
    EXPECT_EQ(io->OwnParams().Width, 0);
  }
  EXPECT_EQ(outside.Width(), 8);  // not freed with the object
  EXPECT_NE(outside.ScanLine(3), nullptr);
}

TEST(ImgKitIO, FinishingReportsOneHundredOnceAndCodecsSeeTheAbortFlag)
{
  TImgKitIO io;
  std::vector<int> seen;
  int finished = 0;
  io.OnProgress = [&](TImgKitIO& Sender, int Percent) {
    EXPECT_EQ(&Sender, &io);
    seen.push_back(Percent);
  };
  io.OnFinishWork = [&](TImgKitIO&) { ++finished; };
  // The record holds a pointer to the object's flag, not a copy: a codec writing it is seen by
  // Aborting(), and SetAborting shows in the record.
  TProgressRec rec = io.MakeProgressRec();
  EXPECT_EQ(rec.Sender, &io);
  rec.fOnProgress(rec.Sender, 40);
  *rec.Aborting = true;  // a codec failing
  EXPECT_TRUE(io.Aborting());
  io.DoFinishWork();
  // The 40 comes from the codec's callback and the 100 from DoFinishWork, which reports it even
  // after an abort.
  EXPECT_EQ(seen, (std::vector<int>{40, 100}));
  EXPECT_EQ(finished, 1);
  io.SetAborting(false);
  EXPECT_FALSE(*rec.Aborting);
}

TBytes CodedJpeg(const std::vector<TJPEGMarker>& Markers)
{
  std::vector<std::uint8_t> row(64 * 3);
  // Only blue varies, 37 at x = 1 and 259 % 251 = 8 at x = 7; the constant red of 200 gives a
  // decoded row a known value to be near.
  for (int x = 0; x < 64; ++x)
    row[3 * x] = static_cast<std::uint8_t>(x * 37 % 251), row[3 * x + 1] = 90, row[3 * x + 2] = 200;
  TJPEGWriteOptions options;
  options.Markers = Markers;
  TBytes out;
  // The callback ignores the row number, so the 64 rows are alike. EXPECT rather than ASSERT,
  // since ASSERT cannot be used in a function that returns a value.
  EXPECT_TRUE(EncodeJPEG(64, 64, TJPEGInput::BGR24, [&](int) { return row.data(); }, options, out));
  return out;
}

qvx::TMemoryStream StreamOf(const TBytes& Data) { return qvx::TMemoryStream{std::string(Data.begin(), Data.end())}; }

TEST(ImgKitIO, ACutJpegGivesItsRowsAndAWarningWithoutFailure)
{
  InitImagingUnits();
  TImgKitIO io;
  std::vector<int> seen;
  io.OnProgress = [&](TImgKitIO&, int Percent) { seen.push_back(Percent); };
  // Cut halfway through the entropy-coded data.
  TBytes cut = CodedJpeg({});
  // Finds FF DA, the start-of-scan marker, so the cut leaves the headers whole: with it at 600 of
  // 1600 bytes, 600 + 1000 / 2 = 1100 are kept.
  std::size_t sos = 0;
  while (sos + 1 < cut.size() && !(cut[sos] == 0xFF && cut[sos + 1] == 0xDA)) ++sos;
  cut.resize(sos + (cut.size() - sos) / 2);
  auto stream = StreamOf(cut);
  EXPECT_TRUE(io.LoadFromStreamJpeg(stream));
  EXPECT_FALSE(io.Aborting());
  EXPECT_GT(io.OwnParams().JPEG_WarningTot, 0);
  EXPECT_EQ(io.OwnParams().FileType, ioJPEG);
  EXPECT_EQ(io.OwnParams().DpiX(), 300);  // none in the file: the default
  ASSERT_EQ(io.IEBitmap()->Width(), 64);
  EXPECT_NEAR(io.IEBitmap()->GetPixels(10, 2).r, 200, 12);  // a row before the cut
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 100);
  DoneImagingUnits();
}

TEST(ImgKitIO, PngTransparencyAndBackgroundTravelThroughLoadAndSave)
{
  InitImagingUnits();
  TImgKitIO io;
  TIEBitmap& picture = *io.IEBitmap();
  ASSERT_TRUE(picture.Allocate(4, 2, ie24RGB));
  picture.Fill(0.0);
  picture.AlphaChannel().Fill(255.0);
  picture.AlphaChannel().ScanLine(1)[3] = 0;
  io.OwnParams().SamplesPerPixel = 3, io.OwnParams().BitsPerSample = 8;
  io.OwnParams().PNG_Background = {10, 20, 30};
  qvx::TMemoryStream out;
  ASSERT_TRUE(io.SaveToStreamPNG(out));
  TImgKitIO back;
  // Set to another colour first, so the 10, 20, 30 below must come from the file.
  back.SetBackground(clWhite);
  auto in = StreamOf(TBytes(out.Data().begin(), out.Data().end()));
  ASSERT_TRUE(back.LoadFromStreamPNG(in));
  ASSERT_TRUE(back.IEBitmap()->HasAlphaChannel());
  EXPECT_EQ(back.IEBitmap()->AlphaChannel().ScanLine(1)[3], 0);
  EXPECT_EQ(back.IEBitmap()->AlphaChannel().ScanLine(0)[0], 255);
  EXPECT_EQ(back.Background(), RGBToColor(TRGB{10, 20, 30}));
  EXPECT_EQ(back.OwnParams().FileType, ioPNG);
  DoneImagingUnits();
}

TEST(ImgKitIO, JpegSaveBringsTheMarkersUpToDate)
{
  InitImagingUnits();
  // The explicit length of 26 keeps the embedded zero bytes: 14 for the identifier, then 8BIM, the
  // resource id, an empty name and the size 16. The resource data thus begins at offset 26.
  const std::string photoshop = std::string("Photoshop 3.0\0" "8BIM\x03\xED\0\0\0\0\0\x10", 26) + std::string(16, '\0');
  const std::string xmp = BuildXMPAPP1("packet");
  TImgKitIO io;
  auto in = StreamOf(CodedJpeg({{0xED, TBytes(photoshop.begin(), photoshop.end())}, {0xE1, TBytes(xmp.begin(), xmp.end())}}));
  ASSERT_TRUE(io.LoadFromStreamJpeg(in));
  io.OwnParams().SetDpiX(96);
  io.OwnParams().SetDpiY(96);
  io.OwnParams().SetXMP_Info("changed");
  qvx::TMemoryStream out;
  ASSERT_TRUE(io.SaveToStreamJpeg(out));
  TImgKitIO back;
  auto saved = StreamOf(TBytes(out.Data().begin(), out.Data().end()));
  ASSERT_TRUE(back.LoadFromStreamJpeg(saved));
  TIEMarkerList& list = back.OwnParams().JPEG_MarkerList();
  int app1 = 0;
  for (int i = 0; i < list.Count(); ++i) app1 += list.MarkerType(i) == 0xE1;
  // One APP1 means the new packet replaced the loaded one and was not added beside it.
  EXPECT_EQ(app1, 1);
  EXPECT_EQ(back.OwnParams().XMP_Info(), "changed");
  const int at = list.IndexOf(0xED);
  ASSERT_GE(at, 0);
  const std::string block(reinterpret_cast<const char*>(list.MarkerData(at)), list.MarkerLength(at));
  // The resolution is 16.16 fixed point, high byte first: 96 is 0x00600000.
  EXPECT_EQ(block.substr(26, 4), std::string("\0\x60\0\0", 4));
  DoneImagingUnits();
}

TEST(ImgKitIO, NoBufferRaises)
{
  TImgKitIO io;
  io.SetIEBitmap(nullptr);
  qvx::TMemoryStream stream;
  // A missing buffer raises on saving and loading alike, rather than giving a false result.
  EXPECT_THROW(io.SaveToStreamPNG(stream), EIEException);
  EXPECT_THROW(io.LoadFromStreamJpeg(stream), EIEException);
}

}  // namespace
}  // namespace imaging
