// The message view in an offscreen window 1000 by 800 pixels, on the tests'
// newsletter with its body repeated to a size and its banner picture attached.
// BM_ShowNewsletter: a 30 KB and a 300 KB newsletter from Navigate (which
// builds the header block, repairs the body's charset and lays out the HTML,
// Text and Headers pages) to its painted view, as selecting it in the list
// shows it; "paints" says the body panel painted.
// BM_FirstShowNewsletter: a 300 KB and a 3 MB newsletter shown in a fresh
// view, as the first message a user opens: the view is made, sized and shown
// untimed, then the newsletter is navigated to and painted; "layouts" counts
// the newsletter's layouts, "peak_rss_mb" is the process's peak (run one size
// per process for a size's own peak).
// BM_ScrollNewsletterPage: the HTML page of the 30 KB newsletter scrolled by
// one page and painted, per frame.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>
#include <sys/resource.h>
#include <fstream>
#include <memory>
#include <sstream>

#include "Common/xUnicode.h"
#include "Mail/RealisticMail.h"
#include "gui/GuiUnits.h"
#include "gui/frMailInfo.h"
#include "html/layout/htDocument.h"
#include "support/FakeMail.h"

using namespace qvx;

namespace {

// The newsletter with its body's content repeated to about Bytes. The
// content, not the body element: a body tag inside the body opens a nested
// body (as the engine reads it), so each copy would sit one level deeper.
String Newsletter(std::size_t Bytes)
{
  std::ifstream file(QVX_BENCH_FIXTURES "/html/newsletter.html");
  std::stringstream text;
  text << file.rdbuf();
  const std::string page = text.str();
  const std::size_t start = page.find('>', page.find("<body")) + 1;
  const std::size_t end = page.rfind("</body>");
  const std::string body = page.substr(start, end - start);
  std::string html = page.substr(0, end);
  while (html.size() < Bytes) html += body;
  return Utf8ToString(html + "</body></html>");
}

std::shared_ptr<testing::FakeMessage> NewsletterMessage(std::size_t Bytes)
{
  auto msg = std::make_shared<testing::FakeMessage>();
  msg->SenderValue = std::make_shared<testing::FakeRecipient>(u"Northfield Outfitters", u"news@example.com");
  msg->SubjectValue = u"Spring news";
  msg->AddRecipient(mrtTo, u"Reader", u"reader@example.com", u"Reader");
  msg->HTMLBody = Newsletter(Bytes);
  msg->TextBody = u"Spring news in plain text.";
  msg->AddAttach(u"banner.png", u"banner@northfield", u"image/png");
  auto& banner = static_cast<testing::FakeAttach&>(*msg->Attaches()->GetAttach(0));
  banner.SetData(bench::TRealisticMail::Png(600, 200, 40));
  return msg;
}

// The view, shown, with the units it needs.
struct TShownView {
  gui::TMailInfoFrame View;
  TShownView()
  {
    gui::InitGuiUnits();
    View.resize(1000, 800);
    View.show();
  }
};

// Range(0): the newsletter's size in KB.
void BM_ShowNewsletter(benchmark::State& state)
{
  TShownView shown;
  const auto msg = NewsletterMessage(static_cast<std::size_t>(state.range(0)) * 1024);
  for (auto _ : state) {
    shown.View.Navigate(msg);
    QApplication::processEvents();
  }
  state.counters["body_bytes"] = static_cast<double>(msg->HTMLBody.size() * 2);
  state.counters["height"] = shown.View.BodyHTML->Doc().DocumentHeight;
  state.counters["paints"] = shown.View.BodyHTML->Doc().PaintCount;
}
BENCHMARK(BM_ShowNewsletter)->Arg(30)->Arg(300)->Unit(benchmark::kMillisecond);

// Range(0): the newsletter's size in KB.
void BM_FirstShowNewsletter(benchmark::State& state)
{
  gui::InitGuiUnits();
  const auto msg = NewsletterMessage(static_cast<std::size_t>(state.range(0)) * 1024);
  int layouts = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto view = std::make_unique<gui::TMailInfoFrame>();
    view->resize(1000, 800);
    view->show();
    QApplication::processEvents();
    state.ResumeTiming();
    view->Navigate(msg);
    QApplication::processEvents();
    state.PauseTiming();
    layouts = view->BodyHTML->Doc().LayoutCount;
    view.reset();
    QApplication::processEvents();
    state.ResumeTiming();
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["layouts"] = layouts;
  state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_FirstShowNewsletter)->Arg(300)->Arg(3072)->Unit(benchmark::kMillisecond);

void BM_ScrollNewsletterPage(benchmark::State& state)
{
  TShownView shown;
  const auto msg = NewsletterMessage(30 * 1024);
  shown.View.Navigate(msg);
  QApplication::processEvents();
  QScrollBar& bar = *shown.View.BodyHTML->verticalScrollBar();
  int page = 0;
  for (auto _ : state) {
    // Down page by page, back to the top at the end.
    const int value = (++page * bar.pageStep()) % (bar.maximum() + bar.pageStep());
    bar.setValue(value);
    shown.View.BodyHTML->viewport()->repaint();
  }
  state.counters["pages"] = static_cast<double>(bar.maximum()) / bar.pageStep() + 1;
  state.counters["paints"] = shown.View.BodyHTML->Doc().PaintCount;
}
BENCHMARK(BM_ScrollNewsletterPage)->Unit(benchmark::kMillisecond);

}  // namespace

// The application lives on main's stack, around the benchmarks.
int main(int argc, char** argv)
{
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
