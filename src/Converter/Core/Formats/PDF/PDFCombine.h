#pragma once
// The combined PDF: the routine that ends a combining run ("PDF") merges the
// run's PDF files into one destination, puts a cover page first, writes the
// bookmark tree of the inputs as its outlines, paints a table of contents on
// inserted pages and reports the files that could not be merged.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Converter/Core/Formats/cmPDFProp.h"
#include "Converter/Core/cmTask.h"

namespace qvx {

class TxPDF;

// The instructions a task may adjust before the combined document is built.
class TPDFCombineInstuctions : public TCombineInstructions {
public:
  TPDFBookmarkProperties FBookmarks;
  TPDFContentProperties FContent;
};

// One part of a merge report: the files and their statuses, one per line.
struct TGUIPDFMergeChunk {
  String Files;
  String Status;
  int MergeFileCount = 0;
};

// The merge report of a combine in which some files failed (GUI event 6).
struct TGUIPDFMergeData final : TGUIEventData {
  String Info;
  bool AutoClose = false;
  std::vector<TGUIPDFMergeChunk> Chunks;
};

constexpr std::int32_t gtPDFMerge = 6;  // a TGUIPDFMergeData

struct TCombineSettings;
using TCombineErrorEvent = std::function<void(const String& FileName, const String& Reason, const String& Dest)>;
using TCombineErrorComplete = std::function<void(TGUIPDFMergeData& Data)>;
using TCombineBeforeSaveEvent =
    std::function<void(TCombineSettings& Settings, TPDFCombineInstuctions& Instr, TxPDF& PDF)>;
using TCombineProgressEvent = std::function<void(int Progress, bool& Cancel)>;

// The settings of one combine run. Copies share the destination list.
struct TCombineSettings {
  // The include-destination flag, the files to merge (none: the task's combine
  // list) and their display names (none: no map); the other fields cleared.
  static TCombineSettings Create(bool IncludeDest, TStringList* CombineFiles, TFileBookmarks FileBookmarks,
                                 TStringList* MapFiles);
  // The defaults of the registered routine: the task's combine list, the
  // files' own outlines without file-name bookmarks, the report shown.
  static TCombineSettings Init();

  std::shared_ptr<TStringList> FDestinations;  // the destinations written
  bool bIncludeDest = false;                   // an existing destination is merged in first
  bool bShowComplete = false;                  // the report goes to the task controller without OnComplete
  std::int64_t LimitFileSize = 0;              // carried for the callers
  TStringList* CombineFiles = nullptr;         // not owned
  TStringList* MapFiles = nullptr;             // not owned; parallel to the combine list
  TCombineErrorEvent OnError;
  TCombineErrorComplete OnComplete;
  TFileBookmarks FileBookmarks = 0;
  TCombineBeforeSaveEvent OnBeforeSave;
  TCombineProgressEvent OnProgress;  // carried for the callers
  // How a file left out of a merge that wrote the others is logged: a caller
  // that keeps such files itself (OnError) logs them as warnings.
  TLogInfo PartialMergeLog = liError;
};

// Merges the combine list into Dest (see the source for the order, the
// bookmarks and the report); crOK, crSkip, or the answer of a shown error.
TConvertResult CombinePDFFiles(TCustomTask& Task, const String& Dest, TCombineSettings& Settings);
// CombinePDFFiles with TCombineSettings::Init.
TConvertResult DefaultPDFCombine(TCustomTask& Task, const String& Dest);
// Moves Dest + "~" over Dest, keeping the PDF header an existing Dest had,
// raised to the highest version of the merged file and of Inputs.
void ReplaceDestination(const String& Dest, const std::vector<String>& Inputs);

// The text the contents title shows, translated by the window layer.
using TContentsTitleTranslation = std::function<String(const String& Text)>;
// Registers DefaultPDFCombine for the convert type "PDF"; translate gives the
// contents title in the user's language (none: English).
void RegisterPDFCombine(TContentsTitleTranslation translate);

}  // namespace qvx
