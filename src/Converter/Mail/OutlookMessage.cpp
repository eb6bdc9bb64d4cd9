/*
 * Loads an Outlook message from a compound file or a TNEF stream and turns it into a MIME-style
 * mail message. LoadFromStream picks the reader by signature, fills the property tree, derives the
 * text, HTML and RTF bodies and then resolves the sender's address. CopyToSmart has the target
 * message built from the attachment names and the body, and afterwards fills the built parts with
 * data, matching them by order. Headers, subject, sender, recipients and date follow from the same
 * properties. Copying moves the HTML out of the loaded body, so a second copy needs a new load.
 */
#include "Converter/Mail/OutlookMessage.h"

#include <unordered_map>

#include "Common/xBase64.h"
#include "Common/xCodePage.h"
#include "Common/xFileUtil.h"
#include "Common/xStrUtils.h"
#include "Common/xSysUtils.h"
#include "Common/xTextUtil.h"
#include "Common/xUnicode.h"
#include "Converter/Mail/FileMailMsg.h"
#include "Converter/Mail/MailStringList.h"
#include "Converter/Mail/SmartMailMessage.h"
#include "Converter/Mail/mime/mpMailHeader.h"
#include "Converter/Mail/mime/xMailDate.h"
#include "Converter/Mail/msg/OutlookRTF.h"
#include "Converter/Mail/msg/lzfu.h"
#include "Converter/Mail/msg/smMSGFile.h"
#include "Converter/Mail/msg/smMSGWriter.h"
#include "Converter/Mail/msg/smTNEFFile.h"
#include "Converter/Mail/msg/unitCharsetMap.h"
#include "storage/StructuredStorage.h"

