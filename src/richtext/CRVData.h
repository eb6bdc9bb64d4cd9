#pragma once
// The rich-text document container: an ordered list of items grouped into
// lines and paragraphs by item flags, with its checkpoint chain, the building
// operations under the paragraph rules, and the document services that resolve
// styles, code pages and text direction.
#include <functional>
#include <memory>

#include "richtext/RVItem.h"
#include "richtext/RVRootData.h"
#include "richtext/RVStyle.h"

namespace richtext {

enum TRVFlag : std::uint32_t { rvflRoot = 1, rvflTrim = 4, rvflMouseXYAlwaysCorrect = 32, rvflCanUseCustomPPI = 4096 };
using TRVFlags = std::uint32_t;

enum TRVState : std::uint32_t {
  rvstClearing = 1, rvstFirstParaAborted = 2, rvstLastParaAborted = 4, rvstPreserveSoftPageBreaks = 8,
  rvstSavingPage = 16, rvstNoStyleTemplateAdjustment = 32,
  // A table was just written as RTF: its rows end its paragraph, so the next one starts without \par.
  rvstRTFSkipPar = 64
};
using TRVStates = std::uint32_t;

enum TRVOption : std::uint32_t { rvoTagsArePChars = 1, rvoShowItemHints = 2, rvoPercentEncodedURL = 4 };
using TRVOptions = std::uint32_t;

enum TRVRotation { rvrotNone, rvrot90, rvrot180, rvrot270 };

class TCustomRVData;

// The system's default beep. A program that wants a sound installs a handler;
// without one a beep is silent. Answers the handler it replaces.
using TRVBeepHandler = void (*)();
TRVBeepHandler SetRVBeepHandler(TRVBeepHandler Handler);

// The characters that end a word, besides the tab.
const String& RVDefaultDelimiters();

// The owner of a root document: a non-visual object of ours in place of the
// hidden edit control. Its handler slots are empty on the conversion roads.
class TRVRTFReaderProperties;
class TRVImageList;

struct TRVRootOwner {
  TRVStyle* Style = nullptr;
  // The RTF reading settings LoadRTF uses (the owner's; not owned).
  TRVRTFReaderProperties* RTFProperties = nullptr;
  TRVOptions Options = 0;
  TRVBiDiMode BiDiMode = rvbdUnspecified;
  TColor Color = clNone;
  int PixelsPerInch = 96;
  TRVRootEventHandlers Events;
  std::function<void(TRVItemAction, TCustomRVItemInfo*, const String&, TCustomRVData*)> OnItemAction;
  std::function<void(TCustomRVData*)> OnAfterAddStyle;
};

class TCustomRVData {
public:
  TCustomRVData();
  virtual ~TCustomRVData();
  TCustomRVData(const TCustomRVData&) = delete;
  TCustomRVData& operator=(const TCustomRVData&) = delete;

  TRVStates State = 0;

  // ---- relations (sub-documents forward document-wide questions) ----
  virtual TCustomRVData* GetParentData() const { return nullptr; }
  virtual TCustomRVData* GetRootData() { return this; }
  virtual TCustomRVData* GetAbsoluteParentData() const { return nullptr; }
  virtual TCustomRVData* GetAbsoluteRootData() { return this; }
  virtual TCustomRVData* GetRVData() { return this; }
  virtual TCustomRVData* GetSourceRVData() { return this; }
  // The owner item's number in the parent (-1 for none) and the position record.
  virtual int GetParentInfo(std::unique_ptr<TRVStoreSubRVData>& Location) const;
  virtual TRVStyle* GetRVStyle() const;
  virtual TRVOptions GetOptions() const;
  virtual TRVFlags GetFlags() const = 0;
  virtual void SetFlags(TRVFlags Value) = 0;
  virtual bool SharesItems() const { return false; }
  virtual bool CanHavePageBreaks() const { return true; }
  virtual TRVRotation GetRotation() const { return rvrotNone; }
  virtual TRVBiDiMode GetBiDiMode() const;
  virtual TColor GetColor() const { return clNone; }
  virtual int GetPixelsPerInch() const;
  // The word delimiters of the root's owner (the defaults without one).
  virtual const String& GetDelimiters() const;
  // The companions of the absolute root; null when it has none.
  virtual TRVDataRootProperties* GetRootProperties();
  virtual TRVDataRootEvents* GetRootEvents();
  // The root's collection of document objects; null elsewhere.
  virtual TRVDocObjectCollection* GetDocObjects() { return nullptr; }
  // The note item's text inside a note; elsewhere the root's NoteText ("?").
  virtual String GetNoteText() const;
  // The root's document parameters; null when they do not exist and may not be made.
  TRVDocParameters* GetDocParameters(bool AllowCreate);
  virtual void ItemAction(TRVItemAction Action, TCustomRVItemInfo* Item, const String& Text, TCustomRVData* RVData);
  virtual void AfterAddStyle();
  virtual void AfterDeleteStyles(TRVDeleteUnusedStylesData&) {}
  virtual void ModifyStyleNoByTemplate(TCustomRVItemInfo* Item, int NewStyleNo);
  // The default beep, unless the style sheet's UseSound is off.
  void Beep() const;

