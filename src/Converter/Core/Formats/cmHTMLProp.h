#pragma once
// The options of one HTML rendering: what the rendered pages become, the
// paper and per-format options, how the HTML is loaded, the PDF writer, the
// background, the printer, and which wizard pages are shown.
#include <cstdint>

#include "Converter/Core/Formats/cmImageProp.h"
#include "Converter/Core/Formats/cmPDFProp.h"
#include "Converter/Core/Formats/cmPageTitle.h"
#include "Converter/Core/Formats/cmPaperProp.h"
#include "Converter/Core/cmProp.h"

namespace qvx {

QVX_DECLARE_EXCEPTION(EInvalidPrinter, Exception);

enum THTMLConvertType {
  htDOC, htPDF, htXLS, htJPG, htTIFF, htGIF, htPNG, htTXT, htTXTW,
  htRTF, htEMF, htPrint, htSVG, htHTML, htXHTML, htODT, htXPS, htEML,
};
const TEnumInfo& HTMLConvertTypeInfo();
// Default output extension without its dot ("pdf").
String HTMLConvertTypeExt(THTMLConvertType Type);

enum THeaderFooterPrintMode { hfAll, hfNotFirst, hfNotLast, hfFirst, hfLast };
enum THTMBackgroundType { hbtNone, hbtColor, hbtImage };
enum THTMRenderItemsType { ritText, ritShape, ritImages };
using THTMRenderItems = unsigned;  // bit N: THTMRenderItemsType N
enum THTMLoadOptionType { hotNoBkgnd, hotLoadImages, hotJavascript, hotStopSlowScript };
using THTMLoadOptions = unsigned;
enum THTMPDFOptionType { hpoForms, hpoGrayscale, hpoLowQuality, hpoIntelligentShrinking, hpoEnlargeImages };
using THTMPDFOptions = unsigned;
enum THTMTextCodepage { hcpANSI, hcpUnicode, hcpUTF8 };
enum THTMXLSMethod { hxmSimpleTable, hxmComplex };
enum THTMEngine { hteChrome, hteInternal, hteHCL };
// The canvas of the rendering document.
enum THCLMode { hclGDI, hclDX };
// The PDF writer: in-process, the outside library, or chosen by the text
// (named apart from the PDF page reader TPDFEngine).
enum THTMPDFEngine { hpeAuto, hpeNative, hpeOutside };
enum THTMViewType { htvGoogleEmoji, htvFitImages };
using THTMViewOptions = unsigned;
// The image format of PDF rendering.
enum THTMImageFormat { ifBMP, ifJPEG, ifGIF, ifPNG, ifMetafile, ifCCITT3, ifCCITT4 };
enum THTMPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };
// The document encoding of RTF output.
enum THTMDocumentEncoding { etPositionalAccuracy, etEaseOfEditing };

// The look of the table of contents.
class TPDFTOCProperties final : public TPersistent {
public:
  TPDFTOCProperties();
  static const TPropTable& Table();
  const TPropTable& PropTable() const override { return Table(); }
  TFontProperties& Font() { return FFont; }

  TLineStyle LineStyle = lsDot;
  TColor LineColor = 0xC0C0C0;
  bool Visible = false;

private:
  TFontProperties FFont;
};

// The job that owns HTML options answers whether the attachments of a
// message are embedded into its PDF (the mail options implement it; the
// rendering tasks ask through the options' Owner).
class IAttachPDFOptions {
public:
  virtual ~IAttachPDFOptions() = default;
  virtual bool AttachPDF() const = 0;
};

class THTMLConvertProperties : public TCustomProperties {
public:
  THTMLConvertProperties();
  static const TPropTable& Table();
  const TPropTable& PropTable() const override { return Table(); }

  // For one web address as source: the default folder and a name made from the address.
  bool InitDestination() override;
  void SetCombineFiles(bool Value) override;
  bool ShowWizardPage(StringView Page) override;
  bool SaveAfterConvert() const override { return FTitle.SaveAfterConvert(); }

  THTMLConvertType ConvertType() const { return FConvertType; }
  // Sets the default extension and the combine control; XPS embeds whole fonts,
  // EMF draws on the plain canvas, JPEG makes one long page.
  void SetConvertType(THTMLConvertType Value);
  THTMEngine Engine() const { return FEngine; }
  void SetEngine(THTMEngine Value);
  THCLMode HCLMode() const { return FHCLMode; }
  void SetHCLMode(THCLMode Value) { FHCLMode = Value; }
  // The members of RenderItems by name ("text,images"); writing takes the names
  // inside "[...]" in any case, and an empty set becomes text.
  String RenderItemsStr() const;
  void SetRenderItemsStr(const String& Value);
  const String& PageHeader() const { return FPageHeader; }
  void SetPageHeader(const String& Value);
  const String& PageFooter() const { return FPageFooter; }
  void SetPageFooter(const String& Value);
  const String& HeaderFileName() const { return FHeaderFileName; }
  // A header or footer file needs the internal engine.
  void SetHeaderFileName(const String& Value);
  const String& FooterFileName() const { return FFooterFileName; }
  void SetFooterFileName(const String& Value);
  // The colour's name or "#RRGGBB" for a colour background, else empty.
  String BackgroundColor() const;
  void SetBackgroundColor(const String& Value);
  const String& BackgroundImage() const { return BkgndImage; }
  void SetBackgroundImage(const String& Value);
  int PDFImageDPI() const { return FPDFImageDPI; }
  // Kept within 50 ... 1200.
  void SetPDFImageDPI(int Value);
  // The current printer: empty without printers, "<no printer selected>" when
  // none is current.
  String PrinterName() const;
  // The printer of that name (any case), else the first whose name contains it;
  // EInvalidPrinter when there is none, and the current printer stays.
  void SetPrinterName(const String& Value);
  // A web address was given as source.
  bool IsConvertURL() const { return FConvertURL; }

