// Reading a large mail style sheet and styling a document with it: a
// newsletter-like sheet of 200 KB and 400 KB, and documents of 5,000 and 10,000
// elements, to show that both grow linearly.
#include <benchmark/benchmark.h>

#include <deque>

#include "Common/xUnicode.h"
#include "html/base/htDictionary.h"
#include "html/css/htCSSStyleSheet.h"

using namespace html;

namespace {

// A sheet of about Size units in the shape mail programs and newsletter
// builders write: Office paragraph styles, font faces, layout classes, ids
// with descendants, striped tables, hover states and narrow-screen rules.
String MailSheet(std::size_t Size)
{
  String sheet = u"@import url(fonts.css); body {margin:0; padding:0} table {border-collapse:collapse}\r\n";
  for (int n = 0; sheet.size() < Size; ++n) {
    const String k = qvx::IntToStr(n);
    sheet += u"@font-face {font-family:\"Face " + k + u"\"; src:url(f" + k +
             u".woff) format('woff')}\r\n"
             u"p.MsoNormal" +
             k + u", li.MsoNormal" + k + u", div.MsoNormal" + k +
             u" {margin:0cm; margin-bottom:.0001pt; font-size:11.0pt; font-family:\"Calibri\",sans-serif}\r\n"
             u"a:link, span.MsoHyperlink" +
             k +
             u" {color:#0563C1; text-decoration:underline}\r\n"
             u".es-wrapper" +
             k +
             u" {width:100%; height:100%; background-repeat:repeat; background-position:center top}\r\n"
             u".es-button" +
             k +
             u" a:hover {border-color:#2CB543 !important; background:#2CB543 !important}\r\n"
             u"#body" +
             k + u" .cell" + k +
             u" {padding:4px 8px; border:1px solid #dddddd; color:#333333}\r\n"
             u".grid" +
             k +
             u" tr:nth-child(even) td {background-color:#f5f5f5}\r\n"
             u"[class=\"col" +
             k +
             u"\"] {display:inline-block; vertical-align:top}\r\n"
             u"@media only screen and (max-width:600px) {.col" +
             k + u" {width:100% !important} .hide" + k + u" {display:none !important}}\r\n";
  }
  return sheet;
}

// The element side of the cascade over a generated tree, with the positions
// and the structural state kept per element as the styled node keeps them.
class TBenchElement final : public ICSSElement {
public:
  TBenchElement(StringView tag, StringView cls, const TBenchElement* parent, const TBenchElement* previous)
      : FTag(tag), FParent(parent), FPrevious(previous)
  {
    if (!cls.empty()) {
      FClass = String(cls);
      FClasses.push_back({FClass, RSHash(FClass.data(), FClass.size())});
    }
    FChildIndex = previous ? previous->FChildIndex + 1 : 0;
    FTagIndex = previous && previous->FTag == FTag ? previous->FTagIndex + 1 : 0;
    if (FChildIndex == 0) FState.Include(pcFirstChild);
  }

  StringView Tag() const override { return FTag; }
  const String* Attribute(StringView Name) const override
  {
    return Name == u"class" && !FClass.empty() ? &FClass : nullptr;
  }
  bool HasAttributes() const override { return !FClass.empty(); }
  StringView Id() const override { return {}; }
  std::span<const TCSSClassRec> Classes() const override { return FClasses; }
  const ICSSElement* Parent() const override { return FParent; }
  const ICSSElement* PreviousElement() const override { return FPrevious; }
  int ChildIndex() const override { return FChildIndex; }
  int TagIndex() const override { return FTagIndex; }
  TCSSPseudoClasses CurrentPC() const override { return FState; }

private:
  String FTag;
  String FClass;
  std::vector<TCSSClassRec> FClasses;
  const TBenchElement* FParent;
  const TBenchElement* FPrevious;
  int FChildIndex = 0;
  int FTagIndex = 0;
  TCSSPseudoClasses FState;
};

// A mail body of about Count elements: tables of rows of cells holding
// paragraphs with a link, their classes drawn from the sheet's names.
std::deque<TBenchElement> MailDocument(int Count)
{
  std::deque<TBenchElement> elements;
  const TBenchElement& body = elements.emplace_back(u"body", u"", nullptr, nullptr);
  const TBenchElement* table = nullptr;
  const TBenchElement* row = nullptr;
  for (int n = 0; static_cast<int>(elements.size()) < Count; ++n) {
    const String k = qvx::IntToStr(n % 40);
    if (n % 50 == 0) {
      table = &elements.emplace_back(u"table", u"grid" + k, &body, table);
      row = nullptr;
    }
    row = &elements.emplace_back(u"tr", u"", table, row);
    const TBenchElement* cell = nullptr;
    for (int c = 0; c < 2; ++c) {
      cell = &elements.emplace_back(u"td", c ? u"cell" + k : u"col" + k, row, cell);
      const TBenchElement& p = elements.emplace_back(u"p", u"msonormal" + k, cell, nullptr);
      elements.emplace_back(u"a", u"", &p, nullptr);
    }
  }
  return elements;
}

void BM_ParseMailSheet(benchmark::State& state)
{
  const String text = MailSheet(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    TCSSStyleSheet sheet;
    sheet.Parse(text);
    benchmark::DoNotOptimize(sheet.Sections().size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size() * sizeof(char16_t)));
  state.SetComplexityN(static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ParseMailSheet)->Arg(200 << 10)->Arg(400 << 10)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

// Arguments: the sheet's size and the document's element count.
void BM_CascadeMailDocument(benchmark::State& state)
{
  TCSSStyleSheet sheet;
  sheet.Parse(MailSheet(static_cast<std::size_t>(state.range(0))));
  sheet.TestMediaSets(cmScreen, 800, 0);
  const std::deque<TBenchElement> elements = MailDocument(static_cast<int>(state.range(1)));
  TCSSWeightList WL;
  for (auto _ : state) {
    std::int64_t entries = 0;
    for (const TBenchElement& element : elements) {
      WL.Clear();
      DefaultStyleSheet().GetElementSelectors(element, WL);
      sheet.GetElementSelectors(element, WL);
      entries += WL.Count();
    }
    benchmark::DoNotOptimize(entries);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(elements.size()));
}
BENCHMARK(BM_CascadeMailDocument)
    ->Args({200 << 10, 5000})
    ->Args({200 << 10, 10000})
    ->Args({400 << 10, 5000})
    ->Unit(benchmark::kMillisecond);

}  // namespace
