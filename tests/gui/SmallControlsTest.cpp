/*
 * Checks a busy spinner and a list of SVG images through their visible results. The spinner's
 * fades are advanced by calling Tick, so no real time passes, and its colours and bar sizes are
 * read back. The image list gets a registered resource and a screen DPI handler that is needed
 * just while the list is built.
 */
#include <QPainter>
#include <gtest/gtest.h>

#include "Common/xResources.h"
#include "Converter/Core/dmProject.h"
#include "gui/InfiniteProgress.h"
#include "gui/SVGImages.h"

namespace qvx::gui {
namespace {

TEST(InfiniteProgressTest, BarsAreSizedFromTheSmallerSide)
{
  // In these cases the bar is a tenth of the smaller side wide, cut to whole pixels and at least
  // 2, and one and a half times as long. A side of 67 gives 6 and 9; a side of 9 would give 0 and
  // is held at 2 and 3.
  const struct {
    int Width, Height, BarWidth, BarLength;
  } cases[] = {{67, 67, 6, 9}, {67, 200, 6, 9}, {100, 100, 10, 15}, {9, 9, 2, 3}, {0, 0, 2, 3}};
  for (const auto& c : cases) {
    TxInfiniteProgress spinner;
    spinner.resize(c.Width, c.Height);
    spinner.show();
    EXPECT_EQ(spinner.SegSize(), QSize(c.BarWidth, c.BarLength)) << c.Width << "x" << c.Height;
  }
}

TEST(InfiniteProgressTest, BarsFadeOneAfterAnotherThenBackInReverse)
{
  TxInfiniteProgress spinner;
  EXPECT_EQ(spinner.Interval(), 64);
  const QRgb idle = spinner.Colors().GetByIndex(0);
  const QRgb active = spinner.Colors().GetByIndex(2);
  spinner.Colors().SetByIndex(1, qRgb(255, 255, 255));  // start apart from idle, so the fades can be told apart
  spinner.SetActive(true);
  EXPECT_TRUE(spinner.Active());
  EXPECT_EQ(spinner.SegmentColor(5), qRgb(255, 255, 255));

  // A bar needs kStepsPerFade + 1 ticks: the last one completes the colour and moves on to the
  // next bar.
  for (int i = 0; i < TxInfiniteProgress::kStepsPerFade; ++i) spinner.Tick();
  EXPECT_EQ(spinner.CurrentSegment(), 0);
  EXPECT_NE(spinner.SegmentColor(0), active) << "the fade is not complete yet";
  spinner.Tick();
  EXPECT_EQ(spinner.SegmentColor(0), active);
  EXPECT_EQ(spinner.CurrentSegment(), 1);

  // Bar 0 is done, so the eleven others of the twelve take the same number of ticks each.
  for (int i = 0; i < 11 * (TxInfiniteProgress::kStepsPerFade + 1); ++i) spinner.Tick();
  EXPECT_EQ(spinner.CurrentSegment(), 0) << "after the last bar the first is current again";
  EXPECT_EQ(spinner.SegmentColor(11), active);
  for (int i = 0; i <= TxInfiniteProgress::kStepsPerFade; ++i) spinner.Tick();
  EXPECT_EQ(spinner.SegmentColor(0), idle) << "the way back fades to idle";
  EXPECT_EQ(spinner.SegmentColor(1), active);

  spinner.SetActive(false);
  EXPECT_FALSE(spinner.Active());
  EXPECT_EQ(spinner.SegmentColor(1), idle);
}

TEST(InfiniteProgressTest, BackgroundEventPaintsInPlaceOfTheFill)
{
  TxInfiniteProgress spinner;
  spinner.resize(67, 67);
  int painted = 0;
  spinner.SetOnDrawBackground([&](QPainter&, const QRect& Rect) {
    ++painted;
    EXPECT_EQ(Rect, QRect(0, 0, 67, 67));
  });
  spinner.grab();
  EXPECT_EQ(painted, 1);
}

constexpr std::string_view kSquare =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="10" height="10" fill="#ff0000"/></svg>)";

TEST(SVGImagesTest, NamesFindResourcesAndMissingOnesGiveMinusOne)
{
  RegisterResource(u"TESTICON_OPEN_SVG", kSquare);
  // At 144 DPI a size of 16 grows by 144 / 96 to 24. The size stays so after the handler is taken
  // away.
  SetScreenDPIHandler([] { return 144; });
  TSVGImages images(16, u"TESTICON_", u"_SVG");
  SetScreenDPIHandler(nullptr);
  EXPECT_EQ(images.ImageSize(), 24);
  EXPECT_EQ(images.ImageIndex(u"missing"), -1);
  // The missing name before it added no entry, so the first image found gets index 0.
  EXPECT_EQ(images.ImageIndex(u"open"), 0);
  EXPECT_EQ(images.ImageIndex(u"Open"), 1) << "every call appends";
  EXPECT_EQ(images.Count(), 2);
  const QImage image = images.Pixmap(1).toImage();
  EXPECT_EQ(image.size(), QSize(24, 24));
  EXPECT_EQ(image.pixelColor(12, 12), QColor(255, 0, 0));
}

}  // namespace
}  // namespace qvx::gui
