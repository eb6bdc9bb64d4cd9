/*
 * Runs the main window: a folder tree, tabs of browse frames, an information pane and a panel of
 * checked files, put together from the "layout" node of the project's scheme. A change of folder
 * travels from the tree through TreeChange to the current file frame, and a change of file from
 * the frame to the information pane. Checks go both ways between frame and checked list, with the
 * event detached on the way back so that they do not circle. Files dropped on the tree or on a
 * convert button are collected first and converted later from the event queue. FormCreate must
 * come first, since it makes the panels that the other methods use.
 */
#include "gui/Main.h"

#include <utility>

#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidgetAction>

#include "Common/MessageBus.h"
#include "Common/xFileUtil.h"
#include "Common/xGraphicsUtil.h"
#include "Common/xUnicode.h"
#include "Converter/Core/ClassMan.h"
#include "Converter/Core/ConverterKeys.h"
#include "Converter/Core/FileEnum.h"
#include "Converter/Core/dmProject.h"
#include "gui/AboutDlg.h"
#include "gui/BrisklaneToolbar.h"
#include "gui/MountWatcher.h"
#include "gui/ToolbarItems.h"
#include "gui/dmHelp.h"
#include "gui/frFileBrowse.h"
#include "gui/frListBrowse.h"
#include "gui/frInfo.h"
#include "platform/ui/uiQtString.h"
#include "platform/ui/uiTranslate.h"

