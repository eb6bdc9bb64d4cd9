// The message view showing a 300 KB newsletter (the tests' newsletter, its
// body repeated) in an offscreen window: one Navigate per iteration, which
// builds the header block, repairs the body's charset and lays out the
// HTML, Text and Headers pages.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <fstream>
#include <sstream>

#include "Common/xUnicode.h"
#include "gui/GuiUnits.h"
#include "gui/frMailInfo.h"
#include "support/FakeMail.h"

using namespace qvx;

namespace {

// The newsletter with its body repeated to about 300 KB.
String Newsletter()
{
  std::ifstream file(QVX_BENCH_FIXTURES "/html/newsletter.html");
  std::stringstream text;
  text << file.rdbuf();
  const std::string page = text.str();
  const std::size_t start = page.find("<body");
  const std::size_t end = page.rfind("</body>");
  const std::string body = page.substr(start, end - start);
  std::string html = page.substr(0, end);
  while (html.size() < 300 * 1024) html += body;
  return Utf8ToString(html + "</body></html>");
}

void BM_NavigateNewsletter(benchmark::State& state)
{
  // The application ends with the run, before the engine's static font
  // collections (as in the tests); the fixed iteration count runs this once.
  int argc = 1;
  char name[] = "MessageViewBench";
  char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  gui::InitGuiUnits();
  auto msg = std::make_shared<testing::FakeMessage>();
  msg->SenderValue = std::make_shared<testing::FakeRecipient>(u"Northfield Outfitters", u"news@example.com");
  msg->SubjectValue = u"Spring news";
  msg->AddRecipient(mrtTo, u"Reader", u"reader@example.com", u"Reader");
  msg->HTMLBody = Newsletter();
  msg->TextBody = u"Spring news in plain text.";
  gui::TMailInfoFrame view;
  view.resize(1000, 800);
  view.show();
  for (auto _ : state) {
    view.Navigate(msg);
    QApplication::processEvents();
  }
  state.counters["body_bytes"] = static_cast<double>(msg->HTMLBody.size() * 2);
}
BENCHMARK(BM_NavigateNewsletter)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
