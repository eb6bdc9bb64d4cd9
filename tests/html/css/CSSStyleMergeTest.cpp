/*
 * Checks what the merge leaves in an element's style: which declarations win, what computed fields
 * they set, and how group bits, backgrounds, transforms and shadows follow from them. A test
 * passes rules to Cascade from the lightest to the heaviest and then reads the fields or getters
 * of FStyle. Cascade also copies the inherited fields from the parent, so a parent has to be
 * cascaded before its child, and tests that must avoid this copy use ApplyOnly. Append adds
 * declarations to an existing cascade instead of starting over.
 */
#include <gtest/gtest.h>

#include "Common/xUnicode.h"
#include "MergeElement.h"
#include "html/css/htCSSToken.h"
#include "html/css/htCSSTransform.h"

namespace html {
namespace {

using qvx::testing::TMergeElement;

TEST(CSSStyleMergeTest, TheHeaviestDeclarationOfAPropertyWinsAndItsHookRunsLast)
{
  TMergeElement e;
  e.Cascade({u"display: block; color: red", u"display: inline"});
  EXPECT_EQ(e.FStyle.FDisplay, dsInline);
  // The two display declarations count as one, so the lighter block is dropped and not kept behind
  // inline.
  ASSERT_EQ(e.FStyle.FProps.size(), 2u);
  EXPECT_EQ(e.FStyle.FProps[0]->Name, u"display");  // heaviest first
  EXPECT_EQ(e.FStyle.GetOwnProp(cspDisplay)->Tokens.front().Name, u"inline");
  EXPECT_TRUE(e.FStyle.HasProp(cspColor));
}

TEST(CSSStyleMergeTest, ALengthDeclaredAutoReadsAsNotDeclaredExceptMargins)
{
  TMergeElement e;
  e.Cascade({u"width: 100px; height: 5px", u"width: auto; margin-left: auto; height: calc(10px)"});
  // The heavier auto hides the 100px of the lighter rule as well; the search does not fall back to
  // it. A calc counts as a real length, and margin-left keeps auto because auto has a meaning of
  // its own there.
  EXPECT_FALSE(e.FStyle.HasProp(cspWidth));
  EXPECT_TRUE(e.FStyle.HasProp(cspMarginLeft));
  EXPECT_TRUE(e.FStyle.HasProp(cspHeight));
  // With the order turned round, the length is heavier and the property counts as declared again.
  e.Cascade({u"width: auto", u"width: 100px"});
  EXPECT_TRUE(e.FStyle.HasProp(cspWidth));
}

TEST(CSSStyleMergeTest, AppendedDeclarationsAreFoundBeforeTheOlderOnes)
{
  TMergeElement e;
  e.Cascade({u"color: red; width: 10px"});
  e.Append({u"color: blue"});
  std::uint32_t color = 0;
  ASSERT_TRUE(e.FStyle.GetColorProp(cspColor, color, false, false));
  EXPECT_EQ(color, 0xFF0000FFu);
  // Appending does not remove the older color, so there are three entries, and the lookup finds
  // blue because the newer one is met first.
  EXPECT_EQ(e.FStyle.FProps.size(), 3u);
  EXPECT_EQ(e.FStyle.GetLengthPx(cspWidth), 10);
}

TEST(CSSStyleMergeTest, FontWeightsSetAndClearTheWeightBits)
{
  struct TCase {
    std::initializer_list<StringView> Rules;
    bool Bold, Light, UltraLight;
  };
  // The bits are independent, and a weight clears only some of them: bold after 300 leaves the
  // light bit set, so both are expected. A weight of 600 clears bold without setting another bit,
  // while lighter clears bold and sets light.
  const TCase cases[] = {
      {{u"font-weight: 300", u"font-weight: bold"}, true, true, false},
      {{u"font-weight: 700"}, true, false, false},
      {{u"font-weight: bold", u"font-weight: 600"}, false, false, false},
      {{u"font-weight: 100"}, false, false, true},
      {{u"font-weight: bold", u"font-weight: lighter"}, false, true, false},
      {{u"font-weight: bold", u"font-weight: normal"}, false, false, false},
  };
  for (const TCase& c : cases) {
    // Names the heaviest rule, which is the last in the list, so a failure shows which case it
    // belongs to.
    SCOPED_TRACE(qvx::StringToUtf8(*(c.Rules.end() - 1)));
    TMergeElement e;
    e.Cascade(c.Rules);
    EXPECT_EQ(e.FStyle.CalculatedTextStyle.Has(hfsBold), c.Bold);
    EXPECT_EQ(e.FStyle.CalculatedTextStyle.Has(hfsLight), c.Light);
    EXPECT_EQ(e.FStyle.CalculatedTextStyle.Has(hfsUltraLight), c.UltraLight);
  }
}

// Applies the declaration as written to the element's style alone, without the
// inherited fields that Cascade copies first.
void ApplyOnly(TMergeElement& e, StringView declaration)
{
  TCSSParser parser{u"a{" + String(declaration) + u"}"};
  ASSERT_TRUE(parser.ParseRule());
  // Takes the first declaration, so the text should hold just one. The reference points into the
  // section the parser still owns, which lives until this function returns.
  const TCSSValue& value = parser.Section()->Values.front();
  TCSSTokenSequence cursor;
  cursor.Init(value.Tokens);
  e.FStyle.ApplyDeclaration(value, cursor);
}

TEST(CSSStyleMergeTest, TextDecorationInheritTakesTheParentsUnderlineOnly)
{
  TMergeElement parent;
  parent.Cascade({u"text-decoration: underline line-through; font-style: italic"});
  EXPECT_TRUE(parent.FStyle.CalculatedTextStyle.Has(hfsUnderline));
  EXPECT_TRUE(parent.FStyle.CalculatedTextStyle.Has(hfsStrikeOut));
  EXPECT_TRUE(parent.FStyle.CalculatedTextStyle.Has(hfsItalic));
  TMergeElement child(&parent);
  // The longhand copies the underline and leaves out the parent's line-through.
  ApplyOnly(child, u"text-decoration-line: inherit");
  EXPECT_TRUE(child.FStyle.CalculatedTextStyle.Has(hfsUnderline));
  EXPECT_FALSE(child.FStyle.CalculatedTextStyle.Has(hfsStrikeOut));
  parent.Cascade({u"text-decoration-line: line-through"});
  ApplyOnly(child, u"text-decoration-line: inherit");
  // The parent has no underline any more, so inherit must also clear the bit the child took
  // earlier, not merely add bits.
  EXPECT_FALSE(child.FStyle.CalculatedTextStyle.Has(hfsUnderline));
  ApplyOnly(child, u"text-decoration-line: none");
  // The shorthand, unlike the longhand, must leave the child's whole text style equal to the
  // parent's.
  ApplyOnly(child, u"text-decoration: inherit");
  EXPECT_EQ(child.FStyle.CalculatedTextStyle, parent.FStyle.CalculatedTextStyle);
}

TEST(CSSStyleMergeTest, AQuirksModeTableInheritsOnlyItsDirection)
{
  TMergeElement parent;
  parent.Cascade(
      {u"font-weight: bold; font-style: italic; white-space: pre; word-break: break-all; "
       u"direction: rtl; zoom: 150%"});
  EXPECT_EQ(parent.FStyle.Zoom, 1.5f);
  // The same table is built in both modes. Direction and zoom get through either way, while font,
  // white space and word break fall back to normal in quirks mode.
  for (bool quirks : {false, true}) {
    SCOPED_TRACE(quirks);
    TMergeElement table(&parent, u"table");
    table.Quirks = quirks;
    table.Cascade({});
    EXPECT_EQ(table.FStyle.CalculatedDirection, cdRTL);
    EXPECT_EQ(table.FStyle.Zoom, 1.5f);
    EXPECT_EQ(table.FStyle.CalculatedTextStyle.Has(hfsBold), !quirks);
    EXPECT_EQ(table.FStyle.CalculatedTextStyle.Has(hfsItalic), !quirks);
    EXPECT_EQ(table.FStyle.WhiteSpace, quirks ? wsNormal : wsPre);
    EXPECT_EQ(table.FStyle.CalculatedWordBreak, quirks ? wbNormal : wbBreakAll);
  }
}

TEST(CSSStyleMergeTest, KeywordDeclarationsSetTheirComputedFields)
{
  TMergeElement parent;
  TMergeElement e(&parent);
  parent.Cascade({u"position: absolute; visibility: hidden; display: flex; white-space: nowrap"});
  e.Cascade({u"position: sticky; z-index: 1e12; clear: both; word-wrap: break-word; hyphens: auto"});
  // A sticky position is treated as static, and the huge z-index is clamped to 100000000 before it
  // is stored as a number.
  EXPECT_EQ(e.FStyle.FPosition, epStatic);
  EXPECT_EQ(e.FStyle.ZIndex, 100000000);
  EXPECT_EQ(e.FStyle.Clear, 3);
  // Word-wrap and hyphens write to the same field, so the later hyphens declaration replaces
  // break-word.
  EXPECT_EQ(e.FStyle.CalculatedWordBreak, wbHyphens);
  e.Cascade({u"position: inherit; visibility: inherit; display: inherit; white-space: inherit; clear: nonsense"});
  // These come from the parent's computed fields because the declarations say inherit. An unknown
  // clear keyword gives 0.
  EXPECT_EQ(e.FStyle.FPosition, epAbsolute);
  EXPECT_EQ(e.FStyle.Visibility, cvHidden);
  EXPECT_EQ(e.FStyle.FDisplay, dsFlex);
  EXPECT_EQ(e.FStyle.WhiteSpace, wsNowrap);
  EXPECT_EQ(e.FStyle.Clear, 0);
  TMergeElement orphan;
  orphan.Cascade({u"display: inherit; position: inherit"});
  // With no parent to inherit from, the initial values apply.
  EXPECT_EQ(orphan.FStyle.FDisplay, dsInline);
  EXPECT_EQ(orphan.FStyle.FPosition, epStatic);
}

TEST(CSSStyleMergeTest, VarReferencesResolveBeforeTheDeclarationApplies)
{
  TMergeElement e;
  TCSSParser parser{u"a{--z: 12; --loop: var(--loop)}"};
  ASSERT_TRUE(parser.ParseRule());
  std::map<String, TCSSTokens> variables;
  // The map is keyed by the name without its two leading dashes, so "--z" is stored as "z".
  for (const TCSSValue& value : parser.Section()->Values) variables[value.Name.substr(2)] = value.Tokens;
  e.Variables = &variables;
  e.Cascade({u"z-index: var(--z)"});
  EXPECT_EQ(e.FStyle.ZIndex, 12);
  // A cycle resolves to no value: the field keeps what the lighter rule gave.
  e.Cascade({u"z-index: 7", u"z-index: var(--loop)"});
  EXPECT_EQ(e.FStyle.ZIndex, 7);
  e.Cascade({u"width: var(--loop)"});
  // The declaration exists but resolves to nothing, so the length reads as 0.
  EXPECT_EQ(e.FStyle.GetLengthPx(cspWidth), 0);
}

TEST(CSSStyleMergeTest, CountersAreSetAndIncrementedOnTheElement)
{
  TMergeElement e;
  e.Cascade({u"counter-reset: item 4; counter-increment: item"});
  // The reset to 4 is applied before the increment, whose amount defaults to 1, giving 5.
  EXPECT_EQ(e.Counters[u"item"], 5);
  e.Cascade({u"counter-reset: other"});
  EXPECT_EQ(e.Counters[u"other"], 0);
}

TEST(CSSStyleMergeTest, BackgroundDeclarationsFillTheBackground)
{
  TMergeElement e;
  e.Width = 200;
  e.Cascade({u"background: url(x.png) no-repeat; background-size: 50% 10px; background-attachment: fixed"});
  // This reference is read again after later cascades, so the style must keep one background
  // object and reset it in place.
  TElementBackground& b = e.FStyle.GetBackground();
  EXPECT_EQ(b.ImageURL, u"x.png");
  EXPECT_EQ(b.SizeKind, bsSize);
  // The percentage is of the element's width: 50% of 200 is 100.
  EXPECT_EQ(b.SizeX.GetPx(), 100);
  EXPECT_EQ(b.SizeY.GetPx(), 10);
  EXPECT_EQ(b.Attachment, baFixed);
  EXPECT_EQ(e.FStyle.BackgroundRepeat(), brNoRepeat);
  EXPECT_EQ(e.FStyle.BackgroundAttachment(), baFixed);
  EXPECT_EQ(e.FStyle.BackgroundOrigin(), boPaddingBox);
  EXPECT_TRUE(e.FStyle.GeneralProps.Has(cgBackground));
  EXPECT_EQ(e.FStyle.BackgroundColor(), 0u);
  e.Cascade({u"background-size: cover", u"background-image: linear-gradient(red, blue)"});
  EXPECT_EQ(b.SizeKind, bsCover);
  EXPECT_EQ(b.ImageURL, u"");  // Reset emptied it
  EXPECT_EQ(b.Gradient.Stops.size(), 2u);
  e.Cascade({u"background-size: 20px"});
  EXPECT_EQ(b.SizeKind, bsSize);
  // A single size value sets the width and leaves the height to follow as auto.
  EXPECT_TRUE(b.SizeY.GetAuto());
}

TEST(CSSStyleMergeTest, ABackgroundColourAloneMakesNoBackgroundObject)
{
  // The default sheet gives every table cell "background-color: inherit".
  for (StringView rule : {u"background-color: inherit", u"background-color: #DDEEFF"}) {
    TMergeElement e;
    e.Cascade({rule});
    // Reads the pointer itself, because GetBackground returns a reference and could not show that
    // the object is absent.
    EXPECT_EQ(e.FStyle.FBackground, nullptr) << qvx::StringToUtf8(rule);
  }
}

TEST(CSSStyleMergeTest, ABackgroundPositionWithAVerticalKeywordFirstIsSwapped)
{
  TMergeElement e;
  ApplyOnly(e, u"background-position: bottom right");
  // The keywords are assigned by axis and not by position, so bottom goes to Y although it was
  // written first.
  EXPECT_TRUE(e.FStyle.GetBackground().PositionY.Flags.Has(mfBottom));
  EXPECT_TRUE(e.FStyle.GetBackground().PositionX.Flags.Has(mfRight));
}

TEST(CSSStyleMergeTest, TheGroupSummaryListsTheGroupsAnElementHas)
{
  struct TCase {
    StringView Rule;
    TCSSGeneralProperties General;
    TCSSGeneralProperties Relative;
  };
  // A group is listed only if it has an effect: zero margins and paddings and a border style of
  // none set no bit. Percentages and em lengths also mark the group as relative, but a calc does
  // not, even with a percentage inside. An inherited background colour without a parent gives
  // nothing.
  const TCase cases[] = {
      {u"margin: 0; padding: 0; border-style: none", {}, {}},
      {u"margin-left: 5%", {cgMargin}, {cgMargin}},
      {u"margin-top: 2em; padding-left: 3px", {cgMargin, cgPadding}, {cgMargin}},
      {u"padding-top: calc(1px + 1%)", {cgPadding}, {}},
      {u"border-style: solid", {cgBorder}, {}},
      {u"border-radius: 4px", {cgBorder}, {}},
      {u"background-color: red", {cgBackground}, {}},
      {u"background-color: inherit", {}, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(qvx::StringToUtf8(c.Rule));
    TMergeElement e;
    e.Cascade({c.Rule});
    EXPECT_EQ(e.FStyle.GeneralProps, c.General);
    EXPECT_EQ(e.FStyle.RelativeProps, c.Relative);
  }
  TMergeElement parent;
  TMergeElement child(&parent);
  parent.Cascade({u"background-color: red"});
  child.Cascade({u"background-color: inherit"});
  // Here inherit finds a real colour on the parent, so the group is listed after all.
  EXPECT_TRUE(child.FStyle.GeneralProps.Has(cgBackground));
}

TEST(CSSStyleMergeTest, DeletePropsRemovesDeclarationsAndTheirBits)
{
  TMergeElement e;
  e.Cascade({u"color: red; width: 5px; height: 6px"});
  TCSSproperties ids;
  ids.set(cspWidth);
  ids.set(cspColor);
  // Both the list of declarations and the bits behind HasProp must be updated, or a deleted
  // property would still be reported as present.
  e.FStyle.DeleteProps(ids);
  ASSERT_EQ(e.FStyle.FProps.size(), 1u);
  EXPECT_EQ(e.FStyle.FProps[0]->Prop->Id, cspHeight);
  EXPECT_FALSE(e.FStyle.HasProp(cspWidth));
  EXPECT_TRUE(e.FStyle.HasProp(cspHeight));
}

TEST(CSSStyleMergeTest, SameAsComparesCountsAndBackgrounds)
{
  TMergeElement a;
  TMergeElement b;
  a.Cascade({u"color: red"});
  b.Cascade({u"color: blue"});
  EXPECT_FALSE(a.FStyle.SameAs(b.FStyle, false));  // one declaration, none saved
  // Red and blue count as the same because declarations are compared by number and not by value;
  // with true, the missing saved values do not matter.
  EXPECT_TRUE(a.FStyle.SameAs(b.FStyle, true));
  a.FStyle.SaveLastProps();
  EXPECT_TRUE(a.FStyle.SameAs(b.FStyle, false));
  a.Cascade({u"background-image: linear-gradient(red, blue)"});
  a.FStyle.SaveLastProps();
  b.Cascade({u"background-image: linear-gradient(red, blue)"});
  // Two separate background objects are equal if their contents are, so the check goes by gradient
  // stops and not by address. Changing one stop to green breaks it.
  EXPECT_TRUE(a.FStyle.SameAs(b.FStyle, false));
  b.Cascade({u"background-image: linear-gradient(red, green)"});
  EXPECT_FALSE(a.FStyle.SameAs(b.FStyle, false));
}

TEST(CSSStyleMergeTest, FontFamilyIsTheFirstFamilyOfTheNearestDeclaration)
{
  TMergeElement parent;
  TMergeElement child(&parent);
  EXPECT_EQ(child.FStyle.FontFamily(), u"Arial");
  parent.Cascade({u"font-family: Times New Roman, serif"});
  // The child has no declaration of its own, so the nearest ancestor's list is used and cut at the
  // first comma. Quotes around a name are removed, as the next check shows.
  EXPECT_EQ(child.FStyle.FontFamily(), u"Times New Roman");
  child.Cascade({u"font-family: 'Courier New', monospace"});
  EXPECT_EQ(child.FStyle.FontFamily(), u"Courier New");
  child.Cascade({u"font-family: inherit"});
  EXPECT_EQ(child.FStyle.FontFamily(), u"Arial");
}

TEST(CSSStyleMergeTest, TransformsComeFromTheDeclarationsAndRunningTransitions)
{
  TMergeElement e;
  e.Cascade({u"transform: translate(5px, 6px); transform-origin: top left"});
  EXPECT_TRUE(e.FStyle.HasTransform());
  TTransform t;
  e.FStyle.GetTransform(t, false);
  EXPECT_EQ(t.GetTranslateY(0, false)->GetPx(), 6);
  EXPECT_TRUE(t.OriginY.Flags.Has(mfTop));
  EXPECT_EQ(t.OriginX.FValue, 0);

  TMergeElement moving;
  moving.Cascade({u"transition: transform 1s"});
  // Declaring a transition does not give the element a transform; a running one is needed.
  EXPECT_FALSE(moving.FStyle.HasTransform());
  TCSSTransitionTiming timing;
  timing.Prop = CSSProperties().Find(u"transform");
  // One axis is animated under its own name with a suffix, while its timing points to the record
  // of the whole transform property.
  TCSSTransition& x = moving.FStyle.SetTransition(u"transform.x", timing);
  x.Running = true;
  x.CurrentValue = 12;
  EXPECT_TRUE(moving.FStyle.HasTransform());
  moving.FStyle.GetTransform(t, true);
  ASSERT_NE(t.GetTranslateX(0, false), nullptr);
  EXPECT_EQ(t.GetTranslateX(0, false)->GetPx(), 12);
  EXPECT_TRUE(t.OriginX.Flags.Has(mfCenter));
  // With false the running value is left out. The object is reused from above, so an empty list
  // also shows that GetTransform clears what it held.
  moving.FStyle.GetTransform(t, false);
  EXPECT_TRUE(t.Items.empty());
}

TEST(CSSStyleMergeTest, ShadowsComeFromTheOwnOrTheInheritedDeclaration)
{
  TMergeElement parent;
  TMergeElement e(&parent);
  e.Width = 200;
  e.Cascade({u"box-shadow: 2px 10% red"});
  TElementShadow shadow;
  e.FStyle.BoxShadow(shadow);
  EXPECT_EQ(shadow.Color, 0xFFFF0000u);
  // The vertical offset takes its percentage from the width: 10% of 200 is 20.
  EXPECT_EQ(shadow.OffsetY.GetPx(), 20);
  EXPECT_FALSE(e.FStyle.NoShadow());
  e.Cascade({u"box-shadow: 2px 2px red; opacity: 0"});
  // A fully transparent element casts no shadow even though one is declared.
  EXPECT_TRUE(e.FStyle.NoShadow());
  parent.Cascade({u"text-shadow: 1px 1px 2px blue"});
  e.Cascade({});
  // The inherited text-shadow does not count here. The box shadow read next must also come out
  // empty, although the object still held the red one.
  EXPECT_TRUE(e.FStyle.NoShadow());
  e.FStyle.BoxShadow(shadow);
  EXPECT_TRUE(ShadowIsEmpty(shadow));
  e.FStyle.TextShadow(shadow);
  EXPECT_EQ(shadow.Color, 0xFF0000FFu);
  EXPECT_EQ(shadow.Blur.GetPx(), 2);
}

}  // namespace
}  // namespace html
