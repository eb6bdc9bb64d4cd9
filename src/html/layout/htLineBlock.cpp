/*
 * Keeps the runs that elements contribute to the lines and answers questions about them: text,
 * geometry, neighbours and lines. A run belongs to two structures at once: the list of its
 * element, which owns it and hands out its memory from slabs, and the doubly linked chain of the
 * flow it stands in. Creating a run enters it in the list alone; the chain is linked separately,
 * and destroying a run normally unlinks it. Navigation combines the chain with the nested flows of
 * boxes, and the searches for visible runs and line ends build on it.
 */
#include "html/layout/htLineBlock.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// Poisoning makes the address sanitizer report an access to a free slot. Each slot must be
// unpoisoned before it is built again, and each slab before it goes back to the memory resource.
#define QVX_POISON_SLOT(p) ASAN_POISON_MEMORY_REGION((p), sizeof(THtLineBlock))
#define QVX_UNPOISON_SLOT(p) ASAN_UNPOISON_MEMORY_REGION((p), sizeof(THtLineBlock))
#define QVX_UNPOISON_SLAB(s) ASAN_UNPOISON_MEMORY_REGION((s).data(), (s).size_bytes())
#else
#define QVX_POISON_SLOT(p) static_cast<void>(p)
#define QVX_UNPOISON_SLOT(p) static_cast<void>(p)
#define QVX_UNPOISON_SLAB(s) static_cast<void>(s)
#endif

#include "Common/xException.h"
#include "html/layout/htDocument.h"
#include "html/layout/htElement.h"
#include "html/layout/htFlow.h"
#include "html/layout/htLayoutRules.h"
#include "html/layout/htTextElement.h"

