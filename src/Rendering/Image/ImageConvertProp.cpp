/*
 * Describes the options of an image conversion job and keeps the dependent ones in step. The
 * property tables map option names to members and setters, so a value set by name passes through
 * the same side effects as one set in code. The convert type is the centre: setting it settles the
 * extension, the name template, the combine mode and the transparency method. InitDestination then
 * reads the first listed file and takes over its encoding settings, and the wizardShow methods
 * derive from the type, the file list and the combine mode which pages apply.
 */
#include "Rendering/Image/ImageConvertProp.h"

#include <cmath>

#include "Common/xColors.h"
#include "Common/xFileUtil.h"
#include "Common/xFormatSettings.h"
#include "Common/xGraphicsUtil.h"
#include "Common/xSysUtils.h"
#include "Common/xTextUtil.h"
#include "Common/xToken.h"
#include "Common/xUnicode.h"
#include "Common/xTypes.h"
#include "imaging/ieFileFormats.h"
#include "imaging/ieImgKitIO.h"

namespace qvx {

namespace {

// Indexed by the convert type, so the entries must stay in the order of the enum and of the names
// in ImageConvertTypeInfo.
constexpr const char16_t* kDefaultExt[] = {
    u"bmp", u"jpg", u"j2k", u"ico", u"tiff", u"gif", u"png", u"pcx", u"wbmp", u"ppm", u"tga", u"raw", u"pptx",
    u"webp", u"wmf", u"svg", u"eps", u"", u"txt", u"pdf", u"ps", u"xps", u"", u"pcd", u"avs", u"cin", u"dot",
    u"dpx", u"fits", u"hdf", u"miff", u"mtv", u"palm", u"pcl", u"pict", u"sgi", u"sun", u"svg", u"vicar", u"viff",
    u"xbm", u"xcf", u"xpm", u"dxf", u"dwg", u"hpgl", u"cgm", u"swf", u"plt", u"wmf"};
// Catches an entry added or lost, but not two that changed places.
static_assert(std::size(kDefaultExt) == itcadWWMF + 1);

constexpr int kInchPixels = 96;

// Every occurrence of What, ASCII case ignored, replaced by With.
String ReplaceIgnoringCase(StringView Text, StringView What, StringView With)
{
  // The search runs on lower-cased copies while the pieces are cut from Text itself, which works
  // because ASCII lowering keeps every offset. What must not be empty, or the search would never
  // advance. Inserted text is not searched again.
  const String lower = AsciiLower(Text), what = AsciiLower(What);
  String result;
  std::size_t from = 0;
  for (std::size_t at = lower.find(what); at != String::npos; at = lower.find(what, from)) {
    result.append(Text.substr(from, at - from)).append(With);
    from = at + what.size();
  }
  return result.append(Text.substr(from));
}

String TwoDigits(int Value)
{
  // 7 gives "07" and 12 gives "12"; a negative number is written without padding.
  return Value < 10 && Value >= 0 ? u"0" + IntToStr(Value) : IntToStr(Value);
}

// Each use defines a function whose name list is built on its first call. The names are given
// without values, so their positions have to follow the enum.
#define QVX_ENUM_INFO(Fn, ...)                               \
  const TEnumInfo& Fn()                                      \
  {                                                          \
    static const TEnumInfo info{{__VA_ARGS__}};              \
    return info;                                             \
  }

QVX_ENUM_INFO(ResizeTypeInfo, u"irtNone", u"irtStretch", u"irtThumbnail", u"irtFit")
QVX_ENUM_INFO(ColorsTypeInfo, u"ictSource", u"ictBW", u"ictGrayscale", u"ict16", u"ict256", u"ict64K",
              u"ictTrueColor", u"ict32bit")
QVX_ENUM_INFO(WMFTypeInfo, u"iwtWMF", u"iwtEMF")
QVX_ENUM_INFO(PXMTypeInfo, u"iptPBM", u"iptPGM", u"iptPPM")
QVX_ENUM_INFO(TransparencyMethodInfo, u"tpmSourceFile", u"tpmNoTransparency", u"tpmColors")
QVX_ENUM_INFO(SourceTransparencyInfo, u"stpAlpha", u"stpTopLeft", u"stpBottomLeft", u"stpTopRight",
              u"stpBottomRight")
QVX_ENUM_INFO(TiffOrientationInfo, u"tioNone", u"tioPortrait", u"tioLandscape", u"tioFirstPage")
QVX_ENUM_INFO(PCLModeInfo, u"pclMonochrome", u"pclGrayscale", u"pclColor")
QVX_ENUM_INFO(BWAlgorithmInfo, u"bwFloydSteinberg", u"bwOrdered", u"bwThreshold")
QVX_ENUM_INFO(CanvasFillInfo, u"cfContentAware", u"cfColor", u"cfTransparent")
QVX_ENUM_INFO(CanvasImageAlignInfo, u"ciaTopLeft", u"ciaTopCenter", u"ciaTopRight", u"ciaMiddleLeft", u"ciaCenter",
              u"ciaMiddleRight", u"ciaBottomLeft", u"ciaBottomCenter", u"ciaBottomRight")
QVX_ENUM_INFO(CanvasResizeMethodInfo, u"crmAbsolute", u"crmRelative")
QVX_ENUM_INFO(OCRModeInfo, u"ocrFast", u"ocrAccurate")
QVX_ENUM_INFO(PNGFilterInfo, u"ioPNG_FILTER_NONE", u"ioPNG_FILTER_SUB", u"ioPNG_FILTER_PAETH", u"ioPNG_FILTER_UP",
              u"ioPNG_FILTER_AVG", u"ioPNG_FILTER_ALL")
QVX_ENUM_INFO(PDFCompressionInfo, u"ioPDF_UNCOMPRESSED", u"ioPDF_RLE", u"ioPDF_G4FAX", u"ioPDF_G3FAX2D",
              u"ioPDF_JPEG", u"ioPDF_LZW")
QVX_ENUM_INFO(RAWChannelOrderInfo, u"coRGB", u"coBGR")
QVX_ENUM_INFO(RAWPlanesInfo, u"plInterleaved", u"plPlanar")
QVX_ENUM_INFO(RAWDataFormatInfo, u"dfBinary", u"dfTextDecimal", u"dfTextHex")

#undef QVX_ENUM_INFO

}  // namespace

const TEnumInfo& ImageConvertTypeInfo()
{
  // Runs parallel to kDefaultExt; a new type needs an entry at the same place in both.
  static const TEnumInfo info{
      {u"itBMP", u"itJPG", u"itJPG2000", u"itICO", u"itTIF", u"itGIF", u"itPNG", u"itPCX", u"itWBMP", u"itPXM",
       u"itTGA", u"itRAW", u"itPPTX", u"itWebP", u"itWMF", u"itSVG", u"itEPS", u"itPrint", u"itTXT", u"itPDF",
       u"itPS", u"itXPS", u"itWebOptimize", u"itimPCD", u"itimAVS", u"itimCIN", u"itimDOT", u"itimDPX", u"itimFITS",
       u"itimHDF", u"itimMIFF", u"itimMTV", u"itimPALM", u"itimPCL", u"itimPICT", u"itimSGI", u"itimSUN",
       u"itimSVG", u"itimVICAR", u"itimVIFF", u"itimXBM", u"itimXCF", u"itimXPM", u"itcadDXF", u"itcadDWG",
       u"itcadHPGL", u"itcadCGM", u"itcadSWF", u"itcadPLT", u"itcadWWMF"}};
  return info;
}

// ---------------------------------------------------------------- option groups

const TPropTable& TImageBWMethod::Table()
{
  using C = TImageBWMethod;
  // Built by the lambda on the first call and shared by the instances from then on, so it holds
  // pointers to members rather than values. The other tables here follow the same pattern.
  static const TPropTableOf<C> table = [] {
    TPropTableOf<C> t(u"TImageBWMethod", nullptr);
    t.Field(u"Threshold", &C::Threshold).Default(-2)
        .Field(u"Algorithm", &C::Algorithm).Enum(BWAlgorithmInfo()).Default(bwOrdered);
    return t;
  }();
  return table;
}

const TPropTable& TPngProperties::Table()
{
  using C = TPngProperties;
  static const TPropTableOf<C> table = [] {
    TPropTableOf<C> t(u"TPngProperties", nullptr);
    t.Field(u"Compression", &C::Compression).Default(5)
        .Field(u"Filter", &C::Filter).Enum(PNGFilterInfo()).Default(imaging::ioPNG_FILTER_NONE)
        .Field(u"Interlaced", &C::Interlaced).Default(0)
        .Field(u"DPI", &C::DPI).Default(0);
    return t;
  }();
  return table;
}

String TCanvasSize::RelativeSizeCmd() const
{
  // The table carries the rectangle as one text through this getter and its setter, so RectToStr
  // has to write what StrToRect reads.
  return RectToStr(RelativeSize);
}

void TCanvasSize::SetRelativeSizeCmd(const String& Value)
{
  RelativeSize = StrToRect(Value);
}

const TPropTable& TCanvasSize::Table()
{
  using C = TCanvasSize;
  static const TPropTableOf<C> table = [] {
    TPropTableOf<C> t(u"TCanvasSize", nullptr);
    t.Field(u"Enabled", &C::Enabled).Default(0)
        .Field(u"Width", &C::Width).Default(0)
        .Field(u"Height", &C::Height).Default(0)
        .Field(u"Fill", &C::Fill).Enum(CanvasFillInfo()).Default(cfColor)
        .Field(u"FillColor", &C::FillColor).Default(0xFFFFFF)
        .Field(u"ImageAlign", &C::ImageAlign).Enum(CanvasImageAlignInfo()).Default(ciaCenter)
        .Field(u"ResizeMethod", &C::ResizeMethod).Enum(CanvasResizeMethodInfo()).Default(crmAbsolute)
        .Add(u"RelativeSizeCmd", &C::RelativeSizeCmd, &C::SetRelativeSizeCmd);
    return t;
  }();
  return table;
}

const TPropTable& TOCRProperties::Table()
{
  using C = TOCRProperties;
  static const TPropTableOf<C> table = [] {
    TPropTableOf<C> t(u"TOCRProperties", nullptr);
    t.Field(u"Mode", &C::Mode).Enum(OCRModeInfo()).Default(ocrFast);
    return t;
  }();
  return table;
}

// ---------------------------------------------------------------- the job

TImageConvertProperties::TImageConvertProperties()
    : FTIFF(this), FJPEG(this), FPDF(this), FPaper(this), FWatermark(this), FCombine(*this),
      FParams(std::make_unique<imaging::TIOParams>())
{
  FTIFF.wizardShowColors = false;
  FTIFF.ImageFeatures = ImageFeature(iffOneLongPage) | ImageFeature(iffBreakByPages);
  FPaper.AvailableOptions = ppoFitToPage | ppoAutosize;
  // Appended, so that the names the base class already ignores stay in the list.
  FIgnoreProps += u"effectsdescription;cmdextension;";
  // Set straight from the table because SetConvertType, with its effects on the list and the
  // combine mode, is not run here. The two WMF setters below change the extension only if the type
  // is itWMF or itPXM.
  DefaultExt = kDefaultExt[FConvertType];
  SetWMFType(iwtEMF);
  SetWMF_Packed(false);
}

TImageConvertProperties::~TImageConvertProperties() = default;

const TPropTableOf<TImageConvertProperties>& TImageConvertProperties::Table()
{
  using C = TImageConvertProperties;
  // The base class's table is linked in as the parent. Option groups are handed out as pointers to
  // the job's own objects, so an edit made through the table lands in the job; the const_cast is
  // needed because the getters receive a const job. Reading BWMethod or PNG creates the group if
  // it is not there yet.
  static const TPropTableOf<C> table = [] {
    TPropTableOf<C> t(u"TImageConvertProperties", &TCustomProperties::Table());
    t.Add(u"ConvertType", &C::ConvertType, &C::SetConvertType).Enum(ImageConvertTypeInfo()).Default(itBMP)
        .Add(u"CropText", &C::CropText, &C::SetCropText).Flags(pfNotStored)
        .Add(u"ResizeType", &C::ResizeType, &C::SetResizeType).Enum(ResizeTypeInfo()).Default(irtNone)
        .Add(u"ResizeText", &C::ResizeText, &C::SetResizeText)
        .Add(u"CanvasSize", [](const C& c) { return const_cast<TCanvasSize*>(&c.FCanvasSize); })
        .Field(u"Colors", &C::Colors).Enum(ColorsTypeInfo()).Default(ictTrueColor)
        .Add(u"BWMethod", [](const C& c) { return &c.BWMethod(); })
        .Field(u"Orientation", &C::Orientation).Default(1)
        .Add(u"JPEG", [](const C& c) { return const_cast<TJPEGFileProperties*>(&c.FJPEG); })
        .Add(u"J2K_Compression", &C::J2K_Compression, &C::SetJ2K_Compression)
        .Add(u"TIFF", [](const C& c) { return const_cast<TTIFFileProperties*>(&c.FTIFF); })
        .Field(u"TIFF_PaintAnnotations", &C::TIFF_PaintAnnotations).Default(0)
        .Field(u"TIFF_PageOrientation", &C::TIFF_PageOrientation).Enum(TiffOrientationInfo()).Default(tioNone)
        .Add(u"PDF", [](const C& c) { return const_cast<TPDFFileProperties*>(&c.FPDF); })
        .Field(u"PDF_ImageCompression", &C::PDF_ImageCompression).Enum(PDFCompressionInfo())
        .Default(imaging::ioPDF_LZW)
        .Add(u"Paper", [](const C& c) { return const_cast<TPaperProperties*>(&c.FPaper); })
        .Add(u"Watermark", [](const C& c) { return const_cast<TWatermarkProperties*>(&c.FWatermark); })
        .Add(u"Combine", [](const C& c) { return const_cast<TCombineProperties*>(&c.FCombine); })
        .Field(u"ExtractPages", &C::ExtractPages)
        .Field(u"CombinePages", &C::CombinePages).Default(1)
        .Field(u"FileNameTemplate", &C::FileNameTemplate)
        .Add(u"PXM_Type", &C::PXM_Type, &C::SetPXM_Type).Enum(PXMTypeInfo()).Default(iptPPM)
        .Field(u"WebP_Quality", &C::WebP_Quality).Default(80)
        .Field(u"RAW_ChannelOrder", &C::RAW_ChannelOrder).Enum(RAWChannelOrderInfo()).Default(imaging::coRGB)
        .Field(u"RAW_HeaderSize", &C::RAW_HeaderSize).Default(0)
        .Field(u"RAW_Planes", &C::RAW_Planes).Enum(RAWPlanesInfo()).Default(imaging::plInterleaved)
        .Field(u"RAW_RowAlign", &C::RAW_RowAlign).Default(8)
        .Field(u"RAW_DataFormat", &C::RAW_DataFormat).Enum(RAWDataFormatInfo()).Default(imaging::dfBinary)
        .Add(u"WMFType", &C::WMFType, &C::SetWMFType).Enum(WMFTypeInfo()).Default(iwtEMF)
        .Add(u"WMF_Packed", &C::WMF_Packed, &C::SetWMF_Packed).Default(0)
        .Add(u"PNG", [](const C& c) { return &c.PNG(); })
        .Add(u"Image", [](const C& c) { return c.Image(); })
        .Field(u"PCLMode", &C::PCLMode).Enum(PCLModeInfo()).Default(pclGrayscale)
        .Add(u"OCR", [](const C& c) { return const_cast<TOCRProperties*>(&c.FOCR); })
        .Field(u"KeepOriginalExtension", &C::KeepOriginalExtension).Default(0)
        .Field(u"TransparencyMethod", &C::TransparencyMethod).Enum(TransparencyMethodInfo()).Default(tpmSourceFile)
        .Field(u"SourceFileTransparency", &C::SourceFileTransparency).Enum(SourceTransparencyInfo())
        .Default(stpAlpha)
        .Add(u"TransparencyBkgnd", &C::TransparencyBkgnd, &C::SetTransparencyBkgnd).Default(0)
        .Field(u"CmdExtension", &C::CmdExtension)
        .Add(u"CmdTransparencyBkgnd", &C::CmdTransparencyBkgnd, &C::SetCmdTransparencyBkgnd).Flags(pfNotStored)
        .Add(u"CmdPagesPerFile", &C::CmdPagesPerFile, &C::SetCmdPagesPerFile).Flags(pfNotStored)
        // Which wizard pages apply; read-only, so never persisted.
        .Add(u"wizardShowFile", &C::wizardShowFile)
        .Add(u"wizardShowCombine", &C::wizardShowCombine)
        .Add(u"wizardShowIcoCombine", &C::wizardShowIcoCombine)
        .Add(u"wizardShowFolder", &C::wizardShowFolder)
        .Add(u"wizardShowNamePart", &C::wizardShowNamePart)
        .Add(u"wizardShowNameWords", &C::wizardShowNameWords)
        .Add(u"wizardShowOneFilePages", &C::wizardShowOneFilePages)
        .Add(u"wizardShowKodakPhotoCD", &C::wizardShowKodakPhotoCD)
        .Add(u"wizardShowTiffAnnotation", &C::wizardShowTiffAnnotation)
        .Add(u"wizardShowResize", &C::wizardShowResize)
        .Add(u"wizardShowMultiResize", &C::wizardShowMultiResize)
        .Add(u"wizardShowColors", &C::wizardShowColors)
        .Add(u"wizardShowBW", &C::wizardShowBW)
        .Add(u"wizardShowRemoveTransparency", &C::wizardShowRemoveTransparency)
        .Add(u"wizardShowTransparency", &C::wizardShowTransparency)
        .Add(u"wizardShowThreads", &C::GetwizardShowThreads);
    return t;
  }();
  return table;
}

void TImageConvertProperties::UpdateExtension()
{
  // Only these two types have an extension that depends on a second option. For others DefaultExt
  // stays as it was, so the option setters can call this whatever the type is.
  if (FConvertType == itWMF) {
    String ext = FWMFType == iwtWMF ? u"wmf" : u"emf";
    // Replaces the third letter: "wmf" becomes "wmz" and "emf" becomes "emz".
    if (FWMF_Packed) ext[2] = u'z';
    DefaultExt = ext;
  } else if (FConvertType == itPXM) {
    DefaultExt = FPXM_Type == iptPBM ? u"pbm" : FPXM_Type == iptPGM ? u"pgm" : u"ppm";
  }
}

void TImageConvertProperties::SetConvertType(TImageConvertType Value)
{
  // An alias for itWMF with the WMF flavour. The flavour is stored first, so that the nested call
  // already derives "wmf" from it, and the alias itself is never stored in FConvertType here.
  if (Value == itcadWWMF) {
    FWMFType = iwtWMF;
    SetConvertType(itWMF);
    return;
  }
  FConvertType = Value;
  DefaultExt = kDefaultExt[Value];
  // Optimizing keeps the source format, so the extension comes from the first file. With an empty
  // list the table's entry stands until InitDestination looks again.
  if (Value == itWebOptimize && List().Count() > 0) DefaultExt = GetFileExtLower(List().GetPath(0));
  UpdateExtension();
  if (Value == itPrint) FOpenDestination = false;
  // Has to follow the extension steps above, since the template takes over their result:
  // "page##.tif" becomes "page##.png" when the type changes to itPNG.
  FileNameTemplate = StripFileExt(FileNameTemplate, true) + u"." + DefaultExt;
  // For TIFF and PDF a single source switches combining off, while several sources keep the
  // current choice.
  if (Value == itTIF || Value == itPDF) {
    if (List().Count() == 1) SetCombineFiles(false);
  } else {
    SetCombineFiles(false);
  }
  if (Value == itPPTX) SetCombineFiles(true);
  // This overrides an earlier choice, so a different TransparencyMethod for one of these types has
  // to be set after the type.
  if (Value == itBMP || Value == itJPG || Value == itJPG2000 || Value == itTIF || Value == itPCX)
    TransparencyMethod = tpmNoTransparency;
  if (Value != itTIF && Value != itPDF) FCombine.SetCombineBy(byNone);
}

void TImageConvertProperties::SetResizeType(TImageResizeType Value)
{
  FResizeType = Value;
  // Records that the type was chosen explicitly. SetResizeText then leaves it alone, so type and
  // size may be set in either order.
  FResizeTypeCmdInit = true;
}

String TImageConvertProperties::ResizeText() const
{
  // Only a size with both sides zero counts as unset; a width of 800 alone still gives "800 x 0".
  if (Resize.X == 0 && Resize.Y == 0) return {};
  return IntToStr(Resize.X) + u" x " + IntToStr(Resize.Y);
}

void TImageConvertProperties::SetResizeText(const String& Value)
{
  const TCharSet delimiters = CharSet(u" x");
  // An "i", a comma or a point marks the whole text as inches; without one both numbers are whole
  // pixels. "8.5x11i" becomes 816 by 1056 (8.5 * 96 and 11 * 96), "800x600" stays as it is.
  const bool inches = Value.find_first_of(u"i,.") != String::npos;
  if (inches) {
    // Inches whatever the locale writes as its decimal separator.
    String text = TrimCharSet(Value, CharSet(u"i"));
    for (char16_t& c : text)
      if (c == u',') c = u'.';
    const auto size = [&](std::size_t N) {
      return static_cast<int>(std::lround(ParseFloatText(ExtractToken(text, N, delimiters), 0) * kInchPixels));
    };
    Resize = {size(1), size(2)};
  } else {
    Resize = {StrToIntDef(ExtractToken(Value, 1, delimiters), 0), StrToIntDef(ExtractToken(Value, 2, delimiters), 0)};
  }
  // A width given without an explicit resize type would otherwise leave the type at whatever it
  // was, possibly irtNone, so thumbnail is chosen. The test looks at the width alone.
  if (Resize.X > 0 && !FResizeTypeCmdInit) FResizeType = irtThumbnail;
}

void TImageConvertProperties::SetCropText(const String& Value)
{
  const TCharSet delimiters = CharSet(u"-Xx");
  const auto margin = [&](std::size_t N) { return StrToIntDef(ExtractToken(Value, N, delimiters), 0); };
  // Four numbers in the order of Crop's members, separated by "-" or "x" as in "10-20-30-40". A
  // number that is absent or unreadable counts as 0.
  Crop = {margin(1), margin(2), margin(3), margin(4)};
}

String TImageConvertProperties::CmdPagesPerFile() const
{
  return IntToStr(PagesPerFile.X) + u"x" + IntToStr(PagesPerFile.Y);
}

void TImageConvertProperties::SetCmdPagesPerFile(const String& Value)
{
  // "2x3" gives X 2 and Y 3, and "4" alone gives X 4 and Y 0. An unreadable X falls back to 1 and
  // an unreadable Y to 0. Only a lower-case "x" separates the two.
  const std::size_t x = Value.find(u'x');
  if (x == String::npos) {
    PagesPerFile = {StrToIntDef(Trim(Value), 1), 0};
    return;
  }
  PagesPerFile = {StrToIntDef(Trim(StringView(Value).substr(0, x)), 1),
                  StrToIntDef(Trim(StringView(Value).substr(x + 1)), 0)};
}

String TImageConvertProperties::CmdTransparencyBkgnd() const
{
  return ColorToHTMLColor(FTransparencyBkgnd);
}

void TImageConvertProperties::SetCmdTransparencyBkgnd(const String& Value)
{
  // Goes through the setter rather than the field, so a colour given as text also switches the
  // transparency method.
  SetTransparencyBkgnd(HTMLColorToColor(Value));
}

void TImageConvertProperties::SetTransparencyBkgnd(TColor Value)
{
  FTransparencyBkgnd = Value;
  // Choosing a background colour implies that transparency is removed. Code that wants another
  // method has to set it after the colour.
  TransparencyMethod = tpmNoTransparency;
}

void TImageConvertProperties::SetPXM_Type(TImagePXMType Value)
{
  // The value is stored before the update because UpdateExtension reads the field; the two WMF
  // setters below depend on the same order.
  FPXM_Type = Value;
  UpdateExtension();
}

void TImageConvertProperties::SetWMFType(TImageWMFType Value)
{
  FWMFType = Value;
  UpdateExtension();
}

void TImageConvertProperties::SetWMF_Packed(bool Value)
{
  FWMF_Packed = Value;
  UpdateExtension();
}

int TImageConvertProperties::J2K_Compression() const
{
  // Rounded rather than cut, since a rate such as 0.29 times 100 can come out just under 29 in
  // floating point and would otherwise read as 28.
  return static_cast<int>(std::lround(J2K_Rate * 100));
}

TImageBWMethod& TImageConvertProperties::BWMethod() const
{
  // Made on first use, even from a const job, so a caller never has to test for null. PNG and
  // TransparencyColors work the same way.
  if (!FBWMethod) FBWMethod = std::make_unique<TImageBWMethod>();
  return *FBWMethod;
}

TPngProperties& TImageConvertProperties::PNG() const
{
  if (!FPNG) FPNG = std::make_unique<TPngProperties>();
  return *FPNG;
}

std::vector<TColor>& TImageConvertProperties::TransparencyColors() const
{
  if (!FTransparencyColors) FTransparencyColors = std::make_unique<std::vector<TColor>>();
  return *FTransparencyColors;
}

String TImageConvertProperties::GetNameByTemplate(const String& FileName, int Page, int Pages, int X, int Y) const
{
  String name = String(Trim(FileNameTemplate));
  if (name.empty()) name = u"[Name].page##.tif";
  String page = IntToStr(Page);
  // Only "##" asks for padding, to the digit count of Pages: page 3 of 12 becomes "03", while a
  // single "#" gives "3".
  if (name.find(u"##") != String::npos) PadText(page, u'0', IntToStr(Pages).size(), 1);
  // Collapsed to one mark first; otherwise the replacement of "#" below would insert the number
  // twice.
  name = ReplaceIgnoringCase(name, u"##", u"#");
  name = ReplaceIgnoringCase(name, u"[name]", StripFileExt(FileName, false));
  name = ReplaceIgnoringCase(name, u"#", page);
  // The result goes into the folder of FileName, and the template's own extension gives way to
  // DefaultExt. With "[Name].page##.tif", page 3 of 12 of "scan.pdf" and the extension "tiff", the
  // name is "scan.page03.tiff".
  name = StripFileExt(ExtractFilePathAny(FileName) + name, true) + u"." + DefaultExt;
  name = ReplaceIgnoringCase(name, u"%col", TwoDigits(X));
  return ReplaceIgnoringCase(name, u"%row", TwoDigits(Y));
}

String TImageConvertProperties::GetFileExtension(const String& FileName) const
{
  // Keeps the source's spelling only where it already names the target format: "photo.jpeg" stays
  // ".jpeg" for itJPG, while "photo.png" gets the default extension.
  if (KeepOriginalExtension) {
    const String ext = GetFileExtLower(FileName);
    const bool jpeg = FConvertType == itJPG && TextInArray(ext, {u"jpg", u"jpeg", u"jpe"});
    const bool tiff = FConvertType == itTIF && TextInArray(ext, {u"tif", u"tiff", u"fax", u"g3n", u"g3f"});
    if (jpeg || tiff) return u"." + ext;
  }
  return u"." + DefaultExt;
}

TPoint TImageConvertProperties::RealImageSize() const
{
  // FParams receives these dimensions from the first listed file in InitDestination.
  TPoint size{FParams->Width, FParams->Height};
  if (Crop.Right > Crop.Left && Crop.Bottom > Crop.Top)
    size = {size.X - Crop.Right - Crop.Left, size.Y - Crop.Bottom - Crop.Top};
  return size;
}

void TImageConvertProperties::LoadFromParams()
{
  const imaging::TIOParams& p = *FParams;
  if (p.FileType == imaging::ioTIFF) {
    // The old JPEG-in-TIFF scheme is taken over as the current one, so the output is not asked to
    // use the obsolete form.
    FTIFF.Compression = p.TIFF_Compression == imaging::ioTIFF_OLDJPEG ? imaging::ioTIFF_JPEG : p.TIFF_Compression;
    FTIFF.JPEGColorSpace = p.TIFF_JPEGColorSpace;
    FTIFF.PhotometInterpret = p.TIFF_PhotometInterpret;
    // The TIFF and JPEG groups each hold a colour space; both are set so that they agree when the
    // TIFF is JPEG-compressed.
    if (FTIFF.Compression == imaging::ioTIFF_JPEG) FJPEG.ColorSpace = p.TIFF_JPEGColorSpace;
  } else if (p.FileType == imaging::ioJPEG) {
    // A quality of 0 or less means the file gave none, and the one already set is kept.
    if (p.JPEG_Quality > 0) FJPEG.SetQuality(p.JPEG_Quality);
    FJPEG.SetSmoothing(p.JPEG_Smooth);
    FJPEG.ColorSpace = p.JPEG_ColorSpace;
    // A JPEG source also presets JPEG compression for TIFF output, with the same colour space. The
    // JPEG 2000 branch presets the compression as well and takes over the rate.
    FTIFF.Compression = imaging::ioTIFF_JPEG;
    FTIFF.JPEGColorSpace = p.JPEG_ColorSpace;
  } else if (p.FileType == imaging::ioJP2 || p.FileType == imaging::ioJ2K) {
    FTIFF.Compression = imaging::ioTIFF_JPEG;
    J2K_Rate = p.J2000_Rate;
  }
  // Applies to any source format, but a resolution set by the user takes precedence over the
  // file's.
  if (!FTIFF.IsUserDPI()) FTIFF.InitDPI(p.DpiX());
}

bool TImageConvertProperties::InitDestination()
{
  // Repeated from SetConvertType because the list may have been empty or different when the type
  // was set.
  if (FConvertType == itWebOptimize && List().Count() > 0) DefaultExt = GetFileExtLower(List().GetPath(0));
  const bool result = TCustomProperties::InitDestination();
  if (result && List().Count() > 0) {
    imaging::TImgKitIO io;
    const String first = List().GetPath(0);
    // Only the first file is examined. If its parameters cannot be read, FParams and the options
    // keep their values and the result is not affected.
    if (io.ParamsFromFileFormat(first, imaging::FindFileFormatOfFile(first, 0))) {
      FParams->Assign(io.Params());
      LoadFromParams();
    }
  }
  // Several pictures go into one presentation named after their common folder: a base path ending
  // in "Trip" gives "Trip.pptx" in the destination's folder. "Images" stands in when the base path
  // yields no name. This step runs even if the base call returned false.
  if (FConvertType == itPPTX && List().Count() > 1) {
    String base = ExtractFileNameAny(ExcludePathDelimiter(List().BasePath()));
    if (base.empty()) base = u"Images";
    SetDestination(IncludePathDelimiter(ExtractFilePathAny(Destination())) + base + u"." + DefaultExt);
  }
  return result;
}

void TImageConvertProperties::SetCombineFiles(bool Value)
{
  TCustomProperties::SetCombineFiles(Value);
  // The combine mode calls back here when it changes, so only a change is passed on.
  if (!Value && FCombine.CombineBy() != byNone) FCombine.SetCombineBy(byNone);
  else if (Value && FCombine.CombineBy() == byNone) FCombine.SetCombineBy(byOneFile);
}

void TImageConvertProperties::CmdSetDestination(const String& FileName, String& CmdConvertType)
{
  TCustomProperties::CmdSetDestination(FileName, CmdConvertType);
  // The constructor preselects EMF, so a destination ending in "wmf" has to switch the flavour
  // explicitly. It comes after the base call so that its choice is the last one.
  if (GetFileExtLower(FileName) == u"wmf") SetWMFType(iwtWMF);
}

bool TImageConvertProperties::GetwizardShowThreads() const
{
  return TCustomProperties::GetwizardShowThreads() && FCombine.CombineBy() == byNone;
}

bool TImageConvertProperties::ShowWizardPage(StringView Page)
{
  // The lower-cased copy serves the tests here; the base class gets the name as it was passed.
  const String page = AsciiLower(Page);
  if (page == u"pdfcompression") return false;
  if (page.starts_with(u"paper") && FConvertType != itPDF && FConvertType != itPS) return false;
  if (page.starts_with(u"watermark") && FConvertType == itWebOptimize) return false;
  return TCustomProperties::ShowWizardPage(Page);
}

bool TImageConvertProperties::DelayDeleteFiles() const
{
  return TCustomProperties::DelayDeleteFiles() || FConvertType == itPDF;
}

bool TImageConvertProperties::wizardShowFile() const
{
  return List().Count() == 1 || FConvertType == itPPTX;
}

bool TImageConvertProperties::wizardShowCombine() const
{
  // For several files with itICO this is true together with wizardShowIcoCombine, so code that
  // must tell icons apart has to check the type or the icon flag too.
  return (FConvertType == itICO || FConvertType == itTIF || FConvertType == itPDF) && List().Count() > 1;
}

bool TImageConvertProperties::wizardShowIcoCombine() const
{
  return FConvertType == itICO && List().Count() > 1;
}

bool TImageConvertProperties::wizardShowFolder() const
{
  // The fallback for several files when no other target page applies: three files to itPNG show
  // the folder page, three to itTIF the combine page, and itPPTX the file page.
  return List().Count() >= 2 && !wizardShowCombine() && !wizardShowIcoCombine() && !wizardShowFile();
}

bool TImageConvertProperties::wizardShowNamePart() const
{
  return List().Count() > 1 && (wizardShowCombine() || wizardShowIcoCombine()) &&
         FCombine.CombineBy() == byNamePart;
}

bool TImageConvertProperties::wizardShowNameWords() const
{
  return List().Count() > 1 && wizardShowCombine() && FCombine.CombineBy() == byWords;
}

bool TImageConvertProperties::wizardShowOneFilePages() const
{
  // Icons are excluded here although wizardShowCombine accepts them.
  return wizardShowCombine() && FConvertType != itICO && FCombine.CombineBy() == byOneFile;
}

bool TImageConvertProperties::wizardShowBW() const
{
  // PCL has its own mode option, so Colors is not consulted for it.
  return ((FConvertType == itBMP || FConvertType == itPCX) && Colors == ictBW) ||
         (FConvertType == itimPCL && PCLMode == pclMonochrome);
}

bool TImageConvertProperties::wizardShowRemoveTransparency() const
{
  // BMP counts as a target unless it is written with 32 bits per pixel, where there is room for an
  // alpha channel.
  const bool target = FConvertType == itJPG || FConvertType == itJPG2000 || FConvertType == itTIF ||
                      FConvertType == itPCX || (FConvertType == itBMP && Colors != ict32bit);
  if (!target) return false;
  // Any listed file with one of these extensions settles the answer without opening a file. The
  // TIFF check below opens the first file only, and one that cannot be read counts as having no
  // transparency.
  if (List().ExtensionExists(u"ico;cur;gif;png;mng;tga;targa;vda;icb;vst;win;wmf;emf;")) return true;
  if (List().Count() == 0) return false;
  const String first = List().GetPath(0);
  const String ext = GetFileExtLower(first);
  if (ext != u"tif" && ext != u"tiff") return false;
  imaging::TImgKitIO io;
  if (!io.ParamsFromFileFormat(first, imaging::ioTIFF)) return false;
  const imaging::TIOParams& p = io.Params();
  // Bits per pixel show whether there is more than the plain colour channels: 8-bit RGB takes 3 *
  // 8 = 24, and a fourth sample makes 32, which is above the limit. For CMYK the plain size is 4 *
  // 8 = 32.
  const int bits = p.BitsPerSample * p.SamplesPerPixel;
  return (p.TIFF_PhotometInterpret == imaging::ioTIFF_CMYK && bits > 32) ||
         (p.TIFF_PhotometInterpret == imaging::ioTIFF_RGB && bits > 24);
}

bool TImageConvertProperties::wizardShowTransparency() const
{
  return FConvertType == itICO || FConvertType == itGIF || FConvertType == itPNG || FConvertType == itTGA;
}

}  // namespace qvx
