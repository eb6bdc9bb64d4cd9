/*
 * Presents a parsed MIME message through the program's mail interfaces: sender, recipients, bodies
 * and attachments. Handlers set on the parser catch the decoded data of its parts while it reads
 * the lines; afterwards the text parts that serve as neither the plain nor the HTML body are put
 * among the attachments at their places. Recipients and attachments refer into the parsed message
 * instead of copying it, so they depend on the controller's anchor to keep it alive. A separate
 * scan of the raw lines answers whether that attachment list would have entries without decoding
 * anything, and has to follow the same listing rules.
 */
#include "Converter/Mail/SmartMailMessage.h"

#include <algorithm>
#include <unordered_map>

#include "Common/xFileUtil.h"
#include "Common/xSysUtils.h"
#include "Common/xTempFile.h"
#include "Common/xTextUtil.h"
#include "Common/xUnicode.h"
#include "Converter/Mail/FileMailMsg.h"
#include "Converter/Mail/MailSender.h"
#include "Converter/Mail/MailStringList.h"

namespace qvx {

namespace {

bool HasExtension(StringView fileName)
{
  const std::size_t dot = fileName.rfind(u'.');
  // A dot counts only when no path separator follows it: "a.b/c" has no extension. A trailing dot,
  // as in "name.", does count.
  return dot != StringView::npos && fileName.find_first_of(u"/\\", dot) == StringView::npos;
}

bool IsMessageFileName(StringView fileName)
{
  return FileHasExtIn(fileName, {u".msg", u".eml", u".emlx", u".mim"});
}

// Parts whose data is kept even when attachments are not needed: what the
// message view shows inline, and an S/MIME container, which the request reads
// in place of its message.
bool KeepsDataWithoutAttachments(const TMpAttachmentBody& body)
{
  // The S/MIME container is also known by its file name, which covers one sent under another type.
  const String type = AsciiLower(Trim(body.ContentType()));
  return SameTextAscii(body.ContentDisposition, u"inline") || type.starts_with(u"image/") || type == u"text/html" ||
         type == u"message/disposition-notification" || type == u"application/pkcs7-mime" ||
         type == u"application/x-pkcs7-mime" || SameTextAscii(TrimRight(body.FileName()), u"smime.p7m");
}

// The name of an unnamed text part, made of its type: "plain.txt",
// "rfc822-headers.txt", "diff.txt" for text/x-diff.
String TextTypeFileName(StringView contentType)
{
  const String type = AsciiLower(Trim(contentType));
  // Without a slash, find answers npos and adding 1 wraps to 0, so the whole type is taken as the
  // subtype. For "text/x-diff" the slash is at 4, the rest is "x-diff", and "diff" remains. The
  // bound by size keeps "text/" valid; its subtype is empty and the name starts with "text".
  StringView subtype = StringView(type).substr(std::min(type.find(u'/') + 1, type.size()));
  if (subtype.starts_with(u"x-")) subtype.remove_prefix(2);
  const StringView extension = DefaultExtension(type);
  return String(subtype.empty() ? StringView(u"text") : subtype) +
         String(extension.empty() ? StringView(u".txt") : extension);
}

String JoinLinesCrLf(const TStringList& lines)
{
  String text;
  for (const String& line : lines) text.append(line).append(u"\r\n");
  return text;
}

bool IsNumberLine(std::string_view line)
{
  const std::size_t first = line.find_first_not_of(" \t");
  // Blanks around the digits are allowed, as in " 123 ", but a line that is empty or only blank is
  // no number.
  if (first == std::string_view::npos) return false;
  const std::size_t last = line.find_last_not_of(" \t");
  return std::all_of(line.begin() + static_cast<std::ptrdiff_t>(first),
                     line.begin() + static_cast<std::ptrdiff_t>(last) + 1, [](char c) { return c >= '0' && c <= '9'; });
}

bool StartsWithCaseless(std::string_view line, std::string_view prefix)
{
  return line.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), line.begin(), [](char a, char b) {
           // Through unsigned char, so that a byte of 0x80 or more does not turn into a negative
           // value first.
           return AsciiLowerChar(static_cast<unsigned char>(a)) == AsciiLowerChar(static_cast<unsigned char>(b));
         });
}

