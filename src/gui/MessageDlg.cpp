/*
 * Builds a modal message box without Qt layouts and turns the pressed button into a TDialogResult.
 * The two ShowMessageDialog functions translate the text, break its lines, fill in any arguments
 * and hand it to ShowDialog, which makes a new dialog for it. Prepare adds the buttons, settles
 * which ones Enter and Escape stand for, and lets LayOut size the window around them. Clicks and
 * Escape end in DoneWith, whose value DialogResult reads back after exec. InstallMessageDialogs
 * connects all this to the project's handlers and converts between the two sets of buttons and
 * results.
 */
#include "gui/MessageDlg.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include "Common/xToken.h"
#include "platform/ui/uiQtString.h"
#include "platform/ui/uiTranslate.h"

namespace qvx::gui {

namespace {

// Result is what a click ends the dialog with, so Help closes it too, answering None. Caption is
// the English text that Prepare passes to TranslateText.
struct TButtonInfo {
  TDialogButton Button;
  const char16_t* Caption;
  TDialogResult Result;
};

// In bit order of TDialogButton.
constexpr TButtonInfo kButtons[] = {
    {TDialogButton::Yes, u"Yes", TDialogResult::Yes},
    {TDialogButton::No, u"No", TDialogResult::No},
    {TDialogButton::OK, u"OK", TDialogResult::Ok},
    {TDialogButton::Cancel, u"Cancel", TDialogResult::Cancel},
    {TDialogButton::Abort, u"Abort", TDialogResult::Abort},
    {TDialogButton::Retry, u"Retry", TDialogResult::Retry},
    {TDialogButton::Ignore, u"Ignore", TDialogResult::Ignore},
    {TDialogButton::All, u"All", TDialogResult::All},
    {TDialogButton::NoToAll, u"No to All", TDialogResult::NoToAll},
    {TDialogButton::YesToAll, u"Yes to All", TDialogResult::YesToAll},
    {TDialogButton::Help, u"Help", TDialogResult::None},
    {TDialogButton::Close, u"Close", TDialogResult::Close},
};

const char16_t* DialogCaption(TMsgDlgType DlgType)
{
  switch (DlgType) {
    case mtWarning: return u"Warning";
    case mtError: return u"Error";
    case mtInformation: return u"Information";
    case mtConfirmation: return u"Confirmation";
    case mtCustom: break;
  }
  return u"";
}

// The type picture from Qt's own images; a custom dialog has none.
QPixmap DialogPicture(const QStyle& Style, TMsgDlgType DlgType)
{
  const int size = ScaleByDPI(48);
  switch (DlgType) {
    case mtWarning: return Style.standardIcon(QStyle::SP_MessageBoxWarning).pixmap(size);
    case mtError: return Style.standardIcon(QStyle::SP_MessageBoxCritical).pixmap(size);
    case mtInformation: return Style.standardIcon(QStyle::SP_MessageBoxInformation).pixmap(size);
    case mtConfirmation: return Style.standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(size);
    case mtCustom: break;
  }
  return {};
}

}  // namespace

// The result travels as QDialog's plain int, so DialogResult can cast it back once the dialog has
// closed.
void DoneWith(QDialog& Dialog, TDialogResult Result)
{
  Dialog.done(static_cast<int>(Result));
}

TDialogResult DialogResult(const QDialog& Dialog)
{
  return static_cast<TDialogResult>(Dialog.result());
}

// Sets the starting geometry, 313 by 129 before scaling, which LayOut reads back and enlarges to
// fit the message and buttons.
TSpTBXDialog::TSpTBXDialog()
{
  setWindowTitle(QStringLiteral("Warning"));
  imgType = new QLabel(this);
  imgType->setGeometry(ScaleByDPI(25), ScaleByDPI(25), ScaleByDPI(50), ScaleByDPI(50));
  lbMessage = new QLabel(this);
  lbMessage->setObjectName(QStringLiteral("lbMessage"));
  lbMessage->setWordWrap(true);
  // Plain text shows a message containing something like "<b>" literally instead of as markup.
  lbMessage->setTextFormat(Qt::PlainText);
  lbMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  lbMessage->setGeometry(ScaleByDPI(105), ScaleByDPI(17), ScaleByDPI(198), ScaleByDPI(67));
  // The label's right margin and the row of buttons below it.
  resize(ScaleByDPI(105 + 198 + 10), ScaleByDPI(17 + 67 + 10 + 25 + 10));
}

// Call it once per dialog: the buttons are appended, and those of an earlier call would stay.
void TSpTBXDialog::Prepare(const String& Msg, TDialogButtons Buttons, int CustomCount, const TStringList& CustomButtons,
                           TMsgDlgType DlgType)
{
  setWindowTitle(ToQString(TranslateText(DialogCaption(DlgType))));
  lbMessage->setText(ToQString(ReplaceAllText(Msg, u"\r\n", u"\n")));
  imgType->setPixmap(DialogPicture(*style(), DlgType));

  const int width = ScaleByDPI(75);
  QPushButton* focus = nullptr;
  for (const TButtonInfo& info : kButtons) {
    if (!Buttons.Contains(info.Button)) continue;
    QPushButton* button = AddButton(TranslateText(info.Caption), info.Result, width);
    // No comes before Cancel in kButtons, so a Cancel found later replaces it; with just Yes and
    // No, Escape answers No.
    const TDialogButton kind = info.Button;
    // Of No and Cancel, Escape answers Cancel: it never agrees to anything.
    if (kind == TDialogButton::Cancel || (kind == TDialogButton::No && !FCancelButton)) {
      FCancelButton = button;
      FCancelResult = info.Result;
    }
    // The first of Yes and OK in table order becomes the default, so Yes wins when both are
    // present.
    if ((kind == TDialogButton::Yes || kind == TDialogButton::OK) && !focus) focus = button;
  }
  // CustomCount is the index of the last button, not a count; it is capped at the end of the list,
  // and -1 skips the loop.
  const int last = std::min(CustomCount, static_cast<int>(CustomButtons.size()) - 1);
  for (int i = 0; i <= last; ++i) {
    const QString caption = ToQString(CustomButtons[i]);
    const int captionWidth = fontMetrics().horizontalAdvance(caption);
    // With a standard width of 75, a caption 60 wide keeps 75, while one 80 wide gets 96.
    AddButton(CustomButtons[i], CustomDialogResult(i), captionWidth > width - 8 ? captionWidth + 16 : width);
  }
  // A lone button, standard or custom, takes both Enter and Escape, so Escape on a single OK
  // answers Ok.
  if (FButtons.size() == 1) {
    focus = FButtons.front();
    FCancelButton = focus;
    FCancelResult = FButtonResults.front();
  }
  if (focus) {
    focus->setDefault(true);
    focus->setFocus();
  }
  // Must come last, as it measures the finished text and all the buttons.
  LayOut();
}

// FButtons and FButtonResults grow together, so an index means the same button in both. The dialog
// is the parent and owns the button.
QPushButton* TSpTBXDialog::AddButton(const String& Caption, TDialogResult Result, int Width)
{
  auto* button = new QPushButton(ToQString(Caption), this);
  button->resize(Width, ScaleByDPI(25));
  connect(button, &QPushButton::clicked, this, [this, Result] { DoneWith(*this, Result); });
  FButtons.push_back(button);
  FButtonResults.push_back(Result);
  return button;
}

void TSpTBXDialog::LayOut()
{
  const int gap = ScaleByDPI(10);
  const int count = static_cast<int>(FButtons.size());
  int buttonsWidth = 0;
  for (const QPushButton* button : FButtons) buttonsWidth += button->width();

  const QFontMetrics metrics = lbMessage->fontMetrics();
  const QString text = lbMessage->text();
  QRect label = lbMessage->geometry();
  const QScreen* screen = this->screen();
  const int widest = screen ? screen->geometry().width() * 3 / 4 : std::numeric_limits<int>::max();
  const int singleLine = metrics.boundingRect(QRect(), 0, text).width();
  // Wide enough for the longest unwrapped line and for the button row, but at most three quarters
  // of the screen; beyond that the text wraps.
  int clientWidth = std::min(widest, std::max({singleLine + label.left() + gap, buttonsWidth + gap * (count + 1), width()}));
  int clientHeight = height();
  label.setWidth(clientWidth - gap - label.left());

  const QRect needed = metrics.boundingRect(QRect(0, 0, label.width(), std::numeric_limits<int>::max() / 2),
                                            Qt::TextWordWrap, text);
  // The window grows by what the label lacks: text 100 high in a label of 67 adds 33 to both.
  if (needed.height() > label.height()) {
    clientHeight += needed.height() - label.height();
    label.setHeight(needed.height());
  }
  // A word too long to wrap can still exceed the label, and then widens the window even past the
  // screen limit above.
  if (needed.width() > label.width()) {
    clientWidth += needed.width() - label.width();
    label.setWidth(needed.width());
  }
  lbMessage->setGeometry(label);
  setFixedSize(clientWidth, clientHeight);

  // Centres the row: two buttons of 75 with a gap of 10 in a window of 313 start at 76 and 161.
  int left = (clientWidth - buttonsWidth - gap * (count - 1)) / 2;
  const int top = clientHeight - ScaleByDPI(25) - gap;
  for (QPushButton* button : FButtons) {
    button->move(left, top);
    left += button->width() + gap;
  }
}

TDialogResult TSpTBXDialog::MessageDlg(const String& Msg, TDialogButtons Buttons, int CustomCount,
                                       const TStringList& CustomButtons, TMsgDlgType DlgType)
{
  Prepare(Msg, Buttons, CustomCount, CustomButtons, DlgType);
  exec();
  return DialogResult(*this);
}

void TSpTBXDialog::keyPressEvent(QKeyEvent* Event)
{
  if (Event->modifiers() == Qt::ControlModifier && (Event->key() == Qt::Key_C || Event->key() == Qt::Key_Insert)) {
    QGuiApplication::clipboard()->setText(lbMessage->text());
    return;
  }
  // Escape answers the cancel button, and does nothing when there is none.
  if (Event->key() == Qt::Key_Escape && !FCancelButton) return;
  // The base class presses the default button on Enter and calls reject() on Escape.
  QDialog::keyPressEvent(Event);
}

// QDialog's own reject would end with 0, which is None here; closing a dialog that has no cancel
// button answers Cancel instead.
void TSpTBXDialog::reject()
{
  DoneWith(*this, FCancelButton ? FCancelResult : TDialogResult::Cancel);
}

// Translation comes first because the lookup needs the text with its "/n" still in place.
String ConvertMessageLineBreaks(const String& Text)
{
  return ReplaceAllText(TranslateText(Text), u"/n", u"\r\n");
}

String FormatMessage(const String& Format, const TStringList& Args)
{
  String result;
  std::size_t next = 0;
  for (std::size_t i = 0; i < Format.size(); ++i) {
    if (Format[i] != u'%') {
      result += Format[i];
      continue;
    }
    // Steps over the letter after "%" as well. A "%" at the very end yields a null character and
    // so raises, as does a "%s" with no argument left; surplus arguments are ignored.
    const char16_t kind = i + 1 < Format.size() ? Format[++i] : u'\0';
    if (kind == u'%')
      result += u'%';
    else if (kind == u's' && next < Args.size())
      result += Args[next++];
    else
      throw EConvertError(u"Format '" + Format + u"' invalid or incompatible with argument");
  }
  return result;
}

namespace {

TDialogResult ShowDialog(const String& Text, TDialogButtons Buttons, const TStringList& CustomButtons, TMsgDlgType DlgType)
{
  TSpTBXDialog dialog;
  // Passes the last index, so an empty list gives -1, meaning no custom buttons.
  return dialog.MessageDlg(Text, Buttons, static_cast<int>(CustomButtons.size()) - 1, CustomButtons, DlgType);
}

}  // namespace

TDialogResult ShowMessageDialogFmt(const String& Format, const TStringList& Args, TMsgDlgType DlgType,
                                   TDialogButtons Buttons)
{
  // Line breaks are made before the arguments go in, so a path such as "docs/notes" given as an
  // argument stays whole.
  const String text = ConvertMessageLineBreaks(Format);
  return ShowDialog(Args.empty() ? text : FormatMessage(text, Args), Buttons, {}, DlgType);
}

TDialogResult ShowMessageDialogCustom(const String& Format, const TStringList& Args, TDialogButtons Buttons,
                                      TMsgDlgType DlgType, const TStringList& CustomButtons)
{
  String text = ConvertMessageLineBreaks(Format);
  if (!Args.empty()) {
    try {
      text = FormatMessage(text, Args);
    } catch (const EConvertError&) {
      // If the untranslated format does not match either, this second error reaches the caller.
      text = FormatMessage(ReplaceAllText(Format, u"/n", u"\r\n"), Args);
    }
  }
  return ShowDialog(text, Buttons, CustomButtons, DlgType);
}

void InstallMessageDialogs()
{
  SetShowMessageHandler(
      [](const String& Text, TMsgDlgType DlgType) { ShowDialog(ConvertMessageLineBreaks(Text), TDialogButton::OK, {}, DlgType); });
  SetMessageDialogHandler([](const String& Text, TMsgDlgType DlgType, qvx::TMsgDlgButtons Buttons,
                             const TStringList& CustomButtons) {
    // The project's questions know fewer buttons and answer in their own terms.
    static constexpr std::pair<unsigned, TDialogButton> kMap[] = {
        {qvx::mbYes, TDialogButton::Yes},       {qvx::mbNo, TDialogButton::No},
        {qvx::mbCancel, TDialogButton::Cancel}, {qvx::mbIgnore, TDialogButton::Ignore},
        {qvx::mbNoToAll, TDialogButton::NoToAll}, {qvx::mbYesToAll, TDialogButton::YesToAll}};
    TDialogButtons buttons;
    // Bits of Buttons that kMap lacks add no button.
    for (const auto& [core, ours] : kMap)
      if (Buttons & core) buttons = buttons | ours;
    switch (ShowMessageDialogCustom(Text, {}, buttons, DlgType, CustomButtons)) {
      case TDialogResult::Yes: return qvx::mrYes;
      case TDialogResult::No: return qvx::mrNo;
      case TDialogResult::Cancel: return qvx::mrCancel;
      case TDialogResult::Ignore: return qvx::mrIgnore;
      case TDialogResult::NoToAll: return qvx::mrNoToAll;
      case TDialogResult::YesToAll: return qvx::mrYesToAll;
      case TDialogResult::FirstCustom: return qvx::mrCustom;
      // Results with no counterpart, such as those of custom buttons after the first, become
      // mrNone.
      default: return qvx::mrNone;
    }
  });
}

}  // namespace qvx::gui
