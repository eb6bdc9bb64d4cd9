/*
 * Turns the encoded lines of a message part into text or an attachment stream, and turns bodies
 * back into header fields and encoded lines. On reading, ParseBodyHeader settles type, encoding
 * and names first; AddData then decodes the lines into the stream GetDestinationStream gives and
 * passes it to DataAdded. On writing, AssignBodyHeader lists the fields and EncodeData reads what
 * GetSourceStream gives. The body classes override these steps and the base class keeps their
 * sequence. Bodies ask the owning message for charset, encoding and callbacks, so adding a second
 * body can change what GetEncoding and EffectiveCharSet answer for the first.
 */
#include "Converter/Mail/mime/mpMessageBody.h"

#include <algorithm>
#include <random>
#include <string>
#include <unordered_map>

#include "Common/xCodePage.h"
#include "Common/xFileUtil.h"
#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "Converter/Mail/mime/mpMailMessage.h"

namespace qvx {

namespace {

// RFC 2231 continuations beyond this many segments are ignored.
constexpr int kMaxNameSegments = 100;

String StripAngleBrackets(StringView value)
{
  // The length test comes first because front and back need a non-empty view. "<a@b>" becomes
  // "a@b"; a value with just one of the brackets stays whole.
  if (value.size() > 1 && value.front() == u'<' && value.back() == u'>') value = value.substr(1, value.size() - 2);
  return String(value);
}


// Body bytes in a named charset to text.
String DecodeCharset(std::string_view bytes, StringView charset)
{
  // "unicode" is taken as little-endian UTF-16 ahead of the general lookup; code page 0 means no
  // known charset and leads to the ANSI conversion.
  const int codePage = SameTextAscii(charset, u"unicode") ? CP_UTF16LE : CharsetToCodePage(charset);
  String text = codePage == 0 ? AnsiToString(bytes) : DecodeText(bytes, codePage);
  // Data that decodes to nothing is converted again as ASCII, so a part with bytes does not turn
  // up as an empty text.
  if (text.empty() && !bytes.empty()) text = AsciiToString(bytes);
  // A terminating zero is no text. It is cut as a character: in UTF-16 the
  // last byte of the data is the high byte of the last character.
  if (!text.empty() && text.back() == u'\0') text.pop_back();
  return text;
}

// The default extension of a content type, for attachments named without one.
const std::unordered_map<String, StringView>& MimeTypeExtensions()
{
  // Keys must be lower case, because DefaultExtension lowers the type before it looks it up. The
  // values are views of string literals and stay valid for the whole run.
  static const std::unordered_map<String, StringView> table = {
    {u"application/pdf", u".pdf"},
    {u"application/rtf", u".rtf"},
    {u"application/zip", u".zip"},
    {u"application/x-zip-compressed", u".zip"},
    {u"application/gzip", u".gz"},
    {u"application/x-7z-compressed", u".7z"},
    {u"application/x-rar-compressed", u".rar"},
    {u"application/msword", u".doc"},
    {u"application/vnd.ms-excel", u".xls"},
    {u"application/vnd.ms-powerpoint", u".ppt"},
    {u"application/vnd.openxmlformats-officedocument.wordprocessingml.document", u".docx"},
    {u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", u".xlsx"},
    {u"application/vnd.openxmlformats-officedocument.presentationml.presentation", u".pptx"},
    {u"application/vnd.oasis.opendocument.text", u".odt"},
    {u"application/vnd.oasis.opendocument.spreadsheet", u".ods"},
    {u"application/xml", u".xml"},
    {u"application/json", u".json"},
    {u"application/pkcs7-mime", u".p7m"},
    {u"application/x-pkcs7-mime", u".p7m"},
    {u"application/pkcs7-signature", u".p7s"},
    {u"application/x-pkcs7-signature", u".p7s"},
    {u"application/ms-tnef", u".dat"},
    {u"application/vnd.ms-tnef", u".dat"},
    {u"application/vnd.ms-outlook", u".msg"},
    {u"message/rfc822", u".eml"},
    {u"text/plain", u".txt"},
    {u"text/html", u".htm"},
    {u"text/xml", u".xml"},
    {u"text/csv", u".csv"},
    {u"text/rtf", u".rtf"},
    {u"text/calendar", u".ics"},
    {u"text/vcard", u".vcf"},
    {u"text/x-vcard", u".vcf"},
    {u"text/directory", u".vcf"},
    {u"image/jpeg", u".jpg"},
    {u"image/pjpeg", u".jpg"},
    {u"image/png", u".png"},
    {u"image/gif", u".gif"},
    {u"image/bmp", u".bmp"},
    {u"image/tiff", u".tif"},
    {u"image/svg+xml", u".svg"},
    {u"image/webp", u".webp"},
    {u"image/x-icon", u".ico"},
    {u"audio/mpeg", u".mp3"},
    {u"audio/wav", u".wav"},
    {u"audio/x-wav", u".wav"},
    {u"video/mp4", u".mp4"},
    {u"video/mpeg", u".mpg"},
    {u"video/quicktime", u".mov"},
  };
  return table;
}

// The name rules replace what file systems refuse by "_".
String SanitizeFileName(StringView name)
{
  String result(name);
  for (char16_t& c : result) {
    // Zero has a test of its own because the view made from the literal ends before the
    // terminating zero. "a/b?" becomes "a_b_".
    if (c == 0 || StringView(u"\"*/:<>?\\|").find(c) != StringView::npos) c = u'_';
  }
  if (!result.empty() && (result.back() == u' ' || result.back() == u'.')) result.pop_back();
  return result.empty() ? String(u"_") : result;
}

// The file name a part header gives: the Content-Disposition filename, the
// Content-Type filename, the Content-Type name (RFC 2183: the disposition's
// name comes first), else the Content-Description (when useDescription; not
// for an attached message, which its subject names) with the extension of
// the part's type, or ".dat", when it has none.
String PartFileName(TMpMailHeaderFieldList& list, bool useDescription)
{
  const String disposition = list.GetFieldValue(u"Content-Disposition");
  const String type = list.GetFieldValue(u"Content-Type");
  // The extended form (filename*, filename*0 and so on) wins over the plain parameter when a
  // header carries both.
  String name = ExtendedParameter(list, disposition, u"filename");
  if (name.empty()) name = list.GetDecodedFieldValueItem(disposition, u"filename");
  // Tabs go before the next emptiness test, so a name made of tabs alone counts as missing and the
  // search goes on.
  std::erase(name, u'\t');
  if (name.empty()) name = list.GetDecodedFieldValueItem(type, u"filename");
  if (name.empty()) {
    name = ExtendedParameter(list, type, u"name");
    if (name.empty()) name = list.GetDecodedFieldValueItem(type, u"name");
    if (!name.empty()) name = SanitizeFileName(name);
  }
  const String mainType = list.GetFieldValueItem(type, {});
  if (name.empty() && useDescription && !SameTextAscii(Trim(mainType), u"message/rfc822")) {
    name = list.GetDecodedFieldValue(u"Content-Description");
    // A dot four characters from the end counts as an existing extension: "a.pdf" is kept, while
    // "Report" of type application/pdf becomes "Report.pdf". The length test keeps the index in
    // range, and shorter descriptions are returned unchanged.
    if (name.size() > 3 && name[name.size() - 4] != u'.') {
      const StringView extension = DefaultExtension(mainType);
      name = SanitizeFileName(name + String(extension.empty() ? StringView(u".dat") : extension));
    }
  }
  return name;
}

constexpr StringView kUntitledMessage = u"message";

// KnownFields returns these lists by reference, so they must outlive every body.
const TStringList kBaseFields = {u"content-type", u"content-transfer-encoding", u"content-disposition"};
const TStringList kAttachmentFields = {u"content-type", u"content-transfer-encoding", u"content-disposition",
                                       u"content-description", u"content-id"};

}  // namespace

// Trims and lowers the type before the lookup, so " Image/PNG" gives ".png". An unknown type gives
// an empty view, which PartFileName replaces by ".dat".
StringView DefaultExtension(StringView contentType)
{
  const auto& table = MimeTypeExtensions();
  const auto found = table.find(AsciiLower(Trim(contentType)));
  return found == table.end() ? StringView() : found->second;
}

// The empty item name asks for the value in front of the parameters: "text/plain" out of
// "text/plain; charset=utf-8".
String MainFieldValue(const TMpHeaderFieldList& list, StringView field)
{
  return list.GetFieldValueItem(list.GetFieldValue(field), {});
}

TStringList ToHeaderForm(TLineSpan lines)
{
  TStringList result;
  result.reserve(lines.size());
  for (std::string_view line : lines) {
    // Each byte becomes the character of the same number (one loop the compiler can widen).
    String& wide = result.emplace_back(line.size(), u'\0');
    // The cast to unsigned char has to come first. Where char is signed, byte 0xE9 would otherwise
    // widen to 0xFFE9 instead of 0x00E9.
    std::transform(line.begin(), line.end(), wide.begin(),
                   [](char c) { return static_cast<char16_t>(static_cast<unsigned char>(c)); });
  }
  return result;
}

// Returns lines.size() when no empty line follows, so the result can serve directly as a length. A
// line of blanks is not empty here.
std::size_t FindEmptyLine(TLineSpan lines, std::size_t from)
{
  while (from < lines.size() && !lines[from].empty()) ++from;
  return from;
}

bool IsHeaderStartLine(std::string_view line)
{
  // The mbox separator line need not hold a colon, so it is accepted before the colon test.
  if (line.starts_with("From ")) return true;
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  // Blanks may stand between the name and the colon (obsolete syntax, RFC 5322).
  std::string_view name = line.substr(0, colon);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
  // "Subject : x" passes, since the blank before the colon is already cut; "see this: x" fails on
  // its inner blank. The unsigned cast lets bytes from 0x80 up pass.
  return !name.empty() && std::none_of(name.begin(), name.end(), [](char c) {
    return static_cast<unsigned char>(c) <= ' ' || c == 127;
  });
}

std::size_t HeaderLength(TLineSpan lines)
{
  // Matches lines that hold nothing but blanks. A truly empty line does not match, so one at the
  // top ends the skipping and the result is 0.
  const auto blanks = [](std::string_view line) {
    return !line.empty() && line.find_first_not_of(" \t") == std::string_view::npos;
  };
  const auto first = std::find_if_not(lines.begin(), lines.end(), blanks);
  if (first == lines.end() || !IsHeaderStartLine(*first)) return 0;
  // The length counts from the start of lines and includes skipped blank lines: " ", "A: b", ""
  // gives 2.
  return FindEmptyLine(lines, static_cast<std::size_t>(first - lines.begin()));
}

TDelimiterKind DelimiterKind(std::string_view line, std::string_view delimiter)
{
  // Most lines are part data that differs at the first byte: no comparison call for them.
  if (line.size() < delimiter.size() || (!delimiter.empty() && line.front() != delimiter.front()) ||
      line.compare(0, delimiter.size(), delimiter) != 0) {
    return dkNone;
  }
  const std::string_view rest = line.substr(delimiter.size());
  const auto blanks = [](std::string_view text) { return text.find_first_not_of(" \t") == std::string_view::npos; };
  // With the delimiter "--b", "--b--" is closing and "--b " is a delimiter, but "--bc" and
  // "--b--x" are part data. This keeps a longer boundary with the same beginning apart from this
  // one.
  if (rest.starts_with("--")) return blanks(rest.substr(2)) ? dkClosing : dkNone;
  return blanks(rest) ? dkDelimiter : dkNone;
}

// The prefixes are compared exactly, so type must arrive in lower case. Multipart wins even over
// the attachment flag, and an empty or unknown type becomes an attachment.
TMpPartKind PartKind(StringView type, bool attachment)
{
  if (type.starts_with(u"multipart/")) return pkMultipart;
  if (type.starts_with(u"image/")) return attachment ? pkAttachment : pkImage;
  if (attachment) return pkAttachment;
  for (StringView prefix : {u"application/", u"message/", u"audio/", u"video/"}) {
    if (type.starts_with(prefix)) return pkAttachment;
  }
  return type.starts_with(u"text/") ? pkText : pkAttachment;
}

String ExtendedParameter(TMpMailHeaderFieldList& list, StringView value, StringView name)
{
  // For "filename" this tries "filename*" first, then the segments "filename*0", "filename*1" and
  // so on, each also in its encoded form "filename*0*".
  const String extended = String(name) + u"*";
  String result = list.GetDecodedFieldValueItem(value, extended);
  if (!result.empty()) return result;
  // Lives outside the loop because in RFC 2231 just the first segment names the charset that the
  // later ones use.
  String charset;
  for (int k = 0; k < kMaxNameSegments; ++k) {
    const String item = extended + IntToStr(k);
    String piece = list.GetDecodedFieldValueItem(value, item);
    if (piece.empty()) piece = list.GetDecodedFieldValueItem(value, item + u"*", &charset);
    // The first gap ends the name: with segments 0 and 2 present, segment 0 is the whole result.
    if (piece.empty()) break;
    result += piece;
  }
  return result;
}

String BoundaryParameter(TMpMailHeaderFieldList& list, StringView value)
{
  // The plain parameter comes first here, the reverse of the order PartFileName uses for filename.
  const String boundary = list.GetFieldValueItem(value, u"boundary");
  return boundary.empty() ? ExtendedParameter(list, value, u"boundary") : boundary;
}

int RandomBelow(int limit)
{
  // One engine per thread, so callers on different threads share no state and need no lock.
  thread_local std::mt19937 engine{std::random_device{}()};
  // limit must be at least 1, or the range is invalid. Both ends are included: a limit of 1000
  // gives 0 to 999.
  return std::uniform_int_distribution<int>(0, limit - 1)(engine);
}

String AttachmentFilePath(StringView folder, StringView name)
{
  // The name may carry folders; its last component alone is used, and folder decides where the
  // file goes.
  String base = ExtractFileNameAny(name);
  std::erase_if(base, [](char16_t c) { return c < 32 || c == 127; });
  base = MakeValidFileName(base, pfnTrim);
  // "." and ".." would name the folder itself or its parent, and an empty name leaves no file to
  // write, so all three throw.
  if (base.empty() || base == u"." || base == u"..") {
    throw EInOutError(u"Invalid attachment file name \"" + String(name) + u"\"");
  }
  const String dir = IncludePathDelimiterEx(NormalizePath(folder));
  const String path = NormalizePath(dir + base);
  // Checked on the normalized path: if normalizing moved the result out of the folder, the name is
  // refused with an exception.
  if (ExtractFilePathAny(path) != dir) {
    throw EInOutError(u"Invalid attachment file name \"" + String(name) + u"\"");
  }
  return path;
}

// ---------------------------------------------------------------------------
// TMpMessageBody

TMpMailMessage& TMpMessageBody::MailMessage() const
{
  return FOwner.Owner();
}

int TMpMessageBody::Index() const
{
  return FOwner.IndexOf(*this);
}

// The overrides in this file call this first and set their own defaults afterwards, since it
// empties the content type and encoding.
void TMpMessageBody::Clear()
{
  FContentType.clear();
  Encoding = cmNone;
  ContentDisposition.clear();
  ExtraFields.clear();
  RawHeader.clear();
  EncodedSize = 0;
  EncodedLines = 0;
  EncodedStart = 0;
  RawStart = 0;
}

// In a multipart message the body's own encoding counts. With a single body the message's encoding
// wins when set: a message with cmBase64 overrides a body with cmNone until a second body is
// added.
TMpEncodeMethod TMpMessageBody::GetEncoding() const
{
  const TMpMailMessage& message = MailMessage();
  if (message.IsMultiPartContent()) return Encoding;
  return message.Encoding != cmNone ? message.Encoding : Encoding;
}

const TStringList& TMpMessageBody::KnownFields() const
{
  return kBaseFields;
}

void TMpMessageBody::ParseBodyHeader(TMpMailHeaderFieldList& list)
{
  SetContentType(MainFieldValue(list, u"Content-Type"));
  // The message's encoding is the default, and a transfer encoding field in the part's own header
  // replaces it.
  Encoding = MailMessage().Encoding;
  const TMpEncodeMethod transfer = TransferEncodingMethod(list.GetFieldValue(u"Content-Transfer-Encoding"));
  if (transfer != cmNone) Encoding = transfer;
  // Must follow the assignments above, because GetEncoding reads Encoding.
  list.Encoding = GetEncoding();
  ContentDisposition = MainFieldValue(list, u"Content-Disposition");
}

void TMpMessageBody::AddData(TLineSpan lines, int lineCount)
{
  if (lines.empty()) return;
  if (lineCount > 0) {
    EncodedSize = 0;
    // Two bytes stand for the line break removed on reading: lines of 10 and 5 bytes count as 19.
    for (std::string_view line : lines) EncodedSize += static_cast<std::int64_t>(line.size()) + 2;
    EncodedLines = lineCount;
  }
  const TStreamPtr dest = GetDestinationStream();
  // Without a destination nothing is decoded and DataAdded is not called, but the sizes above are
  // already recorded.
  if (!dest) return;
  DecodeTransfer(lines, GetEncoding(), *dest);
  DataAdded(*dest);
}

void TMpMessageBody::AssignEncodingIfNeed()
{
  const TMpMailMessage& message = MailMessage();
  // An encoding that is already set is kept, so later text or another file name does not choose
  // again. While parsing, the header decides and the source is not read.
  if (GetEncoding() != cmNone || message.IsParse()) return;
  const TStreamPtr source = GetSourceStream();
  if (!source) return;
  // A load handler may hand over a stream at some other position, and the choice must see all of
  // the data.
  source->SetPosition(0);
  Encoding = PreferredEncoding(source->ReadRest(), message.AllowESC, message.CharsPerLine);
}

void TMpMessageBody::EncodeData(TRawLines& lines)
{
  const TStreamPtr source = GetSourceStream();
  // A body without a source adds no lines and raises no error.
  if (!source) return;
  TMpMailMessage& message = MailMessage();
  TEncodeProgress progress;
  if (message.OnEncodingProgress) {
    // Captures locals by reference, so the callback is valid only until this method returns.
    progress = [&](std::int64_t done, std::int64_t total) { message.OnEncodingProgress(message, *this, done, total); };
  }
  EncodeTransfer(*source, GetEncoding(), message.CharsPerLine, lines, progress);
}

// ---------------------------------------------------------------------------
// TMpTextBody

void EndLinesWithCrLf(String& text)
{
  std::size_t breaks = 0;  // the CR LF pairs missing a character, and a missing last one
  // Counting first lets a text with correct line ends skip the copy below.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
      ++i;
    else if (text[i] == u'\r' || text[i] == u'\n')
      ++breaks;
  }
  // An empty text is not open and stays empty. Any other text ends in CR LF on return, which
  // GetSourceStream relies on when it cuts two characters.
  const bool open = !text.empty() && text.back() != u'\r' && text.back() != u'\n';
  if (breaks == 0) {
    if (open) text += u"\r\n";
    return;
  }
  String out;
  // Room for one added character per incomplete break plus a final pair: "a\nb" needs 3 + 1 + 2 =
  // 6 for "a\r\nb\r\n".
  out.reserve(text.size() + breaks + 2);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c != u'\r' && c != u'\n') {
      out.push_back(c);
      continue;
    }
    out += u"\r\n";
    // Takes the LF of a pair along with its CR, or the pair would give two line breaks.
    if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
  }
  if (open) out += u"\r\n";
  text = std::move(out);
}

