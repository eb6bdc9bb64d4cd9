/*
 * Carries picture settings and findings between readers, writers and the owning image buffer or
 * load/save object. Values that stand alone are public fields, set directly. Values that must
 * agree with others sit behind write actions: image indexes, dpi with EXIF resolution,
 * orientation, and EXIF values with their tag list. Metadata blocks are owned objects, some made
 * with the parameters and others on first read. The class can't be copied, so Assign transfers a
 * whole set and AssignEXIF just the EXIF part, the latter replaying Dest's write actions so that
 * dependent values follow.
 */
#pragma once
// TIOParams: everything known about one picture apart from its pixels (where
// it came from, its layout and resolution, each writer's options, each
// reader's findings and the metadata blocks). Owned by an image buffer or
// standing alone; one thread at a time.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Common/xTypes.h"
#include "imaging/ieDictionary.h"
#include "imaging/ieSettings.h"
#include "imaging/ieTypes.h"

namespace imaging {

// Forward declarations are enough because the class holds these types only through pointers and
// references. Code that calls into one of them needs its full definition.
class TIEBitmap;
class TIEICC;
class TImgKitIO;
class TIEImagingAnnot;
class TIEImgKitAnnot;
class TIEIPTCInfoList;
class TIEMarkerList;
class TIETagsHandler;

// Enumerators count from 0 and are not the codes of the TIFF Compression tag: uncompressed is 0
// here and 1 in a file, PackBits is 8 here and 32773 in a file. Convert through a mapping, not a
// cast.
enum TIOTIFFCompression {
  ioTIFF_UNCOMPRESSED, ioTIFF_CCITT1D, ioTIFF_G3FAX1D, ioTIFF_G3FAX2D, ioTIFF_G4FAX, ioTIFF_LZW, ioTIFF_OLDJPEG,
  ioTIFF_JPEG, ioTIFF_PACKBITS, ioTIFF_ZIP, ioTIFF_DEFLATE, ioTIFF_UNKNOWN,
};
// The values match the TIFF tag from WHITEISZERO (0) to YCBCR (6) but part at the end: CIELAB is 7
// here and 8 in a file, so a plain cast fails for that one.
enum TIOTIFFPhotometInterpret {
  ioTIFF_WHITEISZERO, ioTIFF_BLACKISZERO, ioTIFF_RGB, ioTIFF_RGBPALETTE, ioTIFF_TRANSPMASK, ioTIFF_CMYK,
  ioTIFF_YCBCR, ioTIFF_CIELAB,
};
enum TIOJPEGColorSpace { ioJPEG_RGB, ioJPEG_GRAYLEV, ioJPEG_YCbCr, ioJPEG_CMYK, ioJPEG_YCbCrK };
enum TIOJPEGDctMethod { ioJPEG_ISLOW, ioJPEG_IFAST, ioJPEG_FLOAT };
enum TIOJPEGCromaSubsampling { ioJPEG_MEDIUM, ioJPEG_HIGH, ioJPEG_NONE };
// These are positions, not divisors: ioJPEG_EIGHTH is 4. From FULLSIZE on, the divisor is 1 <<
// (value - 1), so HALF (2) gives 2, QUARTER (3) gives 4 and EIGHTH (4) gives 8. AUTOCALC (0) has
// no divisor and must be handled first.
enum TIOJPEGScale { ioJPEG_AUTOCALC, ioJPEG_FULLSIZE, ioJPEG_HALF, ioJPEG_QUARTER, ioJPEG_EIGHTH };
enum TIOJ2000ColorSpace { ioJ2000_GRAYLEV, ioJ2000_RGB, ioJ2000_YCbCr };
enum TIOJ2000ScalableBy { ioJ2000_Rate, ioJ2000_Resolution };
inline constexpr int kDefaultJPEGQuality = 80;
enum TIOPCXCompression { ioPCX_UNCOMPRESSED, ioPCX_RLE };
enum TIOBMPVersion { ioBMP_BM, ioBMP_BM3, ioBMP_BMOS2V1, ioBMP_BMOS2V2, ioBMP_V4, ioBMP_V5 };
enum TIOBMPCompression { ioBMP_UNCOMPRESSED, ioBMP_RLE };
// The order differs from the filter-type bytes of PNG: PAETH is 2 here and 4 in a file, UP is 3
// here and 2 there. ALL is no PNG filter type, so it can't be written to a row.
enum TIOPNGFilter { ioPNG_FILTER_NONE, ioPNG_FILTER_SUB, ioPNG_FILTER_PAETH, ioPNG_FILTER_UP, ioPNG_FILTER_AVG,
                    ioPNG_FILTER_ALL };
// The values 0 to 3 coincide with the disposal codes of a GIF graphic control block, so keep the
// order when adding to the list.
enum TIEGIFAction { ioGIF_None, ioGIF_DontRemove, ioGIF_DrawBackground, ioGIF_RestorePrev };
enum TIOByteOrder { ioBigEndian, ioLittleEndian };
enum TIEDicomRange { iedrAdjust, iedrSetBlackWhite };
// A new entry also needs its UID in the table behind DicomTransferSyntax. Without one the UID
// comes out empty, and DicomCompressionOf turns that back into iedcUncompressed, so the choice is
// lost on a round trip.
enum TIEDicomCompression {
  iedcUncompressed_Implicit, iedcUncompressed, iedcUncompressed_BE, iedcRLE, iedcLSJPEG1, iedcLSJPEG2, iedcJPEG,
  iedcJPEG12Bit, iedcJPEG2000, iedcLosslessJPEG2000, iedcMPEG,
};
enum TIOPSCompression { ioPS_RLE, ioPS_G4FAX, ioPS_G3FAX2D, ioPS_JPEG };
enum TIOPDFCompression { ioPDF_UNCOMPRESSED, ioPDF_RLE, ioPDF_G4FAX, ioPDF_G3FAX2D, ioPDF_JPEG, ioPDF_LZW };
enum TIERAWInterpolation { ieRAWInterpolationLinear, ieRAWInterpolationVNG, ieRAWInterpolationPPG,
                           ieRAWInterpolationAHD, ieRAWInterpolationDCB };
enum TIERAWHighlight {
  ieRAWHighlightClip, ieRAWHighlightUnclip, ieRAWHighlightBlend, ieRAWHighlightRebuild1, ieRAWHighlightRebuild2,
  ieRAWHighlightRebuild3, ieRAWHighlightRebuild4, ieRAWHighlightRebuild5, ieRAWHighlightRebuild6,
  ieRAWHighlightRebuild7,
};
enum TIOBMPRAWChannelOrder { coRGB, coBGR };
enum TIOBMPRAWPlanes { plInterleaved, plPlanar };
enum TIOBMPRAWDataFormat { dfBinary, dfTextDecimal, dfTextHex };
// Each enumerator is a bit position for TIEResetInfoItems, not a mask. Positions must stay below
// the width of unsigned, and the items can't be passed to ResetInfo without going through
// ResetItem.
enum TIEResetInfoItem {
  ierAnnotations, ierDicomTags, ierEXIF, ierICC, ierIPTC, ierJPEGMarkers, ierXMP, ierOtherTextMeta,
};
using TIEResetInfoItems = unsigned;  // bit N: TIEResetInfoItem N; 0 means all
// Combine items with |: ierEXIF is 2 and gives 4, ierXMP is 6 and gives 64, so both together are
// 68. A set built up in a loop that ends with no item is 0, which selects everything instead of
// nothing.
constexpr TIEResetInfoItems ResetItem(TIEResetInfoItem Item) { return 1u << Item; }

// The DICOM elements kept as text, by group and element.
class TIEDicomTags {
public:
  struct TTag {
    std::uint16_t Group = 0, Element = 0;
    std::string Text;
  };
  int Count() const { return static_cast<int>(fTags.size()); }
  // Null when absent.
  const TTag* Find(std::uint16_t Group, std::uint16_t Element) const;
  void SetText(std::uint16_t Group, std::uint16_t Element, std::string Text);
  void Clear() { fTags.clear(); }

private:
  // The elements live directly in the vector, so a pointer to one stays valid only until the
  // vector grows or is cleared. Don't keep a result of Find across SetText or Clear.
  std::vector<TTag> fTags;
};

// The transfer-syntax UID of a compression; empty outside the table.
std::string DicomTransferSyntax(TIEDicomCompression Compression);
// The compression of a UID, characters below 33 stripped at both ends;
// iedcUncompressed when unknown.
TIEDicomCompression DicomCompressionOf(std::string_view Uid);

struct TIOSize {
  int Width = 0, Height = 0;
};

// Neither constructors nor setters lock anything, and several getters return references into the
// object, so callers must finish with those before the object goes away.
class TIOParams {
public:
  // Without owner.
  TIOParams();
  // The owner is an image buffer or a load/save object; the defaults take the
  // owner's picture size.
  explicit TIOParams(TIEBitmap* AttachTo);
  explicit TIOParams(TImgKitIO* AttachTo);
  // Defined out of line because the unique_ptr members point to types that are only declared here.
  // Deleting them needs the full definitions, so a defaulted destructor in the header would not
  // compile for users who include nothing more.
  ~TIOParams();
  // The unique_ptr holders have a single owner, so a memberwise copy is impossible. Declaring
  // these also suppresses the implicit move operations, so the object keeps its address, and
  // containers must hold it through a pointer.
  TIOParams(const TIOParams&) = delete;
  TIOParams& operator=(const TIOParams&) = delete;

