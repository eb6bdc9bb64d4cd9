// Number-format codes as the three workbook readers apply them: one table of
// codes and values, each row a cell of an XLSX, an XLS and an XLSB workbook
// made here; the 1904 date system of each; exact value reading; the
// tokenizer's reading of codes; and the bounds that hostile codes meet.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>

#include "Common/xUnicode.h"
#include "Common/xWorkBudget.h"
#include "import/sheets/htExcelDocument.h"
#include "import/sheets/htExcelFormats.h"
#include "import/sheets/htExcelSectionText.h"
#include "XLSBTestPackage.h"
#include "XLSXTestPackage.h"

namespace {

using namespace html;
using xlstest::Bytes;

// A cell: a value under a code of the workbook's own (custom id) or, with an
// empty code, under the built-in format Id.
struct TFormatCell {
  std::u16string Code;
  double Value;
  int Id = 0;
};

constexpr int kFirstCustomId = 164;

int IdOf(const TFormatCell& cell, std::size_t i)
{
  return cell.Code.empty() ? cell.Id : kFirstCustomId + static_cast<int>(i);
}

std::string Utf8(const qvx::String& s)
{
  return qvx::StringToUtf8(s);
}

std::string XmlAttr(const std::u16string& text)
{
  std::string out;
  for (char c : Utf8(text)) {
    if (c == '"') out += "&quot;";
    else if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

// The shortest text that reads back as the value, as openpyxl writes it.
std::string ValueText(double v)
{
  char buffer[64];
  return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
}

template <class TDocument>
std::vector<qvx::String> Texts(TDocument& doc, std::size_t count)
{
  std::vector<qvx::String> texts;
  for (std::size_t i = 0; i < count; ++i) {
    const TExcelCell* cell = doc.Sheets.at(0)->FindCell(static_cast<int>(i), 0);
    texts.push_back(cell ? cell->Text : u"<no cell>");
  }
  return texts;
}

std::vector<qvx::String> ShownByXLSX(const std::vector<TFormatCell>& cells, const std::string& workbookPr = "")
{
  std::string formats, xfs, rows;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const std::string id = std::to_string(IdOf(cells[i], i)), r = std::to_string(i + 1);
    if (!cells[i].Code.empty())
      formats += "<numFmt numFmtId=\"" + id + "\" formatCode=\"" + XmlAttr(cells[i].Code) + "\"/>";
    xfs += "<xf numFmtId=\"" + id + "\" applyNumberFormat=\"1\"/>";
    rows += "<row r=\"" + r + "\"><c r=\"A" + r + "\" s=\"" + std::to_string(i) + "\"><v>" + ValueText(cells[i].Value) +
            "</v></c></row>";
  }
  xlsxtest::TWorkbook book;
  book.Styles = "<numFmts>" + formats + "</numFmts><cellStyleXfs><xf numFmtId=\"0\"/></cellStyleXfs><cellXfs>" + xfs +
                "</cellXfs>";
  book.Sheets = {xlsxtest::Data(rows)};
  book.WorkbookPr = workbookPr;
  TXLSXDocument doc;
  xlsxtest::Load(doc, book);
  return Texts(doc, cells.size());
}

std::vector<qvx::String> ShownByXLS(const std::vector<TFormatCell>& cells, bool date1904 = false)
{
  Bytes formats, xfs = xlstest::XF({}), records;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const int id = IdOf(cells[i], i);
    // Both forms of FORMAT's characters: 8-bit and UTF-16.
    if (!cells[i].Code.empty()) formats += xlstest::Format(id, cells[i].Code, i % 2 == 1);
    xlstest::TXF xf;
    xf.NumFmt = id;
    xfs += xlstest::XF(xf);
    records += xlstest::Number(static_cast<int>(i), 0, static_cast<int>(i + 1), cells[i].Value);
  }
  const Bytes globals = xlstest::DateMode(date1904) + xlstest::BaseStyles() + formats + xfs;
  TExcelDocument doc;
  doc.LoadFromBytes(xlstest::Compound(xlstest::Stream(globals, {{"Data", records}})));
  return Texts(doc, cells.size());
}

std::vector<qvx::String> ShownByXLSB(const std::vector<TFormatCell>& cells, bool date1904 = false)
{
  using namespace xlsbtest;
  Bytes formats, xfs = B(47, Bytes(16, '\0')), sheet;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const int id = IdOf(cells[i], i);
    if (!cells[i].Code.empty()) formats += B(44, W(static_cast<std::uint16_t>(id)) + WStr(cells[i].Code));
    xfs += B(47, W(0) + W(static_cast<std::uint16_t>(id)) + Bytes(12, '\0'));
    sheet += RowHdr(static_cast<std::uint32_t>(i)) + Cell(5, 0, F64(cells[i].Value), static_cast<std::uint32_t>(i + 1));
  }
  TBook book;
  book.Styles = formats + B(626, "") + B(47, Bytes(16, '\0')) + B(617, "") + xfs;
  book.Sheets = {sheet};
  if (date1904) book.WorkbookProps = B(153, D(1) + D(0) + D(0));
  auto doc = Load(book);
  return Texts(*doc, cells.size());
}

