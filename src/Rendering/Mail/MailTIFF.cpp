// The TIFF side of the rendered-output mail task: the message TIFF merged
// with the TIFFs of its parts (one output, or one a part), split into page
// files, and stamped with the page headers and footers.
#include <algorithm>
#include <filesystem>

#include "Common/xFileUtil.h"
#include "Common/xTemplate.h"
#include "Common/xUnicode.h"
#include "Converter/Core/ShellFileOp.h"
#include "Converter/Mail/MailProp.h"
#include "Rendering/Mail/MailTaskOther.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieImgKitIO.h"
#include "imaging/ieTIFFPages.h"
#include "imaging/ieUnits.h"
#include "platform/draw/drIECanvas.h"

namespace qvx {

namespace {

QVX_DECLARE_EXCEPTION(ETIFFMergeError, Exception);

// The pages of a TIFF file; 0 for a file that is missing or no TIFF.
int TIFFPageCount(const String& FileName)
{
  if (!FileExists(FileName)) return 0;
  TFileStream file(FileName, fmOpenRead);
  return imaging::TIFFGetPageCount(file);
}

bool HasContent(const String& FileName)
{
  return FileExists(FileName) && GetFileSize64(FileName) > 0;
}

void Remove(const String& FileName)
{
  std::error_code ec;
  std::filesystem::remove(std::filesystem::path(StringToUtf8(FileName)), ec);
}

// Page Index of the file into the component; raises naming the file when
// the page cannot be read, so no other page stands in for it.
void LoadPage(imaging::TImgKitIO& IO, const String& FileName, int Index)
{
  IO.OwnParams().SetImageIndex(Index);
  const int pages = IO.LoadFromFileTIFF(FileName);
  if (pages <= Index || IO.Aborting() || IO.IEBitmap()->IsEmpty())
    throw ETIFFMergeError(u"Can not read page " + IntToStr(Index + 1) + u" of " + FileName);
}

// The page in the component becomes page Index of FileName: a new file for
// the first page, inserted for the others.
void WritePage(imaging::TImgKitIO& IO, const String& FileName, int Index)
{
  if (Index <= 0) {
    IO.SaveToFileTIFF(FileName);
  } else {
    IO.OwnParams().SetImageIndex(Index);
    IO.InsertToFileTIFF(FileName);
  }
  if (IO.Aborting()) throw ETIFFMergeError(u"Can not write page " + IntToStr(Index + 1) + u" to " + FileName);
}

void MoveOver(const String& Source, const String& Target)
{
  if (!MoveFileOver(Source, Target))
    throw ETIFFMergeError(u"Can not move " + Source + u" to " + Target + u": " + GetLastErrorText());
}

// Each page of FileName as a file of its own (" _PageN"), FileName deleted;
// a file of one page stays as it is.
void SplitTIFFPages(const String& FileName)
{
  const int pages = TIFFPageCount(FileName);
  if (pages <= 1) return;
  const String stem = StripFileExt(FileName, true);
  const String ext = FileName.substr(stem.size());
  {
    TFileStream source(FileName, fmOpenRead);
    for (int page = 0; page < pages; ++page) {
      TFileStream target(stem + u"_Page" + IntToStr(page + 1) + ext, fmCreate);
      imaging::TIFFExtractPage(source, page, target);
    }
  }
  Remove(FileName);
}

}  // namespace

// The state of one MergeTIFFFiles.
struct TMailTaskOther::TTIFFMerge {
  int PageIndex = 0;     // pages written into the work file
  String Work;           // the work file being written
  TStringList Written;   // outputs written so far
  String Template;       // the names of the outputs a part
  // Appends every page of Source to the work file.
  void AppendTIFFPages(const String& Source)
  {
    const int pages = TIFFPageCount(Source);
    if (pages <= 0) throw ETIFFMergeError(u"Can not read the TIFF file " + Source);
    imaging::TImgKitIO io;
    for (int page = 0; page < pages; ++page) {
      LoadPage(io, Source, page);
      WritePage(io, Work, PageIndex);
      ++PageIndex;
    }
  }
  // The work file, started empty, ends as Target.
  void Start(const String& Target)
  {
    Work = MakeUniqueFileName(Target);
    PageIndex = 0;
  }
  // Nothing written leaves the target as it was.
  void Finish(const String& Target)
  {
    if (PageIndex > 0) MoveOver(Work, Target);
    Work.clear();
  }
};

TConvertResult TMailTaskOther::CombineMessageTIFF(const String& FileName)
{
  TMailCombineList& combine = GetMailContextManager().CombineList(*this);
  const TStringList files = combine.Files();
  const TConvertResult result = MergeTIFFFiles(files, FileName);
  combine.Remove(FileName);
  return result;
}

TConvertResult TMailTaskOther::MergeTIFFFiles(const TStringList& List, const String& FileName)
{
  imaging::EnsureImagingUnits();
  TTIFFMerge merge;
  const bool multipage = Job().TIFF().Multipage();
  try {
    if (Has(Job().Attach(), aotOneAttachPerMail)) {
      MergePerPart(merge, List, FileName);
      return crOK;
    }
    if (List.size() > 1) {
      merge.Start(FileName);
      for (const String& part : List)
        if (HasContent(part)) merge.AppendTIFFPages(part);
      merge.Finish(FileName);
    }
    if (!multipage && FileExists(FileName)) SplitTIFFPages(FileName);
    return crOK;
  } catch (const ETIFFMergeError& e) {
    // Nothing of the message stays: neither a merge cut short nor its own pages.
    if (!merge.Work.empty()) Remove(merge.Work);
    for (const String& written : merge.Written) Remove(written);
    Remove(FileName);
    Job().AddLog(liError, GetSourceFile(), e.Message());
    return crSkip;
  }
}

void TMailTaskOther::MergePerPart(TTIFFMerge& Merge, TStringList List, const String& FileName)
{
  const bool attachesFirst = Has(Job().Attach(), aotAttachesFirst);
  const bool multipage = Job().TIFF().Multipage();
  // The message went into the list after its parts.
  if (attachesFirst && List.size() > 1) std::rotate(List.begin(), List.end() - 1, List.end());
  Merge.Template = FileName;
  if (FileName.find(u'[') == String::npos && List.size() > 2) {
    const String stem = StripFileExt(FileName, true);
    Merge.Template = stem + u" [attach]" + FileName.substr(stem.size());
  }
  for (std::size_t part = 1; part < List.size(); ++part) {
    if (!HasContent(List[part])) continue;
    const String outName = ExpandPartName(Merge, List, static_cast<int>(part));
    Merge.Start(outName);
    for (const String& source : attachesFirst ? TStringList{List[part], List[0]} : TStringList{List[0], List[part]})
      Merge.AppendTIFFPages(source);
    Merge.Finish(outName);
    Merge.Written.push_back(outName);
    CommentTIFFFile(outName);
    Job().AddLog(liSuccess, outName, u"File created successfully");
  }
  if (!Merge.Written.empty()) {
    if (std::find(Merge.Written.begin(), Merge.Written.end(), List[0]) == Merge.Written.end()) Remove(List[0]);
    if (!multipage)
      for (const String& written : Merge.Written) SplitTIFFPages(written);
    return;
  }
  const String outName = ExpandPartName(Merge, List, 0);
  if (outName != List[0]) MoveOver(List[0], outName);
  Job().LogMacro().Add(u"destination", outName);
  Job().AddLog(liSuccess, outName, u"File created successfully");
  if (!multipage) SplitTIFFPages(outName);
}

String TMailTaskOther::ExpandPartName(TTIFFMerge& Merge, const TStringList& List, int Index)
{
  TMailProperties& job = Job();
  job.NextDestinationFile();
  TTemplate names(Merge.Template, u"[]=", 0);
  for (TMacro& macro : names) {
    if (macro.IsName(u"attach_index"))
      macro.Value = Index == 0 ? String() : macro.Get(Index);
    else if (macro.IsName(u"attach"))
      // A part's name comes from its message: only what a file name may hold.
      macro.Value = MakeValidFileName(StripFileExt(ExtractFileNameAny(List[Index]), false));
    else if (macro.IsName(u"dest index") || macro.IsName(u"dest_index"))
      macro.Value = macro.Get(job.DestinationIndex());
    else
      macro.Value = u"[" + macro.Name + (macro.Format.empty() ? String() : u"=" + macro.Format) + u"]";
  }
  const String result = names.Value();
  job.LogMacro().Add(u"destination", result);
  job.LogMacro().Add(u"dest index", static_cast<std::int64_t>(job.DestinationIndex()));
  return result;
}

void TMailTaskOther::CommentTIFFFile(const String& FileName)
{
  TPageTitle& title = Job().Title();
  if (!title.Header().IsComment() && !title.Footer().IsComment()) {
    Job().LogMacro().Add(u"page count", static_cast<std::int64_t>(TIFFPageCount(FileName)));
    return;
  }
  const String newName = GetAttachOutputName(FileName);
  String source = FileName;
  if (newName == FileName) {
    const String stem = StripFileExt(FileName, true);
    source = MakeNumberedFileName(stem + u"???" + FileName.substr(stem.size()));
    if (!MoveFileOver(FileName, source)) {
      const String reason = GetLastErrorText();
      Remove(source);
      ShowMessage(u"Can not comment file " + FileName + u"\r\n" + reason, mtWarning);
      return;
    }
  }
  imaging::EnsureImagingUnits();
  const int pages = TIFFPageCount(source);
  imaging::TImgKitIO io;
  for (int page = 0; page < pages; ++page) {
    LoadPage(io, source, page);
    imaging::TIEBitmap& bitmap = *io.IEBitmap();
    const imaging::TIEPixelFormat format = bitmap.PixelFormat();
    // The captions are drawn in colour; the page goes back to its own format.
    bitmap.SetPixelFormat(imaging::ie24RGB);
    title.Numeration().NextPage(page + 1);
    const TCommentContext context = TCommentContext::Create(page + 1, pages, String());
    const TRect bounds{0, 0, bitmap.Width(), bitmap.Height()};
    const int dpi = io.OwnParams().DpiX() > 0 ? io.OwnParams().DpiX() : 96;
    if (const std::unique_ptr<draw::TIECanvasOverHt> canvas = draw::CreateBufferCanvas(bitmap)) {
      title.Header().PaintTo(canvas->Engine(), dpi, true, context, bounds);
      title.Footer().PaintTo(canvas->Engine(), dpi, false, context, bounds);
    }
    bitmap.SetDefaultDitherMethod(imaging::ieOrdered);
    bitmap.SetPixelFormat(format);
    WritePage(io, newName, page);
  }
  Remove(source);
  const String finalName = GetAttachOutputName(newName);
  if (finalName != newName) MoveOver(newName, finalName);
}

}  // namespace qvx
