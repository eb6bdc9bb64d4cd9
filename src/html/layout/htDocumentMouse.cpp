// The document's side of mouse input: the host's pointer messages become
// hover changes, presses and releases on the element chain, drags, resizes
// and selection moves; script events wait in a queue until the handler has
// finished with the tree. Also the scroll offsets.
#include <algorithm>
#include <cmath>
#include <exception>
#include <mutex>
#include <unordered_set>
#include <utility>

#include "html/base/htNumUtils.h"
#include "html/layout/htDocument.h"
#include "html/layout/htHostControl.h"
#include "html/layout/htLineBlock.h"
#include "html/layout/htPageBreakElement.h"
#include "html/layout/htSelection.h"
#include "html/layout/htTextElement.h"

namespace html {

namespace {

int RoundEven(float V) { return static_cast<int>(std::lrint(V)); }

int ButtonOf(TShiftState Shift)
{
  if (Shift.Has(ssLeft)) return 1;
  if (Shift.Has(ssRight)) return 3;
  if (Shift.Has(ssMiddle)) return 2;
  return 0;
}

TElement* LastDescendant(TElement& E)
{
  TElement* D = &E;
  while (D->Count() > 0) D = D->ChildAt(D->Count() - 1);
  return D;
}

}  // namespace

// ---------------------------------------------------------------- scroll offsets

int THtDocument::ScrollLeft() const { return static_cast<int>(-FDocOffsetX); }

int THtDocument::ScrollTop() const { return static_cast<int>(-FDocOffsetY); }

void THtDocument::SetScrollLeft(int Value)
{
  FDocOffsetX = static_cast<float>(-Value);
  Repaint();
}

void THtDocument::SetScrollTop(int Value)
{
  FDocOffsetY = static_cast<float>(-Value);
  Repaint();
}

// ---------------------------------------------------------------- point queries

IHtNodeList THtDocument::ElementsFromPoint(float X, float Y)
{
  auto Result = std::make_shared<THtNodeList>();
  const TPointF P = ViewporttoDocument({X, Y});
  const auto PX = static_cast<float>(RoundEven(P.X)), PY = static_cast<float>(RoundEven(P.Y));
  std::vector<TElement*> List;
  // Each layer's search also answers the elements of the layers above it.
  std::unordered_set<const TElement*> Taken;
  for (auto Z = ZIndexes.rbegin(); Z != ZIndexes.rend(); ++Z) {
    List.clear();
    GetElementsAt(*Z, false, List, PY, PX);
    for (TElement* E : List)
      if (Taken.insert(E).second) Result->Add(E);
  }
  return Result;
}

void THtDocument::GetNearestElement(int X, int Y, TElement*& E, int& CharPos)
{
  E = nullptr;
  CharPos = 0;
  const auto FX = static_cast<float>(X), FY = static_cast<float>(Y);
  THtLineBlock* B = nullptr;
  GetLineBlockAt(FX, FY, u"", u"", B, false);
  if (!B) B = FirstRun();
  if (!B) return;
  TElement* Owner = B->E == this || B->E->Tag() == u"html" ? BodyElement : B->E;
  if (!B->IsLineElement()) B = Owner->GetNearestLineBlockAt(FX, FY);
  if (!B) return;
  if (B->E->Count() == 0) {
    const StringView Tag = B->E->Tag();
    if (Tag == u"td" || Tag == u"th") return;
    if (!B->IsText() && B->IsLineElement()) {
      E = B->E;
      return;
    }
  }
  while (B && !B->IsLineElement()) B = B->NextVisible();
  if (!B) return;
  if (B->IsText()) CharPos = static_cast<const TTextElement&>(*B->E).NearestSpace(FX, FY, *B);
  E = B->E;
}

// ---------------------------------------------------------------- running the event queue

void THtDocument::ProcessElementEvents()
{
  if (FEventsProcessing) return;
  {
    const std::lock_guard<std::recursive_mutex> Guard(EventsLock);
    if (FPendingEvents.empty()) return;
    FWorkingEvents = std::move(FPendingEvents);
    FPendingEvents.clear();
  }
  FEventsProcessing = true;
  struct TDone {
    THtDocument& D;
    ~TDone()
    {
      D.FWorkingEvents.clear();
      D.FEventsProcessing = false;
    }
  } Done{*this};
  // Mail documents have no adapter: their events run no script, but clicks
  // still reach the host.
  THtScriptAdapter* Adapter = GetScriptAdapter();
  // By index: an element destroyed by a handler is cleared in the array.
  for (std::size_t i = 0; i < FWorkingEvents.size() && !Event.PropagationStopped; ++i) {
    const THtElementEvent Item = FWorkingEvents[i];
    if (!Item.E) continue;
    const bool Click = Item.Event == u"click";
    if (Click && Item.E->Tag() == u"a") Event.StopPropagation();
    // Disabled as form controls count it: the attribute is present.
    if (Item.E->HasAttribute(u"disabled")) continue;
    Event.Button = ButtonOf(Item.Shift);
    Event.Shift = Item.Shift;
    Event.Target = Item.Target;
    if (Adapter) RunEventAttribute(*Adapter, *Item.E, Item.Event);
    if ((Click || Item.Event == u"dblclick") && OnClick && FWorkingEvents[i].E) OnClick(FWorkingEvents[i].E);
  }
}

// ---------------------------------------------------------------- moves

void THtDocument::OnMouseMove(int X, int Y, TShiftState State)
{
  if (!Flags.Has(efDrawn)) return;
  try {
    HandleMouseMove(X, Y, State);
  } catch (const std::exception&) {
    // The move is lost; the document stays usable.
  }
}

bool THtDocument::HoverMatters(const TElement& E) const
{
  return DefaultStyleSheet().PseudoClassMatters(pcHover, E.CSSElement()) ||
         Styles.PseudoClassMatters(pcHover, E.CSSElement());
}

void THtDocument::UpdateHoverStyle(TElement* E, bool Matters)
{
  if (!Changed || !E) return;
  // A hover change no rule can see restyles nothing: a subtree restyle per
  // move would cost as much as the whole document near its root.
  if (Matters) {
    if (E->IsText() && E->Parent()) E = E->Parent();
    E->UpdateStyle();
    TElement* Next = E->Next();
    while (Next && Next->IsText()) Next = Next->Next();
    if (Next) Next->UpdateStyle();
  }
  Changed = false;
}

bool THtDocument::MoveSelectionEnd(bool Start, bool ExcludeRoot)
{
  TElement* E = nullptr;
  int Pos = 0;
  if (TElement* T = Event.Target) {
    THtLineBlock* Res = nullptr;
    T->GetLineBlockAt(static_cast<float>(Event.PageX), static_cast<float>(Event.PageY), u"", u"", Res, false);
    if (Res && Res->IsText()) {
      Pos = static_cast<const TTextElement&>(*Res->E)
                .NearestSpace(static_cast<float>(Event.PageX), static_cast<float>(Event.PageY), *Res);
      E = Res->E;
    }
  }
  if (!E) {
    GetNearestElement(Event.PageX, Event.PageY, E, Pos);
    if (!E && ExcludeRoot && static_cast<float>(Event.PageY) >= 0.9f * *InnerHeight()) {
      E = LastDescendant(*this);
      Pos = E->LastChar();
    }
  }
  if (!E) return false;
  if (ExcludeRoot && Event.Target && (E->Tag() == u"html" || E->Tag() == u"body")) return false;
  if (Start)
    Selection->SetStart(E, Pos);
  else
    Selection->SetEnd(E, Pos);
  return true;
}

void THtDocument::HandleMouseMove(int X, int Y, TShiftState State)
{
  if (Changed) RecalcStyles();
  if (NeedFullRecalc || NeedRecalc) Recalc();
  if (!State.Has(ssLeft)) {
    SizingElement = nullptr;
    SizingHandle = 0;
    DragElement = nullptr;
  }
  Cursor = X < 0 || Y < 0 ? crDefault : DefaultCursor;
  const TPointF P = ViewporttoDocument({static_cast<float>(X), static_cast<float>(Y)});
  Event.ClientX = X, Event.ClientY = Y;
  Event.PageX = RoundEven(P.X), Event.PageY = RoundEven(P.Y);
  Event.PropagationStopped = false;
  Event.Target = nullptr;
  // A touch move extends the selection only while a handle is held.
  const bool Selecting = !(State.Has(ssTouch) && TouchMarkerTracking == tmNone);
  TElement* const OldEnd = Selection->EndElement();
  const int OldEndPos = Selection->EndPos;
  const bool MoveEnd = Selecting && EnableSelection && State.Has(ssLeft);
  if (MoveEnd) Selection->SetEndElement(nullptr);

  if (DragElement) {
    DragElementMoved(Event.PageX, Event.PageY, State);
  } else if (SizingElement && SizingElement->SizeTracking()) {
    TElement& E = *SizingElement;
    E.SizingMove(Event.PageX, Event.PageY);
    if (!E.IsReplacedElement()) Recalc();
    E.RunImmediateEvent(u"resize");
    Repaint();
    if (SizingHandle != 0) Cursor = HandleCursor(SizingHandle);
    if (Control && Control->Cursor() != Cursor) Control->SetCursor(Cursor);
    return;
  } else {
    MouseMove(Event.PageX, Event.PageY, State, false, 0);
    TElement* const Target = Event.Target;
    // Leave: from the old hover element up to the new target or an ancestor of it.
    TElement* Last = nullptr;
    bool Matters = false;
    if (HoverElement && HoverElement != Target) {
      for (TElement* E = HoverElement; E && E != Target && !(Target && Target->HasAsParent(E)); E = E->Parent()) {
        E->MouseLeave(Event.PageX, Event.PageY, State);
        Last = E;
        Matters = Matters || HoverMatters(*E);
      }
      UpdateHoverStyle(Last, Matters);
    }
    // Enter: from the target up to the root.
    Last = nullptr;
    Matters = false;
    for (TElement* E = Target; E; E = E->Parent()) {
      E->RunEvent(u"mousemove", State);
      if (!E->Style()->CurrentPC.Has(pcHover)) {
        E->MouseEnter(Event.PageX, Event.PageY, State);
        Last = E;
        Matters = Matters || HoverMatters(*E);
      }
      if ((Cursor == crDefault || Cursor == DefaultCursor) && E->Style()->Cursor() != ecAuto)
        Cursor = CSSCursorToCursor(E->Style()->Cursor());
    }
    UpdateHoverStyle(Last, Matters);
    HoverElement = Target;
    if (MoveEnd && MoveSelectionEnd(false, true) &&
        (Selection->EndElement() != OldEnd || Selection->EndPos != OldEndPos))
      NeedRepaint = true;
  }
  if (!SizingElement || !SizingElement->SizeTracking()) Changed = false;
  ProcessElementEvents();
  if (Changed) {
    if (CalcStyle(Styles)) {
      if (NeedRecalc) Recalc();
      Repaint();
    }
  } else {
    if (NeedFullRecalc || NeedRecalc) Recalc();
  }
  if (NeedRepaint) Repaint();
  if (Control && Control->Cursor() != Cursor) Control->SetCursor(Cursor);
}

// ---------------------------------------------------------------- presses and releases

void THtDocument::OnMouseDown(int X, int Y, bool Down, TShiftState Shift)
{
  Changed = false;
  bool Ignore = false;
  const TPointF P = ViewporttoDocument({static_cast<float>(X), static_cast<float>(Y)});
  Event.ClientX = X, Event.ClientY = Y;
  Event.PageX = RoundEven(P.X), Event.PageY = RoundEven(P.Y);
  Event.PropagationStopped = false;
  Event.Target = nullptr;
  if (Down) TouchMarkerTracking = tmNone;
  bool Moved = false;
  if (Down) {
    ClickOffsetX = FDocOffsetX, ClickOffsetY = FDocOffsetY;
  } else {
    Moved = std::fabs(FDocOffsetX - ClickOffsetX) > 5 || std::fabs(FDocOffsetY - ClickOffsetY) > 5;
  }
  if (Down && Shift.Has(ssLeft) && TouchEnabled) {
    bool Left = false;
    if (Selection->AtPoint(Event.PageX, Event.PageY, Left)) {
      if (Left != Selection->Inverted()) Selection->Invert();
      TouchMarkerTracking = Left ? tmLeft : tmRight;
      return;
    }
  }
  if (Down && Shift.Has(ssLeft) && !Shift.Has(ssShift) && !Shift.Has(ssTouch)) Selection->Clear();
  if (!Down) {
    if (TouchEnabled) {
      bool Left = false;
      if (TouchMarkerTracking != tmNone) {
        TouchMarkerTracking = tmNone;
        NeedRepaint = true;
      } else if (!Moved && !Shift.Has(ssDouble) && !Selection->AtPoint(Event.PageX, Event.PageY, Left)) {
        Selection->Clear();
      }
    }
    if (DragElement && DragElement->Flags.Has(efDragMoved)) {
      DragElement->EndDrag(Event.PageX, Event.PageY);
      if (!DragOverElements.empty()) {
        Event.Target = DragOverElements.front();
        for (TElement* E : DragOverElements) E->RunEvent(u"dragleave", Shift);
        DragOverElements.clear();
      }
      Ignore = true;
    }
    DragElement = nullptr;
    if (SizingElement) {
      TElement& E = *SizingElement;
      E.EndSizing();
      E.ApplyUserSize();
      if (OnElementResizeEnd) OnElementResizeEnd(&E);
      E.RunImmediateEvent(u"resizeend");
      SizingElement = nullptr;
      SizingHandle = 0;
      PendingUserWidth = PendingUserHeight = 0;
      NeedRecalc = NeedRepaint = true;
    }
  }
  if (Down) {
    OnMouseMove(X, Y, Shift);
    PressElement = Event.Target;
    if (SizingElement) {
      const TPointF C = SizingElement->DocumenttoClient(P);
      bool SizingIgnore = false;
      SizingElement->DoMouseDown(RoundEven(C.X), RoundEven(C.Y), true, SizingIgnore, Shift);
    }
  } else {
    Event.Target = std::exchange(PressElement, nullptr);
  }
  for (TElement* E = Event.Target; E; E = E->Parent()) E->DoMouseDown(Event.PageX, Event.PageY, Down, Ignore, Shift);
  ProcessElementEvents();
  if (Down && Shift.Has(ssLeft) && !Selection->StartElement() && EnableSelection && !SizingElement && !DragElement)
    MoveSelectionEnd(true, false);
  if (Changed) {
    if (CalcStyle(Styles)) {
      if (NeedRecalc) Recalc();
      Repaint();
    } else if (NeedRepaint) {
      Repaint();
    }
  } else if (NeedRepaint) {
    Repaint();
  }
}

// ---------------------------------------------------------------- the wheel

void THtDocument::OnMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos)
{
  const TPointF P = ViewporttoDocument({static_cast<float>(MousePos.X), static_cast<float>(MousePos.Y)});
  Event.PageX = static_cast<int>(RoundHalfAway(P.X));
  Event.PageY = static_cast<int>(RoundHalfAway(P.Y));
  Event.PropagationStopped = false;
  MouseWheel(Shift, WheelDelta, {Event.PageX, Event.PageY});
  ProcessElementEvents();
  if (NeedRepaint) Repaint();
}