struct TRow {
  const char16_t* Code;
  double Value;
  const char16_t* Shown;
  const char16_t* XlsxShown = nullptr;  // when XLSX's General (five decimals) differs
};

// 2024-03-15 is serial 45366; 14:30 is 0.6041666…; 9:10 is 0.3819444….
const TRow kRows[] = {
    {u"0 \"days\"", 5, u"5 days"},
    {u"0.00 \"USD\"", 9.99, u"9.99 USD"},
    {u"\"Total: \"@", 12, u"Total: 12"},
    {u"GENERAL", 12345, u"12345"},
    {u"# ?/?", 25.5, u"25 1/2"},
    {u"#,##0;[Red]-#,##0", -1234, u"-1 234"},
    {u"#,##0;(#,##0)", -1234, u"(1 234)"},
    {u"[RED]\\-[$$-409]#,##0", -1234, u"-$1 234"},
    {u"[>=100][Red]0;[Blue]0", 150, u"150"},
    {u"[$-409]mmmm d, yyyy", 45366, u"March 15, 2024"},
    {u"0.0,,\"M\"", 1234567, u"1.2M"},
    {u"h:mm AM/PM", 45366.6041667, u"2:30 PM"},
    {u"0.00E+00", 123456, u"1.23E+05"},
    // Values read exactly; General never hides a number.
    {u"h:mm", 45366.604166666664, u"14:30"},
    {u"h:mm", 45366.381944444445, u"9:10"},
    {u"0.000000000", 3.14159265358979, u"3.141592654"},
    {u"General", 1e20, u"100000000000000000000"},
    {u"General", 0.445983153396828, u"0.445983", u"0.44598"},
    {u"General", 1.5e-12, u"1.5E-12"},
    {u"General", 8.96e-308, u"8.96E-308"},
    // Times below 1, elapsed hours, minutes before seconds.
    {u"h:mm:ss", 0.6041667, u"14:30:00"},
    {u"HH:MM", 0.2326, u"05:34"},
    {u"[h]:mm:ss", 1.5, u"36:00:00"},
    {u"mm:ss", 1.0104167, u"15:00"},
};

TEST(NumberFormats, EveryReaderShowsTheTableRowsAlike)
{
  std::vector<TFormatCell> cells;
  for (const TRow& row : kRows) cells.push_back({row.Code, row.Value});
  const std::vector<qvx::String> xlsx = ShownByXLSX(cells), xls = ShownByXLS(cells), xlsb = ShownByXLSB(cells);
  for (std::size_t i = 0; i < std::size(kRows); ++i) {
    const TRow& row = kRows[i];
    const std::string label = Utf8(row.Code) + " of " + ValueText(row.Value);
    EXPECT_EQ(Utf8(xlsx[i]), Utf8(row.XlsxShown ? row.XlsxShown : row.Shown)) << "XLSX: " << label;
    EXPECT_EQ(Utf8(xls[i]), Utf8(row.Shown)) << "XLS: " << label;
    EXPECT_EQ(Utf8(xlsb[i]), Utf8(row.Shown)) << "XLSB: " << label;
  }
}

// 2024-03-15 in the 1904 date system is 1,462 days less: 43904.
TEST(NumberFormats, WorkbooksOf1904CountTheirDatesFromThere)
{
  const std::vector<TFormatCell> cells = {{u"", 43904, 14}, {u"yyyy-mm-dd hh:mm", 43904.6041666667}, {u"[h]:mm", 1.5}};
  const std::vector<const char16_t*> shown = {u"2024-03-15", u"2024-03-15 14:30", u"36:00"};
  for (const std::string& workbookPr : {std::string("<workbookPr date1904=\"1\"/>"), std::string("<workbookPr date1904=\"true\"/>")}) {
    const auto xlsx = ShownByXLSX(cells, workbookPr);
    for (std::size_t i = 0; i < cells.size(); ++i) EXPECT_EQ(xlsx[i], shown[i]) << "XLSX " << workbookPr;
  }
  const auto xls = ShownByXLS(cells, true), xlsb = ShownByXLSB(cells, true);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    EXPECT_EQ(xls[i], shown[i]) << "XLS " << i;
    EXPECT_EQ(xlsb[i], shown[i]) << "XLSB " << i;
  }
  EXPECT_EQ(ShownByXLS(cells, false)[0], u"2020-03-14") << "the same serial in the 1900 system";
  EXPECT_EQ(ShownByXLSX(cells, "<workbookPr date1904=\"0\"/>")[0], u"2020-03-14");
}

