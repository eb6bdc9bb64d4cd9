/*
 * Turns the user's choice in a file list into the list of files for a job. Checked rows are tried
 * first, then selected ones, then the focused one, moving on while the job list is still empty.
 * One run object serves all these attempts: it adds file rows directly and expands folder rows
 * recursively, so the folders it has already expanded stay known from one attempt to the next. The
 * paths tried as checked or selected are remembered with the current folder, so the selection can
 * be recognised later.
 */
#include "Converter/Core/List/JobFileList.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "Common/xFileUtil.h"
#include "Common/xTextUtil.h"
#include "Common/xUnicode.h"
#include "Converter/Core/FileEnum.h"

namespace qvx {

namespace {

// Entries listed between two progress steps inside one folder.
constexpr int kEntriesPerStep = 64;

}  // namespace

TFilterIgnore::TFilterIgnore(TxmlNode* Filter)
{
  // Without a filter the set stays empty and no file is ignored.
  if (!Filter) return;
  for (TxmlNode* item : Filter->Children())
    if (item->IsName(u"item") && SameTextAscii(item->GetValues(u"options"), u"ignore"))
      FIgnoreExt.Add(u"." + item->GetValues(u"ext"));
}

void TFilterIgnore::AcceptFile(const String& FileName, bool& Accept) const
{
  if (!Accept) return;
  const String name = ExtractFileNameAny(FileName);
  // Only the last extension counts: "a.tar.gz" is looked up as ".gz". Searching the bare name
  // keeps a dot in a folder's name from being taken for an extension, and a name without a dot
  // stays accepted.
  const std::size_t dot = name.rfind(u'.');
  if (dot != String::npos && FIgnoreExt.Exists(StringView(name).substr(dot))) Accept = false;
}

// One run of PopulateList: the job list, the folders already expanded and the
// ignore filter (built on first need).
class TJobFileList::TRun {
public:
  TRun(TFileStore& Store, TFileList& List, const TJobListSettings& Settings)
      : FStore(Store), FList(List), FSettings(Settings)
  {
  }
  void AddRow(int RecNo);

private:
  void AddFolderToList(const String& Folder, const String& VirtualPath);
  void AddFile(const String& FileName, const String& VirtualPath);

