// The host's table of methods that documents' scripts may call.
#include "html/layout/htHostControl.h"

#include "Common/xUnicode.h"

namespace html {

void THtHostMethods::Register(StringView Name, THtHostMethod Method)
{
  FMethods.insert_or_assign(qvx::AsciiLower(Name), std::move(Method));
}

THtHostMethod THtHostMethods::Find(StringView Name) const
{
  const auto found = FMethods.find(qvx::AsciiLower(Name));
  return found != FMethods.end() ? found->second : THtHostMethod();
}

}  // namespace html
