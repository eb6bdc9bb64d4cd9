// Editing the element tree after parsing (scripts, the editor, drag and drop,
// tables adding rows, form elements building their content) and the hooks
// that keep styles, document order and the document's work flags in step.
#include <memory>

#include "Common/xException.h"
#include "html/css/htStyleLookup.h"
#include "html/layout/htDocument.h"
#include "html/layout/htDocumentOrder.h"
#include "html/layout/htElement.h"
#include "html/layout/htFlow.h"

namespace html {

namespace {

// Raises when Ref is given and is not a child of Parent.
void CheckChild(const TElement& Parent, const TElement* Ref)
{
  if (Ref && Ref->THtNode::Parent() != &Parent) throw qvx::EListError(u"Element not found");
}

// Takes E out of its parent's child list to move it under Target.
std::unique_ptr<TElement> Detach(TElement& E, const TElement& Target)
{
  THtNode* parent = E.THtNode::Parent();
  QVX_ASSERT(parent, "a moved element belongs to a parent");
  QVX_ASSERT(&E != &Target && !Target.HasAsParent(&E), "an element cannot move into its own subtree");
  std::unique_ptr<THtNode> node = parent->GetNodes().Extract(&E);
  E.SetParent(nullptr);
  return std::unique_ptr<TElement>(static_cast<TElement*>(node.release()));
}

// Puts E at Position of Parent's children: it joins the document, takes its
// place in document order and finds its container.
TElement& PutChild(TElement& Parent, int Position, std::unique_ptr<TElement> E)
{
  TElement& child = *E;
  Parent.GetNodes().Insert(Position, std::move(E));
  child.SetParent(&Parent);
  child.TakeDocumentOrder();
  child.FindContainer();
  return child;
}

// Until the next cascade a new child has the inherited values of its
// parent's current style.
void InheritStyle(TElement& Child, const TElement& Parent)
{
  if (Child.BaseStyle() && Parent.BaseStyle() && Parent.StyleCalculated())
    Child.BaseStyle()->Inherit(*Parent.BaseStyle());
}

// New whole numbers of document order from the document's counter.
TWholeIndexSource WholeIndexes(THtDocument* Document)
{
  if (!Document) return {};
  return [Document]() -> double { return Document->GenIndex(); };
}

// Numbers the children from First to the last one in document order: the
// parser adds them without numbers.
void NumberChildrenFrom(TElement& Parent, THtNode* First)
{
  if (First) PlaceInDocumentOrder(*First, *Parent.LastChild(), WholeIndexes(Parent.Document));
}

void MarkForRelayout(THtDocument* Document, bool Reindex)
{
  if (!Document) return;
  Document->NeedRecalc = true;
  Document->NeedRepaint = true;
  if (Reindex) Document->NeedReindex = true;
}

}  // namespace

// ---------------------------------------------------------------- insertion

TElement& TElement::InsertAfter(TElement* EAfter, std::unique_ptr<TElement> E)
{
  CheckChild(*this, EAfter);
  return PutChild(*this, EAfter ? EAfter->NodeIndex() + 1 : 0, std::move(E));
}

TElement& TElement::InsertAfter(TElement* EAfter, TElement& E)
{
  CheckChild(*this, EAfter);
  if (&E == EAfter) return E;
  return InsertAfter(EAfter, Detach(E, *this));
}

TElement& TElement::InsertBefore(TElement& EBefore, std::unique_ptr<TElement> E)
{
  CheckChild(*this, &EBefore);
  return PutChild(*this, EBefore.NodeIndex(), std::move(E));
}

TElement& TElement::InsertBefore(TElement& EBefore, TElement& E)
{
  CheckChild(*this, &EBefore);
  if (&E == &EBefore) return E;
  return InsertBefore(EBefore, Detach(E, *this));
}

TElement& TElement::Add(std::unique_ptr<TElement> E)
{
  return PutChild(*this, Count(), std::move(E));
}

TElement& TElement::Add(TElement& E)
{
  return Add(Detach(E, *this));
}

THtNode* TElement::AddChildOfClass(THtNodeClass NodeClass)
{
  THtNode* child = TStyledHTMLNode::AddChildOfClass(NodeClass);
  if (auto* element = dynamic_cast<TElement*>(child)) {
    element->Document = Document;
    element->MoveLineBlocksToDocumentPool();
    element->TakeDocumentOrder();
    InheritStyle(*element, *this);
  }
  return child;
}

THtNode* TElement::AddChild(THtNodeClass NodeClass)
{
  THtNode* child = TStyledHTMLNode::AddChild(NodeClass);
  if (auto* element = dynamic_cast<TElement*>(child)) {
    element->TakeDocumentOrder();
    if (StyleCalculated()) element->FindContainer();
    InheritStyle(*element, *this);
  }
  return child;
}

void TElement::TakeDocumentOrder()
{
  TakeDocumentOrder(*this);
}

void TElement::TakeDocumentOrder(THtNode& Last)
{
  PlaceInDocumentOrder(*this, Last, WholeIndexes(Document));
}

void TElement::RenumberSubtree()
{
  if (!Document) return;
  Index = Document->GenIndex();
  if (THtChildNodeList* children = ChildNodeList())
    for (THtNode* child : *children)
      if (auto* element = dynamic_cast<TElement*>(child)) element->RenumberSubtree();
}

void THtDocument::RecalcIndexes()
{
  IndexCounter = 0;
  RenumberSubtree();
  NeedReindex = false;
}

// ---------------------------------------------------------------- HTML

THtNode* TElement::AddHTML(StringView HTML)
{
  THtNode* first = TStyledHTMLNode::AddHTML(HTML);
  NumberChildrenFrom(*this, first);
  if (Document) Document->RecalcStyles();
  return first;
}

THtNode* TElement::InsertHTML(StringView HTML)
{
  std::unique_ptr<THtNode> made = GetElementClass(u"div", nullptr)();
  QVX_ASSERT(dynamic_cast<TElement*>(made.get()), "the div class is an element class");
  made->SetTag(u"div");
  TElement* holder = &InsertAfter(nullptr, std::unique_ptr<TElement>(static_cast<TElement*>(made.release())));
  holder->Parse(HTML);
  holder->TakeDocumentOrder();
  THtNode* first = holder->Count() > 0 ? holder->GetNode(0) : nullptr;
  holder->MoveChildrentoParent(true);
  DeleteChild(holder);
  if (Document) Document->RecalcStyles();
  return first;
}

void TElement::SetInnerHTML(StringView s)
{
  Flags.Exclude(efSelfStyleProcessed);
  TStyledHTMLNode::SetInnerHTML(s);
  NumberChildrenFrom(*this, GetNode(0));
  // Dropped rather than reset: the layout makes a new one when it needs it.
  SelfFlow.reset();
  // The document styles its content once it has normalised it.
  if (Document && Document != this) UpdateStyle();
  MarkForRelayout(Document, true);
}

void TElement::SetInnerText(StringView Value)
{
  TStyledHTMLNode::SetInnerText(Value);
  NumberChildrenFrom(*this, GetNode(0));
  MarkForRelayout(Document, false);
}

void TElement::SetOuterHTML(StringView s)
{
  Flags.Exclude(efSelfStyleProcessed);
  SelfFlow.reset();
  if (TBaseElementStyle* style = BaseStyle()) {
    style->FProps.clear();
    style->PropertySet.reset();
    StyleLookupsChanged(*style);
    style->DropLastProps();
  }
  TStyledHTMLNode::SetOuterHTML(s);
  TakeDocumentOrder();
  StyleChanged(true);
  MarkForRelayout(Document, true);
}

void TElement::SetSelfStyle(StringView Value)
{
  TStyledHTMLNode::SetSelfStyle(Value);
  Flags.Exclude(efSelfStyleProcessed);
}

// ---------------------------------------------------------------- style hooks

void TElement::StyleChanged(bool ForceRecalc)
{
  TStyledHTMLNode::StyleChanged(ForceRecalc);
  if (!Document || !(Document->Active || ForceRecalc)) return;
  Document->Changed = true;
  if (auto* next = dynamic_cast<TStyledHTMLNode*>(NextSibling())) next->Flags.Exclude(efStyleCalculated);
}

void TElement::SetPseudoClass(TCSSPseudoClass PClass, bool Add, bool Recursive)
{
  if (TBaseElementStyle* style = BaseStyle()) style->ApplyPseudoClass(PClass, Add);
  if (!Recursive) return;
  if (THtChildNodeList* children = ChildNodeList())
    for (THtNode* child : *children)
      if (auto* element = dynamic_cast<TElement*>(child)) element->SetPseudoClass(PClass, Add, Recursive);
}

void TElement::CalcPseudoClasses()
{
  PseudoElements = {};
  DefaultStyleSheet().GetElementPseudoClasses(CSSElement(), PseudoElements);
  if (Document) Document->Styles.GetElementPseudoClasses(CSSElement(), PseudoElements);
}

void TElement::ContainerChanged()
{
  TBaseElementStyle* style = BaseStyle();
  if (!style) return;
  if (style->FElement != this) {
    StyleLookupsChanged(*style);
    style->FElement = this;
  }
  style->UpdateIntFontSize();
}

// ---------------------------------------------------------------- queries

TElement* TElement::CommonParentWith(const TElement& AElement) const
{
  for (THtNode* parent = THtNode::Parent(); parent; parent = parent->Parent())
    if (AElement.HasAsParent(parent)) return dynamic_cast<TElement*>(parent);
  return nullptr;
}

void THtDocument::RecalcStyles()
{
  if (NeedReindex) RecalcIndexes();
  Flags.Exclude(efStyleCalculated);
  CalcStyle(Styles);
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
  result->MoveLineBlocksToDocumentPool();
  return result;
}

std::unique_ptr<TElement> THtDocument::CreateTextNode(StringView AContent)
{
  std::unique_ptr<TElement> text = CreateElement(u"");
  if (text) text->SetContent(String(AContent));
  return text;
}

}  // namespace html
