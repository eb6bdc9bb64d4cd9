// The libFuzzer target of one reader, named by QVX_FUZZ_TARGET at build time.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/FuzzEntries.h"

namespace {

qvx::fuzz::TFuzzEntry Entry = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  Entry = qvx::fuzz::FindFuzzEntry(QVX_FUZZ_TARGET);
  if (!Entry) {
    std::fprintf(stderr, "no fuzz entry named %s\n", QVX_FUZZ_TARGET);
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  qvx::fuzz::RunFuzzEntry(Entry, {reinterpret_cast<const char*>(data), size});
  return 0;
}
