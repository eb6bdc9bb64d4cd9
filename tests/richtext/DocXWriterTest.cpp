// The DOCX writer: the main part's paragraphs, runs, links and pictures, the
// styles, font table, settings and core properties parts, and the style
// properties.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "DocXSave.h"
#include "TestDocument.h"
#include "support/RichTextTables.h"
#include "richtext/RVDocParams.h"
#include "richtext/RVDocX.h"
#include "richtext/RVDocXParts.h"
#include "richtext/RVDocXStyles.h"
#include "richtext/RVDocXWriter.h"
#include "richtext/RVFuncs.h"
#include "richtext/RVPictureItem.h"
#include "richtext/RVStyleTemplate.h"
#include "richtext/RVZip.h"
#include "support/Linearity.h"

using namespace richtext;
using richtext::testing::Count;
using richtext::testing::TDocXSave;
using richtext::testing::TTestDocument;

namespace {

// Writes the whole main part: the first flag, true here, adds the XML header and the w:document
// frame around the body. The caller keeps the saving state, where links, images and counters can
// be read after the call.
std::string DocumentPart(TTestDocument& Doc, TDocXSave& Save, TColor Color = clNone)
{
  qvx::TMemoryStream out;
  SaveOOXMLDocumentToStream(Doc.Data, out, u"", true, false, false, Color, Save.Saving);
  return out.Data();
}

// For tests that need only the text. Each call has its own state, so numbering starts afresh.
std::string DocumentPart(TTestDocument& Doc)
{
  TDocXSave save;
  return DocumentPart(Doc, save);
}

// The paragraphs and blocks of the body, without its section properties.
std::string Body(const std::string& Part)
{
  // Skips the 8 characters of the tag itself.
  const std::size_t start = Part.find("<w:body>") + 8;
  std::size_t end = Part.find("<w:sectPr>");
  // Section properties are written only when the document needs them, so without them the body
  // ends at its own close tag.
  if (end == std::string::npos) end = Part.find("</w:body>");
  return Part.substr(start, end - start);
}

// Catches what a part writer puts into a stream. The writers differ in their arguments and
// results, so the caller wraps each in a lambda that takes just the stream and can check the
// result inside.
template <class Writer>
std::string PartOf(Writer&& Write)
{
  qvx::TMemoryStream out;
  Write(out);
  return out.Data();
}

// A PNG of W x H pixels as far as the header tells (recognised, not decoded).
std::unique_ptr<TRVGraphic> Png(int W, int H)
{
  // The length is given because the text holds zero bytes, at which a plain C string would end. It
  // is 8 bytes of signature, 4 of chunk length and 4 of chunk name.
  std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  // PNG stores width and height as four bytes each, highest first. A width of 100 becomes 00 00 00
  // 64.
  for (int v : {W, H})
    for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>(v >> shift & 0xFF);
  bytes += std::string("\x08\x02\0\0\0", 5);
  // Pads the data to 200 bytes with filler. That is enough for recognising the format and size,
  // but there are no pixels to decode.
  bytes.resize(200, 'z');
  return LoadGraphicFromData(bytes);
}

void AddPicture(TTestDocument& Doc, int W, int H)
{
  auto* item = new TRVGraphicItemInfo(&Doc.Data, Png(W, H));
  // Puts the picture in the paragraph of the item before it, so the document should already have
  // one.
  item->SetSameAsPrev(true);
  Doc.Data.AddItem(u"", item);
}

TEST(DocXWriter, AnEmptyDocumentIsTheFrameAlone)
{
  TTestDocument doc;
  const std::string part = DocumentPart(doc);
  EXPECT_EQ(part.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<w:document xmlns:o=", 0), 0u);
  // A new style sheet restarts footnote numbers on each page: the section says so.
  EXPECT_NE(part.find(" mc:Ignorable=\"wp14\"><w:body><w:sectPr><w:footnotePr><w:numRestart w:val=\"eachPage\"/>"
                      "</w:footnotePr></w:sectPr></w:body></w:document>"),
            std::string::npos)
      << part;
  // With the restart turned off nothing is left to say about the section, and w:sectPr goes
  // altogether rather than staying empty.
  doc.Style.SetBool(rvsbpFootnotePageReset, false);
  EXPECT_NE(DocumentPart(doc).find(" mc:Ignorable=\"wp14\"><w:body></w:body></w:document>"), std::string::npos);
  // The one line break is the one after the XML declaration. The rest is on a single line, so the
  // exact comparisons in these tests need not allow for white space.
  EXPECT_EQ(Count(part, "\r\n"), 1u);
}

TEST(DocXWriter, APageBreakBeforeTheFirstItemIsDropped)
{
  TTestDocument doc;
  doc.Data.AddNL(u"first", 0, 0);
  doc.Data.AddNL(u"second", 0, 0);
  doc.Data.SetPageBreaksBeforeItems(0, true);
  EXPECT_EQ(Count(DocumentPart(doc), "w:type=\"page\""), 0u);
  // The first item still has its break set here. The result shows it dropped again, while the
  // second item's break gets a paragraph of its own ahead of the text.
  doc.Data.SetPageBreaksBeforeItems(1, true);
  const std::string body = Body(DocumentPart(doc));
  EXPECT_EQ(body,
            "<w:p><w:r><w:t>first</w:t></w:r></w:p><w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>"
            "<w:p><w:r><w:t>second</w:t></w:r></w:p>");
}

TEST(DocXWriter, OnlyEdgeSpacesArePreserved)
{
  // XML readers may trim spaces at the ends of w:t, so only those need xml:space; a space between
  // words does not. In element text the quote can stay as it is, unlike <, & and >.
  const struct {
    const char16_t* Text;
    const char* Element;
  } cases[] = {{u"a b", "<w:t>a b</w:t>"},
               {u" a", "<w:t xml:space=\"preserve\"> a</w:t>"},
               {u"a ", "<w:t xml:space=\"preserve\">a </w:t>"},
               {u"x<&>\"", "<w:t>x&lt;&amp;&gt;\"</w:t>"}};
  for (const auto& c : cases) {
    TTestDocument doc;
    doc.Data.AddNL(c.Text, 0, 0);
    EXPECT_EQ(Body(DocumentPart(doc)), std::string("<w:p><w:r>") + c.Element + "</w:r></w:p>");
  }
}

TEST(DocXWriter, LineBreaksStayInTheirParagraph)
{
  TTestDocument doc;
  doc.Data.AddNL(u"one", 0, 0);
  doc.Data.AddNL(u"two", 0, 0);
  // The second item was added as a new paragraph. This turns it into a new line of the first one,
  // so w:br appears in a run of its own and no second w:p is opened.
  doc.Data.GetItem(1)->SetBR(true);
  EXPECT_EQ(Body(DocumentPart(doc)), "<w:p><w:r><w:t>one</w:t></w:r><w:r><w:br/></w:r><w:r><w:t>two</w:t></w:r></w:p>");
}

TEST(DocXWriter, ADrivePathLinkIsAFileURLAndItemsOfOneLinkShareIt)
{
  TTestDocument doc;
  TRVStyle& style = doc.Style;
  TFontInfo& rtl = style.TextStyles().Add();
  // A copy of link style 4, so that items in it are links too. Only the direction differs, which
  // forces a separate run wrapped in w:bdo.
  rtl.Assign(style.TextStyles().Items(4));
  rtl.BiDiMode = rvbdRightToLeft;
  doc.Data.AddNL(u"open ", 4, 0, u"C:\\doc.docx");
  // The same target as the item before, in the new style 6. The two must share one w:hyperlink
  // although their styles differ, and so three link items give two elements.
  doc.Data.AddNL(u"this", 6, -1, u"C:\\doc.docx");
  doc.Data.AddNL(u" after", 0, -1);
  // The address is split at the #. The part before it goes to the catalog, the part after it to
  // w:anchor.
  doc.Data.AddNL(u"page", 4, -1, u"http://example.com/a.html#part");
  TDocXSave save;
  const std::string body = Body(DocumentPart(doc, save));
  EXPECT_EQ(Count(body, "<w:hyperlink"), 2u) << body;
  EXPECT_NE(body.find("<w:hyperlink r:id=\"hrId1\">"), std::string::npos) << body;
  EXPECT_NE(body.find("<w:bdo w:val=\"rtl\">"), std::string::npos) << body;
  EXPECT_NE(body.find("</w:bdo></w:hyperlink><w:r>"), std::string::npos) << body;
  EXPECT_NE(body.find("<w:hyperlink r:id=\"hrId2\" w:anchor=\"part\">"), std::string::npos) << body;
  const std::vector<String>& links = save.Saving.GetCatalogs(rvdocxpMain).Hyperlinks;
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0], u"file:///C:\\doc.docx");
  EXPECT_EQ(links[1], u"http://example.com/a.html");
}

