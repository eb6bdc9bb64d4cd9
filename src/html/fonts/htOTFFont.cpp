/*
 * Loads a font from sfnt, collection, WOFF or CFF data into table objects, lets them be completed,
 * subsetted and asked for glyphs and metrics, and writes them back as sfnt or WOFF. FTables owns
 * the tables; named references such as head and cmap point into it and must be set or cleared
 * along with it. Loading builds the directory first, then reads the tables in dependency order and
 * turns OpenType CFF outlines into TrueType glyphs unless KeepCFF is set. Both writers take their
 * tables from WriteOrder. For layout, LayoutGlyphs maps the text and ApplyFeatures then
 * substitutes, measures and positions.
 */
#include "html/fonts/htOTFFont.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Common/xUnicode.h"
#include "html/base/htEncoding.h"
#include "html/base/htZip.h"

namespace html {

namespace {

constexpr std::uint32_t kWOFFSignature = 0x774F4646;  // "wOFF"

// The sfnt offset table with room for the table directory, which the caller
// fills once the tables' places are known.
void WriteOffsetTable(TOTFWriter& w, std::uint32_t version, std::uint16_t count)
{
  const TOTFSearchHeader search = OTFSearchHeader(count, 16);
  w.U32(version);
  w.U16(count);
  w.U16(search.SearchRange);
  w.U16(search.EntrySelector);
  w.U16(search.RangeShift);
  // A directory record takes 16 bytes: tag, checksum, offset, length. With 10 tables the header's
  // 12 bytes and 160 for the directory put the first table at 172.
  w.Zeros(16 * std::size_t{count});
}

// A tag without a case, "CFF " included, becomes a TOTFUnknownTable. The static_cast in Load
// relies on the class chosen here matching the type of the reference for that tag.
std::unique_ptr<TOTFTable> NewTableFor(std::uint32_t tag, TOTFFont* font)
{
  switch (tag) {
    case OTFTag("name"): return std::make_unique<TOTFNameTable>(font);
    case OTFTag("post"): return std::make_unique<TOTFPostScriptTable>(font);
    case OTFTag("maxp"): return std::make_unique<TOTFMaxProfileTable>(font);
    case OTFTag("hmtx"): return std::make_unique<TOTFHMetricsTable>(font);
    case OTFTag("loca"): return std::make_unique<TOTFLocaTable>(font);
    case OTFTag("hhea"): return std::make_unique<TOTFHHeaderTable>(font);
    case OTFTag("cmap"): return std::make_unique<TOTFCMAPTable>(font);
    case OTFTag("glyf"): return std::make_unique<TOTFGlyphTable>(font);
    case OTFTag("head"): return std::make_unique<TOTFFontHeaderTable>(font);
    case OTFTag("OS/2"): return std::make_unique<TOTFOS2Table>(font);
    case OTFTag("kern"): return std::make_unique<TOTFKerningTable>(font);
    case OTFTag("GPOS"): return std::make_unique<TOTFGPOSTable>(font);
    case OTFTag("GSUB"): return std::make_unique<TOTFGSUBTable>(font);
    default: return std::make_unique<TOTFUnknownTable>(font);
  }
}

[[noreturn]] void RaiseBadWOFF() { throw EHtFontException(u"Incorrect WOFF file"); }

std::span<const std::uint8_t> AsBytes(const qvx::RawByteString& data)
{
  return {reinterpret_cast<const std::uint8_t*>(data.data()), data.size()};
}

qvx::RawByteString ReadFontFile(qvx::TStream& stream)
{
  // Tested before ReadRest, so an oversized stream is refused without being read into memory.
  if (stream.Size() - stream.Position() > static_cast<std::int64_t>(kOTFMaxFontSize))
    throw EHtFontException(u"Font file too large");
  return stream.ReadRest();
}

}  // namespace

// Clearing FTables frees the tables, so the named references would dangle and are nulled with it;
// a reference added to the class needs its line here too. OnlyTables and KeepCFF are left alone,
// so these options survive the Clear at the start of a load.
void TOTFFont::Clear()
{
  FTables.clear();
  TableRecs.clear();
  FGlyphUsage.clear();
  FHasGlyphUsage = false;
  cmap = nullptr;
  head = nullptr;
  hhea = nullptr;
  maxp = nullptr;
  name = nullptr;
  hmtx = nullptr;
  OS2 = nullptr;
  post = nullptr;
  loca = nullptr;
  glyf = nullptr;
  GPOS = nullptr;
  GSUB = nullptr;
  kern = nullptr;
  CFF = nullptr;
}

// The temporary with the file's bytes lives until the end of this full expression: the span is
// valid throughout the load but not after it, so a table has to copy what it keeps.
void TOTFFont::LoadFromStream(qvx::TStream& stream) { LoadFromBytes(AsBytes(ReadFontFile(stream))); }

void TOTFFont::LoadTable(TOTFTable& table, std::span<const std::uint8_t> file, TOTFReadBudget& budget)
{
  // Nothing is checked here: Load has already compared offset and length with the file size.
  // Loaded keeps the closing pass in Load from reading the table again.
  TOTFReader r(file.subspan(table.Offset, table.Length), table.Tag, &budget);
  table.LoadFromStream(r);
  table.Loaded = true;
}

std::uint32_t TOTFFont::CollectionFaceCount(std::span<const std::uint8_t> bytes)
{
  // A result of 0 means a plain font, whose directory starts at offset 0. The face count stands at
  // byte 8, after signature and version, hence the need for 12 bytes.
  if (bytes.size() < 12 || !std::equal(bytes.begin(), bytes.begin() + 4, "ttcf")) return 0;
  TOTFReader r(bytes, 0);
  r.Seek(8);
  return r.U32();
}

void TOTFFont::LoadFromBytes(std::span<const std::uint8_t> bytes, std::uint32_t face)
{
  Clear();
  try {
    std::uint32_t directoryOffset = 0;
    // For a font that is no collection the face number is ignored.
    if (const std::uint32_t faces = CollectionFaceCount(bytes)) {
      if (face >= faces) throw EHtFontException(u"The font collection has no face " + qvx::IntToStr(face));
      TOTFReader r(bytes, 0);
      // Face offsets follow the 12-byte header, four bytes each: face 2 has its offset at byte 20.
      // The value counts from the start of the file, as the table offsets do, so Load gets the
      // whole file in either case.
      r.Seek(12 + std::size_t{face} * 4);
      directoryOffset = r.U32();
    }
    Load(bytes, directoryOffset);
  } catch (...) {
    // Tables read before the failure are dropped with their references.
    Clear();  // a font that failed a check is not handed on half read
    throw;
  }
}

void TOTFFont::Load(std::span<const std::uint8_t> bytes, std::uint32_t directoryOffset)
{
  if (bytes.size() > kOTFMaxFontSize) throw EHtFontException(u"Font file too large");
  // A sound font's tables take each byte of it about once; twice leaves room.
  TOTFReadBudget budget{2 * std::uint64_t{bytes.size()}};
  TOTFReader r(bytes, 0);
  r.Seek(directoryOffset);
  Version = r.U32();
  const std::uint16_t count = r.U16();
  r.Bytes(6);  // searchRange, entrySelector, rangeShift: derived again on save
  r.NeedCount(count, 16);
  bool hasCFF = false;
  for (std::uint16_t i = 0; i < count; ++i) {
    TOTFTableRec rec;
    rec.tag = r.U32();
    rec.checkSum = r.U32();
    rec.offset = r.U32();
    rec.length = r.U32();
    // Recorded ahead of the filters below, so TableRec also answers for tables that are skipped
    // and get no object.
    TableRecs.push_back(rec);
    // Added in 64 bits: offset 0xFFFFFFF0 with length 0x20 would wrap to 0x10 in 32 bits and pass.
    // LoadTable depends on this check.
    if (std::uint64_t{rec.offset} + rec.length > bytes.size())
      throw EHtFontException(u"Font table '" + OTFTagName(rec.tag) + u"' lies outside the file");
    if (rec.tag == OTFTag("FFTM")) continue;  // a font editor's time stamps: dropped
    // An empty OnlyTables means no filter. A filter still has to let through the tables that
    // resolve demands below, such as maxp and head.
    if (!OnlyTables.empty() && std::find(OnlyTables.begin(), OnlyTables.end(), rec.tag) == OnlyTables.end()) continue;
    // FindTable returns the first match, so a second table under the same tag could not be reached
    // by it.
    if (FindTable(rec.tag)) throw EHtFontException(u"Font table '" + OTFTagName(rec.tag) + u"' appears twice");
    hasCFF = hasCFF || rec.tag == OTFTag("CFF ");
    auto table = NewTableFor(rec.tag, this);
    table->Offset = rec.offset;
    table->Length = rec.length;
    table->Tag = rec.tag;
    FTables.push_back(std::move(table));
  }
  // Dependencies decide the order: loca needs head and maxp, hmtx needs hhea and maxp, glyf needs loca.
  const auto resolve = [&]<class T>(T*& ref, std::uint32_t tag, bool required) {
    // With required set, FindTable throws instead of returning null. An absent optional table
    // leaves its reference null, which later code tests for.
    TOTFTable* table = FindTable(tag, required);
    if (!table) return;
    ref = static_cast<T*>(table);
    LoadTable(*table, bytes, budget);
  };
  resolve(maxp, OTFTag("maxp"), true);
  resolve(head, OTFTag("head"), true);
  // A font with CFF outlines may come without hhea. hasCFF is set only for a CFF table that passed
  // the filters above.
  resolve(hhea, OTFTag("hhea"), !hasCFF);
  // Demanded unless the font is marked as CFF and has no glyf table: glyph data cannot be divided
  // into glyphs without the offsets in loca.
  resolve(loca, OTFTag("loca"), Version != kCFFVersion || FindTable(OTFTag("glyf")));
  resolve(hmtx, OTFTag("hmtx"), false);
  resolve(glyf, OTFTag("glyf"), false);
  resolve(OS2, OTFTag("OS/2"), false);
  resolve(cmap, OTFTag("cmap"), false);
  resolve(name, OTFTag("name"), false);
  resolve(post, OTFTag("post"), false);
  resolve(GPOS, OTFTag("GPOS"), false);
  resolve(GSUB, OTFTag("GSUB"), false);
  resolve(kern, OTFTag("kern"), false);
  resolve(CFF, OTFTag("CFF "), false);
  // Tables without a named reference are read last, in directory order; the Loaded flag skips
  // those that resolve has read.
  for (const auto& table : FTables)
    if (!table->Loaded) LoadTable(*table, bytes, budget);
  // OpenType with CFF outlines becomes TrueType on load.
  if (Version != kTrueTypeVersion && CFF && !KeepCFF) {
    TCFFFont font;
    font.LoadFromStream(CFF->Data);
    // LoadFromCFF deletes the CFF table and nulls CFF, so neither may be used after this call.
    LoadFromCFF(font);
  }
}

void TOTFFont::LoadFromWOFF(qvx::TStream& stream) { LoadFromWOFFBytes(AsBytes(ReadFontFile(stream))); }

void TOTFFont::LoadFromWOFFBytes(std::span<const std::uint8_t> bytes)
{
  // Done first so that a file refused below leaves the object empty, not still holding the
  // previous font.
  Clear();
  TOTFReader r(bytes, 0);
  // The WOFF header takes 44 bytes. Testing the length before the signature makes a short file
  // fail with the WOFF message and not with the reader's own.
  if (r.Remaining() < 44 || r.U32() != kWOFFSignature) RaiseBadWOFF();
  const std::uint32_t flavor = r.U32();
  r.U32();  // length
  const std::uint16_t count = r.U16();
  r.Seek(44);
  if (std::uint64_t{count} * 20 > r.Remaining()) RaiseBadWOFF();
  struct TEntry {
    std::uint32_t tag, offset, compLength, origLength, origChecksum;
  };
  std::vector<TEntry> entries(count);
  std::uint64_t total = 12 + 16 * std::uint64_t{count};
  for (TEntry& e : entries) {
    // A braced list evaluates its reads from left to right, so the fields receive the values in
    // file order.
    e = {r.U32(), r.U32(), r.U32(), r.U32(), r.U32()};
    // Equal lengths mark a table stored as it is, a smaller compLength a packed one; a larger one
    // is not valid.
    if (std::uint64_t{e.offset} + e.compLength > bytes.size() || e.compLength > e.origLength) RaiseBadWOFF();
    // Rounded up to 4, as the tables will be laid out: 10 bytes count as 12. The limit is tested
    // in this loop, before the output is built or anything is inflated, so the declared sizes
    // alone can refuse a file.
    total += (std::uint64_t{e.origLength} + 3) & ~std::uint64_t{3};
    if (total > kOTFMaxFontSize) RaiseBadWOFF();
  }

  TOTFWriter sfnt;
  WriteOffsetTable(sfnt, flavor, count);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const TEntry& e = entries[i];
    // Padding has to come before the position is recorded, or the offset would point at the
    // padding.
    sfnt.Pad4();
    const std::size_t record = 12 + 16 * i;
    sfnt.PatchU32(record, e.tag);
    sfnt.PatchU32(record + 4, e.origChecksum);
    sfnt.PatchU32(record + 8, static_cast<std::uint32_t>(sfnt.Position()));
    sfnt.PatchU32(record + 12, e.origLength);
    const auto stored = bytes.subspan(e.offset, e.compLength);
    if (e.compLength == e.origLength) {
      sfnt.Bytes(stored);
      continue;
    }
    TBytes inflated;
    THtZIP::ZDecompress(TBytes(stored.begin(), stored.end()), inflated, e.origLength);
    // Any other size would contradict the length already patched into the table's record.
    if (inflated.size() != e.origLength) RaiseBadWOFF();
    sfnt.Bytes(inflated);
  }
  // The rebuilt sfnt takes the ordinary path, so the checks and the CFF conversion in Load apply
  // to WOFF fonts too.
  LoadFromBytes(sfnt.Data());
}

