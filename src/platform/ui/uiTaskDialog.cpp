/*
 * Builds a dialog in its constructor from one configuration and reports the answer through the
 * result code of done(). The answering buttons and reject() each pass their own identifier, so
 * exec() returns that number directly. The contents run from top to bottom: icon beside the texts,
 * details, verification box, button row. The countdown is started last because it needs the
 * finished OK button.
 */
#include "platform/ui/uiTaskDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QCommandLinkButton>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/ui/uiCloseCountdown.h"
#include "platform/ui/uiQtString.h"

namespace qvx {

namespace {

QStyle::StandardPixmap IconPixmap(TTaskDialogIcon Icon)
{
  switch (Icon) {
    case tdiWarning: return QStyle::SP_MessageBoxWarning;
    case tdiError: return QStyle::SP_MessageBoxCritical;
    case tdiInformation: return QStyle::SP_MessageBoxInformation;
    case tdiQuestion: return QStyle::SP_MessageBoxQuestion;
    case tdiNone: break;
  }
  // Reached for tdiNone, which the constructor filters out before it asks for a pixmap.
  return QStyle::SP_CustomBase;
}

QString DefaultTitle()
{
  if (const QWidget* window = QApplication::activeWindow(); window && !window->windowTitle().isEmpty())
    return window->windowTitle();
  return QGuiApplication::applicationDisplayName();
}

QLabel* TextLabel(const String& Text, QWidget* Parent)
{
  auto* label = new QLabel(ToQString(Text), Parent);
  // Without this, QLabel guesses the format and could show text that looks like markup as rich
  // text.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

}  // namespace

TTaskDialog::TTaskDialog(const TTaskDialogConfig& Config, ITimers* Timers)
{
  setWindowTitle(Config.WindowTitle.empty() ? DefaultTitle() : ToQString(Config.WindowTitle));
  auto* layout = new QVBoxLayout(this);
  auto* head = new QHBoxLayout;
  layout->addLayout(head);
  if (Config.Icon != tdiNone) {
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(IconPixmap(Config.Icon)).pixmap(32));
    head->addWidget(icon, 0, Qt::AlignTop);
  }
  auto* texts = new QVBoxLayout;
  head->addLayout(texts, 1);
  if (!Config.MainInstruction.empty()) {
    QLabel* instruction = TextLabel(Config.MainInstruction, this);
    QFont bold = instruction->font();
    bold.setBold(true);
    instruction->setFont(bold);
    texts->addWidget(instruction);
  }
  if (!Config.Content.empty()) texts->addWidget(TextLabel(Config.Content, this));

  const bool links = Config.Flags & tdfUseCommandLinks;
  auto* buttons = new QDialogButtonBox(this);
  for (std::size_t i = 0; i < Config.Buttons.size(); ++i) {
    // The identifier follows the position in Buttons: the third entry, i = 2, answers 102. The
    // click handler captures it by value, since the loop has long ended when the click comes.
    const int id = idTaskFirstOwnButton + static_cast<int>(i);
    QAbstractButton* button;
    if (links) {
      button = new QCommandLinkButton(ToQString(Config.Buttons[i]), this);
      // Command links stand under the content in the text column; the button row then holds just
      // the common buttons.
      texts->addWidget(button);
    } else {
      button = buttons->addButton(ToQString(Config.Buttons[i]), QDialogButtonBox::ActionRole);
    }
    connect(button, &QAbstractButton::clicked, this, [this, id] { done(id); });
  }
  QPushButton* ok = nullptr;
  if (Config.CommonButtons & tdcbfOkButton) {
    ok = buttons->addButton(QDialogButtonBox::Ok);
    connect(ok, &QPushButton::clicked, this, [this] { done(idTaskOk); });
  }
  if (Config.CommonButtons & tdcbfCancelButton)
    connect(buttons->addButton(QDialogButtonBox::Cancel), &QPushButton::clicked, this, [this] { done(idTaskCancel); });

  if (!Config.ExpandedInformation.empty()) {
    QLabel* details = TextLabel(Config.ExpandedInformation, this);
    details->hide();
    auto* toggle = new QPushButton(
        Config.ExpandedControlText.empty() ? QStringLiteral("Details") : ToQString(Config.ExpandedControlText), this);
    toggle->setCheckable(true);
    // The details start hidden and the toggle starts unchecked, so the two agree from the first
    // click on.
    connect(toggle, &QPushButton::toggled, details, &QLabel::setVisible);
    layout->addWidget(toggle, 0, Qt::AlignLeft);
    layout->addWidget(details);
  }
  if (!Config.VerificationText.empty()) {
    FVerification = new QCheckBox(ToQString(Config.VerificationText), this);
    FVerification->setChecked(Config.Flags & tdfVerificationFlagChecked);
    layout->addWidget(FVerification);
  }
  layout->addWidget(buttons);
  if (ok && Timers) {
    FCountdown = std::make_unique<TCloseCountdown>(*Timers);
    FCountdown->Start(*ok);
  }
}

// Defined here, where TCloseCountdown is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
TTaskDialog::~TTaskDialog() = default;

bool TTaskDialog::VerificationChecked() const
{
  // Without a verification text there is no box, and the answer is false.
  return FVerification && FVerification->isChecked();
}

// QDialog's own reject() would end with 0 (Rejected); this one gives the same answer as the Cancel
// button.
void TTaskDialog::reject()
{
  done(idTaskCancel);
}

}  // namespace qvx
