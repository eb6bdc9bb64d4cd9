#include "platform/draw/drRaster.h"

#include <QGlyphRun>

namespace qvx::draw {

QColor ToQColor(std::uint32_t argb)
{
  return QColor::fromRgba(argb);
}

QTransform ToQTransform(const html::THtMatrixData& m)
{
  // Both use row vectors: x' = x m11 + y m21 + dx.
  return QTransform(m.a11(), m.a12(), m.a21(), m.a22(), m.a31(), m.a32());
}

QRectF ToQRectF(const TRectF& r)
{
  return QRectF(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
}

void TRasterPainter::Begin(QImage& target)
{
  if (target.format() != QImage::Format_ARGB32_Premultiplied)
    target.convertTo(QImage::Format_ARGB32_Premultiplied);
  FPainter.begin(&target);
  FPainter.setRenderHint(QPainter::Antialiasing, true);
  FPainter.setRenderHint(QPainter::SmoothPixmapTransform, false);
}

void TRasterPainter::End()
{
  if (FPainter.isActive()) FPainter.end();
}

void TRasterPainter::SetSourceOver(bool over)
{
  FPainter.setCompositionMode(over ? QPainter::CompositionMode_SourceOver : QPainter::CompositionMode_Source);
}

void TRasterPainter::IntersectDeviceRegion(const QRegion& region)
{
  const QTransform world = FPainter.transform();
  FPainter.resetTransform();
  FPainter.setClipRegion(region, FPainter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
  FPainter.setTransform(world);
}

void TRasterPainter::StrokePath(const QPainterPath& path, const QPen& pen)
{
  if (pen.style() == Qt::NoPen) return;
  if (pen.widthF() <= 0) {
    FPainter.strokePath(path, pen);  // a hairline: one device pixel whatever the transform
    return;
  }
  FPainter.fillPath(QPainterPathStroker(pen).createStroke(path), pen.brush());
}

void TRasterPainter::DrawLine(QPointF from, QPointF to, const QPen& pen)
{
  QPainterPath line(from);
  line.lineTo(to);
  StrokePath(line, pen);
}

void TRasterPainter::DrawEllipse(const TRectF& box, const QPen& pen)
{
  QPainterPath ellipse;
  ellipse.addEllipse(ToQRectF(box));
  StrokePath(ellipse, pen);
}

void TRasterPainter::DrawArc(const TRectF& box, float startAngle, float sweepAngle, const QPen& pen)
{
  // Our angles run clockwise (y down); Qt's run counter-clockwise.
  QPainterPath arc;
  arc.arcMoveTo(ToQRectF(box), -startAngle);
  arc.arcTo(ToQRectF(box), -startAngle, -sweepAngle);
  StrokePath(arc, pen);
}

void TRasterPainter::DrawImage(const QImage& image, const TRectF& dest, const QRectF& source, float opacity,
                               bool smooth)
{
  const qreal oldOpacity = FPainter.opacity();
  const bool oldSmooth = FPainter.testRenderHint(QPainter::SmoothPixmapTransform);
  FPainter.setOpacity(oldOpacity * opacity);
  FPainter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
  FPainter.drawImage(ToQRectF(dest), image, source);
  FPainter.setRenderHint(QPainter::SmoothPixmapTransform, oldSmooth);
  FPainter.setOpacity(oldOpacity);
}

void TRasterPainter::DrawGlyphRun(const QRawFont& font, std::span<const std::uint32_t> glyphs,
                                  std::span<const QPointF> positions, const QColor& color)
{
  if (glyphs.empty()) return;
  QGlyphRun run;
  run.setRawFont(font);
  run.setGlyphIndexes(QList<quint32>(glyphs.begin(), glyphs.end()));
  run.setPositions(QList<QPointF>(positions.begin(), positions.end()));
  FPainter.setPen(color);
  FPainter.drawGlyphRun(QPointF(0, 0), run);
  FPainter.setPen(Qt::NoPen);
}

void TRasterPainter::FillDeviceRect(const QRect& r, const QColor& color)
{
  FPainter.save();
  FPainter.resetTransform();
  FPainter.setCompositionMode(QPainter::CompositionMode_Source);
  FPainter.fillRect(r, color);
  FPainter.restore();
}

}  // namespace qvx::draw
