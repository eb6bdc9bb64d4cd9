/*
 * Reads, applies and writes the OpenType GPOS, GSUB and kern tables. Loading keeps the raw bytes,
 * then parses scripts, features and lookups, which refer to each other by list index. To shape a
 * run, ForEachSubtable goes from a glyph's script to its language's features, their lookups and
 * the subtables, which edit the glyph list in place within a step budget per glyph. Saving
 * rebuilds the table from the parsed objects, or copies bytes where a table or subtable was kept
 * raw. Writers reserve offset slots and patch them once the target's position is known.
 */
#include "html/fonts/htOTFLayoutTables.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <initializer_list>

#include "Common/xUnicode.h"
#include "html/fonts/htOTFFont.h"
#include "html/fonts/htOTFLayoutSteps.h"

namespace html {

namespace {

// A parsed layout table may take this many times its own size, counted in
// the bytes each part was read from (pair sets, coverages and rules may be
// shared by many entries; every use is counted) and the glyphs coverage
// ranges expand to.
constexpr std::uint64_t kParsedSizeFactor = 16;
// What each parsed object is charged beyond its arrays.
constexpr std::uint64_t kObjectCost = 8;

// A reader from offset to the end of r's bytes.
TOTFReader At(const TOTFReader& r, std::size_t offset) { return r.Sub(offset, r.Size() - offset); }

// The 16-bit offset of the current position from base; a table too large for
// its offsets cannot be written.
std::uint16_t OffsetFrom(const TOTFWriter& w, std::size_t base)
{
  // With base 100 and position 70000 the distance is 69900, above 65535, so the write is given up
  // instead of storing a truncated offset.
  const std::size_t offset = w.Position() - base;
  if (offset > 0xFFFF) throw EHtFontException(u"OpenType layout table too large to write");
  return static_cast<std::uint16_t>(offset);
}

// Patches the 16-bit offset at `at` to point at the current position.
void PatchOffset(TOTFWriter& w, std::size_t at, std::size_t base) { w.PatchU16(at, OffsetFrom(w, base)); }

std::vector<std::uint16_t> ReadGlyphs(TOTFReader& r, std::uint16_t count)
{
  // Two bytes per entry are demanded before the vector is sized, because count comes from the
  // font.
  r.NeedCount(count, 2);
  std::vector<std::uint16_t> glyphs(count);
  for (auto& g : glyphs) g = r.U16();
  return glyphs;
}

void WriteGlyphs(TOTFWriter& w, const std::vector<std::uint16_t>& glyphs)
{
  for (const std::uint16_t g : glyphs) w.U16(g);
}

// Reads count 16-bit offsets and answers readers at each (0 offsets included).
std::vector<std::uint16_t> ReadOffsets(TOTFReader& r)
{
  const std::uint16_t count = r.U16();
  return ReadGlyphs(r, count);
}

// One 16-bit field for each set bit of the low byte: format 0x0005 has two bits set and gives 4
// bytes. Bits 8 to 15 add nothing.
std::size_t ValueRecordSize(std::uint16_t format) { return 2 * std::popcount(static_cast<unsigned>(format & 0xFF)); }

// Writes count placeholder offsets after the count; answers where they start.
std::size_t WriteOffsetSlots(TOTFWriter& w, std::size_t count)
{
  w.U16(static_cast<std::uint16_t>(count));
  const std::size_t at = w.Position();
  w.Zeros(2 * count);
  return at;
}

// Reads the set offsets that follow a subtable's header, each set with
// readSet (a null offset is an empty set), then the coverage at its offset.
template <class Set, class ReadSet>
void LoadCoveredSets(TOTFReader& r, std::uint16_t coverageOffset, TCoverageTable& coverage, std::vector<Set>& sets,
                     ReadSet readSet)
{
  // r must stand just past the subtable's own header fields. A null offset still adds an entry, so
  // that sets[k] keeps belonging to coverage index k.
  for (const std::uint16_t offset : ReadOffsets(r)) sets.push_back(offset ? readSet(At(r, offset)) : Set{});
  coverage.LoadFromStream(At(r, coverageOffset));
}

// Writes a format-1 subtable of sets by coverage index: format, coverage
// offset, the extra header fields, the set offsets, each set (writeSet gets
// the set and its start), the coverage last.
template <class Set, class WriteSet>
void SaveCoveredSets(TOTFWriter& w, const TCoverageTable& coverage, std::initializer_list<std::uint16_t> extra,
                     const std::vector<Set>& sets, WriteSet writeSet)
{
  const std::size_t base = w.Position();
  w.U16(1);
  w.U16(0);
  for (const std::uint16_t v : extra) w.U16(v);
  const std::size_t slots = WriteOffsetSlots(w, sets.size());
  for (std::size_t k = 0; k < sets.size(); ++k) {
    // Offsets inside a set count from the set's own start, while the slot patched here counts from
    // the subtable's, so both positions are needed.
    const std::size_t set = w.Position();
    PatchOffset(w, slots + 2 * k, base);
    writeSet(sets[k], set);
  }
  PatchOffset(w, base + 2, base);
  coverage.SaveToStream(w);
}

// The end of everything a subtable reaches through its offsets, so that a
// subtable kept as bytes can be written back whole.
class TExtent {
public:
  explicit TExtent(const TOTFReader& r) : FR(r) {}