// Named tables go first, under the tag that belongs to the reference, so they need no Tag of their
// own to be written. The remaining ones follow under the Tag they carry; kern and CFF are written
// through this second group, as the fixed list lacks them.
std::vector<std::pair<TOTFTable*, std::uint32_t>> TOTFFont::WriteOrder() const
{
  std::vector<std::pair<TOTFTable*, std::uint32_t>> order;
  // glyf stands before loca, whose entries are offsets into the glyph data, so loca is saved once
  // the glyphs are laid out.
  const std::pair<TOTFTable*, std::uint32_t> fixed[] = {
      {OS2, OTFTag("OS/2")}, {cmap, OTFTag("cmap")}, {head, OTFTag("head")}, {hhea, OTFTag("hhea")},
      {maxp, OTFTag("maxp")}, {name, OTFTag("name")}, {hmtx, OTFTag("hmtx")}, {glyf, OTFTag("glyf")},
      {loca, OTFTag("loca")}, {post, OTFTag("post")}, {GPOS, OTFTag("GPOS")}, {GSUB, OTFTag("GSUB")}};
  for (const auto& entry : fixed)
    if (entry.first) order.push_back(entry);
  for (const auto& table : FTables) {
    const bool listed = std::any_of(order.begin(), order.end(), [&](const auto& e) { return e.first == table.get(); });
    // A table made by code that no reference names has no tag to be written under.
    if (!listed && table->Tag != 0) order.emplace_back(table.get(), table->Tag);
  }
  return order;
}

