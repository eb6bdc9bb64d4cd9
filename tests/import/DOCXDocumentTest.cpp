// The DOCX importer: the style header (fixed rules, page rule, paragraph
// defaults, one class per style), core properties, text mode, the style
// lookup, the list stack and the bounds hostile packages meet.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Common/xException.h"
#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "Common/xWorkBudget.h"
#include "import/htDOCXDocument.h"
#include "html/base/htZipReader.h"
#include "support/DOCXPackage.h"
#include "support/StoredZip.h"
#include "support/ToolRun.h"

namespace {

using namespace html;
using qvx::testing::StoredZip;

// The tests zip small XML parts in memory, load them into the importer and compare the style text,
// HTML, plain text or document fields that result. Most go through Convert, which loads the
// package and then asks for the style text, so later checks on the document see the state after
// that step. ConvertStyles narrows this to a styles part with a default body, and the
// reading-limit tests use LoadDOCXBody instead. The last tests run the importer under a work
// budget, which has to be in scope before the document is loaded.
const std::string kW = " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

std::string Document(const std::string& Body)
{
  return "<?xml version=\"1.0\"?><w:document" + kW + "><w:body>" + Body + "</w:body></w:document>";
}

std::string StylesPart(const std::string& Styles)
{
  return "<?xml version=\"1.0\"?><w:styles" + kW + ">" + Styles + "</w:styles>";
}

// A converted package: the style text and the importer.
struct Converted {
  // Held by pointer, so returning or moving a Converted leaves the importer at its address.
  std::unique_ptr<TDOCXDocument> Doc = std::make_unique<TDOCXDocument>();
  String Style;
};

// The style text is taken once, straight after loading. Tests that call StyleClass or read margins
// afterwards rely on that having happened.
Converted Convert(const std::vector<std::pair<std::string, std::string>>& Members)
{
  Converted result;
  result.Doc->LoadFromBytes(StoredZip(Members));
  result.Style = result.Doc->GetStyle();
  return result;
}

// The default body is one empty paragraph, enough for tests that look at the style text alone.
Converted ConvertStyles(const std::string& Styles, const std::string& Body = "<w:p/>")
{
  return Convert({{"word/document.xml", Document(Body)}, {"word/styles.xml", StylesPart(Styles)}});
}

bool Has(const String& Text, StringView Part)
{
  return Text.find(Part) != String::npos;
}

TEST(DOCXStyleHeader, APackageWithoutStylesOrSectionsGetsTheDefaults)
{
  const Converted c = Convert({{"word/document.xml", Document("<w:p/>")}});
  EXPECT_TRUE(c.Style.starts_with(u".pageheader {position: running(heading); font-size: 10px; left: 0%; width: "
                                  u"100%; }\r\n\r\n.pagefooter {position: running(footer);  font-size"));
  EXPECT_TRUE(Has(c.Style, u"\r\n@page{size:A4 portrait;margin:10mm 3mm;}\r\n.docpara {margin-bottom:0;margin-top:0;}\r\n"
                           u"body,table {font-size: 10pt;}ol,ul{padding:0px;margin:0px}\r\n"));
  EXPECT_TRUE(c.Style.ends_with(u"td,th{vertical-align:top}.sdt{display:inline}\r\n.shape {box-sizing:border-box}\r\n"));
  // Class names for styles begin with s_, so a package without a styles part must not produce one.
  EXPECT_FALSE(Has(c.Style, u".s_"));
  // An empty paragraph gets a non-breaking space, which keeps its line height in the browser.
  EXPECT_EQ(c.Doc->GetHTML(), u"<div class=\"docbody part\">\r\n<div class=\"docpara \">&nbsp;</div></div>");
  // A4 is 210 × 297 mm, or 793.7 × 1122.5 px at 96 px per inch; the fraction is cut off, not
  // rounded.
  EXPECT_EQ(c.Doc->Width, 793);
  EXPECT_EQ(c.Doc->Height, 1122);
}

TEST(DOCXStyleHeader, TheFirstSectionSetsThePageRule)
{
  // Margins are twips over 20: 1440 gives 72pt, -720 gives -36pt, and the unreadable x gives 0pt.
  // Once a section has a margin element, the sides it names replace the default 10mm 3mm; the
  // sides it omits are not written, nor is the header distance. The paper name comes from the
  // size, and a width above the height gives landscape without any orientation attribute.
  const struct {
    const char* Section;
    const char16_t* Rule;
  } cases[] = {
      {"<w:pgMar w:left=\"1440\"/>", u"\r\n @page{size:A4 portrait;margin-left:72pt;}\r\n"},
      {"<w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"-720\" w:right=\"x\" w:header=\"720\"/>",
       u"\r\n @page{size:letter portrait;margin-right:0pt;margin-top:-36pt;}\r\n"},
      {"<w:pgSz w:w=\"16838\" w:h=\"11906\"/>", u"\r\n@page{size:A4 landscape;margin:10mm 3mm;}\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Section);
    const Converted got = Convert({{"word/document.xml", Document(std::string("<w:p/><w:sectPr>") + c.Section +
                                                                  "</w:sectPr>")}});
    EXPECT_TRUE(Has(got.Style, c.Rule)) << qvx::StringToUtf8(got.Style);
  }
  // The first section sits in a paragraph's properties and the second at the end of the body, the
  // two places where a section can be declared.
  const Converted got = Convert({{"word/document.xml",
                                  Document("<w:p><w:pPr><w:sectPr><w:pgMar w:left=\"720\" w:header=\"360\"/></w:sectPr>"
                                           "</w:pPr></w:p><w:sectPr><w:pgMar w:left=\"1440\"/></w:sectPr>")}});
  // 720 / 20 = 36pt, from the first section, although the last one gives 1440.
  EXPECT_TRUE(Has(got.Style, u" @page{size:A4 portrait;margin-left:36pt;}"));
  EXPECT_EQ(got.Doc->Sections.size(), 2u);
  // After the conversion the margins are the last section's; a distance it
  // does not give stays the first one's.
  EXPECT_DOUBLE_EQ(got.Doc->MarginLeft, 96);
  // 360 twips at 15 per pixel are 24 px. The last section names no header distance, so the first
  // one's remains.
  EXPECT_DOUBLE_EQ(got.Doc->HeaderDistance, 24);
}

TEST(DOCXStyleHeader, DefaultsGoIntoTheParagraphRule)
{
  // The paragraph rule joins the document defaults with the default paragraph style: 22
  // half-points are 11pt, 200 twips after the paragraph are 10pt, and the bold comes from Normal.
  const Converted c = ConvertStyles(
      "<w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val=\"22\"/></w:rPr></w:rPrDefault>"
      "<w:pPrDefault><w:pPr><w:spacing w:after=\"200\"/></w:pPr></w:pPrDefault></w:docDefaults>"
      "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:rPr><w:b/></w:rPr></w:style>"
      "<w:style w:type=\"table\" w:default=\"1\" w:styleId=\"T\"><w:tblPr><w:tblCellMar><w:left w:w=\"108\"/>"
      "</w:tblCellMar></w:tblPr></w:style>");
  EXPECT_TRUE(Has(c.Style, u".docpara {font-size:11pt;font-weight:bold;margin-bottom:10pt;margin-top:0;}\r\n"))
      << qvx::StringToUtf8(c.Style);
  // The default table style's left margin, 108 / 20 = 5.4pt, goes to cells in general and not to a
  // class of its own style.
  EXPECT_TRUE(Has(c.Style, u".docbody td, .docbody th, .part td, .part th {padding-left:5.4pt;}\r\n"));
  // Normal also keeps its own class, which holds its own bold but not the size and spacing of the
  // document defaults.
  EXPECT_TRUE(Has(c.Style, u".s_Normal{font-weight:bold;}\r\n"));
}

// Theme font names resolve against the package's theme part; others stay.
TEST(DOCXStyleClasses, ThemeFontsTakeTheThemesTypeface)
{
  const std::string theme =
      "<?xml version=\"1.0\"?><a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
      "<a:themeElements><a:fontScheme><a:majorFont><a:latin typeface=\"Cambria\"/></a:majorFont>"
      "<a:minorFont><a:latin typeface=\"Calibri\"/></a:minorFont></a:fontScheme></a:themeElements></a:theme>";
  // No relationships part names the theme in this package, so the importer has to find it by its
  // path.
  const Converted c = Convert(
      {{"word/document.xml", Document("<w:p/>")},
       {"word/styles.xml",
        StylesPart("<w:style w:styleId=\"Minor\"><w:rPr><w:rFonts w:asciiTheme=\"minorHAnsi\"/></w:rPr></w:style>"
                   "<w:style w:styleId=\"Major\"><w:rPr><w:rFonts w:asciiTheme=\"majorHAnsi\"/></w:rPr></w:style>"
                   "<w:style w:styleId=\"Plain\"><w:rPr><w:rFonts w:ascii=\"Arial\"/></w:rPr></w:style>")},
       {"word/theme/theme1.xml", theme}});
  // minorHAnsi takes the Latin typeface of the minor font and majorHAnsi that of the major font.
  EXPECT_TRUE(Has(c.Style, u".s_Minor{font-family:'Calibri';}")) << qvx::StringToUtf8(c.Style);
  EXPECT_TRUE(Has(c.Style, u".s_Major{font-family:'Cambria';}"));
  EXPECT_TRUE(Has(c.Style, u".s_Plain{font-family:'Arial';}"));
}

TEST(DOCXStyleClasses, EqualStylesShareOneClassAndIdsBecomeClassNames)
{
  const Converted c = ConvertStyles(
      "<w:style w:type=\"paragraph\" w:styleId=\"A\"><w:rPr><w:i/></w:rPr></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"B\"><w:rPr><w:i/></w:rPr></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"Heading 1\"><w:rPr><w:b/></w:rPr></w:style>"
      "<w:style w:type=\"character\" w:styleId=\"hyperlink\"><w:rPr><w:color w:val=\"0000FF\"/><w:u/></w:rPr>"
      "</w:style><w:style w:styleId=\"x{}&lt;y\"><w:rPr><w:strike/></w:rPr></w:style>");
  EXPECT_TRUE(Has(c.Style, u".s_A{font-style:italic;}\r\n"));
  EXPECT_FALSE(Has(c.Style, u".s_B"));
  // B has the same properties as A, so it gets no rule and its lookup answers with the class of
  // the first style that had them. Code that builds class names from ids itself would miss this.
  EXPECT_EQ(c.Doc->StyleClass(u"B"), u"s_A");
  EXPECT_EQ(c.Doc->StyleClass(u"A"), u"s_A");
  // The space in the id becomes an underscore. The heading style also gets an inherited size and
  // zero margins, which plain styles such as A do not.
  EXPECT_TRUE(Has(c.Style, u".s_Heading_1{font-size:inherit;font-weight:bold;margin-bottom:0;margin-top:0;}\r\n"));
  // The colour and underline of the hyperlink style are left out, yet its empty class is still
  // written.
  EXPECT_TRUE(Has(c.Style, u".s_hyperlink{}\r\n"));
  // The braces and the less-than sign become one underscore apiece, so the id cannot end the
  // selector.
  EXPECT_TRUE(Has(c.Style, u".s_x___y{text-decoration:line-through;}\r\n"));
}

TEST(DOCXStyleClasses, ConditionalTablePartsFollowTheirClass)
{
  const Converted c = ConvertStyles(
      "<w:style w:type=\"table\" w:styleId=\"X\"><w:tblPr><w:tblBorders/></w:tblPr><w:rPr><w:sz w:val=\"20\"/></w:rPr>"
      "<w:tblStylePr w:type=\"firstRow\"><w:rPr><w:b/><w:color w:val=\"FF0000\"/></w:rPr>"
      "<w:tcPr><w:shd w:fill=\"D9D9D9\"/></w:tcPr></w:tblStylePr>"
      "<w:tblStylePr w:type=\"firstCol\"><w:pPr><w:jc w:val=\"center\"/></w:pPr></w:tblStylePr>"
      "<w:tblStylePr w:type=\"lastRow\"><w:rPr><w:i/></w:rPr></w:tblStylePr></w:style>");
  // One search string covers three rules, so it also fixes their order and spacing: the table
  // class first, then the first row, then the first column. The conditional rules have to follow
  // the class because they refine it.
  EXPECT_TRUE(Has(c.Style, u".s_X{font-size:10pt;}\r\n"
                           u".s_X  tr:first-child > td {font-weight: bold;color:#ff0000;background-color: #d9d9d9;} \r\n"
                           u".s_X  td:first-child {text-align: center;} \r\n"))
      << qvx::StringToUtf8(c.Style);
}

TEST(DOCXStyleClasses, BasedOnChainsApplyFromTheFarthestAndStopAtACycle)
{
  const Converted c = ConvertStyles(
      "<w:style w:styleId=\"Base\"><w:rPr><w:color w:val=\"FF0000\"/><w:i/></w:rPr></w:style>"
      "<w:style w:styleId=\"Mid\"><w:basedOn w:val=\"Base\"/><w:rPr><w:color w:val=\"00FF00\"/></w:rPr></w:style>"
      "<w:style w:styleId=\"Top\"><w:basedOn w:val=\"Mid\"/><w:link w:val=\"Linked\"/><w:rPr><w:b/></w:rPr></w:style>"
      "<w:style w:styleId=\"Linked\"><w:rPr><w:u/><w:i w:val=\"0\"/></w:rPr></w:style>"
      "<w:style w:styleId=\"C1\"><w:basedOn w:val=\"C3\"/><w:rPr><w:sz w:val=\"2\"/></w:rPr></w:style>"
      "<w:style w:styleId=\"C2\"><w:basedOn w:val=\"C1\"/><w:rPr><w:sz w:val=\"4\"/></w:rPr></w:style>"
      "<w:style w:styleId=\"C3\"><w:basedOn w:val=\"C2\"/><w:rPr><w:sz w:val=\"6\"/><w:caps/></w:rPr></w:style>");
  // Base sets red and italic, Mid changes the colour to green, the linked style turns italic off
  // and adds the underline, and Top adds bold. The properties are written in order of name, not in
  // the order they were applied.
  EXPECT_TRUE(Has(c.Style, u".s_Top{color:#00ff00;font-style:normal;font-weight:bold;text-decoration:underline;}"));
  // C1's chain is C3, C2 and ends before C1 comes round again.
  EXPECT_TRUE(Has(c.Style, u".s_C1{font-size:1pt;text-transform:uppercase;}"));
  // For C3 the chain is C2 then C1, so the sizes are applied as 2, 4 and 6 half-points, and its
  // own 6 wins as 3pt.
  EXPECT_TRUE(Has(c.Style, u".s_C3{font-size:3pt;text-transform:uppercase;}"));
}

TEST(DOCXStyleClasses, ALongChainCostsOneStepPerStyle)
{
  // Every style based on the one before it, the last ones on a cycle.
  std::string styles = "<w:style w:styleId=\"s0\"><w:rPr><w:b/></w:rPr></w:style>";
  // Walking the whole chain again for every style would take about 5000 × 5000 / 2 = 12.5 million
  // steps.
  const int count = 5000;
  for (int i = 1; i < count; ++i)
    styles += "<w:style w:styleId=\"s" + std::to_string(i) + "\"><w:basedOn w:val=\"s" + std::to_string(i - 1) +
              "\"/></w:style>";
  // These two are based on each other, so following basedOn without a stop would not end.
  styles += "<w:style w:styleId=\"c\"><w:basedOn w:val=\"d\"/><w:rPr><w:i/></w:rPr></w:style>"
            "<w:style w:styleId=\"d\"><w:basedOn w:val=\"c\"/><w:rPr><w:i/></w:rPr></w:style>";
  const Converted c = ConvertStyles(styles);
  // The styles between add nothing of their own. They all end up with the bold of s0 and share its
  // class.
  EXPECT_EQ(c.Doc->StyleClass(u"s4999"), u"s_s0");
  // Both styles of the cycle come out as italic, so d shares the class of c, the first of the two.
  EXPECT_EQ(c.Doc->StyleClass(u"d"), u"s_c");
  EXPECT_TRUE(Has(c.Style, u".s_c{font-style:italic;}"));
}

TEST(DOCXStyleClasses, LinksToOneLargeStyleApplyItOnlyWithinTheStylesSize)
{
  // One style of 20,000 properties linked by 2,000 others: applying it for
  // each would take 40 million steps from a part of 200,000 bytes.
  std::string big = "<w:style w:styleId=\"big\"><w:rPr>";
  // Two properties a round make the 20,000; repeated ones are still steps to apply, though they
  // add nothing to the result.
  for (int i = 0; i < 10000; ++i) big += "<w:b/><w:i/>";
  big += "</w:rPr></w:style>";
  std::string linking;
  for (int i = 0; i < 2000; ++i)
    linking += "<w:style w:styleId=\"l" + std::to_string(i) + "\"><w:link w:val=\"big\"/><w:rPr><w:u/></w:rPr></w:style>";
  const Converted c = ConvertStyles(big + linking);
  // The first linking style gets the bold and italic of the large style beside its own underline.
  EXPECT_TRUE(Has(c.Style, u".s_l0{font-style:italic;font-weight:bold;text-decoration:underline;}"));
  EXPECT_EQ(c.Doc->StyleClass(u"l1"), u"s_l0");
  // By the last styles the allowance is used up and the link is no longer applied. They are equal
  // to one another but not to l0, so they share a second class.
  EXPECT_EQ(c.Doc->StyleClass(u"l1999"), c.Doc->StyleClass(u"l1998"));
  EXPECT_NE(c.Doc->StyleClass(u"l1999"), u"s_l0");
}

TEST(DOCXStyleClasses, FileTextCannotLeaveTheStyleText)
{
  // The file's text reaches the CSS by several routes here: font names, colours, shading, a
  // conditional table part and the page background.
  const Converted c = ConvertStyles(
      "<w:style w:styleId=\"F\"><w:rPr><w:rFonts w:ascii=\"'&lt;/style&gt;&lt;img src=x&gt;\"/>"
      "<w:color w:val=\"red;}x{\"/><w:shd w:fill=\"}&lt;/style&gt;\"/></w:rPr></w:style>"
      "<w:style w:styleId=\"T\" w:type=\"table\"><w:tblStylePr w:type=\"firstRow\"><w:rPr>"
      "<w:rFonts w:ascii=\"&lt;/style&gt;\"/><w:color w:val=\"&lt;/style&gt;\"/></w:rPr></w:tblStylePr></w:style>",
      "<w:background w:color=\"}&lt;/style&gt;\"/>");
  // Lower-casing first catches the closing tag in any mix of cases, as HTML tag names ignore case.
  EXPECT_FALSE(Has(qvx::AsciiLower(c.Style), u"</style")) << qvx::StringToUtf8(c.Style);
  EXPECT_FALSE(Has(c.Style, u"<img"));
  // In the font name the quote and the less-than sign become CSS escapes, and the space after the
  // hex digits ends the escape. A bare greater-than sign stays, since it cannot open a tag. The
  // invalid colour and shading are left out of the rule.
  EXPECT_TRUE(Has(c.Style, u".s_F{font-family:'\\27 \\3c /style>\\3c img src=x>';}"));
}

TEST(DOCXDocument, CorePropertiesAreCopiedAndBadDatesIgnored)
{
  const std::string core =
      "<cp:coreProperties><dc:creator>Ada</dc:creator><dc:title>Minutes</dc:title><cp:keywords>mill</cp:keywords>"
      "<cp:lastModifiedBy>Bo</cp:lastModifiedBy><dcterms:created>2020-03-04T05:06:07Z</dcterms:created>"
      "<dcterms:modified>%s</dcterms:modified></cp:coreProperties>";
  // Builds the package afresh with the given date put in place of %s, so the two conversions
  // differ in the modified date alone.
  const auto withModified = [&](const std::string& modified) {
    std::string text = core;
    text.replace(text.find("%s"), 2, modified);
    return Convert({{"word/document.xml", Document("")}, {"docProps/core.xml", text}});
  };
  const Converted good = withModified("2021-01-02T03:04:05Z");
  EXPECT_EQ(good.Doc->Author, u"Ada");
  EXPECT_EQ(good.Doc->Title, u"Minutes");
  EXPECT_EQ(good.Doc->Keywords, u"mill");
  EXPECT_EQ(good.Doc->LastModifiedBy, u"Bo");
  // Dates are numbers in which the day and the time of day add up, so the two encoded parts are
  // summed.
  EXPECT_DOUBLE_EQ(good.Doc->Created, qvx::EncodeDate(2020, 3, 4) + qvx::EncodeTime(5, 6, 7, 0));
  EXPECT_DOUBLE_EQ(good.Doc->Modified, qvx::EncodeDate(2021, 1, 2) + qvx::EncodeTime(3, 4, 5, 0));
  const Converted bad = withModified("9999-99-99T");
  EXPECT_DOUBLE_EQ(bad.Doc->Created, qvx::EncodeDate(2020, 3, 4) + qvx::EncodeTime(5, 6, 7, 0));
  // A date that cannot be read leaves the field at 0 and raises no error; the creation date beside
  // it is still taken.
  EXPECT_EQ(bad.Doc->Modified, 0);
}

TEST(DOCXDocument, TextModeGivesTheParagraphsThenTheComments)
{
  const RawByteString package = StoredZip(
      {{"word/document.xml",
        Document("<w:p><w:r><w:t>First &amp; </w:t></w:r><w:r><w:t xml:space=\"preserve\">one</w:t></w:r></w:p>"
                 "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>Cell</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
                 "<w:p><w:r><w:instrText>PAGE</w:instrText></w:r></w:p>")},
       {"word/comments.xml", "<w:comments" + kW + "><w:comment><w:p><w:r><w:t>Note</w:t></w:r></w:p>"
                                                   "</w:comment></w:comments>"}});
  qvx::TMemoryStream stream(package);
  // The space after the ampersand is kept even though its run does not ask for preserved space.
  // The table cell gives a line of its own, and the field instruction PAGE is left out, so its
  // paragraph gives an empty line.
  EXPECT_EQ(OfficeDocumentClass<TDOCXDocument>().StreamtoText(stream, {}),
            u"First & one\r\nCell\r\n\r\n\r\nNote\r\n");
  // A package without a main document part still gives the text of its comments.
  qvx::TMemoryStream commentsOnly(StoredZip({{"word/comments.xml", "<w:comments><w:p><w:t>c</w:t></w:p></w:comments>"}}));
  EXPECT_EQ(OfficeDocumentClass<TDOCXDocument>().StreamtoText(commentsOnly, {}), u"c\r\n");
}

TEST(DOCXDocument, ListStackTablesAndPageSize)
{
  Converted c = Convert({{"word/document.xml", Document("<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"x\"/></w:sectPr>")}});
  TDOCXDocument& doc = *c.Doc;
  EXPECT_EQ(doc.NextTableId(), 1);
  EXPECT_EQ(doc.NextTableId(), 2);
  // 12240 twips at 15 per pixel are 816 px; the height x is no number and gives 0.
  EXPECT_EQ(doc.PageWidthPx(), 816);
  EXPECT_EQ(doc.PageHeightPx(), 0);
  // The stack takes a null list, so the level alone tells the entries apart: last pushed, first
  // popped.
  doc.PushListStack(nullptr, 1);
  doc.PushListStack(nullptr, 2);
  EXPECT_EQ(doc.PopListStack().Level, 2);
  EXPECT_EQ(doc.PopListStack().Level, 1);
  // Popping once too often has to throw. The error is caught here and not by EXPECT_THROW so that
  // its message can be compared as well.
  try {
    doc.PopListStack();
    FAIL() << "no error";
  } catch (const qvx::EListError& e) {
    EXPECT_STREQ(e.what(), "Pop from empty DOCX list stack");
  }
  EXPECT_EQ(doc.FindStyle(u"Normal"), nullptr);
  // Despite its name, GetImage hands out any package entry by its path, and an entry that does not
  // exist gives empty data.
  EXPECT_EQ(doc.GetImage(u"word/document.xml").empty(), false);
  EXPECT_TRUE(doc.GetImage(u"word/media/none.png").empty());
}

// A paragraph answering its style id, as the paragraph class does.
class TStyledParagraph : public TDOCXNode {
public:
  // Set by the test before the paragraph goes to AddTOCEntry, which takes the level from it.
  String Id;
  String StyleId() const override { return Id; }
};

TEST(DOCXDocument, TableOfContentsEntriesTakeLevelAndAnchor)
{
  Converted c = Convert({{"word/document.xml", Document("")}});
  TStyledParagraph linked;
  linked.Id = u"TOC2";
  linked.SetXML(u"<w:p><w:hyperlink w:anchor=\"_Toc1\"><w:r><w:t>Intro</w:t></w:r>"
                u"<w:r><w:rPr><w:webHidden/></w:rPr><w:t>7</w:t></w:r></w:hyperlink></w:p>");
  // The level is the number after TOC in the style id, so TOC2 gives 2, and the anchor comes from
  // the hyperlink inside the paragraph.
  c.Doc->AddTOCEntry(linked);
  TStyledParagraph plain;
  plain.Id = u"TOCx";
  plain.SetXML(u"<w:p><w:r><w:t>Body</w:t></w:r></w:p>");
  c.Doc->AddTOCEntry(plain);
  // An ASSERT, because the lines below index the entries and would read past the end if one were
  // missing.
  ASSERT_EQ(c.Doc->Contents.size(), 2u);
  EXPECT_EQ(c.Doc->Contents[0].Anchor, u"_Toc1");
  EXPECT_EQ(c.Doc->Contents[0].Level, 2);
  EXPECT_EQ(c.Doc->Contents[1].Anchor, u"");
  // TOCx has no number after the prefix, so the level falls back to 0; the entry is still added,
  // with an empty anchor.
  EXPECT_EQ(c.Doc->Contents[1].Level, 0);
}

RawByteString ReadFixture(const char* Name)
{
  qvx::TMemoryStream file;
  file.LoadFromFile(qvx::Utf8ToString(qvx::testing::FixturePath(Name)));
  return file.Data();
}

// The search resumes one character after the last match, so overlapping matches would count too.
int CountOf(const String& Text, StringView Part)
{
  int count = 0;
  for (std::size_t at = Text.find(Part); at != String::npos; at = Text.find(Part, at + 1)) ++count;
  return count;
}

TEST(DOCXFonts, AnObfuscatedFaceBecomesOneFontFace)
{
  // fonts.docx (tests/fixtures/office/make_office.py): "Deja Mono" embedded
  // under a font key, "Gone" behind a target the package lacks.
  const RawByteString package = ReadFixture("office/fonts.docx");
  TDOCXDocument doc;
  doc.LoadFromBytes(package);
  const String style = doc.GetStyle();
  // The font whose target is not in the package gives no rule and does not stop the other one.
  EXPECT_EQ(CountOf(style, u"@font-face"), 1);
  EXPECT_TRUE(Has(style, u"@font-face {font-family: 'Deja Mono'; src:url('data:font/woff;base64,"));

  // A second font naming the same part adds nothing.
  const THtZipReader fixture(package);
  String table = qvx::Utf8ToString(fixture.ReadEntry(u"word/fontTable.xml"));
  const std::size_t first = table.find(u"<w:font ");
  // The 9 is the length of the closing w:font tag, so the copied text runs from the start of the
  // first font to the end of its closing tag.
  const String deja = table.substr(first, table.find(u"</w:font>") + 9 - first);
  // Two more copies go in front of the original, so three fonts now name one part.
  table.insert(first, deja + deja);
  std::vector<std::pair<std::string, std::string>> members;
  // The package is rebuilt entry by entry, with the font table as the one part that changes.
  for (std::int64_t i = 0; i < fixture.EntryCount(); ++i) {
    const String name = fixture.EntryName(i);
    members.emplace_back(qvx::StringToUtf8(name), name == u"word/fontTable.xml" ? qvx::StringToUtf8(table)
                                                                                 : fixture.ReadEntry(name));
  }
  EXPECT_EQ(CountOf(Convert(members).Style, u"@font-face"), 1);

  TDOCXDocument plain;
  // Set before loading, so that the choice holds for the whole conversion.
  plain.EmbedFonts = false;
  plain.LoadFromBytes(package);
  EXPECT_EQ(CountOf(plain.GetStyle(), u"@font-face"), 0);

  // The same data under a key that is no GUID, or under no key, is no font.
  const RawByteString font = fixture.ReadEntry(u"word/fonts/font1.odttf");
  for (const char* key : {" w:fontKey=\"{not-a-guid}\"", ""}) {
    SCOPED_TRACE(key);
    const Converted c = Convert(
        {{"word/document.xml", Document("")},
         {"word/fontTable.xml", std::string("<w:fonts><w:font w:name=\"x\"><w:embedRegular r:id=\"rId1\"") + key +
                                    "/></w:font></w:fonts>"},
         {"word/_rels/fontTable.xml.rels", "<Relationships><Relationship Id=\"rId1\" Target=\"fonts/f.odttf\"/>"
                                           "</Relationships>"},
         {"word/fonts/f.odttf", font}});
    // The relationship and the font part are both in place here, so the key alone decides the
    // outcome.
    EXPECT_EQ(CountOf(c.Style, u"@font-face"), 0);
  }
}

TEST(DOCXRoot, ReadingStopsAtTheImportersLimits)
{
  std::string body;
  for (int i = 0; i < 10000; ++i) body += "<w:p><w:r><w:t>p" + std::to_string(i) + "</w:t></w:r></w:p>";
  // The value 2147483647 is the largest 32-bit number and stands for no limit. A row limit counts
  // the body's children, so 2 keeps two paragraphs. A page limit counts sections: with 1, reading
  // keeps the two paragraphs up to the first section and nothing after; with 2, both sections and
  // the paragraph between them are read, three children in total.
  const struct {
    std::int32_t RowLimit, PageLimit;
    std::string Body;
    int Children;
    int Sections;
  } cases[] = {
      {2, 2147483647, body, 2, 0},
      {1, 2147483647, body, 1, 0},
      // Reading ends after the paragraph whose properties hold the first section.
      {2147483647, 1,
       "<w:p/><w:p><w:pPr><w:sectPr><w:pgSz w:w=\"100\"/></w:sectPr></w:pPr></w:p>" + body +
           "<w:sectPr/>",
       2, 1},
      {2147483647, 2, "<w:p><w:pPr><w:sectPr/></w:pPr></w:p><w:p/><w:sectPr/>", 3, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.RowLimit);
    TDOCXDocument doc;
    // The limits act while the body is parsed, so they go in through the callback; set after
    // loading they would change nothing.
    qvx::testing::LoadDOCXBody(doc, c.Body, {}, [&c](TDOCXDocument& d) {
      d.RowLimit = c.RowLimit;
      d.PageLimit = c.PageLimit;
    });
    auto* root = dynamic_cast<TDOCXRootNode*>(doc.MainPart.get());
    ASSERT_NE(root, nullptr);
    TDOCXNode* bodyNode = doc.BodyNode();
    // The body element has the same class as the document element, so the limited reading applies
    // at both levels.
    ASSERT_NE(dynamic_cast<TDOCXRootNode*>(bodyNode), nullptr);
    EXPECT_EQ(bodyNode->GetCount(), c.Children);
    EXPECT_EQ(root->GetCount(), 1);  // nothing of the body read into the document
    // The section count is kept on the document's root, although the sections were met inside the
    // body.
    EXPECT_EQ(root->ParsedSections(), c.Sections);
    EXPECT_EQ(doc.Sections.size(), static_cast<std::size_t>(c.Sections));
  }
}

TEST(DOCXRoot, AClosingTagThatIsNotItsOwnIsAnError)
{
  TDOCXRootNode root;
  EXPECT_THROW(root.Parse(u"<w:document><w:body><w:p></w:body></w:document>"), EHtXML);
  // A fresh node, so that nothing left over from the failed parse can affect this one.
  TDOCXRootNode good;
  good.Parse(u"<w:document><w:body><w:p/></w:body></w:document>");
  EXPECT_EQ(good.Tag(), u"w:document");
  EXPECT_EQ(good.GetNode(0)->GetCount(), 1);
}

// A body of 50,000 paragraphs under a budget that pays for a few thousand:
// the body is read and written up to a paragraph, the first ones whole, and
// the budget is marked shortened.
TEST(DOCXDocument, ABodyPastTheBudgetKeepsItsFirstParagraphs)
{
  std::string body;
  for (int i = 1; i <= 50000; ++i) body += "<w:p><w:r><w:t>p" + std::to_string(i) + "</w:t></w:r></w:p>";
  qvx::TWorkBudget budget(0);
  // Uses up the budget until 16 × 2^20 = 16,777,216 units remain, so the outcome depends on that
  // rest and not on the size of the whole limit.
  budget.Charge(budget.Limit() - (std::uint64_t{16} << 20));
  // Makes the budget the current one for the code below. It is declared after the budget, so it
  // ends before the budget is destroyed.
  const qvx::TWorkBudgetScope scope(budget);
  TDOCXDocument doc;
  qvx::testing::LoadDOCXBody(doc, body);
  const String html = doc.GetHTML();
  EXPECT_TRUE(budget.Shortened());
  // The brackets around the text make this match p1 alone, not p10 or p100.
  EXPECT_NE(html.find(u">p1<"), String::npos);
  EXPECT_NE(html.find(u">p500<"), String::npos);
  EXPECT_EQ(html.find(u">p50000<"), String::npos);
  // The output is cut between paragraphs and the open elements are still closed.
  EXPECT_TRUE(html.ends_with(u"</div>"));
  // Work stops before the limit is crossed, not after.
  EXPECT_LE(budget.Used(), budget.Limit());
}

// A real 200-page report, under the budget of its own bytes, is read whole.
TEST(DOCXDocument, ADenseRealDocumentFitsTheBudgetOfItsBytes)
{
  qvx::TMemoryStream file;
  file.LoadFromFile(qvx::Utf8ToString(std::string(QVX_FIXTURES) + "/office/pages200.docx"));
  // The limit grows from the file's size, as it does not in the test above, where it starts from 0
  // bytes.
  qvx::TWorkBudget budget(file.Data().size());
  const qvx::TWorkBudgetScope scope(budget);
  TDOCXDocument doc;
  doc.LoadFromBytes(file.Data());
  // Loading alone is measured here, as no HTML or style text is asked for.
  EXPECT_FALSE(budget.Shortened()) << budget.Used() << " of " << budget.Limit();
}

}  // namespace