  void Cover(std::size_t offset, std::size_t length)
  {
    // Comparing length with the space left avoids the sum offset + length, which could wrap for
    // huge values and pass.
    if (offset > FR.Size() || length > FR.Size() - offset) FR.Fail();
    FEnd = std::max(FEnd, offset + length);
  }
  void Coverage(std::size_t offset)
  {
    TOTFReader r = At(FR, offset);
    const std::uint16_t format = r.U16();
    const std::uint16_t count = r.U16();
    // A 4-byte header, then 2 bytes per glyph in format 1 or 6 per range otherwise: 5 ranges take
    // 34 bytes.
    Cover(offset, 4 + std::size_t{count} * (format == 1 ? 2 : 6));
  }
  void ClassDef(std::size_t offset)
  {
    if (offset == 0) return;
    TOTFReader r = At(FR, offset);
    const std::uint16_t format = r.U16();
    if (format == 1) {
      // Format 1 has a start glyph before its count, which makes its header 6 bytes instead of 4.
      r.U16();
      Cover(offset, 6 + std::size_t{r.U16()} * 2);
    } else {
      Cover(offset, 4 + std::size_t{r.U16()} * 6);
    }
  }
  void Device(std::size_t offset)
  {
    if (offset == 0) return;
    TOTFReader r = At(FR, offset);
    const std::uint16_t start = r.U16(), end = r.U16(), format = r.U16();
    // Deltas are packed in 2, 4 or 8 bits and padded to whole 16-bit words. Sizes 12 to 20 in
    // format 2 are 9 deltas of 4 bits, 36 bits, and (36 + 15) / 16 = 3 words, so 12 bytes with the
    // header. Other formats count the header alone.
    const std::size_t bits = format == 1 ? 2 : format == 2 ? 4 : format == 3 ? 8 : 0;
    const std::size_t count = end >= start ? std::size_t{end} - start + 1 : 0;
    Cover(offset, 6 + 2 * ((count * bits + 15) / 16));
  }
  void Anchor(std::size_t offset)
  {
    if (offset == 0) return;
    TOTFReader r = At(FR, offset);
    const std::uint16_t format = r.U16();
    Cover(offset, format == 1 ? 6 : format == 2 ? 8 : 10);
    if (format == 3) {
      // Format 3 keeps two device offsets at byte 6, counted from the anchor itself; zero means
      // there is none.
      r.Seek(6);
      const std::uint16_t x = r.U16(), y = r.U16();
      if (x) Device(offset + x);
      if (y) Device(offset + y);
    }
  }
  // Value records of format at position, with their device tables (offsets from base).
  void Values(std::size_t position, std::uint16_t format, std::size_t base)
  {
    TOTFReader r = At(FR, position);
    // Fields are stored in bit order and only for set bits, so each present field must be read to
    // reach the next. Bits 4 to 7 hold device table offsets, the lower four plain numbers.
    for (int bit = 0; bit < 8; ++bit) {
      if (!(format & (1 << bit))) continue;
      const std::uint16_t v = r.U16();
      if (bit >= 4 && v) Device(base + v);
    }
  }
  std::size_t End() const { return FEnd; }
  TBytes Bytes() const
  {
    // Copies from the subtable's start to the furthest end seen, gaps included, so the offsets
    // inside stay valid without being rewritten.
    TOTFReader r = FR.Sub(0, FEnd);
    const auto bytes = r.Bytes(FEnd);
    return TBytes(bytes.begin(), bytes.end());
  }

private:
  // A reference, so the reader must outlive the extent.
  const TOTFReader& FR;
  std::size_t FEnd = 0;
};

}  // namespace

// ---- coverage and value records ----

void TCoverageTable::LoadFromStream(TOTFReader r)
{
  r.Take(kObjectCost);
  Format = r.U16();
  const std::uint16_t count = r.U16();
  if (Format == 1) {
    Glyphs = ReadGlyphs(r, count);
    return;
  }
  if (Format != 2) throw EHtFontException(u"Incorrect coverate format " + qvx::IntToStr(Format));
  r.NeedCount(count, 6);
  Glyphs.clear();
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::uint16_t start = r.U16(), end = r.U16();
    r.U16();  // start coverage index: the index follows from the expansion
    // A reversed range is skipped, as its size below would wrap around.
    if (end < start) continue;
    const std::size_t size = std::size_t{end} - start + 1;
    // Checked before expanding, since a single 6-byte range can name up to 65536 glyphs.
    if (Glyphs.size() + size > kMaxGlyphs) r.Fail();
    r.Take(2 * size);
    // The counter is 32 bits wide: with end at 0xFFFF a 16-bit one would wrap to 0 and never leave
    // the loop.
    for (std::uint32_t g = start; g <= end; ++g) Glyphs.push_back(static_cast<std::uint16_t>(g));
  }
}

void TCoverageTable::SaveToStream(TOTFWriter& w) const
{
  w.U16(Format);
  if (Format == 1) {
    w.U16(static_cast<std::uint16_t>(Glyphs.size()));
    WriteGlyphs(w, Glyphs);
    return;
  }
  // Ranges of consecutive glyphs, recomputed.
  const std::size_t countAt = w.Position();
  w.U16(0);
  std::uint16_t ranges = 0;
  // Glyphs 4, 5, 6, 9 give the range 4..6 with start index 0 and the range 9..9 with start index
  // 3. i serves as the start coverage index because that index is the position in Glyphs.
  for (std::size_t i = 0; i < Glyphs.size();) {
    std::size_t j = i + 1;
    while (j < Glyphs.size() && Glyphs[j] == Glyphs[j - 1] + 1) ++j;
    w.U16(Glyphs[i]);
    w.U16(Glyphs[j - 1]);
    w.U16(static_cast<std::uint16_t>(i));
    ++ranges;
    i = j;
  }
  w.PatchU16(countAt, ranges);
}

// Answers the coverage index, which is the glyph's position in Glyphs, or -1. The binary search
// needs Glyphs in ascending order; loading keeps the order of the file.
int TCoverageTable::Find(std::uint16_t glyph) const
{
  if (Glyphs.empty() || glyph < Glyphs.front()) return -1;
  const auto found = std::lower_bound(Glyphs.begin(), Glyphs.end(), glyph);
  return found != Glyphs.end() && *found == glyph ? static_cast<int>(found - Glyphs.begin()) : -1;
}

void TKerningValueRecord::LoadFromStream(TOTFReader& r, std::uint16_t format)
{
  // Listed in bit order, bit 0 first. A clear bit consumes no bytes and leaves its field as it
  // was: format 5 reads XPlacement and then XAdvance, 4 bytes in all.
  std::int16_t* const fields[4] = {&XPlacement, &YPlacement, &XAdvance, &YAdvance};
  for (int bit = 0; bit < 8; ++bit) {
    if (!(format & (1 << bit))) continue;
    const std::uint16_t v = r.U16();
    if (bit < 4) *fields[bit] = static_cast<std::int16_t>(v);
    else Device[bit - 4] = v;
  }
}

void TKerningValueRecord::SaveToStream(TOTFWriter& w, std::uint16_t format) const
{
  const std::int16_t fields[4] = {XPlacement, YPlacement, XAdvance, YAdvance};
  for (int bit = 0; bit < 8; ++bit) {
    if (!(format & (1 << bit))) continue;
    w.U16(bit < 4 ? static_cast<std::uint16_t>(fields[bit]) : Device[bit - 4]);
  }
}

void TKerningValueRecord::AddTo(THtLayoutGlyph& glyph) const
{
  // The sums are formed as int and cut back to 16 bits, so they wrap. YAdvance is not applied,
  // since a layout glyph has one advance field and XAdvance goes there.
  glyph.XOffset = static_cast<std::int16_t>(glyph.XOffset + XPlacement);
  glyph.YOffset = static_cast<std::int16_t>(glyph.YOffset + YPlacement);
  glyph.Advance = static_cast<std::int16_t>(glyph.Advance + XAdvance);
}

// ---- single substitution ----

bool TSingleSubLookupTable::Apply(THtLayout& layout, std::size_t i, TLookupContext&) const
{
  if (i >= layout.Glyphs.size()) return false;
  auto& glyph = layout.Glyphs[i].GlyphId;
  const int index = Coverage.Find(glyph);
  if (index < 0) return false;
  if (Format == 1) {
    // Glyph arithmetic is modulo 65536: glyph 2 with Delta -5 becomes 65533.
    glyph = static_cast<std::uint16_t>(glyph + Delta);
  } else {
    // Substitutes runs parallel to the coverage, but a font gives the two lengths separately, so a
    // covered glyph may have no substitute.
    if (static_cast<std::size_t>(index) >= Substitutes.size()) return false;
    glyph = Substitutes[index];
  }
  return true;
}

void TSingleSubLookupTable::LoadFromStream(TOTFReader& r)
{
  Format = r.U16();
  const std::uint16_t coverage = r.U16();
  if (Format == 1) Delta = r.I16();
  else if (Format == 2) Substitutes = ReadGlyphs(r, r.U16());
  else r.Fail();
  // The offset counts from the subtable's start, not from the current position, so the coverage
  // can be read after the other fields.
  Coverage.LoadFromStream(At(r, coverage));
}

void TSingleSubLookupTable::SaveToStream(TOTFWriter& w) const
{
  const std::size_t base = w.Position();
  w.U16(Format);
  w.U16(0);
  if (Format == 1) {
    w.I16(Delta);
  } else {
    w.U16(static_cast<std::uint16_t>(Substitutes.size()));
    WriteGlyphs(w, Substitutes);
  }
  PatchOffset(w, base + 2, base);
  Coverage.SaveToStream(w);
}

// ---- alternate substitution ----

bool TAlternateSubAdjustmentTable::Apply(THtLayout& layout, std::size_t i, TLookupContext&) const
{
  if (i >= layout.Glyphs.size()) return false;
  const int index = Coverage.Find(layout.Glyphs[i].GlyphId);
  if (index < 0 || static_cast<std::size_t>(index) >= AlternateSets.size() || AlternateSets[index].empty())
    return false;
  // The first alternate is always taken; Apply has no parameter to choose another.
  layout.Glyphs[i].GlyphId = AlternateSets[index].front();
  return true;
}

