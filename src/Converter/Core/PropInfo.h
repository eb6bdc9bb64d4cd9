#pragma once
// Published properties. Each class that offers options by name keeps one table
// of them: name, kind, getter, setter (none for read-only ones), the default of
// an ordinal, and marks. Saving and loading by name, command-line keys, wizard
// binding and copying all go through these tables, so no class writes code of
// its own for any of them.
#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

#include "Common/xDateTime.h"
#include "Common/xException.h"
#include "Common/xTypes.h"

namespace qvx {

QVX_DECLARE_EXCEPTION(EPropertyError, Exception);
QVX_DECLARE_EXCEPTION(EPropertyConvertError, Exception);

enum TTypeKind { tkUnknown, tkInteger, tkInt64, tkChar, tkEnumeration, tkFloat, tkDateTime, tkString, tkSet, tkClass };

// The names of an enumeration's values in ordinal order; a set over the
// enumeration uses them as its element names (element N is bit N).
struct TEnumInfo {
  std::vector<String> Names;
};
// Booleans are the enumeration False, True.
const TEnumInfo& BooleanEnumInfo();

enum TPropFlag : unsigned {
  pfCmdIgnore = 1u << 0,  // not persisted; the command line sets it only through a key of its table
  pfSecret = 1u << 1,     // a password: never written to a file, a log or a command line
  pfNotStored = 1u << 2,  // another form of persisted values (a command-line form): not persisted itself
};

class TPersistent;

// A property value: ordinals (integers, characters, enumerations, Booleans, sets
// as bit masks) as int64, floats and date-times as double, strings, objects.
using TPropValue = std::variant<std::int64_t, double, String, TPersistent*>;

struct TPropInfo {
  String Name;
  TTypeKind Kind = tkUnknown;
  const TEnumInfo* Enum = nullptr;  // enumerations (Booleans too) and sets
  std::function<TPropValue(const TPersistent&)> Get;
  std::function<void(TPersistent&, const TPropValue&)> Set;  // empty for read-only properties
  std::optional<std::int64_t> Default;                         // ordinals only
  unsigned Flags = 0;

  bool ReadOnly() const { return !Set; }
  bool Has(TPropFlag flag) const { return (Flags & flag) != 0; }
  bool IsBoolean() const { return Kind == tkEnumeration && Enum == &BooleanEnumInfo(); }
};

// The published properties of one class: its parent's first, then its own.
class TPropTable {
public:
  TPropTable(String className, const TPropTable* parent);
  TPropTable(TPropTable&&) = default;

  const String& ClassName() const { return FClassName; }
  const std::vector<TPropInfo>& Props() const { return FProps; }
  // By name, ASCII case ignored; nullptr when the class has no such property.
  const TPropInfo* Find(StringView name) const;
  // A property named like an earlier one replaces it in place.
  void Add(TPropInfo info);

protected:
  // The property added last, for the modifiers of TPropTableOf.
  TPropInfo& Last() { return *FLast; }

private:
  TPropInfo* FLast = nullptr;
  String FClassName;
  std::vector<TPropInfo> FProps;
};

namespace detail {

template <class V>
constexpr TTypeKind KindOfType()
{
  if constexpr (std::is_same_v<V, bool> || std::is_enum_v<V>) return tkEnumeration;
  else if constexpr (std::is_same_v<V, char16_t>) return tkChar;
  else if constexpr (std::is_same_v<V, std::int64_t>) return tkInt64;
  else if constexpr (std::is_integral_v<V>) return tkInteger;
  else if constexpr (std::is_floating_point_v<V>) return tkFloat;
  else if constexpr (std::is_same_v<V, String>) return tkString;
  else {
    static_assert(std::is_pointer_v<V> && std::is_base_of_v<TPersistent, std::remove_pointer_t<V>>,
                  "unsupported property type");
    return tkClass;
  }
}

template <class V>
TPropValue ToPropValue(const V& value)
{
  if constexpr (std::is_same_v<V, String>) return value;
  else if constexpr (std::is_floating_point_v<V>) return static_cast<double>(value);
  else if constexpr (std::is_pointer_v<V>) return static_cast<TPersistent*>(value);
  else return static_cast<std::int64_t>(value);
}

template <class V>
V FromPropValue(const TPropValue& value)
{
  if constexpr (std::is_same_v<V, String>) return std::get<String>(value);
  else if constexpr (std::is_floating_point_v<V>) return static_cast<V>(std::get<double>(value));
  else if constexpr (std::is_pointer_v<V>) return dynamic_cast<V>(std::get<TPersistent*>(value));
  else return static_cast<V>(std::get<std::int64_t>(value));
}

}  // namespace detail

// The table of class C, filled with member getters and setters or fields:
//   static const TPropTableOf<TJob> table = [] {
//     TPropTableOf<TJob> t(u"TJob", &TBase::Table());
//     t.Field(u"Count", &TJob::FCount).Add(u"Name", &TJob::GetName, &TJob::SetName);
//     return t; }();
template <class C>
class TPropTableOf : public TPropTable {
public:
  using TPropTable::TPropTable;

