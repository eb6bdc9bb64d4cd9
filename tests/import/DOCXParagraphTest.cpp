// DOCX paragraphs and runs as HTML: the paragraph element and its groups
// (borders, frames), runs and their classes, text, tabs, symbols, check
// boxes, breaks, content controls and dropped field results.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "html/base/htFastString.h"
#include "html/dom/htNode.h"
#include "import/htDOCXDocument.h"
#include "import/htDOCXParagraph.h"
#include "support/StoredZip.h"
#include "support/ToolRun.h"

namespace {

using namespace html;
using qvx::testing::StoredZip;

// The leading space lets the declaration follow a tag name directly, as in "<w:document" + kW +
// ">".
const std::string kW = " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
// BodyHTML takes this many characters off the front of its result, so the text has to match the
// converter's body start exactly, line break included.
const String kBodyStart = u"<div class=\"docbody part\">\r\n";

// The body HTML of a package with that body and those styles.
String BodyHTML(const std::string& Body, const std::string& Styles = "", bool FormControls = false)
{
  TDOCXDocument doc;
  // The option has to be set before GetHTML, which chooses between check box characters and input
  // elements.
  doc.FormControls = FormControls;
  std::vector<std::pair<std::string, std::string>> members = {
      {"word/document.xml", "<?xml version=\"1.0\"?><w:document" + kW + "><w:body>" + Body + "</w:body></w:document>"}};
  // Without styles the package has no styles part at all, so those cases also cover a document
  // that lacks one.
  if (!Styles.empty())
    members.push_back({"word/styles.xml", "<?xml version=\"1.0\"?><w:styles" + kW + ">" + Styles + "</w:styles>"});
  doc.LoadFromBytes(StoredZip(members));
  String html = doc.GetHTML();
  // These are EXPECT and not ASSERT because the ASSERT macros return without a value, which a
  // function returning a String can't do.
  EXPECT_TRUE(html.starts_with(kBodyStart));
  EXPECT_TRUE(html.ends_with(u"</div>"));
  // The 6 is the length of the closing "</div>". What is left is the body's content alone, so
  // expected strings can be compared whole.
  return html.substr(kBodyStart.size(), html.size() - kBodyStart.size() - 6);
}

TEST(DOCXParagraph, ParagraphsAndRunsWriteTheirElements)
{
  // Some expected values are derived. A symbol keeps the low byte of its code, so F0E8 becomes 232
  // (0xE8), while Symbol's F061 is mapped to the Greek alpha, 945; a code that is no hexadecimal
  // number gives 0. The indent of 720 twips is 36pt (20 twips to the point) and also a left tab
  // stop at 48px (15 twips to the pixel). A cleared tab removes a stop at its own position, so the
  // last case writes no tab stops.
  const struct {
    const char* Body;
    const char16_t* HTML;
  } cases[] = {
      {"<w:p/>", u"<div class=\"docpara \">&nbsp;</div>"},
      {"<w:p><w:r><w:rPr/><w:t>plain</w:t></w:r></w:p>", u"<div class=\"docpara \">plain</div>"},
      {"<w:p><w:r><w:tab/></w:r></w:p>", u"<div class=\"docpara \">&#9;&#8203;</div>"},
      {"<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>a&lt;b</w:t></w:r></w:p>",
       u"<div class=\"docpara \"><span style=\"font-weight:bold;\">a&lt;b</span></div>"},
      {"<w:p><w:r><w:rPr><w:color w:val=\"FF0000\"/></w:rPr><w:t>r</w:t></w:r></w:p>",
       u"<div class=\"docpara \"><span class=\" f0\">r</span></div>"},
      {"<w:p><w:r><w:sym w:font=\"Wingdings\" w:char=\"F0E8\"/></w:r></w:p>",
       u"<div class=\"docpara \"><span style=\"font-family: 'Wingdings'\">&#232;</span>&#8203;</div>"},
      {"<w:p><w:r><w:sym w:font=\"Symbol\" w:char=\"F061\"/></w:r></w:p>",
       u"<div class=\"docpara \"><span style=\"font-family: Cambria\">&#945;</span>&#8203;</div>"},
      {"<w:p><w:r><w:sym w:font=\"x\" w:char=\"zz\"/></w:r></w:p>",
       u"<div class=\"docpara \"><span style=\"font-family: 'x'\">&#0;</span>&#8203;</div>"},
      {"<w:p><w:r><w:rPr><w:rFonts w:ascii=\"Symbol\"/></w:rPr><w:t>a</w:t></w:r></w:p>",
       u"<div class=\"docpara \"><span class=\" f0\">\u03b1</span></div>"},
      {"<w:p><w:r><w:t>a</w:t><w:br/><w:cr/><w:br w:type=\"page\"/></w:r></w:p>",
       u"<div class=\"docpara \">a<br/><br/><div style=\"page-break-before: always;\"></div></div>"},
      {"<w:p><w:r><w:fldChar><w:ffData><w:checkBox><w:checked/></w:checkBox></w:ffData></w:fldChar></w:r>"
       "<w:r><w:fldChar><w:ffData><w:checkBox><w:checked w:val=\"0\"/></w:checkBox></w:ffData></w:fldChar></w:r></w:p>",
       u"<div class=\"docpara \">&#9745;&#8203;&#9744;&#8203;</div>"},
      {"<w:sdt><w:sdtPr><w:id w:val=\"7&quot;\"/><w:tag w:val=\"t\"/></w:sdtPr><w:sdtContent><w:p/></w:sdtContent></w:sdt>",
       u"<div class=\"sdt\" sd-id=\"7&quot;\" sd-tag=\"t\"><div class=\"docpara \">&nbsp;</div></div>"},
      {"<w:p><w:pPr><w:shd w:fill=\"202020\"/></w:pPr><w:r><w:t>x</w:t></w:r></w:p>",
       u"<div class=\"docpara \" style=\"background-color:#202020;color:white;\">x</div>"},
      {"<w:p><w:pPr><w:shd w:fill=\"606060\"/></w:pPr><w:r><w:t>x</w:t></w:r></w:p>",
       u"<div class=\"docpara \" style=\"background-color:#606060;\">x</div>"},
      {"<w:p><w:pPr><w:ind w:left=\"720\"/><w:tabs><w:tab w:val=\"clear\" w:pos=\"100\"/>"
       "<w:tab w:val=\"right\" w:pos=\"1440\"/></w:tabs></w:pPr></w:p>",
       u"<div class=\"docpara \" style=\"margin-left:36pt;tab-stops:left 48px right 96px ;\">&nbsp;</div>"},
      {"<w:p><w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"1440\"/><w:tab w:val=\"clear\" w:pos=\"1440\"/>"
       "</w:tabs></w:pPr></w:p>",
       u"<div class=\"docpara \">&nbsp;</div>"},
  };
  // A failing case is named by its body XML, as the comparison alone would show just the two HTML
  // strings.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Body);
    // BodyHTML loads a new document for each case, so the shared run classes are numbered afresh;
    // that is why more than one case can expect f0.
    EXPECT_EQ(BodyHTML(c.Body), c.HTML);
  }
}

