#include <gtest/gtest.h>

#include "html/css/htAnimatedElement.h"
#include "support/StyledNodeStub.h"

namespace html {
namespace {

TEST(AnimatedElement, StepsTheElementsAnimationWhileItRuns)
{
  auto root = qvx::testing::ParseStyled(u"<p>t</p>");
  auto* p = root->Find(u"p");
  p->CreateStyle();
  TAnimatedElement animated(*p);
  EXPECT_TRUE(animated.ChangeStyle);
  EXPECT_FALSE(animated.Active());
  EXPECT_FALSE(animated.NextStep(10));

  auto& animation = p->BaseStyle()->Animation;
  animation = std::make_unique<TCSSAnimation>();
  animation->Duration = 100;
  animation->Steps = {0, 50, 100};
  animation->StepTaken = true;
  animation->Active = true;
  EXPECT_TRUE(animated.Active());
  // The first step starts the clock; the second reaches the first keyframe.
  EXPECT_FALSE(animated.NextStep(10));
  EXPECT_TRUE(animated.NextStep(10));
  EXPECT_EQ(animation->CurrentStep, 1);

  // Past its one iteration the animation is over.
  animated.NextStep(90);
  EXPECT_EQ(animation->IterationCount, 0);
  EXPECT_FALSE(animated.Active());
  animation->IterationCount = -1;
  animation->Active = false;
  EXPECT_FALSE(animated.Active());
}

}  // namespace
}  // namespace html
