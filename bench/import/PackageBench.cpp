// An agile-encrypted Office package (SHA-512, AES-256, spin count 100,000, as
// encryptors write it: tests/fixtures/office/agile-secret.docx, made by
// make_office.py) opened with its password and every part parsed: the key
// derivation's 100,000 hashes dominate. ms per open.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>

#include "import/base/htOODocument.h"

namespace {

std::string ReadFixture(const char* Name)
{
  std::ifstream in(std::string(QVX_BENCH_FIXTURES) + "/" + Name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void BM_AgilePackageOpenAndParse(benchmark::State& state)
{
  const std::string file = ReadFixture("office/agile-secret.docx");
  std::size_t parts = 0;
  for (auto _ : state) {
    html::TOODocument doc;
    doc.Password = u"secret";
    doc.LoadFromBytes(file);
    parts = 0;
    for (std::int64_t i = 0; i < doc.Package->EntryCount(); ++i, ++parts) benchmark::DoNotOptimize(doc.ParsePartAt(i));
  }
  if (parts < 3) state.SkipWithError("the package held too few parts");
}
BENCHMARK(BM_AgilePackageOpenAndParse)->Unit(benchmark::kMillisecond);

}  // namespace
