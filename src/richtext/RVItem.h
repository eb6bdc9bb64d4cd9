#pragma once
// Items of a rich-text document: the item base class, the item list, the
// checkpoint record, the record of unused-style deletion and the registry that
// creates an item from its style number.
#include <memory>
#include <string>
#include <vector>

#include "richtext/RVTypes.h"

namespace qvx {
class TStream;
}

namespace richtext {

class TCustomRVData;
class TRVStyle;
class TCustomRVRTFTables;
class TRVRTFSavingData;
struct TRVTextSavingData;
struct TRVMarkdownSavingData;
class TRVDocXSavingData;
// What a document written as RTF is to its owner.
enum TRVRTFDocType { rvrtfdtMain, rvrtfdtHeaderFooter, rvrtfdtNote, rvrtfdtSidenote, rvrtfdtTextBox };

enum TRVItemOption : std::uint8_t {
  rvioSameAsPrev = 1, rvioPageBreakBefore = 2, rvioBR = 4, rvioUnicode = 8, rvioClearLeft = 16,
  rvioClearRight = 32, rvioGroupWithNext = 64
};
using TRVItemOptions = std::uint8_t;

// Style numbers of the non-text kinds.
constexpr int rvsBreak = -1;
constexpr int rvsCheckpoint = -2;
constexpr int rvsPicture = -3;
constexpr int rvsHotspot = -4;
constexpr int rvsComponent = -5;
constexpr int rvsBullet = -6;
constexpr int rvsBack = -7;
constexpr int rvsVersionInfo = -8;
constexpr int rvsDocProperty = -9;
constexpr int rvsHotPicture = -10;
constexpr int rvsListMarker = -11;
constexpr int rvsTab = -12;
constexpr int rvsTable = -60;

enum TRVItemBoolProperty {
  rvbpIgnorePara, rvbpFullWidth, rvbpSpecialPrintImageWidth, rvbpValid, rvbpRequiresRVFLines,
  rvbpDrawingChangesFont, rvbpAlwaysInText, rvbpImmediateControlOwner, rvbpResizable, rvbpResizeHandlesOutside,
  rvbpHasSubRVData, rvbpClickSelect, rvbpNoHTML_P, rvbpSwitchToAssStyleNo, rvbpFloating, rvbpKeepWithPrior,
  rvbpDocXInRun, rvbpDocXOnlyBeforeAfter, rvbpPlaceholder, rvbpIsNote, rvbpIsPrintField, rvbpItemPrintsBackground,
  rvbpNeedFormatForRTFSaving, rvbpIntegerCoords
};

enum TRVItemBoolPropertyEx {
  rvbpDisplayActiveState, rvbpPrintToBMP, rvbpPrintToBMPIfNoMetafiles, rvbpPrintSupportsMetafiles, rvbpJump,
  rvbpAllowsFocus, rvbpHotColdJump, rvbpXORFocus, rvbpActualPrintSize, rvbpHasPrintingWidth, rvbpImageSizeInDocDPI
};

enum TRVExtraItemProperty {
  rvepUnknown, rvepVShift, rvepVShiftAbs, rvepImageWidth, rvepImageHeight, rvepTransparent, rvepTransparentMode,
  rvepTransparentColor, rvepMinHeightOnPage, rvepSpacing, rvepResizable, rvepDeleteProtect, rvepNoHTMLImageSize,
  rvepAnimationInterval, rvepVisible, rvepHidden, rvepShared, rvepBorderWidth, rvepColor, rvepBorderColor,
  rvepOuterHSpacing, rvepOuterVSpacing, rvepVAlign, rvepColorOpacity, rvepBorderColorOpacity, rvepSmoothScaling,
  rvepCount
};
enum TRVExtraItemStrProperty { rvespUnknown, rvespHint, rvespAlt, rvespImageFileName, rvespTag, rvespCount };

// The RVF keys of the extra properties (index 0 is the empty key).
const char* RVFExtraIntPropertyKey(TRVExtraItemProperty Prop);
const char* RVFExtraStrPropertyKey(TRVExtraItemStrProperty Prop);

// A checkpoint (bookmark) attached before an item.
class TCustomRVItemInfo;
class TRVHTMLSavingData;
class TRVCPInfo {
public:
  String Name;
  TRVCPInfo* Next = nullptr;
  TRVCPInfo* Prev = nullptr;
  bool RaiseEvent = false;
  bool Persistent = false;
  TCustomRVItemInfo* ItemInfo = nullptr;
  int ItemNo = -1;
  TRVTag Tag;

