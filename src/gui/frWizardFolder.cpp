#include "gui/frWizardFolder.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "Common/xFileUtil.h"
#include "platform/ui/uiQtString.h"
#include "platform/ui/uiTranslate.h"

namespace qvx::gui {

TAmbrelWizardFolderFrame::TAmbrelWizardFolderFrame(QWidget* Parent) : TCommonWizardFrame(Parent)
{
  Label1->setText(ToQString(TranslateText(u"Select the destination folder for your output files")));
  auto* layout = new QGridLayout(Body);
  layout->addWidget(new QLabel(ToQString(TranslateText(u"Folder name:"))), 0, 0, 1, 2);
  edFolder = new QLineEdit;
  layout->addWidget(edFolder, 1, 0);
  auto* browse = new QPushButton(ToQString(TranslateText(u"Browse")));
  layout->addWidget(browse, 1, 1);
  lbError = new QLabel;
  lbError->setWordWrap(true);
  lbError->setStyleSheet(QStringLiteral("color: red"));
  layout->addWidget(lbError, 2, 0, 1, 2);
  layout->setRowStretch(3, 1);
  connect(browse, &QPushButton::clicked, this, [this] { Browse(); });
  connect(edFolder, &QLineEdit::textChanged, this, [this] {
    if (!InUpdate()) EnableOK(Validate());
  });
}

void TAmbrelWizardFolderFrame::Browse()
{
  const QString folder = QFileDialog::getExistingDirectory(this, QString(), edFolder->text());
  if (!folder.isEmpty()) edFolder->setText(folder);
}

String TAmbrelWizardFolderFrame::FolderError() const
{
  const String folder = FromQString(edFolder->text().trimmed());
  if (folder.empty()) return TranslateText(u"Enter the folder name");
  if (FileExists(folder)) return TranslateText(u"A file of that name exists");
  return {};
}

bool TAmbrelWizardFolderFrame::Validate()
{
  const String error = FolderError();
  lbError->setText(ToQString(error));
  return error.empty();
}

void TAmbrelWizardFolderFrame::Load()
{
  const String destination = Properties().Destination();
  edFolder->setText(ToQString(destination.empty() ? Properties().GetDefaultFolder() : destination));
  Validate();
}

void TAmbrelWizardFolderFrame::Save()
{
  Properties().SetDestination(IncludePathDelimiter(FromQString(edFolder->text().trimmed())));
}

void RegisterViewerWizardPages()
{
  RegisterWizardPage<TAmbrelWizardFolderFrame>(u"ViewerSelectFolder");
}

}  // namespace qvx::gui
