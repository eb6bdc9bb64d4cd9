/*
 * Checks command keys that are declared in an XML scheme: how they show up in the help, set the
 * properties of a job, and are written back as a description or a command line. The fixture builds
 * the key set from the scheme's cmd, filter and converters nodes, and the tests feed it argument
 * lists and look at the job behind it. Job registration has to come before the keys are built. The
 * last test covers the project module, which creates its own keys from its scheme.
 */
#include <gtest/gtest.h>

#include "CmdTestSupport.h"
#include "Converter/Core/ArchiveFiles.h"
#include "Converter/Core/CoreUnits.h"
#include "Converter/Core/XMLCommandKeys.h"
#include "Converter/Core/dmProject.h"
#include "support/TempFolder.h"

using namespace qvx;
using namespace qvx::testing;

namespace {

// Each test gets a fresh scheme, key set and source file. The keys are built from nodes of the
// scheme and are declared after it, so at the end of a test they are destroyed first.
class XMLCommandKeysTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    RegisterCmdJob();
    scheme = LoadSchemeXML(Utf8ToString(QVX_FIXTURES "/cmd/Scheme.xml"));
    keys = std::make_unique<TXMLCommandKeys>(scheme->FindNode(u"cmd"), scheme->FindNode(u"filter"),
                                             scheme->FindNode(u"converters"));
    source = dir.File(u"a.eml");
  }
  // The cast is unchecked. It relies on RegisterCmdJob in SetUp having made TCmdJob the kind of
  // job that the keys create.
  TCmdJob& Job() { return static_cast<TCmdJob&>(*keys->GetProperties()); }

  TempFolder dir;
  String source;
  std::unique_ptr<TxmlNode> scheme;
  std::unique_ptr<TXMLCommandKeys> keys;
};

}  // namespace

TEST_F(XMLCommandKeysTest, DeclaredKeysAppearInTheHelpWithTheirDescriptions)
{
  const String help = TCommandKeysHelp(*keys).Text();
  for (const char16_t* part : {u"Output:", u"-parts", u"Parts to write", u"h - The header", u"b - b",
                               u"First line<br>second line", u"Example: nestwick -parts h,b", u"Conversion:",
                               u"-c ", u"Convert to", u"txt - Plain text file", u"copy - copy"})
    EXPECT_NE(help.find(part), String::npos) << StringToUtf8(part);
  // Hidden by its description, refused by "ignore", or left out by "nocmd".
  for (const char16_t* absent : {u"Existing files", u"-ds", u"hidden", u"deeper", u"changed"})
    EXPECT_EQ(help.find(absent), String::npos) << StringToUtf8(absent);
  // Output (50) comes before the converter's categories.
  EXPECT_LT(help.find(u"Output:"), help.find(u"Source files:"));
  EXPECT_LT(help.find(u"Logging:"), help.find(u"Conversion:"));

  // The HTML help is a second rendering of the same keys. Text such as <DATE[:format]> has to
  // arrive escaped here, while the headings are real markup.
  const String html = TCategoryCommandKeysHTMLHelp(*keys).Text();
  for (const char16_t* part : {u"<h1>Output</h1>", u"Parts to write", u"<b>  copy</b></font> - convert to copy",
                               u"Toggle(this)", u"&lt;DATE[:format]&gt;"})
    EXPECT_NE(html.find(part), String::npos) << StringToUtf8(part);
  EXPECT_EQ(html.find(u"Existing files"), String::npos);
}

TEST_F(XMLCommandKeysTest, DeclaredKeysSetTheirProperties)
{
  keys->ProcessArguments({u"prog", source, dir / u"out/", u"-parts", u"h,b", u"-mode", u"s"});
  // The letters of a comma list add up in one number: "h,b" gives 3, so neither part replaces the
  // other.
  EXPECT_EQ(Job().Parts, 3u);
  EXPECT_EQ(Job().CheckFileMode(), cfmSkip);
  // A key refused by the scheme is missing from the key set itself, not just from the help, so
  // looking it up gives null.
  EXPECT_EQ(keys->FindCommand(u"-ds"), nullptr);
  EXPECT_EQ(keys->FindCommand(u"-combine")->Description, u"Combine all files into one document (pdf, tiff)");
  EXPECT_EQ(keys->DefaultFilter(), u"eml;msg");
}

