#pragma once
// Lays plain text, HTML, the pictures the HTML shows and attachments into the
// parts of a message, with their multipart nesting and the message's type.
#include <memory>
#include <vector>

#include "Converter/Mail/net/NetMessage.h"

namespace qvx {

class TNetMessageBuilderAttachment {
public:
  String ContentID;
  String ContentTransfer;
  String ContentType;
  TStream* Data = nullptr;  // not owned
  String FileName;
  String Name;
  String WantedFileName;
};

class TNetMessageBuilderAttachments {
public:
  TNetMessageBuilderAttachment& Add(TStream& data, StringView contentType, StringView contentID);
  int Count() const { return static_cast<int>(FItems.size()); }
  TNetMessageBuilderAttachment& Items(int index) { return FItems.at(static_cast<std::size_t>(index)); }
  void Clear() { FItems.clear(); }
  // One part per attachment, its data copied, under the parent part.
  void AddToMessage(TNetMessage& message, int parentPart) const;

private:
  std::vector<TNetMessageBuilderAttachment> FItems;
};

// The media type of a file name's extension from /etc/mime.types;
// "application/octet-stream" when it has none.
String MimeTypeOfFileName(StringView fileName);

class TNetCustomMessageBuilder {
public:
  virtual ~TNetCustomMessageBuilder() = default;

  TNetMessageBuilderAttachments Attachments;
  TStringList PlainText;
  String PlainTextCharSet;
  String PlainTextContentTransfer;

  std::unique_ptr<TNetMessage> NewMessage();
  void FillMessage(TNetMessage& message);

protected:
  virtual void BuildBodyParts(TNetMessage& message);
  virtual void SetTopContentType(TNetMessage& message) = 0;
};

class TNetMessageBuilderHtml : public TNetCustomMessageBuilder {
public:
  TStringList Html;
  String HtmlCharSet;
  String HtmlContentTransfer;
  TNetMessageBuilderAttachments HtmlFiles;
  String HtmlViewerNeededMsg = u"An HTML viewer is required to see this message";

protected:
  void SetTopContentType(TNetMessage& message) override;
};

// Plain and HTML as multipart/alternative, inside multipart/related with the
// pictures the HTML shows.
class TNetMessageBuilderHtmlEx final : public TNetMessageBuilderHtml {
protected:
  void BuildBodyParts(TNetMessage& message) override;
};

}  // namespace qvx