TEST(DocXWriter, BookmarksAreNumberedAcrossCalls)
{
  TTestDocument doc;
  doc.Data.AddNamedCheckpoint(u"Chapter 1: Intro");
  doc.Data.AddNL(u"text", 0, 0);
  TDocXSave save;
  // Characters that a bookmark name cannot hold become underscores one by one. The colon and the
  // space after it therefore give two, as in Chapter_1__Intro.
  EXPECT_EQ(Body(DocumentPart(doc, save)),
            "<w:p><w:bookmarkStart w:id=\"0\" w:name=\"Chapter_1__Intro\"/><w:bookmarkEnd w:id=\"0\"/>"
            "<w:r><w:t>text</w:t></w:r></w:p>");
  // The next number stays in the saving state, so another call with the same state would go on
  // from 1 and not repeat an id.
  EXPECT_EQ(save.Saving.BookmarkIndex, 1);
}

TEST(DocXWriter, PicturesAreNumberedMediaWithTheirSizeInEMU)
{
  TTestDocument doc;
  doc.Data.AddNL(u"pictures", 0, 0);
  AddPicture(doc, 100, 50);
  AddPicture(doc, 10, 10);
  TDocXSave save;
  const std::string body = Body(DocumentPart(doc, save));
  // One pixel is 9525 EMU, so 100 x 50 pixels give 952500 x 476250.
  EXPECT_NE(body.find("<wp:extent cx=\"952500\" cy=\"476250\"/>"), std::string::npos) << body;
  EXPECT_NE(body.find("r:embed=\"prId1\""), std::string::npos);
  EXPECT_NE(body.find("r:embed=\"prId2\""), std::string::npos);
  EXPECT_NE(body.find("<wp:docPr id=\"2\" name=\"Pic 2\""), std::string::npos) << body;
  const std::vector<std::string>& images = save.Saving.GetCatalogs(rvdocxpMain).Images;
  // The catalog follows the order of writing, so prId1 belongs to img1.png and prId2 to img2.png.
  // ImageIndex holds the last number used, 2, unlike the bookmark counter, which holds the next
  // one.
  EXPECT_EQ(images, (std::vector<std::string>{"img1.png", "img2.png"}));
  EXPECT_EQ(save.Saving.ImageIndex, 2);
}

