#include "richtext/CRVData.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "richtext/RVBulletItem.h"
#include "richtext/RVStyleTemplate.h"
#include "richtext/RVUni.h"

namespace richtext {

namespace {

String NumText(int v)
{
  const std::string s = std::to_string(v);
  return String(s.begin(), s.end());
}

bool IsFullWidth(const TCustomRVItemInfo* Item) { return Item->GetBoolValue(rvbpFullWidth); }

std::atomic<TRVBeepHandler> BeepHandler{nullptr};

}  // namespace

TRVBeepHandler SetRVBeepHandler(TRVBeepHandler Handler) { return BeepHandler.exchange(Handler); }

TCustomRVData::TCustomRVData() : FOwnItems(std::make_unique<TRVItemList>()), FItems(FOwnItems.get()) {}

TCustomRVData::~TCustomRVData()
{
  // Clear is virtual; the base part frees what the base owns.
  TCustomRVData::Clear();
}

// ---------------------------------------------------------------- relations

int TCustomRVData::GetParentInfo(std::unique_ptr<TRVStoreSubRVData>& Location) const
{
  Location.reset();
  return -1;
}

TRVStyle* TCustomRVData::GetRVStyle() const
{
  TCustomRVData* parent = GetParentData();
  return parent ? parent->GetRVStyle() : nullptr;
}

const String& RVDefaultDelimiters()
{
  static const String delimiters =
      u" .;,:(){}\"/\\<>!?[]\u2018\u2019\u201C\u201D-+*=\u00A0\u201E\u00AB\u00BB\u2026\u200B\u2002\u2003\u2005";
  return delimiters;
}

const String& TCustomRVData::GetDelimiters() const
{
  TCustomRVData* self = const_cast<TCustomRVData*>(this);
  TCustomRVData* root = self->GetRootData();
  return root != self ? root->GetDelimiters() : RVDefaultDelimiters();
}

TRVDataRootProperties* TCustomRVData::GetRootProperties()
{
  TCustomRVData* root = GetAbsoluteRootData();
  return root != this ? root->GetRootProperties() : nullptr;
}

TRVDataRootEvents* TCustomRVData::GetRootEvents()
{
  TCustomRVData* root = GetAbsoluteRootData();
  return root != this ? root->GetRootEvents() : nullptr;
}

String TCustomRVData::GetNoteText() const
{
  if (const TCustomRVData* parent = GetAbsoluteParentData()) return parent->GetNoteText();
  const TRVDataRootProperties* props = const_cast<TCustomRVData*>(this)->GetRootProperties();
  return props ? props->NoteText : String(u"?");
}

bool TCustomRVData::IsDelimiterW(char16_t Ch) const
{
  return Ch == u'\t' || GetDelimiters().find(Ch) != String::npos;
}

bool TCustomRVData::IsDelimiterAt(StringView S, int Index) const
{
  return Index >= 1 && static_cast<std::size_t>(Index) <= S.size() && IsDelimiterW(S[static_cast<std::size_t>(Index) - 1]);
}

TRVOptions TCustomRVData::GetOptions() const
{
  TCustomRVData* self = const_cast<TCustomRVData*>(this);
  TCustomRVData* root = self->GetRootData();
  return root != self ? root->GetOptions() : 0;
}

TRVBiDiMode TCustomRVData::GetBiDiMode() const
{
  TCustomRVData* self = const_cast<TCustomRVData*>(this);
  TCustomRVData* root = self->GetRootData();
  return root != self ? root->GetBiDiMode() : rvbdUnspecified;
}

int TCustomRVData::GetPixelsPerInch() const
{
  TCustomRVData* self = const_cast<TCustomRVData*>(this);
  TCustomRVData* root = self->GetAbsoluteRootData();
  return root != self ? root->GetPixelsPerInch() : 96;
}

void TCustomRVData::ItemAction(TRVItemAction Action, TCustomRVItemInfo* Item, const String& Text, TCustomRVData* RVData)
{
  TCustomRVData* root = GetAbsoluteRootData();
  if (root != this) root->ItemAction(Action, Item, Text, RVData);
}

void TCustomRVData::Beep() const
{
  const TRVStyle* sheet = GetRVStyle();
  if (!sheet || !sheet->UseSound()) return;
  if (const TRVBeepHandler handler = BeepHandler.load()) handler();
}

void TCustomRVData::AfterAddStyle()
{
  TCustomRVData* root = GetAbsoluteRootData();
  if (root != this) root->AfterAddStyle();
}

void TCustomRVData::ModifyStyleNoByTemplate(TCustomRVItemInfo* Item, int NewStyleNo)
{
  if (Item->StyleNo >= 0) Item->StyleNo = NewStyleNo;
  else Item->SetAssociatedTextStyleNo(NewStyleNo);
}

// ---------------------------------------------------------------- item access

std::string TCustomRVData::GetItemTextA(int ItemNo)
{
  const TRVCodePage cp = GetItemCodePage(ItemNo);
  return UnicodeToAnsiCP(cp, GetItemTextW(ItemNo));
}

void TCustomRVData::SetItemTextA(int ItemNo, std::string_view S)
{
  SetItemTextW(ItemNo, AnsiToUnicodeCP(GetItemCodePage(ItemNo), S));
}

bool TCustomRVData::IsWideEmptyTextItem(int ItemNo)
{
  TCustomRVItemInfo* item = GetItem(ItemNo);
  if (item->StyleNo < 0 || !item->ItemText.empty()) return false;
  const TRVStyle* st = GetRVStyle();
  return st && st->TextStyles().Items(GetActualStyle(item)).EmptyWidth > 0;
}

int TCustomRVData::GetItemLength(int ItemNo)
{
  if (GetItem(ItemNo)->StyleNo < 0 || IsWideEmptyTextItem(ItemNo)) return 1;
  return static_cast<int>(GetItemTextW(ItemNo).size());
}

int TCustomRVData::GetItemTextLength(int ItemNo) const
{
  return GetItem(ItemNo)->StyleNo < 0 ? 1 : static_cast<int>(GetItemTextW(ItemNo).size());
}

int TCustomRVData::GetOffsBeforeItem(int ItemNo) const { return GetItem(ItemNo)->StyleNo >= 0 ? 1 : 0; }

int TCustomRVData::GetOffsAfterItem(int ItemNo)
{
  if (GetItem(ItemNo)->StyleNo < 0) return 1;
  if (IsWideEmptyTextItem(ItemNo)) return 2;
  return static_cast<int>(GetItemTextW(ItemNo).size()) + 1;
}

bool TCustomRVData::IsEmpty() const
{
  return ItemCount() == 0 || (ItemCount() == 1 && GetItem(0)->StyleNo >= 0 && GetItem(0)->ItemText.empty());
}

bool TCustomRVData::GetSaveRange(int& StartItemNo, int& StartOffs, int& EndItemNo, int& EndOffs)
{
  StartItemNo = 0;
  EndItemNo = ItemCount() - 1;
  if (EndItemNo < 0) {
    StartOffs = EndOffs = 0;
    return false;
  }
  StartOffs = GetOffsBeforeItem(0);
  EndOffs = GetOffsAfterItem(EndItemNo);
  return true;
}

// ---------------------------------------------------------------- building

void TCustomRVData::PrepareItemForAdd(TCustomRVItemInfo* Item)
{
  TCustomRVItemInfo* last = FItems->Last();
  if (Item->ParaNo == -1 && last && !IsFullWidth(last)) {
    Item->ItemOptions |= rvioSameAsPrev;
    Item->ParaNo = last->ParaNo;
    return;
  }
  // No list marker ends its line: an empty text item continues it.
  if (last && last->StyleNo == rvsListMarker) {
    AddNLW(String(), 0, -1, String(), true);
    last = FItems->Last();
  }
  Item->ItemOptions = static_cast<TRVItemOptions>(Item->ItemOptions & ~rvioSameAsPrev);
  const bool br = (Item->BR() || !FAllowNewPara) && !IsFullWidth(Item) && last != nullptr;
  if (br) Item->ItemOptions |= rvioBR;
  else Item->ItemOptions = static_cast<TRVItemOptions>(Item->ItemOptions & ~rvioBR);
  if (Item->ParaNo == -1) Item->ParaNo = 0;
}

void TCustomRVData::TakeTemplateCheckpoint(TCustomRVItemInfo* Item)
{
  // A checkpoint that arrives with the item is a template for a new one of ours.
  if (!Item->Checkpoint) return;
  std::unique_ptr<TRVCPInfo> templ(Item->Checkpoint);
  Item->Checkpoint = nullptr;
  AddCheckpoint(templ->Name, templ->RaiseEvent, templ->Tag);
}

void TCustomRVData::AttachPendingCheckpoint(TCustomRVItemInfo* Item)
{
  if (!FNotAddedCP) return;
  TRVCPInfo* cp = FNotAddedCP;
  cp->Prev = FLastCP;
  cp->Next = nullptr;
  if (FLastCP) FLastCP->Next = cp;
  else FFirstCP = cp;
  FLastCP = cp;
  cp->ItemInfo = Item;
  cp->ItemNo = ItemCount();  // the number the item is about to get
  Item->Checkpoint = cp;
  FNotAddedCP = nullptr;
}

void TCustomRVData::AppendToList(const String& Text, TCustomRVItemInfo* Item)
{
  Item->UpdatePaletteInfo();
  String text = Text;
  Item->Inserting(this, text, !(State & rvstClearing));
  FItems->AddObject(text, Item);
  Item->Inserted(this, ItemCount() - 1);
}

void TCustomRVData::DoAddItem(const String& Text, TCustomRVItemInfo* Item)
{
  PrepareItemForAdd(Item);
  TakeTemplateCheckpoint(Item);
  AttachPendingCheckpoint(Item);
  AppendToList(Text, Item);
}

void TCustomRVData::AddItemAsIs(const String& Text, TCustomRVItemInfo* Item)
{
  TakeTemplateCheckpoint(Item);
  AttachPendingCheckpoint(Item);
  AppendToList(Text, Item);
}

void TCustomRVData::AddItem(const String& Text, TCustomRVItemInfo* Item)
{
  DoAddItem(Text, Item);
  AddPrintFieldInList(ItemCount() - 1);
}

void TCustomRVData::AddNLW(const String& S, int StyleNo, int ParaNo, const TRVTag& Tag, bool ProcessTabs)
{
  TCustomRVItemInfo* item = TextItemClass()(this);
  item->StyleNo = StyleNo < 0 ? RV_DEFAULT_STYLE_NO : StyleNo;
  item->ParaNo = ParaNo;
  item->Tag = Tag;
  String text = S;
  if (ProcessTabs && StyleNo >= 0) text = ReplaceTabs(text);
  AddItem(text, item);
}

void TCustomRVData::AddNLA(std::string_view S, int StyleNo, int ParaNo, const TRVTag& Tag)
{
  TRVCodePage cp = 0;
  if (GetRVStyle()) {
    if (StyleNo < 0) StyleNo = RV_DEFAULT_STYLE_NO;
    cp = GetStyleCodePage(GetActualStyleEx(StyleNo, ParaNo));
  }
  AddNLW(AnsiToUnicodeCP(cp, S), StyleNo, ParaNo, Tag, true);
}

void TCustomRVData::AddTextNLA(std::string_view S, int StyleNo, int FirstParaNo, int OtherParaNo,
                               bool AsSingleParagraph, const TRVTag& Tag, TRVCodePage CodePage)
{
  if (CodePage == 0) CodePage = GetDefaultCodePage();
  AddTextNLW(AnsiToUnicodeCP(CodePage, S), StyleNo, FirstParaNo, OtherParaNo, AsSingleParagraph, Tag);
}

void TCustomRVData::AddTextNLW(const String& Str, int StyleNo, int FirstParaNo, int OtherParaNo,
                               bool DefAsSingleParagraph, const TRVTag& Tag)
{
  if (Str.empty()) {
    if (FirstParaNo != -1) AddNLW(String(), StyleNo, FirstParaNo, String(), true);
    return;
  }
  const bool savedAllowNewPara = FAllowNewPara;
  const TRVStyle* st = GetRVStyle();
  const bool tabItems = st && st->SpacesInTab() < 1;
  std::size_t segStart = 0;
  int paraNo = FirstParaNo;
  bool newLinePending = FirstParaNo >= 0;
  bool pageBreakPending = false;
  char16_t skip = 0;
  bool haveSkip = false;
  String text = Str;  // a private copy: NUL becomes "?" in it

  const auto flush = [&](std::size_t pos, bool forced) {
    if (pos == segStart) {
      if (!(forced && newLinePending)) return;
    }
    AddNLW(text.substr(segStart, pos - segStart), StyleNo, (newLinePending || pageBreakPending) ? paraNo : -1, Tag, true);
    newLinePending = false;
    if (pageBreakPending) {
      SetPageBreaksBeforeItems(ItemCount() - 1, true);
      pageBreakPending = false;
    }
  };
  const auto lineBreak = [&](std::size_t pos) {
    paraNo = OtherParaNo;
    newLinePending = true;
    segStart = pos + 1;
  };

  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (haveSkip) {
      haveSkip = false;
      if (c == skip) {
        segStart = i + 1;
        continue;
      }
    }
    switch (c) {
      case u'\r':
      case u'\n':
        flush(i, true);
        FAllowNewPara = !DefAsSingleParagraph;
        skip = c == u'\r' ? u'\n' : u'\r';
        haveSkip = true;
        lineBreak(i);
        break;
      case 11:
      case 0x2028:
        flush(i, true);
        FAllowNewPara = false;
        lineBreak(i);
        break;
      case 0x2029:
        flush(i, true);
        FAllowNewPara = true;
        lineBreak(i);
        break;
      case 12:
        flush(i, true);
        pageBreakPending = CanHavePageBreaks();
        lineBreak(i);
        break;
      case u'\t':
        if (tabItems) {
          flush(i, false);
          auto* tab = new TRVTabItemInfo(this);
          tab->SetAssociatedTextStyleNo(StyleNo);
          tab->ParaNo = newLinePending ? paraNo : -1;
          AddItem(String(), tab);
          newLinePending = false;
          FAllowNewPara = !DefAsSingleParagraph;
          segStart = i + 1;
        }
        break;
      case 0:
        text[i] = u'?';
        break;
      default:
        break;
    }
  }
  flush(text.size(), true);
  FAllowNewPara = savedAllowNewPara;
}

