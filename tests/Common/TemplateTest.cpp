#include <gtest/gtest.h>

#include "Common/xDateFormat.h"
#include "Common/xException.h"
#include "Common/xTemplate.h"
#include "Common/xUnicode.h"

using namespace qvx;

namespace {

String Join(const TTemplate& tmpl)
{
  String names;
  for (const TMacro& macro : tmpl) names += u"<" + macro.Name + u"|" + macro.Format + u">";
  return names;
}

}  // namespace

TEST(Template, ParsesMacrosInOrderWithLiteralsBetween)
{
  TTemplate tmpl(u"[Name]_[DATE:yyyy-mm-dd]", u"[]:", 0);
  ASSERT_EQ(tmpl.Count(), 2);
  EXPECT_EQ(Join(tmpl), u"<Name|><date|yyyy-mm-dd>");  // lower case only with a format
  tmpl.GetMacro(0).Value = u"A";
  tmpl.GetMacro(1).Value = u"B";
  EXPECT_EQ(tmpl.Value(), u"A_B");
}

TEST(Template, ParsesUnbalancedAndEmptyBrackets)
{
  struct TCase {
    const char16_t* Template;
    const char16_t* Delimiters;
    const char16_t* Macros;
    const char16_t* Value;  // every macro's value "#"
  };
  for (const TCase& c : {
           TCase{u"abc[x", u"[]:", u"<x|>", u"abc#"},  // an unclosed macro runs to the end
           TCase{u"a]b[", u"[]:", u"", u"a]b"},
           TCase{u"[]x[]", u"[]:", u"", u"x"},
           TCase{u"[a[b]c]", u"[]:", u"<a[b|>", u"#c]"},
           TCase{u"[ Sub Ject : 10 : x ]", u"[]:", u"<sub ject|10 : x>", u"#"},
           TCase{u"[n][N]", u"[]:", u"<n|><N|>", u"##"},  // each occurrence is a macro
           TCase{u"C:/<DATE>_<TIME:hhmm>", u"<>:", u"<DATE|><time|hhmm>", u"C:/#_#"},
           TCase{u"[page=3] of [x:y]", u"[]=", u"<page|3><x:y|>", u"# of #"},
           TCase{u"", u"[]:", u"", u""},
       }) {
    TTemplate tmpl(c.Template, c.Delimiters, 0);
    EXPECT_EQ(StringToUtf8(Join(tmpl)), StringToUtf8(c.Macros)) << StringToUtf8(c.Template);
    for (TMacro& macro : tmpl) macro.Value = u"#";
    EXPECT_EQ(StringToUtf8(tmpl.Value()), StringToUtf8(c.Value)) << StringToUtf8(c.Template);
  }
}

TEST(Template, ClearValuesAndIndexChecks)
{
  TTemplate tmpl(u"[a]-[b]", u"[]:", 0);
  for (TMacro& macro : tmpl) macro.Value = macro.Name;
  EXPECT_EQ(tmpl.Value(), u"a-b");
  tmpl.ClearValues();
  EXPECT_EQ(tmpl.Value(), u"-");
  EXPECT_THROW(tmpl.GetMacro(2), EListError);
  EXPECT_THROW(tmpl.GetMacro(-1), EListError);
  EXPECT_THROW(TTemplate(u"[a]", u"[]", 0), EAssertionFailed);
}

TEST(Template, FileNameOptionsReplaceUnsafeCharacters)
{
  struct TCase {
    TTemplateOptionsType Options;
    const char16_t* Expected;
  };
  for (const TCase& c : {
           TCase{0, u"a/b:c\\d\"*<>?|\x01\u00e9\u4e2d"},
           TCase{toFileName, u"a_b_c_d_______\u00e9\u4e2d"},
           TCase{toFileName | toAllowFolders, u"a/b_c\\d_______\u00e9\u4e2d"},
           TCase{toAllowFolders, u"a/b:c\\d\"*<>?|\x01\u00e9\u4e2d"},  // only together with toFileName
       }) {
    TTemplate tmpl(u"a/[x]", u"[]:", c.Options);
    tmpl.GetMacro(0).Value = u"b:c\\d\"*<>?|\x01\u00e9\u4e2d";
    EXPECT_EQ(StringToUtf8(tmpl.Value()), StringToUtf8(c.Expected)) << c.Options;
  }
}