  // Not the same as the member initialisers below, which can't know an owner: they leave Width and
  // Height at 0.
  void SetDefaultParams();
  // Source is const, so its uniquely owned holders can't be handed over and their contents have to
  // be copied. The EXIF thumbnail is the exception, being shared.
  void Assign(const TIOParams& Source);
  void ResetInfo(TIEResetInfoItems ResetItems);
  void ResetEXIF();
  void AdjustGPSCoordinates();
  void FreeColorMap();
  // The format's name, its extension and the variant the reader found, as
  // "TIFF Image (TIFF) LZW"; empty for FileType 0.
  qvx::String FileTypeStr() const;

  // Plain fields (the property's own name).
  int BitsPerSample = 0;
  qvx::String FileName;
  int SamplesPerPixel = 0;
  int Width = 0, Height = 0;
  // 0 stands for no known format, the case in which FileTypeStr returns an empty string.
  int FileType = 0;
  bool IsResource = false;
  bool EnableAdjustOrientation = false;
  int OriginalWidth = 0, OriginalHeight = 0;
  TIOTIFFCompression TIFF_Compression = ioTIFF_UNCOMPRESSED;
  int TIFF_SubIndex = 0, TIFF_NewSubfileType = 0;
  TIOTIFFPhotometInterpret TIFF_PhotometInterpret = ioTIFF_RGB;
  int TIFF_PlanarConf = 0, TIFF_XPos = 0, TIFF_YPos = 0, TIFF_GetTile = 0;
  std::string TIFF_DocumentName, TIFF_ImageDescription, TIFF_PageName;
  int TIFF_PageNumber = 0, TIFF_PageCount = 0;
  TTIFFLZWDecompFunc TIFF_LZWDecompFunc = nullptr;
  TTIFFLZWCompFunc TIFF_LZWCompFunc = nullptr;
  bool TIFF_EnableAdjustOrientation = false;
  // Independent of JPEG_Quality and DICOM_JPEGQuality: all three are plain fields, so setting one
  // leaves the others alone.
  int TIFF_JPEGQuality = 0;
  TIOJPEGColorSpace TIFF_JPEGColorSpace = ioJPEG_YCbCr;
  int TIFF_ZIPCompression = 0, TIFF_StripCount = 0, TIFF_FillOrder = 0;
  TIOByteOrder TIFF_ByteOrder = ioLittleEndian;
  std::string TIFF_PhotoshopImageResources, TIFF_PhotoshopImageSourceData;
  bool TIFF_BigTIFF = false;
  std::string GIF_Version;
  int GIF_XPos = 0, GIF_YPos = 0, GIF_DelayTime = 0;
  bool GIF_FlagTranspColor = false;
  TRGB GIF_TranspColor{};
  bool GIF_Interlaced = false;
  int GIF_WinWidth = 0, GIF_WinHeight = 0;
  TRGB GIF_Background{};
  int GIF_Ratio = 0;
  std::vector<std::string> GIF_Comments;
  TIEGIFAction GIF_Action = ioGIF_DrawBackground;
  bool GIF_RAWLoad = false;
  TGIFLZWDecompFunc GIF_LZWDecompFunc = nullptr;
  TGIFLZWCompFunc GIF_LZWCompFunc = nullptr;
  TIOJPEGColorSpace JPEG_ColorSpace = ioJPEG_YCbCr;
  // 1 to 100; a reader gives 0 when the file's tables tell no quality (the
  // writers then take kDefaultJPEGQuality).
  int JPEG_Quality = 0;
  TIOJPEGDctMethod JPEG_DCTMethod = ioJPEG_ISLOW;
  TIOJPEGCromaSubsampling JPEG_CromaSubsampling = ioJPEG_HIGH;
  bool JPEG_OptimalHuffman = false;
  int JPEG_Smooth = 0;
  bool JPEG_Progressive = false;
  TIOJPEGScale JPEG_Scale = ioJPEG_FULLSIZE;
  int JPEG_Scale_Used = 0;
  int JPEG_WarningTot = 0, JPEG_WarningCode = 0;
  bool JPEG_EnableAdjustOrientation = false;
  TIOJ2000ColorSpace J2000_ColorSpace = ioJ2000_RGB;
  double J2000_Rate = 0;
  TIOJ2000ScalableBy J2000_ScalableBy = ioJ2000_Rate;
  int PCX_Version = 0;
  TIOPCXCompression PCX_Compression = ioPCX_RLE;
  TIOBMPVersion BMP_Version = ioBMP_BM3;
  TIOBMPCompression BMP_Compression = ioBMP_UNCOMPRESSED;
  bool BMP_HandleTransparency = false;
  TRGB ICO_Background{};
  int CUR_XHotSpot = 0, CUR_YHotSpot = 0;
  TRGB CUR_Background{};
  bool PNG_Interlaced = false;
  TRGB PNG_Background{};
  TIOPNGFilter PNG_Filter = ioPNG_FILTER_NONE;
  int PNG_Compression = 0;
  // Keys and values are separate vectors paired by index, and nothing in the types keeps them the
  // same length. Add or remove in both at the same position.
  std::vector<std::string> PNG_TextKeys, PNG_TextValues;
  double DICOM_WindowCenterOffset = 0;
  TIEDicomRange DICOM_Range = iedrAdjust;
  int DICOM_JPEGQuality = 0;
  double DICOM_J2000Rate = 0, DICOM_RescaleIntercept = 0, DICOM_RescaleSlope = 0, DICOM_WindowCenter = 0,
         DICOM_WindowWidth = 0;
  int TGA_XPos = 0, TGA_YPos = 0;
  bool TGA_Compressed = false;
  std::string TGA_Descriptor, TGA_Author;
  double TGA_Date = 0;
  std::string TGA_ImageName;
  TRGB TGA_Background{};
  double TGA_AspectRatio = 0, TGA_Gamma = 0;
  bool TGA_GrayLevel = false;
  std::vector<std::string> PXM_Comments;

