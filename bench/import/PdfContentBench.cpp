// The PDF content interpreter over one page of 100,000 painted paths
// (rectangles and lines in changing colours, some clipped, some stroked),
// drawn into the page output and written as SVG; operators per second in the
// ops column.
#include <benchmark/benchmark.h>

#include <string>

#include "html/css/htCSSStyleSet.h"
#include "import/pdf/htPDFProcessor.h"

namespace {

constexpr int kPaths = 100000;

struct TPage {
  std::string Content;
  int Operators = 0;
};

TPage ManyPaths()
{
  TPage page;
  for (int i = 0; i < kPaths; ++i) {
    const int x = i % 500, y = (i / 500) % 700;
    if (i % 1000 == 0) {
      page.Content += "Q q " + std::to_string(x) + " " + std::to_string(y) + " 300 300 re W n\n";
      page.Operators += 5;
    }
    page.Content += std::to_string(i % 7 / 6.0).substr(0, 4) + " 0 0.5 rg ";
    if (i % 3 == 0) {
      page.Content += std::to_string(x) + " " + std::to_string(y) + " m " + std::to_string(x + 9) + " " +
                      std::to_string(y + 4) + " l S\n";
      page.Operators += 4;
    } else {
      page.Content += std::to_string(x) + " " + std::to_string(y) + " 4 4 re f\n";
      page.Operators += 3;
    }
  }
  return page;
}

void BM_PdfPageOf100000Paths(benchmark::State& state)
{
  static const TPage page = ManyPaths();
  const qvx::RawByteString content(page.Content);
  html::THtMatrixData matrix;
  matrix.Init(1.333333f, 0, 0, -1.333333f, 0, 1122.5f);
  matrix.UpdateFlags();
  for (auto _ : state) {
    html::TStyleIndexer styles;
    html::TPDFIdCounters counters;
    html::TPDFOutput output(counters, styles);
    html::TPDFProcessor processor(content, output, nullptr);
    processor.Run(matrix);
    output.Finish();
    benchmark::DoNotOptimize(output.GraphicsLayer.ToString().size());
  }
  state.counters["ops"] = benchmark::Counter(static_cast<double>(state.iterations()) * page.Operators,
                                             benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PdfPageOf100000Paths)->Unit(benchmark::kMillisecond);

}  // namespace
