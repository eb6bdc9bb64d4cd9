/*
 * Runs a conversion batch over a job's file list. Execute creates the task for the job's convert
 * type, replaces listed archives by their contents, then has each file named by GetDestination and
 * converted by ConvertFile. A combining job wraps that loop between StartCombine and EndCombine.
 * The task's FDestinations holds the outputs of the current file; when the job packs, they are
 * gathered in the converter's own FDestinations and PackOutputs turns them into one zip. A
 * crCancel from any stage ends the batch and leaves out combining, committing and packing.
 */
#include "Converter/Core/ConvMan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "Common/xFileList.h"
#include "Common/xFileUtil.h"
#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "Converter/Core/ArchiveFiles.h"
#include "Converter/Core/ConvertedFiles.h"
#include "Converter/Core/cmProp.h"
#include "Converter/Core/dmProject.h"

namespace qvx {

namespace {

// stat follows symbolic links, so a link to a regular file counts. A missing or unreadable path
// gives false.
bool IsRegularFile(const String& path)
{
  struct stat st;
  return ::stat(StringToUtf8(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A path ending in "/" or naming an existing folder.
bool NamesFolder(const String& path)
{
  return path.ends_with(u'/') || FolderExists(path);
}

// The new extension brings its own dot, as in ".zip".
String ChangeExt(StringView fileName, StringView ext)
{
  return StripFileExt(fileName, true) + String(ext);
}

// The folder part of a path kept under the destination: relative to the list's
// base folder (level 0), or up to its Level-th "/" with the root left out.
String CutFolderLevel(const String& path, const String& base, std::int32_t level)
{
  String kept;
  if (level <= 0) {
    kept = !base.empty() && path.starts_with(base) ? path.substr(base.size()) : path;
  } else {
    // The leading "/" of an absolute path counts as the first one. With level 2, "/a/b/x.txt" has
    // its second "/" after "a", so "/a/" and the name are joined and the result is "a/x.txt". A
    // level beyond the folder's depth keeps the whole folder.
    const String folder = ExtractFilePathAny(path);
    std::size_t end = folder.size();
    std::int32_t count = 0;
    for (std::size_t i = 0; i < folder.size(); ++i)
      if (folder[i] == u'/' && ++count == level) {
        end = i + 1;
        break;
      }
    kept = folder.substr(0, end) + ExtractFileNameAny(path);
  }
  // A path outside the base must still land inside the destination folder.
  while (kept.starts_with(u'/')) kept.erase(0, 1);
  return kept;
}

// The errors that HandleException shows to the user before it ends the batch; others are thrown on
// to the caller.
bool IsInOutError(const std::exception& E)
{
  return dynamic_cast<const EInOutError*>(&E) || dynamic_cast<const EFOpenError*>(&E) ||
         dynamic_cast<const EWriteError*>(&E);
}

String ErrorText(const std::exception& E)
{
  const auto* error = dynamic_cast<const Exception*>(&E);
  return error ? error->Message() : Utf8ToString(E.what());
}

// The deepest folder (with its "/") holding every file.
String CommonFolder(const TStringList& files)
{
  // The list must not be empty. "/out/a/x.pdf" and "/out/b/y.pdf" start with "/out/a/", which is
  // cut back to "/out/". The closing "/" stays on, so "/out/a/" does not match a file in
  // "/out/ab/". Files that share no folder give an empty text.
  String common = ExtractFilePathAny(files.front());
  for (const String& file : files) {
    while (!common.empty() && !file.starts_with(common)) common = ExtractFilePathAny(common.substr(0, common.size() - 1));
  }
  return common;
}

}  // namespace

// A job without the property, or with one that is no enumeration, counts as ordinal 0. The origin
// shifts the ordinal into the job's own number range: ordinal 2 with origin 100 gives 102.
std::int32_t ConvertTypeNumber(const TCustomProperties& Job)
{
  const TPropInfo* info = FindPropInfo(Job, u"ConvertType");
  const std::int64_t ordinal = info && info->Kind == tkEnumeration ? std::get<std::int64_t>(info->Get(Job)) : 0;
  return static_cast<std::int32_t>(ordinal) + Job.ConvertTypeOrigin();
}

// ---------------------------------------------------------------- progress settings

void TProgressProperties::Load(StringView ConvertType)
{
  TxmlNode* scheme = ProjectData ? ProjectData->SchemeXML() : nullptr;
  TxmlNode* converters = scheme ? scheme->FindNode(u"converters") : nullptr;
  if (!converters) return;
  // Only values present in the node are taken over, so a missing one leaves the field as it was.
  const auto apply = [this](TxmlNode& node) {
    if (node.ValueExists(u"progressname")) Name = node.GetValues(u"progressname");
    if (node.ValueExists(u"progress")) Caption = node.GetValues(u"progress");
    if (node.ValueExists(u"progresstype"))
      Style = SameTextAscii(node.GetValues(u"progresstype"), u"single") ? psSingle : psDouble;
  };
  // The common settings go first, so that the entry of the matching convert type can override them
  // one by one.
  apply(*converters);
  for (TxmlNode* convert : converters->List(u"convert", false))
    if (SameTextAscii(convert->GetValues(u"value"), ConvertType)) {
      apply(*convert);
      break;
    }
}

// ---------------------------------------------------------------- converter

TCustomConverter::TCustomConverter(TCustomProperties& Properties)
    : CombineDestination(Properties.Destination()), FProperties(Properties)
{
  // FDestinations has a value only for a job that packs; the later code tests it to decide whether
  // to gather outputs.
  if (Properties.PackAfterConvert()) FDestinations.emplace();
}

TCustomConverter::~TCustomConverter() = default;

bool TCustomConverter::Combining() const
{
  return FProperties.CombineFiles();
}

// Picks the output name in one of three ways: for combining, for one of several files, or for a
// single file. Outside combining, an index that is not in the list gives the job's destination
// unchanged. A call can reserve a numbered name, so it is not a mere query.
String TCustomConverter::GetDestination(std::int32_t Index, bool ForceMulti)
{
  TFileList& list = FProperties.List();
  const String ext = u"." + FProperties.DefaultExt;
  const bool inList = Index >= 0 && Index < list.Count();
  String dest;
  if (Combining()) {
    // Unless the job controls combining itself, each part gets a temporary name of its own, and
    // the GUID keeps the parts from overwriting each other.
    dest = (FProperties.PropertyOptions() & potControlCombine) ? FProperties.Destination()
                                                              : GetTempFolder() + u"combine_" + NewGuidText() + ext;
  } else if (list.Count() > 1 || ForceMulti) {
    if (!inList) return FProperties.Destination();
    const String path = list.GetPath(Index);
    const String stored = list.GetFile(Index);
    // With no destination set, the output goes beside its source.
    const String folder =
        IncludePathDelimiterEx(FProperties.Destination().empty() ? ExtractFilePathAny(path) : FProperties.Destination());
    String name = ExtractFileNameAny(stored);
    if (FProperties.KeepFolderStructure()) {
      // A virtual path stored with the entry takes the place of the real one when folders are
      // kept.
      if (const auto* virtualPath = list.GetInfoAs<String>(Index, u"virtual_path"))
        name = CutFolderLevel(*virtualPath + name, list.BasePath(), FProperties.KeepFolderLevel());
      else if (!stored.starts_with(u'/'))
        name = CutFolderLevel(path, list.BasePath(), FProperties.KeepFolderLevel());
    }
    if (!TCustomTask::IsURLSource(path)) {
      dest = folder + ChangeExt(name, ext);
    } else {
      // For a URL the extension is added, not exchanged: "page.htm" becomes "page.htm.pdf". When
      // the entry has a ">", the trimmed text after it is the name, so "page.htm>Report" becomes
      // "Report.pdf".
      std::replace(name.begin(), name.end(), u'?', u'_');
      const std::size_t split = stored.find(u'>');
      const std::size_t nameSplit = name.find(u'>');
      if (split == String::npos || nameSplit == String::npos)
        dest = folder + name + ext;
      else
        dest = folder + String(Trim(StringView(name).substr(nameSplit + 1))) + ext;
    }
  } else {
    if (!inList) return FProperties.Destination();
    dest = FProperties.Destination();
    if (dest.empty()) {
      dest = ChangeExt(list.GetPath(Index), ext);
    } else if (NamesFolder(dest)) {
      // A list without a base folder stores whole paths: only the name goes below the folder.
      const String stored = list.GetFile(Index);
      dest = IncludePathDelimiterEx(dest) + ChangeExt(stored.starts_with(u'/') ? ExtractFileNameAny(stored) : stored, ext);
    }
    // The name built may itself belong to an existing folder. If "/out/a.pdf" is a folder, the
    // pattern "/out/a?.pdf" is handed over to reserve another name.
    if (NamesFolder(dest)) dest = ReserveOutput(StripFileExt(dest, true) + u"?" + ext);
  }
  if (inList && dest.find(u'*') != String::npos) {
    const String base = StripFileExt(ExtractFileNameAny(list.GetFile(Index)), false) + u".";
    for (std::size_t at = dest.find(u"*."); at != String::npos; at = dest.find(u"*.", at + base.size()))
      dest.replace(at, 2, base);
  }
  return dest;
}

const TTaskClass* TCustomConverter::GetTaskClass() const
{
  return ConverterManager().GetTask(ConvertTypeNumber(FProperties));
}

// A handler stops the batch by setting Cancel; without a handler the value stays as the caller
// passed it.
void TCustomConverter::DoProgress(std::int32_t Index, bool& Cancel)
{
  if (OnProgress) OnProgress(*this, Index, FProperties.List().Count(), Cancel);
}

String TCustomConverter::GetBasePath() const
{
  return FProperties.List().BasePath();
}

void TCustomConverter::DoComplete(TCustomTask&, const String& Destination)
{
  if (OnComplete) OnComplete(*this, Destination);
}

TConvertResult TCustomConverter::ConvertFile(TCustomTask& Task, std::int32_t Index)
{
  TFileList& list = FProperties.List();
  String dest = GetDestination(Index);
  const String source = list.GetPath(Index);
  const TPropertyOptions options = FProperties.PropertyOptions();
  if (!(options & potCanConvertToItself) && dest == source) {
    if (!(options & potAutoRenameIfExists)) {
      // Nothing was converted, whatever the answer.
      const TConvertResult answer = Task.ShowMessage(source + u"\r\nCan not convert file to itself", mtError);
      // An OK to the message must not pass for a success, or the file would be counted as
      // converted.
      return answer == crOK ? crSkip : answer;
    }
    dest = MakeUniqueName(dest);
  }
  // The count before the conversion shows afterwards whether the task listed its outputs itself.
  // If it did not, its FDestination is added here on success.
  const std::size_t listed = Task.FDestinations.size();
  Task.ProgressStep = 1;
  Task.SetFileIndex(Index);
  Task.FState = Combining() ? tsConvertCombine : tsConvert;

  TLogMacro& macro = FProperties.LogMacro();
  macro.Add(u"convert date", Now());
  macro.Add(u"file index", std::int64_t{Index} + 1);
  macro.Add(u"source", source);
  macro.Add(u"destination", dest);
  TXMLLog* xmlLog = FProperties.XMLLog();
  if (xmlLog) xmlLog->AddSource(source, GetFileExtLower(source), lcrOK);

  // A reserved name the conversion did not write goes again.
  TConvertResult result = crSkip;
  try {
    result = Task.DoConvert(source, dest, TCustomInfoRef{&list, Index});
  } catch (...) {
    // The reservation must be given up on this way out too, before the exception goes on to
    // ConvertFiles.
    ReleaseOutput(dest, false);
    throw;
  }
  ReleaseOutput(dest, result == crOK);
  if (Task.FDestinations.size() == listed) {
    if (result == crOK) Task.FDestinations.push_back(Task.FDestination);
    if (xmlLog) {
      xmlLog->SetConvertResult(static_cast<TLogConvertResult>(result), String());
      if (!Combining()) xmlLog->AddDestination(Task.FDestination);
    }
  } else if (xmlLog && result != crOK) {
    // Outputs written yet no success (a shortened message): the entry says so.
    xmlLog->SetConvertResult(static_cast<TLogConvertResult>(result), String());
  }
  return result;
}

bool TCustomConverter::Execute()
{
  // The job's pending settings are committed before anything below reads them.
  FProperties.Commit();
  FConvertedCount = 0;
  const TTaskClass* taskClass = GetTaskClass();
  if (!taskClass) return false;

  TConvertedFiles processed(FProperties);
  const std::unique_ptr<TCustomTask> task = taskClass->Create(FProperties);
  task->FConverter = this;
  TaskCreated(*task);
  task->SetController(FController);
  task->Initialize();
  ConvertStarted();

  if (Combining()) {
    task->FState = tsStartCombine;
    if (!task->StartCombine(FProperties.Destination())) {
      FProperties.AddLog(liWarning, FProperties.Destination(), u"combine canceled");
      return false;
    }
  }
  // Unpacking changes the list's entries and indexes, so it comes before the reordering and the
  // loop.
  if (!UnpackArchives()) return false;
  TFileList& list = FProperties.List();
  // A destination that is itself a listed file is converted first. A single
  // file's destination is never asked here: a numbered one would be reserved twice.
  if (list.Count() > 1) {
    const int first = list.IndexOF(GetDestination(0));
    if (first > 0) list.Move(first, 0);
  }

  TConvertResult result = ConvertFiles(*task, processed);
  if (result != crCancel && Combining()) {
    result = FinishCombine(*task);
    // The files reach the user only through the combined one: without it none was converted.
    if (result != crOK) FConvertedCount = 0;
  }
  if (result == crOK) processed.Commit();
  // A skipped last file does not prevent packing; only a cancel does.
  if (result != crCancel && FDestinations) PackOutputs(*FDestinations, FProperties);
  return result == crOK;
}

// Returns the result of the last file handled, or crOK when the loop handled none.
TConvertResult TCustomConverter::ConvertFiles(TCustomTask& Task, TConvertedFiles& Processed)
{
  TFileList& list = FProperties.List();
  TConvertResult result = crOK;
  for (std::int32_t i = StartIdx; i < list.Count(); ++i) {
    // The limit is a position in the list, not a number of conversions: with StartIdx 2 and a
    // limit of 5, entries 2, 3 and 4 are handled. Zero or less means no limit.
    if (FProperties.LimitCount() > 0 && i >= FProperties.LimitCount()) {
      LimitReached();
      break;
    }
    const String path = list.GetPath(i);
    try {
      bool cancel = Task.FCancel;
      DoProgress(i, cancel);
      if (!cancel) {
        if (FProperties.DoAccessViolation()) throw EAccessViolation(u"Debug AV");
        try {
          result = ConvertFile(Task, i);
        } catch (const Exception& e) {
          // An Exception from one file is logged and counts as a skip, so the batch goes on. Other
          // standard exceptions pass to the outer handler, which ends it.
          FProperties.AddLog(liError, path, e.Message());
          result = crSkip;
        }
        if (result != crOK) Processed.DoError(path);
      }
      // Any cancel stops the batch and leaves out combining and packing.
      if (cancel || result == crCancel || Task.FCancel) {
        FProperties.AddLog(liWarning, path, u"operation cancelled");
        return crCancel;
      }
      if (result == crOK) {
        ++FConvertedCount;
        if (!Combining()) FProperties.AddLog(liSuccess, path, u"operation completed successfully");
        for (const String& output : Task.FDestinations) Task.CopyDateStamp(path, output);
        const TPropertyOptions options = FProperties.PropertyOptions();
        // Both options must be set before a source is noted as done.
        if ((options & potFiles) && (options & potFileDestination)) Processed.DoSuccess(path);
        DoComplete(Task, Task.FDestination);
        Task.FileConverted();
      }
      if (FProperties.PropertyOptions() & potClearInfoEveryFile) list.ClearInfo(i);
      if (FDestinations) FDestinations->insert(FDestinations->end(), Task.FDestinations.begin(), Task.FDestinations.end());
      // The outputs are gathered above before this list is emptied. Left in place, they would be
      // stamped and packed again with the next file.
      Task.FDestinations.clear();
      Task.LastError.clear();
    } catch (const std::exception& e) {
      // True means the user has been told and the batch just stops; on false the original
      // exception is thrown on.
      if (!HandleException(Task, path, e)) throw;
      return crCancel;  // the batch stops
    }
  }
  return result;
}

TConvertResult TCustomConverter::FinishCombine(TCustomTask& Task)
{
  Task.FState = tsEndCombine;
  try {
    const TConvertResult result = Task.EndCombine(FProperties.Destination());
    const String& dest = FProperties.Destination();
    switch (result) {
      case crOK:
        Task.FDestinations.push_back(dest);
        DoComplete(Task, dest);
        FProperties.AddLog(liSuccess, dest, u"combine complete");
        break;
      case crCancel: FProperties.AddLog(liWarning, dest, u"combine canceled"); break;
      case crSkip: FProperties.AddLog(liWarning, dest, u"combine skipped"); break;
      case crRetry: break;
    }
    return result;
  } catch (const EAbort&) {
    // This handler must stand before the general one, which would log the abort as an error.
    return crCancel;  // silent: nothing to report, but nothing to commit or pack either
  } catch (const std::exception& e) {
    if (!HandleException(Task, FProperties.Destination(), e)) throw;
    return crCancel;
  }
}

bool TCustomConverter::UnpackArchives()
{
  TFileList& list = FProperties.List();
  bool ignoreCorrupt = false;
  // Going backwards keeps the indexes still to come valid when an entry is deleted.
  for (std::int32_t i = list.Count() - 1; i >= 0; --i) {
    const String stored = list.GetFile(i);
    if (!FileHasExt(stored, u"gz") && !FileHasExt(stored, u"zip")) continue;
    const String path = list.GetPath(i);
    // Entries that are no file on disk, such as a URL ending in "zip", stay in the list.
    if (!IsRegularFile(path)) continue;
    try {
      ExtractArchiveToList(path, list);
    } catch (const Exception&) {
      if (!ignoreCorrupt) {
        TGUIMessageData data;
        data.FileName = path;
        data.Message = u"Archive " + path + u" is corrupted";
        data.MessageType = mtError;
        // Without a controller the answer stays crOK: the archive is dropped and unpacking goes
        // on. crSkip also silences the message for later corrupt archives, and crCancel ends the
        // batch.
        TConvertResult answer = crOK;
        if (FController) FController->CustomEvent(this, gtMessage, answer, &data);
        if (answer == crCancel) return false;
        ignoreCorrupt = answer == crSkip;
      }
    }
    // The archive's own entry goes whether or not it could be unpacked, so it never reaches the
    // conversion.
    list.Delete(i);
  }
  return true;
}

// Returns true when the error was logged and shown, false when the caller must throw it on. Call
// it from within a catch block, since the callers rethrow with a bare throw.
bool TCustomConverter::HandleException(TCustomTask& Task, const String& FileName, const std::exception& E)
{
  const String message = ErrorText(E);
  if (IsInOutError(E)) {
    FProperties.AddLog(liError, u"\r\n\tSource=" + FileName + u"\r\n" + u"\r\n\tDestination=" + Task.FDestination, message);
    Task.ShowMessage(message, mtError);
    return true;
  }
  // The job's options help to reproduce the error; failing to keep them must
  // not hide the error itself.
  try {
    SavePropertiesToTemp(FProperties);
  } catch (const Exception& e) {
    FProperties.AddLog(liError, FileName, e.Message());
  }
  FProperties.AddLog(liError, u"\r\n\tSource=" + FileName + u"\r\n\tDestination=" + Task.FDestination, message);
  return false;
}

// ---------------------------------------------------------------- packing

void PackOutputs(TStringList& Files, TCustomProperties& Job)
{
  if (Files.empty() || Job.Destination().empty()) return;
  const String& first = Files.front();
  const String base = ExtractFilePathAny(first);
  // An empty name is derived from the first output: "/out/a.pdf" gives "/out/a.zip", and a folder
  // gives "archive.zip" inside it. A relative name is placed in the first output's folder.
  String archiveName = Job.PackFileName();
  if (archiveName.empty())
    archiveName = NamesFolder(first) ? IncludePathDelimiterEx(first) + u"archive.zip" : ChangeExt(first, u".zip");
  else if (!archiveName.starts_with(u'/'))
    archiveName = base + archiveName;

  // Folder outputs are packed with their files.
  TStringList packed;
  // An output that is the archive's own path is left out here and in the deletion below, so the
  // archive neither packs nor removes itself.
  for (const String& file : Files) {
    if (FolderExists(file))
      EnumFolderFiles(file, packed, true, u"", u"", false);
    else if (file != archiveName)
      packed.push_back(file);
  }
  if (packed.empty()) return;
  // Member names never climb out of the archive: they are relative to the
  // folder the outputs share.
  const String common = CommonFolder(packed);
  std::vector<TArchiveMember> members;
  // With the common folder "/out/", the file "/out/a/x.pdf" is stored as "a/x.pdf".
  for (const String& file : packed) members.push_back({file, file.substr(common.size())});
  WriteZipArchive(archiveName, members);

  // Outputs are deleted only after the archive has been written; if writing throws, they stay on
  // disk.
  for (const String& file : Files) {
    if (FolderExists(file))
      DeleteFolderTree(file, true, true);
    else if (file != archiveName)
      ::unlink(StringToUtf8(file).c_str());
  }
  // The paths no longer name loose outputs, so the caller's list is emptied, and a second call
  // would return at once.
  Files.clear();
}

}  // namespace qvx
