/*
 * Counts converted messages and, at every Combine.LimitMails-th one, closes the current output
 * part through the task and opens the next under a numbered name. The constructor stores the
 * undecorated destination from which later names are built. DoProcess moves the start indexes with
 * each new part, and GetMap reads them to list the files that belong to it.
 */
#include "Converter/Mail/MailCombine.h"

#include <algorithm>

#include "Common/xUnicode.h"
#include "Converter/Core/ConvMan.h"
#include "Converter/Mail/MailProp.h"

namespace qvx {

TMailCombineController::TMailCombineController(TCustomTask& Task) : CurrentTask(&Task), FOwner(Task)
{
  StoredDestination = Task.Converter() ? Task.Converter()->CombineDestination : Task.Properties().Destination();
  FDestination = StoredDestination;
}

TMailProperties& TMailCombineController::Job() const
{
  return static_cast<TMailProperties&>(FOwner.Properties());
}

void TMailCombineController::DoProcess()
{
  ++FCount;
  const int limit = Job().Combine().LimitMails;
  // A part ends with its limit-th message. The run itself ends the last part,
  // so none is started that no file is left to fill.
  if (limit <= 0 || FCount % limit != 0) return;
  TCustomTask& task = *CurrentTask;
  if (task.FileIndex() + 1 >= Job().List().Count()) return;
  task.SetState(tsEndCombine);
  task.EndCombine(FDestination);
  // The first entry is the job's own destination, read before SetDestination below replaces it.
  FProcessed.push_back(FProcessed.empty() ? Job().Destination() : FDestination);
  task.Destinations() = {FDestination};
  if (TCustomConverter* converter = task.Converter()) converter->DoNotify(task, FDestination, crOK);
  // Names are built from StoredDestination, so numbers don't pile up: with a limit of 10, message
  // 20 gives 20 / 10 = 2 and "out (2).pdf".
  const String ext = String(StringView(StoredDestination).substr(StripFileExt(StoredDestination, true).size()));
  FDestination = StripFileExt(StoredDestination, true) + u" (" + IntToStr(FCount / limit) + u")" + ext;
  Job().SetDestination(FDestination);
  FStartIndex = FCount + 1;
  FStartFileIndex = task.FileIndex() + 1;
  task.SetState(tsStartCombine);
  task.StartCombine(FDestination);
}

TStringList TMailCombineController::GetMap() const
{
  const TFileList& list = Job().List();
  const int limit = std::max(Job().Combine().LimitMails, 0);
  TStringList map;
  // With 25 files and a limit of 10, a part starting at index 20 lists 20 to 24; a limit of zero
  // or less lists nothing.
  for (int i = FStartFileIndex; i < list.Count() && static_cast<int>(map.size()) < limit; ++i)
    map.push_back(list.GetPath(i));
  return map;
}

}  // namespace qvx
