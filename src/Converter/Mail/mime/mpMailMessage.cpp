/*
 * Turns the lines of a mail message into decoded header fields and a tree of bodies, and writes
 * such a message back out as lines. The loaders meet in ParseSource, which resets the message,
 * reads the header and has ReadBodies split the rest at MIME delimiters or uuencode markers. A
 * multipart body holds a nested message whose ReadBodies and AppendBodyLines it calls, so reading
 * and writing both recurse. The header must be built before the bodies, because HeaderSource picks
 * the Boundary that AppendBodyLines uses. Stored line positions count from 0 in the outermost
 * source.
 */
#include "Converter/Mail/mime/mpMailMessage.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <typeinfo>
#include <ctime>

#include "Common/xCodePage.h"
#include "Common/xDiagnostics.h"
#include "Common/xFileUtil.h"
#include "Common/xSysUtils.h"
#include "Common/xTextUtil.h"
#include "Common/xUnicode.h"
#include "Converter/Mail/mime/xMailDate.h"

namespace qvx {

namespace {

// The date of a "Received" field is looked for in this many characters.
constexpr std::size_t kMaxReceivedDate = 1000;

// Fields the message handles itself, in lower case because CollectExtraFields compares names
// exactly. A name missing here, such as Received, lands in ExtraFields and is written back from
// there, so a field newly added to HeaderSource belongs here too or it would be written twice.
const TStringList kMessageFields = {
  u"content-type", u"content-disposition", u"content-transfer-encoding", u"from", u"to", u"cc", u"bcc", u"subject",
  u"date", u"importance", u"x-priority", u"x-msmail-priority", u"x-mimeole", u"reply-to",
  u"disposition-notification-to", u"message-id", u"mime-version", u"newsgroups", u"references",
  u"list-unsubscribe"};

// The computer's own zone offset now, negative west of Greenwich.
TDateTime LocalZoneBias()
{
  const TDateTime utc = UnixToDateTime(std::time(nullptr));
  return UtcToLocal(utc) - utc;
}

String DefaultBoundary()
{
  // The tick count separates calls made at different milliseconds, and the random number separates
  // calls within the same one. With 5000000 ticks and 42 drawn the result is
  // "Mark=_5000000250000042".
  const auto ticks = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count();
  return u"Mark=_" + IntToStr(ticks) + IntToStr(ticks / 2) + IntToStr(RandomBelow(1000));
}

// Cuts text at any single character of delimiters, trims the pieces and drops empty ones: "a, ,b"
// cut at "," gives "a" and "b". The last piece sets start to size + 1, which ends the loop.
TStringList SplitValue(StringView text, StringView delimiters)
{
  TStringList parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of(delimiters, start);
    if (end == StringView::npos) end = text.size();
    const StringView part = Trim(text.substr(start, end - start));
    if (!part.empty()) parts.emplace_back(part);
    start = end + 1;
  }
  return parts;
}

// The separator is put in only once some text exists, so empty values at the front leave no trace:
// "", "a" gives "a", while "a", "", "b" joined with "," gives "a,,b".
String JoinValues(const TStringList& values, StringView separator)
{
  String text;
  for (const String& value : values) {
    if (!text.empty()) text += separator;
    text += value;
  }
  return text;
}

TStringList CollectExtraFields(const TMpMailHeaderFieldList& list, const TStringList& known)
{
  TStringList fields;
  for (std::size_t i = 0; i < list.FieldList().size(); ++i) {
    const String& name = list.FieldList()[i].Name;
    if (std::find(known.begin(), known.end(), name) != known.end()) continue;
    const int field = static_cast<int>(i);
    fields.push_back(list.GetFieldName(field) + u": " + list.GetFieldValue(field));
  }
  return fields;
}

TRawLines CopyLines(TLineSpan lines)
{
  return TRawLines(lines.begin(), lines.end());
}

// Lines split at CR LF, LF or CR; a break at the very end makes no empty last line.
std::vector<std::string_view> SplitLines(std::string_view bytes)
{
  // The views point into bytes, so the buffer must outlive them and stay unchanged. "a\r\n\r\nb"
  // gives "a", "" and "b"; the empty view is what marks the end of a header.
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\r' && bytes[i] != '\n') continue;
    lines.push_back(bytes.substr(start, i - start));
    // Skips the LF of a CR LF pair, which would otherwise count as a second break and add an empty
    // line after each real one.
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < bytes.size()) lines.push_back(bytes.substr(start));
  return lines;
}

// The head of a stream up to the empty line that ends the header (or all of
// it when there is none): read in doubling chunks, so that the body of a large
// message is never read for its header.
RawByteString ReadHeaderBlock(TStream& stream)
{
  constexpr std::size_t kFirstChunk = 8192;
  RawByteString bytes;
  // The chunks add up: after 8192 bytes the next read asks for 16384, so the second test sees
  // 24576 bytes. A read that returns less than asked is taken as the end of the stream.
  for (std::size_t chunk = kFirstChunk;; chunk *= 2) {
    const std::size_t old = bytes.size();
    bytes.resize(old + chunk);
    const std::size_t got = stream.Read(bytes.data() + old, chunk);
    bytes.resize(old + got);
    if (got < chunk) return bytes;
    // Only lines whose break has been read count: a last partial line may go on.
    std::vector<std::string_view> lines = SplitLines(bytes);
    if (bytes.back() != '\r' && bytes.back() != '\n') lines.pop_back();
    // A length below the line count means that a line ending the header has been read. When the
    // two are equal, the header may go on in the next chunk.
    if (HeaderLength(lines) < lines.size()) return bytes;
  }
}