TEST(DocXWriter, BreaksAndTabsWriteTheirRunContent)
{
  TTestDocument doc;
  doc.Data.AddBreak(0, rvbs3d, clNone);
  // A plain line in a colour of its own: 0x0000FF is red, since the low byte is red, and it is
  // written as #ff0000 with no shading. The 3D break above has no colour set and comes out as grey
  // #a0a0a0.
  doc.Data.AddBreak(0, rvbsLine, 0x0000FF);
  doc.Data.AddNL(u"a", 0, 0);
  doc.Data.AddTab(0, -1);
  TDocXSave save;
  const std::string body = Body(DocumentPart(doc, save));
  EXPECT_NE(body.find("<v:rect id=\"hr0\" style=\"width:0;height:1px\" o:hralign=\"center\" o:hrstd=\"t\" o:hr=\"t\" "
                      "fillcolor=\"#a0a0a0\" stroked=\"f\"/>"),
            std::string::npos)
      << body;
  EXPECT_NE(body.find("o:hrnoshade=\"t\" o:hr=\"t\" fillcolor=\"#ff0000\""), std::string::npos) << body;
  EXPECT_NE(body.find("<w:r><w:tab/></w:r>"), std::string::npos) << body;
  // Breaks are numbered from 0, the first being hr0, so after two of them the counter stands at 2.
  EXPECT_EQ(save.Saving.BreakIndex, 2);
}

