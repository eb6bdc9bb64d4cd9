// The CSV preview (Converter/CSV).
#include "fuzz/entries/LibraryEntries.h"

#include <string_view>

#include "Converter/CSV/CSVProp.h"
#include "fuzz/entries/EntrySupport.h"

namespace qvx::fuzz {
namespace {

// A CSV attachment through the preview's analysis: code page and delimiter
// detection, line joining, splitting and the value analysis of every column.
void FuzzCsv(std::string_view bytes)
{
  const TTempInput file(bytes, u".csv");
  TCSVProperties props;
  props.FirstRowIsHeader = true;
  props.SetPreview(true);
  props.List().Add(file.Path());
  props.AutoDetectDelimiters();
  props.LoadColumns(file.Path(), false);
}

constexpr TFuzzTarget kEntries[] = {
    {"csv", FuzzCsv},
};

}  // namespace

std::span<const TFuzzTarget> CsvEntries() { return kEntries; }

}  // namespace qvx::fuzz
