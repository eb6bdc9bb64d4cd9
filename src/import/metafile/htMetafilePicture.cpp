#include "import/metafile/htMetafilePicture.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "Common/xByteOrder.h"
#include "html/canvas/htDocumentConverter.h"
#include "html/fonts/htBitmapData.h"
#include "imaging/ieBitmap.h"
#include "import/metafile/htEMFImage.h"

namespace html {

namespace {

using imaging::TIEPictureKind;

// The kinds the interpreter plays: an EMF header record, the placeable key,
// a plain WMF header (memory or disk type, nine words, version 0x300).
TIEPictureKind KindOf(const std::string& Data)
{
  if (Data.size() >= 44 && qvx::GetLE32(Data.data()) == 1 && qvx::GetLE32(Data.data() + 40) == 0x464D4520)
    return TIEPictureKind::EMF;
  if (Data.size() >= 22 && qvx::GetLE32(Data.data()) == 0x9AC6CDD7) return TIEPictureKind::WMF;
  const auto type = Data.size() >= 18 ? qvx::GetLE16(Data.data()) : 0;
  if ((type == 1 || type == 2) && qvx::GetLE16(Data.data() + 2) == 9 && qvx::GetLE16(Data.data() + 4) == 0x300)
    return TIEPictureKind::WMF;
  return TIEPictureKind::Other;
}

// Out over In by In's alpha (both 0 to 255).
std::uint8_t Over(std::uint32_t In, std::uint8_t Out, std::uint32_t Alpha)
{
  return static_cast<std::uint8_t>((In * Alpha + Out * (255 - Alpha) + 127) / 255);
}

class TMetafilePicture : public imaging::IIEPicture {
public:
  TMetafilePicture(std::string Data, TIEPictureKind Kind, int Width, int Height)
      : FData(std::move(Data)), FKind(Kind), FWidth(Width), FHeight(Height)
  {
  }
  TIEPictureKind Kind() const override { return FKind; }
  int Width() const override { return FWidth; }
  int Height() const override { return FHeight; }

  // The picture played again at the surface's size, painted on a page of
  // that size with nothing under it, and laid over the surface by its alpha.
  bool Draw(imaging::TIEBitmap& Surface) override
  {
    const auto service = THtDocumentConverter::ImageConverter();
    const int w = Surface.Width(), h = Surface.Height();
    const String svg = THtEMFImage::Render(FData, {0, 0, w, h}, u"display:block", false);
    TBytes png;
    THtBitmapData pixels;
    if (!service || svg.empty() ||
        !service->HTMLtoPNG(u"<style>@page {margin:0}</style><body style=\"margin:0\">" + svg + u"</body>", 0, 0, w, h,
                            {}, png, true) ||
        !service->DecodePNG(png, pixels))
      return false;
    pixels.Convertto32();
    if (pixels.Width() != w || pixels.Height() != h) return false;
    for (int y = 0; y < h; ++y) {
      auto* row = reinterpret_cast<imaging::TRGBA*>(Surface.ScanLine(y));
      for (int x = 0; x < w; ++x) {
        const std::uint32_t argb = pixels.GetPixel(x, y), a = argb >> 24;
        if (a == 0) continue;
        imaging::TRGBA& p = row[x];
        p.r = Over(argb >> 16 & 0xFF, p.r, a);
        p.g = Over(argb >> 8 & 0xFF, p.g, a);
        p.b = Over(argb & 0xFF, p.b, a);
        p.a = static_cast<std::uint8_t>(a + (p.a * (255 - a) + 127) / 255);
      }
    }
    return true;
  }

private:
  std::string FData;
  TIEPictureKind FKind;
  int FWidth, FHeight;
};

}  // namespace

std::unique_ptr<imaging::IIEPicture> OpenMetafilePicture(qvx::TStream& Stream)
{
  std::string data = Stream.ReadRest();
  const TIEPictureKind kind = KindOf(data);
  if (kind == TIEPictureKind::Other) return nullptr;
  // Played once for its size: a plain WMF has none before its window records.
  THtEMFImage image(data);
  if (image.GetHTML({}, {}).empty()) return nullptr;
  const TRect bounds = image.RenderedBounds();
  const auto side = [](std::int64_t A, std::int64_t B) {
    return static_cast<int>(std::min<std::int64_t>(std::llabs(B - A), 0x7FFFFFFF));
  };
  return std::make_unique<TMetafilePicture>(std::move(data), kind, side(bounds.Left, bounds.Right),
                                            side(bounds.Top, bounds.Bottom));
}

}  // namespace html
