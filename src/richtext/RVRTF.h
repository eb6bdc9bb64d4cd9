#pragma once
// The RTF reader: reads a Rich Text Format byte stream and reports text runs,
// pictures, objects, fields, notes, tables, headers and footers as events. It
// never builds a document itself; the builder assigns the events.
#include <functional>
#include <memory>
#include <unordered_map>
#include <string>
#include <vector>

#include "Common/xStreams.h"
#include "richtext/RVGrHandler.h"
#include "richtext/RVRTFProps.h"

namespace richtext {

enum TRTFris { risNorm, risBin, risHex };
enum TRVRTFKeywordType { rtf_kwd_Char, rtf_kwd_WideChar, rtf_kwd_Dest, rtf_kwd_Prop, rtf_kwd_Spec };
enum TRVRTFKeywordAffect { rtf_af_None, rtf_af_CharProp, rtf_af_ParaProp, rtf_af_BothProp };
enum TRVRTFErrorCode {
  rtf_ec_OK, rtf_ec_StackUnderflow, rtf_ec_StackOverflow, rtf_ec_UnmatchedBrace, rtf_ec_InvalidHex, rtf_ec_BadTable,
  rtf_ec_Assertion, rtf_ec_EndOfFile, rtf_ec_FileOpenError, rtf_ec_Exception, rtf_ec_InvalidPicture, rtf_ec_Aborted
};
enum TRTFrds {
  rdsNorm, rdsSkip, rdsFontTable, rdsStyleSheet, rdsColorTable, rdsStyleSheetEntry, rdsPict, rdsShpPict, rdsObject,
  rdsObjData, rdsBmkStart, rdsInfo, rdsAuthor, rdsTitle, rdsDocComm, rdsField, rdsFldInst, rdsFldTextFromResult, rdsPN,
  rdsPNTextAfter, rdsPNTextBefore, rdsPNSecLvl, rdsListTable, rdsList, rdsListLevel, rdsListName, rdsListLevelText,
  rdsListLevelNumbers, rdsLOTable, rdsLO, rdsLOLevel, rdsLOListLevel, rdsLOListLevelText, rdsLOListLevelNumbers, rdsUpr,
  rdsHTMLTag, rdsShp, rdsShpInst, rdsShpName, rdsShpValue, rdsPicProp, rdsPicPropName, rdsPicPropValue
};
enum TRVRTFPosition { rtf_ts_ContinuePara, rtf_ts_NewLine, rtf_ts_NewPara };
enum TRVRTFHighlightConvert { rtf_hl_Ignore, rtf_hl_FixedColors, rtf_hl_ColorTable };
enum TRVRTFCurrentBorderType { rtf_bt_Char, rtf_bt_Para, rtf_bt_Row, rtf_bt_Cell, rtf_bt_Other };
enum TRVRTFHeaderFooterType {
  rtf_hf_MainText, rtf_hf_Header, rtf_hf_Footer, rtf_hf_HeaderL, rtf_hf_FooterL, rtf_hf_HeaderF, rtf_hf_FooterF
};
enum TRVRTFTableEventKind {
  rvf_tbl_TableStart, rvf_tbl_TableEnd, rvf_tbl_TableForcedEnd, rvf_tbl_TableLastRowEnd, rvf_tbl_RowEnd, rvf_tbl_CellEnd
};
enum TRVRTFNoteEventType { rtf_ne_Character, rtf_ne_Start, rtf_ne_EndNote, rtf_ne_End };
enum TRVTextBoxEventType { rtf_tbe_Start, rtf_tbe_End };
struct TRVRTFTextBox;
enum TRVRTFFieldResultMode { rtf_frm_Skip, rtf_frm_Insert, rtf_frm_CollectText };
enum TRVRTFProgressStage { rvprtfprStarting, rvprtfprRunning, rvprtfprEnding };
// What a marker update may change of the list level of the paragraph's marker.
enum TRVUpdateMarkerPart : unsigned {
  rtf_ump_Indents = 1u << 0,
  rtf_ump_FontName = 1u << 1,
  rtf_ump_FontSize = 1u << 2,
  rtf_ump_Color = 1u << 3,
  rtf_ump_Bold = 1u << 4,
  rtf_ump_Italic = 1u << 5,
  rtf_ump_Underline = 1u << 6,
  rtf_ump_StrikeOut = 1u << 7
};
using TRVUpdateMarkerParts = unsigned;
constexpr TRVUpdateMarkerParts rtf_ump_All = (1u << 8) - 1;
enum TRVRTFPictureType {
  rtf_pict_EMF, rtf_pict_PNG, rtf_pict_JPEG, rtf_pict_MacPict, rtf_pict_PmMetafile, rtf_pict_WMF, rtf_pict_DIB,
  rtf_pict_DDB
};
enum TRVRTFObjectType {
  rtf_obj_Emb, rtf_obj_Link, rtf_obj_AutLink, rtf_obj_Sub, rtf_obj_Pub, rtf_obj_ICEmb, rtf_obj_HTML, rtf_obj_OCX
};

// Where a picture's shape properties place it: in the line, or floating at a side.
enum TRVRTFPictureAlign { rtf_pa_Inline, rtf_pa_Left, rtf_pa_Right };

struct TRVRTFPicture {
  TRVRTFPictureType FType = rtf_pict_EMF;
  int FMetafileMapMode = 0;
  int FPicW = 0, FPicH = 0, FPicWGoalTw = 0, FPicHGoalTw = 0, FPicScaleX = 100, FPicScaleY = 100;
  int FWBMWidthBytes = 0, FWBMBitsPixel = 1, FWBMPlanes = 1;
  bool FMetafileWithBitmap = false;
  bool FShpPict = false;
  std::string FData;
  int SuggestedWidthTw = 0, SuggestedHeightTw = 0;
  // From the picture's shape properties ({\*\picprop}): the distances the text
  // keeps, the description, the side it floats at, and whether it stands for
  // a horizontal rule (drawn as a line of the picture's height and fill).
  int FMarginLeftEMU = 0, FMarginTopEMU = 0, FMarginRightEMU = 0, FMarginBottomEMU = 0;
  String FAlt;
  TRVRTFPictureAlign FAlign = rtf_pa_Inline;
  bool FHorizRule = false, FHorizRuleFlat = false;
  TColor FHorizRuleColor = 0x808080;  // Word's grey rule
  void SetProperty(std::string_view Name, const String& Value);
};

struct TRVRTFObject {
  TRVRTFObjectType FType = rtf_obj_Emb;
  std::string FData;
  int FWidthTw = 0, FHeightTw = 0;
};

class TRVRTFReader;

// A field code: the group states that copy it share it until one of them
// appends, so a long code costs nothing per group.
class TRVRTFFieldCode {
public:
  const String& Get() const { return FText ? *FText : EmptyText(); }
  // The text itself; the same pointer means the same text while it is held.
  std::shared_ptr<const String> Shared() const { return FText; }
  void Clear() { FText.reset(); }
  void Append(StringView Text);

private:
  static const String& EmptyText();
  std::shared_ptr<String> FText;
};

// One group level of the reader.
struct TRVRTFReaderState {
  unsigned FDefLanguage = 0;
  TRVRTFCharProperties FCharProps;
  std::unique_ptr<TRVRTFCharProperties> FFieldTextCharProps;
  TRVRTFParaProperties FParaProps;
  TRVRTFSectionProperties FSectProps;
  // Shared with saved states until one of them changes the row.
  std::shared_ptr<TRVRTFRowProperties> FRowProps;
  bool FInNote = false;
  // Inside the text of a text box (a shape's \shptxt).
  bool FInTextBox = false;
  TRVRTFCurrentBorderType FCurrentBorderType = rtf_bt_Para;
  TRTFrds rds = rdsNorm;
  TRTFris ris = risNorm;
  TRVRTFFieldCode FFieldCode;
  bool FFieldInserted = false, FFieldNeedCollectText = false;
  // Inside \pntext or \listtext: the marker text as the writer drew it.
  bool FInMarkerText = false;
  TRVRTFHeaderFooterType FHFType = rtf_hf_MainText;

