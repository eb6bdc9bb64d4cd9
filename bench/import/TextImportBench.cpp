// The text importer over a 20 MB log (text and its HTML) and the CSV importer
// over a 200,000-row table, each loaded from memory as the attachment pane
// loads it; MB/s in the bytes_per_second column, counted over the bytes read
// (the CSV importer stops after its 100,000-row limit).
#include <benchmark/benchmark.h>

#include <string>

#include "html/image/htImage.h"
#include "import/htCSVDocument.h"
#include "import/htTextDocument.h"

namespace {

std::string Log(std::size_t Size)
{
  std::string log;
  for (int i = 0; log.size() < Size; ++i)
    log += "2024-05-06 09:30:" + std::to_string(10 + i % 50) + " INFO worker " + std::to_string(i % 8) +
           ": request <" + std::to_string(i) + "> took 12 ms & returned caf\xC3\xA9\n";
  return log;
}

std::string Table(int Rows)
{
  std::string csv = "id;name;note;amount\n";
  for (int i = 0; i < Rows; ++i)
    csv += std::to_string(i) + ";\"Mill, No. " + std::to_string(i % 97) + "\";a \"\"quoted\"\" note;" +
           std::to_string(i * 3) + ".50\n";
  return csv;
}

template <class TDocument>
void Convert(benchmark::State& state, const std::string& bytes)
{
  html::InitImageUnits();
  std::int64_t read = 0;
  for (auto _ : state) {
    qvx::TMemoryStream stream(bytes);
    TDocument doc;
    doc.LoadFromStream(stream);
    benchmark::DoNotOptimize(doc.GetHTML().size());
    read = stream.Position();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * read);
}

void BM_TextLog20MB(benchmark::State& state)
{
  static const std::string log = Log(20u << 20);
  Convert<html::TTextDocument>(state, log);
}
BENCHMARK(BM_TextLog20MB)->Unit(benchmark::kMillisecond);

void BM_CSV200000Rows(benchmark::State& state)
{
  static const std::string table = Table(200000);
  Convert<html::TCSVDocument>(state, table);
}
BENCHMARK(BM_CSV200000Rows)->Unit(benchmark::kMillisecond);

}  // namespace
