// Copies between image buffers, crop, canvas resize, region moves, the state
// stack and the entry points of flips, turns and resampling.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/ieBitmap.h"
#include "imaging/ieMask.h"
#include "imaging/ieProcess.h"

namespace imaging {
namespace {

// A copy rectangle cut to both buffers; Width or Height 0 when nothing shows.
struct TCopyRect {
  int SrcX, SrcY, DstX, DstY, Width, Height;
};

TCopyRect ClipCopy(int SrcW, int SrcH, int DstW, int DstH, TCopyRect r)
{
  // In 64 bits: any int start and size clip without wrapping.
  std::int64_t sx = r.SrcX, sy = r.SrcY, dx = r.DstX, dy = r.DstY, w = r.Width, h = r.Height;
  // A negative start on either side moves the other start forward and narrows.
  const auto clipStart = [](std::int64_t& a, std::int64_t& b, std::int64_t& size) {
    if (a < 0) b -= a, size += a, a = 0;
    if (b < 0) a -= b, size += b, b = 0;
  };
  clipStart(dx, sx, w);
  clipStart(dy, sy, h);
  w = std::min({w, SrcW - sx, DstW - dx});
  h = std::min({h, SrcH - sy, DstH - dy});
  if (w <= 0 || h <= 0) return {0, 0, 0, 0, 0, 0};
  return {static_cast<int>(sx), static_cast<int>(sy), static_cast<int>(dx), static_cast<int>(dy), static_cast<int>(w),
          static_cast<int>(h)};
}

bool Bit(const std::uint8_t* Row, int x) { return (Row[x >> 3] >> (7 - (x & 7)) & 1) != 0; }

void SetBit(std::uint8_t* Row, int x, bool Value)
{
  const auto mask = static_cast<std::uint8_t>(0x80 >> (x & 7));
  Row[x >> 3] = Value ? static_cast<std::uint8_t>(Row[x >> 3] | mask) : static_cast<std::uint8_t>(Row[x >> 3] & ~mask);
}

// The centred chord of row i of an ellipse h rows high in a w-wide rectangle.
void Chord(int i, int w, int h, int& First, int& Count)
{
  const double x = i + 1 - (h + 1) / 2.0;
  const double share = 1 - 4 * x * x / ((h + 1.0) * (h + 1.0));
  Count = static_cast<int>(std::lround(w * std::sqrt(std::max(share, 0.0))));
  First = (w - Count) / 2;
}

}  // namespace

void TIEBitmap::ShapeLikeThis(TIEBitmap& Empty) const
{
  Empty.FOrigin = FOrigin;
  Empty.FBitAlignment = FBitAlignment;
  Empty.FLocation = FLocation;
  Empty.FMinFileSize = FMinFileSize;
}

void TIEBitmap::AssignImage(const TIEBitmap& Source)
{
  if (&Source == this || Source.IsEmpty()) return;
  TIEBitmap& source = const_cast<TIEBitmap&>(Source);
  std::unique_ptr<TIEBitmap> alpha = std::move(FAlphaChannel);
  FFullReallocate = true;
  FBitAlignment = Source.FBitAlignment;
  FOrigin = Source.FOrigin;
  const bool allocated = Allocate(Source.FWidth, Source.FHeight, Source.FPixelFormat);
  FAlphaChannel = std::move(alpha);
  if (!allocated) return;
  CopyRowsFrom(source);
  source.UnmapWorkingRow();
  FFull = false;
  FPalette = Source.FPalette;
  FPaletteUsed = Source.FPaletteUsed;
  FColorProfile.Assign(Source.FColorProfile);
  Changed();
}

void TIEBitmap::AssignRect(TIEBitmap& Source, int x1, int y1, int x2, int y2)
{
  if (&Source == this || x2 < x1 || y2 < y1) return;
  FFullReallocate = true;
  FBitAlignment = Source.FBitAlignment;
  FOrigin = Source.FOrigin;
  if (!Allocate(x2 - x1 + 1, y2 - y1 + 1, Source.FPixelFormat)) return;
  Source.CopyRectTo(*this, x1, y1, 0, 0, FWidth, FHeight, false);
  if (!FIsAlpha) {
    if (Source.FAlphaChannel)
      AlphaChannel().AssignRect(*Source.FAlphaChannel, x1, y1, x2, y2);
    else
      FAlphaChannel.reset();
  }
  CopySettingsFrom(Source);
  Changed();
}

void TIEBitmap::CopyRectTo(TIEBitmap& Dest, int SrcX, int SrcY, int DstX, int DstY, int RectWidth, int RectHeight,
                           bool CopyAlpha)
{
  CopyToEx(Dest, SrcX, SrcY, DstX, DstY, RectWidth, RectHeight, CopyAlpha, false);
}

void TIEBitmap::CopyToEx(TIEBitmap& Dest, int SrcX, int SrcY, int DstX, int DstY, int RectWidth, int RectHeight,
                         bool CopyAlpha, bool EllipticalCopy)
{
  if (CopyAlpha && FAlphaChannel && !FIsAlpha && !Dest.FIsAlpha) {
    TIEBitmap& destAlpha = Dest.AlphaChannel();
    const bool full = FAlphaChannel->FFull && destAlpha.FFull;
    FAlphaChannel->CopyToEx(destAlpha, SrcX, SrcY, DstX, DstY, RectWidth, RectHeight, false, EllipticalCopy);
    destAlpha.FFull = full;
  }
  const TCopyRect r = ClipCopy(FWidth, FHeight, Dest.FWidth, Dest.FHeight, {SrcX, SrcY, DstX, DstY, RectWidth, RectHeight});
  if (r.Width == 0) return;
  const TIEPixelFormat from = FPixelFormat, to = Dest.FPixelFormat;
  const bool rendered = OnRenderVirtualPixel && !FVirtualBitmapProvider && to == ie24RGB;
  const bool bits = from == ie1g && (to == ie1g || to == ie24RGB);
  if (!rendered && !bits && from != to) return;
  EllipticalCopy = EllipticalCopy && from == to;
  const int bytes = FBitCount / 8;
  // Through a row of its own: either buffer may be file-stored or the same one.
  std::vector<std::uint8_t> row(static_cast<std::size_t>(FRowLen));
  for (int i = 0; i < r.Height; ++i) {
    int first = 0, count = r.Width;
    if (EllipticalCopy) Chord(i, r.Width, r.Height, first, count);
    if (count <= 0) continue;
    const int sx = r.SrcX + first, dx = r.DstX + first;
    if (rendered) {
      auto* out = reinterpret_cast<TRGB*>(Dest.ScanLine(r.DstY + i));
      for (int x = 0; x < count; ++x) OnRenderVirtualPixel(*this, sx + x, reinterpret_cast<std::uint8_t*>(&out[dx + x]), r.SrcY + i);
      continue;
    }
    std::memcpy(row.data(), ScanLine(r.SrcY + i), row.size());
    std::uint8_t* out = Dest.ScanLine(r.DstY + i);
    if (from == ie1g && to == ie1g) {
      for (int x = 0; x < count; ++x) SetBit(out, dx + x, Bit(row.data(), sx + x));
    } else if (from == ie1g) {
      for (int x = 0; x < count; ++x) std::memset(out + std::ptrdiff_t{dx + x} * 3, Bit(row.data(), sx + x) ? 255 : 0, 3);
    } else {
      std::memcpy(out + std::ptrdiff_t{dx} * bytes, row.data() + std::ptrdiff_t{sx} * bytes,
                  static_cast<std::size_t>(count) * static_cast<std::size_t>(bytes));
    }
  }
  Dest.UnmapWorkingRow();
  Dest.Changed();
}

void TIEBitmap::MergeAlphaRectTo(TIEBitmap& Dest, int SrcX, int SrcY, int DstX, int DstY, int RectWidth,
                                 int RectHeight, TIEMergeMethod MergeMethod, double MergePercent)
{
  TIEBitmap* from = FIsAlpha ? this : FAlphaChannel.get();
  TIEBitmap* to = Dest.FIsAlpha ? &Dest : Dest.FAlphaChannel.get();
  if (!from || !to || from->FPixelFormat != ie8g || to->FPixelFormat != ie8g) return;
  const TCopyRect r = ClipCopy(from->FWidth, from->FHeight, to->FWidth, to->FHeight, {SrcX, SrcY, DstX, DstY, RectWidth, RectHeight});
  std::vector<std::uint8_t> row(static_cast<std::size_t>(from->FRowLen));
  for (int i = 0; i < r.Height; ++i) {
    std::memcpy(row.data(), from->ScanLine(r.SrcY + i), row.size());
    std::uint8_t* out = to->ScanLine(r.DstY + i) + r.DstX;
    for (int x = 0; x < r.Width; ++x) {
      const int s = row[static_cast<std::size_t>(r.SrcX + x)], d = out[x];
      const auto part = static_cast<int>(std::lround(MergePercent * s));
      int v = d;
      switch (MergeMethod) {
        case iemmMax: v = std::max(s, d); break;
        case iemmMin: v = std::min(s, d); break;
        case iemmAdd: v = std::min(255, d + part); break;
        case iemmSubtract: v = std::max(0, d - part); break;
      }
      out[x] = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
    }
  }
  to->FFull = false;
  to->Changed();
}

void TIEBitmap::CopyWithMask1(TIEBitmap& Dest, TIEMask& SourceMask, double Background)
{
  if (SourceMask.IsEmpty()) return;
  if (!Dest.Allocate(SourceMask.X2 - SourceMask.X1 + 1, SourceMask.Y2 - SourceMask.Y1 + 1, FPixelFormat)) return;
  CopyPaletteTo(Dest);
  Dest.Fill(Background);
  SourceMask.CopyIEBitmap(Dest, *this, true, false, false);
}

void TIEBitmap::CopyWithMask1(TIEBitmap& Dest, TIEMask& SourceMask)
{
  if (SourceMask.IsEmpty()) return;
  Dest.AssignRect(*this, SourceMask.X1, SourceMask.Y1, SourceMask.X2, SourceMask.Y2);
  SourceMask.CopyIEBitmap(Dest, *this, true, false, false);
}

void TIEBitmap::CopyWithMask2(TIEBitmap& Dest, TIEMask& DestMask) { DestMask.CopyIEBitmap(Dest, *this, false, false, true); }

void TIEBitmap::Crop(int x1, int y1, int x2, int y2)
{
  if (x2 < x1 || y2 < y1 || IsEmpty()) return;
  x1 = std::max(x1, 0), y1 = std::max(y1, 0);
  x2 = std::min(x2, FWidth - 1), y2 = std::min(y2, FHeight - 1);
  if ((x1 == 0 && y1 == 0 && x2 == FWidth - 1 && y2 == FHeight - 1) || x2 < x1 || y2 < y1) return;
  TIEBitmap part;
  ShapeLikeThis(part);
  if (!part.Allocate(x2 - x1 + 1, y2 - y1 + 1, FPixelFormat)) return;
  CopyPaletteTo(part);
  CopyRectTo(part, x1, y1, 0, 0, part.FWidth, part.FHeight, false);
  AssignImage(part);
  if (FAlphaChannel) FAlphaChannel->Crop(x1, y1, x2, y2);
}

bool TIEBitmap::CropAlpha()
{
  if (!FAlphaChannel) return !IsEmpty();
  TIEBitmap& alpha = *FAlphaChannel;
  int x1 = INT_MAX, y1 = INT_MAX, x2 = -1, y2 = -1;
  for (int y = 0; y < alpha.FHeight; ++y) {
    const std::uint8_t* row = alpha.ScanLine(y);
    const auto* first = std::find_if(row, row + alpha.FWidth, [](std::uint8_t a) { return a != 0; });
    if (first == row + alpha.FWidth) continue;
    const auto last = std::find_if(std::make_reverse_iterator(row + alpha.FWidth), std::make_reverse_iterator(row),
                                    [](std::uint8_t a) { return a != 0; });
    x1 = std::min(x1, static_cast<int>(first - row));
    x2 = std::max(x2, static_cast<int>(last.base() - row) - 1);
    y1 = std::min(y1, y);
    y2 = y;
  }
  if (x2 < 0) return false;
  Crop(x1, y1, x2, y2);
  return true;
}

namespace {

// Where the kept part of a side of Old pixels sits in a side of New pixels.
int AlignedOffset(int Old, int New, int Align)
{
  return Align == 1 ? (New - Old) / 2 : Align == 2 ? New - Old : 0;
}

// One buffer (the image or its alpha channel) before and after its size changes.
void ShrinkAligned(TIEBitmap& Bitmap, int NewWidth, int NewHeight, int HAlign, int VAlign, double Fill)
{
  const int dx = NewWidth < Bitmap.Width() ? -AlignedOffset(Bitmap.Width(), NewWidth, HAlign) : 0;
  const int dy = NewHeight < Bitmap.Height() ? -AlignedOffset(Bitmap.Height(), NewHeight, VAlign) : 0;
  if (dx != 0 || dy != 0)
    Bitmap.MoveRegion(dx, dy, Bitmap.Width() - 1, Bitmap.Height() - 1, 0, 0, Fill, false);
}

void GrowAligned(TIEBitmap& Bitmap, int OldWidth, int OldHeight, int HAlign, int VAlign, double Fill)
{
  const int w = Bitmap.Width(), h = Bitmap.Height();
  if (w > OldWidth) Bitmap.FillRect(OldWidth, 0, w - 1, h - 1, Fill);
  if (h > OldHeight) Bitmap.FillRect(0, OldHeight, w - 1, h - 1, Fill);
  const int dx = w > OldWidth ? AlignedOffset(OldWidth, w, HAlign) : 0;
  const int dy = h > OldHeight ? AlignedOffset(OldHeight, h, VAlign) : 0;
  if (dx != 0 || dy != 0)
    Bitmap.MoveRegion(0, 0, std::min(OldWidth, w) - 1, std::min(OldHeight, h) - 1, dx, dy, Fill, true);
}

}  // namespace

void TIEBitmap::Resize(int NewWidth, int NewHeight, double BackgroundValue, int FillAlpha, TIEHAlign HorizAlign,
                       TIEVAlign VertAlign)
{
  FillAlpha = std::clamp(FillAlpha, 0, 255);
  const int oldWidth = FWidth, oldHeight = FHeight;
  if (IsVirtual() || IsEmpty() || NewWidth <= 0 || NewHeight <= 0) {
    Resize(NewWidth, NewHeight);
    return;
  }
  ShrinkAligned(*this, NewWidth, NewHeight, HorizAlign, VertAlign, BackgroundValue);
  if (FAlphaChannel) ShrinkAligned(*FAlphaChannel, NewWidth, NewHeight, HorizAlign, VertAlign, FillAlpha);
  Resize(NewWidth, NewHeight);
  if (IsEmpty()) return;
  GrowAligned(*this, oldWidth, oldHeight, HorizAlign, VertAlign, BackgroundValue);
  if (FAlphaChannel) GrowAligned(*FAlphaChannel, oldWidth, oldHeight, HorizAlign, VertAlign, FillAlpha);
  Changed();
}

void TIEBitmap::Resize(int AddLeft, int AddTop, int AddRight, int AddBottom, double BackgroundValue,
                       std::uint8_t FillAlpha)
{
  // Sums in 64 bits: a side beyond the int range is no size at all.
  const auto side = [](std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, 0, INT_MAX)); };
  if (-std::int64_t{AddLeft} < FWidth && -std::int64_t{AddTop} < FHeight) {
    Resize(side(std::int64_t{FWidth} + AddLeft), side(std::int64_t{FHeight} + AddTop), BackgroundValue, FillAlpha,
           iehRight, ievBottom);
    Resize(side(std::int64_t{FWidth} + AddRight), side(std::int64_t{FHeight} + AddBottom), BackgroundValue, FillAlpha,
           iehLeft, ievTop);
    return;
  }
  const int width = side(std::int64_t{FWidth} + AddLeft + AddRight);
  const int height = side(std::int64_t{FHeight} + AddTop + AddBottom);
  const bool alpha = FAlphaChannel != nullptr;
  if (!Allocate(width, height, FPixelFormat)) return;
  Fill(BackgroundValue);
  if (alpha) AlphaChannel().Fill(static_cast<double>(FillAlpha));
}

