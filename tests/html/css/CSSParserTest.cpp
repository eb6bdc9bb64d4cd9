/*
 * Feeds style sheets and a bare declaration list to TCSSParser and checks what comes out.
 * ParseRule reads the next rule and says whether there was one; TakeSection then hands over its
 * section, with the selectors, the declarations as written in Values and the readable ones,
 * expanded, in CompiledValues. Tests that need only sections go through ParseSheet, while those
 * about imports, media sets or the keyframes name keep the parser, because they ask it for that
 * information. The last two tests give it broken text and very long blocks.
 */
#include <gtest/gtest.h>

#include "Common/xUnicode.h"
#include "html/css/htCSSParser.h"
#include "support/Linearity.h"

namespace html {
namespace {

// Collects sections until ParseRule finds no further rule. The parser ends with this function, so
// a test that wants anything else from it has to run its own loop.
std::vector<std::unique_ptr<TCSSSection>> ParseSheet(StringView text)
{
  // The braces are needed: TCSSParser parser(String(text)) would declare a function with a String
  // parameter named text.
  TCSSParser parser{String(text)};
  std::vector<std::unique_ptr<TCSSSection>> sections;
  while (parser.ParseRule()) sections.push_back(parser.TakeSection());
  return sections;
}

// "name:tokens" for each declaration, joined by "; ", tokens by blanks.
String Declarations(const TCSSValues& values)
{
  String text;
  for (const TCSSValue& value : values) {
    if (!text.empty()) text += u"; ";
    text += value.Name + u":";
    for (std::size_t i = 0; i < value.Tokens.size(); ++i) text += (i ? u" " : u"") + value.Tokens[i].Name;
    // The mark follows the last token without a blank, so an important red reads "color:red!".
    if (value.Important) text += u"!";
  }
  return text;
}

// The two lists differ when a value cannot be read: it stays in Values and is left out of
// Compiled.
struct TBlockCase {
  StringView Css;
  StringView Values;    // as written, after replacement
  StringView Compiled;  // CompiledValues
};

TEST(CSSParserTest, DeclarationsReplaceEarlierValidOnes)
{
  // Names are lowered but values keep their case, as COLOR:Red shows. A declaration is dropped
  // entirely when its name starts with "*", when the colon or the value is missing, or when "@"
  // turns up in the value; reading goes on after the next ";". A normal value after an important
  // one stays beside it in both lists, so whoever applies them has to heed Important.
  static constexpr TBlockCase kCases[] = {
      {u"a{color:red;color:blue}", u"color:blue", u"color:blue"},
      // A value that cannot be read never hides the valid one before it.
      {u"a{display:block;display:nonsense}", u"display:block; display:nonsense", u"display:block"},
      {u"a{color:red;color:nonsense}", u"color:red; color:nonsense", u"color:red"},
      {u"a{color:red;color:000000}", u"color:red; color:000000", u"color:red"},
      // font-weight keeps unknown words: numeric weights are read later.
      {u"a{font-weight:bold;font-weight:650}", u"font-weight:650", u"font-weight:650"},
      // A normal declaration does not replace an important one.
      {u"a{color:red!important;color:blue}", u"color:red!; color:blue", u"color:red!; color:blue"},
      {u"a{color:red;color:blue!important}", u"color:blue!", u"color:blue!"},
      // "disc" is the keyword; "disk" reads too.
      {u"ul{list-style-type:disc}", u"list-style-type:disc", u"list-style-type:disc"},
      {u"ul{list-style-type:disk}", u"list-style-type:disk", u"list-style-type:disk"},
      {u"a{*zoom:1;color:red}", u"color:red", u"color:red"},
      {u"a{color red;width:1px}", u"width:1px", u"width:1px"},
      {u"a{color:;width:1px}", u"width:1px", u"width:1px"},
      {u"a{color:red @x; width:1px}", u"width:1px", u"width:1px"},
      {u"a{color:/*c*/red}", u"color:red", u"color:red"},
      {u"a{COLOR:Red}", u"color:Red", u"color:Red"},
  };
  for (const TBlockCase& c : kCases) {
    const auto sections = ParseSheet(c.Css);
    ASSERT_EQ(sections.size(), 1u) << qvx::StringToUtf8(c.Css);
    EXPECT_EQ(Declarations(sections[0]->Values), c.Values) << qvx::StringToUtf8(c.Css);
    EXPECT_EQ(Declarations(sections[0]->CompiledValues), c.Compiled) << qvx::StringToUtf8(c.Css);
  }
}

TEST(CSSParserTest, ImportantForms)
{
  struct TImportantCase {
    StringView Css;
    bool Important;
    StringView Tokens;
  };
  // The mark is recognised in upper or lower case, with or without a blank before it. A blank
  // between "!" and the word leaves it as ordinary value text.
  static constexpr TImportantCase kCases[] = {
      {u"tr{padding:0 !important}", true, u"padding:0!"},
      {u"tr{padding: 0px!important}", true, u"padding:0px!"},
      {u"tr{padding: 0px !IMPORTANT}", true, u"padding:0px!"},
      {u"tr{padding: 0px ! important}", false, u"padding:0px   important"},
  };
  for (const TImportantCase& c : kCases) {
    const auto sections = ParseSheet(c.Css);
    ASSERT_EQ(sections[0]->Values.size(), 1u);
    EXPECT_EQ(sections[0]->Values[0].Important, c.Important) << qvx::StringToUtf8(c.Css);
    EXPECT_EQ(Declarations(sections[0]->Values), c.Tokens) << qvx::StringToUtf8(c.Css);
  }
}

TEST(CSSParserTest, DeclarationFields)
{
  const auto sections = ParseSheet(
      u"p{-webkit-box-shadow: 0 0 1px red; width: inherit; display: none; background: red; "
      u"frobnicate: 1; white-space: pre; position: absolute; margin-left: 2px}");
  const TCSSSection& p = *sections[0];
  const TCSSValue& prefixed = p.Values[0];
  EXPECT_TRUE(prefixed.Prefixed);
  EXPECT_EQ(prefixed.NameToken.Name, u"-webkit-box-shadow");
  // The lookup ignores case; the sheet spells the name width.
  const TCSSValue& width = *p.ItembyName(u"WIDTH");
  EXPECT_TRUE(width.Inherit);
  // Color does not hold colours alone: in the first token it also carries the inherit marker and,
  // for display below, the number of the keyword.
  EXPECT_EQ(width.Tokens[0].Color, kCSSInheritValue);
  EXPECT_EQ(p.ItembyName(u"display")->Tokens[0].Color, std::uint32_t(dsNone));
  EXPECT_EQ(p.ItembyName(u"display")->ApplyProc, ahDisplay);
  EXPECT_EQ(p.ItembyName(u"background")->ApplyProc, ahBackground);
  EXPECT_EQ(p.ItembyName(u"white-space")->ApplyProc, ahWhiteSpace);
  EXPECT_EQ(p.ItembyName(u"position")->ApplyProc, ahGeneric);
  EXPECT_EQ(p.ItembyName(u"margin-left")->ApplyProc, ahNone);
  EXPECT_EQ(p.ItembyName(u"frobnicate")->Prop->Id, cspUnknown);
  EXPECT_EQ(p.ItembyName(u"margin-left")->Measure.GetPx(), 2);
  // Only one length is given, so the second measure still has its initial flag.
  EXPECT_TRUE(p.ItembyName(u"margin-left")->Measure2.Flags.Has(mfInitial));
  // The value points back at its section, so the section must keep its address when it is taken
  // from the parser.
  EXPECT_EQ(p.ItembyName(u"margin-left")->Section, &p);
  // Neither prefixed nor unknown properties are compiled.
  EXPECT_EQ(p.CompiledValuebyName(u"-webkit-box-shadow").size(), 0u);
  EXPECT_EQ(p.CompiledValuebyName(u"frobnicate").size(), 0u);
  EXPECT_EQ(p.ValuebyName(u"frobnicate").size(), 1u);
}

TEST(CSSParserTest, UrlTokensStayText)
{
  const auto sections = ParseSheet(u"@import url( 'a b.css' ) screen; @import \"x.css\"; p{background:URL(x.png)}");
  ASSERT_EQ(sections.size(), 1u);
  const TCSSTokens& background = sections[0]->ValuebyName(u"background");
  ASSERT_EQ(background.size(), 1u);
  EXPECT_EQ(background[0].CType, ctURI);
  EXPECT_EQ(background[0].Name, u"x.png");

  // Parsed again with the parser kept, as the imports are read from it. The third @import has no
  // target and is not recorded, which leaves two.
  TCSSParser parser(u"@import url( 'a b.css' ) screen; @import \"x.css\"; @import ; p{}");
  // The loop has no body but is needed: imports are gathered while rules are parsed. The sections
  // are simply not taken.
  while (parser.ParseRule()) {
  }
  ASSERT_EQ(parser.Imports().size(), 2u);
  EXPECT_EQ(parser.Imports()[0].Target.CType, ctURI);
  EXPECT_EQ(parser.Imports()[0].Target.Name, u"a b.css");
  ASSERT_EQ(parser.Imports()[0].Tokens.size(), 1u);
  EXPECT_EQ(parser.Imports()[0].Tokens[0].Name, u"screen");
  EXPECT_EQ(parser.Imports()[1].Target.Name, u"x.css");
}

TEST(CSSParserTest, MediaBlocksBindTheirRules)
{
  TCSSParser parser(u"@media print { p {color:red} } p {color:blue}");
  ASSERT_TRUE(parser.ParseRule());
  const auto first = parser.TakeSection();
  ASSERT_TRUE(parser.ParseRule());
  const auto second = parser.TakeSection();
  EXPECT_TRUE(first->MediaSet->Media.Has(cmPrint));
  EXPECT_EQ(first->Selectors[0]->Tag, u"p");
  // The end of the @media block brings back the default set for the rules after it.
  EXPECT_EQ(second->MediaSet, DefaultMediaSet());
  EXPECT_EQ(second->ValuebyName(u"color")[0].Name, u"blue");
  EXPECT_FALSE(parser.ParseRule());
  // This passes on ownership, whereas a section only points at its set, so sets has to live as
  // long as first->MediaSet is used. The default set is not in the list.
  const auto sets = parser.TakeMediaSets();
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].get(), first->MediaSet);
}

