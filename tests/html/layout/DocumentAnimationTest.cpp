#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "html/base/htAnimation.h"
#include "html/layout/htDocument.h"
#include "html/layout/htDocumentAnimation.h"
#include "support/FixedMetricsCanvas.h"

namespace html {
namespace {

using qvx::testing::TFixedMetricsCanvas;

// The animation thread, counting the documents it steps.
class TCountingAnimationThread : public TAnimationThread {
public:
  using TAnimationThread::TAnimationThread;
  int Steps = 0;

protected:
  bool StepDocument(THtDocument* Doc, int Elapsed, bool& Repaint) override
  {
    ++Steps;
    return TAnimationThread::StepDocument(Doc, Elapsed, Repaint);
  }
};

// A document stepped by a timer on a clock the test moves by hand; every
// animation that ends is recorded.
class DocumentAnimation : public ::testing::Test {
protected:
  DocumentAnimation()
  {
    Document.AnimationTimer = &Timer;
    Document.OnAnimationEnd = [this](THtDocument*, TAbstractAnimation* A) { Ended.push_back(A); };
  }
  // An animated value from 0 to 10 over Time ms, written into Value.
  std::unique_ptr<TAnimatedFloat> Float(int Time)
  {
    auto A = std::make_unique<TAnimatedFloat>();
    A->Start(0, 10, Time, 0, &Value);
    return A;
  }
  // The div "a" of a laid-out document, restyled from style From to To, so
  // that the transitions To declares start.
  TElement& Restyled(StringView From, StringView To)
  {
    Document.Parse(u"<div id=a style='" + String(From) + u"'>x</div>", heUTF16, 0);
    Document.CalcSize(400, 300);
    auto& E = *static_cast<TElement*>(Document.FindNodebyAttr(u"", u"id", u"a"));
    E.SetAttribute(u"style", To);
    Document.RecalcStyles();
    return E;
  }
  void Run(int Ms)
  {
    for (int T = 0; T < Ms; T += TBaseAnimationTimer::Step) {
      Now += TBaseAnimationTimer::Step;
      Timer.Tick();
    }
  }

