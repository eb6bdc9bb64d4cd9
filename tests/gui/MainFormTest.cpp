#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeView>
#include <QLineEdit>
#include <QMenu>
#include <QWheelEvent>
#include <deque>
#include <filesystem>
#include <mutex>

#include "Common/xFileUtil.h"
#include "Common/xResources.h"
#include "Common/xUnicode.h"
#include "Converter/Core/dmProject.h"
#include "Converter/Mail/AmbrelTask.h"
#include "Converter/Mail/List/EMLFileStore.h"
#include "Converter/Mail/dmMail.h"
#include "gui/AmbrelMain.h"
#include "gui/GuiUnits.h"
#include "gui/frFileBrowse.h"
#include "gui/frInfo.h"
#include "gui/dmHelp.h"
#include "platform/ui/uiQtString.h"
#include "platform/ui/uiTranslate.h"
#include "platform/ui/uiWindowLayer.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"

using namespace qvx;
using namespace qvx::gui;
using namespace qvx::testing;

namespace {

constexpr const char16_t* kConverters =
    uR"(<converters wizard="TestMain">
  <convert name="Copy" value="copy"/>
  <convert name="Delete" value="delete"/>
  <convert name="Tidy" value="delete" options="NoFiles"/>
</converters>
<layout>
  <browse name="EMLBrowse"/>
  <info name="EMLInfo" align="free" sizeable="true"/>
</layout>
<wizard/>
)";

// A job class of its own, saved after its runs.
class TOtherJob final : public TAmbrelProperties {
public:
  static const TPropTable& Table()
  {
    static const TPropTable table(u"TOtherJob", &TAmbrelProperties::Table());
    return table;
  }
  const TPropTable& PropTable() const override { return Table(); }
  bool SaveAfterConvert() const override { return true; }
};

// The viewer's window, with files a test hands to every run.
class TTestViewer final : public TAmbrelMainForm {
public:
  explicit TTestViewer(TStringList Args) : TAmbrelMainForm(std::move(Args)) {}
  TStringList RunFiles;
  std::vector<String> Steps;

protected:
  void AfterCreate() override
  {
    Steps.push_back(u"after creation");
    TAmbrelMainForm::AfterCreate();
  }
  void LoadSettings(IXMLIni& Ini) override
  {
    Steps.push_back(u"settings");
    TAmbrelMainForm::LoadSettings(Ini);
  }
  bool PrepareFileList(TCustomProperties& Properties, TxmlNode* Node) override
  {
    for (const String& file : RunFiles) Properties.List().Add(file);
    return TAmbrelMainForm::PrepareFileList(Properties, Node);
  }
};

