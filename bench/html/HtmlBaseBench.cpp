// Hot paths of the HTML engine's base: text builder appends and last-unit
// reads, string-keyed
// dictionary lookups and inflating.
#include <benchmark/benchmark.h>

#include "Common/xUnicode.h"
#include "html/base/htDictionary.h"
#include "html/base/htFastString.h"
#include "html/base/htZip.h"

using namespace html;

namespace {

struct TEntry {
  String Name;
};

void BM_FastStringAppend(benchmark::State& state)
{
  for (auto _ : state) {
    TFastString s(65535);
    for (int i = 0; i < 10000; ++i) {
      s.Add(u"<td class=\"cell\">").Add(i).AddChar(u' ').Add(i * 0.37, 2, true).Add(u"</td>");
    }
    benchmark::DoNotOptimize(s.ToString());
  }
}
BENCHMARK(BM_FastStringAppend);

// Text extraction asks for the last unit before each append; with small
// chunks the builder holds many of them.
void BM_FastStringLastCharSmallChunks(benchmark::State& state)
{
  const auto units = static_cast<int>(state.range(0));
  for (auto _ : state) {
    TFastString s(16);
    for (int i = 0; i < units; ++i)
      if (s.LastChar() != u' ') s.AddChar(i % 7 == 0 ? u' ' : u'x');
      else s.AddChar(u'y');
    benchmark::DoNotOptimize(s.TotalLength());
  }
  state.SetComplexityN(units);
}
BENCHMARK(BM_FastStringLastCharSmallChunks)->RangeMultiplier(4)->Range(16 << 10, 1 << 20)->Complexity(benchmark::oN);

void BM_ObjectDictionaryLookup(benchmark::State& state)
{
  std::vector<TEntry> entries(8000);
  for (std::size_t i = 0; i < entries.size(); ++i) entries[i].Name = u"property-" + qvx::IntToStr(static_cast<long long>(i));
  THtObjectDictionary<TEntry*> table(entries.size(), nullptr, &TEntry::Name);
  for (TEntry& entry : entries) table.AddObject(&entry);
  std::size_t i = 0;
  for (auto _ : state) {
    TEntry* found;
    benchmark::DoNotOptimize(table.TryGetValue(entries[i].Name, found));
    i = (i + 1) % entries.size();
  }
}
BENCHMARK(BM_ObjectDictionaryLookup);

void BM_Inflate(benchmark::State& state)
{
  TBytes data(4 << 20);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>((i * i) >> 7);
  TBytes packed;
  THtZIP::ZCompress(data, packed);
  for (auto _ : state) {
    TBytes out;
    THtZIP::ZDecompress(packed, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_Inflate);

}  // namespace
