// The message list's header columns: a folder of 10,000 generated EML files is
// listed and its information tasks fill the rows. Reported: the time until the
// first 100 rows are filled (a user expects the first screen within a second)
// and until all rows are (within seconds).
#include <benchmark/benchmark.h>

#include <chrono>

#include "Common/MessageBus.h"
#include "Common/xDispatcher.h"
#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "Converter/Core/dmProject.h"
#include "Converter/Mail/List/EMLFileStore.h"

using namespace qvx;

namespace {

constexpr int kFiles = 10000;

String MakeFolder()
{
  const String folder = MakeTempPathName() + u"/";
  for (int i = 0; i < kFiles; ++i) {
    const String n = IntToStr(i);
    WriteTextFile(u"From: \"Sender " + n + u"\" <s" + n + u"@example.com>\r\nTo: r@example.com\r\nSubject: Message " + n +
                      u"\r\nDate: Tue, 5 Mar 2024 14:30:00 +0000\r\nMIME-Version: 1.0\r\nContent-Type: text/plain\r\n\r\n"
                      u"Body of the message.\r\n",
                  folder + u"m" + n + u".eml", false);
  }
  return folder;
}

void BM_MailListFill(benchmark::State& state)
{
  static const String folder = MakeFolder();
  auto dispatcher = std::make_shared<TQueuedDispatcher>();
  SetWindowDispatcher(dispatcher);
  TMessageBus bus;
  GlobalBus = &bus;
  int updates = 0;
  bool finished = false;
  bus.Subscribe(u"files.file.update", TMessageBusClientDataEvent(&bus, [&](IMessageBusEx&, const String&, TBusData*) { ++updates; }),
                nullptr);
  bus.Subscribe(u"files.file.update.finish",
                TMessageBusClientEvent(&bus, [&](IMessageBusEx&, const String&, const Variant&) { finished = true; }));
  double first = 0, all = 0;
  for (auto _ : state) {
    auto store = DataStoreClassOf<TEMLFileStore>(u"TEMLFileStore").Create(u"files");
    auto& files = static_cast<TEMLFileStore&>(*store);
    updates = 0;
    finished = false;
    const auto start = std::chrono::steady_clock::now();
    files.BeginUpdate();
    CreateFileEnum(files.EnumClient(), nullptr)->EnumFiles(folder);
    files.EnumComplete();
    files.EndUpdate();
    std::chrono::steady_clock::time_point firstAt{};
    while (!finished) {
      dispatcher->Pump(std::chrono::milliseconds(200));
      if (updates >= 100 && firstAt == std::chrono::steady_clock::time_point{}) firstAt = std::chrono::steady_clock::now();
    }
    const auto end = std::chrono::steady_clock::now();
    first = std::chrono::duration<double>(firstAt - start).count();
    all = std::chrono::duration<double>(end - start).count();
  }
  state.counters["first_100_rows_s"] = first;
  state.counters["all_rows_s"] = all;
  state.counters["rows"] = updates;
  GlobalBus = nullptr;
}
BENCHMARK(BM_MailListFill)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
