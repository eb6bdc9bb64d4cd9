/*
 * Turns a compound-file message into one HTML page. OpenContainer loads the property tree and
 * copies what is needed into public fields: the header fields, recipients, attachments and body.
 * It then rewrites the picture sources of the body, a step that needs both the body and the
 * attachments and so runs last. GetHTML reads the tree no more and only assembles these fields.
 * Attachments are previewed through the importer registry, where this converter is registered too,
 * so messages inside messages recurse; a counter per thread bounds that.
 */
#include "Converter/Mail/OutlookMessageDocument.h"

#include <cstdio>
#include <unordered_map>

#include "Common/xBase64.h"
#include "Common/xCodePage.h"
#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "html/dom/htNode.h"
#include "html/dom/htParser.h"
#include "html/dom/htSerialize.h"
#include "import/htRTFDocument.h"

namespace qvx {

namespace {

using html::EncodeHTMLEntities;

constexpr char16_t kStyleSheet[] =
    u".msg_head, .msg_attachment_head {border-bottom: solid #ccc 1px; padding: 10px; font-family: Arial; "
    u"font-size: 11pt; color: gray} .msg_to {display: inline-block} .msg_subject {font-weight: bold} "
    u".MsoNormal {margin: 0 0} ";
constexpr char16_t kPictureData[] = u"data:image/bitmap;base64,";

// How many attached messages the current thread is converting inside each other.
thread_local int tNesting = 0;

// The destructor lowers the count, so it is right again even when a converter throws. Copying is
// ruled out because a copy would lower the count without having raised it.
struct TNestingGuard {
  TNestingGuard() { ++tNesting; }
  ~TNestingGuard() { --tNesting; }
  TNestingGuard(const TNestingGuard&) = delete;
  TNestingGuard& operator=(const TNestingGuard&) = delete;
};

constexpr std::uint32_t IdTag(std::uint16_t id)
{
  // The id fills the upper half of the tag and the type half stays zero: id 0x3001 becomes
  // 0x30010000. The lookups that take such a tag pass true, to match whatever type the property
  // has.
  return static_cast<std::uint32_t>(id) << 16;
}

// A string property by its id, of either string type.
String StringProp(const TMSGProperties& list, std::uint16_t id)
{
  return list.GetOwnPropertyAsString(IdTag(id), true);
}

String FirstOf(const TMSGProperties& list, std::uint16_t id, std::uint16_t fallback)
{
  String text = StringProp(list, id);
  return text.empty() ? StringProp(list, fallback) : text;
}

// "<prefix>#" + eight upper-case hex digits, as the message names its storages.
String StorageName(StringView prefix, std::size_t index)
{
  // Eight digits and the terminating zero. Index 10 gives "0000000A", so the name ends in
  // "#0000000A".
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08X", static_cast<unsigned>(index));
  return String(prefix) + u"#" + AsciiToString(digits);
}

// The storages of one kind by name, so numbering them from 0 costs one lookup each.
std::unordered_map<String, const TMSGProperty*> StoragesByName(const TMSGProperties& list, std::uint32_t tag)
{
  // The pointers lead into the list, so the map may be used only while the list is unchanged. Of
  // two storages with the same name the first is kept.
  std::unordered_map<String, const TMSGProperty*> storages;
  for (std::size_t i = 0; i < list.Count(); ++i)
    if (list[i].TagID == tag)
      if (const auto* name = std::get_if<String>(&list[i].Value)) storages.try_emplace(*name, &list[i]);
  return storages;
}

// The storages named prefix#0, #1, ... up to the first missing one.
template <typename Use>
void ForEachNumbered(const TMSGProperties& list, std::uint32_t tag, StringView prefix, Use use)
{
  const auto storages = StoragesByName(list, tag);
  // The count of distinct names bounds the loop, as numbers without a gap cannot run past it. With
  // #0, #1 and #3 present, 0 and 1 are used and the missing 2 ends the walk.
  for (std::size_t n = 0; n < storages.size(); ++n) {
    const auto found = storages.find(StorageName(prefix, n));
    if (found == storages.end()) return;
    use(*found->second, n);
  }
}

// The HTML body's bytes by the message's Internet code page, else its meta
// charset, else UTF-8 when they are valid UTF-8, else the fallback code page.
String DecodeHTMLBody(const RawByteString& bytes, const TMSGProperties& message)
{
  const TMSGProperty* internet = message.GetOwnProperty(PidTagInternetCodepage, false);
  const auto* codePage = internet ? std::get_if<std::int32_t>(&internet->Value) : nullptr;
  // A code page that is zero, negative or unknown is passed over rather than treated as an error,
  // and the charset named in the HTML gets its turn.
  if (codePage && *codePage > 0 && IsKnownCodePage(*codePage)) return DecodeText(bytes, *codePage);
  if (const int meta = html::DetectMetaCharset(bytes); meta > 0) return DecodeText(bytes, meta);
  return AnsiToString(bytes);
}

String Base64Text(const RawByteString& bytes)
{
  // Base64 is plain ASCII, so reading it as UTF-8 changes nothing.
  return Utf8ToString(EncodeBase64(bytes));
}

}  // namespace

// ReadAttachments takes the open file beside the property tree, because the data of embedded
// objects is read from their storages. The file lives only for this call, so whatever is needed
// later must be copied into the fields here. Reaching the end always answers true; a failure can
// leave only as an exception.
bool TOutlookMessageDocument::OpenContainer()
{
  const TCompoundFile file(Stream->ReadRest());
  FMessage.Clear();
  FMessage.LoadCompoundFile(file);
  ReadMessageProperties();
  ReadRecipients();
  ReadAttachments(file);
  ReadBody();
  ResolveBodyPictures();
  return true;
}

void TOutlookMessageDocument::ReadMessageProperties()
{
  const TMSGProperties& message = FMessage.Properties();
  Subject = StringProp(message, 0x0037);
  SenderName = FirstOf(message, 0x0042, 0x0C1A);
  SenderAddress = FirstOf(message, 0x5D01, 0x0065);
  TransportHeaders = StringProp(message, 0x007D);
  MessageID = StringProp(message, 0x1035);
}

void TOutlookMessageDocument::ReadRecipients()
{
  Recipients.clear();
  ForEachNumbered(FMessage.Properties(), kTagRecipientStorage, u"__recip_version1.0_",
                  [this](const TMSGProperty& storage, std::size_t) {
                    const TMSGProperties& list = storage.SubProperties();
                    // The SMTP address wins over the e-mail address.
                    Recipients.push_back({StringProp(list, 0x3001), FirstOf(list, 0x39FE, 0x3003)});
                  });
}

void TOutlookMessageDocument::ReadAttachments(const TCompoundFile& File)
{
  // Both lists are emptied together: InlineAttachments holds indexes into Attachments and would
  // point at the wrong entries otherwise.
  Attachments.clear();
  InlineAttachments.clear();
  ForEachNumbered(FMessage.Properties(), kTagAttachmentStorage, u"__attach_version1.0_",
                  [&](const TMSGProperty& storage, std::size_t) {
                    const TMSGProperties& list = storage.SubProperties();
                    // An entry is added even when no data is found later. As the storages are
                    // numbered from 0 without a gap, the index in Attachments equals the storage
                    // number.
                    TOutlookMessageAttachment& a = Attachments.emplace_back();
                    a.DisplayName = StringProp(list, 0x3001);
                    a.FileName = StringProp(list, 0x3704);
                    a.LongFileName = StringProp(list, 0x3707);
                    a.MimeType = StringProp(list, 0x370E);
                    a.ContentID = StringProp(list, 0x3712);
                    const TMSGProperty* position = list.GetOwnProperty(IdTag(0x370B), true);
                    // INT32_MIN is set apart because subtracting 1 from it would overflow. A
                    // position of 3 gives 2, and a position of 0 gives -1, which is not inline.
                    if (const auto* value = position ? std::get_if<std::int32_t>(&position->Value) : nullptr)
                      a.Placement = *value == INT32_MIN ? -1 : *value - 1;
                    const TMSGProperty* data = list.GetPropertyByTag(PidTagAttachDataBinary, false, false);
                    if (const auto* bytes = data ? std::get_if<RawByteString>(&data->Value) : nullptr) {
                      a.Data = *bytes;
                      return;
                    }
                    // An embedded object keeps its data in the "CONTENTS" stream of its storage.
                    try {
                      // The name can be dereferenced without a test, since StoragesByName lists
                      // only storages whose value is a string. An Exception on the way, such as
                      // for a storage that is not there, leaves Data empty, and the walk goes on
                      // with the next attachment.
                      const TStorage object = File.Root()
                                                  .OpenStorage(*std::get_if<String>(&storage.Value))
                                                  .OpenStorage(u"__substg1.0_3701000D");
                      if (object.HasElement(u"CONTENTS")) a.Data = object.ReadStream(u"CONTENTS");
                    } catch (const Exception&) {
                    }
                  });
  for (std::size_t i = 0; i < Attachments.size(); ++i)
    if (Attachments[i].Placement >= 0) InlineAttachments.push_back(i);
}

void TOutlookMessageDocument::ReadBody()
{
  const TMSGProperties& message = FMessage.Properties();
  Body.clear();
  // Each later form overwrites the one before: plain text first, then HTML, then RTF. Only the
  // plain text is escaped, as the others are markup already. An empty HTML property leaves the
  // plain text in place.
  if (const String text = FMessage.GetBody(); !text.empty()) Body = u"<pre>" + EncodeHTMLEntities(text) + u"</pre>";
  if (const TMSGProperty* found = message.GetOwnProperty(PidTagHtml, true)) {
    if (const auto* bytes = std::get_if<RawByteString>(&found->Value); bytes && !bytes->empty())
      Body = DecodeHTMLBody(*bytes, message);
    else if (const auto* text = std::get_if<String>(&found->Value); text && !text->empty())
      Body = *text;
  }
  // The reader keeps decoded RTF as one unit per byte; bytes it could not
  // decode stay bytes and are no RTF body.
  const TMSGProperty* rtf = message.GetOwnProperty(PidTagRtfCompressed, false);
  const auto* decoded = rtf ? std::get_if<String>(&rtf->Value) : nullptr;
  if (!decoded || decoded->empty()) return;
  // The buffer starts as spaces and zero units are skipped below, so a zero in the decoded RTF
  // reaches the importer as a space: the units 'a', 0, 'b' become "a b".
  RawByteString bytes(decoded->size(), ' ');
  for (std::size_t i = 0; i < decoded->size(); ++i)
    if ((*decoded)[i] != 0) bytes[i] = static_cast<char>((*decoded)[i]);
  html::TRTFDocument document;
  document.Images = Images;
  document.LoadFromBytes(bytes);
  Body = document.HTML ? document.HTML->AsString() : String();
}

void TOutlookMessageDocument::ResolveBodyPictures()
{
  if (Body.empty()) return;
  html::THtmlNode root;
  root.Parse(Body);
  bool found = false;
  std::size_t nextInline = 0;
  root.XPath(u"//img", [&](html::THtNode* image, bool&) {
    found = true;
    const String source = image->GetAttribute(u"src");
    if (source.starts_with(u"cid:")) {
      const StringView id = StringView(source).substr(4);
      // The first attachment with exactly this content id is taken; case counts. When none has it,
      // the source stays as it was.
      for (std::size_t i = 0; i < Attachments.size(); ++i) {
        if (Attachments[i].ContentID != id) continue;
        // Either the data goes into the page itself, or the source becomes the prefix and the
        // attachment's index, which GetPictureBytes takes back to find the data.
        image->SetAttribute(u"src", EmbedImages ? kPictureData + Base64Text(Attachments[i].Data)
                                                : ImagePrefix + IntToStr(static_cast<std::int64_t>(i)));
        break;
      }
    } else if (source == u"_embedded") {
      // The RTF importer marks each object placed in the text; they take the
      // inline attachments in order.
      if (nextInline < InlineAttachments.size())
        image->SetAttribute(u"src", kPictureData + Base64Text(Attachments[InlineAttachments[nextInline++]].Data));
      else
        image->SetAttribute(u"src", u"");
    }
  });
  // The body is written back from the parsed tree only when it holds a picture, so that other
  // bodies keep their markup exactly as read.
  if (found) Body = root.GetInnerHTML();
}

String TOutlookMessageDocument::GetHTML()
{
  // Names, addresses and the subject are escaped as they are plain text, while Body goes in as
  // markup. Attachments without data are left out entirely, their heads included.
  String html = u"<div class=\"msg_head\"><div class=\"msg_from\">" +
                EncodeHTMLEntities(SenderName + u" <" + SenderAddress + u">") + u"</div><div class=\"msg_to\">";
  for (const TOutlookMessageRecipient& r : Recipients) html += EncodeHTMLEntities(r.Name + u" <" + r.Address + u"> ");
  html += u"</div><div class=\"msg_subject\">" + EncodeHTMLEntities(Subject) + u"</div></div>";
  html += u"<div class=\"doc_body part\">" + Body + u"</div>";
  for (const TOutlookMessageAttachment& a : Attachments)
    if (!a.Data.empty()) html += AttachmentHTML(a);
  return html;
}

String TOutlookMessageDocument::AttachmentHTML(const TOutlookMessageAttachment& Attachment)
{
  TMemoryStream stream(Attachment.Data);
  // The format comes from the content, not from the file name or MIME type. If it is not
  // recognised or has no converter, the result is empty and not even a head is shown.
  const String format = html::THtDocumentConverter::GetStreamFormat(stream);
  const auto converter = format.empty() ? nullptr : html::THtDocumentConverter::GetConverter(format);
  if (!converter) return {};
  const String head = u"<div class=\"msg_attachment_head\">" + EncodeHTMLEntities(Attachment.LongFileName) + u"</div>";
  // Tested before the guard counts this conversion. The guard counts attachments of every format,
  // but only a message is stopped by the limit: with eight conversions already running, it shows
  // its head alone.
  if (format == u"MSG" && tNesting >= kMaxNesting) return head;
  const TNestingGuard guard;
  try {
    return head + converter->StreamtoHTML(stream);
  } catch (const std::exception&) {
    // One attachment that cannot be read leaves the rest of the message shown.
    return head + u"<div>Can not preview attachment</div>";
  }
}

String TOutlookMessageDocument::GetStyle()
{
  return kStyleSheet;
}

TBytes TOutlookMessageDocument::GetPictureBytes(StringView Index) const
{
  int index = 0;
  if (!TryStrToInt(Index, index)) index = 0;
  if (index < 0 || static_cast<std::size_t>(index) >= Attachments.size()) return {};
  const RawByteString& data = Attachments[static_cast<std::size_t>(index)].Data;
  return TBytes(data.begin(), data.end());
}

void RegisterOutlookMessageDocument()
{
  using TOutlookOfficeMessageConverterInt = html::TOfficeConverterInt<TOutlookMessageDocument>;
  // One converter object is shared by all conversions of this format. It is also the entry through
  // which AttachmentHTML can reach this class for an attached message.
  html::THtDocumentConverter::RegisterConverter(u"MSG", u"*.msg", u"Message",
                                                std::make_shared<TOutlookOfficeMessageConverterInt>());
}

}  // namespace qvx
