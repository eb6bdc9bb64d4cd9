// Inserting n elements one after another at one place of a tree of n
// elements, the place being the end of a list that more elements follow, so
// that each new index lies between the last new one and a fixed neighbour.
// Plain midpoints run out of room after 14 insertions; renumbering the whole
// tree then would make the time grow with the square of n, while spreading
// out a stretch keeps the time per insertion nearly the same for every size.
#include <benchmark/benchmark.h>

#include <memory>

#include "html/layout/htElement.h"

using namespace html;

namespace {

void InsertAtOnePlace(benchmark::State& state)
{
  const int n = static_cast<int>(state.range(0));
  std::unique_ptr<TElement> root;
  for (auto _ : state) {
    state.PauseTiming();
    root = std::make_unique<TElement>();  // frees the tree before, outside the measure
    for (int i = 0; i < n / 2; ++i) root->Add(std::make_unique<TElement>());
    TElement& list = root->Add(std::make_unique<TElement>());
    for (int i = 0; i < n / 2; ++i) root->Add(std::make_unique<TElement>());
    state.ResumeTiming();
    for (int i = 0; i < n; ++i) list.Add(std::make_unique<TElement>());
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.SetComplexityN(n);
}

}  // namespace

BENCHMARK(InsertAtOnePlace)->RangeMultiplier(8)->Range(1000, 64000)->Unit(benchmark::kMillisecond)->Complexity();
