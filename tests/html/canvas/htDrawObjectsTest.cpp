#include "html/canvas/htDrawObjects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Common/xUnicode.h"

namespace html {
namespace {

TEST(HtBrush, GradientColourBetweenBlackAndWhiteRoundsHalfToEven)
{
  THtBrush brush(0);
  brush.CreateGradient({0, 0, 100, 0}, 90, {0, 0, 100, 10});
  brush.SetGradientColors({0, 1}, {0xFF000000, 0xFFFFFFFF});
  EXPECT_EQ(brush.CalcGradientColor(50, 5), 0xFF808080u);  // 127.5 -> 128
  EXPECT_EQ(brush.CalcGradientColor(0, 5), 0xFF000000u);
  EXPECT_EQ(brush.CalcGradientColor(100, 5), 0xFFFFFFFFu);
}

TEST(HtBrush, GradientColourOnAStopIsThatStop)
{
  THtBrush brush(0);
  brush.CreateGradient({}, 90, {0, 0, 100, 10});
  brush.SetGradientColors({0, 0.5f, 1}, {0xFF000000, 0xFF0000FF, 0xFFFFFFFF});
  EXPECT_EQ(brush.CalcGradientColor(50, 0), 0xFF0000FFu);
  EXPECT_EQ(brush.CalcGradientColor(25, 0), 0xFF000080u);  // 127.5 -> 128
}

TEST(HtBrush, StopsAreCompletedToSpanZeroToOne)
{
  THtBrush brush(0);
  brush.SetGradientColors({0.2f, 0.8f}, {0xA, 0xB});
  EXPECT_EQ(brush.GradientPositions, (TSingleArray{0, 0.2f, 0.8f, 1}));
  EXPECT_EQ(brush.GradientColors, (TCardinalArray{0xA, 0xA, 0xB, 0xB}));
}

TEST(HtBrush, AnglesAreKeptPositiveAndClonesKeepTheGradient)
{
  THtBrush brush(0);
  brush.CreateGradient({1, 2, 3, 4}, -90, {0, 0, 10, 10});
  EXPECT_EQ(brush.Angle, 270);
  brush.SetGradientColors({0, 1}, {1, 2});
  const auto clone = brush.Clone();
  EXPECT_EQ(clone->Kind, hbGradient);
  EXPECT_EQ(clone->Angle, 270);
  EXPECT_EQ(clone->GradientRect, (TRectF{1, 2, 3, 4}));
  EXPECT_EQ(clone->GradientColors, brush.GradientColors);
}

TEST(HtBrush, AnglesOfAnySizeAreNormalisedInOneStep)
{
  // Angles past 2^33 used to be stepped by 360 that no longer changed them.
  const struct {
    float Angle, Normalised;
  } cases[] = {{-90, 270}, {400, 40}, {720, 0}, {360, 0}, {-1e-8f, 0}, {-6e9f, std::fmod(-6e9f, 360.0f) + 360},
               {1e10f, std::fmod(1e10f, 360.0f)}, {-3e38f, std::fmod(-3e38f, 360.0f) + 360},
               {std::numeric_limits<float>::infinity(), 0}, {std::numeric_limits<float>::quiet_NaN(), 0}};
  for (const auto& c : cases) {
    THtBrush brush(0);
    brush.CreateGradient({}, c.Angle, {0, 0, 100, 100});
    EXPECT_EQ(brush.Angle, c.Normalised) << c.Angle;
    EXPECT_GE(brush.Angle, 0) << c.Angle;
    EXPECT_LT(brush.Angle, 360) << c.Angle;
  }
}

TEST(HtBrush, GradientLineOfAHugeAngleIsThatOfTheAngleNormalised)
{
  // A recorded page may store any angle: it reaches the brush unnormalised.
  for (const float angle : {1e10f, -6e9f, 3e38f}) {
    THtBrush huge(0);
    huge.CreateGradient({}, 0, {0, 0, 100, 50});
    huge.Angle = angle;
    THtBrush plain(0);
    plain.CreateGradient({}, NormalizedAngle(angle), {0, 0, 100, 50});
    const TRectF a = huge.CalcGradientRect();
    const TRectF b = plain.CalcGradientRect();
    EXPECT_NEAR(a.Left, b.Left, 1e-3) << angle;
    EXPECT_NEAR(a.Top, b.Top, 1e-3) << angle;
    EXPECT_NEAR(a.Right, b.Right, 1e-3) << angle;
    EXPECT_NEAR(a.Bottom, b.Bottom, 1e-3) << angle;
    huge.SetGradientColors({0, 1}, {0xFF000000, 0xFFFFFFFF});
    plain.SetGradientColors({0, 1}, {0xFF000000, 0xFFFFFFFF});
    EXPECT_EQ(huge.CalcGradientColor(30, 20), plain.CalcGradientColor(30, 20)) << angle;
  }
}

TEST(HtBrush, GradientLineReachesTheCorners)
{
  THtBrush brush(0);
  brush.CreateGradient({}, 0, {0, 0, 100, 100});
  const TRectF line = brush.CalcGradientRect();
  // Angle 0 runs from bottom to top through the centre.
  EXPECT_NEAR(line.Left, 50, 1e-3);
  EXPECT_NEAR(line.Top, 100, 1e-3);
  EXPECT_NEAR(line.Right, 50, 1e-3);
  EXPECT_NEAR(line.Bottom, 0, 1e-3);
}

TEST(HtPen, DashesAreStoredRelativeToTheWidthOnce)
{
  THtPen pen(0xFF000000, 2);
  const std::vector<float> dashes{6, 2};
  pen.SetDashes(dashes);
  EXPECT_EQ(pen.Dashes, (TSingleArray{3, 1}));
  EXPECT_EQ(dashes, (std::vector<float>{6, 2}));  // the caller's array is untouched
  // Clone, clone again and set the same document lengths again: no growth.
  const auto clone = pen.Clone();
  const auto cloneOfClone = clone->Clone();
  EXPECT_EQ(cloneOfClone->Dashes, (TSingleArray{3, 1}));
  pen.SetDashes(dashes);
  EXPECT_EQ(pen.Dashes, (TSingleArray{3, 1}));

  THtPen empty(0, 2);
  empty.Assign(pen);
  EXPECT_EQ(empty.Dashes, (TSingleArray{3, 1}));
  pen.SetDashes({});
  EXPECT_TRUE(pen.Dashes.empty());
}

TEST(HtFont, SizeAndWidthCache)
{
  THtFont font(u"Arial", 16, {hfsItalic}, u"Arial");
  EXPECT_EQ(font.Size(), 12);
  EXPECT_TRUE(font.Style().Has(hfsItalic));
  font.AddWidth(u"Hello world", 7, 5, 40);
  float w = -1;
  EXPECT_TRUE(font.GetWidth(u"world", 1, 5, w));
  EXPECT_EQ(w, 40);
  EXPECT_FALSE(font.GetWidth(u"World", 1, 5, w));
  EXPECT_FALSE(font.GetWidth(u"worlds", 1, 6, w));
}

// The cache stays bounded however many words a text brings, and a change of
// weight or slant (another face) forgets the widths of the old one.
TEST(HtFont, WidthCacheIsBoundedAndForgetsAnotherFace)
{
  THtFont font(u"Arial", 16, {}, u"Arial");
  float w = -1;
  const String longRun(THtFont::kMaxCachedRun + 1, u'x');
  font.AddWidth(longRun, 9);
  EXPECT_FALSE(font.GetWidth(longRun, 1, static_cast<int>(longRun.size()), w));
  font.AddWidth(u"first", 5);
  for (std::size_t i = 1; i < THtFont::kMaxCachedWidths; ++i) font.AddWidth(u"w" + qvx::IntToStr(static_cast<int>(i)), 1);
  EXPECT_TRUE(font.GetWidth(u"first", 1, 5, w));
  font.AddWidth(u"one more", 2);  // the cache is full: it starts over
  EXPECT_FALSE(font.GetWidth(u"first", 1, 5, w));
  EXPECT_TRUE(font.GetWidth(u"one more", 1, 8, w));
  font.SetStyle({hfsUnderline});
  EXPECT_TRUE(font.GetWidth(u"one more", 1, 8, w));
  font.SetStyle({hfsBold});
  EXPECT_FALSE(font.GetWidth(u"one more", 1, 8, w));
}

TEST(HtImage, TypeIsSniffedFromTheFirstBytes)
{
  const struct {
    TBytes Bytes;
    THtImageType Type;
  } cases[] = {
      {{0xFF, 0xD8, 0xFF, 0xE0, 0, 0}, itJPEG},
      {{0x89, 'P', 'N', 'G', 0x0D, 0x0A}, itPNG},
      {{'G', 'I', 'F', '8', '9', 'a'}, itGIF},
      {{'B', 'M', 0, 0, 0, 0}, itBMP},
      {{'B', 'M', 0, 0, 0}, itUnknown},  // five bytes are not enough
      {{'<', 'S', 'v', 'G', ' ', 'x'}, itSVG},
      {{'<', '?', 'x', 'm', 'l', ' '}, itSVG},
      {{0, 0, 1, 0, 1, 0}, itICO},
      {{'I', 'I', 42, 0, 8, 0}, itTIFF},
      {{'x', 'y', 'z', 'z', 'y', 'x'}, itUnknown},
  };
  for (const auto& c : cases) EXPECT_EQ(THtImage::SniffImageType(c.Bytes), c.Type) << c.Bytes.size();

  THtImage image(TBytes{0xFF, 0xD8, 0, 0, 0, 0});
  image.LoadFromBytes({'x', 'y', 'z', 'z', 'y', 'x'});
  EXPECT_EQ(image.ImageType, itJPEG);  // no match keeps the earlier type
  THtImage fromText(u"GIF89a");
  EXPECT_EQ(fromText.ImageType, itGIF);
}

TEST(HtImage, CopyKeepsEveryField)
{
  THtImage image(TBytes{'G', 'I', 'F', '8', '9', 'a'});
  image.Width = 3;
  image.Height = 4;
  image.Animated = true;
  image.AnimationTime = 70;
  image.LoadState = ilsLoaded;
  image.Url = u"cid:logo";
  const auto same = [&image](const THtImage& copy) {
    return copy.GetBytes() == image.GetBytes() && copy.ImageType == image.ImageType && copy.Width == image.Width &&
           copy.Height == image.Height && copy.Animated == image.Animated &&
           copy.AnimationTime == image.AnimationTime && copy.LoadState == image.LoadState && copy.Url == image.Url;
  };
  const THtImage constructed(image);
  EXPECT_TRUE(same(constructed));
  THtImage assigned;
  assigned = image;
  EXPECT_TRUE(same(assigned));
}

}  // namespace
}  // namespace html
