// The RTF reader's top: the read of a stream, groups and their states,
// control words and their dispatch, and the character, paragraph, section
// and document properties. Everything else it reaches lives in the RVRTF*.cpp
// files below it, which never call back.
#include <algorithm>
#include <cctype>

#include "import/base/htRTFShared.h"
#include "richtext/RVRTFKeywords.h"
#include "richtext/RVRTFReaderInternal.h"
#include "richtext/RVUni.h"

namespace richtext {

using namespace rtfkw;
using namespace rtfreader;

// The stream is borrowed for the call and read from its current position, not from its start. An
// exception thrown while parsing, by an event handler too, ends as rtf_ec_Exception instead of
// reaching the caller. True means ParseRTF ran to its end without an error; content already
// reported through events before a failure is not taken back.
bool TRVRTFReader::ReadFromStream(qvx::TStream& AStream)
{
  Stream = &AStream;
  StreamInitialPosition = AStream.Position();
  StreamSize = AStream.Size();
  Clear();
  InputString.assign(kInputBlock, '\0');
  InputStringLength = kInputBlock;
  InputStringIndex = kInputBlock;  // used up: the first GetChar reads
  // Progress is reported only when more than 20480 bytes lie ahead. A 30000-byte stream already at
  // position 10000 has 20000 left, so it stays silent.
  const bool reporting = OnProgress && StreamSize - StreamInitialPosition > 20480;
  FCallProgress = reporting;
  FProgress = 0;
  FProgressCounter = 500;
  if (reporting) OnProgress(rvprtfprStarting, 0);
  try {
    FErrorCode = ParseRTF();
  } catch (...) {
    FErrorCode = rtf_ec_Exception;
  }
  InputString.clear();
  InputString.shrink_to_fit();
  if (reporting) OnProgress(rvprtfprEnding, 0);
  Stream = nullptr;
  return FErrorCode == rtf_ec_OK;
}

bool TRVRTFReader::ReadFromFile(const String& AFileName)
{
  // Set before the open, so the early return below leaves the right code behind. Only a
  // qvx::Exception from opening is turned into false; once the file is open, ReadFromStream
  // replaces the code with its own result.
  FErrorCode = rtf_ec_FileOpenError;
  std::unique_ptr<qvx::TFileStream> file;
  try {
    file = std::make_unique<qvx::TFileStream>(AFileName, qvx::fmOpenRead);
  } catch (const qvx::Exception&) {
    return false;
  }
  return ReadFromStream(*file);
}

// Takes one byte at a time and lets the group's ris mode decide what it means: raw data, a hex
// digit, or RTF syntax and text. Reading stops when the outermost group closes, so bytes after
// that brace are left alone, or when the stream runs out. An error from a handler method returns
// at once and skips the closing work after the loop.
TRVRTFErrorCode TRVRTFReader::ParseRTF()
{
  // Both live outside the loop because the two digits of a \'xx escape arrive in separate passes.
  int hexDigits = 0, hexValue = 0;
  unsigned char c;
  while (!IsEndOfStream()) {
    if (!GetChar(c)) break;
    if (cGroup < 0) return rtf_ec_StackUnderflow;
    TRVRTFErrorCode ec = rtf_ec_OK;
    // Tested before the switch: inside \bin data a brace, a backslash or a line break is a plain
    // byte and must not change the group level.
    if (FRTFState.ris == risBin) {
      ec = ParseChar(c);
      if (ec != rtf_ec_OK) return ec;
      continue;
    }
    switch (c) {
      // Line breaks in the source are layout, not text. They are dropped before the mode is looked
      // at, so one between two hex digits does no harm either.
      case '\r':
      case '\n': continue;
      case '\\': ec = ReadControlWord(); break;
      case '{':
        SkipNext = 0;
        // cGroup is not raised for a skipped group, because SkipDeepGroup also consumes the brace
        // that closes it.
        if (cGroup >= qvx::kMaxRTFGroupDepth)  // deeper groups are skipped whole
          SkipDeepGroup();
        else
          ec = PushState();
        break;
      case '}':
        SkipNext = 0;
        ec = PopState();
        if (ec == rtf_ec_OK && cGroup == 0) goto ending;
        break;
      default:
        if (FRTFState.ris == risNorm) {
          if (SkipNext > 0)
            --SkipNext;
          else
            ec = ParseChar(c);
        } else if (FRTFState.ris == risHex) {
          if (!IsHexDigit(c)) return rtf_ec_InvalidHex;
          // For \'e9 the first digit gives 14 and the second 14 * 16 + 9 = 233, which goes on as
          // one byte.
          hexValue = hexValue * 16 + qvx::HexDigitValue(c);
          if (++hexDigits == 2) {
            const auto b = static_cast<unsigned char>(hexValue);
            hexDigits = hexValue = 0;
            // The mode goes back to normal before the byte is used, so the next input byte is read
            // as syntax or text again.
            FRTFState.ris = risNorm;
            if (SkipNext > 0)
              --SkipNext;
            else
              ec = ParseChar(b);
          }
        } else {
          return rtf_ec_Assertion;
        }
    }
    if (ec != rtf_ec_OK) return ec;
  }
ending:
  // Reached by the closing of the outermost group and by a stream that ends early. Tables still
  // open get one forced end per nesting level, so the handler can close what it started.
  UpdateMarker();
  for (int i = CurrentNestingLevel; i > 0; --i) {
    bool processed = true;
    if (OnTable) OnTable(rvf_tbl_TableForcedEnd, processed);
  }
  CurrentNestingLevel = 0;
  FColorTable.DeleteLastColor();
  if (cGroup < 0) return rtf_ec_StackUnderflow;
  if (cGroup > 0) {
    // A body cut short keeps its last run too: its builder keeps what was read.
    if (!Text.empty() || !TextW.empty()) (void)AddChar(0, false, false);
    return rtf_ec_UnmatchedBrace;
  }
  if (!Text.empty()) return AddChar(0, true, true);
  return rtf_ec_OK;
}

// Called with the opening brace already consumed; reads up to and including the brace that matches
// it. Nothing is pushed, so the depth of the skipped part costs only a counter. At the end of the
// stream it simply stops, and ParseRTF then finds the missing braces through cGroup.
void TRVRTFReader::SkipDeepGroup()
{
  if (!FDeepGroupWarned) {
    Warn("Groups nested deeper than 512 levels were skipped");
    FDeepGroupWarned = true;
  }
  int depth = 1;
  unsigned char c;
  while (depth > 0 && GetChar(c)) {
    // The byte after a backslash is swallowed unseen, so that \{ and \} do not count as braces.
    // From a\}{b}}x the depth runs 1, 2, 1, 0 and x is left for the caller.
    if (c == '\\') {
      if (!GetChar(c)) break;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}') {
      --depth;
    }
  }
}

