/*
 * Runs the converter's own keys over a TCmdJob and checks the properties, the file list and the
 * text generated from them. Arguments go in through ProcessArguments or ProcessCommandLine with
 * the program name first; GenerateCommandLine, GenerateArguments and GenerateShellScript go the
 * other way, and a round trip must give a job with equal options. The generated shell script is
 * really executed. Sources, links and archives are made in a temporary folder.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "CmdTestSupport.h"
#include "Common/xDateFormat.h"
#include "Common/xDateTime.h"
#include "Common/xFileList.h"
#include "Converter/Core/ArchiveFiles.h"
#include "Converter/Core/ConverterKeys.h"
#include "support/TempFolder.h"

using namespace qvx;
using namespace qvx::testing;

namespace {

// The text of a property reached by a dotted path from the job.
String PropertyText(TCustomProperties& job, StringView path)
{
  // "ProcessedFiles.ErrorFolder" splits at the last dot: the job looks up ProcessedFiles, and
  // ErrorFolder is read from that object. Without a dot the job itself is the target.
  TPersistent* target = &job;
  const std::size_t dot = path.rfind(u'.');
  if (dot != StringView::npos) target = job.FindProperty(path.substr(0, dot));
  const StringView name = dot == StringView::npos ? path : path.substr(dot + 1);
  return GetPropText(*target, *FindPropInfo(*target, name));
}

// Every option of the job except its file list, destination and secrets.
String OptionsText(TCustomProperties& job)
{
  String text;
  for (const TPropInfo& info : job.PropTable().Props()) {
    // Secrets are left out since generated lines do not carry them, so they could not match after
    // a round trip.
    if (info.Kind == tkClass || info.Has(pfSecret) || SameTextAscii(info.Name, u"Destination") ||
        SameTextAscii(info.Name, u"FileCount"))
      continue;
    text += info.Name + u"=" + GetPropText(job, info) + u";";
  }
  // The loop above skips nested objects, so these are added by name; a new option in
  // ProcessedFiles has to be listed here to be compared.
  for (const StringView name : {u"SuccessFolder", u"ErrorFolder", u"DeleteOriginals"})
    text += PropertyText(job, u"ProcessedFiles." + String(name)) + u";";
  return text;
}

class ConverterKeysTest : public ::testing::Test {
protected:
  void SetUp() override { source = dir.File(u"a.eml"); }

  // Runs the keys over a fresh job with the source, the destination and the arguments.
  TCmdJob& Run(const TStringList& args)
  {
    // Replaces the job of the previous call, so a reference returned earlier is no longer valid.
    job = std::make_unique<TCmdJob>();
    keys = std::make_unique<TConverterCommandKeys>(job.get());
    TStringList all{u"prog", source, dir / u"out.txt"};
    all.insert(all.end(), args.begin(), args.end());
    keys->ProcessArguments(all);
    return *job;
  }

  TempFolder dir;
  String source;
  std::unique_ptr<TCmdJob> job;
  std::unique_ptr<TConverterCommandKeys> keys;
};

}  // namespace

TEST_F(ConverterKeysTest, EveryKeySetsItsProperty)
{
  struct Case {
    TStringList Args;
    const char16_t* Property;
    const char16_t* Value;
  };
  const String log = dir / u"run.log";
  // Some rows show equal spellings, such as -kfl 2 and -kfl2, or the short and long name of a log
  // mode. -fo and -rename are two switches for the same CheckFileMode.
  const Case cases[] = {
      {{u"-ForceInternal"}, u"ForceInternal", u"True"},
      {{u"-Debug"}, u"Debug", u"True"},
      {{u"-log", log}, u"LogFileName", log.c_str()},
      {{u"-log", log, u"-verbosity", u"detail"}, u"LogVerbosity", u"lvDetail"},
      {{u"-log", log, u"-logmode", u"a"}, u"LogMode", u"lmAppend"},
      {{u"-log", log, u"-logmode", u"append"}, u"LogMode", u"lmAppend"},
      {{u"-do"}, u"ProcessedFiles.DeleteOriginals", u"True"},
      {{u"-msuccess", u"/done"}, u"ProcessedFiles.SuccessFolder", u"/done"},
      {{u"-merror", u"/failed"}, u"ProcessedFiles.ErrorFolder", u"/failed"},
      {{u"-kfs:off"}, u"KeepFolderStructure", u"False"},
      {{u"-kfl", u"2"}, u"KeepFolderLevel", u"2"},
      {{u"-kfl2"}, u"KeepFolderLevel", u"2"},
      {{u"-fo"}, u"CheckFileMode", u"cfmOverwrite"},
      {{u"-rename"}, u"CheckFileMode", u"cfmRename"},
      {{u"-limit", u"7"}, u"LimitCount", u"7"},
      {{u"-combine"}, u"CombineFiles", u"True"},
      {{u"-ds"}, u"CopyDateStamps", u"True"},
      {{u"-pack", u"/a.zip"}, u"PackFileName", u"/a.zip"},
      {{u"-nogui"}, u"NoGUI", u"True"},
  };
  for (const Case& c : cases) {
    TCmdJob& result = Run(c.Args);
    EXPECT_EQ(PropertyText(result, c.Property), c.Value) << StringToUtf8(c.Property);
  }
  // The dot is dropped from the extension, and a destination given as a file name keeps its own.
  EXPECT_EQ(Run({u"-ext", u".out"}).DefaultExt, u"out");
  EXPECT_EQ(Run({u"-ext", u".out"}).Destination(), dir / u"out.txt");
  EXPECT_EQ(Run({}).List().GetPath(0), source);
}

TEST_F(ConverterKeysTest, ALogFileNeedsAFullPath)
{
  EXPECT_THROW(Run({u"-log", u"run.log"}), ELogFileError);
}

TEST_F(ConverterKeysTest, GeneratedCommandLineParsesBackIntoTheSameJob)
{
  TCmdJob original;
  original.List().Add(source);
  original.SetDestination(dir / u"out dir/result.txt");
  TConverterCommandKeys generator(&original);
  generator.ProcessArguments({u"prog", source, dir / u"out dir/result.txt", u"-kfs:off", u"-kfl", u"2", u"-fo",
                              u"-combine", u"-ds", u"-msuccess", u"/ok dir", u"-merror", u"/err-dir", u"-do",
                              u"-limit", u"5", u"-pack", u"/p/a.zip", u"-ForceInternal"});
  const String line = generator.GenerateCommandLine();
  // The order is not that of the arguments above. A space or a dash in a value brings quotes, so
  // /err-dir is quoted and /p/a.zip is not; the source is not part of the line.
  EXPECT_EQ(line, u"\"" + dir / u"out dir/result.txt" +
                      u"\" -ForceInternal -do -msuccess \"/ok dir\" -merror \"/err-dir\" -kfs:off -kfl 2 -fo "
                      u"-limit 5 -combine -ds -pack /p/a.zip");

  TCmdJob parsed;
  TConverterCommandKeys reader(&parsed);
  // The source goes in front, which leaves the generated destination as the second bare word.
  reader.ProcessCommandLine(u"prog \"" + source + u"\" " + line);
  EXPECT_EQ(OptionsText(parsed), OptionsText(original));
  EXPECT_EQ(parsed.Destination(), original.Destination());

  // The argument form (of the shell script) too.
  TCmdJob fromArgs;
  TConverterCommandKeys argsReader(&fromArgs);
  argsReader.ProcessArguments(generator.GenerateArguments(u"prog"));
  EXPECT_EQ(OptionsText(fromArgs), OptionsText(original));
  EXPECT_EQ(fromArgs.Destination(), original.Destination());
}

TEST_F(ConverterKeysTest, SecretsNeverLeaveTheJob)
{
  TCmdJob job;
  TConverterCommandKeys keys(&job);
  keys.Add(u"Password", u"password", u"Password of the output", u"Destination");
  keys.ProcessArguments({u"prog", source, dir / u"out.txt", u"-password", u"s3cret-pw"});
  // Proves that the password was taken, without which the searches below would succeed for
  // nothing.
  EXPECT_EQ(job.Password, u"s3cret-pw");
  EXPECT_EQ(keys.GenerateCommandLine().find(u"s3cret"), String::npos);
  EXPECT_EQ(keys.GenerateShellScript(u"/bin/prog").find(u"s3cret"), String::npos);
  EXPECT_EQ(TCommandKeysHelp(keys).Text().find(u"s3cret"), String::npos);
  EXPECT_EQ(TCommandKeysHTMLHelp(keys).Text().find(u"s3cret"), String::npos);
}

TEST_F(ConverterKeysTest, ShellScriptQuotesHostileNames)
{
  TCmdJob job;
  // Each name holds something the shell or the key parser would interpret: quotes, substitutions,
  // a newline, a backslash, a leading dash, a separator.
  const String names[] = {u"it's.eml",      u"$(touch pwned).eml", u"`touch pwned2`.eml", u"a\"b c.eml",
                          u"new\nline.eml", u"back\\slash.eml",    u"-log.eml",           u"semi;colon &.eml"};
  for (const String& name : names) job.List().Add(dir.File(name));
  job.SetDestination(dir / u"out $HOME dir/");
  TConverterCommandKeys keys(&job);
  job.ProcessedFiles().SuccessFolder = u"/ok 'dir'";
  const String dump = dir / u"args.bin";
  // The program writes its arguments with a zero byte behind each, because a newline occurs inside
  // one of the names.
  const String program = dir.File(u"dump.sh", u"#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" +
                                                  dump + u"'\n");
  ::chmod(StringToUtf8(program).c_str(), 0755);
  const String script = dir.File(u"convert.sh", keys.GenerateShellScript(program));
  ASSERT_EQ(std::system(("/bin/sh '" + StringToUtf8(script) + "'").c_str()), 0);

  TStringList expected = keys.GenerateArguments(program);
  expected.erase(expected.begin());
  TStringList got;
  const std::string bytes = ReadWholeFile(dump);
  for (std::size_t start = 0, end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1)
    got.push_back(Utf8ToString(bytes.substr(start, end - start)));
  EXPECT_EQ(got, expected);
  // Eight names plus the destination, -msuccess and its folder make 11 arguments.
  EXPECT_EQ(got.size(), std::size(names) + 3);
  // A substitution run by the shell would have left a file behind.
  EXPECT_FALSE(FileOrFolderExists(dir / u"pwned"));
  EXPECT_FALSE(FileOrFolderExists(u"pwned2"));
}

TEST(ConverterKeys, DestinationMacrosExpandDateAndTimeOnly)
{
  const String today = FormatDateTime(u"yyyymmdd", Now());
  // Macro names ignore case, and a date may carry its own format after a colon; an unknown macro
  // and a lone bracket stay as they are.
  const String expanded = TConverterCommandKeys::ProcessDestinationMacro(u"/out/<DATE>_<date:yyyy>/<name>/a<b");
  EXPECT_EQ(expanded, u"/out/" + today + u"_" + today.substr(0, 4) + u"/<name>/a<b");
  EXPECT_EQ(TConverterCommandKeys::ProcessDestinationMacro(u"<TIME>").size(), 6u);
}

TEST_F(ConverterKeysTest, SourcesBecomeTheFileList)
{
  dir.File(u"in/b10.eml", u"x");
  dir.File(u"in/b9.eml", u"x");
  dir.File(u"in/~$lock.eml", u"x");
  dir.File(u"in/c.txt", u"x");
  dir.File(u"in/sub/d.eml", u"x");
  dir.File(u"elsewhere/e.eml", u"x");
  // Links to folders are not walked: one to itself (each mail listed 41 times
  // before), one back up and one out of the tree.
  for (const auto& [link, target] : {std::pair{"in/self", "."}, {"in/sub/up", ".."}, {"in/out", "../elsewhere"}})
    std::filesystem::create_directory_symlink(target, StringToUtf8(dir / Utf8ToString(link)));
  // Entries may be quoted or bare and empty lines are skipped; the order of this file is kept,
  // c.txt before b9.eml.
  const String listFile = dir.File(u"files.txt", u"\"" + dir / u"in/c.txt" + u"\"\n\n" + dir / u"in/b9.eml\n");
  // Options are accepted with a dash or as name=value, and a line starting with a semicolon is a
  // remark.
  const String options = dir.File(u"opts.txt", u"; options\n-r\nsort=name\n");
  struct Case {
    TStringList Args;
    const char16_t* Files;  // names relative to the folder, joined by ","
  };
  // By default b9 comes before b10, as numbers compare; -sort n compares plain text and puts b10
  // first. The ~$ file is missing from each result, and sub/d.eml needs -r.
  const Case cases[] = {
      {{u"prog", dir / u"in", dir / u"out/"}, u"b9.eml,b10.eml,c.txt"},
      {{u"prog", dir / u"in", dir / u"out/", u"-r"}, u"b9.eml,b10.eml,c.txt,sub/d.eml"},
      {{u"prog", dir / u"in/*.eml", dir / u"out/"}, u"b9.eml,b10.eml"},
      {{u"prog", dir / u"in/*.eml", dir / u"out/", u"-sort", u"n"}, u"b10.eml,b9.eml"},
      {{u"prog", dir / u"in", dir / u"out/", u"-optionfile", options}, u"b10.eml,b9.eml,c.txt,sub/d.eml"},
      {{u"prog", u"-list", listFile, dir / u"out/"}, u"c.txt,b9.eml"},
  };
  for (const Case& c : cases) {
    TCmdJob job;
    TConverterCommandKeys keys(&job);
    keys.ProcessArguments(c.Args);
    String files;
    for (int i = 0; i < job.List().Count(); ++i) {
      if (!files.empty()) files += u",";
      // Cuts the path down to the part behind in/; the expected files all lie below that folder.
      files += job.List().GetPath(i).substr((dir / u"in/").size());
    }
    EXPECT_EQ(files, c.Files) << StringToUtf8(c.Args[1]);
  }
  TCmdJob job;
  TConverterCommandKeys keys(&job);
  EXPECT_THROW(keys.ProcessArguments({u"prog", dir / u"in/*.pdf", dir / u"out/"}), EFileNotFound);
  // The lock file is the sole match, which counts as no match.
  EXPECT_THROW(keys.ProcessArguments({u"prog", dir / u"in/~$*", dir / u"out/"}), EFileNotFound);
  EXPECT_THROW(keys.ProcessArguments({u"prog", dir / u"a.eml", dir / u"out/", u"-combine", u"/nowhere"}),
               EInvalidParam);
}

TEST_F(ConverterKeysTest, ArchiveSourcesAreUnpacked)
{
  const String a = dir.File(u"pack/a.eml", u"mail");
  const String b = dir.File(u"pack/b.bin", u"other");
  const String zip = dir / u"in.zip";
  WriteZipArchive(zip, {{a, u"a.eml"}, {b, u"b.bin"}});
  TCmdJob job;
  TConverterCommandKeys keys(&job);
  keys.ProcessArguments({u"prog", zip, dir / u"out/"});
  // Both entries are listed, b.bin included, so the file list holds the content of the archive and
  // not the archive itself.
  ASSERT_EQ(job.List().Count(), 2) << StringToUtf8(job.List().GetPath(0));
  EXPECT_TRUE(keys.IsArchive(zip));
  EXPECT_FALSE(keys.IsArchive(a));
}
