/*
 * Opens libcurl at run time and fills one shared table with its functions, which callers reach
 * through Curl().
 */
#include "Converter/Core/CurlApi.h"

#include "Common/xSharedLibrary.h"

namespace qvx {

namespace {

TCurlApi LoadCurl()
{
  // Static because the function pointers copied into the table must not outlive the library.
  static const TSharedLibrary library("libcurl.so.4", "Fetching from the web");
  TCurlApi api;
#define QVX_CURL_LOAD(Name) api.Name = library.Function<decltype(api.Name)>("curl_" #Name);
  QVX_CURL_FUNCTIONS(QVX_CURL_LOAD)
#undef QVX_CURL_LOAD
  api.global_init(CURL_GLOBAL_DEFAULT);
  return api;
}

}  // namespace

const TCurlApi& Curl()
{
  static const TCurlApi api = LoadCurl();
  return api;
}

}  // namespace qvx
