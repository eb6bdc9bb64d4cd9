// Mouse moves over a mail page on the fixed-metrics canvas: 10,000 moves
// spread over the view of a painted 5,000-element mail document (paragraphs
// with links, bold words and spans), each finding the element under the
// pointer, changing the hover and the cursor, and running the queued events.
#include <benchmark/benchmark.h>

#include <memory>

#include "html/layout/htDocument.h"
#include "html/layout/htUrlResolver.h"
#include "support/FixedMetricsCanvas.h"

using namespace html;

namespace {

// 1,250 paragraphs of a p, an a, a b and a span: 5,000 elements.
String MailPage()
{
  String Html = u"<body style='width:700px;margin:0'>";
  for (int i = 0; i < 1250; ++i)
    Html += u"<p>Dear reader, <a href='https://example.com/x'>this link</a> and <b>bold</b> words <span "
            u"style='cursor:help'>of a message</span> follow.</p>";
  return Html + u"</body>";
}

void BM_MouseMovesOverAMailPage(benchmark::State& State)
{
  auto D = std::make_unique<THtDocument>(&qvx::testing::TFixedMetricsCanvas::Class(), true);
  D->UrlResolver = std::make_shared<THtMailUrlResolver>();
  int Repaints = 0;
  D->OnRepaint = [&](TElement*) { ++Repaints; };
  D->Parse(MailPage(), heUTF16, 0);
  D->CalcSize(800, 600);
  THtDrawTarget Target;
  D->Draw(&Target, TRect{0, 0, 800, 600});
  for (auto _ : State)
    for (int i = 0; i < 10000; ++i) D->OnMouseMove(i * 37 % 800, i * 53 % 600, {});
  State.counters["moves"] = 10000;
  State.counters["repaints"] = Repaints;
}
BENCHMARK(BM_MouseMovesOverAMailPage)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
