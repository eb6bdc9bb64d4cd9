// PDF file utilities: a non-searchable copy of 20 pages (pictures at 300 DPI),
// and splitting 500 pages into parts of 1 MB, which extracts a growing range of
// pages once for every page.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

#include "Common/xUnicode.h"
#include "Converter/Core/Formats/PDF/PDFFileUtils.h"
#include "support/PdfFixtures.h"
#include "support/PopplerLeaks.h"
#include "support/TempFolder.h"

namespace {

const qvx::testing::TempFolder& Folder()
{
  static const qvx::testing::TempFolder folder;
  return folder;
}

std::string PathOf(const std::string& name) { return qvx::StringToUtf8(Folder().Path()) + name; }

void BM_NonSearchableCopyOf20Pages(benchmark::State& state)
{
  const std::string source = PathOf("twenty.pdf");
  const std::string copy = PathOf("twenty-images.pdf");
  qvx::testing::MakePdf(source, qvx::testing::TextPages("Searchable page ", 20));
  for (auto _ : state) {
    if (!qvx::MakePDFFileNonSearchable(qvx::Utf8ToString(source), qvx::Utf8ToString(copy)))
      state.SkipWithError("copy failed");
  }
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(copy));
}
BENCHMARK(BM_NonSearchableCopyOf20Pages)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Split500PagesInto1MBParts(benchmark::State& state)
{
  // About 10 kB of noise a page, so the file is some 5 MB.
  const std::string source = PathOf("five-hundred.pdf");
  qvx::testing::MakePdf(source, qvx::testing::TextPages("Page ", 500),
                        [](QPDF& pdf, std::vector<QPDFObjectHandle>& pages) {
                          std::mt19937 random(3);
                          for (QPDFObjectHandle& page : pages) {
                            std::string noise(10000, '\0');
                            for (char& c : noise) c = static_cast<char>(random());
                            page.replaceKey("/PieceInfo", QPDFObjectHandle::newStream(&pdf, noise));
                          }
                        });
  int parts = 0;
  for (auto _ : state) {
    const std::string folder = PathOf("parts");
    std::filesystem::remove_all(folder);
    if (!qvx::SplitPDFFileBySize(qvx::Utf8ToString(source), qvx::Utf8ToString(folder + "/X.pdf"), 1 << 20))
      state.SkipWithError("split failed");
    parts = static_cast<int>(std::distance(std::filesystem::directory_iterator(folder), {}));
  }
  state.counters["parts"] = parts;
}
BENCHMARK(BM_Split500PagesInto1MBParts)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
