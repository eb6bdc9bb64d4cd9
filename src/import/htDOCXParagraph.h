#pragma once
// The running text of a DOCX document: paragraphs as block elements with a
// class per style and their direct formatting inline, runs as spans, and the
// text, tab, symbol, check-box, break, content-control and object nodes as
// the characters and elements inside them.
#include <cstdint>
#include <vector>

#include "html/css/htCSSStyleSet.h"
#include "import/htDOCXNode.h"
#include "import/htDOCXNumbering.h"

namespace html {

// One tab stop of a paragraph, in twips.
struct TDOCXTabStop {
  String Kind;  // the "w:val" of the tab, "left" for an indent stop
  std::int32_t Position = 0;
  bool Cleared = false;
};

// A paragraph's own spacing and indentation in px.
struct TDOCXParagraphMetrics {
  double Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// "w:p".
class TDOCXPNode : public TDOCXNode {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TDOCXPNode>; }
  // "w:pPr/w:pStyle/@w:val".
  String StyleId() const override;
  void AsHTML(TFastString& Out) override;
  // The children's text and CR LF.
  void AsText(TFastString& Out) override;

  // "h1"…"h6" for heading styles, "li" for an item of a list not
  // interrupted, else "div"; records table-of-contents entries of "TOCn"
  // styles.
  String HTMLTag();
  // The paragraph or its style has "w:pPr/w:numPr".
  bool IsNumbered();
  // "w:numId" and "w:ilvl" of that "w:numPr"; 0 when absent or no integer.
  std::int32_t NumId();
  std::int32_t ListLevel();
  // The document's numbering of NumId; null without a document.
  TDOCXNumbering* Numbering();
  // No "w:r" below the paragraph, or the first one has no children.
  bool IsEmpty() const;
  // The "w:pPr" child, inserted first when missing.
  THtXMLNode& Props();
  // "w:pPr/w:framePr" of the paragraph, else of its style.
  const THtXMLNode* FramePr();
  // "w:contextualSpacing" of the paragraph, else of its style, and not off.
  bool ContextualSpacing();
  TDOCXParagraphMetrics ParagraphMetrics();
  // RunText of every run below the paragraph.
  String ParagraphText() const;
  // CR LF for a run with "w:t/w:br", else the text of its first "w:t".
  static String RunText(const THtXMLNode& Run);
  // The "tab-stops" value of the indent stops and the tabs of the
  // paragraph, its style and the style's base; empty without stops.
  String TabStopsCSS();
  // The declarations of the paragraph's (else its style's) "w:pBdr".
  String BordersCSS();
  // Both have a border node and equal top, bottom and four-side borders.
  static bool SameBorders(TDOCXPNode& P, TDOCXPNode& Q);
  // The CSS of a frame; HeaderDistance in px.
  static String FrameCSS(const THtXMLNode& Frame, double HeaderDistance);

  TCSSStyleSet Style;
  TCSSStyleSet MarkStyle;
  std::vector<TDOCXTabStop> TabStops;

private:
  bool FListItem = false;  // set by WriteLists for HTMLTag
  // Inserts in position order; a clearing stop only marks an equal one.
  // Stops past the 64th are left out.
  void AddTabStop(const THtXMLNode& Tab);
  void AddTabs(const THtXMLNode* Properties);
  const THtXMLNode* BorderNode();
  bool HasStyleBorders();
  // The paragraph sibling next to this one (Step -1 or 1); null when the
  // sibling is no paragraph.
  TDOCXPNode* SiblingParagraph(int Step) const;
  bool ContinuesFrame(const THtXMLNode& Frame, int Step) const;
  void ApplyDarkShading();
  const THtXMLNode* NumPr();
  // Opens and closes the lists around the paragraph; the level's paragraph
  // properties join the style set. True when the paragraph is a list item.
  bool WriteLists(TFastString& Out);
  // Writes the paragraph's section; a page break when a new page follows.
  void ApplySectionEnd(TFastString& Out);
};

// "w:r".
class TDOCXRNode : public TDOCXNode {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TDOCXRNode>; }
  // "w:rPr/w:rStyle/@w:val".
  String StyleId() const override;
  void AsHTML(TFastString& Out) override;
  // "w:rPr/w:webHidden" exists.
  bool WebHidden() const;

  TCSSStyleSet Style;
  bool SymbolFont = false;
};

// "w:t", "w:tab", "w:sym", "w:checkBox", "w14:checkbox" and the field texts.
class TDOCXTNode : public TDOCXNode {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TDOCXTNode>; }
  void AsHTML(TFastString& Out) override;
  // The text of a "w:t"; the other nodes write none.
  void AsText(TFastString& Out) override;

  // Set by a custom-mark note reference before it, which writes the text as
  // its mark.
  bool WrittenAsMark = false;

private:
  bool InDroppedFieldResult();
  void WriteSymbol(TFastString& Out) const;
  void WriteCheckBox(TFastString& Out, StringView CheckedTag, StringView ValueName);
};

// "w:br" and "w:cr".
class TDOCXBrNode : public TDOCXNode {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TDOCXBrNode>; }
  void AsHTML(TFastString& Out) override;
};

// "w:sdt": an inline div with the control's id and tag.
class TDOCXSDTNode : public TDOCXNode {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TDOCXSDTNode>; }
  void AsHTML(TFastString& Out) override;
};

// "w:object": its picture only.
class TDOCXShapeNode : public TDOCXNode {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TDOCXShapeNode>; }
  void AsHTML(TFastString& Out) override;
};

// Adds the classes above to the DOCX element class table.
void RegisterDOCXParagraphClasses(TElementClasses& Table);

}  // namespace html
