/*
 * Builds the bookmarks of a merged PDF from its input files and writes them into the merged
 * document, as outlines and as a painted table of contents. Files go through Add in merge order,
 * because a running page total and a running file index place each one after those before it. Tree
 * pages count input pages only; cover and contents pages are added when the tree is written. Save
 * removes the outlines the target already has, so it has to run before PaintContent, which adds
 * the outline of the contents page. Inputs are read through the member FPDF, while the target is
 * the wrapper passed in.
 */
#include "Converter/Core/Formats/PDF/PDFBookmarkTree.h"

#include <cmath>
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
  // Only the last dot counts, so "a.b.pdf" gives "a.b"; a name whose only dot comes first, such as
  // ".pdf", stays whole.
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
    // Blank lines are kept, because a line's position ties it to the file with the same index; Add
    // replaces an empty caption with the file's base name.
    lines.push_back(Utf8ToString(line));
  }
  return lines;
}

// The entries depth-first with their indent and whether another entry follows.
struct TContentEntry {
  const TPDFBookmark* Bookmark;
  double X;
};

// Depth-first, so a parent is listed right before its children, each level 16 units further right.
// The entries point into the tree, which must not change while they are in use.
void ListEntries(const TPDFBookmark& node, double x, std::vector<TContentEntry>& entries)
{
  for (const auto& child : node.Children) {
    entries.push_back({child.get(), x});
    ListEntries(*child, x + 16, entries);
  }
}

// Characters that need the Unicode font key: outside printable ASCII, and the
// key's own delimiters.
bool NeedsCodePageKey(const String& caption)
{
  for (char16_t c : caption)
    if (c < 0x20 || c > 0x7E || c == u',' || c == u';' || c == u'{' || c == u'|' || c == u'}') return true;
  return false;
}

}  // namespace

String CaptionFontKey(const String& fontName, const String& caption)
{
  // The comma alone gives "Offer, 2" the longer key, although the caption is plain ASCII.
  return NeedsCodePageKey(caption) ? fontName + u"{" + GetSystemAnsiCodePageText() + u"}" : fontName;
}

// The properties are held by reference and must outlive the tree. The caption list is read once,
// here; if its file is missing, captions come from the file names.
TPDFBookmarkTree::TPDFBookmarkTree(const TPDFBookmarkProperties& properties, const String& basePath)
    : FProperties(properties), FBasePath(basePath)
{
  if (properties.BType == btList && !properties.BFile().empty() && FileExists(properties.BFile()))
    FBookmarkList = ReadLines(properties.BFile());
}

void TPDFBookmarkTree::Clear()
{
  FTree.Children.clear();
  // The map holds raw pointers to nodes of the tree, so it has to be emptied together with it.
  FFolders.clear();
  FLastPage = 0;
  FFileIndex = 0;
}

TPDFBookmark& TPDFBookmarkTree::AddBookmark(TPDFBookmark& parent, const String& caption, int page)
{
  parent.Children.push_back(std::make_unique<TPDFBookmark>(TPDFBookmark{caption, page, {}}));
  // Nodes are allocated one by one, so this reference stays valid when the parent's vector grows;
  // FFolders and the callers depend on that.
  return *parent.Children.back();
}

// Finds or creates the chain of folder nodes for a file. With the base "C:\in\", the file
// "C:\in\a\b\x.pdf" yields the nodes "a" and "a\b".
TPDFBookmark& TPDFBookmarkTree::FolderOf(const String& realFileName)
{
  const String folder = ExtractFilePathAny(realFileName);
  TPDFBookmark* parent = &FTree;
  String path;
  // A file outside the base folder keeps its whole path.
  std::size_t start = folder.starts_with(FBasePath) ? FBasePath.size() : 0;
  while (start < folder.size()) {
    std::size_t end = folder.find_first_of(u"\\/:", start);
    if (end == String::npos) end = folder.size();
    const String part = folder.substr(start, end - start);
    start = end + 1;
    // Empty parts (a leading "/", doubled delimiters) make no folder.
    if (part.empty()) continue;
    path += (path.empty() ? u"" : u"\\") + part;
    // The key is the path so far, not the part alone, so "a\x" and "b\x" remain separate folders.
    // A new folder points at the first page of the file that created it.
    auto [found, added] = FFolders.try_emplace(path, nullptr);
    if (added) found->second = &AddBookmark(*parent, part, FLastPage + 1);
    parent = found->second;
  }
  return *parent;
}

