/*
 * Holds the load and save settings of an image together with the metadata read from it, and keeps
 * values that exist in several places in step. The constructors create the helper objects they own
 * and then run SetDefaultParams, which fills the fields from the global settings and clears the
 * rest through ResetEXIF. Setters spread one value over its twins, such as the resolution and its
 * EXIF copy, so the order in which they run decides which value stays. Assign and AssignEXIF copy
 * between two objects and depend on that order, while ResetInfo drops chosen groups of metadata.
 */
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

// Group and element of the DICOM tag that names how the pixel data is encoded. The compression
// setting has no field of its own here: it is read from and written to this tag.
constexpr std::uint16_t kTransferSyntaxGroup = 0x0002, kTransferSyntaxElement = 0x0010;

// Transfer syntax UIDs indexed by TIEDicomCompression, so the order must follow that enum up to
// and including iedcMPEG. Both conversion functions below use the same table, which makes them
// inverses for its entries.
constexpr const char* kTransferSyntaxes[] = {
    "1.2.840.10008.1.2",      "1.2.840.10008.1.2.1",    "1.2.840.10008.1.2.2",    "1.2.840.10008.1.2.5",
    "1.2.840.10008.1.2.4.57", "1.2.840.10008.1.2.4.70", "1.2.840.10008.1.2.4.50", "1.2.840.10008.1.2.4.51",
    "1.2.840.10008.1.2.4.91", "1.2.840.10008.1.2.4.90", "1.2.840.10008.1.2.4.100",
};

// Pairs the EXIF tag number of a tracked field with the value that means the field is not set.
struct TTrackedInfo {
  int Tag;
  // Compared with exact equality in SetTracked, so it has to be a value that a double holds
  // exactly and that real data does not use.
  double Absent;
};
// Indexed by TIOParams::TTracked, so a new enumerator needs its row at the same position. The
// marker for "not set" differs by row: -1 for many, -1000 for four of them, and 0 for 0x9102,
// 0xA002 and 0xA003.
constexpr TTrackedInfo kTracked[TIOParams::etTrackedCount] = {
    {0x829A, -1.0},   {0x829D, -1.0},    {0x8822, -1},      {0x9102, 0.0},  {0x9201, -1.0}, {0x9202, -1.0},
    {0x9203, -1000.0}, {0x9204, -1000.0}, {0x9205, -1000.0}, {0x9206, -1.0}, {0x9207, -1},   {0x9208, -1},
    {0x9209, -1},     {0x920A, -1.0},    {0xA001, -1},      {0xA002, 0},    {0xA003, 0},    {0xA20E, -1.0},
    {0xA20F, -1.0},   {0xA210, -1},      {0xA215, -1.0},    {0xA217, -1},   {0xA300, -1},   {0xA301, -1},
};

// Today's date as days since 1899-12-30, without the time of day.
double Today()
{
  // 25569 is the number of days from 1899-12-30 to 1970-01-01, where the system clock starts
  // counting. A clock value of 129600 seconds is 1.5 days, floors to 1 and gives 25570. The day
  // changes at midnight UTC, not at local midnight.
  return std::floor(static_cast<double>(std::time(nullptr)) / 86400.0) + 25569.0;
}

// Whole degrees and minutes, the rest in seconds; the sign picks the letter.
void NormaliseCoordinate(double& Degrees, double& Minutes, double& Seconds, std::string& Ref, char Negative,
                         char Positive)
{
  // The parts may be out of range or fractional on entry, because they are first summed into one
  // decimal value. 12 degrees 90 minutes becomes 13.5 and is split again into 13 degrees, 30
  // minutes and 0 seconds.
  double v = Degrees + Minutes / 60 + Seconds / 3600;
  // Only a reference of exactly one letter that equals Negative turns the sign. A negative value
  // that already carries that letter therefore flips back: -5 with 'S' becomes 5 with 'N'.
  if (Ref.size() == 1 && Ref[0] == Negative)
    v = -v;
  // Zero counts as positive, so an unset coordinate with an empty reference gets the positive
  // letter. From here on the sign lives in the letter alone and the numbers are split from the
  // absolute value.
  Ref.assign(1, v < 0 ? Negative : Positive);
  const double a = std::fabs(v);
  Degrees = std::trunc(a);
  const double m = (a - Degrees) * 60;
  Minutes = std::trunc(m);
  // The seconds keep their fraction, so the three parts still add up to the summed value.
  Seconds = (m - Minutes) * 60;
}

