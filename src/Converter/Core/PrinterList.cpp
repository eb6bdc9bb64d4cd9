#include "Converter/Core/PrinterList.h"

#include <mutex>

namespace qvx {

namespace {

// A function installed once by the start-up sequence (or by a test) and
// called from any thread.
template <class F>
class TSourceSlot {
public:
  void Set(F Source)
  {
    std::lock_guard lock(FLock);
    FSource = std::move(Source);
  }
  F Get()
  {
    std::lock_guard lock(FLock);
    return FSource;
  }

private:
  std::mutex FLock;
  F FSource;
};

TSourceSlot<TPrinterListSource>& ListSlot()
{
  static TSourceSlot<TPrinterListSource> slot;
  return slot;
}

TSourceSlot<TPrinterDetailsSource>& DetailsSlot()
{
  static TSourceSlot<TPrinterDetailsSource> slot;
  return slot;
}

TSourceSlot<TPrintSink>& SinkSlot()
{
  static TSourceSlot<TPrintSink> slot;
  return slot;
}

}  // namespace

void SetPrinterListSource(TPrinterListSource Source)
{
  ListSlot().Set(std::move(Source));
}

bool GetPrinterList(TPrinterList& List)
{
  List = TPrinterList();
  const TPrinterListSource source = ListSlot().Get();
  if (!source || source(List)) return static_cast<bool>(source);
  List = TPrinterList();
  return false;
}

void SetPrinterDetailsSource(TPrinterDetailsSource Source)
{
  DetailsSlot().Set(std::move(Source));
}

bool GetPrinterDetails(const String& Name, TPrinterDetails& Details)
{
  Details = TPrinterDetails();
  const TPrinterDetailsSource source = DetailsSlot().Get();
  if (source && source(Name, Details)) return true;
  Details = TPrinterDetails();
  return false;
}

TPrinterSettings& CurrentPrinterSettings()
{
  static TPrinterSettings settings;
  return settings;
}

void SetPrintSink(TPrintSink Sink)
{
  SinkSlot().Set(std::move(Sink));
}

void PrintPdf(const TPrintJob& Job, const RawByteString& Pdf)
{
  const TPrintSink sink = SinkSlot().Get();
  if (!sink) throw EPrintError(u"No printer is set up");
  sink(Job, Pdf);
}

}  // namespace qvx
