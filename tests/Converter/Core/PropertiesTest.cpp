#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "Common/xXMLParser.h"
#include "Converter/Core/ConvOptions.h"
#include "Converter/Core/cmFormatProp.h"
#include "Converter/Core/cmProp.h"
#include "Converter/Core/dmProject.h"
#include "support/TempFolder.h"

using namespace qvx;
using namespace qvx::testing;

namespace {

enum TTestConvertType { mctPDF, mctTIFF, mctPDFA, mctHTML };
const TEnumInfo& TestConvertTypeInfo()
{
  static const TEnumInfo info{{u"mctPDF", u"mctTIFF", u"mctPDFA", u"mctHTML"}};
  return info;
}

enum TColorChannel : unsigned { ccRed = 1u << 0, ccGreen = 1u << 1, ccBlue = 1u << 2 };
const TEnumInfo& ColorChannelInfo()
{
  static const TEnumInfo info{{u"ccRed", u"ccGreen", u"ccBlue"}};
  return info;
}

class TTestFormat final : public TCustomFormatProperties {
public:
  using TCustomFormatProperties::TCustomFormatProperties;
  static const TPropTable& Table()
  {
    static const TPropTableOf<TTestFormat> table = [] {
      TPropTableOf<TTestFormat> t(u"TTestFormat", &TCustomFormatProperties::Table());
      t.Field(u"Quality", &TTestFormat::Quality).Field(u"OwnerPassword", &TTestFormat::OwnerPassword).Flags(pfSecret);
      return t;
    }();
    return table;
  }
  const TPropTable& PropTable() const override { return Table(); }
  bool ShowWizardPage(StringView Page, TCustomProperties&) override { return Page != u"PDFSecurity"; }
  int Quality = 75;
  String OwnerPassword;
};

// A job nested in another job: saved through its own SaveToIni.
class TSubJob final : public TCustomProperties {
public:
  static const TPropTable& Table()
  {
    static const TPropTableOf<TSubJob> table = [] {
      TPropTableOf<TSubJob> t(u"TSubJob", &TCustomProperties::Table());
      t.Field(u"Title", &TSubJob::Title);
      return t;
    }();
    return table;
  }
  const TPropTable& PropTable() const override { return Table(); }
  String Title;
};

class TTestJob final : public TCustomProperties {
public:
  TTestJob() : PDF(this) { SetConvertType(mctPDF); }
  static const TPropTable& Table()
  {
    using C = TTestJob;
    static const TPropTableOf<C> table = [] {
      TPropTableOf<C> t(u"TTestJob", &TCustomProperties::Table());
      t.Add(u"ConvertType", &C::FConvertType, &C::SetConvertType)
          .Enum(TestConvertTypeInfo())
          .Field(u"Channels", &C::Channels)
          .AsSet(ColorChannelInfo())
          .Field(u"Separator", &C::Separator)
          .Field(u"Zoom", &C::Zoom)
          .Field(u"Stamp", &C::Stamp)
          .AsDateTime()
          .Field(u"MaxBytes", &C::MaxBytes)
          .Field(u"Caption", &C::Caption)
          .Field(u"ProxyPassword", &C::ProxyPassword)
          .Flags(pfSecret)
          .Add(u"Sub", [](const C& c) { return const_cast<TSubJob*>(&c.Sub); })
          .Add(u"PDF", [](const C& c) { return const_cast<TTestFormat*>(&c.PDF); })
          .Add(u"cmdOnly", &C::Caption, &C::Caption)
          .Add(u"wizardShowFolder", [](const C& c) { return c.FConvertType == mctPDF; });
      return t;
    }();
    return table;
  }
  const TPropTable& PropTable() const override { return Table(); }
  void SetConvertType(TTestConvertType Value)
  {
    FConvertType = Value;
    DefaultExt = Value == mctTIFF ? u"tif" : Value == mctHTML ? u"html" : u"pdf";
  }
  TTestConvertType ConvertType() const { return FConvertType; }

