/*
 * Checks how styles read transitions and animations, keep them through restyling, and report what
 * changed between two cascades. Declared timings are looked up by property name and handed to
 * SetTransition, which gives the record a running animation writes into and the style's getters
 * read from. A second group of tests saves the values of one cascade with SaveLastProps and then
 * compares them with the next one, or reads them back by property. The order matters there:
 * cascade, save, cascade again, then ask StyleChanged.
 */
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "Common/xUnicode.h"
#include "MergeElement.h"
#include "html/base/htAnimation.h"
#include "html/css/htCSSParser.h"

namespace html {
namespace {

using qvx::testing::TMergeElement;

// The timing the element's declarations give the name; a zero duration and
// no property when none does.
TCSSTransitionTiming Declared(const TBaseElementStyle& style, StringView name)
{
  TCSSTransitionTiming timing;
  // A non-fatal check is needed here because the fatal gtest assertions work only in functions
  // that return void. On failure the caller gets the untouched default timing.
  EXPECT_TRUE(style.DeclaredTransition(name, timing)) << qvx::StringToUtf8(name);
  return timing;
}

TEST(CSSTransitionTest, ATransitionReadsPropertyDurationTimingAndDelay)
{
  TMergeElement e;
  e.Cascade({u"transition: opacity 0.5s ease-in 100ms, color 500s", u"transition: opacity 2s"});
  const TCSSTransitionTiming opacity = Declared(e.FStyle, u"opacity");
  EXPECT_EQ(opacity.Duration, 500);  // the first transition of a property wins
  EXPECT_EQ(opacity.Timing, tmEaseIn);
  EXPECT_EQ(opacity.Delay, 100);
  ASSERT_NE(opacity.Prop, nullptr);
  EXPECT_EQ(opacity.Prop->Id, cspOpacity);
  const TCSSTransitionTiming color = Declared(e.FStyle, u"color");
  // Durations are capped at 100000 ms, so 500s does not come through as 500000.
  EXPECT_EQ(color.Duration, 100000);
  EXPECT_EQ(color.Timing, tmEase);
  // A delay of -1 marks one that was not given, which keeps it apart from an explicit 0.
  EXPECT_EQ(color.Delay, -1);
  TCSSTransitionTiming none;
  // A name is found only if it was listed, and neither rule mentions all.
  EXPECT_FALSE(e.FStyle.DeclaredTransition(u"all", none));
  EXPECT_EQ(e.FStyle.Transitions, nullptr);  // none has started
}

// Transition values as their compiled declarations hold them: the names, in
// order, with their durations and delays.
TEST(CSSTransitionTest, TransitionValuesReadAsTheirTokensAllow)
{
  // Entries come out sorted by name, and the first entry of a repeated name stays, so width keeps
  // 2000 over 3000. Without a duration an entry is dropped. A duration is held between 0 and
  // 100000, while a delay may be negative, as -2000 shows, and is capped at 1000000000. The
  // background shorthand becomes two entries, one for colour and one for image.
  const struct {
    StringView Value;
    std::vector<std::tuple<StringView, int, int>> Entries;  // name, duration, delay
  } cases[] = {
      {u"width 1s", {{u"width", 1000, -1}}},
      {u"1s", {{u"all", 1000, -1}}},
      {u"width", {}},
      {u"", {}},
      {u"width 1s, height", {{u"width", 1000, -1}}},
      {u"b 1s a 2s", {{u"b", 1000, -1}}},  // no comma: the reading ends
      {u"width 2s, width 3s, height 1s linear 1e30s",
       {{u"height", 1000, 1000000000}, {u"width", 2000, -1}}},
      {u"width 1e30s, height -5s -2s", {{u"height", 0, -2000}, {u"width", 100000, -1}}},
      {u"background 1s", {{u"background-color", 1000, -1}, {u"background-image", 1000, -1}}},
      {u"width 1s,,,", {{u"width", 1000, -1}}},
      {u"radial-gradient(red at", {}},
  };
  for (const auto& c : cases) {
    TCSSParser parser{u"a{transition:" + String(c.Value) + u"}"};
    ASSERT_TRUE(parser.ParseRule());
    // Ownership of the section moves out of the parser. The rule stays in scope until the
    // comparison, since the collected tuples hold views of names and not copies.
    const std::unique_ptr<TCSSSection> rule = parser.TakeSection();
    const TCSSValue* value = rule->ItembyName(u"transition");
    std::vector<std::tuple<StringView, int, int>> got;
    // A value that yields no transitions leaves the list empty, which is what the rejected cases
    // expect.
    if (value && value->Transitions)
      for (const auto& entry : value->Transitions->Entries())
        got.emplace_back(entry.Name, entry.Timing.Duration, entry.Timing.Delay);
    EXPECT_EQ(got, c.Entries) << qvx::StringToUtf8(c.Value);
  }
}

TEST(CSSTransitionTest, ABackgroundTransitionAnimatesColourAndImageUnderTheirOwnRecords)
{
  TMergeElement e;
  e.Cascade({u"background-color: red; transition: background 1s"});
  EXPECT_EQ(Declared(e.FStyle, u"background-color").Duration, 1000);
  const TCSSTransitionTiming image = Declared(e.FStyle, u"background-image");
  EXPECT_EQ(image.Duration, 1000);
  ASSERT_NE(image.Prop, nullptr);
  EXPECT_EQ(image.Prop->Id, cspBackgroundImage);
  // The reference is kept across the restyling below, so the test can tell whether the record was
  // replaced or updated in place.
  TCSSTransition& color = e.FStyle.SetTransition(u"background-color", Declared(e.FStyle, u"background-color"));
  color.Running = true;
  color.CurrentColor = 0xFF00FF00;
  EXPECT_EQ(e.FStyle.BackgroundColor(), 0xFF00FF00u);
  // Restyling keeps the objects the animations write into; the new value
  // times the next start.
  e.Cascade({u"background-color: red; transition: background 3s"});
  // For a name that already has a record, SetTransition returns that same record. It takes over
  // the new duration of 3000 but leaves the running flag and the current colour alone.
  EXPECT_EQ(&e.FStyle.SetTransition(u"background-color", Declared(e.FStyle, u"background-color")), &color);
  EXPECT_EQ(color.Duration, 3000);
  EXPECT_TRUE(color.Running);
  EXPECT_EQ(e.FStyle.BackgroundColor(), 0xFF00FF00u);
}

// transition-duration sets the duration of the values declared before it.
TEST(CSSTransitionTest, TransitionDurationAndDelayDeclarations)
{
  TMergeElement e;
  e.Cascade({u"transition: width 1s, height 2s; transition-duration: 0.25s; transition-delay: 1.5s"});
  EXPECT_EQ(Declared(e.FStyle, u"width").Duration, 250);
  EXPECT_EQ(Declared(e.FStyle, u"height").Duration, 250);
  EXPECT_EQ(e.FStyle.TransitionDelay(), 1500);
  TMergeElement later;
  // Order decides: the duration rule rewrites the width that came before it to 250, while the
  // height declared after it keeps its own 2000.
  later.Cascade({u"transition: width 1s", u"transition-duration: 0.25s", u"transition: height 2s"});
  EXPECT_EQ(Declared(later.FStyle, u"width").Duration, 250);
  EXPECT_EQ(Declared(later.FStyle, u"height").Duration, 2000);
  // Styled again without it, the declared durations come back.
  later.Cascade({u"transition: width 1s"});
  EXPECT_EQ(Declared(later.FStyle, u"width").Duration, 1000);
  TMergeElement plain;
  plain.Cascade({u"width: 1px"});
  EXPECT_EQ(plain.FStyle.TransitionDelay(), 0);
}

TEST(CSSTransitionTest, AWidthTransitionWritesItsCurrentValueIntoTheStyle)
{
  TMergeElement container;
  TMergeElement e(&container);
  e.Cascade({u"width: 100px; transition: width 1s linear"});
  TCSSTransition& width = e.FStyle.SetTransition(u"width", Declared(e.FStyle, u"width"));
  TAnimatedFloat animation;
  animation.Timing = width.Timing;
  // The animation gets a pointer to the record's current value and writes through it on each step,
  // so the record must stay at the same address while the animation runs.
  animation.Start(0, 100, width.Duration, 0, &width.CurrentValue);
  width.Running = true;

  std::int64_t now = 0;
  // The timer reads time through this function, so the test moves time by assigning to now and
  // nothing depends on the real clock.
  TBaseAnimationTimer::TClock clock = [&now] { return now; };
  struct TTimer : TBaseAnimationTimer {
    using TBaseAnimationTimer::TBaseAnimationTimer;
    // The document hooks do nothing, so the subscribed function is what advances the animation on
    // a tick.
    bool StepDocument(THtDocument*, int, bool&) override { return false; }
    void RepaintDocument(THtDocument*) override {}
  } timer(clock);
  timer.Subscribe([&](int step) { animation.NextStep(step); });
  now = 500;
  timer.Tick();
  // 500 of 1000 ms have passed on a linear curve from 0 to 100, which gives 50 and not the
  // declared 100px.
  EXPECT_FLOAT_EQ(e.FStyle.GetLengthPx(cspWidth), 50);
  // Styled again mid-way, the style still answers the running value.
  e.Cascade({u"width: 100px; transition: width 1s linear"});
  TMeasure m;
  e.FStyle.GetMeasure(cspWidth, m, true, false, nullptr);
  EXPECT_FLOAT_EQ(m.GetPx(), 50);
  now = 1000;
  timer.Tick();
  EXPECT_FLOAT_EQ(e.FStyle.GetLengthPx(cspWidth), 100);
}

TEST(CSSAnimationDeclarationTest, AnAnimationIsReadOnceAndConfirmedByRestyling)
{
  TMergeElement e;
  e.Cascade({u"animation: spin 2s linear infinite"});
  // Fatal, because the raw pointer taken next is dereferenced throughout the test.
  ASSERT_NE(e.FStyle.Animation, nullptr);
  TCSSAnimation* animation = e.FStyle.Animation.get();
  EXPECT_EQ(animation->Name, u"spin");
  EXPECT_EQ(animation->Duration, 2000);
  EXPECT_EQ(animation->Timing, tmLinear);
  // An iteration count of -1 stands for infinite.
  EXPECT_EQ(animation->IterationCount, -1);
  EXPECT_TRUE(animation->Active);
  // A mark of progress: if the next cascade rebuilt the animation, this 700 would be lost.
  animation->Position = 700;
  e.Cascade({u"animation: fade 5s ease-out 1s"});
  EXPECT_EQ(e.FStyle.Animation.get(), animation);
  // The second declaration confirms that an animation is wanted but does not replace its values,
  // so spin goes on instead of fade.
  EXPECT_EQ(animation->Name, u"spin");
  EXPECT_EQ(animation->Position, 700);
  EXPECT_TRUE(animation->Active);
  // With no animation declared, the flag is cleared but the object still exists, so the pointer
  // can be read afterwards.
  e.Cascade({u"color: red"});
  EXPECT_FALSE(animation->Active);  // the layout drops it

  TMergeElement delayed;
  delayed.Cascade({u"animation: fade 5s ease-out 1s"});
  EXPECT_EQ(delayed.FStyle.Animation->Delay, 1000);
  EXPECT_EQ(delayed.FStyle.Animation->IterationCount, 1);
  TMergeElement longhands;
  // The longhands are enough to create the animation without the shorthand.
  longhands.Cascade({u"animation-name: pulse; animation-duration: 300ms; animation-timing-function: ease-in-out"});
  EXPECT_EQ(longhands.FStyle.Animation->Name, u"pulse");
  EXPECT_EQ(longhands.FStyle.Animation->Duration, 300);
  EXPECT_EQ(longhands.FStyle.Animation->Timing, tmEaseInOut);
}

// One pair of declaration texts and the answer expected for going from the first to the second.
// Changed is expected both as the return value and as the repaint flag, and in the cases below
// Relayout comes only with Changed.
struct TChangeCase {
  StringView Before;
  StringView After;
  bool Changed;
  bool Relayout;
};

TEST(CSSStyleChangeTest, ChangesAskForRepaintAndForRelayoutWhenLayoutIsAffected)
{
  // The comparison covers the unit (10px to 10em), the inside of a calc and the name inside a var.
  // A removed declaration counts as a change too: dropping width asks for relayout, while dropping
  // color or opacity asks for repaint alone.
  static constexpr TChangeCase kCases[] = {
      {u"color: red; width: 10px", u"color: red; width: 10px", false, false},
      {u"color: red; width: 10px", u"color: blue; width: 10px", true, false},
      {u"color: red; width: 10px", u"color: red; width: 20px", true, true},
      {u"width: 10px", u"width: 10em", true, true},
      {u"width: calc(100% - 10px)", u"width: calc(100% - 20px)", true, true},
      {u"width: calc(100% - 10px)", u"width: calc(100% - 10px)", false, false},
      {u"width: var(--a)", u"width: var(--b)", true, true},
      {u"opacity: 0.5", u"opacity: 0.7", true, false},
      {u"display: block", u"display: inline", true, true},
      {u"font-family: Arial", u"font-family: Times", false, false},
      {u"color: red; width: 10px", u"color: red", true, true},  // removed
      {u"color: red; opacity: 0.5; width: 10px", u"width: 10px", true, false},
      {u"color: red; width: 10px", u"", true, true},
      {u"", u"color: red", true, false},
  };
  for (const TChangeCase& c : kCases) {
    SCOPED_TRACE(qvx::StringToUtf8(String(c.Before) + u" -> " + String(c.After)));
    TMergeElement e;
    e.Cascade({c.Before});
    // Must come between the two cascades: the saved values are what StyleChanged compares the new
    // declarations with.
    e.FStyle.SaveLastProps();
    e.Cascade({c.After});
    bool relayout = false;
    bool repaint = false;
    EXPECT_EQ(e.FStyle.StyleChanged(relayout, repaint), c.Changed);
    EXPECT_EQ(repaint, c.Changed);
    EXPECT_EQ(relayout, c.Relayout);
  }
}

TEST(CSSStyleChangeTest, SavedValuesAnswerByPropertyAndAncestor)
{
  TMergeElement container;
  TMergeElement parent(&container);
  TMergeElement child(&parent);
  container.Width = 200;
  parent.Cascade({u"color: #00ff00; width: 50%; opacity: 0.25"});
  parent.FStyle.SaveLastProps();
  EXPECT_EQ(parent.FStyle.GetLastColorProp(cspColor, false), 0xFF00FF00u);
  EXPECT_EQ(child.FStyle.GetLastColorProp(cspColor, false), 0xFF101010u);  // the default text colour
  // The last argument lets the search go on to the ancestors; with false, as above, a child
  // without a saved colour gets the default.
  EXPECT_EQ(child.FStyle.GetLastColorProp(cspColor, true), 0xFF00FF00u);
  EXPECT_EQ(child.FStyle.GetLastColorProp(cspBackgroundColor, true), 0u);
  float number = 0;
  ASSERT_TRUE(parent.FStyle.GetLastNumberProp(cspWidth, number, false));
  // The saved 50% reads back as pixels of the container: half of 200 is 100.
  EXPECT_EQ(number, 100);
  ASSERT_TRUE(child.FStyle.GetLastNumberProp(cspOpacity, number, true));
  EXPECT_EQ(number, 0.25f);
  EXPECT_FALSE(child.FStyle.GetLastNumberProp(cspOpacity, number, false));

  // The name is matched without regard to case, and an unknown name further down is ignored.
  parent.FStyle.SetLastPropValue(u"Width", 40);
  parent.FStyle.SetLastPropValue(u"color", 0xFF0000FF);
  parent.FStyle.SetLastPropValue(u"no-such-property", 1);
  ASSERT_TRUE(parent.FStyle.GetLastNumberProp(cspWidth, number, false));
  EXPECT_EQ(number, 40);
  EXPECT_EQ(parent.FStyle.GetLastColorProp(cspColor, false), 0xFF0000FFu);
  // A declared property without a saved value gets one.
  parent.FStyle.FLastProps.clear();
  parent.FStyle.SetLastPropValue(u"opacity", 0.75);
  // Height is not declared on this element, so nothing is added for it and the size stays 1, from
  // opacity.
  parent.FStyle.SetLastPropValue(u"height", 5);
  ASSERT_EQ(parent.FStyle.FLastProps.size(), 1u);
  ASSERT_TRUE(parent.FStyle.GetLastNumberProp(cspOpacity, number, false));
  EXPECT_EQ(number, 0.75f);
}

TEST(CSSStyleChangeTest, APseudoClassChangeRestylesTheElementAndItsParent)
{
  TMergeElement parent;
  TMergeElement e(&parent);
  EXPECT_TRUE(e.FStyle.ApplyPseudoClass(pcHover, true));
  // Setting a state the element already has returns false and triggers no restyle, which is why
  // the counts below are still 1.
  EXPECT_FALSE(e.FStyle.ApplyPseudoClass(pcHover, true));
  EXPECT_TRUE(e.FStyle.CurrentPC.Has(pcHover));
  EXPECT_EQ(e.Restyles, 1);
  EXPECT_EQ(parent.Restyles, 1);
  EXPECT_TRUE(e.FStyle.ApplyPseudoClass(pcHover, false));
  EXPECT_FALSE(e.FStyle.CurrentPC.Has(pcHover));
  EXPECT_EQ(e.Restyles, 2);
}

}  // namespace
}  // namespace html
