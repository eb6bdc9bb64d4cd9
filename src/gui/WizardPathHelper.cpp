/*
 * Puts a browse and a current-folder button beside a wizard's path edit and checks the path typed
 * there. An event filter on the edit keeps the buttons in line with it afterwards. The current
 * folder is looked up at the click, by walking from the edit up to its wizard page and asking that
 * page's job. The checks run the general CheckPath before the file or folder rules, stop at the
 * first failure and leave its translated message in Error.
 */
#include "gui/WizardPathHelper.h"

#include <sys/statvfs.h>

#include <QEvent>
#include <QLineEdit>
#include <algorithm>
#include <vector>

#include "Common/xFileUtil.h"
#include "Common/xGraphicsUtil.h"
#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "Converter/Core/cmProp.h"
#include "gui/UIHelpers.h"
#include "gui/cmWizard.h"
#include "platform/ui/uiQtString.h"
#include "platform/ui/uiTranslate.h"

namespace qvx::gui {

namespace {

constexpr int kButtonWidth = 86;
constexpr int kButtonGap = 4;

// A failing call, as for a path that does not exist, counts as not read-only.
bool StatvfsReadOnly(const String& Folder)
{
  struct statvfs info {};
  return ::statvfs(StringToUtf8(Folder).c_str(), &info) == 0 && (info.f_flag & ST_RDONLY) != 0;
}

TReadOnlyProbe& ReadOnlyProbe()
{
  static TReadOnlyProbe probe = StatvfsReadOnly;
  return probe;
}

// The folder a path lives on: its first folder, or for the places where
// removable media are mounted (/media/USER/NAME, /run/media/USER/NAME,
// /mnt/NAME) the mounted folder.
String TopFolder(const String& Path)
{
  std::vector<String> parts;
  // Starts behind the leading slash and skips empty parts, so doubled slashes count once.
  // /media/USER/USB/a.pdf has depth 3 and gives /media/USER/USB, /home/USER/a.pdf gives /home, and
  // / has no parts and stays /.
  for (std::size_t start = 1; start <= Path.size();) {
    const std::size_t end = std::min(Path.find(u'/', start), Path.size());
    if (end > start) parts.push_back(Path.substr(start, end - start));
    start = end + 1;
  }
  std::size_t depth = 1;
  if (!parts.empty() && parts[0] == u"media") depth = 3;
  if (!parts.empty() && parts[0] == u"mnt") depth = 2;
  if (parts.size() > 1 && parts[0] == u"run" && parts[1] == u"media") depth = 4;
  String top;
  for (std::size_t i = 0; i < std::min(depth, parts.size()); ++i) top += u"/" + parts[i];
  return top.empty() ? String(u"/") : top;
}

bool Fail(const char16_t* Message, String& Error)
{
  Error = TranslateText(Message);
  return false;
}

QString ButtonStyle()
{
  constexpr TColor kBase = 0xFF6229;  // RGB(41, 98, 255) with red in the low byte
  const QString hot = ToQColor(ScaleColorLightness(kBase, 1.1)).name();
  const QString pressed = ToQColor(ScaleColorLightness(kBase, 0.8)).name();
  return QStringLiteral("QPushButton { font: 8pt \"Tahoma\"; color: rgb(100, 149, 237); background: rgb(245, 245, 245);"
                        " border: 1px solid %1; border-radius: 0; }"
                        "QPushButton:hover { color: white; background: %1; border-color: %1; }"
                        "QPushButton:pressed { color: white; background: %2; border-color: %2; }")
      .arg(hot, pressed);
}

// Keeps the buttons of an edit beside it: centred on its height, shown and
// enabled with it.
class TEditHook final : public QObject {
public:
  explicit TEditHook(QLineEdit& Edit) : QObject(&Edit), FEdit(Edit) { Edit.installEventFilter(this); }
  std::vector<TFileButton*> Buttons;

