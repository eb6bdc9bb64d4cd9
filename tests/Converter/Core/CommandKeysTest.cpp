/*
 * Follows a command line from text to job properties: TCmdParser turns words into name and value
 * pairs, TCommandKeys assigns the pairs to properties by type, TPropertyFormat translates names
 * into values, and the help classes print the keys. A key registered with a leading dash is a
 * switch without a value, one registered without it takes a value; on the line both are written
 * with a dash.
 */
#include <gtest/gtest.h>

#include "CmdTestSupport.h"
#include "Converter/Core/CommandKeys.h"

using namespace qvx;
using namespace qvx::testing;

namespace {

String PairsText(const TCmdPairs& pairs)
{
  String text;
  for (const TCmdPair& pair : pairs) text += u"[" + pair.Name + u"=" + pair.Value + u"]";
  return text;
}

// The keys log (with a value), -combine (a switch) and list.
struct ParsedLine {
  TCmdPairs Pairs;
  // Need not match the number in the last %N pair: for "/a /b -combine /c" the table expects %3
  // and a count of 2.
  std::int32_t Unknown;
};
ParsedLine Parse(StringView line)
{
  // The :off and :on forms are keys of their own to the parser, so "-COMBINE:On" yields a pair
  // named as registered, -combine:on.
  TCmdParser parser({u"log", u"-combine", u"-combine:off", u"-combine:on", u"list"});
  parser.Execute(SplitCommandLine(line));
  return {parser.Params(), parser.UnknowParams};
}

}  // namespace

TEST(CmdParser, SplitsLinesIntoPairs)
{
  struct Case {
    const char16_t* Line;
    const char16_t* Pairs;
    int Unknown;
  };
  // "-log -5" takes -5 as the value because it is no key, while "-log -combine" leaves log empty.
  // An empty word uses up a number without giving a pair, so "" followed by /a starts at %2.
  const Case cases[] = {
      {u"prog \"/in\" -log \"/l/a.log\" -combine", u"[%1=/in][log=/l/a.log][-combine=]", 1},
      {u"prog \"/my in\" -log \"/my logs/a.log\"", u"[%1=/my in][log=/my logs/a.log]", 1},
      {u"prog -logx.txt", u"[log=x.txt]", 0},
      {u"prog -log x.txt", u"[log=x.txt]", 0},
      // Bare words are file names even when they spell a key.
      {u"prog log x.txt", u"[%1=log][%2=x.txt]", 2},
      {u"prog combine list", u"[%1=combine][%2=list]", 2},
      {u"prog -combine:off", u"[-combine:off=]", 0},
      {u"prog -COMBINE:On", u"[-combine:on=]", 0},
      // A dash inside a word is part of it: no key "log" with the value "s".
      {u"prog /in /out-logs", u"[%1=/in][%2=/out-logs]", 2},
      {u"prog /my-file.eml /out", u"[%1=/my-file.eml][%2=/out]", 2},
      {u"prog -log -5", u"[log=-5]", 0},
      // A key never swallows the key that follows it.
      {u"prog -log -combine", u"[log=][-combine=]", 0},
      {u"prog /a /b -combine /c", u"[%1=/a][%2=/b][-combine=][%3=/c]", 2},
      {u"prog -list /files.txt /out", u"[list=/files.txt][%2=/out]", 2},
      {u"prog \"\" /a", u"[%2=/a]", 2},
      {u"prog \"-combine\"", u"[%1=-combine]", 1},
  };
  for (const Case& c : cases) {
    const ParsedLine parsed = Parse(c.Line);
    EXPECT_EQ(PairsText(parsed.Pairs), String(c.Pairs)) << StringToUtf8(c.Line);
    EXPECT_EQ(parsed.Unknown, c.Unknown) << StringToUtf8(c.Line);
  }
}

