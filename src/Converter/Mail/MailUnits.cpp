#include "MailUnits.h"

#include "EMLFileStore.h"
#include "ICSMailMsg.h"
#include "MimeFileMsg.h"
#include "OutlookMessage.h"
#include "TNEFFileMsg.h"
#include "VcfContact.h"

namespace qvx {

// Generated from the resource files (cmake/Resources.cmake).
void RegisterMailResources();

void InitMailUnits()
{
  RegisterMailResources();
  RegisterOutlookMessageReader();
  RegisterTnefMailProvider();
  RegisterMimeFileMsg();
  RegisterVcfContact();
  RegisterICSMailMsg();
  RegisterEMLFileStore();
}

}  // namespace qvx