  // The EXIF and GPS block. The tracked and resolution fields have write
  // actions below; every other field is plain.
  bool EXIF_HasEXIFData = false;
  // The EXIF thumbnail. It never changes once read, so copies of the
  // parameters share it (a holder that wants another replaces the pointer).
  std::shared_ptr<const TIEBitmap> EXIF_Bitmap;
  std::string EXIF_ImageDescription, EXIF_Make, EXIF_Model;
  // A plain field: changing the unit recomputes neither the EXIF resolutions nor the dpi. Set
  // those through their own write actions.
  int EXIF_ResolutionUnit = 0;
  std::string EXIF_Software, EXIF_Artist, EXIF_DateTime;
  std::array<double, 2> EXIF_WhitePoint{};
  std::array<double, 6> EXIF_PrimaryChromaticities{};
  std::array<double, 3> EXIF_YCbCrCoefficients{};
  int EXIF_YCbCrPositioning = 0;
  std::array<double, 6> EXIF_ReferenceBlackWhite{};
  std::string EXIF_Copyright;
  std::array<int, 2> EXIF_ISOSpeedRatings{};
  std::string EXIF_ExifVersion, EXIF_DateTimeOriginal, EXIF_DateTimeDigitized;
  std::string EXIF_SubsecTime, EXIF_SubsecTimeOriginal, EXIF_SubsecTimeDigitized, EXIF_FlashPixVersion;
  std::string EXIF_RelatedSoundFile;
  // UTF-16, unlike most EXIF text here, which is held in byte strings. The XP fields below are
  // UTF-16 too, so convert rather than copy character by character.
  std::u16string EXIF_UserComment;
  std::string EXIF_UserCommentCode;
  int EXIF_XPRating = 0;
  std::u16string EXIF_XPTitle, EXIF_XPComment, EXIF_XPAuthor, EXIF_XPKeywords, EXIF_XPSubject;
  int EXIF_ExposureMode = 0, EXIF_WhiteBalance = 0;
  double EXIF_DigitalZoomRatio = 0;
  int EXIF_FocalLengthIn35mmFilm = 0, EXIF_SceneCaptureType = 0, EXIF_GainControl = 0, EXIF_Contrast = 0,
      EXIF_Saturation = 0, EXIF_Sharpness = 0, EXIF_SubjectDistanceRange = 0;
  std::string EXIF_ImageUniqueID;
  std::string EXIF_GPSVersionID, EXIF_GPSLatitudeRef;
  // EXIF keeps the size of a coordinate in three parts and its hemisphere in the Ref field. For
  // example 12 degrees, 30 minutes, 36 seconds is 12 + 30/60 + 36/3600 = 12.51, and with Ref "S"
  // it means -12.51. Reading the numbers without Ref loses the sign.
  double EXIF_GPSLatitudeDegrees = 0, EXIF_GPSLatitudeMinutes = 0, EXIF_GPSLatitudeSeconds = 0;
  std::string EXIF_GPSLongitudeRef;
  double EXIF_GPSLongitudeDegrees = 0, EXIF_GPSLongitudeMinutes = 0, EXIF_GPSLongitudeSeconds = 0;
  std::string EXIF_GPSAltitudeRef;
  double EXIF_GPSAltitude = 0;
  double EXIF_GPSTimeStampHour = 0, EXIF_GPSTimeStampMinute = 0, EXIF_GPSTimeStampSecond = 0;
  std::string EXIF_GPSSatellites, EXIF_GPSStatus, EXIF_GPSMeasureMode;
  double EXIF_GPSDOP = 0;
  std::string EXIF_GPSSpeedRef;
  double EXIF_GPSSpeed = 0;
  std::string EXIF_GPSTrackRef;
  double EXIF_GPSTrack = 0;
  std::string EXIF_GPSImgDirectionRef;
  double EXIF_GPSImgDirection = 0;
  std::string EXIF_GPSMapDatum, EXIF_GPSDestLatitudeRef;
  double EXIF_GPSDestLatitudeDegrees = 0, EXIF_GPSDestLatitudeMinutes = 0, EXIF_GPSDestLatitudeSeconds = 0;
  std::string EXIF_GPSDestLongitudeRef;
  double EXIF_GPSDestLongitudeDegrees = 0, EXIF_GPSDestLongitudeMinutes = 0, EXIF_GPSDestLongitudeSeconds = 0;
  std::string EXIF_GPSDestBearingRef;
  double EXIF_GPSDestBearing = 0;
  std::string EXIF_GPSDestDistanceRef;
  double EXIF_GPSDestDistance = 0;
  std::string EXIF_GPSDateStamp, EXIF_InteropIndex, EXIF_InteropVersion;
  std::string EXIF_CameraOwnerName, EXIF_BodySerialNumber, EXIF_LensMake, EXIF_LensModel, EXIF_LensSerialNumber;
  double EXIF_Gamma = 0;
  std::array<int, 4> EXIF_SubjectArea{};
  int EXIF_SubjectLocationX = 0, EXIF_SubjectLocationY = 0;

