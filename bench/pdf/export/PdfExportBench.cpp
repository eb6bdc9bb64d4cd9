// HTMLtoPDF of a newsletter-like document of 50 A4 pages on the anti-aliased
// recording class: layout, paint, recording and the PDF export. The counter
// "per page" is the time one page takes, "bytes" the size of the file.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>

#include "Common/xBase64.h"
#include "Common/xUnicode.h"
#include "html/fonts/htBitmapData.h"
#include "html/image/htImage.h"
#include "html/image/htPNG.h"
#include "html/layout/htDocument.h"
#include "pdf/pdfUnits.h"
#include "platform/BenchApp.h"
#include "platform/draw/drCanvasClasses.h"

namespace {

// The newsletter fills two A4 pages: 25 copies make 50 pages.
constexpr int kPages = 50;

// The newsletter fixture's style and body, each copy from a new page and
// with the same logo picture.
html::String Newsletter()
{
  std::ifstream file(QVX_BENCH_FIXTURES "/html/newsletter.html");
  const std::string source{std::istreambuf_iterator<char>(file), {}};
  const std::size_t styleEnd = source.find("</style>") + 8;
  const std::string head = source.substr(0, styleEnd);
  const std::size_t bodyStart = source.find('>', source.find("<body")) + 1;
  const std::string body = source.substr(bodyStart, source.find("</body>") - bodyStart);
  html::THtBitmapData logo(120, 40, 32);
  logo.Clear(0xFF2A6F4E);
  qvx::TBytes png;
  html::WritePNG(logo, png);
  const std::string picture = "<img src='data:image/png;base64," +
                              qvx::EncodeBase64(std::string_view(reinterpret_cast<const char*>(png.data()), png.size())) +
                              "'>";
  std::string html = head + "<style>@page{size:210mm 297mm} .page{page-break-after:always}</style></head><body>";
  for (int i = 0; i < kPages / 2; ++i) html += "<div class='page'>" + picture + body + "</div>";
  return qvx::Utf8ToString(html + "</body></html>");
}

void BM_HTMLtoPDFNewsletter(benchmark::State& State)
{
  qvx::bench::App();
  html::InitImageUnits();
  pdf::InitPdfUnits();
  const html::String Html = Newsletter();
  std::size_t Bytes = 0;
  for (auto _ : State) Bytes = html::THtDocument::HTMLtoPDF(Html, u"", &html::GPCanvasClass(), true).size();
  State.counters["bytes"] = static_cast<double>(Bytes);
  State.counters["per page"] =
      benchmark::Counter(kPages, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HTMLtoPDFNewsletter)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
