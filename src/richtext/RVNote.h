#pragma once
// Footnotes and endnotes: sequence items that own the note's text as a
// sub-document, and the note reference that shows, inside a note's text, the
// number of the note holding it. Side notes and text boxes build on them.
#include <memory>
#include <string>

#include "richtext/RVSeqItem.h"
#include "richtext/RVSubData.h"

namespace richtext {

constexpr int rvsFootnote = -203;
constexpr int rvsEndnote = -204;
constexpr int rvsNoteReference = -205;

enum TRVNoteType { rvntFootnote, rvntEndnote, rvntSidenote, rvntTextBox };

class TCustomRVNoteItemInfo;

// A note's text. Its style sheet and RVF style mapping are the main document's.
class TRVNoteData : public TRVSubData {
public:
  TRVNoteData(TCustomRVNoteItemInfo* AOwner, TCustomRVData* AMainRVData);
  TCustomRVNoteItemInfo* NoteOwner() const { return FNoteOwner; }
  // The owner's visible text (its number or mark).
  String GetNoteText() const override;

private:
  TCustomRVNoteItemInfo* FNoteOwner;
};

class TCustomRVNoteItemInfo : public TRVSeqItemInfo, public TRVSubDocumentsItem {
public:
  ~TCustomRVNoteItemInfo() override;
  void Assign(const TCustomRVItemInfo& Source) override;

  virtual TRVNoteType GetNoteType() const = 0;
  // The document type the note's text is written with as RTF.
  virtual TRVRTFDocType GetSubDocRTFDocType() const { return rvrtfdtNote; }
  // The background of the main document.
  virtual TColor GetSubDocColor() const;
  virtual bool IsFixedHeight() const { return false; }

  // Numbers in the style sheet's numbering for the kind of note; a format of
  // one character is a custom mark shown in place of the number.
  TRVSeqType GetNumberType() const override;
  String GetDisplayString(const TRVSeqList* List, int ACounter) const override;
  bool HasCustomMark() const { return FormatString.size() == 1; }

  bool GetBoolValue(TRVItemBoolProperty Prop) const override;
  void FillRTFTables(TCustomRVRTFTables& Tables, std::vector<int>* ListOverrideCountList,
                     TCustomRVData& RVData) override;
  // Notes write no field around their run.
  void SaveOOXMLBeforeRun(qvx::TStream&, TCustomRVData&, int, TRVDocXSavingData&, bool) override {}
  void SaveOOXMLAfterRun(qvx::TStream&, TCustomRVData&, int, TRVDocXSavingData&, bool) override {}

  // Label lines, reset, start, name, extra properties, then the note's text
  // as RVF: one hex line, or raw data in binary mode.
  void SaveRVF(std::string& Out, TCustomRVData& RVData, bool ForceSameAsPrev) const override;
  bool ReadRVFDataLine(std::string_view Line, TCustomRVData& RVData, int LineNo, int LineCount,
                       int DataMode) override;
  int GetRVFExtraPropertyCount() const override;
  void SaveRVFExtraProperties(std::string& Stream) const override;
  bool SetExtraCustomProperty(const std::string& Name, const String& Value) override;

  // The text inline as "\\[" text "\\]", or with rvmdeFootnotes for its kind a
  // reference "[^n]" whose definition joins the writer's list; nothing inside
  // another note's text.
  String AsMarkdown(TCustomRVData& RVData, int ItemNo, TRVMarkdownSavingData& SaveData,
                    bool& ShouldEncode) const override;
  // A link to the note's text: the mark inside <a href="#" + the anchor name>.
  void SaveToHTML(std::string& Out, TCustomRVData& RVData, TRVHTMLSavingData& SavingData, int ItemNo) override;
  // The prefix and the note's index in List (the root's sequence list when none).
  std::string HTMLAnchorName(TCustomRVData& RVData, const TRVSeqList* List = nullptr) const;

  // The note's text follows its item into the document it is inserted in
  // (its main document, and those of the notes and tables inside it).
  void Inserting(TCustomRVData* ARVData, String& AText, bool Safe) override;

  int SubRVDataCount() const override { return 1; }
  TCustomRVData* SubRVData(int) const override { return FDocument.get(); }
  TRVNoteData& Document() const { return *FDocument; }

