// Conversions shared by the packaged-document importers: EMU lengths,
// colour texts, and spreadsheet rich-text strings read as HTML or text.
#include <gtest/gtest.h>

#include <memory>

#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "html/xml/htSAXXMLParser.h"
#include "import/base/htOOConversions.h"
#include "import/base/htOODocument.h"

namespace {

using namespace html;

TEST(OOConversions, EMUBecomePixelsRoundedToTheNearest)
{
  EXPECT_EQ(EMUToPixels(914400), 96);
  EXPECT_EQ(EMUToPixels(9525 / 2 + 1), 1);
  EXPECT_EQ(EMUToPixels(9525 + 9525 / 2), 1);  // 1.49995
  EXPECT_EQ(EMUToPixels(-914400), -96);
  EXPECT_EQ(EMUToPixels(2147483647), 225458);
}

TEST(OOConversions, ColoursAreWrittenOnlyWhenTheyParse)
{
  EXPECT_EQ(HexColorCSS(u"FF0000"), u"#ff0000");
  EXPECT_EQ(HexColorCSS(u"#00FF00"), u"#00ff00");
  EXPECT_EQ(HexColorCSS(u"red"), u"#ff0000");
  EXPECT_EQ(HexColorCSS(u""), u"#000000");
  EXPECT_EQ(HexColorCSS(u"x'</style>"), u"");
}

struct RichText {
  String Text;
  bool HasRuns = false;
  String After;  // the tag of the event read after the string
};

// Reads the first "si" of the XML with the document's settings.
RichText ReadSI(const TOODocument& Document, const std::string& XML)
{
  qvx::TMemoryStream stream(XML);
  THtSAXXMLParser reader(stream, heUTF8);
  while (reader.Next() && !(reader.EventType() == seTagStart && reader.TagNS() == u"si")) {
  }
  RichText result;
  result.Text = XLSXRichTextToHTML(Document, reader, result.HasRuns);
  if (reader.Next()) result.After = reader.Tag();
  return result;
}

TEST(XLSXRichText, PlainStringsStayTextAndRunsBecomeSpans)
{
  TOODocument doc;
  const struct {
    const char* XML;
    const char16_t* Text;
    bool HasRuns;
  } cases[] = {
      {"<sst><si><t>a &amp; b</t></si><si/></sst>", u"a & b", false},
      {"<sst><si><r><rPr><b/><sz val=\"11\"/></rPr><t>Bold</t></r>"
       "<r><rPr><sz val=\"11\"/></rPr><t> plain</t></r></si></sst>",
       u"<span style=\"font-weight:bold;font-size:11pt;font-style:normal;\">Bold</span>"
       u"<span style=\"font-size:11pt;font-weight:normal;font-style:normal;\"> plain</span>",
       true},
      // Text before the first run is part of the HTML, so it is encoded too.
      {"<sst><si><t>1 &lt; 2</t><r><t>&amp;</t></r></si></sst>", u"1 &lt; 2<span style=\"\">&amp;</span>", true},
      // A run without text still closes its start tag.
      {"<sst><si><r><rPr><i/></rPr></r></si></sst>", u"<span style=\"font-style:italic;font-weight:normal;\"></span>", true},
      // Phonetic and whitespace text outside "t" is not the string's.
      {"<sst><si><x:r>\n<x:t>ns</x:t>\n</x:r></si></sst>", u"<span style=\"\">ns</span>", true},
      // File text cannot leave its declaration or the attribute.
      {"<sst><si><r><rPr><rFont val=\"A&quot;&gt;&lt;img src=x&gt;'\"/><sz val=\"1;x\"/>"
       "<color rgb=\"zz\"/></rPr><t>t</t></r></si></sst>",
       u"<span style=\"font-family:'A\\22 &gt;\\3c img src=x&gt;\\27 ';font-weight:normal;font-style:normal;\">t</span>",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.XML);
    const RichText got = ReadSI(doc, c.XML);
    EXPECT_EQ(got.Text, c.Text);
    EXPECT_EQ(got.HasRuns, c.HasRuns);
  }
}

TEST(XLSXRichText, ReadingStopsAtTheEndOfTheString)
{
  TOODocument doc;
  const RichText got = ReadSI(doc, "<sst><si><r><t>a</t></r></si><si><t>b</t></si></sst>");
  EXPECT_EQ(got.Text, u"<span style=\"\">a</span>");
  EXPECT_EQ(got.After, u"si");
  // Cut input closes the open run.
  EXPECT_EQ(ReadSI(doc, "<sst><si><r><rPr><b/>").Text, u"<span style=\"font-weight:bold;\"></span>");
}

TEST(XLSXRichText, ColoursComeFromARGBOrTheTheme)
{
  TOODocument doc;
  doc.Theme = THtXMLNode::Create(
      u"<a:theme><a:themeElements><a:clrScheme><a:dk1><a:sysClr val=\"windowText\"/></a:dk1>"
      u"<a:lt1><a:srgbClr val=\"FFFFFF\"/></a:lt1><a:dk2><a:srgbClr val=\"1F497D\"/></a:dk2>"
      u"<a:lt2><a:srgbClr val=\"x'&quot;\"/></a:lt2></a:clrScheme></a:themeElements></a:theme>");
  const struct {
    const char* Color;
    const char16_t* CSS;
  } cases[] = {
      {"rgb=\"FFFF0000\"", u"color:#ff0000;"},
      {"rgb=\"00FF\"", u""},
      {"theme=\"1\"", u"color:#000000;"},  // index 1 is dk1
      {"theme=\"3\"", u"color:#1f497d;"},
      {"theme=\"2\"", u""},  // a theme value that is no colour
      {"theme=\"x\"", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Color);
    const std::string xml = std::string("<sst><si><r><rPr><b/><i/><color ") + c.Color + "/></rPr><t>c</t></r></si></sst>";
    EXPECT_EQ(ReadSI(doc, xml).Text,
              u"<span style=\"font-weight:bold;font-style:italic;" + String(c.CSS) + u"\">c</span>");
  }
}

TEST(XLSXRichText, TextOnlyGivesTheTextsUnchanged)
{
  TOODocument doc;
  doc.SetTextOnly(true);
  const RichText got = ReadSI(doc, "<sst><si><r><rPr><b/></rPr><t>1 &lt; </t></r><r><t>2</t></r></si></sst>");
  EXPECT_EQ(got.Text, u"1 < 2");
  EXPECT_FALSE(got.HasRuns);
}

}  // namespace
