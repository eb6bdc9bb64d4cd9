/*
 * Checks the option objects for image, TIFF, JPEG, picture, font and watermark output one at a
 * time, without a whole conversion. Objects that take an owner get nullptr, so no other option can
 * affect the result. Where a wizard page depends on the output type, a small job class supplies
 * it. Many tests keep writing to one object, so a check often relies on the state left by the
 * lines before it.
 */
#include <gtest/gtest.h>

#include "Common/xDateFormat.h"
#include "Common/xDateTime.h"
#include "Common/xUnicode.h"
#include "Converter/Core/Formats/cmImageProp.h"
#include "support/TempFolder.h"

using namespace qvx;
using namespace qvx::testing;

namespace {

class TTypedJob final : public TCustomProperties {
public:
  explicit TTypedJob(String Type) : FType(std::move(Type)) {}
  String GetConvertTypeCmd() const override { return FType; }

private:
  String FType;
};

}  // namespace

TEST(ImageOptions, PagingFollowsTheFeaturesOfTheFormat)
{
  TImageFormatProperties image(nullptr);
  image.SetImageOptions(iffMosaic);
  EXPECT_EQ(image.ImageOptions(), iffOneLongPage) << "mosaic is refused without that feature";
  // Refused without an error: the object stays at one long page, so both readings still describe
  // that.
  image.SetCmdBreakByPages(true);
  EXPECT_FALSE(image.CmdBreakByPages());
  EXPECT_TRUE(image.CmdMakeOneFile());
  // Adds the two feature bits, after which the same kinds of write take effect.
  image.ImageFeatures |= ImageFeature(iffBreakByPages) | ImageFeature(iffMosaic);
  // Declining one file means splitting by pages, as both Cmd options are views of the one paging
  // value.
  image.SetCmdMakeOneFile(false);
  EXPECT_EQ(image.ImageOptions(), iffBreakByPages);
  image.SetImageOptions(iffMosaic);
  EXPECT_EQ(image.ImageOptions(), iffMosaic);

  TTIFFileProperties tiff(nullptr);
  tiff.SetMultipage(false);
  EXPECT_TRUE(tiff.Multipage()) << "a TIFF that cannot be split stays one file per document";
  tiff.ImageFeatures |= ImageFeature(iffBreakByPages);
  tiff.SetMultipage(false);
  EXPECT_FALSE(tiff.Multipage());
}

TEST(ImageOptions, WizardPagesByConvertTypeAndCompression)
{
  TTypedJob tiffJob(u"TIFF"), jpegJob(u"jpg"), pdfJob(u"PDF");
  TImageFormatProperties image(nullptr);
  EXPECT_TRUE(image.ShowWizardPage(u"ImageSize", jpegJob));
  EXPECT_FALSE(image.ShowWizardPage(u"imagepages", jpegJob));
  EXPECT_FALSE(image.ShowWizardPage(u"ImageSize", pdfJob));

  TTIFFileProperties tiff(nullptr);
  EXPECT_FALSE(tiff.ShowWizardPage(u"TIFFJPEGQuality", jpegJob));
  EXPECT_TRUE(tiff.ShowWizardPage(u"TIFFPhotometInterpret", tiffJob));
  EXPECT_FALSE(tiff.ShowWizardPage(u"TIFFJPEGQuality", tiffJob));
  // G4 fax is black and white, which takes away the photometric page that was shown before.
  tiff.Compression = ioTIFF_G4FAX;
  EXPECT_TRUE(tiff.IsBW());
  EXPECT_FALSE(tiff.ShowWizardPage(u"tiffphotometinterpret", tiffJob));
  // JPEG compression brings in the quality and colour space pages. Grayscale then removes the
  // colour space page while the compression stays the same.
  tiff.Compression = ioTIFF_JPEG;
  EXPECT_TRUE(tiff.ShowWizardPage(u"TIFFJPEGQuality", tiffJob));
  EXPECT_TRUE(tiff.ShowWizardPage(u"TIFFJPEGColorSpace", tiffJob));
  tiff.Colors = tctGrayscale;
  EXPECT_FALSE(tiff.ShowWizardPage(u"TIFFJPEGColorSpace", tiffJob));

  TPictureProperties picture(nullptr);
  TTypedJob pngJob(u"png");
  EXPECT_TRUE(picture.ShowWizardPage(u"PictureSize", pngJob));
  EXPECT_FALSE(picture.ShowWizardPage(u"PictureSize", pdfJob));
  EXPECT_FALSE(picture.ShowWizardPage(u"Other", tiffJob));
}

TEST(ImageOptions, ResolutionsTheUserChose)
{
  TTIFFileProperties tiff(nullptr);
  // InitDPI supplies a starting value that does not count as the user's choice; SetDPI does count.
  tiff.InitDPI(200);
  EXPECT_FALSE(tiff.IsUserDPI());
  tiff.SetDPI(150);
  EXPECT_TRUE(tiff.IsUserDPI());
  TJPEGFileProperties jpeg(nullptr);
  EXPECT_TRUE(jpeg.QualitySet) << "the constructor writes quality and smoothing";
  EXPECT_EQ(jpeg.Quality(), 80);
  EXPECT_TRUE(jpeg.IsUserDPI());
  // Zero stands for no resolution chosen.
  jpeg.DPI = 0;
  EXPECT_FALSE(jpeg.IsUserDPI());
}

