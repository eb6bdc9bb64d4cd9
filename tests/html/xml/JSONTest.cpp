/*
 * Checks a JSON tokenizer and the name/value reader built on top of it. Two helpers run a text
 * through the tokenizer to its end and give back either the tokens or the message of the exception
 * that stopped it. The parser tests step the tokenizer onto a token first, then ask for the pair
 * that starts there.
 */
#include <gtest/gtest.h>

#include "html/xml/htJSON.h"

using namespace html;

namespace {

// The tokens of a text, whitespace skipped, as "type:text" pairs.
std::vector<std::pair<THtJSONTokenType, String>> Tokens(StringView text)
{
  std::vector<std::pair<THtJSONTokenType, String>> result;
  THtJSONTokenizer t(text);
  while (t.NextNSToken()) result.emplace_back(t.Token().TokenType, t.Token().Text);
  return result;
}

// The tokens are thrown away here; a text that reads to its end without an exception answers "no
// error".
String ErrorOf(StringView text)
{
  try {
    Tokens(text);
  } catch (const EHtJSONParserException& e) {
    return e.Message();
  }
  return u"no error";
}

}  // namespace

TEST(JSONTokenizer, ClassifiesTokens)
{
  using P = std::pair<THtJSONTokenType, String>;
  // Literals are case-sensitive: true and null are values, while True is unknown. Hyphens, digits
  // and underscores may continue an identifier.
  const std::vector<P> expected = {
      {jtObjectStart, u"{"}, {jtString, u"a b"}, {jtColon, u":"},    {jtArrayStart, u"["}, {jtValue, u"true"},
      {jtComma, u","},       {jtValue, u"null"}, {jtComma, u","},    {jtUnknown, u"True"}, {jtComma, u","},
      {jtIdent, u"x-1_y"},   {jtComma, u","},    {jtUnknown, u"$z"}, {jtArrayEnd, u"]"},   {jtObjectEnd, u"}"}};
  EXPECT_EQ(Tokens(u"  {\"a b\" : [true,null, True ,x-1_y,$z]}"), expected);
}

TEST(JSONTokenizer, ReadsNumbersWithValueAndText)
{
  THtJSONTokenizer t(u"-1.5e3 7 .25");
  // A number token keeps its spelling beside its value, so -1.5e3 reads as -1500 but is still
  // written the same way.
  const std::pair<const char16_t*, double> cases[] = {{u"-1.5e3", -1500}, {u"7", 7}, {u".25", 0.25}};
  for (const auto& [text, value] : cases) {
    ASSERT_TRUE(t.NextNSToken());
    EXPECT_EQ(t.Token().TokenType, jtNumber);
    EXPECT_EQ(t.Token().Text, text);
    EXPECT_DOUBLE_EQ(t.Token().Number, value);
  }
  EXPECT_FALSE(t.NextNSToken());
  EXPECT_TRUE(t.Eof());
}

TEST(JSONTokenizer, TokenIndexesAreZeroBased)
{
  THtJSONTokenizer t(u" [\"ab\"]");
  ASSERT_TRUE(t.NextToken());
  // The blank takes index 0 and the bracket index 1. The string runs from 2 to 6 with its quotes,
  // as the end index is one past the last character.
  EXPECT_EQ(t.Token().StartIndex, 1u);
  EXPECT_EQ(t.Token().EndIndex, 2u);
  ASSERT_TRUE(t.NextToken());
  EXPECT_EQ(t.Token().StartIndex, 2u);
  EXPECT_EQ(t.Token().EndIndex, 6u);
}

TEST(JSONTokenizer, DecodesStringEscapesAndQuotes)
{
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {uR"("\u00e9\xE9")", u"éé"},
      {uR"("a\"b\/c\\d")", u"a\"b/c\\d"},
      {uR"("\b\f\n\r\t")", u"\b\f\n\r\t"},
      {uR"('it"s')", u"it\"s"},
      {uR"("it's")", u"it's"},
      {uR"("\uD83D\uDE00")", u"\U0001F600"},
  };
  for (const auto& [text, decoded] : cases) {
    const auto tokens = Tokens(text);
    ASSERT_EQ(tokens.size(), 1u) << qvx::StringView(text).size();
    EXPECT_EQ(tokens[0].first, jtString);
    EXPECT_EQ(tokens[0].second, decoded);
  }
}

TEST(JSONTokenizer, ReportsMalformedInput)
{
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"\"ab\\ncd\tx\"", u"Unescaped control symbol #9 in cd"},
      {u"\"abc\tx\"", u"Unescaped control symbol #9 in abc"},
      {u"\n\"\\u00e\"", u"Incorrect unicode escape at line 2"},
      {u"\"\\q\"", u"Incorrect unicode escape at line 1"},
      {u"\"\\x4\"", u"Incorrect unicode escape at line 1"},
      {u"\"abc", u"Unterminated string"},
      {u"'abc\"", u"Unterminated string"},
      {u"-", u"Invalid number - at line 1"},
      {u"1e+", u"Invalid number 1e+ at line 1"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(ErrorOf(text), message);
}

TEST(JSONTokenizer, ReadsLineComment)
{
  THtJSONTokenizer t(u"// note\r\n1");
  // The comment is read directly, without a NextToken before it; its text starts after the slashes
  // and stops before the line break.
  t.ReadComment();
  EXPECT_EQ(t.Token().TokenType, jtComment);
  EXPECT_EQ(t.Token().Text, u" note");
}

TEST(JSONParser, NameValueAnswersTheKindOfValue)
{
  // Strings, literals and bare words share the answer jtIdent. For a container the answer is its
  // opening token, and the text ends there because nothing further is read.
  const std::pair<const char16_t*, THtJSONTokenType> cases[] = {
      {u"\"a\" : \"x\"", jtIdent}, {u"'a':true", jtIdent},     {u"\"a\":x", jtIdent},
      {u"\"a\":{", jtObjectStart}, {u"\"a\":[", jtArrayStart}, {u"\"a\": 12", jtNumber},
      {u"a:1", jtNumber},  // a bare identifier is a name too; "A" is no identifier (below)
  };
  for (const auto& [text, kind] : cases) {
    THtJSONParser p(text);
    // NextNameValue starts at the current token, so the name has to be read before the call.
    ASSERT_TRUE(p.Tokenizer()->NextNSToken());
    EXPECT_EQ(p.NextNameValue(), kind) << static_cast<int>(kind);
    EXPECT_EQ(p.Name, u"a");
  }
}

TEST(JSONParser, NameValueErrors)
{
  // A missing colon is reported as a missing name, and a text that ends after the colon as a
  // missing value.
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"A:1", u"Name expected"},     {u"\"a\" 1", u"Name expected"}, {u"\"a\":}", u"Value expected"},
      {u"\"a\":", u"Value expected"}, {u"\"a\":,", u"Value expected"},
  };
  for (const auto& [text, message] : cases) {
    THtJSONParser p(text);
    ASSERT_TRUE(p.Tokenizer()->NextNSToken());
    try {
      p.NextNameValue();
      ADD_FAILURE() << "no error";
    } catch (const EHtJSONParserException& e) {
      EXPECT_EQ(e.Message(), message);
    }
  }
  // An empty text gets no tokenizer, so the pointer is null and must not be used unchecked.
  EXPECT_EQ(THtJSONParser(u"").Tokenizer(), nullptr);
}