// The new group starts as a copy of the outer one, apart from the read mode, and changes only the
// live state; the copy in SaveList is what PopState brings back. SaveList and cGroup grow and
// shrink together.
TRVRTFErrorCode TRVRTFReader::PushState()
{
  // The bytes gathered so far belong to the outer group, so they are flushed while its state is
  // still untouched.
  FlushDestinationBytes();
  auto saved = std::make_unique<TRVRTFReaderState>();
  saved->Assign(FRTFState);
  SaveList.push_back(std::move(saved));
  FRTFState.ris = risNorm;
  ++cGroup;
  // A group directly inside the style sheet is one style. It starts with number 0, which stands
  // unless a style number keyword follows. Groups nested in it already have rdsStyleSheetEntry and
  // so add no further entry.
  if (FRTFState.rds == rdsStyleSheet) {
    FStyleSheet.AddParaEntry(0);
    FRTFState.rds = rdsStyleSheetEntry;
    FTmpString.clear();
  }
  return rtf_ec_OK;
}

// The order matters: pending text is reported with the inner properties, the destination is
// finished, then the outer state is restored, and only then do note and box ends go out. An error
// on the way returns with the group still on the stack.
TRVRTFErrorCode TRVRTFReader::PopState()
{
  if (SaveList.empty()) return rtf_ec_StackUnderflow;
  FlushDestinationBytes();
  TRVRTFReaderState& saved = *SaveList.back();
  TRVRTFReaderState& cur = FRTFState;
  const bool outermost = SaveList.size() == 1;
  // The style's formatting was collected in the live state, so it must be copied to the entry
  // before the restore below discards it. A group nested inside the entry does not get here, as
  // its saved destination is the entry itself.
  if (cur.rds == rdsStyleSheetEntry && saved.rds == rdsStyleSheet && !FStyleSheet.Empty()) {
    FStyleSheet.Last().FParaProps = cur.FParaProps;
    FStyleSheet.Last().FCharProps = cur.FCharProps;
  }
  // Hands the instruction text outwards. A nested part of an instruction passes it on in each
  // case; the outer end of the instruction does so only for hyperlink and merge fields, whose code
  // is still wanted while the result is read.
  if (cur.rds == rdsFldInst) {
    const StringView code = TrimmedView(cur.FFieldCode.Get());
    if (saved.rds == rdsFldInst || IsHyperlinkField(code) || IsMergeField(code)) saved.FFieldCode = cur.FFieldCode;
    saved.FFieldInserted = cur.FFieldInserted;
  }
  // True only for the group in which the flag was switched on; deeper groups inherited it, so
  // their saved state has it as well.
  const bool noteEnds = cur.FInNote && !saved.FInNote;
  const bool boxEnds = cur.FInTextBox && !saved.FInTextBox;
  TRVRTFErrorCode ec = rtf_ec_OK;
  if (cur.rds == rdsNorm || cur.rds == rdsHTMLTag) {
    if (noteEnds || boxEnds) {
      // Character 13 ends the last paragraph of the note or box, which has no paragraph end of its
      // own before the brace; 0 merely flushes the waiting run.
      ec = AddChar(13, false, false);
      Position = rtf_ts_ContinuePara;
    } else if (ProcessFinalPar && outermost) {
      ec = AddChar(13, false, false);
    } else {
      ec = AddChar(0, false, false);
    }
    if (ec != rtf_ec_OK) return ec;
  }
  if (outermost) {
    // Raised before the restore, so the handler can still read the properties in force at the end
    // of the document.
    UpdateMarker();
    if (OnEndParsing) OnEndParsing();
  }
  // A plain nested group in the same destination, such as braces within picture data, does not
  // finish that destination.
  if (cur.rds != saved.rds) {
    ec = EndGroupAction(cur.rds, saved);
    if (ec != rtf_ec_OK) return ec;
  }
  // Tables opened in a header or footer are ended before its end event, so they cannot run on into
  // the main text. The level is zeroed even when a table event stops the loop.
  if (cur.FHFType != saved.FHFType && cur.FHFType != rtf_hf_MainText && OnHeaderFooter) {
    for (; CurrentNestingLevel > 0; --CurrentNestingLevel)
      if (!DoTableEvent(rvf_tbl_TableEnd)) break;
    CurrentNestingLevel = 0;
    bool supported = true;
    OnHeaderFooter(cur.FHFType, false, supported);
  }
  // The restore would lose these field results, so they are copied into the saved state first. For
  // the character properties the first nested group that has some wins.
  if (cur.rds == rdsFldInst || (cur.rds == rdsFldTextFromResult && saved.rds == rdsFldTextFromResult)) {
    if (cur.FFieldInserted) saved.FFieldInserted = true;
    if (cur.FFieldNeedCollectText) {
      saved.FFieldNeedCollectText = true;
      saved.FFieldCode = cur.FFieldCode;
    }
    if (saved.rds == cur.rds && !saved.FFieldTextCharProps && cur.FFieldTextCharProps)
      saved.FFieldTextCharProps = std::make_unique<TRVRTFCharProperties>(*cur.FFieldTextCharProps);
  }
  // Kept apart because Assign overwrites cur.rds, and the marker step below still needs the old
  // value.
  const TRTFrds closing = cur.rds;
  cur.Assign(saved);
  if (noteEnds || boxEnds) {
    for (; CurrentNestingLevel > 0; --CurrentNestingLevel) {
      bool processed = true;
      if (OnTable) OnTable(rvf_tbl_TableForcedEnd, processed);
      if (!processed) break;
    }
    // The note or box counted its own tables from zero. With those closed, the level returns to
    // that of the surrounding paragraph: for a footnote inside a cell at level 2 it becomes 2
    // again.
    CurrentNestingLevel = cur.FParaProps.FInTable ? cur.FParaProps.FNestingLevel : 0;
    if (noteEnds && OnNote) OnNote(rtf_ne_End, Position);
    if (boxEnds && OnTextBox) OnTextBox(rtf_tbe_End, Position, FShape ? FShape->Box : TRVRTFTextBox());
  }
  // Done after the restore, which would otherwise overwrite the marker. It belongs to the
  // paragraph around the \pn group, and ownership moves there, leaving FMarkerProps null.
  if (closing == rdsPN && FMarkerProps) {
    cur.FParaProps.FMarkerProps = std::move(FMarkerProps);
  }
  // The reference saved points into this element, so it is removed last.
  SaveList.pop_back();
  --cGroup;
  return rtf_ec_OK;
}