namespace qvx {

namespace {

// The values are those stored in PidTagRecipientType, against which AddRecipients compares them.
enum TRecipientKind { rkTo = 1, rkCC = 2, rkBCC = 3 };

// A property's text from the list's own storage, trimmed.
String Text(const TMSGProperties& list, std::uint32_t tag, bool byId = true)
{
  return String(Trim(list.GetOwnPropertyAsString(tag, byId)));
}

void StripTrailingNuls(String& text)
{
  while (!text.empty() && text.back() == u'\0') text.pop_back();
}

// The simple case folding of a name, for comparisons that ignore case.
String FoldCase(StringView text)
{
  String folded(text);
  for (char16_t& c : folded) c = UpperCaseUnit(c);
  return folded;
}

bool SameName(StringView a, StringView b)
{
  // Folding replaces unit by unit and keeps the length, so names of different sizes can be refused
  // before two folded copies are made.
  return a.size() == b.size() && FoldCase(a) == FoldCase(b);
}

// ---- HTML body ----

constexpr StringView kMetaCharset = u"CONTENT=\"TEXT/HTML; CHARSET=";

String DecodeWithCodePage(std::string_view bytes, int codePage)
{
  // A code page of 0 or US-ASCII uses the ANSI conversion; a number that is not a known code page
  // leaves the choice to detection.
  if (codePage == 0 || codePage == CP_USASCII) return AnsiToString(bytes);
  return IsKnownCodePage(codePage) ? DecodeText(bytes, codePage) : DetectAndDecodeText(bytes);
}

// The charset named by the meta content type in the first 4,096 bytes; none
// gives false.
bool FindMetaCharset(std::string_view bytes, String& charset)
{
  const std::string_view head = bytes.substr(0, 4096);
  // One unit per byte, so a position found in the upper-case copy is valid in the original bytes
  // too. The charset is cut from those and keeps its case.
  String upper(head.size(), u'\0');
  for (std::size_t i = 0; i < head.size(); ++i) upper[i] = AsciiUpperChar(static_cast<unsigned char>(head[i]));
  const std::size_t at = upper.find(kMetaCharset);
  if (at == String::npos) return false;
  const std::size_t start = at + kMetaCharset.size();
  // Without a closing quote find returns npos, and the minimum ends the name at the end of the
  // searched head.
  const std::size_t end = std::min(upper.find(u'"', start), upper.size());
  charset = AsciiToString(head.substr(start, end - start));
  return true;
}

// The stored HTML body as text: by the charset its meta content type names,
// else by the message's Internet code page, else by detection.
String DecodeHTMLBody(const TMSGProperties& message)
{
  const TMSGProperty* property = message.GetOwnProperty(PidTagHtml, true);
  if (!property) return {};
  String text;
  if (const auto* unicode = std::get_if<String>(&property->Value)) {
    text = *unicode;
  } else if (const auto* stored = std::get_if<RawByteString>(&property->Value)) {
    std::string_view bytes(*stored);
    while (!bytes.empty() && bytes.back() == '\0') bytes.remove_suffix(1);
    String charset;
    if (FindMetaCharset(bytes, charset)) {
      text = DecodeWithCodePage(bytes, CharsetToCodePage(charset));
    } else {
      const TMSGProperty* cpid = message.GetOwnProperty(PidTagInternetCodepage, false);
      const auto* codePage = cpid ? std::get_if<std::int32_t>(&cpid->Value) : nullptr;
      // A code page stored as 0 counts as missing here and leads to detection, unlike a 0 passed
      // to DecodeWithCodePage.
      text = codePage && *codePage != 0 ? DecodeWithCodePage(bytes, *codePage) : DetectAndDecodeText(bytes);
    }
  }
  StripTrailingNuls(text);
  return EscapeNonAscii(text);
}

// ---- attachments ----

// The attachment's data property; an embedded message comes before the
// placeholder TNEF puts beside it.
const TMSGProperty* DataContainer(const TMSGProperty& attachment)
{
  // Such a property is its own container. Otherwise the first data property with sub-properties
  // wins, then the first data property at all; null means the attachment has none.
  if (attachment.TagID == PidTagAttachDataObject) return &attachment;
  const TMSGProperties& properties = attachment.SubProperties();
  const TMSGProperty* first = nullptr;
  for (std::size_t i = 0; i < properties.Count(); ++i) {
    const TMSGProperty& property = properties[i];
    if (property.PropertyId() != PropId(PidTagAttachDataBinary)) continue;
    if (!property.SubProperties().Empty()) return &property;
    if (!first) first = &property;
  }
  return first;
}

bool IsDecimalDigit(char16_t c)
{
  return c >= u'0' && c <= u'9';
}

// "%" and two decimal digits with at least one character after them.
bool HasPercentEscape(StringView name)
{
  // The bound asks for a fourth character: "a%20b" passes, while in "a%20" the escape starts at 1
  // and 1 + 3 is not below 4. Decimal digits are required, so "%2F" alone does not mark a name as
  // encoded.
  for (std::size_t i = 0; i + 3 < name.size(); ++i)
    if (name[i] == u'%' && IsDecimalDigit(name[i + 1]) && IsDecimalDigit(name[i + 2])) return true;
  return false;
}

// A URL-encoded name: "%xx" bytes, "+" blanks, up to the first "&".
String PercentDecode(StringView name)
{
  // Bytes are gathered first and converted together, so that a character made of several escaped
  // bytes reaches the conversion whole. "a%20b+c&d" gives "a b c": 2 * 16 + 0 is the blank 32, "+"
  // is a blank too, and "&" ends the name. A "%" without two hex digits after it stays as it is.
  std::string bytes;
  for (std::size_t i = 0; i < name.size() && name[i] != u'&'; ++i) {
    const char16_t c = name[i];
    const int high = c == u'%' && i + 2 < name.size() ? HexDigitValue(name[i + 1]) : -1;
    const int low = high >= 0 ? HexDigitValue(name[i + 2]) : -1;
    if (low >= 0) {
      bytes.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else {
      bytes.push_back(c == u'+' ? ' ' : static_cast<char>(c));
    }
  }
  return AnsiToString(bytes);
}

RawByteString ValueBytes(const TMSGValue& value)
{
  const auto* bytes = std::get_if<RawByteString>(&value);
  return bytes ? *bytes : RawByteString();
}

void WriteBytes(TStream& dest, std::string_view bytes)
{
  if (!bytes.empty()) dest.WriteBuffer(bytes.data(), bytes.size());
}

// Names without an extension count as images too (they go inline).
bool IsImageName(StringView name)
{
  const String ext = GetFileExtLower(name);
  static constexpr StringView kImageExts[] = {u"", u"jpg", u"jpeg", u"gif", u"png", u"bmp", u"ico", u"tif", u"tiff"};
  for (StringView image : kImageExts)
    if (ext == image) return true;
  return false;
}

// Names of the attachments of one message made unique ignoring case:
// "a.txt", "a (1).txt", "a (2).txt".
class TUniqueNames {
public:
  String Add(const String& name)
  {
    // The name is kept as given when it is new. Otherwise numbers are tried from the last one used
    // for this name, so many equal names do not start again at 1. A third "a.txt" finds 1
    // remembered and becomes "a (2).txt"; a stored "a (1).txt" that is already taken becomes "a
    // (1) (1).txt".
    String unique = name;
    if (FUsed.contains(FoldCase(name))) {
      const std::size_t dot = name.rfind(u'.');
      // A dot followed by a path separator belongs to a folder name, and the number then goes to
      // the very end.
      const bool hasExt = dot != String::npos && name.find_first_of(u"/\\", dot) == String::npos;
      const String base = hasExt ? name.substr(0, dot) : name;
      const String ext = hasExt ? name.substr(dot) : String();
      int& last = FLastNumber[FoldCase(name)];
      int number = last + 1;
      while (FUsed.contains(FoldCase(unique = base + u" (" + IntToStr(number) + u")" + ext))) ++number;
      last = number;
    }
    // The final name is recorded, not the requested one, so later names are checked against what
    // was really handed out.
    FUsed.emplace(FoldCase(unique), true);
    return unique;
  }

private:
  std::unordered_map<String, bool> FUsed;
  std::unordered_map<String, int> FLastNumber;
};

// The attachment containers in the order their names went to the builder.
struct TBuiltAttachments {
  std::vector<const TMSGProperty*> Files;
  std::vector<const TMSGProperty*> Images;
  std::size_t NextFile = 0;
  std::size_t NextImage = 0;

  // Returns the source of a built part. Files and images have a cursor each, so the two kinds may
  // be mixed in the body tree, but within a kind the builder must keep the order of the names it
  // was given. More parts of a kind than names trips the assertion.
  const TMSGProperty& Next(const TMpAttachmentBody& body)
  {
    const bool image = dynamic_cast<const TMpImageBody*>(&body) != nullptr;
    std::vector<const TMSGProperty*>& list = image ? Images : Files;
    std::size_t& next = image ? NextImage : NextFile;
    QVX_ASSERT(next < list.size(), StringToUtf8(u"Can not find attach " + body.FileName()).c_str());
    return *list[next++];
  }
};

// Walks the bodies depth first and shares one set of cursors with the nested calls, so a part
// inside a multipart takes the next source in line. Bodies that are neither multipart nor
// attachment are passed over without using up a source.
void LoadAttachmentData(TMpMessageBodies& bodies, TBuiltAttachments& built)
{
  for (int i = 0; i < bodies.Count(); ++i) {
    TMpMessageBody& body = bodies.Items(i);
    if (auto* multipart = dynamic_cast<TMpMultipartBody*>(&body)) {
      LoadAttachmentData(multipart->Bodies(), built);
      continue;
    }
    auto* attachment = dynamic_cast<TMpAttachmentBody*>(&body);
    if (!attachment) continue;
    const TMSGProperty& source = built.Next(*attachment);
    attachment->ContentID = Text(source.SubProperties(), PidTagAttachContentId_W);
    // The stored bytes are added raw, as a single piece, while the encoding is cmNone; base64 is
    // set only once they are in.
    attachment->Encoding = cmNone;
    TMemoryStream data;
    TOutlookAttachment::Save(source, attachment->FileName(), data);
    const std::string_view bytes(data.Data());
    attachment->AddData(TLineSpan(&bytes, 1), 1);
    attachment->Encoding = cmBase64;
  }
}

// Built bodies take their data from what was loaded into them, never from a
// file of the name the message gives.
void KeepAttachmentData(TMpMailMessage& msg)
{
  // Both handlers outlive this call and share the map through the pointer. It is keyed by the
  // address of the body, so an entry has a meaning only while that body exists.
  auto kept = std::make_shared<std::unordered_map<const TMpMessageBody*, TStreamPtr>>();
  msg.OnLoadAttachment = [kept](TMpMailMessage&, TMpAttachmentBody& body, String&, TStreamPtr& stream, bool& handled) {
    // The request is marked as handled even for a body that is not in the map, which then gets an
    // empty stream.
    handled = true;
    const auto found = kept->find(&body);
    stream = found != kept->end() && found->second ? found->second : std::make_shared<TMemoryStream>();
  };
  // A handler set earlier still runs first and may supply the stream; a memory stream is made only
  // if it did not. Either way the stream is remembered for loading.
  msg.OnSaveAttachment = [kept, capture = msg.OnSaveAttachment](TMpMailMessage& sender, TMpAttachmentBody& body,
                                                                String& fileName, TStreamPtr& stream, bool& handled) {
    if (capture) capture(sender, body, fileName, stream, handled);
    if (!stream) stream = std::make_shared<TMemoryStream>();
    (*kept)[&body] = stream;
  };
}

// The date of the first transport-header line starting "Date: " (in any
// case); 0 when there is none or it does not parse. Other header lines
// (Received) are no date of the message.
TDateTime HeaderDateLine(const TRawLines& lines)
{
  constexpr StringView kPrefix = u"Date: ";
  for (const RawByteString& line : lines) {
    const String text = Utf8ToString(line);
    if (SameTextAscii(StringView(text).substr(0, kPrefix.size()), kPrefix))
      return ParseMailDate(StringView(text).substr(kPrefix.size())).LocalDateTime;
  }
  return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// TOutlookMessageBody

void TOutlookMessageBody::Clear()
{
  Text.clear();
  HTML.clear();
  RTF.clear();
  FFormat = 0;
}

// RTF goes first because it may hold the real HTML or text of the message. The stored text and
// HTML properties then fill just the formats that are still open, so the order of these steps
// decides which source wins.
void TOutlookMessageBody::Parse(const TMSGProperties& message)
{
  Clear();
  // A compressed RTF body that could not be decoded keeps its raw bytes: it is no body.
  const TMSGProperty* rtf = message.GetPropertyByTag(PidTagRtfCompressed, true, false);
  // Successful decoding leaves a String in the value; the type of the variant is therefore the
  // test for a usable RTF body.
  if (const auto* decoded = rtf ? std::get_if<String>(&rtf->Value) : nullptr) {
    String text = *decoded;
    StripTrailingNuls(text);
    if (!text.empty()) ParseRTF(message, text);
  }
  if (!Has(tdfPlainText)) {
    String plain = message.GetBody();
    if (!plain.empty()) {
      Add(tdfPlainText);
      Text = std::move(plain);
    }
  }
  if (!Has(tdfHTML)) {
    String html = DecodeHTMLBody(message);
    if (!html.empty()) {
      Add(tdfHTML);
      HTML = std::move(html);
    }
  }
  // A native RTF body without a text property keeps its text beside its HTML
  // (the text page and the Body column read it).
  if (Has(tdfRTF) && !Has(tdfPlainText)) {
    Add(tdfPlainText);
    Text = RtfToText(RTF);
  }
}

void TOutlookMessageBody::ParseRTF(const TMSGProperties& message, const String& rtf)
{
  // The marker says that the RTF merely wraps an HTML page. The page is extracted, and the RTF is
  // neither kept nor announced as a format.
  if (rtf.find(u"\\fromhtml") != String::npos) {
    Add(tdfHTML);
    HTML = ExtractHtmlFromRtf(rtf);
  } else if (rtf.find(u"\\fromtext") != String::npos) {
    Add(tdfPlainText);
    // For RTF made from plain text the stored text property is preferred; the RTF is converted
    // only when that property is empty.
    Text = message.GetOwnPropertyAsString(PidTagBody_W, false);
    if (Text.empty()) Text = RtfToText(rtf);
  } else {
    Add(tdfRTF);
    RTF = rtf;
    HTML = RtfToHtml(rtf);
    // HTML is announced only if the conversion gave something. If it did not, Parse goes on to
    // look for a stored HTML property.
    if (!HTML.empty()) Add(tdfHTML);
  }
}

// ---------------------------------------------------------------------------
// TOutlookAttachment

String TOutlookAttachment::FileName(const TMSGProperty& attachment, int index)
{
  const TMSGProperties& properties = attachment.SubProperties();
  String name;
  // IsMail is true only when a data container exists, so the container can be dereferenced below
  // without a test. The name comes from the display name, then the subject of the embedded
  // message, then the attachment's own name, and ".msg" is added to whichever was found.
  if (IsMail(attachment)) {
    name = Text(properties, PidTagDisplayName_A);
    if (name.empty()) name = Text(DataContainer(attachment)->SubProperties(), PidTagSubject_A);
    if (name.empty()) name = attachment.GetAttachmentName(index);
    name += u".msg";
  } else {
    name = attachment.GetAttachmentFileName(index);
    // A leading "=" is taken as the start of a MIME encoded word such as "=?utf-8?...". Percent
    // decoding is tried only for other names.
    if (!name.empty() && name[0] == u'=')
      name = TMpMailHeaderFieldList::DecodeField(name, {});
    else if (HasPercentEscape(name))
      name = PercentDecode(name);
  }
  return String(Trim(name));
}

// An embedded message is recognised by content: its data property has sub-properties, among them a
// message class.
bool TOutlookAttachment::IsMail(const TMSGProperty& attachment)
{
  const TMSGProperty* data = DataContainer(attachment);
  return data && !data->SubProperties().Empty() &&
         data->SubProperties().GetPropertyByTag(PidTagMessageClass_A, true, false) != nullptr;
}

// Writes the properties of an embedded message into a compound file of its own, so that the
// attachment can be read as a separate message file.
void TOutlookAttachment::GetMail(const TMSGProperty& data, TStream& dest)
{
  TCDFWriter writer;
  WriteMsgProperties(data.SubProperties(), writer.Root(), 32);
  writer.SaveToStream(dest);
}

void TOutlookAttachment::Save(const TMSGProperty& attachment, StringView fileName, TStream& dest)
{
  const TMSGProperty* found = DataContainer(attachment);
  // Without a data property the attachment's own value is written.
  const TMSGProperty& data = found ? *found : attachment;
  if (attachment.AttachmentKind() == akMessage) {
    GetMail(data, dest);
    return;
  }
  const RawByteString bytes = ValueBytes(data.Value);
  // The listed types are compound files themselves and must stay whole; for other names the
  // signature suggests a wrapper around the real content.
  if (!FileHasExtIn(fileName, {u".doc", u".xls", u".ppt", u".msg"}) && TCompoundFile::HasSignature(bytes)) {
    // An OLE package: its content is the "CONTENTS" stream. A package that
    // cannot be opened is handed on as stored.
    try {
      const TCompoundFile package(bytes);
      if (package.Root().HasElement(u"CONTENTS")) {
        // The stream is read completely before dest gets its first byte, so a failed read leaves
        // dest untouched for the raw copy at the end.
        WriteBytes(dest, package.Root().ReadStream(u"CONTENTS"));
        return;
      }
    } catch (const Exception& e) {
      ReportReadError(e);
    }
  }
  WriteBytes(dest, bytes);
}

// ---------------------------------------------------------------------------
// TOutlookMessage

TOutlookMessage::TOutlookMessage()
{
  // A reader exists from construction on; Reset relies on it and uses FMsg without a test.
  UseReader(false);
}

TOutlookMessage::~TOutlookMessage() = default;

bool TOutlookMessage::IsStorage(TStream& stream)
{
  // The position is restored before the TNEF search, so both tests start at the same place. A
  // stream shorter than eight bytes is compared with the bytes it has.
  const std::int64_t start = stream.Position();
  char head[8];
  const std::size_t got = stream.Read(head, sizeof head);
  stream.SetPosition(start);
  return TCompoundFile::HasSignature(std::string_view(head, got)) || FindTNEFSignature(stream) >= 0;
}

void TOutlookMessage::UseReader(bool tnef)
{
  // A reader of the right kind is reused. Changing the kind destroys the old reader with its
  // properties, so nothing may still point into it. The handlers capture this object, which must
  // therefore stay at its address while the reader lives.
  const bool isTnef = dynamic_cast<TSMTNEFFile*>(FMsg.get()) != nullptr;
  if (FMsg && isTnef == tnef) return;
  if (tnef)
    FMsg = std::make_unique<TSMTNEFFile>();
  else
    FMsg = std::make_unique<TExtSMMSGFile>();
  FMsg->OnDecompressRTF = [this](TMSGProperty& sender, TStream& stream, std::uint32_t& valueSize, String& result) {
    DecompressRTF(sender, stream, valueSize, result);
  };
  FMsg->OnCompressRTF = [this](const TMSGProperty& sender, TStream& outStream) { CompressRTF(sender, outStream); };
}

void TOutlookMessage::Reset()
{
  // The compressed RTF is keyed by property address and has to go together with the tree;
  // otherwise a new property at an old address could be given the bytes of an earlier message.
  FMsg->Clear();
  FCompressedRTF.clear();
  FBody.Clear();
  FSenderEMail.clear();
  FSenderAddressType.clear();
}

bool TOutlookMessage::LoadFromStream(TStream& stream)
{
  Reset();
  const std::int64_t start = stream.Position();
  const std::int64_t tnef = FindTNEFSignature(stream);
  UseReader(tnef >= 0);
  // The signature offset is relative to the starting position, so a TNEF block that begins further
  // on in the stream is read from its own start.
  if (tnef >= 0) stream.SetPosition(start + tnef);
  try {
    FMsg->LoadFromStream(stream);
  } catch (const std::exception& e) {
    // Only the read is guarded: its failure is reported and gives false with an empty body. An
    // exception from the body or sender steps below reaches the caller.
    ReportReadError(e);
    return false;
  }
  FBody.Parse(FMsg->Properties());
  ResolveSenderAddress();
  return true;
}

bool TOutlookMessage::IsContact() const
{
  // The whole class must match, so a derived class such as "IPM.Contact.Custom" is treated as
  // ordinary mail.
  return SameTextAscii(Trim(FMsg->Properties().GetOwnPropertyAsString(PidTagMessageClass_A, true)), u"IPM.Contact");
}

void TOutlookMessage::DecompressRTF(const TMSGProperty& sender, TStream& stream, std::uint32_t& valueSize,
                                    String& result)
{
  const std::int64_t start = stream.Position();
  // A size of 0 means that the data runs to the end of the stream. The position is put back
  // afterwards, so the caller finds the stream where it was.
  RawByteString data = valueSize == 0 ? stream.ReadRest() : ReadAtMost(stream, valueSize);
  stream.SetPosition(start);
  RawByteString rtf;
  const bool decoded = LzfuDecompressBytes(data, rtf);
  // Kept even if decoding failed, so that CompressRTF can give back the stored bytes unchanged.
  FCompressedRTF[&sender] = std::move(data);
  if (!decoded) {
    valueSize = 0;
    result.clear();
    return;
  }
  result.resize(rtf.size());  // one code unit per byte, as the property tree keeps RTF
  for (std::size_t i = 0; i < rtf.size(); ++i) result[i] = static_cast<std::uint8_t>(rtf[i]);
}

// Does not compress anything: it writes the bytes remembered by DecompressRTF and rewinds the
// stream for its reader. A property that was never decompressed leaves the stream untouched.
void TOutlookMessage::CompressRTF(const TMSGProperty& sender, TStream& outStream) const
{
  const auto found = FCompressedRTF.find(&sender);
  if (found == FCompressedRTF.end()) return;
  WriteBytes(outStream, found->second);
  outStream.SetPosition(0);
}

String TOutlookMessage::ExchangeToSMTP(StringView address) const
{
  RawByteString smtp;
  if (address.empty() || !FMAPIHelper.FindSMTP(StringToAnsi(address), smtp)) return {};
  return String(Trim(AnsiToString(smtp)));
}

// Tries the sources from the most direct to the least: ready SMTP properties, the represented
// sender if its type is SMTP, the actual sender if its type is SMTP, and last an Exchange lookup.
// The address stays empty when the lookup finds nothing.
void TOutlookMessage::ResolveSenderAddress()
{
  const TMSGProperties& p = FMsg->Properties();
  FSenderAddressType.clear();
  FSenderEMail.clear();
  for (const std::uint32_t tag : {PidTagSentRepresentingSmtpAddress_W, PidTagReadReceiptSmtpAddress_W,
                                  PidTagOriginalSentRepresentingSmtpAddress_W, PidTagSenderSmtpAddress_W}) {
    String address = Text(p, tag);
    if (address.empty()) continue;
    FSenderAddressType = u"SMTP";
    FSenderEMail = std::move(address);
    return;
  }
  const String represented = Text(p, PidTagSentRepresentingEmailAddress_A);
  // The type is read only for a non-empty address, so the SMTP test below cannot accept a
  // represented sender without one.
  if (!represented.empty()) FSenderAddressType = Text(p, PidTagSentRepresentingAddressType_A);
  if (SameTextAscii(FSenderAddressType, u"SMTP")) {
    FSenderEMail = represented;
    return;
  }
  FSenderAddressType = u"EX";
  String address = Text(p, PidTagSenderEmailAddress_A);
  // A sender address stored as SMTP needs no Exchange lookup.
  if (!address.empty() && SameTextAscii(Text(p, PidTagSenderAddressType_A), u"SMTP")) {
    FSenderEMail = address;
    return;
  }
  if (address.empty()) {
    const String searchKey = Text(p, PidTagSenderSearchKey);
    // Drops the type prefix of the key: "EX:/O=X" becomes "/O=X". A key of three units or fewer
    // leaves the address empty, and the lookup then returns an empty text.
    if (searchKey.size() > 3) address = searchKey.substr(3);
  }
  FSenderEMail = ExchangeToSMTP(address);
}

String TOutlookMessage::GetSenderName() const
{
  return SenderName(true);
}

String TOutlookMessage::SenderName(bool withAddress) const
{
  const TMSGProperties& p = FMsg->Properties();
  // The represented name is used alone. The address in brackets is added only to the sender name
  // used in its place, as "Name [address]", or as "[address]" when there is no name.
  String name = Text(p, PidTagSentRepresentingName_A, false);
  if (name.empty()) name = Text(p, PidTagSentRepresentingName_W, false);
  if (name.empty()) {
    name = Text(p, PidTagSenderName_A);
    const String address = withAddress ? Text(p, PidTagSenderEmailAddress_A) : String();
    if (!address.empty()) name += (name.empty() ? u"[" : u" [") + address + u"]";
  }
  if (const std::size_t nul = name.find(u'\0'); nul != String::npos) name.erase(nul, 1);
  return name;
}

void TOutlookMessage::AddRecipients(TMpEmailAddressList& list, StringView display, int recipientType) const
{
  // The recipient containers of that type in stored order; the n-th name of
  // the display text is the n-th of them when their names agree.
  std::vector<const TMSGProperties*> recipients;
  const TMSGProperties& p = FMsg->Properties();
  for (std::size_t i = 0; i < p.Count(); ++i) {
    const TMSGProperty& item = p[i];
    if (item.Category() != mpcRecipient || item.SubProperties().Empty()) continue;
    const TMSGProperty* type = item.SubProperties().GetOwnProperty(PidTagRecipientType, false);
    const auto* value = type ? std::get_if<std::int32_t>(&type->Value) : nullptr;
    // A recipient without a stored type counts as a "To" recipient.
    if ((value ? *value : rkTo) == recipientType) recipients.push_back(&item.SubProperties());
  }
  std::vector<bool> used(recipients.size(), false);
  const auto displayName = [](const TMSGProperties& r) {
    String name = Text(r, PidTagDisplayName_A, false);
    return name.empty() ? Text(r, PidTagDisplayName_W, false) : name;
  };
  std::size_t position = 0;
  for (const String& part : CreateStringParserChar(display, u';')) {
    const String name(Trim(part));
    if (name.empty()) continue;
    // Counts the non-empty names only, so a doubled or trailing ";" does not shift the positions.
    const std::size_t at = position++;
    std::size_t match = recipients.size();
    // Trying the same position first keeps two recipients of equal name on their own addresses. If
    // the order differs, the first unused recipient of that name is taken: for "B; A" over stored
    // A, B, the name B finds index 1 and A then finds index 0. Recipients that the display text
    // does not name are not added.
    if (at < recipients.size() && !used[at] && SameName(displayName(*recipients[at]), name)) {
      match = at;
    } else {
      for (std::size_t i = 0; i < recipients.size() && match == recipients.size(); ++i)
        if (!used[i] && SameName(displayName(*recipients[i]), name)) match = i;
    }
    if (match == recipients.size()) {
      list.Add(name);  // as a full address: a display text may be the address itself
      continue;
    }
    used[match] = true;
    const TMSGProperties& r = *recipients[match];
    String address = Text(r, PidTagEmailAddress_A);
    if ((Text(r, PidTagAddressType_A) == u"EX" && !address.empty()) ||
        PosTextFrom(u"CN=", address, 0) != String::npos) {
      const String smtp = ExchangeToSMTP(address);
      // An Exchange address is replaced by the looked-up SMTP address, or by the stored SMTP
      // property if the lookup fails; the result may be empty.
      address = smtp.empty() ? Text(r, PidTagSmtpAddress_A) : smtp;
    }
    list.Add(address, displayName(r));
  }
}

void TOutlookMessage::CopyToSmart(TMpMailMessage& msg)
{
  msg.Clear();
  const TMSGProperties& p = FMsg->Properties();
  TStringList files, images;
  TBuiltAttachments built;
  TUniqueNames unique;
  for (int i = 0, count = p.GetAttachmentCount(); i < count; ++i) {
    const TMSGProperty* attachment = p.GetAttachment(i);
    String name = TOutlookAttachment::FileName(*attachment, i);
    // Each name and its container are added in the same step, which keeps the lists parallel for
    // TBuiltAttachments::Next. Only file names are made unique.
    if (IsImageName(name)) {
      images.push_back(std::move(name));
      built.Images.push_back(attachment);
    } else {
      files.push_back(unique.Add(name));
      built.Files.push_back(attachment);
    }
  }

  // Installed before the bodies are built and filled, so that their data already passes through
  // these handlers.
  KeepAttachmentData(msg);
  // With neither text nor HTML a single blank gives the builder a text that is not empty.
  const String text = FBody.Text.empty() && FBody.HTML.empty() ? String(u" ") : FBody.Text;
  // The page moves into the message: a body converted from RTF can be large.
  // The builder points image names in the HTML at their parts; the message's
  // own HTML already refers to its content IDs, so with images it is put back.
  if (images.empty()) {
    msg.BuildMessage(text, std::move(FBody.HTML), files, images);
  } else {
    msg.BuildMessage(text, FBody.HTML, files, images);
    if (TMpTextBody* html = FBody.HTML.empty() ? nullptr : msg.Html()) html->SetText(std::move(FBody.HTML));
  }
  // Needed after both branches: a moved-from string has no guaranteed content, and with images the
  // HTML may not have been moved at all.
  FBody.HTML.clear();
  LoadAttachmentData(msg.Bodies(), built);

  TDateTime headerDate = 0;
  if (const String headers = GetHeaders(); !headers.empty()) {
    TMemoryStream source(StringToUtf8(headers));
    TMailStringList lines;
    lines.LoadFromStream(source);
    // The header is parsed in a message of its own, from which just the raw header and the extra
    // fields are taken. Subject, sender and recipients come from the properties below.
    TMpMailMessage transport;
    transport.SetHeaderSource(lines.Lines());
    msg.RawHeader = transport.RawHeader;
    msg.ExtraFields = transport.ExtraFields;
    headerDate = HeaderDateLine(lines.Lines());
  }
  msg.Subject = GetSubject();
  // One full address, so that a name in quotes is read as an address list
  // reads it. With an SMTP address the stored address is no part of the name.
  msg.From.SetFullAddress(FSenderEMail.empty() ? GetSenderName()
                                               : SenderName(false) + u" <" + FSenderEMail + u">");
  String to = Text(p, PidTagDisplayTo_W);
  if (to.empty()) to = Text(p, PidTagReceivedRepresentingName_A);
  AddRecipients(msg.ToList, to, rkTo);
  AddRecipients(msg.CCList, Text(p, PidTagDisplayCc_A), rkCC);
  AddRecipients(msg.BCCList, Text(p, PidTagDisplayBcc_A), rkBCC);
  msg.Date = FMsg->GetMessageDate();
  // The transport header's date is used only when the properties give none.
  if (msg.Date == 0) msg.Date = headerDate;
}

}  // namespace qvx
