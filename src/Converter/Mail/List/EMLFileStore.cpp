#include "Converter/Mail/List/EMLFileStore.h"

#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "Converter/Mail/FileMailMsg.h"
#include "Converter/Mail/MailSender.h"
#include "Converter/Mail/MailStringList.h"
#include "Converter/Mail/OutlookMessage.h"
#include "platform/StructuredStorage.h"

namespace qvx {

namespace {

// Only the head of an EML file is read: the header and what starts early.
constexpr int kInfoLines = 2000;
constexpr std::size_t kMaxBodyText = 32767;

// "a@x;b@y": the bare addresses of a list.
String EMailList(const TMpEmailAddressList& List)
{
  String text;
  for (int i = 0; i < List.Count(); ++i) {
    if (i > 0) text += u';';
    text += List.GetItem(i).Email();
  }
  return text;
}

RawByteString HeaderText(const TRawLines& Lines)
{
  RawByteString text;
  for (const auto& line : Lines) {
    text.append(line.data(), line.size());
    text += "\r\n";
  }
  return text;
}

bool IsCompoundFile(const String& FileName)
{
  return TCompoundFile::HasSignature(ReadFileHead(FileName, 8));
}

std::unique_ptr<TEMLMailMessage> ReadOutlookFile(const String& FileName)
{
  TOutlookMessage reader;
  TFileStream stream(FileName, fmOpenRead);
  if (!reader.LoadFromStream(stream)) return nullptr;
  auto msg = std::make_unique<TEMLMailMessage>();
  reader.CopyToSmart(*msg);
  return msg;
}

std::unique_ptr<TEMLMailMessage> ReadMimeHead(const String& FileName)
{
  TMailStringList lines;
  lines.LoadFromFile(FileName, kInfoLines);
  auto msg = std::make_unique<TEMLMailMessage>();
  msg->SetMessageSource(lines.Lines());
  return msg;
}

}  // namespace

String TEMLMailMessage::SenderIP() const
{
  return FindSenderIP(*this);
}

void TEMLMailMessage::CheckSenderEMail()
{
  FixSenderAddress(*this);
}

TEMLFileStore::TEMLFileStore(const String& AName) : TFileStore(AName), FIsReport(SameTextAscii(AName, u"Report")) {}

const TPropTable& TEMLFileStore::Table()
{
  static const TPropTableOf<TEMLFileStore> table = [] {
    TPropTableOf<TEMLFileStore> t(u"TEMLFileStore", nullptr);
    t.Field(u"EMailsOnly", &TEMLFileStore::EMailsOnly).Default(0);
    return t;
  }();
  return table;
}

void TEMLFileStore::CreateFields()
{
  TFileStore::CreateFields();
  FfieldSubject = &AddField(u"Subject", ftWideString, 255, true);
  FfieldSender = &AddField(u"Sender", ftWideString, 255, true);
  FfieldDate = &AddField(u"Date", ftDateTime, true);
  FfieldRecipient = &AddField(u"RecipientTo", ftWideString, 255, true);
  FfieldRecipient->DisplayLabel = u"To";
  FfieldCC = &AddField(u"RecipientCC", ftWideString, 255, true);
  FfieldCC->DisplayLabel = u"CC";
  FfieldBCC = &AddField(u"RecipientBCC", ftWideString, 255, true);
  FfieldBCC->DisplayLabel = u"BCC";
  FfieldAttachments = &AddField(u"Attachments", ftBoolean, true);
  FfieldHeaders = &AddField(u"Headers", ftString, 4096, false);
  // Hidden, but offered to the user: user fields shown on demand.
  FfieldSenderIP = &AddField(u"SenderIP", ftString, 50, true);
  FfieldSenderIP->DisplayLabel = u"Sender IP";
  FfieldSenderIP->Visible = false;
  FfieldBody = &AddField(u"Body", ftString, 2, true);
  FfieldBody->Visible = false;

  const int first = FIsReport ? 1 : 0;
  if (FIsReport) {
    FfieldFilePath->Visible = true;
    FfieldFilePath->SetIndex(0);
  }
  FfieldName->SetIndex(first);
  FfieldDate->SetIndex(first + 1);
  FfieldSender->SetIndex(first + 2);
  FfieldRecipient->SetIndex(first + 3);
  FfieldSubject->SetIndex(first + 4);
}

void TEMLFileStore::AfterUpdate()
{
  FResolveSenderIP = FfieldSenderIP->Visible;
  TFileStore::AfterUpdate();
}

TInfoObjectPtr TEMLFileStore::GetInfoObject(const String& FileName, int /*Level*/)
{
  if (!FileHasExtIn(FileName, {u".eml", u".msg"}) || !FileOrFolderExists(FileName)) return nullptr;
  std::unique_ptr<TEMLMailMessage> msg;
  try {
    msg = IsCompoundFile(FileName) ? ReadOutlookFile(FileName) : ReadMimeHead(FileName);
  } catch (const std::exception&) {
    return nullptr;
  }
  if (!msg) return nullptr;
  if (FResolveSenderIP) msg->ResolveSenderIP();
  msg->CheckSenderEMail();
  return msg;
}

void TEMLFileStore::PostInfoObject(TInfoObject& Info, int /*Level*/)
{
  const auto& msg = dynamic_cast<const TEMLMailMessage&>(Info);
  FfieldSubject->SetAsString(msg.Subject);
  FfieldSender->SetAsString(EMailsOnly ? msg.From.Email() : msg.From.FullAddress());
  const auto recipients = [this](const TMpEmailAddressList& list) {
    return EMailsOnly ? EMailList(list) : list.AddressText();
  };
  FfieldRecipient->SetAsString(recipients(msg.ToList));
  FfieldCC->SetAsString(recipients(msg.CCList));
  FfieldBCC->SetAsString(recipients(msg.BCCList));
  if (msg.Date != 0)
    FfieldDate->SetAsDateTime(msg.Date);
  else
    FfieldDate->Clear();
  FfieldAttachments->SetAsBoolean(!msg.Attachments().empty() || !msg.Images().empty());
  if (FIsReport) FfieldHeaders->SetAsAnsiString(HeaderText(msg.RawHeader));
  FfieldSenderIP->SetAsAnsiString(StringToUtf8(msg.GetSenderIP()));
}

String TEMLFileStore::GetBodyText()
{
  const IMailMessagePtr msg = Supports<IMailMessage>(TFileMailMsgRequest::Create(FfieldFilePath->AsString(), false));
  if (!msg) return String();
  String text = msg->Body(mbtText);
  if (text.size() > kMaxBodyText) text.resize(kMaxBodyText);
  return text;
}

void RegisterEMLFileStore()
{
  FileStoreClass = &DataStoreClassOf<TEMLFileStore>(u"TEMLFileStore");
}

}  // namespace qvx
