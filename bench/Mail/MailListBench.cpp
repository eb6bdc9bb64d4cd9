// The message list's header columns over a realistic folder of 10,000 messages
// (RealisticMail.h): the folder is listed and its information tasks fill the rows.
// Reported, of the last of three fills (the first also waits for the freshly
// written folder to reach the disk): the time until the first batch of rows
// arrives, until the first 100 rows are filled, and until all are; and the
// bytes the process read during that fill (the kernel's count of read calls,
// /proc/self/io "rchar") against the folder's bytes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "Common/MessageBus.h"
#include "Common/xDispatcher.h"
#include "Common/xUnicode.h"
#include "Converter/Core/dmProject.h"
#include "Converter/Mail/List/EMLFileStore.h"
#include "Mail/RealisticMail.h"

using namespace qvx;

namespace {

double Seconds(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to)
{
  return std::chrono::duration<double>(to - from).count();
}

// The bytes this process has read so far through read calls.
double BytesReadSoFar()
{
  std::ifstream io("/proc/self/io");
  std::string key;
  double value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return 0;
}

double FolderBytes(const std::filesystem::path& folder)
{
  double bytes = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) bytes += static_cast<double>(entry.file_size());
  return bytes;
}

void BM_MailListFill(benchmark::State& state)
{
  const String folder = Utf8ToString(bench::TRealisticMail::Folder().string()) + u"/";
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
  double firstBatch = 0, first100 = 0, all = 0, bytesRead = 0;
  for (auto _ : state) {
    const double readBefore = BytesReadSoFar();
    auto store = DataStoreClassOf<TEMLFileStore>(u"TEMLFileStore").Create(u"files");
    auto& files = static_cast<TEMLFileStore&>(*store);
    updates = 0;
    finished = false;
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    files.BeginUpdate();
    CreateFileEnum(files.EnumClient(), nullptr)->EnumFiles(folder);
    files.EnumComplete();
    files.EndUpdate();
    Clock::time_point batchAt{}, hundredAt{};
    while (!finished) {
      dispatcher->Pump(std::chrono::milliseconds(20));
      if (updates > 0 && batchAt == Clock::time_point{}) batchAt = Clock::now();
      if (updates >= 100 && hundredAt == Clock::time_point{}) hundredAt = Clock::now();
    }
    const auto end = Clock::now();
    firstBatch = Seconds(start, batchAt);
    first100 = Seconds(start, hundredAt);
    all = Seconds(start, end);
    bytesRead = BytesReadSoFar() - readBefore;
  }
  const double folderBytes = FolderBytes(bench::TRealisticMail::Folder());
  state.counters["first_batch_s"] = firstBatch;
  state.counters["first_100_rows_s"] = first100;
  state.counters["all_rows_s"] = all;
  state.counters["rows"] = updates;
  state.counters["bytes_read_MB"] = bytesRead / 1e6;
  state.counters["folder_MB"] = folderBytes / 1e6;
  state.counters["read_share"] = bytesRead / folderBytes;
  GlobalBus = nullptr;
}
BENCHMARK(BM_MailListFill)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
