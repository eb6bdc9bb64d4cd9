/*
 * Presents a decoded MIME or S/MIME container through the mail message interface. The constructor
 * does the decoding at once: it takes opaque signed-data apart layer by layer and leaves the parts
 * in FMime, from which Body and Attaches later serve themselves on demand. Sender and recipients
 * are asked of FOwnerMsg at call time, while date, subject and headers are copied from it during
 * construction. Encrypted data is recognised by its object identifier and not decrypted; fixed
 * notices then stand in for the text and HTML bodies.
 */
#include "Converter/Mail/MimeFileMsg.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/objects.h>

#include <climits>
#include <memory>

#include "Common/xCodePage.h"
#include "Common/xUnicode.h"
#include "Converter/Mail/FileMailMsg.h"
#include "Converter/Mail/SmartMailMessage.h"

namespace qvx {

namespace {

// 1.2.840.113549.1.7 (pkcs-7) and 1.2.840.113549.1.9.16.1 (id-ct), DER-encoded.
constexpr std::string_view kPkcs7Arc("\x2A\x86\x48\x86\xF7\x0D\x01\x07", 8);
constexpr std::string_view kContentTypeArc("\x2A\x86\x48\x86\xF7\x0D\x01\x09\x10\x01", 10);

// The object identifier that opens a ContentInfo (SEQUENCE { OID, ... }), in
// definite or indefinite length form; empty when the data does not begin so.
std::string_view ContentTypeOid(std::string_view data)
{
  // The cast matters where char is signed: a byte such as 0x82 would be negative there and fail
  // the length tests below.
  auto byteAt = [&](std::size_t pos) { return static_cast<unsigned char>(data[pos]); };
  if (data.size() < 2 || byteAt(0) != 0x30) return {};
  std::size_t pos = 2;
  // 0x82 says that two length bytes follow, so the identifier's tag is at 2 + 2 = 4. A short
  // length, or 0x80 for the indefinite form, leaves it at 2. The length itself is not compared
  // with the data's size, which lets the first bytes of a container be tested alone.
  if (const unsigned char length = byteAt(1); length > 0x84) {
    return {};
  } else if (length > 0x80) {
    pos += length & 0x7F;
  }
  if (pos + 2 > data.size() || byteAt(pos) != 0x06) return {};
  const std::size_t oidLength = byteAt(pos + 1);
  if (oidLength >= 0x80 || pos + 2 + oidLength > data.size()) return {};
  return data.substr(pos + 2, oidLength);
}

bool IsPkcs7MimeType(std::string_view contentType)
{
  return contentType == "application/pkcs7-mime" || contentType == "application/x-pkcs7-mime";
}

// Opaque signing wraps a whole MIME entity, which may be signed again.
constexpr int kMaxSignedDepth = 4;

// Frees the BIO but not the bytes it reads, which stay with the caller of BIO_new_mem_buf.
struct BioCloser {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct CmsCloser {
  void operator()(CMS_ContentInfo* cms) const { CMS_ContentInfo_free(cms); }
};

// The content a CMS signed-data holds (opaque signing), read without checking
// the signature; false when the data is no signed-data or holds no content.
bool ReadSignedContent(std::string_view data, RawByteString& content)
{
  // BIO_new_mem_buf takes its length as an int, so a larger size would not survive the cast.
  if (data.empty() || data.size() > INT_MAX) return false;
  const std::unique_ptr<BIO, BioCloser> in(BIO_new_mem_buf(data.data(), static_cast<int>(data.size())));
  const std::unique_ptr<CMS_ContentInfo, CmsCloser> cms(in ? d2i_CMS_bio(in.get(), nullptr) : nullptr);
  ASN1_OCTET_STRING* const* octets = nullptr;
  // The pointer leads into cms and is not owned here, so the bytes are copied out before cms is
  // freed. A detached signature has no content and leaves *octets null.
  if (cms && OBJ_obj2nid(CMS_get0_type(cms.get())) == NID_pkcs7_signed) octets = CMS_get0_content(cms.get());
  // A failed parse leaves entries in the thread's OpenSSL error queue, where a later, unrelated
  // call would find them.
  ERR_clear_error();
  if (!octets || !*octets) return false;
  content.assign(reinterpret_cast<const char*>(ASN1_STRING_get0_data(*octets)),
                 static_cast<std::size_t>(ASN1_STRING_length(*octets)));
  return true;
}

// The part's bytes in its charset; without one (or "us-ascii" over 8-bit
// data) as 8-bit text of no declared charset.
String PartText(const TPartInfo& part)
{
  const int codePage = CharsetToCodePage(std::string_view(part.PCharset));
  const RawByteString& data = part.PartStream->Data();
  return codePage == 0 || codePage == CP_USASCII ? AnsiToString(data) : DecodeText(data, codePage);
}

// One decoded part as an attachment. FInfo refers to the part inside the message's decoder, so the
// anchor must be held as long as this object.
class TMimeAttachment : public IMailAttach {
public:
  // anchor keeps the message that holds the part alive.
  TMimeAttachment(std::shared_ptr<void> anchor, const TPartInfo& info) : FAnchor(std::move(anchor)), FInfo(info) {}

