#include "html/layout/htElement.h"

#include "html/dom/htElementClasses.h"
#include "html/layout/htDocument.h"

namespace html {

TElement::TElement()
{
  CreateStyle();
}

TElement::~TElement() = default;

void TElement::SetParent(THtNode* Value)
{
  TStyledHTMLNode::SetParent(Value);
  if (auto* parent = dynamic_cast<TElement*>(Value); parent && parent->Document) Document = parent->Document;
}

THtNodeClass TElement::GetElementClass(StringView Tag, THtNode*)
{
  return TElementClasses::Global().GetElementClass(Tag);
}

THtNode* TElement::AddChildOfClass(THtNodeClass NodeClass)
{
  THtNode* child = TStyledHTMLNode::AddChildOfClass(NodeClass);
  if (auto* element = dynamic_cast<TElement*>(child)) element->Document = Document;
  return child;
}

bool TElement::QuirksMode()
{
  return Document ? Document->QuirksMode() : true;
}

const float* TElement::ViewportWidthRef() const
{
  return &Document->ClientWidth;
}

const float* TElement::ViewportHeightRef() const
{
  return &Document->ClientHeight;
}

TElementStyleClass TElement::StyleClass() const
{
  return [] { return std::make_unique<TBaseElementStyle>(); };
}

float TElement::GetRealLeft() const
{
  const TStyledHTMLNode* container = ContainerNode();
  return container && container != this ? container->PageX() : 0;
}

float TElement::GetRealTop() const
{
  const TStyledHTMLNode* container = ContainerNode();
  return container && container != this ? container->PageY() : 0;
}

void TElement::AfterParse()
{
  TStyledHTMLNode::AfterParse();
  if (!Document) return;
  for (const TCSSClassRec& rec : ClassHashes()) Document->DocumentClasses.insert(rec.Name);
}

String TElement::DefaultFontFamily() const
{
  return Document ? Document->DefaultFontName : TStyledHTMLNode::DefaultFontFamily();
}

THAlign TElement::DefaultTextAlign() const
{
  return Document ? Document->DefaultTextAlign : TStyledHTMLNode::DefaultTextAlign();
}

std::uint32_t TElement::DefaultTextColor() const
{
  return Document ? Document->DefaultTextColor : TStyledHTMLNode::DefaultTextColor();
}

float TElement::PixelScale() const
{
  const THtCanvas* surface = Document ? Document->Surface.get() : nullptr;
  return surface && surface->DPI > 0 ? surface->CurrentScale() * 96 / static_cast<float>(surface->DPI) : 1;
}

void TElement::ElementChanged(TElement* Element, std::uint8_t Kind, int Param)
{
  if (TElement* parent = Parent()) parent->ElementChanged(Element, Kind, Param);
}

}  // namespace html
