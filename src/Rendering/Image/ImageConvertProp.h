#pragma once
// The job of an image conversion: output format, resizing, cropping, turning,
// colour reduction, transparency, canvas enlargement, output naming and the
// per-format option groups. The image preview builds one per picture; the
// options no task of this program reads are kept and persisted only.
#include <memory>
#include <vector>

#include "Converter/Core/CombineProp.h"
#include "Converter/Core/Formats/cmImageProp.h"
#include "Converter/Core/Formats/cmPDFProp.h"
#include "Converter/Core/Formats/cmPaperProp.h"
#include "Converter/Core/cmProp.h"
#include "imaging/ieIOParams.h"

namespace qvx {

// The enumeration names are the persisted form: order and spelling are fixed.
enum TImageConvertType {
  itBMP, itJPG, itJPG2000, itICO, itTIF, itGIF, itPNG, itPCX, itWBMP, itPXM, itTGA, itRAW, itPPTX, itWebP, itWMF,
  itSVG, itEPS, itPrint, itTXT, itPDF, itPS, itXPS, itWebOptimize, itimPCD, itimAVS, itimCIN, itimDOT, itimDPX,
  itimFITS, itimHDF, itimMIFF, itimMTV, itimPALM, itimPCL, itimPICT, itimSGI, itimSUN, itimSVG, itimVICAR, itimVIFF,
  itimXBM, itimXCF, itimXPM, itcadDXF, itcadDWG, itcadHPGL, itcadCGM, itcadSWF, itcadPLT, itcadWWMF
};
enum TImageResizeType { irtNone, irtStretch, irtThumbnail, irtFit };
enum TImageResizeUnits { iruPixels, iruPercents };
enum TImageColorsType { ictSource, ictBW, ictGrayscale, ict16, ict256, ict64K, ictTrueColor, ict32bit };
using TImageOrientation = int;  // -1 to 127
enum TImageWMFType { iwtWMF, iwtEMF };
enum TImagePXMType { iptPBM, iptPGM, iptPPM };
enum TImageIcoSize { iisBest, iis16, iis24, iis32, iis48, iis64, iis128, iis256, iis512, iis768 };
using TImageIcoSizes = unsigned;  // bit N: TImageIcoSize N
enum TImageIcoColor { iic16, iic256, iicTrueColor, iicWinXP };
using TImageIcoColors = unsigned;
enum TTransparencyMethod { tpmSourceFile, tpmNoTransparency, tpmColors };
enum TSourceTransparency { stpAlpha, stpTopLeft, stpBottomLeft, stpTopRight, stpBottomRight };
enum TImageAlignment {
  iaTopLeft, iaTopMiddle, iaTopRight, iaMiddleLeft, iaMiddle, iaMiddleRight, iaBottomLeft, iaBottomMiddle, iaBottomRight
};
enum TImagePrintDescription { ipdNone, ipdFileName, ipdTitle, ipdEXIF };
enum TTiffImageOrientation { tioNone, tioPortrait, tioLandscape, tioFirstPage };
enum TPCLMode { pclMonochrome, pclGrayscale, pclColor };
enum TBWAlgorithm { bwFloydSteinberg, bwOrdered, bwThreshold };
enum TCanvasFill { cfContentAware, cfColor, cfTransparent };
enum TCanvasImageAlign {
  ciaTopLeft, ciaTopCenter, ciaTopRight, ciaMiddleLeft, ciaCenter, ciaMiddleRight, ciaBottomLeft, ciaBottomCenter,
  ciaBottomRight
};
enum TCanvasResizeMethod { crmAbsolute, crmRelative };
enum TOCRMode { ocrFast, ocrAccurate };

const TEnumInfo& ImageConvertTypeInfo();

class TImageBWMethod final : public TPersistent {
public:
  static const TPropTable& Table();
  const TPropTable& PropTable() const override { return Table(); }
  int Threshold = -2;
  TBWAlgorithm Algorithm = bwOrdered;
};

class TPngProperties final : public TPersistent {
public:
  static const TPropTable& Table();
  const TPropTable& PropTable() const override { return Table(); }
  int Compression = 5;  // 0 to 9
  imaging::TIOPNGFilter Filter = imaging::ioPNG_FILTER_NONE;
  bool Interlaced = false;
  int DPI = 0;  // 0 keeps the picture's resolution
};

class TCanvasSize final : public TPersistent {
public:
  static const TPropTable& Table();
  const TPropTable& PropTable() const override { return Table(); }
  String RelativeSizeCmd() const;
  void SetRelativeSizeCmd(const String& Value);

