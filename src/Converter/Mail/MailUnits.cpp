#include "MailUnits.h"

#include "ICSMailMsg.h"
#include "VcfContact.h"

namespace qvx {

// Generated from the resource files (cmake/Resources.cmake).
void RegisterMailResources();

void InitMailUnits()
{
  RegisterMailResources();
  RegisterVcfContact();
  RegisterICSMailMsg();
}

}  // namespace qvx
