// The CSV importer: the delimiter, the cells of a row, tables of 1,000 rows,
// and a file of several megabytes parsed across refills of its window as
// python3's csv module parses it.
#include <gtest/gtest.h>

#include <fstream>

#include "Common/xUnicode.h"
#include "html/image/htImage.h"
#include "import/htCSVDocument.h"
#include "support/Linearity.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"

namespace html {
namespace {

// Collects the rows instead of writing them: cells joined by U+001F, rows
// ended by U+001E.
class TRowCollector : public TCSVDocument {
public:
  void BeginRow() override {}
  void AddCell(StringView Cell) override
  {
    // The separator goes before each cell but the first of a row. A flag is needed because an
    // empty first cell leaves no trace in Rows: ";;x" has to give two separators and then x.
    if (!FFirst) Rows += u'\x1F';
    Rows.append(Cell);
    FFirst = false;
  }
  void EndRow() override
  {
    Rows += u'\x1E';
    FFirst = true;
  }
  String Rows;

private:
  bool FFirst = true;
};

class CSVDocuments : public ::testing::Test {
protected:
  static void SetUpTestSuite() { InitImageUnits(); }
};

String RowsOf(const RawByteString& csv)
{
  qvx::TMemoryStream stream(csv);
  TRowCollector doc;
  doc.LoadFromStream(stream);
  // The returned HTML is dropped; the rows arrive through the overridden calls.
  doc.GetHTML();
  return doc.Rows;
}

TEST_F(CSVDocuments, TheDelimiterIsTheMoreFrequentOneOutsideQuotes)
{
  // Quoted delimiters don't count, and a tie, two of each in the second case, goes to the comma.
  // The first line that has a delimiter decides: "a,b" wins although three semicolons follow on
  // the next line. An empty file gets the comma.
  const struct {
    RawByteString Csv;
    char16_t Delimiter;
  } cases[] = {
      {"a;\"b,c\";d\n", u';'},
      {"a,b;c,d;e\n", u','},
      {"no delimiter here\nx;y\n", u';'},
      {"a,b\nc;d;e;f\n", u','},
      {"", u','},
  };
  for (const auto& c : cases) {
    qvx::TMemoryStream stream(c.Csv);
    TCSVDocument doc;
    doc.LoadFromStream(stream);
    EXPECT_EQ(doc.Delimiter, c.Delimiter) << c.Csv;
  }
}

TEST_F(CSVDocuments, RowsSplitIntoTheirCells)
{
  // Some rules are particular to this parser: a delimiter at the end of a row adds no empty cell,
  // blank lines give no row, text after a closing quote starts a new cell, and an open quote ends
  // with its line. The expected literals are split after the separator because a hex escape would
  // otherwise swallow a following letter such as b.
  const struct {
    RawByteString Csv;
    String Rows;
  } cases[] = {
      {"\"x \"\"y\"\" z\",2\n", u"x \"y\" z\x1F" u"2\x1E"},
      {";;x", u"\x1F\x1Fx\x1E"},
      {"x;", u"x\x1E"},
      {"a,b\r\n\r\nc,d\n", u"a\x1F" u"b\x1E" u"c\x1F" u"d\x1E"},
      {"\"ab\"cd,e", u"ab\x1F" u"cd\x1F" u"e\x1E"},
      {"\"open\nnext,row", u"open\x1E" u"next\x1F" u"row\x1E"},
      {"a\tb, c ", u"a\tb\x1F c \x1E"},
  };
  for (const auto& c : cases) EXPECT_EQ(RowsOf(c.Csv), c.Rows) << c.Csv;
}

TEST_F(CSVDocuments, RowsAreWrittenInTablesOfAThousand)
{
  RawByteString csv;
  // The second cell is a bare "<", which has to come out escaped.
  for (int i = 0; i < 2500; ++i) csv += "r" + std::to_string(i) + ",<\n";
  qvx::TMemoryStream stream(csv);
  TCSVDocument doc;
  doc.LoadFromStream(stream);
  const String html = doc.GetHTML();
  std::vector<int> tables;
  for (std::size_t p = html.find(u"<table class=\"csv\">"); p != String::npos; p = html.find(u"<table", p + 1)) {
    const std::size_t end = html.find(u"</table>", p);
    int rows = 0;
    // Counts only the rows before this table's end. When no further row is found, npos is not
    // below end and the loop stops.
    for (std::size_t r = html.find(u"<tr>", p); r < end; r = html.find(u"<tr>", r + 1)) ++rows;
    tables.push_back(rows);
  }
  EXPECT_EQ(tables, (std::vector<int>{1000, 1000, 500}));
  EXPECT_NE(html.find(u"<tr><td>r0</td><td>&lt;</td></tr>"), String::npos);
  EXPECT_TRUE(html.starts_with(u"<style>.csv {border-collapse:collapse}")) << "the tables' own style";
  EXPECT_FALSE(doc.Shortened);
}

TEST_F(CSVDocuments, AnEmptyFileGivesAnEmptyBlockAndRowsPastTheLimitAreLeftOut)
{
  qvx::TMemoryStream empty("");
  TCSVDocument doc;
  doc.LoadFromStream(empty);
  // Even with no rows the style and the surrounding block are written.
  EXPECT_TRUE(doc.GetHTML().ends_with(u"</style><div class=\"part docbody\"></div>"));

  RawByteString csv;
  // Three rows over the limit, so the page must be marked as shortened and end with the notice.
  for (int i = 0; i < TCSVDocument::kRowLimit + 3; ++i) csv += "1\n";
  qvx::TMemoryStream stream(csv);
  TCSVDocument many;
  many.LoadFromStream(stream);
  const String html = many.GetHTML();
  EXPECT_TRUE(many.Shortened);
  EXPECT_TRUE(html.ends_with(u"</table><p>\u2026 (shortened: the attachment is too large to preview whole)</p></div>"));
}

TEST_F(CSVDocuments, HostileFilesAreParsedInLinearTime)
{
  // Inputs that tempt a parser into rescanning: nothing but quotes, a single endless cell, nothing
  // but empty cells, and rows with doubled quotes.
  const std::function<RawByteString(std::size_t)> files[] = {
      [](std::size_t n) { return RawByteString(n, '"'); },
      [](std::size_t n) { return RawByteString(n, 'x'); },
      [](std::size_t n) { return RawByteString(n, ';'); },
      [](std::size_t n) {
        RawByteString csv;
        while (csv.size() < n) csv += "\"a\"\"b\",c\n";
        return csv;
      },
  };
  // Time is compared as the input grows from a base size of 20000; on failure a 12-byte sample of
  // the input is printed to tell the cases apart.
  for (const auto& file : files) {
    EXPECT_TRUE(qvx::testing::GrowsLinearly(
        [&file](int size) {
          qvx::TMemoryStream stream(file(static_cast<std::size_t>(size)));
          TCSVDocument doc;
          doc.LoadFromStream(stream);
          doc.GetHTML();
        },
        20000))
        << file(12);
  }
}

TEST_F(CSVDocuments, AFileOfSeveralMegabytesYieldsEveryRowOnceInOrder)
{
  QVX_NEED_TOOL(qvx::testing::HaveTool("/usr/bin/python3"), "python3");
  // Rows of quoted cells with delimiters, doubled quotes and non-ASCII text,
  // none with a quoted line break (those end a row here, not in python).
  RawByteString csv;
  // About 8 MiB. The filler of 0 to 96 letters and the mixed line ends vary the row length, so the
  // edges of the parser's window fall at many different places: inside quotes, in multi-byte
  // characters, between CR and LF.
  for (int i = 0; csv.size() < (8u << 20); ++i) {
    csv += std::to_string(i) + ",\"quoted, with \"\"quotes\"\" " + std::to_string(i * 7) + "\",caf\xC3\xA9 \xE2\x82\xAC" +
           std::string(i % 97, 'x') + ",\"\"," + std::to_string(i % 13) + (i % 3 ? "\r\n" : "\n");
  }
  const qvx::testing::TempFolder dir;
  const std::string path = qvx::StringToUtf8(dir / u"big.csv");
  // The temporary stream closes here, which flushes the file before python reads it.
  std::ofstream(path, std::ios::binary) << csv;
  // Python joins cells and rows with the same U+001F and U+001E as TRowCollector, so the two
  // outputs can be compared whole. The empty newline argument leaves the line ends to the csv
  // module.
  const auto python = qvx::testing::RunTool(
      "/usr/bin/python3 -c 'import csv,sys\n"
      "out=sys.stdout.buffer\n"
      "for row in csv.reader(open(sys.argv[1], encoding=\"utf-8\", newline=\"\")):\n"
      "    out.write(\"\\x1f\".join(row).encode() + b\"\\x1e\")' " +
      qvx::testing::Quoted(path));
  ASSERT_EQ(python.ExitCode, 0);
  const String rows = RowsOf(csv);
  // Compared as a plain condition so that a mismatch doesn't print megabytes of text.
  EXPECT_TRUE(qvx::StringToUtf8(rows) == python.Output) << "rows differ; ours " << rows.size() << " units";
}

}  // namespace
}  // namespace html
