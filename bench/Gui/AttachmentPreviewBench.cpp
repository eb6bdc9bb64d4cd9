// Attachment previews in the message view, in an offscreen window 1000 by 800
// pixels, after the viewer's own start-up. For each attachment of the sample
// messages: the time from the click (a new attachment page and its Open) to
// the painted pane (the page shown, the events it posted processed, the
// picture or document delivered by its pane's worker, and the page painted once
// by grab()), median of 20 runs. Then a 50-page DOCX, a 10,000-row XLSX and a
// 100-page PDF (also as an extension-less attachment, which the importers
// read instead of the PDF pane), written here into a temporary message and
// timed the same way, with the process's peak resident size during a run.
// After the benchmarks a table prints each median, the first (cold) run and
// the target beside it. Last, DOCX, XLSX, extension-less PDF and TIFF at three
// sizes four times apart: the median, the window thread's and the other
// threads' (the worker's) CPU, the peak RSS, and each step's ratio.
//
//   AttachmentPreviewBench [benchmark flags] [message files...]
//   AttachmentPreviewBench --write-large=FILE
//
// Without files: the samples' every-format.eml, else the samples that hold
// its formats between them. --write-large only writes the large documents'
// message to FILE (for bench/soffice_preview.sh) and exits.
#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Common/Timers.h"
#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "Converter/Core/dmProject.h"
#include "Converter/Mail/FileMailMsg.h"
#include "Gui/LargeAttachments.h"
#include "Gui/ProcessFigures.h"
#include "Startup/ProgramStart.h"
#include "gui/frCSVInfo.h"
#include "gui/frEMLInfo.h"
#include "gui/frImageInfo.h"
#include "gui/frMailAttachment.h"
#include "gui/frMailAttachmentHCL.h"
#include "gui/frPDFView.h"
#include "html/canvas/htDocumentConverter.h"
#include "platform/ui/uiApplication.h"
#include "platform/ui/uiWindowLayer.h"

using namespace qvx;
using qvx::bench::CpuMs;
using qvx::bench::ResetPeakRss;
using qvx::bench::StatusKB;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRuns = 20;
constexpr int kLargeDocxPages = 50;
constexpr int kLargeXlsxRows = 10000;
constexpr int kLargePdfPages = 100;
constexpr double kTypicalTargetMs = 50;
constexpr double kLargeTargetMs = 1000;
constexpr long kLargeTargetKB = 300 * 1024;
// A picture that has not come by then counts as never shown.
constexpr std::chrono::seconds kPictureLimit{10};

// The formats whose ordinary attachments must show within kTypicalTargetMs.
const std::set<std::string> kTargetFormats = {"DOCX", "XLSX", "PPTX", "PDF"};

struct TPreviewCase {
  std::string Message;  // the message file's name
  std::string Name;
  std::string Format;   // the extension in capitals, else the format the content shows
  bool Sniffed = false;  // the name has no extension
  std::size_t Bytes = 0;
  bool Large = false;
  IMailAttachPtr Attach;
  String DocumentClass;  // the converter's, when the document pane takes it
  // For the scaling table: the size step (1, 4 or 16 times the smallest); 0: none.
  int Scale = 0;
  // Of the runs:
  std::vector<double> Ms;
  std::vector<double> WindowCpuMs;  // the window thread's CPU
  std::vector<double> OtherCpuMs;   // every other thread's: the pane's worker, mostly
  long PeakKB = 0;
  std::string Pane;
};

