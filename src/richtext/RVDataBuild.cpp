// Building and emptying a document (members of TCustomRVData): adding items
// under the paragraph rules, text split into paragraphs and tabs, appending and
// draining other documents, removing items, and the list of print fields that
// items join as they are added and leave as they go.
#include <memory>
#include <utility>

#include "richtext/CRVData.h"
#include "richtext/RVBulletItem.h"
#include "richtext/RVUni.h"

namespace richtext {

namespace {

bool IsFullWidth(const TCustomRVItemInfo* Item) { return Item->GetBoolValue(rvbpFullWidth); }

}  // namespace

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

}  // namespace richtext
