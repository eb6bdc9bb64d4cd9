// The RTF importer: tokens and control words, the document's tables, the
// HTML of paragraphs, lists, tables and pictures, headers and footers, text
// mode, and the bounds hostile documents meet.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Common/xCodePage.h"
#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "html/image/htImage.h"
#include "import/base/htRTFShared.h"
#include "import/htRTFDocument.h"
#include "import/htRTFProcessor.h"
#include "support/EncodedPictures.h"
#include "support/HtmlTableText.h"
#include "support/Linearity.h"

namespace html {
namespace {

using qvx::StringToUtf8;

class RTFImporter : public ::testing::Test {
protected:
  // Runs once before the first test of the suite, not before each one.
  static void SetUpTestSuite() { InitImageUnits(); }

  // Both options are set before loading, because the load itself produces the HTML. The stream
  // ends with this function, so whatever callers ask for later, such as GetImage, has to come from
  // the document alone.
  static std::unique_ptr<TRTFDocument> Load(const std::string& Rtf, bool TextOnly = false, bool Embed = true)
  {
    auto doc = std::make_unique<TRTFDocument>();
    doc->SetTextOnly(TextOnly);
    doc->EmbedImages = Embed;
    qvx::TMemoryStream stream{Rtf};
    doc->LoadFromStream(stream);
    return doc;
  }
  static String Html(const std::string& Rtf) { return Load(Rtf)->HTML->ToString(); }
  static String Text(const std::string& Rtf) { return Load(Rtf, true)->HTML->ToString(); }
};

// A processor over the bytes, parsed, for the tables it keeps.
struct TParsed {
  // The initialiser relies on Document being declared before Processor. Both live as long as this
  // object, so the tables can be read after the parse.
  explicit TParsed(const std::string& Rtf) : Processor(Document, Rtf) { Processor.Parse(); }
  struct TDocument : THtOfficeDocument {
    bool OpenContainer() override { return true; }
  } Document;
  TRTFProcessor Processor;
};

// ---------------------------------------------------------------- tokens and words

TEST_F(RTFImporter, EscapesAndUnicodeCharacters)
{
  // The uc word says how many fallback characters follow a Unicode character: with 1 the question
  // mark is skipped, with 0 it is text, and with no uc word one is skipped. Negative numbers are
  // 16-bit values wrapped round: -3913 + 65536 = 61623, which is F0B7. Between htmlrtf and
  // htmlrtf0 everything is dropped, including the group and the paragraph end, so a and d share a
  // line.
  const struct {
    const char* Rtf;
    const char16_t* Text;
  } cases[] = {
      {"{\\rtf1\\ansi\\ansicpg1252 caf\\'e9 caf\\'E9}", u"caf\u00E9 caf\u00E9\r\n"},
      {"{\\rtf1\\uc1\\u8364?}", u"\u20AC\r\n"},
      {"{\\rtf1\\uc0\\u8364?}", u"\u20AC?\r\n"},
      {"{\\rtf1\\u-3913?}", u"\uF0B7\r\n"},
      {"{\\rtf1 a\\htmlrtf b{\\i c}\\par\\htmlrtf0 d}", u"ad\r\n"},
      {"{\\rtf1 a\\htmlrtf1 b\\htmlrtf0 c}", u"ac\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Text(c.Rtf), c.Text) << c.Rtf;
}

TEST_F(RTFImporter, StarredGroupsOfUnknownWordsDisappear)
{
  // For an unknown word the star decides: with it the whole group goes, without it just the word
  // is ignored and the text stays.
  EXPECT_EQ(Text("{\\rtf1 a{\\*\\qvxunknown hidden}b}"), u"ab\r\n");
  EXPECT_EQ(Text("{\\rtf1 a{\\qvxunknown kept}b}"), u"akeptb\r\n");
  // A known word keeps its group even starred.
  EXPECT_EQ(Text("{\\rtf1 a{\\*\\b kept}b}"), u"akeptb\r\n");
}

TEST_F(RTFImporter, CharacterTogglesStartAndEndTheirPair)
{
  const struct {
    const char* Word;
    const char* Pair;
  } cases[] = {
      {"b", "font-weight:bold;"},           {"i", "font-style:italic;"},
      {"caps", "text-transform:uppercase;"}, {"embo", "text-shadow:-1px -1px white;"},
      {"ul", "text-decoration:underline;"}, {"strike", "text-decoration:line-through;"},
  };
  for (const auto& c : cases) {
    for (const char* on : {"", "1"}) {
      // The blank after each control word is its delimiter and not text, so the spans hold x and y
      // without spaces.
      const std::string rtf = std::string("{\\rtf1 \\") + c.Word + on + " x\\" + c.Word + "0 y}";
      // The second span has no style attribute, which shows that the 0 form removes the pair
      // instead of writing an opposite value.
      const String expected = u"<span style=\"" + qvx::Utf8ToString(c.Pair) + u"\">x</span><span>y</span>";
      EXPECT_NE(Html(rtf).find(expected), String::npos) << rtf << "\n" << StringToUtf8(Html(rtf));
    }
  }
}

TEST_F(RTFImporter, ColourTableAndColours)
{
  // The lone semicolon at the start is an entry of its own, index 0, the auto colour. The group
  // stays open so that each use below can add a body and the closing brace.
  const std::string table = "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}";
  const TParsed parsed(table + "}");
  ASSERT_EQ(parsed.Processor.Colors.size(), 2u);
  EXPECT_EQ(parsed.Processor.Colors[0], 0u);
  // Red sits in the high byte: 255 * 65536 = 16711680.
  EXPECT_EQ(parsed.Processor.Colors[1], 16711680u);
  EXPECT_NE(Html(table + "\\cf1 red\\cf0 plain}").find(u"<span style=\"color:#ff0000;\">red</span><span>plain</span>"),
            String::npos);
  // Indexes outside the table and the auto colour set nothing.
  EXPECT_NE(Html(table + "\\cf0 a\\cf9 b}").find(u"<span>ab</span>"), String::npos);
}

TEST_F(RTFImporter, SizesAndLineSpacing)
{
  // Font sizes are half points, so 23 gives 11.5pt. Other lengths are twips, 15 to a pixel and 20
  // to a point: 1440 gives 96px and -360 gives -18pt. Line spacing is measured against 240, so 360
  // gives 150%, while a positive 120 would be 50% and is raised to 100%.
  const struct {
    const char* Rtf;
    const char16_t* Found;
  } cases[] = {
      {"{\\rtf1 \\fs23 x}", u"font-size:11.5pt;"},
      {"{\\rtf1 \\fs24 x}", u"font-size:12pt;"},
      {"{\\rtf1 \\sl-360 x\\par}", u"line-height:150%;"},
      {"{\\rtf1 \\sl0 x\\par}", u"line-height:normal;"},
      {"{\\rtf1 \\sl120 x\\par}", u"line-height:100%;"},
      {"{\\rtf1 \\li1440\\fi-360 x\\par}", u"margin-left:96px;text-indent:-18pt;"},
      {"{\\rtf1 \\qc x\\par}", u"text-align:center;"},
      // Lengths within 22 inches (2,112 pixels) and sizes within 1,638 pt, their sign kept.
      {"{\\rtf1 \\fs2147483647 x}", u"font-size:1638pt;"},
      {"{\\rtf1 \\up2147483647 x}", u"top:-1638pt;"},
      {"{\\rtf1 \\li2147483647\\fi-2147483647 x\\par}", u"margin-left:2112px;text-indent:-1584pt;"},
      {"{\\rtf1 \\sb2147483647 x\\par}", u"margin-top:2112px;"},
      {"{\\rtf1 \\sl-2147483647 x\\par}", u"line-height:13200%;"},
      {"{\\rtf1\\trowd\\cellx2147483647\\pard\\intbl a\\cell\\row}", u"width=\"2112\""},
      {"{\\rtf1{\\pict\\pngblip\\picwgoal2147483647\\pichgoal2147483647 89504e470d0a1a0a0000}}",
       u"width=\"2112\" height=\"2112\""},
      {"{\\rtf1{\\pict\\pngblip\\picscalex2147483647\\picwgoal1440\\pichgoal1440 89504e470d0a1a0a0000}}",
       u"width=\"2112\" height=\"96\""},
  };
  // The limit of 22 inches is 31680 twips, which explains the extreme results: 31680 / 15 =
  // 2112px, 31680 / 20 = 1584pt and 31680 / 240 = 132, or 13200%. A picture's scale is bounded
  // after it is applied to the goal size, and for each side separately, so the height in the last
  // case stays 96.
  for (const auto& c : cases) EXPECT_NE(Html(c.Rtf).find(c.Found), String::npos) << c.Rtf << "\n" << StringToUtf8(Html(c.Rtf));
}

TEST_F(RTFImporter, FontTableCharsetsAndLanguages)
{
  // Font 1 is defined twice and the first definition holds. The fonts are kept by number and not
  // by position, so number 2000000000 costs one entry like the others.
  const TParsed parsed("{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset204 Times;}{\\f1 Again;}{\\f2000000000 Far;}}}");
  ASSERT_EQ(parsed.Processor.Fonts.size(), 3u);
  EXPECT_EQ(parsed.Processor.Fonts.at(1)->Name, u"Times");
  EXPECT_EQ(parsed.Processor.Fonts.at(1)->CodePage, 1251);
  // Zero means that the font names no code page, which leaves the choice to the language or the
  // document.
  EXPECT_EQ(parsed.Processor.Fonts.at(0)->CodePage, 0);
  EXPECT_EQ(parsed.Processor.Fonts.at(2000000000)->Name, u"Far");

  // The same byte E9 tells the code pages apart: it is a Cyrillic letter in 1251 and an accented e
  // in 1252.
  const std::string fonts = "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Plain;}{\\f1\\fcharset204 Cyr;}}";
  const struct {
    const char* Body;
    const char16_t* Text;
  } cases[] = {
      {"\\f0\\lang1049 \\'e9", u"\u0439"},          // Russian under a font without code page
      {"\\f0\\lang1047 \\'e9", u"\u00E9"},          // a language without code page keeps it
      {"\\f0\\lang99999 \\'e9", u"\u00E9"},         // outside the table too
      {"{\\f1 \\'e9}\\'e9", u"\u0439\u00E9"},      // the group end restores the font
      {"{\\lang1049 \\'e9}\\'e9", u"\u0439\u00E9"}, // and the code page
  };
  for (const auto& c : cases)
    EXPECT_EQ(Text(fonts + c.Body + "}"), String(c.Text) + u"\r\n") << c.Body;
}

TEST_F(RTFImporter, UnknownCodePagesReadAsTheFallback)
{
  // The expected text is computed with the same fallback code page the importer uses, so the test
  // does not depend on which page that is.
  const String fallback = qvx::DecodeText("\xE9", qvx::FallbackCodePage());
  EXPECT_EQ(Text("{\\rtf1\\ansicpg99999 \\'e9}"), fallback + u"\r\n");
  EXPECT_EQ(Text("{\\rtf1{\\fonttbl{\\f0\\fcharset3 Odd;}}\\f0 \\'e9}"), fallback + u"\r\n");
}

TEST_F(RTFImporter, StylesCarryParagraphFormatting)
{
  // Style 1 is defined twice and the first holds, so the text is centred and not right-aligned.
  // The space before is 240 / 15 = 16px, and it is written ahead of the alignment although the
  // style names it second.
  const String html = Html("{\\rtf1{\\stylesheet{\\s1\\qc\\sb240 Centred;}{\\s1\\qr Twice;}}\\s1 x\\par}");
  EXPECT_NE(html.find(u"margin-top:16px;text-align:center;"), String::npos) << StringToUtf8(html);
}

TEST_F(RTFImporter, Fields)
{
  // A switch needs a doubled backslash in the RTF, which in C++ takes four. 183 and 0xB7 are the
  // same character. 1114112 is 110000 in hex, one past the last Unicode code point, so like the
  // instruction that holds no number it falls back to the field's result. In the first link the
  // backslash and quote form an RTF control symbol that vanishes, while the angle brackets after
  // it are escaped.
  const struct {
    const char* Instruction;
    const char16_t* Html;
  } cases[] = {
      {"SYMBOL 183 \\\\f \"Symbol\"", u"<span style=\"font-family: Symbol\">&#183;</span>"},
      {"SYMBOL 0xB7", u"<span style=\"font-family: Symbol\">&#183;</span>"},
      {"SYMBOL <b>x</b>", u"<p class=\"MsoNormal\"><span>r</span></p>"},
      {"SYMBOL 1114112", u"<p class=\"MsoNormal\"><span>r</span></p>"},
      {"HYPERLINK \"http://a.example/?q=\\\"<b>\"", u"<a href=\"http://a.example/?q=&lt;b&gt;\"><span>r</span></a>"},
      {"HYPERLINK \"http://a.example/\" \\\\l \"part\"", u"<a href=\"http://a.example/#part\">"},
  };
  for (const auto& c : cases) {
    const std::string rtf = std::string("{\\rtf1{\\field{\\*\\fldinst ") + c.Instruction + "}{\\fldrslt r}}\\par}";
    EXPECT_NE(Html(rtf).find(c.Html), String::npos) << rtf << "\n" << StringToUtf8(Html(rtf));
  }
  // Both results hold a stored 9, which must not appear: an empty span with a class takes the
  // place of each.
  const String page = Html("{\\rtf1{\\field{\\*\\fldinst PAGE}{\\fldrslt 9}} of {\\field{\\*\\fldinst NUMPAGES}{\\fldrslt 9}}}");
  // The fields stay in the paragraph around them.
  EXPECT_NE(page.find(u"<p class=\"MsoNormal\"><span class=\"pagenum\"></span><span> of </span><span class=\"pagecount\"></span></p>"),
            String::npos) << StringToUtf8(page);
}

// ---------------------------------------------------------------- HTML

TEST_F(RTFImporter, EmptyParagraphsHoldABlank)
{
  // Browsers collapse an empty p element to no height, so the blank keeps the line visible.
  EXPECT_EQ(Html("{\\rtf1 \\par}"), u"<p class=\"MsoNormal\">&nbsp;</p>");
}

// The ls number of a paragraph leads to an override, the override to list 7, and ilvl picks the
// level in it: level 0 is a disc, level 1 decimal. The outer group is left open for the tests to
// add their body and closing brace.
const std::string kLists =
    "{\\rtf1{\\*\\listtable{\\list{\\listlevel\\levelnfc23}{\\listlevel\\levelnfc0}\\listid7}}"
    "{\\*\\listoverridetable{\\listoverride\\listid7\\ls1}}";

TEST_F(RTFImporter, ListLevelsNestInsideTheItemAbove)
{
  // The inner list stands inside the item of a, before that item ends. HTML lets an li go without
  // its end tag when another li follows, as it does here before c.
  const String html = Html(kLists + "\\pard\\ls1\\ilvl0 a\\par\\pard\\ls1\\ilvl1 b\\par\\pard\\ls1\\ilvl0 c\\par}");
  EXPECT_EQ(html,
            u"<ul class=\"MsoNormal\" style=\"list-style-type:disc;padding-left:0;\">"
            u"<li class=\"MsoNormal\" style=\"margin-left:0px;\"><span>a</span>"
            u"<ul class=\"MsoNormal\" style=\"list-style-type:decimal;padding-left:0;\">"
            u"<li class=\"MsoNormal\" style=\"margin-left:0px;\"><span>b</span></li></ul>"
            u"<li class=\"MsoNormal\" style=\"margin-left:0px;\"><span>c</span></li></ul>");
}

// Every ul the writer opens it closes, and no close count ends more.
std::size_t Count(const String& Text, StringView Part)
{
  // The slash keeps opening and closing tags apart: a search for the opening ul does not match a
  // closing one.
  std::size_t n = 0;
  for (std::size_t at = Text.find(Part); at != String::npos; at = Text.find(Part, at + 1)) ++n;
  return n;
}

TEST_F(RTFImporter, ListLevelsAndClosesAreBounded)
{
  // The cases are a level far too high, a negative one, a drop of five levels at once, and a
  // second list number that the override table does not define.
  const char* bodies[] = {
      "\\pard\\ls1\\ilvl2000000000 deep\\par",
      "\\pard\\ls1\\ilvl-5 below\\par",
      "\\pard\\ls1\\ilvl5 five\\par\\pard\\ls1\\ilvl0 zero\\par",
      "\\pard\\ls1\\ilvl0 a\\par\\pard\\ls1\\ilvl8 b\\par\\pard\\ls2\\ilvl3 other\\par",
  };
  for (const char* body : bodies) {
    const String html = Html(kLists + body + "}");
    EXPECT_GE(Count(html, u"<ul"), 1u) << body;
    EXPECT_EQ(Count(html, u"<ul"), Count(html, u"</ul>")) << body << "\n" << StringToUtf8(html);
  }
  const TParsed parsed(kLists + "\\pard\\ls1\\ilvl2000000000 deep\\par}");
  // The level is already limited in the paragraph's state, so whatever reads it later can rely on
  // the bound.
  EXPECT_EQ(parsed.Processor.Main.Paras.back()->State->ListLevel, TRTFProcessor::kMaxListLevel);
}

TEST_F(RTFImporter, TableCellsOnOneColumnGrid)
{
  // The cell edges of both rows form one set of columns. The edge at 2880 is the second of three,
  // so the first cell of the second row spans two columns and is 2880 / 15 = 192 pixels wide.
  // Every row here then covers the same three columns.
  const String html = Html(
      "{\\rtf1\\trowd\\cellx1440\\cellx2880\\cellx4320\\pard\\intbl a\\cell b\\cell c\\cell\\row"
      "\\trowd\\cellx2880\\cellx4320\\pard\\intbl wide\\cell d\\cell\\row\\pard after\\par}");
  EXPECT_NE(html.find(u"<table cellspacing=\"0\" style=\"border-collapse: collapse;clear:both\">"
                      u"<tr><td width=\"96\"><p class=\"MsoNormal\"><span>a</span></p></td>"
                      u"<td width=\"96\"><p class=\"MsoNormal\"><span>b</span></p></td>"
                      u"<td width=\"96\"><p class=\"MsoNormal\"><span>c</span></p></td></tr>"
                      u"<tr><td colspan=\"2\" width=\"192\"><p class=\"MsoNormal\"><span>wide</span></p></td>"
                      u"<td width=\"96\"><p class=\"MsoNormal\"><span>d</span></p></td></tr></table>"
                      u"<p class=\"MsoNormal\"><span>after</span></p>"),
            String::npos)
      << StringToUtf8(html);
}

TEST_F(RTFImporter, CellWidthsMergesAndAlignment)
{
  // Width unit 2 counts in fiftieths of a percent, so 2500 gives 50%. It takes precedence over the
  // width that the cell edge would give.
  const String percent = Html("{\\rtf1\\trowd\\clftsWidth2\\clwWidth2500\\cellx4320\\pard\\intbl a\\cell\\row}");
  EXPECT_NE(percent.find(u"<td width=\"50%\">"), String::npos) << StringToUtf8(percent);
  // A cell flag belongs to the cellx that follows it, so clvmrg applies to the first column alone.
  // That cell continues the one above: top gets a row span of two, the text hidden is dropped, and
  // three td elements remain of four cells.
  const String merged = Html(
      "{\\rtf1\\trowd\\trqc\\cellx1440\\cellx2880\\pard\\intbl top\\cell x\\cell\\row"
      "\\trowd\\clvmrg\\cellx1440\\cellx2880\\pard\\intbl hidden\\cell y\\cell\\row}");
  EXPECT_NE(merged.find(u"align=\"center\""), String::npos);
  EXPECT_NE(merged.find(u"<td rowspan=\"2\" width=\"96\"><p class=\"MsoNormal\"><span>top</span>"), String::npos)
      << StringToUtf8(merged);
  EXPECT_EQ(merged.find(u"hidden"), String::npos);
  EXPECT_EQ(Count(merged, u"<td"), 3u);
  // A cell of two paragraphs keeps both; the next cell starts after them.
  const String two = Html("{\\rtf1\\trowd\\cellx1440\\cellx2880\\pard\\intbl a\\cell b\\par c\\cell\\row}");
  EXPECT_NE(two.find(u"<td width=\"96\"><p class=\"MsoNormal\"><span>b</span></p>"
                     u"<p class=\"MsoNormal\"><span>c</span></p></td>"),
            String::npos)
      << StringToUtf8(two);
}

TEST_F(RTFImporter, PicturesTakeTheirGoalSizeAndType)
{
  // Just the PNG signature and two zero bytes, which is no complete image: the type comes from the
  // control word and the size from the goal, 1440 / 15 = 96 and 720 / 15 = 48.
  const std::string png = "89504e470d0a1a0a0000";
  const String html = Html("{\\rtf1{\\pict\\pngblip\\picwgoal1440\\pichgoal720 " + png + "}}");
  EXPECT_NE(html.find(u"<img src=\"data:image/png;base64,iVBORw0KGgoAAA==\" width=\"96\" height=\"48\"/>"),
            String::npos)
      << StringToUtf8(html);
  // A device-independent bitmap gets its file header.
  const String dib = Html("{\\rtf1{\\pict\\dibitmap0 28000000}}");
  // The Base64 stands for the bytes B, M and 12 hex. The last begins the file size: a header of 14
  // bytes plus the 4 bytes of data makes 18.
  EXPECT_NE(dib.find(u"data:image/bmp;base64,Qk0S"), String::npos) << StringToUtf8(dib);
  // Kept for GetImage when not embedded.
  auto doc = Load("{\\rtf1{\\pict\\jpegblip ffd8ff}}", false, false);
  EXPECT_NE(doc->HTML->ToString().find(u"<img src=\"0\"/>"), String::npos);
  // The image source is the picture's index, and GetImage takes the same text back. An index past
  // the end or below zero gives empty data.
  EXPECT_EQ(doc->GetImage(u"0"), (TBytes{0xFF, 0xD8, 0xFF}));
  EXPECT_TRUE(doc->GetImage(u"1").empty());
  EXPECT_TRUE(doc->GetImage(u"-1").empty());
}

TEST_F(RTFImporter, BinaryPictureDataStopsAtTheEnd)
{
  // The length claims far more than the four bytes left, and no group is ever closed. The picture
  // is still written, with just the bytes that are there.
  const String html = Html("{\\rtf1{\\pict\\pngblip\\bin999999999 \x89PNG");
  EXPECT_NE(html.find(u"data:image/png;base64,iVBORw==\""), String::npos) << StringToUtf8(html);
}

TEST_F(RTFImporter, StyleRulesAreComplete)
{
  // With no margins or default font given, each side is 48px and the body rule is empty but
  // present.
  const String style = Load("{\\rtf1 x}")->GetStyle();
  EXPECT_NE(style.find(u"@page {margin: 48px 48px 48px 48px;}"), String::npos);
  EXPECT_NE(style.find(u".docbody {}"), String::npos) << StringToUtf8(style);
  // The default font is looked up by number in the font table. The left margin is the last of the
  // four CSS values, 1440 / 15 = 96px.
  const String named = Load("{\\rtf1\\deff1\\margl1440{\\fonttbl{\\f1 Gill Sans;}} x}")->GetStyle();
  EXPECT_NE(named.find(u".docbody {font-family: 'Gill Sans'}"), String::npos) << StringToUtf8(named);
  EXPECT_NE(named.find(u"@page {margin: 48px 48px 48px 96px;}"), String::npos);
}

TEST_F(RTFImporter, HeadersAndFootersRunOnTheirPages)
{
  // The first-page header leads the output. The other two share one counter, so the footer gets
  // number 1 although it is the first footer, and the section element refers to both by these ids.
  const String html = Html("{\\rtf1{\\headerf first}{\\header every}{\\footer foot}body\\par}");
  EXPECT_EQ(html.find(u"<div class=\"pageheader\" style=\"page:0;position:running(heading);left: 0%; width: 100%;\">"
                      u"<p class=\"MsoNormal\"><span>first</span></p></div>"),
            0u)
      << StringToUtf8(html);
  EXPECT_NE(html.find(u"<div id=\"header0\" class=\"pageheader\""), String::npos);
  EXPECT_NE(html.find(u"<div id=\"footer1\" class=\"pagefooter\""), String::npos);
  EXPECT_NE(html.find(u"<doc-section><header ref=\"header0\"/><footer ref=\"footer1\"/></doc-section>"),
            String::npos);
  // Each text stays in its own destination.
  EXPECT_NE(html.find(u"<p class=\"MsoNormal\"><span>body</span></p>"), String::npos);
}

TEST_F(RTFImporter, TextModeWritesEachParagraphWithoutMarkup)
{
  // The line break just before the paragraph end adds no empty line, and a cell's text ends its
  // line as a paragraph does.
  EXPECT_EQ(Text("{\\rtf1 {\\b one}\\par two\\line\\par\\trowd\\cellx100\\pard\\intbl c\\cell\\row}"),
            u"one\r\ntwo\r\nc\r\n");
}

TEST_F(RTFImporter, TextBoxesBackgroundAndEncapsulatedHTML)
{
  // Edges become a position and a size: left is 1440 / 15 = 96px, top 720 / 15 = 48px, width (2880
  // - 1440) / 15 = 96px and height (1440 - 720) / 15 = 48px. The fLine property gives the border.
  // The blank before inside follows a closing brace, not a control word, so it is text.
  const String box = Html("{\\rtf1 before {\\shp{\\*\\shpinst\\shpleft1440\\shptop720\\shpright2880\\shpbottom1440"
                          "{\\sp{\\sn fLine}{\\sv 1}} inside\\par}} after\\par}");
  EXPECT_NE(box.find(u"<div class=\"textbox\" style=\"position:absolute; border:solid black 1px;height:48px;left:96px;"
                     u"top:48px;width:96px;\"><p class=\"MsoNormal\"><span> inside</span></p></div>"),
            String::npos)
      << StringToUtf8(box);
  EXPECT_NE(box.find(u"<span>before </span>"), String::npos);
  EXPECT_NE(box.find(u"<span> after</span>"), String::npos);

  // Shape colours keep red in the low byte, so 255 is pure red. A shape in the background group
  // colours the document body.
  auto doc = Load("{\\rtf1{\\*\\background{\\shp{\\*\\shpinst{\\sp{\\sn fillColor}{\\sv 255}}}}} x}");
  EXPECT_NE(doc->GetStyle().find(u".docbody {;background: #ff0000}"), String::npos) << StringToUtf8(doc->GetStyle());

  // The message's own HTML is copied as it stands, around the body's text.
  EXPECT_EQ(Html("{\\rtf1{\\*\\htmltag <p>}text{\\*\\htmltag </p>}\\par}"), u"<p><span>text</span></p>");
}

TEST_F(RTFImporter, PageFieldsDropTheirResultAndLinksKeepTheirs)
{
  // Text mode has no page number to show, so the first field leaves nothing and the line begins
  // with the blank before the slash.
  EXPECT_EQ(Text("{\\rtf1{\\field{\\*\\fldinst PAGE}{\\fldrslt 9}} / "
                 "{\\field{\\*\\fldinst HYPERLINK \"http://x/\"}{\\fldrslt link}}}"),
            u" / link\r\n");
}

// ---------------------------------------------------------------- what word processors write

// Hex digits of the bytes, as a \pict group carries them.
std::string Hex(const TBytes& Bytes)
{
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  // High digit first: the byte 0A gives 0a.
  for (const std::uint8_t b : Bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// Rtf is a std::string because some cases are joined from shared pieces at run time.
struct TWrittenCase {
  const char* Name;
  std::string Rtf;
  bool TextOnly;
  // Gets the HTML (or text) in UTF-8 and its table text (support/HtmlTableText.h).
  std::function<void(const std::string& Html, const std::string& Tables)> Check;
};

std::size_t CountOf(const std::string& Text, const std::string& Part)
{
  std::size_t n = 0;
  for (std::size_t at = Text.find(Part); at != std::string::npos; at = Text.find(Part, at + 1)) ++n;
  return n;
}

TEST_F(RTFImporter, WhatWordProcessorsWriteReadsOnce)
{
  const std::string png = Hex(qvx::testing::SolidPNG(2, 2, 0xFF00FF00));
  // The inner cells come first and their row definition follows in nesttableprops, so the cells
  // have to be held until nestrow. The nonesttables group is meant for readers without nested
  // tables and must add nothing. The first cell mark back at level 1 then ends the outer cell that
  // holds both the text Outer and the inner table.
  const std::string nested =
      "{\\rtf1\\pard\\intbl\\itap1 Outer\\par"
      "\\pard\\intbl\\itap2 Inner 11\\nestcell Inner 12\\nestcell"
      "{\\*\\nesttableprops\\trowd\\cellx1800\\cellx3600\\nestrow}{\\nonesttables\\par}"
      "\\pard\\intbl\\itap1 \\cell Right\\cell"
      "{\\trowd\\cellx4000\\cellx8000\\row}\\pard After.\\par}";
  // The items carry their own indents, and the table follows with no ordinary paragraph between,
  // so the list must be closed and its indent dropped before the first cell.
  const std::string listThenTable =
      kLists + "\\pard\\ls1\\ilvl0\\li720\\fi-360 one\\par\\pard\\ls1\\ilvl0\\li720\\fi-360 two\\par"
               "\\trowd\\cellx3000\\cellx6000\\pard\\intbl A\\cell B\\cell\\row\\pard After.\\par}";
  // Word processors may define a row before its cells and again after them. The second definition
  // must not produce a second row, nor lose the cells already read. In the table text, the outer
  // brackets are the table, the inner ones its rows, and bars part the cells.
  const TWrittenCase cases[] = {
      {"row definitions before and after the cells",
       "{\\rtf1\\trowd\\irow0\\lastrow\\cellx3000\\cellx6000\\pard\\intbl{A\\cell B\\cell}"
       "\\pard\\intbl{\\trowd\\irow0\\lastrow\\cellx3000\\cellx6000\\row}\\pard After.\\par}",
       false,
       [](const std::string&, const std::string& Tables) { EXPECT_EQ(Tables, "[[A|B]]After."); }},
      {"two rows, each defined before and after",
       "{\\rtf1\\trowd\\irow0\\cellx3000\\cellx6000\\pard\\intbl A\\cell B\\cell"
       "{\\trowd\\irow0\\cellx3000\\cellx6000\\row}"
       "\\trowd\\irow1\\lastrow\\cellx3000\\cellx6000\\pard\\intbl C\\cell D\\cell"
       "{\\trowd\\irow1\\lastrow\\cellx3000\\cellx6000\\row}\\pard After.\\par}",
       false,
       [](const std::string&, const std::string& Tables) { EXPECT_EQ(Tables, "[[A|B][C|D]]After."); }},
      {"list text beside a list found",
       kLists + "{\\listtext 1.\\tab}\\pard\\ls1\\ilvl0 First\\par}",
       false,
       [](const std::string& Html, const std::string&) {
         EXPECT_EQ(CountOf(Html, "1."), 0u) << Html;  // the list draws its own marker
         EXPECT_NE(Html.find("<li class=\"MsoNormal\" style=\"margin-left:0px;\"><span>First</span></li>"),
                   std::string::npos)
             << Html;
       }},
      {"list text without a list stays",
       "{\\rtf1{\\listtext 1.\\tab}\\pard\\ls9 First\\par}",
       false,
       [](const std::string& Html, const std::string&) { EXPECT_EQ(CountOf(Html, "1."), 1u) << Html; }},
      {"list text in text mode is the marker",
       kLists + "{\\listtext 1.\\tab}\\pard\\ls1\\ilvl0 First\\par}",
       true,
       [](const std::string& Html, const std::string&) { EXPECT_EQ(Html, "1.\tFirst\r\n"); }},
      {"a picture and its older form",
       "{\\rtf1 x{\\*\\shppict{\\pict\\pngblip\\picwgoal300\\pichgoal300 " + png +
           "}}{\\nonshppict{\\pict\\wmetafile8\\picw30\\pich30 010009000003}}y\\par}",
       false,
       [](const std::string& Html, const std::string&) {
         // Both groups hold the same picture, so just one image may appear, and the line below
         // requires it to be the PNG.
         EXPECT_EQ(CountOf(Html, "<img") + CountOf(Html, "<svg"), 1u) << Html;
         EXPECT_EQ(CountOf(Html, "data:image/png;base64,"), 1u) << Html;
       }},
      {"a table in a cell",
       nested,
       false,
       [](const std::string& Html, const std::string& Tables) {
         EXPECT_EQ(Tables, "[[Outer[[Inner 11|Inner 12]]|Right]]After.") << Html;
         EXPECT_EQ(CountOf(Html, "<table"), 2u);
       }},
      {"a table in a cell, text mode",
       nested,
       true,
       [](const std::string& Html, const std::string&) {
         // Each inner cell ends its own line, or the words of neighbouring cells would run
         // together.
         EXPECT_EQ(Html.find("Inner 11Inner 12"), std::string::npos) << Html;
         EXPECT_NE(Html.find("Inner 11\r\nInner 12\r\n"), std::string::npos) << Html;
       }},
      {"a list before a table",
       listThenTable,
       false,
       [](const std::string& Html, const std::string& Tables) {
         EXPECT_LT(Html.find("</ul>"), Html.find("<table")) << Html;
         EXPECT_EQ(CountOf(Html, "<ul"), CountOf(Html, "</ul>"));
         EXPECT_EQ(Html.find("<td style="), std::string::npos) << Html;  // no list indent on a cell
         EXPECT_NE(Tables.find("[[A|B]]After."), std::string::npos) << Tables;
       }},
      {"a footnote",
       "{\\rtf1 Text{\\super\\chftn}{\\footnote\\pard\\plain{\\super\\chftn} Note.} more.\\par Next.\\par}",
       false,
       [](const std::string& Html, const std::string&) {
         // The note stands in the middle of the body text in the RTF but is written after the last
         // paragraph. The reference and the note both show the number 1.
         const std::size_t more = Html.find("more.");
         const std::size_t note = Html.find("Note.");
         ASSERT_NE(note, std::string::npos) << Html;
         EXPECT_LT(Html.find("Next."), note) << Html;  // after the body
         EXPECT_NE(Html.find("<span>Text</span><span style=\"font-size:.83em;vertical-align:super;\">1</span>"
                             "<span> more.</span>"),
                   std::string::npos)
             << Html;
         EXPECT_LT(more, note);
         // The search starts 80 characters before the note, enough for the 67 characters of markup
         // and number ahead of it. The test on note keeps the unsigned subtraction from wrapping
         // when it stands nearer the start.
         EXPECT_NE(Html.find("<span style=\"font-size:.83em;vertical-align:super;\">1</span><span> Note.</span>",
                             note > 80 ? note - 80 : 0),
                   std::string::npos)
             << Html;
       }},
      {"a starred footnote",
       "{\\rtf1 Text{\\super\\chftn}{\\*\\footnote\\pard\\plain{\\super\\chftn} Note.} more.\\par}",
       true,
       [](const std::string& Html, const std::string&) { EXPECT_EQ(Html, "Text1 more.\r\n1 Note.\r\n"); }},
      {"Symbol-font text",
       "{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f3\\fcharset2 Symbol;}}\\f0 {\\f3 \\'61\\'62\\'b7}\\par}",
       false,
       [](const std::string& Html, const std::string&) {
         // In the Symbol font the codes 61, 62 and B7 stand for alpha, beta and a bullet. They
         // become real Unicode characters, so the font name is no longer needed.
         EXPECT_NE(Html.find("\xCE\xB1\xCE\xB2\xE2\x80\xA2"), std::string::npos) << Html;  // "αβ•"
         EXPECT_EQ(Html.find("Symbol"), std::string::npos) << Html;
       }},
      {"Symbol-font text whatever charset the table claims",
       "{\\rtf1{\\fonttbl{\\f3\\fcharset0 Symbol;}}{\\f3 ab\\'b7}\\par}",
       true,
       [](const std::string& Html, const std::string&) { EXPECT_EQ(Html, "\xCE\xB1\xCE\xB2\xE2\x80\xA2\r\n"); }},
  };
  for (const TWrittenCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The table text is worked out for text mode too, where the checks leave it unused.
    const std::string html = StringToUtf8(Load(c.Rtf, c.TextOnly)->HTML->ToString());
    c.Check(html, qvx::testing::HtmlTableText(html));
  }
}

// ---------------------------------------------------------------- hostile documents

TEST_F(RTFImporter, GroupsDeeperThanTheStackKeepTheirText)
{
  // The bold is set in the innermost of 5000 groups, and y follows when they have all closed. It
  // comes out plain only if the closing braces pair with the opening ones, however deep they go.
  const std::string deep = std::string(5000, '{') + "\\b x" + std::string(5000, '}');
  const String html = Html("{\\rtf1 " + deep + "y}");
  EXPECT_NE(html.find(u"<span style=\"font-weight:bold;\">x</span><span>y</span>"), String::npos)
      << StringToUtf8(html.substr(0, 200));
}

TEST_F(RTFImporter, NestingAndNotesStayBounded)
{
  // Each paragraph a level deeper than the last: the levels stop at the
  // deepest the readers keep, and every text stays.
  std::string deep = "{\\rtf1";
  for (int d = 1; d <= 200; ++d) deep += "\\pard\\intbl\\itap" + std::to_string(d) + " x" + std::to_string(d) + "\\nestcell";
  // The last paragraph asks for the largest level there is; its text must survive as well.
  const String html = Html(deep + "\\pard\\itap2147483647 last\\cell\\row}");
  EXPECT_EQ(Count(html, u"<table"), static_cast<std::size_t>(kMaxRTFTableNesting));
  EXPECT_EQ(Count(html, u"<table"), Count(html, u"</table>"));
  EXPECT_NE(html.find(u"x200"), String::npos);
  EXPECT_NE(html.find(u"last"), String::npos);
  // A row begun in a text box ends with the box.
  EXPECT_NE(Html("{\\rtf1{\\shp{\\*\\shpinst\\trowd\\cellx100\\pard\\intbl a\\cell}}\\cellx200\\clvmrg b\\row}")
                .find(u"<span>a</span>"),
            String::npos);
  // A note in a note is left out; the outer note keeps its text.
  EXPECT_EQ(Text("{\\rtf1 a{\\footnote b{\\footnote c} d} e}"), u"a e\r\nb d\r\n");
  EXPECT_TRUE(qvx::testing::GrowsLinearly(
      [&](int n) {
        // The level runs from 1 to 100 and falls back to 1, so deep tables are opened and closed
        // again and again as n grows.
        std::string rtf = "{\\rtf1";
        for (int i = 0; i < n; ++i) rtf += "\\pard\\intbl\\itap" + std::to_string(i % 100 + 1) + " x\\nestcell";
        (void)Load(rtf + "}");
      },
      200, 4));
  EXPECT_TRUE(qvx::testing::GrowsLinearly(
      [&](int n) {
        // Each round adds one reference and one note, so both the numbering and the list of notes
        // grow with n.
        std::string rtf = "{\\rtf1";
        for (int i = 0; i < n; ++i) rtf += "t{\\super\\chftn}{\\footnote\\pard{\\super\\chftn} n}";
        (void)Load(rtf + "}");
      },
      200, 4));
}

TEST_F(RTFImporter, TablesAndMergesCostLinearWork)
{
  // Many tables of 200 cells, and one table whose cells all merge downwards.
  EXPECT_TRUE(qvx::testing::GrowsLinearly(
      [&](int n) {
        // Each row defines 200 cells but fills one. The paragraph after it ends the table, so n
        // rows make n tables and not one long one.
        std::string row = "\\trowd";
        for (int c = 1; c <= 200; ++c) row += "\\cellx" + std::to_string(c * 20);
        std::string rtf = "{\\rtf1";
        for (int i = 0; i < n; ++i) rtf += row + "\\pard\\intbl x\\cell\\row\\pard p\\par";
        (void)Load(rtf + "}");
      },
      10, 4));
  EXPECT_TRUE(qvx::testing::GrowsLinearly(
      [&](int n) {
        std::string rtf = "{\\rtf1";
        // Every cell asks to continue the one above, even in the first row, where there is none.
        // Walking up the column anew for each cell would make the work grow with the square of the
        // rows.
        for (int i = 0; i < n; ++i) rtf += "\\trowd\\clvmrg\\cellx100\\clvmrg\\cellx200\\pard\\intbl\\cell\\cell\\row";
        (void)Load(rtf + "}");
      },
      200, 4));
}

}  // namespace
}  // namespace html