  std::int64_t Now = 0;
  TCountingAnimationThread Timer{[this] { return Now; }};
  THtDocument Document{&TFixedMetricsCanvas::Class(), false};
  std::vector<TAbstractAnimation*> Ended;
  float Value = 0;
};

TEST_F(DocumentAnimation, AnEndingAnimationIsReportedOnce)
{
  ASSERT_TRUE(Document.AddAnimation(Float(100)));
  Run(50);
  EXPECT_TRUE(Ended.empty());
  EXPECT_GT(Value, 0);
  EXPECT_LT(Value, 10);
  Run(500);
  EXPECT_EQ(Ended.size(), 1u);
  EXPECT_EQ(Value, 10);
  EXPECT_FALSE(Document.HasAnimations());
}

TEST_F(DocumentAnimation, NoAnimationRunsWithoutATimerOrWhenTheyAreOff)
{
  THtDocument Bare{&TFixedMetricsCanvas::Class(), false};
  EXPECT_FALSE(Bare.AddAnimation(Float(100)));
  Document.EnableAnimations = false;
  EXPECT_FALSE(Document.AddAnimation(Float(100)));
  EXPECT_FALSE(Document.HasAnimations());
}

TEST_F(DocumentAnimation, ATransitionIsLaidOutAsItRunsAndEndsWithItsDeclaredValue)
{
  TElement& E = Restyled(u"width:100px;transition:width 100ms linear", u"width:200px;transition:width 100ms linear");
  ASSERT_TRUE(Document.HasAnimations());
  Run(50);  // the timer's repaint lays the document out again
  EXPECT_GT(E.CalcWidth(), 100);
  EXPECT_LT(E.CalcWidth(), 200);
  Run(500);
  ASSERT_EQ(Ended.size(), 1u);
  ASSERT_NE(Ended[0], nullptr);
  Document.CalcSize(400, 300);
  EXPECT_EQ(E.CalcWidth(), 200);
}

TEST_F(DocumentAnimation, AnElementThatGoesTakesItsAnimationsAlong)
{
  TElement& E = Restyled(u"width:100px;transition:width 100ms", u"width:200px;transition:width 100ms");
  ASSERT_TRUE(Document.HasAnimations());
  E.Parent()->DeleteChild(&E);
  EXPECT_FALSE(Document.HasAnimations());
  Run(500);  // nothing is stepped through the element that went
  EXPECT_TRUE(Ended.empty());
}

// An animated image that moves to another frame on every step.
class TTickingImage : public THtImage {
public:
  TTickingImage() { Animated = true; }
  bool AdvanceFrame(int elapsedMS) override
  {
    Steps.push_back(elapsedMS);
    return true;
  }
  std::vector<int> Steps;
};

TEST_F(DocumentAnimation, AnimatedImagesInViewMoveOnAndAskForARepaint)
{
  Document.Images = std::make_unique<THtImages>();
  auto* Image = static_cast<TTickingImage*>(Document.Images->Add(u"a.gif", std::make_unique<TTickingImage>()));
  Document.Animate(10);
  EXPECT_TRUE(Image->Steps.empty());  // none was painted in view
  Document.Flags.Include(efHasAnimatedImages);
  Document.NeedRepaint = false;
  Document.Animate(10);
  EXPECT_EQ(Image->Steps, std::vector<int>{10});
  EXPECT_TRUE(Document.NeedRepaint);
}

// A colour transition is stepped on every tick, and every step asks for one
// repaint.
TEST_F(DocumentAnimation, AColourTransitionIsSteppedAndRepaintedOnEveryTick)
{
  TElement& E =
      Restyled(u"color:#000000;transition:color 100ms linear", u"color:#0000ff;transition:color 100ms linear");
  ASSERT_TRUE(Document.HasAnimations());
  int Repaints = 0;
  Document.OnRepaint = [&](TElement*) { ++Repaints; };
  std::uint32_t Last = E.Style()->TextColor();
  for (int Tick = 1; Tick <= 5; ++Tick) {
    Run(TBaseAnimationTimer::Step);
    EXPECT_EQ(Timer.Steps, Tick);
    EXPECT_EQ(Repaints, Tick);
    EXPECT_NE(E.Style()->TextColor(), Last) << Tick;
    Last = E.Style()->TextColor();
  }
}

// A hidden document keeps its place on the timer but its animations wait.
TEST_F(DocumentAnimation, AHiddenDocumentStaysRegisteredWithoutStepping)
{
  ASSERT_TRUE(Document.AddAnimation(Float(100)));
  Document.DocVisible = false;
  Run(50);
  EXPECT_EQ(Timer.Steps, 5);
  EXPECT_EQ(Value, 0);
  Document.DocVisible = true;
  Run(10);
  EXPECT_GT(Value, 0);
}

// When nothing is left to animate the timer lets the document go; a new
// animation brings it back.
TEST_F(DocumentAnimation, ADocumentWithNothingLeftIsUnregistered)
{
  ASSERT_TRUE(Document.AddAnimation(Float(20)));
  Run(100);
  const int Steps = Timer.Steps;
  Run(100);
  EXPECT_EQ(Timer.Steps, Steps);
  ASSERT_TRUE(Document.AddAnimation(Float(20)));
  Run(10);
  EXPECT_EQ(Timer.Steps, Steps + 1);
}

// The process's instance runs on the monotonic clock.
TEST(AnimationThread, TheProcessInstanceStepsOnTheSystemClock)
{
  THtDocument Document{&TFixedMetricsCanvas::Class(), false};
  Document.AnimationTimer = &AnimationThread();
  float Value = 0;
  auto A = std::make_unique<TAnimatedFloat>();
  A->Start(0, 10, 1000, 0, &Value);
  const float Started = Value;
  ASSERT_TRUE(Document.AddAnimation(std::move(A)));
  AnimationThread().Tick();
  EXPECT_GT(Value, Started);
}

}  // namespace
}  // namespace html
