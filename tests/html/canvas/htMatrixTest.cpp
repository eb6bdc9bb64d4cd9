#include "html/canvas/htMatrix.h"

#include <gtest/gtest.h>

namespace html {
namespace {

TEST(HtMatrix, RotationByNinetyDegreesMapsRectangle)
{
  THtMatrixData m;
  m.CreateRotation(90);
  const TRectF r = m.TransformRect({0, 0, 10, 20});
  EXPECT_NEAR(r.Left, -20, 1e-4);
  EXPECT_NEAR(r.Top, 0, 1e-4);
  EXPECT_NEAR(r.Right, 0, 1e-4);
  EXPECT_NEAR(r.Bottom, 10, 1e-4);
}

}  // namespace
}  // namespace html
