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

}  // namespace richtext::testing
