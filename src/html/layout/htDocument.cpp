// The document's own file: its constructor and destructor (so its vtable), the
// tag registration, its style entry points and the whole-document conversions.
// It reaches the files of all the document's and its elements' overrides, and
// none of those calls into it.
#include "html/layout/htDocument.h"

#include <algorithm>
#include <unordered_map>

#include "Common/xStartup.h"
#include "Common/xStreams.h"
#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "html/base/htAnimation.h"
#include "html/base/htTextUtils.h"
#include "html/css/htCSSStyleSet.h"
#include "html/css/htStyleLookup.h"
#include "html/dom/htElementClasses.h"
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

namespace {

const THtCanvasClass& RequireCanvasClass(const THtCanvasClass* AClass)
{
  if (!AClass) AClass = DefaultCanvasClass();
  if (!AClass) throw qvx::Exception(u"No canvas class provided to HTML document");
  return *AClass;
}

constexpr StringView kPresentationalAttributes[] = {
    u"bgcolor", u"leftmargin", u"rightmargin", u"bottommargin", u"topmargin", u"align", u"color", u"size",
    u"background", u"dir", u"face", u"family", u"height", u"marginwidth", u"marginheight", u"nowrap",
    u"text", u"valign", u"width", u"wrap", u"hspace", u"vspace"};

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

namespace {

// Pages the HTML onto a temporary document of the class's recording class
// (the default class without one) and hands its pages to Save.
template <class FSave>
void PageHTMLOnce(StringView AHTML, StringView AStyles, const THtCanvasClass* ACanvasClass, bool AThreaded,
                  FSave Save)
{
  const THtCanvasClass* Class = ACanvasClass ? ACanvasClass : DefaultCanvasClass();
  if (!Class) throw EHtPagingError(u"No default canvas class is registered");
  THtDocument Document(&Class->PrintCanvasClass(), AThreaded);
  if (!AStyles.empty()) Document.ParseStyles(AStyles);
  Document.Parse(AHTML, heDefault, 0);
  Document.GeneratePagesForPrint(0, 0, false, 0);
  Save(*Document.Surface);
}

}  // namespace

TBytes THtDocument::HTMLtoPDF(StringView AHTML, StringView AStyles, const THtCanvasClass* ACanvasClass,
                              bool AThreaded)
{
  qvx::TMemoryStream Stream;
  PageHTMLOnce(AHTML, AStyles, ACanvasClass, AThreaded, [&](THtCanvas& Pages) { Pages.SavetoPDFStream(Stream); });
  return TBytes(Stream.Data().begin(), Stream.Data().end());
}

void THtDocument::HTMLtoPDFFile(StringView AHTML, const String& FileName, const THtCanvasClass* ACanvasClass,
                                bool AThreaded)
{
  PageHTMLOnce(AHTML, {}, ACanvasClass, AThreaded, [&](THtCanvas& Pages) { Pages.SavetoPDF(FileName); });
}

}  // namespace html
