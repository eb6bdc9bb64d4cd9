/*
 * Maps glyph names to Unicode through a hash table filled once from the glyph list text and not
 * changed afterwards. A lookup cuts the suffix after the first dot, splits the name into
 * components, and tries each one first in the table, then as a "uni" name, then as a "u" name.
 * GlyphNameToUnicode gathers UTF-16 units from the components, while GlyphNameToCode looks at the
 * first component alone and returns a whole code point.
 */
#include "html/fonts/htGlyphNames.h"

#include <optional>

#include "Common/xException.h"
#include "Common/xResources.h"

namespace html {

namespace {

bool IsHexDigit(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f'); }

// The value of a run of 1 to 8 hexadecimal digits; nothing when any other character is in it.
std::optional<std::uint32_t> ParseHex(StringView s)
{
  // Eight digits are the most that fit in 32 bits.
  if (s.empty() || s.size() > 8) return std::nullopt;
  std::uint32_t value = 0;
  for (char16_t c : s) {
    if (!IsHexDigit(c)) return std::nullopt;
    // Setting bit 0x20 folds A to F onto a to f, so "1F" gives 1 * 16 + 15 = 31.
    value = value * 16 + (c <= u'9' ? c - u'0' : (c | 0x20) - u'a' + 10);
  }
  return value;
}

// "uXXXX" to "uXXXXXX": a code point in 4 to 6 hexadecimal digits.
std::optional<std::uint32_t> ShortUnicodeName(StringView s)
{
  // The lengths count the leading u, so 5 to 7 characters mean 4 to 6 digits.
  if (s.size() < 5 || s.size() > 7 || s[0] != u'u') return std::nullopt;
  const auto value = ParseHex(s.substr(1));
  if (!value || *value > 0x10FFFF) return std::nullopt;
  return value;
}

bool IsUniName(StringView s) { return s.size() > 3 && s.substr(0, 3) == u"uni" && IsHexDigit(s[3]); }

// The name before a suffix such as ".sc".
StringView BaseName(StringView name) { return name.substr(0, name.find(u'.')); }

}  // namespace

TAdobeGlyphList::TAdobeGlyphList(std::string_view text)
{
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The text advances before any line is skipped, so the loop always ends.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const std::size_t semicolon = line.find(';');
    // Four characters must follow the semicolon: "A;0041" has its semicolon at 1 and just meets
    // the needed length of 6.
    if (semicolon == std::string_view::npos || line.size() < semicolon + 5) continue;
    const auto code = ParseHex(String(line.begin() + semicolon + 1, line.begin() + semicolon + 5));
    if (code) FCodes.emplace(String(line.begin(), line.begin() + semicolon), static_cast<std::uint16_t>(*code));
  }
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  // Added after the list, and emplace leaves an existing name alone, so a list entry wins over
  // these. Code 0x2D becomes "Char2D".
  for (std::uint16_t code = 0x20; code <= 0xFF; ++code)
    FCodes.emplace(String(u"Char") + kHex[code >> 4] + kHex[code & 15], code);
}

const TAdobeGlyphList& TAdobeGlyphList::Global()
{
  // Built by the first caller, so the resource must be registered before that call.
  static const TAdobeGlyphList list = [] {
    const auto data = qvx::FindResource(u"ADOBEGLYPH");
    QVX_ASSERT(data.has_value(), "The glyph list resource is not registered");
    return TAdobeGlyphList(*data);
  }();
  return list;
}

const std::uint16_t* TAdobeGlyphList::Find(StringView name) const
{
  const auto found = FCodes.find(String(name));
  return found == FCodes.end() ? nullptr : &found->second;
}

TGlyphNameUnicode TAdobeGlyphList::GlyphNameToUnicode(StringView name) const
{
  constexpr int kSlots = 6;
  std::uint16_t slots[kSlots] = {};
  int filled = 0;
  const auto put = [&](std::uint32_t v) {
    if (filled < kSlots) slots[filled++] = static_cast<std::uint16_t>(v);
  };
  StringView rest = BaseName(name);
  // A space separates components only when the name has no underscore.
  const char16_t separator = rest.find(u'_') != StringView::npos ? u'_' : u' ';
  while (!rest.empty()) {
    const std::size_t end = rest.find(separator);
    const StringView component = rest.substr(0, end);
    rest = end == StringView::npos ? StringView() : rest.substr(end + 1);
    if (const std::uint16_t* code = Find(component)) {
      put(*code);
    } else if (IsUniName(component)) {
      // Groups of four digits, one code unit each.
      for (std::size_t pos = 3; pos < component.size() && filled < 4; pos += 4)
        put(ParseHex(component.substr(pos, 4)).value_or(0));
    } else if (const auto value = ShortUnicodeName(component)) {
      if (*value > 0xFFFF) {
        // Splits into a surrogate pair; 0xD7C0 is 0xD800 less 0x40, the share of 0x10000. 0x1F600
        // gives 0xD7C0 + 0x7D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
        put(0xD7C0 + (*value >> 10));
        put(0xDC00 + (*value & 0x3FF));
      } else {
        put(*value);
      }
    } else {
      // An unknown component still takes a slot, as 0, so the others keep their positions.
      put(0);
    }
  }
  TGlyphNameUnicode result;
  result.FirstCode = filled ? slots[0] : 0;
  // A single unit leaves Text empty, and units past the fourth are dropped. "f_f_i" gives the text
  // "ffi" with FirstCode 0x66.
  if (filled > 1) result.Text.assign(slots, slots + std::min(filled, 4));
  return result;
}

std::uint32_t TAdobeGlyphList::GlyphNameToCode(StringView name) const
{
  StringView base = BaseName(name);
  base = base.substr(0, base.find_first_of(u"_ "));
  if (const std::uint16_t* code = Find(base)) return *code;
  // Takes the first four digits; further groups are ignored.
  if (IsUniName(base)) return ParseHex(base.substr(3, 4)).value_or(0);
  return ShortUnicodeName(base).value_or(0);
}

}  // namespace html
