/*
 * Writes a message to a stream as EML text, header block first, then body or parts. All output
 * passes through WriteLine, which ends each line with CRLF and enforces the size limit. The
 * nesting of parts is tracked by the message's MIMEBoundary stack: GenerateHeader puts the outer
 * boundary on it, WritePart pushes and pops the nested ones, and WriteMessageBody closes what is
 * left. The part writers fill in missing headers first, so that the transfer encoding announced is
 * the one WriteContent applies.
 */
#include "Converter/Mail/net/NetMessageClient.h"

#include "Common/xCodePage.h"
#include "Common/xFileUtil.h"
#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "Converter/Mail/mime/mpCodec.h"
#include "Converter/Mail/net/NetHeaderCoder.h"

namespace qvx {

namespace {

constexpr int kEncodedLineWidth = 76;

bool IsMediaType(StringView contentType, StringView type)
{
  const String item = AsciiLower(HeaderValueItem(contentType));
  if (type.find(u'/') != StringView::npos) return item == AsciiLower(type);
  // A main type has to be followed by the slash: "message" matches "message/rfc822" but not
  // "messages/x". The size test comes first and keeps the index in range.
  return item.size() > type.size() && item.compare(0, type.size(), AsciiLower(type)) == 0 && item[type.size()] == u'/';
}

bool IsOneOf(StringView value, std::initializer_list<StringView> names)
{
  for (StringView name : names)
    if (SameTextAscii(value, name)) return true;
  return false;
}

// A part header value on one line: its line breaks become blanks.
String OneLine(StringView value)
{
  String line(value);
  for (char16_t& c : line)
    if (c == u'\r' || c == u'\n') c = u' ';
  return line;
}

// Text in a part charset: UTF-8 by name, one byte per character ("?" above
// 255) without one, else the charset's code page.
RawByteString TextBytes(StringView text, StringView charset)
{
  if (charset.empty()) {
    RawByteString bytes;
    for (char16_t c : text) bytes.push_back(c > 255 ? '?' : static_cast<char>(c));
    return bytes;
  }
  const int codePage = CharsetToCodePage(charset);
  // A charset name that maps to code page 0 is written as UTF-8.
  return codePage == CP_UTF8 || codePage == 0 ? StringToUtf8(text) : EncodeText(text, codePage);
}

String JoinLines(const TStringList& lines)
{
  String text;
  for (const String& line : lines) text += line + u"\r\n";
  return text;
}

}  // namespace

void TNetMessageClient::WriteLine(std::string_view line)
{
  // The 2 stands for CRLF. Counting comes before writing, so the line that would pass the limit is
  // not written at all. With limit 10 and a count of 0, "abcd" makes 6 and "ab" makes 10, which
  // still fits; one more empty line throws.
  FWritten += static_cast<std::int64_t>(line.size()) + 2;
  if (FWritten > FLimit)
    throw EIdException(u"The EML file would be larger than " + IntToStr(FLimit) + u" bytes.");
  FStream.WriteBytes(line);
  FStream.WriteBytes("\r\n");
}

void TNetMessageClient::WriteText(StringView line)
{
  WriteLine(StringToUtf8(line));
}

void TNetMessageClient::SendMsg(TNetMessage& message, bool headersOnly)
{
  WriteMessageHeader(message);
  if (!headersOnly) WriteMessageBody(message);
}

// Writes no blank line after the fields. The body writer adds it, because a single part still has
// header lines to append.
void TNetMessageClient::WriteMessageHeader(TNetMessage& message)
{
  message.GenerateHeader();
  // Lines copied from the source keep their bytes.
  for (const String& line : message.LastGeneratedHeaders.Lines()) WriteLine(HeaderTextToBytes(line));
}

void TNetMessageClient::WriteMessageBody(TNetMessage& message)
{
  char16_t encoding = u'B';
  String charset;
  message.InitializeISO(encoding, charset);
  const String transfer = HeaderValueItem(message.ContentTransferEncoding);
  const bool single = message.IsMsgSinglePartMime();
  // The lines are joined and encoded as one block, since base64 groups run across line ends.
  if (!single && message.MessageParts.Count() == 0 && IsOneOf(transfer, {u"base64", u"quoted-printable"})) {
    WriteLine({});
    WriteContent(TextBytes(JoinLines(message.Body), message.CharSet), transfer);
    return;
  }
  if (message.Encoding == mePlainText || message.MessageParts.Count() == 0) {
    WriteLine({});
    for (const String& line : message.Body) WriteLine(TextBytes(line, message.CharSet));
    WriteLine({});
    return;
  }
  // For a single part nothing is written here, not even the blank line: the part's own header
  // continues the message header.
  if (!single) {
    WriteLine({});
    if (message.IsBodyEmpty()) {
      // Text ahead of the first boundary is ignored by MIME readers and shows only in programs
      // that do not know MIME.
      WriteLine("This is a multi-part message in MIME format");
    } else {
      for (const String& line : message.Body) WriteLine(TextBytes(line, message.CharSet));
    }
    WriteLine({});
  }
  TNetMIMEBoundary& boundaries = message.MIMEBoundary;
  if (boundaries.Count() == 0) boundaries.Push(GenerateBoundary(), -1);
  for (int i = 0; i < message.MessageParts.Count(); ++i) WritePart(message, i, encoding, charset);
  // Closes the levels still open from the innermost outwards. A single part has no boundary lines,
  // so its entry is just dropped.
  while (boundaries.Count() > 0) {
    if (!single) {
      WriteText(u"--" + boundaries.Boundary() + u"--");
      WriteLine({});
    }
    boundaries.Pop();
  }
}

void TNetMessageClient::WritePart(TNetMessage& message, int index, char16_t encoding, StringView charset)
{
  TNetMIMEBoundary& boundaries = message.MIMEBoundary;
  TNetMessagePart& part = message.MessageParts.Items(index);
  if (!message.IsMsgSinglePartMime()) {
    // Nested levels this part does not belong to are closed first.
    while (boundaries.Count() > 1 && part.ParentPart != boundaries.ParentPart()) {
      WriteText(u"--" + boundaries.Boundary() + u"--");
      WriteLine({});
      boundaries.Pop();
    }
    WriteText(u"--" + boundaries.Boundary());
  }
  if (IsMediaType(part.ContentType(), u"multipart")) {
    const String boundary = GenerateBoundary();
    // The container's index goes with its boundary, so parts whose ParentPart is that index stay
    // inside it.
    boundaries.Push(boundary, index);
    WriteText(u"Content-Type: " + OneLine(RemoveHeaderParam(part.ContentType(), u"boundary")) + u";");
    // The leading tab makes this line a continuation of the Content-Type field.
    WriteText(u"\tboundary=\"" + boundary + u"\"");
    WriteLine({});
    return;
  }
  // The casts rely on PartType alone: a further part class that returns one of these two values
  // would be treated as the wrong type.
  if (part.PartType() == mptText)
    WriteTextPart(static_cast<TNetText&>(part), encoding, charset);
  else
    WriteAttachment(static_cast<TNetAttachmentMemory&>(part), encoding, charset);
  WriteLine({});
}

void TNetMessageClient::WritePartHeader(const TNetMessagePart& part, char16_t encoding, StringView charset)
{
  // FileName supplies both the name and the filename parameter. OneLine keeps a line break in it
  // from starting a new header line.
  const String name = EncodeHeaderWords(OneLine(ExtractFileNameAny(part.FileName)), u"\"\\", encoding, charset);
  String type = u"Content-Type: " + OneLine(part.ContentType());
  if (!part.CharSet.empty()) type += u"; charset=\"" + OneLine(part.CharSet) + u"\"";
  WriteWithName(type, u"name", name);
  if (!part.ContentTransfer.empty()) WriteText(u"Content-Transfer-Encoding: " + OneLine(part.ContentTransfer));
  WriteWithName(u"Content-Disposition: " + OneLine(part.ContentDisposition()), u"filename", name);
  if (!part.ContentID.empty()) WriteText(u"Content-ID: " + OneLine(part.ContentID));
  if (!part.ContentDescription.empty()) WriteText(u"Content-Description: " + OneLine(part.ContentDescription));
  for (const String& line : part.ExtraHeaders.Lines()) WriteLine(HeaderTextToBytes(line));
  // The blank line ends the part header, and for a single part the header of the whole message.
  WriteLine({});
}

void TNetMessageClient::WriteWithName(StringView line, StringView param, StringView name)
{
  if (name.empty()) {
    WriteText(line);
    return;
  }
  WriteText(String(line) + u";");
  WriteText(u"\t" + String(param) + u"=\"" + String(name) + u"\"");
}

void TNetMessageClient::WriteTextPart(TNetText& part, char16_t encoding, StringView charset)
{
  if (part.ContentType().empty()) part.SetContentType(u"text/plain");
  const String transfer = HeaderValueItem(part.ContentTransfer);
  if (IsMediaType(part.ContentType(), u"multipart")) {
    if (!IsOneOf(transfer, {u"7bit", u"8bit", u"binary"})) part.ContentTransfer.clear();
  } else if (transfer.empty()) {
    // The defaults are stored in the part, so a second save finds them already set.
    part.ContentTransfer = u"quoted-printable";
  } else if (!IsOneOf(transfer, {u"quoted-printable", u"base64"}) && part.IsBodyEncodingRequired()) {
    part.ContentTransfer = u"8bit";
  }
  if (part.ContentDisposition().empty()) part.SetContentDisposition(u"inline");
  WritePartHeader(part, encoding, charset);
  WriteContent(TextBytes(JoinLines(part.Body), part.CharSet), HeaderValueItem(part.ContentTransfer));
}

void TNetMessageClient::WriteAttachment(TNetAttachmentMemory& part, char16_t encoding, StringView charset)
{
  const RawByteString& data = part.Data();
  if (IsMediaType(part.ContentType(), u"message")) {
    // RFC 2046 allows a message part no encoding but 7bit, 8bit or binary.
    bool eightBit = false;
    for (char c : data) eightBit = eightBit || static_cast<unsigned char>(c) > 127;
    // Whatever encoding was asked for is replaced here, so an attached message goes out unencoded.
    part.ContentTransfer = eightBit ? u"8bit" : u"7bit";
  }
  if (HeaderValueItem(part.ContentTransfer).empty()) part.ContentTransfer = u"base64";
  const String transfer = HeaderValueItem(part.ContentTransfer);
  if (part.ContentDisposition().empty()) part.SetContentDisposition(u"attachment");
  // Depends on the transfer encoding, so that has to be settled first: base64 data is called
  // application/octet-stream, other data text/plain.
  if (part.ContentType().empty())
    part.SetContentType(SameTextAscii(transfer, u"base64") ? u"application/octet-stream" : u"text/plain");
  WritePartHeader(part, encoding, charset);
  WriteContent(data, transfer);
}

void TNetMessageClient::WriteContent(std::string_view bytes, StringView transfer)
{
  // 7bit, 8bit, binary and unknown names all mean that the bytes are passed on without encoding.
  const TMpEncodeMethod method = SameTextAscii(transfer, u"base64")             ? cmBase64
                                 : SameTextAscii(transfer, u"quoted-printable") ? cmQuotedPrintable
                                                                                : cmNone;
  TRawLines lines;
  EncodeTransfer(bytes, method, kEncodedLineWidth, lines);
  // The text's own last line break ends its last line.
  if (method != cmBase64 && !lines.empty() && lines.back().empty() && !bytes.empty() &&
      (bytes.back() == '\n' || bytes.back() == '\r'))
    lines.pop_back();
  for (const RawByteString& line : lines) WriteLine(line);
}

// Each call uses a new client with the limit given and regenerates the header. If the limit is
// passed, the lines already written remain in the stream.
void TNetMessage::SaveToStream(TStream& stream, bool headersOnly, std::int64_t limit)
{
  TNetMessageClient client(stream, limit);
  client.SendMsg(*this, headersOnly);
}

}  // namespace qvx