  // ---- item access ----
  int ItemCount() const { return FItems->Count(); }
  TCustomRVItemInfo* GetItem(int ItemNo) const { return FItems->Objects(ItemNo); }
  const TRVItemList& Items() const { return *FItems; }
  int GetItemNo(const TCustomRVItemInfo* Item) const { return FItems->IndexOfObject(Item); }
  // Each tab as the style sheet's SpacesInTab spaces (8 without a sheet; 0 removes it).
  String ReplaceTabs(StringView S) const;
  // The first item from ItemNo on that is Item or holds it in a sub-document; -1 for none.
  int FindItemOrContainerFrom(int ItemNo, const TCustomRVItemInfo* Item) const;
  int GetItemStyle(int ItemNo) { return GetActualStyle(GetItem(ItemNo)); }
  int GetItemPara(int ItemNo) const { return GetItem(ItemNo)->ParaNo; }
  TRVItemOptions GetItemOptions(int ItemNo) const { return GetItem(ItemNo)->ItemOptions; }
  const String& GetItemTextW(int ItemNo) const { return GetItem(ItemNo)->ItemText; }
  void SetItemTextW(int ItemNo, const String& S) { GetItem(ItemNo)->ItemText = S; }
  std::string GetItemTextA(int ItemNo);
  void SetItemTextA(int ItemNo, std::string_view S);
  int GetItemLength(int ItemNo);
  int GetItemTextLength(int ItemNo) const;
  int GetOffsBeforeItem(int ItemNo) const;
  int GetOffsAfterItem(int ItemNo);
  bool IsWideEmptyTextItem(int ItemNo);
  bool IsEmpty() const;
  // The range a save covers: the whole document (first and last item, the caret
  // offsets inside them); false for an empty document.
  virtual bool GetSaveRange(int& StartItemNo, int& StartOffs, int& EndItemNo, int& EndOffs);

