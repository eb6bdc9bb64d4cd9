// A select of 10,000 options shown as a list in the HTML panel (offscreen):
// loading, laying out, creating the list and painting the panel with it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <string>

#include "platform/ui/uiHtPanel.h"

namespace {

// Never destroyed: the shared fonts of the panel's canvas class go at exit,
// after every static, and need Qt still there.
QApplication& WidgetApp()
{
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static auto* app = new QApplication(argc, argv);
  return *app;
}

void BM_SelectListOf10000Options(benchmark::State& State)
{
  WidgetApp();
  qvx::String Html = u"<select size=20 multiple>";
  for (int i = 0; i < 10000; ++i) {
    const auto N = qvx::String(u"") + static_cast<char16_t>(u'0' + i % 10);
    Html += u"<option value=v" + N + u">Option <b>" + N + u"</b></option>";
  }
  Html += u"</select>";
  qvx::THtPanel Panel;
  Panel.resize(800, 600);
  Panel.show();
  for (auto _ : State) {
    Panel.LoadFromString(Html);
    benchmark::DoNotOptimize(Panel.viewport()->grab());
    QCoreApplication::processEvents();
  }
  State.counters["options"] = 10000;
}
BENCHMARK(BM_SelectListOf10000Options)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
