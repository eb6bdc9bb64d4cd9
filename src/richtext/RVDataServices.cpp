// Repairs of the item sequence after bulk changes (NormalizeDocument, the
// joining of neighbouring text items), the RTF and DOCX load entry points and
// the progress of saves:
// members of TCustomRVData kept apart, so that they use the container's unit
// and not the other way round. Both repairs rebuild the sequence in one pass
// and join each run of items once, so their work is linear in the items and
// their text.
#include <algorithm>
#include <utility>
#include <vector>

#include "Common/xStreams.h"
#include "richtext/CRVData.h"
#include "richtext/RVRTFReaderProps.h"
#include "richtext/RVTextSave.h"

namespace richtext {

namespace {

bool IsFullWidth(const TCustomRVItemInfo* Item) { return Item->GetBoolValue(rvbpFullWidth); }
bool IsMarker(const TCustomRVItemInfo* Item) { return Item->StyleNo == rvsListMarker; }
bool IsText(const TCustomRVItemInfo* Item) { return Item->StyleNo >= 0; }

void ForEachSubDocument(const TCustomRVItemInfo* Item, const auto& Visit)
{
  if (auto* holder = dynamic_cast<const TRVSubDocumentsItem*>(Item))
    for (int i = 0; i < holder->SubRVDataCount(); ++i)
      if (TCustomRVData* sub = holder->SubRVData(i)) Visit(*sub);
}

// Hands Item's checkpoint to To when To has none (the checkpoint then marks
// the place the removed item held).
void MoveCheckpoint(TCustomRVItemInfo* From, TCustomRVItemInfo* To)
{
  if (!From->Checkpoint || To->Checkpoint) return;
  To->Checkpoint = From->Checkpoint;
  // The back pointer must follow, as GetCheckpointItemNo looks the item up through it. The chain
  // links can stay, since the checkpoint moves to a neighbouring item; the cached ItemNo is
  // corrected later by UpdateCheckpointItemNumbers.
  To->Checkpoint->ItemInfo = To;
  From->Checkpoint = nullptr;
}

// The resolved style of a text item has a width when empty.
bool HasEmptyWidth(TCustomRVData& Doc, TCustomRVItemInfo* Item)
{
  const TRVStyle* st = Doc.GetRVStyle();
  return st && st->TextStyles().Items(Doc.GetActualStyle(Item)).EmptyWidth > 0;
}

bool IsProtected(TCustomRVData& Doc, TCustomRVItemInfo* Item)
{
  const TRVStyle* st = Doc.GetRVStyle();
  const TRVProtectOptions lock = RVProtect(rvprModifyProtect) | RVProtect(rvprDeleteProtect) | RVProtect(rvprConcateProtect);
  return st && (st->TextStyles().Items(Doc.GetActualStyle(Item)).Protection & lock);
}

// How two joinable neighbours become one.
enum class TJoin { DropSecond, DropFirst, Concatenate, None };

TJoin JoinKind(const TCustomRVItemInfo* Item1, const TCustomRVItemInfo* Item2, bool Empty1, bool Empty2)
{
  // Two empty texts end here too, so the first of them stays and no paragraph properties need
  // moving.
  if (IsText(Item2) && Empty2) return TJoin::DropSecond;
  if (IsText(Item1) && Empty1) return TJoin::DropFirst;
  if (IsText(Item1) && IsText(Item2)) return TJoin::Concatenate;
  return TJoin::None;
}

}  // namespace

// ---------------------------------------------------------------- joining

bool TCustomRVData::CanJoinItems(TCustomRVItemInfo* Item1, TCustomRVItemInfo* Item2, const String& Text1,
                                 const String& Text2, bool IgnoreSameAsPrev, bool AllowNonText, bool IgnoreTags)
{
  // Emptiness is taken from Text1 and Text2, not from the items' own text, so a caller can ask
  // about texts not stored in the items. Both items are tested for null before IsText reads them.
  return Item1 && Item2 &&
         CanJoinItemsEx(Item1, Item2, IsText(Item1) && Text1.empty(), IsText(Item2) && Text2.empty(),
                        IgnoreSameAsPrev, AllowNonText, IgnoreTags);
}

bool TCustomRVData::CanJoinItemsEx(TCustomRVItemInfo* Item1, TCustomRVItemInfo* Item2, bool Empty1, bool Empty2,
                                   bool IgnoreSameAsPrev, bool AllowNonText, bool IgnoreTags)
{
  // Empty1 and Empty2 must be true for text items only: a non-text item passed as empty would
  // count as joinable below.
  if (!Item1 || !Item2) return false;
  if (!AllowNonText && (!IsText(Item1) || !IsText(Item2))) return false;
  const bool wide1 = IsText(Item1) && HasEmptyWidth(*this, Item1);
  const bool wide2 = IsText(Item2) && HasEmptyWidth(*this, Item2);
  const bool protected1 = IsText(Item1) && IsProtected(*this, Item1);
  const bool protected2 = IsText(Item2) && IsProtected(*this, Item2);
  const bool tagsAgree = IgnoreTags || Item1->Tag == Item2->Tag;
  // An empty item whose style has an EmptyWidth takes up room, so an item of such a style joins
  // only a neighbour of the same style and tag, and none at all when that style is protected.
  if (!(Item1->StyleNo == Item2->StyleNo && tagsAgree) && (wide1 || wide2)) return false;
  if ((wide1 && protected1) || (wide2 && protected2)) return false;
  const bool continues = IgnoreSameAsPrev || Item2->SameAsPrev();
  // Past the width rules above, an empty side joins whatever the styles and tags are, if Item2
  // continues the line. An empty text after a list marker is kept, as the marker needs an item on
  // its line; NormalizeDocument adds one where it is absent.
  if ((Empty1 || (Empty2 && !IsMarker(Item1))) && continues) return true;
  if (!IsText(Item1) || !IsText(Item2) || Item1->StyleNo != Item2->StyleNo || !continues) return false;
  if (Item1->Hint != Item2->Hint || !tagsAgree) return false;
  // Concatenate deletes Item2, so a checkpoint there blocks the join, and protected text in Item1
  // is not extended.
  return !Item2->Checkpoint && (Empty1 || Empty2 || !protected1);
}

void TCustomRVData::JoinItems(int ItemNo, TCustomRVItemInfo* Item1, TCustomRVItemInfo* Item2)
{
  // The caller must have asked CanJoinItems or CanJoinItemsEx first, since tags, protection and
  // line starts are not checked here. Item1 and Item2 must be the items at ItemNo and ItemNo + 1.
  switch (JoinKind(Item1, Item2, Item1->ItemText.empty(), Item2->ItemText.empty())) {
    case TJoin::DropSecond:
      DeleteItems(ItemNo + 1, 1);
      break;
    case TJoin::DropFirst:
      // Item2 takes over Item1's place, so it needs Item1's paragraph properties and checkpoint
      // before Item1 is deleted.
      Item2->AssignParaProperties(*Item1);
      MoveCheckpoint(Item1, Item2);
      DeleteItems(ItemNo, 1);
      break;
    case TJoin::Concatenate:
      Item1->ItemText += Item2->ItemText;
      DeleteItems(ItemNo + 1, 1);
      break;
    case TJoin::None:
      break;
  }
  UpdateCheckpointItemNumbers();
}

void TCustomRVData::JoinItemsInRange(int FirstItemNo, int LastItemNo)
{
  // Shared or borrowed items are left as they are, since the rebuild below destroys items and
  // replaces list entries.
  if (SharesItems() || BorrowsItems()) return;
  FirstItemNo = std::max(FirstItemNo, 0);
  LastItemNo = std::min(LastItemNo, ItemCount() - 1);
  if (FirstItemNo > LastItemNo) return;
  for (int i = FirstItemNo; i <= LastItemNo; ++i)
    ForEachSubDocument(GetItem(i), [](TCustomRVData& Sub) { Sub.JoinItemsInRange(0, Sub.ItemCount() - 1); });

  // Backwards, as joining one pair at a time would go, but each run of
  // joined items keeps its texts as pieces (last first) and is written once.
  const std::size_t span = static_cast<std::size_t>(LastItemNo - FirstItemNo + 1);
  std::vector<bool> dead(span, false);
  auto index = [&](int ItemNo) { return static_cast<std::size_t>(ItemNo - FirstItemNo); };
  int survivor = LastItemNo;
  // The pieces point into the items' own texts, so no item of a run may be changed or destroyed
  // until finishRun has read them; joined items are therefore only marked in dead.
  std::vector<const String*> pieces{&GetItem(survivor)->ItemText};
  bool survivorEmpty = GetItem(survivor)->ItemText.empty();
  auto finishRun = [&] {
    if (pieces.size() < 2) return;
    std::size_t length = 0;
    for (const String* p : pieces) length += p->size();
    String text;
    text.reserve(length);
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) text += **it;
    GetItem(survivor)->ItemText = std::move(text);
  };
  // For texts "ab", "c" and "d" at 4, 5 and 6 that all join, pieces grows to d, c, ab, items 6 and
  // 5 are marked dead, and finishRun writes "abcd" into item 4.
  for (int i = LastItemNo; i > FirstItemNo; --i) {
    TCustomRVItemInfo* left = GetItem(i - 1);
    TCustomRVItemInfo* right = GetItem(survivor);
    const bool leftEmpty = left->ItemText.empty();
    TJoin join = TJoin::None;
    if (CanJoinItemsEx(left, right, IsText(left) && leftEmpty, IsText(right) && survivorEmpty, false, true, false))
      join = JoinKind(left, right, leftEmpty, survivorEmpty);
    switch (join) {
      case TJoin::DropSecond:
        // An empty survivor has a single piece, so there is no run to finish.
        dead[index(survivor)] = true;
        break;
      case TJoin::DropFirst:
        right->AssignParaProperties(*left);
        MoveCheckpoint(left, right);
        dead[index(i - 1)] = true;
        continue;  // the survivor stays
      case TJoin::Concatenate:
        dead[index(survivor)] = true;
        pieces.push_back(&left->ItemText);
        survivor = i - 1;
        survivorEmpty = false;
        continue;
      case TJoin::None:
        finishRun();
        break;
    }
    survivor = i - 1;
    pieces.assign(1, &left->ItemText);
    survivorEmpty = leftEmpty;
  }
  finishRun();