void TCustomRVData::AddTab(int TextStyleNo, int ParaNo)
{
  auto* tab = new TRVTabItemInfo(this);
  tab->SetAssociatedTextStyleNo(TextStyleNo);
  tab->ParaNo = ParaNo;
  if (ParaNo == -1) tab->ItemOptions |= rvioSameAsPrev;
  DoAddItem(String(), tab);
}

void TCustomRVData::AddBreak(TRVStyleLength Width, TRVBreakStyle Style, TColor Color, const TRVTag& Tag)
{
  if (Width == 0) Width = GetRVStyle() ? GetRVStyle()->StandardPixelsToUnits(1) : 1;
  auto* br = new TRVBreakItemInfo(this, Width, Style, Color);
  br->ItemOptions = static_cast<TRVItemOptions>(br->ItemOptions & ~rvioSameAsPrev);
  br->ParaNo = 0;
  br->Tag = Tag;
  DoAddItem(String(), br);
}

void TCustomRVData::AddBullet(const String& Name, int ImageIndex, const TRVImageList* ImageList, int ParaNo,
                              TRVVAlign VAlign, const TRVTag& Tag)
{
  auto* bullet = new TRVBulletItemInfo(this, ImageIndex, ImageList, VAlign);
  bullet->ParaNo = ParaNo;
  bullet->Tag = Tag;
  DoAddItem(Name, bullet);
}