TEST(DOCXParagraph, TabStopsStopAtSixtyFour)
{
  std::string tabs;
  // Positions are i * 15 twips, which is i pixels, and they run down from 100000px to 1px, so the
  // document order is the reverse of the sorted order.
  for (int i = 100000; i > 0; --i) tabs += "<w:tab w:val=\"left\" w:pos=\"" + std::to_string(i * 15) + "\"/>";
  const String html = BodyHTML("<w:p><w:pPr><w:tabs>" + tabs + "</w:tabs></w:pPr></w:p>");
  std::size_t stops = 0;
  // The space in the pattern keeps "margin-left:" and similar properties from being counted as
  // stops.
  for (std::size_t at = html.find(u"left "); at != String::npos; at = html.find(u"left ", at + 1)) ++stops;
  EXPECT_EQ(stops, 64u);
  // The 64 stops kept are the first ones read, 100000px down to 99937px. They are written in
  // ascending order, so the last one read comes first in the list.
  EXPECT_TRUE(html.find(u"tab-stops:left 99937px ") != String::npos) << qvx::StringToUtf8(html.substr(0, 200));
}

TEST(DOCXParagraph, CheckBoxesBecomeInputsWithFormControls)
{
  // Both boxes stand in one run and share a single zero-width space at its end, where the
  // character form above has one for each of its two runs. The w14 element is recognised although
  // its prefix is bound to the namespace "x".
  EXPECT_EQ(BodyHTML("<w:p><w:r><w:checkBox><w:checked w:val=\"1\"/></w:checkBox>"
                     "<w14:checkbox xmlns:w14=\"x\"><w14:checked w14:val=\"0\"/></w14:checkbox></w:r></w:p>",
                     "", true),
            u"<div class=\"docpara \"><input type=\"checkbox\" checked/><input type=\"checkbox\"/>&#8203;</div>");
}

