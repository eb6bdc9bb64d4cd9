/*
 * Runs one conversion task against its job's output: decides whether an existing file may be
 * replaced, converts into a staging folder and moves the result into place only on success.
 * DoConvert handles one source; a combining run puts StartCombine before the sources and
 * EndCombine or CloseCombine after them, so its stage stays open across the DoConvert calls
 * between. The stages form a stack in FStages, and FDestination and the job's destination may
 * point inside one until FinishStages maps them back. Process-wide registries hold task classes,
 * combine routines and reserved output names.
 */
#include "Converter/Core/cmTask.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

#include "Common/xFileUtil.h"
#include "Common/xStartup.h"
#include "Common/xUnicode.h"
#include "Converter/Core/cmProp.h"
#include "Converter/Core/cmTaskController.h"

namespace qvx {

namespace {

[[noreturn]] void RaiseLastError()
{
  throw EInOutError(GetLastErrorText());
}

// Null when the property is missing or is not of an object kind, so callers can walk a chain of
// names without knowing the classes.
TPersistent* PublishedObject(const TPersistent& Obj, StringView Name)
{
  const TPropInfo* info = FindPropInfo(Obj, Name);
  return info && info->Kind == tkClass ? std::get<TPersistent*>(info->Get(Obj)) : nullptr;
}

// Output names reserved by creating them empty, so that no other program
// takes a free name between the choice and the conversion. A name is ours
// while the same file is there and still empty.
class TReservedOutputs {
public:
  String Reserve(const String& mask)
  {
    String name = MakeNumberedFileName(mask);
    struct stat st {};
    // The device and inode recorded here identify the file later. If lstat fails, the name is
    // still returned but is not recorded, so IsReserved answers false for it.
    if (::lstat(StringToUtf8(name).c_str(), &st) == 0) {
      std::lock_guard lock(FLock);
      FNames[name] = {st.st_dev, st.st_ino};
    }
    return name;
  }
  bool IsReserved(const String& name) const
  {
    std::lock_guard lock(FLock);
    const auto it = FNames.find(name);
    return it != FNames.end() && StillOurs(name, it->second);
  }
  // Forgets the name; an unwritten reservation is removed unless Keep.
  void Release(const String& name, bool Keep)
  {
    std::lock_guard lock(FLock);
    const auto it = FNames.find(name);
    if (it == FNames.end()) return;
    // The check comes before the unlink so that an output already written, or another file that
    // took the name, survives the release.
    if (!Keep && StillOurs(name, it->second)) ::unlink(StringToUtf8(name).c_str());
    FNames.erase(it);
  }

private:
  using TFileId = std::pair<dev_t, ino_t>;
  // Comparing device and inode catches a file that was deleted and made again under the same name.
  // lstat does not follow links, so a symbolic link put in its place fails the S_ISREG test.
  static bool StillOurs(const String& name, const TFileId& id)
  {
    struct stat st {};
    return ::lstat(StringToUtf8(name).c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0 &&
           TFileId{st.st_dev, st.st_ino} == id;
  }

  mutable std::mutex FLock;
  std::map<String, TFileId> FNames;
};

TReservedOutputs& ReservedOutputs()
{
  static TReservedOutputs outputs;
  return outputs;
}

}  // namespace

// ---------------------------------------------------------------- registry

void TConverterManager::SetTask(std::int32_t Number, const TTaskClass& TaskClass)
{
  // emplace leaves the first registration in place when the number is taken. Only the address of
  // TaskClass is stored, so the class object must outlive the manager.
  if (!FTasks.emplace(Number, &TaskClass).second)
    throw EListError(u"Duplicates not allowed: convert type " + IntToStr(Number));
}

const TTaskClass* TConverterManager::GetTask(std::int32_t Number) const
{
  const auto it = FTasks.find(Number);
  return it == FTasks.end() ? nullptr : it->second;
}

// Each number is registered as Origin + number: with Origin 100, the set {0, 3} gives 100 and 103.
// A duplicate throws partway, and the numbers before it stay registered.
void TConverterManager::RegisterTask(const std::set<std::uint8_t>& Numbers, std::int32_t Origin,
                                     const TTaskClass& TaskClass)
{
  AssertRegistryOpen("tasks");
  for (const std::uint8_t number : Numbers) SetTask(Origin + number, TaskClass);
}

void TConverterManager::RegisterCombine(const String& ConvertType, TCombineFunction Routine)
{
  AssertRegistryOpen("combine routines");
  if (!FCombine.emplace(ConvertType, std::move(Routine)).second)
    throw EListError(u"Duplicates not allowed: combine " + ConvertType);
}

const TCombineFunction* TConverterManager::GetCombine(const String& ConvertType) const
{
  const auto it = FCombine.find(ConvertType);
  return it == FCombine.end() ? nullptr : &it->second;
}

TConverterManager& ConverterManager()
{
  // Built on first use, so registrations running during static initialization find it ready
  // whatever the order of the source files.
  static TConverterManager manager;
  return manager;
}

// ---------------------------------------------------------------- reserved outputs

String MakeUniqueName(const String& FileName)
{
  const String stem = StripFileExt(FileName, true);
  return ReservedOutputs().Reserve(stem + u" (???" u")" + FileName.substr(stem.size()));
}

bool IsReservedOutput(const String& FileName)
{
  return ReservedOutputs().IsReserved(FileName);
}

String ReserveOutput(const String& Mask)
{
  return ReservedOutputs().Reserve(Mask);
}

void ReleaseOutput(const String& FileName, bool Keep)
{
  ReservedOutputs().Release(FileName, Keep);
}

// An existing output about to be replaced. The new output (with anything the
// task writes beside it) goes into a fresh hidden folder next to the old one,
// and moves over it only once the conversion succeeded; otherwise the folder
// is removed and the old output stays untouched.
class TOutputStage {
public:
  explicit TOutputStage(const String& Target) : FTargetFolder(ExtractFilePathAny(Target))
  {
    // Staging beside the target keeps both on one file system, which rename needs. mkdtemp
    // replaces the X characters in this buffer, so the real folder name is read back from it
    // afterwards.
    std::string folder = StringToUtf8(FTargetFolder) + ".qvx-stage-XXXXXX";
    if (!::mkdtemp(folder.data())) RaiseLastError();
    FFolder = Utf8ToString(folder) + u"/";
    FPath = FFolder + ExtractFileNameAny(Target);
  }
  ~TOutputStage() { DeleteFolderTree(FFolder, true, true); }
  TOutputStage(const TOutputStage&) = delete;
  TOutputStage& operator=(const TOutputStage&) = delete;

