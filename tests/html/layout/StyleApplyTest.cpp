#include <gtest/gtest.h>

#include "Common/xUnicode.h"
#include "html/base/htAnimation.h"
#include "html/layout/htDocument.h"
#include "support/FixedMetricsCanvas.h"

namespace html {
namespace {

using qvx::testing::TFixedMetricsCanvas;

// A document whose cascade over the whole tree is the element cascade.
class TStyledDocument : public THtDocument {
public:
  TStyledDocument() : THtDocument(&TFixedMetricsCanvas::Class(), false) {}

  bool CalcStyle(TCSSStyleSheet& AStyles) override
  {
    InCalculation = true;
    const bool changed = TElement::CalcStyle(AStyles);
    InCalculation = false;
    return changed;
  }

  bool AddAnimation(std::unique_ptr<TAbstractAnimation> Item) override
  {
    Animations.push_back(std::move(Item));
    return true;
  }
  void AddRunningElement(TElement* E) override { RunningElements.push_back(E); }

  std::vector<std::unique_ptr<TAbstractAnimation>> Animations;
  std::vector<TElement*> RunningElements;
};

// A document parsed from HTML with an author sheet and styled.
class StyleApply : public ::testing::Test {
protected:
  void Load(StringView html, StringView css = {})
  {
    Document.Styles.Parse(css);
    Document.Parse(html, heUTF16, 0);
  }

  // The cascade from the root with every style marked stale.
  bool Restyle()
  {
    Document.Flags.Exclude(efStyleCalculated);
    return Document.CalcStyle(Document.Styles);
  }

  TElement& ById(StringView id)
  {
    THtNode* node = Document.FindNodebyAttr(u"", u"id", id);
    EXPECT_NE(node, nullptr) << qvx::StringToUtf8(id);
    return *static_cast<TElement*>(node);
  }

  static const TBaseElementStyle& StyleOf(const TElement& e) { return *e.Style(); }

  // The text the ::before element of the element shows; empty without one.
  static String BeforeText(const TElement& e)
  {
    if (!e.Before || e.Before->Count() != 1) return {};
    return e.Before->GetNode(0)->Content();
  }

