// The sheet table writer: 50,000 rows x 10 columns of numbers and text to
// HTML, and a sheet whose only other cell is a styled, empty XFD1 (the last
// column is found in one pass, not a pass per column). ms per table.
#include <benchmark/benchmark.h>

#include <string>

#include "import/sheets/htExcelSheet.h"

namespace {

void BM_SheetTable50000x10(benchmark::State& state)
{
  html::TExcelSheet sheet(nullptr);
  for (int r = 0; r < 50000; ++r)
    for (int c = 0; c < 10; ++c) {
      html::TExcelCell& cell = *sheet.GetCell(r, c, 64);
      cell.XF = static_cast<std::uint16_t>(c);
      cell.Kind = c % 2 ? html::ckNumber : html::ckString;
      cell.Text = c % 2 ? qvx::String(u"1 234.50") : u"Grain & oil " + qvx::String(1, static_cast<char16_t>(u'a' + c));
    }
  std::size_t size = 0;
  for (auto _ : state) size = sheet.GetHTML().size();
  if (size < 50000 * 10 * 20) state.SkipWithError("the table is too short");
}
BENCHMARK(BM_SheetTable50000x10)->Unit(benchmark::kMillisecond);

void BM_SheetWithStyledXFD1(benchmark::State& state)
{
  html::TExcelSheet sheet(nullptr);
  for (int r = 0; r < 1000; ++r) sheet.GetCell(r, 0, 64)->Text = u"row";
  sheet.GetCell(0, html::kExcelMaxCols - 1, 64)->XF = 5;
  std::size_t size = 0;
  for (auto _ : state) size = sheet.GetHTML().size();
  if (size > 100000) state.SkipWithError("the empty styled column was written");
}
BENCHMARK(BM_SheetWithStyledXFD1)->Unit(benchmark::kMillisecond);

}  // namespace
