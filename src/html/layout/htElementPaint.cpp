// Element painting: the order of layers, the per-element steps (transform,
// opacity, shadow, background, border, outline, clipping, content) and the
// recursion through the element's own flow, a stacking context painting each
// of its layers in turn.
#include <algorithm>
#include <climits>
#include <cmath>

#include "html/canvas/htCanvas.h"
#include "html/layout/htDocument.h"
#include "html/layout/htFlow.h"
#include "html/layout/htLineBlock.h"
#include "html/layout/htPaintHelpers.h"
#include "html/layout/htTextElement.h"

namespace html {

namespace {

bool IsLink(const TElement& E) { return E.Style()->CurrentPC.Has(pcLink); }

// Each line's part of E (its border box when E is no inline box), in
// surface coordinates, declared on the surface as link area or anchor.
void DeclareLineRects(const TElement& E, const String& Target, bool IsAnchor)
{
  THtCanvas& Surface = *E.Document->Surface;
  const float X = E.GetSurfaceLeft(), Y = E.GetSurfaceTop();
  const int Lines = E.Style()->FDisplay == dsInline ? E.EndLine() - E.StartLine() + 1 : 1;
  for (int Line = 0; Line < Lines; ++Line) Surface.DrawLink(Moved(E.Rects(Line), X, Y), Target, IsAnchor);
}

// Paged output: a link's lines become link areas; the link stays open until
// its content is painted.
void BeginLinkArea(const TElement& E)
{
  const String Href = E.GetAttribute(u"href");
  E.Document->Surface->BeginLink(Href, E.GetAttribute(u"title"));
  DeclareLineRects(E, Href, false);
}

// Paged output, on the element's first paint: its lines become named
// destinations for its id.
void DrawAnchors(const TElement& E)
{
  const String Id = E.GetAttribute(u"id");
  if (!Id.empty()) DeclareLineRects(E, Id, true);
}

}  // namespace

bool TElement::InViewAt(float X, float Y) const
{
  const TBaseElementStyle& S = *Style();
  if (this == Document->BodyElement || S.FPosition == epRunning) return true;
  const bool Lines = LineBlocks && LineBlocks->Count() >= 2;
  if (S.FDisplay != dsInline) {
    TRectF R = Moved(BorderRect(), X, Y);
    if (!S.NoShadow()) {
      TElementShadow Shadow;
      S.BoxShadow(Shadow);
      const auto Px = [](const TMeasure& M) { return static_cast<float>(M.GetPxInt()); };
      const float Grow = std::max(std::fabs(Px(Shadow.OffsetX)), std::fabs(Px(Shadow.OffsetY))) + Px(Shadow.Blur);
      R = {R.Left - Grow, R.Top - Grow, R.Right + Grow, R.Bottom + Grow};
    }
    return RectInView(R);
  }
  if (IsReplacedElement() || !Lines) {
    if (!LineBlocks) return false;
    for (int i = 0; i < LineBlocks->Count(); ++i) {
      TRectF R = Moved(LineBlocks->GetBlock(i).R(), X, Y);
      R.Top -= S.PaddingTopPx() + BorderTop;
      R.Bottom = R.Top + CalcHeight();
      if (RectInView(R)) return true;
    }
    return false;
  }
  const THtLineBlock& First = LineBlocks->GetBlock(0);
  const THtLineBlock& Second = LineBlocks->GetBlock(1);
  TRectF R = First.R();
  const TRectF R2 = Second.R();
  R.Right = std::max(R.Right, R2.Right);
  R.Bottom = std::max(R.Bottom, R2.Bottom);
  if (First.Line != Second.Line) {
    R.Left = 0;
    R.Right = ContainerElement() ? ContainerElement()->CalcWidth() : R.Right;
  }
  return RectInView(Moved(R, X, Y));
}

void TElement::Draw(TFlow* Flow, THtDrawInfo DI)
{
  if (Document->BeforeElementDraw) Document->BeforeElementDraw(this);
  THtDrawInfo Adjusted = DI;
  AdjustDrawInfo(Adjusted);
  if (this == Document->DragElement && Flags.Has(efDragMoved)) {
    Adjusted.CX += static_cast<float>(Document->DragX);
    Adjusted.CY += static_cast<float>(Document->DragY);
  }
  if (Document->Paged && !Flags.Has(efDrawn)) DrawAnchors(*this);
  Flags.Include(efDrawn);
  const TBaseElementStyle& S = *Style();
  if (S.Visibility == cvHidden || (S.FPosition == epRunning && !Document->Paged)) {
    if (SelfFlow) SelfFlow->FirstNonPrintedBlock = SelfFlow->LastBlocktoPrint;
    HideControls();
    return;
  }
  if (S.OverflowX() == eoHidden && S.OverflowY() == eoHidden && !InViewAt(DI.CX, DI.CY)) return;
  const bool Transformed = S.FDisplay != dsInline || IsReplacedElement() || S.HasTransform();
  // A zero scale paints nothing and leaves nothing saved.
  if (Transformed && !ApplyTransform(Adjusted.CX, Adjusted.CY)) return;
  if (Document->Paged && StartPage == -1) StartPage = Document->Page;
  TElement* P = Parent();
  Style()->CalculatedOpacity =
      P && this != Document ? S.Opacity() * P->Style()->CalculatedOpacity : Document->Opacity;
  struct TTransformEnd {
    TElement* E;
    ~TTransformEnd()
    {
      if (E) E->RestoreTransform();
    }
  } TransformEnd{Transformed ? this : nullptr};
  switch (S.FDisplay) {
    case dsInline:
      if (DI.ZIndex == S.ZIndex) DrawInline(Flow, Adjusted);
      break;
    case dsTable:
    case dsInlineTable:
      DrawTable(Flow, Adjusted);
      break;
    default:
      DrawBlock(Flow, Adjusted);
      break;
  }
}

void TElement::DrawBlock(TFlow* Flow, const THtDrawInfo& DI)
{
  const TBaseElementStyle& S = *Style();
  const bool OwnLayer = S.ZIndex == DI.ZIndex;
  if (Flags.Has(efStackingContext) && !OwnLayer) return;
  if (S.CalculatedOpacity == 0) {
    // Pagination must not wait for what never shows.
    SetFlag(efCompletelyDrawn, true, false, true);
    return;
  }
  const bool InView = OwnLayer && (Flags.Has(efDesignerSelected) || S.FDisplay == dsTableRow || InViewAt(DI.CX, DI.CY));
  const TRectF Border = BorderRect();
  const bool Collapsed = !Document->Paged && (S.OverflowX() != eoVisible || S.OverflowY() != eoVisible) &&
                         Border.Bottom - Border.Top == 0;
  if (OwnLayer && !Collapsed && InView) {
    if (S.HasProp(cspFilter)) DrawFilter(DI);
    const bool CellPart = S.FDisplay == dsTableRow || S.FDisplay == dsTableCell;
    TElementShadow Shadow;
    const bool HasShadow = S.HasProp(cspBoxShadow) && !CellPart && !S.NoShadow();
    if (HasShadow) S.BoxShadow(Shadow);
    if (HasShadow && !Shadow.Inset) DrawBoxShadow(DI, Shadow);
    if (Flags.Has(efHasBackground) && !CellPart) FillBackground(DI);
    if (HasShadow && Shadow.Inset) DrawBoxShadow(DI, Shadow);
    DrawBorder(DI);
    if (S.HasAnyProp({cspOutline, cspOutlineStyle})) DrawOutline(DI);
  }
  THtCanvas& Surface = *Document->Surface;
  TSavedState Saved(Surface);
  const TElementOverflow OX = S.OverflowX(), OY = S.OverflowY();
  if (ClipsOverflow(OX) || ClipsOverflow(OY)) {
    const TRectF ClipR = OverflowClipRect(Moved(PaddingRect(), DI.CX, DI.CY), OX, OY);
    if (!RectInView(ClipR)) return;
    if (!Collapsed && !(S.FPosition == epStatic && S.ZIndex < DI.ZIndex)) {
      Saved.Save();
      const bool BothClip = (OX == eoHidden || OX == eoAuto) && (OY == eoHidden || OY == eoAuto);
      if (BothClip && S.HasAnyProp({cspBorderTopLeftradius, cspBorderRadius})) {
        Surface.IntersectClip(*BorderPath(Moved(Border, DI.CX, DI.CY)));
      } else {
        Surface.IntersectClip(ClipR);
      }
    }
  }
  if (!Collapsed) DrawInnerElements(Flow, DI);
}

void TElement::DrawInline(TFlow* Flow, const THtDrawInfo& DI)
{
  const TBaseElementStyle& S = *Style();
  if (Flags.Has(efHasBackground)) FillBackground(DI);
  if (Flags.Has(efHasBorder)) DrawBorder(DI);
  if (S.HasAnyProp({cspOutline, cspOutlineStyle})) DrawOutline(DI);
  if (IsReplacedElement()) DrawInnerElements(Flow, DI);
  if (Document->Paged && IsLink(*this)) BeginLinkArea(*this);
}

void TElement::DrawLineBlock(TFlow* Flow, THtLineBlock& Block, const THtDrawInfo& DI)
{
  if (Style()->FDisplay != dsInline || (LineBlocks && &Block == LineBlocks->First())) Draw(Flow, DI);
}

void TElement::DrawInnerElements(TFlow* Flow, const THtDrawInfo& DI)
{
  (void)Flow;
  if (!SelfFlow || !SelfFlow->FirstBlock) return;
  const TBaseElementStyle& S = *Style();
  if (S.FDisplay == dsListItem && S.ZIndex == DI.ZIndex) DrawListMarker(DI);
  if (!Flags.Has(efHasOutOfFlowElements) && S.FDisplay != dsTableRow && S.FDisplay != dsTableRowGroup) {
    const TRectF Content = Moved(SelfFlow->ContentRect, DI.CX + OuterRect.Left, DI.CY + OuterRect.Top);
    if (!RectInView(Content)) {
      if (Document->Paged) SelfFlow->FirstNonPrintedBlock = SelfFlow->LastBlocktoPrint;
      return;
    }
  }
  if (!Flags.Has(efSpellChecked)) ProcessSpellcheck();
  THtDrawInfo Inner = DI;
  OffsetToClient(Inner.CX, Inner.CY, Inner.ACX, Inner.ACY);
  const bool LinkArea = Document->Paged && IsLink(*this);
  if (LinkArea) BeginLinkArea(*this);
  if (Flags.Has(efStackingContext)) {
    for (const std::int32_t Z : ZIndexes) PaintLayer(Z, Inner);
  } else {
    PaintLayer(DI.ZIndex, Inner);
  }
  if (LinkArea) Document->Surface->EndLink();
}

void TElement::PaintLayer(std::int32_t Z, THtDrawInfo DI)
{
  DI.ZIndex = Z;
  TFlow* Flow = SelfFlow.get();
  // Back-ends that lay text out themselves get the runs of a line joined.
  const THtCanvasFlags CanvasFlags = Document->Surface->GetFlags();
  const bool JoinText = CanvasFlags.Has(hcfSupportsTextLayouts) || CanvasFlags.Has(hcfSupportsSimpleLayouts);
  // Paged output paints the window of the current page and moves the flow's
  // first run still to print past what was painted whole.
  const bool Paged = Document->Paged;
  THtLineBlock* const End = Paged ? Flow->LastBlocktoPrint : nullptr;
  bool Pending = false;
  // A line cut at a page's bottom shows only its part between the page's
  // top and bottom; the margins stay clear.
  TFlowPaging* const Paging = Paged ? &Flow->Paging() : nullptr;
  const bool Sliced = Paging && Paging->Slice.Run && Paging->Slice.Page == Document->Page;
  TSavedState Clipped(*Document->Surface);
  if (Sliced) {
    constexpr float kWide = 1e7f;
    const float PageTop = DI.CY - GetSurfaceTop() - InnerRect().Top;
    Clipped.Save();
    Document->Surface->IntersectClip(TRectF{-kWide, PageTop, kWide, PageTop + Document->PageBottom});
  }
  // What the page before painted after a box that goes on is not painted again.
  TPaintedAhead* const Before = Paging ? &Paging->Ahead : nullptr;
  if (Before && Before->Page < Document->Page) {
    Before->Now = Before->Next && Before->Page == Document->Page - 1;
    Before->NowEnd = Before->NextEnd;
  }
  bool Ahead = Before && Before->Now;
  for (THtLineBlock* Block = Paged ? Flow->FirstBlocktoPrint : Flow->FirstBlock; Block && Block != End;
       Block = Block->NextBlock()) {
    if (Ahead && Block == Before->NowEnd) Ahead = false;
    const bool Painted = Ahead && (Block->IsText() || !Block->E->SelfFlow);
    THtLineBlock* Last = Painted ? Block : PaintBlock(*Block, *Flow, DI, JoinText);
    if (!Paged || Pending) {
      Block = Last;
      continue;
    }
    TElement& E = *Block->E;
    const TElementPosition P = E.Style()->FPosition;
    if (&E != this && !E.Flags.Has(efCompletelyDrawn) && E.SelfFlow && P != epAbsolute && P != epRunning &&
        Style()->CalculatedOpacity != 0) {
      Flow->FirstNonPrintedBlock = Block;
      Pending = true;
    } else {
      Flow->FirstNonPrintedBlock = Last->NextBlock();
    }
    Block = Last;
  }
  if (Paged && !Pending) Flow->FirstNonPrintedBlock = Sliced && Paging->Slice.Cut ? Paging->Slice.Run : End;
  if (Before) {
    Before->Page = Document->Page;
    Before->Next = Pending;
    Before->NextEnd = End;
  }
}

THtLineBlock* TElement::PaintBlock(THtLineBlock& Block, TFlow& Flow, const THtDrawInfo& DI, bool JoinText)
{
  TElement* E = Block.E;
  // An inline link's content ends at its end marker.
  if (Block.Flags.Has(trfInlineEnd) && Document->Paged && IsLink(*E)) Document->Surface->EndLink();
  if (Block.Flags.Has(trfHidden) || Block.Flags.Has(trfInlineEnd)) return &Block;
  if (Block.IsText()) {
    if (!E->Visible() || E->PaintZIndex() != DI.ZIndex) return &Block;
    if (E->Style()->CalculatedOpacity == 0) {
      // Nothing shows, yet the text counts as drawn.
      E->Flags.Include(efDrawn);
      return &Block;
    }
    if (JoinText) return DrawTextLine(Block, Flow, DI);
    E->DrawLineBlock(&Flow, Block, DI);
    return &Block;
  }
  // Running boxes are painted in the page's margins (DrawRunningElements).
  if (Document->Paged && E->Style()->FPosition == epRunning) return &Block;
  // Boxes decide by their own layer.
  if (E->Flags.Has(efVisible)) E->DrawLineBlock(&Flow, Block, DI);
  return &Block;
}

int TElement::EndLine() const
{
  if (!LineBlocks || LineBlocks->Empty()) return StartLine();
  int i = LineBlocks->Count() - 1;
  while (i > 0 && LineBlocks->GetBlock(i).Flags.Has(trfHidden)) --i;
  return LineBlocks->GetBlock(i).Line;
}

namespace {

// The container's flow an inline box lies in over more than one run; nil
// when Rects gives the box's single rectangle.
const TFlow* LinesFlow(const TElement& E)
{
  if (E.Style()->FDisplay != dsInline || !E.LineBlocks || E.LineBlocks->Count() <= 1) return nullptr;
  const TElement* C = E.ContainerElement();
  const TFlow* Flow = C ? C->SelfFlow.get() : nullptr;
  return Flow && Flow->LineCount() >= E.StartLine() + 1 ? Flow : nullptr;
}

// The top and bottom of the inline box on line Line of the flow (left and
// right of its first run): what Rects gives without walking the runs.
TRectF LineBand(const TElement& E, const TFlow& Flow, int Line)
{
  const THtLineBlock& First = *E.LineBlocks->First();
  const int Start = E.StartLine();
  const int L = Start + Line;
  TRectF R = First.R();
  if (Line > 0 && L < Flow.LineCount()) {
    const THtLineInfo& FirstLine = Flow.Lines[static_cast<std::size_t>(Start)];
    const THtLineInfo& ThisLine = Flow.Lines[static_cast<std::size_t>(L)];
    R.Top = ThisLine.Y + ThisLine.Ascent - (FirstLine.Y + std::max(FirstLine.Ascent, First.Ascent) - First.Top);
    R.Bottom = R.Top + E.FInnerHeight;
  }
  const TBaseElementStyle& S = *E.Style();
  R.Top -= S.PaddingTopPx();
  R.Bottom += S.PaddingBottomPx();
  return R;
}

}  // namespace

TRectF TElement::Rects(int Line) const
{
  if (Style()->FDisplay != dsInline || !LineBlocks || LineBlocks->Count() <= 1) return BorderRect();
  const THtLineBlock& First = *LineBlocks->First();
  const TFlow* Flow = LinesFlow(*this);
  if (!Flow) return First.R();
  const int L = StartLine() + Line;
  TRectF R = LineBand(*this, *Flow, Line);
  // A line's runs follow one another in the chain: the walk starts at the
  // line's first run (the box's own on its first line) and ends with the line.
  const THtLineBlock* From = &First;
  if (Line > 0) From = L < Flow->LineCount() ? Flow->Lines[static_cast<std::size_t>(L)].FirstBox : nullptr;
  float Left = static_cast<float>(INT_MAX), Right = 0;
  const THtLineBlock* LastOnLine = nullptr;
  for (const THtLineBlock* B = From; B && B->Line == L; B = B->NextBlock()) {
    if (B->InFlow()) {
      Left = std::min(Left, B->X());
      Right = std::max(Right, B->X() + B->XSize());
      LastOnLine = B;
    }
    if (B == LineBlocks->Last()) break;
  }
  // A wrapped line's trailing space is not part of the box.
  if (LastOnLine && LastOnLine->Flags.Has(trfSpace) && L != EndLine()) Right -= LastOnLine->XSize();
  R.Left = Left;
  R.Right = Right;
  if (Line == 0) R.Left += MarginLeft;
  if (L == EndLine()) R.Right -= MarginRight;
  return R;
}

void TElement::ForEachLineInView(float X, float Y, const std::function<void(int, const TRectF&)>& Each) const
{
  // Text measures its own lines (TTextElement::Rects): those are not culled.
  const TFlow* Flow = IsText() ? nullptr : LinesFlow(*this);
  const int Lines = EndLine() - StartLine() + 1;
  // A pixel around each band for the edges that smoothing widens.
  constexpr float kEdge = 2, kWide = 1e7f;
  for (int Line = 0; Line < Lines; ++Line) {
    if (Flow) {
      const TRectF Band = LineBand(*this, *Flow, Line);
      if (!RectInView(Moved(TRectF{-kWide, Band.Top - kEdge, kWide, Band.Bottom + kEdge}, X, Y))) continue;
    }
    Each(Line, Moved(Rects(Line), X, Y));
  }
}

}  // namespace html
