#pragma once
// The one glue to libpng: PNG data decoded row by row into the caller's rows
// and rows encoded into PNG data. The engine's codec, the PDF code and the
// icon reader all go through here.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "imaging/ieTypes.h"

namespace imaging {

// The decoded form of the pixels.
// - Natural: gray without transparency 1 byte a pixel, colour without it 3
//   (blue, green, red), everything with alpha, a transparent colour or a
//   palette 4 (blue, green, red, alpha). 16-bit samples are scaled to 8.
// - BGRA, RGBA: always 4 bytes in that order.
// - Native: the samples as stored, rows of RowBytes: depths below 8 packed
//   (leftmost pixel in the high bits), palette indices as they are, 16-bit
//   samples least significant byte first; a tRNS chunk is not applied.
enum class TPNGForm { Natural, BGRA, RGBA, Native };

struct TPNGText {
  std::string Key, Value;
};

struct TPNGHeader {
  int Width = 0, Height = 0;
  int BitDepth = 0;
  int ColorType = 0;  // 0 gray, 2 truecolour, 3 indexed, 4 gray and alpha, 6 truecolour and alpha
  bool Interlaced = false;
  // The pHYs chunk, when its unit is the metre.
  bool HasResolution = false;
  std::uint32_t XPerMetre = 0, YPerMetre = 0;
  std::vector<TRGB> Palette;
  std::vector<std::uint8_t> PaletteAlpha;  // the tRNS chunk of an indexed picture
  bool Transparent = false;  // a tRNS chunk of any colour type
  bool HasBackground = false;
  TRGB Background{};
  std::vector<TPNGText> Texts;  // tEXt, zTXt and iTXt chunks before the pixels
  int OutputBytes = 0;  // bytes a pixel in the decoded form (Native below 8 bits: 1)
  std::size_t RowBytes = 0;  // bytes a decoded row
};

struct TPNGReadOptions {
  TPNGForm Form = TPNGForm::Natural;
  bool HeaderOnly = false;
};

struct TPNGReadResult {
  TPNGHeader Header;
  int Passes = 1;  // 7 for interlaced pictures
  int RowsRead = 0;  // rows over all passes
  bool Complete = false;  // every row of every pass was decoded
};

// Called once the header is read, before any pixel; false stops the work.
using TPNGStart = std::function<bool(const TPNGHeader&)>;
// Where row Row goes; an interlaced picture asks for each row once a pass,
// and the row must still hold what the earlier passes left there.
using TPNGRowTarget = std::function<std::uint8_t*(int Row)>;

// False when the data are no PNG libpng reads up to its pixels, the picture
// guard refuses the picture (from the header, before Start) or Start
// refuses; otherwise true, with Result telling how far the pixels came.
// Ancillary chunks are capped at kMaxPNGChunkBytes, their number at
// kMaxPNGChunks.
bool DecodePNG(std::span<const std::uint8_t> Data, const TPNGReadOptions& Options, const TPNGStart& Start,
               const TPNGRowTarget& Row, TPNGReadResult& Result);
bool ReadPNGHeader(std::span<const std::uint8_t> Data, TPNGForm Form, TPNGHeader& Header);

inline constexpr std::size_t kMaxPNGChunkBytes = 16u << 20;
inline constexpr std::uint32_t kMaxPNGChunks = 1000;

// The rows an encoder takes.
// Gray1: packed, leftmost pixel in the high bit, set bits white. Gray16: two
// bytes a sample, most significant first.
enum class TPNGInput { Gray8, BGR24, RGB24, BGRA32, RGBA32, Index8, Gray1, Gray16 };

// A bKGD chunk: the palette index for Index8, the gray level at the input's
// depth for the gray inputs, the colour for the others.
struct TPNGBackground {
  int Index = 0;
  std::uint16_t Gray = 0;
  TRGB Colour{};
};


// libpng's PNG_FILTER_* bits for TPNGWriteOptions::Filters (png.h stays in imaging).
constexpr int kPNGFilterNone = 0x08, kPNGFilterSub = 0x10, kPNGFilterUp = 0x20, kPNGFilterAvg = 0x40,
              kPNGFilterPaeth = 0x80, kPNGAllFilters = 0xF8;

struct TPNGWriteOptions {
  std::vector<TRGB> Palette;  // for Index8, at most 256
  std::vector<std::uint8_t> PaletteAlpha;  // a tRNS chunk for Index8
  bool Interlaced = false;
  int Compression = -1;  // zlib level, -1 for libpng's default
  std::uint32_t XPerMetre = 0, YPerMetre = 0;  // written when both are positive
  std::vector<TPNGText> Texts;
  std::optional<TPNGBackground> Background;
  int Filters = 0;  // PNG_FILTER_* bits for png_set_filter; 0 leaves libpng's choice
};

// The next row to encode; none stops the work (EncodePNG answers false).
using TPNGRowSource = std::function<const std::uint8_t*(int Row)>;

// False, Out unchanged, when a side is 0, a row is missing or libpng refuses.
// An interlaced picture asks for every row once a pass.
bool EncodePNG(int Width, int Height, TPNGInput Input, const TPNGRowSource& Row, const TPNGWriteOptions& Options,
               std::vector<std::uint8_t>& Out);

}  // namespace imaging
