// The CSV pane showing a file of 1000 lines and 20 columns in an offscreen
// window: delimiter and column analysis, the import into the scratch database
// and the grid, once per iteration.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <fstream>

#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "gui/frCSVInfo.h"

using namespace qvx;

namespace {

constexpr int kLines = 1000;
constexpr int kColumns = 20;

// The columns cycle through an integer, a number with a decimal comma, a date and a quoted text.
// Each row thus holds commas, and semicolons inside quotes, that separate nothing. The stream
// closes on return, so the file is complete before the pane reads it.
String WriteSample()
{
  const String file = MakeTempFileName(u".csv");
  std::ofstream out(StringToUtf8(file), std::ios::binary);
  for (int c = 0; c < kColumns; ++c) out << (c ? ";" : "") << "column " << c;
  out << "\n";
  for (int i = 0; i < kLines; ++i) {
    for (int c = 0; c < kColumns; ++c) {
      out << (c ? ";" : "");
      switch (c % 4) {
        case 0: out << i * kColumns + c; break;
        case 1: out << i << "," << c; break;
        // Here c is 2, 6, 10, 14 or 18, so the day runs from 12 to 28 and needs no padding.
        case 2: out << "2024-01-" << 10 + c; break;
        default: out << "\"text " << i << ";" << c << "\""; break;
      }
    }
    out << "\n";
  }
  return file;
}

void BM_CSVPreview(benchmark::State& state)
{
  int argc = 1;
  char name[] = "CSVPreviewBench";
  char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Widgets need a living application, so it is declared before the pane and destroyed after it.
  QApplication app(argc, argv);
  const String file = WriteSample();
  gui::TCSVInfoFrame pane;
  pane.resize(1000, 800);
  pane.show();
  for (auto _ : state) {
    pane.FileChanged(file);
    QApplication::processEvents();
    // The header line must not count as a row.
    if (pane.GridModel().rowCount() != kLines) state.SkipWithError("the grid did not get every row");
  }
  state.counters["rows"] = pane.GridModel().rowCount();
}
BENCHMARK(BM_CSVPreview)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
