// Scrolling the HTML panel: 1 MB of mail paragraphs in a panel 1000 px wide
// and 800 px high, offscreen. Each step scrolls by one wheel notch (three
// lines of the bar) and repaints the view; the time per step should not
// depend on where in the document the view is.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>

#include "html/layout/htDocument.h"
#include "platform/ParagraphText.h"
#include "platform/ui/uiHtPanel.h"

namespace {

// Range(0): where the steps start, in per cent of the scroll range.
void BM_ScrollStep(benchmark::State& State)
{
  qvx::THtPanel Panel;
  Panel.resize(1000, 800);
  Panel.show();
  Panel.LoadFromString(qvx::bench::ParagraphText(1024 * 1024));
  QCoreApplication::processEvents();
  QScrollBar& Bar = *Panel.verticalScrollBar();
  const int Start = static_cast<int>(static_cast<long long>(Bar.maximum()) * State.range(0) / 100);
  const int Step = 3 * Bar.singleStep();
  Bar.setValue(Start);
  Panel.viewport()->grab();
  int Steps = 0;
  for (auto _ : State) {
    Bar.setValue(Start + (++Steps % 100) * Step);
    Panel.viewport()->repaint();
  }
  State.counters["height"] = Panel.Doc().DocumentHeight;
}
BENCHMARK(BM_ScrollStep)->Arg(0)->Arg(50)->Arg(90)->Unit(benchmark::kMillisecond);

}  // namespace

// The application lives on main's stack: it goes before the fonts the
// documents share, as in the window tests.
int main(int argc, char** argv)
{
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
