// Editing a table: inserting and deleting rows and columns. Every edit
// changes the element tree and the span attributes, so that serializing the
// document gives the edited table, and asks the document to recompute.
#include <algorithm>
#include <memory>
#include <vector>

#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "html/layout/htDocument.h"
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
  // finds, for every column, the nearest cell covering it.
  std::vector<bool> Covered(ColCount, false);
  if (NewRowIndex > 0) {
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
  EditDone(true);
  Document->Recalc();
  ElementChanged(this, 5, NewRowIndex);
}

void TTableElement::DeleteRow(int RowIndex)
{
  if (RowIndex < 0 || RowIndex >= RowCount) return;
  TTableRow& R = *Row(RowIndex);
  // Cells spanning down leave their own cells to the rows below.
  for (int i = 0; i < R.Count(); ++i)
    if (TTableCell* Cell = LaidOutCell(R.ChildAt(i)); Cell && Cell->RowSpan() > 1) ShrinkRowSpan(*Cell, 1);
  std::erase(Header, &R);
  std::erase(Body, &R);
  --RowCount;
  if (RowCount == 0) {
    ElementChanged(this, 6, RowIndex);
    TElement* Owner = Parent();
    EditDone(false);
    if (Owner) Owner->DeleteChild(this);  // the table goes with its last row
    return;
  }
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
  EditDone(true);
  ElementChanged(this, 6, RowIndex);
}

void TTableElement::ShrinkRowSpan(TTableCell& Cell, int Value)
{
  const int Span = Cell.RowSpan();
  const int First = Cell.Row();
  for (int k = First + Span - 1; k >= First + Value; --k) {
    TTableRow& R = *Row(k);
    std::unique_ptr<TElement> New = NewCell(*Document, u"td", u"\u00A0", &Cell);
    SetSpanAttribute(*New, u"colspan", Cell.ColSpan);
    TElement* Before = Cell.Col == 0 ? (R.Count() > 0 ? R.ChildAt(0) : nullptr) : nullptr;
    if (Cell.Col > 0)
      if (TElement* Left = R.Cells(Cell.Col - 1)) Before = static_cast<TElement*>(Left->NextSibling());
    PutBefore(std::move(New), R, Before);
  }
  SetSpanAttribute(Cell, u"rowspan", Value);
}

TElement* TTableElement::InsertCol(int NewColIndex, StringView CellContent, StringView AWidth)
{
  NewColIndex = std::clamp(NewColIndex, 0, static_cast<int>(ColCount));
  if (ColCount + 1 > kMaxTableColumns) throw qvx::Exception(u"Too many table columns");
  for (int k = 0; k < RowCount; ++k) {
    TTableRow& R = *Row(k);
    if (NewColIndex < 1) {
      TElement* First = R.Cells(0);
      PutBefore(NewCell(*Document, First ? First->Tag() : u"td", CellContent, First), R,
                   First ? First : (R.Count() > 0 ? R.ChildAt(0) : nullptr));
      continue;
    }
    TTableCell* A = LaidOutCell(R.Cells(NewColIndex - 1));
    if (!A) continue;
    if (A->ColSpan == 1 || A->Col + A->ColSpan <= NewColIndex) {
      PutBefore(NewCell(*Document, A->Tag(), CellContent, A), R, A->NextSibling());
    } else {
      ++A->ColSpan;
      SetSpanAttribute(*A, u"colspan", A->ColSpan);
    }
  }
  ++ColCount;
  // The column's descriptor.
  TElement* Desc = nullptr;
  if (NewColIndex < ColDescCount) {
    TElement* Next = ColDesc[static_cast<std::size_t>(NewColIndex)];
    std::unique_ptr<TElement> Col = Document->CreateElement(u"col");
    Desc = Col.get();
    PutBefore(std::move(Col), *Next->Parent(), Next);
    ColDesc.insert(ColDesc.begin() + NewColIndex, Desc);
    ++ColDescCount;
  } else {
    while (ColDescCount <= NewColIndex) {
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
  EditDone(true);
  Document->Recalc();
  ElementChanged(this, 3, NewColIndex);
  return Desc;
}

void TTableElement::DeleteCol(int ColIndex)
{
  if (ColIndex < 0 || ColIndex >= ColCount) return;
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
  EditDone(true);
  ElementChanged(this, 4, ColIndex);
}

}  // namespace html
