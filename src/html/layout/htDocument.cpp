#include "html/layout/htDocument.h"

#include <algorithm>
#include <span>
#include <string_view>
#include <unordered_map>

#include "Common/xCodePage.h"
#include "Common/xStartup.h"
#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "html/base/htAnimation.h"
#include "html/base/htTextUtils.h"
#include "html/css/htCSSStyleSet.h"
#include "html/css/htStyleLookup.h"
#include "html/dom/htElementClasses.h"
#include "html/dom/htParser.h"
#include "html/layout/htDetailsElement.h"
#include "html/layout/htFlow.h"
#include "html/layout/htFormElements.h"
#include "html/layout/htFormValues.h"
#include "html/layout/htGlobal.h"
#include "html/layout/htImageElement.h"
#include "html/layout/htPageBreakElement.h"
#include "html/layout/htSVGElement.h"
#include "html/layout/htSelection.h"
#include "html/layout/htTable.h"
#include "html/layout/htTextElement.h"

namespace html {

void RegisterDefaultElementClasses()
{
  // Documents of several threads may be the first.
  static std::once_flag registered;
  std::call_once(registered, [] {
    TElementClasses& registry = TElementClasses::Global();
    registry.RegisterElementClass(u"", &CreateNodeOf<TTextElement>);
    registry.RegisterElementClass(u"br", &CreateNodeOf<TTextElement>);
    registry.RegisterElementClass(u"*", &CreateNodeOf<TElement>);
    registry.RegisterElementClass(u"table", &CreateNodeOf<TTableElement>);
    registry.RegisterElementClass(u"tr", &CreateNodeOf<TTableRow>);
    registry.RegisterElementClass(u"td", &CreateNodeOf<TTableCell>);
    registry.RegisterElementClass(u"th", &CreateNodeOf<TTableCell>);
    registry.RegisterElementClass(u"details", &CreateNodeOf<TDetailsElement>);
    registry.RegisterElementClass(u"img", &CreateNodeOf<TImageElement>);
    registry.RegisterElementClass(u"doc-section", &CreateNodeOf<TPageBreakElement>);
    registry.RegisterElementClass(u"iframe", &CreateNodeOf<TIFrameElement>);
    RegisterSVGElementClasses();
    RegisterFormElementClasses();
  });
}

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

const THtCanvasClass& RequireCanvasClass(const THtCanvasClass* AClass)
{
  if (!AClass) AClass = DefaultCanvasClass();
  if (!AClass) throw qvx::Exception(u"No canvas class provided to HTML document");
  return *AClass;
}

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
constexpr StringView kPresentationalAttributes[] = {
    u"bgcolor", u"leftmargin", u"rightmargin", u"bottommargin", u"topmargin", u"align", u"color", u"size",
    u"background", u"dir", u"face", u"family", u"height", u"marginwidth", u"marginheight", u"nowrap",
    u"text", u"valign", u"width", u"wrap", u"hspace", u"vspace"};

bool OneOf(StringView Tag, std::span<const StringView> Tags)
{
  return std::find(Tags.begin(), Tags.end(), Tag) != Tags.end();
}

}  // namespace

THtDocument::THtDocument(const THtCanvasClass* ACanvasClass, bool AThreaded)
    : CanvasClass(&RequireCanvasClass(ACanvasClass)),
      DoubleBuffered(CanvasClass->GetFlags().Has(hcfNeedBuffer)),
      BodyElement(this),
      Surface(CanvasClass->CreateCanvas())
{
  RegisterDefaultElementClasses();
  // Made before the first document is complete, so it outlives every
  // document (even a static one), whose destructor cancels its loads there.
  HtGlobal();
  Document = this;
  FontCollection = AThreaded || !qvx::IsWindowThread() ? nullptr : CanvasClass->SharedFontCollection();
  if (!FontCollection) MakeOwnFontCollection();
  Surface->UseFontCollection(FontCollection);
  Surface->DPI = DPI;
  BaseStyle()->FDisplay = dsBlock;
  SetContainer(this);
  Selection = std::make_unique<TDocSelection>(*this);
}

void THtDocument::MakeOwnFontCollection()
{
  FOwnFontCollection = CanvasClass->CreateFontCollection();
  FontCollection = FOwnFontCollection.get();
  // A recorded document's web fonts go to print with its pages.
  FOwnFontCollection->FKeepFontData = CanvasClass->RecordsPages();
}

THtDocument::~THtDocument()
{
  Destroying = true;
  // No picture of the document is written once it goes.
  HtGlobal().UnsubscribeLoads(*this);
  if (FSubscribedtoAnimation) AnimationTimer->UnregisterDoc(this);
  // The elements go first: they may still ask their document while they go.
  DeleteAllChildren();
}

std::unique_ptr<TElement> THtDocument::CreateElement(StringView ATag)
{
  std::unique_ptr<THtNode> node = GetElementClass(ATag, nullptr)();
  auto* element = dynamic_cast<TElement*>(node.get());
  if (!element) return nullptr;
  node.release();
  std::unique_ptr<TElement> result(element);
  result->SetTag(ATag);
  result->Document = this;
  return result;
}

std::unique_ptr<TElement> THtDocument::CreateTextNode(StringView AContent)
{
  std::unique_ptr<TElement> text = CreateElement(u"");
  if (text) text->SetContent(String(AContent));
  return text;
}

