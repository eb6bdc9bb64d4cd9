#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "Common/xUnicode.h"
#include "html/fonts/htOTFFont.h"
#include "html/fonts/htOTFLayoutSteps.h"
#include "support/FontFixture.h"
#include "support/FontTools.h"
#include "support/ToolRun.h"

namespace html {
namespace {

using namespace qvx::testing::fonttools;
using qvx::testing::FixturePath;
using qvx::testing::GetBE16;
using qvx::testing::HaveTool;
using qvx::testing::PutBE16;
using qvx::testing::Quoted;
using qvx::testing::RunTool;
using qvx::testing::TableOffset;

constexpr const char* kHbShape = "/usr/bin/hb-shape";

TBytes Fixture(const char* name) { return ReadFile(FixturePath(name)); }

void LoadFont(TOTFFont& font, const char* path)
{
  ASSERT_TRUE(std::ifstream(path).good()) << path;
  font.LoadFromBytes(ReadFile(path));
}

// The glyph ids of text after the default features.
std::vector<std::uint16_t> Shape(TOTFFont& font, std::u16string_view text, THtLayout* out = nullptr)
{
  THtLayout layout;
  font.LayoutGlyphs(text, 12, layout);
  font.ApplyFeatures(layout);
  std::vector<std::uint16_t> ids;
  for (const THtLayoutGlyph& g : layout.Glyphs) ids.push_back(g.GlyphId);
  if (out) *out = layout;
  return ids;
}

// hb-shape's glyph ids in logical order.
std::vector<std::uint16_t> HbShape(const char* font, const std::string& text, const std::string& options)
{
  const auto result = RunTool(std::string(kHbShape) + " --no-glyph-names --no-positions --no-clusters " + options +
                              " " + Quoted(font) + " " + Quoted(text));
  EXPECT_EQ(result.ExitCode, 0);
  std::vector<std::uint16_t> ids;
  std::string field;
  std::istringstream in(result.Output.substr(result.Output.find('[') + 1));
  while (std::getline(in, field, '|')) ids.push_back(static_cast<std::uint16_t>(std::stoi(field)));
  return ids;
}

class OTFLayoutDejaVuTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    if (!HaveDejaVu()) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    LoadFont(FFont, kDejaVuSans);
  }
  TOTFFont FFont;
};

TEST_F(OTFLayoutDejaVuTest, FiBecomesItsLigatureKeepingTheCodeUnitOfF)
{
  THtLayout layout;
  EXPECT_TRUE(FFont.LayoutGlyphs(u"fi", 12, layout));
  EXPECT_EQ(layout.Glyphs.size(), 2u);
  FFont.ApplyFeatures(layout);
  ASSERT_EQ(layout.Glyphs.size(), 1u);
  EXPECT_EQ(layout.Glyphs[0].GlyphId, 5042);
  EXPECT_EQ(layout.Glyphs[0].CodeUnit, u'f');
  EXPECT_EQ(layout.Glyphs[0].Advance, FFont.GlyphAdvance(5042));
}

TEST_F(OTFLayoutDejaVuTest, LatinSentenceAndArabicWordMatchHarfBuzz)
{
  QVX_NEED_TOOL(HaveTool(kHbShape), "hb-shape (libharfbuzz-bin)");
  const std::u16string latin = u"The fish office fled, fluffy and fine: 1234 apples.";
  EXPECT_EQ(Shape(FFont, latin), HbShape(kDejaVuSans, qvx::StringToUtf8(latin), ""));
  // Three dual-joining letters: base form (init is off), medi, fina.
  const std::u16string arabic = u"\u0628\u064A\u062A";
  THtLayout layout;
  EXPECT_EQ(Shape(FFont, arabic, &layout), (std::vector<std::uint16_t>{1366, 5358, 5264}));
  EXPECT_TRUE(layout.RightToLeft());
  std::vector<std::uint16_t> hb = HbShape(kDejaVuSans, qvx::StringToUtf8(arabic), "--features=-init");
  std::reverse(hb.begin(), hb.end());
  EXPECT_EQ(Shape(FFont, arabic), hb);
}

