#pragma once
// The class registry: classes registered by name (frames named in the scheme's
// layout, options pages, wizard and properties classes), created later through
// their class references; and service objects found by interface identity.
// Modules register during start-up; afterwards lookups only read.
#include <functional>
#include <map>
#include <memory>

#include "Common/xHash.h"
#include "Common/xTypes.h"

namespace qvx {

// A class reference: the class's name and, in its typed form, how to make one.
class TMetaClass {
public:
  explicit TMetaClass(String className) : FClassName(std::move(className)) {}
  virtual ~TMetaClass() = default;
  TMetaClass(const TMetaClass&) = delete;
  TMetaClass& operator=(const TMetaClass&) = delete;
  const String& ClassName() const { return FClassName; }

private:
  String FClassName;
};

// A class reference whose instances are Base objects made from Args.
template <class Base, class... Args>
class TClassOf final : public TMetaClass {
public:
  using TCreate = std::function<std::unique_ptr<Base>(Args...)>;
  TClassOf(String className, TCreate create) : TMetaClass(std::move(className)), FCreate(std::move(create)) {}
  std::unique_ptr<Base> Create(Args... args) const { return FCreate(std::forward<Args>(args)...); }

private:
  TCreate FCreate;
};

// The class reference of T as a Base class, made on first use.
template <class T, class Base, class... Args>
const TClassOf<Base, Args...>& ClassReference(const String& className)
{
  static const TClassOf<Base, Args...> reference(className, [](Args... args) {
    return std::unique_ptr<Base>(std::make_unique<T>(std::forward<Args>(args)...));
  });
  return reference;
}

// Interface identities are GUID texts: each service interface declares
//   static constexpr char16_t IID[] = u"{...}";
using TCreateInterfaceFunction = std::function<std::shared_ptr<void>()>;

class TClassManager {
public:
  // The first class registered under a name stays; names compare without ASCII case.
  void RegisterClass(StringView name, const TMetaClass& cls);
  const TMetaClass* GetClass(StringView name) const;
  // A second creator for the same identity raises EListError.
  void RegisterInterface(StringView guid, TCreateInterfaceFunction creator);
  // A new service from its creator; none when no creator is registered.
  std::shared_ptr<void> GetInterface(StringView guid) const;

  template <class I>
  void RegisterInterface(std::function<std::shared_ptr<I>()> creator)
  {
    RegisterInterface(I::IID, [creator = std::move(creator)]() -> std::shared_ptr<void> { return creator(); });
  }
  // Safe: the creator stored under I::IID makes I objects.
  template <class I>
  std::shared_ptr<I> GetInterface() const
  {
    return std::static_pointer_cast<I>(GetInterface(I::IID));
  }

private:
  TStringObjectHash<const TMetaClass*> FClasses;
  std::map<String, TCreateInterfaceFunction> FIntf;  // GUID text in upper case
};

TClassManager& ClassManager();

// The class registered under the name; none when there is none.
const TMetaClass* FindClassByName(StringView Name);
// Both register the class under the name in ClassManager (the first stays).
void RegisterClassByName(StringView Name, const TMetaClass& Class);
void RegisterClassAs(const TMetaClass& Class, StringView Name);

}  // namespace qvx
