/*
 * Checks how metafiles become bitmaps, using a fake picture instead of real WMF or EMF data. The
 * fixture registers an opener that parses a short text into a picture; an import hands it the
 * stream, works out a raster size, draws, and fills in the bitmap, the parameters and the alpha
 * channel. The registered opener, the format registry and the static draw counter outlive a single
 * object, so the tests register, clear or reset them around their checks.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieDib.h"
#include "imaging/ieFileFormats.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieImgKitIO.h"
#include "imaging/ieMetafilePicture.h"
#include "imaging/ieSettings.h"
#include "imaging/ieUnits.h"
#include "support/TempFolder.h"

namespace imaging {
namespace {

// "kind width height" (kind W, E or O; X raises, U cannot be drawn); the
// picture paints the middle half of each side red and leaves the rest.
class TTestPicture : public IIEPicture {
public:
  TTestPicture(TIEPictureKind Kind, int W, int H, bool Drawable) : fKind(Kind), fW(W), fH(H), fDrawable(Drawable) {}
  TIEPictureKind Kind() const override { return fKind; }
  int Width() const override { return fW; }
  int Height() const override { return fH; }
  bool Draw(TIEBitmap& Surface) override
  {
    // Static because the opener makes the picture and hands it on, so a test does not hold the
    // object whose draws it counts.
    ++Draws;
    // On a 400 by 200 surface this paints x 100 to 299 and y 50 to 149, so (200, 100) is red and
    // (0, 0) stays untouched.
    for (int y = Surface.Height() / 4; y < Surface.Height() * 3 / 4; ++y)
      for (int x = Surface.Width() / 4; x < Surface.Width() * 3 / 4; ++x) Surface.SetPixel32RGB(x, y, TRGBA{0, 0, 255, 255});
    return fDrawable;
  }
  static inline int Draws = 0;

private:
  TIEPictureKind fKind;
  int fW, fH;
  bool fDrawable;
};

std::unique_ptr<IIEPicture> OpenTestPicture(qvx::TStream& Stream)
{
  std::istringstream in(Stream.ReadRest());
  char kind = 0;
  int w = 0, h = 0;
  in >> kind >> w >> h;
  if (kind == 'X') throw EIEException(u"damaged picture");
  const TIEPictureKind k = kind == 'W' ? TIEPictureKind::WMF : kind == 'E' ? TIEPictureKind::EMF : TIEPictureKind::Other;
  return std::make_unique<TTestPicture>(k, w, h, kind != 'U');
}

class ImportMetafile : public testing::Test {
protected:
  void SetUp() override
  {
    RegisterPictureOpener(OpenTestPicture);
    io.OnFinishWork = [this](TImgKitIO&) { ++finished; };
    io.SetBackground(0x00336699);  // blue 0x33, green 0x66, red 0x99
  }
  // An empty function clears the opener, which is registered outside the fixture and would
  // otherwise stay for later tests.
  void TearDown() override { RegisterPictureOpener({}); }
  bool Import(const std::string& Picture, int Width, int Height, bool WithAlpha = true)
  {
    qvx::TMemoryStream stream{Picture};
    return io.ImportMetafile(stream, Width, Height, WithAlpha);
  }
  TImgKitIO io;
  int finished = 0;
};

TEST(MetafileRasterSize, SizeRulesAndTheBound)
{
  // With one side at -1 the other sets the scale: 1000x500 at width 400 gives a height of 500 *
  // 400 / 1000 = 200. With -1, or 0, and no other side given the picture's own size counts, and
  // 20000x10000 shrinks by 0.4 to fit 8000. An explicit 9000 is bounded too.
  const struct {
    int W, H, Width, Height, OutW, OutH;
  } cases[] = {
      {20000, 10000, -1, -1, 8000, 4000}, {5000, 3000, -1, -1, 5000, 3000}, {1000, 500, 400, -1, 400, 200},
      {1000, 500, -1, 100, 200, 100},     {1000, 500, 300, 150, 300, 150},  {1000, 500, 0, -1, 1000, 500},
      {3000, 20000, -1, -1, 1200, 8000},  {100, 100, 9000, 9000, 8000, 8000},
  };
  for (const auto& c : cases) {
    int w = 0, h = 0;
    MetafileRasterSize(c.W, c.H, c.Width, c.Height, 8000, w, h);
    EXPECT_EQ(w, c.OutW) << c.W << "x" << c.H << " at " << c.Width << "," << c.Height;
    EXPECT_EQ(h, c.OutH) << c.W << "x" << c.H << " at " << c.Width << "," << c.Height;
  }
}

TEST_F(ImportMetafile, DrawsAtTheAskedSizeWithUndrawnCornersTransparent)
{
  ASSERT_TRUE(Import("E 1000 500", 400, -1));
  TIEBitmap& b = *io.IEBitmap();
  EXPECT_EQ(b.Width(), 400);
  EXPECT_EQ(b.Height(), 200);
  EXPECT_EQ(b.PixelFormat(), ie24RGB);
  const TIOParams& p = io.OwnParams();
  EXPECT_EQ(p.FileType, ioEMF);
  EXPECT_EQ(p.Width, 400);
  // The original size is that of the raster, 200 rows, not the picture's own 500.
  EXPECT_EQ(p.OriginalHeight, 200);
  EXPECT_EQ(p.BitsPerSample, 8);
  EXPECT_EQ(p.SamplesPerPixel, 3);
  EXPECT_EQ(p.DpiX(), IEGlobalSettings().DefaultDPIX);
  ASSERT_TRUE(b.HasAlphaChannel());
  // The corner is transparent yet still holds the background colour, blue first in TRGB.
  EXPECT_EQ(b.AlphaChannel().GetPixel8(0, 0), 0);
  EXPECT_EQ(b.GetPixel24RGB(0, 0), (TRGB{0x33, 0x66, 0x99}));
  EXPECT_EQ(b.AlphaChannel().GetPixel8(200, 100), 255);
  EXPECT_EQ(b.GetPixel24RGB(200, 100), (TRGB{0, 0, 255}));
  EXPECT_EQ(finished, 1);
  // Without alpha the corners keep the background colour, opaque.
  ASSERT_TRUE(Import("W 1000 500", -1, -1, false));
  EXPECT_FALSE(io.IEBitmap()->HasAlphaChannel());
  EXPECT_EQ(io.OwnParams().FileType, ioWMF);
  EXPECT_EQ(io.IEBitmap()->GetPixel24RGB(0, 0), (TRGB{0x33, 0x66, 0x99}));
}

TEST_F(ImportMetafile, FailuresFinishTheirWork)
{
  // A width of 0 is refused without the abort flag, though MetafileRasterSize reads it as unset.
  // That case follows two that set the flag, so it also shows that an import clears what an
  // earlier one left.
  const struct {
    const char* Picture;
    int Width;
    bool Aborting;
  } cases[] = {{"E 0 0", -1, true}, {"W 0 10", -1, true}, {"E 100 100", 0, false}, {"U 100 100", -1, true}};
  for (const auto& c : cases) {
    finished = 0;
    EXPECT_FALSE(Import(c.Picture, c.Width, -1)) << c.Picture;
    EXPECT_EQ(io.Aborting(), c.Aborting) << c.Picture;
    EXPECT_EQ(finished, 1) << c.Picture;
  }
  finished = 0;
  // The opener's exception reaches the caller, but the finish event must still fire on the way
  // out.
  EXPECT_THROW(Import("X 1 1", -1, -1), EIEException);
  EXPECT_EQ(finished, 1);
  RegisterPictureOpener({});
  EXPECT_FALSE(Import("E 100 100", -1, -1));
  EXPECT_TRUE(io.Aborting());
}

// The generic loaders rasterise ids 9 and 10 at the picture's own size with
// alpha; the parameters-only path reads the size and draws nothing.
TEST_F(ImportMetafile, GenericLoadsDrawAndParameterReadsDoNot)
{
  InitImagingUnits();
  qvx::TMemoryStream emf{std::string("E 300 200")};
  ASSERT_TRUE(io.LoadFromStream(emf, ioEMF));
  EXPECT_EQ(io.IEBitmap()->Width(), 300);
  EXPECT_TRUE(io.IEBitmap()->HasAlphaChannel());
  EXPECT_EQ(io.OwnParams().FileType, ioEMF);
  // The load above has drawn, so the counter starts afresh to show that reading parameters does
  // not draw.
  TTestPicture::Draws = 0;
  qvx::TMemoryStream wmf{std::string("W 640 480")};
  ASSERT_TRUE(io.ParamsFromStream(wmf, ioWMF));
  EXPECT_EQ(TTestPicture::Draws, 0);
  EXPECT_EQ(io.OwnParams().Width, 640);
  EXPECT_EQ(io.OwnParams().Height, 480);
  EXPECT_EQ(io.OwnParams().FileType, ioWMF);
  // Here the opener's exception becomes a false result and the abort flag, whereas ImportMetafile
  // lets it through.
  qvx::TMemoryStream damaged{std::string("X 1 1")};
  EXPECT_FALSE(io.ParamsFromStream(damaged, ioWMF));
  EXPECT_TRUE(io.Aborting());
  DoneImagingUnits();
}

// A library that takes the metafile entries away takes their content tests
// too: the registry's own tests decide.
TEST(MetafileDetection, TheFixedTestsNeedTheirEntries)
{
  InitImagingUnits();
  std::string emf(108, '\0');
  emf[0] = 1;
  emf.replace(40, 4, " EMF");
  qvx::TMemoryStream data{emf};
  EXPECT_EQ(FindStreamFormat(data), ioEMF);
  UnregisterFileFormat(ioEMF);
  EXPECT_EQ(FindStreamFormat(data), 0);
  DoneImagingUnits();
}

TEST_F(ImportMetafile, TheFileFormNamesTheFile)
{
  const qvx::testing::TempFolder folder;
  const qvx::String path = folder.File(u"picture.emf", u"E 40 20");
  ASSERT_TRUE(io.ImportMetafile(path, -1, -1, true));
  EXPECT_EQ(io.OwnParams().FileName, path);
  EXPECT_EQ(io.IEBitmap()->Width(), 40);
  finished = 0;
  // A file that cannot be opened raises, and the finish event is still due.
  EXPECT_THROW(io.ImportMetafile(folder / u"missing.emf", -1, -1, true), qvx::Exception);
  EXPECT_EQ(finished, 1);
}

}  // namespace
}  // namespace imaging
