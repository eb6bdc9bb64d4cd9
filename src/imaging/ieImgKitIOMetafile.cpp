// TImgKitIO::ImportMetafile: a vector picture rasterised into the buffer
// through the picture opener the metafile interpreter registers; and the
// header-only read of the parameters-only path.
#include "imaging/ieBitmap.h"
#include "imaging/ieImgKitIO.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieMetafilePicture.h"
#include "imaging/ieSettings.h"

namespace imaging {

namespace {

// Red 0, green 1, blue 2, alpha 0: a pixel still of this colour after the
// drawing was not touched.
constexpr TRGBA kKeyColour{2, 1, 0, 0};

// The picture over Surface (ie32RGB): untouched pixels become Background with
// alpha 0, the rest opaque. Other pictures are drawn over Background. False
// when the picture could not be drawn.
bool Rasterise(IIEPicture& Picture, TIEBitmap& Surface, TColor Background)
{
  const TRGB back = ColorToRGB(Background);
  const bool metafile = Picture.Kind() != TIEPictureKind::Other;
  Surface.Fill(metafile ? kKeyColour : TRGBA{back.b, back.g, back.r, 255});
  if (!Picture.Draw(Surface)) return false;
  for (int y = 0; y < Surface.Height(); ++y) {
    auto* row = reinterpret_cast<TRGBA*>(Surface.ScanLine(y));
    for (int x = 0; x < Surface.Width(); ++x) {
      TRGBA& p = row[x];
      const bool untouched = metafile && p.r == kKeyColour.r && p.g == kKeyColour.g && p.b == kKeyColour.b;
      p = untouched ? TRGBA{back.b, back.g, back.r, 0} : TRGBA{p.b, p.g, p.r, 255};
    }
  }
  return true;
}

// The import proper over the object's public state; false with Aborting
// set for a picture that cannot be drawn, without for a size of 0 or no buffer.
bool ImportPicture(TImgKitIO& IO, qvx::TStream& Stream, int Width, int Height, bool WithAlpha)
{
  const TIEPictureOpener& open = PictureOpener();
  const std::unique_ptr<IIEPicture> picture = open ? open(Stream) : nullptr;
  if (!picture || picture->Width() <= 0 || picture->Height() <= 0) {
    IO.SetAborting(true);
    return false;
  }
  TIEBitmap* bitmap = IO.IEBitmap();
  if (Width == 0 || Height == 0 || !bitmap) return false;
  TIOParams& p = IO.OwnParams();
  p.ResetInfo(0);
  int w = 0, h = 0;
  MetafileRasterSize(picture->Width(), picture->Height(), Width, Height, IEGlobalSettings().MaxImageEMFSize, w, h);
  TIEBitmap surface;
  if (!surface.Allocate(w, h, ie32RGB)) {
    IO.SetAborting(true);
    return false;
  }
  SetMetafileParams(*picture, w, h, p);
  if (!Rasterise(*picture, surface, IO.Background())) {
    IO.SetAborting(true);
    return false;
  }
  bitmap->Allocate(w, h, ie24RGB);
  bitmap->CopyAndConvertFormat(surface);
  bitmap->RemoveAlphaChannel();
  if (WithAlpha) {
    TIEBitmap& alpha = bitmap->AlphaChannel();
    for (int y = 0; y < h; ++y) {
      const auto* from = reinterpret_cast<const TRGBA*>(surface.ScanLine(y));
      std::uint8_t* to = alpha.ScanLine(y);
      for (int x = 0; x < w; ++x) to[x] = from[x].a;
    }
  }
  bitmap->SetModified(false);
  return !IO.Aborting();
}

}  // namespace

bool TImgKitIO::ReadMetafileHeader(qvx::TStream& Stream)
{
  TIOParams& p = OwnParams();
  p.ResetInfo(0);
  std::unique_ptr<IIEPicture> picture;
  try {
    if (const TIEPictureOpener& open = PictureOpener()) picture = open(Stream);
  } catch (const std::exception&) {
    picture.reset();  // a damaged picture has no parameters either
  }
  fAborting = !picture;
  if (picture)
    SetMetafileParams(*picture, picture->Width(), picture->Height(), p);
  else
    p.FileType = 0;
  DoFinishWork();
  return picture != nullptr;
}

bool TImgKitIO::ImportMetafile(qvx::TStream& Stream, int Width, int Height, bool WithAlpha)
{
  SetAborting(false);
  try {
    const bool imported = ImportPicture(*this, Stream, Width, Height, WithAlpha);
    DoFinishWork();
    return imported;
  } catch (...) {
    DoFinishWork();
    throw;
  }
}

bool TImgKitIO::ImportMetafile(const qvx::String& FileName, int Width, int Height, bool WithAlpha)
{
  SetAborting(false);
  try {
    qvx::TFileStream stream(FileName, qvx::fmOpenRead);
    const bool imported = ImportPicture(*this, stream, Width, Height, WithAlpha);
    OwnParams().FileName = FileName;
    DoFinishWork();
    return imported;
  } catch (...) {
    DoFinishWork();
    throw;
  }
}

}  // namespace imaging
