// The document's selection: ends, cell mode, membership, absolute positions,
// keeping it across a relayout, touch handles and editing; and the text
// element's selected range, refreshed once per paint.
#include "html/layout/htSelection.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "Common/xUnicode.h"

#include "html/layout/htDocument.h"
#include "html/layout/htImageElement.h"
#include "html/layout/htLayoutRules.h"
#include "html/layout/htOverflowData.h"
#include "html/layout/htTable.h"
#include "html/layout/htTextElement.h"
#include "html/layout/htWord.h"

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

bool Inside(const TElement& E, const TElement& Outer) { return &E == &Outer || E.HasAsParent(&Outer); }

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

void TDocSelection::SetStart(TElement* Value, int Pos)
{
  StartPos = Pos;
  SetStartElement(Value);
}

void TDocSelection::SetEnd(TElement* Value, int Pos)
{
  EndPos = Pos;
  SetEndElement(Value);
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
  const bool Selected = InSelection(E);
  if (Selected || E.IsText()) return Selected;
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

void TDocSelection::ShrinktoText()
{
  if (CellMode || Empty()) return;
  if (Inverted()) Invert();
  TElement* Body = Document.BodyElement;
  if (FStartElement == Body && FEndElement == Body) {
    FEndElement = &const_cast<TElement&>(LastOf(*Body));
    EndPos = FEndElement->LastChar() + 1;
  }
  if (AsText(FStartElement) && FStartElement != FEndElement && StartPos > FStartElement->LastChar()) {
    TElement* Next = FStartElement->NextLineElement();
    if (Next && Next->ContainerElement() == FStartElement->ContainerElement()) {
      FStartElement = Next;
      StartPos = 1;
    }
  }
  while (FStartElement != FEndElement && !FStartElement->IsLineElement()) {
    TElement* Next = FStartElement->NextElement();
    if (!Next) break;
    FStartElement = Next;
    StartPos = 1;
  }
  if (!FEndElement->IsLineElement()) {
    while (FEndElement != FStartElement && !FEndElement->IsLineElement()) {
      TElement* Previous = FEndElement->PreviousElement();
      if (!Previous) break;
      FEndElement = Previous;
    }
    EndPos = FEndElement->LastChar() + 1;
  }
  UpdateCellMode();
}

// ---- queries ----

TElement* TDocSelection::FirstCell() const
{
  if (Empty()) return nullptr;
  TElement* End = RealEndElement();
  for (TElement* E = RealStartElement(); E && E != End; E = E->NextElement())
    if (LaidOutCell(E)) return E;
  return LaidOutCell(End) ? End : nullptr;
}

TElement* TDocSelection::LastCell() const
{
  TElement* Cell = FirstCell();
  if (!Cell) return nullptr;
  const double End = RealEndElement()->Index;
  while (Cell->Index < End) {
    TElement* Next = LaidOutCell(Cell)->NextCell();
    if (!Next || Next->Index > End) break;
    Cell = Next;
  }
  return Cell;
}

TElement* TDocSelection::LastSelected() const
{
  if (Empty()) return nullptr;
  TElement* E = RealEndElement();
  if (const TTextElement* T = AsText(E); T && RealEndPos() <= T->FirstChar()) {
    if (TElement* Previous = E->PreviousLineElement()) return Previous;
  }
  return E;
}

bool TDocSelection::IsTopSelectedCell(const TElement& E) const
{
  const TTableCell* C = LaidOutCell(const_cast<TElement*>(&E));
  if (!CellMode || !C || Empty()) return false;
  const TTableCell* S = LaidOutCell(FStartElement);
  const TTableCell* End = LaidOutCell(FEndElement);
  const TTableElement* ST = S ? S->Table() : nullptr;
  const TTableElement* ET = End ? End->Table() : nullptr;
  if (C->Table() == ST || C->Table() == ET) return true;
  return !(ST && Inside(E, *ST)) && !(ET && Inside(E, *ET));
}

int TDocSelection::SelectedFontCount() const
{
  if (Empty()) return 0;
  std::vector<String> Names;
  const double End = RealEndElement()->Index;
  for (const TElement* E = RealStartElement(); E && E->Index <= End; E = E->NextElement()) {
    const TTextElement* T = AsText(E);
    if (!T || !T->Font) continue;
    String Name = qvx::AsciiUpper(T->Font->RealName);
    if (std::find(Names.begin(), Names.end(), Name) == Names.end()) Names.push_back(std::move(Name));
  }
  return static_cast<int>(Names.size());
}

int TDocSelection::VisibleLength() const
{
  if (Empty()) return 0;
  const TElement* S = RealStartElement();
  const TElement* E = RealEndElement();
  const TTextElement* ST = AsText(S);
  const TTextElement* ET = AsText(E);
  const THtLineBlock* First = ST ? ST->CharBlock(RealStartPos()) : S->FirstRun();
  const THtLineBlock* Last = ET ? ET->CharBlock(RealEndPos()) : E->FirstRun();
  if (!First || !Last) return 0;
  int Length = ST ? First->Start + First->Count - RealStartPos() : S->IsReplacedElement() ? 1 : 0;
  if (First == Last) return Length;
  for (const THtLineBlock* B = First->NextVisible(); B && B != Last; B = B->NextVisible()) Length += B->VisibleLength();
  return Length + (ET ? RealEndPos() - Last->Start : 1);
}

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

// ---- words and paragraphs ----

namespace {

bool IsWordDelimiter(char16_t c)
{
  static constexpr StringView kDelimiters = u"\t\n\r \u00A0+-,.:;/\\=[]()!~<>\"|?\u2026*";
  return kDelimiters.find(c) != StringView::npos;
}

bool IsBlankChar(char16_t c) { return c == u'\t' || c == u' ' || c == 0x00A0; }

// The character at a 1-based position of the run's element text; 0 outside.
char16_t CharOf(const THtLineBlock& B, int Pos)
{
  const TTextElement* T = AsText(B.E);
  if (!T || Pos < 1 || static_cast<std::size_t>(Pos) > T->Text.size()) return 0;
  return T->Text[static_cast<std::size_t>(Pos - 1)];
}

// The text run of the same line that a word goes on into, past the edges of
// inline elements (a bold part inside a word keeps it one word); nil when
// the word ends here.
const THtLineBlock* NextWordRun(const THtLineBlock& From, bool Forward)
{
  const THtLineBlock* B = Forward ? From.Next() : From.Previous();
  while (B && IsInlineMarker(*B)) B = Forward ? B->Next() : B->Previous();
  return B && B->IsText() && !B->IsLineBreak() && B->SameLine(From) ? B : nullptr;
}

}  // namespace

void THtLineBlock::SelectWordAt(int CharPos, bool Left, bool Right)
{
  TDocSelection& Sel = *E->Document->Selection;
  const THtLineBlock* B = this;
  // Past the run: the word of the next run of the container.
  while (CharPos > B->LastChar() || B->Count == 0) {
    if (!Left || !Right) return;
    const THtLineBlock* Next = B->Next();
    if (!Next || Next->IsLineBreak() || !Next->SameBlock(*B)) return;
    B = Next;
    CharPos = B->Start;
  }
  if (Left && Right) {
    if (IsBlankChar(CharOf(*B, CharPos))) return;
    const THtLineBlock* Previous = B->Previous();
    if (CharPos > B->Start && IsBlankChar(CharOf(*B, CharPos - 1))) {
      Sel.SetStart(B->E, CharPos);
      Left = false;
    } else if (CharPos == B->Start && (!Previous || Previous->IsLineBreak() || !Previous->SameBlock(*B))) {
      Sel.SetStart(B->E, B->Start);
      Left = false;
    }
  }
  if (Left) {
    const THtLineBlock* L = B;
    int i = CharPos;
    for (;;) {
      while (i >= L->Start && !IsWordDelimiter(CharOf(*L, i))) --i;
      if (i >= L->Start) {
        Sel.SetStart(L->E, i + 1);
        break;
      }
      const THtLineBlock* Previous = NextWordRun(*L, false);
      if (!Previous) {
        Sel.SetStart(L->E, L->Start);
        break;
      }
      L = Previous;
      i = L->LastChar();
    }
  }
  if (Right) {
    const THtLineBlock* R = B;
    int i = CharPos;
    for (;;) {
      while (i <= R->LastChar() && !IsWordDelimiter(CharOf(*R, i))) ++i;
      if (i <= R->LastChar()) {
        Sel.SetEnd(R->E, i);
        break;
      }
      const THtLineBlock* Next = NextWordRun(*R, true);
      if (!Next) {
        Sel.SetEnd(R->E, R->LastChar() + 1);
        break;
      }
      R = Next;
      i = R->Start;
    }
    if (auto* T = dynamic_cast<TTextElement*>(Sel.EndElement())) T->GetSelectionRange();
  }
}

void TTextElement::SelectWordAt(int CharPos)
{
  const int P = std::clamp(CharPos, FirstChar(), LastChar());
  if (P < 1) return;
  if (THtLineBlock* B = CharBlock(P)) B->SelectWordAt(P, true, true);
}

// A word member, kept with the selection it sets.
void THtWord::Select() const
{
  TDocSelection& Sel = *StartBlock->E->Document->Selection;
  Sel.SetStart(StartBlock->E, StartBlock->Start);
  Sel.SetEnd(EndBlock->E, EndBlock->LastChar() + 1);
}

String TTextElement::GetWordAt(int CharPos) const
{
  THtLineBlock* B = CharBlock(CharPos);
  THtWord W;
  return B && GetWord(*B, W) ? W.Text() : String();
}

void TTextElement::ReplaceWordAt(int CharPos, const String& NewWord)
{
  SelectWordAt(CharPos);
  TDocSelection& Sel = *Document->Selection;
  Sel.SetText(NewWord);
  Sel.Clear();
}

void TTextElement::SelectPara()
{
  auto* A = static_cast<TElement*>(
      UpTo({u"td", u"th", u"p", u"li", u"h1", u"h2", u"h3", u"h4", u"h5", u"pre", u"dd", u"dt", u"blockquote"}));
  if (!A) return;
  TElement* First = A->NextLineElement();
  if (!First || !Inside(*First, *A)) return;
  TElement* Last = First;
  for (TElement* N = Last->NextLineElement(); N && Inside(*N, *A); N = N->NextLineElement()) Last = N;
  TDocSelection& Sel = *Document->Selection;
  Sel.SetStart(First, 1);
  Sel.SetEnd(Last, AsText(Last) ? Last->LastChar() + 1 : 1);
}

void TElement::UpdateControls()
{
  if (OverflowData) OverflowData->Updatepos();
  // Only the way down to the boxes that have scroll bars or controls, so that a paint
  // costs what it draws; text refreshes its selection as it is drawn.
  for (int i = 0; i < Count(); ++i)
    if (TElement& C = *ChildAt(i);
        (C.Flags.Has(efHasOverflow) || C.Flags.Has(efHasControls)) && C.Style() && C.Style()->FDisplay != dsNone)
      C.UpdateControls();
}

void TTextElement::RefreshSelectionRange()
{
  // A paged document keeps the ranges of the last screen paint.
  if (Document->Paged) return;
  const TDocSelection& Sel = *Document->Selection;
  if (Document->EnableSelection && Sel.StartElement() && Sel.EndElement())
    GetSelectionRange();
  else
    TextFlags.Exclude(tfInSelection);
}

}  // namespace html
