// Pixel access, fills, gradients and alpha operations of TIEBitmap, and the
// whole-image tests.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/ieBitmap.h"
#include "imaging/ieColorConv.h"

namespace imaging {
namespace {

constexpr int kMaxPixelBytes = 6;

struct TPixelBytes {
  std::uint8_t Bytes[kMaxPixelBytes] = {};
};

template <typename T>
TPixelBytes BytesOf(const T& Value)
{
  static_assert(sizeof(T) <= kMaxPixelBytes);
  TPixelBytes p;
  std::memcpy(p.Bytes, &Value, sizeof(T));
  return p;
}

// a x b / c in 64 bits, rounded half away from zero, -1 for c = 0: the rules
// of the platform's MulDiv.
int MulDiv(int a, int b, int c)
{
  if (c == 0) return -1;
  const std::int64_t product = std::int64_t{a} * b;
  std::int64_t result = product / c;
  const std::int64_t rest = product % c;
  if (2 * (rest < 0 ? -rest : rest) >= (c < 0 ? -std::int64_t{c} : c)) result += (product < 0) != (c < 0) ? -1 : 1;
  return static_cast<int>(result);
}

bool IsWhite(TRGB c) { return c.r == 255 && c.g == 255 && c.b == 255; }

// The run of bytes that holds the pixels of a row (not the alignment).
std::size_t UsedBytes(int Width, int BitCount) { return static_cast<std::size_t>((std::int64_t{Width} * BitCount + 7) / 8); }

}  // namespace

void FeatherAlphaRamp(std::uint8_t* Line, std::ptrdiff_t Stride, int Count, int Step)
{
  int v = 0;
  for (int i = 0; i < Count; ++i) {
    std::uint8_t& a = Line[i * Stride];
    if (v < a) {
      v = std::min(v + Step, 255);
      a = static_cast<std::uint8_t>(v);
    } else {
      v = a;
    }
  }
}

// ---------------------------------------------------------------- typed pixels

bool TIEBitmap::GetPixel1g(int x, int y) { return (ScanLine(y)[x >> 3] >> (7 - (x & 7)) & 1) != 0; }

void TIEBitmap::SetPixel1g(int x, int y, bool Value)
{
  std::uint8_t& b = ScanLine(y)[x >> 3];
  const auto mask = static_cast<std::uint8_t>(0x80 >> (x & 7));
  b = Value ? static_cast<std::uint8_t>(b | mask) : static_cast<std::uint8_t>(b & ~mask);
  if (!Value) FFull = false;
}

void TIEBitmap::SetPixel8(int x, int y, std::uint8_t Value)
{
  ScanLine(y)[x] = Value;
  if (Value != 255) FFull = false;
}

std::uint16_t TIEBitmap::GetPixel16g(int x, int y)
{
  std::uint16_t v;
  std::memcpy(&v, ScanLine(y) + 2 * x, 2);
  return v;
}

void TIEBitmap::SetPixel16g(int x, int y, std::uint16_t Value)
{
  std::memcpy(ScanLine(y) + 2 * x, &Value, 2);
  if (Value != 65535) FFull = false;
}

void TIEBitmap::SetPixel24RGB(int x, int y, TRGB Value)
{
  reinterpret_cast<TRGB*>(ScanLine(y))[x] = Value;
  if (!IsWhite(Value)) FFull = false;
}

void TIEBitmap::SetPixel32RGB(int x, int y, TRGBA Value)
{
  reinterpret_cast<TRGBA*>(ScanLine(y))[x] = Value;
  if (!IsWhite({Value.b, Value.g, Value.r})) FFull = false;
}

float TIEBitmap::GetPixel32f(int x, int y)
{
  float v;
  std::memcpy(&v, ScanLine(y) + 4 * x, 4);
  return v;
}

void TIEBitmap::SetPixel32f(int x, int y, float Value)
{
  std::memcpy(ScanLine(y) + 4 * x, &Value, 4);
  if (Value < 1) FFull = false;
}

void TIEBitmap::SetPixel48RGB(int x, int y, TRGB48 Value)
{
  reinterpret_cast<TRGB48*>(ScanLine(y))[x] = Value;
  if (Value.r != 65535 || Value.g != 65535 || Value.b != 65535) FFull = false;
}

TRGB TIEBitmap::GetPixels(int x, int y)
{
  switch (FPixelFormat) {
    case ie1g: {
      const std::uint8_t v = GetPixel1g(x, y) ? 255 : 0;
      return {v, v, v};
    }
    case ie8p: return GetPalette(GetPixel8(x, y));
    case ie8g: {
      const std::uint8_t v = GetPixel8(x, y);
      return {v, v, v};
    }
    case ie16g: {
      const auto v = static_cast<std::uint8_t>(GetPixel16g(x, y) >> 8);
      return {v, v, v};
    }
    case ie24RGB: return GetPixel24RGB(x, y);
    case ie32f: {
      const auto v = static_cast<std::uint8_t>(static_cast<int>(std::trunc(std::clamp(GetPixel32f(x, y), -1e6f, 1e6f) * 255)));
      return {v, v, v};
    }
    case ieCMYK: return CMYKToRGB(GetPixelCMYK(x, y));
    case ie48RGB: {
      const TRGB48 c = GetPixel48RGB(x, y);
      return {static_cast<std::uint8_t>(c.b >> 8), static_cast<std::uint8_t>(c.g >> 8), static_cast<std::uint8_t>(c.r >> 8)};
    }
    case ieCIELab: return CIELabToRGB(GetPixelCIELab(x, y));
    case ie32RGB: {
      const TRGBA c = GetPixel32RGB(x, y);
      return {c.b, c.g, c.r};
    }
    case ienull: break;
  }
  return {};
}

void TIEBitmap::SetPixels(int x, int y, TRGB Value)
{
  switch (FPixelFormat) {
    case ie1g: SetPixel1g(x, y, Value.r != 0 || Value.g != 0 || Value.b != 0); break;
    case ie8g: SetPixel8(x, y, GrayOf(Value)); break;
    case ie16g: SetPixel16g(x, y, static_cast<std::uint16_t>(GrayOf(Value) * 257)); break;
    case ie24RGB: SetPixel24RGB(x, y, Value); break;
    case ie32f: SetPixel32f(x, y, GrayOf(Value) / 255.0f); break;
    case ieCMYK: SetPixelCMYK(x, y, RGBToCMYK(Value)); break;
    case ie48RGB:
      SetPixel48RGB(x, y, {static_cast<std::uint16_t>(Value.r * 257), static_cast<std::uint16_t>(Value.g * 257),
                           static_cast<std::uint16_t>(Value.b * 257)});
      break;
    case ieCIELab: SetPixelCIELab(x, y, RGBToCIELab(Value)); break;
    case ie32RGB: SetPixel32RGB(x, y, {Value.b, Value.g, Value.r, 255}); break;
    case ie8p:
    case ienull: break;
  }
}

std::uint8_t TIEBitmap::GetAlpha(int x, int y) { return FIsAlpha ? GetPixel8(x, y) : AlphaChannel().GetPixel8(x, y); }

void TIEBitmap::SetAlpha(int x, int y, std::uint8_t Value)
{
  TIEBitmap& alpha = AlphaChannel();
  alpha.ScanLine(y)[x] = Value;
  if (Value != 255) alpha.FFull = false;
  Changed();
}

// ---------------------------------------------------------------- fills

bool TIEBitmap::ClampRect(int& x1, int& y1, int& x2, int& y2) const
{
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, FWidth - 1);
  y2 = std::min(y2, FHeight - 1);
  return x1 <= x2 && y1 <= y2 && !IsEmpty();
}

