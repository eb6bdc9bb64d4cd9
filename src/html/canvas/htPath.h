#pragma once
// Paths: the abstract path each drawing back-end subclasses, and the
// point-list path (records of moves, lines, curves, arcs) that the base
// canvas, the recording canvas and the SVG output use. Straight runs are
// merged while they are added, so building a path stays compact.
#include <memory>
#include <vector>

#include "Common/xException.h"
#include "Common/xTypes.h"
#include "html/base/htGraphics.h"
#include "html/canvas/htMatrix.h"

namespace html {

using qvx::Exception;
using TPointFArray = std::vector<TPointF>;

QVX_DECLARE_EXCEPTION(EInvalidCast, Exception);

class THtCanvas;
class THtCustomPath;
class THtPen;

enum THtPathRecKind {
  prMoveTo,
  prLineTo,
  prCurveTo,
  prArc,
  prStartFigure,
  prCloseFigure,
  prEllipse,
  prQCurveto,
  prPolyline
};

// Point: the point of a move or line. Points: curve triples (control 1,
// control 2, end); for arcs the box corner, the box size and (start, sweep)
// in degrees; for ellipses the box corner and size; quadratic points;
// polyline vertices.
struct THtPathRec {
  THtPathRecKind Kind = prMoveTo;
  TPointF Point;
  TPointFArray Points;
};

class THtPath {
public:
  explicit THtPath(bool forClip) : FForClip(forClip) {}
  virtual ~THtPath() = default;
  THtPath(const THtPath&) = delete;
  THtPath& operator=(const THtPath&) = delete;

  bool ForClip() const { return FForClip; }
  virtual bool GetFillModeWinding() const { return FFillModeWindings; }
  virtual void SetFillModeWinding(bool value) { FFillModeWindings = value; }

  virtual void BeginPath() {}
  virtual void EndPath() {}
  virtual void Clear() = 0;
  virtual std::unique_ptr<THtPath> Clone() const = 0;
  virtual void StartFigure() {}
  virtual void CloseFigure() {}
  virtual void AddLine(float x1, float y1, float x2, float y2);
  // Width is the pen width a back-end may use for the arc; it is not stored.
  virtual void AddArc(float x, float y, float w, float h, float startAngle, float sweepAngle, float width) = 0;
  virtual void AddRectangle(float x, float y, float w, float h);
  virtual void AddRoundRect(float x, float y, float w, float h, float radiusX, float radiusY);
  virtual void AddBeziers(const TPointFArray& points) { (void)points; }
  // Raises EInvalidCast unless the path is a point-list path.
  virtual void AddPath(const THtPath& path) = 0;
  virtual TRectF GetBounds(const THtMatrixData* m) const = 0;
  virtual void Transform(const THtMatrixData& m) = 0;
  virtual void MoveTo(float x, float y) = 0;
  virtual void LineTo(float x, float y) = 0;
  virtual void AddEllipse(float x, float y, float w, float h) { AddArc(x, y, w, h, 0, 359.9f, 1); }
  virtual bool Empty() const { return false; }
  // SVG path text of the point-list form; empty when there is none.
  virtual String AsString() const;

  void AddRectangle(const TRectF& r) { AddRectangle(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top); }
  void AddRoundRect(const TRectF& r, float radiusX, float radiusY)
  {
    AddRoundRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top, radiusX, radiusY);
  }
  // The point-list form kept beside a native geometry, or none.
  virtual const THtCustomPath* CustomPath() const { return nullptr; }

  // Polar angle (radians) -> parametric angle atan2(rx sin a, ry cos a), in 0..2pi.
  static float XCircle(float angle, float rx, float ry);
  // Parametric angle in degrees -> the point on the ellipse.
  static TPointF GetPositionForAngle(double angle, TPointF center, float radiusX, float radiusY);
  // Cubic Bezier points (3n + 1) of an elliptic arc; angles are parametric, in radians.
  static void ArctoBezier(float cx, float cy, float rx, float ry, double startAngle, double sweepAngle,
                          TPointFArray& pts);
  // The cubic Bezier points (3n + 1) of an arc record (box corner, size,
  // start and sweep in degrees); none for a record without its three points.
  static void ArcBeziers(const THtPathRec& arc, TPointFArray& pts);

protected:
  bool FForClip = false;
  bool FFillModeWindings = false;
};

class THtCustomPath : public THtPath {
public:
  explicit THtCustomPath(bool forClip = false) : THtPath(forClip) {}

  // Two coordinates closer than this count as equal when lines and curves are appended.
  float Tolerance = 1e-6f;

  int Count() const { return static_cast<int>(FRecs.size()); }
  const THtPathRec& GetRec(int index) const { return FRecs[static_cast<std::size_t>(index)]; }
  THtPathRec& Add();

  void Clear() override { FRecs.clear(); }
  std::unique_ptr<THtPath> Clone() const override;
  void StartFigure() override;
  void CloseFigure() override;
  void AddArc(float x, float y, float w, float h, float startAngle, float sweepAngle, float width) override;
  void AddRectangle(float x, float y, float w, float h) override;
  using THtPath::AddRectangle;
  void AddBeziers(const TPointFArray& points) override;
  void AddPath(const THtPath& path) override;
  TRectF GetBounds(const THtMatrixData* m) const override;
  void Transform(const THtMatrixData& m) override;
  void MoveTo(float x, float y) override;
  void LineTo(float x, float y) override;
  void AddEllipse(float x, float y, float w, float h) override;
  bool Empty() const override { return FRecs.empty(); }
  String AsString() const override;
  const THtCustomPath* CustomPath() const override { return this; }

  // The end point of the last drawing record; (0, 0) when there is none.
  TPointF LastPoint() const;
  // Three or four axis-parallel lines and nothing else that draws.
  bool IsRect() const;
  bool HasCurves() const;
  void Assign(const THtCustomPath& source) { FRecs = source.FRecs; }
  void Translate(float dx, float dy);
  // Even-odd rule on the control polygon; arcs and ellipses are not tested.
  bool ContainsPoint(float x, float y) const;
  // Curves and arcs as line segments, appended to res.
  void Flatten(float tolerance, THtCustomPath& res) const;
  // Draws the moves, lines, arcs and ellipses with the canvas's line primitives.
  void DrawPath(THtCanvas& canvas, THtPen& pen) const;

private:
  std::vector<THtPathRec> FRecs;
};

}  // namespace html