TBytes TOTFFont::SaveToBytes()
{
  const auto order = WriteOrder();
  const auto count = static_cast<std::uint16_t>(order.size());
  TOTFWriter w;
  WriteOffsetTable(w, Version, count);
  std::vector<TOTFTableRec> records;
  // The flags are all cleared before the first table is saved, so a set flag means written in this
  // run and not in an earlier one.
  for (const auto& table : FTables) table->Written = false;
  for (const auto& [table, tag] : order) {
    w.Pad4();
    const std::size_t start = w.Position();
    table->SaveToStream(w);
    // Gives a table made by code its tag, so that later lookups by tag (FindTable, DeleteTable)
    // find it.
    table->Tag = tag;
    table->Written = true;
    // The length is taken before the next Pad4 and so leaves out the padding.
    records.push_back({tag, 0, static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(w.Position() - start)});
  }
  // The tables lie in the file in write order, but the directory must be sorted by tag, since
  // readers may search it by halves. Capitals sort first: OS/2 comes before cmap.
  std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.tag < b.tag; });
  for (std::size_t i = 0; i < records.size(); ++i) {
    w.PatchU32(12 + 16 * i, records[i].tag);
    w.PatchU32(12 + 16 * i + 8, records[i].offset);
    w.PatchU32(12 + 16 * i + 12, records[i].length);
  }
  // Data() returns a reference, so without the move the whole font would be copied.
  return std::move(w.Data());
}

void TOTFFont::SaveToStream(qvx::TStream& stream)
{
  const TBytes bytes = SaveToBytes();
  stream.WriteBuffer(bytes.data(), bytes.size());
}

