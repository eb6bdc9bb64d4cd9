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
  w.Zeros(16 * std::size_t{count});
}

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
  if (stream.Size() - stream.Position() > static_cast<std::int64_t>(kOTFMaxFontSize))
    throw EHtFontException(u"Font file too large");
  return stream.ReadRest();
}

}  // namespace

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

void TOTFFont::LoadFromStream(qvx::TStream& stream) { LoadFromBytes(AsBytes(ReadFontFile(stream))); }

void TOTFFont::LoadTable(TOTFTable& table, std::span<const std::uint8_t> file, TOTFReadBudget& budget)
{
  TOTFReader r(file.subspan(table.Offset, table.Length), table.Tag, &budget);
  table.LoadFromStream(r);
  table.Loaded = true;
}

std::uint32_t TOTFFont::CollectionFaceCount(std::span<const std::uint8_t> bytes)
{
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
    if (const std::uint32_t faces = CollectionFaceCount(bytes)) {
      if (face >= faces) throw EHtFontException(u"The font collection has no face " + qvx::IntToStr(face));
      TOTFReader r(bytes, 0);
      r.Seek(12 + std::size_t{face} * 4);
      directoryOffset = r.U32();
    }
    Load(bytes, directoryOffset);
  } catch (...) {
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
    TableRecs.push_back(rec);
    if (std::uint64_t{rec.offset} + rec.length > bytes.size())
      throw EHtFontException(u"Font table '" + OTFTagName(rec.tag) + u"' lies outside the file");
    if (rec.tag == OTFTag("FFTM")) continue;  // a font editor's time stamps: dropped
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
    TOTFTable* table = FindTable(tag, required);
    if (!table) return;
    ref = static_cast<T*>(table);
    LoadTable(*table, bytes, budget);
  };
  resolve(maxp, OTFTag("maxp"), true);
  resolve(head, OTFTag("head"), true);
  resolve(hhea, OTFTag("hhea"), !hasCFF);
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
  for (const auto& table : FTables)
    if (!table->Loaded) LoadTable(*table, bytes, budget);
  // OpenType with CFF outlines becomes TrueType on load.
  if (Version != kTrueTypeVersion && CFF && !KeepCFF) {
    TCFFFont font;
    font.LoadFromStream(CFF->Data);
    LoadFromCFF(font);
  }
}

void TOTFFont::LoadFromWOFF(qvx::TStream& stream) { LoadFromWOFFBytes(AsBytes(ReadFontFile(stream))); }

void TOTFFont::LoadFromWOFFBytes(std::span<const std::uint8_t> bytes)
{
  Clear();
  TOTFReader r(bytes, 0);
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
    e = {r.U32(), r.U32(), r.U32(), r.U32(), r.U32()};
    if (std::uint64_t{e.offset} + e.compLength > bytes.size() || e.compLength > e.origLength) RaiseBadWOFF();
    total += (std::uint64_t{e.origLength} + 3) & ~std::uint64_t{3};
    if (total > kOTFMaxFontSize) RaiseBadWOFF();
  }

  TOTFWriter sfnt;
  WriteOffsetTable(sfnt, flavor, count);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const TEntry& e = entries[i];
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
    if (inflated.size() != e.origLength) RaiseBadWOFF();
    sfnt.Bytes(inflated);
  }
  LoadFromBytes(sfnt.Data());
}

