/*
 * Publishes the options of the page, picture, text and document outputs as named properties and
 * applies two groups of them: TIFF writing parameters and the watermark. Each class has a static
 * table that ties property names to fields or accessors, with its parent's table linked in where
 * it has one. Text commands such as SizeCmd and MarginsCmd are parsed into the same fields that
 * the plain properties hold. PrepareIO turns the TIFF choices into parameters and a pixel format,
 * and must run before the image is written. PaintTo checks Visible, then draws either the image or
 * the caption.
 */
#include "Converter/Core/Formats/cmImageProp.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Common/xDateTime.h"
#include "Common/xFileUtil.h"
#include "Common/xStrUtils.h"
#include "Common/xSysUtils.h"
#include "Common/xTemplate.h"
#include "Common/xTextUtil.h"
#include "Common/xToken.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieImgKitIO.h"
#include "Common/xUnicode.h"
#include "Converter/Core/Formats/cmFormatText.h"
#include "Converter/Core/Formats/cmPaperProp.h"
#include "html/base/htGraphics.h"
#include "html/canvas/htCanvas.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieFileFormats.h"
#include "imaging/ieImgKitIO.h"
#include "Common/xStreams.h"

namespace qvx {

namespace {

// The names follow the order of the enumerators in TImageFormatFeatureType, so iffMosaic is third
// here and has the value 2. A new enumerator needs its name at the same place in this list.
const TEnumInfo& ImageFeatureInfo()
{
  static const TEnumInfo info{{u"iffOneLongPage", u"iffBreakByPages", u"iffMosaic"}};
  return info;
}

const TEnumInfo& TIFFCompressionInfo()
{
  static const TEnumInfo info{{u"ioTIFF_UNCOMPRESSED", u"ioTIFF_CCITT1D", u"ioTIFF_G3FAX1D", u"ioTIFF_G3FAX2D",
                               u"ioTIFF_G4FAX", u"ioTIFF_LZW", u"ioTIFF_OLDJPEG", u"ioTIFF_JPEG", u"ioTIFF_PACKBITS",
                               u"ioTIFF_ZIP", u"ioTIFF_DEFLATE", u"ioTIFF_UNKNOWN"}};
  return info;
}

const TEnumInfo& TIFFPhotometInterpretInfo()
{
  static const TEnumInfo info{{u"ioTIFF_WHITEISZERO", u"ioTIFF_BLACKISZERO", u"ioTIFF_RGB", u"ioTIFF_RGBPALETTE",
                               u"ioTIFF_TRANSPMASK", u"ioTIFF_CMYK", u"ioTIFF_YCBCR", u"ioTIFF_CIELAB"}};
  return info;
}

const TEnumInfo& JPEGColorSpaceInfo()
{
  static const TEnumInfo info{{u"ioJPEG_RGB", u"ioJPEG_GRAYLEV", u"ioJPEG_YCbCr", u"ioJPEG_CMYK", u"ioJPEG_YCbCrK"}};
  return info;
}

const TEnumInfo& TIFFColorTypeInfo()
{
  static const TEnumInfo info{{u"tctAuto", u"tctBW", u"tctGrayscale", u"tct16", u"tct256", u"tctTrueColor"}};
  return info;
}

const TEnumInfo& PictureSizeTypeInfo()
{
  static const TEnumInfo info{{u"pstDPI", u"pstSize"}};
  return info;
}

// These names belong to bits and not to consecutive values: the first is cdoTOC, 1 << 0, and the
// second cdoEveryFileNewPage, 1 << 1. The property is registered with AsSet for that reason.
const TEnumInfo& CombineDocOptionInfo()
{
  static const TEnumInfo info{{u"cdoTOC", u"cdoEveryFileNewPage"}};
  return info;
}

const TEnumInfo& TextCodepageInfo()
{
  static const TEnumInfo info{{u"tcpANSI", u"tcpUnicode", u"tcpUTF8"}};
  return info;
}

const TEnumInfo& WatermarkHorizontalPositionInfo()
{
  static const TEnumInfo info{{u"whpLeft", u"whpCenter", u"whpRight"}};
  return info;
}

const TEnumInfo& WatermarkVerticalPositionInfo()
{
  static const TEnumInfo info{{u"wvpTop", u"wvpCenter", u"wvpBottom"}};
  return info;
}

// The part of a whole-number text; false when it is none.
bool TryReadWhole(StringView Text, int& Value)
{
  // Callers pass live fields as Value and count on a failed read leaving them unchanged. Blanks
  // around the number are dropped first, so the halves of "800 x 600" both read.
  return TryStrToInt(Trim(Text), Value);
}

// Sets the property Name of the owner's published object Object by name, when both exist.
void SetOwnerObjectInt(TCustomProperties* Owner, StringView Object, StringView Name, int Value)
{
  if (!Owner) return;
  TPersistent* object = Owner->FindProperty(Object);
  if (!object) return;
  // The write goes through the property entry, so a setter registered there runs with its side
  // effects. A name that is unknown or read-only is passed over silently.
  if (const TPropInfo* info = FindPropInfo(*object, Name); info && !info->ReadOnly())
    info->Set(*object, std::int64_t{Value});
}

}  // namespace

// ---------------------------------------------------------------- image paging

const TPropTable& TImageMosaicProperties::Table()
{
  using C = TImageMosaicProperties;
  // The table is built once, on the first call, and the same object is returned from then on. The
  // lambda lets it be filled while the static itself stays const.
  static const TPropTableOf<C> table = [] {
    TPropTableOf<C> t(u"TImageMosaicProperties", nullptr);
    t.Field(u"Width", &C::Width).Default(1920).Field(u"Height", &C::Height).Default(1080);
    t.Field(u"Background", &C::Background).Default(0xFFFFFF);
    return t;
  }();
  return table;
}

const TPropTable& TImageFormatProperties::Table()
{
  using C = TImageFormatProperties;
  static const TPropTableOf<C> table = [] {
    TPropTableOf<C> t(u"TImageFormatProperties", &TCustomFormatProperties::Table());
    t.Add(u"ImageOptions", &C::ImageOptions, &C::SetImageOptions).Enum(ImageFeatureInfo()).Default(iffOneLongPage);
    t.Field(u"OnePageWidth", &C::OnePageWidth);
    // The getter hands out the embedded object itself, so its properties are edited in place. The
    // object lives and dies with its owner and must not be freed or replaced by the caller.
    t.Add(u"Mosaic", [](const C& c) { return const_cast<TImageMosaicProperties*>(&c.FMosaic); });
    // Both commands are other views of ImageOptions, which is already stored. Saving them too
    // would keep the same choice three times.
    t.Add(u"CmdBreakByPages", &C::CmdBreakByPages, &C::SetCmdBreakByPages).Flags(pfNotStored);
    t.Add(u"CmdMakeOneFile", &C::CmdMakeOneFile, &C::SetCmdMakeOneFile).Flags(pfNotStored);
    return t;
  }();
  return table;
}

// A value whose bit is missing from ImageFeatures is ignored without notice. With the initial mask
// of 1, iffBreakByPages tests bit 1 << 1 = 2, finds 0 and changes nothing. ImageFeatures therefore
// has to be set before options are loaded or commands are applied.
void TImageFormatProperties::SetImageOptions(TImageFormatFeatureType Value)
{
  if (HasFeature(Value)) FImageOptions = Value;
}

bool TImageFormatProperties::ConvertsTo(TCustomProperties& Job, std::initializer_list<StringView> Types)
{
  return std::any_of(Types.begin(), Types.end(), [&Job](StringView type) { return Job.IsConvertTo(type); });
}

bool TImageFormatProperties::ShowWizardPage(StringView Page, TCustomProperties& Job)
{
  if (!ConvertsTo(Job, {u"JPEG", u"JPG", u"TIFF", u"TIF"})) return false;
  // Page names other than "ImagePages" pass here once the job type fits, so derived classes answer
  // for their own pages before they call this method.
  return !SameTextAscii(Page, u"ImagePages") || HasFeature(iffBreakByPages);
}

// ---------------------------------------------------------------- TIFF and JPEG

const TPropTable& TTIFFileProperties::Table()
{
  using C = TTIFFileProperties;
  static const TPropTableOf<C> table = [] {
    TPropTableOf<C> t(u"TTIFFileProperties", &TImageFormatProperties::Table());
    t.Field(u"PhotometInterpret", &C::PhotometInterpret).Enum(TIFFPhotometInterpretInfo()).Default(ioTIFF_RGB);
    t.Field(u"Compression", &C::Compression).Enum(TIFFCompressionInfo()).Default(ioTIFF_LZW);
    t.Field(u"JPEGColorSpace", &C::JPEGColorSpace).Enum(JPEGColorSpaceInfo()).Default(ioJPEG_YCbCr);
    t.Field(u"JPEGQuality", &C::JPEGQuality).Default(80);
    t.Add(u"DPI", &C::DPI, &C::SetDPI).Default(300);
    t.Field(u"Colors", &C::Colors).Enum(TIFFColorTypeInfo()).Default(tctTrueColor);
    t.Add(u"Multipage", &C::Multipage, &C::SetMultipage);
    // A second name for the field already published as JPEGColorSpace. It is not stored, so the
    // value is saved under one name only.
    t.Field(u"ColorSpace", &C::JPEGColorSpace).Enum(JPEGColorSpaceInfo()).Flags(pfNotStored);
    return t;
  }();
  return table;
}

// The job type is tested first, so no TIFF page shows for another output. The three TIFF pages are
// then decided from the current compression and colours, and other names go to the base class.
// With ioTIFF_G4FAX, for instance, IsBW is true and the photometric page stays hidden.
bool TTIFFileProperties::ShowWizardPage(StringView Page, TCustomProperties& Job)
{
  if (!ConvertsTo(Job, {u"TIFF", u"TIF"})) return false;
  if (SameTextAscii(Page, u"TIFFJPEGColorSpace")) return Compression == ioTIFF_JPEG && Colors != tctGrayscale;
  if (SameTextAscii(Page, u"TIFFPhotometInterpret")) return !IsBW() && Compression != ioTIFF_JPEG;
  if (SameTextAscii(Page, u"TIFFJPEGQuality")) return Compression == ioTIFF_JPEG;
  return TImageFormatProperties::ShowWizardPage(Page, Job);
}

// The flag is set even when the value equals the old one, because it records that a choice was
// made. InitDPI is the way to change the number without setting it.
void TTIFFileProperties::SetDPI(int Value)
{
  FDPI = Value;
  FUserDPI = true;
}

// Looks at the compression alone. LZW with Colors at tctBW gives false, although PrepareIO lays
// that case out as one bit per pixel too.
bool TTIFFileProperties::IsBW() const
{
  return Compression == ioTIFF_CCITT1D || Compression == ioTIFF_G3FAX1D || Compression == ioTIFF_G3FAX2D ||
         Compression == ioTIFF_G4FAX;
}

// While iffBreakByPages is not among the features the call does nothing, and FMultipage keeps its
// earlier value, which is true on a new object.
void TTIFFileProperties::SetMultipage(bool Value)
{
  if (HasFeature(iffBreakByPages)) FMultipage = Value;
}

// The common parameters are set first, because the branches below may overwrite them. The
// compression then decides before Colors does: a fax compression forces black and white even when
// Colors is tctTrueColor. The method is const for the options only; it does change the attached
// bitmap.
void TTIFFileProperties::PrepareIO(imaging::TImgKitIO& IO) const
{
  imaging::TIOParams& params = IO.Params();
  params.TIFF_Compression = Compression;
  params.TIFF_JPEGColorSpace = JPEGColorSpace;
  params.TIFF_PhotometInterpret = PhotometInterpret;
  params.SetDpi(FDPI);
  imaging::TIEBitmap* bitmap = IO.IEBitmap();
  const auto layout = [&](int Bits, int Samples) {
    params.BitsPerSample = Bits;
    params.SamplesPerPixel = Samples;
  };
  const auto toFormat = [&](imaging::TIEPixelFormat Format) {
    // With no bitmap, or an empty one, the conversion is skipped while the parameters are still
    // set.
    if (bitmap && !bitmap->IsEmpty()) bitmap->SetPixelFormat(Format);
  };
  const auto blackAndWhite = [&] {
    layout(1, 1);
    // Replaces the interpretation copied from the options above, so PhotometInterpret has no
    // effect on black and white output.
    params.TIFF_PhotometInterpret = ioTIFF_WHITEISZERO;
    // A bitmap that is already one bit deep is left alone. The dither method has to be chosen
    // before the format changes, since the conversion is what uses it.
    if (bitmap && !bitmap->IsEmpty() && bitmap->PixelFormat() != imaging::ie1g) {
      bitmap->SetDefaultDitherMethod(imaging::ieOrdered);
      bitmap->SetPixelFormat(imaging::ie1g);
    }
  };
  if (IsBW()) {
    blackAndWhite();
    return;
  }
  if (Compression == ioTIFF_JPEG) {
    layout(8, 3);
    toFormat(imaging::ie24RGB);
    params.TIFF_JPEGColorSpace = ioJPEG_GRAYLEV;
    return;
  }
  // Other compressions, such as ioTIFF_OLDJPEG, keep the common parameters, and Colors is not
  // consulted for them.
  if (Compression != ioTIFF_UNCOMPRESSED && Compression != ioTIFF_LZW && Compression != ioTIFF_PACKBITS &&
      Compression != ioTIFF_ZIP && Compression != ioTIFF_DEFLATE)
    return;
  switch (Colors) {
    case tctBW: blackAndWhite(); break;
    case tctGrayscale:
      // Grey in three equal samples: through the grey format and back.
      layout(8, 3);
      toFormat(imaging::ie8g);
      toFormat(imaging::ie24RGB);
      break;
    // Four bits in one sample give 2^4 = 16 colours, and eight bits below give 256. These two
    // cases set the layout only and do not convert the bitmap here.
    case tct16: layout(4, 1); break;
    case tct256: layout(8, 1); break;
    case tctTrueColor:
      layout(8, 3);
      toFormat(imaging::ie24RGB);
      break;
    // Leaves the bits, the samples and the bitmap as they were before the call.
    case tctAuto: break;
  }
}

// The values go through the setters, so QualitySet is already true on a new object, whatever its
// initializer in the class says.
TJPEGFileProperties::TJPEGFileProperties(TCustomProperties* AOwner) : TImageFormatProperties(AOwner)
{
  SetQuality(80);
  SetSmoothing(0);
}

const TPropTable& TJPEGFileProperties::Table()
{
  using C = TJPEGFileProperties;
  static const TPropTableOf<C> table = [] {
    TPropTableOf<C> t(u"TJPEGFileProperties", &TImageFormatProperties::Table());
    t.Add(u"Quality", &C::Quality, &C::SetQuality).Default(80);
    t.Add(u"Smoothing", &C::Smoothing, &C::SetSmoothing).Default(0);
    t.Field(u"ColorSpace", &C::ColorSpace).Enum(JPEGColorSpaceInfo()).Default(ioJPEG_YCbCr);
    t.Field(u"DPI", &C::DPI).Default(300);
    t.Field(u"QualitySet", &C::QualitySet);
    return t;
  }();
  return table;
}

void TJPEGFileProperties::SetQuality(int Value)
{
  FQuality = Value;
  QualitySet = true;
}

void TJPEGFileProperties::SetSmoothing(int Value)
{
  FSmoothing = Value;
  QualitySet = true;
}

// ---------------------------------------------------------------- picture size

const TPropTable& TPictureProperties::Table()
{
  using C = TPictureProperties;
  static const TPropTableOf<C> table = [] {
    TPropTableOf<C> t(u"TPictureProperties", &TCustomFormatProperties::Table());
    t.Field(u"Width", &C::Width).Field(u"Height", &C::Height).Field(u"StoreSize", &C::StoreSize);
    t.Add(u"DPI", &C::DPI, &C::SetDPI).Default(96);
    t.Field(u"SizeType", &C::SizeType).Enum(PictureSizeTypeInfo()).Default(pstDPI);
    t.Add(u"SizeCmd", &C::SizeCmd, &C::SetSizeCmd).Flags(pfNotStored);
    return t;
  }();
  return table;
}

// Compares the job's convert type as text, ignoring ASCII case, so only an exact name from the
// list matches.
bool TPictureProperties::ShowWizardPage(StringView Page, TCustomProperties& Job)
{
  if (!SameTextAscii(Page, u"PictureSize")) return false;
  const String type = Job.GetConvertTypeCmd();
  for (const StringView picture : {u"TIF", u"TIFF", u"JPEG", u"JPG", u"BMP", u"GIF", u"PNG", u"EMF", u"WMF"})
    if (SameTextAscii(type, picture)) return true;
  return false;
}

// Height comes before width in the arguments. At 96 DPI, 11 by 8.5 inches gives Height 1056 and
// Width 816. SizeType is not touched, and SetDPI passes the resolution on to the owner's TIFF and
// JPEG options as well.
void TPictureProperties::InitSize(int ADPI, double HeightInch, double WidthInch)
{
  SetDPI(ADPI);
  Width = static_cast<int>(std::lrint(ADPI * WidthInch));
  Height = static_cast<int>(std::lrint(ADPI * HeightInch));
}

// The owner's objects are looked up by name, so a missing owner or option object is simply
// skipped. The values agree only after a first call: the defaults are 96 here and 300 for TIFF and
// JPEG. On the TIFF side the registered setter also marks the resolution as chosen by the user.
void TPictureProperties::SetDPI(int Value)
{
  FDPI = Value;
  SetOwnerObjectInt(Owner(), u"TIFF", u"DPI", Value);
  SetOwnerObjectInt(Owner(), u"JPEG", u"DPI", Value);
}

String TPictureProperties::SizeCmd() const
{
  if (SizeType != pstSize || Width <= 0 || Height <= 0) return String();
  return IntToStr(Width) + u"x" + IntToStr(Height);
}

void TPictureProperties::SetSizeCmd(const String& Value)
{
  // Lowering the case lets "800X600" work too. The position found in the lowered copy is used on
  // the original text: for "800x600" it is 3, giving "800" before it and "600" after it.
  const std::size_t x = AsciiLower(Value).find(u'x');
  if (x != String::npos) {
    TryReadWhole(StringView(Value).substr(0, x), Width);
    TryReadWhole(StringView(Value).substr(x + 1), Height);
  } else {
    // A single number makes a square: "500" sets both sides to 500. Starting from Height means
    // that an unreadable text sets both sides to the present height.
    int size = Height;
    TryReadWhole(Value, size);
    Width = Height = size;
  }
  // Set even when no number could be read, so any write to this command selects pstSize.
  SizeType = pstSize;
}

// ---------------------------------------------------------------- document and text outputs

const TPropTable& TDocFileProperties::Table()
{
  using C = TDocFileProperties;
  static const TPropTableOf<C> table = [] {
    TPropTableOf<C> t(u"TDocFileProperties", &TCustomFormatProperties::Table());
    // CombineOptions is a mask in which both options may be set together, hence AsSet and not
    // Enum.
    t.Field(u"CombineOptions", &C::CombineOptions).AsSet(CombineDocOptionInfo()).Default(cdoTOC);
    return t;
  }();
  return table;
}

const TPropTable& TTextFont::Table()
{
  using C = TTextFont;
  static const TPropTableOf<C> table = [] {
    TPropTableOf<C> t(u"TTextFont", nullptr);
    t.Add(u"Name", &C::Name, &C::SetName);
    t.Add(u"Size", &C::Size, &C::SetSize).Default(10);
    t.Add(u"CharSpacing", &C::CharSpacing, &C::SetCharSpacing).Default(0);
    t.Field(u"Enabled", &C::Enabled);
    // The style is published as letters; the numeric TFontStyles mask itself has no entry in this
    // table.
    t.Add(u"StyleStr", &C::StyleStr, &C::SetStyleStr);
    return t;
  }();
  return table;
}

// Only a change switches the font on, so that loading saved values keeps Enabled as saved.
void TTextFont::SetName(const String& Value)
{
  // The comparison must come before the assignment, or no change would ever be seen. Writing
  // "Courier New" to a new object leaves Enabled false, while another name turns it on. Going back
  // to the old name does not turn it off again.
  Enabled = Enabled || Value != FName;
  FName = Value;
}

void TTextFont::SetSize(int Value)
{
  Enabled = Enabled || Value != FSize;
  FSize = Value;
}

void TTextFont::SetCharSpacing(int Value)
{
  Enabled = Enabled || Value != FCharSpacing;
  FCharSpacing = Value;
}

void TTextFont::SetStyle(TFontStyles Value)
{
  Enabled = Enabled || Value != FStyle;
  FStyle = Value;
}

namespace {

// Pairs a style bit with its letter. StyleStr and SetStyleStr both walk the one list, so what one
// writes the other can read.
struct TStyleLetter {
  TFontStyle Style;
  char16_t Letter;
};
constexpr TStyleLetter kStyleLetters[] = {{fsBold, u'B'}, {fsItalic, u'I'}, {fsUnderline, u'U'}, {fsStrikeOut, u'S'}};

}  // namespace

// The letters come out in list order, whatever order the styles were set in: underline and bold
// give "BU".
String TTextFont::StyleStr() const
{
  String text;
  for (const TStyleLetter& entry : kStyleLetters)
    if (FStyle & entry.Style) text += entry.Letter;
  return text;
}

// Letters are searched anywhere in the text, in either case, so this takes codes and not words:
// "italics" would set italic and also strikeout, for its S. The result replaces the old style as a
// whole, and an empty text clears it. SetStyle then decides whether the font counts as changed.
void TTextFont::SetStyleStr(const String& Value)
{
  const String upper = AsciiUpper(Value);
  TFontStyles style = 0;
  for (const TStyleLetter& entry : kStyleLetters)
    if (upper.find(entry.Letter) != String::npos) style |= entry.Style;
  SetStyle(style);
}

const TPropTable& TTXTFileProperties::Table()
{
  using C = TTXTFileProperties;
  static const TPropTableOf<C> table = [] {
    TPropTableOf<C> t(u"TTXTFileProperties", &TCustomFormatProperties::Table());
    t.Field(u"CodePage", &C::CodePage).Enum(TextCodepageInfo()).Default(tcpUTF8);
    t.Field(u"Justify", &C::Justify).Field(u"WordWrap", &C::WordWrap);
    t.Add(u"Font", [](const C& c) { return const_cast<TTextFont*>(&c.FFont); });
    return t;
  }();
  return table;
}

// ---------------------------------------------------------------- watermark

TWatermarkProperties::TWatermarkProperties(TCustomProperties* AOwner) : TCustomFormatProperties(AOwner)
{
  FFont.SetColor(0);
  // Cleared last, so that it is false on a new object whatever setting the colour does to it.
  FFont.IsSetup = false;
}

const TPropTable& TWatermarkProperties::Table()
{
  using C = TWatermarkProperties;
  static const TPropTableOf<C> table = [] {
    TPropTableOf<C> t(u"TWatermarkProperties", &TCustomFormatProperties::Table());
    t.Field(u"Text", &C::Text).Field(u"Range", &C::Range).Field(u"Rotate", &C::Rotate).Default(0);
    t.Field(u"ImageFile", &C::ImageFile).Field(u"Transparency", &C::Transparency).Default(0);
    t.Add(u"Font", [](const C& c) { return const_cast<TFontProperties*>(&c.FFont); });
    t.Field(u"HorizPos", &C::HorizPos).Enum(WatermarkHorizontalPositionInfo()).Default(whpLeft);
    t.Field(u"VertPos", &C::VertPos).Enum(WatermarkVerticalPositionInfo()).Default(wvpTop);
    t.Add(u"Visible", &C::Visible, &C::SetVisible);
    // The order of this list does not affect storage, as each margin is reached by its enumerator,
    // which is also its index in FMargins.
    AddMarginTexts<C, TWatermarkMargin>(t, u"MarginStr", {wmTop, wmBottom, wmLeft, wmRight}, &C::MarginStr,
                                        &C::SetMarginStr);
    // FontCmd and MarginsCmd are compact forms of values published separately above, so they are
    // not stored.
    t.Add(u"FontCmd", &C::FontCmd, &C::SetFontCmd).Flags(pfNotStored);
    t.Add(u"MarginsCmd", &C::MarginsCmd, &C::SetMarginsCmd).Flags(pfNotStored);
    return t;
  }();
  return table;
}

// The page name is ignored: every page asked for here is shown as soon as the job converts to one
// of these types.
bool TWatermarkProperties::ShowWizardPage(StringView, TCustomProperties& Job)
{
  for (const StringView type : {u"PDF", u"TIFF", u"TIF", u"JPG", u"JPEG"})
    if (Job.IsConvertTo(type)) return true;
  return false;
}

// Text made only of blanks counts as none. The disk is asked on each call when there is no text,
// so the answer can change if the image file appears or goes away.
bool TWatermarkProperties::IsWatermarked() const
{
  return !Trim(Text).empty() || (!Trim(ImageFile).empty() && FileExists(ImageFile));
}

String TWatermarkProperties::Caption(StringView FileName) const
{
  TTemplate pattern(Text, u"[]:", toFileName);
  const String name = ExtractFileNameAny(FileName);
  // The macros are taken by reference, as the values written here are what Value() puts together
  // afterwards. For "docs/report.doc", "file name" becomes "report.doc" and "file caption" becomes
  // "report". Macros with other names are not filled here.
  for (TMacro& macro : pattern) {
    if (macro.IsName(u"file name")) macro.Value = name;
    else if (macro.IsName(u"file caption")) macro.Value = StripFileExt(name, false);
    else if (macro.IsName(u"date") || macro.IsName(u"current date")) macro.Value = macro.Get(Now());
  }
  return pattern.Value();
}

void TWatermarkProperties::PaintTo(html::THtCanvas& Canvas, const TRect& Bounds, StringView FileName) const
{
  if (!Visible()) return;
  // The division is on whole numbers: a Transparency of 50 gives 50 * 255 / 100 = 127, so alpha is
  // 128 and the opacity about 0.502. Values above 100 would go negative and are held at 0, fully
  // transparent.
  const int alpha = std::max(0, 255 - Transparency * 255 / 100);
  const float opacity = static_cast<float>(alpha) / 255;
  // An existing image file wins over the text. The text is not used as a fallback if that file
  // then fails to load.
  if (!Trim(ImageFile).empty() && FileExists(ImageFile)) PaintImage(Canvas, Bounds, opacity);
  else PaintText(Canvas, Bounds, FileName, opacity);
}

void TWatermarkProperties::PaintImage(html::THtCanvas& Canvas, const TRect& Bounds, float Opacity) const
{
  // Declared before io, so it is destroyed after it and the attached bitmap outlives the component
  // that points to it.
  imaging::TIEBitmap picture;
  imaging::TImgKitIO io;
  io.SetAttachedIEBitmap(&picture);
  try {
    if (!io.LoadFromFileAuto(ImageFile) || picture.IsEmpty()) return;
  } catch (const Exception&) {
    return;  // an unreadable mark leaves the page as it is
  }
  // The engine draws pictures from their file form; PNG keeps the alpha.
  TMemoryStream png;
  io.SaveToStream(png, imaging::ioPNG);
  auto image = std::shared_ptr<html::THtImage>(Canvas.CreateImage());
  image->LoadFromBytes(html::TBytes(png.Data().begin(), png.Data().end()));
  const int width = picture.Width(), height = picture.Height();
  // The picture is drawn at one unit per pixel, without scaling. A margin counts only on the side
  // the picture is aligned to, and centring ignores margins. With Bounds from 0 to 800, a width of
  // 200 and a right margin of 10, x is 10 + 0 at most for a left margin of 10, 300 when centred
  // and 590 at the right.
  int x = Bounds.Left + FMargins[wmLeft];
  if (HorizPos == whpCenter) x = (Bounds.Left + Bounds.Right - width) / 2;
  else if (HorizPos == whpRight) x = Bounds.Right - FMargins[wmRight] - width;
  int y = Bounds.Top + FMargins[wmTop];
  if (VertPos == wvpCenter) y = (Bounds.Top + Bounds.Bottom - height) / 2;
  else if (VertPos == wvpBottom) y = Bounds.Bottom - FMargins[wmBottom] - height;
  Canvas.DrawImage(*image, html::TRectF{static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + width),
                                        static_cast<float>(y + height)},
                   Opacity);
  FPicture = std::move(image);
}

