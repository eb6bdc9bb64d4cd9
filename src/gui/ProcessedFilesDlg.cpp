#include "gui/ProcessedFilesDlg.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "Common/xSysUtils.h"
#include "Converter/Core/cmProp.h"
#include "platform/ui/uiQtString.h"
#include "platform/ui/uiTranslate.h"

namespace qvx::gui {

namespace {

// An edit with a "..." button that opens Browse.
QLineEdit* NewFolderEdit(QGridLayout& Layout, int Row, const std::function<void(QLineEdit&)>& Browse)
{
  auto* edit = new QLineEdit;
  auto* button = new QPushButton(QStringLiteral("..."));
  button->setFixedWidth(28);
  Layout.addWidget(edit, Row, 0);
  Layout.addWidget(button, Row, 1);
  QObject::connect(button, &QPushButton::clicked, edit, [edit, Browse] { Browse(*edit); });
  return edit;
}

String TrimmedText(const QLineEdit& Edit) { return String(Trim(FromQString(Edit.text()))); }

}  // namespace

TProcessedFilesDialog::TProcessedFilesDialog(QWidget* Parent) : TCommonStandardDialog(Parent)
{
  setWindowTitle(ToQString(TranslateText(u"Processed files")));
  resize(460, 323 + 41);
  auto* layout = new QVBoxLayout(pnBkgnd);
  gbSuccess = new QGroupBox(ToQString(TranslateText(u"Succesfully processed files")), pnBkgnd);
  auto* success = new QGridLayout(gbSuccess);
  rbSuccessDoNothing = new QRadioButton(ToQString(TranslateText(u"Do nothing")));
  rbSuccessDeleteOriginals = new QRadioButton(ToQString(TranslateText(u"Delete originals")));
  rbSuccessMove = new QRadioButton(ToQString(TranslateText(u"Move to folder:")));
  success->addWidget(rbSuccessDoNothing, 0, 0, 1, 2);
  success->addWidget(rbSuccessDeleteOriginals, 1, 0, 1, 2);
  success->addWidget(rbSuccessMove, 2, 0, 1, 2);
  const auto browse = [this](const char16_t* Title) { return [this, Title](QLineEdit& Edit) { BrowseInto(Edit, Title); }; };
  edSuccess = NewFolderEdit(*success, 3, browse(u"Move processed files to"));
  layout->addWidget(gbSuccess);
  auto* errors = new QGridLayout;
  lbError = new QLabel(ToQString(TranslateText(u"Move problem files to folder:")));
  errors->addWidget(lbError, 0, 0, 1, 2);
  edError = NewFolderEdit(*errors, 1, browse(u"Move problem files to"));
  layout->addLayout(errors);
  layout->addStretch(1);
  connect(edSuccess, &QLineEdit::textChanged, this, [this] {
    if (!edSuccess->text().isEmpty()) rbSuccessMove->setChecked(true);
  });
}

void TProcessedFilesDialog::BrowseInto(QLineEdit& Edit, const char16_t* Title)
{
  const QString folder = QFileDialog::getExistingDirectory(this, ToQString(TranslateText(Title)), Edit.text());
  if (!folder.isEmpty()) Edit.setText(folder);
}

void TProcessedFilesDialog::Load(TCustomProperties& Job)
{
  const TProcessedFiles& files = Job.ProcessedFiles();
  const bool move = !files.SuccessFolder.empty();
  edSuccess->setText(ToQString(files.SuccessFolder));
  rbSuccessMove->setChecked(move);
  rbSuccessDeleteOriginals->setChecked(!move && files.DeleteOriginals);
  rbSuccessDoNothing->setChecked(!move && !files.DeleteOriginals);
  edError->setText(ToQString(files.ErrorFolder));
}

void TProcessedFilesDialog::Save(TCustomProperties& Job) const
{
  TProcessedFiles& files = Job.ProcessedFiles();
  files.SuccessFolder = rbSuccessMove->isChecked() ? TrimmedText(*edSuccess) : String();
  files.DeleteOriginals = rbSuccessDeleteOriginals->isChecked();
  files.ErrorFolder = TrimmedText(*edError);
}

bool TProcessedFilesDialog::Execute(TCustomProperties& AProperties)
{
  TProcessedFilesDialog dialog;
  dialog.Load(AProperties);
  if (dialog.exec() != QDialog::Accepted) return false;
  dialog.Save(AProperties);
  return true;
}

}  // namespace qvx::gui