TBytes TOTFFont::SaveToWOFFBytes()
{
  const auto order = WriteOrder();
  const auto count = static_cast<std::uint16_t>(order.size());
  TOTFWriter w;
  // Room for the header and 20 bytes per table, patched once places and sizes are known: with 10
  // tables the data starts at 244.
  w.Zeros(44 + 20 * std::size_t{count});
  struct TEntry {
    std::uint32_t tag, offset, compLength, origLength;
  };
  std::vector<TEntry> entries;
  std::uint64_t total = 0;
  for (const auto& table : FTables) table->Written = false;
  for (const auto& [table, tag] : order) {
    w.Pad4();
    // A table must be complete before it can be packed, so it gets a writer of its own. Its
    // SaveToStream therefore starts at position 0 here but somewhere inside the file in
    // SaveToBytes, and may not depend on either.
    TOTFWriter body;
    table->SaveToStream(body);
    table->Tag = tag;
    table->Written = true;
    const TBytes& plain = body.Data();
    total += (plain.size() + 3) & ~std::size_t{3};
    TBytes packed;
    if (plain.size() >= 256) THtZIP::Compress(plain, packed);
    // The packed form is taken only when strictly smaller, because a reader takes equal lengths to
    // mean unpacked data. Below 256 bytes packed stays empty and the table is stored as it is.
    const TBytes& stored = !packed.empty() && packed.size() < plain.size() ? packed : plain;
    entries.push_back({tag, static_cast<std::uint32_t>(w.Position()), static_cast<std::uint32_t>(stored.size()),
                       static_cast<std::uint32_t>(plain.size())});
    w.Bytes(stored);
  }
  w.Pad4();
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.tag < b.tag; });
  const std::uint32_t header[] = {kWOFFSignature, Version, static_cast<std::uint32_t>(w.Position())};
  for (std::size_t i = 0; i < 3; ++i) w.PatchU32(4 * i, header[i]);
  w.PatchU16(12, count);
  // The size of the font once unpacked: tables of 100 and 30 bytes give 100 + 32 + 2 * 16 + 12 =
  // 176.
  w.PatchU32(16, static_cast<std::uint32_t>(total + 16 * std::uint64_t{count} + 12));
  w.PatchU16(20, 1);  // majorVersion
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::size_t at = 44 + 20 * i;
    w.PatchU32(at, entries[i].tag);
    w.PatchU32(at + 4, entries[i].offset);
    w.PatchU32(at + 8, entries[i].compLength);
    w.PatchU32(at + 12, entries[i].origLength);
  }
  return std::move(w.Data());
}

void TOTFFont::SaveToWOFF(qvx::TStream& stream)
{
  const TBytes bytes = SaveToWOFFBytes();
  stream.WriteBuffer(bytes.data(), bytes.size());
}

// Frees the table but leaves a named reference to it dangling, and WriteOrder would still list it:
// the caller must null or replace the reference, as LoadFromCFF does. A tag that is not present
// changes nothing.
void TOTFFont::DeleteTable(std::uint32_t tag)
{
  const auto found = std::find_if(FTables.begin(), FTables.end(), [tag](const auto& t) { return t->Tag == tag; });
  if (found != FTables.end()) FTables.erase(found);
}

const TOTFTableRec* TOTFFont::TableRec(std::uint32_t tag) const
{
  const auto found =
      std::find_if(TableRecs.begin(), TableRecs.end(), [tag](const TOTFTableRec& rec) { return rec.tag == tag; });
  // The pointer leads into TableRecs and is good only until the next Clear, with which a load
  // begins.
  return found == TableRecs.end() ? nullptr : &*found;
}

TOTFTable* TOTFFont::FindTable(std::uint32_t tag, bool required) const
{
  for (const auto& table : FTables)
    if (table->Tag == tag) return table.get();
  if (required) throw EHtFontException(u"Required table " + OTFTagName(tag) + u" not found in font file");
  return nullptr;
}

void TOTFFont::UpdateTables()
{
  for (const auto& table : FTables) table->Update();
}

// Returns the former id of each glyph left, indexed by its new id, and nothing without glyf. The
// metrics are renumbered in the same step, or the widths would belong to other glyphs.
std::vector<std::uint16_t> TOTFFont::KeepOnlyUsedGlyphs()
{
  if (!glyf) return {};
  const std::vector<std::uint16_t> formerIds = glyf->KeepOnlyUsed();
  // Every glyph left is kept: a usage bitmap would name the former ids.
  FHasGlyphUsage = false;
  FGlyphUsage.clear();
  if (hmtx && !hmtx->Metrics.empty()) {
    // Past the last full record a glyph has the last advance and a bearing of its own.
    const std::vector<TOTFHMetricsRec>& metrics = hmtx->Metrics;
    const std::vector<std::int16_t>& bearings = hmtx->LeftSideBearings;
    std::vector<TOTFHMetricsRec> kept;
    kept.reserve(formerIds.size());
    for (const std::uint16_t id : formerIds) {
      // With 3 full records, glyph 5 takes the advance of record 2 and bearing 5 - 3 = 2; a
      // bearing that is not there counts as 0.
      if (id < metrics.size()) {
        kept.push_back(metrics[id]);
      } else {
        const std::size_t bearing = id - metrics.size();
        kept.push_back({metrics.back().advanceWidth, bearing < bearings.size() ? bearings[bearing] : std::int16_t{0}});
      }
    }
    // Each glyph left now has a full record, so the separate bearings go. metrics and bearings
    // refer to these two members and may not be read as the former values from here on.
    hmtx->Metrics = std::move(kept);
    hmtx->LeftSideBearings.clear();
  }
  return formerIds;
}

void TOTFFont::CompleteCMap(const std::vector<THtCMapRec>& map)
{
  // cmap must exist already; Complete and LoadFromCFF both make it before they call.
  cmap->ClearSubtables();
  // One range past U+FFFF makes format 12 the primary subtable, as format 4 holds 16-bit codes
  // only. Format 4 then receives just the ranges that end below U+FFFF: one from U+FF00 to U+10010
  // is left out of it whole.
  const bool wide = std::any_of(map.begin(), map.end(), [](const THtCMapRec& r) { return r.CEnd > 0xFFFF; });
  auto* format4 = static_cast<TCMAPFormat4Table*>(cmap->Add(std::make_unique<TCMAPFormat4Table>()));
  TCMAPFormatTable* primary = wide ? cmap->Add(std::make_unique<TCMAPFormat12Table>()) : format4;
  TCMAPFormatTable* secondary = wide ? format4 : nullptr;
  for (const THtCMapRec& r : map) {
    primary->AddRange(r.CStart, r.CEnd, r.CBase);
    if (secondary && r.CEnd < 0xFFFF) secondary->AddRange(r.CStart, r.CEnd, r.CBase);
  }
  // Format 4 needs a last segment that ends at U+FFFF, so it is added after the ranges.
  format4->AddEndSegment();
  primary->Finish();
}

