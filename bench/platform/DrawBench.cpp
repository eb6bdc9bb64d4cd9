// The anti-aliased and the plain canvas: short text runs and filled
// rectangles into a 800 x 600 bitmap, 10,000 of each per iteration.
#include <benchmark/benchmark.h>

#include "BenchApp.h"
#include "platform/draw/drCanvasGDI.h"
#include "platform/draw/drCanvasGP.h"

namespace {

using qvx::bench::App;

template <class TCanvas>
struct TScene {
  html::THtBitmapGP Bitmap{800, 600};
  html::THtCanvasScene Scene;
  TCanvas Canvas;
  TScene()
  {
    App();
    Scene.Init({0, 0, 800, 600}, &Bitmap);
  }
};

template <class TCanvas>
void BM_TextRuns(benchmark::State& state)
{
  TScene<TCanvas> s;
  const auto font = s.Canvas.CreateFont(u"DejaVu Sans", 13, {});
  html::THtTextStyle style;
  style.Color = 0xFF202020;
  for (auto _ : state) {
    s.Canvas.BeginScene(s.Scene);
    for (int i = 0; i < 10000; ++i) {
      const float x = static_cast<float>(i % 10 * 80), y = static_cast<float>(i / 10 % 40 * 15);
      s.Canvas.DrawString(u"Subject line", {x, y, x + 80, y + 15}, *font, style, 1, -1);
    }
    s.Canvas.EndScene();
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_TextRuns<html::THtCanvasGP>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextRuns<html::THtCanvasGDI>)->Unit(benchmark::kMillisecond);

template <class TCanvas>
void BM_Rectangles(benchmark::State& state)
{
  TScene<TCanvas> s;
  auto brush = s.Canvas.CreateBrush(0xFF3060A0);
  for (auto _ : state) {
    s.Canvas.BeginScene(s.Scene);
    for (int i = 0; i < 10000; ++i)
      s.Canvas.FillRectangle(*brush, static_cast<float>(i % 100 * 8) + 0.3f, static_cast<float>(i / 100 % 75 * 8), 6.5f, 6);
    s.Canvas.EndScene();
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_Rectangles<html::THtCanvasGP>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rectangles<html::THtCanvasGDI>)->Unit(benchmark::kMillisecond);

}  // namespace
