// The document container's own members: construction, its relations to parent
// and root documents (style sheet, delimiters, options, rotation, positions
// across documents), item text and lengths, and the lists of item documents.
// Building, styles, checkpoints and item information live in the RVData*
// sources, which this one uses and which never use it.
#include <algorithm>
#include <atomic>
#include <utility>

#include "richtext/CRVData.h"
#include "richtext/RVUni.h"

namespace richtext {

namespace {

// Atomic, so a handler can be installed on one thread while another beeps; null means silence.
std::atomic<TRVBeepHandler> BeepHandler{nullptr};

}  // namespace

// Returns the previous handler, so a caller can put it back later.
TRVBeepHandler SetRVBeepHandler(TRVBeepHandler Handler) { return BeepHandler.exchange(Handler); }

// FItems is initialised from FOwnItems, so FOwnItems must be declared before it in the class.
TCustomRVData::TCustomRVData() : FOwnItems(std::make_unique<TRVItemList>()), FItems(FOwnItems.get()) {}

TCustomRVData::~TCustomRVData()
{
  // Clear is virtual; the base part frees what the base owns.
  TCustomRVData::Clear();
}

// ---------------------------------------------------------------- relations

int TCustomRVData::GetParentInfo(std::unique_ptr<TRVStoreSubRVData>& Location) const
{
  // The answer of a document without an owner: no location, and -1 for the item number.
  Location.reset();
  return -1;
}

TRVStyle* TCustomRVData::GetRVStyle() const
{
  // Climbs parent by parent. The result is null when no parent supplies a sheet, so callers must
  // test it.
  TCustomRVData* parent = GetParentData();
  return parent ? parent->GetRVStyle() : nullptr;
}

const String& RVDefaultDelimiters()
{
  static const String delimiters =
      u" .;,:(){}\"/\\<>!?[]\u2018\u2019\u201C\u201D-+*=\u00A0\u201E\u00AB\u00BB\u2026\u200B\u2002\u2003\u2005";
  return delimiters;
}

// The root answers for the documents below it. The comparison with self ends the recursion: a root
// that asked itself would never return. The const_cast is only there to call the non-const
// GetRootData.
const String& TCustomRVData::GetDelimiters() const
{
  TCustomRVData* self = const_cast<TCustomRVData*>(this);
  TCustomRVData* root = self->GetRootData();
  return root != self ? root->GetDelimiters() : RVDefaultDelimiters();
}

TRVDataRootProperties* TCustomRVData::GetRootProperties()
{
  // Goes to the absolute root; a document that is its own absolute root has no properties here and
  // answers null.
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
  // The outermost parent decides; only a document without an absolute parent looks at the root
  // properties, and "?" stands in when there are none.
  if (const TCustomRVData* parent = GetAbsoluteParentData()) return parent->GetNoteText();
  const TRVDataRootProperties* props = const_cast<TCustomRVData*>(this)->GetRootProperties();
  return props ? props->NoteText : String(u"?");
}

bool TCustomRVData::IsDelimiterW(char16_t Ch) const
{
  // A tab separates words even when the delimiter list lacks it.
  return Ch == u'\t' || GetDelimiters().find(Ch) != String::npos;
}

bool TCustomRVData::IsDelimiterAt(StringView S, int Index) const
{
  // Index counts from 1: in "a b" index 2 tests the space, while 0 and 4 lie outside and give
  // false.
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

// Falls back to 96 when this document is its own absolute root.
int TCustomRVData::GetPixelsPerInch() const
{
  TCustomRVData* self = const_cast<TCustomRVData*>(this);
  TCustomRVData* root = self->GetAbsoluteRootData();
  return root != self ? root->GetPixelsPerInch() : 96;
}

void TCustomRVData::ItemAction(TRVItemAction Action, TCustomRVItemInfo* Item, const String& Text, TCustomRVData* RVData)
{
  // Passes the event on with RVData unchanged, so the root can still tell which document it
  // concerns; at the root itself nothing happens here.
  TCustomRVData* root = GetAbsoluteRootData();
  if (root != this) root->ItemAction(Action, Item, Text, RVData);
}

void TCustomRVData::Beep() const
{
  const TRVStyle* sheet = GetRVStyle();
  if (!sheet || !sheet->UseSound()) return;
  // The handler is loaded once into a local, so one removed between the test and the call cannot
  // lead to a null call.
  if (const TRVBeepHandler handler = BeepHandler.load()) handler();
}

void TCustomRVData::AfterAddStyle()
{
  TCustomRVData* root = GetAbsoluteRootData();
  if (root != this) root->AfterAddStyle();
}

void TCustomRVData::ModifyStyleNoByTemplate(TCustomRVItemInfo* Item, int NewStyleNo)
{
  // A negative StyleNo marks an item that is not text, so it must not be overwritten; the new
  // number goes to the item's associated text style instead.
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

// True for an empty text item whose style has a positive EmptyWidth. Such an item counts as one
// character in lengths and offsets, although its text has none.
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

// Unlike GetItemLength, this gives 0 for an empty text item even when its style has an EmptyWidth.
int TCustomRVData::GetItemTextLength(int ItemNo) const
{
  return GetItem(ItemNo)->StyleNo < 0 ? 1 : static_cast<int>(GetItemTextW(ItemNo).size());
}

// Offsets in text start at 1, before the first character; an item that is not text has 0 before it
// and 1 after it.
int TCustomRVData::GetOffsBeforeItem(int ItemNo) const { return GetItem(ItemNo)->StyleNo >= 0 ? 1 : 0; }

// The offset behind the last character: "abc" runs from 1 to 4, a plain empty text from 1 to 1,
// and an empty text with width from 1 to 2.
int TCustomRVData::GetOffsAfterItem(int ItemNo)
{
  if (GetItem(ItemNo)->StyleNo < 0) return 1;
  if (IsWideEmptyTextItem(ItemNo)) return 2;
  return static_cast<int>(GetItemTextW(ItemNo).size()) + 1;
}

bool TCustomRVData::IsEmpty() const
{
  // A document holding a single empty text item counts as empty too.
  return ItemCount() == 0 || (ItemCount() == 1 && GetItem(0)->StyleNo >= 0 && GetItem(0)->ItemText.empty());
}

bool TCustomRVData::GetSaveRange(int& StartItemNo, int& StartOffs, int& EndItemNo, int& EndOffs)
{
  StartItemNo = 0;
  EndItemNo = ItemCount() - 1;
  // Without items the range becomes 0 to -1 with zero offsets, and false tells the caller there is
  // nothing to save.
  if (EndItemNo < 0) {
    StartOffs = EndOffs = 0;
    return false;
  }
  StartOffs = GetOffsBeforeItem(0);
  EndOffs = GetOffsAfterItem(EndItemNo);
  return true;
}

int TCustomRVData::NextItemCharIndex(const String& S, int Index)
{
  if (Index < 1) return 1;
  // Item offsets count from 1 and the helper from 0, hence the shift down and back up.
  return static_cast<int>(NextCharIndex(S, static_cast<std::size_t>(Index - 1))) + 1;
}

int TCustomRVData::PrevItemCharIndex(const String& S, int Index)
{
  // At or before the first character there is nowhere to go back to, so the result stays 1.
  if (Index <= 1) return 1;
  return static_cast<int>(PrevCharIndex(S, static_cast<std::size_t>(Index - 1))) + 1;
}

int TCustomRVData::GetAbsoluteRootItemNo(int ItemNo)
{
  TCustomRVData* d = this;
  for (TCustomRVData* parent = d->GetAbsoluteParentData(); parent; parent = d->GetAbsoluteParentData()) {
    std::unique_ptr<TRVStoreSubRVData> location;
    // At each level the number is replaced by that of the item in the parent that holds d. The
    // last one belongs to the outermost document; without a parent ItemNo comes back unchanged.
    ItemNo = d->GetParentInfo(location);
    d = parent;
  }
  return ItemNo;
}

// ---------------------------------------------------------------- rotation, positions

bool TCustomRVData::IsVerticalText() const
{
  const TRVRotation r = GetRotation();
  return r == rvrot90 || r == rvrot270;
}

TRVRotation TCustomRVData::GetRealRotation(bool FromAbsRoot) const
{
  // With FromAbsRoot false, a document that has a parent reports just its own rotation; otherwise
  // the rotations of all levels are added up.
  if (!FromAbsRoot && GetParentData()) return GetRotation();
  int sum = 0;
  // Each level adds at most 270 degrees; the reduction keeps the sum small.
  for (const TCustomRVData* d = this; d; d = d->GetAbsoluteParentData()) {
    // The enumeration value serves as a count of quarter turns, so its order matters. 270 followed
    // by 180 makes 450, reduced to 90.
    sum += 90 * static_cast<int>(d->GetRotation());
    while (sum > 360) sum -= 360;
  }
  // A full turn stays at 360 in the loop and lands in the default case, the same as 0.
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

// Tells whether any level is rotated, even if the turns cancel out: 90 inside 270 gives true here,
// while GetRealRotation(true) gives rvrotNone.
bool TCustomRVData::IsRotationUsed() const
{
  for (const TCustomRVData* d = this; d; d = d->GetAbsoluteParentData())
    if (d->GetRotation() != rvrotNone) return true;
  return false;
}

// Orders two positions that may lie in different nested documents: negative when this one comes
// first, positive when it comes later. For each container on this side's way up, the other side
// climbs from its start in search of the same one. There the item numbers decide: this side inside
// item 5 against item 7 gives -2.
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
    // Leaves other null when its chain ends without meeting mine; this side then climbs one level
    // and the search begins again.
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
      // Both sides lie inside the same item, so their places within it decide; if either place is
      // unknown they count as equal.
      if (myClimbed && otherClimbed) return myLoc && otherLoc ? myLoc->Compare(*otherLoc) : 0;
      // An item comes before its own contents: the side that had to climb is inside the item and
      // therefore later.
      if (myClimbed) return 1;
      if (otherClimbed) return -1;
      return 0;
    }
    std::unique_ptr<TRVStoreSubRVData> loc;
    const int owner = mine->GetParentInfo(loc);
    TCustomRVData* parent = mine->GetAbsoluteParentData();
    // This side has reached its top without a common container, so the two positions have no
    // order.
    if (!parent) throw EVuzuDedeError(u"Error when comparing positions in the document");
    ItemNo = owner;
    myLoc = std::move(loc);
    myClimbed = true;
    mine = parent->GetSourceRVData();
  }
}

// ---------------------------------------------------------------- data lists

TRVDataList::TRVDataList(TCustomRVData*) : Flags(rvflTrim | rvflMouseXYAlwaysCorrect | rvflCanUseCustomPPI) {}

TRVDataList::~TRVDataList() = default;

void TRVDataList::Add(std::unique_ptr<TRVItemFormattedData> Data) { FItems.push_back(std::move(Data)); }

// The parent is found through the list; a document in no list has none and acts as its own root.
TCustomRVData* TRVItemFormattedData::GetParentData() const { return FList ? FList->GetParentRVData() : nullptr; }

// The topmost document returns itself, which is what the comparisons with self in the base members
// rely on to stop.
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

// Throws for any value, so code working on a general document must not set flags on this kind.
void TRVItemFormattedData::SetFlags(TRVFlags)
{
  throw EVuzuDedeError(u"This method is not supported for TRVItemFormattedData");
}

}  // namespace richtext
