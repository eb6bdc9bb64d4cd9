#pragma once
// The element base: the class of every laid-out node of an HTML document
// (blocks, inline boxes, text, replaced elements, form controls, table parts,
// inline SVG and the document itself). It adds to the styled node the owning
// document, the element's own line-layout flow, the line blocks it occupies in
// its container's flow, its transform and the virtual operations through
// which style application, layout and painting cooperate.
#include <cstdint>
#include <memory>
#include <utility>

#include "html/canvas/htMatrix.h"
#include "html/css/htStyledNode.h"

namespace html {

class THtDocument;
class TFlow;           // the line layout of an element's inline content
class THtLineBlocks;   // the runs an element occupies in its container's flow
class TOverflowData;   // scroll bars and offsets of a scrolling element

// Ownership of objects whose classes lie in units that include this header:
// the maker gives the deleter, so that this header needs only their names.
template <class T>
struct TOwnedDeleter {
  void (*Free)(T*) = nullptr;
  void operator()(T* p) const { Free(p); }
};
template <class T>
using TOwned = std::unique_ptr<T, TOwnedDeleter<T>>;
template <class T, class... Args>
TOwned<T> MakeOwned(Args&&... args)
{
  return TOwned<T>(new T(std::forward<Args>(args)...), TOwnedDeleter<T>{[](T* p) { delete p; }});
}

// Passed by value down painting, hit testing and mouse handling.
struct THtDrawInfo {
  std::int32_t ZIndex = 0;  // the stacking layer being painted
  float CX = 0, CY = 0;     // where the current container's content box lies on the surface
  float ACX = 0, ACY = 0;   // origin of the containing block of absolutely positioned descendants
};

class TElement : public TStyledHTMLNode {
public:
  TElement();
  ~TElement() override;

  THtNodeClass NodeClass() const override { return &CreateNodeOf<TElement>; }

  // ---- fields ----
  THtDocument* Document = nullptr;  // the owning document, not owned
  TOwned<TFlow> SelfFlow;            // lays out the own inline content; nil until needed
  TOwned<THtLineBlocks> LineBlocks;  // made by the text and line layout when first needed
  TOwned<TOverflowData> OverflowData;
  TCSSPseudoClasses PseudoElements;  // pseudo elements some rule styles for this element
  std::vector<std::int32_t> ZIndexes;  // of a stacking context: its layers, ascending
  THtMatrixData M;                     // the own CSS transform; identity when Flags is 0

  TElement* Parent() const { return static_cast<TElement*>(THtNode::Parent()); }
  bool StyleCalculated() const { return Flags.Has(efStyleCalculated); }

  // The child at that position of the child list.
  TElement* ChildAt(int Index) const { return static_cast<TElement*>(GetNode(Index)); }

  // ---- overrides of the node and the styled node ----
  void SetParent(THtNode* Value) override;
  THtNodeClass GetElementClass(StringView Tag, THtNode* ARoot) override;
  THtNode* AddChildOfClass(THtNodeClass NodeClass) override;
  bool QuirksMode() override;
  const float* ViewportWidthRef() const override;
  const float* ViewportHeightRef() const override;
  TElementStyleClass StyleClass() const override;
  float GetRealLeft() const override;
  float GetRealTop() const override;
  float GetSurfaceLeft() const override { return GetRealLeft(); }
  float GetSurfaceTop() const override { return GetRealTop(); }
  // Adds the element's class names to the document's names in use.
  void AfterParse() override;
  String DefaultFontFamily() const override;
  THAlign DefaultTextAlign() const override;
  std::uint32_t DefaultTextColor() const override;
  // CSS pixels per device pixel of the surface: its scale x 96 / its DPI.
  float PixelScale() const override;

  // ---- change notification ----
  // Kinds: 0 text content set, 1 user size applied, 3/4 table column
  // inserted/deleted, 5/6 table row inserted/deleted. Handed up to the root,
  // which drops it.
  virtual void ElementChanged(TElement* Element, std::uint8_t Kind, int Param);

  // Attributes and embedded resources
  // Takes the tag's attributes and acts on what the element is: a style
  // element's CSS and a linked style sheet go into the document's sheet, a
  // script goes to the document's script adapter, an xbody's attributes
  // become the document's.
  void ParseAttributes(THtmlParser& HP) override;
  // Parses s as the attribute list of a tag and applies it.
  void ParseAttributesString(StringView s) { THtmlNode::ParseAttributes(s); }
  // The presentational attributes, and a body's link colour as a rule.
  void ParseAttribute(StringView Param, StringView Value) override;
  // Nothing for an element; the document adds the CSS to its sheet.
  virtual void ParseStyles(StringView StyleText);
  // var() references resolve against the document's custom properties.
  const TCSSStyleSheet* DocumentStyleSheet() const override;
  // Style application
  // Tree editing and style hooks
  // Text and line blocks
  // Flows and line layout
};

}  // namespace html
