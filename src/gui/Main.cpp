#include "gui/Main.h"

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
#include "Converter/Core/dmProject.h"
#include "gui/frFileBrowse.h"
#include "gui/frInfo.h"
#include "platform/ui/uiQtString.h"
#include "platform/ui/uiTranslate.h"

namespace qvx::gui {

namespace {

constexpr int kMinFontSize = 8;
constexpr int kMaxFontSize = 24;

}  // namespace

TMainForm::~TMainForm()
{
  if (GlobalBus) GlobalBus->Unsubscribe(this);
}

void TMainForm::FormCreate()
{
  FDirectShellChange = false;
  if (UseShellTree()) CreateShellTree();
  FInitFontSize = pnTree->font().pointSize();
  if (GlobalBus)
    GlobalBus->Subscribe(u"gui.font.size",
                         TMessageBusClientEvent(this, [this](IMessageBusEx&, const String&, const Variant& Data) {
                           if (const int* size = std::any_cast<int>(&Data)) FontSizeChanged(*size);
                         }));
  BuildLayout();
  TSubMainForm::FormCreate();
  BuildGoMenu();
  connect(miAddFavorite, &QAction::triggered, this, [this] { AddFavorite(); });
  connect(miRefresh, &QAction::triggered, this, [this] { RefreshShellTree(); });
  connect(pgMain, &QTabWidget::currentChanged, this, [this] {
    if (TBrowseFrame* frame = BrowseFrame()) frame->ActiveChanged(true);
  });
}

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
      frame->OnFileChange = [this](TBrowseFrame&, const String& FileName) { BrowseFileChange(FileName); };
      frame->OnFolderChange = [this](TBrowseFrame&, const String& Folder) { BrowseTo(Folder); };
      frame->Init(element);
      pgMain->addTab(frame.release(), ToQString(element->GetValues(u"caption")));
    } else if (name == u"info") {
      const auto* frameClass = dynamic_cast<const TClassOf<TInfoFrame, QWidget*>*>(cls);
      if (!frameClass) continue;
      TInfoFrame* frame = frameClass->Create(nullptr).release();
      const QSize designed = frame->size();
      pnInfo->layout()->addWidget(frame);
      pnInfo->show();
      const String align = AsciiLower(element->GetValues(u"align"));
      const bool right = align == u"right" || align == u"free";
      pnMain->setOrientation(right ? Qt::Horizontal : Qt::Vertical);
      const int pane = right ? designed.width() : ScaleByDPI(designed.height());
      const int total = right ? pnMain->width() : pnMain->height();
      pnMain->setSizes({std::max(total - pane, 1), pane});
      AdjustInfoPadding();
    }
  }
  pgMain->tabBar()->setVisible(pgMain->count() > 1);
}

void TMainForm::BuildGoMenu()
{
  auto* menu = new QMenu(this);
  auto* field = new QWidget(menu);
  auto* row = new QHBoxLayout(field);
  row->addWidget(new QLabel(ToQString(TranslateText(u"Go to folder: "))));
  edFolder = new QLineEdit;
  edFolder->setAccessibleName(ToQString(TranslateText(u"Folder:")));
  edFolder->setMinimumWidth(256);
  row->addWidget(edFolder);
  auto* action = new QWidgetAction(menu);
  action->setDefaultWidget(field);
  menu->addAction(action);
  connect(menu, &QMenu::aboutToShow, this, [this] { edFolder->setText(ToQString(SelectedFolder())); });
  connect(edFolder, &QLineEdit::returnPressed, this, [this, menu] {
    menu->close();
    BrowseTo(FromQString(edFolder->text()));
  });
  miGo = new QAction(ToQString(TranslateText(u"Go..")), this);
  miGo->setMenu(menu);
  FavoriteBar->insertAction(miAddFavorite, miGo);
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

TInfoFrame* TMainForm::InfoFrame() const
{
  return pnInfo->layout()->count() > 0 ? dynamic_cast<TInfoFrame*>(pnInfo->layout()->itemAt(0)->widget()) : nullptr;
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
  connect(ShellTree->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
    if (FTreeEvents) TreeChange();
  });
  pnTree->layout()->addWidget(ShellTree);
}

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

void TMainForm::TreeChange()
{
  if (!ShellTree || pgMain->count() == 0) return;
  if (FDirectShellChange)
    ShellFolderChanged();
  else
    QMetaObject::invokeMethod(
        this, [this] { ShellFolderChanged(); }, Qt::QueuedConnection);
}

void TMainForm::ShellFolderChanged()
{
  TFileBrowseFrame* frame = FileBrowseFrame();
  if (!frame) return;
  const String folder = SelectedFolder();
  if (!folder.empty()) frame->FolderChanged(IncludePathDelimiter(folder));
  ShowFileCount();
}

void TMainForm::ShowFileCount()
{
  if (TBrowseFrame* frame = BrowseFrame()) liFileCount->setText(QLocale().toString(frame->FileCount()));
}

void TMainForm::RefreshShellTree()
{
  TreeChange();
}

void TMainForm::AfterConvert(TCustomProperties& Properties)
{
  TSubMainForm::AfterConvert(Properties);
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
  const int size = std::clamp(FontSize() + (Delta > 0 ? 1 : -1), kMinFontSize, kMaxFontSize);
  GlobalBus->Publish(u"gui.font.size", Variant(size));
}

void TMainForm::wheelEvent(QWheelEvent* Event)
{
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
  SetZoomPosition(static_cast<int>(MulDiv64(Size, 100, FInitFontSize)));
}

// ---------------------------------------------------------------- browse frame events

void TMainForm::BrowseFileChange(const String& FileName)
{
  TInfoFrame* info = InfoFrame();
  if (!info) return;
  const String resolved = ResolveIfShortcut(FileName);
  info->FileChanged(FileOrFolderExists(resolved) ? resolved : String());
}

// ---------------------------------------------------------------- settings

void TMainForm::LoadSettings(IXMLIni& Ini)
{
  LoadDesktop(Ini);
  TSubMainForm::LoadSettings(Ini);
}

void TMainForm::LoadDesktop(IXMLIni& Ini)
{
  if (!ShellTree) return;
  FTreeEvents = false;
  struct Attach {
    bool& Events;
    ~Attach() { Events = true; }
  } attach{FTreeEvents};
  if (Ini.OpenKey(u"Desktop", false)) {
    const int size = Ini.ReadInteger(u"FontSize", 0);
    if (size >= kMinFontSize && size <= kMaxFontSize && GlobalBus) GlobalBus->Publish(u"gui.font.size", Variant(size));
    LoadShellPath(Ini);
    LoadInfoLayout(Ini);
  }
  QMetaObject::invokeMethod(
      this, [this] { TreeChange(); }, Qt::QueuedConnection);
}

void TMainForm::LoadShellPath(IXMLIni& Ini)
{
  String folder;
  if (ProjectData && ProjectData->CommandKeys()) folder = ProjectData->CommandKeys()->StartupFolder();
  if (folder.empty() && Ini.OpenKey(u"Desktop", false)) folder = Ini.ReadString(u"Path", String());
  BrowseTo(folder);
}

void TMainForm::SaveSettings(IXMLIni& Ini)
{
  TSubMainForm::SaveSettings(Ini);
  Ini.OpenKey(u"Desktop", true);
  Ini.WriteInteger(u"FontSize", FontSize());
  if (ShellTree) Ini.WriteString(u"Path", SelectedFolder());
  Ini.Flush();
}

void TMainForm::AfterCreate()
{
  if (TBrowseFrame* frame = BrowseFrame()) frame->ActiveChanged(true);
}

}  // namespace qvx::gui
