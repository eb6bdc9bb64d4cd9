#pragma once
// The name=value list of a document's form inputs: writing a name writes
// the inputs of that name.
#include <vector>

#include "Common/xTypes.h"

namespace html {

using qvx::String;
using qvx::StringView;

class THtDocument;

class TFormValuesList {
public:
  explicit TFormValuesList(THtDocument& ADocument) : Document(ADocument) {}

  THtDocument& Document;  // not owned
  // While set, stored values are not written into the inputs.
  bool Updating = false;

  // The lines, name=value, in the order the names came.
  const std::vector<String>& Lines() const { return FLines; }
  // The value stored for the name (letter case ignored); empty when none.
  String Values(StringView Name) const;
  // Stores the value of the name (replacing its line, names compared
  // ignoring case; an empty value removes the line); unless Updating, every
  // form input of that name in document order takes the value.
  void SetValue(StringView Name, StringView Value);
  void Clear() { FLines.clear(); }

private:
  // The line of the name; -1 when none.
  int IndexOfName(StringView Name) const;

  std::vector<String> FLines;
};

// The name and value of a line name=value: all of it the value without "=".
void SplitFormValue(StringView Line, String& Name, String& Value);

}  // namespace html
