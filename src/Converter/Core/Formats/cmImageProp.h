#pragma once
// Options of the page outputs other than PDF: image paging and mosaic, TIFF
// and JPEG writing, picture size and resolution, the text and document
// outputs, and the watermark drawn on pages.
#include <array>
#include <memory>

#include "Converter/Core/Formats/cmPageTitle.h"
#include "Converter/Core/cmFormatProp.h"
#include "Converter/Core/cmProp.h"
#include "imaging/ieIOParams.h"

namespace imaging {
class TImgKitIO;
}
namespace html {
class THtImage;
}

namespace qvx {

enum TImageFormatFeatureType { iffOneLongPage, iffBreakByPages, iffMosaic };
using TImageFormatFeatures = unsigned;  // bit N: TImageFormatFeatureType N
constexpr TImageFormatFeatures ImageFeature(TImageFormatFeatureType Feature)
{
  return 1u << Feature;
}
enum TWatermarkHorizontalPosition { whpLeft, whpCenter, whpRight };
enum TWatermarkVerticalPosition { wvpTop, wvpCenter, wvpBottom };
enum TWatermarkMargin { wmLeft, wmTop, wmRight, wmBottom };
enum TPictureSizeType { pstDPI, pstSize };
enum TTIFFColorType { tctAuto, tctBW, tctGrayscale, tct16, tct256, tctTrueColor };
// The TIFF and JPEG writing options are the image I/O layer's own.
using imaging::TIOTIFFCompression;
using imaging::TIOTIFFPhotometInterpret;
using imaging::TIOJPEGColorSpace;
using enum imaging::TIOTIFFCompression;
using enum imaging::TIOTIFFPhotometInterpret;
using enum imaging::TIOJPEGColorSpace;
enum TCombineDocOptionType : unsigned { cdoTOC = 1u << 0, cdoEveryFileNewPage = 1u << 1 };
using TCombineDocOptions = unsigned;
enum TTextCodepage { tcpANSI, tcpUnicode, tcpUTF8 };

// The width of one long page image when there is no screen to take it from.
constexpr int kDefaultOnePageWidth = 1920;

class TImageMosaicProperties : public TPersistent {
public:
  static const TPropTable& Table();
  const TPropTable& PropTable() const override { return Table(); }
  int Width = 1920;
  int Height = 1080;
  TColor Background = 0xFFFFFF;
};

class TImageFormatProperties : public TCustomFormatProperties {
public:
  explicit TImageFormatProperties(TCustomProperties* AOwner) : TCustomFormatProperties(AOwner) {}
  static const TPropTable& Table();
  const TPropTable& PropTable() const override { return Table(); }
  // Only for JPEG and TIFF jobs; "ImagePages" only when pages can be split.
  bool ShowWizardPage(StringView Page, TCustomProperties& Job) override;

  TImageFormatFeatureType ImageOptions() const { return FImageOptions; }
  // Taken only when the value is one of ImageFeatures.
  void SetImageOptions(TImageFormatFeatureType Value);
  bool HasFeature(TImageFormatFeatureType Feature) const { return (ImageFeatures & ImageFeature(Feature)) != 0; }
  bool CmdBreakByPages() const { return HasFeature(iffBreakByPages) && FImageOptions == iffBreakByPages; }
  void SetCmdBreakByPages(bool Value) { SetImageOptions(Value ? iffBreakByPages : iffOneLongPage); }
  bool CmdMakeOneFile() const { return !CmdBreakByPages(); }
  void SetCmdMakeOneFile(bool Value) { SetCmdBreakByPages(!Value); }
  TImageMosaicProperties& Mosaic() { return FMosaic; }

  int OnePageWidth = kDefaultOnePageWidth;
  TImageFormatFeatures ImageFeatures = ImageFeature(iffOneLongPage);

protected:
  // Whether the job converts to one of the types.
  static bool ConvertsTo(TCustomProperties& Job, std::initializer_list<StringView> Types);

private:
  TImageFormatFeatureType FImageOptions = iffOneLongPage;
  TImageMosaicProperties FMosaic;
};

class TTIFFileProperties : public TImageFormatProperties {
public:
  explicit TTIFFileProperties(TCustomProperties* AOwner) : TImageFormatProperties(AOwner) {}
  static const TPropTable& Table();
  const TPropTable& PropTable() const override { return Table(); }
  bool ShowWizardPage(StringView Page, TCustomProperties& Job) override;

  int DPI() const { return FDPI; }
  // A resolution the user chose.
  void SetDPI(int Value);
  // A resolution the program chose while the user has given none.
  void InitDPI(int Value) { FDPI = Value; }
  bool IsUserDPI() const { return FUserDPI; }
  // The bilevel (fax) compressions.
  bool IsBW() const;
  bool Multipage() const { return FMultipage; }
  // Taken only when pages can be split.
  void SetMultipage(bool Value);
  // The component's output parameters take the compression, the JPEG colour
  // space, the photometric interpretation, the resolution and the bits and
  // samples the colours ask for; its buffer is converted where they need it
  // (black and white by ordered dither for the fax compressions, grey, 24 bits).
  void PrepareIO(imaging::TImgKitIO& IO) const;

  TIOTIFFPhotometInterpret PhotometInterpret = ioTIFF_RGB;
  TIOTIFFCompression Compression = ioTIFF_LZW;
  TIOJPEGColorSpace JPEGColorSpace = ioJPEG_YCbCr;
  int JPEGQuality = 80;
  TTIFFColorType Colors = tctTrueColor;
  bool wizardShowColors = true;

private:
  int FDPI = 300;
  bool FUserDPI = false;
  bool FMultipage = true;
};

class TJPEGFileProperties : public TImageFormatProperties {
public:
  explicit TJPEGFileProperties(TCustomProperties* AOwner);
  static const TPropTable& Table();
  const TPropTable& PropTable() const override { return Table(); }
  int Quality() const { return FQuality; }
  void SetQuality(int Value);
  int Smoothing() const { return FSmoothing; }
  void SetSmoothing(int Value);
  bool IsUserDPI() const { return DPI > 0; }