TEST(DOCXParagraph, StylesChooseTheTagAndTheClass)
{
  // The second style has an id that says nothing of headings, so its h2 can come from the style's
  // name alone. The two names also differ in case, "heading 1" and "Heading 2", and both have to
  // be recognised.
  const std::string styles =
      "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/><w:rPr><w:b/></w:rPr>"
      "</w:style><w:style w:type=\"paragraph\" w:styleId=\"Titel2\"><w:name w:val=\"Heading 2\"/></w:style>"
      "<w:style w:type=\"character\" w:styleId=\"Em\"><w:rPr><w:i/></w:rPr></w:style>";
  // The class is built from the style id, not the name. Bold and italic don't appear inline,
  // because they belong to the styles and not to the paragraph or run. Headings have no docpara
  // class, which ParagraphTexts below allows for.
  EXPECT_EQ(BodyHTML("<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:rPr><w:rStyle w:val=\"Em\"/></w:rPr>"
                     "<w:t>T</w:t></w:r></w:p><w:p><w:pPr><w:pStyle w:val=\"Titel2\"/></w:pPr></w:p>",
                     styles),
            u"<h1 class=\"s_Heading1\"><span class=\"s_Em\">T</span></h1><h2 class=\"s_Titel2\">&nbsp;</h2>");
}

TEST(DOCXParagraph, BorderedStylesAndEqualFramesGroupTheirParagraphs)
{
  // A border size counts eighths of a point, so 8 gives the 1pt expected below.
  const std::string styles =
      "<w:style w:type=\"paragraph\" w:styleId=\"Box\"><w:pPr><w:pBdr><w:top w:val=\"single\" w:sz=\"8\"/>"
      "</w:pBdr></w:pPr></w:style>";
  const std::string boxed = "<w:p><w:pPr><w:pStyle w:val=\"Box\"/></w:pPr><w:r><w:t>b</w:t></w:r></w:p>";
  // The border moves to one element around both paragraphs, and each paragraph turns its own off
  // with border:none; otherwise it would be drawn twice. The unstyled third paragraph ends the
  // group and stands outside it.
  EXPECT_EQ(BodyHTML(boxed + boxed + "<w:p/>", styles),
            u"<div style=\"border-top:solid #000000 1pt;\">"
            u"<div class=\"docpara s_Box\" style=\"border:none;\">b</div>"
            u"<div class=\"docpara s_Box\" style=\"border:none;\">b</div></div><div class=\"docpara \">&nbsp;</div>");
  // Frame positions and widths are twips, 20 to the point: 1440 gives 72pt, 2880 gives 144pt and
  // 2000 gives 100pt.
  const std::string framed =
      "<w:p><w:pPr><w:framePr w:x=\"1440\" w:y=\"2880\" w:w=\"2000\" w:vAnchor=\"page\"/></w:pPr>"
      "<w:r><w:t>f</w:t></w:r></w:p>";
  // Three paragraphs show that the group goes on past its second member; with two, a group that
  // closed after a pair would pass as well.
  const String html = BodyHTML(framed + framed + framed);
  EXPECT_EQ(html, u"<div style=\"position:absolute;left:72pt;top:144pt;width:100pt;\">"
                  u"<div class=\"docpara \">f</div><div class=\"docpara \">f</div><div class=\"docpara \">f</div></div>");
}

