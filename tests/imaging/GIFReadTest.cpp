/*
 * Checks the GIF stream reader, the writer and the registry entry that offers both. Reading tests
 * build a GIF in memory, run it through the reader and look at the bitmap, the parameters, the
 * mask and the abort flag, which is how failure is reported. Writing tests go the other way and
 * mostly feed the result back into that reader. Some also look at single bytes, for properties a
 * round trip would hide, such as the code size or the reserved transparent index.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Common/xStreams.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieGIF.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieMask.h"
#include "imaging/ieUnits.h"
#include "GifBuilder.h"

namespace imaging {
namespace {

using namespace imaging::testing;

// Gathers what one read takes and gives. Set the inputs, such as the image index or
// NativePixelFormat, in params before Run and look at the fields afterwards. The count starts at
// -1, a value no real count has.
struct TRead {
  TIEBitmap bitmap;
  TIOParams params;
  std::unique_ptr<TIEMask> mask;
  int images = -1;
  bool aborting = false;
  std::vector<int> progress;

  void Run(const TBytes& Gif, bool Preview = false, bool IgnoreAlpha = false)
  {
    qvx::TMemoryStream stream{std::string(Gif.begin(), Gif.end())};
    TProgressRec rec;
    InitProgressRec(aborting, true, rec);
    // Set after InitProgressRec, which resets the record. The lambda holds this object's address,
    // which is fine as the record does not outlive Run.
    rec.fOnProgress = [this](void*, int Percent) { progress.push_back(Percent); };
    GIFReadStream(stream, bitmap, images, params, rec, Preview, mask, IgnoreAlpha);
  }
};

// The palette is given as red, green, blue: black, white, red, blue. Background index 2 is
// therefore red, which reads back as {0, 0, 255} because TRGB stores blue first. The flags 0x0D
// hold disposal 3 and the transparency bit; the transparent index is 3. Image 1 has no control
// block of its own.
const TBytes kThree = TGifBuilder(4, 2, {0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 255}, 2)
                          .Comment("before")
                          .Control(0x09, 10, 1)
                          .Image(0, 0, 4, 2, {0, 1, 2, 3, 3, 2, 1, 0})
                          .Image(1, 0, 2, 2, {1, 1, 1, 1})
                          .Control(0x0D, 25, 3)
                          .Image(2, 1, 2, 1, {3, 2})
                          .Comment("after")
                          .End();

TEST(GIFRead, TheSelectedImageAndItsFields)
{
  TRead r;
  r.params.SetImageIndex(2);
  r.Run(kThree);
  EXPECT_FALSE(r.aborting);
  EXPECT_EQ(r.images, 3);
  EXPECT_EQ(r.params.GIF_ImageCount(), 3);
  EXPECT_EQ(r.params.GIF_Version, "GIF89a");
  EXPECT_EQ(r.params.GIF_WinWidth, 4);
  EXPECT_EQ(r.params.GIF_Background, (TRGB{0, 0, 255}));  // index 2, red
  EXPECT_EQ(r.params.GIF_Comments, (std::vector<std::string>{"before", "after"}));
  EXPECT_EQ(r.params.GIF_XPos, 2);
  EXPECT_EQ(r.params.GIF_YPos, 1);
  EXPECT_EQ(r.params.Width, 2);
  EXPECT_EQ(r.params.GIF_DelayTime, 25);
  EXPECT_TRUE(r.params.GIF_FlagTranspColor);
  EXPECT_EQ(r.params.GIF_Action, ioGIF_RestorePrev);
  EXPECT_EQ(r.params.GIF_TranspColor, (TRGB{255, 0, 0}));  // index 3, blue
  EXPECT_EQ(r.params.BitsPerSample, 2);
  EXPECT_EQ(r.params.ColorMapCount(), 4);
  // GIF stores no resolution in dpi, so this number does not come from the file.
  EXPECT_EQ(r.params.DpiX(), 300);
  ASSERT_EQ(r.bitmap.PixelFormat(), ie24RGB);
  EXPECT_EQ(r.bitmap.GetPixel24RGB(1, 0), (TRGB{0, 0, 255}));
  ASSERT_NE(r.mask, nullptr);
  // Image 2 holds the indices 3 and 2. Index 3 is the transparent one, so its mask value is 0, and
  // the other pixel gets 255.
  EXPECT_EQ(r.mask->GetPixel(0, 0), 0);
  EXPECT_EQ(r.mask->GetPixel(1, 0), 255);
  EXPECT_EQ(r.progress, (std::vector<int>{0, 30, 70, 100}));
}

TEST(GIFRead, ControlBlocksBelongToTheirImageAndAnAbsentIndexKeepsTheFields)
{
  TRead one;
  one.params.SetImageIndex(1);
  one.Run(kThree);
  // Image 0 has a delay of 10. Seeing 0 here proves that its control block was not carried over to
  // image 1.
  EXPECT_EQ(one.params.GIF_DelayTime, 0);
  EXPECT_FALSE(one.params.GIF_FlagTranspColor);
  EXPECT_EQ(one.mask, nullptr);

  TRead none;
  none.params.SetImageIndex(5);
  none.params.Width = 77;
  none.Run(kThree);
  // Asking for an absent image does not raise the flag. The count is still delivered, while the
  // image's own fields and the bitmap stay as they were.
  EXPECT_FALSE(none.aborting);
  EXPECT_EQ(none.images, 3);
  EXPECT_EQ(none.params.Width, 77);
  EXPECT_EQ(none.bitmap.Width(), 0);

  // An unused transparent index makes no mask.
  TRead unused;
  unused.Run(TGifBuilder(2, 1).Control(0x01, 0, 3).Image(0, 0, 2, 1, {0, 1}).End());
  EXPECT_TRUE(unused.params.GIF_FlagTranspColor);
  EXPECT_EQ(unused.mask, nullptr);
}

TEST(GIFRead, TwoColourPalettesAndTheNativeForm)
{
  const std::vector<std::uint8_t> pixels{0, 1, 1, 0};
  TRead bw;
  bw.Run(TGifBuilder(4, 1, {0, 0, 0, 255, 255, 255}).Image(0, 0, 4, 1, pixels).End());
  ASSERT_EQ(bw.bitmap.PixelFormat(), ie1g);
  // Indices 0, 1, 1, 0 become the bits 0110 from the left, which is 0x60. The mask leaves out the
  // low half, as the row has just four pixels.
  EXPECT_EQ(bw.bitmap.ScanLine(0)[0] & 0xF0, 0x60);
  TRead wb;
  wb.Run(TGifBuilder(4, 1, {255, 255, 255, 0, 0, 0}).Image(0, 0, 4, 1, pixels).End());
  // In ie1g a 0 bit means black, so a palette with white first cannot use its indices as bits and
  // is expanded to 24 bits.
  EXPECT_EQ(wb.bitmap.PixelFormat(), ie24RGB);
  TRead native;
  native.params.NativePixelFormat = true;
  native.Run(TGifBuilder(4, 1, {255, 255, 255, 0, 0, 0}).Image(0, 0, 4, 1, pixels).End());
  // The native form keeps indices and palette as stored, so white stays at index 0.
  ASSERT_EQ(native.bitmap.PixelFormat(), ie8p);
  EXPECT_EQ(native.bitmap.ScanLine(0)[1], 1);
  EXPECT_EQ(native.bitmap.GetPalette(0), (TRGB{255, 255, 255}));
}

TEST(GIFRead, FailuresSetTheAbortFlag)
{
  TRead notGif;
  notGif.Run(TBytes{'P', 'N', 'G', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_TRUE(notGif.aborting);
  TRead headerOnly;
  // A valid header with no image behind it is a failure, unlike an index past the end of a GIF
  // that has images.
  headerOnly.Run(TGifBuilder(2, 2).bytes);
  EXPECT_TRUE(headerOnly.aborting);
  // A frame beyond the decode limit: refused before anything is sized, and
  // reported (a picture-less success would hide it).
  TBytes huge = TGifBuilder(1, 1).bytes;
  huge.push_back(0x2C);
  for (int v : {0, 0, 60000, 60000})
    Put16(huge, v);
  huge.insert(huge.end(), {0, 2, 1, 0x44, 0, 0x3B});
  TRead big;
  big.Run(huge);
  // ReadGIFContent reports success for such data and marks the frame incomplete; at this level the
  // caller must see the abort flag.
  EXPECT_TRUE(big.aborting);
  EXPECT_EQ(big.bitmap.Width(), 0);
  // Parameters only: nothing decoded, no flag.
  TRead preview;
  preview.Run(kThree, true);
  EXPECT_FALSE(preview.aborting);
  // Preview fills the parameters, here the width of image 0, and leaves the bitmap empty.
  EXPECT_EQ(preview.params.Width, 4);
  EXPECT_EQ(preview.bitmap.Width(), 0);
}

}  // namespace
}  // namespace imaging

namespace imaging {
namespace {

using namespace imaging::testing;

// Runs the writer on a memory stream and returns the bytes. Pass Aborting when the test must know
// whether writing failed; otherwise the flag is dropped.
TBytes Write(TIEBitmap& Bitmap, TIOParams& Params, bool* Aborting = nullptr)
{
  qvx::TMemoryStream stream;
  bool aborting = false;
  TProgressRec rec;
  InitProgressRec(aborting, true, rec);
  GIFWriteStream(stream, Bitmap, Params, rec);
  if (Aborting) *Aborting = aborting;
  return TBytes(stream.Data().begin(), stream.Data().end());
}

// The byte after the first occurrence of the two bytes at the block's start.
std::size_t Find(const TBytes& Data, std::uint8_t a, std::uint8_t b)
{
  // Starts after the 6-byte signature and the 7-byte screen descriptor. The result is the index of
  // the first of the two bytes, or the data size if the pair is absent, so callers must compare it
  // with the size before using it.
  for (std::size_t i = 13; i + 1 < Data.size(); ++i)
    if (Data[i] == a && Data[i + 1] == b) return i;
  return Data.size();
}

TEST(GIFWrite, RoundTripsThroughOurReader)
{
  // The picture uses no more colours than the bit depth allows, so the trip must be exact. At 2
  // bits the levels are 0, 85, 170 and 255. The odd width of 17 ends within a byte at 1 bit, and
  // 11 rows reach the four interlace passes.
  for (int bits : {1, 2, 4, 8})
    for (bool interlaced : {false, true}) {
      const int colours = 1 << bits;
      TIEBitmap picture(17, 11, ie24RGB);
      for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 17; ++x) {
          const int i = (x + y * 17) % colours;
          const auto level = static_cast<std::uint8_t>(i * 255 / (colours - 1));
          // Two colours become black and white at 1 bit, so those are the ones given.
          reinterpret_cast<TRGB*>(picture.ScanLine(y))[x] =
              bits == 1 ? TRGB{level, level, level} : TRGB{level, static_cast<std::uint8_t>(i), 0};
        }
      TIOParams params;
      params.BitsPerSample = bits;
      params.GIF_Interlaced = interlaced;
      // Starts as true so that the check below proves the helper has set it.
      bool aborting = true;
      const TBytes gif = Write(picture, params, &aborting);
      ASSERT_FALSE(aborting) << bits;
      EXPECT_EQ(gif.back(), 0x3B);
      TRead r;
      r.Run(gif);
      ASSERT_FALSE(r.aborting) << bits;
      EXPECT_EQ(r.params.GIF_Interlaced, interlaced);
      ASSERT_EQ(r.bitmap.Width(), 17);
      // The reader returns 1-bit black and white as ie1g, so a copy is brought to 24 bits before
      // pixels are compared.
      TIEBitmap back(r.bitmap);
      back.SetPixelFormat(ie24RGB);
      for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 17; ++x)
          ASSERT_EQ(back.GetPixel24RGB(x, y), picture.GetPixel24RGB(x, y)) << bits << " at " << x << "," << y;
      // Screen, a table of two entries, the control block, the descriptor: then the code size.
      if (bits == 1) EXPECT_EQ(gif[13 + 6 + 8 + 10], 2);
    }
}

TEST(GIFWrite, AlphaReservesTheLastIndex)
{
  TIEBitmap picture(4, 2, ie24RGB);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x)
      reinterpret_cast<TRGB*>(picture.ScanLine(y))[x] = TRGB{static_cast<std::uint8_t>(x * 60), 0, 0};
  picture.AlphaChannel().ScanLine(0)[0] = 0;
  TIOParams params;
  params.BitsPerSample = 8;
  const TBytes gif = Write(picture, params);
  // 0xF7 has the global table bit set and 7 in its low three bits, which means 2^(7 + 1) = 256
  // entries.
  EXPECT_EQ(gif[10], 0xF7);
  const std::size_t control = Find(gif, 0x21, 0xF9);
  // Find returns the size when there is no control block, so this must stop the test before the
  // bytes are read. Counted from the block's start, byte 3 holds the flags with transparency in
  // bit 0, and byte 6 the transparent index.
  ASSERT_LT(control + 7, gif.size());
  EXPECT_EQ(gif[control + 3] & 1, 1);
  EXPECT_EQ(gif[control + 6], 255);
  TRead r;
  r.Run(gif);
  ASSERT_NE(r.mask, nullptr);
  EXPECT_EQ(r.mask->GetPixel(0, 0), 0);
  EXPECT_EQ(r.mask->GetPixel(1, 0), 255);
}

// The registry's "GIF Image" procedures: the writer itself, and a reader that
// moves the transparency into the alpha channel.
TEST(GIFRegistry, EntryTwoWritesAndReadsWithAlpha)
{
  InitImagingUnits();
  const TIEFileFormatInfo* gifEntry = FindFileFormatByType(ioGIF);
  ASSERT_NE(gifEntry, nullptr);
  // Being the same function, the entry is covered by the writer tests here as well.
  EXPECT_EQ(gifEntry->WriteFunction, &GIFWriteStream);
  TIEBitmap picture(4, 2, ie24RGB);
  picture.AlphaChannel().ScanLine(1)[2] = 0;
  TIOParams params;
  params.BitsPerSample = 8;
  qvx::TMemoryStream stream;
  bool aborting = false;
  TProgressRec rec;
  InitProgressRec(aborting, true, rec);
  gifEntry->WriteFunction(stream, picture, params, rec);
  ASSERT_FALSE(aborting);
  for (bool preview : {false, true}) {
    // The stream stands elsewhere after the write and after the first read, so it must be rewound
    // for each pass.
    stream.SetPosition(0);
    TIEBitmap back;
    TIOParams read;
    gifEntry->ReadFunction(stream, back, read, rec, preview);
    ASSERT_FALSE(aborting);
    EXPECT_EQ(read.Width, 4);
    // The alpha channel is made while decoding, so a preview, which decodes nothing, has none.
    EXPECT_EQ(back.HasAlphaChannel(), !preview);
    if (preview) continue;
    EXPECT_EQ(back.AlphaChannel().ScanLine(1)[2], 0);
    EXPECT_EQ(back.AlphaChannel().ScanLine(0)[0], 255);
  }
  DoneImagingUnits();
}

TEST(GIFWrite, OneBitTakesTheDarkerColourAsBlack)
{
  TIEBitmap picture(2, 1, ie24RGB);
  reinterpret_cast<TRGB*>(picture.ScanLine(0))[0] = TRGB{0, 0, 255};  // red, the lighter by the gray weights
  reinterpret_cast<TRGB*>(picture.ScanLine(0))[1] = TRGB{255, 0, 0};  // blue
  TIOParams params;
  params.BitsPerSample = 1;
  TRead r;
  r.Run(Write(picture, params));
  ASSERT_EQ(r.bitmap.PixelFormat(), ie1g);
  // Red is the lighter colour and becomes 1, blue becomes 0: the bits 10 from the left are 0x80.
  EXPECT_EQ(r.bitmap.ScanLine(0)[0] & 0xC0, 0x80);

  picture.AlphaChannel().ScanLine(0)[1] = 0;
  const TBytes withAlpha = Write(picture, params);
  const std::size_t control = Find(withAlpha, 0x21, 0xF9);
  ASSERT_LT(control + 7, withAlpha.size());
  // The last index is reserved for transparency here too; with two table entries that is index 1.
  EXPECT_EQ(withAlpha[control + 6], 1);
}

TEST(GIFWrite, Version87StillGetsBothExtensions)
{
  TIEBitmap picture(2, 2, ie24RGB);
  TIOParams params;
  params.GIF_Version = "GIF87a";
  params.GIF_Comments = {"note"};
  const TBytes gif = Write(picture, params);
  // The requested version is written as given, although both extensions belong to GIF89a, and the
  // reader still takes the comment from it.
  EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF87a");
  EXPECT_LT(Find(gif, 0x21, 0xF9), gif.size());
  EXPECT_LT(Find(gif, 0x21, 0xFE), gif.size());
  TRead r;
  r.Run(gif);
  EXPECT_EQ(r.params.GIF_Comments, (std::vector<std::string>{"note"}));
}

}  // namespace
}  // namespace imaging
