/*
 * Converts CSV files by way of a temporary SQLite database. TCSVImport reads logical lines, splits
 * them and hands the visible fields to TCSVTask, which inserts them into table Data; values that
 * do not fit their column's type go as text into strData under the same id. Once the rows are
 * committed, Finish opens a TCSVDataset over Data and calls WriteOutput. When files are combined,
 * the tables are made once from the first file, Convert only adds rows, and EndCombine writes the
 * output. Statements and the dataset hold on to the connection, so they are released before the
 * tables are dropped or the database closes.
 */
#include "Converter/CSV/CSVTask.h"

#include <sqlite3.h>
#include <unicode/ucol.h>

#include <algorithm>
#include <filesystem>

#include "Common/xDateFormat.h"
#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "Converter/Core/cmProp.h"

namespace qvx {

namespace {

void RemoveFile(const String& FileName)
{
  // The error_code form does not throw when the file is missing or locked. That matters because
  // the database destructor calls this, and an exception leaving a destructor ends the program.
  std::error_code ignored;
  std::filesystem::remove(StringToUtf8(FileName), ignored);
}

// Date-time serials count days from 1899-12-30; Julian days from noon, 4713 BC.
constexpr double kJulianDayOfSerialZero = 2415018.5;

[[noreturn]] void RaiseSQLite(sqlite3* DB, const char* What)
{
  // DB is null when SQLite could not even allocate a connection, so there is no handle to ask for
  // a message.
  throw ESQLiteError(Utf8ToString(std::string(What) + ": " + (DB ? sqlite3_errmsg(DB) : "out of memory")));
}

int CompareUTF16(void* Collator, int LengthA, const void* A, int LengthB, const void* B)
{
  // SQLite passes lengths in bytes while ICU counts 16-bit units, hence the halving: 6 bytes are 3
  // units.
  const UCollationResult result =
      ucol_strcoll(static_cast<UCollator*>(Collator), static_cast<const UChar*>(A), LengthA / 2,
                   static_cast<const UChar*>(B), LengthB / 2);
  return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
}

// A savepoint name goes into the statement's text: letters, digits and
// underscores only, so no name can end the statement or start another.
std::string SavepointName(const String& Name)
{
  const bool plain = !Name.empty() && std::all_of(Name.begin(), Name.end(), [](char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
  });
  if (!plain) throw ESQLiteError(u"savepoint: not a plain name: " + Name);
  return StringToUtf8(Name);
}

const char* SQLType(TCSVDataType Type)
{
  // CSVFieldTypeOf reads these declarations back when a dataset is opened, so the two must stay in
  // step: "numeric(15,0)" has to come back as an integer and "numeric(15,6)" as a float.
  switch (Type) {
    case cdtInteger: return "numeric(15,0)";
    case cdtFloat: return "numeric(15,6)";
    case cdtDatetime: return "datetime";
    default: return "varchar(1024)";
  }
}

}  // namespace

// ---------------------------------------------------------------- SQLite

TSQLiteStatement::TSQLiteStatement(sqlite3* DB, const std::string& SQL) : FDB(DB)
{
  // On failure SQLite leaves the statement null, so nothing is leaked although the destructor does
  // not run after a throwing constructor.
  if (sqlite3_prepare_v2(DB, SQL.c_str(), static_cast<int>(SQL.size()), &FStmt, nullptr) != SQLITE_OK)
    RaiseSQLite(DB, "prepare");
}

TSQLiteStatement::~TSQLiteStatement() { sqlite3_finalize(FStmt); }

void TSQLiteStatement::BindText(int Index, StringView Value)
{
  // The length is in bytes. SQLITE_TRANSIENT makes SQLite take its own copy, so Value need not
  // outlive the call.
  if (sqlite3_bind_text16(FStmt, Index, Value.data(), static_cast<int>(Value.size() * sizeof(char16_t)),
                          SQLITE_TRANSIENT) != SQLITE_OK)
    RaiseSQLite(FDB, "bind");
}

void TSQLiteStatement::BindDouble(int Index, double Value)
{
  if (sqlite3_bind_double(FStmt, Index, Value) != SQLITE_OK) RaiseSQLite(FDB, "bind");
}

void TSQLiteStatement::BindNull(int Index)
{
  if (sqlite3_bind_null(FStmt, Index) != SQLITE_OK) RaiseSQLite(FDB, "bind");
}

bool TSQLiteStatement::Step()
{
  // True means a row is ready to read, false that the statement has finished; every other result
  // raises.
  const int rc = sqlite3_step(FStmt);
  if (rc == SQLITE_ROW) return true;
  if (rc != SQLITE_DONE) RaiseSQLite(FDB, "step");
  return false;
}

void TSQLiteStatement::Reset()
{
  // A reset alone keeps the old bindings. Clearing them as well makes a parameter that is not
  // bound again NULL instead of the previous row's value.
  sqlite3_reset(FStmt);
  sqlite3_clear_bindings(FStmt);
}

TCSVDatabase::TCSVDatabase(const String& FileName) : FFileName(FileName)
{
  if (sqlite3_open_v2(StringToUtf8(FileName).c_str(), &FDB, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    // Even a failed open can return a handle that must be closed. The message belongs to that
    // handle, so it is copied first; the file is removed here because the destructor will not run.
    const std::string message = FDB ? sqlite3_errmsg(FDB) : "out of memory";
    sqlite3_close(FDB);
    FDB = nullptr;
    RemoveFile(FFileName);
    throw ESQLiteError(u"open: " + Utf8ToString(message));
  }
  UErrorCode status = U_ZERO_ERROR;
  UCollator* collator = ucol_open("", &status);
  // If ICU offers no collator, the connection works on without the UTF16 collation.
  if (U_SUCCESS(status)) {
    ucol_setStrength(collator, UCOL_SECONDARY);  // case ignored
    FCollator = collator;
    sqlite3_create_collation(FDB, "UTF16", SQLITE_UTF16LE, collator, CompareUTF16);
  }
  // A positive cache size counts pages, not bytes. With synchronous off SQLite does not wait for
  // data to reach the disk, which a crash could turn into a damaged file; this one is deleted with
  // the object anyway.
  Execute("PRAGMA cache_size=400000");
  Execute("PRAGMA synchronous=OFF");
}

TCSVDatabase::~TCSVDatabase()
{
  // The registered collation points at the collator, so the connection closes first. The file goes
  // last, since Windows refuses to delete a file that is still open.
  sqlite3_close_v2(FDB);
  if (FCollator) ucol_close(static_cast<UCollator*>(FCollator));
  RemoveFile(FFileName);
}

void TCSVDatabase::Execute(const std::string& SQL)
{
  if (sqlite3_exec(FDB, SQL.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) RaiseSQLite(FDB, "execute");
}

std::unique_ptr<TSQLiteStatement> TCSVDatabase::Prepare(const std::string& SQL)
{
  return std::make_unique<TSQLiteStatement>(FDB, SQL);
}

void TCSVDatabase::Rollback()
{
  // SQLite ends the transaction by itself after some errors, and a rollback would then fail, so
  // autocommit is checked first. The result is ignored so that a caller handling an exception can
  // rethrow the original one.
  if (!sqlite3_get_autocommit(FDB)) sqlite3_exec(FDB, "rollback", nullptr, nullptr, nullptr);
}

void TCSVDatabase::Savepoint(const String& Name) { Execute("savepoint " + SavepointName(Name)); }

void TCSVDatabase::Release(const String& Name) { Execute("release savepoint " + SavepointName(Name)); }

void TCSVDatabase::RollbackSavepoint(const String& Name)
{
  // This undoes the changes but leaves the savepoint itself open; Release removes it.
  Execute("rollback transaction to savepoint " + SavepointName(Name));
}

std::int64_t TCSVDatabase::LastInsertRowID() const { return sqlite3_last_insert_rowid(FDB); }

TCSVFieldType CSVFieldTypeOf(const char* DeclType)
{
  // SQLite reports no declared type for expressions such as count(*); they become strings. The
  // order of tests matters: "numeric(15,0)" is caught as an integer by its ",0" before the general
  // "numeric" test would make it a float.
  std::string type = DeclType ? DeclType : "";
  std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
  if (type == "date") return cftDate;
  if (type == "time") return cftTime;
  if (type == "datetime") return cftDateTime;
  if (type == "boolean") return cftBoolean;
  if (type.starts_with("numeric") && type.size() >= 3 && type.compare(type.size() - 3, 2, ",0") == 0)
    return cftInteger;
  const auto has = [&type](const char* part) { return type.find(part) != std::string::npos; };
  if (has("int")) return cftInteger;
  if (has("real") || has("floa") || has("doub") || has("numeric") || has("decimal")) return cftFloat;
  return cftString;
}

TCSVDataset::TCSVDataset(TCSVDatabase& DB, const std::string& SQL) : FStmt(DB.Prepare(SQL))
{
  const int count = sqlite3_column_count(FStmt->Handle());
  for (int i = 0; i < count; ++i) {
    TCSVField field;
    field.FieldName = Utf8ToString(sqlite3_column_name(FStmt->Handle(), i));
    field.DisplayLabel = field.FieldName;
    field.DataType = CSVFieldTypeOf(sqlite3_column_decltype(FStmt->Handle(), i));
    FFields.push_back(std::move(field));
  }
  // The first row is fetched at once, so a new dataset already stands on it and FEof is true
  // straight away for an empty result.
  FEof = !FStmt->Step();
}

void TCSVDataset::Next()
{
  // Stepping a finished statement again could restart the query from its first row, so nothing
  // happens after the end.
  if (!FEof) FEof = !FStmt->Step();
}

String TCSVDataset::Text(int Index) const
{
  if (FEof) return String();
  sqlite3_stmt* stmt = FStmt->Handle();
  // The stored type is read before the text, because fetching text may convert the value and make
  // its type undefined.
  const int stored = sqlite3_column_type(stmt, Index);
  if (stored == SQLITE_NULL) return String();
  const TCSVFieldType type = FFields[static_cast<std::size_t>(Index)].DataType;
  // Integers count too: the column's numeric affinity stores a whole number as an integer, and a
  // Julian day is whole at noon. Midnight of 2024-01-01 is stored as 2460310.5 and gives back
  // serial 45292. A date column that holds text falls through and is returned as it is.
  if ((type == cftDate || type == cftTime || type == cftDateTime) &&
      (stored == SQLITE_FLOAT || stored == SQLITE_INTEGER)) {
    const TDateTime value = sqlite3_column_double(stmt, Index) - kJulianDayOfSerialZero;
    return FormatDateTime(type == cftDate ? u"ddddd" : type == cftTime ? u"tt" : u"c", value);
  }
  const void* text = sqlite3_column_text16(stmt, Index);
  if (!text) return String();
  // The byte count is asked for after the UTF-16 text, so it refers to that same form.
  String result(static_cast<const char16_t*>(text),
                static_cast<std::size_t>(sqlite3_column_bytes16(stmt, Index)) / sizeof(char16_t));
  if (type == cftString && result.size() > kCSVStringFieldSize) {
    // A cut between the halves of a surrogate pair drops the pair.
    const bool split = result[kCSVStringFieldSize - 1] >= 0xD800 && result[kCSVStringFieldSize - 1] <= 0xDBFF;
    result.resize(kCSVStringFieldSize - (split ? 1 : 0));
  }
  return result;
}

// ---------------------------------------------------------------- import

void TCSVImport::Execute(const String& FileName)
{
  FCanceled = false;
  int visible = 0;
  for (const auto& column : FProperties.Columns())
    if (column->Index > 0 && column->Visible) ++visible;
  // One row object serves all lines. Its entries follow the visible columns in list order, the
  // same order in which CreateTables fills FInsertColumns, so position k means the same column in
  // both.
  TCSVRow row(visible);
  const char16_t quote = FProperties.QuoteChar();
  const char16_t comma = FProperties.CommaChar();
  TCSVTextReader reader(FileName, FProperties.FileCodePage(FileName));
  // At least 1, so that an empty file does not lead to a division by zero in the progress.
  const std::int64_t size = std::max<std::int64_t>(1, reader.Size() & 0xFFFFFFFF);
  const int skip = FProperties.SkipRows + (FProperties.FirstRowIsHeader ? 1 : 0);
  // Skipped lines are physical ones and do not count towards Limit or FLinesRead.
  for (int i = 0; i < skip && !reader.Eof(); ++i) reader.ReadLine();
  int count = 0;
  std::vector<String> fields;
  while (!reader.Eof()) {
    int lines = 0;
    // Limit counts physical lines, so a record with quoted line breaks uses up several. With Limit
    // 10 and 8 lines read, the next record may join at most 2. The check at the loop's end keeps
    // the remainder above zero, since 0 stands for no limit.
    const String line = reader.ReadLogicalLine(quote, comma, Limit > 0 ? Limit - count : 0, lines);
    count += lines;
    // An empty line yields no row but has already been counted.
    if (!line.empty()) {
      SplitCSVLine(line, quote, comma, fields);
      std::size_t entry = 0;
      for (const auto& column : FProperties.Columns()) {
        if (column->Index == 0 || !column->Visible) continue;
        // Column 0 is the row number, so column 1 takes fields[0]. Short lines fill up with empty
        // strings, which also clears values left from the previous line.
        const std::size_t field = static_cast<std::size_t>(column->Index) - 1;
        row[entry++] = field < fields.size() ? fields[field] : String();
      }
      if (OnImportRow) {
        const int progress = static_cast<int>(std::min<std::int64_t>(reader.Position(), size) * 100 / size);
        OnImportRow(row, progress, FCanceled);
      }
    }
    if (FCanceled || (Limit > 0 && count >= Limit)) break;
  }
  FLinesRead = count;
}

bool CSVValueToDateTime(StringView Text, const TCSVFormats& Formats, TDateTime& Value)
{
  // The order decides ambiguous values: locale formats first, then a plain number taken as a day
  // serial, then the masks from Formats. The number is parsed by the program's locale alone. A
  // mask result of exactly 0 counts as no match.
  if (CSVStrToDateTime(Text, Value)) return true;
  if (TryCSVStrToFloat(Text, Value, nullptr, true)) return true;
  for (const String* mask : {&Formats.FDateTime, &Formats.FDate, &Formats.FTime})
    if (CSVMaskToDateTime(Text, *mask, Value) && Value != 0) return true;
  return false;
}

// ---------------------------------------------------------------- task

TCSVTask::TCSVTask(TCustomProperties& Properties) : TCustomTask(Properties)
{
  FDB = std::make_unique<TCSVDatabase>(MakeTempFileName(u".sqb"));
  // All combined files share the columns of the first one, so the tables are made here once and
  // Convert leaves them alone.
  if (IsCombine()) {
    FSourceFile = CSVProperties().List().GetPath(0);
    CSVProperties().LoadColumns(FSourceFile, true);
    CreateTables();
  }
}

TCSVTask::~TCSVTask()
{
  // Each of these holds a statement on FDB's connection and must be finalized before the database
  // is closed.
  FData.reset();
  FInsertStmt.reset();
  FInsertStrStmt.reset();
}

TConvertResult TCSVTask::DoConvert(const String& Source, const String& Dest, const TCustomInfoRef& CustomInfo)
{
  // Access output goes straight to Convert with Dest as given, without the base class's DoConvert,
  // so FDestination is set here.
  if (CSVProperties().ConvertType() == cstAccess) {
    FDestination = Dest;
    return Convert(Source, Dest, CustomInfo);
  }
  return TCustomTask::DoConvert(Source, Dest, CustomInfo);
}

TConvertResult TCSVTask::Convert(const String& Source, const String& Dest, const TCustomInfoRef&)
{
  FSourceFile = Source;
  if (!IsCombine()) {
    CSVProperties().LoadColumns(Source, true);
    CreateTables();
  }
  // CreateTables prepares no insert statement when no column is visible.
  if (!FInsertStmt) return ShowMessage(u"No data to convert", mtWarning);
  TCSVImport import(CSVProperties());
  import.Limit = RowLimit();
  import.OnImportRow = [this](const TCSVRow& Row, int Progress, bool& Cancel) { ImportRow(Row, Progress, Cancel); };
  // One transaction spans the whole file; without it SQLite would commit every inserted row
  // separately, which is far slower.
  FDB->StartTransaction();
  try {
    import.Execute(Source);
    // A cancelled import ends without an exception, so the rows read so far are committed too; the
    // check below then returns before any output is written.
    FDB->Commit();
  } catch (...) {
    FDB->Rollback();
    throw;
  }
  if (import.Canceled()) return crCancel;
  // The rows stay in Data for the next file; EndCombine writes them all.
  if (IsCombine()) return crOK;
  ForceFolder(ExtractFilePathAny(Dest));
  return Finish(Dest);
}

TConvertResult TCSVTask::EndCombine(const String& Dest)
{
  if (IsCombine()) return Finish(Dest);
  return TCustomTask::EndCombine(Dest);
}

void TCSVTask::CreateTables()
{
  // The dataset reads Data: it goes before the tables do.
  FData.reset();
  // An unfinished statement on a table can make SQLite refuse to drop it, so the inserts are
  // finalized first.
  FInsertStmt.reset();
  FInsertStrStmt.reset();
  FDB->Execute("drop table if exists Data");
  FDB->Execute("drop table if exists strData");
  FCols.clear();
  FInsertColumns.clear();
  std::string data = "create table Data(id integer primary key autoincrement,";
  std::string strData = "create table strData(id integer primary key,";
  std::string names, params;
  TCSVColumns& columns = CSVProperties().Columns();
  for (int c = 1; c < columns.Count(); ++c) {
    TCSVColumnProperties& column = columns[c];
    if (!column.Visible) continue;
    // SQL names come from the position ("col3"), so captions from the file never enter a statement
    // and may repeat or hold any character.
    const std::string name = "col" + std::to_string(c);
    data += name + " " + SQLType(column.Datatype) + ",";
    strData += name + " varchar(1024),";
    names += name + ",";
    params += "?,";
    // These point into the column list without owning it, so they are valid only until the columns
    // are cleared or loaded again.
    FCols[Utf8ToString(name)] = &column;
    FInsertColumns.push_back(&column);
  }
  if (names.empty()) return;
  // Each list ends in a comma; here it becomes the closing bracket.
  data.back() = ')';
  strData.back() = ')';
  names.pop_back();
  params.pop_back();
  FDB->Execute(data);
  FDB->Execute(strData);
  FInsertStmt = FDB->Prepare("INSERT INTO Data(" + names + ") VALUES(" + params + ")");
  // The id comes first here, so each value's parameter is one higher than in the Data insert.
  FInsertStrStmt = FDB->Prepare("INSERT INTO strData(id," + names + ") VALUES(?," + params + ")");
}

void TCSVTask::ImportRow(const TCSVRow& Row, int Progress, bool& Cancel)
{
  bool failed = false;
  const std::size_t n = std::min(Row.size(), FInsertColumns.size());
  for (std::size_t k = 0; k < n; ++k) {
    const TCSVColumnProperties& column = *FInsertColumns[k];
    const String& value = Row[k];
    const int index = static_cast<int>(k) + 1;
    bool bound = true;
    if (column.Datatype == cdtFloat) {
      double d = 0;
      if (TryCSVStrToFloat(value, d))
        FInsertStmt->BindDouble(index, d);
      else
        bound = false;
    } else if (column.Datatype == cdtDatetime) {
      TDateTime dt = 0;
      if (CSVValueToDateTime(value, CSVProperties().InputFormats(), dt))
        FInsertStmt->BindDouble(index, dt + kJulianDayOfSerialZero);
      else
        bound = false;
    } else {
      // Integer columns are bound as text as well: the column's numeric affinity turns "12" into a
      // number and keeps "abc" as text, so such a value never counts as failed.
      FInsertStmt->BindText(index, value);
    }
    if (bound) {
      FInsertStrStmt->BindNull(index + 1);
    } else {
      // Data gets NULL and strData the original text, cut to the width the user set: "abcdef" at
      // width 3 is kept as "abc". A negative width counts as 0.
      FInsertStmt->BindNull(index);
      const StringView text = column.IsUserWidth() ? StringView(value).substr(0, std::max(0, column.Width))
                                                   : StringView(value);
      FInsertStrStmt->BindText(index + 1, text);
      failed = true;
    }
  }
  FInsertStmt->Step();
  FInsertStmt->Reset();
  if (failed) {
    // Both rows share one id, so the text can be matched to its NULL. This must follow the Data
    // insert, which creates the id.
    sqlite3_bind_int64(FInsertStrStmt->Handle(), 1, FDB->LastInsertRowID());
    FInsertStrStmt->Step();
  }
  // Needed even when nothing failed, as the loop has bound NULLs for this row.
  FInsertStrStmt->Reset();
  // Importing reports 0 to 50 percent only.
  DoProgress(Progress / 2, Cancel);
}

TConvertResult TCSVTask::Finish(const String& Dest)
{
  {
    TSQLiteStatement count(FDB->Handle(), "select count(*) from Data");
    FRecordCount = count.Step() ? sqlite3_column_int(count.Handle(), 0) : 0;
  }
  FData.reset();
  FData = std::make_unique<TCSVDataset>(*FDB, "select * from Data");
  std::vector<TCSVField>& fields = FData->Fields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    TCSVField& field = fields[i];
    // "select *" returns the id first; it is not a CSV column and stays hidden.
    if (i == 0) {
      field.Visible = false;
      continue;
    }
    const auto found = FCols.find(field.FieldName);
    if (found == FCols.end()) continue;
    // The SQL name leads back to the CSV column, whose caption and width replace the "colN"
    // defaults.
    field.Column = found->second;
    field.DisplayWidth = found->second->Width;
    field.DisplayLabel = found->second->Name;
    field.Visible = found->second->Visible;
  }
  TConvertResult result;
  try {
    result = WriteOutput(Dest);
  } catch (...) {
    // The dataset is released on failure as well as on success.
    FreeData();
    throw;
  }
  FreeData();
  return result;
}

}  // namespace qvx
