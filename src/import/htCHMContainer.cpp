#include "import/htCHMContainer.h"

#include <vector>

#include "Common/xBase64.h"
#include "Common/xUnicode.h"
#include "html/css/htCSSStyleSheet.h"
#include "html/dom/htNode.h"

namespace html {

namespace {

constexpr char16_t kDarkStyle[] = u"#main {color: #eee} a:link {color:lightsteelblue;}a:link:visited{color:lightsteelblue}";

String WithoutLeadingBackslash(String Name)
{
  if (Name.starts_with(u"\\")) Name.erase(0, 1);
  return Name;
}

void ReplaceAll(String& Text, StringView From, StringView To)
{
  for (std::size_t at = Text.find(From); at != String::npos; at = Text.find(From, at + To.size()))
    Text.replace(at, From.size(), To);
}

// The folder of the path with its trailing separator; empty without one.
String FolderOf(StringView Path)
{
  const std::size_t at = Path.find_last_of(u"\\/");
  return at == StringView::npos ? String() : String(Path.substr(0, at + 1));
}

std::vector<THtNode*> Elements(THtNode& Root, StringView Path)
{
  std::vector<THtNode*> found;
  Root.XPath(Path, [&](THtNode* node, bool&) { found.push_back(node); });
  return found;
}

const TCHMContentObject* DefaultTopic(const TCHMDocument& Document)
{
  String name = Document.DefaultTopic;
  if (name.starts_with(u"/")) name.erase(0, 1);
  if (const TCHMContentObject* topic = name.empty() ? nullptr : Document.FindEntry(name)) return topic;
  if (const TCHMContentObject* topic = Document.FirstTOCTopic.empty() ? nullptr : Document.FindEntry(Document.FirstTOCTopic))
    return topic;
  for (const auto& [key, entry] : Document.Directory())
    if (key.ends_with(u".htm") || key.ends_with(u".html")) return &entry;
  return nullptr;
}

}  // namespace

bool TCHMContainer::OpenContainer()
{
  RawByteString bytes = Stream->ReadRest();
  if (!TCHMDocument::HasSignature(bytes)) return true;
  const TCHMDocument document(std::move(bytes), FileName);
  if (const TCHMContentObject* topic = DefaultTopic(document)) WriteTopic(document, *topic);
  return true;
}

String TCHMContainer::RewriteLink(String Link, StringView ChmPath)
{
  if (Link.ends_with(u".htm"))
    Link.replace(Link.size() - 3, 3, u"chm");
  else if (Link.ends_with(u".html"))
    Link.replace(Link.size() - 4, 4, u"chml");
  if (Link.starts_with(u"ms-its:")) {
    Link.erase(0, 7);
    ReplaceAll(Link, u"::", u"\\");
    ReplaceAll(Link, u"//", u"\\");
    ReplaceAll(Link, u"/", u"\\");
    return u"doc?name=" + FolderOf(ChmPath) + u"\\" + WithoutLeadingBackslash(std::move(Link));
  }
  if (Link.starts_with(u"http") || Link.starts_with(u"mailto") || Link.starts_with(u"#")) return Link;
  return u"doc?name=" + String(ChmPath) + u"\\" + Link;
}

void TCHMContainer::WriteTopic(const TCHMDocument& Document, const TCHMContentObject& Topic)
{
  THtmlNode root;
  root.Parse(Document.ReadFileText(Topic));
  for (THtNode* link : Elements(root, u"//link")) {
    if (qvx::AsciiLower(link->GetAttribute(u"rel")) != u"stylesheet") continue;
    const TCHMContentObject* sheet = Document.FindEntry(WithoutLeadingBackslash(link->GetAttribute(u"href")));
    const String css = sheet ? Document.ReadFileText(*sheet) : String();
    if (css.empty()) continue;
    link->SetTag(u"style");
    if (THtAttributes* attributes = link->Attributes()) attributes->Clear();
    auto text = std::make_unique<THtmlNode>();
    text->SetContent(DarkTheme ? kDarkStyle + TCSSStyleSheet::LighttoDark(css) : css);
    link->AddNode(std::move(text));
  }
  for (THtNode* anchor : Elements(root, u"//a")) {
    const String href = anchor->GetAttribute(u"href");
    if (!href.empty()) anchor->SetAttribute(u"href", RewriteLink(href, Document.FilePath()));
  }
  for (THtNode* script : Elements(root, u"//script"))
    if (script->Parent()) script->Parent()->DeleteChild(script);
  for (THtNode* image : Elements(root, u"//img")) {
    const RawByteString bytes = Document.ReadFileByName(WithoutLeadingBackslash(image->GetAttribute(u"src")));
    if (!bytes.empty())
      image->SetAttribute(u"src", u"data:image/bitmap;base64," + qvx::Utf8ToString(qvx::EncodeBase64(bytes)));
  }
  HTML->Add(root.GetInnerHTML());
}

}  // namespace html
