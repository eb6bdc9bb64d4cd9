// The RTF reader's lowest layer: the group state, the base reader's list
// tables, and the core of TRVRTFReader every other file of the reader uses
// (input bytes, code pages, destination text, text runs, table nesting
// events, queries). The destinations, control words, pictures, shapes,
// fields, rows and lists live in RVRTF*.cpp files above this one.
#include "richtext/RVRTF.h"

#include <algorithm>

#include "Common/xWorkBudget.h"
#include "import/base/htRTFShared.h"
#include "richtext/RVRTFKeywords.h"
#include "richtext/RVRTFReaderInternal.h"
#include "richtext/RVUni.h"

namespace richtext {

using namespace rtfkw;
using namespace rtfreader;

// The result is a view into the characters of s, so it lives no longer than they do. Every code
// below 33 counts as blank, control characters as well as the space; a text of nothing but blanks
// gives an empty view.
StringView rtfreader::TrimmedView(StringView s)
{
  std::size_t b = 0, e = s.size();
  while (b < e && s[b] < 33) ++b;
  while (e > b && s[e - 1] < 33) --e;
  return s.substr(b, e - b);
}

int rtfreader::ClampedEMU(std::int64_t Twips)
{
  // There are 635 EMU in a twip, so 1440 twips (an inch) give 914400. The product is formed in 64
  // bits and clamped before the cast: 3381864 twips still fit in an int, while 3381865 give
  // INT32_MAX instead of wrapping.
  return static_cast<int>(std::clamp<std::int64_t>(Twips * 635, INT32_MIN, INT32_MAX));
}

namespace {

// The Windows-1252 byte for bytes 128..255 of code page 437 (charset 254).
unsigned char Pc437To1252(unsigned char b)
{
  static constexpr unsigned char kTable[128] = {
      0xC7, 0xFC, 0xE9, 0xE2, 0xE4, 0xE0, 0xE5, 0xE7, 0xEA, 0xEB, 0xE8, 0xEF, 0xEE, 0xEC, 0xC4, 0xC5,  // 80
      0xC9, 0xE6, 0xC6, 0xF4, 0xF6, 0xF2, 0xFB, 0xF9, 0xFF, 0xD6, 0xDC, 0xA2, 0xA3, 0xA5, '?',  0x83,  // 90
      0xE1, 0xED, 0xF3, 0xFA, 0xF1, 0xD1, 0xAA, 0xBA, 0xBF, '?',  0xAC, 0xBD, 0xBC, 0xA1, 0xAB, 0xBB,  // A0
      '?',  '?',  '?',  '|',  '+',  '+',  '+',  '+',  '+',  '+',  '|',  '+',  '+',  '+',  '+',  '+',   // B0
      '+',  '+',  '+',  '+',  '-',  '+',  '+',  '+',  '+',  '+',  '+',  '+',  '+',  '-',  '+',  '+',   // C0
      '+',  '+',  '+',  '+',  '+',  '+',  '+',  '+',  '+',  '+',  '+',  '?',  '?',  '?',  '?',  '?',   // D0
      '?',  0xDF, '?',  '?',  '?',  '?',  '?',  '?',  '?',  '?',  '?',  '?',  '?',  '?',  '?',  '?',   // E0
      '?',  0xB1, '?',  '?',  '?',  '?',  0xF7, '?',  0xB0, 0xB7, 0xB7, '?',  'n',  0xB2, '?',  0xA0};  // F0
  // Bytes below 128 pass through unchanged, and the test keeps the index in range: 0x80 reads
  // entry 0 and 0xFF entry 127.
  return b < 128 ? b : kTable[b - 128];
}

// The Windows-1252 byte for bytes 128..255 of Macintosh Roman (charset 77).
unsigned char MacTo1252(unsigned char b)
{
  static constexpr unsigned char kTable[128] = {
      0xC4, 0xC5, 0xC7, 0xC9, 0xD1, 0xD6, 0xDC, 0xE1, 0xE0, 0xE2, 0xE4, 0xE3, 0xE5, 0xE7, 0xE9, 0xE8,  // 80
      0xEA, 0xEB, 0xED, 0xEC, 0xEE, 0xEF, 0xF1, 0xF3, 0xF2, 0xF4, 0xF6, 0xF5, 0xFA, 0xF9, 0xFB, 0xFC,  // 90
      0x86, 0xB0, 0xA2, 0xA3, 0xA7, 0x95, 0xB6, 0xDF, 0xAE, 0xA9, 0x99, 0xB4, 0xA8, '?',  0xC6, 0xD8,  // A0
      '?',  0xB1, '?',  '?',  0xA5, 0xB5, '?',  '?',  '?',  '?',  '?',  0xAA, 0xBA, '?',  0xE6, 0xF8,  // B0
      0xBF, 0xA1, 0xAC, '?',  0x83, '?',  '?',  0xAB, 0xBB, 0x85, 0xA0, 0xC0, 0xC3, 0xD5, 0x8C, 0x9C,  // C0
      0x96, 0x97, 0x93, 0x94, 0x91, 0x92, 0xF7, '?',  0xFF, 0x9F, '/',  0xA4, 0x8B, 0x9B, '?',  '?',   // D0
      0x87, 0xB7, 0x82, 0x84, 0x89, 0xC2, 0xCA, 0xC1, 0xCB, 0xC8, 0xCD, 0xCE, 0xCF, 0xCC, 0xD3, 0xD4,  // E0
      '?',  0xD2, 0xDA, 0xDB, 0xD9, 'I',  0x88, 0x98, 0xAF, '?',  0xB7, '?',  '?',  0xB8, '?',  '?'};  // F0
  return b < 128 ? b : kTable[b - 128];
}

}  // namespace

// ---- state

void TRVRTFReaderState::Reset()
{
  FDefLanguage = 0;
  FCharProps.Reset(0, 0);
  FFieldTextCharProps.reset();
  FParaProps.Reset();
  FSectProps.Reset();
  // Drops this state's reference only; a saved state that shares the row properties keeps them.
  FRowProps.reset();
  FFieldCode.Clear();
  FCurrentBorderType = rtf_bt_Para;
  FHFType = rtf_hf_MainText;
  FFieldInserted = FFieldNeedCollectText = false;
  FInMarkerText = false;
  FInNote = false;
  FInTextBox = false;
  rds = rdsNorm;
  ris = risNorm;
}

void TRVRTFReaderState::Assign(const TRVRTFReaderState& S)
{
  FParaProps = S.FParaProps;
  FCharProps = S.FCharProps;
  FSectProps = S.FSectProps;
  // This member has a single owner, so the copy gets its own object and a change in one state
  // can't reach the other.
  FFieldTextCharProps = S.FFieldTextCharProps ? std::make_unique<TRVRTFCharProperties>(*S.FFieldTextCharProps) : nullptr;
  FDefLanguage = S.FDefLanguage;
  // Only the pointer is copied, which keeps opening a group cheap; GetRowProps makes a private
  // copy when one of the states first writes.
  FRowProps = S.FRowProps;
  rds = S.rds;
  ris = S.ris;
  FCurrentBorderType = S.FCurrentBorderType;
  FHFType = S.FHFType;
  FFieldCode = S.FFieldCode;
  FFieldInserted = S.FFieldInserted;
  FFieldNeedCollectText = S.FFieldNeedCollectText;
  FInMarkerText = S.FInMarkerText;
  FInNote = S.FInNote;
  FInTextBox = S.FInTextBox;
}

// Copy on write: creates the properties when there are none and clones them when another state
// holds them too. Call it again for a write after the state has been assigned to another; a
// reference kept from before would then change both states.
TRVRTFRowProperties& TRVRTFReaderState::GetRowProps()
{
  if (!FRowProps)
    FRowProps = std::make_shared<TRVRTFRowProperties>();
  else if (FRowProps.use_count() > 1)
    FRowProps = std::make_shared<TRVRTFRowProperties>(*FRowProps);
  return *FRowProps;
}

// ---- base reader

bool TCustomRVMSWordReader::GetWidowOrphanControl(const TRVRTFParaProperties& P) const
{
  // An explicit setting of the paragraph wins in either direction; anything else takes the
  // reader's own default.
  if (P.FWidowOrphanControl == rtf_woc_On) return true;
  if (P.FWidowOrphanControl == rtf_woc_Off) return false;
  return FWidowOrphanControl;
}

void TCustomRVMSWordReader::Clear()
{
  FStyleSheet.Clear();
  ClearLists();
  ClearListOverrides();
  FDocProps.Reset();
  FWidowOrphanControl = false;
}

namespace {

// The index of a table whose last entry (Last) changes its key from Old to
// New, the first entry of a key winning: Old leaves the index only when it
// named Last (then no earlier entry has it), and New names Last only when no
// earlier entry has it.
void RekeyLast(std::unordered_map<int, int>& Index, int Last, int Old, int New)
{
  // Old must leave before New enters. When both are the same key, say 5, it is removed and put
  // back; in the other order the insertion would do nothing and the erase would then lose the key.
  if (const auto it = Index.find(Old); it != Index.end() && it->second == Last) Index.erase(it);
  Index.try_emplace(New, Last);
}

}  // namespace

// Gives the position in the list table of the first list with this id, or -1 when there is none.
int TCustomRVMSWordReader::FindList(int Id) const
{
  const auto it = FListById.find(Id);
  return it == FListById.end() ? -1 : it->second;
}

int TCustomRVMSWordReader::FindListOverride(int Number) const
{
  const auto it = FOverrideByNumber.find(Number);
  return it == FOverrideByNumber.end() ? -1 : it->second;
}

TRVRTFList97& TCustomRVMSWordReader::AddList(TRVRTFList97 List)
{
  TRVRTFList97& list = FListTable.emplace_back(std::move(List));
  // try_emplace leaves an existing key alone, so a list with a repeated id is reachable by its
  // position but FindList still returns the earlier one.
  FListById.try_emplace(list.FId, static_cast<int>(FListTable.size()) - 1);
  return list;
}

TRVRTFListOverride97& TCustomRVMSWordReader::AddListOverride()
{
  TRVRTFListOverride97& o = FListOverrideTable.emplace_back();
  // The new entry is indexed under its initial number. SetLastOverrideNumber moves it to the real
  // one, so the number must be changed through that method for FindListOverride to find it.
  FOverrideByNumber.try_emplace(o.FNumber, static_cast<int>(FListOverrideTable.size()) - 1);
  return o;
}

void TCustomRVMSWordReader::SetLastListId(int Id)
{
  if (FListTable.empty()) return;
  // The index is updated while the entry still holds its old id, which RekeyLast needs to remove
  // the right key.
  RekeyLast(FListById, static_cast<int>(FListTable.size()) - 1, FListTable.back().FId, Id);
  FListTable.back().FId = Id;
}

void TCustomRVMSWordReader::SetLastOverrideNumber(int Number)
{
  if (FListOverrideTable.empty()) return;
  RekeyLast(FOverrideByNumber, static_cast<int>(FListOverrideTable.size()) - 1, FListOverrideTable.back().FNumber,
            Number);
  FListOverrideTable.back().FNumber = Number;
}

// Table and index are emptied together, since an index entry left behind would name a position
// that no longer exists.
void TCustomRVMSWordReader::ClearLists()
{
  FListTable.clear();
  FListById.clear();
}

void TCustomRVMSWordReader::ClearListOverrides()
{
  FListOverrideTable.clear();
  FOverrideByNumber.clear();
}

// Gives every override that changes level formats a list of its own: the base list is copied, the
// changed levels are merged in, and the override is pointed at the copy. With two lists and an
// override on list 0, the copy becomes entry 2 and FListIndex changes from 0 to 2. A second call
// would copy again.
void TCustomRVMSWordReader::CreateListsFromOverrides()
{
  for (TRVRTFListOverride97& o : FListOverrideTable) {
    // An override without format changes keeps using its base list, and one whose index lies
    // outside the table is left as it is.
    if (!o.HasFormatOverride() || o.FListIndex < 0 || o.FListIndex >= static_cast<int>(FListTable.size())) continue;
    // Working on a copy leaves the base list unchanged for the other overrides that refer to it.
    TRVRTFList97 copy = FListTable[static_cast<std::size_t>(o.FListIndex)];
    for (std::size_t i = 0; i < o.Levels.size() && i < copy.Levels.size(); ++i)
      if (o.Levels[i].FOverrideFormat && o.Levels[i].FListLevel)
        copy.Levels[i].AssignDefinedProperties97(*o.Levels[i].FListLevel);
    // The copy keeps the id of its base list, so FindList goes on returning the base; the copy is
    // reached through FListIndex.
    AddList(std::move(copy));
    o.FListIndex = static_cast<int>(FListTable.size()) - 1;
  }
}

// ---- reader core

TRVRTFReader::TRVRTFReader() = default;
TRVRTFReader::~TRVRTFReader() = default;

void TRVRTFReader::Clear()
{
  TCustomRVMSWordReader::Clear();
  (void)SortedKeywordTable();
  FTmpString.clear();
  FFontTable.Clear();
  FColorTable.Clear();
  SaveList.clear();
  FRTFState.Reset();
  Text.clear();
  TextW.clear();
  // The first text of the document is thus reported as starting a paragraph.
  Position = rtf_ts_NewPara;
  UseLastChar = false;
  FPicture.reset();
  FObject.reset();
  FMarkerProps.reset();
  FShape.reset();
  // Both code pages start from DefCodePage, so a caller's choice of it must be made before Clear
  // to take effect here.
  FCodePage = FFieldCodePage = DefCodePage;
  SkipNext = cGroup = CurrentNestingLevel = 0;
  cbBin = 0;
  fSkipDestIfUnk = false;
  ForceEvenEmptyNewLine = ShpPictInserted = ObjectInserted = AfterTableRow = FSpltPgPar = false;
  DefFontNumber = 0;
  DefFontIndex = -1;
  FBmkStartName.clear();
  FFieldPictureIncluded = false;
  FInvalidFieldPicture.reset();
  FFieldResultText.clear();
  FWarnings.clear();
  FDeepGroupWarned = false;
  // A resolution that is already set survives Clear; only zero is replaced.
  if (PixelsPerInch == 0) PixelsPerInch = 96;
}

void TRVRTFReader::Warn(std::string Message) { FWarnings.push_back(std::move(Message)); }

// Returns the next input byte, or false at the end of the input. Setting UseLastChar makes the
// next call return LastChar once more, which gives the parser one byte of pushback.
bool TRVRTFReader::GetChar(unsigned char& c)
{
  if (UseLastChar) {
    UseLastChar = false;
    c = LastChar;
    return true;
  }
  if (InputStringIndex >= InputStringLength) {
    // Runs only when a block is used up, and the counter then lets 500 refills pass between
    // checks. With a start at 100, a size of 1100 and a position of 600, the result is 500 * 100 /
    // 1000 = 50 percent; an unchanged percentage isn't reported again.
    if (FCallProgress && --FProgressCounter <= 0) {
      FProgressCounter = 500;
      const std::int64_t span = StreamSize - StreamInitialPosition;
      const int percent = span > 0 ? static_cast<int>((Stream->Position() - StreamInitialPosition) * 100 / span) : 0;
      if (percent != FProgress) {
        FProgress = percent;
        OnProgress(rvprtfprRunning, percent);
      }
    }
    InputStringLength = Stream->Read(InputString.data(), kInputBlock);
    InputStringIndex = 0;
    if (InputStringLength == 0) return false;
  }
  c = static_cast<unsigned char>(InputString[InputStringIndex++]);
  LastChar = c;
  return true;
}

bool TRVRTFReader::IsEndOfStream()
{
  // All three must hold: no byte pushed back, the block used up, and the stream read to its size.
  // The stream position alone would report the end while bytes still wait in the block.
  return !UseLastChar && InputStringIndex >= InputStringLength && Stream->Position() >= StreamSize;
}

String TRVRTFReader::AnsiToUnicode(std::string_view s, int CodePage) const { return AnsiToUnicodeCP(CodePage, s); }

int TRVRTFReader::GetCurrentCodePage() const
{
  // The charset of the current font decides first. A font index outside the table, or a charset
  // with no code page of its own (0), falls back to FCodePage.
  const int index = FRTFState.FCharProps.FFontIndex;
  if (index >= 0 && index < FFontTable.Count()) {
    const int cp = FontCharsetToCodePage(FFontTable[index].Charset);
    if (cp != 0) return cp;
  }
  return FCodePage;
}

void TRVRTFReader::FlushTmpTo(String& Target, int CodePage)
{
  Target += AnsiToUnicode(FTmpString, CodePage);
  FTmpString.clear();
}

// A field instruction's and a marker text's bytes are gathered and decoded
// together, as body text is: a double-byte character comes as two escapes,
// and its second byte may be 0x5C. A group inside takes the bytes so far
// (a field's result may hold another field).
void TRVRTFReader::FlushDestinationBytes()
{
  if (FTmpString.empty()) return;
  TRVRTFReaderState& st = FRTFState;
  switch (st.rds) {
    // FlushTmpTo has already emptied the buffer, so this case returns at once.
    case rdsFldTextFromResult: FlushTmpTo(FFieldResultText, FCodePage); return;
    case rdsFldInst: st.FFieldCode.Append(AnsiToUnicode(FTmpString, FFieldCodePage)); break;
    case rdsPNTextAfter:
    case rdsPNTextBefore:
      // Without marker properties the bytes are still cleared below, so they can't run into the
      // next destination's text.
      if (FMarkerProps)
        (st.rds == rdsPNTextAfter ? FMarkerProps->FTextAfter : FMarkerProps->FTextBefore) +=
            AnsiToUnicode(FTmpString, GetCurrentCodePage());
      break;
    // Other destinations keep their bytes in the buffer; their own code decodes them.
    default: return;
  }
  FTmpString.clear();
}

TRVRTFListLevel97* TRVRTFReader::CurrentListLevel()
{
  // While the list table is being read, the level is the last one of the last list; in any other
  // destination it is the last level of the last override. Null means there is no such level yet,
  // so callers must test for it.
  if (FRTFState.rds == rdsListLevel || FRTFState.rds == rdsListLevelText || FRTFState.rds == rdsListLevelNumbers) {
    if (FListTable.empty() || FListTable.back().Levels.empty()) return nullptr;
    return &FListTable.back().Levels.back();
  }
  TRVRTFListOverrideLevel97* o = CurrentOverrideLevel();
  return o ? &o->GetListLevel() : nullptr;
}

TRVRTFListOverrideLevel97* TRVRTFReader::CurrentOverrideLevel()
{
  if (FListOverrideTable.empty() || FListOverrideTable.back().Levels.empty()) return nullptr;
  return &FListOverrideTable.back().Levels.back();
}

// Starts text that lies outside the tables of the surrounding text. Both the paragraph's nesting
// and the reader's count go to zero directly, so SyncTableNesting sends no end events for tables
// that the surrounding text still has open.
void TRVRTFReader::StartSubDocumentText()
{
  TRVRTFReaderState& st = FRTFState;
  Position = rtf_ts_NewPara;
  st.rds = rdsNorm;
  st.FFieldCode.Clear();
  st.FParaProps.FInTable = false;
  st.FParaProps.FNestingLevel = 0;
  CurrentNestingLevel = 0;
}

// Takes one UTF-16 unit for the current destination. Where bytes may be waiting in FTmpString they
// are decoded and appended first, which keeps a mix of bytes and Unicode characters in reading
// order.
TRVRTFErrorCode TRVRTFReader::ParseWideChar(char16_t c)
{
  TRVRTFReaderState& st = FRTFState;
  switch (st.rds) {
    case rdsNorm:
    case rdsHTMLTag:
      SyncTableNesting(true);
      if ((FSkipHiddenText && st.FCharProps.FHidden) || !OnNewUnicodeText) return rtf_ec_OK;
      // Text and TextW aren't filled together: bytes already gathered go out as their own run
      // before wide text starts. AddChar does the reverse.
      if (!Text.empty())
        if (auto ec = FlushText(-1); ec != rtf_ec_OK) return ec;
      if (c != 0) TextW += c;
      return rtf_ec_OK;
    case rdsFontTable:
      // The semicolon ends a font name and isn't part of it.
      if (c != u';' && !FFontTable.Empty()) {
        FlushTmpTo(FFontTable.Last().Name, FCodePage);
        FFontTable.Last().Name += c;
      }
      return rtf_ec_OK;
    case rdsStyleSheetEntry:
      if (!FStyleSheet.Empty()) {
        FlushTmpTo(FStyleSheet.Last().FName, FCodePage);
        FStyleSheet.Last().FName += c;
      }
      return rtf_ec_OK;
    case rdsBmkStart: FlushTmpTo(FBmkStartName, FCodePage); FBmkStartName += c; return rtf_ec_OK;
    case rdsAuthor: FlushTmpTo(FDocProps.FAuthor, FCodePage); FDocProps.FAuthor += c; return rtf_ec_OK;
    case rdsTitle: FlushTmpTo(FDocProps.FTitle, FCodePage); FDocProps.FTitle += c; return rtf_ec_OK;
    case rdsDocComm: FlushTmpTo(FDocProps.FComments, FCodePage); FDocProps.FComments += c; return rtf_ec_OK;
    case rdsPicPropName: FlushTmpTo(FPicPropName, FCodePage); FPicPropName += c; return rtf_ec_OK;
    case rdsPicPropValue: FlushTmpTo(FPicPropValue, FCodePage); FPicPropValue += c; return rtf_ec_OK;
    case rdsFldInst: FlushDestinationBytes(); st.FFieldCode.Append(StringView(&c, 1)); return rtf_ec_OK;
    case rdsFldTextFromResult: FlushTmpTo(FFieldResultText, FCodePage); FFieldResultText += c; return rtf_ec_OK;
    case rdsPNTextAfter:
    case rdsPNTextBefore:
      FlushDestinationBytes();
      if (FMarkerProps) (st.rds == rdsPNTextAfter ? FMarkerProps->FTextAfter : FMarkerProps->FTextBefore) += c;
      return rtf_ec_OK;
    case rdsListLevelText:
    case rdsLOListLevelText:
      if (TRVRTFListLevel97* level = CurrentListLevel()) level->FText += c;
      return rtf_ec_OK;
    default: return rtf_ec_OK;
  }
}

TRVRTFErrorCode TRVRTFReader::AddChar(unsigned char ch, bool CanCloseTables, bool Sync)
{
  if (Sync) SyncTableNesting(CanCloseTables);
  if (ch == 10) qvx::ChargeWork(1);  // a step per paragraph read
  // Tested before the breaks below, so a hidden paragraph or line break is dropped along with the
  // hidden text.
  if (FSkipHiddenText && FRTFState.FCharProps.FHidden) return rtf_ec_OK;
  // The text before the tab goes out first and the tab straight after, so the handler gets the tab
  // as a run of its own.
  if (FTabAsSeparateChar && ch == 9) {
    if (auto ec = FlushText(-1); ec != rtf_ec_OK) return ec;
    Text += '\t';
    return FlushText(-1);
  }
  if (ch == 0 || ch == 10 || ch == 13) {
    const int requested = ch == 10 ? rtf_ts_NewPara : ch == 13 ? rtf_ts_NewLine : -1;
    const auto ec = FlushText(requested);
    // Set after the flush, because the break applies to the text that follows. For "ab", 10, "cd",
    // the run "ab" goes out with the earlier position and "cd" with rtf_ts_NewPara.
    if (requested >= 0) Position = static_cast<TRVRTFPosition>(requested);
    return ec;
  }
  if (!TextW.empty())
    if (auto ec = FlushText(-1); ec != rtf_ec_OK) return ec;
  Text += static_cast<char>(ch);
  return rtf_ec_OK;
}

TRVRTFErrorCode TRVRTFReader::FlushText(int Requested)
{
  // With nothing gathered there is usually nothing to report. The exception is a break that
  // follows a pending break: after two 10s in a row the second finds Position still at
  // rtf_ts_NewPara and goes on, and so the empty paragraph is reported.
  if (Text.empty() && TextW.empty() && !ForceEvenEmptyNewLine) {
    if (Position == rtf_ts_ContinuePara || Requested < 0) return rtf_ec_OK;
  }
  FRTFState.FParaProps.Finalize();
  TRVRTFErrorCode ec = rtf_ec_OK;
  if (OnNewUnicodeText && !TextW.empty()) {
    ec = Guarded([&] { OnNewUnicodeText(TextW, Position); });
  } else if (OnNewText) {
    const int font = FRTFState.FCharProps.FFontIndex;
    // Fonts of these two charsets have their bytes turned into Windows-1252 in place, before the
    // handler sees the text.
    if (font >= 0 && font < FFontTable.Count() && (FFontTable[font].Charset == 254 || FFontTable[font].Charset == 77)) {
      const bool pc = FFontTable[font].Charset == 254;
      for (char& b : Text) b = static_cast<char>(pc ? Pc437To1252(static_cast<unsigned char>(b)) : MacTo1252(static_cast<unsigned char>(b)));
    }
    if (!Text.empty() || Position != rtf_ts_ContinuePara) ec = Guarded([&] { OnNewText(Text, Position); });
  }
  // The buffers and the position are reset even when the handler failed, so the same text isn't
  // reported twice.
  Text.clear();
  TextW.clear();
  AfterTableRow = false;
  Position = rtf_ts_ContinuePara;
  return ec;
}

// Brings the open tables in line with the current paragraph by sending start or end events. Going
// from level 0 to 2 sends two starts. Tables are closed only if the caller allows it and the
// paragraph doesn't suppress table events.
void TRVRTFReader::SyncTableNesting(bool CanCloseTables)
{
  const TRVRTFParaProperties& p = FRTFState.FParaProps;
  const int target = p.FInTable ? html::RTFTableNesting(p.FNestingLevel) : 0;
  while (CurrentNestingLevel < target) {
    DoTableEvent(rvf_tbl_TableStart);
    ++CurrentNestingLevel;
  }
  if (CanCloseTables && !p.NoTableEv)
    while (CurrentNestingLevel > target) {
      // A handler may refuse the end of a table. The level then stays as it was and a later call
      // tries again; without the break the loop wouldn't end.
      if (!DoTableEvent(rvf_tbl_TableEnd)) break;
      --CurrentNestingLevel;
    }
}

bool TRVRTFReader::DoTableEvent(TRVRTFTableEventKind Kind)
{
  UpdateMarker();
  // With no handler set, the event counts as processed, so SyncTableNesting can still bring its
  // count down.
  bool processed = true;
  if (OnTable) OnTable(Kind, processed);
  AfterTableRow = Kind == rvf_tbl_TableEnd || Kind == rvf_tbl_TableForcedEnd || Kind == rvf_tbl_RowEnd;
  return processed;
}

void TRVRTFReader::UpdateMarker()
{
  if (!OnUpdateMarker) return;
  // The marker takes the current character properties before the handler is told, so the handler
  // sees them up to date.
  if (FRTFState.FParaProps.FMarkerProps) FRTFState.FParaProps.FMarkerProps->UpdateFrom(FRTFState.FCharProps);
  OnUpdateMarker(rtf_ump_All);
}

// ---- queries

const TRVRTFRowProperties& TRVRTFReader::GetCurRowProps()
{
  // For reading only: the object may be shared with saved states and isn't cloned here. Changes go
  // through GetRowProps.
  if (!FRTFState.FRowProps) FRTFState.FRowProps = std::make_shared<TRVRTFRowProperties>();
  return *FRTFState.FRowProps;
}

bool TRVRTFReader::IsHyperlinkField(StringView Code)
{
  // The test looks at the start of the code and at capitals only, so leading blanks must be
  // removed first, as InnermostField does.
  return Code.starts_with(u"HYPERLINK") || Code.starts_with(u"REF") || Code.starts_with(u"PAGEREF");
}

bool TRVRTFReader::IsMergeField(StringView Code) { return Code.starts_with(u"MERGEFIELD"); }

void TRVRTFFieldCode::Append(StringView Text)
{
  if (!FText)
    FText = std::make_shared<String>();
  else if (FText.use_count() > 1)
    FText = std::make_shared<String>(*FText);  // shared with a saved state: unshare first
  FText->append(Text);
}

const String& TRVRTFFieldCode::EmptyText()
{
  // A static string lets the returned reference outlive the field code it was asked of.
  static const String empty;
  return empty;
}

namespace {

// The innermost state whose field code passes Is.
template <class F>
const TRVRTFFieldCode* InnermostField(const TRVRTFReaderState& Current,
                                      const std::vector<std::unique_ptr<TRVRTFReaderState>>& Saved, F Is)
{
  // The current group is tried first, then the saved ones from the newest back, so a nested field
  // wins over the one around it. The pointer leads into that state and is good only while the
  // state exists and keeps its code.
  if (Is(TrimmedView(Current.FFieldCode.Get()))) return &Current.FFieldCode;
  for (auto it = Saved.rbegin(); it != Saved.rend(); ++it)
    if (Is(TrimmedView((*it)->FFieldCode.Get()))) return &(*it)->FFieldCode;
  return nullptr;
}

}  // namespace

const TRVRTFFieldCode* TRVRTFReader::CurHypertextField() const
{
  return InnermostField(FRTFState, SaveList, [](StringView Code) { return IsHyperlinkField(Code); });
}

const TRVRTFFieldCode* TRVRTFReader::CurMergeField() const
{
  return InnermostField(FRTFState, SaveList, [](StringView Code) { return IsMergeField(Code); });
}

const String& TRVRTFReader::GetCurHypertextFieldCode() const
{
  const TRVRTFFieldCode* field = CurHypertextField();
  return field ? field->Get() : TRVRTFFieldCode().Get();
}

const String& TRVRTFReader::GetCurMergeFieldCode() const
{
  const TRVRTFFieldCode* field = CurMergeField();
  return field ? field->Get() : TRVRTFFieldCode().Get();
}

void TRVRTFReader::GetFontFromCharProps(const TRVRTFCharProperties& CharProps, String& FontName, int& Charset) const
{
  // A negative index means the first font of the table. The name comes from the character
  // properties if they have one, then from the table, then from the fixed default; the charset
  // comes from the table even when the name doesn't, and is 1 for an index outside it.
  const int index = std::max(CharProps.FFontIndex, 0);
  const bool inTable = index < FFontTable.Count();
  FontName = !CharProps.GetFontName().empty() || !inTable ? CharProps.GetFontName() : FFontTable[index].Name;
  if (FontName.empty()) FontName = u"Times New Roman";
  Charset = inTable ? FFontTable[index].Charset : 1;
}

bool TRVRTFReader::IsMarkerValid(const TRVRTFMarkerProperties& Marker) const
{
  // Levels count from 1 here, so a marker still at level 0 isn't valid, nor is one whose font
  // isn't in the table.
  return Marker.FFontIndex >= 0 && Marker.FFontIndex < FFontTable.Count() && Marker.FLevel > 0;
}

TColor TRVRTFReader::ColorOf(int Index, bool& Valid) const
{
  // The index is checked before the table is read; for a bad one the caller gets clNone and Valid
  // set to false.
  Valid = FColorTable.Valid(Index);
  return Valid ? FColorTable[Index] : clNone;
}

}  // namespace richtext