void TMpTextBody::Clear()
{
  TMpMessageBody::Clear();
  SetContentType(u"text/plain");
  CharSet = MailMessage().CharSet();
  FileName.clear();
  FText.clear();
}

void TMpTextBody::SetText(String text)
{
  EndLinesWithCrLf(text);
  FText = std::move(text);
  // Comes after FText is stored, because the choice reads the text back through GetSourceStream.
  AssignEncodingIfNeed();
}

// For a multipart body the result can be empty. DataAdded then detects the charset, while writing
// falls back to the message's charset.
String TMpTextBody::EffectiveCharSet() const
{
  const TMpMailMessage& message = MailMessage();
  return message.IsMultiPartContent() ? CharSet : message.CharSet();
}

void TMpTextBody::ParseBodyHeader(TMpMailHeaderFieldList& list)
{
  TMpMessageBody::ParseBodyHeader(list);
  CharSet = list.GetFieldValueItem(list.GetFieldValue(u"Content-Type"), u"charset");
  // CharSet must be set by now, since EffectiveCharSet may return it, and the list needs the
  // charset before PartFileName decodes names with it.
  list.CharSet = EffectiveCharSet();
  FileName = PartFileName(list, false);
}

TStreamPtr TMpTextBody::GetDestinationStream()
{
  return std::make_shared<TMemoryStream>();
}

