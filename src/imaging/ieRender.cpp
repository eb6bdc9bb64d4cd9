// Rendering one image buffer into another: the nearest-pixel renderer with
// its tables and blending weights, the filtered path, the stretched copy and
// the "over" merge with alpha.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <exception>
#include <vector>

#include "imaging/ieBitmap.h"
#include "imaging/ieBlend.h"
#include "imaging/ieProcess.h"

namespace imaging {
namespace {

// One side of the render rectangle clipped to the destination; the source
// side moves with it. False when nothing shows.
bool ClipSide(int DestSize, int SourceSize, int& Dst, int& DstLen, int& Src, int& SrcLen)
{
  std::int64_t dst = Dst, dstLen = DstLen, src = Src, srcLen = SrcLen;
  if (dst >= DestSize || dstLen <= 0 || srcLen <= 0) return false;
  if (dst < 0) {
    const std::int64_t shift = std::llround(static_cast<double>(-dst) * static_cast<double>(srcLen) / static_cast<double>(dstLen));
    dstLen += dst;
    src += shift;
    srcLen -= shift;
    dst = 0;
  }
  if (dst + dstLen > DestSize && dstLen > 0) {
    const std::int64_t over = dst + dstLen - DestSize;
    srcLen -= over * srcLen / dstLen;
    dstLen -= over;
  }
  if (src < 0) srcLen += src, src = 0;
  srcLen = std::min(srcLen, SourceSize - src);
  if (dstLen <= 0 || srcLen <= 0) return false;
  Dst = static_cast<int>(dst), DstLen = static_cast<int>(dstLen), Src = static_cast<int>(src), SrcLen = static_cast<int>(srcLen);
  return true;
}

// Source position of destination Dst + i: trunc(i x SrcLen / DstLen + Src), within the source.
void BuildTable(std::vector<int>& Table, int From, int To, int Dst, int DstLen, int Src, int SrcLen, int SourceSize)
{
  Table.resize(static_cast<std::size_t>(std::max(To - From, 0)));
  for (int p = From; p < To; ++p)
    Table[static_cast<std::size_t>(p - From)] =
        static_cast<int>(std::clamp<std::int64_t>(std::int64_t{p - Dst} * SrcLen / DstLen + Src, 0, SourceSize - 1));
}

// Pending adjustments of a source buffer applied to a colour.
class TAdjustments {
public:
  explicit TAdjustments(const TIEBitmap& Source)
  {
    const int contrast = Source.Contrast();
    FFactor = contrast >= 0 ? static_cast<std::int64_t>((1 + contrast / 10.0) * 65536)
                            : static_cast<std::int64_t>((1 - std::sqrt(-contrast) / 10.0) * 65536);
    for (int i = 0; i < 3; ++i) FOffset[i] = Source.ChannelOffset(i);
    FActive = contrast != 0 || Source.EnableChannelOffset();
  }
  bool Active() const { return FActive; }
  TRGB Apply(TRGB c) const
  {
    return {Channel(c.b, FOffset[2]), Channel(c.g, FOffset[1]), Channel(c.r, FOffset[0])};
  }

private:
  std::uint8_t Channel(int c, int Offset) const
  {
    return static_cast<std::uint8_t>(std::clamp<std::int64_t>(FFactor * (c + Offset - 128) / 65536 + 128, 0, 255));
  }
  std::int64_t FFactor = 65536;
  int FOffset[3] = {0, 0, 0};
  bool FActive = false;
};

// The colours of the looked-up source pixels of one row.
void SourceColours(TIEBitmap& Source, int Row, const std::vector<int>& XLUT, std::vector<TRGB>& Out)
{
  const std::uint8_t* in = Source.ScanLine(Row);
  const std::size_t n = XLUT.size();
  switch (Source.PixelFormat()) {
    case ie24RGB:
      for (std::size_t i = 0; i < n; ++i) Out[i] = reinterpret_cast<const TRGB*>(in)[XLUT[i]];
      return;
    case ie32RGB:
      for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* p = in + std::ptrdiff_t{XLUT[i]} * 4;
        Out[i] = {p[0], p[1], p[2]};
      }
      return;
    case ie1g:
      for (std::size_t i = 0; i < n; ++i) {
        const auto v = static_cast<std::uint8_t>((in[XLUT[i] >> 3] >> (7 - (XLUT[i] & 7)) & 1) * 255);
        Out[i] = {v, v, v};
      }
      return;
    default:
      // Every other format through the buffer's own 24-bit reading (palette,
      // gray levels, CMYK, L*a*b*, 16 bits per channel).
      for (std::size_t i = 0; i < n; ++i) Out[i] = Source.GetPixels(XLUT[i], Row);
      return;
  }
}

std::uint8_t Mix(int d, int s, int Weight) { return static_cast<std::uint8_t>(d + ((s - d) * Weight >> 8)); }

}  // namespace

