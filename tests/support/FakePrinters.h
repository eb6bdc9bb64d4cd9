#pragma once
// Printers and a print sink in place of the print system, for the life of
// the object: the first printer is the default one, and every job handed to
// the sink is kept (or refused with a message).
#include <string>
#include <vector>

#include "Converter/Core/PrinterList.h"

namespace qvx::testing {

struct TFakePrinter {
  String Name;
  unsigned Status = 0;
  std::vector<TPrinterPaper> Papers;
};

struct TPrintedJob {
  TPrintJob Job;
  RawByteString Pdf;
};

class TFakePrinters {
public:
  explicit TFakePrinters(std::vector<TFakePrinter> Printers) : FPrinters(std::move(Printers))
  {
    SetPrinterListSource([this](TPrinterList& List) {
      for (const TFakePrinter& printer : FPrinters) List.Names.push_back(printer.Name);
      List.DefaultIndex = FPrinters.empty() ? -1 : 0;
      return !FPrinters.empty();
    });
    SetPrinterDetailsSource([this](const String& Name, TPrinterDetails& Details) {
      for (const TFakePrinter& printer : FPrinters)
        if (printer.Name == Name) {
          Details.Status = printer.Status;
          Details.Papers = printer.Papers;
          return true;
        }
      return false;
    });
    SetPrintSink([this](const TPrintJob& Job, const RawByteString& Pdf) {
      if (!Refusal.empty()) throw EPrintError(Refusal);
      Jobs.push_back({Job, Pdf});
    });
  }
  ~TFakePrinters()
  {
    SetPrinterListSource(nullptr);
    SetPrinterDetailsSource(nullptr);
    SetPrintSink(nullptr);
  }
  TFakePrinters(const TFakePrinters&) = delete;
  TFakePrinters& operator=(const TFakePrinters&) = delete;

  std::vector<TPrintedJob> Jobs;
  String Refusal;  // not empty: every job is refused with this message

private:
  std::vector<TFakePrinter> FPrinters;
};

}  // namespace qvx::testing
