// Flips, turns and resampling of whole image buffers.
#include "imaging/ieProcess.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <type_traits>
#include <vector>

#include "imaging/ieBitmap.h"
#include "imaging/ieLimits.h"

namespace imaging {

TResampleFilter ResampleFilterBuilt(TResampleFilter Filter)
{
  switch (Filter) {
    case rfNone:
    case rfNearest:
    case rfWICNearestNeighbor: return rfNone;
    case rfTriangle:
    case rfHermite:
    case rfLinear:
    case rfFastLinear:
    case rfBilinear:
    case rfWICLinear: return rfFastLinear;
    case rfProjectBW:
    case rfProjectWB: return Filter;
    case rfBell:
    case rfBSpline:
    case rfLanczos3:
    case rfMitchell:
    case rfBicubic:
    case rfWICCubic:
    case rfWICFant: return rfLanczos3;
  }
  return rfNone;
}

namespace {

// Row addresses that stay valid together: taken once for memory and fragment
// storage, asked row by row (one mapped row at a time) for file storage and
// virtual buffers.
class TRows {
public:
  explicit TRows(TIEBitmap& Bitmap) : FBitmap(Bitmap)
  {
    if (Bitmap.IsVirtual() || !Bitmap.StorageFileName().empty()) return;
    FRows.resize(static_cast<std::size_t>(Bitmap.Height()));
    for (int r = 0; r < Bitmap.Height(); ++r) FRows[static_cast<std::size_t>(r)] = Bitmap.ScanLine(r);
  }
  std::uint8_t* operator[](int Row) { return FRows.empty() ? FBitmap.ScanLine(Row) : FRows[static_cast<std::size_t>(Row)]; }
  // Every row address stays valid while others are used.
  bool Stable() const { return !FRows.empty(); }

private:
  TIEBitmap& FBitmap;
  std::vector<std::uint8_t*> FRows;
};

bool Bit(const std::uint8_t* Row, int x) { return (Row[x >> 3] >> (7 - (x & 7)) & 1) != 0; }

void SetBit(std::uint8_t* Row, int x, bool Value)
{
  const auto mask = static_cast<std::uint8_t>(0x80 >> (x & 7));
  Row[x >> 3] = Value ? static_cast<std::uint8_t>(Row[x >> 3] | mask) : static_cast<std::uint8_t>(Row[x >> 3] & ~mask);
}

// Copies pixel sx of Src to pixel dx of Dst (Bytes per pixel, 0 for 1 bit).
void CopyPixel(const std::uint8_t* Src, int sx, std::uint8_t* Dst, int dx, int Bytes)
{
  if (Bytes == 0)
    SetBit(Dst, dx, Bit(Src, sx));
  else
    std::memcpy(Dst + std::ptrdiff_t{dx} * Bytes, Src + std::ptrdiff_t{sx} * Bytes, static_cast<std::size_t>(Bytes));
}

bool AllocateLike(TIEBitmap& Source, TIEBitmap& Dest, int Width, int Height, TIEPixelFormat Format)
{
  if (!Dest.Allocate(Width, Height, Format)) return false;
  if (Format == ie8p) Source.CopyPaletteTo(Dest);
  return true;
}

// ------------------------------------------------------------------ turns

// One pixel of N bytes (0: one bit) from column sx of Src to column dx of Dst.
template <int N>
void MovePixel(const std::uint8_t* Src, int sx, std::uint8_t* Dst, int dx)
{
  if constexpr (N == 0)
    SetBit(Dst, dx, Bit(Src, sx));
  else
    std::memcpy(Dst + std::ptrdiff_t{dx} * N, Src + std::ptrdiff_t{sx} * N, N);
}

// Whole quarter turns (Quarter 0..3, counter-clockwise) of pixels of N bytes.
// With rows that stay valid together, side turns go in bands of destination
// rows, so each source row is read in runs instead of one pixel at a time.
template <int N>
void TurnPixels(TRows& Src, TRows& Dst, int w, int h, int DestWidth, int DestHeight, int Quarter)
{
  // 90: (x, y) takes (w - 1 - y, x); 270: (y, h - 1 - x); 180: (w - 1 - x, h - 1 - y).
  const auto sourceRow = [&](int x, int y) { return Quarter == 0 ? y : Quarter == 2 ? h - 1 - y : Quarter == 1 ? x : h - 1 - x; };
  const auto sourceColumn = [&](int x, int y) { return Quarter == 0 ? x : Quarter == 2 ? w - 1 - x : Quarter == 1 ? w - 1 - y : y; };
  const int band = Quarter % 2 == 1 && Src.Stable() && Dst.Stable() ? 16 : 1;
  for (int y0 = 0; y0 < DestHeight; y0 += band) {
    const int y1 = std::min(y0 + band, DestHeight);
    if (band == 1) {
      std::uint8_t* out = Dst[y0];
      for (int x = 0; x < DestWidth; ++x) MovePixel<N>(Src[sourceRow(x, y0)], sourceColumn(x, y0), out, x);
      continue;
    }
    for (int x = 0; x < DestWidth; ++x) {
      const std::uint8_t* in = Src[sourceRow(x, y0)];
      for (int y = y0; y < y1; ++y) MovePixel<N>(in, sourceColumn(x, y), Dst[y], x);
    }
  }
}

bool QuarterTurn(TIEBitmap& Source, TIEBitmap& Dest, int Quarter)
{
  const int w = Source.Width(), h = Source.Height();
  const bool swap = Quarter % 2 == 1;
  if (!AllocateLike(Source, Dest, swap ? h : w, swap ? w : h, Source.PixelFormat())) return false;
  TRows src(Source), dst(Dest);
  const int dw = Dest.Width(), dh = Dest.Height();
  switch (Source.BitCount()) {
    case 1: TurnPixels<0>(src, dst, w, h, dw, dh, Quarter); break;
    case 8: TurnPixels<1>(src, dst, w, h, dw, dh, Quarter); break;
    case 16: TurnPixels<2>(src, dst, w, h, dw, dh, Quarter); break;
    case 24: TurnPixels<3>(src, dst, w, h, dw, dh, Quarter); break;
    case 32: TurnPixels<4>(src, dst, w, h, dw, dh, Quarter); break;
    default: TurnPixels<6>(src, dst, w, h, dw, dh, Quarter); break;
  }
  return true;
}

double CubicWeight(double t)
{
  // Keys' kernel with a = -0.5.
  t = std::fabs(t);
  if (t < 1) return (1.5 * t - 2.5) * t * t + 1;
  if (t < 2) return ((-0.5 * t + 2.5) * t - 4) * t + 2;
  return 0;
}

// Any angle. Samples outside the source take the background already in Dest.
void FreeTurn(TIEBitmap& Source, TIEBitmap& Dest, double Radians, TIEAntialiasMode Method,
              const std::function<void(int)>& OnProgress)
{
  const int w = Source.Width(), h = Source.Height();
  const double c = std::cos(Radians), s = std::sin(Radians);
  const bool bits = Source.PixelFormat() == ie1g;
  const int bytes = bits ? 0 : Source.BitCount() / 8;
  const bool bytesPerSample = Source.PixelFormat() == ie24RGB || Source.PixelFormat() == ie8g;
  if (bits || !bytesPerSample) Method = ierNone;
  const int taps = Method == ierNone ? 1 : Method == ierBicubic ? 4 : 2;
  TRows src(Source);
  std::vector<double> acc(static_cast<std::size_t>(std::max(bytes, 1)));
  for (int y = 0; y < Dest.Height(); ++y) {
    std::uint8_t* out = Dest.ScanLine(y);
    const double dy = y + 0.5 - Dest.Height() / 2.0;
    for (int x = 0; x < Dest.Width(); ++x) {
      const double dx = x + 0.5 - Dest.Width() / 2.0;
      const double sx = w / 2.0 + dx * c - dy * s - 0.5;
      const double sy = h / 2.0 + dx * s + dy * c - 0.5;
      if (taps == 1) {
        const auto ix = static_cast<int>(std::floor(sx + 0.5)), iy = static_cast<int>(std::floor(sy + 0.5));
        if (ix >= 0 && iy >= 0 && ix < w && iy < h) CopyPixel(src[iy], ix, out, x, bytes);
        continue;
      }
      const int x0 = static_cast<int>(std::floor(sx)) - (taps / 2 - 1);
      const int y0 = static_cast<int>(std::floor(sy)) - (taps / 2 - 1);
      if (x0 + taps <= 0 || y0 + taps <= 0 || x0 >= w || y0 >= h) continue;
      std::fill(acc.begin(), acc.end(), 0.0);
      std::uint8_t* target = out + std::ptrdiff_t{x} * bytes;
      for (int j = 0; j < taps; ++j) {
        const int yy = y0 + j;
        const double wy = taps == 2 ? 1 - std::fabs(sy - yy) : CubicWeight(sy - yy);
        const std::uint8_t* row = yy >= 0 && yy < h ? src[yy] : nullptr;
        for (int i = 0; i < taps; ++i) {
          const int xx = x0 + i;
          const double wx = taps == 2 ? 1 - std::fabs(sx - xx) : CubicWeight(sx - xx);
          const std::uint8_t* p = row && xx >= 0 && xx < w ? row + std::ptrdiff_t{xx} * bytes : target;
          for (int k = 0; k < bytes; ++k) acc[static_cast<std::size_t>(k)] += wx * wy * p[k];
        }
      }
      for (int k = 0; k < bytes; ++k)
        target[k] = static_cast<std::uint8_t>(std::clamp(std::lround(acc[static_cast<std::size_t>(k)]), 0L, 255L));
    }
    if (OnProgress) OnProgress(static_cast<int>(std::int64_t{y + 1} * 100 / Dest.Height()));
  }
}

// ------------------------------------------------------------- resampling

struct TTaps {
  std::vector<int> First, Count;
  std::vector<double> Weights;  // Out x Size
  int Size = 0;
};

double Sinc(double x)
{
  if (x == 0) return 1;
  x *= std::numbers::pi;
  return std::sin(x) / x;
}

double TriangleKernel(double x) { return std::max(0.0, 1 - std::fabs(x)); }
double LanczosKernel(double x) { return x > -3 && x < 3 ? Sinc(x) * Sinc(x / 3) : 0; }

// The weights of every output position: the kernel is widened by the
// reduction factor so that a reduction averages all the pixels it covers.
// Their number is linear in In + Out.
TTaps MakeTaps(int In, int Out, TResampleFilter Filter)
{
  const double support0 = Filter == rfLanczos3 ? 3 : 1;
  const auto kernel = Filter == rfLanczos3 ? LanczosKernel : TriangleKernel;
  const double scale = static_cast<double>(In) / Out, widen = std::max(scale, 1.0), support = support0 * widen;
  TTaps t;
  t.Size = static_cast<int>(std::ceil(support)) * 2 + 1;
  t.First.resize(static_cast<std::size_t>(Out));
  t.Count.resize(static_cast<std::size_t>(Out));
  t.Weights.assign(static_cast<std::size_t>(Out) * static_cast<std::size_t>(t.Size), 0.0);
  for (int x = 0; x < Out; ++x) {
    const double centre = (x + 0.5) * scale;
    const int first = std::max(static_cast<int>(centre - support + 0.5), 0);
    const int count = std::min({static_cast<int>(centre + support + 0.5), In}) - first;
    double* w = &t.Weights[static_cast<std::size_t>(x) * static_cast<std::size_t>(t.Size)];
    double total = 0;
    const int n = std::clamp(count, 0, t.Size);
    for (int i = 0; i < n; ++i) total += w[i] = kernel((i + first - centre + 0.5) / widen);
    if (total != 0)
      for (int i = 0; i < n; ++i) w[i] /= total;
    t.First[static_cast<std::size_t>(x)] = first;
    t.Count[static_cast<std::size_t>(x)] = n;
  }
  return t;
}

template <typename T>
T Narrow(double v)
{
  if constexpr (std::is_floating_point_v<T>) {
    return static_cast<T>(v);
  } else {
    constexpr double top = static_cast<double>(std::numeric_limits<T>::max());
    return static_cast<T>(std::clamp(std::floor(v + 0.5), 0.0, top));
  }
}

// Out pixel x = the weighted sum of the In pixels its taps cover, C channels each.
template <typename T, int C>
void ConvolvePixels(const T* In, T* Out, const TTaps& Taps)
{
  const auto outCount = static_cast<int>(Taps.First.size());
  for (int x = 0; x < outCount; ++x) {
    const double* w = &Taps.Weights[static_cast<std::size_t>(x) * static_cast<std::size_t>(Taps.Size)];
    const T* p = In + std::ptrdiff_t{Taps.First[static_cast<std::size_t>(x)]} * C;
    double sum[C] = {};
    for (int i = 0; i < Taps.Count[static_cast<std::size_t>(x)]; ++i, p += C)
      for (int c = 0; c < C; ++c) sum[c] += w[i] * p[c];
    for (int c = 0; c < C; ++c) Out[std::ptrdiff_t{x} * C + c] = Narrow<T>(sum[c]);
  }
}

// Every format has 1, 3 or 4 channels.
template <typename T>
void Convolve(const T* In, T* Out, int Channels, const TTaps& Taps)
{
  switch (Channels) {
    case 1: ConvolvePixels<T, 1>(In, Out, Taps); break;
    case 3: ConvolvePixels<T, 3>(In, Out, Taps); break;
    default: ConvolvePixels<T, 4>(In, Out, Taps); break;
  }
}

// Rows first into a memory intermediate of NewWidth x the source height, then
// columns into Dest.
template <typename T>
bool ConvolveBitmap(TIEBitmap& Source, TIEBitmap& Dest, TResampleFilter Filter)
{
  const int channels = IEChannelsPerPixel[Source.PixelFormat()];
  const int w = Dest.Width(), h = Source.Height();
  if (!FitsCanvasLimit(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h))) return false;
  const TTaps across = MakeTaps(Source.Width(), w, Filter), down = MakeTaps(h, Dest.Height(), Filter);
  const std::ptrdiff_t stride = std::ptrdiff_t{w} * channels;
  std::vector<T> middle(static_cast<std::size_t>(stride) * static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y) {
    const T* in = reinterpret_cast<const T*>(Source.ScanLine(y));
    Convolve(in, middle.data() + y * stride, channels, across);
  }
  // Columns row by row: each output row sums its weighted intermediate rows.
  std::vector<double> sum(static_cast<std::size_t>(stride));
  for (int y = 0; y < Dest.Height(); ++y) {
    std::fill(sum.begin(), sum.end(), 0.0);
    const double* weights = &down.Weights[static_cast<std::size_t>(y) * static_cast<std::size_t>(down.Size)];
    for (int i = 0; i < down.Count[static_cast<std::size_t>(y)]; ++i) {
      const T* in = middle.data() + (down.First[static_cast<std::size_t>(y)] + i) * stride;
      for (std::ptrdiff_t k = 0; k < stride; ++k) sum[static_cast<std::size_t>(k)] += weights[i] * in[k];
    }
    T* out = reinterpret_cast<T*>(Dest.ScanLine(y));
    for (std::ptrdiff_t k = 0; k < stride; ++k) out[k] = Narrow<T>(sum[static_cast<std::size_t>(k)]);
  }
  return true;
}

void NearestStretch(TIEBitmap& Source, TIEBitmap& Dest)
{
  const int bytes = Source.PixelFormat() == ie1g ? 0 : Source.BitCount() / 8;
  std::vector<int> xlut(static_cast<std::size_t>(Dest.Width()));
  for (int x = 0; x < Dest.Width(); ++x)
    xlut[static_cast<std::size_t>(x)] = static_cast<int>(std::int64_t{x} * Source.Width() / Dest.Width());
  std::vector<std::uint8_t> row(static_cast<std::size_t>(Source.RowLen()));
  int loaded = -1;
  for (int y = 0; y < Dest.Height(); ++y) {
    const auto sy = static_cast<int>(std::int64_t{y} * Source.Height() / Dest.Height());
    if (sy != loaded) std::memcpy(row.data(), Source.ScanLine(sy), row.size());
    loaded = sy;
    std::uint8_t* out = Dest.ScanLine(y);
    for (int x = 0; x < Dest.Width(); ++x) CopyPixel(row.data(), xlut[static_cast<std::size_t>(x)], out, x, bytes);
  }
}

// The source span [First, End) that destination position i of Out covers.
void Span(int i, int In, int Out, int& First, int& End)
{
  First = static_cast<int>(std::int64_t{i} * In / Out);
  End = std::max(static_cast<int>(std::int64_t{i + 1} * In / Out), First + 1);
}

// 1-bit reductions that keep thin lines: a pixel takes Keep when its area
// holds it anywhere.
void Project(TIEBitmap& Source, TIEBitmap& Dest, bool Keep)
{
  std::vector<std::uint8_t> found(static_cast<std::size_t>(Dest.Width()));
  for (int y = 0; y < Dest.Height(); ++y) {
    std::fill(found.begin(), found.end(), std::uint8_t{0});
    int y0, y1;
    Span(y, Source.Height(), Dest.Height(), y0, y1);
    for (int sy = y0; sy < y1; ++sy) {
      const std::uint8_t* in = Source.ScanLine(sy);
      for (int x = 0; x < Dest.Width(); ++x) {
        int x0, x1;
        Span(x, Source.Width(), Dest.Width(), x0, x1);
        for (int sx = x0; sx < x1 && !found[static_cast<std::size_t>(x)]; ++sx)
          found[static_cast<std::size_t>(x)] = Bit(in, sx) == Keep;
      }
    }
    std::uint8_t* out = Dest.ScanLine(y);
    for (int x = 0; x < Dest.Width(); ++x) SetBit(out, x, found[static_cast<std::size_t>(x)] ? Keep : !Keep);
  }
}

}  // namespace