// The variant of the format the reader found, led by a blank.
const char* FileVariantText(const TIOParams& p)
{
  // These tables are indexed directly by the enum values of the parameters. A value added to one
  // of those enums needs an entry at the same position here, if only an empty one.
  static constexpr const char* kTIFF[] = {" Uncompressed", " Huffman", " Group 3 Fax", " Group 3 Fax 2D",
                                          " Group 4 Fax",  " LZW",     " Jpeg v.5",    " Jpeg",
                                          " PackBits RLE", " ZIP",     " Deflate",     ""};
  static constexpr const char* kJPEG[] = {"", " Gray level", " YCbCr", " CMYK", " YCbCrK"};
  static constexpr const char* kBMP[] = {" ver.1", " ver.3", " OS/2 v.1", " OS/2 v.2", "", ""};
  static constexpr const char* kJ2000[] = {" Gray level", " RGB", " YCbCr"};
  // The case numbers are FileType values. A type not listed, including the default 0, adds no
  // variant text.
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

// Copies the named members of s into d, in order: the fields that take
// their value as it is, through no setter.
template <class... TMembers>
void CopyMembers(TIOParams& d, const TIOParams& s, TMembers TIOParams::*... Members)
{
  ((d.*Members = s.*Members), ...);
}

}  // namespace

// Linear search that returns the first match, or null when the tag is not in the list. The pointer
// refers into the list itself, so it should not be held across a SetText or Clear.
const TIEDicomTags::TTag* TIEDicomTags::Find(std::uint16_t Group, std::uint16_t Element) const
{
  for (const TTag& t : fTags)
    if (t.Group == Group && t.Element == Element)
      return &t;
  return nullptr;
}

// Replaces the text of the first matching tag in place, which keeps its position, and appends a
// new tag only when there is none. Repeated calls for one tag therefore never add a duplicate.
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
  // The cast to int allows the range check on both sides, so a value outside the enum never
  // indexes the table.
  const int i = static_cast<int>(Compression);
  return i >= 0 && i <= iedcMPEG ? kTransferSyntaxes[i] : "";
}

// Turns the UID text of a file into the enum value. Text that matches no entry, empty text
// included, counts as iedcUncompressed, so the caller cannot tell an unknown syntax from an
// uncompressed one.
TIEDicomCompression DicomCompressionOf(std::string_view Uid)
{
  // DICOM pads values to an even length, so the 17 characters of "1.2.840.10008.1.2" may arrive
  // with a trailing NUL. Bytes up to and including the blank (32) are cut from both ends. The
  // unsigned cast keeps bytes of 128 and above from looking negative and being cut too.
  while (!Uid.empty() && static_cast<unsigned char>(Uid.front()) < 33)
    Uid.remove_prefix(1);
  while (!Uid.empty() && static_cast<unsigned char>(Uid.back()) < 33)
    Uid.remove_suffix(1);
  // The whole text has to match, as the first entry is a prefix of all the others and a prefix
  // test would pick it every time.
  for (int i = 0; i <= iedcMPEG; ++i)
    if (Uid == kTransferSyntaxes[i])
      return static_cast<TIEDicomCompression>(i);
  return iedcUncompressed;
}

// The cast picks the bitmap constructor; a bare nullptr would fit the TImgKitIO overload just as
// well and not compile.
TIOParams::TIOParams() : TIOParams(static_cast<TIEBitmap*>(nullptr)) {}

// The delegated constructor has already set defaults as if there were no owner. With an owner they
// are set a second time, because the width and height then come from its bitmap.
TIOParams::TIOParams(TImgKitIO* AttachTo) : TIOParams()
{
  if (!AttachTo)
    return;
  // Has to be stored before SetDefaultParams, which looks at it to find the picture.
  fImgKitIO = AttachTo;
  SetDefaultParams();
}

// The four helper objects made here exist for the whole life of the parameters, and
// SetDefaultParams clears them without a null test, so they must be in place before the body runs.
// The ICC profiles and the imaging annotation are created on first use instead.
TIOParams::TIOParams(TIEBitmap* AttachTo)
    : fAttachedTo(AttachTo),
      fJPEG_MarkerList(std::make_unique<TIEMarkerList>()),
      fIPTC_Info(std::make_unique<TIEIPTCInfoList>()),
      fImgKitAnnot(std::make_unique<TIEImgKitAnnot>()),
      fEXIF_MakerNote(std::make_unique<TIETagsHandler>())
{
  SetDefaultParams();
}

