#pragma once
// libcurl, opened when the first picture is fetched or usage is posted rather
// than loaded with the program (it brings about twenty libraries of its own).
// The header gives the types and constants; the functions come from Curl().
#include <curl/curl.h>

namespace qvx {

// The libcurl functions the program calls, by their names without "curl_".
#define QVX_CURL_FUNCTIONS(F) \
  F(global_init)              \
  F(easy_init)                \
  F(easy_setopt)              \
  F(easy_perform)             \
  F(easy_getinfo)             \
  F(easy_cleanup)             \
  F(slist_append)             \
  F(slist_free_all)

struct TCurlApi {
#define QVX_CURL_MEMBER(Name) decltype(&::curl_##Name) Name = nullptr;
  QVX_CURL_FUNCTIONS(QVX_CURL_MEMBER)
#undef QVX_CURL_MEMBER
};

// The functions, the library loaded and curl_global_init run on the first
// call; EInOutError when libcurl is not installed.
const TCurlApi& Curl();

}  // namespace qvx
