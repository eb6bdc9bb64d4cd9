// The RTF reader's destinations: which destination a destination keyword
// opens, what each does with the bytes read in it, and what its group's end
// reports.
#include <algorithm>

#include "Common/xUnicode.h"
#include "richtext/RVRTFKeywords.h"
#include "richtext/RVRTFReaderInternal.h"

namespace richtext {

using namespace rtfkw;
using namespace rtfreader;

// The new destination depends on both the keyword and the destination it appears in, so the same
// keyword can open, skip or change nothing. Only the current state's rds is switched here;
// ParseChar then routes each byte by it, and EndGroupAction finishes the work from the destination
// being closed.
TRVRTFErrorCode TRVRTFReader::ChangeDestination(int Target, int)
{
  TRVRTFReaderState& st = FRTFState;
  const TRTFrds rds = st.rds;
  // Nested keywords can't leave these destinations, so whatever is inside a skipped group stays
  // skipped, however deep it goes.
  if (rds == rdsSkip || rds == rdsFldTextFromResult || rds == rdsHTMLTag) return rtf_ec_OK;
  if (rds == rdsUpr) {
    if (Target == dUd)
      for (auto it = SaveList.rbegin(); it != SaveList.rend(); ++it)
        if ((*it)->rds != rdsUpr) {
          st.rds = (*it)->rds;
          break;
        }
    return rtf_ec_OK;
  }
  if (rds == rdsShp || rds == rdsShpInst || rds == rdsShpName || rds == rdsShpValue) return ShapeDestination(Target);
  if (rds == rdsPicProp || rds == rdsPicPropName || rds == rdsPicPropValue) return PicturePropertyDestination(Target);
  auto headerFooter = [&](TRVRTFHeaderFooterType kind) {
    // Each kind is read once, and a repeated one is skipped. The flag is set before the handler is
    // asked, so a kind it refuses is not offered again. \header and \headerr share a kind, so
    // whichever comes first wins.
    if (FHFRead[kind]) {
      st.rds = rdsSkip;
      return;
    }
    st.FHFType = kind;
    FHFRead[kind] = true;
    // Starts true, so a handler that leaves it alone accepts the text.
    bool supported = true;
    if (OnHeaderFooter) OnHeaderFooter(kind, true, supported);
    if (!OnHeaderFooter || !supported) st.rds = rdsSkip;
  };
  switch (Target) {
    case dShp:
      // Only text boxes of the body's flow are read as boxes; a shape inside
      // one keeps to what a reader without shapes does.
      if (!OnTextBox || rds != rdsNorm || st.FInTextBox || FShape) break;
      // Runs before the shape exists, so a failure returns with no shape held and the destination
      // unchanged.
      if (auto ec = AddChar(0, false, false); ec != rtf_ec_OK) return ec;
      FShape = std::make_unique<TShape>();
      st.rds = rdsShp;
      break;
    // Shapes being read were sent to ShapeDestination above, so this one belongs to a shape that
    // was not opened. Its instructions are dropped while its \shprslt group is still read as text.
    case dShpInst: st.rds = rdsSkip; break;
    case dShpTxt:
    case dShpRslt:
    case dSp:
    case dSn:
    case dSv: break;  // outside a shape read as text, as unknown groups are
    case dShpPict: st.rds = rds == rdsFldInst ? rdsSkip : rdsShpPict; break;
    // This is the alternative copy of a picture, read only when ShpPictInserted is not set, so
    // that the picture does not appear twice.
    case dNonShpPict: st.rds = rds == rdsFldInst || ShpPictInserted ? rdsSkip : rdsNorm; break;
    case dPict:
      if (rds == rdsFldInst) {
        st.rds = rdsSkip;
        break;
      }
      // A picture still held here is unfinished; replacing it would lose its data.
      if (FPicture) return rtf_ec_InvalidPicture;
      // With no handler FPicture stays null, and ParseChar discards the picture's bytes.
      if (OnNewPicture) {
        FPicture = std::make_unique<TRVRTFPicture>();
        FPicture->FShpPict = rds == rdsShpPict;
      }
      st.rds = rdsPict;
      // Pictures and objects share this hex state, so each resets it before its first digit.
      PicHexStrt = false;
      PicHexVal = 0;
      break;
    case dFontTbl: FFontTable.Clear(); st.rds = rdsFontTable; break;
    case dStyleSheet:
      FStyleSheet.Clear();
      st.rds = OnStyleSheet ? rdsStyleSheet : rdsSkip;
      break;
    case dColorTbl:
      FColorTable.Clear();
      // The table starts with one entry and each semicolon adds another, so two semicolons leave
      // three entries.
      FColorTable.Add(rtfAutoColor);
      st.rds = rdsColorTable;
      break;
    case dBkmkStart:
      if (rds == rdsNorm)
        if (auto ec = AddChar(0, true, true); ec != rtf_ec_OK) return ec;
      FBmkStartName.clear();
      st.rds = rdsBmkStart;
      FTmpString.clear();
      break;
    case dInfo: st.rds = rdsInfo; break;
    case dPicProp: st.rds = rds == rdsPict && FPicture ? rdsPicProp : rdsSkip; break;
    case dAuthor:
    case dTitle:
    case dDocComm:
      if (rds == rdsInfo) {
        st.rds = Target == dAuthor ? rdsAuthor : Target == dTitle ? rdsTitle : rdsDocComm;
        FTmpString.clear();
      } else {
        st.rds = rdsSkip;
      }
      break;
    case dField:
      if (rds == rdsNorm)
        if (auto ec = AddChar(0, true, true); ec != rtf_ec_OK) return ec;
      st.rds = rdsField;
      break;
    case dFldInst:
      // Outside a field the destination is left as it was.
      if (rds == rdsField) {
        st.FFieldCode.Clear();
        st.FFieldInserted = false;
        FFieldPictureIncluded = false;
        FInvalidFieldPicture.reset();
        st.rds = rdsFldInst;
        FTmpString.clear();
        // Instruction bytes are gathered undecoded, so the code page is noted at the start, before
        // font changes inside the instruction can alter it.
        FFieldCodePage = FFontTable.Empty() ? FCodePage : GetCurrentCodePage();
      }
      break;
    case dFldRslt:
      // The result is skipped if the field was already inserted, gathered as a string if the field
      // needs its text, and otherwise read as ordinary content. Each flag is cleared as it is
      // used, so it affects one result only.
      if (st.FFieldInserted) {
        st.FFieldInserted = false;
        st.rds = rdsSkip;
      } else if (st.FFieldNeedCollectText) {
        st.FFieldNeedCollectText = false;
        st.rds = rdsFldTextFromResult;
        FTmpString.clear();
        FFieldResultText.clear();
      } else {
        st.rds = rdsNorm;
      }
      break;
    case dNestTableProps: st.rds = rdsNorm; break;
    case dHeader:
    case dHeaderR: headerFooter(rtf_hf_Header); break;
    case dFooter:
    case dFooterR: headerFooter(rtf_hf_Footer); break;
    case dHeaderL: headerFooter(rtf_hf_HeaderL); break;
    case dFooterL: headerFooter(rtf_hf_FooterL); break;
    case dHeaderF: headerFooter(rtf_hf_HeaderF); break;
    case dFooterF: headerFooter(rtf_hf_FooterF); break;
    case dFootnote:
      // Notes are read only from the main text and never inside another note; elsewhere the whole
      // group is skipped.
      if (!OnNote || st.FInNote || st.FHFType != rtf_hf_MainText) {
        st.rds = rdsSkip;
        break;
      }
      if (auto ec = AddChar(0, false, false); ec != rtf_ec_OK) return ec;
      // The handler gets Position before the note's own text is started. The destination is not
      // changed, so the note's bytes take the same path as the text around it.
      OnNote(rtf_ne_Start, Position);
      StartSubDocumentText();
      st.FInNote = true;
      break;
    case dPnTxta:
    case dPnTxtb:
    case dMarkerText:
    case dPn:
    case dListTable:
    case dList:
    case dListName:
    case dListLevel:
    case dLevelText:
    case dLevelNumbers:
    case dLOTable:
    case dLO:
    case dLFOLevel: return ListDestination(Target);
    case dObject:
      if (OnNewObject) {
        FObject = std::make_unique<TRVRTFObject>();
        st.rds = rdsObject;
      } else {
        // Without a handler the group is ordinary content, which lets its \result be read in place
        // of the object.
        st.rds = rdsNorm;
      }
      break;
    case dObjData:
      if (rds == rdsObject) {
        st.rds = rdsObjData;
        // Cleared before the data is read, because the \result that follows is skipped only if
        // this object was inserted.
        ObjectInserted = false;
        PicHexStrt = false;
        PicHexVal = 0;
      } else {
        st.rds = rdsSkip;
      }
      break;
    case dResult: st.rds = ObjectInserted ? rdsSkip : rdsNorm; break;
    case dUpr: st.rds = rdsUpr; break;
    default: st.rds = rdsSkip; break;  // \htmltag and the destinations this reader does not keep
  }
  return rtf_ec_OK;
}

TRVRTFErrorCode TRVRTFReader::ParseChar(unsigned char b)
{
  TRVRTFReaderState& st = FRTFState;
  // Noted before the count drops, so the last byte is still treated as binary. With cbBin at 3 the
  // count goes 2, 1, 0; the third byte restores risNorm but is itself stored raw.
  const bool binary = st.ris == risBin;
  if (binary && --cbBin < 1) st.ris = risNorm;
  switch (st.rds) {
    case rdsNorm:
      if (OnUpdateMarker && (b == 10 || b == 13)) {
        UpdateMarker();
        // The result is held so that the second marker update happens even when adding the line
        // break fails.
        const auto ec = AddChar(b, true, true);
        UpdateMarker();
        return ec;
      }
      return AddChar(b, true, true);
    case rdsHTMLTag: return AddChar(b, true, true);
    case rdsFontTable:
      if (b != ';' && !FFontTable.Empty()) FTmpString += static_cast<char>(b);
      return rtf_ec_OK;
    case rdsColorTable:
      // At the limit further semicolons are ignored, so a long table can't grow without bound.
      if (b == ';' && FColorTable.Count() < qvx::kMaxRTFColors) FColorTable.Add(rtfAutoColor);
      return rtf_ec_OK;
    case rdsStyleSheetEntry:
      if (b != ';') FTmpString += static_cast<char>(b);
      return rtf_ec_OK;
    case rdsPict:
      if (!FPicture) return rtf_ec_OK;
      if (binary) {
        FPicture->FData += static_cast<char>(b);
        return rtf_ec_OK;
      }
      return ReadPictureHex(b);
    case rdsObjData: return ReadObjectData(b, binary);
    case rdsFldTextFromResult:
      // Taken at the first byte only, so the field's text keeps the formatting it began with.
      if (!st.FFieldTextCharProps) st.FFieldTextCharProps = std::make_unique<TRVRTFCharProperties>(st.FCharProps);
      [[fallthrough]];
    case rdsBmkStart:
    case rdsAuthor:
    case rdsTitle:
    case rdsDocComm:
    case rdsPicPropName:
    case rdsPicPropValue: FTmpString += static_cast<char>(b); return rtf_ec_OK;
    case rdsFldInst:
      FTmpString += static_cast<char>(b);
      if (!st.FFieldTextCharProps) st.FFieldTextCharProps = std::make_unique<TRVRTFCharProperties>(st.FCharProps);
      return rtf_ec_OK;
    case rdsPNTextAfter:
    case rdsPNTextBefore: FTmpString += static_cast<char>(b); return rtf_ec_OK;
    case rdsListName:
      if (!FListTable.empty()) FListTable.back().FName += static_cast<char>(b);
      return rtf_ec_OK;
    case rdsListLevelText:
    case rdsLOListLevelText:
      if (TRVRTFListLevel97* level = CurrentListLevel())
        level->FText += AnsiToUnicode(std::string(1, static_cast<char>(b)), GetCurrentCodePage());
      return rtf_ec_OK;
    case rdsListLevelNumbers:
    case rdsLOListLevelNumbers:
      if (TRVRTFListLevel97* level = CurrentListLevel()) level->FNumbers += static_cast<char>(b);
      return rtf_ec_OK;
    case rdsShpName:
    case rdsShpValue:
      // Bytes past the limit are dropped, and the group still ends normally.
      if (FShape->Text.size() < TShape::kMaxText) FShape->Text += static_cast<char>(b);
      return rtf_ec_OK;
    default: return rtf_ec_OK;
  }
}

TRVRTFErrorCode TRVRTFReader::EndGroupAction(TRTFrds Closing, TRVRTFReaderState& Saved)
{
  switch (Closing) {
    case rdsShp: FShape.reset(); return rtf_ec_OK;
    // Name and value are both gathered in Text, so the name is set aside here for use when the
    // value's group closes.
    case rdsShpName: FShape->Name = FShape->Text; return rtf_ec_OK;
    case rdsShpValue: {
      int value = 0;
      // A value that does not parse as a number leaves the property unset.
      if (ShapeNumber(FShape->Text, value)) FShape->SetProperty(FShape->Name, value);
      return rtf_ec_OK;
    }
    case rdsFontTable:
      // The last font has no following entry to complete its name, so the table's end does it.
      if (!FFontTable.Empty()) FlushTmpTo(FFontTable.Last().Name, FCodePage);
      FTmpString.clear();
      FFontTable.RemoveCharsetSuffixes();
      // Text that names no font is in the default one; no \f before the
      // table could name one.
      DefFontIndex = FFontTable.GetFontIndex(DefFontNumber, DefFontNumber);
      // Groups already open saved their font index before the table was read; without this,
      // closing them would bring the old index back.
      for (const auto& state : SaveList) state->FCharProps.FFontIndex = DefFontIndex;
      return rtf_ec_OK;
    case rdsStyleSheet:
      FStyleSheet.CalculateLinks();
      FStyleSheet.Adjust();
      // Called last, so the handler sees styles with their links already worked out.
      if (OnStyleSheet) OnStyleSheet();
      return rtf_ec_OK;
    case rdsStyleSheetEntry:
      if (!FStyleSheet.Empty()) FlushTmpTo(FStyleSheet.Last().FName, FCodePage);
      FTmpString.clear();
      return rtf_ec_OK;
    case rdsPict: return PictureEnd();
    case rdsObject: FObject.reset(); return rtf_ec_OK;
    case rdsObjData: return ObjectEnd();
    case rdsBmkStart:
      FlushTmpTo(FBmkStartName, FCodePage);
      if (OnBookmarkStart) OnBookmarkStart(FBmkStartName);
      FBmkStartName.clear();
      return rtf_ec_OK;
    case rdsAuthor: FlushTmpTo(FDocProps.FAuthor, FCodePage); return rtf_ec_OK;
    case rdsTitle: FlushTmpTo(FDocProps.FTitle, FCodePage); return rtf_ec_OK;
    case rdsDocComm: FlushTmpTo(FDocProps.FComments, FCodePage); return rtf_ec_OK;
    case rdsPicPropName: FlushTmpTo(FPicPropName, FCodePage); return rtf_ec_OK;
    case rdsPicPropValue:
      FlushTmpTo(FPicPropValue, FCodePage);
      // The name comes from the \sn group closed earlier, so the pair is complete only here.
      if (FPicture) FPicture->SetProperty(qvx::StringToUtf8(FPicPropName), FPicPropValue);
      return rtf_ec_OK;
    case rdsField: return FieldEnd();
    case rdsFldInst: return ProcessFieldInstruction();
    case rdsFldTextFromResult: return FieldResultEnd();
    case rdsListLevelText:
    case rdsLOListLevelText:
      if (TRVRTFListLevel97* level = CurrentListLevel(); level && !level->FText.empty())
        level->FText.resize(std::min<std::size_t>(level->FText.size(), 1 + level->FText[0]));
      return rtf_ec_OK;
    default: (void)Saved; return rtf_ec_OK;
  }
}

}  // namespace richtext
