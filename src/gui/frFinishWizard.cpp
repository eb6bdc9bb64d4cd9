/*
 * Builds the wizard page that sums up the job before it runs, and turns the same job into a shell
 * script. Load copies the job's state into the view and the check boxes, Save copies the boxes
 * back, and a click on a box runs both so that the description follows the choice. For the script,
 * btnSaveBatClick asks for a name, SaveCommandFile writes the file and CommandScript puts the
 * command line together. Description and options come from the project's command keys, which may
 * be missing: the page then shows no description, while the script fails with an exception.
 */
#include "gui/frFinishWizard.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "Common/MessageBusIntf.h"
#include "Common/xFileUtil.h"
#include "Converter/Core/ConverterKeys.h"
#include "Converter/Core/Wizard/cmWizardPages.h"
#include "Converter/Core/cmProp.h"
#include "Converter/Core/dmProject.h"
#include "gui/ProcessedFilesDlg.h"
#include "platform/draw/drCanvasClasses.h"
#include "platform/ui/uiHtLabel.h"
#include "platform/ui/uiQtString.h"
#include "platform/ui/uiTranslate.h"

namespace qvx::gui {

namespace {

// The keys describe and generate Job while this lives, unless they run the
// wizard of their own job; the keys' own job is kept and bound again after.
class TKeysBinding {
public:
  // FPrevious is filled in the initializer list, before the body binds the new job over it.
  TKeysBinding(TConverterCommandKeys& Keys, TCustomProperties& Job) : FKeys(Keys), FPrevious(Keys.GetProperties())
  {
    if (!Keys.ShowWizard()) Keys.SetProperties(&Job);
  }
  // Also runs when an exception leaves the scope, say from a bus subscriber, so the keys do not go
  // on pointing at the wizard's job.
  ~TKeysBinding() { FKeys.SetProperties(FPrevious); }
  // A copy would bind the previous job again at its own end, perhaps while the first binding is
  // still needed.
  TKeysBinding(const TKeysBinding&) = delete;
  TKeysBinding& operator=(const TKeysBinding&) = delete;

private:
  TConverterCommandKeys& FKeys;
  TCustomProperties* FPrevious;
};

TConverterCommandKeys& RequiredKeys()
{
  TConverterCommandKeys* keys = ProjectCommandKeys();
  if (!keys) throw EAssertionFailed(u"The project has no command keys");
  return *keys;
}

}  // namespace

TConverterCommandKeys* ProjectCommandKeys()
{
  if (!ProjectData) return nullptr;
  // Has to come before the getter, since the keys are built on first use. The pointer may still be
  // null afterwards, so callers test it or go through RequiredKeys.
  ProjectData->CheckCommandKeys();
  return ProjectData->CommandKeys();
}

TFinishWizardFrame::TFinishWizardFrame(QWidget* Parent) : TCommonWizardFrame(Parent)
{
  Label1->setText(ToQString(TranslateText(u"All the information the wizard needs to convert has been gathered")));
  auto* layout = new QVBoxLayout(Body);
  layout->setContentsMargins(16, 8, 16, 8);
  lb1 = new QLabel(ToQString(TranslateText(u"You are ready to convert with following options:")), Body);
  layout->addWidget(lb1);
  // A description taller than the room scrolls; it never scrolls sideways.
  pnOptions = new QScrollArea(Body);
  pnOptions->setFrameShape(QFrame::NoFrame);
  pnOptions->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The holder takes the viewport's width; with the horizontal bar off, anything wider would be
  // out of reach.
  pnOptions->setWidgetResizable(true);
  auto* holder = new QWidget;
  auto* holderLayout = new QVBoxLayout(holder);
  holderLayout->setContentsMargins(0, 0, 0, 0);
  View = new THtLabel(holder);
  View->SetCanvasClass(html::GDICanvasClass());
  holderLayout->addWidget(View);
  holderLayout->addStretch(1);
  pnOptions->setWidget(holder);
  layout->addWidget(pnOptions, 1);
  pnCheck = new QWidget(Body);
  pnCheck->setFixedHeight(81);
  auto* checks = new QVBoxLayout(pnCheck);
  checks->setContentsMargins(0, 0, 0, 0);
  cbDeleteOriginals = new QCheckBox(ToQString(TranslateText(u"Delete originals")), pnCheck);
  cbOpenDestination =
      new QCheckBox(ToQString(TranslateText(u"Open destination folder when conversion is done")), pnCheck);
  btnSaveBat = new QPushButton(ToQString(TranslateText(u"Create command (sh) file with current settings")), pnCheck);
  // The "#" leads nowhere; it only makes the label emit linkActivated. The caption is escaped
  // because the label reads it as HTML, where a translated "&" or "<" would count as markup.
  lbMoreOptions = new QLabel(QStringLiteral("<a href=\"#\">") + ToQString(TranslateText(u"More options...")).toHtmlEscaped() +
                                 QStringLiteral("</a>"),
                             pnCheck);
  lbMoreOptions->setAlignment(Qt::AlignRight);
  for (QWidget* control : std::initializer_list<QWidget*>{cbDeleteOriginals, cbOpenDestination, btnSaveBat, lbMoreOptions})
    checks->addWidget(control);
  btnSaveBat->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  layout->addWidget(pnCheck);
  TConverterCommandKeys* keys = ProjectCommandKeys();
  cbDeleteOriginals->setVisible(keys && keys->FindCommand(u"-do"));
  // clicked comes from the user only, not from setChecked, so Load can set the boxes without
  // starting cbClick again.
  connect(cbDeleteOriginals, &QCheckBox::clicked, this, [this] { cbClick(); });
  connect(cbOpenDestination, &QCheckBox::clicked, this, [this] { cbClick(); });
  connect(btnSaveBat, &QPushButton::clicked, this, [this] { btnSaveBatClick(); });
  connect(lbMoreOptions, &QLabel::linkActivated, this, [this] { lbMoreOptionsClick(); });
}

void TFinishWizardFrame::Load()
{
  TCommonWizardFrame::Load();
  TCustomProperties& job = Properties();
  if (TConverterCommandKeys* keys = ProjectCommandKeys()) View->LoadFromString(keys->GenerateDescription(job));
  const bool canDelete = job.CanDeleteOriginals();
  cbDeleteOriginals->setEnabled(canDelete);
  // When the job does not allow deletion the box is unchecked as well as disabled, so the next
  // Save stores false even if the job held true.
  cbDeleteOriginals->setChecked(canDelete && job.ProcessedFiles().DeleteOriginals);
  cbOpenDestination->setChecked(JobOption(job, u"OpenDestination"));
}

void TFinishWizardFrame::Save()
{
  TCommonWizardFrame::Save();
  TCustomProperties& job = Properties();
  job.ProcessedFiles().DeleteOriginals = cbDeleteOriginals->isChecked();
  SetJobOption(job, u"OpenDestination", cbOpenDestination->isChecked());
}

void TFinishWizardFrame::cbClick()
{
  // Save goes first: Load sets the boxes from the job, so the other order would undo the click.
  Save();
  Load();
}

void TFinishWizardFrame::lbMoreOptionsClick()
{
  if (TProcessedFilesDialog::Execute(Properties()))
    cbDeleteOriginals->setChecked(Properties().ProcessedFiles().DeleteOriginals);
}

String TFinishWizardFrame::CommandScript(const String& Program)
{
  TCustomProperties& job = Properties();
  TConverterCommandKeys& keys = RequiredKeys();
  // GenerateOptionArguments takes no job and uses the bound one, so the binding must stand before
  // that call. It needs a name: an unnamed temporary would unbind at the end of its own statement.
  const TKeysBinding binding(keys, job);
  // The chosen files by name, without "-r": the script, "Delete originals"
  // with it, reaches those files and no other.
  const std::unique_ptr<TCmdRequest> request = NewCmdRequest(job);
  // A subscriber may change the sources and the extra parameters.
  if (GlobalBus) GlobalBus->Publish(u"cmd.params.request", request.get(), false);
  // Read from the request only after Publish, so that a subscriber's changes get in. The order is
  // program, sources, options, extra parameters: two sources, one option and one parameter make
  // five arguments.
  TStringList args{Program};
  args.insert(args.end(), request->Source.begin(), request->Source.end());
  const TStringList options = keys.GenerateOptionArguments();
  args.insert(args.end(), options.begin(), options.end());
  args.insert(args.end(), request->Params.begin(), request->Params.end());
  return ShellScript(args);
}

void TFinishWizardFrame::SaveCommandFile(const String& FileName)
{
  // The whole script is built before the file is touched, so missing command keys leave an
  // existing file as it was.
  const String script = CommandScript(FromQString(QCoreApplication::applicationFilePath()));
  WriteTextFile(script, AddDefaultExt(FileName, u"sh"), false);
}

void TFinishWizardFrame::btnSaveBatClick()
{
  const QString name = QFileDialog::getSaveFileName(
      this, QString(), QStringLiteral("Convert.sh"),
      ToQString(TranslateText(u"Command files") + u" (*.sh);;" + TranslateText(u"Any files") + u" (*)"));
  // An empty name means the dialog was cancelled.
  if (name.isEmpty()) return;
  // A file that cannot be written is reported; the wizard goes on.
  try {
    SaveCommandFile(FromQString(name));
  } catch (const Exception& e) {
    ShowTypedMessage(e.Message(), mtError);
  }
}

void RegisterFinishWizardPage() { RegisterWizardPage<TFinishWizardFrame>(u"finish"); }

}  // namespace qvx::gui
