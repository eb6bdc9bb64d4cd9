#include "Converter/Core/Formats/PDF/PDFCombine.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>

#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "Converter/Core/ConvMan.h"
#include "Converter/Core/Formats/PDF/PDFBookmarkTree.h"
#include "Converter/Core/Formats/PDF/xPDF.h"
#include "Converter/Core/ShellFileOp.h"
#include "Converter/Core/cmProp.h"
#include "Converter/Core/cmTaskController.h"

namespace qvx {

namespace {

constexpr char16_t kMergeList[] = u"MergeList";
// The PDF header with its version ("%PDF-1.4").
constexpr std::size_t kHeaderSize = 8;

// One file of the combine list.
struct TCombineEntry {
  String File;     // the file merged
  String Real;     // the name its bookmarks are made of
  String Display;  // the name the merge report shows
};

TContentsTitleTranslation& ContentsTitleTranslation()
{
  static TContentsTitleTranslation translate;
  return translate;
}

String ContentsTitle()
{
  const String title = u"Table of Contents";
  const TContentsTitleTranslation& translate = ContentsTitleTranslation();
  return translate ? translate(title) : title;
}

void RemoveFile(const String& fileName) { ::unlink(StringToUtf8(fileName).c_str()); }

// The settings' list, or the task's combine list, with each file's names: the
// map line at its index, else the source the task noted, else the file itself.
std::vector<TCombineEntry> CombineEntries(TCustomTask& task, const TCombineSettings& settings)
{
  std::vector<TCombineEntry> entries;
  const auto mapped = [&](std::size_t index) -> const String* {
    return settings.MapFiles && index < settings.MapFiles->size() ? &(*settings.MapFiles)[index] : nullptr;
  };
  if (settings.CombineFiles) {
    for (std::size_t i = 0; i < settings.CombineFiles->size(); ++i) {
      const String& file = (*settings.CombineFiles)[i];
      const String* map = mapped(i);
      entries.push_back({file, map ? *map : file, map ? *map : file});
    }
  } else if (task.CombineFiles()) {
    for (std::size_t i = 0; i < task.CombineFiles()->size(); ++i) {
      const TCombineSource& source = (*task.CombineFiles())[i];
      const String* map = mapped(i);
      const String& real = map ? *map : !source.SourceFile.empty() ? source.SourceFile : source.FileName;
      entries.push_back({source.FileName, real, map ? *map : source.FileName});
    }
  }
  return entries;
}

// Takes Dest out of the combine list, and its display name out of the map, so
// that nobody deletes it as an intermediate file.
void RemoveFromCombineList(TCustomTask& task, const TCombineSettings& settings, const String& dest)
{
  const auto unmap = [&](std::size_t index) {
    if (settings.MapFiles && index < settings.MapFiles->size())
      settings.MapFiles->erase(settings.MapFiles->begin() + static_cast<std::ptrdiff_t>(index));
  };
  if (settings.CombineFiles) {
    for (std::size_t i = settings.CombineFiles->size(); i-- > 0;)
      if ((*settings.CombineFiles)[i] == dest) {
        settings.CombineFiles->erase(settings.CombineFiles->begin() + static_cast<std::ptrdiff_t>(i));
        unmap(i);
      }
  } else if (auto& list = task.CombineFiles()) {
    for (std::size_t i = list->size(); i-- > 0;)
      if ((*list)[i].FileName == dest) {
        list->erase(list->begin() + static_cast<std::ptrdiff_t>(i));
        unmap(i);
      }
  }
}

// A list of one file: the file becomes the destination.
TConvertResult MoveSingleFile(TCustomTask& task, const TCombineEntry& entry, const String& dest)
{
  if (entry.File == dest || MoveFileOver(entry.File, dest)) return crOK;
  return task.ShowMessage(entry.Real + u": " + GetLastErrorText(), mtError);
}

bool WriteHeader(const String& fileName, const RawByteString& header)
{
  const int fd = ::open(StringToUtf8(fileName).c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = ::pwrite(fd, header.data(), header.size(), 0) == static_cast<ssize_t>(header.size());
  return ::close(fd) == 0 && written;
}

// "%PDF-d.d".
bool IsPDFHeader(const RawByteString& Header)
{
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  return Header.size() == kHeaderSize && Header.starts_with("%PDF-") && digit(Header[5]) && Header[6] == '.' &&
         digit(Header[7]);
}

// The header of the higher version; one that is no PDF header never wins.
RawByteString HigherHeader(const RawByteString& A, const RawByteString& B)
{
  if (!IsPDFHeader(B)) return A;
  if (!IsPDFHeader(A)) return B;
  return B.substr(5) > A.substr(5) ? B : A;
}

String JoinLines(const std::vector<String>& lines)
{
  String text;
  for (const String& line : lines) text += (text.empty() ? u"" : u"\n") + line;
  return text;
}

// Some files were not merged: each file's status goes to the job's log, each
// failure to OnError, and the report to OnComplete or the task controller.
void ReportPartialMerge(TCustomTask& task, const String& dest, TCombineSettings& settings, const TxPDF& pdf,
                        const std::vector<String>& names, int merged)
{
  std::vector<String> statuses;
  for (int i = 1; i <= pdf.FileListCount(kMergeList); ++i) {
    const String& name = names[static_cast<std::size_t>(i - 1)];
    const String status = pdf.FileListItem(kMergeListResult, i);
    const bool ok = status.find(u"successfully") != String::npos;
    task.Properties().AddLog(ok ? liSuccess : settings.PartialMergeLog, name, status);
    if (!ok && settings.OnError) settings.OnError(pdf.FileListItem(kMergeList, i), status, dest);
    statuses.push_back(status);
  }
  TGUIPDFMergeData data;
  data.Chunks.push_back({JoinLines(names), JoinLines(statuses), merged});
  if (settings.OnComplete) {
    settings.OnComplete(data);
  } else if (settings.bShowComplete) {
    TConvertResult answer = crOK;
    task.Controller()->CustomEvent(&task, gtPDFMerge, answer, &data);
  }
}

// The merged destination gets the bookmark tree as its outlines and, when
// asked, the table of contents.
void WriteBookmarks(const String& dest, TCombineSettings& settings, TPDFCombineInstuctions& instructions,
                    TPDFBookmarkTree& tree, bool coverPage)
{
  if (!tree.BookmarksExists()) return;
  TxPDF pdf;
  if (pdf.LoadFromFile(dest, u"") != 1) return;
  tree.CorrectPage(coverPage ? 1 : 0);
  tree.Save(pdf);
  if (instructions.FContent.Visible) tree.PaintContent(instructions.FContent, pdf, ContentsTitle());
  if (settings.OnBeforeSave) settings.OnBeforeSave(settings, instructions, pdf);
  pdf.SaveToFile(dest);
}

}  // namespace

TCombineSettings TCombineSettings::Create(bool IncludeDest, TStringList* CombineFiles, TFileBookmarks FileBookmarks,
                                          TStringList* MapFiles)
{
  TCombineSettings settings;
  settings.FDestinations = std::make_shared<TStringList>();
  settings.bIncludeDest = IncludeDest;
  settings.CombineFiles = CombineFiles;
  settings.FileBookmarks = FileBookmarks;
  settings.MapFiles = MapFiles;
  return settings;
}

TCombineSettings TCombineSettings::Init()
{
  TCombineSettings settings = Create(false, nullptr, fbtPDFBookmarks | fbtNoFileName, nullptr);
  settings.bShowComplete = true;
  return settings;
}

void ReplaceDestination(const String& Dest, const std::vector<String>& Inputs)
{
  const String merged = Dest + u"~";
  // Without a merged file an existing destination stays as it is.
  if (!FileExists(merged)) return;
  const RawByteString old = ReadFileHead(Dest, kHeaderSize);
  const RawByteString own = ReadFileHead(merged, kHeaderSize);
  RawByteString header = HigherHeader(old, own);
  for (const String& input : Inputs) header = HigherHeader(header, ReadFileHead(input, kHeaderSize));
  if (!MoveFileOver(merged, Dest)) return;
  // Only a PDF header is kept (anything else would spoil the merged file),
  // and never one below a version the merged parts use.
  if (header == own) return;
  if (!WriteHeader(Dest, header)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    WriteHeader(Dest, header);
  }
}

TConvertResult CombinePDFFiles(TCustomTask& Task, const String& Dest, TCombineSettings& Settings)
{
  std::vector<TCombineEntry> entries = CombineEntries(Task, Settings);
  if (entries.empty()) return crOK;
  ForceFolder(ExtractFilePathAny(Dest));
  TPDFCombineInstuctions instructions;
  instructions.FBookmarks.BType = btFile;
  instructions.FBookmarks.FileBookmarks = Settings.FileBookmarks;
  Task.ProcessCombineInstructions(instructions);
  TPDFCoverPage& cover = instructions.FContent.Cover();
  if (cover.Style == cpsCustom) {
    const String coverFile = cover.GetCoverDocument();
    if (!coverFile.empty()) entries.insert(entries.begin(), {coverFile, u"", coverFile});
  }
  if (!Settings.FDestinations) Settings.FDestinations = std::make_shared<TStringList>();
  Settings.FDestinations->push_back(Dest);

  if (entries.size() == 1) {
    const TConvertResult result = MoveSingleFile(Task, entries.front(), Dest);
    RemoveFromCombineList(Task, Settings, Dest);
    return result;
  }

  TxPDF pdf;
  // Folder bookmarks start below the folder the files were chosen from.
  TPDFBookmarkTree tree(instructions.FBookmarks, Task.Properties().List().BasePath());
  std::vector<String> names;  // per file of the merge list
  std::vector<String> files;
  const auto list = [&](const String& file, const String& name) {
    pdf.AddToFileList(kMergeList, file);
    names.push_back(name);
    files.push_back(file);
  };
  const bool listed = std::any_of(entries.begin(), entries.end(), [&](const TCombineEntry& e) { return e.File == Dest; });
  if (Settings.bIncludeDest && FileExists(Dest) && !listed) list(Dest, Dest);
  // The cover page (the first file, or the cover document) gets no bookmark.
  const bool coverPage = cover.CoverPages();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const TCombineEntry& entry = entries[i];
    if (!FileExists(entry.File) || GetFileSize64(entry.File) <= 0) continue;
    if (!coverPage || i > 0) tree.Add(entry.File, entry.Real, 0);
    list(entry.File, entry.Display);
  }