// ---------------------------------------------------------------------------
// Recipients

class TSmartMailRecipient : public IMailRecipient {
public:
  // anchor keeps the message that holds the item alive.
  TSmartMailRecipient(std::shared_ptr<void> anchor, const TMpEmailAddressItem& item)
      : FAnchor(std::move(anchor)), FEMail(item)
  {
  }
  String Caption() const override
  {
    const String& name = FEMail.Name();
    const String& address = FEMail.Email();
    // The address alone is shown when there is no name or the name merely repeats it; a name
    // without an address is shown without brackets.
    if (name.empty() || name == address) return address;
    const String norm = TMpEmailAddressItem::GetNormName(name);
    return address.empty() ? norm : norm + u" <" + address + u">";
  }
  String Name() const override { return FEMail.Name(); }
  String EMail() const override { return FEMail.Email(); }
  TMailAddressType EMailType() const override { return matSMTP; }

private:
  std::shared_ptr<void> FAnchor;
  // A reference to the item inside the message, not a copy: it is valid only because FAnchor holds
  // the owner.
  const TMpEmailAddressItem& FEMail;
};

// The common name of one piece of an Exchange (X.500) address: the value of
// its first "CN" element; empty when that is empty or missing.
String CommonNameOf(StringView piece)
{
  // Elements are cut at slashes and split at their first equals sign. In "/O=Org/CN=Smith" the
  // empty element before the first slash has none and is passed over, "O" does not match, and
  // "Smith" is the result.
  std::size_t from = 0;
  while (from < piece.size()) {
    std::size_t slash = piece.find(u'/', from);
    if (slash == StringView::npos) slash = piece.size();
    const StringView element = piece.substr(from, slash - from);
    const std::size_t equals = element.find(u'=');
    if (equals != StringView::npos && SameTextAscii(Trim(element.substr(0, equals)), u"CN"))
      return String(Trim(element.substr(equals + 1)));
    from = slash + 1;
  }
  return {};
}

// The common names of the pieces of a full address cut at quotes, commas and angle brackets.
TStringList ExchangeCommonNames(StringView fullAddress)
{
  TStringList names;
  std::size_t start = 0;
  while (start < fullAddress.size()) {
    std::size_t end = fullAddress.find_first_of(u"\",<>", start);
    if (end == StringView::npos) end = fullAddress.size();
    // Pieces that carry no common name add nothing. From "Smith" in quotes followed by
    // </O=Org/CN=Smith>, the quoted piece gives nothing and the bracketed one gives Smith, so the
    // list has one name.
    if (String name = CommonNameOf(Trim(fullAddress.substr(start, end - start))); !name.empty())
      names.push_back(std::move(name));
    start = end + 1;
  }
  return names;
}

class TSmartMailRecipientList : public TCustomMailRecipientList {
public:
  // Exchange addresses of the list are replaced by their common names, in the
  // parsed message's own list.
  TSmartMailRecipientList(std::shared_ptr<void> anchor, TMpEmailAddressList& list)
      : FAnchor(std::move(anchor)), FList(list)
  {
    // The index moves only past entries that stay: after Delete the next entry stands at the same
    // index. The full address is copied beforehand because the list changes while its names are
    // added. An entry that yields no name is removed without a replacement.
    for (int i = 0; i < FList.Count();) {
      const String full = FList.GetItem(i).FullAddress();
      if (PosTextFrom(u"CN=", full, 0) == String::npos) {
        ++i;
        continue;
      }
      for (const String& name : ExchangeCommonNames(full)) FList.Add(name);
      FList.Delete(i);
    }
  }
  IMailRecipientPtr GetRecipient(int index) const override
  {
    return std::make_shared<TSmartMailRecipient>(FAnchor, FList.GetItem(index));
  }
  int Count() const override { return FList.Count(); }

private:
  std::shared_ptr<void> FAnchor;
  TMpEmailAddressList& FList;
};

}  // namespace

// ---------------------------------------------------------------------------
// Attachments