// Called just after a backslash. In \li-720 x the word is li, the number -720, and the single
// space is consumed as a delimiter, so the next byte read is x. Another delimiter, such as the
// brace in \b{, is put back for ParseRTF.
TRVRTFErrorCode TRVRTFReader::ReadControlWord()
{
  lParam = 0;
  if (IsEndOfStream()) return rtf_ec_EndOfFile;
  unsigned char c;
  if (!GetChar(c)) return rtf_ec_EndOfFile;
  // A byte that is no letter is a complete keyword of its own, as in \' or \*, and takes neither a
  // number nor a delimiter space.
  if (!std::isalpha(c)) return TranslateKeyword(std::string(1, static_cast<char>(c)), 0, false);
  std::string keyword(1, static_cast<char>(c));
  bool more = GetChar(c);
  while (more && std::isalpha(c)) {
    if (keyword.size() < 64) keyword += static_cast<char>(c);  // longer words are unknown anyway
    more = GetChar(c);
  }
  bool negative = false, fParam = false, overflow = false;
  std::int64_t value = 0;
  if (more && c == '-') {
    negative = true;
    more = GetChar(c);
  }
  while (more && std::isdigit(c)) {
    fParam = true;
    value = value * 10 + (c - '0');
    // 2147483647 is the largest number accepted. One more sets overflow, which makes the parameter
    // 0 while fParam stays true; the remaining digits are still consumed so they do not turn up as
    // text.
    if (value > 0x7FFFFFFF) {
      overflow = true;
      value = 0;
    }
    more = GetChar(c);
  }
  if (more && c != ' ') UngetChar();
  int param = overflow ? 0 : static_cast<int>(value);
  if (negative) param = -param;
  // Kept in a member for \bin, since ParseSpecialKeyword receives only the action and not the
  // number.
  lParam = param;
  return TranslateKeyword(keyword, param, fParam);
}

