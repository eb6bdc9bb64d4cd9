// A message of 10 pages to TIFF at 300 dpi (LZW, 24-bit pages of 2481 x 3509)
// through the rendered-output mail task: "ms per page" is the wall time of a
// conversion divided by its pages, "CPU ms per page" the processor time.
#include <benchmark/benchmark.h>

#include <ctime>
#include <fstream>
#include <string>

#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "Converter/Mail/MailProp.h"
#include "Converter/Mail/dmMail.h"
#include "Rendering/Mail/MailBenchFixtures.h"
#include "Rendering/Mail/MailTaskOther.h"

namespace {

constexpr int kPages = 10;

std::string TenPageMessage()
{
  std::string html = "<html><body>";
  for (int page = 1; page <= kPages; ++page) {
    html += "<h1>Page " + std::to_string(page) + "</h1><p style=\"page-break-after: " +
            (page < kPages ? "always" : "auto") + "\">";
    for (int i = 0; i < 120; ++i) html += "The quarterly figures are in the table below. ";
    html += "</p>";
  }
  html += "</body></html>";
  return "From: Ann <ann@example.org>\r\nTo: Bob <bob@example.org>\r\nSubject: Ten pages\r\n"
         "Date: Mon, 6 May 2024 09:30:00 +0000\r\nMIME-Version: 1.0\r\nContent-Type: text/html\r\n\r\n" +
         html + "\r\n";
}

double CpuSeconds()
{
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

void BM_TenPageMessageToTIFF(benchmark::State& state)
{
  qvx::bench::InitMailToPDF();
  const qvx::String folder = qvx::MakeTempFolder();
  const std::string source = qvx::StringToUtf8(folder) + "/ten.eml";
  std::ofstream(source, std::ios::binary) << TenPageMessage();
  qvx::TMailProperties job;
  job.SetConvertType(qvx::mctTIFF);
  job.UseFileNameTemplate = false;
  job.TIFF().Compression = qvx::ioTIFF_LZW;
  const int entry = job.List().Add(qvx::Utf8ToString(source));
  const qvx::TCustomInfoRef info{&job.List(), entry};
  double cpu = 0;
  for (auto _ : state) {
    qvx::TMailProjectData::GetCustomInfo(info, qvx::Utf8ToString(source));
    qvx::TMailTaskOther task(job);
    const double started = CpuSeconds();
    if (task.DoConvert(qvx::Utf8ToString(source), folder + u"/ten.tif", info) != qvx::crOK)
      state.SkipWithError("conversion failed");
    cpu += CpuSeconds() - started;
  }
  state.counters["ms per page"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kPages / 1000,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["CPU ms per page"] = cpu * 1000 / (static_cast<double>(state.iterations()) * kPages);
  qvx::DeleteFolderTree(folder, true, true);
}
BENCHMARK(BM_TenPageMessageToTIFF)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
