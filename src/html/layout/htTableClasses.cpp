// The table's element classes: their constructors, their attribute and style
// overrides, and their destructors, declared first among their virtuals, so
// that their vtables are made here. This file so reaches every file with a
// table override, and none of those needs it.
#include <algorithm>

#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "html/layout/htTable.h"

namespace html {

// ---------------------------------------------------------------- the table

TTableElement::TTableElement()
{
  Style()->FDisplay = dsTable;
}

TTableElement::~TTableElement() = default;

void TTableElement::ParseAttribute(StringView Param, StringView Value)
{
  TElement::ParseAttribute(Param, Value);
  int Number = 0;
  if (Param == u"cellspacing") {
    AddVirtualCSS2(u"border-spacing", String(qvx::Trim(Value)) + u"px");
  } else if (Param == u"cellpadding") {
    if (qvx::TryStrToInt(qvx::Trim(Value), Number)) CellPadding = std::max(Number, 0);
  } else if (Param == u"bordercolor") {
    AddVirtualCSS2(u"border-color", Value);
  } else if (Param == u"border") {
    const StringView Text = qvx::Trim(Value);
    if (Text == u"0") return;
    // A bare attribute: the parser gives it its own name as value.
    if (Text.empty() || qvx::SameTextAscii(Text, Param))
      Number = 1;
    else if (!qvx::TryStrToInt(Text, Number) || Number < 0)
      return;
    CellBorderWidth = std::min(Number, static_cast<int>(kMaxLineWidthPx));
    AddVirtualCSS2(u"border-width", qvx::IntToStr(CellBorderWidth) + u"px");
    AddVirtualCSS2(u"border-style", u"solid");
  }
}

bool TTableElement::CalcStyle(TCSSStyleSheet& Styles)
{
  // A parsed table builds its grid before its rows are styled, so that they
  // are styled once, in their groups (restyling them after a move would
  // restyle every table nested in them once more per level).
  if (!Prepared) Prepare();
  const bool Result = TElement::CalcStyle(Styles);
  if (RowCount > 0) BuildGrid();
  const TDisplayStyle D = Style()->FDisplay;
  if (D != dsTable && D != dsInlineTable && D != dsNone) Flags.Include(efHasBackground);
  ResetPagePositions();
  for (TElement* Group : {THead, TFoot})
    if (Group && Group->Style()) Group->Style()->FDisplay = dsTableRowGroup;
  for (TElement* Group : TBodies)
    if (Group->Style()) Group->Style()->FDisplay = dsTableRowGroup;
  if (TableFlags.Has(tfNeedPrepare)) {
    TableFlags.Exclude(tfNeedPrepare);
    Prepare();
  }
  return Result;
}

void TTableElement::SetInnerHTML(StringView s)
{
  Header.clear();
  Body.clear();
  TBodies.clear();
  THead = TFoot = nullptr;
  Caption = nullptr;
  TableFlags = {};
  RowCount = 0;
  ColDescCount = 0;
  TElement::SetInnerHTML(s);
  Prepare();
}

void TTableElement::SetOuterHTML(StringView s)
{
  TElement::SetOuterHTML(s);
  Prepare();
}

// ---------------------------------------------------------------- rows

TTableRow::TTableRow()
{
  Style()->FDisplay = dsTableRow;
}

TTableRow::~TTableRow() = default;

bool TTableRow::CalcStyle(TCSSStyleSheet& Styles)
{
  const TDisplayStyle Before = Style()->FDisplay;
  const bool Result = TElement::CalcStyle(Styles);
  if (!Table) {
    TStyledHTMLNode* C = ContainerNode();
    Table = dynamic_cast<TTableElement*>(C);
    if (!Table && C && C->ContainerNode() != C) Table = dynamic_cast<TTableElement*>(C->ContainerNode());
  }
  TBaseElementStyle& S = *Style();
  if (!Table) {
    if (S.FDisplay != dsNone) S.FDisplay = dsBlock;
    return Result;
  }
  if (S.FDisplay != dsNone) S.FDisplay = dsTableRow;
  if (S.FDisplay != Before) Table->TableFlags.Include(tfNeedPrepare);
  return Result;
}

// ---------------------------------------------------------------- cells

TTableCell::TTableCell()
{
  Style()->FDisplay = dsBlock;
}

TTableCell::~TTableCell() = default;

void TTableCell::ParseAttribute(StringView Param, StringView Value)
{
  TElement::ParseAttribute(Param, Value);
  int Number = 0;
  if (Param == u"colspan" && qvx::TryStrToInt(qvx::Trim(Value), Number))
    ColSpan = static_cast<std::uint16_t>(std::clamp(Number, 1, kMaxColSpan));
}

THAlign TTableCell::DefaultTextAlign() const
{
  return Tag() == u"th" ? thCenter : TElement::DefaultTextAlign();
}

std::uint32_t TTableCell::DefaultBorderColor() const
{
  const TTableElement* T = Table();
  const TBaseElementStyle* S = T ? T->Style() : nullptr;
  if (S && S->HasAnyProp({cspBorderColor, cspBorderTopColor, cspBorder, cspBorderTop})) {
    const std::uint32_t Color = S->BorderTopColor();
    if (Color != 0) return Color;
  }
  return TElement::DefaultBorderColor();
}

bool TTableCell::RelativeWidth() const
{
  const TMeasure W = Style()->Width();
  const TTableElement* T = Table();
  if (W.GetAuto() || (W.FMUnit == muPercent && Parent() && T)) return T && T->RelativeWidth();
  return false;
}

void TTableCell::AdjustStyle()
{
  TElement::AdjustStyle();
  TBaseElementStyle& S = *Style();
  TCSSproperties Margins;
  for (const TCSSProperty Id : {cspMargin, cspMarginLeft, cspMarginTop, cspMarginRight, cspMarginBottom}) Margins.set(Id);
  S.DeleteProps(Margins);
  MarginTop = MarginRight = MarginBottom = MarginLeft = 0;

  TTableElement* T = Table();
  if (T && T->CellPadding > 0) {
    const auto Pad = static_cast<float>(T->CellPadding);
    const bool Shorthand = S.HasProp(cspPadding);
    if (!Shorthand && !S.HasProp(cspPaddingTop)) PaddingTop = Pad;
    if (!Shorthand && !S.HasProp(cspPaddingLeft)) FPaddingLeft = Pad;
    if (!Shorthand && !S.HasProp(cspPaddingRight)) FPaddingRight = Pad;
    if (!Shorthand && !S.HasProp(cspPaddingBottom)) PaddingBottom = Pad;
    S.GeneralProps.Include(cgPadding);
  }
  if (S.FDisplay == dsTableCell && Parent() && !S.BackgroundPresent() && Parent()->Style() &&
      Parent()->Style()->BackgroundPresent())
    S.GetBackground().Assign(Parent()->Style()->GetBackground());
  if (!T) {
    if (S.FDisplay != dsNone) S.FDisplay = dsBlock;
    return;
  }
  S.DeleteProps(TCSSproperties().set(cspFloat));
  if (S.FDisplay != dsNone) S.FDisplay = dsTableCell;
  if (T->CellBorderWidth > 0) {
    const auto Width = static_cast<float>(T->CellBorderWidth);
    const bool All = S.HasAnyProp({cspBorder, cspBorderStyle});
    const auto Undeclared = [&](TCSSProperty Shorthand, TCSSProperty LineStyle) {
      return !All && !S.HasProp(Shorthand) && !S.HasProp(LineStyle);
    };
    if (Undeclared(cspBorderTop, cspBorderTopStyle)) BorderTop = Width;
    if (Undeclared(cspBorderRight, cspBorderRightStyle)) BorderRight = Width;
    if (Undeclared(cspBorderBottom, cspBorderBottomStyle)) BorderBottom = Width;
    if (Undeclared(cspBorderLeft, cspBorderLeftStyle)) BorderLeft = Width;
    S.GeneralProps.Include(cgBorder);
  }
}

}  // namespace html
