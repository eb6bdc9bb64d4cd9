#pragma once
// TIEDictionary: a store of values by name, names compared without regard to
// (ASCII) case. A value is text, a number, a truth value, a nested store or a
// list of values; copies are deep, and putting a value under a name that is
// already there replaces (and frees) the old one.
#include <cstddef>
#include <memory>
#include <unordered_map>
#include <variant>
#include <vector>

#include "Common/xTypes.h"

namespace imaging {

class TIEDictionary;

class TIEDictValue {
public:
  using TList = std::vector<TIEDictValue>;
  enum TKind { dvText, dvNumber, dvBool, dvDictionary, dvList };

  TIEDictValue(qvx::String Text);
  TIEDictValue(const char16_t* Text);
  TIEDictValue(double Number);
  TIEDictValue(bool Value);
  TIEDictValue(TIEDictionary Dictionary);
  TIEDictValue(TList List);
  TIEDictValue(const TIEDictValue& Other);
  TIEDictValue(TIEDictValue&& Other) noexcept;
  TIEDictValue& operator=(const TIEDictValue& Other);
  TIEDictValue& operator=(TIEDictValue&& Other) noexcept;
  ~TIEDictValue();

  TKind Kind() const { return static_cast<TKind>(fValue.index()); }
  // Null when the value is of another kind.
  const qvx::String* Text() const { return std::get_if<qvx::String>(&fValue); }
  const double* Number() const { return std::get_if<double>(&fValue); }
  const bool* Bool() const { return std::get_if<bool>(&fValue); }
  const TIEDictionary* Dictionary() const;
  TIEDictionary* Dictionary();
  const TList* List() const { return std::get_if<TList>(&fValue); }
  TList* List() { return std::get_if<TList>(&fValue); }

private:
  // A nested store sits behind a pointer: the store holds values of this type.
  std::variant<qvx::String, double, bool, std::unique_ptr<TIEDictionary>, TList> fValue;
};

class TIEDictionary {
public:
  TIEDictionary();

  std::size_t Count() const { return fItems.size(); }
  bool Empty() const { return fItems.empty(); }
  void Clear() { fItems.clear(); }
  // Replaces the value of a name already there (the name keeps its first spelling).
  void Insert(qvx::StringView Key, TIEDictValue Value);
  // Null when absent.
  const TIEDictValue* Get(qvx::StringView Key) const;
  TIEDictValue* Get(qvx::StringView Key);
  bool Remove(qvx::StringView Key);
  // Every name as first spelled, in no particular order.
  std::vector<qvx::String> Keys() const;

private:
  struct TItem {
    qvx::String Key;
    TIEDictValue Value;
  };
  std::unordered_map<qvx::String, TItem> fItems;  // by the ASCII lower-case name
};

}  // namespace imaging
