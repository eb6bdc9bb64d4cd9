/*
 * Checks which words of a laid-out paragraph are offered to a document's spell-check callback and
 * how the answers are marked on its text runs. The fixture's callback logs the words it is asked
 * about and refuses the one held in Rejected; a test switches checking on, processes the
 * paragraph, then reads the log or the run flags.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/xUnicode.h"
#include "html/layout/htDocument.h"
#include "html/layout/htFlow.h"
#include "html/layout/htLineBlock.h"
#include "html/layout/htWord.h"
#include "support/FixedMetricsCanvas.h"

using namespace html;
using qvx::testing::TFixedMetricsCanvas;

namespace {

class SpellCheck : public ::testing::Test {
protected:
  void SetUp() override
  {
    // The bold tag splits one word into the runs "He" and "lo", which must still be asked about as
    // "Helo". "2nd" starts with a digit and is passed over.
    Document.Parse(u"<p id=p>He<b>lo</b> 2nd wrld</p>", heUTF16, 0);
    Document.CalcSize(800, 600);
    Document.OnSpellCheck = [this](TElement*, const String& Word) {
      Asked.push_back(qvx::StringToUtf8(Word));
      return Word != Rejected;
    };
  }
  TElement& P() { return *static_cast<TElement*>(Document.FindNodebyAttr(u"", u"id", u"p")); }
  // The flags of the text runs of "Helo", by their text.
  std::vector<bool> HeloMarks()
  {
    std::vector<bool> Res;
    for (THtLineBlock* R = P().SelfFlow->FirstBlock; R; R = R->NextBlock())
      if (R->IsText() && (R->Text() == u"He" || R->Text() == u"lo")) Res.push_back(R->Flags.Has(trfSpellIncorrect));
    return Res;
  }

  THtDocument Document{&TFixedMetricsCanvas::Class(), false};
  std::vector<std::string> Asked;
  String Rejected = u"Helo";
};

TEST_F(SpellCheck, AsksAboutWordsThatBeginWithALetter)
{
  Document.SpellChecking = true;
  P().ProcessSpellcheck();
  EXPECT_EQ(Asked, (std::vector<std::string>{"Helo", "wrld"}));
  EXPECT_TRUE(P().Flags.Has(efSpellChecked));
}

TEST_F(SpellCheck, NeverAsksWithSpellCheckingOff)
{
  P().ProcessSpellcheck();
  EXPECT_TRUE(Asked.empty());
}

TEST_F(SpellCheck, RejectedWordMarksAllItsRunsUntilAccepted)
{
  Document.SpellChecking = true;
  P().ProcessSpellcheck();
  EXPECT_EQ(HeloMarks(), (std::vector<bool>{true, true}));
  // An empty Rejected equals no word asked about, so the second pass accepts "Helo" and has to
  // clear the flags set by the first.
  Rejected.clear();
  P().ProcessSpellcheck();
  EXPECT_EQ(HeloMarks(), (std::vector<bool>{false, false}));
}

TEST(Words, ElementWithoutAFlowHasNone)
{
  THtDocument Document{&TFixedMetricsCanvas::Class(), false};
  Document.Parse(u"<img id=i>", heUTF16, 0);
  Document.CalcSize(800, 600);
  THtWord W;
  // An image has no text flow to take a word from, so the answer is false.
  EXPECT_FALSE(static_cast<TElement*>(Document.FindNodebyAttr(u"", u"id", u"i"))->GetFirstWord(W));
}

}  // namespace
