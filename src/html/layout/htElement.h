#pragma once
// The element base: the class of every laid-out node of an HTML document
// (blocks, inline boxes, text, replaced elements, form controls, table parts,
// inline SVG and the document itself). It adds to the styled node the owning
// document, the element's own line-layout flow, the line blocks it occupies in
// its container's flow, its transform and the virtual operations through
// which style application, layout and painting cooperate.
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "html/canvas/htMatrix.h"
#include "html/css/htCSSTransform.h"
#include "html/css/htStyledNode.h"

namespace html {

class THtDocument;
class THtImage;
class THtPath;
struct TElementShadow;
class TFlow;           // the line layout of an element's inline content
class THtLineBlock;    // one run of an element in its container's flow
class THtLineBlocks;   // the runs an element occupies in its container's flow
class TOverflowData;   // the scroll bars and offsets of a scrolling box
struct THtWord;        // a word of a flow (htWord)

// Where in an element's box a point lies (dropping before, into or after it).
enum THitTestArea { htOutside, htBefore, htInside, htAfter };

// Keys and buttons held during a pointer event.
enum TShiftStateItem { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble, ssTouch, ssPen };
using TShiftState = TEnumSet<TShiftStateItem>;

// Passed by value down painting, hit testing and mouse handling.
struct THtDrawInfo {
  std::int32_t ZIndex = 0;  // the stacking layer being painted
  float CX = 0, CY = 0;     // where the current container's content box lies on the surface
  float ACX = 0, ACY = 0;   // origin of the containing block of absolutely positioned descendants
};

// An element owns its children, its Before and After elements (made with new
// by style application), SelfFlow, LineBlocks and MJoint;
// Document and Container are references.
class TElement : public TStyledHTMLNode {
public:
  TElement();
  // The document forgets the element first (unless it is going itself).
  ~TElement() override;

  THtNodeClass NodeClass() const override { return &CreateNodeOf<TElement>; }

  // ---- fields ----
  THtDocument* Document = nullptr;  // the owning document, not owned
  // Complete in htElement.cpp, where the element is destroyed.
  std::unique_ptr<TFlow> SelfFlow;            // lays out the own inline content; nil until needed
  std::unique_ptr<THtLineBlocks> LineBlocks;  // made by the text and line layout when first needed
  // The scroll bars of a box whose overflow scrolls, on a document with a
  // host control; nil otherwise.
  std::unique_ptr<TOverflowData> OverflowData;
  TCSSPseudoClasses PseudoElements;  // pseudo elements some rule styles for this element
  std::vector<std::int32_t> ZIndexes;  // of a stacking context: its layers, ascending
  THtMatrixData M;                     // the own CSS transform; identity when Flags is 0
  // M followed by the transforms of the transformed ancestors; nil when no
  // transform applies. Rebuilt on every paint.
  std::unique_ptr<THtCustomMatrix> MJoint;

  TElement* Parent() const { return static_cast<TElement*>(THtNode::Parent()); }
  // The containing node, which in a laid-out tree is always an element.
  TElement* ContainerElement() const { return static_cast<TElement*>(ContainerNode()); }
  bool StyleCalculated() const { return Flags.Has(efStyleCalculated); }
  // The element and its subtree belong to the document.
  void SetDocument(THtDocument& Value);

  // The child at that position of the child list.
  TElement* ChildAt(int Index) const { return static_cast<TElement*>(GetNode(Index)); }

