#pragma once
// Pictures whose headers claim 16384 x 8191 pixels over a few bytes of data,
// one for each decoder, and a TIFF page of 1 x 1 pixel held in one 16384 x 8176
// tile: the picture guard's hostile cases, written byte by byte.
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/ieJPEGLib.h"
#include "support/MiniTiff.h"

namespace imaging::testing {

inline constexpr std::uint32_t kClaimedWidth = 16384, kClaimedHeight = 8191;

inline void PutLE(TBytes& Out, std::uint32_t Value, int Bytes)
{
  for (int i = 0; i < Bytes; ++i) Out.push_back(static_cast<std::uint8_t>(Value >> (8 * i)));
}

inline void PutBE(TBytes& Out, std::uint32_t Value, int Bytes)
{
  for (int i = Bytes - 1; i >= 0; --i) Out.push_back(static_cast<std::uint8_t>(Value >> (8 * i)));
}

// A 24-bit uncompressed BMP of 64 bytes: both headers (54) and 10 data bytes.
inline TBytes ClaimingBMP()
{
  TBytes b{'B', 'M'};
  PutLE(b, 64, 4);  // file size
  PutLE(b, 0, 4);
  PutLE(b, 54, 4);  // pixel data offset
  PutLE(b, 40, 4);  // info header size
  PutLE(b, kClaimedWidth, 4);
  PutLE(b, kClaimedHeight, 4);
  PutLE(b, 1, 2);   // planes
  PutLE(b, 24, 2);  // bits per pixel
  for (int i = 0; i < 6; ++i) PutLE(b, 0, 4);  // compression, size, resolution, colours
  b.resize(64, 0x7F);
  return b;
}

// A run-length true-colour TGA of 22 bytes: the 18-byte header and one run of
// 128 pixels.
inline TBytes ClaimingRLETGA()
{
  TBytes t{0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // no ID or colour map; type 10; origin 0, 0
  PutLE(t, kClaimedWidth, 2);
  PutLE(t, kClaimedHeight, 2);
  t.insert(t.end(), {24, 0x20});  // 24 bits a pixel, top row first
  t.insert(t.end(), {0xFF, 10, 20, 30});
  return t;
}

// A binary PPM whose data are 12 bytes.
inline TBytes ClaimingPPM()
{
  const std::string head = "P6\n" + std::to_string(kClaimedWidth) + " " + std::to_string(kClaimedHeight) + "\n255\n";
  TBytes p(head.begin(), head.end());
  p.resize(p.size() + 12, 0x40);
  return p;
}

inline TBytes Deflated(const TBytes& Raw)
{
  uLongf size = compressBound(static_cast<uLong>(Raw.size()));
  TBytes packed(size);
  compress(packed.data(), &size, Raw.data(), static_cast<uLong>(Raw.size()));
  packed.resize(size);
  return packed;
}

// An RGBA page (8 bits a sample, unassociated alpha) in one deflated strip of
// a few bytes.
inline TBytes ClaimingDeflateRGBATIFF()
{
  return WriteMiniTiff({static_cast<int>(kClaimedWidth), static_cast<int>(kClaimedHeight), 8, 8, 2,
                        {{277, 4}, {338, 2}}, Deflated(TBytes(4096, 0x80))});
}

// A GIF whose screen and image claim the size, with a two-colour palette and
// a few bytes of LZW data.
inline TBytes ClaimingGIF()
{
  const std::string head = "GIF89a";
  TBytes g(head.begin(), head.end());
  PutLE(g, kClaimedWidth, 2);
  PutLE(g, kClaimedHeight, 2);
  g.insert(g.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255});  // a global palette of 2 colours
  g.push_back(',');
  PutLE(g, 0, 4);  // left, top
  PutLE(g, kClaimedWidth, 2);
  PutLE(g, kClaimedHeight, 2);
  g.insert(g.end(), {0, 2, 3, 0x44, 0x01, 0x00, 0, ';'});  // code size 2; clear, 0, end; terminator
  return g;
}

// A real 8 x 8 grey JPEG whose frame header is made to claim the size.
inline TBytes ClaimingJPEG()
{
  const std::vector<std::uint8_t> grey(64, 0x80);
  TBytes jpeg;
  EncodeJPEG(8, 8, TJPEGInput::Gray8, [&](int) { return grey.data(); }, {}, jpeg);
  for (std::size_t at = 2; at + 9 < jpeg.size(); ++at)
    if (jpeg[at] == 0xFF && jpeg[at + 1] == 0xC0) {  // SOF0: length, precision, height, width
      jpeg[at + 5] = static_cast<std::uint8_t>(kClaimedHeight >> 8), jpeg[at + 6] = static_cast<std::uint8_t>(kClaimedHeight);
      jpeg[at + 7] = static_cast<std::uint8_t>(kClaimedWidth >> 8), jpeg[at + 8] = static_cast<std::uint8_t>(kClaimedWidth);
      break;
    }
  return jpeg;
}

// A grey PNG whose one IDAT holds a few deflated bytes.
inline TBytes ClaimingPNG()
{
  TBytes p{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const auto chunk = [&](const char* Type, const TBytes& Data) {
    PutBE(p, static_cast<std::uint32_t>(Data.size()), 4);
    TBytes body(Type, Type + 4);
    body.insert(body.end(), Data.begin(), Data.end());
    p.insert(p.end(), body.begin(), body.end());
    PutBE(p, static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))), 4);
  };
  TBytes header;
  PutBE(header, kClaimedWidth, 4);
  PutBE(header, kClaimedHeight, 4);
  header.insert(header.end(), {8, 0, 0, 0, 0});  // 8-bit grey, not interlaced
  chunk("IHDR", header);
  chunk("IDAT", Deflated(TBytes(64, 0)));
  chunk("IEND", {});
  return p;
}

// A 1 x 1 RGBA page whose one uncompressed tile is 16384 x 8176 pixels (the
// largest tile within the decode limit) and holds 4 bytes.
inline TBytes OnePixelInAHugeTile()
{
  return WriteMiniTiff({1, 1, 8, 1, 2, {{277, 4}, {338, 2}, {322, 16384}, {323, 8176}}, TBytes{10, 20, 30, 255}});
}

}  // namespace imaging::testing
