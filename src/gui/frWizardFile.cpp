#include "gui/frWizardFile.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "Common/xFileUtil.h"
#include "Common/xToken.h"
#include "Converter/Core/cmProp.h"
#include "Converter/Core/dmProject.h"
#include "gui/WizardPathHelper.h"
#include "gui/frFileFormat.h"
#include "gui/frWizardFolder.h"
#include "platform/ui/uiQtString.h"
#include "platform/ui/uiTranslate.h"

namespace qvx::gui {

TWizardFileFrame::TWizardFileFrame(QWidget* Parent) : TCommonWizardFrame(Parent)
{
  Label1->setText(ToQString(TranslateText(u"Select the destination folder for your output file.")));
  Label2 = new QLabel(ToQString(TranslateText(u"File name:")), Body);
  Label2->setGeometry(16, 16, 560, 17);
  edFileName = new QLineEdit(Body);
  edFileName->setGeometry(16, 36, 560, 23);
  lbError = new QLabel(Body);
  lbError->setGeometry(16, 64, 560, 30);
  lbError->setWordWrap(true);
  lbError->setStyleSheet(QStringLiteral("color: red; font: 8pt \"Tahoma\""));
  cbCopyDateStamps = new QCheckBox(ToQString(TranslateText(u"Copy original timestamps")), Body);
  cbCopyDateStamps->setGeometry(16, 100, 400, 21);
  btnUseSource = new QPushButton(ToQString(TranslateText(u"Use source folder")), Body);
  btnUseSource->setGeometry(16, 130, 160, 25);
  bnSetDefault = new QPushButton(ToQString(TranslateText(u"Set this path as default")), Body);
  bnSetDefault->setGeometry(184, 130, 180, 25);
  pnSubType = new QWidget(Body);
  pnSubType->setGeometry(16, 164, 560, 40);
  TWizardFileHelper::AddCurrentFolderButton(*edFileName, [this] { edFileNameSubEditButton0Click(); });
  connect(edFileName, &QLineEdit::textChanged, this, [this] { Validate(); });
  connect(edFileName, &QLineEdit::returnPressed, this, [this] { Validate(); });
  connect(btnUseSource, &QPushButton::clicked, this, [this] { btnUseSourceClick(); });
  connect(bnSetDefault, &QPushButton::clicked, this, [this] { bnSetDefaultClick(); });
}

bool TWizardFileFrame::CanNext()
{
  String error;
  return TWizardFileHelper::CheckFileName(FromQString(edFileName->text()), Properties(), error);
}

bool TWizardFileFrame::Validate()
{
  String error;
  const bool valid = TWizardFileHelper::CheckFileName(FromQString(edFileName->text()), Properties(), error);
  if (!valid) InvalidName();
  EnableOK(valid);
  lbError->setText(ToQString(error));
  return valid;
}

String TWizardFileFrame::DefaultName()
{
  const TCustomProperties& job = Properties();
  const String& destination = job.Destination();
  if (destination.empty() || destination.back() != u'/') return destination;
  const TFileList& list = job.List();
  if (list.Count() > 0) return destination + ExtractFileNameAny(list.GetPath(0));
  const String last = ExtractFileNameAny(ExcludePathDelimiter(destination));
  return destination + (last.empty() ? TranslateText(u"converted") : last);
}

void TWizardFileFrame::ProposeFreeName()
{
  Validate();
  while (FileExists(FromQString(edFileName->text())))
    edFileName->setText(ToQString(TWizardFileHelper::PrepareName(FromQString(edFileName->text()))));
  Validate();
}

void TWizardFileFrame::Prepare()
{
  TCommonWizardFrame::Prepare();
  cbCopyDateStamps->setVisible(ShowsTimeStamps(Properties()));
  FFormatFrame = TFileFormatFrameManager::SetFrame(Properties(), *pnSubType);
}

void TWizardFileFrame::Load()
{
  const TCustomProperties& job = Properties();
  String ext = job.DefaultExt;
  if (!ext.empty() && ext[0] != u'.') ext.insert(0, 1, u'.');
  const String name = DefaultName();
  edFileName->setText(ToQString(ext.empty() ? name : StripFileExt(name, true) + ext));
  ProposeFreeName();
  cbCopyDateStamps->setChecked(job.CopyDateStamps());
  if (FFormatFrame) FFormatFrame->Load();
  edFileName->setFocus();
}

void TWizardFileFrame::Save()
{
  if (!Validate()) throw EAbort(u"invalid file name");
  TCustomProperties& job = Properties();
  job.SetDestination(FromQString(edFileName->text()));
  SetJobOption(job, u"CopyDateStamps", cbCopyDateStamps->isChecked());
  job.SetCombineFiles((job.PropertyOptions() & potAlwaysCombine) != 0);
  if (FFormatFrame) FFormatFrame->Save();
}

void TWizardFileFrame::btnUseSourceClick()
{
  const String source = SourceFolder(Properties());
  const String folder = source.empty() ? Properties().GetDefaultFolder() : source;
  edFileName->setText(ToQString(IncludePathDelimiter(folder) + ExtractFileNameAny(FromQString(edFileName->text()))));
  ProposeFreeName();
}

void TWizardFileFrame::bnSetDefaultClick()
{
  if (ProjectData) ProjectData->SetDefaultFolder(ExtractFilePathAny(FromQString(edFileName->text())));
}

void TWizardFileFrame::edFileNameSubEditButton0Click()
{
  const String text = FromQString(edFileName->text());
  const String ext = Properties().DefaultExt.starts_with(u'.') ? Properties().DefaultExt.substr(1) : Properties().DefaultExt;
  QFileDialog dialog(this);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDirectory(ToQString(ExtractFilePathAny(text)));
  dialog.selectFile(ToQString(ExtractFileNameAny(text)));
  dialog.setNameFilters({ToQString(ReplaceAllText(TranslateText(u"%s files"), u"%s", ext) + u" (*." + ext + u")"),
                         ToQString(TranslateText(u"Any file") + u" (*)")});
  PrepareDialog(dialog);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  edFileName->setText(ToQString(AddExtIfMissing(FromQString(dialog.selectedFiles().first()), ext)));
}

void RegisterFileWizardPage() { RegisterWizardPage<TWizardFileFrame>(u"SelectFile"); }

}  // namespace qvx::gui
