#include "html/css/htAnimatedElement.h"

#include "html/css/htStyledNode.h"

namespace html {

TAnimatedElement::TAnimatedElement(TStyledHTMLNode& AElement)
{
  Element = &AElement;
  ChangeStyle = true;
}

TCSSAnimation* TAnimatedElement::CurrentAnimation() const
{
  const TBaseElementStyle* style = Element ? Element->Style() : nullptr;
  return style ? style->Animation.get() : nullptr;
}

bool TAnimatedElement::Active() const
{
  const TCSSAnimation* animation = CurrentAnimation();
  return animation && animation->Active && animation->IterationCount != 0;
}

bool TAnimatedElement::NextStep(int StepTime)
{
  TCSSAnimation* animation = CurrentAnimation();
  return animation && animation->Advance(StepTime);
}

}  // namespace html