TEST(CmdParser, ArgumentVectorsKeepTheirWords)
{
  TCmdParser parser({u"log", u"-combine"});
  // The words arrive already split, so spaces need no quotes, and /x-log after the switch remains
  // a file name.
  parser.Execute(ArgumentWords({u"prog", u"/my dir/a b.eml", u"-log", u"/l/a b.log", u"-combine", u"/x-log"}));
  EXPECT_EQ(PairsText(parser.Params()), u"[%1=/my dir/a b.eml][log=/l/a b.log][-combine=][%2=/x-log]");
}

TEST(CmdParser, AMarkedWordThatIsNoKeyIsRefused)
{
  // In the last line log already has its value, so -zz cannot be taken as one the way -5 is
  // directly after -log.
  for (const char16_t* line : {u"prog -nokey", u"prog /in -nokey", u"prog -log /a -zz"}) {
    try {
      Parse(line);
      ADD_FAILURE() << StringToUtf8(line);
    } catch (const EInvalidParam& e) {
      EXPECT_TRUE(e.Message().starts_with(u"Unknown param -")) << StringToUtf8(e.Message());
    }
  }
}

TEST(CommandKeys, AssignPairsToPropertiesByType)
{
  struct Case {
    const char16_t* Line;
    const char16_t* Property;
    const char16_t* Value;
  };
  // Pairs apply in order, so a later -combine:off wins. A comma counts as the decimal point and a
  // space inside the number is dropped: "2 000.25" gives 2000.25.
  const Case cases[] = {
      {u"prog -combine", u"CombineFiles", u"True"},
      {u"prog -combine:on", u"CombineFiles", u"True"},
      {u"prog -combine -combine:off", u"CombineFiles", u"False"},
      {u"prog -kfs:off", u"KeepFolderStructure", u"False"},
      {u"prog -scale 1,5", u"Scale", u"1.5"},
      {u"prog -scale \"2 000.25\"", u"Scale", u"2000.25"},
      {u"prog -parts [cpHeader,cpFooter]", u"Parts", u"cpHeader,cpFooter"},
      {u"prog -parts body", u"Parts", u"cpBody"},
      {u"prog -mode overwrite", u"CheckFileMode", u"cfmOverwrite"},
      {u"prog -do", u"DeleteOriginals", u"True"},
  };
  for (const Case& c : cases) {
    TCmdJob job;
    TCommandKeys keys(&job);
    keys.Add(u"CombineFiles", u"-combine", u"Combine", u"");
    keys.Add(u"KeepFolderStructure", u"-kfs", u"Keep", u"");
    keys.Add(u"Scale", u"scale", u"Scale", u"");
    auto parts = std::make_unique<TPropertyFormat>();
    // The value 1 is the position of cpBody in the set, not a bit mask, which would mean cpHeader.
    parts->Add(std::int64_t{1}, u"body", u"b", u"");
    keys.Add(u"Parts", u"parts", u"Parts", u"", std::move(parts));
    auto modes = std::make_unique<TPropertyFormat>();
    modes->Add(std::int64_t{cfmOverwrite}, u"overwrite", u"o", u"");
    keys.Add(u"CheckFileMode", u"mode", u"Mode", u"", std::move(modes));
    keys.Add(u"ProcessedFiles.DeleteOriginals", u"-do", u"Delete", u"");
    keys.ProcessCommandLine(c.Line);
    // The dotted key writes to the ProcessedFiles object, so its result has to be read there.
    const bool nested = SameTextAscii(c.Property, u"DeleteOriginals");
    const TPersistent& target = nested ? static_cast<const TPersistent&>(job.ProcessedFiles()) : job;
    EXPECT_EQ(GetPropText(target, *FindPropInfo(target, c.Property)), c.Value) << StringToUtf8(c.Line);
  }
}

