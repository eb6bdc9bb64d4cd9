#pragma once
// The styled node: the node of an HTML tree that carries a computed style, its
// own style sheet (from the style attribute, presentational attributes and CSS
// added at run time), its class list with hashes for selector matching, its CSS
// counters, its box metrics in CSS pixels and the flags layout and painting
// keep per node. The layout's element classes derive from it; the virtual
// operations below are the contract between styling and layout, and those
// without a meaningful base (viewport, style class, page positions) are
// supplied by every concrete element class.
//
// The node is the IStyledElement its computed style sees; it answers selector
// matching through a small ICSSElement alias (CSSElement), because the matching
// interface's names (Tag, Parent, ChildIndex) mean something else on a node.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "Common/xTypes.h"
#include "html/base/htGraphics.h"
#include "html/css/htCSSElementStyle.h"
#include "html/css/htCSSMatch.h"
#include "html/css/htCSSStyleSheet.h"
#include "html/dom/htNode.h"

namespace html {

class TBlockFloats;
class TStyledHTMLNode;

// clang-format off
enum TElementFlag : std::uint8_t {
  efDrag, efDragMoved, efHasFloatElements, efHasAnimatedImages, efHSizeTracking, efVSizeTracking,
  efPBBeforeProcessed, efPBAfterProcessed, efPBInsideProcessed, efDrawn, efCompletelyDrawn,
  efSelfStyleProcessed, efDesignerSelected, efChecked, efMultiClass, efLineBreak, efNeedRecalc,
  efHasBlockElements, efHasBackground, efHasBorder, efVisible, efStyleCalculated, efHasCounters,
  efHasOutOfFlowElements, efText, efSpellChecked, efDestroying, efStackingContext, efTableCell,
  efVertical, efVMProcessed, efHasOverflow, efPseudoCalculated, efHasControls,
};
// clang-format on
using TElementFlags = TEnumSet<TElementFlag, std::uint64_t>;

// Which widths and heights are known before layout: fixed from the style
// alone, definite when resolvable without laying out the content.
// clang-format off
enum TCSSSizeFlag : std::uint8_t {
  sfFixedWidth, sfDefiniteWidth, sfFixedOuterDelta, sfDefiniteOuterDelta, sfFixedMinWidth,
  sfDefiniteMinWidth, sfFixedMaxWidth, sfDefiniteMaxWidth, sfFixedHeight, sfDefiniteHeight,
  sfFixedOuterVDelta, sfDefiniteOuterVDelta, sfFixedMinHeight, sfDefiniteMinHeight, sfFixedMaxHeight,
  sfDefiniteMaxHeight, sfGrowToContainer,
};
// clang-format on
using TCSSSizeFlags = TEnumSet<TCSSSizeFlag, std::uint32_t>;

struct TCSSCounter {
  String Name;
  std::int32_t Value = 0;
};

// The class a node creates its computed style from.
using TElementStyleClass = std::unique_ptr<TBaseElementStyle> (*)();

// The node as selector matching sees it; answers in constant time.
class TStyledCSSElement final : public ICSSElement {
public:
  explicit TStyledCSSElement(TStyledHTMLNode& node) : FNode(node) {}

  StringView Tag() const override;
  const String* Attribute(StringView Name) const override;
  bool HasAttributes() const override;
  StringView Id() const override;
  std::span<const TCSSClassRec> Classes() const override;
  const ICSSElement* Parent() const override;
  const ICSSElement* PreviousElement() const override;
  int ChildIndex() const override;
  int TagIndex() const override;
  TCSSPseudoClasses CurrentPC() const override;

private:
  TStyledHTMLNode& FNode;
};

class TStyledHTMLNode : public THtmlNode, public IStyledElement {
public:
  TStyledHTMLNode();
  ~TStyledHTMLNode() override;

  // ---- fields kept for layout and painting ----
  std::shared_ptr<TCSSStyleSheet> SelfStyleSheet;  // shared between nodes with the same inline style
  double Index = 0;                                // document order, given by the document
  TRectF OuterRect;                                // the margin box as laid out
  float MarginTop = 0, MarginRight = 0, MarginBottom = 0, MarginLeft = 0;
  float BorderTop = 0, BorderRight = 0, BorderBottom = 0, BorderLeft = 0;
  float PaddingTop = 0, PaddingBottom = 0;
  float ContentWidth = 0, ContentHeight = 0;
  float VDelta = 0;
  TElementFlags Flags;
  TCSSSizeFlags SizeFlags;
  std::int32_t StartPage = 0;
  TStyledHTMLNode* Before = nullptr;  // ::before and ::after nodes, not owned
  TStyledHTMLNode* After = nullptr;
  std::vector<TCSSCounter> Counters;
  bool FIgnorePageBreakInside = false;
  // The content box, computed by CalcRects; lengths keep these addresses as
  // their percentage bases.
  float FInnerWidth = 0, FInnerHeight = 0;
  float FPaddingRight = 0, FPaddingLeft = 0;  // as stored; read through PaddingLeft/PaddingRight

