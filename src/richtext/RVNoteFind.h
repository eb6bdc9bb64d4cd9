#pragma once
// Notes found in the root document's sequence list, for the writers that
// number notes or must know which kinds a document holds.
#include "richtext/RVNote.h"

namespace richtext {

// The sequence list of the document's root.
TRVSeqList RootSeqList(TCustomRVData& RVData);

// The first note of the class (or a derived one) after AfterNote in the root
// document's sequence list (from the start without it); hidden notes are
// skipped unless IncludeHidden.
template <class T>
T* FindNextNoteOfClass(TCustomRVData& RVData, const TCustomRVNoteItemInfo* AfterNote, bool IncludeHidden);
TCustomRVNoteItemInfo* FindNextNote(TCustomRVData& RVData, const TCustomRVNoteItemInfo* AfterNote,
                                    bool (*IsOfClass)(const TCustomRVNoteItemInfo&), bool IncludeHidden);
TRVEndnoteItemInfo* FindFirstEndnote(TCustomRVData& RVData, bool IncludeHidden);
TRVFootnoteItemInfo* FindFirstFootnote(TCustomRVData& RVData, bool IncludeHidden);

template <class T>
T* FindNextNoteOfClass(TCustomRVData& RVData, const TCustomRVNoteItemInfo* AfterNote, bool IncludeHidden)
{
  return static_cast<T*>(FindNextNote(
      RVData, AfterNote, [](const TCustomRVNoteItemInfo& N) { return dynamic_cast<const T*>(&N) != nullptr; },
      IncludeHidden));
}

}  // namespace richtext
