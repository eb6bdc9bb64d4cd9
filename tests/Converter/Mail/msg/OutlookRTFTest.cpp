#include <gtest/gtest.h>

#include "Common/xUnicode.h"
#include "Converter/Mail/msg/OutlookRTF.h"
#include "Converter/Mail/msg/unitCharsetMap.h"

namespace qvx {
namespace {

// The extracted HTML after the fixed style block.
String HtmlPart(StringView rtf)
{
  const String html = ExtractHtmlFromRtf(rtf);
  const std::size_t end = html.find(u"</STYLE>\r\n");
  EXPECT_EQ(html.rfind(u"<STYLE>\r\npre {\r\n", 0), 0u);
  return end == String::npos ? html : html.substr(end + 10);
}

const String kHead = u"{\\rtf1\\ansi\\ansicpg1252\\fromhtml1 \\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}"
                     u"{\\f1\\fmodern\\fcharset204 Courier;}}";

struct THtmlCase {
  const char16_t* Body;
  const char16_t* Html;
};

TEST(OutlookRTF, ExtractsTheWrappedHtml)
{
  const THtmlCase cases[] = {
    {u"{\\*\\htmltag64}{\\*\\htmltag84 <p>}caf\\'e9{\\*\\htmltag92 </p>}", u"<p>caf&#233;</p>"},
    {u"{\\*\\htmltag84 <b>}\\u8364?{\\*\\htmltag92 </b>}", u"<b>&#8364;</b>"},
    // Without "?" the backslash stays text; the byte after it is decoded.
    {u"{\\*\\htmltag84 x}\\u8364\\'80", u"x\\u8364&#8364;"},
    {u"{\\*\\htmltag84 <p>}\\htmlrtf {\\f1 rtf only\\par}\\htmlrtf0 a\\par b", u"<p>a\r\nb"},
    // The font of an RTF-only span sets the code page of the bytes after it.
    {u"{\\*\\htmltag84 x}\\htmlrtf{\\f1\\htmlrtf0 \\'e9", u"x&#1081;"},
    {u"{\\*\\htmltag84 <br>}\\tab t\\line\\{\\}\\\\", u"<br>   t<br>{}\\"},
    {u"{\\*\\htmltag84 a}{\\*\\mhtmltag84 {nested} hidden}b", u"ab"},
    {u"{\\*\\htmltag84 }\\rtlch x\\ltrch y", u"&#8207; x&#8206; y"},
  };
  for (const THtmlCase& c : cases) EXPECT_EQ(HtmlPart(kHead + c.Body), c.Html) << StringToUtf8(c.Body);
}

TEST(OutlookRTF, WithoutHtmlTagsOnlyTheStyleBlockRemains)
{
  const String html = ExtractHtmlFromRtf(u"{\\rtf1\\ansi plain text\\par}");
  EXPECT_EQ(html.substr(0, 9), u"<STYLE>\r\n");
  EXPECT_EQ(html.substr(html.size() - 10), u"</STYLE>\r\n");
}

TEST(OutlookRTF, FontCharsetsMapToCodePages)
{
  EXPECT_EQ(FontCharsetToCodePage(0), 1252);    // the "(Windows)" row wins
  EXPECT_EQ(FontCharsetToCodePage(128), 932);   // else the smallest code page
  EXPECT_EQ(FontCharsetToCodePage(204), 1251);
  EXPECT_EQ(FontCharsetToCodePage(77), 10000);
  EXPECT_EQ(FontCharsetToCodePage(99), kDefaultCodePage);
  EXPECT_EQ(CharsetMap().size(), 38u);
}

TEST(OutlookRTF, PlainTextOfRtf)
{
  const String rtf = u"{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0 Arial;}}{\\*\\generator x;}"
                     u"{\\colortbl;\\red0\\green0\\blue0;}\\f0 Hello\\par W\\'e9rld \\u8364\\'80\\tab end\\line}";
  EXPECT_EQ(ExtractTextFromRtf(rtf), u"Hello\r\nW\u0439rld \u20AC\tend\r\n");
  EXPECT_EQ(RtfToText(rtf), ExtractTextFromRtf(rtf));
  EXPECT_EQ(RtfToHtml(rtf), u"");
}

TEST(OutlookRTF, AnRtfReaderPlugsIn)
{
  SetRtfDocumentConverter({[](std::string_view rtf) { return u"text:" + Utf8ToString(rtf); },
                           [](std::string_view rtf) { return u"html:" + Utf8ToString(rtf); }});
  EXPECT_EQ(RtfToText(u"{\\rtf1 a}"), u"text:{\\rtf1 a}");
  EXPECT_EQ(RtfToHtml(u"{\\rtf1 a}"), u"html:{\\rtf1 a}");
  SetRtfDocumentConverter({});
  EXPECT_EQ(RtfToHtml(u"{\\rtf1 a}"), u"");
}

}  // namespace
}  // namespace qvx