  TBaseElementStyle* BaseStyle() const { return FStyle.get(); }
  // The containing block; the root is its own.
  TStyledHTMLNode* ContainerNode() const { return FContainer; }
  void SetContainer(TStyledHTMLNode* Value) { FContainer = Value; }
  const ICSSElement& CSSElement() const { return FCSSElement; }
  std::span<const TCSSClassRec> ClassHashes() const { return FClassHashes; }
  const String& VirtualSelfStyle() const { return FVirtualSelfStyle; }
  // The block's float map, created on first use.
  TBlockFloats& FloatMap();
  bool HasFloatMap() const { return FFloatMap != nullptr; }
  // The padding sides after the writing direction: swapped in right-to-left.
  float PaddingLeft() const;
  float PaddingRight() const;
  // The styled parent; nil at the top or under a plain node.
  TStyledHTMLNode* StyledParent() const;

  // ---- overrides of the node ----
  IHtNodeList GetJQueryList(StringView Query, bool FirstOnly) override;
  bool SetAttribute(StringView Name, StringView Value) override;
  THtNode* InternalParse(THtmlParser& HP) override;
  void SetOuterHTML(StringView Value) override;
  void SetStyleClass(StringView Value) override;
  // Empty for hidden, script, style, comment and directive nodes; a list
  // item's text starts with its marker.
  String GetInnerText() override;
  // Takes the parser's attributes and applies the presentational ones.
  void ParseAttributes(THtmlParser& HP) override;
  void CSS(StringView Value) override { AddVirtualCSS(Value); }
  void AddClass(StringView CSSClass) override;
  void RemoveClass(StringView CSSClass) override;
  bool HasClass(StringView CSSClass) override;

  // ---- virtual operations of the styled node ----
  virtual TRectF& OuterRectRef() { return OuterRect; }
  // The document's viewport extent: the percentage bases of the root's width
  // and of the root's and fixed elements' heights.
  const float* ViewportWidthRef() const override = 0;
  const float* ViewportHeightRef() const override = 0;
  virtual std::int32_t GetUserWidth() const { return 0; }
  virtual std::int32_t GetUserHeight() const { return 0; }
  virtual void SetUserWidth(std::int32_t) {}
  virtual void SetUserHeight(std::int32_t) {}
  // Creates the computed style of the StyleClass and binds it to the node.
  virtual void CreateStyle();
  virtual TElementStyleClass StyleClass() const = 0;
  virtual float GetRealLeft() const = 0;
  virtual float GetRealTop() const = 0;
  virtual float GetSurfaceLeft() const = 0;
  virtual float GetSurfaceTop() const = 0;
  virtual void FindContainer();
  virtual void ContainerChanged() {}
  virtual void ResetStyle(bool ResetLast) { FStyle->Reset(ResetLast); }
  virtual String EvaluateContent(StringView Text) { return String(Text); }
  virtual void FreeSelfStyleSheet();
  // The nearest "html" ancestor, else the topmost; a node without parent answers itself.
  virtual TStyledHTMLNode* GetHTMLElement();
  String DefaultFontFamily() const override { return u"Arial"; }
  THAlign DefaultTextAlign() const override { return thStart; }
  std::uint32_t DefaultBorderColor() const override { return 0xFF808080; }
  std::uint32_t DefaultTextColor() const override { return 0xFF000000; }
  virtual void CalcPseudoClasses() {}
  float PixelScale() const override { return 1.0f; }
  virtual float VScrollBarWidth() const { return 0; }
  virtual float HScrollBarHeight() const { return 0; }
  virtual float MinContentWidth() { return 0; }
  virtual float MaxContentWidth() { return 0; }
  // Maps a presentational attribute to the virtual style.
  virtual void ParseAttribute(StringView Param, StringView Value);
  void StyleChanged(bool ForceRecalc) override;
  virtual int StartLine() const { return 0; }
  virtual int EndLine() const { return 0; }
  virtual bool Visible() const { return Flags.Has(efVisible); }
  virtual bool IsText() const { return false; }
  virtual bool IsReplacedElement() const { return false; }
  virtual void* InternalObject() { return nullptr; }

