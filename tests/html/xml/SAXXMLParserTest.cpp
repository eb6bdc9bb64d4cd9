/*
 * Checks a pull parser that reads XML from a stream and hands out one event per Next call: a tag
 * start, a tag end or a text. After a call the tag, attributes, text, nesting level and byte
 * position are read from the parser itself, until the next call moves on. Two helpers drain a
 * stream, one into printable events and one up to its first text. Other tests step by hand through
 * skipping, text extraction, long runs and budget charges.
 */
#include <gtest/gtest.h>

#include "Common/xUnicode.h"
#include "Common/xWorkBudget.h"
#include "html/xml/htSAXXMLParser.h"

using namespace html;

namespace {

// Every event as a line: "<tag level", "/tag level" or "text".
std::vector<std::string> Events(const std::string& bytes, THtmlEncoding encoding = heUTF8)
{
  qvx::TMemoryStream stream(bytes);
  THtSAXXMLParser p(stream, encoding);
  std::vector<std::string> events;
  while (p.Next()) {
    // A start tag reports the level with itself counted, an end tag the level left after it
    // closes: <a><b/></a> gives 1, 2, 1, 0.
    const std::string level = " " + std::to_string(p.Level);
    switch (p.EventType()) {
      case seTagStart: events.push_back("<" + qvx::StringToUtf8(p.Tag()) + level); break;
      case seTagEnd: events.push_back("/" + qvx::StringToUtf8(p.Tag()) + level); break;
      case seText: events.push_back(qvx::StringToUtf8(p.Text())); break;
    }
  }
  return events;
}

String FirstText(const std::string& bytes, THtmlEncoding encoding)
{
  qvx::TMemoryStream stream(bytes);
  THtSAXXMLParser p(stream, encoding);
  while (p.Next())
    if (p.EventType() == seText) return p.Text();
  return u"no text";
}

}  // namespace

TEST(SAXXMLParser, ReadsEventsInOrder)
{
  qvx::TMemoryStream stream(std::string("<a x=\"1\" y=2><b/>t&amp;u</a>"));
  THtSAXXMLParser p(stream, heUTF8);
  ASSERT_TRUE(p.Next());
  EXPECT_EQ(p.EventType(), seTagStart);
  EXPECT_EQ(p.Tag(), u"a");
  EXPECT_EQ(p.GetAttr(u"x"), u"1");
  EXPECT_EQ(p.GetAttr(u"y"), u"2");
  EXPECT_EQ(p.GetAttr(u"z"), u"");
  EXPECT_EQ(p.Level, 1);
  // The start tag is 13 bytes long, and the position is just past its ">".
  EXPECT_EQ(p.Position(), 13);
  // The empty element gives a start and an end like an open one, and the reference joins its
  // neighbours in a single text event.
  const std::vector<std::string> rest = {"<b 2", "/b 1", "t&u", "/a 0"};
  for (const std::string& e : rest) {
    ASSERT_TRUE(p.Next());
    const std::string level = " " + std::to_string(p.Level);
    if (p.EventType() == seText)
      EXPECT_EQ(qvx::StringToUtf8(p.Text()), e);
    else
      EXPECT_EQ((p.EventType() == seTagStart ? "<" : "/") + qvx::StringToUtf8(p.Tag()) + level, e);
  }
  EXPECT_FALSE(p.Next());
}