// The pixel a number stands for in this format: a level for gray and 1-bit
// formats, a colour (0x00BBGGRR, high byte as alpha) for colour formats.
std::vector<std::uint8_t> TIEBitmap::PatternOf(double Value) const
{
  TPixelBytes p;
  const auto color = static_cast<TColor>(static_cast<std::int64_t>(std::trunc(Value)));
  const TRGB rgb = ColorToRGB(color);
  switch (FPixelFormat) {
    case ie1g: p.Bytes[0] = Value != 0 ? 1 : 0; break;
    case ie8p:
    case ie8g: p.Bytes[0] = static_cast<std::uint8_t>(static_cast<std::int64_t>(std::trunc(Value))); break;
    case ie16g: p = BytesOf(static_cast<std::uint16_t>(static_cast<std::int64_t>(std::trunc(Value)))); break;
    case ie32f: p = BytesOf(static_cast<float>(Value)); break;
    case ie24RGB: p = BytesOf(rgb); break;
    case ieCMYK: p = BytesOf(RGBToCMYK(rgb)); break;
    case ie48RGB:
      p = BytesOf(TRGB48{static_cast<std::uint16_t>(rgb.r * 257), static_cast<std::uint16_t>(rgb.g * 257),
                         static_cast<std::uint16_t>(rgb.b * 257)});
      break;
    case ieCIELab: p = BytesOf(RGBToCIELab(rgb)); break;
    case ie32RGB: p = BytesOf(TRGBA{rgb.b, rgb.g, rgb.r, static_cast<std::uint8_t>(color >> 24)}); break;
    case ienull: break;
  }
  const int bytes = FPixelFormat == ie1g ? 1 : FBitCount / 8;
  return {p.Bytes, p.Bytes + bytes};
}

