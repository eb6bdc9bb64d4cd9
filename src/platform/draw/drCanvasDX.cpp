#include "platform/draw/drCanvasDX.h"

#include "platform/draw/drImageDX.h"

#include <QLinearGradient>
#include <QPainterPathStroker>
#include <QRadialGradient>

#include <cmath>
#include <mutex>
#include <numbers>

#include "html/base/htBitmap.h"
#include "html/base/htNumUtils.h"
#include "platform/draw/drCanvasShared.h"
#include "platform/draw/drMetaCanvas.h"
#include "platform/draw/drDirect2D.h"
#include "html/fonts/htFontLookup.h"
#include "platform/draw/drObjectsGP.h"
#include "platform/draw/drShadowDX.h"

namespace html {

using qvx::draw::ToQColor;
using qvx::draw::ToQRectF;

namespace {

// The default stroke's miter limit, in Qt's units (pen widths).
constexpr qreal kMiterLimit = 2;

bool NearlyZero(float v)
{
  return SameSingle(v, 0);
}

float RoundHalfEven(float v)
{
  return std::nearbyint(v);
}

bool TransparentSolid(const THtBrush& brush)
{
  return brush.Kind == hbSolid && (brush.GetColor() >> 24) == 0;
}

const THtPathDX& OwnPath(const THtPath& path)
{
  return OwnObject<const THtPathDX>(path, u"path");
}

// Start and end of a linear gradient over the rectangle at the angle
// (degrees, 0 to 360): from a corner towards the opposite side.
std::pair<QPointF, QPointF> GradientLine(const TRectF& g, float angle)
{
  const double l = g.Left, t = g.Top, r = g.Right, b = g.Bottom;
  const double ratio = NearlyZero(g.Bottom - g.Top) ? 100 : (r - l) / (b - t);
  const auto rad = [](double degrees) { return degrees * std::numbers::pi / 180; };
  if (angle <= 90) {
    const double a = rad(angle);
    if (angle > 89 || std::tan(a) >= ratio) return {{l, b}, {r, b - std::cos(a) * (r - l)}};
    return {{l, b}, {l + std::sin(a) * (b - t), t}};
  }
  if (angle <= 180) {
    const double a = rad(180 - angle);
    if (angle > 179 || std::tan(a) <= ratio) return {{l, t}, {l + std::sin(a) * (b - t), b}};
    return {{l, t}, {r, t + std::cos(a) * (r - l)}};
  }
  if (angle <= 270) {
    const double a = rad(angle - 180);
    if (angle > 269 || std::tan(a) >= ratio) return {{r, t}, {l, t + std::cos(a) * (r - l)}};
    return {{r, t}, {r - std::sin(a) * (b - t), b}};
  }
  const double a = rad(angle - 270);
  if (angle > 359 || std::tan(a) >= ratio) return {{r, b}, {r - std::cos(a) * (b - t), t}};
  return {{r, b}, {l, b - std::sin(a) * (r - l)}};
}

// The brush's colours as stops, mirrored beyond both ends.
void SetStops(QGradient& gradient, const THtBrush& brush)
{
  for (std::size_t i = 0; i < brush.GradientColors.size() && i < brush.GradientPositions.size(); ++i)
    gradient.setColorAt(std::clamp<double>(brush.GradientPositions[i], 0, 1), ToQColor(brush.GradientColors[i]));
  gradient.setSpread(QGradient::ReflectSpread);
}

}  // namespace

THtCanvasDX::THtCanvasDX(const THtDXFontCollection* fonts) : THtRasterCanvasOf(fonts, nullptr) {}

THtCanvasDX::~THtCanvasDX() = default;

bool THtCanvasDX::IsDirectXSupported()
{
  static bool supported = false;
  static std::once_flag probed;
  std::call_once(probed, [] {
    try {
      supported = qvx::draw::THtD2DHelper::Instance().CanPaint();
    } catch (const std::exception&) {
      supported = false;
    }
  });
  return supported;
}

THtCanvasFactory THtCanvasDX::PrintCanvasClass() const
{
  return [fonts = FFonts] { return std::make_unique<THtMetaCanvasDX>(std::make_shared<THtCanvasDX>(fonts)); };
}

THtCanvasFlags THtCanvasDX::GetFlags() const
{
  return {hcfCacheTextWidth, hcfScaleCanvasDrawing, hcfSupportsTextLayouts, hcfSupportsSimpleLayouts, hcfFullRepaint};
}

void THtCanvasDX::GetFonts(std::vector<String>& list)
{
  for (String& family : html::SystemFontFamilies()) list.push_back(std::move(family));
}

// --- scene and state ---

void THtCanvasDX::BeginScene(THtCanvasScene& scene)
{
  if (!IsDirectXSupported()) return;
  THtCanvas::BeginScene(scene);
  auto* target = dynamic_cast<THtBitmapGP*>(Scene.Canvas);
  // The bitmap is bound at the viewport; drawing coordinates start at the clip rectangle.
  BeginPainting(target ? target : dynamic_cast<THtBitmapGP*>(Scene.Bitmap),
                QPoint(Scene.ViewPort.Left - Scene.ClipRect.Left, Scene.ViewPort.Top - Scene.ClipRect.Top));
  // A bitmap keeps no earlier frame to scroll: a scrolled scene repaints everything.
  if (RoundHalfEven(Scene.ScrollX) != 0 || RoundHalfEven(Scene.ScrollY) != 0) Scene.UpdateRects.clear();
  const TRect& v = Scene.ViewPort;
  FPainter.IntersectDeviceRegion(QRegion(v.Left, v.Top, v.Right - v.Left, v.Bottom - v.Top));
  FSmoothing = true;
  SaveState();
  if (!Scene.UpdateRects.empty()) {
    THtPathDX updates(true);
    for (const TRect& u : Scene.UpdateRects)
      updates.AddRectangle(static_cast<float>(u.Left), static_cast<float>(u.Top), static_cast<float>(u.Right - u.Left),
                           static_cast<float>(u.Bottom - u.Top));
    IntersectClip(updates);
  }
  FNeedRestoreState = true;
  TranslateTransform(static_cast<float>(Scene.ViewPort.Left) + Scene.OffsetX * Scene.Scale,
                     static_cast<float>(Scene.ViewPort.Top) + Scene.OffsetY * Scene.Scale);
  if (!SameSingle(Scene.Scale, 1)) ScaleTransform(Scene.Scale, Scene.Scale);
  FTarget->Valid = true;
}

void THtCanvasDX::BeforeEndScene()
{
  THtCanvas::BeforeEndScene();
  if (!FNeedRestoreState) return;
  const THtMatrixData m = FCurrentMatrix;
  RestoreState();
  FNeedRestoreState = false;
  MatrixTransform(m, false);
}

void THtCanvasDX::EndScene()
{
  if (FNeedRestoreState) {
    RestoreState();
    FNeedRestoreState = false;
  }
  FMaskDepths.clear();
  THtRasterCanvas::EndScene();
}

void THtCanvasDX::RestoreState()
{
  for (; Painting() && !FMaskDepths.empty() && FMaskDepths.back() >= SavedStates(); FMaskDepths.pop_back())
    FPainter.PopMaskLayer();
  THtRasterCanvas::RestoreState();
}

void THtCanvasDX::IntersectClip(const TRectF& r)
{
  if (!Painting()) return;
  const bool empty = r.Right - r.Left <= 0 || r.Bottom - r.Top <= 0;
  FPainter.IntersectClipRect(empty ? TRectF{0, 0, 0, 0} : r);
}

void THtCanvasDX::SetClip(const TRectF& r)
{
  IntersectClip(r);
}

void THtCanvasDX::IntersectClip(const THtPath& clipPath)
{
  const auto& own = OwnPath(clipPath);
  const TRectF r = own.GetBounds(nullptr);
  const THtCustomPath* custom = own.CustomPath();
  if (custom->IsRect() && !custom->HasCurves()) {
    IntersectClip(r);
    return;
  }
  const TRectF d = FCurrentMatrix.TransformRect(r);
  const TRect& c = Scene.ClipRect;
  const bool overlaps = RoundHalfEven(d.Left) < static_cast<float>(c.Right) &&
                        RoundHalfEven(d.Right) > static_cast<float>(c.Left) &&
                        RoundHalfEven(d.Top) < static_cast<float>(c.Bottom) &&
                        RoundHalfEven(d.Bottom) > static_cast<float>(c.Top);
  if (!overlaps) {
    IntersectClip(r);
    return;
  }
  if (Painting()) FPainter.IntersectClipPath(own.Geometry());
}

void THtCanvasDX::IntersectClip(const THtImage& clipImage)
{
  const auto* own = dynamic_cast<const THtImageDX*>(&clipImage);
  const QImage* mask = own && Painting() ? own->EnsureImageBitmap(own->Width, own->Height) : nullptr;
  if (!mask) return;
  FPainter.PushMaskLayer(*mask);
  FMaskDepths.push_back(SavedStates());
}

void THtCanvasDX::SetSmoothingMode(bool smooth)
{
  if (smooth == FSmoothing) return;
  FSmoothing = smooth;
  if (Painting()) FPainter.SetAntialiasing(smooth);
}

void THtCanvasDX::Clear(std::uint32_t color)
{
  if (!Painting()) return;
  if ((color >> 24) == 0) color |= 0xFF000000;
  const TRect& v = Scene.ViewPort;
  FPainter.FillDeviceRect(QRect(v.Left, v.Top, v.Right - v.Left, v.Bottom - v.Top), ToQColor(color));
}

// --- snapping ---

float THtCanvasDX::SnapToPixel(float v) const
{
  const float a11 = FCurrentMatrix.a11();
  switch (FCurrentMatrix.Flags) {
    case mfIdentity:
    case mfTranslation: return static_cast<float>(RoundHalfAway(v));
    case mfScale:
    case mfNegativeScale: return NearlyZero(a11) ? v : static_cast<float>(RoundHalfAway(v * a11)) / a11;
    case mfRotation: return v;
  }
  return v;
}

float THtCanvasDX::SnapToPixelCentre(float v, bool centre) const
{
  const float a11 = FCurrentMatrix.a11();
  const bool scaled = FCurrentMatrix.Flags == mfScale || FCurrentMatrix.Flags == mfNegativeScale;
  if (!scaled || NearlyZero(a11) || a11 >= 9) return v;
  if (centre) return static_cast<float>(RoundHalfAway(a11 * (v - 0.5f))) / a11 + 0.5f / a11;
  return static_cast<float>(RoundHalfAway(v * a11)) / a11;
}

float THtCanvasDX::SnapLineWidth(float w) const
{
  if (NearlyZero(w)) return 0;
  const float a11 = FCurrentMatrix.a11();
  if (a11 <= 0 || FCurrentMatrix.a12() != 0) return w;
  return static_cast<float>(std::max<std::int64_t>(RoundHalfAway(w * a11), 1)) / a11;
}

// --- pens and brushes ---

QPen THtCanvasDX::StrokeStyle(const THtPen& pen, float width) const
{
  QPen res(ToQColor(pen.GetColor()), width);
  res.setMiterLimit(kMiterLimit);
  res.setJoinStyle(Qt::MiterJoin);
  res.setCapStyle(Qt::FlatCap);
  const bool plain = pen.GetStyle() == hpsSolid && pen.GetLineJoin() == ljMiter && pen.GetLineCap() == lcFlat &&
                     pen.Dashes.empty();
  if (plain) return res;
  if (pen.GetStyle() == hpsClear) return QPen(Qt::NoPen);
  static constexpr Qt::PenJoinStyle kJoins[] = {Qt::MiterJoin, Qt::BevelJoin, Qt::RoundJoin};
  static constexpr Qt::PenCapStyle kCaps[] = {Qt::FlatCap, Qt::SquareCap, Qt::RoundCap};
  res.setJoinStyle(kJoins[pen.GetLineJoin()]);
  res.setCapStyle(kCaps[pen.GetLineCap()]);
  res.setMiterLimit(0.5);
  // Dashes in pen widths, each with square ends: half a width grows on each side.
  QList<qreal> pattern;
  if (!pen.Dashes.empty())
    pattern = QList<qreal>(pen.Dashes.begin(), pen.Dashes.end());
  else if (pen.GetStyle() == hpsDash)
    pattern = {2, 2};
  else if (pen.GetStyle() == hpsDot)
    pattern = {0, 2};
  else if (pen.GetStyle() == hpsDashDot)
    pattern = {2, 2, 0, 2};
  else if (pen.GetStyle() == hpsDashDotDot)
    pattern = {2, 2, 0, 2, 0, 2};
  if (!pattern.empty()) {
    if (pattern.size() % 2) pattern.append(QList<qreal>(pattern));
    res.setCapStyle(Qt::SquareCap);
    res.setDashPattern(pattern);
    res.setDashOffset(pen.GetDashOffset());
  }
  return res;
}

QBrush THtCanvasDX::MakeBrush(THtBrush& brush)
{
  switch (brush.Kind) {
    case hbSolid: return QBrush(ToQColor(brush.GetColor()));
    case hbGradient: {
      brush.Angle = NormalizedAngle(brush.Angle);
      if (brush.GradientColors.empty()) {
        brush.GradientColors.push_back(0);
        brush.GradientPositions.push_back(0);
      }
      const auto [start, end] = GradientLine(brush.GradientRect, brush.Angle);
      QLinearGradient gradient(start, end);
      SetStops(gradient, brush);
      QBrush res(gradient);
      res.setTransform(qvx::draw::ToQTransform(brush.Matrix));
      return res;
    }
    case hbRadial: {
      if (brush.GradientColors.empty()) return QBrush(Qt::NoBrush);
      QRadialGradient gradient(QPointF(brush.CX, brush.CY), brush.Radius, QPointF(brush.FX, brush.FY));
      SetStops(gradient, brush);
      QBrush res(gradient);
      if (brush.Matrix.Flags != mfIdentity) res.setTransform(qvx::draw::ToQTransform(brush.Matrix));
      return res;
    }
    case hbImage: return ImageBrush(brush);
  }
  return QBrush(Qt::NoBrush);
}

// --- shapes ---

void THtCanvasDX::DrawPath(THtPen& pen, const THtPath& path)
{
  const auto& own = OwnPath(path);
  if (Painting()) FPainter.StrokePath(own.Geometry(), StrokeStyle(pen, pen.GetWidth()));
}

void THtCanvasDX::FillPath(THtBrush& brush, const THtPath& path)
{
  const auto& own = OwnPath(path);
  if (Painting() && !TransparentSolid(brush)) FPainter.FillPath(own.Geometry(), MakeBrush(brush));
}

bool THtCanvasDX::PointInPath(float x, float y, const THtPath& path)
{
  return OwnPath(path).Geometry().contains(QPointF(x, y));
}

bool THtCanvasDX::PointOnPath(float x, float y, const THtPath& path, float w)
{
  QPainterPathStroker stroker;
  stroker.setWidth(w);
  return stroker.createStroke(OwnPath(path).Geometry()).contains(QPointF(x, y));
}

void THtCanvasDX::DrawLine(THtPen& pen, float x1, float y1, float x2, float y2)
{
  if (x1 == x2) {
    y1 = SnapToPixel(y1);
    y2 = SnapToPixel(y2);
    x1 = x2 = SnapToPixel(x1);
  } else if (y1 == y2) {
    x1 = SnapToPixel(x1);
    x2 = SnapToPixel(x2);
    y1 = y2 = SnapToPixel(y1);
  }
  if (Painting()) FPainter.DrawLine({x1, y1}, {x2, y2}, StrokeStyle(pen, SnapLineWidth(pen.GetWidth())));
}

void THtCanvasDX::DrawArc(THtPen& pen, float x, float y, float w, float h, float startAngle, float sweepAngle)
{
  THtPathDX arc(false);
  arc.AddArc(SnapToPixelCentre(x, true), SnapToPixelCentre(y, true), SnapToPixel(w), SnapToPixel(h), startAngle,
             sweepAngle, SnapLineWidth(pen.GetWidth()));
  DrawPath(pen, arc);
}

void THtCanvasDX::FillEllipse(THtBrush& brush, float x, float y, float w, float h)
{
  if (!Painting()) return;
  QPainterPath ellipse;
  ellipse.addEllipse(QRectF(x, y, w, h));
  FPainter.FillPath(ellipse, MakeBrush(brush));
}

void THtCanvasDX::DrawEllipse(THtPen& pen, float x, float y, float w, float h)
{
  if (!Painting()) return;
  FPainter.SetAntialiasing(true);
  FPainter.DrawEllipse({x, y, x + w, y + h}, StrokeStyle(pen, pen.GetWidth()));
  FPainter.SetAntialiasing(FSmoothing);
}

void THtCanvasDX::FillRectangle(THtBrush& brush, float x, float y, float w, float h)
{
  if (!Painting() || TransparentSolid(brush)) return;
  QPainterPath area;
  area.addRect(QRectF(x, y, w, h).normalized());
  FPainter.FillPath(area, MakeBrush(brush));
}

void THtCanvasDX::DrawRectangle(THtPen& pen, float x, float y, float w, float h)
{
  SetSmoothingMode(false);
  const float p = pen.GetWidth() / 2;
  QPainterPath outline;
  outline.addRect(QRectF(x + p, y + p, w - 2 * p, h - 2 * p));
  if (Painting()) FPainter.StrokePath(outline, StrokeStyle(pen, SnapLineWidth(pen.GetWidth())));
  SetSmoothingMode(true);
}

void THtCanvasDX::RoundRect(THtPen& pen, const TRectF& r, float radiusX, float radiusY)
{
  if (!Painting()) return;
  const float p = pen.GetWidth() / 2;
  QPainterPath outline;
  outline.addRoundedRect(QRectF(r.Left + p, r.Top + p, r.Right - r.Left - 2 * p, r.Bottom - r.Top - 2 * p),
                         std::max(radiusX - p, 0.0f), std::max(radiusY - p, 0.0f));
  FPainter.StrokePath(outline, StrokeStyle(pen, pen.GetWidth()));
}

void THtCanvasDX::FillRoundRect(THtBrush& brush, const TRectF& r, float radiusX, float radiusY)
{
  if (!Painting()) return;
  QPainterPath area;
  area.addRoundedRect(ToQRectF(r), radiusX, radiusY);
  FPainter.FillPath(area, MakeBrush(brush));
}

}  // namespace html

