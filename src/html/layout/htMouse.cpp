// The element side of mouse input: finding the element under the pointer,
// hover, presses and releases, the wheel, dragging (with the reordering of
// "sortable" containers and the removal of a table's group tag) and user
// resizing at the edges or the designer's eight handles.
#include <cmath>
#include <cstdlib>
#include <exception>
#include <vector>

#include "Common/xUnicode.h"
#include "html/layout/htDocument.h"
#include "html/layout/htFlow.h"
#include "html/layout/htImageElement.h"
#include "html/layout/htLineBlock.h"
#include "html/layout/htPaintHelpers.h"
#include "html/layout/htTable.h"

namespace html {

namespace {

// Tables and rows are searched differently from other elements: MouseMove skips the vertical range
// test for them, and a target found in one child does not end the search of the others.
bool IsTableOrRow(const TElement& E)
{
  return dynamic_cast<const TTableElement*>(&E) || dynamic_cast<const TTableRow*>(&E);
}

bool ResizesWidth(TElementResize R) { return R == erBoth || R == erHorizontal; }
bool ResizesHeight(TElementResize R) { return R == erBoth || R == erVertical; }

// The border box in document coordinates.
TRectF DocumentBorderBox(const TElement& E) { return Moved(E.BorderRect(), E.GetRealLeft(), E.GetRealTop()); }

// Both ends count as inside, so bands that meet share their border value.
bool Within(float V, float Low, float High) { return Low <= V && V <= High; }

// The document position of E's margin box.
TPointF DocumentPosition(const TElement& E)
{
  return {E.GetRealLeft() + E.OuterRect.Left, E.GetRealTop() + E.OuterRect.Top};
}

String Px(long V) { return qvx::IntToStr(static_cast<int>(V)) + u"px"; }

}  // namespace

// ---------------------------------------------------------------- cursors and handles

THtCursor CSSCursorToCursor(TCSSCursor Value)
{
  switch (Value) {
    case ecCrossHair: return crCross;
    case ecPointer: return crHandPoint;
    case ecText: return crIBeam;
    case ecHelp: return crHelp;
    case ecWResize:
    case ecEResize: return crSizeWE;
    case ecNResize:
    case ecSResize: return crSizeNS;
    default: return crDefault;
  }
}

// Handles 1 to 3 run along the top, 4 and 5 are the left and right middles, 6 to 8 run along the
// bottom. Opposite handles share a cursor. For 0 the result is crDefault, which MouseMove reads as
// "no handle here".
THtCursor HandleCursor(int Handle)
{
  switch (Handle) {
    case 1:
    case 8: return crSizeNWSE;
    case 2:
    case 7: return crSizeNS;
    case 3:
    case 6: return crSizeNESW;
    case 4:
    case 5: return crSizeWE;
    default: return crDefault;
  }
}

int HandleAt(const TRectF& R, int X, int Y)
{
  const auto FX = static_cast<float>(X), FY = static_cast<float>(Y);
  // Each band reaches 4 pixels outside the edge and 8 inside. With R from 0,0 to 100,40, the point
  // 98,38 lies in Bottom and Right and gives handle 8.
  const bool Top = Within(FY, R.Top - 4, R.Top + 8), Bottom = Within(FY, R.Bottom - 8, R.Bottom + 4);
  const bool Left = Within(FX, R.Left - 4, R.Left + 8), Right = Within(FX, R.Right - 8, R.Right + 4);
  const float CX = (R.Left + R.Right) / 2, CY = (R.Top + R.Bottom) / 2;
  const bool MiddleX = Within(FX, CX - 4, CX + 4), MiddleY = Within(FY, CY - 4, CY + 4);
  // Corners are tested before the middles, so they win where the bands overlap. In a box 10 by 10
  // the centre lies in all four edge bands, and the first test makes it handle 1.
  if (Top && Left) return 1;
  if (Bottom && Left) return 6;
  if (Top && Right) return 3;
  if (Bottom && Right) return 8;
  if (Left && MiddleY) return 4;
  if (Top && MiddleX) return 2;
  if (Right && MiddleY) return 5;
  if (Bottom && MiddleX) return 7;
  return 0;
}

// ---------------------------------------------------------------- the element under the pointer

bool TElement::MouseMove(int X, int Y, TShiftState State, bool Outside, std::int32_t ZIndex)
{
  // The answer is left in the document: Event.Target for the element hit, Cursor and SizingElement
  // for a resize edge. Children are asked before the element itself, so the deepest hit claims the
  // target first.
  const TBaseElementStyle& S = *Style();
  if (!Flags.Has(efVisible) || S.FDisplay == dsNone) return false;
  // A stacking context is skipped with its whole subtree unless this pass is for its own z-index.
  if (Flags.Has(efStackingContext) && S.ZIndex != ZIndex) return false;
  THtDocument& D = *Document;
  if (Count() > 0) {
    if (EscapesClip(*this)) Outside = false;
    // The clip test and the children work with the untransformed point; the element's own tests
    // further down use X and Y as they came in.
    const TPointF P = UntransformPoint({static_cast<float>(X), static_cast<float>(Y)});
    const bool ChildOutside = Outside || ClippedAway(*this, P.X, P.Y);
    bool Ask = true;
    // A flow holds its children within its content rectangle, unless some
    // of them are out of flow.
    if (SelfFlow && !Flags.Has(efHasOutOfFlowElements) && !IsTableOrRow(*this) && S.FDisplay != dsTableRowGroup) {
      const float OY = GetRealTop() + OuterRect.Top;
      Ask = Within(P.Y, SelfFlow->ContentRect.Top + OY, SelfFlow->ContentRect.Bottom + OY);
    }
    const TPointF C = ChildMousePoint(P);
    const auto PX = static_cast<int>(std::lrint(C.X)), PY = static_cast<int>(std::lrint(C.Y));
    if (Ask && Flags.Has(efStackingContext)) {
      // The indexes are walked from the last to the first, and the first pass that finds a target
      // ends the walk, so a later index wins over an earlier one.
      for (auto Z = ZIndexes.rbegin(); Z != ZIndexes.rend(); ++Z) {
        MouseMoveChildren(PX, PY, State, ChildOutside, *Z);
        if (D.Event.Target && !IsTableOrRow(*this)) break;
      }
    } else if (Ask) {
      // Without a stacking context of its own the element hands on the index it was asked for, so
      // descendants with that index are reached even if its own index differs.
      MouseMoveChildren(PX, PY, State, ChildOutside, ZIndex);
    }
  }
  // The children had to be asked before this test; from here on the element speaks for itself, and
  // does so just in the pass for its own index.
  if (S.ZIndex != ZIndex) return false;
  if (!D.Event.Target && S.PointerEvents() != peNone && !dynamic_cast<const TTableElement*>(this) &&
      S.FDisplay != dsTableRowGroup &&
      ContainsPoint(static_cast<float>(X), static_cast<float>(Y), GetRealLeft(), GetRealTop(), true, Outside))
    D.Event.Target = this;
  // This part runs even when a child is already the target, so an edge can be grabbed through the
  // content over it. While the left button is held nothing changes here, which keeps the sizing
  // element of a drag in progress.
  const TElementResize R = S.Resize();
  if (R == erNone || Outside || !D.EnableResize || State.Has(ssLeft)) return false;
  const TRectF B = DocumentBorderBox(*this);
  const auto FX = static_cast<float>(X), FY = static_cast<float>(Y);
  // The band is 4 pixels to either side of the edge: with the right edge at 300, X from 296 to 304
  // counts. Where right and bottom bands cross, the test for the bottom edge comes later and sets
  // the cursor.
  if (ResizesWidth(R) && std::fabs(FX - B.Right) <= 4 && Within(FY, B.Top, B.Bottom)) {
    D.Cursor = crHSplit;
    D.SizingElement = this;
  }
  if (ResizesHeight(R) && std::fabs(FY - B.Bottom) <= 4 && Within(FX, B.Left, B.Right)) {
    D.Cursor = crVSplit;
    D.SizingElement = this;
  }
  // Tested last, so a designer handle replaces a split cursor chosen above.
  if (Flags.Has(efDesignerSelected) && !Flags.Has(efTableCell)) {
    if (const THtCursor C = HandleCursor(HandleAt(B, X, Y)); C != crDefault) {
      D.Cursor = C;
      D.SizingElement = this;
    }
  }
  return false;
}

void TElement::MouseMoveChildren(int X, int Y, TShiftState State, bool Outside, std::int32_t ZIndex)
{
  // Backwards, so that of two overlapping siblings the later one is asked first and can claim the
  // target.
  for (int i = Count() - 1; i >= 0; --i) {
    TElement& Child = *ChildAt(i);
    if (Child.IsText()) continue;
    Child.MouseMove(X, Y, State, Outside, ZIndex);
    // In a table or row the remaining children are still asked after a hit, and can still set the
    // resize cursor and SizingElement.
    if (Document->Event.Target && !IsTableOrRow(*this)) break;
  }
}

// ---------------------------------------------------------------- hover

void TElement::MouseEnter(int X, int Y, TShiftState State)
{
  (void)X, (void)Y, (void)State;
  TBaseElementStyle* S = BaseStyle();
  // The pseudo-class is set before the handlers run, and a false result ends the method without
  // calling them.
  if (!S || !S->ApplyPseudoClass(pcHover, true)) return;
  Document->DoElementEnter(*this);
  if (S->CurrentPC.Has(pcLink) && Document->OnURLEnter) Document->OnURLEnter(this);
}

void TElement::MouseLeave(int X, int Y, TShiftState State)
{
  (void)X, (void)Y, (void)State;
  TBaseElementStyle* S = BaseStyle();
  if (!S || !S->ApplyPseudoClass(pcHover, false)) return;
  Document->DoElementExit(*this);
  if (S->CurrentPC.Has(pcLink) && Document->OnURLExit) Document->OnURLExit(this);
}

// ---------------------------------------------------------------- presses and releases

void TElement::DoMouseDown(int X, int Y, bool Down, bool& Ignore, TShiftState Shift)
{
  // Handles both halves of a click: Down tells a press from a release. A release ends the active
  // state and any drag; a press may start sizing or, failing that, a drag.
  THtDocument& D = *Document;
  TBaseElementStyle* S = BaseStyle();
  if (!S) return;
  if (!Down) {
    if (S->CurrentPC.Has(pcActive)) {
      // The active state ends whatever the handlers do.
      struct TEndActive {
        TBaseElementStyle& S;
        ~TEndActive() { S.ApplyPseudoClass(pcActive, false); }
      } EndActive{*S};
      // A release that ends a real drag is not a click, so neither mouseup nor the click handler
      // runs. A press that stayed within DragMove's threshold still counts as one.
      if (!Flags.Has(efDragMoved) && !Ignore) {
        RunEvent(u"mouseup", Shift);
        D.DoOnClick(*this, Shift);
      }
    }
    if (Flags.Has(efDrag)) EndDrag(X, Y);
    Flags.Exclude(efDragMoved);
    return;
  }
  if (S->ApplyPseudoClass(pcActive, true)) RunEvent(u"mousedown", Shift);
  if (D.SizingElement == this) {
    // Shift on an image switches to cropping, which frees width and height from each other in
    // SizingMove.
    D.ImageCrop = dynamic_cast<const TImageElement*>(this) && Shift.Has(ssShift);
    const TElementResize R = S->Resize();
    const TRectF B = DocumentBorderBox(*this);
    const auto FX = static_cast<float>(X), FY = static_cast<float>(Y);
    // The tolerance is 5 here against 4 in MouseMove, so a pointer that made this the sizing
    // element can stray one more pixel before the press. At the bottom right corner both calls
    // run: the first sets handle 5, the second 8.
    if (ResizesWidth(R) && std::fabs(FX - B.Right) <= 5 && Within(FY, B.Top, B.Bottom)) BeginSizing(true, false);
    if (ResizesHeight(R) && std::fabs(FY - B.Bottom) <= 5 && Within(FX, B.Left, B.Right))
      BeginSizing(Flags.Has(efHSizeTracking), true);
    if (Flags.Has(efDesignerSelected) && !Flags.Has(efTableCell) && D.EnableResize) {
      // The handle found here overrides the one BeginSizing chose. The middles of top and bottom
      // (2 and 7) leave the width alone, those of left and right (4 and 5) the height; a corner
      // tracks both if the style's resize allows it.
      if (const int H = HandleAt(B, X, Y); H != 0) {
        D.SizingHandle = H;
        if (ResizesWidth(R) && H != 2 && H != 7) Flags.Include(efHSizeTracking);
        if (ResizesHeight(R) && H != 4 && H != 5) Flags.Include(efVSizeTracking);
      }
    }
  }
  // Sizing has priority over dragging, and one drag runs at a time. The style or the draggable
  // attribute can permit it.
  if (!D.SizingElement && !D.DragElement &&
      (S->Draggable() == dgTrue || GetAttribute(u"draggable") == u"true"))
    BeginDrag(D.Event.PageX, D.Event.PageY);
}

// ---------------------------------------------------------------- the wheel

void TElement::MouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos)
{
  const auto X = static_cast<float>(MousePos.X), Y = static_cast<float>(MousePos.Y);
  // The walk goes down only through elements that carry efHasOverflow and lie under the pointer; a
  // child without the flag ends its branch.
  if (!Flags.Has(efHasOverflow) || !HitTest(X, Y, false, false)) return;
  const TElementOverflow OY = Style()->OverflowY();
  // A delta of 120 scrolls up by 12 pixels. The division is between integers, so deltas smaller
  // than 10 in size do nothing.
  if (OverflowData && (OY == eoScroll || OY == eoAuto) && HitTest(X, Y, true, false))
    SetScrollTop(ScrollTop() - WheelDelta / 10);
  for (int i = 0; i < Count(); ++i)
    if (TElement& Child = *ChildAt(i); Child.Style() && Child.Style()->FDisplay != dsNone)
      Child.MouseWheel(Shift, WheelDelta, MousePos);
}

