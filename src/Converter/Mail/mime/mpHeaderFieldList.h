#pragma once
// Indexes and edits the header block of a message or MIME part in place, over a
// list of lines owned by the caller. Lines hold the header as read: each code
// unit of an 8-bit line is one byte of the message (see docs/architecture.md).
#include "Common/xTypes.h"

namespace qvx {

class TMpHeaderFieldList {
public:
  struct TFieldEntry {
    String Name;  // lower-cased, as written before the first ":"
    int Line = 0;
  };

  // Where an item sits in a value; Pos is npos when the item is absent.
  struct TItemPos {
    std::size_t Pos = String::npos;  // start of the item name (of the value for the main value)
    std::size_t Len = 0;             // from Pos to the end of the value
    std::size_t ValueStart = 0;
    String Value;
  };

  TMpHeaderFieldList() = default;
  virtual ~TMpHeaderFieldList() = default;
  TMpHeaderFieldList(const TMpHeaderFieldList&) = delete;
  TMpHeaderFieldList& operator=(const TMpHeaderFieldList&) = delete;

  const std::vector<TFieldEntry>& FieldList() const { return FFieldList; }
  TStringList* Source() const { return FSource; }
  int HeaderEnd() const { return FHeaderEnd; }
  int HeaderStart() const { return FHeaderStart; }
  int CharsPerLine = 0;  // fold width of inserted lines; 0: no folding
  char16_t ItemDelimiter = u';';

  virtual StringView GetQuoteChars() const;
  virtual StringView GetItemDelimiters() const;
  virtual StringView GetFoldingChars() const;
  virtual StringView GetWhiteSpaceChars() const;

  // Indexes the header from startLine; returns HeaderEnd.
  virtual int Parse(int startLine, TStringList& source);

  int GetFieldIndex(StringView name) const;
  int GetFieldStart(int field) const;
  int GetFieldStart(StringView name) const { return GetFieldStart(GetFieldIndex(name)); }
  int GetFieldEnd(int field) const;
  int GetFieldEnd(StringView name) const { return GetFieldEnd(GetFieldIndex(name)); }
  void GetFieldSource(int field, TStringList& target) const;
  void GetFieldSource(StringView name, TStringList& target) const { GetFieldSource(GetFieldIndex(name), target); }
  String GetFieldName(int field) const;
  String GetFieldName(StringView name) const { return GetFieldName(GetFieldIndex(name)); }

  // The unfolded value, trimmed.
  virtual String GetFieldValue(int field) const;
  String GetFieldValue(StringView name) const { return GetFieldValue(GetFieldIndex(name)); }
  // One item of a value; with an empty item name, the main value.
  virtual String GetFieldValueItem(StringView value, StringView itemName) const;

  String GetItemNameValuePair(StringView itemName, StringView value) const;
  static String GetNameValuePair(StringView name, StringView value);

  void AddField(StringView name, StringView value) { InsertField(FHeaderEnd, name, value); }
  void AddNonFoldedField(StringView name, StringView value) { InsertNonFoldedField(FHeaderEnd, name, value); }
  void AddFieldIfNotExist(StringView name, StringView value) { InsertFieldIfNotExist(FHeaderEnd, name, value); }
  void AddEmptyField(StringView name) { InsertEmptyField(FHeaderEnd, name); }
  void AddFields(const TStringList& lines);
  void AddArrayField(StringView name, const TStringList& values);
  void AddEndOfHeader();
  void InsertField(int index, StringView name, StringView value);
  void InsertNonFoldedField(int index, StringView name, StringView value);
  void InsertFieldIfNotExist(int index, StringView name, StringView value);
  void InsertEmptyField(int index, StringView name);

  void AddFieldItem(int field, StringView itemName, StringView value, bool newLine = false);
  void AddFieldItem(StringView name, StringView itemName, StringView value, bool newLine = false)
  {
    AddFieldItem(GetFieldIndex(name), itemName, value, newLine);
  }
  void AddQuotedFieldItem(int field, StringView itemName, StringView value, bool newLine = false);
  void AddQuotedFieldItem(StringView name, StringView itemName, StringView value, bool newLine = false)
  {
    AddQuotedFieldItem(GetFieldIndex(name), itemName, value, newLine);
  }
  void AddEmptyFieldItem(int field, StringView itemName);
  void AddEmptyFieldItem(StringView name, StringView itemName) { AddEmptyFieldItem(GetFieldIndex(name), itemName); }

  void RemoveField(int field);
  void RemoveField(StringView name) { RemoveField(GetFieldIndex(name)); }
  void RemoveFieldItem(int field, StringView itemName) { RemoveValueItem(field, itemName); }
  void RemoveFieldItem(StringView name, StringView itemName) { RemoveValueItem(GetFieldIndex(name), itemName); }
  void ClearFieldItem(int field, StringView itemName) { ClearValueItem(field, itemName); }
  void ClearFieldItem(StringView name, StringView itemName) { ClearValueItem(GetFieldIndex(name), itemName); }

protected:
  // The field's lines joined as RFC 5322 unfolds them: only the line breaks go.
  // With separateAddresses, a "," is put between a ">" and a continuation line;
  // with keepLineBreaks the lines stay joined by CR LF (folds kept for decoding).
  String UnfoldFieldLines(int field, bool separateAddresses, bool keepLineBreaks = false) const;
  virtual String InternalGetFieldValue(int field) const;
  virtual TItemPos GetValueItemPos(StringView value, StringView itemName) const;
  virtual void InsertFieldLine(int index, StringView line, bool fold);
  virtual void InsertItem(int field, StringView itemText, bool newLine);
  virtual void RemoveValueItem(int field, StringView itemName);
  virtual void ClearValueItem(int field, StringView itemName);
  virtual void InsertFieldLines(int index, const TStringList& lines);
  virtual void DeleteFieldLines(int field);

  // Inserts the line at index cut before white space into lines of about
  // CharsPerLine; the first piece gets firstPrefix. Returns the lines inserted.
  int FoldLine(StringView line, int index, StringView firstPrefix);
  void CheckSource() const;
  bool IsContinuation(int line) const;
  bool ValidField(int field) const { return field >= 0 && field < static_cast<int>(FFieldList.size()); }
  void Reparse() { Parse(FHeaderStart, *FSource); }
  // Replaces the field's lines by the CR LF separated lines of text.
  void ReplaceFieldText(int field, StringView text);
  String JoinFieldLines(int field) const;

private:
  void EditValueItem(int field, StringView itemName, bool removeName);

  std::vector<TFieldEntry> FFieldList;
  TStringList* FSource = nullptr;
  int FHeaderEnd = 0;
  int FHeaderStart = 0;
};

}  // namespace qvx