void TCustomRVData::AddHotspot(const String& Name, int ImageIndex, int HotImageIndex, const TRVImageList* ImageList,
                               int ParaNo, TRVVAlign VAlign, const TRVTag& Tag)
{
  auto* hotspot = new TRVHotspotItemInfo(this, ImageIndex, HotImageIndex, ImageList, VAlign);
  hotspot->ParaNo = ParaNo;
  hotspot->Tag = Tag;
  DoAddItem(Name, hotspot);
}

void TCustomRVData::AppendFrom(TCustomRVData& Source)
{
  for (int i = 0; i < Source.ItemCount(); ++i) {
    TCustomRVItemInfo* src = Source.GetItem(i);
    TCustomRVItemInfo* copy = src->DuplicateFor(this, true);
    if (!copy->GetBoolValue(rvbpValid)) {
      if (copy->Checkpoint) delete copy->Checkpoint;
      delete copy;
      continue;
    }
    if (copy->SameAsPrev()) copy->ParaNo = -1;
    AddItem(src->ItemText, copy);
    DoOnAddSpecialItem(ItemCount() - 1);
  }
}

void TCustomRVData::DrainFrom(TCustomRVData* Victim)
{
  if (!Victim || Victim == this) return;
  for (int i = 0; i < Victim->ItemCount(); ++i) {
    TCustomRVItemInfo* item = Victim->GetItem(i);
    if (item->SameAsPrev()) item->ParaNo = -1;
    // The chain checkpoint becomes a template for one of ours.
    if (item->Checkpoint) {
      TRVCPInfo* cp = item->Checkpoint;
      item->Checkpoint = cp->CreateCopy();
      delete cp;
    }
    const String text = item->ItemText;
    AddItem(text, item);
  }
  if (Victim->FNotAddedCP) {
    if (FNotAddedCP) {
      delete Victim->FNotAddedCP;
    } else {
      FNotAddedCP = Victim->FNotAddedCP;
      ++FCPCount;
    }
  }
  Victim->FNotAddedCP = nullptr;
  Victim->FItems->Clear();
  Victim->FFirstCP = Victim->FLastCP = nullptr;
  Victim->FCPCount = 0;
  const TRVStates saved = Victim->State;
  Victim->State |= rvstPreserveSoftPageBreaks;
  Victim->Clear();
  Victim->State = saved;
}

std::vector<std::unique_ptr<TCustomRVItemInfo>> TCustomRVData::ReleaseItems()
{
  std::vector<std::unique_ptr<TCustomRVItemInfo>> items;
  if (SharesItems() || BorrowsItems()) return items;
  for (int i = 0; i < ItemCount(); ++i) {
    TCustomRVItemInfo* item = GetItem(i);
    if (item->Checkpoint) item->Checkpoint->Next = item->Checkpoint->Prev = nullptr;
    items.emplace_back(item);
  }
  FItems->Clear();
  FFirstCP = FLastCP = nullptr;
  FCPCount = FNotAddedCP ? 1 : 0;
  return items;
}

void TCustomRVData::ShareItemsFrom(TCustomRVData& Source)
{
  if (!SharesItems()) return;
  Clear();
  FItems = Source.FItems;
}

bool TCustomRVData::InsertFirstRVFItem(int& Index, String& S, TCustomRVItemInfo*& Item, bool, bool& FullReformat,
                                       int& NewListNo)
{
  FullReformat = false;
  NewListNo = -1;
  Item->Inserting(this, S, true);
  FItems->InsertObject(Index, S, Item);
  Item->Inserted(this, Index);
  DoOnAddSpecialItem(Index);
  return true;
}

void TCustomRVData::Inserting(TCustomRVData* RVData, bool Safe)
{
  for (int i = 0; i < ItemCount(); ++i) {
    TCustomRVItemInfo* item = GetItem(i);
    String text = item->ItemText;
    item->Inserting(RVData, text, Safe);
    item->ItemText = text;
  }
}

void TCustomRVData::Inserted(TCustomRVData* RVData)
{
  for (int i = 0; i < ItemCount(); ++i) GetItem(i)->Inserted(RVData, i);
}

int TCustomRVData::NextItemCharIndex(const String& S, int Index)
{
  if (Index < 1) return 1;
  return static_cast<int>(NextCharIndex(S, static_cast<std::size_t>(Index - 1))) + 1;
}

int TCustomRVData::PrevItemCharIndex(const String& S, int Index)
{
  if (Index <= 1) return 1;
  return static_cast<int>(PrevCharIndex(S, static_cast<std::size_t>(Index - 1))) + 1;
}

int TCustomRVData::GetAbsoluteRootItemNo(int ItemNo)
{
  TCustomRVData* d = this;
  for (TCustomRVData* parent = d->GetAbsoluteParentData(); parent; parent = d->GetAbsoluteParentData()) {
    std::unique_ptr<TRVStoreSubRVData> location;
    ItemNo = d->GetParentInfo(location);
    d = parent;
  }
  return ItemNo;
}

// ---------------------------------------------------------------- removing

void TCustomRVData::Clear()
{
  const bool wasClearing = State & rvstClearing;
  State |= rvstClearing;
  State &= ~(rvstFirstParaAborted | rvstLastParaAborted);
  FFirstParaListNo = FFirstParaLevel = -1;
  if (!SharesItems() && !BorrowsItems()) {
    try {
      for (int i = 0; i < ItemCount(); ++i) FreeItem(i, true);
    } catch (...) {
      // Freeing stops; the list is emptied all the same.
    }
    FItems->Clear();
  }
  FreeCheckpoint(FNotAddedCP, false, true);
  FFirstCP = FLastCP = nullptr;
  FCPCount = 0;
  if (FPrintFieldList) FPrintFieldList->clear();
  if (!wasClearing) State &= ~rvstClearing;
}

void TCustomRVData::DeleteItems(int FirstItemNo, int Count)
{
  if (SharesItems() || BorrowsItems() || FirstItemNo < 0 || FirstItemNo >= ItemCount() || Count <= 0) return;
  Count = std::min(Count, ItemCount() - FirstItemNo);
  for (int i = FirstItemNo; i < FirstItemNo + Count; ++i) FreeItem(i, false);
  FItems->DeleteRange(FirstItemNo, Count);
}

void TCustomRVData::ReplaceItem(int ItemNo, TCustomRVItemInfo* Item)
{
  FreeItem(ItemNo, false);
  FItems->SetObject(ItemNo, Item);
}

void TCustomRVData::FreeItem(int ItemNo, bool Clearing)
{
  TCustomRVItemInfo* item = GetItem(ItemNo);
  if (!item) return;
  ItemAction(rviaDestroying, item, item->ItemText, this);
  DestroyItem(item, Clearing);
  FItems->SetObject(ItemNo, nullptr);
}

void TCustomRVData::DestroyItem(TCustomRVItemInfo* Item, bool Clearing)
{
  if (!Item) return;
  DoOnDeleteSpecialItem(Item, Clearing);
  FreeCheckpoint(Item->Checkpoint, true, true);
  delete Item;
}