std::vector<std::pair<TOTFTable*, std::uint32_t>> TOTFFont::WriteOrder() const
{
  std::vector<std::pair<TOTFTable*, std::uint32_t>> order;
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
  for (const auto& table : FTables) table->Written = false;
  for (const auto& [table, tag] : order) {
    w.Pad4();
    const std::size_t start = w.Position();
    table->SaveToStream(w);
    table->Tag = tag;
    table->Written = true;
    records.push_back({tag, 0, static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(w.Position() - start)});
  }
  std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.tag < b.tag; });
  for (std::size_t i = 0; i < records.size(); ++i) {
    w.PatchU32(12 + 16 * i, records[i].tag);
    w.PatchU32(12 + 16 * i + 8, records[i].offset);
    w.PatchU32(12 + 16 * i + 12, records[i].length);
  }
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
  w.Zeros(44 + 20 * std::size_t{count});
  struct TEntry {
    std::uint32_t tag, offset, compLength, origLength;
  };
  std::vector<TEntry> entries;
  std::uint64_t total = 0;
  for (const auto& table : FTables) table->Written = false;
  for (const auto& [table, tag] : order) {
    w.Pad4();
    TOTFWriter body;
    table->SaveToStream(body);
    table->Tag = tag;
    table->Written = true;
    const TBytes& plain = body.Data();
    total += (plain.size() + 3) & ~std::size_t{3};
    TBytes packed;
    if (plain.size() >= 256) THtZIP::Compress(plain, packed);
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

void TOTFFont::DeleteTable(std::uint32_t tag)
{
  const auto found = std::find_if(FTables.begin(), FTables.end(), [tag](const auto& t) { return t->Tag == tag; });
  if (found != FTables.end()) FTables.erase(found);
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

void TOTFFont::CompleteCMap(const std::vector<THtCMapRec>& map)
{
  cmap->ClearSubtables();
  const bool wide = std::any_of(map.begin(), map.end(), [](const THtCMapRec& r) { return r.CEnd > 0xFFFF; });
  auto* format4 = static_cast<TCMAPFormat4Table*>(cmap->Add(std::make_unique<TCMAPFormat4Table>()));
  TCMAPFormatTable* primary = wide ? cmap->Add(std::make_unique<TCMAPFormat12Table>()) : format4;
  TCMAPFormatTable* secondary = wide ? format4 : nullptr;
  for (const THtCMapRec& r : map) {
    primary->AddRange(r.CStart, r.CEnd, r.CBase);
    if (secondary && r.CEnd < 0xFFFF) secondary->AddRange(r.CStart, r.CEnd, r.CBase);
  }
  format4->AddEndSegment();
  primary->Finish();
}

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
  const int ascent = base.Ascent * UnitsPerEm() / 1000;
  const int descent = base.Descent * UnitsPerEm() / 1000;
  hhea->ascender = static_cast<std::int16_t>(ascent);
  hhea->descender = static_cast<std::int16_t>(descent);
  OS2->sTypoAscender = static_cast<std::int16_t>(ascent);
  OS2->usWinAscent = static_cast<std::uint16_t>(ascent);
  OS2->sTypoDescender = static_cast<std::int16_t>(descent);
  OS2->usWinDescent = static_cast<std::uint16_t>(std::abs(descent));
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
    post->italicAngle = static_cast<std::int32_t>(std::lround(base.ItalicAngle * 65536));
  }
  CompleteOS2(base);
  if (!name) name = NewTable<TOTFNameTable>();
  name->RenameFamily(base.FontName);
  if (!maxp) maxp = NewTable<TOTFMaxProfileTable>();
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

int TOTFFont::UnitsPerEm() const { return head ? head->unitsPerEm : 2048; }

float TOTFFont::ScaledAscent(float size) const
{
  const int upem = UnitsPerEm();
  if (upem == 0) return 0;
  if (OS2) return size * OS2->sTypoAscender / upem;
  return hhea ? size * hhea->ascender / upem : 0;
}

float TOTFFont::ScaledDescent(float size) const
{
  const int upem = UnitsPerEm();
  if (upem == 0) return 0;
  if (OS2) return size * -OS2->sTypoDescender / upem;
  return hhea ? size * -hhea->descender / upem : 0;
}

int TOTFFont::GlyphAdvance(int glyph) const
{
  if (!hmtx || hmtx->Metrics.empty() || glyph < 0) return 0;
  const std::size_t index = std::min<std::size_t>(static_cast<std::size_t>(glyph), hmtx->Metrics.size() - 1);
  return hmtx->Metrics[index].advanceWidth;
}

bool TOTFFont::LayoutGlyphs(std::u16string_view text, float size, THtLayout& layout)
{
  layout = THtLayout{};
  layout.Font = this;
  layout.Size = size;
  if (!cmap) return false;
  const std::vector<std::uint16_t> glyphs = cmap->MapString(text);
  layout.Glyphs.resize(text.size());
  bool complete = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    layout.Glyphs[i].CodeUnit = text[i];
    layout.Glyphs[i].GlyphId = glyphs[i];
    complete = complete && glyphs[i] != 0;
    if (OTFScriptInfo(OTFScriptIndex(text[i])).RightToLeft) layout.Flags |= kLayoutRightToLeft;
  }
  return complete;
}

void TOTFFont::ApplyFeatures(THtLayout& layout) const
{
  if (GSUB && (layout.Flags & kLayoutSubstitute)) GSUB->ApplySubstitutions(layout);
  for (THtLayoutGlyph& glyph : layout.Glyphs) glyph.Advance = static_cast<std::int16_t>(GlyphAdvance(glyph.GlyphId));
  if (kern && (layout.Flags & kLayoutKern)) kern->ApplyKerning(layout);
  if (GPOS && (layout.Flags & kLayoutPosition)) GPOS->ApplyPositioning(layout);
}

void TOTFFont::SetGlyphUsed(int glyph, bool used)
{
  if (!FHasGlyphUsage) {
    if (!used) return;
    FGlyphUsage.assign((glyf ? glyf->Glyphs.size() : 0) / 8 + 1, 0);
    FHasGlyphUsage = true;
  }
  if (glyph < 0 || static_cast<std::size_t>(glyph) / 8 >= FGlyphUsage.size()) return;
  const auto bit = static_cast<std::uint8_t>(1 << (glyph % 8));
  FGlyphUsage[glyph / 8] = static_cast<std::uint8_t>(used ? FGlyphUsage[glyph / 8] | bit : FGlyphUsage[glyph / 8] & ~bit);
}

bool TOTFFont::IsGlyphUsed(int glyph) const
{
  if (!FHasGlyphUsage) return true;
  if (glyph < 0 || static_cast<std::size_t>(glyph) / 8 >= FGlyphUsage.size()) return false;
  return (FGlyphUsage[glyph / 8] >> (glyph % 8)) & 1;
}

}  // namespace html
