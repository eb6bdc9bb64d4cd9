// The rich-text model's hot paths: appending items to a document (1,000,000
// text runs) and the find-or-add of text styles that the RTF builder makes for
// every run (200,000 lookups over 20,000 styles).
#include <benchmark/benchmark.h>

#include "richtext/CRVData.h"

namespace {

void BM_AppendItems(benchmark::State& state)
{
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    richtext::TRVStyle style;
    richtext::TRVRootOwner owner;
    owner.Style = &style;
    richtext::TRVEditRVData doc(&owner);
    for (int i = 0; i < count; ++i) doc.AddNL(u"run", i % 6, i % 7 == 0 ? 0 : -1);
    benchmark::DoNotOptimize(doc.ItemCount());
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_AppendItems)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_FindOrAddTextStyles(benchmark::State& state)
{
  constexpr int kStyles = 20000, kLookups = 200000;
  for (auto _ : state) {
    richtext::TRVStyle style;
    richtext::TFontInfo f;
    for (int i = 0; i < kLookups; ++i) {
      const int k = i % kStyles;
      f.SizeDouble = 16 + k % 40;
      f.Color = static_cast<qvx::TColor>(k / 40);
      benchmark::DoNotOptimize(style.FindTextStyle(f));
    }
  }
  state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_FindOrAddTextStyles)->Unit(benchmark::kMillisecond);

}  // namespace
