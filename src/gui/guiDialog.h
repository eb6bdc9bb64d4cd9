#pragma once
// The base of the GUI-hook dialogs: a conversion task's question answered by a
// modal dialog. A dialog with a close button closes itself when left alone
// (TCloseCountdown on the project's timers).
#include <QDialog>
#include <memory>

#include "Converter/Core/GUIMan.h"

class QAbstractButton;

namespace qvx {
class TCloseCountdown;
}

namespace qvx::gui {

class TCustomGUIDialog : public QDialog, public IGUIObject {
public:
  TCustomGUIDialog();
  ~TCustomGUIDialog() override;

  // Run's answer reduced to 0...127.
  std::int32_t Execute(void* Sender, TGUIEventData* Data) override;
  // The button the countdown presses; set during Execute, the countdown starts at once.
  void SetCloseButton(QAbstractButton* Button);

protected:
  virtual std::int32_t Run(void* Sender, TGUIEventData* Data) = 0;
  void showEvent(QShowEvent* Event) override;

private:
  void StartCountdown();

  QAbstractButton* FCloseButton = nullptr;
  std::unique_ptr<TCloseCountdown> FCountdown;
  bool FInExecute = false;
  bool FTranslated = false;
};

}  // namespace qvx::gui
