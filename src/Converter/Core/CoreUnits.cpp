#include "Converter/Core/CoreUnits.h"

#include "Converter/Core/WebCache.h"
#include "imaging/ieSettings.h"

namespace qvx {

// Generated from the resource files (cmake/Resources.cmake).
void RegisterCoreResources();

void InitCoreUnits()
{
  RegisterCoreResources();
  TWebCacheLocal::Register();
  // The image loader's fetches of addresses go through the web cache's
  // fetcher under the caps the image settings give.
  imaging::IEGlobalSettings().Downloader = [](const imaging::TIEDownloadRequest& Request, std::string& Body) {
    return TWebCacheLocal::Fetch(Request.URL, Body, {Request.MaxBytes, Request.Timeout, {}, Request.Aborting});
  };
}

}  // namespace qvx
