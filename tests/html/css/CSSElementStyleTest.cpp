/*
 * Checks how an element's style answers property lookups from declarations, ancestors, running
 * transitions and custom properties. Stub elements are linked to a parent or container, Declare
 * gives them parsed CSS, and the style's getters are then queried. A running transition is
 * considered before the declaration if the caller permits it, and inheritance walks up through the
 * ancestors. Lengths also need a percentage base, a font size and the zoom, so tests set these
 * fields directly before asking. The closing tests cover Reset and the state of a newly made
 * style.
 */
#include <gtest/gtest.h>

#include <map>

#include "Common/xUnicode.h"
#include "html/css/htCSSElementStyle.h"
#include "html/css/htCSSParser.h"
#include "support/StyledStub.h"

namespace html {
namespace {

using qvx::testing::TStyledStub;

// The custom properties of "a{--name: value; ...}" by name without the dashes.
std::map<String, TCSSTokens> ReadVariables(StringView declarations)
{
  // The names are stored without their two leading dashes by substr(2), so the declarations passed
  // in must all be custom properties. Tokens are copied and outlive the local parser; a repeated
  // name keeps its last value.
  TCSSParser parser{u"a{" + String(declarations) + u"}"};
  EXPECT_TRUE(parser.ParseRule());
  std::map<String, TCSSTokens> variables;
  for (const TCSSValue& value : parser.Section()->Values) variables[value.Name.substr(2)] = value.Tokens;
  return variables;
}

// Returns a reference even for an unknown name, so AddTransition can take its address without a
// null check.
const TCSSPropRec& Prop(StringView name)
{
  return CSSProperties().FindOrUnknown(name);
}

// Hands back the transition stored in the style, so that tests can change it in place. Some keep
// several of these references while adding more, which requires stored transitions not to move. A
// new one is not running.
TCSSTransition& AddTransition(TBaseElementStyle& style, StringView name)
{
  TCSSTransitionTiming timing;
  timing.Prop = &Prop(name);
  return style.SetTransition(name, timing);
}

TEST(CSSElementStyleTest, WithoutDeclarationsEveryLookupAnswersItsDefault)
{
  TStyledStub root;
  TStyledStub child(&root);
  const TBaseElementStyle& style = child.FStyle;
  EXPECT_EQ(style.GetOwnProp(cspColor), nullptr);
  EXPECT_EQ(style.FindProp(cspColor, true), nullptr);
  float number = -1;
  // The first flag lets a running transition answer, the second lets ancestors answer. GetMeasure
  // takes the same pair before its percentage base.
  EXPECT_FALSE(style.GetNumberProp(cspOpacity, number, true, true));
  std::uint32_t color = 7;
  EXPECT_FALSE(style.GetColorProp(cspBackgroundColor, color, true, true));
  EXPECT_FALSE(style.GetColorProp(cspColor, color, true, false));
  // With inheritance allowed, "color" ends at the element's TextColor. The background colour has
  // no such fallback and stays unanswered even with both flags set.
  EXPECT_TRUE(style.GetColorProp(cspColor, color, true, true));
  EXPECT_EQ(color, child.TextColor);
  TMeasure m;
  style.GetMeasure(cspWidth, m, true, true, &child.Width);
  EXPECT_EQ(m.GetPx(), 0);
  // The zero is marked as initial, which tells it apart from a declared 0, and it still carries
  // the base passed in.
  EXPECT_TRUE(m.Flags.Has(mfInitial));
  EXPECT_EQ(m.Parent, &child.Width);
}

TEST(CSSElementStyleTest, FindPropWithInheritanceTakesTheNearestAncestor)
{
  TStyledStub root;
  TStyledStub parent(&root);
  TStyledStub child(&parent);
  root.Declare(u"color: red; width: 5px");
  parent.Declare(u"color: blue");
  const TCSSValue* found = child.FStyle.FindProp(cspColor, true);
  ASSERT_NE(found, nullptr);
  // The lookup returns the ancestor's own record, so pointers can be compared. Blue on the parent
  // hides red on the root, while width, which the parent lacks, is found one level higher.
  EXPECT_EQ(found, parent.FStyle.GetOwnProp(cspColor));
  EXPECT_EQ(child.FStyle.FindProp(cspWidth, true), root.FStyle.GetOwnProp(cspWidth));
  EXPECT_EQ(child.FStyle.FindProp(cspColor, false), nullptr);
  std::uint32_t color = 0;
  ASSERT_TRUE(child.FStyle.GetColorProp(cspColor, color, false, true));
  EXPECT_EQ(color, 0xFF0000FFu);
}

TEST(CSSElementStyleTest, ColorInheritGoesOnToTheParentWithoutTheInheritedFlag)
{
  TStyledStub root;
  TStyledStub child(&root);
  // Both lookups below pass false for inheritance, so it is the keyword itself that sends them to
  // the parent.
  child.Declare(u"background-color: inherit; color: inherit");
  root.Declare(u"background-color: #00ff00");
  std::uint32_t color = 0;
  ASSERT_TRUE(child.FStyle.GetColorProp(cspBackgroundColor, color, false, false));
  EXPECT_EQ(color, 0xFF00FF00u);
  // No ancestor declares a colour: past the root, "color" is the default.
  ASSERT_TRUE(child.FStyle.GetColorProp(cspColor, color, false, false));
  EXPECT_EQ(color, child.TextColor);
  // Declaring an empty text drops the root's earlier background. The child's "inherit" then finds
  // nothing, and with no default for this property the call fails.
  root.Declare(u"");
  EXPECT_FALSE(child.FStyle.GetColorProp(cspBackgroundColor, color, false, false));
}

struct TVarColorCase {
  StringView Declaration;
  std::uint32_t Color;
};

TEST(CSSElementStyleTest, VarColoursResolveThroughTheElementsCustomProperties)
{
  // "alias" needs two lookups, "loop" refers to itself, and "ping" and "pong" refer to each other;
  // resolving must end for these too. The map has to outlive the elements, which hold a pointer to
  // it.
  const std::map<String, TCSSTokens> variables =
      ReadVariables(u"--main: #ff0000; --alias: var(--main); --loop: var(--loop); --ping: var(--pong);"
                    u"--pong: var(--ping); --word: bogus");
  // A fallback applies when the name is missing and may itself be a var(). "--ping" does exist, so
  // its cycle gives 0 and not the fallback blue.
  static constexpr TVarColorCase kCases[] = {
      {u"color: var(--main)", 0xFFFF0000},
      {u"color: var(--alias)", 0xFFFF0000},
      {u"color: var(--missing, blue)", 0xFF0000FF},
      {u"color: var(--missing, var(--main))", 0xFFFF0000},
      {u"color: var(--missing)", 0},
      {u"color: var(--word)", 0},
      {u"color: var(--loop)", 0},
      {u"color: var(--ping, blue)", 0},
      {u"color: VAR(--main)", 0xFFFF0000},
      {u"color: var(--MAIN)", 0},  // custom property names are case-sensitive
  };
  for (const TVarColorCase& c : kCases) {
    SCOPED_TRACE(qvx::StringToUtf8(c.Declaration));
    TStyledStub element;
    element.Variables = &variables;
    element.Declare(c.Declaration);
    // The 7 shows that the getter really writes 0 for an unresolvable value. It still returns
    // true, because the property is declared.
    std::uint32_t color = 7;
    ASSERT_TRUE(element.FStyle.GetColorProp(cspColor, color, false, false));
    EXPECT_EQ(color, c.Color);
  }
}

TEST(CSSElementStyleTest, ResolveVarLeavesTheCursorOnTheNameWhenNothingResolves)
{
  TStyledStub element;
  element.Declare(u"color: var(--gone)");
  TCSSTokenSequence cursor;
  cursor.Init(element.FStyle.GetOwnProp(cspColor)->Tokens);
  element.FStyle.ResolveVar(cursor);
  // The caller must find the unresolved name under the cursor. Checking for the end first keeps
  // T() from being used on an exhausted sequence.
  ASSERT_FALSE(cursor.Eof());
  EXPECT_EQ(cursor.T()->Name, u"--gone");
}

TEST(CSSElementStyleTest, PercentagesTakeTheBaseTheirPropertyNames)
{
  TStyledStub container;
  TStyledStub element(&container);
  // These sizes and the font size all differ, so half of a wrong base cannot pass for the right
  // result.
  container.Width = 400;
  container.Height = 200;
  element.Width = 100;
  element.Height = 50;
  element.FStyle.IntFontSize = 20;
  element.Declare(u"font-size: 50%; width: 50%; top: 50%; border-top-width: 50%");
  struct TCase {
    TCSSProperty Id;
    StringView Name;
    float Px;
  };
  static constexpr TCase kCases[] = {
      {cspFontSize, u"font-size", 10},  // PercentBase 2: the own font size
      {cspWidth, u"width", 200},        // 3: the container's width
      {cspTop, u"top", 100},            // 4: the container's height
  };
  for (const TCase& c : kCases) {
    SCOPED_TRACE(qvx::StringToUtf8(c.Name));
    TMeasure m;
    // GetPropParent picks the base that GetMeasure then applies the percentage to: half of 20 is
    // 10, of 400 is 200 and of 200 is 100.
    element.FStyle.GetMeasure(c.Id, m, false, false, element.FStyle.GetPropParent(Prop(c.Name)));
    EXPECT_EQ(m.GetPx(), c.Px);
  }
  EXPECT_EQ(element.FStyle.GetPropParent(Prop(u"border-top-width")), &element.Width);
  // A hand-made record reaches base 1, the element's own height, and then 5, for which there is no
  // base and the answer is null.
  TCSSPropRec height;
  height.PercentBase = 1;
  EXPECT_EQ(element.FStyle.GetPropParent(height), &element.Height);
  height.PercentBase = 5;
  EXPECT_EQ(element.FStyle.GetPropParent(height), nullptr);
}

TEST(CSSElementStyleTest, GetMeasureWithoutInheritanceAndDeclarationHasNoBase)
{
  TStyledStub element;
  element.Declare(u"height: 5px");
  TMeasure m;
  // Set beforehand to prove that GetMeasure resets it. Without inheritance the missing width ends
  // up with no base, even though one is passed in; the case with inheritance keeps it.
  m.Parent = &element.Width;
  element.FStyle.GetMeasure(cspWidth, m, true, false, &element.Width);
  EXPECT_EQ(m.FValue, 0);
  EXPECT_EQ(m.FMUnit, muPX);
  EXPECT_EQ(m.Flags, TMeasureFlags{mfInitial});
  EXPECT_EQ(m.Parent, nullptr);
  EXPECT_EQ(m.Style, &element.FStyle);
}

TEST(CSSElementStyleTest, AnInheritedLengthResolvesAgainstTheAskingElementsFontSize)
{
  TStyledStub root;
  TStyledStub child(&root);
  root.Declare(u"line-height: 2em");
  root.FStyle.IntFontSize = 10;
  child.FStyle.IntFontSize = 15;
  TMeasure m;
  child.FStyle.GetMeasure(cspLineHeight, m, false, true, nullptr);
  // The em is resolved late, with the child's font size: 2 * 15 = 30. Using the declaring root
  // would give 20.
  EXPECT_EQ(m.GetPx(), 30);
}

TEST(CSSElementStyleTest, ARunningTransitionWinsOverTheDeclaration)
{
  TStyledStub container;
  TStyledStub element(&container);
  element.Declare(u"width: 100px; opacity: 0.5; color: red; min-width: 3px");
  TBaseElementStyle& style = element.FStyle;
  style.Zoom = 2;
  TCSSTransition& width = AddTransition(style, u"width");
  TCSSTransition& opacity = AddTransition(style, u"opacity");
  TCSSTransition& color = AddTransition(style, u"color");
  // Current values are filled in while nothing runs, to show that Running alone decides whether
  // they are used.
  width.CurrentValue = 40;
  opacity.CurrentValue = 0.25f;
  color.CurrentColor = 0xFF00FF00;

  // Not running yet: the declarations answer.
  TMeasure m;
  float number = 0;
  std::uint32_t argb = 0;
  style.GetMeasure(cspWidth, m, true, false, nullptr);
  EXPECT_EQ(m.GetPx(), 100);
  ASSERT_TRUE(style.GetNumberProp(cspOpacity, number, true, false));
  EXPECT_EQ(number, 0.5f);
  EXPECT_EQ(style.GetLengthPx(cspWidth), 100);

  width.Running = opacity.Running = color.Running = true;
  // GetMeasure divides the transition's 40 by the zoom of 2, giving 20, whereas GetLengthPx
  // returns the 40 unchanged.
  style.GetMeasure(cspWidth, m, true, false, nullptr);
  EXPECT_EQ(m.GetPx(), 20);  // divided by the zoom
  EXPECT_EQ(style.GetLengthPx(cspWidth), 40);
  ASSERT_TRUE(style.GetNumberProp(cspOpacity, number, true, false));
  EXPECT_EQ(number, 0.25f);
  ASSERT_TRUE(style.GetColorProp(cspColor, argb, true, false));
  EXPECT_EQ(argb, 0xFF00FF00u);
  // A property without a transition keeps answering from its declaration while others are running.
  EXPECT_EQ(style.GetLengthPx(cspMinWidth), 3);

  // Asked without transitions, the declarations answer.
  style.GetMeasure(cspWidth, m, false, false, nullptr);
  EXPECT_EQ(m.GetPx(), 100);
  ASSERT_TRUE(style.GetColorProp(cspColor, argb, false, false));
  EXPECT_EQ(argb, 0xFFFF0000u);
}

TEST(CSSElementStyleTest, OnlyTheFirstTransitionOfAPropertyAnswers)
{
  TBaseElementStyle style;
  TCSSTransition& first = AddTransition(style, u"opacity");
  TCSSTransition& second = AddTransition(style, u"zopacity");
  // Redirects the second entry, stored under a different name, to the same property record as the
  // first.
  second.Prop = first.Prop;
  second.Running = true;
  second.CurrentValue = 9;
  float number = 0;
  // The search stops at the first entry for the property. As that one is not running, the call
  // fails even though the second one is.
  EXPECT_FALSE(style.GetTransitionValue(cspOpacity, number));
  first.Running = true;
  first.CurrentValue = 1;
  ASSERT_TRUE(style.GetTransitionValue(cspOpacity, number));
  EXPECT_EQ(number, 1);
  EXPECT_FALSE(style.GetTransitionValue(cspWidth, number));
}

TEST(CSSElementStyleTest, AnInheritedNumberComesFromTheNearestDeclaringAncestor)
{
  TStyledStub root;
  TStyledStub parent(&root);
  TStyledStub child(&parent);
  root.Declare(u"opacity: 0.5");
  float number = 0;
  EXPECT_FALSE(child.FStyle.GetNumberProp(cspOpacity, number, true, false));
  ASSERT_TRUE(child.FStyle.GetNumberProp(cspOpacity, number, true, true));
  EXPECT_EQ(number, 0.5f);
  // The parent declares no opacity, but its running transition is nearer than the root's
  // declaration. Its CurrentValue was never set, so the answer is 0 and not 0.5.
  AddTransition(parent.FStyle, u"opacity").Running = true;
  ASSERT_TRUE(child.FStyle.GetNumberProp(cspOpacity, number, true, true));
  EXPECT_EQ(number, 0);
}

struct TLengthCase {
  StringView Width;
  float Px;
};

TEST(CSSElementStyleTest, GetLengthPxConvertsEveryUnit)
{
  const std::map<String, TCSSTokens> variables = ReadVariables(u"--w: 25px; --half: 50%");
  // At 96 pixels per inch and 72 points per inch, 12pt is 12 * 96 / 72 = 16. Percentages use the
  // container's 300, so calc(100% - 20px) is 280, and a percentage coming from a variable is
  // resolved the same way.
  static constexpr TLengthCase kCases[] = {
      {u"10px", 10},
      {u"3", 3},
      {u"2em", 32},
      {u"12pt", 16},
      {u"1in", 96},
      {u"50%", 150},
      {u"calc(100% - 20px)", 280},
      {u"var(--w)", 25},
      {u"var(--half)", 150},
      {u"var(--none)", 0},
      {u"var(--none, 7px)", 7},
  };
  for (const TLengthCase& c : kCases) {
    SCOPED_TRACE(qvx::StringToUtf8(c.Width));
    TStyledStub container;
    TStyledStub element(&container);
    container.Width = 300;
    element.Variables = &variables;
    element.FStyle.IntFontSize = 16;
    element.Declare(u"width: " + String(c.Width));
    // Makes sure the property is present, so that the 0 expected for var(--none) comes from failed
    // resolving and not from a missing declaration.
    ASSERT_TRUE(element.FStyle.HasProp(cspWidth));
    EXPECT_FLOAT_EQ(element.FStyle.GetLengthPx(cspWidth), c.Px);
  }
}

TEST(CSSElementStyleTest, GetLengthPxTakesABareNumberAsItIs)
{
  TStyledStub container;
  TStyledStub element(&container);
  // Gives a base that could be multiplied by mistake: 1.5 times 300 would be 450.
  container.Width = 300;
  element.Declare(u"line-height: 1.5");  // kept without a unit, not as a multiple of the base
  EXPECT_EQ(element.FStyle.GetLengthPx(cspLineHeight), 1.5f);
}

TEST(CSSElementStyleTest, APercentageWithoutAContainerIsZero)
{
  TStyledStub element;
  // Without a container there is no length for the 50 % to refer to, and the lookup must cope with
  // the null pointer.
  element.FContainer = nullptr;
  element.Declare(u"width: 50%");
  EXPECT_EQ(element.FStyle.GetLengthPx(cspWidth), 0);
}

TEST(CSSElementStyleTest, ResetEmptiesTheComputedStateButKeepsPseudoClasses)
{
  TStyledStub element;
  element.Declare(u"width: 5px");
  TBaseElementStyle& style = element.FStyle;
  // Fields are moved off their defaults first, so that the checks after Reset can tell a cleared
  // field from an untouched one.
  style.FDisplay = dsBlock;
  style.ZIndex = 3;
  style.Clear = 2;
  style.Zoom = 3;
  style.CalculatedTextStyle.Include(hfsBold);
  style.CalculatedOpacity = 0.5f;
  style.CurrentPC.Include(pcHover);
  style.GeneralProps.Include(cgBorder);
  style.Animation = std::make_unique<TCSSAnimation>();
  style.Animation->Active = true;
  style.FLastProps.push_back({});

  style.Reset(false);
  EXPECT_EQ(style.FDisplay, TDisplayStyle{});
  EXPECT_EQ(style.ZIndex, 0);
  EXPECT_EQ(style.Clear, 0);
  EXPECT_EQ(style.Zoom, 1);
  EXPECT_TRUE(style.CalculatedTextStyle.Empty());
  EXPECT_EQ(style.CalculatedOpacity, 0);
  EXPECT_TRUE(style.FProps.empty());
  EXPECT_TRUE(style.PropertySet.none());
  // The animation object is kept and just made inactive, so it can still be reached through the
  // pointer here.
  EXPECT_FALSE(style.Animation->Active);
  // Pseudo classes, GeneralProps and the previous property list survive Reset(false). Passing true
  // additionally drops the previous list.
  EXPECT_TRUE(style.CurrentPC.Has(pcHover));
  EXPECT_TRUE(style.GeneralProps.Has(cgBorder));
  EXPECT_EQ(style.FLastProps.size(), 1u);
  style.Reset(true);
  EXPECT_TRUE(style.FLastProps.empty());
}

TEST(CSSElementStyleTest, AFreshStyleHasNoZoomOfZero)
{
  const TBaseElementStyle style;
  // GetMeasure divides a running transition's value by Zoom, so a new style has to start at 1.
  EXPECT_EQ(style.Zoom, 1);
  EXPECT_EQ(style.IntFontSize, 0);
  EXPECT_TRUE(style.PropertySet.none());
  EXPECT_EQ(style.Transitions, nullptr);
}

}  // namespace
}  // namespace html