  // The sequence from FirstItemNo on is rebuilt once without the dead items.
  std::vector<TCustomRVItemInfo*> tail;
  tail.reserve(static_cast<std::size_t>(ItemCount() - FirstItemNo));
  for (int i = FirstItemNo; i < ItemCount(); ++i) {
    TCustomRVItemInfo* item = GetItem(i);
    if (i <= LastItemNo && dead[index(i)]) {
      ItemAction(rviaDestroying, item, item->ItemText, this);
      DestroyItem(item, false);
    } else {
      tail.push_back(item);
    }
  }
  FItems->DeleteRange(FirstItemNo, ItemCount() - FirstItemNo);
  for (TCustomRVItemInfo* item : tail) FItems->AddObject(item->ItemText, item);
  UpdateCheckpointItemNumbers();
}

// ---------------------------------------------------------------- loading

TRVRTFReaderProperties* TCustomRVData::GetRTFProperties()
{
  TRVDataRootProperties* props = GetRootProperties();
  TRVRootOwner* owner = props ? props->Owner() : nullptr;
  return owner ? owner->RTFProperties : nullptr;
}

bool TCustomRVData::LoadRTFOrDocXFromStream(qvx::TStream& Stream, TRVLoadFormat DocFormat)
{
  TRVRTFReaderProperties* reader = GetRTFProperties();
  if (!reader) return false;
  const int before = ItemCount();
  const bool read = reader->ReadFromStream(Stream, this, false, DocFormat);
  // The range starts at the last item from before the read, so loaded text can join it. With 5
  // items before, it starts at 4; with none, -1 is raised to 0. The joining also runs when the
  // read reports failure.
  JoinItemsInRange(before - 1, ItemCount() - 1);
  return read;
}

