// The RTF reader's rows, cells and borders: the row and cell keywords, the
// border a border keyword changes (paragraph, row, cell or character), and
// the ends of cells and rows. The table start and end events follow the
// paragraphs' nesting in RVRTF.cpp.
#include <algorithm>
#include <cstdlib>

#include "richtext/RVRTFKeywords.h"
#include "richtext/RVRTFReaderInternal.h"

namespace richtext {

using namespace rtfkw;
using namespace rtfreader;

namespace {

// The preferred width of a row or cell (\trwWidth, \clwWidth), in the unit
// given before it: fiftieths of a percent are kept negated.
template <class T>
void SetBestWidth(T& Owner, int Value)
{
  // InvertWidth is true once SetBestWidthUnit has seen unit 2. A value of 2500, which is 50
  // percent, is then stored as -2500, while 2500 twips stay 2500. The sign alone tells the two
  // units apart later.
  Owner.FBestWidth = Owner.InvertWidth ? -Value : Value;
}

// The unit of that width (\trftsWidth, \clftsWidth): 2 fiftieths of a
// percent, 3 twips; any other has no width.
template <class T>
void SetBestWidthUnit(T& Owner, int Value)
{
  // Works for either order of the two keywords. If the width came first, 2500 is negated here; if
  // it comes later, the stored 0 is unaffected and InvertWidth makes SetBestWidth negate the
  // value. Unit 3 needs no change, because twips are stored as they are.
  if (Value == 2) {
    Owner.InvertWidth = true;
    Owner.FBestWidth = -Owner.FBestWidth;
  } else if (Value != 3) {
    Owner.FBestWidth = 0;
  }
}

}  // namespace

// Closes a row or a cell. A row end sends no text: it settles the row's properties and raises the
// row event. A cell end first sends a closing paragraph, so that the cell's text arrives before
// the cell event, and returns the error code of that paragraph. The cell event is raised even when
// that code is not rtf_ec_OK.
TRVRTFErrorCode TRVRTFReader::CellOrRowEnd(bool Row)
{
  if (Row) {
    // Done before the row event, so that its handler sees finished properties.
    FRTFState.GetRowProps().Finalize();
    SyncTableNesting(true);
    // Whatever text is still pending at a row end is dropped; otherwise it would run into the text
    // that follows the row.
    Text.clear();
    TextW.clear();
    DoTableEvent(rvf_tbl_RowEnd);
    return rtf_ec_OK;
  }
  SyncTableNesting(true);
  // Raised for this one call, so that the text handler can tell the paragraph closing a cell from
  // an ordinary empty one. It must be lowered before anything else is added.
  FEndingCell = true;
  const auto ec = AddChar(13, true, false);
  FEndingCell = false;
  // Whatever text comes next, in the next cell or after the table, starts a paragraph of its own.
  Position = rtf_ts_NewPara;
  DoTableEvent(rvf_tbl_CellEnd);
  return ec;
}

// Finds the one side that border keywords now change. Null means that no single side is chosen:
// either the side is rtf_side_All, or the border is a character's or one of the ignored kind. The
// pointer leads into the live state, so use it at once and do not hold it while cells are added.
TRVRTFBorderSide* TRVRTFReader::GetCurBorderSide()
{
  TRVRTFReaderState& st = FRTFState;
  switch (st.FCurrentBorderType) {
    case rtf_bt_Para:
      if (st.FParaProps.FCurBorderSide == rtf_side_All) return nullptr;
      return &st.FParaProps.Border().GetSides(st.FParaProps.FCurBorderSide);
    case rtf_bt_Row: {
      TRVRTFRowProperties& r = st.GetRowProps();
      return r.FCurBorderSide == rtf_side_All ? nullptr : &r.FBorder.GetSides(r.FCurBorderSide);
    }
    case rtf_bt_Cell: {
      TRVRTFCellProperties& c = st.GetRowProps().LastCell();
      return c.FCurBorderSide == rtf_side_All ? nullptr : &c.FBorder.GetSides(c.FCurBorderSide);
    }
    default: return nullptr;
  }
}

// Changes the four sides of a paragraph border only. For a row, a cell or rtf_bt_Other it does
// nothing, which is how keywords for those end up without effect when no single side is chosen.
void TRVRTFReader::SetAllBorders(const std::function<void(TRVRTFBorderSide&)>& Change)
{
  TRVRTFReaderState& st = FRTFState;
  TRVRTFParaBorder* border = nullptr;
  if (st.FCurrentBorderType == rtf_bt_Para) border = &st.FParaProps.Border();
  if (!border) return;
  for (TRVRTFSideEx side : {rtf_side_Left, rtf_side_Top, rtf_side_Right, rtf_side_Bottom}) Change(border->GetSides(side));
}

void TRVRTFReader::ApplyBorderProp(int Prop, int Value)
{
  TRVRTFReaderState& st = FRTFState;
  TRVRTFCharProperties& c = st.FCharProps;
  TRVRTFBorderSide* side = GetCurBorderSide();
  // The current side's, else the character border's, else every side of the
  // paragraph's border.
  const auto set = [&]<class V>(V TRVRTFBorderSide::*SideField, V TRVRTFCharProperties::*CharField, V NewValue) {
    // Taking the fields as member pointers lets width, colour and spacing share this choice of
    // target. Both fields of a pair must have the same type, since V is deduced from each.
    if (side)
      side->*SideField = NewValue;
    else if (st.FCurrentBorderType == rtf_bt_Char)
      c.*CharField = NewValue;
    else
      SetAllBorders([&](TRVRTFBorderSide& s) { s.*SideField = NewValue; });
  };
  switch (Prop) {
    case pBorderType: {
      const auto type = static_cast<TRVRTFBorderType>(Value);
      if (side && side->FBorderType == rtf_brdr_None) {
        side->FBorderType = type;
        // A border with a type but no width gets 6350 EMU, half a point, so that it is visible. A
        // width given earlier is not 0 and stays; one given later replaces this default through
        // pBrdrW.
        if (side->FWidthEMU == 0 && type != rtf_brdr_None) side->FWidthEMU = 6350;
      } else if (st.FCurrentBorderType == rtf_bt_Char) {
        c.FBorderType = type;
        if (c.FBorderWidthEMU == 0) c.FBorderWidthEMU = 6350;
      } else {
        SetAllBorders([type](TRVRTFBorderSide& s) {
          s.FBorderType = type;
          if (s.FWidthEMU == 0 && type != rtf_brdr_None) s.FWidthEMU = 6350;
        });
      }
      break;
    }
    case pBrdrW: set(&TRVRTFBorderSide::FWidthEMU, &TRVRTFCharProperties::FBorderWidthEMU, ClampedEMU(Value)); break;
    case pBrdrCf: {
      bool valid;
      const TColor color = ColorOf(Value, valid);
      // An index without a valid colour leaves the border's colour as it was.
      if (valid) set(&TRVRTFBorderSide::FColor, &TRVRTFCharProperties::FBorderColor, color);
      break;
    }
    case pBrsp: set(&TRVRTFBorderSide::FSpaceTw, &TRVRTFCharProperties::FBorderSpacingTw, Value); break;
    default: break;
  }
}

// Applies one table or border keyword to the current state. The keywords depend on order:
// pBrdrSide, pTrBrdr, pClBrdr and pChBrdr choose a border, and the later type, width, colour and
// spacing keywords change the one chosen last. Cell keywords act on the last cell of the row,
// which stays open until pCellX.
TRVRTFErrorCode TRVRTFReader::ApplyTableProp(int Prop, int Value)
{
  TRVRTFReaderState& st = FRTFState;
  TRVRTFParaProperties& P = st.FParaProps;
  bool valid = false;
  // Turns a keyword's distance from the first of its group into an array index. This relies on the
  // four keywords of a group having consecutive values in the order L, T, R, B, so that pTrPaddB
  // gives 3.
  auto side = [](int v) { return static_cast<std::size_t>(std::clamp(v, 0, 3)); };
  switch (Prop) {
    case pChBrdr: st.FCurrentBorderType = rtf_bt_Char; break;
    case pBrdrSide:
      st.FCurrentBorderType = rtf_bt_Para;
      P.FCurBorderSide = static_cast<TRVRTFSideEx>(Value);
      break;
    case pTrBrdr:
      st.FCurrentBorderType = rtf_bt_Row;
      st.GetRowProps().FCurBorderSide = static_cast<TRVRTFSideEx>(Value);
      break;
    // GetCurBorderSide finds no side for this kind and SetAllBorders does nothing, so the keywords
    // that follow cannot spoil the border chosen before.
    case pTrBrdrOther: st.FCurrentBorderType = rtf_bt_Other; break;
    case pClBrdr:
      st.FCurrentBorderType = rtf_bt_Cell;
      st.GetRowProps().LastCell().FCurBorderSide = static_cast<TRVRTFSideEx>(Value);
      break;
    case pBorderType:
    case pBrdrW:
    case pBrdrCf:
    case pBrsp: ApplyBorderProp(Prop, Value); break;
    case pLastRow: st.GetRowProps().FLastRow = true; break;
    case pTrAlign: {
      TRVRTFRowProperties& R = st.GetRowProps();
      R.FAlignment = Value == 1 ? rtf_al_Right : Value == 2 ? rtf_al_Center : rtf_al_Left;
      // Lets a row that was explicitly aligned left be told from one with no alignment at all.
      R.FAlignmentDefined = true;
      break;
    }
    case pTrGapH: st.GetRowProps().FGapHTw = Value; break;
    case pTrLeft: st.GetRowProps().FLeftTw = Value; break;
    case pTrRH: {
      TRVRTFRowProperties& R = st.GetRowProps();
      // The sign carries the rule: -300 is an exact height of 300 twips, 300 is not exact. The
      // smallest int has no positive counterpart, so it becomes INT32_MAX instead of overflowing
      // in abs.
      R.FExactHeight = Value < 0;
      R.FHeightTw = Value == INT32_MIN ? INT32_MAX : std::abs(Value);
      break;
    }
    case pTrHdr: st.GetRowProps().FHeading = true; break;
    case pTrKeep: st.GetRowProps().FKeepTogether = true; break;
    case pTrAutofit: st.GetRowProps().FAutoFit = Value != 0; break;
    case pTrPaddL:
    case pTrPaddT:
    case pTrPaddR:
    case pTrPaddB: st.GetRowProps().FPaddingTw[side(Prop - pTrPaddL)] = Value; break;
    case pTrPaddFL:
    case pTrPaddFT:
    case pTrPaddFR:
    // Only unit 3, twips, puts the padding to use; the amount is stored whatever the unit, so the
    // two keywords may come in either order. The spacing keywords below work alike.
    case pTrPaddFB: st.GetRowProps().FUsePadding[side(Prop - pTrPaddFL)] = Value == 3; break;
    case pTrSpdL:
    case pTrSpdT:
    case pTrSpdR:
    case pTrSpdB: st.GetRowProps().FSpacingTw[side(Prop - pTrSpdL)] = Value; break;
    case pTrSpdFL:
    case pTrSpdFT:
    case pTrSpdFR:
    case pTrSpdFB: st.GetRowProps().FUseSpacing[side(Prop - pTrSpdFL)] = Value == 3; break;
    case pTrwWidth: SetBestWidth(st.GetRowProps(), Value); break;
    case pTrftsWidth: SetBestWidthUnit(st.GetRowProps(), Value); break;
    case pClVMerge: {
      TRVRTFCellProperties& L = st.GetRowProps().LastCell();
      // Once a cell is marked as the first of a merge, a later merge keyword does not replace that
      // mark.
      if (L.FVMerge != rtf_cm_First) L.FVMerge = static_cast<TRVRTFCellMerge>(Value);
      break;
    }
    case pClHMerge: {
      TRVRTFCellProperties& L = st.GetRowProps().LastCell();
      if (L.FHMerge != rtf_cm_First) L.FHMerge = static_cast<TRVRTFCellMerge>(Value);
      break;
    }
    case pClTextFlow: st.GetRowProps().LastCell().FTextFlow = static_cast<TRVRTFCellTextFlow>(Value); break;
    case pClwWidth: SetBestWidth(st.GetRowProps().LastCell(), Value); break;
    case pClftsWidth: SetBestWidthUnit(st.GetRowProps().LastCell(), Value); break;
    case pClCbPat: {
      const TColor c = ColorOf(Value, valid);
      // The automatic colour means no background for a cell. The foreground colour below is stored
      // unchanged.
      if (valid) st.GetRowProps().LastCell().FColor = c == rtfAutoColor ? clNone : c;
      break;
    }
    case pClCfPat: {
      const TColor c = ColorOf(Value, valid);
      if (valid) st.GetRowProps().LastCell().ForeColor = c;
      break;
    }
    case pClShdng: st.GetRowProps().LastCell().Shading = std::clamp(Value, 0, 10000); break;
    case pClVertAl: st.GetRowProps().LastCell().FVAlign = static_cast<TRVRTFVAlign>(Value); break;
    case pCellX: {
      TRVRTFRowProperties& R = st.GetRowProps();
      R.LastCell().FRightBoundaryTw = Value;
      // The boundary ends the definition of one cell, so an entry for the next is opened at once
      // and marked as assumed. From a single cell, two pCellX leave three entries, the third only
      // assumed. At the limit no entry is added and further boundaries overwrite the last cell's,
      // which keeps a damaged row from growing without end.
      if (static_cast<int>(R.FCellProps.size()) < qvx::kMaxRTFCellsPerRow) R.FCellProps.emplace_back();
      R.AssumedLastCell = true;
      break;
    }
    case pVdCbw:
    case pVdCbwTw: {
      TRVRTFRowProperties& R = st.GetRowProps();
      // The plain keyword is scaled, so 100 becomes 1500, while the Tw form stores 100. Values
      // below 1 are not scaled, because a negative width stands for fiftieths of a percent.
      R.LastCell().FBestWidth = Prop == pVdCbwTw || Value < 1 ? Value : Value * 15;
      R.VuzuDedeSpecial = true;
      break;
    }
    case pVdCbh:
    case pVdCbhTw: {
      TRVRTFRowProperties& R = st.GetRowProps();
      R.LastCell().BestHeightTw = Prop == pVdCbhTw ? Value : Value * 15;
      R.VuzuDedeSpecial = true;
      break;
    }
    case pVdTbw:
    case pVdTbwTw: {
      TRVRTFRowProperties& R = st.GetRowProps();
      R.FBestWidth = Prop == pVdTbwTw || Value < 1 ? Value : Value * 15;
      R.VuzuDedeSpecial = true;
      break;
    }
    case pCell:
    // Apart from this pair of cell and row ends, the keywords here report rtf_ec_OK.
    case pNestCell: return CellOrRowEnd(false);
    case pRow:
    case pNestRow: return CellOrRowEnd(true);
    default: break;  // picture, list and marker keywords outside their destinations
  }
  return rtf_ec_OK;
}

}  // namespace richtext