  double AVI_FrameDelayTime = 0, MEDIAFILE_FrameDelayTime = 0;
  int PS_PaperWidth = 0, PS_PaperHeight = 0;
  TIOPSCompression PS_Compression = ioPS_G4FAX;
  std::string PS_Title;
  int PDF_PaperWidth = 0, PDF_PaperHeight = 0;
  TIOPDFCompression PDF_Compression = ioPDF_G4FAX;
  std::string PDF_Title, PDF_Author, PDF_Subject, PDF_Keywords, PDF_Creator, PDF_Producer;
  bool RAW_HalfSize = false;
  double RAW_Gamma = 0, RAW_GammaToeSlope = 0, RAW_Bright = 0, RAW_RedScale = 0, RAW_BlueScale = 0;
  bool RAW_QuickInterpolate = false;
  TIERAWInterpolation RAW_Interpolation = ieRAWInterpolationLinear;
  bool RAW_UseAutoWB = false, RAW_UseCameraWB = false, RAW_FourColorRGB = false;
  std::string RAW_Camera;
  bool RAW_AutoAdjustColors = false;
  std::string RAW_ExtraParams;
  bool RAW_AutoBright = false;
  TIERAWHighlight RAW_Highlight = ieRAWHighlightClip;
  TIOBMPRAWChannelOrder BMPRAW_ChannelOrder = coRGB;
  TIOBMPRAWPlanes BMPRAW_Planes = plInterleaved;
  int BMPRAW_RowAlign = 0, BMPRAW_HeaderSize = 0;
  TIOBMPRAWDataFormat BMPRAW_DataFormat = dfBinary;
  bool PSD_LoadLayers = false, PSD_ReplaceLayers = false, PSD_HasPremultipliedAlpha = false,
       PSD_HasMergedImage = false, PSD_LargeDocumentFormat = false;
  std::string PSD_SelectLayer;
  double HDP_ImageQuality = 0;
  bool HDP_Lossless = false;
  int IEN_Compression = 0;
  std::u16string IEN_Description;
  bool IEN_GetThumbnail = false;
  int SVG_ImageCompression = 0;
  bool NativePixelFormat = false;
  // Sixteen fixed slots, paired by index with ICO_BitCount. All start at 0, and operator[] doesn't
  // check the index, so stop at 15.
  std::array<TIOSize, 16> ICO_Sizes{};
  std::array<int, 16> ICO_BitCount{};