// The unique_ptr members need the complete types of what they own in order to delete them, and
// those types are included here.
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
  // The search comes before the append so that a tag set twice is listed once.
  const auto at = std::find(fEXIF_Tags.begin(), fEXIF_Tags.end(), kTracked[Field].Tag);
  if (Value == kTracked[Field].Absent) {
    if (at != fEXIF_Tags.end())
      fEXIF_Tags.erase(at);
  } else if (at == fEXIF_Tags.end()) {
    fEXIF_Tags.push_back(kTracked[Field].Tag);
  }
}

// One index serves the general field and the multi-image formats alike, so a reader may look at
// its own field whichever one the caller had in mind.
void TIOParams::SetImageIndex(int Value)
{
  fImageIndex = fTIFF_ImageIndex = fGIF_ImageIndex = fDCX_ImageIndex = fICO_ImageIndex = fCUR_ImageIndex = Value;
}

// Spreads the count like SetImageIndex does, but over a different set: the icon, cursor and DCX
// formats have no count of their own here.
void TIOParams::SetImageCount(int Value)
{
  fImageCount = fTIFF_ImageCount = fGIF_ImageCount = fAVI_FrameCount = fMEDIAFILE_FrameCount = Value;
}

// Also overwrites the EXIF resolution with the whole number, so a fractional EXIF value has to be
// written after this call, as SetEXIF_XResolution does.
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

// Carries over to the general flag but leaves the RAW and IEN flags as they are; SetGetThumbnail
// is the one that sets all four.
void TIOParams::SetJPEG_GetExifThumbnail(bool Value)
{
  fJPEG_GetExifThumbnail = fGetThumbnail = Value;
}

// The TIFF and EXIF orientations mirror each other through either setter. Code that must change
// only one of them writes the field directly, as ResetEXIF does.
void TIOParams::SetTIFF_Orientation(int Value)
{
  fTIFF_Orientation = fEXIF_Orientation = Value;
}

void TIOParams::SetEXIF_Orientation(int Value)
{
  fEXIF_Orientation = fTIFF_Orientation = Value;
}

// Writes the four fields directly, because the setters would overwrite one kind of resolution with
// the other. Whole and fractional values can so be given independently.
void TIOParams::SetReadResolution(int DpiX, int DpiY, double XResolution, double YResolution)
{
  fDpiX = DpiX;
  fDpiY = DpiY;
  fEXIF_XResolution = XResolution;
  fEXIF_YResolution = YResolution;
}

void TIOParams::SetEXIF_XResolution(double Value)
{
  // SetDpiX has to come first, since it also writes the truncated number into fEXIF_XResolution;
  // the next line then puts the exact value back. 72.5 ends as 72 in fDpiX and 72.5 in the EXIF
  // field. The clamp holds 1e12 at 2147483647, because casting a double beyond the range of int is
  // undefined.
  SetDpiX(static_cast<int>(std::clamp(std::trunc(Value), -2147483648.0, 2147483647.0)));
  fEXIF_XResolution = Value;
}

void TIOParams::SetEXIF_YResolution(double Value)
{
  // Same order and clamp as for the X resolution.
  SetDpiY(static_cast<int>(std::clamp(std::trunc(Value), -2147483648.0, 2147483647.0)));
  fEXIF_YResolution = Value;
}

// Derived from the tag list on each call, so it follows a change of the tag at once. A list
// without the tag reads as iedcUncompressed.
TIEDicomCompression TIOParams::DICOM_Compression() const
{
  const TIEDicomTags::TTag* t = fDICOM_Tags.Find(kTransferSyntaxGroup, kTransferSyntaxElement);
  return DicomCompressionOf(t ? std::string_view(t->Text) : std::string_view());
}

// Writes the tag that DICOM_Compression reads, which leaves no second copy that could disagree.
void TIOParams::SetDICOM_Compression(TIEDicomCompression Value)
{
  fDICOM_Tags.SetText(kTransferSyntaxGroup, kTransferSyntaxElement, DicomTransferSyntax(Value));
}