  // Copies name, flags and tag; links, item and number stay.
  void Assign(const TRVCPInfo& Source);
  TRVCPInfo* CreateCopy() const;
};

// Which styles items use while unused styles are deleted.
class TRVDeleteUnusedStylesData {
public:
  TRVDeleteUnusedStylesData(bool ATextStyles, bool AParaStyles, bool AListStyles)
    : FTextStyles(ATextStyles), FParaStyles(AParaStyles), FListStyles(AListStyles) {}
  void Init(TRVStyle& ARVStyle);
  void ConvertFlagsToShifts(TRVStyle& ARVStyle);
  // Used entries hold 1 + the number of unused styles before them after the shift.
  std::vector<int>& UsedTextStyles() { return FUsedTextStyles; }
  std::vector<int>& UsedParaStyles() { return FUsedParaStyles; }
  std::vector<int>& UsedListStyles() { return FUsedListStyles; }
  bool TextStyles() const { return FTextStyles; }
  bool ParaStyles() const { return FParaStyles; }
  bool ListStyles() const { return FListStyles; }
  bool ConvertedToShifts() const { return FConvertedToShifts; }
  // Marks an index used when it is one of the list's.
  static void Mark(std::vector<int>& List, int Index);
  // A reference renumbered through the shift list: r - map[r] + 1, -1 outside.
  static int Shifted(const std::vector<int>& List, int Reference);

private:
  bool FInitialized = false;
  bool FConvertedToShifts = false;
  std::vector<int> FUsedTextStyles, FUsedParaStyles, FUsedListStyles;
  bool FTextStyles, FParaStyles, FListStyles;
};

// The position record of a walk into sub-documents (tables, notes).
class TRVStoreSubRVData {
public:
  virtual ~TRVStoreSubRVData() = default;
  virtual std::unique_ptr<TRVStoreSubRVData> Duplicate() const { return nullptr; }
  virtual int Compare(const TRVStoreSubRVData&) const { return 0; }
};

enum TRVItemAction { rviaInserting, rviaInserted, rviaDestroying, rviaMovingToUndoList };

class TCustomRVItemInfo {
public:
  explicit TCustomRVItemInfo(TCustomRVData* RVData);
  virtual ~TCustomRVItemInfo() = default;
  TCustomRVItemInfo(const TCustomRVItemInfo&) = delete;
  TCustomRVItemInfo& operator=(const TCustomRVItemInfo&) = delete;

  String ItemText;
  int StyleNo = 0;
  int ParaNo = 0;
  TRVItemOptions ItemOptions = rvioUnicode;
  std::uint8_t ItemState = 0;
  // Owned by the document's checkpoint chain, not freed by the item.
  TRVCPInfo* Checkpoint = nullptr;
  int JumpID = 0;
  TRVTag Tag;
  int DrawItemNo = -1;
  String Hint;

  // Flag properties that keep the options consistent.
  bool SameAsPrev() const { return ItemOptions & rvioSameAsPrev; }
  void SetSameAsPrev(bool Value);
  bool BR() const { return ItemOptions & rvioBR; }
  void SetBR(bool Value);
  bool PageBreakBefore() const { return ItemOptions & rvioPageBreakBefore; }
  void SetPageBreakBefore(bool Value);
  bool ClearLeft() const { return ItemOptions & rvioClearLeft; }
  void SetClearLeft(bool Value);
  bool ClearRight() const { return ItemOptions & rvioClearRight; }
  void SetClearRight(bool Value);
  void AssignParaProperties(const TCustomRVItemInfo& Source);
  bool CanBeBorderStart() const { return !(ItemOptions & (rvioSameAsPrev | rvioBR)); }
  bool ParaStart(bool CountBR) const;

