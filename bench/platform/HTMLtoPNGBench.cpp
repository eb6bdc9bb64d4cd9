// The image service rendering a mail page to PNG on the anti-aliased
// class: a letter with a heading, paragraphs, a quoted table and a signature,
// laid out, recorded, played onto an A4 bitmap and encoded.
#include <benchmark/benchmark.h>

#include <string>

#include "BenchApp.h"
#include "Common/xUnicode.h"
#include "html/image/htImage.h"
#include "platform/draw/drCanvasClasses.h"

namespace {

html::String MailPage()
{
  std::string html = "<body style='font:14px Liberation Sans'><h2>Quarterly figures</h2>";
  for (int i = 0; i < 12; ++i)
    html += "<p>Dear colleagues, paragraph " + std::to_string(i) +
            " of the letter explains the figures of the quarter, the plans for the next one and who to ask.</p>";
  html += "<table border='1' style='border-collapse:collapse'>";
  for (int r = 0; r < 10; ++r)
    html += "<tr><td>Region " + std::to_string(r) + "</td><td>" + std::to_string(r * 1234) + "</td><td>ok</td></tr>";
  return qvx::Utf8ToString(html + "</table><p>-- <br>Regards, the office</p></body>");
}

void BM_HTMLtoPNG(benchmark::State& state)
{
  qvx::bench::App();
  html::THtImageConverter service;
  service.CanvasClass = &html::GPCanvasClass();
  const html::String page = MailPage();
  std::size_t size = 0;
  for (auto _ : state) {
    html::TBytes png;
    service.HTMLtoPNG(page, 0, 0, 0, 0, {}, png, false);
    size = png.size();
  }
  state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_HTMLtoPNG)->Unit(benchmark::kMillisecond);

}  // namespace
