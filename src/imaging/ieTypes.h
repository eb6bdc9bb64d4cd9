#pragma once
// Pixel formats, colour records and the small enumerations the image buffer,
// its conversions and the colour profiles share.
#include <cstdint>
#include <initializer_list>

namespace imaging {

// The order is the numbering CheckFormat counts down on.
enum TIEPixelFormat { ienull, ie1g, ie8p, ie8g, ie16g, ie24RGB, ie32f, ieCMYK, ie48RGB, ieCIELab, ie32RGB };
inline constexpr int kPixelFormatCount = ie32RGB + 1;

// Bits per pixel and channels of each format.
inline constexpr int IEBitsPerPixel[kPixelFormatCount] = {0, 1, 8, 8, 16, 24, 32, 32, 48, 24, 32};
inline constexpr int IEChannelsPerPixel[kPixelFormatCount] = {0, 1, 1, 1, 1, 3, 1, 4, 3, 3, 4};

// A set of pixel formats (one bit per format).
class TIEPixelFormatSet {
public:
  constexpr TIEPixelFormatSet() = default;
  constexpr TIEPixelFormatSet(std::initializer_list<TIEPixelFormat> Formats)
  {
    for (const TIEPixelFormat f : Formats) FBits |= 1u << f;
  }
  constexpr bool Has(TIEPixelFormat f) const { return (FBits >> f & 1u) != 0; }
  constexpr bool Empty() const { return FBits == 0; }

private:
  std::uint32_t FBits = 0;
};

#pragma pack(push, 1)
// Bytes blue, green, red: the layout of a 24-bit pixel.
struct TRGB {
  std::uint8_t b = 0, g = 0, r = 0;
  friend bool operator==(const TRGB&, const TRGB&) = default;
};
struct TRGBA {
  std::uint8_t b = 0, g = 0, r = 0, a = 0;
  friend bool operator==(const TRGBA&, const TRGBA&) = default;
};
// Words red, green, blue: the reverse of the 24-bit byte order.
struct TRGB48 {
  std::uint16_t r = 0, g = 0, b = 0;
  friend bool operator==(const TRGB48&, const TRGB48&) = default;
};
// Inks stored inverted: 255 is no ink.
struct TCMYK {
  std::uint8_t c = 0, m = 0, y = 0, k = 0;
  friend bool operator==(const TCMYK&, const TCMYK&) = default;
};
// L* x 2.55 as a byte, a* and b* as signed bytes.
struct TCIELab {
  std::uint8_t l = 0;
  std::int8_t a = 0, b = 0;
  friend bool operator==(const TCIELab&, const TCIELab&) = default;
};
#pragma pack(pop)
static_assert(sizeof(TRGB) == 3 && sizeof(TRGBA) == 4 && sizeof(TRGB48) == 6 && sizeof(TCMYK) == 4 &&
              sizeof(TCIELab) == 3);

// Pixel rows handed between colour spaces (the codecs' row converter and the
// colour profiles).
enum TIEColorSpace {
  iecmsRGB,       // red, green, blue bytes
  iecmsBGR,       // blue, green, red bytes (the 24-bit buffer)
  iecmsCMYK,      // four inverted ink bytes (255 = no ink)
  iecmsCMYK6,     // four ink bytes, not inverted, then two unused
  iecmsCIELab,    // L* x 2.55, signed a*, signed b*
  iecmsGray8,     // one byte
  iecmsRGB48,     // three little-endian words red, green, blue
  iecmsRGB48_SE,  // three big-endian words
  iecmsYCBCR,     // Y, Cb, Cr bytes
};

enum TIEDitherMethod { ieOrdered, ieThreshold, ieDithering };
enum TIELocation { ieMemory, ieFile, ieTBitmap };
enum TIEBitmapOrigin { ieboBOTTOMLEFT, ieboTOPLEFT };
enum TIEMemoryAllocator { iemaVCL, iemaSystem, iemaAuto };
enum TIEDataAccessItem : std::uint8_t { iedRead = 1, iedWrite = 2 };
enum TIEGradientDir { gdHorizontal, gdVertical };

// A colour as 0x00BBGGRR; a set high byte is carried as a fourth (alpha) byte.
using TColor = std::uint32_t;
inline constexpr TColor clWhite = 0x00FFFFFF;
inline constexpr TColor clBlack = 0;
inline constexpr TRGB ColorToRGB(TColor c)
{
  return {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c)};
}
inline constexpr TColor RGBToColor(TRGB c) { return TColor{c.r} | TColor{c.g} << 8 | TColor{c.b} << 16; }

}  // namespace imaging
