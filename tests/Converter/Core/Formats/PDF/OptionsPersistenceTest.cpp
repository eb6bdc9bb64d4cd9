/*
 * Checks that output options keep their values through a settings file and through assignment
 * between jobs. TOutputJob publishes the option objects in a property table, FillOptions moves
 * them off their initial values, and ExpectSameProperties walks the tables of two jobs and
 * compares them as text. Passwords separate the two routes: the file leaves them out, while Assign
 * carries them over. The last test covers the link through which the picture resolution reaches
 * the TIFF and JPEG options of the same job.
 */
#include <gtest/gtest.h>

#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "Common/xXMLIni.h"
#include "Converter/Core/Formats/cmPDFProp.h"
#include "Converter/Core/Formats/cmImageProp.h"
#include "Converter/Core/Formats/cmPaperProp.h"
#include "support/TempFolder.h"

using namespace qvx;
using namespace qvx::testing;

namespace {

// A job that owns one object of every output option class.
class TOutputJob final : public TCustomProperties {
public:
  // The members listed here get the job as their owner. Through that link Picture.SetDPI reaches
  // TIFF and JPEG; a picture without an owner changes only itself.
  TOutputJob()
      : Paper(this), PDF(this), TIFF(this), JPEG(this), Image(this), Picture(this), Doc(this), Text(this),
        Watermark(this)
  {
    // As the HTML options do: pages of TIFF, JPEG and image outputs can be split.
    for (TImageFormatProperties* image : {static_cast<TImageFormatProperties*>(&TIFF),
                                          static_cast<TImageFormatProperties*>(&JPEG), &Image}) {
      // The features come first, because an image object without the page-splitting feature
      // refuses that paging and stays at one long page. Without them, SetMultipage(false) in
      // FillOptions would be refused too, and that option would keep its initial value.
      image->ImageFeatures = ImageFeature(iffOneLongPage) | ImageFeature(iffBreakByPages);
      image->SetImageOptions(iffBreakByPages);
    }
  }
  static const TPropTable& Table()
  {
    using C = TOutputJob;
    // Built once, on the first call, by the lambda that initialises the static; C++ makes this
    // initialisation thread-safe. The base class's table is passed in to link the two.
    static const TPropTableOf<C> table = [] {
      TPropTableOf<C> t(u"TOutputJob", &TCustomProperties::Table());
      // Each getter returns the address of the job's own member, not a copy, so writing through it
      // changes the job. The const_cast is needed because the getter receives a const job but must
      // return a plain pointer. An option class added as a member needs a line here too:
      // ExpectSameProperties walks this table, so without one the class would go uncompared and no
      // test would fail.
      t.Add(u"Paper", [](const C& c) { return const_cast<TPaperProperties*>(&c.Paper); });
      t.Add(u"Print", [](const C& c) { return const_cast<TPrintProperties*>(&c.Print); });
      t.Add(u"PDF", [](const C& c) { return const_cast<TPDFFileProperties*>(&c.PDF); });
      t.Add(u"TOC", [](const C& c) { return const_cast<TPDFContentProperties*>(&c.TOC); });
      t.Add(u"Bookmarks", [](const C& c) { return const_cast<TPDFBookmarkProperties*>(&c.Bookmarks); });
      t.Add(u"Title", [](const C& c) { return const_cast<TPageTitle*>(&c.Title); });
      t.Add(u"TIFF", [](const C& c) { return const_cast<TTIFFileProperties*>(&c.TIFF); });
      t.Add(u"JPEG", [](const C& c) { return const_cast<TJPEGFileProperties*>(&c.JPEG); });
      t.Add(u"Image", [](const C& c) { return const_cast<TImageFormatProperties*>(&c.Image); });
      t.Add(u"Picture", [](const C& c) { return const_cast<TPictureProperties*>(&c.Picture); });
      t.Add(u"Doc", [](const C& c) { return const_cast<TDocFileProperties*>(&c.Doc); });
      t.Add(u"Text", [](const C& c) { return const_cast<TTXTFileProperties*>(&c.Text); });
      t.Add(u"Watermark", [](const C& c) { return const_cast<TWatermarkProperties*>(&c.Watermark); });
      return t;
    }();
    return table;
  }
  // Lets code that holds only a TPersistent, such as ExpectSameProperties, find this class's
  // table.
  const TPropTable& PropTable() const override { return Table(); }

