/*
 * Checks the text forms of the image options, the file names and extensions derived from them, and
 * a save and load through an ini object. Most tests set a property through its text or type setter
 * and read back the fields which that setter changes as a side effect. The resize test repeats its
 * table under two process locales, because number parsing must not depend on the decimal point in
 * force.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "Common/xUnicode.h"
#include "Common/xXMLIni.h"
#include "Rendering/Image/ImageConvertProp.h"
#include "support/ToolRun.h"

namespace qvx {
namespace {

// The process locale for one scope; the one before comes back at its end,
// whatever the test did meanwhile.
class TScopedLocale {
public:
  // A null name only queries the locale. The answer is copied into a string because later
  // setlocale calls may overwrite the buffer it points to.
  explicit TScopedLocale(const char* Name) : FOld(std::setlocale(LC_ALL, nullptr))
  {
    // On failure setlocale returns null and leaves the locale as it was, so Active() tells whether
    // the switch happened.
    FActive = std::setlocale(LC_ALL, Name) != nullptr;
  }
  ~TScopedLocale() { std::setlocale(LC_ALL, FOld.c_str()); }
  // A copy would restore the old locale a second time, at the end of its own scope.
  TScopedLocale(const TScopedLocale&) = delete;
  TScopedLocale& operator=(const TScopedLocale&) = delete;
  bool Active() const { return FActive; }

private:
  std::string FOld;
  bool FActive = false;
};

TEST(ImageConvertProperties, ResizeTextReadsPixelsAndInches)
{
  // A trailing i means inches at 96 pixels each: 4.5 x 96 = 432 and 3 x 96 = 288. The text read
  // back is in pixels, and unreadable text gives the same result as empty text.
  const struct {
    const char16_t* Text;
    TPoint Size;
    TImageResizeType Type;
    const char16_t* ReadBack;
  } cases[] = {
      {u"800 x 600", {800, 600}, irtThumbnail, u"800 x 600"},
      {u"800x600", {800, 600}, irtThumbnail, u"800 x 600"},
      {u"4.5 x 3i", {432, 288}, irtThumbnail, u"432 x 288"},  // the decimal point...
      {u"4,5 x 3i", {432, 288}, irtThumbnail, u"432 x 288"},  // ...or comma, whatever the locale writes
      {u"", {0, 0}, irtNone, u""},
      {u"wide x high", {0, 0}, irtNone, u""},
  };
  const struct {
    const char* Name;
    char DecimalPoint;
  } locales[] = {{"C.UTF-8", '.'}, {"de_DE.UTF-8", ','}};
  // Absent locales are collected and reported after the loop, so that one missing locale does not
  // keep the other from being tested.
  std::string missing;
  for (const auto& l : locales) {
    SCOPED_TRACE(l.Name);
    const TScopedLocale locale(l.Name);
    if (!locale.Active()) {
      missing += std::string(missing.empty() ? "" : ", ") + l.Name;
      continue;
    }
    ASSERT_EQ(*std::localeconv()->decimal_point, l.DecimalPoint);
    for (const auto& c : cases) {
      TImageConvertProperties job;
      job.SetResizeText(c.Text);
      EXPECT_EQ(job.Resize, c.Size) << StringToUtf8(c.Text);
      EXPECT_EQ(job.ResizeType(), c.Type) << StringToUtf8(c.Text);
      EXPECT_EQ(job.ResizeText(), c.ReadBack) << StringToUtf8(c.Text);
    }
  }
  QVX_NEED_TOOL(missing.empty(), "the locale " + missing + " (scripts/setup generates it)");
}

TEST(ImageConvertProperties, ResizeTextKeepsAChosenResizeType)
{
  TImageConvertProperties job;
  job.SetResizeType(irtStretch);
  // Resize text picks irtThumbnail only for a job without a resize type; here irtStretch must
  // survive.
  job.SetResizeText(u"640 x 480");
  EXPECT_EQ(job.ResizeType(), irtStretch);
}

TEST(ImageConvertProperties, CropTextSeparatorsGiveTheSameMargins)
{
  for (const char16_t* text : {u"1-2-3-4", u"1x2x3x4", u"1X2X3X4"}) {
    TImageConvertProperties job;
    job.SetCropText(text);
    EXPECT_EQ(job.Crop, (TRect{1, 2, 3, 4})) << StringToUtf8(text);
    EXPECT_EQ(job.CropText(), u"");
  }
  TImageConvertProperties job;
  // Margins that the text does not give become 0.
  job.SetCropText(u"5-6");
  EXPECT_EQ(job.Crop, (TRect{5, 6, 0, 0}));
}

TEST(ImageConvertProperties, NamesByTemplateAndExtensions)
{
  TImageConvertProperties job;
  job.SetConvertType(itTIF);
  EXPECT_EQ(job.GetNameByTemplate(u"/in/scan.tif", 3, 12, 0, 0), u"/in/scan.page03.tiff");
  job.FileNameTemplate = u"[Name]-%col-%row.tif";
  // Column 2 is padded to 02, and the .tif typed in the template gives way to the type's own
  // .tiff.
  EXPECT_EQ(job.GetNameByTemplate(u"/in/scan.tif", 1, 1, 2, 11), u"/in/scan-02-11.tiff");

  job.SetConvertType(itWMF);
  job.SetWMFType(iwtEMF);
  job.SetWMF_Packed(true);
  EXPECT_EQ(job.DefaultExt, u"emz");
  // The packed flag outlives the change of type, and each setter must refresh DefaultExt: emz
  // becomes wmz.
  job.SetWMFType(iwtWMF);
  EXPECT_EQ(job.DefaultExt, u"wmz");
  job.SetConvertType(itPXM);
  job.SetPXM_Type(iptPGM);
  EXPECT_EQ(job.GetFileExtension(u"a.png"), u".pgm");

  job.SetConvertType(itJPG);
  // The original extension is kept, in lower case, only if it suits the output type: .JPEG does
  // for JPG, .png does not.
  job.KeepOriginalExtension = true;
  EXPECT_EQ(job.GetFileExtension(u"a.JPEG"), u".jpeg");
  EXPECT_EQ(job.GetFileExtension(u"a.png"), u".jpg");
}

TEST(ImageConvertProperties, TransparencyBackgroundRemovesTransparency)
{
  TImageConvertProperties job;
  job.SetConvertType(itPNG);
  // Starts from another method so that the switch made by the background setter is visible.
  job.TransparencyMethod = tpmColors;
  job.SetCmdTransparencyBkgnd(u"#102030");
  EXPECT_EQ(job.TransparencyMethod, tpmNoTransparency);
  EXPECT_EQ(job.TransparencyBkgnd(), 0x302010u);  // red in the low byte
  EXPECT_EQ(job.CmdTransparencyBkgnd(), u"#102030");
}

TEST(ImageConvertProperties, PersistedByNameReadsBackEqual)
{
  TImageConvertProperties saved;
  saved.SetConvertType(itPNG);
  saved.SetResizeType(irtFit);
  saved.SetResizeText(u"320 x 200");
  saved.Orientation = -1;
  saved.Colors = ictGrayscale;
  saved.SourceFileTransparency = stpBottomRight;
  saved.PNG().Compression = 9;
  saved.CanvasSize().Enabled = true;
  saved.CanvasSize().RelativeSize = {1, 2, 3, 4};
  saved.BWMethod().Algorithm = bwThreshold;
  saved.SetJ2K_Compression(25);
  TXMLIni ini;
  ASSERT_TRUE(ini.OpenKey(u"options", true));
  saved.SaveToIni(ini);

  TImageConvertProperties loaded;
  loaded.SetConvertType(itPNG);  // the type travels apart from the options
  // Reads from the key left open by the save above; no key is opened again.
  loaded.LoadFromIni(ini);
  EXPECT_EQ(loaded.ResizeType(), irtFit);
  EXPECT_EQ(loaded.Resize, (TPoint{320, 200}));
  EXPECT_EQ(loaded.Orientation, -1);
  EXPECT_EQ(loaded.Colors, ictGrayscale);
  EXPECT_EQ(loaded.SourceFileTransparency, stpBottomRight);
  EXPECT_EQ(loaded.PNG().Compression, 9);
  EXPECT_TRUE(loaded.CanvasSize().Enabled);
  EXPECT_EQ(loaded.CanvasSize().RelativeSize, (TRect{1, 2, 3, 4}));
  EXPECT_EQ(loaded.BWMethod().Algorithm, bwThreshold);
  EXPECT_EQ(loaded.J2K_Compression(), 25);
}

}  // namespace
}  // namespace qvx