std::vector<std::string_view> LineViews(const TRawLines& lines)
{
  return std::vector<std::string_view>(lines.begin(), lines.end());
}

void WriteLines(TStream& stream, const TRawLines& lines)
{
  RawByteString text;
  for (const RawByteString& line : lines) {
    text += line;
    text += "\r\n";
  }
  stream.WriteBytes(text);
}

// Gives one byte line for each text line, so a line index taken in HeaderSource, such as
// FLinesFieldPos, still fits the result.
TRawLines HeaderBytes(const TStringList& lines)
{
  TRawLines bytes;
  bytes.reserve(lines.size());
  for (const String& line : lines) bytes.push_back(HeaderTextToBytes(line));
  return bytes;
}

String ReplaceTextCaseless(StringView text, StringView oldText, StringView newText)
{
  // An empty search text would match without moving forward, and the loop below would not end.
  if (oldText.empty()) return String(text);
  String result;
  std::size_t from = 0;
  for (std::size_t p = PosTextFrom(oldText, text, 0); p != String::npos; p = PosTextFrom(oldText, text, from)) {
    result.append(text.substr(from, p - from)).append(newText);
    // The search goes on in the original text behind the match, so inserted text is not searched
    // again. This matters when newText contains oldText, as "cid:" plus an ID made from the same
    // name might.
    from = p + oldText.size();
  }
  result.append(text.substr(from));
  return result;
}

// Raises the parse counter for a scope.
class TParseScope {
public:
  explicit TParseScope(int& counter) : FCounter(counter) { ++FCounter; }
  ~TParseScope() { --FCounter; }
  // A copy would lower the counter a second time on destruction. The destructor also runs when
  // parsing throws, so the counter returns to its earlier value.
  TParseScope(const TParseScope&) = delete;
  TParseScope& operator=(const TParseScope&) = delete;

private:
  int& FCounter;
};

}  // namespace

TMpMailMessage::TMpMailMessage() : FBodies(*this)
{
  Clear();
}

TMpMailMessage::~TMpMailMessage() = default;

// Choosing iso-2022-jp also switches Encoding to cm8Bit and allows ESC characters, since that
// charset changes its character sets with escape sequences. Setting the stored name again leaves
// Encoding and AllowESC alone, so a later choice of encoding survives. Other charsets change
// nothing but the name.
void TMpMailMessage::SetCharSet(StringView value)
{
  if (value != FCharSet && SameTextAscii(value, u"iso-2022-jp")) {
    FCharSet = u"iso-2022-jp";
    Encoding = cm8Bit;
    AllowESC = true;
  } else {
    FCharSet = value;
  }
}

void TMpMailMessage::Clear()
{
  Boundary.clear();
  Subject.clear();
  From.Clear();
  ToList.Clear();
  CCList.Clear();
  BCCList.Clear();
  Priority = mpNormal;
  Date = 0;
  DateZoneBias = 0;
  FBodies.Clear();
  MessageFormat = mfNone;
  ContentType = u"text/plain";
  ContentSubType.clear();
  MimeOLE.clear();
  MessageID.clear();
  ReplyTo.clear();
  References.clear();
  NewsGroups.clear();
  ExtraFields.clear();
  ReadReceiptTo.clear();
  ListUnsubscribe.clear();
  ContentDisposition.clear();
  RawHeader.clear();
  EncodedStart = 0;
  FCharSet.clear();
  Encoding = cmNone;
  HeaderEncoding = cmNone;
}

// Empties the message but keeps the charset and both encodings the caller has set. ParseHeader
// replaces the charset only when Content-Type names one, so a charset set before loading remains
// the default for messages that declare none.
void TMpMailMessage::Reset()
{
  const String charset = FCharSet;
  const TMpEncodeMethod encoding = Encoding;
  const TMpEncodeMethod headerEncoding = HeaderEncoding;
  Clear();
  // Assigned directly, because SetCharSet could change AllowESC as well.
  FCharSet = charset;
  Encoding = encoding;
  HeaderEncoding = headerEncoding;
}

String TMpMailMessage::NewBoundary() const
{
  return BoundaryGenerator ? BoundaryGenerator() : DefaultBoundary();
}

// ---------------------------------------------------------------------------
// Reading

void TMpMailMessage::SetMessageSource(const TRawLines& lines)
{
  const std::vector<std::string_view> views = LineViews(lines);
  ParseSource(views, false);
}

void TMpMailMessage::LoadMessage(TStream& stream)
{
  // The views made below point into this buffer, so it has to live until ParseSource returns. The
  // parser copies the raw header lines it keeps.
  const RawByteString bytes = stream.ReadRest();
  const std::vector<std::string_view> views = SplitLines(bytes);
  ParseSource(views, false);
}

