#pragma once
// One entry function per reader: it feeds the reader untrusted bytes and uses
// what was read the way the program does. The fuzz targets (FuzzTarget.cpp) and
// the replay test of tests/fixtures/regress/<reader>/ call the same entries, so
// an input a fuzzer found stays a test once saved there.
#include <span>
#include <string_view>

namespace qvx::fuzz {

using TFuzzEntry = void (*)(std::string_view bytes);

struct TFuzzTarget {
  const char* Name;  // the target's name and its folder under tests/fixtures/regress/
  TFuzzEntry Entry;
};

std::span<const TFuzzTarget> FuzzTargets();
// The entry of that name; null when there is none.
TFuzzEntry FindFuzzEntry(std::string_view name);

// Runs the entry: true when it returned, false when it raised one of our own
// exceptions (bad input told cleanly). Any other exception passes on: a finding.
bool RunFuzzEntry(TFuzzEntry entry, std::string_view bytes);

}  // namespace qvx::fuzz
