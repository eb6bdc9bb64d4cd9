#include "html/image/htJPEG.h"

#include <span>

#include "html/image/htImageCodec.h"
#include "imaging/ieJPEGLib.h"

namespace html {

bool ReadJPEG(const TBytes& Data, THtBitmapData& Res)
{
  THtBitmapData bitmap;
  imaging::TJPEGReadResult result;
  const auto start = [&](const imaging::TJPEGHeader& header) {
    bitmap = THtBitmapData(header.OutputWidth, header.OutputHeight, imaging::JPEGOutputBytes(header.Space) * 8);
    return true;
  };
  const auto row = [&](int y) { return bitmap.GetScanLine(y); };
  if (!imaging::DecodeJPEG(std::span<const std::uint8_t>(Data.data(), Data.size()), {}, start, row, result) ||
      !result.Complete)
    return false;
  if (bitmap.PixelBits() == 32) {
    if (result.Header.AdobeMarker) bitmap.InvertComponents();
    bitmap.CMYKtoRGBA();
  }
  Res = std::move(bitmap);
  return true;
}

bool WriteJPEG(const THtBitmapData& Bitmap, int Quality, TBytes& Res)
{
  std::optional<THtBitmapData> converted;
  const THtBitmapData* source = EncodableBitmap(Bitmap, converted);
  if (!source) return false;
  const int bits = source->PixelBits();
  const imaging::TJPEGInput input = bits == 8    ? imaging::TJPEGInput::Gray8
                                    : bits == 24 ? imaging::TJPEGInput::BGR24
                                                 : imaging::TJPEGInput::BGRX32;
  imaging::TJPEGWriteOptions options;
  options.Quality = Quality;
  return imaging::EncodeJPEG(
      source->Width(), source->Height(), input, [&](int y) { return source->GetScanLine(y); }, options, Res);
}

}  // namespace html