void TIEBitmap::RenderToTIEBitmapEx(TIEBitmap& Dest, int xDst, int yDst, int dxDst, int dyDst, int xSrc, int ySrc,
                                    int dxSrc, int dySrc, bool EnableAlpha, int Transparency, TResampleFilter Filter,
                                    TIERenderOperation RenderOperation, double Opacity)
{
  RenderToTIEBitmap(Dest, nullptr, nullptr, xDst, yDst, dxDst, dyDst, xSrc, ySrc, dxSrc, dySrc, EnableAlpha, false,
                    Transparency, Filter, RenderOperation, Opacity);
}

void TIEBitmap::RenderToTIEBitmap(TIEBitmap& ABitmap, TIERenderTables* Tables, const qvx::TRect* UpdRect, int xDst,
                                  int yDst, int dxDst, int dyDst, int xSrc, int ySrc, int dxSrc, int dySrc,
                                  bool EnableAlpha, bool SolidBackground, int Transparency, TResampleFilter Filter,
                                  TIERenderOperation RenderOperation, double Opacity)
{
  if (ABitmap.FPixelFormat != ie24RGB || IsEmpty() || &ABitmap == this) return;
  if (!ClipSide(ABitmap.FHeight, FHeight, yDst, dyDst, ySrc, dySrc) ||
      !ClipSide(ABitmap.FWidth, FWidth, xDst, dxDst, xSrc, dxSrc))
    return;
  Transparency = std::clamp(Transparency, 0, 255);
  Opacity = std::clamp(std::isfinite(Opacity) ? Opacity : 1.0, 0.0, 1.0);
  RenderOperation = RenderOperationBuilt(RenderOperation);
  const bool drawAlpha = EnableAlpha && FAlphaChannel && !FAlphaChannel->FFull;

  if (ResampleFilterBuilt(Filter) != rfNone && (dxSrc != dxDst || dySrc != dyDst)) {
    // The visible source part resampled to its destination size, then drawn 1:1.
    TIEBitmap part, sized;
    part.AssignRect(*this, xSrc, ySrc, xSrc + dxSrc - 1, ySrc + dySrc - 1);
    if (!drawAlpha) part.FAlphaChannel.reset();
    if (!ResampleBitmap(part, sized, dxDst, dyDst, Filter)) return;
    if (drawAlpha) {
      auto alpha = std::make_unique<TIEBitmap>();
      ResampleBitmap(*part.FAlphaChannel, *alpha, dxDst, dyDst, Filter);
      alpha->FFull = FAlphaChannel->FFull;
      sized.ReplaceAlphaChannel(std::move(alpha));
    }
    sized.FContrast = FContrast, sized.FBlackValue = FBlackValue, sized.FWhiteValue = FWhiteValue;
    std::copy(std::begin(FChannelOffset), std::end(FChannelOffset), std::begin(sized.FChannelOffset));
    sized.FEnableChannelOffset = FEnableChannelOffset;
    sized.RenderToTIEBitmap(ABitmap, nullptr, UpdRect, xDst, yDst, dxDst, dyDst, 0, 0, dxDst, dyDst, EnableAlpha,
                            SolidBackground, Transparency, rfNone, RenderOperation, Opacity);
    return;
  }

  // The drawn range: the clipped rectangle within UpdRect.
  int x0 = xDst, x1 = xDst + dxDst, y0 = yDst, y1 = yDst + dyDst;
  if (UpdRect) {
    x0 = std::max(x0, UpdRect->Left), x1 = std::min(x1, UpdRect->Right);
    y0 = std::max(y0, UpdRect->Top), y1 = std::min(y1, UpdRect->Bottom);
  }
  if (x0 >= x1 || y0 >= y1) return;
  const std::uint8_t access = FAccess;
  FAccess = iedRead;
  const TAdjustments adjust(*this);
  const bool constantAlpha = Transparency < 255 || Opacity < 1;
  const bool blending = constantAlpha || drawAlpha;

  if (FPixelFormat == ie24RGB && !IsVirtual() && dxSrc == dxDst && dySrc == dyDst && !blending && !adjust.Active() &&
      RenderOperation == ielNormal) {
    for (int y = y0; y < y1; ++y) {
      const std::uint8_t* in = ScanLine(ySrc + (y - yDst)) + std::ptrdiff_t{xSrc + (x0 - xDst)} * 3;
      std::memcpy(ABitmap.ScanLine(y) + std::ptrdiff_t{x0} * 3, in, static_cast<std::size_t>(x1 - x0) * 3);
    }
    ABitmap.UnmapWorkingRow();
    FAccess = access;
    ABitmap.Changed();
    return;
  }

  TIERenderTables local;
  TIERenderTables& tables = Tables ? *Tables : local;
  if (tables.XLUT.empty()) BuildTable(tables.XLUT, x0, x1, xDst, dxDst, xSrc, dxSrc, FWidth);
  if (tables.YLUT.empty()) BuildTable(tables.YLUT, y0, y1, yDst, dyDst, ySrc, dySrc, FHeight);
  const auto width = static_cast<int>(std::min<std::size_t>(tables.XLUT.size(), static_cast<std::size_t>(x1 - x0)));
  const auto rows = static_cast<int>(std::min<std::size_t>(tables.YLUT.size(), static_cast<std::size_t>(y1 - y0)));
  const int constant = static_cast<int>(Transparency * Opacity);
  std::vector<TRGB> colours(tables.XLUT.size());
  std::vector<std::uint8_t> alphaRow(static_cast<std::size_t>(drawAlpha ? FWidth : 0));
  // An opaque row that depends on its source row only may repeat the last one.
  const bool repeatable = SolidBackground && !blending && RenderOperation == ielNormal;
  std::vector<TRGB> last;
  int previous = -1;
  try {
    for (int i = 0; i < rows; ++i) {
      const int sy = tables.YLUT[static_cast<std::size_t>(i)];
      auto* out = reinterpret_cast<TRGB*>(ABitmap.ScanLine(y0 + i)) + x0;
      if (repeatable && sy == previous) {
        std::copy(last.begin(), last.end(), out);
        continue;
      }
      SourceColours(*this, sy, tables.XLUT, colours);
      if (drawAlpha) std::memcpy(alphaRow.data(), FAlphaChannel->ScanLine(sy), alphaRow.size());
      for (int x = 0; x < width; ++x) {
        TRGB s = colours[static_cast<std::size_t>(x)];
        if (adjust.Active()) s = adjust.Apply(s);
        const TRGB d = out[x];
        if (RenderOperation != ielNormal) s = CombineColors(RenderOperation, s, d);
        if (!blending) {
          out[x] = s;
          continue;
        }
        const int alpha = drawAlpha ? alphaRow[static_cast<std::size_t>(tables.XLUT[static_cast<std::size_t>(x)])] : constant;
        const int weight = static_cast<int>(Opacity * std::min(alpha, Transparency));
        out[x] = {Mix(d.b, s.b, weight), Mix(d.g, s.g, weight), Mix(d.r, s.r, weight)};
      }
      previous = sy;
      if (repeatable) last.assign(out, out + width);
    }
  } catch (const std::exception&) {
    // The rows drawn so far stay.
  }
  ABitmap.UnmapWorkingRow();
  FAccess = access;
  ABitmap.Changed();
}