void TCustomRVData::DeleteSection(const String& CpName)
{
  if (SharesItems()) return;
  TRVCPInfo* cp = FFirstCP;
  while (cp && cp->Name != CpName) cp = cp->Next;
  if (!cp) return;
  const int first = GetItemNo(cp->ItemInfo);
  if (first < 0) return;
  TRVCPInfo* next = cp->Next;
  while (next && next->Name.empty()) next = next->Next;
  const int last = next ? GetItemNo(next->ItemInfo) - 1 : ItemCount() - 1;
  DeleteItems(first, last - first + 1);
}

// ---------------------------------------------------------------- paragraphs

bool TCustomRVData::IsLineEnd(int ItemNo) const
{
  return ItemNo == ItemCount() - 1 || !GetItem(ItemNo + 1)->SameAsPrev();
}

bool TCustomRVData::IsParaStart(int ItemNo) const
{
  return !(GetItem(ItemNo)->ItemOptions & (rvioSameAsPrev | rvioBR));
}

int TCustomRVData::GetFirstParaItem(int ItemNo) const
{
  while (ItemNo > 0 && !IsParaStart(ItemNo)) --ItemNo;
  return ItemNo;
}

int TCustomRVData::GetFirstParaSectionItem(int ItemNo) const
{
  while (ItemNo > 0 && !IsFromNewLine(ItemNo)) --ItemNo;
  return ItemNo;
}

void TCustomRVData::ExpandToPara(int ItemNo1, int ItemNo2, int& FirstItemNo, int& LastItemNo) const
{
  FirstItemNo = GetFirstParaItem(std::max(ItemNo1, 0));
  LastItemNo = ItemNo2 + 1;
  while (LastItemNo < ItemCount() && !IsParaStart(LastItemNo)) ++LastItemNo;
  --LastItemNo;
}

void TCustomRVData::ExpandToParaSection(int ItemNo1, int ItemNo2, int& FirstItemNo, int& LastItemNo) const
{
  FirstItemNo = GetFirstParaSectionItem(std::max(ItemNo1, 0));
  LastItemNo = ItemNo2 + 1;
  while (LastItemNo < ItemCount() && !IsFromNewLine(LastItemNo)) ++LastItemNo;
  --LastItemNo;
}

void TCustomRVData::AdjustInItemsRange(int& ItemNo) const
{
  ItemNo = std::max(std::min(ItemNo, ItemCount() - 1), 0);
}

void TCustomRVData::CheckItemIndex(int Index) const
{
  if (Index < 0 || Index >= ItemCount()) throw EVuzuDedeError(u"Item index is out of bounds");
}

bool TCustomRVData::GetPageBreaksBeforeItems(int Index) const
{
  CheckItemIndex(Index);
  return GetItem(Index)->PageBreakBefore();
}

void TCustomRVData::SetPageBreaksBeforeItems(int Index, bool Value)
{
  CheckItemIndex(Index);
  // A paragraph's break goes on its list marker.
  if (Index > 0 && GetItem(Index - 1)->StyleNo == rvsListMarker) --Index;
  GetItem(Index)->SetPageBreakBefore(Value);
}

bool TCustomRVData::GetClearLeft(int Index) const
{
  CheckItemIndex(Index);
  return GetItem(Index)->ClearLeft();
}

void TCustomRVData::SetClearLeft(int Index, bool Value)
{
  CheckItemIndex(Index);
  GetItem(Index)->SetClearLeft(Value);
}

bool TCustomRVData::GetClearRight(int Index) const
{
  CheckItemIndex(Index);
  return GetItem(Index)->ClearRight();
}

void TCustomRVData::SetClearRight(int Index, bool Value)
{
  CheckItemIndex(Index);
  GetItem(Index)->SetClearRight(Value);
}

void TCustomRVData::SetGrouped(int ItemNo, bool Grouped)
{
  TCustomRVItemInfo* item = GetItem(ItemNo);
  if (Grouped) item->ItemOptions |= rvioGroupWithNext;
  else item->ItemOptions = static_cast<TRVItemOptions>(item->ItemOptions & ~rvioGroupWithNext);
}

void TCustomRVData::SetParagraphStyleToAll(int ParaNo)
{
  for (int i = 0; i < ItemCount(); ++i)
    if (GetItem(i)->StyleNo != rvsBreak) GetItem(i)->ParaNo = ParaNo;
}

void TCustomRVData::PropagateParaNo(int ItemNo)
{
  if (ItemCount() == 0) return;
  ItemNo = std::min(ItemNo, ItemCount() - 1);
  const int first = GetFirstParaItem(ItemNo);
  const int paraNo = GetItem(first)->ParaNo;
  for (int i = first + 1; i < ItemCount() && !IsParaStart(i); ++i) GetItem(i)->ParaNo = paraNo;
}

// ---------------------------------------------------------------- rotation, positions

bool TCustomRVData::IsVerticalText() const
{
  const TRVRotation r = GetRotation();
  return r == rvrot90 || r == rvrot270;
}

TRVRotation TCustomRVData::GetRealRotation(bool FromAbsRoot) const
{
  if (!FromAbsRoot && GetParentData()) return GetRotation();
  int sum = 0;
  // Each level adds at most 270 degrees; the reduction keeps the sum small.
  for (const TCustomRVData* d = this; d; d = d->GetAbsoluteParentData()) {
    sum += 90 * static_cast<int>(d->GetRotation());
    while (sum > 360) sum -= 360;
  }
  switch (sum) {
    case 90: return rvrot90;
    case 180: return rvrot180;
    case 270: return rvrot270;
    default: return rvrotNone;
  }
}

bool TCustomRVData::IsReallyVerticalText() const
{
  const TRVRotation r = GetRealRotation(true);
  return r == rvrot90 || r == rvrot270;
}

bool TCustomRVData::IsRotationUsed() const
{
  for (const TCustomRVData* d = this; d; d = d->GetAbsoluteParentData())
    if (d->GetRotation() != rvrotNone) return true;
  return false;
}

int TCustomRVData::ComparePositions(int ItemNo, TCustomRVData* RVData, int ItemNo2)
{
  TCustomRVData* mine = GetSourceRVData();
  std::unique_ptr<TRVStoreSubRVData> myLoc;
  bool myClimbed = false;
  for (;;) {
    // The other side climbs from its own start until it reaches this side's container.
    TCustomRVData* other = RVData->GetSourceRVData();
    int otherNo = ItemNo2;
    std::unique_ptr<TRVStoreSubRVData> otherLoc;
    bool otherClimbed = false;
    while (other && other != mine) {
      std::unique_ptr<TRVStoreSubRVData> loc;
      const int owner = other->GetParentInfo(loc);
      TCustomRVData* parent = other->GetAbsoluteParentData();
      if (!parent) { other = nullptr; break; }
      otherNo = owner;
      otherLoc = std::move(loc);
      otherClimbed = true;
      other = parent->GetSourceRVData();
    }
    if (other == mine) {
      if (ItemNo != otherNo) return ItemNo - otherNo;
      if (myClimbed && otherClimbed) return myLoc && otherLoc ? myLoc->Compare(*otherLoc) : 0;
      if (myClimbed) return 1;
      if (otherClimbed) return -1;
      return 0;
    }
    std::unique_ptr<TRVStoreSubRVData> loc;
    const int owner = mine->GetParentInfo(loc);
    TCustomRVData* parent = mine->GetAbsoluteParentData();
    if (!parent) throw EVuzuDedeError(u"Error when comparing positions in the document");
    ItemNo = owner;
    myLoc = std::move(loc);
    myClimbed = true;
    mine = parent->GetSourceRVData();
  }
}

