// The bitmap records (EMF STRETCHDIBITS, BITBLT, STRETCHBLT; WMF DIBBITBLT,
// DIBSTRETCHBLT, STRETCHDIB) and EMF GRADIENTFILL. A bitmap is checked against
// the pixel cap and against the bytes its record holds before it is sized.
#include <algorithm>
#include <optional>

#include "Common/xBase64.h"
#include "Common/xByteOrder.h"
#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "html/base/htGraphics.h"
#include "html/canvas/htDocumentConverter.h"
#include "html/dom/htColors.h"
#include "html/dom/htSerialize.h"
#include "html/fonts/htBitmapData.h"
#include "imaging/ieLimits.h"
#include "import/metafile/htEMFImage.h"
#include "import/metafile/htEMFRecords.h"

namespace html {

namespace {

// Writes the bitmaps of EMF and WMF records into the SVG body as image elements. JPEG and PNG data
// pass through as they are; uncompressed bitmaps are decoded, encoded as PNG by a converter
// service and placed by their two transformed corners. A source-paint STRETCHDIBITS record is held
// in FMask until a later such record or the end of playing settles its use. Blits without a bitmap
// become filled rectangles, and gradient fills add definitions to FDefs, which GetHTML puts ahead
// of the body.
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::uint32_t kJPEG = 4, kPNG = 5;

// Height keeps its sign because callers read the row order from it: above zero the rows are stored
// bottom up.
struct TDIBHeader {
  std::uint32_t Size = 0;
  std::int32_t Width = 0, Height = 0;
  std::uint16_t BitCount = 0;
  std::uint32_t Compression = 0, ImageSize = 0, ColorsUsed = 0;
};

// Needs 40 bytes and a stated Size of at least 40, which shuts out the older, shorter header. Size
// may still exceed Info; DecodeDIB checks that.
std::optional<TDIBHeader> ReadDIBHeader(std::string_view Info)
{
  if (Info.size() < kInfoHeaderSize) return std::nullopt;
  TMetaReader r(Info);
  TDIBHeader h;
  h.Size = r.U32();
  h.Width = r.I32();
  h.Height = r.I32();
  r.Skip(2);
  h.BitCount = r.U16();
  h.Compression = r.U32();
  h.ImageSize = r.U32();
  r.Skip(8);
  h.ColorsUsed = r.U32();
  if (h.Size < kInfoHeaderSize) return std::nullopt;
  return h;
}

// The information header with its palette and the pixels as a bitmap of
// Depth bits (8 or 24; 32-bit pictures stay 32), rows top down; none when the
// format is one we do not draw or the pixels are fewer than the size needs.
// Bits empty: the pixels follow the palette inside Info.
std::optional<THtBitmapData> DecodeDIB(std::string_view Info, std::string_view Bits, int Depth, bool FlipRows)
{
  const std::optional<TDIBHeader> h = ReadDIBHeader(Info);
  if (!h || h->Compression != 0) return std::nullopt;
  const int bits = h->BitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return std::nullopt;
  const std::uint64_t width = static_cast<std::uint64_t>(std::llabs(h->Width));
  const std::uint64_t height = static_cast<std::uint64_t>(std::llabs(h->Height));
  // Asked before any pixels are copied, and with the wider of the two depths, since a 1-bit source
  // decoded at Depth 24 grows.
  if (!imaging::AdmitPicture(width, height, Info.size() + Bits.size(), std::max(Depth, bits))) return std::nullopt;
  // No stated colour count means a full palette: 4 bits give 16 entries, so with a 40-byte header
  // infoSize is 40 + 16 * 4 = 104.
  const std::uint64_t entries = bits <= 8 ? (h->ColorsUsed != 0 ? h->ColorsUsed : 1u << bits) : 0;
  if (entries > 256) return std::nullopt;
  const std::uint64_t infoSize = std::uint64_t{h->Size} + entries * 4;
  if (infoSize > Info.size()) return std::nullopt;
  if (Bits.empty()) Bits = Info.substr(static_cast<std::size_t>(infoSize));
  const std::uint64_t needed =
      static_cast<std::uint64_t>(THtBitmapData::CalcStride(static_cast<int>(width), bits)) * height;
  if (needed > Bits.size()) return std::nullopt;

  // The header as the loader reads it: pixels come from the record's bytes.
  RawByteString info(Info.substr(0, static_cast<std::size_t>(infoSize)));
  qvx::SetLE32(info.data() + 20, 0);
  qvx::TMemoryStream stream(std::move(info));
  const TBytes pixels(Bits.begin(), Bits.begin() + static_cast<std::ptrdiff_t>(needed));
  THtBitmapData bitmap;
  bitmap.LoadfromDIB(stream, &pixels, Depth, FlipRows);
  // Palette colours come out as red, green, blue; bitmaps keep the rows'
  // blue, green, red order.
  if (bits <= 8 && Depth == 24) bitmap.BGRtoRGB();
  return bitmap;
}

}  // namespace

// True means the record is dealt with, also when the output allowance refuses it, so callers stop
// there; false sends them on to decoding. Base64 makes four characters of three bytes, which the
// charge of two per byte covers.
bool THtEMFImage::WriteEmbeddedPicture(std::string_view Info, std::string_view Bits)
{
  const std::optional<TDIBHeader> h = ReadDIBHeader(Info);
  if (!h || (h->Compression != kJPEG && h->Compression != kPNG)) return false;
  if (!TakeOutput(Bits.size() * 2)) return true;
  FBody->Add(h->Compression == kJPEG ? u"<image xlink:href=\"data:image/JPEG;base64,"
                                     : u"<image xlink:href=\"data:image/PNG;base64,");
  FBody->Add(EscapeXMLChars(qvx::Utf8ToString(qvx::EncodeBase64(Bits)))).Add(u"\"/>");
  return true;
}

void THtEMFImage::WriteImage(StringView Attributes, StringView Type, const TBytes& Bytes)
{
  if (!TakeOutput(Bytes.size() * 2)) return;
  const std::string_view raw(reinterpret_cast<const char*>(Bytes.data()), Bytes.size());
  FBody->Add(Attributes).Add(u" xlink:href=\"data:image/").Add(Type).Add(u";base64,");
  FBody->Add(EscapeXMLChars(qvx::Utf8ToString(qvx::EncodeBase64(raw)))).Add(u"\"/>");
}

// Draws nothing without a converter service or when encoding fails. The corners may come in any
// order: (50,80) and (10,20) give x 10, y 20, width 40 and height 60.
void THtEMFImage::DIBToImage(TPoint P1, TPoint P2, const THtBitmapData& Bitmap)
{
  const std::shared_ptr<IHtImageConverter> service = THtDocumentConverter::ImageConverter();
  TBytes png;
  if (!service || !service->EncodePNG(Bitmap, png)) return;
  const auto num = [](std::int64_t V) { return qvx::IntToStr(V); };
  WriteImage(u"<image x=\"" + num(std::min(P1.X, P2.X)) + u"\" y=\"" + num(std::min(P1.Y, P2.Y)) + u"\" width=\"" +
                 num(std::llabs(std::int64_t{P2.X} - P1.X)) + u"\" height=\"" +
                 num(std::llabs(std::int64_t{P2.Y} - P1.Y)) + u"\"",
             u"PNG", png);
}

// --- EMF STRETCHDIBITS, with the source-paint and source-and pair

struct THtEMFImage::TStretchDIB {
  std::int32_t X = 0, Y = 0, CySrc = 0, CxDest = 0, CyDest = 0;
  std::uint32_t Operation = 0;  // the raster operation's high 16 bits
  std::string_view Info, Bits;

