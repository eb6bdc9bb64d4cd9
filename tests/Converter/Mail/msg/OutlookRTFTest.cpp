#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <utility>

#include "Common/xUnicode.h"
#include "Common/xWorkBudget.h"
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
    // A paragraph after a group breaks the line of the page...
    {u"{\\*\\htmltag84 <p>}{\\*\\htmltag84 x}\\par y", u"<p>x\r\n<br>y"},
    // ...but an escaped brace closes no group, and in the style sheet a
    // paragraph is a line end only, so no rule after it is broken.
    {u"{\\*\\htmltag84 x\\}\\par y}", u"x}\r\ny"},
    {u"{\\*\\htmltag241 <STYLE>}{\\*\\htmltag241 p\\{margin:0\\}\\par p.MsoNormal\\{font-family:Calibri\\}}\\par "
     u"{\\*\\htmltag241 </style>}{\\*\\htmltag84 a}\\par b",
     u"<STYLE>p{margin:0}\r\np.MsoNormal{font-family:Calibri}\r\n</style>a\r\n<br>b"},
    // "\\pard" resets the paragraph's formatting and marks no paragraph, after a group neither.
    {u"{\\*\\htmltag0 <span lang=DE>}\\pard\\plain\\htmlrtf{\\f0\\htmlrtf0 mit freundlichen",
     u"<span lang=DE>mit freundlichen"},
    {u"{\\*\\htmltag84 x}\\pard y\\pardirnatural z", u"xyz"},
    // The no-break space, the optional hyphen and the non-breaking hyphen.
    {u"{\\*\\htmltag84 <p>}a\\~b\\-c\\_d", u"<p>a&#160;b&#173;c&#8209;d"},
  };
  for (const THtmlCase& c : cases) EXPECT_EQ(HtmlPart(kHead + c.Body), c.Html) << StringToUtf8(c.Body);
}

TEST(OutlookRTF, WithoutHtmlTagsOnlyTheStyleBlockRemains)
{
  const String html = ExtractHtmlFromRtf(u"{\\rtf1\\ansi plain text\\par}");
  EXPECT_EQ(html.substr(0, 9), u"<STYLE>\r\n");
  EXPECT_EQ(html.substr(html.size() - 10), u"</STYLE>\r\n");
}

TEST(OutlookRTF, FontCharsetsMapToTheirWindowsCodePages)
{
  // Every font charset an RTF font table names, against the code page Windows
  // writes it in.
  const std::pair<int, int> windows[] = {
    {0, 1252},   {77, 10000}, {128, 932},  {129, 949},  {130, 1361}, {134, 936},  {136, 950},  {161, 1253},
    {162, 1254}, {163, 1258}, {177, 1255}, {178, 1256}, {186, 1257}, {204, 1251}, {222, 874},  {238, 1250},
  };
  for (const auto& [charset, codePage] : windows) EXPECT_EQ(FontCharsetToCodePage(charset), codePage) << charset;
  EXPECT_EQ(FontCharsetToCodePage(99), kDefaultCodePage);
  // The fixed rows come first and last; a row takes its country's suffix.
  const std::span<const TCharsetRec> map = CharsetMap();
  EXPECT_STREQ(map.front().Name, "US ASCII");
  EXPECT_STREQ(map.back().MIMECharsetName, "x-mac-roman");
  const auto greek = std::find_if(map.begin(), map.end(), [](const TCharsetRec& r) { return r.CodePage == 1253; });
  ASSERT_NE(greek, map.end());
  EXPECT_STREQ(greek->URLSuffix, ".gr");
}

TEST(OutlookRTF, BalticTextOfAnOutlookBodyIsWindows1257)
{
  const String rtf = u"{\\rtf1\\ansi\\ansicpg1252\\fromhtml1 {\\fonttbl{\\f0\\fswiss\\fcharset186 Arial;}}"
                     u"{\\*\\htmltag84 <p>}\\htmlrtf{\\f0\\htmlrtf0 Mondel\\'e7z";
  EXPECT_EQ(HtmlPart(rtf), u"<p>Mondel&#275;z");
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

// A body converted on its own is an input of its own, budgeted by its bytes;
// inside a conversion it shares the budget that is current.
TEST(OutlookRTF, ABodyIsConvertedUnderABudget)
{
  struct TSeen {
    const TWorkBudget* Budget = nullptr;
    std::uint64_t Limit = 0;
  } seen;
  const auto look = [&seen](std::string_view) {
    seen = {TWorkBudget::Current(), TWorkBudget::Current() ? TWorkBudget::Current()->Limit() : 0};
    return String();
  };
  SetRtfDocumentConverter({look, look});
  const String rtf(1000, u'x');
  const std::uint64_t own = TWorkBudget::kFloor + TWorkBudget::kUnitsPerByte * 1000;
  for (const auto convert : {&RtfToText, &RtfToHtml}) {
    (void)convert(rtf);
    EXPECT_EQ(seen.Limit, own);
    EXPECT_EQ(TWorkBudget::Current(), nullptr);  // gone with the call
    TWorkBudget message(5);
    const TWorkBudgetScope scope(message);
    (void)convert(rtf);
    EXPECT_EQ(seen.Budget, &message);
  }
  SetRtfDocumentConverter({});
}

}  // namespace
}  // namespace qvx
