// Element navigation, text positions and the document's selection, on
// documents laid out on the fixed-metrics canvas (8 px a character, lines
// 16 px apart), so that every point and position is exact.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "html/layout/htDocument.h"
#include "html/layout/htLineBlock.h"
#include "html/layout/htSelection.h"
#include "html/layout/htTable.h"
#include "html/layout/htTextElement.h"
#include "support/ElementById.h"
#include "support/FixedMetricsCanvas.h"
#include "support/Linearity.h"

namespace html {
namespace {

using qvx::testing::TFixedMetricsCanvas;

class Selection : public ::testing::Test {
protected:
  void Load(StringView Html, int Width = 400)
  {
    Document = std::make_unique<THtDocument>(&TFixedMetricsCanvas::Class(), false);
    Document->EnableSelection = true;
    Document->Parse(Html, heUTF16, 0);
    Document->CalcSize(Width, 300);
    Paint();
  }
  void Paint()
  {
    TFixedMetricsCanvas::Log().Clear();
    Document->Draw(&Target, TRect{0, 0, 400, 300});
  }
  TElement& ById(StringView Id) { return qvx::testing::ElementById(*Document, Id); }
  // The first child of the element with that id, a text element.
  TTextElement& TextIn(StringView Id)
  {
    auto* T = dynamic_cast<TTextElement*>(ById(Id).ChildAt(0));
    EXPECT_NE(T, nullptr);
    return *T;
  }
  TDocSelection& Sel() { return *Document->Selection; }
  void Select(TElement& S, int SPos, TElement& E, int EPos)
  {
    Sel().Clear();
    Sel().SetStart(&S, SPos);
    Sel().SetEnd(&E, EPos);
  }
  // The document point of a run's top-left corner.
  static TPointF Corner(const THtLineBlock& B) { return {B.RealRect().Left, B.RealRect().Top}; }