// ---------------------------------------------------------------- dragging

void TElement::BeginDrag(int X, int Y)
{
  THtDocument& D = *Document;
  // Only prepares the drag: until DragMove sets efDragMoved, the press can still end as a click.
  Flags.Include(efDrag);
  Flags.Exclude(efDragMoved);
  D.DragPoint = {X, Y};
  D.DragElement = this;
  // Style application makes the dragged element relative while it is
  // dragged (AdjustStyle), so that it paints at its offset.
  D.DragPosition = Style()->FPosition;
  // Must follow the saving of DragPosition, since EndDrag needs the position from before the drag
  // to choose how to drop and to restore it.
  D.RecalcStyles();
}

void TElement::DragMove(int X, int Y, TShiftState Shift)
{
  THtDocument& D = *Document;
  if (!Flags.Has(efDrag) || X <= 0) return;
  if (!Flags.Has(efDragMoved)) {
    // The pointer must leave a square of 10 pixels around the press. From 100,100 a move to 108,95
    // does nothing, one to 111,100 starts the drag. Once efDragMoved is set the test is skipped,
    // so dragstart runs once and the element can be moved back close to its start.
    if (std::abs(X - D.DragPoint.X) <= 10 && std::abs(Y - D.DragPoint.Y) <= 10) return;
    RunEvent(u"dragstart", Shift);
  }
  Flags.Include(efDragMoved);
  // Offsets are measured from the press and not added up, so a skipped move loses nothing.
  D.DragX = X - D.DragPoint.X;
  D.DragY = Y - D.DragPoint.Y;
  D.NeedRepaint = true;
}