// The OnTranslateKeyword handler goes first: text it supplies is parsed as if it stood before the
// keyword, and it can cancel the normal handling. Otherwise the keyword table decides between a
// character, a destination, a property and a special action.
TRVRTFErrorCode TRVRTFReader::TranslateKeyword(const std::string& Keyword, int Param, bool fParam)
{
  if (OnTranslateKeyword) {
    std::string text;
    bool doDefault = true;
    OnTranslateKeyword(Keyword, Param, fParam, text, doDefault);
    for (char b : text)
      if (auto ec = ParseChar(static_cast<unsigned char>(b)); ec != rtf_ec_OK) return ec;
    if (!doDefault) return rtf_ec_OK;
  }
  const TRVRTFsymbol* sym = FindKeyword(Keyword);
  if (!sym) {
    // An unknown word is ignored, but after \* it marks a destination the reader does not know. In
    // {\*\foo text} the rest of the group is skipped, until PopState restores the outer
    // destination.
    if (fSkipDestIfUnk) FRTFState.rds = rdsSkip;
    fSkipDestIfUnk = false;
    return rtf_ec_OK;
  }
  // Must come before the dispatch: \* is itself a special keyword and sets the flag there, so
  // clearing it afterwards would undo it at once.
  if (sym->Kwd != rtf_kwd_Dest) fSkipDestIfUnk = false;
  const TRTFrds rds = FRTFState.rds;
  switch (sym->Kwd) {
    case rtf_kwd_Char:
      if (SkipNext > 0) {
        --SkipNext;
        return rtf_ec_OK;
      }
      return ParseChar(static_cast<unsigned char>(sym->Idx));
    case rtf_kwd_WideChar:
      if (SkipNext > 0) {
        --SkipNext;
        return rtf_ec_OK;
      }
      // Only these destinations take the wide character. Elsewhere the table's single-byte
      // substitute in Idx is used, and 0 means there is none.
      if (((rds == rdsNorm || rds == rdsHTMLTag) && OnNewUnicodeText) || rds == rdsFldInst ||
          rds == rdsFldTextFromResult)
        return ParseWideChar(static_cast<char16_t>(sym->DefValue));
      if (sym->Idx != 0) return ParseChar(static_cast<unsigned char>(sym->Idx));
      return rtf_ec_OK;
    case rtf_kwd_Dest: {
      const auto ec = ChangeDestination(sym->Idx, Param);
      fSkipDestIfUnk = false;
      return ec;
    }
    case rtf_kwd_Prop: {
      // A word without a number, or one marked UseDef, takes the table's default; otherwise the
      // written number counts.
      const int value = StoredValue(*sym, sym->UseDef || !fParam ? static_cast<int>(sym->DefValue) : Param);
      // The run read so far still has the old formatting, so it is reported before the property
      // changes. Done afterwards, the new formatting would spread back over text already read.
      if (rds == rdsNorm && (sym->AffectTo == rtf_af_CharProp || sym->AffectTo == rtf_af_BothProp)) {
        SyncTableNesting(false);
        if (auto ec = AddChar(0, false, false); ec != rtf_ec_OK) return ec;
      }
      return ApplyPropChange(sym->Idx, value);
    }
    case rtf_kwd_Spec: return ParseSpecialKeyword(sym->Idx);
  }
  return rtf_ec_BadTable;
}

TRVRTFErrorCode TRVRTFReader::ParseSpecialKeyword(int Action)
{
  const TRTFrds rds = FRTFState.rds;
  // \bin is obeyed even in skipped groups, because its raw bytes may contain braces that would
  // upset the group count.
  if ((rds == rdsSkip || rds == rdsUpr) && Action != sBin) return rtf_ec_OK;
  switch (Action) {
    case sBin:
      if (lParam > 0) {
        FRTFState.ris = risBin;
        cbBin = static_cast<int>(qvx::RTFBinBytes(lParam, qvx::kMaxRTFBinBytes));
      }
      return rtf_ec_OK;
    case sHex: FRTFState.ris = risHex; return rtf_ec_OK;
    case sSkipDest: fSkipDestIfUnk = true; return rtf_ec_OK;
    default: return rtf_ec_BadTable;
  }
}

void TRVRTFReader::ResetProperties(int Which)
{
  TRVRTFReaderState& st = FRTFState;
  switch (Which) {
    case pPard: st.FParaProps.Reset(); break;
    case pPlain: {
      // Resolved at the first \plain rather than at \deff, which normally stands before the font
      // table; -1 means not looked up yet.
      if (DefFontIndex < 0) DefFontIndex = FFontTable.GetFontIndex(DefFontNumber, DefFontNumber);
      const int skip = st.FCharProps.FSkipAnsiCount;
      st.FCharProps.Reset(st.FDefLanguage, DefFontIndex);
      st.FCharProps.FSkipAnsiCount = skip;
      break;
    }
    case pSectd: st.FSectProps.Reset(); break;
    // GetRowProps detaches the row from the saved states first, so outer groups keep their own.
    case pTRowD: st.GetRowProps().Reset(); break;
    default: break;
  }
}