void TIEBitmap::WritePattern(std::uint8_t* Row, int x, const std::vector<std::uint8_t>& Pattern)
{
  if (FPixelFormat == ie1g) {
    const auto mask = static_cast<std::uint8_t>(0x80 >> (x & 7));
    Row[x >> 3] = Pattern[0] ? static_cast<std::uint8_t>(Row[x >> 3] | mask) : static_cast<std::uint8_t>(Row[x >> 3] & ~mask);
    return;
  }
  std::memcpy(Row + static_cast<std::size_t>(x) * Pattern.size(), Pattern.data(), Pattern.size());
}

void TIEBitmap::FillWith(int x1, int y1, int x2, int y2, const std::vector<std::uint8_t>& Pattern)
{
  // Whole rows of whole bytes go by one prepared row; others pixel by pixel.
  const std::uint8_t saved = FAccess;
  const bool wholeRows = x1 == 0 && x2 == FWidth - 1;
  if (wholeRows) FAccess = iedWrite;
  std::vector<std::uint8_t> prepared;
  for (int y = y1; y <= y2; ++y) {
    std::uint8_t* row = ScanLine(y);
    if (wholeRows && !prepared.empty()) {
      std::memcpy(row, prepared.data(), prepared.size());
      continue;
    }
    if (wholeRows && FPixelFormat == ie1g)
      std::memset(row, Pattern[0] ? 0xFF : 0, static_cast<std::size_t>(FRowLen));  // whole bytes, padding too
    else
      for (int x = x1; x <= x2; ++x) WritePattern(row, x, Pattern);
    if (wholeRows) prepared.assign(row, row + FRowLen);
  }
  UnmapWorkingRow();
  FAccess = saved;
}

void TIEBitmap::FillRect(int x1, int y1, int x2, int y2, double Value)
{
  if (ClampRect(x1, y1, x2, y2)) FillWith(x1, y1, x2, y2, PatternOf(Value));
  if (FIsAlpha) SyncFull();
  Changed();
}

void TIEBitmap::Fill(double Value)
{
  FillRect(0, 0, FWidth - 1, FHeight - 1, Value);
  const TRGB rgb = ColorToRGB(static_cast<TColor>(static_cast<std::int64_t>(std::trunc(Value))));
  switch (FPixelFormat) {
    case ie1g: FFull = Value != 0; break;
    case ie8p:
    case ie8g: FFull = Value == 255; break;
    case ie16g: FFull = Value == 65535; break;
    case ie32f: FFull = Value == 1; break;
    default: FFull = IsWhite(rgb); break;
  }
}

void TIEBitmap::Fill(TRGBA Value)
{
  if (FPixelFormat == ie32RGB) {
    const std::vector<std::uint8_t> pattern(reinterpret_cast<const std::uint8_t*>(&Value),
                                            reinterpret_cast<const std::uint8_t*>(&Value) + 4);
    if (!IsEmpty()) FillWith(0, 0, FWidth - 1, FHeight - 1, pattern);
    FFull = IsWhite({Value.b, Value.g, Value.r});
    Changed();
  } else {
    Fill(static_cast<double>(RGBToColor({Value.b, Value.g, Value.r})));
  }
  AlphaChannel().Fill(Value.a);
}

void TIEBitmap::GradientFill(double StartValue, double EndValue, TIEGradientDir Direction)
{
  GradientFillRect(0, 0, FWidth - 1, FHeight - 1, StartValue, EndValue, Direction);
}