// Called once Complete has made cmap, head and hhea: the last code comes from cmap and the scale
// from head, and the scaled ascent and descent are written to hhea as well as OS/2.
void TOTFFont::CompleteOS2(const TOTFFontDescription& base)
{
  static constexpr std::uint8_t kPanose[10] = {2, 0, 10, 3, 0, 0, 0, 0, 0, 0};
  if (!OS2) {
    OS2 = NewTable<TOTFOS2Table>();
    OS2->version = 4;
    OS2->usWeightClass = 400;
    OS2->usWidthClass = 5;
    if (hhea) OS2->xAvgCharWidth = static_cast<std::int16_t>(hhea->advanceWidthMax / 2);
    OS2->ulCodePageRange1 = IsTrueType() ? 1 : 0x80000000u;
    OS2->sxHeight = static_cast<std::int16_t>(base.Ascent / 2);
    OS2->usDefaultChar = 32;
    OS2->usBreakChar = 32;
    std::copy(std::begin(kPanose), std::end(kPanose), OS2->panose);
  }
  OS2->ulUnicodeRange1 = 0x80000001u;
  OS2->ulUnicodeRange2 = OS2->ulUnicodeRange3 = OS2->ulUnicodeRange4 = 0;
  OS2->usFirstCharIndex = 0;
  OS2->usLastCharIndex = static_cast<std::uint16_t>(std::min<std::uint32_t>(cmap->LastChar(), 0xFFFF));
  // The description counts in thousandths of an em: an ascent of 900 at 2048 units per em becomes
  // 1843, the fraction being cut off.
  const int ascent = base.Ascent * UnitsPerEm() / 1000;
  const int descent = base.Descent * UnitsPerEm() / 1000;
  hhea->ascender = static_cast<std::int16_t>(ascent);
  hhea->descender = static_cast<std::int16_t>(descent);
  OS2->sTypoAscender = static_cast<std::int16_t>(ascent);
  OS2->usWinAscent = static_cast<std::uint16_t>(ascent);
  OS2->sTypoDescender = static_cast<std::int16_t>(descent);
  // This field counts downwards as positive, whereas the other two descents keep their sign.
  OS2->usWinDescent = static_cast<std::uint16_t>(std::abs(descent));
  // A table made above has version 4 and skips this. An older one is raised to 4 and needs values
  // for the fields its own version lacks.
  if (OS2->version < 4) {
    OS2->version = 4;
    OS2->sxHeight = static_cast<std::int16_t>(ascent);
    OS2->sCapHeight = static_cast<std::int16_t>(ascent + std::abs(descent));
    OS2->usDefaultChar = 32;
    OS2->usBreakChar = 32;
    OS2->ulCodePageRange1 = 1;
    OS2->ulCodePageRange2 = 0;
    std::copy(std::begin(kPanose), std::end(kPanose), OS2->panose);
  }
}

void TOTFFont::Complete(const TOTFFontDescription& base, const std::vector<THtCMapRec>* map)
{
  SetTrueType(true);
  DeleteTable(OTFTag("DSIG"));  // a signature no longer matches
  if (!cmap) cmap = NewTable<TOTFCMAPTable>();
  // Has to precede CompleteOS2, which takes the last character index from the map. Without a map
  // the subtables already there stay.
  if (map) CompleteCMap(*map);
  if (!head) {
    head = NewTable<TOTFFontHeaderTable>();
    head->flags = 11;
    head->unitsPerEm = 2048;
    head->lowestRecPPEM = 8;
    head->fontDirectionHint = 2;
  }
  if (!hhea) {
    hhea = NewTable<TOTFHHeaderTable>();
    hhea->caretSlopeRise = 1;
  }
  if (!post) {
    post = NewTable<TOTFPostScriptTable>();
    post->underlinePosition = static_cast<std::int16_t>(base.UnderlinePosition);
    post->underlineThickness = static_cast<std::int16_t>(base.UnderlineThickness);
    // A 16.16 fixed-point number: -12.5 degrees becomes -819200.
    post->italicAngle = static_cast<std::int32_t>(std::lround(base.ItalicAngle * 65536));
  }
  CompleteOS2(base);
  if (!name) name = NewTable<TOTFNameTable>();
  name->RenameFamily(base.FontName);
  if (!maxp) maxp = NewTable<TOTFMaxProfileTable>();
  // The font is marked as TrueType now, so CFF outlines may not go with it. The reference is
  // nulled because DeleteTable leaves it dangling.
  if (CFF) {
    DeleteTable(OTFTag("CFF "));
    CFF = nullptr;
  }
  // Ligatures survive subsetting: the text may need them though it names only their parts.
  if (FHasGlyphUsage && GSUB)
    for (const auto& lookup : GSUB->Lookups)
      if (lookup->LookupType == 4)
        for (const auto& subtable : lookup->Subtables)
          for (const auto& set : static_cast<const TLigatureSubAdjustmentTable&>(*subtable).LigatureSets)
            for (const TLigature& ligature : set) SetGlyphUsed(ligature.Glyph, true);
}

String TOTFFont::GetFontFaceCSS(const String& family)
{
  // The font travels inside the rule as a base64 data URL, so the style needs no separate font
  // file.
  const TBytes woff = SaveToWOFFBytes();
  return u"@font-face {font-family: '" + family + u"'; src:url('data:font/woff;base64," +
         qvx::Utf8ToString(RawToBase64({reinterpret_cast<const char*>(woff.data()), woff.size()})) +
         u"') format('woff');}";
}

void TOTFFont::AddFontFaceCSS(const String& family, TFastString& builder)
{
  const TBytes woff = SaveToWOFFBytes();
  builder.Add(u"@font-face {font-family: '");
  builder.Add(family);
  builder.Add(u"';src:url('data:font/woff;base64,");
  builder.Add(qvx::Utf8ToString(RawToBase64({reinterpret_cast<const char*>(woff.data()), woff.size()})));
  builder.Add(u"') format('woff');}");
}

// The default serves until head exists. A head read from a file may hold 0, which code that
// divides by this has to test for.
int TOTFFont::UnitsPerEm() const { return head ? head->unitsPerEm : 2048; }

