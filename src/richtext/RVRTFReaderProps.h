#pragma once
// The options of reading RTF into a rich-text document and the document
// each header or footer of the file goes into.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "richtext/RVRTF.h"
#include "richtext/RVListStyle.h"
#include "richtext/RVRTFStyleSelect.h"
#include "richtext/RVRootData.h"
#include "richtext/RVStyleTemplate.h"
#include "richtext/RVTable.h"

namespace richtext {

class TRVStyle;

enum TRVReaderUnicode { rvruMixed, rvruNoUnicode, rvruOnlyUnicode };
enum TRVReaderStyleMode { rvrsUseSpecified, rvrsUseClosest, rvrsAddIfNeeded };
enum TRVDocXErrorCode { rvdocxreOK, rvdocxreAssertion, rvdocxreException };

// Sub-documents (notes, text boxes, table cells) open at most this deep; a
// deeper start is read into the document that is current.
constexpr int MaxRTFSubDocumentDepth = 64;

// A list marker waiting for its paragraph's end, where the paragraph's
// indents and last run are known: its document and index (-1 none), whether
// its list came from the list table, and the first indent it gives its level.
struct TRTFPendingMarker {
  TCustomRVData* Doc = nullptr;
  int Index = -1;
  bool FromListTable = false;
  TRVStyleLength FirstIndent = 0;
};

// One open sub-document: what was current before it.
struct TSubDataInfo {
  TCustomRVData* PrevRVData = nullptr;
  int CurrentRow = -1, CurrentCol = -1;
  TRTFPendingMarker LastMarker;
  TRVStyleTemplate *ParaStyleTemplate = nullptr, *RTFParaStyleTemplate = nullptr;
};

// At most this many style-sheet entries of a file become style templates:
// finding a template by name or id and checking a parent chain walk the
// collection, so hostile style sheets cost bounded work.
constexpr int MaxRTFStyleTemplates = 1024;

// A table read from RTF has at most this many grid columns: each new cell
// boundary adds a column to every earlier row, so a boundary past the cap
// joins its nearest neighbour.
constexpr int MaxRTFTableColumns = 1024;
// A new boundary adds a place to every earlier row, and finding where each
// row's cell starts walks its row: once a table holds this many places its
// later boundaries join their neighbours too, so hostile rows cost bounded work.
constexpr std::int64_t MaxRTFTablePlaces = std::int64_t{1} << 16;

// The index of X in the sorted column boundaries B: an entry equal to X, else
// one within 1 twip (or the next one when that equals X), else the first
// larger entry; the count when every entry is smaller.
int FindColumnBoundary(const std::vector<std::int64_t>& B, std::int64_t X);

// One table being read: its grid boundaries, the table, the row being read and
// the sums its borders, spacing and padding are averaged from.
struct TTableSubDataInfo : TSubDataInfo {
  String BookmarkName;
  // Column boundaries in twips, sorted: the left edge, then right cell edges.
  std::vector<std::int64_t> HRules;
  std::unique_ptr<TRVTableItemInfo> table;
  // The row being read: one cell per RTF cell.
  std::unique_ptr<TRVTableItemInfo> lastrow;
  TRVRTFAlignment Alignment = rtf_al_Left;
  bool AlignmentDefined = false, AlignmentEqual = true;
  std::int64_t VSpacingTw = 0, VBorderSpacing1Tw = 0, VBorderSpacing2Tw = 0, HSpacingTw = 0;
  std::int64_t CellHPaddingTw = 0, CellVPaddingTw = 0;
  int CellHPaddingCount = 0, CellVPaddingCount = 0;
  std::int64_t BestWidth = 0;
  std::int64_t BorderWidthEMU = 0, CellBorderWidthEMU = 0;
  int BorderCount = 0, CellBorderCount = 0, CellCount = 0;
  // Cell borders on the table's edge: left, top, right, bottom.
  std::array<std::int64_t, 4> OutermostCellBorderWidthEMU{};
  std::array<int, 4> OutermostCellBorderCount{};
  bool UseHSpacing = false, UseCellVSpacing = false, UseBorderVSpacing = false, UsePrevBottomSpacing = false;
  bool Word2000 = false, CellFlatBorder = true, VuzuDedeSpecial = false, RowFinished = false, IsLastRow = false;
  bool Hidden = true, PageBreakBefore = false;
  // A start past the nesting bound: its rows are read into the current document.
  bool Ignored = false;
  // The row and column being read.
  int Row = 0, Col = 0;
  // Per column, where the cell a vertical merge last grew starts (row, column):
  // the next row's merge finds it in a step instead of walking up its span.
  std::vector<std::array<int, 2>> MergeStarts;

