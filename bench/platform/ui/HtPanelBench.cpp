// Scrolling the HTML panel: 1 MB of mail paragraphs in a panel 1000 px wide
// and 800 px high, offscreen. Each step scrolls by one wheel notch (three
// lines of the bar) or one page and repaints the view; the time per step
// should not depend on where in the document the view is. BM_Repaint paints
// the top of documents of several sizes: the time should not depend on the
// length of the document either.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>

#include "html/layout/htDocument.h"
#include "platform/ParagraphText.h"
#include "platform/ui/uiHtPanel.h"

namespace {

// A panel of the size showing Bytes of mail paragraphs, laid out and painted.
struct TShownPanel {
  qvx::THtPanel Panel;
  explicit TShownPanel(std::size_t Bytes)
  {
    Panel.resize(1000, 800);
    Panel.show();
    Panel.LoadFromString(qvx::bench::ParagraphText(Bytes));
    QCoreApplication::processEvents();
    Panel.viewport()->grab();
  }
};

// Range(0): where the steps start, in per cent of the scroll range; Range(1):
// 0 scrolls by a wheel notch, 1 by a page.
void BM_ScrollStep(benchmark::State& State)
{
  TShownPanel Shown(1024 * 1024);
  QScrollBar& Bar = *Shown.Panel.verticalScrollBar();
  const int Start = static_cast<int>(static_cast<long long>(Bar.maximum()) * State.range(0) / 100);
  const int Step = State.range(1) ? Bar.pageStep() : 3 * Bar.singleStep();
  int Steps = 0;
  for (auto _ : State) {
    Bar.setValue(Start + (++Steps % 100) * Step);
    Shown.Panel.viewport()->repaint();
  }
  State.counters["height"] = Shown.Panel.Doc().DocumentHeight;
}
BENCHMARK(BM_ScrollStep)->ArgsProduct({{0, 50, 90}, {0, 1}})->ArgNames({"at%", "page"})->Unit(benchmark::kMillisecond);

// Range(0): the document's size in bytes of text.
void BM_Repaint(benchmark::State& State)
{
  TShownPanel Shown(static_cast<std::size_t>(State.range(0)));
  for (auto _ : State) Shown.Panel.viewport()->repaint();
  State.counters["height"] = Shown.Panel.Doc().DocumentHeight;
}
BENCHMARK(BM_Repaint)->Arg(4 * 1024)->Arg(1024 * 1024)->Arg(4 * 1024 * 1024)->Unit(benchmark::kMillisecond);

}  // namespace

// The application lives on main's stack, around the benchmarks.
int main(int argc, char** argv)
{
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