// Keeps the raw text and, when parsing yields entries, the parsed form in the dictionary under
// "XMP". Code that copies or clears fXMP_Info directly has to take care of fDict itself.
void TIOParams::SetXMP_Info(std::string Value)
{
  fXMP_Info = std::move(Value);
  // Parses the stored member, as Value has been moved from.
  TIEDictionary parsed = ParseXMP(fXMP_Info);
  if (!parsed.Empty())
    fDict.Insert(u"XMP", std::move(parsed));
}

// Creates the object on first use. Code that only wants to know whether there is an annotation
// must test fImagingAnnot, as Assign does, because calling this would create one. The reference
// ends when SetDefaultParams or ResetInfo resets the pointer.
TIEImagingAnnot& TIOParams::ImagingAnnot()
{
  if (!fImagingAnnot)
    fImagingAnnot = std::make_unique<TIEImagingAnnot>();
  return *fImagingAnnot;
}

// Created on first use and dropped again by SetDefaultParams or by ResetInfo with the ICC item, so
// the reference should not be kept across those calls.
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
    // Only a newly created output profile starts as sRGB; one that Assign has copied in is
    // returned as it stands.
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

// Builds the text from the registered format's full name, its extension in capitals and a variant.
// A type without a registered format leaves the first part empty, so only the variant or the
// camera remains.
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
  // clear alone keeps the capacity; shrink_to_fit asks for the memory to be released as well.
  fColorMap.clear();
  fColorMap.shrink_to_fit();
}

// Puts the parameters back to their starting state and can be called again at any time after
// construction. The owner pointers stay, and the order matters where setters spread values: the
// resolution and orientation are set first and ResetEXIF then clears only their EXIF side.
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
  // With a load/save object that has no bitmap the size becomes 0 by 0. Without either owner,
  // Width and Height are left untouched.
  if (picture) {
    Width = picture->Width();
    Height = picture->Height();
  } else if (fImgKitIO) {
    Width = Height = 0;
  }
  // For an attached bitmap fDpiX and fDpiY are skipped here, so a reset does not change the
  // resolution of a picture already in memory.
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
  // The registered icon writer takes the leading sizes of positive width, so the zeros end the
  // list. The defaults give a single 64 by 64 image with 8 bits; a second one needs both
  // ICO_Sizes[1] and ICO_BitCount[1].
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
  // Follows the Clear because the compression is itself a tag: the list starts out with just the
  // transfer syntax in it.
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
  // Comes after SetDpiX, SetDpiY and SetTIFF_Orientation(1), which also wrote the EXIF twins.
  // Those go back to 0 here, while fDpiX, fDpiY and fTIFF_Orientation keep their defaults.
  ResetEXIF();
  PS_PaperWidth = PDF_PaperWidth = 595;
  PS_PaperHeight = PDF_PaperHeight = 842;
  PS_Compression = ioPS_G4FAX;
  PS_Title = "No Title";
  PDF_Compression = ioPDF_G4FAX;
  for (std::string* s : {&PDF_Title, &PDF_Author, &PDF_Subject, &PDF_Keywords, &PDF_Creator, &PDF_Producer})
    s->clear();
  // Resetting the pointers is enough, as the accessors build these objects anew when they are next
  // asked for.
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
  // Can be cleared directly, without SetXMP_Info, because the dictionary with the parsed form was
  // emptied at the start.
  fXMP_Info.clear();
  IEN_Compression = -1;
  IEN_Description.clear();
  SVG_ImageCompression = 8;
}

// Sets each EXIF field to its "not set" value, which is 0, -1, an empty text or the marker from
// kTracked. A field added to the EXIF block belongs here and in AssignEXIF.
void TIOParams::ResetEXIF()
{
  fEXIF_Tags.clear();
  EXIF_HasEXIFData = false;
  EXIF_Bitmap.reset();
  // Written directly rather than through the setter, which would also set the TIFF orientation to
  // 0. The EXIF resolutions below bypass their setters for the same reason and leave the DPI
  // alone.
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
  // The tag list is already empty, so the markers can be stored without SetTracked and its search
  // for each field.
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
  // In JPEG files the marker type 0xE1 carries XMP as well as EXIF, so the content is tested
  // before a marker is deleted. Leaving the loop at once also avoids going on with indexes that
  // the deletion has shifted.
  for (int i = 0; i < markers.Count(); ++i)
    if (markers.MarkerType(i) == 0xE1 && IsExifBlock(markers.MarkerData(i), markers.MarkerLength(i))) {
      markers.DeleteMarker(i);
      break;
    }
}