TEST(DocXWriter, RunAndParagraphPropertiesDifferFromTheDefaults)
{
  TTestDocument doc;
  doc.Data.AddNL(u"bold", 1, 1);
  // An empty item must still give a paragraph with a run, or the blank line would be lost. Style 0
  // matches the defaults, so the run has no w:rPr.
  doc.Data.AddNL(u"", 0, 0);
  const std::string body = Body(DocumentPart(doc));
  EXPECT_EQ(body,
            "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:rPr><w:b/><w:color w:val=\"0000FF\"/></w:rPr>"
            "<w:t>bold</w:t></w:r></w:p><w:p><w:pPr></w:pPr><w:r><w:t></w:t></w:r></w:p>");
}

TEST(DocXWriter, StylesNameTheirTemplates)
{
  TTestDocument doc;
  doc.Props().UseStyleTemplates = true;
  TRVStyleTemplateCollection& templates = doc.Style.StyleTemplates();
  TRVStyleTemplate& normal = templates.Add();
  normal.SetName(u"Normal");
  TRVStyleTemplate& quote = templates.Add();
  quote.SetName(u"Quote");
  // This kind serves paragraphs and text alike, so the one template has two ids in the file: "1"
  // as a paragraph style and "c1" as a character style.
  quote.SetKind(rvstkParaText);
  doc.Style.ParaStyles().Items(1).StyleTemplateId = quote.Id();
  doc.Style.ParaStyles().Items(0).StyleTemplateId = normal.Id();
  doc.Style.TextStyles().Items(0).StyleTemplateId = quote.Id();
  doc.Data.AddNL(u"quoted", 0, 1);
  doc.Data.AddNL(u"plain", 0, 0);
  const std::string body = Body(DocumentPart(doc));
  EXPECT_EQ(Count(body, "<w:pStyle w:val=\"1\"/>"), 1u) << body;
  // The paragraph based on Normal names no style, since it is the default. Only the quoted one
  // does.
  EXPECT_EQ(Count(body, "<w:pStyle"), 1u) << body;
  EXPECT_NE(body.find("<w:rStyle w:val=\"c1\"/></w:rPr><w:t>plain"), std::string::npos) << body;
}

TEST(DocXWriter, AStyleNumberOutsideTheSheetStillWrites)
{
  TTestDocument doc;
  doc.Data.AddNL(u"x", 0, 0);
  // Set directly on the item, far beyond the end of the sheet. The writer must cope with such a
  // number and still write the text.
  doc.Data.GetItem(0)->ParaNo = 1 << 30;
  EXPECT_NE(DocumentPart(doc).find("<w:t>x</w:t>"), std::string::npos);
}

TEST(DocXWriter, ACellEndingWithABlockEndsWithAParagraph)
{
  TTestDocument doc;
  doc.Data.AddNL(u"text", 0, 0);
  richtext::testing::AddTable(doc.Data, 1, 1);
  for (const auto& [hidden, end] :
       {std::pair{false, "<w:p/>"}, {true, "<w:p><w:pPr><w:rPr><w:vanish/></w:rPr></w:pPr></w:p>"}}) {
    TDocXSave save;
    qvx::TMemoryStream out;
    // The flags differ from DocumentPart's: no frame, and a closing paragraph wanted, as for the
    // content of a table cell. With hidden set, the mark of that added paragraph must vanish too,
    // or it would show as an empty line.
    SaveOOXMLDocumentToStream(doc.Data, out, u"", false, true, hidden, clNone, save.Saving);
    const std::string body = out.Data();
    // Compares only the tail, because the table written before it is not what this test is about.
    EXPECT_EQ(body.substr(body.size() - std::string(end).size()), end) << body;
    EXPECT_EQ(body.find("<w:document"), std::string::npos);
  }
  // A line continued after the block opens a paragraph of its own.
  doc.Data.AddNL(u"after", 0, 0);
  // Item 0 is the text, item 1 the table and item 2 the new line. A line break cannot join a
  // table, so the writer has to open a paragraph to hold it.
  doc.Data.GetItem(2)->SetBR(true);
  EXPECT_NE(Body(DocumentPart(doc)).find("</w:tbl><w:p><w:r><w:br/></w:r><w:r><w:t>after</w:t></w:r></w:p>"),
            std::string::npos);
}