// ---------------------------------------------------------------- images
// Images, bitmaps, form controls and blurring of the screen canvas.
namespace html {

namespace {

int RoundHalfEvenToInt(float v)
{
  return static_cast<int>(std::nearbyint(v));
}

// A side of the device size of a picture, at most its own (0 for none).
int ScaledSide(float device, int own)
{
  return device > 0 ? static_cast<int>(std::ceil(std::min(device, static_cast<float>(own)))) : 0;
}

TRect RoundedRect(const TRectF& r)
{
  return {RoundHalfEvenToInt(r.Left), RoundHalfEvenToInt(r.Top), RoundHalfEvenToInt(r.Right), RoundHalfEvenToInt(r.Bottom)};
}

}  // namespace

QBrush THtCanvasDX::ImageBrush(const THtBrush& brush) const
{
  const auto* image = dynamic_cast<const THtImageDX*>(brush.Image);
  const QImage* bitmap = image ? image->EnsureImageBitmap(image->Width, image->Height) : nullptr;
  if (!bitmap) return QBrush(Qt::transparent);
  QBrush res(*bitmap);
  const float s = (brush.FillRect.Right - brush.FillRect.Left) / static_cast<float>(image->Width);
  res.setTransform(QTransform::fromScale(s, s) * QTransform::fromTranslate(brush.FillRect.Left, brush.FillRect.Top));
  return res;
}

bool THtCanvasDX::HasPicture(const THtImage& image) const
{
  const auto* own = dynamic_cast<const THtImageDX*>(&image);
  return own && own->Valid();
}

void THtCanvasDX::DrawPicture(const THtImage& image, const TRectF& r, float opacity)
{
  const auto* own = static_cast<const THtImageDX*>(&image);
  const THtMatrixData& m = FCurrentMatrix;
  const float deviceWidth = std::abs(m.a11() + m.a12()) * (r.Right - r.Left);
  const float deviceHeight = std::abs((m.a22() + m.a21()) * (r.Bottom - r.Top));
  // Beyond the image's own size the painter scales, and only what shows.
  const QImage* bitmap = own->EnsureImageBitmap(ScaledSide(deviceWidth, own->Width), ScaledSide(deviceHeight, own->Height));
  if (!bitmap) return;
  TRectF dest = r;
  if (std::abs(deviceWidth - static_cast<float>(own->Width)) <= 1)
    dest = {SnapToPixel(r.Left), SnapToPixel(r.Top), SnapToPixel(r.Right), SnapToPixel(r.Bottom)};
  SetSmoothingMode(false);
  FPainter.DrawImage(*bitmap, dest, QRectF(bitmap->rect()), opacity, true);
}

void THtCanvasDX::TileDrawing(const THtImage& image, const TRectF& r, float tileWidth, float tileHeight,
                              TPointF origin, bool repeatX, bool repeatY, float opacity, float radius)
{
  if (!image.Valid()) return;
  SaveState();
  IntersectClip(r);
  THtRasterCanvas::TileDrawing(image, r, tileWidth, tileHeight, origin, repeatX, repeatY, opacity, radius);
  RestoreState();
}

void THtCanvasDX::TilePicture(const THtImage& image, const TRectF& r, float tileWidth, float tileHeight,
                              TPointF origin, bool repeatX, bool repeatY, float opacity)
{
  const auto* own = static_cast<const THtImageDX*>(&image);
  const QImage* bitmap = own->EnsureImageBitmap(own->Width, own->Height);
  if (!bitmap) return;
  TRectF area = r;
  if (!repeatX) area.Right = std::min(area.Right, r.Left + tileWidth);
  if (!repeatY) area.Bottom = std::min(area.Bottom, r.Top + tileHeight);
  if (!CutToView(*this, area)) return;
  // One fill with the image as its pattern: the tile grid starts at R's
  // corner less the origin.
  FPainter.FillTiled(*bitmap, area, static_cast<double>(r.Left) - origin.X, static_cast<double>(r.Top) - origin.Y,
                     opacity);
}

void THtCanvasDX::DrawControl(const TRect& bitmapRect, const TRectF& glyph, const TRectF& dest, bool radio, int dpi,
                              bool checked, bool active, bool hover, bool disabled)
{
  if (!Painting() || bitmapRect.Right <= 0 || bitmapRect.Bottom <= 0) return;
  THtBitmapDX bitmap(bitmapRect.Right, bitmapRect.Bottom);
  THtCanvasScene scene;
  scene.Init(bitmapRect, &bitmap);
  THtCanvasDX painter(FFonts);
  painter.BeginScene(scene);
  if (radio)
    painter.THtCanvas::DrawRadio(glyph, dpi, checked, active, hover, disabled);
  else
    painter.THtCanvas::DrawCheck(glyph, dpi, checked, active, hover, disabled);
  painter.BeforeEndScene();
  painter.EndScene();
  FPainter.DrawImage(bitmap.Image(), dest, QRectF(bitmap.Image().rect()), 1, true);
}

void THtCanvasDX::DrawCheck(const TRectF& r, int dpi, bool checked, bool active, bool hover, bool disabled)
{
  TRect box = RoundedRect(r);
  box.Right += 2;
  box.Bottom += 2;
  const int w = RoundHalfEvenToInt(static_cast<float>(dpi * (box.Right - box.Left)) / 96);
  const int h = RoundHalfEvenToInt(static_cast<float>(dpi * (box.Bottom - box.Top)) / 96);
  const TRectF glyph{1, 1, static_cast<float>(w - 2), static_cast<float>(h - 2)};
  const TRectF dest{static_cast<float>(box.Left), static_cast<float>(box.Top - 1), static_cast<float>(box.Right - 1),
                    static_cast<float>(box.Bottom - 1)};
  DrawControl({0, 0, w, h}, glyph, dest, false, dpi, checked, active, hover, disabled);
}

void THtCanvasDX::DrawRadio(const TRectF& r, int dpi, bool checked, bool active, bool hover, bool disabled)
{
  const TRect box = RoundedRect(r);
  const int w = box.Right - box.Left, h = box.Bottom - box.Top;
  const TRectF glyph{0, 0, static_cast<float>(w), static_cast<float>(h)};
  const TRectF dest{static_cast<float>(box.Left), static_cast<float>(box.Top), static_cast<float>(box.Right),
                    static_cast<float>(box.Bottom)};
  DrawControl({0, 0, w, h}, glyph, dest, true, dpi, checked, active, hover, disabled);
}

void THtCanvasDX::BlurRect(const TRectF& r, const THtPath*, float blurRadius)
{
  if (!Painting() || blurRadius <= 0) return;
  const TRectF d = DeviceMatrix().TransformRect(r);
  const TGaussianKernel kernel = MakeGaussianKernel(std::clamp(blurRadius, 0.11f, 999.0f));
  const int margin = kernel.Radius;
  // Only what can show is blurred, with the kernel's reach beyond it; the
  // clip is the scene's, the bitmap bound at the binding's offset.
  const TRect clip = DeviceClipRect();
  const int dx = BindingOffset().x(), dy = BindingOffset().y();
  const TRectF cut{std::max(d.Left, static_cast<float>(clip.Left + dx - margin)),
                   std::max(d.Top, static_cast<float>(clip.Top + dy - margin)),
                   std::min(d.Right, static_cast<float>(clip.Right + dx + margin)),
                   std::min(d.Bottom, static_cast<float>(clip.Bottom + dy + margin))};
  if (!(cut.Left < cut.Right) || !(cut.Top < cut.Bottom)) return;
  const auto w = static_cast<int>(std::ceil(cut.Right - cut.Left));
  const auto h = static_cast<int>(std::ceil(cut.Bottom - cut.Top));
  const QRect source(RoundHalfEvenToInt(cut.Left), RoundHalfEvenToInt(cut.Top), w, h);
  // What is drawn so far, a mask layer still open included.
  const QImage pixels = FPainter.Surface().copy(source);
  // Transparent beyond the edges: the copy sits inside a margin of the kernel's reach.
  THtBitmap work(w + 2 * margin, h + 2 * margin, pf32bit);
  for (int y = 0; y < work.Height(); ++y) std::fill_n(work.ScanLine(y), work.Width(), 0u);
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(pixels.constScanLine(y));
    std::copy_n(row, w, work.ScanLine(y + margin) + margin);
  }
  BlurBitmapPass(work, kernel, {0, 0, work.Width() - 1, work.Height() - 1}, {-1, -1, -1, -1});
  QImage blurred(w, h, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < h; ++y)
    std::copy_n(work.ScanLine(y + margin) + margin, w, reinterpret_cast<std::uint32_t*>(blurred.scanLine(y)));
  FPainter.Save();
  FPainter.SetTransform(THtMatrixData());
  FPainter.IntersectClipRect({d.Left, d.Top, d.Right, d.Bottom});
  FPainter.DrawImage(blurred, {static_cast<float>(source.left()), static_cast<float>(source.top()),
                               static_cast<float>(source.right() + 1), static_cast<float>(source.bottom() + 1)},
                     QRectF(blurred.rect()), 1, false);
  FPainter.Restore();
}

}  // namespace html

