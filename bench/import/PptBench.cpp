// PPT slides to HTML: a 100-slide PowerPoint 97-2003 deck (a master with a
// title placeholder and a logo picture, each slide a title, two levels of
// bullets, a filled rectangle and the picture) from compound-file bytes to
// the slides' HTML. Reported per slide.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>

#include "support/PPTTestDeck.h"
#include "import/drawings/htPPTDocument.h"

namespace {

using namespace ppttest;

constexpr int kSlides = 100;
constexpr std::size_t kPictureSize = 20000;

std::string Deck()
{
  // "Grind the grain\rSell the flour\rMend the sails": two paragraphs at level 0, one at level 1.
  const std::string text = "Grind the grain\rSell the flour\rMend the sails";
  const std::string style = TBin().U32(31).U16(0).U32(0x01).U16(1).Str() + TBin().U32(15).U16(1).U32(0x01).U16(1).Str() +
                            TBin().U32(static_cast<std::uint32_t>(text.size() + 1)).U32(0x40000).U32(0xFFFFFFFF).Str();
  const std::string slideShapes =
      Shape({.Id = 2, .Text = "Quarterly plan", .TextType = 0, .Anchor = {200, 300, 5400, 900}}) +
      Shape({.Id = 3, .Text = text, .StyleText = style, .Anchor = {1000, 300, 3400, 3000}}) +
      Shape({.Id = 4, .Fill = 0x2020E0, .Anchor = {1000, 3600, 5400, 2000}}) +
      Shape({.Id = 5, .Picture = 1, .Anchor = {2200, 3600, 5400, 3800}});
  TPptFile f;
  std::map<std::uint32_t, std::uint32_t> dir;
  dir[2] = f.Put(SlideRecord(0, SchemeAtom(0x00FFFFFF) +
                                    Drawing(Shape({.Id = 1025, .Text = "Master title", .TextType = 0}) +
                                            Shape({.Id = 1026, .Picture = 1, .Anchor = {4000, 5000, 5700, 4300}})),
                             true));
  const std::uint32_t slide = f.Put(SlideRecord(0x80000001, Drawing(slideShapes)));
  std::string persists;
  for (std::uint32_t i = 0; i < kSlides; ++i) {
    dir[3 + i] = slide;
    persists += Persist(3 + i, 256 + i);
  }
  dir[1] = f.Put(DocumentContainer(Persist(2, 0x80000001), persists, {},
                                   PictureStore("PNG!" + std::string(kPictureSize - 4, 'p'))));
  f.Edit(dir, 1);
  return f.Save();
}

void BM_PptDeckToHTML(benchmark::State& state)
{
  const std::string file = Deck();
  std::size_t size = 0;
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    html::TPowerPointDocument doc;
    doc.LoadFromBytes(file);
    size = doc.GetHTML().size();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  if (size < kSlides * kPictureSize) state.SkipWithError("the slides are missing their pictures");
  const double perSlide = seconds * 1000 / static_cast<double>(state.iterations()) / kSlides;
  state.SetLabel(std::to_string(perSlide) + " ms per slide");
}
BENCHMARK(BM_PptDeckToHTML)->Unit(benchmark::kMillisecond);

}  // namespace