TEST(DocXWriter, SymbolFontTextIsWrittenAsSymbols)
{
  TTestDocument doc;
  // Symbol fonts have no real text behind their glyphs, so each character is written as w:sym with
  // its code in hex: "a" is 0061 and "b" is 0062. Both stay in one run, and no w:t is written.
  doc.Style.TextStyles().Items(3).FontName = u"Symbol";
  doc.Data.AddNL(u"ab", 3, 0);
  EXPECT_EQ(Body(DocumentPart(doc)),
            "<w:p><w:r><w:rPr><w:i/><w:color w:val=\"800000\"/></w:rPr>"
            "<w:sym w:font=\"Symbol\" w:char=\"0061\"/><w:sym w:font=\"Symbol\" "
            "w:char=\"0062\"/></w:r></w:p>");
}

TEST(DocXWriter, HiddenTextVanishes)
{
  TTestDocument doc;
  doc.Style.TextStyles().Items(3).Options |= rvteoHidden;
  doc.Data.AddNL(u"gone", 3, 0);
  const std::string body = Body(DocumentPart(doc));
  EXPECT_EQ(Count(body, "<w:vanish/>"), 2u) << body;
}

TEST(DocXStyleOutput, RunPropertiesOfTheChosenIdentifiers)
{
  TRVStyle style;
  TFontInfo font;
  font.FontName = u"Ti\"mes";
  font.Style = fsBold | fsUnderline;
  font.UnderlineType = rvutDouble;
  font.UnderlineColor = 0x0000FF;
  font.SizeDouble = 24;
  // The shift is a percentage of the font size, and the file wants half points. The size of 24
  // half points times -50% gives the -12 expected in w:position.
  font.VShift = -50;
  font.SubSuperScriptType = rvsssSuperScript;
  // Only properties in this set are written, whatever else the font holds. Styles use this to
  // store just their differences from a parent.
  TRVFontInfoProperties p;
  for (auto id :
       {rvfiFontName, rvfiBold, rvfiUnderline, rvfiUnderlineColor, rvfiSubSuperScriptType, rvfiSize, rvfiVShift})
    p.set(id);
  EXPECT_EQ(
      font.GetOOXMLStr(style, p),
      "<w:rFonts w:ascii=\"Ti&quot;mes\" w:hAnsi=\"Ti&quot;mes\" w:cs =\"Ti&quot;mes\" w:eastAsia=\"Ti&quot;mes\"/>"
      "<w:b/><w:u w:val=\"double\" w:color=\"FF0000\"/><w:vertAlign w:val=\"superscript\"/><w:sz w:val=\"24\"/>"
      "<w:position w:val=\"-12\"/>");
  // The colour on its own still needs a w:u element to sit in, but one without w:val, so that it
  // does not switch underlining on or off.
  TRVFontInfoProperties colourOnly;
  colourOnly.set(rvfiUnderlineColor);
  EXPECT_EQ(font.GetOOXMLStr(style, colourOnly), "<w:u w:color=\"FF0000\"/>");
}