void TElement::EndDrag(int X, int Y)
{
  THtDocument& D = *Document;
  // Kept in a local because the flag is cleared before the drop is worked out.
  const bool Moved = Flags.Has(efDragMoved);
  Flags.Exclude(efDrag);
  Flags.Exclude(efDragMoved);
  // From here on the element is laid out and styled where it was dropped.
  if (D.DragElement == this) D.DragElement = nullptr;
  TElement* Container = ContainerElement();
  const TBaseElementStyle& S = *Style();
  // A drop takes one of three forms: reordering in a sortable container, new left and top for an
  // element positioned before the drag, or a new translation for one with a transform. An element
  // that fits none of them gets no new offset.
  if (Moved && Container && Container != this && Container->HasClass(u"sortable") && S.FPosition != epAbsolute) {
    DropSortable(X, Y);
  } else if (Moved && D.DragPosition != epStatic && S.FPosition != epStatic) {
    // An offset resolved against the container's content size; 0 for auto.
    const auto Resolved = [](TMeasure M, const float* Base) {
      M.Parent = Base;
      return M.GetAuto() ? 0.0f : M.GetPx();
    };
    const float* W = Container ? Container->InnerWidth() : InnerWidth();
    const float* H = Container ? Container->InnerHeight() : InnerHeight();
    // Both read before the first declaration changes the style.
    const long NewLeft = std::lround(Resolved(S.Left(), W) + static_cast<float>(D.DragX));
    const long NewTop = std::lround(Resolved(S.Top(), H) + static_cast<float>(D.DragY));
    // With left at 20px and a DragX of 35 this declares "left: 55px;".
    AddCSS(u"left: " + Px(NewLeft) + u";", true, 0);
    AddCSS(u"top: " + Px(NewTop) + u";", true, 0);
  } else if (Moved && S.HasTransform()) {
    TTransform T;
    S.GetTransform(T, false);
    const TMeasure* TX = T.GetTranslateX(CalcWidth(), false);
    const TMeasure* TY = T.GetTranslateY(CalcHeight(), false);
    // A missing translation counts as 0. With 5px present and a DragX of 30, NX is 35.
    const long NX = (TX ? std::lround(TX->GetPx()) : 0) + D.DragX;
    const long NY = (TY ? std::lround(TY->GetPx()) : 0) + D.DragY;
    AddCSS(u"transform: translate(" + Px(NX) + u", " + Px(NY) + u");", false, 0);
  }
  D.NeedRepaint = true;
  if (Moved) {
    THtLineBlock* Drop = nullptr;
    D.GetLineBlockAt(static_cast<float>(X), static_cast<float>(Y), u"*", u"", Drop, false);
    D.Event.Target = Drop ? Drop->E : nullptr;
    // The drop event goes to the element found and up through its ancestors, before dragend runs
    // on the dragged element.
    for (TElement* E = D.Event.Target; E; E = E->Parent()) E->RunEvent(u"drop", {});
    RunEvent(u"dragend", {});
  }
  // Puts back the position that dragging had replaced; the branches above had to read the style
  // before this.
  if (TBaseElementStyle* Own = BaseStyle()) Own->FPosition = D.DragPosition;
  if (Moved && D.OnElementDragEnd) D.OnElementDragEnd(this, {X, Y});
  // Cleared only after the handlers, which can still read the offset; DropSortable needs it too.
  D.DragX = D.DragY = 0;
  // Compares the whole class attribute, so an element with a second class beside group-tag stops
  // here.
  if (!Moved || GetAttribute(u"class") != u"group-tag") return;
  THtLineBlock* Header = nullptr;
  D.GetLineBlockAt(static_cast<float>(X), static_cast<float>(Y), u"th", u"", Header, false);
  auto* Cell = Header ? dynamic_cast<TTableCell*>(Header->E) : nullptr;
  TTableElement* Table = Cell ? Cell->Table() : nullptr;
  // A tag dropped anywhere but on a header cell of a table stays as it is.
  if (!Table) return;
  Table->Ungroup(GetAttribute(u"field"), Cell->Col);
  StyleChanged(true);
  D.NeedRecalc = true;
  // The tag goes: nothing of the element may be touched after this.
  if (TElement* P = Parent()) P->DeleteChild(this);
}

