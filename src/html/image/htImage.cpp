#include "html/image/htImage.h"

#include "html/canvas/htDrawObjects.h"
#include "html/fonts/htBitmapData.h"
#include "html/image/htGIF.h"
#include "html/image/htJPEG.h"
#include "html/image/htPNG.h"

namespace html {

namespace {

constexpr int kDefaultJPEGQuality = 75;

// A JPEG, PNG or GIF picture decoded by its own signature.
bool DecodeBySignature(const TBytes& Data, THtBitmapData& Res)
{
  switch (THtImage::SniffImageType(Data)) {
    case itJPEG:
      return ReadJPEG(Data, Res);
    case itPNG:
      return ReadPNG(Data, Res);
    case itGIF:
      return ReadGIF(Data, Res);
    default:
      return false;
  }
}

// PNG colour types with an alpha channel: grey with alpha (4), RGBA (6).
bool HasAlphaChannel(const TBytes& png)
{
  constexpr std::size_t kColorTypeOffset = 25;  // signature 8, IHDR length and type 8, width, height, depth
  return png.size() > kColorTypeOffset && (png[kColorTypeOffset] & 4) != 0;
}

}  // namespace

void THtImageConverter::MakeTransparent(TBytes& Data, String& Ext, std::uint32_t TransparentColor)
{
  if (TransparentColor == 0) return;
  const THtImageType type = THtImage::SniffImageType(Data);
  if ((type != itJPEG && type != itPNG) || (type == itPNG && HasAlphaChannel(Data))) return;
  THtBitmapData bitmap;
  if (!DecodeBySignature(Data, bitmap)) return;
  bitmap.Convertto32();
  const std::uint32_t key = TransparentColor & 0xFFFFFF;
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x)
      if ((bitmap.GetPixel(x, y) & 0xFFFFFF) == key) bitmap.SetPixel(x, y, key);
  TBytes png;
  if (!WritePNG(bitmap, png)) return;
  Data = std::move(png);
  if (type == itJPEG) Ext = u"PNG";
}

bool THtImageConverter::DecodeJPEG(const TBytes& Data, THtBitmapData& Res) { return ReadJPEG(Data, Res); }

bool THtImageConverter::DecodeJPEG2000(TBytes& Data)
{
  const THtImageDecodeProc decoder = THtDocumentConverter::GetDecoder(u"JPX");
  if (!decoder) return false;
  TBytes decoded;
  const bool done = decoder(Data, decoded);
  Data = std::move(decoded);
  return done;
}

bool THtImageConverter::DecodePNG(const TBytes& Data, THtBitmapData& Res) { return ReadPNG(Data, Res); }

bool THtImageConverter::DecodeGIF(const TBytes& Data, THtBitmapData& Res) { return ReadGIF(Data, Res); }

bool THtImageConverter::EncodePNG(const THtBitmapData& ABitmap, TBytes& Res) { return WritePNG(ABitmap, Res); }

bool THtImageConverter::EncodeJPEG(const THtBitmapData& ABitmap, TBytes& Res)
{
  return WriteJPEG(ABitmap, kDefaultJPEGQuality, Res);
}

bool THtImageConverter::CropToPNG(const TBytes& Data, const TRect& CropRect, TBytes& Res)
{
  THtBitmapData bitmap;
  if (!DecodeBySignature(Data, bitmap)) return false;
  bitmap.Crop(CropRect);
  return bitmap.Width() > 0 && bitmap.Height() > 0 && WritePNG(bitmap, Res);
}

void InitImageUnits() { THtDocumentConverter::RegisterImageConverter(std::make_shared<THtImageConverter>()); }

}  // namespace html
