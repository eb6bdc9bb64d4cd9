#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Common/xUnicode.h"
#include "html/layout/htDocument.h"
#include "html/layout/htLineBlock.h"
#include "html/layout/htSelection.h"
#include "html/layout/htTextElement.h"
#include "support/FixedMetricsCanvas.h"

namespace html {
namespace {

using qvx::testing::TFixedMetricsCanvas;

// Lays a document out on the fixed-metrics canvas (8 px a character at
// 16 px), with or without text layouts, and keeps the text drawing calls.
class TextPaint : public ::testing::Test {
protected:
  void Load(StringView html, bool Layouts = true)
  {
    Document = std::make_unique<THtDocument>(
        Layouts ? &TFixedMetricsCanvas::LayoutClass() : &TFixedMetricsCanvas::Class(), false);
    Document->Parse(html, heUTF16, 0);
    Document->CalcSize(400, 300);
  }
  std::vector<std::string> Calls(const std::string& Kind)
  {
    TFixedMetricsCanvas::Log().Clear();
    Document->Draw(&Target, TRect{0, 0, 400, 300});
    std::vector<std::string> Found;
    for (const std::string& Call : TFixedMetricsCanvas::Log().Calls)
      if (Call.rfind(Kind, 0) == 0) Found.push_back(Call);
    return Found;
  }
  // The text element that is the only child of the element with the id.
  TTextElement& TextOf(StringView Id)
  {
    THtNode* Node = Document->FindNodebyAttr(u"", u"id", Id);
    EXPECT_NE(Node, nullptr);
    return *static_cast<TTextElement*>(Node->LastChild());
  }
  static std::string Num(float V) { return TFixedMetricsCanvas::Num(V); }
  // Selects the characters From .. To of T; painting takes the range over.
  void SelectChars(TTextElement& T, int From, int To)
  {
    Document->EnableSelection = true;
    TDocSelection& Sel = *Document->Selection;
    Sel.StartPos = From;
    Sel.EndPos = To + 1;
    Sel.SetStartElement(&T);
    Sel.SetEndElement(&T);
  }

