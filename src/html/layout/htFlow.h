#pragma once
// The line layout of one element's inline content. The flow links the runs
// (line blocks) of the element's content into one chain in document order,
// measures the content's intrinsic widths while the chain is built, and breaks
// the chain into lines: which runs share a line, where text is split or
// hyphenated, where floats go, and how each finished line is aligned and how
// tall it is. Coordinates are CSS pixels relative to the owner's content box.
#include <cstdint>
#include <memory>
#include <vector>

#include "html/base/htGraphics.h"
#include "html/css/htCSSKeywords.h"

namespace html {

class TElement;
class THtLineBlock;
struct TCSSValue;

// Paged output: a line taller than the page's room is cut at the page
// bottom and goes on at the top of the next pages, slice by slice.
struct TPageSlice {
  THtLineBlock* Run = nullptr;  // the first run of the line being sliced
  int Page = -1;  // the page the slice below is on
  float Shown = 0;  // how much of the line the pages before Page showed
  float Next = 0;  // how much of it is shown up to the end of Page
  bool Cut = false;  // the line goes on on the page after Page
  int Count = 0;  // the pages it was cut on
};

// Paged output: a page that paints the runs after a box whose lines go on,
// up to the window's end, lays them out again with the box on the next page,
// which paints only the boxes among them. A page may paint a flow once a
// layer: what the page before recorded holds for all of them.
struct TPaintedAhead {
  int Page = -1;  // the page that recorded Next and NextEnd
  bool Next = false;
  THtLineBlock* NextEnd = nullptr;  // nil: the flow's end
  bool Now = false;  // in force on the current page, up to NowEnd
  THtLineBlock* NowEnd = nullptr;
};

// What paged output keeps of a flow between pages.
struct TFlowPaging {
  TPaintedAhead Ahead;
  TPageSlice Slice;
};

// One laid-out line.
struct THtLineInfo {
  float Y = 0;  // top of the line box, after TopMargin
  float Height = 0;
  float Ascent = 0;  // baseline offset from Y
  float TopMargin = 0;  // room above the line box taken by tall inline boxes
  float BottomMargin = 0;
  int Width = 0;  // the content's width, rounded up
  int LeftOffset = 0;  // float intrusion, indent and alignment shift
  int RightOffset = 0;  // right float intrusion
  THAlign Align = thInherit;
  THtLineBlock* FirstBox = nullptr;
  bool IsBlock = false;  // the line holds one block-level box
};
using PHtLineInfo = THtLineInfo*;

// The metrics of one line while its runs are collected.
struct THtLineSize {
  float Ascent = 0;  // of the baseline-aligned runs
  float Descent = 0;
  float MarginAscent = 0;  // ascent + top margin of atomic inline boxes
  float MarginDescent = 0;
  float AboveTop = 0;  // room needed above the line box
  float BelowBottom = 0;
  float Inner = 0;  // the line-height of the line
  float Outer = 0;  // largest border-box height of the runs' elements

  float InnerHeight() const;
  float MarginHeight() const;
};

class TFlow {
public:
  explicit TFlow(TElement& AContainer);
  TFlow(const TFlow&) = delete;
  TFlow& operator=(const TFlow&) = delete;

  std::vector<THtLineInfo> Lines;  // at least one entry
  float RunMinWidth = 0;  // the unbreakable stretch being measured
  float LineMaxWidth = 0;  // max-content width of the current source line
  float FloatsWidth = 0;  // floats met since the last forced break
  float CurrentX = 0;
  float CurrentY = 0;
  float UsedHeight = 0;  // the content height
  const TCSSValue* TabStopsDecl = nullptr;
  bool DecimalTabPending = false;  // the next text run aligns on its decimal separator
  int Line = 0;  // the line being built
  TElement* Owner;
  float MaxContentWidth = 0;
  float MinWidth = 0;
  int TextIndent = 0;
  int ContentWidth = 0;  // the widest line
  int StartY = 0;
  THtLineBlock* FirstBlock = nullptr;
  THtLineBlock* LastBlock = nullptr;
  THtLineBlock* FirstBlocktoPrint = nullptr;
  THtLineBlock* LastBlocktoPrint = nullptr;  // nil: laid out up to the end
  THtLineBlock* FirstNonPrintedBlock = nullptr;
  TRectF ContentRect;  // union of the placed runs

  // Paged output only, made on first use: a flow on the screen carries none.
  TFlowPaging& Paging();
  const TFlowPaging* PagingIfAny() const { return FPaging.get(); }

  PHtLineInfo CurrentLine() { return &Lines[static_cast<std::size_t>(Line)]; }

  // Before the chain is rebuilt: indent, widths and chain reset.
  void Reset();
  // Rewinds the flow to an empty first line before a layout pass and gives
  // hanging spaces of the previous pass their widths back.
  void Rearm();

  // Flow building (runs in document order, then UpdateMinMax).
  // False when the run was collapsed and not linked.
  bool AddBlock(THtLineBlock& ABlock);
  void UpdateMinMax();

  // Out-of-flow and atomic runs are laid out once a pass. A paged pass
  // starts a new pass: what an earlier page laid out counts as not laid out,
  // without a walk over the rest of the chain.
  bool Processed(const THtLineBlock& R) const;
  void MarkProcessed(THtLineBlock& R);
  void NewPass() { ++Pass; }

  // Lays the chain out into lines; true when a line was laid out or a nested
  // layout reported a change.
  bool CalcLines();
  // Lays the owner's children out as flex items, one line entry per flex
  // line; always true.
  bool CalcFlexLines();
  // Closes the current line and opens the next.
  void NextLine();

  // Places the runs FirstBox .. LastBox as the current line.
  bool CalcCurrentLine(THtLineBlock* FirstBox, THtLineBlock* LastBox, THtLineSize& LineSize, float LineSpace,
                       int StartX, bool IsLastLine, bool HasRTL);
  // Where the tab run LB moves the content that follows it.
  // Whether the tab run moves to a tab stop: the owner declares stops or an
  // interval, or the run keeps its white space (pre text has a stop every 8
  // columns).
  bool MovesToTabStop(const THtLineBlock& R) const;
  float CustomTabStop(THtLineBlock* LB, THtLineBlock* LastBox, float X);
  void UpdateContentRect(const TRectF& R);

  int LineCount() const { return static_cast<int>(Lines.size()); }
  PHtLineInfo GetLine(int Index) { return &Lines[static_cast<std::size_t>(Index)]; }
  bool IsLineStart() const { return FirstBlock == nullptr; }
  // The owner's child on that line nearest to x; nil when none.
  TElement* GetLineElement(int ALine, float x) const;
  // Moves every run of line Index (and the boxes of atomic runs) by (DX, DY).
  void ShiftLine(int Index, float DX, float DY);

  // The owner's line-height in whole px, 0 when it is not set.
  int OwnerLineHeightPx() const;

private:
  std::uint32_t Pass = 0;
  std::unique_ptr<TFlowPaging> FPaging;
  friend class TLineBreaker;
  friend class TLineAligner;
};

// Adds the run's metrics to the line; false when the run does not count.
bool AddToLineSize(TFlow& Flow, THtLineInfo& LineInfo, THtLineBlock& Run, THtLineSize& LineSize);

// Adds the offsets of the ancestors between the element's parent and its
// container (exclusive): a static position measured in the container's frame.
void AddAncestorOffsets(const TElement& E, float& X, float& Y);

}  // namespace html
