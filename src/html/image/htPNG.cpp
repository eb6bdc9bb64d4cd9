#include "html/image/htPNG.h"

#include <span>

#include "html/image/htImageCodec.h"
#include "imaging/iePNGLib.h"

namespace html {

bool ReadPNG(const TBytes& Data, THtBitmapData& Res)
{
  THtBitmapData bitmap;
  imaging::TPNGReadResult result;
  const auto start = [&](const imaging::TPNGHeader& header) {
    bitmap = THtBitmapData(header.Width, header.Height, header.OutputBytes * 8);
    return true;
  };
  const auto row = [&](int y) { return bitmap.GetScanLine(y); };
  if (!imaging::DecodePNG(std::span<const std::uint8_t>(Data.data(), Data.size()), {}, start, row, result) ||
      !result.Complete)
    return false;
  Res = std::move(bitmap);
  return true;
}

bool WritePNG(const THtBitmapData& Bitmap, TBytes& Res)
{
  std::optional<THtBitmapData> converted;
  const THtBitmapData* source = EncodableBitmap(Bitmap, converted);
  if (!source) return false;
  const int bits = source->PixelBits();
  const imaging::TPNGInput input = bits == 8    ? imaging::TPNGInput::Gray8
                                   : bits == 24 ? imaging::TPNGInput::BGR24
                                                : imaging::TPNGInput::BGRA32;
  return imaging::EncodePNG(
      source->Width(), source->Height(), input, [&](int y) { return source->GetScanLine(y); }, {}, Res);
}

}  // namespace html
