/*
 * Feeds broken, deep and oddly encoded markup to the HTML parser and checks the tree that results.
 * Most tree tests parse into a THtmlNode and compare a compact text form of it, so a wrong repair
 * shows as a readable difference. The encoding tests drive THtmlParser by hand instead: they give
 * it bytes or text, read items one at a time and look at the encoding it settles on. Where input
 * could make the work or the nesting grow without limit, the depth is bounded or the time is
 * required to stay linear.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "Common/xCodePage.h"
#include "Common/xUnicode.h"
#include "html/dom/htParser.h"
#include "support/Linearity.h"
#include "support/ToolRun.h"

using namespace html;

namespace {

// A compact form of a tree: tag(children) for elements, 'text' for text.
String Shape(const THtNode& node)
{
  // A node with neither tag nor children is taken as text. A root without a tag that has children
  // goes on below and prints as a bare pair of brackets, as in (html(body('x'))).
  if (node.Tag().empty() && node.Count() == 0) return u"'" + node.Content() + u"'";
  String out = node.Tag();
  if (node.Count() == 0) return out;
  out += u'(';
  for (int i = 0; i < node.Count(); ++i) {
    if (i > 0) out += u',';
    out += Shape(*node.GetNode(i));
  }
  return out + u')';
}

String Parsed(StringView html)
{
  THtmlNode root;
  root.Parse(html);
  return Shape(root);
}

std::string Utf8(StringView s)
{
  return qvx::StringToUtf8(s);
}

// Goes down through the last child of each node and counts the nodes that have children. That
// finds the full depth for the inputs here, which nest along their last child.
int Depth(const THtNode& node)
{
  int depth = 0;
  for (const THtNode* n = &node; n->Count() > 0; n = n->GetNode(n->Count() - 1)) ++depth;
  return depth;
}

}  // namespace

// A fragment without html or body turns the root itself into the body; if the markup brings its
// own, the root stays untagged. In the first case the </b> also closes the open i, which is opened
// again for the y and then ended by its own </i>. A cell directly in a table gets the missing row,
// a p gets both row and cell, and a div is moved out behind the table.
TEST(HtmlParser, RepairsMarkup)
{
  struct TCase {
    const char16_t* In;
    const char16_t* Shape;
  } const cases[] = {
      {u"<b><i>x</b>y</i>z", u"body(b(i('x')),i('y'),'z')"},
      {u"<table><td>x</td></table>", u"body(table(tr(td('x'))))"},
      {u"<p>a<p>b", u"body(p('a'),p('b'))"},
      {u"<ul><li>a<li>b</ul>", u"body(ul(li('a'),li('b')))"},
      {u"<p>a<div>b</div>", u"body(p('a'),div('b'))"},
      {u"<b>x</i>y", u"body(b('x','y'))"},
      {u"<br><br/>x", u"body(br,br,'x')"},
      {u"<p>a<hr>b</p>", u"body(p('a',hr,'b'))"},
      {u"<dl><dt>a<dd>b<dt>c</dl>", u"body(dl(dt('a'),dd('b'),dt('c')))"},
      {u"<table><tr><td>a<tr><td>b</table>", u"body(table(tr(td('a')),tr(td('b'))))"},
      {u"<table><p>x</table>", u"body(table(tr(td(p('x')))))"},
      {u"<table><div>x</div><tr><td>y</table>", u"body(table(tr(td('y'))),div('x'))"},
      {u"<i>a</i><table><tbody><br><img><tr><td>y</table>", u"body(i('a'),br,img,table(tbody(tr(td('y')))))"},
      {u"<a href=1>x<a href=2>y", u"body(a('x'),a('y'))"},
      {u"<head><title>t</title><p>x", u"body(head(title('t')),p('x'))"},
      {u"<div><span>a</div>b", u"body(div(span('a')),'b')"},
      {u"<p> <b>a</b>\n</p>", u"body(p(' ',b('a'),'\n'))"},
      {u"<!--c--><?pi?><![CDATA[d]]>", u"body(!,?,'d')"},
      {u"<!DOCTYPE html>x", u"body('x')"},
      {u"x", u"body('x')"},
      {u"<body><p>x</body>y", u"(body(p('x','y')))"},
      {u"<table><caption>c</caption><colgroup><col></colgroup><tr><td>x</table>",
       u"body(table(caption('c'),colgroup(col),tr(td('x'))))"},
      {u"<select><option>a<option>b</select>", u"body(select(option('a'),option('b')))"},
      {u"<select><option><b>a<option>b</select>", u"body(select(option(b('a')),option('b')))"},
      {u"<select><optgroup><option>a<option>b</optgroup><option>c</select>",
       u"body(select(optgroup(option('a'),option('b')),option('c')))"},
      {u"<select><option>a<optgroup><option>b</select>", u"body(select(option('a'),optgroup(option('b'))))"},
  };
  for (const TCase& c : cases) EXPECT_EQ(Utf8(Parsed(c.In)), Utf8(c.Shape)) << Utf8(c.In);
}

TEST(HtmlParser, ParseKeepsAnExistingBodyOrHtml)
{
  EXPECT_EQ(Utf8(Parsed(u"<html><body>x</body></html>")), "(html(body('x')))");
  THtmlNode parent(u"div");
  // Parsing into a node that already has a parent must not rename it to body.
  THtNode* child = parent.AddChild(&CreateNodeOf<THtmlNode>);
  static_cast<THtmlNode*>(child)->Parse(u"x");
  EXPECT_EQ(child->Tag(), u"");  // a node with a parent keeps its tag
}

// Names are found in lower case however they were written, a name without a value gets itself as
// the value, and of two attributes with the same name the first one counts, so x is 1. An unquoted
// value runs on through slashes and equals signs.
TEST(HtmlParser, AttributesOfTheItem)
{
  THtmlNode root;
  root.Parse(u"<a HREF=a/b=c checked x=\"1\" x='2' y>z</a><input disabled value=v>");
  THtNode* a = root.GetNode(0);
  EXPECT_EQ(a->GetAttribute(u"href"), u"a/b=c");
  EXPECT_EQ(a->GetAttribute(u"checked"), u"checked");
  EXPECT_EQ(a->GetAttribute(u"x"), u"1");
  EXPECT_EQ(a->GetAttribute(u"y"), u"y");
  EXPECT_EQ(root.GetNode(1)->GetAttribute(u"value"), u"v");
  // An unclosed tag ends where the next one starts.
  root.Parse(u"<p class=a <b>x</b>");
  EXPECT_EQ(Utf8(Shape(root)), "body(p(b('x')))");
  EXPECT_EQ(root.GetNode(0)->GetAttribute(u"class"), u"a");
}

// The <b> inside the script must stay text. The content is kept on the script node itself, so the
// node has no children.
TEST(HtmlParser, ScriptAndStyleStayRaw)
{
  THtmlNode root;
  root.Parse(u"<script type=x>var a='<b>';</script><style>p{}</style>");
  ASSERT_EQ(root.Count(), 2);
  const THtNode* script = root.GetNode(0);
  EXPECT_EQ(script->Tag(), u"script");
  EXPECT_EQ(script->TagType, htScript);
  EXPECT_EQ(script->Content(), u"var a='<b>';");
  EXPECT_EQ(script->Count(), 0);
  EXPECT_EQ(script->GetAttribute(u"type"), u"x");
  EXPECT_EQ(root.GetNode(1)->TagType, htStyle);
}

// XML mode differs from HTML in two ways seen here: an attribute value without quotes throws, and
// names keep their upper case. The closing slash is reported through TagClosed.
TEST(HtmlParser, XmlModeRefusesUnquotedValues)
{
  THtmlParser parser(u"<a x=1/>", true);
  EXPECT_THROW(parser.NextItem(), EHtmlParserException);
  THtmlParser ok(u"<A X='1'/>", true);
  ASSERT_TRUE(ok.NextItem());
  EXPECT_EQ(ok.Tag, u"A");
  EXPECT_TRUE(ok.TagClosed);
  EXPECT_EQ(ok.Attributes->GetAttribute(u"X"), u"1");
}

TEST(HtmlParser, DeepNestingIsCut)
{
  String html;
  for (int i = 0; i < 300; ++i) html += u"<div>";
  html += u"x";
  // Writes 300 end tags although fewer elements are still open after the cut. The surplus ones
  // must do no harm.
  for (int i = 0; i < 300; ++i) html += u"</div>";
  THtmlNode root;
  root.Parse(html);
  // Past 256 levels every start tag closes two levels.
  EXPECT_LE(Depth(root), 257);
  // The lower bound makes sure that the tree is trimmed close to the limit and not flattened
  // altogether.
  EXPECT_GE(Depth(root), 250);
  EXPECT_NE(root.FindNode(u"div"), nullptr);
}

// Table repairs that add wrapper elements stop at the depth limit instead of
// handing the same item back and forth.
TEST(HtmlParser, TableRepairsAtTheDepthLimitEnd)
{
  // In each of these tails the table needs an element that the markup leaves out, a row, a cell or
  // both, so the repair itself goes deeper.
  for (const char16_t* tail : {u"<table><p>x", u"<table><tr><td>a</td><p>b", u"<table><td>c"}) {
    // Runs from 250 to 259 so that the limit of 256 is hit at different steps of the repair:
    // before the table, inside it and at the added elements.
    for (int depth = 250; depth < 260; ++depth) {
      String html;
      for (int i = 0; i < depth; ++i) html += u"<div>";
      THtmlNode root;
      root.Parse(html + tail);
      EXPECT_LE(Depth(root), 258) << depth;
    }
  }
}

// No tag is ever closed, so the parser stays at its depth limit for nearly the whole input. Work
// that grew with the number of tags already read would break the linear bound.
TEST(HtmlParser, DeepNestingOfManyTagsIsLinear)
{
  const auto parse = [](int tags) {
    String html;
    for (int i = 0; i < tags; ++i) html += u"<span><b>";
    THtmlNode root;
    root.Parse(html);
    EXPECT_LE(Depth(root), 258);
  };
  EXPECT_TRUE(qvx::testing::GrowsLinearly(parse, 2500));
}

// Options left open are closed by the next one: a long list stays flat and
// parses in linear time.
TEST(HtmlParser, ManyOpenOptionsAreLinear)
{
  const auto parse = [](int options) {
    String html = u"<select>";
    for (int i = 0; i < options; ++i) html += u"<option>x";
    THtmlNode root;
    root.Parse(html);
    // ASSERT_EQ leaves the function by a plain return, which compiles here because the lambda
    // returns nothing.
    ASSERT_EQ(root.Count(), 1);
    // Each option has to be a direct child of the select; nested options would leave just one
    // here.
    EXPECT_EQ(root.GetNode(0)->Count(), options);
  };
  EXPECT_TRUE(qvx::testing::GrowsLinearly(parse, 1250));
}

TEST(HtmlParser, FragmentsIntoNodes)
{
  THtmlNode root;
  root.Parse(u"<div id=d><p>old</p></div>");
  auto* div = static_cast<THtmlNode*>(root.GetNode(0));
  // Replaces the children only: the id set by the original markup survives.
  div->SetInnerHTML(u"<b>new</b> text");
  EXPECT_EQ(Utf8(Shape(*div)), "div(b('new'),' text')");
  EXPECT_EQ(div->GetAttribute(u"id"), u"d");
  // Appends behind the present children and returns the first node added. An empty text adds
  // nothing and returns nullptr.
  THtNode* first = div->AddHTML(u"<i>1</i><i>2</i>");
  EXPECT_EQ(first->Tag(), u"i");
  EXPECT_EQ(Utf8(Shape(*div)), "div(b('new'),' text',i('1'),i('2'))");
  EXPECT_EQ(div->AddHTML(u""), nullptr);
  // Into a table: the caption stays inside, nothing leaves the fragment.
  root.AddHTML(u"<table id=t></table>");
  auto* table = static_cast<THtmlNode*>(root.GetNode(root.Count() - 1));
  table->SetInnerHTML(u"<caption>c</caption><tr><td>x</td></tr>");
  EXPECT_EQ(Utf8(Shape(*table)), "table(caption('c'),tr(td('x')))");
  // The node object stays and takes over the first element of the markup, so the div pointer
  // remains usable. The doctype and the space before the span are passed over, and the old id goes
  // away with the other attributes.
  div->SetOuterHTML(u"<!DOCTYPE x> <span class=c>s</span>tail");
  EXPECT_EQ(Utf8(Shape(*div)), "span('s')");
  EXPECT_EQ(div->GetAttribute(u"class"), u"c");
  EXPECT_FALSE(div->HasAttribute(u"id"));
  div->ParseAttributes(u"a=1 b='2'");
  EXPECT_EQ(div->GetAttribute(u"b"), u"2");
}

// Accepts a bare charset name as well as a whole content-type value. iso-8859-1 is read as Windows
// code page 1252, and an unknown name gives 0.
TEST(HtmlParser, CharsetNames)
{
  struct TCase {
    const char16_t* Name;
    int CodePage;
  } const cases[] = {
      {u"windows-1251", 1251},  {u"text/html; charset=koi8-r", 20866}, {u"iso-8859-1", 1252},
      {u"iso-8859-15", 28605},  {u"iso-8859-2", 28592},                {u"utf-8", 65001},
      {u"gb2312", 936},         {u"big5", 950},                        {u"nonsense", 0},
  };
  for (const TCase& c : cases) EXPECT_EQ(CharsettoCodepage(c.Name), c.CodePage) << Utf8(c.Name);
  EXPECT_EQ(DetectMetaCharset("<html><head><meta http-equiv=x content=\"text/html; charset=windows-1251\">"), 1251);
  EXPECT_EQ(DetectMetaCharset("<META charset='koi8-r'> padding to twenty"), 20866);
  EXPECT_EQ(DetectMetaCharset("<meta charset=x>"), 0);  // under 20 bytes
}

// Text counts as UTF-8 only if it holds a valid multi-byte sequence, so plain ASCII gives false. A
// lead byte without its continuation and the overlong form C0 80 are refused.
TEST(HtmlParser, Utf8Test)
{
  EXPECT_TRUE(IsUTF8Text("a\xC3\xA9"));
  EXPECT_FALSE(IsUTF8Text("plain"));
  EXPECT_FALSE(IsUTF8Text("\xC3("));
  EXPECT_FALSE(IsUTF8Text("\xC0\x80"));
  EXPECT_TRUE(IsUTF8Text("\xC3\xA9\xE0\x80\x80"));  // a bad three-byte sequence ends the scan
  // The answer is false for a text that opens with a four-byte sequence, even though a valid
  // two-byte one follows.
  EXPECT_FALSE(IsUTF8Text("\xF0\x9F\x98\x80\xC3\xA9"));
}

TEST(HtmlParserFile, MetaCharsetRedecodesFromTheBytes)
{
  const std::string path = qvx::testing::FixturePath("html/charset-1251.html");
  std::ifstream file(path, std::ios::binary);
  // Stream-buffer iterators read the bytes as they are, white space included. The extra brackets
  // around the first argument keep the line from being read as a function declaration.
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());

  THtmlNode document;
  THtmlParser parser(THtmlBytes{bytes}, false);
  EXPECT_EQ(parser.Encoding, heDefault);
  // Parse is not used here, so both roots have to be set by hand before the tree is built.
  parser.Root = &document;
  parser.GlobalRoot = &document;
  ASSERT_TRUE(parser.NextItem());
  // The first item has been read already. With this flag InternalParse starts from it again;
  // otherwise it would be lost from the tree.
  parser.RepeatCurrent = true;
  document.InternalParse(parser);

  EXPECT_EQ(parser.Encoding, heANSI);
  EXPECT_EQ(parser.Codepage, 1251);
  EXPECT_EQ(document.XPathValue(u"//title"), u"Привет, мир");
  EXPECT_EQ(document.XPathValue(u"//p"), u"Съешь же ещё этих мягких булок");
  EXPECT_EQ(document.XPathValue(u"//p/@title"), u"Ёлка");

  // Starts at -1, a value the call does not return here, so the 1251 must have been written by it.
  int codePage = -1;
  EXPECT_EQ(GetFileEncoding(qvx::Utf8ToString(path), codePage), heDefault);
  EXPECT_EQ(codePage, 1251);
}

// The title was read before the meta tag named the encoding, so it has to be corrected afterwards.
// The stray FF at the end is not valid UTF-8 and must not undo the switch.
TEST(HtmlParser, MetaUtf8RedecodesText)
{
  // UTF-8 bytes of "é" read as single bytes before the meta; the title
  // before it is re-decoded too.
  const std::string bytes = "<title>caf\xC3\xA9</title><meta charset=\"utf-8\"><p>\xC3\xA9t\xC3\xA9</p>x\xFF";
  THtmlNode document;
  THtmlParser parser(THtmlBytes{bytes}, false);
  parser.Root = &document;
  parser.GlobalRoot = &document;
  ASSERT_TRUE(parser.NextItem());
  parser.RepeatCurrent = true;
  document.InternalParse(parser);
  EXPECT_EQ(parser.Encoding, heUTF8);
  EXPECT_EQ(document.XPathValue(u"title"), u"café");
  EXPECT_EQ(document.XPathValue(u"p"), u"été");
}

TEST(HtmlParser, ChangeEncodingSwitchesToUtf8FromAnyEncoding)
{
  for (const THtmlEncoding from : {heDefault, heANSI, heUTF16}) {
    THtmlParser parser(u"<p>x</p>", false);
    parser.Encoding = from;
    parser.ChangeEncoding(heUTF8, 0);
    EXPECT_EQ(parser.Encoding, heUTF8) << from;
    parser.ChangeEncoding(heANSI, 1252);  // only a switch to UTF-8 acts
    EXPECT_EQ(parser.Encoding, heUTF8) << from;
  }
}

TEST(HtmlParser, ByteOrderMarks)
{
  THtmlParser utf8(THtmlBytes{"\xEF\xBB\xBFx"}, false);
  // The mark selects the encoding in the constructor, before an item is read, and it is not part
  // of the first value.
  EXPECT_EQ(utf8.Encoding, heUTF8);
  ASSERT_TRUE(utf8.NextItem());
  EXPECT_EQ(utf8.Value, u"x");
  THtmlParser marked(u"\uFEFF<b>", false);
  ASSERT_TRUE(marked.NextItem());
  EXPECT_EQ(marked.Tag, u"b");
  // A UTF-8 mark read as Windows-1251 text switches the rest to UTF-8.
  const String misread = qvx::DecodeText("\xEF\xBB\xBF<p>\xD0\xB6</p>", 1251);
  // Decoded as 1251, the letter's two bytes D0 B6 have become two characters. The parser has to
  // turn them back into bytes to read the one letter.
  THtmlParser switched(misread, false);
  EXPECT_EQ(switched.Encoding, heUTF8);
  // The first item is the p tag and the second its text.
  ASSERT_TRUE(switched.NextItem());
  ASSERT_TRUE(switched.NextItem());
  EXPECT_EQ(switched.Value, u"ж");
}
