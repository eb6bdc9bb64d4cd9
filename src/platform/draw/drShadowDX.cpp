// DrawShadow of the screen canvas.
#include "platform/draw/drShadowDX.h"

#include <QPainter>

#include <cmath>
#include <functional>

#include "html/base/htBitmap.h"
#include "platform/draw/drCanvasDX.h"
#include "platform/draw/drDirect2D.h"

namespace html {

namespace {

constexpr int kSmallShadowPixels = 10000;

float RoundHalfEven(float v)
{
  return std::nearbyint(v);
}

TRectF Grown(const TRectF& r, float by)
{
  return {r.Left - by, r.Top - by, r.Right + by, r.Bottom + by};
}

// The engine's blur works on its own bitmaps (rows bottom-up, same pixel words).
void Blur(QImage& image, const std::function<void(THtBitmap&)>& blur)
{
  THtBitmap bitmap(image.width(), image.height(), pf32bit);
  for (int y = 0; y < image.height(); ++y)
    std::copy_n(reinterpret_cast<const std::uint32_t*>(image.constScanLine(y)), image.width(), bitmap.ScanLine(y));
  blur(bitmap);
  for (int y = 0; y < image.height(); ++y)
    std::copy_n(bitmap.ScanLine(y), image.width(), reinterpret_cast<std::uint32_t*>(image.scanLine(y)));
}

}  // namespace

bool TDXBlurCache::Same(int maxBorderRadius, float radius, std::uint32_t color, bool small, float w, float h)
{
  const bool same = maxBorderRadius == MaxBorderRadius && std::abs(radius - Radius) <= 0.5f && color == Color &&
                    small == Small && !Corner.isNull() &&
                    (!small || (std::abs(w - W) <= 0.5f && std::abs(h - H) <= 0.5f));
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

void THtCanvasDX::DrawShadow(const THtPath* path, const THtShadowProps& props)
{
  if (!Bound()) return;
  const float b = RoundHalfEven(2 * props.Blur);
  const TRectF s{RoundHalfEven(props.R.Left + props.HOffset), RoundHalfEven(props.R.Top + props.VOffset),
                 RoundHalfEven(props.R.Right + props.HOffset), RoundHalfEven(props.R.Bottom + props.VOffset)};
  THtMatrixData inverse = FCurrentMatrix;
  const TRect& c = Scene.ClipRect;
  TRectF clip{static_cast<float>(c.Left), static_cast<float>(c.Top), static_cast<float>(c.Right),
              static_cast<float>(c.Bottom)};
  if (inverse.Inverse()) clip = inverse.TransformRect(clip);
  const TRectF visible = Grown({std::max(s.Left, RoundHalfEven(clip.Left)), std::max(s.Top, RoundHalfEven(clip.Top)),
                                std::min(s.Right, RoundHalfEven(clip.Right)), std::min(s.Bottom, RoundHalfEven(clip.Bottom))},
                               b);
  if (visible.Right - visible.Left < 1 || visible.Bottom - visible.Top < 1) return;
  if (!FBlurCache) FBlurCache = std::make_unique<TDXBlurCache>();
  // Only outer shadows whose corners share one radius.
  if (!props.OneBorderRadius || props.Inset) return;
  DrawLargeShadow(s, path, props);
}

void THtCanvasDX::DrawLargeShadow(const TRectF& s, const THtPath* path, const THtShadowProps& props)
{
  const int t = std::max({2 * static_cast<int>(std::ceil(props.MaxBorderRadius)),
                          static_cast<int>(std::ceil(2.5f * props.Blur)), static_cast<int>(std::ceil(props.HOffset)), 3});
  const int j = t / 4, k = 2 * t;
  const float w = RoundHalfEven(s.Right - s.Left), h = RoundHalfEven(s.Bottom - s.Top);
  if (w * h < kSmallShadowPixels) {
    DrawSmallShadow(path, props);
    return;
  }
  TDXBlurCache& cache = *FBlurCache;
  if (!cache.Same(static_cast<int>(std::ceil(props.MaxBorderRadius)), props.Blur, props.Color, false, w, h)) {
    QImage tile = qvx::draw::THtD2DHelper::Instance().CreateTarget(k, k);
    if (tile.isNull()) return;
    {
      QPainter p(&tile);
      const QColor color = qvx::draw::ToQColor(props.Color);
      if (props.MaxBorderRadius < 1) {
        p.fillRect(QRectF(0, t, t, t), color);
      } else {
        QPainterPath shape;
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
    cache.Column = cache.Row.transformed(QTransform(0, 1, 1, 0, 0, 0)).mirrored(false, true);
  }
  const auto kk = static_cast<float>(k - j), tf = static_cast<float>(t), jf = static_cast<float>(j);
  const float opacity = static_cast<float>(props.Opacity) / 255;
  FPainter.Save();
  if (!props.HasBackground) {
    // Nothing is painted over the element's own box.
    QPainterPath mask;
    mask.setFillRule(Qt::OddEvenFill);
    mask.addRect(qvx::draw::ToQRectF(Grown(s, tf)));
    const QRectF box = qvx::draw::ToQRectF(Grown(props.R, -0.5f));
    if (props.MaxBorderRadius < 1)
      mask.addRect(box);
    else
      mask.addRoundedRect(box, props.MaxBorderRadius, props.MaxBorderRadius);
    FPainter.IntersectClipPath(mask);
  }
  if (props.HOffset > tf || props.VOffset > tf)
    FPainter.FillRect({s.Left + tf - jf - 1, s.Top + tf - jf - 1, s.Right - tf + jf + 1, s.Bottom - tf + jf + 1},
                      QBrush(qvx::draw::ToQColor(props.Color)));
  FPainter.SetAntialiasing(false);
  const auto piece = [&](const QImage& image, const TRectF& dest) {
    FPainter.DrawImage(image, dest, QRectF(image.rect()), opacity, true);
  };
  const QImage& row = cache.Row;
  const QImage rowPart = row.copy(0, 0, k - j, 1);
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
  const int c = static_cast<int>(RoundHalfEven(2.0f * static_cast<float>(a) + rw));
  const int f = static_cast<int>(RoundHalfEven(2.0f * static_cast<float>(a) + rh));
  TDXBlurCache& cache = *FBlurCache;
  if (!cache.Same(static_cast<int>(RoundHalfEven(props.MaxBorderRadius)), props.Blur, props.Color, true, rw, rh)) {
    QImage bitmap = qvx::draw::THtD2DHelper::Instance().CreateTarget(c, f);
    if (bitmap.isNull()) return;
    const auto af = static_cast<float>(a);
    {
      QPainter p(&bitmap);
      p.translate(af - r.Left, af - r.Top);
      QPainterPath shape;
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
        BlurBitmap(pixels, {a, a, c - a, f - a}, props.Color, props.OneBorderRadius,
                   static_cast<int>(std::ceil(props.MaxBorderRadius)), props.Blur);
      });
    // The element's own box is cut out.
    const float left = af - props.HOffset, top = af - props.VOffset;
    QPainter p(&bitmap);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    if (props.MaxBorderRadius <= 1) {
      p.fillRect(QRectF(left, top, rw - 1, rh - 1), Qt::transparent);
    } else {
      const float radius = props.MaxBorderRadius;
      const int zone = static_cast<int>(radius);
      const int first = static_cast<int>(top), last = static_cast<int>(top + rh) - 1;
      for (int y = first; y <= last; ++y) {
        const int n = std::min(y - first, last - y);
        float inset = 0;
        if (n < zone) inset = radius - std::sqrt(radius * radius - static_cast<float>((zone - n) * (zone - n)));
        p.fillRect(QRectF(left + inset, y, rw - 2 * inset, 1), Qt::transparent);
      }
    }
    p.end();
    cache.Corner = bitmap;
  }
  FPainter.DrawImage(cache.Corner,
                     {r.Left - static_cast<float>(a) + props.HOffset, r.Top - static_cast<float>(a) + props.VOffset,
                      r.Left - static_cast<float>(a) + props.HOffset + static_cast<float>(c),
                      r.Top - static_cast<float>(a) + props.VOffset + static_cast<float>(f)},
                     QRectF(cache.Corner.rect()), static_cast<float>(props.Opacity) / 255, true);
}

}  // namespace html