TEST(CSSParserTest, RulesOfOddShapes)
{
  // An unknown at-rule swallows everything up to the next "}".
  auto sections = ParseSheet(u"@unknown foo; a{color:red} b{color:blue}");
  ASSERT_EQ(sections.size(), 1u);
  EXPECT_EQ(sections[0]->Selectors[0]->Tag, u"b");

  sections = ParseSheet(u"{color:red}");
  ASSERT_EQ(sections.size(), 1u);
  EXPECT_TRUE(sections[0]->Selectors.empty());
  EXPECT_EQ(Declarations(sections[0]->Values), u"color:red");

  sections = ParseSheet(u"@page { margin: 1cm }");
  ASSERT_EQ(sections.size(), 1u);
  EXPECT_EQ(sections[0]->Selectors[0]->Tag, u"@page");
  // The single margin value is expanded into one value for each of the four sides.
  EXPECT_EQ(sections[0]->CompiledValues.size(), 4u);

  sections = ParseSheet(u"@page :first {margin:0}");
  // The blank makes :first a compound of its own with @page to its left. The reference points into
  // sections and is dangling once that is assigned again below.
  const TCSSSelector& first = *sections[0]->Selectors[0];
  EXPECT_TRUE(first.PseudoClasses.Has(pcUnknown));
  EXPECT_EQ(first.Left->Tag, u"@page");

  sections = ParseSheet(u"@font-face {font-family: x; src: url(x.ttf) format(truetype)}");
  EXPECT_TRUE(sections[0]->FontFace);
  EXPECT_EQ(sections[0]->Selectors[0]->Tag, u"@font-face");

  // A selector that meets ";" or a URL is dropped with its rule.
  sections = ParseSheet(u"a; b {color:red} c {color:blue}");
  // The ";" after a costs the b rule too, because b is read as part of the same broken selector.
  ASSERT_EQ(sections.size(), 1u);
  EXPECT_EQ(sections[0]->Selectors[0]->Tag, u"c");

  sections = ParseSheet(u"@charset \"utf-8\"; h1, h2 {color:red}");
  ASSERT_EQ(sections.size(), 1u);
  EXPECT_EQ(sections[0]->Selectors.size(), 2u);
  // Counted from 0 the brace stands at 35, so this position is one higher.
  EXPECT_EQ(sections[0]->BlockEndPos, 36u);  // the closing "}"

  EXPECT_TRUE(ParseSheet(u"").empty());
  EXPECT_TRUE(ParseSheet(u"   /* only a comment */ ").empty());
}

