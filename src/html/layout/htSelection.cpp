// The document's selection: ends, cell mode, membership, absolute positions,
// keeping it across a relayout, touch handles and editing; and the text
// element's selected range, refreshed once per paint.
#include "html/layout/htSelection.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "html/layout/htDocument.h"
#include "html/layout/htImageElement.h"
#include "html/layout/htTable.h"
#include "html/layout/htTextElement.h"

namespace html {

namespace {

bool IsCellTag(const TElement& E) { return E.Tag() == u"td" || E.Tag() == u"th"; }

// E itself when it is a td or th, else its nearest such ancestor; nil for none.
TElement* CellOf(TElement* E)
{
  if (!E || IsCellTag(*E)) return E;
  return static_cast<TElement*>(E->UpTo({u"td", u"th"}));
}

// The last node of E's subtree.
const TElement& LastOf(const TElement& E) { return *static_cast<const TElement*>(const_cast<TElement&>(E).Last()); }

// E lies inside Outer (Outer's subtree, Outer included).
bool Inside(const TElement& E, const TElement& Outer)
{
  return &E == &Outer || E.HasAsParent(&Outer);
}

const TTextElement* AsText(const TElement* E) { return dynamic_cast<const TTextElement*>(E); }

// The nearest TTableCell of T at or above E; nil when there is none.
TTableCell* EnclosingCellOf(const TElement& E, const TTableElement& T)
{
  for (TElement* N = const_cast<TElement*>(&E); N; N = N->Parent())
    if (TTableCell* C = LaidOutCell(N); C && C->Table() == &T) return C;
  return nullptr;
}

bool InlineLevel(TDisplayStyle D) { return D == dsInline || D == dsInlineBlock; }

}  // namespace

// ---- ends ----

void TDocSelection::SetStartElement(TElement* Value)
{
  FStartElement = Value;
  UpdateCellMode();
}

void TDocSelection::SetEndElement(TElement* Value)
{
  FEndElement = Value;
  UpdateCellMode();
}

void TDocSelection::UpdateCellMode()
{
  if (!FStartElement || !FEndElement) {
    if (!FStartElement) CellMode = false;
    SingleTable = false;
    return;
  }
  TElement* S = CellOf(FStartElement);
  TElement* E = CellOf(FEndElement);
  TTableCell* SC = LaidOutCell(S);
  TTableCell* EC = LaidOutCell(E);
  if (SC && EC && SC != EC) {
    TTableElement* ST = SC->Table();
    TTableElement* ET = EC->Table();
    // An end in a table nested in the other end's table moves to its
    // enclosing cell.
    if (ST != ET && ST && ET && ST->HasAsParent(ET)) {
      if (TElement* Outer = CellOf(SC->Parent())) S = Outer;
    } else if (ST != ET && ST && ET && ET->HasAsParent(ST)) {
      if (TElement* Outer = CellOf(EC->Parent())) E = Outer;
    }
    CellMode = true;
    FStartElement = S;
    FEndElement = E;
    const TTableCell* S2 = LaidOutCell(S);
    const TTableCell* E2 = LaidOutCell(E);
    SingleTable = S2 && E2 && S2->Table() == E2->Table();
    StartPos = 0;
    EndPos = 1;
  } else if (S == E && S && CellMode) {
    FStartElement = FEndElement = S;
    SingleTable = true;
    StartPos = 0;
    EndPos = 1;
  } else {
    if (!S && !E) CellMode = false;
    SingleTable = false;
  }
  if (E && !S) {
    if (const TTableCell* C = LaidOutCell(E)) {
      const TElement* Next = C->NextCell();
      const TElement* Prev = C->PreviousCell();
      if ((Next && FullSelected(*Next)) || (Prev && FullSelected(*Prev))) CellMode = true;
    }
  }
}

bool TDocSelection::Empty() const
{
  if (!FStartElement || !FEndElement) return true;
  if (FStartElement != FEndElement) return false;
  // A single selected cell is a selection.
  if (CellMode && SingleTable) return false;
  return StartPos == EndPos;
}

bool TDocSelection::Inverted() const
{
  if (Empty()) return false;
  if (FStartElement->Index != FEndElement->Index) return FStartElement->Index > FEndElement->Index;
  return EndPos < StartPos;
}

void TDocSelection::Invert()
{
  std::swap(FStartElement, FEndElement);
  std::swap(StartPos, EndPos);
}

void TDocSelection::Clear()
{
  if (!Empty()) Document.NeedRepaint = true;
  FStartElement = FEndElement = nullptr;
  StartPos = EndPos = 0;
  CellMode = SingleTable = false;
}

void TDocSelection::SelectAll()
{
  TElement* Body = Document.BodyElement;
  TElement* First = Body->NextVisibleElement();
  TElement& Last = const_cast<TElement&>(LastOf(*Body));
  if (!First) return;
  FStartElement = First;
  StartPos = AsText(First) ? AsText(First)->FirstChar() : 0;
  FEndElement = &Last;
  EndPos = AsText(&Last) ? Last.LastChar() + 1 : 1;
  UpdateCellMode();
}

bool TDocSelection::AllSelected() const
{
  if (Empty()) return false;
  const TElement* Body = Document.BodyElement;
  return RealStartElement() == Body->NextVisibleElement() && RealStartPos() <= 1 &&
         RealEndElement() == &LastOf(*Body) && RealEndPos() >= RealEndElement()->LastChar();
}

// ---- membership ----

bool TDocSelection::InSelection(const TElement& E) const
{
  if (Empty()) return false;
  const TElement& RS = *RealStartElement();
  const TElement& RE = *RealEndElement();
  const TTableCell* C1 = LaidOutCell(const_cast<TElement*>(&RS));
  const TTableCell* C2 = LaidOutCell(const_cast<TElement*>(&RE));
  if (!(CellMode && SingleTable) || !C1 || !C2) {
    bool Result = RS.Index <= E.Index && E.Index <= RE.Index;
    if (Result && &E == &RS && E.IsReplacedElement()) Result = RealStartPos() != 1;
    if (Result && &E == &RE && AsText(&E)) Result = RealEndPos() >= AsText(&E)->FirstChar();
    if (!Result && CellMode && E.Index > RE.Index) Result = Inside(E, RE);
    return Result;
  }
  const TTableElement* T = C2->Table();
  if (!T) return false;
  const int Row1 = C1->Row(), Row2 = C2->Row();
  if (E.Tag() == u"col" && E.Parent() == T) return C1->Col <= E.TagIndex() && E.TagIndex() <= C2->Col;
  if ((E.Index < C1->Index || E.Index > C2->Index) && !Inside(E, *C2)) {
    if (&E != T) return false;
    return C1->Col == 0 && Row1 == 0 && Row2 + C2->RowSpan() == T->RowCount && T->ColCount == C2->Col + C2->ColSpan;
  }
  if (const auto* R = dynamic_cast<const TTableRow*>(&E); R && R->Table == T) return Row1 <= R->Row && R->Row <= Row2;
  const TTableCell* C = EnclosingCellOf(E, *T);
  if (!C) return false;
  return Row1 <= C->Row() && C->Row() <= Row2 && C1->Col <= C->Col && C->Col <= C2->Col + C2->ColSpan - 1;
}

bool TDocSelection::PartiallyInSelection(const TElement& E) const
{
  if (Empty()) return false;
  if (InSelection(E) || E.IsText()) return InSelection(E);
  if (CellMode) {
    const TElement* T = E.Tag() == u"table" ? &E : E.Tag() == u"col" ? static_cast<TElement*>(E.UpTo(u"table")) : nullptr;
    if (T) {
      const auto CellOfT = [T](TElement* End) {
        const TTableCell* C = LaidOutCell(End);
        return C && C->Table() == T;
      };
      if (CellOfT(FStartElement) || CellOfT(FEndElement)) return true;
    }
  }
  const double Last = LastOf(E).Index;
  const double S = RealStartElement()->Index, End = RealEndElement()->Index;
  return (S >= E.Index && S <= Last) || (End > E.Index && End <= Last);
}

bool TDocSelection::FullSelected(const TElement& E) const
{
  if (Empty()) return false;
  const TElement& RS = *RealStartElement();
  const TElement& RE = *RealEndElement();
  if (&E == &RE && dynamic_cast<const TImageElement*>(&E)) return true;
  if (CellMode) {
    if (SingleTable) return InSelection(E);
    if (const auto* T = dynamic_cast<const TTableElement*>(&E)) {
      const TTableCell* C1 = LaidOutCell(const_cast<TElement*>(&RS));
      if (C1 && C1->Table() == T && C1->Col == 0 && C1->Row() == 0 && (!Inside(RE, E) || &RE == T->LastCell()))
        return true;
    }
    return (RS.Index <= E.Index && E.Index <= RE.Index) || (E.Index > RE.Index && Inside(E, RE));
  }
  if (const TTextElement* T = AsText(&E)) {
    return (E.Index > RS.Index || (&E == &RS && T->FirstChar() >= RealStartPos())) &&
           (RE.Index > E.Index || (&E == &RE && T->LastChar() < RealEndPos()));
  }
  double First = RS.Index;
  // A selection that begins at the very start of a text counts its plain
  // wrappers (a b in a span in a p) as selected from their start.
  const TTextElement* ST = AsText(&RS);
  const TElement* P = RS.Parent();
  if (ST && Inside(RS, E) && P && P->FirstNonEmptyChild() == &RS && RealStartPos() <= ST->FirstChar()) {
    const TElement* Node = P;
    const auto Wrapper = [](const TElement& W) {
      const StringView Tag = W.Tag();
      return (Tag == u"b" || Tag == u"i" || Tag == u"u" || Tag == u"s" || Tag == u"span" || Tag == u"li" ||
              Tag == u"a") &&
             W.Count() == 1;
    };
    while (Node != &E && Node->Parent() && Wrapper(*Node->Parent())) Node = Node->Parent();
    const StringView Tag = E.Tag();
    const bool Plain = Tag == u"b" || Tag == u"i" || Tag == u"u" || Tag == u"s" || Tag == u"a" || Tag == u"span" ||
                       Tag == u"li" || Tag == u"p" || Tag == u"blockquote" || Tag == u"div";
    const bool FirstChild = Node->Parent() == &E && E.FirstNonEmptyChild() == Node &&
                            (CellMode || (Node->Tag() != u"td" && Node->Tag() != u"tr"));
    if ((Node == &E && Plain) || FirstChild) First = E.Index;
  }
  const TElement& Last = LastOf(E);
  return E.Index >= First &&
         (Last.Index < RE.Index || (Last.Index == RE.Index && RE.LastChar() < RealEndPos()));
}

// ---- absolute positions ----

int TDocSelection::AbsoluteStart() const
{
  if (Empty()) return 0;
  const TElement& E = *RealStartElement();
  const TTextElement* T = AsText(&E);
  return E.AbsoluteLinePosition() + (T ? T->VisibleCharIndex(RealStartPos()) : RealStartPos());
}

int TDocSelection::AbsoluteEnd() const
{
  if (Empty()) return 0;
  const TElement& E = *RealEndElement();
  const TTextElement* T = AsText(&E);
  return E.AbsoluteLinePosition() + (T ? T->VisibleCharIndex(RealEndPos()) : RealEndPos());
}

TElement* TDocSelection::ElementAtAbsolute(int& Value, int& Rest, bool ForEnd) const
{
  TElement* Last = nullptr;
  for (TElement* E = &Document; E; E = E->NextElement()) {
    Last = E;
    Rest = Value - E->AbsolutePositionDelta();
    if (Rest < 0 || (!CellMode && (ForEnd ? Rest <= 1 : Rest == 0))) return E;
    Value = Rest;
  }
  Value = -1;
  return Last;
}

void TDocSelection::SetAbsoluteStart(int Value)
{
  int Rest = 0;
  TElement* E = ElementAtAbsolute(Value, Rest, false);
  if (Value < 0) return;
  FStartElement = E;
  if (const TTextElement* T = AsText(E))
    StartPos = std::max(T->CharIndexOfVisibleOffset(Value), T->FirstChar());
  else
    StartPos = Value;
  UpdateCellMode();
}

void TDocSelection::SetAbsoluteEnd(int Value)
{
  int Rest = 0;
  TElement* E = ElementAtAbsolute(Value, Rest, true);
  if (!E) return;
  FEndElement = E;
  if (Value < 0)
    EndPos = E->LastChar();
  else if (const TTextElement* T = AsText(E))
    EndPos = T->CharIndexOfVisibleOffset(Value);
  else
    EndPos = std::abs(Rest);
  UpdateCellMode();
}

void TDocSelection::SaveSelection()
{
  SavedCellMode = CellMode;
  if (Empty()) {
    SavedStart = SavedEnd = -1;
    return;
  }
  if (CellMode) {
    const auto Position = [](const TElement& E) {
      const TElement* L = E.NextLineElement();
      return (L && Inside(*L, E) ? *L : E).AbsoluteLinePosition();
    };
    SavedStart = Position(*FStartElement);
    SavedEnd = Position(*FEndElement);
    return;
  }
  SavedStart = AbsoluteStart();
  SavedEnd = AbsoluteEnd();
}

void TDocSelection::RestoreSelection()
{
  if (SavedStart < 0) {
    Clear();
    return;
  }
  CellMode = SingleTable = false;
  SetAbsoluteStart(SavedStart);
  SetAbsoluteEnd(SavedEnd);
  if (!SavedCellMode || !FStartElement || !FEndElement) return;
  TElement* S = CellOf(FStartElement);
  TElement* E = CellOf(FEndElement);
  if (S) FStartElement = S;
  if (E) FEndElement = E;
  CellMode = IsCellTag(*FStartElement) && IsCellTag(*FEndElement);
}

// ---- touch handles and editing ----

bool TDocSelection::AtPoint(int X, int Y, bool& Left) const
{
  if (Empty()) return false;
  const float Scale = Document.Surface->Scene.Scale;
  const long T = std::lround(30 / std::sqrt(Scale > 0 ? Scale : 1.0f));
  const long LX = std::lround(LeftPoint.X), LY = std::lround(LeftPoint.Y);
  const long RX = std::lround(RightPoint.X), RY = std::lround(RightPoint.Y);
  if (X >= LX && X <= RX && LY == RY) {
    if (std::labs(Y - LY) > T) return false;
    Left = RX - X > X - LX;
    return true;
  }
  const auto Near = [&](long HX, long HY) { return std::labs(X - HX) <= T && std::labs(Y - HY) <= T; };
  if (Near(RX, RY)) {
    Left = false;
    return true;
  }
  if (Near(LX, LY)) {
    Left = true;
    return true;
  }
  return false;
}

void TDocSelection::SetText(const String& Value)
{
  if (CellMode || Empty()) return;
  if (Inverted()) Invert();
  if (EndPos == 0 && FEndElement->PreviousLineElement() == FStartElement) {
    FEndElement = FStartElement;
    EndPos = FStartElement->LastChar() + 1;
  }
  auto* T = dynamic_cast<TTextElement*>(FStartElement);
  if (FStartElement != FEndElement || !T) return;
  String S = T->Content();
  const auto From = static_cast<std::size_t>(std::clamp(StartPos - 1, 0, static_cast<int>(S.size())));
  const auto Length = static_cast<std::size_t>(std::max(EndPos - StartPos, 0));
  S.erase(From, Length);
  S.insert(From, Value);
  T->SetAndPrepareContent(std::move(S));
  Document.NeedRecalc = true;
  Document.Repaint();
}

// ---- queries ----

TElement* TDocSelection::TopCell() const
{
  if (Empty()) return nullptr;
  TElement* S = CellOf(FStartElement);
  return S && S == CellOf(FEndElement) ? S : nullptr;
}

TElement* TDocSelection::TopElement() const
{
  if (Empty()) return &Document;
  TElement* E = RealStartElement();
  if (E->IsText()) E = E->Parent();
  while (E && !Inside(*RealEndElement(), *E)) E = E->Parent();
  while (E && E->Parent() && InlineLevel(E->Style()->FDisplay) && E->Count() == 1) E = E->Parent();
  while (E && (E->Style()->FDisplay == dsTableRow || E->Style()->FDisplay == dsTableRowGroup)) E = E->Parent();
  return E ? E : &Document;
}

TTableElement* TDocSelection::SelectedTable() const
{
  if (!CellMode || !SingleTable) return nullptr;
  const TTableCell* C = LaidOutCell(FStartElement);
  return C ? C->Table() : nullptr;
}

int TDocSelection::SelectedRows() const
{
  if (!SelectedTable()) return 0;
  return LaidOutCell(RealEndElement())->Row() - LaidOutCell(RealStartElement())->Row() + 1;
}

int TDocSelection::SelectedCols() const
{
  if (!SelectedTable()) return 0;
  if (FStartElement == FEndElement) return 1;
  const TTableCell* S = LaidOutCell(RealStartElement());
  const TTableCell* E = LaidOutCell(RealEndElement());
  return E->Col + E->ColSpan - S->Col;
}

// ---- the text element's selected range ----

void TTextElement::GetSelectionRange()
{
  const TDocSelection& Sel = *Document->Selection;
  if (!Sel.InSelection(*this)) {
    TextFlags.Exclude(tfInSelection);
    return;
  }
  TextFlags.Include(tfInSelection);
  SelStart = 1;
  SelEnd = static_cast<int>(Text.size());
  // The stored ends: a backwards selection starts after its end.
  if (!Sel.Inverted()) {
    if (Sel.StartElement() == this) SelStart = Sel.StartPos;
    if (Sel.EndElement() == this) SelEnd = Sel.EndPos - 1;
  } else {
    if (Sel.StartElement() == this) SelEnd = Sel.StartPos - 1;
    if (Sel.EndElement() == this) SelStart = Sel.EndPos;
  }
}

void TElement::UpdateControls()
{
  for (int i = 0; i < Count(); ++i)
    if (TElement& C = *ChildAt(i); C.Style() && C.Style()->FDisplay != dsNone) C.UpdateControls();
}

void TTextElement::UpdateControls()
{
  const TDocSelection& Sel = *Document->Selection;
  if (Document->EnableSelection && Sel.StartElement() && Sel.EndElement())
    GetSelectionRange();
  else
    TextFlags.Exclude(tfInSelection);
}

}  // namespace html
