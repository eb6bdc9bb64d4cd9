#include "Converter/Core/Formats/PDF/PDFBookmarkTree.h"

#include <filesystem>
#include <fstream>

#include "Common/xFileUtil.h"
#include "Common/xSysUtils.h"
#include "Common/xTextUtil.h"
#include "Common/xUnicode.h"

namespace qvx {

namespace {

// Outline nesting copied from a file; deeper levels are left out.
constexpr int kMaxOutlineDepth = 64;
// Caption lines read from a caption file.
constexpr std::size_t kMaxBookmarkListLines = 100000;

String BaseNameOf(const String& path)
{
  const String name = ExtractFileNameAny(path);
  const std::size_t dot = name.rfind(u'.');
  return dot == String::npos || dot == 0 ? name : name.substr(0, dot);
}

bool SameTextCaseless(StringView a, StringView b)
{
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (UpperCaseUnit(a[i]) != UpperCaseUnit(b[i])) return false;
  return true;
}

std::vector<String> ReadLines(const String& fileName)
{
  std::vector<String> lines;
  std::ifstream in(StringToUtf8(fileName));
  std::string line;
  while (lines.size() < kMaxBookmarkListLines && std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(Utf8ToString(line));
  }
  return lines;
}

}  // namespace

TPDFBookmarkTree::TPDFBookmarkTree(const TPDFBookmarkProperties& properties, const String& basePath)
    : FProperties(properties), FBasePath(basePath)
{
  if (properties.BType == btList && !properties.BFile().empty() && FileExists(properties.BFile()))
    FBookmarkList = ReadLines(properties.BFile());
}

void TPDFBookmarkTree::Clear()
{
  FTree.Children.clear();
  FFolders.clear();
  FLastPage = 0;
  FFileIndex = 0;
}

TPDFBookmark& TPDFBookmarkTree::AddBookmark(TPDFBookmark& parent, const String& caption, int page)
{
  parent.Children.push_back(std::make_unique<TPDFBookmark>(TPDFBookmark{caption, page, {}}));
  return *parent.Children.back();
}

TPDFBookmark& TPDFBookmarkTree::FolderOf(const String& realFileName)
{
  const String folder = ExtractFilePathAny(realFileName);
  TPDFBookmark* parent = &FTree;
  String path;
  std::size_t start = std::min(FBasePath.size(), folder.size());
  while (start < folder.size()) {
    std::size_t end = folder.find_first_of(u"\\/:", start);
    if (end == String::npos) end = folder.size();
    const String part = folder.substr(start, end - start);
    start = end + 1;
    // Empty parts (a leading "/", doubled delimiters) make no folder.
    if (part.empty()) continue;
    path += (path.empty() ? u"" : u"\\") + part;
    auto [found, added] = FFolders.try_emplace(path, nullptr);
    if (added) found->second = &AddBookmark(*parent, part, FLastPage + 1);
    parent = found->second;
  }
  return *parent;
}

bool TPDFBookmarkTree::IsSameSingleOutline(const String& caption)
{
  if (!(FProperties.FileBookmarks & fbtPDFBookmarks) || !FLoaded) return false;
  const int first = FPDF.GetFirstOutline();
  return first && !FPDF.GetNextOutline(first) && SameTextCaseless(FPDF.OutlineTitle(first), caption);
}

void TPDFBookmarkTree::CopyOutlines(int outlineID, TPDFBookmark& parent, int depth)
{
  if (depth >= kMaxOutlineDepth) return;
  for (int id = outlineID; id; id = FPDF.GetNextOutline(id)) {
    TPDFBookmark& copy = AddBookmark(parent, FPDF.OutlineTitle(id), FPDF.GetOutlinePage(id) + FLastPage);
    CopyOutlines(FPDF.GetFirstChildOutline(id), copy, depth + 1);
  }
}

bool TPDFBookmarkTree::Add(const String& fileName, const String& realFileName, int pageCount)
{
  const String real = realFileName.empty() ? fileName : realFileName;
  const bool ownBookmarks = FProperties.BType != btNone && (FProperties.FileBookmarks & fbtPDFBookmarks);
  int handle = 0;
  int count = pageCount;
  if (count == 0) {
    handle = FPDF.DAOpenFileReadOnly(fileName, u"");
    count = handle ? FPDF.DAGetPageCount(handle) : 0;
  }
  FLoaded = false;
  if (count <= 0 || ownBookmarks) {
    if (handle) FPDF.DACloseFile(handle);
    handle = 0;
    if (FPDF.LoadFromFile(fileName, u"") != 1) {
      if (FOnError) FOnError(fileName, FPDF.LastErrorStr());
      return false;
    }
    FLoaded = true;
    count = FPDF.PageCount();
  }
  if (count % 2) count += FProperties.OddPageCount;

  String caption;
  if (FProperties.BType == btTitle) {
    caption = String(Trim(FLoaded ? FPDF.GetInformation(2) : FPDF.DAGetInformation(handle, u"Title")));
  } else if (FProperties.BType == btList && FFileIndex < static_cast<int>(FBookmarkList.size())) {
    caption = FBookmarkList[static_cast<std::size_t>(FFileIndex)];
  }
  if (caption.empty()) caption = BaseNameOf(real);

  TPDFBookmark* parent = &FTree;
  if (!caption.empty() && (FProperties.FileBookmarks & fbtFolders)) parent = &FolderOf(real);
  const bool sameSingle = IsSameSingleOutline(caption);
  if (!(FProperties.BType == btFile && (FProperties.FileBookmarks & fbtNoFileName)) && !sameSingle)
    parent = &AddBookmark(*parent, caption, FLastPage + 1);
  if (FLoaded && ownBookmarks) {
    const int first = FPDF.GetFirstOutline();
    if (FPDF.OutlineCount() > 1 || sameSingle) CopyOutlines(first, *parent, 0);
  }

  ++FFileIndex;
  FLastPage += count;
  if (handle) FPDF.DACloseFile(handle);
  if (FLoaded) FPDF.RemoveDocument(FPDF.GetDocumentID(1));
  FLoaded = false;
  return true;
}

void TPDFBookmarkTree::Save(TxPDF& pdf) const
{
  pdf.SelectPage(1);
  pdf.SetOrigin(0);
  const double height = pdf.PageHeight();
  for (int id = pdf.GetFirstOutline(); id; id = pdf.GetFirstOutline())
    if (!pdf.RemoveOutline(id)) break;
  const std::function<void(const TPDFBookmark&, int)> write = [&](const TPDFBookmark& node, int parent) {
    for (const auto& child : node.Children)
      if (const int id = pdf.NewOutline(parent, child->Caption, child->Page + FCoverPages, height)) write(*child, id);
  };
  write(FTree, 0);
}

}  // namespace qvx
