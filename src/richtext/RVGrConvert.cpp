#include "richtext/RVGrConvert.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "Common/xByteOrder.h"
#include "html/canvas/htDocumentConverter.h"
#include "imaging/ieBMP.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieICO.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieLimits.h"
#include "imaging/ieMask.h"

namespace richtext {

namespace {

using html::THtBitmapData;
using html::THtDocumentConverter;

constexpr std::uint32_t kWhite = 0xFFFFFF;

qvx::TBytes BytesOf(std::string_view s) { return qvx::TBytes(s.begin(), s.end()); }

// A decoded picture as 32-bit pixels, the mask (none: opaque) as alpha.
THtBitmapData PixelsOf(imaging::TIEBitmap& bitmap, imaging::TIEMask* mask)
{
  if (bitmap.PixelFormat() != imaging::ie24RGB) bitmap.SetPixelFormat(imaging::ie24RGB);
  THtBitmapData read(bitmap.Width(), bitmap.Height(), 32);
  for (int y = 0; y < bitmap.Height(); ++y) {
    const auto* from = reinterpret_cast<const imaging::TRGB*>(bitmap.ScanLine(y));
    std::uint8_t* to = read.GetScanLine(y);
    for (int x = 0; x < bitmap.Width(); ++x) {
      to[4 * x] = from[x].b, to[4 * x + 1] = from[x].g, to[4 * x + 2] = from[x].r;
      to[4 * x + 3] = static_cast<std::uint8_t>(mask ? mask->GetPixel(x, y) : 255);
    }
  }
  return read;
}

// The pixels of a BMP file through imaging's reader (every header form, bit
// fields, RLE4 and RLE8); a 32-bit file's alpha is kept unless every pixel
// has the same, which the reader takes as a file not using its fourth byte.
bool DecodeBitmap(std::string_view bmp, THtBitmapData& pixels)
{
  imaging::TIEBitmap bitmap;
  imaging::TIOParams params;
  params.BitsPerSample = 0;  // stays 0 for a depth the reader does not know
  std::unique_ptr<imaging::TIEMask> mask;
  bool aborting = false;
  imaging::TProgressRec progress;
  imaging::InitProgressRec(aborting, true, progress);
  qvx::TMemoryStream stream{std::string(bmp)};
  imaging::BMPReadStream(stream, bitmap, 0, params, progress, true, false, mask, false);
  // Pictures of a document are drawn on the window thread: a few bytes
  // claiming a huge DIB (its missing rows decode black) give no picture.
  if (aborting || !imaging::FitsDataLimit(static_cast<std::uint64_t>(std::max(params.Width, 0)),
                                          static_cast<std::uint64_t>(std::max(params.Height, 0)), bmp.size()))
    return false;
  stream.SetPosition(0);
  imaging::BMPReadStream(stream, bitmap, 0, params, progress, false, false, mask, false);
  // A depth the reader does not know leaves a blank picture: the model shows none.
  if (aborting || bitmap.IsEmpty() || params.BitsPerSample == 0) return false;
  pixels = PixelsOf(bitmap, mask.get());
  return true;
}

// The pixels of an icon's first image through imaging's icon reader: its
// alpha bytes, or else its AND mask, give the alpha (the reader caps the size).
bool DecodeIcon(std::string_view ico, THtBitmapData& pixels)
{
  imaging::TIEBitmap bitmap;
  imaging::TIOParams params;
  std::unique_ptr<imaging::TIEMask> mask;
  bool aborting = false;
  imaging::TProgressRec progress;
  imaging::InitProgressRec(aborting, true, progress);
  qvx::TMemoryStream stream{std::string(ico)};
  imaging::ICOReadStream(stream, bitmap, params, false, progress, mask, false);
  if (aborting || bitmap.IsEmpty()) return false;
  pixels = PixelsOf(bitmap, mask.get());
  return true;
}

bool HasAlpha(const THtBitmapData& pixels)
{
  for (int y = 0; y < pixels.Height(); ++y) {
    const std::uint8_t* row = pixels.GetScanLine(y);
    for (int x = 0; x < pixels.Width(); ++x)
      if (row[4 * x + 3] != 0) return true;
  }
  return false;
}

void SetOpaque(THtBitmapData& pixels)
{
  for (int y = 0; y < pixels.Height(); ++y) {
    std::uint8_t* row = pixels.GetScanLine(y);
    for (int x = 0; x < pixels.Width(); ++x) row[4 * x + 3] = 255;
  }
}

// Each pixel drawn over the colour (0x00BBGGRR), the result opaque.
void DrawOver(THtBitmapData& pixels, TColor back)
{
  const std::uint32_t rgb = (back & 0xFF000000u) != 0 ? kWhite : back;
  const std::uint8_t under[3] = {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                                 static_cast<std::uint8_t>(rgb)};  // blue, green, red
  for (int y = 0; y < pixels.Height(); ++y) {
    std::uint8_t* p = pixels.GetScanLine(y);
    for (int x = 0; x < pixels.Width(); ++x, p += 4) {
      const unsigned a = p[3];
      for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>((p[c] * a + under[c] * (255 - a) + 127) / 255);
      p[3] = 255;
    }
  }
}

std::unique_ptr<TRVGraphic> Encoded(const THtBitmapData& pixels, bool jpeg)
{
  const auto service = THtDocumentConverter::ImageConverter();
  if (!service) return nullptr;
  qvx::TBytes out;
  const bool ok = jpeg ? service->EncodeJPEG(pixels, out) : service->EncodePNG(pixels, out);
  if (!ok) return nullptr;
  return LoadGraphicFromData(std::string_view(reinterpret_cast<const char*>(out.data()), out.size()));
}

// The pixels without alpha when none is set, so the PNG is written opaque.
std::unique_ptr<TRVGraphic> PngOfPixels(THtBitmapData& pixels)
{
  if (!HasAlpha(pixels)) SetOpaque(pixels);
  return Encoded(pixels, false);
}

std::unique_ptr<TRVGraphic> CopyOf(const TRVGraphic& g) { return std::make_unique<TRVGraphic>(g); }

}  // namespace

bool DecodeGraphicPixels(const TRVGraphic& Graphic, THtBitmapData& Pixels)
{
  if (Graphic.Type == rvgtBitmap) return DecodeBitmap(Graphic.Bytes, Pixels);
  if (Graphic.Type == rvgtIcon) return DecodeIcon(Graphic.Bytes, Pixels);
  if (Graphic.Type != rvgtPNG && Graphic.Type != rvgtJPEG) return false;
  const auto service = THtDocumentConverter::ImageConverter();
  if (!service) return false;
  THtBitmapData read;
  const qvx::TBytes data = BytesOf(Graphic.Bytes);
  if (!(Graphic.Type == rvgtPNG ? service->DecodePNG(data, read) : service->DecodeJPEG(data, read))) return false;
  if (read.PixelBits() != 32) read.Convertto32();
  if (read.PixelBits() != 32) return false;
  Pixels = std::move(read);
  return true;
}

std::unique_ptr<TRVGraphic> BitmapFromPixels(const THtBitmapData& Pixels)
{
  const int width = Pixels.Width(), height = Pixels.Height();
  std::string info(40, '\0');
  const auto put = [&info](std::size_t at, std::uint32_t v) { qvx::SetLE32(info.data() + at, v); };
  put(0, 40);
  put(4, static_cast<std::uint32_t>(width));
  put(8, static_cast<std::uint32_t>(height));
  put(12, 1 | 32 << 16);  // one plane, 32 bits
  put(20, static_cast<std::uint32_t>(std::int64_t{width} * 4 * height));
  std::string bits;
  bits.reserve(static_cast<std::size_t>(width) * 4 * static_cast<std::size_t>(height));
  for (int y = height - 1; y >= 0; --y)  // bottom-up rows
    bits.append(reinterpret_cast<const char*>(Pixels.GetScanLine(y)), static_cast<std::size_t>(width) * 4);
  return BitmapGraphicOf(info, bits, width, height);
}

std::unique_ptr<TRVGraphic> ToBitmap(const TRVGraphic& Graphic, TColor BackColor, bool ForceDrawing)
{
  THtBitmapData pixels;
  if (!DecodeGraphicPixels(Graphic, pixels)) return nullptr;
  if (ForceDrawing) DrawOver(pixels, BackColor == clNone ? kWhite : BackColor);
  return BitmapFromPixels(pixels);
}

std::unique_ptr<TRVGraphic> BitmapToPng(const TRVGraphic& Bitmap)
{
  THtBitmapData pixels;
  if (Bitmap.Type != rvgtBitmap || !DecodeBitmap(Bitmap.Bytes, pixels)) return nullptr;
  return PngOfPixels(pixels);
}

std::unique_ptr<TRVGraphic> IconToPng(const TRVGraphic& Icon)
{
  THtBitmapData pixels;
  if (Icon.Type != rvgtIcon || !DecodeIcon(Icon.Bytes, pixels)) return nullptr;
  return Encoded(pixels, false);
}

std::unique_ptr<TRVGraphic> GraphicToPng(const TRVGraphic& Graphic)
{
  if (Graphic.Type == rvgtBitmap) return BitmapToPng(Graphic);
  if (Graphic.Type == rvgtIcon) return IconToPng(Graphic);
  if (Graphic.Type == rvgtPNG) return CopyOf(Graphic);
  THtBitmapData pixels;
  if (!DecodeGraphicPixels(Graphic, pixels)) return nullptr;
  return PngOfPixels(pixels);
}

bool IsJpegClassAssigned() { return THtDocumentConverter::ImageConverter() != nullptr; }

std::unique_ptr<TRVGraphic> GraphicToJpeg(const TRVGraphic& Graphic, TColor BackColor)
{
  if (Graphic.Type == rvgtJPEG) return CopyOf(Graphic);
  THtBitmapData pixels;
  if (!DecodeGraphicPixels(Graphic, pixels)) return nullptr;
  DrawOver(pixels, BackColor == clNone ? kWhite : BackColor);
  return Encoded(pixels, true);
}

}  // namespace richtext