  // ---- geometry: boxes, deltas, size flags, containers and flow ----
  // The outer extent, margins included.
  float CalcWidth() const { return OuterRect.Right - OuterRect.Left; }
  float CalcHeight() const { return OuterRect.Bottom - OuterRect.Top; }
  TRectF BorderRect() const;
  TRectF PaddingRect() const;
  virtual TRectF InnerRect() const;
  virtual TRectF Rects(int) const { return BorderRect(); }
  float InnerDeltaX() const;
  float InnerDeltaY() const;
  float OuterDeltaX() const;
  float OuterDeltaY() const;
  float LeftDelta() const;
  float TopDelta() const;
  float RightDelta() const;
  float BottomDelta() const;
  // The content box's page position.
  float PageX() const { return GetRealLeft() + InnerRect().Left; }
  float PageY() const { return GetRealTop() + InnerRect().Top; }
  void OffsetRects(float dx, float dy);
  float MinWidth() const;
  float MaxWidth() const;
  float MinHeight() const;
  float MaxHeight() const;
  virtual bool RelativeWidth() const;
  bool RelativeHeight() const;
  int ColumnCount() const;
  // Moves X by Value along the writing direction.
  void RTLInc(float& X, float Value) const;
  // The float map's intrusion from the left (right) over the band y1..y2.
  float GetLeft(float y1, float y2) const;
  float GetRight(float y1, float y2) const;
  // The bottom of the last float on that side; 0 without floats.
  float GetLeftClearTop() const;
  float GetRightClearTop() const;

  // Margins, paddings and borders that do not depend on the container.
  void CalcFixedMetrics();
  // Paddings and borders that hold percentages or other relative values.
  void CalcRelativePaddings();
  // The content box from the outer rectangle.
  virtual void CalcRects();
  void CalcSizeFlags(bool Reset);
  // Marks the node, and the containers up to a fixed width, as growing to its container.
  void GrowtoContainer();

  // The node is its own container, or has no styled parent.
  bool IsRoot() const;
  TStyledHTMLNode* BlockContainer() const;
  TStyledHTMLNode* NearestBlockParent() const;
  TStyledHTMLNode* PositionedAncestor() const;
  bool InFixedOrRunning() const;
  bool InAbsoluteContext() const;
  bool IsBlockContainer() const;
  bool IsAbsoluteContainer() const;
  bool OutofFlow() const;
  bool InFlow() const;
  bool IsBlock() const;
  bool IsBlockOrInlineBlock() const;
  // Side: 0 top, 1 right, 2 bottom, 3 left.
  bool HasCollapsibleMargin(int Side) const;
  bool HasNonAutoMargin(int Side) const;
  int StyleHeight() const;

  // ---- own style sheet and virtual style ----
  // Adds declarations to the own sheet (weight 0 means the inline weight);
  // UpdateStyleAttr writes the sheet back into the style attribute.
  void AddCSS(StringView css, bool UpdateStyleAttr, std::uint32_t AWeight);
  // AddCSS on the node and its descendants, skipping text and inline subtrees.
  void AddCSSRecursive(StringView css, bool UpdateStyleAttr);
  void ClearCSS(StringView PropName, bool UpdateStyleAttr);
  // Drops the property from what the presentational attributes declared, so
  // that a rebuilt own sheet no longer has it; the built sheet is untouched.
  void ClearVirtualCSS(StringView PropName);
  void ClearCSSRecursive(StringView PropName, bool UpdateStyleAttr);
  void AddVirtualCSS(StringView css);
  void AddVirtualCSS2(StringView CSSName, StringView CSSValue);
  // Gives a shared own sheet up for a private one built from the attributes.
  void UniqueSelfStyle();
  // The own sheet, rebuilt from the style attribute and the virtual style
  // when they changed (taken from the process's sheet cache when Shared,
  // so that the many nodes that declare the same share one); nil when the
  // node declares nothing of its own.
  TCSSStyleSheet* CurrentSelfStyleSheet(bool Shared = false);
  // Computes the style the way the layout does before it lays the node out
  // (the parent's style must be current): creates it and finds the container
  // when needed, resets it, inherits from the parent, merges the cascade of
  // the default sheet, the document's sheet (when given) and the own sheet,
  // and sets the font size. List is scratch space reused between nodes;
  // Shared takes own sheets from the process's sheet cache.
  void CalcStyle(const TCSSStyleSheet* DocumentSheet, TCSSWeightList& List, bool Shared = false);

