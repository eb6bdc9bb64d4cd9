#pragma once
// The one drawing layer under every back-end canvas: a QPainter on a 32-bit
// premultiplied QImage. Pixel i covers [i, i + 1), so a rectangle with whole
// coordinates fills whole pixels. The raster target lives in memory: it is
// never lost, so the back-ends carry no lost-device handling.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>

#include "html/base/htGraphics.h"
#include "html/canvas/htMatrix.h"
#include "platform/draw/drFontFace.h"

namespace qvx::draw {

using html::TRectF;

QColor ToQColor(std::uint32_t argb);
QTransform ToQTransform(const html::THtMatrixData& m);
QRectF ToQRectF(const TRectF& r);

class TRasterPainter {
public:
  TRasterPainter() = default;
  TRasterPainter(const TRasterPainter&) = delete;
  TRasterPainter& operator=(const TRasterPainter&) = delete;

  // Paints into the image (converted to premultiplied ARGB when it is not)
  // until End; anti-aliasing starts on, composition source-over.
  void Begin(QImage& target);
  void End();
  bool Active() const { return FPainter.isActive(); }

  void SetTransform(const html::THtMatrixData& m) { P().setTransform(ToQTransform(m)); }
  void SetAntialiasing(bool on) { P().setRenderHint(QPainter::Antialiasing, on); }
  bool Antialiasing() const { return P().testRenderHint(QPainter::Antialiasing); }
  // False: the source replaces the destination.
  void SetSourceOver(bool over);
  void Save() { P().save(); }
  void Restore() { P().restore(); }

  // Clip rectangles and paths are in the coordinates of the current transform.
  void SetClipRect(const TRectF& r) { P().setClipRect(ToQRectF(r), Qt::ReplaceClip); }
  void IntersectClipRect(const TRectF& r) { P().setClipRect(ToQRectF(r), Qt::IntersectClip); }
  void IntersectClipPath(const QPainterPath& path) { P().setClipPath(path, Qt::IntersectClip); }
  // Device pixels, whatever the transform.
  void IntersectDeviceRegion(const QRegion& region);
  // The bounds of the clip in device pixels; the surface without a clip.
  QRect DeviceClipBounds() const;

  void FillPath(const QPainterPath& path, const QBrush& brush) { P().fillPath(path, brush); }
  // Fills the pen's outline of the path: thin pens cover exactly their
  // geometry, as thick ones do (Qt's own thin-line stroker would not).
  void StrokePath(const QPainterPath& path, const QPen& pen);
  void FillRect(const TRectF& r, const QBrush& brush) { P().fillRect(ToQRectF(r), brush); }
  void DrawLine(QPointF from, QPointF to, const QPen& pen);
  void DrawEllipse(const TRectF& box, const QPen& pen);
  void DrawArc(const TRectF& box, float startAngle, float sweepAngle, const QPen& pen);
  // Fills area with the image repeated from the grid origin (the top left
  // corner of one tile), its alpha scaled by opacity. A far grid origin is
  // first moved next to the area by whole tiles, so the painter never takes
  // an offset beyond what the area needs.
  void FillTiled(const QImage& tile, const TRectF& area, double gridX, double gridY, float opacity);
  // Source rectangle of the image into dest, its alpha scaled by opacity.
  void DrawImage(const QImage& image, const TRectF& dest, const QRectF& source, float opacity, bool smooth);
  // Glyphs of the raw font (TFontFace::RawFont) at pixel positions (baseline
  // origins) in one colour.
  void DrawGlyphRun(const QRawFont& font, std::span<const std::uint32_t> glyphs, std::span<const QPointF> positions,
                    const QColor& color);
  // The first count glyphs of a shaped run at their positions, the glyphs of
  // each face (the font's own, fallback faces) with that face's raw font.
  void DrawShapedRun(TRawFonts& fonts, const TShapedRun& run, std::size_t count, std::span<const QPointF> positions,
                     const QColor& color);
  // Device pixels of r set to the colour, no blending.
  void FillDeviceRect(const QRect& r, const QColor& color);

  // Further drawing goes into a transparent layer of the target's size, with
  // the current transform, clip and hints, until PopMaskLayer: the layer is
  // then masked by the alpha of the image, tiled from the origin of the
  // transform current now, and drawn over what lies below it.
  void PushMaskLayer(const QImage& mask);
  void PopMaskLayer();
  int MaskLayers() const { return static_cast<int>(FLayers.size()); }
  // The pixels drawing goes into now: the top mask layer's, else the target's
  // (while painting).
  const QImage& Surface() const;

private:
  struct TLayer {
    QImage Pixels;
    QPainter Painter;
    QBrush Mask;
  };
  // Narrows the target to what the clip can show and the source to match,
  // so a picture drawn at a huge size costs what shows; false when nothing
  // shows.
  bool CutToClip(QRectF& target, QRectF& source) const;
  // The painter of the top layer, or of the target without layers.
  QPainter& P() { return FLayers.empty() ? FPainter : FLayers.back()->Painter; }
  const QPainter& P() const { return FLayers.empty() ? FPainter : FLayers.back()->Painter; }

  QPainter FPainter;
  std::vector<std::unique_ptr<TLayer>> FLayers;
};

}  // namespace qvx::draw
