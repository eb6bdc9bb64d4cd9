// DOCX sections: the first section before the body, each later one where
// the one before it ends, with page size, margins, header and footer
// references and the running parts they name; and the length conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Common/xUnicode.h"
#include "import/htDOCXConversions.h"
#include "import/htDOCXDocument.h"
#include "support/DOCXPackage.h"

namespace {

using namespace html;
using qvx::testing::DOCXBodyHTML;
using qvx::testing::kDOCXNamespaces;
using qvx::testing::TDOCXParts;

// The relationship ids tie the references in the tests to these parts. The order matters too: a
// test below replaces the header by its index, 1.
const TDOCXParts kRunningParts = {
    {"word/_rels/document.xml.rels",
     "<Relationships><Relationship Id=\"rId1\" Target=\"header1.xml\"/>"
     "<Relationship Id=\"rId2\" Target=\"footer1.xml\"/></Relationships>"},
    {"word/header1.xml", "<w:hdr" + kDOCXNamespaces + "><w:p><w:r><w:t>Head</w:t></w:r></w:p></w:hdr>"},
    {"word/footer1.xml", "<w:ftr" + kDOCXNamespaces + "><w:p><w:r><w:t>Foot</w:t></w:r></w:p></w:ftr>"}};

// Counting the opening "<doc-section" leaves the end tags out, as those begin with "</".
std::size_t Count(const String& Text, StringView Part)
{
  std::size_t n = 0;
  for (auto at = Text.find(Part); at != String::npos; at = Text.find(Part, at + 1)) ++n;
  return n;
}

TEST(DOCXSection, TheFirstSectionOpensTheBodyWithItsPageSizeAndMargins)
{
  // The size in twips is recognised as a named format, here A4 in portrait, and each margin of
  // 1440 twips becomes 96px at 15 twips to the pixel.
  const String html = DOCXBodyHTML(
      "<w:p><w:r><w:t>x</w:t></w:r></w:p><w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
      "<w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\"/></w:sectPr>");
  // The section properties come last in the XML, yet their element has to stand before the first
  // paragraph, directly after the body's start.
  EXPECT_TRUE(html.starts_with(u"<div class=\"docbody part\">\r\n<doc-section size=\"A4 portrait\" "
                               u"margins=\"96px 96px 96px 96px\"></doc-section><div class=\"docpara \">x</div>"))
      << qvx::StringToUtf8(html);
  // The body's own section is the last: nothing follows it, so it writes
  // nothing where the body ends.
  EXPECT_EQ(Count(html, u"<doc-section"), 1u);
}

TEST(DOCXSection, ReferencesNameTheirRunningElements)
{
  // A header for the first page counts only if titlePg is on; a value of false is the same as
  // leaving it out. The default type needs no style, the even type is marked with one, and a quote
  // in an id stays escaped in the attribute.
  const struct {
    const char* Section;
    const char16_t* References;
  } cases[] = {
      {"<w:headerReference w:type=\"first\" r:id=\"rId1\"/>", u"<doc-section></doc-section>"},
      {"<w:headerReference w:type=\"first\" r:id=\"rId1\"/><w:titlePg w:val=\"1\"/>",
       u"<doc-section><header ref=\"rId1\" style=\"page:first\"></header></doc-section>"},
      {"<w:headerReference w:type=\"first\" r:id=\"rId1\"/><w:titlePg w:val=\"false\"/>",
       u"<doc-section></doc-section>"},
      {"<w:headerReference w:type=\"default\" r:id=\"rId1\"/><w:footerReference w:type=\"even\" r:id=\"rId2\"/>",
       u"<doc-section><header ref=\"rId1\"></header><footer ref=\"rId2\" style=\"page:even\"></footer></doc-section>"},
      {"<w:headerReference w:type=\"default\" r:id=\"a&quot;b\"/>",
       u"<doc-section><header ref=\"a&quot;b\"></header></doc-section>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Section);
    const String html = DOCXBodyHTML(std::string("<w:sectPr>") + c.Section + "</w:sectPr>", kRunningParts);
    const auto start = html.find(u"<doc-section");
    ASSERT_NE(start, String::npos);
    // The cut runs from the first section element through its end tag, 14 characters long, so the
    // running parts and the rest of the body don't take part in the comparison.
    EXPECT_EQ(html.substr(start, html.find(u"</doc-section>") + 14 - start), c.References);
  }
}

TEST(DOCXSection, AConversionWritesEachSectionsRunningPartsOnce)
{
  // Two sections: the first ends with the first paragraph and has a header
  // and a 1-inch left margin; the second names the footer.
  const String html = DOCXBodyHTML(
      "<w:p><w:pPr><w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId1\"/>"
      "<w:pgMar w:left=\"1440\" w:right=\"720\" w:header=\"720\"/></w:sectPr></w:pPr><w:r><w:t>one</w:t></w:r></w:p>"
      "<w:p><w:r><w:t>two</w:t></w:r></w:p>"
      "<w:sectPr><w:footerReference w:type=\"default\" r:id=\"rId2\"/><w:pgSz w:w=\"12240\" w:h=\"15840\"/></w:sectPr>",
      kRunningParts);
  // The header part takes its left padding from its section's left margin: 1440 twips give 96px.
  const auto header = html.find(u"<div class=\"pageheader\" id=\"rId1\" style=\"page:0;padding-left:96px;");
  // Margins are in CSS order, top, right, bottom, left. The right one is 720 twips, or 48px, and
  // the two that are missing are written as 0px.
  const auto first = html.find(u"<doc-section margins=\"0px 48px 0px 96px\"><header ref=\"rId1\"></header>");
  const auto footer = html.find(u"<div class=\"pagefooter\" id=\"rId2\" style=\"page:9922;");
  const auto second = html.find(u"<doc-section size=\"letter portrait\"><footer ref=\"rId2\"></footer>");
  // The leading bracket makes sure the whole text of the element is matched.
  const auto one = html.find(u">one</div>"), two = html.find(u">two</div>");
  ASSERT_NE(header, String::npos) << qvx::StringToUtf8(html);
  ASSERT_NE(footer, String::npos) << qvx::StringToUtf8(html);
  // First section: its header part, then its element, before the body; the
  // second follows where the first ends.
  EXPECT_LT(header, first);
  // A section element that was not found has the position npos, the largest value, so it fails the
  // comparison in which it should come first.
  EXPECT_LT(first, footer);
  EXPECT_LT(footer, second);
  EXPECT_LT(second, one);
  EXPECT_LT(one, two);
  // The end tag in the pattern ties the count to the part's paragraph. A second copy would mean
  // the part was written again along with a later section or the body.
  EXPECT_EQ(Count(html, u"Head</div>"), 1u);
  EXPECT_EQ(Count(html, u"Foot</div>"), 1u);
}

TEST(DOCXSection, SectionsInsideRunningPartsWriteNothing)
{
  // The shared parts are copied, so the change stays within this test.
  TDOCXParts parts = kRunningParts;
  // The new header holds a section of its own that refers to the same header, so writing that
  // section could lead back into the part being written.
  parts[1].second = "<w:hdr" + kDOCXNamespaces +
                    "><w:p><w:pPr><w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId1\"/>"
                    "<w:pgSz w:w=\"1\" w:h=\"1\"/></w:sectPr></w:pPr><w:r><w:t>Head</w:t></w:r></w:p></w:hdr>";
  const String html = DOCXBodyHTML("<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId1\"/></w:sectPr>", parts);
  EXPECT_EQ(Count(html, u"<doc-section"), 1u);
  // The search is case-sensitive, so the class name "pageheader" and the header element don't
  // count. A single hit shows that the header didn't write itself again.
  EXPECT_EQ(Count(html, u"Head"), 1u);
}

TEST(DOCXSection, NextSectionFollowsTheDocumentsList)
{
  TDOCXDocument doc;
  // Two sections end in paragraphs and the third belongs to the body, so the list follows document
  // order with the body's section last.
  qvx::testing::LoadDOCXBody(doc, "<w:p><w:pPr><w:sectPr/></w:pPr></w:p><w:p><w:pPr><w:sectPr/></w:pPr></w:p><w:sectPr/>");
  // The entries are read by index below, so a shorter list has to end the test here.
  ASSERT_EQ(doc.Sections.size(), 3u);
  EXPECT_EQ(doc.NextSection(doc.Sections[0]), doc.Sections[1]);
  EXPECT_EQ(doc.NextSection(doc.Sections[1]), doc.Sections[2]);
  EXPECT_EQ(doc.NextSection(doc.Sections[2]), nullptr);
  // A node that is not in the list of sections has no next one, the same result as for the last
  // section.
  EXPECT_EQ(doc.NextSection(doc.BodyNode()), nullptr);
  // Loading leaves the last section as the current one.
  EXPECT_EQ(doc.CurrentSection, doc.Sections[2]);
}

TEST(DOCXSection, LengthConversions)
{
  const struct {
    const char16_t* Text;
    // A number without a unit is twips, 15 to the pixel: 1440 gives 96, and 22 gives 1.47, which
    // becomes 1. With pt it is multiplied by 4/3, so 12pt gives 16. Text that is no number gives
    // 0, and a huge value is held at 1000000000 so that it fits the integer.
    std::int32_t Pixels;
  } twips[] = {{u"1440", 96}, {u"12pt", 16}, {u"-720", -48}, {u"22", 1}, {u"abc", 0}, {u"", 0}, {u"1e16pt", 1000000000}};
  for (const auto& c : twips) EXPECT_EQ(TwipsOrPointsToPixels(c.Text), c.Pixels) << qvx::StringToUtf8(c.Text);
  // Here a number without a unit is already pixels, unlike in the twips conversion above, and a px
  // suffix is not accepted: it gives 0.
  EXPECT_DOUBLE_EQ(LengthToPixels(u"12pt"), 16);
  EXPECT_DOUBLE_EQ(LengthToPixels(u"7.5"), 7.5);
  EXPECT_DOUBLE_EQ(LengthToPixels(u"7px"), 0);
  // The suffix f marks a count of 65536ths, so 10923f is about one sixth. Without it the number is
  // the fraction itself.
  EXPECT_DOUBLE_EQ(ArcSize(u"10923f"), 10923.0 / 65536);
  EXPECT_DOUBLE_EQ(ArcSize(u"0.25"), 0.25);
  EXPECT_DOUBLE_EQ(ArcSize(u"zf"), 0);
  // The number is larger than a 32-bit integer can hold; the result just has to stay finite.
  EXPECT_TRUE(std::isfinite(ArcSize(u"99999999999f")));
}

}  // namespace
