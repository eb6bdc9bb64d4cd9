/*
 * Reads CMap streams into character maps, and compares or rewrites such maps. ParsePDFCMap passes
 * the tokens to a TCMapReader, which remembers the open section, collects operands until a pair or
 * triple is complete and then turns it into records. The code length known so far limits each
 * entry as it is read, and a last pass clips the whole map to the final length before it is
 * sorted. The other functions work on finished maps and leave their inputs unchanged.
 */
#include "import/pdf/htPDFCMap.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "import/pdf/htPDFObjects.h"

namespace html {

namespace {

// None is the state between sections, where operands are ignored.
enum class TSection : std::uint8_t { None, CodeSpace, BfChar, BfRange, CidChar, CidRange };

// One operand of a section: a string, a number, or an array of strings.
struct TItem {
  // With both flags false the item is a string; the reader sets at most one of them.
  RawByteString Bytes{};
  double Number = 0;
  bool IsNumber = false;
  std::vector<RawByteString> Array{};
  bool IsArray = false;
};

// The bytes are read high byte first, and those after the fourth are ignored: 01 02 gives 258. The
// length is lost here, so 41 and 00 41 give the same code, and code spaces must keep their byte
// count separately.
std::uint32_t CodeOf(const RawByteString& Bytes)
{
  std::uint32_t code = 0;
  for (std::size_t i = 0; i < Bytes.size() && i < 4; ++i) code = code << 8 | static_cast<std::uint8_t>(Bytes[i]);
  return code;
}

// UTF-16BE destination bytes as text, at most kMaxCMapLigature units.
String UnitsOf(const RawByteString& Bytes)
{
  // A lone byte is taken as a character of its own, while the odd last byte of a longer string is
  // dropped.
  String text;
  for (std::size_t i = 0; i + 1 < Bytes.size() && text.size() < kMaxCMapLigature; i += 2)
    text += static_cast<char16_t>(static_cast<std::uint8_t>(Bytes[i]) << 8 | static_cast<std::uint8_t>(Bytes[i + 1]));
  if (Bytes.size() == 1) text += static_cast<char16_t>(static_cast<std::uint8_t>(Bytes[0]));
  return text;
}

// The code point of a text that is one character; 0 for more or none.
std::uint32_t SingleCodePoint(const String& Text)
{
  // A surrogate pair is joined, so D83D DE00 gives 0x1F600. A lone surrogate gives 0, and so does
  // U+0000, which callers cannot tell from a text of several characters.
  if (Text.size() == 1 && (Text[0] < 0xD800 || Text[0] > 0xDFFF)) return Text[0];
  if (Text.size() == 2 && Text[0] >= 0xD800 && Text[0] < 0xDC00 && Text[1] >= 0xDC00 && Text[1] <= 0xDFFF)
    return 0x10000 + ((Text[0] - 0xD800u) << 10) + (Text[1] - 0xDC00u);
  return 0;
}

// Collects the operands of one section at a time. Begin opens or closes a section, Add takes its
// operands, and ClipToCodeSpace must run after the last of them, when the code length is final.
class TCMapReader {
public:
  THtCMap Map;

