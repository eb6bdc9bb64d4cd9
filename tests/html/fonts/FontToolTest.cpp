// fontTools (python3-fonttools) judges the fonts we write: DejaVu Sans saved
// as sfnt and WOFF, and a PDF-style subset completed with a new cmap.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "html/fonts/htOTFFont.h"
#include "support/FontFixture.h"
#include "support/FontTools.h"
#include "support/ToolRun.h"

namespace html {
namespace {

using qvx::testing::FixturePath;
using qvx::testing::GetBE16;
using qvx::testing::GetBE32;
using qvx::testing::Quoted;
using qvx::testing::RunTool;
using namespace qvx::testing::fonttools;

// Reads the directory straight from the bytes: the table count at byte 4, then 16-byte records
// from byte 12 with the tag first and the offset at +8. Tags must rise strictly, which also rules
// out a table listed twice.
void ExpectSortedAlignedDirectory(const TBytes& font)
{
  const std::uint16_t count = GetBE16(font, 4);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = 12 + 16 * i;
    if (i > 0) {
      EXPECT_LT(GetBE32(font, at - 16), GetBE32(font, at));
    }
    EXPECT_EQ(GetBE32(font, at + 8) % 4, 0u);
  }
}

class FontToolTest : public qvx::testing::TTempFolderTest {
protected:
  void SetUp() override
  {
    QVX_NEED_TOOL(HaveFontTools(), "python3-fonttools");
    QVX_NEED_TOOL(HaveDejaVu(), "fonts-dejavu-core");
  }
};

TEST_F(FontToolTest, DejaVuSansSavedAndAsWoffOpensInFontTools)
{
  const std::string original = FontTool(std::string("dump ") + kDejaVuSans);
  // Two empty results are equal, so without this check the comparisons below could pass on a
  // failed dump.
  ASSERT_NE(Lines(original, "map ").size(), 0u);
  TOTFFont font;
  font.LoadFromBytes(ReadFile(kDejaVuSans));

  const TBytes sfnt = font.SaveToBytes();
  ExpectSortedAlignedDirectory(sfnt);
  WriteFile(PathOf("saved.ttf"), sfnt);
  const std::string saved = FontTool("dump " + Quoted(PathOf("saved.ttf")));
  EXPECT_EQ(Lines(saved, "glyphs "), Lines(original, "glyphs "));
  EXPECT_EQ(Lines(saved, "name1 "), Lines(original, "name1 "));
  EXPECT_EQ(Lines(saved, "map "), Lines(original, "map "));

  const TBytes woff = font.SaveToWOFFBytes();
  WriteFile(PathOf("saved.woff"), woff);
  EXPECT_EQ(Lines(FontTool("dump " + Quoted(PathOf("saved.woff"))), "map "), Lines(original, "map "));

  // Our own reader gets the same WOFF that fontTools has just read, and what it understood is
  // saved as an sfnt and dumped again.
  TOTFFont back;
  back.LoadFromWOFFBytes(woff);
  const TBytes again = back.SaveToBytes();
  ExpectSortedAlignedDirectory(again);
  WriteFile(PathOf("again.ttf"), again);
  EXPECT_EQ(Lines(FontTool("dump " + Quoted(PathOf("again.ttf"))), "map "), Lines(original, "map "));
}

TEST_F(FontToolTest, CompleteRebuildsTheCmapOfAStrippedSubset)
{
  const std::string subsetMap =
      FontTool(std::string("subset ") + kDejaVuSans + " 'Hello wörld €' " + Quoted(PathOf("stripped.ttf")));
  std::vector<THtCMapRec> map;
  std::istringstream in(subsetMap);
  std::string word;
  // Each line holds a word, a hexadecimal code and a decimal glyph. Stream bases stick, so
  // std::dec has to come back before the glyph. Every code becomes a range of one.
  std::uint32_t code, glyph;
  while (in >> word >> std::hex >> code >> std::dec >> glyph) map.push_back({code, code, glyph});
  // The text has ten different characters, since l, o and the space repeat or count once.
  ASSERT_GE(map.size(), 10u);

  TOTFFont font;
  font.LoadFromBytes(ReadFile(PathOf("stripped.ttf")));
  // With no cmap in the subset, the characters fontTools finds later can only come from the map
  // given to Complete.
  EXPECT_EQ(font.cmap, nullptr);
  const TOTFFontDescription description{u"Sub\u0141set", 928, -236, -130, 90, 0};
  font.Complete(description, &map);
  WriteFile(PathOf("completed.ttf"), font.SaveToBytes());
  const std::string completed = FontTool("dump " + Quoted(PathOf("completed.ttf")));
  EXPECT_EQ(Lines(completed, "map "), subsetMap);
  EXPECT_EQ(Lines(completed, "formats "), "formats 4 4\n");  // records (0,3) and (3,1)
  EXPECT_EQ(Lines(completed, "name1 "), "name1 Sub\\u0141set\n");  // platform 3 names hold UTF-16

  // Format 4 ends at 0xFFFF, so one code beyond it makes Complete add a format 12 subtable beside
  // each format 4. The code borrows the first entry's glyph, so no new outline is needed. The font
  // already has a cmap by now, and the four formats expected below show that it is replaced, not
  // added to.
  map.push_back({0x1F600, 0x1F600, map.front().CBase});
  font.Complete(description, &map);
  WriteFile(PathOf("emoji.ttf"), font.SaveToBytes());
  const std::string emoji = FontTool("dump " + Quoted(PathOf("emoji.ttf")));
  EXPECT_EQ(Lines(emoji, "formats "), "formats 4 12 4 12\n");  // (0,3) (0,4) (3,1) (3,10)
  EXPECT_EQ(Lines(emoji, "map "), subsetMap + "map 1F600 " + std::to_string(map.front().CBase) + "\n");
}

}  // namespace
}  // namespace html
