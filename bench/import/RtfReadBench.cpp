// The RTF importer over a 10 MB document of styled paragraphs (bold and
// italic runs, byte escapes, \u characters with their fallbacks, encapsulated
// HTML) with 100 tables and 100 lists among them, converted to HTML and to
// text; MB/s in the bytes_per_second column.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "Common/xStreams.h"
#include "html/image/htImage.h"
#include "import/htRTFDocument.h"

namespace {

std::string StyledDocument(std::size_t Size)
{
  const std::string paragraph =
      "\\pard\\plain Plain words of a paragraph, {\\b bold words} and {\\i italic ones}, "
      "a caf\\'e9 and \\ldblquote \\u8220?quotes\\u8221?\\rdblquote, "
      "{\\*\\htmltag84 <br>}a tab\\tab and the end of it.\\par\r\n";
  const std::string table =
      "\\trowd\\cellx1440\\cellx2880\\cellx4320\\pard\\intbl one\\cell two\\cell three\\cell\\row\r\n"
      "\\trowd\\cellx1440\\clvmrg\\cellx2880\\cellx4320\\pard\\intbl four\\cell\\cell six\\cell\\row\\pard\r\n";
  const std::string list = "\\pard\\ls1\\ilvl0 first\\par\\pard\\ls1\\ilvl1 nested\\par\\pard\\ls1\\ilvl0 third\\par\\pard\r\n";
  std::string rtf =
      "{\\rtf1\\ansi\\ansicpg1252\\uc1{\\info{\\title Bench}}"
      "{\\*\\listtable{\\list{\\listlevel\\levelnfc23}{\\listlevel\\levelnfc0}\\listid7}}"
      "{\\*\\listoverridetable{\\listoverride\\listid7\\ls1}}\r\n";
  const std::size_t every = Size / paragraph.size() / 100;
  for (std::size_t n = 0; rtf.size() + paragraph.size() < Size; ++n) {
    rtf += paragraph;
    if (every != 0 && n % every == every / 2) rtf += table + list;
  }
  return rtf + "}";
}

void Convert(benchmark::State& state, bool TextOnly)
{
  html::InitImageUnits();
  const std::string rtf = StyledDocument(10 << 20);
  for (auto _ : state) {
    qvx::TMemoryStream stream{rtf};
    html::TRTFDocument document;
    document.SetTextOnly(TextOnly);
    document.LoadFromStream(stream);
    benchmark::DoNotOptimize(document.HTML->TotalLength());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * rtf.size()));
}

void BM_RtfToHTML(benchmark::State& state)
{
  Convert(state, false);
}
BENCHMARK(BM_RtfToHTML)->Unit(benchmark::kMillisecond);

void BM_RtfToText(benchmark::State& state)
{
  Convert(state, true);
}
BENCHMARK(BM_RtfToText)->Unit(benchmark::kMillisecond);

}  // namespace
