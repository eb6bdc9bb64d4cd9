/*
 * Checks the option classes of the PDF output without writing a PDF: text as a user would type it
 * goes in through setters, and the stored fields or the text form come out. Several setters change
 * a second field too, such as a style or a switch, and these side effects are tested along with
 * the value. TPdfJob is a small owner for the options, for the cases in which they depend on the
 * type of the whole job.
 */
#include <gtest/gtest.h>

#include "Common/xUnicode.h"
#include "Converter/Core/Formats/cmPDFProp.h"

using namespace qvx;

namespace {

enum TPdfJobType { mctPDF, mctTIFF };
// The names must stand in the order of the enum, as they are matched to its values by position.
const TEnumInfo& PdfJobTypeInfo()
{
  static const TEnumInfo info{{u"mctPDF", u"mctTIFF"}};
  return info;
}

// SetConvertTypeStr comes from the base class, which doesn't know the field ConvertType; the
// property table is what connects the two. The options get the job as their owner.
class TPdfJob final : public TCustomProperties {
public:
  TPdfJob() : PDF(this) {}
  static const TPropTable& Table()
  {
    // Built once, on first use, on top of the base class's table, so the inherited properties stay
    // reachable.
    static const TPropTableOf<TPdfJob> table = [] {
      TPropTableOf<TPdfJob> t(u"TPdfJob", &TCustomProperties::Table());
      t.Field(u"ConvertType", &TPdfJob::ConvertType).Enum(PdfJobTypeInfo());
      return t;
    }();
    return table;
  }
  const TPropTable& PropTable() const override { return Table(); }
  TPdfJobType ConvertType = mctTIFF;
  TPDFFileProperties PDF;
};

}  // namespace

TEST(PDFOptions, VersionKeepsMinorVersionsTwoToSixAndOtherwiseTakesFour)
{
  struct Case {
    const char16_t* written;
    const char16_t* stored;
    int minor;
  };
  // "1.7" and "1.1" lie outside 1.2 to 1.6 and become 1.4, while a bare "5" is read as 1.5. An
  // empty text stays empty, though its minor version still counts as 4.
  for (const Case& c : {Case{u"1.7", u"1.4", 4}, Case{u"1.2", u"1.2", 2}, Case{u"5", u"1.5", 5}, Case{u"1.1", u"1.4", 4},
                        Case{u"abc", u"1.4", 4}, Case{u"1.6", u"1.6", 6}, Case{u"", u"", 4}}) {
    TPDFFileProperties pdf(nullptr);
    pdf.SetVersion(c.written);
    EXPECT_EQ(pdf.Version(), c.stored) << StringToUtf8(c.written);
    EXPECT_EQ(pdf.VersionInt(), c.minor) << StringToUtf8(c.written);
  }
}

TEST(PDFOptions, PdfaConvertTypeSelectsPdfWithPdfA)
{
  TPdfJob job;
  // "pdfa" is no name in the enum: it selects the PDF type and also switches PDFA on.
  job.SetConvertTypeStr(u"pdfa");
  EXPECT_EQ(job.ConvertType, mctPDF);
  EXPECT_TRUE(job.PDF.PDFA);
  EXPECT_TRUE(job.PDF.ShowWizardPage(u"PDFView", job));
  EXPECT_FALSE(job.PDF.ShowWizardPage(u"pdfencryption", job)) << "no encryption in PDF/A";
  job.SetConvertTypeStr(u"tiff");
  EXPECT_FALSE(job.PDF.ShowWizardPage(u"PDFView", job));
}

