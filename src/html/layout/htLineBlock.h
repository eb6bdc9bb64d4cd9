#pragma once
// One run of an element in its container's flow: a piece of text, a space, a
// line break, the opening or closing edge of an inline element, an atomic
// inline box, a block-level box, a float or a positioned box. Each element owns
// its runs (its LineBlocks); the container's flow links them into one chain in
// document order. Besides its geometry a run answers the navigation questions
// of selection, caret movement and painting: the next and previous run across
// nested flows, the runs of the same visual line and its rectangle in
// document coordinates.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <new>
#include <span>
#include <vector>

#include "Common/xTypes.h"
#include "html/base/htGraphics.h"
#include "html/canvas/htTextRuns.h"
#include "html/css/htCSSKeywords.h"
#include "html/layout/htLayoutPool.h"

namespace html {

using qvx::String;

class TElement;

class THtLineBlock : public THtTextRun {
public:
  explicit THtLineBlock(TElement* AE) : E(AE) {}
  // Unlinks the run from its flow, unless the whole container is going away.
  ~THtLineBlock() override;
  THtLineBlock(const THtLineBlock&) = delete;
  THtLineBlock& operator=(const THtLineBlock&) = delete;

  // ---- the flow's chain ----
  THtLineBlock* NextBlock() const { return FNextBlock; }
  THtLineBlock* PreviousBlock() const { return FPreviousBlock; }
  // Links Value behind this run (and this run before Value); the former
  // neighbour on that side loses its link back. Linking a run to itself is a
  // fault of the caller and raises an assertion.
  void SetNextBlock(THtLineBlock* Value);
  void SetPreviousBlock(THtLineBlock* Value);
  // Links the neighbours to each other and clears the run's own links.
  void RemoveFromFlow();
  // The flags the element alone decides: block-level boxes, floats and
  // positioned boxes; nothing for text and inline boxes.
  void UpdateFlags();

  TElement* E;             // the element the run belongs to
  float Left = 0;          // inline position in the owner's content box
  float Top = 0;           // block position
  float LogicalHeight = 0;
  float Ascent = 0;        // baseline offset from Top
  TVAlign VAlign = vaBaseLine;
  // With trfProcessed: the flow's pass that laid the run out (TFlow::Processed).
  std::uint32_t ProcessedPass = 0;

  // ---- geometry ----
  // Physical sides: in vertical writing X is Top and XSize LogicalHeight.
  float X() const;
  float Y() const;
  float XSize() const;
  float YSize() const;
  void SetX(float Value);
  void SetY(float Value);
  void SetXSize(float Value);
  void SetYSize(float Value);
  // (Left, Top, Left + LogicalWidth, Top + LogicalHeight); in vertical
  // writing the physical rectangle (X, Y, X + XSize, Y + YSize).
  TRectF R() const;
  TRectF LogicalR() const { return R(); }
  // The physical rectangle in document coordinates.
  TRectF RealRect() const;
  float Descent() const { return LogicalHeight - Ascent; }

  // ---- classification ----
  bool IsText() const { return Flags.Has(trfText); }
  bool IsLineBreak() const { return Flags.Has(trfLineBreak); }
  bool InFlow() const { return !Flags.Has(trfOutofFlow); }
  int LastChar() const { return Start + Count - 1; }
  // A text run whose first character is a letter (ICU's letter test), or a
  // digit 0 to 9.
  bool IsLetters() const;
  bool IsNumbers() const;
  // A caret can stand in the run: text, or an element that is a line element.
  bool IsLineElement() const;
  // 1 for a replaced element, 0 when hidden, else Count.
  int VisibleLength() const;
  // The white-space the run breaks under: pre-line for a line break, nowrap
  // for a box that is not inline-level, else the element's.
  TWhiteSpace WhiteSpace() const;
  bool CanBreakBefore() const;
  bool CanBreakAfter() const;
  // Both runs' elements have the same container.
  bool SameBlock(const THtLineBlock& ABlock) const;
  // Both runs lie on one visual line, also across nested inline flows.
  bool SameLine(const THtLineBlock& ABlock) const;

  // ---- text ----
  // The run's characters of the element's source content.
  String Text() const;
  // What the run shows: empty for a line break, else its slice of the
  // element's prepared text.
  String DisplayText() const;
  // The Text of every run from LineStart to LineEnd.
  String FullLineText();