  void Reset();
  // Copies what a group restores (see the reader for what it keeps).
  void Assign(const TRVRTFReaderState& Source);
  // The row for changing: made on first use, unshared before a change.
  TRVRTFRowProperties& GetRowProps();
};

// The base of word-processing readers: what they collect for the whole
// document and the events through which they report content.
class TCustomRVMSWordReader {
public:
  virtual ~TCustomRVMSWordReader() = default;

  bool FSkipHiddenText = false;
  String FBasePath;
  bool FTabAsSeparateChar = false;
  bool FWidowOrphanControl = false;
  bool FEndingCell = false;

  std::function<void(TRVRTFHeaderFooterType, bool Starting, bool& Supported)> OnHeaderFooter;
  std::function<void(String& TextToInsert)> OnAttachmentPosition;
  std::function<void(TRVRTFNoteEventType, TRVRTFPosition)> OnNote;
  // A shape's text starts (with the shape's box) and ends; the text between
  // is the box's.
  std::function<void(TRVTextBoxEventType, TRVRTFPosition, const TRVRTFTextBox&)> OnTextBox;
  // May give a picture for an INCLUDEPICTURE location; the reader loads no file itself.
  std::function<void(const String& Location, std::unique_ptr<TRVGraphic>& Graphic, bool& Invalid)> OnImportPicture;
  std::function<void(const String&, TRVRTFPosition)> OnNewUnicodeText;
  // The graphic belongs to the handler; a picture record is absent for field pictures.
  std::function<void(TRVRTFPicture*, std::unique_ptr<TRVGraphic> Graphic, TRVRTFPosition, const String& FileName,
                     bool& Inserted)>
      OnNewPicture;
  std::function<void(TRVRTFObject&, TRVRTFPosition, bool& Inserted)> OnNewObject;
  std::function<void(TRVRTFPosition, const String& SeqName, TRVRTFSeqType, bool Reset, int StartFrom)> OnNewSeq;
  std::function<void(TRVRTFPosition, TRVRTFPageNumberType)> OnNewPageNumber, OnNewPageCount;
  // A TOC field, with the deepest outline level it lists.
  std::function<void(TRVRTFPosition, int MaxLevel)> OnNewTOC;
  std::function<void(const String& FieldCode, const String& FieldResult, TRVRTFPosition&, bool FirstTime,
                     TRVRTFFieldResultMode&)>
      OnField;
  std::function<void()> OnRequiredPageBreak, OnEndParsing, OnStyleSheet;
  std::function<void(const String&)> OnBookmarkStart;
  std::function<void(TRVRTFProgressStage, int PercentDone)> OnProgress;
  std::function<void(TRVRTFTableEventKind, bool& Processed)> OnTable;
  // Around paragraph ends, before table events and at the end: the paragraph's
  // marker properties have just taken the current character properties.
  std::function<void(TRVUpdateMarkerParts CanUpdate)> OnUpdateMarker;
  // Declared for the builder; the RTF reader never raises it.
  std::function<void(TColor Color, bool ThreeD, int WidthEMU)> OnNewHorizontalLine;

