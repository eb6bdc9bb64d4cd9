// Layout of a whole document of 5,000 elements, nested divs and wrapping flex
// rows with short texts, on the fixed-metrics canvas at a narrow and a wide
// client width: style application once, then the box and layout passes.
#include <benchmark/benchmark.h>

#include <string>

#include "html/layout/htDocument.h"
#include "support/FixedMetricsCanvas.h"

using namespace html;

namespace {

// 500 sections of a block, a flex row and 8 items: 5,000 elements.
String DivFlexDocument()
{
  std::u16string Html = u"<body style='margin:0'>";
  for (int s = 0; s < 500; ++s) {
    Html += u"<div style='padding:4px;border:1px solid'><div style='display:flex;flex-wrap:wrap;"
            u"justify-content:space-between'>";
    for (int i = 0; i < 8; ++i)
      Html += i % 3 == 0 ? u"<div style='flex-grow:1;flex-basis:80px'>item text</div>"
                         : u"<div style='margin:2px;padding:3px'>cell " + std::u16string(1, u'a' + i) + u"</div>";
    Html += u"</div></div>";
  }
  return Html + u"</body>";
}

void BM_LayoutDivFlexDocument(benchmark::State& State)
{
  THtDocument Document(&qvx::testing::TFixedMetricsCanvas::Class(), false);
  Document.Parse(DivFlexDocument(), heUTF16, 0);
  Document.CalcStyle(Document.Styles);
  const auto Width = static_cast<float>(State.range(0));
  for (auto _ : State) {
    Document.CalcSize(Width, 800);
    benchmark::DoNotOptimize(Document.OuterRect.Bottom);
  }
  State.counters["elements"] = 5000;
}
BENCHMARK(BM_LayoutDivFlexDocument)->Arg(400)->Arg(1200)->Unit(benchmark::kMillisecond);

}  // namespace