TEST(CommandKeys, BadValuesAndNamesRaiseTheirErrors)
{
  TCmdJob job;
  TCommandKeys keys(&job);
  keys.Add(u"KeepFolderLevel", u"kfl", u"Level", u"");
  keys.Add(u"NoSuchProperty", u"ghost", u"Ghost", u"");
  try {
    keys.ProcessCommandLine(u"prog -kfl two");
    ADD_FAILURE();
  } catch (const EInvalidCommandKeyValue& e) {
    EXPECT_EQ(e.Message(), u"invalid value \"two\" for key kfl");
  }
  // Direct assignment reports an unknown key with its own error type, other than the parser's
  // EInvalidParam.
  EXPECT_THROW(keys.SetKeyValue(u"nokey", u"1"), EInvalidCommandKey);
  // A key whose property does not exist does nothing.
  EXPECT_NO_THROW(keys.ProcessCommandLine(u"prog -ghost 1"));
  // The failed value before does not spoil the keys for the next line.
  keys.ProcessCommandLine(u"prog -kfl 3");
  EXPECT_EQ(job.KeepFolderLevel(), 3);
}

TEST(PropertyFormat, NamesAndValuesBothWays)
{
  TPropertyFormat format;
  format.Add(std::int64_t{2}, u"date", u"d", u"By date");
  format.Add(String(u"PDF"), u"pdf", u"p", u"");
  EXPECT_TRUE(format.CanConvert(u"D"));
  EXPECT_TRUE(format.CanConvert(u"Date"));
  EXPECT_FALSE(format.CanConvert(u"x"));
  EXPECT_EQ(format.Convert(u"DATE"), TKeyValue(std::int64_t{2}));
  // Text that is no known name passes through as a string.
  EXPECT_EQ(format.Convert(u"other"), TKeyValue(String(u"other")));
  // The flag true picks the long name, false the short one; string values match without regard to
  // case.
  EXPECT_EQ(format.GetName(String(u"pdf"), true), u"pdf");
  EXPECT_EQ(format.GetName(std::int64_t{2}, false), u"d");
  format.Remove(std::int64_t{2});
  EXPECT_EQ(format.GetName(std::int64_t{2}, true), u"");
}

TEST(CommandKeys, ExpandValueKnowsTwoEscapes)
{
  // The doubled backslash is consumed first, so the n behind it stays a letter. Other escapes,
  // such as the one for a tab, are left as they are.
  EXPECT_EQ(TCommandKeys::ExpandValue(u"a\\\\nb"), u"a\\nb");
  EXPECT_EQ(TCommandKeys::ExpandValue(u"a\\nb"), u"a\nb");
  EXPECT_EQ(TCommandKeys::ExpandValue(u"a\\tb"), u"a\\tb");
}

TEST(CommandKeys, HelpListsVisibleKeysByCategory)
{
  TCmdJob job;
  TCommandKeys keys(&job);
  keys.Add(u"CombineFiles", u"-combine", u"Combine all files", u"Destination").Visible = true;
  keys.Add(u"Debug", u"-Debug", u"Hidden debug", u"").Visible = false;
  auto modes = std::make_unique<TPropertyFormat>();
  // The HTML help turns the braces into tags and writes the letter as its decimal code, 0x416 =
  // 1046.
  modes->Add(std::int64_t{cfmOverwrite}, u"overwrite", u"o", u"Overwrite {b}\u0416{/b}");
  modes->FVisible = true;
  keys.Add(u"CheckFileMode", u"mode", u"Existing outputs", u"Destination", std::move(modes));

  const String text = TCommandKeysHelp(keys).Text();
  EXPECT_NE(text.find(u"Destination:"), String::npos);
  EXPECT_NE(text.find(u"-combine[:off]"), String::npos);
  EXPECT_NE(text.find(u"Combine all files"), String::npos);
  EXPECT_EQ(text.find(u"Hidden debug"), String::npos);

  const String html = TCommandKeysHTMLHelp(keys).Text();
  EXPECT_NE(html.find(u"<span class=\"key\"> -combine<span class=\"key_off\">:off</span></span>"), String::npos);
  EXPECT_NE(html.find(u"<img src=\"minus.gif\">"), String::npos);
  EXPECT_NE(html.find(u"<b>  o</b></font> - Overwrite <b>&#1046;</b>"), String::npos);
  EXPECT_EQ(html.find(u"Hidden debug"), String::npos);
}