void TMpMailMessage::LoadMessage(const String& fileName)
{
  TFileStream stream(fileName, fmOpenRead);
  LoadMessage(stream);
}

void TMpMailMessage::SetHeaderSource(const TRawLines& lines)
{
  const std::vector<std::string_view> views = LineViews(lines);
  ParseSource(views, true);
}

void TMpMailMessage::LoadHeader(TStream& stream)
{
  const RawByteString bytes = ReadHeaderBlock(stream);
  const std::vector<std::string_view> views = SplitLines(bytes);
  ParseSource(views, true);
}

void TMpMailMessage::LoadHeader(const String& fileName)
{
  TFileStream stream(fileName, fmOpenRead);
  LoadHeader(stream);
}

// Both kinds of loading pass through here. ReadBodies gets the header lines too, with base 0, so
// that the positions it stores count from the first line of the source.
void TMpMailMessage::ParseSource(TLineSpan lines, bool headerOnly)
{
  Reset();
  TParseScope scope(FIsParse);
  ParseHeader(lines);
  if (!headerOnly) ReadBodies(lines, 0);
}

void TMpMailMessage::ParseHeader(TLineSpan lines)
{
  const std::size_t headerEnd = HeaderLength(lines);
  TStringList header = ToHeaderForm(lines.first(headerEnd));
  TMpMailHeaderFieldList list = NewHeaderList();
  list.Parse(0, header);

  const String type = list.GetFieldValue(u"Content-Type");
  // A Content-Type or MIME-Version field makes the message MIME. Without either it starts as
  // uuencode, which also keeps the MIME fields out when it is written.
  MessageFormat = !type.empty() || !list.GetFieldValue(u"MIME-Version").empty() ? mfMIME : mfUUencode;
  ContentType = list.GetFieldValueItem(type, {});
  ContentSubType = list.GetFieldValueItem(type, u"type");
  Boundary = BoundaryParameter(list, type);
  const String charset = list.GetFieldValueItem(type, u"charset");
  if (!charset.empty()) {
    // The list was created before the charset was known, so it is updated here, ahead of the
    // decoding of names and subject further down.
    SetCharSet(charset);
    list.CharSet = FCharSet;
  }
  ContentDisposition = MainFieldValue(list, u"Content-Disposition");
  // Must come after SetCharSet, which may set Encoding itself: the declared transfer encoding has
  // the last word.
  Encoding = TransferEncodingMethod(list.GetFieldValue(u"Content-Transfer-Encoding"));
  list.Encoding = EffectiveHeaderEncoding();

  From = list.GetDecodedEmailItem(u"From");
  list.GetDecodedEmailList(u"To", ToList);
  list.GetDecodedEmailList(u"Cc", CCList);
  list.GetDecodedEmailList(u"Bcc", BCCList);
  if (BCCList.Count() == 0) list.GetDecodedEmailList(u"X-NGW-BC", BCCList);
  Subject = list.GetDecodedFieldValue(u"Subject");
  ReadDate(list);
  ReadPriority(list);
  ReplyTo = list.GetDecodedEmail(u"Reply-To");
  ReadReceiptTo = list.GetDecodedEmail(u"Disposition-Notification-To");
  ListUnsubscribe = list.GetDecodedEmail(u"List-Unsubscribe");
  MessageID = list.GetFieldValue(u"Message-ID");
  NewsGroups = SplitValue(list.GetFieldValue(u"Newsgroups"), u",");
  References = SplitValue(list.GetFieldValue(u"References"), u"\t ");
  MimeOLE = list.GetFieldValue(u"X-MimeOLE");

  RawHeader = CopyLines(lines.first(headerEnd));
  // Index of the first line behind the header. With 5 header lines and an empty line at index 5
  // this is 6; when the header ends without an empty line it is 5.
  EncodedStart = static_cast<int>(headerEnd < lines.size() && lines[headerEnd].empty() ? headerEnd + 1 : headerEnd);
  ExtraFields = CollectExtraFields(list, kMessageFields);
}

void TMpMailMessage::ReadDate(const TMpMailHeaderFieldList& list)
{
  Date = 0;
  // Stands in as the offset when no date can be read. Date and DateZoneBias are replaced together,
  // after parsing has succeeded, so an exception cannot leave one without the other.
  DateZoneBias = LocalZoneBias();
  try {
    String text = list.GetDecodedFieldValue(u"Date");
    if (text.empty()) {
      const String received = list.GetDecodedFieldValue(u"Received");
      // A Received field carries its date after the last semicolon: "from a by b; 1 Jul 2003
      // 10:52:37 +0200" leaves the part from "1 Jul". Without a semicolon the whole value is
      // tried, and start is at most the length, so substr stays in range.
      const std::size_t semicolon = received.rfind(u';');
      const std::size_t start = semicolon == String::npos ? 0 : semicolon + 1;
      text = String(Trim(StringView(received).substr(start, kMaxReceivedDate)));
    }
    const TMailDate date = text.empty() ? TMailDate() : ParseMailDate(text);
    if (date.LocalDateTime != 0) {
      Date = date.LocalDateTime;
      DateZoneBias = date.ZoneOffset;
    }
  } catch (const Exception&) {
    // An unreadable date leaves the message without one.
  }
}

