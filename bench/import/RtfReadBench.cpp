// The RTF importer's reading routines over a 10 MB document of styled
// paragraphs (bold and italic runs, byte escapes, \u characters with their
// fallbacks, encapsulated HTML), read as the importer's loop reads them and
// written as HTML; MB/s in the bytes_per_second column.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "support/RtfReadLoop.h"

namespace {

std::string StyledDocument(std::size_t Size)
{
  const std::string paragraph =
      "\\pard\\plain Plain words of a paragraph, {\\b bold words} and {\\i italic ones}, "
      "a caf\\'e9 and \\ldblquote \\u8220?quotes\\u8221?\\rdblquote, "
      "{\\*\\htmltag84 <br>}a tab\\tab and the end of it.\\par\r\n";
  std::string rtf = "{\\rtf1\\ansi\\ansicpg1252\\uc1{\\info{\\title Bench}}\r\n";
  while (rtf.size() + paragraph.size() < Size) rtf += paragraph;
  return rtf + "}";
}

void BM_ReadStyledParagraphs(benchmark::State& state)
{
  const std::string rtf = StyledDocument(10 << 20);
  for (auto _ : state) {
    // Copying the input in and freeing the paragraphs are not reading.
    state.PauseTiming();
    auto loop = std::make_unique<qvx::testing::TRtfReadLoop>(rtf);
    state.ResumeTiming();
    loop->Run();
    html::TFastString html(1 << 20);
    loop->Processor.WriteParas(loop->Processor.Main.Paras, html);
    benchmark::DoNotOptimize(html.TotalLength());
    state.PauseTiming();
    loop.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * rtf.size()));
}
BENCHMARK(BM_ReadStyledParagraphs)->Unit(benchmark::kMillisecond);

}  // namespace
