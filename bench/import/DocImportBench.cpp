// The Word 97-2003 importer reading the committed hundred-page document
// (tests/fixtures/office/pages100.doc, made by LibreOffice) as text: the
// compound file, the file information block and the piece table; ms per read.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>

#include "Common/xStreams.h"
#include "import/htWordDocument.h"

namespace {

std::string ReadFixture(const char* Name)
{
  std::ifstream in(std::string(QVX_BENCH_FIXTURES) + "/" + Name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void BM_DocToText(benchmark::State& state)
{
  const std::string file = ReadFixture("office/pages100.doc");
  std::size_t characters = 0;
  for (auto _ : state) {
    qvx::TMemoryStream stream(file);
    characters = html::OfficeDocumentClass<html::TWordDocument>().StreamtoText(stream, {}).size();
    benchmark::DoNotOptimize(characters);
  }
  if (characters < 100000) state.SkipWithError("the document read too little text");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_DocToText)->Unit(benchmark::kMillisecond);

}  // namespace
