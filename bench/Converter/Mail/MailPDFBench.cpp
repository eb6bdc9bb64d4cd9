// 100 messages to PDF through the rendered-output mail task: the tests' mail
// corpus and sample messages, taken in turn until there are 100. The counter
// "per minute" is the number of messages converted in a minute, "failed" the
// number of conversions that did not end crOK.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "Converter/Mail/MailBenchFixtures.h"
#include "Converter/Mail/MailProp.h"
#include "Converter/Mail/Rendered/MailTaskOther.h"
#include "Converter/Mail/dmMail.h"

namespace {

constexpr int kMessages = 100;

void BM_MessagesToPDF(benchmark::State& State)
{
  qvx::bench::InitMailToPDF();
  const std::vector<std::string> sources = qvx::bench::FixtureMessages();
  const qvx::String folder = qvx::MakeTempFolder();
  qvx::TMailProperties job;
  job.SetConvertType(qvx::mctPDF);
  job.UseFileNameTemplate = false;
  qvx::TFileList& list = job.List();
  std::vector<int> entries;  // the list entry of each of the sources
  for (const std::string& source : sources) entries.push_back(list.Add(qvx::Utf8ToString(source)));
  int failed = 0;
  double seconds = 0;
  for (auto _ : State) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kMessages; ++i) {
      const std::size_t n = static_cast<std::size_t>(i) % sources.size();
      const qvx::String source = qvx::Utf8ToString(sources[n]);
      // Reading the message is part of its conversion; a conversion releases it.
      qvx::TMailProjectData::GetCustomInfo({&list, entries[n]}, source);
      qvx::TMailTaskOther task(job);
      const qvx::String dest = folder + u"/m" + qvx::IntToStr(i) + u".pdf";
      if (task.DoConvert(source, dest, qvx::TCustomInfoRef{&list, entries[n]}) != qvx::crOK) ++failed;
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  State.counters["failed"] = failed;
  State.counters["per minute"] = kMessages * 60.0 * static_cast<double>(State.iterations()) / seconds;
  qvx::DeleteFolderTree(folder, true, true);
  // The plain canvas's shared font collection would be freed after Qt's font
  // engine storage at exit: the program ends here, once the results are out.
  std::atexit([] {
    std::fflush(stdout);
    std::_Exit(0);
  });
}
BENCHMARK(BM_MessagesToPDF)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
