#pragma once
// The list tables of a binary Word document: list formats (LSTF) with their
// levels (LVLF, properties and number text) and the list overrides (LFO with
// LFOLVL) that paragraphs name, and the marker rules their number texts make.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Common/xTypes.h"
#include "import/htWordProperties.h"

namespace html {

using qvx::String;

struct TWordListLevel {
  RawByteString Lvlf;  // 28 bytes
  String NumberText;   // characters 0..8 stand for the levels' numbers
  TWordPropertyList Props;

  std::int32_t StartAt() const { return static_cast<std::int32_t>(WordLE32(Lvlf, 0)); }
  int NumberFormat() const { return WordByte(Lvlf, 4); }
  bool IsBullet() const { return NumberFormat() == 23; }
};

struct TWordListFormat {
  std::uint32_t Lsid = 0;
  bool Simple = false;         // one level instead of nine
  std::size_t FirstLevel = 0;  // its first level in the document's level array
  std::size_t LevelCount = 0;  // the levels the file held for it
};

struct TWordOverrideLevel {
  bool Formatted = false;
  int Ilvl = 0;
  TWordListLevel Level;  // when formatted
};

struct TWordListOverride {
  std::uint32_t Lsid = 0;
  std::vector<TWordOverrideLevel> Levels;
  std::array<std::int32_t, 11> Counters{};
  int Format = -1;  // index into the formats; -1 when no format has the lsid
};

struct TWordLists {
  std::vector<TWordListFormat> Formats;
  std::vector<TWordListLevel> Levels;
  std::vector<TWordListOverride> Overrides;

  // The level format of Ilvl (0..8) of override Override: the override's own
  // when formatted, else its list format's; null when missing.
  const TWordListLevel* LevelOf(std::size_t Override, int Ilvl) const;
  // ".lfmI_J li::marker {content:...}" for each level whose number text is
  // longer than 2 characters; I counts overrides from 1.
  String MarkerRules() const;
};

// The list formats at fcPlfLst of Table (their levels follow them up to the
// end of the stream) and the overrides at fcPlfLfo; counts are cut to the
// bytes present.
TWordLists ReadWordLists(const RawByteString& Table, std::size_t LstOffset, std::size_t LstLength,
                         std::size_t LfoOffset, std::size_t LfoLength);

// The CSS content of a number text: quoted pieces, each level placeholder a
// counter of the level's style; empty quoted pairs left out.
String MarkerContent(const String& NumberText, int NumberFormat);

}  // namespace html