TEST(Macro, NameSourceAndIntegerForm)
{
  const TMacro counter{u"nn", u"4", u""};
  EXPECT_TRUE(counter.IsName(u"NN"));
  EXPECT_FALSE(counter.IsName(u"n"));
  EXPECT_EQ(counter.Source(), u"[nn:4]");
  EXPECT_EQ((TMacro{u"Name", u"", u""}.Source()), u"[Name]");

  EXPECT_EQ(counter.Get(7), u"0007");
  EXPECT_EQ(counter.Get(12345LL), u"12345");
  EXPECT_EQ(counter.Get(-7), u"-007");
  EXPECT_EQ((TMacro{u"nn", u"", u""}.Get(7u)), u"7");
  EXPECT_EQ((TMacro{u"nn", u"abc", u""}.Get(7)), u"7");
}

TEST(Macro, DateTimeFormUsesFormatOrDefaults)
{
  const TDateTime value = EncodeDateTime(2024, 3, 5, 14, 7, 9, 0);
  EXPECT_EQ((TMacro{u"date", u"yyyy-mm-dd hh:nn", u""}.Get(value)), u"2024-03-05 14:07");
  const TMacro plain{u"date", u"", u""};
  EXPECT_EQ(plain.Get(value), u"2024-03-05");                  // a date: short date format
  EXPECT_EQ(plain.Get(EncodeTime(14, 7, 9, 0)), u"140709");    // a pure time
  EXPECT_EQ(plain.Get(-1.5), FormatDateTime(u"ddddd", -1.5));  // before day zero is still a date
}

TEST(Macro, TextFormCutsByFormat)
{
  struct TCase {
    const char16_t* Format;
    const char16_t* Text;
    const char16_t* Expected;
  };
  for (const TCase& c : {
           TCase{u"()", u"Re: (abc) x", u"abc"},
           TCase{u"()", u"(a(b)c)", u"ab"},          // a further opening character is dropped
           TCase{u"()", u"x) (abc)", u""},           // a closing character before any opening one
           TCase{u"()", u"no brackets", u""},
           TCase{u"\"", u"say \"hi\" now", u"hi now"},  // one character: the rest, without it
           TCase{u"*:", u"Subject: hello", u"Subject"},
           TCase{u"*#", u"no hash here", u"no hash here"},
           TCase{u"*", u"a*b*c", u"bc"},             // "*" alone is a single character
           TCase{u"3-5", u"abcdefg", u"cde"},
           TCase{u"-5", u"abcdefg", u"abcde"},
           TCase{u"3-", u"abcdefg", u"cdefg"},
           TCase{u" 2 - 3 ", u"abcdefg", u"bc"},
           TCase{u"6-99", u"abcdefg", u"fg"},
           TCase{u"0-2", u"abcdefg", u"ab"},
           TCase{u"5-3", u"abcdefg", u""},
           TCase{u"9-", u"abcdefg", u""},
           TCase{u"x-y", u"abcdefg", u"abcdefg"},
           TCase{u"3", u"abcdefg", u"abc"},
           TCase{u"99", u"abcdefg", u"abcdefg"},
           TCase{u"", u"abcdefg", u"abcdefg"},
           TCase{u"0", u"a0b0c", u"bc"},             // not a positive number: a character
       }) {
    const TMacro macro{u"subject", c.Format, u""};
    EXPECT_EQ(StringToUtf8(macro.Get(StringView(c.Text))), StringToUtf8(c.Expected))
        << "format \"" << StringToUtf8(c.Format) << "\" on " << StringToUtf8(c.Text);
  }
}
