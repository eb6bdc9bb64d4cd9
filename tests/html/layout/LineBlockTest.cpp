/*
 * Tests the runs that text and inline boxes are cut into: their rectangles, their links to each
 * other, their classification and text, and the walks over them for caret and line queries. Build
 * prepares the runs of one text element, counted in document order with a line break counting as
 * one, and Block picks a run out of them. Most tests then set positions, line numbers and links by
 * hand, so that each query is checked without running the line layout. Runs belong to their
 * element's list, and the chain through them is a separate structure that has to be kept right
 * when runs are relinked, removed or freed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Common/xException.h"
#include "html/dom/htElementClasses.h"
#include "html/layout/htFlow.h"
#include "html/layout/htLayoutPool.h"
#include "html/layout/htLineBlock.h"
#include "support/FixedMetricsCanvas.h"
#include "support/TextLayoutFixture.h"

namespace html {
namespace {

using qvx::testing::TTextLayoutFixture;

// Adds access to elements by tag and the making and linking of box runs to the text fixture.
class LineBlock : public TTextLayoutFixture {
protected:
  // The element at the zero-based index among all those with the tag. The path matches elements
  // and not text, which the cast relies on.
  TElement& Element(StringView tag, int index = 0)
  {
    IHtNodeList list = Doc.XPath(String(u"//") + String(tag));
    EXPECT_LT(index, list->Count());
    return *static_cast<TElement*>(list->GetNode(index));
  }

  // A box run of a non-text element, as the flow makes for inline boxes.
  static THtLineBlock& Box(TElement& E) { return E.EnsureLineBlocks().CreateBlock(&E); }

  // Links the runs into one chain, in order.
  static void Chain(std::initializer_list<THtLineBlock*> runs)
  {
    // Setting the next link also sets the link back, so one call for each pair is enough. The
    // outer links of the first and last run are left as they were.
    THtLineBlock* prev = nullptr;
    for (THtLineBlock* run : runs) {
      if (prev) prev->SetNextBlock(run);
      prev = run;
    }
  }
};

// ---- geometry ----

TEST_F(LineBlock, RectOfAHorizontalRun)
{
  Load(u"<p>ab</p>");
  THtLineBlock& B = Block(Build(), 0);
  B.Left = 3;
  B.Top = 5;
  B.LogicalHeight = 16;
  B.Ascent = 12.8f;
  // The width comes from the text, two characters of 8 px, so the right edge is 3 + 16 = 19. The
  // descent is what the ascent leaves of the height: 16 - 12.8 = 3.2.
  EXPECT_EQ(B.R(), (TRectF{3, 5, 19, 21}));
  EXPECT_EQ(B.LogicalR(), B.R());
  EXPECT_FLOAT_EQ(B.X(), 3);
  EXPECT_FLOAT_EQ(B.YSize(), 16);
  EXPECT_NEAR(B.Descent(), 3.2f, 1e-5);
}

TEST_F(LineBlock, RealRectIsInDocumentCoordinates)
{
  Load(u"<div style=\"margin-left:30px;padding-top:7px\">ab</div>");
  TTextElement& t = Build();
  TElement& div = *t.Parent();
  div.CalcFixedMetrics();
  // The outer rectangle includes the margin. The content therefore starts at x = 30 and y = 100 +
  // 7, and the run's own 3 and 5 come on top, giving 33 and 112.
  div.OuterRect = {0, 100, 200, 150};
  div.CalcRects();
  THtLineBlock& B = Block(t, 0);
  B.Left = 3;
  B.Top = 5;
  B.LogicalHeight = 16;
  EXPECT_EQ(B.RealRect(), (TRectF{33, 112, 49, 128}));
}

TEST_F(LineBlock, VerticalRunsSwapThePhysicalAxes)
{
  Load(u"<p>ab</p>");
  TTextElement& t = Build();
  // The direction is read from the run's element, so setting the flag there turns runs that are
  // already built. Left, Top and the logical sizes keep their values; X now reads Top, Y reads
  // Left, and XSize reads the logical height.
  t.Flags.Include(efVertical);
  THtLineBlock& B = Block(t, 0);
  B.Left = 3;
  B.Top = 5;
  B.LogicalHeight = 20;
  EXPECT_FLOAT_EQ(B.X(), 5);
  EXPECT_FLOAT_EQ(B.Y(), 3);
  EXPECT_FLOAT_EQ(B.XSize(), 20);
  EXPECT_FLOAT_EQ(B.YSize(), 16);
  EXPECT_EQ(B.R(), (TRectF{5, 3, 25, 19}));
  // The setters go through the same swap: X is stored in Top and YSize in LogicalWidth.
  B.SetX(7);
  B.SetYSize(30);
  EXPECT_FLOAT_EQ(B.Top, 7);
  EXPECT_FLOAT_EQ(B.LogicalWidth, 30);
}

// ---- the chain ----

TEST_F(LineBlock, LinkingARunToItselfFails)
{
  Load(u"<p>a</p>");
  THtLineBlock& B = Block(Build(), 0);
  // A run linked to itself would make a walk along the chain endless, so both directions refuse
  // it.
  EXPECT_THROW(B.SetNextBlock(&B), qvx::EAssertionFailed);
  EXPECT_THROW(B.SetPreviousBlock(&B), qvx::EAssertionFailed);
}

TEST_F(LineBlock, RelinkingDropsTheFormerNeighboursLinkBack)
{
  Load(u"<p>a b</p>");
  TTextElement& t = Build();
  THtLineBlock &a = Block(t, 0), &s = Block(t, 1), &b = Block(t, 2);
  a.SetNextBlock(&s);
  EXPECT_EQ(s.PreviousBlock(), &a);
  // Linking a to b takes a away from s, and s must not go on pointing back at a run that no longer
  // leads to it.
  a.SetNextBlock(&b);
  EXPECT_EQ(s.PreviousBlock(), nullptr);
  EXPECT_EQ(b.PreviousBlock(), &a);
  // Linking from the other side sets b's next link too, and leaves the link between a and b alone.
  s.SetPreviousBlock(&b);
  EXPECT_EQ(b.NextBlock(), &s);
  EXPECT_EQ(a.NextBlock(), &b);
}

TEST_F(LineBlock, RemovingARunLinksItsNeighbours)
{
  Load(u"<p>a b</p>");
  TTextElement& t = Build();
  THtLineBlock &a = Block(t, 0), &s = Block(t, 1), &b = Block(t, 2);
  Chain({&a, &s, &b});
  // The removed run loses both its links but stays in its element's list; just the chain closes
  // over the gap.
  s.RemoveFromFlow();
  EXPECT_EQ(a.NextBlock(), &b);
  EXPECT_EQ(b.PreviousBlock(), &a);
  EXPECT_EQ(s.NextBlock(), nullptr);
  EXPECT_EQ(s.PreviousBlock(), nullptr);
}

TEST_F(LineBlock, FreeingARunUnlinksIt)
{
  Load(u"<p>a b</p>");
  TTextElement& t = Build();
  THtLineBlock &a = Block(t, 0), &s = Block(t, 1), &b = Block(t, 2);
  Chain({&a, &s, &b});
  // Truncating frees the runs from the end, here b and then s. Each must clear its neighbour's
  // link, or the chain would lead to a freed run; b must not be used after this.
  t.LineBlocks->Truncate(2);
  EXPECT_EQ(s.NextBlock(), nullptr);
  t.LineBlocks->Truncate(1);
  EXPECT_EQ(a.NextBlock(), nullptr);
}

// The runs live in shared slabs: making more runs, inserting among them and
// freeing some never moves a run the flow links to, and a new run takes a
// freed run's place.
TEST_F(LineBlock, RunsStayInPlaceWhileTheListChanges)
{
  Load(u"<p>a b</p>");
  TTextElement& t = Build();
  THtLineBlocks& list = *t.LineBlocks;
  list.Reserve(list.Count() + 3);
  std::vector<THtLineBlock*> made;
  for (int i = 0; i < 100; ++i) made.push_back(&list.CreateBlock(&t));
  THtLineBlock& inserted = list.CreateBlockAfter(*made[0], &t);
  // The three runs of the text, the hundred made here and the inserted one. Insertion shifts the
  // indexes but not the addresses: made[0] stays at 3, the new run takes 4, and made[i] moves to 4
  // + i.
  ASSERT_EQ(list.Count(), 3 + 101);
  EXPECT_EQ(&list.GetBlock(3), made[0]);
  EXPECT_EQ(&list.GetBlock(4), &inserted);
  for (int i = 1; i < 100; ++i) EXPECT_EQ(&list.GetBlock(4 + i), made[static_cast<std::size_t>(i)]);
  made[98]->SetNextBlock(made[99]);
  list.Truncate(list.Count() - 1);
  EXPECT_EQ(made[98]->NextBlock(), nullptr);
  // The run takes over the address of the freed made[99], but has to start afresh, without its
  // predecessor's links.
  THtLineBlock& again = list.CreateBlock(&t);
  EXPECT_EQ(&again, made[99]);
  EXPECT_EQ(again.NextBlock(), nullptr);
  EXPECT_EQ(again.E, &t);
}

TEST_F(LineBlock, GetLineBlockFindsTheFirstRunOfALine)
{
  Load(u"<p>a b c</p>");
  TTextElement& t = Build();
  // "a b c" gives five runs, as each space is a run of its own. The second line therefore starts
  // with a space, run 3, and that is the run found for it.
  for (int i = 0; i < 5; ++i) Block(t, i).Line = i < 3 ? 0 : 1;
  EXPECT_EQ(t.LineBlocks->GetLineBlock(0), &Block(t, 0));
  EXPECT_EQ(t.LineBlocks->GetLineBlock(1), &Block(t, 3));
  EXPECT_EQ(t.LineBlocks->GetLineBlock(2), nullptr);
}

// ---- classification ----

struct TFirstCharCase {
  const char16_t* Text;
  bool Letters;
  bool Numbers;
};

// Each text is a single run, classified by its first character alone.
class LineBlockFirstChar : public TTextLayoutFixture, public ::testing::WithParamInterface<TFirstCharCase> {};

TEST_P(LineBlockFirstChar, LetterAndDigitTests)
{
  Load(String(u"<p>") + GetParam().Text + u"</p>");
  const THtLineBlock& B = Block(Build(), 0);
  EXPECT_EQ(B.IsLetters(), GetParam().Letters);
  EXPECT_EQ(B.IsNumbers(), GetParam().Numbers);
}

// Letters of any script count, also one stored as a surrogate pair, while of the digits tested
// just the ASCII ones do. An opening parenthesis is neither, even with a letter after it.
INSTANTIATE_TEST_SUITE_P(Cases, LineBlockFirstChar,
                         ::testing::Values(TFirstCharCase{u"word", true, false},
                                           TFirstCharCase{u"\u00E9t\u00E9", true, false},
                                           TFirstCharCase{u"\u05E9\u05DC\u05D5\u05DD", true, false},
                                           TFirstCharCase{u"\u65E5", true, false},
                                           TFirstCharCase{u"\U0001D400x", true, false},  // a letter beyond the BMP
                                           TFirstCharCase{u"42", false, true},
                                           TFirstCharCase{u"\u0663", false, false},  // Arabic-Indic three
                                           TFirstCharCase{u"(a)", false, false}));

TEST_F(LineBlock, NoLetterBeforeTheFirstCharacter)
{
  Load(u"<p>a</p>");
  THtLineBlock& B = Block(Build(), 0);
  // Positions in the source count from 1, so a start of 0 has no character to look at and both
  // tests must answer false.
  B.Start = 0;
  EXPECT_FALSE(B.IsLetters());
  EXPECT_FALSE(B.IsNumbers());
}

// A box run gets its flags from its element's display, float and position when it is created. The
// plain inline span ends up with none.
TEST_F(LineBlock, FlagsOfBoxesComeFromTheirElements)
{
  Load(u"<div>a</div><div style=\"float:left\">b</div><span style=\"position:absolute\">c</span><span>d</span>"
       u"<span style=\"float:right\">e</span>");
  EXPECT_EQ(Box(Element(u"div", 0)).Flags, (THtTextRunFlags{trfBlock}));
  EXPECT_EQ(Box(Element(u"div", 1)).Flags, (THtTextRunFlags{trfBlock, trfOutofFlow}));
  // Positioned and floated boxes are blockified by style application.
  EXPECT_EQ(Box(Element(u"span", 0)).Flags, (THtTextRunFlags{trfBlock, trfOutofFlow}));
  EXPECT_EQ(Box(Element(u"span", 1)).Flags, THtTextRunFlags{});
  EXPECT_EQ(Box(Element(u"span", 2)).Flags, (THtTextRunFlags{trfBlock, trfOutofFlow}));
  EXPECT_FALSE(Box(Element(u"div", 1)).InFlow());
  EXPECT_TRUE(Box(Element(u"div", 0)).InFlow());
}

TEST_F(LineBlock, WhiteSpaceOfARun)
{
  Load(u"<p style=\"white-space:pre-wrap\">a<br><span>b</span><span style=\"display:inline-block\">c</span>"
       u"<div>d</div></p>");
  EXPECT_EQ(Block(Build(0), 0).WhiteSpace(), wsPreWrap);
  // A line break reports pre-line even inside a pre-wrap paragraph.
  EXPECT_EQ(Block(Build(1), 0).WhiteSpace(), wsPreLine);
  EXPECT_EQ(Box(Element(u"span", 0)).WhiteSpace(), wsPreWrap);
  EXPECT_EQ(Box(Element(u"span", 1)).WhiteSpace(), wsPreWrap);
  THtLineBlock& block = Box(Element(u"div"));
  EXPECT_EQ(block.WhiteSpace(), wsNowrap);
  // The flag alone does not allow a break: the nowrap reported for a block box overrules it.
  block.Flags.Include(trfBreakBefore);
  EXPECT_FALSE(block.CanBreakBefore());
}

TEST_F(LineBlock, VisibleLengthCountsShownCharacters)
{
  Load(u"<p>ab  c</p>");
  TTextElement& t = Build();
  EXPECT_EQ(Block(t, 0).VisibleLength(), 2);
  Block(t, 0).Flags.Include(trfHidden);
  EXPECT_EQ(Block(t, 0).VisibleLength(), 0);
  // The last position is counted in the source, so hiding the run does not change it. Both spaces
  // count as well, which puts "c" at 5.
  EXPECT_EQ(Block(t, 0).LastChar(), 2);
  EXPECT_EQ(Block(t, 2).LastChar(), 5);
}

// ---- text ----

TEST_F(LineBlock, TextIsTheSourceAndDisplayTextThePreparedText)
{
  Load(u"<p style=\"text-transform:uppercase\">ab cd</p><p>one</p><p>x<br>y</p>");
  TTextElement& t = Build(0);
  EXPECT_EQ(Block(t, 2).Text(), u"cd");
  EXPECT_EQ(Block(t, 2).DisplayText(), u"CD");
  TTextElement& whole = Build(1);
  EXPECT_EQ(Block(whole, 0).DisplayText(), u"one");
  // The line break is the fourth text element, after "ab cd", "one" and "x"; it has a run, but
  // nothing to display.
  TTextElement& br = Build(3);
  EXPECT_EQ(Block(br, 0).DisplayText(), u"");
}

// ---- navigation ----

// An inline-block whose own flow holds the given chain.
class TFlowOwnerStub : public TElement {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TFlowOwnerStub>; }

  // Gives the element a flow of its own around runs that are already linked. Both ends have to be
  // set, as walks come in from either side. The runs stay in the list of their text element.
  void HoldChain(THtLineBlock& First, THtLineBlock& Last)
  {
    SelfFlow = std::make_unique<TFlow>(*this);
    SelfFlow->FirstBlock = &First;
    SelfFlow->LastBlock = &Last;
  }
};

// A replaced inline element (an image): a caret can stand before it.
class TReplacedStub : public TElement {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TReplacedStub>; }
  // Being a line element makes the image's run a place for the caret, one character long, although
  // it has no text.
  bool IsReplacedElement() const override { return true; }
  bool IsLineElement() const override { return true; }
};

// <p>a [inline-block: x y] b [image] <br> c</p>: the runs of p's flow and of
// the inline-block's flow, with lines set as the line layout would.
class LineBlockNavigation : public LineBlock {
protected:
  void SetUp() override
  {
    // The classes must be registered before the markup is loaded, so that the parser creates the
    // stubs; the cast to TFlowOwnerStub below depends on it.
    TElementClasses::Global().RegisterElementClass(u"xflowbox", &CreateNodeOf<TFlowOwnerStub>);
    TElementClasses::Global().RegisterElementClass(u"ximage", &CreateNodeOf<TReplacedStub>);
    Load(u"<p>a<xflowbox style=\"display:inline-block\">x y</xflowbox>b<ximage></ximage><br>c</p>");
    a = &Block(Build(0), 0);
    inner = &Build(1);
    b = &Block(Build(2), 0);
    br = &Block(Build(3), 0);
    c = &Block(Build(4), 0);
    auto& owner = static_cast<TFlowOwnerStub&>(Element(u"xflowbox"));
    box = &Box(owner);
    image = &Box(Element(u"ximage"));
    // The outer chain passes over the inline-block's content: b follows the box directly. The
    // inner runs form a second chain, reached through the box's own flow.
    Chain({a, box, b, image, br, c});
    x = &Block(*inner, 0);
    y = &Block(*inner, 2);
    Chain({x, &Block(*inner, 1), y});
    owner.HoldChain(*x, *y);
    c->Line = 1;
  }

  THtLineBlock *a = nullptr, *box = nullptr, *b = nullptr, *image = nullptr, *br = nullptr, *c = nullptr;
  THtLineBlock *x = nullptr, *y = nullptr;
  TTextElement* inner = nullptr;
};

// Checks what the other navigation tests build on: the inline-block, not the paragraph, contains
// the inner text, and SameBlock tells the two flows apart.
TEST_F(LineBlockNavigation, ContainersAreSetAsTheLineLayoutNeedsThem)
{
  EXPECT_EQ(inner->ContainerNode(), &Element(u"xflowbox"));
  EXPECT_EQ(a->E->ContainerNode(), &Element(u"p"));
  EXPECT_TRUE(a->SameBlock(*b));
  EXPECT_FALSE(a->SameBlock(Block(*inner, 0)));
}

// Going forward the box comes first, then its content. At the end of the inner chain the walk
// climbs to the run after the box.
TEST_F(LineBlockNavigation, NextEntersANestedFlowAndLeavesItAfterTheBox)
{
  EXPECT_EQ(a->Next(), box);
  EXPECT_EQ(box->Next(), x);
  EXPECT_EQ(y->Next(), b);
  EXPECT_EQ(c->Next(), nullptr);
}

// Going backward the box itself is passed over: from b the walk enters at y, and from x it leaves
// straight to a. Last gives the final inner run for a box with a flow, and the run itself for
// plain text.
TEST_F(LineBlockNavigation, PreviousEntersANestedFlowFromItsEnd)
{
  EXPECT_EQ(b->Previous(), y);
  EXPECT_EQ(x->Previous(), a);
  EXPECT_EQ(a->Previous(), nullptr);
  EXPECT_EQ(box->Last(), y);
  EXPECT_EQ(a->Last(), a);
}

TEST_F(LineBlockNavigation, NextVisibleSkipsHiddenAndEmptyRunsAndStopsAtALineBreak)
{
  EXPECT_EQ(a->NextVisible(), x);  // the box itself is no place for a caret
  b->Flags.Include(trfHidden);
  EXPECT_EQ(y->NextVisible(), image);
  // The flag is taken back so that the zero count alone has to make the run invisible.
  b->Flags.Exclude(trfHidden);
  b->Count = 0;
  EXPECT_EQ(y->NextVisible(), image);
  EXPECT_EQ(image->NextVisible(), br);
  EXPECT_EQ(br->NextVisible(), c);
  EXPECT_EQ(c->PreviousVisible(), br);
  EXPECT_EQ(x->PreviousVisible(), a);
}

TEST_F(LineBlockNavigation, NextVisibleSkipsOtherElementsFloats)
{
  Element(u"ximage").AddCSS(u"float:left", false, 0);
  Restyle();
  // The run copied its flags when it was made, so after restyling they have to be refreshed before
  // the image counts as a float.
  image->UpdateFlags();
  EXPECT_EQ(b->NextVisible(), br);
}

TEST_F(LineBlockNavigation, LineEndOfALineEndingInAnImageIsItsLineBreak)
{
  EXPECT_EQ(a->LineEnd(), br);
  // With the image hidden the line ends in text, and then its end is that text and not the break.
  image->Flags.Include(trfHidden);
  EXPECT_EQ(a->LineEnd(), b);
  EXPECT_EQ(b->LineStart(), a);
  EXPECT_EQ(y->LineStart(), a);
  EXPECT_EQ(c->LineStart(), c);
  EXPECT_EQ(c->LineEnd(), c);
  EXPECT_EQ(c->WrappedLineStart(), c);
  // LineStart climbs out of the inline-block to a, whereas WrappedLineStart stays within the run's
  // own flow and stops at x.
  EXPECT_EQ(y->WrappedLineStart(), x);
  EXPECT_EQ(b->WrappedLineStart(), b);  // the run before lies in the inline-block's flow
}

TEST_F(LineBlockNavigation, RunsInsideAnInlineBlockShareTheLineOfItsBox)
{
  y->Line = 1;  // the inline-block's own second line
  EXPECT_TRUE(x->SameLine(*a));
  EXPECT_TRUE(a->SameLine(*y));
  EXPECT_FALSE(x->SameLine(*c));
  EXPECT_FALSE(x->SameLine(*y));
  EXPECT_TRUE(a->SameLine(*b));
  EXPECT_FALSE(a->SameLine(*c));
}

TEST_F(LineBlockNavigation, FullLineTextJoinsTheLineAcrossNestedFlows)
{
  // The letters of both flows are joined in reading order. The image adds nothing, and the break
  // adds a newline although its display text is empty.
  EXPECT_EQ(b->FullLineText(), u"ax yb\n");  // up to the line break after the image
  EXPECT_EQ(c->FullLineText(), u"c");
}

TEST_F(LineBlockNavigation, AnImageCountsAsOneCharacter)
{
  EXPECT_EQ(image->VisibleLength(), 1);
  EXPECT_TRUE(image->IsLineElement());
  // The inline-block's box is no line element: the caret goes into its content instead.
  EXPECT_FALSE(box->IsLineElement());
}

TEST_F(LineBlockNavigation, NearesttoFindsTheElementsRunUnderX)
{
  THtLineBlock& space = Block(*inner, 1);
  x->Left = 0;
  space.Left = 8;
  y->Left = 16;
  // The position is given in document coordinates, hence the element's real left edge is added.
  // The runs are 8 px wide, so 12 falls in the space (8 to 16) and 20 in y. Positions outside give
  // the first or last run, whichever run of the element is asked.
  const float left = inner->GetRealLeft();
  EXPECT_EQ(y->Nearestto(left - 5), x);
  EXPECT_EQ(y->Nearestto(left + 12), &space);
  EXPECT_EQ(x->Nearestto(left + 20), y);
  EXPECT_EQ(x->Nearestto(left + 100), y);
}

// The div stands between x and the inline-block and is the container of x, so x does not take part
// in the outer line, in contrast to text placed directly in an inline-block.
TEST_F(LineBlock, ABlockInsideAnInlineBlockIsNotOnTheOuterLine)
{
  Load(u"<p>a<span style=\"display:inline-block\"><div>x</div></span></p>");
  THtLineBlock& a = Block(Build(0), 0);
  THtLineBlock& x = Block(Build(1), 0);
  EXPECT_FALSE(x.SameLine(a));
  EXPECT_FALSE(a.SameLine(x));
}

// A document's line-block lists, their slabs and vectors take their memory
// from the document's pool, and every block goes back when the document goes.
TEST(LineBlockPool, ADocumentsListsLiveInItsPoolAndGoBackWithIt)
{
  auto Doc = std::make_unique<THtDocument>(&qvx::testing::TFixedMetricsCanvas::Class(), true);
  Doc->Parse(u"<p>a b</p><p>c <b>d</b> e</p>", heUTF16, 0);
  // A share of the pool is kept so that it can still be asked for its count once the document is
  // gone.
  const std::shared_ptr<THtLayoutPool> Pool = Doc->LineBlockPool;
  IHtNodeList Texts = Doc->XPath(u"//text()");
  // The texts are "a b", "c ", "d" and " e", so at least twelve blocks must be out below.
  ASSERT_EQ(Texts->Count(), 4);
  for (int i = 0; i < Texts->Count(); ++i) static_cast<TTextElement*>(Texts->GetNode(i))->BuildLineBlocks(nullptr);
  // Each list: itself, its vector of runs and a slab.
  EXPECT_GE(Pool->Outstanding(), 3u * 4);
  Doc.reset();
  EXPECT_EQ(Pool->Outstanding(), 0u);
}

}  // namespace
}  // namespace html