// True when the loaded file has exactly one top-level outline and its title equals the caption.
// Add then lets that outline stand in for the file bookmark, which would otherwise appear twice.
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
    // FLastPage still excludes the current file here: page 3 of a file that follows 10 pages
    // becomes 13.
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
  // The file is loaded in full when its outlines are wanted or when direct access gave no page
  // count; otherwise the cheaper handle is enough.
  if (count <= 0 || ownBookmarks) {
    if (handle) FPDF.DACloseFile(handle);
    handle = 0;
    if (FPDF.LoadFromFile(fileName, u"") != 1) {
      if (FOnError) FOnError(fileName, FPDF.LastErrorStr());
      // The tree, the page total and the file index are still unchanged at this point.
      return false;
    }
    FLoaded = true;
    count = FPDF.PageCount();
  }
  // With OddPageCount at 1, a file of 3 pages counts as 4, which moves the bookmarks of later
  // files.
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
  // Without a file bookmark, parent remains the folder or the root, and the copied outlines hang
  // directly from it.
  if (!(FProperties.BType == btFile && (FProperties.FileBookmarks & fbtNoFileName)) && !sameSingle)
    parent = &AddBookmark(*parent, caption, FLastPage + 1);
  if (FLoaded && ownBookmarks) {
    const int first = FPDF.GetFirstOutline();
    if (FPDF.OutlineCount() > 1 || sameSingle) CopyOutlines(first, *parent, 0);
  }

  ++FFileIndex;
  // Must follow the copying of outlines, which uses the old total as its offset.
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
  // Always takes the first remaining outline; the break prevents an endless loop when one cannot
  // be removed.
  for (int id = pdf.GetFirstOutline(); id; id = pdf.GetFirstOutline())
    if (!pdf.RemoveOutline(id)) break;
  const std::function<void(const TPDFBookmark&, int)> write = [&](const TPDFBookmark& node, int parent) {
    // A parent is written before its children because they need its identifier; if it gets none,
    // its whole branch is left out.
    for (const auto& child : node.Children)
      if (const int id = pdf.NewOutline(parent, child->Caption, child->Page + FCoverPages, height)) write(*child, id);
  };
  write(FTree, 0);
}

void TPDFBookmarkTree::SelectCaptionFont(TxPDF& pdf, const String& fontName, const String& caption)
{
  const String key = CaptionFontKey(fontName, caption);
  auto [found, added] = FFonts.try_emplace(key, 0);
  // Each key is added once and its identifier reused, so a tree should paint through one wrapper
  // only.
  if (added) found->second = pdf.AddTrueTypeFont(key, 1);
  pdf.SelectFont(found->second);
}