  void Add(TItem Item)
  {
    if (FSection == TSection::None) return;
    FItems.push_back(std::move(Item));
    // A code space, bfchar or cidchar entry has two operands and a range has three. Apply relies
    // on this count when it indexes FItems.
    const std::size_t arity = FSection == TSection::BfChar || FSection == TSection::CidChar || FSection == TSection::CodeSpace ? 2 : 3;
    if (FItems.size() < arity) return;
    Apply();
    FItems.clear();
  }
  void Begin(TSection Section)
  {
    // Clearing the items drops an incomplete entry, so its operands cannot shift the entries of
    // the next section.
    FSection = Section;
    FItems.clear();
  }
  // A code space read after some ranges (or a damaged one) can narrow the
  // codes: ranges read under the wider default are clipped or dropped here.
  void ClipToCodeSpace()
  {
    // With one-byte codes the limit is 255: a range 32 to 511 is cut to 32 to 255, and one
    // starting at 256 is dropped. The base stays valid because only the end of a range moves.
    const std::uint32_t limit = MaxCode();
    THtCMap clipped;
    clipped.CodeSpaceBytes = FCodeBytes;
    clipped.CodeSpaces = std::move(Map.CodeSpaces);
    for (const THtCMapRec& rec : Map.List())
      if (rec.CStart <= limit) clipped.AddRec(rec.CStart, std::min(rec.CEnd, limit), rec.CBase, rec.Ligature, rec.Name);
    Map = std::move(clipped);
  }

private:
  std::uint32_t MaxCode() const
  {
    // Four bytes need their own case, as shifting a 32-bit value by 32 is undefined. Two bytes
    // give 65535.
    return FCodeBytes >= 4 ? 0xFFFFFFFFu : (std::uint32_t{1} << (8 * FCodeBytes)) - 1;
  }
  // One character is stored as the base of the record, and a longer text as its ligature with base
  // 0. An empty text adds nothing.
  void MapText(std::uint32_t Code, const String& Text)
  {
    if (const std::uint32_t point = SingleCodePoint(Text))
      Map.AddRec(Code, Code, point);
    else if (!Text.empty())
      Map.AddRec(Code, Code, 0, Text);
  }
  void Apply();

