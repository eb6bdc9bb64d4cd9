// The page panel in an offscreen window: slot sizes, which pages it asks for
// and keeps, its zoom rules and views, the current page, and what it paints.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPageSize>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "platform/ui/uiNicePreview.h"

namespace qvx {
namespace {

// 595.28 x 841.89 points become 595.28 * 96 / 72 = 793.7 and 841.89 * 96 / 72 = 1122.5 pixels,
// rounded to 794 x 1123.
const QSize kA4At96(794, 1123);

// PNG loses nothing, so the colour filled in here comes back exactly and the tests can compare
// single pixels.
RawByteString PngBytes(QSize Size, QColor Color)
{
  QImage image(Size, QImage::Format_RGB32);
  image.fill(Color);
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return buffer.data().toStdString();
}

// A shown panel of empty slots that answers every request with a blue page
// and records the requests.
class PreviewTest : public ::testing::Test {
protected:
  // Clears first, so a second call replaces the pages of the first. The update bracket holds the
  // whole refill together, which the test that counts a single OnChange relies on.
  void Fill(int Pages, QSize Slot = kA4At96)
  {
    View.BeginUpdate();
    View.Clear();
    View.SetPageSize(Slot);
    for (int i = 0; i < Pages; ++i) {
      View.BeginPage();
      View.EndPage();
    }
    View.EndUpdate();
  }
  void Show(QSize Size)
  {
    // The expected sizes and the actual size view are worked out for 96 dots per inch. ASSERT_EQ
    // returns from the function when it fails, so this helper must return void.
    ASSERT_EQ(View.PixelsPerInch(), 96);
    View.OnPageRequest = [this](TNicePreview&, int Index, std::unique_ptr<TStream>& Page) {
      Requests.push_back(Index);
      if (Answer) Page = std::make_unique<TMemoryStream>(BluePage);
    };
    View.resize(Size);
    View.show();
  }
  // Paints the view as it would be shown, once the scroll bars have settled.
  void Paint()
  {
    QApplication::processEvents();
    // repaint() paints before it returns, so the requests of this paint are recorded when the
    // caller takes them. The events processed before it may have painted too.
    View.viewport()->repaint();
  }
  QImage Grab()
  {
    QApplication::processEvents();
    // Grabbing renders the viewport, so pages can be requested here just as in Paint().
    return View.viewport()->grab().toImage();
  }
  // Empties the record, so the next call reports just the requests made since this one.
  std::vector<int> TakeRequests() { return std::exchange(Requests, {}); }
  // Scroll() moves by a distance, so the wanted position is turned into a difference from the
  // present one.
  void ScrollTo(int Top) { View.Scroll(Top - View.verticalScrollBar()->value()); }

  TNicePreview View;
  const RawByteString BluePage = PngBytes(QSize(40, 56), Qt::blue);
  std::vector<int> Requests;
  bool Answer = true;
};

TEST(NicePreviewSize, PagePointsBecomeSlotPixelsWithinLimits)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The last two cases are out of range: 1e12 is cut to kMaxPageSide, while 0, a negative length
  // and NaN all become 1, so a slot is never empty.
  const struct {
    double Width, Height;
    int Dpi;
    QSize Expected;
  } cases[] = {
      {595.28, 841.89, 96, kA4At96},   // A4
      {612, 792, 96, QSize(816, 1056)},  // Letter
      {595.28, 841.89, 144, QSize(1191, 1684)},
      {1e12, 0, 96, QSize(TNicePreview::kMaxPageSide, 1)},
      {nan, -5, 96, QSize(1, 1)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TNicePreview::PageSizeAt(c.Width, c.Height, c.Dpi), c.Expected) << c.Width << "x" << c.Height;
}

TEST(NicePreviewSize, PicturesAreKeptNoLargerThanTheirSlotAndTheLimit)
{
  const QSize huge(TNicePreview::kMaxPageSide, TNicePreview::kMaxPageSide);
  // Shrinking keeps the proportions: 4000 x 4000 in a 100 x 200 slot is bound by the width and
  // gives 100 x 100, not 100 x 200.
  const struct {
    QSize Picture, Slot, Expected;
  } cases[] = {
      {kA4At96, kA4At96, kA4At96},
      {QSize(40, 56), kA4At96, QSize(40, 56)},  // small pictures are drawn scaled up
      {QSize(4000, 4000), QSize(100, 200), QSize(100, 100)},
      {QSize(30000, 30000), huge, QSize(2000, 2000)},
  };
  for (const auto& c : cases) EXPECT_EQ(TNicePreview::KeptPictureSize(c.Picture, c.Slot), c.Expected) << c.Picture.width();
}

TEST_F(PreviewTest, PrinterPaperGivesTheSlotAtScreenResolution)
{
  View.ReadPrinterConfig(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10)));
  EXPECT_EQ(View.PageSize(), kA4At96);  // the whole sheet, margins included
  View.ReadPrinterConfig(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF()));
  EXPECT_EQ(View.PageSize(), kA4At96.transposed());
}

