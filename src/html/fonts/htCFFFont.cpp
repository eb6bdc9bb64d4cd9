/*
 * Reads a CFF or Type 1 font program into a TCFFFont and turns its charstrings into TrueType glyph
 * records. LoadFromStream walks the CFF tables under a read budget, LoadType1 takes the result of
 * a PostScript run, and both fill the same fields: charstrings, subroutine lists, charset,
 * encoding and names. FromCharString then runs one glyph's bytes in a TCharStringRunner, which
 * leaves a path, a width or an accented pair, and FromPath writes the path as quadratic points.
 * The font must be loaded first, because the runner reads the nominal width and the glyph names
 * from it. A TCharStringBudget goes in by reference, so glyphs that share one draw it down
 * together.
 */
#include "html/fonts/htCFFFont.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "Common/xException.h"
#include "Common/xResources.h"
#include "html/canvas/htPath.h"
#include "html/fonts/htGlyphNames.h"
#include "html/fonts/htOTFTables.h"
#include "html/fonts/htPDFEncodings.h"
#include "html/fonts/htPSInterpreter.h"

namespace html {

namespace {

constexpr std::uint32_t kCFFTag = 0x43464620;  // "CFF "
// String ids below this number name a standard string; the font's own strings follow on, so id 391
// is StringIndex[0].
constexpr int kStandardStrings = 391;
constexpr std::size_t kMaxDictOperands = 48;

// Two-byte operators, 12 then x, get keys from 12 * 256 up, clear of the one-byte ones: 12 7
// becomes 3079. Dict keys and charstring operators both use this form.
constexpr int Op12(int x) { return 3072 + x; }

// The 391 standard strings (resource CFFSTRINGS, from python3-fonttools).
const std::vector<String>& StandardStrings()
{
  // Built on the first call and kept, so the references handed out stay valid. GlyphName indexes
  // the list without a size check: the resource must hold at least kStandardStrings lines.
  static const std::vector<String> strings = [] {
    const auto data = qvx::FindResource(u"CFFSTRINGS");
    QVX_ASSERT(data.has_value(), "The CFF strings resource is not registered");
    std::vector<String> list;
    std::string_view text = *data;
    while (!text.empty()) {
      const std::size_t end = text.find('\n');
      const std::string_view line = text.substr(0, end);
      list.emplace_back(line.begin(), line.end());
      // A newline at the very end leaves no text, so it adds no empty string; an empty line in the
      // middle does, which keeps the ids of the strings after it.
      text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return list;
  }();
  return strings;
}

// Widens each byte to one character of the same value; no multi-byte decoding takes place.
String Latin1(std::span<const std::uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

// An INDEX: count, offset size, count + 1 offsets, data. Offsets that go back
// or past the data make the font damaged.
TCFFIndex ReadIndex(TOTFReader& r)
{
  const std::uint16_t count = r.U16();
  TCFFIndex index;
  // An empty INDEX is its two count bytes alone, with no offset size, so the reader already stands
  // at what follows.
  if (count == 0) return index;
  const std::uint8_t offSize = r.U8();
  if (offSize < 1 || offSize > 4) r.Fail();
  r.NeedCount(std::uint64_t{count} + 1, offSize);
  std::vector<std::uint32_t> offsets(std::size_t{count} + 1);
  for (std::uint32_t& offset : offsets) {
    offset = 0;
    for (int i = 0; i < offSize; ++i) offset = offset << 8 | r.U8();
  }
  // Offsets count from the byte before the data, so the first is 1 and the data is one byte
  // shorter than the last offset. Offsets 1, 4, 6 give five bytes of data and two entries: bytes 0
  // to 2 and bytes 3 to 4.
  if (offsets[0] != 1) r.Fail();
  for (std::size_t i = 1; i < offsets.size(); ++i)
    if (offsets[i] < offsets[i - 1]) r.Fail();
  // The offsets never go back, so the last is the largest: once this many bytes are there, every
  // entry lies inside them.
  const std::span<const std::uint8_t> data = r.Bytes(offsets.back() - 1);
  // Charges the entry objects themselves: thousands of empty entries take hardly any bytes in the
  // file but a vector object each in memory.
  r.Take(std::uint64_t{count} * sizeof(TBytes));
  index.reserve(count);
  for (std::size_t i = 0; i < count; ++i)
    index.emplace_back(data.begin() + offsets[i] - 1, data.begin() + offsets[i + 1] - 1);
  return index;
}

TCFFIndex ReadIndexAt(const TOTFReader& file, std::int64_t offset)
{
  // Callers pass -1 for a missing key, so a font without a table it needs fails here.
  if (offset < 0) file.Fail();
  // The min keeps the length at 0 for an offset past the end; a plain subtraction would wrap to a
  // huge unsigned number.
  TOTFReader r = file.Sub(static_cast<std::uint64_t>(offset), file.Size() - std::min<std::uint64_t>(offset, file.Size()));
  return ReadIndex(r);
}

// A real operand: nibbles of digits, point, exponents, minus, end; built in single precision.
float ReadReal(TOTFReader& r)
{
  // The bytes E1 A5 FF read as minus, 1, point, 5, end: -1.5. The first end nibble returns at
  // once, so a second one in the same byte is only padding.
  float whole = 0, fraction = 0, scale = 1;
  bool negative = false, inFraction = false, inExponent = false, negativeExponent = false;
  int exponent = 0;
  for (;;) {
    const std::uint8_t b = r.U8();
    for (const int nibble : {b >> 4, b & 15}) {
      if (nibble == 0xF) {
        float value = whole + fraction;
        if (negative) value = -value;
        return value * std::pow(10.0f, static_cast<float>(negativeExponent ? -exponent : exponent));
      }
      if (nibble <= 9) {
        // The cap at 1000 keeps the exponent from overflowing an int. A power that large is
        // already infinity in a float, and zero times infinity gives NaN, which TCFFDict::Number
        // turns into its default.
        if (inExponent)
          exponent = std::min(exponent * 10 + nibble, 1000);
        else if (inFraction)
          fraction += static_cast<float>(nibble) * (scale /= 10);
        else
          whole = whole * 10 + static_cast<float>(nibble);
      } else if (nibble == 0xA) {
        inFraction = true;
      } else if (nibble == 0xB || nibble == 0xC) {
        inExponent = true;
        negativeExponent = nibble == 0xC;
      } else if (nibble == 0xE) {
        negative = true;
      }
    }
  }
}

// Operands come before their operator: numbers pile up until a byte of 21 or less, which takes
// them all as its value. Numbers left at the end without an operator are dropped.
TCFFDict ReadDict(std::span<const std::uint8_t> bytes, TOTFReadBudget* budget)
{
  TOTFReader r(bytes, kCFFTag, budget);
  r.Take(bytes.size());  // a dict may be named many times over: each parse is charged
  TCFFDict dict;
  std::vector<double> operands;
  while (r.Remaining() > 0) {
    const std::uint8_t b = r.U8();
    if (b <= 21) {
      dict.Values.push_back({b == 12 ? Op12(r.U8()) : b, std::move(operands)});
      // A moved-from vector has no promised content, so it is emptied before the next operands go
      // in.
      operands.clear();
      continue;
    }
    if (operands.size() >= kMaxDictOperands) r.Fail();
    // The first byte picks the size of the number. 32 to 246 stand alone for -107 to 107; 247 to
    // 250 take one more byte for 108 to 1131, and 251 to 254 mirror that for -108 to -1131. For
    // example 247 0 is 108 and 254 255 is -3 * 256 - 255 - 108 = -1131.
    if (b == 28)
      operands.push_back(r.I16());
    else if (b == 29 || b == 255)
      operands.push_back(r.I32());
    else if (b == 30)
      operands.push_back(ReadReal(r));
    else if (b >= 32 && b <= 246)
      operands.push_back(b - 139);
    else if (b >= 247 && b <= 250)
      operands.push_back((b - 247) * 256 + r.U8() + 108);
    else if (b >= 251 && b <= 254)
      operands.push_back(-(b - 251) * 256 - r.U8() - 108);
    else
      r.Fail();
  }
  return dict;
}

}  // namespace

const TCFFDictValue* TCFFDict::Find(int key) const
{
  // Searched from the back, so when a key is repeated its last value counts. The pointer goes into
  // Values and is good only while that vector is unchanged.
  for (auto it = Values.rbegin(); it != Values.rend(); ++it)
    if (it->Key == key) return &*it;
  return nullptr;
}

// Takes the first operand, rounded to the nearest integer and held within int range, as a cast of
// a larger double would be undefined. A missing key, a key without operands and NaN all give the
// default.
int TCFFDict::Number(int key, int defaultValue) const
{
  const TCFFDictValue* value = Find(key);
  if (!value || value->Operands.empty() || std::isnan(value->Operands[0])) return defaultValue;
  return static_cast<int>(std::clamp(std::nearbyint(value->Operands[0]), -2147483648.0, 2147483647.0));
}

// Assigning a fresh object clears whatever an earlier load left, since the loaders append to most
// lists. Type2 is set afterwards because the assignment wipes it too.
void TCFFFont::Reset(bool type2)
{
  *this = TCFFFont();
  Type2 = type2;
}

String TCFFFont::GlyphName(int sid) const
{
  if (sid >= 0 && sid < kStandardStrings) return StandardStrings()[static_cast<std::size_t>(sid)];
  // A negative id wraps to a large number here; the sid > 0 test below rejects it. Ids past the
  // font's strings give an empty name.
  const std::size_t index = static_cast<std::size_t>(sid) - kStandardStrings;
  return sid > 0 && index < StringIndex.size() ? Latin1(StringIndex[index]) : String();
}

// Gives the glyph's position in Charset, or -1 for an unknown name. Callers have to tell -1 from
// 0, which is .notdef in the charsets built here.
int TCFFFont::GlyphIndexByName(StringView name) const
{
  const auto found = FNameIndex.find(String(name));
  return found == FNameIndex.end() ? -1 : found->second;
}

int TCFFFont::AverageWidth() const
{
  std::int64_t sum = 0;
  for (std::uint16_t width : Widths) sum += width;
  // The divisor is at least 1, so a font without widths averages 0. Glyphs of width 0 count in the
  // average.
  return static_cast<int>(sum / std::max<std::int64_t>(1, static_cast<std::int64_t>(Widths.size())));
}

// Ranges are stored by rising first glyph, so the search from the back stops at the range the
// glyph falls in: with ranges from 0 and from 100, glyph 99 gets the first and glyph 100 the
// second. A font dict without a slot gives null; with no matching range the first list serves,
// which covers Type 1 fonts and plain CFF fonts.
const TPSSubroutines* TCFFFont::LocalSubrsFor(int glyph) const
{
  for (auto it = FDSelect.rbegin(); it != FDSelect.rend(); ++it)
    if (it->First <= glyph) return it->FontDict < LocalSubrs.size() ? &LocalSubrs[it->FontDict] : nullptr;
  return LocalSubrs.empty() ? nullptr : &LocalSubrs.front();
}

// Allows 64 steps for each byte of charstring and subroutine, plus one glyph's full limit so that
// a tiny font can still run a long glyph. The extra 1 lets empty entries count: 1000 entries of
// 50000 bytes in all give 64 * 51000 steps besides the limit.
TCharStringBudget TCFFFont::Budget() const
{
  std::uint64_t bytes = 0;
  for (const TPSSubroutines* list : {&CharStrings, &GlobalSubrs})
    for (const TBytes& b : *list) bytes += b.size() + 1;
  for (const TPSSubroutines& list : LocalSubrs)
    for (const TBytes& b : list) bytes += b.size() + 1;
  return {64 * bytes + kMaxGlyphOperations};
}

void TCFFFont::AddNamedEntry(std::uint16_t sid, const String& name)
{
  TCFFCharsetEntry entry;
  entry.SID = sid;
  entry.Name = name;
  // A name that stands for several characters fills Ligature and leaves Code alone; otherwise the
  // single code is kept.
  const TGlyphNameUnicode unicode = TAdobeGlyphList::Global().GlyphNameToUnicode(name);
  if (!unicode.Text.empty())
    entry.Ligature = unicode.Text;
  else
    entry.Code = unicode.FirstCode;
  // Charset.size() is the slot the entry is about to take, so the name has to be indexed before
  // the push below.
  FNameIndex.emplace(name, static_cast<int>(Charset.size()));
  Charset.push_back(std::move(entry));
}

void TCFFFont::AddCharsetEntry(std::uint16_t sid)
{
  // The charset of a CID font holds CIDs and not string ids, so no name is looked up and
  // FNameIndex gets nothing. CID must therefore be set before the charset is read.
  if (CID) {
    Charset.push_back({sid, sid, {}, {}});
  } else if (sid < kStandardStrings || std::size_t{sid} - kStandardStrings < StringIndex.size()) {
    AddNamedEntry(sid, GlyphName(sid));
  } else {
    Charset.push_back({static_cast<std::uint16_t>(sid + 31), sid, {}, {}});
  }
}

void TCFFFont::ReadCharset(TOTFReader& file)
{
  // Offsets 0 to 2 name predefined charsets and point at no data. For 0 the entries are the
  // standard strings in id order; for 1 and 2 Charset stays empty.
  if (CharsetOffset == 0) {
    for (int sid = 0; sid < kStandardStrings; ++sid) AddNamedEntry(static_cast<std::uint16_t>(sid), GlyphName(sid));
    return;
  }
  if (CharsetOffset <= 2) return;
  const std::size_t glyphs = CharStrings.size();
  TOTFReader r = file.Sub(static_cast<std::uint64_t>(CharsetOffset), file.Size() - std::min<std::size_t>(file.Size(), CharsetOffset));
  // Charset data starts at glyph 1, so glyph 0 is added by hand. That is also why both loops below
  // count from an already filled slot.
  AddNamedEntry(0, u".notdef");
  Charset.front().Code = 0;
  const std::uint8_t format = r.U8();
  if (format == 0) {
    // With no glyphs at all, glyphs - 1 would wrap to a huge count.
    r.NeedCount(glyphs > 0 ? glyphs - 1 : 0, 2);
    for (std::size_t i = 1; i < glyphs; ++i) AddCharsetEntry(r.U16());
  } else if (format == 1 || format == 2) {
    // A range is a first id and the number of ids after it: first 10 with left 2 gives 10, 11 and
    // 12. Each round adds at least one entry, so the loop ends, and the inner test stops a range
    // that would run past the last glyph.
    while (Charset.size() < glyphs) {
      const std::uint16_t first = r.U16();
      const std::uint32_t left = format == 1 ? r.U8() : r.U16();
      for (std::uint32_t i = 0; i <= left && Charset.size() < glyphs; ++i)
        AddCharsetEntry(static_cast<std::uint16_t>(first + i));
    }
  } else {
    r.Fail();
  }
}

void TCFFFont::ReadEncoding(TOTFReader& file, int offset)
{
  // Small offsets name predefined encodings, not data; EncodingGlyphs then stays empty.
  if (offset <= 2) return;
  TOTFReader r = file.Sub(static_cast<std::uint64_t>(offset), file.Size() - std::min<std::size_t>(file.Size(), offset));
  const std::uint8_t format = r.U8();
  // Zero marks a code without a glyph, which is what lets the lambda below see whether a code is
  // still free.
  EncodingGlyphs.assign(256, 0);
  // Glyph 1 on take the codes in turn; the first glyph of a code keeps it.
  int glyph = 1;
  const auto add = [&](int code) {
    if (code < 256 && EncodingGlyphs[static_cast<std::size_t>(code)] == 0)
      EncodingGlyphs[static_cast<std::size_t>(code)] = static_cast<std::uint16_t>(glyph);
    // Counts on even when the code was taken or out of range, because codes and glyphs pair up by
    // position. A range from 250 with left 10 uses up eleven glyphs, though only codes 250 to 255
    // are stored.
    ++glyph;
  };
  if (format == 0) {
    const std::uint8_t count = r.U8();
    for (int i = 0; i < count; ++i) add(r.U8());
  } else if (format == 1) {
    const std::uint8_t ranges = r.U8();
    for (int i = 0; i < ranges; ++i) {
      const std::uint8_t first = r.U8();
      const std::uint8_t left = r.U8();
      for (int code = first; code <= first + left; ++code) add(code);
    }
  }
}

// The slot is the font dict's number, and LocalSubrs is indexed by it to match FDSelect.
// PrivateDicts has no such tie: a dict without a Private entry adds nothing there, so its
// positions can differ from the slots.
void TCFFFont::ReadPrivate(TOTFReader& file, const TCFFDict& dict, std::size_t slot)
{
  const TCFFDictValue* priv = dict.Find(18);
  if (!priv || priv->Operands.size() < 2) return;
  const double size = priv->Operands[0], offset = priv->Operands[1];
  // Written as a negated test so that NaN, for which every comparison is false, fails the font as
  // well.
  if (!(size >= 0 && offset >= 0 && size <= file.Size() && offset <= file.Size())) file.Fail();
  const TOTFReader bytes = file.Sub(static_cast<std::uint64_t>(offset), static_cast<std::uint64_t>(size));
  TOTFReader copy = bytes;
  PrivateDicts.push_back(ReadDict(copy.Bytes(copy.Size()), nullptr));
  if (LocalSubrs.size() <= slot) LocalSubrs.resize(slot + 1);
  // The Subrs offset counts from the start of the Private dict, not of the file: a dict at 2000
  // with Subrs 60 has its list at 2060. Font dict 0 shares slot 0 with the top dict and replaces
  // its list if it has its own.
  if (const int subrs = PrivateDicts.back().Number(19, 0); subrs != 0)
    LocalSubrs[slot] = ReadIndexAt(file, static_cast<std::int64_t>(offset) + subrs);
}

void TCFFFont::ReadNames()
{
  const auto text = [&](int key) {
    // -1 stands for a missing key, since 0 is a valid string id. StringIndex must be loaded before
    // this runs.
    const int sid = TopDict.Number(key, -1);
    return sid >= 0 ? GlyphName(sid) : String();
  };
  Version = text(0);
  Notice = text(1);
  FullName = text(2);
  FamilyName = text(3);
  Copyright = text(Op12(0));
  Weight = text(4);
  IsFixedPitch = TopDict.Number(Op12(1), 0) != 0;
}

void TCFFFont::LoadFromStream(std::span<const std::uint8_t> data)
{
  Reset(true);
  // A sound font's parts take its bytes about once; some room for shared ones.
  TOTFReadBudget budget{4 * std::uint64_t{data.size()} + 65536};
  TOTFReader file(data, kCFFTag, &budget);
  // Skips the two version bytes to reach the header size, which says where the first INDEX starts.
  file.Seek(2);
  const std::uint8_t headerSize = file.U8();
  file.Seek(std::max<std::size_t>(headerSize, 4));
  // These four follow one another with no offsets between them: each starts where the one before
  // ended, so they have to be read in this order.
  NameIndex = ReadIndex(file);
  TopDictIndex = ReadIndex(file);
  StringIndex = ReadIndex(file);
  GlobalSubrs = ReadIndex(file);
  if (TopDictIndex.empty()) file.Fail();
  TopDict = ReadDict(TopDictIndex.front(), &budget);
  if (!NameIndex.empty()) FontName = Latin1(NameIndex.front());
  // Read ahead of FDSelect and the charset, because both take the glyph count from it. Without key
  // 17 the offset is -1 and the font fails.
  CharStrings = ReadIndexAt(file, TopDict.Number(17, -1));
  if (const TCFFDictValue* fdArray = TopDict.Find(Op12(36)); fdArray && !fdArray->Operands.empty())
    for (const TBytes& entry : ReadIndexAt(file, TopDict.Number(Op12(36), -1))) FontDicts.push_back(ReadDict(entry, &budget));
  // FontMatrix keeps its default unless all six numbers are there.
  if (const TCFFDictValue* matrix = TopDict.Find(Op12(7)); matrix && matrix->Operands.size() > 5)
    for (int i = 0; i < 6; ++i) FontMatrix[i] = static_cast<float>(matrix->Operands[static_cast<std::size_t>(i)]);
  // The top dict goes first, then the font dicts, so PrivateDicts.front(), used for the widths
  // below, is the top dict's when it has one.
  ReadPrivate(file, TopDict, 0);
  for (std::size_t i = 0; i < FontDicts.size(); ++i) ReadPrivate(file, FontDicts[i], i);
  if (const int fdSelect = TopDict.Number(Op12(37), 0); fdSelect > 0) {
    TOTFReader r = file.Sub(static_cast<std::uint64_t>(fdSelect), file.Size() - std::min<std::size_t>(file.Size(), fdSelect));
    const std::uint8_t format = r.U8();
    // Format 3 gives ranges by their first glyph and format 0 a font dict for each glyph; the
    // latter is stored as ranges of one glyph, so LocalSubrsFor needs only one search.
    if (format == 3) {
      const std::uint16_t ranges = r.U16();
      r.NeedCount(ranges, 3);
      for (int i = 0; i < ranges; ++i) {
        const std::uint16_t first = r.U16();
        FDSelect.push_back({first, r.U8()});
      }
    } else if (format == 0) {
      r.NeedCount(CharStrings.size(), 1);
      for (std::size_t glyph = 0; glyph < CharStrings.size(); ++glyph)
        FDSelect.push_back({static_cast<std::uint16_t>(glyph), r.U8()});
    }
  }
  if (!PrivateDicts.empty()) {
    DefaultWidthX = static_cast<std::int16_t>(PrivateDicts.front().Number(20, 0));
    NominalWidthX = static_cast<std::int16_t>(PrivateDicts.front().Number(21, 0));
  }
  // The mere presence of this key makes the font a CID font. It has to be known before
  // ReadCharset, which treats the ids differently.
  CID = TopDict.Find(Op12(30)) != nullptr;
  ReadEncoding(file, TopDict.Number(16, 0));
  CharsetOffset = TopDict.Number(15, 0);
  ReadCharset(file);
  CharstringType = TopDict.Number(Op12(6), 2);
  ItalicAngle = TopDict.Number(Op12(2), 0);
  UnderlinePosition = TopDict.Number(Op12(3), -100);
  UnderlineThickness = TopDict.Number(Op12(4), 50);
  ReadNames();
}

void TCFFFont::LoadType1(std::span<const std::uint8_t> data)
{
  Reset(false);
  TPSProcessor ps(data);
  ps.LoadFont();
  if (!ps.CharStrings) throw EHtFontException(u"The Type 1 font has no CharStrings");
  // Glyph 0 of a TrueType font is .notdef: it goes first.
  std::vector<TPSDictionaryItem*> order;
  // Inserting at the front moves .notdef to place 0 and leaves the other glyphs in their own
  // order.
  for (TPSDictionaryItem& entry : ps.CharStrings->Items())
    order.insert(entry.Key == ".notdef" ? order.begin() : order.end(), &entry);
  // Glyph numbers are stored in 16 bits here, in EncodingGlyphs for one.
  if (order.size() > 0xFFFF) throw EHtFontException(u"The Type 1 font has too many glyphs");
  for (TPSDictionaryItem* entry : order) {
    if (entry->Index >= 0 || entry->Value->Kind != TPSKind::String) continue;
    // CharStrings and Charset grow by one entry each in this loop, so glyph i has its bytes and
    // its name at the same index. The skipped entries above add to neither.
    entry->Index = static_cast<int>(CharStrings.size());
    const auto bytes = entry->Value->StringBytes();
    CharStrings.emplace_back(bytes.begin(), bytes.end());
    AddNamedEntry(0, String(entry->Key.begin(), entry->Key.end()));
  }
  LocalSubrs.resize(1);
  if (ps.Subrs)
    for (const IPSStackItem& subr : ps.Subrs->Items) {
      // An entry that is no string becomes an empty subroutine instead of being left out: Type 1
      // calls subroutines by plain position, and a gap would shift all the later ones.
      const auto bytes = subr->Kind == TPSKind::String ? subr->StringBytes() : std::span<const std::uint8_t>();
      LocalSubrs[0].emplace_back(bytes.begin(), bytes.end());
    }
  if (ps.OtherSubrs)
    for (const IPSStackItem& subr : ps.OtherSubrs->Items)
      if (subr->Kind == TPSKind::String) GlobalSubrs.emplace_back(subr->StringBytes().begin(), subr->StringBytes().end());
  if (ps.FontInfo) {
    ItalicAngle = static_cast<int>(std::nearbyint(ps.FontInfo->Number("ItalicAngle", 0)));
    UnderlinePosition = static_cast<int>(std::nearbyint(ps.FontInfo->Number("UnderlinePosition", -100)));
    UnderlineThickness = static_cast<int>(std::nearbyint(ps.FontInfo->Number("UnderlineThickness", 50)));
    const auto text = [&](std::string_view key) {
      const IPSStackItem value = ps.FontInfo->Value(key);
      const std::string form = value ? value->TextForm() : std::string();
      return String(form.begin(), form.end());
    };
    Version = text("version");
    Notice = text("Notice");
    Copyright = text("Copyright");
    FullName = text("FullName");
    FamilyName = text("FamilyName");
    Weight = text("Weight");
  }
  FontName = String(ps.FontName.begin(), ps.FontName.end());
  // The program's own Encoding array.
  if (!ps.Encoding) return;
  // Glyphs are found by name, so this has to follow the charstring loop that fills FNameIndex.
  EncodingGlyphs.assign(256, 0);
  for (std::size_t code = 0; code < std::min<std::size_t>(ps.Encoding->Items.size(), 256); ++code) {
    const IPSStackItem& item = ps.Encoding->Items[code];
    if (!item || item->Kind != TPSKind::Name) continue;
    const int glyph = GlyphIndexByName(String(item->Text.begin(), item->Text.end()));
    // Both a missing name (-1) and .notdef (0) leave the entry at 0, the mark for a code without a
    // glyph.
    if (glyph > 0) EncodingGlyphs[code] = static_cast<std::uint16_t>(glyph);
  }
}

// ---- charstrings ----

namespace {

// The sum of a 32-bit operand and the nominal width can leave the 32-bit range, so callers add in
// 64 bits and clamp here.
std::int32_t ClampWidth(std::int64_t width)
{
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(width, INT32_MIN, INT32_MAX));
}

// The bounds sit inside the 32-bit range on purpose: INT32_MAX as a float rounds up to 2147483648,
// which no longer fits the cast.
std::int32_t ClampToInt(float v) { return static_cast<std::int32_t>(std::clamp(v, -2e9f, 2e9f)); }

// Interprets one glyph's charstring (Type 1 or Type 2) into a path.
class TCharStringRunner {
public:
  // A null local list falls back to the global one, so FLocal is never null when callsubr uses it.
  // The references are kept: font, lists and budget must outlive the runner.
  TCharStringRunner(const TCFFFont& font, bool type2, const TPSSubroutines& global, const TPSSubroutines* local,
                    TCharStringBudget& budget)
      : FFont(font), FType2(type2), FGlobal(global), FLocal(local ? local : &global), FBudget(budget)
  {
  }

  // Meant for one glyph per runner: position, stem count and pending width are not reset between
  // runs.
  void Run(std::span<const std::uint8_t> charstring) { Execute(charstring, 0); }

  THtCustomPath Path;
  // What remains here when the glyph ends still matters: FromCharString reads a width or an
  // accent's four operands from it.
  std::vector<std::int32_t> Stack;
  std::optional<std::int32_t> Width;
  std::int32_t Sbx = 0;
  // An accented composite of seac: base, accent and the accent's offset.
  struct TAccent {
    int Base, Accent, Dx, Dy;
  };
  std::optional<TAccent> Accent;

  // The accented composite of seac and of endchar's accent form: base and accent
  // by their standard encoding codes; nothing when either glyph is missing.
  void Accented(std::int32_t asb, std::int32_t adx, std::int32_t ady, std::int32_t bchar, std::int32_t achar);

private:
  static constexpr std::size_t kMaxStack = 1024;

  [[noreturn]] static void Unknown() { throw EHtFontException(u"unknown charpath command"); }

  void Push(std::int32_t value)
  {
    // Numbers beyond the limit are dropped without an error, so a long run of them cannot grow the
    // stack further.
    if (Stack.size() < kMaxStack) Stack.push_back(value);
  }
  std::int32_t Pop()
  {
    // An empty stack answers 0, as Arg does for a missing operand: a glyph with too few operands
    // is drawn oddly but does not stop.
    if (Stack.empty()) return 0;
    const std::int32_t value = Stack.back();
    Stack.pop_back();
    return value;
  }
  std::int32_t Arg(std::size_t i) const { return i < Stack.size() ? Stack[i] : 0; }
  // Charges the TrueType points a record becomes (a cubic becomes four), to the
  // glyph and to the font: glyphs that all call one subroutine drawing a huge
  // outline would otherwise make far more points than the font has bytes.
  void Point(std::uint32_t count = 1)
  {
    FPoints += count;
    if (FPoints > TCFFFont::kMaxGlyphPoints) throw EHtFontException(u"Glyph outline too large");
    Charge(count);
  }
  // Every number and operator is a step of the glyph's run and of the font's:
  // a subroutine of numbers alone costs its length on each call.
  void Step()
  {
    if (++FOperations > TCFFFont::kMaxGlyphOperations) throw EHtFontException(u"Charstring runs too long");
    Charge(1);
  }
  void Charge(std::uint64_t count)
  {
    if (FBudget.Left < count) throw EHtFontException(u"Charstring runs too long");
    FBudget.Left -= count;
  }
  void MoveTo(std::int64_t dx, std::int64_t dy)
  {
    FX += dx;
    FY += dy;
    // During a flex the moves only collect points; the path must not see them as new figures.
    if (FFlexing) {
      FFlex.push_back({static_cast<float>(FX), static_cast<float>(FY)});
      return;
    }
    Point();
    // Type 2 has no closepath operator, so a move ends the figure before it.
    if (FType2 && !Path.Empty()) Path.CloseFigure();
    Path.MoveTo(static_cast<float>(FX), static_cast<float>(FY));
  }
  // A Type 1 move within a figure draws a line, as a Type 2 move starts one.
  void Type1MoveOrLine(std::int64_t dx, std::int64_t dy)
  {
    if (FType2 || FFlexing || Path.Empty()) {
      MoveTo(dx, dy);
      return;
    }
    LineTo(dx, dy);
  }
  void LineTo(std::int64_t dx, std::int64_t dy)
  {
    Point();
    FX += dx;
    FY += dy;
    Path.LineTo(static_cast<float>(FX), static_cast<float>(FY));
  }
  void CurveTo(std::int64_t dx1, std::int64_t dy1, std::int64_t dx2, std::int64_t dy2, std::int64_t dx3,
               std::int64_t dy3)
  {
    Point(4);
    // Each pair of deltas counts from the point before it. The end point comes from the 64-bit
    // position and not from the float control points, so rounding does not build up from curve to
    // curve.
    const float x1 = static_cast<float>(FX + dx1), y1 = static_cast<float>(FY + dy1);
    const float x2 = x1 + static_cast<float>(dx2), y2 = y1 + static_cast<float>(dy2);
    FX += dx1 + dx2 + dx3;
    FY += dy1 + dy2 + dy3;
    Path.AddBeziers({{x1, y1}, {x2, y2}, {static_cast<float>(FX), static_cast<float>(FY)}});
  }
  // A Type 2 glyph may put its width, less NominalWidthX, in front of the operands of its first
  // operator. With a nominal width of 500, the stack 20 100 at hmoveto gives width 520 and a move
  // by 100. Later calls change nothing, as FWidthPending is then off.
  void TakeWidth(bool odd)
  {
    if (!FType2) return;
    if (FWidthPending && odd && !Stack.empty()) {
      Width = ClampWidth(std::int64_t{Stack.front()} + FFont.NominalWidthX);
      Stack.erase(Stack.begin());
    }
    FWidthPending = false;
  }
  void Stems()
  {
    TakeWidth(Stack.size() % 2 == 1);
    // Two operands make one stem. The count matters only to hintmask and cntrmask, whose mask
    // length comes from it.
    FStems += static_cast<int>(Stack.size() / 2);
    Stack.clear();
  }
  void OtherSubr();
  bool Execute(std::span<const std::uint8_t> code, int depth);
  bool Operator(int op, std::span<const std::uint8_t> code, std::size_t& pos, int depth);
  bool ArithmeticOperator(int op);
  void Lines(bool horizontalFirst);
  void Curves(bool horizontalFirst);

  const TCFFFont& FFont;
  bool FType2;
  const TPSSubroutines& FGlobal;
  const TPSSubroutines* FLocal;
  TCharStringBudget& FBudget;
  // Wide enough for a glyph's operations of 32-bit operands never to overflow.
  std::int64_t FX = 0, FY = 0;
  int FStems = 0;
  bool FWidthPending = true;
  std::uint32_t FPoints = 0;
  std::uint32_t FOperations = 0;
  // Type 1 flex and hint replacement through callothersubr: the values pop answers.
  std::vector<std::int32_t> FPSStack;
  bool FFlexing = false;
  std::vector<TPointF> FFlex;
};

int SubrBias(std::size_t count, bool type2)
{
  // Type 2 call operands are shifted by a bias so that small numbers reach more subroutines: in a
  // list of 100, operand -107 calls subroutine 0. Type 1 operands are plain positions.
  if (!type2) return 0;
  return count < 1240 ? 107 : count < 33900 ? 1131 : 32768;
}

void TCharStringRunner::Accented(std::int32_t asb, std::int32_t adx, std::int32_t ady, std::int32_t bchar,
                                 std::int32_t achar)
{
  const auto glyphOf = [&](std::int32_t code) -> int {
    if (code < 0 || code > 255) return -1;
    const THtCMapRec* rec = TPDFEncoding::StandardEncoding().Find(static_cast<std::uint32_t>(code));
    return rec && !rec->Name.empty() ? FFont.GlyphIndexByName(rec->Name) : -1;
  };
  const int base = glyphOf(bchar), accent = glyphOf(achar);
  // Nothing is set unless both glyphs exist. The accent shifts by adx less its side bearing: adx
  // 120 with asb 30 gives Dx 90. The endchar form passes 0 for asb.
  if (base >= 0 && accent >= 0) Accent = TAccent{base, accent, adx - asb, ady};
}

void TCharStringRunner::OtherSubr()
{
  const std::int32_t number = Pop();
  const std::int32_t count = std::clamp<std::int32_t>(Pop(), 0, static_cast<std::int32_t>(Stack.size()));
  FPSStack.clear();
  // Popping reverses the arguments, so the pop operator, which takes from the back, answers the
  // first argument first. For 7 1 3 callothersubr pop, number is 3, count is 1 and 7 comes back,
  // ready for callsubr.
  for (std::int32_t i = 0; i < count; ++i) FPSStack.push_back(Pop());
  if (FType2) return;
  if (number == 1) {  // flex starts: the moves that follow are its points
    FFlexing = true;
    FFlex.clear();
  } else if (number == 0 && FFlexing) {  // flex ends: reference point, then two curves
    FFlexing = false;
    // Seven points are needed: the first is only the reference point, the other six make two
    // cubics.
    if (FFlex.size() >= 7) {
      Point(8);
      Path.AddBeziers({FFlex[1], FFlex[2], FFlex[3], FFlex[4], FFlex[5], FFlex[6]});
    }
    const TPointF end = FFlex.empty() ? TPointF{static_cast<float>(FX), static_cast<float>(FY)} : FFlex.back();
    // X goes last so that the first pop answers X and the second Y, the order in which
    // setcurrentpoint reads its operands.
    FPSStack = {ClampToInt(end.Y), ClampToInt(end.X)};
  }
}

// The direction flips with each operand: for hlineto, 10 20 30 draws 10 across, 20 up and 30
// across.
void TCharStringRunner::Lines(bool horizontal)
{
  for (std::size_t i = 0; i < Stack.size(); ++i, horizontal = !horizontal)
    horizontal ? LineTo(Stack[i], 0) : LineTo(0, Stack[i]);
  Stack.clear();
}

// hvcurveto / vhcurveto: curves that start alternately horizontal and vertical.
void TCharStringRunner::Curves(bool horizontal)
{
  const std::size_t n = Stack.size();
  for (std::size_t i = 0; i + 4 <= n; i += 4, horizontal = !horizontal) {
    // An odd operand at the end belongs to the last curve and gives its end the delta that is
    // otherwise 0. With nine operands the second curve starts at i = 4, and 4 + 5 == 9 picks
    // Stack[8].
    const std::int32_t last = i + 5 == n ? Stack[i + 4] : 0;
    if (horizontal)
      CurveTo(Stack[i], 0, Stack[i + 1], Stack[i + 2], last, Stack[i + 3]);
    else
      CurveTo(0, Stack[i], Stack[i + 1], Stack[i + 2], Stack[i + 3], last);
  }
  Stack.clear();
}

// False means the glyph has ended, and it passes up through each calling level, so an endchar
// inside a subroutine stops the callers as well. True means only that these bytes ran out.
bool TCharStringRunner::Execute(std::span<const std::uint8_t> code, int depth)
{
  if (depth > TCFFFont::kMaxSubrDepth) throw EHtFontException(u"Charstring subroutines nest too deeply");
  std::size_t pos = 0;
  while (pos < code.size()) {
    const std::uint8_t b = code[pos++];
    // Past the end of the bytes this answers 0, so a number cut short is completed with zeros
    // instead of being read out of bounds.
    const auto next = [&]() -> std::uint8_t { return pos < code.size() ? code[pos++] : 0; };
    Step();
    if (b >= 32) {
      if (b <= 246) {
        Push(b - 139);
      } else if (b <= 250) {
        Push((b - 247) * 256 + next() + 108);
      } else if (b <= 254) {
        Push(-(b - 251) * 256 - next() - 108);
      } else {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | next();
        // In Type 2 these four bytes are a 16.16 fixed number and only the integer part is kept:
        // 0x00018000, which is 1.5, becomes 1. In Type 1 they are a whole 32-bit integer.
        Push(FType2 ? static_cast<std::int32_t>(v) >> 16 : static_cast<std::int32_t>(v));
      }
      continue;
    }
    if (b == 28) {
      const std::uint8_t high = next();
      Push(static_cast<std::int16_t>(high << 8 | next()));
      continue;
    }
    if (!Operator(b == 12 ? Op12(next()) : b, code, pos, depth)) return false;
  }
  return true;
}

// Runs one operator; false when the glyph ends.
bool TCharStringRunner::Operator(int op, std::span<const std::uint8_t> code, std::size_t& pos, int depth)
{
  // The width shows only as an operand too many, so the test depends on what each operator takes:
  // pairs for stems, two for rmoveto, one for hmoveto and vmoveto, none or four for endchar. Calls
  // and return settle nothing, because the first real operator may sit inside the subroutine.
  if (op != 10 && op != 11 && op != 29 && FWidthPending && FType2) {
    switch (op) {
      case 1: case 3: case 18: case 23: case 19: case 20: TakeWidth(Stack.size() % 2 == 1); break;
      case 21: TakeWidth(Stack.size() > 2); break;
      case 4: case 22: TakeWidth(Stack.size() > 1); break;
      case 14: TakeWidth(Stack.size() == 1 || Stack.size() == 5); break;
      default: FWidthPending = false; break;
    }
  }
  // Counted after the width has been taken off; earlier, the odd and even tests below would go
  // wrong.
  const std::size_t n = Stack.size();
  // A case that breaks has its operands cleared after the switch. One that returns true keeps the
  // stack for later operators or has cleared it itself.
  switch (op) {
    case 1: case 3: case 18: case 23:  // hstem, vstem, hstemhm, vstemhm
      Stems();
      return true;
    case 19: case 20: {  // hintmask, cntrmask
      // Operands still on the stack here are stems given without an operator of their own, so they
      // are counted before the mask length is worked out.
      Stems();
      // One mask bit for each stem, rounded up to whole bytes: 9 stems take 2 bytes. Skipping too
      // few would run mask bytes as operators.
      pos = std::min(code.size(), pos + static_cast<std::size_t>(std::max(1, (FStems + 7) / 8)));
      return true;
    }
    case 21:  // rmoveto
      Type1MoveOrLine(Arg(0), Arg(1));
      break;
    case 22:  // hmoveto
      Type1MoveOrLine(Arg(0), 0);
      break;
    case 4:  // vmoveto
      Type1MoveOrLine(0, Arg(0));
      break;
    case 5:  // rlineto
      for (std::size_t i = 0; i + 2 <= n; i += 2) LineTo(Stack[i], Stack[i + 1]);
      break;
    case 6:
      Lines(true);
      break;
    case 7:
      Lines(false);
      break;
    case 8:  // rrcurveto
      for (std::size_t i = 0; i + 6 <= n; i += 6)
        CurveTo(Stack[i], Stack[i + 1], Stack[i + 2], Stack[i + 3], Stack[i + 4], Stack[i + 5]);
      break;
    case 9:  // closepath
      if (!Path.Empty()) Path.CloseFigure();
      break;
    case 24: {  // rcurveline
      std::size_t i = 0;
      // Stops while two operands remain for the line: of 14, curves take 0 to 5 and 6 to 11, and
      // the line takes 12 and 13.
      for (; i + 8 <= n; i += 6) CurveTo(Stack[i], Stack[i + 1], Stack[i + 2], Stack[i + 3], Stack[i + 4], Stack[i + 5]);
      LineTo(Arg(i), Arg(i + 1));
      break;
    }
    case 25: {  // rlinecurve
      std::size_t i = 0;
      // Stops while six operands remain for the curve: of 10, two lines take the first four.
      for (; i + 8 <= n; i += 2) LineTo(Stack[i], Stack[i + 1]);
      CurveTo(Arg(i), Arg(i + 1), Arg(i + 2), Arg(i + 3), Arg(i + 4), Arg(i + 5));
      break;
    }
    case 26: {  // vvcurveto
      // An odd operand in front is the sideways start of the first curve alone; dx1 is set to 0
      // after it. hhcurveto below does the same with dy1.
      std::size_t i = n % 2;
      std::int32_t dx1 = n % 2 ? Stack[0] : 0;
      for (; i + 4 <= n; i += 4, dx1 = 0) CurveTo(dx1, Stack[i], Stack[i + 1], Stack[i + 2], 0, Stack[i + 3]);
      break;
    }
    case 27: {  // hhcurveto
      std::size_t i = n % 2;
      std::int32_t dy1 = n % 2 ? Stack[0] : 0;
      for (; i + 4 <= n; i += 4, dy1 = 0) CurveTo(Stack[i], dy1, Stack[i + 1], Stack[i + 2], Stack[i + 3], 0);
      break;
    }
    case 30:
      Curves(false);
      return true;
    case 31:
      Curves(true);
      return true;
    case 10:    // callsubr
    case 29: {  // callgsubr
      const TPSSubroutines& subrs = op == 10 ? *FLocal : FGlobal;
      const std::int64_t index = std::int64_t{Pop()} + SubrBias(subrs.size(), FType2);
      // A call to a subroutine that does not exist drops the operands and lets the glyph go on.
      if (index < 0 || static_cast<std::size_t>(index) >= subrs.size()) {
        Stack.clear();
        return true;
      }
      return Execute(subrs[static_cast<std::size_t>(index)], depth + 1);
    }
    case 11:  // return: the caller's loop goes on once this run of bytes ends
      pos = code.size();
      return true;
    case 14:  // endchar
      // The stack is left as it is, for FromCharString to find an accent's operands there.
      return false;
    case 13:  // hsbw
      // Sets the side bearing, the width and the starting point together; the first move then
      // counts from (Sbx, 0).
      Sbx = Arg(0);
      Width = Arg(1);
      FX = Sbx;
      FY = 0;
      break;
    case Op12(6):  // seac: the accented composite, as endchar's accent form
      if (!FType2 && n >= 5) Accented(Stack[0], Stack[1], Stack[2], Stack[3], Stack[4]);
      break;
    // Hint and other operators with no effect on the outline here: their operands are just
    // cleared.
    case 0: case 16: case 17:
    case Op12(0): case Op12(1): case Op12(2): case Op12(7): case Op12(8): case Op12(38):
      break;
    case Op12(16):  // callothersubr
      OtherSubr();
      return true;
    case Op12(17):  // pop
      if (FPSStack.empty()) {
        Push(0);
      } else {
        Push(FPSStack.back());
        FPSStack.pop_back();
      }
      return true;
    case Op12(33):  // setcurrentpoint
      FX = Arg(0);
      FY = Arg(1);
      break;
    case Op12(34): {  // hflex
      // The starting height is kept so that the second curve can end on it: by then FY includes
      // the first curve's rise, and y - FY undoes it.
      const std::int64_t y = FY;
      CurveTo(Arg(0), 0, Arg(1), Arg(2), Arg(3), 0);
      CurveTo(Arg(4), 0, Arg(5), y - FY, Arg(6), 0);
      break;
    }
    case Op12(35):  // flex
      CurveTo(Arg(0), Arg(1), Arg(2), Arg(3), Arg(4), Arg(5));
      CurveTo(Arg(6), Arg(7), Arg(8), Arg(9), Arg(10), Arg(11));
      break;
    case Op12(36): {  // hflex1
      const std::int64_t y = FY;
      CurveTo(Arg(0), Arg(1), Arg(2), Arg(3), Arg(4), 0);
      // The last delta also takes back Arg(7), so the three vertical steps of this curve add up to
      // y - FY and the flex ends at its starting height.
      CurveTo(Arg(5), 0, Arg(6), Arg(7), Arg(8), y - FY - Arg(7));
      break;
    }
    case Op12(37): {  // flex1
      const std::int64_t dx = std::int64_t{Arg(0)} + Arg(2) + Arg(4) + Arg(6) + Arg(8);
      const std::int64_t dy = std::int64_t{Arg(1)} + Arg(3) + Arg(5) + Arg(7) + Arg(9);
      // The last operand runs along the longer direction of the first five steps; the other
      // coordinate returns to where it started. With sums dx 50 and dy 3, the last step is Arg(10)
      // across and -3 up.
      const bool horizontal = std::abs(dx) > std::abs(dy);
      CurveTo(Arg(0), Arg(1), Arg(2), Arg(3), Arg(4), Arg(5));
      CurveTo(Arg(6), Arg(7), Arg(8), Arg(9), horizontal ? Arg(10) : -dx, horizontal ? -dy : Arg(10));
      break;
    }
    default:
      if (!ArithmeticOperator(op)) Unknown();
      return true;
  }
  Stack.clear();
  return true;
}


// Works on the stack in place and never clears it, so results serve the next operator. Sums and
// products are made in 64 bits and clamped to 32, and division drops the fraction: 7 by 2 is 3,
// and a division by 0 gives 0. False means the operator is not known, which makes Operator throw.
bool TCharStringRunner::ArithmeticOperator(int op)
{
  const auto unary = [&](auto f) {
    const std::int32_t a = Pop();
    Push(f(a));
  };
  const auto binary = [&](auto f) {
    const std::int32_t b = Pop();
    const std::int32_t a = Pop();
    Push(f(std::int64_t{a}, std::int64_t{b}));
  };
  const auto clamp32 = [](std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
  };
  switch (op) {
    case Op12(3): binary([](std::int64_t a, std::int64_t b) { return static_cast<std::int32_t>(a != 0 && b != 0); }); break;
    case Op12(4): binary([](std::int64_t a, std::int64_t b) { return static_cast<std::int32_t>(a != 0 || b != 0); }); break;
    case Op12(5): unary([](std::int32_t a) { return static_cast<std::int32_t>(a == 0); }); break;
    case Op12(9): unary([&](std::int32_t a) { return clamp32(std::abs(std::int64_t{a})); }); break;
    case Op12(10): binary([&](std::int64_t a, std::int64_t b) { return clamp32(a + b); }); break;
    case Op12(11): binary([&](std::int64_t a, std::int64_t b) { return clamp32(a - b); }); break;
    case Op12(12): binary([&](std::int64_t a, std::int64_t b) { return b == 0 ? 0 : clamp32(a / b); }); break;
    case Op12(14): unary([&](std::int32_t a) { return clamp32(-std::int64_t{a}); }); break;
    case Op12(15): binary([](std::int64_t a, std::int64_t b) { return static_cast<std::int32_t>(a == b); }); break;
    case Op12(18): Pop(); break;
    case Op12(22): {  // ifelse: s1 s2 v1 v2 leaves s1 when v1 <= v2
      // The declarations run from left to right, and the order matters: the top of the stack is
      // v2.
      const std::int32_t v2 = Pop(), v1 = Pop(), s2 = Pop(), s1 = Pop();
      Push(v1 <= v2 ? s1 : s2);
      break;
    }
    case Op12(24): binary([&](std::int64_t a, std::int64_t b) { return clamp32(a * b); }); break;
    case Op12(26):
      unary([](std::int32_t a) { return static_cast<std::int32_t>(std::lround(std::sqrt(std::max(0.0, double(a))))); });
      break;
    case Op12(27): {
      const std::int32_t a = Pop();
      Push(a);
      Push(a);
      break;
    }
    case Op12(28): {
      const std::int32_t b = Pop(), a = Pop();
      Push(b);
      Push(a);
      break;
    }
    case Op12(29): {  // index: a negative index copies the top
      const std::int32_t i = std::max(Pop(), 0);
      // An index deeper than the stack pushes nothing. The index itself is already popped, so 0
      // copies what was just below it.
      if (static_cast<std::size_t>(i) < Stack.size()) Push(Stack[Stack.size() - 1 - static_cast<std::size_t>(i)]);
      break;
    }
    default:
      return false;
  }
  return true;
}

}  // namespace

// Returns the number of points written, and 0 for an accented composite or a glyph with no
// outline. The glyph is replaced as a whole, and nothing of its old content remains.
std::size_t FromCharString(TOTFGlyph& glyph, std::span<const std::uint8_t> charstring, const TPSSubroutines& globalSubrs,
                    const TCFFFont& font, bool type2, const TPSSubroutines* localSubrs, TCharStringBudget& budget)
{
  TCharStringRunner runner(font, type2, globalSubrs, localSubrs, budget);
  runner.Run(charstring);
  glyph = TOTFGlyph();
  glyph.Advance = runner.Width;
  const std::vector<std::int32_t>& stack = runner.Stack;
  // Covers bytes that end without an operator taking the width, such as a lone number with no
  // endchar: for Type 2, endchar would already have moved it to Width.
  if (runner.Path.Empty() && stack.size() == 1 && !glyph.Advance)
    glyph.Advance = ClampWidth(std::int64_t{stack.front()} + (type2 ? font.NominalWidthX : 0));
  // Only the last four operands count, since the stack may hold more below them. An Accent already
  // set by seac is kept.
  if (runner.Path.Empty() && stack.size() >= 4 && !runner.Accent) {  // endchar's accent form: adx ady bchar achar
    const std::size_t at = stack.size() - 4;
    runner.Accented(0, stack[at], stack[at + 1], stack[at + 2], stack[at + 3]);
  }
  if (runner.Accent) {
    glyph.AddComponent(static_cast<std::uint16_t>(runner.Accent->Base), 0, 0, false);
    glyph.AddComponent(static_cast<std::uint16_t>(runner.Accent->Accent), static_cast<std::int16_t>(runner.Accent->Dx),
                       static_cast<std::int16_t>(runner.Accent->Dy), true);
    return 0;
  }
  if (runner.Path.Empty()) return 0;
  // The last figure has no later move to close it.
  runner.Path.CloseFigure();
  const std::size_t points = FromPath(glyph, runner.Path);
  // xMin is known only after FromPath has written the outline.
  glyph.LeftSideBearing = glyph.xMin;
  return points;
}

namespace {

struct TGlyphPoint {
  std::int32_t X = 0, Y = 0;
  bool OnCurve = true;
  bool EndsContour = false;
};

// With both ends limited this way the widest step, from -16384 to 16383, is 32767, which still
// fits a signed 16-bit delta.
std::int32_t RoundCoordinate(float v)
{
  // Within half the 16-bit range, so that every delta between two points fits 16 bits.
  return static_cast<std::int32_t>(std::nearbyint(std::clamp(v, -16384.0f, 16383.0f)));
}

// The quadratic control point that stands for the cubic Q0..Q3.
TPointF QuadraticControl(TPointF q0, TPointF q1, TPointF q2, TPointF q3)
{
  // The average of the two control points that each end of the cubic suggests, exact when the
  // cubic was a raised quadratic. On one axis, 0 2 6 12 gives (3 * 8 - 12) / 4 = 3, the control
  // point that raises to 2 and 6.
  return {(3 * (q1.X + q2.X) - (q0.X + q3.X)) / 4, (3 * (q1.Y + q2.Y) - (q0.Y + q3.Y)) / 4};
}

TPointF Mid(TPointF a, TPointF b) { return {(a.X + b.X) / 2, (a.Y + b.Y) / 2}; }

// Flattens path records into one list of points in which EndsContour parts the figures.
// Coordinates are rounded only when a point is stored; the halving of curves works on the
// unrounded floats.
std::vector<TGlyphPoint> PathPoints(const THtCustomPath& path)
{
  std::vector<TGlyphPoint> points;
  const auto add = [&](TPointF p, bool on) { points.push_back({RoundCoordinate(p.X), RoundCoordinate(p.Y), on, false}); };
  TPointF current{0, 0};
  for (int i = 0; i < path.Count(); ++i) {
    const THtPathRec& rec = path.GetRec(i);
    switch (rec.Kind) {
      case prMoveTo:
        // A move also ends the contour before it, so a figure that was never closed does not merge
        // with the next.
        if (!points.empty()) points.back().EndsContour = true;
        [[fallthrough]];
      case prLineTo:
        add(rec.Point, true);
        current = rec.Point;
        break;
      case prCurveTo: {
        if (rec.Points.size() < 3) break;
        const TPointF p1 = rec.Points[0], p2 = rec.Points[1], p3 = rec.Points[2];
        // Split at t = 1/2 (de Casteljau); each half becomes one quadratic.
        const TPointF m01 = Mid(current, p1), m12 = Mid(p1, p2), m23 = Mid(p2, p3);
        const TPointF m012 = Mid(m01, m12), m123 = Mid(m12, m23), mid = Mid(m012, m123);
        add(QuadraticControl(current, m01, m012, mid), false);
        add(mid, true);
        add(QuadraticControl(mid, m123, m23, p3), false);
        add(p3, true);
        current = p3;
        break;
      }
      case prCloseFigure:
        if (!points.empty()) points.back().EndsContour = true;
        break;
      default:
        break;
    }
  }
  return points;
}

}  // namespace

std::size_t FromPath(TOTFGlyph& glyph, const THtCustomPath& path)
{
  std::vector<TGlyphPoint> points = PathPoints(path);
  // An empty path still gives one point at the origin, because the code below reads points[0] and
  // points.back().
  if (points.empty()) points.push_back({0, 0, true, true});
  if (points.size() > TCFFFont::kMaxGlyphPoints) throw EHtFontException(u"Glyph outline too large");
  points.back().EndsContour = true;
  // The box covers control points as well as points on the curve, so it can be larger than the
  // drawn shape.
  std::int32_t xMin = points[0].X, yMin = points[0].Y, xMax = xMin, yMax = yMin;
  for (const TGlyphPoint& p : points) {
    xMin = std::min(xMin, p.X);
    yMin = std::min(yMin, p.Y);
    xMax = std::max(xMax, p.X);
    yMax = std::max(yMax, p.Y);
  }
  TOTFWriter endPoints, xs, ys;
  TBytes flags;
  // Coordinates are stored as steps from the point before, and the first point counts from the
  // origin. The steps run on across contours.
  std::int32_t lastX = 0, lastY = 0;
  std::uint32_t contours = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const TGlyphPoint& p = points[i];
    if (p.EndsContour) {
      endPoints.U16(static_cast<std::uint16_t>(i));
      ++contours;
    }
    std::uint8_t flag = p.OnCurve ? 1 : 0;
    // The same bit has two meanings: with a one-byte delta it is the plus sign, without one it
    // says that nothing is stored. So 100 sets both bits and writes 100, -100 sets only the short
    // bit and writes 100, 300 sets neither and writes two bytes, and 0 sets only the same bit.
    const auto coordinate = [&flag](std::int32_t delta, TOTFWriter& out, std::uint8_t shortBit, std::uint8_t sameBit) {
      if (delta == 0) {
        flag |= sameBit;
      } else if (std::abs(delta) <= 255) {
        flag |= shortBit;
        if (delta > 0) flag |= sameBit;
        out.U8(static_cast<std::uint8_t>(std::abs(delta)));
      } else {
        out.I16(static_cast<std::int16_t>(delta));
      }
    };
    coordinate(p.X - lastX, xs, 0x02, 0x10);
    coordinate(p.Y - lastY, ys, 0x04, 0x20);
    lastX = p.X;
    lastY = p.Y;
    flags.push_back(flag);
  }
  TOTFWriter body;
  // The order is fixed by the glyf format: contour ends, instruction length, flags, x steps, y
  // steps. That is why the coordinates were gathered in writers of their own.
  body.Bytes(endPoints.Data());
  body.U16(0);  // no instructions
  // Equal flags in a row are written once with the repeat bit and the number of further copies:
  // five alike become the flag with 0x08 and then 4. A run stops at 256, as the count of 255 has
  // to fit one byte.
  for (std::size_t i = 0; i < flags.size();) {
    std::size_t run = 1;
    while (i + run < flags.size() && flags[i + run] == flags[i] && run <= 255) ++run;
    if (run > 1) {
      body.U8(flags[i] | 0x08);
      body.U8(static_cast<std::uint8_t>(run - 1));
    } else {
      body.U8(flags[i]);
    }
    i += run;
  }
  body.Bytes(xs.Data());
  body.Bytes(ys.Data());
  // The contour count is a signed 16-bit field in which negative values mark composites, so the
  // check comes before the cast.
  if (contours > 0x7FFF) throw EHtFontException(u"Glyph outline too large");
  glyph.numberOfContours = static_cast<std::int16_t>(contours);
  glyph.xMin = static_cast<std::int16_t>(xMin);
  glyph.yMin = static_cast<std::int16_t>(yMin);
  glyph.xMax = static_cast<std::int16_t>(xMax);
  glyph.yMax = static_cast<std::int16_t>(yMax);
  glyph.Body = std::move(body.Data());
  glyph.Empty = false;
  return points.size();
}

}  // namespace html