void TWatermarkProperties::PaintText(html::THtCanvas& Canvas, const TRect& Bounds, StringView FileName,
                                     float Opacity) const
{
  // Unlike the image, the text is placed, centred and clipped inside the margins. Margins that use
  // up the whole width or height leave nothing to draw.
  const TRect area{Bounds.Left + FMargins[wmLeft], Bounds.Top + FMargins[wmTop], Bounds.Right - FMargins[wmRight],
                   Bounds.Bottom - FMargins[wmBottom]};
  const int areaWidth = area.Right - area.Left, areaHeight = area.Bottom - area.Top;
  if (areaWidth <= 0 || areaHeight <= 0) return;
  const String caption = Caption(FileName);
  // The size follows the area: Font.Size is meant for a 600-pixel page.
  const int points = std::max(8, static_cast<int>(std::lround(static_cast<double>(FFont.Size()) *
                                                             std::min(areaWidth, areaHeight) / 600)));
  const auto face = CreateCanvasFont(Canvas, FFont, static_cast<float>(points) * kScreenPixelsPerInch / 72);
  html::THtTextStyle style;
  const auto alpha = static_cast<std::uint32_t>(std::lround(Opacity * 255));
  // The font colour keeps its low 24 bits and the alpha goes into the top byte, so alpha 128 gives
  // 0x80 followed by the colour.
  style.Color = (html::ColorToARGB(FFont.Color()) & 0x00FFFFFFu) | (alpha << 24);
  const int length = static_cast<int>(caption.size());
  const float w = Canvas.MeasureString(caption, *face, style, 1, 1, length);
  const float h = face->Ascent + face->Descent;
  // The bounds of the turned text decide where its centre goes.
  const double angle = Rotate * std::numbers::pi / 180;
  // Absolute values make the box size the same in all quadrants. For text 200 wide and 20 high, a
  // turn of 90 degrees gives a box 20 wide and 200 high.
  const float c = static_cast<float>(std::abs(std::cos(angle))), s = static_cast<float>(std::abs(std::sin(angle)));
  const float boxWidth = w * c + h * s, boxHeight = w * s + h * c;
  // Starts at the centre of the area, which stays for the centre positions. For an edge, half the
  // turned box is the distance that makes the text just touch it.
  float cx = area.Left + areaWidth / 2.0f, cy = area.Top + areaHeight / 2.0f;
  if (HorizPos == whpLeft) cx = area.Left + boxWidth / 2;
  else if (HorizPos == whpRight) cx = area.Right - boxWidth / 2;
  if (VertPos == wvpTop) cy = area.Top + boxHeight / 2;
  else if (VertPos == wvpBottom) cy = area.Bottom - boxHeight / 2;
  Canvas.SaveState();
  // The clip is given in page coordinates, so it has to be set before the origin is moved and
  // turned. RestoreState removes both the clip and the transforms for later drawing.
  Canvas.IntersectClip(html::TRectF{static_cast<float>(area.Left), static_cast<float>(area.Top),
                                    static_cast<float>(area.Right), static_cast<float>(area.Bottom)});
  // Moving the origin to the centre first makes the turn pivot there; the text rectangle below is
  // laid out evenly around 0,0 to match.
  Canvas.TranslateTransform(cx, cy);
  Canvas.RotateTransform(static_cast<float>(-Rotate));  // counter-clockwise on a downward y axis
  Canvas.DrawString(caption, html::TRectF{-w / 2, -h / 2, w / 2, h / 2}, *face, style, 1, length);
  Canvas.RestoreState();
}

