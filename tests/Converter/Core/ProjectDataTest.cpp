#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "Common/xXMLParser.h"
#include "Converter/Core/CoreUnits.h"
#include "Converter/Core/dmProject.h"

using namespace qvx;

namespace {

class TTestProjectData : public TProjectData {
public:
  static const TPropTable& Table()
  {
    static const TPropTableOf<TTestProjectData> table = [] {
      TPropTableOf<TTestProjectData> t(u"TTestProjectData", &TProjectData::Table());
      t.Field(u"UseExtra", &TTestProjectData::UseExtra).Field(u"UseOther", &TTestProjectData::UseOther);
      return t;
    }();
    return table;
  }
  const TPropTable& PropTable() const override { return Table(); }
  String ExpandMacro(const String& Text) const override { return Text == u"[format]" ? u"pdfopts" : Text; }
  bool CanConvertFile(const String& FileName, String& Product) override
  {
    Product.clear();
    return !FileName.ends_with(u".bad");
  }
  bool UseExtra = true;
  bool UseOther = false;
};

class TFileJob final : public TCustomProperties {
public:
  static const TPropTable& Table()
  {
    static const TPropTable table(u"TFileJob", &TCustomProperties::Table());
    return table;
  }
  const TPropTable& PropTable() const override { return Table(); }
};

class ProjectDataTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    FConfig = MakeTempPathName();
    ::setenv("XDG_CONFIG_HOME", StringToUtf8(FConfig).c_str(), 1);
    InitCoreUnits();
    ProductModuleName = u"Quorvex";
    SchemeID.clear();
    DefaultFolder.clear();
    OnCheckProjectXml = [this](TxmlNode& root) { Checked.push_back(root.FindNode(u"converters") != nullptr); };
    SetShowMessageHandler([this](const String& text, TMsgDlgType) { Shown.push_back(text); });
  }
  void TearDown() override
  {
    SetShowMessageHandler(nullptr);
    OnCheckProjectXml = nullptr;
    DeleteFolderTree(FConfig, true, true);
  }
  String Write(const String& folder, StringView name, StringView xml)
  {
    WriteTextFile(xml, folder + String(name), false);
    return folder + String(name);
  }

  String FConfig;
  std::vector<bool> Checked;
  std::vector<String> Shown;
};

std::vector<String> ChildNames(const TxmlNode& node)
{
  std::vector<String> names;
  for (const TxmlNode* child : node.Children())
    if (child->NodeType() == xnText) names.push_back(child->Name() + u"=" + const_cast<TxmlNode*>(child)->GetValues(u"id"));
  return names;
}

// Records what the wizard machinery asks of it.
struct TWizardLog {
  String Built;
  bool Answer = true;
  int Made = 0;
};
TWizardLog wizardLog;

template <int Tag>
class TRecordingWizard final : public TCustomWizard {
public:
  TRecordingWizard() { ++wizardLog.Made; }
  void Build(TxmlNode& Tree, TxmlNode* ExtWizProp) override
  {
    wizardLog.Built = IntToStr(Tag) + u":" + Tree.FindNode(u"wizard")->GetValues(u"caption") +
                      (ExtWizProp ? u"+" + ExtWizProp->Name() : String());
  }
  bool Execute(TCustomProperties&) override { return wizardLog.Answer; }
};

}  // namespace

TEST_F(ProjectDataTest, BuiltInSchemeAnswersItsQuestions)
{
  auto module = TProjectData::Create<TTestProjectData>();
  EXPECT_EQ(ProjectData, module.get());
  EXPECT_EQ(SchemeID, u"Quorvex");
  EXPECT_EQ(UserFolder, FConfig + u"/Vantrel/Quorvex/");
  EXPECT_EQ(Checked, std::vector<bool>{true});
  for (const char16_t* name : {u"/m/X.EML", u"/m/a.msg", u"b.Eml"}) EXPECT_TRUE(module->IsFileAcceptable(name));
  for (const char16_t* name : {u"/m/a.txt", u"/m/eml", u"/m.eml/readme"}) EXPECT_FALSE(module->IsFileAcceptable(name));
  EXPECT_EQ(module->FindWizard(u"COPY"), u"Quorvex");
  EXPECT_EQ(module->FindWizard(u"send"), u"");  // stands only in a comment
  EXPECT_FALSE(module->CanPause());
  ASSERT_NE(module->SchemeXML()->FindNode(u"layout"), nullptr);
  EXPECT_EQ(module->SchemeXML()->FindNode(u"layout")->FindNode(u"info")->GetValues(u"name"), u"EMLInfo");

  TFileList list;
  list.Add(u"/m/a.txt");
  list.Add(u"/m/b.eml");
  module->RefilterList(list);  // no primary item: everything stays
  EXPECT_EQ(list.Count(), 2);
  TxmlNode* item = module->SchemeXML()->FindNode(u"filter")->FindNode(u"item");
  item->SetValues(u"primary", u"true");
  module->RefilterList(list);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.GetPath(0), u"/m/b.eml");

  TxmlNode* copy = module->SchemeXML()->FindNode(u"converters")->FindNode(u"convert");
  copy->Add(u"alt")->SetValues(u"value", u"duplicate");
  TFileJob job;
  String value = u"DUPLICATE";
  module->PropertyGetConvertType(job, value);
  EXPECT_EQ(value, u"copy");
  value = u"other";
  module->PropertyGetConvertType(job, value);
  EXPECT_EQ(value, u"other");
}