void TElement::DropSortable(int X, int Y)
{
  // Moves the element to its new place among the items, then animates: positions are recorded, the
  // tree is changed and laid out, and each item starts from its old place and moves to its new
  // one.
  THtDocument& D = *Document;
  TElement& Old = *ContainerElement();
  // Only children with the dragged element's tag count as items; others are neither recorded nor
  // animated.
  const String ItemTag(Tag());
  struct TPlace {
    TElement* E;
    TPointF Before;
  };
  std::vector<TPlace> Places;
  // The items of a container where they are now (the dragged one where it
  // was dropped), as the values their left and top transitions start from.
  const auto Record = [&](TElement& C) {
    for (int i = 0; i < C.Count(); ++i) {
      TElement& Item = *C.ChildAt(i);
      if (Item.Tag() != ItemTag) continue;
      // An auto offset gives a transition no number to start from, so it is made 0 first.
      if (Item.Style()->Left().GetAuto()) Item.AddCSS(u"left:0px;top:0px", false, 0);
      TPointF P = DocumentPosition(Item);
      if (&Item == this) P.X += static_cast<float>(D.DragX), P.Y += static_cast<float>(D.DragY);
      Item.BaseStyle()->SetLastPropValue(u"left", P.X);
      Item.BaseStyle()->SetLastPropValue(u"top", P.Y);
      Places.push_back({&Item, P});
    }
  };
  Record(Old);
  Flags.Exclude(efDrag);
  const TPointF V = D.DocumenttoViewport({static_cast<float>(X), static_cast<float>(Y)});
  TElement* Target = D.GetElementAt(static_cast<int>(std::lrint(V.X)), static_cast<int>(std::lrint(V.Y)), u"",
                                    u"sortable");
  // An element cannot be moved into itself or its own descendant, so such a drop leaves the order
  // unchanged.
  if (Target && (Target == this || Target->HasAsParent(this))) return;
  // The second container is recorded just when it differs from the first, or its items would be in
  // Places twice.
  if (Target && Target != &Old) Record(*Target);
  if (!Target) Target = &Old;
  TElement* At = nullptr;
  if (TFlow* Flow = Target->SelfFlow.get()) {
    // CX and CY are relative to the target's content, with its scroll offset added, to match the
    // coordinates of the flow's lines.
    const float CX = static_cast<float>(X) - Target->GetRealLeft() - Target->InnerRect().Left +
                     static_cast<float>(Target->ScrollLeft());
    const float CY = static_cast<float>(Y) - Target->GetRealTop() - Target->InnerRect().Top +
                     static_cast<float>(Target->ScrollTop());
    int Line = -1;
    float Best = 0;
    for (int i = 0; i < Flow->LineCount(); ++i) {
      const THtLineInfo& L = *Flow->GetLine(i);
      if (L.Height <= 0) continue;
      // The distance is 0 inside a line. With lines at 0 to 20 and 30 to 50, a CY of 27 is 7 from
      // the first and 3 from the second, so the second is taken. On a tie the earlier line stays.
      const float Distance = CY < L.Y ? L.Y - CY : std::max(0.0f, CY - (L.Y + L.Height));
      if (Line < 0 || Distance < Best) Line = i, Best = Distance;
    }
    if (Line >= 0) At = Flow->GetLineElement(Line, CX);
  }
  if (At && At != this) {
    const float Right = At->GetRealLeft() + At->BorderRect().Right;
    // Within the same container the element goes after At once the pointer plus half the dragged
    // width reaches At's right edge: with that edge at 200 and a width of 80, from X = 160 on. In
    // another container it goes before At.
    if (Target == &Old && static_cast<float>(X) + CalcWidth() / 2 >= Right)
      Target->InsertAfter(At, *this);
    else
      Target->InsertBefore(*At, *this);
  } else if (!At && !HasAsParent(Target)) {
    // Reached when the target offers no line element, as when it is empty: the element is
    // appended, unless it is already inside.
    Target->Add(*this);
  }
  // The new layout must exist before the loop below, which compares the recorded positions with
  // the current ones.
  D.RecalcStyles();
  D.Recalc();
  for (const TPlace& Place : Places) {
    const TPointF Now = DocumentPosition(*Place.E);
    // An item that was at top 100 and is now at 60 gets 40 as its last value, so its transition to
    // 0 begins where it was seen before.
    Place.E->BaseStyle()->SetLastPropValue(u"left", Place.Before.X - Now.X);
    Place.E->BaseStyle()->SetLastPropValue(u"top", Place.Before.Y - Now.Y);
    Place.E->AddCSS(u"left: 0; top: 0", false, 0);
  }
  D.RecalcStyles();
  D.Recalc();
}

