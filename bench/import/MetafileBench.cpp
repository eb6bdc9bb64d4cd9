// The metafile player over a 5 MB EMF of 100,000 records (polylines,
// polygons, rectangles, ellipses and text, with pens and brushes selected
// among them), played into SVG and as text only; the output size in the
// "output" column.
#include <benchmark/benchmark.h>

#include <string>

#include "html/image/htImage.h"
#include "import/metafile/htEMFImage.h"
#include "support/MetafileWriter.h"

namespace {

using html::testing::TBin;
using html::testing::TEMFWriter;

// Writes one metafile in memory, then converts it anew on each run; both benchmarks share that
// path and differ only in the text-only flag. The pen and the brush are created and selected ahead
// of the loop, so the shapes that follow are drawn with them. Each round of the loop adds five
// records, so 100,000 records take 20,000 rounds.
std::string Drawing(int Records)
{
  TEMFWriter w(0, 0, 2000, 2000, 4);
  w.Record(38, TBin().U32(1).U32(2).I32(1).I32(0).U32(0x0000FF)).Record(39, TBin().U32(2).U32(0).U32(0xFF0000).U32(0));
  w.Record(37, TBin().U32(1)).Record(37, TBin().U32(2));
  for (int n = 0; n < Records; n += 5) {
    // x wraps at 1900 and y grows by one every 50 records. The widest shape is the polyline: from
    // x = 1895 its tenth point lies 63 further, at 1958, still inside the 2000 bounds.
    const std::int32_t x = n % 1900, y = n / 50 % 1900;
    TBin polyline;
    polyline.I32s({0, 0, 0, 0}).U32(10);
    for (int i = 0; i < 10; ++i) polyline.U16(x + i * 7).U16(y + (i % 2) * 9);
    w.Record(87, polyline).Record(43, TBin().I32s({x, y, x + 40, y + 30}));
    TBin text;
    // The 8 is the length of "Metafile", and 76 is where its characters start, counted from the
    // start of the record: 8 bytes of record header and 68 of fields. Changing the text or the
    // fields means changing these too.
    text.I32s({0, 0, 0, 0}).U32(1).F32(1).F32(1).I32s({x, y}).U32(8).U32(76).U32(0).I32s({0, 0, 0, 0}).U32(0);
    for (const char c : std::string("Metafile")) text.U16(static_cast<std::uint8_t>(c));
    w.Record(84, text).Record(42, TBin().I32s({x, y, x + 20, y + 10}));
    w.Record(3, TBin().I32s({0, 0, 0, 0}).U32(4).I32s({x, y, x + 10, y, x + 10, y + 10, x, y + 10}));
  }
  return w.End();
}

void Play(benchmark::State& state, bool TextOnly)
{
  html::InitImageUnits();
  const std::string emf = Drawing(100000);
  std::size_t output = 0;
  for (auto _ : state) {
    const qvx::String svg = html::MetafileToHTML(emf, {}, {}, TextOnly);
    output = svg.size();
    benchmark::DoNotOptimize(output);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * emf.size()));
  state.counters["input"] = static_cast<double>(emf.size());
  state.counters["output"] = static_cast<double>(output);
}

void BM_MetafileToSVG(benchmark::State& state)
{
  Play(state, false);
}
BENCHMARK(BM_MetafileToSVG)->Unit(benchmark::kMillisecond);

void BM_MetafileToText(benchmark::State& state)
{
  Play(state, true);
}
BENCHMARK(BM_MetafileToText)->Unit(benchmark::kMillisecond);

}  // namespace
