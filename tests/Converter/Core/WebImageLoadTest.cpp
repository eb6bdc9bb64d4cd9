// The image loader's fetches of addresses through the fetcher Core's
// start-up gives it, against the local test server (web_test_server.py).
#include <gtest/gtest.h>

#include "Converter/Core/CoreUnits.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieImgKitIO.h"
#include "imaging/ieSettings.h"
#include "imaging/ieUnits.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"
#include "support/WebTestServer.h"

using namespace qvx;
using namespace qvx::testing;
using namespace std::chrono_literals;

namespace {

// Server is built from Folder, so Folder has to stay declared above it: members are constructed in
// declaration order and destroyed in reverse, which also ends the server before its folder goes.
class WebImageLoad : public ::testing::Test {
protected:
  void SetUp() override
  {
    QVX_NEED_TOOL(HaveTool("/usr/bin/python3"), "python3");
    ASSERT_FALSE(Server.Port.empty()) << "the test server did not start";
    imaging::InitImagingUnits();
    InitCoreUnits();
  }
  void TearDown() override { imaging::DoneImagingUnits(); }
  TempFolder Folder;
  WebTestServer Server{Folder};
};

TEST_F(WebImageLoad, AnAddressIsFetchedAndDecodedByItsContent)
{
  imaging::TImgKitIO io;
  std::vector<int> seen;
  io.OnProgress = [&](imaging::TImgKitIO&, int Percent) { seen.push_back(Percent); };
  ASSERT_TRUE(io.LoadFromURL(Server.URL("/png/red.dat")));
  EXPECT_EQ(io.IEBitmap()->Width(), 16);
  // The address ends in .dat, so the extension cannot have given away the PNG type.
  EXPECT_EQ(io.OwnParams().FileType, imaging::ioPNG);
  EXPECT_EQ(io.IEBitmap()->GetPixels(3, 3).r, 255);
  EXPECT_EQ(seen.back(), 100);
  imaging::TImgKitIO automatic;
  EXPECT_TRUE(automatic.LoadFromFileAuto(Server.URL("/png/again")));
  // One request is the limit: finding the type and decoding the picture have to share a single
  // download.
  EXPECT_EQ(Server.Requests("/png/again"), 1);
}

TEST_F(WebImageLoad, BodiesPastTheSizeCapAndSlowAnswersFail)
{
  imaging::IEGlobalSettings().DownloadMaxBytes = 40;  // the test PNG is larger
  imaging::TImgKitIO big;
  EXPECT_FALSE(big.LoadFromURL(Server.URL("/png/red")));
  EXPECT_TRUE(big.Aborting());
  // The cap goes back up to 1 << 20 = 1048576 bytes, so that the slow load below fails through its
  // 300 ms limit, against a 3000 ms delay, and not through its size.
  imaging::IEGlobalSettings().DownloadMaxBytes = 1 << 20;
  imaging::IEGlobalSettings().DownloadTimeout = 300ms;
  imaging::TImgKitIO slow;
  EXPECT_FALSE(slow.LoadFromURL(Server.URL("/pic/x?delay=3000")));
  EXPECT_TRUE(slow.Aborting());
  imaging::TImgKitIO missing;
  EXPECT_FALSE(missing.LoadFromURL(Server.URL("/missing")));
  EXPECT_TRUE(missing.Aborting());
}

TEST_F(WebImageLoad, WithoutAFetcherTheLoadFails)
{
  imaging::IEGlobalSettings().Downloader = nullptr;
  imaging::TImgKitIO io;
  int hundreds = 0;
  io.OnProgress = [&](imaging::TImgKitIO&, int Percent) { hundreds += Percent == 100; };
  EXPECT_FALSE(io.LoadFromURL(Server.URL("/png/red")));
  EXPECT_TRUE(io.Aborting());
  // A failed load still reports 100 percent, and exactly once, so a progress display can close
  // after a failure too.
  EXPECT_EQ(hundreds, 1);
  EXPECT_EQ(Server.Requests("/png/red"), 0);
}

}  // namespace
