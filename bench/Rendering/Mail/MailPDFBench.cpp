// Messages to PDF through the rendered-output mail task, one at a time.
// BM_MessagesToPDF: 100 messages, the tests' mail corpus and sample messages
// taken in turn; "per minute" is the number of messages converted in a minute.
// BM_RealisticMailToPDF: 1,000 generated messages with HTML bodies (tables,
// inline CSS, cid pictures, one to five pages): the median and 90th percentile
// milliseconds per message, pages written per second and the peak resident
// size of the process; "median CPU ms" is the processor time, which a busy
// machine does not stretch. "failed" counts the conversions that did not end crOK.
// BM_CheckedMessagesToCombinedPDF: 100 generated HTML messages, as checked in
// the list, through one combined run into one PDF with a bookmark each.
// BM_CJKAgainstLatinToPDF: 60 HTML messages, half with a Latin body and half
// with the same paragraphs in Chinese (drawn by the fallback font): the median
// CPU milliseconds of each, their ratio and the pages of each.
// BM_LongTextMailToPDF: one message whose plain-text body is a log of
// 6,000 and 60,000 lines; "CPU s" is the processor time of its conversion.
// Run it on one core (taskset -c 0) for the per-core figures.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "Converter/Core/ConvMan.h"
#include "Converter/Core/Formats/PDF/PDFRender.h"
#include "Rendering/Mail/MailBenchFixtures.h"
#include "Converter/Mail/MailProp.h"
#include "Rendering/Mail/MailTaskOther.h"
#include "Converter/Mail/dmMail.h"
#include "Mail/RealisticMail.h"
#include "Mail/ScriptMail.h"

namespace {

constexpr int kMessages = 100;

// The units, a PDF job over a list of the message files and a folder for the
// PDFs, made once per process.
class TConverter {
public:
  TConverter()
  {
    qvx::bench::InitMailToPDF();
    FJob.SetConvertType(qvx::mctPDF);
    FJob.UseFileNameTemplate = false;
  }
  ~TConverter() { qvx::DeleteFolderTree(FFolder, true, true); }

  // Adds a message file to the job's list; the number to convert it by.
  int Add(const std::string& source)
  {
    FSources.push_back(qvx::Utf8ToString(source));
    FEntries.push_back(FJob.List().Add(FSources.back()));
    return static_cast<int>(FSources.size()) - 1;
  }

  // Converts the message added as number into the folder's file name; false
  // when the conversion did not end crOK.
  bool Convert(int number, const std::string& name)
  {
    const std::size_t n = static_cast<std::size_t>(number);
    const qvx::TCustomInfoRef info{&FJob.List(), FEntries[n]};
    // Reading the message is part of its conversion; a conversion releases it.
    qvx::TMailProjectData::GetCustomInfo(info, FSources[n]);
    qvx::TMailTaskOther task(FJob);
    return task.DoConvert(FSources[n], Output(name), info) == qvx::crOK;
  }

  qvx::String Output(const std::string& name) const { return FFolder + u"/" + qvx::Utf8ToString(name); }
  // A new folder of that name inside the converter's, for a benchmark's messages.
  std::filesystem::path Folder(const std::string& name) const
  {
    const std::filesystem::path folder = qvx::StringToUtf8(Output(name));
    std::filesystem::create_directories(folder);
    return folder;
  }

private:
  qvx::TMailProperties FJob;
  std::vector<qvx::String> FSources;
  std::vector<int> FEntries;
  const qvx::String FFolder = qvx::MakeTempFolder();
};

TConverter& Converter()
{
  static TConverter converter;
  return converter;
}

void BM_MessagesToPDF(benchmark::State& State)
{
  TConverter& converter = Converter();
  std::vector<int> numbers;
  for (const std::string& source : qvx::bench::FixtureMessages()) numbers.push_back(converter.Add(source));
  int failed = 0;
  double seconds = 0;
  for (auto _ : State) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kMessages; ++i)
      if (!converter.Convert(numbers[static_cast<std::size_t>(i) % numbers.size()], "m" + std::to_string(i) + ".pdf"))
        ++failed;
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  State.counters["failed"] = failed;
  State.counters["per minute"] = kMessages * 60.0 * static_cast<double>(State.iterations()) / seconds;
}
BENCHMARK(BM_MessagesToPDF)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

