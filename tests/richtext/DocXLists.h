#pragma once
// Counts a document's list overrides into the DOCX saving state, as the
// package writer does before the numbering part and the paragraphs name them.
#include "TestDocument.h"
#include "richtext/RVDocX.h"
#include "richtext/RVRTFWriter.h"

namespace richtext::testing {

inline void CountDocXListOverrides(TTestDocument& Doc, TRVDocXSavingData& Saving)
{
  TRVRTFTables tables;
  MakeRTFTables(Doc.Data, &tables, &Saving.ListOverrideOffsetsList1, false);
  FillRTFTables(Doc.Data, tables, &Saving.ListOverrideOffsetsList1);
}

}  // namespace richtext::testing
