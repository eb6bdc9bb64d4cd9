/*
 * Runs a searchable, checkable file list over a row store. A folder load passes through
 * ConfigureEnum, ShowArrivedRows and StoreLoaded; updates of single records then arrive over the
 * message bus and may lead to a delayed resort. View rows change with sorting while a RecNo names
 * a record of the store, so code that leaves the view works with RecNos, and Locate puts the
 * store's cursor on a row before its fields are read. Init binds the store to the view and creates
 * the search, while the constructor only wires widgets, actions and subscriptions.
 */
#include "gui/frListBrowse.h"

#include <QAction>
#include <QHeaderView>
#include <QPainter>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "Common/xFileUtil.h"
#include "Common/xTextUtil.h"
#include "Common/xUnicode.h"
#include "Common/xXML.h"
#include "Converter/Core/dmProject.h"
#include "gui/EnumProgressDlg.h"
#include "platform/ui/uiQtString.h"
#include "platform/ui/uiTranslate.h"

namespace qvx::gui {

namespace {

// Both delays are in milliseconds: a resort after updates waits 30 seconds, the header spinner a
// fifth of a second.
constexpr int kUpdateRecordInterval = 30000;
constexpr int kSpinnerDelay = 200;
constexpr int kFontSize = 10;
constexpr int kMinFontSize = 8;
constexpr int kMaxFontSize = 24;
// Timers are added and deleted by these names, so both sides have to use the same constant.
const String kUpdateTimer = u"files.update.timer";
const String kViewProgressTimer = u"ViewProgressTimer";
const String kHeadersKey = u"Desktop\\files\\Headers";

// Files the desktop would run rather than open: anything executable, scripts
// (they start with "#!") and launchers.
bool IsRunnable(const String& FileName)
{
  namespace fs = std::filesystem;
  // With an error code status() does not throw; a file whose permissions cannot be read counts as
  // runnable and is not opened.
  std::error_code ec;
  const fs::path path(StringToUtf8(FileName));
  const fs::perms perms = fs::status(path, ec).permissions();
  if (ec) return true;
  // One execute bit of any class is enough: mode 0744 ends here, mode 0644 goes on to the
  // extension and content tests.
  if ((perms & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec)) != fs::perms::none) return true;
  static const String kLaunchers[] = {u"desktop", u"sh", u"bash", u"py", u"pl", u"rb", u"jar", u"exe",
                                      u"bat", u"cmd", u"com", u"msi", u"appimage", u"run", u"bin"};
  // The extension counts even without an execute bit, so setup.exe with mode 0644 is runnable.
  const String ext = GetFileExtLower(FileName);
  for (const String& launcher : kLaunchers)
    if (ext == launcher) return true;
  std::ifstream in(path, std::ios::binary);
  char head[2] = {};
  // A file shorter than two bytes makes read fail and is reported as not runnable.
  return in.read(head, 2) && head[0] == '#' && head[1] == '!';
}

// The "Enumerate files..." dialog as the job list's progress.
class TEnumFilesProgress final : public IEnumFilesProgress {
public:
  explicit TEnumFilesProgress(QWidget* MainWindow) : FDialog(MainWindow) {}
  void Open() override {}
  // The dialog reports a cancel through its reference argument; the result is the opposite, true
  // meaning go on.
  bool Step(const String& Folder, int Count) override
  {
    bool cancel = false;
    FDialog.ShowProgress(Folder, Count, cancel);
    return !cancel;
  }

private:
  TCustomEnumerateProgressDialog FDialog;
};

}  // namespace

