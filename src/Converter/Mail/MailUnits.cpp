#include "Converter/Mail/MailUnits.h"

#include "Converter/Mail/ICSMailMsg.h"
#include "Converter/Mail/MailMetafile.h"
#include "Converter/Mail/MimeFileMsg.h"
#include "Converter/Mail/OutlookContact.h"
#include "Converter/Mail/OutlookMessage.h"
#include "Converter/Mail/OutlookMessageDocument.h"
#include "Converter/Mail/TNEFFileMsg.h"
#include "Converter/Mail/VcfContact.h"
#include "Converter/Mail/msg/OutlookRTF.h"
#include "richtext/RVRtfBody.h"

namespace qvx {

// Generated from the contact library's resource files (cmake/Resources.cmake).
void RegisterContactResources();
// Generated from the mail library's style sheets.
void RegisterMailResources();

void InitMailUnits()
{
  RegisterContactResources();
  RegisterMailResources();
  RegisterOutlookMessageReader();
  RegisterOutlookMessageDocument();
  RegisterTnefMailProvider();
  RegisterMimeFileMsg();
  RegisterVcfContact();
  RegisterICSMailMsg();
  // Metafile pictures of messages are read by the metafile interpreter.
  RegisterMailMetafileFormat();
  // Native RTF bodies become HTML through the rich-text document; their text
  // stays the built-in extraction.
  SetRtfDocumentConverter({{}, [](std::string_view rtf) { return richtext::RtfBodyToHtml(rtf); }});
}

}  // namespace qvx
