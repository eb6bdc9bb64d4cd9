/*
 * Runs one test on both canvas classes: links and one anchor are drawn between BeginPaging and
 * EndPaging, and OnDrawLink notes each call and whether the canvas's record list already held that
 * link. Links must raise the event, the anchor must not, and the finished page has to keep the
 * records of both kinds.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Common/xUnicode.h"
#include "Rendering/Html/LinkCanvas.h"

using namespace qvx;

namespace {

struct TSeenLink {
  String Href;
  html::TRectF R;
  bool Recorded;  // the canvas had recorded the link when the event came
};

template <class TCanvas>
class LinkCanvas : public ::testing::Test {};

using Canvases = ::testing::Types<THtCanvasBLDX, THtCanvasBLGDI>;
TYPED_TEST_SUITE(LinkCanvas, Canvases);

TYPED_TEST(LinkCanvas, ReportsEachDrawnLinkAfterRecordingItButNoAnchor)
{
  TypeParam canvas;
  std::vector<TSeenLink> seen;
  canvas.OnDrawLink = [&](html::THtCanvas& Sender, const html::TRectF& R, const String& Href) {
    EXPECT_EQ(&Sender, &canvas);
    const html::THtMetaList& meta = *canvas.Meta();
    // A link counts as recorded when the newest record is a link with the same address. The draws
    // keep equal addresses apart, so an older record can't pass for the last one: without its own
    // record the newest would be the mailto link.
    const auto& last = meta.GetRec(meta.Count() - 1);
    const bool recorded = last.Kind() == html::mrkLink &&
                          static_cast<const html::THtMetaLinkRec&>(last).Href == Href;
    seen.push_back({Href, R, recorded});
  };
  canvas.BeginPaging(210, 297, 96, html::coPortrait);
  const html::TRectF first{10, 20, 110, 40};
  const html::TRectF second{300, 900, 420, 916};
  canvas.DrawLink(first, u"http://example.com/", false);
  canvas.DrawLink(second, u"top", true);
  canvas.DrawLink(second, u"mailto:a@example.com", false);
  canvas.DrawLink(first, u"http://example.com/", false);
  canvas.EndPaging();

  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(StringToUtf8(seen[0].Href), "http://example.com/");
  EXPECT_EQ(StringToUtf8(seen[1].Href), "mailto:a@example.com");
  EXPECT_EQ(StringToUtf8(seen[2].Href), "http://example.com/");
  for (const TSeenLink& link : seen) EXPECT_TRUE(link.Recorded);
  EXPECT_EQ(seen[0].R, first);
  EXPECT_EQ(seen[1].R, second);
  // The anchor is recorded with the page all the same.
  const html::THtMetaList& page = *canvas.GetMetaPage(0).Meta;
  int links = 0, anchors = 0;
  for (int i = 0; i < page.Count(); ++i)
    if (page.GetRec(i).Kind() == html::mrkLink)
      ++(static_cast<const html::THtMetaLinkRec&>(page.GetRec(i)).IsAnchor ? anchors : links);
  EXPECT_EQ(links, 3);
  EXPECT_EQ(anchors, 1);
}

}  // namespace
