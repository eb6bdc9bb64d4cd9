/*
 * Checks the base layer: UTF-8 and UTF-16 conversion, code pages, exceptions and embedded
 * resources. Expected bytes are written as escapes so that the results do not depend on the source
 * file's encoding. The fallback code page is shared by the whole process, so a test that changes
 * it has to put it back.
 */
#include <gtest/gtest.h>

#include "Common/xCodePage.h"
#include "Common/xException.h"
#include "Common/xResources.h"
#include "Common/xUnicode.h"

namespace qvx {
// Declared by hand here; the resource test calls it before its first lookup.
void RegisterTestResources();
}

using namespace qvx;

TEST(Unicode, RoundTripsAllPlanesAndReplacesMalformedInput)
{
  // The characters take one, two, three, four and one bytes in UTF-8; U+1F600 is a surrogate pair
  // in the UTF-16 string.
  const String text = u"a\u00e9\u20ac\U0001F600z";
  EXPECT_EQ(StringToUtf8(text), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z");
  EXPECT_EQ(Utf8ToString(StringToUtf8(text)), text);
  // C3 announces a continuation byte but "(" is none, so only C3 is replaced and "(" survives.
  EXPECT_EQ(Utf8ToString("a\xC3(b"), u"a\uFFFD(b");     // broken sequence
  EXPECT_EQ(Utf8ToString("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");  // encoded surrogate
  EXPECT_EQ(Utf8ToString("\xC0\xAF"), u"\uFFFD\uFFFD");  // overlong
  // A lone surrogate has no UTF-8 form and is written as U+FFFD, the bytes EF BF BD.
  EXPECT_EQ(StringToUtf8(String(1, char16_t(0xD800))), "\xEF\xBF\xBD");
  EXPECT_TRUE(IsValidUtf8("plain \xC3\xA9"));
  // E9 opens a three-byte sequence, which the "t" breaks off.
  EXPECT_FALSE(IsValidUtf8("\xE9t\xE9"));
}

TEST(Unicode, AsciiCaseFoldsOnlyAsciiLetters)
{
  EXPECT_EQ(AsciiLower(u"AbC\u00C9"), u"abc\u00C9");
  EXPECT_EQ(AsciiUpper(u"abc\u00e9"), u"ABC\u00e9");
  EXPECT_TRUE(SameTextAscii(u"Content-Type", u"content-TYPE"));
  EXPECT_FALSE(SameTextAscii(u"\u00C9", u"\u00e9"));
}

TEST(CodePage, CharsetNamesAndNumbersMapThroughOneTable)
{
  struct Case { const char* name; int cp; };
  const Case cases[] = {
    {"UTF-8", 65001}, {"utf8", 65001}, {"ISO-8859-1", 28591}, {"latin1", 28591},
    {"Windows-1252", 1252}, {"cp1251", 1251}, {"KOI8-R", 20866}, {"Shift_JIS", 932},
    {"x-sjis", 932}, {"gb2312", 936}, {"GBK", 936}, {"big5", 950}, {"ks_c_5601-1987", 949},
    {"\"us-ascii\"", 20127}, {"no-such-charset", 0},
  };
  // Aliases, letter case and surrounding quotes must not matter; an unknown name gives 0.
  for (const auto& c : cases) EXPECT_EQ(CharsetToCodePage(std::string_view(c.name)), c.cp) << c.name;
  EXPECT_EQ(CharsetToCodePage(StringView(u"koi8-r")), 20866);
  // Several names share 28591, but the way back gives a single lower-case one.
  EXPECT_EQ(CodePageToCharset(28591), "iso-8859-1");
  EXPECT_EQ(CodePageToCharset(4711), "");
}

TEST(CodePage, DecodesAndEncodesThroughIconv)
{
  EXPECT_EQ(DecodeText("caf\xE9", 28591), u"caf\u00e9");
  EXPECT_EQ(DecodeText("\x80", 1252), u"\u20ac");
  EXPECT_EQ(DecodeText("\x81", 1252), u"\u0081");  // undefined in 1252: C1 control as Windows reads it
  EXPECT_EQ(DecodeText("\xF0\xD2\xC9\xD7\xC5\xD4", 20866), u"\u041f\u0440\u0438\u0432\u0435\u0442");
  EXPECT_EQ(DecodeText("\x93\xfa\x96\x7b", 932), u"\u65e5\u672c");
  EXPECT_EQ(DecodeText("a\x82", 932), u"a\uFFFD");  // truncated double-byte character
  EXPECT_EQ(DecodeText("x", 4711), u"x");           // unknown code page reads as the fallback

  // Starts as true, so the check for false below proves that the call resets the flag.
  bool usedDefault = true;
  EXPECT_EQ(EncodeText(u"caf\u00e9", 1252, &usedDefault), "caf\xE9");
  EXPECT_FALSE(usedDefault);
  // The surrogate pair counts as one character and gives one "?", not two.
  EXPECT_EQ(EncodeText(u"a\u65e5b\U0001F600", 1252, &usedDefault), "a?b?");
  EXPECT_TRUE(usedDefault);
  EXPECT_EQ(EncodeText(u"\u65e5\u672c", 932), "\x93\xfa\x96\x7b");
}

TEST(CodePage, LongTextKeepsEveryCharacterWhateverItsOffset)
{
  // Characters of two and four bytes at every offset of texts longer than one
  // iconv call takes: none may be cut where a call's input ends.
  for (const std::size_t lead : {0, 1, 2, 3}) {
    // The lead of 0 to 3 letters shifts all that follows, so a fixed input limit falls on
    // different bytes of a character. In code page 54936 the emoji takes four bytes and the other
    // character two, about 9000 bytes in all.
    String chinese(lead, u'a');
    String japanese(lead, u'a');
    for (int i = 0; i < 3000; ++i) {
      chinese += i % 2 ? u"\u65e5" : u"\U0001F600";
      japanese += i % 2 ? u"\u65e5" : u"b";
    }
    EXPECT_EQ(DecodeText(EncodeText(chinese, 54936), 54936), chinese) << "lead " << lead;
    EXPECT_EQ(DecodeText(EncodeText(japanese, 932), 932), japanese) << "lead " << lead;
  }
}

TEST(CodePage, AnsiTextIsUtf8WhenValidElseTheFallbackCodePage)
{
  EXPECT_EQ(AnsiToString("caf\xC3\xA9"), u"caf\u00e9");
  // A lone E9 is not valid UTF-8, so it is read in the fallback code page, expected to be 1252 at
  // this point.
  EXPECT_EQ(AnsiToString("caf\xE9"), u"caf\u00e9");
  SetFallbackCodePage(1251);
  EXPECT_EQ(AnsiToString("\xCF"), u"\u041f");
  SetFallbackCodePage(CP_WINDOWS1252);
  // The way back writes UTF-8 and not the fallback code page, where this letter would be the
  // single byte E9.
  EXPECT_EQ(StringToAnsi(u"\u00e9"), "\xC3\xA9");
}

TEST(Exception, CarriesUtf16MessageAndUtf8What)
{
  const Exception e(u"Can not open \u00e9.eml");
  EXPECT_EQ(e.Message(), u"Can not open \u00e9.eml");
  EXPECT_STREQ(e.what(), "Can not open \xC3\xA9.eml");
}

TEST(Exception, AssertionNamesFileAndLine)
{
  try {
    QVX_ASSERT(1 + 1 == 3, "Custom data list not assigned");
    FAIL() << "no exception";
  } catch (const EAssertionFailed& e) {
    const std::string what = e.what();
    // A search from the end limited to position 0 finds the text only at the very start, so this
    // is a prefix check.
    EXPECT_EQ(what.rfind("Custom data list not assigned (", 0), 0u) << what;
    EXPECT_NE(what.find("BaseTypesTest.cpp, line "), std::string::npos) << what;
  }
}

TEST(Resources, EmbeddedFilesAreFoundByUpperCaseName)
{
  RegisterTestResources();
  const auto sample = FindResource(u"SAMPLETXT");
  // An assertion, since the next line dereferences the optional.
  ASSERT_TRUE(sample.has_value());
  EXPECT_EQ(*sample, "embedded <sample> text\n");
  EXPECT_TRUE(FindResource(u"sampletxt").has_value());
  EXPECT_FALSE(FindResource(u"MISSING").has_value());
}