// ---------------------------------------------------------------- text
// Text of the screen canvas: runs shaped by the font's face and drawn as
// glyph runs, per-character spacing, strike-out and decoration lines.
namespace html {

using qvx::draw::ToQColor;

namespace {

bool IsBlank(StringView s)
{
  return std::all_of(s.begin(), s.end(), [](char16_t c) { return c <= u' '; });
}

int RunLength(StringView s, int firstChar, int length)
{
  return length < 0 ? static_cast<int>(s.size()) - firstChar + 1 : length;
}

// Carriage returns measure and draw as spaces; italic Times fonts show
// straight double quotes as opening quotes.
String PrepareRun(StringView run, const THtFontDX& font)
{
  String res(run);
  const bool curlQuotes = font.IsTimes && font.Style().Has(hfsItalic);
  for (char16_t& c : res)
    if (c == u'\r')
      c = u' ';
    else if (curlQuotes && c == u'"')
      c = u'\u201C';
  return res;
}

}  // namespace

float THtCanvasDX::MeasureString(StringView s, THtFont& font, const THtTextStyle& style, float, int firstChar,
                                 int length)
{
  length = RunLength(s, firstChar, length);
  if (!IsDirectXSupported() || length <= 0) return 0;
  auto& own = OwnObject<THtFontDX>(font, u"font");
  const String run = PrepareRun(TextRun(s, firstChar, length), own);
  return own.Measure(run, style.RTL, style.EditorMode) + static_cast<float>(length) * style.LetterSpacing;
}

void THtCanvasDX::DrawRun(StringView text, float x, float baseline, const THtFontDX& font, const THtTextStyle& style,
                          const std::span<const float>* spacing, int firstChar)
{
  static const std::vector<TFontFeature> plain;
  const String run = PrepareRun(text, font);
  const qvx::draw::TShapedRun shaped =
      font.Face().Shape(run, font.Height(), {.RTL = style.RTL, .Features = style.EditorMode ? &plain : &font.Features()});
  std::vector<float> advances = shaped.Advances;
  // The spacing of each character (GlyphSpacing); letter spacing to every glyph.
  if (spacing) {
    const std::vector<float> extra = GlyphSpacing(shaped, run.size(), *spacing, firstChar);
    for (std::size_t i = 0; i < advances.size(); ++i) advances[i] += extra[i];
  }
  const float letterSpacing = spacing ? style.LetterSpacing : 0;
  std::vector<QPointF> positions;
  positions.reserve(shaped.Glyphs.size());
  float pen = x;
  for (std::size_t i = 0; i < shaped.Glyphs.size(); ++i) {
    positions.emplace_back(pen + shaped.Offsets[i].X, baseline + shaped.Offsets[i].Y);
    pen += advances[i] + letterSpacing;
  }
  const QColor color = ToQColor(WithOpacity(style.Color, style.Opacity));
  FPainter.DrawShapedRun(font.RawFonts(), shaped, shaped.Glyphs.size(), positions, color);
  if (font.Style().Has(hfsStrikeOut)) {
    const float left = SnapToPixel(x);
    const float top = baseline - font.Strike - font.StrikeHeight / 2;
    FPainter.FillRect({left, top, left + shaped.Width, top + SnapLineWidth(font.StrikeHeight)}, QBrush(color));
  }
}

void THtCanvasDX::DrawString(StringView s, const TRectF& r, THtFont& font, const THtTextStyle& style, int firstChar,
                             int length)
{
  DrawText(s, r, OwnObject<THtFontDX>(font, u"font"), style, firstChar, length, r.Left - 0.5f, nullptr);
}

void THtCanvasDX::DrawStringEx(StringView s, const TRectF& r, THtFont& font, const THtTextStyle& style,
                               std::span<const float> spacing, THtBrush*, THtPen*, int firstChar, int length)
{
  DrawText(s, r, OwnObject<THtFontDX>(font, u"font"), style, firstChar, length, r.Left, &spacing);
}

void THtCanvasDX::DrawText(StringView s, const TRectF& r, const THtFontDX& font, const THtTextStyle& style,
                           int firstChar, int length, float left, const std::span<const float>* spacing)
{
  length = RunLength(s, firstChar, length);
  if (!Painting() || length <= 0 || style.Opacity == 0) return;
  const StringView text = TextRun(s, firstChar, length);
  const float baseline = SnapToPixelCentre(r.Top + font.Ascent, true);
  if (!IsBlank(text)) DrawRun(text, SnapToPixelCentre(left, true), baseline, font, style, spacing, firstChar);
  if (font.Style().Has(hfsUnderline))
    DrawDecorationLine(r.Left, r.Right, std::nearbyint(baseline + font.Underline) + 0.5f, style, font);
}

void THtCanvasDX::DrawDecorationLine(float x1, float x2, float y, const THtTextStyle& style, const THtFontDX& font)
{
  const auto width = static_cast<float>(font.UnderlineHeight);
  const std::uint32_t color = WithOpacity(style.DecorationColor, style.Opacity);
  if (style.DecorationStyle == tsWavy) {
    DrawWavyLine(x1, y, x2, y, GetPen(color, width));
    return;
  }
  QPen pen(ToQColor(color), width);
  pen.setCapStyle(Qt::FlatCap);
  if (style.DecorationStyle == tsDotted || style.DecorationStyle == tsDashed) {
    pen.setCapStyle(Qt::SquareCap);
    pen.setDashPattern(style.DecorationStyle == tsDotted ? QList<qreal>{0, 2} : QList<qreal>{2, 2});
    pen.setDashOffset(0.5);
  }
  FPainter.DrawLine({x1, y}, {x2, y}, pen);
}

}  // namespace html