  // ---- building ----
  void AddItem(const String& Text, TCustomRVItemInfo* Item);
  void DoAddItem(const String& Text, TCustomRVItemInfo* Item);
  void AddItemAsIs(const String& Text, TCustomRVItemInfo* Item);
  void AddNLW(const String& S, int StyleNo, int ParaNo, const TRVTag& Tag = {}, bool ProcessTabs = true);
  void AddNL(const String& S, int StyleNo, int ParaNo, const TRVTag& Tag = {}) { AddNLW(S, StyleNo, ParaNo, Tag, true); }
  void AddNLA(std::string_view S, int StyleNo, int ParaNo, const TRVTag& Tag = {});
  void AddTextNLW(const String& Str, int StyleNo, int FirstParaNo, int OtherParaNo, bool DefAsSingleParagraph,
                  const TRVTag& Tag = {});
  void AddTextNLA(std::string_view S, int StyleNo, int FirstParaNo, int OtherParaNo, bool AsSingleParagraph,
                  const TRVTag& Tag, TRVCodePage CodePage);
  void AddTextBlockNLA(std::string_view S, int StyleNo, int ParaNo, const TRVTag& Tag, TRVCodePage CodePage)
  {
    AddTextNLA(S, StyleNo, ParaNo, ParaNo, true, Tag, CodePage);
  }
  void AddTab(int TextStyleNo, int ParaNo);
  // A horizontal line as a paragraph of its own; a width of 0 is one standard pixel.
  void AddBreak(TRVStyleLength Width, TRVBreakStyle Style, TColor Color, const TRVTag& Tag = {});
  void AddBreak(const TRVTag& Tag = {}) { AddBreak(0, rvbsLine, clNone, Tag); }
  // An image of an image list (not owned), named Name; a hotspot also has
  // its image under the mouse.
  void AddBullet(const String& Name, int ImageIndex, const TRVImageList* ImageList, int ParaNo,
                 TRVVAlign VAlign = rvvaBaseline, const TRVTag& Tag = {});
  void AddHotspot(const String& Name, int ImageIndex, int HotImageIndex, const TRVImageList* ImageList, int ParaNo,
                  TRVVAlign VAlign = rvvaBaseline, const TRVTag& Tag = {});
  void SetAddParagraphMode(bool AllowNewPara) { FAllowNewPara = AllowNewPara; }
  void AppendFrom(TCustomRVData& Source);
  void DrainFrom(TCustomRVData* Victim);
  // Hands every item over to the caller and empties the document; each item's
  // checkpoint goes with it, unlinked.
  std::vector<std::unique_ptr<TCustomRVItemInfo>> ReleaseItems();
  // Use the item list of another document (only when SharesItems answers true).
  void ShareItemsFrom(TCustomRVData& Source);
  // Use the item list of another document unconditionally (cell copies).
  void AssignItemsFrom(TCustomRVData& Source) { FItems = Source.FItems; }
  // Inserts Item with text S at Index (RVF reading); answers true.
  bool InsertFirstRVFItem(int& Index, String& S, TCustomRVItemInfo*& Item, bool EditFlag, bool& FullReformat,
                          int& NewListNo);
  // The list and level a first paragraph continuing the enclosing document's
  // paragraph carries (both -1 for none).
  void SetFirstParaList(int ListNo, int Level) { FFirstParaListNo = ListNo; FFirstParaLevel = Level; }
  // Tell every item that this document becomes, or has become, part of RVData.
  void Inserting(TCustomRVData* RVData, bool Safe);
  void Inserted(TCustomRVData* RVData);
  // 1-based character positions of an item text, never inside a surrogate pair.
  static int NextItemCharIndex(const String& S, int Index);
  static int PrevItemCharIndex(const String& S, int Index);
  // The owner item's number in the absolute root (ItemNo itself in the root).
  int GetAbsoluteRootItemNo(int ItemNo);

  // ---- normalisation, joining and loading (RVDataServices.cpp) ----
  // Repairs paragraph flags and styles, empty items and list markers from
  // FirstItemNo on (with Recursive, in sub-documents too).
  void NormalizeDocument(int FirstItemNo, bool Recursive);
  bool CanJoinItems(TCustomRVItemInfo* Item1, TCustomRVItemInfo* Item2, const String& Text1, const String& Text2,
                    bool IgnoreSameAsPrev, bool AllowNonText, bool IgnoreTags);
  // Joins the items at ItemNo and ItemNo + 1.
  void JoinItems(int ItemNo, TCustomRVItemInfo* Item1, TCustomRVItemInfo* Item2);
  void JoinItemsInRange(int FirstItemNo, int LastItemNo);
  void MassSimpleConcateAll() { JoinItemsInRange(0, ItemCount() - 1); }
  // The root owner's RTF reading settings; null when it has none.
  TRVRTFReaderProperties* GetRTFProperties();
  // Append the stream's or file's content after the last item and join it
  // with that item; true only when the reader succeeded.
  bool LoadRTFOrDocXFromStream(qvx::TStream& Stream, TRVLoadFormat DocFormat);
  bool LoadRTFOrDocXFromFile(const String& FileName, TRVLoadFormat DocFormat);
  bool LoadRTF(const String& FileName) { return LoadRTFOrDocXFromFile(FileName, rvlfRTF); }
  bool LoadRTFFromStream(qvx::TStream& Stream) { return LoadRTFOrDocXFromStream(Stream, rvlfRTF); }
  bool LoadDocX(const String& FileName) { return LoadRTFOrDocXFromFile(FileName, rvlfDocX); }
  bool LoadDocXFromStream(qvx::TStream& Stream) { return LoadRTFOrDocXFromStream(Stream, rvlfDocX); }
  // Progress of a save: reported only for more than 1000 units with a
  // progress handler (Init answers whether), and only when the percentage changes.
  bool SaveProgressInit(int& Progress, int Max, TRVLongOperation Operation);
  void SaveProgressRun(int& Progress, int Position, int Max, TRVLongOperation Operation);
  void SaveProgressDone(TRVLongOperation Operation);

