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
#include "platform/ui/uiQtString.h"
#include "platform/ui/uiTranslate.h"

namespace qvx::gui {

TWizardFileFrame::TWizardFileFrame(QWidget* Parent)
  : TWizardDestinationFrame(Parent, u"Select the destination folder for your output file.", u"File name:", 8, 100)
{
  Label2 = PathCaption;
  edFileName = PathEdit;
  TWizardFileHelper::AddCurrentFolderButton(*edFileName, [this] { edFileNameSubEditButton0Click(); });
}

bool TWizardFileFrame::CheckPath(String& Error)
{
  return TWizardFileHelper::CheckFileName(PathText(), Properties(), Error);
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
  while (FileExists(PathText()))
    edFileName->setText(ToQString(TWizardFileHelper::PrepareName(PathText())));
  Validate();
}

void TWizardFileFrame::Prepare()
{
  TCommonWizardFrame::Prepare();
  PrepareDestination(false);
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
  job.SetDestination(PathText());
  SetJobOption(job, u"CopyDateStamps", cbCopyDateStamps->isChecked());
  job.SetCombineFiles((job.PropertyOptions() & potAlwaysCombine) != 0);
  if (FFormatFrame) FFormatFrame->Save();
}

void TWizardFileFrame::btnUseSourceClick()
{
  const String source = SourceFolder(Properties());
  const String folder = source.empty() ? Properties().GetDefaultFolder() : source;
  edFileName->setText(ToQString(IncludePathDelimiter(folder) + ExtractFileNameAny(PathText())));
  ProposeFreeName();
}

void TWizardFileFrame::bnSetDefaultClick()
{
  if (ProjectData) ProjectData->SetDefaultFolder(ExtractFilePathAny(PathText()));
}

void TWizardFileFrame::edFileNameSubEditButton0Click()
{
  const String text = PathText();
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