  void Finalize(const TRVStyle& ARVStyle, int DefStyleNo, int DefParaNo, bool ExplicitTableWidth,
                bool AutoHideGridLines, bool UseSingleCellPadding);
};

// The image size a picture gets from its scales and goal sizes, in the style
// sheet's units; 0 where the picture keeps its own size. Computed in 64 bits
// and clamped to the model's length range.
struct TRVPictureSize {
  int ImageWidth = 0, ImageHeight = 0;
};
TRVPictureSize RTFPictureImageSize(const TRVRTFPicture* Picture, const TRVGraphic& Graphic, const TRVStyle& Style);

// A list level's text (its first character the length) as a marker template:
// each character below 10 stands for that level's number, "%s" for level 0
// and "%N:s" for level N (FirstForm), or "%N:s" for every level. The text's
// own percent signs are doubled, so that only these are placeholders.
String RTFLevelTextToFormat(StringView LevelText, bool FirstForm);

class TRVRTFReaderProperties {
public:
  // The document RTF is read into (not owned); the options at their defaults.
  explicit TRVRTFReaderProperties(TCustomRVData* ARVData) : FRVData(ARVData) {}
  virtual ~TRVRTFReaderProperties();

  // Copies the options but ConvertSymbolFonts, IgnoreBookmarks,
  // UseCharsetForUnicode and CharsetForUnicode.
  void Assign(const TRVRTFReaderProperties& Source);

  // Text is always stored as Unicode: the setter keeps rvruOnlyUnicode.
  TRVReaderUnicode UnicodeMode() const { return FUnicodeMode; }
  void SetUnicodeMode(TRVReaderUnicode) { Change(); }
  TRVReaderStyleMode TextStyleMode() const { return FTextStyleMode; }
  void SetTextStyleMode(TRVReaderStyleMode Value) { Set(FTextStyleMode, Value); }
  TRVReaderStyleMode ParaStyleMode() const { return FParaStyleMode; }
  void SetParaStyleMode(TRVReaderStyleMode Value) { Set(FParaStyleMode, Value); }
  // The styles of rvrsUseSpecified; a negative number raises "Value must not
  // be negative" and keeps the old one.
  int TextStyleNo() const { return FTextStyleNo; }
  void SetTextStyleNo(int Value);
  int ParaStyleNo() const { return FParaStyleNo; }
  void SetParaStyleNo(int Value);
  TRVRTFHighlightConvert ConvertHighlight() const { return FConvertHighlight; }
  void SetConvertHighlight(TRVRTFHighlightConvert Value) { Set(FConvertHighlight, Value); }
  std::uint8_t CharsetForUnicode() const { return FCharsetForUnicode; }
  void SetCharsetForUnicode(std::uint8_t Value) { Set(FCharsetForUnicode, Value); }

  // The Boolean options, by name.
  enum TFlag {
    IgnorePictures, IgnoreNotes, IgnoreFields, IgnoreSequences, IgnoreTables, IgnoreBookmarks, UseHypertextStyles,
    SkipHiddenText, AutoHideTableGridLines, LineBreaksAsParagraphs, CanReuseNumberedLists, ConvertSymbolFonts,
    ReadDocParameters, UseSingleCellPadding, ExtractMetafileBitmaps, BasePathLinks, UseCharsetForUnicode,
    ReadNoteNumberingType, ReadTOCFields, FlagCount
  };
  // ReadTOCFields: a TOC field becomes a table-of-contents item (the merge
  // reading its own output back) instead of the text its result holds.
  bool Flag(TFlag F) const { return (FFlags >> F & 1) != 0; }
  void SetFlag(TFlag F, bool Value);

  // The document of a header or footer of the target's root (first-page,
  // even-page and normal headers 0 to 2, footers 3 to 5); none for the main
  // text and for a target without root properties.
  static int HeaderFooterIndex(TRVRTFHeaderFooterType HFType);
  TCustomRVData* GetHFRVData(TRVRTFHeaderFooterType HFType) const;
  void SetHeader(TCustomRVData* Header, TRVHFType HeaderType);
  void SetFooter(TCustomRVData* Footer, TRVHFType FooterType);

  TCustomRVData* RVData() const { return FRVData; }

