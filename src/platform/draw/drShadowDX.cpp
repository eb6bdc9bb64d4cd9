// DrawShadow of the screen canvas.
#include "platform/draw/drShadowDX.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <functional>

#include "html/base/htBitmap.h"
#include "platform/draw/drCanvasDX.h"
#include "platform/draw/drCanvasShared.h"
#include "platform/draw/drDirect2D.h"

namespace html {

namespace {

// Compared with the rounded width times height: a box of 99 by 100 counts as small, one of 100 by
// 100 does not.
constexpr int kSmallShadowPixels = 10000;

// Ties go to the even neighbour in the default rounding mode: 2.5 gives 2, 3.5 gives 4.
float RoundHalfEven(float v)
{
  return std::nearbyint(v);
}

// A negative amount shrinks the rectangle; DrawLargeShadow uses -0.5.
TRectF Grown(const TRectF& r, float by)
{
  return {r.Left - by, r.Top - by, r.Right + by, r.Bottom + by};
}

// The engine's blur works on its own bitmaps (rows bottom-up, same pixel words).
void Blur(QImage& image, const std::function<void(THtBitmap&)>& blur)
{
  THtBitmap bitmap(image.width(), image.height(), pf32bit);
  // Rows are copied by number because the bitmap keeps them bottom-up. Each is read as width()
  // words, so the image must have 32 bits per pixel.
  for (int y = 0; y < image.height(); ++y)
    std::copy_n(reinterpret_cast<const std::uint32_t*>(image.constScanLine(y)), image.width(), bitmap.ScanLine(y));
  blur(bitmap);
  for (int y = 0; y < image.height(); ++y)
    std::copy_n(bitmap.ScanLine(y), image.width(), reinterpret_cast<std::uint32_t*>(image.scanLine(y)));
}

}  // namespace

// The radius parameter receives the blur. A hit leaves the key as it was, so the tolerance cannot
// drift: for pieces made at size 100, 100.4 fits and 100.8 does not. A null Corner is a miss
// whatever the key says.
bool TDXBlurCache::Same(int maxBorderRadius, float radius, std::uint32_t color, bool small, float w, float h)
{
  const bool same = maxBorderRadius == MaxBorderRadius && std::abs(radius - Radius) <= 0.5f && color == Color &&
                    small == Small && !Corner.isNull() && std::abs(w - W) <= 0.5f && std::abs(h - H) <= 0.5f;
  if (!same) {
    MaxBorderRadius = maxBorderRadius;
    Radius = radius;
    Color = color;
    Small = small;
    W = w;
    H = h;
  }
  return same;
}

void THtCanvasDX::DrawShadow(const THtPath* path, const THtShadowProps& shadow)
{
  if (!Painting()) return;
  const THtShadowProps props = BoundedShadow(shadow);
  const float b = RoundHalfEven(2 * props.Blur);
  const TRectF s{RoundHalfEven(props.R.Left + props.HOffset), RoundHalfEven(props.R.Top + props.VOffset),
                 RoundHalfEven(props.R.Right + props.HOffset), RoundHalfEven(props.R.Bottom + props.VOffset)};
  const TRectF clip = VisibleDocumentRect();
  // Box and view are intersected first and the result grown, so a box just outside the view still
  // counts. With blur 8 the growth is 16 a side: a box ending 10 left of the view gives a width of
  // -10 + 32 = 22 and goes on, one ending 32 left of it gives 0 and is dropped.
  const TRectF visible = Grown({std::max(s.Left, RoundHalfEven(clip.Left)), std::max(s.Top, RoundHalfEven(clip.Top)),
                                std::min(s.Right, RoundHalfEven(clip.Right)), std::min(s.Bottom, RoundHalfEven(clip.Bottom))},
                               b);
  // The negated comparisons also return when a size is not a number.
  if (!(visible.Right - visible.Left >= 1) || !(visible.Bottom - visible.Top >= 1)) return;
  // Both drawing routes dereference the cache without a check, so it must exist before they run.
  if (!FBlurCache) FBlurCache = std::make_unique<TDXBlurCache>();
  // Only outer shadows whose corners share one radius.
  if (!props.OneBorderRadius || props.Inset) return;
  DrawLargeShadow(s, path, props);
}

void THtCanvasDX::DrawLargeShadow(const TRectF& s, const THtPath* path, const THtShadowProps& props)
{
  // Half the side of the square tile. Radius 8, blur 10 and HOffset 4 give max(16, 25, 4, 3) = 25,
  // so below t = 25, j = 6 and k = 50.
  const float side = std::max({2 * std::ceil(props.MaxBorderRadius), std::ceil(2.5f * props.Blur),
                               std::ceil(props.HOffset), 3.0f});
  const float w = RoundHalfEven(s.Right - s.Left), h = RoundHalfEven(s.Bottom - s.Top);
  // A tile larger than the view (and the blur's reach beyond it) would cost
  // more than rendering what shows.
  const TRectF view = VisibleDocumentRect();
  const float viewSide = std::max(view.Right - view.Left, view.Bottom - view.Top) + 2 * kMaxKernelRadius;
  // 4 * side * side is the pixel count of the tile. The negated forms send sizes that are not a
  // number to the small route as well.
  if (w * h < kSmallShadowPixels || !(2 * side <= viewSide) || !(4 * side * side <= kMaxShadowPixels)) {
    DrawSmallShadow(path, props);
    return;
  }
  const auto t = static_cast<int>(side);
  const int j = t / 4, k = 2 * t;
  TDXBlurCache& cache = *FBlurCache;
  if (!cache.Same(static_cast<int>(std::ceil(props.MaxBorderRadius)), props.Blur, props.Color, false,
                  static_cast<float>(k), static_cast<float>(k))) {
    QImage tile = qvx::draw::THtD2DHelper::Instance().CreateTarget(k, k);
    if (tile.isNull()) return;
    {
      QPainter p(&tile);
      const QColor color = qvx::draw::ToQColor(props.Color);
      if (props.MaxBorderRadius < 1) {
        p.fillRect(QRectF(0, t, t, t), color);
      } else {
        QPainterPath shape;
        // The shape runs off the tile to the left and below, so the tile holds just its top-right
        // corner, with the tip at the tile's centre (t, t).
        shape.addRoundedRect(QRectF(-10.0 * t, t, 11.0 * t, 9.0 * t), props.MaxBorderRadius, props.MaxBorderRadius);
        p.fillPath(shape, color);
      }
    }
    if (props.Blur >= 0.1f)
      Blur(tile, [&](THtBitmap& bitmap) {
        BlurBitmapPass(bitmap, MakeGaussianKernel(props.Blur), {0, 0, k - 1, k - 1}, {-1, -1, -1, -1});
      });
    cache.Corner = tile.copy(j, 0, k - j, k - j - 1);
    cache.Row = tile.copy(0, k - j - 1, k, 1);
    // The transform swaps x and y; the flip then puts the outer end of the profile at the top.
    cache.Column = cache.Row.transformed(QTransform(0, 1, 1, 0, 0, 0)).mirrored(false, true);
  }
  const auto kk = static_cast<float>(k - j), tf = static_cast<float>(t), jf = static_cast<float>(j);
  // Opacity is applied while drawing and is no part of the key, so shadows that differ just in
  // opacity share their pieces.
  const float opacity = static_cast<float>(props.Opacity) / 255;
  FPainter.Save();
  if (!props.HasBackground) {
    // Nothing is painted over the element's own box.
    QPainterPath mask;
    // Under the odd-even rule the box added second becomes a hole. It is half a pixel smaller on
    // each side, so the shadow reaches slightly under the element's edge.
    mask.setFillRule(Qt::OddEvenFill);
    mask.addRect(qvx::draw::ToQRectF(Grown(s, tf)));
    const QRectF box = qvx::draw::ToQRectF(Grown(props.R, -0.5f));
    if (props.MaxBorderRadius < 1)
      mask.addRect(box);
    else
      mask.addRoundedRect(box, props.MaxBorderRadius, props.MaxBorderRadius);
    FPainter.IntersectClipPath(mask);
  }
  TRectF centre{s.Left + tf - jf - 1, s.Top + tf - jf - 1, s.Right - tf + jf + 1, s.Bottom - tf + jf + 1};
  // The strips leave the middle open. With t = 25 and j = 6 the bottom strip begins about 19 above
  // the shadow's lower edge, so a VOffset of 30 would leave some 11 of the open middle showing
  // below the element's box.
  if ((props.HOffset > tf || props.VOffset > tf) && CutToView(*this, centre))
    FPainter.FillRect(centre, QBrush(qvx::draw::ToQColor(props.Color)));
  // The pieces abut, and smoothed edges would show as seams between them.
  FPainter.SetAntialiasing(false);
  const auto piece = [&](const QImage& image, const TRectF& dest) {
    FPainter.DrawImage(image, dest, QRectF(image.rect()), opacity, true);
  };
  const QImage& row = cache.Row;
  const QImage rowPart = row.copy(0, 0, k - j, 1);
  // Across the edge the profile keeps its scale, k - j pixels for k - j columns, with column t on
  // the shadow's edge; it is stretched only along the edge.
  piece(rowPart, {s.Right - tf, s.Top + tf - jf, s.Right - tf + kk, s.Bottom - tf + jf});
  piece(rowPart.mirrored(true, false), {s.Left - tf + jf, s.Top + tf - jf, s.Left + tf, s.Bottom - tf + jf});
  const QImage columnPart = cache.Column.copy(0, 0, 1, k - j);
  piece(columnPart, {s.Left + tf - jf, s.Top - tf, s.Right - tf + jf, s.Top - tf + kk});
  piece(columnPart.mirrored(false, true), {s.Left + tf - jf, s.Bottom - tf + jf - 0.5f, s.Right - tf + jf, s.Bottom + tf - 0.5f});
  const QImage& corner = cache.Corner;
  piece(corner, {s.Right - tf + jf, s.Top - tf, s.Right - tf + jf + kk, s.Top - tf + kk});
  piece(corner.mirrored(true, false), {s.Left - tf, s.Top - tf, s.Left - tf + kk, s.Top - tf + kk});
  piece(corner.mirrored(true, true), {s.Left - tf, s.Bottom - tf + jf, s.Left - tf + kk, s.Bottom - tf + jf + kk});
  piece(corner.mirrored(false, true), {s.Right - tf + jf, s.Bottom - tf + jf, s.Right - tf + jf + kk, s.Bottom - tf + jf + kk});
  FPainter.Restore();
  FPainter.SetAntialiasing(FSmoothing);
}

void THtCanvasDX::DrawSmallShadow(const THtPath* path, const THtShadowProps& props)
{
  const TRectF& r = props.R;
  const float rw = r.Right - r.Left, rh = r.Bottom - r.Top;
  const int a = static_cast<int>(std::ceil(2.5f * props.Blur));
  const auto af = static_cast<float>(a);
  // The margin a leaves room for the blur on both sides: blur 4 gives a = 10, so a box 60 wide
  // needs a bitmap 80 wide.
  const float c = RoundHalfEven(2.0f * af + rw), f = RoundHalfEven(2.0f * af + rh);
  // The whole shadow's bitmap lies from (left, top); what shows of it, with
  // the blur's reach beyond the view, in its whole pixels.
  const float left = r.Left - af + props.HOffset, top = r.Top - af + props.VOffset;
  const TRectF view = Grown(VisibleDocumentRect(), kMaxKernelRadius);
  // The view in the bitmap's own coordinates, cut to 0..c: a view starting 30 right of the
  // bitmap's left edge gives x0 = 30, one starting left of it gives 0.
  const float x0 = std::clamp(std::floor(view.Left - left), 0.0f, c), x1 = std::clamp(std::ceil(view.Right - left), 0.0f, c);
  const float y0 = std::clamp(std::floor(view.Top - top), 0.0f, f), y1 = std::clamp(std::ceil(view.Bottom - top), 0.0f, f);
  if (!(x0 < x1) || !(y0 < y1)) return;
  // Larger than the view: what shows is rendered for this paint alone.
  const bool whole = c <= view.Right - view.Left && f <= view.Bottom - view.Top;
  const QPointF from = whole ? QPointF(0, 0) : QPointF(x0, y0);
  const float w = whole ? c : x1 - x0, h = whole ? f : y1 - y0;
  if (!(w * h <= kMaxShadowPixels)) return;
  const QSize size(static_cast<int>(w), static_cast<int>(h));
  const float opacity = static_cast<float>(props.Opacity) / 255;
  const TRectF dest{left + static_cast<float>(from.x()), top + static_cast<float>(from.y()),
                    left + static_cast<float>(from.x()) + w, top + static_cast<float>(from.y()) + h};
  if (!whole) {
    const QImage bitmap = RenderSmallShadow(path, props, a, from, size, false);
    if (!bitmap.isNull()) FPainter.DrawImage(bitmap, dest, QRectF(bitmap.rect()), opacity, true);
    return;
  }
  TDXBlurCache& cache = *FBlurCache;
  if (!cache.Same(static_cast<int>(RoundHalfEven(props.MaxBorderRadius)), props.Blur, props.Color, true, rw, rh)) {
    // A failed render leaves Corner null, so the next Same misses and the render is tried again.
    cache.Corner = RenderSmallShadow(path, props, a, from, size, true);
    if (cache.Corner.isNull()) return;
  }
  FPainter.DrawImage(cache.Corner, dest, QRectF(cache.Corner.rect()), opacity, true);
}

QImage THtCanvasDX::RenderSmallShadow(const THtPath* path, const THtShadowProps& props, int a, QPointF from,
                                      QSize size, bool whole)
{
  const TRectF& r = props.R;
  const float rw = r.Right - r.Left, rh = r.Bottom - r.Top;
  QImage bitmap = qvx::draw::THtD2DHelper::Instance().CreateTarget(size.width(), size.height());
  if (bitmap.isNull()) return bitmap;
  const auto af = static_cast<float>(a);
  {
    QPainter p(&bitmap);
    // Puts the box's top-left corner at (a, a) of the whole shadow, less the part cut off by from:
    // with a = 10 and from.x = 30 the box starts at -20. The offset is left out here because the
    // caller's destination carries it.
    p.translate(af - r.Left - from.x(), af - r.Top - from.y());
    QPainterPath shape;
    // The cast gives null for a null path too, and the shape is then built from the box and its
    // radius.
    if (const auto* own = dynamic_cast<const THtPathDX*>(path))
      shape = own->Geometry();
    else if (props.MaxBorderRadius < 1)
      shape.addRect(qvx::draw::ToQRectF(r));
    else
      shape.addRoundedRect(qvx::draw::ToQRectF(r), props.MaxBorderRadius, props.MaxBorderRadius);
    p.fillPath(shape, qvx::draw::ToQColor(props.Color));
  }
  if (props.Blur >= 0.1f)
    Blur(bitmap, [&](THtBitmap& pixels) {
      if (whole)
        BlurBitmap(pixels, {a, a, size.width() - a, size.height() - a}, props.Color, props.OneBorderRadius,
                   static_cast<int>(std::ceil(props.MaxBorderRadius)), props.Blur);
      else
        BlurBitmapPass(pixels, MakeGaussianKernel(props.Blur), {0, 0, size.width() - 1, size.height() - 1},
                       {-1, -1, -1, -1});
    });
  // The element's own box is cut out.
  const float left = af - props.HOffset - static_cast<float>(from.x());
  const float top = af - props.VOffset - static_cast<float>(from.y());
  QPainter p(&bitmap);
  // Source mode replaces pixels; with the default mode, painting transparent would change nothing.
  p.setCompositionMode(QPainter::CompositionMode_Source);
  if (props.MaxBorderRadius <= 1) {
    p.fillRect(QRectF(left, top, rw - 1, rh - 1), Qt::transparent);
  } else {
    // Row by row, only the rows of the bitmap, in floats: the box may lie far off.
    const float radius = props.MaxBorderRadius, zone = std::trunc(radius);
    const float first = std::trunc(top), last = std::trunc(top + rh) - 1;
    // A box wholly above the bitmap gives toRow = -1 and one wholly below gives fromRow = height,
    // so the loop does not run.
    const int fromRow = static_cast<int>(std::clamp(first, 0.0f, static_cast<float>(bitmap.height())));
    const int toRow = static_cast<int>(std::clamp(last, -1.0f, static_cast<float>(bitmap.height() - 1)));
    for (int y = fromRow; y <= toRow; ++y) {
      // The distance to the nearer end is taken from the unclamped rows, so the curve stays right
      // when the box starts outside the bitmap.
      const float n = std::min(static_cast<float>(y) - first, last - static_cast<float>(y));
      float inset = 0;
      // The circle's inset at this row: with radius 10, n = 0 gives 10, n = 4 gives 10 - sqrt(100
      // - 36) = 2, and from n = 10 on it is 0.
      if (n < zone) inset = radius - std::sqrt(radius * radius - (zone - n) * (zone - n));
      p.fillRect(QRectF(left + inset, y, rw - 2 * inset, 1), Qt::transparent);
    }
  }
  return bitmap;
}

}  // namespace html
