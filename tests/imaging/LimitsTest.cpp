#include <gtest/gtest.h>

#include "imaging/ieLimits.h"

namespace imaging {
namespace {

TEST(ImagingLimits, DecodeAndCanvasLimitsTakeTheirEdgeAndRefuseOneMore)
{
  const struct {
    std::uint64_t Width, Height;
    bool Decode, Canvas;
  } cases[] = {
      {16384, 8192, true, true},       {16385, 8192, false, true},      {16384, 16384, false, true},
      {16385, 16384, false, false},    {70000, 70000, false, false},    {0, 5, false, false},
      {5, 0, false, false},            {kMaxCanvasPixels, 1, false, true},
      {std::uint64_t{1} << 40, std::uint64_t{1} << 40, false, false},  // the product wraps past 64 bits
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FitsDecodeLimit(c.Width, c.Height), c.Decode) << c.Width << " x " << c.Height;
    EXPECT_EQ(FitsCanvasLimit(c.Width, c.Height), c.Canvas) << c.Width << " x " << c.Height;
  }
}

}  // namespace
}  // namespace imaging
