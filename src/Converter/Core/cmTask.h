#pragma once
// The conversion task: one object per run that converts each source file of a
// job in turn into the destination the converter computed. The base class
// checks and stages the destination, keeps the list of outputs written for the
// current file, reports progress, and asks its questions through the task
// controller. Each task class implements Convert. Also here: the registry of
// task classes and combine routines, and the output names reserved for tasks.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "Common/xException.h"
#include "Common/xStreams.h"
#include "Common/xTypes.h"
#include "Converter/Core/GUIMan.h"
#include "Converter/Core/dmProject.h"

namespace qvx {

class TCustomConverter;
class TCustomProperties;
class TCustomTask;
class TFileList;
class ITaskController;

enum TConvertResult : std::uint8_t { crOK, crCancel, crSkip, crRetry };
enum TTaskState { tsStartCombine, tsConvert, tsConvertCombine, tsEndCombine };

// Percent of the current step; a handler sets Cancel to stop the run.
using TConvertProgressEvent = std::function<void(TCustomTask& Sender, std::int32_t Percent, bool& Cancel)>;

// GUI event numbers the engine raises.
constexpr std::int32_t gtMessage = 1;      // a TGUIMessageData
constexpr std::int32_t gtTaskDialog = 10;  // a TGUITaskDialogData (the window layer's record adds the dialog)
constexpr std::int32_t gtMailError = 13;   // a TGUIMailError

// The record of a message event: shown to the user, or logged without one.
struct TGUIMessageData final : TGUIEventData {
  String FileName;
  String Message;
  TMsgDlgType MessageType = mtInformation;
};

// The engine's part of a task-dialog event: the question and the answer. The
// dialog's texts and buttons are the window layer's extension of this record.
struct TGUITaskDialogData : TGUIEventData {
  RawByteString ID;  // the question; empty: asked every time
  TMsgDlgType MessageType = mtInformation;
  int Button = 0;  // out: the pressed button's identifier
  int RadioButton = 0;
  bool FlagChecked = false;
};

// After a run: the log whose error entries the user is shown.
struct TGUIMailError final : TGUIEventData {
  String LogFileName;
};

// The web-image cache of the process: pictures that message bodies refer to on
// web servers, downloaded into files of its own.
class IWebCache {
public:
  static constexpr char16_t IID[] = u"{662CB7F0-1BB4-4851-8419-A60591E50975}";
  virtual ~IWebCache() = default;
  // Any thread: schedules the address for a background download; returns at once.
  virtual void Queue(const String& URL) = 0;
  // The stream of a URL's downloaded content (downloaded first when needed),
  // owned by the caller, or none.
  virtual std::unique_ptr<TStream> GetStream(const String& URL) = 0;
  // Forgets every cached picture and deletes its file.
  virtual void Clear() = 0;
};

// One entry of the job's file list, through which a task reads and stores the
// entry's per-file information.
struct TCustomInfoRef {
  TFileList* List = nullptr;
  int Index = -1;
};

// An intermediate per-file output waiting to be combined, and its source.
struct TCombineSource {
  String FileName;
  String SourceFile;
};

// Instructions a task may adjust before a combined document is built.
class TCombineInstructions {
public:
  virtual ~TCombineInstructions() = default;
};

class TOutputStage;

class TCustomTask {
public:
  explicit TCustomTask(TCustomProperties& Properties);
  // Deletes the intermediate combine files still listed.
  virtual ~TCustomTask();
  TCustomTask(const TCustomTask&) = delete;
  TCustomTask& operator=(const TCustomTask&) = delete;

  // Decides what happens to an existing output (see the source); a replaced
  // output is written beside the old one first, so Dest may change.
  virtual TConvertResult CheckDestination(String& Dest, bool ReplaceExisting);
  // Full path of the current entry; empty past the end of the list.
  virtual String GetSourceFile() const;
  // Copies the access and write times of Source to Output when the job asks for it.
  virtual void CopyDateStamp(const String& Source, const String& Output);
  virtual void SetController(std::shared_ptr<ITaskController> Value) { FController = std::move(Value); }
  // After each successful file.
  virtual void FileConverted() {}
  // Once, after creation.
  virtual void Initialize() {}
  // Stored path of the current entry; empty outside the list.
  virtual String GetCurrentFileName() const;
  // Checks the destination, creates its folder and converts.
  virtual TConvertResult DoConvert(const String& Source, const String& Dest, const TCustomInfoRef& CustomInfo);
  // The conversion proper. A task lists in Destinations() every output it
  // writes, or leaves the list empty when its one output is Destination().
  virtual TConvertResult Convert(const String& Source, const String& Dest, const TCustomInfoRef& CustomInfo) = 0;
  virtual bool StartCombine(const String& Dest);
  // Runs the combine routine registered for the job's convert type.
  virtual TConvertResult EndCombine(const String& Dest);
  virtual void ProcessCombineInstructions(TCombineInstructions&) {}
  // The file to attach to a report of an unexpected error while SourceFile was
  // converted; a task that holds its source elsewhere saves it and names that.
  virtual String GetExceptionSource(const String& SourceFile) { return SourceFile; }
  // Fetches a URL source into a temporary file with the extension. No task of
  // this program reads URLs: FileName is cleared and the call raises.
  virtual void DownloadFile(const String& URL, const String& Ext, String& FileName);

