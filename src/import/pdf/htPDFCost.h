#pragma once
// What drawing one PDF page may spend, in operators, and what each kind of
// work costs. A page is granted kBaseOperators plus kOperatorsPerByte for each
// raw (encoded) byte of its content: compression cannot buy operators, and a
// small file whose forms or glyphs draw each other many times over stops.
// Every operator spent is also a unit of the input's work budget.
#include <cstdint>

namespace html {

struct TPDFCost {
  static constexpr std::int64_t kBaseOperators = std::int64_t{1} << 22;
  static constexpr std::int64_t kOperatorsPerByte = 16;
  // Running a form, tiling pattern or glyph procedure: this and its bytes.
  static constexpr std::int64_t kFormRunCost = 256;
  // Decoding an inline image: this and its data bytes (its pixels are
  // bounded by them); content that runs again decodes it once a colour.
  static constexpr std::int64_t kInlineImageCost = 256;
  // Writing an embedded picture: one operator for this many of its bytes.
  static constexpr std::int64_t kImageBytesPerOperator = 16;

  // The operators of a page whose content streams hold RawBytes.
  static constexpr std::int64_t PageOperators(std::uint64_t RawBytes)
  {
    constexpr std::uint64_t kMaxRaw = std::uint64_t{1} << 40;
    return kBaseOperators + kOperatorsPerByte * static_cast<std::int64_t>(RawBytes < kMaxRaw ? RawBytes : kMaxRaw);
  }
};

}  // namespace html
