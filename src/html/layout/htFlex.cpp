// Flex layout: the children of a flex container gathered into flex lines,
// sized from their basis or their own box, the free or missing room shared by
// flex-grow and flex-shrink, then placed along the main axis by
// justify-content and aligned on the cross axis. Each flex line is one entry
// of the container flow's Lines. An item is laid out when it is gathered and
// again only when placing or stretching changes its size, and deeply nested
// containers not again at all: laying out an item lays out the flex
// containers inside it, so repeating it at every level would cost a power of
// their nesting depth.
#include <algorithm>
#include <cmath>
#include <vector>

#include "html/base/htNumUtils.h"
#include "html/layout/htDocument.h"
#include "html/layout/htElement.h"
#include "html/layout/htFlow.h"
#include "html/layout/htLayoutRules.h"
#include "html/layout/htLineBlock.h"

namespace html {

namespace {

bool IsColumn(TCSSFlexDirection D)
{
  return D == fdColumn || D == fdColumnReverse;
}

bool IsReverse(TCSSFlexDirection D)
{
  return D == fdRowReverse || D == fdColumnReverse;
}

// Flex containers nested in more than this many others lay each item out
// only when they gather it: every level that lays its items out again
// multiplies the work below it, so the factor stays bounded (3^5) however
// deep hostile markup nests them.
constexpr int kMaxRelayoutNesting = 4;

// The flex layouts running on this thread, outermost first: how deep the
// current one is nested.
thread_local int RunningLayouts = 0;

// Moves the box vertically so that its top is Top, keeping its height.
void MoveTop(TElement& E, float Top)
{
  E.OuterRect.Bottom += Top - E.OuterRect.Top;
  E.OuterRect.Top = Top;
}

// Moves the box horizontally so that its left is Left, keeping its width.
void MoveLeft(TElement& E, float Left)
{
  E.OuterRect.Right += Left - E.OuterRect.Left;
  E.OuterRect.Left = Left;
}

// The working state of one flex line.
struct TFlexLine {
  std::vector<TElement*> Items;
  std::vector<float> Sizes;  // main sizes
  std::vector<TMeasureUnit> Units;  // of the flex-basis values
  std::vector<bool> AtMinimum;  // shrinking stopped at the minimum size
  std::vector<float> LaidOut;  // the main sizes the items were laid out at
  float GrowSum = 0, ShrinkSum = 0;
  float Used = 0;
  float Start = 0, Gap = 0;
  float GrowUnit = 0, ShrinkUnit = 0;
  float Overflow = 0;  // used - available
  float Cross = 0;  // the widest item of a column line
};

class TFlexLayout {
public:
  explicit TFlexLayout(TFlow& AFlow)
      : F(AFlow), Owner(*AFlow.Owner), S(*Owner.Style()), Direction(S.FlexDirection()), Column(IsColumn(Direction)),
        Reverse(IsReverse(Direction))
  {
  }

  void Run();

private:
  TFlow& F;
  TElement& Owner;
  const TBaseElementStyle& S;
  const TCSSFlexDirection Direction;
  const bool Column, Reverse;
  // Items are laid out again when placing or stretching changes their size.
  bool Relayout = true;
  float Avail = 0;
  int NextChild = 0;
  int Stretching = 0;  // lines that take part in cross stretching
  float CrossOffset = 0;  // of the current column line
  float Cursor = 0;  // main cursor

