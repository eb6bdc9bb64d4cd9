#include "imaging/ieIOParams.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "imaging/ieAnnot.h"
#include "Common/xCodePage.h"
#include "Common/xUnicode.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieFileFormats.h"
#include "imaging/ieICC.h"
#include "imaging/ieImgKitIO.h"
#include "imaging/ieIPTC.h"
#include "imaging/ieMakerNote.h"
#include "imaging/ieMarkers.h"
#include "imaging/ieSettings.h"
#include "imaging/ieXMP.h"

namespace imaging {
namespace {

constexpr std::uint16_t kTransferSyntaxGroup = 0x0002, kTransferSyntaxElement = 0x0010;

constexpr const char* kTransferSyntaxes[] = {
    "1.2.840.10008.1.2",      "1.2.840.10008.1.2.1",    "1.2.840.10008.1.2.2",    "1.2.840.10008.1.2.5",
    "1.2.840.10008.1.2.4.57", "1.2.840.10008.1.2.4.70", "1.2.840.10008.1.2.4.50", "1.2.840.10008.1.2.4.51",
    "1.2.840.10008.1.2.4.91", "1.2.840.10008.1.2.4.90", "1.2.840.10008.1.2.4.100",
};

struct TTrackedInfo {
  int Tag;
  double Absent;
};
constexpr TTrackedInfo kTracked[TIOParams::etTrackedCount] = {
    {0x829A, -1.0},   {0x829D, -1.0},    {0x8822, -1},      {0x9102, 0.0},  {0x9201, -1.0}, {0x9202, -1.0},
    {0x9203, -1000.0}, {0x9204, -1000.0}, {0x9205, -1000.0}, {0x9206, -1.0}, {0x9207, -1},   {0x9208, -1},
    {0x9209, -1},     {0x920A, -1.0},    {0xA001, -1},      {0xA002, 0},    {0xA003, 0},    {0xA20E, -1.0},
    {0xA20F, -1.0},   {0xA210, -1},      {0xA215, -1.0},    {0xA217, -1},   {0xA300, -1},   {0xA301, -1},
};

// Today's date as days since 1899-12-30, without the time of day.
double Today()
{
  return std::floor(static_cast<double>(std::time(nullptr)) / 86400.0) + 25569.0;
}

// Whole degrees and minutes, the rest in seconds; the sign picks the letter.
void NormaliseCoordinate(double& Degrees, double& Minutes, double& Seconds, std::string& Ref, char Negative,
                         char Positive)
{
  double v = Degrees + Minutes / 60 + Seconds / 3600;
  if (Ref.size() == 1 && Ref[0] == Negative)
    v = -v;
  Ref.assign(1, v < 0 ? Negative : Positive);
  const double a = std::fabs(v);
  Degrees = std::trunc(a);
  const double m = (a - Degrees) * 60;
  Minutes = std::trunc(m);
  Seconds = (m - Minutes) * 60;
}

// The variant of the format the reader found, led by a blank.
const char* FileVariantText(const TIOParams& p)
{
  static constexpr const char* kTIFF[] = {" Uncompressed", " Huffman", " Group 3 Fax", " Group 3 Fax 2D",
                                          " Group 4 Fax",  " LZW",     " Jpeg v.5",    " Jpeg",
                                          " PackBits RLE", " ZIP",     " Deflate",     ""};
  static constexpr const char* kJPEG[] = {"", " Gray level", " YCbCr", " CMYK", " YCbCrK"};
  static constexpr const char* kBMP[] = {" ver.1", " ver.3", " OS/2 v.1", " OS/2 v.2", "", ""};
  static constexpr const char* kJ2000[] = {" Gray level", " RGB", " YCbCr"};
  switch (p.FileType) {
    case 1: return kTIFF[p.TIFF_Compression];
    case 2: return p.GIF_Interlaced ? " Interlaced" : "";
    case 3: return kJPEG[p.JPEG_ColorSpace];
    case 4: return p.PCX_Compression == ioPCX_UNCOMPRESSED ? " Uncompressed" : "";
    case 5: return kBMP[p.BMP_Version];
    case 8: return p.PNG_Interlaced ? " Interlaced" : "";
    case 11: return p.TGA_Compressed ? " Compressed" : " Uncompressed";
    case 13:
    case 14: return kJ2000[p.J2000_ColorSpace];
    default: return "";
  }
}

}  // namespace

const TIEDicomTags::TTag* TIEDicomTags::Find(std::uint16_t Group, std::uint16_t Element) const
{
  for (const TTag& t : fTags)
    if (t.Group == Group && t.Element == Element)
      return &t;
  return nullptr;
}

void TIEDicomTags::SetText(std::uint16_t Group, std::uint16_t Element, std::string Text)
{
  for (TTag& t : fTags)
    if (t.Group == Group && t.Element == Element) {
      t.Text = std::move(Text);
      return;
    }
  fTags.push_back({Group, Element, std::move(Text)});
}

std::string DicomTransferSyntax(TIEDicomCompression Compression)
{
  const int i = static_cast<int>(Compression);
  return i >= 0 && i <= iedcMPEG ? kTransferSyntaxes[i] : "";
}

TIEDicomCompression DicomCompressionOf(std::string_view Uid)
{
  while (!Uid.empty() && static_cast<unsigned char>(Uid.front()) < 33)
    Uid.remove_prefix(1);
  while (!Uid.empty() && static_cast<unsigned char>(Uid.back()) < 33)
    Uid.remove_suffix(1);
  for (int i = 0; i <= iedcMPEG; ++i)
    if (Uid == kTransferSyntaxes[i])
      return static_cast<TIEDicomCompression>(i);
  return iedcUncompressed;
}

TIOParams::TIOParams() : TIOParams(static_cast<TIEBitmap*>(nullptr)) {}

TIOParams::TIOParams(TImgKitIO* AttachTo) : TIOParams()
{
  if (!AttachTo)
    return;
  fImgKitIO = AttachTo;
  SetDefaultParams();
}

TIOParams::TIOParams(TIEBitmap* AttachTo)
    : fAttachedTo(AttachTo),
      fJPEG_MarkerList(std::make_unique<TIEMarkerList>()),
      fIPTC_Info(std::make_unique<TIEIPTCInfoList>()),
      fImgKitAnnot(std::make_unique<TIEImgKitAnnot>()),
      fEXIF_MakerNote(std::make_unique<TIETagsHandler>())
{
  SetDefaultParams();
}

TIOParams::~TIOParams() = default;

int TIOParams::TrackedTag(TTracked Field)
{
  return kTracked[Field].Tag;
}

double TIOParams::TrackedAbsent(TTracked Field)
{
  return kTracked[Field].Absent;
}

void TIOParams::SetTracked(TTracked Field, double Value)
{
  fTracked[Field] = Value;
  const auto at = std::find(fEXIF_Tags.begin(), fEXIF_Tags.end(), kTracked[Field].Tag);
  if (Value == kTracked[Field].Absent) {
    if (at != fEXIF_Tags.end())
      fEXIF_Tags.erase(at);
  } else if (at == fEXIF_Tags.end()) {
    fEXIF_Tags.push_back(kTracked[Field].Tag);
  }
}

void TIOParams::SetImageIndex(int Value)
{
  fImageIndex = fTIFF_ImageIndex = fGIF_ImageIndex = fDCX_ImageIndex = fICO_ImageIndex = fCUR_ImageIndex = Value;
}

void TIOParams::SetImageCount(int Value)
{
  fImageCount = fTIFF_ImageCount = fGIF_ImageCount = fAVI_FrameCount = fMEDIAFILE_FrameCount = Value;
}

void TIOParams::SetDpiX(int Value)
{
  fDpiX = Value;
  fEXIF_XResolution = Value;
}

void TIOParams::SetDpiY(int Value)
{
  fDpiY = Value;
  fEXIF_YResolution = Value;
}

void TIOParams::SetDpi(int Value)
{
  SetDpiX(Value);
  SetDpiY(Value);
}

void TIOParams::SetGetThumbnail(bool Value)
{
  fGetThumbnail = fJPEG_GetExifThumbnail = fRAW_GetExifThumbnail = IEN_GetThumbnail = Value;
}

void TIOParams::SetJPEG_GetExifThumbnail(bool Value)
{
  fJPEG_GetExifThumbnail = fGetThumbnail = Value;
}

void TIOParams::SetTIFF_Orientation(int Value)
{
  fTIFF_Orientation = fEXIF_Orientation = Value;
}

void TIOParams::SetEXIF_Orientation(int Value)
{
  fEXIF_Orientation = fTIFF_Orientation = Value;
}

void TIOParams::SetReadResolution(int DpiX, int DpiY, double XResolution, double YResolution)
{
  fDpiX = DpiX;
  fDpiY = DpiY;
  fEXIF_XResolution = XResolution;
  fEXIF_YResolution = YResolution;
}

void TIOParams::SetEXIF_XResolution(double Value)
{
  SetDpiX(static_cast<int>(std::clamp(std::trunc(Value), -2147483648.0, 2147483647.0)));
  fEXIF_XResolution = Value;
}

void TIOParams::SetEXIF_YResolution(double Value)
{
  SetDpiY(static_cast<int>(std::clamp(std::trunc(Value), -2147483648.0, 2147483647.0)));
  fEXIF_YResolution = Value;
}

TIEDicomCompression TIOParams::DICOM_Compression() const
{
  const TIEDicomTags::TTag* t = fDICOM_Tags.Find(kTransferSyntaxGroup, kTransferSyntaxElement);
  return DicomCompressionOf(t ? std::string_view(t->Text) : std::string_view());
}

void TIOParams::SetDICOM_Compression(TIEDicomCompression Value)
{
  fDICOM_Tags.SetText(kTransferSyntaxGroup, kTransferSyntaxElement, DicomTransferSyntax(Value));
}

void TIOParams::SetXMP_Info(std::string Value)
{
  fXMP_Info = std::move(Value);
  TIEDictionary parsed = ParseXMP(fXMP_Info);
  if (!parsed.Empty())
    fDict.Insert(u"XMP", std::move(parsed));
}

TIEImagingAnnot& TIOParams::ImagingAnnot()
{
  if (!fImagingAnnot)
    fImagingAnnot = std::make_unique<TIEImagingAnnot>();
  return *fImagingAnnot;
}

TIEICC& TIOParams::InputICCProfile()
{
  if (!fInputICCProfile)
    fInputICCProfile = std::make_unique<TIEICC>(true);
  return *fInputICCProfile;
}

TIEICC& TIOParams::OutputICCProfile()
{
  if (!fOutputICCProfile) {
    fOutputICCProfile = std::make_unique<TIEICC>(true);
    fOutputICCProfile->Assign_sRGBProfile();
  }
  return *fOutputICCProfile;
}

TIEICC& TIOParams::DefaultICCProfile()
{
  if (!fDefaultICCProfile)
    fDefaultICCProfile = std::make_unique<TIEICC>(true);
  return *fDefaultICCProfile;
}

qvx::String TIOParams::FileTypeStr() const
{
  qvx::String text;
  if (const TIEFileFormatInfo* info = FindFileFormatByType(FileType))
    text = info->FullName + u" (" + qvx::AsciiUpper(info->SuitableExtension) + u")";
  if (FileType == 20)  // camera raw: the camera right after the extension
    return text + u"(" + qvx::AnsiToString(RAW_Camera) + u")";
  return text + qvx::AsciiToString(FileVariantText(*this));
}

void TIOParams::FreeColorMap()
{
  fColorMap.clear();
  fColorMap.shrink_to_fit();
}

void TIOParams::SetDefaultParams()
{
  const TIEImgKitGlobalSettings& g = IEGlobalSettings();
  const TIOParamDefaults& d = g.IOParamDefaults;
  EnableAdjustOrientation = TIFF_EnableAdjustOrientation = JPEG_EnableAdjustOrientation = d.EnableAdjustOrientation;
  fDict.Clear();
  FreeColorMap();
  FileName.clear();
  FileType = 0;
  BitsPerSample = 8;
  SamplesPerPixel = 3;
  NativePixelFormat = false;
  // A buffer keeps its own resolution; a load/save object and parameters
  // without owner start at the default one.
  const TIEBitmap* picture = fAttachedTo ? fAttachedTo : fImgKitIO ? fImgKitIO->IEBitmap() : nullptr;
  if (picture) {
    Width = picture->Width();
    Height = picture->Height();
  } else if (fImgKitIO) {
    Width = Height = 0;
  }
  if (!fAttachedTo) {
    SetDpiX(g.DefaultDPIX);
    SetDpiY(g.DefaultDPIY);
  }
  IsResource = false;
  OriginalWidth = OriginalHeight = 0;
  SetImageIndex(0);
  SetImageCount(0);
  SetJPEG_GetExifThumbnail(false);
  SetRAW_GetExifThumbnail(false);
  IEN_GetThumbnail = false;
  GIF_Version = "GIF89a";
  GIF_XPos = GIF_YPos = GIF_DelayTime = 0;
  GIF_FlagTranspColor = GIF_Interlaced = false;
  GIF_TranspColor = GIF_Background = TRGB{0, 0, 0};
  GIF_WinWidth = GIF_WinHeight = GIF_Ratio = 0;
  GIF_Comments.clear();
  GIF_Action = ioGIF_DrawBackground;
  GIF_RAWLoad = false;
  GIF_LZWDecompFunc = g.DefGIF_LZWDECOMPFUNC;
  GIF_LZWCompFunc = g.DefGIF_LZWCOMPFUNC;
  TIFF_Compression = ioTIFF_UNCOMPRESSED;
  TIFF_SubIndex = -1;
  TIFF_NewSubfileType = 0;
  TIFF_PhotometInterpret = ioTIFF_RGB;
  TIFF_PlanarConf = 1;
  TIFF_XPos = TIFF_YPos = 0;
  TIFF_GetTile = -1;
  TIFF_DocumentName.clear();
  TIFF_ImageDescription.clear();
  TIFF_PageName.clear();
  TIFF_PageNumber = TIFF_PageCount = -1;
  SetTIFF_Orientation(1);
  TIFF_LZWDecompFunc = g.DefTIFF_LZWDECOMPFUNC;
  TIFF_LZWCompFunc = g.DefTIFF_LZWCOMPFUNC;
  TIFF_JPEGQuality = 80;
  TIFF_JPEGColorSpace = ioJPEG_YCbCr;
  TIFF_ZIPCompression = 1;
  TIFF_StripCount = 0;
  TIFF_FillOrder = 1;
  TIFF_ByteOrder = ioLittleEndian;
  TIFF_PhotoshopImageResources.clear();
  TIFF_PhotoshopImageSourceData.clear();
  TIFF_BigTIFF = false;
  JPEG_ColorSpace = ioJPEG_YCbCr;
  JPEG_Quality = kDefaultJPEGQuality;
  JPEG_DCTMethod = ioJPEG_ISLOW;
  JPEG_CromaSubsampling = ioJPEG_HIGH;
  JPEG_OptimalHuffman = false;
  JPEG_Smooth = 0;
  JPEG_Progressive = false;
  JPEG_Scale = ioJPEG_FULLSIZE;
  fJPEG_MarkerList->Clear();
  JPEG_Scale_Used = 1;
  J2000_ColorSpace = ioJ2000_RGB;
  J2000_Rate = 0.07;
  J2000_ScalableBy = ioJ2000_Rate;
  BMP_Version = ioBMP_BM3;
  BMP_Compression = ioBMP_UNCOMPRESSED;
  BMP_HandleTransparency = false;
  PCX_Version = 5;
  PCX_Compression = ioPCX_RLE;
  ICO_Background = CUR_Background = TRGB{255, 255, 255};
  ICO_Sizes.fill(TIOSize{});
  ICO_Sizes[0] = {64, 64};
  ICO_BitCount.fill(0);
  ICO_BitCount[0] = 8;
  CUR_XHotSpot = CUR_YHotSpot = 0;
  PNG_Interlaced = false;
  PNG_Background = TRGB{0, 0, 0};
  PNG_Filter = ioPNG_FILTER_NONE;
  PNG_Compression = 5;
  PNG_TextKeys.clear();
  PNG_TextValues.clear();
  fDICOM_Tags.Clear();
  SetDICOM_Compression(iedcUncompressed);
  DICOM_WindowCenterOffset = 0;
  DICOM_Range = iedrAdjust;
  DICOM_JPEGQuality = 80;
  DICOM_J2000Rate = 0.07;
  DICOM_RescaleIntercept = 0;
  DICOM_RescaleSlope = 1.0;
  DICOM_WindowCenter = DICOM_WindowWidth = 0;
  PSD_LoadLayers = false;
  PSD_ReplaceLayers = true;
  PSD_HasPremultipliedAlpha = false;
  PSD_HasMergedImage = true;
  PSD_LargeDocumentFormat = false;
  PSD_SelectLayer.clear();
  HDP_ImageQuality = 0.9;
  HDP_Lossless = false;
  TGA_XPos = TGA_YPos = 0;
  TGA_Compressed = true;
  TGA_Descriptor.clear();
  TGA_Author.clear();
  TGA_Date = Today();
  TGA_ImageName.clear();
  TGA_Background = TRGB{0, 0, 0};
  TGA_AspectRatio = 1.0;
  TGA_Gamma = 2.2;
  TGA_GrayLevel = false;
  AVI_FrameDelayTime = 0;
  fIPTC_Info->Clear();
  PXM_Comments.clear();
  ResetEXIF();
  PS_PaperWidth = PDF_PaperWidth = 595;
  PS_PaperHeight = PDF_PaperHeight = 842;
  PS_Compression = ioPS_G4FAX;
  PS_Title = "No Title";
  PDF_Compression = ioPDF_G4FAX;
  for (std::string* s : {&PDF_Title, &PDF_Author, &PDF_Subject, &PDF_Keywords, &PDF_Creator, &PDF_Producer})
    s->clear();
  fImagingAnnot.reset();
  fImgKitAnnot->Clear();
  fInputICCProfile.reset();
  fOutputICCProfile.reset();
  fDefaultICCProfile.reset();
  RAW_HalfSize = d.RAW_HalfSize;
  RAW_Gamma = 2.222;
  RAW_GammaToeSlope = 4.5;
  RAW_Bright = RAW_RedScale = RAW_BlueScale = 1.0;
  RAW_QuickInterpolate = d.RAW_QuickInterpolate;
  RAW_Interpolation = static_cast<TIERAWInterpolation>(d.RAW_Interpolation);
  RAW_UseAutoWB = d.RAW_UseAutoWB;
  RAW_UseCameraWB = d.RAW_UseCameraWB;
  RAW_FourColorRGB = false;
  RAW_Camera.clear();
  RAW_AutoAdjustColors = d.RAW_AutoAdjustColors;
  RAW_ExtraParams.clear();
  RAW_AutoBright = true;
  RAW_Highlight = ieRAWHighlightClip;
  BMPRAW_ChannelOrder = coRGB;
  BMPRAW_Planes = plInterleaved;
  BMPRAW_RowAlign = 8;
  BMPRAW_HeaderSize = 0;
  BMPRAW_DataFormat = dfBinary;
  fXMP_Info.clear();
  IEN_Compression = -1;
  IEN_Description.clear();
  SVG_ImageCompression = 8;
}

void TIOParams::ResetEXIF()
{
  fEXIF_Tags.clear();
  EXIF_HasEXIFData = false;
  EXIF_Bitmap.reset();
  fEXIF_Orientation = 0;
  for (std::string* s :
       {&EXIF_ImageDescription, &EXIF_Make, &EXIF_Model, &EXIF_Software, &EXIF_Artist, &EXIF_DateTime,
        &EXIF_Copyright, &EXIF_ExifVersion, &EXIF_DateTimeOriginal, &EXIF_DateTimeDigitized, &EXIF_SubsecTime,
        &EXIF_SubsecTimeOriginal, &EXIF_SubsecTimeDigitized, &EXIF_FlashPixVersion, &EXIF_RelatedSoundFile,
        &EXIF_UserCommentCode, &EXIF_ImageUniqueID, &EXIF_GPSVersionID, &EXIF_GPSLatitudeRef,
        &EXIF_GPSLongitudeRef, &EXIF_GPSAltitudeRef, &EXIF_GPSSatellites, &EXIF_GPSStatus, &EXIF_GPSMeasureMode,
        &EXIF_GPSSpeedRef, &EXIF_GPSTrackRef, &EXIF_GPSImgDirectionRef, &EXIF_GPSMapDatum,
        &EXIF_GPSDestLatitudeRef, &EXIF_GPSDestLongitudeRef, &EXIF_GPSDestBearingRef, &EXIF_GPSDestDistanceRef,
        &EXIF_GPSDateStamp, &EXIF_InteropIndex, &EXIF_InteropVersion, &EXIF_CameraOwnerName,
        &EXIF_BodySerialNumber, &EXIF_LensMake, &EXIF_LensModel, &EXIF_LensSerialNumber})
    s->clear();
  for (std::u16string* s : {&EXIF_UserComment, &EXIF_XPTitle, &EXIF_XPComment, &EXIF_XPAuthor, &EXIF_XPKeywords,
                            &EXIF_XPSubject})
    s->clear();
  fEXIF_XResolution = fEXIF_YResolution = 0;
  EXIF_ResolutionUnit = 0;
  EXIF_WhitePoint.fill(-1);
  EXIF_PrimaryChromaticities.fill(-1);
  EXIF_YCbCrCoefficients.fill(-1);
  EXIF_ReferenceBlackWhite.fill(-1);
  EXIF_YCbCrPositioning = -1;
  EXIF_ISOSpeedRatings.fill(0);
  for (int f = 0; f < etTrackedCount; ++f)
    fTracked[f] = kTracked[f].Absent;
  fEXIF_MakerNote->Clear();
  EXIF_XPRating = -1;
  EXIF_ExposureMode = EXIF_WhiteBalance = -1;
  EXIF_DigitalZoomRatio = -1;
  EXIF_FocalLengthIn35mmFilm = EXIF_SceneCaptureType = EXIF_GainControl = EXIF_Contrast = EXIF_Saturation =
      EXIF_Sharpness = EXIF_SubjectDistanceRange = -1;
  for (double* v : {&EXIF_GPSLatitudeDegrees, &EXIF_GPSLatitudeMinutes, &EXIF_GPSLatitudeSeconds,
                    &EXIF_GPSLongitudeDegrees, &EXIF_GPSLongitudeMinutes, &EXIF_GPSLongitudeSeconds,
                    &EXIF_GPSAltitude, &EXIF_GPSTimeStampHour, &EXIF_GPSTimeStampMinute, &EXIF_GPSTimeStampSecond,
                    &EXIF_GPSDOP, &EXIF_GPSSpeed, &EXIF_GPSTrack, &EXIF_GPSImgDirection,
                    &EXIF_GPSDestLatitudeDegrees, &EXIF_GPSDestLatitudeMinutes, &EXIF_GPSDestLatitudeSeconds,
                    &EXIF_GPSDestLongitudeDegrees, &EXIF_GPSDestLongitudeMinutes, &EXIF_GPSDestLongitudeSeconds,
                    &EXIF_GPSDestBearing, &EXIF_GPSDestDistance})
    *v = 0;
  EXIF_Gamma = -1;
  EXIF_SubjectArea.fill(-1);
  EXIF_SubjectLocationX = EXIF_SubjectLocationY = -1;
  // Only the first EXIF block of the markers goes with the block.
  TIEMarkerList& markers = *fJPEG_MarkerList;
  for (int i = 0; i < markers.Count(); ++i)
    if (markers.MarkerType(i) == 0xE1 && IsExifBlock(markers.MarkerData(i), markers.MarkerLength(i))) {
      markers.DeleteMarker(i);
      break;
    }
}

void TIOParams::AdjustGPSCoordinates()
{
  NormaliseCoordinate(EXIF_GPSLatitudeDegrees, EXIF_GPSLatitudeMinutes, EXIF_GPSLatitudeSeconds,
                      EXIF_GPSLatitudeRef, 'S', 'N');
  NormaliseCoordinate(EXIF_GPSLongitudeDegrees, EXIF_GPSLongitudeMinutes, EXIF_GPSLongitudeSeconds,
                      EXIF_GPSLongitudeRef, 'W', 'E');
  NormaliseCoordinate(EXIF_GPSDestLatitudeDegrees, EXIF_GPSDestLatitudeMinutes, EXIF_GPSDestLatitudeSeconds,
                      EXIF_GPSDestLatitudeRef, 'S', 'N');
  NormaliseCoordinate(EXIF_GPSDestLongitudeDegrees, EXIF_GPSDestLongitudeMinutes, EXIF_GPSDestLongitudeSeconds,
                      EXIF_GPSDestLongitudeRef, 'W', 'E');
}

void TIOParams::ResetInfo(TIEResetInfoItems ResetItems)
{
  if (ResetItems == 0)
    ResetItems = 0xFF;
  const auto has = [ResetItems](TIEResetInfoItem Item) { return (ResetItems & ResetItem(Item)) != 0; };
  if (has(ierIPTC))
    fIPTC_Info->Clear();
  if (has(ierAnnotations)) {
    fImagingAnnot.reset();
    fImgKitAnnot->Clear();
  }
  if (has(ierJPEGMarkers)) {
    if (has(ierICC)) {
      fJPEG_MarkerList->Clear();
    } else {
      const std::uint8_t keep[] = {0xE2};  // the ICC profile chunks
      fJPEG_MarkerList->ClearExcept(keep);
    }
  }
  if (has(ierEXIF))
    ResetEXIF();
  if (has(ierDicomTags)) {
    fDICOM_Tags.Clear();
    DICOM_RescaleIntercept = 0;
    DICOM_RescaleSlope = 1.0;
    DICOM_WindowCenter = DICOM_WindowWidth = 0;
  }
  if (has(ierOtherTextMeta)) {
    for (std::vector<std::string>* l : {&GIF_Comments, &PNG_TextKeys, &PNG_TextValues, &PXM_Comments})
      l->clear();
    for (std::string* s : {&TIFF_DocumentName, &TIFF_ImageDescription, &TIFF_PageName, &TGA_Descriptor,
                           &TGA_Author, &TGA_ImageName})
      s->clear();
  }
  if (has(ierXMP))
    SetXMP_Info({});
  if (has(ierICC))
    fInputICCProfile.reset();
}

void AssignEXIF(const TIOParams& s, TIOParams& d, bool CopyThumbnail)
{
  if (&s == &d)
    return;
  d.fEXIF_Tags = s.fEXIF_Tags;
  if (CopyThumbnail)
    d.EXIF_Bitmap = s.EXIF_Bitmap;
  d.EXIF_HasEXIFData = s.EXIF_HasEXIFData;
  d.SetEXIF_Orientation(s.fEXIF_Orientation);
  d.SetEXIF_XResolution(s.fEXIF_XResolution);
  d.SetEXIF_YResolution(s.fEXIF_YResolution);
  for (int f = 0; f < TIOParams::etTrackedCount; ++f)
    d.SetTracked(static_cast<TIOParams::TTracked>(f), s.fTracked[f]);
  d.fEXIF_MakerNote->Assign(*s.fEXIF_MakerNote);
  d.EXIF_ImageDescription = s.EXIF_ImageDescription;
  d.EXIF_Make = s.EXIF_Make;
  d.EXIF_Model = s.EXIF_Model;
  d.EXIF_ResolutionUnit = s.EXIF_ResolutionUnit;
  d.EXIF_Software = s.EXIF_Software;
  d.EXIF_Artist = s.EXIF_Artist;
  d.EXIF_DateTime = s.EXIF_DateTime;
  d.EXIF_WhitePoint = s.EXIF_WhitePoint;
  d.EXIF_PrimaryChromaticities = s.EXIF_PrimaryChromaticities;
  d.EXIF_YCbCrCoefficients = s.EXIF_YCbCrCoefficients;
  d.EXIF_YCbCrPositioning = s.EXIF_YCbCrPositioning;
  d.EXIF_ReferenceBlackWhite = s.EXIF_ReferenceBlackWhite;
  d.EXIF_Copyright = s.EXIF_Copyright;
  d.EXIF_ISOSpeedRatings = s.EXIF_ISOSpeedRatings;
  d.EXIF_ExifVersion = s.EXIF_ExifVersion;
  d.EXIF_DateTimeOriginal = s.EXIF_DateTimeOriginal;
  d.EXIF_DateTimeDigitized = s.EXIF_DateTimeDigitized;
  d.EXIF_SubsecTime = s.EXIF_SubsecTime;
  d.EXIF_SubsecTimeOriginal = s.EXIF_SubsecTimeOriginal;
  d.EXIF_SubsecTimeDigitized = s.EXIF_SubsecTimeDigitized;
  d.EXIF_FlashPixVersion = s.EXIF_FlashPixVersion;
  d.EXIF_RelatedSoundFile = s.EXIF_RelatedSoundFile;
  d.EXIF_UserComment = s.EXIF_UserComment;
  d.EXIF_UserCommentCode = s.EXIF_UserCommentCode;
  d.EXIF_XPRating = s.EXIF_XPRating;
  d.EXIF_XPTitle = s.EXIF_XPTitle;
  d.EXIF_XPComment = s.EXIF_XPComment;
  d.EXIF_XPAuthor = s.EXIF_XPAuthor;
  d.EXIF_XPKeywords = s.EXIF_XPKeywords;
  d.EXIF_XPSubject = s.EXIF_XPSubject;
  d.EXIF_ExposureMode = s.EXIF_ExposureMode;
  d.EXIF_WhiteBalance = s.EXIF_WhiteBalance;
  d.EXIF_DigitalZoomRatio = s.EXIF_DigitalZoomRatio;
  d.EXIF_FocalLengthIn35mmFilm = s.EXIF_FocalLengthIn35mmFilm;
  d.EXIF_SceneCaptureType = s.EXIF_SceneCaptureType;
  d.EXIF_GainControl = s.EXIF_GainControl;
  d.EXIF_Contrast = s.EXIF_Contrast;
  d.EXIF_Saturation = s.EXIF_Saturation;
  d.EXIF_Sharpness = s.EXIF_Sharpness;
  d.EXIF_SubjectDistanceRange = s.EXIF_SubjectDistanceRange;
  d.EXIF_ImageUniqueID = s.EXIF_ImageUniqueID;
  d.EXIF_GPSVersionID = s.EXIF_GPSVersionID;
  d.EXIF_GPSLatitudeRef = s.EXIF_GPSLatitudeRef;
  d.EXIF_GPSLatitudeDegrees = s.EXIF_GPSLatitudeDegrees;
  d.EXIF_GPSLatitudeMinutes = s.EXIF_GPSLatitudeMinutes;
  d.EXIF_GPSLatitudeSeconds = s.EXIF_GPSLatitudeSeconds;
  d.EXIF_GPSLongitudeRef = s.EXIF_GPSLongitudeRef;
  d.EXIF_GPSLongitudeDegrees = s.EXIF_GPSLongitudeDegrees;
  d.EXIF_GPSLongitudeMinutes = s.EXIF_GPSLongitudeMinutes;
  d.EXIF_GPSLongitudeSeconds = s.EXIF_GPSLongitudeSeconds;
  d.EXIF_GPSAltitudeRef = s.EXIF_GPSAltitudeRef;
  d.EXIF_GPSAltitude = s.EXIF_GPSAltitude;
  d.EXIF_GPSTimeStampHour = s.EXIF_GPSTimeStampHour;
  d.EXIF_GPSTimeStampMinute = s.EXIF_GPSTimeStampMinute;
  d.EXIF_GPSTimeStampSecond = s.EXIF_GPSTimeStampSecond;
  d.EXIF_GPSSatellites = s.EXIF_GPSSatellites;
  d.EXIF_GPSStatus = s.EXIF_GPSStatus;
  d.EXIF_GPSMeasureMode = s.EXIF_GPSMeasureMode;
  d.EXIF_GPSDOP = s.EXIF_GPSDOP;
  d.EXIF_GPSSpeedRef = s.EXIF_GPSSpeedRef;
  d.EXIF_GPSSpeed = s.EXIF_GPSSpeed;
  d.EXIF_GPSTrackRef = s.EXIF_GPSTrackRef;
  d.EXIF_GPSTrack = s.EXIF_GPSTrack;
  d.EXIF_GPSImgDirectionRef = s.EXIF_GPSImgDirectionRef;
  d.EXIF_GPSImgDirection = s.EXIF_GPSImgDirection;
  d.EXIF_GPSMapDatum = s.EXIF_GPSMapDatum;
  d.EXIF_GPSDestLatitudeRef = s.EXIF_GPSDestLatitudeRef;
  d.EXIF_GPSDestLatitudeDegrees = s.EXIF_GPSDestLatitudeDegrees;
  d.EXIF_GPSDestLatitudeMinutes = s.EXIF_GPSDestLatitudeMinutes;
  d.EXIF_GPSDestLatitudeSeconds = s.EXIF_GPSDestLatitudeSeconds;
  d.EXIF_GPSDestLongitudeRef = s.EXIF_GPSDestLongitudeRef;
  d.EXIF_GPSDestLongitudeDegrees = s.EXIF_GPSDestLongitudeDegrees;
  d.EXIF_GPSDestLongitudeMinutes = s.EXIF_GPSDestLongitudeMinutes;
  d.EXIF_GPSDestLongitudeSeconds = s.EXIF_GPSDestLongitudeSeconds;
  d.EXIF_GPSDestBearingRef = s.EXIF_GPSDestBearingRef;
  d.EXIF_GPSDestBearing = s.EXIF_GPSDestBearing;
  d.EXIF_GPSDestDistanceRef = s.EXIF_GPSDestDistanceRef;
  d.EXIF_GPSDestDistance = s.EXIF_GPSDestDistance;
  d.EXIF_GPSDateStamp = s.EXIF_GPSDateStamp;
  d.EXIF_InteropIndex = s.EXIF_InteropIndex;
  d.EXIF_InteropVersion = s.EXIF_InteropVersion;
  d.EXIF_CameraOwnerName = s.EXIF_CameraOwnerName;
  d.EXIF_BodySerialNumber = s.EXIF_BodySerialNumber;
  d.EXIF_LensMake = s.EXIF_LensMake;
  d.EXIF_LensModel = s.EXIF_LensModel;
  d.EXIF_LensSerialNumber = s.EXIF_LensSerialNumber;
  d.EXIF_Gamma = s.EXIF_Gamma;
  d.EXIF_SubjectArea = s.EXIF_SubjectArea;
  d.EXIF_SubjectLocationX = s.EXIF_SubjectLocationX;
  d.EXIF_SubjectLocationY = s.EXIF_SubjectLocationY;
}

void TIOParams::Assign(const TIOParams& s)
{
  if (&s == this)
    return;
  fDict = s.fDict;
  FileName = s.FileName;
  FileType = s.FileType;
  BitsPerSample = s.BitsPerSample;
  SamplesPerPixel = s.SamplesPerPixel;
  Width = s.Width;
  Height = s.Height;
  SetDpiX(s.fDpiX);
  SetDpiY(s.fDpiY);
  NativePixelFormat = s.NativePixelFormat;
  fColorMap = s.fColorMap;
  fImageIndex = s.fImageIndex;
  fImageCount = s.fImageCount;
  fGetThumbnail = s.fGetThumbnail;
  IsResource = s.IsResource;
  EnableAdjustOrientation = s.EnableAdjustOrientation;
  OriginalWidth = s.OriginalWidth;
  OriginalHeight = s.OriginalHeight;

  TIFF_Compression = s.TIFF_Compression;
  SetImageIndex(s.fTIFF_ImageIndex);
  TIFF_SubIndex = s.TIFF_SubIndex;
  TIFF_NewSubfileType = s.TIFF_NewSubfileType;
  TIFF_PhotometInterpret = s.TIFF_PhotometInterpret;
  TIFF_PlanarConf = s.TIFF_PlanarConf;
  TIFF_XPos = s.TIFF_XPos;
  TIFF_YPos = s.TIFF_YPos;
  TIFF_GetTile = s.TIFF_GetTile;
  TIFF_DocumentName = s.TIFF_DocumentName;
  TIFF_ImageDescription = s.TIFF_ImageDescription;
  TIFF_PageName = s.TIFF_PageName;
  TIFF_PageNumber = s.TIFF_PageNumber;
  TIFF_PageCount = s.TIFF_PageCount;
  SetTIFF_Orientation(s.fTIFF_Orientation);
  TIFF_LZWDecompFunc = s.TIFF_LZWDecompFunc;
  TIFF_LZWCompFunc = s.TIFF_LZWCompFunc;
  TIFF_EnableAdjustOrientation = s.TIFF_EnableAdjustOrientation;
  TIFF_JPEGQuality = s.TIFF_JPEGQuality;
  TIFF_JPEGColorSpace = s.TIFF_JPEGColorSpace;
  TIFF_ZIPCompression = s.TIFF_ZIPCompression;
  TIFF_StripCount = s.TIFF_StripCount;
  TIFF_FillOrder = s.TIFF_FillOrder;
  TIFF_ByteOrder = s.TIFF_ByteOrder;
  TIFF_PhotoshopImageResources = s.TIFF_PhotoshopImageResources;
  TIFF_PhotoshopImageSourceData = s.TIFF_PhotoshopImageSourceData;
  TIFF_BigTIFF = s.TIFF_BigTIFF;
  SetImageIndex(s.fGIF_ImageIndex);
  GIF_Version = s.GIF_Version;
  GIF_XPos = s.GIF_XPos;
  GIF_YPos = s.GIF_YPos;
  GIF_DelayTime = s.GIF_DelayTime;
  GIF_FlagTranspColor = s.GIF_FlagTranspColor;
  GIF_TranspColor = s.GIF_TranspColor;
  GIF_Interlaced = s.GIF_Interlaced;
  GIF_WinWidth = s.GIF_WinWidth;
  GIF_WinHeight = s.GIF_WinHeight;
  GIF_Background = s.GIF_Background;
  GIF_Ratio = s.GIF_Ratio;
  GIF_Comments = s.GIF_Comments;
  GIF_Action = s.GIF_Action;
  GIF_RAWLoad = s.GIF_RAWLoad;
  GIF_LZWDecompFunc = s.GIF_LZWDecompFunc;
  GIF_LZWCompFunc = s.GIF_LZWCompFunc;
  SetImageIndex(s.fDCX_ImageIndex);
  JPEG_ColorSpace = s.JPEG_ColorSpace;
  JPEG_Quality = s.JPEG_Quality;
  JPEG_DCTMethod = s.JPEG_DCTMethod;
  JPEG_CromaSubsampling = s.JPEG_CromaSubsampling;
  JPEG_OptimalHuffman = s.JPEG_OptimalHuffman;
  JPEG_Smooth = s.JPEG_Smooth;
  JPEG_Progressive = s.JPEG_Progressive;
  JPEG_Scale = s.JPEG_Scale;
  fJPEG_MarkerList->Assign(s.fJPEG_MarkerList.get());
  JPEG_Scale_Used = s.JPEG_Scale_Used;
  JPEG_EnableAdjustOrientation = s.JPEG_EnableAdjustOrientation;
  fJPEG_GetExifThumbnail = s.fJPEG_GetExifThumbnail;
  J2000_ColorSpace = s.J2000_ColorSpace;
  J2000_Rate = s.J2000_Rate;
  J2000_ScalableBy = s.J2000_ScalableBy;
  PCX_Version = s.PCX_Version;
  PCX_Compression = s.PCX_Compression;
  BMP_Version = s.BMP_Version;
  BMP_Compression = s.BMP_Compression;
  BMP_HandleTransparency = s.BMP_HandleTransparency;
  SetImageIndex(s.fICO_ImageIndex);
  ICO_Background = s.ICO_Background;
  ICO_Sizes = s.ICO_Sizes;
  ICO_BitCount = s.ICO_BitCount;
  SetImageIndex(s.fCUR_ImageIndex);
  CUR_XHotSpot = s.CUR_XHotSpot;
  CUR_YHotSpot = s.CUR_YHotSpot;
  CUR_Background = s.CUR_Background;
  PNG_Interlaced = s.PNG_Interlaced;
  PNG_Background = s.PNG_Background;
  PNG_Filter = s.PNG_Filter;
  PNG_Compression = s.PNG_Compression;
  PNG_TextKeys = s.PNG_TextKeys;
  PNG_TextValues = s.PNG_TextValues;
  fDICOM_Tags = s.fDICOM_Tags;
  SetDICOM_Compression(s.DICOM_Compression());
  DICOM_WindowCenterOffset = s.DICOM_WindowCenterOffset;
  DICOM_Range = s.DICOM_Range;
  DICOM_JPEGQuality = s.DICOM_JPEGQuality;
  DICOM_J2000Rate = s.DICOM_J2000Rate;
  DICOM_RescaleIntercept = s.DICOM_RescaleIntercept;
  DICOM_RescaleSlope = s.DICOM_RescaleSlope;
  DICOM_WindowCenter = s.DICOM_WindowCenter;
  DICOM_WindowWidth = s.DICOM_WindowWidth;
  TGA_XPos = s.TGA_XPos;
  TGA_YPos = s.TGA_YPos;
  TGA_Compressed = s.TGA_Compressed;
  TGA_Descriptor = s.TGA_Descriptor;
  TGA_Author = s.TGA_Author;
  TGA_Date = s.TGA_Date;
  TGA_ImageName = s.TGA_ImageName;
  TGA_Background = s.TGA_Background;
  TGA_AspectRatio = s.TGA_AspectRatio;
  TGA_Gamma = s.TGA_Gamma;
  TGA_GrayLevel = s.TGA_GrayLevel;
  fIPTC_Info->Assign(s.fIPTC_Info.get());
  if (s.fImagingAnnot)
    ImagingAnnot().Assign(*s.fImagingAnnot);
  else
    fImagingAnnot.reset();
  fImgKitAnnot->Assign(*s.fImgKitAnnot);
  PXM_Comments = s.PXM_Comments;
  SetImageCount(s.fAVI_FrameCount);
  AVI_FrameDelayTime = s.AVI_FrameDelayTime;
  const auto copyProfile = [](std::unique_ptr<TIEICC>& Own, const std::unique_ptr<TIEICC>& Theirs) {
    if (!Theirs) {
      Own.reset();
      return;
    }
    if (!Own)
      Own = std::make_unique<TIEICC>(true);
    Own->Assign(*Theirs);
  };
  copyProfile(fInputICCProfile, s.fInputICCProfile);
  copyProfile(fOutputICCProfile, s.fOutputICCProfile);
  copyProfile(fDefaultICCProfile, s.fDefaultICCProfile);

  AssignEXIF(s, *this, true);
  // The EXIF resolutions of a source that never had EXIF are 0: the
  // resolution and orientation of the parameters themselves win.
  fDpiX = s.fDpiX;
  fDpiY = s.fDpiY;
  fTIFF_Orientation = s.fTIFF_Orientation;

  PS_PaperWidth = s.PS_PaperWidth;
  PS_PaperHeight = s.PS_PaperHeight;
  PS_Compression = s.PS_Compression;
  PS_Title = s.PS_Title;
  PDF_PaperWidth = s.PDF_PaperWidth;
  PDF_PaperHeight = s.PDF_PaperHeight;
  PDF_Compression = s.PDF_Compression;
  PDF_Title = s.PDF_Title;
  PDF_Author = s.PDF_Author;
  PDF_Subject = s.PDF_Subject;
  PDF_Keywords = s.PDF_Keywords;
  PDF_Creator = s.PDF_Creator;
  PDF_Producer = s.PDF_Producer;
  RAW_HalfSize = s.RAW_HalfSize;
  RAW_Gamma = s.RAW_Gamma;
  RAW_GammaToeSlope = s.RAW_GammaToeSlope;
  RAW_Bright = s.RAW_Bright;
  RAW_RedScale = s.RAW_RedScale;
  RAW_BlueScale = s.RAW_BlueScale;
  RAW_QuickInterpolate = s.RAW_QuickInterpolate;
  RAW_Interpolation = s.RAW_Interpolation;
  RAW_UseAutoWB = s.RAW_UseAutoWB;
  RAW_UseCameraWB = s.RAW_UseCameraWB;
  RAW_FourColorRGB = s.RAW_FourColorRGB;
  RAW_Camera = s.RAW_Camera;
  fRAW_GetExifThumbnail = s.fRAW_GetExifThumbnail;
  RAW_AutoAdjustColors = s.RAW_AutoAdjustColors;
  RAW_ExtraParams = s.RAW_ExtraParams;
  RAW_AutoBright = s.RAW_AutoBright;
  RAW_Highlight = s.RAW_Highlight;
  BMPRAW_ChannelOrder = s.BMPRAW_ChannelOrder;
  BMPRAW_Planes = s.BMPRAW_Planes;
  BMPRAW_RowAlign = s.BMPRAW_RowAlign;
  BMPRAW_HeaderSize = s.BMPRAW_HeaderSize;
  BMPRAW_DataFormat = s.BMPRAW_DataFormat;
  PSD_LoadLayers = s.PSD_LoadLayers;
  PSD_ReplaceLayers = s.PSD_ReplaceLayers;
  PSD_HasPremultipliedAlpha = s.PSD_HasPremultipliedAlpha;
  PSD_HasMergedImage = s.PSD_HasMergedImage;
  PSD_LargeDocumentFormat = s.PSD_LargeDocumentFormat;
  PSD_SelectLayer = s.PSD_SelectLayer;
  HDP_ImageQuality = s.HDP_ImageQuality;
  HDP_Lossless = s.HDP_Lossless;
  fXMP_Info = s.fXMP_Info;
  IEN_Compression = s.IEN_Compression;
  IEN_Description = s.IEN_Description;
  IEN_GetThumbnail = s.IEN_GetThumbnail;
  fIEN_LayerCount = s.fIEN_LayerCount;
  fIEN_Version = s.fIEN_Version;
  SVG_ImageCompression = s.SVG_ImageCompression;
}

}  // namespace imaging
