/*
 * Checks the arithmetic of the 2D matrix classes: mapping points and rectangles, combining,
 * inverting, classifying by flag and writing as text. The six entries are two pairs for the axes
 * and then the offset, so x' = a11 x + a21 y + dx and y' = a12 x + a22 y + dy. The order of
 * operations differs between methods: Multiply applies its argument before the matrix, while Scale
 * and Rotate act after what is already there.
 */
#include "html/canvas/htMatrix.h"

#include <gtest/gtest.h>

namespace html {
namespace {

// Compares with a tolerance because sines and cosines in single precision do not give exact zeros
// and ones.
void ExpectRect(const TRectF& r, float left, float top, float right, float bottom)
{
  EXPECT_NEAR(r.Left, left, 1e-4);
  EXPECT_NEAR(r.Top, top, 1e-4);
  EXPECT_NEAR(r.Right, right, 1e-4);
  EXPECT_NEAR(r.Bottom, bottom, 1e-4);
}

TEST(HtMatrix, RotationByNinetyDegreesMapsRectangleToItsBounds)
{
  THtMatrixData m;
  m.CreateRotation(90);
  EXPECT_EQ(m.Flags, mfRotation);
  ExpectRect(m.TransformRect({0, 0, 10, 20}), -20, 0, 0, 10);
}

TEST(HtMatrix, MultiplyAppliesTheArgumentFirst)
{
  // Self = translate(10, 0); M = scale(2): a point is scaled, then moved.
  THtMatrixData self;
  self.Translate(10, 0);
  THtMatrixData scale;
  scale.Init(2, 0, 0, 2, 0, 0);
  self.Multiply(scale);
  const TPointF p = self.TransformPoint(TPointF{1, 1});
  EXPECT_FLOAT_EQ(p.X, 12);
  EXPECT_FLOAT_EQ(p.Y, 2);
  EXPECT_EQ(self.Flags, mfScale);

  THtMatrixData rotated;
  rotated.Translate(5, 5);
  THtMatrixData rotation;
  rotation.CreateRotation(90);
  rotated.Multiply(rotation);
  // The rotation takes (1,0) to (0,1), and the translation then moves it to (5,6). The reverse
  // order would give (-5,6).
  const TPointF q = rotated.TransformPoint(TPointF{1, 0});
  EXPECT_NEAR(q.X, 5, 1e-5);
  EXPECT_NEAR(q.Y, 6, 1e-5);
}

TEST(HtMatrix, FlagsFollowTheEntries)
{
  struct Case {
    std::array<float, 6> Data;
    THtMatrixFlag Flag;
  };
  // An offset of 0.00001 still counts as no translation. A mirrored axis has its own flag, and a
  // single off-diagonal entry is enough for mfRotation.
  const Case cases[] = {
      {{1, 0, 0, 1, 0, 0}, mfIdentity},        {{1, 0, 0, 1, 0.00001f, 0}, mfIdentity},
      {{1, 0, 0, 1, 3, 0}, mfTranslation},     {{2, 0, 0, 1, 0, 0}, mfScale},
      {{-1, 0, 0, 1, 0, 0}, mfNegativeScale},  {{1, 0.5f, 0, 1, 0, 0}, mfRotation},
  };
  for (const Case& c : cases) {
    THtMatrixData m;
    m.Init(c.Data[0], c.Data[1], c.Data[2], c.Data[3], c.Data[4], c.Data[5]);
    EXPECT_EQ(m.Flags, c.Flag) << c.Data[0] << " " << c.Data[1] << " " << c.Data[4];
  }
}

TEST(HtMatrix, InverseUndoesTheMatrix)
{
  THtMatrixData m;
  m.Init(2, 1, -1, 3, 4, 5);
  THtMatrixData inverse = m;
  ASSERT_TRUE(inverse.Inverse());
  // The determinant is 2 * 3 + 1 * 1 = 7. Point (7,-3) maps to (21,3), and the inverse has to
  // bring it back.
  const TPointF p = inverse.TransformPoint(m.TransformPoint(TPointF{7, -3}));
  EXPECT_NEAR(p.X, 7, 1e-4);
  EXPECT_NEAR(p.Y, -3, 1e-4);
}

TEST(HtMatrix, NearSingularMatrixReportsFailureAndStaysUnchanged)
{
  // Determinant 0.00005: below the threshold, so there is no usable inverse.
  THtMatrixData m;
  m.Init(0.005f, 0, 0, 0.01f, 3, 4);
  const THtMatrixData before = m;
  EXPECT_FALSE(m.Inverse());
  EXPECT_EQ(m.Data, before.Data);
  EXPECT_EQ(m.Flags, before.Flags);
}

TEST(HtMatrix, TextForms)
{
  THtMatrixData translation;
  translation.Translate(3, 4);
  EXPECT_EQ(translation.AsString(true), u"translate(3px,4px)");
  EXPECT_EQ(translation.AsString(false), u"translate(3,4)");

  THtMatrixData scale;
  scale.Scale(2, 2);
  EXPECT_EQ(scale.AsString(true), u" scale(2,2)");
  scale.Translate(1, 0);
  EXPECT_EQ(scale.AsString(true), u"matrix(2,0,0,2,1,0)");

  THtMatrixData identity;
  EXPECT_EQ(identity.AsString(true), u"");

  // The custom matrix writes offset and scale as separate parts and drops the zero before the
  // decimal point. Its scale and rotation form leaves the offset out.
  THtCustomMatrix custom(0.5f, 0, 0, 0.25f, 1.5f, 0);
  EXPECT_EQ(custom.AsString(true), u" translate(1.5px,0px) scale(.5,.25)");
  EXPECT_EQ(custom.AsStringScaleRotate(), u" scale(.5,.25)");
  THtCustomMatrix rotation = THtCustomMatrix::CreateRotation(90);
  EXPECT_EQ(rotation.AsStringScaleRotate(), u"matrix(0,1,-1,0,0,0)");
}

TEST(HtMatrix, ScaleScalesTheTranslationAndRotateActsLast)
{
  THtMatrixData m;
  m.Translate(10, 20);
  m.Scale(2, 3);
  // Scaling turns the offset (10,20) into (20,60), so (1,1) becomes 2 + 20 and 3 + 60.
  const TPointF p = m.TransformPoint(TPointF{1, 1});
  EXPECT_FLOAT_EQ(p.X, 22);
  EXPECT_FLOAT_EQ(p.Y, 63);

  THtMatrixData r;
  r.Translate(1, 0);
  r.Rotate(90);
  const TPointF q = r.TransformPoint(TPointF{0, 0});
  EXPECT_NEAR(q.X, 0, 1e-5);
  EXPECT_NEAR(q.Y, 1, 1e-5);
}

}  // namespace
}  // namespace html