TEST(CSSParserTest, KeyFramesNameRoutesStepSections)
{
  TCSSParser parser(u"@keyframes spin { from {opacity:0} to {opacity:1} } p{color:red}");
  std::vector<String> names;
  while (parser.ParseRule()) names.push_back(parser.KeyFramesName());
  // The name is asked after each rule: from and to both belong to spin, and p, which follows the
  // block, has an empty one.
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0], u"spin");
  EXPECT_EQ(names[1], u"spin");
  EXPECT_EQ(names[2], u"");
}

TEST(CSSParserTest, BareDeclarationList)
{
  // Declarations without a selector or outer braces. The stray "}" does not end the list, and the
  // final x is dropped for want of a colon.
  TCSSParser parser(u"color: red; } margin: 1px 2px; x");
  parser.ParseDeclarationBlock();
  const auto section = parser.TakeSection();
  EXPECT_EQ(Declarations(section->Values), u"color:red; margin:1px 2px");
  EXPECT_EQ(section->MediaSet, DefaultMediaSet());
  // One value for color and four for the sides of margin.
  EXPECT_EQ(section->CompiledValues.size(), 5u);
}

// Color holds alpha, red, green and blue, from the highest byte down.
struct TColorCase {
  StringView Value;
  std::uint32_t Color;
};

