#include "gui/OptionsDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "Common/xFileUtil.h"
#include "Common/xXML.h"
#include "Converter/Core/ConvOptions.h"
#include "Converter/Core/PropInfo.h"
#include "Converter/Core/dmProject.h"
#include "platform/ui/uiDesktopEntry.h"
#include "platform/ui/uiQtString.h"
#include "platform/ui/uiTranslate.h"

namespace qvx::gui {

TOptionsLogFrame::TOptionsLogFrame()
{
  auto* outer = new QVBoxLayout(this);
  pnBkgnd = new QWidget(this);
  outer->addWidget(pnBkgnd);
  auto* layout = new QVBoxLayout(pnBkgnd);
  layout->addWidget(new QLabel(QStringLiteral("Default log path:"), pnBkgnd));
  auto* pathRow = new QHBoxLayout;
  edLogPath = new QLineEdit(pnBkgnd);
  auto* browse = new QPushButton(QStringLiteral("..."), pnBkgnd);
  connect(browse, &QPushButton::clicked, this, [this] {
    const QString folder =
        QFileDialog::getExistingDirectory(this, ToQString(TranslateText(u"Log files folder")), edLogPath->text());
    if (!folder.isEmpty()) edLogPath->setText(folder);
  });
  pathRow->addWidget(edLogPath, 1);
  pathRow->addWidget(browse);
  layout->addLayout(pathRow);
  cbShowLogDialog = new QCheckBox(QStringLiteral("Show log window after the process is complete"), pnBkgnd);
  cbRightClick = new QCheckBox(QStringLiteral("Enable converter in then windows explorer popup menu"), pnBkgnd);
  auto* bv1 = new QFrame(pnBkgnd);
  bv1->setFrameShape(QFrame::HLine);
  cbSortOrder = new QCheckBox(QStringLiteral("Convert subfolders after files"), pnBkgnd);
  for (QWidget* w : std::initializer_list<QWidget*>{cbShowLogDialog, cbRightClick, bv1, cbSortOrder}) layout->addWidget(w);
  layout->addStretch(1);
}

void TOptionsLogFrame::Load(TConverterOptions& Options)
{
  edLogPath->setText(ToQString(Options.LogPathCmd));
  cbShowLogDialog->setChecked(Options.ShowLogDialog);
  cbSortOrder->setChecked(Options.SortOrder == sotFilesBeforeFolders);
  FInitialConverterState = DesktopIntegrationInstalled();
  cbRightClick->setChecked(FInitialConverterState);
}

void TOptionsLogFrame::Save(TConverterOptions& Options)
{
  Options.LogPathCmd = FromQString(edLogPath->text());
  Options.ShowLogDialog = cbShowLogDialog->isChecked();
  Options.SortOrder = cbSortOrder->isChecked() ? sotFilesBeforeFolders : sotFilesAfterFolders;
  if (cbRightClick->isChecked() == FInitialConverterState) return;
  try {
    if (cbRightClick->isChecked())
      InstallDesktopIntegration(FromQString(QCoreApplication::applicationFilePath()), ProductModuleName);
    else
      RemoveDesktopIntegration();
    FInitialConverterState = cbRightClick->isChecked();
  } catch (const EDesktopIntegration& e) {
    ShowTypedMessage(e.Message(), mtInformation);
  }
}

TOptionsMailLogFrame::TOptionsMailLogFrame()
{
  auto* layout = static_cast<QVBoxLayout*>(pnBkgnd->layout());
  edtLogTemplate = new QLineEdit(pnBkgnd);
  layout->insertWidget(2, new QLabel(QStringLiteral("Log template:"), pnBkgnd));
  layout->insertWidget(3, edtLogTemplate);
}

void TOptionsMailLogFrame::Load(TConverterOptions& Options)
{
  TOptionsLogFrame::Load(Options);
  if (const TPropInfo* info = FindPropInfo(Options, u"LogTemplate"))
    edtLogTemplate->setText(ToQString(GetPropText(Options, *info)));
}

void TOptionsMailLogFrame::Save(TConverterOptions& Options)
{
  TOptionsLogFrame::Save(Options);
  if (const TPropInfo* info = FindPropInfo(Options, u"LogTemplate"))
    SetPropText(Options, *info, FromQString(edtLogTemplate->text()));
}

TOptionsDialog::TOptionsDialog(TxmlNode* Scheme, TConverterOptions& Options, QWidget* Parent)
    : TCommonDialog(Parent), FOptions(Options)
{
  setWindowTitle(QStringLiteral("Options"));
  resize(623, 435);
  auto* layout = new QVBoxLayout(this);
  tcMain = new QTabWidget(this);
  layout->addWidget(tcMain, 1);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* btnOk = buttons->addButton(QStringLiteral("&Ok"), QDialogButtonBox::AcceptRole);
  btnOk->setDefault(true);
  buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  TxmlNode* options = Scheme ? Scheme->FindNode(u"options") : nullptr;
  if (!options) {
    AddPage(u"LogPath", u"Log");
    return;
  }
  for (TxmlNode* page : options->List(u"page", false)) AddPage(page->GetValues(u"frame"), page->GetValues(u"caption"));
}

void TOptionsDialog::AddPage(const String& Name, const String& Caption)
{
  const auto* pageClass = dynamic_cast<const TClassOf<TCommonOptionsFrame>*>(FindClassByName(Name));
  // The program's scheme names only registered pages; another one is left out.
  if (!pageClass) return;
  TCommonOptionsFrame* frame = pageClass->Create().release();
  tcMain->addTab(frame, ToQString(TranslateText(Caption)));
  frame->Load(FOptions);
}

void TOptionsDialog::SaveAll()
{
  for (int i = 0; i < tcMain->count(); ++i) static_cast<TCommonOptionsFrame*>(tcMain->widget(i))->Save(FOptions);
}

bool TOptionsDialog::Run()
{
  TOptionsDialog dialog(ProjectData->SchemeXML(), ProjectData->GlobalOptions(), QApplication::activeWindow());
  if (dialog.exec() != QDialog::Accepted) return false;
  dialog.SaveAll();
  ProjectData->SaveGlobalOptions();
  return true;
}

void RegisterOptionsPages()
{
  RegisterClassAs(ClassReference<TOptionsLogFrame, TCommonOptionsFrame>(u"TOptionsLogFrame"), u"LogPath");
  RegisterClassAs(ClassReference<TOptionsMailLogFrame, TCommonOptionsFrame>(u"TOptionsMailLogFrame"), u"MailLogOptions");
}

}  // namespace qvx::gui