  TPaperProperties Paper;
  TPrintProperties Print;
  TPDFFileProperties PDF;
  TPDFContentProperties TOC;
  TPDFBookmarkProperties Bookmarks;
  TPageTitle Title;
  TTIFFileProperties TIFF;
  TJPEGFileProperties JPEG;
  TImageFormatProperties Image;
  TPictureProperties Picture;
  TDocFileProperties Doc;
  TTXTFileProperties Text;
  TWatermarkProperties Watermark;
};

// Gives every published property of every option class a value other than its initial one.
void FillOptions(TOutputJob& job)
{
  // A property lost on the way falls back to its initial value, and the comparison notices this
  // only if the value set here is different. Keep to that when adding a property.
  TPaperProperties& paper = job.Paper;
  paper.SetSize(papLetter);
  paper.SetOrientation(poLandscape);
  paper.SetOptions(ppoFitToWidth | ppoAutoRotate);
  paper.SetUnits(puMM);
  paper.SetMarginStr(pmTop, u"1.5");
  // One margin is a bare number and the other carries its unit, so both ways of writing are used.
  paper.SetMarginStr(pmLeft, u"10mm");
  paper.SetCommentMarginStr(pmBottom, u"0.7");
  // The print options have a paper object of their own, which takes the custom size while the
  // job's paper uses a named one.
  TPaperProperties& custom = job.Print.Paper();
  custom.SetOrientation(poLandscape);
  custom.SetCustomPaperSizeStr(u"5x7");
  job.Print.Printer = u"office";
  job.Print.Copies = 3;
  job.Print.Interval = piSelectedPages;
  job.Print.SelectedPages = u"1-2";

  TPDFFileProperties& pdf = job.PDF;
  pdf.PDFA = true;
  pdf.SetVersion(u"1.6");
  pdf.Sign().PFXFile = u"/keys/me.pfx";
  pdf.Sign().PFXPassword = u"pfx-secret";
  pdf.Sign().Location = u"Here";
  pdf.Sign().Contact = u"me@example.org";
  pdf.Sign().Reason = u"Approved";
  pdf.Sign().SignName = u"Me";
  pdf.Encrypt().UserPermissions = eupPrint | eupCopy;
  // The passwords here and the PFX one above are distinct texts, so the search of the saved file
  // can tell which of them got out.
  pdf.Encrypt().SetOwnerPassword(u"owner-secret");
  pdf.Encrypt().SetUserPassword(u"user-secret");
  pdf.Encrypt().Strength = es256AES;
  pdf.Info().Title = u"Mail";
  pdf.Info().Author = u"A. Author";
  pdf.Info().Keywords = u"k";
  pdf.Info().Subject = u"s";
  pdf.Info().Creator = u"c";
  pdf.Info().Producer = u"p";
  pdf.Compression = hcFastest;
  pdf.Options = poLinearized | poNoSearchable;
  pdf.FontEmbedding = feSubset;
  pdf.View().PageLayout = plTwoColumnsOddLeft;
  pdf.View().PageMode = ppmShowOutlines;
  pdf.View().PageZoom = pzm150;
  pdf.SplitSize = 1'500'000;

  TPDFContentProperties& toc = job.TOC;
  toc.LineStyle = lsSolid;
  toc.LineColor = 0x123456;
  toc.Font().SetFontCmd(u"[Georgia,13,teal]");
  toc.Font().Style = fsBold;
  toc.Font().PDFEmbedding = true;
  toc.Visible = true;
  toc.AddOddPage = true;
  toc.Cover().Style = cpsFirstPage;
  toc.Cover().FilePath = u"/cover.pdf";
  toc.SetMarginStr(cmTop, u"0.5");
  toc.SetMarginStr(cmRight, u"20mm");
  job.Bookmarks.BType = btFile;
  job.Bookmarks.FileBookmarks = fbtNoFileName;

  TPageTitle& title = job.Title;
  TCommentProperties& header = title.Header();
  header.TextOptions = 0;
  header.SetVisible(false);
  header.Image().FileName = u"/logo.png";
  header.Image().SetSizeStr(u"1.5,2");
  header.Image().Position = cpRight;
  header.Image().SetMarginsStr(u"0.1,0.2");
  header.Image().Enabled = false;
  header.SetMarginsStr(u"0.3x0.4");
  header.CmdBlock().Font().SetFontCmd(u"[Arial,14,red]");
  header.CmdBlock().Font().Style = fsItalic;
  header.CmdBlock().Font().PDFEmbedding = true;
  header.CmdBlock().Text = u"[page] of [pages]";
  // The block gets its font and text first and is then moved to the right. The file test relies on
  // this: it expects the text at the right and no block in the centre.
  header.SetCmdPosition(cpRight);
  title.Footer().CmdBlock().Text = u"Footer";
  title.Numeration().SetStart(7);
  title.Numeration().SetContinuePrevDoc(true);
  title.Numeration().Len = 3;
  title.Numeration().ContinuePrevSession = true;
  title.Numeration().FileIndex = 2;
  title.Numeration().StartFileIndex = 0;
  title.BatesNumbering = true;

  TTIFFileProperties& tiff = job.TIFF;
  tiff.SetMultipage(false);
  tiff.Compression = ioTIFF_G4FAX;
  tiff.PhotometInterpret = ioTIFF_WHITEISZERO;
  tiff.JPEGColorSpace = ioJPEG_GRAYLEV;
  tiff.JPEGQuality = 60;
  tiff.Colors = tctBW;
  tiff.OnePageWidth = 800;
  tiff.Mosaic().Width = 640;
  tiff.Mosaic().Height = 480;
  tiff.Mosaic().Background = 0x00FF00;
  job.JPEG.SetQuality(55);
  job.JPEG.SetSmoothing(3);
  job.JPEG.ColorSpace = ioJPEG_RGB;
  // The constructor set this object to split pages, so one long page is the changed value here.
  job.Image.SetImageOptions(iffOneLongPage);
  // Also sets the resolution of TIFF and JPEG through the shared owner, which is why neither is
  // given one above.
  job.Picture.SetDPI(150);
  job.Picture.Width = 800;
  job.Picture.Height = 600;
  job.Picture.StoreSize = true;
  job.Picture.SizeType = pstSize;
  job.Doc.CombineOptions = cdoEveryFileNewPage;
  job.Text.CodePage = tcpANSI;
  job.Text.Justify = false;
  job.Text.WordWrap = false;
  job.Text.Font().SetName(u"Consolas");
  job.Text.Font().SetSize(12);
  job.Text.Font().SetCharSpacing(1);
  job.Text.Font().SetStyleStr(u"bi");

  TWatermarkProperties& mark = job.Watermark;
  mark.Text = u"Draft [date:yyyy]";
  mark.Range = u"1-3";
  mark.Rotate = 45;
  // The image need not exist, since only its path is compared.
  mark.ImageFile = u"/none.png";
  mark.Transparency = 30;
  mark.SetFontCmd(u"[Arial,30,red]");
  mark.HorizPos = whpCenter;
  mark.VertPos = wvpBottom;
  mark.SetMarginsCmd(u"[5,6,7,8]");
}

// Every published property of a and b, objects followed, reads the same.
void ExpectSameProperties(const TPersistent& a, const TPersistent& b, bool withSecrets, const std::string& path)
{
  // The entries of a's table are applied to both objects, so a and b must be of the same class.
  for (const TPropInfo& info : a.PropTable().Props()) {
    const std::string name = path + "." + StringToUtf8(info.Name);
    if (info.Kind == tkClass) {
      const TPersistent* left = std::get<TPersistent*>(info.Get(a));
      const TPersistent* right = std::get<TPersistent*>(info.Get(b));
      // An object missing on one side only is a difference. After this check both pointers are
      // null or both are set, so testing the left one is enough. ASSERT leaves only this call, and
      // the callers go on with their remaining properties.
      ASSERT_EQ(left == nullptr, right == nullptr) << name;
      // The path grows with each level, for example job.PDF, so a failure names the exact
      // property.
      if (left) ExpectSameProperties(*left, *right, withSecrets, name);
    } else if (withSecrets || !info.Has(pfSecret)) {
      EXPECT_EQ(StringToUtf8(GetPropText(a, info)), StringToUtf8(GetPropText(b, info))) << name;
    }
  }
}

}  // namespace