  std::unique_ptr<THtDocument> Document;
  THtDrawTarget Target;
};

std::string Joined(const std::vector<std::string>& Calls)
{
  std::string Text;
  for (const std::string& Call : Calls) Text += Call + "\n";
  return Text;
}

// ---- joining ----

TEST_F(TextPaint, RunsJoinWhileTheyShareAFont)
{
  struct TCase {
    const char16_t* Html;
    std::vector<std::string> Objects;  // the start of each text object call
  };
  const TCase Cases[] = {
      {u"<p>one <b>two</b> three</p>",
       {"text object \"one \"", "text object \"two\"", "text object \" three\""}},
      // Only the decoration differs: one call, the underline as a range.
      {u"<p>one <u>two</u> three</p>", {"text object \"one two three\" at (0,16,104,32) style underline 5+3"}},
      // Justified runs are not joined over a space.
      {u"<p style='text-align:justify'>aa bb cc</p>",
       {"text object \"aa \"", "text object \"bb \"", "text object \"cc\""}},
      // Right-to-left text is drawn apart from the text around it.
      {u"<p>abc \u05D0\u05D1\u05D2 def</p>",
       {"text object \"abc \"", "text object \"\u05D0\u05D1\u05D2\"", "text object \" def\""}},
  };
  for (const TCase& Case : Cases) {
    Load(Case.Html);
    const std::vector<std::string> Objects = Calls("text object");
    ASSERT_EQ(Objects.size(), Case.Objects.size()) << Joined(Objects);
    for (std::size_t i = 0; i < Objects.size(); ++i)
      EXPECT_EQ(Objects[i].rfind(Case.Objects[i], 0), 0u) << Joined(Objects);
  }
}

TEST_F(TextPaint, AnOverlongLineEndsAtTheContentWidthWithAnEllipsis)
{
  Load(u"<div style='width:40px;white-space:nowrap;overflow:hidden;text-overflow:ellipsis'>abcdefghij</div>");
  const std::vector<std::string> Objects = Calls("text object");
  ASSERT_EQ(Objects.size(), 1u);
  EXPECT_EQ(Objects[0], "text object \"abcdefghij\" at (0,0,40,16) ellipsis");
}

TEST_F(TextPaint, AHyphenatedLineEndShowsAHyphen)
{
  Load(u"<div style='width:40px'>abc&shy;defghij</div>");
  const std::string Text = Joined(Calls("text object"));
  EXPECT_NE(Text.find("text object \"abc-\""), std::string::npos) << Text;
}

// ---- one run at a time (no text layouts) and shadows ----

TEST_F(TextPaint, ATextShadowIsDrawnWithItsOffsetsAndColour)
{
  Load(u"<p style='text-shadow:2px 2px red'>Hello</p>", false);
  const std::vector<std::string> Shadows = Calls("text shadow");
  ASSERT_EQ(Shadows.size(), 1u);
  EXPECT_EQ(Shadows[0], "text shadow \"Hello\" at (0,16,40,32) offset 2,2 color 0xFFFF0000");
}

TEST_F(TextPaint, TransparentTextPaintsNothingButIsDrawn)
{
  for (const bool Layouts : {false, true}) {
    Load(u"<p>a<span id=s style='opacity:0'>Hidden</span>b</p>", Layouts);
    const std::string Text = Joined(Calls("text"));
    EXPECT_EQ(Text.find("Hidden"), std::string::npos) << Text;
    EXPECT_NE(Text.find("\"a"), std::string::npos) << Text;
    EXPECT_TRUE(TextOf(u"s").Flags.Has(efDrawn));
  }
}

// ---- highlights, selection, spelling ----

TEST_F(TextPaint, HighlightsCoverTheMatchInEachRun)
{
  struct TCase {
    const char16_t* Html;
    const char16_t* Find;
    std::string Fill;
  };
  const TCase Cases[] = {
      // From the width of "H" to that of "Hell", and one more pixel.
      {u"<p>Hello</p>", u"ELL", "fill rect (8,16,33,32) color 0xFFFFEF80"},
      // The match begins in "Hello" and ends in the first letter of "world".
      {u"<p>Hello world</p>", u"o w", "fill rect (48,16,57,32) color 0xFFFFEF80"},
  };
  for (const TCase& Case : Cases) {
    for (const bool Layouts : {false, true}) {
      Load(Case.Html, Layouts);
      Document->SetHighlightText(Case.Find);
      const std::string Fills = Joined(Calls("fill rect"));
      EXPECT_NE(Fills.find(Case.Fill), std::string::npos) << Fills;
    }
  }
}

TEST_F(TextPaint, TheSelectionBackgroundLiesBehindTheSelectedCharacters)
{
  struct TCase {
    const char16_t* Html;
    int SelStart, SelEnd;
    bool Hide;
    std::string Fill;  // empty: no fill
  };
  const TCase Cases[] = {
      {u"<p id=p>Hello</p>", 2, 3, false, "fill rect (8,16,24,32) color 0x403399FF"},
      {u"<p id=p>Hello</p>", 2, 3, true, ""},
      // Narrower than a pixel.
      {u"<p id=p style='font-size:1px'>Hello</p>", 2, 2, false, ""},
      // Right to left: the first character lies at the right end.
      {u"<p id=p>\u05D0\u05D1\u05D2\u05D3</p>", 1, 1, false, "fill rect (24,16,32,32) color 0x403399FF"},
  };
  for (const TCase& Case : Cases) {
    for (const bool Layouts : {false, true}) {
      Load(Case.Html, Layouts);
      SelectChars(TextOf(u"p"), Case.SelStart, Case.SelEnd);
      Document->HideSelection = Case.Hide;
      const std::string Fills = Joined(Calls("fill rect"));
      if (Case.Fill.empty()) {
        EXPECT_EQ(Fills.find("0x403399FF"), std::string::npos) << Fills;
      } else {
        EXPECT_NE(Fills.find(Case.Fill), std::string::npos) << Fills;
      }
    }
  }
}

TEST_F(TextPaint, ABlendedSelectionGoesToTheDocumentsRectangles)
{
  Load(u"<p id=p>Hello</p>");
  SelectChars(TextOf(u"p"), 2, 3);
  Document->BlendedSelection = true;
  const std::string Fills = Joined(Calls("fill rect"));
  EXPECT_EQ(Fills.find("0x403399FF"), std::string::npos) << Fills;
  ASSERT_EQ(Document->SelectionRects.size(), 1u);
  const TRectF R = Document->SelectionRects[0];
  EXPECT_EQ(Num(R.Left) + "," + Num(R.Right), "8,24");
}

TEST_F(TextPaint, ARejectedWordGetsAWavyLineAtTheBottom)
{
  for (const bool Layouts : {false, true}) {
    Load(u"<p id=p>Helo</p>", Layouts);
    TTextElement& T = TextOf(u"p");
    T.LineBlocks->First()->Flags.Include(trfSpellIncorrect);
    Document->SpellChecking = true;
    // The paragraph's run lies at 16 and is 16 px high.
    const std::vector<std::string> Waves = Calls("wavy");
    ASSERT_EQ(Waves.size(), 1u);
    EXPECT_EQ(Waves[0], "wavy (0,31.5)-(32,31.5) color 0xFFFF0000");
  }
}

}  // namespace
}  // namespace html