  // ---- removing ----
  virtual void Clear();
  virtual void DeleteItems(int FirstItemNo, int Count);
  // Frees the item at ItemNo and puts Item (now owned) in its place.
  void ReplaceItem(int ItemNo, TCustomRVItemInfo* Item);
  void DeleteSection(const String& CpName);
  void FreeItem(int ItemNo, bool Clearing);

  // ---- paragraphs and item flags ----
  bool IsFromNewLine(int ItemNo) const { return !GetItem(ItemNo)->SameAsPrev(); }
  bool IsLineEnd(int ItemNo) const;
  bool IsParaStart(int ItemNo) const;
  int GetFirstParaItem(int ItemNo) const;
  int GetFirstParaSectionItem(int ItemNo) const;
  void ExpandToPara(int ItemNo1, int ItemNo2, int& FirstItemNo, int& LastItemNo) const;
  void ExpandToParaSection(int ItemNo1, int ItemNo2, int& FirstItemNo, int& LastItemNo) const;
  void AdjustInItemsRange(int& ItemNo) const;
  bool GetPageBreaksBeforeItems(int Index) const;
  void SetPageBreaksBeforeItems(int Index, bool Value);
  bool GetClearLeft(int Index) const;
  void SetClearLeft(int Index, bool Value);
  bool GetClearRight(int Index) const;
  void SetClearRight(int Index, bool Value);
  void SetGrouped(int ItemNo, bool Grouped);
  void SetParagraphStyleToAll(int ParaNo);
  void PropagateParaNo(int ItemNo);

  // ---- rotation and positions ----
  bool IsVerticalText() const;
  TRVRotation GetRealRotation(bool FromAbsRoot) const;
  bool IsReallyVerticalText() const;
  bool IsRotationUsed() const;
  int ComparePositions(int ItemNo, TCustomRVData* RVData, int ItemNo2);

  // ---- checkpoints ----
  int CPCount() const { return FCPCount; }
  TRVCPInfo* FirstCP() const { return FFirstCP; }
  TRVCPInfo* LastCP() const { return FLastCP; }
  TRVCPInfo* NotAddedCP() const { return FNotAddedCP; }
  int AddCheckpoint(const String& CpName = {}, bool RaiseEvent = false, const TRVTag& Tag = {});
  int AddNamedCheckpoint(const String& CpName) { return AddCheckpoint(CpName); }
  TRVCPInfo* GetFirstCheckpoint() const { return FFirstCP ? FFirstCP : FNotAddedCP; }
  TRVCPInfo* GetLastCheckpoint() const { return FNotAddedCP ? FNotAddedCP : FLastCP; }
  TRVCPInfo* GetNextCheckpoint(const TRVCPInfo* Cp) const;
  TRVCPInfo* GetPrevCheckpoint(const TRVCPInfo* Cp) const;
  TRVCPInfo* GetItemCheckpoint(int ItemNo) const { return GetItem(ItemNo)->Checkpoint; }
  TRVCPInfo* GetCheckpointByNo(int No) const;
  int GetCheckpointItemNo(const TRVCPInfo* Cp) const;
  int GetCheckpointNo(const TRVCPInfo* Cp) const;
  TRVCPInfo* FindCheckpointByName(const String& Name) const;
  TRVCPInfo* FindCheckpointByTag(const TRVTag& Tag) const;
  void SetCheckpointInfo(int ItemNo, const TRVTag& ATag, const String& AName, bool ARaiseEvent);
  bool RemoveCheckpoint(int ItemNo);
  void UpdateCPPos(TRVCPInfo* Cp, int ItemNo);
  void UpdateCheckpointItemNumbers();
  void FreeCheckpoint(TRVCPInfo*& Cp, bool AdjustLinks, bool DecCPCount);
  TRVCPInfo* FindCheckpointBefore(int ItemNo);