TEST(OutputOptions, EveryPublishedPropertyRoundTripsThroughTheSettingsFile)
{
  TempFolder temp;
  const String file = temp / u"job.xml";
  TOutputJob job;
  FillOptions(job);
  {
    TOutputJob fresh;
    // Guards against an empty proof: if the filled header read the same as a fresh one, losing it
    // in the file would go unnoticed.
    ASSERT_NE(StringToUtf8(GetPropText(fresh.Title.Header(), *FindPropInfo(fresh.Title.Header(), u"CmdText"))),
              StringToUtf8(GetPropText(job.Title.Header(), *FindPropInfo(job.Title.Header(), u"CmdText"))));
    // The writer lives only in this block, and Flush must succeed before the file is read back
    // below.
    TXMLIni ini(file);
    ini.OpenKey(u"properties", true);
    job.SaveToIni(ini);
    ASSERT_TRUE(ini.Flush());
  }
  // Reads at most 1 << 20 = 1,048,576 bytes, so in a longer file the search would cover only the
  // beginning.
  const std::string written = ReadFileHead(file, 1 << 20);
  for (const char* secret : {"owner-secret", "user-secret", "pfx-secret", "OwnerPassword", "PFXPassword"})
    EXPECT_EQ(written.find(secret), std::string::npos) << secret;

  TOutputJob loaded;
  TXMLIni ini(file);
  // Passing false opens the key without creating it, so this fails if the save wrote no properties
  // key.
  ASSERT_TRUE(ini.OpenKey(u"properties", false));
  loaded.LoadFromIni(ini);
  // Secrets are left out of this comparison because the file does not hold them; the next two
  // checks expect them empty.
  ExpectSameProperties(job, loaded, false, "job");
  EXPECT_EQ(loaded.PDF.Encrypt().OwnerPassword(), u"");
  EXPECT_EQ(loaded.PDF.Sign().PFXPassword, u"");
  EXPECT_EQ(loaded.Title.Header().Block(cpRight)->Text, u"[page] of [pages]");
  // With the check before it, this shows that the position was loaded along with the text.
  EXPECT_EQ(loaded.Title.Header().Block(cpCenter), nullptr);
}

