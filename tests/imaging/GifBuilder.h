#pragma once
// Small GIF streams made by hand for the GIF tests: pixel data with a clear
// code before every pixel (4 colours, the code width stays 3 bits).
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace imaging::testing {

using TBytes = std::vector<std::uint8_t>;

inline void Put16(TBytes& out, int v)
{
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Pixel data of minimum code size 2 with a clear code before every pixel, so
// the code width stays 3 bits and no table entry is ever made.
inline TBytes PixelData(const std::vector<std::uint8_t>& indices)
{
  std::vector<int> codes;
  for (std::uint8_t p : indices) {
    codes.push_back(4);
    codes.push_back(p);
  }
  codes.push_back(5);
  TBytes packed;
  unsigned bits = 0, count = 0;
  for (int c : codes) {
    bits |= static_cast<unsigned>(c) << count;
    count += 3;
    for (; count >= 8; count -= 8, bits >>= 8)
      packed.push_back(static_cast<std::uint8_t>(bits));
  }
  if (count > 0) packed.push_back(static_cast<std::uint8_t>(bits));
  TBytes out{2};
  for (std::size_t at = 0; at < packed.size(); at += 255) {
    const std::size_t n = std::min<std::size_t>(255, packed.size() - at);
    out.push_back(static_cast<std::uint8_t>(n));
    out.insert(out.end(), packed.begin() + static_cast<std::ptrdiff_t>(at),
               packed.begin() + static_cast<std::ptrdiff_t>(at + n));
  }
  out.push_back(0);
  return out;
}

struct TGifBuilder {
  TBytes bytes;
  // Palette: red, green, blue bytes of 2 or 4 entries (black, white, red, blue by default).
  TGifBuilder(int Width, int Height, const TBytes& Palette = {0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 255},
              int Background = 0)
  {
    const std::string head = "GIF89a";
    bytes.assign(head.begin(), head.end());
    Put16(bytes, Width);
    Put16(bytes, Height);
    const std::uint8_t sizeBits = Palette.size() == 6 ? 0 : 1;
    bytes.insert(bytes.end(), {static_cast<std::uint8_t>(0x80 | sizeBits), static_cast<std::uint8_t>(Background), 0});
    bytes.insert(bytes.end(), Palette.begin(), Palette.end());
  }
  TGifBuilder& Comment(const std::string& Text)
  {
    bytes.insert(bytes.end(), {0x21, 0xFE, static_cast<std::uint8_t>(Text.size())});
    bytes.insert(bytes.end(), Text.begin(), Text.end());
    bytes.push_back(0);
    return *this;
  }
  TGifBuilder& Control(int Flags, int Delay, int Transparent)
  {
    bytes.insert(bytes.end(), {0x21, 0xF9, 4, static_cast<std::uint8_t>(Flags)});
    Put16(bytes, Delay);
    bytes.insert(bytes.end(), {static_cast<std::uint8_t>(Transparent), 0});
    return *this;
  }
  TGifBuilder& Image(int Left, int Top, int Width, int Height, const std::vector<std::uint8_t>& Indices,
                     bool Interlaced = false)
  {
    bytes.push_back(0x2C);
    for (int v : {Left, Top, Width, Height})
      Put16(bytes, v);
    bytes.push_back(Interlaced ? 0x40 : 0);
    const TBytes data = PixelData(Indices);
    bytes.insert(bytes.end(), data.begin(), data.end());
    return *this;
  }
  TBytes End()
  {
    bytes.push_back(0x3B);
    return bytes;
  }
};

}  // namespace imaging::testing