bool TCustomRVData::LoadRTFOrDocXFromFile(const String& FileName, TRVLoadFormat DocFormat)
{
  TRVRTFReaderProperties* reader = GetRTFProperties();
  if (!reader) return false;
  const int before = ItemCount();
  // Relative picture paths resolve against the file's folder, for this read only.
  struct TBasePathScope {
    TRVRTFReaderProperties& Reader;
    ~TBasePathScope() { Reader.SetBasePath(String()); }
  } scope{*reader};
  // The scope object exists before the path is set, so its destructor clears the path also when
  // ReadFromFile throws.
  reader->SetBasePath(GetFileFolder(FileName));
  const bool read = reader->ReadFromFile(FileName, this, false, DocFormat);
  JoinItemsInRange(before - 1, ItemCount() - 1);
  return read;
}

// ---------------------------------------------------------------- progress of a save

bool TCustomRVData::SaveProgressInit(int& Progress, int Max, TRVLongOperation Operation)
{
  Progress = 0;
  TRVDataRootEvents* events = GetRootEvents();
  // True means that the starting event was raised, and the caller needs this result to decide
  // whether to report further. With Max at 1000 or less nothing is reported. Progress is reset in
  // either case.
  if (Max <= 1000 || !events || !events->IsOnProgressAssigned()) return false;
  events->DoProgress(Operation, rvprtfprStarting, 0);
  return true;
}

