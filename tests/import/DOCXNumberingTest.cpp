// DOCX numbering: marker rules, counters shared by the instances of one
// abstract numbering, marker texts, and the lists the paragraph writer opens
// and closes around list paragraphs.
#include <gtest/gtest.h>

#include <string>

#include "Common/xUnicode.h"
#include "import/htDOCXDocument.h"
#include "import/htDOCXNumbering.h"
#include "support/StoredZip.h"

namespace {

using namespace html;
using qvx::testing::StoredZip;

const std::string kW = " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

// Text is the marker pattern, where %1 stands for the number of level 0, %2 for that of level 1,
// and so on. Extra goes inside the level after the pattern, for example an indent.
std::string Level(int Ilvl, const std::string& Format, const std::string& Text, const std::string& Extra = "")
{
  return "<w:lvl w:ilvl=\"" + std::to_string(Ilvl) + "\"><w:start w:val=\"1\"/><w:numFmt w:val=\"" + Format +
         "\"/><w:lvlText w:val=\"" + Text + "\"/>" + Extra + "</w:lvl>";
}

// Abstract numbering 0: decimal "%1." and "%1.%2."; 1: bullets without text.
// Instances 3 and 4 share abstract numbering 0, instance 5 is the bullets.
const std::string kNumbering =
    "<w:abstractNum w:abstractNumId=\"0\">" + Level(0, "decimal", "%1.") + Level(1, "decimal", "%1.%2.") +
    Level(2, "lowerLetter", "%3)") + "</w:abstractNum><w:abstractNum w:abstractNumId=\"1\">" +
    Level(0, "bullet", "") + Level(1, "bullet", "", "<w:pPr><w:ind w:left=\"1440\"/></w:pPr>") +
    "</w:abstractNum>"
    "<w:num w:numId=\"3\"><w:abstractNumId w:val=\"0\"/></w:num>"
    "<w:num w:numId=\"4\"><w:abstractNumId w:val=\"0\"/></w:num>"
    "<w:num w:numId=\"5\"><w:abstractNumId w:val=\"1\"/></w:num>";

struct Converted {
  String Body;
  String Style;
};

// Runs a package of just two parts, body and numbering, through the converter. There is no styles
// part, so tests using Convert see only what these two parts cause.
Converted Convert(const std::string& Body, const std::string& Numbering = kNumbering)
{
  TDOCXDocument doc;
  doc.LoadFromBytes(StoredZip(
      {{"word/document.xml", "<?xml version=\"1.0\"?><w:document" + kW + "><w:body>" + Body + "</w:body></w:document>"},
       {"word/numbering.xml", "<?xml version=\"1.0\"?><w:numbering" + kW + ">" + Numbering + "</w:numbering>"}}));
  const String html = doc.GetHTML();
  const String start = u"<div class=\"docbody part\">\r\n";
  // Cut by length, not by search: the HTML must begin with exactly the start text and end with the
  // wrapper's closing div, whose 6 characters are dropped.
  return {html.substr(start.size(), html.size() - start.size() - 6), doc.GetStyle()};
}

// Ilvl is a string so that tests can pass levels that are out of range.
std::string Item(int NumId, const std::string& Ilvl, const std::string& Text)
{
  return "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"" + Ilvl + "\"/><w:numId w:val=\"" + std::to_string(NumId) +
         "\"/></w:numPr></w:pPr><w:r><w:t>" + Text + "</w:t></w:r></w:p>";
}

// Has no numbering, so it closes any list open before it.
const std::string kPlain = "<w:p><w:r><w:t>plain</w:t></w:r></w:p>";

TEST(DOCXNumbering, OrderedLevelsWriteMarkerRules)
{
  const Converted c = Convert(Item(3, "0", "a"));
  const auto has = [&c](StringView Rule) { return c.Style.find(Rule) != String::npos; };
  EXPECT_TRUE(has(u".lfm3_0 li::marker {content:counter(list-item, decimal) \".  \"}")) << qvx::StringToUtf8(c.Style);
  // Only the level's own number becomes a CSS counter; the parent's placeholder stays in the rule
  // as literal text. Levels 1 and 2 get rules although the body uses level 0 alone.
  EXPECT_TRUE(has(u".lfm3_1 li::marker {content:\"%1.\" counter(list-item, decimal) \".  \"}"));
  EXPECT_TRUE(has(u".lfm3_2 li::marker {content:counter(list-item, lower-alpha) \")  \"}"));
  EXPECT_FALSE(has(u".lfm5_"));
  EXPECT_EQ(c.Body, u"<ol start=\"1\" class=\"lfm3_0\" style=\"list-style-position:inside;marker-offset:1em;"
                    u"list-style-type:decimal;\"><li class=\"\">a</li></ol>");
}

// Instances of one abstract numbering share their marker rules: the style
// sheet grows with the distinct markers, not with the instances.
TEST(DOCXNumbering, InstancesWithTheSameMarkerShareOneRule)
{
  std::string numbering = "<w:abstractNum w:abstractNumId=\"0\">" + Level(0, "decimal", "%1.") + "</w:abstractNum>";
  std::string body;
  for (int id = 1; id <= 50; ++id) {
    numbering += "<w:num w:numId=\"" + std::to_string(id) + "\"><w:abstractNumId w:val=\"0\"/></w:num>";
    // The plain paragraph closes each list, so every instance has to open one of its own.
    body += Item(id, "0", "x") + kPlain;
  }
  const Converted c = Convert(body, numbering);
  const auto count = [](const String& Text, StringView What) {
    std::size_t n = 0;
    for (std::size_t at = Text.find(What); at != String::npos; at = Text.find(What, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count(c.Style, u"li::marker"), 1u) << qvx::StringToUtf8(c.Style);
  // All 50 lists carry the class of the first instance, which is how one rule can serve them all.
  EXPECT_EQ(count(c.Body, u"class=\"lfm1_0\""), 50u);
}

TEST(DOCXNumbering, ANumberedHeadingStaysAHeading)
{
  const Converted c = Convert("<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/><w:numPr><w:ilvl w:val=\"0\"/><w:numId "
                              "w:val=\"3\"/></w:numPr></w:pPr><w:r><w:t>Intro</w:t></w:r></w:p>" + Item(3, "1", "a"));
  // The heading is recognised from the style id alone, and its number is not written into the
  // text.
  EXPECT_NE(c.Body.find(u"<h1 class=\"s_Heading1\">Intro</h1>"), String::npos) << qvx::StringToUtf8(c.Body);
  EXPECT_EQ(c.Body.find(u"<li class=\"\">Intro"), String::npos);
  EXPECT_NE(c.Style.find(u".lfm3_1 li::marker {content:\"%1.\" counter(list-item, decimal) \".  \"}"), String::npos);
}

TEST(DOCXNumbering, NestedListsOpenAndCloseByLevel)
{
  const Converted c = Convert(Item(5, "0", "a") + Item(5, "1", "b") + Item(5, "0", "c"));
  // The inner list stands beside the list item before it, not inside it. Its margin comes from the
  // level's indent of 1440 twips: 1440 / 20 = 72pt.
  EXPECT_EQ(c.Body, u"<ul><li class=\"\">a</li><ul><li class=\"\" style=\"margin-left:72pt;\">b</li></ul>"
                    u"<li class=\"\">c</li></ul>");
}

TEST(DOCXNumbering, InterruptedListsContinueAsMarkedParagraphs)
{
  const Converted c = Convert(Item(3, "0", "a") + Item(3, "0", "b") + kPlain + Item(3, "0", "c") +
                              Item(3, "1", "d") + Item(5, "0", "e") + kPlain + Item(5, "0", "f"));
  // Skips the first list, whose items a and b took the numbers 1 and 2; 5 is the length of the
  // closing tag.
  const String rest = c.Body.substr(c.Body.find(u"</ol>") + 5);
  // Once interrupted, instance 3 goes on as paragraphs with the marker written as text: c is 3,
  // and d, the first on its level, is 3.1. Instance 5 has not been used before e, so it still
  // opens a real list, and only f after the break becomes a marked paragraph.
  EXPECT_EQ(rest, u"<div class=\"docpara \">plain</div><div class=\"docpara \">3. c</div>"
                  u"<div class=\"docpara \">3.1. d</div><ul><li class=\"\">e</li></ul>"
                  u"<div class=\"docpara \">plain</div><div class=\"docpara \">&#9679; f</div>");
}

TEST(DOCXNumbering, InstancesOfOneAbstractNumberingShareTheirCount)
{
  TDOCXDocument doc;
  doc.LoadFromBytes(StoredZip(
      {{"word/document.xml", "<w:document" + kW + "><w:body/></w:document>"},
       {"word/numbering.xml", "<w:numbering" + kW + ">" + kNumbering + "</w:numbering>"}}));
  TDOCXNumbering* first = doc.GetNumbering(u"3");
  TDOCXNumbering* second = doc.GetNumbering(u"4");
  // Two separate objects, though their counters are shared. Asking again for the same id returns
  // the same object, so a count carries on between paragraphs.
  ASSERT_NE(first, second);
  EXPECT_EQ(doc.GetNumbering(u"3"), first);
  first->AdvanceLevel(0);
  first->AdvanceLevel(1);
  first->AdvanceLevel(1);
  EXPECT_EQ(first->MarkerText(1), u"1.2. ");
  // Advances level 0 from 1 to 2 for both instances and clears the deeper level, which the first
  // instance sees below as a counter of 0.
  second->AdvanceLevel(0);
  EXPECT_EQ(second->MarkerText(0), u"2. ");
  EXPECT_EQ(first->Counter(1), 0);
  // A level not yet counted is written as 1, although its counter is 0.
  EXPECT_EQ(first->MarkerText(1), u"2.1. ");
  // An undefined id: bullets without text.
  TDOCXNumbering* none = doc.GetNumbering(u"77");
  // An unknown id still gives a usable object, so this call needs no null check.
  EXPECT_EQ(none->MarkerText(0), u"&#9679; ");
  EXPECT_EQ(none->Level(0).Start, 0);
}

TEST(DOCXNumbering, HostileLevelsAndCounts)
{
  // Levels outside 0..20 are no list; a start past a billion is cut.
  const Converted c = Convert(Item(3, "25", "x") + Item(3, "2000000000", "y") + Item(3, "-1", "z"));
  EXPECT_EQ(c.Body, u"<div class=\"docpara \">x</div><div class=\"docpara \">y</div><div class=\"docpara \">z</div>");
  EXPECT_EQ(LetterCount(1, false), u"a");
  EXPECT_EQ(LetterCount(26, false), u"z");
  // The letters have no zero digit: after z (26) comes aa, which is 26 + 1. A count of 0 is
  // written like 1.
  EXPECT_EQ(LetterCount(27, false), u"aa");
  EXPECT_EQ(LetterCount(1000000, true), u"BDWGN");
  EXPECT_EQ(LetterCount(0, false), u"a");
  const Converted big = Convert(Item(6, "0", "a") + kPlain + Item(6, "0", "b"),
                                "<w:abstractNum w:abstractNumId=\"9\"><w:lvl w:ilvl=\"0\"><w:start "
                                "w:val=\"2147483647\"/><w:numFmt w:val=\"lowerLetter\"/><w:lvlText "
                                "w:val=\"&lt;%1&gt;\"/></w:lvl></w:abstractNum>"
                                "<w:num w:numId=\"6\"><w:abstractNumId w:val=\"9\"/></w:num>");
  // The start of 2147483647 is cut to 1000000000, which item a takes. Item b is then 1000000001,
  // or cfdgsxm in letters.
  EXPECT_NE(big.Body.find(u"<ol start=\"1000000000\""), String::npos) << qvx::StringToUtf8(big.Body);
  EXPECT_NE(big.Body.find(u"<div class=\"docpara \">&lt;cfdgsxm&gt; b</div>"), String::npos);
  // The same pattern is escaped differently in each output: the less-than sign is an entity in the
  // paragraph but a CSS escape in the rule, where the space after 3c ends the escape.
  EXPECT_NE(big.Style.find(u"content:\"\\3c \" counter(list-item, lower-alpha) \">  \""), String::npos);
}

}  // namespace
