// Finding and saving on a mail-sized document (1 MB of paragraph text, laid
// out on the fixed-metrics canvas): FindText of the one word at its end from
// its start, and SaveToFileUTF8 of the whole document.
#include <benchmark/benchmark.h>

#include <memory>

#include "Common/xFileUtil.h"
#include "html/layout/htDocument.h"
#include "support/FixedMetricsCanvas.h"
#include "support/TempFolder.h"

using namespace html;

namespace {

// Paragraphs of 80 words with a bold one in each, about 1 MB of text, then
// the word sought.
std::unique_ptr<THtDocument> MailDocument()
{
  String Html = u"<body style='width:700px;margin:0'>";
  for (std::size_t Text = 0; Text < (std::size_t{1} << 20);) {
    Html += u"<p>";
    for (unsigned i = 0; i < 80; ++i, Text += 8) Html += i == 20 ? u"<b>bolder</b> " : u"message ";
    Html += u"</p>";
  }
  Html += u"<p>needle</p></body>";
  auto D = std::make_unique<THtDocument>(&qvx::testing::TFixedMetricsCanvas::Class(), true);
  D->Parse(Html, heUTF16, 0);
  D->CalcSize(800, 600);
  return D;
}

void BM_FindTextAtTheEnd(benchmark::State& State)
{
  const auto D = MailDocument();
  for (auto _ : State) {
    int Pos = 1;
    benchmark::DoNotOptimize(D->FindText(u"NEEDLE", Pos, D.get(), true, false));
  }
}
BENCHMARK(BM_FindTextAtTheEnd)->Unit(benchmark::kMillisecond);

void BM_SaveToFileUTF8(benchmark::State& State)
{
  const auto D = MailDocument();
  const qvx::testing::TempFolder Temp;
  for (auto _ : State) D->SaveToFileUTF8(Temp / u"mail.htm");
  State.counters["bytes"] = static_cast<double>(qvx::GetFileSize64(Temp / u"mail.htm"));
}
BENCHMARK(BM_SaveToFileUTF8)->Unit(benchmark::kMillisecond);

}  // namespace
