/*
 * Checks the ways a bitmap trades its pixels with other holders: the raw byte form, bitmap
 * resources, clipped views, DIB blocks and masks. Most tests fill a small picture with known
 * values, push it through one exchange and read single pixels back, so a shifted row, swapped
 * colour bytes or a lost field shows as a wrong number. Failed loads are tried on a bitmap that
 * already holds something, because refusal has to leave it untouched. The resource test also needs
 * the imaging units started first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Common/xResources.h"
#include "Common/xStreams.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieClippedView.h"
#include "imaging/ieDib.h"
#include "imaging/ieFileFormats.h"
#include "imaging/ieMask.h"
#include "imaging/ieUnits.h"

namespace imaging {
namespace {

std::vector<std::uint8_t> Raw(TIEBitmap& b)
{
  // The save call gets no buffer length, so the vector must already have the size CalcRAWSize
  // gives.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(b.CalcRAWSize()));
  b.SaveRAWToBufferOrStream(bytes.data(), nullptr, false);
  return bytes;
}

TEST(ImagingRaw, SizeOfAThreeByTwoColourImage)
{
  TIEBitmap b(3, 2, ie24RGB);
  EXPECT_EQ(b.CalcRAWSize(), 100);
  qvx::TMemoryStream stream;
  b.SaveRAWToBufferOrStream(nullptr, &stream, true);
  EXPECT_EQ(stream.Size(), 100);
  EXPECT_EQ(stream.Data().substr(0, 12), "TIEBITMAPRAW");
}

TEST(ImagingRaw, PaletteImageWithAlphaRoundTrips)
{
  TIEBitmap b(5, 3, ie8p);
  for (int i = 0; i < 256; ++i) b.SetPalette(i, {static_cast<std::uint8_t>(i), 7, static_cast<std::uint8_t>(255 - i)});
  // Pixel (3, 2) becomes 3 * 10 + 2 = 32, so a swap of x and y would show.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) b.SetPixel8(x, y, static_cast<std::uint8_t>(x * 10 + y));
  b.AlphaChannel().Fill(30.0);
  b.SetAlpha(4, 2, 250);
  b.SetContrast(12);
  b.SetChannelOffset(1, -3);
  const std::vector<std::uint8_t> bytes = Raw(b);

  qvx::TMemoryStream stream(qvx::RawByteString(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  TIEBitmap back;
  ASSERT_TRUE(back.LoadRAWFromBufferOrStream(nullptr, 0, &stream));
  EXPECT_EQ(back.PixelFormat(), ie8p);
  EXPECT_EQ(back.GetPixel8(3, 2), 32);
  EXPECT_EQ(back.GetPalette(200), (TRGB{200, 7, 55}));
  EXPECT_EQ(back.GetAlpha(4, 2), 250);
  EXPECT_EQ(back.GetAlpha(0, 0), 30);
  EXPECT_EQ(back.Contrast(), 12);
  EXPECT_EQ(back.ChannelOffset(1), -3);
  EXPECT_TRUE(back.EnableChannelOffset());
  EXPECT_FALSE(back.Modified());
  // Saving the loaded bitmap again must give the same bytes, which covers stored fields that have
  // no check of their own above.
  EXPECT_EQ(Raw(back), bytes);
}

TEST(ImagingRaw, DamagedFormsAreRefusedBeforeAnythingChanges)
{
  TIEBitmap source(3, 2, ie24RGB);
  source.Fill(0.0);
  const std::vector<std::uint8_t> good = Raw(source);
  // Takes the vector by value, so each case damages its own copy and calls can be nested to change
  // width and height together. memcpy is needed because offset 71 is not aligned for a 32-bit
  // write.
  const auto poke32 = [](std::vector<std::uint8_t> b, std::size_t at, std::int32_t v) {
    std::memcpy(b.data() + at, &v, 4);
    return b;
  };
  std::vector<std::uint8_t> badSignature = good;
  badSignature[0] = 'X';
  const struct {
    const char* What;
    std::vector<std::uint8_t> Bytes;
  } cases[] = {
      {"signature", badSignature},
      {"cut short", std::vector<std::uint8_t>(good.begin(), good.end() - 3)},
      {"palette count past the data", poke32(good, 16, 0x10000000)},
      {"height past the data", poke32(good, 24, 3000)},
      {"beyond the decode limit", poke32(poke32(good, 20, 1 << 20), 24, 1 << 20)},
      {"negative width", poke32(good, 20, -3)},
      {"odd alignment", poke32(good, 71, 7)},
  };
  for (const auto& c : cases) {
    // The target differs from the stored picture in size and format, so a load that changed it
    // before refusing would show in the width or the pixel.
    TIEBitmap b(2, 2, ie8g);
    b.Fill(9.0);
    EXPECT_FALSE(b.LoadRAWFromBufferOrStream(c.Bytes.data(), c.Bytes.size(), nullptr)) << c.What;
    EXPECT_EQ(b.Width(), 2) << c.What;
    EXPECT_EQ(b.GetPixel8(1, 1), 9) << c.What;
  }
}

// A bitmap resource starts at its info header: it loads as one; an unknown
// name leaves the buffer as it was.
TEST(ImagingResource, AHeaderlessBitmapLoadsAndAnUnknownNameLeavesTheBuffer)
{
  InitImagingUnits();
  TIEBitmap source(3, 2, ie24RGB);
  source.Fill(0.0);
  reinterpret_cast<TRGB*>(source.ScanLine(1))[2] = TRGB{10, 20, 30};
  qvx::TMemoryStream file;
  ASSERT_TRUE(source.Write(file, ioBMP));
  // Static storage keeps the bytes alive after the test returns, since the registration is not
  // taken back.
  static const std::string resource = file.Data().substr(14);  // no BITMAPFILEHEADER
  qvx::RegisterResource(u"TESTHEADERLESSDIB", resource);

  TIEBitmap b(5, 5, ie8g);
  b.Fill(77.0);
  EXPECT_FALSE(b.LoadFromResource(u"NOSUCHRESOURCE", ioBMP));
  EXPECT_EQ(b.Width(), 5);
  EXPECT_EQ(b.PixelFormat(), ie8g);
  EXPECT_EQ(b.GetPixel8(4, 4), 77);
  // The name was registered in capitals; lookup ignores case.
  ASSERT_TRUE(b.LoadFromResource(u"testheaderlessdib", ioBMP));
  EXPECT_EQ(b.Width(), 3);
  EXPECT_EQ(b.Height(), 2);
  EXPECT_EQ(b.GetPixels(2, 1), (TRGB{10, 20, 30}));
  EXPECT_EQ(b.GetPixels(0, 0), (TRGB{0, 0, 0}));
  DoneImagingUnits();
}

TEST(ImagingView, RowsLieInsideTheSourceAndAlphaComesOnRequest)
{
  TIEBitmap source(100, 100, ie24RGB);
  source.AlphaChannel().Fill(0.0);
  // The rectangle includes its right and bottom edges: 29 - 10 + 1 = 20 columns. View row 0 is
  // source row 20, starting 10 pixels in, which is 30 bytes at 24 bits but 10 bytes in the alpha
  // channel.
  TIEVirtualClippedBitmap view(source, {10, 20, 29, 39});
  EXPECT_EQ(view.Width(), 20);
  EXPECT_EQ(view.Height(), 20);
  EXPECT_EQ(view.ScanLine(0), source.ScanLine(20) + 30);
  EXPECT_EQ(view.GetSegment(0, 5, 3), source.GetSegment(20, 15, 3));
  EXPECT_EQ(view.AlphaChannelOpt(), nullptr);
  TIEBitmap& alpha = view.AlphaChannel();
  EXPECT_EQ(alpha.ScanLine(0), source.AlphaChannel().ScanLine(20) + 10);
  EXPECT_EQ(view.AlphaChannelOpt(), &alpha);
}

TEST(ImagingView, OwnedSourceGoesWithTheView)
{
  auto owned = std::make_unique<TIEBitmap>(4, 4, ie8g);
  owned->Fill(3.0);
  // Moving the unique_ptr hands over the pointer and leaves the bitmap in place, so this reference
  // stays valid for as long as the view lives.
  TIEBitmap& source = *owned;
  auto view = std::make_unique<TIEVirtualClippedBitmap>(source, qvx::TRect{1, 1, 2, 2}, std::move(owned));
  EXPECT_EQ(view->GetPixel8(1, 1), 3);
  view.reset();  // the sanitizer reports a leak if the source stayed
}

TEST(ImagingDib, FixedSizeBottomUpBlock)
{
  TIEDibbitmap dib;
  ASSERT_TRUE(dib.AllocateBits(3, 2, 24));
  // Three pixels take 9 bytes, padded to 12. Rows are stored bottom-up, so row 0 lies 12 bytes in
  // and row 1 at the start.
  EXPECT_EQ(dib.Rowlen(), 12u);
  EXPECT_EQ(dib.PixelFormat(), ie24RGB);
  EXPECT_EQ(dib.ScanLine(0), dib.Bits() + 12);
  EXPECT_EQ(dib.ScanLine(1), dib.Bits());
  EXPECT_FALSE(dib.AllocateBits(0, 10, 24));
  EXPECT_EQ(dib.Width(), 3u);
  EXPECT_FALSE(dib.Allocate(10, 10, ie8g));
  // 33 pixels at one bit need 5 bytes, padded to 8.
  ASSERT_TRUE(dib.AllocateBits(33, 1, 1));
  EXPECT_EQ(dib.Rowlen(), 8u);
  EXPECT_EQ(dib.PixelFormat(), ie1g);
  EXPECT_THROW(dib.SetWidth(4), EIEException);
  EXPECT_EQ(dib.GetPalette(5), TRGB{});
}

TEST(ImagingDib, BufferExchange)
{
  TIEBitmap b(4, 3, ie24RGB);
  b.Fill(0.0);
  b.SetPixels(1, 2, {1, 2, 3});
  TIEDibbitmap dib;
  ASSERT_TRUE(dib.AllocateBits(2, 2, 24));
  // The request reaches past both bitmaps and is clipped. Source pixel (1, 2) lands at (0, 1),
  // since copying starts at (1, 1).
  b.CopyToTDibBitmap(dib, 1, 1, 5, 5);
  EXPECT_EQ(reinterpret_cast<TRGB*>(dib.ScanLine(1))[0], (TRGB{1, 2, 3}));
  TIEBitmap into(3, 3, ie24RGB);
  into.Fill(static_cast<double>(0xFFFFFF));
  // With the offset (2, -1), DIB pixel (0, 1) lands at (2, 0). DIB row 0 falls above the target
  // and column 1 to its right; both are dropped, and (1, 0) stays white.
  into.MergeFromTDibBitmap(dib, 2, -1);
  EXPECT_EQ(into.GetPixels(2, 0), (TRGB{1, 2, 3}));
  EXPECT_EQ(into.GetPixels(1, 0), (TRGB{255, 255, 255}));
  TIEBitmap copy;
  copy.CopyFromTDibBitmap(&dib);
  EXPECT_EQ(copy.GetPixels(0, 1), (TRGB{1, 2, 3}));
}

TEST(ImagingMaskExchange, MaskRowsAndFullTravel)
{
  TIEMask mask;
  mask.AllocateBits(3, 2, 8);
  mask.SetPixel(2, 0, 77);
  TIEBitmap b;
  b.CopyFromTIEMask(&mask);
  EXPECT_EQ(b.PixelFormat(), ie8g);
  EXPECT_EQ(b.GetPixel8(2, 0), 77);
  TIEBitmap colour(1, 1, ie24RGB);
  colour.SetPixels(0, 0, {200, 200, 200});
  TIEMask back;
  colour.CopyToTIEMask(back);
  // In this direction the value is not carried over as it is: 200 arrives as 50.
  EXPECT_EQ(back.GetPixel(0, 0), 50);
}

}  // namespace
}  // namespace imaging
