// The RTF reader over a 5 MB body (a font and colour table, styled text,
// tables and a 500 KB picture) with counting handlers; bytes per second.
#include <benchmark/benchmark.h>

#include <string>

#include "Common/xStreams.h"
#include "richtext/RVRTF.h"

using namespace richtext;

namespace {

const std::string& Body()
{
  static const std::string body = [] {
    std::string rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}"
                      "{\\f1\\froman\\fcharset204 Times New Roman Cyr;}{\\f2\\fmodern Courier New;}}"
                      "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green128\\blue0;\\red0\\green0\\blue255;}";
    // a 500 KB picture as hex
    rtf += "{\\pict\\pngblip\\picw100\\pich100\\picwgoal1500\\pichgoal1500 ";
    for (int i = 0; i < 500 * 1024; ++i) rtf += "a5";
    rtf += "}";
    int n = 0;
    while (rtf.size() < 5 * 1024 * 1024) {
      rtf += "\\pard\\sb120\\sa120\\f0\\fs22 Plain text of the message, paragraph " + std::to_string(++n) +
             ", with {\\b bold}, {\\i\\cf1 red italic} and \\'e4\\'f6\\'fc bytes.\\par\n";
      if (n % 20 == 0) {
        rtf += "\\trowd\\trgaph108\\clbrdrt\\brdrs\\cellx3000\\clbrdrt\\brdrs\\cellx6000";
        rtf += "\\pard\\intbl\\f2 cell one\\cell cell two\\cell\\row\\pard\n";
      }
      if (n % 7 == 0) rtf += "{\\f1 \\u1055?\\u1088?\\u1080?\\u1074?\\u1077?\\u1090?}\\par\n";
    }
    rtf += "}";
    return rtf;
  }();
  return body;
}

void BM_RTFRead(benchmark::State& state)
{
  const std::string& body = Body();
  for (auto _ : state) {
    TRVRTFReader reader;
    std::size_t units = 0;
    reader.OnNewText = [&](const std::string& t, TRVRTFPosition) { units += t.size(); };
    reader.OnNewUnicodeText = [&](const String& t, TRVRTFPosition) { units += t.size(); };
    reader.OnNewPicture = [&](TRVRTFPicture* p, std::unique_ptr<TRVGraphic>, TRVRTFPosition, const String&, bool& ins) {
      units += p ? p->FData.size() : 0;
      ins = true;
    };
    reader.OnTable = [&](TRVRTFTableEventKind, bool&) { ++units; };
    qvx::TMemoryStream stream(body);
    if (!reader.ReadFromStream(stream)) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(units);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(body.size()));
}
BENCHMARK(BM_RTFRead)->Unit(benchmark::kMillisecond);

}  // namespace