void TAlternateSubAdjustmentTable::LoadFromStream(TOTFReader& r)
{
  r.U16();  // format 1
  const std::uint16_t coverage = r.U16();
  LoadCoveredSets(r, coverage, Coverage, AlternateSets, [](TOTFReader set) { return ReadGlyphs(set, set.U16()); });
}

void TAlternateSubAdjustmentTable::SaveToStream(TOTFWriter& w) const
{
  SaveCoveredSets(w, Coverage, {}, AlternateSets, [&w](const std::vector<std::uint16_t>& set, std::size_t) {
    w.U16(static_cast<std::uint16_t>(set.size()));
    WriteGlyphs(w, set);
  });
}

// ---- ligature substitution ----

bool TLigatureSubAdjustmentTable::Apply(THtLayout& layout, std::size_t i, TLookupContext&) const
{
  auto& glyphs = layout.Glyphs;
  if (i >= glyphs.size()) return false;
  const int index = Coverage.Find(glyphs[i].GlyphId);
  if (index < 0 || static_cast<std::size_t>(index) >= LigatureSets.size()) return false;
  // Ligatures are tried in stored order and the first that fits wins, so a longer one has to come
  // before its own prefix.
  for (const TLigature& ligature : LigatureSets[index]) {
    const std::size_t k = ligature.Components.size();
    // Components leaves out the first glyph, so the last one needed is at i + k. With 5 glyphs and
    // i = 3, k = 1 still fits and k = 2 does not.
    if (i + k >= glyphs.size()) continue;
    bool fits = true;
    for (std::size_t c = 0; c < k && fits; ++c) fits = glyphs[i + 1 + c].GlyphId == ligature.Components[c];
    if (!fits) continue;
    glyphs[i].GlyphId = ligature.Glyph;
    // Glyph i keeps its CodeUnit and offsets while the glyphs it absorbed disappear, so callers
    // must read the glyph count again after a success.
    glyphs.erase(glyphs.begin() + static_cast<std::ptrdiff_t>(i + 1),
                 glyphs.begin() + static_cast<std::ptrdiff_t>(i + 1 + k));
    return true;
  }
  return false;
}

void TLigatureSubAdjustmentTable::LoadFromStream(TOTFReader& r)
{
  r.U16();  // format 1
  const std::uint16_t coverage = r.U16();
  LoadCoveredSets(r, coverage, Coverage, LigatureSets, [](TOTFReader set) {
    std::vector<TLigature> ligatures;
    for (const std::uint16_t offset : ReadOffsets(set)) {
      TOTFReader lig = At(set, offset);
      set.Take(kObjectCost);
      TLigature ligature;
      ligature.Glyph = lig.U16();
      const std::uint16_t count = lig.U16();
      // The count includes the first glyph, so it must be at least 1; otherwise count - 1 would
      // turn into 65535.
      if (count == 0) lig.Fail();
      ligature.Components = ReadGlyphs(lig, static_cast<std::uint16_t>(count - 1));
      ligatures.push_back(std::move(ligature));
    }
    return ligatures;
  });
}

void TLigatureSubAdjustmentTable::SaveToStream(TOTFWriter& w) const
{
  SaveCoveredSets(w, Coverage, {}, LigatureSets, [&w](const std::vector<TLigature>& set, std::size_t start) {
    const std::size_t slots = WriteOffsetSlots(w, set.size());
    for (std::size_t l = 0; l < set.size(); ++l) {
      PatchOffset(w, slots + 2 * l, start);
      w.U16(set[l].Glyph);
      w.U16(static_cast<std::uint16_t>(set[l].Components.size() + 1));
      WriteGlyphs(w, set[l].Components);
    }
  });
}

// ---- chained context ----

namespace {

std::vector<TSubstLookupRecord> ReadRecords(TOTFReader& r)
{
  const std::uint16_t count = r.U16();
  r.NeedCount(count, 4);
  std::vector<TSubstLookupRecord> records(count);
  // Braced initializers are evaluated left to right, so the sequence index is read before the
  // lookup index.
  for (auto& record : records) record = {r.U16(), r.U16()};
  return records;
}

void WriteRecords(TOTFWriter& w, const std::vector<TSubstLookupRecord>& records)
{
  w.U16(static_cast<std::uint16_t>(records.size()));
  for (const auto& record : records) {
    w.U16(record.SequenceIndex);
    w.U16(record.LookupIndex);
  }
}

// Applies every subtable of each record's lookup at i + its sequence index,
// one level deeper; lookups past the list and calls past the bounds are skipped.
void ApplyRecords(THtLayout& layout, std::size_t i, TLookupContext& context,
                  const std::vector<TSubstLookupRecord>& records)
{
  // A record may name the lookup that is running now, so Depth limits the recursion while
  // StepsLeft limits the total work.
  if (context.Depth >= TLookupContext::kMaxDepth) return;
  ++context.Depth;
  for (const TSubstLookupRecord& record : records) {
    // A record is charged even if its lookup index turns out to be out of range. The budget is
    // shared with the caller, so running out here also ends the loops above.
    if (--context.StepsLeft < 0) break;
    if (record.LookupIndex >= context.Lookups->size()) continue;
    for (const auto& subtable : (*context.Lookups)[record.LookupIndex]->Subtables) {
      if (--context.StepsLeft < 0) break;
      // An earlier record may have shortened the glyph list by forming a ligature, so each Apply
      // tests its position against the current size.
      subtable->Apply(layout, i + record.SequenceIndex, context);
    }
  }
  --context.Depth;
}

}  // namespace

bool TChainedSubTable::Matches(const THtLayout& layout, std::size_t i) const
{
  const auto& glyphs = layout.Glyphs;
  // The bounds come first, as they keep i - 1 - k below from wrapping under zero. An input of 2
  // and a lookahead of 1 at i = 3 need at least 6 glyphs.
  if (i + Input.size() + Lookahead.size() > glyphs.size() || Backtrack.size() > i) return false;
  for (std::size_t k = 0; k < Input.size(); ++k)
    if (Input[k].Find(glyphs[i + k].GlyphId) < 0) return false;
  // Backtrack is stored nearest first: entry 0 is tested against glyph i - 1, entry 1 against
  // glyph i - 2.
  for (std::size_t k = 0; k < Backtrack.size(); ++k)
    if (Backtrack[k].Find(glyphs[i - 1 - k].GlyphId) < 0) return false;
  for (std::size_t k = 0; k < Lookahead.size(); ++k)
    if (Lookahead[k].Find(glyphs[i + Input.size() + k].GlyphId) < 0) return false;
  return true;
}

bool TChainedSubTable::Matches(const THtLayout& layout, std::size_t i, const TChainRule& rule) const
{
  const auto& glyphs = layout.Glyphs;
  // The rule omits the first input glyph, which Apply has already matched through Coverage, so n
  // adds it back.
  const std::size_t n = rule.Input.size() + 1;
  if (i + n + rule.Lookahead.size() > glyphs.size() || rule.Backtrack.size() > i) return false;
  for (std::size_t k = 0; k < rule.Input.size(); ++k)
    if (glyphs[i + 1 + k].GlyphId != rule.Input[k]) return false;
  for (std::size_t k = 0; k < rule.Backtrack.size(); ++k)
    if (glyphs[i - 1 - k].GlyphId != rule.Backtrack[k]) return false;
  for (std::size_t k = 0; k < rule.Lookahead.size(); ++k)
    if (glyphs[i + n + k].GlyphId != rule.Lookahead[k]) return false;
  return true;
}