// Brings the four coordinates into whole degrees and minutes with seconds, the sign moved into the
// reference letter. A coordinate that was never set stays 0 but gets 'N' or 'E' as its letter.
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
  // An empty set means everything, not nothing: 0 is replaced by a mask with the low eight bits
  // set.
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
    // The ICC chunks among the markers go only when both items are asked for. With ierJPEGMarkers
    // alone they stay, so the embedded profile survives the removal of the other markers.
    if (has(ierICC)) {
      fJPEG_MarkerList->Clear();
    } else {
      const std::uint8_t keep[] = {0xE2};  // the ICC profile chunks
      fJPEG_MarkerList->ClearExcept(keep);
    }
  }
  // Also removes the first EXIF marker from the list, even when ierJPEGMarkers was not asked for.
  if (has(ierEXIF))
    ResetEXIF();
  if (has(ierDicomTags)) {
    // This takes the transfer syntax tag along, after which DICOM_Compression reports
    // iedcUncompressed.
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
  // Only the input profile belongs to the picture's metadata here; the output and default profiles
  // stay.
  if (has(ierICC))
    fInputICCProfile.reset();
}

// Copies the EXIF block of s into d, overwriting what d had, including values that are not set in
// s. Called on its own it also changes the DPI and the TIFF orientation of d, because the setters
// it uses spread their values.
void AssignEXIF(const TIOParams& s, TIOParams& d, bool CopyThumbnail)
{
  if (&s == &d)
    return;
  d.fEXIF_Tags = s.fEXIF_Tags;
  // Without CopyThumbnail d keeps the EXIF_Bitmap it already had.
  if (CopyThumbnail)
    d.EXIF_Bitmap = s.EXIF_Bitmap;
  d.EXIF_HasEXIFData = s.EXIF_HasEXIFData;
  d.SetEXIF_Orientation(s.fEXIF_Orientation);
  d.SetEXIF_XResolution(s.fEXIF_XResolution);
  d.SetEXIF_YResolution(s.fEXIF_YResolution);
  // Going through SetTracked makes the copied tag list agree with the copied values: a set value
  // has its tag listed and an absent one does not.
  for (int f = 0; f < TIOParams::etTrackedCount; ++f)
    d.SetTracked(static_cast<TIOParams::TTracked>(f), s.fTracked[f]);
  // Copies the content into d's own handler, so the two objects never share one.
  d.fEXIF_MakerNote->Assign(*s.fEXIF_MakerNote);
  // The remaining EXIF fields have no twin to keep in step. A new one has to be named in this list
  // or it is silently left behind by a copy.
  CopyMembers(d, s, &TIOParams::EXIF_ImageDescription, &TIOParams::EXIF_Make, &TIOParams::EXIF_Model,
      &TIOParams::EXIF_ResolutionUnit, &TIOParams::EXIF_Software, &TIOParams::EXIF_Artist, &TIOParams::EXIF_DateTime,
      &TIOParams::EXIF_WhitePoint, &TIOParams::EXIF_PrimaryChromaticities, &TIOParams::EXIF_YCbCrCoefficients,
      &TIOParams::EXIF_YCbCrPositioning, &TIOParams::EXIF_ReferenceBlackWhite, &TIOParams::EXIF_Copyright,
      &TIOParams::EXIF_ISOSpeedRatings, &TIOParams::EXIF_ExifVersion, &TIOParams::EXIF_DateTimeOriginal,
      &TIOParams::EXIF_DateTimeDigitized, &TIOParams::EXIF_SubsecTime, &TIOParams::EXIF_SubsecTimeOriginal,
      &TIOParams::EXIF_SubsecTimeDigitized, &TIOParams::EXIF_FlashPixVersion, &TIOParams::EXIF_RelatedSoundFile,
      &TIOParams::EXIF_UserComment, &TIOParams::EXIF_UserCommentCode, &TIOParams::EXIF_XPRating,
      &TIOParams::EXIF_XPTitle, &TIOParams::EXIF_XPComment, &TIOParams::EXIF_XPAuthor, &TIOParams::EXIF_XPKeywords,
      &TIOParams::EXIF_XPSubject, &TIOParams::EXIF_ExposureMode, &TIOParams::EXIF_WhiteBalance,
      &TIOParams::EXIF_DigitalZoomRatio, &TIOParams::EXIF_FocalLengthIn35mmFilm, &TIOParams::EXIF_SceneCaptureType,
      &TIOParams::EXIF_GainControl, &TIOParams::EXIF_Contrast, &TIOParams::EXIF_Saturation, &TIOParams::EXIF_Sharpness,
      &TIOParams::EXIF_SubjectDistanceRange, &TIOParams::EXIF_ImageUniqueID, &TIOParams::EXIF_GPSVersionID,
      &TIOParams::EXIF_GPSLatitudeRef, &TIOParams::EXIF_GPSLatitudeDegrees, &TIOParams::EXIF_GPSLatitudeMinutes,
      &TIOParams::EXIF_GPSLatitudeSeconds, &TIOParams::EXIF_GPSLongitudeRef, &TIOParams::EXIF_GPSLongitudeDegrees,
      &TIOParams::EXIF_GPSLongitudeMinutes, &TIOParams::EXIF_GPSLongitudeSeconds, &TIOParams::EXIF_GPSAltitudeRef,
      &TIOParams::EXIF_GPSAltitude, &TIOParams::EXIF_GPSTimeStampHour, &TIOParams::EXIF_GPSTimeStampMinute,
      &TIOParams::EXIF_GPSTimeStampSecond, &TIOParams::EXIF_GPSSatellites, &TIOParams::EXIF_GPSStatus,
      &TIOParams::EXIF_GPSMeasureMode, &TIOParams::EXIF_GPSDOP, &TIOParams::EXIF_GPSSpeedRef, &TIOParams::EXIF_GPSSpeed,
      &TIOParams::EXIF_GPSTrackRef, &TIOParams::EXIF_GPSTrack, &TIOParams::EXIF_GPSImgDirectionRef,
      &TIOParams::EXIF_GPSImgDirection, &TIOParams::EXIF_GPSMapDatum, &TIOParams::EXIF_GPSDestLatitudeRef,
      &TIOParams::EXIF_GPSDestLatitudeDegrees, &TIOParams::EXIF_GPSDestLatitudeMinutes,
      &TIOParams::EXIF_GPSDestLatitudeSeconds, &TIOParams::EXIF_GPSDestLongitudeRef,
      &TIOParams::EXIF_GPSDestLongitudeDegrees, &TIOParams::EXIF_GPSDestLongitudeMinutes,
      &TIOParams::EXIF_GPSDestLongitudeSeconds, &TIOParams::EXIF_GPSDestBearingRef, &TIOParams::EXIF_GPSDestBearing,
      &TIOParams::EXIF_GPSDestDistanceRef, &TIOParams::EXIF_GPSDestDistance, &TIOParams::EXIF_GPSDateStamp,
      &TIOParams::EXIF_InteropIndex, &TIOParams::EXIF_InteropVersion, &TIOParams::EXIF_CameraOwnerName,
      &TIOParams::EXIF_BodySerialNumber, &TIOParams::EXIF_LensMake, &TIOParams::EXIF_LensModel,
      &TIOParams::EXIF_LensSerialNumber, &TIOParams::EXIF_Gamma, &TIOParams::EXIF_SubjectArea,
      &TIOParams::EXIF_SubjectLocationX, &TIOParams::EXIF_SubjectLocationY);
}