TEST_F(ProjectDataTest, DesktopSettingsAndGlobalOptionsPersist)
{
  {
    auto module = TProjectData::Create<TTestProjectData>();
    EXPECT_TRUE(module->FirstRun());
    EXPECT_TRUE(module->GlobalOptions().ShowLogDialog);
    module->GlobalOptions().ShowLogDialog = false;
    module->GlobalOptions().LogPathCmd = u"/logs";
    module->SaveGlobalOptions();
    module->SetDefaultFolder(u"/data/mail");
  }
  DefaultFolder.clear();
  auto module = TProjectData::Create<TTestProjectData>();
  EXPECT_FALSE(module->FirstRun());
  EXPECT_EQ(DefaultFolder, u"/data/mail");
  EXPECT_FALSE(module->GlobalOptions().ShowLogDialog);
  EXPECT_EQ(module->GlobalOptions().LogPath(), u"/logs/");
}

TEST_F(ProjectDataTest, LaterModulesShareTheBusAndMessagesShowOnce)
{
  auto first = TProjectData::Create<TTestProjectData>();
  auto second = TProjectData::Create<TTestProjectData>();
  EXPECT_EQ(ProjectData, second.get());
  EXPECT_EQ(GlobalBus, first->Bus());
  EXPECT_EQ(second->Bus(), nullptr);
  EXPECT_EQ(second->Timers(), nullptr);
  EXPECT_EQ(GlobalTimers, first->Timers());
  EXPECT_EQ(Checked.size(), 2u);
  GlobalBus->Publish(u"message.show", MakeShowMessage(u"Hello", mtWarning).release(), true);
  EXPECT_EQ(Shown, std::vector<String>{u"Hello"});
  second.reset();
  EXPECT_EQ(ProjectData, nullptr);
  EXPECT_NE(GlobalBus, nullptr);
  first.reset();
  EXPECT_EQ(GlobalBus, nullptr);
  EXPECT_EQ(GlobalTimers, nullptr);
}

TEST_F(ProjectDataTest, StartWithoutSelfCheckOrSchemeFails)
{
  OnCheckProjectXml = nullptr;
  try {
    TProjectData::Create<TTestProjectData>();
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Can not check tasks");
  }
  EXPECT_EQ(ProjectData, nullptr);
  EXPECT_EQ(GlobalBus, nullptr);

  EXPECT_THROW(LoadSchemeXML(FConfig + u"/NoSuch.xml"), EResNotFound);
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_TRUE(Shown[0].ends_with(u": Can not load XML NoSuchxml"));
}

TEST_F(ProjectDataTest, IncludesMergeInPlaceFromBesideOrFormats)
{
  auto module = TProjectData::Create<TTestProjectData>();
  const String folder = IncludePathDelimiterEx(FConfig);
  std::filesystem::create_directories(StringToUtf8(folder + u"Formats"));
  std::filesystem::create_directories(StringToUtf8(folder + u"nested"));
  Write(folder, u"Formats/sub.xml", u"<s id=\"1\"/><s id=\"2\"/>");
  Write(folder, u"extra.xml", u"<e id=\"kept\"/>");
  Write(folder, u"other.xml", u"<o id=\"dropped\"/>");
  Write(folder, u"nested/inner.xml", u"<i id=\"in\"/><include file=\"leaf\"/>");
  Write(folder, u"nested/leaf.xml", u"<l id=\"leaf\"/>");
  Write(folder, u"leaf.xml", u"<wrong id=\"leaf\"/>");
  Write(folder, u"pdfopts.xml", u"<p id=\"macro\"/>");
  const String main = Write(folder, u"main.xml",
                            u"<a id=\"0\"/><include file=\"sub.txt\"/><include file=\"other\" if=\"UseOther\"/>"
                            u"<include file=\"extra\" if=\"useextra\"/><b id=\"x\"><include file=\"nested/inner\"/></b>"
                            u"<include file=\"[format]\"/><z id=\"9\"/>");
  const auto root = LoadSchemeXML(main);
  EXPECT_EQ(ChildNames(*root), (std::vector<String>{u"a=0", u"s=1", u"s=2", u"e=kept", u"b=x", u"p=macro", u"z=9"}));
  EXPECT_EQ(ChildNames(*root->FindNode(u"b")), (std::vector<String>{u"i=in", u"l=leaf"}));

  Write(folder, u"missing.xml", u"<include file=\"nothing\"/>");
  try {
    LoadSchemeXML(folder + u"missing.xml");
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Can not find include file nothing");
  }
  Write(folder, u"loop.xml", u"<include file=\"loop\"/>");
  EXPECT_THROW(LoadSchemeXML(folder + u"loop.xml"), Exception);
}