  const String merged = Dest + u"~";
  int count = 0;
  try {
    count = pdf.MergeFileList(kMergeList, merged);
  } catch (const std::exception&) {
    count = 0;
  }
  if (count == 0) {
    // Nothing merged: the reason is shown, an existing destination stays.
    RemoveFile(merged);
    Task.ShowMessage(Dest + u": " + pdf.LastErrorStr(), mtError);
    return crSkip;
  }
  if (pdf.FileListCount(kMergeList) != count && Task.Controller()) {
    if (pdf.FileListItem(kMergeListResult, 1).find(u"successfully") != String::npos)
      ReplaceDestination(Dest, files);
    else
      RemoveFile(merged);
    ReportPartialMerge(Task, Dest, Settings, pdf, names, count);
    return crSkip;
  }
  ReplaceDestination(Dest, files);
  WriteBookmarks(Dest, Settings, instructions, tree, coverPage);
  return crOK;
}

TConvertResult DefaultPDFCombine(TCustomTask& Task, const String& Dest)
{
  TCombineSettings settings = TCombineSettings::Init();
  return CombinePDFFiles(Task, Dest, settings);
}

void RegisterPDFCombine(TContentsTitleTranslation translate)
{
  ContentsTitleTranslation() = std::move(translate);
  ConverterManager().RegisterCombine(u"PDF", DefaultPDFCombine);
}

}  // namespace qvx
