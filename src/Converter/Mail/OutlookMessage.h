#pragma once
// Outlook messages: an OLE compound file (MSG) or a TNEF stream read into the
// MAPI property tree and copied into the program's MIME message, so that every
// consumer sees them through the EML adapter. The reader decides which bodies
// a message has (plain text, HTML, HTML wrapped in RTF, native RTF), decodes
// the HTML body, finds the SMTP addresses of sender and recipients, and names
// and extracts the attachments; embedded messages leave as MSG files.
#include <map>
#include <memory>

#include "Converter/Mail/mime/mpMailMessage.h"
#include "Converter/Mail/msg/MAPIHelper.h"
#include "Converter/Mail/msg/smMessage.h"

namespace qvx {

enum TOutlookMessageFormatType { tdfPlainText, tdfRTF, tdfHTML };

class TOutlookMessageBody {
public:
  String Text;  // the plain body
  String HTML;  // the HTML body; non-ASCII characters are character references
  String RTF;   // a native RTF body, kept as RTF (one byte per code unit)

  bool Has(TOutlookMessageFormatType format) const { return (FFormat & Bit(format)) != 0; }
  bool Empty() const { return FFormat == 0; }
  void Clear();
  // Chooses the bodies of a message's property list. An HTML body taken from
  // the RTF wins over a stored HTML body; a stored plain body is kept beside
  // any HTML.
  void Parse(const TMSGProperties& message);

private:
  static unsigned Bit(TOutlookMessageFormatType format) { return 1u << format; }
  void Add(TOutlookMessageFormatType format) { FFormat |= Bit(format); }
  void ParseRTF(const TMSGProperties& message, const String& rtf);

  unsigned FFormat = 0;
};

// Operations on an attachment container: a property of the attachment
// category whose sub-properties are the attachment's properties.
class TOutlookAttachment {
public:
  // The name an attachment is shown with; index is 0-based. Embedded messages
  // are named after their display name or subject, with ".msg".
  static String FileName(const TMSGProperty& attachment, int index);
  // Whether the attachment holds an embedded message with its properties.
  static bool IsMail(const TMSGProperty& attachment);
  // Writes the sub-properties of an embedded message's data container as a
  // standalone MSG file.
  static void GetMail(const TMSGProperty& data, TStream& dest);
  // Writes the attachment's content: an embedded message as an MSG file, an
  // OLE package by its "CONTENTS" stream, anything else as stored.
  static void Save(const TMSGProperty& attachment, StringView fileName, TStream& dest);
};

class TOutlookMessage {
public:
  TOutlookMessage();
  ~TOutlookMessage();
  TOutlookMessage(const TOutlookMessage&) = delete;
  TOutlookMessage& operator=(const TOutlookMessage&) = delete;

  // Whether the stream, from its position (which is kept), holds an OLE
  // compound file or a TNEF stream.
  static bool IsStorage(TStream& stream);
  // Reads a compound file, or the TNEF stream found in the first 1,024 bytes;
  // false when the reader fails. The object can be loaded again and again.
  bool LoadFromStream(TStream& stream);
  // Fills an empty MIME message built by the adapter with the message just
  // loaded, attachment data included. The HTML body moves into it (a page
  // converted from RTF may be large): Body().HTML is left empty.
  void CopyToSmart(TMpMailMessage& msg);

  // Whether the message is an Outlook contact item ("IPM.Contact").
  bool IsContact() const;

  const TSMMessage& Reader() const { return *FMsg; }
  const TOutlookMessageBody& Body() const { return FBody; }
  String GetSubject() const { return FMsg->GetSubject(); }
  String GetHeaders() const { return FMsg->GetTransportHeader(); }
  // The sent-representing name, else the sender name with its address in brackets.
  String GetSenderName() const;

private:
  // The sent-representing name, else the sender name, with its stored
  // address in brackets when withAddress.
  String SenderName(bool withAddress) const;
  void Reset();
  void UseReader(bool tnef);
  void ResolveSenderAddress();
  void DecompressRTF(const TMSGProperty& sender, TStream& stream, std::uint32_t& valueSize, String& result);
  void CompressRTF(const TMSGProperty& sender, TStream& outStream) const;
  void AddRecipients(TMpEmailAddressList& list, StringView display, int recipientType) const;
  String ExchangeToSMTP(StringView address) const;

  std::unique_ptr<TSMMessage> FMsg;
  TOutlookMessageBody FBody;
  TMAPIHelper FMAPIHelper;
  // The compressed bytes of each decoded RTF property, written back unchanged
  // when an embedded message is saved.
  std::map<const TMSGProperty*, RawByteString> FCompressedRTF;
  String FSenderEMail;
  String FSenderAddressType;  // "SMTP", "EX" or empty
};

}  // namespace qvx
