/*
 * Recognises WMF and EMF data and turns it into a 24-bit bitmap through the imaging library's
 * picture opener. Once registered, MetafileTryStream answers the content test and
 * MetafileReadStream opens the picture, unpacking gzip data first, fills in the parameters and
 * rasterises unless only a preview is wanted. Failures to open or draw are reported through the
 * aborting flag.
 */
#include "Converter/Mail/MailMetafile.h"

#include <algorithm>
#include <memory>
#include <string>

#include "Common/xByteOrder.h"
#include "Common/xException.h"
#include "html/base/htZip.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieMetafilePicture.h"
#include "imaging/ieProcess.h"
#include "imaging/ieSettings.h"
#include "imaging/ieUnits.h"

namespace qvx {

namespace {

constexpr std::size_t kEMFHeaderTest = 108;
constexpr std::size_t kPlaceableHeader = 22;
// The pixels of the picture's own size per inch.
constexpr int kMetafileDpi = 96;

// Up to Count bytes from the position, which is put back.
std::string Peek(TStream& Stream, std::size_t Count)
{
  const std::int64_t at = Stream.Position();
  std::string bytes(Count, '\0');
  // The string shrinks to what was really read, so callers must check its size before they read at
  // fixed offsets.
  bytes.resize(Stream.Read(bytes.data(), Count));
  Stream.SetPosition(at);
  return bytes;
}

bool IsGzip(TStream& Stream) { return Peek(Stream, 3) == std::string("\x1F\x8B\x08", 3); }

// The gzip data from the position unpacked; raises past kMaxUnpackedMetafile.
std::string Unpack(TStream& Stream)
{
  html::TFixedZDecompressionStream unpacked(Stream, 31);
  std::string data;
  char block[4096];
  while (const std::size_t n = unpacked.Read(block, sizeof block)) {
    // Tested before the block is appended, so the unpacked data never grows past the bound,
    // however small the packed input is.
    if (data.size() + n > kMaxUnpackedMetafile) throw Exception(u"Metafile unpacks past its bound");
    data.append(block, n);
  }
  return data;
}

std::unique_ptr<imaging::IIEPicture> OpenPicture(TStream& Stream)
{
  const imaging::TIEPictureOpener& open = imaging::PictureOpener();
  if (!open) return nullptr;
  if (!IsGzip(Stream)) return open(Stream);
  TMemoryStream unpacked(Unpack(Stream));
  return open(unpacked);
}

// The picture on white, the surface of Width x Height taken as 24-bit RGB.
bool DrawOnWhite(imaging::IIEPicture& Picture, int Width, int Height, imaging::TIEBitmap& Out)
{
  imaging::TIEBitmap surface;
  if (!surface.Allocate(Width, Height, imaging::ie32RGB)) return false;
  // Filling comes before drawing, so parts the picture leaves untouched come out white once the
  // alpha channel is gone.
  surface.Fill(imaging::TRGBA{255, 255, 255, 0});
  if (!Picture.Draw(surface) || !Out.Allocate(Width, Height, imaging::ie24RGB)) return false;
  Out.CopyAndConvertFormat(surface);
  Out.RemoveAlphaChannel();
  return true;
}

bool Rasterise(imaging::IIEPicture& Picture, imaging::TIEBitmap& Bitmap, imaging::TIOParams& Params)
{
  // At least 1, so that a zero or negative setting cannot make the sizes below zero or negative.
  const std::int64_t bound = std::max(1, imaging::IEGlobalSettings().MaxImageEMFSize);
  std::int64_t w = Picture.Width(), h = Picture.Height();
  if (w > bound || h > bound) {
    const std::int64_t longer = std::max(w, h);
    // With a bound of 4000, 8000 x 2000 becomes 4000 x 1000. The lower limit of 1 keeps a very
    // thin picture alive: 10000 x 1 would otherwise get a height of 0.
    w = std::max<std::int64_t>(1, w * bound / longer);
    h = std::max<std::int64_t>(1, h * bound / longer);
  }
  // A picture that was just reduced has a side equal to the bound, so it is always drawn directly.
  const bool direct = Params.GetThumbnail() || w > bound / 2 || h > bound / 2;
  Params.SetGetThumbnail(direct);
  const int width = static_cast<int>(w), height = static_cast<int>(h);
  // With a bound of 4000, a side of 900 is drawn at 3600 and reduced. A side of 1500 would need
  // 6000, so it is drawn at its own size although the thumbnail flag stays false.
  if (direct || 4 * w > bound || 4 * h > bound) return DrawOnWhite(Picture, width, height, Bitmap);
  imaging::TIEBitmap large;
  return DrawOnWhite(Picture, 4 * width, 4 * height, large) &&
         imaging::ResampleBitmap(large, Bitmap, width, height, imaging::rfLanczos3);
}

}  // namespace

bool MetafileTryStream(TStream& Stream, int)
{
  const std::int64_t left = Stream.Size() - Stream.Position();
  if (left > static_cast<std::int64_t>(kEMFHeaderTest)) {
    const std::string head = Peek(Stream, kEMFHeaderTest);
    if (GetLE32(head.data()) == 1 && GetLE32(head.data() + 40) == 0x464D4520) return true;
  }
  const std::string head = Peek(Stream, kPlaceableHeader);
  if (head.size() < kPlaceableHeader || GetLE32(head.data()) != 0x9AC6CDD7) return false;
  // The checksum is the exclusive or of the first ten 16-bit words, compared with the eleventh at
  // offset 20.
  std::uint16_t sum = 0;
  for (std::size_t i = 0; i < 20; i += 2) sum ^= GetLE16(head.data() + i);
  return GetLE16(head.data() + 20) == sum;
}

void MetafileReadStream(TStream& Stream, imaging::TIEBitmap& Bitmap, imaging::TIOParams& Params,
                        imaging::TProgressRec& Progress, bool Preview)
{
  std::unique_ptr<imaging::IIEPicture> picture;
  try {
    picture = OpenPicture(Stream);
  } catch (const std::exception&) {
    picture.reset();  // damaged or unpacking past the bound: no picture
  }
  bool read = picture && picture->Width() > 0 && picture->Height() > 0;
  if (read) {
    Params.SetDpiX(kMetafileDpi);
    Params.SetDpiY(kMetafileDpi);
    Params.Width = Params.OriginalWidth = picture->Width();
    Params.Height = Params.OriginalHeight = picture->Height();
    Params.BitsPerSample = 8;
    Params.SamplesPerPixel = 3;
    if (!Preview) read = Rasterise(*picture, Bitmap, Params);
  }
  if (!read && Progress.Aborting) *Progress.Aborting = true;
}

void RegisterMailMetafileFormat()
{
  imaging::EnsureImagingUnits();
  // This test must come before the removals: a second call would otherwise remove entries 9 and 10
  // again, even if they had been registered anew.
  if (imaging::FindFileFormatByType(kMailMetafileFormat)) return;
  imaging::UnregisterFileFormat(imaging::ioWMF);
  imaging::UnregisterFileFormat(imaging::ioEMF);
  auto entry = std::make_unique<imaging::TIEFileFormatInfo>();
  entry->FileType = kMailMetafileFormat;
  entry->FullName = u"Windows Metafile";
  entry->Extensions = u"emf;wmf;emz;wmz";
  entry->InternalFormat = false;
  entry->ReadFunction = MetafileReadStream;
  entry->TryFunction = MetafileTryStream;
  imaging::RegisterFileFormat(std::move(entry));
}

}  // namespace qvx