void TIEBitmap::MoveRegion(int x1, int y1, int x2, int y2, int DstX, int DstY, double BackgroundValue, bool FillSource)
{
  x1 = std::max(x1, 0), y1 = std::max(y1, 0);
  x2 = std::min(x2, FWidth - 1), y2 = std::min(y2, FHeight - 1);
  if (x2 < x1 || y2 < y1) return;
  TIEBitmap part;
  ShapeLikeThis(part);
  if (!part.Allocate(x2 - x1 + 1, y2 - y1 + 1, FPixelFormat)) return;
  CopyRectTo(part, x1, y1, 0, 0, part.FWidth, part.FHeight, false);
  if (FillSource) FillRect(x1, y1, x2, y2, BackgroundValue);
  part.CopyRectTo(*this, 0, 0, DstX, DstY, part.FWidth, part.FHeight, false);
}

void TIEBitmap::SaveState()
{
  auto saved = std::make_unique<TIEBitmap>();
  SwitchTo(*saved);
  Assign(*saved);
  OnChanged = saved->OnChanged;
  FSavedBitmaps.push_back(std::move(saved));
}

void TIEBitmap::RestoreState()
{
  if (FSavedBitmaps.empty()) return;
  std::unique_ptr<TIEBitmap> saved = std::move(FSavedBitmaps.back());
  FSavedBitmaps.pop_back();
  saved->SwitchTo(*this);
}

