#pragma once
// The message interfaces over a parsed MIME message: the reader behind EML,
// EMLX and MIM files, and behind MSG files whose content is copied into a MIME
// message. It chooses the HTML body, keeps attachment data (in memory, or in a
// temporary file when large), completes a sender without address and finds
// the sender's IP address.
//
// The adapter is owned by its controller (the request that opened the
// source); every object it hands out shares the controller's reference count.
#include <memory>
#include <optional>
#include <unordered_map>

#include "Converter/Mail/MailMsgIntf.h"
#include "Converter/Mail/mime/mpMailMessage.h"

namespace qvx {

// Attachment data of up to this many encoded bytes is held in memory.
constexpr std::int64_t kMaxMemoryAttachment = 10485760;

class TSmartMailAttachList;

class TSmartMailMessage : public IMailMessage,
                          public IMailMessage4,
                          public IMailMessage5,
                          public TAggregatedObject {
public:
  // An empty message that keeps all attachment data (MSG messages are copied into it).
  explicit TSmartMailMessage(TMailController& controller);
  // Reads the message from the stream's position. Without attachNeeded only
  // inline parts, images, HTML parts and disposition notifications keep their
  // data; other attachments are listed without it. An EMLX file (emlx) first
  // loses its framing.
  TSmartMailMessage(TMailController& controller, TStream& stream, bool attachNeeded, int nestingDepth = 0,
                    bool emlx = false);
  ~TSmartMailMessage() override;
  TSmartMailMessage(const TSmartMailMessage&) = delete;
  TSmartMailMessage& operator=(const TSmartMailMessage&) = delete;

  TMpMailMessage& Message() { return FMsg; }
  void SetRTFBody(StringView body) { FRTFBody = body; }

  IMailRecipientPtr Sender() override;
  String SenderIP() override;
  String Subject() override;
  IMailRecipientListPtr Recipients(TMailRecipientType rType) override;
  String Body(TMailBodyType bType) override;
  TDateTime Date(TMailDateType dType) override;
  // The header as the builder writes it from the parsed fields (not the lines as read).
  String Headers() override;
  IMailAttachListPtr Attaches() override;
  const TStringList* BodyStrings(TMailBodyType bType) override;
  // The chosen HTML body as UTF-8 lines ended by CR LF; none without one.
  std::unique_ptr<TStream> RawStream() override;

private:
  void InstallCapture(bool attachNeeded);
  // Lists the text parts that are not a chosen body, where they stand among the attachments.
  void ListOtherTextParts();
  // The HTML body, chosen on first use: the HTML part, a plain text marked
  // "<x-html>", or, without any text part, the first attached HTML file. Its
  // non-ASCII characters are character references and its lines end with CR LF.
  const String* HTMLBody();
  std::optional<String> ChooseHTMLBody();

  TMpMailMessage FMsg;
  std::unique_ptr<TSmartMailAttachList> FAttaches;
  String FRTFBody;
  std::optional<String> FHTMLBody;
  bool FHTMLChosen = false;
  // The lines of the bodies, cut on first use for readers of lines.
  std::optional<TStringList> FHTMLLines, FTextLines;
  // The data of the attachment being read is to be listed, in this stream.
  bool FAddBody = false;
  TStreamPtr FPendingStream;
  // The decoded data of each text part while reading, and the number of
  // attachments listed before it.
  struct TTextPartData {
    TStreamPtr Data;
    int Position = 0;
  };
  std::unordered_map<const TMpTextBody*, TTextPartData> FTextParts;
};

// Whether the message view lists attachments for the MIME message of these
// lines (as TMailStringList reads them), told from its part structure alone:
// part headers and delimiter lines are read, no part data is decoded. Empty
// where the structure does not tell: an S/MIME container (the view shows its
// content instead), uuencoded data, or a multipart the reader takes as one part.
std::optional<bool> ListsAttachmentsByStructure(TLineSpan lines);

// Removes the property list an EMLX file ends with and its leading byte-count line.
void RemoveEmlxFraming(TRawLines& lines);
// The name is of an EMLX file (".emlx", also ".partial.emlx").
bool IsEmlxFileName(StringView fileName);

}  // namespace qvx
