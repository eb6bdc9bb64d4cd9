#pragma once
// The macro names of the contact preview template and their contact fields.
#include "Common/xHash.h"
#include "Converter/Mail/Contacts/ContactIntf.h"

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