// ---------------------------------------------------------------- resizing

void TElement::BeginSizing(bool Horizontal, bool Vertical)
{
  THtDocument& D = *Document;
  const TElementResize R = Style()->Resize();
  D.SizingElement = this;
  if (Horizontal && ResizesWidth(R)) Flags.Include(efHSizeTracking);
  if (Vertical && ResizesHeight(R)) Flags.Include(efVSizeTracking);
  // Reads the flags, not the arguments, so a call for the second direction sees the first and
  // chooses corner 8.
  const bool H = Flags.Has(efHSizeTracking), V = Flags.Has(efVSizeTracking);
  D.SizingHandle = H && V ? 8 : (V ? 7 : 5);
}

void TElement::SizingMove(int X, int Y)
{
  THtDocument& D = *Document;
  const TPointF P = DocumenttoClient({static_cast<float>(X), static_cast<float>(Y)});
  const TRectF B = DocumentBorderBox(*this);
  const int Handle = D.SizingHandle;
  const bool Image = dynamic_cast<const TImageElement*>(this) != nullptr;
  const bool Scalable = Tag() == u"img" || Tag() == u"svg";
  // The content box's aspect: the user size is a content size.
  const float W0 = FInnerWidth, H0 = FInnerHeight;
  if (Flags.Has(efHSizeTracking)) {
    // These handles move the left edge, so the width is measured from the right one.
    const bool LeftSide = Handle == 1 || Handle == 4 || Handle == 6;
    const float InnerLeft = InnerRect().Left - BorderRect().Left;
    const float Width = LeftSide ? B.Right - P.X + InnerLeft : P.X - B.Left - InnerLeft;
    const auto NewWidth = static_cast<std::int32_t>(std::lround(Width));
    // A jump to almost nothing is a slip of the pointer, not a size.
    if (!(NewWidth < 10 && D.PendingUserWidth - NewWidth > 20)) D.PendingUserWidth = NewWidth;
    // A content box of 200 by 100 with a pending width of 300 gets a height of 150. The test of W0
    // prevents a division by zero.
    if (D.ProportionalImageResize && Scalable && !D.ImageCrop && W0 != 0)
      D.PendingUserHeight = static_cast<std::int32_t>(std::lround(static_cast<float>(D.PendingUserWidth) * H0 / W0));
    D.Cursor = crSizeWE;
    // An image shows its new size as a preview until the release.
    if (!Flags.Has(efDesignerSelected) && !Image) D.NeedRecalc = true;
    D.NeedRepaint = true;
  }
  // Runs after the horizontal part, so when both are tracked the height from the pointer replaces
  // a proportional one, and the vertical cursor stays.
  if (Flags.Has(efVSizeTracking)) {
    const bool TopSide = Handle >= 1 && Handle <= 3;
    const float InnerTop = InnerRect().Top - BorderRect().Top;
    const float Height = TopSide ? B.Bottom - P.Y + InnerTop : P.Y - B.Top - InnerTop;
    D.PendingUserHeight = static_cast<std::int32_t>(std::lround(Height));
    const bool Corner = Handle == 1 || Handle == 3 || Handle == 6 || Handle == 8;
    // At an image's corner the height leads: for 200 by 100, a pending height of 150 makes the
    // width 300, whatever the horizontal part computed.
    if (Image && (Corner || D.ProportionalImageResize) && !D.ImageCrop && W0 != 0 && H0 != 0)
      D.PendingUserWidth = static_cast<std::int32_t>(std::lround(static_cast<float>(D.PendingUserHeight) * W0 / H0));
    D.Cursor = crSizeNS;
    if (!Flags.Has(efDesignerSelected)) D.NeedRecalc = true;
    D.NeedRepaint = true;
  }
}

void TElement::EndSizing()
{
  // Ends the tracking only; the pending sizes, SizingElement and SizingHandle stay in the
  // document.
  Flags.Exclude(efHSizeTracking);
  Flags.Exclude(efVSizeTracking);
}

}  // namespace html
