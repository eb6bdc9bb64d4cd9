#pragma once
// The viewer's job and its file task: each chosen message file is copied or
// moved into the destination folder, or moved to the trash, as the converter
// hands it over, so the converter reports every file with the result of its own
// operation; once the job is done the list reads its folder again.
#include "Converter/Core/ShellFileOp.h"
#include "Converter/Core/cmTask.h"

namespace qvx {

enum TAmbrelConvertType { vctCopy, vctMove, vctDelete, vctSend };
const TEnumInfo& AmbrelConvertTypeInfo();

class TAmbrelProperties : public TCustomProperties {
public:
  static const TPropTable& Table();
  const TPropTable& PropTable() const override { return Table(); }
  // Copy and move need a destination folder; the scheme shows its page only then.
  bool wizardShowFolder() const { return FConvertType == vctCopy || FConvertType == vctMove; }
  std::int32_t ConvertTypeOrigin() const override { return 50; }
  // A job of one file keeps only the folder of the destination the base chose.
  bool InitDestination() override;
  // The files go into a folder named on the command line under their own names,
  // so one file keeps only that folder too.
  void CmdSetDestination(const String& FileName, String& CmdConvertType) override;
  TAmbrelConvertType ConvertType() const { return FConvertType; }
  void SetConvertType(TAmbrelConvertType Value) { FConvertType = Value; }

private:
  // With one file in the list, the destination becomes its folder part.
  void KeepDestinationFolder();

  TAmbrelConvertType FConvertType = vctCopy;
};

class TAmbrelTask final : public TCustomTask {
public:
  using TCustomTask::TCustomTask;
  // Publishes "browse.refresh" once when a file was handled.
  ~TAmbrelTask() override;
  // The file operation of one source; crSkip (with the error logged) when the file stayed where it was.
  TConvertResult DoConvert(const String& Source, const String& Dest, const TCustomInfoRef& CustomInfo) override;
  TAmbrelProperties& Properties() const { return static_cast<TAmbrelProperties&>(TCustomTask::Properties()); }

protected:
  TConvertResult Convert(const String& Source, const String& Dest, const TCustomInfoRef& CustomInfo) override;

private:
  // A target name already taken, settled by the job's CheckFileMode: cfmAsk asks
  // the controller (overwrite, skip, a free name or cancel; no controller: overwrite).
  TExistsAnswer AnswerExists(const String& Target);

  bool FHandled = false;
};

// Registers the viewer's job class as the global class and its task for the
// convert types 50 to 53.
void RegisterAmbrelTask();

}  // namespace qvx
