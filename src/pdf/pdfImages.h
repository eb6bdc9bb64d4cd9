#pragma once
// Image XObjects: JPEG data passed through as DCTDecode in the colour space of
// its components, RGB pixels (with an optional colour-key mask) and 8-bit
// palette images, deflated by the stream rule. A document with
// ForceJPEGCompression re-encodes grey and colour JPEG pictures, and stores RGB
// pixels without a colour key, as JPEG at that quality, through the engine's
// JPEG codec (html/image). JPEG pictures the picture guard refuses for their
// bytes (imaging::FitsDataLimit) are refused before anything is decoded.
#include <optional>

#include "html/canvas/htImageHeader.h"
#include "pdf/pdfTypes.h"

namespace html {
class THtBitmapData;
}

namespace pdf {

class TPdfDocument;

QVX_DECLARE_EXCEPTION(EPdfImageError, EPdfInvalidValue);

using TJPEGHeader = html::TJpegFrame;

// The frame header and the markers up to the first scan; none when the data
// has no frame of 1, 3 or 4 components and a non-zero size.
std::optional<TJPEGHeader> ReadJPEGHeader(const TBytes& jpeg);

class TPdfImage : public TPdfXObject {
public:
  // Registered with the document's cross-reference list; the answers stay owned by it.
  // JPEG data copied unchanged (a CMYK picture also under a forced quality);
  // its size and colour space come from its markers.
  static TPdfImage* FromJPEG(TPdfDocument& doc, const TBytes& jpeg);
  // Rows of red, green, blue from the top; colorKey (red in the low byte)
  // masks out pixels of exactly that colour.
  static TPdfImage* FromRGB(TPdfDocument& doc, int width, int height, const TBytes& rgb,
                            std::optional<std::uint32_t> colorKey = std::nullopt);
  // One byte per pixel indexing a palette of 256 RGB entries (768 bytes).
  static TPdfImage* FromIndexed(TPdfDocument& doc, int width, int height, const TBytes& indices,
                                const TBytes& palette);
  // Decoded pixels: 8 bits as grey, 24 (blue, green, red) as RGB, 32 (ARGB)
  // as RGB whose alpha, when not every pixel is opaque, becomes a soft mask;
  // PDF/A-1 forbids soft masks, so there the pixels are laid over white.
  static TPdfImage* FromBitmap(TPdfDocument& doc, const html::THtBitmapData& picture);
  // A JPEG picture as its own data, a PNG or GIF (its first frame) from its
  // pixels; none for other formats and for pictures that cannot be read.
  static TPdfImage* FromPicture(TPdfDocument& doc, const TBytes& bytes);

  TPdfImage(TPdfObjectMgr* mgr, TPdfCompressionMethod compression, int width, int height);
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }

private:
  static TPdfImage* AddJPEG(TPdfDocument& doc, const html::THtBitmapData& picture);
  static TPdfImage* AddDCT(TPdfDocument& doc, const TJPEGHeader& header, const TBytes& jpeg);
  static TPdfImage* AddGray(TPdfDocument& doc, int width, int height, const TBytes& gray);

  int FWidth, FHeight;
};

}  // namespace pdf
