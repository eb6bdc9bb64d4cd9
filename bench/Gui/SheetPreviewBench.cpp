// The document pane's work for an XLSX attachment of Rows rows (the large
// attachments' sheet of eight columns), on one thread and without a window:
// the conversion under the budget of its bytes, the whole sheet (not cut to
// the pane's cap) parsed as the pane's document on the screen canvas and
// laid out once at the pane's width.
// Each run reports the thread's CPU and the process's peak resident size
// (reset before each run); the table after the benchmarks gives both for
// 2,500, 10,000 and 40,000 rows and each step's ratio. A conversion step and
// a document step (parse, style, layout) are also timed on their own.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "Common/xStreams.h"
#include "Common/xWorkBudget.h"
#include "Gui/LargeAttachments.h"
#include "Gui/ProcessFigures.h"
#include "Startup/ProgramStart.h"
#include "gui/frMailAttachmentHCL.h"
#include "html/canvas/htDocumentConverter.h"
#include "html/layout/htDocument.h"
#include "platform/draw/drCanvasClasses.h"
#include "platform/ui/uiApplication.h"

using namespace qvx;

namespace {

// The pane's width less its vertical scroll bar, in the benchmark's window.
constexpr int kPaneWidth = 985, kPaneHeight = 800;

const std::string& Workbook(int Rows)
{
  static std::map<int, std::string> made;
  auto [at, fresh] = made.try_emplace(Rows);
  if (fresh) at->second = bench::LargeXlsx(Rows);
  return at->second;
}

String Converted(const std::string& Bytes)
{
  TWorkBudget budget(Bytes.size());
  const TWorkBudgetScope scope(budget);
  TMemoryStream stream(Bytes);
  const auto converter = html::THtDocumentConverter::GetConverter(u"xlsx");
  return gui::PaneDocument(*converter, converter->StreamtoHTML(stream));
}

// The document as the pane makes it, laid out once.
float LaidOut(const String& Html)
{
  html::THtDocument document(&html::GDICanvasClass(), false);
  document.DoubleBuffered = false;
  document.Parse(Html, html::heUTF16, 0);
  document.CalcSize(kPaneWidth, kPaneHeight);
  return document.DocumentHeight;
}

struct TFigures {
  double CpuMs = 0;
  long PeakKB = 0;
};
std::map<int, TFigures> Whole;

void BM_SheetPreview(benchmark::State& State)
{
  const int rows = static_cast<int>(State.range(0));
  const std::string& bytes = Workbook(rows);
  for (auto _ : State) {
    bench::ResetPeakRss();
    const double start = bench::CpuMs(CLOCK_THREAD_CPUTIME_ID);
    benchmark::DoNotOptimize(LaidOut(Converted(bytes)));
    const double cpu = bench::CpuMs(CLOCK_THREAD_CPUTIME_ID) - start;
    State.SetIterationTime(cpu / 1000);
    TFigures& figures = Whole[rows];
    if (figures.CpuMs == 0 || cpu < figures.CpuMs) figures.CpuMs = cpu;
    figures.PeakKB = std::max(figures.PeakKB, bench::StatusKB("VmHWM"));
  }
}
BENCHMARK(BM_SheetPreview)->Arg(2500)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_SheetConvert(benchmark::State& State)
{
  const std::string& bytes = Workbook(static_cast<int>(State.range(0)));
  for (auto _ : State) benchmark::DoNotOptimize(Converted(bytes).size());
}
BENCHMARK(BM_SheetConvert)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_SheetDocument(benchmark::State& State)
{
  const String html = Converted(Workbook(static_cast<int>(State.range(0))));
  for (auto _ : State) benchmark::DoNotOptimize(LaidOut(html));
}
BENCHMARK(BM_SheetDocument)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  InitViewerUnits();
  TApplication app(argc, argv);
  const TCanvasUnits canvasUnits;
  benchmark::RunSpecifiedBenchmarks();
  std::printf("\nXLSX preview (convert, parse, style, lay out once), the least thread CPU of the runs\n");
  std::printf("%8s %12s %7s %10s %7s\n", "rows", "CPU", "ratio", "peak RSS", "ratio");
  const TFigures* before = nullptr;
  for (const auto& [rows, figures] : Whole) {
    std::printf("%8d %9.1f ms %7.2f %7ld MB %7.2f\n", rows, figures.CpuMs, before ? figures.CpuMs / before->CpuMs : 0.0,
                figures.PeakKB / 1024, before ? static_cast<double>(figures.PeakKB) / before->PeakKB : 0.0);
    before = &figures;
  }
  benchmark::Shutdown();
  return 0;
}
