// The table model: which children are row groups, caption and column
// descriptors, the grid of columns and row spans, and the ways from one cell
// to its neighbours. The classes' constructors and their attribute and style
// overrides are in htTableClasses.cpp.
#include "html/layout/htTable.h"

#include <algorithm>
#include <map>
#include <memory>

#include "Common/xException.h"
#include "Common/xGraphicsUtil.h"
#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "html/layout/htDocument.h"

namespace html {

int IntAttribute(const TElement& E, StringView Name, int Fallback)
{
  int Value = 0;
  return qvx::TryStrToInt(qvx::Trim(E.GetAttribute(Name)), Value) ? Value : Fallback;
}

namespace {

bool Displayed(const TElement& E) { return E.Style() && E.Style()->FDisplay != dsNone; }

TTableCell* AsCell(THtNode* Node)
{
  auto* Cell = dynamic_cast<TTableCell*>(Node);
  return Cell && Displayed(*Cell) ? Cell : nullptr;
}

}  // namespace

// ---------------------------------------------------------------- the table

TTableRow* TTableElement::Row(int Index) const
{
  const int Headers = HeaderCount();
  return Index < Headers ? Header[static_cast<std::size_t>(Index)] : Body[static_cast<std::size_t>(Index - Headers)];
}

TElement* TTableElement::GetCells(int ACol, int ARow) const
{
  if (ARow < 0 || ARow >= RowCount) throw qvx::ERangeError(u"Table row index out of range");
  return Row(ARow)->Cells(ACol);
}

TElement* TTableElement::HeaderCell(int ACol) const
{
  if (Header.empty()) return nullptr;
  if (Header.size() == 1) return Header.front()->Cells(ACol);
  for (auto It = Header.rbegin(); It != Header.rend(); ++It)
    for (int i = 0; i < (*It)->Count(); ++i)
      if (auto* Cell = dynamic_cast<TTableCell*>((*It)->ChildAt(i));
          Cell && Cell->Style() && Cell->Style()->FDisplay == dsTableCell && Cell->Col == ACol)
        return Cell;
  return nullptr;
}

TElement* TTableElement::BodyCell(int ACol) const
{
  for (auto It = Body.rbegin(); It != Body.rend(); ++It)
    if (TElement* Cell = (*It)->Cells(ACol)) return Cell;
  return nullptr;
}

TElement* TTableElement::LastCell() const
{
  if (RowCount == 0 || ColCount == 0) return nullptr;
  return Row(RowCount - 1)->Cells(ColCount - 1);
}

void TTableElement::RegisterRow(TElement& E, std::vector<TTableRow*>& List)
{
  // Only real rows take part: an element merely displayed as a row has no
  // row state to keep.
  auto* R = dynamic_cast<TTableRow*>(&E);
  if (!R || !E.Style() || E.Style()->FDisplay != dsTableRow) return;
  R->Row = RowCount++;
  R->Table = this;
  List.push_back(R);
}

void TTableElement::AddColumnDescriptors(TElement& Col)
{
  const int Span = std::min(IntAttribute(Col, u"span", 1), kMaxColElementSpan);
  // Columns past the cap are dropped: the list stops growing there.
  const int Room = kMaxTableColumns - static_cast<int>(ColDesc.size());
  const int Added = std::min(Span, Room);
  if (Added < 1) return;
  ColDesc.insert(ColDesc.end(), static_cast<std::size_t>(Added), &Col);
  ColDescCount += Added;
}

void TTableElement::Prepare()
{
  Caption = nullptr;
  for (int i = 0; i < Count() && !Caption; ++i)
    if (ChildAt(i)->Tag() == u"caption") Caption = ChildAt(i);
  Header.clear();
  Body.clear();
  TBodies.clear();
  THead = TFoot = nullptr;
  TableFlags = {};
  RowCount = 0;
  ColDescCount = 0;
  ColDesc.clear();
  Prepared = true;

  for (int i = 0; i < Count(); ++i) {
    TElement& Child = *ChildAt(i);
    const StringView Tag = Child.Tag();
    const auto RegisterRows = [&](TElement& Group, std::vector<TTableRow*>& List) {
      for (int k = 0; k < Group.Count(); ++k) RegisterRow(*Group.ChildAt(k), List);
    };
    if (Child.Style() && Child.Style()->FDisplay == dsTableRow) {
      RegisterRow(Child, Body);
    } else if (Tag == u"thead") {
      THead = &Child;
      RegisterRows(Child, Header);
    } else if (Tag == u"tbody") {
      TBodies.push_back(&Child);
      RegisterRows(Child, Body);
    } else if (Tag == u"tfoot") {
      TFoot = &Child;
      RegisterRows(Child, Body);
    } else if (Tag == u"col") {
      AddColumnDescriptors(Child);
    } else if (Tag == u"colgroup") {
      for (int k = 0; k < Child.Count(); ++k)
        if (Child.ChildAt(k)->Tag() == u"col") AddColumnDescriptors(*Child.ChildAt(k));
    }
  }

  const auto FirstCaption = [](TElement* Group) -> TElement* {
    for (int k = 0; Group && k < Group->Count(); ++k)
      if (Group->ChildAt(k)->Tag() == u"caption") return Group->ChildAt(k);
    return nullptr;
  };
  if (!Caption) Caption = FirstCaption(THead);
  if (!Caption && !TBodies.empty()) Caption = FirstCaption(TBodies.front());

  if (TBodies.empty() && Document) {
    TElement& Group = GroupBodyRows();
    TBodies.push_back(&Group);
    if (Flags.Has(efHasOutOfFlowElements)) Group.Flags.Include(efHasOutOfFlowElements);
    if (Flags.Has(efHasFloatElements)) Group.Flags.Include(efHasFloatElements);
    // A styled table styles the group at once, after the rows moved, so that
    // they find it as their container; else its own cascade will.
    if (StyleCalculated()) Group.CalcStyle(Document->Styles);
  }
  if (Body.empty() && !Header.empty()) std::swap(Header, Body);
  BuildGrid();
}

namespace {

// Takes the nodes out of their parents, all of one parent at once (what
// follows them is renumbered once, not once per node); answers them in their
// order.
std::vector<std::unique_ptr<TElement>> TakeOut(const std::vector<TElement*>& Nodes)
{
  std::map<THtNode*, std::vector<std::size_t>> byParent;
  for (std::size_t i = 0; i < Nodes.size(); ++i) byParent[Nodes[i]->THtNode::Parent()].push_back(i);
  std::vector<std::unique_ptr<TElement>> Taken(Nodes.size());
  for (const auto& [Parent, Positions] : byParent) {
    std::vector<THtNode*> Children;
    Children.reserve(Positions.size());
    for (const std::size_t i : Positions) Children.push_back(Nodes[i]);
    std::vector<std::unique_ptr<THtNode>> Out = Parent->GetNodes().Extract(Children);
    for (std::size_t k = 0; k < Positions.size(); ++k) {
      Taken[Positions[k]].reset(static_cast<TElement*>(Out[k].release()));
      if (Taken[Positions[k]]) Taken[Positions[k]]->SetParent(nullptr);
    }
  }
  return Taken;
}

}  // namespace

void MoveToEnd(const std::vector<TElement*>& Nodes, TElement& To)
{
  for (std::unique_ptr<TElement>& E : TakeOut(Nodes)) To.Add(std::move(E));
}

TElement& TTableElement::GroupBodyRows()
{
  const bool OwnRows = std::all_of(Body.begin(), Body.end(), [&](const TTableRow* R) { return R->Parent() == this; });
  if (Body.empty() || !OwnRows) {
    // Rows from a footer change their place in document order: they are
    // numbered anew at the end.
    TElement& Group = Add(Document->CreateElement(u"tbody"));
    MoveToEnd(std::vector<TElement*>(Body.begin(), Body.end()), Group);
    return Group;
  }
  // The group takes the first row's place and the rows keep their order and
  // their numbers; only the nodes that stood between them, which now follow
  // the group, are numbered anew. A row holding a nested table is thus not
  // renumbered once for every table around it.
  TElement& Group = InsertBefore(*Body.front(), Document->CreateElement(u"tbody"));
  const int Between = Body.back()->NodeIndex() - Body.front()->NodeIndex() + 1 - static_cast<int>(Body.size());
  for (std::unique_ptr<TElement>& E : TakeOut(std::vector<TElement*>(Body.begin(), Body.end()))) {
    TElement& Row = *E;
    Group.GetNodes().Add(std::move(E));
    Row.SetParent(&Group);
    Row.FindContainer();
  }
  if (Between > 0) {
    const int First = Group.NodeIndex() + 1;
    ChildAt(First)->TakeDocumentOrder(*ChildAt(First + Between - 1));
  }
  return Group;
}

void TTableElement::BuildGrid()
{
  // Rows still covered by a row span from above, per column. 32-bit: a row
  // span may exceed 65535 rows.
  std::vector<std::uint32_t> RowSpanLeft(kMaxTableColumns + 1, 0);
  int Cols = 0;
  const int DescCount = static_cast<int>(ColDesc.size());
  ColCount = 0;
  int Number = 0;
  // A cell that would start past the last column is dropped; its content
  // goes to the cell covering the last column (the latest to cover it).
  TTableCell* LastColumnCell = nullptr;
  std::vector<std::pair<TTableCell*, TTableCell*>> Dropped;  // cell, receiver
  const auto BuildRow = [&](TTableRow& R) {
    R.Row = Number++;
    int Cursor = -1;
    for (int i = 0; i < R.Count(); ++i) {
      TTableCell* Cell = AsCell(R.ChildAt(i));
      if (!Cell) continue;
      while (true) {
        ++Cursor;
        if (Cursor >= kMaxTableColumns) break;
        if (Cursor >= Cols) {
          Cols = Cursor + 1;
          break;
        }
        if (RowSpanLeft[static_cast<std::size_t>(Cursor)] == 0) break;
        --RowSpanLeft[static_cast<std::size_t>(Cursor)];
      }
      if (Cursor >= kMaxTableColumns) {
        Dropped.emplace_back(Cell, LastColumnCell);
        Cursor = kMaxTableColumns;
        continue;
      }
      Cell->Col = static_cast<std::uint16_t>(Cursor);
      const int Span = Cell->ColSpan;
      const int Rows = Cell->RowSpan();
      const int Last = std::min(Cursor + Span - 1, kMaxTableColumns);
      for (int c = Cursor; c <= Last; ++c) RowSpanLeft[static_cast<std::size_t>(c)] = static_cast<std::uint32_t>(Rows - 1);
      if (Last >= kMaxTableColumns - 1) LastColumnCell = Cell;
      Cursor = Cursor + Span - 1;
      // A span reaching past the last column makes columns only as far as
      // column descriptors go.
      if (Cursor >= Cols && Cursor < DescCount) Cols = Cursor + 1;
      if (Span > 1) TableFlags.Include(tfHasColspans);
      if (Rows > 1) TableFlags.Include(tfHasRowspans);
    }
    Cols = std::max(Cols, DescCount);
    // The occupied columns right of the row's last cell are passed once.
    for (int c = Cursor + 1; c < Cols && RowSpanLeft[static_cast<std::size_t>(c)] != 0; ++c)
      --RowSpanLeft[static_cast<std::size_t>(c)];
  };
  // ColCount is read by RowSpan through RowCount only; the cursor uses Cols.
  for (TTableRow* R : Header) BuildRow(*R);
  for (TTableRow* R : Body) BuildRow(*R);
  ColCount = static_cast<std::uint16_t>(Cols);
  DropCells(Dropped);
}

void TTableElement::DropCells(const std::vector<std::pair<TTableCell*, TTableCell*>>& Dropped)
{
  if (Dropped.empty()) return;
  // The content first, in row order, each cell's after a space.
  for (const auto& [Cell, Receiver] : Dropped) {
    if (!Receiver || !Document) continue;
    std::vector<TElement*> Content{&Receiver->Add(Document->CreateTextNode(u" "))};
    for (int k = 0; k < Cell->Count(); ++k) Content.push_back(Cell->ChildAt(k));
    MoveToEnd({Content.begin() + 1, Content.end()}, *Receiver);
    if (Receiver->StyleCalculated())
      for (TElement* E : Content) E->CalcStyle(Document->Styles);
  }
  // Then the cells, last first: they end their rows, so each leaves in
  // constant time.
  for (auto It = Dropped.rbegin(); It != Dropped.rend(); ++It) {
    TTableCell& Cell = *It->first;
    const std::unique_ptr<THtNode> Taken = Cell.THtNode::Parent()->GetNodes().Extract(&Cell);
    Cell.SetParent(nullptr);
  }
}

void TTableElement::ResetPagePositions()
{
  FirstRowtoPrint = 0;
  FirstHeadertoPrint = 0;
  PrevLastRowtoPrint = -1;
  PrevLastHeadertoPrint = -1;
  SplitRow = -1;
  SplitShown = 0;
}

// ---------------------------------------------------------------- rows

TElement* TTableRow::Cells(int Index) const
{
  for (int i = 0; i < Count(); ++i)
    if (auto* Cell = dynamic_cast<TTableCell*>(ChildAt(i)); Cell && Cell->Col <= Index && Index <= Cell->Col + Cell->ColSpan - 1)
      return Cell;
  return nullptr;
}

float TTableRow::MaxSpanHeight() const
{
  float Result = ContentHeight;
  for (const float H : SpanHeights) Result = std::max(Result, H);
  return Result;
}

float TTableRow::GetSpanHeight(int ARowSpan) const
{
  const int At = ARowSpan - 2;
  return At >= 0 && At < static_cast<int>(SpanHeights.size()) ? SpanHeights[static_cast<std::size_t>(At)] : 0;
}

void TTableRow::SetSpanHeight(int ARowSpan, float Value)
{
  if (ARowSpan < 2) return;
  if (static_cast<int>(SpanHeights.size()) < ARowSpan - 1) SpanHeights.resize(static_cast<std::size_t>(ARowSpan - 1), 0);
  SpanHeights[static_cast<std::size_t>(ARowSpan - 2)] = Value;
}

// ---------------------------------------------------------------- cells

TTableRow* TTableCell::ParentRow() const
{
  auto* R = dynamic_cast<TTableRow*>(Parent());
  return R && R->Style() && R->Style()->FDisplay == dsTableRow ? R : nullptr;
}

TTableElement* TTableCell::Table() const
{
  if (const TTableRow* R = ParentRow(); R && R->Table) return R->Table;
  for (TElement* E = Parent(); E; E = E->Parent())
    if (E->Tag() == u"table") return dynamic_cast<TTableElement*>(E);
  return nullptr;
}

int TTableCell::Row() const
{
  const auto* R = dynamic_cast<const TTableRow*>(Parent());
  return R ? R->Row : 0;
}

int TTableCell::RowSpan() const
{
  int Span = IntAttribute(*this, u"rowspan", 1);
  if (Span < 1) Span = 1;
  if (const TTableRow* R = ParentRow(); R && R->Table) Span = std::max(1, std::min(Span, R->Table->RowCount - R->Row));
  return Span;
}

TTableCell* TTableCell::NextRowCell() const
{
  for (THtNode* N = NextSibling(); N; N = N->NextSibling())
    if (auto* Cell = dynamic_cast<TTableCell*>(N)) return Cell;
  return nullptr;
}

TTableCell* TTableCell::PreviousRowCell() const
{
  for (THtNode* N = PreviousSibling(); N; N = N->PreviousSibling())
    if (auto* Cell = dynamic_cast<TTableCell*>(N)) return Cell;
  return nullptr;
}

TElement* TTableCell::NextCell() const
{
  if (TTableCell* Cell = NextRowCell()) return Cell;
  const TTableElement* T = Table();
  if (!T || Row() + 1 >= T->RowCount) return nullptr;
  return T->Row(Row() + 1)->Cells(0);
}

TElement* TTableCell::PreviousCell() const
{
  if (TTableCell* Cell = PreviousRowCell()) return Cell;
  const TTableElement* T = Table();
  if (!T || Row() <= 0) return nullptr;
  return T->Row(Row() - 1)->Cells(T->ColCount - 1);
}

TTableCell* LaidOutCell(TElement* E)
{
  auto* Cell = dynamic_cast<TTableCell*>(E);
  return Cell && typeid(*Cell) == typeid(TTableCell) && Displayed(*Cell) ? Cell : nullptr;
}

bool SingleColumn(const TTableCell& Cell)
{
  const TTableElement* T = Cell.Table();
  return T && T->ColCount == 1;
}

}  // namespace html