void TMpMailMessage::ReadPriority(const TMpMailHeaderFieldList& list)
{
  static const struct {
    StringView Field, Low, High;
  } rules[] = {{u"Importance", u"low", u"high"}, {u"X-Priority", u"5", u"1"}, {u"X-MSMail-Priority", u"low", u"high"}};
  // The first field with a low or high value decides, in the order of the table. Other values are
  // passed over: "Importance: normal" followed by "X-Priority: 1" gives mpHigh. This relies on
  // Clear having set mpNormal beforehand.
  for (const auto& rule : rules) {
    if (Priority != mpNormal) break;
    const String value = AsciiLower(list.GetFieldValue(rule.Field));
    if (value.empty()) continue;
    if (value == rule.Low) {
      Priority = mpLow;
    } else if (value == rule.High) {
      Priority = mpHigh;
    }
  }
}

// Multipart reading gives way to single part reading when there is no boundary or no part was
// opened. In that case it has added no bodies, so nothing is read twice. Empty text bodies are
// removed on the single part path only; empty parts of a multipart stay. base is the position of
// lines[0] in the outermost source.
void TMpMailMessage::ReadBodies(TLineSpan lines, int base)
{
  if (IsMultiPartContent() && ReadMultipart(lines, base)) return;
  ReadSinglePart(lines, base);
  RemoveEmptyTextBodies();
}

// Walks the lines once and opens a body at each delimiter; its data is handed over when the next
// delimiter or the end is reached. Lines before the first delimiter are dropped because no body is
// open yet, which covers both the message header and a preamble. Returns whether a part was
// opened.
bool TMpMailMessage::ReadMultipart(TLineSpan lines, int base)
{
  if (Boundary.empty()) return false;
  const RawByteString delimiter = "--" + HeaderTextToBytes(Boundary);
  const std::size_t count = lines.size();
  bool produced = false;
  TMpMessageBody* current = nullptr;
  std::size_t dataStart = 0;
  for (std::size_t j = 0; j < count; ++j) {
    const TDelimiterKind kind = DelimiterKind(lines[j], delimiter);
    if (kind == dkNone) continue;
    if (current) current->AddData(lines.subspan(dataStart, j - dataStart), static_cast<int>(j - dataStart));
    current = nullptr;
    // What follows the closing delimiter is the epilogue (RFC 2046).
    if (kind == dkClosing) return produced;
    // The part header ends at an empty line, or at the next delimiter when it
    // has none; a part whose first line opens no header has none.
    std::size_t headerEnd = j + 1;
    if (headerEnd < count && IsHeaderStartLine(lines[headerEnd])) {
      while (headerEnd < count && !lines[headerEnd].empty() && DelimiterKind(lines[headerEnd], delimiter) == dkNone) {
        ++headerEnd;
      }
    }
    const TLineSpan headerLines = lines.subspan(j + 1, headerEnd - (j + 1));
    TStringList header = ToHeaderForm(headerLines);
    TMpMailHeaderFieldList list = NewHeaderList();
    list.Parse(0, header);
    TMpMessageBody& body = AddPartBody(list);
    body.RawHeader = CopyLines(headerLines);
    // With the delimiter at index 10, header lines at 11 and 12 and an empty line at 13, the data
    // starts at 14. Without the empty line, the line that ended the header is looked at again as
    // data or as a delimiter.
    dataStart = headerEnd < count && lines[headerEnd].empty() ? headerEnd + 1 : headerEnd;
    body.RawStart = base + static_cast<int>(j + 1);
    // Has to be set before AddData is called, since a multipart body passes it on as the base for
    // its own parts.
    body.EncodedStart = base + static_cast<int>(dataStart);
    body.ExtraFields = CollectExtraFields(list, body.KnownFields());
    produced = true;
    current = &body;
    // The loop adds 1, so the scan goes on at dataStart itself. That line may already be the next
    // delimiter, which then gives the open part an empty span.
    j = dataStart - 1;
  }
  if (current) {
    // The source ended inside a part: keep what came and say where the part began.
    ReportReadWarning(-1, u"MIME part opened at line " + IntToStr(current->RawStart) + u" is never closed (boundary \"" +
                            Boundary + u"\")");
    current->AddData(lines.subspan(dataStart), static_cast<int>(count - dataStart));
  }
  return produced;
}

TMpMessageBody& TMpMailMessage::AddPartBody(TMpMailHeaderFieldList& list)
{
  String type = AsciiLower(Trim(MainFieldValue(list, u"Content-Type")));
  // A part without a type is plain text, in a digest an attached message (RFC 2045, RFC 2046).
  const bool typed = !type.empty();
  if (!typed) type = SameTextAscii(Trim(ContentType), u"multipart/digest") ? u"message/rfc822" : u"text/plain";
  const String disposition = AsciiLower(MainFieldValue(list, u"Content-Disposition"));
  const bool attachment = disposition == u"attachment";
  TMpMessageBody* body = nullptr;
  switch (PartKind(type, attachment)) {
    case pkMultipart: body = &FBodies.Add<TMpMultipartBody>(); break;
    case pkImage: body = &FBodies.Add<TMpImageBody>(); break;
    case pkAttachment: body = &FBodies.Add<TMpAttachmentBody>(); break;
    case pkText: body = &FBodies.Add<TMpTextBody>(); break;
  }
  body->ParseBodyHeader(list);
  // Comes after ParseBodyHeader, which has found no Content-Type in the list, so that the default
  // type is the one that stays.
  if (!typed) body->SetContentType(type);
  return *body;
}