TEST(DOCXParagraph, ContextualSpacingAndSectionEnds)
{
  const std::string styles =
      "<w:style w:type=\"paragraph\" w:styleId=\"L\"><w:pPr><w:contextualSpacing/></w:pPr></w:style>";
  const std::string item =
      "<w:p><w:pPr><w:pStyle w:val=\"L\"/><w:spacing w:before=\"100\" w:after=\"100\"/></w:pPr></w:p>";
  // Contextual spacing drops the space between neighbours of the same style: the first loses its
  // bottom margin and the second its top margin. The outer margins stay at 100 twips, which is
  // 5pt.
  EXPECT_EQ(BodyHTML(item + item, styles),
            u"<div class=\"docpara s_L\" style=\"margin-bottom:0;margin-top:5pt;\">&nbsp;</div>"
            u"<div class=\"docpara s_L\" style=\"margin-bottom:5pt;margin-top:0;\">&nbsp;</div>");
  // The columns come from the section that ends in this paragraph, but the page break comes from
  // the type of the section after it. Both section elements stand before the paragraph, the second
  // because the first section ends there.
  EXPECT_EQ(BodyHTML("<w:p><w:pPr><w:sectPr><w:cols w:num=\"2\" w:space=\"720\"/></w:sectPr></w:pPr></w:p>"
                     "<w:sectPr><w:type w:val=\"nextPage\"/></w:sectPr>"),
            u"<doc-section></doc-section><doc-section></doc-section>"
            u"<div class=\"docpara \" style=\"column-count:2;column-gap:36pt;page-break-after:always;\">&nbsp;</div>");
  // A continuous section starts on the same page, so the paragraph before it has no page break.
  EXPECT_EQ(BodyHTML("<w:p><w:pPr><w:sectPr/></w:pPr></w:p><w:sectPr><w:type w:val=\"continuous\"/></w:sectPr>"),
            u"<doc-section></doc-section><doc-section></doc-section><div class=\"docpara \">&nbsp;</div>");
}

TEST(DOCXParagraph, PageFieldResultsAreDropped)
{
  TDOCXDocument doc;
  TDOCXNode root;
  // The text node is built outside any loaded package; this link is how it reaches the document
  // and its open fields.
  root.TagObject = &doc;
  root.SetXML(u"<w:p><w:r><w:t>12</w:t></w:r></w:p>");
  auto* text = dynamic_cast<TDOCXTNode*>(root.FindNode(u"w:t"));
  // The node is used right below, so a failed lookup has to end the test here.
  ASSERT_NE(text, nullptr);
  TFastString out(64);
  doc.OpenFields.push_back({u"PAGEREF _Toc1 \\h", false});
  text->AsHTML(out);
  EXPECT_EQ(out.AsString(), u"");
  // Only the instruction changes between the two conversions. The first left the buffer empty, so
  // "12" comes from the second call alone.
  doc.OpenFields.back().Instruction = u"DATE";
  text->AsHTML(out);
  EXPECT_EQ(out.AsString(), u"12");
}

TEST(DOCXParagraph, TextAndMetricsOfAParagraph)
{
  TDOCXNode root;
  // Left and start are both given with different values, to show which one wins; the right side
  // has only end, and the space after is missing.
  root.SetXML(u"<w:body><w:p><w:pPr><w:ind w:start=\"1440\" w:left=\"720\" w:end=\"-1440\"/>"
              u"<w:spacing w:before=\"240\"/></w:pPr><w:r><w:t>a</w:t></w:r><w:r><w:t><w:br/></w:t></w:r>"
              u"<w:hyperlink><w:r><w:t>b</w:t></w:r></w:hyperlink></w:p><w:p/></w:body>");
  auto* p = dynamic_cast<TDOCXPNode*>(root.FindNode(u"w:p"));
  ASSERT_NE(p, nullptr);
  // The break counts as a line end, CR and LF, and the run inside the hyperlink adds its text like
  // a direct child.
  EXPECT_EQ(p->ParagraphText(), u"a\r\nb");
  const TDOCXParagraphMetrics m = p->ParagraphMetrics();
  // Metrics are pixels, 15 twips each. Left wins over start: 720 gives 48, where 1440 would give
  // 96. End stands in for the missing right and may be negative, and a missing space counts as 0.
  EXPECT_DOUBLE_EQ(m.Left, 48);
  EXPECT_DOUBLE_EQ(m.Top, 16);
  EXPECT_DOUBLE_EQ(m.Right, -96);
  EXPECT_DOUBLE_EQ(m.Bottom, 0);
  auto* empty = dynamic_cast<TDOCXPNode*>(p->Parent()->GetNode(1));
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->IsEmpty());
  // The second paragraph was written without children, so asking for its properties creates the
  // w:pPr element, which then stands first. IsEmpty is asked before that changes the node.
  EXPECT_EQ(empty->Props().Tag(), u"w:pPr");
  EXPECT_EQ(empty->GetNode(0)->Tag(), u"w:pPr");
}

