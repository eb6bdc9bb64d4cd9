#pragma once
// A root document with its own style sheet, as the rich-text tests build it.
#include <gtest/gtest.h>

#include <string>

#include "Common/xStreams.h"
#include "richtext/CRVData.h"
#include "richtext/RVRVF.h"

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

// The document as RVF, in the form its save options ask for.
inline std::string RVFOf(TTestDocument& Doc)
{
  std::string out;
  EXPECT_TRUE(SaveRVFToString(Doc.Data, out, clNone, nullptr, true));
  return out;
}

// The document as RVF in the binary or the text form.
inline std::string RVFOf(TTestDocument& Doc, bool Binary)
{
  if (Binary)
    Doc.Props().RVFOptions |= rvfoSaveBinary;
  else
    Doc.Props().RVFOptions &= ~rvfoSaveBinary;
  return RVFOf(Doc);
}

// Reads RVF into the document, its layout into Layout when given.
inline bool LoadRVF(TTestDocument& Doc, const std::string& Bytes, TRVLayoutInfo* Layout = nullptr)
{
  qvx::TMemoryStream stream{Bytes};
  TColor color = clNone;
  return LoadRVFFromStream(Doc.Data, stream, color, Layout);
}

}  // namespace richtext::testing
