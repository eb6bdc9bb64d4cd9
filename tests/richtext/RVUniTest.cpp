#include <gtest/gtest.h>

#include "richtext/RVUni.h"

using namespace richtext;

TEST(RVUni, CharsetToCodePage)
{
  const struct { int Charset; int CodePage; } cases[] = {
    {1, 0}, {254, 1252}, {255, 1}, {0, 1252}, {77, 2}, {204, 1251}, {238, 1250}, {100, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(FontCharsetToCodePage(c.Charset), c.CodePage) << c.Charset;
}

TEST(RVUni, CodePageConversions)
{
  EXPECT_EQ(AnsiToUnicodeCP(65001, "\xC3\xA9"), u"\u00E9");
  EXPECT_EQ(UnicodeToAnsiCP(1252, u"\u4E2D"), "?");
  // OEM and Macintosh stand for real code pages.
  EXPECT_EQ(AnsiToUnicodeCP(1, "\x82"), u"\u00E9");
  EXPECT_EQ(AnsiToUnicodeCP(2, "\x8E"), u"\u00E9");
}

TEST(RVUni, SurrogatesRoundTrip)
{
  const String pair = CodePointToUTF16(0x1F600);
  ASSERT_EQ(pair.size(), 2u);
  EXPECT_EQ(SurrogatesToCodePoint(pair[0], pair[1]), 0x1F600u);
  EXPECT_EQ(SurrogatesToCodePoint(u'a', pair[1]), 0u);
  const String s = u"a" + pair + u"b";
  EXPECT_EQ(NextCharIndex(s, 1), 3u);
  EXPECT_EQ(PrevCharIndex(s, 3), 1u);
  EXPECT_EQ(PrevCharIndex(s, 0), 0u);
}

TEST(RVUni, TestStringForUnicode)
{
  EXPECT_EQ(TestStringForUnicode(std::string("A\0B\0", 4)), 1);
  EXPECT_EQ(TestStringForUnicode("ABCD"), 2);
  EXPECT_EQ(TestStringForUnicode("ABC"), 0);
  EXPECT_EQ(TestStringForUnicode(""), 3);
  EXPECT_EQ(TestStringForUnicode("\xFF\xFE"), 1);
}

TEST(RVUni, TitleCase)
{
  const struct { char16_t C; const char16_t* Title; } cases[] = {
    {0xFB00, u"Ff"}, {0x1F90, u"\u1F98"}, {0x01C4, u"\u01C4"}, {0x01C6, u"\u01C5"}, {u'a', u"A"},
    {0x1F98, u"\u1F98"}, {0xFB03, u"Ffi"},
  };
  for (const auto& c : cases) EXPECT_EQ(TitleCaseChar(c.C), c.Title) << int(c.C);
  EXPECT_EQ(CapitalizeFirstW(u"\uFB01sh"), u"Fish");
}

TEST(RVUni, DirectionClasses)
{
  EXPECT_EQ(GetCharDirection(U'a'), rvcdLeftToRight);
  EXPECT_EQ(GetCharDirection(0x0627), rvcdRightToLeft);
  EXPECT_EQ(GetCharDirection(U'5'), rvcdEuropeanNumber);
  EXPECT_EQ(GetCharDirection(U' '), rvcdWhiteSpace);
}

TEST(RVUni, RawBytesAndMarks)
{
  EXPECT_EQ(RawToUnicode(std::string("A\0\x01\x04", 4)), u"A\u0401");
  EXPECT_EQ(UnicodeToRaw(u"A\u0401"), std::string("A\0\x01\x04", 4));
  EXPECT_THROW(RawToUnicode("abc"), EVuzuDedeError);
  EXPECT_EQ(SymbolBytesToPrivateUse("\x41\xFF"), u"\uF041\uF0FF");
  const struct { const char* Bytes; int Kind; } boms[] = {
    {"\xEF\xBB\xBFx", 1}, {"\xFF\xFE", 2}, {"\xFE\xFF", 3}, {"\xEF\xBB", 0}, {"a", 0},
  };
  for (const auto& b : boms) EXPECT_EQ(DetectBOM(b.Bytes), b.Kind) << b.Bytes;
  EXPECT_EQ(BOMCodePage(2), 1200);
  EXPECT_EQ(BOMLength(1), 3);
  qvx::TMemoryStream stream;
  stream.Write("A\0B\0", 4);
  stream.SetPosition(0);
  EXPECT_EQ(TestStreamForUnicode(stream), 1);
  EXPECT_EQ(MakeLCID(MakeLangID(0x19, 1), 0), 0x419u);
  EXPECT_EQ(AnsiToUTF8CP(1252, "\xE9"), "\xC3\xA9");
}

TEST(RVUni, ReplaceAll)
{
  EXPECT_EQ(ReplaceAllA("aaa", "a", "aa"), "aaaaaa");
  EXPECT_EQ(ReplaceAllW(u"x--y--", u"--", u"-"), u"x-y-");
  EXPECT_EQ(ReplaceAllA("abc", "", "z"), "abc");
}