  TRVRTFStyleSheet& StyleSheet() { return FStyleSheet; }
  std::vector<TRVRTFList97>& ListTable() { return FListTable; }
  std::vector<TRVRTFListOverride97>& ListOverrideTable() { return FListOverrideTable; }
  TRVRTFDocProperties& DocProps() { return FDocProps; }

  bool GetWidowOrphanControl(const TRVRTFParaProperties& ParaProps) const;
  // Lists of their own for overrides that change a level's format.
  void CreateListsFromOverrides();
  // Indexes by id and number (the first wins); -1 when none.
  int FindList(int Id) const;
  int FindListOverride(int Number) const;

  virtual void Clear();

protected:
  TRVRTFStyleSheet FStyleSheet;
  std::vector<TRVRTFList97> FListTable;
  std::vector<TRVRTFListOverride97> FListOverrideTable;
  TRVRTFDocProperties FDocProps;

  // The list and override tables change only through these, which keep the
  // indexes current: a table of n lists costs n steps, not n rebuilds.
  TRVRTFList97& AddList(TRVRTFList97 List = {});
  TRVRTFListOverride97& AddListOverride();
  void SetLastListId(int Id);
  void SetLastOverrideNumber(int Number);
  void ClearLists();
  void ClearListOverrides();

private:
  std::unordered_map<int, int> FListById, FOverrideByNumber;
};

// The first argument of a field instruction (1-based StartIndex and Len, 0 0 when none).
String GetFieldCommandValueEx(StringView s, int& StartIndex, int& Len, bool IgnorePrefixes);
String GetFieldCommandValue(StringView s);

class TRVRTFReader : public TCustomRVMSWordReader {
public:
  TRVRTFReader();
  ~TRVRTFReader() override;