TEST(OTFLayoutTest, DigitsAreShapedWithTheDefaultScriptOnly)
{
  // locl maps "1" to "2" (glyph 11 to 12) under the scripts each font has.
  const struct {
    const char* Font;
    std::uint16_t Glyph;
  } cases[] = {{"fonts/layout.ttf", 12}, {"fonts/layout-nodflt.ttf", 11}};
  for (const auto& c : cases) {
    TOTFFont font;
    font.LoadFromBytes(Fixture(c.Font));
    EXPECT_EQ(Shape(font, u"11"), (std::vector<std::uint16_t>{c.Glyph, c.Glyph})) << c.Font;
  }
}

TEST(OTFLayoutTest, KernPairAndSingleAdjustmentPosition)
{
  TOTFFont font;
  font.LoadFromBytes(Fixture("fonts/layout.ttf"));
  THtLayout layout;
  Shape(font, u"AV", &layout);
  EXPECT_EQ(layout.Glyphs[0].XOffset, 0);
  EXPECT_EQ(layout.Glyphs[1].XOffset, -80);
  Shape(font, u"VA", &layout);
  EXPECT_EQ(layout.Glyphs[0].XOffset, 0);
  EXPECT_EQ(layout.Glyphs[1].XOffset, 0);
  Shape(font, u"B", &layout);
  EXPECT_EQ(layout.Glyphs[0].XOffset, 10);
  EXPECT_EQ(layout.Glyphs[0].YOffset, 20);
  EXPECT_EQ(layout.Glyphs[0].Advance, font.GlyphAdvance(3) + 30);
}

TEST(OTFLayoutTest, StylisticSetsAndItalicFollowTheLayout)
{
  TOTFFont font;
  font.LoadFromBytes(Fixture("fonts/layout.ttf"));
  // a is 4, ss01 makes it b (5), ss10 c (6); d is 7, ital makes it e (8).
  const struct {
    std::uint32_t Sets;
    std::uint8_t Style;
    std::uint16_t A, D;
  } cases[] = {{0, 0, 4, 7}, {1u << 0, 0, 5, 7}, {1u << 9, 0, 6, 7}, {0, kLayoutItalic, 4, 8}};
  for (const auto& c : cases) {
    THtLayout layout;
    font.LayoutGlyphs(u"ad", 12, layout);
    layout.StylisticSets = c.Sets;
    layout.Style = c.Style;
    font.ApplyFeatures(layout);
    EXPECT_EQ(layout.Glyphs[0].GlyphId, c.A) << c.Sets;
    EXPECT_EQ(layout.Glyphs[1].GlyphId, c.D) << int{c.Style};
  }
}

TEST(OTFLayoutTest, ChainedContextRulesMatchAndAreWrittenBack)
{
  // calt: a (4) becomes e (8) after V (2) and before b (5), by a format-1 rule.
  TOTFFont font;
  font.LoadFromBytes(Fixture("fonts/layout.ttf"));
  const struct {
    const char16_t* Text;
    std::vector<std::uint16_t> Glyphs;
  } cases[] = {{u"Vab", {2, 8, 5}}, {u"Vac", {2, 4, 6}}, {u"ab", {4, 5}}, {u"AVab", {1, 2, 8, 5}}};
  for (const auto& c : cases) EXPECT_EQ(Shape(font, c.Text), c.Glyphs) << qvx::StringToUtf8(c.Text);
  // The rebuilt table holds the same rule.
  TOTFWriter w;
  font.GSUB->SaveToStream(w);
  font.GSUB->Lookups.clear();
  TOTFReader r(w.Data(), OTFTag("GSUB"));
  TOTFGSUBTable again(nullptr);
  again.LoadFromStream(r);
  font.GSUB->Lookups = std::move(again.Lookups);
  for (const auto& c : cases) EXPECT_EQ(Shape(font, c.Text), c.Glyphs) << qvx::StringToUtf8(c.Text);
}

