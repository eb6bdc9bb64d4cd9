#include "import/htFB2Document.h"

#include "Common/xCodePage.h"
#include "Common/xUnicode.h"
#include "html/base/htEncoding.h"
#include "html/dom/htParser.h"
#include "html/dom/htSerialize.h"
#include "html/xml/htSAXXMLParser.h"

namespace html {

namespace {

constexpr char16_t kStyleSheet[] =
    u".docbody {font-family:Garamond;font-size:12pt;max-width:210mm;padding:16px}.docbody img {display:block; "
    u"margin:10px}div.title {font-size:18pt;}";
// The declaration is looked for in the file's first bytes only.
constexpr std::size_t kDeclarationBytes = 100;

struct TTagRow {
  const char16_t* FB2;
  const char16_t* HTML;
  const char16_t* Attributes;
};

constexpr TTagRow kTags[] = {
    {u"body", u"div", u"class=\"docbody part\""},
    {u"empty-line", u"br", u""},
    {u"emphasis", u"em", u""},
    {u"cite", u"blockquote", u"type=\"cite\""},
    {u"epigraph", u"blockquote", u""},
    {u"text-author", u"p", u"style=\"font-style:italic\""},
    {u"title", u"div", u"class=\"title\""},
    {u"image", u"img", u""},
    {u"stanza", u"p", u""},
};

// The book's text: a UTF-16 byte-order mark decides, else the encoding its
// declaration names among the first bytes, else UTF-8.
String DecodeBook(const RawByteString& bytes)
{
  if (bytes.size() >= 2) {
    const auto b0 = static_cast<std::uint8_t>(bytes[0]), b1 = static_cast<std::uint8_t>(bytes[1]);
    if (b0 == 0xFF && b1 == 0xFE) return qvx::DecodeText(std::string_view(bytes).substr(2), 1200);
    if (b0 == 0xFE && b1 == 0xFF) return qvx::DecodeText(std::string_view(bytes).substr(2), 1201);
  }
  const std::string_view head = std::string_view(bytes).substr(0, kDeclarationBytes);
  int codePage = 65001;
  constexpr std::string_view kEncoding = "encoding=\"";
  if (const std::size_t at = head.find(kEncoding); at != std::string_view::npos) {
    const std::size_t start = at + kEncoding.size();
    const std::size_t end = head.find('"', start);
    const std::string_view name = head.substr(start, end == std::string_view::npos ? head.npos : end - start);
    codePage = CharsettoCodepage(qvx::AsciiLower(qvx::AsciiToString(name)));
  }
  return qvx::DecodeText(bytes, codePage);
}

bool IsInline(StringView Tag)
{
  return Tag == u"emphasis" || Tag == u"strikethrough" || Tag == u"strong";
}

}  // namespace

bool TFB2Document::OpenContainer()
{
  if (TextOnly)
    OpenText();
  else
    OpenHTML();
  return true;
}

void TFB2Document::OpenHTML()
{
  StyleSheet = kStyleSheet;
  FTree = THtXMLNode::Create(DecodeBook(Stream->ReadRest()));
  if (!FTree) return;
  if (const THtXMLNode* body = FTree->NodebyName(u"body")) WriteElement(*body);
}

void TFB2Document::OpenText()
{
  THtSAXXMLParser reader(*Stream, heUTF8);
  while (reader.Next()) {
    switch (reader.EventType()) {
      case seTagStart:
        if (reader.Tag() == u"binary") return;  // the pictures follow the text
        if (reader.Tag() == u"stylesheet")
          reader.SkipLevel();
        else if (!IsInline(reader.Tag()))
          HTML->Add(u" ");
        break;
      case seTagEnd:
        if (reader.Tag() == u"p" || reader.Tag() == u"section")
          HTML->Add(u"\r\n");
        else if (!IsInline(reader.Tag()))
          HTML->Add(u" ");
        break;
      case seText: HTML->Add(reader.Text()); break;
    }
  }
}

String TFB2Document::GetText(const THtTextCallback& OnText)
{
  return TextOnly ? HTML->AsString() : TOODocument::GetText(OnText);
}

const THtXMLNode* TFB2Document::Picture(StringView Id) const
{
  if (!FTree || Id.empty()) return nullptr;
  for (int i = 0; i < FTree->GetCount(); ++i) {
    const THtXMLNode* child = FTree->GetNode(i);
    if (child->IsElement() && child->GetAttribute(u"id") == Id) return child;
  }
  return nullptr;
}

TBytes TFB2Document::GetPictureBytes(StringView Id) const
{
  const THtXMLNode* picture = Picture(Id);
  return picture ? Base64ToBytes(picture->Value()) : TBytes();
}

String TFB2Document::PictureSource(const THtXMLNode& Image) const
{
  if (!Images) return {};
  String target = Image.GetAttribute(u"xlink:href");
  if (target.size() > 1) {
    target.erase(0, 1);
  } else {
    target = Image.GetAttribute(u"l:href");
    if (!target.empty()) target.erase(0, 1);
  }
  if (!EmbedImages) return u"src=\"" + ImagePrefix + EscapeXMLChars(target) + u"\"";
  const THtXMLNode* picture = Picture(target);
  return picture ? u"src=\"data:image/jpeg;base64," + EscapeXMLChars(picture->Value()) + u"\"" : String();
}

// The parser caps nesting, so the recursion is as deep as the file's elements
// can be (kHtXMLMaxDepth).
void TFB2Document::WriteElement(const THtXMLNode& Node)
{
  if (Node.TagType == htComment) return;
  if (Node.Tag().empty()) {
    HTML->Add(EncodeHTMLEntities(Node.Content()));
    return;
  }
  const String& tag = Node.Tag();
  if (tag == u"stylesheet") {
    StyleSheet += Node.TextContent();
    return;
  }
  String name = tag, attributes;
  for (const TTagRow& row : kTags) {
    if (tag != row.FB2) continue;
    name = row.HTML;
    attributes = tag == u"image" ? PictureSource(Node) : String(row.Attributes);
    break;
  }
  HTML->Add(u"<").Add(name);
  if (!attributes.empty()) HTML->Add(u" ").Add(attributes);
  if (Node.GetCount() == 0 && Node.Content().empty()) {
    HTML->Add(u"/>");
    return;
  }
  HTML->Add(u">").Add(EncodeHTMLEntities(Node.Content()));
  for (int i = 0; i < Node.GetCount(); ++i) WriteElement(*Node.GetNode(i));
  HTML->Add(u"</").Add(name).Add(u">");
}

}  // namespace html