  // ---- navigation in document order, across nested flows ----
  THtLineBlock* Next() const;
  THtLineBlock* Previous() const;
  // The deepest last run: through the element's own flow to its chain's end.
  THtLineBlock* Last();
  THtLineBlock* NextVisible() const;
  THtLineBlock* PreviousVisible() const;
  // The first visible run of the line.
  THtLineBlock* LineStart();
  // The last visible run of the line, or the line break that ends it.
  THtLineBlock* LineEnd();
  // The first run since the last forced break, within the container.
  THtLineBlock* WrappedLineStart();
  // The run of the same element nearest to x (surface coordinates).
  THtLineBlock* Nearestto(float x);

  // ---- selection (htSelection) ----
  // Extends the document's selection to the word around CharPos: its start
  // with Left, its end with Right, across text runs of the same line.
  void SelectWordAt(int CharPos, bool Left, bool Right);

private:
  // A run NextVisible and PreviousVisible stop at, walking from a run of From:
  // not hidden, a line element, not another element's float or positioned
  // box, and not an empty text run.
  bool IsVisibleStop(const TElement* From) const;

  THtLineBlock* FNextBlock = nullptr;
  THtLineBlock* FPreviousBlock = nullptr;
};

// The runs of one element, owned in the order they were made or moved to. A
// long text makes thousands of elements with a score of runs each: the runs
// live in a few slabs per element, not one heap block each, and a freed run's
// slot is taken again by the next new run. Made with Create, the list, its slabs
// and its vectors come from its document's pool.
class THtLineBlocks {
public:
  // On the heap.
  THtLineBlocks() = default;
  // In the pool (nil: on the heap), which the list keeps alive while it lives.
  static std::unique_ptr<THtLineBlocks> Create(std::shared_ptr<THtLayoutPool> Pool);
  // Frees the runs in list order, as the flow expects.
  ~THtLineBlocks();
  THtLineBlocks(const THtLineBlocks&) = delete;
  THtLineBlocks& operator=(const THtLineBlocks&) = delete;
  // Gives the list's memory back to where it came from.
  void operator delete(THtLineBlocks* Blocks, std::destroying_delete_t);

  int Count() const { return static_cast<int>(FBlocks.size()); }
  bool Empty() const { return FBlocks.empty(); }
  THtLineBlock& GetBlock(int index) const { return *FBlocks[static_cast<std::size_t>(index)]; }
  THtLineBlock* First() const { return FBlocks.empty() ? nullptr : FBlocks.front(); }
  THtLineBlock* Last() const { return FBlocks.empty() ? nullptr : FBlocks.back(); }
  bool InPool(const THtLayoutPool& Pool) const { return FPool.get() == &Pool; }
  // Room for Total runs in all, made in one slab.
  void Reserve(int Total);
  // A new run of E appended to the list, with the flags its element decides.
  THtLineBlock& CreateBlock(TElement* E);
  // The first run on that line; nil when the element has none there.
  THtLineBlock* GetLineBlock(int Line) const;
  // -1 when the run is not in the list.
  int IndexOf(const THtLineBlock* Block) const;
  // A new run of E right after Block (first when Block is not in the list).
  THtLineBlock& CreateBlockAfter(const THtLineBlock& Block, TElement* E);
  // Frees the runs from index NewCount on.
  void Truncate(int NewCount);
  void Clear() { Truncate(0); }

private:
  explicit THtLineBlocks(std::shared_ptr<THtLayoutPool> Pool);

  // Room for one run.
  struct alignas(THtLineBlock) TSlot {
    std::byte Bytes[sizeof(THtLineBlock)];
  };
  // A run of E made in a free slot, with the flags its element decides.
  THtLineBlock* Make(TElement* E);
  // Ends the run's life and keeps its slot for the next one.
  void Release(THtLineBlock* Block);
  // A new slab of Size slots, the last one.
  void AddSlab(std::size_t Size);

  // First, so that it goes last: the members give their memory back to it.
  std::shared_ptr<THtLayoutPool> FPool;
  std::pmr::memory_resource& FMemory = FPool ? *FPool : *std::pmr::new_delete_resource();
  std::pmr::vector<THtLineBlock*> FBlocks{&FMemory};  // the list, in order
  std::pmr::vector<std::span<TSlot>> FSlabs{&FMemory};
  std::size_t FSlabUsed = 0;  // slots of the last slab handed out
  std::pmr::vector<TSlot*> FFree{&FMemory};  // slots of freed runs
};

}  // namespace html