void TIEBitmap::StretchRectTo(TIEBitmap& Dest, int xDst, int yDst, int dxDst, int dyDst, int xSrc, int ySrc, int dxSrc,
                              int dySrc, TResampleFilter Filter, int Transparency, double Opacity)
{
  if (Dest.FPixelFormat != ie24RGB || IsEmpty() || &Dest == this || dxDst <= 0 || dyDst <= 0 || dxSrc <= 0 || dySrc <= 0)
    return;
  Transparency = std::clamp(Transparency, 0, 255);
  Opacity = std::clamp(std::isfinite(Opacity) ? Opacity : 1.0, 0.0, 1.0);
  if (ResampleFilterBuilt(Filter) != rfNone && (dxSrc != dxDst || dySrc != dyDst)) {
    // Only the part that lands inside the destination is resampled.
    int clippedX = xDst, clippedW = dxDst, srcX = xSrc, srcW = dxSrc;
    int clippedY = yDst, clippedH = dyDst, srcY = ySrc, srcH = dySrc;
    if (!ClipSide(Dest.FWidth, FWidth, clippedX, clippedW, srcX, srcW) ||
        !ClipSide(Dest.FHeight, FHeight, clippedY, clippedH, srcY, srcH))
      return;
    TIEBitmap part, sized;
    part.AssignRect(*this, srcX, srcY, srcX + srcW - 1, srcY + srcH - 1);
    if (!ResampleBitmap(part, sized, clippedW, clippedH, Filter)) return;
    if (sized.FPixelFormat != ie24RGB && sized.FPixelFormat != ie1g) sized.SetPixelFormat(ie24RGB);
    if (part.FAlphaChannel) {
      auto alpha = std::make_unique<TIEBitmap>();
      ResampleBitmap(*part.FAlphaChannel, *alpha, clippedW, clippedH, Filter);
      alpha->FFull = part.FAlphaChannel->FFull;
      sized.ReplaceAlphaChannel(std::move(alpha));
    }
    sized.StretchRectTo(Dest, clippedX, clippedY, clippedW, clippedH, 0, 0, clippedW, clippedH, rfNone, Transparency,
                        Opacity);
    return;
  }
  // 14-bit fixed-point steps over the drawn part of the destination.
  const std::int64_t xScale = (std::int64_t{dxSrc} << 14) / dxDst, yScale = (std::int64_t{dySrc} << 14) / dyDst;
  const int x0 = std::max(xDst, 0), x1 = static_cast<int>(std::min<std::int64_t>(std::int64_t{xDst} + dxDst, Dest.FWidth));
  const int y0 = std::max(yDst, 0), y1 = static_cast<int>(std::min<std::int64_t>(std::int64_t{yDst} + dyDst, Dest.FHeight));
  if (x0 >= x1 || y0 >= y1) return;
  const auto lookup = [](int p, int Start, std::int64_t Scale, int From, int Size) {
    return static_cast<int>(std::clamp<std::int64_t>(From + (std::int64_t{p - Start} * Scale >> 14), 0, Size - 1));
  };
  std::vector<int> xlut(static_cast<std::size_t>(x1 - x0));
  for (int x = x0; x < x1; ++x) xlut[static_cast<std::size_t>(x - x0)] = lookup(x, xDst, xScale, xSrc, FWidth);
  std::vector<TRGB> colours(xlut.size());
  const bool pixels = FPixelFormat == ie24RGB || FPixelFormat == ie1g;
  const bool alphaCopy = FAlphaChannel && !FAlphaChannel->FFull;
  TIEBitmap& destAlpha = Dest.AlphaChannel();
  for (int y = y0; y < y1; ++y) {
    const int sy = lookup(y, yDst, yScale, ySrc, FHeight);
    if (pixels) {
      SourceColours(*this, sy, xlut, colours);
      std::copy(colours.begin(), colours.end(), reinterpret_cast<TRGB*>(Dest.ScanLine(y)) + x0);
    }
    std::uint8_t* a = destAlpha.ScanLine(y) + x0;
    for (std::size_t i = 0; i < xlut.size(); ++i) {
      const int source = alphaCopy ? FAlphaChannel->ScanLine(sy)[xlut[i]] : 255;
      a[i] = static_cast<std::uint8_t>(std::min(Transparency, source) * Opacity);
    }
  }
  Dest.UnmapWorkingRow();
  destAlpha.UnmapWorkingRow();
  destAlpha.FFull = false;
  Dest.Changed();
}

