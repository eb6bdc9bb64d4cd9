#pragma once
// What travels between a list store and its information tasks: the rows that
// need information (row number and identifying value), and the information
// objects made for them. Each list owns what it holds; a list changes hands
// whole, so no two threads ever share one.
#include <memory>
#include <vector>

#include "Converter/Core/List/RowTable.h"

namespace qvx {

// The information a task computed for one row; the store's descendant knows its type.
class TInfoObject {
public:
  virtual ~TInfoObject() = default;
};
using TInfoObjectPtr = std::unique_ptr<TInfoObject>;

struct TFileIDRec {
  int RecNo = 0;
  TFieldValue ID;
};

class TFileIDList {
public:
  void Add(int RecNo, TFieldValue ID) { FItems.push_back({RecNo, std::move(ID)}); }
  // Appends copies of the other list's records.
  void Assign(const TFileIDList& List) { FItems.insert(FItems.end(), List.FItems.begin(), List.FItems.end()); }
  int Count() const { return static_cast<int>(FItems.size()); }
  const TFileIDRec& Item(int Index) const { return FItems.at(static_cast<std::size_t>(Index)); }
  const TFieldValue& GetID(int Index) const { return Item(Index).ID; }

private:
  std::vector<TFileIDRec> FItems;
};

struct TFileInfoRec {
  int RecNo = 0;
  TInfoObjectPtr Info;
};

class TFileInfoList {
public:
  void Add(int RecNo, TInfoObjectPtr Obj) { FItems.push_back({RecNo, std::move(Obj)}); }
  int Count() const { return static_cast<int>(FItems.size()); }
  int RecNo(int Index) const { return FItems.at(static_cast<std::size_t>(Index)).RecNo; }
  TInfoObject& GetInfo(int Index) const { return *FItems.at(static_cast<std::size_t>(Index)).Info; }

private:
  std::vector<TFileInfoRec> FItems;
};

}  // namespace qvx
