#pragma once
// The system's printers through CUPS, as the printer list of the conversion
// core (Converter/Core/PrinterList.h).
#include "Converter/Core/PrinterList.h"

namespace qvx::draw {

// The destinations CUPS knows, the default one marked; false when CUPS gives
// none (no scheduler, or no printer set up).
bool ReadCupsPrinters(TPrinterList& List);
// Makes ReadCupsPrinters the core's printer list.
void InstallPrinterList();

}  // namespace qvx::draw
