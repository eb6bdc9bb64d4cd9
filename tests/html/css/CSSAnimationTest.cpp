/*
 * Drives a keyframe animation with explicit elapsed times and checks how it passes steps to
 * styling, then covers transition copying and the keyframe map. Advance is the timer side: it
 * moves Position and CurrentStep and publishes StepIndex. NextIteration is the styling side: it
 * returns StepIndex and marks it taken through StepTaken. Advance publishes a new step after the
 * previous one was taken, so the order of the two calls decides the expected values. The map tests
 * feed step sections in and compare raw section pointers, because the map takes over ownership.
 */
#include <gtest/gtest.h>

#include "html/css/htCSSAnimation.h"
#include "html/css/htCSSProperties.h"
#include "html/css/htCSSSection.h"

namespace html {
namespace {

// Delay is left at its default; a test that needs one sets it afterwards.
TCSSAnimation Animation(TCSSAnimationSteps steps, int duration, int iterations)
{
  TCSSAnimation a;
  a.Steps = std::move(steps);
  a.Duration = duration;
  a.IterationCount = iterations;
  return a;
}

TEST(CSSAnimationTest, OneStepOrNoDurationNeverAdvances)
{
  // One animation has a duration but a single step, the other has two steps but no duration.
  // Either lack must keep Advance from moving Position.
  TCSSAnimation one = Animation({0}, 1000, -1);
  TCSSAnimation none = Animation({0, 100}, 0, -1);
  for (int i = 0; i < 5; ++i) {
    EXPECT_FALSE(one.Advance(400));
    EXPECT_FALSE(none.Advance(400));
  }
  EXPECT_EQ(one.Position, 0);
  EXPECT_EQ(none.Position, 0);
  EXPECT_EQ(one.NextIteration(), 0);
  EXPECT_EQ(one.StepDuration, 1000);
}

TEST(CSSAnimationTest, DelayHoldsTheAnimationBack)
{
  TCSSAnimation a = Animation({0, 100}, 1000, 1);
  a.Delay = 250;
  // The calls use up the delay first: 250 - 100 - 100 leaves 50. The third call outlasts the
  // remaining 50, and its full 100 then counts as Position, without the delay's share being taken
  // off.
  EXPECT_FALSE(a.Advance(100));
  EXPECT_FALSE(a.Advance(100));
  EXPECT_EQ(a.Position, 0);
  EXPECT_EQ(a.Delay, 50);
  a.Advance(100);
  EXPECT_EQ(a.Position, 100);
}

// One iteration over two steps, styling taking each step the timer publishes.
TEST(CSSAnimationTest, SingleIterationHandsStepsOverAndEnds)
{
  TCSSAnimation a = Animation({0, 100}, 1000, 1);
  EXPECT_EQ(a.NextIteration(), 0);
  EXPECT_EQ(a.StepDuration, 1000);
  EXPECT_FALSE(a.StepTaken);  // nothing has run yet

  // The step is worked out from the progress before the elapsed time is added, so this first call
  // still sees 0 % and stays on step 0.
  EXPECT_FALSE(a.Advance(100));  // starts: no step reached yet
  EXPECT_EQ(a.Position, 100);
  EXPECT_EQ(a.CurrentStep, 0);

  // Progress before this call is 10 %, past step 0, so CurrentStep becomes 1. Position then grows
  // to 200 of 1000, which is the 20 % checked below.
  EXPECT_TRUE(a.Advance(100));  // step 1 reached, not handed over before styling took step 0
  EXPECT_EQ(a.CurrentStep, 1);
  EXPECT_EQ(a.StepIndex, 0);
  EXPECT_DOUBLE_EQ(a.Progress(), 20);

  // Taking step 0 sets StepTaken, which allows the next Advance to publish step 1. Its duration is
  // 0 because no stretch of time leads up to the step at 0 %.
  EXPECT_EQ(a.NextIteration(), 0);
  EXPECT_TRUE(a.StepTaken);
  EXPECT_EQ(a.StepDuration, 0);

  EXPECT_TRUE(a.Advance(100));  // now handed over
  EXPECT_EQ(a.StepIndex, 1);
  EXPECT_FALSE(a.StepTaken);

  // The step at 100 % follows the one at 0 %, so it gets the whole 1000 as its duration.
  EXPECT_EQ(a.NextIteration(), 1);
  EXPECT_EQ(a.StepDuration, 1000);

  EXPECT_FALSE(a.Advance(100));  // no step change pending
  EXPECT_FALSE(a.Advance(600));
  EXPECT_EQ(a.Position, 1000);

  // Position 1000 equals the duration and had not ended the iteration; going past it does.
  // Position falls to -1 and the last iteration is used up, so the call reports nothing.
  EXPECT_FALSE(a.Advance(100));  // the iteration ends, nothing pending
  EXPECT_EQ(a.Position, -1);
  EXPECT_EQ(a.CurrentStep, 0);
  EXPECT_EQ(a.StepIndex, 0);
  EXPECT_EQ(a.IterationCount, 0);
  EXPECT_DOUBLE_EQ(a.Progress(), -1);
}

TEST(CSSAnimationTest, AnIterationLeftReportsTheEnd)
{
  TCSSAnimation a = Animation({0, 50, 100}, 100, 2);
  a.Advance(10);
  EXPECT_TRUE(a.Advance(200));  // far past the end in one call
  EXPECT_EQ(a.Position, -1);
  EXPECT_EQ(a.IterationCount, 1);
  // Position restarts from -1, hence -1 + 10 = 9.
  EXPECT_TRUE(a.Advance(10));  // a new iteration starts
  EXPECT_EQ(a.Position, 9);
}

TEST(CSSAnimationTest, CurrentStepFollowsTheProgress)
{
  TCSSAnimation a = Animation({0, 20, 50, 100}, 1000, -1);
  a.Advance(1);
  a.Advance(599);  // progress 0.1 %
  EXPECT_EQ(a.CurrentStep, 1);
  // CurrentStep is the first step at or above the progress: 0.1 % gives the one at 20, and 60 %
  // gives the one at 100. The step at 50 is jumped over.
  a.Advance(1);  // progress 60 %
  EXPECT_EQ(a.CurrentStep, 3);
  EXPECT_EQ(a.NextIteration(), 0);
  a.Advance(1);
  EXPECT_EQ(a.StepIndex, 3);
  EXPECT_EQ(a.NextIteration(), 3);
  // The stretch from 50 % to 100 % of 1000 is 500, measured from the preceding step even though
  // that one was never published.
  EXPECT_EQ(a.StepDuration, 500);
}

TEST(CSSAnimationTest, TransitionAssignCopiesItsTimingAndKeepsItsState)
{
  TCSSTransition source;
  source.Duration = 300;
  source.Delay = 20;
  source.Timing = tmEaseOut;
  source.Prop = CSSProperties().Find(u"opacity");
  // Without this check, a failed lookup could let the final Prop comparison pass with two null
  // pointers.
  ASSERT_NE(source.Prop, nullptr);
  TCSSTransition copy;
  copy.Running = true;
  copy.CurrentValue = 5;
  copy.Assign(source);
  EXPECT_TRUE(copy.Running);  // the running state stays
  EXPECT_EQ(copy.CurrentValue, 5);
  EXPECT_EQ(copy.Duration, 300);
  EXPECT_EQ(copy.Delay, 20);
  EXPECT_EQ(copy.Timing, tmEaseOut);
  EXPECT_EQ(copy.Prop, source.Prop);
}

// A step section whose selectors have these tags, as the parser gives them.
std::unique_ptr<TCSSSection> StepSection(std::initializer_list<StringView> tags)
{
  auto section = std::make_unique<TCSSSection>();
  for (StringView tag : tags) {
    auto selector = std::make_unique<TCSSSelector>();
    selector->Tag = String(tag);
    section->Selectors.push_back(std::move(selector));
  }
  return section;
}

TEST(CSSKeyFrameMapTest, StepsComeFromTheSelectorTags)
{
  TCSSKeyFrameMap map;
  auto from = StepSection({u"from"});
  auto half = StepSection({u"50%"});
  auto to = StepSection({u"to"});
  // The raw pointers must be collected before the moves below empty the unique_ptrs.
  TCSSSection* const sections[] = {from.get(), half.get(), to.get()};
  // Added out of order on purpose: the steps must come out sorted, with their sections still
  // matched to them.
  map.Add(u"a", std::move(to));
  map.Add(u"a", std::move(from));
  map.Add(u"a", std::move(half));
  // None of these tags may add or replace a step. If 100.6% were cut to 100, this section would
  // displace the one for "to".
  map.Add(u"a", StepSection({u"120%", u"abc", u"-5%", u"", u"100.6%"}));
  const TCSSKeyFrameList* list = map.Find(u"a");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Name, u"a");
  EXPECT_EQ(list->Steps(), (TCSSAnimationSteps{0, 50, 100}));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(list->StepSection(i), sections[i]) << i;
  EXPECT_EQ(list->StepSection(3), nullptr);
  EXPECT_EQ(list->StepSection(-1), nullptr);
  EXPECT_EQ(map.Find(u"b"), nullptr);
  EXPECT_EQ(map.Find(u"A"), nullptr);
}

TEST(CSSKeyFrameMapTest, SharedAndReplacedSteps)
{
  TCSSKeyFrameMap map;
  auto ends = StepSection({u"0%", u"100%"});
  auto first = StepSection({u"50%"});
  // 49.5 rounds to 50, so this section lands on the existing step and replaces its section.
  auto later = StepSection({u"49.5%"});
  TCSSSection* const endsPtr = ends.get();
  TCSSSection* const laterPtr = later.get();
  map.Add(u"ends", std::move(ends));
  map.Add(u"half", std::move(first));
  map.Add(u"half", std::move(later));
  const TCSSKeyFrameList* shared = map.Find(u"ends");
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->Steps(), (TCSSAnimationSteps{0, 100}));
  EXPECT_EQ(shared->StepSection(0), endsPtr);
  // Both selectors belong to one section, so the two steps share the same pointer.
  EXPECT_EQ(shared->StepSection(1), endsPtr);
  const TCSSKeyFrameList* half = map.Find(u"half");
  ASSERT_NE(half, nullptr);
  EXPECT_EQ(half->Steps(), (TCSSAnimationSteps{50}));
  EXPECT_EQ(half->StepSection(0), laterPtr);
}

}  // namespace
}  // namespace html
