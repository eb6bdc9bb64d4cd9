// DOCX fields, links, bookmarks, text inputs and comment ranges: hyperlink
// fields open and close their links also when fields nest or never end,
// page and date fields write their values, bookmark links and anchors.
#include <gtest/gtest.h>

#include <string>

#include "Common/xDateFormat.h"
#include "Common/xDateTime.h"
#include "Common/xFormatSettings.h"
#include "Common/xToken.h"
#include "Common/xUnicode.h"
#include "import/htDOCXDocument.h"
#include "import/htDOCXFields.h"
#include "support/DOCXPackage.h"

namespace {

using namespace html;
using qvx::testing::DOCXBodyHTML;
using qvx::testing::kDOCXNamespaces;

// A field is a sequence of runs: "begin", the code, "separate", the stored result, "end". The
// tests join these pieces by hand, so they can also leave some out.
std::string Field(const std::string& Type)
{
  return "<w:r><w:fldChar w:fldCharType=\"" + Type + "\"/></w:r>";
}

// Code is placed in the XML as it stands, so the characters < and & must already be escaped. The
// xml:space attribute keeps the blanks around a code such as " PAGE ".
std::string Instruction(const std::string& Code)
{
  return "<w:r><w:instrText xml:space=\"preserve\">" + Code + "</w:instrText></w:r>";
}

// There is no xml:space here, yet the tests expect outer blanks to be kept, as in "before " ahead
// of a link.
std::string Text(const std::string& Value)
{
  return "<w:r><w:t>" + Value + "</w:t></w:r>";
}

// The HTML of the first paragraph, without the zero-width spaces after runs
// that hold no text.
String Paragraph(const std::string& Runs)
{
  String html = DOCXBodyHTML("<w:p>" + Runs + "</w:p>");
  // These would otherwise appear for the runs that hold only field characters or code, and each
  // expected string would have to list them.
  html = qvx::ReplaceAllText(html, u"&#8203;", u"");
  const auto start = html.find(u"<div class=\"docpara \">");
  // The last closing div belongs to the wrapper around the body, so the search steps back to the
  // one before it. The result is cut in front of that tag, which is why the expected strings have
  // no closing div. Runs must make up a single paragraph for this to hold.
  const auto end = html.rfind(u"</div>", html.rfind(u"</div>") - 1);  // the paragraph's end
  // EXPECT is used because the ASSERT macros return without a value and cannot stand in a function
  // that returns a String.
  EXPECT_NE(start, String::npos);
  return html.substr(start, end - start);
}

std::size_t Count(const String& Text, StringView Part)
{
  std::size_t n = 0;
  for (auto at = Text.find(Part); at != String::npos; at = Text.find(Part, at + 1)) ++n;
  return n;
}

TEST(DOCXFields, HyperlinkFieldsAreLinksUntilTheirEnd)
{
  // The cases cover a quoted target, the \o switch that sets the title, characters that need
  // escaping, and a target without quotes. In the third, the XML parser turns &lt;&amp; into <&
  // and the writer must escape them again for the attribute.
  const struct {
    std::string Code;
    const char16_t* Link;
  } cases[] = {
      {" HYPERLINK \"http://example.org/\" ", u"<a href=\"http://example.org/\" title=\"\">"},
      {"HYPERLINK \"http://example.org/\" \\o \"Tip\"", u"<a href=\"http://example.org/\" title=\"Tip\">"},
      {"HYPERLINK \"http://a/?q=&lt;&amp;\" \\o \"x &amp; y\"", u"<a href=\"http://a/?q=&lt;&amp;\" title=\"x &amp; y\">"},
      {"HYPERLINK http://plain/", u"<a href=\"http://plain/\" title=\"\">"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Code);
    // Text on both sides shows that the link opens after "before " and closes ahead of " after",
    // so the field takes in neither.
    const String html = Paragraph(Text("before ") + Field("begin") + Instruction(c.Code) + Field("separate") +
                                  Text("site") + Field("end") + Text(" after"));
    EXPECT_EQ(html, u"<div class=\"docpara \">before " + String(c.Link) + u"site</a> after");
  }
  // The code may come in pieces.
  EXPECT_EQ(Paragraph(Field("begin") + Instruction("HYPER") + Instruction("LINK \"http://x/\"") + Field("separate") +
                      Text("x") + Field("end")),
            u"<div class=\"docpara \"><a href=\"http://x/\" title=\"\">x</a>");
}

TEST(DOCXFields, NestedFieldsCloseTheirOwnLinks)
{
  // A page reference inside a link's result: its end does not close the
  // link, its result is dropped, and the link's end closes it.
  const String html =
      Paragraph(Field("begin") + Instruction("HYPERLINK \"#_Toc1\"") + Field("separate") + Text("Intro ") +
                Field("begin") + Instruction(" PAGEREF _Toc1 \\h ") + Field("separate") + Text("3") + Field("end") +
                Text(" more") + Field("end") + Text(" out"));
  // The two blanks between "Intro" and "more" are the end of one text and the start of the next.
  // They meet because the stored page number 3 between them is not written.
  EXPECT_EQ(html, u"<div class=\"docpara \"><a href=\"#_Toc1\" title=\"\">Intro  more</a> out");
}

TEST(DOCXFields, FieldsLeftOpenEndWithTheBody)
{
  // The field begins in the first paragraph and has no end, so the second paragraph still belongs
  // to its result.
  const String html = DOCXBodyHTML("<w:p>" + Field("begin") + Instruction("HYPERLINK \"http://x/\"") +
                                   Field("separate") + Text("x") + "</w:p><w:p>" + Text("y") + "</w:p>");
  EXPECT_EQ(Count(html, u"<a href"), 1u);
  // The link is closed after both paragraphs and before the body's own closing div, which keeps
  // the markup balanced.
  EXPECT_TRUE(html.ends_with(u"</a></div>")) << qvx::StringToUtf8(html);
  // Many nested begins without ends: each link is closed once, at the end.
  std::string nested;
  // Each begin lies in the result of the one before, so 10000 fields are open at once when the
  // body ends.
  for (int i = 0; i < 10000; ++i) nested += Field("begin") + Instruction("HYPERLINK \"#a\"") + Field("separate");
  const String deep = DOCXBodyHTML("<w:p>" + nested + "</w:p>");
  EXPECT_EQ(Count(deep, u"<a href=\"#a\""), 10000u);
  // Equal numbers of opening and closing tags show that no open field is forgotten and none is
  // closed twice.
  EXPECT_EQ(Count(deep, u"</a>"), 10000u);
  // An end without a begin closes nothing.
  EXPECT_EQ(Paragraph(Field("end") + Text("z")), u"<div class=\"docpara \">z");
}

TEST(DOCXFields, PageAndDateFieldsWriteTheirValues)
{
  // Formatted with the default settings, whose shape is checked at the end of the test.
  const String today = qvx::FormatDateTime(qvx::FormatSettings().ShortDateFormat, qvx::Now());
  const struct {
    std::string Code;
    String Value;
  } cases[] = {
      {" PAGE ", u"<span class=\"pagenum\"/>"},
      {"NUMPAGES \\* Arabic", u"<span class=\"pagecount\"/>"},
      {"PAGEREF _Toc1", u""},
      {"DATEX", u"9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Code);
    // The stored result is "9" in each case, which shows what becomes of it: PAGE and NUMPAGES
    // replace it with a span, PAGEREF drops it, and DATEX, which merely starts like DATE, is an
    // unknown code and keeps it.
    EXPECT_EQ(Paragraph(Field("begin") + Instruction(c.Code) + Field("separate") + Text("9") + Field("end")),
              u"<div class=\"docpara \">" + c.Value);
  }
  // Ten characters with a dash at index 4 fit a form such as 2021-03-03. The length is asserted
  // first so that the index below is in range.
  ASSERT_EQ(today.size(), 10u);
  EXPECT_EQ(today[4], u'-');
}

TEST(DOCXFields, DateFieldsShowTheirStoredResultOnceAndTodayOnlyWithoutOne)
{
  const String today = qvx::FormatDateTime(qvx::FormatSettings().ShortDateFormat, qvx::Now());
  // The part shared by all cases, a date field up to the end of its code. Each case adds its own
  // remainder.
  const std::string date = Field("begin") + Instruction("DATE \\@ \"d MMMM yyyy\"");
  // A stored result wins, also when it comes from a field nested in the result. Where there is no
  // result text, today's date appears, in ShortDateFormat and not in the picture given in the
  // code.
  const struct {
    const char* Name;
    std::string Runs;
    String Shown;
  } cases[] = {
      {"stored result", date + Field("separate") + Text("3 March 2021") + Field("end"), u"3 March 2021"},
      {"result of a nested field", date + Field("separate") + Field("begin") + Instruction("QUOTE x") +
                                       Field("separate") + Text("3 March 2021") + Field("end") + Field("end"),
       u"3 March 2021"},
      {"no separate", date + Field("end"), today},
      {"empty result", date + Field("separate") + Field("end"), today},
      {"field left open without result", date, today},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The "." follows the field directly. In the case left open it falls inside the field, and
    // today's date must still come ahead of it.
    EXPECT_EQ(Paragraph(Text("on ") + c.Runs + Text(".")), u"<div class=\"docpara \">on " + c.Shown + u".");
  }
}

TEST(DOCXFields, BookmarkLinksAndAnchors)
{
  EXPECT_EQ(Paragraph("<w:hyperlink w:anchor=\"Intro\">" + Text("go") + "</w:hyperlink>"),
            u"<div class=\"docpara \"><a href=\"#Intro\">go</a>");
  // The quotation mark is escaped again on output, since it would otherwise end the href attribute
  // early.
  EXPECT_EQ(Paragraph("<w:hyperlink w:anchor=\"a&quot;b\">" + Text("go") + "</w:hyperlink>"),
            u"<div class=\"docpara \"><a href=\"#a&quot;b\">go</a>");
  // No relationship is supplied for rId9, so there is no target: the text is written without a
  // link around it.
  EXPECT_EQ(Paragraph("<w:hyperlink r:id=\"rId9\">" + Text("go") + "</w:hyperlink>"), u"<div class=\"docpara \">go");
  EXPECT_EQ(Paragraph("<w:bookmarkStart w:id=\"0\" w:name=\"Intro\"/>" + Text("t") + "<w:bookmarkEnd w:id=\"0\"/>"),
            u"<div class=\"docpara \"><a class=\"bookmark\" id=\"Intro\" _toc_id=\"Intro\"></a>t");
  // A bookmark between cells marks the next cell, inside it.
  const String table = DOCXBodyHTML(
      "<w:tbl><w:tr><w:tc><w:p/></w:tc><w:bookmarkStart w:id=\"1\" w:name=\"Cell\"/><w:tc><w:p>" + Text("c") +
      "</w:p></w:tc></w:tr></w:tbl>");
  // An anchor directly inside a table row would be invalid HTML, so it has to wait for the next td
  // and be written as its first content.
  EXPECT_NE(table.find(u"<td><a class=\"bookmark\" id=\"Cell\" _toc_id=\"Cell\"></a><div"), String::npos)
      << qvx::StringToUtf8(table);
  // The anchor must appear once, not both between the cells and in the cell.
  EXPECT_EQ(Count(table, u"class=\"bookmark\""), 1u);
}

TEST(DOCXFields, ABookmarksTextRunsToItsOwnEnd)
{
  // In the first case the end with id 2 is passed over because the start has id 1, and the break
  // adds "\r\n". The change of paragraph adds nothing by itself, as "xy" in the second case shows.
  const struct {
    std::string Body;
    const char16_t* Text;
  } cases[] = {
      // Texts and breaks in document order, across paragraphs; another
      // bookmark's end does not stop it.
      {"<w:p><w:bookmarkStart w:id=\"1\" w:name=\"B\"/>" + Text("ab") + "<w:bookmarkEnd w:id=\"2\"/></w:p><w:p>"
       "<w:r><w:br/><w:t>c</w:t></w:r><w:bookmarkEnd w:id=\"1\"/>" + Text("after") + "</w:p>",
       u"ab\r\nc"},
      // Without its end, the text runs to the end of the document.
      {"<w:p><w:bookmarkStart w:id=\"1\" w:name=\"B\"/>" + Text("x") + "</w:p><w:p>" + Text("y") + "</w:p>", u"xy"},
      {"<w:p><w:bookmarkStart w:id=\"1\" w:name=\"B\"/><w:bookmarkEnd w:id=\"1\"/>" + Text("x") + "</w:p>", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Body);
    TDOCXDocument doc;
    qvx::testing::LoadDOCXBody(doc, c.Body);
    auto* bookmark = dynamic_cast<TDOCXBookmarkNode*>(doc.MainPart->FindNode(u"w:bookmarkStart"));
    ASSERT_NE(bookmark, nullptr);
    // The text is gathered from the bookmark node across its following content, so the whole
    // document has to be loaded, not just the node's own paragraph.
    EXPECT_EQ(bookmark->Text(), c.Text);
  }
}

TEST(DOCXFields, TextInputsAndCommentRanges)
{
  // A text input without a stored result shows its default value, escaped for HTML: a<b is written
  // as a&lt;b.
  EXPECT_EQ(Paragraph("<w:r><w:fldChar w:fldCharType=\"begin\"><w:ffData><w:textInput><w:default w:val=\"a&lt;b\"/>"
                      "</w:textInput></w:ffData></w:fldChar></w:r>" + Field("end")),
            u"<div class=\"docpara \">a&lt;b");
  // The namespace declarations are joined directly to the element name, so the constant has to
  // bring its own leading blank.
  const std::string comments = "<w:comments" + kDOCXNamespaces +
                               "><w:comment w:id=\"1\"><w:p><w:r><w:t>Check &quot;this&quot;</w:t></w:r></w:p>"
                               "</w:comment></w:comments>";
  const String html = DOCXBodyHTML("<w:p>" + Text("a") + "<w:commentRangeStart w:id=\"1\"/>" + Text("b") +
                                       "<w:commentRangeEnd w:id=\"1\"/>" + Text("c") +
                                       "<w:commentRangeStart w:id=\"7\"/>" + Text("d") + "</w:p>",
                                   {{"word/comments.xml", comments}});
  // Only "b" lies between the start and end of range 1. The comment's text becomes the title, with
  // its quotation marks escaped.
  EXPECT_NE(html.find(u">a<abbr title=\"Check &quot;this&quot;\">b</abbr>c"), String::npos)
      << qvx::StringToUtf8(html);
  // Range 7 has neither a comment nor an end, and must not open an abbr that would stay unclosed.
  EXPECT_EQ(Count(html, u"<abbr"), 1u);
}

}  // namespace