// ---------------------------------------------------------------- checkpoints

int TCustomRVData::AddCheckpoint(const String& CpName, bool RaiseEvent, const TRVTag& Tag)
{
  if (FNotAddedCP) return FCPCount - 1;
  FNotAddedCP = new TRVCPInfo;
  FNotAddedCP->Name = CpName;
  FNotAddedCP->RaiseEvent = RaiseEvent;
  FNotAddedCP->Tag = Tag;
  return FCPCount++;
}

TRVCPInfo* TCustomRVData::GetNextCheckpoint(const TRVCPInfo* Cp) const
{
  if (!Cp) throw EVuzuDedeError(u"Parameter can't be NIL");
  if (Cp == FNotAddedCP) return nullptr;
  if (Cp->Next) return Cp->Next;
  return Cp == FLastCP ? FNotAddedCP : nullptr;
}

TRVCPInfo* TCustomRVData::GetPrevCheckpoint(const TRVCPInfo* Cp) const
{
  if (!Cp) throw EVuzuDedeError(u"Parameter can't be NIL");
  if (Cp == FNotAddedCP) return FLastCP;
  return Cp->Prev;
}

TRVCPInfo* TCustomRVData::GetCheckpointByNo(int No) const
{
  if (No < 0 || No >= FCPCount) throw EVuzuDedeError(u"Invalid checkpoint index - " + NumText(No));
  if (No == FCPCount - 1 && FNotAddedCP) return FNotAddedCP;
  TRVCPInfo* cp = FFirstCP;
  for (int i = 0; cp && i < No; ++i) cp = cp->Next;
  return cp;
}

int TCustomRVData::GetCheckpointItemNo(const TRVCPInfo* Cp) const
{
  if (!Cp) throw EVuzuDedeError(u"Parameter can't be NIL");
  if (Cp == FNotAddedCP) return -1;
  const int no = GetItemNo(Cp->ItemInfo);
  if (no < 0) throw EVuzuDedeError(u"Invalid checkpoint data");
  return no;
}

int TCustomRVData::GetCheckpointNo(const TRVCPInfo* Cp) const
{
  if (!Cp) throw EVuzuDedeError(u"Parameter can't be NIL");
  int n = 0;
  for (TRVCPInfo* c = FFirstCP; c; c = c->Next, ++n)
    if (c == Cp) return n;
  if (Cp == FNotAddedCP) return n;
  throw EVuzuDedeError(u"Invalid checkpoint data");
}

TRVCPInfo* TCustomRVData::FindCheckpointByName(const String& Name) const
{
  for (TRVCPInfo* c = FFirstCP; c; c = c->Next)
    if (c->Name == Name) return c;
  return FNotAddedCP && FNotAddedCP->Name == Name ? FNotAddedCP : nullptr;
}

TRVCPInfo* TCustomRVData::FindCheckpointByTag(const TRVTag& Tag) const
{
  for (TRVCPInfo* c = FFirstCP; c; c = c->Next)
    if (c->Tag == Tag) return c;
  return FNotAddedCP && FNotAddedCP->Tag == Tag ? FNotAddedCP : nullptr;
}

void TCustomRVData::SetCheckpointInfo(int ItemNo, const TRVTag& ATag, const String& AName, bool ARaiseEvent)
{
  TCustomRVItemInfo* item = GetItem(ItemNo);
  if (TRVCPInfo* cp = item->Checkpoint) {
    cp->Tag = ATag;
    cp->Name = AName;
    cp->RaiseEvent = ARaiseEvent;
    return;
  }
  auto* cp = new TRVCPInfo;
  cp->Tag = ATag;
  cp->Name = AName;
  cp->RaiseEvent = ARaiseEvent;
  cp->ItemInfo = item;
  item->Checkpoint = cp;
  ++FCPCount;
  UpdateCPPos(cp, ItemNo);
}

bool TCustomRVData::RemoveCheckpoint(int ItemNo)
{
  TCustomRVItemInfo* item = GetItem(ItemNo);
  if (!item->Checkpoint) return false;
  FreeCheckpoint(item->Checkpoint, true, true);
  return true;
}

void TCustomRVData::UpdateCheckpointItemNumbers()
{
  if (FCPCount == 0) return;
  int seen = 0;
  for (int i = 0; i < ItemCount() && seen < FCPCount; ++i)
    if (TRVCPInfo* cp = GetItem(i)->Checkpoint) {
      cp->ItemNo = i;
      ++seen;
    }
}

void TCustomRVData::UpdateCPPos(TRVCPInfo* Cp, int ItemNo)
{
  if (ItemNo == -1 || !Cp) return;
  Cp->Next = Cp->Prev = nullptr;
  if (!FFirstCP) {
    FFirstCP = FLastCP = Cp;
    Cp->ItemNo = ItemNo;
    return;
  }
  // Appending after the last checkpoint needs no renumbering while the last
  // checkpoint's cached number still names its item (builders append in order).
  const bool lastCached = FLastCP->ItemNo >= 0 && FLastCP->ItemNo < ItemCount() &&
                          GetItem(FLastCP->ItemNo) == FLastCP->ItemInfo && FLastCP != Cp;
  if (!(lastCached && ItemNo >= FLastCP->ItemNo)) UpdateCheckpointItemNumbers();
  Cp->ItemNo = ItemNo;
  if (ItemNo < FFirstCP->ItemNo) {
    Cp->Next = FFirstCP;
    FFirstCP->Prev = Cp;
    FFirstCP = Cp;
    return;
  }
  TRVCPInfo* after = FLastCP;
  if (ItemNo < FLastCP->ItemNo) {
    after = FFirstCP;
    while (after->Next && after->Next->ItemNo <= ItemNo) after = after->Next;
  }
  Cp->Prev = after;
  Cp->Next = after->Next;
  if (after->Next) after->Next->Prev = Cp;
  else FLastCP = Cp;
  after->Next = Cp;
}

void TCustomRVData::UnlinkCheckpoint(TRVCPInfo* Cp)
{
  if (Cp->ItemInfo && Cp->ItemInfo->Checkpoint == Cp) Cp->ItemInfo->Checkpoint = nullptr;
  Cp->ItemInfo = nullptr;
  if (FFirstCP == Cp) FFirstCP = Cp->Next;
  if (FLastCP == Cp) FLastCP = Cp->Prev;
  if (Cp->Prev) Cp->Prev->Next = Cp->Next;
  if (Cp->Next) Cp->Next->Prev = Cp->Prev;
  Cp->Next = Cp->Prev = nullptr;
}

void TCustomRVData::FreeCheckpoint(TRVCPInfo*& Cp, bool AdjustLinks, bool DecCPCount)
{
  if (!Cp) return;
  TRVCPInfo* cp = Cp;
  Cp = nullptr;
  if (AdjustLinks) UnlinkCheckpoint(cp);
  if (cp == FNotAddedCP) FNotAddedCP = nullptr;
  delete cp;
  if (DecCPCount) --FCPCount;
}

TRVCPInfo* TCustomRVData::FindCheckpointBefore(int ItemNo)
{
  UpdateCheckpointItemNumbers();
  if (!FFirstCP || FFirstCP->ItemNo >= ItemNo) return nullptr;
  TRVCPInfo* c = FFirstCP;
  while (c->Next && c->Next->ItemNo < ItemNo) c = c->Next;
  return c;
}

// ---------------------------------------------------------------- styles

