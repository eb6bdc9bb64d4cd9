#pragma once
// The computed style of an element. It keeps the declarations the cascade
// chose for the element (owned by the style sheets) with a bit per property id,
// a few values worked out once when the declarations are installed, and the
// element's transitions and animation; every property is answered on demand by
// reading the declarations, walking up the ancestors where the property
// inherits, or falling back to a default.
#include <bitset>
#include <cstdint>
#include <memory>
#include <vector>

#include "Common/xTypes.h"
#include "html/base/htFontStyle.h"
#include "html/base/htLists.h"
#include "html/css/htCSSAnimation.h"
#include "html/css/htCSSKeywords.h"
#include "html/css/htCSSProperties.h"
#include "html/css/htCSSSection.h"
#include "html/css/htCSSSelector.h"
#include "html/css/htMeasure.h"

namespace html {

class TBaseElementStyle;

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
  // By the property's type: a number, an ARGB colour, a keyword ordinal or the
  // hash of a complex value.
  std::uint32_t Number = 0;
  float Float = 0;  // a length's pixels
  const TCSSPropRec* Prop = nullptr;
};

// Property name -> its transition, sorted by name; owns the transitions.
using TCSSTransitionList = TFastStringList<std::unique_ptr<TCSSTransition>>;

class TBaseElementStyle : public IMeasureStyle {
public:
  TBaseElementStyle() = default;
  TBaseElementStyle(const TBaseElementStyle&) = delete;
  TBaseElementStyle& operator=(const TBaseElementStyle&) = delete;
  virtual ~TBaseElementStyle() = default;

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
  std::unique_ptr<TCSSTransitionList> Transitions;  // created on first use
  std::unique_ptr<TCSSAnimation> Animation;         // created on first use
  TCSSproperties PropertySet;                       // ids with a usable declaration in FProps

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
  // Empties the computed state: the computed fields, the declarations and
  // their bits, the animation's Active flag; the saved values only when
  // clearSaved. GeneralProps, RelativeProps and CurrentPC stay.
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

private:
  const TBaseElementStyle* ParentStyle() const;
  const TCSSTransition* FindTransition(TCSSProperty id) const;
  std::uint32_t DeclaredColor(const TCSSValue& value) const;
  const float* ContainerInnerWidth() const;
};

}  // namespace html