void TIEBitmap::MergeWithAlpha(TIEBitmap& Bitmap, int DstX, int DstY, int DstWidth, int DstHeight, int Transparency,
                               TResampleFilter ResampleFilter, TIERenderOperation Operation, bool Resample, int SrcX,
                               int SrcY, double Opacity)
{
  if (IsEmpty() || Bitmap.IsEmpty() || &Bitmap == this) return;
  int w = DstWidth == -1 ? Bitmap.FWidth : DstWidth, h = DstHeight == -1 ? Bitmap.FHeight : DstHeight;
  TIEBitmap* source = &Bitmap;
  TIEBitmap sized;
  if (Resample && (w != Bitmap.FWidth || h != Bitmap.FHeight) && w > 0 && h > 0) {
    if (!ResampleBitmap(Bitmap, sized, w, h, ResampleFilter)) return;
    if (Bitmap.FAlphaChannel) {
      auto alpha = std::make_unique<TIEBitmap>();
      ResampleBitmap(*Bitmap.FAlphaChannel, *alpha, w, h, ResampleFilter);
      sized.ReplaceAlphaChannel(std::move(alpha));
    }
    source = &sized;
  }
  // Starts far outside cannot show anything (and would wrap below).
  if (DstX <= -source->FWidth || DstY <= -source->FHeight || DstX >= FWidth || DstY >= FHeight) return;
  if (DstX < 0) SrcX -= DstX, w += DstX, DstX = 0;
  if (DstY < 0) SrcY -= DstY, h += DstY, DstY = 0;
  SrcX = std::max(SrcX, 0), SrcY = std::max(SrcY, 0);
  w = std::min({w, FWidth - DstX, source->FWidth - SrcX});
  h = std::min({h, FHeight - DstY, source->FHeight - SrcY});
  if (w <= 0 || h <= 0) return;
  Transparency = std::clamp(Transparency, 0, 255);
  Opacity = std::clamp(std::isfinite(Opacity) ? Opacity : 1.0, 0.0, 1.0);
  Operation = RenderOperationBuilt(Operation);
  const bool fourth = source->FPixelFormat == ie32RGB;
  TIEBitmap& destAlpha = AlphaChannel();
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int sx = SrcX + x, sy = SrcY + y, dx = DstX + x, dy = DstY + y;
      const int a = fourth ? source->ScanLine(sy)[std::ptrdiff_t{sx} * 4 + 3]
                           : source->FAlphaChannel ? source->FAlphaChannel->ScanLine(sy)[sx] : 255;
      const TRGB s = source->GetPixels(sx, sy), d = GetPixels(dx, dy);
      const double as = std::min(a, Transparency) / 255.0 * Opacity;
      const double ad = destAlpha.ScanLine(dy)[dx] / 255.0;
      const double beta = (1 - as) * ad, ao = as + beta;
      const TRGB c = CombineColors(Operation, s, d);
      const auto channel = [&](int cc, int dc) {
        return static_cast<std::uint8_t>(std::clamp<long>(std::lround((cc * as + dc * beta) / ao), 0, 255));
      };
      SetPixels(dx, dy, ao == 0 ? c : TRGB{channel(c.b, d.b), channel(c.g, d.g), channel(c.r, d.r)});
      destAlpha.ScanLine(dy)[dx] = static_cast<std::uint8_t>(std::lround(ao * 255));
    }
  }
  destAlpha.FFull = false;
  UnmapWorkingRow();
  destAlpha.UnmapWorkingRow();
  Changed();
}

}  // namespace imaging
