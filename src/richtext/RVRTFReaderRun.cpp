// Reading an RTF stream into a document: the entry points set the reader up
// and bind its events to the builders of paragraphs, pictures and tables.
// They sit above the builder files, which never call back into them.
#include "richtext/RVRTFReaderProps.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "Common/xDiagnostics.h"
#include "richtext/CRVData.h"
#include "richtext/RVPictureItem.h"
#include "richtext/RVStyleTemplate.h"
#include "richtext/RVSymbolText.h"
#include "richtext/RVFuncs.h"
#include "richtext/RVTextSave.h"
#include "richtext/RVUni.h"

namespace richtext {

// Appends to the document: the insertion point handed to Read is ItemCount, the position after the
// last item. InsertMode is stored in FInsertModeAsked as the caller gave it, because the flag
// passed on to Read may be wider than what was asked.
bool TRVRTFReaderProperties::ReadFromStream(qvx::TStream& AStream, TCustomRVData* ARVData, bool InsertMode,
                                            TRVLoadFormat DocFormat)
{
  // Reading counts as an insertion when asked for, when items are already there, or when the
  // target is not a root document. With InsertMode false and 3 items present, insert is true and
  // reading starts at index 3. BeforeReading then leaves headers, footers and note settings alone.
  const bool insert = InsertMode || ARVData->ItemCount() > 0 || !(ARVData->GetFlags() & rvflRoot);
  FInsertModeAsked = InsertMode;
  return Read(ARVData, insert, false, ARVData->ItemCount(), DocFormat,
              [&](TRVRTFReader& Reader) { return Reader.ReadFromStream(AStream); });
}

bool TRVRTFReaderProperties::ReadFromFile(const String& AFileName, TCustomRVData* ARVData, bool InsertMode,
                                          TRVLoadFormat DocFormat)
{
  const bool insert = InsertMode || ARVData->ItemCount() > 0 || !(ARVData->GetFlags() & rvflRoot);
  FInsertModeAsked = InsertMode;
  return Read(ARVData, insert, false, ARVData->ItemCount(), DocFormat,
              [&](TRVRTFReader& Reader) { return Reader.ReadFromFile(AFileName); });
}

// Inserts at a position chosen by the caller and is the one entry point that sets the edit flag.
// The index is clamped first, so 9 in a document of 4 items becomes 4 and a negative one becomes
// 0.
bool TRVRTFReaderProperties::InsertFromStreamEd(qvx::TStream& AStream, TCustomRVData* ARVData, int& AIndex,
                                                TRVLoadFormat DocFormat)
{
  FInsertModeAsked = true;
  const bool ok = Read(ARVData, true, true, std::clamp(AIndex, 0, ARVData->ItemCount()), DocFormat,
                       [&](TRVRTFReader& Reader) { return Reader.ReadFromStream(AStream); });
  // Handed back on failure as well as on success. Read puts FIndex at -1 before parsing, so the
  // caller gets -1 unless a step of the reading changed it.
  AIndex = FIndex;
  return ok;
}

// The common path of the entry points: set the state, call BeforeReading, let DoRead parse, then
// call AfterReading and release the reader. DoRead hides whether the source is a stream or a file.
// The result is true only when the parser returned true and its error code is rtf_ec_OK.
bool TRVRTFReaderProperties::Read(TCustomRVData* ARVData, bool Insert, bool Edit, int AIndex, TRVLoadFormat DocFormat,
                                  const std::function<bool(TRVRTFReader&)>& DoRead)
{
  FRVData = FTarget = FCurrentRVData = ARVData;
  if (DocFormat != rvlfRTF) {
    // The DOCX reader of the model is never asked for here: no reader.
    if (DocFormat == rvlfDocX) FDocXErrorCode = rvdocxreAssertion;
    return false;
  }
  FDocFormat = DocFormat;
  FInsertFlag = Insert;
  FEditFlag = Edit;
  FInsertPoint = AIndex;
  FIndex = -1;
  // Has to exist before BeforeReading, which dereferences FReader to set options and bind events.
  FReader = std::make_unique<TRVRTFReader>();
  FExactIndexes.clear();
  FTableCellParaNo = -1;
  bool ok = false;
  try {
    BeforeReading();
    ok = DoRead(*FReader);
    FRTFErrorCode = FReader->ErrorCode();
    if (FRTFErrorCode == rtf_ec_Aborted) FRTFErrorCode = rtf_ec_Exception;  // a handler raised
  } catch (const qvx::Exception& e) {
    qvx::ReportReadError(e);
    FRTFErrorCode = rtf_ec_Exception;
  } catch (const std::exception& e) {
    qvx::ReportReadError(e);
    FRTFErrorCode = rtf_ec_Exception;
  }
  // Runs after a failed parse too, in a try block of its own. An exception here leaves
  // FRTFErrorCode as parsing set it, so the outcome still describes the parse.
  try {
    AfterReading();
  } catch (const std::exception&) {
    // Finishing is best effort: the items read stay either way.
  }
  // The handlers bound to the events capture this object and are released together with the
  // reader.
  FReader.reset();
  FExactIndexes.clear();
  // Damaged text therefore returns false although its items stay in the document; the warning
  // below tells the user that they were kept.
  ok = ok && FRTFErrorCode == rtf_ec_OK;
  if (FRTFErrorCode == rtf_ec_UnmatchedBrace || FRTFErrorCode == rtf_ec_InvalidHex)
    qvx::ReportReadWarning(-1, String(u"RTF text is damaged (") +
                                   (FRTFErrorCode == rtf_ec_UnmatchedBrace ? u"unmatched brace" : u"invalid hex") +
                                   u"): what was read before the damage is kept");
  return ok;
}

// Copies the options to the new reader, clears what an earlier reading left in this object, and
// binds the events. State added to the class that belongs to one reading has to be reset here, or
// it leaks into the next one.
void TRVRTFReaderProperties::BeforeReading()
{
  TRVRTFReader& reader = *FReader;
  TRVStyle* style = FTarget->GetRVStyle();
  reader.ProcessFinalPar = FEditFlag;
  reader.ConvertHighlight = FConvertHighlight;
  reader.PixelsPerInch = style ? style->UnitsPixelsPerInch() : 96;
  reader.ExtractMetafileBitmaps = Flag(ExtractMetafileBitmaps);
  reader.OnNewText = [this](const std::string& Text, TRVRTFPosition Position) {
    // A paragraph holding only a page break, and an empty cell end after a
    // full-width item, give no empty run.
    if (Text.empty() && Position == rtf_ts_NewPara && FReader->GetCurParaProps().FPageBreakPara) return;
    // May be null when the container holds no items, hence the test below. FEndingCell is raised
    // by CellOrRowEnd just around the paragraph that closes a cell, so ordinary empty paragraphs
    // still come through.
    const TCustomRVItemInfo* last = FCurrentRVData->Items().Last();
    if (Text.empty() && !IsTarget() && FReader->FEndingCell && last && last->GetBoolValue(rvbpFullWidth)) return;
    // The code page is asked for when the event arrives, because it can change within the text.
    // After conversion the run takes the same NewText path as Unicode text.
    NewText(AnsiToUnicodeCP(FReader->GetCurrentCodePage(), Text), Position);
  };
  reader.OnTranslateKeyword = [this](const std::string& Keyword, int Param, bool fParam, std::string& Text,
                                     bool& DoDefault) { TranslateKeyword(Keyword, Param, fParam, Text, DoDefault); };
  reader.DefCodePage = FTarget->GetDefaultCodePage();
  reader.FSkipHiddenText = Flag(SkipHiddenText);
  reader.FBasePath = FBasePath;
  FListMap.clear();
  FListsMapped = FMarkersMade = FSequencesMade = false;
  FOldStyleLists.fill(-1);
  FMarkerText.clear();
  FHFType = rtf_hf_MainText;
  FLastMarker = {};
  FLastNoteRefIndex = FNoteTextStyleNo = -1;
  FNoteFormatText.clear();
  FMarkerPara = {};
  FLink = {};
  FLastRun = nullptr;
  FLastRunLink.reset();
  FStyleSheetSeen = false;
  FStyleTemplateMap.clear();
  FStyleTemplateToTemplateMap.clear();
  FRTFStyleTemplates.reset();
  FParaStyleTemplate = FRTFParaStyleTemplate = nullptr;
  BindEvents();
  FPageBreak = false;
  FPageBreakRVData = nullptr;
  FNonFirstItemsAdded = FFailedBecauseOfProtect = FFullReformat = false;
  FFirstTime = true;
  FSubDataList.clear();
  FBoxesOpened.clear();
  FTables.clear();
  FCurrentRVData = FTarget;
  FCurrentRow = FCurrentCol = -1;
  // FInsertFlag is the widened flag, so a document that already had items skips this step even if
  // the caller did not ask for insertion.
  if (!FEditFlag && !FInsertFlag) PrepareHeadersFooters();
  FBookmarkName.clear();
  // Only remembers the name; nothing is put into the document at this point.
  if (!Flag(IgnoreBookmarks)) reader.OnBookmarkStart = [this](const String& Name) { FBookmarkName = Name; };
  // These settings belong to the style of the whole document, so an insertion must not touch them:
  // it would change the notes already there. A document without a style has nowhere to keep them.
  if (!FInsertFlag && !Flag(IgnoreNotes) && style) {
    style->SetBool(rvsbpFootnotePageReset, false);
    if (Flag(ReadNoteNumberingType)) {
      style->SetNumbering(rvsntpFootnote, rvseqDecimal);
      style->SetNumbering(rvsntpEndnote, rvseqLowerRoman);
    }
  }
}

// The Ignore flags work by leaving the matching events unassigned, so the handlers need no check
// of their own. The lambdas capture this or the events pointer, never the local reader reference,
// and both must stay valid until Read releases the reader.
void TRVRTFReaderProperties::BindEvents()
{
  TRVRTFReader& reader = *FReader;
  TRVDataRootEvents* events = FTarget->GetRootEvents();
  if (!Flag(IgnoreTables))
    reader.OnTable = [this](TRVRTFTableEventKind Kind, bool& Processed) { TableEvent(Kind, Processed); };
  FMapStyleSheet = MapsStyleSheet();
  if (FMapStyleSheet) reader.OnStyleSheet = [this] { StyleSheetRead(); };
  reader.OnNewHorizontalLine = [this](TColor Color, bool ThreeD, int WidthEMU) { NewHorizontalLine(Color, ThreeD, WidthEMU); };
  reader.OnNewUnicodeText = [this](const String& Text, TRVRTFPosition Position) { NewText(Text, Position); };
  if (!Flag(IgnorePictures))
    reader.OnNewPicture = [this](TRVRTFPicture* Picture, std::unique_ptr<TRVGraphic> Graphic, TRVRTFPosition Position,
                                 const String& FileName, bool& Inserted) {
      NewPicture(Picture, std::move(Graphic), Position, FileName, Inserted);
    };
  // Needs the root events as well as wanted pictures, since the import itself is passed to them.
  if (!Flag(IgnorePictures) && events)
    reader.OnImportPicture = [events](const String& Location, std::unique_ptr<TRVGraphic>& Graphic, bool& Invalid) {
      Graphic = events->ImportPicture(Location, 0, 0, Invalid);
    };
  if (events && events->IsOnProgressAssigned())
    reader.OnProgress = [events](TRVRTFProgressStage Stage, int Percent) { events->DoProgress(rvloRTFRead, Stage, Percent); };
  // The break is only noted, together with the container being filled at that moment.
  reader.OnRequiredPageBreak = [this] {
    FPageBreak = true;
    FPageBreakRVData = FCurrentRVData;
  };
  reader.OnEndParsing = [this] { EndParsing(); };
  reader.OnUpdateMarker = [this](TRVUpdateMarkerParts Parts) { UpdateLastMarker(Parts); };
  if (!Flag(IgnoreNotes)) {
    reader.OnNote = [this](TRVRTFNoteEventType Type, TRVRTFPosition Position) { NoteEvent(Type, Position); };
    reader.OnTextBox = [this](TRVTextBoxEventType Type, TRVRTFPosition Position, const TRVRTFTextBox& Box) {
      TextBoxEvent(Type, Position, Box);
    };
  }
  if (!Flag(IgnoreSequences))
    reader.OnNewSeq = [this](TRVRTFPosition Position, const String& Name, TRVRTFSeqType Type, bool Reset, int Start) {
      NewSeq(Position, Name, Type, Reset, Start);
    };
  if (!Flag(IgnoreFields)) {
    // Page number and page count share NewPageField; the last argument is true for the count. A
    // table of contents needs ReadTOCFields too, and IgnoreFields overrides that flag.
    reader.OnNewPageNumber = [this](TRVRTFPosition Position, TRVRTFPageNumberType Type) { NewPageField(Position, Type, false); };
    reader.OnNewPageCount = [this](TRVRTFPosition Position, TRVRTFPageNumberType Type) { NewPageField(Position, Type, true); };
    if (Flag(ReadTOCFields))
      reader.OnNewTOC = [this](TRVRTFPosition Position, int MaxLevel) { NewTOC(Position, MaxLevel); };
  }
  // Stands outside the IgnoreFields test, so a field handler of the program is bound even when the
  // built-in fields are ignored.
  if (events && events->IsOnReadFieldAssigned())
    reader.OnField = [this](const String& FieldCode, const String&, TRVRTFPosition& Position, bool FirstTime,
                            TRVRTFFieldResultMode& Mode) { DoField(FieldCode, Position, FirstTime, Mode); };
  const TRVStyle* style = FTarget->GetRVStyle();
  // Without a style the flag is false, the same as for a style that turns a tab into spaces.
  reader.FTabAsSeparateChar = style && style->SpacesInTab() == 0;
}

}  // namespace richtext