TEST(SAXXMLParser, ReadsNamesAndAttributes)
{
  qvx::TMemoryStream stream(std::string("<w:p a selected x='1' y = \"&lt;&#x41;\">"));
  THtSAXXMLParser p(stream, heUTF8);
  ASSERT_TRUE(p.Next());
  EXPECT_EQ(p.Tag(), u"w:p");
  EXPECT_EQ(p.TagNS(), u"p");
  // Two names have no value and are not kept, which leaves x and y. Blanks around the equals sign
  // are allowed, and names are case-sensitive, so X finds nothing.
  ASSERT_EQ(p.Attributes().Count(), 2);
  EXPECT_EQ(p.GetAttr(u"x"), u"1");
  EXPECT_EQ(p.GetAttr(u"y"), u"<A");
  EXPECT_EQ(p.GetAttr(u"X"), u"");

  qvx::TMemoryStream repeated(std::string("<a z='1' b='2' m='3' b='4'>"));
  THtSAXXMLParser q(repeated, heUTF8);
  ASSERT_TRUE(q.Next());
  ASSERT_EQ(q.Attributes().Count(), 4);
  EXPECT_EQ(q.Attributes().GetName(0), u"b");  // sorted by name, found by binary search
  EXPECT_EQ(q.GetAttr(u"b"), u"4");            // a repeated name reads as its last value
  EXPECT_EQ(q.GetAttr(u"m"), u"3");
  EXPECT_EQ(q.GetAttr(u"z"), u"1");
  // The declaration arrives as a start and end pair whose tag keeps the question mark, so callers
  // have to expect it before the root.
  EXPECT_EQ(Events("<?xml version=\"1.0\"?><r/>"), (std::vector<std::string>{"<?xml 1", "/?xml 0", "<r 1", "/r 0"}));
}

TEST(SAXXMLParser, ResolvesReferences)
{
  // A reference that cannot be resolved stays as it was typed, including a known name without its
  // semicolon. Zero and numbers too large for Unicode become U+FFFD.
  const std::pair<const char*, const char16_t*> cases[] = {
      {"&#65;&#x41;&#x1F600;", u"AA\U0001F600"},
      {"&lt;&gt;&quot;&apos;&nbsp;&amp;", u"<>\"'\u00A0&"},
      {"&bogus and more", u"&bogus and more"},
      {"&unknown;", u"&unknown;"},
      {"&copy; &eacute;&Eacute;&EACUTE;", u"\u00A9 \u00E9\u00C9&EACUTE;"},  // HTML names, case-sensitive
      {"&#x41;&copy", u"A&copy"},
      {"&#0;&#xFFFFFFFFF;", u"\uFFFD\uFFFD"},
      {"a & b", u"a & b"},
  };
  for (const auto& [text, decoded] : cases)
    EXPECT_EQ(FirstText(std::string("<a>") + text + "</a>", heUTF8), decoded) << text;
}

TEST(SAXXMLParser, ChoosesTheEncoding)
{
  // The byte order mark wins over the encoding passed in.
  EXPECT_EQ(FirstText("\xEF\xBB\xBF<a>\xC3\xA9</a>", heANSI), u"é");
  // The declaration also wins over the argument: byte 0xC0 is U+0410 in windows-1251 and would not
  // be valid UTF-8 here.
  EXPECT_EQ(FirstText("<?xml version=\"1.0\" encoding=\"windows-1251\"?><a>\xC0</a>", heUTF8), u"\u0410");
  EXPECT_EQ(FirstText("<?xml encoding=\"UTF-8\"?><a>\xC3\xA9</a>", heDefault), u"é");
  EXPECT_EQ(FirstText("<?xml encoding=\"no-such\"?><a>\xE9</a>", heDefault), u"é");  // fallback code page
  // A mark outranks the declaration.
  EXPECT_EQ(FirstText("\xEF\xBB\xBF<?xml encoding=\"windows-1251\"?><a>\xC3\xA9</a>", heDefault), u"é");
  // The length is given because the text holds zero bytes: 2 for the mark and 2 for each of 8
  // characters make 18.
  const std::string utf16le("\xFF\xFE<\0a\0>\0\xE9\0<\0/\0a\0>\0", 18);
  EXPECT_EQ(FirstText(utf16le, heDefault), u"é");
  // Without its mark the same text depends on the encoding passed in.
  EXPECT_EQ(FirstText(utf16le.substr(2), heUTF16), u"é");
  const std::string utf16be("\xFE\xFF\0<\0a\0>\0\xE9", 10);
  EXPECT_EQ(FirstText(utf16be, heDefault), u"é");
}

