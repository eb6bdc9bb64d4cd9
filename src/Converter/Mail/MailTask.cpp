#include "Converter/Mail/MailTask.h"

#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <optional>

#include "Common/MessageBus.h"
#include "Common/xDateFormat.h"
#include "Common/xDateTime.h"
#include "Common/xFileUtil.h"
#include "Common/xStrUtils.h"
#include "Common/xSysUtils.h"
#include "Common/xToken.h"
#include "Common/xUnicode.h"
#include "Common/xWorkBudget.h"
#include "Converter/Core/ArchiveFiles.h"
#include "Converter/Core/ConvMan.h"
#include "Converter/Core/cmTaskController.h"
#include "Converter/Mail/Contacts/ContactIntf.h"
#include "Converter/Mail/MailCombine.h"
#include "Converter/Mail/MailHTMLImage.h"
#include "Converter/Mail/MailPicture.h"
#include "Converter/Mail/MailProp.h"
#include "Converter/Mail/MimeTypes.h"
#include "Converter/Mail/MsgFilter.h"
#include "Converter/Mail/mime/mpMailMessage.h"
#include "Converter/Mail/net/NetMimeTable.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieFileFormats.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieImgKitIO.h"
#include "imaging/ieUnits.h"

namespace qvx {

namespace {

// The longest path component a file system takes, and what a cut one keeps.
constexpr std::size_t kMaxComponent = 255;
constexpr std::size_t kCutComponent = 250;
// Room a written name keeps for what the writers add while they work (a
// merge's "~", a " (n)" that makes the name unique).
constexpr int kWorkSuffixBytes = 16;
// The longest base UniqueFileName keeps.
constexpr std::size_t kMaxUniqueBase = 245;
// How many levels of attached messages are converted: the readers' cap.
constexpr int kMaxAttachedMessageNesting = kMaxMimeNesting;
// The convert type whose task writes EML files.
constexpr std::int32_t kEMLTaskNumber = mctEML;

// The first Count units of Text, not ending inside a surrogate pair.
String CutUnits(StringView Text, std::size_t Count)
{
  if (Count >= Text.size()) return String(Text);
  if (Count > 0 && Text[Count - 1] >= 0xD800 && Text[Count - 1] <= 0xDBFF) --Count;
  return String(Text.substr(0, Count));
}

// The extension of a file name (from the last "." after the last "/"), with its dot.
String ExtensionOf(StringView Name)
{
  const std::size_t slash = Name.find_last_of(u'/');
  const std::size_t dot = Name.find_last_of(u'.');
  return dot == String::npos || (slash != String::npos && dot < slash) ? String() : String(Name.substr(dot));
}

// The name with its last component cut (in UTF-8 bytes, by the shared
// file-name rule) to what a file system takes, its final extension kept.
String FitLastComponent(StringView Name, const TMailProperties& Job)
{
  const std::size_t slash = Name.find_last_of(u'/');
  const std::size_t start = slash == StringView::npos ? 0 : slash + 1;
  return String(Name.substr(0, start)) +
         MakeValidFileName(Name.substr(start), Job.PrepareFileNameOptions() | pfnTrim, kWorkSuffixBytes);
}

String ContentTypeExtension(IMailAttach& Attach)
{
  String type = Attach.ContentType();
  if (const std::size_t semicolon = type.find(u';'); semicolon != String::npos) type.resize(semicolon);
  type = String(Trim(type));
  // The generic type says nothing about the content: its bytes may.
  if (SameTextAscii(type, u"application/octet-stream")) return {};
  if (String ext = MimeTypeToExt(type); !ext.empty()) return ext;
  return ExtensionOfMimeType(type);
}

// The extensions of pictures, by the format DetectImageFormat gives.
constexpr const char16_t* kPictureExtensions[] = {u"", u".jpg", u".gif", u".png", u".bmp", u".tif"};

// The picture format a file name's extension says; difNone for other names.
TDetectedImageFormat FormatOfExtension(StringView Ext)
{
  static constexpr std::pair<StringView, TDetectedImageFormat> kNamed[] = {
      {u".jpg", difJPEG}, {u".jpeg", difJPEG}, {u".jpe", difJPEG}, {u".jfif", difJPEG}, {u".gif", difGIF},
      {u".png", difPNG},  {u".bmp", difBMP},   {u".dib", difBMP},  {u".tif", difTIFF},  {u".tiff", difTIFF}};
  const String lower = AsciiLower(Ext);
  for (const auto& [ext, format] : kNamed)
    if (ext == StringView(lower)) return format;
  return difNone;
}

// The format of the picture an attachment holds; difNone for other data.
TDetectedImageFormat PictureFormatOf(IMailAttach& Attach)
{
  TStream* content = Attach.Content();
  if (!content) return difNone;
  content->SetPosition(0);
  return DetectImageFormat(*content);
}

// What the mail road does with a picture of a format (the image format
// registry's ids): the one list that decides both what is converted and how
// the written picture is named.
enum TPictureRoad { prNone, prAsIs, prPNG };
TPictureRoad PictureRoad(int FileType)
{
  switch (FileType) {
    case 0:
    case imaging::ioAVI:
    case imaging::ioWMV:
    case imaging::ioMPEG:
    case imaging::ioPS:
    case imaging::ioPDF:
    case imaging::ioRAW: return prNone;
    case imaging::ioJPEG:
    case imaging::ioBMP:
    case imaging::ioPNG: return prAsIs;
    default: return prPNG;
  }
}

// A picture's name with the extension of the bytes it holds ("logo.ico" or
// "red.gif" holding PNG, as a converted picture does, is written as
// "logo.png"). Names of formats the road does not show stay. The attachment
// keeps its own name: the page's pictures are matched by it.
String WithPictureExtension(const String& Name, IMailAttach& Attach)
{
  imaging::EnsureImagingUnits();  // the registry knows the extensions
  if (PictureRoad(imaging::ExtensionFileType(Name)) == prNone) return Name;
  const String ext = ExtensionOf(Name);
  const TDetectedImageFormat held = PictureFormatOf(Attach);
  if (held == difNone || held == FormatOfExtension(ext)) return Name;
  return Name.substr(0, Name.size() - ext.size()) + kPictureExtensions[held];
}

}  // namespace

IMailMessagePtr AttachedMessageOf(IMailAttach& Attach)
{
  IMailMessagePtr msg = Attach.AsMailMessage();
  return msg && !Supports<IContact>(msg) ? msg : nullptr;
}

// ---------------------------------------------------------------- names of unnamed attachments

String TAttachNameGenerator::GenerateAttachName(IMailAttach& Attach)
{
  return u"Attach " + IntToStr(++FCounter) + MimeTypeToExt(Trim(Attach.ContentType()));
}

// ---------------------------------------------------------------- mail context

namespace {

std::unique_ptr<TMailContextManager>& ContextManagerSlot()
{
  static std::unique_ptr<TMailContextManager> manager;
  return manager;
}

}  // namespace

TMailContextManager& GetMailContextManager()
{
  std::unique_ptr<TMailContextManager>& slot = ContextManagerSlot();
  if (!slot) slot = std::make_unique<TMailContextManager>();
  return *slot;
}

void TMailContextManager::Add(TMailTask& Task)
{
  ++FRefCount;
  if (!FFiles) FFiles = std::make_unique<TMailAttachFiles>();
  const TMailProperties& job = Task.Job();
  if (!job.CombineFiles() && Has(job.Attach(), aotSeparateMsg))
    Task.FContextLink = std::make_unique<TMailContextLink>();
  else if (!FLink)
    FLink = std::make_unique<TMailContextLink>();
}

void TMailContextManager::Remove(TMailTask& Task)
{
  Task.FContextLink.reset();
  if (--FRefCount > 0) return;
  ContextManagerSlot().reset();  // frees this manager: do nothing after it
}

TMailCombineList& TMailContextManager::CombineList(TMailTask& Task)
{
  if (FLink) return *FLink->FCombineList;
  QVX_ASSERT(Task.FContextLink, "A task without a combine list");
  return *Task.FContextLink->FCombineList;
}

TMailAttachFiles& TMailContextManager::Attaches(TMailTask&)
{
  QVX_ASSERT(FFiles, "The attachment files of a manager without tasks");
  return *FFiles;
}

// ---------------------------------------------------------------- the task

TMailTask::TMailTask(TCustomProperties& Properties) : TCustomTask(Properties)
{
  QVX_ASSERT(dynamic_cast<TMailProperties*>(&Properties), "A mail task needs a mail job");
  TMailProperties& job = Job();
  FConvertDocumentsAsked = Has(job.Attach(), aotConvertDocuments);
  job.SetAttach(job.Attach() & ~Bit(aotConvertDocuments));  // attached documents are never converted
  FNameHash.Put(u"Message", 0);
  FCounter = job.FirstNumber();
  job.Title().Numeration().StartFileIndex = FCounter;
  FAttachFileNames = GetAttachFileNames(Has(job.FileNameOptions, fnoSharepointCompatible) ? u'-' : u'~');
  FHTMLImage = std::make_unique<TMailHTMLImage>();
  FFilter = std::make_unique<TMsgFilter>(job.Filter());
  GetMailContextManager().Add(*this);
  FOnGetMacro = job.Title().OnGetMacro;
  job.Title().OnGetMacro = [this](TPageTitle&, TMacro& Macro, const String&, int, int) { HandleTitleMacro(Macro); };
}

TMailTask::~TMailTask()
{
  FReadAhead.reset();
  RaiseMailErrors();
  TMailProperties& job = Job();
  job.SetLastProcessedNumber(FCounter + FFilesHandled);
  GetMailContextManager().Remove(*this);
  job.Title().OnGetMacro = FOnGetMacro;
}

TMailProperties& TMailTask::Job() const { return static_cast<TMailProperties&>(FProperties); }

void TMailTask::MakeEmbedded(TMailTask* Owner)
{
  FEmbedded = true;
  FOwnerTask = Owner;
}

void TMailTask::RaiseMailErrors()
{
  const TMailProperties& job = Job();
  if (FEmbedded || !FController || !job.Log() || job.Log()->Errors() == 0) return;
  TGUIMailError data;
  data.LogFileName = job.GetLogFileName();
  TConvertResult answer = crOK;
  FController->CustomEvent(this, gtMailError, answer, &data);
}

void TMailTask::Initialize()
{
  TCustomTask::Initialize();
  if (Job().Combine().By == mcbLimitMails && !FCombineController)
    FCombineController = std::make_unique<TMailCombineController>(*this);
}

void TMailTask::FileConverted()
{
  TCustomTask::FileConverted();
  if (FCombineController) FCombineController->DoProcess();
}

bool TMailTask::MergesMessageFiles() const
{
  const TMailConvertType type = Job().ConvertType();
  return type == mctPDF || type == mctTIFF || type == mctXPS;
}

void TMailTask::StartReadAhead()
{
  TMailProperties& job = Job();
  if (FReadAhead || job.List().Count() <= 1 || FOwnerTask || FEmbedded || job.ConvertType() != mctPDF ||
      job.HTMLProperties().DisableINet)
    return;
  FReadAhead = std::make_unique<TMailImageReadAhead>(job.List());
  FReadAhead->Execute();
}

IMailMessagePtr TMailTask::RequestMessage(const TCustomInfoRef& CustomInfo, TFileListInfo& Info,
                                          TConvertResult& Result)
{
  if (!GlobalBus) return nullptr;
  const std::unique_ptr<TMailMessage> record = NewMailMessage(CustomInfo.List, CustomInfo.Index);
  try {
    GlobalBus->Publish(u"request.mail", record.get(), false);
  } catch (const Exception& e) {
    Result = ShowMessage(e.Message(), mtError);
    return nullptr;
  }
  Info.Msg = record->Msg;
  return record->Msg;
}

TConvertResult TMailTask::DoConvert(const String& Source, const String& Dest, const TCustomInfoRef& CustomInfo)
{
  ++FFilesHandled;
  FAttachNameGenerator->Clear();
  auto* info = CustomInfo.List ? CustomInfo.List->GetInfoAs<TFileListInfo>(CustomInfo.Index, kMailInfo) : nullptr;
  if (!info) return ReportUnsupportedFormat(Source);
  StartReadAhead();
  // Every message is one input: reading it, its attachments and its pages
  // share the budget of its file's size. A budget that runs out raises out
  // of this call, so the converter logs the file as failed and goes on.
  TInputBudget budget(static_cast<std::uint64_t>(std::max<std::int64_t>(GetFileSize64(Source), 0)));
  TConvertResult result = crOK;
  FMsg = info->Msg ? info->Msg : RequestMessage(CustomInfo, *info, result);
  if (result != crOK) return result;
  if (!FMsg) return ReportUnsupportedFormat(Source);

  bool cancel = false;
  DoProgress(0, cancel);
  if (cancel) return crCancel;
  TMailProperties& job = Job();
  if (!FFilter->Allow(FMsg)) {
    job.AddLog(liWarning, Source, u"filtered");
    return crSkip;
  }

  String dest = GetDestinationFileName(Dest);
  const std::size_t stages = StageCount();
  if (job.ConvertType() != mctPST) {
    result = CheckDestination(dest, true);
    if (result != crOK) return result;
  }
  ForceFolder(ExtractFilePathAny(dest));
  FDestination = dest;
  job.AddLog(liMessage, u"Start convert: ", Source);

  const bool combining = job.CombineFiles();
  const bool ownContext = !combining || MergesMessageFiles();
  try {
    if (ownContext) FContext = CreateContext();
    QVX_ASSERT(FContext, "A combined run without its context");
    result = ProcessMessage(*FContext, FMsg, FDestination);
    if (result == crOK && IsPagelessContainer()) {
      result = EndPagelessContainer(Source);
    } else if (result == crOK && ownContext) {
      result = CommitWithAttachments(*FContext, FDestination);
      if (result == crOK && !combining) FDestinations.push_back(FDestination);
    } else if (result == crOK) {
      // The names and the date of the attachments are this message's: write
      // them now, not when the combined output is.
      CommitSavedAttaches();
    }
  } catch (...) {
    EndMessage(ownContext);  // the message stays for GetExceptionSource
    FinishStages(false, stages);
    throw;
  }
  EndMessage(ownContext);
  FMsg.reset();
  info->Msg.reset();
  FinishStages(result == crOK, stages);
  // A combined output merged from message files is made of these, each named after its source.
  if (result == crOK && combining && ownContext && FCombineFiles) FCombineFiles->push_back({FDestination, Source});
  // A shortened output stays where it was written, but is no success.
  if (result == crOK) result = EndShortened(Source, budget.Budget());
  return result;
}

void TMailTask::NoteCut(const String& What)
{
  if (FCut.empty()) FCut = What;
}

TConvertResult TMailTask::EndShortened(const String& Source, const TWorkBudget& Budget)
{
  if (Budget.Shortened()) NoteCut(u"the message is too large to convert whole");
  if (FCut.empty()) return crOK;
  Job().AddLog(liWarning, Source, u"shortened: " + FCut);
  return crSkip;
}

bool TMailTask::IsPagelessContainer() const
{
  return !FEmbedded && FMsg && Supports<IFakeMailMessage>(FMsg) && FAttachedConverted == 0;
}

TConvertResult TMailTask::EndPagelessContainer(const String& Source)
{
  const std::size_t listed = FDestinations.size();
  CommitSavedAttaches();
  if (FDestinations.size() > listed) return crOK;
  Job().AddLog(liWarning, Source,
               u"Skipped, nothing to write: a calendar file has no page of its own and none of its events was "
               u"converted (-attach aotConvertMsg converts them)");
  return crSkip;
}

void TMailTask::EndMessage(bool OwnContext)
{
  GetMailContextManager().CombineList(*this).Clear(FDestination);
  FAttachStorage.reset();
  FSavedMessages.clear();
  if (OwnContext) FContext.reset();
  ReleaseAttachLists();
  FAttachUniqueNames.clear();
  FAttachURLs.clear();
}

void TMailTask::ReleaseAttachLists()
{
  FAttaches.reset();
  FAttachImages.reset();
  FHTMLImages.reset();
  FAttachMsg.reset();
}

TConvertResult TMailTask::ProcessMessage(TMailTaskContext& Context, const IMailMessagePtr& Msg, const String& Dest)
{
  FMsg = Msg;
  FAttachedConverted = 0;
  FCut.clear();
  try {
    LogMessageInfo();
  } catch (const Exception& e) {
    return ShowMessage(e.Message(), mtError);
  }
  TMailProperties& job = Job();
  ReleaseAttachLists();
  FAttachFolder = ExtractFilePathAny(job.CombineFiles() ? job.Destination() : Dest);
  const TAttachOptions attach = job.Attach();
  if (MergesMessageFiles() && !Has(attach, aotAttachesFirst) && !job.OnlyAttachments())
    GetMailContextManager().CombineList(*this).Add(Dest, Msg->Subject());
  if (Supports<IContact>(Msg)) {
    job.AddLog(liWarning, GetSourceFile(), u"Contact conversion is not supported");
    return crSkip;
  }
  TConvertResult result = crOK;
  constexpr TAttachOptions kListed =
      Bit(aotSave) | Bit(aotInfo) | Bit(aotEmbedImages) | Bit(aotConvertMsg) | Bit(aotConvertDocuments);
  if (!job.IsMailFormat()) {
    // Documents to merge are gathered even when they are neither saved nor listed.
    if ((attach & kListed) != 0 || FConvertDocumentsAsked) GatherAttachments();
    FileAttachments();
    if (CanConvertAttachedMessages()) ConvertAttachedMessages(Context);
  }
  if (FEmbedded || !Supports<IFakeMailMessage>(Msg)) result = ConvertMail(Context);
  if (MergesMessageFiles() && Has(attach, aotAttachesFirst)) GetMailContextManager().CombineList(*this).Add(Dest, Dest);
  return result;
}

void TMailTask::LogMessageInfo()
{
  TMailProperties& job = Job();
  if (!job.Log() || job.GetLogVerbosity() != lvDetail) return;
  const String index = IntToStr(FFileIndex);
  String text = u"Convert ";
  try {
    if (FEmbedded) text += u"attached ";
    text += u"message #" + index + u" to " + job.GetConvertTypeCmd() + u": \r\n\t";
    if (Supports<IContact>(FMsg)) {
      text += u"contact\t" + FMsg->Subject();
    } else {
      const IMailRecipientPtr sender = FMsg->Sender();
      text += u"Subject: " + FMsg->Subject() + u"\r\n\tSender: " + (sender ? sender->Caption() : String()) +
              u"\r\n\tDate: " + FormatMailDate(FMsg->Date(mdClientSubmit));
    }
    text += u"\r\n\t";
    const IMailAttachListPtr attaches = FMsg->Attaches();
    if (attaches && attaches->Count() > 0) {
      text += u"Attachments: ";
      for (const IMailAttachPtr& attach : *attaches) text += u"\r\n\t\t" + attach->FileName();
    }
  } catch (const Exception& e) {
    text += u"Message number " + index + u" error: \r\n\t" + e.Message();
    job.AddLog(liMessage, String(), text);
    throw;
  }
  job.AddLog(liMessage, String(), text);
}

String TMailTask::FormatMailDate(TDateTime Date) const
{
  if (Date == 0) return {};
  if (!Has(Job().Fields, mitDateUTC)) return FormatDateTime(u"c", Date);
  return FormatDateTime(u"c", LocalToUtc(Date)) + u" UTC";
}

TConvertResult TMailTask::CommitWithAttachments(TMailTaskContext& Context, const String& Dest)
{
  if (Has(Job().Attach(), aotAttachPDF)) {
    CommitSavedAttaches();
    return Commit(Context, Dest);
  }
  const TConvertResult result = Commit(Context, Dest);
  CommitSavedAttaches();
  return result;
}

bool TMailTask::CanConvertAttachedMessages() const
{
  return Has(Job().Attach(), aotConvertMsg);
}

bool TMailTask::CanUnpackArchives() const
{
  const TAttachOptions attach = Job().Attach();
  return Has(attach, aotUnpack) && (Has(attach, aotSave) || Has(attach, aotConvertDocuments));
}

bool TMailTask::StartCombine(const String& Dest)
{
  if (FCombineFiles) FCombineFiles->clear();
  const bool started = TCustomTask::StartCombine(Dest);
  if (!MergesMessageFiles()) FContext = CreateContext();
  return started;
}

TConvertResult TMailTask::EndCombine(const String& Dest)
{
  if (MergesMessageFiles()) return crOK;
  TConvertResult result = crSkip;
  try {
    if (FContext) result = CommitWithAttachments(*FContext, Dest);
  } catch (...) {
    FContext.reset();
    FinishStages(false, 0);
    throw;
  }
  FContext.reset();
  if (result == crOK) return TCustomTask::EndCombine(Dest);
  FinishStages(false, 0);
  return result;
}

bool TMailTask::SaveMsg(const IMailMessagePtr& Msg, const String& FileName)
{
  const TTaskClass* emlTask = ConverterManager().GetTask(kEMLTaskNumber);
  if (!emlTask || !Msg) return false;
  TMailProperties properties;
  properties.Assign(Job());
  properties.SetConvertType(mctEML);
  const std::unique_ptr<TCustomTask> created = emlTask->Create(properties);
  auto* task = dynamic_cast<TMailTask*>(created.get());
  if (!task) return false;
  task->SetController(FController);
  task->OnProgress = OnProgress;
  task->FConverter = FConverter;
  task->MakeEmbedded(nullptr);
  const std::unique_ptr<TMailTaskContext> context = task->CreateContext();
  const TConvertResult result = task->ProcessMessage(*context, Msg, FileName);
  if (result == crOK) task->Commit(*context, FileName);
  return result == crOK;
}

String TMailTask::GetExceptionSource(const String& SourceFile)
{
  const String ext = GetFileExtLower(SourceFile);
  if (ext == u"eml" || ext == u"msg" || !FMsg) return SourceFile;
  String name;
  try {
    name = MakeNumberedFileName(GetTempFolder() + u"mail???.eml");
    SaveMsg(FMsg, name);
  } catch (const Exception&) {
    // the report names the file all the same
  }
  return name;
}

bool TMailTask::IsHTMLNeedImage(IMailAttach& Attach)
{
  return Job().ConvertType() != mctTXT && FHTMLImage->IsHTMLNeedImage(FMsg, Attach);
}

void TMailTask::HandleTitleMacro(TMacro& Macro)
{
  if (!Macro.IsName(u"received")) {
    if (FOnGetMacro) FOnGetMacro(Job().Title(), Macro, FDestination, 0, 0);
    return;
  }
  TDateTime date = FMsg ? FMsg->Date(mdDelivery) : 0;
  if (date == 0 && FMsg) date = FMsg->Date(mdClientSubmit);
  Macro.Value = date == 0 ? String() : FormatDateTime(Macro.Format.empty() ? StringView(u"c") : StringView(Macro.Format), date);
}

// ---------------------------------------------------------------- names

String TMailTask::NormalizePathDelimiters(const String& Name)
{
  String result = Name;
  for (char16_t& c : result)
    if (c == u'\\') c = u'/';
  return result;
}

String TMailTask::ShortenFileName(const String& Name)
{
  std::vector<String> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = Name.find(u'/', start);
    parts.push_back(Name.substr(start, slash == String::npos ? String::npos : slash - start));
    if (slash == String::npos) break;
    start = slash + 1;
  }
  String result;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    String part = parts[i];
    if (part.size() > kMaxComponent) {
      const bool last = i + 1 == parts.size();
      const String ext = last ? ExtensionOf(part) : String();
      part = ext.size() < kCutComponent ? CutUnits(part, kCutComponent - ext.size()) + ext : CutUnits(part, kCutComponent);
    }
    if (i > 0) result += u'/';
    result += part;
  }
  return result;
}

