#pragma once
// The bookmarks of a combined PDF: per input file its folders, a file
// bookmark and its own outlines, pages counted in the merged document.
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "Converter/Core/Formats/cmPDFProp.h"
#include "Converter/Core/Formats/PDF/xPDF.h"

namespace qvx {

struct TPDFBookmark {
  String Caption;
  int Page = 0;  // from 1 in the merged document before cover and contents pages
  std::vector<std::unique_ptr<TPDFBookmark>> Children;
};

// The contents font key of a caption: the font name, with "{" + the system's
// ANSI code page + "}" when the caption needs more than printable ASCII.
String CaptionFontKey(const String& fontName, const String& caption);

class TPDFBookmarkTree {
public:
  using TErrorEvent = std::function<void(const String& fileName, const String& reason)>;

  TPDFBookmarkTree(const TPDFBookmarkProperties& properties, const String& basePath);

  // Adds the bookmarks of one file; realFileName names it (fileName when
  // empty), pageCount 0 reads the count from the file. False when the file
  // cannot be read.
  bool Add(const String& fileName, const String& realFileName, int pageCount);
  void CorrectPage(int coverPages) { FCoverPages = coverPages; }
  // Writes the tree as the outlines of the wrapper's selected document.
  void Save(TxPDF& pdf) const;
  bool BookmarksExists() const { return !FTree.Children.empty(); }
  // Inserts the table of contents after the cover pages, with its outline
  // first, and paints it under the title; answers its page count.
  int PaintContent(TPDFContentProperties& properties, TxPDF& pdf, const String& title);
  void Clear();

  const TPDFBookmark& Tree() const { return FTree; }
  TErrorEvent FOnError;

private:
  bool IsSameSingleOutline(const String& caption);
  void CopyOutlines(int outlineID, TPDFBookmark& parent, int depth);
  TPDFBookmark& AddBookmark(TPDFBookmark& parent, const String& caption, int page);
  TPDFBookmark& FolderOf(const String& realFileName);
  // Selects the contents font for the caption (see CaptionFontKey).
  void SelectCaptionFont(TxPDF& pdf, const String& fontName, const String& caption);

  const TPDFBookmarkProperties& FProperties;
  TPDFBookmark FTree;
  int FLastPage = 0;
  int FFileIndex = 0;
  std::map<String, TPDFBookmark*> FFolders;
  std::vector<String> FBookmarkList;
  String FBasePath;
  int FCoverPages = 0;
  TxPDF FPDF;
  std::map<String, int> FFonts;  // contents font keys and their identifiers
  bool FLoaded = false;
};

}  // namespace qvx