// Splits the text where hidden changes, so that a run is either hidden or visible as a whole. In a
// style entry there is no text to split, and an unchanged value needs no work.
TRVRTFErrorCode TRVRTFReader::ApplyHidden(bool Hidden)
{
  TRVRTFCharProperties& c = FRTFState.FCharProps;
  if (Hidden == c.FHidden || FRTFState.rds == rdsStyleSheetEntry) {
    c.FHidden = Hidden;
    return rtf_ec_OK;
  }
  if (Hidden) ForceEvenEmptyNewLine = true;
  // With no text waiting, the flag is set before AddChar, so what that call reports already counts
  // as hidden. Waiting text, by contrast, is flushed with its old visibility.
  if (Hidden && Text.empty() && TextW.empty()) c.FHidden = true;
  TRVRTFErrorCode ec = rtf_ec_OK;
  if (!AfterTableRow) ec = AddChar(0, false, false);
  ForceEvenEmptyNewLine = false;
  c.FHidden = Hidden;
  return ec;
}

// What happens depends on the destination: text-like ones take the UTF-16 unit itself, structural
// ones ignore it, and the rest get it as bytes of the document code page. SkipNext is set only
// where the character is used, so that its written fallback is not read as well.
TRVRTFErrorCode TRVRTFReader::ApplyUnicode(int Value)
{
  const auto unit = static_cast<char16_t>(static_cast<unsigned>(Value) & 0xFFFF);
  const int skip = FRTFState.FCharProps.FSkipAnsiCount;
  switch (FRTFState.rds) {
    case rdsNorm:
    case rdsHTMLTag:
      if (!OnNewUnicodeText) return rtf_ec_OK;
      SkipNext = skip;
      return ParseWideChar(unit);
    case rdsFontTable:
    case rdsStyleSheetEntry:
    case rdsBmkStart:
    case rdsAuthor:
    case rdsTitle:
    case rdsDocComm:
    case rdsFldInst:
    case rdsFldTextFromResult:
    case rdsPNTextAfter:
    case rdsPNTextBefore:
    case rdsListLevelText:
    case rdsLOListLevelText:
    case rdsPicPropName:
    case rdsPicPropValue:
      SkipNext = skip;
      return ParseWideChar(unit);
    case rdsSkip:
    case rdsUpr:
    case rdsColorTable:
    case rdsPict:
    case rdsObject:
    case rdsObjData:
    case rdsPN:
    case rdsPNSecLvl:
    case rdsListTable:
    case rdsList:
    case rdsListLevel:
    case rdsListName:
    case rdsListLevelNumbers:
    case rdsLOTable:
    case rdsLO:
    case rdsLOLevel:
    case rdsLOListLevel:
    case rdsLOListLevelNumbers: return rtf_ec_OK;
    default: {
      if (skip < 1) return rtf_ec_OK;
      SkipNext = skip;
      for (char b : UnicodeToAnsiCP(FCodePage, StringView(&unit, 1)))
        if (auto ec = ParseChar(static_cast<unsigned char>(b)); ec != rtf_ec_OK) return ec;
      return rtf_ec_OK;
    }
  }
}

// Handles the keywords that describe the style itself. False passes the keyword on to
// ApplyPropChange as ordinary formatting, which PopState later copies into the entry.
bool TRVRTFReader::ApplyStyleSheetEntryProp(int Prop, int Value)
{
  if (FStyleSheet.Empty()) return false;
  TRVRTFStyleSheetEntry& e = FStyleSheet.Last();
  switch (Prop) {
    case pStyleS:
    case pStyleCS:
    case pStyleDS:
    case pStyleTS:
      e.FNumber = Value;
      e.FStyleType = Prop == pStyleS ? rtf_sst_Par : Prop == pStyleCS ? rtf_sst_Char : Prop == pStyleDS ? rtf_sst_Sect : rtf_sst_Table;
      // The style sheet must be told after a number is written directly into an entry. Bytes
      // gathered before the keyword are then dropped, so they do not become part of the style's
      // name.
      FStyleSheet.NumbersChanged();
      FTmpString.clear();
      return true;
    case pSBasedOn: e.FBasedOnNumber = Value; return true;
    case pSNext: e.FNextNumber = Value; return true;
    case pSLink: e.FLinkNumber = Value; return true;
    case pAdditive: e.FAdditive = true; return true;
    case pSHidden: e.FHidden = true; return true;
    case pSqFormat: e.FQuickAccess = true; return true;
    default: return false;
  }
}

