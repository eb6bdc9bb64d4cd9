/*
 * Checks the Markdown renderer at two levels: whole documents, where the constructor splits the
 * text into lines and Render writes HTML to OutStream, and single runs of text, which go straight
 * through Escape. Further tests cover the highlighter hook and the registered extensions, link
 * targets that try to break out of their attribute, counters at their limit, and the growth of the
 * running time with the input. Extensions are registered for the class, not for one parser, so the
 * one added here stays for parsers made later.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Common/xUnicode.h"
#include "html/dom/htNode.h"
#include "import/htMarkdown.h"
#include "support/Linearity.h"

namespace {

using html::TMDParser;
using qvx::String;
using qvx::StringView;

std::string Utf8(StringView s) { return qvx::StringToUtf8(s); }

std::string Html(StringView markdown)
{
  TMDParser parser(markdown);
  parser.Render();
  return Utf8(parser.OutStream->ToString());
}

// Escape is called on a parser of an empty document, so the result has no paragraph around it and
// no reference definitions are known.
std::string Inline(StringView text)
{
  TMDParser parser(u"");
  return Utf8(parser.Escape(text));
}

// Counts matches that do not overlap, since each search starts after the previous match. The part
// must not be empty, or the search would stay at one place for ever.
std::size_t Occurrences(const std::string& text, const std::string& part)
{
  std::size_t n = 0;
  for (std::size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + part.size())) ++n;
  return n;
}

TEST(Markdown, Blocks)
{
  // Each case names a piece the output must hold and one it must not, the second being what a
  // wrong reading would leave. For example, eight "#" must give h6, the deepest heading, and no
  // h8; and "<!-->" is a complete comment, so the heading on the next line is still rendered.
  struct TCase {
    const char16_t* In;
    const char* Has;
    const char* HasNot;
  } const cases[] = {
      {u"Title\n=====", "<h1>Title</h1>", "<p>"},
      {u"Title\n-----", "<h2>Title</h2>", "<p>"},
      {u"a\n\n---", "<hr/>", "<h2>"},
      {u"###A###", "<h3>A</h3>", "#"},
      {u"########A", "<h6>A</h6>", "<h8>"},
      // Four blanks or a tab make code without them; one to three blanks do not.
      {u"    code <x>", "<pre><code>\r\ncode &lt;x&gt;\r\n</code></pre>", "    code"},
      {u"\tcode", "<pre><code>\r\ncode\r\n</code></pre>", "\t"},
      {u" one", "<p> one\r\n", "<pre>"},
      {u"   three", "<p>   three\r\n", "<pre>"},
      // A fence keeps its lines as they stand, Markdown-looking ones too.
      {u"```c\nint a<b;\n# x\n[id]: y\n```\nafter", "<pre><code>int a&lt;b;\r\n# x\r\n[id]: y\r\n</code></pre>", "<h1>"},
      {u"3. item", "<ol start=\"3\">\r\n<li>item</li>\r\n</ol>\r\n", "<ul>"},
      {u"- a\n\t- b", "<ul>\r\n<li>a<ul>\r\n<li>b</li>\r\n</ul>\r\n</li>\r\n</ul>\r\n", "<p>"},
      {u"> a\n> > b", "<blockquote>\r\na\r\n<blockquote>\r\nb\r\n</blockquote>\r\n</blockquote>\r\n", "<p>"},
      {u"one\ntwo", "<p>one two\r\n</p>", "one\r\n"},
      {u"<div>\nx *y*\n</div>", "<div>\r\nx *y*\r\n</div>\r\n", "<em>"},
      // Comments pass through as HTML, over several lines, blank ones and
      // ones that look like Markdown, and after a paragraph's line.
      {u"<!-- TODO: http://e.org -->\ntext", "<!-- TODO: http://e.org -->\r\n", "&lt;!--"},
      {u"<!--\n# not a heading\n\n* x\n-->\nafter", "<!--\r\n# not a heading\r\n\r\n* x\r\n-->\r\n", "<h1>"},
      {u"para\n  <!-- note -->", "  <!-- note -->\r\n", "&lt;"},
      {u"<!-->\n# heading", "<h1>heading</h1>", "# heading"},
      {u"a\\\nb", "a\r\n<br/>", "\\"},
      {u"a  \nb", "a  \r\n<br/>", "a b"},
  };
  for (const TCase& c : cases) {
    const std::string html = Html(c.In);
    EXPECT_NE(html.find(c.Has), std::string::npos) << Utf8(c.In) << " gave " << html;
    EXPECT_EQ(html.find(c.HasNot), std::string::npos) << Utf8(c.In) << " gave " << html;
  }
}

TEST(Markdown, TableWithHeaderRowAndAlignment)
{
  // The colon after the dashes aligns the second column to the right. The alignment shows on the
  // body cell only: the header cell has no attribute, and the row of dashes gives no output.
  EXPECT_EQ(Html(u"| a | b |\n|---|---:|\n| 1 | 2 |"),
            "<table><tr><th>a</th><th>b</th></tr><tr><td>1</td><td align=\"right\">2</td></tr></table>");
}

TEST(Markdown, ColumnsPastTheAlignmentTableKeepTheDefault)
{
  String text = u"|h|\n|";
  // One column more than the alignments that are kept: of 1026 right-aligned columns the first
  // 1025 get the attribute, and the last one is written as a plain cell, not dropped.
  for (int i = 0; i < 1026; ++i) text += u"---:|";
  text += u"\n|";
  for (int i = 0; i < 1026; ++i) text += u"x|";
  const std::string html = Html(text);
  EXPECT_EQ(Occurrences(html, "<td align=\"right\">x</td>"), 1025u);
  EXPECT_NE(html.find("<td align=\"right\">x</td><td>x</td></tr>"), std::string::npos);
}

TEST(Markdown, InlineRules)
{
  // Here the output is compared as a whole. Marks need the right surroundings: "_" inside a word
  // and "*" between blanks stay text, as does a code mark that is never closed. In "\<b>" the
  // backslash makes the "<" text, and the ">" left over is not escaped. A note without a
  // definition still gives a link, with its own id as the title.
  struct TCase {
    const char16_t* In;
    const char* Out;
  } const cases[] = {
      {u"&amp;", "&amp;"},
      {u"a & b", "a &amp; b"},
      {u"*x*", "<em>x</em>"},
      {u"**x**", "<strong>x</strong>"},
      {u"_x_", "<em>x</em>"},
      {u"a_b_c", "a_b_c"},
      {u"a * b", "a * b"},
      {u"~~x~~", "<s>x</s>"},
      {u"~x~", "<sub>x</sub>"},
      {u"^x^", "<sup>x</sup>"},
      {u"`a<b`", "<code>a&lt;b</code>"},
      {u"``a`b``", "<code>a`b</code>"},
      {u"`open", "`open"},
      {u"<www.example.org>", "<a href=\"www.example.org\">www.example.org</a>"},
      {u"<b>", "<b>"},
      {u"< b", "&lt; b"},
      {u"<b", "&lt;b"},
      {u"a > b", "a &gt; b"},
      {u"![alt](p.png \"t\")", "<img src=\"p.png\" alt=\"alt\" title=\"t\"/>"},
      {u"[x](http://e.org)", "<a href=\"http://e.org\">x</a>"},
      {u"[*x*](u \"T\")", "<a href=\"u\" title=\"T\"><em>x</em></a>"},
      {u"\\*", "*"},
      {u"\\<b>", "&lt;b>"},
      {u"a <!-- see e.org --> b", "a <!-- see e.org --> b"},
      {u"a <!-- open", "a &lt;!-- open"},
      // Brackets that name no definition stay text.
      {u"[sic] and [", "[sic] and ["},
      {u"[^2]", "<a href=\"#\" title=\"2\">[2]</a>"},
  };
  for (const TCase& c : cases) EXPECT_EQ(Inline(c.In), c.Out) << Utf8(c.In);
}

TEST(Markdown, ReferenceLinksAndNotes)
{
  // The ids are matched without regard to case, so [ID] finds [id]. A link whose id is unknown
  // vanishes together with its text, which is why two blanks stand between the first two links
  // below.
  const std::string html = Html(
      u"[id]: http://e.org\n[t]: <http://t.org> \"T\"\n[^1]: The note\n\n"
      u"[x][ID] [y][nope] [t] ![pic][id] see[^1]");
  EXPECT_NE(html.find("<a href=\"http://e.org\">x</a>  <a href=\"http://t.org\" title=\"T\">t</a> "
                      "<img src=\"http://e.org\" alt=\"pic\"/> see<a href=\"#\" title=\"The note\">[1]</a>"),
            std::string::npos)
      << html;
  EXPECT_EQ(html.find("nope"), std::string::npos);
  EXPECT_EQ(html.find("[id]"), std::string::npos) << "a definition is no text";
}

TEST(Markdown, FencedCodeGoesThroughTheHighlighter)
{
  TMDParser parser(u"```pas\nbegin\n```\n```\n<x>\n```");
  String seenLang;
  // The hook changes the code in place and returns true to have it used, and its markup then
  // reaches the output unescaped. The second fence names no language: its code is escaped and has
  // no b element, and seenLang still holds "pas", so the hook was not called for it.
  parser.OnSyntaxHighlight = [&](String& code, const String& lang) {
    seenLang = lang;
    code = u"<b>" + code + u"</b>";
    return true;
  };
  parser.Render();
  EXPECT_EQ(Utf8(seenLang), "pas");
  EXPECT_EQ(Utf8(parser.OutStream->ToString()),
            "<pre><code><b>begin\r\n</b></code></pre><pre><code>&lt;x&gt;\r\n</code></pre>");
}

TEST(Markdown, ExtensionsSeeEveryRenderedLine)
{
  // Static, because a member function of a local class cannot use the automatic variables around
  // it. It also stays valid for extensions made after this test, as the registration outlives it.
  static int calls = 0;
  struct TCounting : html::TMDExtension {
    // Counts the call and returns false, so the extension does not claim the line for itself.
    bool ProcessLine(TMDParser&, std::size_t&) override { return ++calls, false; }
  };
  TMDParser::RegisterExtenstion([] { return std::make_unique<TCounting>(); });
  TMDParser parser(u"# a\n\nb");
  parser.Render();
  // The three calls are for the heading, the blank line and the paragraph; blank lines are offered
  // to extensions too.
  EXPECT_EQ(calls, 3);
}

// A link target holding a double quote and a script element adds neither an
// attribute nor an element: the HTML parser finds the paragraph and the links.
TEST(Markdown, LinkTargetsCannotAddAttributesOrElements)
{
  const String html = [] {
    TMDParser parser(u"[x](http://e.org/\"><script>alert(1)</script>) ![y](a.png\" onerror=\"x \"t\")");
    parser.Render();
    return parser.OutStream->ToString();
  }();
  html::THtmlNode root;
  root.Parse(html);
  std::string tags;
  // Walks the parsed tree in document order and writes each element as its tag with its attribute
  // names in parentheses, so one string shows any element or attribute that slipped in. Text nodes
  // are skipped, and an element may have no attribute list at all.
  for (const html::THtNode* node = &root; node; node = node->NextNode())
    if (node->IsElement()) {
      tags += Utf8(node->Tag()) + "(";
      for (int i = 0; node->Attributes() && i < node->Attributes()->Count(); ++i)
        tags += Utf8(node->Attributes()->GetName(i)) + " ";
      tags += ")";
    }
  // The script tag and the onerror attribute from the input must be missing here. The names of the
  // img come back as alt, src, title, although the renderer writes src first.
  EXPECT_EQ(tags, "body()p()a(href )img(alt src title )") << Utf8(html);
}

TEST(Markdown, LevelsSaturateInTheirSixteenBits)
{
  // Both counts are above 65535, the largest value of sixteen bits. If they wrapped round, 100000
  // would turn into 34464 and 70000 into 4464.
  TMDParser parser(String(100000, u'>') + u" a\n" + String(70000, u'\t') + u"b");
  ASSERT_EQ(parser.Count(), 2u);
  EXPECT_EQ(parser.Lines[0].QuoteLevel, 65535);
  EXPECT_EQ(parser.Lines[1].Ident, 65535);
  parser.Render();
  const std::string html = Utf8(parser.OutStream->ToString());
  EXPECT_EQ(Occurrences(html, "<blockquote>"), 65535u);
  // As many quotes must be closed as were opened, even when the level was cut down to its limit.
  EXPECT_EQ(Occurrences(html, "</blockquote>"), 65535u);
}

// Each opener finds its closer through one scan shared by the line: a line
// full of openers without closers is linear, and so is one whose openers all
// reach the same far closer followed by an id that never closes.
TEST(Markdown, UnclosedOpenersAreLinear)
{
  // The leading "x" keeps each text an ordinary line, so the openers are met by the inline scan
  // and not at the line's start, where "<" can begin an HTML block.
  const std::function<String(std::size_t)> texts[] = {
      [](std::size_t n) { return u"x" + String(n, u'<'); },
      [](std::size_t n) { return u"x" + String(n, u'['); },
      [](std::size_t n) { return u"x" + String(n, u'[') + u"]["; },
      [](std::size_t n) {
        String text = u"x";
        // Each opener has four characters, so n / 4 of them keep the text about as long as in the
        // other cases.
        for (std::size_t i = 0; i < n / 4; ++i) text += u"<!--";
        return text;
      },
  };
  for (const auto& text : texts) {
    EXPECT_TRUE(qvx::testing::GrowsLinearly(
        [&text](int size) {
          TMDParser parser(text(static_cast<std::size_t>(size)));
          parser.Render();
        },
        2000))
        << Utf8(text(8));
  }
}

TEST(Markdown, WrappedLinesAreLinear)
{
  // No blank line separates the words, so all the lines flow into a single paragraph; joining them
  // must not copy the paragraph again for each line.
  EXPECT_TRUE(qvx::testing::GrowsLinearly(
      [](int size) {
        String text;
        for (int i = 0; i < size; ++i) text += u"word\n";
        TMDParser parser(text);
        parser.Render();
      },
      200));
}

}  // namespace
