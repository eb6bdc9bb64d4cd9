// Parsing an HTML mail body into a node tree: a 1 MB body, and bodies from
// 256 KB to 8 MB to show that the time grows linearly with the input; and the
// sibling navigation that selectors over a large table make.
#include <malloc.h>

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
// The warm-up, several iterations per size and a heap that keeps its freed
// memory let every size run on memory the process has touched already. Otherwise each run pays the page
// faults of fresh memory (glibc hands a freed tree back to the system), which
// on a virtual machine cost more than the parse and vary with the host's load.
const int kKeepHeap = [] {
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  return 0;
}();

BENCHMARK(BM_ParseMailBody)->Arg(1 << 20)->MinWarmUpTime(0.5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseMailBody)->RangeMultiplier(2)->Range(256 << 10, 8 << 20)->MinWarmUpTime(0.5)->MinTime(2)
    ->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

// For every row of a table: its position among the rows, among the rows with
// its tag, and its neighbours, as :nth-child, :nth-of-type and sibling
// combinators ask.
void BM_WalkTableRowSiblings(benchmark::State& state)
{
  const auto rows = static_cast<int>(state.range(0));
  String html = u"<table><tbody>";
  for (int i = 0; i < rows; ++i) html += u"<tr><td>" + qvx::IntToStr(i) + u"</td></tr>";
  THtmlNode root;
  root.Parse(html + u"</tbody></table>");
  const THtNode* body = root.FindNode(u"tbody");
  for (auto _ : state) {
    std::int64_t sum = 0;
    for (const THtNode* row : *body->ChildNodeList()) {
      sum += row->ChildIndex() + row->TagIndex() + row->NodeIndex();
      if (const THtNode* previous = row->PreviousSibling()) sum += previous->TagIndex();
      if (const THtNode* next = row->NextSibling()) sum += next->ChildIndex();
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * rows);
  state.SetComplexityN(rows);
}
BENCHMARK(BM_WalkTableRowSiblings)->Arg(1000)->Arg(10000)->Complexity(benchmark::oN);

}  // namespace
