// Cell formats as CSS rules, and cell-value conditional formats as inline styles.
#include <gtest/gtest.h>

#include "import/base/htOfficeColors.h"
#include "import/sheets/htCellCondition.h"
#include "XLSXTestPackage.h"

namespace {

using namespace html;
using namespace xlsxtest;

// Entry 0 is plain; entry 1 names font, fill and border 1. A cell format with xfId="1" takes all
// three from it without naming them itself.
const std::string kStyleXfs = "<cellStyleXfs><xf/><xf fontId=\"1\" fillId=\"1\" borderId=\"1\"/></cellStyleXfs>";
// Cell formats refer to fonts by position. Font 2 turns bold and underline off explicitly, which
// must be written out and not skipped. The name in font 3 holds a quote and a closing style tag,
// which must end neither the CSS string nor the style element.
const std::string kFonts = "<fonts><font><sz val=\"11\"/><name val=\"Calibri\"/></font>"
                           "<font><b/><sz val=\"14\"/><color theme=\"1\" tint=\"-0.5\"/></font>"
                           "<font><b val=\"0\"/><i/><u val=\"none\"/><name val=\"It's\"/></font>"
                           "<font><name val=\"x'</style><script>\"/><sz val=\"1;}\"/></font></fonts>";
const std::string kFills = "<fills><fill><patternFill patternType=\"none\"/></fill>"
                           "<fill><patternFill patternType=\"solid\"><fgColor indexed=\"64\"/></patternFill></fill>"
                           "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFFFC7CE\"/></patternFill></fill></fills>";
// In border 1 the left side has a colour and the bottom has none. The diagonal and the unknown
// style "x;y" must leave no trace in the rule.
const std::string kBorders = "<borders><border/><border><left style=\"thin\"><color rgb=\"FF000000\"/></left>"
                             "<bottom style=\"hair\"/><diagonal style=\"thin\"/><top style=\"x;y\"/></border></borders>";
// theme="1" in a font refers to dk1, although dk1 stands first in the list: the spreadsheet
// numbering puts the light colour of the pair before the dark one.
const std::string kTheme =
    "<a:theme><a:themeElements><a:clrScheme><a:dk1><a:srgbClr val=\"4F81BD\"/></a:dk1>"
    "<a:lt1><a:srgbClr val=\"FFFFFF\"/></a:lt1></a:clrScheme></a:themeElements></a:theme>";

// Gives the declarations of cell format n, or "(none)" when the rule is missing, which tells a
// missing rule from an empty one. The brace in the search text keeps .x1 from matching .x10.
std::string Rule(const std::string& sheet, int n)
{
  const std::string head = ".sheettable .x" + std::to_string(n) + "{";
  const std::size_t at = sheet.find(head);
  if (at == std::string::npos) return "(none)";
  return sheet.substr(at + head.size(), sheet.find("}\r\n", at) - at - head.size());
}

std::string StyleSheet(const std::string& xfs, const std::string& styleXfs = kStyleXfs,
                       const std::string& numFmts = "")
{
  TWorkbook book;
  // The number formats come with their own numFmts element, while xfs is just the inner entries;
  // their order gives the n for Rule().
  book.Styles = numFmts + kFonts + kFills + kBorders + styleXfs + "<cellXfs>" + xfs + "</cellXfs>";
  book.Theme = kTheme;
  book.Sheets = {Data("")};
  TXLSXDocument doc;
  Load(doc, book);
  return Utf8(doc.GetStyle());
}

TEST(XLSXStyles, TheStyleSheetBeginsWithTheFixedSheetRules)
{
  const std::string sheet = StyleSheet("<xf/>");
  EXPECT_EQ(sheet.find(Utf8(kXLSXSheetStyle)), 0u);
  EXPECT_EQ(Rule(sheet, 0), "") << "alignment applies by default, and there is none";
}

TEST(XLSXStyles, WithoutCellStyleFormatsEveryRuleIsEmpty)
{
  // The empty second argument removes the cellStyleXfs element. Even an applied font then yields
  // nothing, which is why the other tests keep kStyleXfs.
  const std::string sheet = StyleSheet("<xf applyFont=\"1\" fontId=\"1\"/><xf/>", "");
  EXPECT_EQ(Rule(sheet, 0), "");
  EXPECT_EQ(Rule(sheet, 1), "");
}

TEST(XLSXStyles, CellFormatsBecomeSortedDeclarations)
{
  // Each xf tests one case, and its position is the number given to Rule() below. Most switch
  // alignment off so that the defaults in "plain" appear.
  const std::string sheet = StyleSheet(
      "<xf numFmtId=\"4\" applyNumberFormat=\"1\" applyAlignment=\"0\"/>"
      "<xf numFmtId=\"14\" applyNumberFormat=\"1\" applyAlignment=\"0\"/>"
      "<xf numFmtId=\"164\" applyNumberFormat=\"1\" applyAlignment=\"0\"/>"
      "<xf xfId=\"1\" applyAlignment=\"0\"/>"
      "<xf fontId=\"2\" applyFont=\"1\" applyAlignment=\"0\"/>"
      "<xf applyAlignment=\"1\"><alignment horizontal=\"center\" vertical=\"center\" wrapText=\"1\" indent=\"2\"/></xf>"
      "<xf fontId=\"3\" applyFont=\"1\" borderId=\"1\" applyBorder=\"1\" applyAlignment=\"0\"/>"
      "<xf fillId=\"2\" applyFill=\"1\" numFmtId=\"x\" applyNumberFormat=\"1\"/>"
      "<xf fontId=\"99999\" applyFont=\"1\"/>",
      kStyleXfs, "<numFmts><numFmt numFmtId=\"164\" formatCode=\"DD/MM/YYYY\"/></numFmts>");
  const std::string plain = "vertical-align:bottom;white-space:pre;";
  // Format 4 is a number and is aligned right; the date formats 14 and 164 get no alignment.
  EXPECT_EQ(Rule(sheet, 0), "text-align:right;" + plain);
  EXPECT_EQ(Rule(sheet, 1), plain);
  EXPECT_EQ(Rule(sheet, 2), plain) << "upper-case codes are dates too";
  const std::string dark = Utf8(ApplySpreadsheetTint(u"#4F81BD", -0.5));
  // All of this comes from style format 1. Indexed colour 64 as a solid fill is written as black,
  // a border without a colour is black too, and the declarations are in alphabetical order.
  EXPECT_EQ(Rule(sheet, 3), "background-color:black;border-bottom:solid black 1px;border-left:solid #000000 thin;"
                            "color:" + dark + ";font-size:14pt;font-weight:bold;" + plain);
  // The quote becomes \27, its hex code; the space after it ends the escape and is not part of the
  // name.
  EXPECT_EQ(Rule(sheet, 4), "font-family:'It\\27 s';font-style:italic;font-weight:normal;text-decoration:none;" + plain);
  // Each indent step is 10 pixels, so 2 gives 20px. Wrapping turns pre into pre-wrap, and a
  // vertical "center" is "middle" in CSS.
  EXPECT_EQ(Rule(sheet, 5), "padding-left:20px;text-align:center;vertical-align:middle;white-space:pre-wrap;");
  EXPECT_EQ(Rule(sheet, 6), "border-bottom:solid black 1px;border-left:solid #000000 thin;"
                            "font-family:'x\\27 \\3c /style>\\3c script>';" + plain)
      << "a font name is escaped, and a size that is no number is left out";
  // The fill of this format is valid, but the bad id empties the whole rule. The rule itself is
  // still written, so Rule() gives "" and not "(none)".
  EXPECT_EQ(Rule(sheet, 7), "") << "a number format id that is no number gives no declarations";
  EXPECT_EQ(Rule(sheet, 8), "") << "a font beyond the list gives no declarations";
}

TEST(XLSXStyles, ColoursComeFromIndexesRGBAndTheTheme)
{
  TWorkbook book;
  book.Styles = "<colors><indexedColors><rgbColor rgb=\"FF112233\"/><rgbColor/></indexedColors></colors>" + kFonts +
                kFills + kBorders + kStyleXfs;
  book.Sheets = {Data("")};
  TXLSXDocument doc;
  Load(doc, book);
  // The file's own list replaces the palette entry by entry: index 0 is taken from it with the
  // leading FF dropped, while index 10, past its two entries, comes from the default palette.
  EXPECT_EQ(doc.IndexedColorText(0), u"#112233");
  EXPECT_EQ(doc.IndexedColorText(1), u"#ffffff") << "without rgb, the default palette's colour";
  EXPECT_EQ(doc.IndexedColorText(10), u"#ff0000");
  // Index 64 has no colour text of its own; the black seen for a solid fill is supplied elsewhere.
  EXPECT_EQ(doc.IndexedColorText(64), u"");
  EXPECT_EQ(doc.GetThemeColor(1), u"#000000") << "a workbook without a theme";
}

TEST(CellCondition, ComparesNumbersAndTexts)
{
  // Each condition is tried against a number and a text. Values of different kinds are unequal, so
  // <>100 holds for the text x while the other operators fail across kinds. Texts compare without
  // regard to case, so "ab" equals AB.
  const struct {
    const char16_t* Text;
    double Number;
    const char16_t* String;
    bool NumberMatches, StringMatches;
  } cases[] = {{u"value>100", 150, u"x", true, false},      {u"value>100", 50, u"x", false, false},
               {u"value<>100", 50, u"x", true, true},       {u"value>=1e2", 100, u"", true, false},
               {u"value=\"ab\"", 0, u"AB", false, true},    {u"value<\"b\"", 0, u"a", false, true},
               {u"value = -5 ", -5, u"", true, false}};
  for (const auto& c : cases) {
    const auto condition = TCellCondition::Compile(c.Text);
    ASSERT_TRUE(condition) << Utf8(c.Text);
    EXPECT_EQ(condition->Matches(c.Number), c.NumberMatches) << Utf8(c.Text);
    // The explicit StringView selects the overload of Matches that compares text.
    EXPECT_EQ(condition->Matches(qvx::StringView(c.String)), c.StringMatches) << Utf8(c.Text);
  }
  // The operand has to be a single constant: a missing one, a cell reference, a function call or a
  // stray quote gives no condition, and neither does a left side other than "value".
  for (const char16_t* text : {u"value>", u"value=$A$1", u"value=SUM(A1)", u"x>1", u"value>\"a\"b\""})
    EXPECT_FALSE(TCellCondition::Compile(text)) << Utf8(text);
}

TEST(XLSXConditionalFormats, CellValueRulesStyleTheCellsWhereTheyHold)
{
  TWorkbook book;
  book.Styles = kStyleXfs + "<dxfs><dxf><fill><patternFill><bgColor rgb=\"FFFFC7CE\"/></patternFill></fill></dxf>"
                            "<dxf><font><b/><color rgb=\"FF9C0006\"/></font></dxf></dxfs>";
  // A2 is the one number above 100. B1 meets both the "yes" rule and the later rule for anything
  // but "x". The last rule holds for A1, but its dxfId 7 is past the two formats in the styles.
  book.Sheets = {Data("<row r=\"1\"><c r=\"A1\"><v>50</v></c><c r=\"B1\" t=\"inlineStr\"><is><t>yes</t></is></c></row>"
                      "<row r=\"2\"><c r=\"A2\"><v>150</v></c><c r=\"B2\" t=\"inlineStr\"><is><t>no</t></is></c></row>") +
                 "<conditionalFormatting sqref=\"A1:A2\"><cfRule type=\"cellIs\" dxfId=\"0\" operator=\"greaterThan\">"
                 "<formula>100</formula></cfRule></conditionalFormatting>"
                 "<conditionalFormatting sqref=\"B1:B2\"><cfRule type=\"cellIs\" dxfId=\"0\" operator=\"equal\">"
                 "<formula>\"yes\"</formula></cfRule><cfRule type=\"expression\" dxfId=\"1\"><formula>TRUE</formula>"
                 "</cfRule><cfRule type=\"cellIs\" dxfId=\"1\" operator=\"notEqual\"><formula>\"x\"</formula></cfRule>"
                 "<cfRule type=\"cellIs\" dxfId=\"1\"/></conditionalFormatting>"
                 "<conditionalFormatting sqref=\"A1:XFD1048576\"><cfRule type=\"cellIs\" dxfId=\"7\" operator=\"equal\">"
                 "<formula>50</formula></cfRule></conditionalFormatting>"};
  TXLSXDocument doc;
  Load(doc, book);
  const TExcelSheet& sheet = *doc.Sheets[0];
  // The rule with dxfId 7 matches 50, yet without a format to apply the style stays empty.
  EXPECT_EQ(sheet.Rows[0].Cells[0].Style, u"");
  EXPECT_EQ(sheet.Rows[1].Cells[0].Style, u"background-color:#FFC7CE;");
  // The later format replaces the earlier one entirely: the background from the "yes" rule is
  // gone, not merged in.
  EXPECT_EQ(sheet.Rows[0].Cells[1].Style, u"color:#9C0006;font-weight:bold;") << "the later rule wins";
  EXPECT_EQ(sheet.Rows[1].Cells[1].Style, u"color:#9C0006;font-weight:bold;");
  EXPECT_EQ(sheet.RowCount, 2) << "a range over the whole sheet stays within the cells in use";
  EXPECT_EQ(sheet.Cols.size(), 2u);
  EXPECT_NE(Utf8(doc.GetHTML()).find("style=\"background-color:#FFC7CE;\">150</td>"), std::string::npos);
}

}  // namespace