  // get: a const member function, a field or a callable taking const C&; set: a
  // member function, a field, a callable taking C& and the value, or nullptr.
  template <class G, class S = std::nullptr_t>
  TPropTableOf& Add(String name, G get, S set = nullptr)
  {
    using V = std::remove_cvref_t<std::invoke_result_t<G, const C&>>;
    TPropInfo info;
    info.Name = std::move(name);
    info.Kind = detail::KindOfType<V>();
    if constexpr (std::is_same_v<V, bool>) info.Enum = &BooleanEnumInfo();
    info.Get = [get](const TPersistent& obj) {
      return detail::ToPropValue<V>(std::invoke(get, static_cast<const C&>(obj)));
    };
    if constexpr (std::is_member_object_pointer_v<S>) {
      info.Set = [set](TPersistent& obj, const TPropValue& value) {
        std::invoke(set, static_cast<C&>(obj)) = detail::FromPropValue<V>(value);
      };
    } else if constexpr (!std::is_null_pointer_v<S>) {
      info.Set = [set](TPersistent& obj, const TPropValue& value) {
        std::invoke(set, static_cast<C&>(obj), detail::FromPropValue<V>(value));
      };
    }
    TPropTable::Add(std::move(info));
    return *this;
  }
  // A field read and written directly.
  template <class V>
  TPropTableOf& Field(String name, V C::*field)
  {
    return Add(std::move(name), field, field);
  }

  // Modifiers of the property added last.
  TPropTableOf& Flags(unsigned flags)
  {
    Last().Flags |= flags;
    return *this;
  }
  TPropTableOf& Default(std::int64_t value)
  {
    Last().Default = value;
    return *this;
  }
  // The names of an enumeration's values.
  TPropTableOf& Enum(const TEnumInfo& info)
  {
    Last().Enum = &info;
    return *this;
  }
  // An unsigned bit mask that is a set over info's enumeration.
  TPropTableOf& AsSet(const TEnumInfo& info)
  {
    Last().Kind = tkSet;
    Last().Enum = &info;
    return *this;
  }
  // A double that is a date-time.
  TPropTableOf& AsDateTime()
  {
    Last().Kind = tkDateTime;
    return *this;
  }
};

// The base of every object with published properties.
class TPersistent {
public:
  virtual ~TPersistent() = default;
  virtual const TPropTable& PropTable() const = 0;
  const String& ClassName() const { return PropTable().ClassName(); }
  // Copies from source; this base refuses: EConvertError "Cannot assign a X to a Y".
  virtual void Assign(const TPersistent& source);
  // Whether the command-line key of one of this object's properties is shown.
  virtual bool IsCmdKeyVisible(StringView PropName) const;
};

// The table's property of obj, nullptr when none.
const TPropInfo* FindPropInfo(const TPersistent& obj, StringView name);

// The text form of a value: enumerations by name (Booleans "True"/"False"),
// characters as their decimal code, sets as element names joined by ",", numbers
// in the program's fixed format, date-times as "yyyy-mm-dd hh:nn:ss.zzz".
String GetPropText(const TPersistent& obj, const TPropInfo& info);
// Sets a property from its text form (a set may also come in "[...]", enumeration
// names ignore ASCII case); EPropertyConvertError when the text does not fit,
// EPropertyError for a read-only or object property.
void SetPropText(TPersistent& obj, const TPropInfo& info, StringView text);
// Reads the text form of a date-time: "yyyy-mm-dd", optionally followed by
// " hh:nn", ":ss" and ".zzz"; false when the text is not of that form.
bool TextToDateTime(StringView text, TDateTime& value);
// The ordinal of name in info's enumeration, -1 when none (ASCII case ignored).
int EnumOrdinal(const TEnumInfo& info, StringView name);

}  // namespace qvx
