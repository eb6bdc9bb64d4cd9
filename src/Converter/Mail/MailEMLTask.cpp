/*
 * Rebuilds messages as MIME and writes them as EML files. ConvertMail only collects a TMailInfo
 * per message in the context; Commit later writes them all. A TMailInfo fills a message builder
 * with bodies and attachments, creates the message, then lays the source's header block and the
 * reader's own fields over it. Attached messages go through the same class recursively and enter
 * their parent as finished streams.
 */
#include "Converter/Mail/MailEMLTask.h"

#include <cstdio>

#include "Common/xFileUtil.h"
#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "Converter/Core/ConvMan.h"
#include "Converter/Mail/MailHTMLImage.h"
#include "Converter/Mail/MailProp.h"
#include "Converter/Mail/mime/mpMailMessage.h"
#include "Converter/Mail/net/NetHeaderList.h"

namespace qvx {

namespace {

// A comma or semicolon would otherwise read as a separator between addresses: Doe, Jane becomes
// "Doe, Jane". A name that already starts with a quote is kept as it is.
String QuoteDisplayName(const String& Name)
{
  if (!Name.empty() && Name.front() == u'"') return Name;
  if (Name.find_first_of(u",;") != String::npos) return u"\"" + Name + u"\"";
  return Name;
}

void FillAddressList(const IMailRecipientListPtr& Recipients, TNetEMailAddressList& List)
{
  // Without a list the addresses from the header block stay; an empty list clears them.
  if (!Recipients) return;
  List.Clear();
  for (int i = 0; i < Recipients->Count(); ++i)
    if (const IMailRecipientPtr recipient = Recipients->GetRecipient(i))
      List.Add().SetText(RecipientAddressText(*recipient));
}

TStringList BodyLines(IMailMessage& Msg, TMailBodyType Type)
{
  return SplitLines(Msg.Body(Type));
}

// The attachment's name with the extension ".eml".
String EMLName(const String& FileName)
{
  // "scan.msg" becomes "scan.eml", "a.b.msg" becomes "a.b.eml" and "note" becomes "note.eml"; only
  // the last extension is replaced.
  const String name = ExtractFileNameAny(FileName);
  const std::size_t dot = name.find_last_of(u'.');
  return (dot == String::npos ? name : name.substr(0, dot)) + u".eml";
}

}  // namespace

String RecipientAddressText(IMailRecipient& Recipient)
{
  const String caption = Recipient.Caption();
  const String email = Recipient.EMail();
  // A caption with "@" is taken to hold the address already, and an EMail without "@" is left out;
  // both cases return the caption alone.
  if (caption.find(u'@') == String::npos && email.find(u'@') != String::npos)
    return QuoteDisplayName(caption) + u" <" + email + u">";
  return caption;
}

TMailInfo::TMailInfo(TMailTask& Owner, const IMailMessagePtr& Msg, int Depth) : FOwner(Owner), FDepth(Depth)
{
  FMail.PlainTextCharSet = u"utf-8";
  FMail.PlainText = BodyLines(*Msg, mbtText);
  FMail.Html = BodyLines(*Msg, mbtHTML);
  // The attachments (some readers make them per call and they own their
  // content) and the streams of those without content, until the parts
  // have copied their data.
  std::vector<IMailAttachPtr> held;
  std::vector<std::unique_ptr<TStream>> empty;
  if (const IMailAttachListPtr attaches = Msg->Attaches()) {
    // One object serves the whole loop because it remembers the sources parsed for Msg, so the
    // HTML body is parsed once and not per attachment.
    TMailHTMLImage htmlImage;
    for (const IMailAttachPtr& attach : *attaches) {
      if (!attach) continue;
      held.push_back(attach);
      TNetMessageBuilderAttachments& target =
        htmlImage.IsHTMLNeedImage(Msg, *attach) ? FMail.HtmlFiles : FMail.Attachments;
      // Past the readers' nesting depth an attached message stays a file.
      // A contact card stays the file it came as.
      const IMailMessagePtr attached = FDepth < kMaxMimeNesting ? AttachedMessageOf(*attach) : nullptr;
      if (attached && !Supports<IFakeMailMessage>(attached)) {
        AddAttachedMessage(attached, *attach, target);
        continue;
      }
      TStream* content = attach->Content();
      if (!content) content = empty.emplace_back(std::make_unique<TMemoryStream>()).get();
      target.Add(*content, attach->ContentType(), attach->ContentID()).FileName = attach->FileName();
    }
  }
  FIdMsg = FMail.NewMessage();
  TNetMessage& message = *FIdMsg;
  // The new message's type, charset and transfer encoding are saved before the source headers are
  // added, since those describe how the source was encoded. They are put back after
  // ProcessHeaders; otherwise the header could contradict the parts built here.
  const String contentType = message.ContentType();
  const String charset = message.CharSet;
  const String transfer = message.ContentTransferEncoding;
  message.Headers.AddText(FixTnefContentType(Msg->Headers()));
  message.Headers.SetValue(u"Content-Type", contentType);
  message.ProcessHeaders();
  message.SetContentType(contentType);
  message.CharSet = charset;
  message.ContentTransferEncoding = transfer;
  if (message.MessageParts.Count() > 0) message.Encoding = meMIME;
  message.Subject = Msg->Subject();
  if (const IMailRecipientPtr sender = Msg->Sender()) {
    // Only the first From entry is replaced, so further authors from the header block remain; one
    // is added when the block gave none.
    if (message.FromList.Count() == 0) message.FromList.Add();
    message.FromList.Items(0).SetText(RecipientAddressText(*sender));
  }
  FillAddressList(Msg->Recipients(mrtTo), message.Recipients);
  FillAddressList(Msg->Recipients(mrtCC), message.CCList);
  FillAddressList(Msg->Recipients(mrtBCC), message.BccList);
  message.Date = Msg->Date(mdClientSubmit);
}

void TMailInfo::AddAttachedMessage(const IMailMessagePtr& Attached, IMailAttach& Attach,
                                   TNetMessageBuilderAttachments& Target)
{
  auto stream = std::make_unique<TMemoryStream>();
  // The nested message is written under the default size limit, and an exception from it also ends
  // the construction of the outer one.
  TMailInfo(FOwner, Attached, FDepth + 1).SaveToStream(*stream);
  // Writing left the position at the end; the part has to read from the start.
  stream->SetPosition(0);
  Target.Add(*stream, u"message/rfc822", {}).FileName = EMLName(Attach.FileName());
  // Moving the pointer doesn't move the stream, so the reference given to Target stays valid.
  // FAttachedStreams is declared before FMail and FIdMsg and is therefore destroyed after them.
  FAttachedStreams.push_back(std::move(stream));
}

void TMailInfo::SaveToStream(TStream& Stream, std::int64_t Limit)
{
  FIdMsg->SaveToStream(Stream, false, Limit);
}

TConvertResult TMailEMLTask::ConvertMail(TMailTaskContext& Context)
{
  // The cast relies on CreateContext, which makes a TMailEMLContext.
  static_cast<TMailEMLContext&>(Context).Items.push_back(CreateMailInfo());
  return crOK;
}

std::unique_ptr<TMailInfo> TMailEMLTask::CreateMailInfo()
{
  return std::make_unique<TMailInfo>(*this, Msg());
}

TConvertResult TMailEMLTask::Commit(TMailTaskContext& Context, const String& Dest)
{
  auto& items = static_cast<TMailEMLContext&>(Context).Items;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The first message takes Dest itself. Later ones ask UniqueFileName until the name differs
    // from Dest, so they don't overwrite the first.
    String name = Dest;
    while (i > 0 && name == Dest) name = UniqueFileName(Dest);
    ForceFolder(ExtractFilePathAny(name));
    // The file stream is destroyed before the handler runs, so the file is closed when it is
    // removed. Messages written earlier in the loop stay on disk.
    try {
      TFileStream file(name, fmCreate);
      items[i]->SaveToStream(file);
    } catch (...) {
      // No half-written message stays behind.
      std::remove(StringToUtf8(name).c_str());
      throw;
    }
  }
  return crOK;
}

void RegisterMailEMLTask()
{
  // A task already registered for this type is kept, so calling this again changes nothing.
  if (!ConverterManager().GetTask(mctEML))
    ConverterManager().SetTask(mctEML, ClassReference<TMailEMLTask, TCustomTask, TCustomProperties&>(u"TMailEMLTask"));
}

}  // namespace qvx
