#pragma once
// The records of one Enhanced Metafile (MS-EMF), built in memory: the header
// is written last, when the bounds, the record count and the handles are
// known. Coordinates are 32-bit logical units; the caller's world transform
// maps them to the device, whose pixels are 1/96 inch.
#include <cstdint>
#include <span>
#include <vector>

#include "Common/xTypes.h"

namespace emf {

using qvx::String;
using qvx::StringView;
using qvx::TBytes;

struct TEmfPoint {
  std::int32_t X = 0, Y = 0;
};

struct TEmfRect {
  std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// x' = x M11 + y M21 + Dx, y' = x M12 + y M22 + Dy.
struct TEmfXForm {
  float M11 = 1, M12 = 0, M21 = 0, M22 = 1, Dx = 0, Dy = 0;
};

// A device-independent bitmap: 24-bit (blue, green, red) or 32-bit
// premultiplied (blue, green, red, alpha) rows from the bottom, each padded
// to four bytes.
struct TEmfDib {
  int Width = 0, Height = 0, Bits = 24;
  TBytes Rows;
};

// The stock objects a selection falls back to before an object is deleted.
inline constexpr std::uint32_t kNullBrush = 0x80000005u;
inline constexpr std::uint32_t kNullPen = 0x80000008u;
inline constexpr std::uint32_t kDefaultFont = 0x8000000Eu;  // DEVICE_DEFAULT_FONT

// Pen styles (geometric pens).
enum TEmfDash : std::uint32_t { edSolid = 0, edDash = 1, edDot = 2, edDashDot = 3, edDashDotDot = 4 };
enum TEmfCap : std::uint32_t { ecRound = 0, ecSquare = 0x100, ecFlat = 0x200 };
enum TEmfJoin : std::uint32_t { ejRound = 0, ejBevel = 0x1000, ejMiter = 0x2000 };

struct TEmfFont {
  std::int32_t Height = 0;  // negative: the em height
  std::int32_t Weight = 400;
  bool Italic = false;
  String FaceName;  // up to 31 characters are kept
};

class TEmfWriter {
public:
  // A picture of the size in device pixels.
  TEmfWriter(int widthPixels, int heightPixels);

  void SaveDC();
  void RestoreDC();
  void SetWorldTransform(const TEmfXForm& m);
  void SetBkModeTransparent();
  void SetTextAlign(std::uint32_t align);
  void SetTextColor(std::uint32_t colorRef);
  void SetPolyFillMode(bool winding);
  void IntersectClipRect(const TEmfRect& r);

  void BeginPath();
  void EndPath();
  void MoveTo(TEmfPoint p);
  void PolylineTo(std::span<const TEmfPoint> points);
  // Triples of control, control, end.
  void PolyBezierTo(std::span<const TEmfPoint> points);
  void CloseFigure();
  void FillPath();
  void StrokePath();
  void StrokeAndFillPath();
  // The path, intersected with the clip region.
  void SelectClipPath();

  // Objects answer their handle; Delete frees it for the next object.
  std::uint32_t CreatePen(std::uint32_t colorRef, std::uint32_t width, TEmfDash dash, TEmfCap cap, TEmfJoin join);
  std::uint32_t CreateBrush(std::uint32_t colorRef);
  std::uint32_t CreateFont(const TEmfFont& font);
  void SelectObject(std::uint32_t handle);
  void DeleteObject(std::uint32_t handle);

  // Text at the reference point with an advance per UTF-16 unit (same count as text).
  void ExtTextOutW(TEmfPoint reference, StringView text, std::span<const std::int32_t> dx);
  // The whole bitmap into the rectangle (logical units).
  void StretchDIBits(const TEmfRect& dest, const TEmfDib& dib);
  // The whole 32-bit bitmap blended into the rectangle by its alpha (when
  // perPixel) and the constant alpha.
  void AlphaBlend(const TEmfRect& dest, const TEmfDib& dib, std::uint8_t constantAlpha, bool perPixel);

  // The end record, then the header: the metafile's bytes. The writer is spent.
  TBytes Finish();

  std::size_t Size() const { return FData.size(); }
  std::uint32_t Records() const { return FRecords; }

private:
  // Starts a record; End writes its size.
  std::size_t Begin(std::uint32_t type);
  void End(std::size_t start);
  void U32(std::uint32_t v);
  void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
  void F32(float v);
  void U16(std::uint16_t v);
  void Rect(const TEmfRect& r);
  void Simple(std::uint32_t type);
  void Points(std::uint32_t type, std::span<const TEmfPoint> points);
  std::uint32_t NewHandle();
  // BITMAPINFOHEADER and rows, at the offsets given to the record.
  void DibHeader(const TEmfDib& dib);

  TBytes FData;
  std::uint32_t FRecords = 0;
  int FWidth, FHeight;
  std::vector<bool> FHandles{true};  // handle 0 is the metafile itself
};

}  // namespace emf