  // The text style a non-text item follows; -1 for kinds without one.
  virtual int GetAssociatedTextStyleNo() const { return -1; }
  virtual void SetAssociatedTextStyleNo(int) {}
  virtual bool IsColorExtraProperty(TRVExtraItemProperty Prop) const;
  virtual bool GetBoolValue(TRVItemBoolProperty Prop) const;
  virtual bool GetBoolValueEx(TRVItemBoolPropertyEx Prop, const TRVStyle* ARVStyle) const;
  virtual bool PrintToBMPIfNoMetafiles() const { return true; }

  // A new, empty item of the same class (the virtual constructor).
  virtual TCustomRVItemInfo* CreateSame(TCustomRVData* RVData) const = 0;
  virtual void Assign(const TCustomRVItemInfo& Source);
  // A copy for another document; the caller adds the text.
  TCustomRVItemInfo* DuplicateFor(TCustomRVData* ARVData, bool CopyCheckpoint) const;

  // The text style the item's text is written with (see the style resolution of the document).
  int GetActualTextStyleNo(const TCustomRVData* Doc) const;
  int GetActualTextStyleNo(const TRVStyle* Style) const;
  int GetActualTextStyleNo() const;

  // Extra properties, numbered as the RVF keys.
  virtual bool SetExtraIntProperty(TRVExtraItemProperty, int) { return false; }
  virtual bool GetExtraIntProperty(TRVExtraItemProperty, int&) const { return false; }
  virtual bool SetExtraIntPropertyEx(int Prop, int Value);
  virtual bool GetExtraIntPropertyEx(int Prop, int& Value) const;
  virtual bool SetExtraStrProperty(TRVExtraItemStrProperty Prop, const String& Value);
  virtual bool GetExtraStrProperty(TRVExtraItemStrProperty Prop, String& Value) const;
  virtual bool SetExtraStrPropertyEx(int Prop, const String& Value);
  virtual bool GetExtraStrPropertyEx(int Prop, String& Value) const;
  virtual bool SetExtraCustomProperty(const std::string&, const String&) { return false; }
  // RVF: the extra-property lines of the kind.
  virtual int GetRVFExtraPropertyCount() const { return Hint.empty() ? 0 : 1; }
  virtual void SaveRVFExtraProperties(std::string& Stream) const;
  // Reads one "name=value" extra-property line (UTF-8 text).
  virtual bool ReadRVFLine(std::string_view Line, TCustomRVData* ARVData);
  // The RVF record of a non-text kind (RVItemRVF.cpp): the rest of its header
  // line, the whole record, and data line LineNo of LineCount (DataMode 1: no
  // body was saved). The base writes and reads extra-property lines only.
  virtual std::string GetRVFHeaderTail(TCustomRVData& RVData) const;
  virtual bool ReadRVFHeaderTail(std::string_view Tail, TCustomRVData& RVData);
  virtual void SaveRVF(std::string& Out, TCustomRVData& RVData, bool ForceSameAsPrev) const;
  virtual bool ReadRVFDataLine(std::string_view Line, TCustomRVData& RVData, int LineNo, int LineCount, int DataMode);

  // Style renumbering.
  virtual void ChangeParagraphStyles(const std::vector<int>* ParaMapList, const std::vector<int>* NewIndices,
                                     std::vector<int>* OldIndices, int& Index);
  virtual void ChangeTextStyles(const std::vector<int>* TextMapList, const std::vector<int>* NewIndices,
                                std::vector<int>* OldIndices, int& Index);
  virtual void MarkStylesInUse(TRVDeleteUnusedStylesData& Data) const;
  virtual void UpdateStyles(TRVDeleteUnusedStylesData& Data);

