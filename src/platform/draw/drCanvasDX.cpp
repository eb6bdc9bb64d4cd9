#include "platform/draw/drCanvasDX.h"

#include "platform/draw/drImageDX.h"

#include <QLinearGradient>
#include <QPainterPathStroker>
#include <QRadialGradient>

#include <cmath>
#include <mutex>
#include <numbers>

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

String THtCanvasDX::DecodedFamily(const String& family)
{
  static const THtCanvasDX decoder;
  String res = family;
  decoder.DecodeFontFamily(res);
  return res;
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