String TMailTask::NameForOutput(const String& Name) const
{
  return ResolvesNameMacros() ? Name : UnescapeNameMacros(Name);
}

String TMailTask::UniqueFileName(const String& FileName)
{
  const String ext = ExtensionOf(FileName);
  const String withoutExt = FileName.substr(0, FileName.size() - ext.size());
  const std::size_t slash = withoutExt.find_last_of(u'/');
  // Only the name is cut: a cut folder would be another folder.
  const String folder = slash == String::npos ? String() : withoutExt.substr(0, slash + 1);
  const String base = folder + CutUnits(StringView(withoutExt).substr(folder.size()), kMaxUniqueBase);
  int number = 0;
  if (!FNameHash.Get(base, number)) {
    FNameHash.Put(base, 0);
    return base + ext;
  }
  FNameHash.Put(base, ++number);
  return base + u" (" + IntToStr(number) + u")" + ext;
}

String TMailTask::GetDestinationFileName(const String& Dest)
{
  TMailProperties& job = Job();
  if (job.FileNameTemplate().empty() || !job.UseFileNameTemplate || job.GetPreview() || job.CombineFiles())
    return NormalizePathDelimiters(NameForOutput(Dest));
  String name = job.GetFileNameByTemplate(FMsg, FFileIndex + FCounter);
  if (!name.empty())
    name = ExtractFilePathAny(Dest) + name;
  else if (ExtractFileNameAny(Dest).empty())
    name = ExtractFilePathAny(Dest) + u"Message." + MailConvertTypeExt(job.ConvertType());
  else
    name = Dest;
  if (name.size() > kMaxComponent) name = ShortenFileName(name);
  name = NameForOutput(name);
  // A name that still holds brackets is made unique once the pages named it.
  if (!ResolvesNameMacros() || name.find(u'[') == String::npos) name = UniqueFileName(name);
  return NormalizePathDelimiters(name);
}

