#include <gtest/gtest.h>

#include "richtext/RVColorMode.h"
#include "richtext/RVSymbolText.h"

using namespace richtext;

TEST(SymbolText, ToUnicodeByFont)
{
  struct Case {
    const char16_t* font;
    String text, expected;
  };
  const Case cases[] = {
      {u"Symbol", u"ab\uF0B7", u"\u03B1\u03B2\u2022"},
      {u"wingdings", u"J\uF0FC", u"\u263A\u2713"},
      {u"Wingdings", u"!", u"\U0001F589"},                 // above U+FFFF: a surrogate pair
      {u"Wingdings 3", u"\uF021", u"\u2B60"},
      {u"Webdings", u"a\uF161", u"\u2714"},               // characters beyond the symbol codes are dropped
      {u"Arial", u"a\uF0B7", u"a\uF0B7"},                 // other fonts unchanged
  };
  for (const Case& c : cases) EXPECT_EQ(FontTextToUnicode(c.text, c.font), c.expected) << std::string(c.text.begin(), c.text.end());
  EXPECT_EQ(AnsiFontTextToUnicode("a\xB7", u"Symbol"), u"\u03B1\u2022");
  EXPECT_EQ(AnsiFontTextToUnicode("a\xE9", u"Arial"), u"a\u00E9");
  EXPECT_EQ(UnicodeToAnsiKeepSymbolCodes(u"a\uF041\uF141\u00E9"), "aA\xE9");
}

TEST(SymbolText, PlainTextStandIns)
{
  const std::pair<String, std::string> wingdings[] = {
      {u"J", ":)"}, {u"L", ":("}, {u"\u00FE", "[v]"}, {u"\u00FD", "[x]"}, {u"\uF080", "(0)"}, {u"\uF08A", "(10)"},
      {u"\uF095", "(10)"}, {u"\u00E8", "<="}, {u"\u00D8", "->"}, {u"\u00F3", "<=>"}, {u"!", "?"},
  };
  for (const auto& [in, out] : wingdings) EXPECT_EQ(WingdingsTextToPlainText(in), out) << out;
  EXPECT_EQ(SymbolTextToPlainText(u"\u00AE\u00AC\u00B1\u00DE\u0061"), "-><-+/-=>?");
  EXPECT_EQ(ConvertSymbolFontText(u"J", true, u"Wingdings"), u":)");
  EXPECT_EQ(ConvertSymbolFontText(u"J", false, u"Wingdings"), u"\u263A");
  EXPECT_EQ(ConvertSymbolFontText(u"J", true, u"Webdings"), u"J");
  EXPECT_EQ(ConvertSymbolFontText(u"J", true, u"Arial"), u"J");
}

TEST(SymbolText, Html)
{
  EXPECT_EQ(AnsiSymbolTextToHtml("a\xB7" "1<\x01\xFF", false, false), "&alpha;&bull;1&lt;??");
  EXPECT_EQ(AnsiSymbolTextToHtml("\xE6'D", false, false), "&#9115;&ni;&Delta;");
  // spaces: "&nbsp;" before a space and, when asked, at the end
  EXPECT_EQ(AnsiSymbolTextToHtml("a  b ", true, true), "&alpha;&nbsp; &beta;&nbsp;");
  EXPECT_EQ(AnsiSymbolTextToHtml("a  b ", true, false), "&alpha;  &beta; ");
  EXPECT_EQ(AnsiSymbolFontTextToHtml("J&", false, TSymbolFont::Wingdings, false), "&#9786;&#128366;");
  EXPECT_EQ(AnsiSymbolFontTextToHtml(std::string(1, '\x01'), false, TSymbolFont::Wingdings, false), "&#61441;");
  EXPECT_EQ(SymbolTextToHtml(u"a", true, false, false), "\xCE\xB1");
  THtmlTextOptions options;
  EXPECT_EQ(TextToHtmlForFont(u"a", options, false, u"Symbol"), "&alpha;");
  EXPECT_EQ(TextToHtmlForFont(u"a<", options, false, u"Arial"), "a&lt;");
  EXPECT_EQ(QuoteHtmlAttrValue(u"x", rvhtmlvXHTML), u"\"x\"");
  EXPECT_EQ(QuoteHtmlAttrValue(u"\"x\"", rvhtmlvXHTML), u"\"x\"");
  EXPECT_EQ(QuoteHtmlAttrValue(u"x", rvhtmlvHTML), u"x");
}

TEST(ColorMode, ConversionsByMode)
{
  struct Case {
    TColor color;
    TRVColorMode mode;
    TColor text, back;
  };
  const Case cases[] = {
      {0x0000FF, rvcmColor, 0x0000FF, 0x0000FF},
      {clBtnFace, rvcmPrinterColor, 0xC0C0C0, 0xC0C0C0},
      {clWindowText, rvcmPrinterColor, 0x000000, 0x000000},
      {0x0000FF, rvcmGrayScale, 0x4D4D4D, 0x4D4D4D},  // round(0.3 × 255)
      {0xFFFFFF, rvcmBlackAndWhite, 0xFFFFFF, 0xFFFFFF},
      {0x00FF00, rvcmBlackOnWhite, 0x000000, 0xFFFFFF},
      {clNone, rvcmBlackAndWhite, clNone, clNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConvertColorByMode(c.color, c.mode), c.text) << std::hex << c.color << " " << c.mode;
    EXPECT_EQ(ConvertBackColorByMode(c.color, c.mode), c.back) << std::hex << c.color << " " << c.mode;
  }
  EXPECT_EQ(ColorToGrayLevel(0xFF0000), 28);
  EXPECT_EQ(ColorToRGBIf(clWindowText, false), clWindowText);
  EXPECT_EQ(ColorToRGBIf(clWindowText, true), 0u);
}

TEST(ColorMode, HlsAndScales)
{
  int h, l, s;
  ColorToHLS(0x0000FF, h, l, s);  // red
  EXPECT_EQ(h, 0);
  EXPECT_EQ(l, 120);
  EXPECT_EQ(s, 240);
  for (const TColor c : {0x0000FFu, 0x00FF00u, 0x123456u, 0x808080u, 0xFFFFFFu}) {
    ColorToHLS(c, h, l, s);
    const TColor back = HLSToColor(h, l, s);
    for (int shift : {0, 8, 16}) EXPECT_NEAR(int(back >> shift & 0xFF), int(c >> shift & 0xFF), 3) << std::hex << c;
  }
  EXPECT_EQ(ScaleColorLuminance(0x404040, 10), 0xFFFFFFu);  // capped at full luminance
  EXPECT_EQ(ScaleColorLuminance(0x808080, 0), 0u);
  const std::pair<int, int> bytes[] = {{0, 0}, {-5, 0}, {100000, 255}, {200000, 255}, {50000, 128}};
  for (const auto& [scale, byte] : bytes) EXPECT_EQ(ScaleToByte(scale), byte) << scale;
  EXPECT_EQ(ByteToScale(255), 100000);
  EXPECT_EQ(ByteToScale(0), 0);
}
