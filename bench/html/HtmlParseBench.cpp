// Parsing an HTML mail body into a node tree: a 1 MB body, and bodies from
// 256 KB to 4 MB to show that the time grows linearly with the input.
#include <benchmark/benchmark.h>

#include "Common/xUnicode.h"
#include "html/dom/htNode.h"

using namespace html;

namespace {

// A mail body of about Size units: a style sheet, quoted replies in tables,
// paragraphs with links, character references and inline formatting, and some
// sloppy markup (unclosed paragraphs and list items, misnested tags).
String MailBody(std::size_t Size)
{
  String body = u"<html><head><meta http-equiv=Content-Type content=\"text/html; charset=utf-8\">"
                u"<style><!-- p{margin:0} .q{color:#555} --></style></head><body>";
  static const StringView kBlock =
      u"<div class=q><p>Hello Ann,<br>thanks for the report &ndash; see the figures below &amp; the "
      u"<a href=\"https://example.com/r?id=42&amp;x=1\">attached link</a>.<p>Best regards, <b><i>Bob</b></i>"
      u"<table border=0 cellpadding=2><tr><td>Q1<td align=right>1&nbsp;200 &euro;</tr>"
      u"<tr><td>Q2</td><td align=right>&#x2248; 980 &euro;</td></tr></table>"
      u"<ul><li>one<li>two<li>three &copy; 2024</ul>"
      u"<blockquote style=\"border-left:1px solid #ccc\">&gt; quoted line<br>&gt; another</blockquote></div>\r\n";
  while (body.size() < Size) body += kBlock;
  return body + u"</body></html>";
}

void BM_ParseMailBody(benchmark::State& state)
{
  const String body = MailBody(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    THtmlNode root;
    root.Parse(body);
    benchmark::DoNotOptimize(root.Count());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size() * sizeof(char16_t)));
  state.SetComplexityN(static_cast<std::int64_t>(body.size()));
}
BENCHMARK(BM_ParseMailBody)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseMailBody)->RangeMultiplier(2)->Range(256 << 10, 4 << 20)->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace
