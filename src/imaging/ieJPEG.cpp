#include "imaging/ieJPEG.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/ieAnnot.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieCodecProgress.h"
#include "imaging/ieEXIF.h"
#include "imaging/ieICC.h"
#include "imaging/ieIPTC.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieJPEGLib.h"
#include "imaging/ieJPEGScan.h"
#include "imaging/ieMarkers.h"
#include "imaging/ieOrientation.h"
#include "imaging/ieSettings.h"

namespace imaging {
namespace {

TJPEGDCT DCTOf(TIOJPEGDctMethod Method)
{
  return Method == ioJPEG_IFAST ? TJPEGDCT::IFast : Method == ioJPEG_FLOAT ? TJPEGDCT::Float : TJPEGDCT::ISlow;
}

// The first APP1 that is an EXIF block (true when one was accepted).
bool LoadEXIF(const TJPEGHeader& h, TIOParams& p)
{
  for (const TJPEGMarker& m : h.Markers)
    if (m.Code == 0xE1 && LoadEXIFFromBuffer(m.Data.data(), m.Data.size(), p, true)) return true;
  return false;
}

// The other metadata blocks, each from the first marker that holds one: IPTC
// from APP13, the XMP packet and the viewer annotations from APP1.
void LoadBlocks(const TJPEGHeader& h, TIOParams& p)
{
  p.IPTC_Info().Clear();
  p.SetXMP_Info({});
  p.ImgKitAnnot().Clear();
  bool iptc = false, xmp = false, annot = false;
  for (const TJPEGMarker& m : h.Markers) {
    const std::string_view data(reinterpret_cast<const char*>(m.Data.data()), m.Data.size());
    bool vect = false;
    if (m.Code == 0xED && !iptc)
      iptc = p.IPTC_Info().LoadFromStandardBuffer(data.data(), static_cast<int>(data.size()));
    if (m.Code != 0xE1) continue;
    std::string packet;
    if (!xmp && LoadXMPFromAPP1(data, packet)) {
      p.SetXMP_Info(std::move(packet));
      xmp = true;
    }
    if (!annot && TIEImgKitAnnot::BufferContainsImgKitAnnot(data.data(), data.size(), vect)) {
      p.ImgKitAnnot().LoadFromBuffer(data.data(), data.size());
      annot = true;
    }
  }
  p.IPTC_Info().SetUserChanged(false);
}

bool HasValidInputProfile(TIOParams& p) { return p.HasInputICCProfile() && p.InputICCProfile().IsValid(); }

// An EXIF interoperability index of "R03" names Adobe RGB: without an
// embedded profile the built-in one stands for it.
void ChooseInteropProfile(TIOParams& p)
{
  const TIEEXIFInteroperabilityIndexUsage usage = IEGlobalSettings().EXIFInteroperabilityIndexUsage;
  if (p.EXIF_InteropIndex == "R03" && !HasValidInputProfile(p) && usage != ieiiNone)
    p.InputICCProfile().Assign_AdobeRGB1998();
}

// Once the rows went through the profile it is spent: the transform freed,
// the APP2 markers that carried it dropped and, when asked, the index that
// chose it cleared. A profile not applied goes with the picture.
void SettleInputProfile(TIOParams& p, TIEBitmap& Bitmap, bool Managed)
{
  if (Managed && p.InputICCProfile().IsTransforming()) {
    p.InputICCProfile().FreeTransform();
    p.JPEG_MarkerList().DeleteMarkerInstances(0xE2);
    if (IEGlobalSettings().EXIFInteroperabilityIndexUsage == ieiiApplyAndReset) {
      p.EXIF_InteropIndex.clear();
      p.EXIF_InteropVersion.clear();
    }
  } else if (HasValidInputProfile(p)) {
    Bitmap.ColorProfile().Assign(p.InputICCProfile());
  }
}

// The JFIF density (unit 1 as it stands, unit 2 per centimetre; an aspect
// ratio alone, unit 0, keeps Kept). A density of 1 x 1, what writers put when
// they mean nothing, yields to the EXIF resolution, which the TIFF reader
// has already made per inch and loading it has made the resolution.
void PublishResolution(const TJPEGHeader& h, bool HasEXIF, int KeptX, int KeptY, TIOParams& p)
{
  if (HasEXIF && h.XDensity == 1 && h.YDensity == 1) return;
  int x = KeptX, y = KeptY;
  if (h.DensityUnit == 1 || h.DensityUnit == 2) {
    const double f = h.DensityUnit == 2 ? 2.54 : 1.0;
    x = static_cast<int>(h.XDensity * f);
    y = static_cast<int>(h.YDensity * f);
  }
  if (HasEXIF) {
    p.SetReadResolution(x, y, p.EXIF_XResolution(), p.EXIF_YResolution());
  } else if (h.DensityUnit == 1 || h.DensityUnit == 2) {
    p.SetDpiX(x);
    p.SetDpiY(y);
  }
}

void PublishHeader(const TJPEGHeader& h, int Denominator, TIOParams& p)
{
  TIEMarkerList& markers = p.JPEG_MarkerList();
  markers.Clear();
  bool firstAPP0 = true;
  for (const TJPEGMarker& m : h.Markers) {
    if (m.Code == 0xE0 && firstAPP0) {
      firstAPP0 = false;
      continue;
    }
    markers.AddMarker(static_cast<std::uint8_t>(m.Code), m.Data.data(), static_cast<std::uint16_t>(m.Data.size()));
  }
  p.SetImageCount(1);
  p.JPEG_Quality = h.Quality;
  p.BitsPerSample = 8;
  switch (h.Space) {
    case TJPEGSpace::Gray: p.JPEG_ColorSpace = ioJPEG_GRAYLEV, p.SamplesPerPixel = 1; break;
    case TJPEGSpace::RGB: p.JPEG_ColorSpace = ioJPEG_RGB, p.SamplesPerPixel = 3; break;
    case TJPEGSpace::YCbCr: p.JPEG_ColorSpace = ioJPEG_YCbCr, p.SamplesPerPixel = 3; break;
    case TJPEGSpace::CMYK: p.JPEG_ColorSpace = ioJPEG_CMYK, p.SamplesPerPixel = 4; break;
    case TJPEGSpace::YCCK: p.JPEG_ColorSpace = ioJPEG_YCbCrK, p.SamplesPerPixel = 4; break;
    case TJPEGSpace::Unknown: break;
  }
  p.FreeColorMap();
  p.JPEG_Progressive = h.Progressive;
  p.OriginalWidth = h.Width;
  p.OriginalHeight = h.Height;
  p.JPEG_Scale_Used = Denominator;
}

// The rows as the glue gives them into the buffer: straight, or through one
// row buffer converted once the next row is asked for (and after the last).
class TRowPlacer {
 public:
  // Profiles: colour rows go through the input profile (none: as decoded).
  TRowPlacer(TIEBitmap& Bitmap, TJPEGSpace Space, const TIEColorProfiles* Profiles)
      : fBitmap(Bitmap), fSpace(Space), fProfiles(Profiles)
  {
  }

  bool Start(const TJPEGHeader& h, bool Native)
  {
    const bool gray = h.Space == TJPEGSpace::Gray, cmyk = JPEGOutputBytes(h.Space) == 4;
    const TIEPixelFormat format = Native && gray ? ie8g : Native && cmyk ? ieCMYK : ie24RGB;
    if (!fBitmap.Allocate(h.OutputWidth, h.OutputHeight, format)) return false;
    fBitmap.Fill(0.0);  // rows the data do not reach stay black
    fDirect = format != ie24RGB || (!(gray || cmyk) && !fProfiles);
    fRow.assign(static_cast<std::size_t>(h.OutputWidth) * static_cast<std::size_t>(JPEGOutputBytes(h.Space)), 0);
    return true;
  }
  std::uint8_t* Row(int y)
  {
    if (fDirect) return fBitmap.ScanLine(y);
    if (y > 0) Convert(y - 1);
    return fRow.data();
  }
  // After the work: the last row decoded, when it went through the row buffer.
  void Finish(int Rows)
  {
    if (!fDirect && Rows > 0) Convert(Rows - 1);
  }

 private:
  void Convert(int y)
  {
    const int w = fBitmap.Width();
    auto* out = fBitmap.ScanLine(y);
    if (fSpace == TJPEGSpace::Gray) {
      for (int x = 0; x < w; ++x) out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = fRow[static_cast<std::size_t>(x)];
    } else {
      IEGlobalSettings().ConvertColorFunction(fRow.data(), JPEGOutputBytes(fSpace) == 4 ? iecmsCMYK : iecmsBGR, out,
                                              iecmsBGR, w, fProfiles);
    }
  }

  TIEBitmap& fBitmap;
  TJPEGSpace fSpace;
  const TIEColorProfiles* fProfiles;
  bool fDirect = true;
  std::vector<std::uint8_t> fRow;
};

TJPEGSpace StoredSpace(TIOJPEGColorSpace Space, TJPEGInput Input)
{
  switch (Input) {
    case TJPEGInput::Gray8: return TJPEGSpace::Gray;
    case TJPEGInput::CMYK32: return Space == ioJPEG_YCbCrK ? TJPEGSpace::YCCK : TJPEGSpace::CMYK;
    default: return Space == ioJPEG_RGB ? TJPEGSpace::RGB : Space == ioJPEG_GRAYLEV ? TJPEGSpace::Gray : TJPEGSpace::YCbCr;
  }
}

TJPEGSampling SamplingOf(TIOJPEGCromaSubsampling Sampling)
{
  return Sampling == ioJPEG_MEDIUM ? TJPEGSampling::Medium : Sampling == ioJPEG_NONE ? TJPEGSampling::None : TJPEGSampling::High;
}

// The markers to write: the profile's chunks in place of the APP2 markers
// when it still describes the pixels, the list sorted, APP14 left out.
std::vector<TJPEGMarker> MarkersToWrite(TIOParams& p)
{
  if (p.HasInputICCProfile() && p.InputICCProfile().IsValid() && !p.InputICCProfile().IsApplied()) JpegAddICCMarkers(p);
  TIEMarkerList& list = p.JPEG_MarkerList();
  if (p.EXIF_HasEXIFData) {
    // The fields as they are now replace the EXIF block read with the picture.
    const std::string block = SaveEXIFToBuffer(p, true);
    for (int i = 0; i < list.Count(); ++i)
      if (list.MarkerType(i) == 0xE1 && IsExifBlock(list.MarkerData(i), list.MarkerLength(i))) {
        list.DeleteMarker(i);
        break;
      }
    if (block.size() <= kMaxAPP1Data) list.AddMarker(0xE1, block.data(), static_cast<std::uint16_t>(block.size()));
  }
  list.Sort();
  std::vector<TJPEGMarker> markers;
  for (int i = 0; i < list.Count(); ++i)
    if (list.MarkerType(i) != 0xEE)
      markers.push_back({list.MarkerType(i), std::vector<std::uint8_t>(list.MarkerData(i), list.MarkerData(i) + list.MarkerLength(i))});
  return markers;
}

}  // namespace

void JPEGWriteRegistered(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress)
{
  TIOParams& p = IOParams;
  if (Bitmap.IsEmpty()) return AbortCodec(Progress);
  // Rows the encoder takes as they are: gray, blue-green-red and CMYK; any
  // other format, and any picture with alpha, goes through a converted copy.
  TIEBitmap* work = &Bitmap;
  std::unique_ptr<TIEBitmap> owned;
  const TIEPixelFormat format = Bitmap.PixelFormat();
  if (Bitmap.HasAlphaChannel() || (format != ie8g && format != ie24RGB && format != ieCMYK)) {
    owned = std::make_unique<TIEBitmap>();
    owned->Assign(Bitmap);
    if (owned->PixelFormat() != ie24RGB) owned->SetPixelFormat(ie24RGB);
    if (owned->HasAlphaChannel()) owned->RemoveAlphaChannel(true, clWhite);
    work = owned.get();
  }
  const TJPEGInput input = work->PixelFormat() == ie8g     ? TJPEGInput::Gray8
                           : work->PixelFormat() == ieCMYK ? TJPEGInput::CMYK32
                                                           : TJPEGInput::BGR24;
  TJPEGWriteOptions options;
  options.Quality = p.JPEG_Quality > 0 ? p.JPEG_Quality : kDefaultJPEGQuality;
  options.Stored = StoredSpace(p.JPEG_ColorSpace, input);
  options.Sampling = SamplingOf(p.JPEG_CromaSubsampling);
  options.DCT = DCTOf(p.JPEG_DCTMethod);
  options.Progressive = p.JPEG_Progressive;
  options.OptimalHuffman = p.JPEG_OptimalHuffman;
  options.Smoothing = p.JPEG_Smooth;
  options.DensityUnit = 1;
  options.XDensity = p.DpiX();
  options.YDensity = p.DpiY();
  options.Markers = MarkersToWrite(p);
  TRowProgress progress(Progress, work->Height());
  bool stopped = false;
  std::vector<std::uint8_t> out;
  const bool encoded = EncodeJPEG(
      work->Width(), work->Height(), input,
      [&](int y) -> const std::uint8_t* {
        // A stop asked for midway still hands rows on; nothing is written.
        stopped = stopped || !progress.Row(y);
        return work->ScanLine(y);
      },
      options, out);
  if (!encoded || stopped) return AbortCodec(Progress);
  bool aborting = false;
  SafeStreamWrite(Stream, aborting, out.data(), out.size());
  if (aborting) return AbortCodec(Progress);
  progress.Row(work->Height());
}

namespace {

constexpr std::size_t kMaxMarkerData = 65533;

// The resolution record of a Photoshop resource block (id 0x03ED), rewritten
// in place: both resolutions as 16.16 fixed point, all four units per inch.
void SetPhotoshopResolution(std::string& Block, int DpiX, int DpiY)
{
  static constexpr std::string_view kResolution("8BIM\x03\xED", 6);
  std::size_t at = Block.find(kResolution);
  if (at == std::string::npos) return;
  at += kResolution.size();
  if (at >= Block.size()) return;
  // The resource name: a length byte and the text, padded to an even size.
  at += (1 + static_cast<std::uint8_t>(Block[at]) + 1) & ~std::size_t{1};
  if (at + 4 > Block.size()) return;
  const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<std::uint8_t>(Block[i])); };
  const std::uint32_t size = byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
  at += 4;
  if (size < 16 || Block.size() - at < 16) return;
  const auto put = [&](std::size_t i, std::uint32_t v, int bytes) {
    for (int k = bytes - 1; k >= 0; --k, v >>= 8) Block[i + static_cast<std::size_t>(k)] = static_cast<char>(v & 0xFF);
  };
  const auto fixed = [](int dpi) { return static_cast<std::uint32_t>(std::clamp(dpi, 0, 0xFFFF)) << 16; };
  put(at, fixed(DpiX), 4);
  put(at + 4, 1, 2), put(at + 6, 1, 2);
  put(at + 8, fixed(DpiY), 4);
  put(at + 12, 1, 2), put(at + 14, 1, 2);
}

std::string MarkerText(const TIEMarkerList& List, int i)
{
  return std::string(reinterpret_cast<const char*>(List.MarkerData(i)), List.MarkerLength(i));
}

// Deletes the first APP1 marker Holds accepts; adds Block as APP1 when it
// is not empty and fits a marker.
template <typename THolds>
void ReplaceAPP1(TIEMarkerList& List, THolds Holds, const std::string& Block)
{
  for (int i = 0; i < List.Count(); ++i)
    if (List.MarkerType(i) == 0xE1 && Holds(MarkerText(List, i))) {
      List.DeleteMarker(i);
      break;
    }
  if (!Block.empty() && Block.size() <= kMaxMarkerData)
    List.AddMarker(0xE1, Block.data(), static_cast<std::uint16_t>(Block.size()));
}

}  // namespace

void UpdateJPEGMarkers(TIOParams& IOParams)
{
  TIOParams& p = IOParams;
  TIEMarkerList& list = p.JPEG_MarkerList();
  const int app13 = list.IndexOf(0xED);
  if (app13 >= 0) {
    std::string block = MarkerText(list, app13);
    SetPhotoshopResolution(block, p.DpiX(), p.DpiY());
    list.SetMarker(app13, 0xED, block.data(), static_cast<std::uint16_t>(block.size()));
  }
  TIEIPTCInfoList& iptc = p.IPTC_Info();
  if (iptc.UserChanged() || (iptc.Count() > 0 && list.Count() == 0)) {
    const std::string block = iptc.SaveToStandardBuffer(true);
    const int at = list.IndexOf(0xED);
    if (block.empty() || block.size() > kMaxMarkerData) {
      if (at >= 0 && block.empty()) list.DeleteMarker(at);
    } else if (at >= 0) {
      list.SetMarker(at, 0xED, block.data(), static_cast<std::uint16_t>(block.size()));
    } else {
      list.AddMarker(0xED, block.data(), static_cast<std::uint16_t>(block.size()));
    }
  }
  ReplaceAPP1(list, [](const std::string& d) { return FindXMPPayload(d).has_value(); },
              p.XMP_Info().empty() ? std::string() : BuildXMPAPP1(p.XMP_Info()));
  ReplaceAPP1(list, [](const std::string& d) {
        bool vect = false;
        return TIEImgKitAnnot::BufferContainsImgKitAnnot(d.data(), d.size(), vect);
      },
      p.ImgKitAnnot().SaveToBuffer());
}

int JPEGScaleDenominator(int Scale, int ImageWidth, int ImageHeight, int RequestedWidth, int RequestedHeight)
{
  switch (Scale) {
    case ioJPEG_HALF: return 2;
    case ioJPEG_QUARTER: return 4;
    case ioJPEG_EIGHTH: return 8;
    case ioJPEG_AUTOCALC:
      if (RequestedWidth > 0 && RequestedHeight > 0)
        for (int n = 3; n >= 1; --n)
          if ((ImageWidth >> n) >= RequestedWidth && (ImageHeight >> n) >= RequestedHeight) return 1 << n;
      return 1;
    default: return 1;
  }
}

void JPEGReadRegistered(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                        bool Preview)
{
  TIOParams& p = IOParams;
  p.JPEG_WarningTot = p.JPEG_WarningCode = 0;
  const std::int64_t soi = JpegFindSOI(Stream, true);
  if (soi < 0) return AbortCodec(Progress);
  Stream.SetPosition(soi);
  JpegReadICCProfile(Stream, p);
  std::vector<std::uint8_t> data(static_cast<std::size_t>(std::max<std::int64_t>(Stream.Size() - soi, 0)));
  data.resize(Stream.Read(data.data(), data.size()));
  TJPEGReadOptions options;
  options.SaveMarkers = true;
  options.DCT = DCTOf(p.JPEG_DCTMethod);
  TJPEGHeader header;
  if (!ReadJPEGHeader(data, options, header)) return AbortCodec(Progress);
  options.ScaleDenominator = JPEGScaleDenominator(p.JPEG_Scale, header.Width, header.Height, p.Width, p.Height);
  PublishHeader(header, options.ScaleDenominator, p);
  const int dpiX = p.DpiX(), dpiY = p.DpiY();
  const bool hasEXIF = LoadEXIF(header, p);
  LoadBlocks(header, p);
  PublishResolution(header, hasEXIF, dpiX, dpiY, p);
  ChooseInteropProfile(p);
  const bool managed = HasValidInputProfile(p) && IEGlobalSettings().EnableCMS;
  TIEColorProfiles profiles;
  if (managed) profiles = {&p.InputICCProfile(), &p.OutputICCProfile(), nullptr};
  if (p.JPEG_GetExifThumbnail() && !Preview && p.EXIF_Bitmap && p.EXIF_Bitmap->Width() > 0) {
    Bitmap.Assign(*p.EXIF_Bitmap);
    p.Width = Bitmap.Width();
    p.Height = Bitmap.Height();
    return;
  }
  if (Preview) {
    p.Width = header.Width;
    p.Height = header.Height;
    return;
  }
  options.SaveMarkers = false;
  TRowPlacer placer(Bitmap, header.Space, managed ? &profiles : nullptr);
  TRowProgress progress(Progress, (header.Height + options.ScaleDenominator - 1) / options.ScaleDenominator);
  TJPEGReadResult result;
  const bool decoded = DecodeJPEG(
      data, options, [&](const TJPEGHeader& h) { return placer.Start(h, p.NativePixelFormat); },
      [&](int y) { return progress.Row(y) ? placer.Row(y) : nullptr; }, result);
  placer.Finish(result.Rows);
  SettleInputProfile(p, Bitmap, managed);
  p.JPEG_WarningTot = result.Warnings;
  p.JPEG_WarningCode = result.LastWarning;
  if (!decoded) return AbortCodec(Progress);
  if (hasEXIF && p.JPEG_EnableAdjustOrientation) {
    ApplyOrientation(Bitmap, p.EXIF_Orientation());
    p.SetEXIF_Orientation(1);
  }
  p.Width = Bitmap.Width();
  p.Height = Bitmap.Height();
  progress.Row(result.Header.OutputHeight);
}

}  // namespace imaging
