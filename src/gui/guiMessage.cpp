#include "gui/guiMessage.h"

#include "Converter/Core/dmProject.h"
#include "platform/ui/uiTranslate.h"

namespace qvx::gui {

TTaskDialogIcon TaskDialogIcon(TMsgDlgType MessageType)
{
  switch (MessageType) {
    case mtWarning: return tdiWarning;
    case mtError: return tdiError;
    case mtInformation: return tdiInformation;
    case mtConfirmation: return tdiQuestion;
    case mtCustom: break;
  }
  return tdiNone;
}

std::int32_t TGUIMessage::Execute(void*, TGUIEventData* Data)
{
  const auto& data = dynamic_cast<const TGUIMessageData&>(*Data);
  TTaskDialogConfig config;
  config.Content = TranslateText(data.Message);
  config.CommonButtons = tdcbfOkButton | tdcbfCancelButton;
  config.Icon = TaskDialogIcon(data.MessageType);
  TTaskDialog dialog(config, GlobalTimers);
  return dialog.exec() == idTaskOk ? crSkip : crCancel;
}

bool TRememberedAnswers::Contains(const void* Run, const RawByteString& ID)
{
  if (Run != FRun) {
    FIDs.clear();
    FRun = Run;
  }
  return FIDs.contains(ID);
}

TRememberedAnswers& RememberedTaskAnswers()
{
  static TRememberedAnswers answers;
  return answers;
}

std::int32_t TGUITaskDialog::Execute(void* Sender, TGUIEventData* Data)
{
  auto& data = dynamic_cast<TGUITaskDialogConfigData&>(*Data);
  const void* run = Sender ? static_cast<TCustomTask*>(Sender)->Converter() : nullptr;
  if (!data.Config.VerificationText.empty() && RememberedTaskAnswers().Contains(run, data.ID)) {
    data.Button = idTaskOk;
    return 0;
  }
  TTaskDialogConfig config = data.Config;
  config.CommonButtons &= tdcbfOkButton | tdcbfCancelButton;
  config.Icon = TaskDialogIcon(data.MessageType);
  TTaskDialog dialog(config, GlobalTimers);
  data.Button = dialog.exec();
  if (dialog.VerificationChecked() && !data.ID.empty()) RememberedTaskAnswers().Add(data.ID);
  return 0;
}

void RegisterMessageHooks()
{
  GUIObjectManager().RegisterGUI(gtMessage, ClassReference<TGUIMessage, IGUIObject>(u"TGUIMessage"));
  GUIObjectManager().RegisterGUI(gtTaskDialog, ClassReference<TGUITaskDialog, IGUIObject>(u"TGUITaskDialog"));
}

}  // namespace qvx::gui
