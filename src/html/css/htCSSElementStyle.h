#pragma once
// The computed style of an element. It keeps the declarations the cascade
// chose for the element (owned by the style sheets) with a bit per property id,
// a few values worked out once when the declarations are installed, and the
// element's transitions and animation; every property is answered on demand by
// reading the declarations, walking up the ancestors where the property
// inherits, or falling back to a default.
#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <vector>

#include "Common/xTypes.h"
#include "html/base/htFontStyle.h"
#include "html/base/htGraphics.h"
#include "html/base/htLists.h"
#include "html/css/htCSSAnimation.h"
#include "html/css/htCSSBackground.h"
#include "html/css/htCSSKeywords.h"
#include "html/css/htCSSProperties.h"
#include "html/css/htCSSSection.h"
#include "html/css/htCSSSelector.h"
#include "html/css/htMeasure.h"
#include "html/css/htStyleLookup.h"

namespace html {

// Used values handed to layout and painting are held within these, as CSS
// lets an engine clamp them: beyond them a value would only cost the painters
// time and memory (docs/architecture.md lists them).
constexpr int kMaxColumnCount = 1000;
constexpr float kMaxFontSizePx = 10000;
constexpr float kMaxLineWidthPx = 10000;  // border and outline widths
constexpr float kMaxBlurPx = 1000;        // shadow blur radii

class TBaseElementStyle;
class TCSSWeightList;
class TTransform;
struct TElementShadow;

// What the computed style asks of the element it belongs to; the styled node
// implements it.
class IStyledElement {
public:
  virtual TBaseElementStyle* Style() const = 0;
  // Nil at the root.
  virtual IStyledElement* ParentElement() const = 0;
  // The containing block's element; nil when there is none.
  virtual IStyledElement* Container() const = 0;
  // The content box extent in CSS pixels, as a place that stays valid while
  // the element lives: lengths keep it as their percentage base.
  virtual const float* InnerWidth() const = 0;
  virtual const float* InnerHeight() const = 0;
  // A percentage (or calc) height, min/max height, top or bottom of this
  // element resolves against Base: the element's layout may record what its
  // result depends on. Nothing by default.
  virtual void HeightBaseResolved(const float* Base) const { (void)Base; }
  // ARGB; what "color" answers when no ancestor declares it.
  virtual std::uint32_t DefaultTextColor() const = 0;
  // The value tokens of the custom property "--" + name from the document's
  // style sheets (name lower case, without the dashes); nil when none.
  virtual const TCSSTokens* CustomProperty(StringView name) const = 0;
  // What lengths bound to the style need (see IMeasureStyle).
  virtual const TMeasure* RootFontSize() const = 0;
  virtual float ViewportWidth() const = 0;
  virtual float ViewportHeight() const = 0;
  virtual float PixelScale() const = 0;
  // The document's viewport extent as places that stay valid: the percentage
  // bases of the root's width and of the root's and fixed elements' heights.
  virtual const float* ViewportWidthRef() const = 0;
  virtual const float* ViewportHeightRef() const = 0;
  // ARGB; the colour of a border that declares a style but no colour.
  virtual std::uint32_t DefaultBorderColor() const = 0;
  // What text-align answers when no ancestor declares it.
  virtual THAlign DefaultTextAlign() const = 0;
  virtual bool QuirksMode() const = 0;
  // The box metrics the node holds in CSS pixels, by side: top 0, right 1,
  // bottom 2, left 3 (a table cell's borders come from its table's attributes).
  virtual float NodeBorderWidth(int side) const = 0;
  virtual float NodePadding(int side) const = 0;
  // The layout knows the element's height before laying it out (fixed or
  // definite size flags).
  virtual bool HeightDefinite() const = 0;
  // The layout asked to ignore page-break-inside for this element.
  virtual bool IgnorePageBreakInside() const = 0;
  // What applying and inheriting declarations asks of the node. The styled
  // node answers them all; the defaults serve elements that are no DOM node
  // (anonymous boxes, test stand-ins): no tag, the engine's default family, no
  // counters, nothing to restyle.
  virtual StringView Tag() const { return {}; }  // lower case
  virtual String DefaultFontFamily() const { return u"Arial"; }
  // counter-reset and counter-increment.
  virtual void SetCounter(StringView /*name*/, int /*value*/) {}
  virtual void IncrementCounter(StringView /*name*/) {}
  // The element's style must be computed again.
  virtual void StyleChanged(bool /*forceRecalc*/) {}

protected:
  ~IStyledElement() = default;
};

// The groups an element has at all, so the layout can skip the others.
enum TCSSGeneralProperty : std::uint8_t { cgBorder, cgMargin, cgPadding, cgBackground };
using TCSSGeneralProperties = TEnumSet<TCSSGeneralProperty, std::uint8_t>;

// One bit per property id.
using TCSSproperties = std::bitset<kCSSPropertyCount>;

// A property's value as the previous style computation saw it, for telling
// what changed.
struct TCSSPropValueRec {
  const TCSSValue* Value = nullptr;  // the declaration it came from
  // By the property's type: an ARGB colour, a keyword ordinal, the hash of a
  // complex value; of a length its unit, or the hash of its calc() tokens.
  std::uint32_t Number = 0;
  float Float = 0;  // a number; a length's number as written
  float Px = 0;     // a length in CSS pixels
  const TCSSPropRec* Prop = nullptr;
};

// Property name -> the element's transition of it, sorted by name; owns the
// transitions.
using TCSSTransitionList = TFastStringList<std::unique_ptr<TCSSTransition>>;

// What column-rule declares.
struct TCSSColumnRule {
  TMeasure Width;
  std::uint32_t Color = 0;  // ARGB
  TLineStyle Style = lsNone;
};

class TBaseElementStyle : public IMeasureStyle {
public:
  TBaseElementStyle() = default;
  TBaseElementStyle(const TBaseElementStyle&) = delete;
  TBaseElementStyle& operator=(const TBaseElementStyle&) = delete;
  virtual ~TBaseElementStyle() = default;