  bool eventFilter(QObject* Watched, QEvent* Event) override
  {
    if (Watched != &FEdit) return false;
    switch (Event->type()) {
      case QEvent::Move:
      case QEvent::Resize: Recentre(); break;
      case QEvent::ShowToParent:
      case QEvent::HideToParent:
        // isHidden tells the edit's own state; isVisible would also be false while the wizard page
        // is not on screen.
        for (TFileButton* button : Buttons) button->setVisible(!FEdit.isHidden());
        if (!FEdit.isHidden()) Recentre();
        break;
      case QEvent::EnabledChange:
        for (TFileButton* button : Buttons) button->setEnabled(FEdit.isEnabled());
        break;
      default: break;
    }
    return false;
  }

private:
  // Moves vertically only: an edit at y 100, 24 high, puts a button 20 high at y 102.
  void Recentre()
  {
    for (TFileButton* button : Buttons)
      button->move(button->x(), FEdit.y() + (FEdit.height() - button->height()) / 2);
  }
  QLineEdit& FEdit;
};

}  // namespace

TFileButton::TFileButton(QLineEdit& AEdit, const String& ACaption)
  : QPushButton(ToQString(ACaption), AEdit.parentWidget()), Edit(&AEdit)
{
  setStyleSheet(ButtonStyle());
}

// An empty Probe brings back the statvfs check. The former probe is returned so that the caller
// can restore it.
TReadOnlyProbe SetReadOnlyProbe(TReadOnlyProbe Probe)
{
  return std::exchange(ReadOnlyProbe(), Probe ? std::move(Probe) : TReadOnlyProbe(StatvfsReadOnly));
}

String SourceFolder(const TCustomProperties& Job)
{
  const TFileList& list = Job.List();
  if (!list.BasePath().empty()) return list.BasePath();
  return list.Count() > 0 ? ExtractFilePathAny(list.GetPath(0)) : String();
}

// X carries the right edge from button to button; 0 means the edit's own. With the edit ending at
// 310, a button 86 wide sits at 314 and leaves X at 400. AOnClick is called unchecked and must not
// be empty.
TFileButton* TWizardPathHelper::AddButton(QLineEdit& AEdit, const String& ACaption, int& X,
                                          std::function<void()> AOnClick, const String& AHint)
{
  auto* button = new TFileButton(AEdit, ACaption);
  if (X == 0) X = AEdit.geometry().right() + 1;
  button->setGeometry(X + kButtonGap, AEdit.y(), std::max(kButtonWidth, button->sizeHint().width()), AEdit.height());
  X = button->geometry().right() + 1;
  button->setToolTip(ToQString(AHint));
  button->setVisible(!AEdit.isHidden());
  button->setEnabled(AEdit.isEnabled());
  QObject::connect(button, &QPushButton::clicked, button, [AOnClick = std::move(AOnClick)] { AOnClick(); });
  return button;
}

void TWizardPathHelper::AddCurrentFolderButton(QLineEdit& AEdit, std::function<void()> OnBrowse,
                                               std::function<void()> OnUseCurrent)
{
  auto* hook = new TEditHook(AEdit);
  const int right = AEdit.geometry().right() + 1;
  int x = right;
  hook->Buttons.push_back(
      AddButton(AEdit, TranslateText(u"Browse"), x, std::move(OnBrowse), TranslateText(u"Browse for folder")));
  hook->Buttons.push_back(AddButton(AEdit, TranslateText(u"Use current"), x, std::move(OnUseCurrent),
                                    TranslateText(u"Use current folder")));
  // The edit gives up the room its buttons' captions take.
  const int room = x - right;
  // Two buttons 86 wide take 180 pixels with their gaps: an edit from 10 to 310 shrinks to a width
  // of 120, and the buttons move from 314 and 404 to 134 and 224, ending where the edit did.
  AEdit.resize(AEdit.width() - room, AEdit.height());
  for (TFileButton* button : hook->Buttons) button->move(button->x() - room, button->y());
}

// The order matters: the first check rules out an empty text before Text[0] is read, and the top
// folder must exist before the probe is asked about it. Folders below the top one may be missing.
bool TWizardPathHelper::CheckPath(const String& Text, String& Error)
{
  Error.clear();
  if (Trim(Text).empty()) return Fail(u"File name can not be empty", Error);
  if (std::any_of(Text.begin(), Text.end(), [](char16_t c) { return c < 0x20 || c == 0x7F || c == u'*' || c == u'?'; }))
    return Fail(u"Invalid characters in the path", Error);
  if (Text[0] != u'/') return Fail(u"Invalid path", Error);
  const String top = TopFolder(Text);
  if (!FolderExists(top)) return Fail(u"Invalid drive", Error);
  if (ReadOnlyProbe()(top)) return Fail(u"Can not write files to CD-ROM", Error);
  if (IsPrivateTempFolder(Text) || IsPrivateTempFolder(ExtractFilePathAny(Text)))
    return Fail(u"This is the program's temporary folder: it is deleted when the program closes", Error);
  return true;
}

// The edit has to sit inside a TCommonWizardFrame, at whatever depth, before this is called.
TCustomProperties& TWizardPathHelper::OwnerJob(const QLineEdit& Edit)
{
  for (QWidget* w = Edit.parentWidget(); w; w = w->parentWidget())
    if (auto* page = dynamic_cast<TCommonWizardFrame*>(w)) return page->MainProperties();
  throw EAssertionFailed(u"The edit is on no wizard page");
}

// Ends in a delimiter so that a file name can be appended directly. A job without a source folder
// gives its default folder.
String TWizardPathHelper::CurrentFolder(const QLineEdit& Edit)
{
  const TCustomProperties& job = OwnerJob(Edit);
  const String folder = SourceFolder(job);
  return IncludePathDelimiter(folder.empty() ? job.GetDefaultFolder() : folder);
}

// The file name already typed is kept: with the current folder /docs/ the text /home/a.pdf becomes
// /docs/a.pdf.
void TWizardFileHelper::AddCurrentFolderButton(QLineEdit& Edit, std::function<void()> OnBrowse)
{
  TWizardPathHelper::AddCurrentFolderButton(Edit, std::move(OnBrowse), [&Edit] {
    Edit.setText(ToQString(CurrentFolder(Edit) + ExtractFileNameAny(FromQString(Edit.text()))));
    Edit.setFocus();
  });
}

// CheckPath goes first because back() needs a text that is not empty. A missing folder passes, an
// existing one has to be writable. Sources are compared by their exact path text.
bool TWizardFileHelper::CheckFileName(const String& FileName, const TCustomProperties& Properties, String& Error)
{
  if (!CheckPath(FileName, Error)) return false;
  if (FileName.back() == u'/') return Fail(u"Please, point out the file name", Error);
  const String folder = ExtractFilePathAny(FileName);
  if (FolderExists(folder) && IsFolderNotWritable(folder)) return Fail(u"Can not create files in this folder", Error);
  if (FolderExists(FileName)) return Fail(u"The folder with such name already exists", Error);
  const TFileList& list = Properties.List();
  for (int i = 0; i < list.Count(); ++i)
    if (list.GetPath(i) == FileName) return Fail(u"Can not convert file to itself", Error);
  return true;
}

// Relies on the stem being the start of S: report.pdf with the stem report becomes report
// (converted).pdf, the word translated. Without an extension the tail is empty.
String TWizardFileHelper::PrepareName(const String& S)
{
  const String stem = StripFileExt(S, true);
  return stem + u" (" + TranslateText(u"converted") + u")" + S.substr(stem.size());
}

void TWizardFolderHelper::AddCurrentFolderButton(QLineEdit& Edit, std::function<void()> OnBrowse)
{
  TWizardPathHelper::AddCurrentFolderButton(Edit, std::move(OnBrowse), [&Edit] {
    Edit.setText(ToQString(CurrentFolder(Edit)));
    Edit.setFocus();
  });
}

// An empty text stays empty, so that CheckPath reports it as such. A folder that does not exist
// yet passes.
bool TWizardFolderHelper::CheckFolder(const String& Folder, String& Error)
{
  const String folder = Folder.empty() ? Folder : IncludePathDelimiter(Folder);
  if (!CheckPath(folder, Error)) return false;
  if (FolderExists(folder) && IsFolderNotWritable(folder)) return Fail(u"Can not create files in this folder", Error);
  return true;
}

}  // namespace qvx::gui
