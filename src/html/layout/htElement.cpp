/*
 * Ties a laid-out element to its document and answers the style engine's questions from it.
 * Joining a parent brings the document in, and SetDocument hands it down the subtree. Quirks mode,
 * the defaults and the pixel scale have an answer without a document, but the viewport methods
 * read through Document and need it set. Tree-wide operations recurse over the child list,
 * skipping nodes that are not elements, while change notices climb through Parent.
 */
#include "html/layout/htElement.h"

#include <cmath>

#include "Common/xUnicode.h"
#include "html/css/htStyleLookup.h"
#include "html/dom/htElementClasses.h"
#include "html/layout/htDocument.h"
#include "html/layout/htElementStyle.h"
#include "html/layout/htFlow.h"
#include "html/layout/htLineBlock.h"
#include "html/layout/htOverflowData.h"

namespace html {

TElement::TElement()
{
  CreateStyle();
}

TElement::TElement(TWithoutStyle) {}

TElement::~TElement()
{
  Flags.Include(efDestroying);
  // The document is itself an element, so it must not ask itself to forget itself; while it is
  // being destroyed its elements skip the call too.
  if (Document && Document != this && !Document->Destroying) Document->ForgetElement(*this);
  LineBlocks.reset();
  SelfFlow.reset();
  // The field is emptied before the delete runs, so nothing reached from that destructor finds a
  // pointer to a dying element.
  delete std::exchange(Before, nullptr);
  delete std::exchange(After, nullptr);
  MJoint.reset();
  // Done here rather than left to a base destructor, which would run after the fields declared in
  // TElement are gone.
  DeleteAllChildren();
}

void TElement::SetParent(THtNode* Value)
{
  TStyledHTMLNode::SetParent(Value);
  // Only answers whose walk went through this element to its old parent
  // depend on the link.
  if (const TBaseElementStyle* style = BaseStyle()) StyleLookupsChanged(*style);
  // A null Value gives a null parent, so a detached element keeps its Document.
  auto* parent = dynamic_cast<TElement*>(Value);
  if (parent && parent->Document && parent->Document != Document) {
    if (Document)
      Document = parent->Document;
    else
      SetDocument(*parent->Document);
  }
  Flags.Exclude(efPseudoCalculated);
  StyleChanged(true);
}

void TElement::SetDocument(THtDocument& Value)
{
  // Set before the move below, which needs the document's pool.
  Document = &Value;
  MoveLineBlocksToDocumentPool();
  if (THtChildNodeList* children = ChildNodeList())
    for (THtNode* child : *children)
      if (auto* element = dynamic_cast<TElement*>(child)) element->SetDocument(Value);
}

THtNodeClass TElement::GetElementClass(StringView Tag, THtNode*)
{
  return TElementClasses::Global().GetElementClass(Tag);
}

bool TElement::QuirksMode()
{
  return Document ? Document->QuirksMode() : true;
}

const float* TElement::ViewportWidthRef() const
{
  // The address of the live field, so a holder sees later width changes; it is valid only as long
  // as the document.
  return &Document->ClientWidth;
}

const float* TElement::ViewportHeightRef() const
{
  return &Document->ClientHeight;
}

float TElement::ViewportHeight() const
{
  Document->ReadViewportHeight = true;
  return Document->ClientHeight;
}

void TElement::HeightBaseResolved(const float* Base) const
{
  Document->NoteHeightBase(Base);
}

TElementStyleClass TElement::StyleClass() const
{
  return &TElementStyle::Create;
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
  // Example: scale 1 at 192 DPI gives 1 x 96 / 192 = 0.5. Without a surface or a positive DPI the
  // answer is 1, which also avoids dividing by zero.
  const THtCanvas* surface = Document ? Document->Surface.get() : nullptr;
  return surface && surface->DPI > 0 ? surface->CurrentScale() * 96 / static_cast<float>(surface->DPI) : 1;
}

void TElement::ElementChanged(TElement* Element, std::uint8_t Kind, int Param)
{
  if (TElement* parent = Parent()) parent->ElementChanged(Element, Kind, Param);
}

std::int32_t TElement::GetUserWidth() const
{
  return Document && Document->SizingElement == this ? Document->PendingUserWidth : 0;
}

std::int32_t TElement::GetUserHeight() const
{
  return Document && Document->SizingElement == this ? Document->PendingUserHeight : 0;
}

void TElement::ApplyUserSize()
{
  const TBoxSizing Sizing = Style()->BoxSizing();
  const bool Outer = Sizing == bsBorderbox || Sizing == bsPaddingbox;
  // Example: a pending width of 200 with an InnerDeltaX of 20.4 declares 220px on a border box and
  // 200px on a content box. A size of 0 or less declares nothing, so that dimension keeps its
  // style.
  const auto Declare = [&](StringView Name, std::int32_t Size, float Delta) {
    if (Size <= 0) return;
    if (Outer) Size += static_cast<std::int32_t>(std::lround(Delta));
    AddCSS(String(Name) + u":" + qvx::IntToStr(Size) + u"px;", true, 0);
  };
  // The getters answer 0 once this element is no longer the document's SizingElement, so this must
  // run before that is cleared.
  Declare(u"width", GetUserWidth(), InnerDeltaX());
  Declare(u"height", GetUserHeight(), InnerDeltaY());
  ElementChanged(this, 1, 0);
}

TRectF TElement::GetBoundingClientRect() const
{
  const TRectF border = BorderRect();
  const float dx = GetSurfaceLeft(), dy = GetSurfaceTop();
  TRectF r{border.Left + dx, border.Top + dy, border.Right + dx, border.Bottom + dy};
  // The nearest MJoint, the element's own included, already contains the transforms further up;
  // going on after it would apply them twice.
  for (const TElement* element = this; element; element = element->Parent())
    if (element->MJoint) {
      r = element->MJoint->TransformRect(r);
      break;
    }
  if (Document && Document->Surface) r = Document->Surface->RootMatrix.TransformRect(r);
  return r;
}

bool TElement::InFixedContainer() const
{
  const auto fixed = [](const TStyledHTMLNode& node) {
    const TBaseElementStyle* style = node.BaseStyle();
    return style && (style->FPosition == epFixed || style->FPosition == epRunning);
  };
  if (fixed(*this)) return true;
  if (!Document || !Document->HasFixedAttachment) return false;
  // Stops at a node without a container or one that is its own container, which would otherwise
  // loop forever.
  for (const TStyledHTMLNode* node = this; node->ContainerNode() && node->ContainerNode() != node;) {
    node = node->ContainerNode();
    if (fixed(*node)) return true;
  }
  return false;
}

void TElement::HideControls()
{
  if (THtChildNodeList* children = ChildNodeList())
    for (THtNode* child : *children)
      if (auto* element = dynamic_cast<TElement*>(child)) element->HideControls();
}

void TElement::CanvasChanged()
{
  MJoint.reset();
  BackgroundImage = nullptr;
  // Either may be null; the cast then gives null and it is skipped.
  for (TStyledHTMLNode* generated : {Before, After})
    if (auto* element = dynamic_cast<TElement*>(generated)) element->CanvasChanged();
  if (THtChildNodeList* children = ChildNodeList())
    for (THtNode* child : *children)
      if (auto* element = dynamic_cast<TElement*>(child)) element->CanvasChanged();
}

}  // namespace html
