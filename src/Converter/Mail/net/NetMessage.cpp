/*
 * Turns the typed fields of a message into a header block and back. ProcessHeaders fills the
 * fields from Headers; GenerateHeader goes the other way, starting from a copy of Headers and
 * putting the result in LastGeneratedHeaders. GenerateHeader also settles Encoding, the outer
 * boundary and the single-part flag, and the body writer relies on all three, so it has to run
 * before the body is written. The part setters move parameters such as charset out of the type
 * value, because the writer appends them again from their own fields.
 */
#include "Converter/Mail/net/NetMessage.h"

#include <chrono>
#include <cstdlib>
#include <random>

#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "Converter/Mail/mime/xMailDate.h"
#include "Converter/Mail/net/NetHeaderCoder.h"

namespace qvx {

namespace {

bool StartsWithCaseless(StringView text, StringView prefix)
{
  return text.size() >= prefix.size() && SameTextAscii(text.substr(0, prefix.size()), prefix);
}

bool IsOneOf(StringView value, std::initializer_list<StringView> names)
{
  for (StringView name : names)
    if (SameTextAscii(value, name)) return true;
  return false;
}

// Adds only the bracket that is missing: "a@b" and "a@b>" both become "<a@b>". Empty stays empty,
// so an unset id does not turn into "<>".
String EnsureAngleBrackets(StringView value)
{
  if (value.empty()) return {};
  String result(value);
  if (result.front() != u'<') result.insert(result.begin(), u'<');
  if (result.back() != u'>') result += u'>';
  return result;
}

// Reads an address list field; names are decoded after the split (RFC 2047
// section 5: a "," inside an encoded word is text).
void ReadAddresses(const TNetHeaderList& headers, StringView name, TNetEMailAddressList& list)
{
  list.Clear();
  list.AddText(headers.GetValue(name));
  for (int i = 0; i < list.Count(); ++i) list.Items(i).Name = DecodeHeaderWords(list.Items(i).Name);
}

// Keeps the first address of the field. With no address the item is reset, so a value from an
// earlier message does not survive.
void ReadAddress(const TNetHeaderList& headers, StringView name, TNetEMailAddressItem& item)
{
  TNetEMailAddressList list;
  ReadAddresses(headers, name, list);
  item = list.Count() > 0 ? list.Items(0) : TNetEMailAddressItem();
}

String JoinStrings(const TStringList& items, StringView separator)
{
  String result;
  for (std::size_t i = 0; i < items.size(); ++i) result += (i > 0 ? String(separator) : String()) + items[i];
  return result;
}

}  // namespace

// ---------------------------------------------------------------- parts

void TNetMessagePart::SetContentType(StringView value)
{
  // CharSet and Name change only when the parameter is present; otherwise their former values
  // stay.
  if (const String charset = HeaderValueParam(value, u"charset"); !charset.empty()) CharSet = charset;
  if (const String name = HeaderValueParam(value, u"name"); !name.empty()) Name = name;
  // The stored type must not keep charset or name, since the part header writer adds both itself
  // and they would appear twice.
  FContentType = RemoveHeaderParam(RemoveHeaderParam(value, u"charset"), u"name");
}

void TNetMessagePart::SetContentDisposition(StringView value)
{
  if (const String name = HeaderValueParam(value, u"filename"); !name.empty()) FileName = DecodeHeaderWords(name);
  FContentDisposition = RemoveHeaderParam(value, u"filename");
}

bool TNetText::IsBodyEncodingRequired() const
{
  for (const String& line : Body)
    for (char16_t c : line)
      if (c > 127) return true;
  return false;
}

void TNetAttachmentMemory::LoadFromStream(TStream& source)
{
  // The size is tested before reading, so an oversized source is never loaded into memory. A
  // source of exactly the limit still passes.
  if (source.Size() > kMaxEMLOutputSize) throw EIdException(u"The attachment is too large for an EML file.");
  source.SetPosition(0);
  FData = source.ReadRest();
}

// Add, Delete and Clear leave the counters alone, so they are right only just after this call.
// Multipart containers that are TNetText objects count as text parts.
void TNetMessageParts::CountParts()
{
  TextPartCount = AttachmentCount = RelatedPartCount = 0;
  for (const auto& part : FItems) {
    if (part->PartType() == mptText)
      ++TextPartCount;
    else
      ++AttachmentCount;
    if (!part->ContentID.empty()) ++RelatedPartCount;
  }
}

String GenerateBoundary()
{
  static const char16_t kChars[] = u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  // One generator per thread, so threads need no lock and share no state.
  thread_local std::mt19937 random(static_cast<std::mt19937::result_type>(
    std::chrono::high_resolution_clock::now().time_since_epoch().count() ^ std::random_device()()));
  // 0 to 61 covers the 10 digits and 52 letters and leaves out the terminating zero of kChars.
  std::uniform_int_distribution<int> character(0, 61);
  String boundary(34, u'0');
  for (char16_t& c : boundary) c = kChars[character(random)];
  // The pair starts at 32 at the latest, so at + 1 is at most 33, the last index of the 34
  // characters. "=_" cannot occur in base64 or quoted-printable data, which keeps the boundary
  // distinct from encoded content.
  const std::size_t at = std::uniform_int_distribution<std::size_t>(0, 32)(random);
  boundary[at] = u'=';
  boundary[at + 1] = u'_';
  return boundary;
}

// Words map to the two extremes, numbers 1 to 5 to the enum values 0 to 4, and anything else to
// mpNormal. "1 (Highest)" is cut at the blank to "1" and gives mpHighest; "normal" is not a number
// and falls back to 3.
TNetMessagePriority ParsePriorityText(StringView text)
{
  const String lower = AsciiLower(Trim(text));
  if (lower == u"non-urgent" || lower == u"low") return TNetMessagePriority::mpLowest;
  if (lower == u"urgent" || lower == u"high") return TNetMessagePriority::mpHighest;
  int n = 3;
  if (!TryStrToInt(lower.substr(0, lower.find(u' ')), n) || n < 1 || n > 5) n = 3;
  return static_cast<TNetMessagePriority>(n - 1);
}

String HeaderCharsetOfLocale(StringView locale)
{
  const String lower = AsciiLower(locale);
  // The language ends at the first "_", "." or "@", or at the end of the name. "ru_RU.UTF-8" gives
  // "ru" and so KOI8-R: the locale's own codeset has no influence.
  const StringView language = StringView(lower).substr(0, lower.find_first_of(u"_.@"));
  if (language == u"zh") {
    // Chinese needs the region too: "zh_CN" and "zh_SG" give GB2312, while "zh_TW" or a bare "zh"
    // gives Big5.
    const bool simplified = lower.find(u"_cn") != String::npos || lower.find(u"_sg") != String::npos;
    return simplified ? u"GB2312" : u"Big5";
  }
  if (language == u"ja") return u"ISO-2022-JP";
  if (language == u"ko") return u"csEUCKR";
  if (language == u"ru") return u"KOI8-R";
  if (language == u"uk") return u"windows-1251";
  return u"UTF-8";
}

// ---------------------------------------------------------------- message

void TNetMessage::SetContentType(StringView value)
{
  if (Trim(value).empty()) {
    FContentType = u"text/plain";
    CharSet = u"us-ascii";
    return;
  }
  // Without a charset parameter the earlier CharSet stays, which is why ProcessHeaders clears it
  // before calling here.
  if (const String charset = HeaderValueParam(value, u"charset"); !charset.empty()) CharSet = charset;
  FContentType = RemoveHeaderParam(value, u"charset");
}

void TNetMessage::SetMsgId(StringView value)
{
  FMsgId = EnsureAngleBrackets(Trim(value));
}

void TNetMessage::SetInReplyTo(StringView value)
{
  FInReplyTo = EnsureAngleBrackets(Trim(value));
}

void TNetMessage::Clear()
{
  ClearHeader();
  ClearBody();
}

// Every field that GenerateHeader reads, apart from the body and its parts, has to be reset here,
// or a reused message carries it into the next one. Encoding returns to meDefault so that it is
// chosen anew.
void TNetMessage::ClearHeader()
{
  Headers.Clear();
  LastGeneratedHeaders.Clear();
  ExtraHeaders.Clear();
  FContentType.clear();
  CharSet.clear();
  ContentTransferEncoding.clear();
  ContentDisposition.clear();
  Encoding = meDefault;
  for (TNetEMailAddressList* list : {&FromList, &Recipients, &CCList, &BccList, &ReplyTo}) list->Clear();
  Sender = {};
  ReceiptRecipient = {};
  Subject.clear();
  Organization.clear();
  References.clear();
  FMsgId.clear();
  FInReplyTo.clear();
  NewsGroups.clear();
  Date = 0;
  Priority = TNetMessagePriority::mpNormal;
  MIMEBoundary.Clear();
  FSinglePart = false;
}

void TNetMessage::ClearBody()
{
  Body.clear();
  MessageParts.Clear();
}

// A body made up of blank lines only counts as empty too.
bool TNetMessage::IsBodyEmpty() const
{
  for (const String& line : Body)
    if (!line.empty()) return false;
  return true;
}

void TNetMessage::InitializeISO(char16_t& encoding, String& charset) const
{
  // Follows the POSIX precedence LC_ALL, LC_CTYPE, LANG, where a variable set to an empty string
  // counts as unset. With none of them set the charset is UTF-8.
  const char* locale = std::getenv("LC_ALL");
  if (!locale || !*locale) locale = std::getenv("LC_CTYPE");
  if (!locale || !*locale) locale = std::getenv("LANG");
  charset = HeaderCharsetOfLocale(locale ? AsciiToString(locale) : String());
  encoding = u'B';
}

// Works in order: settle the encodings, choose boundary and type, then overlay the typed fields on
// a copy of Headers. Fields of Headers that are not set here are carried over, and ExtraHeaders
// come last. The message itself changes as well, Encoding and FContentType among the rest.
void TNetMessage::GenerateHeader()
{
  MessageParts.CountParts();
  const int partCount = MessageParts.Count();
  // The choice is stored, so parts added after this call do not turn a plain text message into a
  // MIME one until Encoding is meDefault again.
  if (Encoding == meDefault) Encoding = partCount > 0 ? meMIME : mePlainText;
  for (int i = 0; i < partCount; ++i) {
    TNetMessagePart& part = MessageParts.Items(i);
    const String item = HeaderValueItem(part.ContentTransfer);
    if (item.empty()) continue;
    // A transfer encoding outside the five standard ones is replaced by base64. An empty one was
    // skipped above and gets its default when the part is written.
    if (Encoding == meMIME && !IsOneOf(item, {u"7bit", u"8bit", u"binary", u"base64", u"quoted-printable"}))
      part.ContentTransfer = u"base64";
  }
  // With parts present the encoding belongs to each part; MIME allows a multipart entity itself
  // only 7bit, 8bit or binary.
  if (partCount > 0 && !ContentTransferEncoding.empty() &&
      !IsOneOf(ContentTransferEncoding, {u"7bit", u"8bit", u"binary"}))
    ContentTransferEncoding.clear();
  String boundary;
  if (Encoding == meMIME) {
    MIMEBoundary.Clear();
    boundary = GenerateBoundary();
    // The index -1 matches the ParentPart of top-level parts, so the writer keeps them inside this
    // boundary.
    MIMEBoundary.Push(boundary, -1);
    if (FContentType.empty()) {
      FContentType = MessageParts.AttachmentCount > 0 ? u"multipart/mixed"
                     : MessageParts.TextPartCount > 1 ? u"multipart/alternative"
                                                      : u"text/plain";
    }
  }
  char16_t encoding = u'B';
  String charset;
  InitializeISO(encoding, charset);
  LastGeneratedHeaders.Assign(Headers);
  // One part and no body text need no multipart wrapper: the part's header lines then become part
  // of the message header.
  FSinglePart = Encoding == meMIME && partCount == 1 && IsBodyEmpty();

  TNetHeaderList& h = LastGeneratedHeaders;
  h.SetValue(u"From", FormatHeaderAddressList(FromList, encoding, charset, true));
  h.SetValue(u"Subject", EncodeHeaderWords(Subject, {}, encoding, charset));
  h.SetValue(u"To", FormatHeaderAddressList(Recipients, encoding, charset, false));
  h.SetValue(u"Cc", FormatHeaderAddressList(CCList, encoding, charset, false));
  // Blind recipients must not show in the file, so a Bcc field copied from Headers is emptied and
  // BccList is not written.
  h.SetValue(u"Bcc", {});
  h.SetValue(u"Newsgroups", JoinStrings(NewsGroups, u","));
  String contentType = FContentType;
  // Text without a CharSet is labelled us-ascii; a type such as multipart/mixed without one gets
  // no charset parameter.
  const String typeCharset =
    !CharSet.empty() ? CharSet : StartsWithCaseless(FContentType, u"text") ? String(u"us-ascii") : String();
  if (!typeCharset.empty()) contentType += FormatHeaderParam(u"charset", typeCharset, QuoteMIME);
  if (Encoding == mePlainText) {
    h.SetValue(u"Content-Type", contentType);
    h.SetValue(u"Content-Transfer-Encoding", ContentTransferEncoding);
  } else if (FSinglePart) {
    h.SetValue(u"MIME-Version", u"1.0");
    // The part writer supplies these three fields for a single part, so values here would be
    // duplicates.
    h.SetValue(u"Content-Type", {});
    h.SetValue(u"Content-Transfer-Encoding", {});
    h.SetValue(u"Content-Disposition", {});
  } else {
    if (partCount > 0) contentType += FormatHeaderParam(u"boundary", boundary, QuoteMIME);
    h.SetValue(u"Content-Type", contentType);
    h.SetValue(u"MIME-Version", u"1.0");
    h.SetValue(u"Content-Transfer-Encoding", ContentTransferEncoding);
  }
  h.SetValue(u"Sender", Sender.Address.empty() ? String() : FormatHeaderAddress(Sender, encoding, charset, false));
  h.SetValue(u"Reply-To", FormatHeaderAddressList(ReplyTo, encoding, charset, false));
  h.SetValue(u"Organization", EncodeHeaderWords(Organization, {}, encoding, charset));
  const String receipt =
    ReceiptRecipient.Address.empty() ? String() : FormatHeaderAddress(ReceiptRecipient, encoding, charset, false);
  h.SetValue(u"Disposition-Notification-To", receipt);
  h.SetValue(u"Return-Receipt-To", receipt);
  h.SetValue(u"References", References);
  // Date 0 means unset and gives the current time, so saving such a message twice can give two
  // different dates.
  h.SetValue(u"Date", FormatMailDate(Date != 0 ? Date : Now()));
  if (Priority == TNetMessagePriority::mpNormal) {
    for (StringView name : {u"Priority", u"X-Priority", u"Importance"}) h.SetValue(name, {});
  } else {
    // mpHigh, for example, becomes "urgent", X-Priority 2 and "high". Only X-Priority keeps the
    // exact level.
    const bool high = Priority == TNetMessagePriority::mpHighest || Priority == TNetMessagePriority::mpHigh;
    h.SetValue(u"Priority", high ? u"urgent" : u"non-urgent");
    h.SetValue(u"X-Priority", IntToStr(static_cast<int>(Priority) + 1));
    h.SetValue(u"Importance", high ? u"high" : u"low");
  }
  h.SetValue(u"Message-ID", FMsgId);
  h.SetValue(u"In-Reply-To", FInReplyTo);
  for (const String& line : ExtraHeaders.Lines()) h.AddText(line);
}

void TNetMessage::ProcessHeaders()
{
  const String type = Headers.GetValue(u"Content-Type");
  // Cleared first because SetContentType leaves CharSet alone when the field names none.
  FContentType.clear();
  CharSet.clear();
  SetContentType(type);
  if (CharSet.empty() && StartsWithCaseless(FContentType, u"text")) CharSet = u"us-ascii";
  ContentTransferEncoding = Headers.GetValue(u"Content-Transfer-Encoding");
  ContentDisposition = Headers.GetValue(u"Content-Disposition");
  Subject = DecodeHeaderWords(Headers.GetValue(u"Subject"));
  ReadAddresses(Headers, u"From", FromList);
  ReadAddresses(Headers, u"To", Recipients);
  ReadAddresses(Headers, u"Cc", CCList);
  ReadAddresses(Headers, u"Bcc", BccList);
  ReadAddresses(Headers, u"Reply-To", ReplyTo);
  ReadAddress(Headers, u"Sender", Sender);
  SetMsgId(Headers.GetValue(u"Message-Id"));
  NewsGroups.clear();
  if (const String groups = Headers.GetValue(u"Newsgroups"); !groups.empty()) {
    std::size_t start = 0;
    // An end without a comma is taken as the size, so start then becomes size + 1 and the loop
    // stops. "a,,b" gives "a" and "b"; the empty name is dropped.
    while (start <= groups.size()) {
      const std::size_t comma = std::min(groups.find(u',', start), groups.size());
      if (const StringView group = Trim(StringView(groups).substr(start, comma - start)); !group.empty())
        NewsGroups.emplace_back(group);
      start = comma + 1;
    }
  }
  Organization = DecodeHeaderWords(Headers.GetValue(u"Organization"));
  SetInReplyTo(Headers.GetValue(u"In-Reply-To"));
  References = Headers.GetValue(u"References");
  ReadAddress(Headers, u"Disposition-Notification-To", ReceiptRecipient);
  if (ReceiptRecipient.Address.empty()) ReadAddress(Headers, u"Return-Receipt-To", ReceiptRecipient);
  const String date = Headers.GetValue(u"Date");
  Date = date.empty() ? 0 : ParseMailDate(date).LocalDateTime;
  Priority = TNetMessagePriority::mpNormal;
  // The first field with a value decides, even if its text is not understood. X-Priority leads
  // because its number tells all five levels apart.
  for (StringView name : {u"X-Priority", u"Priority", u"Importance", u"X-MSMail-Priority"}) {
    if (const String value = Headers.GetValue(name); !value.empty()) {
      Priority = ParsePriorityText(value);
      break;
    }
  }
  // GenerateHeader adds a new boundary, so the one that was read must not stay in the type.
  FContentType = RemoveHeaderParam(FContentType, u"boundary");
  Encoding = Headers.GetValue(u"MIME-Version").empty() ? mePlainText : meMIME;
}

}  // namespace qvx
