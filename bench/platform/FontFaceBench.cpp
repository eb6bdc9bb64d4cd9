// The font work of a mail's first layout on the screen canvas: the
// document's own font collection realizes eight faces (DejaVu Sans, Serif and
// Sans Mono and Liberation Sans, each regular and bold, from the tests' font
// configuration) and measures the mail's words with each. Cold: no font
// outside the document holds the installed faces, so every iteration opens
// them from their files; warm: an earlier document still holds them, as when
// the mail before is still shown.
#include <benchmark/benchmark.h>

#include "BenchApp.h"
#include "platform/draw/drCanvasDX.h"
#include "support/TestFonts.h"

namespace {

// The tests' font configuration, set before fontconfig's first use.
void Start()
{
  qvx::testing::UseTestFontConfiguration();
  qvx::bench::App();
}

constexpr const char16_t* kFamilies[] = {u"DejaVu Sans", u"DejaVu Serif", u"DejaVu Sans Mono", u"Arial"};
constexpr const char16_t* kWords[] = {u"Dear", u"colleague,", u"the", u"quarterly", u"report", u"is", u"attached.",
                                      u"Regards"};

// Calls use with each of the mail's eight fonts from the collection.
template <class F>
void ForEachFont(html::THtFontCollection& fonts, F use)
{
  for (const char16_t* family : kFamilies)
    for (const bool bold : {false, true}) {
      html::THtFontStyles style;
      if (bold) style.Include(html::hfsBold);
      use(fonts.GetFont(family, style, {}, 15));
    }
}

// Lays out the mail's fonts in a new document collection; answers the widths' sum.
float FirstLayout(html::THtCanvasDX& canvas)
{
  const auto collection = canvas.CreateFontCollection();
  float width = 0;
  ForEachFont(*collection, [&](html::THtFont& font) {
    for (const char16_t* word : kWords) width += canvas.MeasureString(word, font, {}, 1, 1, -1);
  });
  return width;
}

void BM_FirstLayoutEightFacesCold(benchmark::State& state)
{
  Start();
  html::THtCanvasDX canvas;
  for (auto _ : state) benchmark::DoNotOptimize(FirstLayout(canvas));
}
BENCHMARK(BM_FirstLayoutEightFacesCold)->Unit(benchmark::kMillisecond);

void BM_FirstLayoutEightFacesWarm(benchmark::State& state)
{
  Start();
  html::THtCanvasDX canvas;
  // The earlier document: its fonts keep the faces alive.
  const auto earlier = canvas.CreateFontCollection();
  ForEachFont(*earlier, [](html::THtFont&) {});
  for (auto _ : state) benchmark::DoNotOptimize(FirstLayout(canvas));
}
BENCHMARK(BM_FirstLayoutEightFacesWarm)->Unit(benchmark::kMillisecond);

}  // namespace
