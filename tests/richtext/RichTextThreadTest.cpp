/*
 * Four threads each build, fill and clear a thousand documents of their own while sharing only the
 * start-up registries, which are filled first and then sealed so that the threads merely read
 * them. The seal is lifted after the join, and a second test checks that registering under it
 * throws.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Common/xStartup.h"
#include "richtext/CRVData.h"
#include "richtext/RichTextUnits.h"

using namespace richtext;

// Documents, their style sheets and the sealed registry read from several threads at once.
TEST(RichTextThreads, FourThreadsBuildAndClearDocuments)
{
  InitRichTextUnits();
  qvx::SetRegistriesSealed(true);
  std::atomic<int> built{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&built, t] {
      for (int n = 0; n < 1000; ++n) {
        TRVStyle style;
        TRVRootOwner owner;
        owner.Style = &style;
        TRVEditRVData doc(&owner);
        TFontInfo f;
        // Seven sizes in turn, 20 to 26; adding t sets the threads out of step.
        f.SizeDouble = 20 + (n + t) % 7;
        const int s = doc.GetOrAddTextStyle(f);
        doc.AddCheckpoint(u"top");
        doc.AddTextNLW(u"line one\r\nline two\tand a tab", s, 0, 1, false);
        std::unique_ptr<TCustomRVItemInfo> item(CreateItemByStyleNo(rvsBreak, &doc));
        doc.AddItem(String(), item.release());
        // Five items: line one, line two, the tab, the text after it and the break. The checkpoint
        // is counted by CPCount instead.
        if (doc.ItemCount() == 5 && doc.CPCount() == 1) ++built;
        doc.Clear();
      }
    });
  for (auto& th : threads) th.join();
  qvx::SetRegistriesSealed(false);
  EXPECT_EQ(built.load(), 4000);
  // The start-up list also registered the invalid-picture PNG, 32 x 32.
  const std::string_view png = TRVStyle().InvalidPicture();
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  // The length is given because the literal starts with a zero byte; the eight bytes are width and
  // height, high byte first.
  EXPECT_EQ(png.substr(16, 8), std::string_view("\0\0\0\x20\0\0\0\x20", 8));
}

TEST(RichTextThreads, SealedRegistryRefusesRegistrations)
{
  qvx::SetRegistriesSealed(true);
  EXPECT_THROW(SetTextItemClass(&RVCreateItem<TRVTextItemInfo>), qvx::EAssertionFailed);
  qvx::SetRegistriesSealed(false);
}
