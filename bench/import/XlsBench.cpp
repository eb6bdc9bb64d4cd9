// The XLS importer: a 65,536-row workbook (a ROW record, then a formatted
// number, a shared string and a float per row) read and written as styled HTML. ms per workbook.
#include <benchmark/benchmark.h>

#include "support/XLSTestWorkbook.h"
#include "import/sheets/htExcelDocument.h"

namespace {

using namespace xlstest;

Bytes Workbook()
{
  TXF general, money;
  money.NumFmt = 2;
  Bytes strings;
  for (int i = 0; i < 100; ++i) strings += SSTString("grain " + std::to_string(i));
  Bytes cells;
  for (int r = 0; r < 65536; ++r)
    cells += Rec(0x0208, W(r) + W(0) + W(3) + W(255) + W(0) + W(0) + D(0x000F0100)) + RK(r, 0, 1, RKInt(r)) + LabelSST(r, 1, 0, static_cast<std::uint32_t>(r % 100)) + Number(r, 2, 1, r * 0.37);
  return Compound(Stream(BaseStyles() + XF(general) + XF(money) + SST(100, strings), {{"Rows", cells}}));
}

void BM_Xls65536RowsToHTML(benchmark::State& state)
{
  const Bytes book = Workbook();
  std::size_t size = 0;
  for (auto _ : state) {
    html::TExcelDocument doc;
    doc.LoadFromBytes(book);
    size = doc.GetStyledHTML().size();
  }
  if (size < 65536 * 3 * 10) state.SkipWithError("the table is too short");
}
BENCHMARK(BM_Xls65536RowsToHTML)->Unit(benchmark::kMillisecond);

}  // namespace
