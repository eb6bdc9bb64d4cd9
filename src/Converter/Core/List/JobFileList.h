#pragma once
// The file list of a job (print, copy, move, delete) made from the user's
// choice in the message list: the checked rows, else the selected rows, else
// the focused row. A folder row is expanded into the message files below it,
// in natural order, files before or after the sub-folders as the global
// options say, leaving out the extensions the scheme ignores. The files of
// the checked rows the last job took are remembered, so that "Restore last
// selection" can check them again after the list was reloaded.
#include <optional>
#include <unordered_set>
#include <vector>

#include "Common/xFileList.h"
#include "Common/xHash.h"
#include "Common/xXML.h"
#include "Converter/Core/ConvOptions.h"
#include "Converter/Core/FileFilter.h"
#include "Converter/Core/List/FileStore.h"

namespace qvx {

// Per-file information of an expanded file: the virtual path of the folder row
// it came from (a folder reached through a link).
struct TVirtualPath {
  String Path;
};

// The extensions the scheme's filter element marks as ignored: each item whose
// "options" is "ignore" (any case) names one extension in "ext".
class TFilterIgnore {
public:
  explicit TFilterIgnore(TxmlNode* Filter);
  // Refuses a file whose extension (any case) is ignored; a refused file stays refused.
  void AcceptFile(const String& FileName, bool& Accept) const;
  bool IsNull() const { return FIgnoreExt.Count() == 0; }

private:
  TWideStringHash FIgnoreExt;  // with their dots
};

// The expansion's progress as the "Enumerate files..." dialog shows it.
class IEnumFilesProgress {
public:
  virtual ~IEnumFilesProgress() = default;
  // The first file or folder was found: the dialog opens.
  virtual void Open() = 0;
  // The folder being listed and the files found so far: after each folder, and
  // every few entries while a large one is listed, so that the user can cancel
  // it. False when the user cancelled.
  virtual bool Step(const String& Folder, int Count) = 0;
};

// The user's choice in the list view, in tree order: the row numbers of the
// checked and the selected nodes (a node without a row has a negative number),
// and the focused node's row.
struct TListChoice {
  std::vector<int> Checked;
  std::vector<int> Selected;
  std::optional<int> Focused;
};

// Which part of the choice made the list: the checked rows, else the selected
// ones, else the focused one.
enum TListChoiceKind { lckNone, lckChecked, lckSelected, lckFocused };

struct TJobListSettings {
  TSortOrder SortOrder = sotFilesAfterFolders;
  TxmlNode* SchemeFilter = nullptr;          // the scheme's filter element, if any
  const TFileFilter* FileFilter = nullptr;   // the list's file filter, if any
  IEnumFilesProgress* Progress = nullptr;
};

class TJobFileList {
public:
  explicit TJobFileList(TFileStore& Store) : FStore(Store) {}

  // Fills List from the choice made in the list of CurrentFolder (its Tag
  // becomes the store) and answers which part of the choice it took. Raises
  // EAbort "Enum files cancel" when the user cancels an expansion; List keeps
  // the files added so far.
  TListChoiceKind PopulateList(TFileList& List, const TListChoice& Choice, const String& CurrentFolder,
                    const TJobListSettings& Settings);
  // "Restore last selection" is offered in the folder of the last job that took checked or selected rows.
  bool CanRestoreLast(const String& CurrentFolder) const;
  // Whether "Restore last selection" checks the row.
  bool InLastSelection(int RecNo);

private:
  class TRun;

  TFileStore& FStore;
  std::unordered_set<String> FLastSelection;  // paths, compared with case
  String FLastSelectionFolder;
};

}  // namespace qvx
