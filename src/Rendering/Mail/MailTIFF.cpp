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
#include "imaging/ieTIFFEditor.h"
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

// Page Index of the file into the component; raises naming the file by
// Name when the page cannot be read, so no other page stands in for it.
void LoadPage(imaging::TImgKitIO& IO, const String& FileName, int Index, const String& Name)
{
  IO.OwnParams().SetImageIndex(Index);
  const int pages = IO.LoadFromFileTIFF(FileName);
  if (pages <= Index || IO.Aborting() || IO.IEBitmap()->IsEmpty())
    throw ETIFFMergeError(u"Can not read page " + IntToStr(Index + 1) + u" of " + Name);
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

// Every page of Source (named Name in errors), each read whole first. A page
// goes in as it lies, directory and blocks; only a file the editor cannot
// copy into a little-endian TIFF (big-endian, BigTIFF, or a chain whose
// pages it counts otherwise) has its pages written anew from their pixels.
imaging::TIETIFFHandler ReadTIFFPages(const String& Source, const String& Name)
{
  const int pages = TIFFPageCount(Source);
  if (pages <= 0) throw ETIFFMergeError(u"Can not read the TIFF file " + Name);
  const imaging::TIETIFFHandler source(Source);
  const bool asTheyLie = source.Loaded() && source.LittleEndian() && source.PageCount() == pages;
  imaging::TIETIFFHandler result;
  imaging::TImgKitIO io;
  for (int page = 0; page < pages; ++page) {
    LoadPage(io, Source, page, Name);
    if (asTheyLie) {
      result.AppendPage(source, page);
      continue;
    }
    TMemoryStream written;
    io.SaveToStreamTIFF(written);
    written.SetPosition(0);
    if (io.Aborting() || !result.AppendPage(imaging::TIETIFFHandler(written), 0))
      throw ETIFFMergeError(u"Can not write page " + IntToStr(page + 1) + u" of " + Name);
  }
  return result;
}

void AppendPages(imaging::TIETIFFHandler& Target, const imaging::TIETIFFHandler& Source)
{
  for (int page = 0; page < Source.PageCount(); ++page) Target.AppendPage(Source, page);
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
  String Work;           // the work file being written
  TStringList Written;   // outputs written so far
  String Template;       // the names of the outputs a part
  // The pages go into a unique work file moved over Target; no page leaves
  // the target as it was.
  void Write(const imaging::TIETIFFHandler& Pages, const String& Target)
  {
    if (Pages.PageCount() == 0) return;
    Work = MakeUniqueFileName(Target);
    try {
      Pages.WriteFile(Work);
    } catch (const Exception& e) {
      throw ETIFFMergeError(u"Can not write " + Work + u": " + e.Message());
    }
    MoveOver(Work, Target);
    Work.clear();
  }
};

String TMailTaskOther::PartName(const String& Part) const
{
  const auto found = FPartNames.find(Part);
  return found != FPartNames.end() ? found->second : ExtractFileNameAny(Part);
}

bool TMailTaskOther::ReadTIFFPart(const String& Part, bool IsMessage, imaging::TIETIFFHandler& Pages)
{
  try {
    Pages = ReadTIFFPages(Part, PartName(Part));
    return true;
  } catch (const ETIFFMergeError& e) {
    if (IsMessage) throw;
    Job().AddLog(liWarning, GetSourceFile(), e.Message() + u": the attachment is left out");
    return false;
  }
}

String TMailTaskOther::StampTIFFOutput(const String& FileName)
{
  // A combined run's message files are merged first and stamped as one.
  return Job().CombineFiles() ? FileName : CommentTIFFFile(FileName);
}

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
  try {
    if (Has(Job().Attach(), aotOneAttachPerMail)) {
      MergePerPart(merge, List, FileName);
      return crOK;
    }
    if (List.size() > 1) {
      imaging::TIETIFFHandler output, pages;
      for (const String& part : List)
        if (HasContent(part) && ReadTIFFPart(part, part == FileName, pages)) AppendPages(output, pages);
      merge.Write(output, FileName);
    }
    if (FileExists(FileName)) {
      // Stamped before the split, so page files keep their captions, numbered over the message.
      const String stamped = StampTIFFOutput(FileName);
      if (!Job().TIFF().Multipage()) SplitTIFFPages(stamped);
    }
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
  imaging::TIETIFFHandler message, pages;
  bool messageRead = false;
  for (std::size_t part = 1; part < List.size(); ++part) {
    if (!HasContent(List[part]) || !ReadTIFFPart(List[part], false, pages)) continue;
    if (!messageRead) messageRead = ReadTIFFPart(List[0], true, message);
    const String outName = ExpandPartName(Merge, List, static_cast<int>(part));
    imaging::TIETIFFHandler output;
    AppendPages(output, attachesFirst ? pages : message);
    AppendPages(output, attachesFirst ? message : pages);
    Merge.Write(output, outName);
    Merge.Written.push_back(StampTIFFOutput(outName));
    Job().AddLog(liSuccess, Merge.Written.back(), u"File created successfully");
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
  const String stamped = StampTIFFOutput(outName);
  if (!multipage) SplitTIFFPages(stamped);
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

String TMailTaskOther::CommentTIFFFile(const String& FileName)
{
  TPageTitle& title = Job().Title();
  if (!title.Header().IsComment() && !title.Footer().IsComment()) {
    Job().LogMacro().Add(u"page count", static_cast<std::int64_t>(TIFFPageCount(FileName)));
    return FileName;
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
      return FileName;
    }
  }
  imaging::EnsureImagingUnits();
  const int pages = TIFFPageCount(source);
  imaging::TImgKitIO io;
  for (int page = 0; page < pages; ++page) {
    LoadPage(io, source, page, FileName);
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
  return finalName;
}

}  // namespace qvx
