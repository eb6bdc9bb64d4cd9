#pragma once
// Exchange (X.500) address to SMTP address. The lookup goes through an outside
// Exchange address library that does not exist on this platform, so every
// lookup answers "not found" and the callers keep the addresses stored in the
// message.
#include "Common/xTypes.h"

namespace qvx {

class TMAPIHelper {
public:
  // Clears smtp; true with the SMTP address when the address was resolved.
  bool FindSMTP(const RawByteString& address, RawByteString& smtp) const;
};

}  // namespace qvx
