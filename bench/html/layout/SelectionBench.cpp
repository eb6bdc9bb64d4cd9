// Selecting on the fixed-metrics canvas: SelectAll and the selected text of
// a mail-sized document of paragraphs (1 MB of text against an eighth of
// it), and the nearest caret position in one run of 100,000 characters.
#include <benchmark/benchmark.h>

#include <memory>

#include "html/layout/htDocument.h"
#include "html/layout/htSelection.h"
#include "html/layout/htTextElement.h"
#include "support/FixedMetricsCanvas.h"

using namespace html;

namespace {

// Paragraphs of 80 words with a bold one in each, about Size characters.
String MailText(std::size_t Size)
{
  String Html = u"<body style='width:700px;margin:0'>";
  for (std::size_t Text = 0; Text < Size;) {
    Html += u"<p>";
    for (unsigned i = 0; i < 80; ++i, Text += 8) Html += i == 20 ? u"<b>bolder</b> " : u"message ";
    Html += u"</p>";
  }
  return Html + u"</body>";
}

std::unique_ptr<THtDocument> LaidOut(StringView Html)
{
  auto D = std::make_unique<THtDocument>(&qvx::testing::TFixedMetricsCanvas::Class(), true);
  D->EnableSelection = true;
  D->Parse(Html, heUTF16, 0);
  D->CalcSize(800, 600);
  return D;
}

void BM_SelectAllAndSelectedText(benchmark::State& State)
{
  const auto D = LaidOut(MailText(static_cast<std::size_t>(State.range(0))));
  std::size_t Length = 0;
  for (auto _ : State) {
    D->Selection->SelectAll();
    Length = D->SelectedText().size();
  }
  State.counters["chars"] = static_cast<double>(Length);
}
BENCHMARK(BM_SelectAllAndSelectedText)->Arg(128 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_NearestSpaceInALongRun(benchmark::State& State)
{
  const auto D = LaidOut(u"<p style='white-space:nowrap;margin:0'>" + String(100000, u'x') + u"</p>");
  auto& T = dynamic_cast<TTextElement&>(*static_cast<TElement*>(D->FindNode(u"p"))->ChildAt(0));
  const THtLineBlock& B = *T.FirstRun();
  const float X = T.GetRealLeft() + B.Left + B.LogicalWidth * 2 / 3, Y = T.GetRealTop() + B.Top + 1;
  for (auto _ : State) benchmark::DoNotOptimize(T.NearestSpace(X, Y, B));
  State.counters["count"] = B.Count;
}
BENCHMARK(BM_NearestSpaceInALongRun)->Unit(benchmark::kMicrosecond);

}  // namespace
