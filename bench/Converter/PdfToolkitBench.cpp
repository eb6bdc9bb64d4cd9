// The PDF toolkit: merging 200 files of ten pages each, and drawing 50 pages at
// 96 DPI through the page engine as the attachment view does.
#include <benchmark/benchmark.h>

#include "Common/xUnicode.h"
#include "Converter/Core/Formats/PDF/PDFEngine.h"
#include "Converter/Core/Formats/PDF/xPDF.h"
#include "support/PdfFixtures.h"
#include "support/TempFolder.h"

namespace {

using qvx::String;

const qvx::testing::TempFolder& Folder()
{
  static const qvx::testing::TempFolder folder;
  return folder;
}

std::string PathOf(const std::string& name) { return qvx::StringToUtf8(Folder().Path()) + name; }

void BM_Merge200TenPageFiles(benchmark::State& state)
{
  std::vector<String> files;
  for (int i = 0; i < 200; ++i) {
    const std::string path = PathOf("part" + std::to_string(i) + ".pdf");
    qvx::testing::MakePdf(path, qvx::testing::TextPages("Part " + std::to_string(i) + " page ", 10));
    files.push_back(qvx::Utf8ToString(path));
  }
  const String output = qvx::Utf8ToString(PathOf("merged.pdf"));
  for (auto _ : state) {
    qvx::TxPDF pdf;
    for (const String& file : files) pdf.AddToFileList(u"parts", file);
    if (pdf.MergeFileList(u"parts", output) != 200) state.SkipWithError("merge failed");
  }
  state.counters["pages"] = 2000;
}
BENCHMARK(BM_Merge200TenPageFiles)->Unit(benchmark::kMillisecond);

void BM_Render50PagesAt96Dpi(benchmark::State& state)
{
  const std::string path = PathOf("fifty.pdf");
  qvx::testing::MakePdf(path, qvx::testing::TextPages("Rendered page ", 50));
  for (auto _ : state) {
    qvx::TPDFEngine engine(qvx::Utf8ToString(path));
    for (int page = 1; page <= 50; ++page) {
      qvx::TMemoryStream image;
      engine.RenderMetafile(page, 96, image);
      if (image.Size() == 0) state.SkipWithError("page not drawn");
    }
  }
  state.counters["pages"] = 50;
}
BENCHMARK(BM_Render50PagesAt96Dpi)->Unit(benchmark::kMillisecond);

}  // namespace
