#pragma once
// Markdown to HTML in two passes: the constructor splits the text into lines
// and classifies each one; Render walks the classified lines, writes the block
// elements and runs the inline rules (Escape) over each line's text. The
// dialect's HTML is its own (headings fold, lazy quotes, tables with a
// separator row, footnote marks as titled links); text from the document never
// reaches an attribute unescaped.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Common/xTypes.h"
#include "html/base/htFastString.h"

namespace html {

using qvx::String;
using qvx::StringView;

enum TMDLineType {
  mlNone,  // ordinary text
  mlHTML,
  mlBlankLine,
  mlH1Line,
  mlH2Line,
  mlHeader,
  mlHRuler,
  mlOrderedList,
  mlList,
  mlCodeblock,
  mlTableRow,
  mlTableHeader,
};

struct TMDLine {
  String Text;
  TMDLineType LType = mlNone;
  bool AddLineBreak = false;   // "<br/>" after the line
  bool IsTableHeader = false;  // a table row above the separator row
  std::uint16_t Param = 0;       // heading level of mlHeader
  std::uint16_t QuoteLevel = 0;  // ">" levels, lazily continued
  std::uint16_t Ident = 0;       // indentation levels
  String Lang;                   // language after a code fence
  // The leading white space holds a tab / its blanks: whether ordinary text
  // is indented enough to be code.
  bool IndentHasTab = false;
  std::uint16_t IndentBlanks = 0;
};

class TMDParser;

// A hook into rendering. ProcessLine sees the index of the line about to be
// rendered and may move it; answering true means it wrote that line itself.
class TMDExtension {
public:
  virtual ~TMDExtension() = default;
  virtual bool ProcessLine(TMDParser& Sender, std::size_t& Line);
};

// The virtual constructor of an extension class.
using TMDExtensionClass = std::function<std::unique_ptr<TMDExtension>()>;

// Gets the code text (to be replaced by highlighted HTML) and the fence's
// language; answers true when it produced HTML.
using TMDSyntaxHighlightEvent = std::function<bool(String& Code, const String& Lang)>;

class TMDParser {
public:
  // Splits and classifies AText, with one instance of each registered extension.
  explicit TMDParser(StringView AText);
  ~TMDParser();
  TMDParser(const TMDParser&) = delete;
  TMDParser& operator=(const TMDParser&) = delete;

  // Process-wide; no class is registered by the program itself.
  static void RegisterExtenstion(TMDExtensionClass AExtensionClass);

  // Writes the HTML into a new OutStream.
  void Render();
  // The inline rules applied to one text.
  String Escape(StringView s);
  std::size_t Count() const { return Lines.size(); }

  TMDSyntaxHighlightEvent OnSyntaxHighlight;
  std::vector<TMDLine> Lines;
  std::unique_ptr<TFastString> OutStream;

private:
  struct TOpenList {
    bool Ordered;
  };

  void AddLine(StringView Line);
  void ClassifyBlock(TMDLine& L, StringView Text);
  bool AddLinkDefinition(StringView Trimmed);
  void FoldIntoPrevious(TMDLineType AType);
  void MarkTableHeaders();

  bool FoldWrappedText(std::size_t I);
  void ChangeQuoteLevel(std::uint16_t Level);
  void CloseListsForLine(TMDLine& L);
  void CloseListsDeeperThan(std::size_t Depth, bool WithItem);
  bool IsCodeLine(const TMDLine& L) const;
  void RenderLine(std::size_t& I);
  void RenderCodeFence(std::size_t& I);
  void RenderTableRow(const TMDLine& L);
  void ReadTableAlignment(const TMDLine& L);
  void RenderListItem(const TMDLine& L);
  void OpenParagraph();
  void CloseParagraph();
  void CloseAll();

  // A link or image at s[i] ("[" or "!["); false when it is none, i past it otherwise.
  struct TInlineScan;
  bool EscapeLink(TInlineScan& Scan, std::size_t& i, TFastString& Out);
  void WriteLink(bool Image, StringView Text, StringView Target, StringView Title, bool HasTitle, TFastString& Out);
  // The stored target of a label (any letter case); none when undefined.
  const String* FindDefinition(StringView Label) const;
  bool FindLink(StringView Id, String& Target, String& Title, bool& HasTitle) const;

  // Classification state.
  std::uint16_t LastQuoteLevel = 0;
  bool InHTMLBlock = false;
  bool FInFence = false;
  // Inside an HTML comment ("<!--" up to "-->"), blank lines too.
  bool FInComment = false;
  // Inline states, carried from line to line.
  bool fEM = false;
  bool fBold = false;
  bool fStrikeout = false;
  // Link definitions by lower-cased label; the first definition of a label wins.
  std::unordered_map<String, String> fLinks;
  // The lengths the labels have (at most 999 characters each).
  std::vector<bool> FLabelLengths = std::vector<bool>(1000);
  std::vector<std::unique_ptr<TMDExtension>> FExtensions;
  // Rendering state.
  bool FInTable = false;
  std::uint8_t FTableAlign[1025] = {};
  bool FParaOpened = false;
  bool FInCode = false;
  std::uint16_t FQuote = 0;
  std::vector<TOpenList> FLists;
};

}  // namespace html
