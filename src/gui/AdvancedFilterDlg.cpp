/*
 * Edits a caller's TFilterProperties through six fields. The constructor copies the filter into
 * the editors, and accept() copies the editors back, so the filter stays untouched while the
 * dialog is open and after a cancel. The dialog holds only a reference, so the filter must outlive
 * it.
 */
#include "gui/AdvancedFilterDlg.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "Converter/Core/dmProject.h"
#include "platform/ui/uiDateEdit.h"
#include "platform/ui/uiQtString.h"

namespace qvx::gui {

namespace {

// First and Second arrive without a parent. Adding them to the form layout hands them to the group
// box, which later deletes them.
QGroupBox* NewGroup(const char* Caption, const char* FirstLabel, QWidget* First, const char* SecondLabel,
                    QWidget* Second)
{
  auto* group = new QGroupBox(QString::fromLatin1(Caption));
  auto* form = new QFormLayout(group);
  form->addRow(QString::fromLatin1(FirstLabel), First);
  form->addRow(QString::fromLatin1(SecondLabel), Second);
  return group;
}

}  // namespace

TAdvancedFilterDialog::TAdvancedFilterDialog(TFilterProperties& Filter, QWidget* Parent)
    : TCommonDialog(Parent),
      edFileNameContains(new QLineEdit),
      edFileNameNotContains(new QLineEdit),
      edSizeMore(new QLineEdit),
      edSizeLess(new QLineEdit),
      edDateNewer(new TOptionalDateEdit),
      edDateOlder(new TOptionalDateEdit),
      btnClear(new QPushButton(QStringLiteral("Clear"))),
      bnOK(new QPushButton(QStringLiteral("&OK"))),
      bnCancel(new QPushButton(QStringLiteral("&Cancel"))),
      FFilter(Filter)
{
  setWindowTitle(QStringLiteral("Advanced Filter"));
  resize(ScaleByDPI(296), ScaleByDPI(364));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnClear);
  buttons->addStretch();
  buttons->addWidget(bnOK);
  buttons->addWidget(bnCancel);
  // Making the layout on the dialog gives it ownership of the groups and buttons added below.
  auto* client = new QVBoxLayout(this);
  client->addWidget(NewGroup("Use only files with name", "Contain", edFileNameContains, "Does not contain",
                             edFileNameNotContains));
  client->addWidget(NewGroup("Use only files with size", "More than", edSizeMore, "Less than", edSizeLess));
  client->addWidget(NewGroup("Use only files with date", "Newer than", edDateNewer, "Older than", edDateOlder));
  client->addStretch();
  client->addLayout(buttons);
  bnOK->setDefault(true);
  connect(btnClear, &QPushButton::clicked, this, [this] { ClearClick(); });
  // accept is virtual, so the click reaches the override in this class, which stores the values
  // before closing.
  connect(bnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(bnCancel, &QPushButton::clicked, this, &QDialog::reject);

  // Sizes are shown as the text they are stored as; nothing is parsed or checked here.
  edFileNameContains->setText(ToQString(Filter.NameContains));
  edFileNameNotContains->setText(ToQString(Filter.NameNotContains));
  edSizeMore->setText(ToQString(Filter.SizeMoreThan));
  edSizeLess->setText(ToQString(Filter.SizeLessThan));
  edDateNewer->SetValue(Filter.DateNewerThan);
  edDateOlder->SetValue(Filter.DateOlderThan);
}

// No copying is needed after exec(): by the time it returns Accepted, accept() has already written
// to Filter.
bool TAdvancedFilterDialog::Open(TFilterProperties& Filter)
{
  TAdvancedFilterDialog dialog(Filter);
  return dialog.exec() == QDialog::Accepted;
}

// Empties the editors only. The filter itself changes when OK is pressed, so a cancel after Clear
// keeps the old conditions.
void TAdvancedFilterDialog::ClearClick()
{
  edDateNewer->Clear();
  edDateOlder->Clear();
  edFileNameContains->clear();
  edFileNameNotContains->clear();
  edSizeMore->clear();
  edSizeLess->clear();
}

// Every field is written, empty ones included, which is how a cleared condition reaches the
// filter. The base call comes last because it ends the dialog.
void TAdvancedFilterDialog::accept()
{
  FFilter.NameContains = FromQString(edFileNameContains->text());
  FFilter.NameNotContains = FromQString(edFileNameNotContains->text());
  FFilter.SizeMoreThan = FromQString(edSizeMore->text());
  FFilter.SizeLessThan = FromQString(edSizeLess->text());
  FFilter.DateNewerThan = edDateNewer->Value();
  FFilter.DateOlderThan = edDateOlder->Value();
  TCommonDialog::accept();
}

}  // namespace qvx::gui
