#pragma once
// What happens to a source file once it has been processed: a failed one goes
// to the job's error folder, a converted one to its success folder or, when the
// job deletes originals, to the trash. While the job combines its outputs these
// moves wait until the run has succeeded (Commit), so a failed combine leaves
// every original in place. A file already in a target folder is never replaced:
// the moved file takes a free name. A file that cannot be moved stays.
#include <optional>

#include "Common/xTypes.h"

namespace qvx {

class TCustomProperties;

class TConvertedFiles {
public:
  // Creates the job's success and error folders; a folder that cannot be made
  // is logged and cleared from the job for this run.
  explicit TConvertedFiles(TCustomProperties& Job);

  void DoError(const String& FileName);
  void DoSuccess(const String& FileName);
  // Carries out the delayed moves or deletions in one operation.
  void Commit();

private:
  TCustomProperties& FProperties;
  std::optional<TStringList> FDeleteFiles;   // delayed deletions
  std::optional<TStringList> FSuccessFiles;  // delayed moves to the success folder
};

}  // namespace qvx