const void* TMailTask::AttachIdentity(const IMailAttachPtr& Attach)
{
  if (const auto wrapper = std::dynamic_pointer_cast<IDynamicAttach>(Attach)) return wrapper->Source().get();
  return Attach.get();
}

String TMailTask::GetAttachFileName(const IMailAttachPtr& Attach, int AttachIndex,
                                    const TMailAttachProperties* Properties)
{
  TMailProperties& job = Job();
  const TAttachOptions options = Properties ? Properties->Options : job.Attach();
  const String& templateText = Properties ? Properties->FileNameTemplate : job.AttachNameTemplate();
  const int number = FFileIndex + FCounter;
  if (Has(options, aotSave) && Has(options, aotConvertDocuments) && templateText.empty())
    return FAttachFolder +
           NameForOutput(job.GetAttachNameByTemplate(String(), FMsg, Properties, AttachIndex, *Attach, number));
  const void* identity = AttachIdentity(Attach);
  if (const auto known = FAttachUniqueNames.find(identity); known != FAttachUniqueNames.end()) return known->second;

  const String msgFileName = job.CombineFiles() ? job.Destination() : FDestination;
  String name = job.GetAttachNameByTemplate(msgFileName, FMsg, Properties, AttachIndex, *Attach, number);
  const TMailConvertType type = job.ConvertType();
  const TAttachOptions jobOptions = job.Attach();
  if ((Has(options, aotConvertDocuments) || Has(options, aotConvertMsg)) && type != mctHTML) {
    const bool isMessage = Has(jobOptions, aotConvertMsg) && AttachedMessageOf(*Attach) != nullptr;
    if (!Has(jobOptions, aotSave) && !isMessage) return {};
    const String ext = isMessage ? u"." + job.AttachDefaultExt : ExtensionOf(name);
    name = MakeValidFileName(name, job.PrepareFileNameOptions());
    if (!FileHasExt(name, ext)) name += ext;
  } else if (!Has(options, aotSave) && !Has(options, aotAttachPDF) && type != mctHTML) {
    if (!Has(options, aotConvertMsg) || !AttachedMessageOf(*Attach)) return {};
  }
  if (ExtensionOf(name).empty()) name += GetAttachExtension(*Attach);
  name = WithPictureExtension(name, *Attach);
  String unique = FAttachFileNames->GetUnique(FAttachFolder + NameForOutput(FitLastComponent(name, job)));
  FAttachUniqueNames[identity] = unique;
  return unique;
}