namespace qvx::gui {

namespace {

// StepFontSize clamps to these limits, and LoadDesktop ignores a stored size outside them.
constexpr int kMinFontSize = 8;
constexpr int kMaxFontSize = 24;
constexpr int kCheckedWidth = 198;

// Runs Action with the frame's check event detached, and attaches it again.
template <class F>
void WithoutCheckEvent(TBrowseFrame& Frame, F Action)
{
  // The handler is moved out here and put back by the destructor, so it returns even when Action
  // throws. Without this, a check set on behalf of the list would be reported back to the list as
  // if the user had made it.
  struct Restore {
    TBrowseFrame& Frame;
    decltype(TBrowseFrame::OnFileCheckChanged) Event;
    ~Restore() { Frame.OnFileCheckChanged = std::move(Event); }
  } restore{Frame, std::exchange(Frame.OnFileCheckChanged, nullptr)};
  Action();
}

}  // namespace

TMainForm::~TMainForm()
{
  delete FStartForm;
  // The subscription made in FormCreate captures this form, so it must not outlast it.
  if (GlobalBus) GlobalBus->Unsubscribe(this);
}

void TMainForm::FormCreate()
{
  FDirectShellChange = false;
  // The checked-files panel sits beside the tabs and the preview, hidden until a layout names it.
  pnChecked = new QWidget;
  pnChecked->setLayout(new QVBoxLayout);
  pnChecked->layout()->setContentsMargins(0, 0, 0, 0);
  pnChecked->resize(kCheckedWidth, pnChecked->height());
  pnChecked->hide();
  spChecked = new QSplitter(Qt::Horizontal);
  spChecked->setChildrenCollapsible(false);
  // spChecked takes over the place of pane 1, and the next steps put pnMain and pnChecked inside
  // it.
  Splitter->replaceWidget(1, spChecked);
  // The new pane takes what the window gains or loses, as the one it replaces
  // did: the folder tree keeps its width when the window is maximised.
  Splitter->setStretchFactor(1, 1);
  spChecked->addWidget(pnMain);
  spChecked->addWidget(pnChecked);
  spChecked->setStretchFactor(0, 1);
  if (UseShellTree()) CreateShellTree();
  // Read after CreateShellTree, which sets the panel's font to 10 points. FontSizeChanged takes
  // this size as 100 percent, so it must be known before the subscription below can deliver a
  // size.
  FInitFontSize = pnTree->font().pointSize();
  if (GlobalBus)
    GlobalBus->Subscribe(u"gui.font.size",
                         TMessageBusClientEvent(this, [this](IMessageBusEx&, const String&, const Variant& Data) {
                           // The pointer form of any_cast gives null for another type instead of
                           // throwing, so a message whose data is not an int is ignored.
                           if (const int* size = std::any_cast<int>(&Data)) FontSizeChanged(*size);
                         }));
  // The tabs are added before the connection to currentChanged below exists, so adding them does
  // not call ActiveChanged; AfterCreate does that for the first tab.
  BuildLayout();
  TSubMainForm::FormCreate();
  BuildGoMenu();
  connect(miAddFavorite, &QAction::triggered, this, [this] { AddFavorite(); });
  connect(miRefresh, &QAction::triggered, this, [this] { RefreshShellTree(); });
  connect(pgMain, &QTabWidget::currentChanged, this, [this] {
    if (TBrowseFrame* frame = BrowseFrame()) frame->ActiveChanged(true);
  });
  tbConvert->setAcceptDrops(true);
  tbConvert->installEventFilter(this);
  // The Help module (the program makes it first; a window on its own makes its own).
  TDataModuleHelp* help = DataModuleHelp();
  if (!help) help = new TDataModuleHelp(GetAppFolder(), this);
  help->FillLangMenu();
  if (ProjectData) {
    ProjectData->CheckCommandKeys();
    help->miCmdParams->setVisible(ProjectData->CommandKeys() != nullptr);
    // ProjectData is tested again at the click, as it may have changed since the menu was filled.
    connect(help->miCmdParams, &QAction::triggered, this,
            [] { ShowCommandLineHelp(ProjectData ? ProjectData->CommandKeys() : nullptr, String()); });
  }
  miHelp->addActions(help->pmHelp->actions());
  // A volume mounted or unmounted: the list is read again (the tree follows by itself).
  FMountWatcher = new TMountWatcher(this);
  FMountWatcher->OnChange = [this] {
    if (ShellTree) TreeChange(true);
  };
}

// Goes through the layout elements in their order and makes the control each one names. An element
// that needs a class of its own is skipped when the name finds none or one of the wrong base.
// Controls are created without a parent and belong to the tab or layout that takes them.
void TMainForm::BuildLayout()
{
  TxmlNode* layout = ProjectData ? ProjectData->SchemeXML()->FindNode(u"layout") : nullptr;
  if (!layout) return;
  for (TxmlNode* element : layout->Children()) {
    const String name = AsciiLower(element->Name());
    const auto* cls = FindClassByName(element->GetValues(u"name"));
    if (name == u"browse") {
      const auto* frameClass = dynamic_cast<const TClassOf<TBrowseFrame, QWidget*>*>(cls);
      if (!frameClass) continue;
      std::unique_ptr<TBrowseFrame> frame = frameClass->Create(nullptr);
      // The handlers are attached before Init, so an event raised during Init would already arrive
      // here.
      frame->OnFileChange = [this](TBrowseFrame&, const String& FileName) { BrowseFileChange(FileName); };
      frame->OnFolderChange = [this](TBrowseFrame&, const String& Folder) { BrowseTo(Folder); };
      frame->OnFileCheckChanged = [this](TBrowseFrame&, const String& FileName, bool Checked) {
        // The list is looked up at each event because the "checked" element may follow this one in
        // the layout.
        if (ICheckedList* list = CheckedList()) Checked ? list->Add(FileName) : list->Remove(FileName);
      };
      if (auto* list = dynamic_cast<TListBrowseFrame*>(frame.get()))
        list->AfterSearch = [this](TListBrowseFrame&) { ShowFileCount(); };
      frame->Init(element);
      pgMain->addTab(frame.release(), ToQString(element->GetValues(u"caption")));
    } else if (name == u"info") {
      const auto* frameClass = dynamic_cast<const TClassOf<TInfoFrame, QWidget*>*>(cls);
      if (!frameClass) continue;
      TInfoFrame* frame = frameClass->Create(nullptr).release();
      // The designed size is read before the layout takes the frame and resizes it.
      const QSize designed = frame->size();
      pnInfo->layout()->addWidget(frame);
      pnInfo->show();
      const String align = AsciiLower(element->GetValues(u"align"));
      // "right" and "free" put the pane beside the tabs; other values put it below them.
      const bool right = align == u"right" || align == u"free";
      pnMain->setOrientation(right ? Qt::Horizontal : Qt::Vertical);
      const int pane = right ? designed.width() : ScaleByDPI(designed.height());
      const int total = right ? pnMain->width() : pnMain->height();
      // With 800 pixels and a pane of 300 the sizes are 500 and 300. With only 200 the first would
      // be negative, so it is held at 1.
      pnMain->setSizes({std::max(total - pane, 1), pane});
      AdjustInfoPadding();
      if (align == u"free") CreateInfoLayoutToolbar();
      // The pane is sized by the list's splitter only when the layout says so.
      if (element->GetValueBool(u"sizeable"))
        frame->Splitter = pnMain;
      else
        pnMain->handle(1)->setEnabled(false);
    } else if (name == u"start") {
      // Only the class is kept here; the form is made after the window is shown, see FormShow. The
      // pointer is null when the class does not fit.
      FStartFormClass = dynamic_cast<const TCustomStartFormClass*>(cls);
    } else if (name == u"checked") {
      BuildChecked(cls);
    } else if (name == u"tools") {
      BuildToolsBar(*element);
    } else if (name == u"help") {
      TDataModuleHelp* help = DataModuleHelp();
      if (!help) continue;
      const String video = element->GetValues(u"video");
      help->miVideoTutorial->setVisible(true);
      connect(help->miVideoTutorial, &QAction::triggered, help, [video] { OpenLinkWithFallback(video); });
    }
  }
  pgMain->tabBar()->setVisible(pgMain->count() > 1);
  // Without a checked list nobody listens to check changes.
  if (!CheckedList())
    for (int i = 0; i < pgMain->count(); ++i)
      if (auto* frame = dynamic_cast<TBrowseFrame*>(pgMain->widget(i))) frame->OnFileCheckChanged = nullptr;
}

// Accepts any widget class. What the control can do is found out later by casts to ICheckedList,
// ICheckedFileSource, ICheckedInfoProvider and ICheckedSettings, so a control may support just
// some of them.
void TMainForm::BuildChecked(const TMetaClass* Class)
{
  const auto* controlClass = dynamic_cast<const TClassOf<QWidget, QWidget*>*>(Class);
  if (!controlClass) return;
  QWidget* control = controlClass->Create(nullptr).release();
  pnChecked->layout()->addWidget(control);
  pnChecked->resize(std::max(pnChecked->width(), control->minimumWidth()), pnChecked->height());
  pnChecked->show();
  if (ICheckedList* list = CheckedList()) {
    // The site is set before the message goes out, so a subscriber that reacts to it finds the
    // list already connected.
    list->SetSite(this);
    if (GlobalBus) GlobalBus->Publish(u"checksite.init");
  }
}

void TMainForm::BuildToolsBar(TxmlNode& Element)
{
  auto* back = new QWidget;
  back->setObjectName(QStringLiteral("pnMainBack"));
  auto* layout = new QVBoxLayout(back);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  tbTools = new QToolBar;
  tbTools->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  // The new widget takes the place of the tabs in the splitter, and the tabs then move into it
  // below the tool bar. indexOf has to run while pgMain is still in pnMain.
  pnMain->replaceWidget(pnMain->indexOf(pgMain), back);
  layout->addWidget(tbTools);
  layout->addWidget(pgMain, 1);
  for (TxmlNode* tool : Element.Children()) {
    if (!SameTextAscii(tool->Name(), u"tool")) continue;
    auto* item = new TToolItem(ToQString(tool->GetValues(u"caption")), tbTools);
    // The item and its handler keep a plain pointer into the scheme, so the scheme must live as
    // long as the tool bar.
    item->Node = tool;
    connect(item, &QAction::triggered, this, [this, tool] { ReportErrors([this, tool] { ToolItemClick(*tool); }); });
    tbTools->addAction(item);
  }
}

void TMainForm::ToolItemClick(TxmlNode& Tool)
{
  // Builds a convert node for this call alone, so that a tool runs through the same RunConvert as
  // a converter of the scheme. It lives on the stack and is gone when the method returns.
  TxmlNode convert(u"convert");
  const String value = Tool.GetValues(u"value");
  convert.SetValues(u"value", value);
  // A tool without a wizard of its own takes that of its convert, else that of all converts.
  String wizard = Tool.GetValues(u"wizard");
  if (wizard.empty() && ProjectData) wizard = ProjectData->FindWizard(value);
  if (TxmlNode* converters = ProjectData ? ProjectData->SchemeXML()->FindNode(u"converters") : nullptr;
      wizard.empty() && converters)
    wizard = converters->GetValues(u"wizard");
  convert.SetValues(u"wizard", wizard);
  const String properties = Tool.GetValues(u"properties");
  // Stays null when the tool names no properties class or one of another kind; RunDrop passes null
  // as well.
  const auto* cls = properties.empty() ? nullptr : dynamic_cast<const TPropertiesClass*>(FindClassByName(properties));
  RunConvert(&convert, cls);
}

void TMainForm::BuildGoMenu()
{
  auto* menu = new QMenu(this);
  auto* field = new QWidget(menu);
  auto* row = new QHBoxLayout(field);
  row->addWidget(new QLabel(QStringLiteral("Go to folder: ")));
  edFolder = new QLineEdit;
  edFolder->setAccessibleName(ToQString(TranslateText(u"Folder:")));
  edFolder->setMinimumWidth(256);
  row->addWidget(edFolder);
  auto* action = new QWidgetAction(menu);
  action->setDefaultWidget(field);
  menu->addAction(action);
  // The field is filled again at each opening, so text left from an earlier visit does not stay.
  connect(menu, &QMenu::aboutToShow, this, [this] { edFolder->setText(ToQString(SelectedFolder())); });
  connect(edFolder, &QLineEdit::returnPressed, this, [this, menu] {
    menu->close();
    BrowseTo(FromQString(edFolder->text()));
  });
  miGo = new QAction(QStringLiteral("Go.."), this);
  miGo->setMenu(menu);
  FavoriteBar->insertAction(miAddFavorite, miGo);
  // The button exists only after insertAction. A click opens the menu at once, as the action has
  // no handler of its own.
  if (auto* button = qobject_cast<QToolButton*>(FavoriteBar->widgetForAction(miGo)))
    button->setPopupMode(QToolButton::InstantPopup);
}

TBrowseFrame* TMainForm::BrowseFrame() const
{
  return dynamic_cast<TBrowseFrame*>(pgMain->currentWidget());
}

TFileBrowseFrame* TMainForm::FileBrowseFrame() const
{
  return dynamic_cast<TFileBrowseFrame*>(BrowseFrame());
}

// A frame in the information pane comes first; without one the checked-files control may offer its
// own. Null means that nothing shows file details, and callers must allow for it.
TInfoFrame* TMainForm::InfoFrame() const
{
  if (pnInfo->layout()->count() > 0) return dynamic_cast<TInfoFrame*>(pnInfo->layout()->itemAt(0)->widget());
  auto* provider = dynamic_cast<ICheckedInfoProvider*>(CheckedControl());
  return provider ? provider->ProvidedInfoFrame() : nullptr;
}

// ---------------------------------------------------------------- checked-files panel

QWidget* TMainForm::CheckedControl() const
{
  // Also holds before FormCreate has made the panel. The null result passes through the casts of
  // the callers, which then see no list.
  if (!pnChecked || pnChecked->layout()->count() == 0) return nullptr;
  return pnChecked->layout()->itemAt(0)->widget();
}

ICheckedList* TMainForm::CheckedList() const
{
  return dynamic_cast<ICheckedList*>(CheckedControl());
}

// Called to carry a check to the frame of the current tab only, with its event detached so that
// the list is not told of it again.
void TMainForm::CheckFile(const String& FileName, bool Check)
{
  TBrowseFrame* frame = BrowseFrame();
  if (!frame) return;
  WithoutCheckEvent(*frame, [&] { frame->CheckFile(FileName, Check); });
}

void TMainForm::SetListAlign(TCheckedListAlign Align)
{
  spChecked->setOrientation(Align == clsRight ? Qt::Horizontal : Qt::Vertical);
}

void TMainForm::SetListVisible(bool Visible)
{
  pnChecked->setVisible(Visible);
}

void TMainForm::RecheckCheckedFiles()
{
  ICheckedList* list = CheckedList();
  TBrowseFrame* frame = BrowseFrame();
  if (!list || !frame) return;
  WithoutCheckEvent(*frame, [&] {
    for (int i = 0; i < list->Count(); ++i) frame->CheckFile(list->Get(i), true);
  });
}

void TMainForm::LoadCheckedSettings(IXMLIni& Ini)
{
  // isHidden tells whether the panel itself was hidden; isVisible would also be false while the
  // window is not shown yet.
  if (pnChecked->isHidden() || !Ini.OpenKey(u"Desktop\\Checked", false)) return;
  const int width = Ini.ReadInteger(u"width", pnChecked->width());
  const QList<int> sizes = spChecked->sizes();
  // The total stays the same: with 702 and 198 and a stored width of 250 the new sizes are 650 and
  // 250. When the total does not exceed the width, the splitter is left alone.
  if (sizes.size() == 2 && sizes[0] + sizes[1] > width) spChecked->setSizes({sizes[0] + sizes[1] - width, width});
  pnChecked->resize(width, pnChecked->height());
  if (auto* settings = dynamic_cast<ICheckedSettings*>(CheckedControl())) settings->LoadSettings(Ini);
}

void TMainForm::SaveCheckedSettings(IXMLIni& Ini)
{
  if (pnChecked->isHidden()) return;
  Ini.OpenKey(u"Desktop\\Checked", true);
  Ini.WriteInteger(u"width", pnChecked->width());
  if (auto* settings = dynamic_cast<ICheckedSettings*>(CheckedControl())) settings->SaveSettings(Ini);
}

// Picks one source of files, in this order: the files of a drop, a visible control that fills the
// list itself, the checked list. If there is none, the list stays as the base class left it.
bool TMainForm::PrepareFileList(TCustomProperties& Properties, TxmlNode* Node)
{
  TSubMainForm::PrepareFileList(Properties, Node);
  TFileList& list = Properties.List();
  if (FCurrentDropFileList) {
    list.Assign(*FCurrentDropFileList);
    // The dropped files are used once; otherwise the next conversion would take them again instead
    // of the checked files.
    FCurrentDropFileList.reset();
  } else if (auto* source = dynamic_cast<ICheckedFileSource*>(CheckedControl()); source && !pnChecked->isHidden()) {
    source->FillFileList(list);
    list.FindBasePath();
  } else if (ICheckedList* checked = CheckedList()) {
    for (int i = 0; i < checked->Count(); ++i) list.Add(checked->Get(i));
    list.FindBasePath();
  }
  return true;
}

// ---------------------------------------------------------------- drops

bool TMainForm::eventFilter(QObject* Watched, QEvent* Event)
{
  auto* target = qobject_cast<QWidget*>(Watched);
  // The tree is watched through its viewport, because a scroll area receives mouse and drag events
  // there.
  if (target && (target == tbConvert || (ShellTree && target == ShellTree->viewport())))
    if (DragEvent(*target, *Event)) return true;
  return TSubMainForm::eventFilter(Watched, Event);
}

// Returns true for the three drag events it handles, also when it refuses the files, so the
// widget's own handling does not follow.
bool TMainForm::DragEvent(QWidget& Target, QEvent& Event)
{
  switch (Event.type()) {
    case QEvent::DragEnter: {
      auto& drag = static_cast<QDragEnterEvent&>(Event);
      if (DroppedFiles(*drag.mimeData(), true).empty())
        drag.ignore();
      else
        drag.acceptProposedAction();
      return true;
    }
    case QEvent::DragMove:
      // Only a drag whose entry was accepted moves here; its files were
      // checked then, not again on every move.
      static_cast<QDragMoveEvent&>(Event).acceptProposedAction();
      return true;
    case QEvent::Drop: {
      auto& drop = static_cast<QDropEvent&>(Event);
      const std::vector<String> items = DroppedFiles(*drop.mimeData(), true);
      if (items.empty()) {
        drop.ignore();
        return true;
      }
      drop.acceptProposedAction();
      // The position is relative to the widget that got the drop, which is what actionAt of the
      // tool bar expects.
      if (&Target == tbConvert)
        DropButtonDrop(drop.position().toPoint(), items);
      else
        DropTargetDrop(items);
      return true;
    }
    default:
      return false;
  }
}

void TMainForm::DropButtonDrop(const QPoint& Position, const std::vector<String>& Items)
{
  QAction* item = tbConvert->actionAt(Position);
  // The cast also fails on null, so a drop between the buttons ends here. FCurrentConverter
  // carries the choice over to RunDrop, which runs later.
  if (!dynamic_cast<TConverterItem*>(item) || !ConvertNode(item)) return;
  FCurrentConverter = ConvertNode(item);
  DropTargetDrop(Items);
}

void TMainForm::DropTargetDrop(const std::vector<String>& Items)
{
  // One folder is shown, not converted.
  if (Items.empty() || (Items.size() == 1 && ShellTree && BrowseTo(Items.front()))) {
    FCurrentConverter = nullptr;
    return;
  }
  PrepareDropConvert(Items);
}

void TMainForm::PrepareDropConvert(const std::vector<String>& Items)
{
  // The mask stays empty unless the filter box is visible and has something other than "*"
  // selected.
  String mask;
  const int index = edFilter->currentIndex();
  if (edFilter->isVisible() && index >= 0 && index < static_cast<int>(FilterItems().size()) &&
      FilterItems()[index].FFilter != u"*")
    mask = FilterItems()[index].FFilter;
  FCurrentDropFileList = std::make_unique<TFileList>();
  TFileList& list = *FCurrentDropFileList;
  EnumDroppedFiles(
      TStringList(Items.begin(), Items.end()),
      [&list](IFileEnum& Enum, const String& Name, bool IsFolder) {
        if (IsFolder)
          Enum.EnumFiles(Name);
        else
          list.Add(Name);
      },
      mask);
  list.FindBasePath();
  // Queued so that the drop event returns first; a conversion started inside it would keep the
  // program the files came from waiting. The list waits in FCurrentDropFileList until then.
  QMetaObject::invokeMethod(
      this, [this] { RunDrop(); }, Qt::QueuedConnection);
}

void TMainForm::RunDrop()
{
  // Clears on every way out, also after an error, so a conversion that ended before
  // PrepareFileList took the files leaves nothing for the next one.
  struct Clear {
    TMainForm& Form;
    ~Clear()
    {
      Form.FCurrentConverter = nullptr;
      Form.FCurrentDropFileList.reset();
    }
  } clear{*this};
  activateWindow();
  ReportErrors([this] {
    TxmlNode* node = FCurrentConverter;
    if (!node) {
      TxmlNode* converters = ProjectData ? ProjectData->SchemeXML()->FindNode(u"converters") : nullptr;
      // A drop that hit no button uses a "convert" node of the scheme.
      node = converters ? converters->FindNode(u"convert") : nullptr;
    }
    QVX_ASSERT(node, "Can not find default converter");
    RunConvert(node, nullptr);
  });
}

// ---------------------------------------------------------------- folder tree

void TMainForm::CreateShellTree()
{
  if (ShellTree) return;
  ShellModel = new QFileSystemModel(this);
  // Folders, and symbolic links to folders (the Linux form of folder shortcuts).
  ShellModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
  ShellModel->setRootPath(QStringLiteral("/"));
  ShellTree = new QTreeView;
  ShellTree->setModel(ShellModel);
  for (int column = 1; column < ShellModel->columnCount(); ++column) ShellTree->hideColumn(column);
  ShellTree->header()->hide();
  ShellTree->setFrameShape(QFrame::NoFrame);
  ShellTree->setRootIndex(ShellModel->index(QStringLiteral("/")));
  QFont font = ShellTree->font();
  font.setPointSize(10);
  ShellTree->setFont(font);
  pnTree->setFont(font);
  // Must follow setModel, which gives the view a new selection model. FTreeEvents is false while
  // LoadDesktop restores the folder.
  connect(ShellTree->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
    if (FTreeEvents) TreeChange();
  });
  pnTree->layout()->addWidget(ShellTree);
  // The tree takes drops itself (the model would move files); see DragEvent.
  ShellTree->setDragDropMode(QAbstractItemView::NoDragDrop);
  // Set after the drag mode, as a change of that mode can change this flag too.
  ShellTree->viewport()->setAcceptDrops(true);
  ShellTree->viewport()->installEventFilter(this);
}

