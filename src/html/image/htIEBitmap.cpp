#include "html/image/htIEBitmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/ieDib.h"

namespace html {

using imaging::TIEBitmap;
using imaging::TRGB;

void CopyFromBitmapData(TIEBitmap& Dest, const THtBitmapData& Source)
{
  const int bits = Source.PixelBits();
  const imaging::TIEPixelFormat format = bits == 1    ? imaging::ie1g
                                         : bits == 8  ? imaging::ie8g
                                         : bits == 32 ? imaging::ie32RGB
                                         : bits == 15 || bits == 16 || bits == 24 ? imaging::ie24RGB
                                                                                  : imaging::ienull;
  if (format == imaging::ienull || !Dest.Allocate(Source.Width(), Source.Height(), format)) return;
  const auto bytes = static_cast<std::size_t>(std::min<std::int64_t>(Dest.RowLen(), Source.Stride()));
  for (int y = 0; y < Source.Height(); ++y) {
    const std::uint8_t* in = Source.GetScanLine(y);
    std::uint8_t* out = Dest.ScanLine(y);
    if (bits != 15 && bits != 16) {
      std::memcpy(out, in, bytes);
      continue;
    }
    auto* pixels = reinterpret_cast<TRGB*>(out);
    for (int x = 0; x < Source.Width(); ++x) {
      const int v = in[2 * x] | in[2 * x + 1] << 8;
      const auto channel = [](int value) { return static_cast<std::uint8_t>(value); };
      pixels[x] = bits == 15 ? TRGB{channel((v & 31) << 3), channel((v >> 5 & 31) << 3), channel((v >> 10 & 31) << 3)}
                             : TRGB{channel((v & 31) << 3), channel((v >> 5 & 63) << 2), channel((v >> 11) << 3)};
    }
  }
  Dest.SetFull(false);
  Dest.Changed();
}

void CopyToBitmapData(TIEBitmap& Source, THtBitmapData& Dest)
{
  switch (Source.PixelFormat()) {
    case imaging::ieCMYK: throw imaging::EIEException(u"CMYK to TBitmap not supported");
    case imaging::ie48RGB: throw imaging::EIEException(u"RGB48 to TBitmap not supported");
    case imaging::ieCIELab: throw imaging::EIEException(u"CIELab to TBitmap not supported");
    case imaging::ienull: return;
    default: break;
  }
  const imaging::TIEPixelFormat format = Source.PixelFormat();
  const int bits = format == imaging::ie1g      ? 1
                   : format == imaging::ie32RGB ? 32
                   : format == imaging::ie8p || format == imaging::ie24RGB ? 24
                                                                           : 8;
  Dest = THtBitmapData(Source.Width(), Source.Height(), bits);
  const auto bytes = static_cast<std::size_t>(std::min<std::int64_t>(Source.RowLen(), Dest.Stride()));
  for (int y = 0; y < Source.Height(); ++y) {
    std::uint8_t* out = Dest.GetScanLine(y);
    switch (format) {
      case imaging::ie8p:
        for (int x = 0; x < Source.Width(); ++x) reinterpret_cast<TRGB*>(out)[x] = Source.GetPixels(x, y);
        break;
      case imaging::ie16g:
        for (int x = 0; x < Source.Width(); ++x) out[x] = static_cast<std::uint8_t>(Source.GetPixel16g(x, y) >> 8);
        break;
      case imaging::ie32f:
        for (int x = 0; x < Source.Width(); ++x)
          out[x] = static_cast<std::uint8_t>(std::clamp(std::trunc(Source.GetPixel32f(x, y) * 255.0f), 0.0f, 255.0f));
        break;
      default: std::memcpy(out, Source.ScanLine(y), bytes); break;
    }
  }
}

THtBitmapData ToBitmapDataWithMask(imaging::TIEBitmap& Source, imaging::TIEMask* Mask)
{
  THtBitmapData out;
  CopyToBitmapData(Source, out);
  if (!Mask) return out;
  out.Convertto32();
  for (int y = 0; y < out.Height(); ++y) {
    std::uint8_t* row = out.GetScanLine(y);
    for (int x = 0; x < out.Width(); ++x) row[4 * x + 3] = static_cast<std::uint8_t>(Mask->GetPixel(x, y));
  }
  return out;
}

}  // namespace html
