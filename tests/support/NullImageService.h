#pragma once
// An image service that converts nothing: every decoder and encoder answers
// false and the renderers answer nothing. Tests derive from it to watch the
// one call they care about, or register it as it is where the presence of a
// service is what matters.
#include <cstddef>
#include <vector>

#include "html/canvas/htDocumentConverter.h"

namespace qvx::testing {

class TNullImageService : public html::IHtImageConverter {
public:
  void MakeTransparent(TBytes&, String&, std::uint32_t) override {}
  bool DecodeJPEG(const TBytes&, html::THtBitmapData&) override { return false; }
  bool DecodeJPEG2000(TBytes&) override { return false; }
  bool DecodePNG(const TBytes&, html::THtBitmapData&) override { return false; }
  bool DecodeGIF(const TBytes&, html::THtBitmapData&) override { return false; }
  bool DecodeTiff(TStream&, std::vector<TBytes>&, std::size_t) override { return false; }
  bool DecodeBMP(const TBytes&, html::THtBitmapData&) override { return false; }
  bool EncodePNG(const html::THtBitmapData&, TBytes&) override { return false; }
  bool EncodeJPEG(const html::THtBitmapData&, TBytes&) override { return false; }
  bool HTMLtoPNG(StringView, int, int, int, int, const html::THtImageBytesEvent&, TBytes&, bool) override
  {
    return false;
  }
  String HTMLtoSVG(StringView, StringView, int, int, bool) override { return {}; }
  bool CropToPNG(const TBytes&, const html::TRect&, TBytes&) override { return false; }
};

}  // namespace qvx::testing
