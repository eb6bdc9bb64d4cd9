#include <gtest/gtest.h>

#include <string>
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

}  // namespace
}  // namespace imaging
