/*
 * Builds a metafile by appending records to one byte buffer, FData. Records other than the header
 * start with Begin, which writes the type and a blank size, and finish with End, which pads them
 * and fills the size in. The constructor leaves a gap at the front that Finish fills once the
 * total size, record count and handle count are known, so Finish comes last and hands the buffer
 * away. Pens, brushes and fonts are numbered from a table of used slots, and those numbers are
 * what later select and delete records refer to. Calls are written in the order they are made, so
 * state, path and drawing calls must arrive in playback order.
 */
#include "emf/emfWriter.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace emf {

namespace {

// Record types as the format numbers them. Each goes into the file as a record's first 32 bits, so
// the values are fixed and only the names are free.
enum : std::uint32_t {
  emrHeader = 1,
  emrPolyBezierTo = 5,
  emrPolylineTo = 6,
  emrEOF = 14,
  emrSetBkMode = 18,
  emrSetPolyFillMode = 19,
  emrSetTextAlign = 22,
  emrSetTextColor = 24,
  emrMoveToEx = 27,
  emrIntersectClipRect = 30,
  emrSaveDC = 33,
  emrRestoreDC = 34,
  emrSetWorldTransform = 35,
  emrSelectObject = 37,
  emrCreateBrushIndirect = 39,
  emrDeleteObject = 40,
  emrBeginPath = 59,
  emrEndPath = 60,
  emrCloseFigure = 61,
  emrFillPath = 62,
  emrStrokeAndFillPath = 63,
  emrStrokePath = 64,
  emrSelectClipPath = 67,
  emrStretchDIBits = 81,
  emrExtCreateFontIndirectW = 82,
  emrExtTextOutW = 84,
  emrExtCreatePen = 95,
  emrAlphaBlend = 114,
};

// 27 units of 4 bytes, which must equal the size of the values table in Finish. The constructor
// reserves this many bytes.
constexpr std::uint32_t kHeaderSize = 108;
constexpr std::uint32_t kBitmapInfoSize = 40;
// The reference device: 960 pixels are 254 mm, so a pixel is 1/96 inch.
constexpr std::int32_t kDevicePixels = 960;
constexpr std::int32_t kDeviceMillimetres = 254;
// A geometric pen's width is in logical units, so it scales with the world transform like the
// coordinates do.
constexpr std::uint32_t kPsGeometric = 0x10000;
constexpr std::uint32_t kSrcCopy = 0x00CC0020;
constexpr std::uint32_t kRgnAnd = 1;

// The bounding rectangle of points, inclusive.
TEmfRect BoundsOf(std::span<const TEmfPoint> points)
{
  if (points.empty()) return {};
  // Starts from the first point, not from zero, so a shape away from the origin does not get
  // bounds that stretch back to it.
  TEmfRect r{points[0].X, points[0].Y, points[0].X, points[0].Y};
  for (const TEmfPoint p : points) {
    r.Left = std::min(r.Left, p.X);
    r.Top = std::min(r.Top, p.Y);
    r.Right = std::max(r.Right, p.X);
    r.Bottom = std::max(r.Bottom, p.Y);
  }
  return r;
}

}  // namespace

// Sizes below 1 become 1, because Finish writes the inclusive edges as size minus 1 and a zero
// would give -1.
TEmfWriter::TEmfWriter(int widthPixels, int heightPixels)
    : FWidth(std::max(widthPixels, 1)), FHeight(std::max(heightPixels, 1))
{
  // Room for the header, written by Finish.
  FData.assign(kHeaderSize, 0);
  // The header counts as a record but does not pass through Begin, so it is counted here.
  FRecords = 1;
}

// ---- the byte level