TEST(PDFOptions, SplitSizeTextInBinaryUnits)
{
  TPDFFileProperties pdf(nullptr);
  EXPECT_EQ(pdf.CmdSplitSize(), u"0");
  // 1,500,000 / 1,048,576 is 1.4305, shown with two decimals.
  pdf.SplitSize = 1'500'000;
  EXPECT_EQ(pdf.CmdSplitSize(), u"1.43 MB");
  pdf.SetCmdSplitSize(u"10M");
  EXPECT_EQ(pdf.SplitSize, 10'485'760);
  pdf.SetCmdSplitSize(u"512k");
  EXPECT_EQ(pdf.SplitSize, 524'288);
  // 99 * 2^30 is far above 2,147,483,647, the largest value of the field.
  pdf.SetCmdSplitSize(u"99G");
  EXPECT_EQ(pdf.SplitSize, INT32_MAX) << "a size beyond the field is capped, not wrapped";
}

TEST(PDFOptions, PasswordsSwitchEncryptionOnAndSigningNeedsFileKeyAndName)
{
  TPDFEncryptProperties encrypt;
  // An empty password doesn't switch encryption on, and the owner password alone is enough to do
  // so.
  encrypt.SetUserPassword(u"");
  EXPECT_FALSE(encrypt.IsEncrypt);
  encrypt.SetOwnerPassword(u"o");
  EXPECT_TRUE(encrypt.IsEncrypt);

  TPDFSignProperties sign;
  sign.PFXFile = u"/k.pfx";
  sign.SignName = u"Me";
  EXPECT_FALSE(sign.IsSign());
  sign.PFXPassword = u"p";
  EXPECT_TRUE(sign.IsSign());
}

TEST(PDFOptions, InfoIsSetBeyondTheProgramsName)
{
  struct TCase {
    const char* Name;
    void (*Change)(TPDFInfoProperties&);
    bool Expected;
  };
  // The name that author and creator start with doesn't count as information, and the comparison
  // heeds case, so the same name in small letters does. A changed producer by itself doesn't
  // count.
  const TCase cases[] = {
      {"defaults", [](TPDFInfoProperties&) {}, false},
      {"producer alone",
       [](TPDFInfoProperties& i) {
         i.Author.clear();
         i.Creator.clear();
         i.Producer = u"Other";
       },
       false},
      {"author Vantrel", [](TPDFInfoProperties& i) { i.Author = u"Vantrel"; }, false},
      {"creator other", [](TPDFInfoProperties& i) { i.Creator = u"Other"; }, true},
      {"author other", [](TPDFInfoProperties& i) { i.Author = u"vantrel"; }, true},
      {"title alone",
       [](TPDFInfoProperties& i) {
         i.Author.clear();
         i.Creator.clear();
         i.Producer.clear();
         i.Title = u"T";
       },
       true},
      {"subject", [](TPDFInfoProperties& i) { i.Subject = u"S"; }, true},
      {"keywords", [](TPDFInfoProperties& i) { i.Keywords = u"K"; }, true},
  };
  for (const TCase& c : cases) {
    TPDFInfoProperties info;
    c.Change(info);
    EXPECT_EQ(info.IsInfo(), c.Expected) << c.Name;
  }
}

TEST(PDFOptions, ViewDefaultAndZoomValues)
{
  TPDFViewProperties view;
  EXPECT_TRUE(view.IsDefault());
  view.PageZoom = pzm150;
  EXPECT_FALSE(view.IsDefault());
  // The fit modes have negative values, which can't be mistaken for a percentage such as 150.
  EXPECT_EQ(PDFZoomValue(pzmFitWindow), -1);
  EXPECT_EQ(PDFZoomValue(pzmFitWidth), -2);
  EXPECT_EQ(PDFZoomValue(pzm150), 150);
}

TEST(PDFContents, MarginTextsReadInTheirUnitWithEitherDecimalMark)
{
  struct Case {
    const char16_t* text;
    double inches;
  };
  // A number without a unit is taken as inches; 25.4 mm and 2.54 cm are both one inch.
  for (const Case& c : {Case{u"0,5", 0.5}, Case{u"0.5", 0.5}, Case{u"25.4mm", 1}, Case{u"2.54 cm", 1}}) {
    TPDFContentProperties toc;
    toc.SetMarginStr(cmTop, c.text);
    EXPECT_DOUBLE_EQ(toc.GetMarginIdx(cmTop), c.inches) << StringToUtf8(c.text);
  }
  TPDFContentProperties toc;
  EXPECT_THROW(toc.SetMarginStr(cmTop, u"wide"), EConvertError);
  EXPECT_EQ(toc.MarginStr(cmTop), u"0.8");
}

TEST(PDFContents, CommandFormsKeepWhatIsNoNumber)
{
  TPDFContentProperties toc;
  EXPECT_EQ(toc.CmdMargins(), u"[0.80,0.80,0.80,0.80]");
  // "x" is no number and the fourth part is absent, so both keep 0.80. Blanks and brackets around
  // the list are optional.
  toc.SetCmdMargins(u" [1,x,2.5] ");
  EXPECT_EQ(toc.CmdMargins(), u"[1.00,0.80,2.50,0.80]");
  toc.SetCmdMargins(u"0.5,0.6,0.7,0.9");
  EXPECT_EQ(toc.CmdMargins(), u"[0.50,0.60,0.70,0.90]");

  EXPECT_EQ(toc.CmdLineColor(), u"silver");
  toc.SetCmdLineColor(u"FF0000");
  EXPECT_EQ(toc.LineColor, 0x0000FFu) << "red in the low byte";

  EXPECT_EQ(toc.CmdFont(), u"[Calibri,11,black]");
  // The underline is not part of the text form, which gives name, size and colour.
  EXPECT_EQ(toc.Font().Style, unsigned{fsUnderline});
  toc.SetCmdFont(u"[Arial,14,#00FF00]");
  // A colour that has a name is written by it, even when it was given as a hex value.
  EXPECT_EQ(toc.CmdFont(), u"[Arial,14,lime]");
  toc.SetCmdFont(u"[Verdana,big,nocolour]");
  EXPECT_EQ(toc.CmdFont(), u"[Verdana,14,black]") << "the size is kept, an unknown colour is black";
  EXPECT_FALSE(toc.Font().IsSetup);
}

TEST(PDFContents, BookmarkFileCoverFileAndAssign)
{
  TPDFBookmarkProperties bookmarks;
  // An empty path leaves the bookmarks made from titles; a real one switches them to the list in
  // the file.
  bookmarks.SetBFile(u"");
  EXPECT_EQ(bookmarks.BType, btTitle);
  bookmarks.SetBFile(u"/captions.txt");
  EXPECT_EQ(bookmarks.BType, btList);
  bookmarks.SetCmdFileBookmarkFolders(false);
  // FileBookmarks is a set of flags: clearing the one for folders leaves the one for PDF
  // bookmarks.
  EXPECT_EQ(bookmarks.FileBookmarks, unsigned{fbtPDFBookmarks});
  EXPECT_TRUE(bookmarks.CmdFileBookmarkPDF());

  TPDFContentProperties toc;
  toc.Cover().SetCmdFilePath(u"/cover.pdf");
  EXPECT_EQ(toc.Cover().Style, cpsCustom);
  toc.SetMarginIdx(cmLeft, 2);
  toc.Visible = true;
  TPDFContentProperties copy;
  // The copy includes the nested cover, not just the fields of the object itself. Assigning from
  // an unrelated class throws.
  copy.Assign(toc);
  EXPECT_EQ(copy.Cover().FilePath, u"/cover.pdf");
  EXPECT_EQ(copy.GetMarginIdx(cmLeft), 2);
  EXPECT_TRUE(copy.Visible);
  EXPECT_THROW(copy.Assign(bookmarks), EConvertError);
}
