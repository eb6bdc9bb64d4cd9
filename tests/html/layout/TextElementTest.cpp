#include <gtest/gtest.h>

#include "html/layout/htTextElement.h"
#include "support/TextLayoutFixture.h"

namespace html {
namespace {

using qvx::testing::TTextLayoutFixture;

constexpr char16_t kNbsp = 0x00A0;

class TextElement : public TTextLayoutFixture {};

// ---- white-space rules ----

TEST_F(TextElement, NormalCollapsesABlankRunToOneSpace)
{
  Load(u"<p>ab  cd</p>");
  TTextElement& t = Build();
  ASSERT_EQ(t.Runs->Count(), 3);
  ASSERT_EQ(t.LineBlocks->Count(), 3);
  const THtLineBlock& blank = Block(t, 1);
  EXPECT_EQ(blank.Start, 3);
  EXPECT_EQ(blank.Count, 1);
  EXPECT_FLOAT_EQ(blank.LogicalWidth, 8);
  EXPECT_TRUE(blank.Flags.Has(trfCollapsible));
  EXPECT_TRUE(blank.Flags.Has(trfText));
  EXPECT_FLOAT_EQ(Block(t, 0).LogicalWidth, 16);
  EXPECT_EQ(Block(t, 2).Start, 5);
}

TEST_F(TextElement, NormalHidesTheBlanksBehindASpace)
{
  Load(u"<p>a \n b</p>");
  TTextElement& t = Build();
  ASSERT_EQ(t.Runs->Count(), 5);
  EXPECT_FLOAT_EQ(t.Runs->GetRun(1).LogicalWidth, 8);
  for (int i : {2, 3}) {
    EXPECT_TRUE(t.Runs->GetRun(i).Flags.Has(trfHidden)) << i;
    EXPECT_FLOAT_EQ(t.Runs->GetRun(i).LogicalWidth, 0) << i;
  }
  ASSERT_EQ(t.LineBlocks->Count(), 3);  // a, one space, b
  EXPECT_FALSE(Block(t, 1).Flags.Has(trfLineBreak));
  EXPECT_EQ(t.VisibleText(), u"a b");
}

TEST_F(TextElement, ChangingWhiteSpaceShowsBlanksHiddenBefore)
{
  Load(u"<p>a \n b</p>");
  TTextElement& t = Build();
  ASSERT_EQ(t.LineBlocks->Count(), 3);
  t.StyledParent()->AddCSS(u"white-space:pre", false, 0);
  Restyle();
  t.BuildLineBlocks(nullptr);
  EXPECT_EQ(t.LineBlocks->Count(), 5);
  EXPECT_EQ(t.VisibleText(), u"a \n b");
}

TEST_F(TextElement, PreKeepsNewlinesAsZeroWidthBreaksWithoutOtherBreakMarks)
{
  Load(u"<p style=\"white-space:pre\">a \n b</p>");
  TTextElement& t = Build();
  ASSERT_EQ(t.LineBlocks->Count(), 5);
  const THtLineBlock& newline = Block(t, 2);
  EXPECT_TRUE(newline.Flags.Has(trfLineBreak));
  EXPECT_FLOAT_EQ(newline.LogicalWidth, 0);
  for (int i = 0; i < 5; ++i) {
    EXPECT_FALSE(Block(t, i).Flags.Has(trfBreakBefore)) << i;
    EXPECT_FALSE(Block(t, i).Flags.Has(trfBreakAfter)) << i;
  }
  EXPECT_FLOAT_EQ(Block(t, 1).LogicalWidth, 8);
  EXPECT_FLOAT_EQ(Block(t, 3).LogicalWidth, 8);
}

TEST_F(TextElement, PreWrapGivesATrailingNewlineOnePixelAndKeepsBlankCounts)
{
  Load(u"<p style=\"white-space:pre-wrap\">a   b\n</p>");
  TTextElement& t = Build();
  ASSERT_EQ(t.LineBlocks->Count(), 4);
  EXPECT_EQ(Block(t, 1).Count, 3);
  EXPECT_FLOAT_EQ(Block(t, 1).LogicalWidth, 24);
  EXPECT_FALSE(Block(t, 1).Flags.Has(trfCollapsible));
  EXPECT_TRUE(Block(t, 3).Flags.Has(trfLineBreak));
  EXPECT_FLOAT_EQ(Block(t, 3).LogicalWidth, 1.0f);
}

TEST_F(TextElement, NowrapOffersNoBreaks)
{
  Load(u"<p style=\"white-space:nowrap\">a  b-c\nd</p>");
  TTextElement& t = Build();
  for (int i = 0; i < t.LineBlocks->Count(); ++i) {
    const THtLineBlock& B = Block(t, i);
    EXPECT_FALSE(B.Flags.Has(trfBreakBefore) || B.Flags.Has(trfBreakAfter) || B.Flags.Has(trfLineBreak)) << i;
  }
  EXPECT_EQ(Block(t, 1).Count, 1);
  EXPECT_TRUE(Block(t, 1).Flags.Has(trfCollapsible));
}

TEST_F(TextElement, PreLineBreaksAfterAWordButNotAfterASpace)
{
  Load(u"<p style=\"white-space:pre-line\">a\n b</p><p style=\"white-space:pre-line\">a \n b</p>");
  TTextElement& afterWord = Build(0);
  ASSERT_EQ(afterWord.LineBlocks->Count(), 3);  // a, the newline, b
  EXPECT_TRUE(Block(afterWord, 1).Flags.Has(trfLineBreak));
  EXPECT_EQ(Block(afterWord, 1).Count, 1);

  TTextElement& afterSpace = Build(1);
  ASSERT_EQ(afterSpace.LineBlocks->Count(), 3);  // a, the space, b
  EXPECT_FALSE(Block(afterSpace, 1).Flags.Has(trfLineBreak));
  EXPECT_TRUE(afterSpace.Runs->GetRun(2).Flags.Has(trfHidden));
  EXPECT_TRUE(afterSpace.Runs->GetRun(3).Flags.Has(trfHidden));
}

TEST_F(TextElement, TabStopsKeepATabRunWithItsPlaceholderWidth)
{
  Load(u"<p style=\"tab-stops:100px\">a\t\t\tb</p>");
  TTextElement& t = Build();
  ASSERT_EQ(t.LineBlocks->Count(), 3);
  const THtLineBlock& tabs = Block(t, 1);
  EXPECT_EQ(tabs.Count, 3);
  EXPECT_FLOAT_EQ(tabs.LogicalWidth, 72);
  EXPECT_TRUE(tabs.Flags.Has(trfTab));
  EXPECT_TRUE(tabs.Flags.Has(trfCollapsible));
}

TEST_F(TextElement, WithoutTabStopsATabRunIsOneCollapsedSpace)
{
  Load(u"<p>a\t\t\tb</p>");
  TTextElement& t = Build();
  ASSERT_EQ(t.LineBlocks->Count(), 3);
  EXPECT_EQ(Block(t, 1).Count, 1);
  EXPECT_FLOAT_EQ(Block(t, 1).LogicalWidth, 8);
  EXPECT_FALSE(Block(t, 1).Flags.Has(trfTab));
}

TEST_F(TextElement, BlockEdgesDropLeadingAndTrailingBlanks)
{
  Load(u"<p> a b </p>");
  TTextElement& t = Text();
  t.TextFlags.Include(tfLeftIsBlock);
  t.TextFlags.Include(tfRightIsBlock);
  t.BuildLineBlocks(nullptr);
  EXPECT_EQ(t.FirstRunIndex, 1);
  EXPECT_EQ(t.LastRunIndex, 3);
  EXPECT_EQ(t.VisibleText(), u"a b");
}

TEST_F(TextElement, BlankTextNearABlockMakesNoBlocks)
{
  Load(u"<div> \n </div>");
  TTextElement& t = Text();
  t.BuildLineBlocks(nullptr);
  EXPECT_EQ(t.LineBlocks->Count(), 1);
  EXPECT_TRUE(t.Visible());
  t.TextFlags.Include(tfNearBlock);
  t.BuildLineBlocks(nullptr);
  EXPECT_TRUE(t.LineBlocks->Empty());
  EXPECT_TRUE(t.Empty);
  EXPECT_TRUE(t.TextFlags.Has(tfSpaceElement));
  EXPECT_FALSE(t.Visible());
}

TEST_F(TextElement, BlocksAreReusedAndSurplusOnesDropped)
{
  Load(u"<p>one two three</p>");
  TTextElement& t = Build();
  ASSERT_EQ(t.LineBlocks->Count(), 5);
  THtLineBlock* first = &Block(t, 0);
  t.SetContent(u"four five");
  t.BuildLineBlocks(nullptr);
  ASSERT_EQ(t.LineBlocks->Count(), 3);
  EXPECT_EQ(&Block(t, 0), first);
  EXPECT_EQ(Block(t, 2).Start, 6);
  EXPECT_EQ(Block(t, 2).Count, 4);
}

// ---- line breaks ----

TEST_F(TextElement, BrIsALineBreakOfTwoPositions)
{
  Load(u"<p>a<br>b</p>");
  ASSERT_EQ(Texts().size(), 3u);
  TTextElement& br = Build(1);
  EXPECT_TRUE(br.IsLineBreak());
  EXPECT_EQ(br.Content(), u"\n");
  EXPECT_EQ(br.WhiteSpace(), wsPreLine);
  EXPECT_EQ(br.GetInnerText(), u"\r\n");
  EXPECT_EQ(br.GetRawInnerText(), u"\r\n");
  EXPECT_EQ(br.AbsolutePositionDelta(), 2);
  ASSERT_EQ(br.LineBlocks->Count(), 1);
  const THtLineBlock& B = Block(br, 0);
  EXPECT_TRUE(B.Flags.Has(trfLineBreak));
  EXPECT_FALSE(B.Flags.Has(trfCollapsible));
  EXPECT_FLOAT_EQ(B.LogicalWidth, 1.0f);
  EXPECT_EQ(B.WhiteSpace(), wsPreLine);
  EXPECT_EQ(Build(0).AbsolutePositionDelta(), 1);
}

// ---- inner text ----

TEST_F(TextElement, InnerTextTurnsLineBreaksIntoSpacesUnderNormal)
{
  Load(u"<p>a\r\nb</p><pre>a\nb</pre>");
  EXPECT_EQ(Text(0).GetInnerText(), u"a  b");
  EXPECT_EQ(Text(1).GetInnerText(), u"a\nb");
  EXPECT_EQ(Build(0).GetRawInnerText(), u"a\rb");  // the collapsed blank keeps its first character
}

TEST_F(TextElement, TemplateChildKeepsItsTemplate)
{
  Load(u"<xtemplate>Dear {name}</xtemplate>");
  TTextElement& t = Text();
  EXPECT_EQ(t.Template(), u"Dear {name}");
  t.SetContent(u"Dear Ann");
  EXPECT_EQ(t.Template(), u"Dear Ann");
  EXPECT_EQ(t.GetInnerText(), u"Dear Ann");
}

TEST_F(TextElement, TemplateChildShowsTheHostsValue)
{
  Doc.OnGetParam = [](TElement* E, const String& Param) { return E->IsText() ? u"[" + Param + u"]" : String(); };
  Load(u"<xtemplate>name</xtemplate>");
  TTextElement& t = Build();
  EXPECT_EQ(t.Text, u"[name]");
  EXPECT_EQ(t.Template(), u"name");
  EXPECT_EQ(t.GetInnerText(), u"name");
  EXPECT_EQ(t.VisibleText(), u"[name]");
}

// ---- style ----

TEST_F(TextElement, ContainerIsTheNearestAncestorThatIsNoPlainInline)
{
  Load(u"<p><span><b>a</b></span><span style=\"float:left\"><i>b</i></span></p>");
  const TStyledHTMLNode* p = Doc.FindNode(u"p") ? static_cast<TStyledHTMLNode*>(Doc.FindNode(u"p")) : nullptr;
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Text(0).ContainerNode(), p);
  EXPECT_EQ(Text(1).ContainerNode()->Tag(), u"span");
}

TEST_F(TextElement, TextStyleFollowsTheParentsStyle)
{
  Load(u"<p style=\"letter-spacing:2px;word-spacing:3px;color:#102030;direction:rtl\">a</p>");
  const TTextElement& t = Text();
  EXPECT_EQ(t.Style(), t.StyledParent()->Style());
  EXPECT_FLOAT_EQ(t.TextStyle.LetterSpacing, 2);
  EXPECT_FLOAT_EQ(t.TextStyle.WordSpacing, 3);
  EXPECT_EQ(t.TextStyle.Color, 0xFF102030u);
  EXPECT_TRUE(t.TextStyle.RTL);
  EXPECT_TRUE(t.TextFlags.Has(tfFontChanged));
}

TEST_F(TextElement, MakesNoComputedStyleOfItsOwn)
{
  Load(u"<p>a<br>b</p>");
  for (TTextElement* t : Texts()) EXPECT_EQ(t->BaseStyle(), nullptr);
  EXPECT_EQ(TTextElement().BaseStyle(), nullptr);
}

TEST_F(TextElement, SpacingWidensSpaceRuns)
{
  Load(u"<p style=\"letter-spacing:2px;word-spacing:3px\">a b</p>");
  EXPECT_FLOAT_EQ(Block(Build(), 1).LogicalWidth, 8 + 2 + 3);
}

TEST_F(TextElement, FontIsChosenOnceUnlessRelative)
{
  Load(u"<p>a</p><p style=\"font-size:50%\">b</p>");
  TTextElement& fixed = Text(0);
  EXPECT_TRUE(fixed.ApplyFont(1, false));
  ASSERT_NE(fixed.Font, nullptr);
  EXPECT_FLOAT_EQ(fixed.Font->Height(), 16);
  EXPECT_FALSE(fixed.TextFlags.Has(tfRelativeFont));
  EXPECT_FALSE(fixed.ApplyFont(1, false));

  TTextElement& relative = Text(1);
  relative.ApplyFont(1, false);
  ASSERT_NE(relative.Font, nullptr);
  EXPECT_FLOAT_EQ(relative.Font->Height(), 8);
  EXPECT_TRUE(relative.TextFlags.Has(tfRelativeFont));

  fixed.CanvasChanged();
  EXPECT_EQ(fixed.Font, nullptr);
}

// The lines of a long text share their parent's font instead of resolving its
// family each; a change of the parent's style reaches every line.
TEST_F(TextElement, TextsOfOneParentShareItsFontAndFollowItsChanges)
{
  Load(u"<p>one<br>two<br>three</p><p style=\"font-size:32px\">four</p>");
  Doc.CalcSize(400, 400);
  const std::vector<TTextElement*> texts = Texts();
  ASSERT_EQ(texts.size(), 6u);  // one, br, two, br, three, four
  ASSERT_NE(texts[0]->Font, nullptr);
  for (std::size_t i = 1; i < 5; ++i) EXPECT_EQ(texts[i]->Font, texts[0]->Font) << i;
  ASSERT_NE(texts[5]->Font, nullptr);
  EXPECT_FLOAT_EQ(texts[5]->Font->Height(), 32);

  texts[0]->StyledParent()->AddCSS(u"font-size:24px", false, 0);
  Restyle();
  Doc.CalcSize(400, 400);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(texts[i]->Font->Height(), 24) << i;
  EXPECT_FLOAT_EQ(Block(*texts[4], 0).LogicalWidth, 5 * 12);  // measured with the new font
  EXPECT_FLOAT_EQ(texts[5]->Font->Height(), 32);
}

TEST_F(TextElement, LineHeightIsAtLeastTheFonts)
{
  Load(u"<p>a</p><p style=\"line-height:2\">b</p><p style=\"line-height:10px\">c</p><p style=\"line-height:40px\">d</p>");
  EXPECT_FLOAT_EQ(Text(0).LineHeight(), 16);  // before a font: the font size
  EXPECT_FLOAT_EQ(Build(0).LineHeight(), 16);
  EXPECT_FLOAT_EQ(Build(1).LineHeight(), 32);
  EXPECT_FLOAT_EQ(Build(2).LineHeight(), 16);
  EXPECT_FLOAT_EQ(Build(3).LineHeight(), 40);
}

// ---- text-transform through ICU ----

struct TCaseCase {
  const char16_t* HTML;
  const char16_t* Text;
};

class TextTransform : public TTextLayoutFixture, public ::testing::WithParamInterface<TCaseCase> {};

TEST_P(TextTransform, MapsCaseByTheElementsLanguage)
{
  Load(GetParam().HTML);
  EXPECT_EQ(Build().Text, GetParam().Text);
  EXPECT_EQ(Text().Text.size(), Text().Content().size());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextTransform,
    ::testing::Values(TCaseCase{u"<p style=\"text-transform:uppercase\">istanbul</p>", u"ISTANBUL"},
                      TCaseCase{u"<p lang=\"tr\" style=\"text-transform:uppercase\">istanbul</p>", u"\u0130STANBUL"},
                      TCaseCase{u"<p style=\"text-transform:lowercase\">\u039F\u0394\u039F\u03A3</p>",
                                u"\u03BF\u03B4\u03BF\u03C2"},  // final sigma
                      TCaseCase{u"<p style=\"text-transform:uppercase\">stra\u00DFe</p>", u"STRA\u00DFE"},
                      TCaseCase{u"<p style=\"text-transform:uppercase\">\u00E9t\u00E9 \U00010428</p>",
                                u"\u00C9T\u00C9 \U00010400"},
                      TCaseCase{u"<p style=\"text-transform:capitalize\">one two</p>", u"one two"}));

// ---- measuring and splitting ----

TEST_F(TextElement, TextWidthMeasuresToTheEndWithMinusOne)
{
  Load(u"<p>abcdef</p>");
  TTextElement& t = Build();
  EXPECT_FLOAT_EQ(t.TextWidth(t.Text, 3, -1), 32);
  EXPECT_FLOAT_EQ(t.TextWidth(t.Text, 1, 2), 16);
  EXPECT_FLOAT_EQ(t.TextWidth(t.Text, 1, 0), 0);
  EXPECT_FLOAT_EQ(t.TextWidth(u"", 1, -1), 0);
}

TEST_F(TextElement, SplitBlockCutsAtTheWidthAndLinksTheRest)
{
  Load(u"<p>abcdefghij</p>");
  TTextElement& t = Build();
  THtLineBlock& LB = Block(t, 0);
  THtLineBlock* rest = t.SplitBlock(LB, 30);
  ASSERT_NE(rest, &LB);
  EXPECT_EQ(LB.Count, 3);
  EXPECT_FLOAT_EQ(LB.LogicalWidth, 24);
  EXPECT_EQ(rest->Start, 4);
  EXPECT_EQ(rest->Count, 7);
  EXPECT_FLOAT_EQ(rest->LogicalWidth, 56);
  EXPECT_EQ(LB.NextBlock(), rest);
  EXPECT_EQ(rest->PreviousBlock(), &LB);
  EXPECT_EQ(&Block(t, 1), rest);
  EXPECT_TRUE(rest->Flags.Has(trfText));
}

TEST_F(TextElement, SplitBlockFillsTheWidthUpToTheLastButOneCharacter)
{
  Load(u"<p>abcdefghij</p>");
  TTextElement& t = Build();
  THtLineBlock& LB = Block(t, 0);
  LB.LogicalWidth = 160;  // wider than measured: the first guess falls short
  THtLineBlock* rest = t.SplitBlock(LB, 72);
  EXPECT_EQ(LB.Count, 9);
  EXPECT_EQ(rest->Count, 1);
}

TEST_F(TextElement, SplitBlockLeavesShortBlocksWhole)
{
  Load(u"<p>a bc</p>");
  TTextElement& t = Build();
  EXPECT_EQ(t.SplitBlock(Block(t, 0), 0), &Block(t, 0));  // one character
  THtLineBlock& narrow = Block(t, 2);
  narrow.LogicalWidth = 7.5f;
  EXPECT_EQ(t.SplitBlock(narrow, 4), &narrow);
  narrow.LogicalWidth = 16;
  EXPECT_EQ(t.SplitBlock(narrow, 4), &narrow);  // not even one character fits
  EXPECT_EQ(t.LineBlocks->Count(), 3);
}

TEST_F(TextElement, SplitBlockAtCharKeepsTheWidthsTogether)
{
  Load(u"<p>hyphenation</p>");
  TTextElement& t = Build();
  THtLineBlock& LB = Block(t, 0);
  THtLineBlock* rest = t.SplitBlockAtChar(LB, 6);
  EXPECT_EQ(LB.Count, 6);
  EXPECT_FLOAT_EQ(LB.LogicalWidth, 48);
  EXPECT_EQ(rest->Text(), u"ation");
  EXPECT_FLOAT_EQ(rest->LogicalWidth, 40);
  EXPECT_EQ(t.SplitBlockAtChar(*rest, 0), rest);
  EXPECT_EQ(t.SplitBlockAtChar(*rest, 5), rest);  // nothing would be left behind
  THtLineBlock* last = t.SplitBlockAtChar(*rest, 2);
  EXPECT_EQ(rest->NextBlock(), last);
  EXPECT_EQ(last->Text(), u"ion");
  EXPECT_EQ(t.LineBlocks->IndexOf(last), 2);
}

// ---- text flags over a subtree ----

TEST_F(TextElement, SetTextFlagReachesTheTextsAskedFor)
{
  Load(u"<div><p>a<span>b</span></p><p>c</p></div>");
  TElement& div = *Text(0).Parent()->Parent();
  TElement& span = *Text(1).Parent();
  const auto flagged = [this] {
    String res;
    for (TTextElement* t : Texts()) res += t->TextFlags.Has(tfNearBlock) ? u'1' : u'0';
    return res;
  };
  ASSERT_EQ(Texts().size(), 3u);
  SetTextFlag(Text(1), tfNearBlock, true, false, false);
  EXPECT_EQ(flagged(), u"010");
  SetTextFlag(div, tfNearBlock, false, false, true, &span);
  EXPECT_EQ(flagged(), u"010");  // the walk down stops at span
  SetTextFlag(div, tfNearBlock, true, false, true);
  EXPECT_EQ(flagged(), u"111");
  SetTextFlag(Text(2), tfNearBlock, false, true, false);
  EXPECT_EQ(flagged(), u"110");
  SetTextFlag(span, tfNearBlock, false, true, true, &span);
  EXPECT_EQ(flagged(), u"110");  // stopped at itself: neither up nor down
  SetTextFlag(span, tfNearBlock, false, false, true);
  EXPECT_EQ(flagged(), u"100");
}

// ---- visibility and editing ----

TEST_F(TextElement, VisibilityFollowsTheParentAndHiddenBlocks)
{
  Load(u"<p>a</p>");
  TTextElement& t = Build();
  EXPECT_TRUE(t.Visible());
  Block(t, 0).Flags.Include(trfHidden);
  EXPECT_FALSE(t.Visible());
  Block(t, 0).Flags.Exclude(trfHidden);
  t.StyledParent()->Flags.Exclude(efVisible);
  EXPECT_FALSE(t.Visible());
  EXPECT_TRUE(t.IsLineElement() == t.Visible());
}

TEST_F(TextElement, SetAndPrepareContentKeepsVisibleSpaces)
{
  Load(u"<p>x</p>");
  TTextElement& t = Build();
  t.SetAndPrepareContent(u"  a  b ");
  const String expected{kNbsp, u' ', u'a', kNbsp, u' ', u'b', kNbsp};
  EXPECT_EQ(t.Content(), expected);
  EXPECT_EQ(t.Text, expected);
  EXPECT_FALSE(t.TextFlags.Has(tfTextPrepared));
}

TEST_F(TextElement, SetAndPrepareContentKeepsPreformattedTextAsItIs)
{
  Load(u"<pre>x</pre>");
  TTextElement& t = Build();
  t.SetAndPrepareContent(u"  a  b ");
  EXPECT_EQ(t.Content(), u"  a  b ");
}

TEST_F(TextElement, SetAndPrepareContentTurnsLoneNoBreakSpacesBackIntoSpaces)
{
  Load(u"<p>x</p>");
  TTextElement& t = Build();
  t.SetAndPrepareContent(String{u'a', kNbsp, u'b', u' ', u' ', u' ', u'c'});
  EXPECT_EQ(t.Content(), (String{u'a', u' ', u'b', kNbsp, kNbsp, u' ', u'c'}));
}

}  // namespace
}  // namespace html
