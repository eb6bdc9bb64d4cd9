// The readers of mail (Converter/Mail): messages, headers, Outlook files,
// contacts, calendars, the attachments a message view unpacks and the pictures
// it shows.
#include "fuzz/entries/LibraryEntries.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Common/TextFileLines.h"
#include "Common/xStreams.h"
#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "Converter/Core/ArchiveFiles.h"
#include "Converter/Mail/calendar/vCalendar.h"
#include "Converter/Mail/Contacts/NetVCard.h"
#include "Converter/Mail/DynamicAttach.h"
#include "Converter/Mail/FileMailMsg.h"
#include "Converter/Mail/MailBodyCharset.h"
#include "Converter/Mail/MailHTMLImage.h"
#include "Converter/Mail/MailHTMLTask.h"
#include "Converter/Mail/MailMetafile.h"
#include "Converter/Mail/MailProp.h"
#include "Converter/Mail/MailUnits.h"
#include "Converter/Mail/mime/MimeDecode.h"
#include "Converter/Mail/mime/mpMailHeader.h"
#include "Converter/Mail/mime/mpMailMessage.h"
#include "Converter/Mail/mime/xMailDate.h"
#include "Converter/Mail/MimeTypes.h"
#include "Converter/Mail/msg/lzfu.h"
#include "Converter/Mail/msg/OutlookRTF.h"
#include "Converter/Mail/msg/smMSGFile.h"
#include "Converter/Mail/msg/smMSGWriter.h"
#include "Converter/Mail/msg/smTNEFFile.h"
#include "Converter/Mail/net/NetHeaderCoder.h"
#include "Converter/Mail/net/NetMessage.h"
#include "Converter/Mail/OutlookMessageDocument.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieFileFormats.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieUnits.h"
#include "import/base/htOfficeDocument.h"
#include "import/htImporterUnits.h"
#include "import/metafile/htMetafilePicture.h"
#include "storage/StructuredStorage.h"
#include "fuzz/entries/EntrySupport.h"

