// Counts, offsets and sizes of binary Word files that promise more than the
// file holds: each reading is cut to the bytes present and ends soon.
#include <gtest/gtest.h>

#include <fstream>

#include "import/htWordCSS.h"
#include "import/htWordDocument.h"
#include "support/Linearity.h"
#include "support/ToolRun.h"
#include "support/WordFileWriter.h"

namespace html {
namespace {

using qvx::RawByteString;
using qvx::testing::LE16;
using qvx::testing::LE32;
using qvx::testing::TWordFileWriter;
using qvx::testing::WordClx;

std::unique_ptr<TWordDocument> Load(const RawByteString& File)
{
  auto doc = std::make_unique<TWordDocument>();
  doc->LoadFromBytes(File);
  return doc;
}

// "abcdef" at 0x400 with the given CLX.
RawByteString WithClx(const RawByteString& Clx, std::uint32_t LcbClx)
{
  TWordFileWriter w;
  w.Main.resize(0x400, '\0');
  w.AddMain("abcdef");
  w.AddTable(wflClx, Clx);
  w.SetPair(wflClx, 0, LcbClx);
  return w.Save();
}

TEST(WordHostile, PieceTablesThatPromiseTooMuch)
{
  const RawByteString one = WordClx({{0, 0x40000800}}, 6);
  RawByteString hugeCount = one;
  qvx::testing::PutLE32(hugeCount, 1, 0xFFFFFFF4);  // (lcb - 4) / 12 pieces: over 2^28
  const struct {
    const char* Name;
    RawByteString File;
    const char16_t* Text;
  } cases[] = {
      {"piece count past the table", WithClx(hugeCount, static_cast<std::uint32_t>(hugeCount.size())), u"abcdef "},
      {"lcbClx 0xFFFFFFF0", WithClx(one, 0xFFFFFFF0), u"abcdef "},
      {"reversed CPs", WithClx(WordClx({{6, 0x40000800}, {0, 0x40000800}}, 3), 0xFFFF), u"abc "},
      {"character count of 2^31", WithClx(WordClx({{0, 0x40000800}}, 0x7FFFFFFF), 0xFFFF), nullptr},
      {"UTF-16 piece past the stream", WithClx(WordClx({{0, 0x7FFFFFF0}}, 0x1000), 0xFFFF), u""},
  };
  for (const auto& c : cases) {
    const auto doc = Load(c.File);
    if (c.Text) {
      EXPECT_EQ(doc->GetText({}), c.Text) << c.Name;
    }
    // Never more characters than the main stream has bytes.
    for (const TWordTextBlock& block : doc->Text.Blocks()) EXPECT_LE(block.Text.size(), 8192u) << c.Name;
  }
}

TEST(WordHostile, PagesAndSectionsPastTheStream)
{
  TWordFileWriter w;
  w.Main.resize(0x400, '\0');
  w.AddMain("text\r");
  w.AddTable(wflClx, WordClx({{0, 0x40000800}}, 5));
  // A page number far past the main stream, many times over; a section whose
  // properties lie past it.
  RawByteString plc = LE32(0x400);
  for (int i = 0; i < 1000; ++i) plc += LE32(0x405);
  for (int i = 0; i < 999; ++i) plc += LE32(0x3FFFFF);
  w.AddTable(wflPlcfBtePapx, plc);
  w.AddTable(wflPlcfBteChpx, plc);
  w.AddTable(wflPlcfSed, LE32(0) + LE32(5) + LE16(0) + LE32(0x7FFFFFF0) + RawByteString(6, '\0'));
  w.AddTable(wflStshf, LE16(18) + LE16(0xFFFF) + LE16(10) + RawByteString(14, '\0'));
  w.AddTable(wflSttbfFfn, LE16(0xFFFF) + LE16(0));
  const auto doc = Load(w.Save());
  EXPECT_TRUE(doc->Formatting.Paragraphs.empty());
  EXPECT_TRUE(doc->Formatting.Runs.empty());
  ASSERT_EQ(doc->Sections.size(), 1u);
  EXPECT_EQ(doc->Sections[0].PageWidth, 794);
  EXPECT_TRUE(doc->StyleSheet.Styles.empty());
  EXPECT_TRUE(doc->Fonts.empty());
}

TEST(WordHostile, EightHundredThousandPieces)
{
  constexpr std::uint32_t kPieces = 800000;
  TWordFileWriter w;
  w.Main.resize(0x400, '\0');
  w.AddMain(RawByteString(kPieces, 'x'));
  // Every piece one character, in reverse stream order.
  std::vector<qvx::testing::TWordPiece> pieces;
  pieces.reserve(kPieces);
  for (std::uint32_t i = 0; i < kPieces; ++i) pieces.push_back({i, 0x40000000 + 2 * (0x400 + kPieces - 1 - i)});
  w.AddTable(wflClx, WordClx(pieces, kPieces));
  qvx::TMemoryStream stream(w.Save());
  const String text = OfficeDocumentClass<TWordDocument>().StreamtoText(stream, {});
  EXPECT_EQ(text.size(), 2u * kPieces);
}

// The regress seeds hold the shapes they are named for.
TEST(WordHostile, RegressSeedsReachTheirReaders)
{
  const auto seed = [](const char* name) {
    std::ifstream in(qvx::testing::FixturePath("regress/doc/") + name, std::ios::binary);
    return Load(RawByteString(std::istreambuf_iterator<char>(in), {}));
  };
  const auto styles = seed("character-styles-naming-each-other.doc");
  ASSERT_EQ(styles->StyleSheet.Styles.size(), 3u);
  ASSERT_EQ(styles->Formatting.Runs.size(), 1u);
  TCSSStyleSet css;
  CharacterCSS(styles->Formatting.Runs[0].Style->Own, css, {styles->Fonts, styles->StyleSheet});
  EXPECT_EQ(styles->GetText({}), u"Hello hostile world\r ");
  const auto tabs = seed("c615-size-255-at-end.doc");
  ASSERT_EQ(tabs->Formatting.Paragraphs.size(), 1u);
  const TWordProperty* change = FindProperty(tabs->Formatting.Paragraphs[0].Style->Own, 0xC615);
  ASSERT_NE(change, nullptr);
  EXPECT_TRUE(change->Data.empty());
  EXPECT_TRUE(seed("btepapx-page-past-stream.doc")->Formatting.Paragraphs.empty());
  EXPECT_EQ(seed("reversed-cps.doc")->GetText({}), u"Hello host ");
}

// Blocks added in reverse stream order, then every lookup once: sorting once
// and the running sums keep this linear.
TEST(WordHostile, TextLookupsGrowLinearly)
{
  EXPECT_TRUE(qvx::testing::GrowsLinearly(
      [](int n) {
        TWordText text;
        for (int i = n - 1; i >= 0; --i) text.AddTextBlock(2 * i, 2 * i + 1, 0, false, u"a", n - 1 - i);
        text.Seal();
        std::int64_t sum = 0;
        for (int i = 0; i < n; ++i)
          sum += text.CpOfPosition(2 * i) + static_cast<std::int64_t>(text.TextOfCpRange(i + 1, i + 1).size());
        EXPECT_EQ(sum, static_cast<std::int64_t>(n) * (n + 1) / 2 + n);
      },
      1000));
}

}  // namespace
}  // namespace html