// One attachment part with its kept data. It is the controller of a message
// another reader makes of it.
class TSmartMailAttach : public IMailAttach, public IMailAttach2, public TMailController {
public:
  TSmartMailAttach(TMailController& owner, TMpMessageBody& body, String name, String contentID, TStreamPtr stream)
      : FOwner(owner), FBody(body), FName(std::move(name)), FContentID(std::move(contentID)), FStream(std::move(stream))
  {
    // Sizes are reported in 32 bits, so larger data is shown as UINT32_MAX rather than as a
    // wrapped number. A part whose data was not kept has size 0.
    if (FStream) FSize = static_cast<std::uint32_t>(std::min<std::int64_t>(FStream->Size(), UINT32_MAX));
  }

  // Whatever is made from this attachment holds on to the owner's anchor, and thereby to the whole
  // message in which the attachment lives.
  std::shared_ptr<void> Anchor() override { return FOwner.Anchor(); }

  String FileName() const override
  {
    // Made on the first call and kept. A name with an extension stays as it is, and one without
    // gets the default extension of its content type. An unnamed text part is named after its
    // type, and any other unnamed part has just the extension for a name.
    if (FFileName.empty()) {
      FFileName = TrimRight(FName);
      if (FFileName.empty() && AsciiLower(Trim(FBody.ContentType())).starts_with(u"text/")) {
        FFileName = TextTypeFileName(FBody.ContentType());
      } else if (!HasExtension(FFileName)) {
        FFileName += DefaultExtension(FBody.ContentType());
      }
    }
    return FFileName;
  }
  TStream* Content() override
  {
    // All callers share this one stream and its position, so it is rewound for each of them. The
    // attachment keeps ownership; null means that the data was not kept.
    if (FStream) FStream->SetPosition(0);
    return FStream.get();
  }
  String ContentID() const override { return FContentID; }
  String ContentType() const override { return FBody.ContentType(); }
  String ContentDisposition() const override { return FBody.ContentDisposition; }
  String ContentLocation() const override
  {
    for (const String& field : FBody.ExtraFields) {
      // Only the first colon separates name and value, so a value with colons of its own comes out
      // whole.
      const std::size_t colon = field.find(u':');
      if (colon != String::npos && SameTextAscii(Trim(StringView(field).substr(0, colon)), u"Content-Location"))
        return String(Trim(StringView(field).substr(colon + 1)));
    }
    return {};
  }
  IMailMessagePtr AsMailMessage() override;
  std::uint32_t Size() const override { return FSize; }

private:
  IMailMessagePtr ReadMessage();

  TMailController& FOwner;
  TMpMessageBody& FBody;
  String FName;
  String FContentID;
  TStreamPtr FStream;
  std::uint32_t FSize = 0;
  mutable String FFileName;
  bool FMsgRead = false;
  IMailMessagePtr FMsg;                      // read by the stream message reader
  std::unique_ptr<IMailMessage> FOwnedMsg;  // made by another reader, owned here
};

IMailMessagePtr TSmartMailAttach::AsMailMessage()
{
  if (!FMsgRead) {
    // Set before reading, so that an attachment which is no message, or whose reading throws, is
    // not tried again on the next call.
    FMsgRead = true;
    FMsg = ReadMessage();
  }
  return FOwnedMsg ? Share(FOwnedMsg.get()) : FMsg;
}

// There are two ways to a result. A message file goes to the request, whose message is returned
// and ends up in FMsg. Anything else is offered to the other readers, whose message is stored in
// FOwnedMsg while null is returned; AsMailMessage therefore looks at FOwnedMsg first.
IMailMessagePtr TSmartMailAttach::ReadMessage()
{
  const int depth = FBody.Owner().Depth + 1;
  // The attached message lies one level below the message that owns this part; the limit ends the
  // descent through messages nested in each other.
  if (!FStream || depth > kMaxMimeNesting) return nullptr;
  FStream->SetPosition(0);
  const String name = FileName();
  const String type(Trim(FBody.ContentType()));
  // What the part's readers meet goes to the request that holds the part.
  const auto request = std::static_pointer_cast<IFileMailMsg>(FOwner.QueryInterface(typeid(IFileMailMsg)));
  // Outside a request the readers still need a place for their reports, so they get diagnostics of
  // their own, which last for this call.
  const auto diagnostics = request ? request->Diagnostics() : std::make_shared<TReadDiagnostics>();
  // The path grows by one name per level: attachment "b.msg" in source "a.eml" is reported as
  // "a.eml/b.msg".
  const String path = request && !request->Source().empty() ? request->Source() + u"/" + name : name;
  if (IsMessageFileName(name) || SameTextAscii(type, u"application/outlook") || SameTextAscii(type, u"message/rfc822")) {
    // Messages are read by requests: outside one, an attached message stays an attachment.
    return request ? request->ReadAttachedMessage(*FStream, depth, path) : nullptr;
  }
  // Declared outside the try block so that it is still in force when the handler reports the
  // error.
  const TReadDiagnosticsScope scope(*diagnostics, path);
  try {
    FOwnedMsg = TFileMailMsgRequest::GetExtMessage(*this, name, FStream.get());
  } catch (const std::exception& e) {
    ReportReadError(e);
    FOwnedMsg.reset();  // an attachment another reader cannot read is no message
  }
  return nullptr;
}

