// Binary workbooks (XLSB): record headers and strings, the workbook and
// styles as node trees, shared strings, and the sheet records into the grid.
#include <gtest/gtest.h>

#include "Common/xUnicode.h"
#include "import/sheets/htXLSXDocument.h"
#include "XLSBTestPackage.h"

namespace {

using namespace html;
using xlstest::Bytes;
using xlstest::D;
using xlstest::F64;
using xlstest::W;
using namespace xlsbtest;

// A missing cell or a bad sheet index raises std::out_of_range, which fails the one test instead
// of dereferencing null. The reference points into the document, so the document has to outlive
// it.
const TExcelCell& CellAt(TXLSXDocument& doc, int row, int col, int sheet = 0)
{
  TExcelCell* cell = doc.Sheets.at(static_cast<std::size_t>(sheet))->FindCell(row, col);
  if (!cell) throw std::out_of_range("no such cell");
  return *cell;
}

TEST(XLSBReader, RecordHeadersAndWideStrings)
{
  // Types and sizes come in groups of seven bits, low group first, and a set top bit means another
  // byte follows. 0x93 0x04 is 19 + (4 << 7) = 531, and 0x81 0x01 is 1 + 128 = 129. The last case
  // fills four size bytes, 28 bits, and its final 0x05 is already record data.
  const struct {
    Bytes Header;
    std::uint32_t Type, Size;
  } cases[] = {{Bytes{'\x93', '\x04', '\x00'}, 531, 0},
               {Bytes{'\x00', '\x05'}, 0, 5},
               {Bytes{'\x9C', '\x01', '\x81', '\x01'}, 156, 129},
               {Bytes{'\x01', '\xFF', '\xFF', '\xFF', '\x7F', '\x05'}, 1, 0x0FFFFFFF}};
  for (const auto& c : cases) {
    std::size_t at = 0;
    std::uint32_t type = 0, size = 0;
    ASSERT_TRUE(ReadRecordHeader(c.Header, at, type, size));
    EXPECT_EQ(type, c.Type);
    EXPECT_EQ(size, c.Size);
  }
  std::size_t at = 0;
  std::uint32_t type = 0, size = 0;
  // The top bit of 0x93 promises a second type byte that is not there, so the header is refused
  // rather than read past the end.
  EXPECT_FALSE(ReadRecordHeader(Bytes{'\x93'}, at, type, size));

  TExcelRecord record;
  // The count claims 2^31 characters while the record holds three, so the string is cut to those
  // three.
  record.Data = D(0x80000000u) + W(u'a') + W(u'b') + W(u'c');
  at = 0;
  EXPECT_EQ(ReadXLWideString(record, at), u"abc");
  // A count of 0xFFFFFFFF stands for a null string; the character after it must not be taken as
  // text.
  record.Data = D(0xFFFFFFFFu) + W(u'a');
  at = 0;
  EXPECT_EQ(ReadXLWideString(record, at), u"");
}

TEST(XLSBReader, CellsShowTheirValuesThroughTheirNumberFormats)
{
  TBook book;
  // Cell format 1 is the built-in short date.
  book.Styles = B(626, "") + B(47, Bytes(16, '\0')) + B(617, "") + B(47, Bytes(16, '\0')) +
                B(47, W(0) + W(14) + Bytes(12, '\0'));
  book.Strings = B(19, Bytes(1, '\0') + WStr(u"shared"));
  // A cell record carries its column but no row, so RowHdr sets the row for the cells after it.
  // The record type picks the form of the value: 2 is an RK number, 5 a double, 4 a boolean, 3 an
  // error code, 7 a shared string index, 6 inline text and 62 rich text behind a flag byte.
  book.Sheets = {RowHdr(0) + Cell(2, 0, D(xlstest::RKInt(-4))) + Cell(2, 1, D(xlstest::RKFloat(1.25, true))) +
                 Cell(5, 2, F64(45000), 1) + Cell(4, 3, Bytes(1, '\x01')) + Cell(3, 4, Bytes(1, '\x07')) +
                 RowHdr(1) + Cell(7, 0, D(0)) + Cell(6, 1, WStr(u"inline")) + Cell(7, 2, D(9)) +
                 Cell(62, 3, Bytes(1, '\0') + WStr(u"rich"))};
  auto doc = Load(book);
  EXPECT_EQ(CellAt(*doc, 0, 0).Text, u"-4");
  // The RK flag for hundredths is set, so 1.25 is read as 1.25 / 100 = 0.0125.
  EXPECT_EQ(CellAt(*doc, 0, 1).Value, 0.0125);
  EXPECT_EQ(CellAt(*doc, 0, 1).Text, u"0.0125");
  EXPECT_EQ(CellAt(*doc, 0, 2).Text, u"2023-03-15");
  EXPECT_EQ(CellAt(*doc, 0, 2).Kind, ckDate);
  EXPECT_EQ(CellAt(*doc, 0, 3).Text, u"TRUE");
  EXPECT_EQ(CellAt(*doc, 0, 4).Text, u"#DIV/0!");
  EXPECT_EQ(CellAt(*doc, 1, 0).Text, u"shared");
  EXPECT_EQ(CellAt(*doc, 1, 1).Text, u"inline");
  // Index 9 is past the single shared string; the cell still exists, with empty text.
  EXPECT_EQ(CellAt(*doc, 1, 2).Text, u"");
  EXPECT_EQ(CellAt(*doc, 1, 3).Text, u"rich");
  EXPECT_EQ(doc->Sheets[0]->Name, u"Book1");
}

TEST(XLSBReader, DimensionsColumnsAndMerges)
{
  TBook book;
  // Columns 3 to 5 get width 2560 in 1/256 of a character: 10 characters at 7 pixels make 70.
  book.Sheets = {Range(148, 0, 1, 0, 5) + B(60, D(3) + D(5) + D(2560) + D(0) + W(0)) + RowHdr(0) +
                     Cell(6, 0, WStr(u"Title")) + RowHdr(1) + Cell(2, 4, D(xlstest::RKInt(1))) + Range(176, 0, 0, 0, 2),
                 Range(148, 0, 0, 0, 2) + RowHdr(0) + Cell(6, 0, WStr(u"a")) + Cell(6, 5, WStr(u"far"))};
  auto doc = Load(book);
  const TExcelSheet& first = *doc->Sheets[0];
  EXPECT_EQ(first.Cols[3].Width, 70);
  EXPECT_EQ(first.Cols[5].Width, 70);
  EXPECT_EQ(first.Cols[0].Width, 64);
  EXPECT_EQ(CellAt(*doc, 0, 0).ColSpan, 3);
  // Columns 1 and 2 have no cell records, so the merge has to create them; CellAt would throw
  // otherwise.
  EXPECT_TRUE(CellAt(*doc, 0, 1).Covered);
  EXPECT_TRUE(CellAt(*doc, 0, 2).Covered);
  const std::string html = qvx::StringToUtf8(doc->GetHTML());
  EXPECT_NE(html.find("colspan=\"3\">Title</td>"), std::string::npos);
  // The second sheet's dimension ends at column 2: the cell at column 5 is not written.
  EXPECT_EQ(doc->Sheets[1]->Cols.size(), 3u);
  EXPECT_EQ(html.find(">far</td>"), std::string::npos);
}

TEST(XLSBReader, StylesBecomeTheXMLShapeTheStyleMappingReads)
{
  TBook book;
  // The last four bytes are red, green, blue and alpha. The XML attribute puts alpha first, hence
  // FF112233 below.
  const Bytes color = Bytes{'\x05', '\0', '\0', '\0', '\x11', '\x22', '\x33', '\xFF'};  // RGB
  // Height 220 is in twentieths of a point, which gives the size 11; the 2 is the italic bit and
  // 700 the bold weight.
  const Bytes font = B(43, W(220) + W(2) + W(700) + W(0) + Bytes{'\x01', '\x02', '\0', '\0'} + color + Bytes(1, '\0') +
                               WStr(u"Calibri"));
  const Bytes fill = B(45, D(1) + color + color);
  // A side takes ten bytes, a style word and a colour. Style 1 on the top side is thin, and the 40
  // zero bytes are four sides without a line.
  const Bytes border = B(46, Bytes(1, '\0') + Bytes{'\x01', '\0'} + color + Bytes(40, '\0'));
  book.Styles = font + font + fill + fill + border + B(626, "") + B(47, Bytes(16, '\0')) + B(617, "") +
                B(47, W(0) + W(0) + W(1) + W(1) + W(0) + Bytes{0, 0, '\x42', 0, 0, 0});
  book.Sheets = {RowHdr(0) + Cell(6, 0, WStr(u"x"), 0)};
  auto doc = Load(book);
  ASSERT_NE(doc->CellXfs, nullptr);
  const std::string xml = qvx::StringToUtf8(doc->Styles->Code());
  EXPECT_NE(xml.find("<sz val=\"11\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("rgb=\"FF112233\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("<top style=\"thin\""), std::string::npos) << xml;
  const std::string css = qvx::StringToUtf8(doc->GetStyle());
  EXPECT_NE(css.find(".sheettable .x0{"), std::string::npos);
  const std::size_t rule = css.find(".sheettable .x0{");
  // The text is cut at the closing brace so that the checks below cannot match a declaration of
  // another rule.
  const std::string x0 = css.substr(rule, css.find('}', rule) - rule);
  EXPECT_NE(x0.find("font-weight:bold"), std::string::npos) << x0;
  EXPECT_NE(x0.find("font-style:italic"), std::string::npos) << x0;
  EXPECT_NE(x0.find("text-align:center"), std::string::npos) << x0;
}

// Rows, columns and strings from the file held to the format and the record.
TEST(XLSBReader, HostileRowsColumnsAndStringsAreBounded)
{
  TBook book;
  // The first string has no row yet and the second follows a row number out of range, so both are
  // dropped instead of landing in some other row. Row 2 is valid: its cell at column 2^31 is
  // dropped, and the one at column 1 keeps the single character its record holds.
  book.Sheets = {Cell(6, 0, WStr(u"before any row")) + RowHdr(0x80000000u) + Cell(6, 0, WStr(u"row 2^31")) +
                 RowHdr(2) + Cell(6, 0x80000000u, WStr(u"column 2^31")) + Cell(6, 1, D(0x80000000u) + W(u'z')) +
                 Range(148, 0, 0xFFFFFFFF, 0, 0xFFFFFFFF) + Range(176, 0, 0xFFFFFFFF, 0, 0xFFFFFFFF)};
  auto doc = Load(book);
  TExcelSheet& sheet = *doc->Sheets[0];
  // Rows 0 to 2 make three; neither the dimension nor the merge, both ending at 0xFFFFFFFF, may
  // add more.
  EXPECT_EQ(sheet.RowCount, 3);
  EXPECT_EQ(CellAt(*doc, 2, 1).Text, u"z");
  EXPECT_EQ(sheet.FindCell(0, 0), nullptr);
  EXPECT_EQ(sheet.Dimension[3], kExcelMaxCols - 1);
  const std::string text = qvx::StringToUtf8(doc->GetText({}));
  // Both the dropped row's text and the dropped column's text contain "2^31", so one search covers
  // the two.
  EXPECT_EQ(text.find("2^31"), std::string::npos);
  EXPECT_EQ(text.find("before"), std::string::npos);
}

}  // namespace
