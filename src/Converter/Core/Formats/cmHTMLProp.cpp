/*
 * Keeps the options of an HTML rendering and brings dependent ones into line when one changes. The
 * setters for output type, engine and combining each end up in UpdateCombineControl, which derives
 * the combine flag and may change the canvas mode, so these values have to be changed through
 * their setters. Table() publishes the options by name: plain fields directly, dependent values
 * through the same setters, so a write by name has the same side effects as a call. The wizard
 * flags are worked out at each read from the current type, file list and options.
 */
#include "Converter/Core/Formats/cmHTMLProp.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "Common/xColors.h"
#include "Common/xFileUtil.h"
#include "Common/xSysUtils.h"
#include "Common/xTextUtil.h"
#include "Common/xToken.h"
#include "Common/xUnicode.h"
#include "Converter/Core/PrinterList.h"
#include "html/canvas/htCanvasClass.h"

namespace qvx {

namespace {

// Indexed by THTMLConvertType without a range check, so the order must follow the enum: htXLS is 2
// and gives "xlsx", htTXT and htTXTW (7 and 8) share "txt", htPrint is 11 and gives "prn". A new
// type needs an entry at the same position.
constexpr std::array<StringView, 18> kHTMLConvertTypeExt{u"doc", u"pdf",  u"xlsx", u"jpg", u"tiff", u"gif",
                                                         u"png", u"txt",  u"txt",  u"rtf", u"emf",  u"prn",
                                                         u"svg", u"html", u"xhtml", u"odt", u"xps", u"eml"};
// The names of the render items in their text form, in member order.
constexpr std::array<StringView, 3> kRenderItemNames{u"text", u"shapes", u"images"};
constexpr int kMinPDFImageDPI = 50;
constexpr int kMaxPDFImageDPI = 1200;
// A name made from a web address is cut before this many characters.
constexpr std::size_t kMaxURLNameChars = 127;

bool TypeIn(THTMLConvertType Type, std::initializer_list<THTMLConvertType> Types)
{
  return std::find(Types.begin(), Types.end(), Type) != Types.end();
}

bool StartsWithAscii(StringView Text, StringView Prefix)
{
  return Text.size() >= Prefix.size() && SameTextAscii(Text.substr(0, Prefix.size()), Prefix);
}

// "none", "empty" and "null" stand for no text.
String HeaderFooterText(const String& Value)
{
  for (const StringView none : {u"none", u"empty", u"null"})
    if (SameTextAscii(Value, none)) return {};
  return Value;
}

// The names stand in the order of the enumerators, hfAll at 0 up to hfLast at 4. The tables that
// follow keep the same rule, so inserting or moving an enumerator means changing its list too.
const TEnumInfo& HeaderFooterPrintModeInfo()
{
  static const TEnumInfo info{{u"hfAll", u"hfNotFirst", u"hfNotLast", u"hfFirst", u"hfLast"}};
  return info;
}

// For a set field the position of a name is its bit number: htvFitImages is 1, so its bit in
// ViewOptions has the value 2.
const TEnumInfo& ViewOptionInfo()
{
  static const TEnumInfo info{{u"htvGoogleEmoji", u"htvFitImages"}};
  return info;
}

const TEnumInfo& TextCodepageInfo()
{
  static const TEnumInfo info{{u"hcpANSI", u"hcpUnicode", u"hcpUTF8"}};
  return info;
}

const TEnumInfo& XLSMethodInfo()
{
  static const TEnumInfo info{{u"hxmSimpleTable", u"hxmComplex"}};
  return info;
}

const TEnumInfo& ImageFormatInfo()
{
  static const TEnumInfo info{{u"ifBMP", u"ifJPEG", u"ifGIF", u"ifPNG", u"ifMetafile", u"ifCCITT3", u"ifCCITT4"}};
  return info;
}

const TEnumInfo& PixelFormatInfo()
{
  static const TEnumInfo info{
      {u"pfDevice", u"pf1bit", u"pf4bit", u"pf8bit", u"pf15bit", u"pf16bit", u"pf24bit", u"pf32bit", u"pfCustom"}};
  return info;
}

const TEnumInfo& DocumentEncodingInfo()
{
  static const TEnumInfo info{{u"etPositionalAccuracy", u"etEaseOfEditing"}};
  return info;
}

const TEnumInfo& EngineInfo()
{
  static const TEnumInfo info{{u"hteChrome", u"hteInternal", u"hteHCL"}};
  return info;
}

const TEnumInfo& PDFEngineInfo()
{
  static const TEnumInfo info{{u"hpeAuto", u"hpeNative", u"hpeOutside"}};
  return info;
}

const TEnumInfo& PDFOptionInfo()
{
  static const TEnumInfo info{
      {u"hpoForms", u"hpoGrayscale", u"hpoLowQuality", u"hpoIntelligentShrinking", u"hpoEnlargeImages"}};
  return info;
}

const TEnumInfo& LoadOptionInfo()
{
  static const TEnumInfo info{{u"hotNoBkgnd", u"hotLoadImages", u"hotJavascript", u"hotStopSlowScript"}};
  return info;
}

// A Boolean published over one member of a set field.
template <class C>
void AddMember(TPropTableOf<C>& Table, String Name, unsigned C::*Set, unsigned Member)
{
  // The getter and setter capture the pointer to the set field and the bit number, not an object,
  // so one table entry serves all instances. The entry is marked pfNotStored because the whole set
  // is published under its own name and already carries the bit.
  Table
      .Add(std::move(Name), [Set, Member](const C& c) { return (c.*Set & (1u << Member)) != 0; },
           [Set, Member](C& c, bool Value) {
             if (Value) c.*Set |= 1u << Member;
             else c.*Set &= ~(1u << Member);
           })
      .Flags(pfNotStored);
}

// The name a web page's output gets: the host, or with a path the path with
// its separators made "_", without extension, "?" and "&" made "_".
String NameFromURL(StringView URL)
{
  TURLParts parts;
  SplitURL(URL, parts);
  String name = parts.Host;
  TCharSet separators;
  separators.set(u'/').set(u'\\');
  // Outer separators are trimmed before the test, so that a path of just "/" counts as no path and
  // the host becomes the name.
  String path = TrimCharSet(parts.Path, separators);
  if (!path.empty()) {
    for (char16_t& c : path)
      if (c == u'/' || c == u'\\') c = u'_';
    // This backslash marks where the host ends. The path's own separators are "_" by now, so the
    // search below can't stop at one of them: host "host" with path "/docs/page.html" becomes
    // "host\docs_page.html", then "docs_page.html", then "docs_page".
    name += u"\\" + path;
  }
  // The limit counts the host as well, since the host is cut off only afterwards. If the host
  // alone fills it, the backslash is lost and the shortened host remains as the name.
  if (name.size() > kMaxURLNameChars) name.resize(kMaxURLNameChars);
  const std::size_t folder = name.find(u'\\');
  if (folder != String::npos) name.erase(0, folder + 1);
  name = StripFileExt(name, true);
  for (char16_t& c : name)
    if (c == u'?' || c == u'&') c = u'_';
  return MakeValidFileName(name, pfnTrim);
}

}  // namespace

const TEnumInfo& HTMLConvertTypeInfo()
{
  static const TEnumInfo info{{u"htDOC", u"htPDF", u"htXLS", u"htJPG", u"htTIFF", u"htGIF", u"htPNG", u"htTXT",
                               u"htTXTW", u"htRTF", u"htEMF", u"htPrint", u"htSVG", u"htHTML", u"htXHTML", u"htODT",
                               u"htXPS", u"htEML"}};
  return info;
}

String HTMLConvertTypeExt(THTMLConvertType Type) { return String(kHTMLConvertTypeExt[Type]); }

// ---------------------------------------------------------------- TPDFTOCProperties

TPDFTOCProperties::TPDFTOCProperties()
{
  FFont.ReadFontCmd(u"[Calibri,11,black]");
  // Set after the font command has been read, so the underline holds whatever style the command
  // leaves behind.
  FFont.Style = fsUnderline;
}

const TPropTable& TPDFTOCProperties::Table()
{
  using C = TPDFTOCProperties;
  // Built once, at the first call, and shared by all instances. The defaults repeat the member
  // initializers in the class, so a change to one has to be made in both places.
  static const TPropTableOf<C> table = [] {
    TPropTableOf<C> t(u"TPDFTOCProperties", nullptr);
    t.Field(u"LineStyle", &C::LineStyle).Enum(LineStyleInfo()).Default(lsDot);
    t.Field(u"LineColor", &C::LineColor).Default(0xC0C0C0);
    // Hands out a pointer to the member itself, so what is written through it changes this object.
    // The pointer is valid only as long as the owner lives.
    t.Add(u"Font", [](const C& c) { return const_cast<TFontProperties*>(&c.FFont); });
    t.Field(u"Visible", &C::Visible).Default(0);
    return t;
  }();
  return table;
}

// ---------------------------------------------------------------- THTMLConvertProperties

THTMLConvertProperties::THTMLConvertProperties()
    : FPaper(this), FPDF(this), FTIFF(this), FJPEG(this), FImage(this), FPicture(this), FDoc(this), FWatermark(this)
{
  // Must come before SetConvertType at the end, which can switch the canvas back to hclGDI through
  // UpdateCombineControl.
  FHCLMode = html::ScreenCanvasSupported() ? hclDX : hclGDI;
  // The option is made available before it is switched on in the next line.
  FPaper.AvailableOptions |= ppoAutoRotate;
  FPaper.SetOptions(FPaper.Options() | ppoAutoRotate);
  // The casts give the list a single element type. All three objects offer both page layouts and
  // start with one image per page; for JPEG, choosing htJPG later can change that to one long
  // page.
  for (TImageFormatProperties* image : {static_cast<TImageFormatProperties*>(&FTIFF),
                                        static_cast<TImageFormatProperties*>(&FJPEG), &FImage}) {
    image->ImageFeatures = ImageFeature(iffOneLongPage) | ImageFeature(iffBreakByPages);
    image->SetImageOptions(iffBreakByPages);
  }
  FTIFF.SetMultipage(true);
  FTIFF.Compression = ioTIFF_G4FAX;
  FPicture.SizeType = pstSize;
  // The callback captures this, so it must not be called after the object is gone. It only raises
  // the flag that IsConvertURL reports.
  RegisterConvertTypeInterceptor(u"url", [this](const String&) { FConvertURL = true; });
  // Called although FConvertType already starts as htDOC, because the call also sets DefaultExt
  // and the combine flag. It needs the members set up above.
  SetConvertType(htDOC);
}

const TPropTable& THTMLConvertProperties::Table()
{
  using C = THTMLConvertProperties;
  static const TPropTableOf<C> table = [] {
    // The second argument links the table of the base class to this one.
    TPropTableOf<C> t(u"THTMLConvertProperties", &TCustomProperties::Table());
    t.Add(u"Paper", [](const C& c) { return const_cast<TPaperProperties*>(&c.FPaper); });
    t.Field(u"DisableINet", &C::DisableINet).Default(0);
    t.Add(u"RenderItemsStr", &C::RenderItemsStr, &C::SetRenderItemsStr);
    t.Field(u"ConvertMethod", &C::ConvertMethod).Default(0);
    t.Field(u"ViewOptions", &C::ViewOptions).AsSet(ViewOptionInfo()).Default(0);
    t.Add(u"PDF", [](const C& c) { return const_cast<TPDFFileProperties*>(&c.FPDF); });
    t.Add(u"TIFF", [](const C& c) { return const_cast<TTIFFileProperties*>(&c.FTIFF); });
    t.Add(u"JPEG", [](const C& c) { return const_cast<TJPEGFileProperties*>(&c.FJPEG); });
    t.Add(u"Image", [](const C& c) { return const_cast<TImageFormatProperties*>(&c.FImage); });
    t.Add(u"Picture", [](const C& c) { return const_cast<TPictureProperties*>(&c.FPicture); });
    t.Field(u"TextCodePage", &C::TextCodePage).Enum(TextCodepageInfo()).Default(hcpANSI);
    t.Field(u"TextJustify", &C::TextJustify).Default(1);
    t.Field(u"XLSConvertMethod", &C::XLSConvertMethod).Enum(XLSMethodInfo()).Default(hxmComplex);
    t.Field(u"SiteUser", &C::SiteUser);
    t.Field(u"SitePass", &C::SitePass).Flags(pfSecret);
    t.Field(u"UseOO", &C::UseOO).Default(1);
    t.Field(u"Code", &C::Code);
    t.Field(u"Timeout", &C::Timeout).Default(10000);
    t.Field(u"OutputImageFormat", &C::OutputImageFormat).Enum(ImageFormatInfo()).Default(ifJPEG);
    t.Field(u"DPIX", &C::DPIX).Default(0);
    t.Field(u"DPIY", &C::DPIY).Default(0);
    t.Field(u"BMP_PixelFormat", &C::BMP_PixelFormat).Enum(PixelFormatInfo()).Default(pf24bit);
    t.Field(u"DocumentEncodingType", &C::DocumentEncodingType).Enum(DocumentEncodingInfo()).Default(etEaseOfEditing);
    // Entries with a setter run it on writing, so assigning a colour by name also switches the
    // background type, and PDFImageDPI is clamped.
    t.Add(u"BackgroundColor", &C::BackgroundColor, &C::SetBackgroundColor);
    t.Field(u"InternalPrinter", &C::InternalPrinter).Default(0);
    t.Field(u"PrintHeader", &C::PrintHeader).Default(0);
    t.Add(u"PageHeader", &C::PageHeader, &C::SetPageHeader);
    t.Add(u"PageFooter", &C::PageFooter, &C::SetPageFooter);
    t.Field(u"HeaderFooterPrintMode", &C::HeaderFooterPrintMode).Enum(HeaderFooterPrintModeInfo()).Default(hfAll);
    t.Field(u"HF_FontSize", &C::HF_FontSize).Default(0);
    t.Field(u"HF_FontName", &C::HF_FontName);
    t.Field(u"DefFontName", &C::DefFontName);
    t.Add(u"HeaderFileName", &C::HeaderFileName, &C::SetHeaderFileName);
    t.Add(u"FooterFileName", &C::FooterFileName, &C::SetFooterFileName);
    t.Add(u"Doc", [](const C& c) { return const_cast<TDocFileProperties*>(&c.FDoc); });
    t.Add(u"PrinterName", &C::PrinterName, &C::SetPrinterName);
    t.Field(u"PrinterTray", &C::PrinterTray);
    t.Add(u"BackgroundImage", &C::BackgroundImage, &C::SetBackgroundImage);
    AddMember(t, u"CmdBackgroundOff", &C::LoadOptions, hotNoBkgnd);
    AddMember(t, u"CmdPDFEnlargeImage", &C::PDFOptions, hpoEnlargeImages);
    AddMember(t, u"CmdGoogleEmoji", &C::ViewOptions, htvGoogleEmoji);
    AddMember(t, u"CmdFitImages", &C::ViewOptions, htvFitImages);
    t.Field(u"URL", &C::URL);
    // Writing this entry changes more than the type: SetConvertType also replaces DefaultExt and
    // can alter the canvas mode and format options.
    t.Add(u"ConvertType", &C::ConvertType, &C::SetConvertType).Enum(HTMLConvertTypeInfo()).Default(htDOC);
    t.Add(u"Engine", &C::Engine, &C::SetEngine).Enum(EngineInfo()).Default(hteInternal);
    t.Field(u"PDFEngine", &C::PDFEngine).Enum(PDFEngineInfo()).Default(hpeAuto);
    t.Add(u"Watermark", [](const C& c) { return const_cast<TWatermarkProperties*>(&c.FWatermark); });
    t.Field(u"OptionFile", &C::OptionFile);
    t.Field(u"Bookmarks", &C::Bookmarks).Default(0);
    t.Add(u"Title", [](const C& c) { return &c.FTitle; });
    // The entries from here to wizardShowOptions have a getter but no setter. They are computed at
    // each read, so they follow the current type and file list without being refreshed.
    t.Add(u"IsSelectCombi", &C::IsSelectCombi);
    t.Add(u"IsSelectFile", &C::IsSelectFile);
    t.Add(u"IsSelectTIFFile", &C::IsSelectTIFFile);
    t.Add(u"IsSelectFolder", &C::IsSelectFolder);
    t.Add(u"IsShowRender", &C::IsShowRender);
    t.Add(u"IsShowImageFormat", &C::IsShowImageFormat);
    t.Add(u"IsShowJPEGQuality", &C::IsShowJPEGQuality);
    t.Add(u"IsShowBmpPixelFormat", &C::IsShowBmpPixelFormat);
    t.Add(u"IsShowBkgnd", &C::IsShowBkgnd);
    t.Add(u"IsConvertURL", &C::IsConvertURL);
    t.Add(u"IsShowTOC", &C::IsShowTOC);
    t.Add(u"wizardShowConvertEngine", &C::wizardShowConvertEngine);
    t.Add(u"wizardShowDocCombineOptions", &C::wizardShowDocCombineOptions);
    t.Add(u"wizardShowImagePages", &C::wizardShowImagePages);
    t.Add(u"wizardShowOptions", &C::wizardShowOptions);
    t.Add(u"TOC", [](const C& c) { return const_cast<TPDFTOCProperties*>(&c.FTOC); });
    // The default has bits 0 and 3 set, 1 + 8 = 9. That of LoadOptions below has bits 1, 2 and 3,
    // 2 + 4 + 8 = 14. Both must match the initializers in the class.
    t.Field(u"PDFOptions", &C::PDFOptions)
        .AsSet(PDFOptionInfo())
        .Default((1u << hpoForms) | (1u << hpoIntelligentShrinking));
    t.Field(u"LoadOptions", &C::LoadOptions)
        .AsSet(LoadOptionInfo())
        .Default((1u << hotLoadImages) | (1u << hotJavascript) | (1u << hotStopSlowScript));
    t.Field(u"LoadDelay", &C::LoadDelay).Default(0);
    t.Add(u"PDFImageDPI", &C::PDFImageDPI, &C::SetPDFImageDPI).Default(600);
    t.Field(u"Zoom", &C::Zoom).Default(100);
    return t;
  }();
  return table;
}

void THTMLConvertProperties::SetConvertType(THTMLConvertType Value)
{
  // Stored first, because UpdateCombineControl reads it. The adjustments below apply on entering a
  // type and are not taken back on leaving it: after htXPS, FontEmbedding stays feFull until
  // something else sets it.
  FConvertType = Value;
  DefaultExt = HTMLConvertTypeExt(Value);
  UpdateCombineControl();
  if (Value == htXPS) {
    FPDF.FontEmbedding = feFull;
  } else if (Value == htEMF) {
    FHCLMode = hclGDI;
  } else if (Value == htJPG) {
    // The cast gives null when the current format options are not those of an image, and the
    // layout is then left alone.
    if (auto* image = dynamic_cast<TImageFormatProperties*>(Format())) image->SetImageOptions(iffOneLongPage);
  }
}

void THTMLConvertProperties::SetEngine(THTMEngine Value)
{
  FEngine = Value;
  UpdateCombineControl();
}

void THTMLConvertProperties::SetCombineFiles(bool Value)
{
  // The base class stores the value first, since UpdateCombineControl reads it back through
  // CombineFiles().
  TCustomProperties::SetCombineFiles(Value);
  UpdateCombineControl();
}

void THTMLConvertProperties::UpdateCombineControl()
{
  // The flag is cleared when files are combined and either the internal engine runs or the output
  // is DOC or RTF. With hteChrome and combining on, htPDF keeps the flag, and a change to htDOC
  // clears it. Only this branch touches the canvas mode; the other one leaves it as it is, so
  // hclDX doesn't come back by itself.
  if (CombineFiles() && (FEngine == hteInternal || FConvertType == htDOC || FConvertType == htRTF)) {
    SetPropertyOptions(PropertyOptions() & ~potControlCombine);
    FHCLMode = hclGDI;
  } else {
    SetPropertyOptions(PropertyOptions() | potControlCombine);
  }
}

// The names come out in bit order, not in the order they were written: the default set, bits 0 and
// 2, gives "text,images".
String THTMLConvertProperties::RenderItemsStr() const
{
  String r;
  for (std::size_t i = 0; i < kRenderItemNames.size(); ++i) {
    if (!HasRenderItem(static_cast<THTMRenderItemsType>(i))) continue;
    if (!r.empty()) r += u',';
    r += kRenderItemNames[i];
  }
  return r;
}

// Replaces the whole set. "[Shapes, TEXT]" is cut to "Shapes, TEXT" and gives bits 1 and 0, the
// value 3. Unknown names are skipped, and a missing "]" means that the text is taken to its end.
void THTMLConvertProperties::SetRenderItemsStr(const String& Value)
{
  StringView text = Value;
  const std::size_t open = text.find(u'[');
  if (open != StringView::npos) {
    text.remove_prefix(open + 1);
    text = text.substr(0, text.find(u']'));
  }
  RenderItems = 0;
  std::size_t start = 0;
  // The bound includes text.size(), so an empty last part is still visited. When no comma is left,
  // comma equals text.size() and start moves one past it, which ends the loop.
  while (start <= text.size()) {
    const std::size_t comma = std::min(text.find(u',', start), text.size());
    const StringView part = Trim(text.substr(start, comma - start));
    for (std::size_t i = 0; i < kRenderItemNames.size(); ++i)
      if (SameTextAscii(part, kRenderItemNames[i])) RenderItems |= 1u << i;
    start = comma + 1;
  }
  // Covers an empty text as well as one with only unknown names, so the set is never empty after
  // this setter.
  if (RenderItems == 0) RenderItems = 1u << ritText;
}

void THTMLConvertProperties::SetPageHeader(const String& Value) { FPageHeader = HeaderFooterText(Value); }

void THTMLConvertProperties::SetPageFooter(const String& Value) { FPageFooter = HeaderFooterText(Value); }

void THTMLConvertProperties::SetHeaderFileName(const String& Value)
{
  FHeaderFileName = Value;
  // Goes through SetEngine so that the combine flag is updated too. Clearing the file name leaves
  // the engine as it is.
  if (!Value.empty()) SetEngine(hteInternal);
}

void THTMLConvertProperties::SetFooterFileName(const String& Value)
{
  FFooterFileName = Value;
  if (!Value.empty()) SetEngine(hteInternal);
}

String THTMLConvertProperties::BackgroundColor() const
{
  return BkgndType == hbtColor ? ColorToHTMLColor(BkgndColor) : String();
}

void THTMLConvertProperties::SetBackgroundColor(const String& Value)
{
  // The image name is kept but no longer used as the background type: whichever of colour and
  // image was written last decides BkgndType.
  BkgndColor = HTMLColorToColor(Trim(Value));
  BkgndType = hbtColor;
}

void THTMLConvertProperties::SetBackgroundImage(const String& Value)
{
  BkgndImage = Value;
  BkgndType = hbtImage;
}

void THTMLConvertProperties::SetPDFImageDPI(int Value)
{
  FPDFImageDPI = std::clamp(Value, kMinPDFImageDPI, kMaxPDFImageDPI);
}

String THTMLConvertProperties::PrinterName() const
{
  // The list is fetched at each call, so a chosen printer that has since disappeared is no longer
  // reported as current.
  TPrinterList list;
  if (!GetPrinterList(list) || list.Names.empty()) return {};
  if (FPrinterName.empty()) {
    // A default index that is negative or beyond the list falls through to the "no printer" text.
    if (list.DefaultIndex >= 0 && static_cast<std::size_t>(list.DefaultIndex) < list.Names.size())
      return list.Names[list.DefaultIndex];
  } else if (std::find(list.Names.begin(), list.Names.end(), FPrinterName) != list.Names.end()) {
    return FPrinterName;
  }
  return u"<no printer selected>";
}

void THTMLConvertProperties::SetPrinterName(const String& Value)
{
  // A network printer ("\\server\printer") is a destination like any other.
  TPrinterList list;
  // With an empty list neither loop finds anything and the exception follows.
  GetPrinterList(list);
  for (const String& name : list.Names)
    if (SameTextAscii(name, Value)) {
      FPrinterName = name;
      return;
    }
  // Partial matches wait until no full name fits. For "Office" with the printers "Office 2" and
  // "Office", the second is chosen although the first contains the text as well.
  for (const String& name : list.Names)
    if (PosTextFrom(Value, name, 0) != String::npos) {
      FPrinterName = name;
      return;
    }
  throw EInvalidPrinter(u"Invalid Printer: " + Value);
}

bool THTMLConvertProperties::InitDestination()
{
  const TFileList& list = List();
  // Only a single source starting with one of the two web prefixes gets its name from the address;
  // everything else takes the base class's way.
  if (list.Count() != 1) return TCustomProperties::InitDestination();
  const String source = list.GetPath(0);
  if (!StartsWithAscii(source, u"http://") && !StartsWithAscii(source, u"https://"))
    return TCustomProperties::InitDestination();
  // DefaultExt carries no dot, so it is added here. The type has to be chosen before this call:
  // with htPDF, a page named "docs_page" becomes "docs_page.pdf" in the default folder.
  SetDestination(IncludePathDelimiterEx(GetDefaultFolder()) + NameFromURL(source) + u"." + DefaultExt);
  return true;
}

// The first matching rule decides, and pages not covered here are left to the base class.
bool THTMLConvertProperties::ShowWizardPage(StringView Page)
{
  if (SameTextAscii(Page, u"PDFCompression")) return false;
  if (SameTextAscii(Page, u"Header") || SameTextAscii(Page, u"Footer")) return FConvertType == htPDF;
  if (Page == u"JPEGPages" && FConvertType == htTIFF) return true;
  // Paper pages matter for an image output only when it is broken into pages. That can be so for
  // JPEG and TIFF here; GIF and PNG always give false.
  if (TypeIn(FConvertType, {htJPG, htTIFF, htGIF, htPNG}) && StartsWithAscii(Page, u"Paper"))
    return (FConvertType == htJPG && FJPEG.ImageOptions() == iffBreakByPages) ||
           (FConvertType == htTIFF && FTIFF.ImageOptions() == iffBreakByPages);
  return TCustomProperties::ShowWizardPage(Page);
}

bool THTMLConvertProperties::FitToPage() const
{
  return (FPaper.Options() & (ppoFitToPage | ppoFitToWidth)) != 0 &&
         TypeIn(FConvertType, {htDOC, htPDF, htTIFF, htPNG, htRTF, htPrint, htODT});
}

bool THTMLConvertProperties::IsSelectCombi() const
{
  // IsSelectFolder builds on this: three sources with htPDF can be combined, while three with
  // htPNG ask for a folder.
  return List().Count() > 1 && TypeIn(FConvertType, {htDOC, htPDF, htXLS, htTIFF, htTXT, htRTF});
}

bool THTMLConvertProperties::IsShowRender() const { return !TypeIn(FConvertType, {htDOC, htPDF, htTXT}); }

bool THTMLConvertProperties::IsShowBkgnd() const { return !TypeIn(FConvertType, {htDOC, htTXT, htTXTW}); }

bool THTMLConvertProperties::wizardShowConvertEngine() const
{
  return TypeIn(FConvertType, {htPDF, htJPG, htTIFF, htGIF, htPNG, htSVG});
}

bool THTMLConvertProperties::wizardShowDocCombineOptions() const
{
  return CombineFiles() && (FConvertType == htDOC || FConvertType == htRTF);
}

bool THTMLConvertProperties::wizardShowImagePages() const
{
  // The const_cast is there to call Format() from a const method; nothing is changed through the
  // result. Both tests must hold: the format options are those of an image, and the type is in the
  // list.
  return dynamic_cast<TImageFormatProperties*>(const_cast<THTMLConvertProperties*>(this)->Format()) != nullptr &&
         TypeIn(FConvertType, {htJPG, htTIFF, htGIF, htPNG, htEMF, htPrint, htSVG});
}

}  // namespace qvx
