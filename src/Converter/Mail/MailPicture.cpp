/*
 * Decodes or measures message pictures, but only when an image converter is registered and the
 * data is detected as JPEG, PNG, GIF or BMP. The three public functions pass this same check
 * first, then rewind and read the whole stream into memory. None of them puts the stream position
 * back afterwards.
 */
#include "Converter/Mail/MailPicture.h"

#include <span>

#include "Converter/Mail/MimeTypes.h"
#include "html/canvas/htDocumentConverter.h"
#include "html/canvas/htImageHeader.h"
#include "html/fonts/htBitmapData.h"

namespace qvx {

namespace {

// The format of the picture when the service is there and decodes it; difNone else.
TDetectedImageFormat ServiceFormat(TStream& Content)
{
  // Tested before the stream is touched, so without a converter the position stays where it was.
  if (!html::THtDocumentConverter::ImageConverter()) return difNone;
  Content.SetPosition(0);
  const TDetectedImageFormat format = DetectImageFormat(Content);
  return format == difJPEG || format == difPNG || format == difGIF || format == difBMP ? format : difNone;
}

}  // namespace

bool ReadMailPicture(TStream& Content, html::THtBitmapData& Bitmap)
{
  const TDetectedImageFormat format = ServiceFormat(Content);
  if (format == difNone) return false;
  const std::shared_ptr<html::IHtImageConverter> service = html::THtDocumentConverter::ImageConverter();
  // Detection has read from the stream, so it is rewound again before the bytes are taken.
  Content.SetPosition(0);
  const RawByteString bytes = Content.ReadRest();
  const TBytes data(bytes.begin(), bytes.end());
  switch (format) {
    case difJPEG: return service->DecodeJPEG(data, Bitmap);
    case difPNG: return service->DecodePNG(data, Bitmap);
    case difBMP: return service->DecodeBMP(data, Bitmap);
    // ServiceFormat lets four formats through, so what is left here is difGIF.
    default: return service->DecodeGIF(data, Bitmap);
  }
}

bool ReadMailPictureSize(TStream& Content, int& Width, int& Height)
{
  if (ServiceFormat(Content) == difNone) return false;
  Content.SetPosition(0);
  const RawByteString bytes = Content.ReadRest();
  return html::ReadPictureSize({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, Width, Height);
}

bool MailPictureRefused(TStream& Content)
{
  if (ServiceFormat(Content) == difNone) return false;
  Content.SetPosition(0);
  const RawByteString bytes = Content.ReadRest();
  const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  int width = 0, height = 0;
  // Refused means the header gives a size but the checked read rejects it. A header that cannot be
  // read at all fails the first call and does not count as refused.
  return html::ReadDeclaredPictureSize(data, width, height) && !html::ReadPictureSize(data, width, height);
}

}  // namespace qvx