// Sends a property to the part of the document being read, since one keyword can format text, a
// marker, a list level or a shape. Destinations without a branch of their own fall through to
// ApplyGeneralProp.
TRVRTFErrorCode TRVRTFReader::ApplyPropChange(int Prop, int Value)
{
  TRVRTFReaderState& st = FRTFState;
  if (st.rds == rdsStyleSheetEntry && ApplyStyleSheetEntryProp(Prop, Value)) return rtf_ec_OK;
  switch (st.rds) {
    case rdsSkip:
    case rdsUpr: return rtf_ec_OK;
    case rdsColorTable:
      if (Prop == pRed) FColorTable.SetLastComponent(0, Value);
      if (Prop == pGreen) FColorTable.SetLastComponent(8, Value);
      if (Prop == pBlue) FColorTable.SetLastComponent(16, Value);
      return rtf_ec_OK;
    case rdsPict:
    case rdsObject: ApplyPictureProp(Prop, Value); return rtf_ec_OK;
    case rdsPN:
      if (FMarkerProps) ApplyMarkerProp(*FMarkerProps, Prop, Value);
      return rtf_ec_OK;
    case rdsPNSecLvl: {
      auto& list = st.FSectProps.FDefMarkerPropsList;
      // Levels 1 to 11 map to elements 0 to 10, so \pnseclvl3 changes element 2; other numbers are
      // ignored.
      if (FCurPNSecLvl < 1 || FCurPNSecLvl > 11) return rtf_ec_OK;
      // The array may be shared with saved states. It is copied before the first change while
      // someone else holds it, or a change in this group would survive the group's end.
      if (!list)
        list = std::make_shared<std::array<TRVRTFMarkerProperties, 11>>();
      else if (list.use_count() > 1)
        list = std::make_shared<std::array<TRVRTFMarkerProperties, 11>>(*list);
      ApplyMarkerProp((*list)[static_cast<std::size_t>(FCurPNSecLvl - 1)], Prop, Value);
      return rtf_ec_OK;
    }
    case rdsList:
    case rdsListLevel:
    case rdsLO:
    case rdsLOLevel:
    case rdsLOListLevel: ApplyListProp(Prop, Value); return rtf_ec_OK;
    case rdsShp:
    case rdsShpInst: ApplyShapeProp(Prop, Value); return rtf_ec_OK;
    case rdsShpName:
    case rdsShpValue: return rtf_ec_OK;
    case rdsHTMLTag:
      if (Prop == pUC) st.FCharProps.FSkipAnsiCount = Value;
      if (Prop == pUnicode) return ApplyUnicode(Value);
      return rtf_ec_OK;
    default: return ApplyGeneralProp(Prop, Value);
  }
}