TEST(OutputOptions, ACopyBetweenJobsKeepsEveryPropertyAndThePasswords)
{
  TOutputJob job;
  FillOptions(job);
  TOutputJob copy;
  copy.Assign(job);
  ExpectSameProperties(job, copy, true, "job");
  // Compared with literals, because the comparison of the two jobs would also pass if both
  // passwords were empty.
  EXPECT_EQ(copy.PDF.Encrypt().OwnerPassword(), u"owner-secret");
  EXPECT_EQ(copy.PDF.Encrypt().UserPassword(), u"user-secret");
  EXPECT_EQ(copy.PDF.Sign().PFXPassword, u"pfx-secret");
}

TEST(OutputOptions, PictureResolutionIsAlsoTheTiffAndJpegResolution)
{
  TOutputJob job;
  job.Picture.SetDPI(150);
  EXPECT_EQ(job.TIFF.DPI(), 150);
  // The value passed on by the picture counts as the user's choice for the TIFF, just as a direct
  // SetDPI does.
  EXPECT_TRUE(job.TIFF.IsUserDPI());
  EXPECT_EQ(job.JPEG.DPI, 150);
  // Without an owner there is nothing to pass the value on to, and the picture simply keeps it.
  TPictureProperties alone(nullptr);
  alone.SetDPI(72);
  EXPECT_EQ(alone.DPI(), 72);
}