int TCustomRVData::GetStyleFromStyleTemplate(int StyleNo, int ParaNo) const
{
  auto* self = const_cast<TCustomRVData*>(this);
  const TRVDataRootProperties* props = self->GetRootProperties();
  if (!props || !props->UseStyleTemplates || ParaNo < 0) return StyleNo;
  if (self->GetAbsoluteRootData()->State & rvstNoStyleTemplateAdjustment) return StyleNo;
  TRVStyle* st = GetRVStyle();
  if (!st) return StyleNo;
  const TRVStyle& sheet = *st;  // read without marking styles as changed
  const TFontInfo& text = sheet.TextStyles().Items(StyleNo);
  const int paraTemplate = sheet.ParaStyles().Items(ParaNo).StyleTemplateId;
  // A style made for this paragraph's template is right as it is, unless its
  // own template is that same one.
  if (text.ParaStyleTemplateId == paraTemplate &&
      !(text.StyleTemplateId > 0 && text.StyleTemplateId == text.ParaStyleTemplateId))
    return StyleNo;
  TRVStyleTemplateCollection& templates = st->StyleTemplates();
  TFontInfo copy;
  copy.Assign(text);
  TRVStyleTemplate::UpdateModifiedTextStyleProperties(templates.FindItemById(copy.StyleTemplateId), copy,
                                                      templates.FindItemById(copy.ParaStyleTemplateId));
  copy.ParaStyleTemplateId = paraTemplate;
  if (copy.ParaStyleTemplateId == copy.StyleTemplateId) copy.StyleTemplateId = -1;
  TRVStyleTemplate::ApplyToTextStyle(templates.FindItemById(copy.StyleTemplateId), copy,
                                     templates.FindItemById(copy.ParaStyleTemplateId));
  return self->GetOrAddTextStyle(copy);
}

int TCustomRVData::GetActualStyleEx(int StyleNo, int ParaNo) const
{
  if (StyleNo < 0) return StyleNo;
  const TRVStyle* st = GetRVStyle();
  if (StyleNo == RV_DEFAULT_STYLE_NO) StyleNo = st ? std::max(st->ParaStyles().Items(ParaNo).DefStyleNo, 0) : 0;
  return GetStyleFromStyleTemplate(StyleNo, ParaNo);
}

// An item member, kept with the document's style resolution it goes through.
int TCustomRVItemInfo::GetActualTextStyleNo(const TCustomRVData* Doc) const
{
  int v = GetActualTextStyleNo();
  if (!Doc) return v;
  const TRVStyle* st = Doc->GetRVStyle();
  if (st && v == RV_DEFAULT_STYLE_NO) v = std::max(st->ParaStyles().Items(ParaNo).DefStyleNo, 0);
  if (v >= 0 && v != RV_DEFAULT_STYLE_NO) v = Doc->GetStyleFromStyleTemplate(v, ParaNo);
  return v;
}

int TCustomRVData::ResolveTextStyle(TCustomRVItemInfo* Item, int Stored, bool WriteBack)
{
  if (Stored < 0) return Stored;
  const int resolved = GetActualStyleEx(Stored, Item->ParaNo);
  if (WriteBack && resolved != Stored && Stored != RV_DEFAULT_STYLE_NO) ModifyStyleNoByTemplate(Item, resolved);
  return resolved;
}

int TCustomRVData::GetActualStyle(TCustomRVItemInfo* Item)
{
  return ResolveTextStyle(Item, Item->StyleNo, true);
}

int TCustomRVData::GetActualTextStyle(TCustomRVItemInfo* Item)
{
  return ResolveTextStyle(Item, Item->StyleNo >= 0 ? Item->StyleNo : Item->GetAssociatedTextStyleNo(), true);
}

int TCustomRVData::GetFirstTextStyleNo(bool OnlyWithEmptyTags)
{
  for (int i = 0; i < ItemCount(); ++i) {
    TCustomRVItemInfo* item = GetItem(i);
    if (item->StyleNo >= 0 && (!OnlyWithEmptyTags || item->Tag.empty())) return GetActualStyle(item);
  }
  return 0;
}

int TCustomRVData::GetOrAddTextStyle(const TFontInfo& TextStyle)
{
  TRVStyle* st = GetRVStyle();
  if (!st) throw EVuzuDedeError(u"The document has no style sheet");
  const int count = st->TextStyles().Count();
  const int index = st->FindTextStyle(TextStyle);
  if (index == count) AfterAddStyle();
  return index;
}

int TCustomRVData::GetOrAddParaStyle(const TParaInfo& ParaStyle)
{
  TRVStyle* st = GetRVStyle();
  if (!st) throw EVuzuDedeError(u"The document has no style sheet");
  const int count = st->ParaStyles().Count();
  const int index = st->FindParaStyle(ParaStyle);
  if (index == count) AfterAddStyle();
  return index;
}

namespace {

// Marks, for every marked style, the styles it refers to, each visited once.
template <class GetRefs>
void CloseMarks(std::vector<int>& Used, GetRefs&& RefsOf)
{
  std::vector<int> stack;
  std::vector<bool> visited(Used.size(), false);
  for (std::size_t i = 0; i < Used.size(); ++i)
    if (Used[i]) stack.push_back(static_cast<int>(i));
  while (!stack.empty()) {
    const int i = stack.back();
    stack.pop_back();
    if (visited[static_cast<std::size_t>(i)]) continue;
    visited[static_cast<std::size_t>(i)] = true;
    for (int* ref : RefsOf(i)) {
      if (*ref < 0) continue;
      if (static_cast<std::size_t>(*ref) >= Used.size()) {
        *ref = -1;
        continue;
      }
      Used[static_cast<std::size_t>(*ref)] = 1;
      stack.push_back(*ref);
    }
  }
}

}  // namespace

void TCustomRVData::MarkStylesInUse(TRVDeleteUnusedStylesData& Data)
{
  TRVStyle* st = GetRVStyle();
  if (!st) return;
  Data.Init(*st);
  EnumItems([&Data](TCustomRVData* d, int i, bool&) { d->GetItem(i)->MarkStylesInUse(Data); });
  if (Data.ParaStyles())
    CloseMarks(Data.UsedParaStyles(), [st](int i) {
      TParaInfo& p = st->ParaStyles().Items(i);
      return std::vector<int*>{&p.BaseStyleNo, &p.NextParaNo};
    });
  if (Data.TextStyles()) {
    for (int i = 0; i < st->ParaStyles().Count(); ++i)
      if (Data.UsedParaStyles()[static_cast<std::size_t>(i)])
        TRVDeleteUnusedStylesData::Mark(Data.UsedTextStyles(), std::as_const(*st).ParaStyles().Items(i).DefStyleNo);
    const int u = st->DefUnicodeStyle();
    if (u >= 0) {
      if (u < st->TextStyles().Count()) TRVDeleteUnusedStylesData::Mark(Data.UsedTextStyles(), u);
      else st->SetDefUnicodeStyle(-1);
    }
    CloseMarks(Data.UsedTextStyles(), [st](int i) {
      TFontInfo& f = st->TextStyles().Items(i);
      return std::vector<int*>{&f.BaseStyleNo, &f.NextStyleNo};
    });
  }
}

void TCustomRVData::DeleteMarkedStyles(TRVDeleteUnusedStylesData& Data)
{
  TRVStyle* st = GetRVStyle();
  if (!st) return;
  const int unicodeStyle = st->DefUnicodeStyle();
  const bool firstConversion = !Data.ConvertedToShifts();
  Data.ConvertFlagsToShifts(*st);
  EnumItems([&Data](TCustomRVData* d, int i, bool&) { d->GetItem(i)->UpdateStyles(Data); });
  AfterDeleteStyles(Data);
  if (firstConversion && Data.TextStyles() && unicodeStyle >= 0)
    st->SetDefUnicodeStyle(TRVDeleteUnusedStylesData::Shifted(Data.UsedTextStyles(), unicodeStyle));
}