  // ---- overrides of the node and the styled node ----
  // Adopts the parent's document (handing it down to the subtree when the
  // element had none) and marks the style for recalculation.
  void SetParent(THtNode* Value) override;
  THtNodeClass GetElementClass(StringView Tag, THtNode* ARoot) override;
  THtNode* AddChildOfClass(THtNodeClass NodeClass) override;
  bool QuirksMode() override;
  const float* ViewportWidthRef() const override;
  const float* ViewportHeightRef() const override;
  // The viewport's height, recorded as read by the document's layout.
  float ViewportHeight() const override;
  void HeightBaseResolved(const float* Base) const override;
  // FInnerHeight, recorded as a read of the viewport height when the
  // viewport sizes this box (inline in htDocument.h).
  float ReadInnerHeight() const;
  TElementStyleClass StyleClass() const override;
  float GetRealLeft() const override;
  float GetRealTop() const override;
  float GetSurfaceLeft() const override;
  float GetSurfaceTop() const override;
  // Adds the element's class names to the document's names in use.
  void AfterParse() override;
  String DefaultFontFamily() const override;
  THAlign DefaultTextAlign() const override;
  std::uint32_t DefaultTextColor() const override;
  // CSS pixels per device pixel of the surface: its scale x 96 / its DPI.
  float PixelScale() const override;

  // ---- coordinates and transforms ----
  // The device point on the destination canvas of a point in the element's
  // coordinate space.
  TPoint ClientToDestCanvas(TPoint p) const;
  // A point of the element's space in document coordinates, mapped through
  // the first transformed container.
  TPointF ClienttoDocument(TPointF P) const;
  // The border box on the surface, through the transforms that apply.
  TRectF GetBoundingClientRect() const;
  // The element is fixed or running, or (when the document has fixed
  // elements) lies in such a container.
  bool InFixedContainer() const;
  // Builds M from the style's transform for a paint at offset (CX, CY);
  // false when the element collapses (a zero scale).
  bool CalcTransform(float CX, float CY);
  // The transform origin in surface coordinates.
  virtual void GetTransformOrigin(float& OX, float& OY, float CX, float CY, const TTransform& Transform) const;
  // A point through the inverse of M; unchanged when M is the identity or
  // cannot be inverted.
  TPointF InverseTransformPoint(TPointF P) const;
  // CalcTransform, then MJoint and, when the element is painted, M pushed on
  // the surface; pair a true answer with RestoreTransform.
  virtual bool ApplyTransform(float CX, float CY);
  void RestoreTransform();
  // Drops what is bound to the old canvas class, in the whole subtree.
  virtual void CanvasChanged();

  // ---- passes over the tree ----
  // The box pass: the element's runs go into Flow, the flow of its
  // container, and its own flow is built and measured.
  virtual void CalcBoxes(TFlow* Flow);
  // The box pass of the children, with the flow their runs go into.
  virtual void CalcChildBoxes(TFlow* Flow);
  // Hides the native controls of the subtree; the element base only recurses.
  virtual void HideControls();
  // Style text of style elements; only the document parses it.
  virtual void ParseStyles(StringView StyleText) { (void)StyleText; }

  // ---- change notification ----
  // Kinds: 0 text content set, 1 user size applied, 3/4 table column
  // inserted/deleted, 5/6 table row inserted/deleted. Handed up to the root,
  // which drops it.
  virtual void ElementChanged(TElement* Element, std::uint8_t Kind, int Param);
  // Runs the script of the event attribute "on" + Event now, through the
  // document's script adapter (htScriptAdapter); nothing without one.
  void RunImmediateEvent(StringView Event);