  // Owned holders, made with the parameters.
  TIEMarkerList& JPEG_MarkerList() { return *fJPEG_MarkerList; }
  TIEIPTCInfoList& IPTC_Info() { return *fIPTC_Info; }
  TIEImgKitAnnot& ImgKitAnnot() { return *fImgKitAnnot; }
  TIETagsHandler& EXIF_MakerNote() { return *fEXIF_MakerNote; }
  TIEDicomTags& DICOM_Tags() { return fDICOM_Tags; }
  // Read-only, because the list must agree with the tracked values. SetTracked is the way to
  // change it from outside.
  const std::vector<int>& EXIF_Tags() const { return fEXIF_Tags; }
  // Made on first read.
  TIEImagingAnnot& ImagingAnnot();
  // Asks without creating. Calling ImagingAnnot() to find out would make the object, and this
  // would return true from then on.
  bool HasImagingAnnot() const { return fImagingAnnot != nullptr; }
  TIEICC& InputICCProfile();
  TIEICC& OutputICCProfile();  // first made as sRGB
  TIEICC& DefaultICCProfile();
  // InputICCProfile() returns a reference and so can't report absence. Test here first when a
  // missing profile matters.
  bool HasInputICCProfile() const { return fInputICCProfile != nullptr; }

  TIEBitmap* AttachedBitmap() const { return fAttachedTo; }
  TImgKitIO* ImgKitIO() const { return fImgKitIO; }