void TMpTextBody::DataAdded(TStream& data)
{
  // The cast holds because GetDestinationStream of this class makes a TMemoryStream; the two must
  // change together.
  const RawByteString& bytes = static_cast<TMemoryStream&>(data).Data();
  const String charset = EffectiveCharSet();
  String text = charset.empty() ? DetectAndDecodeText(bytes) : DecodeCharset(bytes, charset);
  EndLinesWithCrLf(text);
  // Appends, so repeated AddData calls add up. Each piece was given its final line break first, so
  // the next one starts on a new line.
  FText += text;
  TMpMailMessage& message = MailMessage();
  if (message.OnDataAdded) message.OnDataAdded(message, *this, data);
}

TStreamPtr TMpTextBody::GetSourceStream()
{
  String charset = EffectiveCharSet();
  if (charset.empty()) charset = MailMessage().CharSet();
  const int codePage = charset.empty() ? 0 : CharsetToCodePage(charset);
  // The last line's break is no part of the data.
  const StringView text = StringView(FText).substr(0, FText.empty() ? 0 : FText.size() - 2);
  return std::make_shared<TMemoryStream>(codePage == 0 ? StringToAnsi(text) : EncodeText(text, codePage));
}

void TMpTextBody::AssignBodyHeader(TMpMailHeaderFieldList& list)
{
  list.AddField(u"Content-Type", ContentType());
  String charset = EffectiveCharSet();
  // The same fallback as in GetSourceStream, so the header names the charset the bytes are written
  // in.
  if (charset.empty()) charset = MailMessage().CharSet();
  if (!ContentType().empty() && !charset.empty()) list.AddQuotedFieldItem(u"Content-Type", u"charset", charset);
  list.AddField(u"Content-Transfer-Encoding", TransferEncodingName(GetEncoding()));
  list.AddFields(ExtraFields);
}