  // Where the new output is written.
  const String& Path() const { return FPath; }
  // A path inside the stage mapped to its place beside the old output.
  String FinalName(const String& Staged) const
  {
    // For example "/out/.qvx-stage-Ab12Cd/a.pdf" becomes "/out/a.pdf". A path outside the stage
    // comes back unchanged, so applying this to a final name does no harm.
    return Staged.starts_with(FFolder) ? FTargetFolder + Staged.substr(FFolder.size()) : Staged;
  }
  // Moves every entry of the stage over its namesake; a folder that is
  // replaced goes into the stage and is removed with it.
  void Commit() const
  {
    for (const String& name : Entries()) {
      const std::string staged = StringToUtf8(FFolder + name);
      const std::string target = StringToUtf8(FTargetFolder + name);
      // rename cannot replace a folder that has entries, so the old folder is first moved aside
      // into the stage. Plain files need no such step, as rename replaces them in one go.
      if (FolderExists(FFolder + name) && FolderExists(FTargetFolder + name) &&
          ::rename(target.c_str(), StringToUtf8(FFolder + u".replaced-" + name).c_str()) != 0)
        RaiseLastError();
      if (::rename(staged.c_str(), target.c_str()) != 0) RaiseLastError();
    }
  }

private:
  TStringList Entries() const
  {
    // The names are gathered before Commit moves anything, so the renames do not disturb the
    // directory scan and the ".replaced-" folders are not taken for outputs.
    TStringList names;
    if (DIR* dir = ::opendir(StringToUtf8(FFolder).c_str())) {
      while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..") names.push_back(Utf8ToString(name));
      }
      ::closedir(dir);
    }
    return names;
  }