  // Further values by name (the parsed XMP packet under "XMP").
  TIEDictionary& Dict() { return fDict; }
  const TIEDictionary& Dict() const { return fDict; }

  // Palette found by a reader.
  const TRGB* ColorMap() const { return fColorMap.empty() ? nullptr : fColorMap.data(); }
  int ColorMapCount() const { return static_cast<int>(fColorMap.size()); }
  // Replaces the whole palette, so pointers from an earlier ColorMap() call become invalid. An
  // empty vector leaves ColorMap() null and the count 0. Callers can move their vector in to avoid
  // a copy.
  void SetColorMap(std::vector<TRGB> Palette) { fColorMap = std::move(Palette); }
  int IEN_LayerCount() const { return fIEN_LayerCount; }
  int IEN_Version() const { return fIEN_Version; }

  // Write actions.
  int ImageIndex() const { return fImageIndex; }
  int TIFF_ImageIndex() const { return fTIFF_ImageIndex; }
  int GIF_ImageIndex() const { return fGIF_ImageIndex; }
  int DCX_ImageIndex() const { return fDCX_ImageIndex; }
  int ICO_ImageIndex() const { return fICO_ImageIndex; }
  int CUR_ImageIndex() const { return fCUR_ImageIndex; }
  // Every image index takes the value, whichever property is written.
  void SetImageIndex(int Value);
  int ImageCount() const { return fImageCount; }
  int TIFF_ImageCount() const { return fTIFF_ImageCount; }
  int GIF_ImageCount() const { return fGIF_ImageCount; }
  int AVI_FrameCount() const { return fAVI_FrameCount; }
  int MEDIAFILE_FrameCount() const { return fMEDIAFILE_FrameCount; }
  // Every image count takes the value.
  void SetImageCount(int Value);
  int DpiX() const { return fDpiX; }
  int DpiY() const { return fDpiY; }
  // Gives the horizontal value alone: with DpiX 200 and DpiY 100 it returns 200. Read both getters
  // where pixels may not be square.
  int Dpi() const { return fDpiX; }
  void SetDpiX(int Value);
  void SetDpiY(int Value);
  void SetDpi(int Value);
  bool GetThumbnail() const { return fGetThumbnail; }
  void SetGetThumbnail(bool Value);
  bool JPEG_GetExifThumbnail() const { return fJPEG_GetExifThumbnail; }
  void SetJPEG_GetExifThumbnail(bool Value);
  bool RAW_GetExifThumbnail() const { return fRAW_GetExifThumbnail; }
  // Changes its own flag and nothing else.
  void SetRAW_GetExifThumbnail(bool Value) { fRAW_GetExifThumbnail = Value; }
  int TIFF_Orientation() const { return fTIFF_Orientation; }
  void SetTIFF_Orientation(int Value);
  int EXIF_Orientation() const { return fEXIF_Orientation; }
  // TIFF_Orientation follows this write, so copying an EXIF block with AssignEXIF changes both
  // orientations of Dest.
  void SetEXIF_Orientation(int Value);
  double EXIF_XResolution() const { return fEXIF_XResolution; }
  double EXIF_YResolution() const { return fEXIF_YResolution; }
  // DpiX follows, cut to a whole number: with inches as the unit, 299.99 would leave 299. A reader
  // that has already rounded to 300 uses SetReadResolution to keep both 300 and 299.99.
  void SetEXIF_XResolution(double Value);
  // A reader's resolution: the dots per inch it rounded and the file's own
  // values, which the write actions above would truncate into the dpi.
  void SetReadResolution(int DpiX, int DpiY, double XResolution, double YResolution);
  void SetEXIF_YResolution(double Value);
  // The class has no member for the compression, so the value is worked out from other state on
  // each call. DicomTransferSyntax and DicomCompressionOf convert between it and its UID text.
  TIEDicomCompression DICOM_Compression() const;
  void SetDICOM_Compression(TIEDicomCompression Value);
  const std::string& XMP_Info() const { return fXMP_Info; }
  // Stores the packet and, when it yields entries, puts them under "XMP" in
  // Dict (replacing the earlier ones); otherwise Dict stays as it was.
  void SetXMP_Info(std::string Value);

