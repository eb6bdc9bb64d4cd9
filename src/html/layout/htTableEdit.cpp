// Editing a table: inserting and deleting rows and columns, merging and
// splitting cells through their spans. Every edit changes the element tree
// and the span attributes, so that serializing the document gives the
// edited table, and asks the document to recompute.
#include <algorithm>
#include <memory>
#include <span>
#include <vector>

#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "html/css/htCSSSection.h"
#include "html/css/htCSSStyleSheet.h"
#include "html/layout/htDocument.h"
#include "html/layout/htTextElement.h"
#include "html/layout/htTable.h"

namespace html {

void PutBefore(std::unique_ptr<TElement> Node, TElement& Parent, THtNode* Before)
{
  if (Before)
    Parent.InsertBefore(*static_cast<TElement*>(Before), std::move(Node));
  else
    Parent.Add(std::move(Node));
}

namespace {

void SetSpanAttribute(TElement& E, StringView Name, int Value)
{
  if (Value <= 1) {
    if (THtAttributes* A = E.Attributes()) A->ClearAttr(Name);
  } else {
    E.SetAttribute(Name, qvx::IntToStr(Value));
  }
}

// A new cell of Tag with the text, and the model's own inline style when given.
std::unique_ptr<TElement> NewCell(THtDocument& Document, StringView Tag, StringView Text, const TElement* Model)
{
  std::unique_ptr<TElement> Cell = Document.CreateElement(Tag);
  if (Model)
    if (const String Style = Model->GetAttribute(u"style"); !Style.empty()) Cell->SetAttribute(u"style", Style);
  Cell->AddNode(Document.CreateTextNode(Text));
  return Cell;
}

// Where a new cell of row R goes to start at column Col or after it: before
// the first of the row's cells that starts there or further right.
THtNode* CellSlot(const TTableRow& R, int Col)
{
  for (int i = 0; i < R.Count(); ++i)
    if (TTableCell* Cell = LaidOutCell(R.ChildAt(i)); Cell && Cell->Col >= Col) return Cell;
  return nullptr;
}

// The last text of the cell's subtree; nil without one.
TTextElement* LastText(TElement& Cell)
{
  for (THtNode* N = Cell.Last(); N && N != &Cell; N = N->PreviousNode())
    if (auto* Text = dynamic_cast<TTextElement*>(N)) return Text;
  return nullptr;
}

// Into: a line break, then the children of the merged cell, which goes.
void Merge(TTableCell& Into, TTableCell& Merged)
{
  Into.Add(Into.Document->CreateElement(u"br"));
  std::vector<TElement*> Children;
  for (int i = 0; i < Merged.Count(); ++i) Children.push_back(Merged.ChildAt(i));
  MoveToEnd(Children, Into);
  Merged.Parent()->DeleteChild(&Merged);
}

constexpr StringView kRightBorder[] = {u"border-right", u"border-right-width", u"border-right-color",
                                       u"border-right-style"};
constexpr StringView kBottomBorder[] = {u"border-bottom", u"border-bottom-width", u"border-bottom-color",
                                        u"border-bottom-style"};

}  // namespace

void TTableElement::EditDone(bool Restyle)
{
  Document->RecalcIndexes();
  if (Restyle) Document->RecalcStyles();
  Document->Changed = true;
  Document->NeedRecalc = true;
  Document->NeedRepaint = true;
}

void TTableElement::InsertRow(int NewRowIndex, StringView CellContent)
{
  NewRowIndex = PlaceRow(NewRowIndex, CellContent);
  EditDone(true);
  Document->Recalc();
  ElementChanged(this, 5, NewRowIndex);
}

int TTableElement::PlaceRow(int NewRowIndex, StringView CellContent)
{
  NewRowIndex = std::clamp(NewRowIndex, 0, RowCount);
  std::unique_ptr<TElement> Owned = Document->CreateElement(u"tr");
  auto& R = dynamic_cast<TTableRow&>(*Owned);
  R.Table = this;
  const int Headers = HeaderCount();
  if (NewRowIndex == 0) {
    if (RowCount > 0)
      PutBefore(std::move(Owned), *Row(0)->Parent(), Row(0));
    else
      PutBefore(std::move(Owned), *this, nullptr);
    if (Headers > 0)
      Header.insert(Header.begin(), &R);
    else
      Body.insert(Body.begin(), &R);
  } else {
    TTableRow& Previous = *Row(NewRowIndex - 1);
    PutBefore(std::move(Owned), *Previous.Parent(), Previous.NextSibling());
    if (NewRowIndex < Headers)
      Header.insert(Header.begin() + NewRowIndex, &R);
    else
      Body.insert(Body.begin() + (NewRowIndex - Headers), &R);
  }

  // Columns a cell from above spans into the new row: that cell grows by
  // one row, once however many columns it covers. One walk up the rows
  // finds, for every column, the nearest cell covering it. A row after the
  // last is inside no span (spans end at the last row), so rows added at
  // the end walk nothing, and need no grid built for the rows added before.
  std::vector<bool> Covered(ColCount, false);
  if (NewRowIndex > 0 && NewRowIndex < RowCount) {
    std::vector<bool> Open(ColCount, true);
    int Left = ColCount;
    for (int k = NewRowIndex - 1; k >= 0 && Left > 0; --k) {
      TTableRow& Above = *Row(k);
      for (int i = 0; i < Above.Count(); ++i) {
        TTableCell* Cell = LaidOutCell(Above.ChildAt(i));
        if (!Cell) continue;
        bool Reaches = false, Found = false;
        for (int c = Cell->Col; c < Cell->Col + Cell->ColSpan && c < ColCount; ++c)
          if (Open[c]) {
            Open[c] = false, --Left, Found = true;
            Reaches = NewRowIndex - k < Cell->RowSpan();
            Covered[c] = Reaches;
          }
        if (Found && Reaches) SetSpanAttribute(*Cell, u"rowspan", Cell->RowSpan() + 1);
      }
    }
  }
  for (int c = 0; c < ColCount; ++c)
    if (!Covered[c]) R.AddNode(NewCell(*Document, u"td", CellContent, nullptr));
  ++RowCount;
  return NewRowIndex;
}

void TTableElement::DeleteRow(int RowIndex)
{
  if (RowIndex < 0 || RowIndex >= RowCount) return;
  RemoveRow(RowIndex);
  if (RowCount == 0) {
    ElementChanged(this, 6, RowIndex);
    TElement* Owner = Parent();
    EditDone(false);
    if (Owner) Owner->DeleteChild(this);  // the table goes with its last row
    return;
  }
  EditDone(true);
  ElementChanged(this, 6, RowIndex);
}

void TTableElement::RemoveRow(int RowIndex)
{
  TTableRow& R = *Row(RowIndex);
  // Cells spanning down leave their own cells to the rows below.
  for (int i = 0; i < R.Count(); ++i)
    if (TTableCell* Cell = LaidOutCell(R.ChildAt(i)); Cell && Cell->RowSpan() > 1) ShrinkRowSpan(*Cell, 1);
  std::erase(Header, &R);
  std::erase(Body, &R);
  --RowCount;
  if (RowCount == 0) return;  // the row goes with the table
  R.Parent()->DeleteChild(&R);
  // Cells from above whose span reached the deleted row lose one row.
  for (int k = 0; k < RowIndex; ++k) {
    TTableRow& Above = *Row(k);
    for (int i = 0; i < Above.Count(); ++i)
      if (TTableCell* Cell = LaidOutCell(Above.ChildAt(i))) {
        const int Span = IntAttribute(*Cell, u"rowspan", 1);
        if (Span > 1 && Span >= RowIndex - k + 1) SetSpanAttribute(*Cell, u"rowspan", Span - 1);
      }
  }
}

void TTableElement::ShrinkRowSpan(TTableCell& Cell, int Value)
{
  const int Span = Cell.RowSpan();
  const int First = Cell.Row();
  for (int k = First + Span - 1; k >= First + Value; --k) {
    TTableRow& R = *Row(k);
    std::unique_ptr<TElement> New = NewCell(*Document, u"td", u"\u00A0", &Cell);
    SetSpanAttribute(*New, u"colspan", Cell.ColSpan);
    PutBefore(std::move(New), R, CellSlot(R, Cell.Col));
  }
  SetSpanAttribute(Cell, u"rowspan", Value);
}

TElement* TTableElement::InsertCol(int NewColIndex, StringView CellContent, StringView AWidth)
{
  NewColIndex = std::clamp(NewColIndex, 0, static_cast<int>(ColCount));
  TElement* Desc = PlaceCols(NewColIndex, 1, CellContent, AWidth);
  EditDone(true);
  Document->Recalc();
  ElementChanged(this, 3, NewColIndex);
  return Desc;
}

TElement* TTableElement::PlaceCols(int NewColIndex, int Count, StringView CellContent, StringView AWidth)
{
  if (ColCount + Count > kMaxTableColumns) throw qvx::Exception(u"Too many table columns");
  // New cells are all alike, so Count of them go in at one place of each row.
  const auto PutCells = [&](TTableRow& R, StringView Tag, const TElement* Model, THtNode* Before) {
    for (int n = 0; n < Count; ++n) PutBefore(NewCell(*Document, Tag, CellContent, Model), R, Before);
  };
  for (int k = 0; k < RowCount; ++k) {
    TTableRow& R = *Row(k);
    if (NewColIndex < 1) {
      TElement* First = R.Cells(0);
      PutCells(R, First ? First->Tag() : u"td", First, First ? First : (R.Count() > 0 ? R.ChildAt(0) : nullptr));
      continue;
    }
    TTableCell* A = LaidOutCell(R.Cells(NewColIndex - 1));
    if (!A) continue;
    if (A->ColSpan == 1 || A->Col + A->ColSpan <= NewColIndex) {
      PutCells(R, A->Tag(), A, A->NextSibling());
    } else {
      A->ColSpan = static_cast<std::uint16_t>(A->ColSpan + Count);
      SetSpanAttribute(*A, u"colspan", A->ColSpan);
    }
  }
  ColCount = static_cast<std::uint16_t>(ColCount + Count);
  TElement* Desc = nullptr;
  for (int n = 0; n < Count; ++n) Desc = PlaceColDesc(NewColIndex + n, AWidth);
  return Desc;
}

TElement* TTableElement::PlaceColDesc(int Index, StringView AWidth)
{
  TElement* Desc = nullptr;
  if (Index < ColDescCount) {
    TElement* Next = ColDesc[static_cast<std::size_t>(Index)];
    std::unique_ptr<TElement> Col = Document->CreateElement(u"col");
    Desc = Col.get();
    PutBefore(std::move(Col), *Next->Parent(), Next);
    ColDesc.insert(ColDesc.begin() + Index, Desc);
    ++ColDescCount;
  } else {
    while (ColDescCount <= Index) {
      std::unique_ptr<TElement> Col = Document->CreateElement(u"col");
      TElement* Last = ColDesc.empty() ? nullptr : ColDesc.back();
      Desc = Col.get();
      if (Last)
        PutBefore(std::move(Col), *Last->Parent(), Last->NextSibling());
      else
        PutBefore(std::move(Col), *this, nullptr);
      ColDesc.push_back(Desc);
      ++ColDescCount;
    }
  }
  if (!AWidth.empty()) Desc->SetAttribute(u"width", AWidth);
  return Desc;
}

void TTableElement::DeleteCol(int ColIndex)
{
  if (ColIndex < 0 || ColIndex >= ColCount) return;
  RemoveCol(ColIndex);
  EditDone(true);
  ElementChanged(this, 4, ColIndex);
}

void TTableElement::RemoveCol(int ColIndex)
{
  for (int k = 0; k < RowCount; ++k) {
    TTableRow& R = *Row(k);
    TTableCell* Cell = LaidOutCell(R.Cells(ColIndex));
    if (!Cell) continue;
    if (Cell->Col < ColIndex || Cell->ColSpan > 1) {
      // A cell over several columns only gets narrower.
      --Cell->ColSpan;
      SetSpanAttribute(*Cell, u"colspan", Cell->ColSpan);
    } else {
      R.DeleteChild(Cell);
    }
  }
  --ColCount;
  if (ColIndex < static_cast<int>(ColDesc.size()))
    if (TElement* Desc = ColDesc[static_cast<std::size_t>(ColIndex)]) {
      const String Span = Desc->GetAttribute(u"span");
      int N = 0;
      if (Span.empty()) {
        Desc->Parent()->DeleteChild(Desc);
        std::erase(ColDesc, Desc);
        ColDescCount = static_cast<int>(ColDesc.size());
      } else {
        // A span that is no number is left as it is.
        if (qvx::TryStrToInt(qvx::Trim(Span), N)) SetSpanAttribute(*Desc, u"span", N - 1);
        ColDesc.erase(ColDesc.begin() + ColIndex);
        --ColDescCount;
      }
    }
  if (Columns && Columns->Count() > ColCount) Columns->Cols.resize(ColCount);
}


// ---------------------------------------------------------------- counts

// A grown count finishes the edit once for all the rows or columns added,
// and a shrunk one once for all those taken.
void TTableElement::SetRowCount(int Value)
{
  Value = std::max(Value, 0);
  const int From = RowCount;
  if (RowCount < Value) {
    while (RowCount < std::min(Value, kMaxTableRows)) PlaceRow(RowCount, u"\u00A0");
    EditDone(true);
    Document->Recalc();
    for (int k = From; k < RowCount; ++k) ElementChanged(this, 5, k);
    return;
  }
  while (RowCount > std::max(Value, 1)) {
    RemoveRow(RowCount - 1);
    ElementChanged(this, 6, RowCount);
  }
  // The last row takes the table with it: nothing may follow.
  if (Value == 0) return DeleteRow(0);
  if (RowCount < From) EditDone(true);
}

void TTableElement::SetColCount(int Value)
{
  Value = std::clamp(Value, 0, kMaxTableColumns);
  const int From = ColCount;
  if (ColCount < Value) {
    PlaceCols(ColCount, Value - ColCount, u"\u00A0", u"100");
    EditDone(true);
    Document->Recalc();
    for (int c = From; c < ColCount; ++c) ElementChanged(this, 3, c);
    return;
  }
  while (ColCount > Value) {
    RemoveCol(ColCount - 1);
    ElementChanged(this, 4, ColCount);
  }
  if (ColCount < From) EditDone(true);
}

TTableRow& TTableElement::AddRow()
{
  std::unique_ptr<TElement> Owned = Document->CreateElement(u"tr");
  auto& R = dynamic_cast<TTableRow&>(*Owned);
  R.Table = this;
  R.Row = RowCount;
  PutBefore(std::move(Owned), TBodies.empty() ? *this : *TBodies.back(), nullptr);
  Body.push_back(&R);
  ++RowCount;
  StyleChanged(true);
  return R;
}

TTableCell& TTableRow::AddCell(StringView CellHTML)
{
  auto& Cell = dynamic_cast<TTableCell&>(Add(Document->CreateElement(u"td")));
  Cell.SetInnerHTML(CellHTML);
  StyleChanged(true);
  return Cell;
}

void TTableElement::RemoveUnecessaryColspans()
{
  // The smallest and largest span of the cells starting in each column.
  std::vector<int> Least(ColCount, 9999), Most(ColCount, 1);
  const auto ForEachCell = [this](auto&& Do) {
    for (int k = 0; k < RowCount; ++k) {
      TTableRow& R = *Row(k);
      for (int i = 0; i < R.Count(); ++i)
        if (TTableCell* Cell = LaidOutCell(R.ChildAt(i)); Cell && Cell->Col < ColCount) Do(*Cell);
    }
  };
  ForEachCell([&](const TTableCell& Cell) {
    Least[Cell.Col] = std::min<int>(Least[Cell.Col], Cell.ColSpan);
    Most[Cell.Col] = std::max<int>(Most[Cell.Col], Cell.ColSpan);
  });
  const auto Unneeded = [&](std::size_t c) { return Least[c] == Most[c] && Most[c] > 1; };
  bool Changed = false;
  for (std::size_t c = 0; c < Least.size(); ++c) Changed = Changed || Unneeded(c);
  if (!Changed) return;
  ForEachCell([&](TTableCell& Cell) {
    if (Cell.Col >= Least.size() || !Unneeded(Cell.Col)) return;
    Cell.ColSpan = 1;
    SetSpanAttribute(Cell, u"colspan", 1);
  });
  // The restyle builds the grid anew, which counts the columns.
  EditDone(true);
}

// ---------------------------------------------------------------- spans

void TTableCell::CopyCSSProps(TTableCell& Target, std::span<const StringView> Names) const
{
  if (!SelfStyleSheet || SelfStyleSheet->Sections().empty()) return;
  const TCSSSection& Own = *SelfStyleSheet->Sections().front();
  for (const StringView Name : Names)
    if (const TCSSValue* Declared = Own.ItembyName(Name)) Target.AddCSS(CSSDeclarationToText(*Declared), true, 0);
}

void TTableCell::SetColSpan(int Value)
{
  TTableElement* T = Table();
  if (!T || !Document) return;
  // A span past kMaxColSpan would be cut when the document is read again.
  Value = std::min({Value, T->ColCount - Col, kMaxColSpan});
  if (Value <= 0 || Value == ColSpan) return;
  const int First = Row();
  const int Last = First + RowSpan() - 1;
  for (int r = First; r <= Last; ++r) {
    TTableRow& R = *T->Row(r);
    if (Value > ColSpan) {
      // The cells right of this one in the row, as many columns as it grows.
      int Need = Value - ColSpan;
      TTableCell* Next = LaidOutCell(static_cast<TElement*>(CellSlot(R, Col + ColSpan)));
      for (bool FirstTaken = true; Need > 0 && Next && Next->Col == Col + Value - Need; FirstTaken = false) {
        TTableCell& A = *Next;
        if (FirstTaken) A.CopyCSSProps(*this, kRightBorder);
        if (A.ColSpan > Need) {
          A.ColSpan = static_cast<std::uint16_t>(A.ColSpan - Need);
          SetSpanAttribute(A, u"colspan", A.ColSpan);
          break;
        }
        Need -= A.ColSpan;
        Next = A.NextRowCell();
        if (TTextElement* Text = LastText(*this)) Text->SetContent(Text->Text + u" ");
        Merge(*this, A);
      }
    } else {
      // The columns given up get cells of their own, right of this one; the
      // new cells are not in the grid yet, so the slot stays the same.
      THtNode* Slot = CellSlot(R, Col + 1);
      for (int n = Value; n < ColSpan; ++n) PutBefore(NewCell(*Document, Tag(), u"\u00A0", this), R, Slot);
    }
  }
  ColSpan = static_cast<std::uint16_t>(Value);
  SetSpanAttribute(*this, u"colspan", Value);
  T->EditDone(true);
  Document->Recalc();
}

void TTableCell::SetRowSpan(int Value)
{
  TTableElement* T = Table();
  if (!T || !Document) return;
  const int First = Row();
  Value = std::min(Value, T->RowCount - First);
  const int Span = RowSpan();
  if (Value <= 0 || Value == Span) return;
  if (Value < Span) {
    T->ShrinkRowSpan(*this, Value);
  } else if (Col == 0 && ColSpan >= T->ColCount) {
    // A cell over the whole width takes the rows in by deleting them.
    for (int n = 1; n < Value && First + 1 < T->RowCount; ++n) {
      T->RemoveRow(First + 1);
      T->ElementChanged(T, 6, First + 1);
    }
    Value = 1;
  } else if (!AbsorbRowsBelow(*T, First + Span, First + Value - 1)) {
    return;
  }
  SetSpanAttribute(*this, u"rowspan", Value);
  T->EditDone(true);
  Document->Recalc();
}

bool TTableCell::AbsorbRowsBelow(TTableElement& T, int FirstRow, int LastRow)
{
  // Every cell met going down must cover exactly this cell's columns.
  std::vector<TTableCell*> Taken;
  for (int r = FirstRow; r <= LastRow;) {
    TTableCell* A = LaidOutCell(T.Row(r)->Cells(Col));
    if (!A || A->Col != Col || A->ColSpan != ColSpan) return false;
    Taken.push_back(A);
    r += A->RowSpan();
  }
  if (TTableCell* Bottom = Taken.back(); Bottom->Row() + Bottom->RowSpan() - 1 == LastRow)
    Bottom->CopyCSSProps(*this, kBottomBorder);
  int Need = LastRow - FirstRow + 1;
  for (TTableCell* A : Taken) {
    const int Rows = A->RowSpan();
    if (Rows > Need) {
      // The rest of a taller cell starts below this one's new last row.
      TTableRow& Below = *T.Row(A->Row() + Need);
      SetSpanAttribute(*A, u"rowspan", Rows - Need);
      if (THtNode* Slot = CellSlot(Below, Col))
        Below.InsertBefore(*static_cast<TElement*>(Slot), *A);
      else
        Below.Add(*A);
      break;
    }
    Need -= Rows;
    Merge(*this, *A);
  }
  return true;
}

}  // namespace html
