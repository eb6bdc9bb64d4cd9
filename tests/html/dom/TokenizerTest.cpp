/*
 * Runs THTMLTokenizer over short inputs and compares the whole token sequence, or one token picked
 * by index, with the expected type and name. A shared helper builds the tokenizer, sets its mode
 * and drains it, so an error raised halfway reaches the test as an exception. The last tests check
 * the entity tables in both directions: name to code point, which decoding needs, and code point
 * to name.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "Common/xUnicode.h"
#include "html/dom/htEntities.h"
#include "html/dom/htTokenizer.h"
#include "support/ToolRun.h"

using namespace html;

namespace {

struct TTok {
  THTMLTokenType Type;
  String Name;
  bool operator==(const TTok&) const = default;
};

// Has to share a namespace with TTok, because gtest finds it by argument-dependent lookup when it
// prints a failed comparison.
std::ostream& operator<<(std::ostream& os, const TTok& t)
{
  return os << t.Type << ":" << qvx::StringToUtf8(t.Name);
}

std::vector<TTok> Tokens(StringView text, bool xml = false, bool caseSensitive = false)
{
  // XMLMode is a field and must be set before the first NextToken, while case sensitivity is fixed
  // in the constructor. Token is refilled by each call, so its type and name are copied out.
  THTMLTokenizer tokenizer{String(text), caseSensitive};
  tokenizer.XMLMode = xml;
  std::vector<TTok> result;
  while (tokenizer.NextToken(true)) result.push_back({tokenizer.Token.CType, tokenizer.Token.Name});
  return result;
}

// The decoded text of a lone text token.
String Text(StringView text)
{
  const std::vector<TTok> tokens = Tokens(text);
  // An ASSERT can't be used in a function that returns a value, so the return below guards against
  // an empty list itself.
  EXPECT_EQ(tokens.size(), 1u);
  return tokens.empty() ? String() : tokens[0].Name;
}

}  // namespace

// The nbsp reference is decoded even without its semicolon and with a letter behind it; copy
// without one stays as typed, as do unknown names. Numbers that are negative or above 10FFFF come
// out as blanks instead of failing.
TEST(Tokenizer, CharacterReferences)
{
  struct TCase {
    const char16_t* In;
    const char16_t* Out;
  } const cases[] = {
      {u"a &lt; b &amp; c", u"a < b & c"},
      {u"x&nbsp;y&nbspz", u"x\u00A0y\u00A0z"},
      {u"&unknown; x", u"&unknown; x"},
      {u"&copy 2024", u"&copy 2024"},
      {u"&copy; &eacute;&Eacute;", u"\u00A9 \u00E9\u00C9"},
      {u"&#65;&#x42;", u"AB"},
      {u"&#x1F600;", u"\U0001F600"},
      {u"&#x110000;|&#-1;", u"  |  "},
      {u"AT&T rocks", u"AT&T rocks"},
      {u"&quot;&gt;", u"\">"},
  };
  for (const TCase& c : cases) EXPECT_EQ(Text(c.In), String(c.Out)) << qvx::StringToUtf8(c.In);
  // Strings hold 16-bit units, so this code point takes two: 1F600 less 10000 is F600, whose upper
  // ten bits 3D give D83D and lower ten bits 200 give DE00.
  EXPECT_EQ(Text(u"&#x1F600;"), String(u"\xD83D\xDE00"));
  EXPECT_EQ(Text(u"&#X41;"), String(1, u'\0'));  // an upper-case X is no hexadecimal reference
}

TEST(Tokenizer, TagsAttributesAndText)
{
  // The opening tag name is lowered, but the attribute name and the closing tag name keep their
  // case, so matching DIV to div is left to the consumer. An unquoted value arrives as htIdent; a
  // quoted one as htString, without its quotes and with references decoded.
  const std::vector<TTok> expected = {
      {htTagStart, u"<"}, {htIdent, u"div"},   {htSpace, u""},    {htIdent, u"Class"},   {htEq, u"="},
      {htIdent, u"x"},    {htSpace, u""},      {htIdent, u"t"},   {htEq, u"="},          {htString, u"a'b&c"},
      {htTagEnd, u">"},   {htString, u" hi "}, {htTagStart, u"<"}, {htTagClose, u"/"},   {htIdent, u"DIV"},
      {htTagEnd, u">"}};
  EXPECT_EQ(Tokens(u"<DIV Class=x t=\"a'b&amp;c\"> hi </DIV>"), expected);
  // An unquoted a/b is one name; "/>" ends it.
  EXPECT_EQ(Tokens(u"<a h=a/b/>")[5], (TTok{htIdent, u"a/b"}));
  // Indexes 0 to 4 hold the bracket, a, the space, h and the equals sign, which puts the value at
  // 5 and the slash at 6.
  EXPECT_EQ(Tokens(u"<a h=a/b/>")[6], (TTok{htTagClose, u"/"}));
}

TEST(Tokenizer, CaseSensitiveTagNamesKeepTheirCase)
{
  EXPECT_EQ(Tokens(u"<DIV>", false, true)[1], (TTok{htIdent, u"DIV"}));
}

TEST(Tokenizer, CommentsDeclarationsAndInstructions)
{
  // The two dashes that open this comment also close it. Dashes inside a comment don't end it
  // unless the bracket follows, and an unclosed comment runs to the end of the input.
  EXPECT_EQ(Tokens(u"<!-->"), (std::vector<TTok>{{htComment, u""}}));
  EXPECT_EQ(Tokens(u"<!-- a -- b -->"), (std::vector<TTok>{{htComment, u" a -- b "}}));
  EXPECT_EQ(Tokens(u"<!-- open"), (std::vector<TTok>{{htComment, u" open"}}));
  EXPECT_EQ(Tokens(u"<![CDATA[x<y]]>z"), (std::vector<TTok>{{htCData, u"x<y"}, {htString, u"z"}}));
  EXPECT_EQ(Tokens(u"<!DOCTYPE html><!>x"), (std::vector<TTok>{{htCustom, u"DOCTYPE html"}, {htString, u"x"}}));
  EXPECT_EQ(Tokens(u"<?xml v?>"), (std::vector<TTok>{{htDirective, u"xml v"}}));
}

TEST(Tokenizer, LessThanThatStartsNoTag)
{
  EXPECT_EQ(Tokens(u"a < b"), (std::vector<TTok>{{htString, u"a "}, {htString, u"< b"}}));
  EXPECT_EQ(Tokens(u"<3"), (std::vector<TTok>{{htString, u"<3"}}));
  try {
    Tokens(u"a\n<3", true);
    FAIL() << "no error";
  } catch (const EHtmlParserException& e) {
    EXPECT_EQ(e.Message(), u"Invalid tag name 3. Line 1 position 3");
  }
}

TEST(Tokenizer, ScriptAndStyleContentIsOneRawToken)
{
  const std::vector<TTok> script = Tokens(u"<script>if (a<b) x();</script>");
  // The seven tokens are bracket, name, body, bracket, slash, name and bracket: the body token
  // takes the place of the one that would end the opening tag. XML mode does emit that token,
  // which moves the text to index 3 below.
  ASSERT_EQ(script.size(), 7u);
  EXPECT_EQ(script[2], (TTok{htScript, u"if (a<b) x();"}));
  EXPECT_EQ(script[3].Type, htTagStart);
  EXPECT_EQ(Tokens(u"<SCRIPT> <!-- x(); --> </SCRIPT>")[2], (TTok{htScript, u" x(); "}));
  EXPECT_EQ(Tokens(u"<style><!-- p{} --></style>")[2], (TTok{htStyle, u" p{} "}));
  // In XML mode script is an ordinary element.
  EXPECT_EQ(Tokens(u"<script>a<b/></script>", true)[3], (TTok{htString, u"a"}));
}

// The table holds the WHATWG names that end in ";" with their first code
// point, as python3's html.entities lists them.
TEST(Tokenizer, EntityTableMatchesTheStandardList)
{
  QVX_NEED_TOOL(qvx::testing::HaveTool("/usr/bin/python3"), "python3");
  // Some names stand for two code points, so only the first is printed, and the semicolon is cut
  // because FindEntity takes the bare name.
  const qvx::testing::TToolResult dump = qvx::testing::RunTool(
      "/usr/bin/python3 -c \"import html.entities as h\n"
      "for k, v in sorted(h.html5.items()):\n"
      "    if k.endswith(';'): print(k[:-1], ord(v[0]))\"");
  ASSERT_EQ(dump.ExitCode, 0);
  std::istringstream lines(dump.Output);
  std::string name;
  std::uint32_t value;
  std::size_t count = 0;
  const THtEntityDictionary& dictionary = THtEntityDictionary::Instance();
  while (lines >> name >> value) {
    const String key = qvx::Utf8ToString(name);
    EXPECT_EQ(dictionary.FindEntity(key.data(), key.size()), value) << name;
    ++count;
  }
  // Without this count, empty output would pass the loop unnoticed. Together with the table size
  // it also shows that the table has no names beyond the listed ones.
  EXPECT_EQ(count, 2125u);
  EXPECT_EQ(HtmlEntities().size(), 2125u);
}

// Several names can share a code point, so the order of the table decides which one is found.
// These choices match what the serializer tests expect, where the trade mark sign is written as
// TRADE and α and é stay as characters.
TEST(Tokenizer, ReverseEntityTableTakesTheFirstName)
{
  const THtEntityReverseDictionary& reverse = THtEntityReverseDictionary::Instance();
  ASSERT_NE(reverse.FindEntity(0x2122), nullptr);
  EXPECT_EQ(reverse.FindEntity(0x2122)->Name, u"TRADE");
  EXPECT_EQ(reverse.FindEntity(0x2192)->Name, u"rarr");
  EXPECT_EQ(reverse.FindEntity(0x20AC)->Name, u"euro");
  EXPECT_EQ(reverse.FindEntity(0x03B1), nullptr);  // Greek letters stay
  EXPECT_EQ(reverse.FindEntity(0x00E9), nullptr);  // below 256
}
