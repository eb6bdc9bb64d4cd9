// The print form's preview PDF of 50 messages: the tests' mail corpus and
// sample messages, taken in turn until there are 50, converted and combined
// into one file as the print form builds it. The counter "pages" is the
// number of pages of the file.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "Rendering/Mail/MailBenchFixtures.h"
#include "Converter/Mail/EMLProp.h"
#include "Rendering/Mail/MailTaskOther.h"
#include "Converter/Mail/dmMail.h"
#include "gui/fmPrint.h"

namespace {

constexpr int kMessages = 50;

// The page objects of a PDF file, counted from its text.
int PageCount(const std::string& File)
{
  std::ifstream in(File, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  static const std::regex kPage(R"(/Type\s*/Page[^s])");
  return static_cast<int>(std::distance(std::sregex_iterator(text.begin(), text.end(), kPage), std::sregex_iterator()));
}

void BM_PrintPreviewPdf(benchmark::State& State)
{
  qvx::bench::InitMailToPDF();
  qvx::bench::RegisterMailTask();
  const std::vector<std::string> sources = qvx::bench::FixtureMessages();
  const qvx::String folder = qvx::MakeTempFolder();
  const qvx::TPaperProperties paper(nullptr);
  int pages = 0;
  double seconds = 0;
  for (auto _ : State) {
    qvx::TEMLProperties job;
    job.SetConvertTypeStr(u"pdf");
    qvx::TFileList& list = job.List();
    for (int i = 0; i < kMessages; ++i) {
      const qvx::String source = qvx::Utf8ToString(sources[static_cast<std::size_t>(i) % sources.size()]);
      qvx::TMailProjectData::GetCustomInfo({&list, list.Add(source)}, source);
    }
    const qvx::String file = folder + u"/preview.pdf";
    const auto start = std::chrono::steady_clock::now();
    qvx::gui::BuildPrintPdf(job, paper, file);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    pages = PageCount(qvx::StringToUtf8(file));
  }
  State.counters["pages"] = pages;
  std::printf("%d messages to one preview PDF of %d pages: %.2f s\n", kMessages, pages,
              seconds / static_cast<double>(State.iterations()));
  qvx::DeleteFolderTree(folder, true, true);
}
BENCHMARK(BM_PrintPreviewPdf)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
