#pragma once
// The base types every part of the program shares.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvx {

// Text is UTF-16; positions and lengths count UTF-16 code units, 0-based.
using String = std::u16string;
using StringView = std::u16string_view;

// Bytes stay bytes end to end (raw message data, file contents, attachment data).
using RawByteString = std::string;
using TBytes = std::vector<std::uint8_t>;

using TStringList = std::vector<String>;

// A colour with red in the low byte (0x00BBGGRR).
using TColor = std::uint32_t;

struct TPoint {
  int X = 0;
  int Y = 0;
  bool operator==(const TPoint&) const = default;
};

struct TSize {
  int cx = 0;
  int cy = 0;
  bool operator==(const TSize&) const = default;
};

struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  bool operator==(const TRect&) const = default;
};

}  // namespace qvx