  // Composite values
  std::unique_ptr<TElementBackground> FBackground;  // created on first use
  // The background, created on first use with its lengths bound to this style
  // and their bases the element's inner width and height.
  TElementBackground& GetBackground();
  // 0 unless the element has a background group; the own background-color.
  std::uint32_t BackgroundColor() const;
  // A background group and a colour other than the no-colour value.
  bool BackgroundPresent() const;
  TBackgroundRepeat BackgroundRepeat() const;
  TBackgroundOrigin BackgroundOrigin() const;
  TBackgroundAttachment BackgroundAttachment() const;
  TMeasure BackgroundPositionX() const;
  TMeasure BackgroundPositionY() const;
  // Fills t from the own transform and transform-origin declarations (origin
  // at the box centre by default) and, with useTransitions, the running
  // "transform.*" transitions.
  void GetTransform(TTransform& t, bool useTransitions) const;
  // transform is declared or a running transition animates it.
  bool HasTransform() const;
  // The own box-shadow, parsed into shadow; its offsets take the inner width
  // as base. Empty without a declaration.
  void BoxShadow(TElementShadow& shadow) const;
  // The same for the text-shadow of the element or its nearest ancestor that
  // declares one.
  void TextShadow(TElementShadow& shadow) const;
  // No box-shadow declared, an opacity of 0, or an empty shadow.
  bool NoShadow() const;