TListBrowseFrame::TListBrowseFrame(QWidget* Parent)
    : TFileBrowseFrame(Parent), FView(new TFileViewTree(this)), edSearch(new TSearchEdit(this)), FJobList(Store())
{
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* searchPanel = new QWidget(this);
  auto* searchLayout = new QVBoxLayout(searchPanel);
  searchLayout->setContentsMargins(8, 2, 8, 8);
  searchLayout->addWidget(edSearch);
  layout->addWidget(searchPanel);
  layout->addWidget(FView, 1);
  tbSelect = new QToolBar(this);
  layout->addWidget(tbSelect);
  FView->setFrameShape(QFrame::NoFrame);
  FView->SetFontSize(kFontSize);

  // Each action is created in the context menu and later added to the toolbar as the same object,
  // so its enabled and checked state is shared by both.
  const auto action = [this](const char* Caption, auto Handler) {
    QAction* item = pmOrder.addAction(QString::fromLatin1(Caption));
    connect(item, &QAction::triggered, this, Handler);
    return item;
  };
  // Connected to triggered, not toggled: when Load sets the check mark, the store is not reloaded.
  miIncludeSubfolders = action("Include subfolders", [this](bool Checked) {
    Store().AllowFolders = Checked;
    ReloadStore(false);
  });
  miIncludeSubfolders->setCheckable(true);
  pmOrder.addSeparator();
  miCheck = action("Check", [this] { CheckSelection(true); });
  miUncheck = action("Uncheck", [this] { CheckSelection(false); });
  miCheckAll = action("Check All", [this] { CheckFiles(true); });
  miUncheckAll = action("Uncheck all", [this] { CheckFiles(false); });
  miRestoreLast = action("Restore last selection", [this] { RestoreLastSelection(); });
  miRestoreLast->setEnabled(false);
  pmOrder.addSeparator();
  miMoveUp = action("Move up", [this] { MoveFocused(true); });
  miMoveUp->setToolTip(QStringLiteral("Move up (Ctrl+Up)"));
  miMoveUp->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up));
  miMoveDown = action("Move down", [this] { MoveFocused(false); });
  miMoveDown->setToolTip(QStringLiteral("Move down (Ctrl+Down)"));
  miMoveDown->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down));
  for (QAction* move : {miMoveUp, miMoveDown}) {
    // The shortcuts work only while the focus is in this frame or one of its children; for that
    // the actions must also be added to the frame itself.
    move->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(move);
  }
  tbSelect->addActions({miCheck, miUncheck, miCheckAll, miUncheckAll});
  tbSelect->addSeparator();
  tbSelect->addAction(miIncludeSubfolders);
  tbSelect->addSeparator();
  tbSelect->addActions({miMoveUp, miMoveDown});
  FView->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(FView, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) { pmOrder.popup(FView->viewport()->mapToGlobal(At)); });
  FView->header()->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(FView->header(), &QWidget::customContextMenuRequested, this,
          [this](const QPoint& At) { pmHeaders.popup(FView->header()->mapToGlobal(At)); });

  FView->Model().OnChecked = [this](int Row) { NodeChecked(Row); };
  connect(FView, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& Index) { DoubleClicked(Index.row()); });
  // The move buttons depend on the sort column, and a new sort column may wait for information
  // that has not arrived yet.
  connect(FView->header(), &QHeaderView::sortIndicatorChanged, this, [this] {
    UpdateMoveButtons();
    StartSpinnerIfNeeded();
  });
  FView->OnAfterPaint = [this](QPainter& Canvas) {
    // EmptyListText is empty while files are listed, so nothing is painted over the rows then.
    if (const String text = EmptyListText(); !text.empty()) DrawEmptyListText(Canvas, FView->viewport()->rect(), text, 0);
  };
  FView->OnMouseWheel = [this](QWheelEvent& Event) { return MouseWheel(Event); };
  FView->OnCanDropData = [this](const QMimeData& Data) { return CanDropData(Data); };
  FView->OnDropData = [this](const QMimeData& Data, Qt::DropAction Action) { DropData(Data, Action); };

  // Without a bus the list still works, but gets no updates and answers no requests. The update
  // subjects start with the store's name, which keeps other stores' updates out.
  if (GlobalBus) {
    GlobalBus->Subscribe(Store().Name() + u".file.update",
                         TMessageBusClientDataEvent(this,
                                                    [this](IMessageBusEx&, const String&, TBusData* Data) {
                                                      if (const auto* update = dynamic_cast<const TFileUpdateData*>(Data))
                                                        FileUpdated(update->RecNo);
                                                    }),
                         nullptr);
    GlobalBus->Subscribe(Store().Name() + u".file.update.finish",
                         TMessageBusClientEvent(this, [this](IMessageBusEx&, const String&, const Variant&) { UpdateFinished(); }));
    GlobalBus->Subscribe(u"checksite.init", TMessageBusClientEvent(this, [this](IMessageBusEx&, const String&, const Variant&) {
                           FView->Model().CheckFolders = false;
                         }));
    GlobalBus->Subscribe(TStringList{u"file.next", u"file.prev", u"file.can.next", u"file.can.prev"},
                         TMessageBusClientEvent(this, [this](IMessageBusEx&, const String& Subject, const Variant& Data) {
                           Navigate(Subject, Data);
                         }));
    GlobalBus->Subscribe(u"store.recno", TMessageBusClientEvent(this, [this](IMessageBusEx&, const String&, const Variant& Data) {
                           const std::shared_ptr<IOutputValue> answer = VariantToInterface(Data);
                           // The answer is set first, so the asker gets -1 when nothing, or a row
                           // that is no file, is focused.
                           answer->SetValue(-1);
                           const int row = FView->FocusedRow();
                           if (row >= 0 && FView->Model().Node(row).Role == firFile) answer->SetValue(FView->Model().Node(row).RecNo);
                         }));
    GlobalBus->Subscribe(u"gui.font.size", TMessageBusClientEvent(this, [this](IMessageBusEx&, const String&, const Variant& Data) {
                           // The pointer form of any_cast gives null for another type, so a
                           // message without an int is ignored.
                           if (const int* size = std::any_cast<int>(&Data)) FontSizeChanged(*size);
                         }));
  }
}

