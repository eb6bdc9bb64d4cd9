/*
 * Finishes the PDF made from a mail message: names it, sets view and encryption, dates it and,
 * where the job asks, stamps headers and footers, embeds attachments, signs and splits it.
 * ProcessConvertedPDF picks one of two paths: the fast one works on the file on disk, the full one
 * loads the document, changes it in memory and saves it under its final name. Both resolve page
 * macros in the name through GetAttachOutputName and pass the new name back through Rename. A
 * separate group of callbacks, installed by SetMergeEvents, serves the merging of PDF parts: it
 * turns links between parts into page links and saves parts that could not be merged.
 */
#include "Rendering/Mail/MailPDFTask.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>

#include "Common/xFileUtil.h"
#include "Common/xStreams.h"
#include "Common/xTemplate.h"
#include "Common/xUnicode.h"
#include "Converter/Core/Formats/PDF/PDFComment.h"
#include "Converter/Core/Formats/PDF/PDFFileUtils.h"
#include "Converter/Core/Formats/PDF/xPDF.h"
#include "Converter/Core/ShellFileOp.h"
#include "Converter/Mail/DynamicAttach.h"
#include "Converter/Mail/MailProp.h"
#include "html/base/htEncoding.h"

namespace qvx {

namespace {

// The longest file name (without folder) an embedded file keeps.
constexpr std::size_t kMaxEmbeddedName = 180;
// Bookmarks deeper than this keep their titles as they are.
constexpr int kMaxBookmarkDepth = 64;
constexpr double kPointsPerInch = 72;
constexpr double kCommentPixelsPerInch = 96;

bool ContainsAsciiNoCase(StringView text, StringView part)
{
  return AsciiLower(text).find(AsciiLower(part)) != String::npos;
}

// The view is one the PDF savers do not set.
bool IsViewBeyondWriter(const TPDFViewProperties& View)
{
  // Both tests rely on the order of the enums: the named value and those declared after it count
  // as beyond the savers.
  return View.PageLayout >= plTwoPagesOddLeft || View.PageMode >= ppmShowOptionalContent;
}

// The path of a link, decoded when every "%" starts an escape.
String DecodedLink(StringView URL)
{
  // A stray "%" leaves the link as it is: "100%.pdf" is returned unchanged, while "a%20b.pdf"
  // becomes "a b.pdf".
  return html::HasValidEscapes(URL) ? html::URLDecode(URL, false) : String(URL);
}

// The extension of the file-name part with its dot; empty when none.
String FileExt(StringView Path)
{
  // The folder is cut off first, so a dot in a folder name is not taken for an extension.
  // "a.tar.gz" gives ".gz".
  const String name = ExtractFileNameAny(Path);
  const std::size_t dot = name.rfind(u'.');
  return dot == String::npos ? String() : name.substr(dot);
}

// The rectangle of an annotation as the toolkit reads it: left, top, width, height.
struct TAnnotRect {
  double Left, Top, Width, Height;
};

// On every page the link annotations, from the last to the first: those
// whose action URL Counts accepts go to Replace (which may put a new link
// over the same rectangle) and are all deleted afterwards, in that order.
void ReplaceLinks(TxPDF& PDF, const std::function<bool(const String& URL)>& Counts,
                  const std::function<void(const String& URL, const TAnnotRect& Rect)>& Replace)
{
  const int pages = PDF.PageCount();
  for (int page = 1; page <= pages; ++page) {
    if (PDF.SelectPage(page) != 1) continue;
    std::vector<int> visited;
    // Counting down from the number read at the start keeps links added by Replace out of this
    // loop. It also fills visited in falling order, so deleting one annotation later does not
    // shift the indexes still to be deleted.
    for (int index = PDF.AnnotationCount(); index >= 1; --index) {
      const String url = PDF.GetActionURL(PDF.GetAnnotActionID(index));
      if (url.empty() || !Counts(url)) continue;
      visited.push_back(index);
      Replace(url, {PDF.GetAnnotDblProperty(index, 105), PDF.GetAnnotDblProperty(index, 106),
                    PDF.GetAnnotDblProperty(index, 107), PDF.GetAnnotDblProperty(index, 108)});
    }
    for (const int index : visited) PDF.DeleteAnnotation(index);
  }
}

}  // namespace

// ---------------------------------------------------------------- TAttachmentComment

TAttachmentComment::TAttachmentComment(TxPDF& PDF)
{
  // Reads the titles once, keyed by page. When two outlines point to the same page, the later one
  // wins.
  for (int id = PDF.GetFirstOutline(); id > 0; id = PDF.GetNextOutline(id))
    FOutlines[PDF.GetOutlinePage(id)] = PDF.OutlineTitle(id);
}

bool TAttachmentComment::GetMacro(TMacro& Macro, int CurrentPage) const
{
  // False tells the caller to try another handler. The attachment macro is claimed even on a page
  // where no outline starts; its text is then formatted from an empty string.
  if (!Macro.IsName(u"attachment")) return false;
  const auto found = FOutlines.find(CurrentPage);
  Macro.Value = Macro.Get(StringView(found == FOutlines.end() ? String() : found->second));
  return true;
}

// ---------------------------------------------------------------- decisions

std::unique_ptr<TxPDF> TMailPDFTask::CreatePDF()
{
  return std::make_unique<TxPDF>();
}

void TMailPDFTask::RemoveFile(const String& FileName)
{
  // The error code overload keeps a failed delete from throwing. The result is ignored, so callers
  // may pass a file that does not exist.
  std::error_code ec;
  std::filesystem::remove(std::filesystem::path(StringToUtf8(FileName)), ec);
}

void TMailPDFTask::LogError(TLogInfo Info, const String& FileName, const String& Text)
{
  Job().AddLog(Info, FileName, Text);
}

bool TMailPDFTask::IsCommentNeeded()
{
  // Bates numbering is enough by itself, with neither a header nor a footer, but a disabled title
  // switches off all three.
  const TPageTitle& title = Job().Title();
  return title.Enabled && (title.Header().IsComment() || title.Footer().IsComment() || title.BatesNumbering);
}

// Decides whether the name needs the full path. A macro without a format counts when its name ends
// with "page", as in "[page]" and "[last page]". While a combine list has entries, names that
// start with "page" count too, even with a format, as in "[page=3]".
bool TMailPDFTask::HasPageMacros(const String& FileName)
{
  if (!HasNameMacros(FileName)) return false;
  const bool merging = GetMailContextManager().CombineList(*this).Count() > 0;
  const TTemplate pattern(FileName, u"[]=", 0);
  return std::any_of(pattern.begin(), pattern.end(), [merging](const TMacro& Macro) {
    const String name = AsciiLower(Macro.Name);
    return (Macro.Format.empty() && name.ends_with(u"page")) || (merging && name.starts_with(u"page"));
  });
}

TConvertResult TMailPDFTask::ClaimResolvedName(const String& FileName, String& NewName)
{
  // An unchanged name belongs to the file being processed, so it is neither made unique nor
  // checked. A changed name is made unique first, and the destination check then sees the name
  // that will really be used; NewName returns it to the caller.
  if (NewName == FileName) return crOK;
  NewName = UniqueFileName(NewName);
  return CheckDestination(NewName, false);
}

bool TMailPDFTask::ResolvesNameMacros() const
{
  return Job().ConvertType() == mctPDF;
}

TConvertResult TMailPDFTask::ProcessConvertedPDF(String& FileName, bool UpdateDestination)
{
  // Embedding, stamping, splitting and page macros need the full path; without any of them the
  // file is finished on disk. An attach option with an empty attachment list does not count as
  // embedding.
  const bool embed = Has(Job().Attach(), aotAttachPDF) && GetMailContextManager().Attaches(*this).Count() > 0;
  if (!IsCommentNeeded() && !embed && Job().PDF().SplitSize == 0 && !HasPageMacros(FileName))
    return ProcessFast(FileName, UpdateDestination);
  return ProcessFull(FileName, UpdateDestination);
}

// ---------------------------------------------------------------- fast path

TConvertResult TMailPDFTask::ProcessFast(String& FileName, bool UpdateDestination)
{
  if (IsViewBeyondWriter(Job().PDF().View())) UpdateViewByDirectAccess(FileName);
  // The name is resolved before encryption, because counting pages for "[last page]" opens the
  // file with an empty password.
  String newName = GetAttachOutputName(FileName, nullptr);
  if (const TConvertResult claimed = ClaimResolvedName(FileName, newName); claimed != crOK) {
    // The file still carries its unresolved name here, so it is not left behind as an output.
    RemoveFile(FileName);
    return claimed;
  }
  if (!EncryptFileInPlace(FileName)) return crSkip;
  // Linearizing follows encryption because EncryptFile writes a new file that replaces this one.
  Job().PDF().Linearize(FileName);
  if (newName != FileName) {
    if (!MoveFileOver(FileName, newName)) {
      LogError(liError, newName, GetLastErrorText());
      RemoveFile(FileName);
      return crSkip;
    }
    Rename(FileName, newName, UpdateDestination);
  }
  // Comes last, since each earlier step that writes the file would set a new last-write time.
  SetFileDate(FileName);
  return crOK;
}

void TMailPDFTask::UpdateViewByDirectAccess(const String& FileName)
{
  const TPDFFileProperties& options = Job().PDF();
  if (options.Options & poNoSearchable) MakePDFFileNonSearchable(FileName, FileName);
  // With a default view and no document info there is nothing to write, so the file is not opened.
  if (options.View().IsDefault() && !options.Info().IsInfo()) return;
  std::unique_ptr<TxPDF> pdf = CreatePDF();
  const int handle = pdf->DAOpenFile(FileName, u"");
  // A file that cannot be opened costs a warning; ProcessFast goes on with the view unchanged.
  if (!handle) {
    LogError(liWarning, FileName, u"Can not set initial view." + pdf->LastErrorStr());
    return;
  }
  pdf->DASetPageMode(handle, options.View().PageMode);
  pdf->DASetPageLayout(handle, options.View().PageLayout);
  options.DASetInfo(*pdf, handle);
  pdf->DAAppendFile(handle);
  pdf->DACloseFile(handle);
}

// Encrypts into a numbered neighbour and then moves it over the original, so source and target of
// EncryptFile differ. For "a.pdf" the neighbour's pattern is "a(?).pdf". Returns true at once when
// no encryption is asked for. After false both files have been removed, so the caller must not go
// on with FileName.
bool TMailPDFTask::EncryptFileInPlace(const String& FileName)
{
  const TPDFEncryptProperties& encrypt = Job().PDF().Encrypt();
  if (!encrypt.IsEncrypt) return true;
  const String encrypted = MakeNumberedFileName(StripFileExt(FileName, true) + u"(?)" + FileExt(FileName));
  std::unique_ptr<TxPDF> pdf = CreatePDF();
  if (pdf->EncryptFile(FileName, encrypted, encrypt.OwnerPassword(), encrypt.OpenPassword(), encrypt.Strength,
                       encrypt.PermissionBits()) == 1 &&
      MoveFileOver(encrypted, FileName))
    return true;
  // Nothing unencrypted stays where an encrypted file was asked for.
  LogError(liError, FileName, pdf->LastErrorStr());
  RemoveFile(encrypted);
  RemoveFile(FileName);
  return false;
}

// ---------------------------------------------------------------- full path

TConvertResult TMailPDFTask::ProcessFull(String& FileName, bool UpdateDestination)
{
  if (!FileExists(FileName)) {
    LogError(liWarning, FileName, u"file not exists");
    return crSkip;
  }
  std::unique_ptr<TxPDF> pdf = CreatePDF();
  // The font IDs belong to one TxPDF object, and those of an earlier document mean nothing in this
  // one.
  FFontIDs.clear();
  if (pdf->LoadFromFile(FileName, u"") != 1) {
    LogError(liError, FileName, pdf->LastErrorStr());
    return crSkip;
  }
  TConvertResult result = crOK;
  String newName = FileName;
  try {
    const TPDFFileProperties& options = Job().PDF();
    // The version and the non-searchable copy rebuild the document, so the
    // version comes first and the view after the copy.
    pdf->SetVersion(options.Version());
    // Stamping comes before the non-searchable copy, so the stamped text goes into that copy too.
    if (IsCommentNeeded()) StampPages(*pdf, FileName);
    if (options.Options & poNoSearchable) pdf->MakeNonSearchable();
    if (IsViewBeyondWriter(options.View())) options.View().UpdateDocument(*pdf);
    if ((Has(Job().Attach(), aotAttachPDF) && GetMailContextManager().Attaches(*this).Count() > 0) ||
        Has(Job().UnsupportedAttach().Options, aotAttachPDF))
      EmbedAttachments(*pdf);
    // Without a document argument the page count for the name comes from the file on disk, which
    // still exists under FileName at this point.
    newName = GetAttachOutputName(FileName, nullptr);
    result = ClaimResolvedName(FileName, newName);
    if (result == crOK) {
      String log;
      Job().Title().Log(log);
      if (!log.empty()) LogError(liMessage, newName, log);
      if (!FinishDocument(*pdf, FileName, newName)) result = crSkip;
    } else {
      // The claimed name was refused and nothing was written under it, so the cleanup below must
      // look at the old name.
      newName = FileName;
    }
  } catch (const std::exception&) {
    LogError(liError, FileName, u"Problem document");
  }
  pdf.reset();
  if (result != crOK) {
    // The file under its unresolved name is no output of its own.
    if (newName != FileName || FileName.find(u'[') != String::npos) RemoveFile(FileName);
    return result;
  }
  if (newName != FileName) {
    // The finished document is already saved under newName; what goes here is the input under its
    // old name. Rename then makes FileName the final name, which the split below works on.
    RemoveFile(FileName);
    Rename(FileName, newName, UpdateDestination);
  }
  const std::int64_t split = Job().PDF().SplitSize;
  // A split size of 0 means no splitting, and a file exactly at the limit stays whole. When the
  // split succeeds, the pieces replace the file.
  if (split > 0 && GetFileSize64(FileName) > split && SplitPDFFileBySize(FileName, FileName, split))
    RemoveFile(FileName);
  return result;
}

// Writes the document in a fixed order: info and bookmarks, encryption, save, linearize, sign.
// Signing is last of the content steps because a signature covers the bytes of the file, and any
// later rewrite would make it invalid. Setting the date afterwards changes no content.
bool TMailPDFTask::FinishDocument(TxPDF& PDF, const String& FileName, const String& NewName)
{
  const TPDFFileProperties& options = Job().PDF();
  options.SetInfo(PDF);
  for (int id = PDF.GetFirstOutline(); id > 0; id = PDF.GetNextOutline(id)) RenameBookmarks(PDF, id, 1);
  const TPDFEncryptProperties& encrypt = options.Encrypt();
  if (encrypt.IsEncrypt &&
      PDF.Encrypt(encrypt.OwnerPassword(), encrypt.OpenPassword(), encrypt.Strength, encrypt.PermissionBits()) != 1) {
    LogError(liError, FileName, PDF.LastErrorStr());
    return false;
  }
  if (PDF.SaveToFile(NewName) != 1) {
    LogError(liError, FileName, PDF.LastErrorStr());
    return false;
  }
  options.Linearize(NewName);
  const TPDFSignProperties& sign = options.Sign();
  // An empty PFX file name means no signature. The owner password is passed because the saved file
  // may already be encrypted.
  if (!sign.PFXFile.empty() && SignPDFFile(NewName, encrypt.OwnerPassword(), sign.SignName, NewName, sign.PFXFile,
                                           sign.PFXPassword, sign.Reason, sign.Location, sign.Contact) != 1) {
    // Nothing unsigned stays where a signed file was asked for.
    LogError(liError, FileName, u"Can not sign the PDF file");
    RemoveFile(NewName);
    return false;
  }
  SetFileDate(NewName);
  return true;
}

void TMailPDFTask::RenameBookmarks(TxPDF& PDF, int OutlineID, int Depth)
{
  const String title = PDF.OutlineTitle(OutlineID);
  // A title is no file path, so the loaded document is passed as the source of the page count for
  // "[last page]".
  const String renamed = GetAttachOutputName(title, &PDF);
  if (renamed != title) PDF.SetOutlineTitle(OutlineID, renamed);
  // The bookmark at the limit is still renamed; only its children are left out. This bounds the
  // recursion on deeply nested outlines.
  if (Depth >= kMaxBookmarkDepth) return;
  for (int child = PDF.GetFirstChildOutline(OutlineID); child > 0; child = PDF.GetNextOutline(child))
    RenameBookmarks(PDF, child, Depth + 1);
}

void TMailPDFTask::Rename(String& FileName, const String& NewName, bool UpdateDestination)
{
  // Must run before the assignment below: it receives FileName by reference as the old name and
  // has to find that name in the lists.
  if (UpdateDestination) ChangeDestinationName(FileName, NewName);
  FileName = NewName;
}

void TMailPDFTask::ChangeDestinationName(const String& OldName, const String& NewName)
{
  GetMailContextManager().CombineList(*this).Update(OldName, NewName);
  FDestination = NewName;
  // A task can have several produced files, so the old name is replaced wherever it occurs in the
  // list.
  for (String& produced : FDestinations)
    if (produced == OldName) produced = NewName;
}

// ---------------------------------------------------------------- page headers and footers

void TMailPDFTask::StampPages(TxPDF& PDF, const String& FileName)
{
  TPageTitle& title = Job().Title();
  TPDFComment images(PDF, title);
  std::unique_ptr<TAttachmentComment> attachment;
  const auto mentionsAttachment = [](const TCommentProperties& comment) {
    for (const TCommentPosition position : {cpLeft, cpCenter, cpRight})
      if (const TCommentBlock* block = comment.Block(position);
          block && ContainsAsciiNoCase(block->Text, u"[attachment"))
        return true;
    return false;
  };
  const TCommentMacroEvent previous = title.OnGetMacro;
  // The outlines are read and the handler is wrapped only when a header or footer block mentions
  // the macro. Macros the attachment handler does not claim go on to the previous handler, if
  // there is one.
  if (mentionsAttachment(title.Header()) || mentionsAttachment(title.Footer())) {
    attachment = std::make_unique<TAttachmentComment>(PDF);
    title.OnGetMacro = [&](TPageTitle& Sender, TMacro& Macro, const String& Name, int CurrentPage, int PageCount) {
      if (!attachment->GetMacro(Macro, CurrentPage) && previous) previous(Sender, Macro, Name, CurrentPage, PageCount);
    };
  }
  // The title's own handler comes back whatever happens on the pages.
  struct TRestore {
    TPageTitle& Title;
    const TCommentMacroEvent& Previous;
    // The temporary handler refers to the locals attachment and previous. This guard is declared
    // after them and so destroyed first, which removes the handler before they go, also when an
    // exception leaves the function.
    ~TRestore() { Title.OnGetMacro = Previous; }
  } restore{title, previous};
  const int pages = PDF.PageCount();
  for (int page = 1; page <= pages; ++page) {
    if (PDF.SelectPage(page) != 1) continue;
    images.PaintImages();
    // Advances the numbering before the header and footer are built, so both show the same number
    // for this page.
    title.Numeration().NextPage(page);
    if (title.Header().IsComment()) StampComment(PDF, title.Header(), page, FileName);
    if (title.Footer().IsComment()) StampComment(PDF, title.Footer(), page, FileName);
  }
}

void TMailPDFTask::StampComment(TxPDF& PDF, TCommentProperties& Comment, int Page, const String& FileName)
{
  // The origin is the top of the page for a header and the bottom for a footer, so y below is
  // measured from the edge the comment belongs to.
  PDF.SetOrigin(Comment.IsHeader() ? 1 : 0);
  const double pageWidth = std::round(PDF.PageWidth());
  for (const TCommentPosition position : {cpLeft, cpCenter, cpRight}) {
    const TCommentBlock* block = Comment.Block(position);
    if (!block || block->Text.empty()) continue;
    SelectCommentFont(PDF, *block);
    const TFontProperties& font = block->Font();
    PDF.SetTextSize(font.Size());
    const TColor color = font.Color();
    // TColor keeps red in the lowest byte, then green, then blue. 0x0080FF gives red 255/255 = 1,
    // green 128/255 = about 0.5 and blue 0.
    PDF.SetTextColor((color & 0xFF) / 255.0, (color >> 8 & 0xFF) / 255.0, (color >> 16 & 0xFF) / 255.0);
    const String text = Comment.Caption(*block, TCommentContext::Create(Page, PDF.PageCount(), FileName));
    double x = std::round(block->Margin * kCommentPixelsPerInch);
    const double textWidth = std::round(PDF.GetTextWidth(text));
    // Centred text ignores the block margin: on a page 595 wide, text 100 wide starts at floor(495
    // / 2) = 247. For right-aligned text x is the distance from the right edge, so 48 gives 595 -
    // 100 - 48 = 447.
    if (position == cpCenter)
      x = std::floor((pageWidth - textWidth) / 2);
    else if (position == cpRight)
      x = pageWidth - textWidth - x;
    // A header ends at its margin from the top, a footer starts at its margin
    // from the bottom; y is the baseline (the descent is negative).
    const double height = PDF.GetTextHeight();
    const double margin = Comment.Margins.Y * kPointsPerInch;
    // With a margin of 0.5 inch, margin is 36 points. A descent of -3 puts a header's baseline at
    // 33 from the top, while a footer's baseline is at 36 from the bottom.
    const double y = Comment.IsHeader() ? margin + PDF.GetTextBound(0) : margin;
    PDF.DrawText(x, y, text);
    // Looks at the block's own text, because the caption has its macros already replaced. The link
    // covers the text and leads to page 1.
    if (AsciiUpper(block->Text).find(u"[CONTENT") != String::npos) {
      const double top = Comment.IsHeader() ? margin - height : margin + height;
      PDF.AddLinkToPage(x, top, PDF.GetTextWidth(text), height, 1, 0, 0);
    }
  }
}

void TMailPDFTask::SelectCommentFont(TxPDF& PDF, const TCommentBlock& Block)
{
  const TFontProperties& font = Block.Font();
  const bool bold = font.Style & fsBold;
  const bool italic = font.Style & fsItalic;
  const String style = bold && italic ? u" [BoldItalic]" : bold ? u" [Bold]" : italic ? u" [Italic]" : u"";
  const String key = font.Name() + style;
  // Each name and style pair is added to the document once, and later blocks reuse its ID. The
  // embedding setting of the first block with that key therefore holds for the others too.
  auto [found, added] = FFontIDs.try_emplace(key, 0);
  if (added) found->second = PDF.AddTrueTypeFont(key, font.PDFEmbedding ? 1 : 0);
  PDF.SelectFont(found->second);
}

// ---------------------------------------------------------------- attachments

void TMailPDFTask::EmbedAttachments(TxPDF& PDF)
{
  // With aotInfo the files are embedded by ID, so links in the text can open them, and files no
  // link mentions are attached to page 1. Without it each file is simply embedded under a numbered
  // title such as "Attach 0".
  const bool info = Has(Job().Attach(), aotInfo);
  TMailAttachFiles& files = GetMailContextManager().Attaches(*this);
  TEmbeddedFiles embedded;
  for (int i = 0; i < files.Count(); ++i) {
    const TAttachFile& file = files.GetFile(i);
    if (!info) {
      PDF.EmbedFile(u"Attach " + IntToStr(i), file.Name, file.ContentType);
      continue;
    }
    const String name = ExtractFileNameAny(file.Name);
    int id = 0;
    if (name.size() <= kMaxEmbeddedName) {
      id = PDF.AddEmbeddedFile(file.Name, file.ContentType);
    } else {
      // Embedded under a shortened name: the file is moved there and back.
      const String ext = FileExt(name);
      const String shortName = name.substr(0, kMaxEmbeddedName - std::min(ext.size(), kMaxEmbeddedName)) + u"??" + ext;
      const String moved = MakeNumberedFileName(ExtractFilePathAny(file.Name) + shortName);
      if (MoveFileOver(file.Name, moved)) {
        id = PDF.AddEmbeddedFile(moved, file.ContentType);
        // Moved back whether or not the embedding worked, so the attachment list stays true to the
        // disk.
        MoveFileOver(moved, file.Name);
      } else {
        RemoveFile(moved);
      }
    }
    // An ID of 0 means the file was not embedded, so it gets neither a link nor an attachment
    // mark. The entry keeps the full name even when a shortened one was embedded.
    if (id > 0) embedded[AsciiLower(name)] = {id, name, false};
  }
  if (info) {
    LinkEmbeddedFiles(PDF, embedded);
    if (PDF.SelectPage(1) == 1)
      for (const auto& [key, file] : embedded)
        if (!file.Linked) PDF.AddFileAttachment(file.Name, file.ID);
  }
  // The attachments have been dealt with; emptying the list keeps later steps that read it from
  // handling them again.
  files.Clear();
}

void TMailPDFTask::LinkEmbeddedFiles(TxPDF& PDF, TEmbeddedFiles& Files)
{
  ReplaceLinks(
      PDF, [](const String& URL) { return AsciiLower(StringView(URL).substr(0, 7)) == u"file://"; },
      [&](const String& URL, const TAnnotRect& Rect) {
        const String name = ExtractFileNameAny(DecodedLink(StringView(URL).substr(7)));
        const auto found = Files.find(AsciiLower(name));
        if (found == Files.end()) return;
        PDF.AddLinkToEmbeddedFile(Rect.Left, Rect.Top, Rect.Width, Rect.Height, found->second.ID, u"Open attached file",
                                  name, 0, 100);
        // Keeps EmbedAttachments from also attaching this file to page 1.
        found->second.Linked = true;
      });
}

// ---------------------------------------------------------------- names and dates

void TMailPDFTask::SetFileDate(const String& FileName)
{
  // Without a message, or with a message that has no submit date, the file keeps the time it was
  // written.
  const TDateTime date = FMsg ? FMsg->Date(mdClientSubmit) : 0;
  if (date <= 0) return;
  const timespec time = LocalDateTimeToFileTime(date);
  if (time.tv_sec == 0 && time.tv_nsec == 0) return;
  // Linux keeps no creation time a program may set: the last-write time is the message's.
  const timespec times[2] = {time, time};
  utimensat(AT_FDCWD, StringToUtf8(FileName).c_str(), times, 0);
}

// Takes the first source that gives a count: the title's numbering total, the loaded document,
// then the file called Name. If that file cannot be opened, the count from the previous successful
// call is returned.
int TMailPDFTask::LastPageCount(const String& Name, TxPDF* PDF)
{
  TPageTitle& title = Job().Title();
  int count = title.IsComment() || title.BatesNumbering ? title.Numeration().TotalPages : 0;
  if (count == 0) {
    if (PDF) {
      count = PDF->PageCount();
    } else {
      std::unique_ptr<TxPDF> pdf = CreatePDF();
      const int handle = pdf->DAOpenFileReadOnly(Name, u"");
      if (!handle) return FLastPage;
      count = pdf->DAGetPageCount(handle);
      pdf->DACloseFile(handle);
    }
  }
  FLastPage = count;
  return count;
}

// Replaces the page macros in a file name or a bookmark title. With a start of 1 and 12 pages,
// "[page] of [last page]" is filled from 1 and 12. PDF may be null only when Name is a file that
// can be opened for counting.
String TMailPDFTask::GetAttachOutputName(const String& Name, TxPDF* PDF)
{
  if (Name.find(u'[') == String::npos) return Name;
  TTemplate pattern(Name, u"[]=", 0);
  const auto isPageMacro = [](const TMacro& macro) { return macro.IsName(u"page") || macro.IsName(u"last page"); };
  // A name whose brackets hold no page macro keeps them as they are.
  if (std::none_of(pattern.begin(), pattern.end(), isPageMacro)) return UnescapeNameMacros(Name);
  TPageTitle& title = Job().Title();
  const int start = title.IsComment() || title.BatesNumbering ? title.Numeration().Start() : 1;
  for (TMacro& macro : pattern) {
    // Tested before the general case below, which would otherwise put the escaped bracket's macro
    // name back into the text.
    if (macro.Name == kLiteralBracketMacro) {
      macro.Value = u"[";
      continue;
    }
    if (!isPageMacro(macro)) {
      // Other macros are written back as they were read, with their format, so "[date=yyyy]"
      // passes through unchanged.
      macro.Value = u"[" + macro.Name + (macro.Format.empty() ? String() : u"=" + macro.Format) + u"]";
      continue;
    }
    if (macro.Format.empty()) macro.Format = IntToStr(title.Numeration().Len);
    macro.Value = macro.Get(macro.IsName(u"page") ? start : LastPageCount(Name, PDF));
  }
  return pattern.Value();
}

// ---------------------------------------------------------------- merged parts

void TMailPDFTask::LinkMergedParts(TCombineSettings& Settings, TPDFCombineInstuctions&, TxPDF& PDF)
{
  if (!Settings.CombineFiles || !Settings.MapFiles) return;
  std::map<String, int> starts;
  const auto partStart = [&](const String& Target) {
    // The start pages are worked out at the first matching link, so a document without such links
    // opens none of the part files.
    if (starts.empty()) {
      const TStringList& files = *Settings.CombineFiles;
      std::vector<int> counts;
      int partPages = 0;
      std::unique_ptr<TxPDF> reader = CreatePDF();
      const auto pagesOf = [&](const String& File) {
        const int handle = reader->DAOpenFileReadOnly(File, u"");
        const int count = handle ? reader->DAGetPageCount(handle) : 0;
        if (handle) reader->DACloseFile(handle);
        return count;
      };
      for (std::size_t i = 1; i < files.size(); ++i) partPages += counts.emplace_back(pagesOf(files[i]));
      // The parts are taken as the last pages of files[0]. If that has 10 pages and the parts have
      // 3 and 4, the parts start at 10 - 7 + 1 = 4 and at 4 + 3 = 7. A part that cannot be opened
      // counts as 0 pages.
      int next = pagesOf(files[0]) - partPages + 1;
      for (std::size_t i = 1; i < files.size() && i < Settings.MapFiles->size(); ++i) {
        // Both lists share their index, so entry i of MapFiles is the link target for part i. If a
        // target occurs twice, the first start page is kept.
        starts.emplace((*Settings.MapFiles)[i], next);
        next += counts[i - 1];
      }
    }
    const auto found = starts.find(Target);
    return found == starts.end() ? 0 : found->second;
  };
  ReplaceLinks(
      PDF, [](const String& URL) { return URL.find(u"://") == String::npos && FileHasExt(URL, u".pdf"); },
      [&](const String& URL, const TAnnotRect& Rect) {
        // Targets are compared without the extension. A start of 0 means the target is unknown: no
        // page link is added, and ReplaceLinks still deletes the old one.
        if (const int first = partStart(StripFileExt(DecodedLink(URL), true)); first > 0)
          PDF.AddLinkToPage(Rect.Left, Rect.Top, Rect.Width, Rect.Height, first, 0, 0);
      });
}

void TMailPDFTask::CollectFailedPart(const String& FileName, const String& Reason, const String&)
{
  // The message itself converted: the part is a warning, not a failure.
  LogError(liWarning, GetSourceFile(),
           u"The attached PDF \"" + ExtractFileNameAny(FileName) + u"\" could not be merged: " + Reason);
  // The list is created at the first failed part, so a null FErrorPDFs means that all parts were
  // merged.
  if (!FErrorPDFs) FErrorPDFs = std::make_shared<TDynamicAttachList>();
  FErrorPDFs->Add(ExtractFileNameAny(FileName), std::make_unique<TFileStream>(FileName, fmOpenRead));
}

void TMailPDFTask::KeepFailedParts(TGUIPDFMergeData&)
{
  if (!FErrorPDFs) return;
  // Moving the pointer out leaves FErrorPDFs null, so the next merge starts with a new list.
  const IDynamicAttachListPtr parts = std::move(FErrorPDFs);
  // Written now, not with the message's other attachments: the part files go next.
  SaveFolderAttachments(*parts, FAttachFolder, &Job().UnsupportedAttach());
  // Runs backwards so that Delete does not shift the items still to come. The path is copied first
  // because it is read from the item's stream, and the file is removed after its list entry.
  for (int i = parts->Count() - 1; i >= 0; --i) {
    const auto* stream = dynamic_cast<const TFileStream*>(parts->Item(i)->Content());
    const String part = stream ? stream->FileName() : String();
    parts->Delete(i);
    if (!part.empty()) RemoveFile(part);
  }
}

// The handlers capture this, so the task must live as long as Settings can call them. OnError
// collects failed parts one by one, and OnComplete later saves them and removes their files.
void TMailPDFTask::SetMergeEvents(TCombineSettings& Settings)
{
  Settings.PartialMergeLog = liWarning;
  Settings.OnError = [this](const String& FileName, const String& Reason, const String& Dest) {
    CollectFailedPart(FileName, Reason, Dest);
  };
  Settings.OnComplete = [this](TGUIPDFMergeData& Data) { KeepFailedParts(Data); };
  Settings.OnBeforeSave = [this](TCombineSettings& Settings, TPDFCombineInstuctions& Instructions, TxPDF& PDF) {
    LinkMergedParts(Settings, Instructions, PDF);
  };
}

}  // namespace qvx
