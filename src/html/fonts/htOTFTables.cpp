/*
 * Converts the tables of an OpenType font between their big-endian file form and numeric fields,
 * and recomputes on save the values that follow from the outlines and metrics. Tables reach one
 * another through the shared Font pointer, so order matters. On load, hhea and maxp come before
 * hmtx, head and maxp before loca, and loca and maxp before glyf. On save, head first picks the
 * offset format from the glyph sizes, glyf then writes the outlines in that format and leaves the
 * new offsets in loca, and loca is written last. Outlines may stay unread until marking or saving
 * asks for them.
 */
#include "html/fonts/htOTFTables.h"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <limits>
#include <map>
#include <tuple>

#include "Common/xCodePage.h"
#include "html/fonts/htOTFFont.h"

namespace html {

namespace {

// Seconds from 1904-01-01 (the font epoch) to 1970-01-01.
constexpr std::int64_t kFontEpochOffset = 2082844800;

std::int64_t FontTimeNow()
{
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The zone offset makes the stamp count local wall time: at two hours east of UTC the result is
  // 7200 larger than the UTC count.
  return static_cast<std::int64_t>(now) + local.tm_gmtoff + kFontEpochOffset;
}

// The glyphs whose metrics the hhea and OS/2 savers look at.
std::size_t MetricGlyphCount(const TOTFFont& font)
{
  const std::size_t metrics = font.hmtx ? font.hmtx->Metrics.size() : 0;
  // The smaller count lets callers index both Metrics and Glyphs with one i: 300 metrics and 500
  // glyphs give 300. Without hmtx the count is 0, so their loops never touch the missing table.
  return font.glyf ? std::min(metrics, font.glyf->Glyphs.size()) : metrics;
}

// StandardName uses this text for name id 3, where RenamedText would use the family name.
constexpr char16_t kProductName[] = u"Nestwick Viewer HTML engine";

}  // namespace

// ---- raw tables ----

void TOTFUnknownTable::LoadFromStream(TOTFReader& r)
{
  // The bytes are copied, so Data does not depend on the buffer behind the reader.
  const auto bytes = r.Bytes(r.Remaining());
  Data.assign(bytes.begin(), bytes.end());
}

void TOTFUnknownTable::SaveToStream(TOTFWriter& w) { w.Bytes(Data); }

// ---- head ----

void TOTFFontHeaderTable::LoadFromStream(TOTFReader& r)
{
  majorVersion = r.U16();
  minorVersion = r.U16();
  fontRevision = r.U32();
  checkSumAdjustment = r.U32();
  magicNumber = r.U32();
  flags = r.U16();
  unitsPerEm = r.U16();
  created = r.I64();
  modified = r.I64();
  xMin = r.I16();
  yMin = r.I16();
  xMax = r.I16();
  yMax = r.I16();
  macStyle = r.U16();
  lowestRecPPEM = r.U16();
  fontDirectionHint = r.I16();
  indexToLocFormat = r.I16();
  glyphDataFormat = r.I16();
}

void TOTFFontHeaderTable::SaveToStream(TOTFWriter& w)
{
  // Without glyf, as in a font with CFF outlines, the loaded box and offset format are written
  // back unchanged.
  if (Font && Font->glyf) {
    // The maxima start at 0, so xMax and yMax never come out negative. With no glyphs at all the
    // minima stay at 0x7FFF.
    xMin = yMin = 0x7FFF;
    xMax = yMax = 0;
    // Empty glyphs take part with their zero box.
    for (const TOTFGlyph& g : Font->glyf->Glyphs) {
      xMin = std::min(xMin, g.xMin);
      yMin = std::min(yMin, g.yMin);
      xMax = std::max(xMax, g.xMax);
      yMax = std::max(yMax, g.yMax);
    }
    // The glyf saver reads this field to choose its format, so head has to be saved before glyf.
    // Glyphs whose outlines are still pending count as empty in this choice.
    indexToLocFormat = Font->glyf->ShortOffsets() ? 0 : 1;
  }
  // Unless the font keeps its dates, the creation date is replaced together with the modification
  // date.
  if (!Font || !Font->KeepDates) created = modified = FontTimeNow();
  w.U16(majorVersion);
  w.U16(minorVersion);
  w.U32(fontRevision);
  // This value depends on the bytes of the whole font file, so it is written here just as the
  // field holds it.
  w.U32(checkSumAdjustment);
  w.U32(magicNumber);
  w.U16(flags);
  w.U16(unitsPerEm);
  w.I64(created);
  w.I64(modified);
  w.I16(xMin);
  w.I16(yMin);
  w.I16(xMax);
  w.I16(yMax);
  w.U16(macStyle);
  w.U16(lowestRecPPEM);
  w.I16(fontDirectionHint);
  w.I16(indexToLocFormat);
  w.I16(glyphDataFormat);
}

// ---- hhea ----

void TOTFHHeaderTable::LoadFromStream(TOTFReader& r)
{
  majorVersion = r.U16();
  minorVersion = r.U16();
  ascender = r.I16();
  descender = r.I16();
  lineGap = r.I16();
  advanceWidthMax = r.U16();
  minLeftSideBearing = r.I16();
  minRightSideBearing = r.I16();
  xMaxExtent = r.I16();
  caretSlopeRise = r.I16();
  caretSlopeRun = r.I16();
  caretOffset = r.I16();
  for (std::int16_t& v : reserved) v = r.I16();
  metricDataFormat = r.I16();
  numberOfHMetrics = r.U16();
}

void TOTFHHeaderTable::SaveToStream(TOTFWriter& w)
{
  const TOTFHMetricsTable* metrics = Font ? Font->hmtx : nullptr;
  // The count is taken from the records hmtx will write, because a reader of the font uses it to
  // find where the full records end and the bare side bearings begin.
  numberOfHMetrics = metrics ? static_cast<std::uint16_t>(metrics->Metrics.size()) : 0;
  // The extremes come from the outlines; a font without glyf keeps its own.
  if (Font && Font->glyf) {
    // The sums are done in int, since a 16-bit advance minus a bearing and a width can leave the
    // 16-bit range before the final casts.
    int advanceMax = 0, minLsb = 0x7FFF, minRsb = 0x7FFF, maxExtent = 0;
    for (std::size_t i = 0; i < MetricGlyphCount(*Font); ++i) {
      const TOTFHMetricsRec& m = metrics->Metrics[i];
      const TOTFGlyph& g = Font->glyf->Glyphs[i];
      const int width = g.xMax - g.xMin;
      advanceMax = std::max<int>(advanceMax, m.advanceWidth);
      minLsb = std::min<int>(minLsb, m.lsb);
      // The right bearing is what remains of the advance after the left bearing and the box.
      // Advance 600, lsb 50 and a box from 40 to 540 give width 500, right bearing 600 - 550 = 50
      // and extent 550.
      minRsb = std::min(minRsb, m.advanceWidth - (m.lsb + width));
      maxExtent = std::max(maxExtent, m.lsb + width);
    }
    advanceWidthMax = static_cast<std::uint16_t>(advanceMax);
    minLeftSideBearing = static_cast<std::int16_t>(minLsb);
    minRightSideBearing = static_cast<std::int16_t>(minRsb);
    xMaxExtent = static_cast<std::int16_t>(maxExtent);
  }
  w.U16(majorVersion);
  w.U16(minorVersion);
  w.I16(ascender);
  w.I16(descender);
  w.I16(lineGap);
  w.U16(advanceWidthMax);
  w.I16(minLeftSideBearing);
  w.I16(minRightSideBearing);
  w.I16(xMaxExtent);
  w.I16(caretSlopeRise);
  w.I16(caretSlopeRun);
  w.I16(caretOffset);
  for (std::int16_t v : reserved) w.I16(v);
  w.I16(metricDataFormat);
  w.U16(numberOfHMetrics);
}

// ---- hmtx ----

void TOTFHMetricsTable::LoadFromStream(TOTFReader& r)
{
  // With hhea or maxp absent the counts fall to 0 and the table loads empty instead of failing.
  const std::uint16_t longCount = Font && Font->hhea ? Font->hhea->numberOfHMetrics : 0;
  const std::uint16_t glyphs = Font && Font->maxp ? Font->maxp->numGlyphs : 0;
  // A CJK font's records are tens of thousands: their bytes are checked once.
  const std::span<const std::uint8_t> records = r.Bytes(std::size_t{longCount} * 4);
  // Each record takes 4 bytes, an unsigned advance followed by a signed bearing, so record i
  // starts at byte 4 * i.
  Metrics.resize(longCount);
  for (std::size_t i = 0; i < longCount; ++i)
    Metrics[i] = {OTFBigEndian16(&records[4 * i]), static_cast<std::int16_t>(OTFBigEndian16(&records[4 * i + 2]))};
  // Fonts often leave out trailing side bearings; the ones present are kept.
  const std::size_t bearings = glyphs > longCount ? std::min<std::size_t>(glyphs - longCount, r.Remaining() / 2) : 0;
  const std::span<const std::uint8_t> bearingBytes = r.Bytes(2 * bearings);
  LeftSideBearings.resize(bearings);
  for (std::size_t i = 0; i < bearings; ++i)
    LeftSideBearings[i] = static_cast<std::int16_t>(OTFBigEndian16(&bearingBytes[2 * i]));
}

void TOTFHMetricsTable::SaveToStream(TOTFWriter& w)
{
  for (const TOTFHMetricsRec& m : Metrics) {
    w.U16(m.advanceWidth);
    w.I16(m.lsb);
  }
  for (std::int16_t lsb : LeftSideBearings) w.I16(lsb);
}

// ---- maxp ----

void TOTFMaxProfileTable::LoadFromStream(TOTFReader& r)
{
  version = r.U32();
  numGlyphs = r.U16();
  // Only version 1.0 carries the 13 extra fields, so they are cleared first and a version 0.5
  // table leaves them at 0.
  std::fill(std::begin(Fields), std::end(Fields), 0);
  if (version == 0x00010000)
    for (std::uint16_t& v : Fields) v = r.U16();
}

void TOTFMaxProfileTable::SaveToStream(TOTFWriter& w)
{
  if (Font && Font->glyf) {
    numGlyphs = static_cast<std::uint16_t>(Font->glyf->Glyphs.size());
    // Starting at 0 keeps the -1 of composite glyphs out of the maximum. Of the 13 fields this is
    // the only one recomputed; the others are written as they stand.
    int contours = 0;
    for (const TOTFGlyph& g : Font->glyf->Glyphs) contours = std::max<int>(contours, g.numberOfContours);
    maxContours() = static_cast<std::uint16_t>(contours);
  }
  w.U32(version);
  w.U16(numGlyphs);
  // Version 0.5 is the 6-byte form, a version and a glyph count; with the 13 fields the table
  // takes 32 bytes.
  if (version != 0x00005000)
    for (std::uint16_t v : Fields) w.U16(v);
}

// ---- name ----

void TOTFNameTable::LoadFromStream(TOTFReader& r)
{
  format = r.U16();
  const std::uint16_t count = r.U16();
  const std::uint16_t stringOffset = r.U16();
  // A record is six 16-bit numbers, 12 bytes, and the count is checked against that size before it
  // decides how much memory to take.
  r.NeedCount(count, 12);
  struct TPlace {
    std::uint16_t length, offset;
  };
  std::vector<TPlace> places(count);
  Names.assign(count, {});
  for (std::size_t i = 0; i < count; ++i) {
    TOTFNameRec& n = Names[i];
    n.platformID = r.U16();
    n.encodingID = r.U16();
    n.languageID = r.U16();
    n.nameID = r.U16();
    places[i].length = r.U16();
    places[i].offset = r.U16();
  }
  std::vector<TPlace> tagPlaces;
  // Format 1 adds a list of language tags straight after the records, each a length and an offset
  // into the same string storage.
  if (format == 1) {
    const std::uint16_t tagCount = r.U16();
    r.NeedCount(tagCount, 4);
    tagPlaces.resize(tagCount);
    for (TPlace& p : tagPlaces) {
      p.length = r.U16();
      p.offset = r.U16();
    }
  }
  // One copy per range, however many records point at it.
  std::map<std::pair<std::uint16_t, std::uint16_t>, TOTFNameText> ranges;
  const auto text = [&](const TPlace& p) {
    // A range seen for the first time yields a null pointer here. A zero-length text still becomes
    // a non-null, empty buffer, so every loaded record has a Text to dereference.
    TOTFNameText& shared = ranges[{p.offset, p.length}];
    if (!shared) {
      // Offsets count from the string storage, not from the table start. The sum is made in 64
      // bits so that two large 16-bit values cannot wrap.
      TOTFReader s = r.Sub(std::uint64_t{stringOffset} + p.offset, p.length);
      const auto bytes = s.Bytes(p.length);
      shared = std::make_shared<const TBytes>(bytes.begin(), bytes.end());
    }
    return shared;
  };
  for (std::size_t i = 0; i < count; ++i) Names[i].Text = text(places[i]);
  LangTags.clear();
  for (const TPlace& p : tagPlaces) LangTags.push_back(text(p));
}

void TOTFNameTable::SaveToStream(TOTFWriter& w)
{
  // The sort reorders Names itself, so indexes into it do not survive a save. Being stable, it
  // keeps records with equal keys in the order they were added.
  std::stable_sort(Names.begin(), Names.end(), [](const TOTFNameRec& a, const TOTFNameRec& b) {
    return std::tie(a.platformID, a.encodingID, a.languageID, a.nameID) <
           std::tie(b.platformID, b.encodingID, b.languageID, b.nameID);
  });
  const bool tags = format == 1;
  if (Names.size() > 0xFFFF || LangTags.size() > 0xFFFF) throw EHtFontException(u"Too many names in font");
  // The strings start after the 6-byte header, the records and, in format 1, the tag list.
  // Fourteen records give 6 + 168 = 174; two tags would add 2 + 8 and give 184.
  const std::size_t stringOffset = 6 + 12 * Names.size() + (tags ? 2 + 4 * LangTags.size() : 0);
  if (stringOffset > 0xFFFF) throw EHtFontException(u"Too many names in font");
  w.U16(format);
  w.U16(static_cast<std::uint16_t>(Names.size()));
  w.U16(static_cast<std::uint16_t>(stringOffset));
  // Each shared text is written once; its records point at the one copy.
  std::map<const TBytes*, std::size_t> offsets;
  std::vector<const TBytes*> texts;
  std::size_t end = 0;
  // Sharing goes by pointer, not by content: equal texts from two AddName calls are written twice.
  // If two records share a 10-byte text placed first, both get length 10 and offset 0, and the
  // next new text gets offset 10. The text must not be null.
  const auto place = [&](const TOTFNameText& text) {
    const auto [it, added] = offsets.try_emplace(text.get(), end);
    if (added) {
      texts.push_back(text.get());
      end += text->size();
    }
    if (text->size() > 0xFFFF || it->second > 0xFFFF) throw EHtFontException(u"Font names too long to write");
    w.U16(static_cast<std::uint16_t>(text->size()));
    w.U16(static_cast<std::uint16_t>(it->second));
  };
  for (const TOTFNameRec& n : Names) {
    w.U16(n.platformID);
    w.U16(n.encodingID);
    w.U16(n.languageID);
    w.U16(n.nameID);
    place(n.Text);
  }
  if (tags) {
    w.U16(static_cast<std::uint16_t>(LangTags.size()));
    for (const TOTFNameText& t : LangTags) place(t);
  }
  // The order of texts is the order in which place handed out offsets, so the bytes land exactly
  // where the records point.
  for (const TBytes* text : texts) w.Bytes(*text);
}

void TOTFNameTable::AddName(std::uint16_t platform, std::uint16_t encoding, std::u16string_view text,
                            std::uint16_t nameID, std::uint16_t language)
{
  TBytes bytes;
  // Both ids must match for the one-byte form, which is a real Mac Roman conversion and not a cut
  // to the low 8 bits. Any other pair gets two bytes per UTF-16 unit, high byte first, so the
  // letter A becomes 00 41.
  if (platform == 1 && encoding == 0) {
    const std::string roman = qvx::EncodeText(text, 10000);  // Mac Roman
    bytes.assign(roman.begin(), roman.end());
  } else {
    for (char16_t c : text) {
      bytes.push_back(static_cast<std::uint8_t>(c >> 8));
      bytes.push_back(static_cast<std::uint8_t>(c));
    }
  }
  Names.push_back({platform, encoding, language, nameID, std::make_shared<const TBytes>(std::move(bytes))});
}

bool TOTFNameTable::HasName(std::uint16_t platform, std::uint16_t nameID) const
{
  return std::any_of(Names.begin(), Names.end(),
                     [&](const TOTFNameRec& n) { return n.platformID == platform && n.nameID == nameID; });
}

namespace {

// The text a renamed font gives a name id; empty for ids that keep their text.
std::u16string RenamedText(std::uint16_t nameID, std::u16string_view family)
{
  switch (nameID) {
    case 0: return u"(c)";
    // An empty family makes these ids look like ones that keep their text, so RenameFamily then
    // leaves their records alone.
    case 1: case 3: case 4: case 6: case 16: case 21: return std::u16string(family);
    case 2: case 17: case 22: return u"Regular";
    default: return {};
  }
}

// The text of name ids 0 to 6 in a font the engine names.
std::u16string StandardName(std::uint16_t nameID, std::u16string_view family, std::uint16_t platform)
{
  // Ids 3 and 5 are handled before the shared table: id 3 gets the engine's own text, and id 5 has
  // no entry in RenamedText.
  if (nameID == 3) return kProductName;
  if (nameID == 5) return platform == 3 ? u"Version 1.0" : u"1.0";
  return RenamedText(nameID, family);
}

}  // namespace

void TOTFNameTable::RenameFamily(std::u16string_view family)
{
  // Names is emptied and rebuilt because AddName appends to it; walking the same vector while it
  // grows would invalidate the loop.
  std::vector<TOTFNameRec> old;
  old.swap(Names);
  for (TOTFNameRec& n : old) {
    // On platform 3, encoding 0 is Symbol and 1 is Unicode BMP; kept and renamed records are both
    // moved over.
    if (n.platformID == 3 && n.encodingID == 0) n.encodingID = 1;
    const std::u16string text = RenamedText(n.nameID, family);
    if (text.empty())
      Names.push_back(std::move(n));
    else
      AddName(n.platformID, n.encodingID, text, n.nameID, n.languageID);
  }
  for (std::uint16_t id = 0; id <= 6; ++id) {
    // HasName looks at platform and id alone, so a record in any language or encoding counts as
    // present. Additions are in English: language 0 on platform 1 and 0x0409 on platform 3.
    if (!HasName(1, id)) AddName(1, 0, StandardName(id, family, 1), id, 0);
    if (!HasName(3, id)) AddName(3, 1, StandardName(id, family, 3), id, 0x0409);
  }
}

// ---- OS/2 ----

void TOTFOS2Table::LoadFromStream(TOTFReader& r)
{
  version = r.U16();
  xAvgCharWidth = r.I16();
  usWeightClass = r.U16();
  usWidthClass = r.U16();
  fsType = r.U16();
  // The order of the pointers is the order of the fields in the file, and the saver lists them in
  // the same order.
  for (std::int16_t* v : {&ySubscriptXSize, &ySubscriptYSize, &ySubscriptXOffset, &ySubscriptYOffset,
                          &ySuperscriptXSize, &ySuperscriptYSize, &ySuperscriptXOffset, &ySuperscriptYOffset,
                          &yStrikeoutSize, &yStrikeoutPosition, &sFamilyClass})
    *v = r.I16();
  for (std::uint8_t& b : panose) b = r.U8();
  for (std::uint32_t* v : {&ulUnicodeRange1, &ulUnicodeRange2, &ulUnicodeRange3, &ulUnicodeRange4, &achVendID})
    *v = r.U32();
  fsSelection = r.U16();
  usFirstCharIndex = r.U16();
  usLastCharIndex = r.U16();
  sTypoAscender = r.I16();
  sTypoDescender = r.I16();
  sTypoLineGap = r.I16();
  usWinAscent = r.U16();
  usWinDescent = r.U16();
  // The table grew by version: it ends here after 78 bytes in version 0, at 86 in version 1, at 96
  // in versions 2 to 4 and at 100 from version 5. Fields that are not read keep the values they
  // had.
  if (version == 0) return;
  ulCodePageRange1 = r.U32();
  ulCodePageRange2 = r.U32();
  if (version == 1) return;
  sxHeight = r.I16();
  sCapHeight = r.I16();
  usDefaultChar = r.U16();
  usBreakChar = r.U16();
  usMaxContext = r.U16();
  if (version <= 4) return;
  usLowerOpticalPointSize = r.U16();
  usUpperOpticalPointSize = r.U16();
}

void TOTFOS2Table::SaveToStream(TOTFWriter& w)
{
  // A non-zero average, loaded or set by code, is trusted as it is; only 0 asks for a computed
  // one.
  if (xAvgCharWidth == 0 && Font && Font->hmtx) {
    std::int64_t sum = 0, count = 0;
    for (std::size_t i = 0; i < MetricGlyphCount(*Font); ++i) {
      // Empty glyphs, including those whose outline is still pending, are left out of the average.
      // Advances 500, 600 and 701 give 1801 / 3 = 600; with no glyph to count the field stays 0.
      if (Font->glyf && Font->glyf->Glyphs[i].Empty) continue;
      sum += Font->hmtx->Metrics[i].advanceWidth;
      ++count;
    }
    if (count) xAvgCharWidth = static_cast<std::int16_t>(sum / count);
  }
  w.U16(version);
  w.I16(xAvgCharWidth);
  w.U16(usWeightClass);
  w.U16(usWidthClass);
  w.U16(fsType);
  for (std::int16_t v : {ySubscriptXSize, ySubscriptYSize, ySubscriptXOffset, ySubscriptYOffset, ySuperscriptXSize,
                         ySuperscriptYSize, ySuperscriptXOffset, ySuperscriptYOffset, yStrikeoutSize,
                         yStrikeoutPosition, sFamilyClass})
    w.I16(v);
  w.Bytes(panose);
  for (std::uint32_t v : {ulUnicodeRange1, ulUnicodeRange2, ulUnicodeRange3, ulUnicodeRange4, achVendID}) w.U32(v);
  w.U16(fsSelection);
  w.U16(usFirstCharIndex);
  w.U16(usLastCharIndex);
  w.I16(sTypoAscender);
  w.I16(sTypoDescender);
  w.I16(sTypoLineGap);
  w.U16(usWinAscent);
  w.U16(usWinDescent);
  w.U32(ulCodePageRange1);
  w.U32(ulCodePageRange2);
  if (version == 1) return;
  w.I16(sxHeight);
  w.I16(sCapHeight);
  w.U16(usDefaultChar);
  w.U16(usBreakChar);
  w.U16(usMaxContext);
  if (version < 5) return;
  w.U16(usLowerOpticalPointSize);
  w.U16(usUpperOpticalPointSize);
}

// ---- post ----

void TOTFPostScriptTable::LoadFromStream(TOTFReader& r)
{
  version = r.U32();
  italicAngle = r.I32();
  underlinePosition = r.I16();
  underlineThickness = r.I16();
  isFixedPitch = r.U32();
  minMemType42 = r.U32();
  maxMemType42 = r.U32();
  minMemType1 = r.U32();
  maxMemType1 = r.U32();
}

void TOTFPostScriptTable::SaveToStream(TOTFWriter& w)
{
  // The field is changed along with the file, because a loaded 2.0 would promise glyph names that
  // are not written after the header.
  version = 0x00030000;
  w.U32(version);
  w.I32(italicAngle);
  w.I16(underlinePosition);
  w.I16(underlineThickness);
  for (std::uint32_t v : {isFixedPitch, minMemType42, maxMemType42, minMemType1, maxMemType1}) w.U32(v);
}

// ---- loca ----

void TOTFLocaTable::LoadFromStream(TOTFReader& r)
{
  if (!Font || !Font->head || !Font->maxp) r.Fail();
  ShortFormat = Font->head->indexToLocFormat == 0;
  // The extra entry marks the end of the last glyph, so glyph i always spans from Offsets[i] to
  // Offsets[i + 1].
  const std::size_t count = std::size_t{Font->maxp->numGlyphs} + 1;
  // Checked once and decoded in a run, as hmtx.
  const std::span<const std::uint8_t> bytes = r.Bytes(count * (ShortFormat ? 2 : 4));
  Offsets.resize(count);
  // The short form stores half of each offset: a stored 300 means byte 600. Offsets always holds
  // full byte offsets, whichever form the file uses.
  if (ShortFormat)
    for (std::size_t i = 0; i < count; ++i) Offsets[i] = std::uint32_t{OTFBigEndian16(&bytes[2 * i])} * 2;
  else
    for (std::size_t i = 0; i < count; ++i) Offsets[i] = OTFBigEndian32(&bytes[4 * i]);
}

void TOTFLocaTable::SaveToStream(TOTFWriter& w)
{
  for (std::uint32_t offset : Offsets) {
    if (ShortFormat)
      w.U16(static_cast<std::uint16_t>(offset / 2));
    else
      w.U32(offset);
  }
}

// ---- glyf ----

namespace {

// Bits of a component's flag word. They fix the record's length: two arguments take 4 bytes as
// words or 2 as bytes, and the three scale forms add 2, 4 or 8 bytes.
constexpr std::uint16_t ARG_1_AND_2_ARE_WORDS = 0x0001;
constexpr std::uint16_t ARGS_ARE_XY_VALUES = 0x0002;
constexpr std::uint16_t WE_HAVE_A_SCALE = 0x0008;
constexpr std::uint16_t MORE_COMPONENTS = 0x0020;
constexpr std::uint16_t WE_HAVE_AN_X_AND_Y_SCALE = 0x0040;
constexpr std::uint16_t WE_HAVE_A_TWO_BY_TWO = 0x0080;

}  // namespace

namespace {

// Where each component's glyph id sits in a composite glyph's body, in order.
std::vector<std::size_t> ComponentIdPositions(const TOTFGlyph& glyph)
{
  std::vector<std::size_t> positions;
  if (!glyph.IsComposite()) return positions;
  const TBytes& body = glyph.Body;
  std::size_t pos = 0;
  // Flags and glyph id need 4 bytes, so a truncated body ends the walk before an id is read past
  // its end. The last record's arguments are not checked.
  while (pos + 4 <= body.size()) {
    const auto flags = static_cast<std::uint16_t>(body[pos] << 8 | body[pos + 1]);
    positions.push_back(pos + 2);
    // With flags 0x0023 at position 0 the id sits at 2 and the next record starts at 8; with the
    // single scale bit set as well (0x002B) it starts at 10.
    pos += 4 + (flags & ARG_1_AND_2_ARE_WORDS ? 4 : 2);
    if (flags & WE_HAVE_A_SCALE)
      pos += 2;
    else if (flags & WE_HAVE_AN_X_AND_Y_SCALE)
      pos += 4;
    else if (flags & WE_HAVE_A_TWO_BY_TWO)
      pos += 8;
    if (!(flags & MORE_COMPONENTS)) break;
  }
  return positions;
}

}  // namespace

std::vector<std::uint16_t> TOTFGlyph::GetComponents() const
{
  std::vector<std::uint16_t> components;
  for (const std::size_t pos : ComponentIdPositions(*this))
    components.push_back(static_cast<std::uint16_t>(Body[pos] << 8 | Body[pos + 1]));
  return components;
}

void TOTFGlyph::RenumberComponents(std::span<const std::uint16_t> NewIds)
{
  // Ids are overwritten in place, which leaves record lengths and the other positions valid. With
  // NewIds {0, 0, 1} a component 2 becomes 1, and a component 7 becomes 0.
  for (const std::size_t pos : ComponentIdPositions(*this)) {
    const auto id = static_cast<std::uint16_t>(Body[pos] << 8 | Body[pos + 1]);
    const std::uint16_t renumbered = id < NewIds.size() ? NewIds[id] : 0;
    Body[pos] = static_cast<std::uint8_t>(renumbered >> 8);
    Body[pos + 1] = static_cast<std::uint8_t>(renumbered);
  }
}

void TOTFGlyph::AddComponent(std::uint16_t glyph, std::int16_t dx, std::int16_t dy, bool last)
{
  numberOfContours = -1;
  Empty = false;
  // Every component but the final one needs the MORE_COMPONENTS bit, as readers stop at the first
  // record without it: 0x0023 in the middle, 0x0003 at the end. Pass last for the final call only,
  // and start from a glyph with no simple outline in Body. The bounding box is left to the caller.
  const std::uint16_t flags = ARG_1_AND_2_ARE_WORDS | ARGS_ARE_XY_VALUES | (last ? 0 : MORE_COMPONENTS);
  for (std::uint16_t v : {flags, glyph, static_cast<std::uint16_t>(dx), static_cast<std::uint16_t>(dy)}) {
    Body.push_back(static_cast<std::uint8_t>(v >> 8));
    Body.push_back(static_cast<std::uint8_t>(v));
  }
}

namespace {

std::atomic<std::uint64_t> glyphsRead{0};

// The glyph header and body from a reader over exactly its bytes.
void ReadGlyphData(TOTFReader& g, TOTFGlyph& glyph)
{
  glyph.Empty = false;
  glyph.numberOfContours = g.I16();
  glyph.xMin = g.I16();
  glyph.yMin = g.I16();
  glyph.xMax = g.I16();
  glyph.yMax = g.I16();
  const auto body = g.Bytes(g.Remaining());
  glyph.Body.assign(body.begin(), body.end());
  // Both the immediate load and reads on demand pass here and are counted. Relaxed order is enough
  // because nothing else is synchronized by the counter.
  glyphsRead.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

std::uint64_t TOTFGlyphTable::GlyphsRead()
{
  return glyphsRead.load(std::memory_order_relaxed);
}

bool TOTFGlyphTable::OutlinesFit(std::span<const std::uint32_t> offsets, std::size_t count, std::size_t size)
{
  // Glyph i needs offsets i and i + 1, so count glyphs take count + 1 entries.
  if (offsets.size() <= count) return false;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t start = offsets[i], end = offsets[i + 1];
    // Equal offsets mean an empty glyph and are accepted; lengths 1 to 9 cannot hold the 10-byte
    // header and are refused.
    if (end < start || (end > start && end - start < 10) || end > size) return false;
  }
  return true;
}

void TOTFGlyphTable::LoadFromStream(TOTFReader& r)
{
  if (!Font || !Font->loca || !Font->maxp) r.Fail();
  const std::vector<std::uint32_t>& offsets = Font->loca->Offsets;
  const std::size_t count = Font->maxp->numGlyphs;
  if (offsets.size() < count + 1) r.Fail();
  Glyphs.clear();
  Glyphs.resize(count);  // made in place: a CJK font has tens of thousands
  if (Font->GlyphsOnDemand) {
    // Every outline is checked now, so a later read cannot fail.
    if (!OutlinesFit(offsets, count, r.Size())) r.Fail();
    // This is a view, not a copy: the loaded font bytes must stay alive and in place for as long
    // as any glyph is pending.
    FRaw = r.Bytes(r.Remaining());
    // A private copy is kept because SaveToStream replaces the offsets in loca with those of the
    // new file, while FRaw is still laid out by the old ones.
    FOffsets.assign(offsets.begin(), offsets.begin() + static_cast<std::ptrdiff_t>(count) + 1);
    FPending.resize(count);
    for (std::size_t i = 0; i < count; ++i) FPending[i] = FOffsets[i + 1] > FOffsets[i];
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t start = offsets[i], end = offsets[i + 1];
    if (end < start) r.Fail();
    // Zero length is how the file says a glyph has no outline, as for a space; the glyph keeps its
    // default Empty state.
    if (end == start) continue;
    TOTFReader g = r.Sub(start, end - start);
    ReadGlyphData(g, Glyphs[i]);
  }
}

void TOTFGlyphTable::ReadGlyph(std::size_t i)
{
  // After an immediate load FPending is empty, so the call does nothing. The flag is cleared
  // before reading, so each outline is read at most once.
  if (i >= FPending.size() || !FPending[i]) return;
  FPending[i] = false;
  TOTFReader g(FRaw.subspan(FOffsets[i], FOffsets[i + 1] - FOffsets[i]), Tag);
  ReadGlyphData(g, Glyphs[i]);
}

bool TOTFGlyphTable::ShortOffsets() const
{
  std::size_t total = 0;
  for (const TOTFGlyph& g : Glyphs)
    if (!g.Empty) total += g.Body.size() + 10;
  // The sum leaves out padding, at most 3 bytes a glyph. The short form reaches 131070 bytes, so a
  // limit of 65000 leaves ample room for it.
  return total < 65000;
}

void TOTFGlyphTable::SaveToStream(TOTFWriter& w)
{
  const TOTFFontHeaderTable* head = Font ? Font->head : nullptr;
  // With a head table its stored choice wins, so that the format announced there and the offsets
  // written here agree.
  const bool shortFormat = head ? head->indexToLocFormat == 0 : ShortOffsets();
  std::vector<std::uint32_t> offsets;
  offsets.reserve(Glyphs.size() + 1);
  const std::size_t start = w.Position();
  for (std::size_t i = 0; i < Glyphs.size(); ++i) {
    // The offset is recorded before any skip, so an unused or empty glyph gets the same offset as
    // its successor and reads back with zero length.
    offsets.push_back(static_cast<std::uint32_t>(w.Position() - start));
    if (Font && !Font->IsGlyphUsed(static_cast<int>(i))) continue;
    ReadGlyph(i);
    const TOTFGlyph& g = Glyphs[i];
    if (g.Empty) continue;
    for (std::int16_t v : {g.numberOfContours, g.xMin, g.yMin, g.xMax, g.yMax}) w.I16(v);
    w.Bytes(g.Body);
    w.Pad4();
  }
  offsets.push_back(static_cast<std::uint32_t>(w.Position() - start));
  // The last offset is the largest, so one test covers them all: 131070 halves to 65535 and fits,
  // 131072 halves to 65536 and throws.
  if (shortFormat && offsets.back() / 2 > 0xFFFF) throw EHtFontException(u"Glyph data too large for short offsets");
  if (Font && Font->loca) {
    // The loca table is rewritten from this result, so it has to be saved after glyf.
    Font->loca->Offsets = std::move(offsets);
    Font->loca->ShortFormat = shortFormat;
  }
}

void TOTFGlyphTable::MarkComponents()
{
  std::vector<std::size_t> pending;
  for (std::size_t i = 0; i < Glyphs.size(); ++i)
    if (Glyphs[i].Used) pending.push_back(i);
  while (!pending.empty()) {
    const std::size_t i = pending.back();
    pending.pop_back();
    // Components are only known once the outline has been read, so this also loads each used glyph
    // that was pending.
    ReadGlyph(i);
    for (std::uint16_t c : Glyphs[i].GetComponents()) {
      if (c < Glyphs.size() && !Glyphs[c].Used) {
        // Marking before pushing puts each glyph on the list once, so shared components are not
        // repeated and a cycle of composites still ends.
        Glyphs[c].Used = true;
        pending.push_back(c);
      }
    }
  }
}

std::vector<std::uint16_t> TOTFGlyphTable::KeepOnlyUsed()
{
  MarkComponents();  // every kept glyph read, its components marked
  std::vector<std::uint16_t> formerIds;
  std::vector<std::uint16_t> newIds(Glyphs.size(), 0);
  // Glyph 0 is always kept and stays number 0, the .notdef glyph that RenumberComponents falls
  // back to.
  for (std::size_t i = 0; i < Glyphs.size(); ++i)
    if (Glyphs[i].Used || i == 0) {
      // If glyphs 0, 5 and 9 are kept, formerIds is {0, 5, 9} and newIds maps 5 to 1 and 9 to 2,
      // so a component 9 becomes 2.
      newIds[i] = static_cast<std::uint16_t>(formerIds.size());
      formerIds.push_back(static_cast<std::uint16_t>(i));
    }
  std::vector<TOTFGlyph> kept;
  kept.reserve(formerIds.size());
  for (const std::uint16_t id : formerIds) {
    kept.push_back(std::move(Glyphs[id]));
    kept.back().RenumberComponents(newIds);
  }
  Glyphs = std::move(kept);
  // The kept file offsets are still indexed by former ids, so no glyph may be pending under its
  // new number.
  FPending.assign(Glyphs.size(), false);
  return formerIds;
}

void TOTFGlyphTable::Update()
{
  // Components must be marked first, or a used composite would lose the glyphs it is built from.
  MarkComponents();
  for (std::size_t i = 0; i < Glyphs.size(); ++i)
    if (!Glyphs[i].Used) {
      Glyphs[i].Empty = true;
      // Clearing the flag keeps a later ReadGlyph from bringing the emptied outline back.
      if (i < FPending.size()) FPending[i] = false;
    }
}

}  // namespace html