class TSmartMailAttachList : public IMailAttachList {
public:
  explicit TSmartMailAttachList(TMailController& owner) : FOwner(owner) {}
  void Add(TMpAttachmentBody& body, TStreamPtr stream)
  {
    FAttaches.push_back(std::make_unique<TSmartMailAttach>(FOwner, body, body.FileName(), body.ContentID,
                                                           std::move(stream)));
  }
  void Insert(int index, TMpTextBody& body, TStreamPtr stream)
  {
    FAttaches.insert(FAttaches.begin() + index,
                     std::make_unique<TSmartMailAttach>(FOwner, body, body.FileName, String(), std::move(stream)));
  }
  IMailAttachPtr GetAttach(int index) const override
  {
    // An index out of range, a negative one included, makes at() throw. The attachment itself
    // remains owned by the list.
    return FOwner.Share<IMailAttach>(FAttaches.at(static_cast<std::size_t>(index)).get());
  }
  int Count() const override { return static_cast<int>(FAttaches.size()); }

private:
  TMailController& FOwner;
  // Held by pointer, so that an insertion moves only the pointers and attachments already handed
  // out keep their addresses.
  std::vector<std::unique_ptr<TSmartMailAttach>> FAttaches;
};

// ---------------------------------------------------------------------------
// TSmartMailMessage

TSmartMailMessage::TSmartMailMessage(TMailController& controller)
    : TAggregatedObject(controller), FAttaches(std::make_unique<TSmartMailAttachList>(controller))
{
  // The handlers are in place from the start, keeping all attachment data, so that a message
  // filled by other means than the stream constructor is captured too.
  InstallCapture(true);
}

TSmartMailMessage::TSmartMailMessage(TMailController& controller, TStream& stream, bool attachNeeded,
                                     int nestingDepth, bool emlx)
    : TSmartMailMessage(controller)
{
  // Replaces the handlers set by the delegated constructor. The order matters: handlers and
  // nesting depth must be set and the EMLX framing removed before the parser gets the lines, and
  // the text parts can be sorted out only after it has read them.
  InstallCapture(attachNeeded);
  TMailStringList lines;
  lines.LoadFromStream(stream);
  if (emlx) RemoveEmlxFraming(lines.Lines());
  FMsg.SetNestingDepth(nestingDepth);
  FMsg.SetMessageSource(lines.Lines());
  ListOtherTextParts();
}

// Defined here because destroying FAttaches needs the complete type of the attachment list.
TSmartMailMessage::~TSmartMailMessage() = default;

