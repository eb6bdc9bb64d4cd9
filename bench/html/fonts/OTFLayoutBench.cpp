// The engine's own OpenType layout on DejaVu Sans (fonts-dejavu-core): 100 KB
// of Latin and of Arabic text laid out with every default feature (GSUB,
// advances, kern, GPOS) in one run; time per run and code units per second.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>

#include "html/fonts/htOTFFont.h"

using namespace html;

namespace {

constexpr std::size_t kTextUnits = 100 * 1024 / 2;  // 100 KB of UTF-16

std::u16string Repeat(std::u16string_view sentence)
{
  std::u16string text;
  while (text.size() < kTextUnits) text += sentence;
  text.resize(kTextUnits);
  return text;
}

void LayOut(benchmark::State& state, std::u16string_view sentence)
{
  std::ifstream file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
  const TBytes bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (bytes.empty()) {
    state.SkipWithError("DejaVu Sans is not installed");
    return;
  }
  TOTFFont font;
  font.LoadFromBytes(bytes);
  const std::u16string text = Repeat(sentence);
  std::size_t glyphs = 0;
  for (auto _ : state) {
    THtLayout layout;
    font.LayoutGlyphs(text, 12, layout);
    font.ApplyFeatures(layout);
    glyphs = layout.Glyphs.size();
    benchmark::DoNotOptimize(layout.Glyphs.data());
  }
  state.counters["glyphs"] = static_cast<double>(glyphs);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_LayoutLatin(benchmark::State& state)
{
  LayOut(state, u"The office staff fled the fine fish buffet; AVA Yves took 1,234 waffles. ");
}

void BM_LayoutArabic(benchmark::State& state)
{
  LayOut(state, u"\u0628\u064A\u062A \u0643\u0628\u064A\u0631 \u0641\u064A \u0627\u0644\u0645\u062F\u064A\u0646\u0629 "
                u"\u0644\u0627 \u0633\u0644\u0627\u0645 \u0661\u0662\u0663. ");
}

}  // namespace

BENCHMARK(BM_LayoutLatin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutArabic)->Unit(benchmark::kMillisecond);
