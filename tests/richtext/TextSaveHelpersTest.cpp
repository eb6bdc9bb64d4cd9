#include <gtest/gtest.h>

#include "richtext/RVTextSave.h"

using namespace richtext;

TEST(SaveHelpers, CSSAndHTMLWords)
{
  EXPECT_EQ(GetCSSFontFamily(u"courier new"), u"'Courier New', 'Courier', monospace");
  EXPECT_EQ(GetCSSFontFamily(u"Segoe UI"), u"'Segoe UI'");
  const std::pair<int, const char*> charsets[] = {{0, "Windows-1252"}, {128, "shift_jis"}, {238, "Windows-1250"},
                                                  {255, "ascii"},      {1, ""},            {2, ""}};
  for (auto [cs, name] : charsets) EXPECT_EQ(CharsetToHTMLName(cs), name) << cs;
  const std::pair<int, int> sizes[] = {{-5, 1}, {8, 1}, {9, 2}, {12, 3}, {14, 4}, {18, 5}, {24, 6}, {25, 7}};
  for (auto [pt, size] : sizes) EXPECT_EQ(HtmlFontSizeFromPoints(pt), size) << pt;
  EXPECT_EQ(GetCSSDirection(rvbdRightToLeft), "rtl");
  EXPECT_EQ(GetCSSDirection(rvbdUnspecified), "inherit");
  const std::pair<long double, const char*> opacities[] = {{0.5L, "0.5"}, {0.05L, "0.05"}, {0.25L, "0.25"},
                                                           {1, "1"},      {0.999L, "1"},   {2.5L, "2.5"}};
  for (auto [x, text] : opacities) EXPECT_EQ(FormatOpacity(x), text);
  EXPECT_EQ(ColorToCSSWithOpacity(0x00FF00, 50000), "rgba(0,255,0,0.5)");
  EXPECT_EQ(ColorToCSSWithOpacity(0x0000FF, 100000), "#ff0000");
  EXPECT_EQ(ColorToCSSWithOpacity(clNone, 50000), "transparent");
  EXPECT_EQ(ColorToHtmlAttrW(0x0000FF, true), u"\"#ff0000\"");
  EXPECT_EQ(HtmlEntityOf(u'\u00A0'), "&nbsp;");
  EXPECT_EQ(HtmlEntityOf(u'a'), "");

  struct Case {
    const char* In;
    bool HTMLCode, NbspAtEnd, NbspForRuns;
    const char* Out;
  } cases[] = {{"a<b>&\t", false, false, false, "a&lt;b&gt;&amp;?"}, {"<b>", true, true, true, "<b>"},
               {"a   b ", false, true, true, "a&nbsp;  b&nbsp;"},   {"a  b ", false, false, true, "a&nbsp; b "},
               {"a  ", false, false, false, "a  "}};
  for (const Case& c : cases) EXPECT_EQ(HtmlEscapeAnsi(c.In, c.HTMLCode, c.NbspAtEnd, c.NbspForRuns), c.Out) << c.In;
}