TEST_F(PreviewTest, OnlyVisiblePagesAreRequestedAndKeptPagesAreNotAskedAgain)
{
  Fill(500);
  Show(QSize(900, 700));
  View.ViewActualSize();
  const int step = kA4At96.height() + TNicePreview::kPageGap;
  // Page n starts at kPageGap + n * step and ends at (n + 1) * step. Scrolling to step - 100
  // therefore leaves the last 100 rows of page 0 at the top with page 1 below. Page 2 starts at
  // kPageGap + 2 * step, so with 700 rows in view, a top 700 less than that keeps it just outside.
  // The steps build on each other, so their order matters.
  const struct {
    const char* What;
    std::function<void()> Act;
    std::vector<int> Requested;
  } steps[] = {
      {"first paint", [] {}, {0}},
      {"page 0 ends inside the view", [&] { ScrollTo(step - 100); }, {1}},
      {"page 2 starts just below the view", [&] { ScrollTo(TNicePreview::kPageGap + 2 * step - 700); }, {}},
      {"its first row shows", [&] { View.Scroll(1); }, {2}},
      {"go to page 250", [&] { View.SetPageIndex(250); }, {250}},
      {"back to page 1", [&] { View.SetPageIndex(1); }, {}},
  };
  for (const auto& s : steps) {
    s.Act();
    Paint();

    EXPECT_EQ(TakeRequests(), s.Requested) << s.What;
  }
}

TEST_F(PreviewTest, ScrollingThroughManyPagesKeepsAtMost32AndAsksAgainForDropped)
{
  Fill(500);
  Show(QSize(200, 300));
  View.ViewPageWidth();
  std::set<int> requested;
  // The page index ends the loop; the 2000 is a bound that stops it should scrolling no longer
  // advance.
  for (int i = 0; i < 2000 && View.PageIndex() < 499; ++i) {
    Paint();
    EXPECT_LE(View.RenderedPageCount(), TNicePreview::kMaxKeptPages);
    // insert() reports false for a page already in the set, so a page dropped while still needed
    // on the way down would show up here.
    for (const int page : TakeRequests()) EXPECT_TRUE(requested.insert(page).second) << "asked twice: " << page;
    View.Scroll(View.LargeChange());
  }
  Paint();
  // Discards what the last scroll of the loop asked for, so the checks below see their own
  // requests alone.
  TakeRequests();
  EXPECT_EQ(View.PageIndex(), 499);
  EXPECT_EQ(View.RenderedPageCount(), TNicePreview::kMaxKeptPages);
  // If the 32 kept pages are the last ones seen, they run from 468 to 499, which covers 480 and
  // its neighbour.
  View.SetPageIndex(480);  // still kept
  Paint();
  EXPECT_EQ(TakeRequests(), std::vector<int>{});
  View.SetPageIndex(0);  // it and the page below were dropped long ago
  Paint();
  EXPECT_EQ(TakeRequests(), (std::vector<int>{0, 1}));
}

TEST_F(PreviewTest, APageWithoutPictureStaysBlankAndIsAskedAgain)
{
  Fill(1, QSize(100, 100));
  Answer = false;
  Show(QSize(300, 300));
  View.ViewActualSize();
  // Without a picture the page is asked for at each paint, and the number of paints depends on the
  // events processed. So the check accepts any number of requests above zero, as long as they are
  // all for page 0.
  const auto onlyFirstPage = [](const std::vector<int>& Asked) {
    return !Asked.empty() && std::ranges::all_of(Asked, [](int Page) { return Page == 0; });
  };
  QImage shown = Grab();
  EXPECT_EQ(shown.pixelColor(shown.width() / 2, 60), QColor(Qt::white));
  EXPECT_TRUE(onlyFirstPage(TakeRequests()));
  Paint();
  EXPECT_TRUE(onlyFirstPage(TakeRequests())) << "asked again";
  Answer = true;
  shown = Grab();
  EXPECT_EQ(shown.pixelColor(shown.width() / 2, 60), QColor(Qt::blue));  // the small picture fills the slot
  // Exactly one request: the first answer is kept, so later paints have no reason to ask.
  EXPECT_EQ(TakeRequests(), std::vector<int>{0});
  Paint();
  EXPECT_EQ(TakeRequests(), std::vector<int>{});
}

