#pragma once
// The GUI-hook registry: a running task asks a question of the user by event
// number (show a message, rename a file, show a task dialog, list mail errors);
// the window layer registers the class that answers each number.
#include <cstdint>
#include <utility>
#include <vector>

#include "Converter/Core/ClassMan.h"

namespace qvx {

// The data record of one GUI event; each hook casts it to its event's record type.
class TGUIEventData {
public:
  virtual ~TGUIEventData() = default;
};

class IGUIObject {
public:
  static constexpr char16_t IID[] = u"{9B65B1CE-46A2-4FEE-8AC0-FB259B7C0C44}";
  virtual ~IGUIObject() = default;
  // The answer, read as a convert result by the task controllers.
  virtual std::int32_t Execute(void* Sender, TGUIEventData* Data) = 0;
};

using TGUIObjectClass = TClassOf<IGUIObject>;

class TGUIObjectManager {
public:
  // Pairs keep their registration order; for a number registered twice the first wins.
  void RegisterGUI(std::int32_t EventNumber, const TGUIObjectClass& cls);
  // Makes the hook of EventNumber for this one event and answers its Execute;
  // 1 when no hook is registered for the number.
  std::int32_t ExecuteEvent(void* Sender, std::int32_t EventNumber, TGUIEventData* Data) const;

private:
  std::vector<std::pair<std::int32_t, const TGUIObjectClass*>> FList;
};

TGUIObjectManager& GUIObjectManager();

}  // namespace qvx