// ---------------------------------------------------------------------------
// TMpAttachmentBody

void TMpAttachmentBody::Clear()
{
  TMpMessageBody::Clear();
  SetContentType(u"application/octet-stream");
  FFileName.clear();
  FNameIsSourceFile = false;
  ContentID.clear();
}

void TMpAttachmentBody::SetFileName(StringView value)
{
  FFileName = value;
  // A name set outside parsing is a local path that GetSourceStream may open. The flag must be set
  // before the next call, which can already read that file to pick an encoding.
  FNameIsSourceFile = !MailMessage().IsParse();
  AssignEncodingIfNeed();
}

const TStringList& TMpAttachmentBody::KnownFields() const
{
  return kAttachmentFields;
}

TMpEncodeMethod TMpAttachmentBody::GetEncoding() const
{
  // In a uuencoded message this overrides both the part's and the message's encoding; text bodies
  // keep theirs.
  if (MailMessage().MessageFormat == mfUUencode) return cmUUEncode;
  return TMpMessageBody::GetEncoding();
}

void TMpAttachmentBody::ParseBodyHeader(TMpMailHeaderFieldList& list)
{
  TMpMessageBody::ParseBodyHeader(list);
  ParseAttachmentHeader(list);
}

void TMpAttachmentBody::ParseAttachmentHeader(TMpMailHeaderFieldList& list)
{
  FFileName = PartFileName(list, true);
  FNameIsSourceFile = false;
  ContentID = StripAngleBrackets(list.GetFieldValue(u"Content-ID"));
}

