#pragma once
// The header block of a message being written: header lines folded to a line
// width, values read back unfolded, and the parameters of structured values.
#include "Common/xTypes.h"

namespace qvx {

enum TNetHeaderQuotingType { QuotePlain, QuoteRFC822, QuoteMIME, QuoteHTTP };

class TNetHeaderList {
public:
  explicit TNetHeaderList(TNetHeaderQuotingType quoteType = QuoteRFC822);

  bool FUnfoldLines = true;
  bool FFoldLines = true;
  int FFoldLinesLength;

  const TStringList& Lines() const { return FLines; }
  int Count() const { return static_cast<int>(FLines.size()); }
  void Clear() { FLines.clear(); }
  // The field lines of a header block (CR LF, LF or CR end a line), appended
  // as they are; empty and blank lines, lines that are no field (an mbox
  // envelope "From " line, text without "name:") and their continuation lines
  // are left out.
  void AddText(StringView text);
  void Assign(const TNetHeaderList& source) { FLines = source.FLines; }

  // Appends the header when name and value are both non-empty.
  void AddValue(StringView name, StringView value);
  // Replaces the first header of that name (or appends it); an empty value
  // deletes it with its continuation lines.
  void SetValue(StringView name, StringView value);
  // The unfolded value of the first header of that name; empty when absent.
  String GetValue(StringView name) const;
  int IndexOfName(StringView name) const;
  // The text before the line's first ":" (empty for a line without one).
  String GetName(int index) const;
  // The values of every header of that name, in order.
  void Extract(StringView name, TStringList& dest) const;

  String GetParam(StringView name, StringView param) const;
  // An empty value removes the parameter.
  void SetParam(StringView name, StringView param, StringView value);
  // The value's text after its first ";", trimmed.
  String GetAllParams(StringView name) const;
  // Keeps the value's item and puts the parameters after it; nothing when the
  // header is absent.
  void SetAllParams(StringView name, StringView params);

private:
  TNetHeaderQuotingType QuoteTypeOf(StringView name) const;
  // The header's lines from index: the header line and its continuation lines.
  int LineCountAt(int index) const;
  void DeleteAt(int index);
  // The line wrapped into lines, inserted at index.
  void InsertFolded(int index, StringView name, StringView value);

  TNetHeaderQuotingType FQuoteType;
  TStringList FLines;
};

// The item of a structured value (its text before the first ";", trimmed).
String HeaderValueItem(StringView value);
// The parameter of a structured value ("item; name=value; ..."): quotes taken
// off, backslash escapes resolved; empty when absent.
String HeaderValueParam(StringView value, StringView param);
// The value with that parameter removed.
String RemoveHeaderParam(StringView value, StringView param);
// "; name=value" with the value quoted when the quoting type asks for it.
String FormatHeaderParam(StringView param, StringView value, TNetHeaderQuotingType quoteType);

// Replaces every match of the pattern (letter case ignored, "." matching line
// breaks) by the replacement ("$1" for group 1); true when something changed.
bool RegExReplaceText(StringView pattern, StringView replacement, String& text);
// A TNEF content type named like "winmail.dat" becomes "multipart/mixed", so
// that the header block reads again as the message it was converted into.
String FixTnefContentType(StringView text);

}  // namespace qvx
