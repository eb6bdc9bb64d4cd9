// The Word 97-2003 importer reading the committed hundred-page document
// (tests/fixtures/office/pages100.doc, made by LibreOffice) as text: the
// compound file, the file information block and the piece table; and as
// HTML, through the formatting tables and the HTML writer: ms and pages/s;
// and a document of a hundred inline pictures (pictures100.doc, made the
// same way) as HTML with its pictures: ms and pictures/s.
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

void BM_DocToHtml(benchmark::State& state)
{
  const std::string file = ReadFixture("office/pages100.doc");
  std::size_t pages = 0;
  for (auto _ : state) {
    html::TWordDocument doc;
    doc.LoadFromBytes(file);
    const qvx::String html = doc.GetHTML();
    // Each page but the first begins with a page break.
    pages = 1;
    for (std::size_t at = html.find(u"page-break-"); at != qvx::String::npos; at = html.find(u"page-break-", at + 1))
      ++pages;
    benchmark::DoNotOptimize(html.data());
  }
  if (pages < 100) state.SkipWithError("the document wrote fewer than 100 pages");
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(pages) * static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DocToHtml)->Unit(benchmark::kMillisecond);

void BM_DocPicturesToHtml(benchmark::State& state)
{
  const std::string file = ReadFixture("office/pictures100.doc");
  std::size_t pictures = 0;
  for (auto _ : state) {
    html::TWordDocument doc;
    doc.LoadFromBytes(file);
    const qvx::String html = doc.GetHTML();
    pictures = 0;
    for (std::size_t at = html.find(u"<img"); at != qvx::String::npos; at = html.find(u"<img", at + 1)) ++pictures;
    benchmark::DoNotOptimize(html.data());
  }
  if (pictures < 100) state.SkipWithError("the document wrote fewer than 100 pictures");
  state.counters["pictures/s"] = benchmark::Counter(
      static_cast<double>(pictures) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DocPicturesToHtml)->Unit(benchmark::kMillisecond);

}  // namespace
