#include "html/image/htImageCodec.h"

namespace html {

const THtBitmapData* EncodableBitmap(const THtBitmapData& Bitmap, std::optional<THtBitmapData>& Converted)
{
  if (Bitmap.Width() <= 0 || Bitmap.Height() <= 0) return nullptr;
  switch (Bitmap.PixelBits()) {
    case 8:
    case 24:
    case 32:
      return &Bitmap;
    case 1:
    case 2:
    case 4:
    case 16:
    case 48:
      Converted = Bitmap;
      Converted->Convertto32();
      return &*Converted;
    default:
      return nullptr;
  }
}

}  // namespace html