TEST(DocXStyleOutput, ParagraphBordersAndTabs)
{
  TRVStyle style;
  // With twips as the style's unit, positions and indents go into the file unchanged, so the
  // numbers set below can be compared directly.
  style.SetUnits(rvstuTwips);
  TParaInfo para;
  para.Border.Style = rvbSingle;
  TRVParaInfoProperties top;
  top.set(rvpiBorder_Vis_Top);
  // The size and colour of the border were not chosen, so they are absent, and so are the three
  // other sides.
  EXPECT_EQ(para.GetOOXMLStr(style, 0, nullptr, top), "<w:pBdr><w:top w:val=\"single\"/></w:pBdr>");
  TRVTabInfo& tab = para.Tabs.Add();
  tab.SetPosition(1440);
  tab.Align = rvtaRight;
  tab.Leader = u".";
  TRVParaInfoProperties tabs;
  tabs.set(rvpiTabs);
  EXPECT_EQ(para.GetOOXMLStr(style, 0, nullptr, tabs),
            "<w:tabs><w:tab w:val=\"right\" w:pos=\"1440\" w:leader=\"dot\"/></w:tabs>");
  // Given 1440 as the second argument, the tab at that position is written as cleared, without its
  // alignment or leader.
  EXPECT_EQ(para.GetOOXMLStr(style, 1440, nullptr, tabs), "<w:tabs><w:tab w:val=\"clear\" w:pos=\"1440\"/></w:tabs>");
  // A negative first indent has no direct form and becomes w:hanging with the sign dropped. Line
  // spacing is a percentage with 240 standing for a single line, so 200% gives 480.
  para.FirstIndent = -200;
  para.LeftIndent = 400;
  para.LineSpacing = 200;
  TRVParaInfoProperties indents;
  for (auto id : {rvpiFirstIndent, rvpiLeftIndent, rvpiLineSpacing}) indents.set(id);
  EXPECT_EQ(para.GetOOXMLStr(style, 0, nullptr, indents),
            "<w:ind w:left=\"400\" w:hanging=\"200\"/><w:spacing w:line=\"480\" w:lineRule=\"auto\"/>");
}

TEST(DocXStylesPart, WithoutTemplatesOnlyStyleZero)
{
  TTestDocument doc;
  const std::string part = PartOf([&](qvx::TStream& s) { SaveOOXMLStylesToStream(doc.Data, s); });
  // The trailing space in the search keeps w:styles from being counted as a style.
  EXPECT_EQ(Count(part, "<w:style "), 1u);
  EXPECT_NE(part.find("<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"0\"><w:name w:val=\"Normal\"/>"
                      "<w:qFormat/></w:style></w:styles>"),
            std::string::npos)
      << part;
  EXPECT_NE(part.find("<w:sz w:val=\"20\"/></w:rPr></w:rPrDefault></w:docDefaults>"), std::string::npos);
}

TEST(DocXStylesPart, TheDefaultFontStandsBetweenParagraphAndCharacterTemplates)
{
  TTestDocument doc;
  doc.Props().UseStyleTemplates = true;
  TRVStyleTemplateCollection& templates = doc.Style.StyleTemplates();
  TRVStyleTemplate& para = templates.Add();
  para.SetName(u"Body \"quoted\"");
  para.SetKind(rvstkPara);
  TRVStyleTemplate& chars = templates.Add();
  chars.SetName(u"Emphasis");
  chars.SetKind(rvstkText);
  chars.TextStyle().Style = fsItalic;
  // The italic set above is written only because it is marked as valid here. Without the mark the
  // template would say nothing about it.
  chars.ValidTextProperties.set(rvfiItalic);
  const std::string part = PartOf([&](qvx::TStream& s) { SaveOOXMLStylesToStream(doc.Data, s); });
  const std::size_t p = part.find("w:styleId=\"0\""), d = part.find("w:styleId=\"def\""),
                    c = part.find("w:styleId=\"c1\"");
  ASSERT_NE(p, std::string::npos) << part;
  EXPECT_LT(p, d);
  EXPECT_LT(d, c);
  EXPECT_NE(part.find("<w:name w:val=\"Body &quot;quoted&quot;\"/>"), std::string::npos) << part;
  // The character template has no parent, so it is based on "def". That style has to come before
  // it in the part, which the order checks above make sure of.
  EXPECT_NE(part.find("<w:basedOn w:val=\"def\"/><w:rPr><w:i/></w:rPr></w:style>"), std::string::npos) << part;
}

