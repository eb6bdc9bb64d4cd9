#pragma once
// The macro names of the contact preview template and their contact fields.
#include "ContactIntf.h"
#include "xHash.h"

namespace qvx {

class TContactHash {
public:
  TContactHash();
  // The field of a macro name (any letter case); a name that is no field's
  // raises EAssertionFailed.
  TContactField GetField(StringView name) const;

private:
  TWideStringIntegerHash FMacroHash;
};

}  // namespace qvx
