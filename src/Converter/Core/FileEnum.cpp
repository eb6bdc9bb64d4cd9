/*
 * Turns paths into reports to a client, one directory entry at a time. A list of paths goes
 * through EnumPath, which hands a folder to EnumFiles or reports a file directly. EnumFiles reads
 * the directory and passes its entries to ReportEntry, which builds the find record, applies the
 * filter and calls the client. Recursion happens when the client calls EnumFiles from inside such
 * a call, so nested listings share the abort flag, the level, the current record and the set of
 * listed folders.
 */
#include "Converter/Core/FileEnum.h"

#include <dirent.h>
#include <sys/stat.h>

#include <filesystem>

#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"

namespace qvx {

namespace {

namespace fs = std::filesystem;

bool IsZip(StringView path)
{
  // The length is tested first because the subtraction would wrap around for a shorter path.
  return path.size() >= 4 && SameTextAscii(path.substr(path.size() - 4), u".zip");
}

bool IsDirectory(const String& path)
{
  struct stat st;
  // stat follows links, so a link to a folder counts as a folder here; IsSymLink uses lstat to see
  // the link itself.
  return ::stat(StringToUtf8(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsSymLink(const String& path)
{
  struct stat st;
  return ::lstat(StringToUtf8(path).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The final target of a symbolic link, empty when it cannot be resolved.
String ResolveLink(const String& path)
{
  std::error_code ec;
  const fs::path target = fs::canonical(StringToUtf8(path), ec);
  return ec ? String() : Utf8ToString(target.native());
}

// The find record of path: of the entry itself, or of what it links to when
// follow is set and the target exists. False when there is no such entry.
bool MakeSearchRec(const String& path, String name, bool follow, TSearchRec& rec)
{
  const std::string native = StringToUtf8(path);
  struct stat st;
  if (::lstat(native.c_str(), &st) != 0) return false;
  rec = TSearchRec();
  rec.Name = std::move(name);
  if (S_ISLNK(st.st_mode)) {
    rec.Attr |= faSymLink;
    struct stat target;
    // From here on the type, size and time are the target's, while faSymLink stays set. A dangling
    // link fails stat and keeps its own data.
    if (follow && ::stat(native.c_str(), &target) == 0) st = target;
  }
  if (S_ISDIR(st.st_mode)) rec.Attr |= faDirectory;
  if (rec.Name.starts_with(u'.')) rec.Attr |= faHidden;
  // Looks at the owner's write bit, not at whether the current user may write.
  if (!(st.st_mode & S_IWUSR)) rec.Attr |= faReadOnly;
  rec.Size = S_ISREG(st.st_mode) ? static_cast<std::int64_t>(st.st_size) : 0;
  rec.Time = FileTimeToLocalDateTime(st.st_mtim);
  return true;
}

class TFileEnum final : public IFileEnum {
public:
  TFileEnum(std::shared_ptr<IFileEnumClient> Client, const TFileFilter* Filter)
      : FClient(std::move(Client)), FFilter(Filter)
  {
  }
  ~TFileEnum() override
  {
    // The client may already be fed by a newer enumerator, so its pointer is cleared only if it
    // still names this one.
    if (auto* client2 = dynamic_cast<IFileEnumClient2*>(FClient.get()); client2 && client2->GetFileEnum() == this)
      client2->SetFileEnum(nullptr);
  }

  const TLoadProgressEvent& GetOnProgress() const override { return FOnProgress; }
  void SetOnProgress(TLoadProgressEvent Value) override { FOnProgress = std::move(Value); }
  const TFileFilter* GetFilter() const override { return FFilter; }
  void SetFilter(const TFileFilter* Value) override { FFilter = Value; }
  const TFilterItemEvent& GetOnFilterItem() const override { return FOnFilterItem; }
  void SetOnFilterItem(TFilterItemEvent Value) override { FOnFilterItem = std::move(Value); }
  IFileEnumClient& GetClient() const override { return *FClient; }
  TFileEnumFlags GetFlags() const override { return FFlags; }
  void SetFlags(TFileEnumFlags Value) override { FFlags = Value; }
  void EnumFiles(const String& Folder) override;
  void EnumFiles(const TStringList& Files) override;
  void Abort() override { FAbort = true; }
  const TSearchRec* CurrentSearchRec() const override { return FSearchRec; }
  // The counter is 1 while the top folder is listed, so one is taken off; it is 0 for a file given
  // directly, which also yields level 0.
  std::int32_t CurrentRecurseLevel() const override { return FCurrentRecurseLevel > 0 ? FCurrentRecurseLevel - 1 : 0; }
  const String& CurrentFolder() const override { return FCurrentFolder; }
  bool Canceled() const override { return FCanceled; }

private:
  bool IsAcceptable(const String& Path) const;
  void EnumPath(const String& Path);
  // Reports one entry of a listing with its find record current.
  void ReportEntry(const String& Folder, const String& Name);

  std::shared_ptr<IFileEnumClient> FClient;
  const TFileFilter* FFilter;
  TLoadProgressEvent FOnProgress;
  std::unordered_set<String> FFolderHash;  // folders already listed, compared with case
  TFilterItemEvent FOnFilterItem;
  const TSearchRec* FSearchRec = nullptr;
  String FCurrentFolder;
  std::int32_t FCurrentRecurseLevel = 0;
  bool FAbort = false;
  bool FCanceled = false;
  TFileEnumFlags FFlags = feResolveShortcuts;
};

// The handler runs after the filter and can overturn its verdict either way. Folders are reported
// without passing through here.
bool TFileEnum::IsAcceptable(const String& Path) const
{
  bool accept = !FFilter || FFilter->IsValidFile(Path);
  if (FOnFilterItem) FOnFilterItem(Path, accept);
  return accept;
}

void TFileEnum::EnumFiles(const String& Folder)
{
  FAbort = false;
  const String folder = IncludePathDelimiterEx(Folder);
  // The folder is remembered before the progress call, so a cancelled folder is not offered again,
  // and the set is not emptied between runs of the same enumerator.
  if (!FFolderHash.insert(folder).second) return;
  if (FOnProgress) {
    bool cancel = false;
    FOnProgress(folder, cancel);
    if (cancel) {
      // Cancelling skips this folder without setting FAbort, so the listings around it go on;
      // FCanceled then stays set for the enumerator's lifetime.
      FCanceled = true;
      return;
    }
  }
  // The level, the open listing and the find record are put back however the
  // listing ends, also when a client call fails.
  ++FCurrentRecurseLevel;
  struct TListing {
    TFileEnum& Enum;
    DIR* Dir;
    ~TListing()
    {
      if (Dir) ::closedir(Dir);
      Enum.FSearchRec = nullptr;
      --Enum.FCurrentRecurseLevel;
    }
  } listing{*this, ::opendir(StringToUtf8(folder).c_str())};
  // A folder that cannot be opened ends quietly, without FolderDone; the destructor above still
  // restores the level.
  if (!listing.Dir) return;
  while (const dirent* entry = ::readdir(listing.Dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    ReportEntry(folder, Utf8ToString(name));
    if (FAbort) break;
  }
  // The record lived in ReportEntry, which has returned, so the pointer must be cleared before the
  // client is called again.
  FSearchRec = nullptr;
  // The listing object still exists here, so CurrentRecurseLevel gives the level of the folder
  // that has just ended.
  if (auto* client3 = dynamic_cast<IFileEnumClient3*>(FClient.get())) client3->FolderDone(*this);
}

void TFileEnum::ReportEntry(const String& Folder, const String& Name)
{
  String full = Folder + Name;
  String target = full;
  const bool resolve = (FFlags & feResolveShortcuts) != 0;
  TSearchRec rec;
  // An entry can vanish between readdir and this lookup; it is then skipped.
  if (!MakeSearchRec(full, Name, resolve, rec)) return;
  if (resolve && (rec.Attr & faSymLink)) {
    // A link to a folder is listed as that folder, so a link back up the tree
    // reaches a folder already listed instead of looping.
    target = ResolveLink(full);
    // Only a folder link takes on its target's path. A file link is filtered by its target but
    // reported under its own path: "a.txt" pointing to "/data/b.eml" is tested as "/data/b.eml"
    // and reported as "a.txt" in the listed folder.
    if (!target.empty() && (rec.Attr & faDirectory)) full = target;
  }
  // Set afresh for each entry, because a nested listing started by the client leaves the record
  // null and the current folder pointing further down.
  FSearchRec = &rec;
  FCurrentFolder = Folder;
  if ((rec.Attr & faDirectory) || ((FFlags & feZipAsFolders) && IsZip(full)))
    FClient->AddFolder(*this, IncludePathDelimiterEx(full));
  else if (IsAcceptable(target))
    FClient->AddFile(*this, full);
}

void TFileEnum::EnumPath(const String& Path)
{
  // Each path of a list counts as a top level of its own.
  FCurrentRecurseLevel = 0;
  String path = Path;
  // A link given as a path is resolved whatever the flags say, unlike a link found in a folder;
  // one that cannot be resolved reports nothing.
  if (IsSymLink(path)) path = ExcludePathDelimiterEx(ResolveLink(path));
  if (path.empty()) return;
  if (IsDirectory(path)) {
    EnumFiles(IncludePathDelimiterEx(path));
    return;
  }
  // Comes after the folder test, so a directory whose name ends in ".zip" is still listed.
  if ((FFlags & feProcessZip) && IsZip(path)) return;
  TSearchRec rec;
  // The filter is asked before the file is looked up, so the filter handler can see a path that
  // does not exist.
  if (!IsAcceptable(path) || !MakeSearchRec(path, ExtractFileNameAny(path), false, rec)) return;
  // Clears the pointer to the local record on every way out, also when the client throws.
  struct TReport {
    TFileEnum& Enum;
    ~TReport() { Enum.FSearchRec = nullptr; }
  } report{*this};
  FSearchRec = &rec;
  // For a file given directly, CurrentFolder returns the path of the file itself.
  FCurrentFolder = path;
  FClient->AddFile(*this, path);
}

void TFileEnum::EnumFiles(const TStringList& Files)
{
  FAbort = false;
  for (const String& path : Files) {
    EnumPath(path);
    // An abort raised inside a folder listing is still set when EnumPath returns, so the remaining
    // paths are skipped too.
    if (FAbort) break;
  }
}

// Forwards both kinds of report to one procedure.
class TEnumListClient final : public IFileEnumClient {
public:
  explicit TEnumListClient(const TEnumProc& Proc) : FProc(Proc) {}
  void AddFile(IFileEnum& Enum, const String& FileName) override { FProc(Enum, FileName, false); }
  void AddFolder(IFileEnum& Enum, const String& Folder) override { FProc(Enum, Folder, true); }

private:
  // A reference, not a copy: the procedure must outlive the client, which holds here because the
  // enumeration ends before the caller's function returns.
  const TEnumProc& FProc;
};

}  // namespace

// The name comes from the given path even when the other data come from a link's target.
bool GetSearchRec(const String& Path, TSearchRec& Rec)
{
  return MakeSearchRec(Path, ExtractFileNameAny(Path), true, Rec);
}

std::shared_ptr<IFileEnum> CreateFileEnum(std::shared_ptr<IFileEnumClient> Client, const TFileFilter* Filter)
{
  // Taken before Client is moved away; the pointer stays valid because the enumerator keeps the
  // client alive.
  auto* client2 = dynamic_cast<IFileEnumClient2*>(Client.get());
  auto fileEnum = std::make_shared<TFileEnum>(std::move(Client), Filter);
  if (client2) client2->SetFileEnum(fileEnum.get());
  return fileEnum;
}

// Lists a single level; Proc gets sub-folders as reports and must call EnumFiles on the enumerator
// it is given to go deeper.
bool EnumFilesToProc(const String& Path, const TEnumProc& Proc, const TFileFilter* Filter)
{
  const auto fileEnum = CreateFileEnum(std::make_shared<TEnumListClient>(Proc), Filter);
  fileEnum->EnumFiles(Path);
  return !fileEnum->Canceled();
}

bool EnumFilesToProc(const String& Path, const TEnumProc& Proc, StringView Mask)
{
  // A null pointer selects the overload taking a filter pointer, so this does not call itself.
  if (Mask.empty()) return EnumFilesToProc(Path, Proc, nullptr);
  // The enumerator does not own its filter, so this local must last until the enumeration is over.
  const TFileFilter filter(Mask);
  return EnumFilesToProc(Path, Proc, &filter);
}

void EnumDroppedFiles(const TStringList& Files, const TEnumProc& Proc, const TFileFilter* Filter)
{
  CreateFileEnum(std::make_shared<TEnumListClient>(Proc), Filter)->EnumFiles(Files);
}

void EnumDroppedFiles(const TStringList& Files, const TEnumProc& Proc, StringView Mask)
{
  if (Mask.empty()) {
    EnumDroppedFiles(Files, Proc, nullptr);
    return;
  }
  const TFileFilter filter(Mask);
  EnumDroppedFiles(Files, Proc, &filter);
}

}  // namespace qvx