void TCustomRVData::DeleteUnusedStyles(bool TextStyles, bool ParaStyles, bool ListStyles)
{
  TRVDeleteUnusedStylesData data(TextStyles, ParaStyles, ListStyles);
  MarkStylesInUse(data);
  DeleteMarkedStyles(data);
}

void TCustomRVData::ChangeParagraphStyles(const std::vector<int>* ParaMapList, const std::vector<int>* NewIndices,
                                          std::vector<int>* OldIndices, int& Index)
{
  for (int i = 0; i < ItemCount(); ++i) GetItem(i)->ChangeParagraphStyles(ParaMapList, NewIndices, OldIndices, Index);
}

void TCustomRVData::ChangeTextStyles(const std::vector<int>* TextMapList, const std::vector<int>* NewIndices,
                                     std::vector<int>* OldIndices, int& Index)
{
  for (int i = 0; i < ItemCount(); ++i) GetItem(i)->ChangeTextStyles(TextMapList, NewIndices, OldIndices, Index);
}

String TCustomRVData::ReplaceTabs(StringView S) const
{
  if (S.find(u'\t') == StringView::npos) return String(S);
  const TRVStyle* st = GetRVStyle();
  const int spaces = st ? st->SpacesInTab() : 8;
  return ReplaceAllW(S, u"\t", String(static_cast<std::size_t>(std::max(spaces, 0)), u' '));
}

int TCustomRVData::FindItemOrContainerFrom(int ItemNo, const TCustomRVItemInfo* Item) const
{
  for (int i = std::max(ItemNo, 0); i < ItemCount(); ++i) {
    if (GetItem(i) == Item) return i;
    if (auto* holder = dynamic_cast<const TRVSubDocumentsItem*>(GetItem(i)))
      for (int k = 0; k < holder->SubRVDataCount(); ++k)
        if (holder->SubRVData(k)->FindItemOrContainerFrom(0, Item) >= 0) return i;
  }
  return -1;
}

void TCustomRVData::ConvertToDifferentUnits(TRVStyleUnits OldUnits, TRVStyleUnits NewUnits, bool ConvertItems)
{
  const TRVStyle* st = GetRVStyle();
  if (!ConvertItems || !st) return;
  for (int i = 0; i < ItemCount(); ++i) {
    GetItem(i)->ConvertToDifferentUnits(*st, OldUnits, NewUnits, true);
    if (auto* holder = dynamic_cast<TRVSubDocumentsItem*>(GetItem(i)))
      for (int k = 0; k < holder->SubRVDataCount(); ++k)
        holder->SubRVData(k)->ConvertToDifferentUnits(OldUnits, NewUnits, true);
  }
}

// ---------------------------------------------------------------- code pages, direction

TRVCodePage TCustomRVData::GetDefaultCodePage() const
{
  const TRVStyle* st = GetRVStyle();
  return st ? st->DefCodePage() : 0;
}

TRVCodePage TCustomRVData::GetStyleCodePage(int StyleNo) const
{
  const TRVStyle* st = GetRVStyle();
  if (!st) return 0;
  if (StyleNo < 0) return st->DefCodePage();
  return GetCodePageByCharset(st->TextStyles().Items(StyleNo).Charset);
}

TRVCodePage TCustomRVData::GetCodePageByCharset(int Charset) const
{
  const TRVStyle* st = GetRVStyle();
  if (!st) return 0;
  return Charset == DEFAULT_CHARSET ? st->DefCodePage() : FontCharsetToCodePage(Charset);
}

bool TCustomRVData::IsSymbolCharset(int ItemNo)
{
  TCustomRVItemInfo* item = GetItem(ItemNo);
  const TRVStyle* st = GetRVStyle();
  if (item->StyleNo < 0 || !st) return false;
  return st->TextStyles().Items(GetActualStyle(item)).IsSymbolCharset();
}

unsigned TCustomRVData::GetStyleLocale(int StyleNo) const
{
  const TRVStyle* st = GetRVStyle();
  int language = 0;
  if (st && StyleNo >= 0) {
    language = FontCharsetToLanguage(st->TextStyles().Items(StyleNo).Charset);
    if (language == 1024) language = 0;
  }
  if (language == 0) return 0x0400;
  return static_cast<unsigned>(language);  // sub-language already in the identifier, sort order 0
}

TRVBiDiMode TCustomRVData::GetParaBiDiMode(int ParaNo) const
{
  const TRVStyle* st = GetRVStyle();
  const TRVBiDiMode m = st ? st->ParaStyles().Items(ParaNo).BiDiMode : rvbdUnspecified;
  return m != rvbdUnspecified ? m : GetBiDiMode();
}

TRVBiDiMode TCustomRVData::GetItemBiDiMode(int ItemNo)
{
  TCustomRVItemInfo* item = GetItem(ItemNo);
  const TRVStyle* st = GetRVStyle();
  const int style = GetActualTextStyle(item);
  if (st && style >= 0) {
    const TRVBiDiMode m = st->TextStyles().Items(style).BiDiMode;
    if (m != rvbdUnspecified) return m;
  }
  return GetParaBiDiMode(item->ParaNo);
}

void TCustomRVData::GetItemBiDiModeEx(int ItemNo, TRVBiDiMode& Start, TRVBiDiMode& Ending)
{
  Start = Ending = GetItemBiDiMode(ItemNo);
  TCustomRVItemInfo* item = GetItem(ItemNo);
  if (item->StyleNo < 0 || item->ItemText.empty()) return;
  const TRVStyle* st = GetRVStyle();
  if (st) {
    const TRVBiDiMode m = st->TextStyles().Items(GetActualStyle(item)).BiDiMode;
    if (m != rvbdUnspecified) Start = Ending = m;
  }
  const String& s = item->ItemText;
  const auto strongAt = [&s](std::size_t i, TRVBiDiMode& Out) {
    char32_t c = s[i];
    if (IsHighSurrogate(s[i]) && i + 1 < s.size()) c = SurrogatesToCodePoint(s[i], s[i + 1]);
    const TRVCharDirection d = GetCharDirection(c);
    if (d == rvcdLeftToRight) Out = rvbdLeftToRight;
    else if (d == rvcdRightToLeft) Out = rvbdRightToLeft;
    else return false;
    return true;
  };
  for (std::size_t i = 0; i < s.size(); i = NextCharIndex(s, i))
    if (strongAt(i, Start)) break;
  for (std::size_t i = s.size(); i > 0;) {
    i = PrevCharIndex(s, i);
    if (strongAt(i, Ending)) break;
  }
}

bool TCustomRVData::IsHiddenItem(int ItemNo)
{
  TCustomRVItemInfo* item = GetItem(ItemNo);
  const TRVStyle* st = GetRVStyle();
  if (item->StyleNo >= 0) return st && (st->TextStyles().Items(GetActualStyle(item)).Options & rvteoHidden);
  int hidden = 0;
  if (item->GetExtraIntProperty(rvepHidden, hidden) && hidden) return true;
  if (item->StyleNo != rvsListMarker) return false;
  // A marker is hidden when nothing visible continues its line.
  for (int i = ItemNo + 1; i < ItemCount() && GetItem(i)->SameAsPrev(); ++i)
    if (!IsHiddenItem(i)) return false;
  return true;
}

bool TCustomRVData::IsHiddenParaEnd(int FirstItemNo)
{
  int i = FirstItemNo + 1;
  while (i < ItemCount() && !IsParaStart(i)) ++i;
  return IsHiddenItem(i - 1);
}