namespace html {

namespace {

// The run's characters of a text.
String Slice(const String& s, int Start, int Count)
{
  // Start counts from 1, and a value outside the text gives an empty string. A Count that runs
  // past the end is cut off there: "hello" with 2 and 3 gives "ell".
  if (Start <= 0 || Count <= 0 || static_cast<std::size_t>(Start) > s.size()) return {};
  return s.substr(static_cast<std::size_t>(Start - 1), static_cast<std::size_t>(Count));
}

// The first character of a text run, as a code point; -1 when there is none.
UChar32 FirstCodePoint(const THtLineBlock& B)
{
  if (!B.IsText() || B.Start <= 0) return -1;
  const String& s = B.E->Content();
  const auto i = static_cast<std::size_t>(B.Start - 1);
  if (i >= s.size()) return -1;
  UChar32 c;
  // Joins a surrogate pair into one character, even if the run starts on its second half.
  U16_GET(s.data(), 0, i, s.size(), c);
  return c;
}

// The line the run lies on in the flow of Outer, which contains the run's
// element further down: the line of the atomic box that sits directly in
// Outer's flow (every line inside such a box lies on that one line). -1 when
// the run lies in a block-level box nested in Outer.
int LineIn(const THtLineBlock& Inner, const TStyledHTMLNode* Outer)
{
  const TStyledHTMLNode* C = Inner.E->ContainerNode();
  int line = Inner.Line;
  while (C && C != Outer) {
    // A block-level box between the two has lines of its own, so no line of Outer can be named for
    // the run.
    if (C->IsBlock()) return -1;
    line = C->StartLine();
    const TStyledHTMLNode* Next = C->ContainerNode();
    if (Next == C) return -1;
    C = Next;
  }
  return C == Outer ? line : -1;
}

}  // namespace

// Unlinking writes to the neighbours, so it is skipped while the container is being destroyed,
// when they may be gone already.
THtLineBlock::~THtLineBlock()
{
  const TStyledHTMLNode* container = E ? E->ContainerNode() : nullptr;
  if (!container || !container->Flags.Has(efDestroying)) RemoveFromFlow();
}

// Keeps both directions in step: the old neighbour loses its back link, and the new one is told
// through SetPreviousBlock. The mutual calls end because each first tests whether the other side
// is set. To put N between A and B, link A to N and then N to B, since the first step detaches B.
// Null ends the chain.
void THtLineBlock::SetNextBlock(THtLineBlock* Value)
{
  QVX_ASSERT(Value != this, "A line block cannot follow itself");
  if (FNextBlock != Value && FNextBlock && FNextBlock->FPreviousBlock == this) FNextBlock->FPreviousBlock = nullptr;
  FNextBlock = Value;
  if (Value && Value->FPreviousBlock != this) Value->SetPreviousBlock(this);
}

void THtLineBlock::SetPreviousBlock(THtLineBlock* Value)
{
  QVX_ASSERT(Value != this, "A line block cannot precede itself");
  if (FPreviousBlock != Value && FPreviousBlock && FPreviousBlock->FNextBlock == this)
    FPreviousBlock->FNextBlock = nullptr;
  FPreviousBlock = Value;
  if (Value && Value->FNextBlock != this) Value->SetNextBlock(this);
}

void THtLineBlock::RemoveFromFlow()
{
  // Joins the two neighbours, but only where they still point back to this run. Clearing its own
  // links makes a second call harmless.
  if (FPreviousBlock && FPreviousBlock->FNextBlock == this) FPreviousBlock->FNextBlock = FNextBlock;
  if (FNextBlock && FNextBlock->FPreviousBlock == this) FNextBlock->FPreviousBlock = FPreviousBlock;
  FPreviousBlock = nullptr;
  FNextBlock = nullptr;
}

void THtLineBlock::UpdateFlags()
{
  // Drops all flags, including those set later for spaces, breaks or hiding, so it belongs at the
  // creation of a run or before those are worked out again.
  Flags = {};
  if (E->IsText()) return;
  const bool outOfFlow = E->OutofFlow();
  if (E->IsBlock()) {
    Flags.Include(trfBlock);
    if (outOfFlow) Flags.Include(trfOutofFlow);
  } else if (outOfFlow) {
    Flags.Include(trfOutofFlow);
  }
}

// ---- geometry ----

float THtLineBlock::X() const
{
  // Left and LogicalWidth run along the line, Top and LogicalHeight across it. In vertical writing
  // the line runs down the page, so the physical axes swap here and in the accessors below.
  return IsVertical(*E) ? Top : Left;
}

float THtLineBlock::Y() const
{
  return IsVertical(*E) ? Left : Top;
}

float THtLineBlock::XSize() const
{
  return IsVertical(*E) ? LogicalHeight : LogicalWidth;
}

float THtLineBlock::YSize() const
{
  return IsVertical(*E) ? LogicalWidth : LogicalHeight;
}

void THtLineBlock::SetX(float Value)
{
  (IsVertical(*E) ? Top : Left) = Value;
}

void THtLineBlock::SetY(float Value)
{
  (IsVertical(*E) ? Left : Top) = Value;
}

void THtLineBlock::SetXSize(float Value)
{
  (IsVertical(*E) ? LogicalHeight : LogicalWidth) = Value;
}

void THtLineBlock::SetYSize(float Value)
{
  (IsVertical(*E) ? LogicalWidth : LogicalHeight) = Value;
}

TRectF THtLineBlock::R() const
{
  // In vertical writing the physical rectangle: the same as X, Y, XSize, YSize.
  return {X(), Y(), X() + XSize(), Y() + YSize()};
}

TRectF THtLineBlock::RealRect() const
{
  // Both corners are converted, so the rectangle stays right if the conversion also changes the
  // size.
  const TPointF TopLeft = E->ClienttoDocument({X(), Y()});
  const TPointF BottomRight = E->ClienttoDocument({X() + XSize(), Y() + YSize()});
  return {TopLeft.X, TopLeft.Y, BottomRight.X, BottomRight.Y};
}

// ---- classification ----

bool THtLineBlock::IsLetters() const
{
  // The first character stands for the whole run; -1, for a run without text, fails the test.
  const UChar32 c = FirstCodePoint(*this);
  return c >= 0 && u_isalpha(c);
}

bool THtLineBlock::IsNumbers() const
{
  // Accepts the ASCII digits alone, not those of other scripts.
  const UChar32 c = FirstCodePoint(*this);
  return c >= '0' && c <= '9';
}

bool THtLineBlock::IsLineElement() const
{
  return IsText() || E->IsLineElement();
}

int THtLineBlock::VisibleLength() const
{
  // A replaced element counts as one character even when its run is hidden, so this test comes
  // first.
  if (E->IsReplacedElement()) return 1;
  return Flags.Has(trfHidden) ? 0 : Count;
}

TWhiteSpace THtLineBlock::WhiteSpace() const
{
  // Comes before the style is looked at, so a line break element permits breaks whatever its style
  // says.
  if (E->Flags.Has(efLineBreak)) return wsPreLine;
  const TBaseElementStyle* style = E->Style();
  if (!style) return wsNormal;
  // A box that is not inline-level reports nowrap, which makes CanBreakBefore and CanBreakAfter
  // refuse.
  if (!IsText() && !IsInlineLevel(style->FDisplay)) return wsNowrap;
  return style->WhiteSpace;
}

bool THtLineBlock::CanBreakBefore() const
{
  return Flags.Has(trfBreakBefore) && WhiteSpace() != wsNowrap;
}

bool THtLineBlock::CanBreakAfter() const
{
  return Flags.Has(trfBreakAfter) && WhiteSpace() != wsNowrap;
}

bool THtLineBlock::SameBlock(const THtLineBlock& ABlock) const
{
  return E->ContainerNode() == ABlock.E->ContainerNode();
}

bool THtLineBlock::SameLine(const THtLineBlock& ABlock) const
{
  const TStyledHTMLNode* Mine = E->ContainerNode();
  const TStyledHTMLNode* Theirs = ABlock.E->ContainerNode();
  if (Mine == Theirs) return Line == ABlock.Line;
  if (Theirs && E->HasAsParent(Theirs)) return LineIn(*this, Theirs) == ABlock.Line;
  if (Mine && ABlock.E->HasAsParent(Mine)) return LineIn(ABlock, Mine) == Line;
  return false;
}

// ---- text ----

String THtLineBlock::Text() const
{
  return Slice(E->Content(), Start, Count);
}

String THtLineBlock::DisplayText() const
{
  // Reads the Text of the text element, where Text() reads its Content. Line breaks and boxes show
  // nothing.
  if (IsLineBreak() || !E->IsText()) return {};
  const String& text = static_cast<const TTextElement&>(*E).Text;
  if (Start == 1 && static_cast<std::size_t>(Count) == text.size()) return text;
  return Slice(text, Start, Count);
}

String THtLineBlock::FullLineText()
{
  THtLineBlock* First = LineStart();
  THtLineBlock* Last = LineEnd();
  String res;
  // Walks with Next, so hidden runs and the content of inline boxes between the two ends are
  // included.
  for (THtLineBlock* B = First; B; B = B->Next()) {
    res += B->Text();
    if (B == Last) break;
  }
  return res;
}

// ---- navigation ----

THtLineBlock* THtLineBlock::Next() const
{
  // Goes depth first: into the box's own flow, then to the following run, then up to the first
  // container whose last run has a successor. For A, a box with x and y, then C, the order is A,
  // box, x, y, C.
  if (THtLineBlock* Inner = E->SelfFlowFirstBlock()) return Inner;
  if (FNextBlock) return FNextBlock;
  for (const TStyledHTMLNode* C = E->ContainerNode(); C && !C->IsRoot(); C = C->ContainerNode()) {
    const auto* Container = static_cast<const TElement*>(C);
    if (!Container->LineBlocks) continue;
    if (THtLineBlock* Box = Container->LineBlocks->Last(); Box && Box->FNextBlock) return Box->FNextBlock;
  }
  return nullptr;
}

THtLineBlock* THtLineBlock::Previous() const
{
  // Enters a preceding box at its deepest last run. From the first run inside a box the climb goes
  // to what stands before the box, so the box's own run is not visited on the way back.
  if (FPreviousBlock) return FPreviousBlock->Last();
  for (const TStyledHTMLNode* C = E->ContainerNode(); C && !C->IsRoot(); C = C->ContainerNode()) {
    const auto* Container = static_cast<const TElement*>(C);
    if (!Container->LineBlocks) continue;
    if (THtLineBlock* Box = Container->LineBlocks->First(); Box && Box->FPreviousBlock)
      return Box->FPreviousBlock->Last();
  }
  return nullptr;
}

THtLineBlock* THtLineBlock::Last()
{
  THtLineBlock* B = this;
  while (THtLineBlock* Inner = B->E->SelfFlowLastBlock()) {
    if (Inner->E == B->E) break;  // a flow never holds its owner's own box; guard the loop
    B = Inner;
    while (B->FNextBlock) B = B->FNextBlock;
  }
  return B;
}

// Tells where a search for visible runs may stop. Empty text does not qualify unless it is a line
// break, and an out-of-flow box does so only if the search started from its own element.
bool THtLineBlock::IsVisibleStop(const TElement* From) const
{
  if (Flags.Has(trfHidden) || !IsLineElement()) return false;
  if (!IsText() && E != From && E->OutofFlow()) return false;
  return !IsText() || IsLineBreak() || Count > 0;
}

THtLineBlock* THtLineBlock::NextVisible() const
{
  THtLineBlock* B = Next();
  while (B && !B->IsVisibleStop(E)) B = B->Next();
  return B;
}

THtLineBlock* THtLineBlock::PreviousVisible() const
{
  THtLineBlock* B = Previous();
  while (B && !B->IsVisibleStop(E)) B = B->Previous();
  return B;
}

// Stops after a line break, since that run ends the line before.
THtLineBlock* THtLineBlock::LineStart()
{
  THtLineBlock* Res = this;
  for (THtLineBlock* B = PreviousVisible(); B && !B->IsLineBreak() && B->SameLine(*this); B = B->PreviousVisible())
    Res = B;
  return Res;
}

THtLineBlock* THtLineBlock::LineEnd()
{
  THtLineBlock* Res = this;
  THtLineBlock* B = NextVisible();
  for (; B && !B->IsLineBreak() && B->SameLine(*this); B = B->NextVisible()) Res = B;
  // A line break ends the line only when a run other than text stands before it: an image followed
  // by a break returns the break, a word followed by one returns the word.
  if (B && B->IsLineBreak() && !Res->IsText() && B->SameLine(*this)) return B;
  return Res;
}

// Compares containers instead of lines, so it passes soft wraps and goes back to the last line
// break or the start of the block.
THtLineBlock* THtLineBlock::WrappedLineStart()
{
  THtLineBlock* Res = this;
  for (THtLineBlock* B = PreviousVisible(); B && !B->IsLineBreak() && B->SameBlock(*this); B = B->PreviousVisible())
    Res = B;
  return Res;
}

THtLineBlock* THtLineBlock::Nearestto(float x)
{
  const THtLineBlocks* Own = E->LineBlocks.get();
  THtLineBlock* First = Own ? Own->First() : nullptr;
  if (!First) return this;
  x -= E->GetRealLeft();
  const TBaseElementStyle* style = E->Style();
  const bool RTL = style && style->Direction() == cdRTL;
  // A point before the starting edge, the right one in RTL, belongs to the first run; a point past
  // all runs falls to the last one visited by the loop.
  if (RTL ? x > First->Left + First->LogicalWidth : x < First->Left) return First;
  THtLineBlock* Res = First;
  for (int i = 0; i < Own->Count(); ++i) {
    THtLineBlock& B = Own->GetBlock(i);
    Res = &B;
    // Rounding outwards closes the fractions of a pixel between runs; where two touch, the earlier
    // one wins.
    if (std::trunc(B.Left) <= x && x <= std::ceil(B.Left + B.LogicalWidth)) break;
  }
  return Res;
}

// ---- the list ----

THtLineBlocks& TElement::EnsureLineBlocks()
{
  if (!LineBlocks) LineBlocks = THtLineBlocks::Create(Document ? Document->LineBlockPool : nullptr);
  return *LineBlocks;
}

void TElement::MoveLineBlocksToDocumentPool()
{
  // Just an empty list is exchanged: replacing a filled one would destroy runs that the flow still
  // links to.
  if (Document && LineBlocks && LineBlocks->Empty() && !LineBlocks->InPool(*Document->LineBlockPool))
    LineBlocks = THtLineBlocks::Create(Document->LineBlockPool);
}

THtLineBlock* TElement::SelfFlowFirstBlock() const
{
  return SelfFlow ? SelfFlow->FirstBlock : nullptr;
}

THtLineBlock* TElement::SelfFlowLastBlock() const
{
  return SelfFlow ? SelfFlow->LastBlock : nullptr;
}

THtLineBlocks::THtLineBlocks(std::shared_ptr<THtLayoutPool> Pool) : FPool(std::move(Pool)) {}

// With a pool the list object itself lies in pool memory, beside its slabs; without one it comes
// from the heap. The operator delete below tells the two apart by FPool, so a unique_ptr serves
// both.
std::unique_ptr<THtLineBlocks> THtLineBlocks::Create(std::shared_ptr<THtLayoutPool> Pool)
{
  if (!Pool) return std::make_unique<THtLineBlocks>();
  void* place = Pool->allocate(sizeof(THtLineBlocks), alignof(THtLineBlocks));
  return std::unique_ptr<THtLineBlocks>(::new (place) THtLineBlocks(std::move(Pool)));
}

void THtLineBlocks::operator delete(THtLineBlocks* Blocks, std::destroying_delete_t)
{
  // The list's members give their memory back while the pool still lives.
  const std::shared_ptr<THtLayoutPool> pool = std::move(Blocks->FPool);
  // Taken before the destructor runs, as the members cannot be read afterwards. The local pool
  // pointer matters as well: the list may hold the last reference to the memory it lies in.
  std::pmr::memory_resource& memory = Blocks->FMemory;
  Blocks->~THtLineBlocks();
  if (pool)
    memory.deallocate(Blocks, sizeof(THtLineBlocks), alignof(THtLineBlocks));
  else
    ::operator delete(Blocks);
}

THtLineBlocks::~THtLineBlocks()
{
  // Released runs have left FBlocks already, so none is destroyed twice.
  for (THtLineBlock* B : FBlocks) std::destroy_at(B);
  // Free slots stay poisoned in a sanitizer build; the memory goes back whole.
  for (const std::span<TSlot> slab : FSlabs) {
    QVX_UNPOISON_SLAB(slab);
    FMemory.deallocate(slab.data(), slab.size_bytes(), alignof(TSlot));
  }
}

// FSlabUsed refers to the newest slab alone. A caller must have used up the previous one or moved
// its remaining slots to FFree, or they would be lost.
void THtLineBlocks::AddSlab(std::size_t Size)
{
  FSlabs.emplace_back(static_cast<TSlot*>(FMemory.allocate(Size * sizeof(TSlot), alignof(TSlot))), Size);
  FSlabUsed = 0;
}

// Total is the whole number of runs, not an addition. With 3 runs in a slab of 4 and a Total of
// 10, 7 are wanted: the unused slot goes to the free ones and a slab of 6 is added.
void THtLineBlocks::Reserve(int Total)
{
  if (Total <= Count()) return;
  const auto wanted = static_cast<std::size_t>(Total - Count());
  const std::size_t slabSize = FSlabs.empty() ? 0 : FSlabs.back().size();
  if (wanted <= FFree.size() + slabSize - FSlabUsed) return;
  // The last slab's unused slots stay usable as free ones.
  while (FSlabUsed < slabSize) FFree.push_back(&FSlabs.back()[FSlabUsed++]);
  AddSlab(wanted - FFree.size());
  FBlocks.reserve(static_cast<std::size_t>(Total));
}

THtLineBlock* THtLineBlocks::Make(TElement* E)
{
  TSlot* slot;
  // Slots of released runs are used up first, then the rest of the newest slab; only then is a
  // slab added, of 4, 8, 16 slots and so on.
  if (!FFree.empty()) {
    slot = FFree.back();
    FFree.pop_back();
    QVX_UNPOISON_SLOT(slot);
  } else {
    const std::size_t slabSize = FSlabs.empty() ? 0 : FSlabs.back().size();
    // Each new slab doubles the room: splitting a long run again and again
    // stays linear.
    if (FSlabUsed == slabSize) AddSlab(std::max<std::size_t>(4, 2 * slabSize));
    slot = &FSlabs.back()[FSlabUsed++];
  }
  THtLineBlock* B = std::construct_at(reinterpret_cast<THtLineBlock*>(slot->Bytes), E);
  B->UpdateFlags();
  return B;
}

// Destroying the run takes it out of the chain. The caller must have removed it from FBlocks, and
// since the next Make may reuse the slot, no pointer to the run may be kept.
void THtLineBlocks::Release(THtLineBlock* Block)
{
  std::destroy_at(Block);
  // A sanitizer build still catches a run used after it was freed.
  QVX_POISON_SLOT(Block);
  FFree.push_back(reinterpret_cast<TSlot*>(Block));
}

// Sets the place in the list alone; the caller links the run into the flow.
THtLineBlock& THtLineBlocks::CreateBlock(TElement* E)
{
  THtLineBlock* B = Make(E);
  FBlocks.push_back(B);
  return *B;
}

THtLineBlock* THtLineBlocks::GetLineBlock(int Line) const
{
  for (THtLineBlock* B : FBlocks)
    if (B->Line == Line) return B;
  return nullptr;
}

int THtLineBlocks::IndexOf(const THtLineBlock* Block) const
{
  for (std::size_t i = 0; i < FBlocks.size(); ++i)
    if (FBlocks[i] == Block) return static_cast<int>(i);
  return -1;
}

THtLineBlock& THtLineBlocks::CreateBlockAfter(const THtLineBlock& Block, TElement* E)
{
  // Line breaking splits the last run again and again: the search starts
  // from the end.
  auto At = FBlocks.end();
  while (At != FBlocks.begin() && *std::prev(At) != &Block) --At;
  THtLineBlock* B = Make(E);
  // Stands directly behind Block, so the list keeps the order of the text. Linking into the chain
  // is left to the caller.
  FBlocks.insert(At, B);
  return *B;
}

// NewCount must not be negative. Each run leaves the list before its slot is released, so FBlocks
// holds no dead pointer.
void THtLineBlocks::Truncate(int NewCount)
{
  while (Count() > NewCount) {
    THtLineBlock* B = FBlocks.back();
    FBlocks.pop_back();
    Release(B);
  }
}

}  // namespace html
