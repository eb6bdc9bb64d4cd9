#pragma once
// The property registry: for a kind of control, the name of the property that
// carries its value, so that wizard pages bind controls to job properties by name.
#include <vector>

#include "Converter/Core/PropInfo.h"

namespace qvx {

class TPropertyManager {
public:
  // Appends ClassName "=" PropName with TypeKind unless that entry (compared
  // without ASCII case) is present.
  void RegisterProperty(StringView ClassName, StringView PropName, TTypeKind TypeKind);
  // The property of the first entry of ClassName whose kind is TypeKind or
  // tkUnknown; else that of the first entry of ClassName; else empty.
  String GetDefProp(StringView ClassName, TTypeKind TypeKind) const;

private:
  struct TEntry {
    String ClassName;
    String PropName;
    TTypeKind TypeKind;
  };
  std::vector<TEntry> FProps;
};

TPropertyManager& PropertyManager();

}  // namespace qvx