  // Measures of the kind (spacing, sizes) into other style-sheet units.
  virtual void ConvertToDifferentUnits(const TRVStyle&, int /*OldUnits*/, int /*NewUnits*/, bool /*Recursive*/) {}

  // A reader creates the item (before) and has placed it (after); nothing by default.
  virtual void BeforeLoading(TRVLoadFormat) {}
  virtual void AfterLoading(TRVLoadFormat) {}
  // Insertion into a document.
  virtual void Inserting(TCustomRVData* ARVData, String& AText, bool Safe);
  virtual void Inserted(TCustomRVData* ARVData, int ItemNo);
  virtual void UpdatePaletteInfo() {}
  // The HTML of a kind that writes itself (RVHTMLSave.cpp); nothing by default.
  virtual void SaveToHTML(std::string& Out, TCustomRVData& RVData, TRVHTMLSavingData& SavingData, int ItemNo);
  // The RTF of a kind that writes itself (RVItemRTF.cpp), and the fonts and
  // colours it will name; nothing by default. Level is the table nesting.
  virtual void SaveRTF(qvx::TStream&, TCustomRVData&, bool /*HiddenParent*/, TRVRTFDocType, TRVRTFSavingData&,
                       int /*Level*/, int /*ItemNo*/) {}
  virtual void FillRTFTables(TCustomRVRTFTables&, std::vector<int>* /*ListOverrideCountList*/, TCustomRVData&) {}
  // The DOCX forms of a kind (RVItemDocX.cpp): a kind that answers
  // rvbpDocXInRun writes its content inside the run the writer opens (the
  // run's properties get GetAdditionalOOXMLRunProperties first), with what
  // goes before and after that run; other kinds write a block of their own
  // with SaveOOXML. Nothing by default.
  virtual void SaveOOXML(qvx::TStream&, TCustomRVData&, int /*ItemNo*/, TRVDocXSavingData&, bool /*HiddenParent*/) {}
  virtual void SaveOOXMLBeforeRun(qvx::TStream&, TCustomRVData&, int /*ItemNo*/, TRVDocXSavingData&,
                                  bool /*HiddenParent*/) {}
  virtual void SaveOOXMLAfterRun(qvx::TStream&, TCustomRVData&, int /*ItemNo*/, TRVDocXSavingData&,
                                 bool /*HiddenParent*/) {}
  virtual std::string GetAdditionalOOXMLRunProperties(TCustomRVData&, int /*ItemNo*/, TRVDocXSavingData&) const
  {
    return {};
  }
  // The plain-text and Markdown forms of a non-text kind (RVItemText.cpp);
  // empty by default. ShouldEncode: the text still needs Markdown escaping.
  virtual String AsText(TCustomRVData& RVData, int ItemNo, const TRVTextSavingData& SaveData) const;
  virtual String AsMarkdown(TCustomRVData& RVData, int ItemNo, TRVMarkdownSavingData& SaveData,
                            bool& ShouldEncode) const;
  virtual bool OwnsControl(const void*) const { return false; }
};

// The RVF lines every kind shares ("%s=%d", "%s=%s", CR LF ended; text as UTF-8
// with CR and LF as the bytes 1 and 2).
void WriteRVFExtraIntProperty(std::string& Stream, TRVExtraItemProperty Prop, int Value);
void WriteRVFExtraStrProperty(std::string& Stream, TRVExtraItemStrProperty Prop, const String& Value);
void WriteRVFIntLine(std::string& Stream, const std::string& Name, int Value);
void WriteRVFStrLine(std::string& Stream, const std::string& Name, const String& Value);
std::string RVFTextLine(const String& Value);
String RVFTextLineToString(std::string_view Line);
// The header line of a non-text record ("%d %d %s %d %d %s %s"), CR LF ended.
void WriteRVFItemHeader(std::string& Out, const TCustomRVItemInfo& Item, TCustomRVData& RVData, int LineCount,
                        int DataMode, bool ForceSameAsPrev);

// ---- the built-in kinds, as far as the model needs them now ----
template <class T>
class TRVItemBase : public TCustomRVItemInfo {
public:
  using TCustomRVItemInfo::TCustomRVItemInfo;
  TCustomRVItemInfo* CreateSame(TCustomRVData* RVData) const override { return new T(RVData); }
};

class TRVTextItemInfo : public TRVItemBase<TRVTextItemInfo> {
public:
  using TRVItemBase::TRVItemBase;
  // Per-run properties a descendant carries through RVF; none here.
  virtual bool AreAllAdditionalPropertiesEqual(const TRVTextItemInfo&) const { return true; }
  virtual String GetAdditionalPropertiesAsString() const { return {}; }
  virtual bool ReadAdditionalPropertiesFromString(const String&) { return true; }
  bool ReadRVFHeaderTail(std::string_view Tail, TCustomRVData& RVData) override;
  void MarkStylesInUse(TRVDeleteUnusedStylesData& Data) const override;
  void UpdateStyles(TRVDeleteUnusedStylesData& Data) override;
};

// Items that take a whole line (a horizontal line; tables).
class TRVFullLineItemInfo : public TCustomRVItemInfo {
public:
  using TCustomRVItemInfo::TCustomRVItemInfo;
  bool GetBoolValue(TRVItemBoolProperty Prop) const override;
};

enum TRVBreakStyle { rvbsLine, rvbsRectangle, rvbs3d, rvbsDotted, rvbsDashed };

// A horizontal line: its data (its output comes with the writers).
class TRVBreakItemInfo : public TRVFullLineItemInfo {
public:
  explicit TRVBreakItemInfo(TCustomRVData* RVData) : TRVFullLineItemInfo(RVData) { StyleNo = rvsBreak; }
  TRVBreakItemInfo(TCustomRVData* RVData, TRVStyleLength ALineWidth, TRVBreakStyle AStyle, TColor AColor)
    : TRVFullLineItemInfo(RVData), LineWidth(ALineWidth), Style(AStyle), Color(AColor)
  {
    StyleNo = rvsBreak;
  }
  TCustomRVItemInfo* CreateSame(TCustomRVData* RVData) const override { return new TRVBreakItemInfo(RVData); }
  void Assign(const TCustomRVItemInfo& Source) override;
  bool GetBoolValue(TRVItemBoolProperty Prop) const override;
  // 200 line width, 201 style, 202 colour.
  bool SetExtraIntPropertyEx(int Prop, int Value) override;
  bool GetExtraIntPropertyEx(int Prop, int& Value) const override;