void TIEBitmap::GradientFillRect(int x1, int y1, int x2, int y2, double StartValue, double EndValue,
                                 TIEGradientDir Direction)
{
  if (ClampRect(x1, y1, x2, y2)) {
    const int p0 = Direction == gdHorizontal ? x1 : y1, p1 = Direction == gdHorizontal ? x2 : y2;
    const bool colour = FPixelFormat != ie1g && FPixelFormat != ie8p && FPixelFormat != ie8g &&
                        FPixelFormat != ie16g && FPixelFormat != ie32f;
    // A one-pixel span takes the start value (no division by p1 - p0 = 0).
    const auto at = [p0, p1](int p, double start, double end) {
      if (p1 == p0) return static_cast<int>(std::trunc(start));
      return MulDiv(p - p0, static_cast<int>(std::trunc(end - start)), p1 - p0) + static_cast<int>(std::trunc(start));
    };
    const TRGB from = ColorToRGB(static_cast<TColor>(static_cast<std::int64_t>(StartValue)));
    const TRGB to = ColorToRGB(static_cast<TColor>(static_cast<std::int64_t>(EndValue)));
    const auto valueAt = [&](int p) -> double {
      if (!colour) return at(p, StartValue, EndValue);
      const TRGB c{static_cast<std::uint8_t>(at(p, from.b, to.b)), static_cast<std::uint8_t>(at(p, from.g, to.g)),
                   static_cast<std::uint8_t>(at(p, from.r, to.r))};
      return RGBToColor(c);
    };
    if (Direction == gdVertical) {
      for (int y = y1; y <= y2; ++y) FillWith(x1, y, x2, y, PatternOf(valueAt(y)));
    } else {
      std::vector<std::vector<std::uint8_t>> columns;
      for (int x = x1; x <= x2; ++x) columns.push_back(PatternOf(valueAt(x)));
      for (int y = y1; y <= y2; ++y) {
        std::uint8_t* row = ScanLine(y);
        for (int x = x1; x <= x2; ++x) WritePattern(row, x, columns[static_cast<std::size_t>(x - x1)]);
      }
      UnmapWorkingRow();
    }
  }
  if (FIsAlpha) SyncFull();
  Changed();
}

void TIEBitmap::AlphaFillRect(int x1, int y1, int x2, int y2, std::uint8_t Value)
{
  (FIsAlpha ? *this : AlphaChannel()).FillRect(x1, y1, x2, y2, Value);
}

void TIEBitmap::AlphaFillRect(int x1, int y1, int x2, int y2, double StartValue, double EndValue,
                              TIEGradientDir Direction)
{
  (FIsAlpha ? *this : AlphaChannel()).GradientFillRect(x1, y1, x2, y2, StartValue, EndValue, Direction);
}

// ---------------------------------------------------------------- alpha channel

std::unique_ptr<TIEBitmap> TIEBitmap::CreateAsAlphaChannel(int ImageWidth, int ImageHeight, TIELocation ImageLocation)
{
  auto alpha = std::make_unique<TIEBitmap>();
  alpha->FIsAlpha = true;
  alpha->FLocation = ImageLocation == ieTBitmap ? ieMemory : ImageLocation;
  alpha->Allocate(ImageWidth, ImageHeight, ie8g);
  alpha->Fill(255);
  return alpha;
}

TIEBitmap& TIEBitmap::AlphaChannel()
{
  if (FIsAlpha) return *this;
  if (!FAlphaChannel) FAlphaChannel = CreateAsAlphaChannel(FWidth, FHeight, FLocation);
  return *FAlphaChannel;
}

void TIEBitmap::RemoveAlphaChannel(bool Merge, TColor BackgroundColor)
{
  if (FIsAlpha || !FAlphaChannel) return;
  if (Merge && FPixelFormat == ie24RGB) {
    const TRGB bg = ColorToRGB(BackgroundColor);
    const auto blend = [](int c, int b, int a) {
      const int d = (c - b) * a;
      // floor of d / 256, also for negative d
      return static_cast<std::uint8_t>(b + (d >= 0 ? d / 256 : -((-d + 255) / 256)));
    };
    for (int y = 0; y < FHeight; ++y) {
      std::vector<std::uint8_t> alpha(FAlphaChannel->ScanLine(y), FAlphaChannel->ScanLine(y) + FWidth);
      TRGB* row = reinterpret_cast<TRGB*>(ScanLine(y));
      for (int x = 0; x < FWidth; ++x) {
        const int a = alpha[static_cast<std::size_t>(x)];
        row[x] = {blend(row[x].b, bg.b, a), blend(row[x].g, bg.g, a), blend(row[x].r, bg.r, a)};
      }
    }
    UnmapWorkingRow();
  }
  FAlphaChannel.reset();
  Changed();
}

void TIEBitmap::ReplaceAlphaChannel(std::unique_ptr<TIEBitmap> Value)
{
  if (Value.get() == FAlphaChannel.get()) return;
  if (Value) Value->FIsAlpha = true;
  FAlphaChannel = std::move(Value);
  Changed();
}

std::unique_ptr<TIEBitmap> TIEBitmap::DetachAlphaChannel(bool CreateIfNotExists)
{
  if (CreateIfNotExists && !FIsAlpha) AlphaChannel();
  return std::move(FAlphaChannel);
}

