#include "import/htWordTables.h"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "import/base/htWordHelpers.h"

namespace html {

namespace {

constexpr std::size_t kPageSize = 512;

// A NUL-terminated UTF-16 string at Position (the end of Bytes ends it too);
// Units is the number of characters before the NUL.
String ReadUtf16Z(const RawByteString& Bytes, std::size_t Position, std::size_t& Units)
{
  String text;
  for (std::size_t p = Position; p + 1 < Bytes.size(); p += 2) {
    const char16_t c = WordLE16(Bytes, p);
    if (c == 0) break;
    text.push_back(c);
  }
  Units = text.size();
  return text;
}

bool HasIdeographs(const String& Text)
{
  return std::any_of(Text.begin(), Text.end(),
                     [](char16_t c) { return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF); });
}

// Word names the KaiTi face in Chinese or with a suffix; the fonts carry one name.
String NormalizeFontName(const String& Name)
{
  if (Name.starts_with(u"\u6977\u4F53") || Name.starts_with(u"KaiTi")) return u"KaiTi";
  return Name;
}

void ReadStyle(TWordStyleItem& Item, const RawByteString& Std, std::size_t BaseInFile, bool Old, int CodePage)
{
  Item.Empty = false;
  Item.Base = WordSlice(Std, 0, 10);
  std::size_t p = 0;
  if (Old) {
    const std::size_t length = WordByte(Std, 8);
    Item.Name = CodePageToString(Std, CodePage, 9, static_cast<std::int64_t>(length));
    p = 9 + length + 1;
    p += p & 1;
  } else {
    p = 10;
    if (BaseInFile == 18) {
      Item.Post2000 = WordSlice(Std, 10, 8);
      p += 8;
    }
    const std::size_t count = WordLE16(Std, p);
    std::size_t units = 0;
    Item.Name = ReadUtf16Z(WordSlice(Std, p + 2, 2 * count), 0, units);
    p += 2 + 2 * count + 2;
  }
  const int kind = Item.Kind();
  for (int group = 0; group < Item.Cupx() && p < Std.size(); ++group) {
    const std::size_t size = WordLE16(Std, p);
    std::size_t q = p + 2;
    if (kind == 1 || kind == 2) {
      const bool withIstd = kind == 1 && group == 0;
      if (Old)
        ReadProperties6(Item.Props, Std, q, withIstd, size);
      else
        ReadProperties(Item.Props, Std, q, withIstd, size);
    }
    p += 2 + size + (size & 1);
  }
}

// What one entry of a formatting page holds, by kind of page.
struct TPageLayout {
  std::size_t EntrySize;  // 13 bytes per BxPap, 1 per character offset
  bool Paragraphs;
};

// The entry's own list: paragraph entries hold a word count and the style
// index, character entries a byte count.
void ReadPageEntry(TWordPropertyList& List, const RawByteString& Page, std::size_t Offset, bool Paragraphs)
{
  std::size_t pos = 2 * Offset;
  if (!Paragraphs) {
    const std::size_t size = WordByte(Page, pos);
    ++pos;
    ReadProperties(List, Page, pos, false, size);
    return;
  }
  const std::size_t cb = WordByte(Page, pos);
  std::size_t size = 0;
  if (cb == 0) {
    size = 2 * static_cast<std::size_t>(WordByte(Page, pos + 1));
    pos += 2;
  } else {
    size = 2 * cb - 1;
    pos += 1;
  }
  ReadProperties(List, Page, pos, true, size);
}

void ReadPages(const RawByteString& Table, std::size_t Offset, std::size_t Length, const RawByteString& Main,
               TWordFormatting& Formatting, const TPageLayout& Layout)
{
  const RawByteString plc = WordSlice(Table, Offset, Length);
  const std::size_t n = plc.size() >= 4 ? (plc.size() - 4) / 8 : 0;
  std::vector<TWordPara>& target = Layout.Paragraphs ? Formatting.Paragraphs : Formatting.Runs;
  std::unordered_set<std::uint32_t> seen;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t pn = WordLE32(plc, 4 * (n + 1) + 4 * i) & 0x3FFFFF;
    const std::size_t start = static_cast<std::size_t>(pn) * kPageSize;
    if (start + kPageSize > Main.size() || !seen.insert(pn).second) continue;
    const RawByteString page = Main.substr(start, kPageSize);
    // crun + 1 positions and crun entries must fit before the count byte.
    const std::size_t maxRuns = (kPageSize - 1 - 4) / (4 + Layout.EntrySize);
    const std::size_t crun = std::min<std::size_t>(WordByte(page, kPageSize - 1), maxRuns);
    std::array<TWordParaStyle*, 256> shared{};
    for (std::size_t j = 0; j < crun; ++j) {
      const std::uint8_t offset = WordByte(page, 4 * (crun + 1) + Layout.EntrySize * j);
      // A run without properties is a gap; a paragraph without them still
      // stands, with the default formatting.
      if (offset == 0 && !Layout.Paragraphs) continue;
      TWordParaStyle*& style = shared[offset];
      if (!style && offset == 0) {
        Formatting.ParaStyles.push_back(std::make_unique<TWordParaStyle>());
        style = Formatting.ParaStyles.back().get();
      } else if (!style) {
        Formatting.ParaStyles.push_back(std::make_unique<TWordParaStyle>());
        style = Formatting.ParaStyles.back().get();
        TWordPropertyList list;
        ReadPageEntry(list, page, offset, Layout.Paragraphs);
        if (list.Props.size() <= Formatting.PropertyBudget) {
          Formatting.PropertyBudget -= list.Props.size();
          style->Own = std::move(list);
        } else {
          style->Own.Istd = list.Istd;
        }
      }
      const auto fc = static_cast<std::int32_t>(WordLE32(page, 4 * j));
      const auto fcNext = static_cast<std::int32_t>(WordLE32(page, 4 * (j + 1)));
      target.push_back({fc, static_cast<std::int32_t>(static_cast<std::int64_t>(fcNext) - 1), style});
    }
  }
}

}  // namespace

