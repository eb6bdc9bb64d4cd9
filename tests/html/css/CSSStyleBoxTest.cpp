/*
 * Declares CSS text on stub elements and checks the box values their styles compute from it:
 * borders, margins, paddings, corner radii, outlines, sizes, column values and box modes. A test
 * first sets the layout numbers that percentages resolve against, such as extents and viewport,
 * then declares its text and reads the result through FStyle. Declare gives the compiled form and
 * DeclareAsWritten keeps the text as written, and some readers answer differently for the two. The
 * border pixel readers also depend on the cgBorder bit in GeneralProps, so most border tests start
 * from a stub that has it.
 */
#include <gtest/gtest.h>

#include <array>

#include "Common/xUnicode.h"
#include "html/css/htCSSElementStyle.h"
#include "support/StyledStub.h"

namespace html {
namespace {

using qvx::testing::TStyledStub;

// Colours are packed as alpha, red, green, blue from the top byte down, so an opaque colour starts
// with FF.
constexpr std::uint32_t kRed = 0xFFFF0000;
constexpr std::uint32_t kBlue = 0xFF0000FF;

// An element with borders enabled, as the merge marks an element that
// declares any border property.
struct TBorderedStub : TStyledStub {
  // Without this bit the pixel readers answer 0 even for a declared border, as the test with a
  // plain TStyledStub shows.
  explicit TBorderedStub(TStyledStub* parent = nullptr) : TStyledStub(parent) { FStyle.GeneralProps.Include(cgBorder); }
};

TEST(CSSStyleBoxTest, BorderShorthandGivesTheSameBorderOnFourSides)
{
  // The shorthand must read the same whether the style still holds it whole or holds its compiled
  // form, so both ways go through the same checks.
  for (const bool asWritten : {false, true}) {
    SCOPED_TRACE(asWritten ? "as written" : "compiled");
    TBorderedStub element;
    if (asWritten)
      element.DeclareAsWritten(u"border: 2px solid red");
    else
      element.Declare(u"border: 2px solid red");
    const TBaseElementStyle& style = element.FStyle;
    for (int side = 0; side < 4; ++side) {
      SCOPED_TRACE(side);
      EXPECT_EQ(style.BorderWidth(side).GetPx(), 2);
      EXPECT_EQ(style.BorderWidthPx(side), 2);
      EXPECT_EQ(style.GetSideLineStyle(side), lsSolid);
      EXPECT_EQ(style.GetSideColor(side), kRed);
    }
    EXPECT_TRUE(style.BorderPresent());
    EXPECT_TRUE(style.BorderOneStyle());
  }
}

TEST(CSSStyleBoxTest, BorderStyleAloneIsThreePixelsInTheDefaultColour)
{
  TBorderedStub element;
  // Set to a value no declaration mentions, so that finding it in the result proves the colour
  // came from the element's default.
  element.BorderColor = 0xFF123456;
  element.Declare(u"border-style: dashed");
  const TBaseElementStyle& style = element.FStyle;
  // No width is declared, so the initial medium width of 3 pixels applies once the style is
  // something other than none.
  EXPECT_EQ(style.BorderTopWidth().GetPx(), 3);
  EXPECT_EQ(style.BorderLeftWidthPx(), 3);
  EXPECT_EQ(style.BorderBottomStyle(), lsDashed);
  EXPECT_EQ(style.BorderRightColor(), 0xFF123456u);
}

TEST(CSSStyleBoxTest, BorderWidthWithoutStyleDrawsNothing)
{
  TBorderedStub element;
  // The border style stays at its initial none, which forces the used width to 0 whatever length
  // is declared.
  element.Declare(u"border-width: 5px");
  EXPECT_EQ(element.FStyle.BorderTopWidthPx(), 0);
  EXPECT_EQ(element.FStyle.BorderTopWidth().GetPx(), 0);
  EXPECT_FALSE(element.FStyle.BorderPresent());
}

TEST(CSSStyleBoxTest, BorderWidthInPixelsNeedsTheBorderGroup)
{
  TStyledStub element;
  element.Declare(u"border: 2px solid red");
  // The pixel reader checks the group bit before it looks at declarations, while the measure
  // reader goes to the declarations directly. Hence 0 and 2 for the same side.
  EXPECT_EQ(element.FStyle.BorderTopWidthPx(), 0);
  EXPECT_EQ(element.FStyle.BorderTopWidth().GetPx(), 2);
}

TEST(CSSStyleBoxTest, BorderStyleValuesGoToTheSidesOneToFour)
{
  struct TCase {
    StringView Declaration;
    std::array<TLineStyle, 4> Sides;
  };
  // Sides run top, right, bottom, left. A missing bottom copies the top and a missing left copies
  // the right, so "solid dotted double" ends with dotted on the left.
  const TCase cases[] = {
      {u"border-style: solid dotted", {lsSolid, lsDotted, lsSolid, lsDotted}},
      {u"border-style: solid dotted double", {lsSolid, lsDotted, lsDouble, lsDotted}},
      {u"border-style: solid dotted double groove", {lsSolid, lsDotted, lsDouble, lsGroove}},
  };
  for (const TCase& c : cases)
    for (const bool asWritten : {false, true}) {
      SCOPED_TRACE(qvx::StringToUtf8(c.Declaration) + (asWritten ? " as written" : " compiled"));
      TBorderedStub element;
      if (asWritten)
        element.DeclareAsWritten(c.Declaration);
      else
        element.Declare(c.Declaration);
      for (int side = 0; side < 4; ++side) EXPECT_EQ(element.FStyle.GetSideLineStyle(side), c.Sides[side]) << side;
    }
}

TEST(CSSStyleBoxTest, SideShorthandGivesItsSideOnly)
{
  TBorderedStub element;
  element.DeclareAsWritten(u"border-top: thick double #0000ff");
  const TBaseElementStyle& style = element.FStyle;
  EXPECT_EQ(style.BorderTopWidthPx(), 5);
  EXPECT_EQ(style.BorderTopStyle(), lsDouble);
  EXPECT_EQ(style.BorderTopColor(), kBlue);
  // A side without a style reports colour 0, not the element's default colour, which stands in
  // only where a style is present.
  EXPECT_EQ(style.BorderBottomStyle(), lsNone);
  EXPECT_EQ(style.BorderBottomWidthPx(), 0);
  EXPECT_EQ(style.BorderBottomColor(), 0u);
  EXPECT_FALSE(style.BorderOneStyle());
}

TEST(CSSStyleBoxTest, OneSideColourBreaksTheOneStyleBorder)
{
  TBorderedStub element;
  // The longhand comes after the shorthand and replaces the colour of the left side alone. Width
  // and style still match on four sides, so the colour by itself decides the last check.
  element.Declare(u"border: 1px solid red; border-left-color: blue");
  EXPECT_EQ(element.FStyle.BorderLeftColor(), kBlue);
  EXPECT_FALSE(element.FStyle.BorderOneStyle());
}

TEST(CSSStyleBoxTest, TableCellTakesTheTableAttributeBorder)
{
  TStyledStub cell;
  cell.FStyle.FDisplay = dsTableCell;
  // Nothing is declared here. The cell's right side, index 1, has a layout border of 1, and that
  // alone makes it solid in the default colour.
  cell.Borders[1] = 1;
  EXPECT_EQ(cell.FStyle.BorderRightStyle(), lsSolid);
  EXPECT_EQ(cell.FStyle.BorderRightColor(), cell.BorderColor);
  EXPECT_EQ(cell.FStyle.BorderTopStyle(), lsNone);
  // The same layout border counts for nothing once the element is no longer a table cell.
  cell.FStyle.FDisplay = dsBlock;
  EXPECT_EQ(cell.FStyle.BorderRightStyle(), lsNone);
}

TEST(CSSStyleBoxTest, MarginsStartAtZeroAndTakeTheContainerWidth)
{
  TStyledStub container;
  container.Width = 400;
  TStyledStub element(&container);
  const TBaseElementStyle& style = element.FStyle;
  const TMeasure top = style.MarginTop();
  EXPECT_EQ(top.GetPx(), 0);
  EXPECT_TRUE(top.Flags.Has(mfInitial));
  EXPECT_FALSE(top.GetAuto());
  // The undeclared top margin is flagged as initial but not as mfZero, whereas the undeclared left
  // one carries mfZero. Code that tests these flags must not treat the two axes alike.
  EXPECT_FALSE(top.Flags.Has(mfZero));
  EXPECT_TRUE(style.MarginLeft().Flags.Has(mfZero));

  element.Declare(u"margin: 10% auto");
  element.FStyle.GeneralProps.Include(cgMargin);
  // Vertical margin percentages also resolve against the container's width: 10% of 400 is 40. An
  // auto margin reads as 0 pixels, as the right side shows.
  EXPECT_EQ(style.MarginTop().GetPx(), 40);
  EXPECT_TRUE(style.MarginLeft().GetAuto());
  EXPECT_EQ(style.MarginBottomPx(), 40);
  EXPECT_EQ(style.MarginRightPx(), 0);
}

TEST(CSSStyleBoxTest, PaddingShorthandAsWrittenGivesEverySide)
{
  TStyledStub element;
  element.DeclareAsWritten(u"padding: 1px 2px 3px");
  const TBaseElementStyle& style = element.FStyle;
  EXPECT_EQ(style.PaddingTop().GetPx(), 1);
  EXPECT_EQ(style.PaddingRight().GetPx(), 2);
  EXPECT_EQ(style.PaddingBottom().GetPx(), 3);
  EXPECT_EQ(style.PaddingLeft().GetPx(), 2);
  // Pixel paddings are read from the sides the merge filled in.
  element.FStyle.GeneralProps.Include(cgPadding);
  // The group bit is set, yet the answer is 0, because the shorthand as written has not been split
  // into sides. The compiled declaration that follows supplies the left side, which copies the
  // right one's 2px.
  EXPECT_EQ(style.PaddingLeftPx(), 0);
  element.Declare(u"padding: 1px 2px 3px");
  EXPECT_EQ(style.PaddingLeftPx(), 2);
}

TEST(CSSStyleBoxTest, CornerPercentageResolvesAgainstTheBorderBox)
{
  TStyledStub element;
  element.Width = 180;
  element.Height = 80;
  // The border box is 180 + 5 + 5 + 5 + 5 = 200 wide, so 50% gives 100. The vertical radius comes
  // out as 100 too, so a single percentage uses the width for both axes and not the height of 80.
  element.Paddings[1] = element.Paddings[3] = 5;
  element.Borders[1] = element.Borders[3] = 5;
  element.Declare(u"border-top-left-radius: 50%");
  TMeasure rx;
  TMeasure ry;
  element.FStyle.BorderTopLeftRadius(rx, ry);
  EXPECT_EQ(rx.GetPx(), 100);
  EXPECT_EQ(ry.GetPx(), 100);
  // The radii come back already resolved to pixels, so they keep no link to the element whose size
  // they were taken from.
  EXPECT_EQ(rx.Parent, nullptr);
  EXPECT_FALSE(ry.Relative());
}

TEST(CSSStyleBoxTest, TheHeaviestCornerDeclarationWins)
{
  TStyledStub element;
  TStyledStub lighter;
  element.Declare(u"border-top-left-radius: 4px");
  lighter.Declare(u"border-top-left-radius: 9px");
  // FProps is ordered heaviest first, so a declaration pushed to the back is the lighter one and
  // its 9px must lose to 4px.
  element.FStyle.FProps.push_back(lighter.FStyle.FProps.front());
  TMeasure rx;
  TMeasure ry;
  element.FStyle.BorderTopLeftRadius(rx, ry);
  EXPECT_EQ(rx.GetPx(), 4);
}

TEST(CSSStyleBoxTest, OneRadiusHoldsWhenEveryCornerMatches)
{
  TStyledStub element;
  element.Declare(u"border-radius: 4px");
  // The first two arguments are the radii to match and the third caps a corner before it is
  // compared.
  EXPECT_TRUE(element.FStyle.BorderOneRadius(4, 4, 10));
  element.Declare(u"border-radius: 4px; border-bottom-right-radius: 5px");
  EXPECT_FALSE(element.FStyle.BorderOneRadius(4, 4, 10));
  // Capped at 4 the odd corner matches again.
  EXPECT_TRUE(element.FStyle.BorderOneRadius(4, 4, 4));
  // The largest corner decides the maximum: three corners have 4 and the bottom right one has 5.
  float rx = 0;
  float ry = 0;
  element.FStyle.MaxBorderRadiusXY(rx, ry);
  EXPECT_EQ(rx, 5);
  EXPECT_EQ(ry, 5);
  EXPECT_EQ(element.FStyle.MaxBorderRadius(), 5);
  // Undeclared corners count as radius 0, so a plain element matches 0 and fails to match 2.
  TStyledStub plain;
  EXPECT_TRUE(plain.FStyle.BorderOneRadius(0, 0, 10));
  EXPECT_FALSE(plain.FStyle.BorderOneRadius(2, 2, 10));
}

TEST(CSSStyleBoxTest, BorderRadiusReadsASeparateVerticalRadius)
{
  TStyledStub element;
  element.Width = 50;
  element.Height = 200;
  // The part after the slash sets the vertical radius on its own, so the percentage before it
  // affects rx alone.
  element.DeclareAsWritten(u"border-radius: 10% / 6px");
  TMeasure rx;
  TMeasure ry;
  element.FStyle.BorderRadius(rx, ry);
  EXPECT_EQ(rx.GetPx(), 20);  // of the larger of the two extents
  EXPECT_EQ(ry.GetPx(), 6);
}

TEST(CSSStyleBoxTest, OutlineShorthandGivesWidthStyleAndColour)
{
  TStyledStub element;
  element.DeclareAsWritten(u"outline: thick dotted");
  EXPECT_EQ(element.FStyle.OutlineWidthPx(), 5);
  EXPECT_EQ(element.FStyle.OutlineStyle(), lsDotted);
  // With no colour in the shorthand, the outline falls back to the element's default border
  // colour.
  EXPECT_EQ(element.FStyle.OutlineColor(), element.BorderColor);
  element.DeclareAsWritten(u"outline: none");
  EXPECT_EQ(element.FStyle.OutlineWidthPx(), 0);
  element.Declare(u"outline-width: 2px; outline-color: blue");
  // Unlike a border, an outline keeps its declared width when its style is none, so a caller has
  // to check the style as well.
  EXPECT_EQ(element.FStyle.OutlineWidthPx(), 2);
  EXPECT_EQ(element.FStyle.OutlineColor(), kBlue);
  EXPECT_EQ(element.FStyle.OutlineStyle(), lsNone);
}

TEST(CSSStyleBoxTest, SizesTakeTheirPercentageBases)
{
  TStyledStub root;
  root.ViewportW = 800;
  root.ViewportH = 600;
  root.Width = 700;
  root.Height = 500;
  TStyledStub element(&root);
  root.Declare(u"width: 50%; height: 50%");
  // The root has no container, so its percentages take the viewport, 50% of 800 and of 600, and
  // ignore its own laid-out 700 by 500.
  EXPECT_EQ(root.FStyle.Width().GetPx(), 400);
  EXPECT_EQ(root.FStyle.Height().GetPx(), 300);
  element.Declare(u"width: 50%; height: 50%; min-width: 10%; top: 10%; left: 10%");
  // A child takes the container's extents: 50% of 700 is 350 and 50% of 500 is 250. Top resolves
  // against the height, 10% of 500, and left against the width, 10% of 700.
  EXPECT_EQ(element.FStyle.Width().GetPx(), 350);
  EXPECT_EQ(element.FStyle.Height().GetPx(), 250);
  EXPECT_EQ(element.FStyle.MinWidth().GetPx(), 70);
  EXPECT_EQ(element.FStyle.Top().GetPx(), 50);
  EXPECT_EQ(element.FStyle.Left().GetPx(), 70);
  // A fixed element leaves its container for the viewport, so the same 50% now gives half of 600
  // instead of half of 500.
  element.ViewportH = 600;
  element.FStyle.FPosition = epFixed;
  EXPECT_EQ(element.FStyle.Height().GetPx(), 300);
}

TEST(CSSStyleBoxTest, CellHeightIsOfTheTableAboveTheRow)
{
  TStyledStub table;
  table.FStyle.FDisplay = dsTable;
  table.Height = 400;
  TStyledStub group(&table);
  group.FStyle.FDisplay = dsTableRowGroup;
  group.Height = 300;
  TStyledStub row(&group);
  row.FStyle.FDisplay = dsTableRow;
  row.Height = 20;
  TStyledStub cell(&row);
  cell.FStyle.FDisplay = dsTableCell;
  cell.Declare(u"height: 50%");
  // The lookup passes the row (20) and the row group (300) and stops at the table: 50% of 400 is
  // 200.
  EXPECT_EQ(cell.FStyle.Height().GetPx(), 200);
}

TEST(CSSStyleBoxTest, MaxHeightIsOfTheNearestDefiniteContainer)
{
  TStyledStub root;
  root.Height = 1000;
  TStyledStub definite(&root);
  definite.Height = 400;
  definite.DefiniteHeight = true;
  TStyledStub open(&definite);
  open.Height = 50;
  TStyledStub element(&open);
  element.Declare(u"max-height: 50%");
  // The open container's 50 is skipped because its height is not definite, so the limit is half of
  // 400.
  EXPECT_EQ(element.FStyle.MaxHeight().GetPx(), 200);
  definite.DefiniteHeight = false;
  // With no definite container left, the root's 1000 is the base even though the root was not
  // marked definite either.
  EXPECT_EQ(element.FStyle.MaxHeight().GetPx(), 500);
}

TEST(CSSStyleBoxTest, RunningElementLimitsAreOfTheRoot)
{
  TStyledStub root;
  root.Width = 600;
  TStyledStub container(&root);
  container.Width = 100;
  TStyledStub element(&container);
  element.Declare(u"max-width: 50%");
  EXPECT_EQ(element.FStyle.MaxWidth().GetPx(), 50);
  element.FStyle.FPosition = epRunning;
  // As a running element it skips its container of 100 and takes half of the root's 600.
  EXPECT_EQ(element.FStyle.MaxWidth().GetPx(), 300);
}

TEST(CSSStyleBoxTest, BorderSpacingGivesOneOrTwoLengths)
{
  TStyledStub element;
  element.Declare(u"border-spacing: 2px 4px");
  EXPECT_EQ(element.FStyle.BorderSpacingX().GetPx(), 2);
  EXPECT_EQ(element.FStyle.BorderSpacingY().GetPx(), 4);
  element.Declare(u"border-spacing: 3px");
  // A single length serves both directions, so the vertical spacing follows it.
  EXPECT_EQ(element.FStyle.BorderSpacingY().GetPx(), 3);
  TStyledStub plain;
  EXPECT_TRUE(plain.FStyle.BorderSpacingY().Flags.Has(mfInitial));
}

TEST(CSSStyleBoxTest, ColumnValues)
{
  TStyledStub element;
  element.FStyle.IntFontSize = 16;
  // An undeclared gap is one font size, hence 16.
  EXPECT_EQ(element.FStyle.ColumnGap().GetPx(), 16);
  EXPECT_EQ(element.FStyle.ColumnCount(), 1);
  element.Declare(u"column-count: 2.6; column-gap: 5px; column-rule: thick dashed #00ff00");
  EXPECT_EQ(element.FStyle.ColumnGap().GetPx(), 5);
  // A fractional count is rounded, so 2.6 gives 3 columns, not 2.
  EXPECT_EQ(element.FStyle.ColumnCount(), 3);
  const TCSSColumnRule rule = element.FStyle.ColumnRule();
  EXPECT_EQ(rule.Width.GetPx(), 5);
  EXPECT_EQ(rule.Style, lsDashed);
  EXPECT_EQ(rule.Color, 0xFF00FF00u);
}

TEST(CSSStyleBoxTest, BoxSizingFollowsInheritToTheParent)
{
  TStyledStub parent;
  TStyledStub child(&parent);
  EXPECT_EQ(child.FStyle.BoxSizing(), bsContentbox);
  parent.Declare(u"box-sizing: border-box");
  child.Declare(u"box-sizing: inherit");
  EXPECT_EQ(child.FStyle.BoxSizing(), bsBorderbox);
  child.Declare(u"border-collapse: collapse");
  TStyledStub grandchild(&child);
  // The grandchild declares nothing, so border-collapse is inherited by itself, whereas box-sizing
  // passed down above because the child said inherit.
  EXPECT_EQ(grandchild.FStyle.BorderCollapse(), bcCollapse);
  EXPECT_EQ(parent.FStyle.BorderCollapse(), bcSeparate);
}

TEST(CSSStyleBoxTest, RunningTransitionsAnswerBeforeTheDeclarations)
{
  TBorderedStub element;
  element.Declare(u"border: 2px solid red; margin-left: 4px; padding: 1px");
  for (StringView name : {u"border-top-width", u"margin-left", u"padding-right"}) {
    TCSSTransitionTiming timing;
    timing.Prop = &CSSProperties().FindOrUnknown(name);
    TCSSTransition& transition = element.FStyle.SetTransition(name, timing);
    // The current value answers once the record is marked running. The test writes both by hand,
    // in place of an animation.
    transition.Running = true;
    transition.CurrentValue = 7;
  }
  EXPECT_EQ(element.FStyle.BorderTopWidthPx(), 7);
  // The transition is keyed to one side, so the opposite side still gives its declared 2.
  EXPECT_EQ(element.FStyle.BorderBottomWidthPx(), 2);
  EXPECT_EQ(element.FStyle.MarginLeft().GetPx(), 7);
  EXPECT_EQ(element.FStyle.PaddingRight().GetPx(), 7);
  EXPECT_EQ(element.FStyle.PaddingLeft().GetPx(), 1);
}

TEST(CSSStyleBoxTest, ScaleRectRoundsHalvesAwayFromZero)
{
  TStyledStub element;
  element.Scale = 1.5;
  // 1 becomes 1.5 and rounds to 2, 3 becomes 4.5 and rounds to 5, and -3 gives -5. Rounding halves
  // to even would give 4 and -4 instead.
  EXPECT_EQ(element.FStyle.ScaleRect({1, 1, 3, -3}), (TRect{2, 2, 5, -5}));
}

}  // namespace
}  // namespace html