  // Transitions and change detection
  // The timing the declared transition values give the name (the first value
  // that names it wins), transition-duration applied; false when none does.
  bool DeclaredTransition(StringView name, TCSSTransitionTiming& out) const;
  // The timing of an entry of DeclaredTransitions[index], transition-duration
  // applied: it sets the duration of the values declared before it.
  TCSSTransitionTiming DeclaredTiming(std::size_t index, const TCSSTransitionTiming& timing) const;
  // The element's transition of the name, made on first use, with the timing.
  // An existing one takes the timing in place, so that a running animation
  // that writes into it stays valid.
  TCSSTransition& SetTransition(StringView name, const TCSSTransitionTiming& timing);
  // Reads an animation value; an existing animation keeps its values, so that
  // restyling does not restart it. Either way it is made Active.
  void ParseAnimation(TCSSTokenSequence& cursor);
  // The animation, created on demand, made Active.
  TCSSAnimation& GetAnimation();
  // The own transition-delay in milliseconds; 0 when undeclared.
  int TransitionDelay() const;
  // Keeps the current declarations' values in FLastProps for StyleChanged.
  void SaveLastProps();
  // Forgets the saved values, their memory too: they serve one restyle, and
  // a document of many elements would keep a copy of every declaration list.
  void DropLastProps();
  // Sets the saved value of a property (registered name): pixels of a length,
  // a number, or an ARGB colour or ordinal (taken as an integer).
  void SetLastPropValue(StringView name, double value);
  // The saved colour of the element (with inherited, of the nearest ancestor
  // that saved one); the default text colour for "color", else 0.
  std::uint32_t GetLastColorProp(TCSSProperty id, bool inherited) const;
  // The saved number, or a length's pixels.
  bool GetLastNumberProp(TCSSProperty id, float& out, bool inherited) const;
  // Compares the declarations with the saved values: repaint for any change,
  // relayout too when the changed property affects layout.
  bool StyleChanged(bool& relayout, bool& repaint) const;
  // Adds or removes a dynamic pseudo-class; true (and the element and its
  // parent told to restyle) when that changed the set.
  bool ApplyPseudoClass(TCSSPseudoClass pc, bool add);

  // Merging and inheritance
  // Copies the inherited computed fields of the parent's style.
  virtual void Inherit(const TBaseElementStyle& parent);
  // Installs the cascade's declarations (ascending weight): one per property,
  // heaviest first, or with append all of them in front of the present ones;
  // then runs every declaration's hook, lightest first, and recomputes the
  // group summary.
  void MergeProps(const TCSSWeightList& list, bool append);
  // GeneralProps and RelativeProps from FProps.
  void UpdateGeneralProps();
  // The side effect of one declaration on the computed fields.
  virtual void ApplyDeclaration(const TCSSValue& value, TCSSTokenSequence& cursor);
  // Removes the declarations of those ids.
  void DeleteProps(const TCSSproperties& ids);
  // True when forced, else when the declarations are as many as the saved ones
  // and the backgrounds agree.
  virtual bool SameAs(TBaseElementStyle& other, bool force);
  // The first family of the nearest font-family declaration; the element's
  // default without one.
  virtual String FontFamily() const;
  // Starts the transitions of the values that changed since the last
  // computation; the layout's style, which knows the document's animation
  // list, does it. Answers 0.
  virtual int ApplyTransitions() { return 0; }

private:
  // The hooks of display, white-space, font-weight and the background
  // shorthand, and ApplyDeclaration for the rest.
  void ApplyHook(const TCSSValue& value);
  // ApplyDeclaration of the transition and animation properties.
  void ApplyTimingDeclaration(const TCSSValue& value, TCSSTokenSequence& cursor);
  // A fresh shadow bound to this style, filled by parse from the declaration.
  void ReadShadow(const TCSSValue* value, void (*parse)(TCSSTokenSequence&, TElementShadow&),
                  TElementShadow& shadow) const;

public:
  IStyledElement* FElement = nullptr;  // set by the element right after it creates the style
  // The element's font size in CSS pixels, written by the layout; the base of
  // em lengths (and of the percentages of properties with PercentBase 2).
  float IntFontSize = 0;
  // Highest cascade weight first; owned by the style sheets, which must not
  // change while the document computes its styles.
  std::vector<const TCSSValue*> FProps;
  std::vector<TCSSPropValueRec> FLastProps;
  TCSSGeneralProperties GeneralProps;
  TCSSGeneralProperties RelativeProps;  // margin and padding groups with percentages or em
  TDisplayStyle FDisplay{};
  TElementPosition FPosition{};  // sticky is stored as static
  std::int32_t ZIndex = 0;
  std::uint8_t Clear = 0;  // 0 none, 1 left, 2 right, 3 both
  THtFontStyles CalculatedTextStyle;
  float Zoom = 1;
  TWhiteSpace WhiteSpace{};
  TCSSWordBreak CalculatedWordBreak{};
  TCSSDirection CalculatedDirection{};
  float CalculatedOpacity = 0;
  TCSSVisibility Visibility{};
  TCSSPseudoClasses CurrentPC;
  // The transition values of the current declarations, lightest first; shared
  // with the declarations.
  std::vector<std::shared_ptr<const TCSSDeclaredTransitions>> DeclaredTransitions;
  // A transition-duration declaration: the milliseconds, and how many of
  // DeclaredTransitions were declared before it. -1: none.
  int DeclaredDuration = -1;
  std::size_t DeclaredDurationCovers = 0;
  // The transitions that started on the element; created on first use.
  std::unique_ptr<TCSSTransitionList> Transitions;
  std::unique_ptr<TCSSAnimation> Animation;         // created on first use
  TCSSproperties PropertySet;                       // ids with a usable declaration in FProps
  mutable TStyleLookupMark LookupMark;              // NearestHolder's answers kept for the style

