#pragma once
// JPEG encoding and decoding over libjpeg-turbo, for images the document
// re-encodes at a forced quality.
#include "pdf/pdfImages.h"

namespace pdf {

struct TRGBImage {
  int Width = 0, Height = 0;
  TBytes Pixels;  // red, green, blue per pixel, rows from the top
};

// The pixel cap of JPEG pictures: 8192 x 8192, 192 MiB as RGB pixels.
inline constexpr std::uint64_t kMaxJPEGPixels = 1u << 26;

// Raises EPdfImageError for a picture over kMaxJPEGPixels.
void CheckJPEGPixels(std::uint64_t width, std::uint64_t height);
// Raises EPdfImageError for data libjpeg cannot read, and for pictures over
// kMaxJPEGPixels, which are refused before anything is allocated for them.
TRGBImage DecodeJPEG(const TBytes& jpeg);
// quality 1 to 100.
TBytes EncodeJPEG(const TRGBImage& image, int quality);

}  // namespace pdf
