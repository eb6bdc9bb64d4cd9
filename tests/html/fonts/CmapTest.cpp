/*
 * Checks the cmap subtables that take character codes to glyph numbers, both when built range by
 * range and when read from bytes. Most tests add ranges, close the table with AddEndSegment or
 * Finish, and pass it through RoundTrip, so that the answers come from the saved form and not just
 * from memory. Format4Bytes writes subtables by hand for layouts that AddRange doesn't produce
 * here, such as glyph arrays and damaged data. The last tests cover a whole cmap table and the
 * building of format 4 from other formats.
 */
#include <gtest/gtest.h>

#include "html/fonts/htOTFCmap.h"

namespace html {
namespace {

// Saves a subtable and reads it back as a cmap reader would.
template <class T>
std::unique_ptr<T> RoundTrip(T& table)
{
  TOTFWriter w;
  // The table comes in by non-const reference because saving may merge its segments in place.
  table.SaveToStream(w);
  auto loaded = std::make_unique<T>();
  TOTFReader r(w.Data(), OTFTag("cmap"));
  loaded->LoadFromStream(r);
  return loaded;
}

TEST(CmapTest, BuiltFormat4MergesAdjacentRanges)
{
  TCMAPFormat4Table table;
  table.AddRange(0x41, 0x43, 36);
  table.AddRange(0x44, 0x45, 39);
  table.AddEndSegment();
  const auto loaded = RoundTrip(table);
  ASSERT_EQ(loaded->Segments.size(), 2u);
  EXPECT_EQ(loaded->Segments[0].startCode, 0x41);
  EXPECT_EQ(loaded->Segments[0].endCode, 0x45);
  // Both ranges have the same distance from code to glyph, 36 - 0x41 = 39 - 0x44 = -29, which is
  // why they can share a segment. The delta is kept modulo 65536. The second segment is the
  // closing one at 0xFFFF, which LastChar leaves out.
  EXPECT_EQ(loaded->Segments[0].idDelta, static_cast<std::uint16_t>(-29));
  for (std::uint32_t c = 0x41; c <= 0x45; ++c) EXPECT_EQ(loaded->GlyphIndex(c), c - 0x41 + 36);
  EXPECT_EQ(loaded->GlyphIndex(0xFFFF), 0);
  EXPECT_EQ(loaded->GlyphIndex(0x40), 0);
  EXPECT_EQ(loaded->LastChar(), 0x45u);
  EXPECT_EQ(loaded->CharCode(38), 0x43u);
}

struct TOverlapCase {
  const char* Name;
  std::uint32_t First, Last, Glyph, Then1, Then2, ThenGlyph;
  std::uint16_t GlyphOf41;
};

TEST(CmapTest, LaterRangesOverExistingSegments)
{
  // What counts is how the new range lies over the old one. An exact match overwrites and a
  // smaller range inside is dropped. A larger one takes the place of what it covers, so 0x41
  // becomes 20 + 1 = 21.
  const TOverlapCase cases[] = {
      {"same segment takes the new glyph", 0x41, 0x41, 9, 0x41, 0x41, 5, 5},
      {"range inside a segment is ignored", 0x41, 0x43, 9, 0x41, 0x42, 5, 9},
      {"segments inside a range are replaced", 0x41, 0x41, 9, 0x40, 0x42, 20, 21},
  };
  for (const auto& c : cases) {
    TCMAPFormat4Table table;
    table.AddRange(c.First, c.Last, c.Glyph);
    table.AddRange(c.Then1, c.Then2, c.ThenGlyph);
    table.Finish();
    EXPECT_EQ(table.GlyphIndex(0x41), c.GlyphOf41) << c.Name;
  }
}

// A format 4 subtable in file form: segments (start, end, delta, rangeOffset)
// and the glyph array.
TBytes Format4Bytes(const std::vector<std::array<std::uint16_t, 4>>& segments, const std::vector<std::uint16_t>& array)
{
  TOTFWriter w;
  const auto n = static_cast<std::uint16_t>(segments.size());
  w.U16(4);
  // 16 is the 14-byte header plus the padding word after the end codes, and each segment adds four
  // 16-bit values. The file stores these column by column, with the end codes before the start
  // codes.
  w.U16(static_cast<std::uint16_t>(16 + 8 * n + 2 * array.size()));
  w.U16(0);
  w.U16(static_cast<std::uint16_t>(2 * n));
  w.Zeros(6);
  for (const auto& s : segments) w.U16(s[1]);
  w.U16(0);
  for (const auto& s : segments) w.U16(s[0]);
  for (const auto& s : segments) w.U16(s[2]);
  for (const auto& s : segments) w.U16(s[3]);
  for (std::uint16_t g : array) w.U16(g);
  return w.Data();
}

TEST(CmapTest, GlyphArraySegmentsKeepTheirMappingWhenMerged)
{
  // 0x41-0x42 and 0x43-0x44 map through the array, 0x45-0x46 by delta 0 beside
  // them; 0x30 maps through the array with a delta. Saving merges neighbours.
  const TBytes bytes = Format4Bytes({{0x30, 0x30, 100, 10},
                                     {0x41, 0x42, 0, 10},
                                     {0x43, 0x44, 0, 12},
                                     {0x45, 0x46, 0, 0},
                                     {0xFFFF, 0xFFFF, 1, 0}},
                                    {7, 11, 12, 0, 14, 15});
  TCMAPFormat4Table table;
  TOTFReader r(bytes, OTFTag("cmap"));
  table.LoadFromStream(r);
  // A range offset counts bytes from its own slot. The five slots take 10 bytes, so 10 in the
  // first slot reaches array entry 0, and 7 + 100 gives 107. In the second slot 10 reaches entry
  // 1, and in the third 12 reaches entry 3. An array entry of 0 means no glyph, so code 0x43 gives
  // 0.
  const std::pair<std::uint32_t, std::uint16_t> expected[] = {
      {0x30, 107}, {0x41, 11}, {0x42, 12}, {0x43, 0}, {0x44, 14}, {0x45, 0x45}, {0x46, 0x46}, {0xFFFF, 0}};
  for (const auto& [code, glyph] : expected) EXPECT_EQ(table.GlyphIndex(code), glyph) << std::hex << code;
  const auto saved = RoundTrip(table);
  EXPECT_LT(saved->Segments.size(), 5u);  // the two array segments became one
  for (const auto& [code, glyph] : expected) EXPECT_EQ(saved->GlyphIndex(code), glyph) << "saved " << std::hex << code;
  table.AddRange(0x41, 0x42, 50);  // inside the merged segment: ignored
  table.AddRange(0x43, 0x44, 60);
  // Saving has joined 0x41-0x44 in this very table. Neither added range matches a whole segment
  // any more, so both are dropped and 0x42 keeps glyph 12.
  const auto replaced = RoundTrip(table);
  EXPECT_EQ(replaced->GlyphIndex(0x42), 12);
}

TEST(CmapTest, DamagedFormat4IsRefused)
{
  // The second case claims 65535 bytes and 32767 segments but holds just 14 bytes, so the sizes
  // must be checked before anything is read by them.
  const TBytes cases[] = {
      Format4Bytes({{0x42, 0x41, 0, 0}}, {}),                                    // start after end
      TBytes{0, 4, 0xFF, 0xFF, 0, 0, 0xFF, 0xFE, 0, 0, 0, 0, 0, 0},              // length past the data
      Format4Bytes({{0, 0xFFFF, 0, 4}, {0, 0xFFFF, 0, 4}}, {1}),                 // array codes overlap
  };
  for (const TBytes& bytes : cases) {
    TCMAPFormat4Table table;
    TOTFReader r(bytes, OTFTag("cmap"));
    EXPECT_THROW(table.LoadFromStream(r), EHtFontException);
  }
}

TEST(CmapTest, Format12BuiltOutOfOrderAnswersAfterFinish)
{
  TCMAPFormat12Table table;
  table.AddRange(0x1F600, 0x1F602, 10);
  table.AddRange(0x41, 0x42, 3);
  table.AddRange(0x1F600, 0x1F601, 99);  // already held: ignored
  // The ranges were added high to low, and lookups count on ascending order, so Finish has to come
  // before saving.
  table.Finish();
  const auto loaded = RoundTrip(table);
  EXPECT_EQ(loaded->GlyphIndex(0x1F601), 11);
  EXPECT_EQ(loaded->GlyphIndex(0x42), 4);
  EXPECT_EQ(loaded->GlyphIndex(0x43), 0);
  EXPECT_EQ(loaded->CharCode(12), 0x1F602u);
  // The highest code is 0x1F602, but LastChar stops at 0xFFFF.
  EXPECT_EQ(loaded->LastChar(), 0xFFFFu);
}

TEST(CmapTest, TableWritesTwinRecordsAndKeepsRawFormats)
{
  TOTFCMAPTable table(nullptr);
  // The table owns the subtable after the move; the returned pointer is how it can still be
  // filled.
  auto* four = table.Add(std::make_unique<TCMAPFormat4Table>());
  four->AddRange(0x41, 0x41, 5);
  static_cast<TCMAPFormat4Table*>(four)->AddEndSegment();
  // A format 14 subtable (variation selectors) is kept byte for byte.
  const TBytes variation = {0, 14, 0, 0, 0, 10, 0, 0, 0, 0};
  auto raw = std::make_unique<TCMAPFormatRawTable>(14, 0, 5);
  raw->Data = variation;
  table.Add(std::move(raw));
  table.Add(std::make_unique<TCMAPFormat0Table>());  // dropped beside a format 4
  TOTFWriter w;
  table.SaveToStream(w);
  TOTFCMAPTable loaded(nullptr);
  TOTFReader r(w.Data(), OTFTag("cmap"));
  loaded.LoadFromStream(r);
  // Records (0,3) and (3,1) share the format 4; the variation subtable keeps its one record.
  EXPECT_EQ(w.Data()[3], 3);
  // Three records give two subtables, because the two records that share an offset load as one.
  ASSERT_EQ(loaded.Count(), 2);
  EXPECT_EQ(loaded.GlyphIndex(0x41), 5);
  EXPECT_EQ(static_cast<TCMAPFormatRawTable*>(loaded.FindFormat(14))->Data, variation);
  EXPECT_EQ(loaded.MapString(u"AB"), (std::vector<std::uint16_t>{5, 0}));
}

TEST(CmapTest, Format4AssignedFromByteAndRunTables)
{
  TCMAPFormat0Table bytes;
  bytes.Glyphs[0x41] = 3;
  bytes.Glyphs[0x42] = 4;
  TCMAPFormat6Table run;
  run.firstCode = 1;
  run.Glyphs = {7, 8, 9};
  THtCMap toUnicode;
  toUnicode.AddRec(1, 2, 0x410);  // code 3 is not in the map
  toUnicode.Sort();

  struct TCase {
    const char* Title;
    const TCMAPFormatTable& Source;
    const THtCMap* Map;
    std::vector<std::pair<std::uint32_t, std::uint16_t>> Expected;
  };
  const TCase cases[] = {
      {"byte table as it is", bytes, nullptr, {{0x41, 3}, {0x42, 4}, {0x40, 0}}},
      {"run through a map", run, &toUnicode, {{0x410, 7}, {0x411, 8}, {1, 0}, {3, 0}, {0, 0}}},
  };
  // Codes 1 to 3 of the run hold glyphs 7 to 9. The map sends 1 and 2 to 0x410 and 0x411, and
  // their old codes no longer answer. Code 3 has no character, so it is left out and must not end
  // up at character 0.
  for (const TCase& c : cases) {
    TCMAPFormat4Table table;
    table.Assign(c.Source, c.Map);
    table.Finish();
    for (const auto& [code, glyph] : c.Expected)
      EXPECT_EQ(table.GlyphIndex(code), glyph) << c.Title << " code " << code;
    // Finish adds the closing segment at 0xFFFF that format 4 requires.
    EXPECT_EQ(table.Segments.back().endCode, 0xFFFF) << c.Title;
  }
}

}  // namespace
}  // namespace html
