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

// The standard buttons, one bit each; they appear in bit order.
enum TMsgDlgBtn : unsigned {
  mbYes = 1u << 0,
  mbNo = 1u << 1,
  mbOK = 1u << 2,
  mbCancel = 1u << 3,
  mbAbort = 1u << 4,
  mbRetry = 1u << 5,
  mbIgnore = 1u << 6,
  mbAll = 1u << 7,
  mbNoToAll = 1u << 8,
  mbYesToAll = 1u << 9,
  mbHelp = 1u << 10,
  mbClose = 1u << 11,
};
using TMsgDlgButtons = unsigned;

// What a dialog answers: the pressed button's result; custom buttons answer
// mrFirstCustom, mrFirstCustom + 1, ... in order.
enum TModalResult : int {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7,
  mrClose = 8,
  mrFirstCustom = 9,
  mrAll = 12,
  mrNoToAll = 13,
  mrYesToAll = 14,
};

class TSpTBXDialog : public QDialog {
public:
  TSpTBXDialog();

  // Lays the dialog out for Msg (lines broken by CR LF) with the standard
  // Buttons and CustomButtons[0..CustomCount] (CustomCount -1: none).
  void Prepare(const String& Msg, TMsgDlgButtons Buttons, int CustomCount, const TStringList& CustomButtons,
               TMsgDlgType DlgType);
  // Prepare, then shows the dialog modally; the result is the pressed button's.
  int MessageDlg(const String& Msg, TMsgDlgButtons Buttons, int CustomCount, const TStringList& CustomButtons,
                 TMsgDlgType DlgType);

  QLabel& Message() const { return *lbMessage; }

protected:
  void keyPressEvent(QKeyEvent* Event) override;
  void reject() override;

private:
  QPushButton* AddButton(const String& Caption, int Result, int Width);
  void LayOut();

  QLabel* imgType;
  QLabel* lbMessage;
  std::vector<QPushButton*> FButtons;
  QPushButton* FCancelButton = nullptr;
};

// The translation of Text with every "/n" made a line break (CR LF).
String ConvertMessageLineBreaks(const String& Text);
// Format with each "%s" replaced by the next of Args ("%%" is "%"); a format
// that does not match its arguments raises EConvertError.
String FormatMessage(const String& Format, const TStringList& Args);

// With no Args the text is not formatted. A format error propagates.
int ShowMessageDialogFmt(const String& Format, const TStringList& Args, TMsgDlgType DlgType, TMsgDlgButtons Buttons);
// When the translated format does not match Args, the English one is formatted.
int ShowMessageDialogCustom(const String& Format, const TStringList& Args, TMsgDlgButtons Buttons, TMsgDlgType DlgType,
                            const TStringList& CustomButtons);

// Makes this dialog the project's message dialog (ShowTypedMessage, one OK
// button) and question dialog (ShowMessageDialogCustom of dmProject).
void InstallMessageDialogs();

}  // namespace qvx::gui
