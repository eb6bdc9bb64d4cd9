/*
 * Checks the option object of an HTML conversion, from its initial values and the texts it accepts
 * to the settings that one option changes in another. Most tests walk a table of cases and build a
 * fresh object for each row, so no row inherits state from the row before. Options are reached by
 * setter or by published name, through FindPropInfo, SetPropText and GetPropText. The printer
 * list, the canvas probe and DefaultFolder live outside the option object, so a test that replaces
 * one must also undo it: scoped objects do this for the first two, a saved copy for the folder.
 */
#include <gtest/gtest.h>

#include <string>

#include "Common/xUnicode.h"
#include "Converter/Core/Formats/cmHTMLProp.h"
#include "Converter/Core/PrinterList.h"
#include "html/canvas/htCanvasClass.h"

using namespace qvx;

namespace {

// Lets expected values be plain literals and makes a failed check print readable text.
std::string U8(const String& s) { return StringToUtf8(s); }

// Installs a printer list for the life of the object.
class TFakePrinters {
public:
  // The braces in the tests give the printer names and then the index of the default printer, with
  // -1 for none.
  explicit TFakePrinters(TPrinterList List)
  {
    // The lambda keeps its own copy of the list, because the constructor's argument is gone by the
    // time the source is asked. Each call copies it again, so a caller may change what it
    // receives.
    SetPrinterListSource([List](TPrinterList& Out) {
      Out = List;
      return true;
    });
  }
  // Runs on an early return from a failed ASSERT too, so later tests do not see these printers.
  ~TFakePrinters() { SetPrinterListSource(nullptr); }
};

// Installs a screen canvas probe with a fixed answer for the life of the object.
class TFakeProbe {
public:
  explicit TFakeProbe(bool Supported)
  {
    html::SetScreenCanvasProbe([Supported] { return Supported; });
  }
  ~TFakeProbe() { html::SetScreenCanvasProbe(nullptr); }
};

TEST(HTMLOptions, TextOptions)
{
  struct Case {
    const char16_t* Prop;
    const char16_t* Written;
    const char16_t* Read;
  };
  // The rows show how written text is normalised. Items read back in a fixed order, unknown ones
  // are dropped, and a list with no item left falls back to text. The resolution is clamped to
  // 50..1200, so 20 reads 50 and 5000 reads 1200. A colour that has a name reads as that name, and
  // bare hex digits gain a #.
  const Case cases[] = {
      {u"RenderItemsStr", u"[images, text]", u"text,images"},
      {u"RenderItemsStr", u"IMAGES", u"images"},
      {u"RenderItemsStr", u" shapes ,bogus", u"shapes"},
      {u"RenderItemsStr", u"[ ]", u"text"},
      {u"RenderItemsStr", u"", u"text"},
      {u"PageHeader", u"NULL", u""},
      {u"PageHeader", u"None", u""},
      {u"PageFooter", u"empty", u""},
      {u"PageFooter", u"Page [page]", u"Page [page]"},
      {u"PDFImageDPI", u"20", u"50"},
      {u"PDFImageDPI", u"5000", u"1200"},
      {u"PDFImageDPI", u"300", u"300"},
      {u"BackgroundColor", u"#FF0000", u"red"},
      {u"BackgroundColor", u"123456", u"#123456"},
  };
  for (const Case& c : cases) {
    THTMLConvertProperties props;
    const TPropInfo* info = FindPropInfo(props, c.Prop);
    // Info is dereferenced below, so an unknown name has to end the test here and not merely
    // record a failure.
    ASSERT_NE(info, nullptr) << U8(c.Prop);
    SetPropText(props, *info, c.Written);
    EXPECT_EQ(U8(GetPropText(props, *info)), U8(c.Read)) << U8(c.Prop) << " := " << U8(c.Written);
  }
}

TEST(HTMLOptions, InitialValues)
{
  THTMLConvertProperties props;
  EXPECT_EQ(U8(props.RenderItemsStr()), "text,images");
  EXPECT_EQ(U8(props.BackgroundColor()), "white");
  EXPECT_EQ(props.ConvertType(), htDOC);
  EXPECT_EQ(U8(props.DefaultExt), "doc");
  EXPECT_EQ(props.PDFImageDPI(), 600);
  EXPECT_FALSE(props.DisableINet);
  // Tested by mask, since other bits may be set beside it. The option has to be both on and listed
  // as available, and these are two separate sets.
  EXPECT_NE(props.Paper().Options() & ppoAutoRotate, 0u);
  EXPECT_NE(props.Paper().AvailableOptions & ppoAutoRotate, 0u);
  // Paging and Multipage are separate answers: a new TIFF is split by pages and is multipage as
  // well.
  EXPECT_EQ(props.TIFF().ImageOptions(), iffBreakByPages);
  EXPECT_TRUE(props.TIFF().Multipage());
  EXPECT_EQ(props.TIFF().Compression, ioTIFF_G4FAX);
  EXPECT_EQ(props.JPEG().ImageOptions(), iffBreakByPages);
  EXPECT_EQ(props.Image().ImageOptions(), iffBreakByPages);
  EXPECT_EQ(props.Picture().SizeType, pstSize);
  EXPECT_EQ(U8(props.TOC().Font().FontCmd()), "[Calibri,11,black]");
  EXPECT_EQ(props.TOC().Font().Style, static_cast<TFontStyles>(fsUnderline));
  EXPECT_EQ(props.TOC().LineColor, 0xC0C0C0u);
  EXPECT_NE(props.PropertyOptions() & potControlCombine, 0u);  // not combining
}

// SetConvertType does more than store the type: it also picks the extension, embeds fonts in full
// for XPS and makes a JPG one long page.
TEST(HTMLOptions, OutputTypeSetsExtensionAndEffects)
{
  struct Case {
    THTMLConvertType Type;
    const char* Ext;
  };
  // The extension is not always the name of the type: htXLS gives xlsx, htPrint gives prn, and
  // both text types give txt.
  const Case cases[] = {{htDOC, "doc"},   {htPDF, "pdf"},   {htXLS, "xlsx"},  {htJPG, "jpg"},    {htTIFF, "tiff"},
                        {htGIF, "gif"},   {htPNG, "png"},   {htTXT, "txt"},   {htTXTW, "txt"},   {htRTF, "rtf"},
                        {htEMF, "emf"},   {htPrint, "prn"}, {htSVG, "svg"},   {htHTML, "html"},  {htXHTML, "xhtml"},
                        {htODT, "odt"},   {htXPS, "xps"},   {htEML, "eml"}};
  for (const Case& c : cases) {
    THTMLConvertProperties props;
    props.SetConvertType(c.Type);
    EXPECT_EQ(U8(props.DefaultExt), c.Ext) << c.Type;
    EXPECT_EQ(props.PDF().FontEmbedding, c.Type == htXPS ? feFull : feNone) << c.Type;
    EXPECT_EQ(props.JPEG().ImageOptions(), c.Type == htJPG ? iffOneLongPage : iffBreakByPages) << c.Type;
  }
}

// The canvas follows the screen canvas's probe, except where only the plain canvas can do.
TEST(HTMLOptions, CanvasFollowsTheProbeButEMFAndCombiningForcePlain)
{
  {
    // Confined to its own block so that it is destroyed before the second probe is installed. If
    // it lived longer, its destructor would clear the second probe too.
    const TFakeProbe probe(false);
    EXPECT_EQ(THTMLConvertProperties().HCLMode(), hclGDI);
  }
  const TFakeProbe probe(true);
  THTMLConvertProperties props;
  EXPECT_EQ(props.HCLMode(), hclDX);
  props.SetConvertType(htPDF);
  EXPECT_EQ(props.HCLMode(), hclDX);
  props.SetConvertType(htEMF);
  EXPECT_EQ(props.HCLMode(), hclGDI);

  // The type stays at its initial value here, so the plain canvas can only come from combining.
  THTMLConvertProperties combined;
  combined.SetCombineFiles(true);
  EXPECT_EQ(combined.HCLMode(), hclGDI);
}

TEST(HTMLOptions, CombineControl)
{
  struct Case {
    bool Combine;
    THTMEngine Engine;
    THTMLConvertType Type;
    bool Controlled;  // potControlCombine
  };
  // In these rows the flag is set whenever files are not combined. When they are, only Chrome with
  // PDF keeps it: Chrome with DOC and the internal engine with PDF both lose it.
  const Case cases[] = {
      {true, hteInternal, htPDF, false}, {true, hteChrome, htPDF, true},  {true, hteChrome, htDOC, false},
      {true, hteHCL, htRTF, false},      {false, hteInternal, htPDF, true}, {false, hteChrome, htDOC, true},
  };
  for (const Case& c : cases) {
    // Each order of writing gives the same answer.
    THTMLConvertProperties first;
    // The flag depends on all three settings. The second object gets them in reverse, which
    // exposes a setter that fails to work the flag out again.
    first.SetCombineFiles(c.Combine);
    first.SetEngine(c.Engine);
    first.SetConvertType(c.Type);
    THTMLConvertProperties last;
    last.SetConvertType(c.Type);
    last.SetEngine(c.Engine);
    last.SetCombineFiles(c.Combine);
    for (const THTMLConvertProperties* props : {&first, &last})
      EXPECT_EQ((props->PropertyOptions() & potControlCombine) != 0, c.Controlled)
          << c.Combine << " " << c.Engine << " " << c.Type;
  }
  // A header or footer file needs the internal engine.
  THTMLConvertProperties props;
  props.SetEngine(hteChrome);
  // An empty name counts as no file and leaves Chrome chosen. The engine is set before both names,
  // so the later change to the internal engine comes from the footer setter.
  props.SetHeaderFileName(u"");
  EXPECT_EQ(props.Engine(), hteChrome);
  props.SetFooterFileName(u"/tmp/footer.html");
  EXPECT_EQ(props.Engine(), hteInternal);
}

TEST(HTMLOptions, PrinterSelection)
{
  {
    THTMLConvertProperties props;
    // This block runs before the fake list is installed; the name reads empty and no name can be
    // chosen.
    EXPECT_EQ(U8(props.PrinterName()), "");  // no printers
    EXPECT_THROW(props.SetPrinterName(u"Any"), EInvalidPrinter);
  }
  // HP_Color_2 stands before HP_Color on purpose. A search that took the first name containing
  // hp_color would stop at HP_Color_2, so the row that expects HP_Color shows that equal names are
  // tried first.
  const TFakePrinters printers({{u"Office_Laser", u"HP_Color_2", u"\\\\srv\\Lab", u"HP_Color"}, 1});
  THTMLConvertProperties props;
  EXPECT_EQ(U8(props.PrinterName()), "HP_Color_2");  // the default printer
  struct Case {
    const char16_t* Written;
    const char* Current;
  };
  const Case cases[] = {
      {u"office_laser", "Office_Laser"},  // equal in any case
      {u"hp_color", "HP_Color"},          // equal wins over containing
      {u"COLOR", "HP_Color_2"},           // else the first containing it
      {u"\\\\srv\\Lab", "\\\\srv\\Lab"},  // a network name is looked up like any other
  };
  for (const Case& c : cases) {
    props.SetPrinterName(c.Written);
    EXPECT_EQ(U8(props.PrinterName()), c.Current) << U8(c.Written);
  }
  // Sets a known selection, Office_Laser, so the last check can show that a refused name leaves
  // the earlier one in place.
  props.SetPrinterName(u"Office");
  try {
    props.SetPrinterName(u"Nowhere");
    // Reached only if nothing was thrown. ADD_FAILURE records the failure and lets the test go on.
    ADD_FAILURE() << "an unknown printer was taken";
  } catch (const EInvalidPrinter& e) {
    EXPECT_EQ(U8(e.Message()), "Invalid Printer: Nowhere");
  }
  EXPECT_EQ(U8(props.PrinterName()), "Office_Laser");
}

TEST(HTMLOptions, NoDefaultPrinterReadsAsNoneSelected)
{
  // Printers without a default read differently from no printers at all, where the name is empty.
  const TFakePrinters printers({{u"Office_Laser"}, -1});
  EXPECT_EQ(U8(THTMLConvertProperties().PrinterName()), "<no printer selected>");
}

TEST(HTMLOptions, ConvertTypeTexts)
{
  THTMLConvertProperties props;
  // URL sets a flag and leaves the output type at its initial DOC, whereas PDFA stands for two
  // settings, the PDF type and the PDFA flag.
  props.SetConvertTypeStr(u"URL");
  EXPECT_TRUE(props.IsConvertURL());
  EXPECT_EQ(props.ConvertType(), htDOC);
  props.SetConvertTypeStr(u"PDFA");
  EXPECT_EQ(props.ConvertType(), htPDF);
  EXPECT_TRUE(props.PDF().PDFA);
}

TEST(HTMLOptions, WebAddressNamesTheDestination)
{
  // A failed EXPECT does not leave the test, so the restore on the last line is still reached.
  const String saved = DefaultFolder;
  DefaultFolder = u"/out";
  struct Case {
    const char16_t* Source;
    const char* Destination;
  };
  // Path steps are joined with underscores and the query is dropped, so docs/page.html becomes
  // docs_page.pdf. Without a path the host gives the name. The third result equals
  // a_.._.._etc_passwd with everything from its last dot replaced by .pdf.
  const Case cases[] = {
      {u"https://example.com/docs/page.html?x=1&y=2", "/out/docs_page.pdf"},
      {u"HTTP://example.com/", "/out/example.pdf"},
      // No step of the address leaves the folder.
      {u"http://example.com/a/../../etc/passwd", "/out/a_.._..pdf"},
  };
  for (const Case& c : cases) {
    THTMLConvertProperties props;
    // Type and source come before InitDestination, because the name takes its extension from the
    // one and its stem from the other.
    props.SetConvertType(htPDF);
    props.List().Add(c.Source);
    EXPECT_TRUE(props.InitDestination());
    EXPECT_EQ(U8(props.Destination()), c.Destination) << U8(c.Source);
  }
  DefaultFolder = saved;
}

TEST(HTMLOptions, WizardPages)
{
  struct Case {
    THTMLConvertType Type;
    const char16_t* Page;
    bool Shown;
  };
  const Case cases[] = {
      {htPDF, u"PDFCompression", false}, {htPDF, u"Header", true},      {htDOC, u"footer", false},
      {htTIFF, u"JPEGPages", true},      {htTIFF, u"PaperSize", true},  {htJPG, u"PaperSize", false},
      {htGIF, u"PaperSize", false},      {htPNG, u"paperMargins", false},
  };
  for (const Case& c : cases) {
    THTMLConvertProperties props;
    props.SetConvertType(c.Type);
    EXPECT_EQ(props.ShowWizardPage(c.Page), c.Shown) << c.Type << " " << U8(c.Page);
  }
  // A JPEG output split into pages shows the paper.
  THTMLConvertProperties props;
  // The order matters: choosing JPG sets one long page, which hides the paper, so paging written
  // before the type would be overwritten.
  props.SetConvertType(htJPG);
  props.JPEG().SetImageOptions(iffBreakByPages);
  EXPECT_TRUE(props.ShowWizardPage(u"PaperSize"));
}

TEST(HTMLOptions, WizardFlags)
{
  struct Case {
    int Files;
    THTMLConvertType Type;
    bool Combi, File, TIFFile, Folder, ImagePages;
  };
  // In each row exactly one of the four destination flags is set. One PDF asks for a file and
  // several for a combination, TIFF has a flag of its own, and PNG, SVG and EMF ask for a folder,
  // SVG even with no source listed.
  const Case cases[] = {
      {1, htPDF, false, true, false, false, false}, {1, htTIFF, false, false, true, false, true},
      {3, htPDF, true, false, false, false, false}, {3, htPNG, false, false, false, true, true},
      {0, htSVG, false, false, false, true, true},  {2, htEMF, false, false, false, true, true},
  };
  for (const Case& c : cases) {
    THTMLConvertProperties props;
    props.SetConvertType(c.Type);
    for (int i = 0; i < c.Files; ++i) props.List().Add(u"/in/" + IntToStr(i) + u".html");
    EXPECT_EQ(props.IsSelectCombi(), c.Combi) << c.Files << " " << c.Type;
    EXPECT_EQ(props.IsSelectFile(), c.File) << c.Files << " " << c.Type;
    EXPECT_EQ(props.IsSelectTIFFile(), c.TIFFile) << c.Files << " " << c.Type;
    EXPECT_EQ(props.IsSelectFolder(), c.Folder) << c.Files << " " << c.Type;
    EXPECT_EQ(props.wizardShowImagePages(), c.ImagePages) << c.Files << " " << c.Type;
  }
  THTMLConvertProperties props;
  props.SetConvertType(htPDF);
  // BMP offers a pixel format and no JPEG quality. Once only text is rendered, the image format is
  // no longer asked for.
  props.OutputImageFormat = ifBMP;
  EXPECT_TRUE(props.IsShowBmpPixelFormat());
  EXPECT_FALSE(props.IsShowJPEGQuality());
  props.SetRenderItemsStr(u"text");
  EXPECT_FALSE(props.IsShowImageFormat());
  props.SetCombineFiles(true);
  EXPECT_TRUE(props.IsShowTOC());
}

// Every persisted option survives a copy through the settings store, and the
// site password is not written to a file.
TEST(HTMLOptions, OptionsSurviveACopy)
{
  // Needed because choosing HP throws when no printer contains that text. It is declared first so
  // that it outlives both option objects.
  const TFakePrinters printers({{u"Office_Laser", u"HP_Color"}, 0});
  THTMLConvertProperties source;
  source.SetConvertType(htTIFF);
  source.SetEngine(hteChrome);
  source.SetRenderItemsStr(u"shapes,images");
  source.SetPageHeader(u"Head");
  source.SetBackgroundImage(u"/img/bg.png");
  source.SetPDFImageDPI(150);
  source.SetPrinterName(u"HP");
  source.DisableINet = true;
  source.LoadOptions |= 1u << hotNoBkgnd;
  source.BMP_PixelFormat = pf8bit;
  source.SitePass = u"secret";
  source.TOC().LineStyle = lsSolid;
  THTMLConvertProperties copy;
  CopyPersistentProperties(source, copy);
  TPersistPropList list;
  // Collecting the names from the object, not listing them here, brings a newly persisted option
  // under this check by itself.
  CollectPersistentProperties(source, list);
  for (const TPersistProp& prop : list) {
    const TPropInfo* info = FindPropInfo(source, prop.Name);
    // An option that is an object has no single text to compare; the TOC line style below checks
    // one nested value instead.
    if (info->Kind == tkClass) continue;
    EXPECT_EQ(U8(GetPropText(copy, *info)), U8(GetPropText(source, *info))) << U8(prop.Name);
  }
  EXPECT_EQ(copy.TOC().LineStyle, lsSolid);
  // BkgndType was never written here; it follows from the background image set on the source.
  EXPECT_EQ(copy.BkgndType, hbtImage);
  // Checks the mark on the property, as this test names no settings file to search.
  EXPECT_TRUE(FindPropInfo(source, u"SitePass")->Has(pfSecret));
}

}  // namespace
