#pragma once
// The HTML writer of binary Word documents: turns the paragraphs and runs of
// the main text into an HTML tree (headings, fields and hyperlinks, tables
// with merged cells, footnotes, page breaks) and builds the style sheet text
// that goes in front of it.
#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "Common/xTypes.h"
#include "html/css/htCSSStyleSet.h"
#include "html/dom/htNode.h"
#include "import/htPageHeaderFooter.h"
#include "import/htWordDrawings.h"
#include "import/htWordTables.h"

namespace html {

class TWordDocument;
class TOfficeArtShape;

struct TWordFieldItem {
  THtNode* Node = nullptr;
  String Instruction;
  bool InInstruction = true;
};

struct TWordListStackItem {
  THtNode* List = nullptr;
  int Ilfo = 0;
  int Ilvl = 0;
};

struct TWordFootnote {
  std::int32_t RefCp = 0;  // 0-based
  String Text;
};

class TWordHtmlWriter {
public:
  // Deeper tables are written at this depth.
  static constexpr int kMaxTableDepth = 64;
  // Field starts past this many open fields are read as text.
  static constexpr std::size_t kMaxOpenFields = 1024;

  explicit TWordHtmlWriter(TWordDocument& Document);

  // The main text's paragraphs, the footnotes placed after their references.
  void WriteBody();
  // The headers and footers of every section, by the stories after the main
  // text and the footnotes.
  void WriteHeadersFooters();
  // The paragraphs whose first characters fall between the last paragraph
  // starting at or before CpFirst and the last one starting at or before
  // CpLast (1-based positions).
  void WriteCpRange(std::int32_t CpFirst, std::int32_t CpLast);
  // Every header's HTML, then every footer's, then the body.
  String OutputHTML();
  // Paragraphs First..Last (inclusive) at the current node.
  void WriteParagraphs(std::size_t First, std::size_t Last);
  // A text node without control characters other than tab, line feed and CR.
  void WriteText(StringView Text);
  // The inner text of the first heading, looking no further than the first
  // table with text; empty when there is none.
  String FirstHeadingText();
  // The inner HTML of Root.
  String BodyHTML();

  THtmlNode Root;
  THtNode* Body = nullptr;  // the "part docbody" div
  THtNode* CurrentNode = nullptr;
  TStyleIndexer StyleIndexer;
  std::vector<TWordFieldItem> FieldStack;
  std::vector<TWordListStackItem> ListStack;
  std::vector<TWordFootnote> Footnotes;
  int SectionIndex = 0;
  THtHeaderFooterList HeaderList;
  THtHeaderFooterList FooterList;
  bool InFooter = false;

private:
  THtNode* Open(StringView Tag);
  void Close();
  void CloseTo(THtNode* Node);
  void WriteParagraph(const TWordPara& Para);
  // Opens and closes tables, rows and cells for a paragraph at table depth
  // Depth (one level closed per paragraph).
  void WriteTableStructure(int Depth, bool CellEnd, bool RowEnd);
  void CloseRow(const TWordPropertyList& List);
  void ApplyRowProperties(THtNode& Row, const TWordPropertyList& List);
  void CloseTable();
  void NormaliseTable(THtNode& Table);
  void WriteRuns(const TWordPara& Para, TCSSStyleSet& LastStyle);
  void WritePiece(const String& Text, std::int32_t CpFirst, TCSSStyleSet& Style);
  void WriteSpecial(char16_t Ch, std::int32_t Cp, const TCSSStyleSet& Style);
  void WriteRun(String Text, const TCSSStyleSet& Style);
  // A picture of the Data stream at the run's picture location (U+0001).
  void WriteInlinePicture();
  // A text box or a floating shape anchored at Cp (U+0008).
  void WriteDrawnObject(std::int32_t Cp);
  // The story of a text box in an inline-block div sized from its anchor;
  // false when no shape carries its id.
  bool WriteTextBox(const TWordTextBox& Box);
  void WriteFloatingShape(const TWordFloatPic& Anchor);
  // Raw HTML appended at the current node.
  void AddRawHTML(StringView Html);
  // A picture in Box (metafiles drawn, others as an img, cropped through a
  // clipping div); Name addresses it when images are not embedded.
  void WritePicture(const TOfficeArtPicture& Picture, const TWordPictureBox& Box, StringView Name);
  // A field whose instruction is a SHAPE field is open.
  bool InShapeField() const;
  void SetClassAndStyle(THtNode& Node, TCSSStyleSet Style, StringView Css);
  void ReadFootnotes();
  // Opens, changes or closes the frame of a paragraph positioned on the page.
  void FrameStep(const TWordPropertyList& List);
  // Forgets the open fields and lists inside Nodes, which are going away.
  void ForgetNodesUnder(const std::unordered_set<const THtNode*>& Nodes);
  // Makes the paragraph's block a list item of its list when it names one.
  void ListStep(const TWordPropertyList& List);
  // The page rule of story Story (0..5) of section Section.
  String PageRule(std::size_t Section, int Story, THtHeaderFooterPageType Type, bool FirstStoryFilled) const;

  TWordDocument& FDoc;
  int FDepth = 0;
  int FRows = 0;
  int FCells = 0;
  std::size_t FIgnoredFieldStarts = 0;  // starts past the cap, whose ends are ignored too
  std::size_t FNextFootnote = 0;
  bool FInFrame = false;  // a paragraph of a frame was written: its width and position follow
  std::int32_t FFrameWidth = 0;
  std::int32_t FFrameTop = 0;
  std::size_t FBudget = 0;             // characters and paragraphs the writer may still write
  std::vector<std::int32_t> FParaCps;  // the first character position of each paragraph
  const TWordPropertyList* FRunProperties = nullptr;  // the run being written, null: none
  bool FInTextBox = false;                            // text boxes do not nest
  std::unordered_set<const TOfficeArtShape*> FDrawnShapes;  // each floating shape is drawn once
};

}  // namespace html