  // Reads a whole file or stream into ARVData after its last item. True only
  // when the reader finished without error; a read stopped by damage keeps the
  // items read so far (and reports a read warning). Only rvlfRTF has a reader.
  bool ReadFromStream(qvx::TStream& AStream, TCustomRVData* ARVData, bool InsertMode, TRVLoadFormat DocFormat);
  bool ReadFromFile(const String& AFileName, TCustomRVData* ARVData, bool InsertMode, TRVLoadFormat DocFormat);
  // The editor's insertion at AIndex; AIndex becomes the first inserted item (-1 none).
  bool InsertFromStreamEd(qvx::TStream& AStream, TCustomRVData* ARVData, int& AIndex, TRVLoadFormat DocFormat);
  TRVRTFErrorCode ErrorCode() const { return FRTFErrorCode; }
  TRVDocXErrorCode DocXErrorCode() const { return FDocXErrorCode; }
  // Relative hyperlink targets are resolved against this (the caller's).
  void SetBasePath(const String& Value) { FBasePath = Value; }

  // The target and screen tip of a hyperlink's field code: HYPERLINK with its
  // "\l" location (after "#") and "\o" tip, REF and PAGEREF as "#" and the
  // bookmark. A backslash before a backslash or a quote is dropped (one pass);
  // percent escapes are decoded unless PercentEncoded, an escaped CR or LF
  // staying encoded. False for other codes. The base path is the caller's.
  static bool ReadHyperlinkTarget(StringView FieldCode, bool PercentEncoded, String& Target, String& Hint);

  // Optional hooks of style matching (not owned; none by default): the
  // comparer joins text-style matching, AllowStyle may refuse a candidate of
  // closest matching (style index, true for a text style).
  void SetStyleComparer(TRVRTFStyleComparer* Value) { FStyleComparer = Value; }
  std::function<bool(int StyleNo, bool TextStyle)> AllowStyle;

  // The paragraph style of an empty table-cell paragraph (alignment, left
  // indent in twips); the left-aligned, unindented answer is kept for the
  // rest of the read.
  int TableCellParaNo(TRVAlignment Alignment, int LeftIndentTw);
  // The text style of an empty table-cell paragraph of paragraph style ParaNo.
  int TableCellTextStyleNo(int ParaNo);

protected:
  // Called by every setter; nothing here listens.
  virtual void Change() {}
  // Bound to the reader's keyword translation; the reader's own handling stays.
  virtual void TranslateKeyword(const std::string& Keyword, int Param, bool fParam, std::string& Text,
                                bool& DoDefault);
  // The item of a picture (style -3 or -10) holding Graphic: a picture or a
  // hot picture; none skips the picture.
  virtual TCustomRVItemInfo* CreatePictureItem(int StyleNo, std::unique_ptr<TRVGraphic> Graphic);