TEST(OTFLayoutTest, ExtensionLookupStaysEmptyAndIsWrittenWithoutSubtables)
{
  TOTFFont font;
  font.LoadFromBytes(Fixture("fonts/layout.ttf"));
  ASSERT_TRUE(font.GSUB);
  const auto& lookups = font.GSUB->Lookups;
  const auto extension = std::find_if(lookups.begin(), lookups.end(), [](const auto& l) { return l->LookupType == 7; });
  ASSERT_NE(extension, lookups.end());
  EXPECT_TRUE((*extension)->Subtables.empty());
  EXPECT_EQ(Shape(font, u"f"), std::vector<std::uint16_t>{9});  // liga's f->g sits in the extension
  TOTFWriter w;
  font.GSUB->SaveToStream(w);
  TOTFGSUBTable again(nullptr);
  TOTFReader r(w.Data(), OTFTag("GSUB"));
  again.LoadFromStream(r);
  const std::size_t index = static_cast<std::size_t>(extension - lookups.begin());
  EXPECT_EQ(again.Lookups.at(index)->LookupType, 7);
  // The written lookup: type, flag, then its subtable count.
  const std::size_t list = GetBE16(w.Data(), 8);
  const std::size_t lookup = list + GetBE16(w.Data(), list + 2 + 2 * index);
  EXPECT_EQ(GetBE16(w.Data(), lookup + 4), 0);
}

TEST(OTFLayoutTest, AddLigatureAppendsToTheFirstComponentsSetInCallOrder)
{
  TOTFFont font;
  font.LoadFromBytes(Fixture("fonts/layout.ttf"));
  font.DeleteTable(OTFTag("GSUB"));
  auto* gsub = font.NewTable<TOTFGSUBTable>();
  font.GSUB = gsub;
  const std::uint16_t av[] = {1, 2}, ab[] = {1, 3};
  gsub->AddLigature(OTFTag("latn"), av, 9);
  gsub->AddLigature(OTFTag("latn"), ab, 10);
  ASSERT_EQ(gsub->Lookups.size(), 1u);
  ASSERT_EQ(gsub->Lookups[0]->Subtables.size(), 1u);
  const auto& ligatures = static_cast<const TLigatureSubAdjustmentTable&>(*gsub->Lookups[0]->Subtables[0]);
  ASSERT_EQ(ligatures.LigatureSets.size(), 1u);
  ASSERT_EQ(ligatures.LigatureSets[0].size(), 2u);
  EXPECT_EQ(ligatures.LigatureSets[0][0].Glyph, 9);
  EXPECT_EQ(ligatures.LigatureSets[0][1].Glyph, 10);
  EXPECT_EQ(Shape(font, u"AVAB"), (std::vector<std::uint16_t>{9, 10}));
  // Written and read back (without the GPOS, whose single adjustment has no
  // written form), the ligatures still apply.
  font.GPOS = nullptr;
  font.DeleteTable(OTFTag("GPOS"));
  TOTFFont again;
  again.LoadFromBytes(font.SaveToBytes());
  EXPECT_EQ(Shape(again, u"AVAB"), (std::vector<std::uint16_t>{9, 10}));
  // Completing a subset keeps the ligature glyphs its text does not name.
  again.SetGlyphUsed(1, true);
  EXPECT_FALSE(again.IsGlyphUsed(9));
  again.Complete(TOTFFontDescription{}, nullptr);
  EXPECT_TRUE(again.IsGlyphUsed(9));
  EXPECT_TRUE(again.IsGlyphUsed(10));
  EXPECT_FALSE(again.IsGlyphUsed(11));
}

class OTFLayoutWriteTest : public qvx::testing::TTempFolderTest {};

TEST_F(OTFLayoutWriteTest, DejaVuLayoutTablesRoundTripThroughFontTools)
{
  if (!HaveDejaVu()) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  QVX_NEED_TOOL(HaveFontTools(), "python3-fonttools");
  TOTFFont font;
  LoadFont(font, kDejaVuSans);
  ASSERT_TRUE(font.GSUB && font.GSUB->Parsed());
  WriteFile(PathOf("saved.ttf"), font.SaveToBytes());
  const std::string before = FontTool(std::string("lookups ") + kDejaVuSans);
  const std::string after = FontTool("lookups " + Quoted(PathOf("saved.ttf")));
  // GSUB keeps every lookup whole; GPOS keeps its kinds and empties the others.
  EXPECT_EQ(Lines(after, "GSUB "), Lines(before, "GSUB "));
  std::istringstream original(Lines(before, "GPOS ")), written(Lines(after, "GPOS "));
  std::string a, b;
  int lookups = 0;
  while (std::getline(original, a) && std::getline(written, b)) {
    ++lookups;
    const bool kept = a.rfind("GPOS 2 ", 0) == 0 || a.rfind("GPOS 4 ", 0) == 0;
    EXPECT_EQ(b, kept ? a : a.substr(0, 7) + "0");
  }
  EXPECT_EQ(lookups, 16);
  TOTFFont again;
  again.LoadFromBytes(ReadFile(PathOf("saved.ttf")));
  for (const std::u16string text : {u"The fish office fled, fluffy and fine.", u"\u0628\u064A\u062A \u0644\u0627"}) {
    THtLayout x, y;
    Shape(font, text, &x);
    Shape(again, text, &y);
    ASSERT_EQ(x.Glyphs.size(), y.Glyphs.size());
    for (std::size_t i = 0; i < x.Glyphs.size(); ++i) {
      EXPECT_EQ(x.Glyphs[i].GlyphId, y.Glyphs[i].GlyphId);
      EXPECT_EQ(x.Glyphs[i].XOffset, y.Glyphs[i].XOffset);
      EXPECT_EQ(x.Glyphs[i].YOffset, y.Glyphs[i].YOffset);
      EXPECT_EQ(x.Glyphs[i].Advance, y.Glyphs[i].Advance);
    }
  }
}

