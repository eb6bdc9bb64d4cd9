// One message converted to PDF as a whole process, as a user runs it:
// `nestwick <file> <folder>/ -c pdf`, started here, its CPU time (user and
// system, from wait4) counted for the child alone; the median, minimum and
// maximum of kRuns runs. Two messages: a small HTML message and a typical one
// (RealisticMail's HTML message: nested tables, inline CSS, cid pictures, one
// to five pages). Where wkhtmltopdf is installed, the same HTML body through it
// too, and the ratio of the two medians; it is never needed.
// BM_ConvertCJKAgainstLatinMessage: two messages of the same length and pages,
// one Latin and one Chinese (drawn by the fallback font, a face of a font
// collection): the median CPU seconds of each process and their ratio.
// BM_StartHelp: `nestwick -h`, the converter's start-up alone (loading,
// registrations, the usage text), against which a conversion's own work shows.
// Profile one run with `perf record -g -- nestwick ...` or
// `LD_DEBUG=statistics nestwick ...`.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "Mail/RealisticMail.h"
#include "Mail/ScriptMail.h"

extern char** environ;

namespace {

constexpr int kRuns = 15;

namespace fs = std::filesystem;

// The CPU seconds of one run of the program with these arguments, its output
// thrown away; empty when it cannot start or does not end with code 0.
std::optional<double> ChildCpuSeconds(const std::vector<std::string>& args)
{
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return std::nullopt;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct TRuns {
  std::vector<double> Cpu;
  int Failed = 0;
  double Median() const { return Cpu.empty() ? 0 : Cpu[Cpu.size() / 2]; }
};

// kRuns runs of the command; before each, the output it writes (if any) is
// removed, and a run counts when it writes it again.
TRuns Measure(const std::vector<std::string>& args, const std::optional<fs::path>& output)
{
  TRuns runs;
  for (int i = 0; i < kRuns; ++i) {
    if (output) fs::remove(*output);
    const std::optional<double> cpu = ChildCpuSeconds(args);
    if (cpu && (!output || fs::exists(*output)))
      runs.Cpu.push_back(*cpu);
    else
      ++runs.Failed;
  }
  std::sort(runs.Cpu.begin(), runs.Cpu.end());
  return runs;
}

// wkhtmltopdf on the search path, if it is installed.
std::optional<std::string> FindWkhtmltopdf()
{
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "";
  for (std::size_t from = 0; from <= folders.size();) {
    const std::size_t colon = std::min(folders.find(':', from), folders.size());
    const fs::path candidate = fs::path(folders.substr(from, colon - from)) / "wkhtmltopdf";
    if (colon > from && ::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    from = colon + 1;
  }
  return std::nullopt;
}

struct TMessage {
  std::string Eml;
  std::string Html;
};

TMessage SmallMessage()
{
  const std::string html =
      "<html><body><p>Hello Bob,</p><p>The figures for <b>March</b> are attached to the shared folder.</p>"
      "<p>Regards,<br>Ann</p></body></html>\n";
  return {"From: Ann <ann@example.com>\nTo: Bob <bob@example.com>\nSubject: Figures\n"
          "Date: Tue, 5 Mar 2024 14:30:00 +0000\nMIME-Version: 1.0\nContent-Type: text/html; charset=utf-8\n\n" +
              html,
          html};
}

TMessage TypicalMessage()
{
  qvx::bench::TRealisticMail mail(1);
  std::string eml = mail.NextHtml();
  return {std::move(eml), mail.LastHtml()};
}

TMessage ScriptMessage(const std::string& sentence)
{
  return {qvx::bench::ScriptMessage(sentence, 1), qvx::bench::ScriptHtml(sentence)};
}

// A new folder for a benchmark's files.
fs::path NewFolder()
{
  char pattern[] = "/tmp/qvx-convert-XXXXXX";
  return ::mkdtemp(pattern);
}

// kRuns conversions of the message, written into the folder, to PDF.
TRuns ConvertRuns(const fs::path& folder, const std::string& name, const TMessage& message)
{
  const fs::path eml = folder / (name + ".eml");
  std::ofstream(eml, std::ios::binary) << message.Eml;
  const fs::path out = folder / "out";
  fs::create_directories(out);
  return Measure({QVX_NESTWICK, eml.string(), out.string() + "/", "-c", "pdf"}, out / (name + ".pdf"));
}

void ReportRuns(benchmark::State& state, const TRuns& runs)
{
  state.counters["median CPU s"] = runs.Median();
  state.counters["min CPU s"] = runs.Cpu.empty() ? 0 : runs.Cpu.front();
  state.counters["max CPU s"] = runs.Cpu.empty() ? 0 : runs.Cpu.back();
  state.counters["failed"] = runs.Failed;
}

void ConvertOne(benchmark::State& state, const TMessage& message)
{
  const fs::path folder = NewFolder();
  const fs::path html = folder / "message.html";
  std::ofstream(html, std::ios::binary) << message.Html;
  TRuns ours;
  for (auto _ : state) ours = ConvertRuns(folder, "message", message);
  ReportRuns(state, ours);
  if (const std::optional<std::string> wkhtmltopdf = FindWkhtmltopdf()) {
    const fs::path pdf = folder / "wk.pdf";
    const TRuns theirs = Measure({*wkhtmltopdf, "--quiet", html.string(), pdf.string()}, pdf);
    state.counters["wkhtmltopdf median CPU s"] = theirs.Median();
    if (theirs.Median() > 0) state.counters["ratio to wkhtmltopdf"] = ours.Median() / theirs.Median();
  }
  fs::remove_all(folder);
}

void BM_StartHelp(benchmark::State& state)
{
  TRuns runs;
  for (auto _ : state) runs = Measure({QVX_NESTWICK, "-h"}, std::nullopt);
  ReportRuns(state, runs);
}
BENCHMARK(BM_StartHelp)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_ConvertSmallMessage(benchmark::State& state)
{
  ConvertOne(state, SmallMessage());
}
BENCHMARK(BM_ConvertSmallMessage)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_ConvertTypicalMessage(benchmark::State& state)
{
  ConvertOne(state, TypicalMessage());
}
BENCHMARK(BM_ConvertTypicalMessage)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_ConvertCJKAgainstLatinMessage(benchmark::State& state)
{
  const fs::path folder = NewFolder();
  TRuns latin, cjk;
  for (auto _ : state) {
    latin = ConvertRuns(folder, "latin", ScriptMessage(qvx::bench::kLatinSentence));
    cjk = ConvertRuns(folder, "cjk", ScriptMessage(qvx::bench::kCJKSentence));
  }
  state.counters["Latin median CPU s"] = latin.Median();
  state.counters["CJK median CPU s"] = cjk.Median();
  if (latin.Median() > 0) state.counters["CJK / Latin"] = cjk.Median() / latin.Median();
  state.counters["failed"] = latin.Failed + cjk.Failed;
  fs::remove_all(folder);
}
BENCHMARK(BM_ConvertCJKAgainstLatinMessage)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