void FlipBitmap(TIEBitmap& Bitmap, TFlipDir Dir)
{
  if (Bitmap.IsEmpty()) return;
  if (Dir == fdVertical) {
    std::vector<std::uint8_t> keep(static_cast<std::size_t>(Bitmap.RowLen()));
    for (int top = 0, bottom = Bitmap.Height() - 1; top < bottom; ++top, --bottom) {
      std::uint8_t* a = Bitmap.GetRow(top);
      std::uint8_t* b = Bitmap.GetRow(bottom);
      std::memcpy(keep.data(), a, keep.size());
      std::memcpy(a, b, keep.size());
      std::memcpy(b, keep.data(), keep.size());
      Bitmap.FreeRow(top);
      Bitmap.FreeRow(bottom);
    }
    return;
  }
  const int bytes = Bitmap.PixelFormat() == ie1g ? 0 : Bitmap.BitCount() / 8;
  std::vector<std::uint8_t> row(static_cast<std::size_t>(Bitmap.RowLen()));
  for (int y = 0; y < Bitmap.Height(); ++y) {
    std::uint8_t* line = Bitmap.ScanLine(y);
    std::memcpy(row.data(), line, row.size());
    for (int x = 0; x < Bitmap.Width(); ++x) CopyPixel(row.data(), Bitmap.Width() - 1 - x, line, x, bytes);
  }
}

