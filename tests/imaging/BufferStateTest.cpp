#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "imaging/ieBitmap.h"

namespace imaging {
namespace {

TEST(ImagingBufferState, ChannelOffsetsKeepFourChannelsAndTheirFlag)
{
  struct TWrite {
    int Index, Value;
  };
  const struct {
    std::vector<TWrite> Writes;
    int Read[6];  // indexes -1 .. 4
    bool Enabled;
  } cases[] = {
      {{}, {0, 0, 0, 0, 0, 0}, false},
      {{{2, -7}}, {0, 0, 0, -7, 0, 0}, true},
      {{{0, 5}, {3, 9}}, {0, 5, 0, 0, 9, 0}, true},
      {{{1, 4}, {1, 0}}, {0, 0, 0, 0, 0, 0}, false},
      {{{4, 3}, {-1, 3}}, {0, 0, 0, 0, 0, 0}, false},
      {{{4, 3}, {0, 1}}, {0, 1, 0, 0, 0, 0}, true},
  };
  for (std::size_t n = 0; n < std::size(cases); ++n) {
    TIEBitmap bitmap;
    for (const TWrite& w : cases[n].Writes) bitmap.SetChannelOffset(w.Index, w.Value);
    for (int index = -1; index <= 4; ++index)
      EXPECT_EQ(bitmap.ChannelOffset(index), cases[n].Read[index + 1]) << "case " << n << " index " << index;
    EXPECT_EQ(bitmap.EnableChannelOffset(), cases[n].Enabled) << "case " << n;
  }
}

TEST(ImagingBufferState, PendingAdjustmentsLeaveThePixelsAndTravelWithAssign)
{
  TIEBitmap source(3, 2, ie24RGB);
  source.Fill(TRGBA{10, 20, 30, 255});
  source.SetContrast(-25);
  source.SetChannelOffset(1, 12);
  source.SetBlackValue(5);
  source.SetWhiteValue(200);
  const TRGB kept = source.GetPixel24RGB(2, 1);
  EXPECT_EQ(kept.r, 30);
  EXPECT_EQ(kept.g, 20);
  EXPECT_EQ(kept.b, 10);

  TIEBitmap copy(source);
  EXPECT_EQ(copy.Contrast(), -25);
  EXPECT_EQ(copy.ChannelOffset(1), 12);
  EXPECT_TRUE(copy.EnableChannelOffset());
  EXPECT_EQ(copy.BlackValue(), 5);
  EXPECT_EQ(copy.WhiteValue(), 200);
}

TEST(ImagingBufferState, ChangesSetModifiedAndNotify)
{
  int calls = 0;
  const struct {
    const char* Name;
    void (*Change)(TIEBitmap&);
    bool Notifies;
  } cases[] = {
      {"Allocate", [](TIEBitmap& b) { b.Allocate(4, 4, ie8g); }, true},
      {"same Allocate", [](TIEBitmap& b) { b.Allocate(3, 2, ie8g); }, true},
      {"Width", [](TIEBitmap& b) { b.SetWidth(5); }, true},
      {"Location", [](TIEBitmap& b) { b.SetLocation(ieFile); }, true},
      {"Fill", [](TIEBitmap& b) { b.Fill(7.0); }, true},
      {"SetPalette", [](TIEBitmap& b) { b.SetPalette(0, TRGB{}); }, false},  // ie8g has no palette
      {"Modified True", [](TIEBitmap& b) { b.SetModified(true); }, true},
      {"one pixel", [](TIEBitmap& b) { b.SetPixel8(0, 0, 9); }, false},
      {"Alpha", [](TIEBitmap& b) { b.SetAlpha(0, 0, 9); }, true},
  };
  for (const auto& c : cases) {
    TIEBitmap bitmap(3, 2, ie8g);
    EXPECT_FALSE(bitmap.Modified()) << c.Name;
    calls = 0;
    bitmap.OnChanged = [&calls](TIEBitmap&) { ++calls; };
    c.Change(bitmap);
    EXPECT_EQ(bitmap.Modified(), c.Notifies) << c.Name;
    EXPECT_EQ(calls > 0, c.Notifies) << c.Name;
    bitmap.SetModified(false);
    EXPECT_FALSE(bitmap.Modified()) << c.Name;
  }
}

TEST(ImagingBufferState, FilenameAndFileTypeAreKept)
{
  TIEBitmap bitmap;
  EXPECT_EQ(bitmap.Filename(), "");
  EXPECT_EQ(bitmap.FileType(), 0);
  bitmap.SetFilename("scan.tif");
  bitmap.SetFileType(4);
  EXPECT_EQ(bitmap.Filename(), "scan.tif");
  EXPECT_EQ(bitmap.FileType(), 4);
}

// The caller's pixels under every way a buffer lets go of its image: under
// ASan a free of the caller's block would be reported here.
TEST(ImagingBufferState, EncapsulatedPixelsStayTheCallers)
{
  const struct {
    const char* Name;
    void (*LetGo)(TIEBitmap&);
  } cases[] = {
      {"destroyed", [](TIEBitmap&) {}},
      {"FreeImage", [](TIEBitmap& b) { b.FreeImage(true); }},
      {"Allocate", [](TIEBitmap& b) { ASSERT_TRUE(b.Allocate(2, 2, ie24RGB)); }},
      {"same Allocate", [](TIEBitmap& b) { ASSERT_TRUE(b.Allocate(4, 3, ie8g)); }},
      {"Width", [](TIEBitmap& b) { b.SetWidth(9); }},
      {"Location", [](TIEBitmap& b) { b.SetLocation(ieFile); }},
      {"PixelFormat", [](TIEBitmap& b) { b.SetPixelFormat(ie24RGB); }},
      {"SwitchTo", [](TIEBitmap& b) { TIEBitmap other; b.SwitchTo(other); }},
      {"encapsulated again", [](TIEBitmap& b) {
         static std::uint8_t other[16];
         b.EncapsulateMemory(other, 4, 4, ie8g, false, ieboTOPLEFT);
       }},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> pixels(12, 1);  // 4 x 3 ie8g, rows of 4 bytes
    {
      TIEBitmap bitmap;
      bitmap.EncapsulateMemory(pixels.data(), 4, 3, ie8g, true, ieboTOPLEFT);
      ASSERT_TRUE(bitmap.EncapsulatedFromMemory()) << c.Name;
      bitmap.SetPixel8(1, 2, 77);
      c.LetGo(bitmap);
    }
    EXPECT_EQ(pixels[9], 77) << c.Name;
    EXPECT_EQ(pixels[0], 1) << c.Name;
  }
}

TEST(ImagingBufferState, EncapsulatedRowsFollowTheGivenOrder)
{
  std::uint8_t pixels[3 * 8] = {};  // 5-pixel ie8g rows at 32-bit alignment
  for (const auto& [origin, first] : {std::pair{ieboTOPLEFT, 0}, std::pair{ieboBOTTOMLEFT, 16}}) {
    TIEBitmap bitmap;
    bitmap.EncapsulateMemory(pixels, 5, 3, ie8g, true, origin);
    EXPECT_EQ(bitmap.Location(), ieMemory);
    EXPECT_EQ(bitmap.RowLen(), 8);
    EXPECT_EQ(bitmap.Memory(), pixels);
    EXPECT_EQ(bitmap.ScanLine(0), pixels + first) << origin;
  }
  TIEBitmap paletted;
  paletted.EncapsulateMemory(pixels, 5, 3, ie8p, true, ieboTOPLEFT);
  EXPECT_EQ(paletted.PaletteLength(), 256);

  TIEBitmap kept(2, 2, ie24RGB);
  for (const auto& [mem, format, width] :
       {std::tuple{static_cast<std::uint8_t*>(nullptr), ie8g, 5}, std::tuple{pixels, ienull, 5},
        std::tuple{pixels, ie8g, 0}}) {
    kept.EncapsulateMemory(mem, width, 3, format, false, ieboTOPLEFT);
    EXPECT_FALSE(kept.EncapsulatedFromMemory());
    EXPECT_EQ(kept.Width(), 2);
    EXPECT_EQ(kept.PixelFormat(), ie24RGB);
  }
}

}  // namespace
}  // namespace imaging