  String FTargetFolder;
  String FFolder;
  String FPath;
};

TCustomTask::TCustomTask(TCustomProperties& Properties) : FProperties(Properties)
{
  // Holds a value only when the job combines and the task does not handle combining itself.
  // DoConvert then collects the intermediate files here, and the destructor deletes them.
  if (Properties.CombineFiles() && !(Properties.PropertyOptions() & potControlCombine)) FCombineFiles.emplace();
}

TCustomTask::~TCustomTask()
{
  // After a successful run FStages is already empty. Anything left belongs to a run that broke
  // off, so it is dropped and the old outputs stay.
  FinishStages(false, 0);
  if (FCombineFiles)
    for (const TCombineSource& file : *FCombineFiles) std::remove(StringToUtf8(file.FileName).c_str());
}

// Decides whether Dest may be written and may change it: to another name, or to a path in a new
// stage. A stage is opened only when the answer is crOK.
TConvertResult TCustomTask::CheckDestination(String& Dest, bool ReplaceExisting)
{
  // Nothing to decide for a free name, for a file this program reserved itself, or for later files
  // of a combining run, whose output was settled with the first one.
  if (!FileExists(Dest) || IsReservedOutput(Dest) ||
      (FProperties.CombineFiles() && FFileIndex > 0 && !(FProperties.PropertyOptions() & potControlCombine)))
    return crOK;
  const String ext = Dest.substr(StripFileExt(Dest, true).size());
  TConvertResult result = crOK;
  switch (FProperties.CheckFileMode()) {
    case cfmAsk:
      // Without a controller nobody can be asked; the result stays crOK and the file is replaced
      // as with cfmOverwrite.
      if (FController) FController->AskOverwrite(this, Dest, result);
      break;
    case cfmSkip: result = crSkip; break;
    case cfmCancel: result = crCancel; break;
    case cfmRename: Dest = NextFreeName(Dest); break;
    case cfmOverwrite: break;
  }
  // The name may have changed above, but the output keeps the extension it came with.
  Dest = StripFileExt(Dest, true) + ext;
  // Existence is tested again because the new name may be free, and then no stage is needed.
  if (result != crOK || !ReplaceExisting || !FileExists(Dest)) return result;

  // The output would overwrite one of the job's own sources, perhaps one not yet read. Confirming
  // the message does not allow it: crOK is turned into crSkip.
  if (FProperties.List().IndexOF(Dest) >= 0) {
    if (FProperties.PropertyOptions() & potAutoRenameIfExists) {
      Dest = MakeUniqueName(Dest);
    } else {
      result = ShowMessage(Dest + u"\rCan not convert file to itself\rPlease, select a new destination folder", mtError);
      if (result == crOK) result = crSkip;
    }
    return result;
  }
  FStages.push_back(std::make_unique<TOutputStage>(Dest));
  Dest = FStages.back()->Path();
  return result;
}

// Closes the stages from index From upwards, moving their contents into place when Keep is set.
// Older stages stay open.
void TCustomTask::FinishStages(bool Keep, std::size_t From)
{
  for (std::size_t i = From; i < FStages.size(); ++i) {
    const TOutputStage& stage = *FStages[i];
    if (Keep) {
      stage.Commit();
      FDestination = stage.FinalName(FDestination);
      for (String& destination : FDestinations) destination = stage.FinalName(destination);
    }
    // A combining run's job names the output itself again, kept or not.
    const String jobDestination = stage.FinalName(FProperties.Destination());
    if (jobDestination != FProperties.Destination()) FProperties.SetDestination(jobDestination);
  }
  // Destroying the stages removes their folders, so this must come after the commits.
  FStages.resize(From);
}

String TCustomTask::GetSourceFile() const
{
  const TFileList& list = FProperties.List();
  return FFileIndex >= 0 && FFileIndex < list.Count() ? list.GetPath(FFileIndex) : String();
}

String TCustomTask::GetCurrentFileName() const
{
  const TFileList& list = FProperties.List();
  return FFileIndex >= 0 && FFileIndex < list.Count() ? list.GetFile(FFileIndex) : String();
}

// Copies access and modification times. It does nothing unless the job turns files into files with
// CopyDateStamps on, and a missing output or unreadable source is passed over silently.
void TCustomTask::CopyDateStamp(const String& Source, const String& Output)
{
  const TPropertyOptions options = FProperties.PropertyOptions();
  if (!(options & potFiles) || !(options & potFileDestination) || !FProperties.CopyDateStamps()) return;
  struct stat st;
  if (!FileExists(Output) || ::stat(StringToUtf8(Source).c_str(), &st) != 0) return;
  const timespec times[2] = {st.st_atim, st.st_mtim};
  ::utimensat(AT_FDCWD, StringToUtf8(Output).c_str(), times, 0);
}

TConvertResult TCustomTask::DoConvert(const String& Source, const String& Dest, const TCustomInfoRef& CustomInfo)
{
  FProperties.AddLog(liDebug, Dest, u"TCustomTask.DoConvert begin");
  const auto started = std::chrono::steady_clock::now();
  FDestination = Dest;
  const std::size_t stages = FStages.size();  // a combining run's stage stays open
  TConvertResult result = CheckDestination(FDestination, true);
  if (result != crOK) return result;
  ForceFolder(ExtractFilePathAny(FDestination));
  try {
    result = Convert(Source, FDestination, CustomInfo);
  } catch (...) {
    // Only stages opened by this call are dropped; a combining run's stage lies below the saved
    // count.
    FinishStages(false, stages);
    throw;
  }
  FinishStages(result == crOK, stages);
  // Must follow FinishStages, which has turned FDestination from the staged path into the final
  // one.
  if (FCombineFiles && result == crOK) FCombineFiles->push_back({FDestination, Source});
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  FProperties.AddLog(liDebug, Dest, u"end DoConvert " + Dest + u" " + IntToStr(elapsed.count()));
  return result;
}

bool TCustomTask::StartCombine(const String& Dest)
{
  FDestination = Dest;
  const TConvertResult result = CheckDestination(FDestination, true);
  // The job now names the staged path when a stage was opened, while the XML log below gets the
  // requested name. FinishStages later restores the job's destination.
  FProperties.SetDestination(FDestination);
  if (TXMLLog* log = FProperties.XMLLog()) {
    log->StartCombine();
    log->AddDestination(Dest);
  }
  return result == crOK;
}

TConvertResult TCustomTask::EndCombine(const String& Dest)
{
  // A convert type without a combine routine counts as success, so its stage is committed.
  TConvertResult result = crOK;
  if (const TCombineFunction* combine = ConverterManager().GetCombine(FProperties.GetConvertTypeCmd()))
    result = (*combine)(*this, Dest);
  CloseCombine(result == crOK);
  return result;
}

void TCustomTask::CloseCombine(bool Keep)
{
  FinishStages(Keep, 0);
  if (TXMLLog* log = FProperties.XMLLog()) log->EndCombine();
}

void TCustomTask::DoProgress(std::int32_t Percent, bool& Cancel)
{
  if (OnProgress) {
    // Maps the percentage of one step onto the whole run: step 2 of 4 at 50 gives (200 + 50 - 100)
    // / 4 = 37. Negative values reach the handler unscaled.
    if (Percent >= 0)
      Percent = std::clamp((ProgressStep * 100 + Percent - 100) / std::max(ProgressSteps, 1), 0, 100);
    OnProgress(*this, Percent, Cancel);
  } else {
    Cancel = FCancel;
  }
  // A cancel request sticks: later calls cannot clear it.
  FCancel = FCancel || Cancel;
}

TConvertResult TCustomTask::ShowMessage(const String& Msg, TMsgDlgType MsgType)
{
  if (!FController) return crSkip;
  TGUIMessageData data;
  data.Message = Msg;
  data.MessageType = MsgType;
  TConvertResult result = crOK;
  FController->CustomEvent(this, gtMessage, result, &data);
  return result;
}

void TCustomTask::SetFileIndex(std::int32_t Idx)
{
  FFileIndex = Idx;
  // Title, Numeration and FileIndex are looked up by name, so a job lacking one of them, or having
  // a read-only FileIndex, is left alone.
  const TPersistent* title = PublishedObject(FProperties, u"Title");
  TPersistent* numeration = title ? PublishedObject(*title, u"Numeration") : nullptr;
  const TPropInfo* fileIndex = numeration ? FindPropInfo(*numeration, u"FileIndex") : nullptr;
  if (fileIndex && !fileIndex->ReadOnly()) fileIndex->Set(*numeration, std::int64_t{Idx});
}

bool TCustomTask::IsURLSource(StringView Name)
{
  const auto startsWith = [Name](StringView prefix) {
    return Name.size() >= prefix.size() && SameTextAscii(Name.substr(0, prefix.size()), prefix);
  };
  return startsWith(u"http://") || startsWith(u"https://");
}

void TCustomTask::DownloadFile(const String&, const String&, String& FileName)
{
  FileName.clear();
  throw Exception(u"DownloadFile not implemented");
}

// A file on disk wins; otherwise a name not starting with "/" is looked up in the web cache, if
// one is registered. When neither has it, nothing is written and no error is raised here. Stream
// ends at position 0, ready for reading.
void TCustomTask::LoadSourceStream(const String& Name, TStream& Stream)
{
  std::unique_ptr<TStream> source;
  if (FileExists(Name))
    source = std::make_unique<TFileStream>(Name, fmOpenRead);
  else if (!Name.starts_with(u'/'))
    if (const auto cache = ClassManager().GetInterface<IWebCache>()) source = cache->GetStream(Name);
  if (source) {
    std::vector<char> buffer(1 << 20);
    while (const std::size_t got = source->Read(buffer.data(), buffer.size())) Stream.WriteBuffer(buffer.data(), got);
  }
  Stream.SetPosition(0);
}

TConvertResult TCustomTask::ReportUnsupportedFormat(const String& FileName)
{
  FProperties.AddLog(liError, FileName, u"File format not supported");
  return crSkip;
}

}  // namespace qvx