TElement* THtDocument::AppendElement(TElement& Parent, StringView Tag, StringView Content)
{
  THtNode* node = Parent.AddChild(GetElementClass(Tag, nullptr));
  node->SetTag(Tag);
  node->SetContent(String(Content));
  return static_cast<TElement*>(node);
}

TElement* THtDocument::AddStyleElement(StringView StyleContent)
{
  auto* head = static_cast<TElement*>(NodebyName(u"head"));
  return AppendElement(head ? *head : *this, u"style", StyleContent);
}

TElement* THtDocument::AddScriptElement(StringView ScriptContent)
{
  auto* head = static_cast<TElement*>(NodebyName(u"head"));
  return AppendElement(head ? *head : *this, u"script", ScriptContent);
}

TElement* THtDocument::Head()
{
  THtNode* head = NodebyName(u"head");
  if (!head && BodyElement && BodyElement != this && BodyElement->Parent() != this && BodyElement->Parent())
    head = BodyElement->Parent()->NodebyName(u"head");
  if (!head) head = NodebyName(u"html/head");
  if (head) return static_cast<TElement*>(head);
  auto* html = static_cast<TElement*>(NodebyName(u"html"));
  TElement& parent = html ? *html : *this;
  std::unique_ptr<TElement> created = CreateElement(u"head");
  TElement* result = created.get();
  parent.GetNodes().Insert(0, std::move(created));
  result->SetParent(&parent);
  return result;
}

IHtNodeList THtDocument::StyleSheets()
{
  return XPath(u"//style");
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

void THtDocument::SetInnerHTML(StringView Value)
{
  BodyElement = this;
  TElement::SetInnerHTML(Value);
  NormalizeStructure();
  // After normalising: styled before, a body of the content would not yet be
  // the document's body and would be renamed like a nested one.
  UpdateStyle();
}

void THtDocument::SetOuterHTML(StringView Value)
{
  BodyElement = this;
  TElement::SetOuterHTML(Value);
  NormalizeStructure();
}

void THtDocument::ParseStyles(StringView StyleText)
{
  if (!SharedStyles) {
    Styles.Parse(StyleText);
    return;
  }
  std::shared_ptr<TCSSStyleSheet> sheet = StyleSheetCache().DocumentSheet(StyleText);
  Styles.Assign(*sheet);
  FMergedSheets.push_back(std::move(sheet));
}

bool THtDocument::CalcStyle(TCSSStyleSheet& AStyles)
{
  if (Painting) return false;
  BaseStyle()->FDisplay = dsBlock;
  bool changed;
  {
    const std::lock_guard<std::recursive_mutex> guard(LayoutLock);
    const TStyleLookupScope lookups;
    InCalculation = true;
    AStyles.TestMediaSets(Media, static_cast<std::int64_t>(ClientWidth), static_cast<std::int64_t>(ClientWidth));
    changed = TElement::CalcStyle(AStyles);
    InCalculation = false;
  }
  Changed = false;
  return changed;
}

void THtDocument::RecalcStyles()
{
  if (NeedReindex) RecalcIndexes();
  Flags.Exclude(efStyleCalculated);
  CalcStyle(Styles);
}

void THtDocument::ResetStyle(bool ResetLast)
{
  BaseStyle()->Reset(ResetLast);
  if (DefaultFontSize != 0) BaseStyle()->IntFontSize = DefaultFontSize;
}

void THtDocument::ConvertAttributesToStyle()
{
  for (THtNode* node = this; node; node = node->NextNode()) {
    auto* element = dynamic_cast<TElement*>(node);
    if (!element || !element->Attributes() || element->Attributes()->Count() == 0) continue;
    const String& virtualStyle = element->VirtualSelfStyle();
    if (virtualStyle.empty()) continue;
    const String style = element->GetSelfStyle();
    // The attribute's own declarations stay last, so that they still win.
    element->SetAttribute(u"style", style.empty() ? virtualStyle : virtualStyle + u";" + style);
    for (StringView name : kPresentationalAttributes) element->Attributes()->ClearAttr(name);
  }
}

void THtDocument::SetQuirksModeSelector(THtQuirksMode Value)
{
  FQuirksModeSelector = Value;
  if (Value == qmQuirks) FQuirksMode = true;
  else if (Value == qmDocType) FQuirksMode = false;
}

void THtDocument::ForgetElement(const TElement& Element)
{
  if (BodyElement == &Element) BodyElement = this;
  // A selection end that goes leaves no dangling reference; SaveSelection
  // keeps a selection across a change as absolute positions.
  if (Selection && (Selection->StartElement() == &Element || Selection->EndElement() == &Element))
    Selection->Clear();
  if (SizingElement == &Element) SizingElement = nullptr;
  if (FFootNoteSet.erase(&Element) != 0) std::erase(FFootNotes, &Element);
  if (CurrentSection == &Element) CurrentSection = nullptr;
  if (PageSection == &Element) PageSection = nullptr;
  DeleteElementAnimations(Element);
  ForgetMouseElement(Element);
}

THtFont& THtDocument::GetFont(const String& Family, THtFontStyles Style, const std::vector<String>& FeatureSettings,
                              float Height)
{
  if (!FontCollection->Shared()) return FontCollection->GetFont(Family, Style, FeatureSettings, Height);
  const std::lock_guard<std::mutex> guard(SharedFontCollectionLock());
  return FontCollection->GetFont(Family, Style, FeatureSettings, Height);
}

}  // namespace html
