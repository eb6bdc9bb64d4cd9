/*
 * Every lookup clears smtp and fails without reading the address.
 */
#include "Converter/Mail/msg/MAPIHelper.h"

namespace qvx {

bool TMAPIHelper::FindSMTP(const RawByteString&, RawByteString& smtp) const
{
  smtp.clear();
  return false;
}

}  // namespace qvx
