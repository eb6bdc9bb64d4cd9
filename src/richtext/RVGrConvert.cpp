#include "richtext/RVGrConvert.h"

#include <cstring>

#include "Common/xByteOrder.h"
#include "html/canvas/htDocumentConverter.h"
#include "imaging/ieLimits.h"

namespace richtext {

namespace {

using html::THtBitmapData;
using html::THtDocumentConverter;

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kWhite = 0xFFFFFF;

std::uint32_t LE32(std::string_view d, std::size_t at)
{
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(d[at + static_cast<std::size_t>(i)]);
  return v;
}

qvx::TBytes BytesOf(std::string_view s) { return qvx::TBytes(s.begin(), s.end()); }

// The pixels of a BMP file: uncompressed DIBs of 1 to 32 bits, and 16- and
// 32-bit ones with the standard bit fields; 32-bit pixels keep their alpha.
bool DecodeBitmap(std::string_view bmp, THtBitmapData& pixels)
{
  if (bmp.size() < kFileHeaderSize + 40 || !bmp.starts_with("BM")) return false;
  const std::string_view dib = bmp.substr(kFileHeaderSize);
  const std::uint32_t headerSize = LE32(dib, 0);
  if (headerSize < 40 || headerSize > dib.size()) return false;
  const auto width = static_cast<std::int32_t>(LE32(dib, 4));
  const auto rawHeight = static_cast<std::int32_t>(LE32(dib, 8));
  const std::int64_t height = rawHeight < 0 ? -std::int64_t{rawHeight} : rawHeight;
  const std::uint32_t bits = LE32(dib, 12) >> 16, used = LE32(dib, 32);
  if (width <= 0 || height <= 0 || static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > imaging::kMaxDecodePixels)
    return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  if (!IsPlainDibEncoding(dib)) return false;
  // The reader gets a plain header, the colours and exactly the rows.
  const std::uint64_t colours = bits <= 8 ? 4 * std::uint64_t{used != 0 && used < (1u << bits) ? used : 1u << bits} : 0;
  const std::uint64_t rowBytes = static_cast<std::uint64_t>(THtBitmapData::CalcStride(width, static_cast<int>(bits)));
  const std::uint64_t bitsAt = LE32(bmp, 10);
  if (headerSize + colours > dib.size() || bitsAt > bmp.size() || rowBytes * static_cast<std::uint64_t>(height) > bmp.size() - bitsAt)
    return false;
  std::string header(dib.substr(0, 40));
  std::memset(header.data() + 16, 0, 8);  // compression and image size
  header.append(dib.substr(headerSize, colours));
  const std::string_view rows = bmp.substr(bitsAt, rowBytes * static_cast<std::uint64_t>(height));
  const qvx::TBytes rowData = BytesOf(rows);
  try {
    qvx::TMemoryStream stream{std::move(header)};
    THtBitmapData read;
    read.LoadfromDIB(stream, &rowData, 24, rawHeight > 0);
    // Palette colours come out as red, green, blue bytes; the rows of deeper
    // bitmaps stay in the file's blue, green, red order, which the widening
    // to 32 bits expects.
    if (bits <= 8) read.BGRtoRGB();
    read.Convertto32();
    if (bits == 32) {
      // The reader makes every pixel opaque: the alpha bytes come from the rows.
      for (int y = 0; y < read.Height(); ++y) {
        const std::uint64_t fileRow = static_cast<std::uint64_t>(rawHeight > 0 ? height - 1 - y : y);
        const char* from = rows.data() + fileRow * rowBytes;
        std::uint8_t* to = read.GetScanLine(y);
        for (int x = 0; x < width; ++x) to[4 * x + 3] = static_cast<std::uint8_t>(from[4 * x + 3]);
      }
    }
    pixels = std::move(read);
    return true;
  } catch (const qvx::Exception&) {
    return false;
  }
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

std::unique_ptr<TRVGraphic> GraphicToPng(const TRVGraphic& Graphic)
{
  if (Graphic.Type == rvgtBitmap) return BitmapToPng(Graphic);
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
