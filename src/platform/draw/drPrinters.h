#pragma once
// The system's printers through CUPS: the printer list, each printer's state
// and papers, and the print sink of the conversion core
// (Converter/Core/PrinterList.h).
#include <string>
#include <utility>
#include <vector>

#include "Converter/Core/PrinterList.h"

namespace qvx::draw {

// The destinations CUPS knows, the default one marked; false when CUPS gives
// none (no scheduler, or no printer set up).
bool ReadCupsPrinters(TPrinterList& List);
// The state of a CUPS printer and the papers of its media list.
bool ReadCupsPrinterDetails(const String& Name, TPrinterDetails& Details);
// The status word of a CUPS printer-state (3 idle, 4 processing, 5 stopped)
// and its printer-state-reasons (keywords separated by commas).
unsigned PrinterStatusOf(int State, const std::string& Reasons);
// A paper of a media size in hundredths of a millimetre, with its Windows
// number (256 when the size has none). Name is CUPS's caption; when it is
// missing or the keyword itself, the paper is named by its standard size or
// by the keyword's name part.
TPrinterPaper PaperOfMedia(const String& Name, const std::string& Media, int Width, int Length);
// The CUPS job options of a job: copies, media (when chosen), orientation-requested
// (3 portrait, 4 landscape) and page-ranges (when given), in that order.
std::vector<std::pair<std::string, std::string>> CupsJobOptions(const TPrintJob& Job);
// Sends the job's bytes to its printer (the default one when none is named);
// EPrintError with CUPS's message when the job is refused.
void SubmitCupsJob(const TPrintJob& Job, const RawByteString& Data);
// Makes CUPS the core's printer list, printer details and print sink.
void InstallPrinterList();

}  // namespace qvx::draw
