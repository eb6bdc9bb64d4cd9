#pragma once
// The CSV import: a CSV file's rows go into a scratch SQLite database, one file
// per task object, with a typed table Data and a table strData of the source
// texts of values that did not convert. Values reach SQLite only as bound
// parameters; the statements' texts are made of our own column names.
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "Converter/CSV/CSVProp.h"
#include "Converter/Core/cmTask.h"

struct sqlite3;
struct sqlite3_stmt;

namespace qvx {

QVX_DECLARE_EXCEPTION(ESQLiteError, Exception);

// A prepared statement, finalized with the object.
class TSQLiteStatement {
public:
  TSQLiteStatement(sqlite3* DB, const std::string& SQL);
  ~TSQLiteStatement();
  TSQLiteStatement(const TSQLiteStatement&) = delete;
  TSQLiteStatement& operator=(const TSQLiteStatement&) = delete;

  // Parameters count from 1.
  void BindText(int Index, StringView Value);
  void BindDouble(int Index, double Value);
  void BindNull(int Index);
  // True while a row is there.
  bool Step();
  void Reset();
  sqlite3_stmt* Handle() const { return FStmt; }

private:
  sqlite3* FDB;
  sqlite3_stmt* FStmt = nullptr;
};

// The scratch database: the collation "UTF16" (ICU, case ignored) and the
// PRAGMAs of a fast import are set up when it opens.
class TCSVDatabase {
public:
  // Creates and opens the file.
  explicit TCSVDatabase(const String& FileName);
  // Closes it and deletes the file.
  ~TCSVDatabase();
  TCSVDatabase(const TCSVDatabase&) = delete;
  TCSVDatabase& operator=(const TCSVDatabase&) = delete;

  // Runs statements of our own text (never CSV text).
  void Execute(const std::string& SQL);
  std::unique_ptr<TSQLiteStatement> Prepare(const std::string& SQL);
  void StartTransaction() { Execute("begin deferred transaction"); }
  void Commit() { Execute("commit"); }
  void Rollback();
  // Savepoints by name. The name is an SQL identifier written into the
  // statement, so only letters, digits and underscores are accepted; any
  // other name raises ESQLiteError before SQLite sees it.
  void Savepoint(const String& Name);
  void Release(const String& Name);
  void RollbackSavepoint(const String& Name);
  std::int64_t LastInsertRowID() const;
  const String& FileName() const { return FFileName; }
  sqlite3* Handle() const { return FDB; }

private:
  String FFileName;
  sqlite3* FDB = nullptr;
  void* FCollator = nullptr;  // UCollator
};

// A field's type, from its result column's declared type.
enum TCSVFieldType { cftString, cftInteger, cftFloat, cftDate, cftTime, cftDateTime, cftBoolean };

// The field type of a declared column type (case ignored): "date", "time",
// "datetime" and "boolean" name theirs; "numeric(p,0)" is an integer; then
// SQLite's own affinity rules: INT an integer, REAL/FLOA/DOUB/NUMERIC/DECIMAL
// a float; anything else, and no declared type, a string.
TCSVFieldType CSVFieldTypeOf(const char* DeclType);

// A string field's text is cut to this many characters.
constexpr int kCSVStringFieldSize = 255;

// One field of the dataset: the result column and what the pane shows of it.
struct TCSVField {
  String FieldName;
  TCSVFieldType DataType = cftString;
  String DisplayLabel;
  int DisplayWidth = 0;
  bool Visible = true;
  TCSVColumnProperties* Column = nullptr;  // none for "id"
};

// The result of "select * from Data", read record by record.
class TCSVDataset {
public:
  TCSVDataset(TCSVDatabase& DB, const std::string& SQL);
  std::vector<TCSVField>& Fields() { return FFields; }
  bool Eof() const { return FEof; }
  void Next();
  // The text of field Index in the current record (empty for NULL): a date,
  // time or date-time field shows its Julian day number in the locale's
  // format, a string field at most kCSVStringFieldSize characters.
  String Text(int Index) const;

private:
  std::unique_ptr<TSQLiteStatement> FStmt;
  std::vector<TCSVField> FFields;
  bool FEof = true;
};

using TCSVRow = std::vector<String>;
using TCSVImportRow = std::function<void(const TCSVRow& Row, int Progress, bool& bCancel)>;

// Reads a CSV file's logical lines and hands each one's visible fields to OnImportRow.
class TCSVImport {
public:
  explicit TCSVImport(TCSVProperties& Properties) : FProperties(Properties) {}
  void Execute(const String& FileName);
  bool Canceled() const { return FCanceled; }
  // Physical lines read by the last Execute after the skipped ones.
  int LinesRead() const { return FLinesRead; }

  TCSVImportRow OnImportRow;
  // Physical lines read at most (the lines a logical line joins count); 0 or below: no limit.
  int Limit = 0;

private:
  TCSVProperties& FProperties;
  bool FCanceled = false;
  int FLinesRead = 0;
};

class TCSVTask : public TCustomTask {
public:
  explicit TCSVTask(TCustomProperties& Properties);
  ~TCSVTask() override;

  TConvertResult DoConvert(const String& Source, const String& Dest, const TCustomInfoRef& CustomInfo) override;
  TConvertResult Convert(const String& Source, const String& Dest, const TCustomInfoRef& CustomInfo) override;
  TConvertResult EndCombine(const String& Dest) override;

  virtual TConvertResult WriteOutput(const String& Dest) = 0;
  virtual bool IsCombine() const { return FProperties.CombineFiles(); }
  virtual int RowLimit() const { return FProperties.GetPreview() ? kCSVAnalysisRows : -1; }
  virtual void FreeData() { FData.reset(); }

  TCSVProperties& CSVProperties() const { return static_cast<TCSVProperties&>(FProperties); }
  const String& DatabaseFileName() const { return FDB->FileName(); }
  int RecordCount() const { return FRecordCount; }

protected:
  std::unique_ptr<TCSVDataset> FData;

private:
  void CreateTables();
  void ImportRow(const TCSVRow& Row, int Progress, bool& Cancel);
  TConvertResult Finish(const String& Dest);

  std::unique_ptr<TSQLiteStatement> FInsertStmt;
  std::unique_ptr<TSQLiteStatement> FInsertStrStmt;
  std::unique_ptr<TCSVDatabase> FDB;
  std::map<String, PCSVColumnProperties> FCols;
  // The visible columns in insert order.
  std::vector<PCSVColumnProperties> FInsertColumns;
  int FRecordCount = 0;
  String FSourceFile;
};

// The pane's task: at most 1000 lines, and the dataset stays open for the pane.
class TCSVTaskPreview final : public TCSVTask {
public:
  using TCSVTask::TCSVTask;
  ~TCSVTaskPreview() override { FData.reset(); }
  TConvertResult WriteOutput(const String&) override { return crOK; }
  int RowLimit() const override { return 1000; }
  void FreeData() override {}
  TCSVDataset* Data() const { return FData.get(); }
};

// A date-time from a CSV value: the locale's formats, then the masks of the
// input formats (DateTime, Date, Time); a mask result of 0 fails.
bool CSVValueToDateTime(StringView Text, const TCSVFormats& Formats, TDateTime& Value);

}  // namespace qvx
