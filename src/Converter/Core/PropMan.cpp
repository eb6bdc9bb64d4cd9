/*
 * Keeps class, property and kind entries in registration order and answers a lookup by scanning
 * them, so of several fitting entries the one registered first wins.
 */
#include "Converter/Core/PropMan.h"

#include "Common/xStartup.h"
#include "Common/xUnicode.h"

namespace qvx {

void TPropertyManager::RegisterProperty(StringView ClassName, StringView PropName, TTypeKind TypeKind)
{
  AssertRegistryOpen("properties");
  for (const TEntry& entry : FProps)
    if (SameTextAscii(entry.ClassName, ClassName) && SameTextAscii(entry.PropName, PropName)) return;
  FProps.push_back({String(ClassName), String(PropName), TypeKind});
}

String TPropertyManager::GetDefProp(StringView ClassName, TTypeKind TypeKind) const
{
  const TEntry* first = nullptr;
  for (const TEntry& entry : FProps) {
    if (!SameTextAscii(entry.ClassName, ClassName)) continue;
    if (entry.TypeKind == TypeKind || entry.TypeKind == tkUnknown) return entry.PropName;
    // Kept for when no kind fits: with only Text (tkString) and then Count (tkInteger) for a
    // class, a request for tkFloat gives Text.
    if (!first) first = &entry;
  }
  return first ? first->PropName : String();
}

TPropertyManager& PropertyManager()
{
  static TPropertyManager manager;
  return manager;
}

}  // namespace qvx
