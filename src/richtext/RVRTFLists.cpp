// The RTF reader's lists: the list table, the list overrides and the older
// paragraph markers (\pn): the destinations that open them and the
// properties of their levels.
#include <cmath>

#include "Common/xWorkBudget.h"
#include "richtext/RVRTFKeywords.h"
#include "richtext/RVRTFReaderInternal.h"

namespace richtext {

using namespace rtfkw;

namespace {

// A marker's or a list level's colour, when the colour table has it.
void SetMarkerColor(TRVRTFCustomMarkerProperties& M, const TRVRTFColorList& Colors, int Index)
{
  // An index the table lacks changes nothing, not even the defined bit, so UpdateFrom can still
  // supply the text's colour if none was set before.
  if (!Colors.Valid(Index)) return;
  M.FColor = Colors[Index];
  M.FDefinedProperties |= rtfmp_Color;
}

}  // namespace

// Picks the next reading state from the state the group was opened in, which is why rds is copied
// before anything writes st.rds. A group found in the wrong place is mostly turned to rdsSkip
// rather than reported, and the result is rtf_ec_OK in each case.
TRVRTFErrorCode TRVRTFReader::ListDestination(int Target)
{
  TRVRTFReaderState& st = FRTFState;
  const TRTFrds rds = st.rds;
  // A list or an override opens only inside its table; each is a step of
  // the list tables' loop.
  const auto entry = [&](TRTFrds Table, TRTFrds Entry, auto Add) {
    if (rds != Table) {
      st.rds = rdsSkip;
      return;
    }
    qvx::ChargeWork(1);
    Add();
    st.rds = Entry;
  };
  switch (Target) {
    case dPnTxta:
    case dPnTxtb:
      // Both texts count only directly inside rdsPN. FTmpString is emptied even for a skipped
      // group, so no earlier text is left in it.
      st.rds = rds != rdsPN ? rdsSkip : Target == dPnTxta ? rdsPNTextAfter : rdsPNTextBefore;
      FTmpString.clear();
      break;
    case dMarkerText:
      // The marker as the writer drew it ("\'b7\tab", "1.\tab"). No list markers
      // are built from \pn or \ls yet, so it is read as text of the paragraph, as
      // a reader that does not interpret lists must, and the bullet or number stays.
      st.FInMarkerText = true;
      break;
    case dPn:
      st.rds = rdsPN;
      // A new object for each \pn group, so properties of an earlier marker do not carry over.
      FMarkerProps = std::make_unique<TRVRTFMarkerProperties>();
      break;
    case dListTable: ClearLists(); st.rds = rdsListTable; break;
    case dList: entry(rdsListTable, rdsList, [this] { AddList(); }); break;
    case dListName:
      if (rds == rdsList) st.rds = rdsListName;
      break;
    case dListLevel:
      // A list table opened inside a list empties the table the list was in.
      if (rds == rdsList && !FListTable.empty()) {
        FListTable.back().AddNew();
        st.rds = rdsListLevel;
      } else if (rds == rdsLOLevel) {
        // Nothing is added here: the level inside an override is fetched through CurrentListLevel
        // when its properties or texts arrive.
        st.rds = rdsLOListLevel;
      } else {
        st.rds = rdsSkip;
      }
      break;
    case dLevelText:
    case dLevelNumbers:
      if (rds == rdsListLevel || rds == rdsLOListLevel) {
        // Without a current level just the writes are skipped. The state still moves on, so the
        // group's content is read as level text or numbers.
        TRVRTFListLevel97* level = CurrentListLevel();
        // The bit is set when the group opens, so an empty text or number list also counts as
        // given, and AssignDefinedProperties97 then copies the empty value.
        if (level) level->FDefinedProperties97 |= Target == dLevelText ? rtfmp_Text : rtfmp_Numbers;
        if (Target == dLevelText) {
          if (level) level->FText.clear();
          st.rds = rds == rdsListLevel ? rdsListLevelText : rdsLOListLevelText;
        } else {
          if (level) level->FNumbers.clear();
          st.rds = rds == rdsListLevel ? rdsListLevelNumbers : rdsLOListLevelNumbers;
        }
      } else {
        st.rds = rdsSkip;
      }
      break;
    case dLOTable: ClearListOverrides(); st.rds = rdsLOTable; break;
    case dLO: entry(rdsLOTable, rdsLO, [this] { AddListOverride(); }); break;
    case dLFOLevel:
      // The size test keeps an override at no more than MaxRTFListLevels levels; a group beyond
      // that is skipped instead of overwriting the last level.
      if (rds == rdsLO && !FListOverrideTable.empty() && FListOverrideTable.back().Levels.size() < MaxRTFListLevels) {
        FListOverrideTable.back().Levels.emplace_back();
        st.rds = rdsLOLevel;
      } else {
        st.rds = rdsSkip;
      }
      break;
    default: break;
  }
  return rtf_ec_OK;
}

// Nearly every case stores a value and sets its bit in FDefinedProperties. AssignDefinedProperties
// and UpdateFrom rely on those bits to tell a value from the file from a default, so a new
// property needs both steps.
void TRVRTFReader::ApplyMarkerProp(TRVRTFMarkerProperties& M, int Prop, int Value)
{
  switch (Prop) {
    case pPnLvl: {
      const auto* defaults = FRTFState.FSectProps.FDefMarkerPropsList.get();
      // Copying a default replaces all that was read into M so far, so FLevel has to be set after
      // it. Level 1 takes element 0 and level 11 element 10; other values leave M alone except for
      // the level.
      if (defaults && Value >= 1 && Value <= 11) M = (*defaults)[static_cast<std::size_t>(Value - 1)];
      M.FLevel = Value;
      break;
    }
    case pPnHang: M.FHanging = Value != 0; break;
    case pPnType:
      M.FListType = static_cast<TRVRTFParaListType>(Value);
      M.FDefinedProperties |= rtfmp_ListType;
      break;
    case pPnB: M.SetStyle(rtfBold, rtfmp_Bold, Value != 0); break;
    case pPnI: M.SetStyle(rtfItalic, rtfmp_Italic, Value != 0); break;
    case pPnUl: M.SetStyle(rtfUnderline, rtfmp_Underline, Value != 0); break;
    case pPnUlNone: M.SetStyle(rtfUnderline, rtfmp_Underline, false); break;
    case pPnStrike: M.SetStyle(rtfStrikeOut, rtfmp_StrikeOut, Value != 0); break;
    case pPnCf: SetMarkerColor(M, FColorTable, Value); break;
    case pPnF:
      // GetFontIndex falls back to DefFontNumber and then to 0, so the stored index is not
      // negative even for an unknown font number.
      M.FFontIndex = FFontTable.GetFontIndex(Value, DefFontNumber);
      M.FDefinedProperties |= rtfmp_FontIndex;
      break;
    case pPnFs:
      // The value is in half points. In the default rounding mode ties go to the even number: 21
      // gives 10, 23 gives 12.
      M.FFontSize = static_cast<int>(std::nearbyint(Value / 2.0));
      M.FDefinedProperties |= rtfmp_Size;
      break;
    case pPnIndent: M.FIndentTw = Value; M.FDefinedProperties |= rtfmp_Indent; break;
    case pPnSp: M.FSpaceTw = Value; M.FDefinedProperties |= rtfmp_Space; break;
    case pPnAlign: M.FAlignment = static_cast<TRVRTFAlignment>(Value); M.FDefinedProperties |= rtfmp_Alignment; break;
    case pPnStart: M.FStart = Value; M.FDefinedProperties |= rtfmp_Start; break;
    default: break;
  }
}

// Two masks are kept: FDefinedProperties for what a level shares with a \pn marker, and
// FDefinedProperties97 for what only a level has. Each is tested by its own copying method, so a
// bit put in the wrong mask would not bring its value along.
void TRVRTFReader::ApplyLevelProp(TRVRTFListLevel97& L, int Prop, int Value)
{
  switch (Prop) {
    case pBold: L.SetStyle(rtfBold, rtfmp_Bold, Value != 0); break;
    case pItalic: L.SetStyle(rtfItalic, rtfmp_Italic, Value != 0); break;
    case pStrike: L.SetStyle(rtfStrikeOut, rtfmp_StrikeOut, Value != 0); break;
    case pUnderline: L.SetStyle(rtfUnderline, rtfmp_Underline, Value != 0); break;
    case pFontSize:
      L.FFontSize = static_cast<int>(std::nearbyint(Value / 2.0));
      L.FFontSizeDefined = true;
      L.FDefinedProperties |= rtfmp_Size;
      break;
    case pColor: SetMarkerColor(L, FColorTable, Value); break;
    case pLeftInd: L.FLeftIndentTw = Value; L.FDefinedProperties97 |= rtfmp_LeftIndent; break;
    case pFirstInd: L.FFirstIndentTw = Value; L.FDefinedProperties97 |= rtfmp_FirstIndent; break;
    case pFont:
      L.FFontIndex = FFontTable.GetFontIndex(Value, DefFontNumber);
      L.FDefinedProperties |= rtfmp_FontIndex;
      break;
    case pAFont:
      if (!(L.FDefinedProperties & rtfmp_FontIndex)) L.FFontIndex = FFontTable.GetFontIndex(Value, DefFontNumber);
      break;
    case pTx: L.FTabPosTw = Value; L.FDefinedProperties97 |= rtfmp_TabPos; break;
    case pLevelStartAt: L.FStart = Value; L.FDefinedProperties |= rtfmp_Start; break;
    case pLevelNfc: {
      // Number formats not listed below, 0 among them, become decimal and are still marked as
      // defined.
      TRVRTFParaListType t = rtf_pn_Decimal;
      switch (Value) {
        case 1: t = rtf_pn_UpperRoman; break;
        case 2: t = rtf_pn_LowerRoman; break;
        case 3: t = rtf_pn_UpperLetter; break;
        case 4: t = rtf_pn_LowerLetter; break;
        case 22: t = rtf_pn_DecimalLeadingZero; break;
        case 23: t = rtf_pn_Bullet; break;
        default: break;
      }
      L.FListType = t;
      L.FDefinedProperties |= rtfmp_ListType;
      break;
    }
    case pLevelJc:
      L.FAlignment = Value == 1 ? rtf_al_Center : Value == 2 ? rtf_al_Right : rtf_al_Left;
      L.FDefinedProperties |= rtfmp_Alignment;
      break;
    case pLevelOld: L.FOldStyle = Value != 0; L.FDefinedProperties97 |= rtfmp_OldStyle; break;
    case pLevelLegal: L.FLegal = Value != 0; L.FDefinedProperties97 |= rtfmp_Legal; break;
    case pLevelNoRestart: L.FNoRestart = Value != 0; L.FDefinedProperties97 |= rtfmp_NoRestart; break;
    case pLevelIndent: L.FIndentTw = Value; L.FDefinedProperties |= rtfmp_Indent; break;
    case pLevelSpace: L.FSpaceTw = Value; L.FDefinedProperties |= rtfmp_Space; break;
    case pLevelFollow:
      // Values other than 1 and 2 mean a tab, so 0 and unknown numbers are treated alike.
      L.FFollow = Value == 1 ? rtf_lf_Space : Value == 2 ? rtf_lf_None : rtf_lf_Tab;
      L.FDefinedProperties97 |= rtfmp_Follow;
      break;
    default: break;
  }
}

// The same Prop acts differently by state: pListId names the list being read in rdsList but refers
// to a list in rdsLO, and pLevelStartAt goes to a level or to an override level. The null and
// empty tests cover properties that arrive with no entry to take them.
void TRVRTFReader::ApplyListProp(int Prop, int Value)
{
  switch (FRTFState.rds) {
    case rdsList:
      if (FListTable.empty()) break;
      if (Prop == pListId) SetLastListId(Value);
      if (Prop == pListSimple) FListTable.back().FSimple = Value != 0;
      break;
    case rdsListLevel:
    case rdsLOListLevel:
      if (TRVRTFListLevel97* level = CurrentListLevel()) ApplyLevelProp(*level, Prop, Value);
      break;
    case rdsLO:
      if (FListOverrideTable.empty()) break;
      // The id is turned into an index as soon as it is read, so the list has to be known by then.
      if (Prop == pListId) FListOverrideTable.back().FListIndex = FindList(Value);
      if (Prop == pLOCount) FListOverrideTable.back().FOverrideCount = Value;
      if (Prop == pLS) SetLastOverrideNumber(Value);
      break;
    case rdsLOLevel:
      if (TRVRTFListOverrideLevel97* o = CurrentOverrideLevel()) {
        // The number and the flag that puts it to use are kept apart, so they may come in either
        // order.
        if (Prop == pLevelStartAt) o->FStart = Value;
        if (Prop == pLOStartAt) o->FUseStart = Value != 0;
        if (Prop == pLOFormat) o->FOverrideFormat = Value != 0;
      }
      break;
    default: break;
  }
}

}  // namespace richtext
