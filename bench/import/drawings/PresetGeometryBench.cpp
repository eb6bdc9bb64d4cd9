// Every DrawingML preset of the shape library evaluated and written as SVG
// for a 100 × 50 px box, 100 times each: µs per shape.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "import/base/htOODocument.h"
#include "import/drawings/htOOShape.h"

namespace {

void BM_EveryPresetToSVG(benchmark::State& state)
{
  const html::THtXMLNode& root = html::TOOShapeLibrary::GetShapeLibrary().Root();
  std::vector<html::String> presets;
  for (int i = 0; i < root.GetCount(); ++i) presets.push_back(root.GetNode(i)->Code());
  std::int64_t shapes = 0;
  for (auto _ : state) {
    for (const html::String& preset : presets) {
      for (int n = 0; n < 100; ++n) {
        html::TOOShape shape(preset, u"");
        std::int32_t counter = 0;
        benchmark::DoNotOptimize(
            shape.RenderSVG({0, 0, 100, 50}, u"#4472c4", 0, {}, {}, {}, counter, u"1px", u"#000000"));
        ++shapes;
      }
    }
  }
  state.counters["us_per_shape"] =
      benchmark::Counter(static_cast<double>(shapes) * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  if (presets.size() < 150) state.SkipWithError("the library held too few presets");
}
BENCHMARK(BM_EveryPresetToSVG)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
