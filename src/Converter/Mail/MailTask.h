#pragma once
// The base of every task that converts mail files: it gets the message of each
// file, filters it, names the destination, sorts the attachments into the
// lists the page composer reads, lets the output-specific descendant build and
// write its output, and keeps the names it handed out for the whole run.
// Also here: the names of attachments that carry none, and the process-wide
// mail context (the combine list and the attachment files a PDF embeds).
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Common/xHash.h"
#include "Converter/Core/Formats/cmPageTitle.h"
#include "Converter/Core/cmTask.h"
#include "Converter/Mail/DynamicAttach.h"
#include "Converter/Mail/MailAttachStorage.h"
#include "Converter/Mail/MailCombineList.h"
#include "Converter/Mail/MailMsgIntf.h"

namespace qvx {

class TMailCombineController;
class TMailHTMLImage;
class TMailImageReadAhead;
class TMailProperties;
class TMailAttachProperties;
class TMsgFilter;
class TMailTask;
class TWorkBudget;

// Names the attachments of one message that carry no file name: "Attach 1",
// "Attach 2", ... with the extension of the content type.
class TAttachNameGenerator final : public IEmptyNameGenerator {
public:
  String GenerateAttachName(IMailAttach& Attach) override;
  void Clear() { FCounter = 0; }

private:
  int FCounter = 0;
};

struct TMailContextLink {
  std::unique_ptr<TMailCombineList> FCombineList = std::make_unique<TMailCombineList>();
};

// One per process while mail tasks exist: the shared combine list and the
// attachment files written for PDF outputs to embed. Tasks run one after
// another, so it takes no lock.
class TMailContextManager {
public:
  void Add(TMailTask& Task);
  // The last task gone frees the manager with its list, and deletes the
  // attachment files from disk.
  void Remove(TMailTask& Task);
  TMailCombineList& CombineList(TMailTask& Task);
  TMailAttachFiles& Attaches(TMailTask& Task);

private:
  int FRefCount = 0;
  std::unique_ptr<TMailContextLink> FLink;
  std::unique_ptr<TMailAttachFiles> FFiles;
};

// The manager, made on first use.
TMailContextManager& GetMailContextManager();

// The message an attachment holds, to be converted or written as a message;
// none for a contact card (an Outlook contact item), which stays a file of
// its own as a .vcf does.
IMailMessagePtr AttachedMessageOf(IMailAttach& Attach);

// The output a descendant builds for one message (or a combined run).
class TMailTaskContext {
public:
  virtual ~TMailTaskContext() = default;
};

class TMailTask : public TCustomTask {
public:
  explicit TMailTask(TCustomProperties& Properties);
  ~TMailTask() override;

  void Initialize() override;
  void FileConverted() override;
  TConvertResult DoConvert(const String& Source, const String& Dest, const TCustomInfoRef& CustomInfo) override;
  TConvertResult Convert(const String& Source, const String& Dest, const TCustomInfoRef& CustomInfo) override
  {
    return DoConvert(Source, Dest, CustomInfo);
  }
  bool StartCombine(const String& Dest) override;
  TConvertResult EndCombine(const String& Dest) override;
  // The source itself for ".eml" and ".msg" files, else the message saved as
  // "mail???.eml" in the temporary folder.
  String GetExceptionSource(const String& SourceFile) override;

  // The work on one message, built into Context.
  virtual TConvertResult ProcessMessage(TMailTaskContext& Context, const IMailMessagePtr& Msg, const String& Dest);
  // Builds the message's output into the context.
  virtual TConvertResult ConvertMail(TMailTaskContext& Context) = 0;
  // Writes the context to the destination.
  virtual TConvertResult Commit(TMailTaskContext& Context, const String& Dest) = 0;
  virtual std::unique_ptr<TMailTaskContext> CreateContext() = 0;
  // Outputs combined by merging finished per-message files (PDF, TIFF, XPS).
  bool MergesMessageFiles() const;
  // The output and the attachments filed for it: with aotAttachPDF the
  // attachments first, so that the output can embed them.
  TConvertResult CommitWithAttachments(TMailTaskContext& Context, const String& Dest);
  // False: the picture attachments are filed to be written beside the output.
  virtual bool EmbedsImages() const { return true; }
  // True when the task draws the message page itself rather than a browser:
  // a picture it has no decoder for is then an ordinary attachment.
  virtual bool DrawsPage() const { return false; }
  virtual bool CanConvertAttachedMessages() const;
  // aotUnpack with aotSave (or aotConvertDocuments).
  virtual bool CanUnpackArchives() const;
  // The name a saved attachment is written under.
  virtual String GetAttachOutputName(const String& Name) { return Name; }
  // The task fills the macros a name keeps ("[page]") once the output is
  // written (GetAttachOutputName): its names stay escaped until then.
  virtual bool ResolvesNameMacros() const { return false; }
  // A name made by a template as this task writes it: escaped for a task
  // that resolves macros later, else final (UnescapeNameMacros).
  String NameForOutput(const String& Name) const;
  // Writes the message as an EML file through the task registered for that
  // output; false when none is registered or it fails.
  bool SaveMsg(const IMailMessagePtr& Msg, const String& FileName);
  // Whether the HTML body shows the attachment.
  bool IsHTMLNeedImage(IMailAttach& Attach);
  // The date in the application's format; with mitDateUTC moved to UTC by
  // the offset in force at that date, and " UTC" appended. 0 gives "".
  String FormatMailDate(TDateTime Date) const;

