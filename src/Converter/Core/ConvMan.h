#pragma once
// The converter: runs one job. It finds the task class registered for the
// job's convert type, creates one task and lets it convert each source file in
// turn into the destination it computes from the job's destination settings,
// handling existing outputs, failures, cancel, file limits, date stamps,
// processed sources, combining into one document and packing into a ZIP
// archive. Also here: the
// progress settings of a convert.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "Converter/Core/cmTask.h"
#include "Converter/Core/cmTaskController.h"

namespace qvx {

QVX_DECLARE_EXCEPTION(EAccessViolation, Exception);

// The number a job's task class is registered under: the ordinal of its
// ConvertType plus its class's origin.
std::int32_t ConvertTypeNumber(const TCustomProperties& Job);

enum TProgressStyle { psDouble, psSingle };

// How the main window shows the progress of a convert.
class TProgressProperties {
public:
  // From the scheme: the converters element's attributes, then those of the
  // convert whose value is ConvertType (progressname, progress, progresstype).
  void Load(StringView ConvertType);

  String Caption = u"Converting";
  TProgressStyle Style = psDouble;
  String Name;
};

class TCustomConverter;
class TConvertedFiles;
using TConverterProgressEvent =
    std::function<void(TCustomConverter& Sender, std::int32_t CurrentFile, std::int32_t TotalFiles, bool& Cancel)>;
using TConverterCompleteEvent = std::function<void(TCustomConverter& Sender, const String& FileName)>;

class TCustomConverter {
public:
  explicit TCustomConverter(TCustomProperties& Properties);
  virtual ~TCustomConverter();
  TCustomConverter(const TCustomConverter&) = delete;
  TCustomConverter& operator=(const TCustomConverter&) = delete;

  // The output path of entry Index (see the source for the rules).
  virtual String GetDestination(std::int32_t Index, bool ForceMulti = false);
  virtual TConvertResult ConvertFile(TCustomTask& Task, std::int32_t Index);
  // None when no class is registered for the job's convert type.
  virtual const TTaskClass* GetTaskClass() const;
  virtual void TaskCreated(TCustomTask&) {}
  virtual void LimitReached() {}
  virtual void ConvertStarted() {}
  virtual void DoProgress(std::int32_t Index, bool& Cancel);
  // The base folder of the job's file list.
  virtual String GetBasePath() const;
  // Converts the job's files; true when the last result is crOK.
  virtual bool Execute();
  virtual void DoComplete(TCustomTask& Task, const String& Destination);
  // A finished output of a combining run; nothing here (no notifiers are registered).
  virtual void DoNotify(TCustomTask&, const String& /*FileName*/, TConvertResult) {}

  // Unpacks the archive sources into the list; false when the user cancelled.
  bool UnpackArchives();
  // An error outside a file's conversion: an input/output error is logged and
  // shown (true: the batch stops); any other leaves the job in the temporary
  // folder and is logged (false: raise it again).
  bool HandleException(TCustomTask& Task, const String& FileName, const std::exception& E);

  TCustomProperties& Properties() const { return FProperties; }
  TProgressProperties& Progress() { return FProgress; }
  const std::shared_ptr<ITaskController>& Controller() const { return FController; }
  void SetController(std::shared_ptr<ITaskController> Value) { FController = std::move(Value); }
  std::int32_t ConvertedCount() const { return FConvertedCount; }

  std::int32_t StartIdx = 0;  // first file index to convert
  String CombineDestination;  // the job's destination when the converter was made
  TConverterProgressEvent OnProgress;
  TConverterCompleteEvent OnComplete;

private:
  // The converting loop of Execute; answers the last result.
  TConvertResult ConvertFiles(TCustomTask& Task, TConvertedFiles& Processed);
  // Ends a combining run with the task's combine.
  TConvertResult FinishCombine(TCustomTask& Task);
  bool Combining() const;

  TCustomProperties& FProperties;
  TProgressProperties FProgress;
  std::shared_ptr<ITaskController> FController;
  std::int32_t FConvertedCount = 0;
  std::optional<TStringList> FDestinations;  // every output of the run, kept when packing
};

// Packs Files into one ZIP archive (the job's PackFileName, else named after
// the first file) under their paths relative to the first file's folder, then
// deletes them and empties Files. Nothing when Files is empty or the job has
// no destination.
void PackOutputs(TStringList& Files, TCustomProperties& Job);

}  // namespace qvx