  // The reader of the read in progress (null outside a read).
  TRVRTFReader* Reader() const { return FReader.get(); }
  TCustomRVData* CurrentRVData() const { return FCurrentRVData; }
  // Opens a sub-document (false past MaxRTFSubDocumentDepth: nothing changes) and closes it.
  bool PushSubData(TCustomRVData* SubData);
  void PopSubData();
  int SubDataDepth() const { return static_cast<int>(FSubDataList.size()); }
  // Adds an item read at Position to the current document (the builder's one insertion path).
  void InsertReadItem(const String& Text, TCustomRVItemInfo* Item, TRVRTFPosition Position);
  // Gives a paragraph opened by marker text the style of the properties that follow it.
  void StyleMarkerParagraph(TCustomRVItemInfo& Item, TRVRTFPosition Position);
  int ReadParaNo(TRVRTFPosition Position);
  // The text style of the current run; ReplacedSymbolFont is set when the
  // run's symbol font is read as Unicode (its text is converted with it).
  int ReadTextStyleNo(bool DoNotAutoSwitch, int ParaNo, String& ReplacedSymbolFont);
  int ReadTextStyleNo(int ParaNo);

private:
  struct TAbort {};  // the silent end of a read the target refused
  bool Read(TCustomRVData* ARVData, bool Insert, bool Edit, int AIndex, TRVLoadFormat DocFormat,
            const std::function<bool(TRVRTFReader&)>& DoRead);
  void BeforeReading();
  void BindEvents();
  void PrepareHeadersFooters();
  void AfterReading();
  TRVRTFPosition PositionOf(TRVRTFPosition Position) const;
  bool SkipsHidden() const;
  void NewText(const String& Text, TRVRTFPosition Position);
  TCustomRVItemInfo* CreateTextItem(const String& Text, int ParaNo, int StyleNo);
  // The hyperlink field the reader is inside of (parsed once per field); null outside one.
  std::shared_ptr<const String> CurrentLink();
  // The link (and merge field) the reader is inside of: the item's tag, hint and style.
  void ApplyHyperlink(const String& Text, int& StyleNo, TRVTag& Tag, String& Hint, bool MergeFields);
  void InsertNonTextItem(TCustomRVItemInfo* Item, TRVRTFPosition Position, bool CheckHyperlink);
  void DoField(const String& FieldCode, TRVRTFPosition& Position, bool FirstTime, TRVRTFFieldResultMode& Mode);
  void NewHorizontalLine(TColor Color, bool ThreeD, int WidthEMU);
  void NewPicture(TRVRTFPicture* Picture, std::unique_ptr<TRVGraphic> Graphic, TRVRTFPosition Position,
                  const String& FileName, bool& Inserted);
  void HeaderFooter(TRVRTFHeaderFooterType HFType, bool Starting, bool& Supported);
  // Notes, sequences and page fields (RVRTFNotes.cpp).
  void NoteEvent(TRVRTFNoteEventType Type, TRVRTFPosition Position);
  void InsertNoteReference(TRVRTFPosition Position);
  void StartNote(TRVRTFPosition Position);
  void NoteToEndnote();
  // A text box and its document, which takes the text up to the box's end.
  void TextBoxEvent(TRVTextBoxEventType Type, TRVRTFPosition Position, const TRVRTFTextBox& Box);
  // The note reference inserted just before the insertion point, if any.
  TCustomRVItemInfo* JustInsertedNoteReference() const;
  void NewSeq(TRVRTFPosition Position, const String& SeqName, TRVRTFSeqType Type, bool Reset, int StartFrom);
  void NewPageField(TRVRTFPosition Position, TRVRTFPageNumberType Type, bool Count);
  void NewTOC(TRVRTFPosition Position, int MaxLevel);
  void EndParsing();
  void AppendToCurrent(const String& Text, TCustomRVItemInfo* Item);
  void InsertIntoTarget(const String& Text, TCustomRVItemInfo* Item);
  void AttachBookmark(TCustomRVData* Doc, TCustomRVItemInfo* Item, bool Appending);
  TCustomRVItemInfo* ItemBeforeInsertion() const;
  bool IsTarget() const { return FCurrentRVData == FTarget; }
  TRVStyle* Style() const;
  void JoinTextItems(TCustomRVData* Doc);
  // Tables (RVRTFTables.cpp).
  void TableEvent(TRVRTFTableEventKind Kind, bool& Processed);
  void StartTable(std::unique_ptr<TRVTableItemInfo> KeptRow);
  void EndCell();
  void EndRow();
  // Ends the top table; the pending row when Kind keeps it, null otherwise.
  std::unique_ptr<TRVTableItemInfo> EndTable(TRVRTFTableEventKind Kind, bool& Processed);
  void KeepUnfinishedRowText(TTableSubDataInfo& T);
  std::unique_ptr<TRVTableItemInfo> NewPendingRow(TCustomRVData* Doc) const;
  void ResetCell(TRVTableCellData& Cell);
  void GrowTable(TTableSubDataInfo& T, const TRVRTFRowProperties& P);
  void ApplyCellProperties(TTableSubDataInfo& T, const TRVRTFRowProperties& P, TRVTableCellData& Cell,
                           const TRVRTFCellProperties& CP, int S, int C);
  // Style selection (RVRTFStyleSelect.cpp).
  int NewParaStyleNo(TRVStyle& Sheet);
  bool DocumentIsBiDi() const;
  String RunFontName(const TRVRTFCharProperties& Chars, int& Charset, String& ReplacedSymbolFont) const;
  void AssignTextStyleFromRTF(const TRVRTFCharProperties& Chars, TCustomRVFontInfo& TextStyle,
                              String& ReplacedSymbolFont) const;
  void FillNewTextStyle(TFontInfo& TextStyle, bool Hypertext, int ParaNo, bool DoNotAutoSwitch,
                        String& ReplacedSymbolFont) const;
  bool HyperlinkFits(const TFontInfo& TextStyle, bool Hypertext) const;
  int FindExactTextStyle(TRVStyle& Sheet, const TFontInfo& Wanted, bool Hypertext);
  int FindClosestTextStyle(const TRVStyle& Sheet, bool Hypertext, bool DoNotAutoSwitch) const;
  void AssignParaStyleFromRTF(const TRVRTFParaProperties& Props, const TRVStyle& Sheet,
                              TCustomRVParaInfo& ParaStyle) const;
  void FillNewParaStyle(const TRVStyle& Sheet, TParaInfo& ParaStyle);
  // Lists: list paragraphs get list markers only when paragraph styles are added.
  bool MakesLists() const { return FParaStyleMode == rvrsAddIfNeeded; }
  // Marker text as the writer drew it waits for the paragraph's first item:
  // a list paragraph gets a list marker in its place, another keeps it. False
  // when Item waits (it is taken); Position becomes the item's own.
  bool PlaceListMarker(std::unique_ptr<TCustomRVItemInfo>& Item, const String& Text, TRVRTFPosition& Position);
  // Puts a marker before the first item of a list paragraph; false for other paragraphs.
  bool InsertListMarker(int ParaNo);
  bool InsertOldStyleMarker(int ParaNo);
  void InsertMarker(TRVMarkerItemInfo* Marker, int ParaNo, bool FromListTable, TRVStyleLength FirstIndent);
  // Completes the pending marker at its paragraph's end: a list made by this
  // read takes its level's indents and marker font from the first paragraph
  // of that level; the paragraph is styled again. Parts limit what changes.
  void UpdateLastMarker(TRVUpdateMarkerParts Parts);
  void CompleteListTableMarker(const TRVMarkerItemInfo& Marker, TRVUpdateMarkerParts Parts);
  void UpdateLevelIndents(TRVListLevel& Level, TRVStyleLength& FirstIndent) const;
  void UpdateLevelFont(TRVListLevel& Level, TRVRTFListLevel97& Source, TRVUpdateMarkerParts Parts) const;
  void RestyleParagraph(TCustomRVData& Doc, int From);
  // The list of an old-style marker; Restarts tells whether its numbering
  // starts again (a new run of list paragraphs, or another definition).
  int FindOrAddOldStyleList(const TRVRTFMarkerProperties& Marker, bool& Restarts);
  void MapListTable();
  void FillListLevelFromRTF(TRVListLevel& Level, const TRVRTFListLevel97& Source) const;
  bool ListMatches(const TRVListInfo& List, const TRVRTFList97& Source) const;
  // Style templates from the file's style sheet (RVRTFStyleTemplates.cpp).
  bool MapsStyleSheet() const;
  void StyleSheetRead();
  // Templates of Templates made from the reader's style sheet; Map: entry -> template index, -1 for none.
  void BuildStyleTemplates(TRVStyleTemplateCollection& Templates, std::vector<int>& Map) const;
  void SetValidProperties(TRVStyleTemplate& T) const;
  void ResetStylesToNormal(TRVStyle& Sheet);
  // The templates of a style-sheet entry: the one built from the file (the
  // RTF template, on an inserting read) and the document's; null for none.
  bool EntryTemplates(int EntryIndex, TRVStyleTemplate*& RTFTemplate, TRVStyleTemplate*& DocTemplate) const;
  // The entry a map gives for a style-sheet index; -1 outside the map.
  static int MappedIndex(const std::vector<int>& Map, int Entry)
  {
    return Entry >= 0 && static_cast<std::size_t>(Entry) < Map.size() ? Map[static_cast<std::size_t>(Entry)] : -1;
  }
  void ApplyTextStyleTemplate(TFontInfo& TextStyle) const;
  void ApplyParaStyleTemplate(TParaInfo& ParaStyle);
  int FindExactParaStyle(TRVStyle& Sheet, const TParaInfo& Wanted);
  int FindClosestParaStyle(const TRVStyle& Sheet) const;
  // The closest style, or a copy of it at the paragraph's own outline level:
  // headings stay headings (and body text body text) whatever the sheet holds.
  int ClosestParaStyleAtOutlineLevel(TRVStyle& Sheet);
  // A style equal to Wanted found or added (announced when added).
  int FindOrAddStyle(TCustomRVData& Doc, TRVStyle& Sheet, const TFontInfo& Wanted);
  int FindOrAddStyle(TCustomRVData& Doc, TRVStyle& Sheet, const TParaInfo& Wanted);
  bool UsesStyleTemplates() const;
  TRVRTFExactIndex& ExactIndex(const TRVStyle& Sheet, bool Text);