bool TChainedSubTable::Apply(THtLayout& layout, std::size_t i, TLookupContext& context) const
{
  if (i >= layout.Glyphs.size()) return false;
  if (Format == 3) {
    // Format 3 tests each position with its own coverage and does not use the Coverage member. A
    // match counts as success even if the nested lookups change nothing.
    if (!Matches(layout, i)) return false;
    ApplyRecords(layout, i, context, Records);
    return true;
  }
  // Format 2 is held as raw bytes for writing, so there are no rules to match.
  if (Format != 1) return false;
  const int index = Coverage.Find(layout.Glyphs[i].GlyphId);
  if (index < 0 || static_cast<std::size_t>(index) >= RuleSets.size()) return false;
  // The first rule that matches ends the search, so the order of the set decides between
  // overlapping rules.
  for (const TChainRule& rule : RuleSets[index]) {
    if (!Matches(layout, i, rule)) continue;
    ApplyRecords(layout, i, context, rule.Records);
    return true;
  }
  return false;
}

void TChainedSubTable::LoadRuleSets(TOTFReader& r)
{
  const std::uint16_t coverage = r.U16();
  LoadCoveredSets(r, coverage, Coverage, RuleSets, [](TOTFReader set) {
    std::vector<TChainRule> rules;
    for (const std::uint16_t offset : ReadOffsets(set)) {
      TOTFReader in = At(set, offset);
      in.Take(kObjectCost);
      TChainRule rule;
      // The length of each array is known only from the count just before it, so these reads must
      // keep the order of the file.
      rule.Backtrack = ReadGlyphs(in, in.U16());
      const std::uint16_t inputCount = in.U16();
      if (inputCount == 0) in.Fail();
      rule.Input = ReadGlyphs(in, static_cast<std::uint16_t>(inputCount - 1));
      rule.Lookahead = ReadGlyphs(in, in.U16());
      rule.Records = ReadRecords(in);
      rules.push_back(std::move(rule));
    }
    return rules;
  });
}

void TChainedSubTable::LoadFromStream(TOTFReader& r)
{
  Format = r.U16();
  if (Format == 1) {
    LoadRuleSets(r);
  } else if (Format == 3) {
    // The three offset lists lie one after another. Following an offset makes a separate reader,
    // so r stays in place for the next offset list.
    for (auto* list : {&Backtrack, &Input, &Lookahead})
      for (const std::uint16_t offset : ReadOffsets(r)) {
        list->emplace_back();
        list->back().LoadFromStream(At(r, offset));
      }
    Records = ReadRecords(r);
  } else if (Format == 2) {
    // This walk parses no rules. It measures how far the offsets reach, so that the subtable can
    // be copied whole and written back.
    TExtent extent(r);
    const std::uint16_t coverage = r.U16();
    extent.Coverage(coverage);
    for (int k = 0; k < 3; ++k) extent.ClassDef(r.U16());
    const auto sets = ReadOffsets(r);
    // r has now passed the set offsets, so its position is the length of the header.
    extent.Cover(0, r.Position());
    for (const std::uint16_t setOffset : sets) {
      if (setOffset == 0) continue;
      TOTFReader set = At(r, setOffset);
      const auto rules = ReadOffsets(set);
      extent.Cover(setOffset, set.Position());
      for (const std::uint16_t offset : rules) {
        TOTFReader in = At(set, offset);
        // The arrays are skipped only to move the position to the rule's end. Input stores one
        // glyph less than its count, and a record takes 4 bytes.
        in.Bytes(2 * std::size_t{in.U16()});
        const std::uint16_t inputCount = in.U16();
        in.Bytes(inputCount ? 2 * (std::size_t{inputCount} - 1) : 0);
        in.Bytes(2 * std::size_t{in.U16()});
        in.Bytes(4 * std::size_t{in.U16()});
        // Rule offsets count from their set, so setOffset is added to measure from the subtable's
        // start.
        extent.Cover(std::size_t{setOffset} + offset, in.Position());
      }
    }
    Raw = extent.Bytes();
  } else {
    r.Fail();
  }
}

void TChainedSubTable::SaveRuleSets(TOTFWriter& w) const
{
  SaveCoveredSets(w, Coverage, {}, RuleSets, [&w](const std::vector<TChainRule>& set, std::size_t start) {
    const std::size_t slots = WriteOffsetSlots(w, set.size());
    for (std::size_t r = 0; r < set.size(); ++r) {
      const TChainRule& rule = set[r];
      PatchOffset(w, slots + 2 * r, start);
      w.U16(static_cast<std::uint16_t>(rule.Backtrack.size()));
      WriteGlyphs(w, rule.Backtrack);
      w.U16(static_cast<std::uint16_t>(rule.Input.size() + 1));
      WriteGlyphs(w, rule.Input);
      w.U16(static_cast<std::uint16_t>(rule.Lookahead.size()));
      WriteGlyphs(w, rule.Lookahead);
      WriteRecords(w, rule.Records);
    }
  });
}

void TChainedSubTable::SaveCoverages(TOTFWriter& w) const
{
  // SaveToStream has just written the 2-byte format, and coverage offsets count from before it.
  // Any other bytes written in between would shift them all.
  const std::size_t base = w.Position() - 2;
  std::vector<std::size_t> slots;
  for (const auto* list : {&Backtrack, &Input, &Lookahead}) slots.push_back(WriteOffsetSlots(w, list->size()));
  // The records must directly follow the three offset lists, where LoadFromStream reads them, so
  // the coverages come after and their slots are patched then.
  WriteRecords(w, Records);
  std::size_t list = 0;
  for (const auto* coverages : {&Backtrack, &Input, &Lookahead}) {
    for (std::size_t k = 0; k < coverages->size(); ++k) {
      PatchOffset(w, slots[list] + 2 * k, base);
      (*coverages)[k].SaveToStream(w);
    }
    ++list;
  }
}

void TChainedSubTable::SaveToStream(TOTFWriter& w) const
{
  if (Format == 2) {
    w.Bytes(Raw);
    return;
  }
  if (Format == 1) {
    SaveRuleSets(w);
    return;
  }
  w.U16(Format);
  SaveCoverages(w);
}

// ---- single adjustment ----

bool TSingleAdjustmentTable::Apply(THtLayout& layout, std::size_t i, TLookupContext&) const
{
  if (i >= layout.Glyphs.size()) return false;
  const int index = Coverage.Find(layout.Glyphs[i].GlyphId);
  if (index < 0) return false;
  // Format 1 has a single value shared by all covered glyphs; format 2 has one for each coverage
  // index.
  const std::size_t value = Format == 1 ? 0 : static_cast<std::size_t>(index);
  if (value >= Values.size()) return false;
  Values[value].AddTo(layout.Glyphs[i]);
  return true;
}

void TSingleAdjustmentTable::LoadFromStream(TOTFReader& r)
{
  Format = r.U16();
  if (Format != 1 && Format != 2) throw EHtFontException(u"Unknown single position adjustment format");
  const std::uint16_t coverage = r.U16();
  ValueFormat = r.U16();
  const std::uint16_t count = Format == 1 ? 1 : r.U16();
  // An empty value format makes a record 0 bytes long, so at least 1 byte is demanded for each;
  // otherwise a tiny table could claim 65535 records.
  r.NeedCount(count, std::max<std::size_t>(ValueRecordSize(ValueFormat), 1));
  Values.resize(count);
  for (auto& value : Values) value.LoadFromStream(r, ValueFormat);
  Coverage.LoadFromStream(At(r, coverage));
}

