// The message list on screen over a realistic folder of 10,000 messages
// (Mail/RealisticMail.h), in an offscreen window: the mail browse frame reads
// the folder on the window thread while its view shows the rows read so far,
// then the information tasks fill the header columns. Reported, of the last of
// three reloads: the time until the view shows its first 50 rows, until it
// shows all rows, and until every row's information has arrived.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <chrono>

#include "Common/MessageBus.h"
#include "Common/Timers.h"
#include "Common/xUnicode.h"
#include "Converter/Core/dmProject.h"
#include "Converter/Mail/List/EMLFileStore.h"
#include "Mail/RealisticMail.h"
#include "gui/frEMLBrowse.h"
#include "platform/ui/uiWindowLayer.h"

using namespace qvx;

namespace {

double Seconds(std::chrono::steady_clock::time_point From, std::chrono::steady_clock::time_point To)
{
  return std::chrono::duration<double>(To - From).count();
}

QApplication& Application()
{
  static int argc = 1;
  static char name[] = "ListViewBench";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never destroyed: Qt's own statics go at exit, before a static application could.
  static QApplication* const app = new QApplication(argc, argv);
  return *app;
}

void BM_ListViewFill(benchmark::State& state)
{
  Application();
  const String folder = Utf8ToString(bench::TRealisticMail::Folder().string()) + u"/";
  TTimers timers;
  GlobalTimers = &timers;
  TMessageBus bus;
  GlobalBus = &bus;
  RegisterEMLFileStore();
  double first50 = 0, allShown = 0, allInfo = 0;
  int rows = 0;
  {
    TWindowLayer layer(&timers);
    gui::TEMLBrowseFrame frame;
    frame.Init(nullptr);
    frame.resize(1000, 700);
    frame.show();
    using Clock = std::chrono::steady_clock;
    Clock::time_point start, first50At;
    QObject::connect(&frame.View().Model(), &QAbstractItemModel::rowsInserted, [&] {
      if (first50At == Clock::time_point{} && frame.View().Model().NodeCount() >= 50) first50At = Clock::now();
    });
    QEventLoop loop;
    bus.Subscribe(u"files.file.update.finish",
                  TMessageBusClientEvent(&loop, [&](IMessageBusEx&, const String&, const Variant&) { loop.quit(); }));
    for (auto _ : state) {
      first50At = Clock::time_point{};
      start = Clock::now();
      frame.FolderChanged(folder);
      const auto shownAt = Clock::now();
      loop.exec();
      const auto end = Clock::now();
      first50 = Seconds(start, first50At);
      allShown = Seconds(start, shownAt);
      allInfo = Seconds(start, end);
      rows = frame.View().Model().NodeCount();
    }
    bus.Unsubscribe(static_cast<const void*>(&loop));
  }
  state.counters["first_50_rows_shown_s"] = first50;
  state.counters["all_rows_shown_s"] = allShown;
  state.counters["all_rows_filled_s"] = allInfo;
  state.counters["rows"] = rows;
  GlobalBus = nullptr;
  GlobalTimers = nullptr;
}
BENCHMARK(BM_ListViewFill)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
