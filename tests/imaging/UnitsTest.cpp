#include <gtest/gtest.h>

#include <cstdlib>

#include "imaging/ieFileFormats.h"
#include "imaging/ieICC.h"
#include "imaging/ieLZW.h"
#include "imaging/ieSettings.h"
#include "imaging/ieUnits.h"

namespace imaging {
namespace {

bool Running()
{
  return ImagingUnitsStarted() && FindFileFormatByType(ioTIFF) != nullptr;
}

// The use count is process state: the checks run in a fresh process, whatever
// ran before them in this one.
void CountedStartAndShutDown()
{
  bool ok = !Running();
  InitImagingUnits();
  InitImagingUnits();
  IEGlobalSettings().DefaultDPIX = 72;
  TIEICC profile;
  profile.Assign_sRGBProfile();  // starts nothing, counts nothing
  DoneImagingUnits();
  ok = ok && Running() && profile.IsValid() && IEGlobalSettings().DefTIFF_LZWDECOMPFUNC == &TIFFLZWDecompress &&
       IEGlobalSettings().DefTIFF_LZWCOMPFUNC == &TIFFLZWCompress;
  DoneImagingUnits();  // back to zero: registry emptied, settings reset
  ok = ok && !Running() && FileFormats().empty() && IEGlobalSettings().DefaultDPIX == 300 &&
       !IEGlobalSettings().DefTIFF_LZWDECOMPFUNC;
  DoneImagingUnits();  // one too many changes nothing
  ok = ok && !Running();
  EnsureImagingUnits();
  ok = ok && Running();
  DoneImagingUnits();  // the uncounted start is not undone by a stray shut-down
  ok = ok && Running();
  InitImagingUnits();  // already running: the profiles and entries are not added twice
  const auto entries = FileFormats().size();
  InitImagingUnits();
  ok = ok && FileFormats().size() == entries;
  DoneImagingUnits();
  DoneImagingUnits();
  ok = ok && !Running();
  InitImagingUnits();  // starts again after a full shut-down
  TIEICC again;
  again.Assign_sRGBProfile();
  ok = ok && Running() && again.IsValid();
  DoneImagingUnits();
  std::exit(ok ? 0 : 1);
}

TEST(ImagingUnitsDeathTest, UseCountPairsStartUpAndShutDown)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(CountedStartAndShutDown(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace imaging