String TMailTask::GetAttachURL(const IMailAttachPtr& Attach, int Index)
{
  if (const auto known = FAttachURLs.find(AttachIdentity(Attach)); known != FAttachURLs.end()) return known->second;
  // The link names the file as it is written: without escapes.
  const String name = UnescapeNameMacros(GetAttachFileName(Attach, Index, nullptr));
  const TMailProperties& job = Job();
  if (job.ConvertType() == mctPDF && Has(job.Attach(), aotAttachPDF)) return name;
  return name.starts_with(FAttachFolder) ? name.substr(FAttachFolder.size()) : name;
}

String TMailTask::GetAttachExtension(IMailAttach& Attach)
{
  if (String ext = ContentTypeExtension(Attach); !ext.empty()) return ext;
  return kPictureExtensions[PictureFormatOf(Attach)];
}

// ---------------------------------------------------------------- attachment lists

void TMailTask::GatherAttachments()
{
  const TAttachOptions attach = Job().Attach();
  FAttaches = std::make_shared<TDynamicAttachList>(FAttachNameGenerator);
  FHTMLImages = std::make_shared<TDynamicAttachList>(FAttachNameGenerator);
  if (Has(attach, aotEmbedImages)) FAttachImages = std::make_shared<TDynamicAttachList>(FAttachNameGenerator);
  if (Has(attach, aotConvertMsg)) FAttachMsg = std::make_shared<TDynamicAttachList>(FAttachNameGenerator);
  const bool unpacks = CanUnpackArchives();
  if (const IMailAttachListPtr attaches = FMsg->Attaches())
    for (const IMailAttachPtr& item : *attaches) {
      if (!item) continue;
      std::unique_ptr<TAttachUnpackHelper> unpack;
      if (!unpacks || !UnpackArchiveAttachment(item, unpack)) {
        ClassifyAttachment(item);
        continue;
      }
      for (int i = 0; i < unpack->Count(); ++i)
        ClassifyAttachment(std::make_shared<TDynamicAttach>(FAttachNameGenerator, unpack->GetFileName(i), unpack->GetData(i)));
    }
  for (const IDynamicAttachListPtr& list : {FAttaches, FAttachImages, FAttachMsg})
    if (list) list->UniqueFileNames();
}

