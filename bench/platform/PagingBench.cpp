// Paging a text document of about 200 A4 pages on the anti-aliased
// recording class: layout, paint and recording of every page. The counter
// "per page" is the time one page takes.
#include <benchmark/benchmark.h>

#include <string>

#include "BenchApp.h"
#include "Common/xUnicode.h"
#include "html/layout/htDocument.h"
#include "platform/draw/drCanvasClasses.h"

namespace {

// 11,000 lines of 20 px: 54 to an A4 page inside the default margins.
html::String TextDocument()
{
  std::string Html = "<body style='margin:0;line-height:20px;font:16px Liberation Serif'>";
  for (int i = 0; i < 11000; ++i)
    Html += "<div>Line " + std::to_string(i) + " of a long letter that goes on over many pages.</div>";
  return qvx::Utf8ToString(Html + "</body>");
}

void BM_PageTextDocument(benchmark::State& State)
{
  qvx::bench::App();
  const html::String Html = TextDocument();
  int Pages = 0;
  for (auto _ : State) {
    html::THtDocument Document(&html::GPCanvasClass().PrintCanvasClass(), true);
    Document.Parse(Html, html::heUTF16, 0);
    Document.GeneratePagesForPrint(0, 0, false, 0);
    Pages = Document.Surface->GetPageCount();
  }
  State.counters["pages"] = Pages;
  State.counters["per page"] =
      benchmark::Counter(static_cast<double>(Pages), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}
BENCHMARK(BM_PageTextDocument)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