// ---------------------------------------------------------------- dragging

void THtDocument::DragElementMoved(int X, int Y, TShiftState Shift)
{
  (void)X, (void)Y;
  TElement& Dragged = *DragElement;
  Dragged.DragMove(Event.PageX, Event.PageY, Shift);
  if (!Dragged.Flags.Has(efDragMoved) || !GetScriptAdapter()) return;
  const TPointF V = DocumenttoViewport({static_cast<float>(Event.PageX), static_cast<float>(Event.PageY)});
  const IHtNodeList Under = ElementsFromPoint(V.X, V.Y);
  TElement* Item = nullptr;
  for (int i = 0; i < Under->Count() && !Item; ++i) {
    auto* E = static_cast<TElement*>(Under->GetNode(i));
    if (E != &Dragged && !E->HasAsParent(&Dragged)) Item = E;
  }
  if (!Item) return;
  std::vector<TElement*> Over;
  for (TElement* E = Item; E; E = E->Parent()) Over.push_back(E);
  // Entered: the chain's elements not yet in the list, each with its
  // ancestors; the others stay over.
  for (TElement* E : Over) {
    const auto Found = std::find(DragOverElements.begin(), DragOverElements.end(), E);
    if (Found != DragOverElements.end()) {
      DragOverElements.erase(Found);
      continue;
    }
    Event.Target = E;
    E->RunEvent(u"dragenter", Shift);
  }
  // Left: what remains of the old list.
  if (!DragOverElements.empty()) {
    Event.Target = DragOverElements.front();
    for (TElement* E : DragOverElements) E->RunEvent(u"dragleave", Shift);
  }
  DragOverElements = std::move(Over);
}

