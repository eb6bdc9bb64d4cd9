#include "imaging/ieUnits.h"

#include <atomic>
#include <mutex>

#include "imaging/ieCCITT.h"
#include "imaging/ieFileFormats.h"
#include "imaging/ieLZW.h"
#include "imaging/ieSettings.h"

namespace qvx {
// Generated from the built-in colour profiles (cmake/Resources.cmake).
void RegisterImagingResources();
}  // namespace qvx

namespace imaging {
namespace {

std::mutex gUnitsLock;
int gUseCount = 0;
std::atomic<bool> gStarted{false};

// Called with the lock held.
void StartUnits()
{
  // The resource table outlives the layer, so the profiles go in once.
  static std::once_flag resources;
  std::call_once(resources, [] { qvx::RegisterImagingResources(); });
  RegisterBuiltinFileFormats();
  PrepareCCITTTables();
  TIEImgKitGlobalSettings& settings = IEGlobalSettings();
  settings.DefTIFF_LZWDECOMPFUNC = TIFFLZWDecompress;
  settings.DefTIFF_LZWCOMPFUNC = TIFFLZWCompress;
  gStarted = true;
}

}  // namespace

void InitImagingUnits()
{
  std::lock_guard guard(gUnitsLock);
  if (!gStarted) StartUnits();
  ++gUseCount;
}

void DoneImagingUnits()
{
  std::lock_guard guard(gUnitsLock);
  if (gUseCount == 0 || --gUseCount > 0) return;
  UnregisterAllFileFormats();
  IEGlobalSettings() = TIEImgKitGlobalSettings();
  gStarted = false;
}

void EnsureImagingUnits()
{
  if (gStarted) return;
  std::lock_guard guard(gUnitsLock);
  if (!gStarted) StartUnits();
}

bool ImagingUnitsStarted()
{
  return gStarted;
}

}  // namespace imaging