// Copies the settings and metadata but not fAttachedTo or fImgKitIO, so the target stays with its
// own owner. The order of the steps matters, since several setters write fields that earlier steps
// have copied.
void TIOParams::Assign(const TIOParams& s)
{
  if (&s == this)
    return;
  CopyMembers(*this, s, &TIOParams::fDict, &TIOParams::FileName, &TIOParams::FileType, &TIOParams::BitsPerSample,
      &TIOParams::SamplesPerPixel, &TIOParams::Width, &TIOParams::Height);
  SetDpiX(s.fDpiX);
  SetDpiY(s.fDpiY);
  CopyMembers(*this, s, &TIOParams::NativePixelFormat, &TIOParams::fColorMap, &TIOParams::fImageIndex,
      &TIOParams::fImageCount, &TIOParams::fGetThumbnail, &TIOParams::IsResource, &TIOParams::EnableAdjustOrientation,
      &TIOParams::OriginalWidth, &TIOParams::OriginalHeight);

  TIFF_Compression = s.TIFF_Compression;
  // Each SetImageIndex call in this method overwrites all six indexes, so the last one, with the
  // source's fCUR_ImageIndex, decides them all.
  SetImageIndex(s.fTIFF_ImageIndex);
  CopyMembers(*this, s, &TIOParams::TIFF_SubIndex, &TIOParams::TIFF_NewSubfileType, &TIOParams::TIFF_PhotometInterpret,
      &TIOParams::TIFF_PlanarConf, &TIOParams::TIFF_XPos, &TIOParams::TIFF_YPos, &TIOParams::TIFF_GetTile,
      &TIOParams::TIFF_DocumentName, &TIOParams::TIFF_ImageDescription, &TIOParams::TIFF_PageName,
      &TIOParams::TIFF_PageNumber, &TIOParams::TIFF_PageCount);
  SetTIFF_Orientation(s.fTIFF_Orientation);
  CopyMembers(*this, s, &TIOParams::TIFF_LZWDecompFunc, &TIOParams::TIFF_LZWCompFunc,
      &TIOParams::TIFF_EnableAdjustOrientation, &TIOParams::TIFF_JPEGQuality, &TIOParams::TIFF_JPEGColorSpace,
      &TIOParams::TIFF_ZIPCompression, &TIOParams::TIFF_StripCount, &TIOParams::TIFF_FillOrder,
      &TIOParams::TIFF_ByteOrder, &TIOParams::TIFF_PhotoshopImageResources, &TIOParams::TIFF_PhotoshopImageSourceData,
      &TIOParams::TIFF_BigTIFF);
  SetImageIndex(s.fGIF_ImageIndex);
  CopyMembers(*this, s, &TIOParams::GIF_Version, &TIOParams::GIF_XPos, &TIOParams::GIF_YPos, &TIOParams::GIF_DelayTime,
      &TIOParams::GIF_FlagTranspColor, &TIOParams::GIF_TranspColor, &TIOParams::GIF_Interlaced,
      &TIOParams::GIF_WinWidth, &TIOParams::GIF_WinHeight, &TIOParams::GIF_Background, &TIOParams::GIF_Ratio,
      &TIOParams::GIF_Comments, &TIOParams::GIF_Action, &TIOParams::GIF_RAWLoad, &TIOParams::GIF_LZWDecompFunc,
      &TIOParams::GIF_LZWCompFunc);
  SetImageIndex(s.fDCX_ImageIndex);
  CopyMembers(*this, s, &TIOParams::JPEG_ColorSpace, &TIOParams::JPEG_Quality, &TIOParams::JPEG_DCTMethod,
      &TIOParams::JPEG_CromaSubsampling, &TIOParams::JPEG_OptimalHuffman, &TIOParams::JPEG_Smooth,
      &TIOParams::JPEG_Progressive, &TIOParams::JPEG_Scale);
  fJPEG_MarkerList->Assign(s.fJPEG_MarkerList.get());
  // fJPEG_GetExifThumbnail is copied as a plain field; its setter would overwrite the
  // fGetThumbnail copied above.
  CopyMembers(*this, s, &TIOParams::JPEG_Scale_Used, &TIOParams::JPEG_EnableAdjustOrientation,
      &TIOParams::fJPEG_GetExifThumbnail, &TIOParams::J2000_ColorSpace, &TIOParams::J2000_Rate,
      &TIOParams::J2000_ScalableBy, &TIOParams::PCX_Version, &TIOParams::PCX_Compression, &TIOParams::BMP_Version,
      &TIOParams::BMP_Compression, &TIOParams::BMP_HandleTransparency);
  SetImageIndex(s.fICO_ImageIndex);
  CopyMembers(*this, s, &TIOParams::ICO_Background, &TIOParams::ICO_Sizes, &TIOParams::ICO_BitCount);
  SetImageIndex(s.fCUR_ImageIndex);
  CopyMembers(*this, s, &TIOParams::CUR_XHotSpot, &TIOParams::CUR_YHotSpot, &TIOParams::CUR_Background,
      &TIOParams::PNG_Interlaced, &TIOParams::PNG_Background, &TIOParams::PNG_Filter, &TIOParams::PNG_Compression,
      &TIOParams::PNG_TextKeys, &TIOParams::PNG_TextValues, &TIOParams::fDICOM_Tags);
  // Rewrites the copied transfer syntax in the table's form: padding around the UID goes, and a
  // source without the tag gives the target one for iedcUncompressed.
  SetDICOM_Compression(s.DICOM_Compression());
  CopyMembers(*this, s, &TIOParams::DICOM_WindowCenterOffset, &TIOParams::DICOM_Range, &TIOParams::DICOM_JPEGQuality,
      &TIOParams::DICOM_J2000Rate, &TIOParams::DICOM_RescaleIntercept, &TIOParams::DICOM_RescaleSlope,
      &TIOParams::DICOM_WindowCenter, &TIOParams::DICOM_WindowWidth, &TIOParams::TGA_XPos, &TIOParams::TGA_YPos,
      &TIOParams::TGA_Compressed, &TIOParams::TGA_Descriptor, &TIOParams::TGA_Author, &TIOParams::TGA_Date,
      &TIOParams::TGA_ImageName, &TIOParams::TGA_Background, &TIOParams::TGA_AspectRatio, &TIOParams::TGA_Gamma,
      &TIOParams::TGA_GrayLevel);
  fIPTC_Info->Assign(s.fIPTC_Info.get());
  // Tests the pointer of the source instead of calling its accessor, so an annotation that does
  // not exist is not created by copying it.
  if (s.fImagingAnnot)
    ImagingAnnot().Assign(*s.fImagingAnnot);
  else
    fImagingAnnot.reset();
  fImgKitAnnot->Assign(*s.fImgKitAnnot);
  PXM_Comments = s.PXM_Comments;
  // Sets the general count and the per-format counts from the source's AVI frame count, replacing
  // the fImageCount copied earlier.
  SetImageCount(s.fAVI_FrameCount);
  AVI_FrameDelayTime = s.AVI_FrameDelayTime;
  // Makes the target match the source, including the case of no profile. The content is copied
  // into the target's own object, which is reused when there is one, so each side can later change
  // or drop its profile alone.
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

  // Its setters replace the resolution and orientation set above with the EXIF ones, so it has to
  // run before the copy that follows.
  AssignEXIF(s, *this, true);
  // The EXIF resolutions of a source that never had EXIF are 0: the
  // resolution and orientation of the parameters themselves win.
  CopyMembers(*this, s, &TIOParams::fDpiX, &TIOParams::fDpiY, &TIOParams::fTIFF_Orientation);

  // fXMP_Info is copied without parsing it again, as the parsed form came over with fDict in the
  // first step.
  CopyMembers(*this, s, &TIOParams::PS_PaperWidth, &TIOParams::PS_PaperHeight, &TIOParams::PS_Compression,
      &TIOParams::PS_Title, &TIOParams::PDF_PaperWidth, &TIOParams::PDF_PaperHeight, &TIOParams::PDF_Compression,
      &TIOParams::PDF_Title, &TIOParams::PDF_Author, &TIOParams::PDF_Subject, &TIOParams::PDF_Keywords,
      &TIOParams::PDF_Creator, &TIOParams::PDF_Producer, &TIOParams::RAW_HalfSize, &TIOParams::RAW_Gamma,
      &TIOParams::RAW_GammaToeSlope, &TIOParams::RAW_Bright, &TIOParams::RAW_RedScale, &TIOParams::RAW_BlueScale,
      &TIOParams::RAW_QuickInterpolate, &TIOParams::RAW_Interpolation, &TIOParams::RAW_UseAutoWB,
      &TIOParams::RAW_UseCameraWB, &TIOParams::RAW_FourColorRGB, &TIOParams::RAW_Camera,
      &TIOParams::fRAW_GetExifThumbnail, &TIOParams::RAW_AutoAdjustColors, &TIOParams::RAW_ExtraParams,
      &TIOParams::RAW_AutoBright, &TIOParams::RAW_Highlight, &TIOParams::BMPRAW_ChannelOrder, &TIOParams::BMPRAW_Planes,
      &TIOParams::BMPRAW_RowAlign, &TIOParams::BMPRAW_HeaderSize, &TIOParams::BMPRAW_DataFormat,
      &TIOParams::PSD_LoadLayers, &TIOParams::PSD_ReplaceLayers, &TIOParams::PSD_HasPremultipliedAlpha,
      &TIOParams::PSD_HasMergedImage, &TIOParams::PSD_LargeDocumentFormat, &TIOParams::PSD_SelectLayer,
      &TIOParams::HDP_ImageQuality, &TIOParams::HDP_Lossless, &TIOParams::fXMP_Info, &TIOParams::IEN_Compression,
      &TIOParams::IEN_Description, &TIOParams::IEN_GetThumbnail, &TIOParams::fIEN_LayerCount, &TIOParams::fIEN_Version,
      &TIOParams::SVG_ImageCompression);
}

}  // namespace imaging
