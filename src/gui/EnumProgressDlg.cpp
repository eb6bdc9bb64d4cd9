/*
 * Keeps the window alive while an enumeration blocks its thread. The constructor builds the dialog
 * hidden and sets a timer for ShowDelayed. The enumeration then calls ShowProgress again and
 * again, which fills the labels, hands back the cancel flag and pumps events so that a click on
 * Cancel can arrive at all. The flag is never cleared, so one dialog serves one enumeration.
 */
#include "gui/EnumProgressDlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include "Common/xFileList.h"
#include "Converter/Core/FileEnum.h"
#include "Converter/Core/dmProject.h"
#include "gui/InfiniteProgress.h"
#include "platform/ui/uiQtString.h"
#include "platform/ui/uiTranslate.h"

namespace qvx::gui {

namespace {
constexpr int kShowDelay = 500;
constexpr std::int64_t kPumpInterval = 200;
}  // namespace

String FormatFilesFound(std::int64_t Count)
{
  const QLocale locale;
  QString number = locale.toString(static_cast<qlonglong>(Count));
  // A single digit gets the locale's own zero in front: 7 reads 07 and 0 reads 00, while 10 and
  // negative counts stay as they are.
  if (Count >= 0 && Count < 10) number.prepend(locale.zeroDigit());
  return FromQString(number) + u" " + TranslateText(u"files found");
}

TCustomEnumerateProgressDialog::TCustomEnumerateProgressDialog(QWidget* MainWindow, TTimerClock Clock)
    : TCommonDialog(MainWindow),
      FClock(std::move(Clock)),
      pnBkgnd(new QWidget(this)),
      lbProcessing(new QLabel(QStringLiteral("Processing..."), pnBkgnd)),
      lbFolder(new QLabel(pnBkgnd)),
      lbFound(new QLabel(pnBkgnd)),
      pnProgress(new QWidget(pnBkgnd)),
      btnCancel(new QPushButton(QStringLiteral("&Cancel"), pnBkgnd))
{
  setWindowTitle(QStringLiteral("Enumerate files"));
  // The user may not start other work while the enumeration runs; blocking by
  // modality rather than disabling the main window, which would disable this
  // dialog with it.
  setWindowModality(Qt::ApplicationModal);
  resize(ScaleByDPI(451), ScaleByDPI(168));
  pnBkgnd->setAutoFillBackground(true);
  QPalette white = pnBkgnd->palette();
  white.setColor(QPalette::Window, Qt::white);
  pnBkgnd->setPalette(white);
  pnProgress->setFixedSize(ScaleByDPI(67), ScaleByDPI(67));
  btnCancel->setDefault(true);
  connect(btnCancel, &QPushButton::clicked, this, [this] { FCancel = true; });

  auto* texts = new QVBoxLayout;
  texts->addWidget(lbProcessing);
  texts->addWidget(lbFolder);
  texts->addWidget(lbFound);
  texts->addStretch();
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnCancel);
  texts->addLayout(buttons);
  auto* panel = new QHBoxLayout(pnBkgnd);
  panel->addWidget(pnProgress, 0, Qt::AlignTop);
  panel->addLayout(texts, 1);
  auto* client = new QVBoxLayout(this);
  client->setContentsMargins(0, 0, 0, 0);
  client->addWidget(pnBkgnd);

  // Without GlobalTimers nothing here shows the dialog, and ShowProgress then only pumps events.
  if (GlobalTimers) GlobalTimers->AddTimer(kShowDelay, TTimerEvent(this, &TCustomEnumerateProgressDialog::ShowDelayed), String(), 0);
}

TCustomEnumerateProgressDialog::~TCustomEnumerateProgressDialog()
{
  if (Progress) Progress->SetActive(false);
  // An enumeration that ends early leaves the timer pending; it has to go, or it would call
  // ShowDelayed on a destroyed dialog.
  if (GlobalTimers) GlobalTimers->DelTimers(this);
  if (isVisible() && parentWidget()) {
    parentWidget()->raise();
    parentWidget()->activateWindow();
  }
}

void TCustomEnumerateProgressDialog::ShowDelayed()
{
  // The spinner inherits the panel's white, so it blends into the dialog.
  Progress = new TxInfiniteProgress(pnProgress);
  Progress->resize(pnProgress->size());
  Progress->SetInterval(120);
  Progress->Colors().SetByIndex(2, qRgb(0, 64, 128));
  Progress->SetActive(true);
  show();
  // Lets the new window paint now, because the enumeration holds the thread and the event loop
  // does not run by itself.
  QApplication::processEvents();
}

// The window stays open because the enumeration still reports to it. Closing only records the wish
// to stop, which the caller learns from ShowProgress.
void TCustomEnumerateProgressDialog::closeEvent(QCloseEvent* Event)
{
  FCancel = true;
  Event->ignore();
}

// The base version is not called, so the dialog stays up here as well until its owner destroys it.
void TCustomEnumerateProgressDialog::reject() { FCancel = true; }

void TCustomEnumerateProgressDialog::ShowProgress(const String& Folder, std::int64_t Count, bool& bCancel)
{
  if (isVisible()) {
    const QString folder = ToQString(Folder);
    // The path is cut in the middle to fit the label's present width, and the tool tip keeps it
    // whole.
    lbFolder->setText(lbFolder->fontMetrics().elidedText(folder, Qt::ElideMiddle, lbFolder->width()));
    lbFolder->setToolTip(folder);
    lbFound->setText(ToQString(FormatFilesFound(Count)));
    // Written only while the dialog is visible; before that the caller's own value stays
    // untouched.
    bCancel = FCancel;
  }
  const std::int64_t now = FClock();
  // With the last pump at 1000, a call at 1200 does nothing and one at 1201 pumps. The flag was
  // copied above, so a click handled in this pump reaches the caller with the next call.
  if (now - FLastTick > kPumpInterval) {
    QApplication::processEvents();
    FLastTick = now;
  }
}

TEnumerateFilesProgressDialog::TEnumerateFilesProgressDialog(QWidget* MainWindow, TTimerClock Clock)
    : TCustomEnumerateProgressDialog(MainWindow, std::move(Clock))
{
  setWindowTitle(QStringLiteral("Enumerate files..."));
}

void TEnumerateFilesProgressDialog::Open(const TFileList* List, IFileEnum& Enum)
{
  FList = List;
  // The callback keeps a bare pointer to this dialog, which must therefore outlive the last
  // progress call of Enum.
  Enum.SetOnProgress([this](const String& Folder, bool& bCancel) { EnumProgress(Folder, bCancel); });
}

void TEnumerateFilesProgressDialog::EnumProgress(const String& Folder, bool& bCancel)
{
  ShowProgress(Folder, FList ? FList->Count() : 0, bCancel);
}

}  // namespace qvx::gui