  std::function<void(const std::string&, TRVRTFPosition)> OnNewText;
  std::function<void(const std::string& Keyword, int Param, bool fParam, std::string& Text, bool& DoDefault)>
      OnTranslateKeyword;
  int DefCodePage = 0;
  TRVRTFHighlightConvert ConvertHighlight = rtf_hl_FixedColors;
  bool ExtractMetafileBitmaps = true;
  int PixelsPerInch = 0;
  bool ProcessFinalPar = false;

  bool ReadFromStream(qvx::TStream& AStream);
  // A file named by the caller (never by the input); rtf_ec_FileOpenError when it cannot be opened.
  bool ReadFromFile(const String& AFileName);
  TRVRTFErrorCode ErrorCode() const { return FErrorCode; }
  // What the read passed over or replaced (deep groups, bad pictures).
  const std::vector<std::string>& Warnings() const { return FWarnings; }

  void Clear() override;
  TRVRTFCharProperties& GetCurCharProps() { return FRTFState.FCharProps; }
  TRVRTFParaProperties& GetCurParaProps() { return FRTFState.FParaProps; }
  // For reading: made when missing, never unshared from the saved states.
  const TRVRTFRowProperties& GetCurRowProps();
  TRVRTFSectionProperties& GetCurSectProps() { return FRTFState.FSectProps; }
  const TRVRTFFontList& FontTable() const { return FFontTable; }
  const TRVRTFColorList& ColorTable() const { return FColorTable; }
  int GetCurrentCodePage() const;

  bool IsCurHypertext() const { return CurHypertextField() != nullptr; }
  bool InMarkerText() const { return FRTFState.FInMarkerText; }
  // The innermost hyperlink (merge) field being read; null outside one.
  const TRVRTFFieldCode* CurHypertextField() const;
  const TRVRTFFieldCode* CurMergeField() const;
  const String& GetCurHypertextFieldCode() const;
  const String& GetCurMergeFieldCode() const;
  const String& GetCurFieldCode() const { return FRTFState.FFieldCode.Get(); }
  void GetFontFromCharProps(const TRVRTFCharProperties& CharProps, String& FontName, int& Charset) const;
  bool IsMarkerValid(const TRVRTFMarkerProperties& Marker) const;

  static bool IsHyperlinkField(StringView Code);
  static bool IsMergeField(StringView Code);

private:
  struct TState;
  TRVRTFErrorCode ParseRTF();
  bool GetChar(unsigned char& c);
  void UngetChar() { UseLastChar = true; }
  bool IsEndOfStream();
  TRVRTFErrorCode PushState();
  TRVRTFErrorCode PopState();
  void SkipDeepGroup();
  TRVRTFErrorCode ReadControlWord();
  TRVRTFErrorCode TranslateKeyword(const std::string& Keyword, int Param, bool fParam);
  TRVRTFErrorCode ParseSpecialKeyword(int Action);
  TRVRTFErrorCode ReadPictureHex(unsigned char First);
  TRVRTFErrorCode ChangeDestination(int Target, int Value);
  // Shapes (\shp): their geometry and properties, and the text of a text box.
  struct TShape;
  TRVRTFErrorCode ShapeDestination(int Target);
  // The destinations of the list table, the list overrides and \pn markers.
  TRVRTFErrorCode ListDestination(int Target);
  TRVRTFErrorCode PicturePropertyDestination(int Target);
  void ApplyShapeProp(int Prop, int Value);
  TRVRTFErrorCode StartTextBox();
  // A note's or box's text starts: a new paragraph outside tables and fields.
  void StartSubDocumentText();
  TRVRTFErrorCode ParseChar(unsigned char b);
  TRVRTFErrorCode ParseWideChar(char16_t c);
  TRVRTFErrorCode AddChar(unsigned char ch, bool CanCloseTables, bool Sync);
  TRVRTFErrorCode FlushText(int Requested);
  TRVRTFErrorCode ApplyPropChange(int Prop, int Value);
  TRVRTFErrorCode ApplyGeneralProp(int Prop, int Value);
  bool ApplyStyleSheetEntryProp(int Prop, int Value);
  void ApplyMarkerProp(TRVRTFMarkerProperties& M, int Prop, int Value);
  void ApplyListProp(int Prop, int Value);
  void ApplyLevelProp(TRVRTFListLevel97& L, int Prop, int Value);
  void ApplyBorderProp(int Prop, int Value);
  // Row, cell and border keywords, and the ends of cells and rows.
  TRVRTFErrorCode ApplyTableProp(int Prop, int Value);
  void ApplyPictureProp(int Prop, int Value);
  TRVRTFErrorCode ApplyUnicode(int Value);
  TRVRTFErrorCode ApplyHidden(bool Hidden);
  void ResetProperties(int Which);
  TColor ColorOf(int Index, bool& Valid) const;
  TRVRTFBorderSide* GetCurBorderSide();
  void SetAllBorders(const std::function<void(TRVRTFBorderSide&)>& Change);
  TRVRTFErrorCode EndGroupAction(TRTFrds Closing, TRVRTFReaderState& Saved);
  TRVRTFErrorCode PictureEnd();
  TRVRTFErrorCode ReadObjectData(unsigned char b, bool Binary);
  TRVRTFErrorCode ObjectEnd();
  TRVRTFErrorCode InsertPicture(std::unique_ptr<TRVGraphic> Graphic);
  std::unique_ptr<TRVGraphic> LoadPictureGraphic();
  TRVRTFErrorCode FieldEnd();
  TRVRTFErrorCode FieldResultEnd();
  // A field read as an item: Report raises its event at the current position.
  bool InsertFieldItem(const std::function<void()>& Report);
  TRVRTFErrorCode ProcessFieldInstruction();
  bool ReadIncludePictureField(const String& Code);
  bool ReadSymbolField(const String& Code);
  bool ReadSeqField(const String& Code);
  bool ReadPageField(const String& Code);
  bool ReadDocPropertyField(const String& Code);
  bool ReadTOCField(const String& Code);
  bool ReadOtherField(const String& Code);
  void SyncTableNesting(bool CanCloseTables);
  bool DoTableEvent(TRVRTFTableEventKind Kind);
  TRVRTFErrorCode CellOrRowEnd(bool Row);
  void UpdateMarker();
  void Warn(std::string Text);
  void FlushTmpTo(String& Target, int CodePage);
  void FlushDestinationBytes();
  String AnsiToUnicode(std::string_view s, int CodePage) const;
  TRVRTFListLevel97* CurrentListLevel();
  TRVRTFListOverrideLevel97* CurrentOverrideLevel();