class MainForm : public ::testing::Test {
protected:
  void SetUp() override
  {
    ::setenv("XDG_CONFIG_HOME", StringToUtf8(FConfig.Path()).c_str(), 1);
    ::setenv("XDG_DATA_HOME", StringToUtf8(FConfig.Path() + u"data").c_str(), 1);
    static std::once_flag once;
    std::call_once(once, [] {
      InitGuiUnits();
      RegisterEMLFileStore();
      RegisterAmbrelTask();
    });
    ProductModuleName = u"Quorvex";
    OnCheckProjectXml = [](TxmlNode&) {};
    SetShowMessageHandler([this](const String& Text, TMsgDlgType) { Shown.push_back(Text); });
    SetMessageDialogHandler([this](const String& Text, TMsgDlgType, TMsgDlgButtons, const TStringList&) {
      Shown.push_back(Text);
      return Answer;
    });
  }
  void TearDown() override
  {
    Stop();
    SetShowMessageHandler(nullptr);
    SetMessageDialogHandler(nullptr);
    OnCheckProjectXml = nullptr;
    SchemeID.clear();
  }
  void Stop()
  {
    FForm.reset();
    FLayer.reset();
    FModule.reset();
  }
  // Starts the project on a scheme made of the given elements.
  void StartProject(StringView Scheme)
  {
    static std::deque<std::string> schemes;  // resources keep views of their text
    schemes.push_back("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + StringToUtf8(Scheme));
    RegisterResource(u"TESTMAINXML", schemes.back());
    SchemeID = u"TestMain";
    FModule = TProjectData::Create<TAmbrelProjectData>();
    FLayer = std::make_unique<TWindowLayer>(GlobalTimers);
    GlobalBus->Subscribe(u"frame.notify",
                         TMessageBusClientEvent(this, [this](IMessageBusEx&, const String&, const Variant& Data) {
                           Notified.push_back(std::any_cast<int>(Data));
                         }));
    GlobalBus->Subscribe(u"properties.init",
                         TMessageBusClientEvent(this, [this](IMessageBusEx&, const String&, const Variant& Data) {
                           LogFiles.push_back(std::any_cast<TCustomProperties*>(Data)->GetLogFileName());
                         }));
  }
  TTestViewer& Open(TStringList Args = {})
  {
    FForm = TSubMainForm::Create<TTestViewer>(std::move(Args));
    return *FForm;
  }
  // Processes window events until the condition holds (or ten seconds pass).
  static bool WaitFor(const std::function<bool()>& Condition)
  {
    QElapsedTimer clock;
    clock.start();
    while (!Condition() && clock.elapsed() < 10000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return Condition();
  }

  TempFolder FConfig;
  std::unique_ptr<TAmbrelProjectData> FModule;
  std::unique_ptr<TWindowLayer> FLayer;
  std::unique_ptr<TTestViewer> FForm;
  std::vector<String> Shown;
  std::vector<int> Notified;
  std::vector<String> LogFiles;
  TModalResult Answer = mrNo;
};

std::vector<String> ComboTexts(const QComboBox& Combo)
{
  std::vector<String> texts;
  for (int i = 0; i < Combo.count(); ++i) texts.push_back(FromQString(Combo.itemText(i)));
  return texts;
}

}  // namespace

TEST_F(MainForm, FilterEntriesFollowTheSchemeItems)
{
  const struct {
    const char16_t* Filter;
    std::vector<String> Texts;
    int Selected;
    String SelectedMasks;
  } cases[] = {
      {u"<filter><item ext=\"msg;eml\" name=\"E-Mail message files\"/></filter>",
       {u"E-Mail message files (*.msg;*.eml)", u"All files (*.*)"},
       0,
       u"msg;eml"},
      {u"<filter><item ext=\"msg;eml\" name=\"Mail\"/><item ext=\"vcf\"/></filter>",
       {u"Mail (*.msg;*.eml)", u"*.vcf", u"All supported files", u"All files (*.*)"},
       2,
       u"msg;eml;vcf"},
      {u"", {u"All files (*.*)"}, 0, u"*"},
  };
  for (const auto& c : cases) {
    StartProject(String(kConverters) + c.Filter);
    TTestViewer& form = Open();
    EXPECT_EQ(ComboTexts(*form.edFilter), c.Texts) << StringToUtf8(c.Filter);
    EXPECT_EQ(form.edFilter->currentIndex(), c.Selected) << StringToUtf8(c.Filter);
    // The selected entry's masks are the list's filter at once.
    EXPECT_EQ(form.Filter().Extensions, c.SelectedMasks) << StringToUtf8(c.Filter);
    Stop();
  }
}

TEST_F(MainForm, FavouritesTakeAltShortcutsAndFreeCaptions)
{
  StartProject(kConverters);
  TTestViewer& form = Open();
  TXMLIni ini;
  ini.OpenKey(u"Favorites", true);
  for (int i = 1; i <= 10; ++i) {
    const IXMLNodePtr node = ini.GetKeyNode()->Add(u"favorite");
    node->SetValues(u"caption", i <= 2 ? (i == 1 ? String(u"X") : String(u"x (1)")) : u"F" + IntToStr(i));
    node->SetValues(u"path", u"/tmp");
    form.AddFavoriteItem(node);
  }
  std::vector<QString> shortcuts;
  for (QAction* item : form.FavoriteItems()) shortcuts.push_back(item->shortcut().toString());
  EXPECT_EQ(shortcuts, (std::vector<QString>{"Alt+1", "Alt+2", "Alt+3", "Alt+4", "Alt+5", "Alt+6", "Alt+7", "Alt+8",
                                             "Alt+9", ""}));
  EXPECT_EQ(form.UniqueFavoriteCaption(u"X"), u"X (2)");
  EXPECT_EQ(form.UniqueFavoriteCaption(u"Y"), u"Y");

  form.DeleteFavorite(form.FavoriteItems().front());
  ASSERT_EQ(form.FavoriteItems().size(), 9u);
  EXPECT_EQ(form.FavoriteItems().back()->shortcut().toString(), QStringLiteral("Alt+9"));
  EXPECT_EQ(form.UniqueFavoriteCaption(u"X"), u"X");
}

TEST_F(MainForm, ZoomStaysBetween70And200)
{
  StartProject(kConverters);
  TTestViewer& form = Open();
  form.SetZoomPosition(70);
  form.ZoomIn();
  EXPECT_EQ(form.barZoom->value(), 70);
  form.ZoomOut();
  EXPECT_EQ(form.barZoom->value(), 80);
  form.SetZoomPosition(200);
  form.ZoomOut();
  EXPECT_EQ(form.barZoom->value(), 200);
  form.ZoomIn();
  EXPECT_EQ(form.barZoom->value(), 190);
}

TEST_F(MainForm, RunWithoutFilesSaysSoAndShowsNoWizard)
{
  StartProject(kConverters);
  TTestViewer& form = Open();
  EXPECT_FALSE(form.RunConvert(form.FindConvertNode(u"copy"), nullptr));
  EXPECT_EQ(Shown, (std::vector<String>{u"No files selected"}));
  EXPECT_TRUE(Notified.empty());  // the wizard opens between the start and the stop notices
}

TEST_F(MainForm, NoFilesConvertRunsWithAnEmptyList)
{
  StartProject(kConverters);
  TTestViewer& form = Open();
  TxmlNode* tidy = FModule->SchemeXML()->FindNode(u"converters")->FindNodeByAttr(u"convert", u"name", u"Tidy");
  ASSERT_NE(tidy, nullptr);
  EXPECT_TRUE(form.RunConvert(tidy, nullptr));
  EXPECT_TRUE(Shown.empty());
  EXPECT_EQ(Notified, (std::vector<int>{cnStartConvert, cnStopConvert}));
}

TEST_F(MainForm, RunLogIsDeletedWithoutALogFolder)
{
  TempFolder logs;
  const struct {
    String LogPath;
    bool Kept;
  } cases[] = {{String(), false}, {logs.Path(), true}};
  for (const auto& c : cases) {
    StartProject(kConverters);
    FModule->GlobalOptions().LogPathCmd = c.LogPath;
    TTestViewer& form = Open();
    TempFolder source;
    form.RunFiles = {source.File(u"a.eml", u"Subject: a\r\n\r\nx\r\n")};
    EXPECT_TRUE(form.RunConvert(form.FindConvertNode(u"delete"), nullptr));
    EXPECT_FALSE(FileExists(form.RunFiles.front()));
    ASSERT_EQ(LogFiles.size(), 1u);
    EXPECT_EQ(FileExists(LogFiles.front()), c.Kept) << StringToUtf8(c.LogPath);
    LogFiles.clear();
    Stop();
  }
}

TEST_F(MainForm, FirstStartShowsThePreviewOnlyWithOpenAndPrint)
{
  StartProject(kConverters);
  TTestViewer& form = Open();
  form.show();
  EXPECT_FALSE(form.miFolderTree->isChecked());
  EXPECT_FALSE(form.pgMain->isVisible());
  EXPECT_FALSE(form.pnTree->isVisible());
  EXPECT_FALSE(form.miZoomBar->isVisible());
  EXPECT_TRUE(form.pnInfo->isVisible());
  ASSERT_NE(form.FOpenEMailBtn, nullptr);
  EXPECT_TRUE(form.FOpenEMailBtn->isVisible());
  EXPECT_EQ(form.FOpenEMailBtn->text(), QStringLiteral("+ OPEN EMAIL"));
  ASSERT_NE(form.miPrint, nullptr);
  EXPECT_TRUE(form.miPrint->isVisible());
  EXPECT_EQ(form.miPrint->text(), QStringLiteral("Print"));
}

TEST_F(MainForm, MailFileOnTheCommandLineListsItsFolderWithTheFileSelected)
{
  TempFolder mail;
  for (const char16_t* name : {u"a.eml", u"b.eml", u"c.eml"})
    mail.File(name, u"Subject: " + String(name) + u"\r\n\r\nbody of " + String(name) + u"\r\n");
  for (const bool folders : {false, true}) {
    StartProject(kConverters);
    FModule->DesktopIni().OpenKey(u"Desktop\\View", true);
    FModule->DesktopIni().WriteBool(u"FolderTree", folders);
    TTestViewer& form = Open({mail / u"b.eml"});
    form.show();
    TFileBrowseFrame* frame = form.FileBrowseFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(WaitFor([&] { return frame->FileCount() == 3 && form.InfoFrame()->FileName() == mail / u"b.eml"; }))
        << folders << " " << frame->FileCount() << " " << StringToUtf8(form.InfoFrame()->FileName());
    EXPECT_EQ(frame->CurrentFolder(), mail.Path());
    Stop();
  }
}

TEST_F(MainForm, NonAsciiFolderPathSurvivesSavingAndLoading)
{
  TempFolder root;
  const String folder = root.Path() + u"Z\u00fcrich \u6771\u4eac \u2713";
  ASSERT_TRUE(ForceFolder(folder));
  StartProject(kConverters);
  FModule->DesktopIni().OpenKey(u"Desktop\\View", true);
  FModule->DesktopIni().WriteBool(u"FolderTree", true);
  {
    TTestViewer& form = Open();
    form.show();
    ASSERT_TRUE(form.BrowseTo(folder));
    form.close();
  }
  FForm.reset();
  TXMLIni saved(UserFolder + u"desktop.xml");
  ASSERT_TRUE(saved.OpenKey(u"Desktop", false));
  EXPECT_EQ(saved.ReadString(u"Path", String()), folder);

  TTestViewer& again = Open();
  again.show();
  EXPECT_EQ(again.SelectedFolder(), folder);
}

TEST_F(MainForm, AfterCreationRunsOnceTheCreationHasReturned)
{
  StartProject(kConverters);
  TTestViewer& form = Open();
  EXPECT_TRUE(form.Steps.empty());
  form.show();
  EXPECT_TRUE(WaitFor([&] { return form.Steps.size() == 2; }));
  EXPECT_EQ(form.Steps, (std::vector<String>{u"settings", u"after creation"}));
}

TEST_F(MainForm, OwnJobClassIsSavedUnderItsOwnKey)
{
  StartProject(kConverters);
  TTestViewer& form = Open();
  TxmlNode* tidy = FModule->SchemeXML()->FindNode(u"converters")->FindNodeByAttr(u"convert", u"name", u"Tidy");
  EXPECT_TRUE(form.RunConvert(tidy, &ClassReference<TOtherJob, TCustomProperties>(u"TOtherJob")));
  IXMLIni& ini = FModule->DesktopIni();
  EXPECT_TRUE(ini.OpenKey(u"Desktop\\Properties\\TOtherJob", false));
  ASSERT_TRUE(ini.OpenKey(u"Desktop\\Properties", false));
  // Only the class's own key is below the global class's key: nothing was written over it.
  EXPECT_EQ(ini.GetKeyNode()->Count(), 1);
}

TEST_F(MainForm, PausedWorkAsksFirstAndTouchesOnlyFilesUnderItsBase)
{
  TempFolder base;
  TempFolder outside;
  TempFolder target;
  const String inside = base.File(u"a.eml");
  const String foreign = outside.File(u"b.eml");
  StartProject(kConverters);
  TXMLIni work(UserFolder + u"Work.xml");
  work.OpenKey(u"Work\\Properties", true);
  work.WriteString(u"destination", target.Path());
  work.OpenKey(u"Work\\Files", true);
  work.WriteString(u"BasePath", base.Path());
  const String climbing = base.Path() + u"../" + ExtractFileNameAny(ExcludePathDelimiter(outside.Path())) + u"/b.eml";
  for (const String& name : {inside, foreign, climbing}) work.GetKeyNode()->Add(u"file")->SetValues(u"name", name);
  work.Flush();
  TTestViewer& form = Open();
  for (const TModalResult answer : {mrNo, mrYes}) {
    Answer = answer;
    Shown.clear();
    form.ContinuePausedWork();
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_NE(Shown.front().find(u"1 files in " + base.Path()), String::npos) << StringToUtf8(Shown.front());
    EXPECT_EQ(FileExists(target / u"a.eml"), answer == mrYes);
    EXPECT_FALSE(FileExists(target / u"b.eml"));
  }
}

TEST_F(MainForm, StoredLanguageIsUsedByItsLanguageCodeAndSavedAtClose)
{
  QVX_NEED_TOOL(HaveTool("/usr/bin/msgfmt"), "msgfmt (gettext)");
  // The catalogues sit beside the program, where the window looks for them.
  const String locale = GetAppFolder() + u"locale/";
  const String folder = locale + u"de/LC_MESSAGES/";
  WriteTextFile(u"msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\nmsgid \"Cancel\"\nmsgstr \"Abbrechen\"\n",
                folder + u"default.po", false);
  const std::string dir = StringToUtf8(folder);
  ASSERT_EQ(RunTool("msgfmt -o " + Quoted(dir + "default.mo") + " " + Quoted(dir + "default.po")).ExitCode, 0);
  const struct {
    const char16_t* Stored;
    const char16_t* Used;
  } cases[] = {{u"de_DE", u"de"}, {u"", u"en"}, {u"xx", u"en"}};
  for (const auto& c : cases) {
    UseLanguage(String(), u"en");
    StartProject(kConverters);
    FModule->DesktopIni().OpenKey(u"Desktop", true);
    FModule->DesktopIni().WriteString(u"language", c.Stored);
    TTestViewer& form = Open();
    form.show();
    form.close();
    EXPECT_EQ(CurrentLanguage(), c.Used) << StringToUtf8(c.Stored);
    EXPECT_EQ(TranslateText(u"Cancel"), String(c.Used) == u"de" ? u"Abbrechen" : u"Cancel");
    Stop();
    TXMLIni saved(UserFolder + u"desktop.xml");
    ASSERT_TRUE(saved.OpenKey(u"Desktop", false));
    EXPECT_EQ(saved.ReadString(u"language", String()), c.Used);
  }
  UseLanguage(String(), u"en");
  std::filesystem::remove_all(StringToUtf8(locale));
}

TEST_F(MainForm, GoToFolderShowsTheTreeFolderAndBrowsesToTheTypedOne)
{
  TempFolder first;
  TempFolder second;
  StartProject(kConverters);
  FModule->DesktopIni().OpenKey(u"Desktop\\View", true);
  FModule->DesktopIni().WriteBool(u"FolderTree", true);
  TTestViewer& form = Open();
  form.show();
  ASSERT_NE(form.miGo, nullptr);
  EXPECT_EQ(form.FavoriteBar->actions().indexOf(form.miGo) + 1, form.FavoriteBar->actions().indexOf(form.miAddFavorite));
  ASSERT_TRUE(form.BrowseTo(first.Path()));
  emit form.miGo->menu()->aboutToShow();
  EXPECT_EQ(FromQString(form.edFolder->text()), ExcludePathDelimiter(first.Path()));
  form.edFolder->setText(ToQString(second.Path()));
  emit form.edFolder->returnPressed();
  EXPECT_EQ(form.SelectedFolder(), ExcludePathDelimiter(second.Path()));
}

TEST_F(MainForm, CtrlWheelSizesTheListButNotOverTheMessageView)
{
  StartProject(kConverters);
  FModule->DesktopIni().OpenKey(u"Desktop\\View", true);
  FModule->DesktopIni().WriteBool(u"FolderTree", true);
  TTestViewer& form = Open();
  form.show();
  ASSERT_TRUE(WaitFor([&] { return form.InfoFrame() && form.InfoFrame()->isVisible() && form.pnTree->isVisible(); }));
  // What reaches the window after the widgets under the mouse have let the wheel pass.
  const auto wheel = [&form](QWidget& Under) {
    const QPointF at = Under.mapTo(&form, QPointF(Under.width() / 2.0, Under.height() / 2.0));
    QWheelEvent event(at, form.mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&form, &event);
  };
  const int size = form.FontSize();
  wheel(*form.InfoFrame());
  EXPECT_EQ(form.FontSize(), size);
  wheel(*form.pnTree);
  EXPECT_EQ(form.FontSize(), size + 1);
}

TEST_F(MainForm, PausedWorkResumesWithItsOwnConvertType)
{
  TempFolder base;
  const String file = base.File(u"a.eml");
  StartProject(kConverters);
  TXMLIni work(UserFolder + u"Work.xml");
  work.OpenKey(u"Work\\Properties", true);
  work.WriteString(u"ConvertType", u"Delete");
  work.OpenKey(u"Work\\Files", true);
  work.WriteString(u"BasePath", base.Path());
  work.GetKeyNode()->Add(u"file")->SetValues(u"name", file);
  work.Flush();
  TTestViewer& form = Open();
  Answer = mrYes;
  form.ContinuePausedWork();
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_NE(Shown.front().find(u": Delete"), String::npos) << StringToUtf8(Shown.front());
  EXPECT_FALSE(FileExists(file));
}
