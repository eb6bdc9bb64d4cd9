#include "Converter/Mail/MailPicture.h"

#include "Converter/Mail/MimeTypes.h"
#include "html/canvas/htDocumentConverter.h"
#include "html/fonts/htBitmapData.h"

namespace qvx {

bool ReadMailPicture(TStream& Content, html::THtBitmapData& Bitmap)
{
  const std::shared_ptr<html::IHtImageConverter> service = html::THtDocumentConverter::ImageConverter();
  if (!service) return false;
  Content.SetPosition(0);
  const TDetectedImageFormat format = DetectImageFormat(Content);
  if (format != difJPEG && format != difPNG && format != difGIF) return false;
  Content.SetPosition(0);
  const RawByteString bytes = Content.ReadRest();
  const TBytes data(bytes.begin(), bytes.end());
  switch (format) {
    case difJPEG: return service->DecodeJPEG(data, Bitmap);
    case difPNG: return service->DecodePNG(data, Bitmap);
    default: return service->DecodeGIF(data, Bitmap);
  }
}

}  // namespace qvx
