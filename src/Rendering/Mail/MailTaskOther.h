#pragma once
// The mail conversion task of the outputs rendered from the message page: the
// page of TMailHTMLTask goes to the mail route, which lays it out and writes
// the PDF; the route asks this task for the page, its pictures and an extra
// style sheet. The message PDF is then merged with the PDFs of its parts and
// post-processed. Registered for PDF only: the other rendered outputs have no
// writer on this system.
#include <map>
#include <memory>

#include "Rendering/Mail/MailPDFTask.h"

namespace imaging {
class TIETIFFHandler;
}

namespace qvx {

class TMailHCLTask;
class ThclHTMTask;

class TMailTaskOther : public TMailPDFTask {
public:
  explicit TMailTaskOther(TCustomProperties& Properties);
  ~TMailTaskOther() override;

  TMailHCLTask& HTMTask() const { return *FHTMTask; }

  // Also lists the attached PDFs as parts of the message PDF (below).
  TConvertResult ConvertMail(TMailTaskContext& Context) override;
  TConvertResult Commit(TMailTaskContext& Context, const String& Dest) override;
  // A combined run ends by merging its message files into the job's destination.
  TConvertResult EndCombine(const String& Dest) override;
  // With the contents page shown, the job's contents options go into the instructions.
  void ProcessCombineInstructions(TCombineInstructions& Instructions) override;
  // Renders the page through the route.
  TConvertResult SaveContext(TMailTaskContext& Context, const String& Dest) override;
  bool EmbedsImages() const override { return true; }
  bool DrawsPage() const override { return true; }

  // The page callbacks of the route.
  std::shared_ptr<const TStringList> PageStrings();
  std::shared_ptr<TStream> PageImage(const String& SRC);
  void PageCSS(String& CSS);

  // With converted attachments asked for and not as separate documents, the
  // listed attachments that are files of the output's kind (PDF, or TIFF for
  // TIFF output) join the merge list, each copied to a temporary file under
  // its own name and listed under its link name without extension, so the
  // page's links to them become links to their pages.
  void ListAttachedParts();
  // Merges the message PDF with the PDFs of its parts and post-processes the result.
  TConvertResult CombineMessagePDF(const String& FileName);
  // Merges the message files of a combined run into the job's destination,
  // one bookmark per message named after its source, and post-processes the
  // result; the message files are deleted.
  TConvertResult CombineOutputs();
  // The last step on a finished output file; FileName holds its final name.
  TConvertResult ProcessConvertedFile(String& FileName);
  // Merges the message TIFF with the TIFFs of its parts (the combine list),
  // then takes the message file off the list.
  TConvertResult CombineMessageTIFF(const String& FileName);
  // The list's files with size in one TIFF (or, with aotOneAttachPerMail,
  // one a part), each written into a unique work file moved over its target;
  // pages go in as they lie in their files. Each output is then stamped with
  // the page headers and footers and, without Multipage, split into page
  // files. A part that cannot be read whole is left out with a warning naming
  // the attachment; when the message's own file (FileName, or entry 0 with
  // aotOneAttachPerMail) cannot be read, its error is logged and the message
  // file and every output of the merge are removed (crSkip).
  TConvertResult MergeTIFFFiles(const TStringList& List, const String& FileName);
  // Paints the page headers and footers on every page of the TIFF file and
  // gives it the name its page macros make; answers the file's final name.
  String CommentTIFFFile(const String& FileName);
  // Packs the source message, FileName and the produced files into a ZIP
  // archive beside FileName (its extension ".zip"), then deletes them. Members
  // below FileName's folder keep their relative paths, others go in under their
  // names; the current folder of the process is never changed. Raises
  // EArchiveError when the archive cannot be written.
  void ZipWithSourceMessage(const String& FileName);

private:
  // The merge of MergeTIFFFiles: the work file being written, what is
  // written, and the template of the outputs a part.
  struct TTIFFMerge;
  void MergePerPart(TTIFFMerge& Merge, TStringList List, const String& FileName);
  String ExpandPartName(TTIFFMerge& Merge, const TStringList& List, int Index);
  // The name of a merge list's file in warnings: the attachment's own name
  // for a part copy, else the file's name.
  String PartName(const String& Part) const;
  // Every page of the part into Pages; a part other than the message that
  // cannot be read whole answers false, logged as left out.
  bool ReadTIFFPart(const String& Part, bool IsMessage, imaging::TIETIFFHandler& Pages);
  // The output stamped (not in a combined run); answers its final name.
  String StampTIFFOutput(const String& FileName);

  std::unique_ptr<TMailHCLTask> FHTMTask;
  TMailTaskContext* FContext = nullptr;
  bool FShowContent = false;  // the merge running shows the job's contents page
  String FPartFolder;          // the copies of attached PDFs, made on first use
  std::map<String, String> FPartNames;  // each copy's attachment name
  // Link texts of the picture attachments (URL-encoded, "+" as "%20") to
  // their index, made on the first picture asked for by link text.
  std::unique_ptr<std::map<String, int>> FAttachURLs;
};

// Registers TMailTaskOther as the task of PDF, TIFF and EMF output.
void RegisterMailTaskOther();

}  // namespace qvx