constexpr int kRealistic = 1000;

// The value below which share (0 to 1) of the sorted values lie.
double Percentile(const std::vector<double>& sorted, double share)
{
  return sorted[static_cast<std::size_t>(share * static_cast<double>(sorted.size() - 1) + 0.5)];
}

void BM_RealisticMailToPDF(benchmark::State& State)
{
  TConverter& converter = Converter();
  const std::filesystem::path folder = converter.Folder("realistic");
  qvx::bench::TRealisticMail mail(1);
  std::vector<int> numbers;
  for (int i = 0; i < kRealistic; ++i) {
    const std::filesystem::path file = folder / ("h" + std::to_string(i) + ".eml");
    std::ofstream(file, std::ios::binary) << mail.NextHtml();
    numbers.push_back(converter.Add(file.string()));
  }
  std::vector<double> ms, cpu;
  int failed = 0;
  long pages = 0;
  for (auto _ : State) {
    for (int i = 0; i < kRealistic; ++i) {
      const std::string name = "h" + std::to_string(i) + ".pdf";
      const auto start = std::chrono::steady_clock::now();
      const std::clock_t startCpu = std::clock();
      const bool ok = converter.Convert(numbers[static_cast<std::size_t>(i)], name);
      cpu.push_back(1000.0 * static_cast<double>(std::clock() - startCpu) / CLOCKS_PER_SEC);
      ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      if (!ok) ++failed;
      State.PauseTiming();
      if (ok) {
        const std::unique_ptr<qvx::TPopplerDocument> pdf = qvx::OpenPopplerFile(converter.Output(name), u"");
        if (pdf) pages += pdf->Pages();
      }
      State.ResumeTiming();
    }
  }
  std::filesystem::remove_all(folder);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::vector<double> sorted = ms;
  std::sort(sorted.begin(), sorted.end());
  double total = 0;
  for (const double m : ms) total += m;
  State.counters["failed"] = failed;
  State.counters["median ms"] = Percentile(sorted, 0.5);
  State.counters["p90 ms"] = Percentile(sorted, 0.9);
  std::sort(cpu.begin(), cpu.end());
  State.counters["median CPU ms"] = Percentile(cpu, 0.5);
  State.counters["pages"] = static_cast<double>(pages);
  State.counters["pages/s"] = static_cast<double>(pages) * 1000.0 / total;
  State.counters["peak RSS MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_RealisticMailToPDF)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

constexpr int kChecked = 100;

constexpr int kScriptPairs = 30;

double MedianOf(std::vector<double> values)
{
  std::sort(values.begin(), values.end());
  return Percentile(values, 0.5);
}

void BM_CJKAgainstLatinToPDF(benchmark::State& State)
{
  TConverter& converter = Converter();
  const std::filesystem::path folder = converter.Folder("scripts");
  std::vector<int> latinNumbers, cjkNumbers;
  for (int i = 0; i < kScriptPairs; ++i) {
    const std::filesystem::path l = folder / ("l" + std::to_string(i) + ".eml");
    const std::filesystem::path c = folder / ("c" + std::to_string(i) + ".eml");
    std::ofstream(l, std::ios::binary) << qvx::bench::ScriptMessage(qvx::bench::kLatinSentence, i);
    std::ofstream(c, std::ios::binary) << qvx::bench::ScriptMessage(qvx::bench::kCJKSentence, i);
    latinNumbers.push_back(converter.Add(l.string()));
    cjkNumbers.push_back(converter.Add(c.string()));
  }
  std::vector<double> latinCpu, cjkCpu;
  int failed = 0;
  const auto convert = [&](int number, const std::string& name, std::vector<double>& cpu) {
    const std::clock_t start = std::clock();
    if (!converter.Convert(number, name)) ++failed;
    cpu.push_back(1000.0 * static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC);
  };
  for (auto _ : State)
    for (int i = 0; i < kScriptPairs; ++i) {
      convert(latinNumbers[static_cast<std::size_t>(i)], "l" + std::to_string(i) + ".pdf", latinCpu);
      convert(cjkNumbers[static_cast<std::size_t>(i)], "c" + std::to_string(i) + ".pdf", cjkCpu);
    }
  const auto pages = [&](const std::string& name) {
    const std::unique_ptr<qvx::TPopplerDocument> pdf = qvx::OpenPopplerFile(converter.Output(name), u"");
    return pdf ? pdf->Pages() : 0;
  };
  State.counters["Latin pages"] = pages("l0.pdf");
  State.counters["CJK pages"] = pages("c0.pdf");
  std::filesystem::remove_all(folder);
  State.counters["failed"] = failed;
  State.counters["Latin median CPU ms"] = MedianOf(latinCpu);
  State.counters["CJK median CPU ms"] = MedianOf(cjkCpu);
  State.counters["CJK / Latin"] = MedianOf(cjkCpu) / MedianOf(latinCpu);
}
BENCHMARK(BM_CJKAgainstLatinToPDF)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_CheckedMessagesToCombinedPDF(benchmark::State& State)
{
  const std::filesystem::path folder = Converter().Folder("combined");
  qvx::bench::RegisterMailTask();
  qvx::TMailProperties job;
  job.SetConvertType(qvx::mctPDF);
  job.UseFileNameTemplate = false;
  job.SetCombineFiles(true);
  qvx::bench::TRealisticMail mail(2);
  std::vector<qvx::String> sources;
  for (int i = 0; i < kChecked; ++i) {
    const std::filesystem::path file = folder / ("c" + std::to_string(i) + ".eml");
    std::ofstream(file, std::ios::binary) << mail.NextHtml();
    sources.push_back(qvx::Utf8ToString(file.string()));
    job.List().Add(sources.back());
  }
  const std::string dest = (folder / "combined.pdf").string();
  job.SetDestination(qvx::Utf8ToString(dest));
  bool done = true;
  for (auto _ : State) {
    // The list reads each message as the run meets it.
    for (int i = 0; i < kChecked; ++i)
      qvx::TMailProjectData::GetCustomInfo({&job.List(), i}, sources[static_cast<std::size_t>(i)]);
    qvx::TCustomConverter converter(job);
    done = converter.Execute() && done;
  }
  const std::unique_ptr<qvx::TPopplerDocument> pdf = qvx::OpenPopplerFile(qvx::Utf8ToString(dest), u"");
  State.counters["failed"] = done ? 0 : 1;
  State.counters["pages"] = pdf ? pdf->Pages() : 0;
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_CheckedMessagesToCombinedPDF)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_LongTextMailToPDF(benchmark::State& State)
{
  TConverter& converter = Converter();
  const std::filesystem::path file = converter.Folder("long") / "log.eml";
  const auto lines = static_cast<int>(State.range(0));
  {
    std::ofstream out(file, std::ios::binary);
    out << "From: Build Server <ci@example.com>\r\nTo: Team <team@example.com>\r\nSubject: Nightly log\r\n"
           "Date: Tue, 15 Dec 2026 06:00:00 +0000\r\nMIME-Version: 1.0\r\n"
           "Content-Type: text/plain; charset=utf-8\r\n\r\n";
    for (int i = 0; i < lines; ++i)
      out << "2026-12-15 06:" << i / 1000 % 60 << ":" << i % 60 << " INFO worker[" << i % 16 << "] request " << i
          << " served in " << i % 97 << " ms\r\n";
  }
  const int number = converter.Add(file.string());
  bool ok = true;
  double cpu = 0;
  for (auto _ : State) {
    const std::clock_t start = std::clock();
    ok = converter.Convert(number, "long.pdf") && ok;
    cpu += static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  }
  const std::unique_ptr<qvx::TPopplerDocument> pdf = qvx::OpenPopplerFile(converter.Output("long.pdf"), u"");
  State.counters["failed"] = ok ? 0 : 1;
  State.counters["pages"] = pdf ? pdf->Pages() : 0;
  State.counters["CPU s"] = cpu / static_cast<double>(State.iterations());
  std::filesystem::remove_all(file.parent_path());
}
// A tenth of the body first: the two figures show whether the work is linear.
BENCHMARK(BM_LongTextMailToPDF)->Arg(6000)->Arg(60000)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