void TSingleAdjustmentTable::SaveToStream(TOTFWriter&) const
{
  throw EHtFontException(u"A single position adjustment cannot be written");
}

// ---- pair adjustment ----

bool TDoubleAdjustmentTable::Apply(THtLayout& layout, std::size_t i, TLookupContext&) const
{
  auto& glyphs = layout.Glyphs;
  // Pair sets exist only in format 1; format 2 is kept in Raw for writing. The last glyph has no
  // partner and is left alone.
  if (Format != 1 || i + 1 >= glyphs.size()) return false;
  const int index = Coverage.Find(glyphs[i].GlyphId);
  if (index < 0 || static_cast<std::size_t>(index) >= PairSets.size()) return false;
  const auto& set = PairSets[index];
  const std::uint16_t second = glyphs[i + 1].GlyphId;
  // The search relies on the set being in ascending order of SecondGlyph; loading does not sort
  // it.
  const auto found = std::lower_bound(set.begin(), set.end(), second,
                                      [](const TPairValueRecord& p, std::uint16_t g) { return p.SecondGlyph < g; });
  if (found == set.end() || found->SecondGlyph != second) return false;
  found->Value1.AddTo(glyphs[i]);
  found->Value2.AddTo(glyphs[i + 1]);
  return true;
}

void TDoubleAdjustmentTable::LoadFromStream(TOTFReader& r)
{
  Format = r.U16();
  const std::uint16_t coverage = r.U16();
  ValueFormat1 = r.U16();
  ValueFormat2 = r.U16();
  if (Format == 2) {
    TExtent extent(r);
    extent.Coverage(coverage);
    extent.ClassDef(r.U16());
    extent.ClassDef(r.U16());
    const std::size_t class1 = r.U16(), class2 = r.U16();
    const std::size_t record = ValueRecordSize(ValueFormat1) + ValueRecordSize(ValueFormat2);
    // The fixed header is 16 bytes. Covering the whole class matrix first fails on a table too
    // short for it, which bounds the loop below by the table's size.
    extent.Cover(16, class1 * class2 * record);
    // Plain values lie inside the matrix already covered, so only formats with device offsets need
    // a walk over the records. These offsets count from the subtable's start, hence base 0.
    if ((ValueFormat1 | ValueFormat2) & 0xF0)
      for (std::size_t k = 0; k < class1 * class2; ++k) {
        extent.Values(16 + k * record, ValueFormat1, 0);
        extent.Values(16 + k * record + ValueRecordSize(ValueFormat1), ValueFormat2, 0);
      }
    Raw = extent.Bytes();
    return;
  }
  if (Format != 1) r.Fail();
  // Two bytes for the second glyph plus both value records: value formats 4 and 0 give 2 + 2 + 0 =
  // 4 bytes per pair.
  const std::size_t record = 2 + ValueRecordSize(ValueFormat1) + ValueRecordSize(ValueFormat2);
  LoadCoveredSets(r, coverage, Coverage, PairSets, [&](TOTFReader set) {
    const std::uint16_t count = set.U16();
    set.NeedCount(count, record);
    std::vector<TPairValueRecord> pairs(count);
    for (auto& pair : pairs) {
      pair.SecondGlyph = set.U16();
      pair.Value1.LoadFromStream(set, ValueFormat1);
      pair.Value2.LoadFromStream(set, ValueFormat2);
    }
    return pairs;
  });
}

void TDoubleAdjustmentTable::SaveToStream(TOTFWriter& w) const
{
  if (Format == 2) {
    w.Bytes(Raw);
    return;
  }
  SaveCoveredSets(w, Coverage, {ValueFormat1, ValueFormat2}, PairSets,
                  [&](const std::vector<TPairValueRecord>& set, std::size_t) {
                    w.U16(static_cast<std::uint16_t>(set.size()));
                    for (const TPairValueRecord& pair : set) {
                      w.U16(pair.SecondGlyph);
                      pair.Value1.SaveToStream(w, ValueFormat1);
                      pair.Value2.SaveToStream(w, ValueFormat2);
                    }
                  });
}

// ---- mark to base ----

namespace {

TAnchorPoint ReadAnchor(const TOTFReader& r, std::size_t offset)
{
  // A null offset still gives a default anchor, which keeps the anchor arrays aligned with their
  // indexes.
  if (offset == 0) return {};
  TOTFReader anchor = At(r, offset);
  anchor.U16();  // format: every format starts with x and y
  const std::int16_t x = anchor.I16();
  return {x, anchor.I16()};
}

}  // namespace

bool TMarktoBaseAdjustmentTable::Apply(THtLayout& layout, std::size_t i, TLookupContext&) const
{
  auto& glyphs = layout.Glyphs;
  if (i + 1 >= glyphs.size()) return false;
  const int mark = MarkCoverage.Find(glyphs[i + 1].GlyphId);
  const int base = BaseCoverage.Find(glyphs[i].GlyphId);
  // The mark has to stand directly after its base. MarkAnchors is filled in step with MarkClasses,
  // so one size check serves both.
  if (mark < 0 || base < 0 || static_cast<std::size_t>(mark) >= MarkClasses.size()) return false;
  const std::uint16_t markClass = MarkClasses[mark];
  // BaseAnchors is a flat matrix with one row per base: with 3 classes, base 2 and class 1 give 2
  // * 3 + 1 = 7. A class past the row's end would land in the next base's row, so it is rejected
  // as well.
  const std::size_t at = static_cast<std::size_t>(base) * MarkClassCount + markClass;
  if (markClass >= MarkClassCount || at >= BaseAnchors.size()) return false;
  const TAnchorPoint& m = MarkAnchors[mark];
  const TAnchorPoint& b = BaseAnchors[at];
  glyphs[i + 1].XOffset = static_cast<std::int16_t>(glyphs[i + 1].XOffset + m.X - b.X);
  glyphs[i + 1].YOffset = static_cast<std::int16_t>(glyphs[i + 1].YOffset + m.Y - b.Y);
  return true;
}

void TMarktoBaseAdjustmentTable::LoadFromStream(TOTFReader& r)
{
  // Apply needs only x and y of each anchor, while the rest of the anchor data survives only in
  // the bytes the extent gathers. SaveToStream writes those bytes back.
  TExtent extent(r);
  r.U16();  // format 1
  const std::uint16_t markCoverage = r.U16(), baseCoverage = r.U16();
  MarkClassCount = r.U16();
  const std::uint16_t markArray = r.U16(), baseArray = r.U16();
  extent.Cover(0, 12);
  extent.Coverage(markCoverage);
  extent.Coverage(baseCoverage);
  MarkCoverage.LoadFromStream(At(r, markCoverage));
  BaseCoverage.LoadFromStream(At(r, baseCoverage));

  TOTFReader marks = At(r, markArray);
  const std::uint16_t markCount = marks.U16();
  marks.NeedCount(markCount, 4);
  extent.Cover(markArray, 2 + 4 * std::size_t{markCount});
  for (std::uint16_t k = 0; k < markCount; ++k) {
    MarkClasses.push_back(marks.U16());
    const std::uint16_t anchor = marks.U16();
    MarkAnchors.push_back(ReadAnchor(marks, anchor));
    // Anchor offsets count from the mark array and the extent works from the subtable's start, so
    // the two are added.
    if (anchor) extent.Anchor(std::size_t{markArray} + anchor);
  }

  TOTFReader bases = At(r, baseArray);
  const std::uint16_t baseCount = bases.U16();
  // Widened before multiplying, because the product of two 16-bit counts can exceed the range of
  // int.
  const std::uint64_t anchors = std::uint64_t{baseCount} * MarkClassCount;
  bases.NeedCount(anchors, 2);
  extent.Cover(baseArray, 2 + 2 * static_cast<std::size_t>(anchors));
  for (std::uint64_t k = 0; k < anchors; ++k) {
    const std::uint16_t anchor = bases.U16();
    BaseAnchors.push_back(ReadAnchor(bases, anchor));
    if (anchor) extent.Anchor(std::size_t{baseArray} + anchor);
  }
  Raw = extent.Bytes();
}