TWordFonts ReadFontTable(const RawByteString& Bytes, std::size_t Offset, std::size_t Length)
{
  const RawByteString table = WordSlice(Bytes, Offset, Length);
  TWordFonts fonts;
  const std::size_t count = WordLE16(table, 0);
  std::size_t pos = 4;
  for (std::size_t i = 0; i < count && pos + 40 < table.size(); ++i) {
    TWordFont font;
    font.Ffn = WordSlice(table, pos, 39);
    std::size_t units = 0;
    font.Name = ReadUtf16Z(table, pos + 40, units);
    std::size_t next = pos + 40 + 2 * (units + 1);
    if (WordByte(table, pos + 5) != 0) {
      font.AltName = ReadUtf16Z(table, next, units);
      next += 2 * (units + 1);
      if (HasIdeographs(font.Name) && !HasIdeographs(font.AltName)) font.Name = font.AltName;
    }
    font.Name = NormalizeFontName(font.Name);
    fonts.push_back(std::move(font));
    pos = next;
  }
  return fonts;
}

TWordStyleSheet ReadStyleSheet(const RawByteString& Bytes, std::size_t Offset, std::size_t Length, bool Old,
                               int CodePage)
{
  const RawByteString table = WordSlice(Bytes, Offset, Length);
  TWordStyleSheet sheet;
  const std::size_t stshiSize = WordLE16(table, 0);
  sheet.Stshi = WordSlice(table, 2, std::min<std::size_t>(stshiSize, 18));
  const std::size_t cstd = WordLE16(sheet.Stshi, 0);
  const std::size_t baseInFile = WordLE16(sheet.Stshi, 2);
  std::size_t pos = 2 + stshiSize;
  // Every entry takes at least its 2-byte size, so the count is cut to the table.
  for (std::size_t i = 0; i < cstd && pos + 2 <= table.size(); ++i) {
    const std::size_t cbStd = WordLE16(table, pos);
    TWordStyleItem& item = sheet.Styles.emplace_back();
    if (cbStd != 0) ReadStyle(item, WordSlice(table, pos + 2, cbStd), baseInFile, Old, CodePage);
    pos += 2 + cbStd + (cbStd & 1);
  }
  return sheet;
}

void ReadParagraphPages(const RawByteString& Table, std::size_t Offset, std::size_t Length, const RawByteString& Main,
                        TWordFormatting& Formatting)
{
  ReadPages(Table, Offset, Length, Main, Formatting, {13, true});
}

void ReadCharacterPages(const RawByteString& Table, std::size_t Offset, std::size_t Length, const RawByteString& Main,
                        TWordFormatting& Formatting)
{
  ReadPages(Table, Offset, Length, Main, Formatting, {1, false});
}

void MergeParagraphStyles(TWordFormatting& Formatting, const TWordStyleSheet& Sheet,
                          const std::function<const RawByteString&()>& Data)
{
  // Each list of huge properties is read once, charged at its largest size.
  constexpr std::size_t kHugeListCost = 65536 / 3;
  std::unordered_set<const TWordParaStyle*> paragraphStyles;
  for (const TWordPara& para : Formatting.Paragraphs) paragraphStyles.insert(para.Style);
  for (const auto& owned : Formatting.ParaStyles) {
    TWordParaStyle& style = *owned;
    if (!paragraphStyles.count(&style)) continue;
    style.Effective = style.Own;
    std::vector<const TWordPropertyList*> chain;
    std::size_t added = 0;
    std::size_t istd = static_cast<std::size_t>(style.Own.Istd);
    for (int level = 0; level < 6 && istd != 0 && istd < Sheet.Styles.size(); ++level) {
      const TWordStyleItem& item = Sheet.Styles[istd];
      chain.push_back(&item.Props);
      added += item.Props.Props.size();
      const std::size_t base = static_cast<std::size_t>(item.IstdBase());
      if (base < 1 || base == istd) break;
      istd = base;
    }
    if (added > Formatting.PropertyBudget) continue;
    Formatting.PropertyBudget -= added;
    for (const TWordPropertyList* list : chain) PrependProperties(style.Effective, *list);
    const TWordProperty* huge = FindProperty(style.Effective, 0x6646);
    if (!huge || Formatting.PropertyBudget < kHugeListCost) continue;
    Formatting.PropertyBudget -= kHugeListCost;
    const std::int32_t istdKept = style.Effective.Istd;
    ReadPropertiesAt(style.Effective, OperandDWord(*huge), Data());
    style.Effective.Istd = istdKept;
  }
}

}  // namespace html
