#include "imaging/ieMetafilePicture.h"

#include <cstdint>

#include "imaging/ieFileFormats.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieSettings.h"

namespace imaging {

namespace {

TIEPictureOpener& Opener()
{
  static TIEPictureOpener opener;
  return opener;
}

}  // namespace

void RegisterPictureOpener(TIEPictureOpener Value) { Opener() = std::move(Value); }

const TIEPictureOpener& PictureOpener() { return Opener(); }

void MetafileRasterSize(int W, int H, int Width, int Height, int MaxSide, int& OutWidth, int& OutHeight)
{
  std::int64_t w = W, h = H;
  if (Width > 0 && Height > 0) {
    w = Width, h = Height;
  } else if (Width < 0 && Height > 0 && H > 0) {
    w = std::int64_t{W} * Height / H, h = Height;
  } else if (Height < 0 && Width > 0 && W > 0) {
    w = Width, h = std::int64_t{H} * Width / W;
  }
  if (MaxSide > 0 && (w > MaxSide || h > MaxSide)) {
    if (w >= h) {
      h = MaxSide * h / w, w = MaxSide;
    } else {
      w = MaxSide * w / h, h = MaxSide;
    }
  }
  OutWidth = static_cast<int>(w);
  OutHeight = static_cast<int>(h);
}

void SetMetafileParams(const IIEPicture& Picture, int Width, int Height, TIOParams& Params)
{
  Params.FileName.clear();
  Params.FileType = Picture.Kind() == TIEPictureKind::EMF ? ioEMF : ioWMF;
  Params.BitsPerSample = 8;
  Params.SamplesPerPixel = 3;
  Params.Width = Params.OriginalWidth = Width;
  Params.Height = Params.OriginalHeight = Height;
  Params.SetImageCount(1);
  const TIEImgKitGlobalSettings& g = IEGlobalSettings();
  Params.SetDpiX(g.DefaultDPIX);
  Params.SetDpiY(g.DefaultDPIY);
  Params.SetColorMap({});
}

}  // namespace imaging