TEST(OTFLayoutTest, KernTableRoundTrips)
{
  TOTFFont font;
  font.LoadFromBytes(Fixture("fonts/layout.ttf"));
  ASSERT_TRUE(font.kern);
  const TBytes original = font.kern->Data;
  TOTFFont again;
  font.GPOS = nullptr;  // its single adjustment has no written form
  font.DeleteTable(OTFTag("GPOS"));
  again.LoadFromBytes(font.SaveToBytes());
  ASSERT_TRUE(again.kern);
  EXPECT_EQ(again.kern->Data, original);
  THtLayout layout;
  Shape(again, u"AV", &layout);
  EXPECT_EQ(layout.Glyphs[1].XOffset, -80);
}

TEST(OTFLayoutTest, RawKerningKeepsTheTablesUnparsed)
{
  TOTFFont font;
  font.RawKerning = true;
  font.LoadFromBytes(Fixture("fonts/layout.ttf"));
  EXPECT_FALSE(font.GSUB->Parsed());
  EXPECT_TRUE(font.kern->Subtables.empty());
  // Written back as read, the single adjustment included.
  TOTFWriter w;
  font.GPOS->SaveToStream(w);
  EXPECT_EQ(w.Data(), font.GPOS->Data);
}

// The bytes of the first subtable of lookup `lookup` inside a layout table of the font.
std::size_t SubtableAt(const TBytes& font, std::uint32_t tag, std::size_t lookup)
{
  const std::size_t table = TableOffset(font, tag);
  const std::size_t list = table + GetBE16(font, table + 8);
  const std::size_t at = list + GetBE16(font, list + 2 + 2 * lookup);
  return at + GetBE16(font, at + 6);
}

TEST(OTFLayoutTest, UnknownFormatsRefuseTheFont)
{
  const TBytes good = Fixture("fonts/layout.ttf");
  TOTFFont probe;
  probe.LoadFromBytes(good);
  const auto& lookups = probe.GSUB->Lookups;
  const std::size_t single =
      std::find_if(lookups.begin(), lookups.end(), [](const auto& l) { return l->LookupType == 1; }) - lookups.begin();

  TBytes coverage = good;
  const std::size_t subtable = SubtableAt(coverage, OTFTag("GSUB"), single);
  PutBE16(coverage, subtable + GetBE16(coverage, subtable + 2), 3);
  TBytes adjustment = good;
  PutBE16(adjustment, SubtableAt(adjustment, OTFTag("GPOS"), 0), 3);
  const struct {
    const TBytes* Font;
    const char* Message;
  } cases[] = {{&coverage, "Incorrect coverate format 3"},
               {&adjustment, "Unknown single position adjustment format"}};
  for (const auto& c : cases) {
    TOTFFont font;
    try {
      font.LoadFromBytes(*c.Font);
      ADD_FAILURE() << c.Message;
    } catch (const EHtFontException& e) {
      EXPECT_STREQ(e.what(), c.Message);
    }
    EXPECT_EQ(font.GSUB, nullptr);
  }
}

TEST(OTFLayoutTest, TableWithSingleAdjustmentIsNotWritten)
{
  TOTFFont font;
  font.LoadFromBytes(Fixture("fonts/layout.ttf"));
  TOTFWriter w;
  EXPECT_THROW(font.GPOS->SaveToStream(w), EHtFontException);
  EXPECT_EQ(w.Position(), 0u);
  EXPECT_THROW(font.SaveToBytes(), EHtFontException);
}

