#include "Converter/Core/PrinterList.h"

#include <mutex>

namespace qvx {

namespace {

struct TSourceSlot {
  std::mutex Lock;
  TPrinterListSource Source;
};

TSourceSlot& Slot()
{
  static TSourceSlot slot;
  return slot;
}

}  // namespace

void SetPrinterListSource(TPrinterListSource Source)
{
  std::lock_guard lock(Slot().Lock);
  Slot().Source = std::move(Source);
}

bool GetPrinterList(TPrinterList& List)
{
  List = TPrinterList();
  TPrinterListSource source;
  {
    std::lock_guard lock(Slot().Lock);
    source = Slot().Source;
  }
  if (!source || source(List)) return static_cast<bool>(source);
  List = TPrinterList();
  return false;
}

}  // namespace qvx
