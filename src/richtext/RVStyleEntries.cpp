// What every style entry and style collection shares: the entry's name,
// base style and template, and the collection with its hash index for the
// all-properties find and the merge of one collection into another.
#include "richtext/RVStyle.h"

#include <algorithm>
#include <limits>

#include "richtext/RVIniFile.h"

namespace richtext {

// ---------------------------------------------------------------- style entries

int TCustomRVInfo::Index() const { return FCollection ? FCollection->IndexOf(this) : -1; }

TRVStyle* TCustomRVInfo::GetRVStyle() const { return FCollection ? FCollection->Owner() : nullptr; }

void TCustomRVInfo::Assign(const TCustomRVInfo& S)
{
  // The link to the owning collection is not copied, so an entry stays where it is when it takes
  // the values of an entry from another collection.
  StyleName = S.StyleName;
  BaseStyleNo = S.BaseStyleNo;
  Standard = S.Standard;
}

// The defaults for a kind of style without a comparison of its own: it equals nothing, so a smart
// merge appends it, and every entry is equally similar, so a mapping merge takes the first
// candidate.
bool TCustomRVInfo::IsSimpleEqual(const TCustomRVInfo&, bool, bool) const { return false; }
bool TCustomRVInfo::IsSimpleEqualEx(const TCustomRVInfo&, const std::vector<int>&) const { return false; }
int TCustomRVInfo::SimilarityValue(const TCustomRVInfo&) const { return 0; }

void TCustomRVInfo::SaveToINI(TRVIniFile& Ini, const String& Sec, const String& P) const
{
  RVWriteString(Ini, Sec, RVKey(P, u"StyleName"), StyleName, GetDefaultStyleName());
  // The key names and the defaults -1 and 1 have to stay the same as in LoadFromINI.
  RVWriteInt(Ini, Sec, RVKey(P, u"BaseStyleNo"), BaseStyleNo, -1);
  RVWriteInt(Ini, Sec, RVKey(P, u"Standard"), Standard ? 1 : 0, 1);
}

void TCustomRVInfo::LoadFromINI(const TRVIniFile& Ini, const String& Sec, const String& P, const String& DefName)
{
  StyleName = RVReadString(Ini, Sec, RVKey(P, u"StyleName"), DefName);
  BaseStyleNo = Ini.ReadInteger(Sec, RVKey(P, u"BaseStyleNo"), -1);
  Standard = Ini.ReadInteger(Sec, RVKey(P, u"Standard"), 1) != 0;
}

void TCustomFontOrParaRVInfo::Assign(const TCustomRVInfo& S)
{
  // A source of another kind has no template, and the entry then keeps the one it had. The common
  // fields are copied in either case.
  if (auto* f = dynamic_cast<const TCustomFontOrParaRVInfo*>(&S)) StyleTemplateId = f->StyleTemplateId;
  TCustomRVInfo::Assign(S);
}

void TCustomFontOrParaRVInfo::SaveToINI(TRVIniFile& Ini, const String& Sec, const String& P) const
{
  TCustomRVInfo::SaveToINI(Ini, Sec, P);
  RVWriteInt(Ini, Sec, RVKey(P, u"StyleTemplateId"), StyleTemplateId, -1);
}

void TCustomFontOrParaRVInfo::LoadFromINI(const TRVIniFile& Ini, const String& Sec, const String& P, const String& DefName)
{
  TCustomRVInfo::LoadFromINI(Ini, Sec, P, DefName);
  StyleTemplateId = Ini.ReadInteger(Sec, RVKey(P, u"StyleTemplateId"), -1);
}

// ---------------------------------------------------------------- collections

TCustomRVInfo& TCustomRVInfos::AddEntry()
{
  // The collection holds its entries by pointer, so the returned reference stays valid when the
  // vector grows. Filling the entry after Touch is fine, because its hash is computed only at the
  // next indexed find.
  FItems.push_back(NewEntry());
  Touch(Count() - 1);
  return *FItems.back();
}

void TCustomRVInfos::Delete(int Index)
{
  // Index must be valid. Later entries move down by one, so every position in the hash index
  // beyond it would be wrong, and the index is rebuilt as a whole.
  FItems.erase(FItems.begin() + Index);
  FIndexStale = true;
}

void TCustomRVInfos::Clear()
{
  FItems.clear();
  FIndexStale = true;
}

void TCustomRVInfos::Assign(const TCustomRVInfos& Source)
{
  // Clearing first would empty the source as well if both were the same collection.
  if (&Source == this) return;
  Clear();
  for (const auto& e : Source.FItems) AddEntry().Assign(*e);
  FIndexStale = true;
}

TCustomRVInfo& TCustomRVInfos::Entry(int Index)
{
  // A bad index throws, a negative one too, as the cast makes it huge. The caller may change the
  // entry through the reference, so it is marked beforehand; a change made after a later indexed
  // find needs a new call, or the index keeps the old hash.
  TCustomRVInfo& e = *FItems.at(static_cast<std::size_t>(Index));
  Touch(Index);
  return e;
}

int TCustomRVInfos::IndexOf(const TCustomRVInfo* Item) const
{
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].get() == Item) return static_cast<int>(i);
  return -1;
}

std::vector<String> TCustomRVInfos::StyleNames() const
{
  std::vector<String> names;
  for (const auto& e : FItems) names.push_back(e->StyleName);
  return names;
}

void TCustomRVInfos::Touch(int Index)
{
  if (FIndexStale) return;
  FDirty.push_back(Index);
  // Many changes between two finds: one rebuild costs less than the list.
  if (FDirty.size() > FItems.size()) {
    FDirty.clear();
    FIndexStale = true;
  }
}