namespace {

const String KindInfoError = u"Can't get or set this kind of information for this item";

// The item as the kind of item an information call reads or sets (Kind may be
// const); any other kind raises.
template <class Kind, class Item>
Kind& ItemOfKind(Item* I)
{
  auto* found = dynamic_cast<Kind*>(I);
  if (!found) throw EVuzuDedeError(KindInfoError);
  return *found;
}

}  // namespace

void TCustomRVData::GetTextInfo(int ItemNo, String& AText, TRVTag& ATag) const
{
  AText.clear();
  ATag.clear();
  const TCustomRVItemInfo* item = GetItem(ItemNo);
  if (item->StyleNo < 0) throw EVuzuDedeError(KindInfoError);
  AText = item->ItemText;
  ATag = item->Tag;
}

void TCustomRVData::GetBreakInfo(int ItemNo, TRVStyleLength& AWidth, TRVBreakStyle& AStyle, TColor& AColor,
                                 TRVTag& ATag) const
{
  ATag.clear();
  auto& br = ItemOfKind<const TRVBreakItemInfo>(GetItem(ItemNo));
  AWidth = br.LineWidth;
  AStyle = br.Style;
  AColor = br.Color;
  ATag = br.Tag;
}

void TCustomRVData::SetBreakInfo(int ItemNo, TRVStyleLength AWidth, TRVBreakStyle AStyle, TColor AColor,
                                 const TRVTag& ATag)
{
  auto& br = ItemOfKind<TRVBreakItemInfo>(GetItem(ItemNo));
  br.LineWidth = AWidth;
  br.Style = AStyle;
  br.Color = AColor;
  br.Tag = ATag;
}

void TCustomRVData::GetBulletInfo(int ItemNo, String& AName, int& AImageIndex, const TRVImageList*& AImageList,
                                  TRVTag& ATag) const
{
  auto& bullet = ItemOfKind<const TRVBulletItemInfo>(GetItem(ItemNo));
  AName = bullet.ItemText;
  AImageIndex = bullet.ImageIndex;
  AImageList = bullet.ImageList;
  ATag = bullet.Tag;
}

void TCustomRVData::SetBulletInfo(int ItemNo, const String& AName, int AImageIndex, const TRVTag& ATag)
{
  auto& bullet = ItemOfKind<TRVBulletItemInfo>(GetItem(ItemNo));
  bullet.ItemText = AName;
  bullet.ImageIndex = AImageIndex;
  bullet.Tag = ATag;
}

void TCustomRVData::GetHotspotInfo(int ItemNo, String& AName, int& AImageIndex, int& AHotImageIndex,
                                   const TRVImageList*& AImageList, TRVTag& ATag) const
{
  auto& hotspot = ItemOfKind<const TRVHotspotItemInfo>(GetItem(ItemNo));
  GetBulletInfo(ItemNo, AName, AImageIndex, AImageList, ATag);
  AHotImageIndex = hotspot.HotImageIndex;
}

void TCustomRVData::SetHotspotInfo(int ItemNo, const String& AName, int AImageIndex, int AHotImageIndex,
                                   const TRVTag& ATag)
{
  auto& hotspot = ItemOfKind<TRVHotspotItemInfo>(GetItem(ItemNo));
  SetBulletInfo(ItemNo, AName, AImageIndex, ATag);
  hotspot.HotImageIndex = AHotImageIndex;
}

void TCustomRVData::SetItemTag(int ItemNo, const TRVTag& ATag)
{
  TCustomRVItemInfo* item = GetItem(ItemNo);
  if (item->Tag != ATag) item->Tag = ATag;
}

// ---------------------------------------------------------------- special items

TCustomRVData::TRVPrintFieldList* TCustomRVData::GetPrintFieldList(bool AllowCreate)
{
  if (TCustomRVData* parent = GetAbsoluteParentData()) return parent->GetPrintFieldList(AllowCreate);
  if (!FPrintFieldList && AllowCreate) FPrintFieldList = std::make_unique<TRVPrintFieldList>();
  return FPrintFieldList.get();
}

void TCustomRVData::AddPrintFieldInList(int ItemNo)
{
  TCustomRVItemInfo* item = GetItem(ItemNo);
  if (!item->GetBoolValue(rvbpIsPrintField)) return;
  TRVPrintFieldList* list = GetPrintFieldList(true);
  if (std::find(list->begin(), list->end(), item) == list->end()) list->push_back(item);
}

void TCustomRVData::DeletePrintFieldFromList(TCustomRVItemInfo* Item)
{
  if (!Item->GetBoolValue(rvbpIsPrintField)) return;
  if (TRVPrintFieldList* list = GetPrintFieldList(false)) std::erase(*list, Item);
}

void TCustomRVData::DoOnDeleteSpecialItem(TCustomRVItemInfo* Item, bool)
{
  DeletePrintFieldFromList(Item);
}

// ---------------------------------------------------------------- enumeration

bool TCustomRVData::DoEnumItems(const TRVEnumItemsProc& Proc, bool& ContinueEnum)
{
  for (int i = 0; i < ItemCount(); ++i) {
    Proc(this, i, ContinueEnum);
    if (!ContinueEnum) return false;
    if (auto* holder = dynamic_cast<TRVSubDocumentsItem*>(GetItem(i)))
      for (int k = 0; k < holder->SubRVDataCount(); ++k)
        if (!holder->SubRVData(k)->DoEnumItems(Proc, ContinueEnum)) break;
  }
  return ContinueEnum;
}

bool TCustomRVData::EnumItems(const TRVEnumItemsProc& Proc)
{
  bool continueEnum = true;
  DoEnumItems(Proc, continueEnum);
  return continueEnum;
}

void TCustomRVData::DoEnumItemsEx(const TRVEnumItemsExProc& Proc, int FirstItemNo, bool& ContinueEnum)
{
  int i = std::max(FirstItemNo, 0);
  while (i < ItemCount()) {
    bool goInside = true, deleted = false;
    Proc(this, i, goInside, ContinueEnum, deleted);
    if (deleted) continue;
    if (!ContinueEnum) return;
    if (goInside && i >= 0 && i < ItemCount())
      if (auto* holder = dynamic_cast<TRVSubDocumentsItem*>(GetItem(i)))
        for (int k = 0; k < holder->SubRVDataCount() && ContinueEnum; ++k)
          holder->SubRVData(k)->DoEnumItemsEx(Proc, 0, ContinueEnum);
    ++i;
  }
}

bool TCustomRVData::EnumItemsEx(const TRVEnumItemsExProc& Proc, int FirstItemNo)
{
  bool continueEnum = true;
  DoEnumItemsEx(Proc, FirstItemNo, continueEnum);
  return continueEnum;
}

// ---------------------------------------------------------------- data lists

TRVDataList::TRVDataList(TCustomRVData*) : Flags(rvflTrim | rvflMouseXYAlwaysCorrect | rvflCanUseCustomPPI) {}

TRVDataList::~TRVDataList() = default;

void TRVDataList::Add(std::unique_ptr<TRVItemFormattedData> Data) { FItems.push_back(std::move(Data)); }

TCustomRVData* TRVItemFormattedData::GetParentData() const { return FList ? FList->GetParentRVData() : nullptr; }

TCustomRVData* TRVItemFormattedData::GetRootData()
{
  TCustomRVData* parent = GetParentData();
  return parent ? parent->GetRootData() : this;
}

TCustomRVData* TRVItemFormattedData::GetAbsoluteRootData()
{
  TCustomRVData* parent = GetAbsoluteParentData();
  return parent ? parent->GetAbsoluteRootData() : this;
}

void TRVItemFormattedData::SetFlags(TRVFlags)
{
  throw EVuzuDedeError(u"This method is not supported for TRVItemFormattedData");
}

}  // namespace richtext
