#pragma once
// Reading the page images of the toolkit's tests back into RGB pixels (PNG through libpng, PPM).
#include <png.h>

#include <fstream>
#include <string>
#include <vector>

namespace qvx::testing {

struct TRgbImage {
  int Width = 0;
  int Height = 0;
  std::vector<unsigned char> Pixels;  // RGB rows without padding
};

// The image of the PNG bytes; empty (0 x 0) when they are not a PNG.
inline TRgbImage DecodePng(const std::string& bytes)
{
  TRgbImage result;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return result;
  png.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) return result;
  result.Width = static_cast<int>(png.width);
  result.Height = static_cast<int>(png.height);
  result.Pixels = std::move(pixels);
  return result;
}

// The pixels of a binary PPM (P6, 255) as pdftoppm writes it.
inline TRgbImage ReadPpm(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int max = 0;
  TRgbImage image;
  in >> magic >> image.Width >> image.Height >> max;
  in.get();
  image.Pixels.resize(static_cast<std::size_t>(image.Width) * static_cast<std::size_t>(image.Height) * 3);
  in.read(reinterpret_cast<char*>(image.Pixels.data()), static_cast<std::streamsize>(image.Pixels.size()));
  return image;
}

// The size a PNG's header declares, without decoding it.
inline std::pair<long long, long long> PngSize(const std::string& bytes)
{
  if (bytes.size() < 24) return {0, 0};
  auto be32 = [&](std::size_t at) {
    long long v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  return {be32(16), be32(20)};
}

}  // namespace qvx::testing