  void SaveToHTML(std::string& Out, TCustomRVData& RVData, TRVHTMLSavingData& SavingData, int ItemNo) override;
  void SaveRTF(qvx::TStream& Stream, TCustomRVData& RVData, bool HiddenParent, TRVRTFDocType DocType,
               TRVRTFSavingData& SavingData, int Level, int ItemNo) override;
  void FillRTFTables(TCustomRVRTFTables& Tables, std::vector<int>* ListOverrideCountList,
                     TCustomRVData& RVData) override;
  String AsText(TCustomRVData& RVData, int ItemNo, const TRVTextSavingData& SaveData) const override;
  void SaveOOXML(qvx::TStream& Stream, TCustomRVData& RVData, int ItemNo, TRVDocXSavingData& SavingData,
                 bool HiddenParent) override;
  String AsMarkdown(TCustomRVData& RVData, int ItemNo, TRVMarkdownSavingData& SaveData,
                    bool& ShouldEncode) const override;
  std::string GetRVFHeaderTail(TCustomRVData& RVData) const override;
  bool ReadRVFHeaderTail(std::string_view Tail, TCustomRVData& RVData) override;
  void SaveRVF(std::string& Out, TCustomRVData& RVData, bool ForceSameAsPrev) const override;
  void ConvertToDifferentUnits(const TRVStyle& Style, int OldUnits, int NewUnits, bool Recursive) override;

