// Footnotes, endnotes and note references: numbers, RVF records, and how each
// writer places the note's text.
#include "richtext/RVNote.h"

#include <stdexcept>

#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "richtext/CRVData.h"
#include "richtext/RVDocX.h"
#include "richtext/RVDocXWriter.h"
#include "richtext/RVFuncs.h"
#include "richtext/RVHTMLSave.h"
#include "richtext/RVNoteFind.h"
#include "richtext/RVRTFSave.h"
#include "richtext/RVRTFWriter.h"
#include "richtext/RVRVF.h"
#include "richtext/RVTextFile.h"
#include "richtext/RVTextSave.h"
#include "richtext/RVUni.h"

namespace richtext {

namespace {

// The sequence names the footnote and endnote constructors hand down to the base item, one per
// kind.
constexpr const char16_t* kFootnoteSeqName = u"@footnote@";
constexpr const char16_t* kEndnoteSeqName = u"@endnote@";
// Notes inside notes' texts are read by nested loads; deeper ones fail the read.
constexpr int kMaxRVFNoteNesting = 64;

}  // namespace

// Saves the document as two-byte text into memory and rebuilds the string from the bytes, so a
// note's text goes through the same writer as a whole text file.
String NoteDocumentText(TCustomRVData& Doc, const TRVTextSavingData& SaveData)
{
  qvx::TMemoryStream stream;
  // A copy, because SaveData is const and the signature must be off here: its bytes would
  // otherwise become a stray character at the start of the text.
  TRVTextSavingData data = SaveData;
  data.WriteSignature = false;
  DoSaveTextToStreamW(Doc, stream, data);
  const std::string& bytes = stream.Data();
  String text;
  text.reserve(bytes.size() / 2);
  // Low byte first: 0x22 0x20 gives 0x2022. The unsigned casts matter where char is signed;
  // without them 0xE9 0x00 would sign-extend to 0xFFE9. The i + 1 bound leaves out an odd last
  // byte.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                         static_cast<unsigned char>(bytes[i + 1]) << 8));
  return text;
}

// ---------------------------------------------------------------- the note's text

TRVNoteData::TRVNoteData(TCustomRVNoteItemInfo* AOwner, TCustomRVData* AMainRVData)
  : TRVSubData(AOwner, AMainRVData), FNoteOwner(AOwner)
{
}

// Read from the owner on each call, so it follows the note's current Text instead of a stored
// copy.
String TRVNoteData::GetNoteText() const { return FNoteOwner->Text; }

// Tests RVData itself and does not climb to its parents: the result is null unless RVData is the
// very document of a note.
TCustomRVNoteItemInfo* OwnerNote(const TCustomRVData& RVData)
{
  const auto* note = dynamic_cast<const TRVNoteData*>(&RVData);
  return note ? note->NoteOwner() : nullptr;
}

// ---------------------------------------------------------------- the note base

TCustomRVNoteItemInfo::TCustomRVNoteItemInfo(TCustomRVData* RVData, int AStyleNo, const String& ASeqName)
  : TRVSeqItemInfo(RVData, ASeqName, rvseqDecimal, 0, 1, false),
    FDocument(std::make_unique<TRVNoteData>(this, RVData->GetAbsoluteRootData()))
{
  // Unlike the constructor of note references, this one needs a non-null RVData, since its
  // absolute root becomes the main document of FDocument.
  StyleNo = AStyleNo;
}

TCustomRVNoteItemInfo::~TCustomRVNoteItemInfo() = default;

// Last step of the longer footnote and endnote constructors: it runs after the short constructor
// and replaces the values the base was given there.
void TCustomRVNoteItemInfo::InitSequence(int ATextStyleNo, int AStartFrom, bool AReset)
{
  TextStyleNo = ATextStyleNo;
  StartFrom = AStartFrom;
  Reset = AReset;
}

// A source that is a note also passes on its document, copied by an RVF save and load so that this
// item keeps its own FDocument, with itself as owner. For another kind of item only the base part
// is assigned.
void TCustomRVNoteItemInfo::Assign(const TCustomRVItemInfo& Source)
{
  if (auto* note = dynamic_cast<const TCustomRVNoteItemInfo*>(&Source)) {
    std::string rvf;
    // The save is complete before FDocument is cleared, so a failed save leaves the present text
    // in place.
    if (SaveRVFToString(note->Document(), rvf, clNone, nullptr, false)) {
      qvx::TMemoryStream stream{std::move(rvf)};
      TColor color = clNone;
      FDocument->Clear();
      LoadRVFFromStream(*FDocument, stream, color, nullptr);
    }
    CounterOverride = note->CounterOverride;
  }
  TRVSeqItemInfo::Assign(Source);
}

// Moves the note's document under the root of the document that receives the item, then passes the
// insertion on to the items inside it. With a null ARVData the note's document stays as it is and
// only the base is told.
void TCustomRVNoteItemInfo::Inserting(TCustomRVData* ARVData, String& AText, bool Safe)
{
  if (ARVData) {
    FDocument->SetMainRVData(ARVData->GetAbsoluteRootData());
    // The qualified name calls the base version directly, without virtual dispatch, and the
    // document is passed as its own target.
    FDocument->TCustomRVData::Inserting(FDocument.get(), Safe);
  }
  TRVSeqItemInfo::Inserting(ARVData, AText, Safe);
}

// The colour is that of the root document, not one held by the note's text.
TColor TCustomRVNoteItemInfo::GetSubDocColor() const
{
  return FDocument->GetAbsoluteRootData()->GetColor();
}

// The numbering comes from the style property for this kind of note; without a style it is
// decimal.
TRVSeqType TCustomRVNoteItemInfo::GetNumberType() const
{
  const TRVStyle* style = FDocument->GetRVStyle();
  return style ? style->GetNumbering(NumberingProperty()) : rvseqDecimal;
}

// A custom mark replaces the number altogether; List and ACounter then play no part.
String TCustomRVNoteItemInfo::GetDisplayString(const TRVSeqList* List, int ACounter) const
{
  return HasCustomMark() ? FormatString : TRVSeqItemInfo::GetDisplayString(List, ACounter);
}

bool TCustomRVNoteItemInfo::GetBoolValue(TRVItemBoolProperty Prop) const
{
  switch (Prop) {
    case rvbpFloating: return false;
    case rvbpKeepWithPrior:
    case rvbpIsNote:
    case rvbpHasSubRVData: return true;
    default: return TRVSeqItemInfo::GetBoolValue(Prop);
  }
}

// The note's text is written within the same RTF, so its document must add to the same tables. The
// override counts go along because a list marker in the note may take an override of its own.
void TCustomRVNoteItemInfo::FillRTFTables(TCustomRVRTFTables& Tables, std::vector<int>* ListOverrideCountList,
                                          TCustomRVData& RVData)
{
  TRVSeqItemInfo::FillRTFTables(Tables, ListOverrideCountList, RVData);
  // The namespace is needed: inside this class the plain name finds the member, which hides the
  // free function.
  richtext::FillRTFTables(*FDocument, Tables, ListOverrideCountList);
}

// The name is the kind's prefix plus the note's index in the sequence list. A link and its target
// match only if both indexes come from lists with the same content, so a null List is replaced by
// one collected from the root document.
std::string TCustomRVNoteItemInfo::HTMLAnchorName(TCustomRVData& RVData, const TRVSeqList* List) const
{
  if (List) return AnchorPrefix() + std::to_string(GetIndexInList(List));
  const TRVSeqList list = RootSeqList(RVData);
  return AnchorPrefix() + std::to_string(GetIndexInList(&list));
}

void TCustomRVNoteItemInfo::SaveToHTML(std::string& Out, TCustomRVData& RVData, TRVHTMLSavingData& SavingData,
                                       int ItemNo)
{
  // One list for the whole save: collecting it per note would be quadratic.
  if (!SavingData.NoteSeqList) SavingData.NoteSeqList = std::make_shared<const TRVSeqList>(RootSeqList(RVData));
  Out += "<a href=\"#" + HTMLAnchorName(RVData, SavingData.NoteSeqList.get()) + "\">";
  TRVSeqItemInfo::SaveToHTML(Out, RVData, SavingData, ItemNo);
  Out += "</a>";
}

// Writes the note's document as Markdown, then either puts it in the line between escaped brackets
// or queues it as a footnote definition and returns only the reference. ShouldEncode is cleared
// because the result already is Markdown and escaping would spoil it. A note met while another
// note's text is being written yields nothing.
String TCustomRVNoteItemInfo::AsMarkdown(TCustomRVData&, int, TRVMarkdownSavingData& SaveData,
                                         bool& ShouldEncode) const
{
  ShouldEncode = false;
  if (SaveData.InNote) return {};
  // A reference needs both the footnotes extension and this kind's bit in NoteTypes. Otherwise the
  // text goes inline, and an inline text box takes no number.
  const bool asReference = (SaveData.Extensions & rvmdeFootnotes) && (SaveData.NoteTypes & (1u << GetNoteType()));
  const bool numbered = asReference || GetNoteType() != rvntTextBox;
  const String reference = numbered ? qvx::Utf8ToString(std::to_string(SaveData.NoteNumber)) : String();
  const bool singleLine = SaveData.SingleLine;
  const String outerReference = SaveData.NoteReferenceText;
  // The text has to fit between brackets or on one definition line, hence SingleLine.
  // NoteReferenceText is what note references inside the note return from their own AsMarkdown.
  SaveData.SingleLine = true;
  ++SaveData.Level;
  SaveData.InNote = true;
  SaveData.NoteReferenceText = reference;
  qvx::TMemoryStream stream;
  const bool saved = DoSaveMarkdownToStream(*FDocument, stream, SaveData);
  // The state is put back before the result is checked, so that a save reported as failed does not
  // leave SaveData in note mode. InNote can simply become false, as the method returns early when
  // it is true.
  SaveData.SingleLine = singleLine;
  --SaveData.Level;
  SaveData.InNote = false;
  SaveData.NoteReferenceText = outerReference;
  if (!saved) throw std::runtime_error("note text");
  String text = RawToUnicode(stream.Data());
  while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r')) text.pop_back();
  // Advanced only after a note that took a number, so an inline text box leaves no gap in the
  // numbering.
  if (numbered) ++SaveData.NoteNumber;
  if (!asReference) return u"\\[" + text + u"\\]";
  // With number 3 and text abc, the definition [^3]: abc is queued and [^3] is returned.
  SaveData.References.push_back(u"[^" + reference + u"]: " + text);
  return u"[^" + reference + u"]";
}

// ---------------------------------------------------------------- RVF

int TCustomRVNoteItemInfo::GetRVFExtraPropertyCount() const
{
  // Must agree with what SaveRVFExtraProperties writes, because SaveRVF adds this count to the
  // line count in the record's header.
  return TRVSeqItemInfo::GetRVFExtraPropertyCount() + (FormatString.empty() ? 0 : 1);
}

void TCustomRVNoteItemInfo::SaveRVFExtraProperties(std::string& Stream) const
{
  TRVSeqItemInfo::SaveRVFExtraProperties(Stream);
  if (!FormatString.empty()) WriteRVFStrLine(Stream, "format", FormatString);
}

bool TCustomRVNoteItemInfo::SetExtraCustomProperty(const std::string& Name, const String& Value)
{
  if (Name == "format") {
    FormatString = Value;
    return true;
  }
  return TRVSeqItemInfo::SetExtraCustomProperty(Name, Value);
}

// The 8 fixed lines are four label lines, the reset flag, the start value, the item text and the
// note's document. The document comes after the extra properties because the reader takes the last
// line for it: with one extra property there are 9 lines, the property at index 7 and the document
// at index 8.
void TCustomRVNoteItemInfo::SaveRVF(std::string& Out, TCustomRVData& RVData, bool ForceSameAsPrev) const
{
  const bool binary = GetRVFOptions(RVData) & rvfoSaveBinary;
  WriteRVFItemHeader(Out, *this, RVData, 8 + GetRVFExtraPropertyCount(), binary ? 2 : 0, ForceSameAsPrev);
  SaveRVFLabelLines(Out, RVData);
  Out += Reset ? "1\r\n" : "0\r\n";
  Out += std::to_string(StartFrom) + "\r\n";
  Out += RVFTextLine(ItemText) + "\r\n";
  SaveRVFExtraProperties(Out);
  std::string text;
  SaveRVFToString(*FDocument, text, clNone, nullptr, false);
  // Binary data may itself contain line breaks, so it is written with its size; in text mode
  // hexadecimal keeps it on one line.
  if (binary) WriteStreamWithSize(Out, text);
  else Out += BytesToHex(text) + "\r\n";
}

// Reads one line of the record SaveRVF writes, chosen by its index; false fails the read.
bool TCustomRVNoteItemInfo::ReadRVFDataLine(std::string_view Line, TCustomRVData& RVData, int LineNo,
                                            int LineCount, int DataMode)
{
  if (LineNo < 4) return ReadRVFLabelLine(Line, RVData, LineNo);
  int value = 0;
  switch (LineNo) {
    // Anything but a plain 0 counts as a reset.
    case 4: Reset = Line != "0"; return true;
    case 5:
      if (!ReadIntToken(Line, value)) return false;
      StartFrom = value;
      return true;
    case 6: ItemText = RVFTextLineToString(Line); return true;
    default: break;
  }
  // Lines from index 7 up to the one before the last are extra properties.
  if (LineNo != LineCount - 1) return ReadRVFLine(Line, &RVData);
  std::string bytes;
  // Mode 2 is what SaveRVF puts in the header for binary data, so the bytes are taken as they are.
  if (DataMode == 2) bytes = std::string(Line);
  else if (!HexToBytes(Line, bytes)) return false;
  // Loading a note's document comes back to this method for a note inside it, so the counter holds
  // the depth of the loads now running on this thread. With 64 of them active, the next one is
  // refused, which bounds the recursion.
  static thread_local int nesting = 0;
  if (nesting >= kMaxRVFNoteNesting) return false;
  // The destructor lowers the counter on a normal return and when the load throws; a depth left
  // too high would make later reads on the thread fail.
  struct TNested {
    TNested() { ++nesting; }
    ~TNested() { --nesting; }
  } nested;
  qvx::TMemoryStream stream{std::move(bytes)};
  TColor color = clNone;
  FDocument->Clear();
  return LoadRVFFromStream(*FDocument, stream, color, nullptr);
}

// ---------------------------------------------------------------- footnotes and endnotes

void TRVFootOrEndnoteItemInfo::SaveRTF(qvx::TStream& Stream, TCustomRVData& RVData, bool HiddenParent,
                                       TRVRTFDocType DocType, TRVRTFSavingData& SavingData, int, int ItemNo)
{
  // Notes are written only from the main text; in the other document types the item leaves no
  // output.
  if (DocType != rvrtfdtMain) return;
  const bool hidden = IsHiddenIn(RVData, ItemNo, HiddenParent);
  // The hidden group encloses the mark and the note together and is closed at the end under the
  // same condition.
  if (hidden) Stream.WriteBytes("{\\v");
  // A custom mark is written as ordinary item text; otherwise the control word lets the RTF reader
  // number the note itself.
  if (HasCustomMark()) DoSaveRTF(Stream, RVData, ItemNo, SavingData);
  else Stream.WriteBytes("\\chftn");
  // RTF has no destination of its own for endnotes: they are footnotes with \ftnalt. The text is
  // saved as type rvrtfdtNote, which makes note references inside it write the automatic number.
  Stream.WriteBytes(GetNoteType() == rvntFootnote ? "{\\footnote{}" : "{\\footnote\\ftnalt ");
  SaveRTFToStream(Document(), Stream, 0, clNone, SavingData, rvrtfdtNote, false, hidden);
  Stream.WriteBytes("}");
  if (hidden) Stream.WriteBytes("}");
}

// Writes in two places: the reference goes into the current run, the note's element with its text
// into the separate footnotes or endnotes stream.
void TRVFootOrEndnoteItemInfo::WriteOOXMLNote(qvx::TStream& Stream, TRVDocXSavingData& SavingData, bool Footnote,
                                              bool HiddenParent)
{
  const char* kind = Footnote ? "footnote" : "endnote";
  int& counter = Footnote ? SavingData.FootnoteIndex : SavingData.EndnoteIndex;
  // Raised first, then used as the id on both sides, which is what ties them together: from 4, the
  // reference and the note element both get id 5.
  ++counter;
  std::string run = std::string("<w:") + kind + "Reference" + (HasCustomMark() ? " w:customMarkFollows=\"1\"" : "") +
                    " w:id=\"" + std::to_string(counter) + "\"/>";
  // The attribute customMarkFollows announces that the mark comes right after the reference, so
  // this text must follow directly.
  if (HasCustomMark()) run += "<w:t>" + EncodeXmlUtf8Text(FormatString) + "</w:t>";
  Stream.WriteBytes(run);
  qvx::TMemoryStream& notes = Footnote ? SavingData.FootnotesStream : SavingData.EndnotesStream;
  notes.WriteBytes(std::string("<w:") + kind + " w:id=\"" + std::to_string(counter) + "\">");
  const TRVDocXPart oldPart = SavingData.CurPart;
  // While the note's text is written, the current part is the notes part, so items inside it that
  // check the part see where they are. The old part returns on both paths, including an exception,
  // because the caller goes on writing there.
  SavingData.CurPart = Footnote ? rvdocxpFootnotes : rvdocxpEndnotes;
  try {
    SaveOOXMLDocumentToStream(Document(), notes, u"", false, false, HiddenParent, clNone, SavingData);
  } catch (...) {
    SavingData.CurPart = oldPart;
    throw;
  }
  SavingData.CurPart = oldPart;
  notes.WriteBytes(std::string("</w:") + kind + ">");
}

TRVFootnoteItemInfo::TRVFootnoteItemInfo(TCustomRVData* RVData)
  : TRVFootOrEndnoteItemInfo(RVData, rvsFootnote, kFootnoteSeqName)
{
}

TRVFootnoteItemInfo::TRVFootnoteItemInfo(TCustomRVData* RVData, int ATextStyleNo, int AStartFrom, bool AReset)
  : TRVFootnoteItemInfo(RVData)
{
  InitSequence(ATextStyleNo, AStartFrom, AReset);
}

// A CounterOverride of 0 or more takes the place of the counter passed in; a negative one means
// none. A custom mark still wins, as the base looks at it first.
String TRVFootnoteItemInfo::GetDisplayString(const TRVSeqList* List, int ACounter) const
{
  return TRVFootOrEndnoteItemInfo::GetDisplayString(List, CounterOverride >= 0 ? CounterOverride : ACounter);
}

void TRVFootnoteItemInfo::SaveOOXML(qvx::TStream& Stream, TCustomRVData&, int, TRVDocXSavingData& SavingData,
                                    bool HiddenParent)
{
  // Nothing is written inside a text box or outside the body, headers and footers, so such a
  // footnote uses up no id either.
  if (SavingData.CurInTextBox || !SavingData.InBodyOrHeaderFooter()) return;
  WriteOOXMLNote(Stream, SavingData, true, HiddenParent);
}

// The full text of the footnote is placed inline in brackets, with a space before them; with
// TextOnly the note is left out.
String TRVFootnoteItemInfo::AsText(TCustomRVData&, int, const TRVTextSavingData& SaveData) const
{
  if (SaveData.TextOnly) return {};
  return u" [" + NoteDocumentText(Document(), SaveData) + u"]";
}

TRVEndnoteItemInfo::TRVEndnoteItemInfo(TCustomRVData* RVData)
  : TRVFootOrEndnoteItemInfo(RVData, rvsEndnote, kEndnoteSeqName)
{
}

TRVEndnoteItemInfo::TRVEndnoteItemInfo(TCustomRVData* RVData, int ATextStyleNo, int AStartFrom, bool AReset)
  : TRVEndnoteItemInfo(RVData)
{
  InitSequence(ATextStyleNo, AStartFrom, AReset);
}

void TRVEndnoteItemInfo::SaveOOXML(qvx::TStream& Stream, TCustomRVData&, int, TRVDocXSavingData& SavingData,
                                   bool HiddenParent)
{
  WriteOOXMLNote(Stream, SavingData, false, HiddenParent);
}

// Unlike a footnote, an endnote gives only its number or mark in brackets, not the text of its
// document.
String TRVEndnoteItemInfo::AsText(TCustomRVData&, int, const TRVTextSavingData& SaveData) const
{
  if (SaveData.TextOnly) return {};
  return u"[" + Text + u"]";
}

// ---------------------------------------------------------------- note references

TRVNoteReferenceItemInfo::TRVNoteReferenceItemInfo(TCustomRVData* RVData) : TRVLabelItemInfo(RVData)
{
  StyleNo = rvsNoteReference;
  // RVData may be null here; Text then stays unset until it is taken from a document, as reading
  // and the HTML writer do.
  if (RVData) Text = RVData->GetNoteText();
}

TRVNoteReferenceItemInfo::TRVNoteReferenceItemInfo(TCustomRVData* RVData, int ATextStyleNo)
  : TRVNoteReferenceItemInfo(RVData)
{
  TextStyleNo = ATextStyleNo;
}

// Five fixed lines: four label lines and the item text. The number shown is not stored, since
// reading takes it from the note that holds the reference.
void TRVNoteReferenceItemInfo::SaveRVF(std::string& Out, TCustomRVData& RVData, bool ForceSameAsPrev) const
{
  WriteRVFItemHeader(Out, *this, RVData, 5 + GetRVFExtraPropertyCount(), 0, ForceSameAsPrev);
  SaveRVFLabelLines(Out, RVData);
  Out += RVFTextLine(ItemText) + "\r\n";
  SaveRVFExtraProperties(Out);
}

bool TRVNoteReferenceItemInfo::ReadRVFDataLine(std::string_view Line, TCustomRVData& RVData, int LineNo, int, int)
{
  // Repeated for each line of the record, which does no harm: the value depends only on the
  // document, not on the line.
  Text = RVData.GetNoteText();
  if (LineNo < 4) return ReadRVFLabelLine(Line, RVData, LineNo);
  if (LineNo == 4) {
    ItemText = RVFTextLineToString(Line);
    return true;
  }
  return ReadRVFLine(Line, &RVData);
}

// In the text of a footnote or endnote this writes the automatic number; in a side note, a REF
// field with the present number as its result; elsewhere nothing.
void TRVNoteReferenceItemInfo::SaveRTF(qvx::TStream& Stream, TCustomRVData& RVData, bool HiddenParent,
                                       TRVRTFDocType DocType, TRVRTFSavingData&, int, int ItemNo)
{
  const bool hidden = IsHiddenIn(RVData, ItemNo, HiddenParent);
  if (DocType == rvrtfdtNote) {
    // The space ends the control word, so text after it is not read as part of its name. In the
    // hidden form the closing brace does that.
    Stream.WriteBytes(hidden ? "{\\v\\chftn}" : "\\chftn ");
    return;
  }
  const TCustomRVNoteItemInfo* note = OwnerNote(RVData);
  if (DocType != rvrtfdtSidenote || !note) return;
  // In a side note's text, a field pointing at the bookmark around its number.
  const TRVSeqList list = RootSeqList(RVData);
  // The number is encoded in the code page of the text style the reference is written with.
  const TRVCodePage codePage = RVData.GetStyleCodePage(GetOutputTextStyleNo(RVData));
  std::string out = hidden ? "{\\v" : "";
  out += "{\\field{\\*\\fldinst REF " + note->HTMLAnchorName(RVData, &list) + "}{\\fldrslt " +
         UnicodeToRTFString(note->Text, codePage, RTFDuplicatesUnicode(RVData), false, false, false) + "}}";
  if (hidden) out += "}";
  Stream.WriteBytes(out);
}

namespace {

// The side note whose text RVData is (none in other notes, boxes and outside notes).
const TCustomRVNoteItemInfo* OwnerSidenote(const TCustomRVData& RVData)
{
  const TCustomRVNoteItemInfo* note = OwnerNote(RVData);
  return note && note->GetNoteType() == rvntSidenote ? note : nullptr;
}

}  // namespace

// A side note's text is written inside its own box: there the reference is a
// field pointing at the bookmark around the side note's number.
void TRVNoteReferenceItemInfo::SaveOOXMLBeforeRun(qvx::TStream& Stream, TCustomRVData& RVData, int,
                                                  TRVDocXSavingData& SavingData, bool)
{
  const TCustomRVNoteItemInfo* note = OwnerSidenote(RVData);
  if (!note) return;
  // Opens the field that SaveOOXMLAfterRun closes. The list of the running save is used for the
  // name; if it is null, HTMLAnchorName collects one itself.
  Stream.WriteBytes("<w:fldSimple w:instr=\" REF " + note->HTMLAnchorName(RVData, SavingData.NoteSeqList.get()) +
                    "\">");
}

// For a side note this is the visible number inside the field opened before the run. Footnotes and
// endnotes get the automatic mark, except in a text box, and a text box note has none.
void TRVNoteReferenceItemInfo::SaveOOXML(qvx::TStream& Stream, TCustomRVData& RVData, int, TRVDocXSavingData& SavingData,
                                         bool)
{
  const TCustomRVNoteItemInfo* note = OwnerNote(RVData);
  if (!note) return;
  switch (note->GetNoteType()) {
    case rvntSidenote: Stream.WriteBytes(OOXMLTextElement("w:t", EncodeXmlUtf8Text(note->Text))); break;
    case rvntFootnote:
      if (!SavingData.CurInTextBox) Stream.WriteBytes("<w:footnoteRef/>");
      break;
    case rvntEndnote:
      if (!SavingData.CurInTextBox) Stream.WriteBytes("<w:endnoteRef/>");
      break;
    case rvntTextBox: break;
  }
}

void TRVNoteReferenceItemInfo::SaveOOXMLAfterRun(qvx::TStream& Stream, TCustomRVData& RVData, int,
                                                 TRVDocXSavingData&, bool)
{
  // Must keep the same condition as SaveOOXMLBeforeRun, or the field element would be left open or
  // closed without a start.
  if (OwnerSidenote(RVData)) Stream.WriteBytes("</w:fldSimple>");
}

void TRVNoteReferenceItemInfo::SaveToHTML(std::string& Out, TCustomRVData& RVData, TRVHTMLSavingData& SavingData,
                                          int ItemNo)
{
  // Fetched again, because the note's number may have changed since the reference was created or
  // read.
  Text = RVData.GetNoteText();
  TRVLabelItemInfo::SaveToHTML(Out, RVData, SavingData, ItemNo);
}

String TRVNoteReferenceItemInfo::AsText(TCustomRVData& RVData, int, const TRVTextSavingData&) const
{
  return RVData.GetNoteText();
}

String TRVNoteReferenceItemInfo::AsMarkdown(TCustomRVData&, int, TRVMarkdownSavingData& SaveData,
                                            bool& ShouldEncode) const
{
  ShouldEncode = false;
  // Set by the enclosing note's AsMarkdown while its text is written; empty for a text box that
  // takes no number.
  return SaveData.NoteReferenceText;
}

// ---------------------------------------------------------------- registration

void RegisterNoteItems()
{
  // Each style number gets a factory for its item class.
  RegisterItemTypeClass(rvsEndnote, RVCreateItem<TRVEndnoteItemInfo>);
  RegisterItemTypeClass(rvsFootnote, RVCreateItem<TRVFootnoteItemInfo>);
  RegisterItemTypeClass(rvsNoteReference, RVCreateItem<TRVNoteReferenceItemInfo>);
}

// Items are removed by factory, not by style number, so these must be the same template instances
// that RegisterNoteItems passed; the order is the reverse of registration.
void UnregisterNoteItems()
{
  UnregisterItemTypeClass(RVCreateItem<TRVNoteReferenceItemInfo>);
  UnregisterItemTypeClass(RVCreateItem<TRVFootnoteItemInfo>);
  UnregisterItemTypeClass(RVCreateItem<TRVEndnoteItemInfo>);
}

}  // namespace richtext