// Works in two passes: the first measures the entries to learn how many contents pages are needed,
// the second paints them. The count must come first, since every printed page number includes it.
int TPDFBookmarkTree::PaintContent(TPDFContentProperties& properties, TxPDF& pdf, const String& title)
{
  const TFontProperties& font = properties.Font();
  const auto margin = [&](TContentMargin index) { return properties.GetMarginIdx(index) * 72; };
  const double left = margin(cmLeft), top = margin(cmTop), right = margin(cmRight), bottom = margin(cmBottom);
  std::vector<TContentEntry> entries;
  ListEntries(FTree, left, entries);

  pdf.SetOrigin(1);
  SelectCaptionFont(pdf, font.Name(), title);
  pdf.SetTextSize(font.Size());
  const double lineHeight = std::round(pdf.GetTextHeight() + 2);
  const double baseline = std::round(pdf.GetTextBound(2));
  const double pageWidth = std::round(pdf.PageWidth());
  const double pageBottom = pdf.PageHeight() - bottom;
  const double textRight = pageWidth - left - right;

  // The contents pages: an entry that passes the bottom margin sends the next one to a new page.
  pdf.SetTextSize(font.Size() + 4);
  // Leaves the same room for the title as the painting pass does, two line heights at the larger
  // size, so both passes start the entries at the same height.
  double y = 2 * pdf.GetTextHeight() + top;
  pdf.SetTextSize(font.Size());
  int pages = 1;
  // The real numbers are not known yet, so the width of "100" stands in for them.
  const double numberWidth = pdf.GetTextWidth(u"100");
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SelectCaptionFont(pdf, font.Name(), entries[i].Bookmark->Caption);
    const double wrap = std::round(textRight - numberWidth) - entries[i].X - 16;
    y += lineHeight * pdf.GetWrappedTextLineCount(wrap, entries[i].Bookmark->Caption);
    if (y > pageBottom && i + 1 < entries.size()) {
      ++pages;
      y = top;
    }
  }
  // 3 pages become 4, and the printed numbers and link targets move along.
  if (properties.AddOddPage && pages % 2) ++pages;
  if (pdf.InsertPages(FCoverPages + 1, pages) != 1) return 0;

  const int first = pdf.GetFirstOutline();
  const int outline = pdf.NewOutline(0, title, FCoverPages + 1, 0);
  if (first && outline) pdf.MoveOutlineBefore(outline, first);

  int page = FCoverPages + 1;
  pdf.SelectPage(page);
  y = top;
  pdf.SaveStyle(u"default");
  SelectCaptionFont(pdf, font.Name(), title);
  pdf.SetTextAlign(1);
  pdf.SetTextSize(font.Size() + 4);
  pdf.DrawText(std::round(pageWidth / 2), y + pdf.GetTextBound(2), title);
  y += 2 * pdf.GetTextHeight();
  pdf.ApplyStyle(u"default");

  pdf.SetLineWidth(0.1);
  // Takes one byte of the color as a fraction, lowest byte first: 0x0080FF gives 1, about 0.5 and
  // 0.
  const auto component = [](TColor color, int shift) { return (color >> shift & 0xFF) / 255.0; };
  const TColor lineColor = properties.LineColor;
  pdf.SetLineColor(component(lineColor, 0), component(lineColor, 8), component(lineColor, 16));
  for (const TContentEntry& entry : entries) {
    const String& caption = entry.Bookmark->Caption;
    // Set again for each entry, because dotted leaders switch the text color to the line color.
    pdf.SetTextColor(component(font.Color(), 0), component(font.Color(), 8), component(font.Color(), 16));
    SelectCaptionFont(pdf, font.Name(), caption);
    pdf.SetTextSpacing(-5);
    // Tree page 5 with 1 cover page and 2 contents pages is shown as 8.
    const int shown = entry.Bookmark->Page + FCoverPages + pages;
    const String number = IntToStr(shown);
    const double numberRight = textRight - pdf.GetTextWidth(number);
    const double numberX = std::round(numberRight);
    const double wrap = numberX - entry.X - 16;
    const int lines = pdf.GetWrappedTextLineCount(wrap, caption);
    pdf.AddLinkToPage(left, y, textRight, lines * lineHeight - 2, shown, 0, 0);
    // The caption's first line and the number share one baseline.
    pdf.DrawWrappedText(entry.X, y + baseline, wrap, caption);
    pdf.DrawText(numberX, y + baseline, number);
    const double leaderY = y + lineHeight - 5;
    // Uses the caption's full unwrapped width, so a long wrapped caption can start its leader
    // beyond the number, and then none is drawn.
    const double leaderStart = entry.X + pdf.GetTextWidth(caption) + 1;
    const double leaderEnd = std::round(numberRight - 1);
    if (properties.LineStyle == lsDot) {
      pdf.SetTextColor(component(lineColor, 0), component(lineColor, 8), component(lineColor, 16));
      double dot = std::round(leaderStart);
      dot += std::fmod(dot, 8);
      for (; dot < leaderEnd; dot += 8) pdf.DrawText(dot, leaderY, u".");
    } else if (properties.LineStyle == lsSolid && leaderStart < leaderEnd) {
      pdf.DrawLine(leaderStart, leaderY, leaderEnd, leaderY);
    }
    y += lineHeight * lines;
    // The second test keeps painting within the inserted pages, even if the entries wrap
    // differently than when measured.
    if (y > pageBottom && page < FCoverPages + pages) {
      pdf.SelectPage(++page);
      y = top;
    }
  }
  return pages;
}

}  // namespace qvx