  TFileStore& FStore;
  TFileList& FList;
  const TJobListSettings& FSettings;
  std::unordered_set<String> FExpanded;  // compared with case
  std::unique_ptr<TFilterIgnore> FIgnore;
  bool FOpened = false;
};

void TJobFileList::TRun::AddRow(int RecNo)
{
  FStore.Locate(RecNo);
  const TRowTable& data = FStore.Data();
  const TRowField& path = data.FieldByName(u"FilePath");
  if (data.FieldByName(u"IsFolder").AsBoolean()) {
    AddFolderToList(path.AsString(), data.FieldByName(u"VirtualPath").AsString());
  } else if (!path.IsNull()) {
    // A file chosen directly skips AllowFile and the ignore filter, which apply to the contents of
    // folders. It also carries its row number, which files found in folders do not.
    const int index = FList.Add(path.AsString());
    FList.SetInfo(index, u"recno", RecNo);
  }
}

void TJobFileList::TRun::AddFolderToList(const String& Folder, const String& VirtualPath)
{
  // The delimiter is added so that one folder written with and without it counts once. If a folder
  // and its subfolder are both chosen, the subfolder's files are listed once, at whichever place
  // comes first.
  if (!FExpanded.insert(IncludePathDelimiterEx(Folder)).second) return;
  if (!FIgnore) FIgnore = std::make_unique<TFilterIgnore>(FSettings.SchemeFilter);
  TStringList folders, files;
  int reported = 0;
  EnumFilesToProc(
      Folder,
      [&](IFileEnum&, const String& Name, bool IsFolder) {
        if (!FOpened && FSettings.Progress) FSettings.Progress->Open();
        FOpened = true;
        // A large folder takes long to list: the user may cancel within it.
        if (++reported % kEntriesPerStep == 0 && FSettings.Progress &&
            !FSettings.Progress->Step(Folder, FList.Count() + static_cast<int>(files.size())))
          throw EAbort(u"Enum files cancel");
        if (IsFolder) {
          folders.push_back(Name);
          return;
        }
        bool accept = FStore.AllowFile(Name);
        FIgnore->AcceptFile(Name, accept);
        if (accept) files.push_back(Name);
      },
      FSettings.FileFilter);
  // Entries are gathered first and sorted here, so the job's order does not depend on the order of
  // enumeration.
  const auto natural = [](const String& a, const String& b) { return CompareLogical(a, b) < 0; };
  std::sort(folders.begin(), folders.end(), natural);
  std::sort(files.begin(), files.end(), natural);
  const auto addFiles = [&] {
    for (const String& file : files) AddFile(file, VirtualPath);
  };
  if (FSettings.SortOrder == sotFilesBeforeFolders) addFiles();
  // The virtual path is handed down unchanged, so files at any depth carry the one of the chosen
  // folder.
  for (const String& folder : folders) AddFolderToList(folder, VirtualPath);
  if (FSettings.SortOrder != sotFilesBeforeFolders) addFiles();
  // Reports once more after the whole subtree, so folders with fewer than 64 entries also give the
  // user a chance to cancel.
  if (FSettings.Progress && !FSettings.Progress->Step(Folder, FList.Count())) throw EAbort(u"Enum files cancel");
}

void TJobFileList::TRun::AddFile(const String& FileName, const String& VirtualPath)
{
  const int index = FList.Add(FileName);
  if (!VirtualPath.empty()) FList.SetInfo(index, u"virtual_path", TVirtualPath{VirtualPath});
}

// Expects an empty List, since the kind returned is judged by whether List holds anything after
// each attempt. A cancel leaves by EAbort, with the files added so far still in List.
TListChoiceKind TJobFileList::PopulateList(TFileList& List, const TListChoice& Choice, const String& CurrentFolder,
                                           const TJobListSettings& Settings)
{
  FLastSelectionFolder = CurrentFolder;
  FLastSelection.clear();
  List.Tag = &FStore;
  TRun run(FStore, List, Settings);
  const auto addChosen = [&](const std::vector<int>& rows) {
    for (const int recNo : rows) {
      if (recNo < 0) continue;
      FStore.Locate(recNo);
      // Paths are kept rather than row numbers, because a new fill can give the same file another
      // number.
      FLastSelection.insert(FStore.Data().FieldByName(u"FilePath").AsString());
      run.AddRow(recNo);
    }
  };
  TListChoiceKind kind = lckNone;
  addChosen(Choice.Checked);
  if (List.Count() > 0) kind = lckChecked;
  // Also reached when rows were checked but gave no files, such as an empty folder.
  if (kind == lckNone) addChosen(Choice.Selected);
  if (kind == lckNone && List.Count() > 0) kind = lckSelected;
  if (kind == lckNone && Choice.Focused && *Choice.Focused >= 0) {
    run.AddRow(*Choice.Focused);
    if (List.Count() > 0) kind = lckFocused;
  }
  std::error_code ec;
  // The error code overload makes a failed lookup count as "not a directory" instead of throwing.
  if (!CurrentFolder.empty() && std::filesystem::is_directory(StringToUtf8(CurrentFolder), ec))
    List.SetBasePath(IncludePathDelimiterEx(CurrentFolder));
  else
    List.FindBasePath();
  return kind;
}

bool TJobFileList::CanRestoreLast(const String& CurrentFolder) const
{
  return !FLastSelection.empty() && FLastSelectionFolder == CurrentFolder;
}

// Moves the store's current row to RecNo and leaves it there.
bool TJobFileList::InLastSelection(int RecNo)
{
  FStore.Locate(RecNo);
  return FLastSelection.contains(FStore.Data().FieldByName(u"FilePath").AsString());
}

}  // namespace qvx
