#pragma once
// 2-D affine matrix in row-vector form: x' = x*a11 + y*a21 + a31,
// y' = x*a12 + y*a22 + a32. A kept classification flag lets the hot paths
// (point and rectangle mapping, products) skip work for the common cases.
#include <array>
#include <memory>

#include "Common/xTypes.h"
#include "html/base/htGraphics.h"

namespace html {

using qvx::String;

enum THtMatrixFlag { mfIdentity, mfTranslation, mfScale, mfNegativeScale, mfRotation };

struct THtMatrixData {
  // a11, a12, a21, a22, a31, a32
  std::array<float, 6> Data{1, 0, 0, 1, 0, 0};
  THtMatrixFlag Flags = mfIdentity;

  float& a11() { return Data[0]; }
  float& a12() { return Data[1]; }
  float& a21() { return Data[2]; }
  float& a22() { return Data[3]; }
  float& a31() { return Data[4]; }
  float& a32() { return Data[5]; }
  float a11() const { return Data[0]; }
  float a12() const { return Data[1]; }
  float a21() const { return Data[2]; }
  float a22() const { return Data[3]; }
  float a31() const { return Data[4]; }
  float a32() const { return Data[5]; }

  void Init(float m11, float m12, float m21, float m22, float dx, float dy);
  void Reset();
  // (cos, sin, -sin, cos, 0, 0) of an angle in degrees.
  void CreateRotation(float angle);
  // Self = M x Self: M acts first, then the old matrix.
  void Multiply(const THtMatrixData& m);
  void Adjoint();
  float Determinant() const { return a11() * a22() - a12() * a21(); }
  // False, and the matrix unchanged, when |det| < 1e-4: a near-singular matrix
  // has no usable inverse, and pretending it is the identity misplaces drawing.
  [[nodiscard]] bool Inverse();
  // Self x T, Self x S, Self x R: the new step acts last.
  void Translate(float dx, float dy);
  void Scale(float scaleX, float scaleY);
  void Rotate(float angle);
  TPointF TransformPoint(TPointF p) const;
  TPoint TransformPoint(TPoint p) const;  // each coordinate rounded
  TRectF TransformRect(const TRectF& r) const;
  float XScale() const;
  float YScale() const;
  float ScaleFactor() const;
  bool HasRotation() const { return Flags == mfRotation; }
  // The four linear entries agree within 1e-6.
  bool SameScaleRotate(const THtMatrixData& m) const;
  void UpdateFlags();
  // CSS transform text: empty for the identity.
  String AsString(bool usePX) const;
  // The linear part only: "matrix(a,b,c,d,0,0)" or " scale(x,y)", else empty.
  String AsStringScaleRotate() const;
};

// The matrix as an object, for canvases that keep a stack of transforms.
class THtCustomMatrix {
public:
  THtMatrixData Matrix;

  THtCustomMatrix() = default;
  THtCustomMatrix(float m11, float m12, float m21, float m22, float dx, float dy);
  static THtCustomMatrix CreateScaled(float scaleX, float scaleY);
  static THtCustomMatrix CreateRotation(float angle);
  virtual ~THtCustomMatrix() = default;

  void Reset() { Matrix.Reset(); }
  void Translate(float dx, float dy) { Matrix.Translate(dx, dy); }
  void Scale(float scaleX, float scaleY) { Matrix.Scale(scaleX, scaleY); }
  void Rotate(float angle) { Matrix.Rotate(angle); }
  float Determinant() const { return Matrix.Determinant(); }
  [[nodiscard]] bool Inverse() { return Matrix.Inverse(); }
  bool IsIdentity() const { return Matrix.Flags == mfIdentity; }
  std::unique_ptr<THtCustomMatrix> Clone() const { return std::make_unique<THtCustomMatrix>(*this); }
  TPointF TransformPoint(TPointF p) const { return Matrix.TransformPoint(p); }
  TRectF TransformRect(const TRectF& r) const { return Matrix.TransformRect(r); }
  void Multiply(const THtCustomMatrix& m) { Matrix.Multiply(m.Matrix); }
  void MultiplyData(const THtMatrixData& data) { Matrix.Multiply(data); }
  void Assign(const THtCustomMatrix& source) { Matrix = source.Matrix; }
  void GetMatrixData(THtMatrixData& data) const { data = Matrix; }
  bool HasRotation() const { return Matrix.HasRotation(); }
  // Pieces each begin with a blank: " translate(...)", " scale(...)".
  String AsString(bool usePX) const;
  String AsStringScaleRotate() const;
};

}  // namespace html
