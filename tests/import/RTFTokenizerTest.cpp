#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "Common/xUnicode.h"
#include "import/htRTFTokenizer.h"
#include "support/Linearity.h"
#include "import/htRTFProcessor.h"

namespace {

using namespace html;

struct TToken {
  TRTFTokenKind Kind;
  String Text;
  std::int32_t Param;
  std::string Rest;  // the bytes after the token
};

TToken Token(const TRTFTokenizer& t)
{
  return {t.Kind, t.Text, t.Param, t.Data.substr(t.Cur)};
}

// The bytes start with a backslash.
TToken ReadControlToken(const std::string& Bytes, std::int32_t SkipCount = 1)
{
  TRTFTokenizer t(Bytes);
  t.SkipCount = SkipCount;
  t.ReadControlWord();
  return Token(t);
}

// The paragraphs' texts the importer's loop reads from the bytes.
std::vector<String> ImportedParagraphs(const std::string& Rtf)
{
  struct TDocument : html::THtOfficeDocument {
    bool OpenContainer() override { return true; }
  } document;
  html::TRTFProcessor processor{document, Rtf};
  processor.Parse();
  std::vector<String> texts;
  for (const auto& para : processor.Main.Paras) texts.push_back(para->Text);
  return texts;
}

TToken ReadTextToken(const std::string& Bytes, const TRTFFont* Font = nullptr, int CodePage = 0)
{
  TRTFTokenizer t(Bytes);
  t.Font = Font;
  t.CodePage = CodePage;
  t.ReadText();
  return Token(t);
}

TEST(RTFTokenizer, UnicodeEscapes)
{
  struct TCase {
    std::string Input;
    std::int32_t SkipCount;
    char16_t Char;
    std::string Rest;
  };
  const TCase cases[] = {
      {"\\u8220?x", 1, u'\u201C', "x"},
      {"\\u8220?x", 0, u'\u201C', "?x"},
      {"\\u-3913?", 1, 0xF0B7, ""},
      {"\\u8220\\'93x", 1, u'\u201C', "x"},
      {"\\u8220\\par x", 1, u'\u201C', "x"},
      {"\\u8220\\par-12 x", 1, u'\u201C', "x"},
      {"\\u8220\\~x", 1, u'\u201C', "x"},
      {"\\u8220 ab", 2, u'\u201C', ""},
      {"\\u-32768 x", 0, 0x8000, "x"},
      {"\\u65535 x", 0, 0xFFFF, "x"},
      // Outside one UTF-16 unit, signed or not.
      {"\\u65536?", 1, 0xFFFD, ""},
      {"\\u-32769?", 1, 0xFFFD, ""},
      {"\\u99999999999999999999?", 1, 0xFFFD, ""},
      {"\\u ?", 1, 0xFFFD, ""},
      // The fallback never takes a group start or end.
      {"\\u65{\\b x}", 5, u'A', "{\\b x}"},
      {"\\u65 ab}c", INT32_MAX, u'A', "}c"},
      {"\\u65\\{x", 1, u'A', "x"},
      {"\\u65\\'9", 1, u'A', ""},
      {"\\u65\\'9{", 1, u'A', "{"},
  };
  for (const TCase& c : cases) {
    const TToken token = ReadControlToken(c.Input, c.SkipCount);
    EXPECT_EQ(token.Kind, rtkEscapedText) << c.Input;
    EXPECT_EQ(token.Text, String(1, c.Char)) << c.Input;
    EXPECT_EQ(token.Rest, c.Rest) << c.Input;
  }
}

TEST(RTFTokenizer, ControlWordsAndSymbols)
{
  struct TCase {
    std::string Input;
    TRTFTokenKind Kind;
    String Text;
    std::int32_t Param;
    std::string Rest;
  };
  const TCase cases[] = {
      {"\\par", rtkControlWord, u"par", -1, ""},
      {"\\par x", rtkControlWord, u"par", -1, "x"},
      {"\\par  x", rtkControlWord, u"par", -1, " x"},
      {"\\fs24 x", rtkControlWord, u"fs", 24, "x"},
      {"\\li-360\\b", rtkControlWord, u"li", -360, "\\b"},
      {"\\li- x", rtkControlWord, u"li", 0, "x"},
      {"\\b0x", rtkControlWord, u"b", 0, "x"},
      {"\\li99999999999999999999 x", rtkControlWord, u"li", INT32_MAX, "x"},
      {"\\li-99999999999999999999 x", rtkControlWord, u"li", -INT32_MAX, "x"},
      // \u with nothing after it is left as a word.
      {"\\u8220", rtkControlWord, u"u", 8220, ""},
      {"\\*\\x", rtkControlSymbol, u"*", -1, "\\x"},
      {"\\~ x", rtkControlSymbol, u"~", -1, "x"},
      {"\\\r\nx", rtkControlSymbol, u"\r", -1, "\nx"},
      {"\\", rtkControlSymbol, u"", -1, ""},
  };
  for (const TCase& c : cases) {
    const TToken token = ReadControlToken(c.Input);
    EXPECT_EQ(token.Kind, c.Kind) << c.Input;
    EXPECT_EQ(token.Text, c.Text) << c.Input;
    EXPECT_EQ(token.Param, c.Param) << c.Input;
    EXPECT_EQ(token.Rest, c.Rest) << c.Input;
  }
}

TEST(RTFTokenizer, NumbersSaturate)
{
  TRTFTokenizer t("+123x");
  EXPECT_EQ(t.ReadNumber(), 123);
  EXPECT_EQ(t.Cur, 4u);
  TRTFTokenizer huge(std::string(100000, '9') + "x");
  EXPECT_EQ(huge.ReadNumber(), INT32_MAX);
  EXPECT_EQ(huge.Cur, 100000u);
}

TEST(RTFTokenizer, TextAndEscapes)
{
  struct TCase {
    std::string Input;
    TRTFTokenKind Kind;
    String Text;
    std::string Rest;
  };
  const TCase cases[] = {
      {"plain text", rtkText, u"plain text", ""},
      {"abc\\b x", rtkText, u"abc", "\\b x"},
      {"abc{x", rtkText, u"abc", "{x"},
      {"abc}x", rtkText, u"abc", "}x"},
      {std::string("ab\0cd", 5), rtkText, u"ab", "cd"},
      {"ab\r\ncd\nef\n\ngh\rij", rtkText, u"abcdefghij", ""},
      {"\\~", rtkText, u"\u00A0", ""},
      {"a\\_b\\-c", rtkText, u"a-b-c", ""},
      {"\\{\\}\\\\\\|\\:\\*", rtkText, u"{}\\|:*", ""},
      {"\\'E9", rtkEscapedText, u"\u00E9", ""},
      {"\\'e9", rtkEscapedText, u"\u00E9", ""},
      {"\\'e9\\'E9x", rtkEscapedText, u"\u00E9\u00E9x", ""},
      {"\\'41 b", rtkEscapedText, u"A b", ""},
      // Cut escapes end at the end of the data; a digit alone gives nothing.
      {"\\'e", rtkEscapedText, u"", ""},
      {"\\'", rtkEscapedText, u"", ""},
      {"\\'4zz", rtkEscapedText, u"zz", ""},
      {"x\\", rtkText, u"x", "\\"},
  };
  for (const TCase& c : cases) {
    const TToken token = ReadTextToken(c.Input);
    EXPECT_EQ(token.Kind, c.Kind) << c.Input;
    EXPECT_EQ(token.Text, c.Text) << c.Input;
    EXPECT_EQ(token.Rest, c.Rest) << c.Input;
  }
}

TEST(RTFTokenizer, CodePages)
{
  const TRTFFont symbol{u"Symbol", kRTFSymbolCodePage};
  const TRTFFont cyrillic{u"Times", 1251};
  const TRTFFont none{u"Arial", 0};
  const TRTFFont unusable{u"Osaka", 10001};
  struct TCase {
    std::string Input;
    const TRTFFont* Font;
    int DocCodePage;
    String Text;
  };
  const TCase cases[] = {
      {"\\'61\\'b7", &symbol, 0, u"\u03B1\u2022"},
      {"a\xb7", &symbol, 0, u"\u03B1\u2022"},
      {"a\xb7", &symbol, 1252, u"\u03B1\u2022"},
      {"\\'e9", &cyrillic, 1252, u"\u0439"},
      {"\xe9", &cyrillic, 1252, u"\u0439"},
      {"\\'e9", &none, 1251, u"\u0439"},
      {"\xe9", nullptr, 1251, u"\u0439"},
      // Neither a font nor a document code page: the fallback code page.
      {"\x93q\x94", nullptr, 0, u"\u201Cq\u201D"},
      {"\\'93", nullptr, 0, u"\u201C"},
      // A code page that cannot be decoded reads as the fallback one too.
      {"\x93", &unusable, 0, u"\u201C"},
      {"\\'93", nullptr, 10001, u"\u201C"},
      {"plain", &symbol, 0, u"\u03C0\u03BB\u03B1\u03B9\u03BD"},
  };
  for (const TCase& c : cases) EXPECT_EQ(ReadTextToken(c.Input, c.Font, c.DocCodePage).Text, c.Text) << c.Input;
  // A Symbol font chosen by \f from the font table decodes its text, whatever
  // charset the table gives it, and the font before it comes back after its group.
  for (const char* charset : {"\\fcharset2", "\\fcharset0", ""}) {
    const std::string rtf = std::string("{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f3") + charset +
                            " Symbol;}}\\f0 {\\f3 \\'61b\\'b7}\\'e9\\par}";
    const std::vector<String> paras = ImportedParagraphs(rtf);
    ASSERT_EQ(paras.size(), 1u) << rtf;
    EXPECT_NE(paras[0].find(u"\u03B1\u03B2\u2022"), String::npos) << rtf;
    EXPECT_NE(paras[0].find(u"\u00E9"), String::npos) << rtf;
  }
}

TEST(RTFTokenizer, LongHexRunIsOneToken)
{
  std::string bytes;
  for (int i = 0; i < 262144; ++i) bytes += "\\'ff";
  const TToken token = ReadTextToken(bytes, nullptr, 28591);
  EXPECT_EQ(token.Kind, rtkEscapedText);
  EXPECT_EQ(token.Text, String(262144, u'\u00FF'));
  EXPECT_EQ(token.Rest, "");
}

}  // namespace

namespace {

// Text runs, escapes, \u fallbacks, styled groups, encapsulated HTML and text
// boxes, read by the importer's loop: the work grows with the bytes alone.
TEST(RTFTokenizer, ReadingIsLinear)
{
  const std::string unit =
      "Words {\\b bold} caf\\'e9 \\u8220?q\\u8221? {\\*\\htmltag <br>}"
      "{\\shp{\\*\\shpinst\\shpleft15 box\\par two}}\\par\r\n";
  EXPECT_TRUE(qvx::testing::GrowsLinearly(
      [&](int n) {
        std::string rtf = "{\\rtf1";
        for (int i = 0; i < n; ++i) rtf += unit;
        // The text with its HTML, the text box and the paragraph its \par closes.
        EXPECT_EQ(ImportedParagraphs(rtf + "}").size(), static_cast<std::size_t>(3 * n));
      },
      200, 4));
}

}  // namespace