void TMailTask::ClassifyAttachment(const IMailAttachPtr& Attach)
{
  const TAttachOptions attach = Job().Attach();
  if (IsHTMLNeedImage(*Attach)) {
    if (const IMailAttachPtr picture = PrepareImageAttachment(Attach, *FHTMLImages)) {
      FHTMLImages->Add(picture);
      return;
    }
    if (AsciiLower(Attach->ContentType()).starts_with(u"image/")) {
      FHTMLImages->Add(Attach);
      return;
    }
  }
  if (Has(attach, aotEmbedImages)) {
    if (const IMailAttachPtr picture = PrepareImageAttachment(Attach, *FAttachImages)) {
      FAttachImages->Add(picture);
      return;
    }
  }
  if (Has(attach, aotConvertMsg) && AttachedMessageOf(*Attach)) {
    FAttachMsg->Add(Attach);
  } else if (Has(attach, aotSave) || Has(attach, aotInfo) || FConvertDocumentsAsked) {
    FAttaches->Add(Attach);
  }
}

namespace {

// The extensions of attachments that are tried as archives.
bool IsArchiveExtension(StringView Ext)
{
  static constexpr StringView kExtensions[] = {
      u".zip", u".bz2", u".bzip2", u".tbz2", u".tbz", u".rar", u".r00", u".arj", u".z",   u".taz", u".lzh", u".lha", u".7z",
      u".lzma", u".lzma86", u".001", u".cpio", u".tar", u".gz", u".gzip", u".tgz", u".tpz", u".xz", u".txz", u".pmd"};
  const String lower = AsciiLower(Ext);
  return std::find(std::begin(kExtensions), std::end(kExtensions), StringView(lower)) != std::end(kExtensions);
}

}  // namespace

