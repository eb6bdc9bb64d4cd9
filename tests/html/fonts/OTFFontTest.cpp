/*
 * Exercises loading, saving, completing and cutting fonts, first as whole files and then table by
 * table. Many tests build a three-glyph font in memory, save it, and either read the raw bytes
 * with big-endian helpers or load them into a fresh TOTFFont, so that writer and reader check each
 * other. The refusal tests start from sound bytes, spoil one thing and expect an exception. Saving
 * is not passive: it fills in values such as the head box and the loca offsets from the glyphs, so
 * the order of saving and looking matters.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <utility>

#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "html/base/htZip.h"
#include "html/fonts/htFontUnits.h"
#include "html/fonts/htOTFFont.h"
#include "support/CFFFixture.h"
#include "support/FontFixture.h"

namespace html {
namespace {

using qvx::testing::BuildSmallFont;
using qvx::testing::FindRecord;
using qvx::testing::GetBE16;
using qvx::testing::GetBE32;
using qvx::testing::PutBE16;
using qvx::testing::PutBE32;
using qvx::testing::SmallFontBytes;
using qvx::testing::TableOffset;

// The saved bytes of one table.
TBytes TableBytes(TOTFTable& table)
{
  // The table is written alone, without a directory, so positions in the result count from the
  // table's own start.
  TOTFWriter w;
  table.SaveToStream(w);
  return w.Data();
}

TEST(OTFFontTest, SavedDirectoryIsSortedAlignedAndReadsBack)
{
  const TBytes bytes = SmallFontBytes();
  const std::uint16_t count = GetBE16(bytes, 4);
  EXPECT_EQ(count, 9);
  // The largest power of two not above 9 tables is 8, and 8 records of 16 bytes make 128.
  EXPECT_EQ(GetBE16(bytes, 6), 128);  // searchRange
  std::uint32_t previous = 0;
  std::uint32_t end = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = 12 + 16 * i;
    EXPECT_GT(GetBE32(bytes, at), previous);
    previous = GetBE32(bytes, at);
    // The second word of a record is the table's checksum, which this writer leaves at 0.
    EXPECT_EQ(GetBE32(bytes, at + 4), 0u);
    EXPECT_EQ(GetBE32(bytes, at + 8) % 4, 0u);
    // Table data need not lie in the order of the tags, so the furthest end is kept rather than
    // that of the last record.
    end = std::max(end, GetBE32(bytes, at + 8) + GetBE32(bytes, at + 12));
  }
  EXPECT_EQ(end, bytes.size());  // nothing padded after the last table

  TOTFFont font;
  font.LoadFromBytes(bytes);
  EXPECT_TRUE(font.IsTrueType());
  // The question mark is not in the cmap and falls back to glyph 0.
  EXPECT_EQ(font.cmap->MapString(u"AB?"), (std::vector<std::uint16_t>{1, 2, 0}));
  EXPECT_EQ(font.glyf->Count(), 3);
  EXPECT_EQ(font.maxp->numGlyphs, 3);
  EXPECT_EQ(font.hhea->numberOfHMetrics, 3);
  EXPECT_EQ(font.hhea->advanceWidthMax, 700);
  // Glyph 7 is past the three metric records, so it takes the advance of the last one.
  EXPECT_EQ(font.GlyphAdvance(7), 700);
  EXPECT_EQ(font.head->xMax, 200);
  EXPECT_FLOAT_EQ(font.ScaledAscent(10), 8);
  EXPECT_EQ(font.SaveToBytes().size(), bytes.size());
}

TEST(OTFFontTest, WoffStoresSmallTablesAndRoundTrips)
{
  TOTFFont font;
  BuildSmallFont(font);
  const TBytes woff = font.SaveToWOFFBytes();
  // The signature is wOFF in ASCII, and the word at byte 8 is the length of the whole file.
  EXPECT_EQ(GetBE32(woff, 0), 0x774F4646u);
  EXPECT_EQ(GetBE32(woff, 8), woff.size());
  // A WOFF record keeps the data offset at +4, the stored length at +8 and the original length at
  // +12. A smaller stored length means the data is compressed; equal lengths mean it is stored as
  // it is.
  const std::size_t glyf = FindRecord(woff, OTFTag("glyf"), true).value();
  const std::size_t head = FindRecord(woff, OTFTag("head"), true).value();
  EXPECT_LT(GetBE32(woff, glyf + 8), GetBE32(woff, glyf + 12));  // 600 bytes: compressed
  EXPECT_EQ(GetBE32(woff, head + 8), GetBE32(woff, head + 12));   // 54 bytes: stored
  TOTFFont back, plain;
  back.LoadFromWOFFBytes(woff);
  plain.LoadFromBytes(font.SaveToBytes());
  EXPECT_EQ(back.SaveToBytes().size(), plain.SaveToBytes().size());
  EXPECT_EQ(back.glyf->Glyphs[2].Body, plain.glyf->Glyphs[2].Body);
  EXPECT_EQ(back.cmap->GlyphIndex(u'B'), 2);
}

TEST(OTFFontTest, WoffTotalSizeCountsPaddedTables)
{
  TOTFFont font;
  font.SetTrueType(true);
  for (std::uint32_t tag : {OTFTag("aaaa"), OTFTag("bbbb")}) {
    // The font keeps the table, and the pointer returned serves to fill it in place.
    auto* table = font.NewTable<TOTFUnknownTable>();
    table->Tag = tag;
    table->Data.assign(tag == OTFTag("aaaa") ? 10 : 20, 1);
  }
  // The word at byte 16 is the size the font would have as an sfnt. Tables are padded to 4 bytes
  // there, so the 10-byte one counts as 12.
  const TBytes woff = font.SaveToWOFFBytes();
  EXPECT_EQ(GetBE32(woff, 16), 76u);  // 12 + 2 × 16 + 12 + 20
  auto* big = font.NewTable<TOTFUnknownTable>();
  big->Tag = OTFTag("cccc");
  // 7 is odd, so i * 7 cut to 8 bits gives 255 different values and no byte repeats.
  for (int i = 0; i < 255; ++i) big->Data.push_back(static_cast<std::uint8_t>(i * 7));
  const TBytes again = font.SaveToWOFFBytes();
  const std::size_t rec = FindRecord(again, OTFTag("cccc"), true).value();
  EXPECT_EQ(GetBE32(again, rec + 8), 255u);  // below 256 bytes: stored as it is
}

TEST(OTFFontTest, EditorStampsAreDroppedAndLocaIsRequiredForTrueType)
{
  TOTFFont font;
  BuildSmallFont(font);
  font.NewTable<TOTFUnknownTable>()->Tag = OTFTag("FFTM");
  TOTFFont loaded;
  loaded.LoadFromBytes(font.SaveToBytes());
  EXPECT_EQ(loaded.FindTable(OTFTag("FFTM")), nullptr);
  EXPECT_FALSE(FindRecord(loaded.SaveToBytes(), OTFTag("FFTM")));

  InitFontUnits();  // the conversion names glyphs through the glyph list
  TOTFFont cff;
  cff.SetTrueType(false);
  cff.head = cff.NewTable<TOTFFontHeaderTable>();
  cff.maxp = cff.NewTable<TOTFMaxProfileTable>();
  // Version 0.5 is the short form of maxp, with nothing but the glyph count after the version. It
  // goes with CFF outlines.
  cff.maxp->version = 0x00005000;
  cff.CFF = cff.NewTable<TOTFUnknownTable>();
  cff.CFF->Tag = OTFTag("CFF ");
  // A sound CFF table: the font is converted to TrueType on load.
  qvx::testing::cff::TCFFSource source;
  // The one glyph's program puts 500 before operator 14, endchar, and draws nothing.
  source.CharStrings = {qvx::testing::cff::CharString({qvx::testing::cff::N(500), qvx::testing::cff::Op(14)})};
  cff.CFF->Data = qvx::testing::cff::BuildCFF(source);
  TBytes bytes = cff.SaveToBytes();
  EXPECT_NO_THROW(TOTFFont().LoadFromBytes(bytes));
  // Just the version word changes. The file now claims TrueType outlines, which need loca, while
  // its tables are still those of a CFF font.
  PutBE32(bytes, 0, TOTFFont::kTrueTypeVersion);
  // Caught by hand because the message matters too: it has to name the missing table.
  try {
    TOTFFont().LoadFromBytes(bytes);
    FAIL() << "loaded a TrueType font without loca";
  } catch (const EHtFontException& e) {
    EXPECT_EQ(e.Message(), u"Required table loca not found in font file");
  }
}

// One way to spoil a sound file. Apply changes the bytes in place, and Name tells the cases apart
// when an expectation fails.
struct TDamage {
  const char* Name;
  std::function<void(TBytes&)> Apply;
};

// Overwrites two bytes at a position counted from the table's start. The tag must be an array of
// five, four letters and the closing null, so a literal of another length does not compile.
void PatchTable16(TBytes& font, const char (&tag)[5], std::size_t at, std::uint16_t v)
{
  PutBE16(font, TableOffset(font, OTFTag(tag)) + at, v);
}

TEST(OTFFontTest, DamagedFontsAreRefused)
{
  // Positions follow the layout of each table. The cut to 11 bytes is one short of the sfnt
  // header, and 40 bytes end inside the second directory record, which runs to 12 + 2 × 16 = 44.
  // Short loca entries hold half the offset: entry 1 set to 2 ends glyph 0 after 4 bytes, less
  // than its 10-byte header. In cmap, 4 + 8 × 2 skips the header and two encoding records, and +6
  // is the segment count of format 4.
  const TDamage cases[] = {
      {"header cut", [](TBytes& f) { f.resize(11); }},
      {"directory cut", [](TBytes& f) { f.resize(40); }},
      {"tables cut", [](TBytes& f) { f.resize(f.size() / 2); }},
      {"table count huge", [](TBytes& f) { PutBE16(f, 4, 0xFFFF); }},
      {"offset past the end", [](TBytes& f) { PutBE32(f, *FindRecord(f, OTFTag("glyf")) + 8, 0xFFFFFFF0); }},
      {"length past the end", [](TBytes& f) { PutBE32(f, *FindRecord(f, OTFTag("hmtx")) + 12, 0x7FFFFFFF); }},
      {"table twice", [](TBytes& f) { PutBE32(f, *FindRecord(f, OTFTag("post")), OTFTag("name")); }},
      {"head missing", [](TBytes& f) { PutBE32(f, *FindRecord(f, OTFTag("head")), OTFTag("zzzz")); }},
      {"head cut", [](TBytes& f) { PutBE32(f, *FindRecord(f, OTFTag("head")) + 12, 20); }},
      {"glyph count huge", [](TBytes& f) { PatchTable16(f, "maxp", 4, 0xFFFF); }},
      {"metric count huge", [](TBytes& f) { PatchTable16(f, "hhea", 34, 0xFFFF); }},
      {"glyph offsets backwards", [](TBytes& f) { PatchTable16(f, "loca", 2, 0x100); }},
      {"glyph past glyf", [](TBytes& f) { PatchTable16(f, "loca", 6, 0x4000); }},
      {"glyph shorter than its header", [](TBytes& f) { PatchTable16(f, "loca", 2, 2); }},
      {"cmap subtable past the end", [](TBytes& f) { PatchTable16(f, "cmap", 8, 0x7FFF); }},
      {"cmap segments huge", [](TBytes& f) { PatchTable16(f, "cmap", 4 + 8 * 2 + 6, 0xFFFE); }},
      {"name count huge", [](TBytes& f) { PatchTable16(f, "name", 2, 0xFFFF); }},
      {"name text past the end", [](TBytes& f) { PatchTable16(f, "name", 6 + 10, 0x7000); }},
  };
  const TBytes good = SmallFontBytes();
  // The untouched font loads, so a refusal below comes from the damage alone.
  EXPECT_NO_THROW(TOTFFont().LoadFromBytes(good));
  for (const TDamage& c : cases) {
    // Each case starts from a new copy, so damages do not add up.
    TBytes bytes = good;
    c.Apply(bytes);
    TOTFFont font;
    EXPECT_THROW(font.LoadFromBytes(bytes), EHtFontException) << c.Name;
    // A failed load must leave the font empty, with no table in the list and no typed pointer to
    // one.
    EXPECT_EQ(font.TableCount(), 0) << c.Name;
    EXPECT_EQ(font.cmap, nullptr) << c.Name;
  }
}

// A collection of one face: the font after a 16-byte "ttcf" header, its table
// offsets moved by as much, since they count from the file's start.
TBytes CollectionOf(const TBytes& font)
{
  // After the tag come version 1.0, a face count of 1 and the offset of that face's directory, 16.
  TBytes bytes{'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 16};
  bytes.insert(bytes.end(), font.begin(), font.end());
  // The count is read from the single font. In the collection the first record's offset field is
  // at 16 + 12 + 8 = 36; the rest of each record stays as it was.
  const std::size_t tables = (std::size_t{font[4]} << 8) | font[5];
  for (std::size_t i = 0; i < tables; ++i)
    PutBE32(bytes, 16 + 12 + 16 * i + 8, GetBE32(bytes, 16 + 12 + 16 * i + 8) + 16);
  return bytes;
}

TEST(OTFFontTest, CollectionFacesLoadAndMissingFacesAreRefused)
{
  const TBytes single = SmallFontBytes();
  TBytes collection = CollectionOf(single);
  // A plain sfnt is no collection, and a count of 0 says so.
  EXPECT_EQ(TOTFFont::CollectionFaceCount(single), 0u);
  EXPECT_EQ(TOTFFont::CollectionFaceCount(collection), 1u);
  TOTFFont face, plain;
  face.LoadFromBytes(collection, 0);
  plain.LoadFromBytes(single);
  // A face is saved as a plain sfnt, so the shift by 16 bytes must leave no trace.
  EXPECT_EQ(face.SaveToBytes(), plain.SaveToBytes());
  // Faces count from 0, so 1 is already past the only one.
  EXPECT_THROW(face.LoadFromBytes(collection, 1), EHtFontException);
  // At 4 bytes per face offset, 0x40000000 faces need 2^32 bytes, which is 0 in 32-bit arithmetic.
  // The index asked for next lies below the claimed count, so it is the file's size that has to
  // refuse it.
  PutBE32(collection, 8, 0x40000000);  // a face count the file cannot hold
  EXPECT_THROW(face.LoadFromBytes(collection, 0x3FFFFFFF), EHtFontException);
  PutBE32(collection, 12, 0xFFFFFFF0);  // the first face's directory past the end
  EXPECT_THROW(face.LoadFromBytes(collection, 0), EHtFontException);
}

TEST(OTFFontTest, DamagedWoffFilesAreRefused)
{
  TOTFFont font;
  BuildSmallFont(font);
  const TBytes good = font.SaveToWOFFBytes();
  const std::size_t glyf = *FindRecord(good, OTFTag("glyf"), true);
  // The glyf table is compressed here, so its original length can be set 4 too low or 4 too high
  // to make the inflated size miss it on either side. Setting it to the stored length minus one
  // breaks the rule that stored data is never longer than the original. A cut to 30 bytes ends
  // inside the 44-byte WOFF header.
  const TDamage cases[] = {
      {"not WOFF", [](TBytes& f) { f[0] = 'x'; }},
      {"header cut", [](TBytes& f) { f.resize(30); }},
      {"table count huge", [](TBytes& f) { PutBE16(f, 12, 0xFFFF); }},
      {"huge original length", [glyf](TBytes& f) { PutBE32(f, glyf + 12, 0xFFFFFFF0); }},
      {"data past the end", [glyf](TBytes& f) { PutBE32(f, glyf + 4, static_cast<std::uint32_t>(f.size() - 4)); }},
      {"stored longer than original", [glyf](TBytes& f) { PutBE32(f, glyf + 12, GetBE32(f, glyf + 8) - 1); }},
      {"inflates past its length", [glyf](TBytes& f) { PutBE32(f, glyf + 12, GetBE32(f, glyf + 12) - 4); }},
      {"inflates short of its length", [glyf](TBytes& f) { PutBE32(f, glyf + 12, GetBE32(f, glyf + 12) + 4); }},
      {"deflate data broken", [glyf](TBytes& f) { f[GetBE32(f, glyf + 4) + 3] ^= 0xFF; }},
  };
  for (const TDamage& c : cases) {
    TBytes bytes = good;
    c.Apply(bytes);
    TOTFFont loaded;
    // Any qvx::Exception will do here, while the sfnt cases ask for EHtFontException.
    EXPECT_THROW(loaded.LoadFromWOFFBytes(bytes), qvx::Exception) << c.Name;
  }
}

// The small font with records name records that all point at one range of
// textBytes bytes: our writer stores a shared text once.
TBytes FontWithSharedNames(std::size_t records, std::size_t textBytes)
{
  TOTFFont font;
  BuildSmallFont(font);
  font.name->ClearNames();
  // The records share the text by pointer, so building the font needs one buffer however many
  // there are. A record's length field has 16 bits, so textBytes must stay below 65,536. The index
  // serves as the name id and keeps the records distinct.
  const auto text = std::make_shared<const TBytes>(textBytes, 'n');
  for (std::size_t i = 0; i < records; ++i)
    font.name->Names.push_back({3, 1, 0x409, static_cast<std::uint16_t>(i), text});
  return font.SaveToBytes();
}

TEST(OTFFontTest, NameRecordsOfOneRangeShareOneText)
{
  // 5,000 records of one 60,000-byte range: 300 MB if each record had its own copy.
  const TBytes sfnt = FontWithSharedNames(5000, 60000);
  TOTFFont font;
  font.LoadFromBytes(sfnt);
  const TBytes woff = font.SaveToWOFFBytes();
  TOTFFont loaded;
  loaded.LoadFromWOFFBytes(woff);
  ASSERT_EQ(loaded.name->Names.size(), 5000u);
  // Pointers are compared, not contents: equal copies would pass a comparison of bytes.
  for (const TOTFNameRec& rec : loaded.name->Names) ASSERT_EQ(rec.Text.get(), loaded.name->Names[0].Text.get());
  // Written back, the range is still stored once.
  EXPECT_LE(loaded.SaveToBytes().size(), sfnt.size());
}

TEST(OTFFontTest, TablesTakeNoMoreThanTheirFileHolds)
{
  // Every record its own range over the same bytes (distinct lengths): the
  // copies would take 275 MB of a 120 KB file, and the read budget refuses them.
  TBytes overlapping = FontWithSharedNames(5000, 60000);
  const std::size_t name = TableOffset(overlapping, OTFTag("name"));
  // Name records are 12 bytes long and start 6 bytes into the table, with the text's length at +8
  // and its offset at +10. The lengths fall from 60,000 to 50,002 in steps of 2, all from offset
  // 0, so no two ranges are equal and none can be shared.
  for (std::size_t i = 0; i < 5000; ++i) {
    PutBE16(overlapping, name + 6 + 12 * i + 8, static_cast<std::uint16_t>(60000 - 2 * i));
    PutBE16(overlapping, name + 6 + 12 * i + 10, 0);
  }
  EXPECT_THROW(TOTFFont().LoadFromBytes(overlapping), EHtFontException);
  // Sound fonts (every one the drawing tests see, a collection among them) stay inside it.
  int loaded = 0;
  for (const char* folder : {"dejavu", "liberation2", "wqy", "ancient-scripts"})
    for (const auto& entry : std::filesystem::directory_iterator(std::string("/usr/share/fonts/truetype/") + folder)) {
      const std::string bytes = qvx::ReadFileHead(qvx::Utf8ToString(entry.path().string()), kOTFMaxFontSize);
      EXPECT_NO_THROW(TOTFFont().LoadFromBytes(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())))
          << entry.path();
      ++loaded;
    }
  // Without this, folders that hold no files would let the test pass having loaded nothing.
  EXPECT_GT(loaded, 10);
}

TEST(OTFFontTest, CompleteBuildsTheTablesAPdfSubsetLacks)
{
  TOTFFont font;
  BuildSmallFont(font);
  font.DeleteTable(OTFTag("name"));
  font.name = nullptr;
  font.DeleteTable(OTFTag("post"));
  font.post = nullptr;
  // A signature covers the font's bytes, so it cannot outlast the changes Complete makes.
  font.NewTable<TOTFUnknownTable>()->Tag = OTFTag("DSIG");
  const std::vector<THtCMapRec> map = {{0x61, 0x62, 1}};
  font.Complete({u"Renamed", 900, -250, -100, 50, -12}, &map);
  TOTFFont loaded;
  loaded.LoadFromBytes(font.SaveToBytes());
  EXPECT_EQ(loaded.FindTable(OTFTag("DSIG")), nullptr);
  // The range puts a on glyph 1 and b on glyph 2. A was in the font's old cmap and now gives 0, so
  // Complete replaces an existing cmap instead of extending it.
  EXPECT_EQ(loaded.cmap->MapString(u"abA"), (std::vector<std::uint16_t>{1, 2, 0}));
  ASSERT_NE(loaded.OS2, nullptr);
  EXPECT_EQ(loaded.OS2->version, 4);
  EXPECT_EQ(loaded.OS2->usLastCharIndex, 0x62);
  EXPECT_EQ(loaded.OS2->sTypoAscender, 900);
  // The Windows descent is a distance below the baseline, so the -250 of the description changes
  // sign; hhea keeps it negative.
  EXPECT_EQ(loaded.OS2->usWinDescent, 250);
  EXPECT_EQ(loaded.hhea->descender, -250);
  // The angle is stored as 16.16 fixed point, hence the factor 65536.
  EXPECT_EQ(loaded.post->italicAngle, -12 * 65536);
  // Seven names, ids 0 to 6, for each of platforms 1 and 3.
  EXPECT_EQ(loaded.name->Names.size(), 14u);
  EXPECT_TRUE(loaded.name->HasName(3, 6));

  const std::vector<THtCMapRec> wide = {{0x61, 0x61, 1}, {0x1F600, 0x1F600, 2}};
  font.Complete({u"Renamed", 900, -250, 0, 0, 0}, &wide);
  loaded.LoadFromBytes(font.SaveToBytes());
  ASSERT_NE(loaded.cmap->FindFormat(12), nullptr);
  EXPECT_EQ(loaded.cmap->FindFormat(12)->GlyphIndex(0x1F600), 2);
  EXPECT_EQ(loaded.cmap->FindFormat(4)->GlyphIndex(0x61), 1);
  // 0xF600 is what remains of 0x1F600 in 16 bits. A glyph here would mean that the wide code had
  // been cut short to fit format 4.
  EXPECT_EQ(loaded.cmap->FindFormat(4)->GlyphIndex(0xF600), 0);

  TOTFFont bare;
  BuildSmallFont(bare);
  bare.DeleteTable(OTFTag("cmap"));
  bare.cmap = nullptr;
  // With neither a cmap nor a map to build one from, Complete still adds a cmap, an empty one, and
  // the last character index stays 0.
  bare.Complete({u"Bare", 800, -200, 0, 0, 0}, nullptr);
  EXPECT_EQ(bare.cmap->Count(), 0);
  EXPECT_EQ(bare.OS2->usLastCharIndex, 0);
}

TEST(OTFFontTest, GlyphUsageEmptiesUnusedGlyphs)
{
  TOTFFont font;
  BuildSmallFont(font);
  // Until a glyph is first marked, all glyphs of the font count as used. The first SetGlyphUsed
  // call turns that round: from then on an unmarked glyph counts as unused, and so does a number
  // past the end.
  EXPECT_TRUE(font.IsGlyphUsed(2));
  font.SetGlyphUsed(1, true);
  EXPECT_FALSE(font.IsGlyphUsed(2));
  EXPECT_FALSE(font.IsGlyphUsed(100));
  TOTFFont loaded;
  loaded.LoadFromBytes(font.SaveToBytes());
  EXPECT_FALSE(loaded.glyf->Glyphs[1].Empty);
  EXPECT_TRUE(loaded.glyf->Glyphs[2].Empty);
  EXPECT_EQ(loaded.glyf->Count(), 3);  // numbering unchanged
}

// A font read for a few of its tables leaves the others out, as if the file
// lacked them, and writes none of them back.
TEST(OTFFontTest, OnlyTheTablesAskedForAreRead)
{
  // These tables need one another: loca is read with the offset format from head and the glyph
  // count from maxp, and hmtx with the metric count from hhea.
  static constexpr std::uint32_t kOutlines[] = {OTFTag("head"), OTFTag("maxp"), OTFTag("hhea"),
                                                OTFTag("hmtx"), OTFTag("loca"), OTFTag("glyf")};
  TOTFFont font;
  font.OnlyTables = kOutlines;
  font.LoadFromBytes(SmallFontBytes());
  EXPECT_EQ(font.TableCount(), 6);
  EXPECT_EQ(font.cmap, nullptr);
  EXPECT_EQ(font.name, nullptr);
  EXPECT_EQ(font.post, nullptr);
  EXPECT_EQ(font.glyf->Count(), 3);
  TOTFFont saved;
  // The second load sets no OnlyTables, so a count of 6 shows what was really written.
  saved.LoadFromBytes(font.SaveToBytes());
  EXPECT_EQ(saved.TableCount(), 6);
  EXPECT_EQ(saved.FindTable(OTFTag("name")), nullptr);
}

// A cut font keeps the used glyphs numbered anew: glyph 0, then the rest in
// their order; a composite's components (one past the font's end, as a
// damaged font may name, becomes .notdef) and the horizontal metrics, those
// past the last full record too, follow their glyphs.
TEST(OTFFontTest, KeepingOnlyUsedGlyphsNumbersThemAnew)
{
  TOTFFont font;
  BuildSmallFont(font);
  // Now four full records serve glyphs 0 to 3. Glyphs 4 and 5 have just a side bearing each, 40
  // and 50, and share the last record's advance of 800.
  font.hmtx->Metrics.push_back({800, 30});
  font.hmtx->LeftSideBearings = {40, 50};
  font.glyf->Glyphs.resize(6);
  // Each body is filled with the glyph's own number, which shows later which glyph ended up where.
  // Glyph 3 is used by nothing and must go.
  for (const int i : {3, 4}) {
    TOTFGlyph& g = font.glyf->Glyphs[static_cast<std::size_t>(i)];
    g.Empty = false;
    g.numberOfContours = 1;
    g.xMax = 300;
    g.Body.assign(20, static_cast<std::uint8_t>(i));
  }
  // The reference is taken after the resize, which could have moved the glyphs. Marking the
  // composite alone is enough: glyphs 4 and 2 are kept because it names them.
  TOTFGlyph& composite = font.glyf->Glyphs[5];
  composite.AddComponent(4, 0, 0, false);
  composite.AddComponent(2, 5, 5, false);
  composite.AddComponent(999, 0, 0, true);
  composite.Used = true;

  // The result lists old numbers by new position, so old glyph 4 is now glyph 2 and the composite,
  // once 5, is now 3.
  EXPECT_EQ(font.KeepOnlyUsedGlyphs(), (std::vector<std::uint16_t>{0, 2, 4, 5}));
  ASSERT_EQ(font.glyf->Count(), 4);
  // The components were 4, 2 and 999, in that order; they follow the new numbers and keep their
  // order.
  EXPECT_EQ(font.glyf->Glyphs[3].GetComponents(), (std::vector<std::uint16_t>{2, 1, 0}));
  EXPECT_EQ(font.glyf->Glyphs[2].Body, TBytes(20, 4));
  const auto metric = [&](std::size_t i) {
    return std::pair{font.hmtx->Metrics[i].advanceWidth, font.hmtx->Metrics[i].lsb};
  };
  ASSERT_EQ(font.hmtx->Metrics.size(), 4u);
  EXPECT_EQ(metric(1), (std::pair<std::uint16_t, std::int16_t>{700, 20}));
  // Glyph 4 had no full record. It gets one here, made of the shared advance 800 and its own
  // bearing 40.
  EXPECT_EQ(metric(2), (std::pair<std::uint16_t, std::int16_t>{800, 40}));
  EXPECT_EQ(metric(3), (std::pair<std::uint16_t, std::int16_t>{800, 50}));
  EXPECT_TRUE(font.hmtx->LeftSideBearings.empty());

  TOTFFont loaded;
  loaded.LoadFromBytes(font.SaveToBytes());
  EXPECT_EQ(loaded.maxp->numGlyphs, 4);
  EXPECT_EQ(loaded.hmtx->Metrics.size(), 4u);
  EXPECT_EQ(loaded.glyf->Glyphs[3].GetComponents(), (std::vector<std::uint16_t>{2, 1, 0}));
}

TEST(OTFFontTest, FontFaceRuleCarriesTheWoff)
{
  TOTFFont font;
  BuildSmallFont(font);
  const String css = font.GetFontFaceCSS(u"F1");
  // rfind with position 0 can match nowhere but at the start, so this is a prefix test.
  EXPECT_EQ(css.rfind(u"@font-face {font-family: 'F1'; src:url('data:font/woff;base64,d09GRg", 0), 0u);
  // 19 is the length of the expected ending.
  EXPECT_EQ(css.substr(css.size() - 19), u"') format('woff');}");
  TFastString builder(256);
  font.AddFontFaceCSS(u"F1", builder);
  // This way of writing the rule puts no space before src, unlike GetFontFaceCSS, so the two texts
  // differ.
  EXPECT_EQ(builder.ToString().rfind(u"@font-face {font-family: 'F1';src:url(", 0), 0u);
}

// ---- tables ----

TEST(FontTablesTest, LocaFormatFollowsTheGlyphDataSize)
{
  // The 10 bytes taken off are the glyph header, which counts towards the size: 64,999 bytes still
  // give short offsets, 65,000 give long ones.
  const std::pair<std::size_t, bool> cases[] = {{64999 - 10, true}, {65000 - 10, false}};
  for (const auto& [body, isShort] : cases) {
    TOTFGlyphTable table(nullptr);
    table.Glyphs.resize(2);
    table.Glyphs[1].Empty = false;
    table.Glyphs[1].Body.assign(body, 0);
    EXPECT_EQ(table.ShortOffsets(), isShort) << body;
  }
}

TEST(FontTablesTest, HeadBoxCoversEveryGlyphRecord)
{
  TOTFFont font;
  BuildSmallFont(font);
  // An emptied glyph record has a box of zeros, and it still counts. That is why xMin below is 0
  // although glyph 2 starts at 100.
  font.glyf->Glyphs[1] = {};
  TOTFGlyph& g = font.glyf->Glyphs[2];
  g.xMin = 100;
  g.yMin = -10;
  g.xMax = 500;
  g.yMax = 700;
  const TBytes head = TableBytes(*font.head);
  EXPECT_EQ(static_cast<std::int16_t>(GetBE16(head, 36)), 0);
  EXPECT_EQ(static_cast<std::int16_t>(GetBE16(head, 38)), -10);
  EXPECT_EQ(GetBE16(head, 40), 500);
  EXPECT_EQ(GetBE16(head, 42), 700);
  // glyf is saved before the offsets are looked at, since they must describe this very output. The
  // last offset closes the last glyph and so equals the table's size.
  const TBytes glyf = TableBytes(*font.glyf);
  for (std::uint32_t offset : font.loca->Offsets) EXPECT_EQ(offset % 4, 0u);
  EXPECT_EQ(glyf.size(), font.loca->Offsets.back());
}

// head takes the time of saving unless the font keeps its own dates (a PDF
// subset, which must come out the same every time).
TEST(FontTablesTest, HeadDatesAreTheSavingTimeUnlessKept)
{
  for (const bool keep : {false, true}) {
    TOTFFont font;
    BuildSmallFont(font);
    font.KeepDates = keep;
    font.head->created = font.head->modified = 12345;
    const TBytes head = TableBytes(*font.head);
    // The two dates are 64-bit values, created at byte 20 and modified at 28, each read as two
    // words. Without KeepDates the saving time replaces 12345, so the comparison must come out
    // false.
    for (const std::size_t at : {20u, 28u}) {
      const std::uint64_t date = (std::uint64_t{GetBE32(head, at)} << 32) | GetBE32(head, at + 4);
      EXPECT_EQ(date == 12345, keep) << at;
    }
  }
}

TEST(FontTablesTest, SavedSizesByVersion)
{
  TOTFMaxProfileTable maxp(nullptr);
  maxp.version = 0x00005000;
  EXPECT_EQ(TableBytes(maxp).size(), 6u);
  TOTFOS2Table os2(nullptr);
  // A table at version 0 is saved at 96 bytes, the same as version 4, not at a smaller size of its
  // own.
  const std::pair<std::uint16_t, std::size_t> os2Sizes[] = {{0, 96}, {1, 86}, {4, 96}, {5, 100}};
  for (const auto& [version, size] : os2Sizes) {
    os2.version = version;
    EXPECT_EQ(TableBytes(os2).size(), size) << version;
  }
  TOTFPostScriptTable post(nullptr);
  // Glyph names are not written back. Version 2.0 is saved as 3.0, which has no names and ends
  // after the 32-byte header.
  post.version = 0x00020000;
  const TBytes saved = TableBytes(post);
  EXPECT_EQ(saved.size(), 32u);
  EXPECT_EQ(GetBE32(saved, 0), 0x00030000u);
}

// A version 2.0 table's glyph names are never used: a name list that runs
// past the table leaves the font usable, its header read.
TEST(FontTablesTest, PostReadsItsHeaderWhateverItsGlyphNames)
{
  TOTFPostScriptTable post(nullptr);
  post.italicAngle = -12 << 16;
  post.isFixedPitch = 1;
  // Saving turns version 2.0 into 3.0, so a 2.0 table can only be had by patching the saved bytes.
  TBytes bytes = TableBytes(post);
  bytes[1] = 0x02;  // version 2.0
  // Two glyphs, the second with the first name past the standard ones, whose
  // 200 bytes the table does not hold.
  bytes.insert(bytes.end(), {0, 2, 0, 0, 1, 2, 200, 'x'});
  TOTFPostScriptTable loaded(nullptr);
  TOTFReader r(bytes, OTFTag("post"));
  loaded.LoadFromStream(r);
  EXPECT_EQ(loaded.version, 0x00020000u);
  EXPECT_EQ(loaded.italicAngle, -12 << 16);
  EXPECT_EQ(loaded.isFixedPitch, 1u);
}

// Bytes is what the table must hold once AddName has converted Text for the platform.
struct TNameCase {
  std::uint16_t Platform, Encoding;
  std::u16string Text;
  TBytes Bytes;
};

TEST(FontTablesTest, NamesAreWrittenInTheirPlatformsEncoding)
{
  // Platforms 0 and 3 take UTF-16BE, two bytes for each unit. Platform 1 takes one byte per
  // character, and U+00E9 becomes 0x8E there.
  const TNameCase cases[] = {
      {3, 1, u"A\u00E9", {0x00, 0x41, 0x00, 0xE9}},
      {3, 1, u"\u0141\u4E2D", {0x01, 0x41, 0x4E, 0x2D}},  // beyond 8 bits: kept whole
      {0, 3, u"Z", {0x00, 0x5A}},
      {1, 0, u"A\u00E9", {0x41, 0x8E}},  // Mac Roman
  };
  for (const auto& c : cases) {
    TOTFNameTable table(nullptr);
    table.AddName(c.Platform, c.Encoding, c.Text, 1, 0);
    EXPECT_EQ(*table.Names.at(0).Text, c.Bytes) << c.Platform;
  }
}

TEST(FontTablesTest, RenameFamilyFillsBothPlatforms)
{
  TOTFNameTable table(nullptr);
  // Ids 1 and 4 are already there for platform 3, so five of the ids 0 to 6 are missing. Id 9 is
  // outside that range and its text must survive the renaming.
  table.AddName(3, 0, u"Old", 1, 0x409);
  table.AddName(3, 0, u"Old Bold", 4, 0x409);
  table.AddName(3, 0, u"Designer", 9, 0x409);
  table.RenameFamily(u"New");
  EXPECT_EQ(table.Names.size(), 3u + 7 + 5);  // kept, platform 1, platform 3's missing ids
  for (std::uint16_t id = 0; id <= 6; ++id) EXPECT_TRUE(table.HasName(1, id)) << id;
  // The names were added with encoding 0; renaming moves them to encoding 1 as well.
  EXPECT_EQ(table.Names[0].encodingID, 1);
  EXPECT_EQ(*table.Names[0].Text, (TBytes{0, 'N', 0, 'e', 0, 'w'}));
  EXPECT_EQ(*table.Names[2].Text, (TBytes{0, 'D', 0, 'e', 0, 's', 0, 'i', 0, 'g', 0, 'n', 0, 'e', 0, 'r'}));
}

TEST(FontTablesTest, NameLanguageTagsSurviveLoadAndSave)
{
  TOTFNameTable table(nullptr);
  // Language tags belong to format 1. A language id of 0x8000 or more points into them, so 0x8000
  // means the first tag.
  table.format = 1;
  table.AddName(3, 1, u"X", 1, 0x8000);
  table.LangTags = {std::make_shared<const TBytes>(TBytes{0, 'e', 0, 'n'})};
  const TBytes saved = TableBytes(table);
  TOTFNameTable loaded(nullptr);
  TOTFReader r(saved, OTFTag("name"));
  loaded.LoadFromStream(r);
  ASSERT_EQ(loaded.LangTags.size(), 1u);
  EXPECT_EQ(*loaded.LangTags[0], *table.LangTags[0]);
  EXPECT_EQ(*loaded.Names.at(0).Text, (TBytes{0, 'X'}));
}

TEST(FontTablesTest, CompositeComponentsAreMarkedUsed)
{
  TOTFGlyphTable table(nullptr);
  table.Glyphs.resize(4);
  table.Glyphs[3].AddComponent(2, 10, -5, false);
  table.Glyphs[3].AddComponent(1, 0, 0, true);
  table.Glyphs[2].AddComponent(0, 0, 0, true);
  EXPECT_EQ(table.Glyphs[3].GetComponents(), (std::vector<std::uint16_t>{2, 1}));
  table.Glyphs[3].Used = true;
  // Only glyph 3 is marked by hand. Update passes the mark to its components 2 and 1, and from 2
  // on to 0, so one level of components would not be enough.
  table.Update();
  EXPECT_TRUE(table.Glyphs[0].Used);  // through the nested composite
  EXPECT_FALSE(table.Glyphs[3].Empty);
}

}  // namespace
}  // namespace html
