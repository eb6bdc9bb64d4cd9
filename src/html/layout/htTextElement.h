#pragma once
// The element that carries character data: every text node of the parsed tree
// and every br becomes one. It has no box and no style of its own (it shares
// its parent's). It prepares its text (template substitution, text-transform),
// has the canvas cut it into runs, measures the runs with its font, applies
// the white-space rules and hands the result to its container's flow as line
// blocks, which the line layout places and splits.
#include <cstdint>
#include <memory>

#include "Common/xTypes.h"
#include "html/base/htEnumSet.h"
#include "html/canvas/htCanvas.h"
#include "html/canvas/htTextRuns.h"
#include "html/layout/htElement.h"
#include "html/layout/htLineBlock.h"

namespace html {

// clang-format off
enum THtTextFlag : std::uint8_t {
  tfFontChanged,   // the font must be chosen again
  tfLeftIsBlock,   // leading blank runs are dropped (normal, nowrap, pre-line)
  tfRightIsBlock,  // trailing blank runs are dropped likewise
  tfTextPrepared,  // Text and Runs match Content
  tfSpaceElement,  // blank text next to a block under normal white-space
  tfSingleWord,
  tfNearBlock,     // blank text under normal or nowrap makes no line blocks
  tfInSelection,   // part of the document selection
  tfRelativeFont,  // the font size follows the container or the viewport
};
// clang-format on
using THtTextFlags = TEnumSet<THtTextFlag, std::uint16_t>;

class TTextElement : public TElement {
public:
  TTextElement();
  ~TTextElement() override;

  THtNodeClass NodeClass() const override { return &CreateNodeOf<TTextElement>; }

  // ---- fields ----
  // The prepared text: Content after template substitution and
  // text-transform. Character positions (1-based) index into it.
  String Text;
  std::unique_ptr<THtTextRuns> Runs;  // made by SplitText
  int FirstRunIndex = 0;              // first run (0-based) that becomes a line block
  int LastRunIndex = -1;              // last one, inclusive; -1 without runs
  THtFont* Font = nullptr;            // owned by the document's font collection
  THtTextFlags TextFlags;
  bool Empty = true;                  // nothing to lay out
  int SelStart = 0, SelEnd = 0;       // selected characters, inclusive, while tfInSelection
  THtTextStyle TextStyle;             // passed to every measure and draw call

  // The unexpanded text of a child of an xtemplate element; empty otherwise.
  const String& Template() const { return FTemplate; }

  // ---- overrides of the node and the styled node ----
  void SetParent(THtNode* Value) override;
  void SetContent(String Value) override;
  String GetInnerText() override;
  String GetRawInnerText() override;
  // A text element shares its parent's style: it makes none and answers the
  // parent's (nil when detached).
  void CreateStyle() override {}
  TBaseElementStyle* Style() const override;
  float GetRealLeft() const override;
  float GetRealTop() const override;
  float GetSurfaceLeft() const override;
  float GetSurfaceTop() const override;
  void ContainerChanged() override {}
  bool Visible() const override;
  bool IsText() const override { return true; }
  // The text of a stacking context's own box lies in that context's layer 0,
  // beside the box's in-flow children (the box itself paints in its parent's
  // layer); other text paints in its element's layer.
  std::int32_t PaintZIndex() const override;
  // A caret can stand in visible text.
  bool IsLineElement() const override { return Visible(); }

  // ---- element operations ----
  // Container, line-break conversion of a br, font change and text style;
  // always false. The text has no cascade of its own: Styles is not read.
  bool CalcStyle(TCSSStyleSheet& Styles) override;
  // Prepares, measures and adds the line blocks to Flow; nothing without one.
  void CalcBoxes(TFlow* Flow) override;
  // True when the element has a line block.
  bool CalcLayout() override;
  // 2 for a line break, else the visible characters.
  int AbsolutePositionDelta() const override;
  // Drops the font bound to the old canvas class.
  void CanvasChanged() override;
  // Cuts Text into Runs with the document's canvas class.
  virtual void SplitText();

  // Replaces the text from outside the parser (editing), keeping the spaces
  // that show at the edges and in the middle as no-break spaces.
  void SetAndPrepareContent(String s);
  // Chooses the font and colours; true when a new font was chosen.
  bool ApplyFont(float COpacity, bool ApplyColor);
  // Splits LB so that its first part fits in Offset px; the second part, or
  // LB itself when no split is made.
  THtLineBlock* SplitBlock(THtLineBlock& LB, float Offset);
  // Splits LB after CharPos characters; the second part, or LB itself when
  // CharPos <= 0 or nothing would be left for the second part.
  THtLineBlock* SplitBlockAtChar(THtLineBlock& LB, int CharPos);
  // Width in px of ALength characters of s from AFirstChar (1-based); -1
  // measures to the end of s.
  float TextWidth(StringView s, int AFirstChar, int ALength) const;
  // The line height the text asks for.
  float LineHeight() const;
  // Pre-line for a line break, else the style's.
  TWhiteSpace WhiteSpace() const;
  int VisibleLength() const;
  // The characters of the non-hidden blocks, in block order.
  String VisibleText() const;