bool TMailTask::UnpackArchiveAttachment(const IMailAttachPtr& Attach, std::unique_ptr<TAttachUnpackHelper>& Unpack)
{
  TStream* content = Attach->Content();
  if (!content || !IsArchiveExtension(ExtensionOf(Attach->FileName()))) return false;
  auto helper = std::make_unique<TAttachUnpackHelper>();
  TExtractBudget budget = kMemoryExtractBudget;
  try {
    ExtractArchiveStream(*content, Attach->FileName(),
                         [&helper](int Index, String& Name, TStream*& Stream) { return helper->DoExtract(Index, Name, Stream); },
                         budget);
  } catch (const EArchiveError& e) {
    Job().AddLog(liWarning, Attach->FileName(), u"Can not unpack attachment." + e.Message());
    return false;
  }
  Unpack = std::move(helper);
  return true;
}

IMailAttachPtr TMailTask::PrepareImageAttachment(const IMailAttachPtr& Attach, IDynamicAttachList& List)
{
  TStream* content = Attach->Content();
  if (!content) return nullptr;
  // A picture the guard refuses would show as an empty frame: it stays an
  // ordinary attachment, and the log says why.
  if (MailPictureRefused(*content)) {
    Job().AddLog(liWarning, Attach->FileName(), u"The picture is not shown: its size is too large for its data");
    content->SetPosition(0);
    return nullptr;
  }
  content->SetPosition(0);
  imaging::EnsureImagingUnits();  // the registry knows the extensions
  int format = imaging::FindStreamFormat(*content);
  // A wireless bitmap carries no signature: only its name says what it is,
  // and only bytes that read as one make it a picture.
  const bool byName = format == 0 && imaging::ExtensionFileType(Attach->FileName()) == imaging::ioWBMP;
  if (byName) format = imaging::ioWBMP;
  switch (PictureRoad(format)) {
    case prNone: return nullptr;
    case prAsIs: return Attach;
    case prPNG: break;
  }
  const IMailAttachPtr converted = ConvertImageAttachmentToPNG(Attach, List, format);
  return byName && converted == Attach ? nullptr : converted;
}

namespace {

// A TIFF's or DCX's pages each become a picture; past this many the rest are left
// out, so a file of countless empty pages cannot hold the conversion up.
constexpr int kMaxPicturePages = 256;

// The picture in the load/save object's buffer as PNG at the fastest
// compression; what was written when the writer failed.
std::unique_ptr<TMemoryStream> EncodedPNG(imaging::TImgKitIO& IO)
{
  auto data = std::make_unique<TMemoryStream>();
  IO.OwnParams().PNG_Compression = 1;
  IO.SaveToStreamPNG(*data);
  return data;
}

}  // namespace

