#pragma once
// How the layout units classify displays, positions and runs; one place, so
// that the box, line and flex passes agree.
#include "html/layout/htElement.h"
#include "html/layout/htLineBlock.h"

namespace html {

// Boxes that stand in a line: inline content and the atomic inline boxes.
inline bool IsInlineLevel(TDisplayStyle D)
{
  return D == dsInline || D == dsInlineBlock || D == dsInlineFlex || D == dsInlineTable;
}

// Boxes laid out inside as blocks that stand in a line as one unit.
inline bool IsAtomicInline(TDisplayStyle D) { return D == dsInlineBlock || D == dsInlineFlex || D == dsInlineTable; }

// White space that lets a line break.
inline bool Wraps(TWhiteSpace WS) { return WS == wsNormal || WS == wsPreLine || WS == wsPreWrap; }

// White space that keeps every blank.
inline bool PreservesSpaces(TWhiteSpace WS) { return WS == wsPre || WS == wsPreWrap; }

// E lies in a table cell (E itself or an ancestor is one): in paged output
// the rows of the table decide where a page ends, not its content.
inline bool InTableCell(const TElement& E)
{
  for (const TElement* A = &E; A; A = A->Parent())
    if (A->Style() && A->Style()->FDisplay == dsTableCell) return true;
  return false;
}

inline bool IsVertical(const TElement& E) { return E.Flags.Has(efVertical); }

// The opening or closing edge run of an inline element.
inline bool IsInlineMarker(const THtLineBlock& R) { return R.Flags.Has(trfInlineStart) || R.Flags.Has(trfInlineEnd); }

// The gap between columns in CSS pixels: 1 em unless declared.
inline float ColumnGapPx(const TBaseElementStyle& S)
{
  const TMeasure Gap = S.ColumnGap();
  return Gap.GetAuto() ? S.FontSizePx() : Gap.GetPx();
}

// Positions placed against a containing block instead of the flow.
inline bool IsAbsoluteOrFixed(TElementPosition P) { return P == epAbsolute || P == epFixed; }

// Floats that stand beside the content; a footnote float leaves the flow as a running box.
inline bool IsSideFloat(TFloat F) { return F == fLeft || F == fRight; }

}  // namespace html