// Returns true only when the folder exists and the tree selects it. The file list follows through
// currentChanged, so choosing the folder that is already current reads nothing again.
bool TMainForm::BrowseTo(const String& Folder)
{
  if (!ShellTree || !FolderExists(Folder)) return false;
  const QModelIndex index = ShellModel->index(ToQString(ExcludePathDelimiter(NormalizePath(Folder))));
  if (!index.isValid()) return false;
  ShellTree->setCurrentIndex(index);
  ShellTree->scrollTo(index);
  return true;
}

String TMainForm::SelectedFolder() const
{
  if (!ShellTree || !ShellTree->currentIndex().isValid()) return {};
  return FromQString(ShellModel->filePath(ShellTree->currentIndex()));
}

// Queued calls do not carry the folder; ShellFolderChanged asks for the selection when it runs.
// Three quick changes therefore end with the last folder, and the later calls find it already
// shown. Reread forces the reading even then.
void TMainForm::TreeChange(bool Reread)
{
  if (!ShellTree || pgMain->count() == 0) return;
  if (FDirectShellChange)
    ShellFolderChanged(Reread);
  else
    QMetaObject::invokeMethod(
        this, [this, Reread] { ShellFolderChanged(Reread); }, Qt::QueuedConnection);
}

void TMainForm::ShellFolderChanged(bool Reread)
{
  TFileBrowseFrame* frame = FileBrowseFrame();
  if (!frame) return;
  const String folder = SelectedFolder();
  // Several ways to one folder (start-up, the tree's own event, a file opened
  // there) read it once.
  if (!folder.empty() && (Reread || frame->CurrentFolder() != IncludePathDelimiter(folder)))
    frame->FolderChanged(IncludePathDelimiter(folder));
  // Follows the reading of the folder, so that the marks go to the files now listed.
  RecheckCheckedFiles();
  ShowFileCount();
}

