// List markers: counters and texts in one forward pass, list tags and li CSS.
#include "richtext/RVMarker.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "richtext/CRVData.h"
#include "richtext/RVDefReadProps.h"
#include "richtext/RVFuncs.h"
#include "richtext/RVHTMLSave.h"
#include "richtext/RVSymbolText.h"
#include "richtext/RVTable.h"
#include "richtext/RVTextFile.h"

namespace richtext {

namespace {

// std::to_string yields only ASCII digits and a minus sign, so widening it char by char is exact.
String Decimal(int v)
{
  const std::string s = std::to_string(v);
  return String(s.begin(), s.end());
}

// The kinds that legal-style numbering turns into decimals when they stand for an outer level.
// Decimal with a leading zero is not among them, so such a parent keeps its "01".
bool IsLetterLike(TRVListType Type)
{
  return Type == rvlstLowerAlpha || Type == rvlstUpperAlpha || Type == rvlstLowerRoman || Type == rvlstUpperRoman ||
         Type == rvlstLowerGreek;
}

// Null for a marker without a list (a negative number) and for a number past the last list style.
// Callers treat both as having no level information.
const TRVListInfo* ListOf(int ListNo, const TRVStyle& Style)
{
  const TRVListInfos& lists = Style.ListStyles();
  return ListNo >= 0 && ListNo < lists.Count() ? &lists.Items(ListNo) : nullptr;
}

// The running state of one list in a forward pass.
struct TListState {
  // Markers with no later marker of a level at or above theirs: levels
  // strictly increase from the bottom, so the top below a level L is the
  // nearest earlier marker of a smaller level, and the entries under it are
  // its parents in turn.
  std::vector<TRVMarkerItemInfo*> Stack;
  // The last marker of each level.
  std::unordered_map<int, TRVMarkerItemInfo*> LastAt;
  // The deepest level met so far, -1 before the first marker. It is not lowered when the stack is
  // popped, so it still tells that a deeper marker came earlier.
  int MaxLevel = -1;
};

// The text of Marker from its counter and its parents (Stack below it).
String DisplayStringOf(const TRVMarkerItemInfo& Marker, const TRVListLevel* Level, const std::vector<TRVMarkerItemInfo*>& Parents,
                       const TRVStyle& Style)
{
  if (!Level) return {};
  switch (Level->ListType) {
    // A bullet has no counters: the empty arguments make each placeholder in its text vanish,
    // while "%%" still becomes a percent sign.
    case rvlstBullet: return FormatMarkerText(Level->FormatString, std::vector<String>(20));
    case rvlstPicture:
    case rvlstImageList:
    case rvlstImageListCounter:
    case rvlstUnicodeBullet: return {};
    default: break;
  }
  const TRVListInfo* list = ListOf(Marker.ListNo, Style);
  const bool legal = Level->Options & rvloLegalStyleNumbering;
  const auto text = [&](int Counter, int LevelNo) {
    const TRVListLevel* l = list ? list->LevelInfo(LevelNo) : nullptr;
    const TRVListType type = l ? l->ListType : rvlstDecimal;
    // With legal numbering, outer levels in letters or Roman numerals are shown as decimals: under
    // "%0:s.%1:s", an upper Roman parent at 4 and a decimal marker at 2 give "4.2", not "IV.2".
    // The marker's own level keeps its kind.
    return CounterToText(Counter, legal && LevelNo != Marker.Level && IsLetterLike(type) ? rvlstDecimal : type);
  };
  // One slot for each level from 0 to the marker's own, so a template can name outer levels by
  // number. Marker.Level must not be negative here.
  std::vector<String> args(static_cast<std::size_t>(Marker.Level) + 1);
  args[static_cast<std::size_t>(Marker.Level)] = CounterToText(Marker.Counter, Level->ListType);
  int current = Marker.Level;
  // Walks outwards from the nearest parent and fills the levels skipped on the way. For a marker
  // at level 3 whose only parent is at level 1 with counter 4, slot 2 gets the start number of
  // level 2, slot 1 gets 4, and a last round without a parent fills slot 0. Parents must hold
  // smaller levels than the marker, strictly increasing, or slots would be left empty or
  // overwritten.
  for (auto it = Parents.rbegin(); current > 0; ++it) {
    const TRVMarkerItemInfo* parent = it == Parents.rend() ? nullptr : *it;
    const int parentLevel = parent ? parent->Level : -1;
    for (int l = parentLevel + 1; l < current; ++l) {
      const TRVListLevel* between = list ? list->LevelInfo(l) : nullptr;
      // A skipped level has no marker to count, so it shows the number it would start with.
      args[static_cast<std::size_t>(l)] = text(between ? between->StartFrom : 1, l);
    }
    if (!parent) break;
    args[static_cast<std::size_t>(parentLevel)] = text(parent->Counter, parentLevel);
    current = parentLevel;
  }
  return FormatMarkerText(Level->FormatString, args);
}

// Appends markers in reading order, going into table cells row by row at the place of the table.
// Counting relies on this order. The depth limit bounds the recursion: tables met at depth 64 are
// not entered, so their markers are not collected.
void CollectInto(TCustomRVData& Doc, std::vector<TRVMarkerItemInfo*>& Out, int Depth)
{
  for (int i = 0; i < Doc.ItemCount(); ++i) {
    TCustomRVItemInfo* item = Doc.GetItem(i);
    if (auto* marker = dynamic_cast<TRVMarkerItemInfo*>(item)) {
      Out.push_back(marker);
    } else if (auto* table = dynamic_cast<TRVTableItemInfo*>(item); table && Depth < 64) {
      for (int r = 0; r < table->RowCount(); ++r)
        for (int c = 0; c < table->ColCount(); ++c)
          if (TRVTableCellData* cell = table->Cells(r, c)) CollectInto(*cell, Out, Depth + 1);
    }
  }
}

}  // namespace

// ---- texts

int MarkerImageIndex(const TRVMarkerItemInfo& Marker, const TRVListLevel& Level)
{
  if (Level.ListType != rvlstImageListCounter) return Level.ImageIndex;
  // Counter 1 shows ImageIndex itself; with ImageIndex 5, counter 3 gives image 7. The sum is made
  // in 64 bits and then clamped, so extreme values cannot overflow an int.
  const std::int64_t index = std::int64_t{Level.ImageIndex} + Marker.Counter - 1;
  return static_cast<int>(std::clamp<std::int64_t>(index, INT32_MIN, INT32_MAX));
}

// Null means that the marker has no picture to show, either because its kind has none or because
// the level lacks the picture or image list. The caller does not own the result.
const TRVGraphic* MarkerPicture(const TRVMarkerItemInfo& Marker, const TRVListLevel& Level)
{
  switch (Level.ListType) {
    case rvlstPicture: return Level.HasPicture() ? Level.Picture() : nullptr;
    case rvlstImageList:
    case rvlstImageListCounter: return Level.ImageList ? Level.ImageList->Get(MarkerImageIndex(Marker, Level)) : nullptr;
    default: return nullptr;
  }
}

const TRVListLevel* MarkerLevelInfo(const TRVMarkerItemInfo& Marker, const TRVStyle& Style)
{
  const TRVListInfo* list = ListOf(Marker.ListNo, Style);
  return list ? list->LevelInfo(Marker.Level) : nullptr;
}

String CounterToText(int Counter, TRVListType ListType)
{
  switch (ListType) {
    case rvlstDecimal:
    case rvlstImageListCounter: return Decimal(Counter);
    case rvlstDecimalLeadingZero: {
      String digits = Decimal(Counter);
      // The sign is cut off before padding and put back after it, so -5 becomes "-05" rather than
      // staying "-5"; 12 has two digits and is left as it is.
      if (Counter < 0) digits.erase(0, 1);
      if (digits.size() == 1) digits = u"0" + digits;
      return Counter < 0 ? u"-" + digits : digits;
    }
    case rvlstUpperAlpha: return IntToLetters(Counter);
    case rvlstLowerAlpha: {
      // Lower case is made from the upper-case text by shifting A to Z by 32; other characters
      // pass through unchanged.
      String s = IntToLetters(Counter);
      for (char16_t& c : s)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
      return s;
    }
    case rvlstUpperRoman: return IntToRoman(Counter);
    case rvlstLowerRoman: {
      String s = IntToRoman(Counter);
      for (char16_t& c : s)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
      return s;
    }
    case rvlstLowerGreek: return IntToGreek(Counter);
    // Bullets and pictures have no counter text.
    default: return {};
  }
}

// Expands %s (the next argument), %N:s (argument N, counted from 0) and %% (a percent sign).
// Anything else is copied as it stands, so a malformed placeholder shows up literally instead of
// failing.
String FormatMarkerText(StringView Format, const std::vector<String>& Args)
{
  String out;
  std::size_t next = 0;
  // An argument past the end reads as empty text, so a template may name more levels than the
  // marker has.
  const auto arg = [&Args](std::size_t i) { return i < Args.size() ? StringView(Args[i]) : StringView(); };
  for (std::size_t i = 0; i < Format.size(); ++i) {
    const char16_t c = Format[i];
    // A percent sign at the very end has nothing to introduce and is kept.
    if (c != u'%' || i + 1 >= Format.size()) {
      out.push_back(c);
      continue;
    }
    const char16_t d = Format[i + 1];
    if (d == u'%') {
      out.push_back(u'%');
      ++i;
      continue;
    }
    if (d == u's' || d == u'S') {
      out += arg(next++);
      ++i;
      continue;
    }
    // %N:s with N of at most three digits.
    std::size_t j = i + 1;
    int n = 0;
    while (j < Format.size() && j - i <= 3 && Format[j] >= u'0' && Format[j] <= u'9') n = n * 10 + (Format[j++] - u'0');
    // When this test fails, just the percent sign is written and the scan goes on right after it.
    // "%1234:s" thus comes out unchanged: three digits are read and the fourth is not a colon.
    if (j > i + 1 && n <= MaxMarkerLevel && j + 1 < Format.size() && Format[j] == u':' &&
        (Format[j + 1] == u's' || Format[j + 1] == u'S')) {
      out += arg(static_cast<std::size_t>(n));
      // A plain %s after a numbered placeholder goes on from there: in "%1:s%s" the second one
      // takes argument 2.
      next = static_cast<std::size_t>(n) + 1;
      // Leaves i on the "s"; the loop's own increment steps past it.
      i = j + 1;
      continue;
    }
    out.push_back(c);
  }
  return out;
}

// ---- the marker list

int TRVMarkerList::InsertAfter(TRVMarkerItemInfo* InsertMe, TRVMarkerItemInfo* AfterMe)
{
  // Without AfterMe, or when it is not in this list, the marker goes to the front, since IndexOf
  // then gives -1.
  const int index = AfterMe ? IndexOf(AfterMe) + 1 : 0;
  FItems.insert(FItems.begin() + index, InsertMe);
  // The cached positions of the markers behind the new one are now one too low. They are not
  // updated, because IndexOf checks a cached position before using it.
  InsertMe->CachedIndexInList = index;
  return index;
}

void TRVMarkerList::Add(TRVMarkerItemInfo* Marker)
{
  Marker->CachedIndexInList = Count();
  FItems.push_back(Marker);
}

int TRVMarkerList::IndexOf(const TRVMarkerItemInfo* Marker) const
{
  if (!Marker) return -1;
  // The cached position is just a hint: it goes stale after an insertion, or when another marker
  // list collects the same items. It counts only if that slot really holds this marker; otherwise
  // the list is searched from the start.
  const int cached = Marker->CachedIndexInList;
  if (cached >= 0 && cached < Count() && FItems[static_cast<std::size_t>(cached)] == Marker) return cached;
  const auto it = std::find(FItems.begin(), FItems.end(), Marker);
  return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

// The list borrows pointers to items of the document, so it must be collected again after markers
// are deleted there.
void TRVMarkerList::Collect(TCustomRVData& Doc)
{
  FItems.clear();
  CollectInto(Doc, FItems, 0);
  for (int i = 0; i < Count(); ++i) FItems[static_cast<std::size_t>(i)]->CachedIndexInList = i;
}

// Recounts markers from StartFrom on, in the list of that marker or in all lists. Earlier markers
// are still walked, with their counters taken as they are, to build the state that later ones
// continue from.
void TRVMarkerList::RecalcCounters(int StartFrom, const TRVStyle& Style, bool ForAllLists)
{
  if (StartFrom < 0 || StartFrom >= Count()) return;
  if (FLockCount > 0) {
    // While locked, the request is only noted; UnlockRecalc carries it out. Counters and texts
    // stay as they were until then.
    FNeedRecalc = true;
    return;
  }
  const int listNo = FItems[static_cast<std::size_t>(StartFrom)]->ListNo;
  // StartFrom must point at a marker that has a list, even when all lists are to be recounted;
  // otherwise nothing happens.
  if (listNo < 0) return;
  std::unordered_map<int, TListState> states;
  for (int i = 0; i < Count(); ++i) {
    TRVMarkerItemInfo& m = *FItems[static_cast<std::size_t>(i)];
    if (m.ListNo < 0) continue;
    TListState& st = states[m.ListNo];
    const int level = m.Level;
    while (!st.Stack.empty() && st.Stack.back()->Level > level) st.Stack.pop_back();
    const bool visit = i >= StartFrom && (ForAllLists || m.ListNo == listNo);
    if (visit) {
      const TRVListLevel* info = MarkerLevelInfo(m, Style);
      // A marker that restarts the numbering takes its own start number, whatever came before and
      // even if its level is unknown.
      if (m.Reset) {
        m.Counter = m.StartFrom;
      } else if (!info) {
        m.Counter = 0;
      } else {
        // As a backward scan would find it: the nearest marker of this level,
        // or (with level reset) of this level or an outer one.
        const auto same = st.LastAt.find(level);
        // The deeper levels have just been popped, so the top is now a marker of this level or of
        // an outer one.
        TRVMarkerItemInfo* nearest = st.Stack.empty() ? nullptr : st.Stack.back();
        // With level reset, an outer marker in between restarts the count: levels 0, 1, 1, 0, 1
        // starting from 1 give 1, 1, 2, 2, 1. Without it the last marker continues from the
        // previous one of its level and gets 3.
        if (info->Options & rvloLevelReset) {
          if (nearest && nearest->Level == level)
            m.Counter = nearest->Counter + 1;
          else if (nearest)
            m.Counter = info->StartFrom;
          else
            m.Counter = info->StartFrom + (st.MaxLevel > level ? 1 : 0);
        } else if (same != st.LastAt.end()) {
          m.Counter = same->second->Counter + 1;
        } else {
          // If deeper markers came first, they already showed this level's start number in place
          // of the missing parent, so the first real marker takes the next one. A list with levels
          // 1, 0 starting from 1 gives the level 0 marker 2.
          m.Counter = info->StartFrom + (st.MaxLevel > level ? 1 : 0);
        }
      }
    }
    while (!st.Stack.empty() && st.Stack.back()->Level >= level) st.Stack.pop_back();
    // Must follow both the counter, which the text shows, and the second popping, which removes
    // the marker of the same level so that the stack holds just the parents.
    if (visit) m.DisplayString = DisplayStringOf(m, MarkerLevelInfo(m, Style), st.Stack, Style);
    st.Stack.push_back(&m);
    // The state is updated for unvisited markers too, since later ones count on from them.
    st.LastAt[level] = &m;
    st.MaxLevel = std::max(st.MaxLevel, level);
  }
}

// Rebuilds the texts from the counters as they are, for use when counting is not needed. Unlike
// RecalcCounters it ignores the lock and also clears the text of markers without a list.
void TRVMarkerList::RecalcDisplayStrings(const TRVStyle& Style)
{
  std::unordered_map<int, std::vector<TRVMarkerItemInfo*>> stacks;
  for (TRVMarkerItemInfo* m : FItems) {
    if (m->ListNo < 0) {
      m->DisplayString.clear();
      continue;
    }
    std::vector<TRVMarkerItemInfo*>& stack = stacks[m->ListNo];
    while (!stack.empty() && stack.back()->Level >= m->Level) stack.pop_back();
    m->DisplayString = DisplayStringOf(*m, MarkerLevelInfo(*m, Style), stack, Style);
    stack.push_back(m);
  }
}

bool TRVMarkerList::FindParentMarker(int Index, const TRVMarkerItemInfo* Marker, int& ParentIndex) const
{
  ParentIndex = -1;
  // Without a Marker, the one at Index is meant. A given Marker need not be in the list yet: Index
  // then says where it would stand.
  if (!Marker && Index >= 0 && Index < Count()) Marker = FItems[static_cast<std::size_t>(Index)];
  if (!Marker) return false;
  // Scans back from just before Index, which may lie past the end. The nearest marker of the same
  // list with a smaller level is the parent; ParentIndex stays -1 if there is none.
  for (int i = std::min(Index, Count()) - 1; i >= 0; --i) {
    const TRVMarkerItemInfo* m = FItems[static_cast<std::size_t>(i)];
    if (m->ListNo == Marker->ListNo && m->Level < Marker->Level) {
      ParentIndex = i;
      return true;
    }
  }
  return false;
}

void TRVMarkerList::LockRecalc()
{
  // Locks nest, and only the outermost one clears the flag, so a request noted under an outer lock
  // survives an inner one.
  if (FLockCount == 0) FNeedRecalc = false;
  ++FLockCount;
}

void TRVMarkerList::UnlockRecalc(const TRVStyle& Style)
{
  if (FLockCount > 0) --FLockCount;
  if (FLockCount == 0 && FNeedRecalc) {
    FNeedRecalc = false;
    // The noted request keeps neither its start nor its list, so the recount covers all lists from
    // the first marker. The lock count is zero by now, so the call is not deferred again.
    RecalcCounters(0, Style, true);
  }
}

void RecalcMarkers(TCustomRVData& Doc)
{
  const TRVStyle* style = Doc.GetRVStyle();
  if (!style) return;
  TRVMarkerList list;
  list.Collect(Doc);
  // The first marker of a list may have no list: start from the first that has one.
  for (int i = 0; i < list.Count(); ++i)
    if (list.Items(i)->ListNo >= 0) {
      // One call is enough, as it handles all lists, and the markers before i have no list to
      // count. The results are stored in the items and outlive this temporary list.
      list.RecalcCounters(i, *style, true);
      break;
    }
}

// ---- list overrides

bool TakesOwnListOverride(const TRVMarkerItemInfo& Marker, const TRVStyle& Style)
{
  // True for a marker that restarts a numbered level. Image-list counters are left out although
  // they count.
  if (!Marker.Reset || Marker.Level < 0) return false;
  const TRVListLevel* level = MarkerLevelInfo(Marker, Style);
  return level && level->HasNumbering() && level->ListType != rvlstImageListCounter;
}

// The result is indexed by list style number and has an entry, perhaps empty, for each style.
// Markers keep the order of Docs and, within one, the reading order. Null documents are skipped.
std::vector<std::vector<const TRVMarkerItemInfo*>> RestartingMarkersByList(const std::vector<TCustomRVData*>& Docs,
                                                                          const TRVStyle& Style)
{
  std::vector<std::vector<const TRVMarkerItemInfo*>> out(static_cast<std::size_t>(Style.ListStyles().Count()));
  for (TCustomRVData* doc : Docs) {
    if (!doc) continue;
    TRVMarkerList list;
    list.Collect(*doc);
    for (int i = 0; i < list.Count(); ++i) {
      const TRVMarkerItemInfo* m = list.Items(i);
      if (m->ListNo >= 0 && m->ListNo < static_cast<int>(out.size()) && TakesOwnListOverride(*m, Style))
        out[static_cast<std::size_t>(m->ListNo)].push_back(m);
    }
  }
  return out;
}

// Replaces each count by the number of its first entry, counting from 1 across the lists: 2, 0, 3
// becomes 1, 3, 3. A list with a count of 0 gets the same number as the next list.
void ListOverrideCountsToOffsets(std::vector<int>& List)
{
  int next = 1;
  for (int& entry : List) {
    const int count = entry;
    entry = next;
    next += count;
  }
}

int MarkerListOverride(const TRVMarkerItemInfo& Marker, const TRVStyle& Style, std::vector<int>& Offsets1,
                       const std::vector<int>& Offsets2)
{
  if (Marker.ListNo < 0) return 0;
  const auto list = static_cast<std::size_t>(Marker.ListNo);
  // A restarting marker advances its list's offset and takes the new value: from 4, the next two
  // get 5 and 6. So call this once per marker, in document order. Other markers share the fixed
  // number in Offsets2. A missing list or entry gives 0.
  if (TakesOwnListOverride(Marker, Style)) return list < Offsets1.size() ? ++Offsets1[list] : 0;
  return list < Offsets2.size() ? Offsets2[list] : 0;
}

// ---- the marker item

void TRVMarkerItemInfo::Assign(const TCustomRVItemInfo& Source)
{
  // Counter and DisplayString are not copied here: they depend on where the marker stands, so the
  // copy needs a recount in its new place.
  if (const auto* m = dynamic_cast<const TRVMarkerItemInfo*>(&Source)) {
    ListNo = m->ListNo;
    Level = m->Level;
    StartFrom = m->StartFrom;
    Reset = m->Reset;
    NoHTMLImageSize = m->NoHTMLImageSize;
  }
  TRVAssociatedStyleItem::Assign(Source);
}

bool TRVMarkerItemInfo::GetBoolValue(TRVItemBoolProperty Prop) const
{
  return Prop == rvbpDrawingChangesFont || Prop == rvbpAlwaysInText || Prop == rvbpDocXOnlyBeforeAfter ||
         TRVAssociatedStyleItem::GetBoolValue(Prop);
}

void TRVMarkerItemInfo::MarkStylesInUse(TRVDeleteUnusedStylesData& Data) const
{
  TRVAssociatedStyleItem::MarkStylesInUse(Data);
  TRVDeleteUnusedStylesData::Mark(Data.UsedListStyles(), ListNo);
}

String TRVMarkerItemInfo::AsText(TCustomRVData& RVData, int, const TRVTextSavingData& SaveData) const
{
  const TRVStyle* style = RVData.GetRVStyle();
  const TRVListLevel* level = style ? MarkerLevelInfo(*this, *style) : nullptr;
  if (!level) return {};
  // Pictures cannot be shown in plain text, so an asterisk stands in for them.
  if (level->ListType == rvlstPicture || level->ListType == rvlstImageList || level->ListType == rvlstImageListCounter)
    return u"* ";
  // DisplayStringOf leaves the text of this kind empty, so it is read from the level itself.
  const String& text = level->ListType == rvlstUnicodeBullet ? level->FormatStringW : DisplayString;
  // The fallback is the default name in TRVMarkerFont, so a level without a font behaves like one
  // with an untouched font.
  const String fontName = level->FontOrNull() ? level->FontOrNull()->Name : String(u"Arial");
  return (SaveData.ForANSI ? text : ConvertSymbolFontText(text, false, fontName)) + u" ";
}

// ---- HTML

void HTMLOpenOrCloseTags(std::string& Out, const TRVStyle& Style, int ListNo, int OldLevelNo, int NewLevelNo,
                         const TRVHTMLSavingData& SavingData, TRVBiDiMode BiDiMode, int Start)
{
  const TRVListInfo* list = ListOf(ListNo, Style);
  const auto levelAt = [list](int l) { return list ? list->LevelInfo(l) : nullptr; };
  // Closes from the innermost list outwards, so the tags nest properly. Level -1 means outside the
  // list: going from 2 to 0 closes 2 and 1, going from -1 to 1 opens 0 and 1. Equal levels write
  // nothing.
  for (int l = OldLevelNo; l > NewLevelNo; --l)
    if (const TRVListLevel* level = levelAt(l)) {
      Out += SavingData.Indent;
      level->HTMLCloseTag(Out);
    }
  for (int l = OldLevelNo + 1; l <= NewLevelNo; ++l)
    if (const TRVListLevel* level = levelAt(l)) {
      Out += SavingData.Indent;
      // Only the innermost new list begins at Start, as the marker belongs to it; lists opened
      // just to reach that level begin at 1.
      level->HTMLOpenTag(Out, SavingData.HTMLSavingType, SavingData.HTMLVersion == rvhtmlvXHTML, SavingData.UseCSS(),
                         Style, SavingData.Encoding, nullptr, BiDiMode, l == NewLevelNo ? Start : 1);
    }
}

void SaveHTMLSpecial(std::string& Out, const TRVMarkerItemInfo& Marker, const TRVMarkerItemInfo* Prev,
                     const TRVStyle& Style, const TRVHTMLSavingData& SavingData, TRVBiDiMode BiDiMode)
{
  // Within one list, just the levels between the two markers are closed or opened. A change of
  // list closes the old one completely before the new one is opened from its outermost level.
  if (Prev && Prev->ListNo == Marker.ListNo) {
    HTMLOpenOrCloseTags(Out, Style, Marker.ListNo, Prev->Level, Marker.Level, SavingData, BiDiMode, Marker.Counter);
    return;
  }
  if (Prev) HTMLOpenOrCloseTags(Out, Style, Prev->ListNo, Prev->Level, -1, SavingData, BiDiMode);
  HTMLOpenOrCloseTags(Out, Style, Marker.ListNo, -1, Marker.Level, SavingData, BiDiMode, Marker.Counter);
}


std::string GetLICSS(const TRVMarkerItemInfo& Marker, const TRVStyle& Style, TRVBiDiMode BiDiMode,
                     bool& UseLINoIndentClass)
{
  // Tells the caller to use a shared class in place of the margin and padding declarations. It is
  // set whenever those are left out for a known level.
  UseLINoIndentClass = false;
  const TRVListLevel* level = MarkerLevelInfo(Marker, Style);
  if (!level) return {};
  std::vector<std::string> parts;
  if (const TRVGraphic* picture = MarkerPicture(Marker, *level)) {
    const std::string uri = EncodeBase64Image(*picture);
    if (!uri.empty()) parts.push_back("list-style-image: url('" + uri + "')");
  }
  const std::string side = BiDiMode == rvbdRightToLeft ? "right" : "left";
  TRVStyleLength padding = 0, indent = 0;
  // The marker stands before the text. The browser's own gap between marker and text is taken off:
  // a left indent of 48, a marker indent of 24 and a gap of 8 leave a padding of 16. A larger gap
  // gives 0, not a negative padding.
  if (level->MarkerIndent < level->LeftIndent) {
    const TRVStyleLength gap = Style.HTMLPixelsToUnits(RVDefaultLoadProperties().ListMarkerIndentPix());
    padding = std::max<TRVStyleLength>(0, level->LeftIndent - level->MarkerIndent - gap);
    indent = level->FirstIndent;
  } else {
    // The marker starts at or past the left indent, so the distance becomes a first-line indent: a
    // marker at 30 with a left indent of 20 gives 10.
    indent = level->MarkerIndent - level->LeftIndent;
  }
  if (padding != 0 || BiDiMode == rvbdRightToLeft) {
    parts.push_back("margin-" + side + ": 0");
    parts.push_back("padding-" + side + ": " + Style.GetCSSSize(padding));
  } else {
    UseLINoIndentClass = true;
  }
  const TParaInfos& paras = Style.ParaStyles();
  // A paragraph number outside the style sheet counts as a first indent of 0.
  const TRVStyleLength paraFirst =
      Marker.ParaNo >= 0 && Marker.ParaNo < paras.Count() ? paras.Items(Marker.ParaNo).FirstIndent : 0;
  // Written when it differs from the paragraph style's first indent, even if it is 0, because the
  // style's value would otherwise apply to the item.
  if (indent != paraFirst) parts.push_back("text-indent: " + Style.GetCSSSize(indent));
  int hidden = 0;
  if (Marker.GetExtraIntProperty(rvepHidden, hidden) && hidden) parts.push_back("display : none");
  std::string css;
  // Joins the declarations with "; " and no trailing separator; the result is empty when nothing
  // had to be set.
  for (const std::string& p : parts) css += (css.empty() ? "" : "; ") + p;
  return css;
}

}  // namespace richtext