  bool HasProp(TCSSProperty id) const { return PropertySet.test(id); }

  // The first declaration of the id in FProps; nil when none. Does not look at
  // PropertySet: callers test the bit first.
  const TCSSValue* GetOwnProp(TCSSProperty id) const;
  // The element's declaration of the id; with inherited, else that of the
  // nearest ancestor that has one. Nil when none.
  const TCSSValue* FindProp(TCSSProperty id, bool inherited) const;
  // Fills m with the id's length, bound to this style with base as its
  // percentage base; 0 px marked mfInitial when nothing applies (and without
  // any base when not inherited and the element has no declaration). A running
  // transition answers first when useTransitions.
  void GetMeasure(TCSSProperty id, TMeasure& m, bool useTransitions, bool inherited, const float* base) const;
  // GetMeasure with transitions of a vertical length: a percentage or calc
  // result tells the element its base (HeightBaseResolved).
  TMeasure VerticalMeasure(TCSSProperty id, const float* base) const;
  // The first token's number of the declaration. A running transition answers
  // first when useTransitions; inherited walks up to the ancestors.
  bool GetNumberProp(TCSSProperty id, float& out, bool useTransitions, bool inherited) const;
  // The declared ARGB colour; a declaration "inherit" goes on to the parent
  // even when not inherited, and past the root "color" answers the element's
  // DefaultTextColor. A var() that does not resolve to a colour gives 0.
  bool GetColorProp(TCSSProperty id, std::uint32_t& out, bool useTransitions, bool inherited) const;
  // The own declaration's length in CSS pixels (the caller has tested the bit);
  // percentages are of the container's inner width. A running transition's
  // number answers first.
  float GetLengthPx(TCSSProperty id) const;
  // The float percentages of the property are taken of, by its PercentBase;
  // nil when there is none.
  const float* GetPropParent(const TCSSPropRec& prop) const;

  // The current value of the first transition of the id, when it is running.
  bool GetTransitionColor(TCSSProperty id, std::uint32_t& out) const;
  bool GetTransitionValue(TCSSProperty id, float& out) const;
  // As a px length, divided by the zoom.
  bool GetTransitionLength(TCSSProperty id, TMeasure& out) const;

  // Moves the cursor from a var() function onto the tokens of the value it
  // refers to: the custom property's value, else its fallback (what follows
  // the comma); without either the cursor stays on the name. Nested references
  // resolve in turn; a chain deeper than kMaxVarDepth (a cycle) leaves the
  // cursor at its end, which every caller reads as no value.
  virtual void ResolveVar(TCSSTokenSequence& cursor) const;
  // The declaration's first length into m (its Style and Parent kept), a
  // var() resolved; a var() that gives calc() is evaluated at once against
  // m's Parent.
  void DeclaredMeasure(const TCSSValue& value, TMeasure& m) const;
  // Empties the computed state: the computed fields, the declarations and
  // their bits and transition values, the animation's Active flag, the
  // background's image and gradient; the saved values only when clearSaved.
  // GeneralProps, RelativeProps, CurrentPC and the started transitions stay.
  virtual void Reset(bool clearSaved);

