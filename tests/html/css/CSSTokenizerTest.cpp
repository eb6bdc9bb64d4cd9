#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Common/xUnicode.h"
#include "html/css/htCSSToken.h"
#include "html/css/htCSSTokenizer.h"
#include "support/ToolRun.h"

namespace {

using namespace html;
using qvx::String;
using qvx::StringToUtf8;
using qvx::Utf8ToString;

TCSSTokens Tokenize(const String& text)
{
  TCSSTokenizer tokenizer(text);
  TCSSTokens tokens;
  tokenizer.ReadAllTokens(tokens);
  return tokens;
}

const char* KindName(TCSSTokenType type)
{
  static const char* const kNames[] = {
      "unknown", "ident",  "at-keyword", "string", "block-start", "block-end", "hash",    "number",
      "percentage", "dimension", "uri", "cdo", "cdc", "comment", "function", "colon", "semicolon", "comma",
      "open-par", "close-par", "delim", "open-br", "close-br", "slash", "space",
  };
  return kNames[type];
}

// "kind Name" per token.
std::vector<std::string> Stream(const String& text)
{
  std::vector<std::string> lines;
  for (const TCSSToken& token : Tokenize(text)) lines.push_back(std::string(KindName(token.CType)) + " " + StringToUtf8(token.Name));
  return lines;
}

TEST(CSSTokenizer, SnippetsGiveTheirTokenStreams)
{
  struct TCase {
    const char* Text;
    std::vector<std::string> Tokens;
  } cases[] = {
      {"a{color:red}", {"ident a", "block-start {", "ident color", "colon :", "ident red", "block-end }"}},
      {"p.x > #main, [href] {}",
       {"ident p", "delim .", "ident x", "space  ", "delim >", "space  ", "hash main", "comma ,", "space  ", "open-br [",
        "ident href", "close-br ]", "space  ", "block-start {", "block-end }"}},
      {"@media print{}", {"at-keyword @media", "space  ", "ident print", "block-start {", "block-end }"}},
      {"Rgb(1,2)", {"function rgb", "open-par (", "number 1", "comma ,", "number 2", "close-par )"}},
      {"url( 'a b.png' ) URL(x) url()", {"uri a b.png", "space  ", "uri x", "space  ", "uri ", "close-par )"}},
      {"url(  c.png  );", {"uri c.png", "semicolon ;"}},
      {"'it''s' \"a'b\"", {"string it", "string s", "space  ", "string a'b"}},
      {"/* note */a/b", {"comment  note ", "ident a", "slash /", "ident b"}},
      {"x!important", {"ident x", "delim !", "ident important"}},
      {"-webkit-box --v _u", {"ident -webkit-box", "space  ", "ident --v", "space  ", "ident _u"}},
      {"<!-- -->", {"delim <", "delim !", "ident --", "space  ", "ident --", "delim >"}},
      {".caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xC2\xB5", {"delim .", "ident caf\xC3\xA9", "space  ", "ident \xE6\x97\xA5\xE6\x9C\xAC", "space  ", "ident \xC2\xB5"}},
      {"\x7F", {"delim \x7F"}},
      {"12ab34 #12ab34", {"ident 12ab34", "space  ", "hash 12ab34"}},
      {"a\tb\r\nc", {"ident a", "space \t", "ident b", "space \r\n", "ident c"}},
      {"  \n x", {"ident x"}},
  };
  for (const TCase& c : cases) EXPECT_EQ(Stream(Utf8ToString(c.Text)), c.Tokens) << c.Text;
}

TEST(CSSTokenizer, NumbersCarryValueAndUnit)
{
  struct TCase {
    const char* Text;
    TCSSTokenType Type;
    float Value;
    TMeasureUnit Unit;
    const char* Name;
  } cases[] = {
      {"12px", ctDimension, 12, muPX, "12px"},     {"12PX", ctDimension, 12, muPX, "12PX"},
      {"50%", ctPercentage, 50, muPercent, "50%"}, {"50 %", ctPercentage, 50, muPercent, "50 %"},
      {"3em", ctDimension, 3, muEM, "3em"},         {"1.5", ctNumber, 1.5f, muNone, "1.5"},
      {"-2", ctNumber, -2, muNone, "-2"},           {".5", ctNumber, 0.5f, muNone, ".5"},
      {"-.5rem", ctDimension, -0.5f, muREM, "-.5rem"}, {"2cm", ctDimension, 2, muCM, "2cm"},
      {"45deg", ctDimension, 45, muDeg, "45deg"},   {"3s", ctDimension, 3, muS, "3s"},
      {"3sec", ctDimension, 3, muS, "3sec"},        {"10vw", ctDimension, 10, muVW, "10vw"},
      {"10vmin", ctDimension, 10, muVH, "10vmin"},  {"2in", ctDimension, 2, muIN, "2in"},
      {"1e3", ctNumber, 1000, muNone, "1e3"},       {"5ms", ctDimension, 5, muMS, "5ms"},
      {"2ex", ctDimension, 2, muEX, "2ex"},         {"1pc", ctDimension, 1, muPC, "1pc"},
      {"9pt", ctDimension, 9, muPt, "9pt"},         {"4mm", ctDimension, 4, muMM, "4mm"},
      // cm, em and in only as whole units; otherwise a hex-like word.
      {"2emx", ctIdent, 0, muNone, "2e"},           {"12ab34", ctIdent, 0, muNone, "12ab34"},
      {"1000000000000000000000000000000000000000", ctNumber, 0, muNone, "1000000000000000000000000000000000000000"},
  };
  for (const TCase& c : cases) {
    const TCSSTokens tokens = Tokenize(Utf8ToString(c.Text));
    ASSERT_FALSE(tokens.empty()) << c.Text;
    EXPECT_EQ(tokens[0].CType, c.Type) << c.Text;
    EXPECT_FLOAT_EQ(tokens[0].AsFloat, c.Value) << c.Text;
    EXPECT_EQ(tokens[0].MUnit, c.Unit) << c.Text;
    EXPECT_EQ(StringToUtf8(tokens[0].Name), c.Name) << c.Text;
  }
}

TEST(CSSTokenizer, PositionsAreOneBasedAndCoverTheText)
{
  const TCSSTokens tokens = Tokenize(u"  ab {x:1px}");
  ASSERT_EQ(tokens.size(), 7u);
  EXPECT_EQ(tokens[0].StartPos, 3u);  // after the skipped leading blanks
  EXPECT_EQ(tokens[0].EndPos, 4u);
  EXPECT_EQ(tokens[2].StartPos, 6u);  // "{"
  EXPECT_EQ(tokens[2].EndPos, 6u);
  EXPECT_EQ(tokens[5].StartPos, 9u);  // "1px"
  EXPECT_EQ(tokens[5].EndPos, 11u);
}

TEST(CSSTokenizer, EscapesResolveToCodePoints)
{
  struct TCase {
    String Text;
    TCSSTokenType Type;
    String Name;
  } cases[] = {
      {u"\\41 B", ctIdent, u"AB"},
      {u"\\1F600", ctIdent, u"\U0001F600"},
      {u"a\\:b", ctIdent, u"a:b"},
      {u"a\\\r\nb", ctIdent, u"ab"},
      {u"'a\\'b\\\nc'", ctString, u"a'bc"},
      {u"'\\26 x'", ctString, u"&x"},
      {u"#\\31 a", ctHash, u"1a"},
      // Code points no text may hold become U+FFFD.
      {u"\\0 x", ctIdent, u"\uFFFDx"},
      {u"\\D800", ctIdent, u"\uFFFD"},
      {u"\\110000", ctIdent, u"\uFFFD"},
  };
  for (const TCase& c : cases) {
    const TCSSTokens tokens = Tokenize(c.Text);
    ASSERT_EQ(tokens.size(), 1u) << StringToUtf8(c.Text);
    EXPECT_EQ(tokens[0].CType, c.Type) << StringToUtf8(c.Text);
    EXPECT_EQ(tokens[0].Name, c.Name) << StringToUtf8(c.Text);
  }
}

// Unterminated and cut-off constructs end at the end of the text (or of the
// line, for strings); every token consumes something, so the stream ends.
TEST(CSSTokenizer, MalformedInputEndsCleanly)
{
  struct TCase {
    const char* Text;
    std::vector<std::string> Tokens;
  } cases[] = {
      {"'abc", {"string abc"}},
      {"'abc\nb{}", {"string abc", "space \n", "ident b", "block-start {", "block-end }"}},
      {"'abc\\", {"string abc"}},
      {"/* open", {"comment  open"}},
      {"url(x", {"uri x"}},
      {"url('x", {"uri x"}},
      {"a\\", {"ident a"}},
      {"#", {"delim #"}},
      {"# x", {"delim #", "space  ", "ident x"}},
      {"@", {"at-keyword @"}},
      {"-", {"ident -"}},
      {"-.", {"ident -", "delim ."}},
      {"\\\n", {"space "}},
      {"5 ", {"number 5", "space  "}},
  };
  for (const TCase& c : cases) EXPECT_EQ(Stream(Utf8ToString(c.Text)), c.Tokens) << c.Text;
}

TEST(CSSTokenizer, EveryTokenAdvancesWithinTheText)
{
  String text = u"a{b:url(";
  for (char16_t c = 1; c < 300; ++c) text += c;
  text += u")'\\\"/*";
  TCSSTokenizer tokenizer(text);
  std::size_t last = 0;
  while (tokenizer.NextToken()) {
    const TCSSToken& token = tokenizer.Token();
    EXPECT_EQ(token.StartPos, last + 1);
    EXPECT_GE(token.EndPos, token.StartPos);
    last = token.EndPos;
  }
  EXPECT_EQ(last, text.size());
  EXPECT_TRUE(tokenizer.Eof());
}

TEST(CSSTokenizer, NulEndsTheText)
{
  TCSSTokenizer tokenizer(String(u"a b\0c", 5));
  EXPECT_TRUE(tokenizer.NextToken());
  EXPECT_TRUE(tokenizer.NextToken());
  EXPECT_TRUE(tokenizer.NextToken());
  EXPECT_EQ(tokenizer.Token().Name, u"b");
  EXPECT_FALSE(tokenizer.NextToken());
  EXPECT_TRUE(tokenizer.Eof());
  EXPECT_EQ(tokenizer.Token().Name, u"b");  // left as it was
}

TEST(CSSTokenSequence, WalksAndReportsPositions)
{
  const TCSSTokens tokens = Tokenize(u"a b");
  TCSSTokenSequence cursor;
  cursor.Init(tokens);
  ASSERT_NE(cursor.T(), nullptr);
  EXPECT_EQ(cursor.T()->Name, u"a");
  EXPECT_TRUE(cursor.Next(2));
  EXPECT_EQ(cursor.T()->Name, u"b");
  EXPECT_EQ(cursor.Position(), 2u);
  EXPECT_FALSE(cursor.Next());
  EXPECT_TRUE(cursor.Eof());
  EXPECT_EQ(cursor.T(), nullptr);
  EXPECT_EQ(cursor.Position(), 2u);

  const TCSSTokens none;
  TCSSTokenSequence empty;
  empty.Init(none);
  EXPECT_TRUE(empty.Eof());
  EXPECT_EQ(empty.Position(), 0u);
}

TEST(CSSTokenSequence, InitStoreKeepsTheTokensAlive)
{
  TCSSTokenSequence cursor;
  {
    auto tokens = std::make_shared<TCSSTokens>(Tokenize(u"x"));
    cursor.InitStore(tokens);
  }
  ASSERT_EQ(cursor.Count(), 1u);
  EXPECT_EQ(cursor.T()->Name, u"x");
}

// The oracle's line format: kind and value, numbers by value and unit.
std::string Escaped(const String& value)
{
  std::string out;
  for (char c : StringToUtf8(value)) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else out += c;
  }
  return out;
}