// The two handlers work as a pair. The first decides whether a part's data is kept and provides
// the stream; the second, called with the decoded data, lists the part. FAddBody and
// FPendingStream carry the decision from one to the other. Both capture this, so the message must
// stay at its address.
void TSmartMailMessage::InstallCapture(bool attachNeeded)
{
  FMsg.OnSaveAttachment = [this, attachNeeded](TMpMailMessage&, TMpAttachmentBody& body, String&, TStreamPtr& stream,
                                               bool& handled) {
    handled = true;
    FAddBody = attachNeeded || KeepsDataWithoutAttachments(body);
    if (!FAddBody) {
      // Listed at once without data, so the attachment still shows with its name and type.
      // FAddBody stays false, and the second handler passes it over.
      FAttaches->Add(body, nullptr);
      return;
    }
    // The parser decodes straight into the stream that is kept, so large data
    // goes to disk without passing through memory.
    if (body.EncodedSize > kMaxMemoryAttachment) {
      stream = std::make_shared<TTemporaryFileStream>();
    } else {
      stream = std::make_shared<TMemoryStream>();
    }
    FPendingStream = stream;
  };
  FMsg.OnDataAdded = [this](TMpMailMessage&, TMpMessageBody& body, TStream& data) {
    if (const auto* text = dynamic_cast<const TMpTextBody*>(&body)) {
      TTextPartData& part = FTextParts[text];
      // The position is the number of attachments listed before this text, which is where
      // ListOtherTextParts inserts it. Data that arrives for the same part later is appended and
      // keeps the first position.
      if (!part.Data) part = {std::make_shared<TMemoryStream>(), FAttaches->Count()};
      data.SetPosition(0);
      part.Data->WriteBytes(data.ReadRest());
      return;
    }
    auto* attachment = dynamic_cast<TMpAttachmentBody*>(&body);
    // Only the stream handed out by the first handler is accepted, recognised by its address;
    // clearing the flag afterwards lists it just once.
    if (!FAddBody || !attachment || &data != FPendingStream.get()) return;
    FAddBody = false;
    // Disposition notifications are decoded for the view but never listed.
    if (SameTextAscii(Trim(body.ContentType()), u"message/disposition-notification")) return;
    FAttaches->Add(*attachment, std::move(FPendingStream));
  };
}

void TSmartMailMessage::ListOtherTextParts()
{
  const TMpTextBody* text = FMsg.Text();
  const TMpTextBody* html = FMsg.Html();
  const TMpTextList bodies = FMsg.TextBodies();
  // From the last, so that the positions of earlier parts stay right.
  for (auto it = bodies.rbegin(); it != bodies.rend(); ++it) {
    const auto found = FTextParts.find(*it);
    if (*it == text || *it == html || found == FTextParts.end()) continue;
    // Take text A, file X, text B: A has position 0, B has 1, and the list holds X. Inserting B at
    // 1 and then A at 0 gives A, X, B; the other way round, A would push X to 1 and B would land
    // before it.
    FAttaches->Insert(found->second.Position, **it, std::move(found->second.Data));
  }
  // The bytes of the plain and HTML bodies are dropped here, since the parser holds their text.
  FTextParts.clear();
}

IMailRecipientPtr TSmartMailMessage::Sender()
{
  FixSenderAddress(FMsg);
  return std::make_shared<TSmartMailRecipient>(Controller().Anchor(), FMsg.From);
}

String TSmartMailMessage::SenderIP()
{
  return FindSenderIP(FMsg);
}

String TSmartMailMessage::Subject()
{
  return FMsg.Subject;
}

IMailRecipientListPtr TSmartMailMessage::Recipients(TMailRecipientType rType)
{
  TMpEmailAddressList* list = rType == mrtTo ? &FMsg.ToList : rType == mrtCC ? &FMsg.CCList
                              : rType == mrtBCC ? &FMsg.BCCList : nullptr;
  // Types other than To, CC and BCC have no list and answer null. Making the list object already
  // replaces the Exchange entries in the message.
  if (!list) return nullptr;
  return std::make_shared<TSmartMailRecipientList>(Controller().Anchor(), *list);
}

String TSmartMailMessage::Body(TMailBodyType bType)
{
  if (bType == mbtRTF) return FRTFBody;
  if (bType == mbtHTML) {
    const String* html = HTMLBody();
    return html ? *html : String();
  }
  const TMpTextBody* text = bType == mbtText ? FMsg.Text() : nullptr;
  return text ? text->Text() : String();
}

const TStringList* TSmartMailMessage::BodyStrings(TMailBodyType bType)
{
  std::optional<TStringList>& lines = bType == mbtHTML ? FHTMLLines : FTextLines;
  if (!lines) {
    const String* html = bType == mbtHTML ? HTMLBody() : nullptr;
    const TMpTextBody* text = bType == mbtText ? FMsg.Text() : nullptr;
    // A missing body is not remembered, so it is looked for again on the next call. Lines once
    // split are kept, and the pointer returned leads into this object.
    if (!html && !text) return nullptr;
    lines = SplitLines(html ? *html : text->Text());
  }
  return &*lines;
}