void TCustomRVData::SaveProgressRun(int& Progress, int Position, int Max, TRVLongOperation Operation)
{
  if (Max <= 0) return;
  // The product is formed in 64 bits, as 30,000,000 times 100 does not fit a 32-bit int. With Max
  // 4000, Positions 40 to 79 all give 1, so only the first of them raises an event.
  const int percent = static_cast<int>(static_cast<long long>(Position) * 100 / Max);
  if (percent == Progress) return;
  Progress = percent;
  if (TRVDataRootEvents* events = GetRootEvents()) events->DoProgress(Operation, rvprtfprRunning, percent);
}

void TCustomRVData::SaveProgressDone(TRVLongOperation Operation)
{
  // Nothing here tells what SaveProgressInit returned, so the caller must make this call only
  // after it returned true.
  if (TRVDataRootEvents* events = GetRootEvents()) events->DoProgress(Operation, rvprtfprEnding, 0);
}

// ---------------------------------------------------------------- normalisation

void TCustomRVData::NormalizeDocument(int FirstItemNo, bool Recursive)
{
  if (SharesItems() || BorrowsItems()) return;
  FirstItemNo = std::max(FirstItemNo, 0);
  const int count = ItemCount();
  if (FirstItemNo >= count) return;
  std::vector<TCustomRVItemInfo*> in;
  in.reserve(static_cast<std::size_t>(count - FirstItemNo));
  // The old sequence is read from in and the new one grows in out; the entries of FItems stay in
  // place until the whole pass is done.
  for (int i = FirstItemNo; i < count; ++i) in.push_back(GetItem(i));
  std::vector<TCustomRVItemInfo*> out;
  out.reserve(in.size());
  std::vector<TCustomRVItemInfo*> removed;
  std::vector<std::size_t> made;  // places in out of the items made here

  auto newEmptyItem = [this] {
    TCustomRVItemInfo* item = TextItemClass()(this);
    item->StyleNo = 0;
    item->ParaNo = 0;
    String text;
    item->Inserting(this, text, false);
    item->ItemText = text;
    item->SetSameAsPrev(true);
    return item;
  };
  // The number the item has in the document once placed.
  auto positionOf = [&] { return FirstItemNo + static_cast<int>(out.size()); };

  int paraNo = in.front()->ParaNo;
  // Starting with true clears the continuation flags of the first item, so it becomes a paragraph
  // start; a FirstItemNo inside a paragraph would split it there.
  bool prevFullWidth = true;
  bool prevMarker = false;
  std::size_t k = 0;
  bool recursed = false;  // the item at k was normalised inside already
  while (k < in.size()) {
    TCustomRVItemInfo* item = in[k];
    if (prevFullWidth || IsFullWidth(item) || IsMarker(item)) item->ItemOptions &= ~(rvioBR | rvioSameAsPrev);
    if (item->ItemOptions & (rvioSameAsPrev | rvioBR))
      item->ParaNo = paraNo;
    else
      paraNo = item->ParaNo;
    if (Recursive && !recursed) ForEachSubDocument(item, [](TCustomRVData& Sub) { Sub.NormalizeDocument(0, true); });
    recursed = true;
    if (prevMarker) {
      if (IsMarker(item)) {
        // Markers never follow each other: an empty item takes the line.
        made.push_back(out.size());
        out.push_back(newEmptyItem());
        // Both flags now describe the empty item just added. As k does not advance, a prevMarker
        // left true would add empty items without end.
        prevFullWidth = false;
        prevMarker = false;
        continue;  // the marker is examined again after it
      }
      item->SetSameAsPrev(true);
    }
    prevFullWidth = IsFullWidth(item);
    prevMarker = IsMarker(item);
    // Only text items can be dropped, in three cases: an empty paragraph start hands its role to
    // the item continuing it; an empty continuation goes unless it fills a marker's line; and a
    // continuation without a checkpoint, equal to prev in style, tag and hint, is appended to
    // prev. An empty item with a width escapes the first two.
    if (IsText(item)) {
      const bool empty = item->ItemText.empty();
      const bool wide = empty && HasEmptyWidth(*this, item);
      TCustomRVItemInfo* next = k + 1 < in.size() ? in[k + 1] : nullptr;
      TCustomRVItemInfo* prev = out.empty() ? (FirstItemNo > 0 ? GetItem(FirstItemNo - 1) : nullptr) : out.back();
      bool drop = false;
      if (!item->SameAsPrev() && empty && !wide && next && next->SameAsPrev()) {
        // An empty paragraph start before a continuation: the next item starts it.
        next->ItemOptions &= ~rvioSameAsPrev;
        // The page break and line break flags of the dropped item pass on, so the line still
        // begins as it did.
        next->ItemOptions |= item->ItemOptions & (rvioPageBreakBefore | rvioBR);
        MoveCheckpoint(item, next);
        drop = true;
      } else if (item->SameAsPrev() && positionOf() > 0 && empty && !wide && !(prev && IsMarker(prev))) {
        // The checkpoint moves only to an item that continues the same line.
        if (next && next->SameAsPrev()) MoveCheckpoint(item, next);
        drop = true;
      } else if (item->SameAsPrev() && prev && positionOf() > 0 && item->StyleNo == GetActualStyle(prev) &&
                 !item->Checkpoint && item->Tag == prev->Tag && item->Hint == prev->Hint) {
        prev->ItemText += item->ItemText;
        drop = true;
      }
      if (drop) {
        removed.push_back(item);
        ++k;
        recursed = false;
        continue;
      }
    }
    out.push_back(item);
    ++k;
    recursed = false;
  }
  if (prevMarker) {
    made.push_back(out.size());
    out.push_back(newEmptyItem());
  }

  for (TCustomRVItemInfo* item : removed) {
    ItemAction(rviaDestroying, item, item->ItemText, this);
    DestroyItem(item, false);
  }
  FItems->DeleteRange(FirstItemNo, count - FirstItemNo);
  for (TCustomRVItemInfo* item : out) FItems->AddObject(item->ItemText, item);
  // Inserted is called once the list is complete, so the item already stands at the number given:
  // with FirstItemNo 10, place 3 in out is item 13.
  for (std::size_t m : made) out[m]->Inserted(this, FirstItemNo + static_cast<int>(m));
  UpdateCheckpointItemNumbers();
}

}  // namespace richtext