  bool Enabled = false;
  TColor FillColor = 0xFFFFFF;
  int Width = 0;
  TCanvasFill Fill = cfColor;
  int Height = 0;
  TCanvasImageAlign ImageAlign = ciaCenter;
  TCanvasResizeMethod ResizeMethod = crmAbsolute;
  TRect RelativeSize;  // amounts added on the left, top, right and bottom
};

class TOCRProperties final : public TPersistent {
public:
  static const TPropTable& Table();
  const TPropTable& PropTable() const override { return Table(); }
  TOCRMode Mode = ocrFast;
};

class TImageConvertProperties : public TCustomProperties {
public:
  TImageConvertProperties();
  ~TImageConvertProperties() override;
  static const TPropTableOf<TImageConvertProperties>& Table();
  const TPropTable& PropTable() const override { return Table(); }

  bool InitDestination() override;
  void SetCombineFiles(bool Value) override;
  void CmdSetDestination(const String& FileName, String& CmdConvertType) override;
  bool GetwizardShowThreads() const override;
  bool ShowWizardPage(StringView Page) override;
  bool DelayDeleteFiles() const override;

  TImageConvertType ConvertType() const { return FConvertType; }
  void SetConvertType(TImageConvertType Value);
  TImageResizeType ResizeType() const { return FResizeType; }
  // Also marks the type as chosen, so ResizeText leaves it alone.
  void SetResizeType(TImageResizeType Value);
  // "W x H", or empty when both are 0.
  String ResizeText() const;
  // Pixels ("800 x 600") or inches ("4.5 x 3i", "4,5 x 3"; 96 pixels each).
  void SetResizeText(const String& Value);
  String CropText() const { return {}; }
  // Left, top, right and bottom joined by "-", "x" or "X".
  void SetCropText(const String& Value);
  String CmdPagesPerFile() const;
  void SetCmdPagesPerFile(const String& Value);
  String CmdTransparencyBkgnd() const;
  void SetCmdTransparencyBkgnd(const String& Value);
  TColor TransparencyBkgnd() const { return FTransparencyBkgnd; }
  // Also removes transparency (tpmNoTransparency).
  void SetTransparencyBkgnd(TColor Value);
  TImagePXMType PXM_Type() const { return FPXM_Type; }
  void SetPXM_Type(TImagePXMType Value);
  TImageWMFType WMFType() const { return FWMFType; }
  void SetWMFType(TImageWMFType Value);
  bool WMF_Packed() const { return FWMF_Packed; }
  void SetWMF_Packed(bool Value);
  int J2K_Compression() const;
  void SetJ2K_Compression(int Value) { J2K_Rate = Value / 100.0; }
  // Created on first read.
  TImageBWMethod& BWMethod() const;
  TPngProperties& PNG() const;
  std::vector<TColor>& TransparencyColors() const;
  // The PNG options while the job writes PNG.
  TPngProperties* Image() const { return FConvertType == itPNG ? &PNG() : nullptr; }

  // Output name of page Page of Pages (tile X, Y) of FileName.
  String GetNameByTemplate(const String& FileName, int Page, int Pages, int X, int Y) const;
  // "." + the default extension, or the source's own one when kept.
  String GetFileExtension(const String& FileName) const;
  // The first source's size less the crop margins.
  TPoint RealImageSize() const;
  bool IsTransformed() const { return FTIFF.IsUserDPI(); }
  // The first source's parameters into the TIFF, JPEG and JPEG 2000 options.
  void LoadFromParams();

  // The wizard's flags.
  bool wizardShowFile() const;
  bool wizardShowCombine() const;
  bool wizardShowIcoCombine() const;
  bool wizardShowFolder() const;
  bool wizardShowNamePart() const;
  bool wizardShowNameWords() const;
  bool wizardShowOneFilePages() const;
  bool wizardShowKodakPhotoCD() const { return List().ExtensionExists(u"pcd"); }
  bool wizardShowTiffAnnotation() const { return List().ExtensionExists(u"tif;tiff;fax;g3n;g3f"); }
  bool wizardShowResize() const { return List().Count() == 1 && FConvertType != itICO; }
  bool wizardShowMultiResize() const { return List().Count() >= 2 && FConvertType != itICO; }
  bool wizardShowColors() const { return FConvertType == itBMP || FConvertType == itPCX; }
  bool wizardShowBW() const;
  bool wizardShowRemoveTransparency() const;
  bool wizardShowTransparency() const;

