#include "richtext/RVNoteFind.h"

#include "richtext/CRVData.h"

namespace richtext {

TRVSeqList RootSeqList(TCustomRVData& RVData)
{
  TRVSeqList list;
  list.Collect(*RVData.GetAbsoluteRootData());
  return list;
}

TCustomRVNoteItemInfo* FindNextNote(TCustomRVData& RVData, const TCustomRVNoteItemInfo* AfterNote,
                                    bool (*IsOfClass)(const TCustomRVNoteItemInfo&), bool IncludeHidden)
{
  const TRVSeqList list = RootSeqList(RVData);
  const int start = AfterNote ? AfterNote->GetIndexInList(&list) + 1 : 0;
  if (AfterNote && start == 0) return nullptr;
  for (int i = start; i < list.Count(); ++i) {
    auto* note = dynamic_cast<TCustomRVNoteItemInfo*>(list.Items(i));
    if (note && IsOfClass(*note) && (IncludeHidden || !note->Hidden)) return note;
  }
  return nullptr;
}

TRVEndnoteItemInfo* FindFirstEndnote(TCustomRVData& RVData, bool IncludeHidden)
{
  return FindNextNoteOfClass<TRVEndnoteItemInfo>(RVData, nullptr, IncludeHidden);
}

TRVFootnoteItemInfo* FindFirstFootnote(TCustomRVData& RVData, bool IncludeHidden)
{
  return FindNextNoteOfClass<TRVFootnoteItemInfo>(RVData, nullptr, IncludeHidden);
}

}  // namespace richtext
