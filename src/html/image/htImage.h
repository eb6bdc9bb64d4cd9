#pragma once
// The image service of the engine (IHtImageConverter): pictures decoded and
// encoded by the codecs of this library, without Qt, and HTML rendered into
// pictures. One instance serves the process; InitImageUnits registers it.
#include "html/canvas/htDocumentConverter.h"

namespace html {

class THtImageConverter : public IHtImageConverter {
public:
  void MakeTransparent(TBytes& Data, String& Ext, std::uint32_t TransparentColor) override;
  bool DecodeJPEG(const TBytes& Data, THtBitmapData& Res) override;
  bool DecodeJPEG2000(TBytes& Data) override;
  bool DecodePNG(const TBytes& Data, THtBitmapData& Res) override;
  bool DecodeGIF(const TBytes& Data, THtBitmapData& Res) override;
  bool EncodePNG(const THtBitmapData& ABitmap, TBytes& Res) override;
  // At libjpeg's default quality (75).
  bool EncodeJPEG(const THtBitmapData& ABitmap, TBytes& Res) override;
  bool CropToPNG(const TBytes& Data, const TRect& CropRect, TBytes& Res) override;
};

// The start-up list of the library: registers the image service.
void InitImageUnits();

}  // namespace html
