#pragma once
// The in-memory table behind the message list. Fields are typed and fixed once
// declared; rows are only appended (or all emptied at once) and are addressed by
// their 1-based record number in O(1). A cursor selects the current row; field
// values are read from it and written through an edit buffer (Append or Edit,
// then Post or Cancel). One wide-string field may be indexed: its value finds
// the first row holding it without a scan.
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <variant>
#include <vector>

#include "Common/xDateTime.h"
#include "Common/xException.h"
#include "Common/xTypes.h"

namespace qvx {

QVX_DECLARE_EXCEPTION(EDatabaseError, Exception);

enum TFieldType { ftInteger, ftBoolean, ftWideString, ftString, ftDateTime, ftLargeint };

// One stored value; std::monostate is Null. Each field type keeps one
// alternative: integer int32, Boolean bool, wide string String, (8-bit) string
// RawByteString, date-time TDateTime, large integer int64.
using TFieldValue = std::variant<std::monostate, std::int32_t, bool, String, RawByteString, TDateTime, std::int64_t>;

enum TDataSetState { dsBrowse, dsEdit, dsInsert };

// How a view aligns a field's text in its cells.
enum TAlignment { taLeftJustify, taRightJustify, taCenter };

class TRowTable;

class TRowField {
public:
  TRowField(const TRowField&) = delete;
  TRowField& operator=(const TRowField&) = delete;

  const String& FieldName() const { return FFieldName; }
  TFieldType DataType() const { return FDataType; }
  // Characters a string field keeps (longer text is cut); 0 keeps all.
  int Size() const { return FSize; }
  // Position among the table's fields (the column order), from 0.
  int Index() const;
  void SetIndex(int Value);

  bool Visible = true;
  // Not offered to the user as a column.
  bool SystemField = false;
  String DisplayLabel;
  TAlignment Alignment = taLeftJustify;
  // Gives the text a view shows for the current row (a formatted size, text read
  // on demand); without it the value's plain form is shown.
  std::function<String(const TRowField& Field)> OnGetText;
  // The current row's text as a view shows it: empty for Null, decimal numbers,
  // "True"/"False", dates in the short date and time formats, 8-bit text as UTF-8.
  String DisplayText() const;

  // The current row's value (the edit buffer's while editing).
  const TFieldValue& Value() const;
  // Raises EDatabaseError for a value of another type; cuts strings to Size.
  void SetValue(TFieldValue Value);
  bool IsNull() const { return std::holds_alternative<std::monostate>(Value()); }
  void Clear() { SetValue(std::monostate()); }

  // Typed reads give 0, false or empty for Null.
  std::int32_t AsInteger() const { return Read<std::int32_t>(); }
  bool AsBoolean() const { return Read<bool>(); }
  String AsString() const { return Read<String>(); }
  RawByteString AsAnsiString() const { return Read<RawByteString>(); }
  TDateTime AsDateTime() const { return Read<TDateTime>(); }
  std::int64_t AsLargeInt() const { return Read<std::int64_t>(); }
  void SetAsInteger(std::int32_t V) { SetValue(V); }
  void SetAsBoolean(bool V) { SetValue(V); }
  void SetAsString(StringView V) { SetValue(String(V)); }
  void SetAsAnsiString(std::string_view V) { SetValue(RawByteString(V)); }
  void SetAsDateTime(TDateTime V) { SetValue(V); }
  void SetAsLargeInt(std::int64_t V) { SetValue(V); }

private:
  friend class TRowTable;
  TRowField(TRowTable& Table, int Slot, String Name, TFieldType DataType, int Size);
  template <class T>
  T Read() const;
  // Checks the value's type and cuts a string to Size.
  TFieldValue Prepare(TFieldValue Value) const;

  TRowTable& FTable;
  int FSlot;  // the place of the value in every row, fixed
  String FFieldName;
  TFieldType FDataType;
  int FSize;
};

class TRowTable {
public:
  // Every table has the integer field "RecId": a number given to each row when it
  // is first posted, never reused within the table.
  TRowTable();
  ~TRowTable();
  TRowTable(const TRowTable&) = delete;
  TRowTable& operator=(const TRowTable&) = delete;

  // EDatabaseError when a field of that name (ASCII case ignored) exists.
  TRowField& AddField(const String& Name, TFieldType DataType, int Size, bool Visible);
  // ASCII case ignored; nullptr when absent.
  TRowField* FindField(StringView Name) const;
  // EDatabaseError "Field 'Name' not found" when absent.
  TRowField& FieldByName(StringView Name) const;
  // In column order.
  const std::vector<TRowField*>& Fields() const { return FFields; }

  int RecordCount() const { return static_cast<int>(FRows.size()); }
  // The current row, 0 when the table is empty.
  int RecNo() const { return FRecNo; }
  // Moves the cursor (only while not editing); EDatabaseError outside 1..RecordCount.
  void SetRecNo(int Value);

  TDataSetState State() const { return FState; }
  // Starts a new row, all Null, that Post adds at the end.
  void Append();
  // Starts editing the current row.
  void Edit();
  // Stores the edit buffer; an appended row becomes the current row.
  void Post();
  void Cancel();
  // Removes every row (fields stay; RecId numbering goes on).
  void EmptyTable();

  // A row's stored value, read or written directly, without cursor or edit.
  const TFieldValue& StoredValue(int RecNo, const TRowField& Field) const;
  void SetStoredValue(int RecNo, const TRowField& Field, TFieldValue Value);

  // Indexes a wide-string field (replacing any earlier index).
  void SetIndexField(TRowField& Field);
  // The first row whose indexed value equals Key (with case), 0 when none.
  int IndexOf(StringView Key) const;

private:
  friend class TRowField;
  using TRow = std::vector<TFieldValue>;

  const TFieldValue& CurrentValue(int Slot) const;
  TFieldValue& BufferValue(int Slot);
  void CheckBrowse() const;
  void IndexRemove(const TFieldValue& Key, int RecNo);
  void IndexAdd(const TFieldValue& Key, int RecNo);

  std::vector<std::unique_ptr<TRowField>> FOwnFields;  // by slot
  std::vector<TRowField*> FFields;                      // column order
  std::vector<TRow> FRows;
  TRow FBuffer;
  TDataSetState FState = dsBrowse;
  int FRecNo = 0;
  std::int32_t FNextRecId = 1;
  TRowField* FRecId;
  TRowField* FIndexField = nullptr;
  std::unordered_map<String, int> FIndex;
};

template <class T>
T TRowField::Read() const
{
  const TFieldValue& value = Value();
  if (const T* v = std::get_if<T>(&value)) return *v;
  if (!std::holds_alternative<std::monostate>(value))
    throw EDatabaseError(u"Field '" + FFieldName + u"' holds another type");
  return T();
}

}  // namespace qvx
