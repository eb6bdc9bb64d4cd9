#pragma once
// The hooks of events 1 (a message about the current file: skip it or cancel
// the run) and 10 (a task dialog whose verification box stops the question
// being asked again in the same converter run).
#include <set>

#include "Converter/Core/GUIMan.h"
#include "Converter/Core/cmTask.h"
#include "platform/ui/uiTaskDialog.h"

namespace qvx::gui {

// Event 10's record with the dialog to show.
struct TGUITaskDialogConfigData final : TGUITaskDialogData {
  TTaskDialogConfig Config;
};

TTaskDialogIcon TaskDialogIcon(TMsgDlgType MessageType);

class TGUIMessage final : public IGUIObject {
public:
  // crSkip when OK was pressed, else crCancel.
  std::int32_t Execute(void* Sender, TGUIEventData* Data) override;
};

// The questions whose verification box was ticked, for one converter run.
class TRememberedAnswers {
public:
  // Whether ID was remembered in Run; a run other than the last empties the set first.
  bool Contains(const void* Run, const RawByteString& ID);
  void Add(const RawByteString& ID) { FIDs.insert(ID); }

private:
  const void* FRun = nullptr;
  std::set<RawByteString> FIDs;
};

class TGUITaskDialog final : public IGUIObject {
public:
  // Sender: the task that asks (its converter is the run); the answer is in Button; result 0.
  std::int32_t Execute(void* Sender, TGUIEventData* Data) override;
};

// The process's remembered answers of event 10.
TRememberedAnswers& RememberedTaskAnswers();

void RegisterMessageHooks();

}  // namespace qvx::gui