TRVRTFErrorCode TRVRTFReader::ApplyGeneralProp(int Prop, int Value)
{
  TRVRTFReaderState& st = FRTFState;
  TRVRTFCharProperties& C = st.FCharProps;
  TRVRTFParaProperties& P = st.FParaProps;
  TRVRTFSectionProperties& S = st.FSectProps;
  TRVRTFDocProperties& D = FDocProps;
  const TRTFrds rds = st.rds;
  bool valid = false;
  // The last element of the tab list is the tab still being described, since alignment and leader
  // come before the position. For \tqr\tx1440\tx2880 the right alignment lands on the 1440 tab,
  // and the 2880 tab starts with defaults.
  auto tab = [&]() -> TRVRTFTab& {
    auto& tabs = P.Tabs();
    if (tabs.empty()) tabs.emplace_back();
    P.FTabsReady = false;
    return tabs.back();
  };
  switch (Prop) {
    case pProtect: C.FIsProtected = Value != 0; break;
    case pBold: C.ChangeFontStyleNormal(rtfBold, Value != 0); break;
    case pItalic: C.ChangeFontStyleNormal(rtfItalic, Value != 0); break;
    case pStrike: C.ChangeFontStyleNormal(rtfStrikeOut, Value != 0); break;
    case pUnderline:
    case pUlNone:
      C.ChangeFontStyleNormal(rtfUnderline, Value != 0);
      C.FUnderlineType = rtf_rvut_Normal;
      break;
    case pUlType:
      C.ChangeFontStyleNormal(rtfUnderline, Value != 0);
      // 0 switches underlining off and leaves the type as it was; a number above the known types
      // still underlines, with the previous type.
      if (Value > 0 && Value <= rtf_rvut_ThickDashDotDotted) C.FUnderlineType = static_cast<TRVRTFUnderlineType>(Value);
      break;
    case pUlColor: {
      // An index that ColorOf rejects leaves the current colour as it is; the other colour
      // keywords here follow the same rule.
      const TColor c = ColorOf(Value, valid);
      if (valid) C.FUnderlineColor = c;
      break;
    }
    case pCharBiDi: C.FBiDiMode = static_cast<TRVRTFBiDiMode>(Value); break;
    case pCharScaleX: C.FCharScaleX = Value; break;
    case pExpndtw: C.FCharSpacingTw = Value; break;
    case pSScript: C.FSScriptType = static_cast<TRVRTFSScriptType>(Value); break;
    case pUp: C.FVShiftPt = Value; break;
    case pDn: C.FVShiftPt = -Value; break;
    case pCaps: C.FAllCaps = Value != 0; break;
    case pFontSize: C.FSizeDoubleNormal = Value; break;
    case pColor: {
      const TColor c = ColorOf(Value, valid);
      if (valid) C.FColor = c;
      break;
    }
    case pCharBack: {
      const TColor c = ColorOf(Value, valid);
      // While a highlight is on, a later background does not replace it. The automatic colour
      // becomes clNone, that is, no background.
      if (valid && !C.FHasHighlight) C.FBackColor = c == rtfAutoColor ? clNone : c;
      break;
    }
    case pHighlight:
      C.FHasHighlight = Value > 0;
      if (ConvertHighlight == rtf_hl_FixedColors) {
        C.FBackColor = RTFHighlightColor(Value);
      } else if (ConvertHighlight == rtf_hl_ColorTable) {
        const TColor c = ColorOf(Value, valid);
        if (valid) C.FBackColor = c == rtfAutoColor ? clNone : c;
      }
      break;
    case pLang: C.FLanguage = static_cast<unsigned>(Value); break;
    case pDefLang: st.FDefLanguage = static_cast<unsigned>(Value); break;
    case pPlain:
    case pPard:
    case pSectd:
    case pTRowD: ResetProperties(Prop); break;
    case pFont:
      switch (rds) {
        case rdsNorm:
        case rdsStyleSheetEntry:
        case rdsBmkStart:
        case rdsFldInst:
        case rdsFldTextFromResult:
        case rdsListLevelText:
        case rdsLOListLevelText:
          C.FFontIndex = FFontTable.GetFontIndex(Value, DefFontNumber);
          if (rds == rdsFldInst && C.FFontIndex < FFontTable.Count()) {
            // The bytes gathered so far are in the old font's code page, so they are converted
            // before FFieldCodePage changes. A charset without a code page falls back to the
            // document's.
            FlushDestinationBytes();
            const int cp = FontCharsetToCodePage(FFontTable[C.FFontIndex].Charset);
            FFieldCodePage = cp != 0 ? cp : FCodePage;
          }
          break;
        case rdsFontTable:
          // In the font table \f starts a new entry. The name collected so far goes to the
          // previous font first, because Last() means the new one after Add.
          if (!FFontTable.Empty()) FlushTmpTo(FFontTable.Last().Name, FCodePage);
          FFontTable.Add(Value);
          FTmpString.clear();
          break;
        default: break;
      }
      break;
    case pAFont: break;
    case pDefFont:
      if (rds == rdsNorm || rds == rdsFldInst || rds == rdsFldTextFromResult) DefFontNumber = Value;
      break;
    case pFontFamily:
      if (rds == rdsFontTable && !FFontTable.Empty()) FFontTable.Last().Family = static_cast<TRVRTFFontFamily>(Value);
      break;
    case pFontCharset:
      if (rds == rdsFontTable && !FFontTable.Empty()) FFontTable.Last().Charset = Value >= 0 && Value < 256 ? Value : 77;
      break;
    case pHidden: return ApplyHidden(Value != 0);
    case pUC: C.FSkipAnsiCount = std::clamp(Value, 0, 16); break;
    case pUnicode: return ApplyUnicode(Value);
    case pAnsiCpg: FCodePage = Value; break;
    // \sl resets the multiple flag, so an \slmult only has effect when it follows its \sl, which
    // is the usual order.
    case pSL: P.FLineSpacing = Value; P.FLineSpacingMulti = false; break;
    case pSLMult: P.FLineSpacingMulti = Value != 0; break;
    case pPageBB: P.FPageBreakBefore = true; break;
    case pLeftInd: P.FLeftIndentTw = Value; break;
    case pRightInd: P.FRightIndentTw = Value; break;
    case pFirstInd: P.FFirstIndentTw = Value; break;
    case pSpaceBefore: P.FSpaceBeforeTw = Value; break;
    case pSpaceAfter: P.FSpaceAfterTw = Value; break;
    case pJust: P.FAlignment = static_cast<TRVRTFAlignment>(Value); break;
    case pParaBiDi: P.FBiDiMode = static_cast<TRVRTFBiDiMode>(Value); break;
    case pParaWidow: P.FWidowOrphanControl = static_cast<TRVRTFParaWidowOrphanControl>(Value); break;
    case pKeep: P.FKeepLinesTogether = true; break;
    case pKeepN: P.FKeepWithNext = true; break;
    // Stored one higher so that 0 can mean body text: \outlinelevel0 gives 1, \outlinelevel8 gives
    // 9, and anything outside 0 to 8 gives 0.
    case pOutlineLevel: P.FOutlineLevel = Value >= 0 && Value < 9 ? Value + 1 : 0; break;
    case pParaBack: {
      const TColor c = ColorOf(Value, valid);
      if (valid) P.FColor = c == rtfAutoColor ? clNone : c;
      break;
    }
    case pParaFore: {
      const TColor c = ColorOf(Value, valid);
      if (valid) P.ForeColor = c;
      break;
    }
    case pShading: P.Shading = std::clamp(Value, 0, 10000); break;
    case pStyleS:
      P.FStyleSheetIndex = FStyleSheet.GetParaEntry(Value);
      // Of the style's properties only the outline level is taken over here; an \outlinelevel
      // later in the paragraph still replaces it.
      if (P.FStyleSheetIndex >= 0) P.FOutlineLevel = FStyleSheet[P.FStyleSheetIndex].FParaProps.FOutlineLevel;
      break;
    case pStyleCS: C.FStyleSheetIndex = FStyleSheet.GetCharEntry(Value); break;
    case pLS: P.FListOverrideIndex = FindListOverride(Value); break;
    case pILvl: P.FListLevel = std::clamp(Value, 0, MaxRTFListLevels - 1); break;
    case pInTbl:
      P.FInTable = true;
      // \intbl alone means the first level; a deeper level already set by \itap is kept.
      if (P.FNestingLevel == 0) P.FNestingLevel = 1;
      break;
    case pItap:
      P.FNestingLevel = html::RTFTableNesting(Value);
      if (Value > 0) P.FInTable = true;
      break;
    case pAbsNoOvrlp: P.NoTableEv = true; break;
    case pPage:
      if (OnRequiredPageBreak) {
        if (rds == rdsNorm)
          if (auto ec = AddChar(0, true, true); ec != rtf_ec_OK) return ec;
        OnRequiredPageBreak();
      }
      P.FPageBreakPara = FSpltPgPar;
      break;
    case pSpltPgPar: FSpltPgPar = true; break;
    case pTx: {
      TRVRTFTab& pending = tab();
      pending.FPositionTW = Value;
      // Opens the next pending tab. The list stops growing at 1024 entries.
      if (P.Tabs().size() < 1024) P.Tabs().emplace_back();
      break;
    }
    case pTabAlign: tab().FAlign = static_cast<TRVRTFTabAlign>(Value); break;
    case pTabLeader: tab().FLeader = static_cast<TRVRTFTabLeader>(Value); break;
    case pJcListTab: tab().FIsListTab = true; break;
    case pCols: S.FColumnCount = Value; break;
    case pSectBreak: S.FSectionBreakType = static_cast<TRVRTFSectionBreakType>(Value); break;
    case pPgnX: S.FPageNumberXTw = Value; break;
    case pPgnY: S.FPageNumberYTw = Value; break;
    case pPgnFormat: S.FPageNumberType = static_cast<TRVRTFPageNumberType>(Value); break;
    case pHeaderY: S.FHeaderYTw = Value; break;
    case pFooterY: S.FFooterYTw = Value; break;
    case pTitlePg: S.FHasTitlePage = true; break;
    case pPaperW: D.FPaperWidthTw = Value; break;
    case pPaperH: D.FPaperHeightTw = Value; break;
    case pMargL: D.FLeftMarginTw = Value; break;
    case pMargR: D.FRightMarginTw = Value; break;
    case pMargT: D.FTopMarginTw = Value; break;
    case pMargB: D.FBottomMarginTw = Value; break;
    case pPgnStart: D.FPageNumberStart = Value; break;
    case pFacingP: D.FFacingPages = true; break;
    case pMargMirror: D.FMirrorMargins = true; break;
    case pLandscape: D.FLandscape = true; break;
    case pViewScale: D.FViewScale = Value; break;
    case pViewZK: D.FZoomKind = Value == 1 ? rtf_zk_FullPage : Value == 2 ? rtf_zk_BestFit : rtf_zk_None; break;
    case pWidowCtrl: FWidowOrphanControl = true; break;
    case pSftnRestart: D.FFootnotePageRestart = Value != 0; break;
    case pSftnNum: D.FFootnoteNumbering = static_cast<TRVRTFSeqType>(Value); break;
    case pSaftnNum: D.FEndnoteNumbering = static_cast<TRVRTFSeqType>(Value); break;
    case pPnSecLvl:
      FCurPNSecLvl = Value;
      // Later properties in this group go to the section level markers; the group's end restores
      // the destination.
      st.rds = rdsPNSecLvl;
      break;
    case pChFtn:
      if (OnNote) {
        SyncTableNesting(false);
        // Text before the note mark is reported first, and the mark leaves Position at
        // ContinuePara, so that the text after it stays in the same paragraph.
        if (auto ec = AddChar(0, false, false); ec != rtf_ec_OK) return ec;
        P.Finalize();
        OnNote(rtf_ne_Character, Position);
        Position = rtf_ts_ContinuePara;
      }
      break;
    case pFtnAlt:
      if (OnNote && st.FInNote) OnNote(rtf_ne_EndNote, Position);
      break;
    case pObjAttPh:
      if (OnAttachmentPosition) {
        String text;
        OnAttachmentPosition(text);
        for (char16_t c : text)
          if (auto ec = ParseWideChar(c); ec != rtf_ec_OK) return ec;
        // The handler's text replaces the attachment placeholder, so the one character that
        // follows the keyword is skipped.
        SkipNext = 1;
      }
      break;
    default: return ApplyTableProp(Prop, Value);
  }
  return rtf_ec_OK;
}

}  // namespace richtext
