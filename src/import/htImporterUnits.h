#pragma once
// The importers' start-up: the converter registration table and the format
// qualifier installed in the engine's converter registry.
#include <memory>
#include <span>

#include "html/canvas/htDocumentConverter.h"

namespace html {

// One row of the registration table: the format (the lookup key, upper
// case; the mask is "*." and the format in lower case), its display name
// and the converter every registration makes anew, so rows never share one.
struct TImporterRow {
  const char16_t* Format;
  const char16_t* Name;
  std::shared_ptr<IHtDocumentConverter> (*NewConverter)();
};

// The rows in registration order. Each importer adds its row at its place in
// the table, so the registry lists the formats in the table's order.
std::span<const TImporterRow> ImporterTable();

// Registers every row's converter and installs THtFormatQualifier; runs once
// (a second call does nothing).
void InitImporterUnits();

}  // namespace html
