#include "imaging/ieSettings.h"

#include "imaging/ieColorConv.h"

namespace imaging {

TIEImgKitGlobalSettings::TIEImgKitGlobalSettings() : ConvertColorFunction(DefaultConvertColorFunction) {}

TIEImgKitGlobalSettings& IEGlobalSettings()
{
  static TIEImgKitGlobalSettings settings;
  return settings;
}

}  // namespace imaging