TEST_F(PreviewTest, APictureThatIsNoImageLeavesThePageBlank)
{
  Fill(2, QSize(100, 100));
  // Set directly instead of through Show(), which would install its own handler. Page 0 gets a
  // real picture and page 1 gets bytes that cannot be decoded.
  View.OnPageRequest = [](TNicePreview&, int Index, std::unique_ptr<TStream>& Page) {
    Page = std::make_unique<TMemoryStream>(Index == 0 ? PngBytes(QSize(100, 100), Qt::red) : "not a picture");
  };
  View.resize(300, 400);
  View.show();
  View.ViewActualSize();
  // At actual size the 100 pixel slots lie below each other, so row 60 falls in page 0 and row 170
  // in page 1.
  const QImage shown = Grab();
  EXPECT_EQ(shown.pixelColor(shown.width() / 2, 60), QColor(Qt::red));
  EXPECT_EQ(shown.pixelColor(shown.width() / 2, 170), QColor(Qt::white));
  EXPECT_EQ(View.RenderedPageCount(), 1);
}

TEST_F(PreviewTest, MagnificationStaysStrictlyBetweenTheLimits)
{
  Fill(3);
  Show(QSize(500, 500));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The order matters, because a value outside the limits is ignored, not clamped. 5 and 7 leave
  // the 4.99 set before them, and 0.1, -1 and NaN leave 0.11. Both limits, 0.1 and 5, are
  // themselves refused.
  const struct {
    double Asked, Kept;
  } cases[] = {{4.99, 4.99}, {5, 4.99}, {7, 4.99}, {0.11, 0.11}, {0.1, 0.11}, {-1, 0.11}, {nan, 0.11}, {2, 2}};
  View.ViewWholePage();
  // Must come before the table: once a valid value has made the zoom custom, an ignored one could
  // no longer be seen to keep the whole page view.
  View.SetMagnification(5);
  EXPECT_TRUE(View.IsWholePage()) << "an ignored magnification keeps the view";
  for (const auto& c : cases) {
    View.SetMagnification(c.Asked);
    EXPECT_EQ(View.Magnification(), c.Kept) << c.Asked;
    EXPECT_EQ(View.LastZoom(), zmCustom);
  }
}

TEST_F(PreviewTest, FittedViewsFollowTheSizeAndCustomZoomDoesNot)
{
  Fill(3);
  Show(QSize(500, 500));
  // Reads the viewport when called, so the same function gives the expected value before and after
  // a resize. A viewport 500 wide gives 480 / 794 = 0.605, one 700 wide gives 680 / 794 = 0.856.
  const auto fitWidth = [this] { return double(View.viewport()->width() - 20) / kA4At96.width(); };
  const auto fitHeight = [this] { return double(View.viewport()->height() - 20) / kA4At96.height(); };
  const struct {
    const char* What;
    std::function<void()> Choose;
    std::function<double()> Expected;
    bool Fits;  // no horizontal scrolling
  } cases[] = {
      {"whole page", [&] { View.ViewWholePage(); }, [&] { return std::min(fitWidth(), fitHeight()); }, true},
      {"page width", [&] { View.ViewPageWidth(); }, fitWidth, true},
      {"actual size", [&] { View.ViewActualSize(); }, [] { return 1.0; }, false},
      {"custom", [&] { View.SetMagnification(0.7); }, [] { return 0.7; }, true},
  };
  for (const auto& c : cases) {
    // Puts the size back, so each view is chosen at the small size and then has to cope with the
    // larger one.
    View.resize(500, 500);
    c.Choose();
    EXPECT_DOUBLE_EQ(View.Magnification(), c.Expected()) << c.What;
    View.resize(700, 900);
    EXPECT_DOUBLE_EQ(View.Magnification(), c.Expected()) << c.What << " after a resize";
    // Checked at a width of 700: a page at 0.7 is 794 * 0.7 = 556 pixels wide and fits, at actual
    // size its 794 pixels do not.
    EXPECT_EQ(View.horizontalScrollBar()->maximum() == 0, c.Fits) << c.What;
  }
}