  // ---- names
  String GetDestinationFileName(const String& Dest);
  // Over-long path components cut to 250 characters, the last one keeping its extension.
  static String ShortenFileName(const String& Name);
  // Paths written with "\" use "/".
  static String NormalizePathDelimiters(const String& Name);
  // A name this task has not handed out: " (n)" before the extension when the
  // path without extension was seen before (letter case ignored). The name
  // part is cut to 245 units. Files on disk are not asked.
  String UniqueFileName(const String& FileName);
  // The full name of a saved attachment; empty when it is not to be saved.
  // Properties, when given, are the options of an attachment folder.
  String GetAttachFileName(const IMailAttachPtr& Attach, int AttachIndex, const TMailAttachProperties* Properties);
  // The link text of the page for the attachment.
  String GetAttachURL(const IMailAttachPtr& Attach, int Index);
  // The extension (with dot) of an attachment whose name has none: by content
  // type (our table, then /etc/mime.types), else by its bytes.
  static String GetAttachExtension(IMailAttach& Attach);

  // ---- attachment lists of the current message
  void GatherAttachments();
  void ClassifyAttachment(const IMailAttachPtr& Attach);
  // The members of an attachment whose extension is an archive's, unpacked
  // into memory within a budget. An archive that cannot be unpacked logs the
  // warning "Can not unpack attachment." with the reason and gives false.
  bool UnpackArchiveAttachment(const IMailAttachPtr& Attach, std::unique_ptr<TAttachUnpackHelper>& Unpack);
  // The attachment to list as a picture (by its bytes, through the image
  // format registry): JPEG, BMP and PNG as they are, other pictures as their
  // PNG form; none when it is no picture (nor video, PostScript, PDF or
  // camera raw). A wireless bitmap, which has no signature, is known by its
  // ".wbmp" name when its bytes read as one.
  IMailAttachPtr PrepareImageAttachment(const IMailAttachPtr& Attach, IDynamicAttachList& List);
  // The picture (of the format id FileType) as PNG under its own name,
  // borrowing its content ID. Each page of a multi-page TIFF but the last
  // goes into List as "<name> page <k><ext>", the last page is the result
  // under its page name. A picture that cannot be read is the attachment
  // itself; so is a GIF of several frames in HTML and XHTML output.
  IMailAttachPtr ConvertImageAttachmentToPNG(const IMailAttachPtr& Attach, IDynamicAttachList& List, int FileType);

  // ---- attached messages
  // Converts the messages of the attached-message list with a child task of
  // the class registered for the job's output: each into a file of its own
  // (aotSeparateMsg, or an output merged from message files) linked from
  // the page, else into Context before the message's own page. Nested
  // messages stop at the readers' nesting cap (kMaxMimeNesting).
  void ConvertAttachedMessages(TMailTaskContext& Context);
  // Appends the child's picture lists to this task's and makes their names unique.
  void MergeAttachLists(const TMailTask& Child);

  // ---- attachments written beside the output
  // Files every attachment of the list under Folder (Properties: the
  // folder's options, none for the job's).
  void SaveAttachments(const IMailAttachList& List, const String& Folder, const TMailAttachProperties* Properties);
  // Writes every folder of the storage, then drops it.
  void CommitSavedAttaches();
  // Writes the attachments when the options hold aotSeparateDocuments or
  // aotAttachPDF (only attached messages with aotSave alone). The message
  // date is the files' last-write time. A file that cannot be written is
  // logged as an error and the others are still written.
  void SaveFolderAttachments(const IMailAttachList& Attaches, const String& Folder,
                             const TMailAttachProperties* Properties);
  // The attached message as an ".eml" file (SaveAttachments renamed it);
  // listed as produced when written.
  void SaveAttachedMessage(const IMailAttachPtr& Attach, int Index);
  // An attachment without data, or a ".msg" file, that holds a message (not
  // a contact card) is saved as EML (when an EML task is registered).
  static bool IsSavedAsMessage(IMailAttach& Attach);
  const IAttachmentStorage* AttachStorage() const { return FAttachStorage.get(); }

