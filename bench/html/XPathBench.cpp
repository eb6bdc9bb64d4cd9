// Path queries whose steps are reached from many nodes: a parent step after
// "//div" over N sibling divs. The time should grow linearly with N.
#include <benchmark/benchmark.h>

#include "html/dom/htNode.h"

using namespace html;

namespace {

void BM_ParentOfSiblings(benchmark::State& state)
{
  String html = u"<body>";
  for (std::int64_t i = 0; i < state.range(0); ++i) html += u"<div></div>";
  html += u"<p>x</p></body>";
  THtmlNode root;
  root.Parse(html);
  for (auto _ : state) benchmark::DoNotOptimize(root.XPath(u"//div/../p")->Count());
  state.SetComplexityN(state.range(0));
}

}  // namespace

BENCHMARK(BM_ParentOfSiblings)->RangeMultiplier(4)->Range(2000, 32000)->Complexity(benchmark::oN);
