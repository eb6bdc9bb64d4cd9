// Reading a document: its bytes (a byte-order mark decides the encoding), its
// markup, the structure a body needs, and the style sheets it imports.
#include <algorithm>
#include <span>
#include <string_view>

#include "Common/xCodePage.h"
#include "Common/xStreams.h"
#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "html/base/htTextUtils.h"
#include "html/css/htCSSStyleSet.h"
#include "html/dom/htParser.h"
#include "html/layout/htDocument.h"

namespace html {

TCSSStyleSheet& QuirksModeStyleSheet()
{
  // Old pages rely on a cell's first paragraph starting at the cell's top.
  static TCSSStyleSheet* sheet = [] {
    auto* quirks = new TCSSStyleSheet;
    quirks->Parse(u"td > p:first-child, th > p:first-child { margin-top: 0 }");
    return quirks;
  }();
  return *sheet;
}

namespace {

bool StartsWith(StringView Text, StringView Prefix)
{
  return Text.substr(0, Prefix.size()) == Prefix;
}

// A byte-order mark: its length and the text after it.
struct TMarkedText {
  std::size_t MarkLength = 0;
  THtmlEncoding Encoding = heDefault;  // heUTF8 or heUTF16 (little-endian) when marked
  String Text;
};

bool DecodeMarked(std::string_view Bytes, TMarkedText& Result)
{
  if (Bytes.starts_with("\xEF\xBB\xBF")) {
    Result = {3, heUTF8, qvx::Utf8ToString(Bytes.substr(3))};
  } else if (Bytes.starts_with("\xFF\xFE")) {
    Result = {2, heUTF16, qvx::DecodeText(Bytes.substr(2), qvx::CP_UTF16LE)};
  } else if (Bytes.starts_with("\xFE\xFF")) {
    Result = {2, heDefault, qvx::DecodeText(Bytes.substr(2), qvx::CP_UTF16BE)};
  } else {
    return false;
  }
  return true;
}

constexpr StringView kBodyChildrenSkipped[] = {u"!", u"head", u"style", u"meta", u"report-objects", u"script"};
constexpr StringView kStayOutsideBody[] = {u"head", u"style", u"script", u"meta", u"link"};

bool OneOf(StringView Tag, std::span<const StringView> Tags)
{
  return std::find(Tags.begin(), Tags.end(), Tag) != Tags.end();
}

}  // namespace

TElement* THtDocument::AppendElement(TElement& Parent, StringView Tag, StringView Content)
{
  THtNode* node = Parent.AddChild(GetElementClass(Tag, nullptr));
  node->SetTag(Tag);
  node->SetContent(String(Content));
  return static_cast<TElement*>(node);
}

void THtDocument::Parse(StringView HTML, THtmlEncoding AEncoding, int ACodePage)
{
  if (Count() > 0) throw EHtmlParserException(u"THtDOcument.Parse should be called only once");
  ResetStyle(false);
  DeleteAllChildren();
  Surface->Scene.Canvas = nullptr;
  IndexCounter = 1;
  Index = 0;
  NeedRecalc = true;

  {
    THtmlParser parser(HTML, false);
    Painting = true;
    struct TPaintingReset {
      bool& Painting;
      ~TPaintingReset() { Painting = false; }
    } paintingReset{Painting};

    FQuirksMode = FQuirksModeSelector != qmDocType;
    parser.Encoding = AEncoding;
    parser.Codepage = ACodePage;
    parser.Root = this;
    parser.GlobalRoot = this;
    parser.SetCaseSensitive(false);

    bool more = parser.NextItem();
    while (more && parser.TagType == htComment) more = parser.NextItem();
    while (more && parser.TagType == htCustom) {
      ProcessingInstructins.push_back(u"<!" + parser.Value + u">");
      if (StartsWith(parser.Value, u"DOCTYPE")) {
        FQuirksMode = false;
        parser.SetCaseSensitive(StartsWith(qvx::AsciiUpper(parser.Value), u"DOCTYPE X"));
      }
      more = parser.NextItem();
      if (more && (parser.TagType == htSpace || (parser.TagType == htString && IsBlank(parser.Value))))
        more = parser.NextItem();
    }
    if (more) {
      parser.RepeatCurrent = true;
      InternalParse(parser);
    }
    Encoding = parser.Encoding;
    Codepage = parser.Codepage;
  }

  NormalizeStructure();
  if (FQuirksMode) Styles.Assign(QuirksModeStyleSheet());
  // The imports of the sheet and of the cached sheets merged into it.
  std::vector<String> imports = Styles.Imports();
  for (const std::shared_ptr<const TCSSStyleSheet>& merged : FMergedSheets)
    imports.insert(imports.end(), merged->Imports().begin(), merged->Imports().end());
  for (const String& url : imports)
    if (const String text = GetURL(url, nullptr, hrkStyleSheet); !text.empty()) Styles.Parse(text);
  LoadCustomFonts();
  TCSSExtension::AddExtensions(DocumentClasses, Styles);
  CalcStyle(Styles);
}

void THtDocument::NormalizeStructure()
{
  if (THtNode* title = FindNode(u"title")) Title = static_cast<THtmlNode*>(title)->GetInnerText();

  // An html element moves up into the document when nothing beside it would
  // count against a body: bodies taken out of RTF arrive with their style
  // element in front of the html element, and mail adds meta elements, heads
  // and comments outside it.
  THtNode* html = nullptr;
  int others = 0;
  for (THtNode* child : GetNodes()) {
    if (child->Tag() == u"html" && !html)
      html = child;
    else if (!child->Tag().empty() && !OneOf(child->Tag(), kBodyChildrenSkipped))
      ++others;
  }
  if (html && others == 0) {
    CopyAttributesFrom(*html);
    SetTag(u"html");
    static_cast<THtmlNode*>(html)->MoveChildrentoParent(true);
    DeleteChild(html);
  }

  if (Tag() == u"body")
    BodyElement = this;
  else if (THtNode* body = NodebyName(u"body"))
    BodyElement = static_cast<TElement*>(body);
  else
    BodyElement = static_cast<TElement*>(NodebyName(u"html/body"));

  if (BodyElement) {
    int tagged = 0;
    for (THtNode* child : GetNodes())
      if (!child->Tag().empty() && !OneOf(child->Tag(), kBodyChildrenSkipped)) ++tagged;
    if (tagged > 1) BodyElement = nullptr;
  }

  // The document is the html element, also where the content has none, so
  // that its root is styled as the block it is.
  if (Tag().empty()) SetTag(u"html");
  if (!BodyElement) {
    // Content without a body of its own moves into a new body.
    TElement* body = AppendElement(*this, u"body", {});
    THtChildNodeList& children = GetNodes();
    for (int i = children.Count() - 2; i >= 0; --i)
      if (!OneOf(children[i]->Tag(), kStayOutsideBody)) {
        std::unique_ptr<THtNode> moved = children.Extract(i);
        THtNode* node = moved.get();
        body->GetNodes().Insert(0, std::move(moved));
        node->SetParent(body);
      }
    BodyElement = body;
    RecalcIndexes();
  }
}

void THtDocument::LoadfromFile(const String& FileName)
{
  qvx::TFileStream stream(FileName, qvx::fmOpenRead);
  const qvx::RawByteString bytes = stream.ReadRest();
  TMarkedText marked;
  if (!DecodeMarked(bytes, marked)) marked.Text = qvx::AnsiToString(bytes);
  String text;
  for (const String& line : qvx::SplitLines(marked.Text)) text += line + u"\r\n";
  CurrentFile = FileName;
  Parse(text, marked.Encoding, 0);
}

void THtDocument::LoadfromStream(qvx::TStream& AStream, THtmlEncoding AEncoding, int ACodePage)
{
  const qvx::RawByteString bytes = AStream.ReadRest();
  TMarkedText marked;
  if (!DecodeMarked(bytes, marked)) {
    if (AEncoding == heUTF16)
      marked.Text = qvx::DecodeText(bytes, qvx::CP_UTF16LE);
    else if (AEncoding == heANSI)
      marked.Text = qvx::AnsiToString(bytes);
    else
      marked.Text = qvx::Utf8ToString(bytes);
  }
  Parse(marked.Text, heDefault, ACodePage);
}

}  // namespace html