void TMarktoBaseAdjustmentTable::SaveToStream(TOTFWriter& w) const { w.Bytes(Raw); }

// ---- GPOS and GSUB ----

void TOTFGPOSTable::LoadFromStream(TOTFReader& r)
{
  TOTFUnknownTable::LoadFromStream(r);
  // With RawKerning set the table stays a block of bytes: nothing is parsed, and SaveToStream
  // copies it through.
  if (!Font || !Font->RawKerning) Parse();
}

void TOTFGPOSTable::Parse()
{
  // One budget serves the whole parse, so data shared by many offsets cannot multiply the work
  // without limit: a table of 1000 bytes may be charged 16000. The max keeps the allowance above
  // zero for an empty table.
  TOTFReadBudget budget{kParsedSizeFactor * std::max<std::uint64_t>(Data.size(), 1)};
  TOTFReader r(Data, Tag, &budget);
  Version = r.U32();
  const std::uint16_t scripts = r.U16(), features = r.U16(), lookups = r.U16();
  if (Version >= 0x00010001) r.U32();  // feature variations: not applied
  LoadScripts(At(r, scripts));
  LoadFeatures(At(r, features));
  LoadLookups(At(r, lookups));
  // Set last, so that after a parse ended by an exception SaveToStream still copies the bytes as
  // they were read.
  FParsed = true;
}

void TOTFGPOSTable::LoadScripts(TOTFReader r)
{
  const std::uint16_t count = r.U16();
  r.NeedCount(count, 6);
  const auto readLang = [](TOTFReader lang, std::uint32_t tag) {
    lang.Take(kObjectCost);
    TOTFLang result;
    result.Tag = tag;
    result.LookupOrder = lang.U16();
    result.RequiredFeature = lang.U16();
    result.FeatureIndices = ReadGlyphs(lang, lang.U16());
    return result;
  };
  for (std::uint16_t k = 0; k < count; ++k) {
    TOTFScript script;
    script.Tag = r.U32();
    TOTFReader s = At(r, r.U16());
    s.Take(kObjectCost);
    const std::uint16_t defaultLang = s.U16();
    const std::uint16_t langs = s.U16();
    s.NeedCount(langs, 6);
    for (std::uint16_t l = 0; l < langs; ++l) {
      const std::uint32_t tag = s.U32();
      script.Langs.push_back(readLang(At(s, s.U16()), tag));
    }
    // The default language goes last, behind the named ones. LangOf takes Langs.back() and
    // SaveScripts treats the last entry as the default, so both depend on this order.
    if (defaultLang != 0) {
      script.Langs.push_back(readLang(At(s, defaultLang), OTFTag("dflt")));
      script.DefaultLang = static_cast<int>(script.Langs.size()) - 1;
    }
    // A repeated script tag replaces the entry read before it.
    Scripts[script.Tag] = std::move(script);
  }
}

void TOTFGPOSTable::LoadFeatures(TOTFReader r)
{
  const std::uint16_t count = r.U16();
  r.NeedCount(count, 6);
  for (std::uint16_t k = 0; k < count; ++k) {
    TFeatureTableHeader feature;
    feature.Tag = r.U32();
    // Tags outside the known list share one index, so the tag is kept beside it; FeatureApplies
    // needs it to tell stylistic sets apart.
    feature.Index = OTFFeatureIndex(feature.Tag);
    TOTFReader f = At(r, r.U16());
    f.Take(kObjectCost);
    f.U16();  // feature parameters: not used, and not written back
    feature.LookupIndices = ReadGlyphs(f, f.U16());
    Features.push_back(std::move(feature));
  }
}

void TOTFGPOSTable::LoadLookups(TOTFReader r)
{
  for (const std::uint16_t offset : ReadOffsets(r)) {
    TOTFReader l = At(r, offset);
    l.Take(kObjectCost);
    auto lookup = std::make_unique<TLookupTable>();
    lookup->LookupType = l.U16();
    lookup->LookupFlag = l.U16();
    const auto subtables = ReadOffsets(l);
    // The filtering set follows the subtable offsets in the file, so it can be read only after
    // them, and only when its flag is set.
    if (lookup->LookupFlag & TLookupTable::kUseMarkFilteringSet) lookup->MarkFilteringSet = l.U16();
    for (const std::uint16_t subtable : subtables) {
      auto object = NewSubtable(lookup->LookupType);
      if (!object) break;  // a kind the engine does not apply: an empty lookup
      TOTFReader s = At(l, subtable);
      s.Take(kObjectCost);
      object->LoadFromStream(s);
      lookup->Subtables.push_back(std::move(object));
    }
    // Added even when empty, because features and chain records name lookups by position; leaving
    // one out would shift all that follow.
    Lookups.push_back(std::move(lookup));
  }
}

std::unique_ptr<TLookupSubtable> TOTFGPOSTable::NewSubtable(std::uint16_t type) const
{
  switch (type) {
    case 1: return std::make_unique<TSingleAdjustmentTable>();
    case 2: return std::make_unique<TDoubleAdjustmentTable>();
    case 4: return std::make_unique<TMarktoBaseAdjustmentTable>();
    default: return nullptr;
  }
}

std::unique_ptr<TLookupSubtable> TOTFGSUBTable::NewSubtable(std::uint16_t type) const
{
  // The numbers mean something else than in GPOS: type 4 is mark to base there and ligature here.
  switch (type) {
    case 1: return std::make_unique<TSingleSubLookupTable>();
    case 3: return std::make_unique<TAlternateSubAdjustmentTable>();
    case 4: return std::make_unique<TLigatureSubAdjustmentTable>();
    case 6: return std::make_unique<TChainedSubTable>();
    default: return nullptr;
  }
}

void TOTFGPOSTable::SaveToStream(TOTFWriter& w)
{
  if (!FParsed) {
    TOTFUnknownTable::SaveToStream(w);
    return;
  }
  // Built aside, so that a table that cannot be written leaves nothing behind.
  TOTFWriter table;
  table.U32(0x00010000);
  table.Zeros(10);  // the three list offsets and four zero bytes
  // The header takes 4 + 10 = 14 bytes, so the script list starts at offset 14. Each list's offset
  // is patched just before that list is written.
  table.PatchU16(4, OffsetFrom(table, 0));
  SaveScripts(table);
  table.PatchU16(6, OffsetFrom(table, 0));
  SaveFeatures(table);
  table.PatchU16(8, OffsetFrom(table, 0));
  SaveLookups(table);
  w.Bytes(table.Data());
}

