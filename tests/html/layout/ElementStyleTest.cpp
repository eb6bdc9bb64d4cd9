/*
 * Computes styles for single elements and checks the chosen font, resolved variables, brushes and
 * the transitions a change starts. The fixture's Styled adds an element with an inline style and
 * computes the document before it, so sheets and settings have to be in place by then. Restyle
 * saves the old values, adds a declaration, computes again and applies the transitions, whose
 * animations land in the document's Running list. The last tests use plain documents, some with
 * whole style sheets, to check how a rule's transitions are read and shared.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Common/xHelpers.h"
#include "Common/xUnicode.h"
#include "html/layout/htDocument.h"
#include "html/layout/htElementStyle.h"
#include "support/FixedMetricsCanvas.h"
#include "support/Linearity.h"

namespace html {
namespace {

using qvx::testing::TFixedMetricsCanvas;

// An element computed with the layout's element style.
class TStyledElement : public TElement {
public:
  // In this constructor's body virtual calls already reach the StyleClass below; during the base
  // constructor they would not.
  TStyledElement() { CreateStyle(); }
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TStyledElement>; }
  TElementStyleClass StyleClass() const override { return &TElementStyle::Create; }
  // The cast is valid because StyleClass makes every style of this class a TElementStyle.
  TElementStyle& ElementStyle() const { return static_cast<TElementStyle&>(*Style()); }
};

// Keeps the animated values transitions start, as the animation list would.
class TAnimatingDocument : public THtDocument {
public:
  TAnimatingDocument() : THtDocument(&TFixedMetricsCanvas::Class(), false) {}
  // Takes ownership, and the true result tells the caller that the animation was accepted.
  bool AddAnimation(std::unique_ptr<TAbstractAnimation> Animation) override
  {
    Running.push_back(std::move(Animation));
    return true;
  }
  void RemoveAnimation(const TCSSTransition& Transition) override
  {
    // Animations are matched by the address of their transition, not by property name. Removed
    // counts the calls, whether or not an entry was erased.
    std::erase_if(Running, [&Transition](const auto& animation) { return animation->Transition == &Transition; });
    ++Removed;
  }
  // A missing index or an animation of another kind throws, so a test can't go on with the wrong
  // object.
  TAnimatedFloat& Float(std::size_t index) const { return dynamic_cast<TAnimatedFloat&>(*Running.at(index)); }

  // As a member of the derived class the list is destroyed before the base document, so the
  // animations go while the elements they point to still exist.
  std::vector<std::unique_ptr<TAbstractAnimation>> Running;
  int Removed = 0;
};

class ElementStyleTest : public ::testing::Test {
protected:
  // A child of the document with the inline style, its style computed.
  TStyledElement& Styled(StringView css)
  {
    auto& element = static_cast<TStyledElement&>(*Document.AddChildOfClass(&CreateNodeOf<TStyledElement>));
    element.SetTag(u"p");
    element.SetAttribute(u"style", css);
    // The document comes first because the child takes inherited values from it, among them the
    // custom properties of :root.
    static_cast<TStyledHTMLNode&>(Document).CalcStyle(&Document.Styles, List);
    element.CalcStyle(&Document.Styles, List);
    return element;
  }
  // One more style pass of the element after css was added (the previous
  // values are kept first), with its transitions.
  void Restyle(TStyledElement& element, StringView css)
  {
    // Must come before the new css: ApplyTransitions compares the saved values with the computed
    // ones, and without a saved state it starts nothing.
    element.Style()->SaveLastProps();
    element.AddCSS(css, false, 0);
    element.CalcStyle(&Document.Styles, List);
    element.ElementStyle().ApplyTransitions();
  }
  // The set holds names in lower case, while FontFamily returns the spelling of the declaration.
  void Install(StringView family) { Document.Surface->AllFonts().insert(qvx::AsciiLower(family)); }

  TAnimatingDocument Document;
  TCSSWeightList List;
};

TEST_F(ElementStyleTest, FontFamilyIsTheFirstTheCanvasHas)
{
  Install(u"placeholder");  // a non-empty list is taken as the installed fonts
  TStyledElement& element = Styled(u"font-family: Missing One, Second Font, 'Third'");
  // None of the three is installed yet, so this is the last name tried and not a match.
  EXPECT_EQ(element.ElementStyle().FontFamily(), u"Third");
  // The same element gives a new answer without another style pass, so the family is looked up
  // against the installed fonts at each call.
  Install(u"second font");
  EXPECT_EQ(element.ElementStyle().FontFamily(), u"Second Font");
}

TEST_F(ElementStyleTest, FontFamilyFallsBackToTheLastTriedThenTheDefault)
{
  Install(u"placeholder");
  EXPECT_EQ(Styled(u"font-family: Missing, Other Missing").ElementStyle().FontFamily(), u"Other Missing");
  // Generic names are decoded by the canvas.
  EXPECT_EQ(Styled(u"font-family: Missing, serif").ElementStyle().FontFamily(), u"Times New Roman");
  // Without a font-family declaration there is no last name to fall back on, so the element's
  // default applies.
  TStyledElement& plain = Styled(u"color: red");
  EXPECT_EQ(plain.ElementStyle().FontFamily(), plain.DefaultFontFamily());
}

TEST_F(ElementStyleTest, VariablesResolveAgainstTheDocumentsSheet)
{
  // The sheet is parsed before Styled, which computes the :root values that var() refers to. The
  // second reference has no declaration and takes the fallback after the comma.
  Document.Styles.Parse(u":root {--main: #ff0000}");
  TStyledElement& element = Styled(u"color: var(--main); background-color: var(--undeclared, #0000ff)");
  std::uint32_t color = 0;
  ASSERT_TRUE(element.Style()->GetColorProp(cspColor, color, false, false));
  EXPECT_EQ(color, 0xFFFF0000);
  ASSERT_TRUE(element.Style()->GetColorProp(cspBackgroundColor, color, false, false));
  EXPECT_EQ(color, 0xFF0000FF);
}

// Custom property names keep their case on both sides, and lengths resolve
// var() like colours do.
TEST_F(ElementStyleTest, VariablesKeepTheirCaseAndGiveLengths)
{
  // Two names differ in case alone: green shows that the exact name was found, while folding the
  // case could give red.
  Document.Styles.Parse(u":root {--mainColor: #00ff00; --maincolor: #ff0000; --w: 120px; --half: calc(50% + 10px)}");
  TStyledElement& element =
      Styled(u"color: var(--mainColor); width: var(--w); padding-left: var(--w); font-size: var(--w);"
             u"height: var(--half)");
  std::uint32_t color = 0;
  ASSERT_TRUE(element.Style()->GetColorProp(cspColor, color, false, false));
  EXPECT_EQ(color, 0xFF00FF00);
  EXPECT_FLOAT_EQ(element.Style()->Width().GetPx(), 120);
  EXPECT_FLOAT_EQ(element.Style()->PaddingLeft().GetPx(), 120);
  EXPECT_FLOAT_EQ(element.BaseStyle()->IntFontSize, 120);
  // The calc() mixes a percentage with pixels, so no pixel value is checked, just that the
  // reference gave a height and did not leave it auto.
  EXPECT_FALSE(element.Style()->Height().GetAuto());
}

TEST_F(ElementStyleTest, GetFontScalesByContentScale)
{
  // Set before the font is requested: 20px times 1.5 gives a font height of 30, while the family
  // is not affected.
  Document.ContentScale = 1.5f;
  TStyledElement& element = Styled(u"font-size: 20px");
  THtFont* font = element.ElementStyle().GetFont();
  ASSERT_NE(font, nullptr);
  EXPECT_FLOAT_EQ(font->Height(), 30);
  EXPECT_EQ(font->Family(), element.ElementStyle().FontFamily());
}

TEST_F(ElementStyleTest, BackgroundBrushFoldsTheOpacityIntoAlpha)
{
  const TElementStyle& style = Styled(u"color: red").ElementStyle();
  struct Case {
    std::uint32_t Color;
    float Opacity;
    std::uint32_t Expected;
  };
  // The alpha is multiplied by the opacity and rounded, the colour bits stay. So 0x80 is 128, half
  // of it 64 or 0x40, and 255 times 0.25 is 63.75, which also rounds to 0x40. Three times 128
  // would be 384 and stops at 255; a negative opacity or one that is not a number gives 0.
  const Case cases[] = {
      {0x80FF0000, 1, 0x80FF0000},  {0x80FF0000, 0.5f, 0x40FF0000}, {0xFF00FF00, 0.25f, 0x4000FF00},
      {0x80FF0000, 3, 0xFFFF0000},  {0x80FF0000, -1, 0x00FF0000},   {0xFF123456, std::nanf(""), 0x00123456},
      {0x030000FF, 0.5f, 0x020000FF},  // 1.5 rounds to the even 2
  };
  for (const Case& c : cases) {
    THtBrush* brush = style.CreateBGColorBrush(c.Color, c.Opacity);
    ASSERT_NE(brush, nullptr);
    EXPECT_EQ(brush->GetColor(), c.Expected) << std::hex << c.Color << " " << c.Opacity;
  }
}

TEST_F(ElementStyleTest, ChangedWidthStartsOneFloatAnimation)
{
  TStyledElement& element = Styled(u"width: 100px; transition: width 1s");
  // Both widths are declared, so the animation has a definite start and end. The duration of 1s is
  // kept as 1000 milliseconds.
  Restyle(element, u"width: 200px");
  ASSERT_EQ(Document.Running.size(), 1u);
  const TAnimatedFloat& animation = Document.Float(0);
  EXPECT_FLOAT_EQ(animation.StartValue, 100);
  EXPECT_FLOAT_EQ(animation.EndValue, 200);
  EXPECT_EQ(animation.AllTime, 1000);
  // A changing width moves other boxes, so each step needs a new layout. The background colour
  // test below expects false here.
  EXPECT_TRUE(animation.NeedRecalc);
  ASSERT_NE(animation.Transition, nullptr);
  EXPECT_TRUE(animation.Transition->Running);
  EXPECT_EQ(animation.Element, &element);
}

TEST_F(ElementStyleTest, SecondChangeRestartsFromTheCurrentValue)
{
  TStyledElement& element = Styled(u"width: 100px; transition: width 1s linear");
  Restyle(element, u"width: 200px");
  ASSERT_EQ(Document.Running.size(), 1u);
  Document.Float(0).NextStep(500);
  // Copied as a value because the next Restyle removes this animation. After 500 of 1000
  // milliseconds it lies strictly between the two ends.
  const float current = Document.Float(0).Transition->CurrentValue;
  ASSERT_GT(current, 100);
  ASSERT_LT(current, 200);
  // The running animation is replaced, not joined by a second one. The new one starts at the width
  // shown at that moment; starting at 100 or 200 would make the element jump.
  Restyle(element, u"width: 150px");
  EXPECT_EQ(Document.Removed, 1);
  ASSERT_EQ(Document.Running.size(), 1u);
  EXPECT_FLOAT_EQ(Document.Float(0).StartValue, current);
  EXPECT_FLOAT_EQ(Document.Float(0).EndValue, 150);
}

TEST_F(ElementStyleTest, ColourFromNoColourStartsFromTransparentWhite)
{
  TStyledElement& element = Styled(u"width: 10px; transition: background-color 1s");
  Restyle(element, u"background-color: #ff0000");
  ASSERT_EQ(Document.Running.size(), 1u);
  const auto& animation = dynamic_cast<const TAnimatedColor&>(*Document.Running.front());
  // White with alpha 0: the missing colour counts as invisible, so the red fades in from nothing.
  EXPECT_EQ(animation.StartValue, 0x00FFFFFFu);
  EXPECT_EQ(animation.EndValue, 0xFFFF0000u);
  EXPECT_FALSE(animation.NeedRecalc);
}

TEST_F(ElementStyleTest, AllAnimatesARemovedDeclarationBackToItsDefault)
{
  TStyledElement& element = Styled(u"opacity: 0.5; transition: all 2s");
  // These are the steps of Restyle written out, because here a declaration is taken away instead
  // of added. With none left, opacity goes back to its default of 1, and "all" covers it without
  // naming it.
  element.Style()->SaveLastProps();
  element.ClearCSS(u"opacity", false);
  element.CalcStyle(&Document.Styles, List);
  element.ElementStyle().ApplyTransitions();
  ASSERT_EQ(Document.Running.size(), 1u);
  EXPECT_FLOAT_EQ(Document.Float(0).StartValue, 0.5f);
  EXPECT_FLOAT_EQ(Document.Float(0).EndValue, 1);
  EXPECT_EQ(Document.Float(0).AllTime, 2000);
}

TEST_F(ElementStyleTest, NoTransitionsOnTheFirstPassOrWithoutAnimations)
{
  TStyledElement& element = Styled(u"width: 100px; transition: width 1s");
  // Computing a style alone doesn't save it, so there is no old value to compare with and the
  // initial width appears without an animation.
  element.ElementStyle().ApplyTransitions();  // nothing saved yet: the first pass
  EXPECT_TRUE(Document.Running.empty());
  Document.EnableAnimations = false;  // paged output turns animations off
  Restyle(element, u"width: 200px");
  EXPECT_TRUE(Document.Running.empty());
}

TEST(ElementTransitions, ADocumentWithoutAnimationListShowsTheNewValueAtOnce)
{
  // A plain THtDocument instead of the animating one, so nothing here collects the animations.
  THtDocument document(&TFixedMetricsCanvas::Class(), false);
  auto& element = static_cast<TStyledElement&>(*document.AddChildOfClass(&CreateNodeOf<TStyledElement>));
  element.SetAttribute(u"style", u"width: 100px; transition: width 1s");
  TCSSWeightList list;
  element.CalcStyle(&document.Styles, list);
  element.Style()->SaveLastProps();
  element.AddCSS(u"width: 200px", false, 0);
  element.CalcStyle(&document.Styles, list);
  element.ElementStyle().ApplyTransitions();
  float value = 0;
  // False means that no transition value stands in for the width, so the declared 200px counts
  // right away.
  EXPECT_FALSE(element.Style()->GetTransitionValue(cspWidth, value));
}

// A transition value of names, each with a duration, in descending order (each
// new name sorts before all read so far).
String TransitionOfNames(int Names)
{
  String Value;
  // The zero padding makes alphabetical order equal to numeric order. Three names give "a00003
  // 1s,a00002 1s,a00001 1s,", ten characters each.
  for (int i = Names; i > 0; --i) Value += u"a" + qvx::IntToStrZeroPad(i, 5) + u" 1s,";
  return Value;
}

// A document of Elements paragraphs that a rule gives the transition value.
void StyleParagraphs(THtDocument& D, StringView Value, int Elements)
{
  String Html = u"<style>p{transition:" + String(Value) + u"}</style><body>";
  for (int i = 0; i < Elements; ++i) Html += u"<p>x</p>";
  // The style element precedes the body, so the rule is known when the paragraphs are styled. The
  // recalculation and the layout after it make the work cover a full pass over the elements.
  D.Parse(Html, heUTF16, 0);
  D.RecalcStyles();
  D.CalcSize(500, 400);
}

// The elements a rule applies to read its transition value once, together.
TEST(ElementTransitions, ALongTransitionRuleOnManyElementsTakesLinearTime)
{
  const auto Work = [](int Names) {
    THtDocument D{&TFixedMetricsCanvas::Class(), false};
    StyleParagraphs(D, TransitionOfNames(Names), 200);
  };
  // 107 names and sixteen times as many: a value of 17 KB.
  ASSERT_GE(TransitionOfNames(107 * 16).size(), 17000u);
  // Sixteen times as many names should take about sixteen times as long; quadratic work would take
  // about 256 times. At ten characters a name, 1712 names make 17120 characters.
  EXPECT_TRUE(qvx::testing::GrowsLinearly(Work, 107, 16));
}

TEST(ElementTransitions, ElementsShareTheTransitionsOfTheirRule)
{
  THtDocument D{&TFixedMetricsCanvas::Class(), false};
  StyleParagraphs(D, u"width 2s ease-in, a1 1s", 2);
  auto* first = static_cast<TElement*>(D.FindNode(u"p"));
  ASSERT_NE(first, nullptr);
  auto* second = static_cast<TElement*>(first->NextSibling());
  ASSERT_NE(second, nullptr);
  // One entry although the value names two properties: the list holds one item for the declared
  // value, not one for each name. The equal pointers below show that both paragraphs refer to the
  // same parsed object.
  ASSERT_EQ(first->Style()->DeclaredTransitions.size(), 1u);
  ASSERT_EQ(second->Style()->DeclaredTransitions.size(), 1u);
  EXPECT_EQ(first->Style()->DeclaredTransitions.front().get(), second->Style()->DeclaredTransitions.front().get());
  TCSSTransitionTiming width;
  // Looked up by property name through the second element, which gets the timing from the shared
  // object: 2s as 2000 milliseconds.
  ASSERT_TRUE(second->Style()->DeclaredTransition(u"width", width));
  EXPECT_EQ(width.Duration, 2000);
  EXPECT_EQ(width.Timing, tmEaseIn);
  // Nothing started: the elements own no transitions yet.
  EXPECT_EQ(first->Style()->Transitions, nullptr);
}

// A var() value is read by the element once the reference is resolved.
TEST(ElementTransitions, AVarTransitionIsReadWhenResolved)
{
  THtDocument D{&TFixedMetricsCanvas::Class(), false};
  // The rule holds just a reference, so its text can't be read as a transition until the element
  // knows the value of --t.
  D.Parse(u"<style>:root{--t: width 3s} p{transition: var(--t)}</style><body><p>x</p>", heUTF16, 0);
  D.RecalcStyles();
  auto* p = static_cast<TElement*>(D.FindNode(u"p"));
  ASSERT_NE(p, nullptr);
  TCSSTransitionTiming timing;
  ASSERT_TRUE(p->Style()->DeclaredTransition(u"width", timing));
  EXPECT_EQ(timing.Duration, 3000);
}

}  // namespace
}  // namespace html