// ------------------------------------------------------------ processing

void TIEBitmap::Flip(TFlipDir Dir)
{
  FlipBitmap(*this, Dir);
  if (FAlphaChannel) FlipBitmap(*FAlphaChannel, Dir);
  Changed();
}

void TIEBitmap::Rotate(double Angle, TIEAntialiasMode AntiAliasMode, TColor BackgroundColor)
{
  RotateEx(Angle, AntiAliasMode, BackgroundColor, {});
}

void TIEBitmap::RotateEx(double Angle, TIEAntialiasMode AntiAliasMode, TColor BackgroundColor,
                         const std::function<void(int Percent)>& OnProgress)
{
  if (IsEmpty()) return;
  TIEAntialiasMode method = ierNone;
  if (AntiAliasMode != ierNone && (FPixelFormat == ie24RGB || FPixelFormat == ie1g)) {
    const bool quarter = std::fmod(Angle, 90.0) == 0;
    method = !quarter && AntiAliasMode != ierFast && FPixelFormat == ie24RGB ? AntiAliasMode : ierFast;
  }
  TIEBitmap turned;
  ShapeLikeThis(turned);
  if (!RotateBitmap(*this, turned, Angle, method, BackgroundColor, OnProgress)) return;
  if (FAlphaChannel) {
    auto alpha = std::make_unique<TIEBitmap>();
    ShapeLikeThis(*alpha);
    RotateBitmap(*FAlphaChannel, *alpha, Angle, method, 0);
    FAlphaChannel.reset();
    AssignImage(turned);
    ReplaceAlphaChannel(std::move(alpha));
  } else {
    AssignImage(turned);
  }
  Changed();
}