TEST(SaveHelpers, PathsAndURLs)
{
  EXPECT_EQ(LastDelimiterW(u"a/b\\c", u"/\\"), 4);
  EXPECT_EQ(LastDelimiterW(u"abc", u"/"), 0);
  EXPECT_EQ(GetFileExtWithDot(u"C:\\a.b\\file"), u"");
  EXPECT_EQ(GetFileExtWithDot(u"C:\\a\\file.PNG"), u".PNG");
  EXPECT_EQ(GetFileDrive(u"C:\\x"), u"C:");
  EXPECT_EQ(GetFileDrive(u"\\\\srv\\share\\x"), u"\\\\srv\\share");
  EXPECT_EQ(GetFileDrive(u"x/y"), u"");
  EXPECT_EQ(GetURLFolder(u"http://h/a/b.png?x=/y"), u"http://h/a/");
  EXPECT_EQ(GetURLFolder(u"b.png"), u"");
  EXPECT_EQ(GetURLRoot(u"http://host/a/b"), u"http://host");
  EXPECT_EQ(GetURLRoot(u"http://host?q"), u"http://host");
  EXPECT_EQ(GetURLRoot(u"c:/x"), u"c:");
  EXPECT_EQ(GetURLRoot(u"a/b"), u"");
  EXPECT_EQ(BackslashesToSlashes(u"img\\a.png"), u"img/a.png");
  EXPECT_EQ(BackslashesToSlashes(u"C:\\a.png"), u"C:\\a.png");
  EXPECT_TRUE(IsURL(u"HTTPS://x") && IsURL(u"www.x") && IsURL(u"mailto:a@b"));
  EXPECT_FALSE(IsURL(u"img/a.png"));
  EXPECT_TRUE(IsEmailAddress(u"a@b.c"));
  EXPECT_FALSE(IsEmailAddress(u"a.b@c"));

  struct Case {
    const char16_t* Location;
    const char16_t* Base;
    const char16_t* Out;
  } cases[] = {{u"#top", u"http://h/a/", u"#top"},
               {u"http://x/y", u"http://h/a/", u"http://x/y"},
               {u"C:\\p.png", u"http://h/a/", u"C:\\p.png"},
               {u"//cdn/p.png", u"http://h/a/", u"//cdn/p.png"},
               {u"/p.png", u"http://h/a/", u"http://h/p.png"},
               {u"\\p.png", u"D:\\docs\\", u"D:\\p.png"},
               {u"img/p.png", u"http://h/a/", u"http://h/a/img/p.png"}};
  for (const Case& c : cases) EXPECT_EQ(MakeAbsoluteLocation(c.Location, c.Base), c.Out);
}

TEST(SaveHelpers, RVFPrimitives)
{
  EXPECT_EQ(BytesToHex(std::string("\x00\xAB\x7f", 3)), "00AB7F");
  std::string bytes;
  EXPECT_TRUE(HexToBytes("00ab7F", bytes));
  EXPECT_EQ(bytes, std::string("\x00\xAB\x7f", 3));
  EXPECT_FALSE(HexToBytes("ABC", bytes));
  EXPECT_FALSE(HexToBytes("AG", bytes));
  EXPECT_EQ(UnicodeBytesToHex(u"A\u00E9"), "4100E900");
  EXPECT_EQ(UnicodeToHex4(u"A\u00E9"), "004100E9");
  EXPECT_EQ(UnicodeToHex4W(u"\uFFFF"), u"FFFF");
  String text;
  EXPECT_TRUE(Hex4ToUnicode("004100e9", text));
  EXPECT_EQ(text, u"A\u00E9");
  EXPECT_FALSE(Hex4ToUnicode("00410", text));
  EXPECT_FALSE(Hex4ToUnicode("00X1", text));

  std::string out;
  WriteRVFTextLine(out, std::string("a\0b", 3), false, false);
  WriteRVFTextLine(out, std::string("A\0\0\0", 4), true, true);
  WriteRVFTextLine(out, std::string("A\0\0\0", 4), true, false);
  EXPECT_EQ(out, std::string("a?b\r\n41003F00\r\nA\0?\0\x29\x20", 21));

  EXPECT_EQ(EncodeRVFTextLine(u"a\r\n\u00E9"), "a\x01\x02\xC3\xA9");
  EXPECT_EQ(DecodeRVFTextLine("a\x01\x02\xC3\xA9", true, 0), u"a\r\n\u00E9");
  EXPECT_EQ(DecodeRVFTextLine("\xE9", false, 1252), u"\u00E9");
  EXPECT_EQ(QuotedNameOrZero(u""), "0");
  EXPECT_EQ(QuotedNameOrZero(u"say \"x\""), "\"say \"\"x\"\"\"");

  std::string_view p = "word -12 \"a \"\"b\"\"\" 7x";
  std::string s;
  int n = 0;
  EXPECT_TRUE(ReadWordToken(p, s));
  EXPECT_EQ(s, "word");
  EXPECT_TRUE(ReadIntToken(p, n));
  EXPECT_EQ(n, -12);
  EXPECT_TRUE(ReadQuotedToken(p, s));
  EXPECT_EQ(s, "a \"b\"");
  EXPECT_FALSE(ReadIntToken(p, n));
  EXPECT_EQ(p, "7x");

  struct IntCase {
    const char* Text;
    bool Ok;
    int Value;
  } ints[] = {{"2147483647", true, 2147483647}, {"-2147483648", true, -2147483647 - 1}, {"2147483648", false, 0},
              {"99999999999999999999", false, 0}, {"-", false, 0}, {"", false, 0}};
  for (const IntCase& c : ints) {
    std::string_view q = c.Text;
    int v = 0;
    EXPECT_EQ(ReadIntToken(q, v), c.Ok) << c.Text;
    if (c.Ok) {
      EXPECT_EQ(v, c.Value);
    }
  }
  std::string_view unterminated = "\"abc";
  EXPECT_FALSE(ReadQuotedToken(unterminated, s));
}

