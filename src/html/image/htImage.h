#pragma once
// The image service of the engine (IHtImageConverter): pictures decoded and
// encoded by the codecs of this library, without Qt, and HTML rendered into
// pictures. One instance serves the process; InitImageUnits registers it.
#include <mutex>

#include "html/canvas/htCanvasClass.h"
#include "html/canvas/htDocumentConverter.h"

namespace html {

class THtImageConverter : public IHtImageConverter {
public:
  void MakeTransparent(TBytes& Data, String& Ext, std::uint32_t TransparentColor) override;
  bool DecodeJPEG(const TBytes& Data, THtBitmapData& Res) override;
  bool DecodeJPEG2000(TBytes& Data) override;
  bool DecodePNG(const TBytes& Data, THtBitmapData& Res) override;
  bool DecodeGIF(const TBytes& Data, THtBitmapData& Res) override;
  // Through the imaging library's TIFF reader and the PNG glue.
  bool DecodeTiff(qvx::TStream& Data, std::vector<TBytes>& Res, std::size_t MaxPages) override;
  // Through the imaging library's BMP reader.
  bool DecodeBMP(const TBytes& Data, THtBitmapData& Res) override;
  bool EncodePNG(const THtBitmapData& ABitmap, TBytes& Res) override;
  // At libjpeg's default quality (75).
  bool EncodeJPEG(const THtBitmapData& ABitmap, TBytes& Res) override;
  bool CropToPNG(const TBytes& Data, const TRect& CropRect, TBytes& Res) override;
  // One call at a time (FSection); the document lays out on CanvasClass
  // with PagedMedia, else on its recording class, whose first page is then
  // played onto a bitmap of CanvasClass.
  bool HTMLtoPNG(StringView HTML, int MaxWidth, int MaxHeight, int PageWidth, int PageHeight,
                 const THtImageBytesEvent& OnGetImage, TBytes& Res, bool PagedMedia) override;
  // Measured by CanvasClass. Paged: the document's printed pages, each
  // played onto the SVG canvas.
  String HTMLtoSVG(StringView HTML, StringView Style, int Width, int Height, bool Paged) override;

  // The class documents are rendered on; nil: the default canvas class.
  const THtCanvasClass* CanvasClass = nullptr;

private:
  std::mutex FSection;
};

// The "JPX" decoder: a JPEG 2000 picture (JP2 file or code stream) to its
// colour samples as PDF's JPXDecode gives them, 8 bits a component,
// interleaved, rows top to bottom (imaging's OpenJPEG reader).
bool DecodeJPX(const TBytes& Data, TBytes& Res);

// The start-up list of the library: registers the image service and the
// "JPX" decoder.
void InitImageUnits();

}  // namespace html
