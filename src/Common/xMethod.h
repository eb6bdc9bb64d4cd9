#pragma once
// An event handler bound to the object it belongs to, so that a service can
// remove every handler of an object when the object goes away, and can tell
// whether two handlers are the very same method of the same object.
#include <functional>
#include <memory>

namespace qvx {

template <class... Args>
class TMethod {
public:
  TMethod() = default;

  // A method of an object: equal to every handler made from the same object and method.
  template <class C>
  TMethod(C* object, void (C::*method)(Args...)) : FImpl(std::make_shared<Method<C>>(object, method))
  {
  }

  // A closure that belongs to owner: equal only to its own copies.
  TMethod(const void* owner, std::function<void(Args...)> code)
      : FImpl(std::make_shared<Closure>(owner, std::move(code)))
  {
  }

  explicit operator bool() const { return FImpl != nullptr; }
  void operator()(Args... args) const { FImpl->Call(std::forward<Args>(args)...); }
  const void* Object() const { return FImpl ? FImpl->Object() : nullptr; }
  bool operator==(const TMethod& other) const
  {
    return FImpl == other.FImpl || (FImpl && other.FImpl && FImpl->Same(*other.FImpl));
  }

private:
  struct Impl {
    virtual ~Impl() = default;
    virtual void Call(Args... args) const = 0;
    virtual const void* Object() const = 0;
    virtual bool Same(const Impl& other) const = 0;
  };

  template <class C>
  struct Method final : Impl {
    Method(C* object, void (C::*method)(Args...)) : FObject(object), FMethod(method) {}
    void Call(Args... args) const override { (FObject->*FMethod)(std::forward<Args>(args)...); }
    const void* Object() const override { return FObject; }
    bool Same(const Impl& other) const override
    {
      const auto* o = dynamic_cast<const Method*>(&other);
      return o && o->FObject == FObject && o->FMethod == FMethod;
    }
    C* FObject;
    void (C::*FMethod)(Args...);
  };

  struct Closure final : Impl {
    Closure(const void* owner, std::function<void(Args...)> code) : FOwner(owner), FCode(std::move(code)) {}
    void Call(Args... args) const override { FCode(std::forward<Args>(args)...); }
    const void* Object() const override { return FOwner; }
    bool Same(const Impl&) const override { return false; }
    const void* FOwner;
    std::function<void(Args...)> FCode;
  };

  std::shared_ptr<const Impl> FImpl;
};

}  // namespace qvx