  std::unique_ptr<THtDocument> Document;
  THtDrawTarget Target;
};

// ---- navigation ----

TEST_F(Selection, PreviousElementIsTheParentOrThePreviousSiblingsLastDescendant)
{
  Load(u"<div id=a><p id=b><b id=c>x</b></p><p id=d>y</p></div>");
  EXPECT_EQ(ById(u"b").PreviousElement(), &ById(u"a"));
  EXPECT_EQ(ById(u"d").PreviousElement(), ById(u"c").ChildAt(0));
  EXPECT_EQ(ById(u"b").Next(), &ById(u"d"));
  EXPECT_EQ(ById(u"d").Previous(), &ById(u"b"));
  EXPECT_EQ(ById(u"c").NextElement(), ById(u"c").ChildAt(0));
}

TEST_F(Selection, NextLineElementSkipsWhatNoCaretStandsIn)
{
  Load(u"<p id=p><span id=s>a</span><span id=e></span><span style='float:left'>f</span>"
       u"<span style='position:absolute'>q</span><img id=i width=10 height=10>"
       u"<span id=ib style='display:inline-block;width:10px;height:10px'></span></p><div>b</div>");
  TElement& A = *ById(u"s").ChildAt(0);
  EXPECT_EQ(ById(u"p").NextLineElement(), &A);
  EXPECT_EQ(A.NextLineElement(), &ById(u"i"));
  EXPECT_EQ(ById(u"i").NextLineElement(), &ById(u"ib"));
  EXPECT_EQ(ById(u"ib").PreviousLineElement(), &ById(u"i"));
  // Past the block to its text.
  EXPECT_EQ(ById(u"ib").NextLineElement(), ById(u"p").Next()->ChildAt(0));
  EXPECT_EQ(ById(u"i").PreviousLineElement(), &A);
}

TEST_F(Selection, AnInlineElementOverThreeLinesHasThreeRectangles)
{
  // 16 characters fit a line of the 128 px box.
  Load(u"<div style='width:128px;margin:0'>abc <span id=s style='margin-left:5px'>dd ee ff gg hh ii jj kk ll mm "
       u"nn</span></div>");
  TElement& S = ById(u"s");
  ASSERT_EQ(S.EndLine() - S.StartLine(), 2);
  const TRectF R0 = S.Rects(0), R1 = S.Rects(1), R2 = S.Rects(2);
  EXPECT_FLOAT_EQ(R0.Left, 32 + 5);  // after "abc ", with the left margin
  EXPECT_FLOAT_EQ(R1.Left, 0);
  EXPECT_FLOAT_EQ(R1.Top - R0.Top, 16);
  EXPECT_FLOAT_EQ(R2.Top - R1.Top, 16);
}

TEST_F(Selection, ElementsUnderAPointListTheFrontMostFirst)
{
  Load(u"<body style='margin:0'><div id=o style='width:100px;height:50px'><p id=p style='margin:0'>"
       u"<b id=b>abc</b></p></div></body>");
  std::vector<TElement*> List;
  Document->GetElementsAt(0, false, List, 4, 4);
  ASSERT_GE(List.size(), 4u);
  EXPECT_EQ(List[0], ById(u"b").ChildAt(0));
  EXPECT_EQ(List[1], &ById(u"b"));
  EXPECT_EQ(List[2], &ById(u"p"));
  EXPECT_EQ(List[3], &ById(u"o"));
}

TEST_F(Selection, LineBlockAtAPointFollowsTheTagAndClassFilters)
{
  Load(u"<body style='margin:0'><p style='margin:0'>xx<a id=a href=h>link</a></p>"
       u"<div id=d class=k style='margin:0'>plain</div></body>");
  // The element of the run found, nil for none.
  const auto At = [this](float X, float Y, StringView Tag, StringView Class) -> TElement* {
    THtLineBlock* Res = nullptr;
    Document->GetLineBlockAt(X, Y, Tag, Class, Res, false);
    return Res ? Res->E : nullptr;
  };
  struct TCase {
    float X, Y;
    const char16_t *Tag, *Class, *Id;  // Id empty: nothing found
  };
  const TCase Cases[] = {
      {20, 4, u"a", u"", u"a"},   // climbs from the link's text
      {4, 4, u"a", u"", u""},     // plain text outside the link
      {4, 20, u"*", u"", u"d"},   // the nearest tagged ancestor
      {4, 20, u"", u"k", u"d"},   // by class
      {4, 20, u"", u"q", u""},
  };
  for (const TCase& Case : Cases) {
    TElement* Expected = *Case.Id ? &ById(Case.Id) : nullptr;
    EXPECT_EQ(At(Case.X, Case.Y, Case.Tag, Case.Class), Expected) << Case.X << "," << Case.Y;
  }
  // Never the element being dragged.
  ById(u"a").Flags.Include(efDragMoved);
  EXPECT_NE(At(20, 4, u"a", u""), &ById(u"a"));
}

TEST_F(Selection, AnAbsoluteChildEscapesTheClipOfABoxThatDoesNotContainIt)
{
  Load(u"<body style='margin:0'><div id=o style='overflow:hidden;width:50px;height:20px'>"
       u"<div id=x style='position:absolute;left:100px;top:100px;width:40px;height:20px'>abs</div></div></body>");
  std::vector<TElement*> List;
  Document->GetElementsAt(0, false, List, 110, 110);
  EXPECT_NE(std::find(List.begin(), List.end(), &ById(u"x")), List.end());
  EXPECT_EQ(std::find(List.begin(), List.end(), &ById(u"o")), List.end());
  THtLineBlock* Res = nullptr;
  Document->GetLineBlockAt(110, 110, u"*", u"", Res, false);
  ASSERT_NE(Res, nullptr);
  EXPECT_EQ(Res->E, &ById(u"x"));
}

// ---- text positions ----

TEST_F(Selection, CaretPointsAtRunEnds)
{
  Load(u"<body style='margin:0'><p id=p style='margin:0'>abc <b>d</b></p></body>");
  TTextElement& T = TextIn(u"p");
  const TPointF Start = Corner(*T.FirstRun());
  EXPECT_FLOAT_EQ(T.CharPoint(1, false).X, Start.X);
  EXPECT_FLOAT_EQ(T.CharPoint(3, false).X, Start.X + 16);
  // Past the end: the right edge of the last run.
  EXPECT_FLOAT_EQ(T.CharPoint(99, false).X, T.LastRun()->RealRect().Right);
  ASSERT_GE(T.LineBlocks->Count(), 2);
  const THtLineBlock& Second = T.LineBlocks->GetBlock(1);
  const THtLineBlock& First = T.LineBlocks->GetBlock(0);
  EXPECT_FLOAT_EQ(T.CharPoint(Second.Start, false).X, Second.RealRect().Left);
  EXPECT_FLOAT_EQ(T.CharPoint(Second.Start, true).X, First.RealRect().Right);
  // Right to left: past the end is the left edge.
  Load(u"<body style='margin:0'><p id=p style='margin:0'>\u05D0\u05D1\u05D2</p></body>");
  TTextElement& R = TextIn(u"p");
  ASSERT_EQ(R.LastRun()->Bidi, bdRTL);
  EXPECT_FLOAT_EQ(R.CharPoint(99, false).X, R.LastRun()->RealRect().Left);
}

TEST_F(Selection, NearestSpaceAnswersTheRunStartLeftOfItAndSkipsSurrogateHalves)
{
  Load(u"<body style='margin:0'><p id=p style='margin:0'>ab\U0001F600cd</p></body>");
  TTextElement& T = TextIn(u"p");
  const THtLineBlock& B = *T.FirstRun();
  const TPointF P = Corner(B);
  EXPECT_EQ(T.NearestSpace(P.X - 20, P.Y, B), B.Start);
  EXPECT_EQ(T.NearestSpace(P.X + 1, P.Y, B), B.Start);
  EXPECT_EQ(T.NearestSpace(P.X + 17, P.Y, B), 3);
  // Between the halves of the pair (after 3 characters) the caret moves on.
  EXPECT_EQ(T.NearestSpace(P.X + 24, P.Y, B), 5);
  EXPECT_EQ(T.NearestSpace(P.X + 500, P.Y, B), B.Start + B.Count);
}

TEST_F(Selection, CharacterIndexesAndAbsolutePositions)
{
  Load(u"<body style='margin:0'><p id=p style='margin:0'>abc<br>def</p></body>");
  TTextElement& A = TextIn(u"p");
  auto& D = dynamic_cast<TTextElement&>(*ById(u"p").ChildAt(2));
  EXPECT_EQ(A.CharIndex(99), static_cast<int>(A.Text.size()) + 1);
  EXPECT_EQ(A.CharIndexOfVisibleOffset(99), A.LastVisibleChar() + 1);
  EXPECT_EQ(A.VisibleCharIndex(-5), 0);
  EXPECT_EQ(A.VisibleCharIndex(2), 2);
  // The br counts 2.
  EXPECT_EQ(D.AbsoluteCharPosition(1) - A.AbsoluteCharPosition(1), 3 + 2);
  EXPECT_EQ(D.AbsoluteLinePosition() - A.AbsoluteLinePosition(), 5);
}

TEST_F(Selection, LineAndCharacterUnderAPoint)
{
  Load(u"<body style='margin:0'><p id=p style='margin:0'>abc</p></body>");
  TTextElement& T = TextIn(u"p");
  const TPointF P = Corner(*T.FirstRun());
  EXPECT_EQ(T.LineAt(static_cast<int>(P.X) + 1, static_cast<int>(P.Y) + 1), 0);
  EXPECT_EQ(T.LineAt(static_cast<int>(P.X) + 300, static_cast<int>(P.Y) + 1), -1);
  EXPECT_EQ(T.CharAtPoint(static_cast<int>(P.X) + 12, static_cast<int>(P.Y) + 1), 2);
  EXPECT_TRUE(T.ContainsPoint(P.X + 1, P.Y + 1, 0, 0, false, false));
  EXPECT_FALSE(T.ContainsPoint(P.X + 1, P.Y + 1, 0, 0, false, true));
}

TEST_F(Selection, CharacterUnderAPointIsTakenFromTheRunUnderIt)
{
  // "ab " on the first line, "cd" on the second: the second line's run is
  // the element's third, not its second.
  Load(u"<body style='margin:0'><p id=p style='margin:0;width:24px'>ab cd</p></body>");
  TTextElement& T = TextIn(u"p");
  ASSERT_EQ(T.LineBlocks->Count(), 3);
  const THtLineBlock& Third = T.LineBlocks->GetBlock(2);
  ASSERT_EQ(Third.Line, 1);
  const TPointF P = Corner(Third);
  EXPECT_EQ(T.CharAtPoint(static_cast<int>(P.X) + 12, static_cast<int>(P.Y) + 1), 5);
  EXPECT_EQ(T.LineAt(static_cast<int>(P.X) + 12, static_cast<int>(P.Y) + 1), 1);
}

TEST_F(Selection, PositionsInALongRunTakeLinearTime)
{
  EXPECT_TRUE(qvx::testing::GrowsLinearly(
      [this](int Size) {
        Load(u"<body style='margin:0'><p id=p style='margin:0;white-space:nowrap'>" + String(static_cast<std::size_t>(Size), u'x') +
             u"</p></body>");
        TTextElement& T = TextIn(u"p");
        const THtLineBlock& B = *T.FirstRun();
        const TPointF P = Corner(B);
        const float X = P.X + B.LogicalWidth - 6;  // in the last character, nearer its left edge
        EXPECT_EQ(T.CharAtPoint(static_cast<int>(X), static_cast<int>(P.Y) + 1), Size);
        EXPECT_EQ(T.NearestSpace(X, P.Y + 1, B), Size);
      },
      4000));
}

TEST_F(Selection, TheLineUnderAPointTakesLinearTimeInTheLines)
{
  // Each "ab " on a line of its own; the point lies on the last line, so
  // every line is asked. The layout is made before the runs and not measured.
  EXPECT_TRUE(qvx::testing::GrowsLinearly(
      [&](int Size) {
        String Words;
        for (int i = 0; i < Size; ++i) Words += u"ab ";
        Load(u"<body style='margin:0'><p id=p style='margin:0;width:24px'>" + Words + u"</p></body>");
      },
      [&](int Size) {
        TTextElement& T = TextIn(u"p");
        const int Lines = T.EndLine() - T.StartLine() + 1;
        ASSERT_EQ(Lines, Size);
        int i = T.LineBlocks->Count() - 1;
        while (T.LineBlocks->GetBlock(i).Line != T.EndLine()) --i;
        const TPointF P = Corner(T.LineBlocks->GetBlock(i));
        for (int n = 0; n < 5; ++n)
          ASSERT_EQ(T.LineAt(static_cast<int>(P.X) + 1, static_cast<int>(P.Y) + 1), Lines - 1);
      },
      300));
}

// ---- the selection ----

TEST_F(Selection, ABackwardsDragIsInvertedAndGivesTheSameText)
{
  Load(u"<p id=a>hello</p><p id=b>world</p>");
  TTextElement& A = TextIn(u"a");
  TTextElement& B = TextIn(u"b");
  Select(A, 2, B, 3);
  EXPECT_FALSE(Sel().Inverted());
  const String Forward = Document->SelectedText();
  EXPECT_EQ(Forward, u"ello\r\nwo");
  Select(B, 3, A, 2);
  EXPECT_TRUE(Sel().Inverted());
  EXPECT_EQ(Sel().RealStartElement(), &A);
  EXPECT_EQ(Document->SelectedText(), Forward);
  Paint();
  EXPECT_TRUE(B.TextFlags.Has(tfInSelection));
  EXPECT_EQ(B.SelStart, 1);
  EXPECT_EQ(B.SelEnd, 2);
}

TEST_F(Selection, TwoCellsOfOneTableSelectARectangle)
{
  Load(u"<table id=t><tr><td id=a>a</td><td id=b>b</td><td id=c>c</td></tr>"
       u"<tr><td id=d>d</td><td id=e colspan=2>e</td></tr><tr><td id=f>f</td><td id=g>g</td><td id=h>h</td></tr>"
       u"</table>");
  Select(TextIn(u"b"), 1, TextIn(u"e"), 1);
  EXPECT_TRUE(Sel().CellMode);
  EXPECT_TRUE(Sel().SingleTable);
  EXPECT_EQ(Sel().StartElement(), &ById(u"b"));
  EXPECT_EQ(Sel().StartPos, 0);
  EXPECT_EQ(Sel().EndPos, 1);
  EXPECT_TRUE(Sel().InSelection(ById(u"c")));  // under the end cell's span
  EXPECT_TRUE(Sel().InSelection(TextIn(u"e")));
  EXPECT_FALSE(Sel().InSelection(ById(u"a")));
  EXPECT_FALSE(Sel().InSelection(ById(u"d")));
  EXPECT_FALSE(Sel().InSelection(ById(u"h")));
  EXPECT_FALSE(Sel().InSelection(ById(u"t")));
  EXPECT_EQ(Sel().SelectedRows(), 2);
  EXPECT_EQ(Sel().SelectedCols(), 2);
  // From the top-left to the last cell the table itself is selected.
  Select(TextIn(u"a"), 1, TextIn(u"h"), 1);
  EXPECT_TRUE(Sel().InSelection(ById(u"t")));
}

TEST_F(Selection, AnEndInANestedTableMovesToItsEnclosingCell)
{
  Load(u"<table><tr><td id=a>a</td><td id=o><table><tr><td id=i>i</td></tr></table></td></tr></table>");
  Select(TextIn(u"a"), 1, TextIn(u"i"), 1);
  EXPECT_TRUE(Sel().CellMode);
  EXPECT_EQ(Sel().EndElement(), &ById(u"o"));
  EXPECT_TRUE(Sel().SingleTable);
}

TEST_F(Selection, WrappersOfAFullySelectedTextAreFullySelected)
{
  Load(u"<p id=p><span id=s><b id=b>bold</b></span></p><p id=q>after</p>");
  Select(TextIn(u"b"), 1, TextIn(u"q"), 3);
  EXPECT_TRUE(Sel().FullSelected(ById(u"b")));
  EXPECT_TRUE(Sel().FullSelected(ById(u"s")));
  EXPECT_TRUE(Sel().FullSelected(ById(u"p")));
  EXPECT_FALSE(Sel().FullSelected(ById(u"q")));
  Select(TextIn(u"b"), 2, TextIn(u"q"), 3);
  EXPECT_FALSE(Sel().FullSelected(ById(u"b")));
}

TEST_F(Selection, SelectAllIsAllSelected)
{
  Load(u"<p>one</p><p>two</p>");
  EXPECT_FALSE(Sel().AllSelected());
  Sel().SelectAll();
  EXPECT_TRUE(Sel().AllSelected());
  Select(*Sel().StartElement(), 2, *Sel().EndElement(), Sel().EndPos);
  EXPECT_FALSE(Sel().AllSelected());
}

TEST_F(Selection, TouchHandles)
{
  Load(u"<p id=a>hello world</p>");
  Select(TextIn(u"a"), 1, TextIn(u"a"), 5);
  Sel().LeftPoint = {10, 100};
  Sel().RightPoint = {200, 150};
  bool Left = true;
  EXPECT_TRUE(Sel().AtPoint(220, 170, Left));
  EXPECT_FALSE(Left);
  EXPECT_FALSE(Sel().AtPoint(231, 150, Left));
  EXPECT_TRUE(Sel().AtPoint(5, 95, Left));
  EXPECT_TRUE(Left);
  // On one height: the nearer handle.
  Sel().RightPoint = {200, 100};
  EXPECT_TRUE(Sel().AtPoint(150, 110, Left));
  EXPECT_FALSE(Left);
  Sel().Clear();
  EXPECT_FALSE(Sel().AtPoint(200, 100, Left));
}

TEST_F(Selection, SetTextEditsOneElementOnly)
{
  Load(u"<p id=a>hello</p><p id=b>world</p>");
  Select(TextIn(u"a"), 2, TextIn(u"b"), 3);
  Sel().SetText(u"X");
  EXPECT_EQ(TextIn(u"a").Content(), u"hello");
  EXPECT_EQ(TextIn(u"b").Content(), u"world");
  Select(TextIn(u"a"), 2, TextIn(u"a"), 4);
  Sel().SetText(u"X");
  EXPECT_EQ(TextIn(u"a").Content(), u"hXlo");
}

TEST_F(Selection, AnEmptySelectionAnswersWithoutFailing)
{
  Load(u"<p id=a>hello</p>");
  EXPECT_TRUE(Sel().Empty());
  EXPECT_EQ(Sel().TopElement(), Document.get());
  EXPECT_EQ(Sel().TopCell(), nullptr);
  EXPECT_EQ(Sel().AbsoluteStart(), 0);
  EXPECT_EQ(Document->SelectedText(), u"");
  EXPECT_EQ(Document->GetSelectedHTML(), u"");
  Select(TextIn(u"a"), 2, TextIn(u"a"), 4);
  EXPECT_EQ(Sel().TopElement(), &ById(u"a"));
}

TEST_F(Selection, SaveAndRestoreKeepTheAbsoluteRange)
{
  Load(u"<p id=a>hello</p><p id=b>world</p><p id=c>x</p>");
  Select(TextIn(u"a"), 2, TextIn(u"b"), 3);
  const int S = Sel().AbsoluteStart(), E = Sel().AbsoluteEnd();
  Sel().SaveSelection();
  ById(u"c").SetInnerHTML(u"<i>y</i>");
  Document->CalcSize(400, 300);
  Sel().RestoreSelection();
  EXPECT_EQ(Sel().AbsoluteStart(), S);
  EXPECT_EQ(Sel().AbsoluteEnd(), E);
  EXPECT_EQ(Sel().StartElement(), &TextIn(u"a"));
  EXPECT_EQ(Sel().StartPos, 2);
  EXPECT_EQ(Sel().EndPos, 3);
  // An end that goes leaves an empty selection, not a dangling one.
  ById(u"a").SetInnerHTML(u"new");
  EXPECT_TRUE(Sel().Empty());
  Document->CalcSize(400, 300);
  Paint();
}

TEST_F(Selection, WordsAndParagraphs)
{
  Load(u"<p id=a>one well-known <b id=b>wo</b>rd</p><p id=c>x <i>y</i> z</p>");
  TTextElement& A = TextIn(u"a");
  struct TCase {
    int CharPos;
    const char16_t* Text;  // empty: nothing selected
  };
  // "one well-known ": 1..3 one, 5..8 well, 10..14 known.
  const TCase Cases[] = {{2, u"one"}, {6, u"well"}, {12, u"known"}, {4, u""}, {14, u"known"}};
  for (const TCase& Case : Cases) {
    Sel().Clear();
    A.SelectWordAt(Case.CharPos);
    EXPECT_EQ(Document->SelectedText(), Case.Text) << Case.CharPos;
  }
  // A word goes on across runs of the same line and the edges of the bold
  // element between them: "wo" and "rd".
  Sel().Clear();
  TextIn(u"b").SelectWordAt(1);
  EXPECT_EQ(Document->SelectedText(), u"word");
  EXPECT_EQ(A.GetWordAt(6), u"well");
  TextIn(u"c").SelectPara();
  EXPECT_EQ(Document->SelectedText(), u"x y z");
  A.ReplaceWordAt(2, u"two");
  EXPECT_EQ(A.Content(), u"two well-known ");
  EXPECT_TRUE(Sel().Empty());
}

TEST_F(Selection, ShrinkingOntoTextAndTheQueries)
{
  Load(u"<p id=a>hello</p><div id=d><p id=b>world</p></div>"
       u"<table id=t><tr><td id=x>x</td><td id=y>y</td></tr><tr><td id=z>z</td><td id=w>w</td></tr></table>");
  Select(ById(u"a"), 0, ById(u"d"), 1);
  Sel().ShrinktoText();
  EXPECT_EQ(Sel().StartElement(), &TextIn(u"a"));
  EXPECT_EQ(Sel().StartPos, 1);
  EXPECT_EQ(Sel().EndElement(), &TextIn(u"a"));
  EXPECT_EQ(Sel().EndPos, 6);
  Select(TextIn(u"a"), 2, TextIn(u"b"), 1);
  EXPECT_EQ(Sel().LastSelected(), &TextIn(u"a"));
  EXPECT_EQ(Sel().VisibleLength(), 4);
  EXPECT_EQ(Sel().SelectedFontCount(), 1);
  EXPECT_EQ(Sel().FirstCell(), nullptr);
  Select(TextIn(u"y"), 1, TextIn(u"w"), 1);
  EXPECT_EQ(Sel().FirstCell(), &ById(u"y"));
  EXPECT_EQ(Sel().LastCell(), &ById(u"w"));
  EXPECT_TRUE(Sel().IsTopSelectedCell(ById(u"x")));
  EXPECT_EQ(Sel().TopCell(), nullptr);
  EXPECT_EQ(Sel().SelectedTable(), &ById(u"t"));
}

// ---- selected text and HTML ----

TEST_F(Selection, SelectedTextJoinsBlocksWithLineBreaksAndCellsWithBlanks)
{
  Load(u"<p id=a>a</p><p id=b>b</p><table><tr><td id=x>x</td><td id=y>y</td></tr></table>"
       u"<p id=n>n\u00A0n</p>");
  Select(TextIn(u"a"), 1, TextIn(u"b"), 2);
  EXPECT_EQ(Document->SelectedText(), u"a\r\nb");
  // Two cells of a row: cell mode from the first cell on.
  Select(TextIn(u"x"), 1, TextIn(u"y"), 2);
  ASSERT_EQ(Sel().StartElement(), &ById(u"x"));
  EXPECT_EQ(Document->SelectedText(), u"x y");
  Sel().SelectAll();
  EXPECT_EQ(Document->SelectedText(), u"a\r\nb\r\nx y\r\nn n");
  Select(TextIn(u"n"), 1, TextIn(u"n"), 4);
  EXPECT_EQ(Document->SelectedText(), u"n n");
}

TEST_F(Selection, SelectedHTMLWritesOnlyTheSelectedPart)
{
  Load(u"<p id=p>x <b id=b>bo&lt;ld</b> y</p>");
  TTextElement& B = TextIn(u"b");
  Select(B, 2, B, 5);
  EXPECT_EQ(Document->GetSelectedHTML(), u"<b id=\"b\">o&lt;l</b>");
  EXPECT_FALSE(Document->SelectedHTMLMode);
}

}  // namespace
}  // namespace html
