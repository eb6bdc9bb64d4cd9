/*
 * Wraps a QPainter on a premultiplied image and converts the core's colours, matrices and
 * rectangles to Qt's types. Between Begin and End, drawing goes through P(), which picks the top
 * mask layer's painter or, without layers, the target's, so drawing code need not know whether a
 * layer is open. Lines, ellipses and arcs become paths for StrokePath, and images are first cut to
 * the visible part by CutToClip. PushMaskLayer and PopMaskLayer work as a stack, and End empties
 * it.
 */
#include "platform/draw/drRaster.h"

#include <algorithm>

#include <QGlyphRun>

#include <algorithm>
#include <cmath>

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
  // Converts the caller's own image, and does so before the painter starts on it.
  if (target.format() != QImage::Format_ARGB32_Premultiplied) target.convertTo(QImage::Format_ARGB32_Premultiplied);
  FPainter.begin(&target);
  FPainter.setRenderHint(QPainter::Antialiasing, true);
  FPainter.setRenderHint(QPainter::SmoothPixmapTransform, false);
}

// Layers still open are popped first, so what was drawn in them reaches the target before its
// painter closes. Calling it again does nothing.
void TRasterPainter::End()
{
  while (!FLayers.empty()) PopMaskLayer();
  if (FPainter.isActive()) FPainter.end();
}

void TRasterPainter::SetSourceOver(bool over)
{
  P().setCompositionMode(over ? QPainter::CompositionMode_SourceOver : QPainter::CompositionMode_Source);
}

