#pragma once
// Paths of the screen canvas (THtCanvasDX): a drawable Qt path and the
// engine's point-list path, written together by every figure operation.
// Figures follow the screen canvas's rules: a line or curve with no figure
// open begins one at its first point, a rectangle continues an open figure
// and closes it, and the first rectangle of a new path switches it to the
// winding fill. Transforms move the drawable copy too, and a rounded
// rectangle is added beside the figures already there.
#include <QPainterPath>

#include "html/canvas/htPath.h"

namespace html {

class THtPathDX : public THtPath {
public:
  explicit THtPathDX(bool forClip);

  // Only before the first figure.
  void SetFillModeWinding(bool value) override;
  // Ends an open figure; the path stays usable.
  void EndPath() override;
  void Clear() override;
  std::unique_ptr<THtPath> Clone() const override;
  void StartFigure() override;
  void CloseFigure() override;
  void MoveTo(float x, float y) override;
  // On a path with no figure open: begins a figure at the point.
  void LineTo(float x, float y) override;
  void AddLine(float x1, float y1, float x2, float y2) override;
  // Angles are polar (along the ray from the centre), clockwise; an arc
  // without width or height is a LineTo its corner.
  void AddArc(float x, float y, float w, float h, float startAngle, float sweepAngle, float width) override;
  void AddRectangle(float x, float y, float w, float h) override;
  using THtPath::AddRectangle;
  void AddRoundRect(float x, float y, float w, float h, float radiusX, float radiusY) override;
  using THtPath::AddRoundRect;
  // Triples of control, control and end point.
  void AddBeziers(const TPointFArray& points) override;
  // Replays the other path's point-list records (quadratic curves and
  // polylines are dropped); EInvalidCast when it has none.
  void AddPath(const THtPath& path) override;
  // (0, 0, 0, 0) for a path without figures.
  TRectF GetBounds(const THtMatrixData* m) const override;
  void Transform(const THtMatrixData& m) override;
  bool Empty() const override { return FEmpty; }
  String AsString() const override { return FCustomPath.AsString(); }
  const THtCustomPath* CustomPath() const override { return &FCustomPath; }

  const QPainterPath& Geometry() const { return FGeometry; }

private:
  void BeginFigure(QPointF p);
  bool FigureOpen() const { return !FEmpty && !FEnded; }

  QPainterPath FGeometry;
  THtCustomPath FCustomPath;
  bool FEmpty = true;  // no figure since creation or Clear
  bool FEnded = true;  // no figure open
};

}  // namespace html