TEST(PictureOptions, SizeTextsAndInitialSize)
{
  struct Case {
    const char16_t* text;
    int width, height;
  };
  // The sides start unequal, 40 and 50, to show where a missing number comes from: it is the old
  // height. So 800X gives 800x50, and empty text gives 50x50, not 40x50. A single number sets both
  // sides.
  for (const Case& c : {Case{u"1024", 1024, 1024}, Case{u"800x600", 800, 600}, Case{u"800X", 800, 50},
                        Case{u"", 50, 50}, Case{u"big", 50, 50}}) {
    TPictureProperties picture(nullptr);
    picture.Width = 40;
    picture.Height = 50;
    picture.SetSizeCmd(c.text);
    EXPECT_EQ(picture.Width, c.width) << StringToUtf8(c.text);
    EXPECT_EQ(picture.Height, c.height) << StringToUtf8(c.text);
    EXPECT_EQ(picture.SizeType, pstSize);
  }
  TPictureProperties picture(nullptr);
  // The height comes before the width: 8.5 * 150 = 1275 wide and 11 * 150 = 1650 high.
  picture.InitSize(150, 11, 8.5);
  EXPECT_EQ(picture.Width, 1275);
  EXPECT_EQ(picture.Height, 1650);
  EXPECT_EQ(picture.SizeCmd(), u"") << "only a size chosen as a size reads back";
  picture.SizeType = pstSize;
  EXPECT_EQ(picture.SizeCmd(), u"1275x1650");
}

TEST(TextOptions, StyleLettersAndChangesSwitchTheFontOn)
{
  TTextFont font;
  // Letters are taken in either case and order but read back in a fixed order, so ub becomes BU.
  font.SetStyleStr(u"ub");
  EXPECT_EQ(font.Style(), unsigned{fsUnderline | fsBold});
  EXPECT_EQ(font.StyleStr(), u"BU");
  EXPECT_TRUE(font.Enabled);
  TTextFont same;
  same.SetName(u"Courier New");
  same.SetSize(10);
  EXPECT_FALSE(same.Enabled) << "writing the value it has changes nothing";
  same.SetCharSpacing(2);
  EXPECT_TRUE(same.Enabled);
}

TEST(Watermark, CaptionFillsMacrosAndMakesAFileNameSafeText)
{
  TWatermarkProperties mark(nullptr);
  // The file caption loses only its last extension, so Report.final remains. Colon and slash
  // become underscores, and the unknown macro vanishes, which leaves the trailing blank in the
  // expected text.
  mark.Text = u"[file caption] [date:yyyy] a:b/c [other]";
  EXPECT_EQ(mark.Caption(u"/in/Report.final.eml"), u"Report.final " + FormatDateTime(u"yyyy", Now()) + u" a_b_c ");
  mark.Text = u"[File Name]";
  EXPECT_EQ(mark.Caption(u"/in/x.eml"), u"x.eml");
}

TEST(Watermark, VisibleNeedsTextOrAnExistingImage)
{
  TempFolder temp;
  TWatermarkProperties mark(nullptr);
  EXPECT_FALSE(mark.Visible());
  mark.Text = u"  ";
  EXPECT_FALSE(mark.Visible());
  mark.ImageFile = temp / u"missing.png";
  EXPECT_FALSE(mark.Visible());
  // Joining with / only forms a path, while File puts a file there, and that makes the mark
  // visible.
  mark.ImageFile = temp.File(u"mark.png");
  EXPECT_TRUE(mark.Visible());
  mark.SetVisible(false);
  EXPECT_FALSE(mark.Visible());
  // Hiding the mark leaves its content in place, so it still counts as watermarked.
  EXPECT_TRUE(mark.IsWatermarked());
  TTypedJob tif(u"TIF"), html(u"HTML");
  EXPECT_TRUE(mark.ShowWizardPage(u"Watermark", tif));
  EXPECT_FALSE(mark.ShowWizardPage(u"Watermark", html));
}

TEST(Watermark, MarginAndFontTextsKeepWhatIsNoNumber)
{
  TWatermarkProperties mark(nullptr);
  EXPECT_EQ(mark.MarginsCmd(), u"[10,10,10,10]");
  // Blanks separate as commas do, so x is the second entry. It is no number, so that margin keeps
  // its 10.
  mark.SetMarginsCmd(u"[5, x 7,8]");
  EXPECT_EQ(mark.MarginsCmd(), u"[5,10,7,8]");
  mark.SetMarginsCmd(u"1 2 3 4");
  EXPECT_EQ(mark.MarginsCmd(), u"[1,2,3,4]");
  // The top margin is the second entry, which the line before set to 2.
  mark.SetMarginStr(wmTop, u"2.5");
  EXPECT_EQ(mark.MarginStr(wmTop), u"2") << "whole numbers only";
  mark.SetMarginStr(wmTop, u" 12 ");
  EXPECT_EQ(mark.GetMarginIdx(wmTop), 12);

  EXPECT_EQ(mark.FontCmd(), u"[Tahoma,10,black]");
  mark.SetFontCmd(u"[Arial,20,navy]");
  EXPECT_EQ(mark.FontCmd(), u"[Arial,20,navy]");
  // An empty colour is not kept as the old one: navy turns to black.
  mark.SetFontCmd(u"[Arial,20,]");
  EXPECT_EQ(mark.FontCmd(), u"[Arial,20,black]") << "an empty colour is black";
  EXPECT_FALSE(mark.Font().IsSetup);
}