  // ---- user sizing ----
  // The document's pending user size while this element is its sizing
  // element; 0 otherwise.
  std::int32_t GetUserWidth() const override;
  std::int32_t GetUserHeight() const override;
  // Ends a user resize: the pending size becomes the element's own width
  // and height declarations (with the paddings for a border or padding
  // box), then ElementChanged kind 1.
  virtual void ApplyUserSize();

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
  // var() references resolve against the document's custom properties.
  const TCSSStyleSheet* DocumentStyleSheet() const override;
  // Style application
  // The cascade for the element, then for its children: true when this
  // element's style or a descendant's changed, and on the first computation.
  virtual bool CalcStyle(TCSSStyleSheet& Styles);
  using TStyledHTMLNode::CalcStyle;  // the engine's cascade for this element alone
  virtual bool CalcChildStyles(TCSSStyleSheet& Styles);
  // CalcStyle with the document's sheet, for one element (a hover change).
  virtual void UpdateStyle();
  // The display, position, stacking and opacity fix-ups after the cascade.
  virtual void AdjustStyle();
  // The fixed-attachment, background and border flags after a change.
  virtual void UpdateStyleFlags();
  // A content text with its attr(), counter() and counters() references resolved.
  String EvaluateContent(StringView Text) override;
  // Tree editing and style hooks
  // E goes right after the child EAfter (first without one), right before
  // the child EBefore, or last, and takes its place in document order; an
  // element given by reference moves there from its parent. A reference
  // element that is not a child raises EListError "Element not found" before
  // anything moves.
  TElement& InsertAfter(TElement* EAfter, std::unique_ptr<TElement> E);
  TElement& InsertAfter(TElement* EAfter, TElement& E);
  TElement& InsertBefore(TElement& EBefore, std::unique_ptr<TElement> E);
  TElement& InsertBefore(TElement& EBefore, TElement& E);
  TElement& Add(std::unique_ptr<TElement> E);
  TElement& Add(TElement& E);
  // A new last child in document order; it finds its container when this
  // element's style is current, and takes this element's inherited values.
  THtNode* AddChild(THtNodeClass NodeClass) override;
  // Appends the fragment's nodes, then restyles the document.
  THtNode* AddHTML(StringView HTML) override;
  // Parses the fragment in front of the children, then restyles the
  // document; answers the first node added, nil when the fragment made none.
  THtNode* InsertHTML(StringView HTML);
  // The replacements of content mark the document for relayout and repaint;
  // those of markup also for renumbering.
  void SetInnerHTML(StringView s) override;
  void SetInnerText(StringView Value) override;
  void SetOuterHTML(StringView s) override;
  // The next cascade reads the style attribute again.
  void SetSelfStyle(StringView Value) override;
  // Marks the style for recomputing; in an active document (or when forced)
  // the document restyles, and the next sibling with it (sibling selectors).
  void StyleChanged(bool ForceRecalc) override;
  // Adds or removes a dynamic pseudo-class; with Recursive in the subtree.
  void SetPseudoClass(TCSSPseudoClass PClass, bool Add, bool Recursive);
  // The pseudo elements that the default and the document's sheet style.
  void CalcPseudoClasses() override;
  // Binds the style to the element and caches its font size.
  void ContainerChanged() override;
  // Gives the element and its subtree indexes between their neighbours in
  // document order (new whole numbers at the end of the tree).
  void TakeDocumentOrder();
  // The same for the element and its following siblings up to Last.
  void TakeDocumentOrder(THtNode& Last);
  // Whole numbers from the document's counter for the subtree, in document
  // order; nothing outside a document.
  void RenumberSubtree();
  // The nearest ancestor of this element that is also one of AElement's
  // (the element itself is not considered); nil when there is none.
  TElement* CommonParentWith(const TElement& AElement) const;
  // Whether the element's page selector applies to the page being laid out,
  // pages counted from PageBase (htDocumentPaging).
  bool MatchesPage(int PageBase) const;
  // Words and spell checking (htWord)
  // The first word of the own flow that begins with a letter.
  virtual bool GetFirstWord(THtWord& W);
  // The word after W in the own flow (the first when W is empty); nested
  // flows are not entered.
  bool GetNextSiblingWord(THtWord& W, bool LettersOnly);
  // Asks the document's spelling handler about every word of the own flow
  // and marks the runs of rejected words; flags the element spell-checked.
  void ProcessSpellcheck();
  // Text and line blocks
  // The element's runs, made on first use (in the document's pool once the
  // element has a document).
  THtLineBlocks& EnsureLineBlocks();
  // An empty list of runs made before the element had a document moves into
  // the document's pool.
  void MoveLineBlocksToDocumentPool();
  // The ends of the run chain of the element's own flow; nil when it has none.
  // The flow's unit answers them; until then the element shows no nested flow.
  THtLineBlock* SelfFlowFirstBlock() const;
  THtLineBlock* SelfFlowLastBlock() const;
  // Whether a caret can stand in the element; the base element is none.
  virtual bool IsLineElement() const { return false; }
  // The element's first line block; nil when it has none.
  virtual THtLineBlock* FirstRun() const;
  // The last run (the last visible one) of the last text element of the
  // subtree; FirstRun when the subtree holds no text (htTextPositions).
  virtual THtLineBlock* LastRun() const;
  virtual THtLineBlock* LastVisibleRun() const;
  // The last character position; none for the base.
  virtual int LastChar() const { return 0; }

