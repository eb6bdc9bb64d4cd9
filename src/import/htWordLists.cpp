#include "import/htWordLists.h"

#include <unordered_map>

#include "Common/xUnicode.h"
#include "import/base/htImportHelpers.h"
#include "import/base/htWordHelpers.h"

namespace html {

namespace {

constexpr std::size_t kLstfSize = 28;
constexpr std::size_t kLvlfSize = 28;
constexpr std::size_t kLfoSize = 16;
constexpr std::size_t kLfolvlSize = 8;

// One LVL at Pos (advanced): the LVLF, its paragraph then character
// properties, the number text. False when the LVLF does not fit.
bool ReadLevel(const RawByteString& Table, std::size_t& Pos, TWordListLevel& Level)
{
  if (Pos + kLvlfSize > Table.size()) return false;
  Level.Lvlf = Table.substr(Pos, kLvlfSize);
  const std::size_t chpx = WordByte(Level.Lvlf, 24);
  const std::size_t papx = WordByte(Level.Lvlf, 25);
  Pos += kLvlfSize;
  std::size_t at = Pos;
  ReadProperties(Level.Props, Table, at, false, papx);
  at = Pos + papx;
  ReadProperties(Level.Props, Table, at, false, chpx);
  Pos += papx + chpx;
  const std::size_t length = WordLE16(Table, Pos);
  Pos += 2;
  const std::size_t present = Pos < Table.size() ? (Table.size() - Pos) / 2 : 0;
  for (std::size_t i = 0; i < std::min(length, present); ++i) Level.NumberText += WordLE16(Table, Pos + 2 * i);
  Pos += 2 * length;
  return true;
}

}  // namespace

const TWordListLevel* TWordLists::LevelOf(std::size_t Override, int Ilvl) const
{
  if (Override >= Overrides.size() || Ilvl < 0 || Ilvl > 8) return nullptr;
  const TWordListOverride& o = Overrides[Override];
  for (const TWordOverrideLevel& level : o.Levels)
    if (level.Ilvl == Ilvl && level.Formatted) return &level.Level;
  if (o.Format < 0) return nullptr;
  const TWordListFormat& format = Formats[static_cast<std::size_t>(o.Format)];
  if (static_cast<std::size_t>(Ilvl) >= format.LevelCount) return nullptr;
  return &Levels[format.FirstLevel + static_cast<std::size_t>(Ilvl)];
}

String MarkerContent(const String& NumberText, int NumberFormat)
{
  String content = u"\"";
  for (const char16_t c : NumberText) {
    if (c <= 5) {
      content += u"\" counter(list-item, " + ListStyleType(NumberFormat) + u") \"";
    } else {
      // The text goes into a CSS string inside a style element.
      content += CSSEscape(StringView(&c, 1));
    }
  }
  content += u"\"";
  for (std::size_t at = content.find(u"\"\""); at != String::npos; at = content.find(u"\"\"")) content.erase(at, 2);
  const std::size_t first = content.find_first_not_of(u' ');
  const std::size_t last = content.find_last_not_of(u' ');
  return first == String::npos ? String() : content.substr(first, last - first + 1);
}

String TWordLists::MarkerRules() const
{
  String rules;
  for (std::size_t i = 0; i < Overrides.size(); ++i)
    for (int j = 0; j < 9; ++j) {
      const TWordListLevel* level = LevelOf(i, j);
      if (!level || level->NumberText.size() <= 2) continue;
      rules += u".lfm" + qvx::IntToStr(static_cast<long long>(i) + 1) + u"_" + qvx::IntToStr(j) +
               u" li::marker {content:" + MarkerContent(level->NumberText, level->NumberFormat()) + u"}";
    }
  return rules;
}

TWordLists ReadWordLists(const RawByteString& Table, std::size_t LstOffset, std::size_t LstLength,
                         std::size_t LfoOffset, std::size_t LfoLength)
{
  TWordLists lists;
  if (LstLength >= 2 && LstOffset < Table.size()) {
    const std::size_t count = std::min<std::size_t>(WordLE16(Table, LstOffset), (Table.size() - LstOffset) / kLstfSize);
    std::size_t pos = LstOffset + 2;
    for (std::size_t i = 0; i < count; ++i, pos += kLstfSize) {
      TWordListFormat format;
      format.Lsid = WordLE32(Table, pos);
      format.Simple = WordByte(Table, pos + 26) & 1;
      lists.Formats.push_back(format);
    }
    // The levels follow the list formats, 1 per simple list and 9 otherwise.
    for (TWordListFormat& format : lists.Formats) {
      format.FirstLevel = lists.Levels.size();
      for (std::size_t l = 0; l < (format.Simple ? 1u : 9u); ++l) {
        TWordListLevel level;
        if (!ReadLevel(Table, pos, level)) break;
        lists.Levels.push_back(std::move(level));
        ++format.LevelCount;
      }
    }
  }
  if (LfoLength >= 4 && LfoOffset < Table.size()) {
    const std::size_t count = std::min<std::size_t>(WordLE32(Table, LfoOffset), (Table.size() - LfoOffset) / kLfoSize);
    std::size_t pos = LfoOffset + 4;
    std::unordered_map<std::uint32_t, int> formatOf;  // the first format of each lsid
    for (std::size_t f = 0; f < lists.Formats.size(); ++f) formatOf.emplace(lists.Formats[f].Lsid, static_cast<int>(f));
    std::vector<std::size_t> levelCounts;
    for (std::size_t i = 0; i < count; ++i, pos += kLfoSize) {
      TWordListOverride o;
      o.Lsid = WordLE32(Table, pos);
      if (const auto found = formatOf.find(o.Lsid); found != formatOf.end()) o.Format = found->second;
      levelCounts.push_back(WordByte(Table, pos + 12));
      lists.Overrides.push_back(std::move(o));
    }
    for (std::size_t i = 0; i < lists.Overrides.size() && pos < Table.size(); ++i) {
      pos += 4;
      for (std::size_t l = 0; l < levelCounts[i] && pos + kLfolvlSize <= Table.size(); ++l) {
        TWordOverrideLevel level;
        level.Ilvl = WordByte(Table, pos + 4) & 0x0F;
        const bool formatted = WordByte(Table, pos + 4) & 0x20;
        pos += kLfolvlSize;
        if (formatted) level.Formatted = ReadLevel(Table, pos, level.Level);
        lists.Overrides[i].Levels.push_back(std::move(level));
      }
    }
  }
  return lists;
}

}  // namespace html
