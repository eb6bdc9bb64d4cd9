#pragma once
// Vector pictures (WMF and EMF) as the load/save object sees them: a kind, a
// size in pixels and a drawing into 32-bit rows. The metafile interpreter
// implements it above this library and registers its opener at start-up, so
// imaging names none of its classes.
#include <functional>
#include <memory>

#include "Common/xStreams.h"

namespace imaging {

class TIEBitmap;
class TIOParams;

enum class TIEPictureKind { Other, WMF, EMF };

class IIEPicture {
public:
  virtual ~IIEPicture() = default;
  virtual TIEPictureKind Kind() const = 0;
  // The picture's own size in pixels.
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // Draws the whole picture stretched over Surface, an ie32RGB buffer whose
  // pixels the picture does not touch keep their value; false when it could
  // not be drawn.
  virtual bool Draw(TIEBitmap& Surface) = 0;
};

// Opens the picture at the stream's position; none for data it does not
// read. May raise for a damaged picture.
using TIEPictureOpener = std::function<std::unique_ptr<IIEPicture>(qvx::TStream& Stream)>;
void RegisterPictureOpener(TIEPictureOpener Opener);
// None before the interpreter registered its opener.
const TIEPictureOpener& PictureOpener();

// The raster size of a W x H picture asked for at Width x Height (both above
// 0: that size; one -1: the other side by the aspect ratio; else the own
// size), its longer side bounded by MaxSide.
void MetafileRasterSize(int W, int H, int Width, int Height, int MaxSide, int& OutWidth, int& OutHeight);

// The parameters of a picture without drawing it: file type 9 or 10, 8 bits
// by 3 samples, its size, the default resolution, no palette, no file name.
void SetMetafileParams(const IIEPicture& Picture, int Width, int Height, TIOParams& Params);

}  // namespace imaging
