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

TBytes ReadFont(const char* path)
{
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void BM_ConvertOpenTypeCFF(benchmark::State& state)
{
  InitFontUnits();
  const TBytes bytes = ReadFont("/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf");
  if (bytes.empty()) {
    state.SkipWithError("fonts-urw-base35 is not installed");
    return;
  }
  for (auto _ : state) {
    TOTFFont font;
    font.LoadFromBytes(bytes);
    benchmark::DoNotOptimize(font.SaveToBytes());
  }
}
BENCHMARK(BM_ConvertOpenTypeCFF)->Unit(benchmark::kMillisecond);

void BM_ConvertType1(benchmark::State& state)
{
  InitFontUnits();
  const TBytes bytes = ReadFont("/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1");
  if (bytes.empty()) {
    state.SkipWithError("fonts-urw-base35 is not installed");
    return;
  }
  for (auto _ : state) {
    TCFFFont cff;
    cff.LoadType1(bytes);
    TOTFFont font;
    font.LoadFromCFF(cff);
    benchmark::DoNotOptimize(font.SaveToBytes());
  }
}
BENCHMARK(BM_ConvertType1)->Unit(benchmark::kMillisecond);

}  // namespace