std::string OracleLine(const TCSSToken& token)
{
  char number[64];
  std::snprintf(number, sizeof number, "%g", static_cast<double>(token.AsFloat));
  switch (token.CType) {
    case ctAtKeyword: return "at-keyword " + Escaped(token.Name.substr(1));
    case ctURI: return "url " + Escaped(token.Name);
    case ctNumber: return std::string("number ") + number;
    case ctPercentage: return std::string("percentage ") + number;
    case ctDimension: {
      std::size_t unit = token.Name.size();
      while (unit > 0 && ((token.Name[unit - 1] | 0x20) >= u'a' && (token.Name[unit - 1] | 0x20) <= u'z')) --unit;
      return std::string("dimension ") + number + " " + Escaped(qvx::AsciiLower(token.Name.substr(unit)));
    }
    default: return std::string(KindName(token.CType)) + " " + Escaped(token.Name);
  }
}

class CSSTokenizerOracle : public qvx::testing::TTempFolderTest {};

// Our tokens against tinycss2's, for sheets whose tokens both readers know.
TEST_F(CSSTokenizerOracle, MatchesTinycss2)
{
  QVX_NEED_TOOL(qvx::testing::RunTool("/usr/bin/python3 -c 'import tinycss2' 2>/dev/null").ExitCode == 0,
                "python3-tinycss2");
  const char* const sheets[] = {
      "body{margin:0;padding:8px 4px}",
      "p.note > a:hover, #main [href^='http'] { color: #c0c0c0 !important }",
      "@media screen and (max-width: 600px) { .a { width: 50% } }",
      "@import url(\"print.css\") print;\n@charset 'utf-8';",
      "div{background:url(img/a.png) no-repeat;font:12pt/1.5 Arial, 'Times New Roman'}",
      "a{width:calc(100% + 2em);transform:rotate(45deg) scale(1.5)}",
      "/* header */h1{font-size:2em}/**/h2{font-size:1.5em}",
      "a{color:rgba(0,0,0,.5);margin:-2px -.5em}",
      "li::before{content:\"\\201C\";counter-increment:item}",
      "@font-face{font-family:x;src:url( 'f.woff' ) format('woff')}",
      "a{transition:opacity 0.3s, color 200ms ease-in}",
      "\xC3\xA9l\xC3\xA9ment\t{\n  color : red ;\n}",
      "x{a:1e3;b:10vw;c:-webkit-linear-gradient(top,#fff,#000)}",
      ".a\\:b, .\\31 23 { --custom: 4 }",
  };
  std::string file;
  for (const char* sheet : sheets) {
    if (!file.empty()) file += '\0';
    file += sheet;
  }
  const std::string path = PathOf("sheets.css");
  std::ofstream(path, std::ios::binary) << file;
  const qvx::testing::TToolResult dump = qvx::testing::RunTool(
      "/usr/bin/python3 " + qvx::testing::Quoted(qvx::testing::FixturePath("css/css_tokens.py")) + " " +
      qvx::testing::Quoted(path));
  ASSERT_EQ(dump.ExitCode, 0);
  std::istringstream lines(dump.Output);
  for (const char* sheet : sheets) {
    std::vector<std::string> expected;
    for (std::string line; std::getline(lines, line) && line != "end";) expected.push_back(line);
    std::vector<std::string> ours;
    for (const TCSSToken& token : Tokenize(Utf8ToString(sheet))) ours.push_back(OracleLine(token));
    EXPECT_EQ(ours, expected) << sheet;
  }
}

}  // namespace