  TIOJPEGColorSpace ColorSpace = ioJPEG_YCbCr;
  int DPI = 300;
  bool QualitySet = false;

private:
  int FQuality = 0;
  int FSmoothing = 0;
};

class TPictureProperties : public TCustomFormatProperties {
public:
  explicit TPictureProperties(TCustomProperties* AOwner) : TCustomFormatProperties(AOwner) {}
  static const TPropTable& Table();
  const TPropTable& PropTable() const override { return Table(); }
  // Only the page "PictureSize", for picture outputs.
  bool ShowWizardPage(StringView Page, TCustomProperties& Job) override;
  void InitSize(int ADPI, double HeightInch, double WidthInch);

  int DPI() const { return FDPI; }
  // Also the DPI of the owning job's "TIFF" and "JPEG" options.
  void SetDPI(int Value);
  // "800x600" for a size of both dimensions, else empty; writing selects pstSize.
  String SizeCmd() const;
  void SetSizeCmd(const String& Value);

  int Width = 0;
  int Height = 0;
  bool StoreSize = false;
  TPictureSizeType SizeType = pstDPI;

private:
  int FDPI = 96;
};

class TDocFileProperties : public TCustomFormatProperties {
public:
  explicit TDocFileProperties(TCustomProperties* AOwner) : TCustomFormatProperties(AOwner) {}
  static const TPropTable& Table();
  const TPropTable& PropTable() const override { return Table(); }
  TCombineDocOptions CombineOptions = cdoTOC;
};

// The font of the text output; changing it switches it on.
class TTextFont : public TPersistent {
public:
  static const TPropTable& Table();
  const TPropTable& PropTable() const override { return Table(); }
  const String& Name() const { return FName; }
  void SetName(const String& Value);
  int Size() const { return FSize; }
  void SetSize(int Value);
  int CharSpacing() const { return FCharSpacing; }
  void SetCharSpacing(int Value);
  TFontStyles Style() const { return FStyle; }
  void SetStyle(TFontStyles Value);
  // "B", "I", "U", "S" for the styles set; writing sets each style whose letter occurs.
  String StyleStr() const;
  void SetStyleStr(const String& Value);

  bool Enabled = false;

private:
  String FName = u"Courier New";
  int FSize = 10;
  int FCharSpacing = 0;
  TFontStyles FStyle = 0;
};

class TTXTFileProperties : public TCustomFormatProperties {
public:
  explicit TTXTFileProperties(TCustomProperties* AOwner) : TCustomFormatProperties(AOwner) {}
  static const TPropTable& Table();
  const TPropTable& PropTable() const override { return Table(); }
  TTextFont& Font() { return FFont; }
  TTextCodepage CodePage = tcpUTF8;
  bool Justify = true;
  bool WordWrap = true;

private:
  TTextFont FFont;
};

class TWatermarkProperties : public TCustomFormatProperties {
public:
  explicit TWatermarkProperties(TCustomProperties* AOwner);
  static const TPropTable& Table();
  const TPropTable& PropTable() const override { return Table(); }
  bool ShowWizardPage(StringView Page, TCustomProperties& Job) override;
  // There is text, or an image file that exists.
  bool IsWatermarked() const;
  // Text with its macros filled, made fit for a file name.
  String Caption(StringView FileName) const;
  // Draws the mark into Bounds when Visible: the image file at its position,
  // or the caption of FileName turned by Rotate inside the margins, both at
  // the opacity 255 - Transparency x 255 / 100.
  void PaintTo(html::THtCanvas& Canvas, const TRect& Bounds, StringView FileName) const;
  int GetMarginIdx(TWatermarkMargin Index) const { return FMargins[Index]; }
  void SetMarginIdx(TWatermarkMargin Index, int Value) { FMargins[Index] = Value; }

  // Switched on and watermarked.
  bool Visible() const { return FVisible && IsWatermarked(); }
  void SetVisible(bool Value) { FVisible = Value; }
  String MarginStr(TWatermarkMargin Index) const;
  // A text that is no whole number keeps the margin.
  void SetMarginStr(TWatermarkMargin Index, StringView Text);
  String FontCmd() const { return FFont.FontCmd(); }
  void SetFontCmd(const String& Value) { FFont.ReadFontCmd(Value); }
  // "[left,top,right,bottom]".
  String MarginsCmd() const;
  void SetMarginsCmd(const String& Value);
  TFontProperties& Font() { return FFont; }

  String Text;
  String Range;
  int Rotate = 0;  // degrees, counter-clockwise
  String ImageFile;
  int Transparency = 0;  // percent
  TWatermarkHorizontalPosition HorizPos = whpLeft;
  TWatermarkVerticalPosition VertPos = wvpTop;

private:
  TFontProperties FFont;
  bool FVisible = true;
  std::array<int, 4> FMargins{10, 10, 10, 10};
  // The last picture drawn: a recording canvas keeps pointing to it.
  mutable std::shared_ptr<html::THtImage> FPicture;

  void PaintImage(html::THtCanvas& Canvas, const TRect& Bounds, float Opacity) const;
  void PaintText(html::THtCanvas& Canvas, const TRect& Bounds, StringView FileName, float Opacity) const;
};

}  // namespace qvx