  // Navigation in document order (htNavigation)
  TElement* Next() const;      // the next sibling; nil at the end
  TElement* Previous() const;  // the previous sibling; nil at the start
  TElement* NextElement() const;
  // The previous sibling's last descendant, else the parent.
  TElement* PreviousElement() const;
  TElement* NextVisibleElement() const;
  // The next or previous element a caret can stand in; nil at the end.
  TElement* NextLineElement() const;
  TElement* PreviousLineElement() const;
  // The topmost run under a document point whose element (or an ancestor)
  // has the tag ATag ("*": any tag) and the class AStyleClass (empty: no
  // filter); Res is only replaced by a run of a z-index at least its own.
  void GetLineBlockAt(float X, float Y, StringView ATag, StringView AStyleClass, THtLineBlock*& Res, bool Outside);
  // Every element of the subtree under a document point at ZIndex or above,
  // the front-most descendants first and the element after its descendants.
  void GetElementsAt(std::int32_t ZIndex, bool Outside, std::vector<TElement*>& List, float Y, float X);
  // Once per screen paint after the layout: places the element's scroll bars
  // (OverflowData) and recurses into the displayed children that have or
  // hold scroll bars (efHasOverflow) or native controls (efHasControls);
  // form elements place their control.
  virtual void UpdateControls();
  // While the document writes its selected HTML only what the selection
  // covers is written (htSelectedText).
  void FastInnerHTML(TFastString& FS) override;
  // Flows and line layout
  // The widest the content can be without wrapping, and the narrowest the
  // element can be.
  float MaxContentWidth() override;
  float MinContentWidth() override;
  // Re-arms the element and its subtree for a layout pass: page state, used
  // margins from the style, the own flow rewound to an empty first line.
  virtual void BeforeCalcLayout();
  // Registers a z-index used inside this stacking context: ZIndexes stays
  // sorted ascending without duplicates.
  void AddZIndex(std::int32_t Value);
  // The inherited reset, then the body's font styles, so that every element
  // starts from them.
  void ResetStyle(bool ResetLast) override;
  // Distributes the available width over a table's columns; nothing for
  // other elements.
  virtual void CalcTableColumns() {}
  // The layout pass: sizes the element at its run and lays out its content;
  // the answer is that of its flow's line layout, true without one.
  virtual bool CalcLayout();
  // Places E, a box the line layout of Flow has positioned (a float, an
  // atomic inline box, a block child), in its final position: floats beside
  // the earlier floats, relative offsets, absolute and fixed boxes.
  virtual void CalcBoxPosition(TElement& E, TFlow& Flow);
  // The containing block of the element as an absolute box: the padding box
  // of Holder, the nearest box from the container up that holds absolute
  // descendants, in Holder's frame (the viewport from the origin for a
  // document root that is no such box itself).
  TRectF AbsoluteContainingBlock(const TStyledHTMLNode*& Holder) const;
  // How far a block child's top margin Margin (whole px) collapses with what
  // lies above it in Flow: into the parent's top margin or the previous
  // block's bottom margin.
  virtual int CalcCollapsedMargin(TElement& E, TFlow& Flow, int Margin);
  // When the element's box ends its container's flow (Flow's current line)
  // and the container's bottom has no border, padding or set height, the
  // element's bottom margin collapses through it: the container's bottom
  // margin becomes the larger of the two. Answers how much of the element's
  // margin thereby leaves the container's content; 0 when none.
  float CollapseBottomMargin(TFlow& Flow);
  // Box sizes and block layout
  // The element is laid out by its container's flex layout.
  bool IsFlexItem() const;
  // Resolves InnerWidth and InnerHeight, then the outer rectangle and the
  // logical size of block 0. DeltaX and DeltaY are the inner plus outer edges.
  void CalcBoxSize(float DeltaX, float DeltaY, float MinW, float MaxW);
  // True when the width comes from the style (a length, two opposite offsets
  // of an out-of-flow box or a user resize), false when it was derived from
  // the container or the content.
  bool CalcInnerWidth(float DeltaX, float MinW, float MaxW);
  // True when the height comes from the style, false when it is the content height.
  bool CalcInnerHeight();
  virtual bool CalcElementHeight() { return CalcInnerHeight(); }
  // The two box builders of CalcBoxes.
  void CalcBlockBoxes(TFlow* Flow);
  void CalcInlineBoxes(TFlow* Flow);
  // Folds the element's own width constraints into its flow's widths.
  virtual void UpdateFlowWidths(float MinW, float MaxW);
  // Lays out the own content and derives the box from it; the flex layout
  // keeps floats (ResetFloats false) and may keep the size (UpdateSize false).
  bool CalcContentLayout(bool ResetFloats, bool UpdateSize);
  // Places the content vertically inside a taller box (table cells).
  virtual void UpdateVAlign();
  // The container-flow line on which block 0 lies; 0 without blocks.
  int StartLine() const override;
  // Places the absolute and fixed boxes of the subtree once more, after the
  // whole document is laid out.
  void CalcOutOfFlowPositions();
  // Scrolling overflow
  // After the box is sized: makes the scroll-bar holder when the box scrolls
  // on a host control, and sets the bars' ranges, pages and visibility.
  void UpdateScrollBars();
  // The room the visible bars take from the padding box, whole px.
  float VScrollBarWidth() const override;
  float HScrollBarHeight() const override;
  // The scroll offsets of the holder; 0 without one, and writes without one
  // are dropped.
  virtual int ScrollLeft() const;
  virtual int ScrollTop() const;
  virtual void SetScrollLeft(int Value);
  virtual void SetScrollTop(int Value);
  // Scrolls vertically so that the descendant E shows, its top first.
  void ScrollIntoView(const TElement& E);
  // Grows the document's scrollable size (and the container flow's content
  // rectangle) by the element's box.
  void UpdateDocumentExtent();

