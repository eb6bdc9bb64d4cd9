#pragma once
// The one glue to giflib: a GIF stream read record by record, the pixels of
// one selected image decoded, every other image skipped without decoding.
// The engine's GIF decoder and the GIF codec both read through here.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "imaging/ieTypes.h"

namespace imaging {

// A graphic control extension.
struct TGIFControl {
  bool Present = false;
  int Flags = 0;  // bit 0 transparency, bits 2 to 4 the disposal
  int DelayTime = 0;  // hundredths of a second
  int TransparentIndex = 0;
  bool HasTransparency() const { return Present && (Flags & 1) != 0; }
  int Disposal() const { return (Flags >> 2) & 7; }
};

struct TGIFFrame {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool Interlaced = false;
  bool LocalPalette = false;
  // The local colour table, else the global one (may be empty).
  std::vector<TRGB> Palette;
  int PaletteBits = 0;  // the table's size bits plus one
  // The extension that came after the image before it (none when another image came between).
  TGIFControl Control;
  // One palette index per pixel, rows in display order; pixels the data did
  // not reach are index 0.
  std::vector<std::uint8_t> Indices;
  // False when the data ended or broke inside the pixels, or the image is
  // refused by the picture guard (then no pixels were sized).
  bool Complete = false;
};

struct TGIFContent {
  std::string Version;  // the first six bytes, as "GIF89a"
  int ScreenWidth = 0, ScreenHeight = 0;
  int BackgroundIndex = 0, AspectByte = 0;
  std::vector<TRGB> GlobalPalette;
  int GlobalPaletteBits = 0;
  // Image descriptors met before the trailer, the end of the data or a break.
  int ImageCount = 0;
  // Each non-empty comment sub-block, up to its first zero byte.
  std::vector<std::string> Comments;
  bool FrameFound = false;
  TGIFFrame Frame;
};

// Reads the data from the start; the image numbered Index (0 first) is
// described and, with DecodePixels, decoded. False when the data are no GIF
// giflib opens; data that end without a trailer are read to their end.
bool ReadGIFContent(std::span<const std::uint8_t> Data, int Index, bool DecodePixels, TGIFContent& Out);

}  // namespace imaging