float TOTFFont::ScaledAscent(float size) const
{
  const int upem = UnitsPerEm();
  if (upem == 0) return 0;
  // OS/2 takes precedence over hhea. At size 16, an ascender of 1843 with 2048 units per em gives
  // about 14.4.
  if (OS2) return size * OS2->sTypoAscender / upem;
  return hhea ? size * hhea->ascender / upem : 0;
}

float TOTFFont::ScaledDescent(float size) const
{
  const int upem = UnitsPerEm();
  if (upem == 0) return 0;
  // Tables store the depth below the baseline as a negative number, the result is positive: -410
  // at size 16 and 2048 units per em gives about 3.2.
  if (OS2) return size * -OS2->sTypoDescender / upem;
  return hhea ? size * -hhea->descender / upem : 0;
}

int TOTFFont::GlyphAdvance(int glyph) const
{
  if (!hmtx || hmtx->Metrics.empty() || glyph < 0) return 0;
  // Glyphs past the last record share its advance: with 3 records, glyph 7 uses record 2. An id
  // the font does not have is answered the same way.
  const std::size_t index = std::min<std::size_t>(static_cast<std::size_t>(glyph), hmtx->Metrics.size() - 1);
  return hmtx->Metrics[index].advanceWidth;
}

bool TOTFFont::LayoutGlyphs(std::u16string_view text, float size, THtLayout& layout)
{
  // Starts from a fresh layout, so the flags that ApplyFeatures tests have to be set after this
  // call.
  layout = THtLayout{};
  layout.Font = this;
  layout.Size = size;
  if (!cmap) return false;
  // One glyph per UTF-16 unit keeps glyph and text indices equal; the halves of a surrogate pair
  // are looked up apart.
  const std::vector<std::uint16_t> glyphs = cmap->MapString(text);
  layout.Glyphs.resize(text.size());
  bool complete = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    layout.Glyphs[i].CodeUnit = text[i];
    layout.Glyphs[i].GlyphId = glyphs[i];
    // Glyph 0 is the missing glyph. A single one makes the result false, but the layout is still
    // filled to the end.
    complete = complete && glyphs[i] != 0;
    // One right-to-left character marks the whole layout.
    if (OTFScriptInfo(OTFScriptIndex(text[i])).RightToLeft) layout.Flags |= kLayoutRightToLeft;
  }
  return complete;
}

void TOTFFont::ApplyFeatures(THtLayout& layout) const
{
  // Substitution comes first, as it can change the glyphs, and the advances are then read for the
  // final ids. Kerning and positioning follow, since the loop would overwrite any advance they had
  // adjusted.
  if (GSUB && (layout.Flags & kLayoutSubstitute)) GSUB->ApplySubstitutions(layout);
  for (THtLayoutGlyph& glyph : layout.Glyphs) glyph.Advance = static_cast<std::int16_t>(GlyphAdvance(glyph.GlyphId));
  if (kern && (layout.Flags & kLayoutKern)) kern->ApplyKerning(layout);
  if (GPOS && (layout.Flags & kLayoutPosition)) GPOS->ApplyPositioning(layout);
}

void TOTFFont::SetGlyphUsed(int glyph, bool used)
{
  if (!FHasGlyphUsage) {
    // Without a bitmap no glyph is marked, so there is nothing to clear and none is made.
    if (!used) return;
    // 20 glyphs give 20 / 8 + 1 = 3 bytes, room for ids 0 to 23. The size is fixed at the first
    // mark, so glyf should be filled by then; ids beyond the bitmap are ignored.
    FGlyphUsage.assign((glyf ? glyf->Glyphs.size() : 0) / 8 + 1, 0);
    FHasGlyphUsage = true;
  }
  if (glyph < 0 || static_cast<std::size_t>(glyph) / 8 >= FGlyphUsage.size()) return;
  // Glyph 10 is bit 2 of byte 1.
  const auto bit = static_cast<std::uint8_t>(1 << (glyph % 8));
  FGlyphUsage[glyph / 8] = static_cast<std::uint8_t>(used ? FGlyphUsage[glyph / 8] | bit : FGlyphUsage[glyph / 8] & ~bit);
}

// LoadFromCFF: a CFF or Type 1 font becomes a TrueType font.

namespace {

// Name ID 3, the unique font identifier: ours.
constexpr char16_t kProductString[] = u"Nestwick Viewer CFF conversion";

std::int16_t Clamp16(double v) { return static_cast<std::int16_t>(std::clamp(std::lround(v), -32768L, 32767L)); }

// The character map's ranges, or, without one, each named glyph's Unicode value.
std::vector<THtCMapRec> CMapRanges(const TCFFFont& font)
{
  std::vector<THtCMapRec> ranges;
  // Ligature entries are left out, as a range here gives each code a glyph and cannot express
  // several codes for one.
  for (const THtCMapRec& r : font.CharacterMap.List())
    if (r.Ligature.empty()) ranges.push_back(r);
  if (!ranges.empty()) return ranges;
  const std::size_t glyphs = font.CharStrings.size();
  // A CID font adds nothing here, so without a character map it yields an empty list. Charset
  // entries beyond the last charstring have no glyph and are passed over.
  for (std::size_t g = 0; g < font.Charset.size() && g < glyphs; ++g)
    if (const std::uint16_t code = font.Charset[g].Code; code != 0 && !font.CID)
      ranges.emplace_back(code, code, static_cast<std::uint32_t>(g));
  // A stable sort keeps equal codes in glyph order, so unique leaves the lowest id: if glyphs 5
  // and 9 both carry U+0041, it maps to 5.
  std::stable_sort(ranges.begin(), ranges.end(), [](const auto& a, const auto& b) { return a.CStart < b.CStart; });
  ranges.erase(std::unique(ranges.begin(), ranges.end(), [](const auto& a, const auto& b) { return a.CStart == b.CStart; }),
               ranges.end());
  return ranges;
}

}  // namespace

