/*
 * Builds the body side of a message from plain text, HTML, pictures and attachments. FillMessage
 * drives it: it resets the content fields, lets BuildBodyParts add the text parts, appends the
 * attachments, and finally has SetTopContentType pick the message's own type from what was added.
 * Nesting is expressed only by ParentPart, the index of the container, with -1 for the top level.
 * Parts must therefore be added in writing order, a container before its children and each nested
 * group complete before the next part outside it.
 */
#include "Converter/Mail/net/NetMessageBuilder.h"

#include "Common/xFileUtil.h"
#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "Converter/Mail/net/NetMimeTable.h"

namespace qvx {

namespace {

String OrDefault(const String& value, StringView fallback)
{
  return value.empty() ? String(fallback) : value;
}

bool StartsWithCaseless(StringView text, StringView prefix)
{
  return text.size() >= prefix.size() && SameTextAscii(text.substr(0, prefix.size()), prefix);
}

TNetText& AddText(TNetMessage& message, const TStringList& body, StringView contentType, int parent)
{
  TNetText& part = message.MessageParts.Add<TNetText>(body);
  part.SetContentType(contentType);
  part.ParentPart = parent;
  return part;
}

}  // namespace

String MimeTypeOfFileName(StringView fileName)
{
  const String type = MimeTypeOfExtension(GetFileExtLower(String(fileName)));
  return type.empty() ? String(u"application/octet-stream") : type;
}

// The returned reference points into a vector, so set the optional fields before the next Add,
// which may move the items. The stream is only pointed to and must live until AddToMessage has
// copied it.
TNetMessageBuilderAttachment& TNetMessageBuilderAttachments::Add(TStream& data, StringView contentType,
                                                                   StringView contentID)
{
  TNetMessageBuilderAttachment& item = FItems.emplace_back();
  item.Data = &data;
  item.ContentType = contentType;
  item.ContentID = contentID;
  return item;
}

void TNetMessageBuilderAttachments::AddToMessage(TNetMessage& message, int parentPart) const
{
  for (const TNetMessageBuilderAttachment& item : FItems) {
    TNetAttachmentMemory& part = message.MessageParts.Add<TNetAttachmentMemory>();
    try {
      part.LoadFromStream(*item.Data);
    } catch (...) {
      // The part was added before its data was loaded, so a failed load has to take it out again.
      // Attachments added earlier stay in the message.
      message.MessageParts.Delete(message.MessageParts.Count() - 1);
      throw;
    }
    // WantedFileName wins over FileName. The name is set first because the media type below is
    // looked up from it when the item has none.
    part.FileName = ExtractFileNameAny(OrDefault(item.WantedFileName, item.FileName));
    part.SetContentType(item.ContentType.empty() ? MimeTypeOfFileName(part.FileName) : item.ContentType);
    // Comes after SetContentType, whose name parameter would otherwise replace this value.
    part.Name = OrDefault(item.Name, part.FileName);
    if (!item.ContentID.empty()) {
      String id = item.ContentID;
      if (id.front() != u'<') id.insert(id.begin(), u'<');
      if (id.back() != u'>') id += u'>';
      part.ContentID = id;
    }
    part.ContentTransfer = item.ContentTransfer;
    if (parentPart >= 0) {
      // Parts inside a container are files the HTML shows. Images are marked inline here, since
      // the writer gives an attachment without a disposition "attachment".
      if (StartsWithCaseless(part.ContentType(), u"image")) part.SetContentDisposition(u"inline");
      part.ParentPart = parentPart;
    }
  }
}

std::unique_ptr<TNetMessage> TNetCustomMessageBuilder::NewMessage()
{
  auto message = std::make_unique<TNetMessage>();
  FillMessage(*message);
  return message;
}

// Replaces body, parts and content fields but leaves addresses, subject and the other header
// fields as they are.
void TNetCustomMessageBuilder::FillMessage(TNetMessage& message)
{
  message.ClearBody();
  message.SetContentType({});
  message.CharSet.clear();
  message.ContentTransferEncoding.clear();
  // Lets GenerateHeader choose again between MIME and plain text for the new content, also when
  // ProcessHeaders had fixed the encoding.
  message.Encoding = meDefault;
  BuildBodyParts(message);
  Attachments.AddToMessage(message, -1);
  SetTopContentType(message);
}

void TNetCustomMessageBuilder::BuildBodyParts(TNetMessage& message)
{
  if (PlainText.empty()) return;
  // Without attachments the text goes straight into the message body and no part is made; its
  // charset and encoding are then set by SetTopContentType.
  if (Attachments.Count() == 0) {
    message.Body = PlainText;
    return;
  }
  TNetText& text = AddText(message, PlainText, u"text/plain", -1);
  text.CharSet = OrDefault(PlainTextCharSet, u"utf-8");
  text.ContentTransfer = OrDefault(PlainTextContentTransfer, u"quoted-printable");
}

void TNetMessageBuilderHtml::SetTopContentType(TNetMessage& message)
{
  if (Attachments.Count() > 0) {
    // Fewer than two parts means that the attachment stands alone, so the message takes over its
    // type. Text plus one attachment already makes two and gives multipart/mixed.
    if (message.MessageParts.Count() < 2) {
      const TNetMessagePart& part = message.MessageParts.Items(0);
      message.SetContentType(part.ContentType());
      message.CharSet = part.CharSet;
      message.ContentTransferEncoding = part.ContentTransfer;
    } else {
      message.SetContentType(u"multipart/mixed");
      message.CharSet.clear();
      message.ContentTransferEncoding.clear();
    }
  } else if (!PlainText.empty() && Html.empty()) {
    message.SetContentType(u"text/plain");
    message.CharSet = OrDefault(PlainTextCharSet, u"utf-8");
    message.ContentTransferEncoding = OrDefault(PlainTextContentTransfer, u"quoted-printable");
  } else if (!Html.empty()) {
    if (PlainText.empty() && HtmlViewerNeededMsg.empty() && HtmlFiles.Count() == 0) {
      message.SetContentType(u"text/html");
      message.CharSet = OrDefault(HtmlCharSet, u"utf-8");
      message.ContentTransferEncoding = OrDefault(HtmlContentTransfer, u"quoted-printable");
    } else {
      message.SetContentType(u"multipart/alternative");
      message.CharSet.clear();
      message.ContentTransferEncoding.clear();
    }
  }
}

// With a picture and an attachment the parts are: 0 related (parent -1), 1 alternative (0), 2
// plain (1), 3 HTML (1), 4 picture (0), 5 attachment (-1).
void TNetMessageBuilderHtmlEx::BuildBodyParts(TNetMessage& message)
{
  if (Html.empty()) {
    TNetCustomMessageBuilder::BuildBodyParts(message);
    return;
  }
  const bool related = HtmlFiles.Count() > 0;
  int relatedIndex = -1;
  if (related) {
    // A container is a text part with an empty body, of which the writer outputs just the type and
    // a boundary. The type parameter is quoted because it contains a "/".
    AddText(message, {}, u"multipart/related; type=\"multipart/alternative\"", -1);
    relatedIndex = message.MessageParts.Count() - 1;
  }
  AddText(message, {}, u"multipart/alternative", relatedIndex);
  const int alternative = message.MessageParts.Count() - 1;
  // PlainText itself receives the notice, so SetTopContentType, which runs later, finds plain text
  // present.
  if (PlainText.empty()) PlainText = {HtmlViewerNeededMsg};
  TNetText& plain = AddText(message, PlainText, u"text/plain", alternative);
  plain.CharSet = PlainTextCharSet;
  plain.ContentTransfer = PlainTextContentTransfer;
  // HTML follows the plain text because in multipart/alternative the last version is the preferred
  // one.
  TNetText& html = AddText(message, Html, u"text/html", alternative);
  html.CharSet = OrDefault(HtmlCharSet, u"utf-8");
  html.ContentTransfer = HtmlContentTransfer;
  if (related) HtmlFiles.AddToMessage(message, relatedIndex);
}

}  // namespace qvx