void TMainForm::ShowFileCount()
{
  if (TBrowseFrame* frame = BrowseFrame()) liFileCount->setText(QLocale().toString(frame->FileCount()));
}

void TMainForm::RefreshShellTree()
{
  TreeChange(true);
}

void TMainForm::AfterConvert(TCustomProperties& Properties)
{
  TSubMainForm::AfterConvert(Properties);
  // For "/home/u/out/a.pdf" and the selected folder "/home/u/out" both sides are "/home/u/out/",
  // so the list is read again and can show the new file.
  if (ExtractFilePathAny(Properties.Destination()) == IncludePathDelimiter(SelectedFolder())) RefreshShellTree();
}

void TMainForm::OpenFavorite(const IXMLNodePtr& Node)
{
  BrowseTo(Node->GetValues(u"path"));
}

void TMainForm::AddFavorite()
{
  const String folder = SelectedFolder();
  if (folder.empty() || !ProjectData) return;
  IXMLIni& ini = ProjectData->DesktopIni();
  ini.OpenKey(u"Favorites", true);
  const IXMLNodePtr node = ini.GetKeyNode()->Add(u"favorite");
  // The last part of the path serves as caption, made unique because two folders may share it. The
  // full path is stored apart, and OpenFavorite reads only that.
  node->SetValues(u"caption", UniqueFavoriteCaption(ExtractFileNameAny(ExcludePathDelimiter(folder))));
  node->SetValues(u"path", folder);
  AddFavoriteItem(node);
  ini.Flush();
}

