// The screen canvas: short text runs and filled rectangles into a 800 x 600
// bitmap, 10,000 of each per iteration.
#include <benchmark/benchmark.h>

#include "BenchApp.h"
#include "platform/draw/drCanvasDX.h"
#include "platform/draw/drImageDX.h"

namespace {

using qvx::bench::App;

struct TScene {
  html::THtBitmapDX Bitmap{800, 600};
  html::THtCanvasScene Scene;
  html::THtCanvasDX Canvas;
  TScene()
  {
    App();
    Scene.Init({0, 0, 800, 600}, &Bitmap);
  }
  void Begin() { Canvas.BeginScene(Scene); }
  void End()
  {
    Canvas.BeforeEndScene();
    Canvas.EndScene();
  }
};

void BM_ScreenTextRuns(benchmark::State& state)
{
  TScene s;
  const auto font = s.Canvas.CreateFont(u"DejaVu Sans", 13, {});
  html::THtTextStyle style;
  style.Color = 0xFF202020;
  for (auto _ : state) {
    s.Begin();
    for (int i = 0; i < 10000; ++i) {
      const float x = static_cast<float>(i % 10 * 80), y = static_cast<float>(i / 10 % 40 * 15);
      s.Canvas.DrawString(u"Subject line", {x, y, x + 80, y + 15}, *font, style, 1, -1);
    }
    s.End();
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_ScreenTextRuns)->Unit(benchmark::kMillisecond);

void BM_ScreenRectangles(benchmark::State& state)
{
  TScene s;
  auto brush = s.Canvas.CreateBrush(0xFF3060A0);
  for (auto _ : state) {
    s.Begin();
    for (int i = 0; i < 10000; ++i)
      s.Canvas.FillRectangle(*brush, static_cast<float>(i % 100 * 8) + 0.3f, static_cast<float>(i / 100 % 75 * 8),
                             6.5f, 6);
    s.End();
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_ScreenRectangles)->Unit(benchmark::kMillisecond);

}  // namespace
