/*
 * Covers the string helpers: prefix tests, scans, token cutting, replacement, conversion between
 * bytes and text, and text files whose encoding is worked out on loading. The file test writes one
 * temporary file again and again, reads it back after each write, and removes its directory as the
 * last step.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "html/base/htTextUtils.h"

using namespace html;

TEST(HtTextUtils, PrefixSuffixAndScans)
{
  // An empty prefix does not match, yet an empty suffix does; callers cannot treat the two tests
  // as mirror images.
  EXPECT_FALSE(StrBeginsWith(u"abc", u""));
  EXPECT_TRUE(StrBeginsWith(u"abc", u"ab"));
  EXPECT_FALSE(StrBeginsWith(u"ab", u"abc"));
  EXPECT_FALSE(RawStrBeginsWith("abc", ""));
  EXPECT_TRUE(RawStrBeginsWith("abc", "a"));
  EXPECT_TRUE(StrEndsWith(u"abc", u""));
  EXPECT_TRUE(StrEndsWith(u"abc", u"bc"));
  EXPECT_FALSE(StrEndsWith(u"c", u"bc"));

  EXPECT_EQ(ScanWideChar(u"abcb", u'b', 4), 1u);
  // The last argument limits how many units are scanned, so the c at index 2 is just out of reach.
  EXPECT_EQ(ScanWideChar(u"abcb", u'c', 2), String::npos);
  EXPECT_EQ(ScanWideChar(nullptr, u'c', 2), String::npos);
  EXPECT_EQ(PosCharFrom(u'b', u"abcb", 2), 3u);
  EXPECT_EQ(PosCharFrom(u'b', u"abcb", 9), String::npos);
  EXPECT_TRUE(StrInArray(u"td", {u"th", u"td"}));
  EXPECT_FALSE(StrInArray(u"TD", {u"th", u"td"}));
  EXPECT_TRUE(IsBlank(u" \t\r\n"));
  EXPECT_TRUE(IsBlank(u""));
  EXPECT_FALSE(IsBlank(u" a"));
  EXPECT_TRUE(IsWhiteSpacePChar(nullptr));
  // This test accepts a no-break space as white space.
  EXPECT_TRUE(IsWhiteSpacePChar(u" \u00A0\t"));
  EXPECT_FALSE(IsWhiteSpacePChar(u" \x01"));
}

TEST(HtTextUtils, CutTokenAndAppendDelimited)
{
  String source = u", a,b";
  String token;
  // The delimiters form a set of characters, not one string. Leading ones are skipped, then the
  // token and the delimiter after it are removed: ", a,b" yields "a" and leaves "b".
  CutToken(source, u", ", token);
  EXPECT_EQ(token, u"a");
  EXPECT_EQ(source, u"b");
  CutToken(source, u", ", token);
  EXPECT_EQ(token, u"b");
  EXPECT_EQ(source, u"");
  source = u" ,, ";
  CutToken(source, u", ", token);
  EXPECT_EQ(token, u"");
  EXPECT_EQ(source, u"");

  String target;
  AppendDelimited(target, u"a", u"; ");
  AppendDelimited(target, u"b", u"; ");
  EXPECT_EQ(target, u"a; b");
}

TEST(HtTextUtils, Replacement)
{
  String s = u"a.b.c";
  ReplaceWideChar(s, u'.', u'/');
  EXPECT_EQ(s, u"a/b/c");
  EXPECT_EQ(FastStringReplace(u"aaaa", u"aa", u"b"), u"bb");
  // Inserted text is not searched again; otherwise the ampersand inside the replacement would
  // match without end.
  EXPECT_EQ(FastStringReplace(u"x&y&", u"&", u"&amp;"), u"x&amp;y&amp;");
  EXPECT_EQ(FastStringReplace(u"abc", u"", u"z"), u"abc");
  EXPECT_EQ(FastStringReplace(u"ab", u"abc", u"z"), u"ab");
}

TEST(HtTextUtils, BytesAndUnits)
{
  const TBytes bytes = {0x41, 0xE9, 0xFF, 0x00};
  // A length of -1 takes everything up to the end, including the zero byte, which is appended
  // separately because a literal would stop at it.
  EXPECT_EQ(BytesToWideStr(bytes, 1, -1), String(u"\u00E9\u00FF") + u'\0');
  EXPECT_EQ(BytesToWideStr(bytes, 0, 2), u"A\u00E9");
  EXPECT_EQ(BytesToWideStr(bytes, 0, 0), u"");
  EXPECT_EQ(BytesToWideStr(bytes, 9, 1), u"");
  // Only the low byte of each unit is kept, so U+01E9 becomes E9h.
  EXPECT_EQ(WideStrToBytes(u"A\u01E9"), (TBytes{0x41, 0xE9}));
  EXPECT_EQ(StrToUTF8Bytes(u"\u00E9"), (TBytes{0xC3, 0xA9}));
  EXPECT_TRUE(StrToUTF8Bytes(u"").empty());
}

TEST(HtTextUtils, TextFilesByTheirMarks)
{
  // The process id keeps test runs going on at the same time out of each other's directory.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("httext" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const String file = qvx::Utf8ToString((dir / "t.txt").string());

  SaveUnicodeStringToFile(u"h\u00E9\U0001F600", file);
  EXPECT_EQ(FileToRawString(file).substr(0, 4), std::string("\xFF\xFEh\0", 4));
  EXPECT_EQ(LoadTextFile(file), u"h\u00E9\U0001F600");

  struct Case {
    std::string bytes;
    const char16_t* text;
  };
  // A byte order mark decides first. Without one, the zero bytes of "h\0i\0" point to
  // little-endian UTF-16, valid UTF-8 is read as such, and bytes that are not valid UTF-8, as in
  // the "caf" row, are taken one per character. Rows with zero bytes need an explicit length.
  const Case cases[] = {
      {std::string("\xFE\xFF\0h\0i", 6), u"hi"},
      {std::string("h\0i\0", 4), u"hi"},
      {"\xEF\xBB\xBFh\xC3\xA9", u"h\u00E9"},
      {"h\xC3\xA9", u"h\u00E9"},
      {"caf\xE9", u"caf\u00E9"},
      {"", u""},
  };
  for (const Case& c : cases) {
    SaveRawStringToFile(c.bytes, file);
    EXPECT_EQ(LoadTextFile(file), c.text);
  }
  EXPECT_THROW(LoadTextFile(file + u".missing"), qvx::EStreamError);
  std::filesystem::remove_all(dir);
}