void TOTFFont::CreateCFFTables(const TCFFFont& font)
{
  static constexpr std::uint8_t kPanose[10] = {2, 0, 10, 3, 0, 0, 0, 0, 0, 0};
  OS2 = NewTable<TOTFOS2Table>();
  OS2->version = 4;
  OS2->usWeightClass = 400;
  OS2->usWidthClass = 5;
  OS2->usMaxContext = 1;
  OS2->usDefaultChar = 32;
  OS2->usBreakChar = 32;
  std::copy(std::begin(kPanose), std::end(kPanose), OS2->panose);
  head = NewTable<TOTFFontHeaderTable>();
  head->flags = 11;
  head->lowestRecPPEM = 8;
  head->fontDirectionHint = 2;
  hhea = NewTable<TOTFHHeaderTable>();
  hhea->caretSlopeRise = 1;
  name = NewTable<TOTFNameTable>();
  post = NewTable<TOTFPostScriptTable>();
  post->underlinePosition = static_cast<std::int16_t>(font.UnderlinePosition);
  post->underlineThickness = static_cast<std::int16_t>(font.UnderlineThickness);
  post->italicAngle = font.ItalicAngle * 65536;
  post->isFixedPitch = font.IsFixedPitch ? 1 : 0;
  const double scale = font.FontMatrix[0];
  // The matrix entry is the size of one unit in ems, so its inverse is the units per em: 0.001
  // gives 1000. The bounds are those the head table allows.
  head->unitsPerEm = scale == 0 ? 1000 : static_cast<std::uint16_t>(std::clamp(std::lround(1 / std::abs(scale)), 16L, 16384L));
}

// Runs after the glyphs and the character map are built, because the last character index and the
// fallback for the cap height are read from them.
void TOTFFont::CFFMetrics(const TCFFFont& font)
{
  const double scale = UnitsPerEm() / 1000.0;
  hhea->ascender = Clamp16(font.Ascent);
  // Taking the absolute value first accepts either sign in the source: 200 and -200 both become
  // -200.
  hhea->descender = Clamp16(-std::abs(font.Descent));
  OS2->xAvgCharWidth = OS2->ySubscriptXSize = OS2->ySuperscriptXSize = Clamp16(font.AverageWidth() * scale);
  if (font.Charset.size() > 1) {
    OS2->usFirstCharIndex = font.CID ? 1 : 32;
    OS2->usLastCharIndex = static_cast<std::uint16_t>(std::min<std::uint32_t>(std::max<std::uint32_t>(cmap->LastChar(), 0x2039), 0xFFFF));
  }
  OS2->sTypoAscender = Clamp16(font.Ascent);
  OS2->usWinAscent = static_cast<std::uint16_t>(std::clamp(font.Ascent, 0, 0xFFFF));
  OS2->sTypoDescender = Clamp16(-std::abs(font.Descent));
  OS2->usWinDescent = 200;
  OS2->ulUnicodeRange1 = 0x80000001u;
  OS2->ulCodePageRange1 = IsTrueType() ? 1 : 0x80000000u;
  OS2->sxHeight = Clamp16(font.XHeight);
  OS2->sCapHeight = Clamp16(font.CapHeight);
  // Without a cap height the top of the letter H is used, provided the map knows it; glyph 0 means
  // it does not.
  if (font.CapHeight == 0)
    if (const std::uint16_t h = cmap->MapString(u"H")[0]; h != 0 && h < glyf->Glyphs.size()) OS2->sCapHeight = glyf->Glyphs[h].yMax;
}

void TOTFFont::CFFNames(const TCFFFont& font)
{
  const auto either = [](const String& a, const String& b) { return a.empty() ? b : a; };
  const String copyright = either(either(font.Copyright, font.Notice), u"Copyright(c)");
  // Family and full name stand in for each other; if the font has neither, both stay empty.
  const String family = either(font.FamilyName, font.FullName);
  const String weight = either(font.Weight, u"Regular");
  const String fullName = either(font.FullName, family);
  const String version = either(font.Version, u"4.6");
  const String names[] = {copyright, family, weight, kProductString, fullName, version, font.FontName};
  name->ClearNames();
  for (std::uint16_t id = 0; id < 7; ++id) {
    // Each text is stored for Macintosh (platform 1, Roman) and for Windows (platform 3, Unicode,
    // US English 0x0409).
    name->AddName(1, 0, names[id], id, 0);
    name->AddName(3, 1, names[id], id, 0x0409);
  }
}

void TOTFFont::CFFLigatures(const TCFFFont& font)
{
  const std::size_t glyphs = glyf->Glyphs.size();
  for (std::size_t g = 0; g < font.Charset.size() && g < glyphs; ++g) {
    const String& text = font.Charset[g].Ligature;
    if (text.empty()) continue;
    // Made at the first ligature, so a font without any gets no empty table.
    if (!GSUB) GSUB = NewTable<TOTFGSUBTable>();
    const std::vector<std::uint16_t> components = cmap->MapString(text);
    // Under the script of its first letter, which the layout looks the features up by.
    const std::uint32_t script = OTFScriptInfo(OTFScriptIndex(text[0])).Tag;
    GSUB->AddLigature(script, components, static_cast<std::uint16_t>(g));
    // Marks the parts and the ligature so that subsetting keeps both. Without the test, the first
    // mark would start a bitmap in which only these glyphs count as used.
    if (FHasGlyphUsage) {
      for (std::uint16_t c : components) SetGlyphUsed(c, true);
      SetGlyphUsed(static_cast<int>(g), true);
    }
  }
}

