/*
 * Checks the rules that decide which files are accepted: extension lists, conditions on name, date
 * and size, and wildcard masks turned into regular expressions. Extension and mask tests need just
 * names, while the advanced conditions need real files with a known size and write time. The last
 * test follows typed settings from the properties object into a filter, through an ini key and
 * into a copy.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "Converter/Core/FileFilter.h"
#include "support/TempFolder.h"

using namespace qvx;
using namespace qvx::testing;

namespace {

// A file of size bytes last written at the local time mtime.
String FileOf(const TempFolder& folder, StringView name, std::size_t size, TDateTime mtime)
{
  const String path = folder / name;
  WriteTextFile(String(size, u'x'), path, false);
  // The write time is set after the content is written, because writing would replace it with the
  // current time. The conversion from local time matches the date conditions, which are given as
  // local dates.
  const timespec when = LocalDateTimeToFileTime(mtime);
  const timespec times[2] = {when, when};
  ::utimensat(AT_FDCWD, StringToUtf8(path).c_str(), times, 0);
  return path;
}

}  // namespace

TEST(FileFilter, ExtensionListsIgnoreDotsAndCase)
{
  struct Case {
    const char16_t* ext;
    const char16_t* file;
    bool accepted;
  };
  // The extension is the part after the last dot of the file name, so the dot in the folder m.eml
  // does not count. "name." has an empty extension: "eml" refuses it and "." accepts it. An empty
  // list and "*" accept names without an extension too.
  const Case cases[] = {
      {u"eml;msg", u"/m/A.EML", true},  {u".eml;.msg", u"/m/b.Msg", true}, {u"EML;.Msg", u"/m/c.msg", true},
      {u"eml", u"/m/readme", false},    {u"eml", u"/m.eml/readme", false}, {u"*", u"/m/readme", true},
      {u"", u"/m/readme", true},         {u"eml", u"/m/name.", false},     {u".", u"/m/name.", true},
      {u"eml;;", u"/m/x.eml", true},
  };
  for (const Case& c : cases) {
    const TFileFilter filter(c.ext);
    EXPECT_EQ(filter.IsValidFile(c.file), c.accepted) << StringToUtf8(c.ext) << " " << StringToUtf8(c.file);
  }
  TFileFilter filter(u"eml");
  // The handler receives the result of the extension test in accept. Combining with it, instead of
  // assigning true, keeps a refused extension refused.
  filter.OnCustomFilter = [](const String& name, bool& accept) { accept = accept && name.find(u"skip") == String::npos; };
  EXPECT_TRUE(filter.IsValidFile(u"/m/a.eml"));
  EXPECT_FALSE(filter.IsValidFile(u"/m/skip.eml"));
  EXPECT_EQ(filter.GetExt(), u"eml");
}

TEST(FileFilter, AdvancedConditionsOnNameDateAndSize)
{
  TempFolder temp;
  const String small = FileOf(temp, u"Small Report.eml", 10, EncodeDateTime(2020, 1, 1, 12, 0, 0, 0));
  const String large = FileOf(temp, u"large.eml", 5000, EncodeDateTime(2023, 6, 1, 12, 0, 0, 0));
  const String missing = temp.Path() + u"missing.eml";

  TAdvancedFileFilter filter(u"eml");
  filter.Advanced().FileName.SetContains(u"REPORT");
  EXPECT_TRUE(filter.IsValidFile(small));
  EXPECT_FALSE(filter.IsValidFile(large));
  // Empty text switches a condition off. The same filter is used throughout, so each condition is
  // cleared before the next is tried.
  filter.Advanced().FileName.SetContains(u"");
  filter.Advanced().FileName.SetNotContains(u"small");
  EXPECT_FALSE(filter.IsValidFile(small));
  filter.Advanced().FileName.SetNotContains(u"");

  filter.Advanced().Size.SetMoreThan(u"10");  // strict
  EXPECT_FALSE(filter.IsValidFile(small));
  EXPECT_TRUE(filter.IsValidFile(large));
  // A missing file fails a lower limit but passes the upper limit below, just as a size of zero
  // would. The date conditions further down behave the same way.
  EXPECT_FALSE(filter.IsValidFile(missing));
  filter.Advanced().Size.SetMoreThan(u"");
  filter.Advanced().Size.SetLessThan(u"4k");
  EXPECT_TRUE(filter.IsValidFile(small));
  EXPECT_FALSE(filter.IsValidFile(large));
  EXPECT_TRUE(filter.IsValidFile(missing));
  // The typed "4k" is read back as its byte count with a thousands separator: 4 * 1024 = 4,096.
  EXPECT_EQ(filter.Advanced().Size.LessThan(), u"4,096");
  filter.Advanced().Size.SetLessThan(u"");

  filter.Advanced().Date.NewerThan = EncodeDate(2021, 1, 1);
  EXPECT_FALSE(filter.IsValidFile(small));
  EXPECT_TRUE(filter.IsValidFile(large));
  EXPECT_FALSE(filter.IsValidFile(missing));
  // Zero means no date limit, so just OlderThan is active from here on.
  filter.Advanced().Date.NewerThan = 0;
  filter.Advanced().Date.OlderThan = EncodeDate(2021, 1, 1);
  EXPECT_TRUE(filter.IsValidFile(small));
  EXPECT_FALSE(filter.IsValidFile(large));
  EXPECT_TRUE(filter.IsValidFile(missing));
  EXPECT_FALSE(filter.IsValidFile(temp.Path() + u"old.txt"));  // the extension test still comes first
}

TEST(FileFilter, TypedSizes)
{
  struct Case {
    const char16_t* text;
    std::int64_t bytes;
  };
  // Units are powers of 1024: 1.5 * 1048576 = 1572864. A comma works as a decimal point, and
  // halves go to the even number, so 1.5 and 2.5 both give 2. Text without a number gives 0. In "1
  // k m" the units are not multiplied; the result is one megabyte. 3G needs more than 32 bits.
  for (const Case& c : {Case{u"1.5 MB", 1572864}, Case{u"2k", 2048}, Case{u"1,5", 2}, Case{u"2.5", 2},
                        Case{u"abc", 0}, Case{u"", 0}, Case{u"1.2.3", 1}, Case{u"1 k m", 1048576},
                        Case{u"3G", 3221225472}}) {
    EXPECT_EQ(StrToFileSize(c.text), c.bytes) << StringToUtf8(c.text);
  }
}

TEST(RegExFileFilter, MasksMatchWholeNamesIgnoringCase)
{
  struct Case {
    const char16_t* include;
    const char16_t* exclude;
    const char16_t* name;
    bool accepted;
  };
  // A bare word stands for an extension, so "eml" accepts names ending in .eml but not the name
  // "eml" itself. Comma and semicolon both separate masks, and blank lists set no restriction.
  // Characters special to regular expressions, such as + and brackets, are matched literally. An
  // exclude mask that matches wins over the include list.
  const Case cases[] = {
      {u"report?.pdf", u"", u"Report1.PDF", true},
      {u"report?.pdf", u"", u"Report10.pdf", false},
      {u"a+b.eml", u"", u"a+b.eml", true},
      {u"a+b.eml", u"", u"aab.eml", false},
      {u"*.eml;*.msg", u"", u"x.MSG", true},
      {u"eml,msg", u"", u"x.msg", true},
      {u"eml", u"", u"eml", false},
      {u"*.docx", u"~*.*", u"~notes.docx", false},
      {u"*.docx", u"~*", u"~notes.docx", true},
      {u"*", u"", u"anything", true},
      {u" ", u";", u"anything", true},
      {u"(x)[1].{y}^$", u"", u"(x)[1].{y}^$", true},
      {u"*.eml", u"", u"\u00c9t\u00e9.EML", true},
  };
  for (const Case& c : cases) {
    const TRegExFileFilter filter(c.include, c.exclude);
    EXPECT_EQ(filter.IsValidFile(c.name), c.accepted)
        << StringToUtf8(c.include) << " / " << StringToUtf8(c.exclude) << " : " << StringToUtf8(c.name);
  }
  // Each mask becomes an anchored group, the groups are joined as alternatives, and (?i) makes the
  // whole pattern ignore case. "*.*" gives an empty pattern.
  EXPECT_EQ(MaskToRegEx(u"*.eml;*.msg"), u"(?i)(^(.*\\.eml)$)|(^(.*\\.msg)$)");
  EXPECT_EQ(MaskToRegEx(u"*.*"), u"");
}

TEST(FilterProperties, FillAnAdvancedFilterAndPersist)
{
  TFilterProperties props(u"eml;msg");
  EXPECT_FALSE(props.AdvancedUsed());
  EXPECT_EQ(props.Caption(), u"(eml;msg)");
  // Any text counts as a condition, even "0". It arrives in the filter as a lower limit of 0
  // bytes, which differs from having no limit.
  props.SizeMoreThan = u"0";
  EXPECT_TRUE(props.AdvancedUsed());
  props.NameContains = u"inv";
  props.DateOlderThan = EncodeDate(2022, 2, 3);
  TAdvancedFileFilter filter(u"");
  props.AssignTo(filter);
  EXPECT_EQ(filter.GetExt(), u"eml;msg");
  EXPECT_EQ(filter.Advanced().FileName.Contains(), u"inv");
  EXPECT_EQ(filter.Advanced().Size.MoreThanBytes(), 0);
  EXPECT_EQ(filter.Advanced().Date.OlderThan, EncodeDate(2022, 2, 3));

  TXMLIni ini;
  // Saving and loading both work on the key that is open at the time, so it is opened once before
  // the two calls.
  ini.OpenKey(u"filter", true);
  props.SaveToIni(ini);
  TFilterProperties loaded;
  loaded.LoadFromIni(ini);
  EXPECT_EQ(loaded.Extensions, u"eml;msg");
  EXPECT_EQ(loaded.NameContains, u"inv");
  EXPECT_EQ(loaded.DateOlderThan, EncodeDate(2022, 2, 3));
  TFilterProperties copy;
  copy.Assign(props);
  EXPECT_EQ(copy.SizeMoreThan, u"0");
  EXPECT_EQ(TFilterProperties(u"*.*").Caption(), u"");
}