std::string Upper(std::string Text)
{
  std::ranges::transform(Text, Text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return Text;
}

// The picture pane decodes on a worker and delivers on the window thread:
// the pane counts as shown once its picture came.
class TPictureWait {
public:
  explicit TPictureWait(gui::TMailAttachmentFrame& Page)
  {
    auto* pane = dynamic_cast<gui::TImageInfoFrame*>(Page.InfoFrame());
    auto* detail = pane ? dynamic_cast<gui::TImageDetailMainFrame*>(pane->DetailFrame()) : nullptr;
    if (!detail) {
      FCame = true;
      return;
    }
    gui::TImageLoader& loader = detail->Loader();
    loader.OnReady = [this, show = loader.OnReady](gui::TImageLoader& Sender, QImage Png, bool Success) {
      show(Sender, std::move(Png), Success);
      FCame = true;
      FLoop.quit();
    };
  }
  // False when no picture came within the limit.
  bool Wait()
  {
    if (!FCame) {
      QTimer::singleShot(kPictureLimit, &FLoop, &QEventLoop::quit);
      FLoop.exec();
    }
    return FCame;
  }

private:
  QEventLoop FLoop;
  bool FCame = false;
};

// The document pane converts on a worker and shows the result on the window
// thread: the pane counts as shown once its conversion came back. False when
// it did not come within the limit.
bool DocumentCame(const gui::TMailAttachmentFrame& Page)
{
  const auto* pane = dynamic_cast<const gui::TMailAttachmentHCLFrame*>(Page.InfoFrame());
  const auto limit = Clock::now() + kPictureLimit;
  while (pane && pane->Loading() && Clock::now() < limit) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return !pane || !pane->Loading();
}

std::string PaneOf(const gui::TMailAttachmentFrame& Page, const TPreviewCase& Case)
{
  gui::TInfoFrame* pane = Page.InfoFrame();
  if (!pane) return "none (Can not preview)";
  if (auto* document = dynamic_cast<gui::TMailAttachmentHCLFrame*>(pane))
    return "document " + StringToUtf8(Case.DocumentClass) + (document->lbError->isHidden() ? "" : " (error)");
  if (dynamic_cast<gui::TPDFViewFrame*>(pane)) return "PDFView";
  if (dynamic_cast<gui::TImageInfoFrame*>(pane)) return "ImageView";
  if (dynamic_cast<gui::TCSVInfoFrame*>(pane)) return "CSVInfo";
  if (dynamic_cast<gui::TEMLInfoFrame*>(pane)) return "EMLInfo";
  return "other";
}

// One click: a new page in the host, opened, shown and painted.
void RunPreview(benchmark::State& State, TPreviewCase& Case, QWidget& Host)
{
  for (auto _ : State) {
    // Only the large documents' peaks are reported: the others run on the
    // warm heap a session has, which trimming would take away.
    if (Case.Large) ResetPeakRss();
    const double windowStart = CpuMs(CLOCK_THREAD_CPUTIME_ID), processStart = CpuMs(CLOCK_PROCESS_CPUTIME_ID);
    const auto start = Clock::now();
    auto* page = new gui::TMailAttachmentFrame(&Host);
    Host.layout()->addWidget(page);
    std::string error;
    try {
      page->Open(Case.Attach);
    } catch (const std::exception& e) {
      error = e.what();
    }
    TPictureWait picture(*page);
    page->show();
    QApplication::processEvents();
    const bool pictured = picture.Wait() && DocumentCame(*page);
    const QPixmap shot = page->grab();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    State.SetIterationTime(ms / 1000);
    Case.Ms.push_back(ms);
    const double window = CpuMs(CLOCK_THREAD_CPUTIME_ID) - windowStart;
    Case.WindowCpuMs.push_back(window);
    Case.OtherCpuMs.push_back(CpuMs(CLOCK_PROCESS_CPUTIME_ID) - processStart - window);
    if (Case.Large) Case.PeakKB = std::max(Case.PeakKB, StatusKB("VmHWM"));
    Case.Pane = PaneOf(*page, Case);
    delete page;
    QApplication::processEvents();
    if (!error.empty()) State.SkipWithError(("Open raised: " + error).c_str());
    else if (!pictured) State.SkipWithError("the pane got no picture or document");
    else if (shot.isNull()) State.SkipWithError("the page painted nothing");
  }
}

// Every attachment of the message file.
void AddMessageCases(const std::string& File, bool Large, std::vector<TPreviewCase>& Cases)
{
  const IMailMessagePtr message = Supports<IMailMessage>(TFileMailMsgRequest::Create(Utf8ToString(File), true));
  const IMailAttachListPtr list = message ? message->Attaches() : nullptr;
  if (!list || list->Count() == 0) {
    std::fprintf(stderr, "%s: no attachments read\n", File.c_str());
    return;
  }
  for (int i = 0; i < list->Count(); ++i) {
    TPreviewCase c;
    c.Message = std::filesystem::path(File).filename().string();
    c.Attach = list->Item(i);
    c.Large = Large;
    c.Name = StringToUtf8(c.Attach->FileName());
    TStream* content = c.Attach->Content();
    if (content) {
      c.Bytes = static_cast<std::size_t>(content->Size());
      if (const auto converter = gui::TMailAttachmentHCLFrame::FindConverter(c.Attach->FileName(), *content))
        c.DocumentClass = converter->DocumentClass();
      content->SetPosition(0);
    }
    c.Format = Upper(StringToUtf8(GetFileExtLower(c.Attach->FileName())));
    if (c.Format.empty() && content) {
      c.Sniffed = true;
      c.Format = StringToUtf8(html::THtDocumentConverter::GetStreamFormat(*content));
      content->SetPosition(0);
      if (c.Format.empty()) c.Format = "?";
    }
    Cases.push_back(std::move(c));
  }
}

std::vector<std::string> SampleMessages(int argc, char** argv)
{
  if (argc > 1) return {argv + 1, argv + argc};
  const std::string folder = QVX_BENCH_FIXTURES "/samples/mail/";
  if (std::filesystem::exists(folder + "every-format.eml")) return {folder + "every-format.eml"};
  std::vector<std::string> files;
  for (const char* name : {"documents.eml", "workbook.eml", "launch.eml", "pitch.eml", "ledger.eml",
                           "text-documents.eml", "scanned-report.eml", "attachments.eml"})
    files.push_back(folder + name);
  return files;
}

// The large documents' message, written to File.
void WriteLargeMessage(const std::string& File)
{
  const std::string pdf = bench::LargePdf(kLargePdfPages);
  std::ofstream(File, std::ios::binary) << bench::MessageWith({
      {"fifty-pages.docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
       bench::LargeDocx(kLargeDocxPages)},
      {"ten-thousand-rows.xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
       bench::LargeXlsx(kLargeXlsxRows)},
      {"hundred-pages.pdf", "application/pdf", pdf},
      {"hundred-pages", "application/octet-stream", pdf},
  });
}

// The scaling steps: each format at three sizes, each four times the one
// before (in bytes, about), named "scale-<format>-<step>".
constexpr int kScaleSteps[] = {1, 4, 16};
constexpr int kScaleRuns = 5;

void WriteScalingMessage(const std::string& File)
{
  // A format's sizes stand one after the other, so each step's ratio is to
  // the same format's step before.
  std::vector<bench::TAttachmentFile> files;
  const auto add = [&files](const char* Format, const char* Extension, const char* Mime, auto Make) {
    for (int step : kScaleSteps)
      files.push_back({std::string("scale-") + Format + "-" + std::to_string(step) + Extension, Mime, Make(step)});
  };
  add("docx", ".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
      [](int Step) { return bench::LargeDocx(8 * Step); });
  add("xlsx", ".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
      [](int Step) { return bench::LargeXlsx(2500 * Step); });
  add("pdf", "", "application/octet-stream", [](int Step) { return bench::LargePdf(25 * Step); });
  // A TIFF's side doubles a step: four times the pixels.
  add("tiff", ".tif", "image/tiff", [](int Step) { return bench::LargeTiff(512 * (Step == 1 ? 1 : Step == 4 ? 2 : 4)); });
  std::ofstream(File, std::ios::binary) << bench::MessageWith(files);
}

double Median(std::vector<double> Values)
{
  if (Values.empty()) return 0;
  std::ranges::sort(Values);
  const std::size_t mid = Values.size() / 2;
  return Values.size() % 2 ? Values[mid] : (Values[mid - 1] + Values[mid]) / 2;
}

std::string Verdict(bool Met) { return Met ? "met" : "MISSED"; }

void PrintSummary(const std::vector<TPreviewCase>& Cases, long StartKB, bool PeakResets)
{
  std::printf("\nAttachment previews, click to painted pane: median of %d runs, the first (cold) run in brackets\n",
              kRuns);
  std::printf("%-20s %-26s %9s  %-16s %-30s %10s %11s  %s\n", "message", "attachment", "size", "format", "pane",
              "median", "(first)", "target");
  for (const TPreviewCase& c : Cases) {
    if (c.Ms.empty() || c.Large) continue;
    const double median = Median(c.Ms);
    const std::string target =
        kTargetFormats.count(c.Format) ? "<= 50 ms: " + Verdict(median <= kTypicalTargetMs) : std::string("-");
    std::printf("%-20s %-26s %6zu KB  %-16s %-30s %7.1f ms (%6.1f ms)  %s\n", c.Message.c_str(), c.Name.c_str(),
                (c.Bytes + 1023) / 1024, (c.Format + (c.Sniffed ? " (no ext)" : "")).c_str(), c.Pane.c_str(), median,
                c.Ms.front(), target.c_str());
  }
  std::printf("\nLarge documents: median of %d runs; peak RSS the process's high-water mark over a run%s "
              "(%ld MB resident before the runs)\n",
              kRuns, PeakResets ? ", reset before each" : " (NOT reset: clear_refs refused)", StartKB / 1024);
  std::printf("%-26s %9s  %-16s %-30s %10s %11s %9s  %s\n", "attachment", "size", "format", "pane", "median", "(first)",
              "peak RSS", "target");
  for (const TPreviewCase& c : Cases) {
    if (c.Ms.empty() || !c.Large || c.Scale) continue;
    const double median = Median(c.Ms);
    std::printf("%-26s %6zu KB  %-16s %-30s %7.1f ms (%6.1f ms) %6ld MB  <= 1 s, < 300 MB: %s\n", c.Name.c_str(),
                (c.Bytes + 1023) / 1024, (c.Format + (c.Sniffed ? " (no ext)" : "")).c_str(), c.Pane.c_str(), median,
                c.Ms.front(), c.PeakKB / 1024, Verdict(median <= kLargeTargetMs && c.PeakKB < kLargeTargetKB).c_str());
  }
}

// Each format at its three sizes: the medians, and each step's ratio to the
// step before (a linear preview grows about 4 times a step below the pane's
// cap, and stays flat above it).
void PrintScaling(const std::vector<TPreviewCase>& Cases)
{
  std::printf("\nScaling: median of %d runs; CPU of the window thread and of the other threads (the pane's worker)\n",
              kScaleRuns);
  std::printf("%-22s %9s %10s %7s %12s %7s %12s %7s %9s\n", "attachment", "size", "median", "ratio", "window CPU",
              "ratio", "worker CPU", "ratio", "peak RSS");
  const TPreviewCase* before = nullptr;
  for (const TPreviewCase& c : Cases) {
    if (c.Ms.empty() || c.Scale == 0) continue;
    if (c.Scale == kScaleSteps[0]) before = nullptr;
    const double ms = Median(c.Ms), window = Median(c.WindowCpuMs), worker = Median(c.OtherCpuMs);
    const auto ratio = [&](double Now, const std::vector<double>& Was) {
      return before && Median(Was) > 0 ? Now / Median(Was) : 0.0;
    };
    std::printf("%-22s %6zu KB %7.1f ms %7.2f %9.1f ms %7.2f %9.1f ms %7.2f %6ld MB\n", c.Name.c_str(),
                (c.Bytes + 1023) / 1024, ms, before ? ratio(ms, before->Ms) : 0.0,
                window, before ? ratio(window, before->WindowCpuMs) : 0.0, worker,
                before ? ratio(worker, before->OtherCpuMs) : 0.0, c.PeakKB / 1024);
    before = &c;
  }
}

// The offscreen platform warns on each new pane that it has no window
// manager to pass size hints to: noise between the figures.
QtMessageHandler ForwardMessages = nullptr;

void QuietOffscreenWarnings(QtMsgType Type, const QMessageLogContext& Context, const QString& Message)
{
  if (!Message.contains(QLatin1String("propagateSizeHints"))) ForwardMessages(Type, Context, Message);
}

}  // namespace

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The viewer's start-up order: its registrations, the application, the screen canvas.
  InitViewerUnits();
  TApplication app(argc, argv);
  ForwardMessages = qInstallMessageHandler(QuietOffscreenWarnings);
  const TCanvasUnits canvasUnits;
  constexpr std::string_view kWriteLarge = "--write-large=";
  if (argc == 2 && std::string_view(argv[1]).starts_with(kWriteLarge)) {
    WriteLargeMessage(std::string(argv[1] + kWriteLarge.size()));
    return 0;
  }
  TTimers timers;
  GlobalTimers = &timers;
  const String folder = MakeTempFolder();
  {
    TWindowLayer layer(&timers);
    std::vector<TPreviewCase> cases;
    for (const std::string& file : SampleMessages(argc, argv)) AddMessageCases(file, false, cases);
    const std::string large = StringToUtf8(folder) + "/large-documents.eml";
    WriteLargeMessage(large);
    AddMessageCases(large, true, cases);
    const std::string scaling = StringToUtf8(folder) + "/scaling.eml";
    WriteScalingMessage(scaling);
    const std::size_t firstScaling = cases.size();
    AddMessageCases(scaling, true, cases);
    for (std::size_t i = firstScaling; i < cases.size(); ++i)
      cases[i].Scale = std::stoi(cases[i].Name.substr(cases[i].Name.rfind('-') + 1));

    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    host.resize(1000, 800);
    host.show();
    QApplication::processEvents();
    for (std::size_t i = 0; i < cases.size(); ++i) {
      TPreviewCase& c = cases[i];
      const std::string name = "BM_Preview/" + c.Message + "/" + std::to_string(i) + ":" + c.Name;
      benchmark::RegisterBenchmark(name.c_str(), [&c, &host](benchmark::State& State) { RunPreview(State, c, host); })
          ->Unit(benchmark::kMillisecond)
          ->UseManualTime()
          ->Iterations(1)
          ->Repetitions(c.Scale ? kScaleRuns : kRuns)
          ->ReportAggregatesOnly(true);
    }
    const long startKB = StatusKB("VmRSS");
    const bool peakResets = ResetPeakRss();
    benchmark::RunSpecifiedBenchmarks();
    PrintSummary(cases, startKB, peakResets);
    PrintScaling(cases);
  }
  benchmark::Shutdown();
  GlobalTimers = nullptr;
  DeleteFolderTree(folder, true, true);
  return 0;
}
