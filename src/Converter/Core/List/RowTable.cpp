#include "Converter/Core/List/RowTable.h"

#include <algorithm>

#include "Common/xDateFormat.h"
#include "Common/xFormatSettings.h"
#include "Common/xUnicode.h"

namespace qvx {

namespace {

// The variant alternative each field type holds.
std::size_t AlternativeOf(TFieldType type)
{
  switch (type) {
    case ftInteger: return 1;
    case ftBoolean: return 2;
    case ftWideString: return 3;
    case ftString: return 4;
    case ftDateTime: return 5;
    case ftLargeint: return 6;
  }
  return 0;
}

const TFieldValue& NullValue()
{
  static const TFieldValue null;
  return null;
}

}  // namespace

// ---------------------------------------------------------------- TRowField

TRowField::TRowField(TRowTable& Table, int Slot, String Name, TFieldType DataType, int Size)
    : FTable(Table), FSlot(Slot), FFieldName(std::move(Name)), FDataType(DataType), FSize(Size)
{
}

String TRowField::DisplayText() const
{
  if (OnGetText) return OnGetText(*this);
  struct TText {
    String operator()(std::monostate) const { return String(); }
    String operator()(std::int32_t v) const { return IntToStr(v); }
    String operator()(bool v) const { return v ? u"True" : u"False"; }
    String operator()(const String& v) const { return v; }
    String operator()(const RawByteString& v) const { return Utf8ToString(v); }
    String operator()(TDateTime v) const
    {
      return FormatDateTime(FormatSettings().ShortDateFormat + u" " + FormatSettings().ShortTimeFormat, v);
    }
    String operator()(std::int64_t v) const { return IntToStr(v); }
  };
  return std::visit(TText(), Value());
}

int TRowField::Index() const
{
  const auto& fields = FTable.FFields;
  return static_cast<int>(std::find(fields.begin(), fields.end(), this) - fields.begin());
}

void TRowField::SetIndex(int Value)
{
  auto& fields = FTable.FFields;
  fields.erase(fields.begin() + Index());
  const int last = static_cast<int>(fields.size());
  fields.insert(fields.begin() + std::clamp(Value, 0, last), this);
}

const TFieldValue& TRowField::Value() const
{
  return FTable.CurrentValue(FSlot);
}

TFieldValue TRowField::Prepare(TFieldValue Value) const
{
  if (std::holds_alternative<std::monostate>(Value)) return Value;
  if (Value.index() != AlternativeOf(FDataType))
    throw EDatabaseError(u"Field '" + FFieldName + u"' cannot take a value of another type");
  if (FSize > 0) {
    if (auto* text = std::get_if<String>(&Value); text && text->size() > static_cast<std::size_t>(FSize))
      text->resize(static_cast<std::size_t>(FSize));
    if (auto* bytes = std::get_if<RawByteString>(&Value); bytes && bytes->size() > static_cast<std::size_t>(FSize))
      bytes->resize(static_cast<std::size_t>(FSize));
  }
  return Value;
}

void TRowField::SetValue(TFieldValue Value)
{
  FTable.BufferValue(FSlot) = Prepare(std::move(Value));
}

// ---------------------------------------------------------------- TRowTable

TRowTable::TRowTable() : FRecId(&AddField(u"RecId", ftInteger, 0, false)) {}

TRowTable::~TRowTable() = default;

TRowField& TRowTable::AddField(const String& Name, TFieldType DataType, int Size, bool Visible)
{
  if (FindField(Name)) throw EDatabaseError(u"Duplicate field name '" + Name + u"'");
  const int slot = static_cast<int>(FOwnFields.size());
  FOwnFields.push_back(std::unique_ptr<TRowField>(new TRowField(*this, slot, Name, DataType, Size)));
  TRowField& field = *FOwnFields.back();
  field.Visible = Visible;
  FFields.push_back(&field);
  return field;
}

TRowField* TRowTable::FindField(StringView Name) const
{
  for (const auto& field : FOwnFields)
    if (SameTextAscii(field->FieldName(), Name)) return field.get();
  return nullptr;
}

TRowField& TRowTable::FieldByName(StringView Name) const
{
  TRowField* field = FindField(Name);
  if (!field) throw EDatabaseError(u"Field '" + String(Name) + u"' not found");
  return *field;
}

void TRowTable::CheckBrowse() const
{
  if (FState != dsBrowse) throw EDatabaseError(u"Table is being edited");
}

void TRowTable::SetRecNo(int Value)
{
  CheckBrowse();
  if (Value < 1 || Value > RecordCount()) throw EDatabaseError(u"Record number out of range");
  FRecNo = Value;
}

const TFieldValue& TRowTable::CurrentValue(int Slot) const
{
  const auto slot = static_cast<std::size_t>(Slot);
  if (FState != dsBrowse) return slot < FBuffer.size() ? FBuffer[slot] : NullValue();
  if (FRecNo == 0) return NullValue();
  const TRow& row = FRows[static_cast<std::size_t>(FRecNo - 1)];
  return slot < row.size() ? row[slot] : NullValue();
}

TFieldValue& TRowTable::BufferValue(int Slot)
{
  if (FState == dsBrowse) throw EDatabaseError(u"Table is not in edit mode");
  return FBuffer[static_cast<std::size_t>(Slot)];
}

void TRowTable::Append()
{
  CheckBrowse();
  FBuffer.assign(FOwnFields.size(), TFieldValue());
  FState = dsInsert;
}

void TRowTable::Edit()
{
  CheckBrowse();
  if (FRecNo == 0) throw EDatabaseError(u"Table is empty");
  FBuffer = FRows[static_cast<std::size_t>(FRecNo - 1)];
  FBuffer.resize(FOwnFields.size());
  FState = dsEdit;
}

void TRowTable::Post()
{
  if (FState == dsBrowse) throw EDatabaseError(u"Table is not in edit mode");
  const auto indexSlot = FIndexField ? static_cast<std::size_t>(FIndexField->FSlot) : 0;
  if (FState == dsInsert) {
    FBuffer[static_cast<std::size_t>(FRecId->FSlot)] = FNextRecId++;
    FRows.push_back(std::move(FBuffer));
    FRecNo = RecordCount();
    if (FIndexField) IndexAdd(FRows.back()[indexSlot], FRecNo);
  } else {
    TRow& row = FRows[static_cast<std::size_t>(FRecNo - 1)];
    if (FIndexField) {
      const TFieldValue& old = indexSlot < row.size() ? row[indexSlot] : NullValue();
      if (old != FBuffer[indexSlot]) {
        IndexRemove(old, FRecNo);
        IndexAdd(FBuffer[indexSlot], FRecNo);
      }
    }
    row = std::move(FBuffer);
  }
  FBuffer.clear();
  FState = dsBrowse;
}

void TRowTable::Cancel()
{
  FBuffer.clear();
  FState = dsBrowse;
}

void TRowTable::EmptyTable()
{
  Cancel();
  FRows.clear();
  FIndex.clear();
  FRecNo = 0;
}

const TFieldValue& TRowTable::StoredValue(int RecNo, const TRowField& Field) const
{
  const TRow& row = FRows.at(static_cast<std::size_t>(RecNo - 1));
  const auto slot = static_cast<std::size_t>(Field.FSlot);
  return slot < row.size() ? row[slot] : NullValue();
}

void TRowTable::SetStoredValue(int RecNo, const TRowField& Field, TFieldValue Value)
{
  TRow& row = FRows.at(static_cast<std::size_t>(RecNo - 1));
  const auto slot = static_cast<std::size_t>(Field.FSlot);
  if (slot >= row.size()) row.resize(FOwnFields.size());
  TFieldValue prepared = Field.Prepare(std::move(Value));
  if (&Field == FIndexField) {
    IndexRemove(row[slot], RecNo);
    IndexAdd(prepared, RecNo);
  }
  row[slot] = std::move(prepared);
}

void TRowTable::SetIndexField(TRowField& Field)
{
  if (Field.DataType() != ftWideString) throw EDatabaseError(u"Only a wide-string field can be indexed");
  FIndexField = &Field;
  FIndex.clear();
  for (int recNo = 1; recNo <= RecordCount(); ++recNo) IndexAdd(StoredValue(recNo, Field), recNo);
}

int TRowTable::IndexOf(StringView Key) const
{
  const auto found = FIndex.find(String(Key));
  return found == FIndex.end() ? 0 : found->second;
}

void TRowTable::IndexAdd(const TFieldValue& Key, int RecNo)
{
  // The first row with a value keeps it in the index.
  if (const auto* key = std::get_if<String>(&Key)) FIndex.emplace(*key, RecNo);
}

void TRowTable::IndexRemove(const TFieldValue& Key, int RecNo)
{
  const auto* key = std::get_if<String>(&Key);
  if (!key) return;
  const auto found = FIndex.find(*key);
  if (found != FIndex.end() && found->second == RecNo) FIndex.erase(found);
}

}  // namespace qvx
