// An element's CSS transform: the matrix its transform functions make about
// their origin, applied to the surface while the element paints and undone
// after; points map back through it for hit tests.
#include <cmath>
#include <numbers>

#include "html/base/htNumUtils.h"
#include "html/canvas/htCanvas.h"
#include "html/layout/htDocument.h"
#include "html/layout/htElement.h"

namespace html {

namespace {

// A length argument: percentages of the reference size, else pixels.
float LengthOf(const TMeasure& m, float reference)
{
  return m.FMUnit == muPercent ? m.FValue * reference / 100 : m.GetPx();
}

}  // namespace

void TElement::GetTransformOrigin(float& OX, float& OY, float CX, float CY, const TTransform& Transform) const
{
  const TRectF border = BorderRect();
  // The keywords stand for the edges and the centre whatever value they carry.
  const auto along = [](const TMeasure& m, TMeasureFlag start, TMeasureFlag end, float from, float to) {
    if (m.Flags.Has(start)) return from;
    if (m.Flags.Has(end)) return to;
    if (m.Flags.Has(mfCenter)) return from + (to - from) / 2;
    return from + LengthOf(m, to - from);
  };
  OX = along(Transform.OriginX, mfLeft, mfRight, border.Left, border.Right) + CX;
  OY = along(Transform.OriginY, mfTop, mfBottom, border.Top, border.Bottom) + CY;
}

bool TElement::CalcTransform(float CX, float CY)
{
  M.Reset();
  const TBaseElementStyle* style = BaseStyle();
  if (!style || !style->HasTransform()) {
    MJoint.reset();
    return true;
  }
  TTransform transform;
  style->GetTransform(transform, true);
  float ox, oy;
  GetTransformOrigin(ox, oy, CX, CY, transform);
  if (transform.Items.empty()) return true;
  const bool moved = ox != 0 || oy != 0;
  if (moved) M.Translate(-ox, -oy);
  const TRectF border = BorderRect();
  const float w = border.Right - border.Left;
  const float h = border.Bottom - border.Top;
  bool result = true;
  for (auto it = transform.Items.rbegin(); it != transform.Items.rend(); ++it) {
    const std::vector<TMeasure>& a = it->Args;
    if (a.empty()) continue;
    const auto arg = [&](std::size_t i, float fallback) { return i < a.size() ? a[i].FValue : fallback; };
    switch (it->Kind) {
      case ttTranslate:
      case ttTranslate3d:
        M.Translate(LengthOf(a[0], w), a.size() > 1 ? LengthOf(a[1], h) : 0);
        break;
      case ttTranslateX:
        M.Translate(LengthOf(a[0], w), 0);
        break;
      case ttTranslateY:
        M.Translate(0, LengthOf(a[0], h));
        break;
      case ttRotate:
        if (SameSingle(a[0].FValue, 0)) break;
        if (a.size() > 1) {
          const float px = arg(1, 0), py = arg(2, 0);
          M.Translate(-px, -py);
          M.Rotate(a[0].FValue);
          M.Translate(px, py);
        } else {
          M.Rotate(a[0].FValue);
        }
        break;
      case ttRotateX:
        if (!SameSingle(a[0].FValue, 0)) M.Scale(1, std::cos(a[0].FValue * std::numbers::pi_v<float> / 180));
        break;
      case ttScale: {
        const float sx = a[0].FValue, sy = arg(1, sx);
        if (SameSingle(sx, 0) || SameSingle(sy, 0)) result = false;
        if (!SameSingle(sx, 1) || !SameSingle(sy, 1)) M.Scale(sx, sy);
        break;
      }
      case ttScaleX:
        if (!SameSingle(a[0].FValue, 1)) M.Scale(a[0].FValue, 1);
        break;
      case ttScaleY:
        if (!SameSingle(a[0].FValue, 1)) M.Scale(1, a[0].FValue);
        break;
      case ttMatrix: {
        THtMatrixData f;
        f.Init(arg(0, 1), arg(1, 0), arg(2, 0), arg(3, 1), arg(4, 0), arg(5, 0));
        f.Multiply(M);
        M = f;
        break;
      }
      case ttNone:
      case ttTranslateZ:
      case ttSkew:
        break;
    }
  }
  if (moved) M.Translate(ox, oy);
  if (M.Data == THtMatrixData().Data) M.Reset();
  return result;
}

bool TElement::ApplyTransform(float CX, float CY)
{
  const bool painted = CalcTransform(CX, CY);
  if (M.Flags == mfIdentity) {
    MJoint.reset();
    return painted;
  }
  ResetJointMatrix();
  MJoint->MultiplyData(M);
  if (painted) {
    Document->Surface->SaveState();
    Document->Surface->MatrixTransform(M, true);
  }
  return painted;
}

TPointF TElement::InverseTransformPoint(TPointF P) const
{
  if (M.Flags == mfIdentity) return P;
  THtMatrixData inverse = M;
  return inverse.Inverse() ? inverse.TransformPoint(P) : P;
}

void TElement::RestoreTransform()
{
  if (M.Flags != mfIdentity) Document->Surface->RestoreState();
}

}  // namespace html
