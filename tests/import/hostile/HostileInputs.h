#pragma once
// Small hostile files that claim, or expand to, far more work than their bytes:
// each reader's area contributes its rows, and HostileInputsTest runs every row
// under one work budget made from the file's size.
#include <functional>
#include <string>
#include <vector>

#include "Common/xTypes.h"

namespace qvx::hostile {

enum class THostileOutcome {
  Whole,      // read completely
  Shortened,  // the first part, the budget marked shortened
  TooLarge,   // nothing: the budget ran out (EWorkBudgetExceeded)
  Refused,    // the reader declined the file (a picture over the guard)
};

struct THostileRun {
  THostileOutcome Outcome = THostileOutcome::Whole;
  String Html;  // the importer's output, where there is one
};

struct THostileInput {
  std::string Name;
  THostileOutcome Expected;
  std::function<RawByteString()> Make;
  // Reads the bytes under the budget installed on this thread; Whole or
  // Shortened follow the budget's mark, so a run returns Refused only itself.
  std::function<THostileRun(const RawByteString&)> Run;
  // Further checks of a run that ended as expected (may be empty).
  std::function<void(const THostileRun&)> Check = {};
};

// Through the converter registry, as an attachment preview imports a file.
THostileRun ImportAsHTML(const RawByteString& Bytes, const String& Format);
// A file of the tests' fixtures, by its path under their folder.
RawByteString Fixture(const char* Path);
// How often What stands in Text, not overlapping.
std::size_t Count(const String& Text, StringView What);

// One list per area.
std::vector<THostileInput> HostileSheetInputs();
std::vector<THostileInput> HostileWordInputs();
std::vector<THostileInput> HostilePdfInputs();
std::vector<THostileInput> HostilePictureInputs();
std::vector<THostileInput> HostileRtfInputs();
std::vector<THostileInput> HostileRtfBodyInputs();

}  // namespace qvx::hostile
