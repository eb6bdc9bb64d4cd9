/*
 * Parses short fragments into a THtmlNode and compares the markup or plain text it writes back
 * with literal strings. The markup table goes through one helper that parses and reads the result,
 * while other tests fill a TFastString or TFastRawString they pass in. The builder's Charset
 * changes what is written, so it has to be set before the write call.
 */
#include <gtest/gtest.h>

#include "Common/xUnicode.h"
#include "html/base/htFastString.h"
#include "html/dom/htNode.h"
#include "html/dom/htSerialize.h"

using namespace html;

namespace {

String Written(StringView html)
{
  THtmlNode root;
  root.Parse(html);
  return root.GetInnerHTML();
}

// Narrow text lets gtest show a mismatch as readable characters, and the case label streamed into
// the message needs it too.
std::string Utf8(StringView s)
{
  return qvx::StringToUtf8(s);
}

}  // namespace

// Closing b while i is still open closes both and reopens i around y, which gives the first
// result. A tab turns into a numeric reference inside an attribute but stays raw in text. The euro
// sign goes out by name, é and α stay as characters, and 1F600 is padded to six hex digits.
TEST(Serialize, HtmlRoundTrips)
{
  struct TCase {
    const char16_t* In;
    const char16_t* Out;
  } const cases[] = {
      {u"<b><i>x</b>y</i>z", u"<b><i>x</i></b><i>y</i>z"},
      {u"<p class=a>x &amp; y</p>", u"<p class=\"a\">x &amp; y</p>"},
      {u"<input disabled>", u"<input disabled/>"},
      {u"<div></div><br>", u"<div></div><br/>"},
      {u"<p title='a\tb&nbsp;'>t\tu</p>", u"<p title=\"a&#9;b&nbsp;\">t\tu</p>"},
      {u"<p>&euro; \u00E9 \u03B1 &#x1F600;</p>", u"<p>&euro; \u00E9 \u03B1 &#x01F600;</p>"},
      {u"<!--c--><?pi x?><![CDATA[a<b]]>", u"<!--c--><?pi x?><![CDATA[a<b]]>"},
      {u"<script a=1>if(a<b)</script>", u"<script a=\"1\">if(a<b)</script>"},
      {u"<meta http-equiv=Content-Type content=\"text/html; charset=x\">",
       u"<meta http-equiv=\"Content-Type\" content=\"text/html;\"/>"},
      {u"<xbody a=1>t</xbody>", u"<body a=\"1\">t</body>"},
  };
  for (const TCase& c : cases) EXPECT_EQ(Utf8(Written(c.In)), Utf8(c.Out)) << Utf8(c.In);
}

TEST(Serialize, OuterHtmlAndCaseSensitiveValues)
{
  THtmlNode node(u"input");
  node.SetAttr(u"disabled", u"disabled");
  EXPECT_EQ(node.GetOuterHTML(), u"<input disabled/>");
  THtAttributes exact(true);
  exact.SetAttribute(u"disabled", u"disabled");
  exact.SetAttribute(u"v", u"a\u00A0b");
  TFastString fs(64);
  // The two string forms differ: FastAsString starts with a space, ready to follow a tag name, and
  // writes U+00A0 as a number, while AsString has no leading space and uses the name.
  exact.FastAsString(fs);
  EXPECT_EQ(fs.ToString(), u" disabled=\"disabled\" v=\"a&#160;b\"");
  EXPECT_EQ(exact.AsString(), u"disabled=\"disabled\" v=\"a&nbsp;b\"");
  TFastRawString raw(64);
  exact.FastAsUTF8String(raw);
  EXPECT_EQ(raw.ToString(), " disabled=\"disabled\" v=\"a&nbsp;b\"");
}

TEST(Serialize, Escapes)
{
  const String same = u"plain text";
  EXPECT_EQ(EscapeXMLChars(same), same);
  // The null is appended as a character because a literal converted from a pointer would end at
  // it.
  EXPECT_EQ(EscapeXMLChars(String(u"\"<&>") + u'\0'), u"&quot;&lt;&amp;&gt;&#0;");
  EXPECT_EQ(EscapeXMLCharsNumeric(u"\u00A0"), u"&#160;");
  EXPECT_EQ(EncodeHTMLEntities(u"\u2122\u2192\u20AC\u0416\t\""), u"&TRADE;&rarr;&euro;\u0416\t\"");
}

TEST(Serialize, MetaContentTypeTakesTheBuilderCharset)
{
  THtmlNode root;
  root.Parse(u"<meta http-equiv=content-type content=x>");
  TFastString fs(64);
  // With a charset on the builder, the content value x is replaced by text/html plus that charset;
  // without one, the table above expects no charset at all.
  fs.Charset = u"utf-8";
  static_cast<THtmlNode*>(root.GetNode(0))->FastInnerHTML(fs);
  EXPECT_EQ(fs.ToString(), u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"/>");
}

TEST(Serialize, FormattedHtml)
{
  THtmlNode root;
  root.Parse(u"<html><head><title>Short</title></head><body><p>" + String(70, u'w') + u"</p><b>x</b></body></html>");
  TFastString fs(256);
  bool afterBlock = false;
  root.FastFormattedHTML(fs, 0, afterBlock, 2);
  // Each level indents by two, starting with html at two. The short title stays on one line with
  // its tags, while the 70 letters move to their own line at eight.
  const String expected = u"\r\n  <html>\r\n    <head>\r\n      <title>Short</title>\r\n    </head>\r\n    <body>\r\n"
                          u"      <p>\r\n        " +
                          String(70, u'w') + u"\r\n      </p>\r\n      <b>x</b>\r\n    </body>\r\n  </html>";
  EXPECT_EQ(Utf8(fs.ToString()), Utf8(expected));
}

TEST(Serialize, InnerText)
{
  THtmlNode root;
  root.Parse(u"<body><div><p>a</p><p>b</p></div><table><tbody><tr><td>x</td><td>y</td><td>z</td></tr></tbody>"
             u"</table></body>");
  auto* div = static_cast<THtmlNode*>(root.FindNode(u"div"));
  EXPECT_EQ(div->GetInnerText(), u"a\r\nb");
  auto* tr = static_cast<THtmlNode*>(root.FindNode(u"tr"));
  // A row opens with a line break even when it is the node being asked, and tabs go between cells,
  // not after the last.
  EXPECT_EQ(tr->GetInnerText(), u"\r\nx\ty\tz");
  EXPECT_EQ(THtmlNode::HTMLtoText(u"a<br>b<script>s()</script><!--c--><a href=u>link</a>"), u"a\r\nblink");

  TFastString fs(64);
  // Parsing again replaces the tree, so div and tr must not be used from here on. FastInnerText
  // puts a link's href and title before its text, whereas HTMLtoText above gave the text alone.
  root.Parse(u"<p>a<a href=u title=t>l</a><img src=i></p><head><title>h</title></head>");
  static_cast<THtmlNode*>(root.GetNode(0))->FastInnerText(fs);
  EXPECT_EQ(fs.ToString(), u"a u  t l\r\n");
  EXPECT_EQ(static_cast<THtmlNode*>(root.GetNode(1))->GetRawInnerText(), u"");
}