  // ---- styles, code pages, direction, visibility ----
  int GetActualStyle(TCustomRVItemInfo* Item);
  int GetActualTextStyle(TCustomRVItemInfo* Item);
  int GetActualStyleEx(int StyleNo, int ParaNo) const;
  int GetStyleFromStyleTemplate(int StyleNo, int ParaNo) const;
  int GetFirstTextStyleNo(bool OnlyWithEmptyTags);
  int GetFirstParaStyleNo() const { return ItemCount() == 0 ? 0 : GetItem(0)->ParaNo; }
  int GetOrAddTextStyle(const TFontInfo& TextStyle);
  int GetOrAddParaStyle(const TParaInfo& ParaStyle);
  void DeleteUnusedStyles(bool TextStyles, bool ParaStyles, bool ListStyles);
  void MarkStylesInUse(TRVDeleteUnusedStylesData& Data);
  void DeleteMarkedStyles(TRVDeleteUnusedStylesData& Data);
  void ChangeParagraphStyles(const std::vector<int>* ParaMapList, const std::vector<int>* NewIndices,
                             std::vector<int>* OldIndices, int& Index);
  void ChangeTextStyles(const std::vector<int>* TextMapList, const std::vector<int>* NewIndices,
                        std::vector<int>* OldIndices, int& Index);
  // Every item's measures into NewUnits (when ConvertItems), sub-documents included.
  void ConvertToDifferentUnits(TRVStyleUnits OldUnits, TRVStyleUnits NewUnits, bool ConvertItems);
  TRVCodePage GetDefaultCodePage() const;
  TRVCodePage GetStyleCodePage(int StyleNo) const;
  TRVCodePage GetCodePageByCharset(int Charset) const;
  TRVCodePage GetItemCodePage(int ItemNo) { return GetStyleCodePage(GetActualStyle(GetItem(ItemNo))); }
  bool IsSymbolCharset(int ItemNo);
  unsigned GetStyleLocale(int StyleNo) const;
  TRVBiDiMode GetParaBiDiMode(int ParaNo) const;
  TRVBiDiMode GetItemBiDiMode(int ItemNo);
  void GetItemBiDiModeEx(int ItemNo, TRVBiDiMode& Start, TRVBiDiMode& Ending);
  bool IsHiddenItem(int ItemNo);
  // Word delimiters: a tab or one of GetDelimiters. Index counts from 1; false outside S.
  bool IsDelimiterW(char16_t Ch) const;
  bool IsDelimiterAt(StringView S, int Index) const;
  bool IsHiddenParaEnd(int FirstItemNo);
  // Item and tag properties. GetTextInfo raises EVuzuDedeError for a non-text item.
  void GetTextInfo(int ItemNo, String& AText, TRVTag& ATag) const;
  void GetBreakInfo(int ItemNo, TRVStyleLength& AWidth, TRVBreakStyle& AStyle, TColor& AColor, TRVTag& ATag) const;
  void SetBreakInfo(int ItemNo, TRVStyleLength AWidth, TRVBreakStyle AStyle, TColor AColor, const TRVTag& ATag);
  // A bullet's name, image and tag; the setters keep its image list. They
  // raise EVuzuDedeError for an item of another kind (a hotspot is a bullet).
  void GetBulletInfo(int ItemNo, String& AName, int& AImageIndex, const TRVImageList*& AImageList, TRVTag& ATag) const;
  void SetBulletInfo(int ItemNo, const String& AName, int AImageIndex, const TRVTag& ATag);
  void GetHotspotInfo(int ItemNo, String& AName, int& AImageIndex, int& AHotImageIndex,
                      const TRVImageList*& AImageList, TRVTag& ATag) const;
  void SetHotspotInfo(int ItemNo, const String& AName, int AImageIndex, int AHotImageIndex, const TRVTag& ATag);
  const TRVTag& GetItemTag(int ItemNo) const { return GetItem(ItemNo)->Tag; }
  void SetItemTag(int ItemNo, const TRVTag& ATag);
  bool SetItemExtraIntProperty(int ItemNo, TRVExtraItemProperty Prop, int Value) { return SetItemExtraIntPropertyEx(ItemNo, Prop, Value); }
  bool GetItemExtraIntProperty(int ItemNo, TRVExtraItemProperty Prop, int& Value) const { return GetItemExtraIntPropertyEx(ItemNo, Prop, Value); }
  bool SetItemExtraStrProperty(int ItemNo, TRVExtraItemStrProperty Prop, const String& Value) { return GetItem(ItemNo)->SetExtraStrProperty(Prop, Value); }
  bool GetItemExtraStrProperty(int ItemNo, TRVExtraItemStrProperty Prop, String& Value) const { return GetItem(ItemNo)->GetExtraStrProperty(Prop, Value); }
  bool SetItemExtraIntPropertyEx(int ItemNo, int Prop, int Value) { return GetItem(ItemNo)->SetExtraIntPropertyEx(Prop, Value); }
  bool GetItemExtraIntPropertyEx(int ItemNo, int Prop, int& Value) const { return GetItem(ItemNo)->GetExtraIntPropertyEx(Prop, Value); }
  bool SetItemExtraStrPropertyEx(int ItemNo, int Prop, const String& Value) { return GetItem(ItemNo)->SetExtraStrPropertyEx(Prop, Value); }
  bool GetItemExtraStrPropertyEx(int ItemNo, int Prop, String& Value) const { return GetItem(ItemNo)->GetExtraStrPropertyEx(Prop, Value); }