  // The 24 tracked EXIF fields: a write adds the tag to EXIF_Tags unless the
  // value is the field's absent value, which removes it.
  enum TTracked {
    // The enumerators index fTracked, and etTrackedCount (24) is its size. Add a field before
    // etTrackedCount and the array grows by itself, but TrackedTag and TrackedAbsent must learn
    // the new field too.
    etExposureTime, etFNumber, etExposureProgram, etCompressedBitsPerPixel, etShutterSpeedValue,
    etApertureValue, etBrightnessValue, etExposureBiasValue, etMaxApertureValue, etSubjectDistance,
    etMeteringMode, etLightSource, etFlash, etFocalLength, etColorSpace, etExifImageWidth, etExifImageHeight,
    etFocalPlaneXResolution, etFocalPlaneYResolution, etFocalPlaneResolutionUnit, etExposureIndex,
    etSensingMethod, etFileSource, etSceneType, etTrackedCount,
  };
  // Translates an array position into the EXIF tag kept in EXIF_Tags; the two numberings are
  // unrelated, etFNumber being simply 1.
  static int TrackedTag(TTracked Field);
  // The index is unchecked: etTrackedCount is not a field, and passing it reads past the array. A
  // result equal to the absent value means the field isn't set.
  double Tracked(TTracked Field) const { return fTracked[Field]; }
  // The single path for setting a tracked value, which keeps the value and the tag list in step.
  // Writing the absent value is how a field is deleted.
  void SetTracked(TTracked Field, double Value);
  // Named shorthands exist for five tracked fields; the other nineteen are reached through Tracked
  // and SetTracked with their enumerator.
  double EXIF_ExposureTime() const { return fTracked[etExposureTime]; }
  void SetEXIF_ExposureTime(double V) { SetTracked(etExposureTime, V); }
  double EXIF_FNumber() const { return fTracked[etFNumber]; }
  void SetEXIF_FNumber(double V) { SetTracked(etFNumber, V); }
  double EXIF_BrightnessValue() const { return fTracked[etBrightnessValue]; }
  void SetEXIF_BrightnessValue(double V) { SetTracked(etBrightnessValue, V); }
  // Sizes are stored as double like every tracked value. An int survives the trip exactly, but the
  // cast drops a fraction: 4000.7 written through SetTracked reads back as 4000.
  int EXIF_ExifImageWidth() const { return static_cast<int>(fTracked[etExifImageWidth]); }
  void SetEXIF_ExifImageWidth(int V) { SetTracked(etExifImageWidth, V); }
  int EXIF_ExifImageHeight() const { return static_cast<int>(fTracked[etExifImageHeight]); }
  void SetEXIF_ExifImageHeight(int V) { SetTracked(etExifImageHeight, V); }

private:
  // Source is const while EXIF_MakerNote() is not, so copying the maker note needs access to the
  // private holder.
  friend void AssignEXIF(const TIOParams& Source, TIOParams& Dest, bool CopyThumbnail);
  // Given per field, since a number that is impossible for one can be real for another: in EXIF a
  // Flash of 0 means the flash did not fire.
  static double TrackedAbsent(TTracked Field);