void TMpAttachmentBody::AddData(TLineSpan lines, int lineCount)
{
  // An attached message without a name is named after its subject, or
  // without one "message.eml".
  if (FFileName.empty() && SameTextAscii(ContentType(), u"message/rfc822")) {
    TStringList header = ToHeaderForm(lines.subspan(0, FindEmptyLine(lines, 0)));
    TMpMailHeaderFieldList list = MailMessage().NewHeaderList();
    list.Parse(0, header);
    const String subject = list.GetDecodedFieldValue(u"Subject");
    // The extension is added before cleaning: the subject "Re: plan" gives "Re_ plan.eml". The
    // name must be ready before the base AddData, which offers it to the save handler.
    FFileName = SanitizeFileName((subject.empty() ? String(kUntitledMessage) : subject) + u".eml");
  }
  TMpMessageBody::AddData(lines, lineCount);
}

TStreamPtr TMpAttachmentBody::GetDestinationStream()
{
  TMpMailMessage& message = MailMessage();
  // Without a save handler the attachment keeps its header data and sizes, but its content is not
  // decoded.
  if (!message.OnSaveAttachment) return nullptr;
  String name = FFileName;
  TStreamPtr stream;
  bool handled = false;
  message.OnSaveAttachment(message, *this, name, stream, handled);
  // The handler may rename the attachment; the new name is kept even when it gives no stream.
  FFileName = name;
  return stream;
}

