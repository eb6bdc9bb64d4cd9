// The RTF writer of whole documents: header and tables, paragraphs and runs,
// links, bookmarks, breaks, tabs and pictures; read back by our own reader
// and by unrtf.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "TestDocument.h"
#include "richtext/RVDocParams.h"
#include "richtext/RVFuncs.h"
#include "richtext/RVPictureItem.h"
#include "richtext/RVRTFReaderProps.h"
#include "richtext/RVRTFWriter.h"
#include "support/Linearity.h"
#include "support/ToolRun.h"

using namespace richtext;
using richtext::testing::TTestDocument;

namespace {

// Writes a complete file at nesting level 0. The saving data goes in empty, so the font and colour
// tables are made by the call itself, unlike in Cell.
std::string Rtf(TTestDocument& Doc, TColor Color = clWindow)
{
  qvx::TMemoryStream out;
  TRVRTFSavingData saving;
  EXPECT_TRUE(SaveRTFToStream(Doc.Data, out, 0, Color, saving, rvrtfdtMain, true, false));
  return out.Data();
}

// The body of a sub-document at a table nesting level, with tables of its own.
std::string Cell(TTestDocument& Doc, int Level)
{
  qvx::TMemoryStream out;
  TRVRTFSavingData saving;
  // The call below writes no file header, so the tables must exist beforehand: the body's \f and
  // \cf words are indexes into them.
  saving.RTFTables = std::make_unique<TRVRTFTables>();
  MakeFontTable(Doc.Data, *saving.RTFTables, &saving.StyleToFont);
  MakeRTFTables(Doc.Data, saving.RTFTables.get(), nullptr, true);
  EXPECT_TRUE(SaveRTFToStream(Doc.Data, out, Level, clNone, saving, rvrtfdtMain, false, false));
  return out.Data();
}

// Counts matches that do not overlap, since the search goes on behind each hit: "aa" is found
// twice in "aaaa". What must not be empty, or the search would stay at one place forever.
std::size_t Count(const std::string& Text, const std::string& What)
{
  std::size_t n = 0;
  for (std::size_t at = Text.find(What); at != std::string::npos; at = Text.find(What, at + What.size())) ++n;
  return n;
}

std::string FontRTF(const TFontInfo& Font, bool Inherited)
{
  // A fresh style and empty tables, so the words depend on Font and Inherited alone.
  TRVStyle style;
  TRVRTFTables tables;
  std::string out;
  Font.SaveRTFToStream(out, tables, style, Inherited);
  return out;
}

TEST(RTFDocumentWriter, EmptyDocumentWritesNothing)
{
  TTestDocument doc;
  // Not even an empty {\rtf1} group is written, yet the save reports success through the check
  // inside Rtf.
  EXPECT_EQ(Rtf(doc), "");
}

TEST(RTFDocumentWriter, ParagraphsRunsAndTheEnd)
{
  TTestDocument doc;
  doc.Data.AddNL(u"one", 0, 0);
  // Paragraph number -1 continues the current paragraph, so these four calls make three
  // paragraphs.
  doc.Data.AddNL(u" more", 0, -1);
  doc.Data.AddNL(u"two", 1, 0);
  doc.Data.AddNL(u"three", 1, 1);
  const std::string rtf = Rtf(doc);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(rtf.rfind("{\\rtf1\\fbidis\\ansi\\ansicpg1252\\uc1\\deff0", 0), 0u) << rtf;
  // Three paragraphs have two separators. The final mark is followed by a brace and not by a
  // space, so it is not counted here.
  EXPECT_EQ(Count(rtf, "\\par "), 2u) << rtf;
  EXPECT_LT(rtf.find("one"), rtf.find("\\par "));
  EXPECT_EQ(rtf.substr(rtf.size() - 5), "\\par}");
  // One style for both runs of the first paragraph: "\plain" once before them.
  EXPECT_EQ(Count(rtf.substr(0, rtf.find("\\par ")), "\\plain "), 1u) << rtf;
  EXPECT_NE(rtf.find("\\plain \\f0\\fs20 one more"), std::string::npos) << rtf;
  // The pattern stops at \cf because the index depends on the order of the colour table, which
  // this test leaves open.
  EXPECT_NE(rtf.find("\\plain \\f0\\b\\fs20\\cf"), std::string::npos) << rtf;
  // No charset keyword for default charsets; an empty line for the list table.
  EXPECT_EQ(rtf.find("\\fcharset"), std::string::npos);
  EXPECT_NE(rtf.find("{\\fonttbl{\\f0\\fnil Arial;}}{\\colortbl;"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("\\red0\\green0\\blue255;"), std::string::npos) << rtf;
  // A new style sheet restarts footnotes on each page: the section says so after it.
  EXPECT_NE(rtf.find("}\r\n\\sftnrstpg\r\n\r\n\\pard"), std::string::npos) << rtf;
}

TEST(RTFDocumentWriter, SuperscriptRunIsAGroupAndTheNextRunKeepsItsFormatting)
{
  TTestDocument doc;
  // The count before Add is the index that the new style gets; the same idiom is used in the later
  // tests.
  const int sup = doc.Style.TextStyles().Count();
  doc.Style.TextStyles().Add().SubSuperScriptType = rvsssSuperScript;
  doc.Data.AddNL(u"a", 0, 0);
  doc.Data.AddNL(u"2", sup, -1);
  doc.Data.AddNL(u"b", 0, -1);
  const std::string rtf = Rtf(doc);
  // Closing the group brings back the formatting from before it, so "b" needs no \plain and no
  // font words of its own.
  EXPECT_NE(rtf.find("a{\\plain \\f0\\super\\fs20 2}b"), std::string::npos) << rtf;
}

TEST(RTFDocumentWriter, ItemsOfOneLinkShareOneField)
{
  TTestDocument doc;
  doc.Data.AddNL(u"go ", 4, 0, u"http://example.com/a b");
  // The style changes from 4 to 5 but the target stays the same, so the field opened by "go " must
  // remain open across the change.
  doc.Data.AddNL(u"there", 5, -1, u"http://example.com/a b");
  doc.Data.AddNL(u" after", 0, -1);
  doc.Data.AddNL(u"doc", 4, 0, u"file.rtf#part");
  const std::string rtf = Rtf(doc);
  EXPECT_EQ(Count(rtf, "{\\field"), 2u) << rtf;
  // The space in the target is written as %20, while the tag in the document keeps the plain
  // space.
  EXPECT_NE(rtf.find("{\\field{\\*\\fldinst HYPERLINK \"http://example.com/a%20b\"}{\\fldrslt "), std::string::npos)
      << rtf;
  // The two braces end the result and the field. The formatting is then stated afresh, and of the
  // two spaces the first ends \fs20 while the second belongs to " after".
  EXPECT_NE(rtf.find("there}}\\plain \\f0\\fs20  after"), std::string::npos) << rtf;
  // The tag is split at '#' into the file and an \l switch. The switch's backslash is doubled, as
  // it is text of the field code and not an RTF word.
  EXPECT_NE(rtf.find("HYPERLINK \"file.rtf\"  \\\\l \"part\"}"), std::string::npos) << rtf;
}

TEST(RTFDocumentWriter, CheckpointsAreBookmarks)
{
  TTestDocument doc;
  doc.Data.AddNamedCheckpoint(u"Chapter 1: Intro");
  doc.Data.AddNL(u"x", 0, 0);
  doc.Data.AddNamedCheckpoint(String(50, u'a'));
  doc.Data.AddNL(u"y", 0, 0);
  // No item follows this checkpoint. It has to be written after the last item and before the
  // closing \par, or it would be lost.
  doc.Data.AddNamedCheckpoint(u"end");
  const std::string rtf = Rtf(doc);
  // The space, the colon and the second space each become one underscore, hence the double one
  // before Intro.
  EXPECT_NE(rtf.find("{\\*\\bkmkstart Chapter_1__Intro}{\\*\\bkmkend Chapter_1__Intro}"), std::string::npos) << rtf;
  // The brace after the 43 letters makes this an exact length, so a name of 50 is cut and not just
  // matched in part.
  EXPECT_NE(rtf.find("{\\*\\bkmkstart " + std::string(43, 'a') + "}"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("{\\*\\bkmkstart end}{\\*\\bkmkend end}\\par}"), std::string::npos) << rtf;
}

TEST(RTFDocumentWriter, CodeStyles)
{
  TTestDocument doc;
  const int rtfCode = doc.Style.TextStyles().Count();
  doc.Style.TextStyles().Add().Options = rvteoRTFCode;
  const int htmlCode = doc.Style.TextStyles().Count();
  doc.Style.TextStyles().Add().Options = rvteoHTMLCode;
  // Text in an RTF code style goes out as it stands, braces included, so it must be balanced RTF.
  // Text in the HTML code style is left out, and ordinary text has its braces escaped.
  doc.Data.AddNL(u"{\\b raw}", rtfCode, 0);
  doc.Data.AddNL(u"<b>html</b>", htmlCode, -1);
  doc.Data.AddNL(u"{esc}", 0, -1);
  const std::string rtf = Rtf(doc);
  // The leading space ends the control word before it; without it the raw text could run into that
  // word.
  EXPECT_NE(rtf.find(" {\\b raw}"), std::string::npos) << rtf;
  EXPECT_EQ(rtf.find("html"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("\\{esc\\}"), std::string::npos) << rtf;
}

TEST(RTFDocumentWriter, NestingLevelOfCellParagraphs)
{
  TTestDocument doc;
  doc.Data.AddNL(u"cell", 0, 0);
  const std::string level1 = Cell(doc, 1), level2 = Cell(doc, 2);
  EXPECT_NE(level1.find("\\intbl "), std::string::npos) << level1;
  EXPECT_NE(level2.find("\\itap2 "), std::string::npos) << level2;
  EXPECT_EQ(level2.find("\\rtf1"), std::string::npos);
  // A cell body is a fragment, so it has neither the file header nor the closing paragraph mark
  // and brace of a whole document.
  EXPECT_EQ(level2.find("\\par}"), std::string::npos);
}

TEST(RTFDocumentWriter, BreaksTabsAndPictures)
{
  TTestDocument doc;
  doc.Data.AddNL(u"a", 0, 0);
  doc.Data.AddBreak(1, rvbsLine, clNone);
  doc.Data.AddNL(u"b", 0, 0);
  doc.Data.AddTab(0, -1);
  const int hidden = doc.Style.TextStyles().Count();
  doc.Style.TextStyles().Add().Options = rvteoHidden;
  doc.Data.AddTab(hidden, -1);
  // The length 2 is given for symmetry with the zero bytes that follow: the data is "BM" and 60
  // zeros, 62 bytes in total. The item is handed to the document by AddItem below, and the test
  // does not delete it.
  auto* picture = new TRVGraphicItemInfo(&doc.Data, LoadGraphicFromData(std::string("BM", 2) + std::string(60, '\0')));
  picture->BorderWidth = 1;
  picture->BorderColor = 0x0000FF;
  // Set before AddItem, so the picture goes into the paragraph of "b" and does not open one of its
  // own.
  picture->SetSameAsPrev(true);
  doc.Data.AddItem(u"", picture);
  const std::string rtf = Rtf(doc);
  // A break is written as an empty paragraph with a bottom border. Its width of 1 pixel is 1440 /
  // 96 = 15 twips, and the second \pard keeps the border from spreading to the next paragraph.
  EXPECT_NE(rtf.find("\\pard\\plain\\fs6\\brdrb\\brdrs\\brdrw15\\brdrcf0\\par\\pard"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("\\tab "), std::string::npos) << rtf;
  // The hidden tab has a group of its own, so \v ends with it.
  EXPECT_NE(rtf.find("{\\v\\tab}"), std::string::npos) << rtf;
  // The red border colour is in the table, and the picture in its border group.
  EXPECT_NE(rtf.find("{\\chbrdr\\brdrs\\brdrw15\\brsp15\\brdrcf"), std::string::npos) << rtf;
}

TEST(RTFDocumentWriter, TextStyleWords)
{
  TFontInfo plain;
  EXPECT_EQ(FontRTF(plain, true), "");
  // 20 half-points is the default size. It may be left out when the reader of the words inherits
  // it, but has to be stated otherwise.
  EXPECT_EQ(FontRTF(plain, false), "\\fs20");
  TFontInfo lowered;
  lowered.SizeDouble = 24;
  lowered.VShift = -50;
  // The shift is a percentage of the font size and is written in half-points: 50 percent of 24 is
  // 12, downwards because the value is negative.
  EXPECT_EQ(FontRTF(lowered, true), "\\dn12\\fs24");
  lowered.VShift = 25;  // 6: a tie goes to the even neighbour
  // 25 percent of 26 is 6.5, the tie meant above.
  lowered.SizeDouble = 26;
  EXPECT_EQ(FontRTF(lowered, true), "\\up6\\fs26");
  TFontInfo rich;
  rich.Style = fsBold | fsUnderline | fsStrikeOut;
  rich.UnderlineType = rvutDouble;
  rich.CharScale = 80;
  rich.Charset = 204;
  rich.Options = rvteoHidden;
  rich.Protection = RVProtect(rvprModifyProtect) | RVProtect(rvprDeleteProtect);
  EXPECT_EQ(FontRTF(rich, true), "\\b\\uldb\\strike\\charscalex80\\lang1049\\v\\protect");
}

TEST(RTFDocumentWriter, ParagraphStyleWords)
{
  TRVStyle style;
  TRVRTFTables tables;
  // The order matters: the first colour takes index 0 and green takes index 1, which the expected
  // \brdrcf1 refers to.
  tables.AddColor(clWindowText);
  tables.AddColor(0x00FF00);
  TParaInfo para;
  // 200 percent of single spacing, which is 240 in \sl units when \slmult1 is set, gives 480.
  para.LineSpacing = 200;
  para.Alignment = rvaCenter;
  para.Tabs.Add().SetPosition(20);
  // At 15 twips per pixel, 40 becomes \tx600. The tab at 20 is missing from the expected words: it
  // does not lie beyond the 20 passed to SaveRTFToStream below.
  para.Tabs.Add().SetPosition(40);
  para.Tabs.Items(1).Align = rvtaRight;
  para.Tabs.Items(1).Leader = u".";
  para.Border.Style = rvbDouble;
  para.Border.Color = 0x00FF00;
  para.Border.VisibleBorders.SetAll(false);
  para.Border.VisibleBorders.Bottom = true;
  std::string out;
  para.SaveRTFToStream(out, tables, 20, {}, style);
  EXPECT_EQ(out, "\\sl480\\slmult1\\fi0\\li0\\tqr\\tldot\\tx600\\qc\\ri0\\brdrbtw\\brdrb\\brsp0\\brdrdb\\brdrcf1"
                 "\\brdrw15\\sb0\\sa0");
}

TEST(RTFDocumentWriter, DocumentParametersAndPageColour)
{
  TTestDocument doc;
  doc.Data.AddNL(u"x", 0, 0);
  doc.Props().RTFOptions |= rvrtfSaveDocParameters;
  // No parameters have been set yet, so the flag alone writes the default page, whose 11906 by
  // 16838 twips is A4.
  EXPECT_NE(Rtf(doc).find("\\paperw11906\\paperh16838\\margl1800\\margr1800\\margt1440\\margb1440\r\n"),
            std::string::npos);
  TRVDocParameters& params = *doc.Data.GetDocParameters(true);
  params.ZoomMode = rvzmPageWidth;
  params.Author = u"Ren\u00e9";
  params.Title = u"Plain";
  const std::string rtf = Rtf(doc, 0x00FFFF);
  EXPECT_NE(rtf.find("\\viewzk2"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("{\\info{\\upr{\\author Ren\\'e9}{\\*\\ud{\\author Ren\\u233 \\'e9}}}{\\title Plain}}"),
            std::string::npos)
      << rtf;
  // The page colour is written as a decimal number: 0x00FFFF is 65535.
  EXPECT_NE(rtf.find("{\\sv 65535}}"), std::string::npos) << rtf;
  EXPECT_EQ(Rtf(doc, clNone).find("\\background"), std::string::npos);
}

TEST(RTFDocumentWriter, PlainStyleSheet)
{
  TTestDocument doc;
  doc.Data.AddNL(u"x", 1, 1);
  doc.Props().RTFOptions |= rvrtfSaveStyleSheet;
  const std::string rtf = Rtf(doc);
  EXPECT_NE(rtf.find("{\\stylesheet{\\s0"), std::string::npos) << rtf;
  // Text style 1 is \cs3 while paragraph style 1 is \s1, so character style numbers are shifted.
  // The body must use the same shifted number, as the last check confirms.
  EXPECT_NE(rtf.find("{\\*\\cs3\\f0\\b\\fs20\\cf"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("\\pard\\s1"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("\\plain \\cs3\\f0"), std::string::npos) << rtf;
}

TEST(RTFDocumentWriter, SplitLinkTargetAtTheFirstHashAfterADot)
{
  // A leading '#' splits at once. Otherwise a '#' counts only after a dot, so "page#x" stays whole
  // and "x#y.z#w" passes over its first one; any later '#' remains in the anchor.
  const struct {
    const char16_t *In, *Target, *Anchor;
  } cases[] = {{u"#top", u"", u"top"},
               {u"page#x", u"page#x", u""},
               {u"a.htm#b#c", u"a.htm", u"b#c"},
               {u"x#y.z#w", u"x#y.z", u"w"},
               {u"", u"", u""}};
  for (const auto& c : cases) {
    // The target is changed in place. The anchor starts as "old" to show that it is cleared when
    // there is nothing to split off.
    String target = c.In, anchor = u"old";
    SplitLinkTarget(target, anchor);
    EXPECT_EQ(target, c.Target);
    EXPECT_EQ(anchor, c.Anchor);
  }
}

// What we write, read back through our own reader, gives the same text and formatting.
TEST(RTFDocumentWriter, RoundTripThroughOurReader)
{
  TTestDocument doc;
  const int red = doc.Style.TextStyles().Count();
  TFontInfo& font = doc.Style.TextStyles().Add();
  font.FontName = u"Times New Roman";
  font.Color = 0x0000FF;
  font.SizeDouble = 28;
  font.Style = fsItalic;
  doc.Data.AddNL(u"Heading", 1, 1);
  // Covers three ways of writing a character: é has a code in the ANSI code page, the Chinese
  // letters need Unicode words, and the braces and the backslash must be escaped.
  doc.Data.AddNL(u"caf\u00e9 \u4e2d\u6587 {x}\\", 0, 0);
  doc.Data.AddNL(u" red", red, -1);
  qvx::TMemoryStream written;
  TRVRTFSavingData saving;
  ASSERT_TRUE(SaveRTFToStream(doc.Data, written, 0, clWindow, saving, rvrtfdtMain, true, false));

  TTestDocument back;
  TRVRTFReaderProperties reader(&back.Data);
  // The new document has no style like the red one, so the reader must be allowed to add it;
  // otherwise the font checks below could not hold.
  reader.SetTextStyleMode(rvrsAddIfNeeded);
  reader.SetParaStyleMode(rvrsAddIfNeeded);
  // Writing left the stream positioned at its end, so it is rewound before reading.
  written.Seek(0, qvx::soBeginning);
  ASSERT_TRUE(reader.ReadFromStream(written, &back.Data, false, rvlfRTF));
  ASSERT_EQ(back.Data.ItemCount(), 3);
  EXPECT_EQ(back.Data.GetItemTextW(0), u"Heading");
  EXPECT_EQ(back.Data.GetItemTextW(1), u"caf\u00e9 \u4e2d\u6587 {x}\\");
  EXPECT_EQ(back.Data.GetItemTextW(2), u" red");
  EXPECT_TRUE(back.Data.GetItem(2)->SameAsPrev());
  const TFontInfos& fonts = back.Style.TextStyles();
  const TFontInfo& heading = fonts.Items(back.Data.GetItem(0)->StyleNo);
  EXPECT_TRUE(heading.Style & fsBold);
  // A TColor has red in its low byte, so 0xFF0000 is blue here and 0x0000FF below is red.
  EXPECT_EQ(heading.Color, 0xFF0000);
  const TFontInfo& readRed = fonts.Items(back.Data.GetItem(2)->StyleNo);
  EXPECT_EQ(readRed.FontName, u"Times New Roman");
  EXPECT_EQ(readRed.Color, 0x0000FF);
  EXPECT_EQ(readRed.SizeDouble, 28);
  EXPECT_TRUE(readRed.Style & fsItalic);
  EXPECT_EQ(back.Style.ParaStyles().Items(back.Data.GetItem(0)->ParaNo).Alignment, rvaCenter);
}

using RTFDocumentWriterFiles = qvx::testing::TTempFolderTest;

TEST_F(RTFDocumentWriterFiles, UnrtfReadsOurFile)
{
  QVX_NEED_TOOL(qvx::testing::HaveTool("/usr/bin/unrtf"), "unrtf");
  TTestDocument doc;
  doc.Data.AddNL(u"First paragraph", 0, 0);
  doc.Data.AddNL(u"Second caf\u00e9", 1, 0);
  doc.Data.AddNL(u"link", 4, -1, u"http://example.com");
  const std::string path = PathOf("doc.rtf");
  ASSERT_TRUE(SaveRTF(doc.Data, qvx::Utf8ToString(path), clWindow));
  const auto text = qvx::testing::RunTool("/usr/bin/unrtf --text " + qvx::testing::Quoted(path) + " 2>/dev/null");
  EXPECT_EQ(text.ExitCode, 0);
  EXPECT_NE(text.Output.find("First paragraph"), std::string::npos) << text.Output;
  // The expected é is the single byte E9, as the tool's output is not in UTF-8 here.
  EXPECT_NE(text.Output.find("Second caf\xE9"), std::string::npos) << text.Output;
  EXPECT_NE(text.Output.find("link"), std::string::npos) << text.Output;
  // The folder does not exist, so the file cannot be created, and the save must answer false
  // instead of throwing.
  EXPECT_FALSE(SaveRTF(doc.Data, qvx::Utf8ToString(PathOf("no/such/folder.rtf")), clWindow));
}

TEST(RTFDocumentWriter, WritingIsLinearInTheParagraphs)
{
  // Lives outside the two callbacks because they share it: the first builds a document of n
  // paragraphs, the second writes it.
  std::unique_ptr<TTestDocument> doc;
  EXPECT_TRUE(qvx::testing::GrowsLinearly(
      [&doc](int n) {
        doc = std::make_unique<TTestDocument>();
        for (int i = 0; i < n; ++i) {
          // Cycling through three styles makes neighbouring paragraphs differ, and the link after
          // each one opens a field, so the formatting work grows with n along with the text.
          doc->Data.AddNL(u"paragraph text", i % 3, 0);
          doc->Data.AddNL(u" link", 4, -1, u"http://example.com");
        }
      },
      [&doc](int n) { EXPECT_GT(Rtf(*doc).size(), static_cast<std::size_t>(n) * 10); }, 1 << 13, 4));
}

}  // namespace