  unsigned Channels = ccRed | ccBlue;
  char16_t Separator = u';';
  double Zoom = 1.25;
  TDateTime Stamp = 0;
  std::int64_t MaxBytes = 0;
  String Caption = u"default caption";
  String ProxyPassword;
  TSubJob Sub;
  TTestFormat PDF;

private:
  TTestConvertType FConvertType = mctPDF;
};

std::string ReadAll(const String& fileName)
{
  std::ifstream in(StringToUtf8(fileName), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

TEST(ConvertType, TextSelectsTheValueWhoseNameEndsWithItBehindTheLowerCasePrefix)
{
  struct Case {
    const char16_t* text;
    TTestConvertType expected;
  };
  for (const Case& c : {Case{u"p_d_f", mctPDF}, Case{u"PDF", mctPDF}, Case{u"tiff", mctTIFF}, Case{u"PdFa", mctPDFA},
                        Case{u"html", mctHTML}}) {
    TTestJob job;
    job.SetConvertType(mctHTML);
    job.SetConvertTypeStr(c.text);
    EXPECT_EQ(job.ConvertType(), c.expected) << StringToUtf8(c.text);
  }
  TTestJob job;
  EXPECT_EQ(job.GetConvertTypeCmd(), u"PDF");
  for (const char16_t* invalid : {u"mctPDF", u"_", u"df", u"xls"}) {
    try {
      job.SetConvertTypeStr(invalid);
      ADD_FAILURE() << "no error for " << StringToUtf8(invalid);
    } catch (const EConvertMethod& e) {
      EXPECT_EQ(e.Message(), u"Invalid convert method: " + String(invalid));
    }
  }
}

TEST(ConvertType, InterceptorsAndRewritesComeFirst)
{
  TTestJob job;
  String intercepted;
  job.RegisterConvertTypeInterceptor(u"CSV", [&](const String& text) { intercepted = text; });
  job.RegisterConvertTypeInterceptor(u"csv", [&](const String&) { intercepted = u"second"; });
  job.SetConvertTypeStr(u"csv");
  EXPECT_EQ(intercepted, u"csv");
  EXPECT_EQ(job.ConvertType(), mctPDF);

  job.OnGetConvertType = [](TCustomProperties&, String& value) {
    if (value == u"web") value = u"HTML";
  };
  job.SetConvertTypeStr(u"web");
  EXPECT_EQ(job.ConvertType(), mctHTML);
}

TEST(ConvertType, OneFileDestinationTakesTheNewExtension)
{
  TempFolder temp;
  TTestJob job;
  job.List().Add(temp.Path() + u"a.eml");
  job.SetDestination(temp.Path() + u"out/report.pdf");
  job.SetConvertTypeStr(u"tiff");
  EXPECT_EQ(job.Destination(), temp.Path() + u"out/report.tif");
  job.SetDestination(temp.Path() + u"out/");
  job.SetConvertTypeStr(u"html");
  EXPECT_EQ(job.Destination(), temp.Path() + u"out/");
  EXPECT_EQ(LastDestinationFolder, temp.Path() + u"out/");
}

TEST(Persistence, EmptyStringsAndSetsHaveMarkersAndLoadBackEmpty)
{
  TTestJob job;
  job.ProcessedFiles().SuccessFolder.clear();
  job.Channels = 0;
  TXMLIni ini;
  ini.OpenKey(u"properties", true);
  job.SaveToIni(ini);
  EXPECT_EQ(ini.ReadString(u"Channels", u"?"), u"<empty>");
  EXPECT_EQ(ini.ReadString(u"ProcessedFiles\\SuccessFolder", u"?"), u"?");  // values live in the sub-key
  ini.OpenKey(u"properties\\ProcessedFiles", false);
  EXPECT_EQ(ini.ReadString(u"SuccessFolder", u"?"), u"<#0>");

  TTestJob loaded;
  loaded.ProcessedFiles().SuccessFolder = u"/keep";
  loaded.Channels = ccGreen;
  ini.OpenKey(u"properties", false);
  loaded.LoadFromIni(ini);
  EXPECT_EQ(loaded.ProcessedFiles().SuccessFolder, u"");
  EXPECT_EQ(loaded.Channels, 0u);

  // Absent and unconvertible values keep what the job has.
  TXMLIni partial;
  partial.OpenKey(u"properties", true);
  partial.WriteString(u"Zoom", u"not a number");
  partial.WriteString(u"CheckFileMode", u"cfmBogus");
  TTestJob kept;
  kept.LoadFromIni(partial);
  EXPECT_EQ(kept.Zoom, 1.25);
  EXPECT_EQ(kept.Caption, u"default caption");
  EXPECT_EQ(kept.PropTable().Find(u"CheckFileMode")->Get(kept), TPropValue(std::int64_t{cfmAsk}));
}

TEST(Persistence, EveryKindRoundTripsThroughAFileAndSecretsStayOut)
{
  TempFolder temp;
  const String file = temp.Path() + u"job.xml";
  {
    TTestJob job;
    job.Channels = ccGreen | ccBlue;
    job.Separator = u'\t';
    job.Zoom = 0.1;
    job.Stamp = EncodeDateTime(2021, 3, 4, 5, 6, 7, 0);
    job.MaxBytes = 5'000'000'000;
    job.Caption = u"R\u00e9sum\u00e9 <&>";
    job.ProxyPassword = u"hunter2";
    job.PDF.Quality = 40;
    job.PDF.OwnerPassword = u"owner-secret";
    job.Sub.Title = u"inner";
    job.ProcessedFiles().ErrorFolder = u"/err";
    job.ProcessedFiles().DeleteOriginals = true;
    job.IndexFile().FileName = u"index.html";
    job.SetCombineFiles(true);
    TXMLIni ini(file);
    ini.OpenKey(u"properties", true);
    job.SaveToIni(ini);
    ASSERT_TRUE(ini.Flush());
  }
  const std::string written = ReadAll(file);
  EXPECT_EQ(written.find("hunter2"), std::string::npos);
  EXPECT_EQ(written.find("owner-secret"), std::string::npos);
  EXPECT_EQ(written.find("cmdOnly"), std::string::npos);           // "cmd" names are not persisted
  EXPECT_EQ(written.find(" ConvertType="), std::string::npos);      // ignored by default
  EXPECT_EQ(written.find("LogFileName"), std::string::npos);       // marked not persisted
  EXPECT_NE(written.find("CheckFileMode=\"cfmAsk\""), std::string::npos);
  EXPECT_NE(written.find("KeepFolderStructure=\"True\""), std::string::npos);
  EXPECT_NE(written.find("Separator=\"9\""), std::string::npos);

  TTestJob loaded;
  TXMLIni ini(file);
  ASSERT_TRUE(ini.OpenKey(u"properties", false));
  loaded.LoadFromIni(ini);
  EXPECT_EQ(loaded.Channels, unsigned{ccGreen | ccBlue});
  EXPECT_EQ(loaded.Separator, u'\t');
  EXPECT_EQ(loaded.Zoom, 0.1);
  EXPECT_EQ(loaded.Stamp, EncodeDateTime(2021, 3, 4, 5, 6, 7, 0));
  EXPECT_EQ(loaded.MaxBytes, 5'000'000'000);
  EXPECT_EQ(loaded.Caption, u"R\u00e9sum\u00e9 <&>");
  EXPECT_EQ(loaded.ProxyPassword, u"");
  EXPECT_EQ(loaded.PDF.Quality, 40);
  EXPECT_EQ(loaded.PDF.OwnerPassword, u"");
  EXPECT_EQ(loaded.Sub.Title, u"inner");
  EXPECT_EQ(loaded.ProcessedFiles().ErrorFolder, u"/err");
  EXPECT_TRUE(loaded.ProcessedFiles().DeleteOriginals);
  EXPECT_EQ(loaded.IndexFile().FileName, u"index.html");
  EXPECT_TRUE(loaded.DelayDeleteFiles());
}

TEST(Persistence, AssignCopiesOptionsSecretsFilesAndConvertType)
{
  TTestJob source;
  source.Caption = u"copied";
  source.ProxyPassword = u"hunter2";
  source.PDF.OwnerPassword = u"owner-secret";
  source.Stamp = 44000.5;
  source.Sub.Title = u"inner";
  source.SetConvertTypeStr(u"tiff");
  source.List().Add(u"/m/a.eml");
  source.List().Add(u"/m/b.eml");

  TTestJob target;
  target.Assign(source);
  EXPECT_EQ(target.Caption, u"copied");
  EXPECT_EQ(target.ProxyPassword, u"hunter2");
  EXPECT_EQ(target.PDF.OwnerPassword, u"owner-secret");
  EXPECT_EQ(target.Stamp, 44000.5);
  EXPECT_EQ(target.Sub.Title, u"inner");
  EXPECT_EQ(target.ConvertType(), mctTIFF);
  ASSERT_EQ(target.List().Count(), 2);
  EXPECT_EQ(target.List().GetPath(1), u"/m/b.eml");

  TTestFormat format(nullptr);
  format.Assign(source.PDF);
  EXPECT_EQ(format.OwnerPassword, u"owner-secret");
  TConverterOptions options;
  EXPECT_THROW(target.Assign(options), EConvertError);
}

TEST(Persistence, FailedJobIsLeftInTheUserLogFolderPrivatelyWithoutSecrets)
{
  TempFolder user;
  const String savedUserFolder = UserFolder;
  UserFolder = user.Path();
  WriteTextFile(u"old", user / u"log/Properties.xml", false);
  std::filesystem::permissions(StringToUtf8(user / u"log/Properties.xml"), std::filesystem::perms::all);
  TTestJob job;
  job.ProxyPassword = u"hunter2";
  job.Caption = u"inspect me";
  const String file = SavePropertiesToTemp(job);
  UserFolder = savedUserFolder;
  // Outside the temporary folder, which goes with the process.
  EXPECT_EQ(file, user / u"log/Properties.xml");
  const std::string written = ReadAll(file);
  EXPECT_NE(written.find("ConvertType=\"PDF\""), std::string::npos);
  EXPECT_NE(written.find("inspect me"), std::string::npos);
  EXPECT_EQ(written.find("hunter2"), std::string::npos);
  EXPECT_EQ(std::filesystem::status(StringToUtf8(file)).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(Job, KeyVisibilityFollowsDottedPathsAndTheLogFile)
{
  TempFolder temp;
  TTestJob job;
  EXPECT_FALSE(job.IsCmdKeyVisible(u"LogVerbosity"));
  EXPECT_FALSE(job.IsCmdKeyVisible(u"logmode"));
  EXPECT_TRUE(job.IsCmdKeyVisible(u"Caption"));
  EXPECT_TRUE(job.IsCmdKeyVisible(u"ProcessedFiles.DeleteOriginals"));
  EXPECT_TRUE(job.IsCmdKeyVisible(u"Missing.Thing"));
  EXPECT_FALSE(job.IsCmdKeyVisible(u"Sub.LogVerbosity"));
  job.SetLogFileName(temp.Path() + u"run.log");
  EXPECT_TRUE(job.IsCmdKeyVisible(u"LogVerbosity"));
  EXPECT_EQ(job.GetLogFileName(), temp.Path() + u"run.log");
  job.SetLogFileName(u"");
  EXPECT_EQ(job.Log(), nullptr);
  EXPECT_EQ(job.GetLogMode(), lmOverwrite);
}

TEST(Job, LogTemplateWritesOneLinePerDestination)
{
  TempFolder temp;
  const String log = temp.Path() + u"run.log";
  TTestJob job;
  job.SetLogFileName(log);
  job.PropTable().Find(u"LogTemplate")->Set(job, String(u"[destination] [pages:3]"));
  job.LogMacro().Add(u"Destination", String(u"/out/a.pdf"));
  job.LogMacro().Add(u"pages", std::int64_t{7});
  int calls = 0;
  job.OnLog = [&](TCustomProperties&, TLogInfo, const String&, const String&) { ++calls; };
  job.AddLog(liSuccess, u"a.eml", u"done");
  job.AddLog(liSuccess, u"a.eml", u"done again");
  job.AddLog(liMessage, u"a.eml", u"not written with a template");
  EXPECT_EQ(ReadAll(log), "/out/a.pdf 007\r\n");
  EXPECT_EQ(job.LogInfo(liSuccess), 2);
  EXPECT_EQ(calls, 3);

  TTestJob quiet;  // no log file: errors are gathered
  quiet.AddLog(liError, u"b.eml", u"broken");
  quiet.AddLog(liWarning, u"b.eml", u"odd");
  EXPECT_EQ(quiet.Errors(), u"b.eml: broken\n");
}

TEST(Job, ALogHandlerMayLogToTheSameJob)
{
  TTestJob job;
  std::vector<String> seen;
  job.OnLog = [&](TCustomProperties& sender, TLogInfo info, const String& fileName, const String& msg) {
    seen.push_back(msg);
    if (info == liError) sender.AddLog(liMessage, fileName, u"reported: " + msg);
  };
  job.AddLog(liError, u"a.eml", u"broken");
  EXPECT_EQ(seen, (std::vector<String>{u"broken", u"reported: broken"}));
  EXPECT_EQ(job.LogInfo(liMessage), 1);
}

TEST(Job, FormatOptionsAreFoundByConvertType)
{
  TTestJob job;
  EXPECT_EQ(job.Format(), &job.PDF);
  EXPECT_EQ(job.FindProperty(u"pdf"), &job.PDF);
  EXPECT_EQ(job.FindProperty(u"ProcessedFiles"), &job.ProcessedFiles());
  EXPECT_EQ(job.FindProperty(u"nothing"), nullptr);
  EXPECT_FALSE(job.ShowWizardPage(u"PDFSecurity"));
  EXPECT_TRUE(job.ShowWizardPage(u"PDFOptions"));
  EXPECT_TRUE(job.ShowWizardPage(u"Header"));  // PDF is paged output
  job.SetConvertTypeStr(u"html");
  EXPECT_FALSE(job.ShowWizardPage(u"footer"));
  EXPECT_TRUE(job.ShowWizardPage(u"Anything"));
  EXPECT_EQ(job.Format(), nullptr);  // no "Image" options in this job
}

TEST(Job, CommandLineDestinations)
{
  TempFolder temp;
  std::filesystem::create_directories(StringToUtf8(temp.Path() + u"in/sub"));
  String convertType;
  {
    TTestJob job;
    job.List().Add(temp.Path() + u"in/sub/a.eml");
    job.List().FindBasePath();
    job.CmdSetDestination(u"b.pdf", convertType);  // a bare name goes beside the first file
    EXPECT_EQ(job.Destination(), temp.Path() + u"in/sub/b.pdf");
    job.CmdSetDestination(temp.Path() + u"in/", convertType);  // a folder gets the file's name
    EXPECT_EQ(job.Destination(), temp.Path() + u"in/a.pdf");
  }
  {
    TTestJob job;
    job.CmdSetDestination(temp.Path() + u"out/*.tiff", convertType);
    EXPECT_EQ(job.Destination(), temp.Path() + u"out/");
    EXPECT_EQ(convertType, u"tiff");
  }
}

TEST(GlobalOptions, PersistAndFallBackToTheTemporaryFolder)
{
  TConverterOptions options;
  EXPECT_EQ(options.LogPath(), GetTempFolder());
  options.LogPathCmd = u"/var/log/x";
  options.SortOrder = sotFilesBeforeFolders;
  options.ShowLogDialog = false;
  EXPECT_EQ(options.LogPath(), u"/var/log/x/");
  TXMLIni ini;
  ini.OpenKey(u"options", true);
  options.Save(ini);
  TConverterOptions loaded;
  loaded.Load(ini);
  EXPECT_EQ(loaded.LogPathCmd, u"/var/log/x");
  EXPECT_EQ(loaded.SortOrder, sotFilesBeforeFolders);
  EXPECT_FALSE(loaded.ShowLogDialog);
}