  // Flex layout and coordinates
  // Sizes the element, and its block-level and replaced descendants, from
  // their own constraints before the flex layout lays it out as a row item.
  virtual void CalcPreferredWidth();
  // Moves a paint offset (X, Y) from the frame origin to the content origin;
  // AX and AY stay as they are.
  virtual void OffsetToClient(float& X, float& Y, float& AX, float& AY) const;
  // Adjusts the paint offsets for the positioning scheme and, for a
  // containing block of absolute descendants, sets ACX/ACY to its padding box.
  virtual void AdjustDrawInfo(THtDrawInfo& DI) const;
  // InverseTransformPoint bound statically (mouse moves, group hit tests).
  TPointF UntransformPoint(TPointF P) const { return TElement::InverseTransformPoint(P); }
  // A document point mapped back through the nearest joint matrix.
  TPointF DocumenttoClient(TPointF P) const;
  // MJoint anew: a copy of the nearest ancestor's, else the identity.
  void ResetJointMatrix();
  // Natural size of a replaced element (which may fetch its content for
  // it); the base has none.
  virtual bool GetIntrinsicSize(int& W, int& H, bool& KeepAspect)
  {
    (void)W, (void)H;
    KeepAspect = false;
    return false;
  }
  // Device position of the content box on the host control (native controls).
  int ControlOriginX() const;
  int ControlOriginY() const;
  // Device position of the first line box.
  TPoint AbsolutePosition() const;
  // The element's length in document-wide positions; none for the base.
  virtual int AbsolutePositionDelta() const { return 0; }
  // The deltas of every element before this one in document order.
  int AbsoluteLinePosition() const;
  // Ordinal among the elements that have a tag, counted from the document.
  int AbsoluteTagIndex() const;