TEST(OTFLayoutTest, CoverageExpandsToAtMost65536Glyphs)
{
  // Ranges in file order, glyphs expanded: one range of every glyph fits, a second is refused.
  const auto coverage = [](int ranges) {
    TOTFWriter w;
    w.U16(2);
    w.U16(static_cast<std::uint16_t>(ranges));
    for (int i = 0; i < ranges; ++i) {
      w.U16(0);
      w.U16(0xFFFF);
      w.U16(0);
    }
    return w.Data();
  };
  TCoverageTable table;
  const TBytes one = coverage(1), two = coverage(2);
  table.LoadFromStream(TOTFReader(one, OTFTag("GSUB")));
  EXPECT_EQ(table.Glyphs.size(), 65536u);
  EXPECT_EQ(table.Find(0xFFFF), 0xFFFF);
  EXPECT_THROW(table.LoadFromStream(TOTFReader(two, OTFTag("GSUB"))), EHtFontException);
}

// Hostile layout tables (the regress seeds of the font reader): the loads end
// by the read budget, whose message they give; the shaping by the steps a glyph
// may take, which are counted.
TEST(OTFLayoutTest, HostileLayoutTablesEndQuickly)
{
  for (const char* name : {"regress/font/gsub-coverage-ranges-huge.ttf", "regress/font/gsub-lookups-share-coverage.ttf"}) {
    TOTFFont font;
    try {
      font.LoadFromBytes(Fixture(name));
      ADD_FAILURE() << name << " loaded";
    } catch (const EHtFontException& e) {
      EXPECT_EQ(qvx::StringToUtf8(e.Message()), "Font table 'GSUB' is damaged") << name;
    }
  }
  // A chained context that names its own lookup nests 8 deep; a lookup named
  // 25 million times over, or as often an index outside the lookup list
  // (found by the fuzzer), takes a bounded number of steps a glyph.
  std::u16string text;
  for (int i = 0; i < 32; ++i) text += u"AB";
  for (const char* name :
       {"regress/font/gsub-chain-names-itself.ttf", "regress/font/gsub-features-repeat-one-lookup.ttf",
        "regress/font/gsub-lookup-indexes-outside-the-list.ttf"}) {
    TOTFFont font;
    font.LoadFromBytes(Fixture(name));
    const std::uint64_t before = OTFLayoutStepsTaken();
    const std::vector<std::uint16_t> glyphs = Shape(font, text);
    const std::uint64_t steps = OTFLayoutStepsTaken() - before;
    EXPECT_EQ(std::vector<std::uint16_t>(glyphs.begin(), glyphs.begin() + 4), (std::vector<std::uint16_t>{1, 2, 1, 2}))
        << name;
    // GSUB and GPOS visit each glyph once at most.
    EXPECT_GT(steps, 0u) << name;
    EXPECT_LE(steps, 2 * text.size() * TLookupContext::kMaxStepsPerGlyph) << name;
  }
}

TEST(OTFLayoutTest, ClassificationFollowsUnicode)
{
  EXPECT_EQ(OTFScriptIndex(u'a'), 1);
  EXPECT_EQ(OTFScriptIndex(u'1'), 0);
  EXPECT_EQ(OTFScriptIndex(0xD800), 0);
  EXPECT_EQ(OTFScriptIndex(0x0628), 6);
  EXPECT_TRUE(OTFScriptInfo(6).RightToLeft);
  EXPECT_EQ(OTFScriptInfo(20).Tag, OTFTag("lao "));
  EXPECT_EQ(OTFJoiningType(0x0628), jtDual);
  EXPECT_EQ(OTFJoiningType(0x0627), jtRight);
  EXPECT_EQ(OTFJoiningType(0x200D), jtCausing);
  EXPECT_EQ(OTFJoiningType(u'a'), jtNone);
  EXPECT_EQ(OTFDefaultFeatures().count(), 37u);
  EXPECT_FALSE(OTFDefaultFeatures().test(OTFFeatureIndex(OTFTag("init"))));
  EXPECT_EQ(OTFFeatureIndex(OTFTag("liga")), 53);
  EXPECT_EQ(OTFFeatureIndex(OTFTag("zzzz")), kOTFOtherFeature);
}

}  // namespace
}  // namespace html