void TCustomRVInfos::TouchAll() { FIndexStale = true; }

void TCustomRVInfos::RebuildIndexIfNeeded()
{
  if (FIndexStale) {
    FIndex.clear();
    FDirty.clear();
    FHashes.resize(FItems.size());
    // Entries are added in ascending order, so each bucket is sorted. The binary searches below
    // depend on that, and FindEqual returns the lowest matching index because of it.
    for (int i = 0; i < Count(); ++i) {
      FHashes[static_cast<std::size_t>(i)] = HashOf(i);
      FIndex[FHashes[static_cast<std::size_t>(i)]].push_back(i);
    }
    FIndexStale = false;
    return;
  }
  for (int i : FDirty) {
    // Positions that no longer exist are skipped.
    if (i < 0 || i >= Count()) continue;
    const auto ui = static_cast<std::size_t>(i);
    if (ui < FHashes.size()) {
      // The entry still stands in the bucket of its old hash, which FHashes remembers. It is taken
      // out there before the new hash overwrites the only record of it. An index listed twice is
      // removed and inserted again, so it never appears double.
      auto& bucket = FIndex[FHashes[ui]];
      auto it = std::lower_bound(bucket.begin(), bucket.end(), i);
      if (it != bucket.end() && *it == i) bucket.erase(it);
    } else {
      // An entry added since the last rebuild has no old hash and no bucket to leave.
      FHashes.resize(ui + 1);
    }
    FHashes[ui] = HashOf(i);
    auto& bucket = FIndex[FHashes[ui]];
    bucket.insert(std::lower_bound(bucket.begin(), bucket.end(), i), i);
  }
  FDirty.clear();
}

int TCustomRVInfos::AddNonStandardCopy(const TCustomRVInfo& Style)
{
  TCustomRVInfo& added = AddEntry();
  added.Assign(Style);
  // Set after Assign, which copies the source's flag.
  added.Standard = false;
  return Count() - 1;
}

void TCustomRVInfos::ConvertToDifferentUnits(const TRVStyle& Style, TRVStyleUnits OldUnits, TRVStyleUnits NewUnits)
{
  for (auto& e : FItems) e->ConvertToDifferentUnits(Style, OldUnits, NewUnits);
  TouchAll();
}

// Mapping receives, for each entry of Styles, its index in this collection. Styles must be a
// different collection, because its count is read again on every pass while this one may grow.
void TCustomRVInfos::MergeWith(const TCustomRVInfos& Styles, TRVStyleMergeMode Mode, std::vector<int>& Mapping,
                               const std::vector<int>* TextStyleMapping, TCustomRVData* RVData)
{
  (void)RVData;  // the document's AfterAddStyle hook does nothing on the conversion roads
  Mapping.clear();
  Mapping.reserve(Styles.FItems.size());
  const int oldCount = Count();
  const auto appendCopy = [this](const TCustomRVInfo& S) {
    AddEntry().Assign(S);
    return Count() - 1;
  };
  for (int i = 0; i < Styles.Count(); ++i) {
    const TCustomRVInfo& s = Styles.Entry(i);
    int j = -1;
    switch (Mode) {
      case rvs_merge_SmartMerge:
        // The entry at the same position is tried first, so merging equal collections maps each
        // index to itself even when there are duplicates. The scan that follows also sees entries
        // appended during this merge, so equal entries of Styles end up as one.
        if (i < Count() && s.IsSimpleEqualEx(Entry(i), Mapping)) j = i;
        for (int k = 0; j < 0 && k < Count(); ++k)
          if (s.IsSimpleEqualEx(*FItems[static_cast<std::size_t>(k)], Mapping)) j = k;
        if (j < 0) j = appendCopy(s);
        break;
      case rvs_merge_Map: {
        int best = std::numeric_limits<int>::min();
        const auto pick = [&](bool grouped) {
          for (int k = 0; k < Count(); ++k) {
            const TCustomRVInfo& d = *FItems[static_cast<std::size_t>(k)];
            if (grouped && !SameMapGroup(d, s)) continue;
            const int v = d.SimilarityValue(s);
            // The comparison is strict, so among equally similar entries the lowest index wins.
            if (j < 0 || v > best) { best = v; j = k; }
          }
        };
        // A candidate of the same group is preferred, and all entries are tried only if there is
        // none. This mode never adds entries, so an empty collection maps everything to -1.
        if (HasMapGroups()) pick(true);
        if (j < 0) pick(false);
        break;
      }
      case rvs_merge_Append:
        j = appendCopy(s);
        break;
    }
    Mapping.push_back(j);
  }
  // References without a counterpart, such as -1, stay as they are. With a mapping of 0, 4, 5 a
  // reference to 2 becomes 5.
  const auto mapped = [](int r, const std::vector<int>& m) {
    return r >= 0 && static_cast<std::size_t>(r) < m.size() ? m[static_cast<std::size_t>(r)] : r;
  };
  // References are translated after the main loop because a style may refer to a later one whose
  // new index was not known yet. Only appended entries are touched; those that were matched
  // already refer to this collection.
  for (int i = oldCount; i < Count(); ++i) {
    TCustomRVInfo& e = Entry(i);
    e.Standard = false;
    e.BaseStyleNo = mapped(e.BaseStyleNo, Mapping);
    if (e.NextStyleReference() >= 0) e.SetNextStyleReference(mapped(e.NextStyleReference(), Mapping));
    // This number refers to text styles, so they have to be merged first and their mapping passed
    // in here.
    if (auto* p = dynamic_cast<TParaInfo*>(&e); p && TextStyleMapping) p->DefStyleNo = mapped(p->DefStyleNo, *TextStyleMapping);
  }
}

}  // namespace richtext
