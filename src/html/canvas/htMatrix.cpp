/*
 * Keeps a 2D affine transform as six numbers plus a flag naming its kind, and applies it to points
 * and rectangles or writes it as CSS transform text. Points are row vectors: x' = x*a11 + y*a21 +
 * a31 and y' = x*a12 + y*a22 + a32. Multiply puts its argument before the present transform, while
 * Translate, Scale and Rotate act after it. The flag selects shortened formulas that ignore some
 * cells, so a change to the cells must leave it in step.
 */
#include "html/canvas/htMatrix.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "html/base/htNumUtils.h"

namespace html {

namespace {

bool NearZero(float v)
{
  return std::fabs(v) <= 1e-4f;
}
bool NearOne(float v)
{
  return std::fabs(v - 1) <= 1e-4f;
}
String Num(float v)
{
  return FloatToStrDecimals(v, 4);
}
float Radians(float degrees)
{
  return degrees * std::numbers::pi_v<float> / 180;
}

}  // namespace

void THtMatrixData::Init(float m11, float m12, float m21, float m22, float dx, float dy)
{
  Data = {m11, m12, m21, m22, dx, dy};
  UpdateFlags();
}

void THtMatrixData::Reset()
{
  Data = {1, 0, 0, 1, 0, 0};
  Flags = mfIdentity;
}

// Replaces the whole matrix, translation included. With angle 90 the point (1,0) goes to (0,1).
void THtMatrixData::CreateRotation(float angle)
{
  const float c = std::cos(Radians(angle));
  const float s = std::sin(Radians(angle));
  Init(c, s, -s, c, 0, 0);
}

// The result applies M first and then the old transform. With Self a scale of 2 and M a shift of
// 10, a31 becomes 20: the point 1 goes to 11 and then 22, the same as 1*2 + 20.
void THtMatrixData::Multiply(const THtMatrixData& m)
{
  if (m.Flags == mfIdentity) return;
  if (m.Flags == mfRotation) {
    const auto old = Data;
    a11() = m.a11() * old[0] + m.a12() * old[2];
    a12() = m.a11() * old[1] + m.a12() * old[3];
    a21() = m.a21() * old[0] + m.a22() * old[2];
    a22() = m.a21() * old[1] + m.a22() * old[3];
    a31() = m.a31() * old[0] + m.a32() * old[2] + old[4];
    a32() = m.a31() * old[1] + m.a32() * old[3] + old[5];
    UpdateFlags();
    return;
  }
  // Translation, scale and mirror: M's translation moves Self's origin first.
  a31() += m.a31() * a11() + m.a32() * a21();
  a32() += m.a31() * a12() + m.a32() * a22();
  if (m.Flags == mfTranslation) {
    if (Flags == mfIdentity) Flags = mfTranslation;
    return;
  }
  // The translation above needed the unscaled cells, so they change only now.
  a11() *= m.a11();
  a12() *= m.a11();
  a21() *= m.a22();
  a22() *= m.a22();
  if (Flags == mfScale || Flags == mfRotation || Flags == mfNegativeScale)
    UpdateFlags();
  else
    Flags = (a11() < -1e-8f || a22() < -1e-8f) ? mfNegativeScale : mfScale;
}

// Gives the inverse times the determinant and leaves Flags stale, which Inverse puts right after
// the division.
void THtMatrixData::Adjoint()
{
  const auto o = Data;
  Data = {o[3], -o[1], -o[2], o[0], o[2] * o[5] - o[4] * o[3], o[4] * o[1] - o[5] * o[0]};
}

bool THtMatrixData::Inverse()
{
  // The determinant must be read before Adjoint overwrites the cells. Below 1e-4 the matrix stays
  // as it was: a uniform scale of 0.005 has 0.000025 and is refused.
  const float det = Determinant();
  if (std::fabs(det) < 1e-4f) return false;
  Adjoint();
  for (float& v : Data) v /= det;
  UpdateFlags();
  return true;
}

void THtMatrixData::Translate(float dx, float dy)
{
  a31() += dx;
  a32() += dy;
  if (Flags == mfIdentity && (!NearZero(dx) || !NearZero(dy))) Flags = mfTranslation;
}

// Scales the output, so the translation grows too: a shift of 10 followed by Scale(2, 2) is a
// shift of 20.
void THtMatrixData::Scale(float scaleX, float scaleY)
{
  a11() *= scaleX;
  a21() *= scaleX;
  a31() *= scaleX;
  a12() *= scaleY;
  a22() *= scaleY;
  a32() *= scaleY;
  UpdateFlags();
}

void THtMatrixData::Rotate(float angle)
{
  const float c = std::cos(Radians(angle));
  const float s = std::sin(Radians(angle));
  const auto o = Data;
  Data = {o[0] * c - o[1] * s, o[0] * s + o[1] * c, o[2] * c - o[3] * s,
          o[2] * s + o[3] * c, o[4] * c - o[5] * s, o[4] * s + o[5] * c};
  UpdateFlags();
}

TPointF THtMatrixData::TransformPoint(TPointF p) const
{
  switch (Flags) {
    case mfIdentity: return p;
    case mfTranslation: return {p.X + a31(), p.Y + a32()};
    case mfScale:
    case mfNegativeScale: return {p.X * a11() + a31(), p.Y * a22() + a32()};
    case mfRotation: break;
  }
  return {p.X * a11() + p.Y * a21() + a31(), p.X * a12() + p.Y * a22() + a32()};
}

TPoint THtMatrixData::TransformPoint(TPoint p) const
{
  const TPointF r = TransformPoint(TPointF{static_cast<float>(p.X), static_cast<float>(p.Y)});
  return {static_cast<int>(std::nearbyint(r.X)), static_cast<int>(std::nearbyint(r.Y))};
}

TRectF THtMatrixData::TransformRect(const TRectF& r) const
{
  switch (Flags) {
    case mfIdentity: return r;
    case mfTranslation: return {r.Left + a31(), r.Top + a32(), r.Right + a31(), r.Bottom + a32()};
    case mfScale:
      return {r.Left * a11() + a31(), r.Top * a22() + a32(), r.Right * a11() + a31(), r.Bottom * a22() + a32()};
    default: break;
  }
  // A mirror swaps edges, so mfNegativeScale comes here to be sorted: with a11 = -1, Left 10 and
  // Right 20 become -10 and -20, stored as -20 to -10.
  const TPointF p1 = TransformPoint(TPointF{r.Left, r.Top});
  const TPointF p2 = TransformPoint(TPointF{r.Right, r.Bottom});
  TRectF res{std::min(p1.X, p2.X), std::min(p1.Y, p2.Y), std::max(p1.X, p2.X), std::max(p1.Y, p2.Y)};
  // Turned by 45 degrees, a unit square has its corners (0,0) and (1,1) both at x = 0; only the
  // other two, at about -0.71 and 0.71, give its width.
  if (!NearZero(a12()) || !NearZero(a21())) {
    for (const TPointF corner : {TPointF{r.Left, r.Bottom}, TPointF{r.Right, r.Top}}) {
      const TPointF p = TransformPoint(corner);
      res = {std::min(res.Left, p.X), std::min(res.Top, p.Y), std::max(res.Right, p.X), std::max(res.Bottom, p.Y)};
    }
  }
  return res;
}

// An absolute sum, not a length: about 1.41 for a plain turn by 45 degrees, where ScaleFactor
// gives 1.
float THtMatrixData::XScale() const
{
  return std::fabs(a11()) + std::fabs(a12());
}

float THtMatrixData::YScale() const
{
  return std::fabs(a21()) + std::fabs(a22());
}

float THtMatrixData::ScaleFactor() const
{
  return std::sqrt(a11() * a11() + a12() * a12());
}

bool THtMatrixData::SameScaleRotate(const THtMatrixData& m) const
{
  for (int i = 0; i < 4; ++i)
    if (std::fabs(Data[i] - m.Data[i]) > 1e-6f) return false;
  return true;
}

// mfRotation stands for any matrix with an off-diagonal cell over 1e-6, skews included. Values
// within 1e-4 of the identity count as one, and TransformPoint then returns its input unchanged.
void THtMatrixData::UpdateFlags()
{
  if (std::fabs(a12()) <= 1e-6f && std::fabs(a21()) <= 1e-6f) {
    if (a11() < -1e-7f || a22() < -1e-7f)
      Flags = mfNegativeScale;
    else if (NearOne(a11()) && NearOne(a22()))
      Flags = NearZero(a31()) && NearZero(a32()) ? mfIdentity : mfTranslation;
    else
      Flags = mfScale;
  } else {
    Flags = mfRotation;
  }
}

namespace {

String MatrixText(const std::array<float, 6>& d, bool withTranslation)
{
  return u"matrix(" + Num(d[0]) + u"," + Num(d[1]) + u"," + Num(d[2]) + u"," + Num(d[3]) + u"," +
         (withTranslation ? Num(d[4]) + u"," + Num(d[5]) : String(u"0,0")) + u")";
}

String TranslateText(float x, float y, bool usePX)
{
  const String unit = usePX ? u"px" : u"";
  return u"translate(" + Num(x) + unit + u"," + Num(y) + unit + u")";
}

String ScaleText(float x, float y)
{
  return u" scale(" + Num(x) + u"," + Num(y) + u")";
}

bool IsScale(THtMatrixFlag f)
{
  return f == mfScale || f == mfNegativeScale;
}

}  // namespace

String THtMatrixData::AsString(bool usePX) const
{
  if (Flags == mfIdentity) return {};
  if (Flags == mfRotation || (IsScale(Flags) && (a31() != 0 || a32() != 0))) return MatrixText(Data, true);
  // A scale that gets here has a translation of exactly zero, so the text is a translate or a
  // scale, not both.
  String res;
  if (!NearZero(a31()) || !NearZero(a32())) res = TranslateText(a31(), a32(), usePX);
  if (IsScale(Flags)) res += ScaleText(a11(), a22());
  return res;
}

String THtMatrixData::AsStringScaleRotate() const
{
  if (Flags == mfRotation) return MatrixText(Data, false);
  if (!NearOne(a11()) || !NearOne(a22())) return ScaleText(a11(), a22());
  return {};
}

THtCustomMatrix::THtCustomMatrix(float m11, float m12, float m21, float m22, float dx, float dy)
{
  Matrix.Init(m11, m12, m21, m22, dx, dy);
}

THtCustomMatrix THtCustomMatrix::CreateScaled(float scaleX, float scaleY)
{
  return THtCustomMatrix(scaleX, 0, 0, scaleY, 0, 0);
}

THtCustomMatrix THtCustomMatrix::CreateRotation(float angle)
{
  THtCustomMatrix m;
  m.Matrix.CreateRotation(angle);
  return m;
}

// Unlike THtMatrixData::AsString, a scale with a translation becomes two functions. CSS applies
// the rightmost first, so the translate is written first to act last, as a31 and a32 do in
// TransformPoint.
String THtCustomMatrix::AsString(bool usePX) const
{
  if (Matrix.Flags == mfRotation) return MatrixText(Matrix.Data, true);
  String res;
  if (!NearZero(Matrix.a31()) || !NearZero(Matrix.a32()))
    res = u" " + TranslateText(Matrix.a31(), Matrix.a32(), usePX);
  if (!NearOne(Matrix.a11()) || !NearOne(Matrix.a22())) res += ScaleText(Matrix.a11(), Matrix.a22());
  return res;
}

String THtCustomMatrix::AsStringScaleRotate() const
{
  return Matrix.AsStringScaleRotate();
}

}  // namespace html
