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

  // Attributes and embedded resources
  // Style application
  // Tree editing and style hooks
  // Text and line blocks
  // The element's runs, made on first use.
  THtLineBlocks& EnsureLineBlocks();
  // The ends of the run chain of the element's own flow; nil when it has none.
  // The flow's unit answers them; until then the element shows no nested flow.
  virtual class THtLineBlock* SelfFlowFirstBlock() const;
  virtual THtLineBlock* SelfFlowLastBlock() const;
  // Whether a caret can stand in the element; the base element is none.
  virtual bool IsLineElement() const { return false; }
  // Flows and line layout
};

}  // namespace html