namespace qvx::fuzz {
namespace {

// The mail readers and their registrations, once per process.
void InitMail()
{
  static std::once_flag once;
  std::call_once(once, InitMailUnits);
}

// Bytes as text with one code unit per byte: the form headers and RTF take.
String OneUnitPerByte(std::string_view bytes)
{
  String text;
  text.reserve(bytes.size());
  for (const char c : bytes) text.push_back(static_cast<unsigned char>(c));
  return text;
}

void UseAddresses(const TMpEmailAddressList& list)
{
  (void)list.AddressText();
  (void)list.DisplayText();
  TStringList emails;
  list.GetEmailList(emails);
}

// Everything a message view asks of a message, attachments and attached
// messages included.
void UseMessage(IMailMessage& msg, int depth = 0)
{
  (void)msg.Sender();
  (void)msg.Subject();
  (void)msg.Headers();
  (void)msg.Date(mdClientSubmit);
  for (const TMailRecipientType type : {mrtTo, mrtCC, mrtBCC}) {
    const IMailRecipientListPtr list = msg.Recipients(type);
    for (int i = 0; list && i < list->Count(); ++i) (void)list->GetRecipient(i)->Caption();
  }
  for (const TMailBodyType type : {mbtText, mbtHTML, mbtRTF}) (void)msg.Body(type);
  const IMailAttachListPtr attaches = msg.Attaches();
  for (int i = 0; attaches && i < attaches->Count(); ++i) {
    const IMailAttachPtr attach = attaches->GetAttach(i);
    (void)attach->FileName();
    (void)attach->ContentType();
    if (TStream* content = attach->Content()) (void)content->Size();
    if (depth < 2)
      if (const std::shared_ptr<IMailMessage> inner = attach->AsMailMessage()) UseMessage(*inner, depth + 1);
  }
}

void FuzzMime(std::string_view bytes)
{
  TMemoryStream stream{RawByteString(bytes)};
  TMpMailMessage msg;
  msg.LoadMessage(stream);
  (void)msg.MessageText();
  UseAddresses(msg.ToList);
  for (const TMpAttachmentBody* attachment : msg.Attachments()) (void)attachment->FileName();
  for (const TMpImageBody* image : msg.Images()) (void)image->ContentID;
}

// An address field of a header block being written: split, parsed, written
// again and parsed back.
void FuzzEmlAddress(std::string_view bytes)
{
  TNetEMailAddressList list;
  list.AddText(OneUnitPerByte(bytes));
  const String written = FormatHeaderAddressList(list, u'B', u"UTF-8", true);
  TNetEMailAddressList again;
  again.AddText(written);
  for (int i = 0; i < list.Count(); ++i) (void)TNetEMailAddressItem(list.Items(i).Name).Address;
}

// A source header block as an EML task takes it: unfolded, read into the
// message's fields, generated again and written with a size cap.
void FuzzEmlHeader(std::string_view bytes)
{
  TNetMessage message;
  message.Headers.AddText(OneUnitPerByte(bytes));
  for (int i = 0; i < message.Headers.Count(); ++i) {
    const String name = message.Headers.GetName(i);
    (void)message.Headers.GetValue(name);
    (void)message.Headers.GetParam(name, u"boundary");
    TStringList values;
    message.Headers.Extract(name, values);
  }
  message.ProcessHeaders();
  message.Body = {u"x"};
  TMemoryStream stream;
  message.SaveToStream(stream, false, std::int64_t(1) << 24);
}

// A header block: every field decoded as text, as an address list and by items.
void FuzzHeader(std::string_view bytes)
{
  TMemoryStream stream{RawByteString(bytes)};
  TMpMailMessage msg;
  msg.LoadHeader(stream);
  const std::vector<std::string_view> lines(msg.RawHeader.begin(), msg.RawHeader.end());
  TStringList source = ToHeaderForm(lines);
  TMpMailHeaderFieldList list(u"utf-8", 76, cmNone);
  list.Parse(0, source);
  for (int field = 0; field < static_cast<int>(list.FieldList().size()); ++field) {
    const String value = list.GetFieldValue(field);
    (void)list.GetDecodedFieldValue(field);
    (void)list.GetDecodedEmail(field);
    TMpEmailAddressList addresses;
    list.GetDecodedEmailList(field, addresses);
    UseAddresses(addresses);
    String charset;
    (void)list.GetDecodedFieldValueItem(value, u"filename*", &charset);
    (void)list.GetFieldValueItem(value, u"boundary");
    TMpEmailAddressList raw;
    raw.SetAddressText(value);
    UseAddresses(raw);
  }
  (void)DetectAndDecodeText(bytes);
}

void FuzzMailDate(std::string_view bytes) { (void)ParseMailDate(Utf8ToString(bytes)); }

// A message's header lines and its HTML body, split at the first NUL.
void FuzzBodyCharset(std::string_view bytes)
{
  const std::size_t nul = bytes.find('\0');
  const String headers = Utf8ToString(bytes.substr(0, nul));
  const String html = nul == std::string_view::npos ? String() : Utf8ToString(bytes.substr(nul + 1));
  (void)RepairBodyHTML(html, headers);
}

void FuzzMimeDecode(std::string_view bytes)
{
  TMemoryStream stream{RawByteString(bytes)};
  TMimeDecodeW decoder;
  decoder.InlineDecodeLine = true;
  decoder.OnPartLine = [](const char*, std::size_t) {};
  decoder.DecodeStream(stream);
  (void)decoder.FromW();
  (void)decoder.SubjectW();
  (void)decoder.PartFileNameW();
}

// Every value of the tree as text, as a property list shows them.
void ShowProperties(const TMSGProperties& list)
{
  for (std::size_t i = 0; i < list.Count(); ++i) {
    (void)list[i].GetAsString();
    (void)list[i].GetName(true, false);
    ShowProperties(list[i].SubProperties());
  }
}

// The property tree shown and written back, then the message the Outlook
// reader makes of the same bytes.
void FuzzMsg(std::string_view bytes)
{
  InitMail();
  {
    TMemoryStream stream{RawByteString(bytes)};
    TExtSMMSGFile msg;
    msg.LoadFromStream(stream);
    ShowProperties(msg.Properties());
    TCDFWriter back;
    WriteMsgProperties(msg.Properties(), back.Root(), 32);
    TMemoryStream written;
    back.SaveToStream(written);
  }
  TMemoryStream stream{RawByteString(bytes)};
  if (const IMailMessagePtr msg = RequestStreamMessageReader(stream, 0)) UseMessage(*msg);
}

// The property tree (embedded messages included), then the message the
// Outlook reader makes of the same bytes, its attached messages opened.
void FuzzTnef(std::string_view bytes)
{
  InitMail();
  {
    TMemoryStream stream{RawByteString(bytes)};
    TSMTNEFFile tnef;
    tnef.LoadFromStream(stream);
    (void)tnef.GetSubject();
    (void)tnef.GetBody();
    (void)tnef.GetSenderName();
    (void)tnef.GetMessageDate();
    for (int i = 0; i < tnef.Properties().GetAttachmentCount(); ++i)
      (void)tnef.Properties().GetAttachment(i)->GetAttachmentFileName(i);
    ShowProperties(tnef.Properties());
  }
  TMemoryStream stream{RawByteString(bytes)};
  if (const IMailMessagePtr msg = RequestStreamMessageReader(stream, 0)) UseMessage(*msg);
}

void FuzzLzfu(std::string_view bytes)
{
  RawByteString result;
  (void)LzfuDecompressBytes(bytes, result);
}

void FuzzOutlookRtf(std::string_view bytes)
{
  const String rtf = OneUnitPerByte(bytes);
  (void)ExtractHtmlFromRtf(rtf);
  (void)ExtractTextFromRtf(rtf);
}

void FuzzVCard(std::string_view bytes)
{
  TNetVCard card;
  card.ReadFromStrings(SplitLines(DecodeTextFile(bytes)));
}

void FuzzICal(std::string_view bytes)
{
  TMemoryStream stream{RawByteString(bytes)};
  TvCalendar calendar;
  calendar.LoadFromStream(stream);
  TMemoryStream out;
  calendar.SaveToStream(out);
}

void FuzzSmime(std::string_view bytes)
{
  InitMail();
  TMemoryStream stream{RawByteString(bytes)};
  const auto request = TFileMailMsgRequest::Create(stream);
  if (const std::unique_ptr<IMailMessage> msg = TFileMailMsgRequest::GetExtMessage(*request, u"smime.p7m", &stream))
    UseMessage(*msg);
}

// A message read as EML or MSG, its page composed as the HTML output task
// does with every header field, the attachment rows, links and pictures.
void FuzzMailPage(std::string_view bytes)
{
  InitMail();
  TMemoryStream stream{RawByteString(bytes)};
  const IMailMessagePtr msg = RequestStreamMessageReader(stream, 0);
  if (!msg) return;
  TMailProperties job;
  job.SetConvertType(mctHTML);
  job.Fields = ~0u;
  job.SetAttach(Bit(aotSave) | Bit(aotInfo) | Bit(aotEmbedImages));
  job.FormatOptions = Bit(fotHTMLEmbedImages);
  TMailHTMLTask task(job);
  task.SetMsg(msg);
  task.GatherAttachments();
  (void)task.BuildPage();
}

// An attached archive unpacked into memory as the mail task unpacks it, within
// the same budget.
void FuzzAttachArchive(std::string_view bytes)
{
  TMemoryStream archive{RawByteString(bytes)};
  TAttachUnpackHelper unpack;
  TExtractBudget budget = kMemoryExtractBudget;
  ExtractArchiveStream(archive, u"attach.zip",
                       [&unpack](int Index, String& Name, TStream*& Stream) { return unpack.DoExtract(Index, Name, Stream); },
                       budget);
}

// The "<img" tags of raw message bytes with the web address of each: fed
// whole and in pieces of a size the first byte picks, which must find the
// same tags while holding at most the longest tag kept.
void FuzzImageTags(std::string_view bytes)
{
  const std::size_t piece = bytes.empty() ? 1 : static_cast<unsigned char>(bytes[0]) + 1;
  const auto scan = [&](std::size_t size) {
    TImageTagScanner scanner;
    std::vector<std::string> tags;
    for (std::size_t i = 0; i < bytes.size(); i += size) {
      scanner.Feed(bytes.substr(i, size), [&](std::string_view tag) {
        tags.emplace_back(tag);
        (void)ExtractImageURL(tag);
        return true;
      });
      if (scanner.Pending() > kMaxImageTagBytes) throw std::logic_error("the tag scanner holds too much");
    }
    return tags;
  };
  if (scan(bytes.size() + 1) != scan(piece)) throw std::logic_error("pieces change the tags found");
  (void)DecodeURLPercent(bytes);
}

// Picture sniffing from a position the first byte picks: the position is
// always restored, and a JPEG start is never before it.
void FuzzImageFormat(std::string_view bytes)
{
  TMemoryStream stream{RawByteString(bytes)};
  const std::int64_t start = bytes.empty() ? 0 : static_cast<unsigned char>(bytes[0]) % (bytes.size() + 1);
  stream.SetPosition(start);
  if (DetectImageFormat(stream) > difTIFF || stream.Position() != start)
    throw std::logic_error("picture sniffing moved the stream");
  const std::int64_t jpeg = FindJpegStart(stream);
  if ((jpeg != -1 && (jpeg < start || jpeg >= start + 150)) || stream.Position() != start)
    throw std::logic_error("a JPEG start outside the searched bytes");
  (void)MimeTypeToExt(Utf8ToString(bytes));
}

// Compound-file bytes as an Outlook message attachment, with the importers of
// its attachments registered as the program registers them.
void FuzzMsgDocument(std::string_view bytes)
{
  NeedImageService();
  InitMail();
  static std::once_flag once;
  std::call_once(once, html::InitImporterUnits);
  TMemoryStream stream{RawByteString(bytes)};
  (void)html::OfficeDocumentClass<TOutlookMessageDocument>().StreamtoHTML(stream);
}

// A message picture through the metafile entry: the content test keeps the
// position; the gzip unpacking and the interpreter's picture give the
// parameters alone under preview, and no pixels.
void FuzzMailMetafile(std::string_view bytes)
{
  imaging::EnsureImagingUnits();
  imaging::RegisterPictureOpener(html::OpenMetafilePicture);
  qvx::TMemoryStream stream{std::string(bytes)};
  qvx::MetafileTryStream(stream, qvx::kMailMetafileFormat);
  if (stream.Position() != 0) throw std::logic_error("the content test moved the stream");
  imaging::TIEBitmap bitmap;
  imaging::TIOParams params;
  bool aborting = false;
  imaging::TProgressRec progress;
  imaging::InitProgressRec(aborting, false, progress);
  qvx::MetafileReadStream(stream, bitmap, params, progress, true);
  if (!bitmap.IsEmpty()) throw std::logic_error("a preview sized pixels");
}

constexpr TFuzzTarget kEntries[] = {
    {"mime", FuzzMime},
    {"header", FuzzHeader},
    {"maildate", FuzzMailDate},
    {"bodycharset", FuzzBodyCharset},
    {"mimedecode", FuzzMimeDecode},
    {"msg", FuzzMsg},
    {"tnef", FuzzTnef},
    {"lzfu", FuzzLzfu},
    {"outlookrtf", FuzzOutlookRtf},
    {"vcard", FuzzVCard},
    {"ical", FuzzICal},
    {"smime", FuzzSmime},
    {"archive", FuzzAttachArchive},
    {"imgtags", FuzzImageTags},
    {"imageformat", FuzzImageFormat},
    {"mailpage", FuzzMailPage},
    {"emladdress", FuzzEmlAddress},
    {"emlheader", FuzzEmlHeader},
    {"mailmetafile", FuzzMailMetafile},
    {"msgdoc", FuzzMsgDocument},
};

}  // namespace

std::span<const TFuzzTarget> MailEntries() { return kEntries; }

}  // namespace qvx::fuzz
