/*
 * Checks what a parsed rule holds and what can be done with it: expanding shorthands, joining
 * sides, writing text, hashing values and converting light colors to dark. A section keeps two
 * lists, Values with the declarations as written and CompiledValues with shorthands split into
 * longhands. Text is written from Values, so Minify can shorten the output while the compiled list
 * stays as it was. Operations that change a declaration, such as DeleteValue and
 * ConvertLighttoDark, have to keep both lists in step.
 */
#include <gtest/gtest.h>

#include "Common/xUnicode.h"
#include "html/base/htChecksum.h"
#include "html/css/htCSSParser.h"

namespace html {
namespace {

// Ownership goes to the caller and the parser ends with this function, so the section has to stand
// without it.
std::unique_ptr<TCSSSection> ParseRule(StringView text)
{
  // The braces matter: with round brackets this line would declare a function instead of a parser.
  TCSSParser parser{String(text)};
  EXPECT_TRUE(parser.ParseRule());
  return parser.TakeSection();
}

// "name:tokens" of each compiled declaration, joined by "; ".
String Compiled(const TCSSSection& section)
{
  String text;
  for (const TCSSValue& value : section.CompiledValues) {
    if (!text.empty()) text += u"; ";
    text += value.Name + u":";
    // Brackets and commas are tokens of their own, so rgb(1,2,3) comes out as "rgb ( 1 , 2 , 3 )".
    // The "#" of a color is not part of the token's name.
    for (std::size_t i = 0; i < value.Tokens.size(); ++i) text += (i ? u" " : u"") + value.Tokens[i].Name;
  }
  return text;
}

// Compiled is empty when the declaration is dropped as a whole.
struct TExpandCase {
  StringView Declaration;
  StringView Compiled;
};

TEST(CSSSectionTest, ShorthandsExpandIntoLonghands)
{
  // A missing side is taken from the opposite one, so "1px 2px 3px" gives left the 2px of right,
  // and a fifth value is ignored. A function such as rgb() counts as one value. Font adds normal
  // for a style and weight that are not given, and background adds background-image:none when
  // there is no image. Border splits its style into four sides but keeps border-width and
  // border-color as groups.
  static constexpr TExpandCase kCases[] = {
      {u"margin: 1px 2px 3px", u"margin-top:1px; margin-right:2px; margin-bottom:3px; margin-left:2px"},
      {u"margin: 1px", u"margin-top:1px; margin-right:1px; margin-bottom:1px; margin-left:1px"},
      {u"padding: 1px 2px", u"padding-top:1px; padding-right:2px; padding-bottom:1px; padding-left:2px"},
      {u"margin: 1px 2px 3px 4px 5px", u"margin-top:1px; margin-right:2px; margin-bottom:3px; margin-left:4px"},
      {u"border-color: rgb(1,2,3) red",
       u"border-top-color:rgb ( 1 , 2 , 3 ); border-right-color:red; border-bottom-color:rgb ( 1 , 2 , 3 ); "
       u"border-left-color:red"},
      {u"border-radius: 1px 2px",
       u"border-top-left-radius:1px; border-top-right-radius:2px; border-bottom-right-radius:1px; "
       u"border-bottom-left-radius:2px"},
      {u"border-style: nonsense", u""},
      {u"font: italic bold 12px/1.5 Arial",
       u"font-style:italic; font-weight:bold; font-size:12px; line-height:1.5; font-family:Arial"},
      {u"font: 12px Arial", u"font-size:12px; font-family:Arial; font-style:normal; font-weight:normal"},
      {u"font: 12px Times New Roman, serif",
       u"font-size:12px; font-family:Times New Roman , serif; font-style:normal; font-weight:normal"},
      {u"border: 1px solid red",
       u"border-width:1px; border-top-style:solid; border-right-style:solid; border-bottom-style:solid; "
       u"border-left-style:solid; border-color:red"},
      {u"border-top: thick dashed #fff", u"border-top-width:thick; border-top-style:dashed; border-top-color:fff"},
      {u"background: url(a.png) no-repeat left top",
       u"background-image:a.png; background-repeat:no-repeat; background-position-x:left; "
       u"background-position-y:top"},
      {u"background: #fff", u"background-color:fff; background-image:none"},
      {u"background: none", u"background-color:none; background-image:none"},
      {u"background: center 10px fixed",
       u"background-position-x:center; background-position-y:10px; "
       u"background-attachment:fixed; background-image:none"},
      {u"background: rgb(1,2,3) linear-gradient(red, blue)",
       u"background-color:rgb ( 1 , 2 , 3 ); background-image:linear-gradient ( red , blue )"},
      {u"text-decoration: underline dotted #f00",
       u"text-decoration-style:dotted; text-decoration-color:f00; text-decoration-line:underline"},
      {u"outline: solid red 1px", u"outline-style:solid; outline-color:red; outline-width:1px"},
      {u"outline: 1px solid red", u"outline-width:1px; outline-style:solid; outline-color:red"},
      {u"outline: 2px dashed red", u"outline-width:2px; outline-style:dashed; outline-color:red"},
      {u"outline: red 3px", u"outline-color:red; outline-width:3px"},
      {u"overflow: hidden", u"overflow-x:hidden; overflow-y:hidden"},
      {u"overflow: hidden auto", u"overflow-x:hidden; overflow-y:auto"},
      {u"flex: 1", u"flex-grow:1"},
      {u"opacity: 0.5", u"opacity:0.5"},
      {u"transform: rotate(1deg)", u"transform:rotate ( 1deg )"},
  };
  for (const TExpandCase& c : kCases) {
    const auto section = ParseRule(u"p{" + String(c.Declaration) + u"}");
    // The order is compared too, as a later declaration in the list can override an earlier one.
    EXPECT_EQ(Compiled(*section), c.Compiled) << qvx::StringToUtf8(c.Declaration);
  }
}

TEST(CSSSectionTest, ExpandedLonghandsCarryPreparedValues)
{
  const auto font = ParseRule(u"p{font: italic bold 12px/1.5 Arial !important}");
  const TCSSValue* lineHeight = nullptr;
  for (const TCSSValue& value : font->CompiledValues) {
    // One !important on the shorthand has to reach each longhand made from it.
    EXPECT_TRUE(value.Important) << qvx::StringToUtf8(value.Name);
    if (value.Name == u"line-height") lineHeight = &value;
  }
  ASSERT_NE(lineHeight, nullptr);
  // A line height without a unit stays a bare number and is not turned into a length.
  EXPECT_EQ(lineHeight->Measure.FMUnit, muNone);
  EXPECT_FLOAT_EQ(lineHeight->Measure.FValue, 1.5f);
  // For a keyword of an enumeration, the token's Color field carries the enumeration value.
  EXPECT_EQ(font->CompiledValues[0].Tokens[0].Color, std::uint32_t(cfsItalic));

  // The border width keywords are 1, 3 and 5 px, whether given to the side
  // longhands, the group or a side shorthand.
  const auto widths = ParseRule(u"p{border-width: medium thick; border: thin solid; border-left: thick}");
  struct TWidthCase {
    StringView Name;
    float Px;
  };
  static constexpr TWidthCase kWidths[] = {
      {u"border-top-width", 3}, {u"border-right-width", 5}, {u"border-width", 1}, {u"border-left-width", 5}};
  for (const TWidthCase& c : kWidths) {
    const TCSSValue* found = nullptr;
    // Keeps the last match, since the later declaration wins. Names are compared exactly, so the
    // later border-width does not replace border-top-width, which is still 3.
    for (const TCSSValue& value : widths->CompiledValues)
      if (value.Name == c.Name) found = &value;
    ASSERT_NE(found, nullptr) << qvx::StringToUtf8(c.Name);
    EXPECT_EQ(found->Measure.GetPx(), c.Px) << qvx::StringToUtf8(c.Name);
  }

  const auto calc = ParseRule(u"p{margin: calc(calc(10px + 5px) * 2) 2px}");
  TCSSValues copies = calc->CompiledValues;  // the lengths stay valid in copies
  ASSERT_EQ(copies.size(), 4u);
  // A calc() length is worked out on request, so this call comes before GetPx: (10 + 5) * 2 = 30.
  // The second value is a plain length and needs no such step.
  copies[0].Measure.DecodeCalc();
  EXPECT_EQ(copies[0].Measure.GetPx(), 30);
  EXPECT_EQ(copies[1].Measure.GetPx(), 2);

  const auto fontSize = ParseRule(u"p{font-size: medium}");
  // The same keyword depends on its property: medium is 18 px as a font size but 3 px as a border
  // width above.
  EXPECT_EQ(fontSize->CompiledValues[0].Measure.GetPx(), 18);
}

TEST(CSSSectionTest, MinifyJoinsFourEqualSides)
{
  auto section = ParseRule(u"p{padding-top:1px;padding-right:1px;padding-bottom:1px;padding-left:1px}");
  section->Minify();
  EXPECT_EQ(section->AsInlineString(), u"padding:1px;");
  // The four longhands stay in the compiled list although the text now has one declaration.
  EXPECT_EQ(section->CompiledValues.size(), 4u);

  section = ParseRule(
      u"p{border-top:1px solid;border-right:1px solid;border-bottom:1px solid;"
      u"border-left:1px solid;color:red}");
  section->Minify();
  EXPECT_EQ(section->AsInlineString(), u"border:1px solid;color:red;");

  // One side that differs, here the right with 2px, is enough to keep the four declarations apart.
  section = ParseRule(u"p{padding-top:1px;padding-right:2px;padding-bottom:1px;padding-left:1px}");
  section->Minify();
  EXPECT_EQ(section->Values.size(), 4u);
}

TEST(CSSSectionTest, TextOutput)
{
  const auto section = ParseRule(
      u"a.x > b, i {color: #FFF; margin: 0 auto !important; "
      u"font-family: 'Times New Roman', serif; background: url('a b.png')}");
  // Lines end in CRLF and the colon is followed by a space before "#" and url(, but not before the
  // other values. Hex digits keep the case in which they were written.
  EXPECT_EQ(section->AsString(),
            u"a.x>b, i\r\n{\r\n  color: #FFF;\r\n  margin:0 auto!important;\r\n"
            u"  font-family:'Times New Roman', serif;\r\n  background: url('a b.png');\r\n}");
  EXPECT_EQ(CSSDeclarationToText(section->Values[2]), u"font-family:'Times New Roman', serif;");

  // What is written reads back as the same declarations.
  const auto again = ParseRule(u"p{" + section->AsInlineString() + u"}");
  // The loop below indexes both lists by the same number, so their sizes must agree first.
  ASSERT_EQ(again->Values.size(), section->Values.size());
  for (std::size_t i = 0; i < again->Values.size(); ++i)
    EXPECT_EQ(CSSValueHash(again->Values[i]), CSSValueHash(section->Values[i])) << i;

  // Text from the document can never close the style element it is written into.
  const auto hostile = ParseRule(u"p{content: '</style><script>'; font-family: \\3c\\2f style\\3e}");
  // The second value spells its brackets and slash as CSS escapes, which the parser decodes into
  // "</style>". The writer therefore has to escape by the decoded text, not by how the source
  // spelled it.
  const String text = hostile->AsInlineString();
  EXPECT_EQ(text.find(u'<'), String::npos) << qvx::StringToUtf8(text);
  // Shows that the "<" was escaped and not dropped: both names come back with their original
  // characters.
  const auto reread = ParseRule(u"p{" + text + u"}");
  EXPECT_EQ(reread->Values[0].Tokens[0].Name, u"</style><script>");
  EXPECT_EQ(reread->Values[1].Tokens[0].Name, u"</style>");
}

// Selector text is escaped like declarations: it never holds "<" and reads
// back as the same selectors.
TEST(CSSSectionTest, SelectorTextNeverClosesTheStyleElement)
{
  struct TCase {
    StringView Rule;
    bool SameText;  // attribute values are written without their quotes
  };
  static constexpr TCase kCases[] = {
      {u"p[title=\"</style><script>\"] {color:red}", false},
      {u".a\\3c \\2f style\\3e  {color:red}", true},
      {u"#x\\3c b > *.c:first-child {color:red}", true},
      {u"d\\3c iv::before, @page {color:red}", true},
      {u"[data-x=a\\3c b] ~ * {color:red}", true},
  };
  for (const auto& [rule, sameText] : kCases) {
    const auto section = ParseRule(rule);
    const String text = section->AsString();
    EXPECT_EQ(text.find(u'<'), String::npos) << qvx::StringToUtf8(text);
    const auto reread = ParseRule(text);
    ASSERT_EQ(reread->Selectors.size(), section->Selectors.size()) << qvx::StringToUtf8(text);
    for (std::size_t i = 0; i < section->Selectors.size(); ++i) {
      // The first case is compared by specificity alone, because its text may differ. The others
      // must also give the same selector text.
      EXPECT_EQ(reread->Selectors[i]->Specificity(), section->Selectors[i]->Specificity()) << qvx::StringToUtf8(text);
      if (sameText)
        EXPECT_EQ(SelectorToText(*reread->Selectors[i]), SelectorToText(*section->Selectors[i]))
            << qvx::StringToUtf8(text);
    }
  }
}

TEST(CSSSectionTest, ValueHashAndLookups)
{
  const auto section = ParseRule(u"p{margin: 1px 2px; Color: red}");
  const TCSSValue& margin = section->Values[0];
  // The hash joins the checksums of the tokens by XOR, so their order does not change it and the
  // property name is not part of it.
  EXPECT_EQ(CSSValueHash(margin), StrCRC32(u"1px") ^ StrCRC32(u"2px"));
  EXPECT_EQ(section->ValuebyName(u"COLOR")[0].Name, u"red");
  EXPECT_EQ(section->CompiledValuebyName(u"margin-right")[0].Name, u"2px");
  // The compiled list has the four sides in place of margin, so the shorthand's own name finds
  // nothing there.
  EXPECT_TRUE(section->CompiledValuebyName(u"margin").empty());
  EXPECT_EQ(section->ItembyName(u"padding"), nullptr);
  // Deleting the margin also takes its four longhands, so the compiled list goes from five entries
  // to one. The reference margin must not be used after this.
  section->DeleteValue(0);
  EXPECT_EQ(section->CompiledValues.size(), 1u);
}

struct TDarkCase {
  StringView Declaration;
  StringView Result;  // the inline text after the conversion
};

TEST(CSSSectionTest, LightToDark)
{
  // Background channels are inverted, so 0x80 (128) becomes 255 - 128 = 127, or 0x7f, but a light
  // one such as #eeeeee turns transparent instead. Text and border colors follow another scale,
  // where black becomes #f2f2f2 and white #999999. Alpha and !important are kept, and values that
  // are no color stay as they are.
  static constexpr TDarkCase kCases[] = {
      {u"color: #000000", u"color: #f2f2f2;"},
      {u"color: #ffffff", u"color: #999999;"},
      {u"color: rgb(0, 0, 0) !important", u"color: #f2f2f2!important;"},
      {u"background-color: #ffffff", u"background-color:transparent;"},
      {u"background-color: #000", u"background-color: #ffffff;"},
      {u"background-color: #eeeeee", u"background-color:transparent;"},
      {u"background-color: #808080", u"background-color: #7f7f7f;"},
      {u"background: white", u"background:transparent;"},
      {u"background: none", u"background:none;"},
      {u"background: url(a.png) black", u"background: url('a.png') #ffffff;"},
      {u"border-left-color: #00000080", u"border-left-color: #f2f2f280;"},
      {u"color: inherit", u"color:inherit;"},
      {u"width: 1px", u"width:1px;"},
  };
  for (const TDarkCase& c : kCases) {
    const auto section = ParseRule(u"p{" + String(c.Declaration) + u"}");
    section->ConvertLighttoDark();
    EXPECT_EQ(section->AsInlineString(), c.Result) << qvx::StringToUtf8(c.Declaration);
  }
  const auto dark = ParseRule(u"p{color:#000; background-color: #fff}");
  dark->ConvertLighttoDark();
  // The compiled tokens have to change along with the text. Their colors are stored with alpha in
  // the top byte, so transparent is white with an alpha of 0.
  EXPECT_EQ(dark->CompiledValues[0].Tokens[0].Color, 0xFFF2F2F2u);
  EXPECT_EQ(dark->CompiledValues[1].Tokens[0].Color, 0x00FFFFFFu);
}

}  // namespace
}  // namespace html
