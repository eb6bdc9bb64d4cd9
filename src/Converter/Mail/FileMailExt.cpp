// The registry of the mail readers, and the message another reader makes of
// an attachment: what the message readers need of the request's file, without
// the request.
#include "Converter/Mail/FileMailMsg.h"

#include "Common/xFileUtil.h"
#include "Common/xStartup.h"
#include "Common/xStrUtils.h"
#include "Common/xUnicode.h"

namespace qvx {

// ---------------------------------------------------------------------------
// TFileMailExt

TFileMailExt& TFileMailExt::Instance()
{
  static TFileMailExt registry;
  return registry;
}

void TFileMailExt::RegisterProvider(StringView exts, const TFileMailProvider& provider)
{
  AssertRegistryOpen("mail readers");
  for (const String& ext : CreateStringParserStr(exts, u",;")) FExt.Put(u"." + ext, provider);
}

TFileMailProvider TFileMailExt::Get(StringView ext) const
{
  return FExt.Get(ext);
}

std::unique_ptr<IMailMessage> TFileMailMsgRequest::GetExtMessage(TMailController& controller,
                                                                 const String& fileName, TStream* stream)
{
  const TFileMailExt& registry = TFileMailExt::Instance();
  if (SameTextAscii(fileName, u"winmail.dat")) {
    return registry.TnefProvider() ? registry.TnefProvider()(controller, fileName, stream, true) : nullptr;
  }
  const String ext = GetFileExtLower(fileName);
  if (ext.empty()) return nullptr;
  const TFileMailProvider provider = registry.Get(u"." + ext);
  return provider ? provider(controller, fileName, stream, true) : nullptr;
}

}  // namespace qvx
