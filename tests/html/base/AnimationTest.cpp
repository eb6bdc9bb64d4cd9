/*
 * Checks easing curves, animated floats and colours, and the timer that drives documents and
 * subscribed procedures. No real time passes: animations are stepped by explicit milliseconds, and
 * the timer reads a local variable that the test advances before calling Tick. Animations write
 * through the pointer given to Start, so the tests look at that variable, while the timer subclass
 * records the steps and repaints it is asked for.
 */
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "html/base/htAnimation.h"

using namespace html;

// The arguments after the timing are duration, change, start value and elapsed time. Linear at 25
// of 100 gives 20 + 80 / 4 = 40. Halfway, ease-in has covered a quarter of the change and ease-out
// three quarters.
TEST(EaseValue, FollowsItsCurves)
{
  EXPECT_DOUBLE_EQ(EaseValue(tmEaseIn, 100, 80, 20, 50), 20 + 80.0 / 4);
  EXPECT_DOUBLE_EQ(EaseValue(tmEaseOut, 100, 80, 20, 50), 20 + 3 * 80.0 / 4);
  EXPECT_DOUBLE_EQ(EaseValue(tmLinear, 100, 80, 20, 25), 40);
  EXPECT_DOUBLE_EQ(EaseValue(tmEase, 100, 80, 20, 50), 60);
  EXPECT_DOUBLE_EQ(EaseValue(tmEaseInOut, 100, 80, 20, 50), 60);
  for (int timing : {tmEase, tmEaseIn, tmEaseOut, tmEaseInOut, tmLinear}) {
    EXPECT_DOUBLE_EQ(EaseValue(timing, 100, 80, 20, 0), 20) << timing;
    EXPECT_DOUBLE_EQ(EaseValue(timing, 100, 80, 20, 100), 100) << timing;
  }
  EXPECT_DOUBLE_EQ(EaseValue(0x80 | tmEaseIn, 100, 80, 20, 50), 40);  // high bits ignored
}

// Fifty steps of 10 ms cover half of the 1000 ms, hence 50. Each later 5 ms step adds 0.5.
TEST(AnimatedFloat, StepsLinearlyAndSnapsToTheEnd)
{
  float value = -1;
  TAnimatedFloat a;
  a.Timing = tmLinear;
  a.Start(0, 100, 1000, 0, &value);
  EXPECT_FLOAT_EQ(value, 0);
  for (int i = 0; i < 50; ++i) EXPECT_TRUE(a.NextStep(10));
  EXPECT_FLOAT_EQ(value, 50);
  while (a.Active() && value < 99) a.NextStep(5);
  EXPECT_FLOAT_EQ(value, 99);
  a.NextStep(5);  // 99.5 is within 1/200 of the distance: snapped
  EXPECT_FLOAT_EQ(value, 100);
  // The step that snaps to the end still leaves the animation active; it takes one more step to
  // finish it.
  EXPECT_TRUE(a.Active());
  a.NextStep(5);
  EXPECT_FALSE(a.Active());
  EXPECT_FALSE(a.NextStep(10));
  EXPECT_EQ(a.AsString(), u"from 0.00 to 100.00, time 1000");
}

TEST(AnimatedFloat, EqualEndsFinishAtOnceAndDelaysHoldTheStart)
{
  float value = 0;
  TAnimatedFloat same;
  same.Start(5, 5, 1000, 0, &value);
  EXPECT_FALSE(same.Active());
  EXPECT_FLOAT_EQ(value, 5);

  TAnimatedFloat delayed;
  delayed.Timing = tmLinear;
  delayed.Start(0, 100, 100, 25, &value);
  // The steps add up to 10, 20 and 30 ms against a delay of 25. NextStep returns false while
  // waiting, and the third step spends its remaining 5 ms on the animation.
  EXPECT_FALSE(delayed.NextStep(10));
  EXPECT_FALSE(delayed.NextStep(10));
  EXPECT_TRUE(delayed.NextStep(10));  // 5 ms past the delay
  EXPECT_FLOAT_EQ(value, 5);
  // Waiting does not use up StartDelay itself, which keeps its configured value.
  EXPECT_EQ(delayed.StartDelay, 25);
}

