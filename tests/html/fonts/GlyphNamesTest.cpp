/*
 * Checks the two lookups from a glyph name: one gives the first UTF-16 unit with any longer text,
 * the other a whole code point. The tests share one global list, reached through a helper that
 * sets it up on first use.
 */
#include <gtest/gtest.h>

#include "html/fonts/htFontUnits.h"
#include "html/fonts/htGlyphNames.h"

namespace html {
namespace {

// The static's initialiser runs once, before Global() is reached, so each test can run alone or in
// any order.
const TAdobeGlyphList& GlyphList()
{
  static const bool registered = [] {
    InitFontUnits();
    return true;
  }();
  (void)registered;
  return TAdobeGlyphList::Global();
}

// Text stays empty where FirstCode says it all.
struct TNameCase {
  const char16_t* Name;
  std::uint16_t FirstCode;
  String Text;
};

TEST(GlyphNamesTest, NamesGiveTheirUnicodeText)
{
  const TNameCase cases[] = {
      {u"A", 0x41, u""},
      {u"A.sc", 0x41, u""},
      {u"f_f_i", 0x66, u"ffi"},
      {u"uni00410042", 0x41, u"AB"},
      {u"u1F600", 0xD83D, u"\xD83D\xDE00"},
      {u"uE000", 0xE000, u""},
      {u"uni20AC", 0x20AC, u""},
      {u"dalethatafpatah", 0x05D3, u""},
      {u"Char41", 0x41, u""},
      {u"zzz", 0, u""},
      {u"f_zzz", 0x66, String(u"f") + u'\0'},
      {u"", 0, u""},
  };
  for (const auto& c : cases) {
    const TGlyphNameUnicode result = GlyphList().GlyphNameToUnicode(c.Name);
    EXPECT_EQ(result.FirstCode, c.FirstCode) << qvx::String(c.Name).size();
    EXPECT_EQ(result.Text, c.Text);
  }
}

TEST(GlyphNamesTest, NamesGiveTheirCode)
{
  // U+1F600 comes back whole here, not as a surrogate. A joined name such as f_i gives its first
  // part's code, and 0 means no code.
  const std::pair<const char16_t*, std::uint32_t> cases[] = {
      {u"A", 0x41},        {u"Euro.alt", 0x20AC}, {u"f_i", 0x66},   {u"uni00E9", 0xE9},
      {u"uE000", 0xE000},  {u"u1F600", 0x1F600},  {u"zzz", 0},      {u"ub", 0},
      {u"dalethatafpatah", 0x05D3},
  };
  for (const auto& [name, code] : cases) EXPECT_EQ(GlyphList().GlyphNameToCode(name), code) << code;
}

TEST(GlyphNamesTest, ListComesWholeFromTheResource)
{
  // The Adobe Glyph List's 4,281 names and Char20 to CharFF.
  EXPECT_GE(GlyphList().Count(), 4281u + 224u - 10u);
  // The line after one with two codes is still read.
  EXPECT_EQ(GlyphList().GlyphNameToCode(u"dalethatafpatahhebrew"), 0x05D3u);
}

}  // namespace
}  // namespace html