String TWatermarkProperties::MarginStr(TWatermarkMargin Index) const
{
  return IntToStr(FMargins[Index]);
}

void TWatermarkProperties::SetMarginStr(TWatermarkMargin Index, StringView Text)
{
  TryReadWhole(Text, FMargins[Index]);
}

// Written in the order left, top, right, bottom, the same order in which SetMarginsCmd fills the
// sides.
String TWatermarkProperties::MarginsCmd() const
{
  return u"[" + IntToStr(FMargins[wmLeft]) + u"," + IntToStr(FMargins[wmTop]) + u"," + IntToStr(FMargins[wmRight]) +
         u"," + IntToStr(FMargins[wmBottom]) + u"]";
}

void TWatermarkProperties::SetMarginsCmd(const String& Value)
{
  StringView body = Value;
  // The brackets are optional, but a text that opens with one must also end with one, since the
  // last character is dropped along with the first. A lone "[" becomes an empty text and changes
  // no margin.
  if (!body.empty() && body.front() == u'[') body = body.size() >= 2 ? body.substr(1, body.size() - 2) : StringView();
  // Commas and blanks separate the parts; a comma with blanks around it is one separator.
  String parts(body);
  std::replace(parts.begin(), parts.end(), u',', u' ');
  int side = wmLeft;
  for (const String& part : CreateStringParserChar(parts, u' ')) {
    // Turning commas into blanks makes "5, 10" hold two blanks in a row, and the empty part
    // between them must not use up a side. For the same reason "5,,7" sets left to 5 and top to 7.
    if (part.empty()) continue;
    if (side > wmBottom) break;
    // The side advances even when the part is no number: "5,x,7" sets left to 5, keeps top and
    // sets right to 7. Sides without a part keep their margins, and parts after the fourth are
    // ignored.
    TryReadWhole(part, FMargins[side++]);
  }
}

}  // namespace qvx
