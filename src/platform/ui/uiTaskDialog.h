#pragma once
// The task dialog: a main instruction, content, the caller's own buttons (or
// command links), OK and Cancel, a verification box and expandable details.
// It answers the identifier of the pressed button: 1 OK, 2 Cancel (also
// Escape and the close box), 100, 101, ... the own buttons in order.
#include <QDialog>
#include <memory>

#include "Common/TimersIntf.h"
#include "Common/xTypes.h"

class QCheckBox;
class QLabel;

namespace qvx {

class TCloseCountdown;

constexpr int idTaskOk = 1;
constexpr int idTaskCancel = 2;
constexpr int idTaskFirstOwnButton = 100;

// Common buttons and flags, with the values of the configuration they stand for.
enum TTaskDialogCommonButton : unsigned { tdcbfOkButton = 0x0001, tdcbfCancelButton = 0x0008 };
enum TTaskDialogFlag : unsigned { tdfUseCommandLinks = 0x0010, tdfVerificationFlagChecked = 0x0100 };

enum TTaskDialogIcon { tdiNone, tdiWarning, tdiError, tdiInformation, tdiQuestion };

struct TTaskDialogConfig {
  String WindowTitle;  // empty: the active window's caption, else the application's name
  String MainInstruction;
  String Content;
  TStringList Buttons;          // the dialog's own buttons
  unsigned CommonButtons = 0;   // TTaskDialogCommonButton values
  unsigned Flags = 0;           // TTaskDialogFlag values
  String VerificationText;      // empty: no verification box
  String ExpandedInformation;   // empty: no details
  String ExpandedControlText;   // the details button's caption
  TTaskDialogIcon Icon = tdiNone;
};

class TTaskDialog : public QDialog {
public:
  // With Timers, OK presses itself when the dialog is left alone (TCloseCountdown).
  TTaskDialog(const TTaskDialogConfig& Config, ITimers* Timers);
  ~TTaskDialog() override;

  bool VerificationChecked() const;
  QCheckBox* Verification() const { return FVerification; }

protected:
  void reject() override;

private:
  QCheckBox* FVerification = nullptr;
  std::unique_ptr<TCloseCountdown> FCountdown;
};

}  // namespace qvx