TEST_F(XMLCommandKeysTest, DescriptionListsTheJobEscapedAndWithoutSecrets)
{
  // The folder name holds angle brackets on purpose, to show that a path from the user cannot turn
  // into markup in the description.
  keys->ProcessArguments({u"prog", source, dir / u"out <x>/", u"-parts", u"h", u"-c", u"copy"});
  // The password is set on the job directly, after the arguments are processed and before the
  // description is made, so the description has the chance to leak it.
  Job().Password = u"pw-secret";
  const String description = keys->GenerateDescription(Job());
  // Texts are escaped for HTML: the destination's angle brackets never become markup.
  EXPECT_TRUE(description.starts_with(u"<UL><li>Destination: ")) << StringToUtf8(description);
  EXPECT_EQ(description.find(u"<x>"), String::npos);
  // The escaping covers punctuation beyond the angle brackets: "." becomes &#46; and "[" becomes
  // &#91;. The expected texts have to be written in that form. The name shows the conversion too,
  // with a.eml listed as a.copy.
  for (const char16_t* part : {u"out &lt;x&gt;/a&#46;copy</li>", u"<li>Written parts: &#91;Header&#93;</li>",
                               u"<li>Convert to: copy</li>", u"<li>Combine all files into one document (pdf, tiff): No</li>"})
    EXPECT_NE(description.find(part), String::npos) << StringToUtf8(part) << "\n" << StringToUtf8(description);
  EXPECT_TRUE(description.ends_with(u"</UL>")) << StringToUtf8(description);
  EXPECT_EQ(description.find(u"pw-secret"), String::npos);
  EXPECT_EQ(description.find(u"Log file"), String::npos);
}

TEST_F(XMLCommandKeysTest, KeyCSelectsTheOutputTypeBeforeOtherKeys)
{
  // -combine waits for the output type; -c comes later on the line but is applied first.
  keys->ProcessArguments({u"prog", source, dir / u"out/", u"-combine", u"-c", u"copy"});
  EXPECT_EQ(Job().ConvertType, mctCopy);
  EXPECT_TRUE(Job().CombineFiles());
  EXPECT_EQ(Job().DefaultExt, u"copy");
  EXPECT_TRUE(keys->ConvertTypeSettled());
  EXPECT_NE(keys->GenerateCommandLine().find(u"-c copy"), String::npos);

  // The same key set takes a second argument list, and the new output type replaces the first one.
  keys->ProcessArguments({u"prog", source, dir / u"out/", u"-c", u"txt"});
  EXPECT_EQ(Job().ConvertType, mctTxt);
  // "hidden" is kept out of the help and is not accepted as a value either: naming it throws.
  EXPECT_THROW(keys->ProcessArguments({u"prog", source, dir / u"out/", u"-c", u"hidden"}), Exception);
}

TEST_F(XMLCommandKeysTest, FoldersAndArchivesKeepOnlyFilteredFiles)
{
  dir.File(u"in/b.msg");
  dir.File(u"in/c.txt");
  keys->ProcessArguments({u"prog", dir / u"in", dir / u"out/"});
  // The folder holds b.msg and c.txt. The default filter is eml;msg, so one file remains.
  ASSERT_EQ(Job().List().Count(), 1);
  EXPECT_EQ(Job().List().GetPath(0), dir / u"in/b.msg");

  WriteZipArchive(dir / u"in.zip", {{source, u"a.eml"}, {dir / u"in/c.txt", u"c.txt"}});
  keys->ProcessArguments({u"prog", dir / u"in.zip", dir / u"out/"});
  ASSERT_EQ(Job().List().Count(), 1);
  // An archive member is listed under a path whose folder the test does not fix, so only the
  // ending is compared.
  EXPECT_TRUE(Job().List().GetPath(0).ends_with(u"/a.eml"));
}

TEST_F(XMLCommandKeysTest, ProjectDataBuildsKeysOnlyForASchemeWithCmd)
{
  // The configuration folder is redirected to a temporary path before InitCoreUnits runs, so
  // start-up and the project module look there and not in the user's own settings. The folder is
  // deleted at the end.
  const String config = MakeTempPathName();
  ::setenv("XDG_CONFIG_HOME", StringToUtf8(config).c_str(), 1);
  InitCoreUnits();
  ProductModuleName = u"Quorvex";
  SchemeID.clear();
  // The hook is a global. It gets an empty check for the time the module lives and is set back to
  // null once the module is gone.
  OnCheckProjectXml = [](TxmlNode&) {};
  auto module = TProjectData::Create<TProjectData>();
  module->CheckCommandKeys();
  EXPECT_EQ(module->CommandKeys(), nullptr);

  // Unlink takes the cmd node out of the fixture's scheme before it is added to the module's, so
  // the node does not hang in two trees.
  module->SchemeXML()->Add(scheme->FindNode(u"cmd")->Unlink());
  module->CheckCommandKeys();
  TConverterCommandKeys* built = module->CommandKeys();
  ASSERT_NE(built, nullptr);
  EXPECT_NE(built->FindCommand(u"parts"), nullptr);
  module->CheckCommandKeys();
  // A repeated check keeps the keys that exist, so a pointer taken after the first check stays
  // good after the second.
  EXPECT_EQ(module->CommandKeys(), built);
  module.reset();
  OnCheckProjectXml = nullptr;
  DeleteFolderTree(config, true, true);
}