TEST(AnimatedColor, InterpolatesPremultipliedColour)
{
  std::uint32_t value = 0;
  TAnimatedColor fade;
  fade.Start(0xFFFFFFFFu, 0x00000000u, 1000, 0, &value);
  // StepValue takes the time since the start, not an increment: 500 of 1000 ms leaves alpha at 255
  // / 2, cut to 0x7F.
  fade.StepValue(500);
  EXPECT_EQ(value, 0x7FFFFFFFu);  // premultiplied: still white while fading
  fade.StepValue(996);            // interpolated alpha 1: no colour
  EXPECT_EQ(value, 0x01000000u);
  fade.StepValue(999);
  EXPECT_EQ(value, 0x00000000u);
  EXPECT_TRUE(fade.Active());
  fade.NextStep(1000);
  EXPECT_FALSE(fade.Active());

  TAnimatedColor shift;
  shift.Start(0xFFFF0000u, 0xFF0000FFu, 100, 0, &value);
  // A tenth of the way: red has dropped from 0xFF to 0xE5 and blue has risen to 0x1A. The 40 ms
  // step below then reaches the midpoint.
  EXPECT_EQ(value, 0xFFE5001Au);  // stepped 10 ms at once
  shift.NextStep(40);
  EXPECT_EQ(value, 0xFF7F0080u);
  EXPECT_EQ(shift.LastValue, value);

  TAnimatedColor instant;
  instant.Start(0xFF000000u, 0xFFFFFFFFu, 5, 0, &value);  // shorter than a step
  EXPECT_EQ(value, 0xFFFFFFFFu);
  EXPECT_FALSE(instant.Active());
}

namespace {

// Documents are only compared by address here.
THtDocument* Doc(int& storage)
{
  return reinterpret_cast<THtDocument*>(&storage);
}

// Records what the base timer asks for. StepDocument returns false to report a document as
// finished, and it can unregister a document from inside the step, while Tick is still at work.
class TTestTimer : public TBaseAnimationTimer {
public:
  // The clock captures the variable by reference, so it must outlive the timer, and changes to it
  // are seen at the next Tick.
  explicit TTestTimer(std::int64_t& now) : TBaseAnimationTimer([&now] { return now; }) {}

  std::map<THtDocument*, std::vector<int>> Steps;
  std::vector<THtDocument*> Repainted;
  THtDocument* UnregisterWhileStepping = nullptr;
  THtDocument* Finished = nullptr;

protected:
  bool StepDocument(THtDocument* Doc, int Elapsed, bool& Repaint) override
  {
    Steps[Doc].push_back(Elapsed);
    if (Doc == UnregisterWhileStepping) UnregisterDoc(Doc);
    Repaint = true;
    return Doc != Finished;
  }
  void RepaintDocument(THtDocument* Doc) override { Repainted.push_back(Doc); }
};

}  // namespace

TEST(AnimationTimer, StepsDocumentsByElapsedTimeAndDefersUnregistering)
{
  std::int64_t now = 1000;
  TTestTimer timer(now);
  int a = 0, b = 0, c = 0;
  timer.RegisterDoc(Doc(a));
  // Registering a document twice has no added effect: the first tick records a single step of 25
  // for it.
  timer.RegisterDoc(Doc(a));
  timer.RegisterDoc(Doc(b));
  now += 25;
  timer.Tick();
  EXPECT_EQ(timer.Steps[Doc(a)], (std::vector<int>{25}));
  now += 0;
  timer.Tick();  // no time passed: at least 1 ms
  EXPECT_EQ(timer.Steps[Doc(a)], (std::vector<int>{25, 1}));

  timer.UnregisterWhileStepping = Doc(a);
  timer.Finished = Doc(b);
  timer.RegisterDoc(Doc(c));
  now += 10;
  timer.Tick();  // a unregisters itself, b finishes
  EXPECT_EQ(timer.Repainted.back(), Doc(c));
  EXPECT_EQ(std::count(timer.Repainted.end() - 1, timer.Repainted.end(), Doc(a)), 0);
  now += 10;
  timer.Tick();
  EXPECT_EQ(timer.Steps[Doc(a)].size(), 3u);  // not stepped after its tick
  EXPECT_EQ(timer.Steps[Doc(b)].size(), 3u);
  // This document joined before the third tick, so it has steps from the third and fourth only.
  // Disabling the timer then stops further ones.
  EXPECT_EQ(timer.Steps[Doc(c)].size(), 2u);

  timer.Disabled = true;
  now += 10;
  timer.Tick();
  EXPECT_EQ(timer.Steps[Doc(c)].size(), 2u);
}

// Procedures receive at least Step, which is 10, so 3 elapsed milliseconds arrive as 10 while 40
// arrive unchanged. The exception from the second procedure does not leave Tick, and the first one
// keeps being called until it is unsubscribed by its id.
TEST(AnimationTimer, CallsProceduresAndDropsFailingOnes)
{
  std::int64_t now = 0;
  TTestTimer timer(now);
  std::vector<int> calls;
  const int id = timer.Subscribe([&](int step) { calls.push_back(step); });
  timer.Subscribe([](int) { throw std::runtime_error("broken"); });
  now += 3;
  timer.Tick();
  EXPECT_EQ(calls, (std::vector<int>{TBaseAnimationTimer::Step}));
  now += 40;
  timer.Tick();
  EXPECT_EQ(calls, (std::vector<int>{10, 40}));
  timer.Unsubscribe(id);
  timer.Tick();
  EXPECT_EQ(calls.size(), 2u);
}