IMailAttachPtr TMailTask::ConvertImageAttachmentToPNG(const IMailAttachPtr& Attach, IDynamicAttachList& List,
                                                      int FileType)
{
  // The registry's codecs read the picture: the image layer must be running.
  imaging::EnsureImagingUnits();
  TStream& content = *Attach->Content();
  imaging::TImgKitIO io;
  content.SetPosition(0);
  // A picture that cannot be read stays as it is; codecs raise on some
  // damage, as on a directory that runs past the data.
  try {
    if (!io.LoadFromStream(content, FileType) || io.IEBitmap()->IsEmpty()) return Attach;
  } catch (const std::exception&) {
    return Attach;
  }
  // A page in HTML shows an animated GIF moving: it stays as it is there;
  // rendered outputs draw its first frame.
  const TMailConvertType type = Job().ConvertType();
  if (io.OwnParams().FileType == imaging::ioGIF && io.OwnParams().ImageCount() > 1 &&
      (type == mctHTML || type == mctXHTML))
    return Attach;
  const int held = io.OwnParams().FileType;
  const bool paged = held == imaging::ioTIFF || held == imaging::ioDCX;
  const int pages = paged ? std::clamp(io.OwnParams().ImageCount(), 1, kMaxPicturePages) : 1;
  const String name = Attach->FileName();
  const String ext = ExtensionOf(name);
  const String base = name.substr(0, name.size() - ext.size());
  const auto pageName = [&](int Page) { return pages == 1 ? name : base + u" page " + IntToStr(Page + 1) + ext; };
  for (int page = 0; page + 1 < pages; ++page) {
    if (page > 0) {
      io.OwnParams().SetImageIndex(page);
      content.SetPosition(0);
      if (!io.LoadFromStream(content, held) || io.IEBitmap()->IsEmpty()) continue;
    }
    List.Add(std::make_shared<TDynamicAttach>(FAttachNameGenerator, pageName(page), EncodedPNG(io)));
  }
  if (pages > 1) {
    io.OwnParams().SetImageIndex(pages - 1);
    content.SetPosition(0);
    if (!io.LoadFromStream(content, held)) io.IEBitmap()->FreeImage();
  }
  return std::make_shared<TDynamicAttach>(FAttachNameGenerator, pageName(pages - 1), EncodedPNG(io), Attach);
}

}  // namespace qvx

