// Recording and replaying paged output: 200 pages of mixed text and
// rectangles recorded on the recording canvas, saved and loaded as recorded
// page bytes, and replayed; time per page and bytes per page are reported.
#include <benchmark/benchmark.h>

#include "Common/xUnicode.h"
#include "html/canvas/htMetaCanvas.h"

using namespace html;

namespace {

constexpr int kPages = 200;

// Measures 8 px a character and counts what it is asked to draw.
class TCountingCanvas : public THtCanvas {
public:
  THtFontNameSet& AllFonts() override { return FFonts; }
  float MeasureString(StringView, THtFont&, const THtTextStyle&, float, int, int length) override
  {
    return 8.0f * static_cast<float>(length);
  }
  void DrawString(StringView, const TRectF&, THtFont&, const THtTextStyle&, int, int) override { ++Calls; }
  void DrawPath(THtPen&, const THtPath&) override { ++Calls; }
  void FillPath(THtBrush&, const THtPath&) override { ++Calls; }

  long Calls = 0;

private:
  THtFontNameSet FFonts;
};

// A page of a converted mail: a header band, 40 lines of text with a rule
// under every fifth, framed boxes, the page number. Text records refer to
// their font, which the caller keeps as a document's font collection would.
void RecordPages(THtMetaCanvas& canvas, THtFont& font)
{
  THtTextStyle style;
  style.Color = 0xFF202020;
  const auto pen = canvas.CreatePen(0xFF808080, 1);
  canvas.BeginPaging(210, 297, 96, coPortrait);
  for (int page = 0; page < kPages; ++page) {
    if (page > 0) canvas.NewPage(coPortrait);
    canvas.FillRectangle(canvas.GetBrush(0xFFEEEEEE), 0, 0, 794, 60);
    canvas.DrawString(u"Subject: quarterly report and the minutes of the meeting", {20, 20, 700, 40}, font, style,
                      1, -1);
    for (int line = 0; line < 40; ++line) {
      const float y = 80 + static_cast<float>(line) * 24;
      canvas.DrawString(u"The quick brown fox jumps over the lazy dog, line " + qvx::IntToStr(line),
                        {40, y, 750, y + 20}, font, style, 1, -1);
      if (line % 5 == 4) canvas.DrawLine(*pen, 40, y + 22, 750, y + 22);
    }
    canvas.SaveState();
    canvas.TranslateTransform(40, 1060);
    canvas.DrawRectangle(*pen, 0, 0, 200, 30);
    canvas.FillRoundRect(canvas.GetBrush(0xFFDDEEFF), {220, 0, 420, 30}, 4, 4);
    canvas.RestoreState();
    canvas.DrawString(u"Page $$|$#", {700, 1100, 780, 1120}, font, style, 1, -1);
  }
  canvas.EndPaging();
}

void BM_RecordPages(benchmark::State& state)
{
  const auto ref = std::make_shared<TCountingCanvas>();
  for (auto _ : state) {
    THtMetaCanvas canvas(ref);
    const auto font = canvas.CreateFont(u"Arial", 16, {});
    RecordPages(canvas, *font);
    benchmark::DoNotOptimize(canvas.GetPageCount());
  }
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kPages,
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RecordPages)->Unit(benchmark::kMillisecond);

void BM_SaveAndLoadPages(benchmark::State& state)
{
  const auto ref = std::make_shared<TCountingCanvas>();
  THtMetaCanvas canvas(ref);
  const auto font = canvas.CreateFont(u"Arial", 16, {});
  RecordPages(canvas, *font);
  std::int64_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (int page = 0; page < kPages; ++page) {
      qvx::TMemoryStream stream;
      canvas.GetMetaPage(page).Meta->SavetoStream(stream);
      bytes += stream.Size();
      stream.SetPosition(0);
      THtMetaList loaded;
      loaded.LoadfromStream(stream, *ref);
      benchmark::DoNotOptimize(loaded.Count());
    }
  }
  state.counters["bytes/page"] = static_cast<double>(bytes) / kPages;
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kPages,
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SaveAndLoadPages)->Unit(benchmark::kMillisecond);

void BM_ReplayPages(benchmark::State& state)
{
  const auto ref = std::make_shared<TCountingCanvas>();
  THtMetaCanvas canvas(ref);
  const auto font = canvas.CreateFont(u"Arial", 16, {});
  RecordPages(canvas, *font);
  TCountingCanvas target;
  THtCanvasScene scene;
  scene.Init({0, 0, 794, 1123}, nullptr);
  for (auto _ : state) {
    for (int page = 0; page < kPages; ++page) {
      target.BeginScene(scene);
      canvas.GetMetaPage(page).Meta->Play(target, 1);
    }
  }
  state.counters["draw calls/page"] = static_cast<double>(target.Calls) / static_cast<double>(state.iterations()) / kPages;
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kPages,
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReplayPages)->Unit(benchmark::kMillisecond);

}  // namespace