TListBrowseFrame::~TListBrowseFrame()
{
  // The search goes first because it refers to the view, the search box and this frame. Timers
  // follow, since their handlers call this object. The view is a child widget that is destroyed
  // only later by the QWidget base, so it is detached from the store here.
  FSearchHelper.reset();
  if (GlobalTimers) GlobalTimers->DelTimers(this);
  FView->SetStore(nullptr);
}

void TListBrowseFrame::Init(TxmlNode* Node)
{
  TFileBrowseFrame::Init(Node);
  FView->SetStore(&Store());
  // Reordering needs a visible OrderID field. This is decided once here; without the field both
  // move actions stay hidden.
  const TRowField* order = Store().Data().FindField(u"OrderID");
  FCanReorder = order && order->Visible;
  FView->CanReorder = FCanReorder;
  miMoveUp->setVisible(FCanReorder);
  miMoveDown->setVisible(FCanReorder);
  connect(FView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& Current) { FocusChanged(Current.isValid() ? Current.row() : -1); });
  BuildColumnChooser();
  FSearchHelper = std::make_unique<TSearchHelper>(*edSearch, GetSearchFields(), *FView, WorkerSearch());
  FSearchHelper->AfterSearch = [this] { SearchDone(); };
}

TSearchHelper::TWorkerSearch TListBrowseFrame::WorkerSearch()
{
  // A null result means that no worker search is offered. The function is captured by copy below,
  // so it remains valid after this method returns.
  TWorkerText text = GetWorkerSearchText();
  if (!text) return nullptr;
  return [this, text](const std::vector<int>& Nodes, TSearchHelper::TTextMatch Matches,
                      TSearchHelper::TFoundNodes Found, std::stop_token Stop) {
    const TFileViewModel& model = FView->Model();
    std::vector<int> recNos;
    for (const int node : Nodes) recNos.push_back(model.Node(node).RecNo);
    // Rows are found by table row: the nodes may be sorted again meanwhile.
    Store().SearchRows(
        recNos, [text, Matches](const TFieldValue& ID) { return Matches(text(ID)); },
        [&model, Found](const std::vector<int>& RecNos) {
          // Translates the found records back to the rows they have now; a record that is no
          // longer in the view gives a negative row and is dropped.
          std::vector<int> nodes;
          for (const int recNo : RecNos)
            if (const int node = model.RowOfRecNo(recNo); node >= 0) nodes.push_back(node);
          Found(nodes);
        },
        std::move(Stop));
  };
}