TEST_F(PreviewTest, PageIndexFollowsSettingAndScrollingAndRaisesChange)
{
  Fill(5);
  Show(QSize(500, 600));
  View.ViewWholePage();
  int changes = 0;
  // Attached after the view is set up, so the changes raised by filling and zooming are not
  // counted.
  View.OnChange = [&changes](TNicePreview&) { ++changes; };
  // Each step starts where the one before left the view. An index out of range is ignored, so the
  // page stays 4 and no change is raised, whereas a scroll far past the top stops at page 0.
  const struct {
    const char* What;
    std::function<void()> Act;
    int Index;
    bool Changed;
  } steps[] = {
      {"last page, though it cannot scroll to the top", [&] { View.SetPageIndex(4); }, 4, true},
      {"past the end", [&] { View.SetPageIndex(5); }, 4, false},
      {"before the start", [&] { View.SetPageIndex(-1); }, 4, false},
      {"second page", [&] { View.SetPageIndex(1); }, 1, true},
      {"scroll a little", [&] { View.Scroll(10); }, 1, false},
      {"scroll a page", [&] { View.Scroll(View.LargeChange()); }, 2, true},
      {"scroll back to the top", [&] { View.Scroll(-100000); }, 0, true},
  };
  for (const auto& s : steps) {
    changes = 0;
    s.Act();
    EXPECT_EQ(View.PageIndex(), s.Index) << s.What;
    EXPECT_EQ(changes > 0, s.Changed) << s.What;
  }
}

TEST_F(PreviewTest, AnUpdateRaisesOneChangeAtItsEndAndClearGoesBackToTheStart)
{
  Fill(5);
  Show(QSize(400, 400));
  View.SetPageIndex(4);
  int changes = 0;
  View.OnChange = [&changes](TNicePreview&) { ++changes; };
  // The refill clears the pages, sets the slot size and adds two pages, yet one change is
  // expected, since all of it happens inside one update.
  Fill(2);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(View.PageIndex(), 0);
  EXPECT_EQ(View.PageCount(), 2);
  View.SetPageIndex(1);
  View.Clear();
  EXPECT_EQ(View.PageIndex(), 0);
  EXPECT_EQ(View.PageCount(), 0);
  Paint();  // nothing to ask for
  EXPECT_EQ(TakeRequests(), std::vector<int>{});
}

TEST_F(PreviewTest, ADoubleClickIsReported)
{
  Fill(1);
  Show(QSize(300, 300));
  int clicks = 0;
  View.OnDblClick = [&clicks](TNicePreview&) { ++clicks; };
  const QPoint at(100, 100);
  QMouseEvent click(QEvent::MouseButtonDblClick, at, View.viewport()->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  // Sent to the viewport, which is where a scroll area receives its mouse events. sendEvent()
  // delivers before it returns and does not take ownership, so the event can live on the stack.
  QApplication::sendEvent(View.viewport(), &click);
  EXPECT_EQ(clicks, 1);
}

// A million of the largest slots at nearly the largest magnification: the
// positions of the last pages still come out right.
TEST_F(PreviewTest, TheLastOfAMillionHugePagesIsReachedAndRequested)
{
  // The size test shows that a side of 1684 is allowed. Even with that, a million pages at 4.9 are
  // about 8.25e9 pixels tall, more than the int of a QScrollBar can hold.
  const int pages = 1'000'000;
  Fill(pages, QSize(TNicePreview::kMaxPageSide, TNicePreview::kMaxPageSide));
  Show(QSize(400, 400));
  View.SetMagnification(4.9);
  View.SetPageIndex(pages - 1);
  Paint();
  EXPECT_EQ(TakeRequests(), std::vector<int>{pages - 1});
  // One such page is thousands of pixels tall and the window 400, so a large step from its top
  // stays within it and needs no new picture.
  View.Scroll(View.LargeChange());
  Paint();
  EXPECT_EQ(View.PageIndex(), pages - 1);  // still inside the last page
  EXPECT_EQ(TakeRequests(), std::vector<int>{});
  View.SetPageIndex(pages / 2);
  Paint();
  EXPECT_EQ(TakeRequests(), std::vector<int>{pages / 2});
}

}  // namespace
}  // namespace qvx