// The message's own header serves as the header of its one body. The class follows from the
// ContentType and ContentDisposition already read into the message: "application/pdf" makes an
// attachment, "text/html" a text body.
TMpMessageBody& TMpMailMessage::AddSinglePartBody(TLineSpan headerLines)
{
  const String type = AsciiLower(ContentType);
  const bool attachment =
    SameTextAscii(ContentDisposition, u"attachment") || type.starts_with(u"application/") ||
    type.starts_with(u"message/") || type.starts_with(u"audio/") || type.starts_with(u"video/");
  TMpMessageBody& body =
    attachment ? static_cast<TMpMessageBody&>(FBodies.Add<TMpAttachmentBody>()) : FBodies.Add<TMpTextBody>();
  TStringList header = ToHeaderForm(headerLines);
  TMpMailHeaderFieldList list = NewHeaderList();
  list.Parse(0, header);
  body.ParseBodyHeader(list);
  body.RawHeader = CopyLines(headerLines);
  body.ExtraFields = CollectExtraFields(list, body.KnownFields());
  return body;
}

void TMpMailMessage::ReadSinglePart(TLineSpan lines, int base)
{
  const std::size_t count = lines.size();
  TMpMessageBody* main = nullptr;
  TMpAttachmentBody* open = nullptr;
  std::size_t dataStart = 0;
  const std::size_t headerLength = HeaderLength(lines);
  if (headerLength < count) {
    main = &AddSinglePartBody(lines.first(headerLength));
    main->RawStart = base;
    dataStart = lines[headerLength].empty() ? headerLength + 1 : headerLength;
    main->EncodedStart = base + static_cast<int>(dataStart);
  }
  const std::size_t bodyStart = dataStart;
  for (std::size_t n = dataStart; main && n < count; ++n) {
    RawByteString name;
    if (IsUUBeginLine(lines[n], name)) {
      MessageFormat = mfUUencode;
      TMpMessageBody* target = open ? static_cast<TMpMessageBody*>(open) : main;
      target->AddData(lines.subspan(dataStart, n - dataStart), 0);
      // main and open are used again after further bodies are added, so FBodies must keep its
      // bodies at fixed addresses when it grows.
      open = &FBodies.Add<TMpAttachmentBody>();
      open->SetFileName(AnsiToString(name));
      open->Encoding = cmUUEncode;
      dataStart = n + 1;
    } else if (open && IsUUEndLine(lines[n])) {
      open->AddData(lines.subspan(dataStart, n - dataStart), 0);
      open = nullptr;
      dataStart = n + 1;
    }
  }
  // The earlier pieces pass a line count of 0 and this last one passes the count for the whole
  // body, uuencoded lines included: 25 - 6 = 19 in the example above.
  if (main) main->AddData(lines.subspan(dataStart), static_cast<int>(count - bodyStart));
}

void TMpMailMessage::RemoveEmptyTextBodies()
{
  // Runs backwards, so that a deletion does not shift the bodies still to be checked.
  for (int i = FBodies.Count() - 1; i >= 0; --i) {
    const auto* text = dynamic_cast<const TMpTextBody*>(&FBodies.Items(i));
    if (!text) continue;
    if (Trim(text->Text()).empty()) FBodies.Delete(i);
  }
}

// ---------------------------------------------------------------------------
// Finding bodies

TMpTextBody* TMpMailMessage::GetTextBody(const TMpMessageBodies& bodies, StringView contentType)
{
  // Searches depth first in the order of the parts and returns the first match, or null. An empty
  // contentType accepts any text body.
  for (int i = 0; i < bodies.Count(); ++i) {
    TMpMessageBody& body = bodies.Items(i);
    if (auto* multipart = dynamic_cast<TMpMultipartBody*>(&body)) {
      if (TMpTextBody* hit = GetTextBody(multipart->Bodies(), contentType)) return hit;
    } else if (auto* text = dynamic_cast<TMpTextBody*>(&body)) {
      if (contentType.empty() || SameTextAscii(text->ContentType(), contentType)) return text;
    }
  }
  return nullptr;
}

// Without a text/plain body, a message whose single top-level body is text of another type uses
// that one, unless it is HTML. A lone text/calendar body is thus returned by both Text and
// Calendar.
TMpTextBody* TMpMailMessage::Text()
{
  if (TMpTextBody* text = GetTextBody(FBodies, u"text/plain")) return text;
  if (FBodies.Count() != 1) return nullptr;
  auto* only = dynamic_cast<TMpTextBody*>(&FBodies.Items(0));
  return only && !SameTextAscii(only->ContentType(), u"text/html") ? only : nullptr;
}

TMpTextBody* TMpMailMessage::Html()
{
  return GetTextBody(FBodies, u"text/html");
}

TMpTextBody* TMpMailMessage::Calendar()
{
  return GetTextBody(FBodies, u"text/calendar");
}

