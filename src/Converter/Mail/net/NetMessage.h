#pragma once
// A message being written as an EML file: its header fields, the header block
// it starts from, its body or its parts, and the header block it generates.
#include <memory>
#include <utility>
#include <vector>

#include "Common/xDateTime.h"
#include "Common/xException.h"
#include "Common/xStreams.h"
#include "Converter/Mail/net/NetEMailAddress.h"
#include "Converter/Mail/net/NetHeaderList.h"

namespace qvx {

QVX_DECLARE_EXCEPTION(EIdException, Exception);

// The largest EML file the writer produces.
constexpr std::int64_t kMaxEMLOutputSize = std::int64_t(1) << 31;

enum TNetMessagePartType { mptText, mptAttachment };

class TNetMessagePart {
public:
  virtual ~TNetMessagePart() = default;
  virtual TNetMessagePartType PartType() const = 0;

  const String& ContentType() const { return FContentType; }
  // The charset and name parameters go to CharSet and Name.
  void SetContentType(StringView value);
  const String& ContentDisposition() const { return FContentDisposition; }
  // The filename parameter goes (decoded) to FileName.
  void SetContentDisposition(StringView value);

  String ContentTransfer;
  String ContentID;
  String ContentDescription;
  TNetHeaderList ExtraHeaders{QuoteRFC822};
  String CharSet;
  String FileName;
  String Name;
  // The index of the multipart container holding the part; -1 for the message.
  int ParentPart = -1;

private:
  String FContentType;
  String FContentDisposition;
};

class TNetText final : public TNetMessagePart {
public:
  explicit TNetText(TStringList body = {}) : Body(std::move(body)) {}
  TNetMessagePartType PartType() const override { return mptText; }
  // A character of the body above 127.
  bool IsBodyEncodingRequired() const;
  TStringList Body;
};

// An attachment whose data the part holds.
class TNetAttachmentMemory final : public TNetMessagePart {
public:
  TNetMessagePartType PartType() const override { return mptAttachment; }
  const RawByteString& Data() const { return FData; }
  // Copies the whole source from its start.
  void LoadFromStream(TStream& source);

private:
  RawByteString FData;
};

class TNetMessageParts {
public:
  int Count() const { return static_cast<int>(FItems.size()); }
  TNetMessagePart& Items(int index) { return *FItems.at(static_cast<std::size_t>(index)); }
  const TNetMessagePart& Items(int index) const { return *FItems.at(static_cast<std::size_t>(index)); }
  template <class T, class... A>
  T& Add(A&&... args)
  {
    auto part = std::make_unique<T>(std::forward<A>(args)...);
    T& result = *part;
    FItems.push_back(std::move(part));
    return result;
  }
  void Delete(int index) { FItems.erase(FItems.begin() + index); }
  void Clear() { FItems.clear(); }
  void CountParts();
  int TextPartCount = 0;
  int AttachmentCount = 0;
  int RelatedPartCount = 0;

private:
  std::vector<std::unique_ptr<TNetMessagePart>> FItems;
};

// Open multipart boundaries, each with the index of the part that opened it.
class TNetMIMEBoundary {
public:
  void Push(String boundary, int parentPart) { FItems.emplace_back(std::move(boundary), parentPart); }
  void Pop() { FItems.pop_back(); }
  void Clear() { FItems.clear(); }
  int Count() const { return static_cast<int>(FItems.size()); }
  const String& Boundary() const { return FItems.back().first; }
  int ParentPart() const { return FItems.back().second; }

private:
  std::vector<std::pair<String, int>> FItems;
};

// 34 random digits and ASCII letters, two adjacent ones replaced by "=_".
String GenerateBoundary();

enum TNetMessageEncoding { meDefault, meMIME, mePlainText };
// Scoped: the reader names its own priorities mpHigh, mpNormal and mpLow.
enum class TNetMessagePriority { mpHighest, mpHigh, mpNormal, mpLow, mpLowest };

TNetMessagePriority ParsePriorityText(StringView text);
// The header charset of a locale name ("ru_RU.UTF-8"): by its language.
String HeaderCharsetOfLocale(StringView locale);

class TNetMessage {
public:
  TNetMessage() { Clear(); }
  virtual ~TNetMessage() = default;

  TNetHeaderList Headers{QuoteRFC822};
  TNetHeaderList LastGeneratedHeaders{QuoteRFC822};
  TNetHeaderList ExtraHeaders{QuoteRFC822};
  TStringList Body;
  TNetMessageParts MessageParts;
  String CharSet;
  String ContentTransferEncoding;
  String ContentDisposition;
  TNetMessageEncoding Encoding = meDefault;
  TNetEMailAddressList FromList, Recipients, CCList, BccList, ReplyTo;
  TNetEMailAddressItem Sender, ReceiptRecipient;
  String Subject, Organization, References;
  TStringList NewsGroups;
  TDateTime Date = 0;
  TNetMessagePriority Priority = TNetMessagePriority::mpNormal;
  TNetMIMEBoundary MIMEBoundary;

  const String& ContentType() const { return FContentType; }
  // A charset parameter goes to CharSet; empty gives "text/plain" in "us-ascii".
  void SetContentType(StringView value);
  const String& MsgId() const { return FMsgId; }
  void SetMsgId(StringView value);
  const String& InReplyTo() const { return FInReplyTo; }
  void SetInReplyTo(StringView value);
  bool IsMsgSinglePartMime() const { return FSinglePart; }

  void Clear();
  void ClearHeader();
  void ClearBody();
  bool IsBodyEmpty() const;
  // The header charset by the language of the process locale; the letter "B".
  void InitializeISO(char16_t& encoding, String& charset) const;
  virtual void GenerateHeader();
  // Reads the fields of Headers.
  virtual void ProcessHeaders();
  // The whole message (or its header block only) as an EML file; past limit
  // bytes the writing stops with EIdException.
  void SaveToStream(TStream& stream, bool headersOnly = false, std::int64_t limit = kMaxEMLOutputSize);

private:
  String FContentType;
  String FMsgId;
  String FInReplyTo;
  bool FSinglePart = false;
};

}  // namespace qvx