  TPaperProperties& Paper() { return FPaper; }
  TPDFFileProperties& PDF() { return FPDF; }
  TTIFFileProperties& TIFF() { return FTIFF; }
  TJPEGFileProperties& JPEG() { return FJPEG; }
  TImageFormatProperties& Image() { return FImage; }
  TPictureProperties& Picture() { return FPicture; }
  TDocFileProperties& Doc() { return FDoc; }
  TWatermarkProperties& Watermark() { return FWatermark; }
  TPageTitle& Title() { return FTitle; }
  TPDFTOCProperties& TOC() { return FTOC; }

  // Visibility flags of the wizard pages.
  // The paper's fit-to-page or fit-to-width rule applies to this output.
  bool FitToPage() const;
  bool IsSelectCombi() const;
  bool IsSelectFile() const { return List().Count() == 1 && FConvertType != htTIFF; }
  bool IsSelectTIFFile() const { return List().Count() == 1 && FConvertType == htTIFF; }
  bool IsSelectFolder() const { return List().Count() != 1 && !IsSelectCombi(); }
  bool IsShowRender() const;
  bool IsShowImageFormat() const { return FConvertType == htPDF && HasRenderItem(ritImages); }
  bool IsShowJPEGQuality() const { return (IsShowImageFormat() && OutputImageFormat == ifJPEG) || FConvertType == htJPG; }
  bool IsShowBmpPixelFormat() const { return IsShowImageFormat() && OutputImageFormat == ifBMP; }
  bool IsShowBkgnd() const;
  bool IsShowTOC() const { return CombineFiles() && FConvertType == htPDF; }
  bool wizardShowConvertEngine() const;
  bool wizardShowDocCombineOptions() const;
  bool wizardShowImagePages() const;
  bool wizardShowOptions() const { return FConvertType != htEML; }

  bool DisableINet = false;
  int ConvertMethod = 0;
  THTMViewOptions ViewOptions = 0;
  THTMTextCodepage TextCodePage = hcpANSI;
  bool TextJustify = true;
  THTMXLSMethod XLSConvertMethod = hxmComplex;
  String SiteUser;
  String SitePass;
  bool UseOO = true;
  String Code;
  int Timeout = 10000;
  THTMImageFormat OutputImageFormat = ifJPEG;
  int DPIX = 0;
  int DPIY = 0;
  THTMPixelFormat BMP_PixelFormat = pf24bit;
  THTMDocumentEncoding DocumentEncodingType = etEaseOfEditing;
  bool InternalPrinter = false;
  bool PrintHeader = false;
  THeaderFooterPrintMode HeaderFooterPrintMode = hfAll;
  int HF_FontSize = 0;
  String HF_FontName;
  String DefFontName;
  String PrinterTray;
  String URL;
  THTMPDFEngine PDFEngine = hpeAuto;
  String OptionFile;
  bool Bookmarks = false;
  THTMPDFOptions PDFOptions = (1u << hpoForms) | (1u << hpoIntelligentShrinking);
  THTMLoadOptions LoadOptions = (1u << hotLoadImages) | (1u << hotJavascript) | (1u << hotStopSlowScript);
  int LoadDelay = 0;
  int Zoom = 100;

  THTMBackgroundType BkgndType = hbtColor;
  String BkgndImage;
  TColor BkgndColor = 0xFFFFFF;
  THTMRenderItems RenderItems = (1u << ritText) | (1u << ritImages);
  TCustomProperties* Owner = nullptr;  // the job that owns these options, set by that job

private:
  bool HasRenderItem(THTMRenderItemsType Item) const { return (RenderItems & (1u << Item)) != 0; }
  // Without combining by the task itself, the plain canvas draws.
  void UpdateCombineControl();

  TPaperProperties FPaper;
  TPDFFileProperties FPDF;
  TTIFFileProperties FTIFF;
  TJPEGFileProperties FJPEG;
  TImageFormatProperties FImage;
  TPictureProperties FPicture;
  TDocFileProperties FDoc;
  TWatermarkProperties FWatermark;
  mutable TPageTitle FTitle;  // its numbering moves on when a run ends
  TPDFTOCProperties FTOC;
  THTMLConvertType FConvertType = htDOC;
  THTMEngine FEngine = hteInternal;
  THCLMode FHCLMode = hclGDI;
  String FPageHeader;
  String FPageFooter;
  String FHeaderFileName;
  String FFooterFileName;
  int FPDFImageDPI = 600;
  String FPrinterName;  // empty: the system's default printer
  bool FConvertURL = false;
};

}  // namespace qvx
