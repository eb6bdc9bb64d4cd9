#include "Rendering/Mail/MailTaskOther.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "Converter/Core/ArchiveFiles.h"
#include "Converter/Core/ClassMan.h"
#include "Converter/Core/ConvMan.h"
#include "Rendering/Html/HTMImageTask.h"
#include "Rendering/Html/RouteTask.h"
#include "Converter/Mail/MailHTMLImage.h"
#include "Converter/Mail/MailProp.h"
#include "html/base/htEncoding.h"

namespace qvx {

namespace {

// Room kept in an attached PDF's copy name for the " (n)" that makes it unique.
constexpr int kUniqueSuffixBytes = 16;

// A link text as the page writes it into a picture address: URL-encoded with
// blanks as "%20".
String EncodedLink(StringView Text)
{
  String encoded = html::URLEncode(Text);
  for (std::size_t at = encoded.find(u'+'); at != String::npos; at = encoded.find(u'+', at + 3))
    encoded.replace(at, 1, u"%20");
  return encoded;
}

// The picture's content, kept alive by its attachment.
std::shared_ptr<TStream> ContentOf(const IMailAttachPtr& Attach)
{
  TStream* content = Attach ? Attach->Content() : nullptr;
  if (!content) return nullptr;
  content->SetPosition(0);
  return std::shared_ptr<TStream>(Attach, content);
}

// The index an "attach://" address names; -1 for anything but a plain
// decimal number within the count.
int AttachIndex(StringView Number, int Count)
{
  if (Number.empty() || Number.size() > 9) return -1;
  int index = 0;
  for (const char16_t c : Number) {
    if (c < u'0' || c > u'9') return -1;
    index = index * 10 + (c - u'0');
  }
  return index < Count ? index : -1;
}

}  // namespace

TMailTaskOther::TMailTaskOther(TCustomProperties& Properties) : TMailPDFTask(Properties)
{
  THTMLConvertProperties& html = Job().HTMLProperties();
  html.SetCombineFiles(false);  // the route renders one page file
  html.DefFontName = u"Arial Unicode MS";
  if (Has(Job().Attach(), aotFitImages))
    html.ViewOptions |= Bit(htvFitImages);
  else
    html.ViewOptions &= ~Bit(htvFitImages);
  FHTMTask = std::make_unique<TMailHCLTask>(html);
  FHTMTask->SetOnGetStrings([this](const String&) { return PageStrings(); });
  FHTMTask->SetOnGetStream([this](const String&) -> std::unique_ptr<TStream> {
    auto stream = std::make_unique<TMemoryStream>();
    if (const auto lines = PageStrings())
      for (const String& line : *lines) stream->WriteBytes(StringToUtf8(line));
    stream->SetPosition(0);
    return stream;
  });
  FHTMTask->SetOnGetImage([this](ThclHTMTask&, const String& SRC) { return PageImage(SRC); });
  FHTMTask->SetOnCustomCSS([this](ThclHTMTask&, String& CSS) { PageCSS(CSS); });
}

TMailTaskOther::~TMailTaskOther()
{
  if (!FPartFolder.empty()) DeleteFolderTree(FPartFolder, true, false);
}

std::shared_ptr<const TStringList> TMailTaskOther::PageStrings()
{
  auto lines = std::make_shared<TStringList>();
  if (const auto* context = dynamic_cast<TMailHTMLContext*>(FContext))
    for (const RawByteString& page : context->Pages) lines->push_back(Utf8ToString(page));
  return lines;
}

std::shared_ptr<TStream> TMailTaskOther::PageImage(const String& SRC)
{
  const IDynamicAttachListPtr& pictures = AttachImages();
  if (AsciiLower(StringView(SRC).substr(0, 9)) == u"attach://") {
    // A body may write any text after the scheme: only an index of the list counts.
    const int index = pictures ? AttachIndex(StringView(SRC).substr(9), pictures->Count()) : -1;
    return index < 0 ? nullptr : ContentOf(pictures->Item(index));
  }
  if (const IDynamicAttachListPtr& html = HTMLImages(); html && html->Count() > 0) {
    for (int i = 0; i < html->Count(); ++i)
      if (const IMailAttachPtr item = html->Item(i); item && MatchAttachSource(SRC, *item)) return ContentOf(item);
    return nullptr;
  }
  if (!pictures || pictures->Count() == 0) return nullptr;
  if (!FAttachURLs) {
    FAttachURLs = std::make_unique<std::map<String, int>>();
    for (int i = 0; i < pictures->Count(); ++i)
      FAttachURLs->emplace(AsciiLower(EncodedLink(GetAttachURL(pictures->Item(i), i))), i);
  }
  auto found = FAttachURLs->find(AsciiLower(EncodedLink(SRC)));
  if (found == FAttachURLs->end()) found = FAttachURLs->find(AsciiLower(ExtractFileNameAny(SRC)));
  return found == FAttachURLs->end() ? nullptr : ContentOf(pictures->Item(found->second));
}

void TMailTaskOther::PageCSS(String& CSS)
{
  const int width = static_cast<int>(Job().Paper().RealWidth(puPixels)) - 1;
  // The header table sits inside the frame's padding and border: it takes the
  // frame's width, not the page's.
  CSS = u"#msg_header #header_table {\r\nwidth: 100%;\r\ntable-layout: auto;\r\n}\r\n"
        u"#image_table {\r\nwidth: " + IntToStr(width) +
        u";\r\ntable-layout: auto;\r\n}\r\n#attach_row {\r\n\r\nword-wrap: break-word;\r\n}\r\n"
        u"#from_caption,\r\n#to_caption,\r\n#cc_caption,\r\n#bcc_caption,\r\n#date_caption,\r\n"
        u"#subject_caption,\r\n#attach_caption,\r\n#rfcheaders_caption {\r\nwhite-space: nowrap;\r\n}";
}

TConvertResult TMailTaskOther::SaveContext(TMailTaskContext& Context, const String& Dest)
{
  FContext = &Context;
  FAttachURLs.reset();
  if (static_cast<TMailHTMLContext&>(Context).Pages.empty()) return crOK;
  THTMLConvertProperties& html = Job().HTMLProperties();
  html.SetPreview(Job().GetPreview());
  FHTMTask->SetController(FController);
  FHTMTask->OnProgress = OnProgress;
  // The route writes a message's pages into one TIFF file; the merge splits
  // them into page files afterwards when the job asks for single pages.
  TTIFFileProperties& tiff = html.TIFF();
  struct TMultipageAgain {
    TTIFFileProperties& TIFF;
    bool Value;
    ~TMultipageAgain() { TIFF.SetMultipage(Value); }
  } multipageAgain{tiff, tiff.Multipage()};
  tiff.SetMultipage(true);
  TConvertResult result = FHTMTask->Convert(String(), Dest, TCustomInfoRef{});
  if (result != crOK) Job().AddLog(liWarning, GetSourceFile(), u"Error converting HTML body");
  if (const ThclHTMTask* pages = FHTMTask->CurrentHTMTask(); pages && pages->CutAfterPages() > 0)
    NoteCut(u"paging stopped after " + IntToStr(pages->CutAfterPages()) + u" pages");
  if (FHTMTask->Cancelled()) result = crCancel;
  return result;
}

TConvertResult TMailTaskOther::ConvertMail(TMailTaskContext& Context)
{
  ListAttachedParts();
  return TMailPDFTask::ConvertMail(Context);
}

void TMailTaskOther::ListAttachedParts()
{
  FPartNames.clear();
  const IDynamicAttachListPtr& attaches = Attaches();
  // An attached message's own task merges nothing into the shared list.
  if (FEmbedded || !ConvertDocumentsAsked() || Has(Job().Attach(), aotSeparateDocuments) || !attaches) return;
  const TMailConvertType type = Job().ConvertType();
  if (type != mctPDF && type != mctXPS && type != mctTIFF) return;
  const auto isPart = [type](std::string_view Head) {
    if (type != mctTIFF) return Head.starts_with("%PDF-");
    return Head.starts_with(std::string_view("II*\0", 4)) || Head.starts_with(std::string_view("MM\0*", 4));
  };
  TMailCombineList& combine = GetMailContextManager().CombineList(*this);
  for (int i = 0; i < attaches->Count(); ++i) {
    const IMailAttachPtr item = attaches->Item(i);
    TStream* content = item ? item->Content() : nullptr;
    if (!content) continue;
    content->SetPosition(0);
    char head[5] = {};
    if (content->Read(head, sizeof head) != sizeof head || !isPart(std::string_view(head, sizeof head))) continue;
    // Under the attachment's own name: a part that fails to merge is kept under it.
    if (FPartFolder.empty()) FPartFolder = MakeTempFolder();
    String name = ExtractFileNameAny(item->FileName());
    if (name.empty() || name.starts_with(u'.')) name = u"attachment" + name;
    // Within what a file system takes for a name, whatever the message wrote.
    const String part = MakeUniqueFileName(FPartFolder + u"/" + MakeValidFileName(name, pfnTrim, kUniqueSuffixBytes));
    TFileStream(part, fmCreatePrivate).CopyFrom(*content, 0);
    FPartNames[part] = name;
    // The list deletes its files once the message is done.
    combine.Add(part, StripFileExt(GetAttachURL(item, i), true));
  }
}

TConvertResult TMailTaskOther::Commit(TMailTaskContext& Context, const String& Dest)
{
  TConvertResult result = TMailPDFTask::Commit(Context, Dest);
  FContext = nullptr;
  if (result != crOK) return result;
  const TAttachOptions attach = Job().Attach();
  const TMailConvertType type = Job().ConvertType();
  if (type == mctPDF || type == mctXPS) {
    if (!(FEmbedded && !Has(attach, aotConvertMsg) && !Has(attach, aotSeparateMsg)) &&
        !Has(attach, aotOneAttachPerMail))
      result = CombineMessagePDF(Dest);
  } else if (type == mctTIFF) {
    // The merge stamps and splits its outputs.
    if (!FEmbedded)
      result = CombineMessageTIFF(Dest);
    else if (!Job().CombineFiles() && FileExists(Dest))
      CommentTIFFFile(Dest);
  }
  if (!Job().CombineFiles() && Has(attach, aotZipOriginal)) {
    // The post-processing may have renamed the output: the destination holds its name.
    ZipWithSourceMessage(FDestination);
    FDestination = StripFileExt(FDestination, true) + u".zip";
  }
  return result;
}

void TMailTaskOther::ZipWithSourceMessage(const String& FileName)
{
  const String folder = ExtractFilePathAny(FileName);
  const auto memberName = [&](const String& Path) {
    return Path.starts_with(folder) ? Path.substr(folder.size()) : ExtractFileNameAny(Path);
  };
  std::vector<TArchiveMember> members;
  String savedMessage;
  const std::shared_ptr<IMailMessageFile> source = FMsg ? Supports<IMailMessageFile>(FMsg) : nullptr;
  if (source && !source->FileName().empty()) {
    members.push_back({source->FileName(), ExtractFileNameAny(source->FileName())});
  } else if (FMsg) {
    savedMessage = MakeTempFileName(u".eml");
    if (SaveMsg(FMsg, savedMessage))
      members.push_back({savedMessage, StripFileExt(ExtractFileNameAny(FileName), false) + u".eml"});
  }
  members.push_back({FileName, memberName(FileName)});
  for (const String& produced : FDestinations)
    if (produced != FileName) members.push_back({produced, memberName(produced)});
  try {
    WriteZipArchive(StripFileExt(FileName, true) + u".zip", members);
  } catch (...) {
    if (!savedMessage.empty()) RemoveFile(savedMessage);
    throw;
  }
  if (!savedMessage.empty()) RemoveFile(savedMessage);
  TStringList folders;
  for (const String& produced : FDestinations) {
    RemoveFile(produced);
    folders.push_back(ExtractFilePathAny(produced));
  }
  RemoveFile(FileName);
  std::error_code ec;
  std::sort(folders.begin(), folders.end(), std::greater<>());
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
  for (const String& emptied : folders)
    if (std::filesystem::is_empty(std::filesystem::path(StringToUtf8(emptied)), ec))
      std::filesystem::remove(std::filesystem::path(StringToUtf8(emptied)), ec);
  FDestinations.clear();
}

TConvertResult TMailTaskOther::CombineMessagePDF(const String& FileName)
{
  TMailCombineList& combine = GetMailContextManager().CombineList(*this);
  TStringList files = combine.Files();
  TStringList map = combine.Map();
  TCombineSettings settings = TCombineSettings::Create(true, &files, fbtPDFBookmarks, &map);
  settings.bShowComplete = !Job().CombineFiles();
  FShowContent = settings.bShowComplete;
  SetMergeEvents(settings);
  TConvertResult result = CombinePDFFiles(*this, FileName, settings);
  if (FileExists(FileName) || (AttachedConverted() > 0 && Msg() && Supports<IFakeMailMessage>(Msg()))) {
    // A calendar's events written into files of their own are its output.
    result = crOK;
  } else {
    // No page and no part: the message gave nothing to write.
    Job().AddLog(liWarning, GetSourceFile(), u"Can not combine pdf: no page was made for " + ExtractFileNameAny(FileName));
    result = crSkip;
  }
  // A combined run's message files are merged first: their pages are stamped,
  // encrypted and named once, as the combined output.
  if (result == crOK && !Job().CombineFiles()) {
    for (String& produced : *settings.FDestinations) {
      String name = produced;
      // A file that failed its asked-for encryption or signature fails the message.
      result = ProcessConvertedFile(name);
      if (result != crOK) break;
      produced = name;
    }
  }
  combine.Remove(FDestination);
  return result;
}

TConvertResult TMailTaskOther::EndCombine(const String& Dest)
{
  TConvertResult result = TMailPDFTask::EndCombine(Dest);
  if (result != crOK) return result;
  result = CombineOutputs();
  CloseCombine(result == crOK);
  return result;
}

TConvertResult TMailTaskOther::CombineOutputs()
{
  TMailProperties& job = Job();
  // No message was converted: there is nothing to write.
  if (!FCombineFiles || FCombineFiles->empty()) return crSkip;
  const String dest = job.Destination();
  if (dest.empty()) return crCancel;
  // The bookmarks are named after the sources the message files noted, so a
  // message left out of the run moves no name onto another message.
  TCombineSettings settings = TCombineSettings::Create(false, nullptr, fbtFolders | fbtPDFBookmarks, nullptr);
  settings.bShowComplete = !FEmbedded;
  FShowContent = settings.bShowComplete;
  TConvertResult result = CombinePDFFiles(*this, dest, settings);
  // Spent either way; a run split by message count starts its next part with an empty list.
  for (const TCombineSource& file : *FCombineFiles)
    if (file.FileName != dest) RemoveFile(file.FileName);
  FCombineFiles->clear();
  if (result == crCancel || !FileExists(dest)) return result;
  String name = dest;
  if (const TConvertResult processed = ProcessConvertedFile(name); processed != crOK) result = processed;
  if (name != dest) job.SetDestination(name);
  return result;
}

TConvertResult TMailTaskOther::ProcessConvertedFile(String& FileName)
{
  return Job().ConvertType() == mctPDF ? ProcessConvertedPDF(FileName, true) : crOK;
}

void TMailTaskOther::ProcessCombineInstructions(TCombineInstructions& Instructions)
{
  TMailPDFTask::ProcessCombineInstructions(Instructions);
  auto* pdf = dynamic_cast<TPDFCombineInstuctions*>(&Instructions);
  if (!FShowContent || !pdf) return;
  pdf->FContent.Assign(Job().TOC());
  pdf->FContent.Cover().Check();
}

void RegisterMailTaskOther()
{
  const TTaskClass& cls = ClassReference<TMailTaskOther, TCustomTask, TCustomProperties&>(u"TMailTaskOther");
  for (const TMailConvertType type : {mctPDF, mctTIFF, mctEMF}) ConverterManager().SetTask(type, cls);
}

}  // namespace qvx