void TMpAttachmentBody::DataAdded(TStream& data)
{
  TMpMailMessage& message = MailMessage();
  if (message.OnDataAdded) message.OnDataAdded(message, *this, data);
  // Rewinds between the two handlers, so the second one starts at the first byte wherever decoding
  // or OnDataAdded left the position.
  data.SetPosition(0);
  if (message.OnAttachmentSaved) message.OnAttachmentSaved(message, *this, FFileName, data);
}

TStreamPtr TMpAttachmentBody::GetSourceStream()
{
  TMpMailMessage& message = MailMessage();
  if (message.OnLoadAttachment) {
    String name = FFileName;
    TStreamPtr stream;
    bool handled = false;
    message.OnLoadAttachment(message, *this, name, stream, handled);
    FFileName = name;
    // Both the flag and a stream are needed. Otherwise the file is tried below, under the name the
    // handler may have changed.
    if (handled && stream) return stream;
  }
  // A name read from a message never opens a file here.
  if (FFileName.empty() || !FNameIsSourceFile) return nullptr;
  try {
    return std::make_shared<TFileStream>(FFileName, fmOpenRead);
  } catch (const EFOpenError&) {
    return nullptr;  // a missing file is simply not encoded
  }
}

void TMpAttachmentBody::AddAttachmentHeader(TMpMailHeaderFieldList& list, bool inlineImage)
{
  const bool extended = !inlineImage && MailMessage().Rfc5987HeaderEncoding;
  // Writes the last path component alone, so the sender's local folders stay out of the message.
  const String name = ExtractFileNameAny(FFileName);
  list.AddField(u"Content-Type", ContentType());
  // Parameters attach to a field by its name, so the field is added before its items, and an empty
  // type gets none.
  if (!ContentType().empty() && !name.empty()) {
    list.AddEncodedFieldItem(u"Content-Type", u"name", name);
    if (extended) list.AddEncodedFieldItem(u"Content-Type", u"name*", name);
  }
  list.AddField(u"Content-Transfer-Encoding", TransferEncodingName(GetEncoding()));
  list.AddField(u"Content-Disposition", ContentDisposition.empty() && !inlineImage ? u"attachment" : ContentDisposition);
  if (!name.empty()) {
    list.AddEncodedFieldItem(u"Content-Disposition", u"filename", name);
    if (extended) list.AddEncodedFieldItem(u"Content-Disposition", u"filename*", name);
  }
  if (!ContentID.empty()) list.AddField(u"Content-ID", u"<" + ContentID + u">");
  list.AddFields(ExtraFields);
}