  // Positions count from the record's start, its 8-byte header included, so the offsets read here
  // work on the same reader. Info and Bits are views into the metafile's bytes and own nothing.
  explicit TStretchDIB(std::string_view Record)
  {
    TMetaReader r(Record);
    r.SetPosition(24);
    X = r.I32();
    Y = r.I32();
    r.Skip(12);
    CySrc = r.I32();
    const std::uint32_t infoOffset = r.U32(), infoSize = r.U32(), bitsOffset = r.U32(), bitsSize = r.U32();
    r.Skip(4);
    Operation = r.U32() >> 16;
    CxDest = r.I32();
    CyDest = r.I32();
    Info = r.At(infoOffset, infoSize);
    Bits = r.At(bitsOffset, bitsSize);
  }
};

void THtEMFImage::PlayStretchDIBits(TMetaReader& R)
{
  Flush(true, true);
  const TStretchDIB dib(R.Data());
  constexpr std::uint32_t kSourcePaint = 0xEE, kSourceAnd = 0x88;
  if (dib.Operation == kSourcePaint) {
    // Held back: the source-and record that may follow takes it as its alpha.
    FMask = TMask{R.Data(), dib.CxDest, dib.CyDest};
    return;
  }
  // A source-and record of the same destination width takes the held one as its alpha. Any other
  // record reaching this point has the held one drawn by itself first, which keeps the drawing
  // order.
  if (FMask && dib.Operation == kSourceAnd && dib.CxDest == FMask->Width) {
    // Copied before the reset, because the pointer passed on must not refer into the emptied
    // FMask.
    const TMask mask = *FMask;
    FMask.reset();
    DrawStretchDIB(R.Data(), &mask);
    return;
  }
  FlushMask();
  DrawStretchDIB(R.Data(), nullptr);
}

// Draws a held record that found no partner. Play calls this after the last record too, or such a
// picture would be lost.
void THtEMFImage::FlushMask()
{
  if (!FMask) return;
  const std::string_view record = FMask->Record;
  FMask.reset();
  DrawStretchDIB(record, nullptr);
}

void THtEMFImage::DrawStretchDIB(std::string_view Record, const TMask* Mask)
{
  const TStretchDIB dib(Record);
  if (WriteEmbeddedPicture(dib.Info, dib.Bits)) return;
  const std::optional<TDIBHeader> header = ReadDIBHeader(dib.Info);
  if (!header) return;
  // Bottom-up rows are turned over, and once more when the record mirrors them.
  const bool flip = (header->Height > 0) == ((dib.CySrc < 0) == (dib.CyDest < 0));
  std::optional<THtBitmapData> bitmap = DecodeDIB(dib.Info, dib.Bits, 24, flip);
  if (!bitmap) return;
  if (Mask) {
    const TStretchDIB maskDib(Mask->Record);
    const std::optional<TDIBHeader> maskHeader = ReadDIBHeader(maskDib.Info);
    const bool maskFlip = maskHeader && (maskHeader->Height > 0) == ((maskDib.CySrc < 0) == (maskDib.CyDest < 0));
    if (std::optional<THtBitmapData> alpha = DecodeDIB(maskDib.Info, maskDib.Bits, 8, maskFlip)) {
      // The bitmap needs room for alpha before the mask can be applied. If the mask does not
      // decode, the bitmap is drawn without it.
      bitmap->Convertto32();
      bitmap->ApplyMask(*alpha);
    }
  }
  const TPoint p1 = TransformPoint(dib.X, dib.Y);
  // Added as doubles, since the sum of two large 32-bit values would overflow an int.
  const TPoint p2 = TransformPoint(static_cast<double>(dib.X) + dib.CxDest, static_cast<double>(dib.Y) + dib.CyDest);
  DIBToImage(p1, p2, *bitmap);
}

// --- EMF BITBLT and STRETCHBLT

void THtEMFImage::PlayBitBlt(TMetaReader& R)
{
  Flush(true, true);
  R.SetPosition(24);
  const std::int32_t x = R.I32(), y = R.I32(), cx = R.I32(), cy = R.I32();
  const std::uint32_t operation = R.U32() >> 16;
  R.SetPosition(88);
  const std::uint32_t infoOffset = R.U32(), infoSize = R.U32(), bitsOffset = R.U32(), bitsSize = R.U32();
  if (infoOffset != 0) {
    const std::string_view info = R.At(infoOffset, infoSize), bits = R.At(bitsOffset, bitsSize);
    if (WriteEmbeddedPicture(info, bits)) return;
    const std::optional<TDIBHeader> header = ReadDIBHeader(info);
    if (!header) return;
    if (std::optional<THtBitmapData> bitmap = DecodeDIB(info, bits, 24, header->Height > 0))
      DIBToImage(TransformPoint(x, y), TransformPoint(static_cast<double>(x) + cx, static_cast<double>(y) + cy), *bitmap);
    return;
  }
  // Without a bitmap the raster operation decides: 0 is black, 0xFF white, 0xF0 and 0xFB the
  // current brush. Other operations, and a brush that resolves to 0, draw nothing.
  std::uint32_t color = 0;
  if (operation == 0)
    color = 0xFF000000u;
  else if (operation == 0xF0 || operation == 0xFB)
    color = ResolveBrushColor(FState);
  else if (operation == 0xFF)
    color = 0xFFFFFFFFu;
  if (color == 0) return;
  FBody->Add(u"<rect x=\"" + qvx::IntToStr(x) + u"\" y=\"" + qvx::IntToStr(y) + u"\" width=\"" + qvx::IntToStr(cx) +
             u"\" height=\"" + qvx::IntToStr(cy) + u"\"  fill=\"" + ColorToCSSHex(color) + u"\"/>");
}

// --- WMF bitmap records

void THtEMFImage::PlayDIBBitBlt16(TMetaReader& R)
{
  R.Skip(4 + 4);
  const std::int16_t height = R.I16(), width = R.I16(), y = R.I16(), x = R.I16();
  // The bitmap runs to the record's end with its pixels after the palette, hence the empty Bits
  // passed to DecodeDIB.
  const std::string_view dib = R.At(R.Position(), R.Left());
  const std::optional<TDIBHeader> header = ReadDIBHeader(dib);
  if (!header) return;
  if (WriteEmbeddedPicture(dib, dib.substr(std::min<std::size_t>(header->Size, dib.size()), header->ImageSize))) return;
  if (std::optional<THtBitmapData> bitmap = DecodeDIB(dib, {}, 24, header->Height > 0))
    DIBToImage(TransformPoint(x, y), TransformPoint(static_cast<double>(x) + width, static_cast<double>(y) + height), *bitmap);
}

// Params is where the bitmap begins; the destination's four 16-bit values fill the 8 bytes before
// it. DoWMFRecord passes 26 or 28, so they are read from 18 or 20.
void THtEMFImage::PlayDIBStretch16(std::size_t Params, TMetaReader& R)
{
  Flush(true, true);
  R.SetPosition(Params - 8);
  const std::int16_t height = R.I16(), width = R.I16(), y = R.I16(), x = R.I16();
  const std::string_view dib = R.At(Params, R.Size());
  const std::optional<TDIBHeader> header = ReadDIBHeader(dib);
  if (!header) return;
  if (WriteEmbeddedPicture(dib, dib.substr(std::min<std::size_t>(header->Size, dib.size())))) return;
  if (std::optional<THtBitmapData> bitmap = DecodeDIB(dib, {}, 24, header->Height > 0))
    DIBToImage(TransformPoint(x, y), TransformPoint(static_cast<double>(x) + width, static_cast<double>(y) + height), *bitmap);
}

// --- EMF GRADIENTFILL

void THtEMFImage::PlayGradientFill(TMetaReader& R)
{
  R.Skip(16);
  const std::uint32_t vertexCount = R.U32(), rectCount = R.U32(), mode = R.U32();
  // Mode 2 fills triangles, which are not drawn; the code below handles only pairs of corners.
  if (mode == 2) return;
  struct TVertex {
    TPoint P;
    std::uint32_t Color;
  };
  // The stated count is held to the bytes present, at 16 per vertex: 1000 stated with 160 bytes
  // left makes 10.
  const std::size_t held = static_cast<std::size_t>(std::min<std::uint64_t>(vertexCount, R.Left() / 16));
  std::vector<TVertex> vertices(held);
  for (TVertex& v : vertices) {
    const std::int32_t x = R.I32(), y = R.I32();
    v.P = TransformPoint(x, y);
    const std::uint16_t red = R.U16(), green = R.U16(), blue = R.U16();
    R.Skip(2);
    // Channels are 16 bits wide and only the high byte is kept, so 0xFF00 becomes 255. The
    // vertex's own alpha was skipped, and full opacity takes its place.
    v.Color = 0xFF000000u | PackRGB(red >> 8, green >> 8, blue >> 8);
  }
  // Rectangles follow the stated vertices, not the held ones: two vertices put them at 36 + 32 =
  // 68. In 64 bits a huge count cannot wrap round to a small offset.
  R.SetPosition(36 + std::uint64_t{vertexCount} * 16);
  const std::uint64_t rects = std::min<std::uint64_t>(rectCount, R.Left() / 8);
  for (std::uint64_t i = 0; i < rects; ++i) {
    const std::uint32_t a = R.U32(), b = R.U32();
    if (a >= vertices.size() || b >= vertices.size()) continue;
    const TVertex &va = vertices[a], &vb = vertices[b];
    // ResetState sets the counter to zero, so a rendering's first gradient is grad1; the rectangle
    // below refers to its gradient by this id.
    const String id = qvx::IntToStr(++FGradients);
    FDefs += u"<linearGradient id=\"grad" + id + u"\" x1=\"0\" y1=\"0\" x2=\"" + (mode == 0 ? u"1" : u"0") +
             u"\" y2=\"" + (mode == 0 ? u"0" : u"1") + u"\"> <stop offset=\"0%\" stop-color=\"" +
             ColorToCSSHex(va.Color) + u"\"/><stop offset=\"100%\" stop-color=\"" + ColorToCSSHex(vb.Color) +
             u"\"/></linearGradient>";
    FBody->Add(u"<rect x=\"" + qvx::IntToStr(std::min(va.P.X, vb.P.X)) + u"\" y=\"" +
               qvx::IntToStr(std::min(va.P.Y, vb.P.Y)) + u"\" width=\"" +
               qvx::IntToStr(std::llabs(std::int64_t{vb.P.X} - va.P.X)) + u"\" height=\"" +
               qvx::IntToStr(std::llabs(std::int64_t{vb.P.Y} - va.P.Y)) + u"\" fill=\"url(#grad" + id +
               u")\" stroke=\"none\"/>");
  }
}

}  // namespace html