namespace {

// A composite whose base has no outline becomes empty; one whose accent has
// none keeps its base only. The box is the union of its components' boxes.
void SettleComposite(TOTFGlyph& glyph, const std::vector<TOTFGlyph>& glyphs)
{
  const std::vector<std::uint16_t> components = glyph.GetComponents();
  // A component counts only if it exists, has an outline and is not itself composite. The last
  // test also rules out the glyph being settled, so base and accent below never refer to the
  // object that is reset.
  const auto outline = [&](std::size_t i) {
    return i < components.size() && components[i] < glyphs.size() && !glyphs[components[i]].Empty &&
           !glyphs[components[i]].IsComposite();
  };
  const std::optional<std::int32_t> advance = glyph.Advance;
  if (!outline(0)) {
    glyph = TOTFGlyph();
    glyph.Advance = advance;
    return;
  }
  const TOTFGlyph& base = glyphs[components[0]];
  // The accent's offset: the second component record's arguments (flags, glyph, dx, dy).
  const auto argument = [&](std::size_t at) { return static_cast<std::int16_t>(glyph.Body[at] << 8 | glyph.Body[at + 1]); };
  // The records take 8 bytes each, so the second has its flags at 8, glyph at 10, dx at 12 and dy
  // at 14. They must be read before the reset below discards Body.
  const std::int16_t dx = outline(1) ? argument(12) : 0, dy = outline(1) ? argument(14) : 0;
  const bool withAccent = outline(1);
  const std::uint16_t baseId = components[0], accentId = withAccent ? components[1] : 0;
  glyph = TOTFGlyph();
  glyph.Advance = advance;
  // The last argument is true for the final component, which the base is only when no accent
  // follows. Components past the second are dropped.
  glyph.AddComponent(baseId, 0, 0, !withAccent);
  glyph.xMin = base.xMin;
  glyph.yMin = base.yMin;
  glyph.xMax = base.xMax;
  glyph.yMax = base.yMax;
  if (withAccent) {
    glyph.AddComponent(accentId, dx, dy, true);
    const TOTFGlyph& accent = glyphs[accentId];
    glyph.xMin = std::min<std::int16_t>(glyph.xMin, Clamp16(accent.xMin + dx));
    glyph.yMin = std::min<std::int16_t>(glyph.yMin, Clamp16(accent.yMin + dy));
    glyph.xMax = std::max<std::int16_t>(glyph.xMax, Clamp16(accent.xMax + dx));
    // The accent's box is moved by its offset first: base yMax 700, accent yMax 600 and dy 200
    // give 800.
    glyph.yMax = std::max<std::int16_t>(glyph.yMax, Clamp16(accent.yMax + dy));
  }
  glyph.LeftSideBearing = glyph.xMin;
}

}  // namespace

void TOTFFont::LoadFromCFF(const TCFFFont& font)
{
  // Both facts are noted now, since CreateCFFTables makes head and CFFLigatures may make GSUB.
  const bool bare = !head;  // an OpenType font brings its metric tables
  const bool hadGSUB = GSUB != nullptr;
  if (bare) CreateCFFTables(font);
  SetTrueType(true);
  // The deleted tables' references are all replaced or nulled in the lines that follow.
  for (const char* tag : {"glyf", "loca", "hmtx", "CFF "}) DeleteTable(OTFTag(tag));
  CFF = nullptr;
  glyf = NewTable<TOTFGlyphTable>();
  loca = NewTable<TOTFLocaTable>();
  hmtx = NewTable<TOTFHMetricsTable>();
  if (!maxp) maxp = NewTable<TOTFMaxProfileTable>();

  const std::size_t count = font.CharStrings.size();
  glyf->Glyphs.resize(count);
  TCharStringBudget budget = font.Budget();
  std::size_t maxPoints = 0;
  for (std::size_t g = 0; g < count; ++g) {
    const std::size_t points = FromCharString(glyf->Glyphs[g], font.CharStrings[g], font.GlobalSubrs, font, font.Type2,
                                              font.LocalSubrsFor(static_cast<int>(g)), budget);
    maxPoints = std::max(maxPoints, points);
  }
  // A second pass, because a composite can name a glyph with a higher id, whose outline the first
  // pass had not built yet.
  for (TOTFGlyph& glyph : glyf->Glyphs)
    if (glyph.IsComposite()) SettleComposite(glyph, glyf->Glyphs);

  maxp->version = 0x00010000;
  std::fill(std::begin(maxp->Fields), std::end(maxp->Fields), 0);
  maxp->maxPoints() = static_cast<std::uint16_t>(maxPoints);
  // maxCompositePoints, maxCompositeContours, maxZones, maxStorage, maxFunctionDefs,
  // maxStackElements, maxComponentElements, maxComponentDepth.
  for (const auto& [field, value] : {std::pair{2, 256}, {3, 64}, {4, 2}, {6, 1}, {7, 1}, {9, 64}, {11, 2}, {12, 3}})
    maxp->Fields[field] = static_cast<std::uint16_t>(value);

  // A font that brings its own cmap keeps it: glyph g is made from charstring g, so the ids in it
  // still hold.
  if (bare || !cmap) {
    if (!cmap) cmap = NewTable<TOTFCMAPTable>();
    CompleteCMap(CMapRanges(font));
  }
  if (bare) {
    CFFMetrics(font);
    CFFNames(font);
  }
  const double scale = UnitsPerEm() / 1000.0;
  hmtx->Metrics.resize(count);
  for (std::size_t g = 0; g < count; ++g) {
    const TOTFGlyph& glyph = glyf->Glyphs[g];
    // The first source with a width wins: Widths in thousandths of an em, the glyph's own advance,
    // the CFF default, then the outline's box. A width of 600 at 2048 units per em gives 1229; a
    // zero in Widths passes on to the next source.
    std::int64_t advance = 0;
    if (g < font.Widths.size() && font.Widths[g] != 0)
      advance = std::lround(font.Widths[g] * scale);
    else if (glyph.Advance)
      advance = *glyph.Advance;
    else if (font.Type2 && font.DefaultWidthX != 0)
      advance = font.DefaultWidthX;
    else
      advance = std::int64_t{glyph.xMax} - glyph.xMin + glyph.LeftSideBearing;
    hmtx->Metrics[g] = {static_cast<std::uint16_t>(std::clamp<std::int64_t>(advance, 0, 0xFFFF)), glyph.LeftSideBearing};
  }
  // Comes last because it looks the parts up in cmap and counts glyphs in glyf. A font with its
  // own GSUB keeps that table as it is.
  if (!hadGSUB) CFFLigatures(font);
}

}  // namespace html