void TMpAttachmentBody::AssignBodyHeader(TMpMailHeaderFieldList& list)
{
  AddAttachmentHeader(list, false);
}

// ---------------------------------------------------------------------------
// TMpImageBody

void TMpImageBody::Clear()
{
  TMpAttachmentBody::Clear();
  // Left empty so that SetFileName can derive the type from the extension.
  SetContentType({});
  Encoding = cmBase64;
}

void TMpImageBody::SetFileName(StringView value)
{
  TMpAttachmentBody::SetFileName(value);
  // While a message is being read, its header supplies the ID and the type, so neither is made up
  // here.
  if (value.empty() || MailMessage().IsParse()) return;
  if (ContentID.empty()) {
    // File name, time and a random number together make it unlikely that two images of the same
    // name get the same ID.
    ContentID = ExtractFileNameAny(value) + u"@" + AsciiToString(std::to_string(Now())) + u"." +
                IntToStr(RandomBelow(1000));
  }
  if (ContentType().empty()) {
    // The last separator decides: "pics/logo.png" gives "image/png", while in "a.b/logo" it is the
    // slash, so the dot in the folder name is not taken for an extension.
    const std::size_t last = value.find_last_of(u"./\\:");
    const bool hasExt = last != StringView::npos && value[last] == u'.';
    SetContentType(u"image/" + (hasExt ? String(value.substr(last + 1)) : String()));
  }
}