  // Footnotes only: 0 or more is shown in place of the sequence counter.
  int CounterOverride = -1;

protected:
  TCustomRVNoteItemInfo(TCustomRVData* RVData, int AStyleNo, const String& ASeqName);
  // What the creating constructors set: text style, start value, reset flag.
  void InitSequence(int ATextStyleNo, int AStartFrom, bool AReset);
  // The style sheet numbering property of the kind.
  virtual TRVStyleNumberingTypeProperty NumberingProperty() const = 0;
  // The prefix of the note's HTML anchor.
  virtual const char* AnchorPrefix() const = 0;

private:
  std::unique_ptr<TRVNoteData> FDocument;
};

class TRVFootOrEndnoteItemInfo : public TCustomRVNoteItemInfo {
public:
  using TCustomRVNoteItemInfo::TCustomRVNoteItemInfo;
  // Only in the main document: the mark or \chftn, then the note's group.
  void SaveRTF(qvx::TStream& Stream, TCustomRVData& RVData, bool HiddenParent, TRVRTFDocType DocType,
               TRVRTFSavingData& SavingData, int Level, int ItemNo) override;

protected:
  // The reference run and the note's entry in its notes stream.
  void WriteOOXMLNote(qvx::TStream& Stream, TRVDocXSavingData& SavingData, bool Footnote, bool HiddenParent);
};

class TRVFootnoteItemInfo : public TRVFootOrEndnoteItemInfo {
public:
  explicit TRVFootnoteItemInfo(TCustomRVData* RVData);
  TRVFootnoteItemInfo(TCustomRVData* RVData, int ATextStyleNo, int AStartFrom, bool AReset);
  TCustomRVItemInfo* CreateSame(TCustomRVData* RVData) const override { return new TRVFootnoteItemInfo(RVData); }
  TRVNoteType GetNoteType() const override { return rvntFootnote; }
  String GetDisplayString(const TRVSeqList* List, int ACounter) const override;
  // Not inside a text box, nor in a part other than the body, headers and footers.
  void SaveOOXML(qvx::TStream& Stream, TCustomRVData& RVData, int ItemNo, TRVDocXSavingData& SavingData,
                 bool HiddenParent) override;
  // " [" + the note's text + "]".
  String AsText(TCustomRVData& RVData, int ItemNo, const TRVTextSavingData& SaveData) const override;

protected:
  TRVStyleNumberingTypeProperty NumberingProperty() const override { return rvsntpFootnote; }
  const char* AnchorPrefix() const override { return "_footnote"; }
};

class TRVEndnoteItemInfo : public TRVFootOrEndnoteItemInfo {
public:
  explicit TRVEndnoteItemInfo(TCustomRVData* RVData);
  TRVEndnoteItemInfo(TCustomRVData* RVData, int ATextStyleNo, int AStartFrom, bool AReset);
  TCustomRVItemInfo* CreateSame(TCustomRVData* RVData) const override { return new TRVEndnoteItemInfo(RVData); }
  TRVNoteType GetNoteType() const override { return rvntEndnote; }
  void SaveOOXML(qvx::TStream& Stream, TCustomRVData& RVData, int ItemNo, TRVDocXSavingData& SavingData,
                 bool HiddenParent) override;
  // "[" + the number + "]" (the text writer appends the endnotes' texts).
  String AsText(TCustomRVData& RVData, int ItemNo, const TRVTextSavingData& SaveData) const override;

protected:
  TRVStyleNumberingTypeProperty NumberingProperty() const override { return rvsntpEndnote; }
  const char* AnchorPrefix() const override { return "_endnote"; }
};

// Inside a note's text: the number of the note holding it.
class TRVNoteReferenceItemInfo : public TRVLabelItemInfo {
public:
  explicit TRVNoteReferenceItemInfo(TCustomRVData* RVData);
  TRVNoteReferenceItemInfo(TCustomRVData* RVData, int ATextStyleNo);
  TCustomRVItemInfo* CreateSame(TCustomRVData* RVData) const override { return new TRVNoteReferenceItemInfo(RVData); }
  void SaveRVF(std::string& Out, TCustomRVData& RVData, bool ForceSameAsPrev) const override;
  bool ReadRVFDataLine(std::string_view Line, TCustomRVData& RVData, int LineNo, int LineCount,
                       int DataMode) override;
  void SaveRTF(qvx::TStream& Stream, TCustomRVData& RVData, bool HiddenParent, TRVRTFDocType DocType,
               TRVRTFSavingData& SavingData, int Level, int ItemNo) override;
  void SaveOOXMLBeforeRun(qvx::TStream& Stream, TCustomRVData& RVData, int ItemNo, TRVDocXSavingData& SavingData,
                          bool HiddenParent) override;
  void SaveOOXML(qvx::TStream& Stream, TCustomRVData& RVData, int ItemNo, TRVDocXSavingData& SavingData,
                 bool HiddenParent) override;
  void SaveOOXMLAfterRun(qvx::TStream& Stream, TCustomRVData& RVData, int ItemNo, TRVDocXSavingData& SavingData,
                         bool HiddenParent) override;
  void SaveToHTML(std::string& Out, TCustomRVData& RVData, TRVHTMLSavingData& SavingData, int ItemNo) override;
  String AsText(TCustomRVData& RVData, int ItemNo, const TRVTextSavingData& SaveData) const override;
  // The reference of the note being written.
  String AsMarkdown(TCustomRVData& RVData, int ItemNo, TRVMarkdownSavingData& SaveData,
                    bool& ShouldEncode) const override;
};

// A note's text as the plain-text writer gives it.
String NoteDocumentText(TCustomRVData& Doc, const TRVTextSavingData& SaveData);

// The note whose text RVData is (none outside notes).
TCustomRVNoteItemInfo* OwnerNote(const TCustomRVData& RVData);

void RegisterNoteItems();
void UnregisterNoteItems();

}  // namespace richtext
