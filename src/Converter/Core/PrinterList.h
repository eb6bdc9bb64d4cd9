#pragma once
// The printers of the system. The drawing layer installs the source that asks
// the print system (CUPS); without one, and when the print system cannot be
// asked, there are no printers.
#include <functional>
#include <vector>

#include "Common/xTypes.h"

namespace qvx {

struct TPrinterList {
  std::vector<String> Names;
  int DefaultIndex = -1;  // the default printer in Names, -1 when none is set
};

// Fills the list; false when the print system could not be asked.
using TPrinterListSource = std::function<bool(TPrinterList& List)>;

void SetPrinterListSource(TPrinterListSource Source);
// False without a source or when the source fails (List is then empty).
bool GetPrinterList(TPrinterList& List);

}  // namespace qvx
