// Styling a mail document of styled nodes: a table of 1,000 and 5,000 rows in
// the shape mail programs write (a style block with class and structural
// rules, inline styles, legacy attributes and font elements), parsed and then
// styled node by node as the layout does before it lays the document out. The
// time per row should stay the same for both sizes.
#include <benchmark/benchmark.h>

#include "Common/xUnicode.h"
#include "html/css/htCSSStyleSheet.h"
#include "html/css/htStyledNode.h"

using namespace html;

namespace {

// The least a document node must supply to be styled.
class TBenchNode final : public TStyledHTMLNode {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TBenchNode>; }
  const float* ViewportWidthRef() const override { return &kViewport; }
  const float* ViewportHeightRef() const override { return &kViewport; }
  TElementStyleClass StyleClass() const override
  {
    return [] { return std::make_unique<TBaseElementStyle>(); };
  }
  float GetRealLeft() const override { return 0; }
  float GetRealTop() const override { return 0; }
  float GetSurfaceLeft() const override { return 0; }
  float GetSurfaceTop() const override { return 0; }
  bool IsText() const override { return Tag().empty(); }

private:
  static constexpr float kViewport = 800;
};

String MailTable(int rows)
{
  String html =
      u"<html><head><style>body{font-family:Calibri,sans-serif} .cell{padding:4px 8px;border:1px solid #ddd;"
      u"color:#333} tr:nth-child(even) td{background-color:#f5f5f5} td.num{text-align:right}"
      u" .grid a:hover{color:red} #footer .note{font-size:11px}</style></head><body>"
      u"<table class=\"grid\" width=\"100%\" cellpadding=\"0\" style=\"border-collapse:collapse\">";
  for (int i = 0; i < rows; ++i) {
    const String n = qvx::IntToStr(i);
    html += u"<tr><td class=\"cell\" bgcolor=\"#ffffff\" valign=\"top\" style=\"font-family:Arial;font-size:13px\">"
            u"<font face=\"Verdana\" size=\"2\" color=\"#000080\">Row " +
            n + u"</font> <a href=\"mailto:x" + n + u"@example.com\">x" + n +
            u"</a></td><td class=\"cell num\" align=\"right\" style=\"width:80px\"><b>" + n + u".00</b></td></tr>";
  }
  return html + u"</table><div id=\"footer\"><p class=\"note\">End</p></div></body></html>";
}

void StyleMailTable(benchmark::State& state)
{
  const int rows = static_cast<int>(state.range(0));
  const String html = MailTable(rows);
  for (auto _ : state) {
    TBenchNode root;
    root.Parse(html);
    TCSSStyleSheet sheet;
    sheet.Parse(root.FindNode(u"style")->TextContent());
    TCSSWeightList list;
    for (THtNode* node = &root; node; node = node->NextNode())
      if (node == &root || node->IsElement()) static_cast<TBenchNode*>(node)->CalcStyle(&sheet, list, true);
    benchmark::DoNotOptimize(root.Count());
  }
  state.SetComplexityN(rows);
  state.counters["rows"] = rows;
}

}  // namespace

BENCHMARK(StyleMailTable)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