  // Maps Percent into the current step and calls the progress handler.
  void DoProgress(std::int32_t Percent, bool& Cancel);
  // Asks the controller to show a message; crSkip without a controller.
  TConvertResult ShowMessage(const String& Msg, TMsgDlgType MsgType);
  // Also numbers the file in the job's title options when it has them.
  void SetFileIndex(std::int32_t Idx);
  static bool IsURLSource(StringView Name);
  // An existing file, else a URL through the web-image cache; Stream is rewound.
  void LoadSourceStream(const String& Name, TStream& Stream);
  bool IsNeedCombine() const { return FCombineFiles && !FCombineFiles->empty(); }
  // Logs "File format not supported" for the file; crSkip.
  TConvertResult ReportUnsupportedFormat(const String& FileName);

  TCustomProperties& Properties() const { return FProperties; }
  TCustomConverter* Converter() const { return FConverter; }
  const std::shared_ptr<ITaskController>& Controller() const { return FController; }
  TTaskState State() const { return FState; }
  // Set by whoever drives combining (the converter, a combine controller).
  void SetState(TTaskState Value) { FState = Value; }
  const String& Destination() const { return FDestination; }
  TStringList& Destinations() { return FDestinations; }
  std::int32_t FileIndex() const { return FFileIndex; }
  bool Cancelled() const { return FCancel; }
  std::optional<std::vector<TCombineSource>>& CombineFiles() { return FCombineFiles; }

  TConvertProgressEvent OnProgress;
  std::int32_t ProgressStep = 1;
  std::int32_t ProgressSteps = 1;
  String LastError;  // cleared after each file

protected:
  std::shared_ptr<ITaskController> FController;
  TTaskState FState = tsConvert;
  TStringList FDestinations;
  String FDestination;
  TCustomConverter* FConverter = nullptr;
  TCustomProperties& FProperties;
  bool FCancel = false;
  std::int32_t FFileIndex = 0;
  std::optional<std::vector<TCombineSource>> FCombineFiles;

  // Moves the outputs of the stages from From on over the old ones (Keep) or
  // throws them away; a task that checks its destinations itself ends them.
  void FinishStages(bool Keep, std::size_t From);
  std::size_t StageCount() const { return FStages.size(); }
  // The end of a combined run: its staged destination is kept (or thrown
  // away) and the log's combine entry closed.
  void CloseCombine(bool Keep);

private:
  friend class TCustomConverter;
  friend class TRouteTask;  // a route hands its destination to the child it makes

  std::vector<std::unique_ptr<TOutputStage>> FStages;
};

using TTaskClass = TClassOf<TCustomTask, TCustomProperties&>;

// Merges a combining run's per-file outputs into Dest.
using TCombineFunction = std::function<TConvertResult(TCustomTask& Task, const String& Dest)>;

class TConverterManager {
public:
  // EListError for a number registered twice.
  void SetTask(std::int32_t Number, const TTaskClass& TaskClass);
  const TTaskClass* GetTask(std::int32_t Number) const;
  // SetTask (Origin + N) for each N in ascending order.
  void RegisterTask(const std::set<std::uint8_t>& Numbers, std::int32_t Origin, const TTaskClass& TaskClass);
  void RegisterTask(const std::set<std::uint8_t>& Numbers, const TTaskClass& TaskClass)
  {
    RegisterTask(Numbers, 0, TaskClass);
  }
  // By convert-type text ("PDF"), compared exactly; EListError for a second one.
  void RegisterCombine(const String& ConvertType, TCombineFunction Routine);
  const TCombineFunction* GetCombine(const String& ConvertType) const;
  // Removes every task registration.
  void Clear() { FTasks.clear(); }

private:
  std::unordered_map<std::int32_t, const TTaskClass*> FTasks;
  std::map<String, TCombineFunction> FCombine;
};

TConverterManager& ConverterManager();

// FileName with " (N)" before its extension, N the first free number (reserved).
String MakeUniqueName(const String& FileName);
// Whether the file is an output name the converter reserved (an empty file
// it made itself) that no conversion has written yet: it is no existing output.
bool IsReservedOutput(const String& FileName);
// Reserves the first free name Mask's "?" run numbers (see MakeNumberedFileName).
String ReserveOutput(const String& Mask);
// Forgets a reserved name; unless Keep, removes it when no conversion wrote it.
void ReleaseOutput(const String& FileName, bool Keep);

}  // namespace qvx
