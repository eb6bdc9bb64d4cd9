/*
 * Keeps an ordered list of files whose folder texts are stored once and referred to by number, so
 * a change of base path rewrites FPathID and leaves the entries alone. Information hangs on an
 * entry in a chain keyed by a process-wide name number; deleting an entry or clearing the list
 * passes through ReleaseInfo, which runs the release routines. GetPath joins base, folder and
 * name, and IndexOF takes a full path apart the same way. The name registry has a lock, the list
 * itself has none.
 */
#include "Common/xFileList.h"

#include <cstdio>
#include <mutex>
#include <utility>

#include "Common/xException.h"
#include "Common/xFileUtil.h"
#include "Common/xHash.h"
#include "Common/xUnicode.h"

namespace qvx {

namespace {

// The process-wide name table and release routines; names can first be used on
// worker threads, hence the lock.
struct TInfoRegistry {
  std::mutex Lock;
  THash<String, int> Names;
  std::map<int, TDisposeInfoRef> Dispose;

  static TInfoRegistry& Get()
  {
    static TInfoRegistry registry;
    return registry;
  }
};

// Returns a copy, so that the routine is called after the lock is released and may use the name
// functions, which take the same lock.
TDisposeInfoRef FindDispose(int number)
{
  auto& registry = TInfoRegistry::Get();
  std::lock_guard guard(registry.Lock);
  const auto it = registry.Dispose.find(number);
  return it == registry.Dispose.end() ? TDisposeInfoRef() : it->second;
}

void DisposeData(int number, TInfoData& data)
{
  if (!data.has_value()) return;
  if (const TDisposeInfoRef dispose = FindDispose(number)) dispose(InfoName(number), data);
  data.reset();
}

bool IsAbsolutePath(StringView path)
{
  return path.starts_with(u'/');
}

std::size_t FolderEnd(StringView path)
{
  const std::size_t slash = path.rfind(u'/');
  return slash == StringView::npos ? 0 : slash + 1;
}

}  // namespace

int InfoNameNumber(StringView name)
{
  if (name.empty()) return 0;
  auto& registry = TInfoRegistry::Get();
  std::lock_guard guard(registry.Lock);
  int number = 0;
  if (registry.Names.Get(name, number)) return number;
  // The number is the count plus one, and InfoName turns number N back into key N - 1, so names
  // must not be removed from this table.
  number = static_cast<int>(registry.Names.Count()) + 1;
  registry.Names.Add(name, number);
  return number;
}

String InfoName(int number)
{
  auto& registry = TInfoRegistry::Get();
  std::lock_guard guard(registry.Lock);
  if (number < 1 || static_cast<std::size_t>(number) > registry.Names.Count()) return {};
  return registry.Names.GetKey(static_cast<std::size_t>(number - 1));
}

void RegisterInfoDispose(StringView name, TDisposeInfoRef proc)
{
  // Must come before the lock is taken: InfoNameNumber locks the same std::mutex, which one thread
  // may not lock twice.
  const int number = InfoNameNumber(name);
  auto& registry = TInfoRegistry::Get();
  std::lock_guard guard(registry.Lock);
  registry.Dispose[number] = std::move(proc);
}

TFileList::~TFileList()
{
  Clear();
  for (const auto& [fileName, wholeFolder] : FDeleted) {
    if (wholeFolder)
      DeleteFolderTree(ExtractFilePathAny(fileName), true, true);
    else
      std::remove(StringToUtf8(fileName).c_str());
  }
}

int TFileList::Add(StringView fileName)
{
  const std::size_t end = FolderEnd(fileName);
  const String folder(fileName.substr(0, end));
  // A folder seen before keeps its number. FPaths holds the text as added, so it still matches
  // after a base path has shortened the copy in FPathID.
  auto [it, added] = FPaths.try_emplace(folder, static_cast<int>(FPathID.size()));
  if (added) FPathID.push_back(folder);
  FList.push_back({it->second, String(fileName.substr(end)), nullptr});
  return Count() - 1;
}

int TFileList::AddTemp(StringView fileName, bool bFolder)
{
  // Ownership is recorded by path, apart from the entry, so the destructor removes the file even
  // if the entry was deleted earlier.
  FDeleted.emplace_back(String(fileName), bFolder);
  return Add(fileName);
}

TFileList::TFileRec& TFileList::Item(int index)
{
  if (index < 0 || index >= Count()) throw EListError(u"List index out of bounds (" + IntToStr(index) + u")");
  return FList[static_cast<std::size_t>(index)];
}

const TFileList::TFileRec& TFileList::Item(int index) const
{
  return const_cast<TFileList*>(this)->Item(index);
}

String TFileList::GetFile(int index) const
{
  const TFileRec& rec = Item(index);
  return FPathID[static_cast<std::size_t>(rec.PathID)] + rec.Name;
}

void TFileList::SetFile(int index, StringView name)
{
  Item(index).Name = String(name);
}

String TFileList::GetPath(int index) const
{
  String file = GetFile(index);
  return IsAbsolutePath(file) ? file : FBasePath + file;
}

TStringList TFileList::GetStringList(bool bPaths, int StartIndex, int ACount) const
{
  // In a list of 4, StartIndex 2 with ACount 3 gives last 3, so entries 2 and 3; with ACount 0 it
  // gives last 1, so the result is empty.
  int last = std::min(Count(), StartIndex + ACount) - 1;
  if (last < 0) last = Count() - 1;
  TStringList result;
  for (int i = std::max(StartIndex, 0); i <= last; ++i) result.push_back(bPaths ? GetPath(i) : GetFile(i));
  return result;
}

// With base "/mail/", the path "/mail/in/1.eml" splits into folder "in/" and name "1.eml", and the
// first entry that matches both exactly is returned.
int TFileList::IndexOF(StringView filePath) const
{
  if (!filePath.starts_with(FBasePath)) return -1;
  const std::size_t end = FolderEnd(filePath);
  if (end < FBasePath.size()) return -1;
  const StringView folder = filePath.substr(FBasePath.size(), end - FBasePath.size());
  const StringView name = filePath.substr(end);
  // One folder may have several numbers: a relative path added after the base
  // was found, or a folder that a base change made equal to another.
  std::vector<bool> inFolder(FPathID.size());
  bool any = false;
  for (std::size_t id = 0; id < FPathID.size(); ++id) {
    inFolder[id] = FPathID[id] == folder;
    any = any || inFolder[id];
  }
  if (!any) return -1;
  for (std::size_t i = 0; i < FList.size(); ++i)
    if (inFolder[static_cast<std::size_t>(FList[i].PathID)] && FList[i].Name == name) return static_cast<int>(i);
  return -1;
}

void TFileList::Remove(StringView fileName)
{
  const int index = IndexOF(fileName);
  if (index >= 0) Delete(index);
}

void TFileList::Delete(int index)
{
  // Item throws for a bad index before anything changes. The folder stays in FPathID even if no
  // entry uses it any more, since PathID is a position in that list.
  ReleaseInfo(Item(index));
  FList.erase(FList.begin() + index);
}

void TFileList::Clear()
{
  FBasePath.clear();
  for (TFileRec& rec : FList) ReleaseInfo(rec);
  FList.clear();
  FPaths.clear();
  FPathID.clear();
}

void TFileList::Assign(const TFileList& list)
{
  // list must be another object, as Clear would empty it before the copy. Ownership of temporary
  // files is not copied, so only the source list deletes them.
  Clear();
  FPaths = list.FPaths;
  FPathID = list.FPathID;
  for (const TFileRec& rec : list.FList) FList.push_back({rec.PathID, rec.Name, nullptr});
  FBasePath = list.FBasePath;
  Changed();
}

void TFileList::Move(int indexFrom, int indexTo)
{
  if (indexFrom == indexTo || indexFrom < 0 || indexTo < 0 || indexFrom >= Count() || indexTo >= Count()) return;
  TFileRec rec = std::move(FList[static_cast<std::size_t>(indexFrom)]);
  // indexTo is the final position: moving 0 to 2 in A, B, C leaves B, C and then puts A at the
  // end.
  FList.erase(FList.begin() + indexFrom);
  FList.insert(FList.begin() + indexTo, std::move(rec));
}

void TFileList::Sort(const TFileListCompare& sortFunc)
{
  // Hoare partitioning around the middle entry, which the pivot index follows when
  // it is exchanged; recursion on the left part, a loop on the right.
  const std::function<void(int, int)> quickSort = [&](int left, int right) {
    while (left < right) {
      int i = left;
      int j = right;
      // sortFunc must return 0 when both positions are the same: the scans below have no bounds
      // check and need the pivot entry to stop them. It receives positions in a partly sorted
      // list, so it must look the entries up on every call.
      int pivot = (left + right) / 2;
      while (i <= j) {
        while (sortFunc(*this, i, pivot) < 0) ++i;
        while (sortFunc(*this, j, pivot) > 0) --j;
        if (i <= j) {
          if (i != j) {
            std::swap(FList[static_cast<std::size_t>(i)], FList[static_cast<std::size_t>(j)]);
            if (pivot == i)
              pivot = j;
            else if (pivot == j)
              pivot = i;
          }
          ++i;
          --j;
        }
      }
      if (left < j) quickSort(left, j);
      left = i;
    }
  };
  if (Count() > 1) quickSort(0, Count() - 1);
}

bool TFileList::ExtensionExists(StringView extensions) const
{
  TWideStringHash set;
  set.LoadFileMask(extensions);
  for (int i = 0; i < Count(); ++i) {
    const String name = GetFile(i);
    const std::size_t dot = name.rfind(u'.');
    // The dot must come after the last slash, so "a.b/file" has no extension.
    if (dot != String::npos && dot >= FolderEnd(name) && set.Exists(StringView(name).substr(dot))) return true;
  }
  return false;
}

void TFileList::FindBasePath()
{
  if (!FBasePath.empty() || FPathID.empty()) return;
  String base = FPathID[0];
  for (std::size_t k = 1; k < FPathID.size() && !base.empty(); ++k) {
    const String& item = FPathID[k];
    const std::size_t shorter = std::min(base.size(), item.size());
    std::size_t i = 0;
    while (i < shorter && base[i] == item[i]) ++i;
    if (i < shorter) {
      // The first difference can lie inside a folder name, so the cut goes back to the slash
      // before it: "/mail/in/" and "/mail/inbox/" differ at position 8 and give "/mail/".
      base.resize(FolderEnd(StringView(base).substr(0, i)));
    } else if (item.size() < base.size()) {
      // Here item is a prefix of base; an empty one, from a file added without a folder, ends the
      // loop with no common base.
      base = item;
    }
  }
  if (!base.empty()) {
    for (String& item : FPathID) item.erase(0, base.size());
    FBasePath = base;
  }
  Changed();
}

void TFileList::SetBasePath(StringView value)
{
  RemoveBasePath();
  FBasePath = IncludePathDelimiterEx(value);
  for (String& item : FPathID)
    if (item.starts_with(FBasePath)) item.erase(0, FBasePath.size());
  Changed();
}

void TFileList::RemoveBasePath()
{
  if (FBasePath.empty()) return;
  for (String& item : FPathID) item.insert(0, FBasePath);
  FBasePath.clear();
}

TFileList::TInfoChain& TFileList::Chain(int index)
{
  TFileRec& rec = Item(index);
  if (!rec.CustomInfo) rec.CustomInfo = std::make_unique<TInfoChain>();
  return *rec.CustomInfo;
}

// The pointer leads into the entry's chain, so a SetInfo that adds another name can invalidate it
// by growing the vector.
TInfoData* TFileList::GetInfo(int index, StringView name)
{
  const TFileRec& rec = Item(index);
  if (!rec.CustomInfo) return nullptr;
  const int number = InfoNameNumber(name);
  for (TInfoNode& node : *rec.CustomInfo)
    if (node.FName == number) return node.FData.has_value() ? &node.FData : nullptr;
  return nullptr;
}

void TFileList::SetInfo(int index, StringView name, TInfoData value)
{
  TInfoChain& chain = Chain(index);
  const int number = InfoNameNumber(name);
  for (TInfoNode& node : chain) {
    if (node.FName != number) continue;
    // Only the process-wide routine runs for replaced data; the list's own routines run in
    // ReleaseInfo.
    DisposeData(number, node.FData);
    node.FData = std::move(value);
    return;
  }
  chain.push_back({number, std::move(value)});
}

void TFileList::ReleaseInfo(TFileRec& rec)
{
  if (!rec.CustomInfo) return;
  TInfoChain& chain = *rec.CustomInfo;
  // The list's routines run first, while the data is still there. One that resets the data keeps
  // the process-wide routine from running, as DisposeData skips an empty value.
  for (const auto& [number, routine] : FOnDestroyCustomInfo)
    for (TInfoNode& node : chain)
      if (node.FName == number && node.FData.has_value()) routine(node.FData);
  for (TInfoNode& node : chain) DisposeData(node.FName, node.FData);
  rec.CustomInfo.reset();
}

void TFileList::ClearInfo(int index)
{
  ReleaseInfo(Item(index));
}

void TFileList::MoveCustomInfo(TFileList& toList)
{
  QVX_ASSERT(toList.Count() >= Count(), "Target list has fewer entries");
  // The target entries should hold no information beforehand: a chain replaced here is destroyed
  // without its release routines.
  for (int i = 0; i < Count(); ++i) toList.Item(i).CustomInfo = std::move(Item(i).CustomInfo);
}

TDestroyCustomInfoRef TFileList::GetOnDestroyCustomInfo(StringView name) const
{
  const auto it = FOnDestroyCustomInfo.find(InfoNameNumber(name));
  return it == FOnDestroyCustomInfo.end() ? TDestroyCustomInfoRef() : it->second;
}

void TFileList::SetOnDestroyCustomInfo(StringView name, TDestroyCustomInfoRef value)
{
  const int number = InfoNameNumber(name);
  FOnDestroyCustomInfo.erase(number);
  // An empty function is not stored, because ReleaseInfo calls what it finds unchecked and an
  // empty std::function throws when called.
  if (value) FOnDestroyCustomInfo.emplace(number, std::move(value));
}

void TFileList::Changed() const
{
  if (OnChange) OnChange();
}

int TFileListSearch::IndexOf(StringView fileName)
{
  if (!FSearch) {
    FSearch = std::make_unique<std::unordered_map<String, int>>();
    // A path that occurs twice keeps its first index, as in IndexOF; unlike there, absolute
    // entries outside the base are found too.
    for (int i = 0; i < FList.Count(); ++i) FSearch->try_emplace(FList.GetPath(i), i);
  }
  const auto it = FSearch->find(String(fileName));
  return it == FSearch->end() ? -1 : it->second;
}

}  // namespace qvx