  // ---- flags, counters, classes ----
  void SetFlag(TElementFlag Flag, bool Value, bool RecursiveUp, bool RecursiveDown,
               const TStyledHTMLNode* StopElement = nullptr);
  void SetCounter(StringView Name, std::int32_t Value) override;
  // The nearest counter of the name in scope: the node's, its earlier
  // siblings', then the same from each ancestor; nil when there is none.
  const TCSSCounter* CounterInScope(StringView Name) const;
  // Increments the counter CounterInScope finds.
  void IncrementCounter(StringView Name) override;
  // Roman markers hold 1 to 3999 and alphabetic ones 1 to 475254 ("zzzz");
  // other numbers are decimal.
  static String FormatCounter(TListStyleType ListStyleType, int Number);
  // The number of a list item or counter Index steps after Start, held in
  // the 32-bit range instead of wrapping.
  static std::int32_t ListItemNumber(std::int32_t Start, int Index);
  void UpdateClassHashes();
  bool IsLineBreak() const { return Flags.Has(efLineBreak); }

  // ---- queries ----
  // The nearest non-empty lang attribute up the ancestors; "en" when none.
  String Lang() const;
  // ARGB: the background colour of the nearest node up the ancestors that has
  // one, looking only through inline boxes; 0 when none.
  std::uint32_t BackgroundColor() const;
  THtNode* FirstNonEmptyChild() const;
  THtNode* LastNonEmptyChild() const;
  IHtNodeList JQuery(StringView Query, bool FirstOnly);
  void JQuery(StringView Query, const THtNodeProcRef& Proc);

  // ---- IStyledElement ----
  // The node's tag; on a styled node the view replaces the node's string.
  StringView Tag() const override { return THtNode::Tag(); }
  TBaseElementStyle* Style() const override { return FStyle.get(); }
  IStyledElement* ParentElement() const override { return StyledParent(); }
  IStyledElement* Container() const override { return FContainer; }
  const float* InnerWidth() const override { return &FInnerWidth; }
  const float* InnerHeight() const override { return &FInnerHeight; }
  const TCSSTokens* CustomProperty(StringView name) const override;
  const TMeasure* RootFontSize() const override;
  float ViewportWidth() const override;
  float ViewportHeight() const override;
  using THtmlNode::QuirksMode;
  // The node's answer; the layout element answers its document's mode.
  bool QuirksMode() const override { return const_cast<TStyledHTMLNode*>(this)->QuirksMode(); }
  float NodeBorderWidth(int side) const override;
  float NodePadding(int side) const override;
  bool HeightDefinite() const override { return SizeFlags.Intersects({sfFixedHeight, sfDefiniteHeight}); }
  bool IgnorePageBreakInside() const override { return FIgnorePageBreakInside; }

protected:
  // Binds a style made elsewhere (by CreateStyle or a derived class).
  void SetStyle(std::unique_ptr<TBaseElementStyle> Style);
  // The sheets the custom properties of the document come from; none here.
  virtual const TCSSStyleSheet* DocumentStyleSheet() const { return nullptr; }

private:
  friend class TStyledCSSElement;

  // The style attribute with the property Removed taken out and the
  // declarations Added merged in.
  void WriteStyleAttribute(StringView Removed, StringView Added);
  // A new own sheet from the style attribute and the virtual style.
  std::shared_ptr<TCSSStyleSheet> BuildSelfStyleSheet() const;
  void EmptyComputedDeclarations();
  // Keeps the style's values once, so that transitions start from them.
  void SaveLastValues();
  // The matching positions of this node's siblings, cached in each of them.
  void UpdateSiblingPositions() const;
  void CollectMatches(const class TJQueryProcessor& Processor, bool FirstOnly,
                      const std::function<bool(TStyledHTMLNode*)>& Match);

  std::unique_ptr<TBaseElementStyle> FStyle;
  // The own sheet the computed style's declarations point into, kept until
  // the next restyle: the node may drop or replace its sheet before then.
  std::shared_ptr<const TCSSStyleSheet> FStyledSheet;
  std::unique_ptr<TBlockFloats> FFloatMap;
  String FVirtualSelfStyle;
  TClassesArray FClassHashes;
  TStyledHTMLNode* FContainer = nullptr;
  TStyledCSSElement FCSSElement{*this};

  // Matching positions: among the parent's element children and among those
  // of the same tag, the structural pseudo-classes, and the parent and the
  // stamp of its child list they were computed for.
  mutable int FElementIndex = 0;
  mutable int FElementTagIndex = 0;
  mutable TCSSPseudoClasses FStructure;
  mutable const THtNode* FPositionsParent = nullptr;
  mutable std::uint64_t FPositionsStamp = ~std::uint64_t{0};  // no list answers it
  mutable TMeasure FRootFontSize;  // what RootFontSize answers
};

// Legacy font sizes 1 to 7 in px (10, 13, 16, 18, 24, 32, 48); 10 outside.
float LegacyFontSizePx(int Size);

}  // namespace html
