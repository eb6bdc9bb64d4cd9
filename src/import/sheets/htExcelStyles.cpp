// The XLS importer's cell formats as CSS: one rule per XF record from its
// alignment, borders, fill, cell-format extension and font.
#include <algorithm>
#include <optional>
#include <set>
#include <utility>

#include "Common/xUnicode.h"
#include "html/base/htFastString.h"
#include "html/dom/htColors.h"
#include "import/base/htImportHelpers.h"
#include "import/base/htOfficeColors.h"
#include "import/base/htWordHelpers.h"
#include "import/sheets/htExcelDocument.h"

namespace html {

namespace {

// One border line as CSS words. Both pointers refer to string literals, so an entry can be passed
// around without copying.
struct TBorderStyle {
  const char16_t* Style;
  const char16_t* Width;
};

// Line styles 1..5; others draw nothing here.
const TBorderStyle* BorderStyle(int Style)
{
  // Entry 0 is line style 1, hence the lookup at Style - 1: style 5 takes entry 4, a solid 3px
  // line. The table is static because the returned pointer outlives the call.
  static constexpr TBorderStyle kStyles[] = {
      {u"solid", u"1px"}, {u"solid", u"2px"}, {u"dashed", u"1px"}, {u"dotted", u"1px"}, {u"solid", u"3px"}};
  return Style >= 1 && Style <= 5 ? &kStyles[Style - 1] : nullptr;
}

// Wrapping is written on every call, while an alignment code without a case writes nothing, so the
// value inherited from the parent XF stays.
void AlignmentStyle(const TExcelRecord& XF, TCSSStyleSet& Set)
{
  // Three fields share this byte: bits 0-2 horizontal, bit 3 wrapping, bits 4-6 vertical. For
  // example 0x1A gives 2 (center), wrapping on and 1 (middle).
  const std::uint8_t align = XF.Byte(6);
  switch (align & 7) {
  case 2: Set.SetValue(u"text-align", u"center"); break;
  case 3: Set.SetValue(u"text-align", u"right"); break;
  case 4: Set.SetValue(u"text-align", u"center"); break;
  case 5: Set.SetValue(u"text-align", u"justify"); break;
  default: break;
  }
  Set.SetValue(u"white-space", align & 8 ? u"pre-wrap" : u"nowrap");
  switch ((align >> 4) & 7) {
  case 0: Set.SetValue(u"vertical-align", u"top"); break;
  case 1: Set.SetValue(u"vertical-align", u"middle"); break;
  case 2: Set.SetValue(u"vertical-align", u"bottom"); break;
  default: break;
  }
  // An indent step is 10 pixels, so 3 gives 30px. Zero writes nothing and keeps an inherited
  // padding.
  if (const int indent = XF.Byte(8) & 0x0F) Set.SetValue(u"padding-left", qvx::IntToStr(indent * 10) + u"px");
}

}  // namespace

// Index 8 is the first entry of the workbook's own palette. Indexes below 8 or past its end fall
// back to the default palette, as does every index when the workbook has no palette.
String TExcelDocument::PaletteColorText(int Index) const
{
  if (Index >= 8 && static_cast<std::size_t>(Index - 8) < Palette.size())
    return ColorToCSSHex(Palette[static_cast<std::size_t>(Index - 8)]);
  return DefaultPaletteColorText(Index);
}

String TExcelDocument::GetStyle()
{
  TFastString fs(65535);
  fs.Add(kXLSSheetStyle);
  TCSSStyleSet set;
  for (std::size_t n = 0; n < XFRecords.size(); ++n) {
    // XFStyle adds to the set it is given, so without this the previous record's properties would
    // leak into the next rule.
    set.Clear();
    XFStyle(static_cast<int>(n), set);
    fs.Add(u".sheettable .x").Add(static_cast<std::int32_t>(n)).Add(u"{").Add(set.AsString()).Add(u"}\r\n");
  }
  return fs.AsString();
}

// Results are cached per XF, even though the method is const. The cache is reset only when its
// size differs from the XF count, so the XF, font, palette and theme data must be complete before
// the first call. An Index without a record adds nothing to Set.
void TExcelDocument::XFStyle(int Index, TCSSStyleSet& Set) const
{
  if (FXFStyles.size() != XFRecords.size()) FXFStyles.assign(XFRecords.size(), std::nullopt);
  // The parents first, each once: the chain up to the first XF already made
  // (or to an XF met before, when the chain comes back to it).
  std::vector<std::pair<int, const TExcelRecord*>> chain;
  std::set<int> visited;
  const TCSSStyleSet* made = nullptr;
  for (int n = Index; visited.insert(n).second;) {
    const TExcelRecord* xf = XFRecord(n);
    if (!xf) break;
    // Indexing is in range here because XFRecord has already accepted n and the cache is as long
    // as XFRecords.
    if (FXFStyles[static_cast<std::size_t>(n)]) {
      made = &*FXFStyles[static_cast<std::size_t>(n)];
      break;
    }
    chain.emplace_back(n, xf);
    // The parent index is the upper 12 bits: 0x0140 gives 20. Parent 0 ends the chain, so XF 0
    // passes nothing on to the records that name it.
    const int parent = xf->Word(4) >> 4;
    if (parent == 0) break;
    n = parent;
  }
  TCSSStyleSet set;
  if (made) set.Assign(*made);
  // Runs from the furthest ancestor down to Index, so that a child's values overwrite its
  // parent's. Each intermediate result is cached for the other XFs that share the ancestor.
  for (auto xf = chain.rbegin(); xf != chain.rend(); ++xf) {
    ApplyXF(xf->first, *xf->second, set);
    FXFStyles[static_cast<std::size_t>(xf->first)] = set;
  }
  for (const TCSSStyleSetRec& item : set.Items()) Set.SetValue(item.Name, item.Value);
}

// The order of steps decides which value wins: the extension's background and padding replace
// those of the plain fill and indent, and the font's superscript or subscript replaces the cell's
// vertical alignment.
void TExcelDocument::ApplyXF(int Index, const TExcelRecord& record, TCSSStyleSet& Set) const
{
  AlignmentStyle(record, Set);
  // Order is left, right, top, bottom, four bits each: a byte 10 of 0x21 means left style 1 and
  // right style 2. kSides below must keep this order.
  const int styles[4] = {record.Byte(10) & 0x0F, record.Byte(10) >> 4, record.Byte(11) & 0x0F, record.Byte(11) >> 4};
  // Two 7-bit colour indexes per word: 0x040A gives left 10 and right 8.
  const int colors[4] = {record.Word(12) & 0x7F, (record.Word(12) >> 7) & 0x7F, record.Word(14) & 0x7F,
                         (record.Word(14) >> 7) & 0x7F};
  const bool uniform = styles[0] == styles[1] && styles[0] == styles[2] && styles[0] == styles[3] &&
                       colors[0] == colors[1] && colors[0] == colors[2] && colors[0] == colors[3];
  // Four equal sides collapse into one shorthand property. If their common style has no entry in
  // the table, no border property is written.
  if (uniform) {
    if (const TBorderStyle* style = BorderStyle(styles[0])) {
      const String color = PaletteColorText(colors[0]);
      Set.SetValue(u"border", String(style->Style) + u" " + style->Width + (color.empty() ? u"" : u" " + color));
    }
  } else {
    static constexpr const char16_t* kSides[4] = {u"left", u"right", u"top", u"bottom"};
    for (int side = 0; side < 4; ++side) {
      const String prefix = String(u"border-") + kSides[side];
      if (const TBorderStyle* style = BorderStyle(styles[side])) {
        Set.SetValue(prefix + u"-style", style->Style);
        Set.SetValue(prefix + u"-width", style->Width);
      }
      if (styles[side] > 0) Set.SetValue(prefix + u"-color", u"black");
    }
    // A colour index of its own replaces black; the automatic colour (64)
    // has no text and leaves the colour to the style sheet's default.
    for (int side = 0; side < 4; ++side)
      if (styles[side] > 0 && colors[side] != 0)
        Set.SetValue(String(u"border-") + kSides[side] + u"-color", PaletteColorText(colors[side]));
  }
  // Any nonzero value in these five bits counts as a fill and becomes a flat background in the
  // colour of the low seven bits of word 18.
  if (record.Word(16) & 0x7C00) Set.SetValue(u"background-color", PaletteColorText(record.Word(18) & 0x7F));
  if (record.Word(16) & 0x0200)
    if (const TExcelRecord* ext = XFExtRecord(Index)) XFExtStyle(*ext, Set);
  if (const TExcelRecord* font = FontRecord(record.Word(0))) FontStyle(*font, Set);
}

void TExcelDocument::FontStyle(const TExcelRecord& Font, TCSSStyleSet& Set) const
{
  Set.SetValue(u"font-size", qvx::IntToStr(TwipsToPixels(Font.Word(0))) + u"px");
  const std::uint16_t flags = Font.Word(2);
  if (flags & 2) Set.SetValue(u"font-style", u"italic");
  if (flags & 8) Set.SetValue(u"text-decoration", u"line-through");
  if (flags & 0x20) Set.SetValue(u"text-shadow", u"2px 2px 2px #555");
  const String color = PaletteColorText(Font.Word(4));
  // A colour without text must not be written, so that the inherited one stays.
  if (!color.empty()) Set.SetValue(u"color", color);
  if (Font.Word(6) >= 700) Set.SetValue(u"font-weight", u"bold");
  if (Font.Byte(10) != 0) Set.SetValue(u"text-decoration", u"underline");
  switch (Font.Word(8)) {
  case 1: Set.SetValue(u"vertical-align", u"super"); break;
  case 2: Set.SetValue(u"vertical-align", u"sub"); break;
  default: break;
  }
  // A length in characters, not bytes. In BIFF8 byte 15 holds flags and the name starts at 16,
  // with bit 0 meaning two bytes per character; older files have no flag byte, so their name
  // starts at 15.
  const std::uint8_t count = Font.Byte(14);
  String name;
  if (!IsBIFF8) {
    name = BytesToASCII(TBytes(Font.Data.begin(), Font.Data.end()), 15, count);
  } else if (Font.Byte(15) & 1) {
    // Stops at the end of the data whatever the count says: a 20-byte record with count 5 yields
    // two characters.
    for (std::size_t i = 0; i < count && 16 + 2 * i + 1 < Font.Data.size(); ++i)
      name += static_cast<char16_t>(Font.Word(16 + 2 * i));
  } else {
    name = BytesToASCII(TBytes(Font.Data.begin(), Font.Data.end()), 16, count);
  }
  if (!name.empty()) Set.SetValue(u"font-family", u"'" + CSSEscape(name) + u"'");
}

void TExcelDocument::XFExtStyle(const TExcelRecord& XFExt, TCSSStyleSet& Set) const
{
  const std::uint16_t count = XFExt.Word(18);
  std::size_t at = 20;
  // Each property takes at least its 4-byte header, so the loop ends with the record.
  for (std::uint16_t i = 0; i < count && at + 4 <= XFExt.Data.size(); ++i) {
    const std::uint16_t type = XFExt.Word(at);
    const std::uint16_t size = XFExt.Word(at + 2);
    const std::size_t data = at + 4;
    if (type == 4) {
      const std::uint16_t colorType = XFExt.Word(data);
      // Only an untinted theme colour is applied below; with a tint, the background set earlier
      // stays.
      const std::int16_t tint = XFExt.SignedWord(data + 2);
      const std::uint32_t value = XFExt.DWord(data + 4);
      if (colorType == 1) {
        // The mask clears the top bit, so the index cannot turn negative in the cast.
        const String color = DefaultPaletteColorText(static_cast<int>(value & 0x7FFFFFFF));
        if (!color.empty()) Set.SetValue(u"background-color", color);
      } else if (colorType == 2) {
        // The file keeps red in the lowest byte, so red and blue change places: 0x00332211 becomes
        // 0xFF112233.
        Set.SetValue(u"background-color", ColorToCSSHex(0xFF000000u | (value & 0xFF) << 16 | (value & 0xFF00) |
                                                         ((value >> 16) & 0xFF)));
      } else if (colorType == 3 && value < ThemeColors.size() && tint == 0) {
        Set.SetValue(u"background-color", ColorToCSSHex(0xFF000000u | ThemeColors[value]));
      }
    } else if (type == 18) {
      Set.SetValue(u"padding-left", qvx::IntToStr(XFExt.Word(data) * 6) + u"px");
    }
    // The stored size includes the 4-byte header, so a property at 20 with size 20 is followed by
    // one at 40.
    at += std::max<std::uint16_t>(size, 4);
  }
}

// XFRecords holds positions in Records, not the records themselves. Null marks an index out of
// range, which ends the parent chain in XFStyle.
const TExcelRecord* TExcelDocument::XFRecord(int Index) const
{
  if (Index < 0 || static_cast<std::size_t>(Index) >= XFRecords.size()) return nullptr;
  return &Records[static_cast<std::size_t>(XFRecords[static_cast<std::size_t>(Index)])];
}

// Index 5 reads entry 4 and index 3 reads entry 3. Null means no such font, and ApplyXF then
// leaves the inherited font properties alone.
const TExcelRecord* TExcelDocument::FontRecord(int Index) const
{
  // BIFF has no font 4: indexes above it count one less.
  if (Index > 4) --Index;
  if (Index < 0 || static_cast<std::size_t>(Index) >= FFontRecords.size()) return nullptr;
  return &Records[static_cast<std::size_t>(FFontRecords[static_cast<std::size_t>(Index)])];
}

const TExcelRecord* TExcelDocument::XFExtRecord(int Index) const
{
  const auto found = FXFExtRecords.find(Index);
  return found == FXFExtRecords.end() ? nullptr : &Records[static_cast<std::size_t>(found->second)];
}

}  // namespace html
