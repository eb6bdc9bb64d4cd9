/*
 * Keeps metaclasses by name and service creators by identity in one process-wide manager, to which
 * the free functions forward. Both registration methods first pass AssertRegistryOpen, so they
 * must run before the registry closes.
 */
#include "Converter/Core/ClassMan.h"

#include "Common/xException.h"
#include "Common/xStartup.h"
#include "Common/xUnicode.h"

namespace qvx {

void TClassManager::RegisterClass(StringView name, const TMetaClass& cls)
{
  AssertRegistryOpen("classes");
  FClasses.Add(name, &cls);
}

const TMetaClass* TClassManager::GetClass(StringView name) const
{
  return FClasses.Get(name);
}

void TClassManager::RegisterInterface(StringView guid, TCreateInterfaceFunction creator)
{
  AssertRegistryOpen("services");
  // emplace leaves the first creator in place when the identity exists, so the map is unchanged
  // when this throws.
  if (!FIntf.emplace(AsciiUpper(guid), std::move(creator)).second)
    throw EListError(u"Duplicates not allowed: " + String(guid));
}

std::shared_ptr<void> TClassManager::GetInterface(StringView guid) const
{
  const auto it = FIntf.find(AsciiUpper(guid));
  return it == FIntf.end() ? nullptr : it->second();
}

TClassManager& ClassManager()
{
  // Built on the first call, so a static initialiser in another unit can already register here.
  static TClassManager manager;
  return manager;
}

const TMetaClass* FindClassByName(StringView Name)
{
  return ClassManager().GetClass(Name);
}

void RegisterClassByName(StringView Name, const TMetaClass& Class)
{
  ClassManager().RegisterClass(Name, Class);
}

void RegisterClassAs(const TMetaClass& Class, StringView Name)
{
  ClassManager().RegisterClass(Name, Class);
}

}  // namespace qvx
