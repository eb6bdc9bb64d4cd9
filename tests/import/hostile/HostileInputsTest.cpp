/*
 * Gathers the rows of the area lists and runs each one as a gtest case. A row first makes its
 * bytes, then a work budget is sized from their count and installed for the thread while the row's
 * runner reads them. The outcome comes from the runner, the budget's mark or its exception, and
 * only a match with the expected one goes on to the row's further checks. The helpers at the top
 * are shared with the area lists.
 */
#include "HostileInputs.h"

#include <gtest/gtest.h>

#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "Common/xWorkBudget.h"
#include "html/canvas/htDocumentConverter.h"
#include "html/fonts/htFontUnits.h"
#include "html/image/htImage.h"
#include "import/htImporterUnits.h"
#include "support/Linearity.h"

namespace qvx::hostile {

THostileRun ImportAsHTML(const RawByteString& Bytes, const String& Format)
{
  TMemoryStream stream(Bytes);
  THostileRun run;
  run.Html = html::THtDocumentConverter::StreamtoHTML(stream, Format);
  return run;
}

RawByteString Fixture(const char* Path)
{
  TMemoryStream file;
  file.LoadFromFile(Utf8ToString(std::string(QVX_FIXTURES) + "/" + Path));
  return file.Data();
}

std::size_t Count(const String& Text, StringView What)
{
  std::size_t n = 0;
  // The search resumes past the whole match, so "aa" counts twice in "aaaa", not three times. What
  // must not be empty: the same place would be found forever.
  for (std::size_t at = Text.find(What); at != String::npos; at = Text.find(What, at + What.size())) ++n;
  return n;
}

namespace {

const char* OutcomeName(THostileOutcome Outcome)
{
  switch (Outcome) {
    case THostileOutcome::Whole: return "whole";
    case THostileOutcome::Shortened: return "shortened";
    case THostileOutcome::TooLarge: return "too large";
    case THostileOutcome::Refused: return "refused";
  }
  return "?";
}

std::vector<THostileInput> AllInputs()
{
  std::vector<THostileInput> all;
  // The array holds functions, so a list is built only when its turn comes, and its temporary
  // vector lives until the inner loop ends, which lets the rows be moved out.
  for (auto area : {HostileSheetInputs, HostileWordInputs, HostilePdfInputs, HostilePictureInputs, HostileRtfInputs,
                     HostileRtfBodyInputs})
    for (THostileInput& input : area()) all.push_back(std::move(input));
  return all;
}

class HostileInputs : public ::testing::TestWithParam<THostileInput> {
protected:
  static void SetUpTestSuite()
  {
    html::InitFontUnits();
    html::InitImageUnits();
    html::InitImporterUnits();
  }
};

// Each input ends as its row says, within the units its bytes allow and 3 s
// of this thread's CPU (stretched in sanitized builds), with no other exception.
TEST_P(HostileInputs, EachEndsWithinTheBudgetOfItsBytes)
{
  const THostileInput& input = GetParam();
  const RawByteString bytes = input.Make();
  // Making the bytes is finished before the scope below is installed, so that work is not charged
  // to the reader.
  TWorkBudget budget(bytes.size());
  THostileRun run;
  {
    const testing::TCpuWatchdog watchdog(3.0 * testing::kSanitizerSlowdown, input.Name + ": more than 3 s of CPU");
    const TWorkBudgetScope scope(budget);
    try {
      run = input.Run(bytes);
      // A refusal is kept even if the budget was marked, since only the runner can tell it.
      if (run.Outcome != THostileOutcome::Refused && budget.Shortened()) run.Outcome = THostileOutcome::Shortened;
    } catch (const EWorkBudgetExceeded&) {
      run.Outcome = THostileOutcome::TooLarge;
    }
  }
  EXPECT_STREQ(OutcomeName(run.Outcome), OutcomeName(input.Expected)) << input.Name;
  EXPECT_LE(budget.Used(), budget.Limit());
  // A reader refuses before it makes anything.
  if (input.Expected != THostileOutcome::Refused) EXPECT_GT(budget.Used(), 0u) << input.Name << ": the reader charged nothing";
  if (run.Outcome == input.Expected && input.Check) input.Check(run);
}

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(HostileInputs);
// gtest calls AllInputs before SetUpTestSuite, so building a list must not need the units set up
// there; Make and Run are called later. Row names become test names and must be unique, of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(All, HostileInputs, ::testing::ValuesIn(AllInputs()),
                         [](const ::testing::TestParamInfo<THostileInput>& info) { return info.param.Name; });

}  // namespace
}  // namespace qvx::hostile