  template <class T>
  void Set(T& Field, T Value)
  {
    if (Field == Value) return;
    Field = Value;
    Change();
  }

  static constexpr std::uint32_t Bit(TFlag F) { return std::uint32_t{1} << F; }

  TCustomRVData* FRVData;
  TRVReaderUnicode FUnicodeMode = rvruOnlyUnicode;
  TRVReaderStyleMode FTextStyleMode = rvrsUseClosest;
  TRVReaderStyleMode FParaStyleMode = rvrsUseClosest;
  int FTextStyleNo = 0;
  int FParaStyleNo = 0;
  TRVRTFHighlightConvert FConvertHighlight = rtf_hl_ColorTable;
  std::uint8_t FCharsetForUnicode = 1;  // the default charset
  std::uint32_t FFlags = Bit(SkipHiddenText) | Bit(CanReuseNumberedLists) | Bit(ExtractMetafileBitmaps) | Bit(BasePathLinks);

  // The state of one read.
  std::unique_ptr<TRVRTFReader> FReader;
  TCustomRVData* FTarget = nullptr;
  TCustomRVData* FCurrentRVData = nullptr;
  std::vector<TSubDataInfo> FSubDataList;
  std::vector<std::unique_ptr<TTableSubDataInfo>> FTables;
  // The row read after a last-row end, for the table the next start opens.
  std::unique_ptr<TRVTableItemInfo> FKeptRow;
  TRVLoadFormat FDocFormat = rvlfRTF;
  TRVRTFHeaderFooterType FHFType = rtf_hf_MainText;
  String FBookmarkName, FBasePath;
  bool FPageBreak = false;
  TCustomRVData* FPageBreakRVData = nullptr;
  bool FFirstTime = true, FInsertFlag = false, FEditFlag = false, FFailedBecauseOfProtect = false;
  bool FFullReformat = false, FNonFirstItemsAdded = false;
  int FInsertPoint = 0, FIndex = -1, FCurrentRow = -1, FCurrentCol = -1;
  TRTFPendingMarker FLastMarker;
  int FLastNoteRefIndex = -1;
  // The text style reserved for the next note reference (-1 none), and the
  // mark a note-text group gave for the next note.
  int FNoteTextStyleNo = -1;
  String FNoteFormatText;
  // Per text box being read: whether its document was made current (a hidden
  // box, or one past the nesting cap, is not).
  std::vector<bool> FBoxesOpened;
  // The paragraph whose first items are marker text: its document and first item.
  struct {
    TCustomRVData* Doc = nullptr;
    int First = -1;
  } FMarkerPara;
  struct {
    std::shared_ptr<const String> Code;
    String Target, Hint;
    bool IsLink = false;
  } FLink;  // the last link field code and what it gave
  // The run read last and the link it was read in.
  const TCustomRVItemInfo* FLastRun = nullptr;
  std::shared_ptr<const String> FLastRunLink;
  TRVRTFStyleComparer* FStyleComparer = nullptr;
  // Per read: the exact-match index of each style sheet (text, paragraph)
  // and the cached empty-cell paragraph style.
  std::unordered_map<const TRVStyle*, std::array<TRVRTFExactIndex, 2>> FExactIndexes;
  int FTableCellParaNo = -1;
  // RTF list index -> list style, made once per read; lists from
  // FListStylesBefore on were made by it.
  std::vector<int> FListMap;
  int FListStylesBefore = 0;
  bool FListsMapped = false, FMarkersMade = false;
  // Notes or sequence fields were placed: they are numbered once the read ends.
  bool FSequencesMade = false;
  // The caller asked to insert (appending to a document is no insertion here).
  bool FInsertModeAsked = false;
  // The list used for each old-style level in the current run of list paragraphs.
  std::array<int, 11> FOldStyleLists{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  struct TWaitingMarkerText {
    String Text;
    std::unique_ptr<TCustomRVItemInfo> Item;
    TRVRTFPosition Position;
  };
  std::vector<TWaitingMarkerText> FMarkerText;
  bool FPlacingMarkerText = false;
  // Style templates of one read.
  bool FMapStyleSheet = false, FStyleSheetSeen = false;
  std::vector<int> FStyleTemplateMap, FStyleTemplateToTemplateMap;
  std::unique_ptr<TRVStyleTemplateCollection> FRTFStyleTemplates;
  TRVStyleTemplate *FParaStyleTemplate = nullptr, *FRTFParaStyleTemplate = nullptr;
  TRVRTFErrorCode FRTFErrorCode = rtf_ec_OK;
  TRVDocXErrorCode FDocXErrorCode = rvdocxreOK;
};

}  // namespace richtext