bool RotateBitmap(TIEBitmap& Source, TIEBitmap& Dest, double Angle, TIEAntialiasMode Method, TColor Background,
                  const std::function<void(int Percent)>& OnProgress)
{
  if (Source.IsEmpty() || !std::isfinite(Angle)) return false;
  double turn = std::fmod(Angle, 360.0);
  if (turn < 0) turn += 360;
  if (std::fmod(turn, 90.0) == 0) {
    const bool done = QuarterTurn(Source, Dest, static_cast<int>(turn / 90) % 4);
    if (done && OnProgress) OnProgress(100);
    return done;
  }
  const double radians = turn * std::numbers::pi / 180;
  const double w = Source.Width(), h = Source.Height();
  // A hair below the exact bounds so that rounding noise adds no column.
  const auto side = [](double v) { return static_cast<int>(std::ceil(v - 1e-6)); };
  const int nw = side(std::fabs(w * std::cos(radians)) + std::fabs(h * std::sin(radians)));
  const int nh = side(std::fabs(w * std::sin(radians)) + std::fabs(h * std::cos(radians)));
  if (!AllocateLike(Source, Dest, nw, nh, Source.PixelFormat())) return false;
  Dest.Fill(static_cast<double>(Background));
  FreeTurn(Source, Dest, radians, Method, OnProgress);
  return true;
}

