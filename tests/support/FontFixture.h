#pragma once
// A small TrueType font built with our own tables, and big-endian access to
// its bytes, for the font tests: two outlines mapped from "A" and "B".
#include <cstdint>
#include <optional>

#include "html/fonts/htOTFFont.h"

namespace qvx::testing {

inline std::uint32_t GetBE32(const html::TBytes& b, std::size_t at)
{
  return std::uint32_t{b.at(at)} << 24 | std::uint32_t{b.at(at + 1)} << 16 | std::uint32_t{b.at(at + 2)} << 8 | b.at(at + 3);
}

inline std::uint16_t GetBE16(const html::TBytes& b, std::size_t at)
{
  return static_cast<std::uint16_t>(b.at(at) << 8 | b.at(at + 1));
}

inline void PutBE32(html::TBytes& b, std::size_t at, std::uint32_t v)
{
  for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

inline void PutBE16(html::TBytes& b, std::size_t at, std::uint16_t v)
{
  b.at(at) = static_cast<std::uint8_t>(v >> 8);
  b.at(at + 1) = static_cast<std::uint8_t>(v);
}

// Where the directory record of a table starts in an sfnt (or a WOFF file).
inline std::optional<std::size_t> FindRecord(const html::TBytes& font, std::uint32_t tag, bool woff = false)
{
  const std::size_t first = woff ? 44 : 12, size = woff ? 20 : 16;
  const std::uint16_t count = GetBE16(font, woff ? 12 : 4);
  for (std::size_t i = 0; i < count; ++i)
    if (GetBE32(font, first + size * i) == tag) return first + size * i;
  return std::nullopt;
}

// The offset of a table's data in an sfnt.
inline std::size_t TableOffset(const html::TBytes& font, std::uint32_t tag)
{
  return GetBE32(font, FindRecord(font, tag).value() + 8);
}

// Glyph 0 empty, glyphs 1 and 2 with outlines of bodyBytes bytes each.
inline void BuildSmallFont(html::TOTFFont& font, std::size_t bodyBytes = 300)
{
  using namespace html;
  font.SetTrueType(true);
  font.head = font.NewTable<TOTFFontHeaderTable>();
  font.head->unitsPerEm = 1000;
  font.hhea = font.NewTable<TOTFHHeaderTable>();
  font.hhea->ascender = 800;
  font.hhea->descender = -200;
  font.maxp = font.NewTable<TOTFMaxProfileTable>();
  font.hmtx = font.NewTable<TOTFHMetricsTable>();
  font.hmtx->Metrics = {{500, 0}, {600, 10}, {700, 20}};
  font.loca = font.NewTable<TOTFLocaTable>();
  font.glyf = font.NewTable<TOTFGlyphTable>();
  font.glyf->Glyphs.resize(3);
  for (int i = 1; i < 3; ++i) {
    TOTFGlyph& g = font.glyf->Glyphs[i];
    g.Empty = false;
    g.numberOfContours = 1;
    g.xMax = static_cast<std::int16_t>(100 * i);
    g.yMax = 700;
    g.Body.assign(bodyBytes, 0);
  }
  font.cmap = font.NewTable<TOTFCMAPTable>();
  auto* map = static_cast<TCMAPFormat4Table*>(font.cmap->Add(std::make_unique<TCMAPFormat4Table>()));
  map->AddRange(u'A', u'B', 1);
  map->AddEndSegment();
  font.name = font.NewTable<TOTFNameTable>();
  font.name->RenameFamily(u"Small");
  font.post = font.NewTable<TOTFPostScriptTable>();
}

inline html::TBytes SmallFontBytes()
{
  html::TOTFFont font;
  BuildSmallFont(font);
  return font.SaveToBytes();
}

}  // namespace qvx::testing
