/*
 * Start-up step that registers the mail list's store class.
 */
#include "Converter/Mail/List/MailListUnits.h"

#include "Converter/Mail/List/EMLFileStore.h"

namespace qvx {

void InitMailListUnits()
{
  RegisterEMLFileStore();
}

}  // namespace qvx
