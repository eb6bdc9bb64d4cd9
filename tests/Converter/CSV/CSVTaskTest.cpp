/*
 * Runs CSV files through the preview import and checks the SQLite database that comes out, both
 * through the dataset and through the sqlite3 command-line tool. Most import tests build a
 * Preview, write a file into its temporary folder and call Show, which empties the old columns and
 * file list, detects delimiters, loads columns and converts. Options such as SkipRows must
 * therefore be set before Show. The savepoint and type-mapping tests leave the task out and call
 * the database class and CSVFieldTypeOf directly.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>

#include "support/CSVFiles.h"
#include "Common/xFileUtil.h"
#include "Converter/CSV/CSVTask.h"
#include "Converter/Core/cmTaskController.h"
#include "support/ToolRun.h"

using namespace qvx;
using namespace qvx::testing;

namespace {

// Records the messages a task shows and answers them with crSkip.
class MessageRecorder final : public ITaskController {
public:
  void AskOverwrite(void*, String&, TConvertResult& Result) override { Result = crOK; }
  void FileNotFound(void*, String&, TConvertResult& Result) override { Result = crCancel; }
  void CustomEvent(void*, std::int32_t Type, TConvertResult& Result, TGUIEventData* Data) override
  {
    // The cast yields null for any other kind of event data, so text is recorded only when both
    // the type and the object match. Other events still get crSkip.
    if (auto* message = dynamic_cast<TGUIMessageData*>(Data); Type == gtMessage && message)
      Messages.push_back(message->Message);
    Result = crSkip;
  }
  std::vector<String> Messages;
};

// The pane's job and task over files of one folder.
struct Preview {
  Preview()
  {
    Props.FirstRowIsHeader = true;
    Props.SetPreview(true);
  }
  TConvertResult Show(const String& File)
  {
    // Props lives on between calls, so columns and file list are emptied first. Otherwise a second
    // Show would start with the layout and the file of the first.
    Props.Columns().Clear(0);
    Props.List().Clear();
    Props.List().Add(File);
    // Delimiters come before LoadColumns, because cutting a line into columns depends on them.
    Props.AutoDetectDelimiters();
    Props.LoadColumns(File, false);
    return Task.DoConvert(File, GetTempFolder() + u"tmp.sqlite", TCustomInfoRef{});
  }
  // The sqlite3 tool's answer to a query on the task's database.
  std::string Query(const std::string& SQL) const
  {
    // Standard error is folded into the output, so an SQL error appears in the failure text.
    const TToolResult result = RunTool("sqlite3 -batch " + Quoted(StringToUtf8(Task.DatabaseFileName())) + " " +
                                       Quoted(SQL) + " 2>&1");
    EXPECT_EQ(result.ExitCode, 0) << result.Output;
    return result.Output;
  }
  // Members are built in declaration order, and Task is constructed from Props, so Props has to
  // stay above it.
  TCSVProperties Props;
  TCSVTaskPreview Task{Props};
  TempFolder Folder;
};

// Counts from the current row and leaves the dataset at its end.
int Rows(TCSVDataset& Data)
{
  int rows = 0;
  for (; !Data.Eof(); Data.Next()) ++rows;
  return rows;
}

}  // namespace

TEST(CSVImport, APreviewStopsAt1000LinesAndAnEmptyLineCounts)
{
  Preview p;
  ASSERT_EQ(p.Show(WriteBytes(p.Folder, u"big.csv", NumberedCSV(5000))), crOK);
  EXPECT_EQ(p.Task.RecordCount(), 1000);
  ASSERT_NE(p.Task.Data(), nullptr);
  EXPECT_EQ(Rows(*p.Task.Data()), 1000);

  std::string withEmpty = NumberedCSV(5000);
  // find returns the first match, so the empty line lands directly before that row.
  withEmpty.insert(withEmpty.find("10;20;"), "\n");
  ASSERT_EQ(p.Show(WriteBytes(p.Folder, u"empty.csv", withEmpty)), crOK);
  // The empty line uses up one of the 1000 lines read but gives no record: 1000 - 1 = 999.
  EXPECT_EQ(p.Task.RecordCount(), 999);
}

TEST(CSVImport, FieldsAndLabelsOfTheDataset)
{
  Preview p;
  ASSERT_EQ(p.Show(WriteBytes(p.Folder, u"f.csv", "id;amount;name\n1;2.5;Anna\n2;3;Bo\n")), crOK);
  TCSVDataset& data = *p.Task.Data();
  // Three file columns plus the hidden id field at index 0, so file column n sits at index n and
  // is named "col" plus n. A header called "id" thus cannot clash with the key field.
  ASSERT_EQ(data.Fields().size(), 4u);
  EXPECT_EQ(data.Fields()[0].FieldName, u"id");
  EXPECT_FALSE(data.Fields()[0].Visible);
  EXPECT_EQ(data.Fields()[2].FieldName, u"col2");
  EXPECT_EQ(data.Fields()[2].DisplayLabel, u"amount");
  EXPECT_EQ(data.Fields()[3].DisplayWidth, 4);
  EXPECT_EQ(data.Text(3), u"Anna");
}

TEST(CSVImport, AValueThatDoesNotConvertKeepsItsTextInStrData)
{
  Preview p;
  // The heading line is skipped instead of read as a header. It takes no id, so the line with
  // letters, the 101st after it, gets id 101.
  p.Props.FirstRowIsHeader = false;
  p.Props.SkipRows = 1;
  // The analysis reads 100 lines of numbers and dates; line 101 holds letters.
  std::string text = "n;when\n";
  for (int i = 0; i < 100; ++i) text += "1,5;2024-03-01\n";
  // Month 13 makes this no valid date, so both fields of the row fail to convert.
  text += "abc;2024-13-40\n";
  ASSERT_EQ(p.Show(WriteBytes(p.Folder, u"t.csv", text)), crOK);
  ASSERT_EQ(p.Props.Columns()[1].Datatype, cdtFloat);
  ASSERT_EQ(p.Props.Columns()[2].Datatype, cdtDatetime);
  EXPECT_EQ(p.Query("select id, col1, date(col2) from Data where id in (1, 101)"), "1|1.5|2024-03-01\n101||\n");
  EXPECT_EQ(p.Query("select id, col1, col2 from strData"), "101|abc|2024-13-40\n");
  // The tool prints null and an empty string alike, so typeof is needed to tell them apart.
  EXPECT_EQ(p.Query("select typeof(col1), typeof(col2) from Data where id = 101"), "null|null\n");
}

TEST(CSVImport, ASecondFileReplacesBothTables)
{
  Preview p;
  ASSERT_EQ(p.Show(WriteBytes(p.Folder, u"one.csv", "a;b;c\n1;2;3\n4;5;6\n")), crOK);
  // This file has another delimiter and one column fewer than the first, so a leftover col3 or row
  // would show in the checks below.
  ASSERT_EQ(p.Show(WriteBytes(p.Folder, u"two.csv", "x,y\nonly,row\n")), crOK);
  EXPECT_EQ(p.Task.RecordCount(), 1);
  EXPECT_EQ(p.Query("select * from Data"), "1|only|row\n");
  EXPECT_EQ(p.Query("select count(*) from strData"), "0\n");
  EXPECT_EQ(p.Task.Data()->Fields().size(), 3u);
}

TEST(CSVImport, DestroyingTheTaskRemovesItsDatabase)
{
  // Declared outside the block because the name is still needed after the task is gone.
  String database;
  {
    Preview p;
    database = p.Task.DatabaseFileName();
    EXPECT_TRUE(database.ends_with(u".sqb"));
    EXPECT_TRUE(database.starts_with(GetTempFolder())) << "in the private temporary folder";
    ASSERT_EQ(p.Show(WriteBytes(p.Folder, u"d.csv", "a;b\n1;2\n")), crOK);
    EXPECT_TRUE(FileExists(database));
  }
  EXPECT_FALSE(FileExists(database));
}

TEST(CSVImport, AllColumnsHiddenIsNoDataToConvert)
{
  Preview p;
  auto recorder = std::make_shared<MessageRecorder>();
  p.Task.SetController(recorder);
  const String file = WriteBytes(p.Folder, u"h.csv", "a;b\n1;2\n");
  // These are the steps of Show done by hand, since Show would clear the columns and lose the
  // hidden flags.
  p.Props.List().Add(file);
  p.Props.AutoDetectDelimiters();
  p.Props.LoadColumns(file, false);
  for (const auto& column : p.Props.Columns()) column->Visible = false;
  p.Props.Columns().SetLoaded(true);  // the layout stays as the user set it
  // crSkip is the recorder's own answer to the message, handed back as the result.
  EXPECT_EQ(p.Task.DoConvert(file, GetTempFolder() + u"tmp.sqlite", TCustomInfoRef{}), crSkip);
  EXPECT_EQ(recorder->Messages, std::vector<String>{u"No data to convert"});
  EXPECT_EQ(p.Query(".tables"), "");
}

TEST(CSVImport, SQLTextInAFieldIsImportedAsText)
{
  Preview p;
  // The single quote would end an SQL string literal, so the text arrives whole only if it is not
  // pasted into the statement as it is.
  const std::string hostile = "x'); drop table Data; --";
  ASSERT_EQ(p.Show(WriteBytes(p.Folder, u"s.csv", "a|b\n\"" + hostile + "\"|\"\"\"; delete from strData\"\n")),
            crOK);
  EXPECT_EQ(p.Query("select col1 from Data"), hostile + "\n");
  // Inside a quoted CSV field a doubled quote stands for one, so the value starts with a single
  // quote character.
  EXPECT_EQ(p.Query("select col2 from Data"), "\"; delete from strData\n");
}

TEST(CSVImport, AtMost2000ColumnsAreMade)
{
  Preview p;
  std::string header, values;
  for (int i = 0; i < 2600; ++i) {
    header += "h" + std::to_string(i) + ",";
    values += std::to_string(i) + ",";
  }
  ASSERT_EQ(p.Show(WriteBytes(p.Folder, u"wide.csv", header + "\n" + values + "\n")), crOK);
  EXPECT_EQ(p.Task.Data()->Fields().size(), 2000u);
  // The limit of 2000 includes id, which leaves col1 to col1999. Values count from 0, so col1999
  // holds 1998.
  EXPECT_EQ(p.Query("select col1999 from Data"), "1998\n");
}

TEST(CSVImport, AQuotedLineBreakJoinsWithCrLf)
{
  Preview p;
  ASSERT_EQ(p.Show(WriteBytes(p.Folder, u"q.csv", "a,b\n\"two\nlines\",x\n")), crOK);
  // The file has a bare LF between the quotes, while the stored bytes have 0D0A there.
  EXPECT_EQ(p.Query("select hex(col1) from Data"), "74776F0D0A6C696E6573\n");
}

TEST(CSVImport, AnUnmatchedQuoteStopsAtTheLineLimit)
{
  TempFolder folder;
  const String file = folder / u"huge.csv";
  {
    std::ofstream out(StringToUtf8(file), std::ios::binary);
    out << "a;b\n\"unmatched;x\n";
    const std::string block(1 << 20, 'y');
    std::string lines;
    // One block is 2^20 / 64 = 16384 lines of 63 characters and a line feed. It is written 100
    // times, far beyond the limit of 1000 lines.
    for (std::size_t i = 0; i + 64 <= block.size(); i += 64) lines += block.substr(0, 63) + "\n";
    for (int i = 0; i < 100; ++i) out << lines;
  }
  TCSVProperties props;
  props.FirstRowIsHeader = true;
  props.SetComma(u";");
  props.Columns()[2];
  TCSVImport import(props);
  import.Limit = 1000;
  int rows = 0;
  std::size_t length = 0;
  import.OnImportRow = [&](const TCSVRow& Row, int, bool&) {
    ++rows;
    length = Row[0].size();
  };
  import.Execute(file);
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(import.LinesRead(), 1000);
  // The open quote takes in the delimiter and the following lines: 11 characters, then 999 lines
  // of 63 characters, each joined by CR LF, giving 64946. The heading is not part of the 1000.
  EXPECT_EQ(length, std::string_view("unmatched;x").size() + 999 * (63 + 2));
}

TEST(CSVDatabase, SavepointsKeepOrDropTheRowsAfterThem)
{
  // Each case: a row goes in after the savepoint, then the savepoint ends one way.
  struct Case {
    const char* What;
    // A pointer to member lets one loop body end the savepoint either way.
    void (TCSVDatabase::*End)(const String&);
    const char* Rows;
  };
  const Case cases[] = {
      {"rolled back", &TCSVDatabase::RollbackSavepoint, "1"},
      {"released", &TCSVDatabase::Release, "2"},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // Both passes use the same file name, and the create table below would fail if the first
    // pass's table were still there.
    TCSVDatabase db(folder / u"s.sqb");
    db.Execute("create table t(x integer)");
    db.StartTransaction();
    db.Execute("insert into t values(1)");
    db.Savepoint(u"Before_2");
    db.Execute("insert into t values(2)");
    (db.*c.End)(u"Before_2");
    db.Commit();
    TSQLiteStatement count(db.Handle(), "select count(*) from t");
    ASSERT_TRUE(count.Step());
    EXPECT_EQ(std::to_string(sqlite3_column_int(count.Handle(), 0)), c.Rows);
  }
}

TEST(CSVDatabase, ABadSavepointNameRaises)
{
  TempFolder folder;
  TCSVDatabase db(folder / u"s.sqb");
  db.Execute("create table t(x integer)");
  // Names that are no plain identifier never reach SQLite; a plain name SQLite
  // does not know raises SQLite's own error.
  const String refused[] = {u"", u"a b", u"x; drop table t", u"\"q\"", u"s-1", u"n\u00e4me"};
  for (const String& name : refused) {
    SCOPED_TRACE(StringToUtf8(name));
    EXPECT_THROW(db.Savepoint(name), ESQLiteError);
    EXPECT_THROW(db.Release(name), ESQLiteError);
    EXPECT_THROW(db.RollbackSavepoint(name), ESQLiteError);
  }
  EXPECT_THROW(db.Release(u"unknown"), ESQLiteError);
  EXPECT_THROW(db.RollbackSavepoint(u"unknown"), ESQLiteError);
  // The table must outlive the refused name that contains a drop statement.
  TSQLiteStatement count(db.Handle(), "select count(*) from sqlite_master where name = 't'");
  ASSERT_TRUE(count.Step());
  EXPECT_EQ(sqlite3_column_int(count.Handle(), 0), 1);
}

// Case does not matter, and for numeric the scale decides: (15,0) is an integer, (15,6) a float.
// An empty or null declaration counts as a string.
TEST(CSVDataset, TheDeclaredTypeGivesTheFieldType)
{
  const struct {
    const char* Declared;
    TCSVFieldType Type;
  } cases[] = {
      {"numeric(15,0)", cftInteger}, {"NUMERIC(9,0)", cftInteger}, {"numeric(15,6)", cftFloat},
      {"integer", cftInteger},       {"BIGINT", cftInteger},       {"real", cftFloat},
      {"double", cftFloat},          {"datetime", cftDateTime},    {"DATE", cftDate},
      {"time", cftTime},             {"boolean", cftBoolean},      {"varchar(1024)", cftString},
      {"", cftString},               {nullptr, cftString},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Declared ? c.Declared : "(none)");
    EXPECT_EQ(CSVFieldTypeOf(c.Declared), c.Type);
  }
}

TEST(CSVImport, FieldsComeBackTypedAndDatesShowAsDates)
{
  Preview p;
  p.Props.FirstRowIsHeader = false;
  p.Props.SkipRows = 1;
  const std::string longText(300, 'w');
  ASSERT_EQ(p.Show(WriteBytes(p.Folder, u"typed.csv",
                              "count;price;when;name\n7;2.5;2024-03-01;" + longText + "\n12;3.25;2024-03-02;Bo\n")),
            crOK);
  ASSERT_EQ(p.Props.Columns()[1].Datatype, cdtInteger);
  ASSERT_EQ(p.Props.Columns()[2].Datatype, cdtFloat);
  TCSVDataset& data = *p.Task.Data();
  ASSERT_EQ(data.Fields().size(), 5u);
  const TCSVFieldType types[] = {cftInteger, cftInteger, cftFloat, cftDateTime, cftString};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(data.Fields()[i].DataType, types[i]) << i;
  EXPECT_EQ(p.Query("select typeof(col1), typeof(col2) from Data where id = 1"), "integer|real\n");
  EXPECT_EQ(data.Text(1), u"7");
  EXPECT_EQ(data.Text(2), u"2.5");
  EXPECT_EQ(data.Text(3), u"2024-03-01");
  // The 300 characters are expected back as kCSVStringFieldSize characters, so that constant must
  // not exceed 300 for this check to hold.
  EXPECT_EQ(data.Text(4), String(kCSVStringFieldSize, u'w'));
}
