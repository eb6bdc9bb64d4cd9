// Painting paragraph text on the anti-aliased canvas: documents of 256 KB,
// 512 KB and 1 MB of text at a width of 700 px in an 800 x 600 view scrolled
// to the middle. A paint covers one view of lines, so its time should not
// grow with the document.
#include <benchmark/benchmark.h>

#include <string>

#include "BenchApp.h"
#include "html/layout/htDocument.h"
#include "platform/draw/drCanvasClasses.h"
#include "platform/draw/drObjectsGP.h"

namespace {

// Paragraphs of plain words, with a bold and an underlined one in each, up
// to about Bytes characters.
std::u16string ParagraphText(std::size_t Bytes)
{
  static const char16_t* const kWords[] = {u"mail", u"viewer", u"message", u"paragraph", u"text",
                                           u"painting", u"line", u"of", u"the", u"with"};
  std::u16string Html = u"<body style='width:700px;margin:0'>";
  std::size_t Text = 0, Word = 0;
  while (Text < Bytes) {
    Html += u"<p>";
    for (int i = 0; i < 80; ++i, ++Word) {
      const std::u16string W = kWords[Word % std::size(kWords)];
      Html += i == 20 ? u"<b>" + W + u"</b> " : i == 40 ? u"<u>" + W + u"</u> " : W + u" ";
      Text += W.size() + 1;
    }
    Html += u"</p>";
  }
  return Html + u"</body>";
}

void BM_PaintParagraphTextScrolledToTheMiddle(benchmark::State& State)
{
  qvx::bench::App();
  // Fonts of its own, freed with it while Qt still runs.
  html::THtDocument Document(&html::GPCanvasClass(), true);
  Document.Parse(ParagraphText(static_cast<std::size_t>(State.range(0)) * 1024), html::heUTF16, 0);
  Document.CalcSize(800, 600);
  html::THtBitmapGP Target(800, 600);
  const auto Offset = static_cast<float>(-(Document.DocumentHeight / 2));
  for (auto _ : State) Document.Draw(&Target, {0, 0, 800, 600}, {0, 0, 800, 600}, 0, Offset, 0);
  State.counters["KB"] = static_cast<double>(State.range(0));
  State.counters["height"] = Document.DocumentHeight;
}
BENCHMARK(BM_PaintParagraphTextScrolledToTheMiddle)->Arg(256)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond);

}  // namespace
