// The XLS importer: records into sheet grids, cell values through number
// formats, shared strings with rich runs, sheets, page setup, merged cells,
// encryption, and the bounds that hostile counts meet.
#include <gtest/gtest.h>

#include "Common/xUnicode.h"
#include "import/sheets/htExcelDocument.h"
#include "support/XLSTestWorkbook.h"

namespace {

using namespace html;
using namespace xlstest;

// Styles: fonts 0..3 and 5, XF 0 general, XF 1 format 14, XF 2 format 10.
Bytes Globals(const Bytes& extra = "")
{
  // Cells name an XF by its position, so the order general, date, percent fixes the indexes 0, 1
  // and 2 used throughout these tests. The extra records go last and leave those positions alone.
  TXF general, date, percent;
  date.NumFmt = 14;
  percent.NumFmt = 10;
  return BaseStyles() + Font(240, 700, 0, "Arial") + XF(general) + XF(date) + XF(percent) + extra;
}

// The password is set before the load because decryption happens while the bytes are read.
std::unique_ptr<TExcelDocument> Open(const Bytes& bytes, const std::u16string& password = u"")
{
  auto doc = std::make_unique<TExcelDocument>();
  doc->Password = password;
  doc->LoadFromBytes(bytes);
  return doc;
}

// Builds a workbook with the single sheet "Data" in a compound file. Tests that need shared
// strings pass their own globals, since those records belong before the sheets.
std::unique_ptr<TExcelDocument> OpenSheet(const Bytes& cells, const Bytes& globals = Globals())
{
  return Open(Compound(Stream(globals, {{"Data", cells}})));
}

// Throws for an absent cell, so a check on empty text also proves that the cell exists.
const TExcelCell& CellAt(TExcelDocument& doc, int row, int col, int sheet = 0)
{
  TExcelCell* cell = doc.Sheets.at(static_cast<std::size_t>(sheet))->FindCell(row, col);
  if (!cell) throw std::out_of_range("no such cell");
  return *cell;
}

std::string Utf8(const qvx::String& s)
{
  return qvx::StringToUtf8(s);
}

TEST(XLSReader, RKNumbersDecodeBothForms)
{
  // The flag for hundredths turns the stored 100.0 into 1.0.
  EXPECT_EQ(DecodeRK(RKFloat(100.0, true)), 1.0);
  EXPECT_EQ(DecodeRK(RKInt(-7)), -7.0);
  // Bit 0 is the same flag on the integer form: -7 / 100 = -0.07. The sign has to survive the
  // shift that removes the two flag bits.
  EXPECT_EQ(DecodeRK(RKInt(-7) | 1), -0.07);
  EXPECT_EQ(DecodeRK(RKFloat(1.5, false)), 1.5);
}

TEST(XLSReader, CellValuesShowThroughTheirFormats)
{
  // The third argument of RK, Number and Label is the XF index. The same 0.5 is stored once as a
  // double and once as an RK number, and both have to show as 50.00% through XF 2.
  auto doc = OpenSheet(RK(0, 0, 0, RKFloat(100.0, true)) + RK(0, 1, 0, RKInt(-7)) + RK(1, 0, 1, RKInt(45000)) +
                       Number(1, 1, 2, 0.5) + RK(1, 2, 2, RKFloat(0.5, false)) + Number(2, 0, 0, 3.25) +
                       Label(2, 1, 0, "caf\xE9"));
  const struct {
    int Row, Col;
    const char16_t* Text;
    std::uint8_t Kind;
  } cases[] = {{0, 0, u"1", ckNumber},       {0, 1, u"-7", ckNumber},     {1, 0, u"2023-03-15", ckDate},
               {1, 1, u"50.00%", ckNumber},  {1, 2, u"50.00%", ckNumber}, {2, 0, u"3.25", ckNumber},
               {2, 1, u"caf\u00E9", ckString}};
  for (const auto& c : cases) {
    const TExcelCell& cell = CellAt(*doc, c.Row, c.Col);
    EXPECT_EQ(cell.Text, c.Text) << c.Row << "," << c.Col;
    EXPECT_EQ(cell.Kind, c.Kind) << c.Row << "," << c.Col;
  }
  // Formatting changes the text alone: the value stays the date serial 45000 behind 2023-03-15.
  EXPECT_EQ(CellAt(*doc, 1, 0).Value, 45000);
  EXPECT_EQ(CellAt(*doc, 1, 1).FormatText, u"0.00%");
}

TEST(XLSReader, BooleansAndErrorsShowTheirWords)
{
  // The last argument says whether the byte before it is an error code or a boolean, so 0x07 with
  // 1 is #DIV/0! and 1 with 0 is TRUE. 0x55 is no known error code and leaves the text empty.
  auto doc = OpenSheet(BoolErr(0, 0, 0x07, 1) + BoolErr(0, 1, 1, 0) + BoolErr(0, 2, 0, 0) + BoolErr(0, 3, 0x2A, 1) +
                       BoolErr(0, 4, 0x55, 1));
  const char16_t* expected[] = {u"#DIV/0!", u"TRUE", u"FALSE", u"#N/A", u""};
  for (int c = 0; c < 5; ++c) EXPECT_EQ(CellAt(*doc, 0, c).Text, expected[c]) << c;
}

TEST(XLSReader, FormulaBooleansAndErrorsShowTheirWords)
{
  // A formula keeps its cached result in eight bytes, which hold either a double or a tagged
  // value: tag 1 is a boolean and tag 2 an error code. The last formula holds a plain double and
  // becomes a date through XF 1.
  auto doc = OpenSheet(Formula(0, 0, 0, FormulaResult(1, 1)) + Formula(0, 1, 0, FormulaResult(1, 0)) +
                       Formula(0, 2, 0, FormulaResult(2, 0x07)) + Formula(0, 3, 0, FormulaResult(2, 0x2A)) +
                       Formula(0, 4, 1, F64(45000)));
  const struct {
    const char16_t* Text;
    std::uint8_t Kind;
  } expected[] = {{u"TRUE", ckBoolean}, {u"FALSE", ckBoolean}, {u"#DIV/0!", ckError}, {u"#N/A", ckError},
                  {u"2023-03-15", ckDate}};
  for (int c = 0; c < 5; ++c) {
    EXPECT_EQ(CellAt(*doc, 0, c).Text, expected[c].Text) << c;
    EXPECT_EQ(CellAt(*doc, 0, c).Kind, expected[c].Kind) << c;
  }
}

TEST(XLSReader, RichSharedStringsBecomeSpans)
{
  // "Total: " is seven characters long, so a run starting at character 7 wraps just the "5".
  const Bytes sst = SST(2, SSTString("Total: 5", {{7, 1}}) + SSTString("a<b"));
  // The last index, 9, is past the two strings in the table; its cell has to exist with empty
  // text.
  auto doc = OpenSheet(LabelSST(0, 0, 0, 0) + LabelSST(0, 1, 0, 1) + LabelSST(0, 2, 0, 9), Globals(sst));
  EXPECT_EQ(CellAt(*doc, 0, 0).Text, u"Total: <span style=\"font-weight:bold;\">5</span>");
  EXPECT_TRUE(CellAt(*doc, 0, 0).IsHTML);
  // Text without runs stays raw while IsHTML is false, and GetHTML escapes it on output. Escaping
  // it at load time too would show "&lt;" to the reader.
  EXPECT_EQ(CellAt(*doc, 0, 1).Text, u"a<b");
  EXPECT_FALSE(CellAt(*doc, 0, 1).IsHTML);
  EXPECT_EQ(CellAt(*doc, 0, 2).Text, u"");
  EXPECT_NE(Utf8(doc->GetHTML()).find(">a&lt;b</td>"), std::string::npos);
}

TEST(XLSReader, SharedStringsContinueInContinueRecords)
{
  // "abcdef" split after "abc": the CONTINUE restates the width (16-bit).
  const Bytes first = Rec(0x00FC, D(1) + D(1) + W(6) + Bytes(1, '\0') + "abc");
  // The string declares six characters and three are in the first record, so three are still due
  // here. The leading byte is the new width flag, not text, and the euro sign does not fit the
  // one-byte form, so keeping the old width would garble the rest.
  const Bytes rest = Rec(0x003C, Bytes(1, '\x01') + W(u'd') + W(u'e') + W(u'\u20AC'));
  auto doc = OpenSheet(LabelSST(0, 0, 0, 0), Globals(first + rest));
  EXPECT_EQ(CellAt(*doc, 0, 0).Text, u"abcde\u20AC");
}

TEST(XLSReader, PageSetupWritesASectionBeforeTheTable)
{
  // Paper 9 (A4) with the portrait bit; a second sheet without valid settings.
  const Bytes setup = Rec(0x00A1, W(9) + W(100) + W(1) + W(1) + W(1) + W(0x0002) + Bytes(18, '\0'));
  // Just the flags word differs from the first sheet: bit 0x0004 marks the paper fields as not
  // valid, so the same paper number 9 must be ignored.
  const Bytes noSettings = Rec(0x00A1, W(9) + W(100) + W(1) + W(1) + W(1) + W(0x0004) + Bytes(18, '\0'));
  auto doc = Open(Compound(Stream(Globals(), {{"One", setup + RK(0, 0, 0, RKInt(1))},
                                              {"Two", noSettings + RK(0, 0, 0, RKInt(2))}})));
  const std::string html = Utf8(doc->GetHTML());
  const std::size_t section = html.find("<doc-section size=\"A4 portrait\"/>");
  ASSERT_NE(section, std::string::npos);
  EXPECT_LT(section, html.find("<table"));
  // "<doc-section" is 12 characters, so this search starts just behind the first tag's name and
  // would find a second section.
  EXPECT_EQ(html.find("doc-section", section + 12), std::string::npos);
}

TEST(XLSReader, SheetsTakeTheNamesOfTheirBoundSheets)
{
  // The empty middle worksheet makes no sheet; the next one fills its object.
  auto doc = Open(Compound(Stream(Globals(), {{"First", RK(0, 0, 0, RKInt(1))},
                                              {"Empty", ""},
                                              {"Last", RK(0, 0, 0, RKInt(3))}})));
  // The checks below index Sheets[1], so a wrong count has to stop the test here.
  ASSERT_EQ(doc->GetPartCount(), 2);
  EXPECT_EQ(doc->Sheets[0]->Name, u"First");
  EXPECT_EQ(doc->Sheets[1]->Name, u"Last");
  EXPECT_EQ(CellAt(*doc, 0, 0, 1).Text, u"3");
  // The index counts the sheets that were kept, so the third bound sheet gets 1 and not 2.
  EXPECT_EQ(doc->Sheets[1]->Index, 1);
}

TEST(XLSReader, MergedCellsSpanAndCover)
{
  // One range: rows 0 to 0, columns 0 to 2. Column 1 has no record and column 2 holds a number;
  // both end up covered.
  const Bytes merge = Rec(0x00E5, W(1) + W(0) + W(0) + W(0) + W(2));
  auto doc = OpenSheet(Label(0, 0, 0, "Title") + RK(0, 2, 0, RKInt(1)) + RK(1, 0, 0, RKInt(2)) + merge);
  EXPECT_EQ(CellAt(*doc, 0, 0).ColSpan, 3);
  EXPECT_TRUE(CellAt(*doc, 0, 1).Covered);
  EXPECT_TRUE(CellAt(*doc, 0, 2).Covered);
  // The row closes straight after the title, which shows that the covered cells are not written.
  EXPECT_NE(Utf8(doc->GetHTML()).find("colspan=\"3\">Title</td></tr>"), std::string::npos);
}

TEST(XLSReader, ColumnsTakeDefaultAndColInfoWidths)
{
  // Columns 1 to 2, width 2560 in 1/256 of a character: 10 characters at 7 pixels make 70.
  const Bytes colInfo = Rec(0x007D, W(1) + W(2) + W(2560) + W(0) + W(0) + W(0));
  const Bytes hidden = Rec(0x007D, W(3) + W(3) + W(2560) + W(0) + W(1) + W(0));
  // The default width of 10 characters comes out as 80 pixels, so the two sources can be told
  // apart in the checks. The cell at column 4 makes the grid five columns wide.
  auto doc = OpenSheet(Rec(0x0055, W(10)) + colInfo + hidden + RK(0, 0, 0, RKInt(1)) + RK(0, 4, 0, RKInt(5)));
  const TExcelSheet& sheet = *doc->Sheets[0];
  ASSERT_EQ(sheet.Cols.size(), 5u);
  EXPECT_EQ(sheet.Cols[0].Width, 80);
  EXPECT_EQ(sheet.Cols[1].Width, 70);
  EXPECT_EQ(sheet.Cols[2].Width, 70);
  EXPECT_TRUE(sheet.Cols[3].Hidden);
}

TEST(XLSReader, FormulaResultsShowNumbersAndStrings)
{
  const Bytes numeric = Rec(0x0006, W(0) + W(0) + W(2) + F64(0.25) + W(0) + D(0) + W(0));
  // Two 0xFF bytes at the end of the result mark it as no double, and the zero first byte says
  // that a string follows in a record of its own.
  const Bytes stringResult =
      Rec(0x0006, W(0) + W(1) + W(0) + Bytes{0, 0, 0, 0, 0, 0, '\xFF', '\xFF'} + W(0) + D(0) + W(0));
  // This record names no row or column. It belongs to the formula read just before it, so the
  // order of the two matters.
  const Bytes string = Rec(0x0207, W(5) + Bytes(1, '\0') + "hello");
  auto doc = OpenSheet(numeric + stringResult + string);
  EXPECT_EQ(CellAt(*doc, 0, 0).Text, u"25.00%");
  EXPECT_EQ(CellAt(*doc, 0, 1).Text, u"hello");
}

TEST(XLSReader, BareStreamsAndBookStreamsOpen)
{
  // BIFF5 labels: 8-bit characters in the CODEPAGE's code page (1251 here).
  const Bytes label = Rec(0x0204, W(0) + W(0) + W(0) + W(5) + "bare\xC0");
  // The code page 1251 maps the byte 0xC0 to U+0410.
  const Bytes stream = Stream(Globals(), {{"S", label}}, 1251);
  // The same stream has to open both bare and inside a compound file under the name "Book".
  EXPECT_EQ(CellAt(*Open(stream), 0, 0).Text, u"bare\u0410");
  EXPECT_EQ(CellAt(*Open(Compound(stream, u"Book")), 0, 0).Text, u"bare\u0410");
  EXPECT_FALSE(Open(Compound(stream, u"Book"))->IsBIFF8);
  try {
    Open("PK\x03\x04 not a workbook");
    // Without this line a load that raises nothing would pass the test.
    FAIL() << "no raise";
  } catch (const EHtOfficeException& e) {
    EXPECT_STREQ(e.what(), "Excel file is corrupted");
  }
}

TEST(XLSReader, DefaultPasswordOpensAndAUserPasswordIsRefused)
{
  // Long enough to cross several 1,024-byte blocks.
  Bytes cells;
  for (int r = 0; r < 300; ++r) cells += Label(r, 0, 0, "row " + std::to_string(r));
  const Bytes sst = SST(1, SSTString("secret text"));
  // The cell in row 300 takes its text from the shared strings in the globals, so both the globals
  // and the sheet have to decrypt.
  const Bytes plain = Stream(Globals(sst), {{"Locked", cells + LabelSST(300, 0, 0, 0)}});

  // Excel encrypts with this fixed password when the user gives none, so the file has to open
  // although Open passes an empty one.
  auto doc = Open(Compound(Encrypt(plain, u"VelvetSweatshop")));
  EXPECT_TRUE(doc->Encrypted);
  EXPECT_EQ(doc->Sheets[0]->Name, u"Locked");
  // Row 299 lies many blocks into the stream, so it reads correctly just when the decryption stays
  // in step across the block borders.
  EXPECT_EQ(CellAt(*doc, 299, 0).Text, u"row 299");
  EXPECT_EQ(CellAt(*doc, 300, 0).Text, u"secret text");

  const Bytes locked = Compound(Encrypt(plain, u"user"));
  try {
    Open(locked);
    FAIL() << "no raise";
  } catch (const EHtOfficeFileEncrypted& e) {
    EXPECT_STREQ(e.what(), "File is password protected");
  }
  EXPECT_EQ(CellAt(*Open(locked, u"user"), 299, 0).Text, u"row 299");

  // Method word 0 is the older XOR scheme. It has to be reported as encrypted, not as corrupted.
  const Bytes xorPass = BOF(5) + Rec(0x002F, W(0) + W(0x1234) + W(0x5678)) + Eof();
  EXPECT_THROW(Open(Compound(xorPass)), EHtOfficeFileEncrypted);
}

// Counts and ranges a file can make hostile, each held to what the records hold.
TEST(XLSReader, HostileCountsAreBounded)
{
  // An SST claiming 2^32-1 strings holds two.
  auto sst = OpenSheet(LabelSST(0, 0, 0, 1), Globals(SST(0xFFFFFFFF, SSTString("a") + SSTString("b"))));
  // The table ends where its data ends, whatever the count says.
  EXPECT_EQ(sst->SharedStrings.size(), 2u);
  EXPECT_EQ(CellAt(*sst, 0, 0).Text, u"b");

  // A string running past its record with no CONTINUE ends the table.
  const Bytes cut = Rec(0x00FC, D(3) + D(3) + SSTString("ok") + W(50) + Bytes(1, '\0') + "short");
  // The second string declares 50 characters and holds five. The partial text is dropped and "ok"
  // before it is kept.
  EXPECT_EQ(OpenSheet("", Globals(cut))->SharedStrings.size(), 1u);

  // A merge over the whole format is clipped to the cells that exist.
  const Bytes huge = Rec(0x00E5, W(1) + W(0) + W(65535) + W(0) + W(255));
  // Cells at (0, 0) and (2, 1) make a grid of three rows and two columns, and the merge of 65536
  // by 256 is cut to it without adding columns.
  auto merged = OpenSheet(RK(0, 0, 0, RKInt(1)) + RK(2, 1, 0, RKInt(2)) + huge);
  EXPECT_EQ(CellAt(*merged, 0, 0).RowSpan, 3);
  EXPECT_EQ(CellAt(*merged, 0, 0).ColSpan, 2);
  EXPECT_EQ(merged->Sheets[0]->Cols.size(), 2u);

  // Counts of MULRK, MULBLANK, PALETTE and MERGEDCELLS beyond their records.
  const Bytes shortRecords = Rec(0x00BD, W(0) + W(0) + W(0) + D(RKInt(4)) + W(0)) + Rec(0x00BE, W(0) + W(3)) +
                             Rec(0x0092, W(56) + D(0x00FF0000)) + Rec(0x00E5, W(9000));
  auto shortDoc = OpenSheet(shortRecords);
  EXPECT_EQ(CellAt(*shortDoc, 0, 0).Text, u"4");
  // The palette claims 56 colours, but its four bytes of data hold one.
  EXPECT_EQ(shortDoc->Palette.size(), 1u);
}

}  // namespace
