// Styling a page of 5,000 elements that carry 500 distinct inline styles
// (each used by ten elements): parsing the page, which styles every element
// once, with the sheet cache cold (every style text new to it), warm (every
// text parsed before) and with style sharing off (every element parses its
// own sheet).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "Common/xUnicode.h"
#include "html/layout/htDocument.h"
#include "support/FixedMetricsCanvas.h"

using namespace html;

namespace {

constexpr int kElements = 5000;
constexpr int kStyles = 500;

// The page; Salt makes its 500 style texts differ from those of other salts.
String Page(std::int64_t Salt)
{
  String Html;
  for (int i = 0; i < kElements; ++i) {
    const std::int64_t Style = Salt * kStyles + i % kStyles;
    Html += u"<p style='margin-left:" + qvx::IntToStr(Style % 97) + u"px;padding-top:" + qvx::IntToStr(Style) +
            u"px;color:#3366" + qvx::IntToStr(10 + Style % 90) + u"'>x</p>";
  }
  return Html;
}

void StylePage(const String& Html, bool Shared)
{
  THtDocument Document(&qvx::testing::TFixedMetricsCanvas::Class(), false);
  Document.SharedStyles = Shared;
  Document.Parse(Html, heUTF16, 0);
  benchmark::DoNotOptimize(Document.BodyElement);
}

void BM_StylePageColdCache(benchmark::State& State)
{
  std::int64_t Salt = 1;
  for (auto _ : State) {
    State.PauseTiming();
    const String Html = Page(++Salt);
    State.ResumeTiming();
    StylePage(Html, true);
  }
}
BENCHMARK(BM_StylePageColdCache)->Unit(benchmark::kMillisecond);

void BM_StylePageWarmCache(benchmark::State& State)
{
  const String Html = Page(0);
  StylePage(Html, true);
  for (auto _ : State) StylePage(Html, true);
}
BENCHMARK(BM_StylePageWarmCache)->Unit(benchmark::kMillisecond);

void BM_StylePageUnshared(benchmark::State& State)
{
  const String Html = Page(0);
  for (auto _ : State) StylePage(Html, false);
}
BENCHMARK(BM_StylePageUnshared)->Unit(benchmark::kMillisecond);

}  // namespace