// Prefers HTML, then plain text, then any text body. The reference points into the body found, so
// it must not be used after that body is gone; with no text body it refers to an empty member
// instead of a temporary.
const String& TMpMailMessage::MessageText()
{
  for (TMpTextBody* body : {Html(), Text(), GetTextBody(FBodies, {})}) {
    if (body) return body->Text();
  }
  FEmptyText.clear();
  return FEmptyText;
}

namespace {

template <class Visit>
void ForEachBody(const TMpMessageBodies& bodies, const Visit& visit)
{
  // Multipart bodies are entered but not visited themselves, so the lists built with this hold
  // leaf bodies in source order.
  for (int i = 0; i < bodies.Count(); ++i) {
    TMpMessageBody& body = bodies.Items(i);
    if (auto* multipart = dynamic_cast<TMpMultipartBody*>(&body)) {
      ForEachBody(multipart->Bodies(), visit);
    } else {
      visit(body);
    }
  }
}

}  // namespace

TMpAttachmentList TMpMailMessage::Attachments() const
{
  TMpAttachmentList list;
  ForEachBody(FBodies, [&](TMpMessageBody& body) {
    // Tests for the exact class, so bodies of classes derived from TMpAttachmentBody are left out,
    // unlike the dynamic_cast tests in Images and TextBodies. The pointers still belong to the
    // message and become invalid once their bodies are deleted, for instance by Clear.
    if (typeid(body) == typeid(TMpAttachmentBody)) list.push_back(static_cast<TMpAttachmentBody*>(&body));
  });
  return list;
}

TMpImageList TMpMailMessage::Images() const
{
  TMpImageList list;
  ForEachBody(FBodies, [&](TMpMessageBody& body) {
    if (auto* image = dynamic_cast<TMpImageBody*>(&body)) list.push_back(image);
  });
  return list;
}

TMpTextList TMpMailMessage::TextBodies() const
{
  TMpTextList list;
  ForEachBody(FBodies, [&](TMpMessageBody& body) {
    if (auto* text = dynamic_cast<TMpTextBody*>(&body)) list.push_back(text);
  });
  return list;
}

// ---------------------------------------------------------------------------
// Building

void TMpMailMessage::BuildMessage(StringView text, String html, const TStringList& attachments,
                                  const TStringList& images)
{
  // Runs before text is used, and text is only a view, so it must not point into this message's
  // own fields or bodies.
  Reset();
  // Adds the text bodies; returns the content type they make.
  auto addTexts = [&](TMpMessageBodies& bodies, String htmlText) -> String {
    const bool hasHtml = !htmlText.empty();
    // Plain text goes before HTML because the parts of multipart/alternative are ordered with the
    // preferred form last.
    if (!text.empty()) bodies.AddText(String(text));
    if (hasHtml) bodies.AddHtml(std::move(htmlText));
    if (!text.empty() && hasHtml) return u"multipart/alternative";
    if (!text.empty()) return u"text/plain";
    return hasHtml ? String(u"text/html") : String();
  };
  // The text part wrapped in one body: an alternative when both texts are given.
  auto addTextPart = [&](TMpMessageBodies& bodies, String htmlText) -> String {
    if (text.empty() || htmlText.empty()) return addTexts(bodies, std::move(htmlText));
    TMpMultipartBody& alternative = bodies.AddMultipart();
    const String type = addTexts(alternative.Bodies(), std::move(htmlText));
    alternative.SetContentType(type);
    return type;
  };
  // Inline images referred to by "cid:" in the HTML, after the text part.
  auto addImages = [&](TMpMessageBodies& bodies) -> String {
    String htmlText = std::move(html);
    for (const String& name : images) {
      // Images are added ahead of the text because the HTML can be stored only after each file
      // name in it has been replaced by "cid:" and the image's ContentID.
      const TMpImageBody& image = bodies.AddImage(name);
      htmlText = ReplaceTextCaseless(htmlText, name, u"cid:" + image.ContentID);
    }
    const int before = bodies.Count();
    const String type = addTextPart(bodies, std::move(htmlText));
    // addTextPart adds at most one body, at the end, and it belongs in front of the images. With
    // two images before is 2, the text sits at index 2, and the order becomes text, image, image.
    // Without any text nothing is moved.
    if (bodies.Count() > before) bodies.Move(bodies.Count() - 1, 0);
    return type;
  };

  if (images.empty() && attachments.empty()) {
    ContentType = addTexts(FBodies, std::move(html));
    return;
  }
  if (images.empty()) {
    addTextPart(FBodies, std::move(html));
    // Keeps a text body ahead of the attachments even when neither text nor HTML was given.
    if (FBodies.Count() == 0) FBodies.AddText({});
  } else if (attachments.empty()) {
    ContentSubType = addImages(FBodies);
    ContentType = u"multipart/related";
    return;
  } else {
    // With both images and attachments, the text and its images are nested one level down: mixed
    // holds the related part first, then the attachments.
    TMpMultipartBody& related = FBodies.AddMultipart();
    related.ContentSubType = addImages(related.Bodies());
    related.SetContentType(u"multipart/related");
  }
  for (const String& name : attachments) FBodies.AddAttachment(name);
  ContentType = u"multipart/mixed";
}