bool ResampleBitmap(TIEBitmap& Source, TIEBitmap& Dest, int NewWidth, int NewHeight, TResampleFilter Filter)
{
  if (Source.IsEmpty()) return false;
  Filter = ResampleFilterBuilt(Filter);
  const TIEPixelFormat format = Source.PixelFormat();
  const bool projecting = Filter == rfProjectBW || Filter == rfProjectWB;
  if (projecting && format != ie1g) Filter = rfLanczos3;
  if (format == ie1g && (Filter == rfFastLinear || Filter == rfLanczos3)) {
    TIEBitmap colour(Source.Width(), Source.Height(), ie24RGB);
    colour.CopyAndConvertFormat(Source);
    return ResampleBitmap(colour, Dest, NewWidth, NewHeight, Filter);
  }
  if (!AllocateLike(Source, Dest, NewWidth, NewHeight, format)) return false;
  if (format == ie1g && Filter != rfNone) {
    Project(Source, Dest, Filter == rfProjectWB);
    return true;
  }
  if (Filter == rfNone || format == ie8p || format == ieCIELab || format == ie1g) {
    NearestStretch(Source, Dest);
    return true;
  }
  switch (format) {
    case ie16g:
    case ie48RGB: return ConvolveBitmap<std::uint16_t>(Source, Dest, Filter);
    case ie32f: return ConvolveBitmap<float>(Source, Dest, Filter);
    default: return ConvolveBitmap<std::uint8_t>(Source, Dest, Filter);
  }
}

}  // namespace imaging
