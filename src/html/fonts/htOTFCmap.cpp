/*
 * Reads, edits, searches and writes the character map of a font. TOTFCMAPTable picks a class for
 * each subtable by its format number, and formats without a class of their own are carried along
 * as raw bytes. The searches in formats 4 and 12 are binary and need entries sorted by end code,
 * so after AddRange calls Finish must run before GlyphIndex. Saving a format 4 subtable runs
 * Finish itself; saving format 12 writes the groups in the order they stand. Glyph 0 means a
 * missing character throughout, and the reverse lookups return 0 when no code is found.
 */
#include "html/fonts/htOTFCmap.h"

#include <algorithm>
#include <tuple>
#include <unordered_set>

namespace html {

namespace {

// Segments that map through the glyph array may address at most this many codes
// together: one per 16-bit code, unless segments overlap, which only damage does.
constexpr std::size_t kMaxArrayCodes = 0x10000;

// The subtable's own bytes: its length field read where the format keeps it.
TOTFReader SubtableBytes(TOTFReader& r, std::size_t headerSize)
{
  const std::uint16_t format = r.U16();
  std::uint32_t length;
  // Format 14 has a 32-bit length right after the format number, formats below 8 a 16-bit one, and
  // the others a reserved field before a 32-bit one.
  if (format == 14) {
    length = r.U32();
  } else if (format < 8) {
    length = r.U16();
  } else {
    r.U16();
    length = r.U32();
  }
  // A length below the fixed header would put the loaders' fixed-position reads outside the
  // subtable's own bytes.
  if (length < headerSize) r.Fail();
  return r.Sub(0, length);
}

// Glyph arithmetic in this table is modulo 65536, which is how a 16-bit delta can stand for a
// negative step.
std::uint16_t Low16(std::uint32_t v) { return static_cast<std::uint16_t>(v & 0xFFFF); }

}  // namespace

// ---- kept as read ----

void TCMAPFormatRawTable::LoadFromStream(TOTFReader& r)
{
  TOTFReader body = SubtableBytes(r, 4);
  const auto bytes = body.Bytes(body.Size());
  // The header is part of the data, so the format and length go out again exactly as they came in.
  Data.assign(bytes.begin(), bytes.end());
}

void TCMAPFormatRawTable::SaveToStream(TOTFWriter& w) { w.Bytes(Data); }

// ---- format 0 ----

void TCMAPFormat0Table::LoadFromStream(TOTFReader& r)
{
  TOTFReader body = SubtableBytes(r, 6);
  body.Seek(4);
  language = body.U16();
  // A shorter subtable fills just the first entries and leaves the others as they were.
  const auto glyphs = body.Bytes(std::min<std::size_t>(body.Remaining(), 256));
  std::copy(glyphs.begin(), glyphs.end(), Glyphs);
}

void TCMAPFormat0Table::SaveToStream(TOTFWriter& w)
{
  w.U16(0);
  // 6 bytes of header plus 256 glyph bytes.
  w.U16(262);
  w.U16(language);
  w.Bytes(Glyphs);
}

std::uint16_t TCMAPFormat0Table::GlyphIndex(std::uint32_t code) const { return code > 255 ? 0 : Glyphs[code]; }

// Returns the lowest code with the glyph. A result of 0 can mean code 0 or not found, and a glyph
// above 255 cannot match because the entries are bytes.
std::uint32_t TCMAPFormat0Table::CharCode(std::uint16_t glyph) const
{
  const auto* found = std::find(std::begin(Glyphs), std::end(Glyphs), glyph);
  return found == std::end(Glyphs) ? 0 : static_cast<std::uint32_t>(found - Glyphs);
}

void TCMAPFormat0Table::AddRange(std::uint32_t first, std::uint32_t last, std::uint32_t glyph)
{
  // Codes past 255 are cut off: a range of 250 to 300 from glyph 10 fills 250 to 255 with 10 to
  // 15. Glyph numbers are reduced to a byte.
  for (std::uint32_t c = first; c <= std::min<std::uint32_t>(last, 255); ++c)
    Glyphs[c] = static_cast<std::uint8_t>(glyph + (c - first));
}

// ---- format 4 ----

void TCMAPFormat4Table::LoadFromStream(TOTFReader& r)
{
  TOTFReader body = SubtableBytes(r, 14);
  body.Seek(4);
  language = body.U16();
  // The field holds twice the number of segments.
  const std::size_t segCount = body.U16() / 2;
  // Skips the three search fields, which SaveToStream works out anew.
  body.Seek(14);
  // Each segment takes 8 bytes, 2 in each of the four arrays; checked before anything is allocated
  // by this count.
  body.NeedCount(segCount, 8);
  const auto array = [&body, segCount]() {
    std::vector<std::uint16_t> values(segCount);
    for (std::uint16_t& v : values) v = body.U16();
    return values;
  };
  // The calls must follow the order of the arrays in the file, since each one reads on from where
  // the last stopped.
  const std::vector<std::uint16_t> endCode = array();
  body.U16();  // reservedPad
  const std::vector<std::uint16_t> startCode = array();
  const std::vector<std::uint16_t> idDelta = array();
  const std::vector<std::uint16_t> idRangeOffset = array();
  body.Take(body.Remaining());
  // Whatever follows the four arrays is the shared glyph array; an odd last byte is ignored.
  std::vector<std::uint16_t> glyphIdArray(body.Remaining() / 2);
  for (std::uint16_t& v : glyphIdArray) v = body.U16();

  Segments.clear();
  Segments.reserve(segCount);
  std::size_t arrayCodes = 0;
  for (std::size_t i = 0; i < segCount; ++i) {
    TCMAPSegment seg{startCode[i], endCode[i], idDelta[i], idRangeOffset[i] != 0, {}};
    // GlyphIndex and the count below rely on start not exceeding end.
    if (seg.startCode > seg.endCode) body.Fail();
    if (seg.UsesArray) {
      const std::size_t count = std::size_t{seg.endCode} - seg.startCode + 1;
      arrayCodes += count;
      if (arrayCodes > kMaxArrayCodes) body.Fail();
      // Where the offset points past the array the codes map to glyph 0.
      const auto first = static_cast<std::int64_t>(idRangeOffset[i] / 2) + static_cast<std::int64_t>(i) -
                         static_cast<std::int64_t>(segCount);
      body.Take(2 * count);
      seg.Glyphs.resize(count);
      for (std::size_t k = 0; k < count; ++k) {
        // The stored offset counts bytes from its own slot in the offset array. With 3 segments,
        // segment 1 and offset 4, that is 2 words past slot 1, so first is 2 + 1 - 3 = 0, the
        // start of the glyph array. A negative index would lie inside the offset array and gives
        // glyph 0.
        const std::int64_t index = first + static_cast<std::int64_t>(k);
        seg.Glyphs[k] = index >= 0 && index < static_cast<std::int64_t>(glyphIdArray.size()) ? glyphIdArray[index] : 0;
      }
    }
    Segments.push_back(std::move(seg));
  }
}

std::uint16_t TCMAPFormat4Table::GlyphFromRange(std::size_t index, std::uint32_t code) const
{
  if (index >= Segments.size()) return 0;
  const TCMAPSegment& seg = Segments[index];
  if (code < seg.startCode || code > seg.endCode) return 0;
  // With delta 0xFFE3, code 0x41 gives 0x10024, cut to 0x24, which is glyph 36.
  if (!seg.UsesArray) return Low16(code + seg.idDelta);
  const std::uint16_t value = seg.Glyphs[code - seg.startCode];
  // An array value of 0 means missing and must not be shifted by the delta into a real glyph.
  return value == 0 ? 0 : Low16(value + seg.idDelta);
}

std::uint16_t TCMAPFormat4Table::GlyphIndex(std::uint32_t code) const
{
  // Finds the first segment ending at or after the code. If the code lies in the gap before that
  // segment, GlyphFromRange returns 0.
  const auto found = std::lower_bound(Segments.begin(), Segments.end(), code,
                                      [](const TCMAPSegment& s, std::uint32_t c) { return s.endCode < c; });
  if (found == Segments.end()) return 0;
  return GlyphFromRange(static_cast<std::size_t>(found - Segments.begin()), code);
}

std::uint32_t TCMAPFormat4Table::CharCode(std::uint16_t glyph) const
{
  // Segments with a plain delta are tried first because they can be inverted in one step: glyph 36
  // less delta 0xFFE3 wraps to code 0x41. The code found is therefore not necessarily the lowest
  // one for the glyph.
  for (const TCMAPSegment& seg : Segments) {
    if (seg.UsesArray) continue;
    const std::uint16_t code = Low16(glyph - seg.idDelta);
    if (code >= seg.startCode && code <= seg.endCode) return code;
  }
  for (std::size_t i = 0; i < Segments.size(); ++i) {
    const TCMAPSegment& seg = Segments[i];
    if (!seg.UsesArray) continue;
    // The counter is 32 bits wide, so the loop also ends for a segment that reaches 0xFFFF.
    for (std::uint32_t c = seg.startCode; c <= seg.endCode; ++c)
      if (GlyphFromRange(i, c) == glyph) return c;
  }
  return 0;
}

std::uint32_t TCMAPFormat4Table::LastChar() const
{
  // The last segment is taken to be the closing one the format requires at 0xFFFF, so the one
  // before it holds the last real character.
  return Segments.size() < 2 ? 0 : Segments[Segments.size() - 2].endCode;
}

void TCMAPFormat4Table::IncrementGlyphs()
{
  // Raising the delta moves each mapped glyph up by one without touching the glyph slices; slice
  // entries of 0 still give 0.
  for (TCMAPSegment& seg : Segments) ++seg.idDelta;
}

void TCMAPFormat4Table::AddRange(std::uint32_t first, std::uint32_t last, std::uint32_t glyph)
{
  // Reversed ranges and codes beyond 16 bits are ignored without an error.
  if (first > last || last > 0xFFFF) return;
  const TCMAPSegment added{static_cast<std::uint16_t>(first), static_cast<std::uint16_t>(last),
                           Low16(glyph - first), false, {}};
  // Ranges added in ascending order skip this check and are simply appended.
  if (!Segments.empty() && Segments.back().endCode >= first) {
    for (TCMAPSegment& seg : Segments) {
      // With 0x20 to 0x7E present, adding 0x41 alone changes nothing, while adding 0x20 to 0x7E
      // again replaces the mapping.
      if (seg.startCode > first || seg.endCode < last) continue;
      // A segment holds the whole range: only an exact one takes the new mapping.
      if (seg.startCode == first && seg.endCode == last) seg = added;
      return;
    }
    // Segments wholly inside the new range give way to it; those that overlap it partly stay
    // beside it.
    std::erase_if(Segments, [&](const TCMAPSegment& s) { return s.startCode >= first && s.endCode <= last; });
  }
  Segments.push_back(added);
}

// Adds to the segments already present. Sources of formats 0, 6 and 10 are copied; any other kind
// contributes nothing, and just the end segment is added.
void TCMAPFormat4Table::Assign(const TCMAPFormatTable& source, const THtCMap* map)
{
  const auto add = [&](std::uint32_t code, std::uint16_t glyph) {
    if (map) code = map->Decode(code);
    // A code that the map decodes to 0 is dropped, but without a map code 0 is kept.
    if (code != 0 || !map) AddRange(code, code, glyph);
  };
  if (const auto* byteTable = dynamic_cast<const TCMAPFormat0Table*>(&source)) {
    for (std::uint32_t code = 0; code < 256; ++code)
      if (byteTable->Glyphs[code] != 0) add(code, byteTable->Glyphs[code]);
  } else if (const auto* run = dynamic_cast<const TCMAPFormat6Table*>(&source)) {
    // Unlike the byte table above, entries with glyph 0 are passed on too.
    for (std::size_t i = 0; i < run->Glyphs.size(); ++i)
      add(run->firstCode + static_cast<std::uint32_t>(i), run->Glyphs[i]);
  }
  AddEndSegment();
}

void TCMAPFormat4Table::Finish()
{
  // The sort is stable, so of two segments with the same range the one added first comes first and
  // survives the duplicate check below.
  std::stable_sort(Segments.begin(), Segments.end(),
                   [](const TCMAPSegment& a, const TCMAPSegment& b) { return a.endCode < b.endCode; });
  std::vector<TCMAPSegment> merged;
  merged.reserve(Segments.size());
  for (TCMAPSegment& seg : Segments) {
    if (!merged.empty()) {
      TCMAPSegment& prev = merged.back();
      if (prev.startCode == seg.startCode && prev.endCode == seg.endCode) continue;
      // Neighbours merge only when they map the same way: by the same delta, or
      // both through their own glyph slices (which then join).
      if (seg.startCode == prev.endCode + 1 && seg.idDelta == prev.idDelta && seg.UsesArray == prev.UsesArray) {
        prev.endCode = seg.endCode;
        // Joining the slices keeps one glyph per code, which GlyphFromRange relies on when it
        // indexes by code less start.
        prev.Glyphs.insert(prev.Glyphs.end(), seg.Glyphs.begin(), seg.Glyphs.end());
        continue;
      }
    }
    merged.push_back(std::move(seg));
  }
  Segments = std::move(merged);
}

void TCMAPFormat4Table::SaveToStream(TOTFWriter& w)
{
  // Must come before the segments are counted, as merging changes their number and so every offset
  // and length below.
  Finish();
  const std::size_t segCount = Segments.size();
  std::vector<std::uint16_t> rangeOffsets(segCount, 0);
  std::vector<std::uint16_t> glyphIdArray;
  for (std::size_t i = 0; i < segCount; ++i) {
    if (!Segments[i].UsesArray) continue;
    // The reverse of the calculation in LoadFromStream: the bytes from this slot to the end of the
    // offset array, plus the glyphs already placed. Segment 1 of 3 with an empty glyph array gets
    // 2 * 2 + 0 = 4.
    const std::size_t offset = 2 * (segCount - i) + 2 * glyphIdArray.size();
    if (offset > 0xFFFF) throw EHtFontException(u"Character map too large to write");
    rangeOffsets[i] = static_cast<std::uint16_t>(offset);
    glyphIdArray.insert(glyphIdArray.end(), Segments[i].Glyphs.begin(), Segments[i].Glyphs.end());
  }
  // The 16 is the 14-byte header plus the 2-byte pad between the end and start codes.
  const std::size_t length = 16 + 8 * segCount + 2 * glyphIdArray.size();
  if (length > 0xFFFF) throw EHtFontException(u"Character map too large to write");
  const TOTFSearchHeader search = OTFSearchHeader(static_cast<std::uint16_t>(segCount), 2);
  w.U16(4);
  w.U16(static_cast<std::uint16_t>(length));
  w.U16(language);
  w.U16(static_cast<std::uint16_t>(2 * segCount));
  w.U16(search.SearchRange);
  w.U16(search.EntrySelector);
  w.U16(search.RangeShift);
  for (const TCMAPSegment& seg : Segments) w.U16(seg.endCode);
  // The reserved pad that LoadFromStream skips.
  w.U16(0);
  for (const TCMAPSegment& seg : Segments) w.U16(seg.startCode);
  for (const TCMAPSegment& seg : Segments) w.U16(seg.idDelta);
  for (std::uint16_t offset : rangeOffsets) w.U16(offset);
  for (std::uint16_t glyph : glyphIdArray) w.U16(glyph);
}

// ---- formats 6 and 10 ----

void TCMAPFormat6Table::LoadFromStream(TOTFReader& r)
{
  // Format 10 has the layout of format 6 with 32-bit header fields and a reserved field, so one
  // class serves both.
  const bool wide = format == 10;
  TOTFReader body = SubtableBytes(r, wide ? 20 : 10);
  body.Seek(wide ? 8 : 4);
  language = wide ? body.U32() : body.U16();
  firstCode = wide ? body.U32() : body.U16();
  const std::uint32_t count = wide ? body.U32() : body.U16();
  // Checked before the resize, so a false count cannot cause a huge allocation.
  body.NeedCount(count, 2);
  Glyphs.resize(count);
  for (std::uint16_t& g : Glyphs) g = body.U16();
}

void TCMAPFormat6Table::SaveToStream(TOTFWriter& w)
{
  const auto count = static_cast<std::uint32_t>(Glyphs.size());
  w.U16(format);
  if (format == 10) {
    w.U16(0);
    w.U32(20 + 2 * count);
    w.U32(language);
    w.U32(firstCode);
    w.U32(count);
  } else {
    // Keeps the length within its 16-bit field: 10 + 2 * 0x7FF0 is 65514.
    if (count > 0x7FF0) throw EHtFontException(u"Character map too large to write");
    w.U16(static_cast<std::uint16_t>(10 + 2 * count));
    w.U16(static_cast<std::uint16_t>(language));
    w.U16(static_cast<std::uint16_t>(firstCode));
    w.U16(static_cast<std::uint16_t>(count));
  }
  for (std::uint16_t g : Glyphs) w.U16(g);
}

std::uint32_t TCMAPFormat6Table::LastChar() const
{
  if (Glyphs.empty()) return 0;
  // Summed in 64 bits so that a high first code cannot wrap round, then capped at the 16-bit
  // range.
  return std::min<std::uint64_t>(std::uint64_t{firstCode} + Glyphs.size() - 1, 0xFFFF);
}

std::uint16_t TCMAPFormat6Table::GlyphIndex(std::uint32_t code) const
{
  // The first comparison guards the unsigned subtraction, which would wrap for codes below
  // firstCode.
  return code >= firstCode && code - firstCode < Glyphs.size() ? Glyphs[code - firstCode] : 0;
}

std::uint32_t TCMAPFormat6Table::CharCode(std::uint16_t glyph) const
{
  const auto found = std::find(Glyphs.begin(), Glyphs.end(), glyph);
  return found == Glyphs.end() ? 0 : firstCode + static_cast<std::uint32_t>(found - Glyphs.begin());
}

// ---- formats 12 and 13 ----

void TCMAPFormat12Table::LoadFromStream(TOTFReader& r)
{
  TOTFReader body = SubtableBytes(r, 16);
  body.Seek(8);
  language = body.U32();
  const std::uint32_t count = body.U32();
  // Each group takes 12 bytes, three 32-bit fields.
  body.NeedCount(count, 12);
  Groups.resize(count);
  for (TCMAPSequentialMapGroup& g : Groups) {
    g.startCharCode = body.U32();
    g.endCharCode = body.U32();
    g.startGlyphID = body.U32();
    if (g.startCharCode > g.endCharCode) body.Fail();
  }
  // The groups are taken to be in ascending order, so the last one holds the highest end code.
  MaxEndCode = Groups.empty() ? 0 : Groups.back().endCharCode;
}

void TCMAPFormat12Table::SaveToStream(TOTFWriter& w)
{
  w.U16(format);
  w.U16(0);
  w.U32(static_cast<std::uint32_t>(16 + 12 * Groups.size()));
  w.U32(language);
  w.U32(static_cast<std::uint32_t>(Groups.size()));
  for (const TCMAPSequentialMapGroup& g : Groups) {
    w.U32(g.startCharCode);
    w.U32(g.endCharCode);
    w.U32(g.startGlyphID);
  }
}

std::uint32_t TCMAPFormat12Table::LastChar() const { return std::min<std::uint32_t>(MaxEndCode, 0xFFFF); }

std::uint16_t TCMAPFormat12Table::GlyphIndex(std::uint32_t code) const
{
  const auto found =
      std::lower_bound(Groups.begin(), Groups.end(), code,
                       [](const TCMAPSequentialMapGroup& g, std::uint32_t c) { return g.endCharCode < c; });
  // The search yields the first group ending at or after the code, which may still start beyond
  // it.
  if (found == Groups.end() || found->startCharCode > code) return 0;
  // Format 13 gives one glyph to the whole group, while format 12 counts on from the start: in a
  // group from 0x1F600 with glyph 100, code 0x1F605 gives 105.
  return Low16(format == 13 ? found->startGlyphID : found->startGlyphID + (code - found->startCharCode));
}

std::uint32_t TCMAPFormat12Table::CharCode(std::uint16_t glyph) const
{
  for (const TCMAPSequentialMapGroup& g : Groups) {
    if (format == 13) {
      // The whole group shares the glyph, so its first code stands for it.
      if (g.startGlyphID == glyph) return g.startCharCode;
    } else if (glyph >= g.startGlyphID && glyph - g.startGlyphID <= std::uint64_t{g.endCharCode} - g.startCharCode) {
      return g.startCharCode + (glyph - g.startGlyphID);
    }
  }
  return 0;
}

void TCMAPFormat12Table::AddRange(std::uint32_t first, std::uint32_t last, std::uint32_t glyph)
{
  if (first > last) return;
  // The highest end code spares the scan when ranges arrive in ascending order. A range that one
  // group already covers is ignored, even an exact repeat, which in format 4 would replace the old
  // mapping.
  if (!Groups.empty() && MaxEndCode >= first &&
      std::any_of(Groups.begin(), Groups.end(),
                  [&](const TCMAPSequentialMapGroup& g) { return g.startCharCode <= first && g.endCharCode >= last; }))
    return;
  Groups.push_back({first, last, glyph});
  MaxEndCode = std::max(MaxEndCode, last);
}

void TCMAPFormat12Table::Finish()
{
  // Ordered by end code because GlyphIndex searches by it.
  std::stable_sort(Groups.begin(), Groups.end(), [](const auto& a, const auto& b) { return a.endCharCode < b.endCharCode; });
}

// ---- the cmap table ----

namespace {

std::unique_ptr<TCMAPFormatTable> NewSubtable(std::uint16_t format)
{
  switch (format) {
    case 0: return std::make_unique<TCMAPFormat0Table>();
    case 4: return std::make_unique<TCMAPFormat4Table>();
    case 6: case 10: return std::make_unique<TCMAPFormat6Table>(format);
    case 12: case 13: return std::make_unique<TCMAPFormat12Table>(format);
    // Includes format 14, whose variation data is kept as raw bytes.
    default: return std::make_unique<TCMAPFormatRawTable>(format);
  }
}

struct TEncodingRec {
  std::uint16_t platformID, encodingID;
  std::uint32_t offset;
};

}  // namespace

void TOTFCMAPTable::LoadFromStream(TOTFReader& r)
{
  version = r.U16();
  const std::uint16_t count = r.U16();
  r.NeedCount(count, 8);
  std::vector<TEncodingRec> records(count);
  for (TEncodingRec& rec : records) {
    rec.platformID = r.U16();
    rec.encodingID = r.U16();
    rec.offset = r.U32();
  }
  FSubtables.clear();
  // Several records may share one subtable. Loading it once avoids duplicates, and SaveToStream
  // can add a Unicode record for the other platform again.
  std::unordered_set<std::uint32_t> seen;
  for (const TEncodingRec& rec : records) {
    // One subtable per offset; it keeps the platform and encoding of its first record.
    if (!seen.insert(rec.offset).second) continue;
    // The minimum keeps the unsigned subtraction from wrapping when the offset lies past the end;
    // the size is then 0.
    TOTFReader sub = r.Sub(rec.offset, r.Size() - std::min<std::size_t>(rec.offset, r.Size()));
    const std::uint16_t format = sub.U16();
    // Back to the start, because the subtable's loader reads the format number itself.
    sub.Seek(0);
    auto subtable = NewSubtable(format);
    subtable->platformID = rec.platformID;
    subtable->encodingID = rec.encodingID;
    subtable->LoadFromStream(sub);
    FSubtables.push_back(std::move(subtable));
  }
}

void TOTFCMAPTable::SaveToStream(TOTFWriter& w)
{
  // The byte table is dropped from the object itself, not just from the output, so later lookups
  // no longer see it.
  if (FindFormat(4) || FindFormat(12)) DeleteFormat(0);
  // Each record names its subtable by index until the offsets are known.
  std::vector<TEncodingRec> records;
  for (std::size_t i = 0; i < FSubtables.size(); ++i)
    records.push_back({FSubtables[i]->platformID, FSubtables[i]->encodingID, static_cast<std::uint32_t>(i)});
  // Unicode subtables get the twin record of the other platform that readers look
  // for, unless the font has its own subtable there.
  const auto has = [&records](std::uint16_t platform, std::uint16_t encoding) {
    return std::any_of(records.begin(), records.end(),
                       [&](const TEncodingRec& r) { return r.platformID == platform && r.encodingID == encoding; });
  };
  for (std::size_t i = 0; i < FSubtables.size(); ++i) {
    const TCMAPFormatTable& s = *FSubtables[i];
    // Only subtables that map characters: a variation-selector subtable read as
    // a character map would hide the real one.
    if (s.format != 4 && s.format != 10 && s.format != 12 && s.format != 13) continue;
    // A format 4 subtable under 3/1 gets a twin at 0/3, and a format 12 one under 3/10 gets a twin
    // at 0/4. The twin carries the same subtable index, so both records will point at one body.
    TEncodingRec twin{};
    if (s.platformID == 0 && s.encodingID >= 3)
      twin = {3, static_cast<std::uint16_t>(s.format == 4 ? 1 : 10), static_cast<std::uint32_t>(i)};
    else if (s.platformID == 3 && (s.encodingID == 1 || s.encodingID == 10))
      twin = {0, static_cast<std::uint16_t>(s.format == 4 ? 3 : 4), static_cast<std::uint32_t>(i)};
    else
      continue;
    // Twins already added count as present too, so the earliest subtable claims the place.
    if (!has(twin.platformID, twin.encodingID)) records.push_back(twin);
  }
  // Readers search the records in platform and encoding order.
  std::stable_sort(records.begin(), records.end(), [](const TEncodingRec& a, const TEncodingRec& b) {
    return std::tie(a.platformID, a.encodingID) < std::tie(b.platformID, b.encodingID);
  });
  if (records.size() > 0xFFFF) throw EHtFontException(u"Character map too large to write");

  std::vector<TOTFWriter> bodies(FSubtables.size());
  std::vector<std::uint32_t> offsets;
  // The bodies follow a 4-byte header and 8 bytes per record: with two records the first body
  // starts at 20. The twins must therefore have been added by now.
  std::size_t offset = 4 + 8 * records.size();
  for (std::size_t i = 0; i < FSubtables.size(); ++i) {
    // Each body is written to its own buffer first, because its size decides the offsets of those
    // after it, and the records go out ahead of the bodies.
    FSubtables[i]->SaveToStream(bodies[i]);
    offsets.push_back(static_cast<std::uint32_t>(offset));
    offset += bodies[i].Position();
  }
  w.U16(0);
  w.U16(static_cast<std::uint16_t>(records.size()));
  for (const TEncodingRec& r : records) {
    w.U16(r.platformID);
    w.U16(r.encodingID);
    // Here the index held in the record is exchanged for the real offset.
    w.U32(offsets[r.offset]);
  }
  for (const TOTFWriter& body : bodies) w.Bytes(body.Data());
}

TCMAPFormatTable* TOTFCMAPTable::Add(std::unique_ptr<TCMAPFormatTable> subtable)
{
  FSubtables.push_back(std::move(subtable));
  // The table owns the subtable. The returned pointer stays valid while others are added, until
  // this one is removed, deleted or replaced by a new load.
  return FSubtables.back().get();
}

void TOTFCMAPTable::DeleteFormat(std::uint16_t format)
{
  std::erase_if(FSubtables, [format](const auto& s) { return s->format == format; });
}

void TOTFCMAPTable::KeepFormat(std::uint16_t format)
{
  std::erase_if(FSubtables, [format](const auto& s) { return s->format != format; });
}

// Hands ownership to the caller, leaving the other subtables in order; null when the pointer is
// not one of this table's.
std::unique_ptr<TCMAPFormatTable> TOTFCMAPTable::Remove(TCMAPFormatTable* subtable)
{
  const auto found = std::find_if(FSubtables.begin(), FSubtables.end(), [subtable](const auto& s) { return s.get() == subtable; });
  if (found == FSubtables.end()) return nullptr;
  auto taken = std::move(*found);
  FSubtables.erase(found);
  return taken;
}

TCMAPFormatTable* TOTFCMAPTable::FindFormat(std::uint16_t format) const
{
  for (const auto& s : FSubtables)
    if (s->format == format) return s.get();
  return nullptr;
}

std::uint32_t TOTFCMAPTable::LastChar() const
{
  // The first subtable with a non-zero answer decides, not the highest value among them.
  for (const auto& s : FSubtables)
    if (const std::uint32_t last = s->LastChar()) return last;
  return 0;
}

std::uint16_t TOTFCMAPTable::GlyphIndex(std::uint32_t code) const
{
  // Searched from the back, so a subtable added later takes precedence, and earlier ones fill in
  // the characters it lacks.
  for (auto it = FSubtables.rbegin(); it != FSubtables.rend(); ++it)
    if (const std::uint16_t glyph = (*it)->GlyphIndex(code)) return glyph;
  return 0;
}

std::vector<std::uint16_t> TOTFCMAPTable::MapString(std::u16string_view text) const
{
  // One subtable serves the whole string: format 12 before 4, else the first one present. Unlike
  // GlyphIndex, a character it lacks is not sought in the others.
  const TCMAPFormatTable* subtable = FindFormat(12);
  if (!subtable) subtable = FindFormat(4);
  if (!subtable && !FSubtables.empty()) subtable = FSubtables.front().get();
  std::vector<std::uint16_t> glyphs;
  glyphs.reserve(text.size());
  // Gives one glyph per UTF-16 unit, so the result has the length of the text; without any
  // subtable each entry is 0.
  for (char16_t unit : text) glyphs.push_back(subtable ? subtable->GlyphIndex(unit) : 0);
  return glyphs;
}

}  // namespace html