TStringList TMpMailMessage::HeaderSource()
{
  TStringList lines;
  TMpMailHeaderFieldList list = NewHeaderList();
  // Ties the list to lines: the fields added below end up there, which is why lines.size() can
  // serve as a field position.
  list.Parse(0, lines);
  // Each call picks a new boundary. Bodies written afterwards use it, so a header must be paired
  // with the bodies written before the next call.
  Boundary = NewBoundary();
  const bool multipart = IsMultiPartContent();
  if (IncludeRFC822Header) {
    list.AddField(u"Message-ID", MessageID);
    list.AddEncodedEmail(u"From", From.FullAddress());
    list.AddEncodedEmail(u"Reply-To", ReplyTo);
    list.AddField(u"Newsgroups", JoinValues(NewsGroups, u","));
    list.AddField(u"References", JoinValues(References, u" "));
    list.AddEncodedEmailList(u"To", ToList);
    list.AddEncodedEmailList(u"Cc", CCList);
    list.AddEncodedEmailList(u"Bcc", BCCList);
    list.AddEncodedField(u"Subject", Subject);
    if (Date != 0) list.AddField(u"Date", FormatMailDate(Date));
    // The place where MessageSource later inserts the "Lines" field. It stays 0 when these fields
    // are left out, and then nothing is inserted.
    FLinesFieldPos = static_cast<int>(lines.size());
    if (MessageFormat != mfUUencode) list.AddField(u"MIME-Version", u"1.0");
  }
  if (MessageFormat != mfUUencode) {
    const String type(Trim(ContentType));
    if (multipart) {
      list.AddField(u"Content-Type", type.empty() ? u"multipart/mixed" : type);
      if (!ContentSubType.empty()) list.AddQuotedFieldItem(u"Content-Type", u"type", ContentSubType);
      list.AddQuotedFieldItem(u"Content-Type", u"boundary", Boundary);
    } else {
      list.AddField(u"Content-Type", type.empty() ? u"text/plain" : type);
      if (!FCharSet.empty()) list.AddQuotedFieldItem(u"Content-Type", u"charset", FCharSet);
    }
  }
  list.AddField(u"Content-Disposition", ContentDisposition);
  if (!multipart) {
    TMpEncodeMethod encoding = Encoding;
    // With no encoding set for the message, the encoding of its single body is declared, as that
    // body's data follows this header directly.
    if (encoding == cmNone && FBodies.Count() == 1) encoding = FBodies.Items(0).GetEncoding();
    list.AddField(u"Content-Transfer-Encoding", TransferEncodingName(encoding));
  }
  if (IncludeRFC822Header) {
    // Indexed by Priority, so the entries must keep the order low, normal, high. The values match
    // those ReadPriority looks for.
    static const StringView importance[] = {u"Low", u"", u"High"};
    static const StringView xPriority[] = {u"5", u"", u"1"};
    list.AddField(u"Importance", importance[Priority]);
    list.AddField(u"X-Priority", xPriority[Priority]);
    list.AddField(u"X-MimeOLE", MimeOLE);
    list.AddEncodedEmail(u"Disposition-Notification-To", ReadReceiptTo);
    list.AddNonFoldedField(u"List-Unsubscribe", ListUnsubscribe);
    list.AddFields(ExtraFields);
  }
  list.AddEndOfHeader();
  return lines;
}

void TMpMailMessage::AppendBodyLines(TRawLines& lines)
{
  // Asks the owner of the bodies, which for a nested message is the outer one, so that its
  // BoundaryGenerator applies at all levels.
  if (Boundary.empty()) Boundary = FBodies.Owner().NewBoundary();
  const bool multipart = IsMultiPartContent() && MessageFormat != mfUUencode;
  const RawByteString delimiter = "--" + HeaderTextToBytes(Boundary);
  for (int i = 0; i < FBodies.Count(); ++i) {
    TMpMessageBody& body = FBodies.Items(i);
    if (multipart) {
      lines.push_back(delimiter);
      TStringList header;
      TMpMailHeaderFieldList list = NewHeaderList();
      list.Parse(0, header);
      // A multipart body chooses its inner boundary here, so this has to run before EncodeData,
      // which writes the nested parts with it.
      body.AssignBodyHeader(list);
      for (const String& line : header) lines.push_back(HeaderTextToBytes(line));
      lines.emplace_back();
    }
    const auto* attachment = dynamic_cast<const TMpAttachmentBody*>(&body);
    if (attachment && body.MailMessage().MessageFormat == mfUUencode) {
      // The uuencode start line: "begin", the Unix file mode 644 and the file name without its
      // folder.
      lines.push_back("begin 644 " + StringToAnsi(ExtractFileNameAny(attachment->FileName())));
      body.EncodeData(lines);
      lines.emplace_back("end");
    } else {
      body.EncodeData(lines);
    }
    // The line break ahead of a delimiter belongs to the delimiter, not to the data.
    // TMpMultipartBody::AddData takes this empty line off again when reading.
    if (multipart) lines.emplace_back();
  }
  if (multipart) lines.push_back(delimiter + "--");
}

TRawLines TMpMailMessage::BodiesSource()
{
  TRawLines lines;
  AppendBodyLines(lines);
  return lines;
}

