#pragma once
// JPEG encoding and decoding over libjpeg-turbo, for images the document
// re-encodes at a forced quality.
#include "pdf/pdfImages.h"

namespace pdf {

struct TRGBImage {
  int Width = 0, Height = 0;
  TBytes Pixels;  // red, green, blue per pixel, rows from the top
};

// Raises EPdfImageError for data libjpeg cannot read, and for pictures over
// kMaxJPEGPixels, which are refused before anything is allocated for them.
TRGBImage DecodeJPEG(const TBytes& jpeg);
// quality 1 to 100.
TBytes EncodeJPEG(const TRGBImage& image, int quality);

inline constexpr std::uint64_t kMaxJPEGPixels = 1u << 28;

}  // namespace pdf
