// The emoji replacement over a message page of 5 MB with 20,000 emoji written
// in each of their forms, the way a long newsletter thread arrives.
#include <benchmark/benchmark.h>

#include <string>

#include "Common/xStreams.h"
#include "Rendering/Html/GoogleEmo.h"
#include "Rendering/Html/HtmlTaskUnits.h"

namespace {

std::string NewsletterPage()
{
  const std::string forms[] = {"&#x1f600;", "&#128514;", "&#55357;&#56832;", "&#xD83D;&#xDE80;",
                               "\xF0\x9F\x8C\x9F", "\xE2\x9C\x82", "&#9989;", "&#x2764;"};
  const std::string text =
      "<p style=\"font-family:Arial\">Thanks for the update &amp; the figures &#8211; see the table below. "
      "Prices in &euro; and &#163;; quotes \xE2\x80\x9Clike this\xE2\x80\x9D and more words to fill the line up to "
      "the length of a real paragraph of mail text.</p>\n";
  std::string page;
  page.reserve(5u << 20);
  for (int i = 0; i < 20000; ++i) page += text + forms[i % 8];
  return page;
}

void BM_SetEmoIconsOnA5MBPage(benchmark::State& state)
{
  qvx::InitHtmlTaskUnits();
  qvx::TMemoryStream page(NewsletterPage());
  for (auto _ : state) benchmark::DoNotOptimize(qvx::THTMLGoogleEmo::SetEmoIcons(page, state.range(0) != 0));
  state.SetBytesProcessed(state.iterations() * page.Size());
}
BENCHMARK(BM_SetEmoIconsOnA5MBPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
