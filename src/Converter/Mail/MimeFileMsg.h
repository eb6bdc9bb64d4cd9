#pragma once
// A MIME or S/MIME container (.mime, .smime, .p7m files, and the lone
// smime.p7m attachment of a message) as a message: bodies and attachments
// come from the decoded parts, header facts from the message that carries the
// container, or for a container read on its own from the header of the
// entity it signs. A container holding CMS enveloped-data shows a notice that
// it is encrypted; one holding opaque signed-data shows the MIME entity it
// signs. Signatures are neither checked nor reported as checked.
#include <array>
#include <memory>

#include "Converter/Mail/MailMsgIntf.h"
#include "Converter/Mail/mime/MimeDecode.h"

namespace qvx {

class TMimeAttachmentList;
class TSmartMailMessage;

class TMimeFileMsg : public IMailMessage, public TAggregatedObject {
public:
  // Decodes the whole stream from its start (the stream is needed only here).
  TMimeFileMsg(TMailController& controller, TStream& stream);
  ~TMimeFileMsg() override;
  TMimeFileMsg(const TMimeFileMsg&) = delete;
  TMimeFileMsg& operator=(const TMimeFileMsg&) = delete;

  IMailRecipientPtr Sender() override;
  String SenderIP() override;
  String Subject() override { return FSubject; }
  IMailRecipientListPtr Recipients(TMailRecipientType rType) override;
  // The first text/plain (text/html) part in its charset; the notice when encrypted.
  String Body(TMailBodyType bType) override;
  TDateTime Date(TMailDateType dType) override { return dType == mdClientSubmit ? FDate : 0; }
  String Headers() override { return FHeaders; }
  // The parts with a disposition or a content id.
  IMailAttachListPtr Attaches() override;

  bool IsEncrypted() const { return FEncrypted; }

private:
  struct TBody {
    bool Loaded = false;
    String Text;
  };

  // Decodes the MIME entity, unwrapping opaque signed-data down to its
  // content; answers the innermost signed entity, empty when none.
  RawByteString DecodeContainer(TStream& stream);
  // The data of the first application/pkcs7-mime part that holds CMS; empty when none.
  RawByteString CmsPartData() const;
  // Takes the header facts from the signed entity.
  void UseSignedHeader(RawByteString entity);

  std::unique_ptr<TMimeAttachmentList> FAttaches;
  TMimeDecodeEx FMime;
  String FHeaders;
  String FSubject;
  IMailMessage* FOwnerMsg = nullptr;  // the carrier, owned by the same controller, or FSignedMsg
  std::unique_ptr<TSmartMailMessage> FSignedMsg;
  TDateTime FDate = 0;
  std::array<TBody, mbtRTF + 1> FBody;
  bool FEncrypted = false;
};

// The CMS content type of DER or BER data is enveloped-data or
// authenticated-enveloped-data (RFC 5652, RFC 5083).
bool IsEnvelopedCms(std::string_view data);
// The data begins as a CMS ContentInfo (a SEQUENCE whose first element is an
// object identifier under pkcs-7 or id-ct).
bool IsCmsContentInfo(std::string_view data);

// Registers the container reader for "mime;smime;p7m" with the dispatcher.
void RegisterMimeFileMsg();

}  // namespace qvx
