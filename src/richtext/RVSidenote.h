#pragma once
// Side notes and text boxes: notes whose text is drawn in a floating box with
// its own size, border, background and position. A side note is numbered like
// a footnote; a text box has no number.
#include <string>

#include "richtext/RVFloatingBox.h"
#include "richtext/RVFloatingPos.h"
#include "richtext/RVNote.h"

namespace richtext {

constexpr int rvsSidenote = -206;
constexpr int rvsTextBox = -207;

class TRVSidenoteItemInfo : public TCustomRVNoteItemInfo {
public:
  explicit TRVSidenoteItemInfo(TCustomRVData* RVData);
  TRVSidenoteItemInfo(TCustomRVData* RVData, int ATextStyleNo, int AStartFrom, bool AReset);
  TCustomRVItemInfo* CreateSame(TCustomRVData* RVData) const override { return new TRVSidenoteItemInfo(RVData); }
  void Assign(const TCustomRVItemInfo& Source) override;
  TRVNoteType GetNoteType() const override { return rvntSidenote; }
  TRVRTFDocType GetSubDocRTFDocType() const override { return rvrtfdtSidenote; }
  // The box background, or the main document's without one.
  TColor GetSubDocColor() const override;
  bool IsFixedHeight() const override { return BoxProperties.HeightType != rvbhtAuto; }

  void SetBoxProperties(const TRVBoxProperties& Value) { BoxProperties = Value; }
  void SetBoxPosition(const TRVBoxPosition& Value) { BoxPosition.Assign(Value); }

  // The box properties' ids, then the position's (500 to 509), then the sequence's.
  bool SetExtraIntPropertyEx(int Prop, int Value) override;
  bool GetExtraIntPropertyEx(int Prop, int& Value) const override;
  bool SetExtraCustomProperty(const std::string& Name, const String& Value) override;
  int GetRVFExtraPropertyCount() const override;
  void SaveRVFExtraProperties(std::string& Stream) const override;
  void ConvertToDifferentUnits(const TRVStyle& Style, int OldUnits, int NewUnits, bool Recursive) override;

  // An RTF shape (\shp) in the main document, headers and footers; nothing
  // inside notes and boxes.
  void SaveRTF(qvx::TStream& Stream, TCustomRVData& RVData, bool HiddenParent, TRVRTFDocType DocType,
               TRVRTFSavingData& SavingData, int Level, int ItemNo) override;
  // A floating drawing in the run where the item stands, written after the
  // run: a DrawingML shape with a VML fallback; a side note also writes its
  // number as a sequence field inside a bookmark. Nothing inside a text box
  // nor outside the main document, headers and footers.
  void SaveOOXMLBeforeRun(qvx::TStream& Stream, TCustomRVData& RVData, int ItemNo, TRVDocXSavingData& SavingData,
                          bool HiddenParent) override;
  void SaveOOXML(qvx::TStream& Stream, TCustomRVData& RVData, int ItemNo, TRVDocXSavingData& SavingData,
                 bool HiddenParent) override;
  void SaveOOXMLAfterRun(qvx::TStream& Stream, TCustomRVData& RVData, int ItemNo, TRVDocXSavingData& SavingData,
                         bool HiddenParent) override;
  // " [" + the text + "]" for a side note, "[" + the text + "]" for a text box.
  String AsText(TCustomRVData& RVData, int ItemNo, const TRVTextSavingData& SaveData) const override;

  TRVBoxProperties BoxProperties;
  TRVBoxPosition BoxPosition;

protected:
  TRVSidenoteItemInfo(TCustomRVData* RVData, int AStyleNo, const String& ASeqName);
  // The box's paragraphs inside w:txbxContent (RVSidenoteDocX.cpp).
  void SaveOOXMLBoxText(qvx::TStream& Stream, TRVDocXSavingData& SavingData, bool Hidden);
  TRVStyleNumberingTypeProperty NumberingProperty() const override { return rvsntpSidenote; }
  const char* AnchorPrefix() const override { return "_sidenote"; }
};

class TRVTextBoxItemInfo : public TRVSidenoteItemInfo {
public:
  explicit TRVTextBoxItemInfo(TCustomRVData* RVData);
  // The text style is ignored: a text box shows no number.
  TRVTextBoxItemInfo(TCustomRVData* RVData, int ATextStyleNo, int AStartFrom, bool AReset);
  TCustomRVItemInfo* CreateSame(TCustomRVData* RVData) const override { return new TRVTextBoxItemInfo(RVData); }
  TRVNoteType GetNoteType() const override { return rvntTextBox; }
  TRVRTFDocType GetSubDocRTFDocType() const override { return rvrtfdtTextBox; }
  String GetDisplayString(const TRVSeqList*, int) const override { return u"?"; }
  int GetAssociatedTextStyleNo() const override { return -1; }
  void SetAssociatedTextStyleNo(int) override {}
  bool GetBoolValue(TRVItemBoolProperty Prop) const override;
  // Its words in brackets where it stands, as plain text gives them: a page
  // has no floating boxes, and a text box has no number to link from.
  void SaveToHTML(std::string& Out, TCustomRVData& RVData, TRVHTMLSavingData& SavingData, int ItemNo) override;
};

void RegisterSidenoteItems();
void UnregisterSidenoteItems();

}  // namespace richtext