TEST(SaveHelpers, HtmlTextRuns)
{
  struct Case {
    const char16_t* Text;
    THtmlTextOptions Options;
    const char* CharRefs;
    const char* UTF8;
  } cases[] = {
      {u"a  b", {}, "a &nbsp;b", "a &nbsp;b"},
      {u" a", {.FromNewLine = true}, "&nbsp;a", "&nbsp;a"},
      {u"a ", {.LineEnd = true}, "a&nbsp;", "a&nbsp;"},
      {u"a  b", {.NbspForRuns = false}, "a  b", "a  b"},
      {u"<\"'&>", {}, "&lt;\"'&amp;&gt;", "&lt;\"'&amp;&gt;"},
      {u"\"'", {.EscapeQuotes = true}, "&quot;&apos;", "&quot;&apos;"},
      {u"\u00E9\u00A0\x01", {}, "&#233;&nbsp;?", "\xC3\xA9&nbsp;\x01"},
      {u"\U0001F600", {}, "&#128512;", "\xF0\x9F\x98\x80"},
      {u"a\xD800" u"b\xDC00", {}, "ab", "a\xEF\xBF\xBD" "b\xEF\xBF\xBD"},
      {u"<b>\u00E9", {.IsHTMLCode = true}, "<b>&#233;", "<b>\xC3\xA9"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextToHtmlWithCharRefs(c.Text, c.Options), c.CharRefs);
    EXPECT_EQ(TextToHtmlUTF8(c.Text, c.Options), c.UTF8);
  }
}

TEST(SaveHelpers, FileParts)
{
  EXPECT_EQ(GetFileFolder(u"C:\\a\\b.png"), u"C:\\a\\");
  EXPECT_EQ(GetFileNamePart(u"C:\\a\\b.png"), u"b.png");
  EXPECT_EQ(GetFileNamePart(u"b.png"), u"b.png");
  EXPECT_EQ(GetPathWithoutRoot(u"C:\\a\\b.png"), u"\\a\\");
  EXPECT_EQ(GetPathWithoutRoot(u"http://h/x/y.png"), u"/x/");
}

TEST(TextSaveHelpers, PicturePrimitives)
{
  const std::string png = "\x89PNG\r\n\x1a\n" + std::string("\0\0\0\x0dIHDR\0\0\0\x02\0\0\0\x03", 16) + std::string(40, '\0');
  const auto g = LoadGraphicFromData(png);
  ASSERT_TRUE(g);
  EXPECT_EQ(GraphicToBytes(g.get()), png);
  EXPECT_EQ(GraphicToHex(nullptr), "");
  EXPECT_EQ(CreateGraphicFromHex(GraphicToHex(g.get()))->Height, 3);
  EXPECT_EQ(CreateGraphicFromHex("8"), nullptr);
  std::string block;
  WriteGraphicWithSize(block, g.get());
  WriteStreamWithSize(block, "tail");
  std::string_view p = block;
  EXPECT_EQ(CreateGraphicWithSize(p)->Width, 2);
  EXPECT_EQ(p, std::string_view("\x04\0\0\0tail", 8));
  // a length beyond the data reads nothing and consumes nothing
  std::string_view bad("\xFF\xFF\xFF\x7F" "abc", 7);
  EXPECT_EQ(CreateGraphicWithSize(bad), nullptr);
  EXPECT_EQ(bad.size(), 7u);
}