  // ---- positions and hit testing (htTextPositions) ----
  // Character positions are 1-based indexes into Text; points are in
  // document coordinates.
  THtLineBlock* LastRun() const override;
  THtLineBlock* LastVisibleRun() const override;
  int FirstChar() const;
  int LastChar() const override;
  int FirstVisibleChar() const;
  int LastVisibleChar() const;
  // The last run starting at or before CharIndex (the first run before it).
  THtLineBlock* CharBlock(int CharIndex) const;
  int CharBlockIndex(int n) const;
  // A character's 1-based position in the visible text, and back.
  int VisibleCharIndex(int ACharIndex) const;
  int CharIndex(int AVisibleIndex) const;
  // CharIndex over all runs, answering LastVisibleChar + 1 past them.
  int CharIndexOfVisibleOffset(int Offset) const;
  // The document-wide position of a character.
  int AbsoluteCharPosition(int ACharIndex) const;
  // Where the caret before CharIndex stands; AfterPrevious puts it at the
  // end of the previous run when CharIndex begins a run.
  TPointF CharPoint(int ACharIndex, bool AfterPrevious) const;
  // The caret position in LB nearest to a point.
  int NearestSpace(float X, float Y, const THtLineBlock& LB) const;
  // The character under a point.
  int CharAtPoint(int X, int Y) const;
  // The line (from StartLine) whose rectangle holds the point; -1 for none.
  int LineAt(int X, int Y) const;
  TRectF Rects(int Line) const override;
  TRectF InnerRect() const override { return Rects(0); }
  bool IsLineStart() const;
  bool IsLineEnd() const;
  TTextElement* NextTextElement() const;
  TTextElement* PreviousTextElement() const;
  // Nothing visible lies between TE and this element.
  bool IsNext(const TTextElement& TE) const;
  // The painted runs hold the point (document coordinates; RL, RT unused).
  bool ContainsPoint(float X, float Y, float RL, float RT, bool SelfOnly, bool Outside) override;

  // ---- the selection (htSelection) ----
  // Sets tfInSelection, SelStart and SelEnd from the document's selection.
  void GetSelectionRange();
  // At the start of each drawing on the screen: GetSelectionRange while the
  // selection is on and has both ends, else out of the selection.
  void RefreshSelectionRange();
  // The selected characters as plain text, and unchanged for HTML.
  String SelectedText();
  String SelectedHTMLText();
  // The word around a character becomes the selection; GetWordAt answers it
  // (spell checking), ReplaceWordAt puts NewWord in its place.
  void SelectWordAt(int CharPos);
  String GetWordAt(int CharPos) const;
  void ReplaceWordAt(int CharPos, const String& NewWord);
  // The paragraph (cell, list item, heading...) around the element becomes
  // the selection.
  void SelectPara();

  // ---- painting ----
  // Every visible run: highlight, selection, glyphs (with a text shadow) and
  // spelling marks. Marks the element drawn even when nothing shows.
  void Draw(TFlow* Flow, THtDrawInfo DI) override;
  // One run at its place in Flow, with the font the last ApplyFont chose.
  void DrawLineBlock(TFlow* Flow, THtLineBlock& Block, const THtDrawInfo& DI) override;
  // One run in R (surface coordinates).
  void DT(THtLineBlock& LB, TFlow* Flow, TRectF R);
  // The matches of the document's highlight text inside the run, also those
  // that begin or end in a neighbouring run.
  void DrawHighlight(const THtLineBlock& LB, const TRectF& R, TFlow* Flow);
  // The selected characters' background, at alpha 64 of the highlight colour.
  void DrawSelection(const THtLineBlock& LB, TFlow* Flow, const TRectF& R);
  // A red wavy line under a run the spelling handler rejected.
  void DrawSpellMark(const THtLineBlock& LB, const TRectF& R, float Height);
  // The run holds selected characters that are to be shown.
  bool ShowsSelection(const THtLineBlock& LB) const;
  // The left and right offsets in R of the selected characters of LB; false
  // when none are.
  bool SelectionExtent(const THtLineBlock& LB, const TRectF& R, float& X0, float& X1) const;
  // Blank text under normal or nowrap white-space without underline or
  // line-through: no glyphs to draw.
  bool DrawsNoGlyphs() const;

  // ---- the steps of CalcBoxes ----
  // Everything CalcBoxes does once there is content: prepares the text,
  // chooses the font and makes the line blocks, handing them to Flow when
  // there is one.
  void BuildLineBlocks(TFlow* Flow);
  // Template substitution, text-transform, runs and their widths.
  void PrepareText();
  void MeasureRuns();
  // Widths of the space runs and the range of runs that become blocks.
  void CalcSpaceWidths();
  // Makes (or reuses) the line blocks of the runs under the white-space
  // rules and hands each to Flow; with no flow the blocks are only made.
  void CreateLineBlocks(TFlow* Flow);

private:
  // The canvas that measures and splits: the document's surface.
  THtCanvas* Canvas() const;
  void ApplyTextTransform();
  bool TabStops() const;
  // Cuts LB after c characters of width w; LB when c <= 0.
  THtLineBlock* SplitBlockAfter(THtLineBlock& LB, int c, float w);
  void SetTemplateFromParent();
  // Text of one parent shares its style: when Last, the flow's last run, is
  // such text and chose its font since its style was computed, that font is
  // this text's too, and the family is not resolved again for every line.
  void ShareFontOf(const THtLineBlock* Last);

  String FTemplate;
};

// s lower-cased code point by code point, so that character positions stay.
String LowerKeepingPositions(const String& s);

// Sets (Value) or clears a text flag: on E when it is a text element, then,
// unless E is StopElement, on its ancestors (RecursiveUp) and on its
// descendants with their ::before and ::after elements (RecursiveDown; the
// walk down stops below StopElement too).
void SetTextFlag(TElement& E, THtTextFlag TextFlag, bool Value, bool RecursiveUp, bool RecursiveDown,
                 const TStyledHTMLNode* StopElement = nullptr);

}  // namespace html
