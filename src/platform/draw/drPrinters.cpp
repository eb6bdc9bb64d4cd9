#include "platform/draw/drPrinters.h"

#include <cups/cups.h>

#include "Common/xUnicode.h"

namespace qvx::draw {

bool ReadCupsPrinters(TPrinterList& List)
{
  cups_dest_t* dests = nullptr;
  const int count = cupsGetDests(&dests);
  for (int i = 0; i < count; ++i) {
    // Instances are saved option sets of a printer, not printers of their own.
    if (dests[i].instance) continue;
    if (dests[i].is_default) List.DefaultIndex = static_cast<int>(List.Names.size());
    List.Names.push_back(Utf8ToString(dests[i].name));
  }
  cupsFreeDests(count, dests);
  return count > 0;
}

void InstallPrinterList()
{
  SetPrinterListSource(&ReadCupsPrinters);
}

}  // namespace qvx::draw