  TSection FSection = TSection::None;
  std::vector<TItem> FItems;
  // Starts at the widest length, so ranges that come before any code space are not cut too early.
  int FCodeBytes = 4;
  bool FHasCodeSpace = false;
};

void TCMapReader::Apply()
{
  const TItem& first = FItems[0];
  // The first operand of every entry is a code and must be a string; otherwise the whole entry is
  // skipped.
  if (first.IsNumber || first.IsArray) return;
  const std::uint32_t low = CodeOf(first.Bytes);
  switch (FSection) {
    case TSection::CodeSpace: {
      const int bytes = static_cast<int>(std::clamp<std::size_t>(first.Bytes.size(), 1, 4));
      // The first code space replaces the default of 4, and later ones can only widen it: one
      // byte, then two, gives 2.
      FCodeBytes = FHasCodeSpace ? std::max(FCodeBytes, bytes) : bytes;
      FHasCodeSpace = true;
      Map.CodeSpaceBytes = FCodeBytes;
      // The range itself is kept only when both ends are strings of the same length and the list
      // has room; the code length above counts either way.
      if (!FItems[1].IsNumber && !FItems[1].IsArray && FItems[1].Bytes.size() == first.Bytes.size() &&
          Map.CodeSpaces.size() < kCMapMaxCodeSpaces)
        Map.CodeSpaces.push_back({low, CodeOf(FItems[1].Bytes), static_cast<std::uint8_t>(bytes)});
      return;
    }
    case TSection::BfChar:
      if (low <= MaxCode() && !FItems[1].IsNumber && !FItems[1].IsArray) MapText(low, UnitsOf(FItems[1].Bytes));
      return;
    case TSection::CidChar:
      // The number is a double, and converting one outside the range of the target type is
      // undefined, so the bounds are tested before the cast.
      if (low <= MaxCode() && FItems[1].IsNumber && FItems[1].Number >= 0 && FItems[1].Number <= 0xFFFFFFFF)
        Map.AddRec(low, low, static_cast<std::uint32_t>(FItems[1].Number));
      return;
    default: break;
  }
  if (FItems[1].IsNumber || FItems[1].IsArray) return;
  // The end is clipped to the code length. A range that starts beyond that length then has its end
  // below its start and is dropped by the next test.
  const std::uint32_t high = std::min(CodeOf(FItems[1].Bytes), MaxCode());
  if (high < low) return;
  const TItem& destination = FItems[2];
  if (FSection == TSection::CidRange) {
    if (destination.IsNumber && destination.Number >= 0 && destination.Number <= 0xFFFFFFFF)
      Map.AddRec(low, high, static_cast<std::uint32_t>(destination.Number));
    return;
  }
  if (destination.IsArray) {
    // The count is taken in 64 bits because a range over all 32-bit codes has 4294967296 codes,
    // which would wrap to 0. Codes beyond the end of the array stay unmapped.
    const std::uint64_t count = std::min<std::uint64_t>(std::uint64_t{high} - low + 1, destination.Array.size());
    for (std::uint64_t i = 0; i < count; ++i) MapText(low + static_cast<std::uint32_t>(i), UnitsOf(destination.Array[i]));
    return;
  }
  if (destination.IsNumber) return;
  String text = UnitsOf(destination.Bytes);
  if (const std::uint32_t point = SingleCodePoint(text)) {
    // One record covers the range, its characters counting up from the base: codes 1 to 3 with
    // base 65 give A, B and C.
    Map.AddRec(low, high, point);
    return;
  }
  if (text.empty()) return;
  // A ligature destination counts up in its last unit, code by code.
  const std::uint32_t last = std::min(high, low + kMaxLigatureRange - 1);
  for (std::uint32_t code = low;; ++code) {
    Map.AddRec(code, code, 0, text);
    // A destination "fi" for codes 10 to 12 gives "fi", "fj" and "fk".
    ++text.back();
    if (code == last) break;
  }
}

}  // namespace

// Strings are moved out of the current token, so each must be used before ResetTokens. Numbers
// inside an array are ignored, a second opening bracket starts the array afresh, and a closing one
// without an opening does nothing. Unknown keywords leave the section open, while any word
// starting with "end" closes it.
THtCMap ParsePDFCMap(const RawByteString& Bytes)
{
  TCMapReader reader;
  TPDFTokenizer tokenizer(Bytes);
  TItem array;
  bool inArray = false;
  while (tokenizer.NextToken()) {
    TPDFToken& token = tokenizer.Current();
    switch (token.Kind) {
      case pkString:
      case pkHexString:
        if (inArray)
          array.Array.push_back(std::move(token.Bytes));
        else
          reader.Add({.Bytes = std::move(token.Bytes)});
        break;
      case pkNumber:
        if (!inArray) reader.Add({.Number = token.RealValue, .IsNumber = true});
        break;
      case pkArrayOpen:
        inArray = true;
        array = TItem{};
        array.IsArray = true;
        break;
      case pkArrayClose:
        if (inArray) reader.Add(std::move(array));
        inArray = false;
        break;
      case pkKeyword: {
        const String word = tokenizer.PDFTokenText(token);
        if (word == u"begincodespacerange")
          reader.Begin(TSection::CodeSpace);
        else if (word == u"beginbfchar")
          reader.Begin(TSection::BfChar);
        else if (word == u"beginbfrange")
          reader.Begin(TSection::BfRange);
        else if (word == u"begincidchar")
          reader.Begin(TSection::CidChar);
        else if (word == u"begincidrange")
          reader.Begin(TSection::CidRange);
        else if (word.starts_with(u"end"))
          reader.Begin(TSection::None);
        break;
      }
      default: break;
    }
    tokenizer.ResetTokens();
  }
  // Clipping builds a new map from the old records, so sorting has to come after it.
  reader.ClipToCodeSpace();
  reader.Map.Sort();
  return std::move(reader.Map);
}

// First looks up the start of each encoding range in ToUnicode, then walks the ToUnicode codes to
// find two that share a character and compares their encoding entries.
bool MapsConsistent(const THtCMap& ToUnicode, const THtCMap& Encoding, std::uint32_t LastChar)
{
  const std::uint32_t limit = LastChar == 0 ? 0xFFFF : std::min<std::uint32_t>(LastChar, 0xFFFF);
  for (const THtCMapRec& rec : Encoding.List())
    if (rec.CStart <= limit && !ToUnicode.Find(rec.CStart)) return false;
  // Each code is taken once, however many ranges overlap it: Next skips the
  // codes already taken (with path halving), so the walk is bounded by the
  // code count and not by the ranges' sizes.
  std::vector<std::uint32_t> next(std::size_t{limit} + 2);
  // An entry equal to its own index is a code not yet taken. The extra slot at limit + 1 is never
  // taken, so a search past the last code stops there.
  std::iota(next.begin(), next.end(), 0u);
  const auto untaken = [&next](std::uint32_t code) {
    while (next[code] != code) code = next[code] = next[next[code]];
    return code;
  };
  std::unordered_map<std::uint32_t, std::uint32_t> codeOf;  // character -> code
  const auto& ranges = ToUnicode.List();
  // Walking backwards lets the last range in the list claim a code that several ranges overlap.
  for (auto rec = ranges.rbegin(); rec != ranges.rend(); ++rec) {
    if (!rec->Ligature.empty() || rec->CEnd > limit || rec->CEnd < rec->CStart) continue;
    for (std::uint32_t code = untaken(rec->CStart); code <= rec->CEnd; code = untaken(code)) {
      next[code] = code + 1;
      const std::uint64_t character = std::uint64_t{code} + rec->CBase - rec->CStart;
      if (character >= 0x100000) continue;
      // The first code met for a character stays in the table, and each later code with that
      // character is compared with it.
      const auto [seen, added] = codeOf.try_emplace(static_cast<std::uint32_t>(character), code);
      if (added || character == 32 || character == 126 || character == 8226) continue;
      const THtCMapRec* a = Encoding.Find(code);
      const THtCMapRec* b = Encoding.Find(seen->second);
      // Each side is the value the encoding gives that code. If codes 5 and 9 both read as A but
      // are encoded as 36 and 40, the maps disagree. A code without an encoding entry is not
      // compared.
      if (a && b && (a->CBase - a->CStart + code != b->CBase - b->CStart + seen->second || a->Name != b->Name)) return false;
    }
  }
  return true;
}

bool SameCMapBases(const THtCMap* A, const THtCMap* B)
{
  // Two null pointers are equal, and a null never equals a map, not even an empty one.
  if (!A || !B) return A == B;
  // The counts must match first, because std::equal takes B's length from A and would run past a
  // shorter list.
  if (A->Count() != B->Count()) return false;
  return std::equal(A->List().begin(), A->List().end(), B->List().begin(),
                    [](const THtCMapRec& a, const THtCMapRec& b) { return a.CBase == b.CBase; });
}

THtCMap SeparateDuplicateGlyphs(const THtCMap& ToUnicode, bool Type1, std::int32_t Shift)
{
  THtCMap out;
  out.CIDShift = Shift;
  out.CodeSpaceBytes = ToUnicode.CodeSpaceBytes;
  out.CodeSpaces = ToUnicode.CodeSpaces;
  std::unordered_set<std::uint32_t> seen;
  const auto& ranges = ToUnicode.List();
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    const THtCMapRec& rec = ranges[i];
    std::uint32_t base = rec.CBase;
    // The test for a ligature comes first, so ligature records neither claim a base nor get moved.
    // Only the bases of ranges are compared, not the characters further inside them.
    if (rec.Ligature.empty() && !seen.insert(rec.CBase).second) {
      const std::uint64_t byCode = std::uint64_t{rec.CStart} + static_cast<std::uint32_t>(Shift);
      // With Shift 57344, a repeated range starting at code 70 gets base 57414. For code 9000 the
      // sum 66344 is above 65519, so the index of the range is added instead, as it is for Type 1.
      base = static_cast<std::uint32_t>(Type1 || byCode > 65519 ? i + static_cast<std::uint32_t>(Shift) : byCode);
    }
    out.AddRec(rec.CStart, rec.CEnd, base, rec.Ligature, rec.Name);
  }
  out.Sort();
  return out;
}

}  // namespace html