  qvx::TStream* Stream = nullptr;
  std::int64_t StreamInitialPosition = 0, StreamSize = 0;
  std::string InputString;
  std::size_t InputStringIndex = 0, InputStringLength = 0;
  unsigned char LastChar = 0;
  bool UseLastChar = false;
  std::string Text;
  String TextW;
  TRVRTFPosition Position = rtf_ts_NewPara;
  TRVRTFReaderState FRTFState;
  std::vector<std::unique_ptr<TRVRTFReaderState>> SaveList;
  int cGroup = 0;
  int cbBin = 0;
  int lParam = 0;
  int SkipNext = 0;
  bool fSkipDestIfUnk = false;
  unsigned char PicHexVal = 0;
  bool PicHexStrt = false;
  TRVRTFFontList FFontTable;
  TRVRTFColorList FColorTable;
  std::string FTmpString;
  String FFieldResultText;
  std::unique_ptr<TRVRTFPicture> FPicture;
  String FPicPropName, FPicPropValue;  // the picture property being read
  std::unique_ptr<TRVRTFObject> FObject;
  std::unique_ptr<TRVRTFMarkerProperties> FMarkerProps;
  std::unique_ptr<TShape> FShape;
  int FCodePage = 0, FFieldCodePage = 0;
  bool FSpltPgPar = false;
  int CurrentNestingLevel = 0;
  int FCurPNSecLvl = 0;
  bool ShpPictInserted = false, ObjectInserted = false;
  TRVRTFErrorCode FErrorCode = rtf_ec_OK;
  bool FHFRead[7] = {};
  bool ForceEvenEmptyNewLine = false, AfterTableRow = false;
  // Reader-wide parts of the state that a group end does not restore.
  int DefFontNumber = 0, DefFontIndex = -1;
  String FBmkStartName;
  bool FFieldPictureIncluded = false;
  std::unique_ptr<TRVGraphic> FInvalidFieldPicture;
  std::vector<std::string> FWarnings;
  bool FDeepGroupWarned = false;
  TRVRTFErrorCode FFieldError = rtf_ec_OK;
  bool FCallProgress = false;
  int FProgress = 0, FProgressCounter = 500;
};

}  // namespace richtext