String TListBrowseFrame::EmptyListText() const
{
  // An empty store is told apart from a search without hits: with 5 records and no file row left
  // shown, the second text appears.
  if (Store().Data().RecordCount() == 0) return TranslateText(u"No files in the folder");
  if (FileCount() == 0) return TranslateText(u"No files match the search");
  return String();
}

int TListBrowseFrame::FileCount() const
{
  const TFileViewModel& model = FView->Model();
  int count = 0;
  // The condition adds 0 or 1. Three file rows of which the search hides one, plus a filter row,
  // count as 2.
  for (int row = 0; row < model.NodeCount(); ++row) count += model.Node(row).Role == firFile && !model.Node(row).Filtered;
  return count;
}

void TListBrowseFrame::SearchDone()
{
  const int focused = FView->FocusedRow();
  if (focused >= 0 && FView->isRowHidden(focused, QModelIndex())) {
    // Starting from -1 finds the first shown row, and the loop steps over rows that are no files.
    // If none is left the current index is cleared, which reaches FocusChanged as row -1.
    int row = FView->NeighbourRow(-1, 1);
    while (row >= 0 && FView->Model().Node(row).Role != firFile) row = FView->NeighbourRow(row, 1);
    if (row >= 0)
      FView->setCurrentIndex(FView->Model().index(row, FView->Model().MainColumn()));
    else
      FView->setCurrentIndex(QModelIndex());
  }
  // The text of an empty list depends on the search result, so the view is repainted even if the
  // focus did not move.
  FView->viewport()->update();
  if (AfterSearch) AfterSearch(*this);
}

