#pragma once
// The task controller of a run the user watches: it asks through the program's
// question dialog and hands every other event to the GUI hook registered for
// its number. Its "to all" and auto-rename choices last until the run ends.
// Dialogs are modal, so it is called on the window thread.
#include "Converter/Core/cmTaskController.h"

namespace qvx {

class TGUITaskController : public TCustomTaskController {
public:
  using TCustomTaskController::TCustomTaskController;

  // ffoOverwrite also overwrites every later output without asking; ffoRename
  // also renames every later output.
  void SetForce(TForceFileOpearation Value) override;
  // "File %s already exists/nOverwrite?" with Yes, No, Cancel, No to all, Yes to
  // all and "Auto rename".
  void AskOverwrite(void* Sender, String& FileName, TConvertResult& CheckResult) override;
  // "File %s not found" with Cancel and Ignore.
  void FileNotFound(void* Sender, String& FileName, TConvertResult& CheckResult) override;
  // Logs like the base controller, then answers what the event's hook answers
  // (crCancel when no hook is registered).
  void CustomEvent(void* Sender, std::int32_t GUIObjectType, TConvertResult& CheckResult,
                   TGUIEventData* Data) override;

private:
  bool FOverwriteAll = false;
  bool FAutoRename = false;
  TConvertResult FLastCheckResult = crOK;  // repeated while FOverwriteAll is set
};

}  // namespace qvx