void TRasterPainter::IntersectDeviceRegion(const QRegion& region)
{
  const QTransform world = P().transform();
  // The painter reads a clip region in the coordinates of its transform, so the transform is taken
  // off while the region is set and put back after. With no clip yet, the region simply becomes
  // the clip.
  P().resetTransform();
  P().setClipRegion(region, P().hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
  P().setTransform(world);
}

QRect TRasterPainter::DeviceClipBounds() const
{
  const QRect surface(QPoint(0, 0), Surface().size());
  if (!P().hasClipping()) return surface;
  // The clip's bounds come in transformed coordinates and are mapped back to pixels, rounded
  // outwards: 10.3 to 20.7 becomes 10 to 21. Under a rotation this box can be larger than the clip
  // itself.
  return P().transform().mapRect(P().clipBoundingRect()).toAlignedRect() & surface;
}

void TRasterPainter::StrokePath(const QPainterPath& path, const QPen& pen)
{
  if (pen.style() == Qt::NoPen) return;
  if (pen.widthF() <= 0) {
    P().strokePath(path, pen);  // a hairline: one device pixel whatever the transform
    return;
  }
  // The outline is made in the path's units and then filled under the transform, so a pen of width
  // 1 at scale 2 covers two pixels.
  P().fillPath(QPainterPathStroker(pen).createStroke(path), pen.brush());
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
  // Without this move, arcTo would first draw a line from the path's origin to the arc. Start 0
  // and sweep 90 run from the right edge down to the bottom.
  arc.arcMoveTo(ToQRectF(box), -startAngle);
  arc.arcTo(ToQRectF(box), -startAngle, -sweepAngle);
  StrokePath(arc, pen);
}

void TRasterPainter::DrawImage(const QImage& image, const TRectF& dest, const QRectF& source, float opacity,
                               bool smooth)
{
  QRectF target = ToQRectF(dest);
  QRectF from = source;
  if (!CutToClip(target, from)) return;
  const qreal oldOpacity = P().opacity();
  const bool oldSmooth = P().testRenderHint(QPainter::SmoothPixmapTransform);
  // Multiplied into the opacity already set: 0.5 within 0.5 gives 0.25. Opacity and hint are both
  // put back below.
  P().setOpacity(oldOpacity * opacity);
  P().setRenderHint(QPainter::SmoothPixmapTransform, smooth);
  P().drawImage(target, image, from);
  P().setRenderHint(QPainter::SmoothPixmapTransform, oldSmooth);
  P().setOpacity(oldOpacity);
}

void TRasterPainter::FillTiled(const QImage& tile, const TRectF& area, double gridX, double gridY, float opacity)
{
  // Written as negated comparisons so that a NaN edge also counts as an empty area.
  if (tile.isNull() || !(area.Left < area.Right) || !(area.Top < area.Bottom)) return;
  const double w = tile.width(), h = tile.height();
  QBrush brush(tile);
  // Moves the origin by whole tiles to at most one tile before the area. With 50-pixel tiles, grid
  // 0 and a left edge of 1230, floor(24.6) is 24 and the origin becomes 1200. Because floor rounds
  // down, this also holds for a grid that starts right of the area.
  brush.setTransform(QTransform::fromTranslate(gridX + w * std::floor((area.Left - gridX) / w),
                                               gridY + h * std::floor((area.Top - gridY) / h)));
  const qreal oldOpacity = P().opacity();
  P().setOpacity(oldOpacity * std::clamp(opacity, 0.0f, 1.0f));
  P().fillRect(ToQRectF(area), brush);
  P().setOpacity(oldOpacity);
}

bool TRasterPainter::CutToClip(QRectF& target, QRectF& source) const
{
  // An empty rectangle, or a transform without an inverse below, cannot be cut, so the drawing
  // goes on with its rectangles unchanged.
  if (!target.isValid() || !source.isValid()) return true;
  bool invertible = false;
  const QTransform inverse = P().transform().inverted(&invertible);
  if (!invertible) return true;
  // Two device pixels more all round, so smooth sampling at the clip's edge
  // still reads the pixels beyond it.
  const QRectF visible = inverse.mapRect(QRectF(DeviceClipBounds().adjusted(-2, -2, 2, 2)));
  const QRectF cut = target.intersected(visible);
  if (cut.isEmpty()) return false;
  if (cut == target) return true;
  // Source pixels per target unit. For a 100-pixel source on a target from 0 to 1000 of which 200
  // to 450 shows, sx is 0.1 and the source becomes 25 pixels wide from 20.
  const qreal sx = source.width() / target.width(), sy = source.height() / target.height();
  source = QRectF(source.left() + (cut.left() - target.left()) * sx, source.top() + (cut.top() - target.top()) * sy,
                  cut.width() * sx, cut.height() * sy);
  target = cut;
  return true;
}

void TRasterPainter::DrawGlyphRun(const QRawFont& font, std::span<const std::uint32_t> glyphs,
                                  std::span<const QPointF> positions, const QColor& color)
{
  if (glyphs.empty()) return;
  QGlyphRun run;
  run.setRawFont(font);
  run.setGlyphIndexes(QList<quint32>(glyphs.begin(), glyphs.end()));
  run.setPositions(QList<QPointF>(positions.begin(), positions.end()));
  // Glyph runs take their colour from the pen; it is reset afterwards so the text colour does not
  // stay on the painter.
  P().setPen(color);
  P().drawGlyphRun(QPointF(0, 0), run);
  P().setPen(Qt::NoPen);
}

void TRasterPainter::DrawShapedRun(TRawFonts& fonts, const TShapedRun& run, std::size_t count,
                                   std::span<const QPointF> positions, const QColor& color)
{
  count = std::min({count, run.Glyphs.size(), positions.size()});
  for (std::size_t k = 0; k < run.Faces.size(); ++k) {
    // Each face runs up to the next one's first glyph, both limited to count. Faces starting at 0,
    // 4 and 9 with count 6 give 0 to 4, 4 to 6 and an empty range, which DrawGlyphRun skips.
    const std::size_t first = std::min(run.Faces[k].FirstGlyph, count);
    const std::size_t end = k + 1 < run.Faces.size() ? std::min(run.Faces[k + 1].FirstGlyph, count) : count;
    DrawGlyphRun(fonts.Of(*run.Faces[k].Face), std::span(run.Glyphs).subspan(first, end - first),
                 positions.subspan(first, end - first), color);
  }
}

void TRasterPainter::FillDeviceRect(const QRect& r, const QColor& color)
{
  // Save and restore bracket the changed transform and mode; the current clip still applies.
  P().save();
  P().resetTransform();
  P().setCompositionMode(QPainter::CompositionMode_Source);
  P().fillRect(r, color);
  P().restore();
}

const QImage& TRasterPainter::Surface() const
{
  // Begin takes only images, so the target device is one.
  return FLayers.empty() ? *static_cast<const QImage*>(FPainter.device()) : FLayers.back()->Pixels;
}

void TRasterPainter::PushMaskLayer(const QImage& mask)
{
  // Taken before the new layer is pushed, since P() would give the new layer's painter afterwards.
  QPainter& below = P();
  auto layer = std::make_unique<TLayer>();
  layer->Pixels = QImage(below.device()->width(), below.device()->height(), QImage::Format_ARGB32_Premultiplied);
  layer->Pixels.fill(Qt::transparent);
  layer->Mask = QBrush(mask);
  // The mask keeps the transform of this moment, so later transforms inside the layer do not shift
  // it.
  layer->Mask.setTransform(below.worldTransform());
  QPainter& painter = layer->Painter;
  painter.begin(&layer->Pixels);
  painter.setRenderHints(below.renderHints());
  painter.setCompositionMode(below.compositionMode());
  painter.setOpacity(below.opacity());
  painter.setTransform(below.worldTransform());
  // clipPath answers in the coordinates of the transform, so the layer's transform has to be set
  // before it.
  if (below.hasClipping()) painter.setClipPath(below.clipPath());
  FLayers.push_back(std::move(layer));
}

void TRasterPainter::PopMaskLayer()
{
  if (FLayers.empty()) return;
  const std::unique_ptr<TLayer> layer = std::move(FLayers.back());
  // Removed from the stack before P() is asked below, so that P() gives the painter underneath.
  // Transform and clip changes made inside the layer go with it.
  FLayers.pop_back();
  QPainter& painter = layer->Painter;
  painter.resetTransform();
  painter.setClipping(false);
  painter.setOpacity(1);
  // Keeps the layer's pixels in proportion to the mask's alpha: an alpha of 200 under a mask of
  // 128 becomes about 100. Clip and transform are reset first so that the mask reaches the whole
  // layer.
  painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
  painter.fillRect(layer->Pixels.rect(), layer->Mask);
  painter.end();
  QPainter& below = P();
  below.save();
  below.resetTransform();
  // The opacity was copied to the layer and applied while drawing there; using it again would fade
  // the result twice.
  below.setOpacity(1);
  below.setCompositionMode(QPainter::CompositionMode_SourceOver);
  below.drawImage(QPoint(0, 0), layer->Pixels);
  below.restore();
}

}  // namespace qvx::draw