  // ---- document-wide lists of special items (held by the root) ----
  // Items that answer rvbpIsPrintField (page number, page count), in the order registered.
  using TRVPrintFieldList = std::vector<TCustomRVItemInfo*>;
  virtual TRVPrintFieldList* GetPrintFieldList(bool AllowCreate);
  void AddPrintFieldInList(int ItemNo);
  void DeletePrintFieldFromList(TCustomRVItemInfo* Item);
  void DoOnAddSpecialItem(int ItemNo) { AddPrintFieldInList(ItemNo); }
  void DoOnDeleteSpecialItem(TCustomRVItemInfo* Item, bool Clearing);

  // ---- enumeration through sub-documents ----
  using TRVEnumItemsProc = std::function<void(TCustomRVData* RVData, int ItemNo, bool& ContinueEnum)>;
  bool EnumItems(const TRVEnumItemsProc& Proc);
  using TRVEnumItemsExProc = std::function<void(TCustomRVData* RVData, int& ItemNo, bool& GoInsideItem,
                                                bool& ContinueEnum, bool& ItemDeleted)>;
  bool EnumItemsEx(const TRVEnumItemsExProc& Proc, int FirstItemNo = 0);

protected:
  void CheckItemIndex(int Index) const;
  // The item list is another document's: it is neither cleared nor freed here.
  bool BorrowsItems() const { return FItems != FOwnItems.get(); }

private:
  void PrepareItemForAdd(TCustomRVItemInfo* Item);
  void AttachPendingCheckpoint(TCustomRVItemInfo* Item);
  void TakeTemplateCheckpoint(TCustomRVItemInfo* Item);
  void AppendToList(const String& Text, TCustomRVItemInfo* Item);
  void DestroyItem(TCustomRVItemInfo* Item, bool Clearing);
  // CanJoinItems on the items' emptiness (a run being joined has no text yet).
  bool CanJoinItemsEx(TCustomRVItemInfo* Item1, TCustomRVItemInfo* Item2, bool Empty1, bool Empty2,
                      bool IgnoreSameAsPrev, bool AllowNonText, bool IgnoreTags);
  void UnlinkCheckpoint(TRVCPInfo* Cp);
  bool DoEnumItems(const TRVEnumItemsProc& Proc, bool& ContinueEnum);
  void DoEnumItemsEx(const TRVEnumItemsExProc& Proc, int FirstItemNo, bool& ContinueEnum);
  int ResolveTextStyle(TCustomRVItemInfo* Item, int StoredStyle, bool WriteBack);