void TIEBitmap::FeatherAlphaEdges(int iFeatherDepth)
{
  if (FIsAlpha || !FAlphaChannel || FAlphaChannel->IsEmpty()) return;
  TIEBitmap& alpha = *FAlphaChannel;
  const int w = alpha.FWidth, h = alpha.FHeight;
  // The channel as one top-down block, written back at the end.
  std::vector<std::uint8_t> a(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y) std::memcpy(&a[static_cast<std::size_t>(y) * w], alpha.ScanLine(y), static_cast<std::size_t>(w));
  if (iFeatherDepth > 0) {
    const int step = 256 / iFeatherDepth;
    for (int y = 0; y < h; ++y) {
      std::uint8_t* line = &a[static_cast<std::size_t>(y) * w];
      FeatherAlphaRamp(line, 1, w, step);
      FeatherAlphaRamp(line + w - 1, -1, w, step);
    }
    for (int x = 0; x < w; ++x) {
      FeatherAlphaRamp(&a[static_cast<std::size_t>(x)], w, h, step);
      FeatherAlphaRamp(&a[static_cast<std::size_t>(h - 1) * w + x], -w, h, step);
    }
  }
  const std::vector<std::uint8_t> copy = a;
  const auto at = [&copy, w](int x, int y) { return int{copy[static_cast<std::size_t>(y) * w + x]}; };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t& v = a[static_cast<std::size_t>(y) * w + x];
      if (v == 0) continue;
      const int left = x > 0 ? at(x - 1, y) : 0, right = x < w - 1 ? at(x + 1, y) : 0;
      const int above = at(x, y > 0 ? y - 1 : y), below = at(x, y < h - 1 ? y + 1 : y);
      v = static_cast<std::uint8_t>((left + right + above + below) / 4);
    }
  for (int y = 0; y < h; ++y) std::memcpy(alpha.ScanLine(y), &a[static_cast<std::size_t>(y) * w], static_cast<std::size_t>(w));
  alpha.UnmapWorkingRow();
  alpha.FFull = false;
  Changed();
}

// ---------------------------------------------------------------- whole-image tests

bool TIEBitmap::EveryUsedByte(std::uint8_t Value)
{
  const std::size_t used = UsedBytes(FWidth, FBitCount);
  for (int y = 0; y < FHeight; ++y) {
    const std::uint8_t* row = ScanLine(y);
    if (std::any_of(row, row + used, [Value](std::uint8_t b) { return b != Value; })) return false;
  }
  return true;
}

void TIEBitmap::SyncFull() { FFull = EveryUsedByte(255); }

bool TIEBitmap::IsAllBlack() { return EveryUsedByte(0); }

bool TIEBitmap::IsGrayScale()
{
  switch (FPixelFormat) {
    case ie8p:
      return std::all_of(FPalette.begin(), FPalette.end(), [](TRGB c) { return c.r == c.g && c.g == c.b; });
    case ie24RGB:
    case ie32RGB:
    case ie48RGB:
      // Row by row: one mapping a row in file storage.
      for (int y = 0; y < FHeight; ++y) {
        const std::uint8_t* row = ScanLine(y);
        for (int x = 0; x < FWidth; ++x) {
          bool gray;
          if (FPixelFormat == ie48RGB) {
            const TRGB48 c = reinterpret_cast<const TRGB48*>(row)[x];
            gray = c.r == c.g && c.g == c.b;
          } else {
            const std::uint8_t* p = row + x * (FBitCount / 8);
            gray = p[0] == p[1] && p[1] == p[2];
          }
          if (!gray) return false;
        }
      }
      return true;
    default: return true;
  }
}

void TIEBitmap::AutoCalcBWValues()
{
  double black, white;
  switch (FPixelFormat) {
    case ie8g:
    case ie24RGB: black = 255, white = -255; break;
    case ie16g: black = 65535, white = -65535; break;
    case ie32f: black = 100000000, white = -100000000; break;
    default: return;
  }
  for (int y = 0; y < FHeight; ++y) {
    const std::uint8_t* row = ScanLine(y);
    const int count = FPixelFormat == ie24RGB ? FWidth * 3 : FWidth;
    for (int i = 0; i < count; ++i) {
      double v;
      if (FPixelFormat == ie16g) {
        std::uint16_t w;
        std::memcpy(&w, row + 2 * i, 2);
        v = w;
      } else if (FPixelFormat == ie32f) {
        float f;
        std::memcpy(&f, row + 4 * i, 4);
        v = f;
      } else {
        v = row[i];
      }
      black = std::min(black, v);
      white = std::max(white, v);
    }
  }
  FBlackValue = black;
  FWhiteValue = white;
}

}  // namespace imaging