  static constexpr int kMaxVarDepth = 16;

  // The element's own float declaration; fNone without one (not inherited).
  TFloat Float() const;

  // IMeasureStyle
  float FontSizePx() const override { return IntFontSize; }
  float ZoomFactor() const override { return Zoom; }
  const TMeasure* RootFontSize() const override;
  float ViewportWidth() const override;
  float ViewportHeight() const override;
  float PixelScale() const override;

  // Box, border and outline values
  // Sides are numbered top 0, right 1, bottom 2, left 3; corners top-left 0,
  // top-right 1, bottom-right 2, bottom-left 3.
  bool HasAnyProp(std::initializer_list<TCSSProperty> ids) const;
  // The first declaration in FProps (heaviest first) whose id is one of ids.
  const TCSSValue* FirstOwnProp(std::initializer_list<TCSSProperty> ids) const;
  // The side's border width as declared: auto when nothing declares it.
  TMeasure GetSideWidth(int side) const;
  TLineStyle GetSideLineStyle(int side) const;
  // ARGB; 0 when nothing about the side's border is declared.
  std::uint32_t GetSideColor(int side) const;
  // 0 px without a visible line style; a style without a width gives 3 px.
  TMeasure BorderWidth(int side) const;
  float BorderWidthPx(int side) const;
  TMeasure Margin(int side) const;
  float MarginPx(int side) const;
  TMeasure Padding(int side) const;
  float PaddingPx(int side) const;
  TMeasure BorderTopWidth() const { return BorderWidth(0); }
  TMeasure BorderRightWidth() const { return BorderWidth(1); }
  TMeasure BorderBottomWidth() const { return BorderWidth(2); }
  TMeasure BorderLeftWidth() const { return BorderWidth(3); }
  float BorderTopWidthPx() const { return BorderWidthPx(0); }
  float BorderRightWidthPx() const { return BorderWidthPx(1); }
  float BorderBottomWidthPx() const { return BorderWidthPx(2); }
  float BorderLeftWidthPx() const { return BorderWidthPx(3); }
  TLineStyle BorderTopStyle() const { return GetSideLineStyle(0); }
  TLineStyle BorderRightStyle() const { return GetSideLineStyle(1); }
  TLineStyle BorderBottomStyle() const { return GetSideLineStyle(2); }
  TLineStyle BorderLeftStyle() const { return GetSideLineStyle(3); }
  std::uint32_t BorderTopColor() const { return GetSideColor(0); }
  std::uint32_t BorderRightColor() const { return GetSideColor(1); }
  std::uint32_t BorderBottomColor() const { return GetSideColor(2); }
  std::uint32_t BorderLeftColor() const { return GetSideColor(3); }
  TMeasure MarginTop() const { return Margin(0); }
  TMeasure MarginRight() const { return Margin(1); }
  TMeasure MarginBottom() const { return Margin(2); }
  TMeasure MarginLeft() const { return Margin(3); }
  float MarginTopPx() const { return MarginPx(0); }
  float MarginRightPx() const { return MarginPx(1); }
  float MarginBottomPx() const { return MarginPx(2); }
  float MarginLeftPx() const { return MarginPx(3); }
  TMeasure PaddingTop() const { return Padding(0); }
  TMeasure PaddingRight() const { return Padding(1); }
  TMeasure PaddingBottom() const { return Padding(2); }
  TMeasure PaddingLeft() const { return Padding(3); }
  float PaddingTopPx() const { return PaddingPx(0); }
  float PaddingRightPx() const { return PaddingPx(1); }
  float PaddingBottomPx() const { return PaddingPx(2); }
  float PaddingLeftPx() const { return PaddingPx(3); }
  bool BorderPresent() const;
  // The four sides share style, width and colour.
  bool BorderOneStyle() const;
  // Of border-radius as a whole; ry follows a "/".
  void BorderRadius(TMeasure& rx, TMeasure& ry) const;
  // Resolved to pixels against the border box.
  void CornerRadius(int corner, TMeasure& rx, TMeasure& ry) const;
  void BorderTopLeftRadius(TMeasure& rx, TMeasure& ry) const { CornerRadius(0, rx, ry); }
  void BorderTopRightRadius(TMeasure& rx, TMeasure& ry) const { CornerRadius(1, rx, ry); }
  void BorderBottomRightRadius(TMeasure& rx, TMeasure& ry) const { CornerRadius(2, rx, ry); }
  void BorderBottomLeftRadius(TMeasure& rx, TMeasure& ry) const { CornerRadius(3, rx, ry); }
  // The largest corner radii in px.
  void MaxBorderRadiusXY(float& rx, float& ry) const;
  int MaxBorderRadius() const;
  // Every corner, capped at maxRadius, is rx by ry (to 0.1 px).
  bool BorderOneRadius(float rx, float ry, float maxRadius) const;
  std::uint32_t OutlineColor() const;
  TLineStyle OutlineStyle() const;
  float OutlineWidthPx() const;
  TMeasure Width() const;
  TMeasure Height() const;
  TMeasure MinWidth() const;
  TMeasure MaxWidth() const;
  TMeasure MinHeight() const;
  TMeasure MaxHeight() const;
  TMeasure Left() const;
  TMeasure Top() const;
  TMeasure Right() const;
  TMeasure Bottom() const;
  TBoxSizing BoxSizing() const;
  TMeasure BorderSpacingX() const;
  TMeasure BorderSpacingY() const;
  TBorderCollapse BorderCollapse() const;
  int ColumnCount() const;
  TMeasure ColumnGap() const;
  TMeasure ColumnWidth() const;
  TCSSColumnRule ColumnRule() const;
  TMeasure TabInterval() const;
  // The declaration itself; the layout reads its tokens. Nil when none.
  const TCSSValue* TabStops() const;
  // Device pixels: each coordinate times PixelScale, halves away from zero.
  TRect ScaleRect(const TRect& rect) const;

