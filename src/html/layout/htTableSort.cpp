// Reordering a table: sorting the body rows by a column (numbers and dates
// understood through cell classes), grouping them by a column under group
// rows and back, moving columns, and styling a column's data cells.
#include <algorithm>
#include <charconv>
#include <memory>
#include <optional>
#include <string>

#include <unicode/coll.h>
#include <unicode/locid.h>

#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "html/base/htDateParse.h"
#include "html/layout/htDocument.h"
#include "html/layout/htTable.h"

namespace html {

namespace {

bool HasClassToken(const TElement& E, StringView Class) { return const_cast<TElement&>(E).HasClass(Class); }
bool IsGroupRow(const TTableRow& R) { return HasClassToken(R, u"group"); }
bool IsTotalRow(const TTableRow& R) { return HasClassToken(R, u"total"); }

TElement* ChildWithTag(TElement& E, StringView Tag)
{
  for (int i = 0; i < E.Count(); ++i)
    if (E.ChildAt(i)->Tag() == Tag) return E.ChildAt(i);
  return nullptr;
}


// A cell taken out of sight while its column is the grouping column.
void HideCell(TElement& Cell)
{
  Cell.SetTag(u"desc");
  if (THtAttributes* A = Cell.Attributes()) A->ClearAttr(u"class");
  Cell.Style()->FDisplay = dsNone;
}

// The number in a "float" cell: all spaces removed ("1 000" is 1000).
std::optional<double> CellNumber(StringView Text)
{
  std::string Digits;
  for (const char16_t C : Text)
    if (C != u' ' && C != 0xA0) {
      if (C > 0x7F) return std::nullopt;
      Digits += static_cast<char>(C);
    }
  double Value = 0;
  const char* End = Digits.data() + Digits.size();
  const auto [Ptr, Error] = std::from_chars(Digits.data(), End, Value);
  if (Error != std::errc() || Ptr != End || Digits.empty()) return std::nullopt;
  return Value;
}

std::optional<double> CellDate(StringView Text)
{
  try {
    return static_cast<double>(ParseDateTimeStr(Text, u""));
  } catch (const qvx::Exception&) {
    return std::nullopt;
  }
}

// What a body row sorts by, read once before sorting.
struct TSortKey {
  TTableRow* Row = nullptr;
  bool Total = false;
  int Kind = 0;  // 0 no cell, 1 a number or date, 2 text
  double Number = 0;
  String Text;
};

TSortKey KeyOf(TTableRow& R, int Col)
{
  TSortKey Key;
  Key.Row = &R;
  Key.Total = IsTotalRow(R);
  TElement* Cell = R.Cells(Col);
  if (!Cell) return Key;
  Key.Text = Cell->GetRawInnerText();
  const String Class = Cell->GetAttribute(u"class");
  std::optional<double> Value;
  if (Class.find(u"float") != String::npos)
    Value = CellNumber(Key.Text);
  else if (Class.find(u"date") != String::npos)
    Value = CellDate(Key.Text);
  Key.Kind = Value ? 1 : 2;
  Key.Number = Value.value_or(0);
  return Key;
}

// Orders two keys of the same group: rows without a cell first, then
// numbers and dates, then texts in the locale's case-sensitive order.
int CompareKeys(const TSortKey& A, const TSortKey& B, const icu::Collator* Collator)
{
  if (A.Kind != B.Kind) return A.Kind < B.Kind ? -1 : 1;
  if (A.Kind == 1) return A.Number < B.Number ? -1 : (B.Number < A.Number ? 1 : 0);
  if (A.Kind == 0) return 0;
  if (!Collator) return A.Text.compare(B.Text);
  UErrorCode Status = U_ZERO_ERROR;
  const UCollationResult R = Collator->compare(A.Text.data(), static_cast<int32_t>(A.Text.size()), B.Text.data(),
                                               static_cast<int32_t>(B.Text.size()), Status);
  return U_FAILURE(Status) ? A.Text.compare(B.Text) : static_cast<int>(R);
}

}  // namespace

// ---------------------------------------------------------------- sorting

void TTableElement::SortRun(std::size_t First, std::size_t Last)
{
  std::vector<TSortKey> Keys;
  Keys.reserve(Last - First);
  for (std::size_t i = First; i < Last; ++i) Keys.push_back(KeyOf(*Body[i], SortColumn));
  UErrorCode Status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> Collator(icu::Collator::createInstance(icu::Locale::getDefault(), Status));
  if (U_FAILURE(Status)) Collator.reset();
  else Collator->setStrength(icu::Collator::TERTIARY);
  const int Sign = SortDescending ? -1 : 1;
  // Totals stay last in their group, in their order.
  std::stable_sort(Keys.begin(), Keys.end(), [&](const TSortKey& A, const TSortKey& B) {
    if (A.Total || B.Total) return !A.Total && B.Total;
    return Sign * CompareKeys(A, B, Collator.get()) < 0;
  });
  for (std::size_t i = First; i < Last; ++i) Body[i] = Keys[i - First].Row;
}

void TTableElement::Sort(int Col, bool Asc)
{
  // The direction toggles on the same column and is ascending on another.
  (void)Asc;
  SortDescending = Col == SortColumn && !SortDescending;
  if (HeaderCount() > 0) {
    const auto Link = [this](int C) -> TElement* {
      TElement* Cell = C >= 0 && C < ColCount ? HeaderCell(C) : nullptr;
      return Cell ? ChildWithTag(*Cell, u"a") : nullptr;
    };
    if (TElement* A = Link(SortColumn)) {
      A->RemoveClass(u"sort-up");
      A->RemoveClass(u"sort-down");
    }
    if (TElement* A = Link(Col)) A->AddClass(SortDescending ? u"sort-down" : u"sort-up");
  }
  SortColumn = Col;
  if (Col >= 0) {
    // Group rows keep their places; the rows between them sort on their own.
    std::size_t Start = 0;
    for (std::size_t i = 0; i <= Body.size(); ++i)
      if (i == Body.size() || IsGroupRow(*Body[i])) {
        if (i > Start + 1) SortRun(Start, i);
        Start = i + 1;
      }
  }
  Document->RecalcIndexes();
  BuildGrid();
  Sorted = true;
  Document->Changed = true;
  Document->NeedRecalc = true;
}

// ---------------------------------------------------------------- grouping

std::unique_ptr<TElement> TTableElement::NewGroupRow(StringView Text)
{
  std::unique_ptr<TElement> Row = Document->CreateElement(u"tr");
  auto& R = dynamic_cast<TTableRow&>(*Row);
  R.Table = this;
  R.SetAttribute(u"class", u"group");
  std::unique_ptr<TElement> Cell = Document->CreateElement(u"td");
  Cell->SetAttribute(u"colspan", qvx::IntToStr(ColCount));
  // The text goes in as text: a value such as "<img src=x>" makes no element.
  const bool Blank = qvx::Trim(Text).empty();
  Cell->AddNode(Document->CreateTextNode(Blank ? StringView(u"-") : Text));
  R.AddNode(std::move(Cell));
  return Row;
}

void TTableElement::Group(int Col)
{
  if (Body.empty()) return;
  for (TTableRow* R : Header)
    if (TElement* Cell = R->Cells(Col)) HideCell(*Cell);
  if (Col != SortColumn) Sort(Col, true);
  std::vector<TTableRow*> Rows;
  Rows.reserve(Body.size() * 2);
  std::optional<String> Current;
  for (TTableRow* R : Body) {
    if (IsGroupRow(*R)) {
      Rows.push_back(R);
      continue;
    }
    TElement* Cell = R->Cells(Col);
    const String Text = Cell ? Cell->GetRawInnerText() : String();
    if (!Current || (*Current != Text && !IsTotalRow(*R))) {
      std::unique_ptr<TElement> G = NewGroupRow(Text);
      Rows.push_back(static_cast<TTableRow*>(G.get()));
      PutBefore(std::move(G), *R->Parent(), R);
      Current = Text;
    }
    if (Cell) HideCell(*Cell);
    Rows.push_back(R);
  }
  Body = std::move(Rows);
  RowCount = HeaderCount() + static_cast<int>(Body.size());
  Document->RecalcStyles();
  Document->Recalc();
}

void TTableElement::Ungroup(StringView ColName, int NewIndex)
{
  TElement* H = NewIndex >= 0 && NewIndex < ColCount && HeaderCount() > 0 ? HeaderCell(NewIndex) : nullptr;
  TElement* E = nullptr;
  for (TTableRow* R : Header)
    for (int i = 0; i < R->Count(); ++i)
      if (TElement* Child = R->ChildAt(i); Child->GetAttribute(u"field") == ColName) {
        Child->SetTag(u"th");
        E = Child;
        break;
      }
  std::vector<TTableRow*> Rows;
  Rows.reserve(Body.size());
  for (TTableRow* R : Body) {
    if (IsGroupRow(*R)) {
      R->Parent()->DeleteChild(R);
      continue;
    }
    for (int i = 0; i < R->Count(); ++i)
      if (TElement* Child = R->ChildAt(i); Child->GetAttribute(u"field") == ColName) Child->SetTag(u"td");
    Rows.push_back(R);
  }
  Body = std::move(Rows);
  RowCount = HeaderCount() + static_cast<int>(Body.size());
  Document->RecalcStyles();
  Document->Recalc();
  const TTableCell* From = LaidOutCell(E);
  const TTableCell* To = LaidOutCell(H);
  if (From && To) MoveColumn(From->Col, To->Col);
}

// ---------------------------------------------------------------- moving columns

void TTableRow::MoveCell(int Index, int NewIndex)
{
  TElement* A = Cells(Index);
  TElement* B = Cells(NewIndex);
  if (!A || !B || A == B) return;
  if (Index < NewIndex)
    InsertAfter(B, *A);
  else
    InsertBefore(*B, *A);
}

void TTableElement::MoveColumn(int Index, int NewIndex)
{
  if (Index == NewIndex) {
    Document->NeedRepaint = true;
    return;
  }
  TElement* SortHeader = SortColumn >= 0 && SortColumn < ColCount && HeaderCount() > 0 ? HeaderCell(SortColumn) : nullptr;
  for (TTableRow* R : Header) R->MoveCell(Index, NewIndex);
  for (TTableRow* R : Body)
    if (!IsGroupRow(*R)) R->MoveCell(Index, NewIndex);
  const auto Count = static_cast<int>(ColDesc.size());
  if (Index >= 0 && NewIndex >= 0 && Index < Count && NewIndex < Count) {
    TElement* From = ColDesc[static_cast<std::size_t>(Index)];
    TElement* To = ColDesc[static_cast<std::size_t>(NewIndex)];
    if (From && To && From != To && From->Parent() && To->Parent()) {
      if (Index < NewIndex)
        To->Parent()->InsertAfter(To, *From);
      else
        To->Parent()->InsertBefore(*To, *From);
      const auto At = [this](int i) { return ColDesc.begin() + i; };
      if (Index < NewIndex)
        std::rotate(At(Index), At(Index + 1), At(NewIndex + 1));
      else
        std::rotate(At(NewIndex), At(Index), At(Index + 1));
    }
  }
  BuildGrid();
  PrepareColumns();
  if (const TTableCell* Cell = LaidOutCell(SortHeader)) SortColumn = Cell->Col;
  if (Document->AfterTableColumnMoved) Document->AfterTableColumnMoved(this, Index, NewIndex);
  Document->Changed = true;
  Document->NeedRecalc = true;
  Document->NeedRepaint = true;
}

void TTableElement::SetColumnStyle(int ColumnIndex, StringView AStyle)
{
  for (TTableRow* R : Body) {
    if (IsGroupRow(*R) || IsTotalRow(*R)) continue;
    if (TElement* Cell = R->Cells(ColumnIndex)) {
      Cell->SetSelfStyle(AStyle);
      Cell->FreeSelfStyleSheet();
      Cell->StyleChanged(true);
    }
  }
  StyleChanged(true);
  Document->Changed = true;
  Document->NeedRecalc = true;
  Document->NeedRepaint = true;
}

}  // namespace html