String Trimmed(const String& Text)
{
  // The set includes the no-break space, written for an empty paragraph, and the zero-width space,
  // written after tabs and symbols. Python's strip() leaves the zero-width space in place, so the
  // texts would differ without this.
  const auto start = Text.find_first_not_of(u" \r\n\t\u00a0\u200b");
  // Text made of these characters alone has no first character to keep. Past this line the search
  // from the end is sure to find one.
  if (start == String::npos) return {};
  return Text.substr(start, Text.find_last_not_of(u" \r\n\t\u00a0\u200b") + 1 - start);
}

// The inner texts of the paragraph elements below Node, in document order.
void ParagraphTexts(THtNode& Node, std::vector<std::string>& Texts)
{
  for (int i = 0; i < Node.Count(); ++i) {
    // Text nodes and other nodes that are not elements have no tag to test and are skipped.
    auto* child = dynamic_cast<THtmlNode*>(Node.GetNode(i));
    if (!child) continue;
    const String& tag = child->Tag();
    // The digit check keeps other two-letter tags such as hr out.
    const bool heading = tag.size() == 2 && tag[0] == u'h' && tag[1] >= u'1' && tag[1] <= u'6';
    // A matching element is taken whole and not searched further, so its text is listed once.
    // Anything else, such as a table or a wrapping div, is searched for paragraphs inside it. The
    // prefix test also matches classes with a style name, such as "docpara s_Box".
    if (heading || tag == u"li" || child->GetAttribute(u"class").starts_with(u"docpara"))
      Texts.push_back(qvx::StringToUtf8(Trimmed(child->GetInnerText())));
    else
      ParagraphTexts(*child, Texts);
  }
}

TEST(DOCXParagraph, PythonDocxReadsTheParagraphsWeWrite)
{
  // Importing the module is the check that it is installed: Python exits with 0 only if that
  // works.
  QVX_NEED_TOOL(qvx::testing::RunTool("/usr/bin/python3 -c 'import docx' 2>/dev/null").ExitCode == 0, "python3-docx");
  // report.docx (tests/fixtures/office/make_office.py): a heading, lists, a
  // table with merged cells and a header; the picture's and the text box's
  // paragraphs, in which python3-docx reads no text, are not compared.
  const std::string path = qvx::testing::FixturePath("office/report.docx");
  // The script needs the real line break, since Python allows no for statement after a semicolon
  // on the import's line. The path goes in as an argument, so it needs quoting for the shell but
  // not for Python.
  const qvx::testing::TToolResult python = qvx::testing::RunTool(
      "/usr/bin/python3 -c 'import docx, sys\nfor p in docx.Document(sys.argv[1]).paragraphs: print(p.text.strip())' " +
      qvx::testing::Quoted(path));
  ASSERT_EQ(python.ExitCode, 0);
  std::vector<std::string> expected;
  for (std::size_t at = 0, end; at < python.Output.size(); at = end + 1) {
    end = python.Output.find('\n', at);
    // The last line may lack a line break; it then ends with the output.
    if (end == std::string::npos) end = python.Output.size();
    // Empty paragraphs print empty lines and are left out of the comparison.
    if (end > at) expected.push_back(python.Output.substr(at, end - at));
  }
  // The fixed count keeps the test from passing on an empty list, and it makes sure there is a
  // last entry for the message at the end.
  ASSERT_EQ(expected.size(), 7u);
  qvx::TMemoryStream file;
  file.LoadFromFile(qvx::Utf8ToString(path));
  TDOCXDocument doc;
  doc.LoadFromBytes(file.Data());
  THtmlNode html;
  // The written HTML is parsed again, so the comparison works on text with its character
  // references decoded.
  html.Parse(doc.GetHTML());
  std::vector<std::string> written;
  ParagraphTexts(html, written);
  // Every paragraph python3-docx reads is written, in order; the cells'
  // paragraphs, which it lists apart, come in between.
  std::size_t next = 0;
  // next moves on only at a match, so extra paragraphs are passed over but the order has to hold.
  // If the fourth text were missing, next would stay at 3 and the message would name that text.
  for (const std::string& text : written)
    if (next < expected.size() && text == expected[next]) ++next;
  EXPECT_EQ(next, expected.size()) << "first paragraph not written: " << expected[std::min(next, expected.size() - 1)];
}

}  // namespace