TEST(NumberFormats, CodesAndValuesOfTheirOwn)
{
  const struct {
    const char16_t *Code;
    double Value;
    const char16_t* Shown;
  } cases[] = {
      {u"0;-0;;@", 0, u""},                          // an empty zero section hides zeros
      {u"0.00;(0.00);\"-\"", 0, u"-"},               // the third section for 0
      {u"# ?\?/??", 0.3125, u"  5/16"},               // "?" pads with blanks
      {u"# ?/8", 2.25, u"2 2/8"},                    // a written denominator is kept
      {u"?/?", 2.5, u"5/2"},                         // without a whole part, an improper fraction
      {u"# ?/?", 3, u"3    "},                       // a whole number leaves the fraction blank
      {u"0.0#", 1.5, u"1.5"},
      {u"#,##0.00", 1234567.891, u"1 234 567.89"},
      {u"000-00-0000", 123456789, u"123-45-6789"},   // digits flow around written text
      {u"##0.0E+0", 12345, u"12.3E+3"},              // exponents in steps of three
      {u"0.00E+00", 0.000123, u"1.23E-04"},
      {u"0%", 0.125, u"13%"},
      {u"[$\u20AC-407] #,##0.00", 5, u"\u20AC 5.00"},
      {u"dddd, d mmm yy", 45366, u"Friday, 15 Mar 24"},
      {u"mmmmm", 45366, u"M"},
      {u"h:mm:ss.00", 0.6041667, u"14:30:00.00"},
      {u"yyyy\\/mm\\/dd", 45366, u"2024/03/15"},     // an escaped "/" is no date separator
      {u"m/d/yyyy", 45366, u"3-15-2024"},            // "/" is the program's date separator
      {u"h:mm", -0.5, u"-0.5"},                      // no negative times
      {u"yyyy-mm-dd", 0.5, u"0.5"},                  // date codes keep their rule below 1
      {u"\"d\"0", 7, u"d7"},                         // a quoted "d" is no date
  };
  for (const auto& c : cases)
    EXPECT_EQ(Utf8(FormatExcelValue(c.Value, c.Code, ExcelGeneralText(c.Value, 6))), Utf8(c.Shown))
        << Utf8(c.Code);
}

TEST(NumberFormats, TheTokenizerFindsDatesOutsideTextOnly)
{
  const struct {
    const char16_t* Code;
    bool Date;
  } cases[] = {{u"yyyy-mm-dd", true}, {u"HH:MM", true}, {u"[h]:mm", true},       {u"mm:ss", true},
               {u"0 \"days\"", false}, {u"[Red]0", false}, {u"General", false},   {u"\\d0", false},
               {u"#,##0;[Red]-#,##0", false}, {u"0.00E+00", false}, {u"[$-409]0", false}, {u"", false}};
  for (const auto& c : cases) EXPECT_EQ(IsDateCode(c.Code), c.Date) << Utf8(c.Code);
  const auto time = TExcelFormatCode::Parse(u"mm:ss");
  ASSERT_TRUE(time);
  EXPECT_EQ(time->Kind(), ckTime) << "minutes before seconds make no month";
  EXPECT_EQ(TExcelFormatCode::Parse(u"d-mmm-yy h:mm")->Kind(), ckDateTime);
}

TEST(NumberFormats, SpreadsheetValuesAreReadExactly)
{
  EXPECT_EQ(ParseExcelNumber(u"45366.604166666664"), 45366.604166666664);
  EXPECT_EQ(ParseExcelNumber(u" 1E+20 "), 1e20);
  EXPECT_EQ(ParseExcelNumber(u"+5"), 5);
  EXPECT_EQ(ParseExcelNumber(u"-.5"), -0.5);
  EXPECT_EQ(ParseExcelNumber(u"3.14159265358979"), 3.14159265358979);
  for (const char16_t* text : {u"", u"inf", u"nan", u"0x10", u"1,5", u"+-1", u"1e400", u"12abc", u"\u0661"})
    EXPECT_FALSE(ParseExcelNumber(text)) << Utf8(text);
  EXPECT_FALSE(ParseExcelNumber(qvx::String(kMaxNumberText + 1, u'1')));
}

