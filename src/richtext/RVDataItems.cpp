// Reading and setting what items carry (members of TCustomRVData):
// paragraph bounds and the page-break, clear and grouping flags, the
// information of text, break, bullet and hotspot items, and the enumeration
// of every item with the documents inside items.
#include "richtext/CRVData.h"
#include "richtext/RVBulletItem.h"

namespace richtext {

// ---------------------------------------------------------------- paragraphs

bool TCustomRVData::IsLineEnd(int ItemNo) const
{
  return ItemNo == ItemCount() - 1 || !GetItem(ItemNo + 1)->SameAsPrev();
}

bool TCustomRVData::IsParaStart(int ItemNo) const
{
  // A line started by rvioBR still belongs to the paragraph above it; an item starts a paragraph
  // only with both flags clear.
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
  // The walk forward starts after ItemNo2, stops at the next paragraph start and then steps back
  // one. With starts at 0, 3 and 7, the range 4 to 5 becomes 3 to 6.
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
  // The lower bound is applied last, so an empty document gives 0 and not -1; the caller must
  // still check that an item exists.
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
  // Index is checked as the caller gave it, before it can move back to the marker: with a marker
  // at 3 and its text at 4, a call for 4 sets the flag on 3.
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
  // Only the upper end is clamped, so ItemNo must not be negative.
  ItemNo = std::min(ItemNo, ItemCount() - 1);
  const int first = GetFirstParaItem(ItemNo);
  // The paragraph's first item decides: the items after it, up to the next paragraph start, take
  // its ParaNo, including lines begun with rvioBR.
  const int paraNo = GetItem(first)->ParaNo;
  for (int i = first + 1; i < ItemCount() && !IsParaStart(i); ++i) GetItem(i)->ParaNo = paraNo;
}

namespace {

const String KindInfoError = u"Can't get or set this kind of information for this item";

// The item as the kind of item an information call reads or sets (Kind may be
// const); any other kind raises.
template <class Kind, class Item>
Kind& ItemOfKind(Item* I)
{
  // The cast also gives null for a null item, which then raises the same error.
  auto* found = dynamic_cast<Kind*>(I);
  if (!found) throw EVuzuDedeError(KindInfoError);
  return *found;
}

}  // namespace

void TCustomRVData::GetTextInfo(int ItemNo, String& AText, TRVTag& ATag) const
{
  // The outputs are cleared before the kind is checked, so they are empty when the call raises.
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
  // The cast raises before the width, style and colour are written, so these keep the caller's
  // values on failure.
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
  // The image list stays as it is, so AImageIndex refers to the list the item already has.
  bullet.ItemText = AName;
  bullet.ImageIndex = AImageIndex;
  bullet.Tag = ATag;
}

void TCustomRVData::GetHotspotInfo(int ItemNo, String& AName, int& AImageIndex, int& AHotImageIndex,
                                   const TRVImageList*& AImageList, TRVTag& ATag) const
{
  // The hotspot type is checked first, so a plain bullet raises before an output changes. The call
  // to GetBulletInfo relies on TRVHotspotItemInfo deriving from TRVBulletItemInfo, as its own cast
  // would raise otherwise.
  auto& hotspot = ItemOfKind<const TRVHotspotItemInfo>(GetItem(ItemNo));
  GetBulletInfo(ItemNo, AName, AImageIndex, AImageList, ATag);
  AHotImageIndex = hotspot.HotImageIndex;
}

void TCustomRVData::SetHotspotInfo(int ItemNo, const String& AName, int AImageIndex, int AHotImageIndex,
                                   const TRVTag& ATag)
{
  // This check comes before SetBulletInfo, so a plain bullet is not half changed when the call
  // raises.
  auto& hotspot = ItemOfKind<TRVHotspotItemInfo>(GetItem(ItemNo));
  SetBulletInfo(ItemNo, AName, AImageIndex, ATag);
  hotspot.HotImageIndex = AHotImageIndex;
}

void TCustomRVData::SetItemTag(int ItemNo, const TRVTag& ATag)
{
  TCustomRVItemInfo* item = GetItem(ItemNo);
  if (item->Tag != ATag) item->Tag = ATag;
}

// ---------------------------------------------------------------- enumeration

bool TCustomRVData::DoEnumItems(const TRVEnumItemsProc& Proc, bool& ContinueEnum)
{
  // Each item is reported before the documents inside it, and these use the same Proc, which gets
  // the nested document as its first argument. ItemCount is read again on each round, as Proc can
  // change it.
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
  // FirstItemNo counts for this document alone; nested documents are enumerated from their first
  // item.
  int i = std::max(FirstItemNo, 0);
  while (i < ItemCount()) {
    bool goInside = true, deleted = false;
    Proc(this, i, goInside, ContinueEnum, deleted);
    // After a deletion the next item has moved to number i, so i stays. With items A, B and C and
    // B deleted at 1, the next call gets C at 1.
    if (deleted) continue;
    if (!ContinueEnum) return;
    // Proc may have changed the number of items, so i is checked again before GetItem.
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

}  // namespace richtext