TDateTime TSmartMailMessage::Date(TMailDateType dType)
{
  return dType == mdClientSubmit ? FMsg.Date : 0;
}

String TSmartMailMessage::Headers()
{
  return JoinLinesCrLf(FMsg.HeaderSource());
}

IMailAttachListPtr TSmartMailMessage::Attaches()
{
  return Controller().Share<IMailAttachList>(FAttaches.get());
}

std::unique_ptr<TStream> TSmartMailMessage::RawStream()
{
  const String* html = HTMLBody();
  if (!html || html->empty()) return nullptr;
  // The non-ASCII characters were escaped when the body was chosen, so these bytes are plain
  // ASCII. Without HTML, or with an empty one, there is no stream.
  return std::make_unique<TMemoryStream>(StringToUtf8(*html));
}

const String* TSmartMailMessage::HTMLBody()
{
  // A flag of its own is needed because having no HTML body is also a result, which an empty
  // optional could not tell from not having looked yet.
  if (!FHTMLChosen) {
    FHTMLChosen = true;
    FHTMLBody = ChooseHTMLBody();
  }
  return FHTMLBody ? &*FHTMLBody : nullptr;
}

std::optional<String> TSmartMailMessage::ChooseHTMLBody()
{
  if (const TMpTextBody* html = FMsg.Html()) return EscapeNonAscii(html->Text());
  if (const TMpTextBody* text = FMsg.Text()) {
    // A plain body decides the matter: it serves as HTML if it contains this tag, and otherwise
    // there is none, even when HTML files are attached. Attachments are looked at only when the
    // message has neither body.
    if (text->Text().find(u"<x-html>") == String::npos) return std::nullopt;
    return EscapeNonAscii(text->Text());
  }
  for (const IMailAttachPtr& attach : *FAttaches) {
    if (!SameTextAscii(Trim(attach->ContentType()), u"text/html")) continue;
    TStream* content = attach->Content();
    // The first HTML attachment is the only candidate. KeepsDataWithoutAttachments retains this
    // type, so its content is available even if attachments were not asked for.
    if (!content) return std::nullopt;
    String html = EscapeNonAscii(DetectAndDecodeText(content->ReadRest()));
    EndLinesWithCrLf(html);
    return html;
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// The attachment list told from the part structure

namespace {

// Walks the parts as TMpMailMessage reads them and applies the listing rules
// of TSmartMailMessage: every attachment or image part with data (a
// disposition notification excepted), and every text part with data that is
// neither the plain nor the HTML body.
class TAttachmentScan {
public:
  // No value means that the structure does not settle the question and the message has to be read
  // in full.
  std::optional<bool> Run(TLineSpan lines);

private:
  struct TTextPart {
    String Type;
    bool HasData = false;
  };

  // False when the multipart makes no part.
  bool ScanMultipart(TLineSpan lines, StringView type, StringView boundary, int depth);
  void ScanPart(TLineSpan headerLines, TLineSpan data, StringView parentType, int depth);
  void AddAttachment(StringView type, TLineSpan headerLines, TLineSpan data);
  bool ListsTexts() const;

  std::vector<TTextPart> FTexts;
  // Bodies at the top level; the only one may be the plain body whatever its type.
  int FTopBodies = 0;
  // Set anew by each top-level body, so it means something only while FTopBodies is 1.
  bool FOnlyTopIsText = false;
  bool FListed = false;
  // Outranks FListed: once set, Run gives no answer.
  bool FUnsure = false;
};

// The fields of header lines, for their raw values (the list refers to its lines).
struct TPartHeader {
  explicit TPartHeader(TLineSpan lines) : Lines(ToHeaderForm(lines)), List(String(), 76, cmNone) { List.Parse(0, Lines); }
  // Must stand before List: members are built in this order and destroyed in reverse, so the lines
  // exist for as long as the list that refers to them.
  TStringList Lines;
  TMpMailHeaderFieldList List;
};

bool IsSmimeType(StringView lowerType)
{
  return lowerType == u"application/pkcs7-mime" || lowerType == u"application/x-pkcs7-mime";
}

// A part that names a ".p7m" file anywhere in its header may be the S/MIME
// container the view replaces by its content.
bool MentionsP7m(TLineSpan headerLines)
{
  return std::any_of(headerLines.begin(), headerLines.end(), [](std::string_view line) {
    return PosTextFrom(u".p7m", AnsiToString(line), 0) != String::npos;
  });
}

std::optional<bool> TAttachmentScan::Run(TLineSpan lines)
{
  const std::size_t headerEnd = HeaderLength(lines);
  TPartHeader header(lines.first(headerEnd));
  TMpMailHeaderFieldList& list = header.List;
  const String typeField = list.GetFieldValue(u"Content-Type");
  const String type = list.GetFieldValueItem(typeField, {});
  // A multipart in which no delimiter opens a part falls through and is judged as a single part.
  if (AsciiLower(type).starts_with(u"multipart/") && ScanMultipart(lines, type, BoundaryParameter(list, typeField), 0)) {
    if (FUnsure) return std::nullopt;
    return FListed || ListsTexts();
  }
  // One part: its data follows the header, and only a part read as an
  // attachment can be listed (a lone text is the body).
  if (headerEnd >= lines.size()) return false;
  // The blank line that ends the header is not data. When the header ends without one, the data
  // begins right at that line.
  const TLineSpan data = lines.subspan(lines[headerEnd].empty() ? headerEnd + 1 : headerEnd);
  RawByteString name;
  // A uuencoded file within the data cannot be judged from the headers, so the question is left
  // open.
  if (std::any_of(data.begin(), data.end(), [&](std::string_view line) { return IsUUBeginLine(line, name); })) {
    return std::nullopt;
  }
  const String lower = AsciiLower(type);
  const bool attachment = SameTextAscii(MainFieldValue(list, u"Content-Disposition"), u"attachment") ||
                          lower.starts_with(u"application/") || lower.starts_with(u"message/") ||
                          lower.starts_with(u"audio/") || lower.starts_with(u"video/");
  if (!attachment) return false;
  AddAttachment(Trim(lower), lines.first(headerEnd), data);
  if (FUnsure) return std::nullopt;
  return FListed;
}

bool TAttachmentScan::ScanMultipart(TLineSpan lines, StringView type, StringView boundary, int depth)
{
  if (boundary.empty()) return false;
  const RawByteString delimiter = "--" + HeaderTextToBytes(boundary);
  const std::size_t count = lines.size();
  bool produced = false;
  bool open = false;
  std::size_t headerStart = 0, headerEnd = 0, dataStart = 0;
  const auto scanOpenPart = [&](TLineSpan data) {
    if (open) ScanPart(lines.subspan(headerStart, headerEnd - headerStart), data, type, depth);
  };
  for (std::size_t j = 0; j < count; ++j) {
    const TDelimiterKind kind = DelimiterKind(lines[j], delimiter);
    if (kind == dkNone) continue;
    // Ends the part before this delimiter. Text ahead of the first delimiter belongs to no part,
    // as none is open yet, and text after the closing one is never reached.
    scanOpenPart(lines.subspan(dataStart, j - dataStart));
    open = false;
    if (kind == dkClosing) return produced;
    headerStart = j + 1;
    headerEnd = headerStart;
    if (headerEnd < count && IsHeaderStartLine(lines[headerEnd])) {
      // Stops at a delimiter as well as at a blank line, so that a part with a header and no blank
      // line does not swallow the next part.
      while (headerEnd < count && !lines[headerEnd].empty() && DelimiterKind(lines[headerEnd], delimiter) == dkNone) {
        ++headerEnd;
      }
    }
    dataStart = headerEnd < count && lines[headerEnd].empty() ? headerEnd + 1 : headerEnd;
    produced = true;
    open = true;
    // The loop's increment lands on the first data line, so a delimiter standing right there is
    // still seen and the part is empty.
    j = dataStart - 1;
  }
  // Without a closing delimiter the last part runs to the end of the lines.
  scanOpenPart(lines.subspan(dataStart));
  return produced;
}

void TAttachmentScan::ScanPart(TLineSpan headerLines, TLineSpan data, StringView parentType, int depth)
{
  TPartHeader header(headerLines);
  TMpMailHeaderFieldList& list = header.List;
  const String typeField = list.GetFieldValue(u"Content-Type");
  String bodyType = MainFieldValue(list, u"Content-Type");
  String type = AsciiLower(Trim(bodyType));
  // A part without a type is plain text, in a digest an attached message.
  if (type.empty()) {
    type = SameTextAscii(Trim(parentType), u"multipart/digest") ? u"message/rfc822" : u"text/plain";
    bodyType = type;
  }
  const bool attachment = AsciiLower(MainFieldValue(list, u"Content-Disposition")) == u"attachment";
  const TMpPartKind kind = PartKind(type, attachment);
  if (depth == 0) {
    // Counts containers too: a nested multipart is one body at the top level, whatever it holds.
    ++FTopBodies;
    FOnlyTopIsText = kind == pkText && !SameTextAscii(bodyType, u"text/html");
  }
  switch (kind) {
    case pkMultipart:
      // Its data ends before the line break that precedes the next delimiter.
      if (!data.empty() && data.back().empty()) data = data.first(data.size() - 1);
      // An empty multipart, or one beyond the nesting limit, adds nothing to the answer. One that
      // has data but yields no part makes it uncertain instead.
      if (data.empty() || depth + 1 > kMaxMimeNesting) return;
      if (!ScanMultipart(data, bodyType, BoundaryParameter(list, typeField), depth + 1)) FUnsure = true;
      return;
    case pkImage:
    case pkAttachment: AddAttachment(type, headerLines, data); return;
    case pkText: FTexts.push_back({bodyType, !data.empty()}); return;
  }
}

// The type must come trimmed and in lower case, as it is compared exactly. A possible S/MIME
// container is tested first and makes the answer uncertain even when it has no data.
void TAttachmentScan::AddAttachment(StringView type, TLineSpan headerLines, TLineSpan data)
{
  if (IsSmimeType(type) || MentionsP7m(headerLines)) {
    FUnsure = true;
  } else if (!data.empty() && type != u"message/disposition-notification") {
    FListed = true;
  }
}

bool TAttachmentScan::ListsTexts() const
{
  const auto firstOf = [this](StringView type) -> const TTextPart* {
    const auto found = std::find_if(FTexts.begin(), FTexts.end(),
                                    [&](const TTextPart& part) { return SameTextAscii(part.Type, type); });
    return found == FTexts.end() ? nullptr : &*found;
  };
  const TTextPart* text = firstOf(u"text/plain");
  // A message whose single top-level body is, say, text/x-diff shows that part as its plain body,
  // so it is not listed. FTexts cannot be empty here, since that one body was recorded as a text.
  if (!text && FTopBodies == 1 && FOnlyTopIsText) text = &FTexts.front();
  const TTextPart* html = firstOf(u"text/html");
  // Compared by address, not by type: a second text/plain part with data is listed although the
  // first one is the body.
  return std::any_of(FTexts.begin(), FTexts.end(),
                     [&](const TTextPart& part) { return part.HasData && &part != text && &part != html; });
}

}  // namespace

std::optional<bool> ListsAttachmentsByStructure(TLineSpan lines)
{
  // A fresh scan for each call, because its counters and flags only accumulate.
  return TAttachmentScan().Run(lines);
}

void RemoveEmlxFraming(TRawLines& lines)
{
  // The blank lines at the end are skipped just to find the property list; when there is none they
  // stay in the message.
  std::size_t last = lines.size();
  while (last > 0 && lines[last - 1].empty()) --last;
  if (last > 0 && StartsWithCaseless(lines[last - 1], "</plist>")) {
    std::size_t k = last - 1;
    while (k > 0 && !StartsWithCaseless(lines[k], "<plist ")) --k;
    // Kept: everything before the XML declaration and document type lines.
    if (k >= 2 && StartsWithCaseless(lines[k], "<plist ")) lines.resize(k - 2);
  }
  // Tested apart from the property list, so the leading number line goes even when the list is
  // missing.
  if (!lines.empty() && IsNumberLine(lines.front())) lines.erase(lines.begin());
}

bool IsEmlxFileName(StringView fileName)
{
  return GetFileExtLower(fileName) == u"emlx";
}

}  // namespace qvx
