/*
 * Exercises TListBrowseFrame over a fake store and real files in a temporary folder, on a
 * simulated clock. The fixture installs its timers and store class before a test builds a frame;
 * the test then names a folder, moves time with Wait and reads the rows back from the view's
 * model. Files offered during a reload pass through a static hook, so a test can act in the middle
 * of one. Requests to the frame go over the message bus of the fixture's events object. Two tests
 * at the end of the spinner part drive TFileViewProgress without a frame.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QUrl>
#include <QWheelEvent>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "Common/Timers.h"
#include "Common/xFileUtil.h"
#include "Common/xXML.h"
#include "Common/xXMLIni.h"
#include "gui/InfiniteProgress.h"
#include "gui/frListBrowse.h"
#include "platform/ui/uiQtString.h"
#include "support/ListStoreTestSupport.h"
#include "support/TempFolder.h"

using namespace qvx;
using namespace qvx::gui;
using namespace qvx::testing;

namespace {

// The fake store with a hook called for every file the enumeration offers it.
class THookedStore : public TFakeStore {
public:
  // Static, so one assignment reaches the store of whichever frame is loading. Tests install
  // lambdas that capture their locals by reference, so it must not outlive the test that set it.
  static inline std::function<void(const String& FileName)> Hook;
  bool AllowFile(const String& FileName) override
  {
    // The hook only observes or delays; it cannot refuse a file. Files missing from a list were
    // therefore dropped by the frame's filter or search, not here.
    if (Hook) Hook(FileName);
    return true;
  }

protected:
  explicit THookedStore(const String& AName) : TFakeStore(AName) {}
};

// A browse frame that only records the check marks other frames send it.
class TRecordingFrame final : public TBrowseFrame {
public:
  QWidget* ActiveControl() override { return this; }
  void PopulateList(TFileList&) override {}
  int FileCount() const override { return 0; }
  void CheckFile(const String& FileName, bool Check) override { Checks.push_back({FileName, Check}); }
  std::vector<std::pair<String, bool>> Checks;
};

class ListBrowse : public ::testing::Test {
protected:
  ListBrowse()
  {
    // Both globals are set before a test body can build a frame, which is how the frame comes to
    // run on the simulated timers and the hooked store.
    GlobalTimers = &FTimers;
    FileStoreClass = &DataStoreClassOf<THookedStore>(u"THookedStore");
  }
  ~ListBrowse() override
  {
    // The frames and the locals a hook captured belong to the test body and are gone by now, so a
    // hook left in place would touch dead variables in the next test.
    THookedStore::Hook = nullptr;
    GlobalTimers = nullptr;
    FileStoreClass = nullptr;
  }

  // A frame of the layout element <browse options=Options/>.
  std::unique_ptr<TListBrowseFrame> NewFrame(const String& Options = {})
  {
    auto frame = std::make_unique<TListBrowseFrame>();
    // The frame measures time by the same FNow that drives the timers, so the length of a reload
    // and the timer deadlines agree.
    frame->Clock = [this] { return FNow; };
    TxmlNode layout(u"browse");
    layout.SetValues(u"options", Options);
    // The layout node dies when this method returns, so Init has to take what it needs from it
    // during the call.
    frame->Init(&layout);
    frame->resize(800, 600);
    frame->show();
    return frame;
  }
  // Moves the clock by Ms, pumping the timers every 10 ms.
  void Wait(std::int64_t Ms)
  {
    // Advances in steps rather than one jump, so a timer started by another one still fires at its
    // own time. The span is rounded up to a multiple of ten: 95 would end at 100. A hook may call
    // this in the middle of a reload.
    for (const std::int64_t end = FNow + Ms; FNow < end;) {
      FNow += 10;
      FTimers.Pump();
    }
  }
  // The main column's text of every row, top to bottom.
  static std::vector<String> Shown(TListBrowseFrame& Frame)
  {
    std::vector<String> names;
    const TFileViewModel& model = Frame.View().Model();
    for (int row = 0; row < model.NodeCount(); ++row)
    {
      // The filter row carries its caption in column 0, wherever the main column is.
      const int column = model.Node(row).Role == firFilter ? 0 : model.MainColumn();
      names.push_back(FromQString(model.data(model.index(row, column), Qt::DisplayRole).toString()));
    }
    return names;
  }
  static void ClickHeader(TListBrowseFrame& Frame, const String& Field)
  {
    QHeaderView* header = Frame.View().header();
    const int column = Frame.View().Model().ColByName(Field);
    // Clicks through the header's viewport as a user would. The section position already allows
    // for scrolling, and five pixels in keeps the press off the border between sections, where it
    // would start a resize.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
  }
  // Publishes a request and answers what the frames wrote into its slot.
  Variant Ask(const String& Subject)
  {
    // The answer object travels inside the message and is read as soon as Publish returns, so a
    // frame has to reply within the call.
    const std::shared_ptr<IOutputValue> answer = events.Bus.CreateOutputValue();
    events.Bus.Publish(Subject, Variant(answer));
    return answer->GetValue();
  }
  static void Focus(TListBrowseFrame& Frame, int Row)
  {
    Frame.View().setCurrentIndex(Frame.View().Model().index(Row, Frame.View().Model().MainColumn()));
  }
  // The file names of the rows, top to bottom.
  std::vector<String> Names(TListBrowseFrame& Frame)
  {
    std::vector<String> names = Shown(Frame);
    // Only the last row can be the filter row. The empty check comes first because back() on an
    // empty vector is undefined.
    if (!names.empty() && names.back() == Frame.View().FilterCaption) names.pop_back();
    return names;
  }
  int RowOf(TListBrowseFrame& Frame, const String& Name)
  {
    // Goes through the record number, since rows are sorted and records are not. This moves the
    // store's current record, and Name has to be in the list for the row to mean anything.
    Frame.Store().Locate(dir.Path() + Name);
    return Frame.View().Model().RowOfRecNo(Frame.Store().Data().RecNo());
  }

  // Declared ahead of FTimers, whose clock reads it.
  std::int64_t FNow = 0;
  TTimers FTimers{[this] { return FNow; }};
  TStoreEvents events{u"files"};
  TempFolder dir;
};

}  // namespace

TEST_F(ListBrowse, SortsByFileNameFoldersFirstNaturallyAndKeepsTheFilterRowLast)
{
  dir.File(u"a10.eml", u"xxx");
  dir.File(u"b.eml", u"x");
  dir.File(u"a2.eml", u"xx");
  dir.File(u"skip.txt");
  dir.Folder(u"sub");
  auto frame = NewFrame();
  // Folders and filter are set before the folder is named, so the first reload already applies
  // them.
  frame->Store().AllowFolders = true;
  TFilterProperties filter(u"eml");
  frame->FilterChanged(&filter);
  frame->FolderChanged(dir.Path());
  const String filterRow = frame->View().FilterCaption;
  // Natural order compares digit runs as numbers, so a2 comes before a10.
  const std::vector<String> ascending{u"sub", u"a2.eml", u"a10.eml", u"b.eml", filterRow};
  const std::vector<String> descending{u"b.eml", u"a10.eml", u"a2.eml", u"sub", filterRow};
  EXPECT_EQ(Shown(*frame), ascending);
  // A click on the column already sorted by reverses it, while a click on another starts
  // ascending. By size the files hold 1, 2 and 3 bytes, giving b, a2, a10. Descending by name puts
  // the folder after the files, yet the filter row stays last.
  const struct {
    const char16_t* Header;
    std::vector<String> Expected;
  } clicks[] = {
      {u"FileName", descending},
      {u"FileName", ascending},
      {u"FileSize", {u"sub", u"b.eml", u"a2.eml", u"a10.eml", filterRow}},
      {u"FileName", ascending},
  };
  for (const auto& click : clicks) {
    ClickHeader(*frame, click.Header);
    EXPECT_EQ(Shown(*frame), click.Expected) << StringToUtf8(click.Header);
  }
}

TEST_F(ListBrowse, DoubleClickOnTheFilterRowListsEveryFile)
{
  for (const char16_t* name : {u"a.eml", u"skip.txt"}) dir.File(name);
  auto frame = NewFrame();
  TFilterProperties filter(u"eml");
  frame->FilterChanged(&filter);
  frame->FolderChanged(dir.Path());
  ASSERT_EQ(Shown(*frame), (std::vector<String>{u"a.eml", frame->View().FilterCaption}));
  // Row 1 is the filter row, as a.eml is the only file above it. Pumping events afterwards lets
  // work queued by the double click finish before the rows are read.
  emit frame->View().doubleClicked(frame->View().Model().index(1, 0));
  QCoreApplication::processEvents();
  EXPECT_EQ(Shown(*frame), (std::vector<String>{u"a.eml", u"skip.txt"}));
}

TEST_F(ListBrowse, SearchUpdatesTheCountTheEmptyTextAndTheFocusedFile)
{
  for (const char16_t* name : {u"apple.eml", u"banana.eml", u"cherry.eml"}) dir.File(name);
  auto frame = NewFrame();
  frame->FolderChanged(dir.Path());
  int searches = 0;
  frame->AfterSearch = [&](TListBrowseFrame&) { ++searches; };
  std::vector<String> reported;
  frame->OnFileChange = [&](TBrowseFrame&, const String& FileName) { reported.push_back(FileName); };
  // Waiting past the 500 ms report delay gets cherry.eml reported first, so later reports come
  // from the searches.
  Focus(*frame, RowOf(*frame, u"cherry.eml"));
  Wait(600);
  EXPECT_EQ(frame->FileCount(), 3);
  EXPECT_EQ(frame->EmptyListText(), u"");
  // The text "an" leaves only banana.eml, which takes the focus from the hidden cherry.eml. With
  // "zzz" nothing is left and an empty name is reported. Clearing the text lists all three again
  // but focuses none, so the last report stays empty.
  const struct {
    QString Text;
    int Count;
    String Focused;  // the file the preview is told of last
    String Empty;
  } cases[] = {
      {QStringLiteral("an"), 1, dir.Path() + u"banana.eml", u""},  // the focused row was hidden: the first listed file
      {QStringLiteral("zzz"), 0, u"", u"No files match the search"},
      {QString(), 3, u"", u""},
  };
  for (const auto& c : cases) {
    frame->SearchBox().Edit()->setText(c.Text);
    // Leaves time for the search to run and then for the 500 ms delay before the preview is told.
    Wait(1000);
    EXPECT_EQ(frame->FileCount(), c.Count) << c.Text.toStdString();
    EXPECT_EQ(frame->EmptyListText(), c.Empty) << c.Text.toStdString();
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back(), c.Focused) << c.Text.toStdString();
  }
  EXPECT_EQ(searches, 3);
}

TEST_F(ListBrowse, TheListReadAgainKeepsTheSearchAndOneFilterRow)
{
  for (const char16_t* name : {u"apple.eml", u"banana.eml", u"cherry.eml", u"skip.txt"}) dir.File(name);
  auto frame = NewFrame();
  TFilterProperties filter(u"eml");
  frame->FilterChanged(&filter);
  frame->SetActive(true);
  frame->FolderChanged(dir.Path());
  // Counts captions instead of looking at the last row, because a fill that ended twice could
  // append a second one.
  const auto filterRows = [&] {
    const std::vector<String> shown = Shown(*frame);
    return std::count(shown.begin(), shown.end(), frame->View().FilterCaption);
  };
  QTest::keyClicks(frame->SearchBox().Edit(), QStringLiteral("an"));
  Wait(1000);
  // Stops here if the search did not take hold, since the checks below would then prove nothing
  // about keeping it.
  ASSERT_EQ(frame->FileCount(), 1);
  // The list shown again (the window shown, its page chosen) ends its fill once more.
  for (int i = 0; i < 2; ++i) frame->SetActive(true);
  EXPECT_EQ(filterRows(), 1);
  EXPECT_EQ(frame->FileCount(), 1);
  // A copy or move of files asks the list to read its folder again.
  events.Bus.Publish(u"browse.refresh");
  EXPECT_EQ(frame->FileCount(), 1) << "the search still hides the others";
  EXPECT_EQ(filterRows(), 1);
  EXPECT_EQ(frame->SearchBox().Text(), u"an");
}

TEST_F(ListBrowse, QuickFocusChangesReportOnlyTheLastFileAfter500Ms)
{
  for (const char16_t* name : {u"a.eml", u"b.eml", u"c.eml"}) dir.File(name);
  auto frame = NewFrame();
  frame->FolderChanged(dir.Path());
  std::vector<String> reported;
  frame->OnFileChange = [&](TBrowseFrame&, const String& FileName) { reported.push_back(FileName); };
  // Each change comes 100 ms after the one before, well inside the delay, and so replaces the
  // pending report.
  for (const char16_t* name : {u"b.eml", u"c.eml", u"a.eml"}) {
    frame->View().setCurrentIndex(frame->View().Model().index(RowOf(*frame, name), 0));
    Wait(100);
  }
  // The last change was 100 ms ago, so this reaches 490 ms, still short of 500. The next 20 ms
  // bring it to 510 and release the one report.
  Wait(390);
  EXPECT_TRUE(reported.empty());
  Wait(20);
  EXPECT_EQ(reported, (std::vector<String>{dir.Path() + u"a.eml"}));
  // The second argument decides whether the change is announced: b.eml, focused with false, never
  // shows up among the reports, while c.eml does.
  frame->SetFocusedFile(dir.Path() + u"b.eml", false);
  frame->SetFocusedFile(dir.Path() + u"c.eml", true);
  Wait(1000);
  EXPECT_EQ(reported, (std::vector<String>{dir.Path() + u"a.eml", dir.Path() + u"c.eml"}));
}

TEST_F(ListBrowse, TheBusySpinnerShowsOnlyForAReloadOfASecondOrMore)
{
  for (const char16_t* name : {u"a.eml", u"b.eml"}) dir.File(name);
  // Two files at 450 ms make a reload of 900 ms, under the one second limit; at 550 ms they make
  // 1100.
  const struct {
    std::int64_t PerFile;
    bool Shown;
  } cases[] = {{450, false}, {550, true}};
  for (const auto& c : cases) {
    auto frame = NewFrame();
    bool shown = false;
    // Spends the time inside the reload and looks at the spinner there, because it is gone again
    // once FolderChanged returns.
    THookedStore::Hook = [&](const String&) {
      Wait(c.PerFile);
      shown = shown || frame->ProcessIndicator() != nullptr;
    };
    frame->FolderChanged(dir.Path());
    EXPECT_EQ(shown, c.Shown) << c.PerFile;
    EXPECT_EQ(frame->ProcessIndicator(), nullptr);
  }
}

TEST_F(ListBrowse, FolderChangesDuringAReloadGiveOneMoreReloadForTheLastFolder)
{
  // Only folder a holds a file, so the hook fires while a is read and not for b or c.
  const String a = dir.Folder(u"a"), b = dir.Folder(u"b"), c = dir.Folder(u"c");
  dir.File(u"a/m.eml");
  // With b and then c asked for during the reload of a, b is skipped and only c follows. With b
  // and then a the request ends where it began, so no second reload is due.
  const struct {
    std::vector<String> During;
    std::vector<String> Reloads;
  } cases[] = {
      {{b, c}, {a, c}},
      {{b, a}, {a}},
      {{}, {a}},
  };
  for (const auto& test : cases) {
    auto frame = NewFrame();
    std::vector<String> reloads;
    frame->AfterReloadStore = [&](TFileBrowseFrame& Sender) { reloads.push_back(Sender.CurrentFolder()); };
    bool first = true;
    THookedStore::Hook = [&](const String&) {
      // The exchange lets only the first offered file trigger the folder changes. Without it,
      // reading a again would ask for them again.
      if (!std::exchange(first, false)) return;
      for (const String& folder : test.During) frame->FolderChanged(folder);
    };
    frame->FolderChanged(a);
    // Changes made during a reload are not served before FolderChanged returns; the follow-up runs
    // from a timer within the 300 ms waited next.
    EXPECT_EQ(reloads, (std::vector<String>{a}));
    Wait(300);
    EXPECT_EQ(reloads, test.Reloads);
  }
}

TEST_F(ListBrowse, ACheckReachesTheOtherFramesButNotTheSender)
{
  for (const char16_t* name : {u"a.eml", u"b.eml"}) dir.File(name);
  auto list = NewFrame();
  list->FolderChanged(dir.Path());
  TRecordingFrame other1, other2;
  int reports = 0;
  list->OnFileCheckChanged = [&](TBrowseFrame&, const String&, bool) { ++reports; };

  TFileViewModel& model = list->View().Model();
  // Sets the check through the model's setData, the path a click on the box takes in a Qt view.
  model.setData(model.index(RowOf(*list, u"a.eml"), model.MainColumn()), Qt::Checked, Qt::CheckStateRole);
  const std::vector<std::pair<String, bool>> sent{{dir.Path() + u"a.eml", true}};
  EXPECT_EQ(other1.Checks, sent);
  EXPECT_EQ(other2.Checks, sent);
  EXPECT_EQ(reports, 1);

  // Now the check comes from other1. It must not get its own check back, so its record stays at
  // one entry while other2 reaches two.
  other1.FileCheckChanged(dir.Path() + u"b.eml", dir.Path() + u"b.eml", true);
  EXPECT_TRUE(other1.Checks.size() == 1);
  EXPECT_EQ(other2.Checks.size(), 2u);
  EXPECT_EQ(model.Node(RowOf(*list, u"b.eml")).Check, Qt::Checked);
  // A check received from another frame is shown but not reported again. If it were, the frames
  // would keep answering one another.
  EXPECT_EQ(reports, 1);
}

TEST_F(ListBrowse, RestoreLastSelectionChecksExactlyTheLastJobsFiles)
{
  for (const char16_t* name : {u"a.eml", u"b.eml", u"c.eml", u"d.eml"}) dir.File(name);
  const String other = dir.Folder(u"other");
  auto frame = NewFrame();
  frame->FolderChanged(dir.Path());
  TFileViewModel& model = frame->View().Model();
  // Leaves b.eml unchecked, so restoring every file would fail the test as surely as restoring too
  // few.
  for (const char16_t* name : {u"a.eml", u"c.eml", u"d.eml"}) model.SetChecked(RowOf(*frame, name), Qt::Checked, true);
  TFileList list;
  // Collects the checked files as a job would. These three are what the restore below has to bring
  // back.
  frame->PopulateList(list);
  EXPECT_EQ(list.Count(), 3);

  // Naming the same folder again reads it anew, which drops the checks but keeps the remembered
  // selection.
  frame->FolderChanged(dir.Path());
  ASSERT_TRUE(frame->miRestoreLast->isEnabled());
  for (int row = 0; row < model.NodeCount(); ++row) EXPECT_EQ(model.Node(row).Check, Qt::Unchecked);
  frame->miRestoreLast->trigger();
  std::set<String> checked;
  for (int row = 0; row < model.NodeCount(); ++row)
    if (model.Node(row).Check == Qt::Checked) checked.insert(Shown(*frame)[static_cast<std::size_t>(row)]);
  EXPECT_EQ(checked, (std::set<String>{u"a.eml", u"c.eml", u"d.eml"}));

  // The remembered files belong to the first folder, so there is nothing to restore in this one.
  frame->FolderChanged(other);
  EXPECT_FALSE(frame->miRestoreLast->isEnabled());
}

TEST_F(ListBrowse, ColumnWidthsAndVisibilityRoundTripWithoutAutoFit)
{
  for (const char16_t* name : {u"a-rather-long-file-name-for-fitting.eml", u"b.eml"}) dir.File(name);
  TXMLIni ini;
  std::map<String, int> widths;
  {
    auto frame = NewFrame();
    EXPECT_TRUE(frame->View().NeedAutoFit());
    frame->FolderChanged(dir.Path());
    EXPECT_FALSE(frame->View().NeedAutoFit());
    TFileViewModel& model = frame->View().Model();
    for (int column = 0; column < model.ColumnCount(); ++column) {
      // Every column gets a width of its own (50, 60, 70 and so on), so widths restored to the
      // wrong column would show.
      frame->View().setColumnWidth(column, 50 + 10 * column);
      // Keyed by field name, as the saved settings are, and not by position.
      widths[model.ColumnField(column)->FieldName()] = 50 + 10 * column;
    }
    // The header menu holds one action per column in column order, so a column number picks its
    // action.
    frame->pmHeaders.actions().at(model.ColByName(u"FileType"))->trigger();
    EXPECT_TRUE(frame->View().isColumnHidden(model.ColByName(u"FileType")));
    frame->Save(ini);
  }
  // The first frame is gone by now, so whatever this one knows came from the ini.
  auto frame = NewFrame();
  frame->Load(ini);
  // Loaded widths count as the user's own, so the first fill must not fit the columns over them.
  EXPECT_FALSE(frame->View().NeedAutoFit());
  frame->FolderChanged(dir.Path());
  TFileViewModel& model = frame->View().Model();
  for (int column = 0; column < model.ColumnCount(); ++column) {
    const String& name = model.ColumnField(column)->FieldName();
    EXPECT_EQ(frame->View().isColumnHidden(column), name == u"FileType") << StringToUtf8(name);
    EXPECT_EQ(model.ColumnField(column)->Visible, name != u"FileType");
    EXPECT_EQ(frame->pmHeaders.actions().at(column)->isChecked(), name != u"FileType");
    // Qt reports a width of 0 for a hidden column, so it is shown before its width is read.
    frame->View().showColumn(column);
    EXPECT_EQ(frame->View().columnWidth(column), widths[name]) << StringToUtf8(name);
  }
  EXPECT_TRUE(ini.OpenKey(u"Desktop\\files\\Headers", false));
  EXPECT_EQ(ini.ReadInteger(u"FileName", 0), widths[u"FileName"]);
}

// At the first start (no saved widths) the list is filled before its window
// has its size: once it has, the columns share the whole width, none cut
// below its text, until the user sizes one.
TEST_F(ListBrowse, FirstRunColumnsFillTheWidthTheListGets)
{
  for (const char16_t* name : {u"a-rather-long-file-name-for-fitting.eml", u"b.eml"}) dir.File(name);
  // Built by hand, because NewFrame sizes and shows the frame before a folder is named, and the
  // order here has to be the reverse.
  auto frame = std::make_unique<TListBrowseFrame>();
  frame->Clock = [this] { return FNow; };
  TxmlNode layout(u"browse");
  frame->Init(&layout);
  frame->FolderChanged(dir.Path());
  std::map<int, int> fitted;
  TFileViewTree& view = frame->View();
  for (int column = 0; column < view.Model().ColumnCount(); ++column)
    if (!view.isColumnHidden(column)) {
      // The least width a column may get: the larger of its header's hint and its widest cell
      // text.
      int& text = fitted[column];
      text = view.header()->sectionSizeHint(column);
      for (int row = 0; row < view.Model().NodeCount(); ++row)
        text = std::max(text, view.fontMetrics().horizontalAdvance(
                                  view.Model().data(view.Model().index(row, column), Qt::DisplayRole).toString()));
    }
  frame->resize(900, 600);
  frame->show();
  QApplication::processEvents();
  int sum = 0;
  for (const auto& [column, text] : fitted) {
    EXPECT_GE(view.columnWidth(column), text) << column;
    sum += view.columnWidth(column);
  }
  // Allows two pixels per visible column and eight more for rounding; with four columns that is
  // 16. The upper bound below keeps the columns from overflowing the viewport.
  EXPECT_GE(sum, view.viewport()->width() - 2 * static_cast<int>(fitted.size()) - 8);
  EXPECT_LE(sum, view.viewport()->width());

  // A column the user sized keeps its width.
  view.setColumnWidth(0, 150);
  // A wider window would stretch the columns if automatic fitting were still on.
  frame->resize(1200, 600);
  QApplication::processEvents();
  EXPECT_EQ(view.columnWidth(0), 150);
}

TEST_F(ListBrowse, TenThousandMessagesShowTheirFirstScreenWhileTheFillGoesOn)
{
  constexpr int kFiles = 10000;
  for (int i = 0; i < kFiles; ++i) dir.File(u"m" + IntToStr(i) + u".eml", u"Subject: s\r\n\r\nbody\r\n");
  auto frame = NewFrame();
  QScrollBar* scroll = frame->View().verticalScrollBar();
  int offered = 0, shownAtHalf = 0, scrolledTo = -1, eventsDuringFill = 0;
  THookedStore::Hook = [&](const String&) {
    ++FNow;  // a millisecond per file: rows are shown every 100 files
    // Halfway through, at file 5000, the view must already hold rows and be able to scroll,
    // although the reload has not returned.
    if (++offered == kFiles / 2) {
      shownAtHalf = frame->View().Model().NodeCount();
      frame->View().scrollToBottom();
      scrolledTo = scroll->value();
      // A zero timer fires only when events are processed. It is checked right after
      // FolderChanged, so the fill itself must have let events through.
      QTimer::singleShot(0, frame.get(), [&] { ++eventsDuringFill; });
    }
  };
  frame->FolderChanged(dir.Path());
  EXPECT_GE(shownAtHalf, 50);
  EXPECT_LT(shownAtHalf, kFiles);
  EXPECT_GT(scrolledTo, 0);
  EXPECT_EQ(eventsDuringFill, 1);
  events.PumpUntilFinished();
  const TFileViewModel& model = frame->View().Model();
  ASSERT_EQ(model.NodeCount(), kFiles);
  std::set<int> rows;
  // Record numbers are gathered in a set, so a row added twice during the stepwise fill would make
  // it smaller than the row count.
  for (int row = 0; row < kFiles; ++row) rows.insert(model.Node(row).RecNo);
  EXPECT_EQ(rows.size(), static_cast<std::size_t>(kFiles));
  EXPECT_EQ(events.Updates.size(), static_cast<std::size_t>(kFiles));
}

TEST_F(ListBrowse, DoubleClickOpensOnlyDocumentsThroughXdgOpen)
{
  const String mail = dir.File(u"a.eml");
  // Each refused file is a program in a different way: this one by its first line, prog by its
  // execute permission and x.desktop by its extension.
  const String script = dir.File(u"notes.txt", u"#!/bin/sh\necho hi\n");
  const String program = dir.File(u"prog");
  std::filesystem::permissions(StringToUtf8(program), std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
  const String launcher = dir.File(u"x.desktop");
  std::vector<std::vector<std::string>> started;
  // Replaces the process-wide launcher with one that records the command line and claims success,
  // so nothing is started. The earlier one is kept to be put back.
  const TDesktopLauncher previous = SetDesktopLauncher([&](const TLaunchRequest& Request) {
    started.push_back(Request.Argv);
    return true;
  });
  auto frame = NewFrame();
  frame->FolderChanged(dir.Path());
  const struct {
    const char16_t* Name;
    bool Opened;
  } cases[] = {{u"a.eml", true}, {u"notes.txt", false}, {u"prog", false}, {u"x.desktop", false}};
  for (const auto& c : cases) {
    started.clear();
    emit frame->View().doubleClicked(frame->View().Model().index(RowOf(*frame, c.Name), 0));
    if (c.Opened)
      EXPECT_EQ(started, (std::vector<std::vector<std::string>>{{"xdg-open", StringToUtf8(dir.Path() + c.Name)}}));
    else
      EXPECT_TRUE(started.empty()) << StringToUtf8(c.Name);
  }
  // The recording launcher refers to a local of this test, so it has to go before the test
  // returns.
  SetDesktopLauncher(previous);
}

TEST_F(ListBrowse, NextAndPreviousFileRequestsMoveTheFocusAndReportTheFileAtOnce)
{
  for (const char16_t* name : {u"a.eml", u"b.eml"}) dir.File(name);
  auto frame = NewFrame();
  frame->FolderChanged(dir.Path());
  std::vector<String> reported;
  frame->OnFileChange = [&](TBrowseFrame&, const String& FileName) { reported.push_back(FileName); };
  Focus(*frame, RowOf(*frame, u"a.eml"));
  Wait(600);
  // The report of the initial focus is out by now; clearing it leaves only what the requests
  // cause.
  reported.clear();
  EXPECT_FALSE(std::any_cast<bool>(Ask(u"file.can.prev")));
  EXPECT_TRUE(std::any_cast<bool>(Ask(u"file.can.next")));
  // On the first file the request answers false and moves nothing, so the next one still starts
  // from a.eml.
  EXPECT_FALSE(std::any_cast<bool>(Ask(u"file.prev")));
  EXPECT_TRUE(std::any_cast<bool>(Ask(u"file.next")));
  // Checked without moving the clock: a file reached by request is reported at once, not after 500
  // ms.
  EXPECT_EQ(reported, (std::vector<String>{dir.Path() + u"b.eml"}));
  EXPECT_EQ(frame->View().FocusedRow(), RowOf(*frame, u"b.eml"));
  EXPECT_EQ(std::any_cast<int>(Ask(u"store.recno")), frame->View().Model().Node(RowOf(*frame, u"b.eml")).RecNo);
  EXPECT_FALSE(std::any_cast<bool>(Ask(u"file.next")));
  // Runs past the usual delay, when a second report of the same file would arrive.
  Wait(600);
  EXPECT_EQ(reported.size(), 1u) << "the focus handler stays quiet";

  // An invalid index takes the focus away, and the record number is then answered as -1.
  frame->View().setCurrentIndex(QModelIndex());
  EXPECT_EQ(std::any_cast<int>(Ask(u"store.recno")), -1);
  EXPECT_EQ(std::any_cast<TDataStore*>(Ask(u"store.request")), &frame->Store());
}

TEST_F(ListBrowse, CtrlWheelPublishesTheFontSizeWithin8To24AndTheListFollowsIt)
{
  dir.File(u"a.eml");
  auto frame = NewFrame();
  frame->FolderChanged(dir.Path());
  std::vector<int> published;
  // The fixture's address serves as the subscriber's key for Unsubscribe below. The handler refers
  // to a local while the bus outlives the test body, so it must be removed at the end.
  events.Bus.Subscribe(u"gui.font.size", TMessageBusClientEvent(this, [&](IMessageBusEx&, const String&, const Variant& Size) {
                         published.push_back(std::any_cast<int>(Size));
                       }));
  TFileViewTree& view = frame->View();
  const auto wheel = [&](int Delta, Qt::KeyboardModifiers Modifiers) {
    QWheelEvent event(QPointF(5, 5), view.viewport()->mapToGlobal(QPointF(5, 5)), {}, QPoint(0, Delta), Qt::NoButton, Modifiers,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view.viewport(), &event);
  };
  // One wheel notch is 120 and moves the size by one point. At 24 and at 8 the size stays put, yet
  // it is still published.
  const struct {
    int Size;
    int Delta;
    int Published;
  } cases[] = {{24, 120, 24}, {8, -120, 8}, {10, 120, 11}, {10, -120, 9}};
  for (const auto& c : cases) {
    view.SetFontSize(c.Size);
    published.clear();
    wheel(c.Delta, Qt::ControlModifier);
    EXPECT_EQ(published, std::vector<int>{c.Published}) << c.Size;
  }
  published.clear();
  wheel(120, Qt::NoModifier);
  EXPECT_TRUE(published.empty());

  view.SetFontSize(10);
  view.setColumnWidth(0, 100);
  // Going from 10 to 20 doubles the font, and the column width follows in proportion from 100 to
  // 200.
  events.Bus.Publish(u"gui.font.size", Variant(20));
  EXPECT_EQ(view.FontSize(), 20);
  EXPECT_EQ(view.columnWidth(0), 200);
  EXPECT_GT(view.DefaultNodeHeight(), 22);
  EXPECT_EQ(view.visualRect(view.Model().index(0, 0)).height(), view.DefaultNodeHeight());
  events.Bus.Unsubscribe(this);
}

TEST_F(ListBrowse, AnEmptyFolderShowsNoFilesInTheFolder)
{
  const String empty = dir.Folder(u"empty");
  dir.File(u"a.eml");
  // Counts pixels of exactly the grey the empty text is drawn in; blended edge pixels of the
  // letters do not match. A fresh frame is used for each folder.
  const auto greyPixels = [&](const String& Folder) {
    auto frame = NewFrame();
    frame->FolderChanged(Folder);
    const QImage shot = frame->View().viewport()->grab().toImage();
    int grey = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) grey += shot.pixel(x, y) == qRgb(0xA0, 0xA0, 0xA0);
    return grey;
  };
  EXPECT_GT(greyPixels(empty), 20);
  EXPECT_EQ(greyPixels(dir.Path()), 0);
}

TEST_F(ListBrowse, TheSortColumnsSpinnerRunsWhileInformationArrivesForItsOrder)
{
  for (const char16_t* name : {u"a.eml", u"b.eml"}) dir.File(name);
  auto frame = NewFrame();
  frame->FolderChanged(dir.Path());
  EXPECT_EQ(frame->View().ColumnProgress(), nullptr) << "the main field's order needs no information";
  ClickHeader(*frame, u"FileSize");
  // Stops at 190 ms, just short of the 200 the spinner waits for; the next 20 ms pass it.
  Wait(190);
  EXPECT_EQ(frame->View().ColumnProgress(), nullptr);
  Wait(20);
  EXPECT_NE(frame->View().ColumnProgress(), nullptr);
  events.PumpUntilFinished();
  EXPECT_EQ(frame->View().ColumnProgress(), nullptr);
  ClickHeader(*frame, u"FileType");
  Wait(300);
  EXPECT_EQ(frame->View().ColumnProgress(), nullptr) << "all information is in";
}

TEST(FileViewProgress, BarsFadeToWhiteOneByOneThenBackToSilver)
{
  TFileViewProgress progress(nullptr);
  const QRgb silver = 0xFFC0C0C0, white = 0xFFFFFFFF;
  // A bar takes seven steps, from zero sixths to six sixths. The third step is at two sixths: C0
  // is 192, white is 63 higher, and a third of that is 21, giving 213 or D5.
  for (int i = 0; i < 3; ++i) progress.Step();
  EXPECT_EQ(progress.SegmentColor(0), 0xFFD5D5D5u) << "two sixths of the way from silver";
  for (int i = 3; i < 7; ++i) progress.Step();
  EXPECT_EQ(progress.SegmentColor(0), white);
  EXPECT_EQ(progress.Current(), 1);
  EXPECT_EQ(progress.SegmentColor(1), silver);
  // Brings the total to 84 steps, seven for each of twelve bars. All are white then, so the run
  // starts again at bar 0 in the other direction.
  for (int i = 7; i < 7 * 12; ++i) progress.Step();
  EXPECT_EQ(progress.Current(), 0);
  EXPECT_EQ(progress.Direction(), -1);
  for (int i = 0; i < 7; ++i) progress.Step();
  EXPECT_EQ(progress.SegmentColor(0), silver);
  EXPECT_EQ(progress.SegmentColor(1), white);
}

TEST(FileViewProgress, BarWidthFollowsTheHeaderHeightAndIsEven)
{
  // The widths fit a tenth of the height rounded down to an even number: 30 gives 3 and so 2, 48
  // gives 4.
  const struct {
    int Height;
    int Width;
  } cases[] = {{24, 2}, {30, 2}, {48, 4}, {60, 6}, {80, 8}};
  for (const auto& c : cases) EXPECT_EQ(TFileViewProgress::SegmentWidth(c.Height), c.Width) << c.Height;
}

TEST_F(ListBrowse, TheOrderToolbarMovesTheFocusedRowWhenTheListIsInItsOrder)
{
  for (const char16_t* name : {u"a.eml", u"b.eml", u"c.eml"}) dir.File(name);
  // Without the order option the move actions stay hidden, while the selection actions are there
  // and shared with the edit submenu.
  auto plain = NewFrame();
  EXPECT_FALSE(plain->miMoveUp->isVisible());
  EXPECT_TRUE(plain->tbSelect->actions().contains(plain->miCheckAll));
  EXPECT_EQ(plain->EditSubitems()->actions(), plain->tbSelect->actions());

  auto frame = NewFrame(u"order");
  frame->FolderChanged(dir.Path());
  ASSERT_TRUE(frame->miMoveUp->isVisible());
  ASSERT_EQ(Names(*frame), (std::vector<String>{u"a.eml", u"b.eml", u"c.eml"}));
  Focus(*frame, 0);
  EXPECT_FALSE(frame->miMoveUp->isEnabled());
  EXPECT_TRUE(frame->miMoveDown->isEnabled());
  // The focus travels with the moved file, so triggering the action again carries a.eml on to the
  // last row.
  frame->miMoveDown->trigger();
  EXPECT_EQ(Names(*frame), (std::vector<String>{u"b.eml", u"a.eml", u"c.eml"}));
  EXPECT_EQ(frame->View().FocusedRow(), 1);
  EXPECT_TRUE(frame->miMoveUp->isEnabled());
  frame->miMoveDown->trigger();
  EXPECT_EQ(Names(*frame), (std::vector<String>{u"b.eml", u"c.eml", u"a.eml"}));
  EXPECT_FALSE(frame->miMoveDown->isEnabled());

  ClickHeader(*frame, u"FileName");
  EXPECT_FALSE(frame->miMoveUp->isEnabled()) << "moving needs the list in its order";
}

TEST_F(ListBrowse, RowsDroppedWithinTheListFollowTheTargetInTheOrder)
{
  for (const char16_t* name : {u"a.eml", u"b.eml", u"c.eml", u"d.eml"}) dir.File(name);
  auto frame = NewFrame(u"order");
  frame->FolderChanged(dir.Path());
  // The dragged rows go right behind the target and keep their own order. A target of -1 means
  // below the last row, so c.eml then moves to the end.
  frame->View().ProcessDragDrop(RowOf(*frame, u"c.eml"), {RowOf(*frame, u"a.eml"), RowOf(*frame, u"b.eml")});
  EXPECT_EQ(Names(*frame), (std::vector<String>{u"c.eml", u"a.eml", u"b.eml", u"d.eml"}));
  frame->View().ProcessDragDrop(-1, {RowOf(*frame, u"c.eml")});
  EXPECT_EQ(Names(*frame), (std::vector<String>{u"a.eml", u"b.eml", u"d.eml", u"c.eml"}));
}

TEST_F(ListBrowse, ListedFilesDragOutAsFileUrls)
{
  for (const char16_t* name : {u"a.eml", u"b.eml"}) dir.File(name);
  dir.Folder(u"sub");
  auto frame = NewFrame();
  frame->Store().AllowFolders = true;
  frame->FolderChanged(dir.Path());
  const TFileViewModel& model = frame->View().Model();
  // Qt passes an index for each selected cell, so the two for b.eml stand for one file. The caller
  // owns the returned object, hence the unique_ptr.
  const std::unique_ptr<QMimeData> data(model.mimeData(
      {model.index(RowOf(*frame, u"b.eml"), 0), model.index(RowOf(*frame, u"b.eml"), 1), model.index(RowOf(*frame, u"a.eml"), 0)}));
  std::set<String> urls;
  for (const QUrl& url : data->urls()) urls.insert(FromQString(url.toString()));
  EXPECT_EQ(urls, (std::set<String>{FromQString(QUrl::fromLocalFile(ToQString(dir.Path() + u"a.eml")).toString()),
                                    FromQString(QUrl::fromLocalFile(ToQString(dir.Path() + u"b.eml")).toString())}));
}

TEST_F(ListBrowse, FilesDroppedFromElsewhereLandInTheFolderAndAreNeverRun)
{
  TempFolder source;
  const String mail = source.File(u"a.eml", u"mail");
  const String program = source.File(u"run.sh", u"#!/bin/sh\ntouch ran\n");
  std::filesystem::permissions(StringToUtf8(program), std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
  // Takes the name of a dropped file in advance, so the copy has to choose another, a (0).eml, and
  // leave this content alone.
  dir.File(u"a.eml", u"already here");
  int started = 0;
  const TDesktopLauncher previous = SetDesktopLauncher([&](const TLaunchRequest&) { return bool(++started); });
  auto frame = NewFrame();
  frame->FolderChanged(dir.Path());
  QMimeData data;
  // Only the first two can be copied; the web address and the missing file are passed over without
  // spoiling the drop.
  data.setUrls({QUrl::fromLocalFile(ToQString(mail)), QUrl::fromLocalFile(ToQString(program)), QUrl(QStringLiteral("https://example.com/x.eml")),
                QUrl::fromLocalFile(ToQString(source.Path() + u"missing.eml"))});
  QDragEnterEvent move(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
  QCoreApplication::sendEvent(frame->View().viewport(), &move);
  EXPECT_TRUE(move.isAccepted());
  // Offers copying and moving alike, yet the source file must still exist afterwards.
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
  QCoreApplication::sendEvent(frame->View().viewport(), &drop);
  EXPECT_EQ(Names(*frame), (std::vector<String>{u"a (0).eml", u"a.eml", u"run.sh"}));
  EXPECT_EQ(ReadFileHead(dir.Path() + u"a.eml", 0), RawByteString("already here"));
  EXPECT_EQ(ReadFileHead(dir.Path() + u"a (0).eml", 0), RawByteString("mail"));
  EXPECT_TRUE(FileExists(mail)) << "a copy";
  // The launcher was not called, and the file that running run.sh would create is checked for as
  // well.
  EXPECT_EQ(started, 0);
  EXPECT_FALSE(FileExists(dir.Path() + u"ran"));
  SetDesktopLauncher(previous);

  QMimeData web;
  web.setUrls({QUrl(QStringLiteral("https://example.com/x.eml"))});
  // With no local file among the URLs the drag is refused on entry, so no drop can follow.
  QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &web, Qt::LeftButton, {});
  QCoreApplication::sendEvent(frame->View().viewport(), &refused);
  EXPECT_FALSE(refused.isAccepted());
}
