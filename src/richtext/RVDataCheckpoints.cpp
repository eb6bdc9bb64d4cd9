// The document's checkpoint chain: adding, finding by number, name or tag,
// moving with their items and freeing checkpoints (members of TCustomRVData).
#include <memory>

#include "richtext/CRVData.h"

namespace richtext {

namespace {

String NumText(int v)
{
  const std::string s = std::to_string(v);
  return String(s.begin(), s.end());
}

}  // namespace

// ---------------------------------------------------------------- checkpoints

int TCustomRVData::AddCheckpoint(const String& CpName, bool RaiseEvent, const TRVTag& Tag)
{
  // At most one checkpoint waits for its item. While it waits, a further call keeps its name, tag
  // and event flag and returns its number, FCPCount - 1.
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
  // The waiting checkpoint follows the last linked one in order, though no Next pointer leads to
  // it.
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
  // The waiting checkpoint is counted but not linked: with three linked and one waiting, FCPCount
  // is 4 and number 3 is the waiting one.
  if (No == FCPCount - 1 && FNotAddedCP) return FNotAddedCP;
  TRVCPInfo* cp = FFirstCP;
  for (int i = 0; cp && i < No; ++i) cp = cp->Next;
  return cp;
}

int TCustomRVData::GetCheckpointItemNo(const TRVCPInfo* Cp) const
{
  if (!Cp) throw EVuzuDedeError(u"Parameter can't be NIL");
  if (Cp == FNotAddedCP) return -1;
  // The item is searched for by pointer, because the cached ItemNo can be out of date after
  // insertions and deletions.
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
  // n now equals the count of linked checkpoints, which is the number of the waiting one.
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
  // The item's own pointer is passed by reference, so FreeCheckpoint also clears it.
  FreeCheckpoint(item->Checkpoint, true, true);
  return true;
}

void TCustomRVData::UpdateCheckpointItemNumbers()
{
  if (FCPCount == 0) return;
  int seen = 0;
  // The scan ends early once FCPCount checkpoints were found. A waiting checkpoint is counted but
  // has no item, so while there is one the scan runs to the last item.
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
  // Positions are compared by cached ItemNo below, so stale numbers would put Cp in the wrong
  // place.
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
    // With checkpoints at items 2, 5 and 9 and ItemNo 7, the walk stops at 5, and Cp goes between
    // 5 and 9.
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
  // The item may already carry another checkpoint or none, and that must stay as it is.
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
  // Cp can refer to the item's Checkpoint field itself, so the pointer is copied before the
  // reference is cleared.
  TRVCPInfo* cp = Cp;
  Cp = nullptr;
  // Without AdjustLinks the neighbours and the ends of the chain still point to the freed object,
  // so the caller must discard or relink them.
  if (AdjustLinks) UnlinkCheckpoint(cp);
  if (cp == FNotAddedCP) FNotAddedCP = nullptr;
  delete cp;
  if (DecCPCount) --FCPCount;
}

TRVCPInfo* TCustomRVData::FindCheckpointBefore(int ItemNo)
{
  UpdateCheckpointItemNumbers();
  // The comparison is strict: with checkpoints at items 2, 5 and 9, ItemNo 9 gives the one at 5
  // and ItemNo 2 gives null.
  if (!FFirstCP || FFirstCP->ItemNo >= ItemNo) return nullptr;
  TRVCPInfo* c = FFirstCP;
  while (c->Next && c->Next->ItemNo < ItemNo) c = c->Next;
  return c;
}

}  // namespace richtext
