/*
 * Converts a page with one picture from a test server, first with internet access disabled and
 * then enabled, and counts both the pictures in the PDF and the requests the server saw.
 */
#include <gtest/gtest.h>

#include "Converter/Core/WebCache.h"
#include "HTMPDFFixture.h"
#include "support/PdfPictures.h"
#include "support/WebTestServer.h"

using namespace qvx;
using namespace qvx::testing;

namespace {

using WebPictures = HTMPDFTest;

TEST_F(WebPictures, ComeThroughTheCacheOnlyWhenTheJobAllowsThem)
{
  QVX_NEED_TOOL(HaveTool("/usr/bin/python3") && HaveTool("/usr/bin/pdfimages"), "python3, poppler-utils");
  const TempFolder serverFolder;
  const WebTestServer server{serverFolder};
  ASSERT_FALSE(server.Port.empty()) << "the test server did not start";
  TWebCacheLocal::Register();
  struct TCase {
    bool DisableINet;
    const char* Name;
    int Pictures, Requests;
  };
  // Each case has its own path, so the counts cannot mix. Zero requests proves that the refused
  // picture was not even fetched, rather than merely left out.
  for (const TCase& c : {TCase{true, "/png/refused", 0, 0}, TCase{false, "/png/allowed", 1, 1}}) {
    Props.DisableINet = c.DisableINet;
    const std::string pdf =
        Convert("<p>Web picture</p><img width=\"64\" height=\"64\" src=\"" + StringToUtf8(server.URL(c.Name)) + "\">",
                c.DisableINet ? "refused.pdf" : "allowed.pdf");
    EXPECT_EQ(PicturesIn(pdf), c.Pictures) << c.Name;
    EXPECT_EQ(server.Requests(c.Name), c.Requests) << c.Name;
  }
}

}  // namespace
