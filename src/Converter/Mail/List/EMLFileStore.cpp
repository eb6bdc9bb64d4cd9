#include "Converter/Mail/List/EMLFileStore.h"

#include <algorithm>

#include "Common/xFileReader.h"
#include "Common/xStreams.h"
#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "Converter/Mail/FileMailMsg.h"
#include "Converter/Mail/MailSender.h"
#include "Converter/Mail/MailStringList.h"
#include "Converter/Mail/OutlookMessage.h"
#include "Converter/Mail/SmartMailMessage.h"
#include "storage/StructuredStorage.h"

namespace qvx {

namespace {

// A row reads the head of a MIME file: its first 2,000 lines, and at most
// 1 MiB of them, less where an attachment shows earlier, so that a list of
// large messages reads little more than their headers. The header and the
// attachment scan see only that head.
constexpr std::size_t kInfoLines = 2000;
constexpr std::size_t kMaxInfoBytes = 1048576;
// The header is taken from the head in growing chunks until it holds the blank
// line that ends it.
constexpr std::size_t kHeadChunk = 8192;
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

std::unique_ptr<TEMLMailMessage> ReadOutlookFile(const String& FileName)
{
  TOutlookMessage reader;
  TFileStream stream(FileName, fmOpenRead);
  if (!reader.LoadFromStream(stream)) return nullptr;
  auto msg = std::make_unique<TEMLMailMessage>();
  reader.CopyToSmart(*msg);
  return msg;
}

// The header lines of a MIME file's bytes (an EMLX file's byte-count line left
// out), without the blank line that ends them.
TRawLines ReadHeaderLines(std::string_view bytes)
{
  for (std::size_t size = kHeadChunk;; size *= 4) {
    const std::string_view head = bytes.substr(0, size);
    TMailStringList lines;
    lines.LoadFromBytes(head);
    TRawLines& header = lines.Lines();
    RemoveEmlxFraming(header);
    const auto end = std::find_if(header.begin(), header.end(), [](const auto& line) { return line.empty(); });
    if (end != header.end() || head.size() < size) {
      header.erase(end, header.end());
      return std::move(header);
    }
  }
}

// Lines that can be a message header: fields ("Name: value") and their folded
// continuations.
bool IsMailHeader(const TRawLines& header)
{
  if (header.empty()) return false;
  for (const auto& line : header) {
    if (line.front() == ' ' || line.front() == '\t') continue;
    const std::size_t colon = line.find(':');
    if (colon == 0 || colon == RawByteString::npos) return false;
    for (std::size_t i = 0; i < colon; ++i)
      if (line[i] <= ' ' || line[i] >= 127) return false;
  }
  return true;
}

// Whether the message view lists attachments: asked of the reader it opens
// the file with, so that the list and the view agree.
bool ViewListsAttachments(const String& FileName)
{
  const IMailMessagePtr msg = Supports<IMailMessage>(TFileMailMsgRequest::Create(FileName, false));
  return msg && msg->Attaches()->Count() > 0;
}

// An EMLX file's head without the byte-count line it starts with.
std::string_view WithoutByteCount(std::string_view bytes)
{
  const std::size_t lf = bytes.find('\n');
  const std::string_view first = bytes.substr(0, lf == std::string_view::npos ? bytes.size() : lf);
  const std::string_view digits = first.ends_with('\r') ? first.substr(0, first.size() - 1) : first;
  const bool count = !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
  return count ? bytes.substr(first.size() + (lf == std::string_view::npos ? 0 : 1)) : bytes;
}

// Whether the attachments of a MIME head are told by its part structure.
// Not asked of UTF-16 text, nor of a whole EMLX file (its property list is
// not part of the message).
std::optional<bool> StructureListsAttachments(const String& FileName, const TFileReader::THead& head)
{
  std::string_view bytes = head.Bytes;
  if (IsUtf16Head(bytes)) return std::nullopt;
  if (IsEmlxFileName(FileName)) {
    if (head.Whole) return std::nullopt;
    bytes = WithoutByteCount(bytes);
  }
  // Kept by the worker thread, like the bytes: no new line table per file.
  thread_local std::vector<std::string_view> lines;
  SplitAnsiLines(bytes, lines);
  return ListsAttachmentsByStructure(lines);
}

// Whether the view's reader lists attachments in a head read alone.
bool HeadListsAttachments(std::string_view bytes)
{
  TMemoryStream stream{RawByteString(bytes)};
  const IMailMessagePtr msg = Supports<IMailMessage>(TFileMailMsgRequest::Create(stream));
  return msg && msg->Attaches()->Count() > 0;
}

// Whether the message view lists attachments for a MIME file, as far as its
// head tells: from its part structure, or, where that does not tell (an S/MIME
// container, uuencoded data, EMLX, UTF-16 text), from the view's reader over
// the file when the head is all of it, else over the head alone. An
// attachment that starts after the head is not seen.
bool MimeListsAttachments(const String& FileName, const TFileReader::THead& head)
{
  if (const std::optional<bool> listed = StructureListsAttachments(FileName, head)) return *listed;
  return head.Whole ? ViewListsAttachments(FileName) : HeadListsAttachments(head.Bytes);
}

// The row of a MIME file, from its head.
std::unique_ptr<TEMLMailMessage> ReadMimeHead(const String& FileName, const TFileReader::THead& head)
{
  const TRawLines header = ReadHeaderLines(head.Bytes);
  auto msg = std::make_unique<TEMLMailMessage>();
  msg->SetMessageSource(header);
  // Data that does not start as a message (any file without an extension may
  // be listed) is not scanned for its attachments.
  if (IsMailHeader(header)) msg->HasAttachments = MimeListsAttachments(FileName, head);
  return msg;
}

std::unique_ptr<TEMLMailMessage> ReadOutlookHead(const String& FileName)
{
  std::unique_ptr<TEMLMailMessage> msg = ReadOutlookFile(FileName);
  if (msg) msg->HasAttachments = ViewListsAttachments(FileName);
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
  if (!IsEmlExtension(GetFileExtLower(FileName))) return nullptr;
  std::unique_ptr<TEMLMailMessage> msg;
  try {
    // Read once: the header and the attachment scan work on the same head.
    thread_local TFileReader reader;
    // Reading stops early once the part structure shows an attachment.
    const auto attachmentSeen = [&FileName](std::string_view lines) {
      return StructureListsAttachments(FileName, {lines, false}).value_or(false);
    };
    const TFileReader::THead head = reader.ReadHead(FileName, kInfoLines, kMaxInfoBytes, attachmentSeen);
    // Bytes prove the file is there; a path that is gone, or a folder, gives no information.
    if (head.Bytes.empty() && !FileExists(FileName)) return nullptr;
    msg = TCompoundFile::HasSignature(head.Bytes.substr(0, 8)) ? ReadOutlookHead(FileName) : ReadMimeHead(FileName, head);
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
  FfieldAttachments->SetAsBoolean(msg.HasAttachments);
  if (FIsReport) FfieldHeaders->SetAsAnsiString(HeaderText(msg.RawHeader));
  FfieldSenderIP->SetAsAnsiString(StringToUtf8(msg.GetSenderIP()));
}

String TEMLFileStore::GetBodyText()
{
  return BodyText(FfieldFilePath->AsString());
}

String TEMLFileStore::BodyText(const String& FileName)
{
  const IMailMessagePtr msg = Supports<IMailMessage>(TFileMailMsgRequest::Create(FileName, false));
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
