#pragma once
// An element running a keyframe animation, as one entry of the animations a
// document steps on the window thread's animation timer. It holds no value of
// its own: each step moves the element's CSS animation on, and a step that
// reaches a new keyframe asks for the element to be styled again.
#include "html/base/htAnimation.h"

namespace html {

class TAnimatedElement : public TAbstractAnimation {
public:
  // Element must have a computed style; the animation is read from it on
  // every step, since styling may replace it.
  explicit TAnimatedElement(TStyledHTMLNode& AElement);

  // While the element's style still declares its animation and iterations
  // are left.
  bool Active() const override;
  // The animation's own step; false without one.
  bool NextStep(int StepTime) override;

private:
  TCSSAnimation* CurrentAnimation() const;
};

}  // namespace html
