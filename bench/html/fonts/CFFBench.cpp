// NimbusSans-Regular (fonts-urw-base35) converted to TrueType: the OpenType-CFF
// face loaded (converted on load) and written, and the Type 1 face run through
// the PostScript interpreter, converted and written; time per conversion.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>

#include "html/fonts/htCFFFont.h"
#include "html/fonts/htFontUnits.h"
#include "html/fonts/htOTFFont.h"

using namespace html;

namespace {

// Times convert(bytes) on the font file at path.
template <class Convert>
void Measure(benchmark::State& state, const char* path, Convert convert)
{
  InitFontUnits();
  std::ifstream file(path, std::ios::binary);
  const TBytes bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (bytes.empty()) {
    state.SkipWithError("fonts-urw-base35 is not installed");
    return;
  }
  for (auto _ : state) {
    TOTFFont font;
    convert(bytes, font);
    benchmark::DoNotOptimize(font.SaveToBytes());
  }
}

void BM_ConvertOpenTypeCFF(benchmark::State& state)
{
  Measure(state, "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf",
          [](const TBytes& bytes, TOTFFont& font) { font.LoadFromBytes(bytes); });
}
BENCHMARK(BM_ConvertOpenTypeCFF)->Unit(benchmark::kMillisecond);

void BM_ConvertType1(benchmark::State& state)
{
  Measure(state, "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1", [](const TBytes& bytes, TOTFFont& font) {
    TCFFFont cff;
    cff.LoadType1(bytes);
    font.LoadFromCFF(cff);
  });
}
BENCHMARK(BM_ConvertType1)->Unit(benchmark::kMillisecond);

}  // namespace
