#pragma once
// The printers of the system, their state and papers, the program-wide print
// settings and the road of a print job. The drawing layer installs the
// sources and the sink that ask the print system (CUPS); without them there
// are no printers and no job can be printed, so tests and headless runs never
// reach the print system.
#include <functional>
#include <string>
#include <vector>

#include "Common/xException.h"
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

// Status words of a printer: single flags, combined when several hold (the
// flags the print system's reasons map onto).
enum TPrinterStatusFlag : unsigned {
  psfPaused = 0x1,
  psfError = 0x2,
  psfPaperJam = 0x8,
  psfPaperOut = 0x10,
  psfPaperProblem = 0x40,
  psfOffline = 0x80,
  psfPrinting = 0x400,
  psfOutputBinFull = 0x800,
  psfInitializing = 0x8000,
  psfTonerLow = 0x20000,
  psfNoToner = 0x40000,
  psfOutOfMemory = 0x200000,
  psfDoorOpen = 0x400000,
};

// One paper a printer offers.
struct TPrinterPaper {
  String Name;        // as the print system shows it
  std::string Media;  // the print system's media keyword ("iso_a4_210x297mm")
  int Code = 0;       // the Windows paper number; 256 for a size without one
  int Width = 0;      // tenths of a millimetre
  int Height = 0;
};

struct TPrinterDetails {
  unsigned Status = psfError;
  std::vector<TPrinterPaper> Papers;
};

// The state and papers of the named printer; false when it cannot be opened
// or asked (Details then keep the error state and no papers).
using TPrinterDetailsSource = std::function<bool(const String& Name, TPrinterDetails& Details)>;

void SetPrinterDetailsSource(TPrinterDetailsSource Source);
// The details reset to the error state, then filled by the source.
bool GetPrinterDetails(const String& Name, TPrinterDetails& Details);

// The one printer of the program and its chosen paper, orientation and
// copies. Dialogs change it; jobs take it.
struct TPrinterSettings {
  String Printer;     // empty: the print system's default
  std::string Media;  // empty: the printer's default paper
  int PaperCode = 0;  // the paper's Windows number, 0 when none is chosen
  int PaperWidth = 0;  // tenths of a millimetre, as the printer lists it; 0 when unknown
  int PaperHeight = 0;
  bool Landscape = false;
  int Copies = 1;
};

// The program-wide record; window thread only.
TPrinterSettings& CurrentPrinterSettings();

struct TPrintJob {
  TPrinterSettings Settings;
  String Title;
  String PageRanges;  // empty: all pages; else as typed ("3", "1-2,5")
  std::string Format = "application/pdf";  // the MIME type of the job's bytes
};

QVX_DECLARE_EXCEPTION(EPrintError, Exception);

// Takes the job and its bytes (a PDF unless the job names another format); raises EPrintError with the print system's
// message when the job is refused.
using TPrintSink = std::function<void(const TPrintJob& Job, const RawByteString& Pdf)>;

void SetPrintSink(TPrintSink Sink);
// Hands the job to the sink; EPrintError when none is installed.
void PrintPdf(const TPrintJob& Job, const RawByteString& Pdf);

}  // namespace qvx