void TIEBitmap::Resample(int NewWidth, int NewHeight, TResampleFilter FilterType, bool MaintainAspectRatio)
{
  if (IsEmpty() || (NewWidth == -1 && NewHeight == -1)) return;
  // 0 keeps the side; other negative values count as positive.
  const auto side = [](int Requested, int Current) -> std::int64_t {
    return Requested == 0 ? Current : std::llabs(std::int64_t{Requested});
  };
  std::int64_t w, h;
  if (NewWidth == -1) {
    h = side(NewHeight, FHeight);
    w = std::int64_t{FWidth} * h / FHeight;
  } else if (NewHeight == -1) {
    w = side(NewWidth, FWidth);
    h = std::int64_t{FHeight} * w / FWidth;
  } else {
    w = side(NewWidth, FWidth);
    h = side(NewHeight, FHeight);
    if (MaintainAspectRatio && NewWidth > 0 && NewHeight > 0) {
      const double scale = std::min(static_cast<double>(w) / FWidth, static_cast<double>(h) / FHeight);
      w = std::llround(FWidth * scale);
      h = std::llround(FHeight * scale);
    }
  }
  w = std::clamp<std::int64_t>(w, 1, INT_MAX);
  h = std::clamp<std::int64_t>(h, 1, INT_MAX);
  if (w == FWidth && h == FHeight) return;
  TIEBitmap resampled;
  ShapeLikeThis(resampled);
  if (!ResampleBitmap(*this, resampled, static_cast<int>(w), static_cast<int>(h), FilterType)) return;
  if (FAlphaChannel) {
    auto alpha = std::make_unique<TIEBitmap>();
    ShapeLikeThis(*alpha);
    const bool full = FAlphaChannel->FFull;
    ResampleBitmap(*FAlphaChannel, *alpha, static_cast<int>(w), static_cast<int>(h), FilterType);
    alpha->FFull = full;
    FAlphaChannel.reset();
    AssignImage(resampled);
    ReplaceAlphaChannel(std::move(alpha));
  } else {
    AssignImage(resampled);
  }
  Changed();
}

void TIEBitmap::Resample(double ScaleBy, TResampleFilter FilterType)
{
  if (IsEmpty() || ScaleBy == 0 || !std::isfinite(ScaleBy)) return;
  const double w = std::round(ScaleBy * FWidth), h = std::round(ScaleBy * FHeight);
  if (std::fabs(w) > INT_MAX || std::fabs(h) > INT_MAX) return;
  Resample(static_cast<int>(w), static_cast<int>(h), FilterType, false);
}

}  // namespace imaging
