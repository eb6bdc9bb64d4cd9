/*
 * Runs one conversion job from its arguments to an exit code. RunProgram picks the key table,
 * either the project's own or a default one over a new job, and RunCommandLine lets it fill the
 * job, then connects controller, progress and log before Execute. The checks made before Execute
 * return ceCannotStart; a failure from Execute onwards gives ceFileFailed.
 */
#include "Converter/Core/CmdRun.h"

#include <algorithm>
#include <ostream>

#include "Common/xToken.h"
#include "Common/xUnicode.h"
#include "Converter/Core/Analytics.h"
#include "Converter/Core/ConvMan.h"
#include "Converter/Core/ConverterKeys.h"
#include "Converter/Core/cmTaskController.h"
#include "Converter/Core/dmProject.h"

namespace qvx {

namespace {

// A controller that cannot ask: an existing output is kept (the file counts as
// failed) unless the command line chose -fo or -rename.
class TConsoleTaskController final : public TCustomTaskController {
public:
  explicit TConsoleTaskController(TCustomConverter* Converter) : TCustomTaskController(Converter)
  {
    SetForce(ffoSkip);
  }
  void AskOverwrite(void* Sender, String& FileName, TConvertResult& CheckResult) override
  {
    TCustomTaskController::AskOverwrite(Sender, FileName, CheckResult);
    if (FConverter) FConverter->Properties().AddLog(liError, FileName, u"The output exists; -fo overwrites, -rename renames");
  }
};

}  // namespace

bool AsksForHelp(const TStringList& Args)
{
  // Skips the program name; the min keeps the start within the range when Args is empty.
  return std::any_of(Args.begin() + std::min<std::size_t>(Args.size(), 1), Args.end(), [](const String& Arg) {
    return TextInArray(Arg, {u"-help", u"-h", u"--help", u"-?"});
  });
}

int RunCommandLine(TConverterCommandKeys& Keys, const TStringList& Args, std::ostream& Out, std::ostream& Err)
{
  // Help is answered before the job is looked at, so it works without a properties class.
  if (Args.size() <= 1 || AsksForHelp(Args)) {
    Out << StringToUtf8(TCommandKeysHelp(Keys).Text());
    return ceOK;
  }
  TCustomProperties* job = Keys.GetProperties();
  if (!job) {
    Err << "PropertiesClass not defined\n";
    return ceCannotStart;
  }
  try {
    Keys.ProcessArguments(Args);
  } catch (const Exception& e) {
    Err << e.what() << '\n';
    return ceCannotStart;
  }
  if (!Keys.InvalidFile.empty()) {
    Err << StringToUtf8(Keys.InvalidFile) << ": the file can not be converted\n";
    return ceCannotStart;
  }
  if (TAnalytics* reporter = GlobalAnalytics()) reporter->sendEvent(u"convert", job->GetConvertTypeCmd(), 0);

  TCustomConverter converter(*job);
  if (!converter.GetTaskClass()) {
    Err << "No converter for " << StringToUtf8(job->GetConvertTypeCmd()) << '\n';
    return ceCannotStart;
  }
  converter.SetController(std::make_shared<TConsoleTaskController>(&converter));
  converter.OnProgress = [&Out](TCustomConverter& Sender, std::int32_t Current, std::int32_t Total, bool&) {
    // Current counts from 0: file 0 of 3 prints as [1/3].
    Out << '[' << Current + 1 << '/' << Total << "] " << StringToUtf8(Sender.Properties().List().GetPath(Current))
        << '\n';
  };
  job->OnLog = [&Err](TCustomProperties&, TLogInfo Info, const String& FileName, const String& Msg) {
    if (Info != liError && Info != liWarning) return;
    if (!FileName.empty()) Err << StringToUtf8(FileName) << ": ";
    Err << StringToUtf8(Msg) << '\n';
  };
  // The job belongs to the caller and outlives this call, while its log handler refers to Err. The
  // destructor detaches the handler on each way out, the return from the catch block included.
  struct ResetLog {
    TCustomProperties& Job;
    ~ResetLog() { Job.OnLog = nullptr; }
  } resetLog{*job};
  bool ok = false;
  try {
    ok = converter.Execute();
  } catch (const Exception& e) {
    Err << e.what() << '\n';
    return ceFileFailed;
  }
  Out << converter.ConvertedCount() << " of " << job->List().Count() << " files converted\n";
  // A file skipped without an error (nothing to write in it) was not converted either.
  const bool all = converter.ConvertedCount() == job->List().Count();
  // The result of Execute is not enough for ceOK: 2 of 3 files converted, or a single logged
  // error, still gives ceFileFailed.
  return ok && all && job->LogInfo(liError) == 0 ? ceOK : ceFileFailed;
}

int RunProgram(const TStringList& Args, std::ostream& Out, std::ostream& Err)
{
  if (ProjectData) ProjectData->CheckCommandKeys();
  if (ProjectData && ProjectData->CommandKeys()) return RunCommandLine(*ProjectData->CommandKeys(), Args, Out, Err);
  const TPropertiesClass* cls = GlobalPropertiesClass();
  // Declared before keys, which hold its bare pointer, so that it is destroyed after them.
  const std::unique_ptr<TCustomProperties> job = cls ? CreatePropertiesCmd(*cls) : nullptr;
  TConverterCommandKeys keys(job.get());
  return RunCommandLine(keys, Args, Out, Err);
}

}  // namespace qvx