void TMpImageBody::AssignBodyHeader(TMpMailHeaderFieldList& list)
{
  AddAttachmentHeader(list, true);
}

// ---------------------------------------------------------------------------
// TMpMessageBodies

int TMpMessageBodies::IndexOf(const TMpMessageBody& body) const
{
  // Compares addresses, not content, so two equal bodies are told apart; a body outside this list
  // gives -1.
  for (std::size_t i = 0; i < FItems.size(); ++i) {
    if (FItems[i].get() == &body) return static_cast<int>(i);
  }
  return -1;
}

TMpTextBody& TMpMessageBodies::AddText(String text)
{
  TMpTextBody& body = Add<TMpTextBody>();
  body.SetText(std::move(text));
  return body;
}

TMpTextBody& TMpMessageBodies::AddHtml(String html)
{
  TMpTextBody& body = Add<TMpTextBody>();
  body.SetContentType(u"text/html");
  body.SetText(std::move(html));
  return body;
}

TMpAttachmentBody& TMpMessageBodies::AddAttachment(StringView fileName)
{
  TMpAttachmentBody& body = Add<TMpAttachmentBody>();
  body.SetFileName(fileName);
  return body;
}

TMpImageBody& TMpMessageBodies::AddImage(StringView fileName)
{
  TMpImageBody& body = Add<TMpImageBody>();
  body.SetFileName(fileName);
  return body;
}

void TMpMessageBodies::Delete(int index)
{
  QVX_ASSERT(index >= 0 && index < Count(), "Assertion failure");
  FItems.erase(FItems.begin() + index);
}

// newIndex counts in the list after the removal: Move(0, 2) turns A, B, C into B, C, A. A bad
// oldIndex throws in at(), while newIndex must lie between 0 and Count() - 1.
void TMpMessageBodies::Move(int oldIndex, int newIndex)
{
  auto body = std::move(FItems.at(static_cast<std::size_t>(oldIndex)));
  FItems.erase(FItems.begin() + oldIndex);
  FItems.insert(FItems.begin() + newIndex, std::move(body));
}

}  // namespace qvx
