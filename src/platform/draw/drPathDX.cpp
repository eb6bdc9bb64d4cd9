#include "platform/draw/drPathDX.h"

#include <cmath>
#include <numbers>

#include "platform/draw/drRaster.h"

namespace html {

namespace {

constexpr double kDegree = std::numbers::pi / 180;

// The parametric angle (degrees) of the point the polar angle points at on
// an ellipse, counted on from the same turn so sweeps keep their length.
double ParametricAngle(double polar, float rx, float ry)
{
  const double t = THtPath::XCircle(static_cast<float>(polar * kDegree), rx, ry) / kDegree;
  const double wrapped = std::remainder(t - polar, 360.0);
  return polar + wrapped;
}

}  // namespace

THtPathDX::THtPathDX(bool forClip) : THtPath(forClip), FCustomPath(forClip)
{
  FGeometry.setFillRule(Qt::OddEvenFill);
}

void THtPathDX::SetFillModeWinding(bool value)
{
  if (!FEmpty || value == FFillModeWindings) return;
  FFillModeWindings = value;
  FGeometry.setFillRule(value ? Qt::WindingFill : Qt::OddEvenFill);
}

void THtPathDX::EndPath()
{
  FEnded = true;
}

void THtPathDX::Clear()
{
  FGeometry.clear();
  FGeometry.setFillRule(FFillModeWindings ? Qt::WindingFill : Qt::OddEvenFill);
  FCustomPath.Clear();
  FEmpty = true;
  FEnded = true;
}

std::unique_ptr<THtPath> THtPathDX::Clone() const
{
  auto res = std::make_unique<THtPathDX>(FForClip);
  res->FFillModeWindings = FFillModeWindings;
  res->FGeometry = FGeometry;
  res->FCustomPath.Assign(FCustomPath);
  res->FEmpty = FEmpty;
  return res;
}

void THtPathDX::BeginFigure(QPointF p)
{
  FGeometry.moveTo(p);
  FEmpty = false;
  FEnded = false;
}

void THtPathDX::StartFigure()
{
  FEnded = true;
  FCustomPath.StartFigure();
}

void THtPathDX::CloseFigure()
{
  if (FigureOpen()) {
    FGeometry.closeSubpath();
    FEnded = true;
  }
  FCustomPath.CloseFigure();
}

void THtPathDX::MoveTo(float x, float y)
{
  BeginFigure(QPointF(x, y));
  FCustomPath.MoveTo(x, y);
}

void THtPathDX::LineTo(float x, float y)
{
  if (FigureOpen())
    FGeometry.lineTo(x, y);
  else
    BeginFigure(QPointF(x, y));
  FCustomPath.LineTo(x, y);
}

void THtPathDX::AddLine(float x1, float y1, float x2, float y2)
{
  if (!FigureOpen()) BeginFigure(QPointF(x1, y1));
  FGeometry.lineTo(x2, y2);
  FCustomPath.AddLine(x1, y1, x2, y2);
}

void THtPathDX::AddArc(float x, float y, float w, float h, float startAngle, float sweepAngle, float width)
{
  if (w <= 0 || h <= 0) {
    LineTo(x, y);
    return;
  }
  const QRectF box(x, y, w, h);
  const double from = ParametricAngle(startAngle, w / 2, h / 2);
  const double to = ParametricAngle(static_cast<double>(startAngle) + sweepAngle, w / 2, h / 2);
  // Our angles run clockwise (y down); Qt's run counter-clockwise.
  QPainterPath start;
  start.arcMoveTo(box, -from);
  if (FigureOpen())
    FGeometry.lineTo(start.currentPosition());
  else
    BeginFigure(start.currentPosition());
  FGeometry.arcTo(box, -from, -(to - from));
  FCustomPath.AddArc(x, y, w, h, startAngle, sweepAngle, width);
}

void THtPathDX::AddRectangle(float x, float y, float w, float h)
{
  if (FEmpty) {
    FFillModeWindings = true;
    FGeometry.setFillRule(Qt::WindingFill);
  }
  if (!FigureOpen()) BeginFigure(QPointF(x, y));
  FGeometry.lineTo(x + w, y);
  FGeometry.lineTo(x + w, y + h);
  FGeometry.lineTo(x, y + h);
  FGeometry.lineTo(x, y);
  FGeometry.closeSubpath();
  FEnded = true;
  FCustomPath.AddLine(x, y, x + w, y);
  FCustomPath.LineTo(x + w, y + h);
  FCustomPath.LineTo(x, y + h);
  FCustomPath.LineTo(x, y);
}

void THtPathDX::AddRoundRect(float x, float y, float w, float h, float radiusX, float radiusY)
{
  FGeometry.addRoundedRect(QRectF(x, y, w, h), radiusX, radiusY);
  FEmpty = false;
  FEnded = true;
  FCustomPath.AddRoundRect(x, y, w, h, radiusX, radiusY);
}

void THtPathDX::AddBeziers(const TPointFArray& points)
{
  if (points.empty()) return;
  if (!FigureOpen()) BeginFigure(QPointF(points[0].X, points[0].Y));
  for (std::size_t i = 0; i + 2 < points.size(); i += 3)
    FGeometry.cubicTo(points[i].X, points[i].Y, points[i + 1].X, points[i + 1].Y, points[i + 2].X, points[i + 2].Y);
  FCustomPath.AddBeziers(points);
}

void THtPathDX::AddPath(const THtPath& path)
{
  const THtCustomPath* other = path.CustomPath();
  if (!other) throw EInvalidCast(u"Invalid class typecast");
  // Records are read from a copy: the other path may be this one.
  THtCustomPath records;
  records.Assign(*other);
  for (int i = 0; i < records.Count(); ++i) {
    const THtPathRec& rec = records.GetRec(i);
    switch (rec.Kind) {
      case prMoveTo: MoveTo(rec.Point.X, rec.Point.Y); break;
      case prLineTo: LineTo(rec.Point.X, rec.Point.Y); break;
      case prCurveTo: AddBeziers(rec.Points); break;
      case prArc:
        if (rec.Points.size() >= 3)
          AddArc(rec.Points[0].X, rec.Points[0].Y, rec.Points[1].X, rec.Points[1].Y, rec.Points[2].X, rec.Points[2].Y, 1);
        break;
      case prStartFigure: StartFigure(); break;
      case prCloseFigure: CloseFigure(); break;
      case prEllipse:
        if (rec.Points.size() >= 2) AddEllipse(rec.Points[0].X, rec.Points[0].Y, rec.Points[1].X, rec.Points[1].Y);
        break;
      case prQCurveto:
      case prPolyline: break;
    }
  }
}

TRectF THtPathDX::GetBounds(const THtMatrixData* m) const
{
  if (FCustomPath.Empty()) return {0, 0, 0, 0};
  const QRectF b = m ? qvx::draw::ToQTransform(*m).map(FGeometry).boundingRect() : FGeometry.boundingRect();
  return {static_cast<float>(b.left()), static_cast<float>(b.top()), static_cast<float>(b.right()),
          static_cast<float>(b.bottom())};
}

void THtPathDX::Transform(const THtMatrixData& m)
{
  FGeometry = qvx::draw::ToQTransform(m).map(FGeometry);
  FCustomPath.Transform(m);
}

}  // namespace html