// ---------------------------------------------------------------- font size

int TMainForm::FontSize() const
{
  return (ShellTree ? ShellTree->font() : pnTree->font()).pointSize();
}

void TMainForm::StepFontSize(int Delta)
{
  if (Delta == 0 || !GlobalBus) return;
  // Only the sign of Delta counts, so a wheel step of 120 adds one point; at 24 the size stays 24.
  // The new size is published and not set here: FontSizeChanged receives it like any other
  // subscriber. The Variant must hold an int, or the subscription ignores it.
  const int size = std::clamp(FontSize() + (Delta > 0 ? 1 : -1), kMinFontSize, kMaxFontSize);
  GlobalBus->Publish(u"gui.font.size", Variant(size));
}

void TMainForm::wheelEvent(QWheelEvent* Event)
{
  // Without Ctrl, or with a purely horizontal turn, the wheel keeps its normal use.
  if (!(Event->modifiers() & Qt::ControlModifier) || Event->angleDelta().y() == 0)
    return TSubMainForm::wheelEvent(Event);
  Event->accept();
  StepFontSize(Event->angleDelta().y());
}

void TMainForm::FontSizeChanged(int Size)
{
  QFont font = pnTree->font();
  font.setPointSize(Size);
  pnTree->setFont(font);
  if (ShellTree) ShellTree->setFont(font);
  // The zoom follows the text: 12 points against an initial 10 give 120 percent.
  SetZoomPosition(static_cast<int>(MulDiv64(Size, 100, FInitFontSize)));
}

