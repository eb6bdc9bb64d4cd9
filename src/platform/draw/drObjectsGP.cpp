#include "platform/draw/drObjectsGP.h"

#include <QLinearGradient>
#include <QPainter>

#include <cmath>
#include <cstring>
#include <numbers>

#include "html/base/htNumUtils.h"
#include "platform/draw/drRaster.h"

namespace html {

using qvx::draw::ToQColor;
using qvx::draw::ToQTransform;

// --- THtBrushGP ---

THtBrushGP::THtBrushGP(std::uint32_t color) : THtBrush(color), Brush(ToQColor(color)) {}

void THtBrushGP::SetColor(std::uint32_t color)
{
  THtBrush::SetColor(color);
  if (Kind == hbSolid) Brush = QBrush(ToQColor(color));
}

void THtBrushGP::CreateGradient(const TRectF& r, float angle, const TRectF& fillRect)
{
  THtBrush::CreateGradient(r, angle, fillRect);
  MakeLinearGradient();
}

void THtBrushGP::SetGradientColors(TSingleArray positions, TCardinalArray colors)
{
  THtBrush::SetGradientColors(std::move(positions), std::move(colors));
  if (Kind == hbGradient) MakeLinearGradient();
}

void THtBrushGP::MakeLinearGradient()
{
  const float w = std::max(FillRect.Right - FillRect.Left, 1.0f);
  const float h = std::max(FillRect.Bottom - FillRect.Top, 1.0f);
  const double a = (Angle - 90) * std::numbers::pi / 180;
  const QPointF d(std::cos(a), std::sin(a));
  const QPointF centre(FillRect.Left + w / 2, FillRect.Top + h / 2);
  const double half = (std::abs(w * d.x()) + std::abs(h * d.y())) / 2;
  QLinearGradient gradient(centre - d * half, centre + d * half);
  if (GradientColors.empty()) {
    gradient.setColorAt(0, ToQColor(GetColor()));
    gradient.setColorAt(1, ToQColor(GetColor()));
  }
  for (std::size_t i = 0; i < GradientColors.size() && i < GradientPositions.size(); ++i)
    gradient.setColorAt(std::clamp<double>(GradientPositions[i], 0, 1), ToQColor(GradientColors[i]));
  Brush = QBrush(gradient);
}

std::unique_ptr<THtBrush> THtBrushGP::NewBrush(std::uint32_t color) const
{
  return std::make_unique<THtBrushGP>(color);
}

// --- THtPenGP ---

THtPenGP::THtPenGP(std::uint32_t color, float width) : THtPen(color, width), Pen(ToQColor(color), width)
{
  Pen.setMiterLimit(5);
  Pen.setJoinStyle(Qt::MiterJoin);
  Pen.setCapStyle(Qt::FlatCap);
}

void THtPenGP::SetColor(std::uint32_t color)
{
  THtPen::SetColor(color);
  Pen.setColor(ToQColor(color));
}

void THtPenGP::SetWidth(float width)
{
  THtPen::SetWidth(width);
  Pen.setWidthF(width);
}

void THtPenGP::SetStyle(THtPenStyle style)
{
  THtPen::SetStyle(style);
  static constexpr Qt::PenStyle kStyles[] = {Qt::SolidLine,      Qt::DashLine,      Qt::DotLine,
                                             Qt::DashDotLine,    Qt::DashDotDotLine, Qt::NoPen};
  Pen.setStyle(kStyles[style]);
  ApplyDashes();
}

void THtPenGP::SetLineJoin(THtLineJoin join)
{
  THtPen::SetLineJoin(join);
  static constexpr Qt::PenJoinStyle kJoins[] = {Qt::MiterJoin, Qt::BevelJoin, Qt::RoundJoin};
  Pen.setJoinStyle(kJoins[join]);
}

void THtPenGP::SetLineCap(THtLineCap cap)
{
  THtPen::SetLineCap(cap);
  static constexpr Qt::PenCapStyle kCaps[] = {Qt::FlatCap, Qt::SquareCap, Qt::RoundCap};
  Pen.setCapStyle(kCaps[cap]);
}

void THtPenGP::SetDashOffset(float offset)
{
  THtPen::SetDashOffset(offset);
  Pen.setDashOffset(offset);
}

void THtPenGP::SetDashes(std::span<const float> dashes)
{
  THtPen::SetDashes(dashes);
  if (Dashes.empty()) return;
  for (std::size_t i = 0; i < Dashes.size(); i += 2) Dashes[i] += 1;
  // Qt caps every dash with the line's cap; flat keeps each dash at its length.
  Pen.setCapStyle(Qt::FlatCap);
  ApplyDashes();
}

void THtPenGP::Assign(const THtPen& source)
{
  THtPen::Assign(source);
  ApplyDashes();
}

void THtPenGP::ApplyDashes()
{
  // Qt wants pairs of dash and gap: an odd pattern repeats once more, as a dash array does.
  if (Dashes.empty() || GetStyle() == hpsClear) return;
  QList<qreal> pattern(Dashes.begin(), Dashes.end());
  if (pattern.size() % 2) pattern.append(QList<qreal>(Dashes.begin(), Dashes.end()));
  Pen.setDashPattern(pattern);
}

std::unique_ptr<THtPen> THtPenGP::NewPen(std::uint32_t color, float width) const
{
  return std::make_unique<THtPenGP>(color, width);
}

// --- THtPathGP ---

THtPathGP::THtPathGP(bool forClip) : THtPath(forClip), FCustomPath(forClip)
{
  Path.setFillRule(Qt::OddEvenFill);
}

void THtPathGP::SetFillModeWinding(bool value)
{
  THtPath::SetFillModeWinding(value);
  Path.setFillRule(value ? Qt::WindingFill : Qt::OddEvenFill);
}

void THtPathGP::Clear()
{
  Path.clear();
  FCustomPath.Clear();
  InFigure = false;
  LastIsMoveTo = false;
}

std::unique_ptr<THtPath> THtPathGP::Clone() const
{
  auto res = std::make_unique<THtPathGP>(FForClip);
  CloneInto(*res);
  return res;
}

void THtPathGP::CloneInto(THtPathGP& res) const
{
  res.FFillModeWindings = FFillModeWindings;
  res.Path = Path;
  res.FCustomPath.Assign(FCustomPath);
  res.LastMoveTo = LastMoveTo;
  res.LastIsMoveTo = LastIsMoveTo;
  res.InFigure = InFigure;
}

void THtPathGP::StartFigure()
{
  FCustomPath.StartFigure();
  LastIsMoveTo = false;
  InFigure = false;
}

void THtPathGP::CloseFigure()
{
  Path.closeSubpath();
  FCustomPath.CloseFigure();
  InFigure = false;
}

void THtPathGP::BeginSegment(QPointF from)
{
  if (!InFigure || LastIsMoveTo)
    Path.moveTo(from);
  else
    Path.lineTo(from);
}

void THtPathGP::MarkDrawn()
{
  LastIsMoveTo = false;
  InFigure = true;
}

void THtPathGP::MoveTo(float x, float y)
{
  LastMoveTo = {x, y};
  LastIsMoveTo = true;
  FCustomPath.MoveTo(x, y);
}

void THtPathGP::LineTo(float x, float y)
{
  BeginSegment(LastIsMoveTo ? QPointF(LastMoveTo.X, LastMoveTo.Y) : Path.currentPosition());
  Path.lineTo(x, y);
  FCustomPath.LineTo(x, y);
  MarkDrawn();
}

void THtPathGP::AddLine(float x1, float y1, float x2, float y2)
{
  if (SameSingle(x1, x2) && SameSingle(y1, y2)) {
    MoveTo(x2, y2);
    return;
  }
  BeginSegment(QPointF(x1, y1));
  Path.lineTo(x2, y2);
  FCustomPath.AddLine(x1, y1, x2, y2);
  MarkDrawn();
}

void THtPathGP::AddArc(float x, float y, float w, float h, float startAngle, float sweepAngle, float width)
{
  (void)width;
  // Our angles run clockwise (y down); Qt's run counter-clockwise.
  const QRectF box(x, y, w, h);
  QPainterPath start;
  start.arcMoveTo(box, -startAngle);
  BeginSegment(start.currentPosition());
  Path.arcTo(box, -startAngle, -sweepAngle);
  FCustomPath.AddArc(x, y, w, h, startAngle, sweepAngle, 1);
  MarkDrawn();
}

void THtPathGP::AddRectangle(float x, float y, float w, float h)
{
  Path.addRect(x, y, w, h);
  FCustomPath.AddRectangle(x, y, w, h);
  MarkDrawn();
}

void THtPathGP::AddRoundRect(float x, float y, float w, float h, float radiusX, float radiusY)
{
  THtPath::AddRoundRect(x, y, w, h, radiusX, radiusY);
  Path.closeSubpath();
}

void THtPathGP::AddBeziers(const TPointFArray& points)
{
  if (!points.empty()) {
    const TPointF last = FCustomPath.LastPoint();
    BeginSegment(QPointF(last.X, last.Y));
    for (std::size_t i = 0; i + 2 < points.size(); i += 3)
      Path.cubicTo(points[i].X, points[i].Y, points[i + 1].X, points[i + 1].Y, points[i + 2].X, points[i + 2].Y);
    FCustomPath.AddBeziers(points);
  }
  MarkDrawn();
}

void THtPathGP::AddPath(const THtPath& path)
{
  const auto* other = dynamic_cast<const THtPathGP*>(&path);
  if (!other) throw EInvalidCast(u"Invalid class typecast");
  Path.connectPath(other->Path);
  FCustomPath.AddPath(other->FCustomPath);
  MarkDrawn();
}

TRectF THtPathGP::GetBounds(const THtMatrixData* m) const
{
  const QRectF b = m ? ToQTransform(*m).map(Path).boundingRect() : Path.boundingRect();
  return {static_cast<float>(b.left()), static_cast<float>(b.top()), static_cast<float>(b.right()),
          static_cast<float>(b.bottom())};
}

void THtPathGP::Transform(const THtMatrixData& m)
{
  Path = ToQTransform(m).map(Path);
  FCustomPath.Transform(m);
}

// --- THtImageGP ---

void THtImageGP::LoadFromBytes(const TBytes& bytes)
{
  THtImage::LoadFromBytes(bytes);
  ResetFrames();
  Picture = QImage();
  if (ImageType == itSVG || bytes.empty()) return;
  QImage decoded;
  decoded.loadFromData(bytes.data(), static_cast<int>(std::min<std::size_t>(bytes.size(), INT32_MAX)));
  SetPicture(std::move(decoded));
  // GIF is the format whose frames follow in time.
  if (!Valid() || ImageType != itGIF) return;
  FFrames.Open(bytes);
  FrameCount = std::max(FFrames.Reader().imageCount(), 1);
  Animated = FrameCount > 1;
}

void THtImageGP::ResetFrames()
{
  Animated = false;
  FrameCount = 1;
  CurrentFrame = FShownFrame = FElapsed = 0;
  FDelays.clear();
  FFramePicture = QImage();
}

int THtImageGP::DelayOf(int frame)
{
  const int fallback = 100 / std::max(FrameCount, 1);
  // Delays are learnt as frames are read; a frame that cannot be read, and
  // every one after it, takes the fallback.
  while (static_cast<int>(FDelays.size()) <= frame) {
    const int next = static_cast<int>(FDelays.size());
    const bool read = FDelays.empty() || FDelays.back() != -1 ? FFrames.ReadTo(next) : false;
    FDelays.push_back(read ? std::max(FFrames.Delay() / 10, 1) : -1);
  }
  const int delay = FDelays[static_cast<std::size_t>(frame)];
  return delay < 0 ? fallback : delay;
}

bool THtImageGP::AdvanceFrame(int elapsedMS)
{
  if (!Animated) return false;
  FElapsed += std::max(elapsedMS, 0);
  if (FElapsed < DelayOf(CurrentFrame) * 10) return false;
  FElapsed = 0;
  CurrentFrame = (CurrentFrame + 1) % FrameCount;
  return true;
}

const QImage& THtImageGP::CurrentPicture() const
{
  if (!Animated) return Picture;
  if (FShownFrame != CurrentFrame || FFramePicture.isNull()) {
    if (FFrames.ReadTo(CurrentFrame))
      FFramePicture = FFrames.Frame().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    FShownFrame = CurrentFrame;
  }
  return FFramePicture.isNull() ? Picture : FFramePicture;
}

void THtImageGP::SetPicture(QImage picture)
{
  Picture = std::move(picture);
  if (!Picture.isNull()) {
    Picture.convertTo(QImage::Format_ARGB32_Premultiplied);
    Width = Picture.width();
    Height = Picture.height();
  }
  FValid = !Picture.isNull();
}

// --- THtBitmapGP ---

THtBitmapGP::THtBitmapGP(int width, int height)
{
  VerticalInverted = 1;
  SetSize(width, height);
}

bool THtBitmapGP::ReadPixels(TBytes& argb) const
{
  if (FImage.isNull()) return false;
  const QImage plain = FImage.convertToFormat(QImage::Format_ARGB32);
  const auto rowBytes = static_cast<std::size_t>(plain.width()) * 4;
  argb.resize(rowBytes * static_cast<std::size_t>(plain.height()));
  if (static_cast<std::size_t>(plain.bytesPerLine()) == rowBytes) {
    std::memcpy(argb.data(), plain.constBits(), argb.size());
    return true;
  }
  for (int y = 0; y < plain.height(); ++y)
    std::memcpy(argb.data() + rowBytes * static_cast<std::size_t>(y), plain.constScanLine(y), rowBytes);
  return true;
}

void THtBitmapGP::SetSize(int width, int height)
{
  if (width == FImage.width() && height == FImage.height() && !FImage.isNull()) return;
  if (width <= 0 || height <= 0) {
    FImage = QImage();
    return;
  }
  QImage resized(width, height, QImage::Format_ARGB32_Premultiplied);
  if (resized.isNull()) throw EHtCanvasError(u"The bitmap is too large");
  resized.fill(Qt::transparent);
  if (!FImage.isNull()) {
    QPainter p(&resized);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QPoint(0, 0), FImage);
  }
  FImage = std::move(resized);
}

void THtBitmapGP::FillRect(const TRect& r, std::uint32_t color)
{
  const QRect area = QRect(QPoint(r.Left, r.Top), QPoint(r.Right - 1, r.Bottom - 1)) & FImage.rect();
  if (area.isEmpty()) return;
  QPainter p(&FImage);
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.fillRect(area, ToQColor(color));
}

void THtBitmapGP::DrawOnCanvas(THtDrawTarget& target, const TRectF& r, std::uint8_t alpha, bool alphaBlend)
{
  auto* bitmap = dynamic_cast<THtBitmapGP*>(&target);
  if (!bitmap || bitmap->FImage.isNull() || FImage.isNull()) return;
  QPainter p(&bitmap->FImage);
  const QRect dest(static_cast<int>(std::lrint(r.Left)), static_cast<int>(std::lrint(r.Top)),
                   static_cast<int>(std::lrint(r.Right - r.Left)), static_cast<int>(std::lrint(r.Bottom - r.Top)));
  if (alphaBlend)
    p.setOpacity(alpha / 255.0);
  else
    p.setCompositionMode(QPainter::CompositionMode_Source);
  p.drawImage(dest, FImage);
}

}  // namespace html
