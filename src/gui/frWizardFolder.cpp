#include "gui/frWizardFolder.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "Common/xFileUtil.h"
#include "Converter/Core/cmProp.h"
#include "Converter/Core/dmProject.h"
#include "gui/WizardPathHelper.h"
#include "gui/frFileFormat.h"
#include "platform/ui/uiQtString.h"
#include "platform/ui/uiTranslate.h"

namespace qvx::gui {

bool ShowsTimeStamps(const TCustomProperties& Job)
{
  return (Job.PropertyOptions() & (potFiles | potFileDestination)) == (potFiles | potFileDestination);
}

// ---------------------------------------------------------------- shared

TWizardDestinationFrame::TWizardDestinationFrame(QWidget* Parent, const char16_t* Header, const char16_t* Caption,
                                                 int ErrorPoints, int ControlsTop)
  : TCommonWizardFrame(Parent)
{
  Label1->setText(ToQString(TranslateText(Header)));
  PathCaption = new QLabel(ToQString(TranslateText(Caption)), Body);
  PathCaption->setGeometry(16, 16, 560, 17);
  PathEdit = new QLineEdit(Body);
  PathEdit->setGeometry(16, 36, 560, 23);
  lbError = new QLabel(Body);
  lbError->setGeometry(16, 64, 560, 36);
  lbError->setWordWrap(true);
  lbError->setStyleSheet(QStringLiteral("color: red; font: %1pt \"Tahoma\"").arg(ErrorPoints));
  cbCopyDateStamps = new QCheckBox(ToQString(TranslateText(u"Copy original timestamps")), Body);
  cbCopyDateStamps->setGeometry(16, ControlsTop, 400, 21);
  btnUseSource = new QPushButton(ToQString(TranslateText(u"Use source folder")), Body);
  btnUseSource->setGeometry(16, ControlsTop + 30, 160, 25);
  bnSetDefault = new QPushButton(ToQString(TranslateText(u"Set this path as default")), Body);
  bnSetDefault->setGeometry(184, ControlsTop + 30, 180, 25);
  pnSubType = new QWidget(Body);
  pnSubType->setGeometry(16, ControlsTop + 64, 560, 40);
  connect(PathEdit, &QLineEdit::textChanged, this, [this] { Validate(); });
  connect(PathEdit, &QLineEdit::returnPressed, this, [this] { Validate(); });
  connect(btnUseSource, &QPushButton::clicked, this, [this] { btnUseSourceClick(); });
  connect(bnSetDefault, &QPushButton::clicked, this, [this] { bnSetDefaultClick(); });
}

String TWizardDestinationFrame::PathText() const { return FromQString(PathEdit->text()); }

bool TWizardDestinationFrame::CanNext()
{
  String error;
  return CheckPath(error);
}

bool TWizardDestinationFrame::Validate()
{
  String error;
  const bool valid = CheckPath(error);
  if (!valid) InvalidName();
  EnableButtons(valid);
  lbError->setText(ToQString(error));
  return valid;
}

void TWizardDestinationFrame::PrepareDestination(bool CloseGap)
{
  if (!ShowsTimeStamps(Properties())) {
    cbCopyDateStamps->hide();
    if (CloseGap) MoveControlsBelow(*cbCopyDateStamps, -cbCopyDateStamps->height());
  }
  FFormatFrame = TFileFormatFrameManager::SetFrame(Properties(), *pnSubType);
}

// ---------------------------------------------------------------- folder page

TWizardFolderFrame::TWizardFolderFrame(QWidget* Parent)
  : TWizardDestinationFrame(Parent, u"Select the destination folder for your output files", u"Folder name:", 12, 160)
{
  lbFolderName = PathCaption;
  edFolder = PathEdit;
  lblDefaultExt = new QLabel(ToQString(TranslateText(u"Default extension:")), Body);
  lblDefaultExt->setGeometry(16, 108, 130, 17);
  edDefaultExt = new QLineEdit(Body);
  edDefaultExt->setGeometry(150, 104, 80, 23);
  cbKeepStructure = new QCheckBox(ToQString(TranslateText(u"Keep folder structure")), Body);
  cbKeepStructure->setGeometry(16, 136, 400, 21);
  TWizardFolderHelper::AddCurrentFolderButton(*edFolder, [this] { edFolderSubEditButton0Click(); });
}

bool TWizardFolderFrame::CheckPath(String& Error) { return TWizardFolderHelper::CheckFolder(PathText(), Error); }

void TWizardFolderFrame::Prepare()
{
  TCommonWizardFrame::Prepare();
  PrepareDestination(true);
}

void TWizardFolderFrame::Load()
{
  TCustomProperties& job = Properties();
  edFolder->setText(ToQString(job.Destination()));
  if (!Validate()) {
    edFolder->setText(ToQString(job.GetDefaultFolder()));
    Validate();
  }
  edDefaultExt->setText(ToQString(job.DefaultExt));
  cbKeepStructure->setChecked(job.KeepFolderStructure());
  cbCopyDateStamps->setChecked(job.CopyDateStamps());
  if (FFormatFrame) FFormatFrame->Load();
}

void TWizardFolderFrame::Save()
{
  if (!Validate()) throw EAbort(FromQString(lbError->text()));
  TCustomProperties& job = Properties();
  job.SetDestination(IncludePathDelimiter(PathText()));
  SetJobOption(job, u"KeepFolderStructure", cbKeepStructure->isChecked());
  job.SetCombineFiles(false);
  SetJobOption(job, u"CopyDateStamps", cbCopyDateStamps->isChecked());
  job.DefaultExt = FromQString(edDefaultExt->text());
  if (FFormatFrame) FFormatFrame->Save();
}

void TWizardFolderFrame::btnUseSourceClick()
{
  const String folder = SourceFolder(Properties());
  if (folder.empty()) return;
  edFolder->setText(ToQString(folder));
  if (!Validate()) {
    edFolder->setText(ToQString(Properties().GetDefaultFolder()));
    Validate();
  }
}

void TWizardFolderFrame::bnSetDefaultClick()
{
  if (ProjectData) ProjectData->SetDefaultFolder(IncludePathDelimiter(PathText()));
}

void TWizardFolderFrame::edFolderSubEditButton0Click()
{
  const QString folder =
      QFileDialog::getExistingDirectory(this, ToQString(TranslateText(u"Destination folder")), edFolder->text());
  if (folder.isEmpty()) return;
  edFolder->setText(folder);
  Validate();
}

// ---------------------------------------------------------------- viewer page

TAmbrelWizardFolderFrame::TAmbrelWizardFolderFrame(QWidget* Parent) : TWizardFolderFrame(Parent)
{
  for (QWidget* control : std::initializer_list<QWidget*>{lblDefaultExt, edDefaultExt, cbKeepStructure, btnUseSource})
    control->hide();
  bnSetDefault->move(bnSetDefault->x(), 112);
}

void TAmbrelWizardFolderFrame::Prepare()
{
  TWizardFolderFrame::Prepare();
  cbCopyDateStamps->hide();
}

bool TAmbrelWizardFolderFrame::CheckPath(String& Error)
{
  if (!TWizardFolderFrame::CheckPath(Error)) return false;
  const String folder = IncludePathDelimiter(PathText());
  const TFileList& list = MainProperties().List();
  for (int i = 0; i < list.Count(); ++i)
    if (ExtractFilePathAny(list.GetPath(i)) != folder) return true;
  if (list.Count() == 0) return true;
  Error = TranslateText(u"The files are in this folder already");
  return false;
}

void RegisterFolderWizardPages()
{
  RegisterWizardPage<TWizardFolderFrame>(u"SelectFolder");
  RegisterWizardPage<TAmbrelWizardFolderFrame>(u"ViewerSelectFolder");
}

}  // namespace qvx::gui