  // Text, font, colour and modes
  // The ordinal a declaration's first token was prepared with; def for
  // "inherit", a keyword outside the enumeration and no declaration.
  template <class E>
  static E DeclaredEnum(const TCSSValue* value, E def)
  {
    if (!value || value->Tokens.empty()) return def;
    const std::uint32_t ordinal = value->Tokens.front().Color;
    return ordinal < std::size(TCSSEnumTraits<E>::Names) ? static_cast<E>(ordinal) : def;
  }
  template <class E>
  E OwnEnum(TCSSProperty id, E def) const
  {
    return HasProp(id) ? DeclaredEnum(GetOwnProp(id), def) : def;
  }
  template <class E>
  E NearestEnum(TCSSProperty id, E def) const
  {
    return DeclaredEnum(FindProp(id, true), def);
  }
  TCSSTextDecorationLine TextDecorationLine() const;
  TCSSTextDecorationStyle TextDecorationStyle() const { return OwnEnum(cspTextDecorationStyle, tsSolid); }
  TCSSTextOverflow TextOverflow() const { return OwnEnum(cspTextOverflow, toClip); }
  TCSSWordBreak WordBreak() const { return NearestEnum(cspWordBreak, wbNormal); }
  TCSSWordWrap WordWrap() const { return NearestEnum(cspWordWrap, wwNormal); }
  TCSSWritingMode WritingMode() const { return NearestEnum(cspWritingMode, wmHorizontalTB); }
  TCSSHyphens Hyphens() const { return NearestEnum(cspHyphens, chNone); }
  TCSSDirection Direction() const { return NearestEnum(cspDirection, cdLTR); }
  TCSSCursor Cursor() const { return NearestEnum(cspCursor, ecAuto); }
  // A string marker ("list-style-type: '-'") answers lstDisc here; its text
  // comes from ListMarkerString.
  TListStyleType ListStyleType() const { return NearestEnum(cspListStyleType, lstDisc); }
  // Whether the list style is a string, drawn as its text (which may be empty).
  bool ListMarkerString(String& text) const;
  TCSSListStylePosition ListStylePosition() const { return NearestEnum(cspListStylePosition, lspOutside); }
  TCSSPointerEvents PointerEvents() const { return OwnEnum(cspPointerEvents, peAuto); }
  TCSSDraggable Draggable() const { return OwnEnum(cspDraggable, dgFalse); }
  TCSSAppearance Appearance() const { return OwnEnum(cspAppearance, caNone); }
  TElementResize Resize() const { return OwnEnum(cspResize, erNone); }
  TCSSTableLayout TableLayout() const { return OwnEnum(cspTableLayout, tlAuto); }
  TCSSFlexDirection FlexDirection() const { return OwnEnum(cspFlexDirection, fdRow); }
  TCSSJustifyContent JustifyContent() const { return OwnEnum(cspJustifyContent, jcFlexStart); }
  TCSSAlignItems AlignItems() const { return OwnEnum(cspAlignItems, aiNormal); }
  TCSSAlignItems AlignSelf() const { return OwnEnum(cspAlignSelf, aiInherit); }
  TCSSFlexWrap FlexWrap() const { return OwnEnum(cspFlexWrap, fwNowrap); }
  TCSSPageBreak PageBreakBefore() const { return OwnEnum(cspPageBreakBefore, pbAuto); }
  TCSSPageBreak PageBreakAfter() const { return OwnEnum(cspPageBreakAfter, pbAuto); }
  TCSSBreakAfter BreakAfter() const { return OwnEnum(cspBreakAfter, cbaAuto); }
  TCSSTextTransform TextTransform() const { return NearestEnum(cspTextTransform, cttNone); }
  float FlexGrow() const;
  float FlexShrink() const;
  float Opacity() const;
  TMeasure TextIndent() const;
  TMeasure LetterSpacing() const;
  TMeasure WordSpacing() const;
  TMeasure FlexBasis() const;
  THtFontStyles TextStyle() const { return CalculatedTextStyle; }
  // The text style without the decorations.
  THtFontStyles FontStyle() const;
  // em and percentages refer to the parent's font size.
  void FontSize(TMeasure& m) const;
  // Sets IntFontSize from FontSize: CSS pixels before zoom, within 0..kMaxFontSizePx.
  void UpdateIntFontSize();
  // A bare number is a multiple of the font size; normal spacing reads as 1.2
  // without a unit, flagged mfInitial.
  void LineHeight(TMeasure& m) const;
  // Never thStart or thEnd: those are resolved by the direction.
  THAlign TextAlign() const;
  TVAlign VerticalAlign() const;
  TElementOverflow OverflowX() const;
  TElementOverflow OverflowY() const;
  std::uint32_t TextColor() const;
  std::uint32_t TextDecorationColor() const;
  bool NoTextShadow() const;
  // The declarations themselves, nil when none.
  const TCSSValue* BoxReflect() const;
  const TCSSValue* Filter() const;
  bool ContentEditable() const;
  // A page number, or one of the codes: "first" 1, "last" -9991, "odd"
  // -9992, "even" -9993, "last-" -9994; 0 when none.
  int Page() const;
  // The size declaration's tokens joined by blanks; empty when none.
  String PageSize() const;
  TCSSPageBreak PageBreakInside() const;
  // The name in position: running(name); empty when none.
  StringView RunningBlock() const;

private:
  const TBaseElementStyle* ParentStyle() const;
  const TCSSTransition* FindTransition(TCSSProperty id) const;
  std::uint32_t DeclaredColor(const TCSSValue& value) const;
  const float* ContainerInnerWidth() const;
  const float* MinMaxWidthBase() const;
};

// Positions that take a box out of its container's flow.
inline bool IsOutOfFlowPosition(TElementPosition P) { return P == epAbsolute || P == epFixed || P == epRunning; }

inline bool IsFloated(const TBaseElementStyle& S) { return S.Float() != fNone; }

inline bool IsBlockLevel(TDisplayStyle D)
{
  return D == dsBlock || D == dsTable || D == dsTableRow || D == dsTableRowGroup || D == dsListItem || D == dsFlex;
}

}  // namespace html
