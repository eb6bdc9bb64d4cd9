/*
 * Follows a CSV file from raw bytes to typed columns. FileCodePage chooses the code page,
 * TCSVTextReader turns bytes into lines and joins those broken inside quotes, SplitCSVLine cuts a
 * line into fields, AnalizeValues judges their types, and LoadColumns does the whole for one file.
 * The tests of LoadColumns call AutoDetectDelimiters first, because the columns are cut with the
 * job's current delimiter. The last tests save and load the columns and check the written forms of
 * the delimiter and the quote.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "support/CSVFiles.h"
#include "Common/xXMLIni.h"
#include "Common/xDateTime.h"
#include "Converter/CSV/CSVProp.h"
#include "support/Linearity.h"

using namespace qvx;
using namespace qvx::testing;

namespace {

// Starts from an empty list, so a result holds only the fields of this line.
std::vector<String> Split(StringView Line, char16_t Quote, char16_t Delimiter)
{
  std::vector<String> fields;
  SplitCSVLine(Line, Quote, Delimiter, fields);
  return fields;
}

// A job over one file, as the preview pane sets it up.
struct CSVJob {
  explicit CSVJob(const String& File)
  {
    // These are set before the file is added, so the job is complete when detection or column
    // loading starts.
    Props.FirstRowIsHeader = true;
    Props.SetPreview(true);
    Props.List().Add(File);
  }
  TCSVProperties Props;
};

}  // namespace

TEST(CSVDetection, DelimiterAndQuoteFromTheFirstLine)
{
  TempFolder folder;
  // Only the first line counts. "a,b;c|d" has each candidate once and gives the comma, but a tab
  // wins over a comma in "x\ty,z". Without a candidate, as in "abc def", the result is a tab, and
  // without a quote it is the double quote.
  struct Case {
    std::string_view FirstLine;
    char16_t Comma, Quote;
  } const cases[] = {
      {"a;'b,c';d\n1;2;3\n", u';', u'\''},
      {"a,b;c|d\n", u',', u'"'},
      {"abc def\n", u'\t', u'"'},
      {"\"a\"|\"b\"|c\n", u'|', u'"'},
      {"x\ty,z\n", u'\t', u'"'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.FirstLine));
    CSVJob job(WriteBytes(folder, u"d.csv", c.FirstLine));
    job.Props.AutoDetectDelimiters();
    EXPECT_EQ(job.Props.CommaChar(), c.Comma);
    EXPECT_EQ(job.Props.QuoteChar(), c.Quote);
  }
}

TEST(CSVDetection, UserGivenDelimiterAndQuoteStay)
{
  TempFolder folder;
  CSVJob job(WriteBytes(folder, u"d.csv", "a;'b,c';d\n"));
  // "#124" is the character code of "|". Detection would choose ";" and "'" for this file, but
  // characters given on the command line are kept.
  job.Props.SetCmdComma(u"#124");
  job.Props.SetCmdQuote(u"\"");
  job.Props.AutoDetectDelimiters();
  EXPECT_EQ(job.Props.CommaChar(), u'|');
  EXPECT_EQ(job.Props.QuoteChar(), u'"');
  EXPECT_EQ(job.Props.GetCmdComma(), u"#124");
}

TEST(CSVDetection, CodePages)
{
  TempFolder folder;
  // The length is given because the text contains NULs. "\0001" is a NUL followed by the digit 1,
  // as an octal escape ends after three digits.
  const std::string utf16("a\0;\0b\0\n\0001\0;\0002\0\n\0", 16);
  std::string cp1252;
  for (int i = 0; i < 20; ++i)
    cp1252 += "Le caf\xE9 de la rue;Une cr\xE8me br\xFBl\xE9" "e pour le d\xEEner;Il est d\xE9j\xE0 l\xE0 et il a \xE9t\xE9 l\xE0\n";
  const String utf16File = WriteBytes(folder, u"u16.csv", utf16);
  const String cp1252File = WriteBytes(folder, u"w.csv", cp1252);

  TCSVProperties props;
  // 1200 is UTF-16 with the low byte first, recognised here without a byte order mark.
  EXPECT_EQ(props.FileCodePage(utf16File), 1200);
  EXPECT_EQ(props.LastCodepage(), 1200);
  TCSVTextReader utf16Reader(utf16File, 1200);
  EXPECT_EQ(utf16Reader.ReadLine(), u"a;b");
  EXPECT_EQ(utf16Reader.ReadLine(), u"1;2");
  EXPECT_TRUE(utf16Reader.Eof());

  // The number itself is not fixed by the test. What counts is that reading with it gives the
  // right letters; it is printed if they are wrong.
  const int detected = props.FileCodePage(cp1252File);
  TCSVTextReader reader(cp1252File, detected);
  EXPECT_EQ(reader.ReadLine(),
            u"Le caf\u00E9 de la rue;Une cr\u00E8me br\u00FBl\u00E9e pour le d\u00EEner;Il est d\u00E9j\u00E0 "
            u"l\u00E0 et il a \u00E9t\u00E9 l\u00E0")
      << detected;

  props.CodePage = 1252;
  EXPECT_EQ(props.FileCodePage(utf16File), 1252) << "a code page set by the user is not detected";
  EXPECT_EQ(props.LastCodepage(), 1252);
}

TEST(CSVDetection, ByteOrderMarksWinOverTheCodePage)
{
  TempFolder folder;
  // The same text in UTF-8 and in both byte orders of UTF-16. The lengths are explicit because of
  // the NULs, and the mark itself must not show up in the line.
  struct Case {
    std::string_view Bytes;
  } const cases[] = {
      {std::string_view("\xEF\xBB\xBF\xC3\xA9;x\r\n", 9)},
      {std::string_view("\xFF\xFE\xE9\0;\0x\0\r\0\n\0", 12)},
      {std::string_view("\xFE\xFF\0\xE9\0;\0x\0\r\0\n", 12)},
  };
  for (const Case& c : cases) {
    TCSVTextReader reader(WriteBytes(folder, u"b.csv", c.Bytes), 1252);
    EXPECT_EQ(reader.ReadLine(), u"\u00E9;x");
    EXPECT_TRUE(reader.Eof());
  }
}

TEST(CSVSplit, TheRulesOnOneTable)
{
  // A quote counts only at the start of a field: "x'y'z" stays as it is. Inside quotes a doubled
  // quote gives one, text between the closing quote and the delimiter is dropped, and an unclosed
  // field runs to the end. Quote 0 turns quoting off. An empty line is one empty field, and a
  // trailing delimiter adds one more.
  struct Case {
    StringView Line;
    char16_t Quote, Delimiter;
    std::vector<String> Fields;
  } const cases[] = {
      {u"'it''s',b", u'\'', u',', {u"it's", u"b"}},
      {u"'a'xyz,b", u'\'', u',', {u"a", u"b"}},
      {u"", u'\'', u',', {u""}},
      {u"a,,b,", u'\'', u',', {u"a", u"", u"b", u""}},
      {u"x'y'z,q", u'\'', u',', {u"x'y'z", u"q"}},
      {u"'unclosed,still", u'\'', u',', {u"unclosed,still"}},
      {u"a;b", 0, u';', {u"a", u"b"}},
      {u"\"a\";\"b\"\"c\"", u'"', u';', {u"a", u"b\"c"}},
      {u"'a\r\nb',c", u'\'', u',', {u"a\r\nb", u"c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.Line));
    EXPECT_EQ(Split(c.Line, c.Quote, c.Delimiter), c.Fields);
  }
  std::vector<String> kept{u"kept"};
  SplitCSVLine(u"a,b", u'"', 0, kept);
  EXPECT_EQ(kept, std::vector<String>{u"kept"}) << "no delimiter leaves the list";
}

// Python's csv module serves as the reference. Both sides join fields with 1F and end rows with
// 1E, characters that the sample does not contain, so equal strings mean equal fields and rows.
TEST(CSVSplit, WellFormedLinesMatchPythonsCsvModule)
{
  TempFolder folder;
  const std::string lines =
      "a,b,c\n"
      "\"quoted, comma\",plain,\"\"\n"
      "\"doubled \"\"quote\"\"\",x\n"
      ",,\n"
      "one\n"
      "\"\xC3\xA9t\xC3\xA9\",\"a b\"\n"
      "1.5,-2,\"3,4\"\n";
  const String file = WriteBytes(folder, u"w.csv", lines);
  // The script stands in single quotes for the shell, so its line breaks and double quotes reach
  // Python unchanged. newline="" keeps Python from translating line breaks itself.
  const std::string command = "python3 -c 'import csv,sys\n"
                              "for r in csv.reader(open(sys.argv[1], newline=\"\", encoding=\"utf-8\")):\n"
                              "  sys.stdout.write(\"\\x1f\".join(r) + \"\\x1e\")' " +
                              StringToUtf8(file);
  // The deleter is pclose, because a stream from popen must not be closed with fclose.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  ASSERT_TRUE(pipe);
  std::string expected;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) expected.append(buffer, n);
  ASSERT_FALSE(expected.empty()) << "python3 gave nothing";

  TCSVTextReader reader(file, 65001);
  std::string ours;
  // Reading by physical lines is enough here, as no sample field contains a line break.
  while (!reader.Eof()) {
    const std::vector<String> fields = Split(reader.ReadLine(), u'"', u',');
    for (size_t i = 0; i < fields.size(); ++i) ours += (i ? "\x1f" : "") + StringToUtf8(fields[i]);
    ours += "\x1e";
  }
  EXPECT_EQ(ours, expected);
}

TEST(CSVLines, AQuotedLineBreakJoinsWithCrLf)
{
  TempFolder folder;
  // The file has a bare line feed inside the quotes, but the joined text gets CR LF whatever the
  // file used.
  TCSVTextReader reader(WriteBytes(folder, u"j.csv", "a,\"x\ny\",c\nnext\n"), 65001);
  int lines = 0;
  EXPECT_EQ(reader.ReadLogicalLine(u'"', u',', 0, lines), u"a,\"x\r\ny\",c");
  // The count is of physical lines read for this row, so the quoted break makes it two.
  EXPECT_EQ(lines, 2);
  EXPECT_EQ(reader.ReadLogicalLine(u'"', u',', 0, lines), u"next");
  EXPECT_EQ(lines, 1);
}

// A NUL as the second byte looks like the first character of UTF-16 text with the low byte first.
// The detection must not fall for it, and the reader must drop the NULs that end the fields.
TEST(CSVDetection, NulEndedEightBitFieldsReadAsEightBitText)
{
  TempFolder folder;
  std::string bytes;
  // The first field's NUL is the file's second byte.
  const std::string_view line("7\0\tLe caf\xE9 de la rue!\0\tUne cr\xE8me br\xFBl\xE9" "e pour le d\xEEner\0\n", 55);
  for (int i = 0; i < 20; ++i) bytes += line;
  const String file = WriteBytes(folder, u"nul.csv", bytes);
  TCSVProperties props;
  const int codePage = props.FileCodePage(file);
  EXPECT_NE(codePage, 1200);
  EXPECT_NE(codePage, 1201);
  TCSVTextReader reader(file, codePage);
  EXPECT_EQ(reader.ReadLine(), u"7\tLe caf\u00E9 de la rue!\tUne cr\u00E8me br\u00FBl\u00E9e pour le d\u00EEner")
      << codePage;
}

TEST(CSVLines, AQuoteInsideAnUnquotedFieldLeavesTheNextLineItsOwnRow)
{
  TempFolder folder;
  // The inch mark stands inside an unquoted field and opens nothing; otherwise the valve row would
  // be swallowed by the first one.
  TCSVTextReader reader(WriteBytes(folder, u"q.csv", "12\" pipe,4\nvalve,5\n\"a\"\"b\",\"x\ny\"\nend\n"), 65001);
  int lines = 0;
  EXPECT_EQ(reader.ReadLogicalLine(u'"', u',', 0, lines), u"12\" pipe,4");
  EXPECT_EQ(lines, 1);
  EXPECT_EQ(reader.ReadLogicalLine(u'"', u',', 0, lines), u"valve,5");
  EXPECT_EQ(reader.ReadLogicalLine(u'"', u',', 0, lines), u"\"a\"\"b\",\"x\r\ny\"") << "a doubled quote stays in the field";
  EXPECT_EQ(lines, 2);
  EXPECT_EQ(reader.ReadLogicalLine(u'"', u',', 0, lines), u"end");

  // In "a"" the doubled quote is content and the field is still open. In "a"b" the second quote
  // has closed the field, and the third is plain text behind it.
  struct Case {
    const char16_t* Line;
    bool Open;
  } const cases[] = {
      {u"12\" pipe,4", false}, {u"a,\"x", true}, {u"a,\"x\"", false}, {u"\"a\"\"", true},
      {u"\"a\"b\"", false},   {u"", false},       {u"\"", true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsQuoteOpen(c.Line, u'"', u','), c.Open) << StringToUtf8(c.Line);
  // With quote 0 there is no quoting, so nothing can be open.
  EXPECT_FALSE(IsQuoteOpen(u"\"open", 0, u','));
}

TEST(CSVLines, AnUnmatchedQuoteStopsAtTheLineLimit)
{
  TempFolder folder;
  std::string text = "\"open\n";
  for (int i = 0; i < 5000; ++i) text += "line\n";
  TCSVTextReader reader(WriteBytes(folder, u"u.csv", text), 65001);
  int lines = 0;
  // The third argument limits the physical lines of one row. The quote never closes, so joining
  // stops after 1000 of the 5001 lines and the rest stays unread.
  reader.ReadLogicalLine(u'"', u',', 1000, lines);
  EXPECT_EQ(lines, 1000);
  EXPECT_FALSE(reader.Eof());
}

TEST(CSVLines, OverlongLinesAreCut)
{
  TempFolder folder;
  // Length counts the characters kept and Lines the physical lines used. In the second case the
  // first line has 16385 characters and each later one adds 16386 with its CR LF. That makes
  // 4178429 after 255 lines and 4194815 after 256, where joining ends.
  struct Case {
    std::string Text;
    char16_t Quote;
    std::size_t Length;
    int Lines;
  } const cases[] = {
      // One line of 3 MiB without a line break: the first MiB is kept, the rest read past.
      {std::string(3 << 20, 'x'), u'"', kCSVMaxLineBytes, 1},
      // An unmatched quote over 600 lines of 16 KiB: joining stops at the logical line's cap.
      {"\"" + [] {
         std::string lines;
         for (int i = 0; i < 600; ++i) lines += std::string(16 << 10, 'y') + "\n";
         return lines;
       }(),
       u'"', (1 + (16 << 10)) + 255 * ((16 << 10) + 2), 256},
  };
  for (const Case& c : cases) {
    TCSVTextReader reader(WriteBytes(folder, u"long.csv", c.Text), 65001);
    int lines = 0;
    EXPECT_EQ(reader.ReadLogicalLine(c.Quote, u',', 0, lines).size(), c.Length);
    EXPECT_EQ(lines, c.Lines);
  }
}

TEST(CSVLines, JoiningAnUnmatchedQuoteIsLinear)
{
  TempFolder folder;
  // One run joins n + 1 lines into a single row. A joiner that copied or scanned the collected
  // text again for each line would take quadratic time and fail the check.
  const auto work = [&](int n) {
    std::string text = "\"open\n";
    for (int i = 0; i < n; ++i) text += "a line of text\n";
    TCSVTextReader reader(WriteBytes(folder, u"lin.csv", text), 65001);
    int lines = 0;
    reader.ReadLogicalLine(u'"', u',', 0, lines);
    // With a line limit of 0 the whole file is joined: the opening line and n more. ASSERT_EQ
    // needs a function returning void, which this lambda is.
    ASSERT_EQ(lines, n + 1);
  };
  EXPECT_TRUE(GrowsLinearly(work, 2000));
}

// Text that would lose something as a number stays a string, such as the leading zero of "0123".
// Nine digits are still an integer and ten are not. "1,5" is a float, but a value with both
// separators is not, and 29 February is a date only in a leap year.
TEST(CSVTypes, ValuesOnOneTable)
{
  TCSVProperties props;
  struct Case {
    StringView Value;
    TCSVDataType Type;
  } const cases[] = {
      {u"12", cdtInteger},         {u"0123", cdtString},        {u"0.5", cdtString},
      {u"1234567890", cdtString},  {u"123456789", cdtInteger},  {u"1.5", cdtFloat},
      {u"1,5", cdtFloat},          {u"-7", cdtInteger},         {u"abc", cdtString},
      {u"1,234.5", cdtString},     {u"2024-02-29", cdtDatetime}, {u"2023-02-29", cdtString},
      {u"2024-01-05 10:30", cdtDatetime}, {u"0", cdtInteger},  {u"", cdtString},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.Value));
    std::vector<TCSVDataType> types{cdtString};
    int strings = 0;
    // Row 0 sets the type outright, so the initial cdtString does not hold it back. The counter
    // goes up by one for a column found to be text.
    props.AnalizeValues(0, {String(c.Value)}, types, strings);
    EXPECT_EQ(types[0], c.Type);
    EXPECT_EQ(strings, c.Type == cdtString ? 1 : 0);
  }
}

TEST(CSVTypes, DateMasksReadEachField)
{
  // Mask letters are strict in number: "yyyy" needs four digits and "dd" two, while a single "d"
  // takes one. "1/2/99" with "d/m/yy" is 1 February 1999, and the year 05 becomes 2005.
  struct TCase {
    const char16_t* Text;
    const char16_t* Mask;
    bool Read;
    TDateTime Expected;
  };
  const TCase cases[] = {
      {u"2024-03-01 13:45:07.123", u"yyyy-mm-dd hh:nn:ss.zzz", true, EncodeDateTime(2024, 3, 1, 13, 45, 7, 123)},
      {u"1/2/99 7:05", u"d/m/yy h:nn", true, EncodeDateTime(1999, 2, 1, 7, 5, 0, 0)},
      {u"01/02/05", u"dd/mm/yy", true, EncodeDate(2005, 2, 1)},
      {u"24-03-01", u"yyyy-mm-dd", false, 0},             // a four-digit year is exact
      {u"2024-03-1", u"yyyy-mm-dd", false, 0},            // so is a two-letter day
      {u"12:60:00", u"hh:nn:ss", false, 0},               // no such minute
      {u"2024-03-01x", u"yyyy-mm-dd", false, 0},          // text left over
      {u"13:45:07.12", u"hh:nn:ss.zzz", false, 0},        // three digits of milliseconds
  };
  for (const TCase& c : cases) {
    // Starts at a value that no row expects, so a reader that reports success without storing a
    // result is noticed.
    TDateTime value = -1;
    EXPECT_EQ(CSVMaskToDateTime(c.Text, c.Mask, value), c.Read) << StringToUtf8(c.Text);
    if (c.Read) {
      EXPECT_DOUBLE_EQ(value, c.Expected) << StringToUtf8(c.Text);
    }
  }
}

TEST(CSVTypes, LaterRowsRefine)
{
  TCSVProperties props;
  std::vector<TCSVDataType> types(4, cdtString);
  int strings = 0;
  props.AnalizeValues(0, {u"1", u"1", u"2024-01-01", u"x"}, types, strings);
  // The first column widens from integer to float. A number meeting a word, or a date meeting a
  // number, becomes text, and a text column stays text even when a number follows.
  props.AnalizeValues(1, {u"2.5", u"y", u"3", u"4"}, types, strings);
  EXPECT_EQ(types, (std::vector<TCSVDataType>{cdtFloat, cdtString, cdtString, cdtString}));
  // Each column is counted once, when it turns into text: one in the first row and two in the
  // second.
  EXPECT_EQ(strings, 3);
}

TEST(CSVColumns, LoadColumnsNamesWidthsAndTypes)
{
  TempFolder folder;
  CSVJob job(WriteBytes(folder, u"c.csv", "id;amount;name;when\n7;1,5;Anna;2024-03-01\n8;2;Bo;2024-03-02\n"));
  job.Props.AutoDetectDelimiters();
  job.Props.LoadColumns(job.Props.List().GetPath(0), false);
  TCSVColumns& columns = job.Props.Columns();
  // Four fields give five columns, because the fields of the file start at index 1.
  ASSERT_EQ(columns.Count(), 5);
  EXPECT_EQ(columns[1].Name, u"id");
  EXPECT_EQ(columns[4].Name, u"when");
  // The width comes from the longest text, here the header "amount" with its 6 letters.
  EXPECT_EQ(columns[2].Width, 6);
  // The header row is the first line of the type pass: every column reads as text.
  for (int i = 1; i < 5; ++i) EXPECT_EQ(columns[i].Datatype, cdtString) << i;

  // Skipping the first row keeps the header out of the type pass, so the data alone decides. "1,5"
  // and "2" together give a float.
  job.Props.FirstRowIsHeader = false;
  job.Props.SkipRows = 1;
  job.Props.LoadColumns(job.Props.List().GetPath(0), false);
  EXPECT_EQ(columns[1].Datatype, cdtInteger);
  EXPECT_EQ(columns[2].Datatype, cdtFloat);
  EXPECT_EQ(columns[3].Datatype, cdtString);
  EXPECT_EQ(columns[4].Datatype, cdtDatetime);
}

TEST(CSVColumns, InitByPosition)
{
  TCSVColumnProperties first, fourth;
  // The position counts from zero and the name from one.
  first.Init(0);
  fourth.Init(3);
  EXPECT_EQ(first.Name, u"Column 1");
  EXPECT_EQ(first.Datatype, cdtInteger);
  EXPECT_EQ(fourth.Name, u"Column 4");
  EXPECT_EQ(fourth.Datatype, cdtString);
  EXPECT_TRUE(fourth.Visible);
}

TEST(CSVColumns, AtMost2000AreMade)
{
  TempFolder folder;
  std::string line;
  // The line has 2600 names and a trailing comma, well above the limit.
  for (int i = 0; i < 2600; ++i) line += "f" + std::to_string(i) + ",";
  CSVJob job(WriteBytes(folder, u"wide.csv", line + "\n"));
  job.Props.AutoDetectDelimiters();
  job.Props.LoadColumns(job.Props.List().GetPath(0), false);
  EXPECT_EQ(job.Props.Columns().Count(), kMaxCSVColumns);
  // Field f0 is in column 1, so the last column, index 1999, holds f1998.
  EXPECT_EQ(job.Props.Columns()[kMaxCSVColumns - 1].Name, u"f1998");
}

TEST(CSVColumns, SavedUnderColumnsAndReadBack)
{
  TCSVProperties saved;
  // Indexing is enough to get the two columns saved; no other call adds them.
  saved.Columns()[0].Init(0);
  saved.Columns()[1].Name = u"Amount";
  saved.Columns()[1].Visible = false;
  saved.Columns()[1].Width = 12;
  saved.Columns()[1].Alignment = TCSVAlignment::taRightJustify;
  saved.Columns()[1].Datatype = cdtFloat;
  TXMLIni ini;
  ASSERT_TRUE(ini.OpenKey(u"options", true));
  saved.SaveToIni(ini);

  // The columns are saved below the job's key as one "column" element each, with the settings as
  // attributes and the enumerations by name.
  ASSERT_TRUE(ini.OpenKey(u"options\\columns", false));
  const IXMLNodePtr key = ini.GetKeyNode();
  ASSERT_EQ(key->Count(), 2);
  EXPECT_TRUE(key->GetNode(1)->IsName(u"column"));
  EXPECT_EQ(key->GetNode(1)->GetValues(u"name"), u"Amount");
  EXPECT_EQ(key->GetNode(1)->GetValues(u"alignment"), u"taRightJustify");
  EXPECT_EQ(key->GetNode(1)->GetValues(u"datatype"), u"cdtFloat");

  // Loading reads from the key that is open, so the job's own key has to be opened again after the
  // look at its columns.
  ASSERT_TRUE(ini.OpenKey(u"options", false));
  TCSVProperties loaded;
  // Loaded tells columns read from the ini from those of a fresh job, so it must change only with
  // the load.
  EXPECT_FALSE(loaded.Columns().Loaded());
  loaded.LoadFromIni(ini);
  EXPECT_TRUE(loaded.Columns().Loaded());
  ASSERT_EQ(loaded.Columns().Count(), 2);
  const TCSVColumnProperties& amount = loaded.Columns()[1];
  EXPECT_EQ(amount.Name, u"Amount");
  EXPECT_FALSE(amount.Visible);
  EXPECT_EQ(amount.Width, 12);
  // A width that was saved counts as set by the user after loading.
  EXPECT_TRUE(amount.IsUserWidth());
  EXPECT_EQ(amount.Alignment, TCSVAlignment::taRightJustify);
  EXPECT_EQ(amount.Datatype, cdtFloat);
  EXPECT_EQ(loaded.Columns().Find(u"AMOUNT"), &loaded.Columns()[1]);
}

TEST(CSVOptions, CharacterFormsAndDefaults)
{
  TCSVProperties props;
  EXPECT_EQ(props.GetComma(), u";");
  EXPECT_EQ(props.GetQuote(), u"\"");
  EXPECT_EQ(props.CodePage, 50001);
  struct Case {
    // A name in angle brackets stands for a character that is hard to type. From other text only
    // the first character is used, so ",x" gives a comma, and an empty text gives 0.
    StringView Written;
    char16_t Comma;
  } const commas[] = {{u"<TAB>", u'\t'}, {u"<space>", u' '}, {u",x", u','}, {u"", 0}};
  for (const Case& c : commas) {
    props.SetComma(String(c.Written));
    EXPECT_EQ(props.CommaChar(), c.Comma);
  }
  // The form is accepted even without its closing bracket and turns quoting off.
  props.SetQuote(u"<NONE");
  EXPECT_EQ(props.QuoteChar(), 0);
  // 295 modulo 256 is 39, the code of the single quote.
  props.SetCmdQuote(u"#295");
  EXPECT_EQ(props.QuoteChar(), u'\'') << "codes are taken modulo 256";
  props.SetCmdQuote(u"#x");
  EXPECT_EQ(props.QuoteChar(), u'\'') << "a value that is no number keeps the character";
  // The TSV type brings its own file extension and makes the export use a tab, although the
  // delimiter for reading was last set to an empty text.
  props.SetConvertType(cstTSV);
  EXPECT_EQ(props.DefaultExt, u"tsv");
  EXPECT_EQ(props.GetExportComma(), u"\t");
}