// ---------------------------------------------------------------- elements that go

void THtDocument::ForgetMouseElement(const TElement& Element)
{
  const auto Living = [&](TElement* E) {
    while (E && (E == &Element || E->Flags.Has(efDestroying))) E = E->Parent();
    return E;
  };
  if (DragElement == &Element) DragElement = nullptr;
  if (HoverElement == &Element) HoverElement = Living(HoverElement);
  if (PressElement == &Element) PressElement = Living(PressElement);
  if (Event.Target == &Element) Event.Target = nullptr;
  std::erase(DragOverElements, &Element);
  {
    const std::lock_guard<std::recursive_mutex> Guard(EventsLock);
    for (std::vector<THtElementEvent>* List : {&FPendingEvents, &FWorkingEvents})
      for (THtElementEvent& Item : *List) {
        if (Item.E == &Element) Item.E = nullptr;
        if (Item.Target == &Element) Item.Target = nullptr;
      }
  }
  if (OnElementDeleted) OnElementDeleted(const_cast<TElement*>(&Element));
  NeedRecalc = true;
}

void THtDocument::ForgetElement(const TElement& Element)
{
  if (BodyElement == &Element) BodyElement = this;
  // A selection end that goes leaves no dangling reference; SaveSelection
  // keeps a selection across a change as absolute positions.
  if (Selection && (Selection->StartElement() == &Element || Selection->EndElement() == &Element))
    Selection->Clear();
  if (SizingElement == &Element) SizingElement = nullptr;
  if (FFootNoteSet.erase(&Element) != 0) std::erase(FFootNotes, &Element);
  if (CurrentSection == &Element) CurrentSection = nullptr;
  if (PageSection == &Element) PageSection = nullptr;
  DeleteElementAnimations(Element);
  ForgetMouseElement(Element);
}

}  // namespace html
