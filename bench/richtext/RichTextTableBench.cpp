// A 200 x 20 table with a short text in every cell and some merged blocks:
// laid out for a width, and written as RTF; milliseconds per run. And an RTF
// body of 2,500 rows of 20 cells read and written as the HTML page, its columns
// merged down the whole table (\clvmrg under \clvmgf) or not merged: a merged
// column grows by one row a row, so the merged body takes no longer than the
// unmerged one (its rows, left without cells of their own, go).
#include <benchmark/benchmark.h>

#include <string>

#include "Common/xStreams.h"
#include "richtext/CRVData.h"
#include "richtext/RVRTFWriter.h"
#include "richtext/RVRtfBody.h"
#include "richtext/RVTable.h"

using namespace richtext;

namespace {

struct TDocument {
  TRVStyle Style;
  TRVRootOwner Owner;
  TRVEditRVData Data{&Owner};
  TRVTableItemInfo* Table;
  TDocument()
  {
    Owner.Style = &Style;
    Table = new TRVTableItemInfo(200, 20, &Data);
    Data.AddItem(String(), Table);
    for (int r = 0; r < 200; ++r)
      for (int c = 0; c < 20; ++c) {
        TRVTableCellData* cell = Table->Cells(r, c);
        cell->Clear();
        cell->AddNL(u"cell text of a few words", 0, 0);
      }
    // Every tenth row starts a block of two rows and two columns.
    for (int r = 0; r + 1 < 200; r += 10) {
      Table->Rows().Get(r)->Put(1, nullptr);
      Table->Rows().Get(r + 1)->Put(0, nullptr);
      Table->Rows().Get(r + 1)->Put(1, nullptr);
      Table->Cells(r, 0)->RowSpan = Table->Cells(r, 0)->ColSpan = 2;
    }
  }
};

void BM_TableLayout(benchmark::State& state)
{
  TDocument doc;
  for (auto _ : state) doc.Table->OnDocWidthChange(1200, &doc.Data, rvdwcsNoCaching);
}
BENCHMARK(BM_TableLayout)->Unit(benchmark::kMillisecond);

void BM_TableSaveRTF(benchmark::State& state)
{
  TDocument doc;
  for (auto _ : state) {
    qvx::TMemoryStream out;
    TRVRTFSavingData saving;
    if (!SaveRTFToStream(doc.Data, out, 0, clWindow, saving, rvrtfdtMain, true, false))
      state.SkipWithError("save failed");
  }
}
BENCHMARK(BM_TableSaveRTF)->Unit(benchmark::kMillisecond);

// 2,500 rows of 20 cells; Merged puts every column under one \clvmgf.
std::string TableBody(bool Merged)
{
  const auto row = [](const char* merge) {
    std::string text = "\\trowd";
    for (int c = 1; c <= 20; ++c) text += std::string(merge) + "\\cellx" + std::to_string(500 * c);
    text += "\\pard\\intbl";
    for (int c = 0; c < 20; ++c) text += " cell\\cell";
    return text + "\\row\r\n";
  };
  std::string rtf = "{\\rtf1" + row(Merged ? "\\clvmgf" : "");
  const std::string next = row(Merged ? "\\clvmrg" : "");
  for (int r = 1; r < 2500; ++r) rtf += next;
  return rtf + "}";
}

void BM_TableBodyToHtml(benchmark::State& state)
{
  const std::string rtf = TableBody(state.range(0) != 0);
  for (auto _ : state) benchmark::DoNotOptimize(RtfBodyToHtml(rtf));
  state.SetLabel(state.range(0) ? "merged columns" : "no merges");
}
BENCHMARK(BM_TableBodyToHtml)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