  // Raw back pointers, as ownership runs from the buffer or load/save object to the parameters.
  // Both stay null for parameters made without an owner, so check before use.
  TIEBitmap* fAttachedTo = nullptr;
  TImgKitIO* fImgKitIO = nullptr;
  TIEDictionary fDict;
  // The accessors dereference this holder and the next three without a null check. All
  // constructors must fill them, and code that clears the metadata must empty the object instead
  // of resetting the pointer.
  std::unique_ptr<TIEMarkerList> fJPEG_MarkerList;
  std::unique_ptr<TIEIPTCInfoList> fIPTC_Info;
  std::unique_ptr<TIEImgKitAnnot> fImgKitAnnot;
  std::unique_ptr<TIETagsHandler> fEXIF_MakerNote;
  // Null until first asked for, which is what HasImagingAnnot() reports.
  std::unique_ptr<TIEImagingAnnot> fImagingAnnot;
  std::unique_ptr<TIEICC> fInputICCProfile, fOutputICCProfile, fDefaultICCProfile;
  TIEDicomTags fDICOM_Tags;
  // Holds the tags of the tracked fields that are present. Changing it without fTracked makes a
  // field look set in one place and absent in the other.
  std::vector<int> fEXIF_Tags;
  std::vector<TRGB> fColorMap;
  int fIEN_LayerCount = 0, fIEN_Version = 0;
  // Six copies of one number, kept equal by SetImageIndex: after SetImageIndex(3) each getter
  // returns 3. Assigning one field alone breaks that.
  int fImageIndex = 0, fTIFF_ImageIndex = 0, fGIF_ImageIndex = 0, fDCX_ImageIndex = 0, fICO_ImageIndex = 0,
      fCUR_ImageIndex = 0;
  int fImageCount = 0, fTIFF_ImageCount = 0, fGIF_ImageCount = 0, fAVI_FrameCount = 0, fMEDIAFILE_FrameCount = 0;
  // Whole dots per inch, while the EXIF resolutions below keep the fraction. The pairs may
  // therefore differ slightly, as with 300 here and 299.99 there.
  int fDpiX = 0, fDpiY = 0;
  bool fGetThumbnail = false, fJPEG_GetExifThumbnail = false, fRAW_GetExifThumbnail = false;
  int fTIFF_Orientation = 0, fEXIF_Orientation = 0;
  double fEXIF_XResolution = 0, fEXIF_YResolution = 0;
  // Starts as zeros, which need not be a field's absent value. A field is properly absent when it
  // holds TrackedAbsent and its tag is not in fEXIF_Tags.
  std::array<double, etTrackedCount> fTracked{};
  // The packet as text, kept even when parsing finds no entries. The "XMP" entries in Dict can
  // then still belong to an earlier packet.
  std::string fXMP_Info;
};

// Copies the EXIF and GPS block, the tag list and the maker note of Source
// into Dest through Dest's write actions (so its DpiX, DpiY and
// TIFF_Orientation follow); with CopyThumbnail, Dest takes Source's
// thumbnail (or none).
void AssignEXIF(const TIOParams& Source, TIOParams& Dest, bool CopyThumbnail);

}  // namespace imaging