  String FileName() const override { return FInfo.PFileName; }
  TStream* Content() override
  {
    // Callers share the part's own stream, so it is rewound on each call; a second call also moves
    // the position under an earlier caller.
    FInfo.PartStream->SetPosition(0);
    return FInfo.PartStream.get();
  }
  String ContentID() const override { return AsciiToString(FInfo.PContentId); }
  String ContentType() const override { return AsciiToString(FInfo.PContentType); }
  String ContentDisposition() const override { return AsciiToString(FInfo.PDisposition); }
  String ContentLocation() const override { return {}; }
  IMailMessagePtr AsMailMessage() override { return nullptr; }

private:
  std::shared_ptr<void> FAnchor;
  const TPartInfo& FInfo;
};

}  // namespace

// Maps attachment numbers to part numbers, chosen once in the constructor. With a plain body as
// part 0 and a file with a disposition as part 1, FList is {1} and GetAttach(0) gives part 1. The
// decoder must not decode anew while the list is in use.
class TMimeAttachmentList : public IMailAttachList {
public:
  TMimeAttachmentList(TMailController& owner, const TMimeDecodeEx& mime) : FOwner(owner), FMime(mime)
  {
    for (int i = 0; i < FMime.DecParts(); ++i) {
      const TPartInfo& part = FMime.PartInfos()[static_cast<std::size_t>(i)];
      if (!part.PDisposition.empty() || !part.PContentId.empty()) FList.push_back(i);
    }
  }
  IMailAttachPtr GetAttach(int index) const override
  {
    if (index < 0 || index >= Count()) throw EListError(u"Argument out of range (" + IntToStr(index) + u")");
    const TPartInfo& part = FMime.PartInfos()[static_cast<std::size_t>(FList[static_cast<std::size_t>(index)])];
    return std::make_shared<TMimeAttachment>(FOwner.Anchor(), part);
  }
  int Count() const override { return static_cast<int>(FList.size()); }

private:
  TMailController& FOwner;
  const TMimeDecodeEx& FMime;
  std::vector<int> FList;  // indexes of the decoded parts
};

bool IsEnvelopedCms(std::string_view data)
{
  // Nine bytes must match for the first type, the eight of the arc and 03. starts_with is tested
  // first because substr throws when its start lies past the end.
  const std::string_view oid = ContentTypeOid(data);
  return (oid.starts_with(kPkcs7Arc) && oid.substr(kPkcs7Arc.size()) == "\x03") ||
         (oid.starts_with(kContentTypeArc) && oid.substr(kContentTypeArc.size()) == "\x17");
}

bool IsCmsContentInfo(std::string_view data)
{
  const std::string_view oid = ContentTypeOid(data);
  return oid.size() > kPkcs7Arc.size() && (oid.starts_with(kPkcs7Arc) || oid.starts_with(kContentTypeArc));
}

TMimeFileMsg::TMimeFileMsg(TMailController& controller, TStream& stream) : TAggregatedObject(controller)
{
  stream.SetPosition(0);
  if (auto* request = dynamic_cast<TFileMailMsgRequest*>(&controller); request && request->EmlMessage()) {
    IMailMessage& carrier = *request->EmlMessage();
    FDate = carrier.Date(mdClientSubmit);
    FHeaders = carrier.Headers();
    FOwnerMsg = &carrier;
    FSubject = carrier.Subject();
  }
  RawByteString signedEntity = DecodeContainer(stream);
  // A carrier's header facts win; the signed entity's header serves only a container read on its
  // own.
  if (!FOwnerMsg && !signedEntity.empty()) UseSignedHeader(std::move(signedEntity));
  // Marked as loaded with no text, so that Body does not answer a request for RTF with the
  // text/plain part.
  FBody[mbtRTF].Loaded = true;
  if (FEncrypted) {
    FBody[mbtText] = {true, u"This message is encrypted"};
    FBody[mbtHTML] = {true, u"<h1 style=\"color:red\">This message is encrypted</h1>"};
  }
}

// Defined here because deleting the two unique_ptr members needs their complete types.
TMimeFileMsg::~TMimeFileMsg() = default;

RawByteString TMimeFileMsg::DecodeContainer(TStream& stream)
{
  // Binary CMS (a DER smime.p7m) is no MIME text: decoding it would only give
  // its bytes as a text part.
  char head[32];
  const std::string_view headBytes(head, stream.Read(head, sizeof head));
  stream.SetPosition(0);
  RawByteString cms, signedEntity;
  if (IsCmsContentInfo(headBytes)) {
    cms = stream.ReadRest();
  } else {
    FMime.DecodeStreamEx(stream);
    cms = CmsPartData();
  }
  // Each turn removes one signature layer and looks for CMS in what it held. An entity signed
  // twice takes two turns. Enveloped data, no further CMS part, unreadable data or the depth limit
  // ends the loop.
  for (int depth = 0; depth < kMaxSignedDepth && !cms.empty() && !IsEnvelopedCms(cms); ++depth) {
    RawByteString content;
    if (!ReadSignedContent(cms, content)) break;
    TMemoryStream inner(content);
    FMime.DecodeStreamEx(inner);
    signedEntity = std::move(content);
    cms = CmsPartData();
  }
  // cms is whatever stopped the loop, so encryption inside a signature is found too; empty data
  // counts as not encrypted.
  FEncrypted = IsEnvelopedCms(cms);
  return signedEntity;
}

void TMimeFileMsg::UseSignedHeader(RawByteString entity)
{
  TMemoryStream content(std::move(entity));
  FSignedMsg = std::make_unique<TSmartMailMessage>(Controller(), content, false);
  FOwnerMsg = FSignedMsg.get();
  FDate = FSignedMsg->Date(mdClientSubmit);
  FHeaders = FSignedMsg->Headers();
  FSubject = FSignedMsg->Subject();
}

RawByteString TMimeFileMsg::CmsPartData() const
{
  for (int i = 0; i < FMime.DecParts(); ++i) {
    const TPartInfo& part = FMime.PartInfos()[static_cast<std::size_t>(i)];
    // The label alone is not enough, the bytes must begin as CMS as well. The result is a copy, so
    // it outlasts the next decoding into FMime.
    if (IsPkcs7MimeType(part.PContentType) && IsCmsContentInfo(part.PartStream->Data())) return part.PartStream->Data();
  }
  return {};
}

IMailRecipientPtr TMimeFileMsg::Sender()
{
  return FOwnerMsg ? FOwnerMsg->Sender() : std::make_shared<TEmptySender>();
}

String TMimeFileMsg::SenderIP()
{
  return FOwnerMsg ? FOwnerMsg->SenderIP() : String();
}

IMailRecipientListPtr TMimeFileMsg::Recipients(TMailRecipientType rType)
{
  // Unlike Sender, which falls back to an empty sender, this gives null without an owner, and
  // callers have to test for it.
  return FOwnerMsg ? FOwnerMsg->Recipients(rType) : nullptr;
}

String TMimeFileMsg::Body(TMailBodyType bType)
{
  TBody& body = FBody[bType];
  if (body.Loaded) return body.Text;
  const std::string_view wanted = bType == mbtHTML ? "text/html" : "text/plain";
  for (int i = 0; i < FMime.DecParts(); ++i) {
    const TPartInfo& part = FMime.PartInfos()[static_cast<std::size_t>(i)];
    if (SameTextAscii(AsciiToString(part.PContentType), AsciiToString(wanted))) {
      body.Text = PartText(part);
      break;
    }
  }
  // Set even when no part matched, so the search is not repeated and the empty text stands.
  body.Loaded = true;
  return body.Text;
}

IMailAttachListPtr TMimeFileMsg::Attaches()
{
  if (!FAttaches) FAttaches = std::make_unique<TMimeAttachmentList>(Controller(), FMime);
  return Controller().Share<IMailAttachList>(FAttaches.get());
}

void RegisterMimeFileMsg()
{
  TFileMailExt::Instance().RegisterProvider(
    u"mime;smime;p7m", [](TMailController& controller, const String&, TStream* stream, bool) {
      QVX_ASSERT(stream, "The MIME container reader needs a stream");
      return std::make_unique<TMimeFileMsg>(controller, *stream);
    });
}

}  // namespace qvx