void TOTFGPOSTable::SaveScripts(TOTFWriter& w) const
{
  const std::size_t list = w.Position();
  w.U16(static_cast<std::uint16_t>(Scripts.size()));
  std::size_t record = w.Position();
  w.Zeros(6 * Scripts.size());
  const auto writeLang = [&w](const TOTFLang& lang) {
    w.U16(lang.LookupOrder);
    w.U16(lang.RequiredFeature);
    w.U16(static_cast<std::uint16_t>(lang.FeatureIndices.size()));
    WriteGlyphs(w, lang.FeatureIndices);
  };
  for (const auto& [tag, script] : Scripts) {
    w.PatchU32(record, tag);
    PatchOffset(w, record + 4, list);
    record += 6;
    const std::size_t base = w.Position();
    // The default language has an offset field of its own in front and is left out of the counted
    // records: three Langs with a default give 2.
    const std::size_t others = script.Langs.size() - (script.DefaultLang >= 0 ? 1 : 0);
    w.U16(0);
    w.U16(static_cast<std::uint16_t>(others));
    const std::size_t langRecords = w.Position();
    w.Zeros(6 * others);
    for (std::size_t l = 0; l < others; ++l) {
      w.PatchU32(langRecords + 6 * l, script.Langs[l].Tag);
      PatchOffset(w, langRecords + 6 * l + 4, base);
      writeLang(script.Langs[l]);
    }
    if (script.DefaultLang >= 0) {
      // Patches the first field of the script table, which stays 0 when there is no default
      // language.
      PatchOffset(w, base, base);
      writeLang(script.Langs.back());
    }
  }
}

void TOTFGPOSTable::SaveFeatures(TOTFWriter& w) const
{
  const std::size_t list = w.Position();
  w.U16(static_cast<std::uint16_t>(Features.size()));
  const std::size_t records = w.Position();
  w.Zeros(6 * Features.size());
  for (std::size_t k = 0; k < Features.size(); ++k) {
    w.PatchU32(records + 6 * k, Features[k].Tag);
    PatchOffset(w, records + 6 * k + 4, list);
    w.U16(0);  // no feature parameters
    w.U16(static_cast<std::uint16_t>(Features[k].LookupIndices.size()));
    WriteGlyphs(w, Features[k].LookupIndices);
  }
}

void TOTFGPOSTable::SaveLookups(TOTFWriter& w) const
{
  const std::size_t list = w.Position();
  const std::size_t slots = WriteOffsetSlots(w, Lookups.size());
  for (std::size_t k = 0; k < Lookups.size(); ++k) {
    const TLookupTable& lookup = *Lookups[k];
    const std::size_t base = w.Position();
    PatchOffset(w, slots + 2 * k, list);
    w.U16(lookup.LookupType);
    w.U16(lookup.LookupFlag);
    const std::size_t subtableSlots = WriteOffsetSlots(w, lookup.Subtables.size());
    // Has to stand between the offset slots and the first subtable, where LoadLookups reads it.
    if (lookup.LookupFlag & TLookupTable::kUseMarkFilteringSet) w.U16(lookup.MarkFilteringSet);
    for (std::size_t s = 0; s < lookup.Subtables.size(); ++s) {
      PatchOffset(w, subtableSlots + 2 * s, base);
      lookup.Subtables[s]->SaveToStream(w);
    }
  }
}

const TOTFLang* TOTFGPOSTable::LangOf(const THtLayout& layout, std::size_t i, int& cachedScript,
                                      const TOTFLang*& cachedLang) const
{
  const int script = OTFScriptIndex(static_cast<char16_t>(layout.Glyphs[i].CodeUnit));
  // Consecutive glyphs of one script share a single map search, and a missing script is remembered
  // as null too. The caller starts with -1, which equals no script index.
  if (script == cachedScript) return cachedLang;
  cachedScript = script;
  const auto found = Scripts.find(OTFScriptInfo(script).Tag);
  // The last language is the script's default when it has one. A null answer makes ForEachSubtable
  // skip the glyph.
  cachedLang = found == Scripts.end() || found->second.Langs.empty() ? nullptr : &found->second.Langs.back();
  return cachedLang;
}

namespace {

// Glyphs are shaped on several layout threads at once.
std::atomic<std::uint64_t> StepsTaken = 0;

}  // namespace

std::uint64_t OTFLayoutStepsTaken() { return StepsTaken.load(std::memory_order_relaxed); }

template <class Visit>
void TOTFGPOSTable::ForEachSubtable(THtLayout& layout, Visit visit) const
{
  int script = -1;
  const TOTFLang* lang = nullptr;
  // The size is read again on each turn, since a ligature can remove glyphs during the visit.
  for (std::size_t i = 0; i < layout.Glyphs.size(); ++i) {
    if (!LangOf(layout, i, script, lang)) continue;
    // A fresh context gives each glyph the full step allowance, so one costly glyph takes nothing
    // from those after it.
    TLookupContext context{&Lookups};
    const int budget = context.StepsLeft;
    // The lambda lets a return leave all three loops and still reach the accounting below.
    [&] {
      // Every feature, lookup and subtable visited is charged, so that
      // indexes outside the lists cost as much as the calls they stand for.
      for (const std::uint16_t f : lang->FeatureIndices) {
        if (--context.StepsLeft < 0) return;
        if (f >= Features.size()) continue;
        for (const std::uint16_t l : Features[f].LookupIndices) {
          if (--context.StepsLeft < 0) return;
          if (l >= Lookups.size()) continue;
          for (const auto& subtable : Lookups[l]->Subtables) {
            if (--context.StepsLeft < 0) return;
            if (visit(i, Features[f], *subtable, context)) return;
          }
        }
      }
    }();
    // StepsLeft can end below zero when the allowance runs out; clamping it makes such a glyph
    // count as exactly the budget. Relaxed order suffices for a plain total that guards no other
    // data.
    StepsTaken.fetch_add(static_cast<std::uint64_t>(budget - std::max(context.StepsLeft, 0)), std::memory_order_relaxed);
  }
}

void TOTFGPOSTable::ApplyPositioning(THtLayout& layout) const
{
  // Passes on Apply's result, so the first subtable that succeeds ends the visit for that glyph.
  // The feature header is not consulted, so layout.Features has no effect here.
  ForEachSubtable(layout, [&](std::size_t i, const TFeatureTableHeader&, const TLookupSubtable& subtable,
                              TLookupContext& context) { return subtable.Apply(layout, i, context); });
}

namespace {

bool Joins(TOTFJoiningType type) { return type == jtDual || type == jtLeft || type == jtRight; }

TOTFJoiningType JoiningAt(const THtLayout& layout, std::size_t i)
{
  return OTFJoiningType(static_cast<char16_t>(layout.Glyphs[i].CodeUnit));
}

// The number of a stylistic set tag (ss01 ... ss20); 0 for every other tag.
int StylisticSet(std::uint32_t tag)
{
  // Big-endian tags compare like their text, so this range holds the sets but also tags such as
  // "ss1:", whose last character is no digit. The digit test below turns those away.
  if (tag < OTFTag("ss01") || tag > OTFTag("ss20")) return 0;
  const int tens = static_cast<int>((tag >> 8) & 0xFF) - '0', ones = static_cast<int>(tag & 0xFF) - '0';
  if (tens < 0 || tens > 9 || ones < 0 || ones > 9) return 0;
  return tens * 10 + ones;
}

bool FeatureApplies(const THtLayout& layout, const TFeatureTableHeader& feature, std::size_t i)
{
  // Stylistic sets have no index of their own in layout.Features, so they are decided here, before
  // that test. ss03 gives 3 and reads bit 2.
  if (const int set = StylisticSet(feature.Tag)) return (layout.StylisticSets >> (set - 1)) & 1;
  if (!layout.Features.test(feature.Index)) return false;
  // i must be a valid glyph index; the list is then not empty and the subtraction cannot wrap.
  const std::size_t last = layout.Glyphs.size() - 1;
  const bool rtl = layout.RightToLeft();
  switch (feature.Tag) {
    // The joining forms depend on the neighbours in the current glyph list. Of three jtDual
    // letters in a row, glyph 0 takes init, glyph 1 medi and glyph 2 fina, provided these features
    // are enabled.
    case OTFTag("init"): {
      const TOTFJoiningType c = JoiningAt(layout, i);
      return (i == 0 || !Joins(JoiningAt(layout, i - 1))) &&
             (c == jtDual || (c == jtLeft && !rtl) || (c == jtRight && rtl));
    }
    case OTFTag("medi"):
      return JoiningAt(layout, i) == jtDual && i > 0 && i < last && Joins(JoiningAt(layout, i - 1)) &&
             Joins(JoiningAt(layout, i + 1));
    case OTFTag("fina"): {
      const TOTFJoiningType c = JoiningAt(layout, i);
      return i > 0 && Joins(JoiningAt(layout, i - 1)) && (i == last || !Joins(JoiningAt(layout, i + 1))) &&
             (c == jtDual || (c == jtRight && rtl));
    }
    case OTFTag("ital"): return (layout.Style & kLayoutItalic) != 0;
    case OTFTag("ltra"): return !rtl;
    case OTFTag("rtla"): return rtl;
    default: return true;
  }
}

}  // namespace