  // Painting. Flow is the flow of the container the element's runs lie in;
  // DI.CX/CY is where that container's content box lies on the surface.
  // Paints what of the element belongs to layer DI.ZIndex.
  virtual void Draw(TFlow* Flow, THtDrawInfo DI);
  // The layer the element's runs paint in: its style's z-index.
  virtual std::int32_t PaintZIndex() const { return Style()->ZIndex; }
  virtual void DrawBlock(TFlow* Flow, const THtDrawInfo& DI);
  virtual void DrawInline(TFlow* Flow, const THtDrawInfo& DI);
  virtual void DrawTable(TFlow* Flow, const THtDrawInfo& DI) { DrawBlock(Flow, DI); }
  // Paints the element for one of its runs: the first, or any run of a box.
  virtual void DrawLineBlock(TFlow* Flow, THtLineBlock& Block, const THtDrawInfo& DI);
  // The content of the own flow, each layer of a stacking context in turn.
  virtual void DrawInnerElements(TFlow* Flow, const THtDrawInfo& DI);
  // The runs of the own flow that belong to layer Z (in paged output those
  // of the current page); DI is the content origin.
  void PaintLayer(std::int32_t Z, THtDrawInfo DI);
  // Paints one run in DI's layer; answers the last run it painted (text of
  // a line may be joined).
  THtLineBlock* PaintBlock(THtLineBlock& Block, TFlow& Flow, const THtDrawInfo& DI, bool JoinText);
  // Draws the text runs of one line from Head on that share font and shadow
  // in one canvas call; answers the last run of the batch.
  THtLineBlock* DrawTextLine(THtLineBlock& Head, TFlow& Flow, const THtDrawInfo& DI);
  virtual void FillBackground(const THtDrawInfo& DI);
  // The background image over its positioning area, loaded on first use.
  void DrawBackgroundImage(const THtDrawInfo& DI);
  virtual void DrawBorder(const THtDrawInfo& DI);
  // The borders of an inline box over several lines, open where it goes on.
  void DrawInlineBorders(const THtDrawInfo& DI);
  // The rules between the columns.
  void DrawColumnRules(const THtDrawInfo& DI);
  virtual void DrawOutline(const THtDrawInfo& DI);
  void DrawBoxShadow(const THtDrawInfo& DI, const TElementShadow& Shadow);
  void DrawFilter(const THtDrawInfo& DI);
  void DrawListMarker(const THtDrawInfo& DI);
  // Mouse interaction (htMouse). Points are in document coordinates.
  // Asks the subtree, front-most first, for the element under the point in
  // layer ZIndex, which becomes the document event's Target, and offers the
  // resize cursors of the boxes near the point; Outside: an ancestor clips
  // the point away. Answers false.
  bool MouseMove(int X, int Y, TShiftState State, bool Outside, std::int32_t ZIndex);
  // The point, already through the inverse of M, as MouseMove hands it to
  // the children (an svg root's children take their user space).
  virtual TPointF ChildMousePoint(TPointF P) const { return P; }
  // Hover on (the hover state, OnElementEnter, "mouseover", OnURLEnter for a
  // link) and off.
  void MouseEnter(int X, int Y, TShiftState State);
  void MouseLeave(int X, int Y, TShiftState State);
  // A press (Down) or release at (X, Y) on the target and each ancestor:
  // the active state, "mousedown", "mouseup" and the click, the start of a
  // resize or a drag; Ignore (set by a drop) keeps the release from
  // clicking.
  virtual void DoMouseDown(int X, int Y, bool Down, bool& Ignore, TShiftState Shift);
  // Scrolls the boxes under MousePos by WheelDelta / 10 px, down the tree.
  void MouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos);
  // Queues the script event for the document's ProcessElementEvents.
  void RunEvent(StringView Event, TShiftState Shift);
  // Dragging: the press point, each move (nothing within 10 px of the press
  // before the first movement), the drop.
  void BeginDrag(int X, int Y);
  void DragMove(int X, int Y, TShiftState Shift);
  void EndDrag(int X, int Y);
  // A user resize: which sides follow the pointer (as far as the resize
  // property allows), each move, the end.
  void BeginSizing(bool Horizontal, bool Vertical);
  void SizingMove(int X, int Y);
  void EndSizing();
  // Hit testing. Points are in document coordinates.
  // The element was painted, is visible and not being dragged, and holds the
  // point (SelfOnly: its own box only; Outside: the point is clipped away by
  // an ancestor, so only descendants that escape the clip can hold it).
  virtual bool HitTest(float X, float Y, bool SelfOnly, bool Outside);
  // Painted in the last pass, visible, and not being dragged away.
  bool Hittable() const { return Flags.Has(efDrawn) && Flags.Has(efVisible) && !Flags.Has(efDragMoved); }
  // Being resized by the user: the element holds every point meanwhile.
  bool SizeTracking() const { return Flags.Has(efHSizeTracking) || Flags.Has(efVSizeTracking); }
  // The test behind HitTest, with the frame origin (RL, RT) given.
  virtual bool ContainsPoint(float X, float Y, float RL, float RT, bool SelfOnly, bool Outside);
  // Where in the box the point lies: content, the edges before or after it, or outside.
  THitTestArea HitTestEx(int X, int Y);
  // The run of the own flow nearest to the point, descending into nested
  // flows; FirstRun when the element has no flow with runs.
  virtual THtLineBlock* GetNearestLineBlockAt(float X, float Y);
  // Whether the painted box, placed at surface offset (X, Y), can show.
  virtual bool InViewAt(float X, float Y) const;
  // A surface rectangle meets the area being painted.
  bool RectInView(const TRectF& R) const;
  bool RectInView(const TRect& R) const;
  // The outline of the border radii over R (clips and filters).
  std::unique_ptr<THtPath> BorderPath(const TRectF& R) const;
  // The rounded box over R for backgrounds and shadows; empty without area.
  std::unique_ptr<THtPath> RoundedBoxPath(const TRectF& R, bool ForClip) const;
  // The element's rectangle on one of its lines (0 the first), in its
  // container's content frame; the border box for a box.
  TRectF Rects(int Line) const override;
  // Each(Line, R) for the lines (0 the first) of an inline box whose
  // rectangle R, placed at surface offset (X, Y), meets the area being
  // painted. The lines out of view cost no walk over their runs.
  void ForEachLineInView(float X, float Y, const std::function<void(int, const TRectF&)>& Each) const;
  // The line of the last run that is not hidden; StartLine without runs.
  int EndLine() const override;
  // The background picture painted last, kept while its address stays.
  THtImage* BackgroundImage = nullptr;

protected:
  // The children of one layer, last first, until one is the target.
  void MouseMoveChildren(int X, int Y, TShiftState State, bool Outside, std::int32_t ZIndex);
  // The drop of a dragged item of a "sortable" container.
  void DropSortable(int X, int Y);
  // For classes that share another node's style and make none: the base
  // constructor cannot reach their CreateStyle.
  struct TWithoutStyle {};
  explicit TElement(TWithoutStyle);
};

}  // namespace html