namespace html {

std::unique_ptr<THtTextObject> THtCanvasDX::CreateTextObject(StringView s, THtFont& font, const THtTextStyle& style,
                                                             const TRectF&, int firstChar, int length)
{
  auto& own = OwnObject<THtFontDX>(font, u"font");
  length = RunLength(s, firstChar, length);
  String text(TextRun(s, firstChar, length));
  if (own.IsTimes && own.Style().Has(hfsItalic)) std::replace(text.begin(), text.end(), u'"', u'\u201C');
  static const std::vector<TFontFeature> plain;
  const std::vector<TFontFeature>& features = Scene.EditorMode                  ? plain
                                              : !own.FontFeatureSettings.empty() ? own.Features()
                                                                                 : qvx::draw::DefaultFontFeatures();
  auto res = std::make_unique<THtTextObjectDX>(*this, std::move(text), style, features);
  res->TextLength = static_cast<std::size_t>(std::max(length, 0));
  return res;
}

void THtCanvasDX::DrawGlyphs(std::span<const TLaidGlyph> glyphs, float x, float baseline, float letterSpacing,
                             const std::function<std::uint32_t(const TLaidGlyph&)>& colorOf)
{
  std::vector<std::uint32_t> ids;
  std::vector<QPointF> positions;
  for (std::size_t start = 0; start < glyphs.size();) {
    const THtFontDX* font = glyphs[start].Font;
    const TFontFace* face = glyphs[start].Face;
    const std::uint32_t color = colorOf(glyphs[start]);
    ids.clear();
    positions.clear();
    std::size_t i = start;
    for (; i < glyphs.size() && glyphs[i].Font == font && glyphs[i].Face == face && colorOf(glyphs[i]) == color; ++i) {
      ids.push_back(glyphs[i].Glyph);
      positions.emplace_back(x + glyphs[i].X + glyphs[i].Offset.X + static_cast<float>(i) * letterSpacing,
                             baseline + glyphs[i].Offset.Y);
    }
    FPainter.DrawGlyphRun(font->RawFonts().Of(*face), ids, positions, ToQColor(color));
    start = i;
  }
}

void THtCanvasDX::DrawTextObject(THtTextObject& textObject, const TRectF& r, THtFont& font)
{
  auto& text = OwnObject<THtTextObjectDX>(textObject, u"text object");
  auto& own = OwnObject<THtFontDX>(font, u"font");
  const THtTextStyle& style = text.TextStyle;
  if (!Painting() || style.Opacity <= 0) return;
  const float baseline = SnapToPixel(r.Top + own.Ascent);
  std::vector<TLaidGlyph> glyphs = text.Layout(own);
  const float lineWidth = glyphs.back().X;
  for (const THtUnderlineRec& u : text.Underlines) {
    const auto start = static_cast<std::size_t>(std::max(u.ustart - 1, 0));
    float left = SnapToPixelCentre(r.Left, true), width = r.Right - r.Left;
    if (start != 0 || static_cast<std::size_t>(u.ulength) != text.TextLength) {
      const auto [x, w] = THtTextObjectDX::RangeExtent(glyphs, start, static_cast<std::size_t>(u.ulength), lineWidth);
      left = r.Left + x;
      width = w;
    }
    DrawDecorationLine(left, left + width, SnapToPixelCentre(baseline + own.Underline + 0.5f, true), style, own);
  }
  glyphs.pop_back();
  const bool rotated = style.WritingMode != wmHorizontalTB;
  if (rotated) {
    SaveState();
    THtMatrixData m;
    if (style.WritingMode == wmSidewaysLR)
      m.Translate(r.Left - r.Right, own.Height());
    else
      m.Translate(0, -own.Height());
    m.Translate(-r.Left, -r.Top);
    m.Rotate(style.WritingMode == wmSidewaysLR ? -90.0f : 90.0f);
    m.Translate(r.Left, r.Top);
    MatrixTransform(m, true);
  }
  if (text.Ellipsis && lineWidth > r.Right - r.Left) {
    // Cut at a character so the line and the ellipsis fit the rectangle.
    const float ellipsis = own.Measure(u"\u2026", style.RTL, false);
    std::size_t keep = 0;
    while (keep < glyphs.size() && (keep + 1 < glyphs.size() ? glyphs[keep + 1].X : lineWidth) + ellipsis <= r.Right - r.Left)
      ++keep;
    const float end = keep < glyphs.size() ? glyphs[keep].X : lineWidth;
    glyphs.resize(keep);
    const qvx::draw::TShapedRun mark = own.Face().Shape(u"\u2026", own.Height(), {.Features = &own.Features()});
    for (std::size_t i = 0; i < mark.Glyphs.size(); ++i)
      glyphs.push_back({mark.Glyphs[i], end, mark.Offsets[i], text.Text.size(), &own, &qvx::draw::FaceOfGlyph(mark, i)});
  }
  const float x = SnapToPixelCentre(r.Left, true);
  if (text.Shadow) {
    const std::uint32_t shadow = WithOpacity(text.ShadowColor, style.Opacity);
    DrawGlyphs(glyphs, x + text.ShadowX, baseline + text.ShadowY, 0, [&](const TLaidGlyph&) { return shadow; });
  }
  const float letterSpacing = SameSingle(style.LetterSpacing, 0) ? 0 : style.LetterSpacing;
  DrawGlyphs(glyphs, x, baseline, letterSpacing, [&](const TLaidGlyph& g) {
    const bool coloured = g.Character < text.Colors.size() && text.Colors[g.Character] != 0;
    return WithOpacity(coloured ? text.Colors[g.Character] : style.Color, style.Opacity);
  });
  for (std::size_t i = 0; i < glyphs.size(); ++i)
    if (glyphs[i].Character < text.Struck.size() && text.Struck[glyphs[i].Character]) {
      const float left = x + glyphs[i].X + static_cast<float>(i) * letterSpacing;
      const float right = i + 1 < glyphs.size() ? x + glyphs[i + 1].X + static_cast<float>(i + 1) * letterSpacing : x + lineWidth;
      const float top = baseline - own.Strike - own.StrikeHeight / 2;
      FPainter.FillRect({left, top, right, top + SnapLineWidth(own.StrikeHeight)},
                        QBrush(ToQColor(WithOpacity(style.Color, style.Opacity))));
    }
  if (rotated) RestoreState();
}

}  // namespace html