  // Gathers the next line's items; false when none is left.
  bool Collect(TFlexLine& L);
  void Justify(TFlexLine& L) const;
  void Distribute(TFlexLine& L, bool PercentOnly);
  float MinimumSize(TElement& E) const;
  bool SkipsDistribution(const TFlexLine& L, std::size_t i, bool PercentOnly) const;
  void PlaceMain(TFlexLine& L);
  void AlignCross(TFlexLine& L);
  // Lays E out again for a new size Size (main size from placing, or height
  // from stretching) when it differs from Old.
  bool Changed(float Old, float Size) const { return Relayout && !SameSingle(Old, Size); }
  // Row alignment of E against a line at Y with height H; true when E stretched.
  static bool AlignInRow(TElement& E, TCSSAlignItems A, float Y, float H);
  TCSSAlignItems AlignOf(const TElement& E) const;
  void StretchRows();
  std::vector<std::size_t> VisitOrder(const TFlexLine& L) const;
};

TCSSAlignItems TFlexLayout::AlignOf(const TElement& E) const
{
  const TBaseElementStyle* ES = E.Style();
  return ES && ES->HasProp(cspAlignSelf) ? ES->AlignSelf() : S.AlignItems();
}

std::vector<std::size_t> TFlexLayout::VisitOrder(const TFlexLine& L) const
{
  std::vector<std::size_t> Order(L.Items.size());
  for (std::size_t i = 0; i < Order.size(); ++i) Order[i] = Reverse ? Order.size() - 1 - i : i;
  return Order;
}

bool TFlexLayout::Collect(TFlexLine& L)
{
  const bool Wraps = S.FlexWrap() == fwWrap || S.FlexWrap() == fwReverse;
  for (; NextChild < Owner.Count(); ++NextChild) {
    TElement& E = *Owner.ChildAt(NextChild);
    if (!E.IsFlexItem()) {
      const TBaseElementStyle* ES = E.Style();
      if (ES && !E.IsText() && IsAbsoluteOrFixed(ES->FPosition) && ES->FDisplay != dsNone)
        E.CalcLayout();
      continue;
    }
    E.FInnerWidth = 0;
    E.SizeFlags.Exclude(sfFixedWidth);
    E.CalcLayout();
    E.SizeFlags.Exclude(sfFixedWidth);
    const TMeasure BasisMeasure = E.Style()->FlexBasis();
    const float Basis = BasisMeasure.GetPx();
    float Size;
    TMeasureUnit Unit = muPX;
    if (Basis == 0) {
      Size = Column ? E.CalcHeight() : E.CalcWidth();
    } else {
      Size = std::max(Basis, E.MinContentWidth()) + E.OuterDeltaX();
      Unit = BasisMeasure.FMUnit;
    }
    if (Avail + 0.1f < L.Used + Size && Wraps && !L.Items.empty()) break;
    if (!E.SizeFlags.Has(sfFixedWidth)) {
      L.GrowSum += E.Style()->FlexGrow();
      L.ShrinkSum += E.Style()->FlexShrink();
    }
    L.Used += Size;
    L.Items.push_back(&E);
    L.Sizes.push_back(Size);
    L.Units.push_back(Unit);
    L.AtMinimum.push_back(false);
    L.LaidOut.push_back(Column ? E.CalcHeight() : E.CalcWidth());
  }
  return !L.Items.empty();
}

void TFlexLayout::Justify(TFlexLine& L) const
{
  const float Free = Avail - L.Used;
  const auto n = static_cast<float>(L.Items.size());
  switch (S.JustifyContent()) {
    case jcFlexEnd:
      L.Start = Free;
      break;
    case jcCenter:
      L.Start = std::max(0.0f, Free / 2);
      break;
    case jcSpaceBetween:
      L.Gap = std::max(0.0f, Free / std::max(1.0f, n - 1));
      break;
    case jcSpaceAround:
      L.Gap = L.Start = std::max(0.0f, Free / (n + 1));
      break;
    default:
      break;
  }
  if (L.GrowSum > 0 && Avail > L.Used) {
    L.GrowUnit = Free / L.GrowSum;
    L.Start = L.Gap = 0;
  }
  if (L.ShrinkSum > 0 && L.Used > Avail) {
    L.ShrinkUnit = -Free / L.ShrinkSum;
    L.Start = L.Gap = 0;
  }
  L.Overflow = -Free;
}

float TFlexLayout::MinimumSize(TElement& E) const
{
  if (Column) return std::max(E.MinHeight(), E.ContentHeight) + E.OuterDeltaY() + E.InnerDeltaY();
  return std::max(E.MinWidth(), E.MinContentWidth()) + E.OuterDeltaX() + E.InnerDeltaX();
}

bool TFlexLayout::SkipsDistribution(const TFlexLine& L, std::size_t i, bool PercentOnly) const
{
  const TElement& E = *L.Items[i];
  if (PercentOnly && L.Units[i] != muPercent) return true;
  if (E.SizeFlags.Has(sfFixedWidth)) return true;
  return E.SizeFlags.Has(sfDefiniteWidth) && Owner.SizeFlags.Has(sfFixedWidth) && E.Style()->HasProp(cspWidth);
}

void TFlexLayout::Distribute(TFlexLine& L, bool PercentOnly)
{
  const std::vector<std::size_t> Order = VisitOrder(L);
  while (true) {
    const float PreviousOverflow = L.Overflow;
    for (std::size_t i : Order) {
      if (SkipsDistribution(L, i, PercentOnly)) continue;
      const TBaseElementStyle& ES = *L.Items[i]->Style();
      const float Old = L.Sizes[i];
      float g = Old;
      if (L.GrowUnit != 0 && ES.FlexGrow() != 0) g += ES.FlexGrow() * L.GrowUnit;
      if (L.ShrinkUnit != 0 && ES.FlexShrink() != 0 && !L.AtMinimum[i]) {
        g -= L.ShrinkUnit * ES.FlexShrink();
        const float Minimum = MinimumSize(*L.Items[i]);
        if (g < Minimum) {
          g = Minimum;
          // Stopped here: the rest of the overflow goes to the others.
          L.AtMinimum[i] = true;
          L.ShrinkSum -= ES.FlexShrink();
        }
      }
      L.Overflow -= Old - g;
      L.Sizes[i] = g;
    }
    if (!(L.Overflow < PreviousOverflow)) break;
    L.GrowUnit = 0;
    if (L.ShrinkSum != 0) L.ShrinkUnit = std::max(0.0f, L.Overflow / L.ShrinkSum);
    if (!(L.Overflow > 0)) break;
  }
}

void TFlexLayout::PlaceMain(TFlexLine& L)
{
  const std::vector<std::size_t> Order = VisitOrder(L);
  PHtLineInfo Info = F.CurrentLine();
  Info->FirstBox = L.Items[Order.front()]->FirstRun();
  Cursor = Reverse && S.JustifyContent() == jcFlexStart ? Avail - L.Used : L.Start;
  for (std::size_t i : Order) {
    TElement& E = *L.Items[i];
    const float s = L.Sizes[i];
    THtLineBlock* R = E.FirstRun();
    if (R) R->Line = F.Line;
    if (Column) {
      E.OuterRect.Top = Cursor;
      E.OuterRect.Bottom = Cursor + s;
      const float Width = E.CalcWidth();
      E.OuterRect.Left = CrossOffset;
      E.OuterRect.Right = CrossOffset + Width;
      if (R) {
        R->Left = E.OuterRect.Left;
        R->LogicalHeight = E.CalcHeight();
      }
      E.CalcRects();
      if (R) R->Top = Cursor;
      if (Changed(L.LaidOut[i], s)) E.CalcContentLayout(false, false);
      L.Cross = std::max(L.Cross, E.CalcWidth());
    } else {
      E.OuterRect.Left = Cursor;
      E.OuterRect.Right = Cursor + s;
      MoveTop(E, F.CurrentY);
      if (R) R->Top = E.OuterRect.Top;
      E.CalcRects();
      if (R) R->SetX(Cursor);
      if (Changed(L.LaidOut[i], s)) {
        const TCSSSizeFlags Saved = E.SizeFlags;
        E.SizeFlags.Include(sfFixedWidth);
        E.SizeFlags.Include(sfDefiniteWidth);
        E.CalcPreferredWidth();
        E.CalcContentLayout(false, true);
        E.SizeFlags = Saved;
      }
    }
    Cursor += s + L.Gap;
    Info->Height = std::max(Info->Height, E.CalcHeight());
  }
}

bool TFlexLayout::AlignInRow(TElement& E, TCSSAlignItems A, float Y, float H)
{
  switch (A) {
    case aiFlexStart:
      MoveTop(E, Y);
      return false;
    case aiFlexEnd:
      MoveTop(E, Y + H - E.CalcHeight());
      return false;
    case aiCenter:
      MoveTop(E, Y + (H - E.CalcHeight()) / 2);
      return false;
    case aiNormal:
    case aiStretch:
      E.OuterRect.Top = Y;
      E.OuterRect.Bottom = Y + H;
      return true;
    default:
      return false;
  }
}

void TFlexLayout::AlignCross(TFlexLine& L)
{
  PHtLineInfo Info = F.CurrentLine();
  for (TElement* E : L.Items) {
    const TCSSAlignItems A = AlignOf(*E);
    THtLineBlock* R = E->FirstRun();
    if (!Column) {
      const float Height = E->CalcHeight();
      const bool Stretched = AlignInRow(*E, A, F.CurrentY, Info->Height);
      if (Stretched) Info->Align = thCenter;
      E->CalcRects();
      if (R) {
        R->Top = E->OuterRect.Top;
        R->LogicalHeight = E->CalcHeight();
      }
      if (Stretched && Changed(Height, E->CalcHeight())) E->CalcContentLayout(false, false);
      continue;
    }
    switch (A) {
      case aiNormal:
      case aiStretch:
        if (!E->SizeFlags.Intersects({sfFixedWidth, sfDefiniteWidth})) E->OuterRect.Right = E->OuterRect.Left + L.Cross;
        Info->Align = thCenter;
        break;
      // The cross extent of a column line is the one its items were placed
      // in: from the line's cross offset, as wide as its widest item.
      case aiFlexStart:
        MoveLeft(*E, CrossOffset);
        break;
      case aiFlexEnd:
        MoveLeft(*E, CrossOffset + L.Cross - E->CalcWidth());
        break;
      case aiCenter:
        MoveLeft(*E, CrossOffset + (L.Cross - E->CalcWidth()) / 2);
        break;
      default:
        break;
    }
    E->CalcRects();
    if (R) {
      R->Left = E->OuterRect.Left;
      R->LogicalWidth = E->CalcWidth();
    }
  }
}

void TFlexLayout::StretchRows()
{
  const float Extra = (Owner.ReadInnerHeight() - F.UsedHeight) / static_cast<float>(Stretching);
  float Top = 0;
  for (THtLineInfo& Info : F.Lines) {
    Info.Y = Top;
    Info.Height += Extra;
    Top += Info.Height;
  }
  for (int i = 0; i < Owner.Count(); ++i) {
    TElement& E = *Owner.ChildAt(i);
    THtLineBlock* R = E.FirstRun();
    if (!E.IsFlexItem() || !R || R->Line < 0 || R->Line >= F.LineCount()) continue;
    THtLineInfo& Info = *F.GetLine(R->Line);
    const float Height = E.CalcHeight();
    if (AlignInRow(E, AlignOf(E), Info.Y, Info.Height)) Info.Align = thCenter;
    E.CalcRects();
    R->Top = E.OuterRect.Top;
    R->LogicalHeight = E.CalcHeight();
    if (Changed(Height, E.CalcHeight())) E.CalcContentLayout(false, false);
  }
}

void TFlexLayout::Run()
{
  struct TNesting {
    TNesting() { ++RunningLayouts; }
    ~TNesting() { --RunningLayouts; }
  } nesting;
  Relayout = RunningLayouts <= kMaxRelayoutNesting + 1;
  F.Lines.assign(1, THtLineInfo{});
  F.Line = 0;
  if (Column)
    Avail = Owner.SizeFlags.Has(sfDefiniteHeight) ? Owner.ReadInnerHeight() : Owner.MaxHeight();
  else
    Avail = Owner.IsFlexItem() ? std::max(Owner.FInnerWidth, Owner.MinContentWidth()) : Owner.FInnerWidth;

  while (NextChild < Owner.Count()) {
    TFlexLine L;
    F.CurrentLine()->Align = thLeft;
    // Children left but no item among them: the layout stops here.
    if (!Collect(L)) return;
    if (Column && !Owner.SizeFlags.Has(sfDefiniteHeight)) Avail = std::max(L.Used, Owner.ReadInnerHeight());
    Justify(L);
    Distribute(L, true);
    if (!SameSingle(L.Overflow, 0)) Distribute(L, false);
    L.Used = 0;
    for (float s : L.Sizes) L.Used += s;
    PlaceMain(L);
    AlignCross(L);
    if (!Column || F.CurrentLine()->Align == thCenter) ++Stretching;
    F.NextLine();
    if (Column) CrossOffset += L.Cross;
  }

  F.Lines.pop_back();
  --F.Line;
  if (!Column && Owner.SizeFlags.Has(sfDefiniteWidth) && Owner.ReadInnerHeight() > F.UsedHeight && Stretching > 0)
    StretchRows();
  if (Column) {
    F.UsedHeight = Cursor;
    F.ContentWidth = S.Width().GetPxInt();
  } else {
    F.ContentWidth = static_cast<int>(std::nearbyint(Avail));
    F.UsedHeight = F.CurrentY;
  }
}

}  // namespace

void TElement::CalcPreferredWidth()
{
  const float DX = InnerDeltaX() + OuterDeltaX();
  const float DY = InnerDeltaY() + OuterDeltaY();
  CalcBoxSize(DX, DY, MinWidth(), MaxWidth());
  const TDisplayStyle D = Style()->FDisplay;
  if ((D == dsInlineBlock || D == dsInlineFlex) && !SizeFlags.Has(sfDefiniteWidth)) FInnerWidth = MaxContentWidth();
  OuterRect.Right = OuterRect.Left + FInnerWidth + DX;
  if (D == dsInline) return;
  for (int i = 0; i < Count(); ++i) {
    TElement& C = *ChildAt(i);
    if (C.IsText() || !C.Style()) continue;
    if (C.IsBlock() || C.IsReplacedElement()) C.CalcPreferredWidth();
  }
}

bool TFlow::CalcFlexLines()
{
  TFlexLayout(*this).Run();
  return true;
}

}  // namespace html
