#pragma once
// The list of source files that jobs, tasks and list views pass around. Each
// entry is a folder number plus a name; folders may be stored relative to a
// base folder; and every entry can hold named pieces of information (the mail
// cache, record numbers, ...) that the list releases through registered
// routines when the entry's information goes.
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "Common/xTypes.h"

namespace qvx {

using TInfoData = std::any;
// The process-wide release routine of an information name: called with the
// name and the data before the data goes.
using TDisposeInfoRef = std::function<void(const String& name, TInfoData& data)>;
// A list's own release routine of an information name.
using TDestroyCustomInfoRef = std::function<void(TInfoData& data)>;

// Information names are numbered 1, 2, 3 ... in order of first use, process-wide;
// the empty name is 0.
int InfoNameNumber(StringView name);
String InfoName(int number);
// Registers the release routine of a name (once per name, at start-up).
void RegisterInfoDispose(StringView name, TDisposeInfoRef proc);

class TFileList;
// Negative, zero or positive for the entries at two positions.
using TFileListCompare = std::function<int(const TFileList& list, int index1, int index2)>;

class TFileList {
public:
  TFileList() = default;
  // Releases every entry's information, then deletes the temporary files the
  // list owns (failures ignored).
  ~TFileList();
  TFileList(const TFileList&) = delete;
  TFileList& operator=(const TFileList&) = delete;

  // Appends an entry; the folder part is everything up to the last "/". A path
  // added after a base was set is stored whole. Returns the new index.
  int Add(StringView fileName);
  // Adds a file the list owns: deleted with the list, with its whole folder when bFolder.
  int AddTemp(StringView fileName, bool bFolder);
  int Count() const { return static_cast<int>(FList.size()); }

  // The stored path (relative to the base when one is set).
  String GetFile(int index) const;
  // Replaces the name part only.
  void SetFile(int index, StringView name);
  // The full path: the base path in front unless the stored path is absolute.
  String GetPath(int index) const;
  // GetPath (bPaths) or GetFile of the entries StartIndex .. min(Count, StartIndex +
  // ACount) - 1; when that end is negative (ACount 0 from the start), of all entries.
  TStringList GetStringList(bool bPaths, int StartIndex = 0, int ACount = 0) const;

  // The entry of a full path, -1 when none (a path outside the base is never found).
  int IndexOF(StringView filePath) const;
  void Remove(StringView fileName);
  void Delete(int index);
  // Empties the entries, folders and base path; the owned temporary files stay owned.
  void Clear();
  // Copies folders, entries and base path (not their information); fires OnChange.
  void Assign(const TFileList& list);
  void Move(int indexFrom, int indexTo);
  // Quicksort of the entries (information moves with them); not stable.
  void Sort(const TFileListCompare& sortFunc);
  // Whether any entry has one of the ";"-separated extensions (letter case ignored).
  bool ExtensionExists(StringView extensions) const;

  const String& BasePath() const { return FBasePath; }
  // Sets the deepest folder common to all entries as the base; fires OnChange.
  void FindBasePath();
  void SetBasePath(StringView value);
  void RemoveBasePath();

  // The information stored under name, nullptr when none.
  TInfoData* GetInfo(int index, StringView name);
  template <class T>
  T* GetInfoAs(int index, StringView name)
  {
    TInfoData* data = GetInfo(index, name);
    return data ? std::any_cast<T>(data) : nullptr;
  }
  // Stores data under name; data replaced goes through the name's release routine.
  void SetInfo(int index, StringView name, TInfoData value);
  // Releases the entry's information: the list's routines, then the process-wide ones.
  void ClearInfo(int index);
  // Hands every entry's information to the same index of toList.
  void MoveCustomInfo(TFileList& toList);
  TDestroyCustomInfoRef GetOnDestroyCustomInfo(StringView name) const;
  void SetOnDestroyCustomInfo(StringView name, TDestroyCustomInfoRef value);

  std::function<void()> OnChange;
  // An object the owner keeps with the list; the list never reads it.
  void* Tag = nullptr;

private:
  struct TInfoNode {
    int FName;
    TInfoData FData;
  };
  using TInfoChain = std::vector<TInfoNode>;
  struct TFileRec {
    int PathID = 0;
    String Name;
    std::unique_ptr<TInfoChain> CustomInfo;
  };

  TFileRec& Item(int index);
  const TFileRec& Item(int index) const;
  TInfoChain& Chain(int index);
  void ReleaseInfo(TFileRec& rec);
  void Changed() const;

  std::vector<TFileRec> FList;
  std::unordered_map<String, int> FPaths;  // folder text as added -> PathID
  TStringList FPathID;                     // folder of each PathID, base removed
  std::vector<std::pair<String, bool>> FDeleted;
  String FBasePath;
  std::map<int, TDestroyCustomInfoRef> FOnDestroyCustomInfo;
};

// A path index over a list, built on first use: a snapshot, later changes to
// the list are not seen.
class TFileListSearch {
public:
  explicit TFileListSearch(const TFileList& list) : FList(list) {}
  int IndexOf(StringView fileName);

private:
  const TFileList& FList;
  std::unique_ptr<std::unordered_map<String, int>> FSearch;
};

}  // namespace qvx
