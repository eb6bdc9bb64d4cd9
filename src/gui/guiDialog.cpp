#include "gui/guiDialog.h"

#include <QAbstractButton>

#include "Converter/Core/dmProject.h"
#include "gui/cmForm.h"
#include "platform/ui/uiCloseCountdown.h"

namespace qvx::gui {

TCustomGUIDialog::TCustomGUIDialog() = default;

TCustomGUIDialog::~TCustomGUIDialog() = default;

std::int32_t TCustomGUIDialog::Execute(void* Sender, TGUIEventData* Data)
{
  struct TInExecute {
    bool& Flag;
    explicit TInExecute(bool& f) : Flag(f) { Flag = true; }
    ~TInExecute() { Flag = false; }
  } inExecute(FInExecute);
  if (FCloseButton) StartCountdown();
  return Run(Sender, Data) & 127;
}

void TCustomGUIDialog::SetCloseButton(QAbstractButton* Button)
{
  FCloseButton = Button;
  if (FInExecute && FCloseButton) StartCountdown();
}

void TCustomGUIDialog::StartCountdown()
{
  if (!GlobalTimers) return;
  FCountdown = std::make_unique<TCloseCountdown>(*GlobalTimers);
  FCountdown->Start(*FCloseButton);
}

void TCustomGUIDialog::showEvent(QShowEvent* Event)
{
  TranslateOnFirstShow(*this, FTranslated);
  QDialog::showEvent(Event);
}

}  // namespace qvx::gui
