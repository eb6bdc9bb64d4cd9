#include <gtest/gtest.h>

#include "Common/xUnicode.h"
#include "html/css/htCSSElementStyle.h"
#include "support/StyledStub.h"

namespace html {
namespace {

using qvx::testing::TStyledStub;

TEST(CSSStyleTextTest, FontSizeRefersToTheParentsSize)
{
  TStyledStub parent;
  parent.FStyle.IntFontSize = 16;
  TStyledStub child(&parent);
  child.FStyle.IntFontSize = 10;
  TMeasure m;
  child.FStyle.FontSize(m);
  EXPECT_EQ(m.GetPx(), 16);
  EXPECT_FALSE(m.GetAuto());
  struct TCase {
    StringView Declaration;
    float Px;
  };
  const TCase cases[] = {
      {u"font-size: 150%", 24},
      {u"font-size: 2em", 32},
      {u"font-size: 12pt", 16},
      {u"font: bold 12px/1.5 Arial", 12},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(qvx::StringToUtf8(c.Declaration));
    child.Declare(c.Declaration);
    child.FStyle.FontSize(m);
    EXPECT_FLOAT_EQ(m.GetPx(), c.Px);
  }
}

TEST(CSSStyleTextTest, FontSizeInheritAsksTheParent)
{
  TStyledStub root;
  root.FStyle.IntFontSize = 20;
  TStyledStub parent(&root);
  parent.Declare(u"font-size: 50%");
  TStyledStub child(&parent);
  child.Declare(u"font-size: inherit");
  TMeasure m;
  child.FStyle.FontSize(m);
  EXPECT_EQ(m.GetPx(), 10);
  // At the root there is nothing to inherit: its own size stands.
  root.Declare(u"font-size: inherit");
  root.FStyle.FontSize(m);
  EXPECT_EQ(m.GetPx(), 20);
}

TEST(CSSStyleTextTest, FontShorthandAsWrittenGivesSizeAndLineHeight)
{
  TStyledStub parent;
  parent.FStyle.IntFontSize = 16;
  TStyledStub child(&parent);
  child.FStyle.IntFontSize = 12;
  child.FStyle.FDisplay = dsBlock;
  child.DeclareAsWritten(u"font: bold 12px/1.5 Arial");
  TMeasure m;
  child.FStyle.FontSize(m);
  EXPECT_EQ(m.GetPx(), 12);
  child.FStyle.LineHeight(m);
  EXPECT_EQ(m.FMUnit, muNone);
  EXPECT_FLOAT_EQ(m.FValue, 1.5f);
  EXPECT_FLOAT_EQ(m.GetPx(), 18);
}

TEST(CSSStyleTextTest, LineHeightNormalIsOnePointTwoWithoutUnit)
{
  TStyledStub element;
  element.FStyle.IntFontSize = 10;
  TMeasure m;
  element.FStyle.LineHeight(m);
  EXPECT_FLOAT_EQ(m.FValue, 1.2f);
  EXPECT_EQ(m.FMUnit, muNone);
  EXPECT_TRUE(m.GetAuto());
  element.Declare(u"line-height: normal");
  element.FStyle.LineHeight(m);
  EXPECT_FLOAT_EQ(m.FValue, 1.2f);
  EXPECT_EQ(m.FMUnit, muNone);
  EXPECT_TRUE(m.Flags.Has(mfInitial));
}

TEST(CSSStyleTextTest, LineHeightIsInheritedAsDeclaredAndResolvedHere)
{
  TStyledStub parent;
  parent.Declare(u"line-height: 2");
  TStyledStub child(&parent);
  child.FStyle.IntFontSize = 7;
  TMeasure m;
  child.FStyle.LineHeight(m);
  EXPECT_EQ(m.GetPx(), 14);
  child.Declare(u"line-height: inherit");
  child.FStyle.LineHeight(m);
  EXPECT_EQ(m.GetPx(), 14);
}

TEST(CSSStyleTextTest, TightInlineLineHeightIsRaisedOutsideQuirksMode)
{
  TStyledStub element;
  element.FStyle.FDisplay = dsInline;
  element.Declare(u"line-height: 1");
  TMeasure m;
  element.FStyle.LineHeight(m);
  EXPECT_FLOAT_EQ(m.FValue, 1.2f);
  element.Quirks = true;
  element.FStyle.LineHeight(m);
  EXPECT_FLOAT_EQ(m.FValue, 1);
  element.FStyle.FDisplay = dsBlock;
  element.Quirks = false;
  element.FStyle.LineHeight(m);
  EXPECT_FLOAT_EQ(m.FValue, 1);
}

TEST(CSSStyleTextTest, QuirksInlineLineHeightStopsAtTheBlock)
{
  TStyledStub outer;
  outer.Declare(u"line-height: 3");
  TStyledStub block(&outer);
  block.FStyle.FDisplay = dsBlock;
  TStyledStub span(&block);
  span.Quirks = true;
  TMeasure m;
  span.FStyle.LineHeight(m);
  EXPECT_TRUE(m.GetAuto());
  span.Quirks = false;
  span.FStyle.LineHeight(m);
  EXPECT_FLOAT_EQ(m.FValue, 3);
}

TEST(CSSStyleTextTest, TextAlignResolvesStartAndEndByDirection)
{
  struct TCase {
    StringView Declaration;
    TCSSDirection Direction;
    THAlign Expected;
  };
  const TCase cases[] = {
      {u"text-align: start", cdRTL, thRight}, {u"text-align: start", cdLTR, thLeft},
      {u"text-align: end", cdLTR, thRight},   {u"text-align: end", cdRTL, thLeft},
      {u"text-align: center", cdRTL, thCenter}, {u"", cdLTR, thLeft},
      {u"", cdRTL, thRight},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(qvx::StringToUtf8(c.Declaration) + (c.Direction == cdRTL ? " rtl" : " ltr"));
    TStyledStub element;
    element.Declare(c.Declaration);
    element.FStyle.CalculatedDirection = c.Direction;
    EXPECT_EQ(element.FStyle.TextAlign(), c.Expected);
  }
}

TEST(CSSStyleTextTest, TableCentringDoesNotReachTheCells)
{
  TStyledStub outer;
  outer.Declare(u"text-align: x-center");
  TStyledStub table(&outer);
  table.FStyle.FDisplay = dsTable;
  TStyledStub cell(&table);
  cell.FStyle.FDisplay = dsTableCell;
  EXPECT_EQ(cell.FStyle.TextAlign(), thLeft);
  TStyledStub block(&outer);
  EXPECT_EQ(block.FStyle.TextAlign(), thXCenter);
}

TEST(CSSStyleTextTest, SubAndSuperscriptReachInlineChildren)
{
  TStyledStub block;
  block.FStyle.FDisplay = dsBlock;
  TStyledStub span(&block);
  TStyledStub inner(&span);
  span.Declare(u"vertical-align: super");
  EXPECT_EQ(inner.FStyle.VerticalAlign(), vaSuper);
  span.Declare(u"vertical-align: top");
  EXPECT_EQ(inner.FStyle.VerticalAlign(), vaBaseLine);
  EXPECT_EQ(span.FStyle.VerticalAlign(), vaTop);
  inner.Declare(u"vertical-align: inherit");
  EXPECT_EQ(inner.FStyle.VerticalAlign(), vaTop);
  block.Declare(u"vertical-align: sub");
  span.Declare(u"");
  inner.Declare(u"");
  EXPECT_EQ(inner.FStyle.VerticalAlign(), vaBaseLine);
}

TEST(CSSStyleTextTest, DecorationLineInheritFollowsTheChain)
{
  TStyledStub root;
  root.Declare(u"text-decoration-line: underline");
  TStyledStub a(&root);
  a.Declare(u"text-decoration-line: inherit");
  TStyledStub b(&a);
  b.Declare(u"text-decoration-line: inherit");
  TStyledStub c(&b);
  c.Declare(u"text-decoration-line: inherit");
  EXPECT_EQ(c.FStyle.TextDecorationLine(), tlUnderline);
  TStyledStub plain(&root);
  EXPECT_EQ(plain.FStyle.TextDecorationLine(), tlNone);
}

TEST(CSSStyleTextTest, UndeclaredValuesAnswerTheirDefaults)
{
  TStyledStub element;
  const TBaseElementStyle& style = element.FStyle;
  EXPECT_EQ(style.FlexShrink(), 1);
  EXPECT_EQ(style.FlexGrow(), 0);
  EXPECT_EQ(style.Opacity(), 1);
  EXPECT_EQ(style.ListStyleType(), lstDisc);
  EXPECT_EQ(style.AlignSelf(), aiInherit);
  EXPECT_EQ(style.OverflowX(), eoVisible);
  EXPECT_EQ(style.TextColor(), element.TextColor);
  EXPECT_EQ(style.TextDecorationColor(), element.TextColor);
  EXPECT_TRUE(style.ContentEditable());
  EXPECT_EQ(style.Page(), 0);
  EXPECT_TRUE(style.PageSize().empty());
  EXPECT_TRUE(style.RunningBlock().empty());
  EXPECT_EQ(style.BoxReflect(), nullptr);
  EXPECT_TRUE(style.NoTextShadow());
}

TEST(CSSStyleTextTest, InheritIsNoNumber)
{
  TStyledStub element;
  element.Declare(u"opacity: inherit; flex-shrink: inherit");
  EXPECT_EQ(element.FStyle.Opacity(), 1);
  EXPECT_EQ(element.FStyle.FlexShrink(), 1);
  element.Declare(u"opacity: 0.5; flex-grow: 2");
  EXPECT_EQ(element.FStyle.Opacity(), 0.5f);
  EXPECT_EQ(element.FStyle.FlexGrow(), 2);
}

TEST(CSSStyleTextTest, OwnAndNearestModes)
{
  TStyledStub parent;
  parent.Declare(u"list-style-type: upper-roman; cursor: pointer; pointer-events: none; direction: rtl");
  TStyledStub child(&parent);
  EXPECT_EQ(child.FStyle.ListStyleType(), lstUpperRoman);
  EXPECT_EQ(child.FStyle.Cursor(), ecPointer);
  EXPECT_EQ(child.FStyle.Direction(), cdRTL);
  EXPECT_EQ(child.FStyle.PointerEvents(), peAuto);
  EXPECT_EQ(parent.FStyle.PointerEvents(), peNone);
  child.Declare(u"overflow: hidden; overflow-y: scroll");
  EXPECT_EQ(child.FStyle.OverflowX(), eoHidden);
  EXPECT_EQ(child.FStyle.OverflowY(), eoScroll);
}

TEST(CSSStyleTextTest, PageCodes)
{
  struct TCase {
    StringView Declaration;
    int Page;
  };
  const TCase cases[] = {
      {u"page: 3", 3}, {u"page: last", -9991}, {u"page: odd", -9992}, {u"page: even", -9993},
      {u"page: first", 1}, {u"page: 3 x", -3}, {u"page: chapter", 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(qvx::StringToUtf8(c.Declaration));
    TStyledStub element;
    element.Declare(c.Declaration);
    EXPECT_EQ(element.FStyle.Page(), c.Page);
  }
}

TEST(CSSStyleTextTest, PagingValues)
{
  TStyledStub parent;
  parent.Declare(u"page-break-inside: avoid");
  TStyledStub child(&parent);
  EXPECT_EQ(child.FStyle.PageBreakInside(), pbAvoid);
  child.IgnoreBreakInside = true;
  EXPECT_EQ(child.FStyle.PageBreakInside(), pbAuto);
  child.Declare(u"size: A4 landscape; position: running(header)");
  EXPECT_EQ(child.FStyle.PageSize(), u"A4 landscape");
  EXPECT_EQ(child.FStyle.RunningBlock(), u"header");
}

TEST(CSSStyleTextTest, ColoursAndShadowPresence)
{
  TStyledStub parent;
  parent.Declare(u"color: blue; text-shadow: 1px 1px red");
  TStyledStub child(&parent);
  EXPECT_EQ(child.FStyle.TextColor(), 0xFF0000FFu);
  EXPECT_FALSE(child.FStyle.NoTextShadow());
  child.Declare(u"text-decoration-color: red; opacity: 0");
  EXPECT_EQ(child.FStyle.TextDecorationColor(), 0xFFFF0000u);
  EXPECT_TRUE(child.FStyle.NoTextShadow());
}

TEST(CSSStyleTextTest, LengthsTakeTheirBases)
{
  TStyledStub parent;
  parent.Width = 400;
  parent.Declare(u"text-indent: 10%; letter-spacing: 0.5em");
  TStyledStub child(&parent);
  child.Width = 200;
  child.FStyle.IntFontSize = 10;
  EXPECT_EQ(child.FStyle.TextIndent().GetPx(), 20);
  EXPECT_EQ(child.FStyle.LetterSpacing().GetPx(), 5);
  child.Declare(u"flex-basis: 25%");
  EXPECT_EQ(child.FStyle.FlexBasis().GetPx(), 100);
}

TEST(CSSStyleTextTest, FontStyleLeavesOutTheDecorations)
{
  TStyledStub element;
  element.FStyle.CalculatedTextStyle = {hfsBold, hfsUnderline, hfsStrikeOut};
  EXPECT_EQ(element.FStyle.FontStyle(), THtFontStyles{hfsBold});
  EXPECT_EQ(element.FStyle.TextStyle(), element.FStyle.CalculatedTextStyle);
}

}  // namespace
}  // namespace html