// ---------------------------------------------------------------- browse frame events

void TMainForm::BrowseFileChange(const String& FileName)
{
  TInfoFrame* info = InfoFrame();
  if (!info) return;
  const String resolved = ResolveIfShortcut(FileName);
  // The pane gets the target of a shortcut. A file that is gone is passed on as an empty name.
  info->FileChanged(FileOrFolderExists(resolved) ? resolved : String());
}

// ---------------------------------------------------------------- settings

void TMainForm::LoadSettings(IXMLIni& Ini)
{
  LoadDesktop(Ini);
  TSubMainForm::LoadSettings(Ini);
}

// Restores the state with tree events off, so that selecting the stored folder starts no reading
// of its own. One TreeChange is queued at the end, when the rest is in place.
void TMainForm::LoadDesktop(IXMLIni& Ini)
{
  if (!ShellTree) return;
  FTreeEvents = false;
  struct Attach {
    bool& Events;
    ~Attach() { Events = true; }
  } attach{FTreeEvents};
  if (Ini.OpenKey(u"Desktop", false)) {
    // A missing value reads as 0, which is below the minimum, so the font stays as it is.
    const int size = Ini.ReadInteger(u"FontSize", 0);
    if (size >= kMinFontSize && size <= kMaxFontSize && GlobalBus) GlobalBus->Publish(u"gui.font.size", Variant(size));
    LoadShellPath(Ini);
    LoadInfoLayout(Ini);
    LoadCheckedSettings(Ini);
  }
  QMetaObject::invokeMethod(
      this, [this] { TreeChange(); }, Qt::QueuedConnection);
}

