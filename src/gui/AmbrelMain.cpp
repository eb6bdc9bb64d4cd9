/*
 * Adds opening a single mail to the main window. Opening is in two stages: OpenMailFile remembers
 * the name in FWaitFileName and moves the list to the file's folder, and once the list has been
 * read, the AfterReloadStore callback has LocateWaitingFile select it. When no read is needed,
 * BrowseFolder selects at once. ViewChanged turns the two View menu items into visible panes, and
 * those items are also what is loaded from and saved to the settings.
 */
#include "gui/AmbrelMain.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeView>
#include <QWheelEvent>

#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "Converter/Core/ClassMan.h"
#include "Converter/Core/dmProject.h"
#include "Converter/Mail/AmbrelTask.h"
#include "Converter/Mail/EMLProp.h"
#include "gui/MessageDlg.h"
#include "gui/frEMLInfo.h"
#include "gui/frFileBrowse.h"
#include "gui/frListBrowse.h"
#include "gui/frInfo.h"
#include "platform/ui/uiQtString.h"
#include "platform/ui/uiTranslate.h"

namespace qvx::gui {

namespace {

// The accent of the open button, and its pressed and hot shades.
constexpr const char* kOpenButtonStyle =
    "QPushButton { font: bold 10pt 'Tahoma'; color: white; background: #2962FF; border: 1px solid #2962FF; "
    "min-width: 168px; min-height: 32px; }"
    "QPushButton:hover { background: #4D7CFF; border-color: #4D7CFF; }"
    "QPushButton:pressed { background: #0039CC; border-color: #0039CC; }";

}  // namespace

// FormCreate is called on the finished object because it is virtual; called from a base
// constructor it would not reach the overrides. The constructor is protected, hence the plain new.
std::unique_ptr<TAmbrelMainForm> TAmbrelMainForm::Create(TStringList Args)
{
  std::unique_ptr<TAmbrelMainForm> form(new TAmbrelMainForm(std::move(Args)));
  form->FormCreate();
  return form;
}

// The actions are made before the base FormCreate runs, so an override reached from it finds them
// set; their pointers have no initial value. The list frame is asked for only afterwards.
void TAmbrelMainForm::FormCreate()
{
  miOpen = new QAction(QStringLiteral("&Open..."), this);
  miOpen->setShortcut(QKeySequence::Open);
  connect(miOpen, &QAction::triggered, this, [this] { OpenClick(); });
  miFile->insertAction(miFile->actions().value(0), miOpen);
  // The open item now has index 0, so index 1 is the former first item and the separator lands
  // between the two.
  miFile->insertSeparator(miFile->actions().value(1));
  miView = new QMenu(QStringLiteral("&View"), this);
  menuBar()->insertMenu(miProcess->menuAction(), miView);
  miFolderTree = miView->addAction(QStringLiteral("Folders && Files"));
  miPreview = miView->addAction(QStringLiteral("Preview"));
  for (QAction* item : {miFolderTree, miPreview}) {
    item->setCheckable(true);
    item->setChecked(true);
    // triggered fires on a user's choice but not on setChecked, so loading the settings or
    // correcting a check mark in code does not start ViewChanged.
    connect(item, &QAction::triggered, this, [this] { ViewChanged(); });
  }
  TMainForm::FormCreate();
  if (TFileBrowseFrame* frame = FileBrowseFrame())
    frame->AfterReloadStore = [this](TFileBrowseFrame&) {
      ShowFileCount();
      LocateWaitingFile();
    };
}

void TAmbrelMainForm::FormShow()
{
  TMainForm::FormShow();
  // Started on a folder: the folder view lists it, so the tree starts there
  // and the view's first read is that folder's.
  if (!FArgs.empty() && FolderExists(FArgs.front())) {
    // Checked here so that the ViewChanged call below shows the folder view even if the saved
    // settings had it off.
    miFolderTree->setChecked(true);
    CreateShellTree();
    if (ShellTree) BrowseTo(FArgs.front());
  }
  ViewChanged();
  OpenCommandLineTarget();
}

void TAmbrelMainForm::OpenCommandLineTarget()
{
  if (FArgs.empty()) return;
  if (FolderExists(FArgs.front()))
    BrowseFolder(FArgs.front());
  else
    OpenMailFile(FArgs.front());
}

// A shortcut is resolved first, so the folder opened is that of its target. The name must be
// stored before BrowseFolder is called, which may look for it immediately.
void TAmbrelMainForm::OpenMailFile(const String& FileName)
{
  FWaitFileName = ResolveIfShortcut(FileName);
  BrowseFolder(ExtractFilePathAny(FWaitFileName));
}

// Each path ends in the waiting file being looked for: directly if there is no list, no such
// folder or nothing to read, otherwise after the list has been read. With a tree the change goes
// through TreeChange; without one the list is told the folder itself.
void TAmbrelMainForm::BrowseFolder(const String& Folder)
{
  TFileBrowseFrame* frame = FileBrowseFrame();
  if (!frame || !FolderExists(Folder)) return LocateWaitingFile();
  if (ShellTree) {
    // Hidden folders are shown once one is asked for.
    if (!BrowseTo(Folder)) {
      // The hidden-folder filter stays on for the rest of the session.
      ShellModel->setFilter(ShellModel->filter() | QDir::Hidden);
      BrowseTo(Folder);
    }
    // The list shows that folder already: it is not read again.
    if (frame->CurrentFolder() == IncludePathDelimiter(Folder)) return LocateWaitingFile();
    FDirectShellChange = true;
    TreeChange();
    FDirectShellChange = false;
  } else {
    frame->FolderChanged(IncludePathDelimiter(Folder));
  }
  // The list selects the waiting file once the folder is read (AfterReloadStore).
}

void TAmbrelMainForm::LocateWaitingFile()
{
  if (FWaitFileName.empty()) return;
  // The name is taken out before the search, so it is used once: a later reload, or one set off by
  // Locate itself, finds nothing waiting and leaves the selection alone.
  const String name = std::exchange(FWaitFileName, String());
  if (TFileBrowseFrame* frame = FileBrowseFrame()) frame->Locate(name);
}

void TAmbrelMainForm::OpenClick()
{
  const QString name = QFileDialog::getOpenFileName(this, ToQString(TranslateText(u"Open mail file")), QString(),
                                                    ToQString(BuildOpenFilter()));
  if (!name.isEmpty()) OpenMailFile(FromQString(name));
}

String TAmbrelMainForm::BuildOpenFilter() const
{
  // Qt's form of the filter list: "Text (masks)" entries joined by ";;".
  String filter;
  // Combo box texts and filter entries are paired by index, and the loop stops at the shorter of
  // the two.
  for (int i = 0; i < edFilter->count() && i < static_cast<int>(FilterItems().size()); ++i) {
    String masks;
    const String& exts = FilterItems()[i].FFilter;
    // "msg;eml" gives "*.msg *.eml": the first part ends at 3, the second starts at 4 and ends at
    // 7, and start = 8 ends the loop. The min turns "no more semicolons" into the end of the text.
    // A lone "*" stays as it is.
    for (std::size_t start = 0; start <= exts.size();) {
      const std::size_t end = std::min(exts.find(u';', start), exts.size());
      const String ext = exts.substr(start, end - start);
      if (!masks.empty()) masks += u" ";
      masks += ext == u"*" ? String(u"*") : u"*." + ext;
      start = end + 1;
    }
    if (!filter.empty()) filter += u";;";
    filter += FromQString(edFilter->itemText(i)) + u" (" + masks + u")";
  }
  return filter;
}

// A missing key and a missing value both count as true. ProjectData must exist by now.
bool TAmbrelMainForm::UseShellTree()
{
  IXMLIni& ini = ProjectData->DesktopIni();
  return !ini.OpenKey(u"Desktop\\View", false) || ini.ReadBool(u"FolderTree", true);
}

void TAmbrelMainForm::LoadDesktop(IXMLIni& Ini)
{
  // With a command-line target the base class's desktop state is not restored, only the layout of
  // the info pane, since FormShow goes on to open the target.
  if (FArgs.empty()) {
    TMainForm::LoadDesktop(Ini);
    if (TInfoFrame* info = InfoFrame()) info->FileChanged(String());
  } else {
    LoadInfoLayout(Ini);
  }
  if (Ini.OpenKey(u"Desktop\\View", false)) {
    miFolderTree->setChecked(Ini.ReadBool(u"FolderTree", false));
    miPreview->setChecked(Ini.ReadBool(u"Preview", true));
    const bool expand = Ini.ReadBool(u"ExpandAttachments", true);
    if (auto* view = dynamic_cast<TMailInfoFrame*>(InfoFrame())) view->ExpandAttachments = expand;
  } else {
    miFolderTree->setChecked(false);
  }
}

// The key is opened after the base call, because the writes below go to whichever key was opened
// last.
void TAmbrelMainForm::SaveSettings(IXMLIni& Ini)
{
  TMainForm::SaveSettings(Ini);
  Ini.OpenKey(u"Desktop\\View", true);
  Ini.WriteBool(u"FolderTree", miFolderTree->isChecked());
  Ini.WriteBool(u"Preview", miPreview->isChecked());
  if (auto* view = dynamic_cast<TMailInfoFrame*>(InfoFrame())) Ini.WriteBool(u"ExpandAttachments", view->ExpandAttachments);
  Ini.Flush();
}

void TAmbrelMainForm::ViewChanged()
{
  TInfoFrame* info = InfoFrame();
  // Remembered before the panes switch, so the same mail can be selected again in the list at the
  // end.
  const String shown = info ? info->FileName() : String();
  // At least one pane has to stay: with both items off, the preview is turned back on.
  if (!miFolderTree->isChecked() && !miPreview->isChecked()) miPreview->setChecked(true);
  const bool folders = miFolderTree->isChecked();
  if (folders) CreateShellTree();
  pnTree->setVisible(folders);
  pgMain->setVisible(folders);
  // Beside the list the preview pane follows its menu item; alone it always shows.
  pnInfo->setVisible(!folders || miPreview->isChecked());
  FavoriteBar->hide();
  FilterBar->hide();
  miZoomBar->setVisible(folders);
  miZoomIn->setVisible(folders);
  miZoomOut->setVisible(folders);
  if (folders) {
    FDirectShellChange = true;
    TreeChange();
    FDirectShellChange = false;
    if (TFileBrowseFrame* frame = FileBrowseFrame(); frame && !shown.empty()) frame->Locate(shown);
  }
}

void TAmbrelMainForm::ConvertToolbarBuilt()
{
  FOpenEMailBtn = new QPushButton(QStringLiteral("+ OPEN EMAIL"), Panel3);
  FOpenEMailBtn->setObjectName(QStringLiteral("OpenEMailBtn"));
  FOpenEMailBtn->setStyleSheet(QString::fromLatin1(kOpenButtonStyle));
  connect(FOpenEMailBtn, &QPushButton::clicked, this, [this] { OpenClick(); });
  // Panel3 must have a horizontal box layout for this cast. The item at index 0 stays first,
  // followed by a gap, the button and another gap; each insertion pushes the later items along.
  auto* layout = static_cast<QHBoxLayout*>(Panel3->layout());
  layout->insertSpacing(1, 24);
  layout->insertWidget(2, FOpenEMailBtn);
  layout->insertSpacing(3, 24);
}

void TAmbrelMainForm::Print()
{
  PrintWith(ClassReference<TEMLProperties, TCustomProperties>(u"TEMLProperties"));
}

// If the base class finds nothing to print, the mail in the preview is printed, with its own
// folder as the base path.
void TAmbrelMainForm::FillPrintList(TCustomProperties& Properties)
{
  TMainForm::FillPrintList(Properties);
  TInfoFrame* info = InfoFrame();
  if (Properties.List().Count() > 0 || !info || info->FileName().empty()) return;
  Properties.List().Add(info->FileName());
  Properties.List().SetBasePath(ExtractFilePathAny(info->FileName()));
}

namespace {

// The question before a delete, naming what it acts on.
String DeleteQuestion(TListChoiceKind Choice, const TFileList& List)
{
  struct TQuestion {
    TListChoiceKind Choice;
    const char16_t* One;   // %s: the file's name
    const char16_t* Many;  // %s: the number of files
  };
  static constexpr TQuestion kQuestions[] = {
      {lckChecked, u"Move the checked file %s to the trash?", u"Move the %s checked files to the trash?"},
      {lckSelected, u"Move the selected file %s to the trash?", u"Move the %s selected files to the trash?"},
      {lckFocused, u"Move the focused file %s to the trash?", u"Move the %s files to the trash?"},
      {lckNone, u"Move the file %s to the trash?", u"Move the %s files to the trash?"},
  };
  // Starts at the last row, the neutral wording, so a choice missing from the table still gets a
  // question.
  const TQuestion* question = &kQuestions[std::size(kQuestions) - 1];
  for (const TQuestion& q : kQuestions)
    if (q.Choice == Choice) question = &q;
  const int count = List.Count();
  // The template is translated before the name or number is filled in. Three selected files give
  // "Move the 3 selected files to the trash?", a single one is named without its folder.
  return count == 1 ? FormatMessage(TranslateText(question->One), {ExtractFileNameAny(List.GetPath(0))})
                    : FormatMessage(TranslateText(question->Many), {IntToStr(count)});
}

}  // namespace

// True lets the job run. Only a delete with files in its list asks, and any answer but Yes stops
// it. Runs not started from the list get the neutral wording.
bool TAmbrelMainForm::ConfirmRun(TCustomProperties& Properties, bool FromList)
{
  const auto* job = dynamic_cast<const TAmbrelProperties*>(&Properties);
  if (!job || job->ConvertType() != vctDelete || Properties.List().Count() == 0) return true;
  const auto* list = FromList ? dynamic_cast<const TListBrowseFrame*>(BrowseFrame()) : nullptr;
  return qvx::ShowMessageDialogCustom(DeleteQuestion(list ? list->LastChoice() : lckNone, Properties.List()),
                                      mtConfirmation, qvx::mbYes | qvx::mbNo) == qvx::mrYes;
}

void TAmbrelMainForm::wheelEvent(QWheelEvent* Event)
{
  // childAt returns the innermost widget under the pointer, so its parents are searched for the
  // message view. Over that view the event is left unaccepted and the base class's handling is
  // skipped.
  for (QWidget* under = childAt(mapFromGlobal(Event->globalPosition().toPoint())); under; under = under->parentWidget())
    if (dynamic_cast<TEMLInfoFrame*>(under)) return Event->ignore();
  TMainForm::wheelEvent(Event);
}

}  // namespace qvx::gui
