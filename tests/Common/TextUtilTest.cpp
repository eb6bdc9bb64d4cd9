#include <gtest/gtest.h>

#include "Common/xTextUtil.h"
#include "Common/xUnicode.h"

using namespace qvx;

TEST(TextUtil, FormatsFileSizesWithUnitsAndSeparators)
{
  struct Case { bool compact; std::int64_t size; const char16_t* text; };
  const Case cases[] = {
    {true, 0, u"0"},
    {true, 1023, u"1,023"},
    {true, 1536, u"1.50 KB"},
    {true, 1048576, u"1.00 MB"},
    {true, 3LL << 30, u"3.00 GB"},
    {false, 1048575, u"1,048,575"},
    {false, 5242880, u"5,120.00 KB"},
    {false, 1LL << 40, u"1,024.00 GB"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatFileSize(c.compact, c.size), c.text) << c.size;
}

TEST(TextUtil, ParsesFileSizeTexts)
{
  struct Case { const char16_t* text; std::int64_t size; };
  const Case cases[] = {
    {u"1.5 MB", 1572864}, {u"12", 12}, {u"2k", 2048}, {u"1.5.5 G", 1664299827},
    {u"1,024 KB", 1048576},  // "," is the thousand separator and is skipped
    {u"7 bytes", 7}, {u"", 0}, {u"MB", 0}, {u"99999999999999999999 G", INT64_MAX},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseFileSizeText(c.text), c.size) << std::string(c.text, c.text + 3);
}

TEST(TextUtil, ParsesFloatsWithEitherDecimalSign)
{
  EXPECT_DOUBLE_EQ(ParseFloatText(u" 1,5 ", 0), 1.5);
  EXPECT_DOUBLE_EQ(ParseFloatText(u"-2.25", 0), -2.25);
  EXPECT_DOUBLE_EQ(ParseFloatText(u"1 000", 0), 1000);
  EXPECT_DOUBLE_EQ(ParseFloatText(u"1,000.5", 7), 7);  // two decimal signs
  EXPECT_DOUBLE_EQ(ParseFloatText(u"inf", 7), 7);
  EXPECT_DOUBLE_EQ(ParseFloatText(u"", 7), 7);
}

TEST(TextUtil, EscapesHTMLText)
{
  EXPECT_EQ(EscapeHTMLText(u"a<b> & \"c\"", false), u"a&lt;b&gt; &amp; &quot;c&quot;");
  EXPECT_EQ(EscapeHTMLText(u"a<b> & \"c\"", true), u"a<b> & \"c\"");
  EXPECT_EQ(EscapeHTMLText(u"x\ty\u0001z\u00e9\u20ac", false), u"x&#9;yz&#233;&#8364;");
  EXPECT_EQ(EscapeHTMLText(u"0/9;=.", false), u"0/9;=&#46;");
  EXPECT_EQ(EscapeHTMLText(u"\U0001F600", false), u"&#55357;&#56832;");
  EXPECT_EQ(EscapeHTMLText(String(u"ab\0cd", 5), false), u"ab");
}

TEST(TextUtil, StripsTagsAndDecodesReferences)
{
  struct Case { const char16_t* html; const char16_t* text; };
  const Case cases[] = {
    {u"<p>Hello <b>world</b></p>", u"Hello world"},
    {u"a&amp;b &lt;&gt; &quot;q&quot;&nbsp;!", u"a&b <> \"q\" !"},
    {u"&#65;&#x42;&#$43;&#128512;", u"ABC\U0001F600"},
    {u"end &#65", u"end A"},          // unterminated reference at the end
    {u"x &", u"x &"},                // "&" at the very end
    {u"&copy; &#zz; &&amp;", u"&copy; &#zz; &&amp;"},  // unknown: "&" kept with the next character
    {u"a<b>c>d", u"ac"},             // parts alternate at every "<" and ">"
    {u"1 < 2", u"1 "},
    {u"", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(StripHTMLTags(c.html), c.text);
}

TEST(TextUtil, UnquotesText)
{
  EXPECT_EQ(UnquoteText(u"\"a \"\"b\"\" c\" rest", u'"'), u"a \"b\" c");
  EXPECT_EQ(UnquoteText(u"\"open", u'"'), u"open");
  EXPECT_EQ(UnquoteText(u"plain \"x\"", u'"'), u"plain \"x\"");
  EXPECT_EQ(UnquoteText(u"'it''s'", u'\''), u"it's");
}

TEST(TextUtil, FindsTextIgnoringCase)
{
  constexpr auto npos = String::npos;
  struct Case { const char16_t* sub; const char16_t* text; std::size_t start; std::size_t pos; };
  const Case cases[] = {
    {u"LO", u"hello world", 0, 3},
    {u"o", u"hello world", 5, 7},
    {u"\u00e9t\u00c9", u"x\u00c9T\u00e9", 0, 1},  // non-ASCII letters fold too
    {u"d", u"hello world", 10, 10},
    {u"x", u"hello", 0, npos},
    {u"", u"abc", 2, 2},
    {u"a", u"", 0, npos},
    {u"a", u"abc", 4, npos},
    {u"abcd", u"abc", 0, npos},
  };
  for (const Case& c : cases) EXPECT_EQ(PosTextFrom(c.sub, c.text, c.start), c.pos);
}

TEST(TextUtil, TellsWhichTextsNeedTheChineseCodePage)
{
  EXPECT_TRUE(TextNeedsCodePage936(u"\u4e2d\u6587"));
  EXPECT_FALSE(TextNeedsCodePage936(u"caf\u00e9"));       // fits the fallback code page
  EXPECT_FALSE(TextNeedsCodePage936(u"\u0645\u0631"));     // Arabic: not in 936 either
  EXPECT_FALSE(TextNeedsCodePage936(u""));
  EXPECT_EQ(GetSystemAnsiCodePageText(), u"1252");
}

TEST(TextUtil, SplitsURLs)
{
  TURLParts p;
  SplitURL(u"http://joe:se:cret@example.com:8080/a/b?q=1", p);
  EXPECT_EQ(p.User, u"joe");
  EXPECT_EQ(p.Password, u"se:cret");
  EXPECT_EQ(p.Host, u"example.com");
  EXPECT_EQ(p.Port, 8080);
  EXPECT_EQ(p.Path, u"/a/b?q=1");

  TURLParts q{u"old", 99, u"/old", u"olduser", u"oldpass"};
  SplitURL(u"https://example.org", q);
  EXPECT_EQ(q.Host, u"example.org");
  EXPECT_EQ(q.Port, 99);  // absent parts stay
  EXPECT_EQ(q.Path, u"/old");
  EXPECT_EQ(q.User, u"olduser");

  // An "@" in the path or query does not make a user part.
  TURLParts r;
  SplitURL(u"http://good.example/x@evil.example", r);
  EXPECT_EQ(r.Host, u"good.example");
  EXPECT_EQ(r.Path, u"/x@evil.example");
  EXPECT_EQ(r.User, u"");

  TURLParts s;
  SplitURL(u"host:abc", s);
  EXPECT_EQ(s.Host, u"host");
  EXPECT_EQ(s.Port, 0);
}

TEST(TextUtil, CountsAndExtractsParts)
{
  const TCharSet set = CharSet(u"<>");
  EXPECT_EQ(PartCount(u"a<b>c", set), 3);
  EXPECT_EQ(PartCount(u"<>", set), 3);
  EXPECT_EQ(PartCount(u"", set), 0);
  EXPECT_EQ(ExtractPart(u"a<b>c", 0, set), u"a");
  EXPECT_EQ(ExtractPart(u"a<b>c", 2, set), u"c");
  EXPECT_EQ(ExtractPart(u"a<b>c", 3, set), u"");
  EXPECT_EQ(ExtractPart(u"<>x", 2, set), u"x");
  EXPECT_EQ(ExtractPart(u"", 0, set), u"");
}

TEST(TextUtil, ComparesInNaturalOrder)
{
  struct Case {
    const char16_t* a;
    const char16_t* b;
    int sign;
  };
  const Case cases[] = {
      {u"a9.eml", u"a10.eml", -1}, {u"a10", u"a9", 1},     {u"A10", u"a10", 0},   {u"a010", u"a10", 0},
      {u"b", u"A10", 1},           {u"x2y10", u"x2y9", 1}, {u"file", u"file1", -1}, {u"", u"", 0},
      {u"", u"a", -1},             {u"9", u"a", -1},       {u"99999999999999999999", u"100000000000000000000", -1},
  };
  for (const Case& c : cases) {
    const int order = CompareLogical(c.a, c.b);
    EXPECT_EQ((order > 0) - (order < 0), c.sign) << StringToUtf8(c.a) << " / " << StringToUtf8(c.b);
  }
}

TEST(TextUtil, EncodesUrlsAsUtf8)
{
  EXPECT_EQ(EncodeUrl(u"a.b-c_d~Z9"), "a.b-c_d~Z9");
  EXPECT_EQ(EncodeUrl(u"x@y.org\"><b>"), "x%40y.org%22%3E%3Cb%3E");
  EXPECT_EQ(EncodeUrl(u"\u00e9 /"), "%C3%A9%20%2F");
}
