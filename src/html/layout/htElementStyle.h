#pragma once
// The computed style of laid-out elements: the CSS engine's computed style
// plus what needs the element's document: the font family its canvas can
// render, the font object, background brushes, and the transitions started
// when computed values change.
#include <cstdint>
#include <memory>

#include "html/base/htAnimation.h"
#include "html/css/htCSSElementStyle.h"

namespace html {

class TCSSTransition;
struct TCSSTransitionTiming;
class TElement;
class THtBrush;
class THtFont;
struct TCSSPropRec;

class TElementStyle : public TBaseElementStyle {
public:
  // What TElement::StyleClass answers.
  static std::unique_ptr<TBaseElementStyle> Create() { return std::make_unique<TElementStyle>(); }

  // The owning element.
  TElement* Element() const;
  // The first family of the font-family list the canvas can render; the
  // last one tried when it has none of them; the element's default family
  // without a declaration.
  String FontFamily() const override;
  // The computed font from the document's collection (which keeps it),
  // scaled for the element; nil outside a document.
  THtFont* GetFont() const;
  // The surface's solid brush of the colour with the opacity folded into its
  // alpha; valid until the surface's next brush. Nil outside a document.
  THtBrush* CreateBGColorBrush(std::uint32_t BGColor, float COpacity) const;
  // Run after a style computation, before the values are saved: starts a
  // transition for each colour, number and length whose computed value
  // changed and that a transition covers ("all" covers every declared and
  // every removed property). Nothing on the first computation or while the
  // document runs no animations. Returns 0.
  int ApplyTransitions() override;

private:
  void TransitionProperty(const TCSSPropRec& Prop, const TCSSTransitionTiming& T);
  void StartColorTransition(const TCSSPropRec& Prop, const TCSSTransitionTiming& T, std::uint32_t End,
                            std::uint32_t Start);
  void StartFloatTransition(const TCSSPropRec& Prop, const TCSSTransitionTiming& T, float End, float Start);
  // The element's transition of the property, with the timing T.
  TCSSTransition& PropertyTransition(const TCSSPropRec& Prop, const TCSSTransitionTiming& T);
  // The duration, delay and the CSS animation it is tied to.
  void Time(TAnimatedProperty& Value, const TCSSTransition& T) const;
};

}  // namespace html
