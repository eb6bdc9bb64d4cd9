// A newsletter message page of 30 A4 pages to PDF through the mail route:
// paging on the link-reporting canvas, link collection and the saver. The
// counter "per page" is the time one page takes, "bytes" the file's size.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "Rendering/Html/HtmlTaskUnits.h"
#include "Rendering/Html/RouteTask.h"
#include "html/image/htImage.h"
#include "html/layout/htDocument.h"
#include "pdf/pdfUnits.h"
#include "platform/BenchApp.h"

namespace {

// The newsletter fills two A4 pages: 15 copies make 30 pages.
constexpr int kPages = 30;

qvx::String Newsletter()
{
  std::ifstream file(QVX_BENCH_FIXTURES "/html/newsletter.html");
  const std::string source{std::istreambuf_iterator<char>(file), {}};
  const std::size_t styleEnd = source.find("</style>") + 8;
  const std::size_t bodyStart = source.find('>', source.find("<body")) + 1;
  const std::string body = source.substr(bodyStart, source.find("</body>") - bodyStart);
  std::string html = source.substr(0, styleEnd) + "<style>.page{page-break-after:always}</style></head><body>";
  for (int i = 0; i < kPages / 2; ++i)
    html += "<div class='page'><a href='www.example.com/issue" + std::to_string(i) + "'>Issue</a>" + body + "</div>";
  return qvx::Utf8ToString(html + "</body></html>");
}

void BM_NewsletterPageToPDF(benchmark::State& State)
{
  qvx::bench::App();
  html::RegisterDefaultElementClasses();
  html::InitImageUnits();
  pdf::InitPdfUnits();
  qvx::InitHtmlTaskUnits();
  const auto page = std::make_shared<qvx::TStringList>(qvx::TStringList{Newsletter()});
  qvx::THTMLConvertProperties properties;
  properties.SetConvertType(qvx::htPDF);
  qvx::TMailHCLTask route(properties);
  route.SetOnGetStrings([page](const qvx::String&) { return page; });
  const qvx::String folder = qvx::MakeTempFolder();
  const qvx::String output = folder + u"/newsletter.pdf";
  for (auto _ : State) route.Convert(qvx::String(), output, {});
  State.counters["bytes"] = static_cast<double>(qvx::ReadFileHead(output, 0).size());
  State.counters["per page"] =
      benchmark::Counter(kPages, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  qvx::DeleteFolderTree(folder, true, true);
}
BENCHMARK(BM_NewsletterPageToPDF)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
