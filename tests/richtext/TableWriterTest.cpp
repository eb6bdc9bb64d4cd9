// Tables as HTML (read back by python3's html.parser where the shape
// matters), as text and as Markdown.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <fstream>

#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "richtext/RVHTMLSave.h"
#include "richtext/RVTable.h"
#include "TestDocument.h"
#include "support/RichTextTables.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"

using namespace richtext;
using richtext::testing::TTestDocument;
using richtext::testing::AddTable;

namespace {

// The third argument here is the paragraph style, and the text style is fixed at 0. Clear removes
// the empty item a new cell starts with, so the text becomes item 0.
void SetText(TRVTableCellData& Cell, const String& Text, int ParaNo = 0)
{
  Cell.Clear();
  Cell.AddNL(Text, 0, ParaNo);
}

// The table's own HTML.
std::string TableHTML(TTestDocument& Doc, TRVTableItemInfo& Table, TRVSaveOptions Options = rvsoUTF8)
{
  TRVHTMLSavingData saving;
  saving.AssignHTMLOptions(Options);
  std::string out;
  // The writer must hand the saving data back with Level and Indent as they were at the start. If
  // it left them raised, whatever is written next with the same data would begin at the wrong
  // depth.
  Table.SaveToHTML(out, Doc.Data, saving, Doc.Data.GetItemNo(&Table));
  EXPECT_EQ(saving.Level, 0);
  EXPECT_EQ(saving.Indent, "");
  return out;
}

// The page's body with its CSS inline (every run in a span of its own).
std::string PageBody(TTestDocument& Doc)
{
  TRVHTMLSavingData saving;
  saving.AssignHTMLOptions(rvsoUTF8 | rvsoInlineCSS);
  qvx::TMemoryStream out;
  EXPECT_TRUE(SaveHTMLToStreamEx(Doc.Data, out, clWindow, saving, rvhtmlspMiddle));
  return out.Data();
}

// Needed at the start of each test that calls Shape, which runs this interpreter. The tests that
// only search the HTML text do without it.
#define NEED_PYTHON QVX_NEED_TOOL(qvx::testing::HaveTool("/usr/bin/python3"), "python3")

// The shape of a page as a browser's parser reads it: the start and end tags
// of paragraphs, tables, rows, cells and breaks, with the spans, and the text.
std::string Shape(const std::string& Html)
{
  // The folder must outlive the run of the script, since both files lie inside it.
  qvx::testing::TempFolder folder;
  const std::string page = qvx::StringToUtf8(folder / u"page.html"), script = qvx::StringToUtf8(folder / u"shape.py");
  // The stream is a temporary, so it is closed and flushed at the end of the statement, before
  // Python opens the page. Binary mode keeps the line ends as the writer made them.
  std::ofstream(page, std::ios::binary) << Html;
  // The parser reports tags as written and doesn't add missing ones, so a forgotten end tag shows
  // up in the result. Other tags, such as span, are dropped, text is trimmed and quoted, and a
  // break reads as "br" in both its HTML and its XHTML form.
  std::ofstream(script) << "import html.parser, sys\n"
                           "out = []\n"
                           "class P(html.parser.HTMLParser):\n"
                           "  def handle_starttag(self, tag, attrs):\n"
                           "    if tag in ('p', 'table', 'tr', 'td', 'br'):\n"
                           "      a = dict(attrs)\n"
                           "      out.append(tag + ''.join('[%s=%s]' % (k, a[k]) for k in ('colspan', 'rowspan') if k in a))\n"
                           "  def handle_endtag(self, tag):\n"
                           "    if tag in ('p', 'table', 'tr', 'td'): out.append('/' + tag)\n"
                           "  def handle_data(self, data):\n"
                           "    if data.strip(): out.append('\"%s\"' % data.strip())\n"
                           "P().feed(open(sys.argv[1], encoding='utf-8').read())\n"
                           "print(' '.join(out))\n";
  // Error output is joined to the normal output, so a failing script shows its message in the
  // failed comparison.
  const auto result = qvx::testing::RunTool("/usr/bin/python3 " + qvx::testing::Quoted(script) + " " +
                                            qvx::testing::Quoted(page) + " 2>&1");
  // Cuts the newline that print adds. The check for empty output is needed because size() - 1
  // would wrap around at zero.
  return result.Output.empty() ? result.Output : result.Output.substr(0, result.Output.size() - 1);
}

// The style attribute of the n-th tag of a name.
std::string StyleOf(const std::string& Html, const std::string& Tag, int N = 0)
{
  std::size_t at = 0;
  for (int i = 0; i <= N; ++i) {
    // The name is matched as a prefix, and N counts from 0. A missing tag gives "(none)", which
    // keeps it apart from a tag that is there but has no style and gives an empty string.
    at = Html.find("<" + Tag, at);
    if (at == std::string::npos) return "(none)";
    at += Tag.size() + 1;
  }
  const std::size_t end = Html.find('>', at);
  const std::size_t style = Html.find("style=\"", at);
  // The search for the style runs on through the rest of the page, so a hit behind the closing
  // bracket belongs to a later tag and must not be taken for this one's.
  if (style == std::string::npos || style > end) return {};
  // The text style=" is seven characters long, so the value starts 7 after the match and runs to
  // the next double quote.
  return Html.substr(style + 7, Html.find('"', style + 7) - style - 7);
}

// Gives the first tag of that name with both brackets, or an empty string if there is none.
std::string TagOf(const std::string& Html, const std::string& Tag)
{
  const std::size_t at = Html.find("<" + Tag);
  return at == std::string::npos ? std::string() : Html.substr(at, Html.find('>', at) - at + 1);
}

TEST(TableHTML, AnEmptyCellHoldsOneBreak)
{
  NEED_PYTHON;
  TTestDocument doc;
  TRVTableItemInfo* table = AddTable(doc.Data, 1, 2);
  SetText(*table->Cells(0, 1), u"text");
  const std::string html = TableHTML(doc, *table);
  // The first cell still has just its empty item and gets a bare break with no paragraph around
  // it. The filled cell gets a paragraph and no break.
  EXPECT_EQ(Shape(html), "table tr td br /td td p \"text\" /p /td /tr /table");
  EXPECT_NE(html.find("<br>"), std::string::npos);
  EXPECT_NE(TableHTML(doc, *table, rvsoUTF8 | rvsoXHTML).find("<br />"), std::string::npos);
}

TEST(TableHTML, SpansWriteOneCellPerBlockAndTextKeepsTheColumnSeparators)
{
  NEED_PYTHON;
  TTestDocument doc;
  TRVTableItemInfo* table = AddTable(doc.Data, 2, 2);
  // A merge has two halves: the covered place is set to null and the cell beside it gets the wider
  // span. The test builds both by hand.
  table->Rows().Get(0)->Put(1, nullptr);
  table->Cells(0, 0)->ColSpan = 2;
  SetText(*table->Cells(0, 0), u"A");
  SetText(*table->Cells(1, 0), u"C");
  SetText(*table->Cells(1, 1), u"D");
  EXPECT_EQ(Shape(TableHTML(doc, *table)),
            "table tr td[colspan=2] p \"A\" /p /td /tr tr td p \"C\" /p /td td p \"D\" /p /td /tr /table");
  table->TextColSeparator = u"|";
  table->TextRowSeparator = u"/";
  const auto text = [](TRVTableCellData& Cell) { return Cell.GetItem(0)->ItemText; };
  // The covered place adds no text but keeps its separator, so row 0 reads "A|" and D stays in the
  // second column of the text.
  EXPECT_EQ(table->AsText(text), u"A|/C|D");
}

TEST(TableHTML, TheTableSitsBetweenParagraphsAndNotInsideOne)
{
  NEED_PYTHON;
  TTestDocument doc;
  doc.Data.AddNL(u"before", 0, 0);
  TRVTableItemInfo* table = AddTable(doc.Data, 1, 1);
  SetText(*table->Cells(0, 0), u"in");
  doc.Data.AddNL(u"after", 0, 0);
  // HTML doesn't allow a table inside a p element, so the paragraph before must be closed ahead of
  // the table and a new one opened after it. The cell has a paragraph of its own.
  EXPECT_EQ(Shape(PageBody(doc)), "p \"before\" /p table tr td p \"in\" /p /td /tr /table p \"after\" /p");
}

TEST(TableHTML, OnlyACellWithItsOwnColourWritesABackground)
{
  TTestDocument doc;
  TRVTableItemInfo* table = AddTable(doc.Data, 1, 2);
  // The table colour must appear neither on the table tag nor on the cell that merely inherits it.
  // Only the second cell, with a colour of its own, writes one.
  table->SetColor(rvtcColor, 0x00FF00);
  table->Cells(0, 1)->Color = 0x0000FF;
  const std::string html = TableHTML(doc, *table);
  EXPECT_EQ(StyleOf(html, "table").find("background"), std::string::npos) << html;
  EXPECT_EQ(StyleOf(html, "td", 0).find("background"), std::string::npos) << html;
  // The colour value has red in its low byte while CSS puts red first, so 0x0000FF comes out as
  // #ff0000.
  EXPECT_NE(StyleOf(html, "td", 1).find("background-color: #ff0000;"), std::string::npos) << html;
}

TEST(TableHTML, EqualPaddingsAreAnAttributeAndUnequalOnesGoIntoEveryCell)
{
  TTestDocument doc;
  TRVTableItemInfo* table = AddTable(doc.Data, 1, 2);
  std::string html = TableHTML(doc, *table);
  // The default padding is 1 both ways, so one attribute on the table is enough and the cells
  // carry no style at all.
  EXPECT_EQ(TagOf(html, "table"), "<table cellpadding=1 style=\"border-width: 0px; border-spacing: 2px;\">");
  EXPECT_EQ(StyleOf(html, "td", 1), "");
  // The cellpadding attribute holds one number and can't express two different paddings, so it
  // disappears and each cell gets a CSS padding. CSS names the vertical value first, hence 2px 3px
  // for a horizontal 3 and a vertical 2.
  table->CellHPadding = 3;
  table->CellVPadding = 2;
  html = TableHTML(doc, *table);
  EXPECT_EQ(TagOf(html, "table").find("cellpadding"), std::string::npos);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(StyleOf(html, "td", i), "padding: 2px 3px;");
  // Both paddings are 2 again, so the attribute returns. In XHTML its value must be quoted, and
  // the 22 characters compared below end with the closing quote.
  table->CellHPadding = 2;
  EXPECT_EQ(StyleOf(TableHTML(doc, *table, rvsoUTF8 | rvsoXHTML), "table"),
            "border-width: 0px; border-spacing: 2px;");
  EXPECT_EQ(TagOf(TableHTML(doc, *table, rvsoUTF8 | rvsoXHTML), "table").substr(0, 22), "<table cellpadding=\"2\"");
}

TEST(TableHTML, NegativeSpacingCollapsesTheBordersAndWidensTheTableBorder)
{
  TTestDocument doc;
  TRVTableItemInfo* table = AddTable(doc.Data, 1, 1);
  table->BorderWidth = 1;
  table->BorderStyle = rvtbColor;
  table->SetColor(rvtcBorderColor, 0x0000FF);
  table->CellBorderWidth = 1;
  // A negative spacing can't be written as border-spacing, so border-collapse takes its place in
  // the expected style. In the border width the first value is for top and bottom and the second
  // for left and right, where the horizontal spacing of 3 set below takes part.
  table->CellVSpacing = table->CellHSpacing = -1;
  table->BorderHSpacing = 3;
  EXPECT_EQ(StyleOf(TableHTML(doc, *table), "table"),
            "border-color: #ff0000; border-style: solid; border-width: 4px 5px; border-collapse: collapse;");
}

TEST(TableHTML, RowsAndCellsWriteTheirAlignmentAndCellsTheTableBorderColour)
{
  TTestDocument doc;
  TRVTableItemInfo* table = AddTable(doc.Data, 2, 1);
  // A row with the default alignment writes a bare tr tag, while row 0 states its top alignment.
  table->Rows().Get(1)->VAlign = rvcVDefault;
  table->CellBorderWidth = 1;
  table->CellBorderStyle = rvtbColor;
  table->SetColor(rvtcCellBorderColor, 0x00FF00);
  // The cell's own border colour replaces the table's cell border colour for this cell only, as
  // the two styles below show: green for the first cell and red for the second.
  table->Cells(1, 0)->BorderColor = 0x0000FF;
  table->Cells(1, 0)->VAlign = rvcBottom;
  table->Cells(1, 0)->VisibleBorders.Left = false;
  const std::string html = TableHTML(doc, *table);
  EXPECT_EQ(TagOf(html, "tr"), "<tr style=\"vertical-align: top;\">");
  EXPECT_NE(html.find("<tr>"), std::string::npos);
  EXPECT_EQ(StyleOf(html, "td", 0), "border-width : 1px; border-color: #00ff00; border-style: solid;");
  // The hidden left border has to follow the general border style, because in CSS the later
  // declaration wins. In the other order all four sides would be drawn.
  EXPECT_EQ(StyleOf(html, "td", 1),
            "border-width : 1px; border-color: #ff0000; border-style: solid; border-left: none; "
            "vertical-align: bottom;");
}

TEST(TableHTML, HostileWidthsHeightsAndSpansAreWrittenWithoutOverflow)
{
  TTestDocument doc;
  TRVTableItemInfo* table = AddTable(doc.Data, 1, 1);
  // Negative widths are percentages, so the writer needs the magnitude. For INT_MIN that is
  // 2147483648, one more than an int can hold, and it must still be printed in full.
  table->BestWidth = INT_MIN;
  // These extremes make sums of paddings, spacings and borders leave the int range. No expected
  // value is given for them; they only have to pass through the writer.
  table->CellVPadding = table->CellHPadding = INT_MAX;
  table->CellVSpacing = table->CellHSpacing = INT_MIN;
  table->CellBorderWidth = table->BorderWidth = table->BorderVSpacing = INT_MAX;
  TRVTableCellData& cell = *table->Cells(0, 0);
  cell.BestWidth = -2000000000;
  cell.BestHeight = INT_MAX;
  // The spans reach far beyond the one-cell grid and are written as stored, not cut to the table's
  // size.
  cell.ColSpan = cell.RowSpan = 2000000000;
  const std::string html = TableHTML(doc, *table);
  EXPECT_NE(TagOf(html, "table").find("width=\"2147483648%\""), std::string::npos) << html;
  EXPECT_NE(TagOf(html, "td").find("colspan=2000000000 rowspan=2000000000"), std::string::npos) << html;
  EXPECT_NE(StyleOf(html, "td").find("width: 2000000000%;"), std::string::npos) << html;
  EXPECT_NE(StyleOf(html, "td").find("height: " + doc.Style.GetCSSSize(INT_MAX) + ";"), std::string::npos) << html;
}

TEST(TableHTML, BackgroundPicturesComeFromTheHookInASafeForm)
{
  NEED_PYTHON;
  TTestDocument doc;
  TRVTableItemInfo* table = AddTable(doc.Data, 1, 1);
  TRVGraphic picture;
  picture.Bytes = "not decoded here";
  picture.Type = rvgtPNG;
  picture.Width = picture.Height = 4;
  // Table and cell each take ownership of a picture of their own, copied from the local one.
  table->SetBackgroundImage(std::make_unique<TRVGraphic>(picture));
  table->SetBackgroundStyle(rvbsStretched);
  table->Cells(0, 0)->SetBackgroundImage(std::make_unique<TRVGraphic>(picture));
  table->Cells(0, 0)->SetBackgroundStyle(rvbsTiled);
  int asked = 0;
  doc.Owner.Events.OnHTMLSaveImage = [&](TCustomRVData*, int ItemNo, const String&, TColor, String& Location,
                                         bool& DoDefault) {
    // The hook is asked with a negative item number for the cell's picture and with the table's
    // item number for the table's. Clearing DoDefault makes the writer use the location given
    // here.
    Location = ItemNo < 0 ? u"cell\\back.png" : u"x'); color: red\" onload=\"y";
    DoDefault = false;
    ++asked;
  };
  const std::string html = TableHTML(doc, *table);
  EXPECT_EQ(asked, 2);
  // Quotes and the closing bracket in the location are percent-encoded, so the text can end
  // neither the url() nor the style attribute. In the cell's location the backslash becomes a
  // slash.
  EXPECT_EQ(StyleOf(html, "table"),
            "border-width: 0px; background-size: 100% 100%; background-repeat: no-repeat; background-image: "
            "url('x%27%29; color: red%22 onload=%22y'); background-color: #ffffff; border-spacing: 2px;");
  EXPECT_EQ(StyleOf(html, "td"),
            "background-image: url('cell/back.png'); background-position: left top; background-repeat: repeat;");
  // The tags are still the same as for a plain table with one empty cell, so the odd location has
  // not changed the structure of the page.
  EXPECT_EQ(Shape(html), "table tr td br /td /tr /table");
}

// Tables inside cells, 64 deep, are written inside each other.
TEST(TableHTML, NestedTablesAreWrittenInsideTheirCells)
{
  TTestDocument doc;
  TCustomRVData* holder = &doc.Data;
  // Each new table goes into the only cell of the one before, and holder moves inward to the new
  // cell.
  for (int depth = 0; depth < 64; ++depth) holder = AddTable(*holder, 1, 1)->Cells(0, 0);
  SetText(*static_cast<TRVTableCellData*>(holder), u"deepest");
  const std::string html = PageBody(doc);
  std::size_t tables = 0;
  // The search restarts one character after each hit, so every opening tag is counted once.
  for (std::size_t at = html.find("<table"); at != std::string::npos; at = html.find("<table", at + 1)) ++tables;
  EXPECT_EQ(tables, 64u);
  EXPECT_NE(html.find("deepest</span></p>"), std::string::npos);
  // The end tag is eight characters long, so its start lies 7 before the last character that isn't
  // a line end. This shows that the outermost table closes the page body and nothing follows it.
  EXPECT_EQ(html.rfind("</table>"), html.find_last_not_of("\r\n") - 7);
}

// The Markdown writer gives each cell's Markdown; here the cell's text.
String CellText(TRVTableCellData& Cell)
{
  String out;
  for (int i = 0; i < Cell.ItemCount(); ++i) out += Cell.GetItem(i)->ItemText;
  return out;
}

// The Markdown writer puts the character U+0001 where a space belongs. Turning it back into a
// space lets the expected strings below be written in plain form.
String Spaced(String Text)
{
  std::replace(Text.begin(), Text.end(), u'\x0001', u' ');
  return Text;
}

// Fills the cells row by row from 'a', so a 2 by 2 table holds a and b above c and d, and a
// misplaced cell shows in the output.
TRVTableItemInfo* TableOfLetters(TTestDocument& Doc, int Rows, int Cols)
{
  TRVTableItemInfo* table = AddTable(Doc.Data, Rows, Cols);
  char16_t letter = u'a';
  for (int r = 0; r < Rows; ++r)
    for (int c = 0; c < Cols; ++c) SetText(*table->Cells(r, c), String(1, letter++));
  return table;
}

TEST(TableMarkdown, AtlassianTablesMarkTheHeadingRows)
{
  TTestDocument doc;
  TRVTableItemInfo* table = TableOfLetters(doc, 2, 2);
  table->SetHeadingRowCount(1);
  const String md = table->AsMarkdown(rvtmfAtlassian, CellText);
  EXPECT_EQ(md.find(u' '), String::npos) << "spaces are protected from the escaping";
  // Heading rows are fenced with double bars and ordinary rows with single ones. With the heading
  // count back at 0 the first row is written like the second.
  EXPECT_EQ(Spaced(md), u"|| a || b ||\r\n| c | d |\r\n");
  table->SetHeadingRowCount(0);
  EXPECT_EQ(Spaced(table->AsMarkdown(rvtmfAtlassian, CellText)), u"| a | b |\r\n| c | d |\r\n");
}

TEST(TableMarkdown, PipeTablesMarkColumnsWhoseCellsAllAlignAlike)
{
  TTestDocument doc;
  TParaInfo& right = doc.Style.ParaStyles().Add();
  right.Alignment = rvaRight;
  TParaInfo& centre = doc.Style.ParaStyles().Add();
  centre.Alignment = rvaCenter;
  // The numbers are counted back from the end of the list, so they hold however many paragraph
  // styles the document started with.
  const int rightNo = doc.Style.ParaStyles().Count() - 2, centreNo = rightNo + 1;
  TRVTableItemInfo* table = TableOfLetters(doc, 2, 4);
  for (int r = 0; r < 2; ++r) {
    SetText(*table->Cells(r, 0), u"r", rightNo);
    SetText(*table->Cells(r, 2), u"m", centreNo);
  }
  // Column 1 mixes a right-aligned and a centred cell, so no single alignment fits and its marker
  // stays plain. Columns 0 and 2 are uniform and get ---: and :---:.
  SetText(*table->Cells(0, 1), u"r", rightNo);
  SetText(*table->Cells(1, 1), u"m", centreNo);
  // The place under d is covered by its row span. A pipe table has no spans, so it is written as
  // an empty cell to keep four columns in the row.
  table->Rows().Get(1)->Put(3, nullptr);
  table->Cells(0, 3)->RowSpan = 2;
  EXPECT_EQ(Spaced(table->AsMarkdown(rvtmfStandard, CellText)),
            u"| r | r | m | d |\r\n| ---: | --- | :---: | --- |\r\n| r | m | m |  |\r\n");
  // As paragraphs the covered place is skipped altogether: eight places give seven lines, with no
  // line end after the last.
  EXPECT_EQ(Spaced(table->AsMarkdown(rvtmfParagraphs, CellText)), u"r\r\nr\r\nm\r\nd\r\nr\r\nm\r\nm");
  // A grid with no cells gives an empty string, without even the marker line of a pipe table.
  TRVTableItemInfo empty(0, 0, &doc.Data);
  EXPECT_EQ(empty.AsMarkdown(rvtmfStandard, CellText), u"");
  EXPECT_EQ(empty.AsText(CellText), u"");
}

}  // namespace
