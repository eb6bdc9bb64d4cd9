#pragma once
// An Outlook message that arrives as an attachment without a .msg name, shown
// as a document: a head with sender, recipients and subject, the message body
// (plain text, HTML or compressed RTF, the last present wins), then each
// attachment the importer registry knows, converted below its own head.
#include <vector>

#include "Converter/Mail/msg/smMSGFile.h"
#include "import/base/htOfficeDocument.h"

namespace qvx {

struct TOutlookMessageAttachment {
  String LongFileName;
  String FileName;
  String ContentID;
  String DisplayName;
  String MimeType;
  RawByteString Data;
  // The rendering position minus 1; -1 when the message gives none, so a
  // position of 0 or none is not inline.
  std::int32_t Placement = -1;
};

struct TOutlookMessageRecipient {
  String Name;
  String Address;
};

class TOutlookMessageDocument : public html::THtOfficeDocument {
public:
  static constexpr char16_t kClassName[] = u"TOutlookMessageDocument";
  // Attached messages are converted this many levels deep; deeper ones show
  // their head only (the TNEF reader's limit for embedded messages).
  static constexpr int kMaxNesting = 8;

  String ClassName() const override { return kClassName; }
  bool OpenContainer() override;
  // Built anew on every call.
  String GetHTML() override;
  String GetStyle() override;
  bool IsPaged() override { return false; }
  TBytes GetImage(StringView Name) override { return GetPictureBytes(Name); }
  // The data of the attachment with that decimal index; text that is not a
  // number counts as 0, an index outside the list answers empty bytes.
  TBytes GetPictureBytes(StringView Index) const;

  String Subject, SenderName, SenderAddress, TransportHeaders, MessageID;
  String Body;
  std::vector<TOutlookMessageRecipient> Recipients;
  std::vector<TOutlookMessageAttachment> Attachments;
  // Indexes into Attachments of those with a placement of 0 or more.
  std::vector<std::size_t> InlineAttachments;

private:
  void ReadMessageProperties();
  void ReadRecipients();
  void ReadAttachments(const TCompoundFile& File);
  void ReadBody();
  void ResolveBodyPictures();
  String AttachmentHTML(const TOutlookMessageAttachment& Attachment);

  // The message reader's walk over a compound file that is already open, so
  // embedded objects are read from the same file.
  class TReader : public TSMMSGFile {
  public:
    using TSMMSGFile::LoadCompoundFile;
  };
  TReader FMessage;
};

// Registers "MSG" ("*.msg", "Message") with the importer registry.
void RegisterOutlookMessageDocument();

}  // namespace qvx
