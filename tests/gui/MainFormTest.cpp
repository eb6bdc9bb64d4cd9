/*
 * Drives the viewer's main window through its real widgets, with folders on disk and the message
 * bus, and checks what it shows, which converts it runs and what it saves. A test first starts a
 * project on a small XML scheme, then stores the settings it needs, and only then opens the
 * window. Message boxes are replaced by handlers that collect their texts and give a preset
 * answer, so a question never blocks a test. The window under test notes its runs and their file
 * lists, and much of its work is queued, so tests process events before they compare. Settings
 * live in a temporary folder kept for the whole test, which lets a second start read what the
 * first one saved.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSplitter>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QTreeView>
#include <QUrl>
#include <QWheelEvent>
#include <algorithm>
#include <deque>
#include <filesystem>
#include <mutex>

#include "Common/xFileUtil.h"
#include "Common/xResources.h"
#include "Common/xUnicode.h"
#include "Converter/Core/ClassMan.h"
#include "Converter/Core/dmProject.h"
#include "Converter/Mail/AmbrelTask.h"
#include "Converter/Mail/List/EMLFileStore.h"
#include "Converter/Mail/dmMail.h"
#include "LinkRecorder.h"
#include "gui/AmbrelMain.h"
#include "gui/BrisklaneToolbar.h"
#include "gui/ConvertProgress.h"
#include "gui/GuiUnits.h"
#include "gui/dmHelp.h"
#include "gui/frFileBrowse.h"
#include "gui/frListBrowse.h"
#include "gui/frEMLInfo.h"
#include "gui/frInfo.h"
#include "gui/frInfoLayout.h"
#include "html/layout/htDocument.h"
#include "platform/ui/uiQtString.h"
#include "platform/ui/uiTranslate.h"
#include "platform/ui/uiWindowLayer.h"
#include "support/FakePrinters.h"
#include "support/MoCatalogue.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"

using namespace qvx;
using namespace qvx::gui;
using namespace qvx::testing;

namespace {

// Delete and Tidy share the value "delete", so a test that means one of them exactly looks the
// node up by its name. The NoFiles option lets Tidy run on an empty list. Some tests append a
// filter element to this text.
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
  // The table is built on first use and chained to the base class's table, so the inherited
  // properties stay known under the new class name.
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
  using TAmbrelMainForm::ReportErrors;
  TStringList RunFiles;
  // The start-up hooks in the order they were called, each noted before its inherited part runs.
  std::vector<String> Steps;
  // Each run: the convert's name (else its value), and the job class when one is given.
  std::vector<String> Runs;
  // The files of each run's list, once prepared.
  std::vector<TStringList> RunLists;

  // Notes the run before handing it on, so a run that is refused or finds no files is in the list
  // too. A convert named Tidy gives "Tidy", and an unnamed one with a job class gives its value
  // and the class, such as "delete TOtherJob".
  bool RunConvert(TxmlNode* Node, const TPropertiesClass* Class) override
  {
    String name = Node ? Node->GetValues(u"name") : String();
    if (name.empty() && Node) name = Node->GetValues(u"value");
    Runs.push_back(Class ? name + u" " + Class->ClassName() : name);
    return TAmbrelMainForm::RunConvert(Node, Class);
  }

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
  // The test's files go in before the inherited preparation, so they are treated like the window's
  // own choice. The list is copied afterwards and sorted, so comparisons do not depend on the
  // order in which folders were read. It is kept even when the preparation fails.
  bool PrepareFileList(TCustomProperties& Properties, TxmlNode* Node) override
  {
    for (const String& file : RunFiles) Properties.List().Add(file);
    const bool result = TAmbrelMainForm::PrepareFileList(Properties, Node);
    TStringList files;
    for (int i = 0; i < Properties.List().Count(); ++i) files.push_back(Properties.List().GetPath(i));
    std::sort(files.begin(), files.end());
    RunLists.push_back(files);
    return result;
  }
};

class MainForm : public ::testing::Test {
protected:
  void SetUp() override
  {
    ::setenv("XDG_CONFIG_HOME", StringToUtf8(FConfig.Path()).c_str(), 1);
    ::setenv("XDG_DATA_HOME", StringToUtf8(FConfig.Path() + u"data").c_str(), 1);
    // The registrations are process-wide and are made once, while the environment variables above
    // are set again for each test because its configuration folder is new.
    static std::once_flag once;
    std::call_once(once, [] {
      InitGuiUnits();
      RegisterEMLFileStore();
      RegisterAmbrelTask();
    });
    ProductModuleName = u"Quorvex";
    // The project check is replaced by one that does nothing, so the small schemes of these tests
    // pass through it unchanged.
    OnCheckProjectXml = [](TxmlNode&) {};
    // Both handlers hold a pointer to the fixture, so they must be removed before it goes away.
    SetShowMessageHandler([this](const String& Text, TMsgDlgType) { Shown.push_back(Text); });
    SetMessageDialogHandler([this](const String& Text, TMsgDlgType, TMsgDlgButtons, const TStringList&) {
      Shown.push_back(Text);
      return Answer;
    });
  }
  void TearDown() override
  {
    // The window is taken down while the handlers are still in place, so a message during its
    // destruction is still caught.
    Stop();
    SetShowMessageHandler(nullptr);
    SetMessageDialogHandler(nullptr);
    OnCheckProjectXml = nullptr;
    SchemeID.clear();
  }
  // Takes things down in the reverse order of their creation: the window first, then the layer,
  // then the project. It can be called again when nothing is left, as happens when a test stops by
  // itself before TearDown.
  void Stop()
  {
    FForm.reset();
    FLayer.reset();
    FModule.reset();
  }
  // Starts the project on a scheme made of the given elements.
  void StartProject(StringView Scheme)
  {
    // A deque does not move its elements when it grows, so views of earlier schemes stay valid. In
    // a vector, growth would move the strings and leave the views of short ones dangling.
    static std::deque<std::string> schemes;  // resources keep views of their text
    schemes.push_back("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + StringToUtf8(Scheme));
    // The text and its id are in place before the project is created. Each start uses the same
    // resource name, so the last scheme registered is the one that counts.
    RegisterResource(u"TESTMAINXML", schemes.back());
    SchemeID = u"TestMain";
    FModule = TProjectData::Create<TAmbrelProjectData>();
    FLayer = std::make_unique<TWindowLayer>(GlobalTimers);
    GlobalBus->Subscribe(u"frame.notify",
                         TMessageBusClientEvent(this, [this](IMessageBusEx&, const String&, const Variant& Data) {
                           // The cast throws when the notice carries anything but an int, so a
                           // changed payload shows up at once.
                           Notified.push_back(std::any_cast<int>(Data));
                         }));
    GlobalBus->Subscribe(u"properties.init",
                         TMessageBusClientEvent(this, [this](IMessageBusEx&, const String&, const Variant& Data) {
                           // The name is taken while the job's properties are at hand. The log
                           // file itself may be gone by the end of the run.
                           LogFiles.push_back(std::any_cast<TCustomProperties*>(Data)->GetLogFileName());
                         }));
  }
  // The stored view settings show (or hide) the folder tree.
  void ShowFolderTree(bool Show = true)
  {
    // Needs a started project, and has to come before Open to have an effect on the window's first
    // layout. The key is created when it is missing.
    FModule->DesktopIni().OpenKey(u"Desktop\\View", true);
    FModule->DesktopIni().WriteBool(u"FolderTree", Show);
  }
  // The reference stays valid until the next Open or Stop, which destroys the window.
  TTestViewer& Open(TStringList Args = {})
  {
    FForm = TSubMainForm::Create<TTestViewer>(std::move(Args));
    return *FForm;
  }
  // Processes window events for Ms milliseconds.
  static void Settle(int Ms)
  {
    // Uses up the whole time even when nothing happens. That suits checks that something does not
    // occur or does not change, where WaitFor would return at once.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < Ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  // The folders the list of the form reads, from now on.
  static void RecordReads(TTestViewer& Form, std::vector<String>& Reads)
  {
    // Wraps the callback already set on the frame and still calls it, because the window relies on
    // it. Reads is held by reference and must live longer than the window.
    TFileBrowseFrame* frame = Form.FileBrowseFrame();
    ASSERT_NE(frame, nullptr);
    frame->AfterReloadStore = [&Reads, located = frame->AfterReloadStore](TFileBrowseFrame& Frame) {
      Reads.push_back(Frame.CurrentFolder());
      if (located) located(Frame);
    };
  }
  // The file of the list's focused row, empty when none.
  static String FocusedListFile(TTestViewer& Form)
  {
    // Any other kind of list gives row -1 and so an empty result. Locate first moves the store to
    // the record behind the row, since the field is read from the store's current record.
    auto* list = dynamic_cast<TListBrowseFrame*>(Form.FileBrowseFrame());
    const int row = list ? list->View().FocusedRow() : -1;
    if (row < 0 || !list->View().Model().Locate(row)) return String();
    return list->Store().Data().FieldByName(u"FilePath").AsString();
  }
  // Processes window events until the condition holds (or ten seconds pass).
  static bool WaitFor(const std::function<bool()>& Condition)
  {
    // The condition is checked once more at the end, so it must have no side effects. When the
    // time is over it returns false instead of hanging, and the test reports the failure.
    QElapsedTimer clock;
    clock.start();
    while (!Condition() && clock.elapsed() < 10000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return Condition();
  }

  // One folder for the whole test, so settings survive Stop and a new start. Being declared first,
  // it is also destroyed after the window and the project.
  TempFolder FConfig;
  std::unique_ptr<TAmbrelProjectData> FModule;
  std::unique_ptr<TWindowLayer> FLayer;
  std::unique_ptr<TTestViewer> FForm;
  std::vector<String> Shown;
  std::vector<int> Notified;
  std::vector<String> LogFiles;
  // The answer to every question (such as the one before a delete) unless a test says otherwise.
  TModalResult Answer = mrYes;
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
  // One item gives its own entry and the one for all files. With two or more an entry joining
  // their masks is added and selected, so "msg;eml" and "vcf" become "msg;eml;vcf" at index 2. An
  // item without a name shows just its masks.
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
  // Each case needs a fresh project, because the entries are made from the scheme when the window
  // is created.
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
    // The captions are "X", "x (1)" and then F3 to F10. The second differs from the expected
    // suggestion only in case, so a caption counts as taken regardless of case and the next free
    // one for X is "X (2)".
    node->SetValues(u"caption", i <= 2 ? (i == 1 ? String(u"X") : String(u"x (1)")) : u"F" + IntToStr(i));
    node->SetValues(u"path", u"/tmp");
    form.AddFavoriteItem(node);
  }
  std::vector<QString> shortcuts;
  for (QAction* item : form.FavoriteItems()) shortcuts.push_back(item->shortcut().toString());
  // Only the digits 1 to 9 are given out, so the tenth favourite has no shortcut.
  EXPECT_EQ(shortcuts, (std::vector<QString>{"Alt+1", "Alt+2", "Alt+3", "Alt+4", "Alt+5", "Alt+6", "Alt+7", "Alt+8",
                                             "Alt+9", ""}));
  EXPECT_EQ(form.UniqueFavoriteCaption(u"X"), u"X (2)");
  EXPECT_EQ(form.UniqueFavoriteCaption(u"Y"), u"Y");

  // Removing the first entry moves the others up, and the former tenth becomes the ninth and
  // receives Alt+9. The caption X is free again as well.
  form.DeleteFavorite(form.FavoriteItems().front());
  ASSERT_EQ(form.FavoriteItems().size(), 9u);
  EXPECT_EQ(form.FavoriteItems().back()->shortcut().toString(), QStringLiteral("Alt+9"));
  EXPECT_EQ(form.UniqueFavoriteCaption(u"X"), u"X");
}

TEST_F(MainForm, ZoomStaysBetween70And200)
{
  StartProject(kConverters);
  TTestViewer& form = Open();
  // The value moves against the names: ZoomIn lowers it and ZoomOut raises it, by 10 each time. At
  // 70 a further ZoomIn changes nothing, and at 200 the same holds for ZoomOut.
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
  // The run is refused before any job starts, so it returns false and leaves a single message.
  EXPECT_FALSE(form.RunConvert(form.FindConvertNode(u"copy"), nullptr));
  EXPECT_EQ(Shown, (std::vector<String>{u"No files selected"}));
  EXPECT_TRUE(Notified.empty());  // the wizard opens between the start and the stop notices
}

TEST_F(MainForm, NoFilesConvertRunsWithAnEmptyList)
{
  StartProject(kConverters);
  TTestViewer& form = Open();
  // Looked up by name, since searching for the value "delete" would not tell Tidy from Delete.
  TxmlNode* tidy = FModule->SchemeXML()->FindNode(u"converters")->FindNodeByAttr(u"convert", u"name", u"Tidy");
  ASSERT_NE(tidy, nullptr);
  EXPECT_TRUE(form.RunConvert(tidy, nullptr));
  EXPECT_TRUE(Shown.empty());
  // Both notices arrive once and in this order, so the run really started and ended although it
  // had no files.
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
    // Set before the window opens and the run begins. With an empty path the log is a temporary
    // file that goes when the run ends.
    FModule->GlobalOptions().LogPathCmd = c.LogPath;
    TTestViewer& form = Open();
    // Made anew for each case, since the run deletes the file it is given.
    TempFolder source;
    form.RunFiles = {source.File(u"a.eml", u"Subject: a\r\n\r\nx\r\n")};
    EXPECT_TRUE(form.RunConvert(form.FindConvertNode(u"delete"), nullptr));
    EXPECT_FALSE(FileExists(form.RunFiles.front()));
    ASSERT_EQ(LogFiles.size(), 1u);
    EXPECT_EQ(FileExists(LogFiles.front()), c.Kept) << StringToUtf8(c.LogPath);
    // The names are collected in the fixture, which outlives the case. Without this the second
    // case would find two of them.
    LogFiles.clear();
    Stop();
  }
}

TEST_F(MainForm, FirstStartShowsThePreviewOnlyWithOpenAndPrint)
{
  // No view settings are stored, so this checks the defaults: no folder tree, no list and no zoom
  // bar, just the preview pane.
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

// Printing needs a printer and something to print before the print form opens.
TEST_F(MainForm, PrintSaysWhenThereIsNoPrinterOrNothingToPrint)
{
  StartProject(kConverters);
  TTestViewer& form = Open();
  form.show();
  // Drops whatever was shown during the start, so only the two answers to the print command are
  // compared.
  Shown.clear();
  {
    // The printer list is replaced for as long as this object lives, so each block sees its own.
    // Nothing is open to print in either case, and the first message therefore proves that the
    // printer is checked first.
    const TFakePrinters none({});
    form.miPrint->trigger();
  }
  {
    const TFakePrinters office({{u"Office", 0, {}}});
    form.miPrint->trigger();
  }
  EXPECT_EQ(Shown, (std::vector<String>{u"No printers found", u"Nothing to print"}));
}

TEST_F(MainForm, MailFileOnTheCommandLineListsItsFolderWithTheFileSelected)
{
  TempFolder mail;
  for (const char16_t* name : {u"a.eml", u"b.eml", u"c.eml"})
    mail.File(name, u"Subject: " + String(name) + u"\r\n\r\nbody of " + String(name) + u"\r\n");
  // Runs with the folder tree stored as hidden and as shown, since the two take different ways to
  // fill the list and must end with the same selection.
  for (const bool folders : {false, true}) {
    StartProject(kConverters);
    ShowFolderTree(folders);
    TTestViewer& form = Open({mail / u"b.eml"});
    form.show();
    TFileBrowseFrame* frame = form.FileBrowseFrame();
    ASSERT_NE(frame, nullptr);
    // The list and the preview are filled independently, so both have to be complete before the
    // details are checked.
    EXPECT_TRUE(WaitFor([&] { return frame->FileCount() == 3 && form.InfoFrame()->FileName() == mail / u"b.eml"; }))
        << folders << " " << frame->FileCount() << " " << StringToUtf8(form.InfoFrame()->FileName());
    EXPECT_EQ(frame->CurrentFolder(), mail.Path());
    EXPECT_EQ(FocusedListFile(form), mail / u"b.eml") << folders << " the opened file's row is the focused one";
    auto* list = dynamic_cast<TListBrowseFrame*>(frame);
    ASSERT_NE(list, nullptr);
    // Compares the whole selection with the focused row, which also rules out a first row that
    // stayed selected when the focus moved on.
    EXPECT_EQ(list->View().SelectedRows(), std::vector<int>{list->View().FocusedRow()}) << folders << " and the only selected one";
    Stop();
  }
}

TEST_F(MainForm, F5ReadsTheFolderAgainKeepingTheSearchTheFilterRowAndThePreview)
{
  TempFolder mail;
  for (const char16_t* name : {u"apple.eml", u"banana.eml", u"cherry.eml"})
    mail.File(name, u"Subject: " + String(name) + u"\r\n\r\nbody of " + String(name) + u"\r\n");
  // Not a mail file, so the scheme's filter must keep it out. The counts below therefore expect
  // three files and not four.
  mail.File(u"notes.bin");
  StartProject(String(kConverters) + u"<filter><item ext=\"eml\" name=\"Mail\"/></filter>");
  TTestViewer& form = Open({mail.Path()});
  form.show();
  auto* list = dynamic_cast<TListBrowseFrame*>(form.FileBrowseFrame());
  ASSERT_NE(list, nullptr);
  // Counts the rows that serve as the filter row. A reload that added a second one, or lost it,
  // would change this number from 1.
  const auto filterRows = [&] {
    const TFileViewModel& model = list->View().Model();
    int rows = 0;
    for (int row = 0; row < model.NodeCount(); ++row) rows += model.Node(row).Role == firFilter;
    return rows;
  };
  auto* view = dynamic_cast<TEMLInfoFrame*>(form.InfoFrame());
  ASSERT_NE(view, nullptr);
  // Asks for the file name and for the body text, because the name alone could be set while an
  // older body is still on display.
  const auto previewShows = [&](const char16_t* Name) {
    return view->FileName() == mail / Name &&
           view->BodyText->Doc().GetInnerText().find(u"body of " + String(Name)) != String::npos;
  };
  ASSERT_TRUE(WaitFor([&] { return list->FileCount() == 3; })) << list->FileCount() << " " << filterRows();
  // Leaves time for a late reload, so the state before F5 is the final one.
  Settle(300);
  EXPECT_EQ(filterRows(), 1);
  QTest::keyClicks(list->SearchBox().Edit(), QStringLiteral("banana"));
  ASSERT_TRUE(WaitFor([&] { return list->FileCount() == 1 && previewShows(u"banana.eml"); }));

  // The key goes to the window and not to the search box that was just typed into, so the window
  // has to be the active one.
  form.activateWindow();
  QTest::keyClick(&form, Qt::Key_F5);
  // Waiting for a condition would not do here: the expected state already holds before F5, so the
  // wait would end before the reload had begun.
  Settle(1000);
  EXPECT_EQ(list->FileCount(), 1) << "the search still hides the others";
  EXPECT_EQ(filterRows(), 1);
  EXPECT_EQ(FocusedListFile(form), mail / u"banana.eml");
  EXPECT_TRUE(previewShows(u"banana.eml")) << StringToUtf8(view->FileName());

  // Without a search: a row clicked, then F5.
  list->SearchBox().Edit()->selectAll();
  // Clearing the search brings back all three files, and the new wait makes sure that the rows
  // exist before one of them is clicked.
  QTest::keyClick(list->SearchBox().Edit(), Qt::Key_Delete);
  ASSERT_TRUE(WaitFor([&] { return list->FileCount() == 3; }));
  TFileViewTree& rows = list->View();
  list->Store().Locate(mail / u"cherry.eml");
  // Goes from the file to its record in the store, from the record number to the row, and from the
  // row to its place on the screen. The row cannot be counted by hand because the filter row takes
  // one too.
  const QModelIndex cherry = rows.Model().index(rows.Model().RowOfRecNo(list->Store().Data().RecNo()), 0);
  QTest::mouseClick(rows.viewport(), Qt::LeftButton, {}, rows.visualRect(cherry).center());
  ASSERT_TRUE(WaitFor([&] { return previewShows(u"cherry.eml"); }));
  QTest::keyClick(&form, Qt::Key_F5);
  Settle(1000);
  EXPECT_EQ(FocusedListFile(form), mail / u"cherry.eml");
  EXPECT_TRUE(previewShows(u"cherry.eml")) << StringToUtf8(view->FileName());
}

TEST_F(MainForm, StartedOnAFolderShowsTreeAndListAndReadsTheFolderOnce)
{
  TempFolder mail;
  for (const char16_t* name : {u"a.eml", u"b.eml"}) mail.File(name, u"Subject: x\r\n\r\nx\r\n");
  for (const bool savedView : {false, true}) {
    StartProject(kConverters);
    if (savedView) ShowFolderTree(true);  // the view menu's folders were on at the last close
    TTestViewer& form = Open({mail.Path()});
    std::vector<String> reads;
    // Hooked in before the window is shown, so that the first read of the folder is caught as
    // well.
    RecordReads(form, reads);
    form.show();
    EXPECT_TRUE(WaitFor([&] { return form.FileBrowseFrame()->FileCount() == 2; })) << savedView;
    // Gives a second, unwanted read the time to happen. Otherwise the check for exactly one read
    // could pass too early.
    Settle(300);
    EXPECT_TRUE(form.miFolderTree->isChecked()) << savedView;
    EXPECT_TRUE(form.pgMain->isVisible()) << savedView;
    EXPECT_TRUE(form.pnTree->isVisible()) << savedView;
    // The selected folder has no delimiter at its end but the temporary folder's path has one, so
    // it is added for the comparison.
    EXPECT_EQ(form.SelectedFolder() + u"/", mail.Path()) << savedView;
    EXPECT_EQ(reads, (std::vector<String>{mail.Path()})) << savedView;
    Stop();
  }
}

TEST_F(MainForm, DeleteAsksFirstAndSaysWhichFilesItTakes)
{
  TempFolder mail;
  for (const char16_t* name : {u"a.eml", u"b.eml", u"c.eml"}) mail.File(name, u"Subject: x\r\n\r\nx\r\n");
  StartProject(kConverters);
  TTestViewer& form = Open({mail.Path()});
  form.show();
  auto* list = dynamic_cast<TListBrowseFrame*>(form.FileBrowseFrame());
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(WaitFor([&] { return list->FileCount() == 3; }));
  TxmlNode* remove = FModule->SchemeXML()->FindNode(u"converters")->FindNodeByAttr(u"convert", u"name", u"Delete");
  ASSERT_NE(remove, nullptr);
  // Two files are checked and one is not. The question has to speak of two, and the third file
  // must survive the Yes.
  list->CheckFile(mail / u"b.eml", true);
  list->CheckFile(mail / u"c.eml", true);
  Answer = mrNo;
  form.RunConvert(remove, nullptr);
  // The question is worded by where the files come from: checked files are counted, while a single
  // focused one is named below.
  EXPECT_EQ(Shown, (std::vector<String>{u"Move the 2 checked files to the trash?"}));
  EXPECT_TRUE(FileExists(mail / u"b.eml")) << "No keeps the files";
  Answer = mrYes;
  form.RunConvert(remove, nullptr);
  EXPECT_FALSE(FileExists(mail / u"b.eml"));
  EXPECT_FALSE(FileExists(mail / u"c.eml"));
  EXPECT_TRUE(FileExists(mail / u"a.eml"));
  // Nothing checked: the focused row alone, named.
  ASSERT_TRUE(WaitFor([&] { return list->FileCount() == 1; }));
  // Making a row current also selects it. The selection is then cleared, so only the focus is left
  // to choose the file.
  list->View().setCurrentIndex(list->View().Model().index(0, list->View().Model().MainColumn()));
  list->View().selectionModel()->clearSelection();
  Shown.clear();
  Answer = mrNo;
  form.RunConvert(remove, nullptr);
  EXPECT_EQ(Shown, (std::vector<String>{u"Move the focused file a.eml to the trash?"}));
  EXPECT_TRUE(FileExists(mail / u"a.eml"));
}

TEST_F(MainForm, ViewPreviewHidesAndShowsThePreviewPane)
{
  StartProject(kConverters);
  // The list is shown too, which allows the test to see that hiding the preview leaves the other
  // panes alone.
  ShowFolderTree(true);
  TTestViewer& form = Open();
  form.show();
  ASSERT_TRUE(form.miPreview->isChecked());
  EXPECT_TRUE(form.pnInfo->isVisible());
  form.miPreview->trigger();
  EXPECT_FALSE(form.pnInfo->isVisible());
  EXPECT_TRUE(form.pgMain->isVisible());
  form.miPreview->trigger();
  EXPECT_TRUE(form.pnInfo->isVisible());
}

TEST_F(MainForm, WindowSizeMaximizedStateAndSplittersComeBackAsSaved)
{
  StartProject(kConverters);
  ShowFolderTree(true);
  {
    TTestViewer& form = Open();
    form.show();
    // The geometry set next has to count as the normal bounds, so the window must not be maximised
    // at that point.
    form.showNormal();
    form.setGeometry(40, 50, 900, 640);
    Settle(100);
    // The width of the first two panes together stays the same. The tree takes 170 of it and its
    // neighbour the rest, so no other pane is squeezed.
    const int treeAndMain = form.Splitter->sizes()[0] + form.Splitter->sizes()[1];
    form.Splitter->setSizes({170, treeAndMain - 170});
    const QList<int> panes = form.pnMain->sizes();
    form.pnMain->setSizes({panes[0] + panes[1] - 210, 210});
    Settle(100);
    // Closing is what writes the settings. The next start reads them from the same configuration
    // folder.
    form.close();
    Stop();
  }
  // The tree setting is not stored again here, so the pane can only come back at 170 if the first
  // window saved it.
  StartProject(kConverters);
  TTestViewer& form = Open();
  form.show();
  Settle(200);
  EXPECT_FALSE(form.isMaximized());
  EXPECT_EQ(form.geometry().size(), QSize(900, 640));
  EXPECT_EQ(form.Splitter->sizes().value(0), 170);
  EXPECT_EQ(form.pnMain->sizes().value(1), 210);
  // Closed while maximised: the state has to be saved without replacing the normal size of 900 by
  // 640 with the size of the screen.
  form.showMaximized();
  Settle(100);
  form.close();
  Stop();

  StartProject(kConverters);
  TTestViewer& again = Open();
  again.show();
  EXPECT_TRUE(again.isMaximized());
  again.showNormal();
  Settle(100);
  EXPECT_EQ(again.geometry().size(), QSize(900, 640)) << "the normal bounds stay for after the maximized state";
}

TEST_F(MainForm, TheFolderTreeKeepsItsWidthOverThreeStarts)
{
  constexpr int kTree = 230;
  // Only the first start sets the width, and the later ones must find it again. A small error in
  // saving or restoring would add up from start to start and show by the third.
  for (int start = 1; start <= 3; ++start) {
    SCOPED_TRACE(start);
    StartProject(kConverters);
    ShowFolderTree(true);
    TTestViewer& form = Open();
    form.show();
    Settle(100);
    if (start == 1) {
      const QList<int> sizes = form.Splitter->sizes();
      form.Splitter->setSizes({kTree, sizes[0] + sizes[1] - kTree});
      Settle(50);
    }
    EXPECT_EQ(form.pnTree->width(), kTree) << "as saved";
    // What a window manager does: the window shown at its normal size, then maximised.
    form.showNormal();
    Settle(100);
    // Checked in each window state, since a splitter normally shares out a change of size among
    // its panes and would alter the tree's width.
    EXPECT_EQ(form.pnTree->width(), kTree) << "at the normal size";
    form.showMaximized();
    Settle(100);
    EXPECT_EQ(form.pnTree->width(), kTree) << "maximised";
    form.close();
    Stop();
  }
}

TEST_F(MainForm, NonAsciiFolderPathSurvivesSavingAndLoading)
{
  TempFolder root;
  // Mixes a Latin letter with a diaeresis, two CJK characters and a symbol, so a conversion
  // through a one-byte character set could not keep the name.
  const String folder = root.Path() + u"Z\u00fcrich \u6771\u4eac \u2713";
  ASSERT_TRUE(ForceFolder(folder));
  StartProject(kConverters);
  ShowFolderTree();
  {
    TTestViewer& form = Open();
    form.show();
    ASSERT_TRUE(form.BrowseTo(folder));
    form.close();
  }
  // Destroys the first window before the next is opened. Assigning the new one in Open would
  // create it while the old one still exists. The project is kept, so both windows share it.
  FForm.reset();
  // Opened afresh from disk, so the check covers the written file and not only the settings held
  // in memory.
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
  // Open has returned and neither hook has run yet, so they are not part of the construction. They
  // follow once events are processed, the settings first.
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
  // Tidy needs no files, so the run succeeds on an empty list and its job is saved under the class
  // name given here.
  EXPECT_TRUE(form.RunConvert(tidy, &ClassReference<TOtherJob, TCustomProperties>(u"TOtherJob")));
  IXMLIni& ini = FModule->DesktopIni();
  // With false a missing key is not created, so success means that the run has stored it.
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
  // Writes a paused job by hand, in the layout the window reads: the job's properties under one
  // key and the base folder with its files under another.
  work.OpenKey(u"Work\\Properties", true);
  work.WriteString(u"destination", target.Path());
  work.OpenKey(u"Work\\Files", true);
  work.WriteString(u"BasePath", base.Path());
  // Starts with the base path but climbs out of it to the sibling folder, so comparing the
  // beginning of the text would accept it. The path has to be resolved before it is compared with
  // the base.
  const String climbing = base.Path() + u"../" + ExtractFileNameAny(ExcludePathDelimiter(outside.Path())) + u"/b.eml";
  for (const String& name : {inside, foreign, climbing}) work.GetKeyNode()->Add(u"file")->SetValues(u"name", name);
  // The window reads the job from disk, so it has to be written out before the window opens.
  work.Flush();
  TTestViewer& form = Open();
  // The No comes first and must leave the paused work in place, or the second round would have
  // nothing to ask about.
  for (const TModalResult answer : {mrNo, mrYes}) {
    Answer = answer;
    Shown.clear();
    form.ContinuePausedWork();
    ASSERT_EQ(Shown.size(), 1u);
    // Three names are stored but the question counts one, so the two outside the base are dropped
    // before the user is asked.
    EXPECT_NE(Shown.front().find(u"1 files in " + base.Path()), String::npos) << StringToUtf8(Shown.front());
    EXPECT_EQ(FileExists(target / u"a.eml"), answer == mrYes);
    EXPECT_FALSE(FileExists(target / u"b.eml"));
  }
}

TEST_F(MainForm, ACancelledActionShowsNoErrorAndAFailedOneShowsItsError)
{
  // An abort stands for the user's own decision and ends the action silently. Any other exception
  // is shown with its text. No window is needed, as the function is static and the handlers are
  // already set.
  TTestViewer::ReportErrors([] { throw EAbort(u"Enum files cancel"); });
  EXPECT_TRUE(Shown.empty());
  TTestViewer::ReportErrors([] { throw Exception(u"No disk"); });
  EXPECT_EQ(Shown, (std::vector<String>{u"No disk"}));
}

TEST_F(MainForm, StoredLanguageIsUsedByItsLanguageCodeAndSavedAtClose)
{
  QVX_NEED_TOOL(HaveTool("/usr/bin/msgfmt"), "msgfmt (gettext)");
  // The catalogues sit beside the program, where the window looks for them.
  const String locale = GetAppFolder() + u"locale/";
  const String folder = locale + u"de/LC_MESSAGES/";
  // The entry with the empty msgid is the catalogue's header, and it declares the character set.
  // One translated text is enough to tell which language is in use.
  WriteTextFile(u"msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\nmsgid \"Cancel\"\nmsgstr \"Abbrechen\"\n",
                folder + u"default.po", false);
  const std::string dir = StringToUtf8(folder);
  ASSERT_EQ(RunTool("msgfmt -o " + Quoted(dir + "default.mo") + " " + Quoted(dir + "default.po")).ExitCode, 0);
  // A stored value with a region falls back to its language, so "de_DE" gives "de". An empty value
  // and one without a catalogue give "en".
  const struct {
    const char16_t* Stored;
    const char16_t* Used;
  } cases[] = {{u"de_DE", u"de"}, {u"", u"en"}, {u"xx", u"en"}};
  for (const auto& c : cases) {
    // The language is global to the process, so each case starts again from English and not from
    // the result of the one before.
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
    // What is saved is the code in use and not the stored text, so "de_DE" has turned into "de"
    // after one start.
    EXPECT_EQ(saved.ReadString(u"language", String()), c.Used);
  }
  // Puts back English and removes the catalogues beside the program, so later tests do not start
  // with a German one installed.
  UseLanguage(String(), u"en");
  std::filesystem::remove_all(StringToUtf8(locale));
}

TEST_F(MainForm, MenusActionsAndItemsFollowTheLanguageChanges)
{
  // The catalogue is set in memory: the catalogue files beside the program are another test's.
  StartProject(kConverters);
  ShowFolderTree(true);
  TTestViewer& form = Open();
  form.show();
  QApplication::processEvents();
  auto* list = dynamic_cast<TListBrowseFrame*>(form.FileBrowseFrame());
  ASSERT_NE(list, nullptr);
  // Reads the texts afresh at each call. The copy button is found by its object name, which does
  // not change with the language.
  const auto texts = [&] {
    QAction* copy = form.tbConvert->findChild<QAction*>(QStringLiteral("copy"));
    // Has no fixed name to search for, so it is found by either of its two texts. The German
    // literal is split after the escape because the b and e that follow are hexadecimal digits and
    // would be read as part of it.
    QAction* about = nullptr;
    for (QAction* item : form.miHelp->actions())
      if (item->text() == QStringLiteral("About") || item->text() == QString::fromUtf8("\xC3\x9C" "ber")) about = item;
    return std::vector<QString>{form.miFile->title(), form.miPreview->text(), copy ? copy->text() : QString(),
                                about ? about->text() : QString(), list->miCheckAll->text()};
  };
  const std::vector<QString> english{QStringLiteral("&File"), QStringLiteral("Preview"), QStringLiteral("Copy"),
                                     QStringLiteral("About"), QStringLiteral("Check All")};
  EXPECT_EQ(texts(), english);
  SetTranslationCatalogue(std::make_shared<TMoCatalogue>(TMoCatalogue::FromBytes(
      MakeMo({{"&File", "&Datei"}, {"Preview", "Vorschau"}, {"Copy", "Kopieren"}, {"About", "\xC3\x9C" "ber"},
              {"Check All", "Alle markieren"}}))));
  // Setting the catalogue alone changes nothing on the screen; this notice makes the window and
  // its frames take the new texts. It is needed again after the catalogue is removed.
  GlobalBus->Publish(u"language.change");
  EXPECT_EQ(texts(), (std::vector<QString>{QStringLiteral("&Datei"), QStringLiteral("Vorschau"), QStringLiteral("Kopieren"),
                                           QString::fromUtf8("\xC3\x9C" "ber"), QStringLiteral("Alle markieren")}));
  SetTranslationCatalogue(nullptr);
  GlobalBus->Publish(u"language.change");
  EXPECT_EQ(texts(), english);
}

TEST_F(MainForm, GoToFolderShowsTheTreeFolderAndBrowsesToTheTypedOne)
{
  TempFolder first;
  TempFolder second;
  StartProject(kConverters);
  ShowFolderTree();
  TTestViewer& form = Open();
  form.show();
  ASSERT_NE(form.miGo, nullptr);
  // Adding one to the position checks that the button stands directly in front of the one that
  // adds a favourite.
  EXPECT_EQ(form.FavoriteBar->actions().indexOf(form.miGo) + 1, form.FavoriteBar->actions().indexOf(form.miAddFavorite));
  ASSERT_TRUE(form.BrowseTo(first.Path()));
  // The signal is sent directly, so no menu has to open on the screen. The folder of the tree is
  // put into the edit at this moment, which is why it is read only afterwards.
  emit form.miGo->menu()->aboutToShow();
  EXPECT_EQ(FromQString(form.edFolder->text()), ExcludePathDelimiter(first.Path()));
  form.edFolder->setText(ToQString(second.Path()));
  emit form.edFolder->returnPressed();
  EXPECT_EQ(form.SelectedFolder(), ExcludePathDelimiter(second.Path()));
}

TEST_F(MainForm, CtrlWheelSizesTheListButNotOverTheMessageView)
{
  StartProject(kConverters);
  ShowFolderTree();
  TTestViewer& form = Open();
  form.show();
  // Both widgets must be laid out, since the middle of each is used as the position of the wheel.
  ASSERT_TRUE(WaitFor([&] { return form.InfoFrame() && form.InfoFrame()->isVisible() && form.pnTree->isVisible(); }));
  // What reaches the window after the widgets under the mouse have let the wheel pass.
  const auto wheel = [&form](QWidget& Under) {
    // The middle of the widget in window coordinates. The event goes to the window itself, which
    // has to work out from the position what lies under the mouse.
    const QPointF at = Under.mapTo(&form, QPointF(Under.width() / 2.0, Under.height() / 2.0));
    // An angle of 120 is one notch of an ordinary wheel, turned upwards with Ctrl held. One notch
    // changes the font size by 1.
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

TEST_F(MainForm, FreePreviewGetsTheLayoutSwitchAndSizeableOneTheSplitter)
{
  StartProject(kConverters);
  TTestViewer& form = Open();
  form.show();
  ASSERT_TRUE(WaitFor([&] { return form.InfoFrame() && form.InfoFrame()->isVisible(); }));
  TInfoFrame& info = *form.InfoFrame();
  EXPECT_EQ(info.Splitter, form.pnMain);
  TInfoLayoutToolbarFrame* bar = form.InfoLayoutToolbar();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(info.pnToolbar->isVisible());
  EXPECT_EQ(bar->DockTop->parentWidget(), info.pnToolbar);
  // The numbers are read as a pair, bottom then right. The active button has its plain number plus
  // 2: bottom goes from 0 to 2 and right from 1 to 3, so (2, 1) means bottom and (0, 3) means
  // right.
  const auto images = [bar] { return std::pair(bar->miLayoutBottom->data().toInt(), bar->miLayoutRight->data().toInt()); };
  bar->miLayoutBottom->trigger();
  EXPECT_EQ(form.InfoLayout(), ilBottom);
  EXPECT_EQ(images(), std::pair(2, 1));
  bar->miLayoutRight->trigger();
  EXPECT_EQ(form.InfoLayout(), ilRight);
  EXPECT_EQ(images(), std::pair(0, 3));
  EXPECT_TRUE(bar->miLayoutRight->isChecked());
}

TEST_F(MainForm, FixedPreviewHasNoSwitchNoSplitterAndNoPaneSettings)
{
  StartProject(u"<converters wizard=\"TestMain\"><convert name=\"Tidy\" value=\"delete\"/></converters>"
               u"<layout><browse name=\"EMLBrowse\"/><info name=\"EMLInfo\" align=\"bottom\"/></layout><wizard/>");
  {
    TTestViewer& form = Open();
    form.show();
    ASSERT_TRUE(WaitFor([&] { return form.InfoFrame() && form.InfoFrame()->isVisible(); }));
    EXPECT_EQ(form.InfoLayoutToolbar(), nullptr);
    EXPECT_EQ(form.InfoFrame()->Splitter, nullptr);
    EXPECT_FALSE(form.InfoFrame()->pnToolbar->isVisible());
    // Handle 1 is the one between the first two panes; a Qt splitter keeps handle 0 hidden.
    // Disabled, it cannot be dragged, so the preview keeps its size.
    EXPECT_FALSE(form.pnMain->handle(1)->isEnabled());
    EXPECT_EQ(form.InfoLayout(), ilBottom);
    form.close();
  }
  // The second line proves that the settings were saved at all, without which the missing key
  // would mean nothing.
  EXPECT_FALSE(FModule->DesktopIni().OpenKey(u"Desktop\\Info", false));
  EXPECT_TRUE(FModule->DesktopIni().OpenKey(u"Desktop", false));
}

TEST_F(MainForm, DroppedFilesShowTheFirstMessageTheProjectAccepts)
{
  StartProject(u"<converters wizard=\"TestMain\"><convert name=\"Tidy\" value=\"delete\"/></converters>"
               u"<filter><item ext=\"msg;eml\" name=\"Mail\"/></filter>"
               u"<layout><browse name=\"EMLBrowse\"/><info name=\"EMLInfo\" align=\"free\"/></layout><wizard/>");
  TTestViewer& form = Open();
  auto* view = dynamic_cast<TEMLInfoFrame*>(form.InfoFrame());
  ASSERT_NE(view, nullptr);
  TempFolder files;
  const String text = files.File(u"notes.txt"), mail = files.File(u"a.eml", u"Subject: A\r\n\r\nbody\r\n"),
               other = files.File(u"b.eml", u"Subject: B\r\n\r\nbody\r\n"), folder = files.Folder(u"sub");
  // The text file is passed over, the first mail is shown, and the one after it is ignored.
  view->DropFiles({text, mail, other});
  EXPECT_EQ(view->FileName(), mail);
  view->DropFiles({text});
  EXPECT_EQ(view->FileName(), mail) << "an unsupported file changes nothing";
  // The folder comes first and stops the drop, so the mail behind it is not reached.
  view->DropFiles({folder, other});
  EXPECT_EQ(view->FileName(), mail) << "a folder ends the drop";
  // Through the window system, on the text page.
  QMimeData data;
  // The unsupported file is first here too, so the drag must be accepted for the sake of the
  // second one.
  data.setUrls({QUrl::fromLocalFile(ToQString(text)), QUrl::fromLocalFile(ToQString(other))});
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view->BodyText->viewport(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view->BodyText->viewport(), &drop);
  EXPECT_EQ(view->FileName(), other);
}

TEST_F(MainForm, PausedWorkResumesWithItsOwnConvertType)
{
  TempFolder base;
  const String file = base.File(u"a.eml");
  StartProject(kConverters);
  TXMLIni work(UserFolder + u"Work.xml");
  work.OpenKey(u"Work\\Properties", true);
  // The convert is stored by its name, not by its value, which Delete and Tidy share. The question
  // shows that name to the user.
  work.WriteString(u"ConvertType", u"Delete");
  work.OpenKey(u"Work\\Files", true);
  work.WriteString(u"BasePath", base.Path());
  work.GetKeyNode()->Add(u"file")->SetValues(u"name", file);
  work.Flush();
  TTestViewer& form = Open();
  Answer = mrYes;
  form.ContinuePausedWork();
  // One question covers the whole action. The delete that follows does not ask a second time.
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_NE(Shown.front().find(u": Delete"), String::npos) << StringToUtf8(Shown.front());
  EXPECT_FALSE(FileExists(file));
}

namespace {

// A checked-files list: the files it holds, the site it was given, its settings.
class TTestCheckedList final : public QWidget, public ICheckedList, public ICheckedSettings {
public:
  explicit TTestCheckedList(QWidget* Parent) : QWidget(Parent) {}
  void Add(const String& FileName) override { Files.push_back(FileName); }
  void Remove(const String& FileName) override { std::erase(Files, FileName); }
  void SetSite(ICheckedSite* Value) override { Site = Value; }
  int Count() const override { return static_cast<int>(Files.size()); }
  String Get(int Index) const override { return Files.at(Index); }
  void LoadSettings(IXMLIni& Ini) override { Loaded = Ini.ReadString(u"own", String()); }
  void SaveSettings(IXMLIni& Ini) override { Ini.WriteString(u"own", u"kept"); }

  TStringList Files;
  ICheckedSite* Site = nullptr;
  String Loaded;
};

// The schemes name these classes in their layout, so they must be registered before the window is
// opened. The registry is global, hence the single call for all tests.
void RegisterTestClasses()
{
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterClassByName(u"TestChecked", ClassReference<TTestCheckedList, QWidget, QWidget*>(u"TestChecked"));
    RegisterClassByName(u"TestStart", ClassReference<TCustomStartForm, TCustomStartForm>(u"TestStart"));
    RegisterClassByName(u"TOtherJob", ClassReference<TOtherJob, TCustomProperties>(u"TOtherJob"));
  });
}

// Mime data of local paths, as a file manager drags them.
std::unique_ptr<QMimeData> PathsData(const std::vector<String>& Paths)
{
  auto data = std::make_unique<QMimeData>();
  QList<QUrl> urls;
  for (const String& path : Paths) urls.push_back(QUrl::fromLocalFile(ToQString(path)));
  data->setUrls(urls);
  return data;
}

// Sends a drag entering and a drop at Position; answers whether the drop was taken.
bool DropOn(QWidget& Target, const QPoint& Position, const QMimeData& Data)
{
  // A real drag delivers the entering first and drops only where that was accepted, and the same
  // order is kept here. A refusal at either step gives false.
  QDragEnterEvent enter(Position, Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&Target, &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent drop(QPointF(Position), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&Target, &drop);
  return drop.isAccepted();
}

// One convert and no layout, for tests that bring their own.
constexpr const char16_t* kTidyScheme =
    u"<converters wizard=\"TestMain\"><convert name=\"Tidy\" value=\"delete\"/></converters><wizard/>";

// Both converts have the same value, so the recorded name is what tells which one ran. Tidy is the
// first and therefore the one for drops that name no converter.
constexpr const char16_t* kDropScheme =
    uR"(<converters wizard="TestMain">
  <convert name="Tidy" value="delete"/>
  <convert name="Sweep" value="delete"/>
</converters>
<layout>
  <browse name="EMLBrowse"/>
  <info name="EMLInfo" align="free" sizeable="true"/>
</layout>
<wizard/>
)";

}  // namespace

TEST_F(MainForm, RunShowsItsProgressWithTheConvertsSettingsAndTheTrayIcon)
{
  // Without attributes the caption is "Converting" and the bar for the single file shows. The
  // progress attribute replaces the caption, and the type "Single" leaves only the bar for all
  // files.
  const struct {
    const char16_t* Attributes;
    QString Caption;
    bool FileBar;
  } cases[] = {{u"", "Converting", true}, {u" progress=\"Tidying\" progresstype=\"Single\"", "Tidying", false}};
  for (const auto& c : cases) {
    StartProject(u"<converters wizard=\"TestMain\"><convert name=\"Tidy\" value=\"delete\"" + String(c.Attributes) +
                 u"/></converters><wizard/>");
    TTestViewer& form = Open();
    form.show();
    TempFolder source;
    form.RunFiles = {source.File(u"a.eml"), source.File(u"b.eml"), source.File(u"c.eml")};
    // The file task reports its end while the run is still going.
    struct {
      bool Shown = false, FileBar = false, Tray = false;
      QString Caption;
      int Done = 0, Total = 0;
    } during;
    // The state has to be copied while the run goes on, because the progress and the tray icon are
    // hidden again when RunConvert returns.
    GlobalBus->Subscribe(u"browse.refresh",
                         TMessageBusClientEvent(this, [&](IMessageBusEx&, const String&, const Variant&) {
                           during = {form.pbConvert->isVisible(),      form.pbConvert->pbFile->isVisible(),
                                     form.FTrayInfo->isVisible(),      form.pbConvert->lbCaption->text(),
                                     form.pbConvert->pbFiles->value(), form.pbConvert->pbFiles->maximum()};
                         }));
    EXPECT_FALSE(form.pbConvert->isVisible());
    EXPECT_TRUE(form.RunConvert(form.FindConvertNode(u"delete"), nullptr));
    EXPECT_TRUE(during.Shown);
    EXPECT_TRUE(during.Tray);
    EXPECT_EQ(during.Caption, c.Caption);
    EXPECT_EQ(during.FileBar, c.FileBar);
    EXPECT_EQ(during.Done, 3);
    EXPECT_EQ(during.Total, 3);
    // The run is over: neither is left behind.
    EXPECT_FALSE(form.pbConvert->isVisible());
    EXPECT_FALSE(form.FTrayInfo->isVisible());
    // The handler refers to a local variable of this round, so it must be gone before the round
    // ends. This also removes the fixture's own subscriptions, which the next StartProject makes
    // again.
    GlobalBus->Unsubscribe(this);
    Stop();
  }
}

TEST_F(MainForm, CheckedListFollowsTheChecksAndFeedsTheRuns)
{
  RegisterTestClasses();
  StartProject(String(kTidyScheme) + u"<layout><browse name=\"EMLBrowse\"/><checked name=\"TestChecked\"/></layout>");
  ShowFolderTree();
  FModule->DesktopIni().OpenKey(u"Desktop\\Checked", true);
  FModule->DesktopIni().WriteString(u"own", u"stored");
  // Subscribed before the window opens, since the notice comes while the window is being set up.
  int initialised = 0;
  GlobalBus->Subscribe(u"checksite.init", TMessageBusClientEvent(this, [&](IMessageBusEx&, const String&,
                                                                           const Variant&) { ++initialised; }));
  TTestViewer& form = Open();
  form.show();
  auto* list = dynamic_cast<TTestCheckedList*>(form.CheckedList());
  ASSERT_NE(list, nullptr);
  EXPECT_FALSE(form.pnChecked->isHidden());
  EXPECT_EQ(list->Site, static_cast<ICheckedSite*>(&form));
  EXPECT_EQ(initialised, 1);
  EXPECT_EQ(list->Loaded, u"stored");

  TempFolder mail;
  const String a = mail.File(u"a.eml", u"Subject: a\r\n\r\nx\r\n");
  const String b = mail.File(u"b.eml", u"Subject: b\r\n\r\nx\r\n");
  TFileBrowseFrame* frame = form.FileBrowseFrame();
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(form.BrowseTo(mail.Path()));
  ASSERT_TRUE(WaitFor([&] { return frame->FileCount() == 2; }));
  // Reports checks as the browse list does when the user clicks. Checking b and then unchecking it
  // has to leave only a in the checked list.
  frame->FileCheckChanged(a, String(), true);
  frame->FileCheckChanged(b, String(), true);
  frame->FileCheckChanged(b, String(), false);
  EXPECT_EQ(list->Files, TStringList{a});
  // The site checks a file in the list without hearing it back.
  form.CheckFile(b, true);
  EXPECT_EQ(list->Files, TStringList{a});

  // A run without other files takes the checked ones.
  EXPECT_TRUE(form.RunConvert(form.FindConvertNode(u"delete"), nullptr));
  // The file b is still checked in the browse list at this point, yet the run takes only what the
  // checked list holds.
  EXPECT_EQ(form.RunLists.back(), TStringList{a});
  EXPECT_FALSE(FileExists(a));

  // The pane and the splitter turn together: a vertical splitter puts the list below, a horizontal
  // one to the right.
  form.SetListAlign(clsBottom);
  EXPECT_EQ(form.spChecked->orientation(), Qt::Vertical);
  form.SetListAlign(clsRight);
  EXPECT_EQ(form.spChecked->orientation(), Qt::Horizontal);
  form.close();
  TXMLIni saved(UserFolder + u"desktop.xml");
  ASSERT_TRUE(saved.OpenKey(u"Desktop\\Checked", false));
  // The window saves the pane's width and the list saves its own value under the same key, so
  // neither may overwrite the other.
  EXPECT_GT(saved.ReadInteger(u"width", 0), 0);
  EXPECT_EQ(saved.ReadString(u"own", String()), u"kept");
  form.SetListVisible(false);
  EXPECT_TRUE(form.pnChecked->isHidden());
  // The handler refers to a counter local to this test, so it is removed before that goes out of
  // scope.
  GlobalBus->Unsubscribe(this);
}

TEST_F(MainForm, WithoutACheckedListChecksGoNowhere)
{
  StartProject(kConverters);
  TTestViewer& form = Open();
  EXPECT_EQ(form.CheckedList(), nullptr);
  EXPECT_TRUE(form.pnChecked->isHidden());
  ASSERT_NE(form.BrowseFrame(), nullptr);
  // The callback stays unset when the scheme has no checked list, so a check in the list has
  // nobody to tell.
  EXPECT_FALSE(form.BrowseFrame()->OnFileCheckChanged);
}

TEST_F(MainForm, DropsOnTheTreeShowAFolderOrRunTheFirstConverter)
{
  StartProject(kDropScheme);
  ShowFolderTree();
  TTestViewer& form = Open();
  form.show();
  ASSERT_NE(form.ShellTree, nullptr);
  // A scroll area receives its drops on the viewport, so the events are sent there and not to the
  // tree itself.
  QWidget& tree = *form.ShellTree->viewport();
  TempFolder mail;
  const String inner = mail.Path() + u"inner";
  ASSERT_TRUE(ForceFolder(inner));
  const String a = mail.File(u"inner/a.eml", u"Subject: a\r\n\r\nx\r\n");
  // Lies one folder deeper and has the other mail extension, so finding it shows that a dropped
  // folder is searched with its subfolders.
  const String b = mail.File(u"inner/deeper/b.msg", u"x");
  const String c = mail.File(u"c.eml", u"Subject: c\r\n\r\nx\r\n");

  // Nothing but existing local paths is taken.
  QMimeData web;
  web.setUrls({QUrl(QStringLiteral("https://example.com/a.eml"))});
  EXPECT_FALSE(DropOn(tree, {5, 5}, web));
  EXPECT_FALSE(DropOn(tree, {5, 5}, *PathsData({mail / u"missing.eml"})));

  // One folder is shown and nothing runs.
  EXPECT_TRUE(DropOn(tree, {5, 5}, *PathsData({inner})));
  EXPECT_EQ(form.SelectedFolder(), inner);
  // Lets a queued run start if there is one, so that the empty list of runs means something.
  QApplication::processEvents();
  EXPECT_TRUE(form.Runs.empty());

  // A folder and a file: every file found runs through the first converter, after the drop returned.
  EXPECT_TRUE(DropOn(tree, {5, 5}, *PathsData({inner, c})));
  // Still empty here because the run is queued. The program that started the drag is therefore not
  // kept waiting until the convert is done.
  EXPECT_TRUE(form.Runs.empty());
  EXPECT_TRUE(WaitFor([&] { return !form.Runs.empty(); }));
  EXPECT_EQ(form.Runs, std::vector<String>{u"Tidy"});
  TStringList expected{a, b, c};
  // The recorded lists are sorted, so the expected one has to be as well.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(form.RunLists.back(), expected);
  EXPECT_FALSE(FileExists(c));
}

TEST_F(MainForm, DropOnAConvertButtonRunsThatConverter)
{
  StartProject(kDropScheme);
  TTestViewer& form = Open();
  form.show();
  TempFolder mail;
  const String a = mail.File(u"a.eml", u"Subject: a\r\n\r\nx\r\n");
  QAction* sweep = nullptr;
  for (QAction* item : form.tbConvert->actions())
    if (item->text() == QStringLiteral("Sweep")) sweep = item;
  ASSERT_NE(sweep, nullptr);
  QWidget* button = form.tbConvert->widgetForAction(sweep);
  ASSERT_NE(button, nullptr);
  // The drop goes to the toolbar at the middle of the button. The toolbar has to find the button
  // from the position, and that decides which converter runs.
  EXPECT_TRUE(DropOn(*form.tbConvert, button->geometry().center(), *PathsData({a})));
  EXPECT_TRUE(WaitFor([&] { return !form.Runs.empty(); }));
  EXPECT_EQ(form.Runs, std::vector<String>{u"Sweep"});
  EXPECT_EQ(form.RunLists.back(), TStringList{a});

  // Beside the buttons nothing runs.
  form.Runs.clear();
  // Calls the handler directly with a point outside every button, which a drop on the toolbar
  // could not deliver.
  form.DropButtonDrop({-100, -100}, {a});
  QApplication::processEvents();
  EXPECT_TRUE(form.Runs.empty());
}

TEST_F(MainForm, ToolsRunTheirConvertWithTheirJobClass)
{
  RegisterTestClasses();
  StartProject(String(kTidyScheme) +
               u"<layout><browse name=\"EMLBrowse\"/><tools>"
               u"<tool caption=\"Sweep\" value=\"delete\"/>"
               u"<tool caption=\"Other\" value=\"delete\" properties=\"TOtherJob\"/>"
               u"</tools></layout>");
  TTestViewer& form = Open();
  ASSERT_NE(form.tbTools, nullptr);
  std::vector<QString> captions;
  for (QAction* item : form.tbTools->actions()) captions.push_back(item->text());
  EXPECT_EQ(captions, (std::vector<QString>{"Sweep", "Other"}));
  TempFolder mail;
  form.RunFiles = {mail.File(u"a.eml")};
  // This tool has no job class, so the run takes the given file, asks by its name and deletes it
  // on the preset Yes.
  form.tbTools->actions()[0]->trigger();
  EXPECT_FALSE(FileExists(form.RunFiles.front()));
  EXPECT_EQ(Shown, std::vector<String>{u"Move the file a.eml to the trash?"});
  Shown.clear();
  // A job class of its own takes the list's checked files, and none are checked.
  form.tbTools->actions()[1]->trigger();
  // The tools have a caption but no name, so the recorded text falls back to their value. The
  // second one carries its job class as well.
  EXPECT_EQ(form.Runs, (std::vector<String>{u"delete", u"delete TOtherJob"}));
  EXPECT_EQ(Shown, std::vector<String>{u"No files selected"});
}

TEST_F(MainForm, HelpMenuOfTheWindowListsTheInstalledLanguages)
{
  QVX_NEED_TOOL(HaveTool("/usr/bin/msgfmt"), "msgfmt (gettext)");
  // The catalogue goes into a folder of its own that is passed to the help module, so the
  // program's own folder is not touched.
  TempFolder app;
  const String folder = app / u"locale/de/LC_MESSAGES/";
  WriteTextFile(
      u"msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\nmsgid \"Cancel\"\nmsgstr \"Abbrechen\"\n",
      folder + u"default.po", false);
  const std::string dir = StringToUtf8(folder);
  ASSERT_EQ(RunTool("msgfmt -o " + Quoted(dir + "default.mo") + " " + Quoted(dir + "default.po")).ExitCode, 0);
  // Created before the window, whose help menu takes over the language menu when it is built.
  TDataModuleHelp help(app.Path());
  StartProject(kConverters);
  TTestViewer& form = Open();
  EXPECT_TRUE(form.miHelp->actions().contains(help.miLang->menuAction()));
  EXPECT_TRUE(help.miLang->menuAction()->isVisible());
  // One installed catalogue gives two entries, as the program's own language is offered without a
  // catalogue.
  EXPECT_EQ(help.miLang->actions().size(), 2);
}

TEST_F(MainForm, StartWindowShowsUntilTheUserSaysNo)
{
  RegisterTestClasses();
  for (const bool declined : {false, true}) {
    StartProject(String(kTidyScheme) + u"<layout><browse name=\"EMLBrowse\"/><start name=\"TestStart\"/></layout>");
    // Stored between the start of the project and the opening of the window, like the user's
    // refusal from an earlier session. Without the value the start window is shown.
    if (declined) {
      FModule->DesktopIni().OpenKey(u"start", true);
      FModule->DesktopIni().WriteBool(u"show", false);
    }
    TTestViewer& form = Open();
    form.show();
    EXPECT_EQ(form.StartForm(), nullptr);  // it comes after the show returned
    QApplication::processEvents();
    EXPECT_EQ(form.StartForm() != nullptr, !declined) << declined;
    if (form.StartForm()) {
      EXPECT_TRUE(form.StartForm()->isVisible());
    }
    Stop();
  }
}

TEST_F(MainForm, SupportLinksWriteToTheFixedAddress)
{
  StartProject(kConverters);
  TTestViewer& form = Open();
  TLinkRecorder mail(QStringLiteral("mailto"));
  // The link passed in names another address on purpose. The recorded one must be the fixed
  // address with its subject, so the text of the link has no influence on who is written to.
  emit form.lbMenuSupport->linkActivated(QStringLiteral("mailto:someone@else.example"));
  form.miSocialEMail->trigger();
  const QUrl expected(QStringLiteral("mailto:support@vantrel.com?subject=Quorvex"));
  EXPECT_EQ(mail.Links, (std::vector<QUrl>{expected, expected}));
  EXPECT_TRUE(form.lbMenuSupport->text().contains(QStringLiteral("support@vantrel.com")));
}

TEST_F(MainForm, TrayIconBringsTheWindowBack)
{
  StartProject(kConverters);
  TTestViewer& form = Open();
  form.showMinimized();
  // The signal is sent directly, so the test does not need a desktop with a tray.
  emit form.FTrayInfo->activated(QSystemTrayIcon::Trigger);
  EXPECT_FALSE(form.isMinimized());
}
