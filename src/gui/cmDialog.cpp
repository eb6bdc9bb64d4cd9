/*
 * Sizes a dialog and gives it the shared font when it is built, and translates its texts the first
 * time it is shown. The standard descendant adds an empty panel above a bar whose OK and Cancel
 * are wired to accept and reject.
 */
#include "gui/cmDialog.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "Converter/Core/dmProject.h"
#include "gui/cmForm.h"

namespace qvx::gui {

TCommonDialog::TCommonDialog(QWidget* Parent) : QDialog(Parent)
{
  resize(ScaleByDPI(362), ScaleByDPI(284));
  SetFormFont(*this);
}

TCommonStandardDialog::TCommonStandardDialog(QWidget* Parent) : TCommonDialog(Parent)
{
  setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
  setSizeGripEnabled(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  pnBkgnd = new QWidget(this);
  layout->addWidget(pnBkgnd, 1);
  pnBottom = new QWidget(this);
  pnBottom->setFixedHeight(41);
  layout->addWidget(pnBottom);
  auto* buttons = new QHBoxLayout(pnBottom);
  buttons->addStretch(1);
  btnOk = new QPushButton(QStringLiteral("&OK"), pnBottom);
  btnOk->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("&Cancel"), pnBottom);
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);
  connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Descendants add their controls after this class's constructor has run, so translation waits for
// the first show. FTranslated keeps later shows from repeating it.
void TCommonDialog::showEvent(QShowEvent* Event)
{
  TranslateOnFirstShow(*this, FTranslated);
  QDialog::showEvent(Event);
}

}  // namespace qvx::gui
