// The combined PDF: 100 files of ten pages, each with three outlines of its
// own, merged into one file with its bookmarks and a table of contents (the
// fonts of the contents come through fontconfig, hence the leak note).
#include <benchmark/benchmark.h>

#include "Common/xUnicode.h"
#include "Converter/Core/Formats/PDF/PDFCombine.h"
#include "Converter/Core/Formats/PDF/xPDF.h"
#include "Converter/Core/cmProp.h"
#include "support/PopplerLeaks.h"
#include "support/TempFolder.h"

namespace {

using qvx::String;

// Shows the contents of every combine it runs.
class TContentsTask final : public qvx::TCustomTask {
public:
  using TCustomTask::TCustomTask;
  qvx::TConvertResult Convert(const String&, const String&, const qvx::TCustomInfoRef&) override { return qvx::crOK; }
  void ProcessCombineInstructions(qvx::TCombineInstructions& instructions) override
  {
    dynamic_cast<qvx::TPDFCombineInstuctions&>(instructions).FContent.Visible = true;
  }
};

void BM_Combine100TenPageFilesWithContents(benchmark::State& state)
{
  const qvx::testing::TempFolder folder;
  qvx::TStringList files;
  for (int i = 0; i < 100; ++i) {
    const String path = folder.Path() + u"part" + qvx::IntToStr(i) + u".pdf";
    qvx::TxPDF pdf;
    pdf.NewDocument();
    pdf.InsertPages(2, 9);
    for (int outline = 1; outline <= 3; ++outline)
      pdf.NewOutline(0, u"Part " + qvx::IntToStr(i) + u" section " + qvx::IntToStr(outline), outline * 3, 0);
    if (pdf.SaveToFile(path) != 1) state.SkipWithError("fixture not written");
    files.push_back(path);
  }
  const String dest = folder.Path() + u"combined.pdf";
  qvx::TCustomProperties job;
  TContentsTask task(job);
  for (auto _ : state) {
    qvx::TCombineSettings settings =
        qvx::TCombineSettings::Create(false, &files, qvx::fbtPDFBookmarks | qvx::fbtNoFileName, nullptr);
    if (qvx::CombinePDFFiles(task, dest, settings) != qvx::crOK) state.SkipWithError("combine failed");
  }
  qvx::TxPDF check;
  if (check.LoadFromFile(dest, u"") != 1) state.SkipWithError("combined file unreadable");
  state.counters["pages"] = check.PageCount();
}
BENCHMARK(BM_Combine100TenPageFilesWithContents)->Unit(benchmark::kMillisecond);

}  // namespace
