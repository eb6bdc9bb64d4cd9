// Line layout of one long paragraph on the fixed-metrics canvas at width
// 700: the flow is built from the text's runs and broken into lines, as each
// layout pass does. 1 MB of text against an eighth of it shows whether the
// time per character stays the same.
#include <benchmark/benchmark.h>

#include "html/layout/htFlow.h"
#include "support/FlowFixture.h"

using namespace html;

namespace {

// Words of 2 to 11 letters, about Size characters.
String ParagraphText(std::size_t Size)
{
  String Text;
  Text.reserve(Size + 16);
  for (unsigned i = 0; Text.size() < Size; ++i) {
    Text.append(2 + i * 7 % 10, static_cast<char16_t>(u'a' + i % 26));
    Text += u' ';
  }
  return Text;
}

void BM_LayoutParagraph(benchmark::State& State)
{
  qvx::testing::TFlowDocument D(u"<p>" + ParagraphText(static_cast<std::size_t>(State.range(0))) + u"</p>");
  TElement& P = D.Find(u"p");
  for (auto _ : State) benchmark::DoNotOptimize(D.Layout(P, 700).LineCount());
  State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations()) * State.range(0) * 2);
  State.counters["lines"] = static_cast<double>(P.SelfFlow->LineCount());
}
BENCHMARK(BM_LayoutParagraph)->Arg(128 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