  std::unique_ptr<TRVItemList> FOwnItems;
  TRVItemList* FItems;
  bool FAllowNewPara = true;
  TRVCPInfo* FFirstCP = nullptr;
  TRVCPInfo* FLastCP = nullptr;
  TRVCPInfo* FNotAddedCP = nullptr;
  int FCPCount = 0;
  int FFirstParaListNo = -1;
  int FFirstParaLevel = -1;
  std::unique_ptr<TRVPrintFieldList> FPrintFieldList;  // the root's
};

// The document of a hidden editor: a root document when its flags hold rvflRoot.
// It owns the root properties and events and answers them only while a root.
class TRVEditRVData : public TCustomRVData {
public:
  explicit TRVEditRVData(TRVRootOwner* Owner);
  ~TRVEditRVData() override;
  TRVDataRootProperties* GetRootProperties() override;
  TRVDataRootEvents* GetRootEvents() override;
  TRVDocObjectCollection* GetDocObjects() override;
  // A root also empties its document properties.
  void Clear() override;
  TRVFlags GetFlags() const override { return FFlags; }
  void SetFlags(TRVFlags Value) override { FFlags = Value; }
  TRVStyle* GetRVStyle() const override;
  TRVOptions GetOptions() const override;
  TRVBiDiMode GetBiDiMode() const override;
  TColor GetColor() const override;
  int GetPixelsPerInch() const override;
  const String& GetDelimiters() const override;
  void ItemAction(TRVItemAction Action, TCustomRVItemInfo* Item, const String& Text, TCustomRVData* RVData) override;
  void AfterAddStyle() override;
  TRVRootOwner* Owner() const { return FOwner; }

private:
  TRVRootOwner* FOwner;
  TRVFlags FFlags = rvflRoot;
  std::unique_ptr<TRVDataRootProperties> FRootProperties;
  std::unique_ptr<TRVDataRootEvents> FRootEvents;
  TRVDocObjectCollection FDocObjects;
};

class TRVItemFormattedData;

// The sub-documents an item owns (table rows hold their cells in one); the
// flags are those of every document in it.
class TRVDataList {
public:
  // The argument is not kept: the parent is what GetParentRVData answers.
  explicit TRVDataList(TCustomRVData* AParentRVData);
  virtual ~TRVDataList();
  TRVDataList(const TRVDataList&) = delete;
  TRVDataList& operator=(const TRVDataList&) = delete;

  TRVFlags Flags;
  // None here; the table row answers the container of its table.
  virtual TCustomRVData* GetParentRVData() const { return nullptr; }

  void Add(std::unique_ptr<TRVItemFormattedData> Data);
  int Count() const { return static_cast<int>(FItems.size()); }
  TRVItemFormattedData* Items(int Index) const { return FItems.at(static_cast<std::size_t>(Index)).get(); }

protected:
  // A table row keeps null at the positions its spans cover.
  std::vector<std::unique_ptr<TRVItemFormattedData>> FItems;
};

// A formatted sub-document owned by an item through a data list: its parent
// and flags are the list's.
class TRVItemFormattedData : public TCustomRVData {
public:
  explicit TRVItemFormattedData(TRVDataList* AList) : FList(AList) {}
  TCustomRVData* GetParentData() const override;
  TCustomRVData* GetAbsoluteParentData() const override { return GetParentData(); }
  TCustomRVData* GetRootData() override;
  TCustomRVData* GetAbsoluteRootData() override;
  TRVFlags GetFlags() const override { return FList ? FList->Flags : 0; }
  // Raises EVuzuDedeError: the flags belong to the list.
  void SetFlags(TRVFlags Value) override;
  TRVDataList* List() const { return FList; }

protected:
  // A cell moved to another row.
  void SetList(TRVDataList* AList) { FList = AList; }

private:
  TRVDataList* FList;
};

// Item kinds that hold sub-documents answer them here (tables, notes...).
class TRVSubDocumentsItem {
public:
  virtual ~TRVSubDocumentsItem() = default;
  virtual int SubRVDataCount() const = 0;
  virtual TCustomRVData* SubRVData(int Index) const = 0;
};

}  // namespace richtext
