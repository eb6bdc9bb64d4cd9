#pragma once
// A root document with its own style sheet, as the rich-text tests build it.
#include "richtext/CRVData.h"

namespace richtext::testing {

struct TTestDocument {
  TRVStyle Style;
  TRVRootOwner Owner;
  TRVEditRVData Data{&Owner};
  TTestDocument() { Owner.Style = &Style; }
  TRVDataRootProperties& Props() { return *Data.GetRootProperties(); }
  TRVDataRootEvents& Events() { return *Data.GetRootEvents(); }
};

// A note or box item of kind T at the document's end, its text NoteText
// (none when empty).
template <class T>
T* AddNote(TTestDocument& Doc, const String& NoteText)
{
  auto* note = new T(&Doc.Data);
  if (!NoteText.empty()) note->Document().AddNL(NoteText, 0, 0);
  Doc.Data.AddItem(u"", note);
  return note;
}

}  // namespace richtext::testing
