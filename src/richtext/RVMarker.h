#pragma once
// List markers: the list of a document's markers in document order, their
// counters and texts, and the list tags and li CSS of the HTML writer.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "richtext/RVItem.h"
#include "richtext/RVListStyle.h"

namespace richtext {

class TCustomRVData;
class TRVHTMLSavingData;

// Marker levels are kept within 0..MaxMarkerLevel.
constexpr int MaxMarkerLevel = 255;

// The level a marker shows: level Level of list style ListNo (the last level
// past the end); none for a negative list or level, or a list without levels.
const TRVListLevel* MarkerLevelInfo(const TRVMarkerItemInfo& Marker, const TRVStyle& Style);
// The image an image-list level shows for the marker: ImageIndex, plus the
// counter less one for rvlstImageListCounter (saturated to the int range).
int MarkerImageIndex(const TRVMarkerItemInfo& Marker, const TRVListLevel& Level);
// The picture a picture or image-list level shows for the marker; none for
// text levels and for an image outside the list.
const TRVGraphic* MarkerPicture(const TRVMarkerItemInfo& Marker, const TRVListLevel& Level);
// A counter in a numbering system ("" for kinds without numbers).
String CounterToText(int Counter, TRVListType ListType);
// A marker text template filled: "%N:s" (N 0-255) takes Args[N], "%s" the
// argument after the last one taken, "%%" a percent sign; anything else is
// literal (a width or another conversion is no placeholder). Missing
// arguments are empty.
String FormatMarkerText(StringView Format, const std::vector<String>& Args);

// The markers of a document and its sub-documents, in document order.
class TRVMarkerList {
public:
  int Count() const { return static_cast<int>(FItems.size()); }
  TRVMarkerItemInfo* Items(int Index) const { return FItems[static_cast<std::size_t>(Index)]; }
  void Clear()
  {
    FItems.clear();
    FOwned.clear();
  }
  // Index after AfterMe (at 0 without it); the index is cached in the marker.
  int InsertAfter(TRVMarkerItemInfo* InsertMe, TRVMarkerItemInfo* AfterMe);
  void Add(TRVMarkerItemInfo* Marker);
  int IndexOf(const TRVMarkerItemInfo* Marker) const;
  // Every marker of Doc, its tables' cells included, in document order.
  void Collect(TCustomRVData& Doc);

  // Counters (and texts) of the markers from StartFrom on: of the list of the
  // marker at StartFrom, or of every list. One forward pass.
  void RecalcCounters(int StartFrom, const TRVStyle& Style, bool ForAllLists);
  void RecalcDisplayStrings(const TRVStyle& Style);
  // The nearest marker before Index (of Marker, default the one at Index)
  // with the same list and a smaller level.
  bool FindParentMarker(int Index, const TRVMarkerItemInfo* Marker, int& ParentIndex) const;
  void LockRecalc();
  void UnlockRecalc(const TRVStyle& Style);

  // The numbering state of the first ACount markers: per marker its list,
  // level, reset flag, start value and counter (17 bytes, little-endian)
  // after a 0 and the count; with IncludeSize behind the total size. The text
  // form is the same without size as upper-case hexadecimal.
  std::string SaveToBytes(int ACount, bool IncludeSize) const;
  std::string SaveText(int ACount) const;
  // Replaces the list with markers of RVData made from the state, which the
  // list then owns. Raises EVuzuDedeError "Invalid RVF format" when the data
  // holds fewer markers than it claims.
  void LoadBinary(std::string_view Data, TCustomRVData* RVData);
  void LoadText(std::string_view Text, TCustomRVData* RVData);

private:
  std::vector<TRVMarkerItemInfo*> FItems;
  std::vector<std::unique_ptr<TRVMarkerItemInfo>> FOwned;
  int FLockCount = 0;
  bool FNeedRecalc = false;
};

// Counters and texts of every marker of a document (sub-documents included).
void RecalcMarkers(TCustomRVData& Doc);

// ---- list overrides of the RTF and DOCX writers
// Whether the marker starts its list anew with a numbering override of its
// own: it restarts (Reset) on a numbered level that is not an image-list counter.
bool TakesOwnListOverride(const TRVMarkerItemInfo& Marker, const TRVStyle& Style);
// Per list style, the markers of Docs (in that order, sub-documents
// included) that take their own override.
std::vector<std::vector<const TRVMarkerItemInfo*>> RestartingMarkersByList(const std::vector<TCustomRVData*>& Docs,
                                                                          const TRVStyle& Style);
// Override counts (1 + restarting markers per list) into the number of each
// list's plain override: the first list gets 1, each next one the previous
// number plus the previous count.
void ListOverrideCountsToOffsets(std::vector<int>& List);
// The override number of a marker: a restarting marker takes the next number
// of its list in Offsets1, any other marker its list's plain override in
// Offsets2; 0 for a list outside them.
int MarkerListOverride(const TRVMarkerItemInfo& Marker, const TRVStyle& Style, std::vector<int>& Offsets1,
                       const std::vector<int>& Offsets2);

// ---- HTML list markup
// Closes levels OldLevelNo down to NewLevelNo + 1 of list ListNo and opens
// OldLevelNo + 1 up to NewLevelNo; a numbered level NewLevelNo opened counts from Start.
void HTMLOpenOrCloseTags(std::string& Out, const TRVStyle& Style, int ListNo, int OldLevelNo, int NewLevelNo,
                         const TRVHTMLSavingData& SavingData, TRVBiDiMode BiDiMode, int Start = 1);
// The list tags before the li of Marker, after the open marker Prev (none: no
// list open); a list they open counts from Marker's counter.
void SaveHTMLSpecial(std::string& Out, const TRVMarkerItemInfo& Marker, const TRVMarkerItemInfo* Prev,
                     const TRVStyle& Style, const TRVHTMLSavingData& SavingData, TRVBiDiMode BiDiMode);
// The li's CSS; UseLINoIndentClass is set when the li needs no indent of its own.
std::string GetLICSS(const TRVMarkerItemInfo& Marker, const TRVStyle& Style, TRVBiDiMode BiDiMode,
                     bool& UseLINoIndentClass);

}  // namespace richtext
