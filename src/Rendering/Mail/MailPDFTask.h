#pragma once
// The PDF side of the rendered-output mail task: the last steps on every
// message PDF (page headers and footers, the job's PDF options, embedded
// attachments, page macros in names and bookmarks, the message date) and the
// links between a message PDF and the PDFs merged into it.
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "Converter/Core/Formats/PDF/PDFCombine.h"
#include "Converter/Mail/MailHTMLTask.h"

namespace qvx {

class TxPDF;

// The page macro "attachment": the title of the top-level bookmark that
// points at the page (a later bookmark on the same page wins).
class TAttachmentComment {
public:
  explicit TAttachmentComment(TxPDF& PDF);
  // A TCommentMacroEvent; true when it answered the macro.
  bool GetMacro(TMacro& Macro, int CurrentPage) const;

private:
  std::unordered_map<int, String> FOutlines;
};

class TMailPDFTask : public TMailHTMLTask {
public:
  using TMailHTMLTask::TMailHTMLTask;

  // The last step on a finished PDF; FileName holds the final name on return
  // and, with UpdateDestination, the task's names follow a new name.
  virtual TConvertResult ProcessConvertedPDF(String& FileName, bool UpdateDestination);
  // Gives the file the message's client-submit date as its last-write time.
  void SetFileDate(const String& FileName);
  // The name with the page macros "page" and "last page" filled; PDF, when
  // given, is the document whose pages are counted.
  String GetAttachOutputName(const String& Name, TxPDF* PDF);
  String GetAttachOutputName(const String& Name) override { return GetAttachOutputName(Name, nullptr); }
  bool ResolvesNameMacros() const override;
  // A file got a new name: the combine list, the destination and the list of
  // produced files follow it.
  void ChangeDestinationName(const String& OldName, const String& NewName);
  // The OnBeforeSave of a merge of the message PDF with its parts: relative
  // links to merged ".pdf" parts become links to their first pages, the other
  // relative ".pdf" links go.
  void LinkMergedParts(TCombineSettings& Settings, TPDFCombineInstuctions& Instructions, TxPDF& PDF);
  // The OnError of that merge: the part that failed is held open for reading
  // until the merge is complete.
  void CollectFailedPart(const String& FileName, const String& Reason, const String& Dest);
  // The OnComplete of that merge: the parts that failed are written beside
  // the output as attachment files of the message (under the job's options
  // for unsupported attachments), then their own files are deleted.
  void KeepFailedParts(TGUIPDFMergeData& Data);
  // Hands the three events above to a merge of the message PDF with its parts.
  void SetMergeEvents(TCombineSettings& Settings);

protected:
  // The toolkit the full path loads the file into.
  virtual std::unique_ptr<TxPDF> CreatePDF();
  // Deletes the file when it is there.
  static void RemoveFile(const String& FileName);

private:
  // The files embedded by one call, by file name in ASCII lower case.
  struct TEmbeddedFile {
    int ID = 0;
    String Name;
    bool Linked = false;  // a link of the pages leads to it
  };
  using TEmbeddedFiles = std::map<String, TEmbeddedFile>;

  bool IsCommentNeeded();
  bool HasPageMacros(const String& FileName);
  // The name the pages gave (NewName) checked like any output's: made unique
  // in the run, and an existing file replaced, renamed or kept as the job says.
  TConvertResult ClaimResolvedName(const String& FileName, String& NewName);
  TConvertResult ProcessFast(String& FileName, bool UpdateDestination);
  TConvertResult ProcessFull(String& FileName, bool UpdateDestination);
  // The full path's work on the loaded document up to the saved file; false
  // when the file must not stay (a failed encryption or signature).
  bool FinishDocument(TxPDF& PDF, const String& FileName, const String& NewName);
  void UpdateViewByDirectAccess(const String& FileName);
  // False (and the file removed) when the asked-for encryption failed.
  bool EncryptFileInPlace(const String& FileName);
  void StampPages(TxPDF& PDF, const String& FileName);
  void StampComment(TxPDF& PDF, TCommentProperties& Comment, int Page, const String& FileName);
  void SelectCommentFont(TxPDF& PDF, const TCommentBlock& Block);
  void EmbedAttachments(TxPDF& PDF);
  void LinkEmbeddedFiles(TxPDF& PDF, TEmbeddedFiles& Files);
  void RenameBookmarks(TxPDF& PDF, int OutlineID, int Depth);
  int LastPageCount(const String& Name, TxPDF* PDF);
  void Rename(String& FileName, const String& NewName, bool UpdateDestination);
  void LogError(TLogInfo Info, const String& FileName, const String& Text);

  IDynamicAttachListPtr FErrorPDFs;  // the parts that failed to merge, while a merge runs
  std::map<String, int> FFontIDs;  // per full-path call: font key to toolkit font
  int FLastPage = 0;
};

}  // namespace qvx