  TRVStyleLength LineWidth = 1;
  TRVBreakStyle Style = rvbsLine;
  TColor Color = clNone;
};

// Items with an associated text style (tabs, markers, controls follow a font).
template <class T, int Kind>
class TRVAssociatedStyleItem : public TRVItemBase<T> {
public:
  explicit TRVAssociatedStyleItem(TCustomRVData* RVData) : TRVItemBase<T>(RVData) { this->StyleNo = Kind; }
  int GetAssociatedTextStyleNo() const override { return FTextStyleNo; }
  void SetAssociatedTextStyleNo(int Value) override { FTextStyleNo = Value; }
  void Assign(const TCustomRVItemInfo& Source) override
  {
    if (auto* s = dynamic_cast<const TRVAssociatedStyleItem*>(&Source)) FTextStyleNo = s->FTextStyleNo;
    TCustomRVItemInfo::Assign(Source);
  }
private:
  int FTextStyleNo = 0;
};

class TRVTabItemInfo : public TRVAssociatedStyleItem<TRVTabItemInfo, rvsTab> {
public:
  using TRVAssociatedStyleItem::TRVAssociatedStyleItem;
  // Defined with the item base, so that the kind's table of virtual members lives there.
  ~TRVTabItemInfo() override;
  void SaveToHTML(std::string& Out, TCustomRVData& RVData, TRVHTMLSavingData& SavingData, int ItemNo) override;
  void SaveRTF(qvx::TStream& Stream, TCustomRVData& RVData, bool HiddenParent, TRVRTFDocType DocType,
               TRVRTFSavingData& SavingData, int Level, int ItemNo) override;
  void SaveOOXML(qvx::TStream& Stream, TCustomRVData& RVData, int ItemNo, TRVDocXSavingData& SavingData,
                 bool HiddenParent) override;
  bool GetBoolValue(TRVItemBoolProperty Prop) const override;
  String AsText(TCustomRVData& RVData, int ItemNo, const TRVTextSavingData& SaveData) const override;
  String AsMarkdown(TCustomRVData& RVData, int ItemNo, TRVMarkdownSavingData& SaveData,
                    bool& ShouldEncode) const override;
  std::string GetRVFHeaderTail(TCustomRVData& RVData) const override;
  bool ReadRVFHeaderTail(std::string_view Tail, TCustomRVData& RVData) override;
  void SaveRVF(std::string& Out, TCustomRVData& RVData, bool ForceSameAsPrev) const override;
  // The leader characters of the tab stop reached; empty until laid out.
  String Leader;
};
// A list marker: names a list style and level; its counter and text are
// computed by the document's marker list (RVMarker.h, RVMarker.cpp).
class TRVMarkerItemInfo : public TRVAssociatedStyleItem<TRVMarkerItemInfo, rvsListMarker> {
public:
  explicit TRVMarkerItemInfo(TCustomRVData* RVData) : TRVAssociatedStyleItem(RVData) {}
  // Levels are kept within 0-255 (the counter texts have one entry per level).
  TRVMarkerItemInfo(TCustomRVData* RVData, int AListNo, int ALevel, int AStartFrom, bool AReset);
  ~TRVMarkerItemInfo() override;
  void Assign(const TCustomRVItemInfo& Source) override;
  bool GetBoolValue(TRVItemBoolProperty Prop) const override;
  void SaveToHTML(std::string& Out, TCustomRVData& RVData, TRVHTMLSavingData& SavingData, int ItemNo) override;
  String AsText(TCustomRVData& RVData, int ItemNo, const TRVTextSavingData& SaveData) const override;
  void MarkStylesInUse(TRVDeleteUnusedStylesData& Data) const override;
  // RTF, RVF and DOCX forms (RVMarkerSave.cpp).
  void SaveRTF(qvx::TStream& Stream, TCustomRVData& RVData, bool HiddenParent, TRVRTFDocType DocType,
               TRVRTFSavingData& SavingData, int Level, int ItemNo) override;
  void FillRTFTables(TCustomRVRTFTables& Tables, std::vector<int>* ListOverrideCountList,
                     TCustomRVData& RVData) override;
  bool SetExtraIntProperty(TRVExtraItemProperty Prop, int Value) override;
  bool GetExtraIntProperty(TRVExtraItemProperty Prop, int& Value) const override;
  int GetRVFExtraPropertyCount() const override;
  void SaveRVFExtraProperties(std::string& Stream) const override;
  std::string GetRVFHeaderTail(TCustomRVData& RVData) const override;
  bool ReadRVFHeaderTail(std::string_view Tail, TCustomRVData& RVData) override;

