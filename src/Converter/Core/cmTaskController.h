#pragma once
// Task controllers: a running conversion never shows a window itself; every
// question it has (an output exists, a source is missing, a message or dialog
// is due) goes to the controller its converter was given. This controller
// answers without a user: it logs messages to the job and follows a fixed
// force mode.
#include <cstdint>
#include <memory>

#include "Converter/Core/cmTask.h"

namespace qvx {

enum TForceFileOpearation { ffoNone, ffoSkip, ffoOverwrite, ffoRename };

class ITaskController {
public:
  static constexpr char16_t IID[] = u"{B8279F27-EE02-497B-BBF2-437725669F76}";
  virtual ~ITaskController() = default;
  // FileName exists: answer whether to overwrite it (crOK), skip or cancel; may
  // give another name.
  virtual void AskOverwrite(void* Sender, String& FileName, TConvertResult& CheckResult) = 0;
  virtual void FileNotFound(void* Sender, String& FileName, TConvertResult& CheckResult) = 0;
  // A GUI event by number with its record.
  virtual void CustomEvent(void* Sender, std::int32_t GUIObjectType, TConvertResult& CheckResult,
                           TGUIEventData* Data) = 0;
};

class TCustomTaskController : public ITaskController {
public:
  // The converter's job receives the logged messages; none logs nothing.
  explicit TCustomTaskController(TCustomConverter* AConverter) : FConverter(AConverter) {}

  virtual void SetForce(TForceFileOpearation Value) { FForce = Value; }
  // Skip with ffoSkip, else overwrite; ffoRename gives the next free name.
  void AskOverwrite(void* Sender, String& FileName, TConvertResult& CheckResult) override;
  // Always crCancel.
  void FileNotFound(void* Sender, String& FileName, TConvertResult& CheckResult) override;
  // A message event goes to the job's log on one line: an error leaves
  // CheckResult as it is, any other kind answers crSkip.
  void CustomEvent(void* Sender, std::int32_t GUIObjectType, TConvertResult& CheckResult,
                   TGUIEventData* Data) override;

protected:
  TCustomConverter* FConverter;  // not owned
  TForceFileOpearation FForce = ffoNone;
};

// FileName with the first free "(N)" between its base name and extension; a
// base already ending in "(N)" with N > 0 counts on from N.
String NextFreeName(const String& FileName);

}  // namespace qvx