// Codes and values from a file drive no unbounded work: long codes are not
// read, denominators hold to seven digits, huge exponents and scalings stay
// numbers of bounded length.
TEST(NumberFormats, HostileCodesAndValuesAreBounded)
{
  EXPECT_FALSE(TExcelFormatCode::Parse(qvx::String(kMaxFormatCodeLength + 1, u'0')));
  EXPECT_EQ(FormatExcelValue(5, qvx::String(kMaxFormatCodeLength + 1, u'0'), u"5"), u"5") << "too long: kept";
  const qvx::String manyPlaces = u"# ?/" + qvx::String(200, u'?');
  const qvx::String third = FormatExcelValue(1.0 / 3, manyPlaces, u"x");
  EXPECT_EQ(third.substr(0, 5), u" 1/3 ");
  EXPECT_LT(third.size(), 220u);
  const qvx::String pi = FormatExcelValue(3.141592653589793, manyPlaces, u"x");
  EXPECT_NE(pi.find(u'/'), qvx::String::npos);
  EXPECT_EQ(FormatExcelValue(1e308, u"0.00E+00", u"x"), u"1.00E+308");
  EXPECT_EQ(FormatExcelValue(1e308, u"0", u"x").size(), 309u);
  EXPECT_EQ(FormatExcelValue(1e300, qvx::String(100, u'%') + u"0", u"x").size(), 301u) << "past infinity: General";
  EXPECT_EQ(FormatExcelValue(1e300, u"# ?/?", u"x").size(), 301u) << "too large for a fraction: General";
  EXPECT_EQ(FormatExcelValue(2958465, u"[h]", u"x"), u"71003160");
  EXPECT_EQ(FormatExcelValue(std::nan(""), u"0.00", u"kept"), u"kept");
  EXPECT_EQ(ExcelGeneralText(HUGE_VAL, 6), u"#NUM!");
}

// Binary cells under a code that makes each text 251 characters long: the
// text is charged, and reading stops at a row with the first rows kept.
TEST(NumberFormats, BinaryCellTextIsChargedAndReadingStopsAtTheBudget)
{
  using namespace xlsbtest;
  TBook book;
  book.Styles = B(44, W(164) + WStr(u"0\"" + std::u16string(250, u'x') + u"\"")) + B(626, "") + B(47, Bytes(16, '\0')) +
                B(617, "") + B(47, Bytes(16, '\0')) + B(47, W(0) + W(164) + Bytes(12, '\0'));
  Bytes rows;
  for (std::uint32_t r = 0; r < 20000; ++r) rows += RowHdr(r) + Cell(5, 0, F64(7), 1);
  book.Sheets = {rows};
  qvx::TWorkBudget budget(0);
  budget.Charge(budget.Limit() - (std::uint64_t{2} << 20));
  const qvx::TWorkBudgetScope scope(budget);
  const auto doc = Load(book);
  EXPECT_TRUE(budget.Shortened());
  TExcelSheet& sheet = *doc->Sheets.at(0);
  EXPECT_GT(sheet.RowCount, 100);
  EXPECT_LT(sheet.RowCount, 20000);
  ASSERT_NE(sheet.FindCell(0, 0), nullptr);
  EXPECT_EQ(sheet.FindCell(0, 0)->Text, u"7" + std::u16string(250, u'x'));
  EXPECT_LE(budget.Used(), budget.Limit());
}

TEST(NumberFormats, XLSNumberTextIsChargedAndReadingStopsAtTheBudget)
{
  xlstest::TXF xf;
  xf.NumFmt = 164;
  const Bytes globals = xlstest::BaseStyles() + xlstest::Format(164, u"0\"" + std::u16string(250, u'x') + u"\"", false) +
                        xlstest::XF({}) + xlstest::XF(xf);
  Bytes cells;
  for (int r = 0; r < 20000; ++r) cells += xlstest::RK(r, 0, 1, xlstest::RKInt(7));
  const Bytes file = xlstest::Compound(xlstest::Stream(globals, {{"Data", cells}}));
  qvx::TWorkBudget budget(0);
  budget.Charge(budget.Limit() - (std::uint64_t{2} << 20));
  const qvx::TWorkBudgetScope scope(budget);
  TExcelDocument doc;
  doc.LoadFromBytes(file);
  EXPECT_TRUE(budget.Shortened());
  TExcelSheet& sheet = *doc.Sheets.at(0);
  EXPECT_GT(sheet.RowCount, 100);
  EXPECT_LT(sheet.RowCount, 20000);
  ASSERT_NE(sheet.FindCell(0, 0), nullptr);
  EXPECT_EQ(sheet.FindCell(0, 0)->Text, u"7" + std::u16string(250, u'x'));
  EXPECT_LE(budget.Used(), budget.Limit());
}

}  // namespace