  int ListNo = -1;
  int Level = 0;
  int Counter = 1;
  bool Reset = false;
  int StartFrom = 0;
  String DisplayString;
  bool NoHTMLImageSize = false;
  int CachedIndexInList = -1;
};

template <class T, int Kind>
class TRVKindItem : public TRVItemBase<T> {
public:
  explicit TRVKindItem(TCustomRVData* RVData) : TRVItemBase<T>(RVData) { this->StyleNo = Kind; }
};
// Picture kinds: RVPictureItem.h; bullets and hotspots: RVBulletItem.h.
// No control exists on this platform: the item keeps its name and extra
// lines, and a saved control body reads as an unknown control.
class TRVControlItemInfo : public TRVKindItem<TRVControlItemInfo, rvsComponent> {
public:
  using TRVKindItem::TRVKindItem;
  void SaveRVF(std::string& Out, TCustomRVData& RVData, bool ForceSameAsPrev) const override;
  bool ReadRVFDataLine(std::string_view Line, TCustomRVData& RVData, int LineNo, int LineCount,
                       int DataMode) override;
};

// ---- the item list: item references; the document frees the items ----
class TRVItemList {
public:
  int Count() const { return static_cast<int>(FItems.size()); }
  void AddObject(const String& ItemText, TCustomRVItemInfo* Item);
  void InsertObject(int Index, const String& ItemText, TCustomRVItemInfo* Item);
  int IndexOfObject(const TCustomRVItemInfo* Item) const;
  // Raises EListError "List index out of bounds (%d)" outside the list.
  TCustomRVItemInfo* Objects(int Index) const;
  void SetObject(int Index, TCustomRVItemInfo* Item);
  const String& Items(int Index) const { return Objects(Index)->ItemText; }
  void SetItem(int Index, const String& Text) { Objects(Index)->ItemText = Text; }
  void Delete(int Index);
  void DeleteRange(int First, int Count);
  void Clear() { FItems.clear(); }
  TCustomRVItemInfo* Last() const { return FItems.empty() ? nullptr : FItems.back(); }

private:
  std::vector<TCustomRVItemInfo*> FItems;
};

// ---- the registry of item kinds ----
using TRVItemClass = TCustomRVItemInfo* (*)(TCustomRVData*);
template <class T>
TCustomRVItemInfo* RVCreateItem(TCustomRVData* RVData) { return new T(RVData); }

// Raises EVuzuDedeError for a reserved number or one another class holds.
void RegisterItemTypeClass(int StyleNo, TRVItemClass ItemClass);
void UnregisterItemTypeClass(TRVItemClass ItemClass);
// A new, empty item of the kind (owned by the caller), or null for an unknown kind.
TCustomRVItemInfo* CreateItemByStyleNo(int StyleNo, TCustomRVData* RVData);
// The class of text items.
TRVItemClass TextItemClass();
void SetTextItemClass(TRVItemClass ItemClass);

}  // namespace richtext
