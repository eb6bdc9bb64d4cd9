/*
 * Checks the state a TIEBitmap carries besides stored pixels: pending adjustments, change
 * notification, plain stored fields, borrowed memory and rows produced on demand. Most cases are
 * tables of small captureless lambdas applied to a fresh bitmap, so one case cannot affect the
 * next. The virtual bitmap tests install OnRenderVirtualPixel or a provider before Allocate, after
 * which rows come from that source and no pixel storage is made. Encapsulated memory belongs to
 * the caller and must outlive the bitmap that refers to it, whereas a provider is owned and
 * destroyed by the bitmap.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "imaging/ieBitmap.h"

namespace imaging {
namespace {

// The flag follows the values and not the calls: writing 4 and then 0 to channel 1 leaves it off,
// and so do writes to indexes -1 and 4, which are ignored.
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
    // Index -1 is stored in Read[0], hence the shift by one. Both ends lie outside the four
    // channels and must read 0.
    for (int index = -1; index <= 4; ++index)
      EXPECT_EQ(bitmap.ChannelOffset(index), cases[n].Read[index + 1]) << "case " << n << " index " << index;
    EXPECT_EQ(bitmap.EnableChannelOffset(), cases[n].Enabled) << "case " << n;
  }
}

TEST(ImagingBufferState, PendingAdjustmentsLeaveThePixelsAndTravelWithAssign)
{
  TIEBitmap source(3, 2, ie24RGB);
  // The members of TRGBA are given in the order blue, green, red, so 30 is the red value expected
  // below.
  source.Fill(TRGBA{10, 20, 30, 255});
  source.SetContrast(-25);
  source.SetChannelOffset(1, 12);
  source.SetBlackValue(5);
  source.SetWhiteValue(200);
  // Read after the four setters, so unchanged values prove that the adjustments were recorded but
  // not applied to the pixels.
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
    // A plain function pointer, so the lambdas cannot capture; whatever a change needs must come
    // from the bitmap passed in.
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
    // Building a bitmap with a size does not mark it modified, although an explicit Allocate later
    // does, even with the same geometry.
    EXPECT_FALSE(bitmap.Modified()) << c.Name;
    calls = 0;
    // Attached after construction, so the count covers the change under test and nothing before
    // it.
    bitmap.OnChanged = [&calls](TIEBitmap&) { ++calls; };
    c.Change(bitmap);
    EXPECT_EQ(bitmap.Modified(), c.Notifies) << c.Name;
    // Tests for at least one call, because a single change may notify more than once; the exact
    // number is not part of the rule.
    EXPECT_EQ(calls > 0, c.Notifies) << c.Name;
    bitmap.SetModified(false);
    EXPECT_FALSE(bitmap.Modified()) << c.Name;
  }
}

TEST(ImagingBufferState, CountsAndRowLengthAreStoredWithoutReallocating)
{
  TIEBitmap bitmap(4, 2, ie24RGB);
  const std::uint8_t* memory = bitmap.Memory();
  // These three setters overwrite the reported numbers and touch neither format nor block: the row
  // length goes from 12 bytes to 4 while Memory keeps its address. A caller that sets them is
  // responsible for their agreeing with the real layout.
  bitmap.SetBitCount(8);
  bitmap.SetChannelCount(1);
  bitmap.SetRowLen(4);
  EXPECT_EQ(bitmap.BitCount(), 8);
  EXPECT_EQ(bitmap.ChannelCount(), 1);
  EXPECT_EQ(bitmap.RowLen(), 4);
  EXPECT_EQ(bitmap.Memory(), memory);
  EXPECT_EQ(bitmap.PixelFormat(), ie24RGB);
  EXPECT_FALSE(bitmap.Modified());
}

TEST(ImagingBufferState, FilenameAndFileTypeAreKept)
{
  TIEBitmap bitmap;
  EXPECT_TRUE(bitmap.Filename().empty());
  EXPECT_EQ(bitmap.FileType(), 0);
  bitmap.SetFilename(u"scan.tif");
  bitmap.SetFileType(4);
  EXPECT_TRUE(bitmap.Filename() == u"scan.tif");
  EXPECT_EQ(bitmap.FileType(), 4);
}

// The caller's pixels under every way a buffer lets go of its image: under
// ASan a free of the caller's block would be reported here.
TEST(ImagingBufferState, EncapsulatedPixelsStayTheCallers)
{
  const struct {
    const char* Name;
    // Returns void, which the ASSERT macros inside the lambdas require. A failed ASSERT leaves
    // only the lambda, and the checks after it still run.
    void (*LetGo)(TIEBitmap&);
  } cases[] = {
      {"destroyed", [](TIEBitmap&) {}},
      {"FreeImage", [](TIEBitmap& b) { b.FreeImage(true); }},
      {"Allocate", [](TIEBitmap& b) { ASSERT_TRUE(b.Allocate(2, 2, ie24RGB)); }},
      {"same Allocate", [](TIEBitmap& b) { ASSERT_TRUE(b.Allocate(4, 3, ie8g)); }},
      {"Width", [](TIEBitmap& b) { b.SetWidth(9); }},
      {"Location", [](TIEBitmap& b) { b.SetLocation(ieFile); }},
      {"PixelFormat", [](TIEBitmap& b) { b.SetPixelFormat(ie24RGB); }},
      {"SwitchTo",
       [](TIEBitmap& b) {
         // The borrowed block moves to this bitmap, which is destroyed when the lambda ends, so
         // the new holder must not free it either.
         TIEBitmap other;
         b.SwitchTo(other);
       }},
      {"encapsulated again",
       [](TIEBitmap& b) {
         // Static because the bitmap still refers to this block after the lambda has returned.
         static std::uint8_t other[16];
         b.EncapsulateMemory(other, 4, 4, ie8g, false, ieboTOPLEFT);
       }},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> pixels(12, 1);  // 4 x 3 ie8g, rows of 4 bytes
    {
      // The inner scope destroys the bitmap while the vector is alive, so the pixels can be
      // examined after the last release.
      TIEBitmap bitmap;
      bitmap.EncapsulateMemory(pixels.data(), 4, 3, ie8g, true, ieboTOPLEFT);
      ASSERT_TRUE(bitmap.EncapsulatedFromMemory()) << c.Name;
      bitmap.SetPixel8(1, 2, 77);
      c.LetGo(bitmap);
    }
    // Pixel (1, 2) lies at 2 * 4 + 1 = 9, so the write through the bitmap reached the caller's
    // memory and survived the release.
    EXPECT_EQ(pixels[9], 77) << c.Name;
    EXPECT_EQ(pixels[0], 1) << c.Name;
  }
}

TEST(ImagingBufferState, EncapsulatedRowsFollowTheGivenOrder)
{
  std::uint8_t pixels[3 * 8] = {};  // 5-pixel ie8g rows at 32-bit alignment
  // Five bytes round up to rows of 8, so with a bottom-left origin row 0 is the third row in
  // memory, at offset 2 * 8 = 16.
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

  // Null memory, no format and zero width are refused and leave the existing image as it was, in
  // contrast to Allocate, which drops the image when it refuses.
  TIEBitmap kept(2, 2, ie24RGB);
  for (const auto& [mem, format, width] : {std::tuple{static_cast<std::uint8_t*>(nullptr), ie8g, 5},
                                           std::tuple{pixels, ienull, 5}, std::tuple{pixels, ie8g, 0}}) {
    kept.EncapsulateMemory(mem, width, 3, format, false, ieboTOPLEFT);
    EXPECT_FALSE(kept.EncapsulatedFromMemory());
    EXPECT_EQ(kept.Width(), 2);
    EXPECT_EQ(kept.PixelFormat(), ie24RGB);
  }
}

// A pixel made of its coordinates: byte i of pixel (x, y) is x + 16 y + i.
void RenderCoordinates(TIEBitmap& Sender, int x, std::uint8_t* Pixel, int y)
{
  // The sum is cut to a byte, so it wraps at 256. Pixel (100, 2) gives 100 + 32 = 132, then 133
  // and 134 for its next two bytes.
  for (int i = 0; i < Sender.BitCount() / 8; ++i) Pixel[i] = static_cast<std::uint8_t>(x + 16 * y + i);
}

TEST(ImagingVirtualBitmap, RowsComeFromTheCallbackPixelByPixel)
{
  const struct {
    TIEPixelFormat Format;
    TIEBitmapOrigin Origin;
    int Row, AskedRow;  // the row read and the row the callback is asked for
  } cases[] = {
      {ie24RGB, ieboBOTTOMLEFT, 1, 1}, {ie8g, ieboBOTTOMLEFT, 2, 2}, {ie32RGB, ieboBOTTOMLEFT, 0, 0},
      {ie16g, ieboTOPLEFT, 0, 2},      {ie8g, ieboTOPLEFT, 2, 0},
  };
  for (const auto& c : cases) {
    TIEBitmap bitmap;
    // With a top-left origin the callback is asked for row Height - 1 - Row, so reading row 0 of 3
    // asks for row 2.
    bitmap.SetOrigin(c.Origin);
    int calls = 0;
    bitmap.OnRenderVirtualPixel = [&calls](TIEBitmap& sender, int x, std::uint8_t* pixel, int y) {
      ++calls;
      RenderCoordinates(sender, x, pixel, y);
    };
    EXPECT_TRUE(bitmap.IsVirtual());
    ASSERT_TRUE(bitmap.Allocate(5, 3, c.Format)) << c.Format;
    const std::uint8_t* row = bitmap.ScanLine(c.Row);
    // One ScanLine renders one whole row, a call for each of its 5 pixels; this must be checked
    // before GetSegment and the second ScanLine render again.
    EXPECT_EQ(calls, 5) << c.Format;
    const int bytes = bitmap.BitCount() / 8;
    for (int x = 0; x < 5; ++x)
      for (int i = 0; i < bytes; ++i) EXPECT_EQ(row[x * bytes + i], x + 16 * c.AskedRow + i) << c.Format << " x " << x;
    // Compares addresses: a segment starting at pixel 3 points into the same row block that
    // ScanLine returns, 3 pixels further on.
    EXPECT_EQ(bitmap.GetSegment(c.Row, 3, 1), bitmap.ScanLine(c.Row) + 3 * bytes);
  }
}

TEST(ImagingVirtualBitmap, HoldsNoPixelsOfItsOwn)
{
  TIEBitmap bitmap;
  EXPECT_FALSE(bitmap.IsVirtual());
  // Set before Allocate, so the 768 MiB that 16384 by 16384 ie24RGB pixels would take are never
  // reserved.
  bitmap.OnRenderVirtualPixel = RenderCoordinates;
  bitmap.SetMinFileSize(0);  // a stored image this size would go to a file
  ASSERT_TRUE(bitmap.Allocate(16384, 16384, ie24RGB));
  EXPECT_EQ(bitmap.Memory(), nullptr);
  EXPECT_EQ(bitmap.FragmentsCount(), 0);
  EXPECT_TRUE(bitmap.StorageFileName().empty());
  EXPECT_EQ(bitmap.GetPixel24RGB(100, 2), (TRGB{132, 133, 134}));

  // Size, alignment and location only store values; a wider width renders
  // no more than the row holds.
  bitmap.SetWidth(20000);
  bitmap.SetBitAlignment(8);
  bitmap.SetLocation(ieMemory);
  EXPECT_EQ(bitmap.Width(), 20000);
  // The row length still belongs to the allocated width of 16384, although Width now reports
  // 20000. Rendering has to stop at the shorter of the two or it would write past the row.
  EXPECT_EQ(bitmap.RowLen(), 16384 * 3);
  EXPECT_EQ(bitmap.BitAlignment(), 8);
  EXPECT_EQ(bitmap.Memory(), nullptr);
  EXPECT_EQ(bitmap.ScanLine(0)[3 * 16383], static_cast<std::uint8_t>(16383));

  // A row length stored by hand bounds the row as well.
  bitmap.SetRowLen(6);
  EXPECT_EQ(bitmap.RowLen(), 6);
  EXPECT_EQ(bitmap.Width(), 20000);
  // Six bytes hold two pixels, so the last byte is byte 2 of pixel 1, which is 1 + 0 + 2 = 3.
  EXPECT_EQ(bitmap.ScanLine(0)[5], 1 + 2);
  // Restored before the switch, since pixel 7 read from the target below lies beyond a 6-byte row.
  bitmap.SetRowLen(16384 * 3);

  TIEBitmap target;
  bitmap.SwitchTo(target);
  EXPECT_FALSE(bitmap.IsVirtual());
  EXPECT_TRUE(target.IsVirtual());
  EXPECT_EQ(target.GetPixel24RGB(7, 1), (TRGB{23, 24, 25}));
}

// Rows of its own, counting its reads and its end.
class TRowsProvider : public TIEVirtualBitmapProvider {
public:
  // Holds a reference to the counter, so the counter must be declared outside the scope of the
  // bitmap that owns the provider.
  explicit TRowsProvider(int& Destroyed) : FDestroyed(Destroyed) {}
  ~TRowsProvider() override { ++FDestroyed; }
  std::uint8_t* GetRow(TIEBitmap&, int Row) override { return FRows[Row]; }
  std::uint8_t FRows[3][8] = {{1}, {2}, {3}};

private:
  int& FDestroyed;
};

TEST(ImagingVirtualBitmap, AProviderGivesTheRowsAndGoesWithTheBuffer)
{
  int destroyed = 0;
  {
    TIEBitmap bitmap;
    auto provider = std::make_unique<TRowsProvider>(destroyed);
    // Taken before the move, for comparing addresses later; it stays valid only as long as the
    // bitmap keeps the provider.
    TRowsProvider* rows = provider.get();
    bitmap.SetVirtualBitmapProvider(std::move(provider));
    bitmap.OnRenderVirtualPixel = [](TIEBitmap&, int, std::uint8_t*, int) { FAIL() << "the provider comes first"; };
    EXPECT_TRUE(bitmap.IsVirtual());
    EXPECT_EQ(bitmap.VirtualBitmapProvider(), rows);
    ASSERT_TRUE(bitmap.Allocate(8, 3, ie8g));
    for (int row = 0; row < 3; ++row) {
      // The provider's own pointer comes back, so the row is not copied on the way.
      EXPECT_EQ(bitmap.ScanLine(row), rows->FRows[row]);
      EXPECT_EQ(bitmap.GetPixel8(0, row), row + 1);
    }
    // FreeImage drops the image but keeps the provider; it is destroyed once, together with the
    // bitmap.
    bitmap.FreeImage();
    EXPECT_EQ(destroyed, 0);
  }
  EXPECT_EQ(destroyed, 1);
}

}  // namespace
}  // namespace imaging
