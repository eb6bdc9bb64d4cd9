/*
 * Disposes of source files after conversion, at once or, for a job that delays deletions, together
 * in Commit. The constructor settles which: it creates at most one of the two lists, and DoSuccess
 * queues into a list that exists and acts at once when there is none. Failed files do not wait for
 * Commit.
 */
#include "Converter/Core/ConvertedFiles.h"

#include "Common/xFileUtil.h"
#include "Converter/Core/ShellFileOp.h"
#include "Converter/Core/cmProp.h"

namespace qvx {

namespace {

// Clearing changes the job itself, so later tests for an empty folder see it as not set. With
// DeleteOriginals on, originals then go to the trash instead.
void CheckFolder(TCustomProperties& Job, String& Folder)
{
  if (Folder.empty() || ForceFolder(Folder)) return;
  if (TxLogFile* log = Job.Log()) log->Add(liError, Folder, u"can not create folder");
  Folder.clear();
}

}  // namespace

TConvertedFiles::TConvertedFiles(TCustomProperties& Job) : FProperties(Job)
{
  // Folders are settled first: a delayed run whose success folder is unusable
  // must still delay its deletions.
  TProcessedFiles& processed = Job.ProcessedFiles();
  CheckFolder(Job, processed.SuccessFolder);
  CheckFolder(Job, processed.ErrorFolder);
  if (!Job.DelayDeleteFiles()) return;
  if (!processed.SuccessFolder.empty())
    FSuccessFiles.emplace();
  else if (processed.DeleteOriginals)
    FDeleteFiles.emplace();
}

void TConvertedFiles::DoError(const String& FileName)
{
  const String& folder = FProperties.ProcessedFiles().ErrorFolder;
  if (!folder.empty()) ShellFileOperation(fokMove, {FileName}, folder);
}

void TConvertedFiles::DoSuccess(const String& FileName)
{
  const TProcessedFiles& processed = FProperties.ProcessedFiles();
  if (!processed.SuccessFolder.empty()) {
    if (FSuccessFiles)
      FSuccessFiles->push_back(FileName);
    else
      ShellFileOperation(fokMove, {FileName}, processed.SuccessFolder);
  } else if (processed.DeleteOriginals) {
    if (FDeleteFiles)
      FDeleteFiles->push_back(FileName);
    else
      ShellFileOperation(fokTrash, {FileName}, String());
  }
}

// Does nothing in a run without delay. The lists are not emptied, so call it once.
void TConvertedFiles::Commit()
{
  if (FSuccessFiles)
    ShellFileOperation(fokMove, *FSuccessFiles, FProperties.ProcessedFiles().SuccessFolder);
  else if (FDeleteFiles)
    ShellFileOperation(fokTrash, *FDeleteFiles, String());
}

}  // namespace qvx