TRawLines TMpMailMessage::MessageSource()
{
  FLinesFieldPos = 0;
  // Must precede AppendBodyLines, since it sets the Boundary for the delimiters below.
  TRawLines lines = HeaderBytes(HeaderSource());
  if (IsMultiPartContent() && MessageFormat != mfUUencode) {
    lines.emplace_back("This is a multi-part message in MIME format.");
    lines.emplace_back();
  }
  const std::size_t bodyStart = lines.size();
  AppendBodyLines(lines);
  // The "Lines" field is for news messages and goes in front of MIME-Version. It is inserted last
  // because the body has to be counted first: with bodyStart 12 and 40 lines in all the value is
  // 28, leaving out header and preamble.
  if (!NewsGroups.empty() && FLinesFieldPos > 0) {
    const std::size_t bodyLines = lines.size() - bodyStart;
    lines.insert(lines.begin() + FLinesFieldPos, "Lines: " + std::to_string(bodyLines));
  }
  return lines;
}

void TMpMailMessage::SaveMessage(TStream& stream)
{
  WriteLines(stream, MessageSource());
}

void TMpMailMessage::SaveMessage(const String& fileName)
{
  TFileStream stream(fileName, fmCreate);
  SaveMessage(stream);
}

// Sets a new Boundary through HeaderSource. A SaveBodies call that follows uses the same one, so
// the two outputs fit together.
void TMpMailMessage::SaveHeader(TStream& stream)
{
  WriteLines(stream, HeaderBytes(HeaderSource()));
}

void TMpMailMessage::SaveBodies(TStream& stream)
{
  WriteLines(stream, BodiesSource());
}

// ---------------------------------------------------------------------------
// TMpMultipartBody: a part that holds a nested message, so it lives with the message

TMpMultipartBody::TMpMultipartBody(TMpMessageBodies& owner)
    : TMpMessageBody(owner), FSelfMailMessage(std::make_unique<TMpMailMessage>())
{
  // The nested bodies belong to the owner's message instead of the nested one. As each level hands
  // its owner on, bodies at any depth refer to the outermost message.
  FSelfMailMessage->Bodies().SetOwner(owner.Owner());
  FSelfMailMessage->SetNestingDepth(owner.Depth + 1);
}

TMpMultipartBody::~TMpMultipartBody() = default;

TMpMessageBodies& TMpMultipartBody::Bodies() const
{
  return FSelfMailMessage->Bodies();
}

const String& TMpMultipartBody::Boundary() const
{
  return FSelfMailMessage->Boundary;
}

// Keeps the nested message's type equal to the body's. AddPartBody reads it there to give untyped
// parts of a multipart/digest the type message/rfc822.
void TMpMultipartBody::SetContentType(StringView value)
{
  TMpMessageBody::SetContentType(value);
  FSelfMailMessage->ContentType = value;
}

void TMpMultipartBody::Clear()
{
  TMpMessageBody::Clear();
  SetContentType(u"multipart/mixed");
  ContentSubType.clear();
  Encoding = cmNone;
  FSelfMailMessage->Boundary.clear();
  FSelfMailMessage->Bodies().Clear();
}

void TMpMultipartBody::ParseBodyHeader(TMpMailHeaderFieldList& list)
{
  TMpMessageBody::ParseBodyHeader(list);
  const String type = list.GetFieldValue(u"Content-Type");
  FSelfMailMessage->Boundary = BoundaryParameter(list, type);
  ContentSubType = list.GetFieldValueItem(type, u"type");
  // AddData passes the lines to the nested reader without decoding them, so a declared transfer
  // encoding is not kept for a container.
  Encoding = cmNone;
}

void TMpMultipartBody::AddData(TLineSpan lines, int /*lineCount*/)
{
  // The data ends before the line break that precedes the next delimiter.
  if (!lines.empty() && lines.back().empty()) lines = lines.first(lines.size() - 1);
  if (lines.empty()) return;
  EncodedLines = static_cast<int>(lines.size());
  // Ends the recursion from ReadBodies through AddData and back. A part nested too deeply stays in
  // the tree with its line count but without children.
  if (FSelfMailMessage->NestingDepth() > kMaxMimeNesting) return;
  // lines begins at this body's first data line, so EncodedStart is the base that keeps nested
  // positions relative to the outermost source.
  FSelfMailMessage->ReadBodies(lines, EncodedStart);
}

void TMpMultipartBody::AssignBodyHeader(TMpMailHeaderFieldList& list)
{
  // Each container gets its own boundary, so that inner delimiters are not taken for outer ones.
  // EncodeData depends on it being set here first.
  FSelfMailMessage->Boundary = MailMessage().NewBoundary();
  list.AddField(u"Content-Type", ContentType());
  if (!ContentType().empty() && !ContentSubType.empty()) {
    list.AddQuotedFieldItem(u"Content-Type", u"type", ContentSubType);
  }
  list.AddQuotedFieldItem(u"Content-Type", u"boundary", FSelfMailMessage->Boundary);
  list.AddFields(ExtraFields);
  list.AddEndOfHeader();
}

void TMpMultipartBody::EncodeData(TRawLines& lines)
{
  FSelfMailMessage->AppendBodyLines(lines);
}

}  // namespace qvx
