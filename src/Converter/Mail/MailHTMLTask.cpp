/*
 * Builds one HTML page per message and writes the collected pages to a destination file.
 * ConvertMail appends each page that is not empty to the context, and Commit later writes them
 * through SaveContext. BuildPage also keeps its page in FLastHTML, which GetCurrentFileName saves
 * to disk for an error report, so that report shows the page built last.
 */
#include "Converter/Mail/MailHTMLTask.h"

#include "Common/xFileUtil.h"
#include "Converter/Core/ConvMan.h"
#include "Converter/Mail/Contacts/ContactIntf.h"
#include "Converter/Mail/MailMsgHTML.h"
#include "Converter/Mail/MailProp.h"

namespace qvx {

namespace {

bool HasOnlyRTFBody(IMailMessage& Msg)
{
  return Msg.Body(mbtHTML).empty() && Msg.Body(mbtText).empty() && !Msg.Body(mbtRTF).empty();
}

}  // namespace

TConvertResult TMailHTMLTask::ConvertMail(TMailTaskContext& Context)
{
  if (HasOnlyRTFBody(*FMsg)) return crOK;
  RawByteString page = BuildPage();
  // TMailMsgHTML::Finish gives an empty page for a message with nothing to show, so the context
  // can hold fewer pages than messages were converted.
  if (!page.empty()) static_cast<TMailHTMLContext&>(Context).Pages.push_back(std::move(page));
  return crOK;
}

bool TMailHTMLTask::EmbedsImages() const
{
  return Has(Job().FormatOptions, fotHTMLEmbedImages);
}

TConvertResult TMailHTMLTask::Commit(TMailTaskContext& Context, const String& Dest)
{
  if (FMsg && Supports<IContact>(FMsg)) return crOK;
  if (FMsg && HasOnlyRTFBody(*FMsg)) return crSkip;
  return SaveContext(Context, Dest);
}

TConvertResult TMailHTMLTask::SaveContext(TMailTaskContext& Context, const String& Dest)
{
  // The file is created before the loop, so a context without pages still leaves an empty file.
  TFileStream file(Dest, fmCreate);
  for (const RawByteString& page : static_cast<TMailHTMLContext&>(Context).Pages) {
    file.WriteBytes(page);
    file.WriteBytes("\r\n");
  }
  return crOK;
}

RawByteString TMailHTMLTask::BuildPage()
{
  TMailMsgHTML page(FMsg, *this, Job());
  page.Start();
  page.CreateHeader();
  page.CreateBody();
  page.EmbedImages();
  FLastHTML = page.Finish();
  return FLastHTML;
}

RawByteString TMailHTMLTask::PreparePreview(const IMailMessagePtr& Message)
{
  // Replaces the task's current message and attachment list, because BuildPage reads both from the
  // task.
  FMsg = Message;
  auto attaches = std::make_shared<TDynamicAttachList>();
  if (const IMailAttachListPtr list = Message->Attaches())
    for (const IMailAttachPtr& item : *list)
      if (item) attaches->Add(item);
  SetAttaches(std::move(attaches));
  return BuildPage();
}

String TMailHTMLTask::GetCurrentFileName() const
{
  const String copy = GetTempFolder() + u"Message.html";
  try {
    TFileStream(copy, fmCreatePrivate).WriteBytes(FLastHTML);
  } catch (const Exception&) {
    return TMailTask::GetCurrentFileName();  // the report names the source alone
  }
  return copy + u"\r\n" + TMailTask::GetCurrentFileName();
}

void RegisterMailHTMLTask()
{
  if (!ConverterManager().GetTask(mctHTML))
    ConverterManager().SetTask(mctHTML, ClassReference<TMailHTMLTask, TCustomTask, TCustomProperties&>(u"TMailHTMLTask"));
}

}  // namespace qvx
