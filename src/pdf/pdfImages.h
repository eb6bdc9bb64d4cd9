#pragma once
// Image XObjects: JPEG data passed through as DCTDecode, RGB pixels (with an
// optional colour-key mask) and 8-bit palette images, deflated by the stream rule.
// A document with ForceJPEGCompression re-encodes JPEG pictures, and stores RGB
// pixels without a colour key, as JPEG at that quality.
#include <optional>

#include "pdf/pdfTypes.h"

namespace pdf {

class TPdfDocument;
struct TRGBImage;

QVX_DECLARE_EXCEPTION(EPdfImageError, EPdfInvalidValue);

class TPdfImage : public TPdfXObject {
public:
  // Registered with the document's cross-reference list; the answers stay owned by it.
  // JPEG data copied unchanged; its size comes from the frame header.
  static TPdfImage* FromJPEG(TPdfDocument& doc, const TBytes& jpeg);
  // Rows of red, green, blue from the top; colorKey (red in the low byte)
  // masks out pixels of exactly that colour.
  static TPdfImage* FromRGB(TPdfDocument& doc, int width, int height, const TBytes& rgb,
                            std::optional<std::uint32_t> colorKey = std::nullopt);
  // One byte per pixel indexing a palette of 256 RGB entries (768 bytes).
  static TPdfImage* FromIndexed(TPdfDocument& doc, int width, int height, const TBytes& indices,
                                const TBytes& palette);

  TPdfImage(TPdfObjectMgr* mgr, TPdfCompressionMethod compression, int width, int height);
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }

private:
  static TPdfImage* AddJPEG(TPdfDocument& doc, const TRGBImage& picture);
  static TPdfImage* AddDCT(TPdfDocument& doc, int width, int height, const TBytes& jpeg);

  int FWidth, FHeight;
};

// Width and height from a JPEG's start-of-frame marker; none when the data has none.
std::optional<std::pair<int, int>> JPEGSize(const TBytes& jpeg);

}  // namespace pdf
