// The RTF builder's notes, sequence, page and TOC fields: note references,
// footnotes (their mark taken from the text before them when the file gives
// no reference), footnotes turned endnotes, and the note's own document.
#include "richtext/CRVData.h"
#include "richtext/RVFieldItems.h"
#include "richtext/RVNote.h"
#include "richtext/RVRTFReaderProps.h"
#include "richtext/RVSeqItem.h"
#include "richtext/RVSidenote.h"
#include "richtext/RVTOCItem.h"
#include "richtext/RVUni.h"

namespace richtext {

namespace {

// Maps value by value instead of casting, so the two enumerations need not share an order; a type
// without a case gives rvpntDefault.
TRVPageNumberType PageNumberTypeOf(TRVRTFPageNumberType Type)
{
  switch (Type) {
    case rtf_pntDecimal: return rvpntDecimal;
    case rtf_pntUpperRoman: return rvpntUpperRoman;
    case rtf_pntLowerRoman: return rvpntLowerRoman;
    case rtf_pntUpperAlpha: return rvpntUpperAlpha;
    case rtf_pntLowerAlpha: return rvpntLowerAlpha;
    case rtf_pntDecimalDash: return rvpntDecimalDash;
    default: return rvpntDefault;
  }
}

// A note copies its reference's place and tag.
void TakePlaceOf(TCustomRVItemInfo& Item, const TCustomRVItemInfo& Old)
{
  Item.ParaNo = Old.ParaNo;
  Item.ItemOptions = Old.ItemOptions;
  Item.Tag = Old.Tag;
}

}  // namespace

// A note runs through these events in order: an optional reference character, the start, an
// optional change to an endnote while its document is current, and the end.
void TRVRTFReaderProperties::NoteEvent(TRVRTFNoteEventType Type, TRVRTFPosition Position)
{
  switch (Type) {
    case rtf_ne_Character: InsertNoteReference(Position); return;
    case rtf_ne_Start: StartNote(Position); return;
    case rtf_ne_EndNote: NoteToEndnote(); return;
    case rtf_ne_End:
      // An end is ignored when no nested document is open or the current one belongs to no note,
      // as when StartNote found no reference. Popping then would close something else, such as a
      // text box.
      if (FSubDataList.empty() || !OwnerNote(*FCurrentRVData)) return;
      PopSubData();
      FLastNoteRefIndex = -1;
      FLastRun = nullptr;
      return;
  }
}

// Returns the reference only while it is still directly before the insertion point. The index may
// be stale or come from another document, so its range is tested before GetItem and the item's
// identity and style after it.
TCustomRVItemInfo* TRVRTFReaderProperties::JustInsertedNoteReference() const
{
  if (FLastNoteRefIndex < 0 || FLastNoteRefIndex >= FCurrentRVData->ItemCount()) return nullptr;
  TCustomRVItemInfo* item = FCurrentRVData->GetItem(FLastNoteRefIndex);
  return item == ItemBeforeInsertion() && item->StyleNo == rvsNoteReference ? item : nullptr;
}

void TRVRTFReaderProperties::InsertNoteReference(TRVRTFPosition Position)
{
  if (SkipsHidden()) return;
  Position = PositionOf(Position);
  const int paraNo = ReadParaNo(Position);
  // StartNote may have left the style of the mark it cut off; -1 means none, and the style is read
  // from the current properties. It serves one reference and is reset below.
  if (FNoteTextStyleNo < 0) {
    String symbolFont;
    FNoteTextStyleNo = ReadTextStyleNo(true, paraNo, symbolFont);
  }
  auto* reference = new TRVNoteReferenceItemInfo(FCurrentRVData, FNoteTextStyleNo);
  FNoteTextStyleNo = -1;
  reference->ParaNo = paraNo;
  InsertNonTextItem(reference, Position, true);
  // The index is recorded only if the item really ended up before the insertion point; otherwise
  // JustInsertedNoteReference finds nothing and StartNote gives up.
  if (ItemBeforeInsertion() == reference)
    FLastNoteRefIndex = IsTarget() ? FInsertPoint - 1 : FCurrentRVData->ItemCount() - 1;
}

void TRVRTFReaderProperties::StartNote(TRVRTFPosition Position)
{
  TCustomRVItemInfo* reference = JustInsertedNoteReference();
  String mark;
  if (!reference) {
    // No \chftn: the character before the note is its mark.
    TCustomRVItemInfo* before = ItemBeforeInsertion();
    if (before && before->StyleNo >= 0 && !before->ItemText.empty()) {
      FNoteTextStyleNo = before->StyleNo;
      // With "word1" before the note the mark is "1" and "word" stays in the text. The style saved
      // above makes the new reference look like the removed character.
      mark = before->ItemText.substr(before->ItemText.size() - 1);
      before->ItemText.pop_back();
    }
    InsertNoteReference(Position);
    reference = JustInsertedNoteReference();
  }
  if (!reference) {
    // The format text was meant for this note, so it is dropped and does not reach the next one.
    FNoteFormatText.clear();
    return;
  }
  auto* note = new TRVFootnoteItemInfo(FCurrentRVData, 0, 1, false);
  note->Assign(*reference);
  TakePlaceOf(*note, *reference);
  // A mark cut from the text takes precedence over the format text collected earlier.
  note->FormatString = mark.empty() ? FNoteFormatText : mark;
  FNoteFormatText.clear();
  FCurrentRVData->ReplaceItem(FLastNoteRefIndex, note);
  FSequencesMade = true;
  // Past the nesting cap the note's text goes into the current document.
  if (PushSubData(&note->Document())) FLastRun = nullptr;
}

// Exchanges the footnote being read for an endnote in the document that holds it. It has to come
// before the note's text, because reading continues in the endnote's own document.
void TRVRTFReaderProperties::NoteToEndnote()
{
  if (FSubDataList.empty() || FLastNoteRefIndex < 0) return;
  TCustomRVData* holder = FSubDataList.back().PrevRVData;
  if (FLastNoteRefIndex >= holder->ItemCount()) return;
  auto* footnote = dynamic_cast<TRVFootnoteItemInfo*>(holder->GetItem(FLastNoteRefIndex));
  // Makes sure the indexed item is the note now being read; the index alone could name another
  // note.
  if (!footnote || &footnote->Document() != FCurrentRVData) return;
  auto* endnote = new TRVEndnoteItemInfo(holder, 0, 1, false);
  endnote->Assign(*footnote);
  TakePlaceOf(*endnote, *footnote);
  // Set after Assign, so a name copied from the footnote cannot remain. NewSeq keeps other
  // sequences off this name.
  endnote->SeqName = u"@endnote@";
  holder->ReplaceItem(FLastNoteRefIndex, endnote);
  // The current document was the footnote's, which has just been replaced, so the pointer must
  // move before more text is added. The last run is forgotten for the same reason.
  FCurrentRVData = &endnote->Document();
  FLastNoteRefIndex = -1;
  FLastRun = nullptr;
}

// Each start pushes one flag, even when no box was opened, so that ends pair with starts. With
// flags {true, false} the inner end pops false and leaves the document alone, and the outer end
// pops true and closes the box.
void TRVRTFReaderProperties::TextBoxEvent(TRVTextBoxEventType Type, TRVRTFPosition Position, const TRVRTFTextBox& Box)
{
  if (Type == rtf_tbe_End) {
    const bool opened = !FBoxesOpened.empty() && FBoxesOpened.back();
    if (!FBoxesOpened.empty()) FBoxesOpened.pop_back();
    if (!opened) return;
    PopSubData();
    FLastNoteRefIndex = -1;
    FLastRun = nullptr;
    return;
  }
  bool opened = false;
  const TRVStyle* style = Style();
  if (style && !SkipsHidden()) {
    Position = PositionOf(Position);
    auto* box = new TRVTextBoxItemInfo(FCurrentRVData, 0, 1, true);
    box->ParaNo = ReadParaNo(Position);
    box->BoxProperties.AssignFromRTF(Box.BoxProperties, *style);
    box->BoxPosition.AssignFromRTF(Box.BoxPosition, *style);
    InsertNonTextItem(box, Position, false);
    // Past the nesting cap the box's text goes into the current document.
    opened = ItemBeforeInsertion() == box && PushSubData(&box->Document());
    if (opened) FLastRun = nullptr;
  }
  FBoxesOpened.push_back(opened);
}

void TRVRTFReaderProperties::NewSeq(TRVRTFPosition Position, const String& SeqName, TRVRTFSeqType Type, bool Reset,
                                    int StartFrom)
{
  if (SkipsHidden()) return;
  Position = PositionOf(Position);
  // The note sequences' names are reserved for the notes themselves.
  const String lower = LowerCaseW(SeqName);
  // The comparison ignores case but the given spelling is kept: "@Footnote@" becomes
  // "_@Footnote@".
  const String name = lower == u"@footnote@" || lower == u"@endnote@" ? u"_" + SeqName : SeqName;
  const int paraNo = ReadParaNo(Position);
  auto* item =
      new TRVSeqItemInfo(FCurrentRVData, name, static_cast<TRVSeqType>(Type), ReadTextStyleNo(paraNo), StartFrom, Reset);
  item->ParaNo = paraNo;
  InsertNonTextItem(item, Position, true);
  FSequencesMade = true;
}

void TRVRTFReaderProperties::NewPageField(TRVRTFPosition Position, TRVRTFPageNumberType Type, bool Count)
{
  if (SkipsHidden()) return;
  Position = PositionOf(Position);
  const int paraNo = ReadParaNo(Position);
  const int textStyleNo = ReadTextStyleNo(paraNo);
  TCustomRVItemInfo* item =
      Count ? static_cast<TCustomRVItemInfo*>(new TRVPageCountItemInfo(FCurrentRVData, textStyleNo, PageNumberTypeOf(Type)))
            : new TRVPageNumberItemInfo(FCurrentRVData, textStyleNo, PageNumberTypeOf(Type));
  item->ParaNo = paraNo;
  InsertNonTextItem(item, Position, true);
}

// Unlike the sequence and page fields, a table of contents takes no text style, just a paragraph
// number and its deepest level.
void TRVRTFReaderProperties::NewTOC(TRVRTFPosition Position, int MaxLevel)
{
  if (SkipsHidden()) return;
  Position = PositionOf(Position);
  auto* item = new TRVTOCItemInfo(FCurrentRVData, MaxLevel);
  item->ParaNo = ReadParaNo(Position);
  InsertNonTextItem(item, Position, false);
}

}  // namespace richtext