TEST(SAXXMLParser, SkipLevelLeavesTheElement)
{
  qvx::TMemoryStream stream(std::string("<r><a><b><c/>x</b><d/></a><e/></r>"));
  THtSAXXMLParser p(stream, heUTF8);
  ASSERT_TRUE(p.Next());
  ASSERT_TRUE(p.Next());
  ASSERT_EQ(p.Tag(), u"a");
  // Called on the start of a, this passes over b, c, x and d and stops on the end tag of a, so the
  // following Next gives its sibling e.
  p.SkipLevel();
  EXPECT_EQ(p.EventType(), seTagEnd);
  EXPECT_EQ(p.Tag(), u"a");
  EXPECT_EQ(p.Level, 1);
  ASSERT_TRUE(p.Next());
  EXPECT_EQ(p.Tag(), u"e");
}

TEST(SAXXMLParser, ExtractsText)
{
  qvx::TMemoryStream stream(std::string(
      "<html><head><title>T</title></head><body><p>A</p><div>B</div><span>  C  </span>  <i>\n D</i> <b>E</b><u>\n\tF</u></body></html>"));
  THtSAXXMLParser p(stream, heUTF8);
  TFastString fs(64);
  p.ExtractText(fs, nullptr);
  // The title is left out, and p and div begin with a carriage return. Of the five blanks and the
  // newline between C and D two blanks remain, and before F the tab stays while the newline goes.
  EXPECT_EQ(fs.ToString(), u"\rA\rB\rC  D E\tF");

  qvx::TMemoryStream again(std::string("<a>1</a><b>2</b><c>3</c>"));
  THtSAXXMLParser q(again, heUTF8);
  TFastString some(64);
  int calls = 0;
  // The callback answers true once and then false, which ends the extraction before "3" is added.
  q.ExtractText(some, [&calls](THtSAXXMLParser&, TFastString&) { return ++calls < 2; });
  EXPECT_EQ(some.ToString(), u"12");
}

TEST(SAXXMLParser, ReturnsRunsLongerThanTheWindowWhole)
{
  String text;
  std::string utf8;
  for (int i = 0; i < 100000; ++i) {
    text += u"xé";  // three bytes: multi-byte characters straddle every refill
    utf8 += "x\xC3\xA9";
  }
  // Guards the test itself: if the window grew past these 300000 bytes, no refill would be needed
  // inside a run and the checks below would prove nothing.
  ASSERT_GT(utf8.size(), THtSAXXMLParser::kWindowSize);
  qvx::TMemoryStream stream("<a v=\"" + utf8 + "\">" + utf8 + "&amp;</a>");
  THtSAXXMLParser p(stream, heUTF8);
  ASSERT_TRUE(p.Next());
  EXPECT_EQ(p.GetAttr(u"v"), text);
  ASSERT_TRUE(p.Next());
  EXPECT_EQ(p.Text(), text + u"&");
  ASSERT_TRUE(p.Next());
  EXPECT_EQ(p.Tag(), u"a");
  // The position counts bytes, not characters, so at the end it equals the stream size.
  EXPECT_EQ(p.Position(), static_cast<std::int64_t>(stream.Size()));
  EXPECT_FALSE(p.Next());
}

// Each event is charged to the thread's work budget, a batch at a time: a
// part of millions of empty elements stops at the budget of its file.
TEST(SAXXMLParser, EventsAreChargedToTheBudget)
{
  std::string xml = "<sheetData>";
  for (int i = 0; i < 100000; ++i) xml += "<row/>";
  xml += "</sheetData>";
  const auto readAll = [&xml] {
    qvx::TMemoryStream stream(xml);
    THtSAXXMLParser p(stream, heUTF8);
    while (p.Next()) {
    }
  };
  {
    qvx::TWorkBudget budget(0);
    // Charges go to this budget while the scope lives, so the reading has to happen inside the
    // block.
    const qvx::TWorkBudgetScope scope(budget);
    readAll();
    // Two events a row, less the batch not yet full.
    EXPECT_GE(budget.Used(), (200000 - THtSAXXMLParser::kEventBatch) * THtSAXXMLParser::kUnitsPerEvent);
  }
  qvx::TWorkBudget tight(0);
  // Leaves 1000 units, far fewer than 200000 events need, so the reading has to stop partway with
  // an exception.
  tight.Charge(tight.Limit() - 1000);
  const qvx::TWorkBudgetScope scope(tight);
  EXPECT_THROW(readAll(), qvx::EWorkBudgetExceeded);
}