void TListBrowseFrame::BuildColumnChooser()
{
  pmHeaders.clear();
  TFileViewModel& model = FView->Model();
  // The position of an action in the menu equals its column number. SetColumnVisible relies on
  // this, so no other entry may be put before or between them.
  for (int column = 0; column < model.ColumnCount(); ++column) {
    QAction* item = pmHeaders.addAction(model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
    item->setCheckable(true);
    item->setChecked(!FView->isColumnHidden(column));
    connect(item, &QAction::toggled, this, [this, column](bool Checked) {
      SetColumnVisible(column, Checked);
      ColumnVisibilityChanged(column);
    });
  }
}

void TListBrowseFrame::SetColumnVisible(int Column, bool Visible)
{
  FView->setColumnHidden(Column, !Visible);
  FView->Model().ColumnField(Column)->Visible = Visible;
  if (QAction* item = pmHeaders.actions().value(Column)) {
    // Without the blocker, setChecked would emit toggled and come back here through the menu
    // handler. It also means ColumnVisibilityChanged is called for the user's choices in the menu
    // but not for columns set by Load.
    const QSignalBlocker block(item);
    item->setChecked(Visible);
  }
}

void TListBrowseFrame::ActiveChanged(bool Value)
{
  TFileBrowseFrame::ActiveChanged(Value);
  // Only leaving the frame goes on: the pending resort and the spinner are dropped and the view
  // returns to its filling state.
  if (Value || !GlobalTimers) return;
  GlobalTimers->DelTimer(kUpdateTimer);
  StopSpinner();
  FView->BeginFill();
}

void TListBrowseFrame::FilterChanged(const TFilterProperties* Filter)
{
  // Both flags are set before the base class is called, so that any reading it starts finds them
  // fresh.
  FItemsFiltered = false;
  FStoreFiltered = true;
  TFileBrowseFrame::FilterChanged(Filter);
}

void TListBrowseFrame::FolderChanged(const String& Folder)
{
  // A resort still pending belongs to the previous folder's rows.
  if (GlobalTimers) GlobalTimers->DelTimer(kUpdateTimer);
  FItemsFiltered = false;
  FStoreFiltered = true;
  TFileBrowseFrame::FolderChanged(Folder);
  UpdateRestoreLast();
}

void TListBrowseFrame::ConfigureEnum(IFileEnum& Enum)
{
  // The store was just emptied: the view starts again and shows rows as they come.
  FView->BeginFill();
  // Record numbers start again with the emptied store, so an old number could hide the focus
  // change to a different file.
  FLastRecNo = -1;
  FArrivedTick = Clock();
  // One rejected file is enough to set FItemsFiltered, which StoreLoaded passes to EndFill. After
  // ShowAllFiles rejections are not noted. Accept is only read here.
  Enum.SetOnFilterItem([this](const String&, bool& Accept) {
    if (FStoreFiltered && !Accept) FItemsFiltered = true;
    ShowArrivedRows();
  });
}

void TListBrowseFrame::ShowArrivedRows()
{
  const std::int64_t now = Clock();
  // Limits how often rows are appended: with the last time at 1000, a call at 1100 does nothing
  // and one at 1101 appends. Rows skipped at the end are left to StoreLoaded.
  if (now - FArrivedTick <= 100) return;
  // Set before messages are processed, so a nested call is held back by the same limit.
  FArrivedTick = now;
  FView->AppendRows();
  ProcessMessagesIfDue();
}

void TListBrowseFrame::StoreLoaded()
{
  if (GlobalTimers) GlobalTimers->DelTimer(kUpdateTimer);
  StopSpinner();
  // Has to be cleared before StartSpinnerIfNeeded, which does nothing once the updates are marked
  // as finished.
  FUpdateFinished = false;
  StartSpinnerIfNeeded();
  FView->EndFill(FItemsFiltered);
  // The rows are new (a refresh, a copy or move): the search still hides.
  if (FSearchHelper && !edSearch->Text().empty()) FSearchHelper->Search();
  TFileBrowseFrame::StoreLoaded();
  UpdateMoveButtons();
}

void TListBrowseFrame::StartSpinnerIfNeeded()
{
  // The spinner is needed only while the sort order waits for information that is still to come.
  if (!FView->IsNeedUpdateResort() || FUpdateFinished || !GlobalTimers) return;
  GlobalTimers->AddTimer(kSpinnerDelay, TTimerEvent(this, [this] { FView->ShowColumnProgress(true); }), kViewProgressTimer, toReset);
}

void TListBrowseFrame::StopSpinner()
{
  // Deleting the timer covers a spinner not shown yet, the next call one that is already visible.
  if (GlobalTimers) GlobalTimers->DelTimer(kViewProgressTimer);
  FView->ShowColumnProgress(false);
}

void TListBrowseFrame::FileUpdated(int RecNo)
{
  // The row's content is refreshed at once below, but its place in the order waits for the timer,
  // so rows do not jump with each update.
  if (FView->IsNeedUpdateResort() && GlobalTimers)
    GlobalTimers->AddTimer(kUpdateRecordInterval, TTimerEvent(this, &TListBrowseFrame::ResortAfterUpdates), kUpdateTimer, 0);
  FView->UpdateRecord(RecNo);
}

void TListBrowseFrame::ResortAfterUpdates()
{
  // Also called directly by UpdateFinished, so a pending timer is removed to avoid a second
  // resort. The need is checked again because the sort column may have changed since the timer was
  // set.
  if (GlobalTimers) GlobalTimers->DelTimer(kUpdateTimer);
  if (FView->IsNeedUpdateResort()) FView->Model().Resort();
}

void TListBrowseFrame::UpdateFinished()
{
  // All information is there, so the last resort does not wait for the timer. The flag set below
  // keeps later sorts from starting the spinner until the next StoreLoaded.
  ResortAfterUpdates();
  StopSpinner();
  FUpdateFinished = true;
}

void TListBrowseFrame::FocusChanged(int Row)
{
  const int recNo = Row >= 0 ? FView->Model().Node(Row).RecNo : -1;
  // A sort can move the focused record to another row without changing the file, and Navigate
  // stores the number beforehand; neither is reported again.
  if (recNo == FLastRecNo) return;
  FLastRecNo = recNo;
  // Only numbers above 0 stand for records of the store. Locate moves the store's cursor, so
  // FilePath is read from the focused row; otherwise an empty name is reported.
  if (recNo > 0 && FView->Model().Locate(Row))
    SetFocusedFile(Store().Data().FieldByName(u"FilePath").AsString(), false);
  else
    SetFocusedFile(String(), false);
  const bool checkable = Row >= 0 && FView->Model().Node(Row).HasCheck;
  miCheck->setEnabled(checkable);
  miUncheck->setEnabled(checkable);
  UpdateMoveButtons();
}

void TListBrowseFrame::UpdateMoveButtons()
{
  const TFileViewModel& model = FView->Model();
  // Moving makes sense only while the list is sorted by OrderID. The column count is tested first
  // because an empty model has no sort column to ask for.
  const bool byOrder = model.ColumnCount() > 0 && SameTextAscii(model.ColumnField(model.SortColumn())->FieldName(), u"OrderID");
  const int row = FView->FocusedRow();
  bool before = false;
  // Looks upward until a row with a real record is found, while moving down needs a file in the
  // very next row. With three files, the first can only move down, the middle one both ways and
  // the last only up.
  for (int other = FView->NeighbourRow(row, -1); row >= 0 && other >= 0 && !before; other = FView->NeighbourRow(other, -1))
    before = model.Node(other).RecNo > 0;
  miMoveUp->setEnabled(byOrder && before);
  miMoveDown->setEnabled(byOrder && row >= 0 && NeighbourFileRow(1) >= 0);
}

void TListBrowseFrame::MoveFocused(bool Up)
{
  FView->Move(FView->FocusedRow(), Up);
  // The focused record stays the same, so FocusChanged would return early and leave the buttons as
  // they were.
  UpdateMoveButtons();
}

int TListBrowseFrame::NeighbourFileRow(int Direction) const
{
  // Only the directly adjacent row is considered; a row that is no file ends the search instead of
  // being skipped.
  const int row = FView->NeighbourRow(FView->FocusedRow(), Direction);
  return row >= 0 && FView->Model().Node(row).Role == firFile && FView->Model().Node(row).RecNo > 0 ? row : -1;
}

void TListBrowseFrame::Navigate(const String& Subject, const Variant& Data)
{
  const std::shared_ptr<IOutputValue> answer = VariantToInterface(Data);
  answer->SetValue(false);
  // Subject parts count from 1: in "file.can.next" part 2 is "can" and part 3 the direction, in
  // "file.next" part 2 is the direction. A query only answers and leaves the focus alone.
  const bool query = SubjectPart(Subject, 2) == u"can";
  const int row = NeighbourFileRow(SubjectPart(Subject, query ? 3 : 2) == u"next" ? 1 : -1);
  if (row < 0) return;
  if (!query) {
    // Focused without the focus handler: the file is reported at once instead.
    FLastRecNo = FView->Model().Node(row).RecNo;
    FView->setCurrentIndex(FView->Model().index(row, FView->Model().MainColumn()));
    FView->Model().Locate(row);
    SetFocusedFile(Store().Data().FieldByName(u"FilePath").AsString(), true);
  }
  answer->SetValue(true);
}

bool TListBrowseFrame::MouseWheel(const QWheelEvent& Event)
{
  const int delta = Event.angleDelta().y();
  if (!(Event.modifiers() & Qt::ControlModifier) || delta == 0) return false;
  // One wheel event changes the size by one step whatever its delta, and the limits hold: 24 stays
  // 24 when scrolling up.
  const int size = std::clamp(FView->FontSize() + (delta > 0 ? 1 : -1), kMinFontSize, kMaxFontSize);
  // The size is not set here but published; this frame gets it back through its own subscription
  // and applies it in FontSizeChanged. Returning true marks the event as used.
  if (GlobalBus) GlobalBus->Publish(u"gui.font.size", Variant(size));
  return true;
}

void TListBrowseFrame::FontSizeChanged(int Size)
{
  FView->SetFontSize(Size);
  FontChanged();
}

void TListBrowseFrame::NodeChecked(int Row)
{
  if (!FView->Model().Locate(Row)) return;
  const String path = Store().Data().FieldByName(u"FilePath").AsString();
  FileCheckChanged(path, path, FView->Model().Node(Row).Check == Qt::Checked);
}

void TListBrowseFrame::DoubleClicked(int Row)
{
  if (Row < 0 || Row >= FView->Model().NodeCount()) return;
  const TFileViewData& node = FView->Model().Node(Row);
  if (node.Role == firFilter) {
    // Queued, so that the reload does not replace the rows while the view is still handling the
    // double click on one of them.
    QMetaObject::invokeMethod(this, [this] { ShowAllFiles(); }, Qt::QueuedConnection);
    return;
  }
  if (!FView->Model().Locate(Row)) return;
  const TRowTable& data = Store().Data();
  const TRowField& path = data.FieldByName(u"FilePath");
  // The folder test comes before the path test: a folder row changes the folder, and only other
  // rows are opened or passed to OpenNoFile.
  if (data.FieldByName(u"IsFolder").AsBoolean())
    NotifyFolderChange(path.AsString());
  else if (path.IsNull())
    OpenNoFile();
  else
    OpenFile(path.AsString());
}

void TListBrowseFrame::OpenFile(const String& FileName)
{
  // A runnable file is passed over without a message.
  if (IsRunnable(FileName)) return;
  ShellExecuteFile(FileName);
}

void TListBrowseFrame::ShowAllFiles()
{
  // Lasts until FilterChanged or FolderChanged turns the filter on again.
  FStoreFiltered = false;
  FItemsFiltered = false;
  ReloadStore(false);
}

void TListBrowseFrame::Locate(const String& FileName)
{
  if (Store().Locate(FileName)) FView->FocusRecNo(Store().Data().RecNo());
}

void TListBrowseFrame::CheckFile(const String& FileName, bool Check)
{
  if (!Store().Locate(FileName)) return;
  const int row = FView->Model().RowOfRecNo(Store().Data().RecNo());
  // The row is looked up by RecNo because the store's order differs from the sorted view. The last
  // argument true lets the change be reported, unlike in RestoreLastSelection.
  if (row >= 0 && FView->Model().Node(row).HasCheck) FView->Model().SetChecked(row, Check ? Qt::Checked : Qt::Unchecked, true);
}

void TListBrowseFrame::CheckFiles(bool Check)
{
  CheckStarting();
  FView->BeginUpdate();
  TFileViewModel& model = FView->Model();
  // Only HasCheck is tested, not Filtered, so rows hidden by the search are not excluded here.
  for (int row = 0; row < model.NodeCount(); ++row)
    if (model.Node(row).HasCheck) model.SetChecked(row, Check ? Qt::Checked : Qt::Unchecked, true);
  FView->EndUpdate();
  CheckFinished();
}

void TListBrowseFrame::CheckSelection(bool Check)
{
  CheckStarting();
  FView->BeginUpdate();
  TFileViewModel& model = FView->Model();
  std::vector<int> rows = FView->SelectedRows();
  // Without a selection the action applies to the focused row, if there is one.
  if (rows.empty() && FView->FocusedRow() >= 0) rows.push_back(FView->FocusedRow());
  for (const int row : rows)
    if (model.Node(row).HasCheck) model.SetChecked(row, Check ? Qt::Checked : Qt::Unchecked, true);
  FView->EndUpdate();
  CheckFinished();
}

void TListBrowseFrame::PopulateList(TFileList& List)
{
  const TFileViewModel& model = FView->Model();
  TListChoice choice;
  // The choice is handed over as record numbers, so it does not depend on how the view is sorted.
  for (int row = 0; row < model.NodeCount(); ++row)
    if (model.Node(row).Check == Qt::Checked) choice.Checked.push_back(model.Node(row).RecNo);
  for (const int row : FView->SelectedRows()) choice.Selected.push_back(model.Node(row).RecNo);
  if (FView->FocusedRow() >= 0) choice.Focused = model.Node(FView->FocusedRow()).RecNo;
  TJobListSettings settings;
  if (ProjectData) {
    settings.SortOrder = ProjectData->GlobalOptions().SortOrder;
    // The loop does not stop at a match, so the last "filter" child of the scheme is the one used.
    if (TxmlNode* scheme = ProjectData->SchemeXML())
      for (TxmlNode* child : scheme->Children())
        if (child->IsName(u"filter")) settings.SchemeFilter = child;
  }
  settings.FileFilter = &FFilter;
  // The settings keep plain pointers to this local object and to FFilter; both outlive the
  // PopulateList call below.
  TEnumFilesProgress progress(window());
  settings.Progress = &progress;
  // Reset first, so that LastChoice does not show an older result if building the list throws.
  FLastChoice = lckNone;
  try {
    FLastChoice = FJobList.PopulateList(List, choice, CurrentFolder(), settings);
  } catch (...) {
    // The restore action is brought up to date after a failure as well, before the exception goes
    // on to the caller.
    UpdateRestoreLast();
    throw;
  }
  UpdateRestoreLast();
}

void TListBrowseFrame::UpdateRestoreLast() { miRestoreLast->setEnabled(FJobList.CanRestoreLast(CurrentFolder())); }

void TListBrowseFrame::RestoreLastSelection()
{
  FView->BeginUpdate();
  TFileViewModel& model = FView->Model();
  for (int row = 0; row < model.NodeCount(); ++row) {
    const TFileViewData& node = model.Node(row);
    // Rows without a check box or with a negative RecNo have no place in a job and keep their
    // state; the others are checked or unchecked to match the last job.
    if (!node.HasCheck || node.RecNo < 0) continue;
    model.SetChecked(row, FJobList.InLastSelection(node.RecNo) ? Qt::Checked : Qt::Unchecked, false);
  }
  FView->EndUpdate();
}

void TListBrowseFrame::Load(IXMLIni& Ini)
{
  Ini.OpenKey(u"ListBrowse", true);
  miIncludeSubfolders->setChecked(Ini.ReadBool(u"IncludeSubfolders", true));
  // Set by hand because setChecked does not emit triggered, so the action's handler does not run.
  Store().AllowFolders = miIncludeSubfolders->isChecked();
  // Without saved headers the columns keep their current widths and visibility.
  if (!Ini.OpenKey(kHeadersKey, false)) return;
  TFileViewModel& model = FView->Model();
  for (int column = 0; column < model.ColumnCount(); ++column) {
    TRowField& field = *model.ColumnField(column);
    // A column missing from the settings keeps its present width, as that is the default value.
    FView->setColumnWidth(column, Ini.ReadInteger(field.FieldName(), FView->columnWidth(column)));
    // A system field is hidden whatever was saved; for others the field's own Visible is the
    // default.
    SetColumnVisible(column, !field.SystemField && Ini.ReadBool(field.FieldName() + u"_visible", field.Visible));
  }
  FView->ColumnsLoaded();
}

void TListBrowseFrame::Save(IXMLIni& Ini)
{
  Ini.OpenKey(u"ListBrowse", true);
  Ini.WriteBool(u"IncludeSubfolders", miIncludeSubfolders->isChecked());
  Ini.OpenKey(kHeadersKey, true);
  const TFileViewModel& model = FView->Model();
  for (int column = 0; column < model.ColumnCount(); ++column) {
    const String& name = model.ColumnField(column)->FieldName();
    const bool hidden = FView->isColumnHidden(column);
    // A hidden column keeps the width it will have when shown again.
    if (hidden) FView->setColumnHidden(column, false);
    // Qt gives width 0 for a hidden column, and Load would later restore that 0 if it were
    // written.
    Ini.WriteInteger(name, FView->columnWidth(column));
    if (hidden) FView->setColumnHidden(column, true);
    Ini.WriteBool(name + u"_visible", !hidden);
  }
}

}  // namespace qvx::gui