TEST(DocXParts, FontTableSettingsAndCoreProperties)
{
  TTestDocument doc;
  doc.Style.TextStyles().Items(1).FontName = u"A\"B";
  // The charset is written as two hex digits: 204 is CC, and the default charset 1 is 01, as for
  // Arial.
  doc.Style.TextStyles().Items(1).Charset = 204;
  const std::string fonts = PartOf([&](qvx::TStream& s) { SaveOOXMLFontTableToStream(doc.Data, s); });
  EXPECT_NE(fonts.find("<w:font w:name=\"Arial\"><w:charset w:val=\"01\"/></w:font>"), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("<w:font w:name=\"A&quot;B\"><w:charset w:val=\"CC\"/></w:font>"), std::string::npos) << fonts;

  doc.Style.SetNumbering(rvsntpFootnote, rvseqLowerRoman);
  const std::string settings =
      PartOf([&](qvx::TStream& s) { EXPECT_TRUE(SaveOOXMLDocumentSettingsToStream(doc.Data, s, true)); });
  EXPECT_NE(settings.find("<w:displayBackgroundShape/><w:footnotePr><w:numFmt w:val=\"lowerRoman\"/>"
                          "<w:numRestart w:val=\"eachPage\"/></w:footnotePr>"
                          "<w:compat><w:compatSetting w:name=\"compatibilityMode\""),
            std::string::npos)
      << settings;

  // Without the option the writer returns false and leaves the stream empty, so the caller can
  // tell that there is no such part to add.
  std::string core = PartOf([&](qvx::TStream& s) { EXPECT_FALSE(SaveOOXMLCorePropertiesToStream(doc.Data, s)); });
  EXPECT_EQ(core, "");
  doc.Props().RTFOptions |= rvrtfSaveDocParameters;
  doc.Props().DocParameters().Author = u"Ann & Bob";
  // An underscore followed by x could be read as the start of an escape like _x005f_, so the
  // underscore itself is escaped, and a_x1 becomes a_x005f_x1. The line feed becomes a full CR LF.
  doc.Props().DocParameters().Comments = u"a_x1\nb";
  core = PartOf([&](qvx::TStream& s) { EXPECT_TRUE(SaveOOXMLCorePropertiesToStream(doc.Data, s)); });
  EXPECT_NE(core.find("<dc:creator>Ann &amp; Bob</dc:creator><dc:description>a_x005f_x1\r\nb</dc:description>"),
            std::string::npos)
      << core;
}

TEST(DocXParts, TheNumberingPartRestoresThePartItWasCalledFrom)
{
  TTestDocument doc;
  TDocXSave save;
  // Stands for a call made while a header is being written. The numbering part has to put this
  // value back, since catalogs are looked up by part and later links or images would otherwise go
  // to the wrong one.
  save.Saving.CurPart = rvdocxpHeader;
  save.Saving.ListOverrideOffsetsList1 = {1, 3};
  const std::string part =
      PartOf([&](qvx::TStream& s) { SaveOOXMLListTable(doc.Data, s, save.Saving, TRVDocXHeaderFooters{}); });
  EXPECT_NE(part.find("<w:numbering xmlns:ve="), std::string::npos);
  EXPECT_EQ(save.Saving.CurPart, rvdocxpHeader);
  // The call also copies the first list of offsets into the second, and the first stays as it was.
  EXPECT_EQ(save.Saving.ListOverrideOffsetsList2, save.Saving.ListOverrideOffsetsList1);
}

TEST(DocXWriter, WritingIsLinearInParagraphsAndRuns)
{
  std::unique_ptr<TTestDocument> doc;
  EXPECT_TRUE(qvx::testing::GrowsLinearly(
      [&doc](int n) {
        doc = std::make_unique<TTestDocument>();
        for (int i = 0; i < n; ++i) {
          doc->Data.AddNL(u"paragraph text", i % 3, i % 2);
          // Only seven different addresses, so most links repeat a target already seen. A link
          // catalog that grew slower to search with every item would show up here.
          doc->Data.AddNL(u" link", 4, -1, u"http://example.com/" + qvx::Utf8ToString(std::to_string(i % 7)));
        }
        // One long paragraph of runs too.
        for (int i = 0; i < n; ++i) doc->Data.AddNL(u"run ", i % 4, i == 0 ? 0 : -1);
      },
      [&doc](int n) { EXPECT_GT(DocumentPart(*doc).size(), static_cast<std::size_t>(n) * 20); }, 1 << 12, 4));
}

}  // namespace