namespace qvx {

// ---------------------------------------------------------------- attachments written beside the output

void TMailTask::FileAttachments()
{
  TMailProperties& job = Job();
  const TAttachOptions attach = job.Attach();
  const bool pdf = job.ConvertType() == mctPDF;
  const auto saves = [pdf](TAttachOptions Options) {
    return Has(Options, aotSave) || (Has(Options, aotAttachPDF) && pdf);
  };
  if (FAttaches) {
    // Attachments filed under the job's options are not filed again under
    // the options of unsupported ones: each would be written twice.
    if (saves(attach))
      SaveAttachments(*FAttaches, FAttachFolder, nullptr);
    else if ((Has(attach, aotConvertMsg) || Has(attach, aotConvertDocuments)) && saves(job.UnsupportedAttach().Options))
      SaveAttachments(*FAttaches, FAttachFolder, &job.UnsupportedAttach());
  }
  if (!EmbedsImages() && !Has(attach, aotConvertDocuments))
    for (const IDynamicAttachListPtr& list : {FAttachImages, FHTMLImages})
      if (list) SaveAttachments(*list, FAttachFolder, nullptr);
}

void TMailTask::SaveAttachments(const IMailAttachList& List, const String& Folder,
                                const TMailAttachProperties* Properties)
{
  if (!FAttachStorage) FAttachStorage = std::make_unique<TMailAttachStorage>();
  for (const IMailAttachPtr& item : List) {
    if (!item) continue;
    // Renamed when filed, not when written, so that the page's link names
    // the file that will be there.
    if (IsSavedAsMessage(*item)) {
      if (const auto wrapper = std::dynamic_pointer_cast<IDynamicAttach>(item))
        wrapper->SetFileName(StripFileExt(item->FileName(), true) + u".eml");
      FSavedMessages.insert(AttachIdentity(item));
    }
    FAttachStorage->Add(item, Folder, Properties);
  }
}

bool TMailTask::IsSavedAsMessage(IMailAttach& Attach)
{
  TStream* content = Attach.Content();
  const bool mayBeMessage =
      !content || content->Size() == 0 || SameTextAscii(ExtensionOf(Attach.FileName()), u".msg");
  return mayBeMessage && ConverterManager().GetTask(kEMLTaskNumber) && AttachedMessageOf(Attach);
}

void TMailTask::CommitSavedAttaches()
{
  if (!FAttachStorage) return;
  // Released before anything is written, so that a failure leaves none behind.
  const IAttachmentStoragePtr storage = std::move(FAttachStorage);
  for (int i = 0; i < storage->Count(); ++i) {
    const IAttachmentStorageList& folder = storage->GetList(i);
    SaveFolderAttachments(folder.Attaches(), folder.Folder(), folder.Properties());
  }
}

namespace {

// The message's delivery date (else its client-submit date) as the time of
// its attachment files; none for a date a file cannot carry.
std::optional<timespec> AttachFileTime(IMailMessage& Msg)
{
  TDateTime date = Msg.Date(mdDelivery);
  if (date == 0) date = Msg.Date(mdClientSubmit);
  if (date == 0 || DateTimeToFileTime(date) == 0) return std::nullopt;
  return timespec{static_cast<time_t>(DateTimeToUnix(date)), 0};
}

// Copies the content into a new file, with the last-write time when given.
// Linux keeps no creation time to set.
void WriteAttachFile(IMailAttach& Attach, const String& FileName, const std::optional<timespec>& Time)
{
  TFileStream file(FileName, fmCreate);
  if (TStream* content = Attach.Content()) {
    content->SetPosition(0);
    if (const std::int64_t size = content->Size(); size > 0) file.CopyFrom(*content, size);
  }
  if (Time) {
    const timespec times[2] = {{0, UTIME_OMIT}, *Time};
    if (::futimens(file.Handle(), times) != 0) throw EInOutError(GetLastErrorText());
  }
}

}  // namespace

void TMailTask::SaveFolderAttachments(const IMailAttachList& Attaches, const String& Folder,
                                      const TMailAttachProperties* Properties)
{
  TMailProperties& job = Job();
  const TAttachOptions options = Properties ? Properties->Options : job.Attach();
  if (Attaches.Count() == 0 || (!Has(options, aotSave) && !Has(options, aotAttachPDF))) return;
  ForceFolder(Folder);
  const std::optional<timespec> time = FMsg ? AttachFileTime(*FMsg) : std::nullopt;
  const bool writes = WritesAttachmentFiles(options);
  for (int i = 0; i < Attaches.Count(); ++i) {
    const IMailAttachPtr item = Attaches.Item(i);
    if (!item) continue;
    if (FSavedMessages.contains(AttachIdentity(item))) {
      SaveAttachedMessage(item, i + 1);
      continue;
    }
    const String name = GetAttachOutputName(GetAttachFileName(item, i + 1, Properties));
    if (name.empty() || !writes) continue;
    try {
      ForceFolder(ExtractFilePathAny(name));
      WriteAttachFile(*item, name, time);
    } catch (const Exception& e) {
      job.AddLog(liError, GetSourceFile(), e.Message());
      continue;
    }
    if (Has(options, aotAttachPDF))
      GetMailContextManager().Attaches(*this).Add(name, item->ContentType());
    else
      FDestinations.push_back(name);
  }
}

void TMailTask::SaveAttachedMessage(const IMailAttachPtr& Attach, int Index)
{
  const String name = GetAttachOutputName(GetAttachFileName(Attach, Index, nullptr));
  if (!name.empty() && SaveMsg(Attach->AsMailMessage(), name)) FDestinations.push_back(name);
}

// ---------------------------------------------------------------- attached messages

std::unique_ptr<TMailTask> TMailTask::CreateChildTask()
{
  TMailProperties& job = Job();
  const TTaskClass* taskClass = ConverterManager().GetTask(job.ConvertType());
  if (!taskClass) return nullptr;
  std::unique_ptr<TCustomTask> created = taskClass->Create(job);
  auto* child = dynamic_cast<TMailTask*>(created.get());
  if (!child) return nullptr;
  created.release();
  std::unique_ptr<TMailTask> task(child);
  task->SetController(FController);
  task->OnProgress = OnProgress;
  task->FConverter = FConverter;
  task->MakeEmbedded(FEmbedded ? FOwnerTask : this);
  task->FNesting = FNesting + 1;
  return task;
}

void TMailTask::ConvertAttachedMessages(TMailTaskContext& Context)
{
  // Each level reads a message out of the one above: the depth is capped
  // like the readers' nesting, whatever holds the messages.
  if (!FAttachMsg || FAttachMsg->Count() == 0 || FNesting >= kMaxAttachedMessageNesting) return;
  const TMailProperties& job = Job();
  const bool separate = Has(job.Attach(), aotSeparateMsg) || MergesMessageFiles();
  const std::unique_ptr<TMailTask> child = CreateChildTask();
  if (!child) return;
  const int first = FAttaches ? FAttaches->Count() : 0;
  int n = 0;
  for (const IMailAttachPtr& item : *FAttachMsg) {
    const IMailMessagePtr msg = item ? item->AsMailMessage() : nullptr;
    if (!msg) continue;
    String dest = GetAttachFileName(item, first + ++n, nullptr);
    if (dest.empty()) continue;
    // A file of its own meets an existing one as the message's output does.
    if (separate && child->CheckDestination(dest, false) != crOK) {
      Job().AddLog(liWarning, GetSourceFile(),
                   u"Attached message \"" + UnescapeNameMacros(ExtractFileNameAny(dest)) + u"\" skipped: the file exists");
      continue;
    }
    const std::unique_ptr<TMailTaskContext> own = separate ? child->CreateContext() : nullptr;
    child->FDestination = dest;
    const String name = u"Attached message \"" + UnescapeNameMacros(ExtractFileNameAny(dest)) + u"\"";
    try {
      if (child->ProcessMessage(own ? *own : Context, msg, dest) != crOK) continue;
      ++FAttachedConverted;
      if (separate && ForceFolder(ExtractFilePathAny(dest)) && child->CommitWithAttachments(*own, dest) == crOK) {
        // Named as written: the pages may have renamed it.
        const String& written = child->FDestination;
        FAttachURLs[AttachIdentity(item)] =
            written.starts_with(FAttachFolder) ? written.substr(FAttachFolder.size()) : written;
        if (!MergesMessageFiles()) FDestinations.push_back(written);
      }
      // Its cut output is this message's.
      if (!child->Cut().empty()) NoteCut(name + u": " + child->Cut());
    } catch (const Exception& e) {
      // The message converts without the attached one it cannot write; one
      // the budget could not hold leaves this message's output short.
      Job().AddLog(liWarning, GetSourceFile(), name + u" left out: " + e.Message());
      if (dynamic_cast<const EWorkBudgetExceeded*>(&e)) NoteCut(name + u" left out");
      child->FDestinations.clear();
      continue;
    }
    // What the child wrote for the message (its attachments) is this task's output too.
    FDestinations.insert(FDestinations.end(), child->FDestinations.begin(), child->FDestinations.end());
    child->FDestinations.clear();
    if (MergesMessageFiles() || !separate) MergeAttachLists(*child);
  }
}

void TMailTask::MergeAttachLists(const TMailTask& Child)
{
  const auto merge = [](const IDynamicAttachListPtr& Into, const IDynamicAttachListPtr& From) {
    if (!Into || !From) return;
    for (const IMailAttachPtr& item : *From)
      if (item) Into->Add(item);
    Into->UniqueFileNames();
  };
  merge(FAttachImages, Child.FAttachImages);
  merge(FHTMLImages, Child.FHTMLImages);
}

}  // namespace qvx
