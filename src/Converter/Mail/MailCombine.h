#pragma once
// Splits a combined mail output into parts of a fixed number of messages:
// "out.pdf", "out (1).pdf", "out (2).pdf", ...
#include "Common/xFileList.h"
#include "Converter/Core/cmTask.h"

namespace qvx {

class TMailProperties;

class TMailCombineController {
public:
  // Task's job is a TMailProperties; its converter's combine destination is stored.
  explicit TMailCombineController(TCustomTask& Task);

  // After each converted message: every Combine.LimitMails messages the
  // current part is ended and the next one started.
  void DoProcess();
  // The job's files of the current part.
  TStringList GetMap() const;

  TCustomTask& Owner() const { return FOwner; }
  TCustomTask* CurrentTask = nullptr;
  String StoredDestination;
  int StartIndex() const { return FStartIndex; }
  // The destinations of the finished parts, in order.
  const TStringList& Processed() const { return FProcessed; }

private:
  TMailProperties& Job() const;

  TCustomTask& FOwner;
  int FCount = 0;
  String FDestination;
  int FStartIndex = 0;
  int FStartFileIndex = 0;
  TStringList FProcessed;
};

}  // namespace qvx
