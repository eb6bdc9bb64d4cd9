/*
 * Maps event numbers to hook classes and answers an event with a fresh hook found by a linear
 * scan.
 */
#include "Converter/Core/GUIMan.h"

#include "Common/xStartup.h"

namespace qvx {

void TGUIObjectManager::RegisterGUI(std::int32_t EventNumber, const TGUIObjectClass& cls)
{
  AssertRegistryOpen("GUI hooks");
  // Only the address is stored, so cls must outlive its use here.
  FList.emplace_back(EventNumber, &cls);
}

std::int32_t TGUIObjectManager::ExecuteEvent(void* Sender, std::int32_t EventNumber, TGUIEventData* Data) const
{
  for (const auto& [number, cls] : FList)
    if (number == EventNumber) return cls->Create()->Execute(Sender, Data);
  return 1;
}

TGUIObjectManager& GUIObjectManager()
{
  static TGUIObjectManager manager;
  return manager;
}

}  // namespace qvx