  TMailProperties& Job() const;
  const IMailMessagePtr& Msg() const { return FMsg; }
  void SetMsg(IMailMessagePtr Value) { FMsg = std::move(Value); }
  // Absent lists are none.
  const IDynamicAttachListPtr& Attaches() const { return FAttaches; }
  const IDynamicAttachListPtr& AttachImages() const { return FAttachImages; }
  const IDynamicAttachListPtr& HTMLImages() const { return FHTMLImages; }
  const IDynamicAttachListPtr& AttachMsg() const { return FAttachMsg; }
  // A list of every attachment of the message, in order (the preview's).
  void SetAttaches(IDynamicAttachListPtr Value) { FAttaches = std::move(Value); }
  bool Embedded() const { return FEmbedded; }
  // Attached messages of the current message converted so far.
  int AttachedConverted() const { return FAttachedConverted; }
  // The job asked for its attached documents to be converted (the task takes
  // that option away: this program has no document converters).
  bool ConvertDocumentsAsked() const { return FConvertDocumentsAsked; }
  // Marks a child task that converts or saves a message of Owner's (may be none).
  void MakeEmbedded(TMailTask* Owner);
  // Notes what the output of the current message leaves out (the first note
  // stands): the message is then logged as shortened and not counted as
  // converted, though its output is written.
  void NoteCut(const String& What);
  // What the output of the current message leaves out; empty when nothing.
  const String& Cut() const { return FCut; }
  TMailImageReadAhead* ReadAhead() const { return FReadAhead.get(); }

protected:
  // Releases the five lists and forgets the attachment names of the message.
  void ReleaseAttachLists();
  void LogMessageInfo();

  int FCounter = 0;
  IMailMessagePtr FMsg;
  String FAttachFolder;
  std::unique_ptr<TMailTaskContext> FContext;
  std::shared_ptr<TAttachNameGenerator> FAttachNameGenerator = std::make_shared<TAttachNameGenerator>();
  bool FEmbedded = false;
  bool FConvertDocumentsAsked = false;
  TMailTask* FOwnerTask = nullptr;

private:
  friend class TMailContextManager;
  // Starts the web-image read-ahead of a batch of PDF conversions.
  void StartReadAhead();
  // The message of the file, asked of "request.mail" when the entry has none.
  IMailMessagePtr RequestMessage(const TCustomInfoRef& CustomInfo, TFileListInfo& Info, TConvertResult& Result);
  // The same attachment behind any wrapper.
  static const void* AttachIdentity(const IMailAttachPtr& Attach);
  void HandleTitleMacro(TMacro& Macro);
  // A task of the class registered for the job's output, embedded under this
  // task's top-level task; none when no mail task is registered.
  std::unique_ptr<TMailTask> CreateChildTask();
  // After a top-level run whose log holds errors: event 13 with the log's name.
  void RaiseMailErrors();
  // Files the attachment lists in the storage as the job's options ask.
  void FileAttachments();
  // Frees what DoConvert made for one message.
  void EndMessage(bool OwnContext);
  // A top-level container (a calendar file, IFakeMailMessage) into which no
  // attached message was converted: it has no page to write.
  bool IsPagelessContainer() const;
  // Writes only its saved attachments; with none, the file is logged as
  // skipped with the reason.
  TConvertResult EndPagelessContainer(const String& Source);
  // A message whose output leaves something out (a note, or a part its
  // budget shortened) is logged as shortened, naming what, and answers
  // crSkip; else crOK.
  TConvertResult EndShortened(const String& Source, const TWorkBudget& Budget);

  THash<String, int> FNameHash;
  std::unique_ptr<TMailCombineController> FCombineController;
  std::unique_ptr<TMailImageReadAhead> FReadAhead;
  IAttachFileNamesPtr FAttachFileNames;
  std::unordered_map<const void*, String> FAttachUniqueNames;
  // Page links set for an attachment (an attached message's own file).
  std::unordered_map<const void*, String> FAttachURLs;
  int FNesting = 0;  // child task levels above this one
  int FAttachedConverted = 0;  // attached messages of the current message converted
  IDynamicAttachListPtr FAttaches, FAttachImages, FHTMLImages, FAttachMsg;
  std::unique_ptr<TMailHTMLImage> FHTMLImage;
  std::unique_ptr<TMsgFilter> FFilter;
  std::unique_ptr<TMailContextLink> FContextLink;
  IAttachmentStoragePtr FAttachStorage;
  // The filed attachments that are written as messages (renamed when filed).
  std::unordered_set<const void*> FSavedMessages;
  TCommentMacroEvent FOnGetMacro;
  int FFilesHandled = 0;
  String FCut;  // what the output of the current message leaves out
};

}  // namespace qvx
