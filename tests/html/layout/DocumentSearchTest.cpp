// Finding text, the words of the whole document, element lookups and the
// generated lists (table of contents, search results), on documents laid out
// on the fixed-metrics canvas.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Common/xUnicode.h"
#include "html/dom/htNode.h"
#include "html/layout/htDocument.h"
#include "html/layout/htLineBlock.h"
#include "html/layout/htTextElement.h"
#include "html/layout/htWord.h"
#include "support/ElementById.h"
#include "support/FixedMetricsCanvas.h"
#include "support/Linearity.h"

namespace html {
namespace {

using qvx::testing::TFixedMetricsCanvas;

class DocumentSearch : public ::testing::Test {
protected:
  void Load(StringView Html)
  {
    Document = std::make_unique<THtDocument>(&TFixedMetricsCanvas::Class(), false);
    Document->EnableSelection = true;
    Document->Parse(Html, heUTF16, 0);
    Document->CalcSize(400, 300);
  }
  TElement& ById(StringView Id) { return qvx::testing::ElementById(*Document, Id); }
  // The first child of the element with that id, a text element.
  TTextElement& TextIn(StringView Id) { return dynamic_cast<TTextElement&>(*ById(Id).ChildAt(0)); }
  std::vector<String> Words(bool LettersOnly)
  {
    std::vector<String> Res;
    THtWord W;
    for (bool Found = Document->GetNextWord(W, LettersOnly); Found; Found = Document->GetNextWord(W, LettersOnly))
      Res.push_back(W.Text());
    return Res;
  }