void TMainForm::LoadShellPath(IXMLIni& Ini)
{
  String folder;
  // A folder given on the command line goes before the stored one. If neither exists, BrowseTo
  // fails and the selection does not move.
  if (ProjectData && ProjectData->CommandKeys()) folder = ProjectData->CommandKeys()->StartupFolder();
  if (folder.empty() && Ini.OpenKey(u"Desktop", false)) folder = Ini.ReadString(u"Path", String());
  BrowseTo(folder);
}

void TMainForm::SaveSettings(IXMLIni& Ini)
{
  TSubMainForm::SaveSettings(Ini);
  Ini.OpenKey(u"Desktop", true);
  Ini.WriteInteger(u"FontSize", FontSize());
  if (ShellTree) {
    // Path must be written before SaveCheckedSettings, which opens another key for what follows.
    Ini.WriteString(u"Path", SelectedFolder());
    SaveCheckedSettings(Ini);
  }
  Ini.Flush();
}

void TMainForm::AfterCreate()
{
  if (TBrowseFrame* frame = BrowseFrame()) frame->ActiveChanged(true);
}

void TMainForm::FormShow()
{
  TSubMainForm::FormShow();
  if (!FStartFormClass || !ProjectData) return;
  IXMLIni& ini = ProjectData->DesktopIni();
  // The start form appears unless the key exists and says no, so it is shown on a first run.
  if (ini.OpenKey(u"start", false) && !ini.ReadBool(u"show", true)) return;
  QMetaObject::invokeMethod(
      this, [this] { ShowStartForm(); }, Qt::QueuedConnection);
}

// Relies on FormShow having tested FStartFormClass before queuing the call.
void TMainForm::ShowStartForm()
{
  // Closing frees it (see TCustomStartForm); one still open goes with the window.
  FStartForm = FStartFormClass->Create().release();
  FStartForm->show();
}

}  // namespace qvx::gui
