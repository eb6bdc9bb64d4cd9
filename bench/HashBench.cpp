// Insertion and lookup over 100,000 string keys, Unicode (case folded) and bytes.
#include <benchmark/benchmark.h>

#include "Common/xHash.h"
#include "Common/xUnicode.h"

using namespace qvx;

namespace {

constexpr int kKeys = 100000;

// Names shaped like mail file paths, with mixed case and some non-ASCII letters.
const TStringList& Keys()
{
  static const TStringList keys = [] {
    TStringList list;
    list.reserve(kKeys);
    for (int i = 0; i < kKeys; ++i)
      list.push_back(u"/home/User/Mail/Folder" + IntToStr(i % 97) + u"/Nachricht-\u00C4\u00D6-" + IntToStr(i) + u".eml");
    return list;
  }();
  return keys;
}

const std::vector<RawByteString>& ByteKeys()
{
  static const std::vector<RawByteString> keys = [] {
    std::vector<RawByteString> list;
    list.reserve(kKeys);
    for (const String& key : Keys()) list.push_back(StringToUtf8(key));
    return list;
  }();
  return keys;
}

void BM_WideStringInsert(benchmark::State& state)
{
  const TStringList& keys = Keys();
  for (auto _ : state) {
    TWideStringIntegerHash table;
    for (int i = 0; i < kKeys; ++i) table.Add(keys[i], i);
    benchmark::DoNotOptimize(table.Count());
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_WideStringInsert)->Unit(benchmark::kMillisecond);

void BM_WideStringLookup(benchmark::State& state)
{
  const TStringList& keys = Keys();
  TWideStringIntegerHash table;
  for (int i = 0; i < kKeys; ++i) table.Add(keys[i], i);
  const TStringList upper = [&] {
    TStringList list;
    for (const String& key : keys) list.push_back(AsciiUpper(key));
    return list;
  }();
  for (auto _ : state) {
    long long sum = 0;
    for (const String& key : upper) sum += table.Get(key);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_WideStringLookup)->Unit(benchmark::kMillisecond);

void BM_ByteStringInsert(benchmark::State& state)
{
  const std::vector<RawByteString>& keys = ByteKeys();
  for (auto _ : state) {
    TStringStringHash table(kcIgnoreCase);
    for (const RawByteString& key : keys) table.Add(key, "x");
    benchmark::DoNotOptimize(table.Count());
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_ByteStringInsert)->Unit(benchmark::kMillisecond);

void BM_ByteStringLookup(benchmark::State& state)
{
  const std::vector<RawByteString>& keys = ByteKeys();
  TStringStringHash table(kcIgnoreCase);
  for (const RawByteString& key : keys) table.Add(key, "x");
  for (auto _ : state) {
    std::size_t found = 0;
    for (const RawByteString& key : keys) found += table.Exists(key);
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_ByteStringLookup)->Unit(benchmark::kMillisecond);

}  // namespace