TEST(CSSParserTest, ColorsReadIntoTheFirstToken)
{
  // Alpha is scaled to 255: 0.4 gives 102, or 0x66, and 50% gives 127.5, which rounds to 128, or
  // 0x80. Channels are clamped, so 300 becomes 255 and -5 becomes 0. A half goes to the even
  // neighbour: 0.5 to 0, but 1.5 and 2.5 both to 2.
  static constexpr TColorCase kCases[] = {
      {u"rgb(255, 0, 0)", 0xFFFF0000},
      {u"rgba(255,0,0,0.4)", 0x66FF0000},
      {u"rgb(100%,0%,0%)", 0xFFFF0000},
      {u"rgb(0.5, 1.5, 2.5)", 0xFF000202},  // halves to even
      {u"rgb(300, -5, 0)", 0xFFFF0000},
      {u"rgba(red, 0.5)", 0x80FF0000},
      {u"rgba(0,0,255,50%)", 0x800000FF},
      {u"red", 0xFFFF0000},
      {u"#00f", 0xFF0000FF},
      {u"transparent", 0x00FFFFFF},
  };
  for (const TColorCase& c : kCases) {
    const auto sections = ParseSheet(u"p{color:" + String(c.Value) + u"}");
    // A colour that cannot be read would not be compiled, so the size is checked before the first
    // entry is used.
    ASSERT_EQ(sections[0]->CompiledValues.size(), 1u) << qvx::StringToUtf8(c.Value);
    EXPECT_EQ(sections[0]->CompiledValues[0].Tokens[0].Color, c.Color) << qvx::StringToUtf8(c.Value);
  }
}

TEST(CSSParserTest, OnlyOurExceptionForUnknownTokens)
{
  // The tokenizer never makes an unknown token: no input raises.
  for (StringView text : {u"}}}{{{", u"a{b{c:d}}", u"@media{", u"a{color:rgb(", u"@import", u"a:not(", u"[[[", u"\\"}) {
    // ParseSheet loops until ParseRule returns false, so the parser must also reach the end of
    // each broken text and not merely avoid an exception.
    EXPECT_NO_THROW(ParseSheet(text)) << qvx::StringToUtf8(text);
  }
}

TEST(CSSParserTest, LongBlocksReadInLinearTime)
{
  // Distinct names, then one name over and over (each replacing the last).
  const auto block = [](int count) {
    String text = u"p{";
    for (int i = 0; i < count; ++i) text += u"x" + qvx::IntToStr(i) + u":1;";
    for (int i = 0; i < count; ++i) text += u"color:red;";
    TCSSParser parser(text + u"}");
    ASSERT_TRUE(parser.ParseRule());
    // The distinct names all stay and the color declarations collapse into one: a count of 2000
    // gives 4000 declarations but 2001 values. Searching through the earlier values for each new
    // one would make the time grow with the square of count.
    ASSERT_EQ(parser.Section()->Values.size(), static_cast<std::size_t>(count) + 1);
  };
  EXPECT_TRUE(qvx::testing::GrowsLinearly(block, 2000));
}

}  // namespace
}  // namespace html