  TTIFFileProperties& TIFF() { return FTIFF; }
  TJPEGFileProperties& JPEG() { return FJPEG; }
  TPDFFileProperties& PDF() { return FPDF; }
  TPaperProperties& Paper() { return FPaper; }
  TWatermarkProperties& Watermark() { return FWatermark; }
  const TWatermarkProperties& Watermark() const { return FWatermark; }
  TCombineProperties& Combine() { return FCombine; }
  TCanvasSize& CanvasSize() { return FCanvasSize; }
  const TCanvasSize& CanvasSize() const { return FCanvasSize; }
  TOCRProperties& OCR() { return FOCR; }
  imaging::TIOParams& Params() { return *FParams; }
  const imaging::TIOParams& Params() const { return *FParams; }

  TImageOrientation Orientation = 1;  // 1 none, -1 by EXIF, 2 to 8 EXIF transforms, 11 text
  int RotateAngle = 0;
  TColor BackgroundColor = 0xFFFFFF;
  TColor ForegroundColor = 0;
  bool BackgroundTransparent = true;
  int PostScriptLevel = 2;
  TSourceTransparency SourceFileTransparency = stpAlpha;
  TTransparencyMethod TransparencyMethod = tpmSourceFile;
  TImageIcoSizes ICOSizes = 1u << iisBest;
  TImageIcoColors ICOColors = (1u << iic16) | (1u << iicTrueColor) | (1u << iicWinXP);
  int ImagesPerPage = 0;
  TImageAlignment ImageAlignment = iaTopLeft;
  int PaperSize = 0;
  double PaperHeight = 0, PaperWidth = 0;
  TImagePrintDescription PrintDescription = ipdNone;
  TImageColorsType Colors = ictTrueColor;
  double J2K_Rate = 0.07;
  int RAW_HeaderSize = 0;
  int RAW_RowAlign = 8;
  imaging::TIOBMPRAWChannelOrder RAW_ChannelOrder = imaging::coRGB;
  imaging::TIOBMPRAWPlanes RAW_Planes = imaging::plInterleaved;
  imaging::TIOBMPRAWDataFormat RAW_DataFormat = imaging::dfBinary;
  bool JPEG_Lossless = false;
  int CombinePages = 1;
  String ExtractPages;
  String FileNameTemplate = u"[Name].page##.tif";
  int PCD_ImageIndex = 2;
  TPoint NamePartInterval;
  TTiffImageOrientation TIFF_PageOrientation = tioNone;
  int BlankFileSizeLimit = 0;
  TDetectBlankMode DetectBlankMode = dbmFileSize;
  bool ICOAllStandard = true;
  String CmdExtension;
  bool TIFF_PaintAnnotations = false;
  imaging::TIOPDFCompression PDF_ImageCompression = imaging::ioPDF_LZW;
  bool wizardShowKodakPhotoCDField = false;
  TPCLMode PCLMode = pclGrayscale;
  int WebP_Quality = 80;
  bool KeepOriginalExtension = false;
  TImageResizeUnits ResizeUnits = iruPixels;
  TPoint Resize;  // X width, Y height
  TRect Crop;     // margins cut from the left, top, right and bottom
  imaging::TIOPCXCompression PCX_Compression = imaging::ioPCX_RLE;
  TPoint PagesPerFile;

private:
  // DefaultExt by the type, the metafile kind and the PXM kind.
  void UpdateExtension();

  TImageConvertType FConvertType = itBMP;
  TImageResizeType FResizeType = irtNone;
  bool FWMF_Packed = false;
  TImageWMFType FWMFType = iwtEMF;
  TColor FTransparencyBkgnd = 0;
  TImagePXMType FPXM_Type = iptPPM;
  bool FResizeTypeCmdInit = false;
  mutable std::unique_ptr<std::vector<TColor>> FTransparencyColors;
  mutable std::unique_ptr<TImageBWMethod> FBWMethod;
  mutable std::unique_ptr<TPngProperties> FPNG;
  TTIFFileProperties FTIFF;
  TJPEGFileProperties FJPEG;
  TPDFFileProperties FPDF;
  TPaperProperties FPaper;
  TWatermarkProperties FWatermark;
  TCombineProperties FCombine;
  TCanvasSize FCanvasSize;
  TOCRProperties FOCR;
  std::unique_ptr<imaging::TIOParams> FParams;
};

}  // namespace qvx
