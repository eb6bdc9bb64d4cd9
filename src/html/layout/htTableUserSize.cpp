// Sizes the user gives cells and tables become column widths, written back
// into the markup as one col element per column, so that they survive
// serialization and the next layout.
#include <algorithm>
#include <cmath>
#include <memory>

#include "Common/xUnicode.h"
#include "html/layout/htDocument.h"
#include "html/layout/htFlow.h"
#include "html/layout/htTable.h"

namespace html {

namespace {

// The width attribute with the declaration it made, and a width of the
// style attribute and of the own sheet.
void RemoveWidth(TElement& E)
{
  if (THtAttributes* A = E.Attributes()) A->ClearAttr(u"width");
  E.ClearVirtualCSS(u"width");
  E.ClearCSS(u"width", true);
}

}  // namespace

// ---------------------------------------------------------------- the columns

bool TTableColumns::HasOwnColTag(int Col) const
{
  const TElement* Desc = Cols[static_cast<std::size_t>(Col)].ColDesc;
  const auto Other = [&](int c) { return c >= 0 && c < Count() && Cols[static_cast<std::size_t>(c)].ColDesc == Desc; };
  return Desc && !Other(Col - 1) && !Other(Col + 1);
}

int TTableColumns::PercentColumnCount() const
{
  return static_cast<int>(
      std::count_if(Cols.begin(), Cols.end(), [](const TTableColumn& C) { return !C.Auto && C.DefaultUnit == muPercent; }));
}

void TTableColumns::WriteColWidth(TTableColumn& C, float Total)
{
  const bool Percent = !C.Auto && C.DefaultUnit == muPercent;
  const String Text = Percent ? FormatPercent(Total > 0 ? C.Pixels() * 100 / Total : 0) + u"%"
                              : qvx::IntToStr(std::lround(C.Pixels()));
  C.ColDesc->SetAttribute(u"width", Text);
  C.ColDesc->AddVirtualCSS2(u"width", Percent ? Text : Text + u"px");
  C.Auto = false;
}

void TTableColumns::UpdateColTags()
{
  const float Total = TotalPixels();
  for (TTableColumn& C : Cols)
    if (C.ColDesc) WriteColWidth(C, Total);
}

void TTableColumns::PrepareColTags()
{
  TTableElement& T = Table;
  if (!T.Document) return;
  T.ColDesc.clear();
  for (int i = T.Count() - 1; i >= 0; --i)
    if (const StringView Tag = T.ChildAt(i)->Tag(); Tag == u"col" || Tag == u"colgroup") T.DeleteChild(T.ChildAt(i));
  T.ClearCellWidths();
  if (T.SelfFlow) T.SelfFlow->Reset();
  // Where HTML has its column descriptors: after the caption, before the rows.
  THtNode* Before = nullptr;
  for (int i = 0; i < T.Count() && !Before; ++i)
    if (T.ChildAt(i)->Tag() != u"caption") Before = T.ChildAt(i);
  const float Total = TotalPixels();
  for (TTableColumn& C : Cols) {
    std::unique_ptr<TElement> Desc = T.Document->CreateElement(u"col");
    C.ColDesc = Desc.get();
    T.ColDesc.push_back(C.ColDesc);
    PutBefore(std::move(Desc), T, Before);
    WriteColWidth(C, Total);
  }
  UpdateFlags();
  T.ColDescCount = Count();
  T.Document->NeedRecalc = true;
}

void TTableColumns::SetColumnWidth(int Col, float NewWidth)
{
  if (Col < 0 || Col >= Count()) return;
  TTableColumn& C = Cols[static_cast<std::size_t>(Col)];
  const float Grow = std::max(0.0f, NewWidth - C.Pixels());
  const float W = std::max(NewWidth, C.MinWidth);
  const float Old = C.Width.GetPx();
  if (std::fabs(Old - W) < 1) return;
  C.SetPx(W);
  C.Auto = false;
  if (!Table.Style()->Width().GetAuto() && Col + 1 < Count()) {
    // The table keeps its width: the next column gives or takes the difference.
    TTableColumn& Next = Cols[static_cast<std::size_t>(Col + 1)];
    Next.SetPx(std::max(Next.MinWidth, Next.Width.GetPx() + Old - W));
    Next.Auto = false;
  }
  UpdateFlags();
  Table.CalcColumnWidths(Table.FInnerWidth + Grow);
  UpdateColTags();
}

// ---------------------------------------------------------------- the table

void TTableElement::ClearCellWidths()
{
  for (int k = 0; k < RowCount; ++k) {
    TTableRow& R = *Row(k);
    for (int i = 0; i < R.Count(); ++i)
      if (auto* Cell = dynamic_cast<TTableCell*>(R.ChildAt(i))) RemoveWidth(*Cell);
  }
}

void TTableElement::ApplyUserSize()
{
  TElement::ApplyUserSize();
  const std::int32_t UserWidth = GetUserWidth();
  if (Columns && Columns->Count() > 0) {
    TTableColumns& Cols = *Columns;
    Cols.PrepareColTags();
    if (UserWidth > 0 && Cols.PercentColumnCount() == 0) {
      const int Last = Cols.Count() - 1;
      const TTableColumn& C = Cols.Cols[static_cast<std::size_t>(Last)];
      // The user sized the content box, which holds the spacing as well.
      const auto Spacing = static_cast<float>(HCellSpacing * (Cols.Count() + 1));
      Cols.SetColumnWidth(Last, std::max(C.MinWidth, static_cast<float>(UserWidth) - Spacing - Cols.TotalPixels() + C.Pixels()));
    }
  }
  // The columns make the width now.
  RemoveWidth(*this);
  ClearCSS(u"resize", true);
}

// ---------------------------------------------------------------- cells

void TTableCell::SetColumnWidthFromCell(float Value)
{
  TTableElement* T = Table();
  if (!T || !T->Columns || Col >= T->Columns->Count()) return;
  TTableColumns& Cols = *T->Columns;
  bool OwnTags = true;
  for (int c = 0; c < Cols.Count() && OwnTags; ++c) OwnTags = Cols.HasOwnColTag(c);
  if (!OwnTags) Cols.PrepareColTags();
  const int Last = std::min(Col + ColSpan, Cols.Count()) - 1;
  if (Last == Cols.Count() - 1) {
    // The last column decides the table's width: every width is frozen in px.
    for (TTableColumn& C : Cols.Cols) {
      C.DefaultUnit = muPX;
      C.SetPx(std::round(C.Pixels()));
    }
    Cols.UpdateColTags();
    RemoveWidth(*T);
  }
  float Others = 0;
  for (int c = Col; c < Last; ++c) Others += Cols.Cols[static_cast<std::size_t>(c)].Pixels();
  Cols.SetColumnWidth(Last, InnerDeltaX() + Value - Others);
}

void TTableCell::SetUserWidth(std::int32_t Value)
{
  SetColumnWidthFromCell(static_cast<float>(Value));
  const TTableElement* T = Table();
  if (!T || !Document || ColSpan != 1) return;
  const String Id = T->GetAttribute(u"id");
  if (Id.empty()) return;
  for (THtNode* N = Document->NextNode(); N; N = N->NextNode()) {
    auto* Other = dynamic_cast<TTableElement*>(N);
    if (!Other || Other == T || Other->GetAttribute(u"id") != Id) continue;
    TElement* Cell = Other->Header.empty() ? Other->BodyCell(Col) : Other->HeaderCell(Col);
    if (auto* Same = dynamic_cast<TTableCell*>(Cell)) Same->SetColumnWidthFromCell(static_cast<float>(Value));
  }
}

void TTableCell::ApplyUserSize()
{
  if (TTableElement* T = Table(); T && Col + ColSpan >= T->ColCount) RemoveWidth(*T);
  ElementChanged(this, 1, 0);
}

}  // namespace html