  std::unique_ptr<THtDocument> Document;
};

// ---- FindText ----

TEST_F(DocumentSearch, FindTextIgnoringCaseAnswersTheElementAndTheMatchsFirstCharacter)
{
  Load(u"<p id=a>abc here</p><p id=b>xABCx</p>");
  int Pos = 1;
  EXPECT_EQ(Document->FindText(u"abc", Pos, &TextIn(u"b"), true, false), &TextIn(u"b"));
  EXPECT_EQ(Pos, 2);
  Pos = 1;
  EXPECT_EQ(Document->FindText(u"abc", Pos, &TextIn(u"b"), true, true), nullptr);
  EXPECT_EQ(Pos, 0);
}

TEST_F(DocumentSearch, FindTextBackwardsFindsOnlyMatchesEndingAtThePosition)
{
  Load(u"<p id=a>abc here</p><p id=b>xABCx</p>");
  int Pos = 3;  // the match in b ends at 4
  EXPECT_EQ(Document->FindText(u"abc", Pos, &TextIn(u"b"), false, false), &TextIn(u"a"));
  EXPECT_EQ(Pos, 1);
  Pos = 4;
  EXPECT_EQ(Document->FindText(u"abc", Pos, &TextIn(u"b"), false, false), &TextIn(u"b"));
  EXPECT_EQ(Pos, 2);
}

TEST_F(DocumentSearch, FindTextFailsWithPositionZeroAndNeverSpansTwoElements)
{
  Load(u"<p id=a>ab<b>cd</b></p>");
  int Pos = 1;
  EXPECT_EQ(Document->FindText(u"bc", Pos, &TextIn(u"a"), true, false), nullptr);
  EXPECT_EQ(Pos, 0);
  Pos = 5;
  EXPECT_EQ(Document->FindText(u"x", Pos, nullptr, true, false), nullptr);
}

TEST_F(DocumentSearch, FindTextAppliesThePositionToTheStartElementOnly)
{
  Load(u"<p id=a>xy abc</p>");
  // From the paragraph at position 5 the text is searched from its start.
  int Pos = 5;
  EXPECT_EQ(Document->FindText(u"xy", Pos, &ById(u"a"), true, true), &TextIn(u"a"));
  EXPECT_EQ(Pos, 1);
}

// ---- words ----

TEST_F(DocumentSearch, WordsWalkTheWholeDocumentAcrossInlineMarkup)
{
  Load(u"<p>wo<b>rd</b> 123</p><div><p>next</p></div>");
  EXPECT_EQ(Words(false), (std::vector<String>{u"word", u"123", u"next"}));
  EXPECT_EQ(Words(true), (std::vector<String>{u"word", u"next"}));
  THtWord W;
  ASSERT_TRUE(Document->GetFirstWord(W));
  EXPECT_EQ(W.Text(), u"word");
}

TEST_F(DocumentSearch, ReplaceWordChangesTheTextAndStaysOnTheNewWord)
{
  Load(u"<p>wo<b>rd</b> 123 <i id=n>next</i> last</p>");
  THtWord W;
  ASSERT_TRUE(Document->GetFirstWord(W));
  while (W.Text() != u"next") ASSERT_TRUE(Document->GetNextWord(W, false));
  ASSERT_TRUE(Document->ReplaceWord(W, u"term"));
  EXPECT_EQ(W.Text(), u"term");
  EXPECT_EQ(TextIn(u"n").Content(), u"term");
  ASSERT_TRUE(Document->GetNextWord(W, false));
  EXPECT_EQ(W.Text(), u"last");
}

TEST_F(DocumentSearch, PaintingSpellChecksEachWordOnce)
{
  // The document's words cover the whole document; its own spell check
  // takes only its own flow, so no word is asked about twice.
  Load(u"<p>Helo wrld</p>");
  std::vector<String> Asked;
  Document->SpellChecking = true;
  Document->OnSpellCheck = [&](TElement*, const String& Word) {
    Asked.push_back(Word);
    return true;
  };
  THtDrawTarget Target;
  Document->Draw(&Target, TRect{0, 0, 400, 300});
  EXPECT_EQ(Asked, (std::vector<String>{u"Helo", u"wrld"}));
}

TEST_F(DocumentSearch, ADocumentWithoutWordsHasNone)
{
  Load(u"<p> </p>");
  THtWord W;
  EXPECT_FALSE(Document->GetFirstWord(W));
  EXPECT_EQ(W.StartBlock, nullptr);
}

// ---- lookups ----

TEST_F(DocumentSearch, IdentifiersAndAttributesCompareExactly)
{
  Load(u"<p id=main>a</p><p id=Main2 title=t>b</p><p id=main title=T>c</p>");
  EXPECT_EQ(Document->GetElementbyId(u"Main"), nullptr);
  EXPECT_EQ(Document->GetElementbyId(u"main"), &ById(u"main"));
  THtNodeList Found;
  Document->GetElementsbyID(u"main", Found);
  ASSERT_EQ(Found.Count(), 2);
  EXPECT_EQ(Found[1]->GetAttribute(u"title"), u"T");
  THtNodeList Titled;
  Document->GetElementsbyAttr(u"title", u"t", Titled);
  ASSERT_EQ(Titled.Count(), 1);
  EXPECT_EQ(Titled[0]->GetAttribute(u"id"), u"Main2");
}

TEST_F(DocumentSearch, TagIndexesCountTaggedElementsOnly)
{
  Load(u"<p id=a>text</p><p id=b>more</p>");
  EXPECT_EQ(Document->ElementbyAbsoluteTagIndex(0), Document.get());
  EXPECT_EQ(Document->ElementbyAbsoluteTagIndex(-3), Document.get());
  for (StringView Id : {u"a", u"b"}) EXPECT_EQ(Document->ElementbyAbsoluteTagIndex(ById(Id).AbsoluteTagIndex()), &ById(Id));
  EXPECT_EQ(Document->ElementbyAbsoluteTagIndex(1000), nullptr);
}

TEST_F(DocumentSearch, PositionMinusOneIsNoElement)
{
  Load(u"<p>text</p>");
  EXPECT_EQ(Document->GetElementbyAbsolutePosition(-1, false), nullptr);
  int Pos = -1;
  EXPECT_EQ(Document->GetLineBlockbyAbsoluteCharPosition(Pos), nullptr);
}

TEST_F(DocumentSearch, RunsByPositionAgreeWithEveryCharactersPosition)
{
  Load(u"<p>one two<br>three <img width=10 height=10> four <b>five</b></p><p>six seven</p>");
  int Checked = 0;
  for (TElement* E = Document.get(); E; E = E->NextElement()) {
    auto* T = dynamic_cast<TTextElement*>(E);
    if (!T || T->IsLineBreak()) continue;
    for (int V = 1; V <= T->VisibleLength(); ++V) {
      const int C = T->CharIndex(V);
      int Pos = T->AbsoluteCharPosition(C);
      const THtLineBlock* B = Document->GetLineBlockbyAbsoluteCharPosition(Pos);
      ASSERT_NE(B, nullptr) << qvx::StringToUtf8(T->Text) << " " << C;
      EXPECT_EQ(B->E, T) << qvx::StringToUtf8(T->Text) << " " << C;
      EXPECT_EQ(Pos, C) << qvx::StringToUtf8(T->Text);
      EXPECT_TRUE(B->Start <= C && C <= B->LastChar());
      ++Checked;
    }
  }
  EXPECT_GE(Checked, 30);  // every text was reached
}

// ---- the table of contents ----

TEST_F(DocumentSearch, TableOfContentsListsH1ToH5InDocumentOrder)
{
  Load(u"<h2>Two</h2><div><h1>One &amp; \"q\"</h1></div><h6>Six</h6><h5>Five</h5>");
  EXPECT_EQ(Document->CreateTableofContents(),
            u"<h2 content=\"Two\">Two</h2><h1 content=\"One &amp; &quot;q&quot;\">One &amp; \"q\"</h1>"
            u"<h5 content=\"Five\">Five</h5>");
  Load(u"<p>none</p><h6>Six</h6>");
  EXPECT_EQ(Document->CreateTableofContents(), u"");
}

// ---- search results ----

TEST_F(DocumentSearch, SearchResultWithoutMatchIsADash)
{
  Load(u"<p>nothing here</p>");
  EXPECT_EQ(Document->CreateSearchResult(u"absent", false), u"<h3>-</h3>");
  EXPECT_EQ(Document->CreateSearchResult(u"  ", false), u"<h3>-</h3>");
}

TEST_F(DocumentSearch, SearchResultShowsTheContextAndTheHeadingOnce)
{
  Load(u"<h2>Old</h2><h2>Head</h2><p>12345678 word and <b>word</b></p>");
  EXPECT_EQ(Document->CreateSearchResult(u" WORD ", false),
            u"<h2>Head</h2>"
            u"<p>1. <a href=\"0\" pos=\"7\" charpos=\"10\">12345678 <span>word</span> and </a></p>"
            u"<p>2. <a href=\"1\" pos=\"25\" charpos=\"1\"><span>word</span></a></p>");
}

TEST_F(DocumentSearch, SearchResultContextStartsAtAWordWithinSixtyCharacters)
{
  const String Before = u"alpha " + String(40, u'x') + u" beta";
  Load(u"<p>" + Before + u" <i>found</i> gamma</p>");
  const String R = Document->CreateSearchResult(u"beta", false);
  // From the blank before the word that began 30 characters before the match.
  EXPECT_NE(R.find(u"\"> " + String(40, u'x') + u" <span>beta</span> </a>"), String::npos) << qvx::StringToUtf8(R);
}

TEST_F(DocumentSearch, SearchResultsStopAtTheirLimit)
{
  Load(u"<p>" + String(THtDocument::kMaxSearchResults + 500, u'a') + u"</p>");
  const String R = Document->CreateSearchResult(u"a", false);
  EXPECT_NE(R.find(u"<a href=\"" + qvx::IntToStr(THtDocument::kMaxSearchResults - 1) + u"\""), String::npos);
  EXPECT_EQ(R.find(u"<a href=\"" + qvx::IntToStr(THtDocument::kMaxSearchResults) + u"\""), String::npos);
}

TEST_F(DocumentSearch, SearchResultTakesLinearTime)
{
  // The document of each size is laid out before its runs: only the searches
  // are measured.
  const auto Prepare = [&](int N) {
    String Html;
    for (int i = 0; i < N; ++i) Html += u"<p>some text with a word</p>";
    Load(Html);
  };
  const auto Search = [&](int) {
    // One search is short to measure: the same search several times.
    for (int search = 0; search < 16; ++search) Document->CreateSearchResult(u"word", false);
  };
  // Past kMaxSearchResults matches a search stops: both runs stay below it.
  EXPECT_TRUE(qvx::testing::GrowsLinearly(Prepare, Search, 200, 8, THtDocument::kMaxSearchResults / 8));
}

}  // namespace
}  // namespace html
