#include "platform/draw/drObjectsGDI.h"

#include <algorithm>
#include <cmath>

#include "html/base/htNumUtils.h"
#include "html/canvas/htDocumentConverter.h"
#include "html/fonts/htBitmapData.h"
#include "platform/draw/drRaster.h"

namespace html {

namespace {

// Halves to even, as the floating-point unit rounds.
float RoundEven(float v)
{
  return std::nearbyint(v);
}

float RoundAway(float v)
{
  return std::round(v);
}

QPointF Away(float x, float y)
{
  return {RoundAway(x), RoundAway(y)};
}

// A JPEG or PNG picture decoded by the image service; null without one or
// when it cannot decode the bytes.
QImage DecodedByImageService(const TBytes& bytes, THtImageType type)
{
  const std::shared_ptr<IHtImageConverter> service = THtDocumentConverter::ImageConverter();
  THtBitmapData bitmap;
  if (!service || !(type == itJPEG ? service->DecodeJPEG(bytes, bitmap) : service->DecodePNG(bytes, bitmap)))
    return {};
  bitmap.Convertto32();
  // The conversion makes the image's own copy of the pixels.
  return QImage(bitmap.Data().data(), bitmap.Width(), bitmap.Height(), bitmap.Stride(), QImage::Format_ARGB32)
      .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

// --- THtPenGDI ---

THtPenGDI::THtPenGDI(std::uint32_t color, float width) : THtPen(color, width)
{
  Build();
}

void THtPenGDI::SetColor(std::uint32_t color)
{
  THtPen::SetColor(color);
  Build();
}

void THtPenGDI::SetWidth(float width)
{
  THtPen::SetWidth(width);
  Build();
}

void THtPenGDI::SetStyle(THtPenStyle style)
{
  THtPen::SetStyle(style);
  Build();
}

void THtPenGDI::SetLineJoin(THtLineJoin join)
{
  THtPen::SetLineJoin(join);
  Build();
}

void THtPenGDI::SetLineCap(THtLineCap cap)
{
  THtPen::SetLineCap(cap);
  Build();
}

void THtPenGDI::SetDashes(std::span<const float> dashes)
{
  THtPen::SetDashes(dashes);
  Build();
}

void THtPenGDI::Assign(const THtPen& source)
{
  THtPen::Assign(source);
  Build();
}

void THtPenGDI::SetScale(float scale)
{
  FScale = scale;
  Build();
}

void THtPenGDI::Build()
{
  const float width = std::max(RoundEven(GetWidth()), 1.0f);
  Pen = QPen(qvx::draw::ToQColor(GetColor() | 0xFF000000), width);
  Pen.setMiterLimit(10);
  if (!Dashes.empty()) {
    // Dash lengths in device pixels (each dash at least one), in units of
    // the pen width as Qt wants them; an odd list repeats once more.
    QList<qreal> pattern;
    for (std::size_t i = 0; i < Dashes.size(); ++i) {
      float length = RoundEven(Dashes[i] * GetWidth() * FScale);
      if (i % 2 == 0) length = std::max(length, 1.0f);
      pattern.append(length / width);
    }
    if (pattern.size() % 2) pattern.append(QList<qreal>(pattern));
    Pen.setDashPattern(pattern);
    Pen.setCapStyle(Qt::FlatCap);
    Pen.setJoinStyle(Qt::MiterJoin);
    return;
  }
  static constexpr Qt::PenStyle kStyles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine,
                                             Qt::DashDotLine, Qt::DashDotDotLine, Qt::NoPen};
  static constexpr Qt::PenJoinStyle kJoins[] = {Qt::MiterJoin, Qt::BevelJoin, Qt::RoundJoin};
  static constexpr Qt::PenCapStyle kCaps[] = {Qt::FlatCap, Qt::SquareCap, Qt::RoundCap};
  Pen.setStyle(kStyles[GetStyle()]);
  Pen.setJoinStyle(kJoins[GetLineJoin()]);
  Pen.setCapStyle(kCaps[GetLineCap()]);
}

std::unique_ptr<THtPen> THtPenGDI::NewPen(std::uint32_t color, float width) const
{
  return std::make_unique<THtPenGDI>(color, width);
}

// --- THtPathGDI ---

THtPathGDI::THtPathGDI(bool forClip) : THtPathGP(forClip), FCD(forClip ? 1 : 0)
{
  Device.setFillRule(Qt::OddEvenFill);
}

void THtPathGDI::SetFillModeWinding(bool value)
{
  THtPathGP::SetFillModeWinding(value);
  Device.setFillRule(value ? Qt::WindingFill : Qt::OddEvenFill);
}

void THtPathGDI::Clear()
{
  THtPathGP::Clear();
  Device.clear();
  CancelShortcut();
}

std::unique_ptr<THtPath> THtPathGDI::Clone() const
{
  auto res = std::make_unique<THtPathGDI>(FForClip);
  CloneInto(*res);
  res->Device = Device;
  res->FHasCurves = FHasCurves;
  res->FIsRect = FIsRect;
  res->FIsRoundRect = FIsRoundRect;
  return res;
}

void THtPathGDI::CloseFigure()
{
  THtPathGP::CloseFigure();
  Device.closeSubpath();
}

void THtPathGDI::MoveTo(float x, float y)
{
  THtPathGP::MoveTo(x, y);
  if (!FNested) Device.moveTo(Away(x, y));
}

void THtPathGDI::LineTo(float x, float y)
{
  THtPathGP::LineTo(x, y);
  if (FNested) return;
  CancelShortcut();
  Device.lineTo(Away(x, y));
}

void THtPathGDI::AddLine(float x1, float y1, float x2, float y2)
{
  const bool outer = !FNested;
  FNested = true;
  THtPathGP::AddLine(x1, y1, x2, y2);
  FNested = !outer;
  if (!outer) return;
  CancelShortcut();
  if (x1 == x2 || y1 == y2) {
    Device.moveTo(Away(x1 - 0.5f, y1 - 0.5f));
    Device.lineTo(Away(x2 - 0.5f, y2 - 0.5f));
    return;
  }
  FHasCurves = true;
  Device.moveTo(Away(x1, y1));
  Device.lineTo(Away(x2, y2));
}

void THtPathGDI::AddArc(float x, float y, float w, float h, float startAngle, float sweepAngle, float width)
{
  THtPathGP::AddArc(x, y, w, h, startAngle, sweepAngle, width);
  FHasCurves = true;
  if (FNested) return;
  CancelShortcut();
  // Our angles run clockwise (y down); Qt's run counter-clockwise.
  const QRectF box(QPointF(RoundEven(x - 0.01f), RoundEven(y - 0.01f)),
                   QPointF(RoundEven(x + w - 0.01f), RoundEven(y + h - 0.01f)));
  if (Device.elementCount() == 0) Device.arcMoveTo(box, -startAngle);
  Device.arcTo(box, -startAngle, -sweepAngle);
}

void THtPathGDI::AddRectangle(float x, float y, float w, float h)
{
  const bool alone = Empty();
  THtPathGP::AddRectangle(x, y, w, h);
  const float left = RoundEven(x), top = RoundEven(y), right = RoundEven(x + w), bottom = RoundEven(y + h);
  Device.addRect(QRectF(QPointF(left, top), QPointF(right + static_cast<float>(FCD), bottom + static_cast<float>(FCD))));
  if (alone) FIsRect = true;
  else CancelShortcut();
}

void THtPathGDI::AddRoundRect(float x, float y, float w, float h, float radiusX, float radiusY)
{
  const bool alone = Empty();
  FNested = true;
  THtPathGP::AddRoundRect(x, y, w, h, radiusX, radiusY);
  FNested = false;
  FHasCurves = true;
  const float cd = static_cast<float>(FCD);
  const QRectF box(QPointF(RoundEven(x - 0.01f), RoundEven(y - 0.01f)),
                   QPointF(RoundEven(x + w - 0.01f) + cd, RoundEven(y + h - 0.01f) + cd));
  // The corner sizes are diameters, whole pixels.
  Device.addRoundedRect(box, RoundEven(2 * radiusX) / 2, RoundEven(2 * radiusY) / 2);
  CancelShortcut();
  FIsRoundRect = alone;
}

void THtPathGDI::AddBeziers(const TPointFArray& points)
{
  THtPathGP::AddBeziers(points);
  CancelShortcut();
  if (points.empty()) return;
  FHasCurves = true;
  for (std::size_t i = 0; i + 2 < points.size(); i += 3)
    Device.cubicTo(QPointF(RoundEven(points[i].X), RoundEven(points[i].Y)),
                   QPointF(RoundEven(points[i + 1].X), RoundEven(points[i + 1].Y)),
                   QPointF(RoundEven(points[i + 2].X), RoundEven(points[i + 2].Y)));
}

void THtPathGDI::AddPath(const THtPath& path)
{
  const auto* other = dynamic_cast<const THtPathGDI*>(&path);
  if (!other) throw EInvalidCast(u"Invalid class typecast");
  const bool alone = Empty();
  THtPathGP::AddPath(path);
  Device.addPath(other->Device);
  FHasCurves = FHasCurves || other->FHasCurves;
  FIsRect = alone && other->FIsRect;
  FIsRoundRect = alone && other->FIsRoundRect;
}

TRectF THtPathGDI::GetBounds(const THtMatrixData*) const
{
  if (Device.isEmpty()) return {};
  const QRectF b = Device.controlPointRect();
  return {static_cast<float>(b.left()), static_cast<float>(b.top()), static_cast<float>(b.right()),
          static_cast<float>(b.bottom())};
}

void THtPathGDI::Transform(const THtMatrixData& m)
{
  THtPathGP::Transform(m);
  Device = qvx::draw::ToQTransform(m).map(Device);
}

bool THtPathGDI::ContainsPixel(int x, int y) const
{
  return Device.contains(QPointF(x + 0.5, y + 0.5));
}

// --- THtImageGDI ---

void THtImageGDI::LoadFromBytes(const TBytes& bytes)
{
  FrameDelay = 0;
  const THtImageType type = bytes.size() <= 9 ? itUnknown : SniffImageType(bytes);
  if (bytes.size() <= 9 || type == itJPEG || type == itPNG) {
    THtImage::LoadFromBytes(bytes);
    ResetFrames();
    if (bytes.size() <= 9) {
      Picture = QImage();
      FValid = false;
    } else {
      SetPicture(DecodedByImageService(bytes, type));
    }
    return;
  }
  THtImageGP::LoadFromBytes(bytes);
  if (!Animated || !FFrames.ReadTo(0)) {
    Animated = false;
    return;
  }
  constexpr int kAnimationSpeed = 120;  // percent
  const int hundredths = FFrames.Delay() / 10 > 0 ? FFrames.Delay() / 10 : 10;
  FrameDelay = MulDiv(hundredths * 10, 100, kAnimationSpeed);
}

bool THtImageGDI::AdvanceFrame(int elapsedMS)
{
  if (!Animated || FrameDelay <= 0) return false;
  FElapsed += std::max(elapsedMS, 0);
  const int shown = CurrentFrame;
  CurrentFrame = (CurrentFrame + FElapsed / FrameDelay) % FrameCount;
  FElapsed %= FrameDelay;
  return CurrentFrame != shown;
}

}  // namespace html