void TEmfWriter::U32(std::uint32_t v)
{
  // Low byte first whatever the host's byte order: 0x464D4520 is stored as 20 45 4D 46.
  for (int i = 0; i < 4; ++i) FData.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void TEmfWriter::U16(std::uint16_t v)
{
  FData.push_back(static_cast<std::uint8_t>(v));
  FData.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Stores the float's IEEE bit pattern, not a converted integer: 1.0 becomes 0x3F800000.
void TEmfWriter::F32(float v) { U32(std::bit_cast<std::uint32_t>(v)); }

void TEmfWriter::Rect(const TEmfRect& r)
{
  I32(r.Left);
  I32(r.Top);
  I32(r.Right);
  I32(r.Bottom);
}

// Returns an offset and not a pointer, since FData may reallocate while the record grows. The zero
// written after the type holds the place of the size until End gets this offset back.
std::size_t TEmfWriter::Begin(std::uint32_t type)
{
  const std::size_t start = FData.size();
  U32(type);
  U32(0);
  ++FRecords;
  return start;
}

void TEmfWriter::End(std::size_t start)
{
  // Records are whole 32-bit units.
  while (FData.size() % 4 != 0) FData.push_back(0);
  // The size covers the type, the size field itself and the padding. A record with no fields is 8
  // bytes, and one with 10 bytes of content is padded from 18 to 20.
  const auto size = static_cast<std::uint32_t>(FData.size() - start);
  for (int i = 0; i < 4; ++i) FData[start + 4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (8 * i));
}

void TEmfWriter::Simple(std::uint32_t type) { End(Begin(type)); }

// ---- state

void TEmfWriter::SaveDC() { Simple(emrSaveDC); }

void TEmfWriter::RestoreDC()
{
  // -1 is relative and means the most recently saved state, so calls must pair with SaveDC.
  const std::size_t start = Begin(emrRestoreDC);
  I32(-1);
  End(start);
}

// Replaces the current transform instead of multiplying into it, so the caller passes the complete
// matrix.
void TEmfWriter::SetWorldTransform(const TEmfXForm& m)
{
  const std::size_t start = Begin(emrSetWorldTransform);
  for (const float v : {m.M11, m.M12, m.M21, m.M22, m.Dx, m.Dy}) F32(v);
  End(start);
}

void TEmfWriter::SetBkModeTransparent()
{
  const std::size_t start = Begin(emrSetBkMode);
  U32(1);
  End(start);
}

void TEmfWriter::SetTextAlign(std::uint32_t align)
{
  const std::size_t start = Begin(emrSetTextAlign);
  U32(align);
  End(start);
}

void TEmfWriter::SetTextColor(std::uint32_t colorRef)
{
  const std::size_t start = Begin(emrSetTextColor);
  // A COLORREF is 0x00BBGGRR; the mask clears the top byte, which would otherwise change how the
  // colour is read.
  U32(colorRef & 0xFFFFFF);
  End(start);
}

void TEmfWriter::SetPolyFillMode(bool winding)
{
  const std::size_t start = Begin(emrSetPolyFillMode);
  // 2 is WINDING (nonzero), 1 is ALTERNATE (even-odd).
  U32(winding ? 2 : 1);
  End(start);
}

void TEmfWriter::IntersectClipRect(const TEmfRect& r)
{
  const std::size_t start = Begin(emrIntersectClipRect);
  Rect(r);
  End(start);
}

// ---- paths

void TEmfWriter::BeginPath() { Simple(emrBeginPath); }
void TEmfWriter::EndPath() { Simple(emrEndPath); }
void TEmfWriter::CloseFigure() { Simple(emrCloseFigure); }

// Sets the current position, from which the next PolylineTo or PolyBezierTo starts; their own
// points do not include it.
void TEmfWriter::MoveTo(TEmfPoint p)
{
  const std::size_t start = Begin(emrMoveToEx);
  I32(p.X);
  I32(p.Y);
  End(start);
}

void TEmfWriter::Points(std::uint32_t type, std::span<const TEmfPoint> points)
{
  // No points, no record. This also covers a curve list that PolyBezierTo has cut down to nothing.
  if (points.empty()) return;
  const std::size_t start = Begin(type);
  Rect(BoundsOf(points));
  U32(static_cast<std::uint32_t>(points.size()));
  for (const TEmfPoint p : points) {
    I32(p.X);
    I32(p.Y);
  }
  End(start);
}

void TEmfWriter::PolylineTo(std::span<const TEmfPoint> points) { Points(emrPolylineTo, points); }

void TEmfWriter::PolyBezierTo(std::span<const TEmfPoint> points)
{
  // Drops an incomplete last triple, as the record needs whole curves: 7 points are written as 6,
  // 2 points as none.
  Points(emrPolyBezierTo, points.first(points.size() - points.size() % 3));
}

void TEmfWriter::FillPath()
{
  const std::size_t start = Begin(emrFillPath);
  Rect({});
  End(start);
}

void TEmfWriter::StrokePath()
{
  const std::size_t start = Begin(emrStrokePath);
  Rect({});
  End(start);
}

// Painting a path uses it up, so an outline with a fill needs this one record and not FillPath
// followed by StrokePath. The pen and brush are those selected at that moment.
void TEmfWriter::StrokeAndFillPath()
{
  const std::size_t start = Begin(emrStrokeAndFillPath);
  Rect({});
  End(start);
}

void TEmfWriter::SelectClipPath()
{
  const std::size_t start = Begin(emrSelectClipPath);
  // AND can only shrink the clip region. To widen it again the caller wraps the clip in SaveDC and
  // RestoreDC.
  U32(kRgnAnd);
  End(start);
}

// ---- objects

std::uint32_t TEmfWriter::NewHandle()
{
  // The lowest free slot is reused first: with 1 and 2 in use, deleting 1 makes the next object 1
  // again. The table therefore grows only to the largest number of objects alive at once. Slot 0
  // starts out taken and is never given out.
  const auto free = std::find(FHandles.begin(), FHandles.end(), false);
  if (free != FHandles.end()) {
    *free = true;
    return static_cast<std::uint32_t>(free - FHandles.begin());
  }
  FHandles.push_back(true);
  return static_cast<std::uint32_t>(FHandles.size() - 1);
}

// Only defines the pen; drawing uses it after SelectObject.
std::uint32_t TEmfWriter::CreatePen(std::uint32_t colorRef, std::uint32_t width, TEmfDash dash, TEmfCap cap,
                                    TEmfJoin join)
{
  const std::uint32_t handle = NewHandle();
  const std::size_t start = Begin(emrExtCreatePen);
  U32(handle);
  // No brush bitmap: its offsets and sizes are zero.
  for (int i = 0; i < 4; ++i) U32(0);
  // The three enums occupy separate bits, so they combine by OR: a dashed, flat, mitred pen is
  // 0x10000 + 1 + 0x200 + 0x2000 = 0x12201.
  U32(kPsGeometric | dash | cap | join);
  U32(width);
  U32(0);  // BS_SOLID
  U32(colorRef & 0xFFFFFF);
  U32(0);  // hatch
  U32(0);  // no style entries
  End(start);
  return handle;
}

std::uint32_t TEmfWriter::CreateBrush(std::uint32_t colorRef)
{
  const std::uint32_t handle = NewHandle();
  const std::size_t start = Begin(emrCreateBrushIndirect);
  U32(handle);
  U32(0);  // BS_SOLID
  U32(colorRef & 0xFFFFFF);
  U32(0);
  End(start);
  return handle;
}

std::uint32_t TEmfWriter::CreateFont(const TEmfFont& font)
{
  const std::uint32_t handle = NewHandle();
  const std::size_t start = Begin(emrExtCreateFontIndirectW);
  U32(handle);
  // LOGFONTW
  I32(font.Height);
  I32(0);  // width
  I32(0);  // escapement
  I32(0);  // orientation
  I32(font.Weight);
  FData.push_back(font.Italic ? 1 : 0);
  FData.push_back(0);  // underline: drawn as lines
  FData.push_back(0);  // strike-out
  FData.push_back(1);  // DEFAULT_CHARSET
  FData.push_back(0);  // out precision
  FData.push_back(0);  // clip precision
  FData.push_back(4);  // ANTIALIASED_QUALITY
  FData.push_back(0);  // pitch and family
  // Writes a fixed-width field of the given number of UTF-16 units, zero-filled. At most units - 1
  // are copied so that a terminating zero remains: a 40-character name keeps 31 in the 32-unit
  // field, but all 40 in the 64-unit one.
  const auto writeName = [&](StringView name, std::size_t units) {
    const std::size_t n = std::min(name.size(), units - 1);
    for (std::size_t i = 0; i < units; ++i) U16(i < n ? name[i] : 0);
  };
  writeName(font.FaceName, 32);
  // The rest of a LOGFONTPANOSE: full name, style, version and match fields, PANOSE, padding.
  writeName(font.FaceName, 64);
  writeName({}, 32);
  for (int i = 0; i < 6; ++i) U32(0);
  for (int i = 0; i < 12; ++i) FData.push_back(0);
  End(start);
  return handle;
}

void TEmfWriter::SelectObject(std::uint32_t handle)
{
  const std::size_t start = Begin(emrSelectObject);
  U32(handle);
  End(start);
}

// Select another object, such as a stock one, before deleting the one in use.
void TEmfWriter::DeleteObject(std::uint32_t handle)
{
  const std::size_t start = Begin(emrDeleteObject);
  U32(handle);
  End(start);
  // Frees the slot for NewHandle. Stock handles have the top bit set and lie beyond the table, so
  // they change nothing here, and slot 0 stays reserved.
  if (handle < FHandles.size() && handle != 0) FHandles[handle] = false;
}

// ---- text and bitmaps

void TEmfWriter::ExtTextOutW(TEmfPoint reference, StringView text, std::span<const std::int32_t> dx)
{
  if (text.empty()) return;
  const std::size_t start = Begin(emrExtTextOutW);
  Rect({});
  U32(2);  // GM_ADVANCED: the world transform applies
  F32(0);
  F32(0);
  I32(reference.X);
  I32(reference.Y);
  U32(static_cast<std::uint32_t>(text.size()));
  // Bytes from the record's start to the characters, that is, all the fixed fields, including the
  // two offsets. Adding a field above means changing this number.
  constexpr std::uint32_t textOffset = 76;
  // The characters rounded up to 4 bytes, matching the padding loop below. Three characters take 6
  // bytes, padded to 8, so the advances start at 76 + 8 = 84.
  const std::uint32_t textBytes = (static_cast<std::uint32_t>(text.size()) * 2 + 3) / 4 * 4;
  U32(textOffset);
  U32(0);  // options
  Rect({});
  U32(dx.size() == text.size() ? textOffset + textBytes : 0);
  for (const char16_t c : text) U16(c);
  while (FData.size() % 4 != 0) FData.push_back(0);
  // The same test as for the offset above: with a different count the offset is 0 and no advances
  // are written. The two must stay in step.
  if (dx.size() == text.size())
    for (const std::int32_t d : dx) I32(d);
  End(start);
}

// Writes the 40 bytes of kBitmapInfoSize; the caller appends the rows directly after. The rows are
// taken as they are, so their length must already fit the size and bit depth: 3 pixels at 24 bits
// are 9 bytes, padded to 12 a row.
void TEmfWriter::DibHeader(const TEmfDib& dib)
{
  U32(kBitmapInfoSize);
  I32(dib.Width);
  I32(dib.Height);  // positive: rows from the bottom
  U16(1);
  U16(static_cast<std::uint16_t>(dib.Bits));
  U32(0);  // BI_RGB
  U32(static_cast<std::uint32_t>(dib.Rows.size()));
  I32(3780);  // pixels a metre at 96 dpi
  I32(3780);
  U32(0);
  U32(0);
}

void TEmfWriter::StretchDIBits(const TEmfRect& dest, const TEmfDib& dib)
{
  // Size of the fixed fields, up to and including the destination size. The bitmap header follows
  // at 80 and the rows at 80 + 40 = 120, as the offsets below state.
  constexpr std::uint32_t headerSize = 80;
  const std::size_t start = Begin(emrStretchDIBits);
  Rect({dest.Left, dest.Top, dest.Right, dest.Bottom});
  I32(dest.Left);
  I32(dest.Top);
  I32(0);
  I32(0);
  I32(dib.Width);
  I32(dib.Height);
  U32(headerSize);
  U32(kBitmapInfoSize);
  U32(headerSize + kBitmapInfoSize);
  U32(static_cast<std::uint32_t>(dib.Rows.size()));
  U32(0);  // DIB_RGB_COLORS
  // A plain copy that ignores any alpha; blending needs AlphaBlend.
  U32(kSrcCopy);
  I32(dest.Right - dest.Left);
  I32(dest.Bottom - dest.Top);
  DibHeader(dib);
  FData.insert(FData.end(), dib.Rows.begin(), dib.Rows.end());
  End(start);
}

void TEmfWriter::AlphaBlend(const TEmfRect& dest, const TEmfDib& dib, std::uint8_t constantAlpha, bool perPixel)
{
  // Fixed fields before the bitmap header, here with the blend function and source transform. It
  // equals the metafile header's size only by coincidence, so the rows start at 108 + 40 = 148.
  constexpr std::uint32_t headerSize = 108;
  const std::size_t start = Begin(emrAlphaBlend);
  Rect(dest);
  I32(dest.Left);
  I32(dest.Top);
  I32(dest.Right - dest.Left);
  I32(dest.Bottom - dest.Top);
  // BLENDFUNCTION: AC_SRC_OVER, no flags, the constant alpha, AC_SRC_ALPHA.
  FData.push_back(0);
  FData.push_back(0);
  FData.push_back(constantAlpha);
  // With per-pixel alpha the colours must already be premultiplied. The constant alpha applies on
  // top: 255 leaves the bitmap's own alpha as it is, 128 roughly halves it.
  FData.push_back(perPixel ? 1 : 0);
  I32(0);
  I32(0);
  // The identity transform for the source bitmap.
  for (const float v : {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}) F32(v);
  U32(0);  // background colour
  U32(0);  // DIB_RGB_COLORS
  U32(headerSize);
  U32(kBitmapInfoSize);
  U32(headerSize + kBitmapInfoSize);
  U32(static_cast<std::uint32_t>(dib.Rows.size()));
  I32(dib.Width);
  I32(dib.Height);
  DibHeader(dib);
  FData.insert(FData.end(), dib.Rows.begin(), dib.Rows.end());
  End(start);
}

// ---- the end

TBytes TEmfWriter::Finish()
{
  // Must be closed before the header is filled in, since the file size and record count there
  // include it.
  const std::size_t eof = Begin(emrEOF);
  U32(0);   // no palette
  U32(16);  // where a palette would start
  U32(20);  // this record's size, again
  End(eof);
  // Overwrites bytes already in the buffer, where U32 would append.
  const auto put = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) FData[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  // Frame: the page in 0.01 mm at 96 dpi, rounded.
  const auto hundredths = [](int pixels) { return static_cast<std::uint32_t>((std::int64_t{pixels} * 2540 + 48) / 96); };
  // The header's fields in file order, one 32-bit unit each. The handle count includes slot 0 and
  // is capped at 0xFFFF so that it cannot spill into the reserved half of its unit.
  const std::uint32_t values[] = {emrHeader,
                                  kHeaderSize,
                                  0,
                                  0,
                                  static_cast<std::uint32_t>(FWidth - 1),
                                  static_cast<std::uint32_t>(FHeight - 1),
                                  0,
                                  0,
                                  hundredths(FWidth) - 1,
                                  hundredths(FHeight) - 1,
                                  0x464D4520u,  // " EMF"
                                  0x00010000u,
                                  static_cast<std::uint32_t>(FData.size()),
                                  FRecords,
                                  static_cast<std::uint32_t>(std::min<std::size_t>(FHandles.size(), 0xFFFF)),
                                  0,  // no description
                                  0,
                                  0,  // no palette
                                  kDevicePixels,
                                  kDevicePixels,
                                  kDeviceMillimetres,
                                  kDeviceMillimetres,
                                  0,  // no pixel format
                                  0,
                                  0,  // no OpenGL
                                  kDeviceMillimetres * 1000,
                                  kDeviceMillimetres * 1000};
  // Handles (16 bits) and the reserved 16 bits share one unit.
  for (std::size_t i = 0; i < std::size(values); ++i) put(4 * i, values[i]);
  // Moves the buffer out, leaving the writer without its header space, so it cannot be used for
  // another metafile.
  return std::move(FData);
}

}  // namespace emf
