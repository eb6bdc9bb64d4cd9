#pragma once
// The program's message dialog (a type picture, the message and a row of
// buttons) and the routines that show it modally. The window layer installs
// them as the project's message and question dialogs (InstallMessageDialogs).
#include <QDialog>
#include <vector>

#include "Converter/Core/dmProject.h"

class QLabel;
class QPushButton;

namespace qvx::gui {

// The dialog's standard buttons, one bit each; they appear in bit order. Scoped,
// as are the results, because the project's question dialog (dmProject) has
// buttons and results of the same names with other values.
enum class TDialogButton : unsigned {
  Yes = 1u << 0,
  No = 1u << 1,
  OK = 1u << 2,
  Cancel = 1u << 3,
  Abort = 1u << 4,
  Retry = 1u << 5,
  Ignore = 1u << 6,
  All = 1u << 7,
  NoToAll = 1u << 8,
  YesToAll = 1u << 9,
  Help = 1u << 10,
  Close = 1u << 11,
};

// A set of standard buttons.
class TDialogButtons {
public:
  constexpr TDialogButtons() = default;
  constexpr TDialogButtons(TDialogButton Button) : FBits(static_cast<unsigned>(Button)) {}
  constexpr bool Contains(TDialogButton Button) const { return (FBits & static_cast<unsigned>(Button)) != 0; }
  constexpr TDialogButtons operator|(TDialogButtons Other) const { return FromBits(FBits | Other.FBits); }
  static constexpr TDialogButtons FromBits(unsigned Bits)
  {
    TDialogButtons buttons;
    buttons.FBits = Bits;
    return buttons;
  }

private:
  unsigned FBits = 0;
};

constexpr TDialogButtons operator|(TDialogButton A, TDialogButton B)
{
  return TDialogButtons(A) | B;
}

// What a dialog answers (QDialog's result): the pressed button's result;
// custom buttons answer FirstCustom, FirstCustom + 1, ... in order.
enum class TDialogResult : int {
  None = 0,
  Ok = 1,
  Cancel = 2,
  Abort = 3,
  Retry = 4,
  Ignore = 5,
  Yes = 6,
  No = 7,
  Close = 8,
  FirstCustom = 9,
  All = 12,
  NoToAll = 13,
  YesToAll = 14,
};

// The result of the custom button at Index (from 0).
constexpr TDialogResult CustomDialogResult(int Index)
{
  return static_cast<TDialogResult>(static_cast<int>(TDialogResult::FirstCustom) + Index);
}

// Ends Dialog with Result.
void DoneWith(QDialog& Dialog, TDialogResult Result);
// The result Dialog ended with.
TDialogResult DialogResult(const QDialog& Dialog);

class TSpTBXDialog : public QDialog {
public:
  TSpTBXDialog();

  // Lays the dialog out for Msg (lines broken by CR LF) with the standard
  // Buttons and CustomButtons[0..CustomCount] (CustomCount -1: none).
  void Prepare(const String& Msg, TDialogButtons Buttons, int CustomCount, const TStringList& CustomButtons,
               TMsgDlgType DlgType);
  // Prepare, then shows the dialog modally; the result is the pressed button's.
  TDialogResult MessageDlg(const String& Msg, TDialogButtons Buttons, int CustomCount, const TStringList& CustomButtons,
                 TMsgDlgType DlgType);

  QLabel& Message() const { return *lbMessage; }

protected:
  void keyPressEvent(QKeyEvent* Event) override;
  void reject() override;

private:
  QPushButton* AddButton(const String& Caption, TDialogResult Result, int Width);
  void LayOut();

  QLabel* imgType;
  QLabel* lbMessage;
  std::vector<QPushButton*> FButtons;
  std::vector<TDialogResult> FButtonResults;  // of FButtons, in order
  QPushButton* FCancelButton = nullptr;
  TDialogResult FCancelResult = TDialogResult::Cancel;
};

// The translation of Text with every "/n" made a line break (CR LF).
String ConvertMessageLineBreaks(const String& Text);
// Format with each "%s" replaced by the next of Args ("%%" is "%"); a format
// that does not match its arguments raises EConvertError.
String FormatMessage(const String& Format, const TStringList& Args);

// With no Args the text is not formatted. A format error propagates.
TDialogResult ShowMessageDialogFmt(const String& Format, const TStringList& Args, TMsgDlgType DlgType, TDialogButtons Buttons);
// When the translated format does not match Args, the English one is formatted.
TDialogResult ShowMessageDialogCustom(const String& Format, const TStringList& Args, TDialogButtons Buttons, TMsgDlgType DlgType,
                            const TStringList& CustomButtons);

// Makes this dialog the project's message dialog (ShowTypedMessage, one OK
// button) and question dialog (ShowMessageDialogCustom of dmProject).
void InstallMessageDialogs();

}  // namespace qvx::gui
