// The one list of targets, gathered from the entries of each library
// (fuzz/entries/).
#include "fuzz/FuzzEntries.h"

#include <vector>

#include "Common/xException.h"
#include "fuzz/entries/LibraryEntries.h"
// fontconfig keeps what a lookup allocates to the end of the process: Poppler's
// font lookup and the PDF writer's installed fonts (the printed mail document).
#include "support/PopplerLeaks.h"

namespace qvx::fuzz {

std::span<const TFuzzTarget> FuzzTargets()
{
  static const std::vector<TFuzzTarget> targets = [] {
    std::vector<TFuzzTarget> all;
    for (const std::span<const TFuzzTarget> library :
         {StorageEntries(), ImagingEntries(), HtmlEntries(), ImportEntries(), MetafileEntries(), RichTextEntries(),
          DrawingEntries(), SheetEntries(), PdfImportEntries(), CsvEntries(), MailEntries(), ImageTaskEntries(),
#ifdef QVX_PDF_TOOLKIT_ENTRY
          PdfToolkitEntries(),
#endif
          HtmlTaskEntries()})
      all.insert(all.end(), library.begin(), library.end());
    return all;
  }();
  return targets;
}

TFuzzEntry FindFuzzEntry(std::string_view name)
{
  for (const TFuzzTarget& target : FuzzTargets())
    if (name == target.Name) return target.Entry;
  return nullptr;
}

bool RunFuzzEntry(TFuzzEntry entry, std::string_view bytes)
{
  try {
    entry(bytes);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

}  // namespace qvx::fuzz