  TStyledDocument Document;
};

// ---------------------------------------------------------------- stacking and opacity

TEST_F(StyleApply, ZIndexIsTripledAndAddsANonStackingContainer)
{
  Load(u"<div id=ctx style=\"position:relative;z-index:2\"></div>"
       u"<div id=fl style=\"float:left\"><div id=in style=\"position:relative;z-index:2\"></div></div>"
       u"<div id=neg style=\"position:relative;z-index:-200000\"></div>"
       u"<div id=plain></div>");
  EXPECT_EQ(StyleOf(ById(u"ctx")).ZIndex, 6);
  EXPECT_TRUE(ById(u"ctx").Flags.Has(efStackingContext));
  // A float without z-index paints above the flow but opens no stacking context.
  EXPECT_EQ(StyleOf(ById(u"fl")).ZIndex, 1);
  EXPECT_FALSE(ById(u"fl").Flags.Has(efStackingContext));
  EXPECT_EQ(StyleOf(ById(u"in")).ZIndex, 6 + 1);
  EXPECT_EQ(StyleOf(ById(u"neg")).ZIndex, -300000);
  EXPECT_EQ(StyleOf(ById(u"plain")).ZIndex, 0);
  // The layers land in the nearest stacking context, the body, sorted and unique.
  ASSERT_TRUE(Document.BodyElement->Flags.Has(efStackingContext));
  EXPECT_EQ(Document.BodyElement->ZIndexes, (std::vector<std::int32_t>{-300000, 0, 1, 6, 7}));
  EXPECT_EQ(StyleOf(Document).ZIndex, 0);
}

TEST_F(StyleApply, NestedOpacityMultiplies)
{
  Load(u"<div style=\"opacity:0.5\"><div id=inner style=\"opacity:0.5\"><p id=p>x</p></div></div>");
  EXPECT_FLOAT_EQ(StyleOf(ById(u"inner")).CalculatedOpacity, 0.25f);
  EXPECT_FLOAT_EQ(StyleOf(ById(u"p")).CalculatedOpacity, 0.25f);
  EXPECT_TRUE(ById(u"inner").Flags.Has(efStackingContext));
}

TEST_F(StyleApply, DocumentOpacityIsTheRootsOpacity)
{
  Document.Opacity = 0.5f;
  Load(u"<p id=p>x</p>");
  EXPECT_FLOAT_EQ(StyleOf(ById(u"p")).CalculatedOpacity, 0.5f);
}

// ---------------------------------------------------------------- display fix-ups

TEST_F(StyleApply, TableCellDisplayOutsideATableCellIsAnInlineBlock)
{
  Load(u"<div id=d>x</div><table><tr><td id=td>y</td></tr></table>", u"div{display:table-cell}");
  EXPECT_EQ(StyleOf(ById(u"d")).FDisplay, dsInlineBlock);
  EXPECT_TRUE(ById(u"d").Flags.Has(efTableCell));
  EXPECT_EQ(StyleOf(ById(u"td")).FDisplay, dsTableCell);
  EXPECT_FALSE(ById(u"td").Flags.Has(efTableCell));
}

TEST_F(StyleApply, FloatsAndAbsoluteBoxesAreBlocks)
{
  Load(u"<span id=fs style=\"float:left\">a</span>"
       u"<em id=abs style=\"position:absolute\">b</em>"
       u"<ul><li id=fli style=\"float:right\">c</li></ul>"
       u"<span id=stay>d</span>");
  EXPECT_EQ(StyleOf(ById(u"fs")).FDisplay, dsBlock);
  EXPECT_EQ(StyleOf(ById(u"abs")).FDisplay, dsBlock);
  EXPECT_EQ(StyleOf(ById(u"fli")).FDisplay, dsBlock);
  EXPECT_EQ(StyleOf(ById(u"stay")).FDisplay, dsInline);
}

TEST_F(StyleApply, ScriptAndStyleElementsAreNotDisplayed)
{
  Load(u"<style>p{color:red}</style><script>var a;</script><p>x</p>");
  THtNode* style = Document.FindNode(u"style");
  THtNode* script = Document.FindNode(u"script");
  ASSERT_NE(style, nullptr);
  ASSERT_NE(script, nullptr);
  EXPECT_EQ(static_cast<TElement*>(style)->Style()->FDisplay, dsNone);
  EXPECT_EQ(static_cast<TElement*>(script)->Style()->FDisplay, dsNone);
}

TEST_F(StyleApply, InlineBoxesOfFlexContainersAndLooseRowGroups)
{
  Load(u"<div style=\"display:flex\"><span id=item>a</span></div>"
       u"<div><span style=\"display:table-row-group\" id=group>b</span></div>");
  EXPECT_EQ(StyleOf(ById(u"item")).FDisplay, dsInlineBlock);
  EXPECT_EQ(StyleOf(ById(u"group")).FDisplay, dsBlock);
}

TEST_F(StyleApply, TheDraggedElementIsRelativeAndOnTop)
{
  Load(u"<div id=d>x</div>");
  TElement& d = ById(u"d");
  d.Flags.Include(efDrag);
  Document.DragElement = &d;
  Restyle();
  EXPECT_EQ(StyleOf(d).FPosition, epRelative);
  EXPECT_EQ(StyleOf(d).ZIndex, 1000);
}

TEST_F(StyleApply, PagedOutputHasNoLayersAndCollectsRunningElements)
{
  Document.Paged = true;
  Load(u"<div id=r style=\"position:running\">head</div><div id=z style=\"position:relative;z-index:3\"></div>");
  EXPECT_EQ(StyleOf(ById(u"z")).ZIndex, 0);
  EXPECT_EQ(Document.RunningElements, std::vector<TElement*>{&ById(u"r")});
  EXPECT_TRUE(ById(u"r").Flags.Has(efVisible));
}

TEST_F(StyleApply, RunningElementsAreNotShownOnScreen)
{
  Load(u"<div id=r style=\"position:running\">head</div>");
  EXPECT_FALSE(ById(u"r").Flags.Has(efVisible));
  EXPECT_TRUE(Document.RunningElements.empty());
}

// ---------------------------------------------------------------- state flags

TEST_F(StyleApply, VisibilityFollowsDisplayVisibilityAndTheParent)
{
  Load(u"<div style=\"visibility:hidden\"><p id=hidden>x</p></div>"
       u"<div style=\"display:none\"><p id=none>y</p></div><p id=shown>z</p>");
  EXPECT_FALSE(ById(u"hidden").Flags.Has(efVisible));
  EXPECT_FALSE(ById(u"none").Flags.Has(efVisible));
  EXPECT_TRUE(ById(u"shown").Flags.Has(efVisible));
}

TEST_F(StyleApply, OutOfFlowDescendantsMarkTheirAncestors)
{
  Load(u"<div id=outer><div id=mid><span style=\"position:absolute\">a</span></div></div>"
       u"<div id=other><span>b</span></div>"
       u"<div id=fb style=\"overflow:hidden\"><p><span style=\"float:right\">c</span></p></div>");
  EXPECT_TRUE(ById(u"mid").Flags.Has(efHasOutOfFlowElements));
  EXPECT_TRUE(ById(u"outer").Flags.Has(efHasOutOfFlowElements));
  EXPECT_TRUE(Document.Flags.Has(efHasOutOfFlowElements));
  EXPECT_FALSE(ById(u"other").Flags.Has(efHasOutOfFlowElements));
  // Floats are kept by the box that starts their formatting context.
  EXPECT_TRUE(ById(u"fb").Flags.Has(efHasFloatElements));
  EXPECT_FALSE(Document.BodyElement->Flags.Has(efHasFloatElements));
}

TEST_F(StyleApply, BackgroundAndBorderFlags)
{
  Load(u"<div id=bg style=\"background-color:red\"></div><div id=bd style=\"border:1px solid\"></div>"
       u"<div id=pb style=\"page-break-after:always\"></div><div id=no></div>");
  EXPECT_TRUE(ById(u"bg").Flags.Has(efHasBackground));
  EXPECT_TRUE(ById(u"bd").Flags.Has(efHasBorder));
  EXPECT_TRUE(ById(u"pb").Flags.Has(efHasBorder));
  EXPECT_FALSE(ById(u"no").Flags.Has(efHasBackground));
  EXPECT_FALSE(ById(u"no").Flags.Has(efHasBorder));
}

TEST_F(StyleApply, LinksWithAnAddressMatchLink)
{
  Load(u"<a id=h href=\"x.html\">a</a><a id=n>b</a>", u"a:link{color:#ff0000}");
  EXPECT_EQ(StyleOf(ById(u"h")).TextColor(), 0xFFFF0000u);
  EXPECT_NE(StyleOf(ById(u"n")).TextColor(), 0xFFFF0000u);
}

TEST_F(StyleApply, AnOnlyChildHasEveryStructuralPseudoClass)
{
  Load(u"<div><span id=s>x</span></div>");
  const TCSSPseudoClasses structural{pcFirstChild, pcLastChild, pcOnlyChild,
                                     pcFirstOfType, pcLastOfType, pcOnlyOfType};
  EXPECT_TRUE(ById(u"s").CSSElement().CurrentPC().Contains(structural));
}

TEST_F(StyleApply, UpdateStyleRestylesOneElementAfterAHoverChange)
{
  Load(u"<p><a id=a href=\"x\">t</a></p>", u"a:hover{color:#00ff00}");
  TElement& link = ById(u"a");
  ASSERT_NE(StyleOf(link).TextColor(), 0xFF00FF00u);
  link.Style()->ApplyPseudoClass(pcHover, true);
  link.UpdateStyle();
  EXPECT_EQ(StyleOf(link).TextColor(), 0xFF00FF00u);
}

TEST_F(StyleApply, AnswersWhetherAStyleChanged)
{
  Load(u"<div id=d class=a></div>", u"div{margin:0} .b{width:10px}");
  EXPECT_FALSE(Restyle());
  ById(u"d").SetAttribute(u"class", u"b");
  EXPECT_TRUE(Restyle());
  EXPECT_TRUE(Document.NeedRecalc);
}

TEST_F(StyleApply, ARestyleKeepsNoCopyOfTheDeclarationsItComparedWith)
{
  // The saved values serve the comparison only: a large document would keep
  // them for every element.
  Load(u"<div id=d class=a>x<p id=p>y</p></div>", u"div{margin:0;color:red} p{width:10px}");
  ById(u"d").SetAttribute(u"class", u"b");
  Restyle();
  for (StringView id : {u"d", u"p"}) EXPECT_EQ(StyleOf(ById(id)).FLastProps.capacity(), 0u) << qvx::StringToUtf8(id);
}

TEST_F(StyleApply, ADisplayChangeAsksForAFullRecalculation)
{
  Load(u"<div id=d class=a>x</div>", u".b{display:none}");
  Document.NeedFullRecalc = false;
  ById(u"d").SetAttribute(u"class", u"b");
  Restyle();
  EXPECT_TRUE(Document.NeedFullRecalc);
}

// ---------------------------------------------------------------- generated content

TEST_F(StyleApply, BeforeContentWithAnAttribute)
{
  Load(u"<p><a id=l href=\"http://x.example/\">link</a><a id=plain>none</a></p>",
       u"a[href]::before{content:\"[\" attr(href) \"]\"}");
  TElement& link = ById(u"l");
  ASSERT_NE(link.Before, nullptr);
  EXPECT_EQ(link.After, nullptr);
  EXPECT_EQ(link.Before->Parent(), &link);
  EXPECT_EQ(link.Count(), 1) << "the pseudo element is no child";
  EXPECT_EQ(BeforeText(link), u"[http://x.example/]");
  EXPECT_TRUE(link.Before->Flags.Has(efVisible));
  EXPECT_EQ(ById(u"plain").Before, nullptr);
}

TEST_F(StyleApply, RemovingTheRuleFreesThePseudoElement)
{
  Load(u"<a id=l href=\"x\">link</a>", u"a::before{content:\"*\"}");
  ASSERT_NE(ById(u"l").Before, nullptr);
  Document.Styles.Clear();
  Document.NeedRecalc = false;
  Restyle();
  EXPECT_EQ(ById(u"l").Before, nullptr);
  EXPECT_TRUE(Document.NeedRecalc);
}

TEST_F(StyleApply, ContentNoneKeepsAnEmptyPseudoElement)
{
  Load(u"<a id=l href=\"x\">link</a>", u"a::after{content:none}");
  TElement& link = ById(u"l");
  ASSERT_NE(link.After, nullptr);
  EXPECT_EQ(link.After->Content(), u"");
  EXPECT_EQ(link.After->Count(), 0);
}

TEST_F(StyleApply, PositionedPseudoElementIsABlockOutOfFlow)
{
  Load(u"<p id=p>x</p>", u"p::after{content:\"!\";position:absolute}");
  TElement& p = ById(u"p");
  ASSERT_NE(p.After, nullptr);
  EXPECT_EQ(p.After->Style()->FDisplay, dsBlock);
  EXPECT_TRUE(p.Flags.Has(efHasOutOfFlowElements));
}

TEST_F(StyleApply, CountersNumberNestedLists)
{
  Load(u"<ol><li id=a>A<ol><li id=b>B</li><li id=c>C"
       u"<ol><li id=e>E</li></ol></li></ol></li><li id=d>D</li></ol>",
       u"ol{counter-reset:item} li::before{content:counters(item, \".\") \" \";counter-increment:item}");
  EXPECT_EQ(BeforeText(ById(u"a")), u"1 ");
  EXPECT_EQ(BeforeText(ById(u"b")), u"1.1 ");
  EXPECT_EQ(BeforeText(ById(u"c")), u"1.2 ");
  EXPECT_EQ(BeforeText(ById(u"e")), u"1.2.1 ");
  EXPECT_EQ(BeforeText(ById(u"d")), u"2 ");
  // A second pass numbers the same.
  Restyle();
  EXPECT_EQ(BeforeText(ById(u"c")), u"1.2 ");
  EXPECT_EQ(BeforeText(ById(u"d")), u"2 ");
}

TEST_F(StyleApply, CounterWithAListStyle)
{
  Load(u"<div><h2 id=a>x</h2><h2 id=b>y</h2><h2 id=c>z</h2></div>",
       u"div{counter-reset:sec} h2::before{counter-increment:sec;content:counter(sec, upper-roman) \". \"}");
  EXPECT_EQ(BeforeText(ById(u"a")), u"I. ");
  EXPECT_EQ(BeforeText(ById(u"c")), u"III. ");
}

TEST_F(StyleApply, ListItemCounterStartsAtTheListsStart)
{
  Load(u"<ol start=5><li id=a>x</li><li id=b>y</li></ol><ol start=z><li id=c>w</li></ol>",
       u"li::before{content:counter(list-item) \". \"}");
  EXPECT_EQ(BeforeText(ById(u"a")), u"5. ");
  EXPECT_EQ(BeforeText(ById(u"b")), u"6. ");
  EXPECT_EQ(BeforeText(ById(u"c")), u"1. ") << "a start that does not parse counts as 1";
}

TEST_F(StyleApply, PageCounters)
{
  Document.Page = 2;
  Load(u"<p id=p>x</p>", u"p::before{content:\"Page \" counter(page) \" of \" counter(pagecount)}");
  EXPECT_EQ(BeforeText(ById(u"p")), u"Page 3 of $$|$#");
}

TEST_F(StyleApply, ContentTextForm)
{
  Load(u"<div id=o><p id=i>x</p></div>");
  TElement& outer = ById(u"o");
  TElement& inner = ById(u"i");
  outer.SetCounter(u"c", 2);
  inner.SetCounter(u"c", 3);
  struct Case {
    StringView Text;
    StringView Expected;
  };
  const Case cases[] = {
      {u"none", u"none"},
      {u"attr(id)", u"o"},
      {u"counter(page) of counter(pagecount)", u"1 of $$|$#"},
      {u"counter(c, upper-roman) items", u"III items"},
      {u"counter(missing)x", u"x"},
      {u"counters(c, \".\")x", u"2.3.x"},
      {u"counters(c)x", u"23x"},
  };
  for (const Case& c : cases) EXPECT_EQ(inner.EvaluateContent(c.Text), c.Expected) << qvx::StringToUtf8(c.Text);
}

TEST_F(StyleApply, MarkerContentBecomesTheItemsContent)
{
  Load(u"<ul><li id=a>x</li></ul><p id=p>y</p>", u"li::marker{content:\"-> \"} p::marker{content:\"no\"}");
  EXPECT_EQ(ById(u"a").Content(), u"-> ");
  EXPECT_EQ(ById(u"p").Content(), u"") << "only list items have markers";
}

TEST_F(StyleApply, FootnoteIsRunningAndItsMarkCarriesTheText)
{
  Load(u"<p id=p>Text<span id=fn class=n>the note</span></p>", u".n{float:footnote} .n::after{content:\"*\"}");
  TElement& note = ById(u"fn");
  EXPECT_TRUE(note.HasClass(u"footnote"));
  EXPECT_EQ(StyleOf(note).FPosition, epRunning);
  ASSERT_NE(note.After, nullptr);
  EXPECT_EQ(note.After->ContainerNode(), &ById(u"p"));
  EXPECT_EQ(note.After->GetAttribute(u"title"), u"the note");
}

// ---------------------------------------------------------------- animations

TEST_F(StyleApply, AnAnimationIsRegisteredOnceAndShowsItsFrame)
{
  Load(u"<div id=a>x</div><p id=m>y</p>",
       u"@keyframes grow{from{width:10px} to{width:20px}} div{width:50px;animation:grow 1s}"
       u" p{animation:missing 1s}");
  ASSERT_EQ(Document.Animations.size(), 1u);
  EXPECT_EQ(Document.Animations.front()->Element, &ById(u"a"));
  EXPECT_FLOAT_EQ(StyleOf(ById(u"a")).Width().GetPx(), 10);
  Restyle();
  EXPECT_EQ(Document.Animations.size(), 1u) << "a restyle does not register the running animation again";
}

TEST_F(StyleApply, NoAnimationWhenDisabled)
{
  Document.EnableAnimations = false;
  Load(u"<div id=a>x</div>", u"@keyframes grow{from{width:10px} to{width:20px}} div{width:50px;animation:grow 1s}");
  EXPECT_TRUE(Document.Animations.empty());
  EXPECT_FLOAT_EQ(StyleOf(ById(u"a")).Width().GetPx(), 50);
}

// ---------------------------------------------------------------- custom properties

TEST_F(StyleApply, CustomPropertiesResolveAndCyclesLeaveNoValue)
{
  Load(u"<p id=p>y</p><div id=d>x</div><span id=s style=\"--e: var(--f); --f: var(--e); color: var(--e)\">z</span>",
       u":root{--c: #ff0000; --a: var(--b); --b: var(--a)} p{color: var(--c)} div{color: var(--a)}");
  EXPECT_EQ(StyleOf(ById(u"p")).TextColor(), 0xFFFF0000u);
  EXPECT_EQ(StyleOf(ById(u"d")).TextColor(), 0u);
  EXPECT_EQ(StyleOf(ById(u"s")).TextColor(), 0u);
}

}  // namespace
}  // namespace html