TEST_F(ProjectDataTest, ConvertibleFilesAskTheModuleWhenTheJobTakesFiles)
{
  auto module = TProjectData::Create<TTestProjectData>();
  SetGlobalPropertiesClass(ClassReference<TFileJob, TCustomProperties>(u"TFileJob"));
  TFileList list;
  list.Add(u"/m/a.eml");
  list.Add(u"/m/b.bad");
  String invalid;
  EXPECT_FALSE(module->CanConvertFiles(list, invalid));
  EXPECT_EQ(invalid, u"/m/b.bad");
  list.Delete(1);
  EXPECT_TRUE(module->CanConvertFiles(list, invalid));
  EXPECT_EQ(invalid, u"");
}

TEST_F(ProjectDataTest, SymbolicLinksAreAcceptedByTheirTargets)
{
  auto module = TProjectData::Create<TTestProjectData>();
  const String folder = IncludePathDelimiterEx(FConfig);
  const String target = Write(folder, u"note.msg", u"x");
  const std::string link = StringToUtf8(folder + u"shortcut");
  std::filesystem::create_symlink("note.msg", link);
  std::filesystem::create_symlink("gone.eml", StringToUtf8(folder + u"dangling.eml"));
  EXPECT_EQ(ResolveIfShortcut(Utf8ToString(link)), target);
  EXPECT_EQ(ResolveIfShortcut(target), target);
  EXPECT_EQ(ResolveIfShortcut(folder + u"dangling.eml"), u"");
  EXPECT_TRUE(module->IsFileAcceptable(Utf8ToString(link)));
  EXPECT_FALSE(module->IsFileAcceptable(folder + u"dangling.eml"));
}

TEST_F(ProjectDataTest, WizardsAreMadeFromTheirDescriptionByRegisteredClass)
{
  XMLFolder = IncludePathDelimiterEx(FConfig);
  TFileJob job;
  Write(XMLFolder, u"plain.xml", u"<wizard caption=\"Plain\"/>");
  Write(XMLFolder, u"own.xml", u"<wizard class=\"TestOwnWizard\" caption=\"Own\"/>");
  Write(XMLFolder, u"none.xml", u"<other/>");
  try {
    ExecuteXMLWizard(u"plain", job, nullptr);
    ADD_FAILURE() << "a wizard without any wizard class";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"No wizard found\rXML: " + XMLFolder + u"plain.xml");
  }

  RegisterClassByName(u"TCustomWizard", ClassReference<TRecordingWizard<1>, TCustomWizard>(u"TRecordingWizard1"));
  RegisterClassByName(u"TestOwnWizard", ClassReference<TRecordingWizard<2>, TCustomWizard>(u"TRecordingWizard2"));
  wizardLog = {};
  TxmlNode ext(u"ext");
  EXPECT_TRUE(ExecuteXMLWizard(u"plain", job, &ext));
  EXPECT_EQ(wizardLog.Built, u"1:Plain+ext");
  wizardLog.Answer = false;
  EXPECT_FALSE(ExecuteXMLWizard(u"own", job, nullptr));
  EXPECT_EQ(wizardLog.Built, u"2:Own");
  EXPECT_EQ(wizardLog.Made, 2);
  try {
    ExecuteXMLWizard(u"none", job, nullptr);
    ADD_FAILURE() << "a description without a wizard";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"No wizard found\rXML: " + XMLFolder + u"none.xml");
  }
}

TEST(ProjectDataScreen, SizesScaleByTheInstalledScreenDensity)
{
  EXPECT_EQ(ScaleByDPI(100), 100);
  SetScreenDPIHandler([] { return 144; });
  EXPECT_EQ(ScaleByDPI(25), 38);  // 37.5 rounds up
  EXPECT_EQ(UnscaleByDPI(38), 25);
  EXPECT_EQ(ScaleByDPI(-25), -38);
  SetScreenDPIHandler(nullptr);
  EXPECT_EQ(UnscaleByDPI(77), 77);

  std::vector<String> played;
  ShowVideoTutorial(u"nothing", u"happens");
  SetVideoTutorialHandler([&](const String& name, const String& caption) { played.push_back(name + u"|" + caption); });
  ShowVideoTutorial(u"filter", u"Filter");
  SetVideoTutorialHandler(nullptr);
  EXPECT_EQ(played, std::vector<String>{u"filter|Filter"});

  EXPECT_EQ(UIColors().Highlight, 0xFFE6CCu);
  EXPECT_EQ(UIColors().HighlightFrame, 0xFFAA55u);
  EXPECT_EQ(UIColors().Panel, 0xF5F5F5u);
}