void TOTFGSUBTable::ApplySubstitutions(THtLayout& layout) const
{
  // Every subtable whose feature applies is called; a success does not stop the others.
  ForEachSubtable(layout, [&](std::size_t i, const TFeatureTableHeader& feature, const TLookupSubtable& subtable,
                              TLookupContext& context) {
    if (i < layout.Glyphs.size() && FeatureApplies(layout, feature, i)) subtable.Apply(layout, i, context);
    return false;
  });
}

void TOTFGSUBTable::AddLigature(std::uint32_t scriptTag, std::span<const std::uint16_t> components,
                                std::uint16_t ligature)
{
  if (components.empty()) return;
  // From here on SaveToStream rebuilds the table from the lists below instead of copying Data.
  FParsed = true;
  TOTFScript& script = Scripts[scriptTag];
  script.Tag = scriptTag;
  // A new script gets one default language with no features yet. An existing script is extended in
  // Langs.back(), the language LangOf picks when shaping.
  if (script.Langs.empty()) {
    TOTFLang lang;
    lang.Tag = OTFTag("dflt");
    script.Langs.push_back(std::move(lang));
    script.DefaultLang = 0;
  }
  TOTFLang& lang = script.Langs.back();
  const int liga = OTFFeatureIndex(OTFTag("liga"));
  auto featureIndex = std::find_if(lang.FeatureIndices.begin(), lang.FeatureIndices.end(), [&](std::uint16_t f) {
    return f < Features.size() && Features[f].Index == liga;
  });
  if (featureIndex == lang.FeatureIndices.end()) {
    Features.push_back({OTFTag("liga"), liga, {}});
    lang.FeatureIndices.push_back(static_cast<std::uint16_t>(Features.size() - 1));
    // push_back may invalidate the iterator, so the position is taken again from the end.
    featureIndex = lang.FeatureIndices.end() - 1;
  }
  // The reference is taken only now, because adding a feature above may move the vector's
  // elements.
  TFeatureTableHeader& feature = Features[*featureIndex];
  auto lookupIndex = std::find_if(feature.LookupIndices.begin(), feature.LookupIndices.end(), [&](std::uint16_t l) {
    return l < Lookups.size() && Lookups[l]->LookupType == 4;
  });
  if (lookupIndex == feature.LookupIndices.end()) {
    auto lookup = std::make_unique<TLookupTable>();
    lookup->LookupType = 4;
    Lookups.push_back(std::move(lookup));
    feature.LookupIndices.push_back(static_cast<std::uint16_t>(Lookups.size() - 1));
    lookupIndex = feature.LookupIndices.end() - 1;
  }
  TLookupTable& lookup = *Lookups[*lookupIndex];
  TLigatureSubAdjustmentTable* subtable = nullptr;
  for (const auto& s : lookup.Subtables) {
    // In a GSUB table NewSubtable and the code below create only this class for type 4, which is
    // what the cast rests on.
    auto* candidate = static_cast<TLigatureSubAdjustmentTable*>(s.get());
    if (candidate->Coverage.Find(components[0]) >= 0) {
      subtable = candidate;
      break;
    }
  }
  if (!subtable) {
    // A first glyph not yet covered gets a subtable of its own. Inserting it into an existing
    // coverage could shift the indexes of other glyphs away from their ligature sets.
    auto created = std::make_unique<TLigatureSubAdjustmentTable>();
    created->Coverage.Glyphs = {components[0]};
    subtable = created.get();
    lookup.Subtables.push_back(std::move(created));
  }
  const auto index = static_cast<std::size_t>(subtable->Coverage.Find(components[0]));
  // A font may cover more glyphs than it has sets, so the gap is filled with empty ones.
  if (subtable->LigatureSets.size() <= index) subtable->LigatureSets.resize(index + 1);
  // The new ligature goes last, so those already in the set are tried before it. Components 10,
  // 20, 30 with ligature 99 add glyph 99 with components 20, 30 to the set of glyph 10.
  subtable->LigatureSets[index].push_back({ligature, {components.begin() + 1, components.end()}});
}

// ---- kern ----

void TOTFKerningTable::LoadFromStream(TOTFReader& r)
{
  TOTFUnknownTable::LoadFromStream(r);
  if (Font && Font->RawKerning) return;
  TOTFReadBudget budget{kParsedSizeFactor * std::max<std::uint64_t>(Data.size(), 1)};
  TOTFReader k(Data, Tag, &budget);
  Version = k.U16();
  const std::uint16_t count = k.U16();
  k.NeedCount(count, 6);
  std::size_t at = k.Position();
  for (std::uint16_t n = 0; n < count; ++n) {
    // The reader runs to the end of the whole table and is not cut at Length, so the pair count is
    // held against the table's size.
    TOTFReader s = At(k, at);
    s.Take(kObjectCost);
    TKernTableRec table;
    table.Version = s.U16();
    table.Length = s.U16();
    table.Coverage = s.U16();
    // Only format 0 (high byte) holds pairs; reserved coverage bits mark a subtable to skip.
    if ((table.Coverage & 0xF0) == 0 && (table.Coverage >> 8) == 0) {
      const std::uint16_t pairs = s.U16();
      s.Bytes(6);  // searchRange, entrySelector, rangeShift
      s.NeedCount(pairs, 6);
      table.Pairs.resize(pairs);
      for (auto& pair : table.Pairs) {
        pair.Key = s.U32();
        pair.Value = s.I16();
      }
    }
    const std::uint16_t length = table.Length;
    // A skipped subtable is stored too; having no pairs, it never matches in ApplyKerning.
    Subtables.push_back(std::move(table));
    if (length < 6) break;  // no way on to the next subtable
    at += length;
    if (at >= k.Size()) break;
  }
}

void TOTFKerningTable::ApplyKerning(THtLayout& layout) const
{
  auto& glyphs = layout.Glyphs;
  for (std::size_t i = 0; i + 1 < glyphs.size(); ++i) {
    // The left glyph fills the upper 16 bits, as in the stored pair key: glyphs 5 and 9 give 5 *
    // 65536 + 9 = 327689.
    const std::uint32_t key = std::uint32_t{glyphs[i].GlyphId} << 16 | glyphs[i + 1].GlyphId;
    for (const TKernTableRec& table : Subtables) {
      // Needs Pairs in ascending key order; loading keeps the order of the file.
      const auto found = std::lower_bound(table.Pairs.begin(), table.Pairs.end(), key,
                                          [](const TKerningPairRec& p, std::uint32_t k) { return p.Key < k; });
      if (found != table.Pairs.end() && found->Key == key) {
        // The first subtable that holds the pair wins. The value is assigned, not added, so it
        // replaces any offset the second glyph had.
        glyphs[i + 1].XOffset = found->Value;
        break;
      }
    }
  }
}

}  // namespace html
