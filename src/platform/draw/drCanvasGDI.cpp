/*
 * Draws text, shapes, pictures, shadows and blur through a Qt painter, rounding coordinates to
 * whole numbers in its hard-edged routes and keeping them exact in its antialiased ones.
 * BeginScene comes first: it opens the painter on the scene's bitmap or canvas, sets the clip,
 * turns antialiasing off and applies the viewport offset and scale. Paths then go one of two ways:
 * the smooth helpers take the exact geometry and switch antialiasing on for their own calls, while
 * the device helpers take the path's Device geometry. Paged(), AllowGDIP and the presence of
 * curves decide between them. Pixel snapping, dash scaling, shadows and blur all read
 * FCurrentMatrix, so they depend on the transform in force at the call.
 */
#include "platform/draw/drCanvasGDI.h"

#include <QLinearGradient>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "html/base/htNumUtils.h"
#include "platform/draw/drCanvasShared.h"
#include "platform/draw/drMetaCanvas.h"

namespace html {

using qvx::draw::ToQColor;
using qvx::draw::ToQRectF;

namespace {

// Halves to even, as the floating-point unit rounds.
float RoundEven(float v)
{
  // Relies on the default rounding mode: 2.5 gives 2 and 3.5 gives 4, where std::round would give
  // 3 and 4.
  return std::nearbyint(v);
}

// The rounded value must fit an int; converting a float outside that range is undefined.
int RoundEvenInt(float v)
{
  return static_cast<int>(std::nearbyint(v));
}

// The rectangle with each edge rounded.
TRectF RoundedRect(float x, float y, float w, float h)
{
  // Rounds the far edge x + w rather than the width, so rectangles that touch before rounding
  // still touch after it. One from 0.4 with width 1.2 ends at 1.6, which becomes 2, and a
  // neighbour starting at 1.6 also starts at 2.
  return {RoundEven(x), RoundEven(y), RoundEven(x + w), RoundEven(y + h)};
}

// The alpha is the top byte of the colour; whatever it holds is replaced by 255.
QColor Opaque(std::uint32_t color)
{
  return ToQColor(color | 0xFF000000);
}

// Text ignores its colour's alpha, as GDI draws it, but not the element's
// opacity.
QColor TextColor(std::uint32_t color, float opacity)
{
  return ToQColor(WithOpacity(color | 0xFF000000, opacity));
}

bool FullyOpaque(std::uint32_t color)
{
  return (color >> 24) == 0xFF;
}

// The linear gradient of a brush across a rectangle at the brush angle minus 90 degrees.
QLinearGradient GradientAcross(const THtBrush& brush, const QRectF& box)
{
  const double a = (brush.Angle - 90) * std::numbers::pi / 180;
  const QPointF d(std::cos(a), std::sin(a));
  // Half the length of the box projected on the gradient direction, so the first and last stops
  // fall on the box's outer edges or corners. A box 100 by 40 at Angle 180 has direction (0, 1)
  // and half = 20: the line runs from the middle of the top edge to the middle of the bottom edge.
  const double half = (std::abs(box.width() * d.x()) + std::abs(box.height() * d.y())) / 2;
  QLinearGradient gradient(box.center() - d * half, box.center() + d * half);
  // Stops at the shorter of the two lists. Positions are clamped because Qt ignores a stop outside
  // 0 to 1.
  for (std::size_t i = 0; i < brush.GradientColors.size() && i < brush.GradientPositions.size(); ++i)
    gradient.setColorAt(std::clamp<double>(brush.GradientPositions[i], 0, 1), ToQColor(brush.GradientColors[i]));
  return gradient;
}

}  // namespace

// --- objects ---

std::unique_ptr<THtPen> THtCanvasGDI::CreatePen(std::uint32_t color, float width) const
{
  return std::make_unique<THtPenGDI>(color, width);
}

THtCanvasFactory THtCanvasGDI::PrintCanvasClass() const
{
  // Captures a copy of FFonts instead of this, so the factory does not refer back to this canvas
  // when it is called later.
  return [fonts = FFonts] { return std::make_unique<THtMetaCanvasGDI>(std::make_shared<THtCanvasGDI>(fonts)); };
}

THtCanvasFlags THtCanvasGDI::GetFlags() const
{
  return {hcfNeedBuffer, hcfCacheTextWidth, hcfScaleCanvasDrawing, hcfSupportsSimpleLayouts, hcfFullRepaint,
          hcfIntCoordinates};
}

// --- text ---

float THtCanvasGDI::MeasureString(StringView s, THtFont& font, const THtTextStyle& style, float, int firstChar,
                                  int length)
{
  return MeasureOwnRun<THtFontGDI>(s, font, style, firstChar, length);
}

void THtCanvasGDI::DrawString(StringView s, const TRectF& r, THtFont& font, const THtTextStyle& style,
                              int firstChar, int length)
{
  // TextColor forces the alpha to 255, so a fully transparent colour has to be caught here or the
  // text would be painted solid.
  if ((style.Color >> 24) == 0 || style.Opacity == 0) return;
  String text(TextRun(s, firstChar, length));
  if (text.empty()) return;
  // No-break spaces are shaped as ordinary spaces, one for one, so the text keeps its length.
  std::replace(text.begin(), text.end(), char16_t(0xA0), u' ');
  auto& own = OwnObject<THtFontGDI>(font, u"font");
  const qvx::draw::TShapedRun run = own.Place(text, style.RTL, Scene.EditorMode);
  // Drawing stops before the first glyph with index 0, the index fonts reserve for a missing
  // glyph. Glyphs 36, 0, 51 give a count of 1; without a 0 the count is the whole run. A
  // strike-out ends there too, because DrawGlyphs measures it over count glyphs.
  const std::size_t count =
      std::find(run.Glyphs.begin(), run.Glyphs.end(), 0u) - run.Glyphs.begin();
  DrawGlyphs(r, own, style, run, count);
}

void THtCanvasGDI::DrawStringEx(StringView s, const TRectF& r, THtFont& font, const THtTextStyle& style,
                                std::span<const float> spacing, THtBrush*, THtPen*, int firstChar, int length)
{
  if ((style.Color >> 24) == 0 || style.Opacity == 0) return;
  String text(TextRun(s, firstChar, length));
  if (text.empty()) return;
  std::replace(text.begin(), text.end(), char16_t(0xA0), u' ');
  auto& own = OwnObject<THtFontGDI>(font, u"font");
  qvx::draw::TShapedRun run = own.Place(text, style.RTL, Scene.EditorMode);
  // Spacing is given in document units; the run is laid on the 1000-pixel em.
  const float toEm = own.Height() > 0.001f ? 1000 / own.Height() : 1;
  // At height 20 toEm is 50, so a spacing of 0.5 adds 25 em units to an advance. A height near
  // zero falls back to a factor of 1 instead of dividing by it.
  const std::vector<float> extra = GlyphSpacing(run, text.size(), spacing, firstChar);
  for (std::size_t i = 0; i < run.Glyphs.size(); ++i) run.Advances[i] += RoundEven(extra[i] * toEm);
  // Unlike DrawString, this passes the full glyph count, glyphs with index 0 included.
  DrawGlyphs(r, own, style, run, run.Glyphs.size());
}

// Shared end of DrawString and DrawStringEx: places the first count glyphs, then draws the
// strike-out and underline bars. A caller that wants extra spacing must already have added it to
// the run's advances.
void THtCanvasGDI::DrawGlyphs(const TRectF& r, THtFontGDI& font, const THtTextStyle& style,
                              const qvx::draw::TShapedRun& run, std::size_t count)
{
  // The run is laid on the 1000-pixel em and scaled to the font height, from
  // the rounded top left corner of the cell.
  const float k = font.Height() / 1000;
  const float left = RoundEven(r.Left);
  const float baseline = RoundEven(r.Top) + font.Ascent;
  std::vector<QPointF> positions;
  positions.reserve(count);
  float x = 0;
  for (std::size_t i = 0; i < count; ++i) {
    // x stays in em units and is scaled only here, so rounding does not pile up along the line. At
    // height 20, k is 0.02 and an advance of 500 moves the next glyph by 10.
    positions.emplace_back(left + (x + run.Offsets[i].X) * k, baseline + run.Offsets[i].Y * k);
    x += run.Advances[i];
  }
  FPainter.DrawShapedRun(font.RawFonts(), run, count, positions, TextColor(style.Color, style.Opacity));
  // One eighteenth of the height, but at least 1: height 36 gives 2, and height 8 gives 0.44,
  // which rounds to 0 and is raised to 1.
  const float thickness = std::max(RoundEven(std::abs(font.Height()) / 18), 1.0f);
  if (font.Style().Has(hfsStrikeOut)) {
    const float y = RoundEven(baseline + font.StrikeoutPosition);
    FPainter.FillRect({left, y, left + x * k, y + thickness}, QBrush(TextColor(style.Color, style.Opacity)));
  }
  if (font.Style().Has(hfsUnderline)) {
    // The underline is the last unit row of the text cell: top 10, ascent 12 and descent 3 give a
    // bar from 24 to 25. It runs to the rectangle's right edge, while the strike-out ends with the
    // glyphs.
    const float y = RoundEven(r.Top + font.Ascent + font.Descent) - 1;
    FPainter.FillRect({left, y, RoundEven(r.Right), y + 1}, QBrush(TextColor(style.DecorationColor, style.Opacity)));
  }
}

// --- scene and state ---

void THtCanvasGDI::BeginScene(THtCanvasScene& scene)
{
  THtCanvas::BeginScene(scene);
  // Scrolling comes before BeginPainting, while this scene's painter is not yet open on the
  // bitmap.
  ScrollSceneBitmap(Scene);
  auto* target = dynamic_cast<THtBitmapGP*>(Scene.Bitmap);
  BeginPainting(target ? target : dynamic_cast<THtBitmapGP*>(Scene.Canvas));
  ClipToUpdateRects();
  FPainter.SetAntialiasing(false);
  FSmoothing = true;
  // The scene offset is in document units and is scaled by hand, because the scale is applied only
  // afterwards. With viewport left 10, scale 2 and OffsetX -30 the shift is -50, so document x 40
  // lands on 80 - 50 = 30.
  TranslateTransform(static_cast<float>(Scene.ViewPort.Left) + Scene.Scale * Scene.OffsetX,
                     static_cast<float>(Scene.ViewPort.Top) + Scene.OffsetY * Scene.Scale);
  ScaleTransform(Scene.Scale, Scene.Scale);
  FTarget->Valid = true;
}

void THtCanvasGDI::IntersectClip(const TRectF& r)
{
  FPainter.IntersectClipRect({RoundEven(r.Left), RoundEven(r.Top), RoundEven(r.Right), RoundEven(r.Bottom)});
}

void THtCanvasGDI::IntersectClip(const THtPath& clipPath)
{
  const auto& own = OwnObject<const THtPathGDI>(clipPath, u"path");
  const THtCustomPath* custom = own.CustomPath();
  // A plain rectangle takes the rectangle overload, which rounds its edges as for other
  // rectangular clips.
  if (custom && custom->IsRect() && !custom->HasCurves()) {
    IntersectClip(own.GetBounds(nullptr));
    return;
  }
  // A path with fewer than two points leaves the clip as it was.
  if (own.PointCount() < 2) return;
  FPainter.IntersectClipPath(own.Device);
}

void THtCanvasGDI::SetClip(const TRectF& r)
{
  FPainter.SetClipRect({RoundEven(r.Left), RoundEven(r.Top), RoundEven(r.Right), RoundEven(r.Bottom)});
}

void THtCanvasGDI::MatrixTransform(const THtMatrixData& m, bool add)
{
  // Adding the identity changes nothing and is skipped. With add false it must still go through,
  // since it then takes the place of the current matrix.
  if (add && m.Flags == mfIdentity) return;
  THtRasterCanvas::MatrixTransform(m, add);
}

// --- snapping ---

float THtCanvasGDI::SnapToPixel(float v) const
{
  // Under a positive, unskewed scale the value is first rounded on the device grid, then to a
  // whole document unit. At scale 1, 3.6 becomes round(3.1) = 3, whereas under a rotation it is
  // simply rounded to 4.
  const float m11 = FCurrentMatrix.a11();
  if (m11 > 0 && FCurrentMatrix.a12() == 0) v = std::round(m11 * (v - 0.5f)) / m11;
  return std::round(v);
}

float THtCanvasGDI::SnapLineEnd(float v) const
{
  const float m11 = FCurrentMatrix.a11();
  if (m11 > 0 && FCurrentMatrix.a12() == 0) v = std::round(m11 * (v - 0.5f)) / m11 + 0.5f / m11;
  return std::round(v);
}

// --- drawing routes ---

THtPenGDI& THtCanvasGDI::SelectPen(THtPen& pen)
{
  auto& own = OwnObject<THtPenGDI>(pen, u"pen");
  // The sum works for an upright matrix, where a12 is 0, and for a quarter turn, where a11 is 0.
  // Only dashed pens are rescaled, and only when the scale has changed; the new scale stays in the
  // caller's pen.
  const float scale = std::abs(FCurrentMatrix.a11()) + std::abs(FCurrentMatrix.a12());
  if (!own.Dashes.empty() && !SameSingle(own.GetScale(), scale)) own.SetScale(scale);
  return own;
}

// Switches no painter mode itself: it expects antialiasing off, as BeginScene sets it and the
// smooth helpers leave it.
void THtCanvasGDI::StrokeDevice(const QPainterPath& path, const QPen& pen)
{
  FPainter.StrokePath(path, pen);
}

void THtCanvasGDI::FillDevice(const QPainterPath& path, const QBrush& brush)
{
  FPainter.FillPath(path, brush);
}

// Takes only colour and width from the pen; caps and joins are fixed here. Antialiasing follows
// FSmoothing for this one call and is then turned off, not put back to an earlier value, because
// the device routes count on it being off.
void THtCanvasGDI::StrokeSmooth(const QPainterPath& path, const THtPen& pen)
{
  QPen smooth(ToQColor(pen.GetColor()), pen.GetWidth());
  smooth.setCapStyle(Qt::FlatCap);
  smooth.setJoinStyle(Qt::MiterJoin);
  FPainter.SetAntialiasing(FSmoothing);
  FPainter.StrokePath(path, smooth);
  FPainter.SetAntialiasing(false);
}

void THtCanvasGDI::FillSmooth(const QPainterPath& path, const QBrush& brush)
{
  FPainter.SetAntialiasing(FSmoothing);
  FPainter.FillPath(path, brush);
  FPainter.SetAntialiasing(false);
}

// --- shapes ---

void THtCanvasGDI::DrawPath(THtPen& pen, const THtPath& path)
{
  const auto& own = OwnObject<const THtPathGDI>(path, u"path");
  // Curves are stroked smoothly only when output is not paged and AllowGDIP is set; all other
  // paths use the Device geometry and the pen's own QPen.
  if (!Paged() && own.HasCurves() && AllowGDIP) {
    StrokeSmooth(own.Path, pen);
    return;
  }
  if (own.Empty()) return;
  StrokeDevice(own.Device, SelectPen(pen).Pen);
}

void THtCanvasGDI::FillSmoothPath(THtBrush& brush, const THtPathGDI& path)
{
  switch (brush.Kind) {
    case hbSolid:
      FillSmooth(path.Path, QBrush(ToQColor(brush.GetColor())));
      return;
    case hbGradient:
      FillSmooth(path.Path, QBrush(GradientAcross(brush, path.Path.boundingRect())));
      return;
    case hbRadial: {
      // An empty list must leave here, because back() below needs at least one colour.
      if (brush.GradientColors.empty()) return;
      // The last colour goes over the whole path first, so the area beyond the radius is covered;
      // the gradient ellipse is then drawn on top.
      FillSmooth(path.Path, QBrush(ToQColor(brush.GradientColors.back())));
      QRadialGradient gradient(QPointF(brush.CX, brush.CY), brush.Radius);
      for (std::size_t i = 0; i < brush.GradientColors.size() && i < brush.GradientPositions.size(); ++i)
        gradient.setColorAt(std::clamp<double>(brush.GradientPositions[i], 0, 1), ToQColor(brush.GradientColors[i]));
      QPainterPath ellipse;
      ellipse.addEllipse(QPointF(brush.CX, brush.CY), brush.Radius, brush.Radius);
      QBrush fill(gradient);
      if (brush.Matrix.Flags != mfIdentity) {
        // The ellipse and the gradient get the same transform, otherwise the colour rings would no
        // longer line up with the outline they fill.
        ellipse = qvx::draw::ToQTransform(brush.Matrix).map(ellipse);
        fill.setTransform(qvx::draw::ToQTransform(brush.Matrix));
      }
      // The intersection keeps a radius larger than the path from painting outside it.
      FillSmooth(path.Path.intersected(ellipse), fill);
      return;
    }
    default:
      return;  // an image brush has no smooth fill here
  }
}

void THtCanvasGDI::FillDevicePath(THtBrush& brush, const THtPathGDI& path)
{
  const std::uint32_t color = brush.GetColor();
  // Fewer than three points enclose no area. The alpha test is for solid brushes only, since a
  // gradient takes its colours from its stops.
  if ((brush.Kind == hbSolid && (color >> 24) == 0) || path.Empty() || path.PointCount() < 3) return;
  const TRectF b = path.GetBounds(nullptr);
  if (brush.Kind == hbGradient) {
    // One band per pair of stops over the bounds widened by two pixels:
    // top to bottom at 180 degrees, left to right at every other angle.
    const QRectF box(RoundEven(b.Left), RoundEven(b.Top), RoundEven(b.Right - b.Left) + 2,
                     RoundEven(b.Bottom - b.Top) + 2);
    const bool vertical = brush.Angle == 180;
    QLinearGradient gradient(box.topLeft(), vertical ? box.bottomLeft() : box.topRight());
    for (std::size_t i = 0; i < brush.GradientColors.size() && i < brush.GradientPositions.size(); ++i)
      gradient.setColorAt(std::clamp<double>(brush.GradientPositions[i], 0, 1), Opaque(brush.GradientColors[i]));
    FPainter.Save();
    // The path serves as a clip and the widened box is filled through it; Save and Restore keep
    // that clip from affecting later drawing.
    FPainter.IntersectClipPath(path.Device);
    FPainter.FillRect({static_cast<float>(box.left()), static_cast<float>(box.top()),
                       static_cast<float>(box.right()), static_cast<float>(box.bottom())},
                      QBrush(gradient));
    FPainter.Restore();
    return;
  }
  if (FullyOpaque(color)) {
    FillDevice(path.Device, QBrush(Opaque(color)));
    return;
  }
  // A translucent fill with bounds of zero width or height is dropped.
  if (b.Right == b.Left || b.Bottom == b.Top) return;
  FillDevice(path.Device, QBrush(ToQColor(color)));
}

void THtCanvasGDI::FillPath(THtBrush& brush, const THtPath& path)
{
  const auto& own = OwnObject<const THtPathGDI>(path, u"path");
  if (!Paged() && own.HasCurves() && AllowGDIP)
    FillSmoothPath(brush, own);
  else
    FillDevicePath(brush, own);
}

bool THtCanvasGDI::PointInPath(float x, float y, const THtPath& path)
{
  return OwnObject<const THtPathGDI>(path, u"path").ContainsPixel(RoundEvenInt(x), RoundEvenInt(y));
}

void THtCanvasGDI::DrawLine(THtPen& pen, float x1, float y1, float x2, float y2)
{
  const QPen& qpen = SelectPen(pen).Pen;
  QPointF from(SnapToPixel(x1), SnapToPixel(y1));
  QPointF to;
  // An upright or level line copies the shared coordinate from its snapped start, so it stays
  // exactly straight, and only its far end goes through SnapLineEnd. At scale 1, a line from (1,
  // 5) to (4, 5) is stroked from 1 to 5 at y 5.
  if (x1 == x2)
    to = {from.x(), SnapLineEnd(y2)};
  else if (y1 == y2)
    to = {SnapLineEnd(x2), from.y()};
  else
    to = {SnapToPixel(x2), SnapToPixel(y2)};
  QPainterPath line(from);
  line.lineTo(to);
  StrokeDevice(line, qpen);
}

void THtCanvasGDI::DrawArc(THtPen& pen, float x, float y, float w, float h, float startAngle, float sweepAngle)
{
  const QPen& qpen = SelectPen(pen).Pen;
  const QPointF centre(RoundEven(x + w / 2), RoundEven(y + h / 2));
  QRectF box;
  // A circle gets a rounded centre and one rounded radius so that it stays round. At x 0.4, y 0.6
  // and size 9.2, rounding the edges would give a box 10 wide and 9 high; the radius of 4.6 rounds
  // to 5 and gives 10 by 10.
  if (SameSingle(w, h)) {
    const float radius = RoundEven(w / 2);
    box = QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
  } else {
    box = QRectF(QPointF(RoundEven(x), RoundEven(y)), QPointF(RoundEven(x + w), RoundEven(y + h)));
  }
  // Our angles run clockwise (y down); Qt's run counter-clockwise.
  QPainterPath arc;
  // Without this move arcTo would join the arc to the path's origin with a straight line.
  arc.arcMoveTo(box, -startAngle);
  arc.arcTo(box, -startAngle, -sweepAngle);
  StrokeDevice(arc, qpen);
}

void THtCanvasGDI::FillEllipse(THtBrush& brush, float x, float y, float w, float h)
{
  QPainterPath ellipse;
  if (AllowGDIP) {
    ellipse.addEllipse(QRectF(x, y, w, h));
    FillSmooth(ellipse, QBrush(ToQColor(brush.GetColor())));
    return;
  }
  const float left = RoundEven(x), top = RoundEven(y);
  // Here the width and height are rounded on their own, not the far edges, and the brush's alpha
  // is replaced by 255.
  ellipse.addEllipse(QRectF(left, top, RoundEven(w), RoundEven(h)));
  FillDevice(ellipse, QBrush(Opaque(brush.GetColor())));
}

void THtCanvasGDI::DrawEllipse(THtPen& pen, float x, float y, float w, float h)
{
  QPainterPath ellipse;
  if (AllowGDIP) {
    ellipse.addEllipse(QRectF(x, y, w, h));
    StrokeSmooth(ellipse, pen);
    return;
  }
  ellipse.addEllipse(QRectF(RoundEven(x), RoundEven(y), RoundEven(w), RoundEven(h)));
  StrokeDevice(ellipse, SelectPen(pen).Pen);
}

void THtCanvasGDI::FillRectangle(THtBrush& brush, float x, float y, float w, float h)
{
  if (w <= 0 || h <= 0) return;
  // Brushes that are not solid go through the path code, which knows their kinds.
  if (brush.Kind != hbSolid) {
    THtPathGDI path(false);
    path.AddRectangle(x, y, w, h);
    FillPath(brush, path);
    return;
  }
  const std::uint32_t color = brush.GetColor();
  if ((color >> 24) == 0) return;
  // An opaque fill has its edges rounded and stays hard-edged; a translucent one with AllowGDIP
  // keeps its exact edges and is antialiased.
  if (FullyOpaque(color)) {
    FPainter.FillRect(RoundedRect(x, y, w, h), QBrush(ToQColor(color)));
    return;
  }
  if (AllowGDIP) {
    QPainterPath area;
    area.addRect(QRectF(x, y, w, h));
    FillSmooth(area, QBrush(ToQColor(color)));
    return;
  }
  // Such a sliver would round to nothing: 0.5 goes to 0, while 0.6 goes to 1.
  if (w <= 0.5f || h <= 0.5f) return;
  const float left = SnapToPixel(x), top = SnapToPixel(y);
  FPainter.FillRect({left, top, left + RoundEven(w), top + RoundEven(h)}, QBrush(ToQColor(color)));
}

void THtCanvasGDI::DrawRectangle(THtPen& pen, float x, float y, float w, float h)
{
  // Cap and join are set on the caller's pen and stay changed after the call.
  pen.SetLineCap(lcSquare);
  pen.SetLineJoin(ljMiter);
  THtPenGDI& own = SelectPen(pen);
  // A width of 0.5 or less rounds to 0 and draws nothing; 1.5 becomes 2.
  const float d = RoundEven(own.GetWidth());
  if (d <= 0) return;
  const TRectF r = RoundedRect(x, y, w, h);
  if (own.Dashes.empty() && own.GetStyle() == hpsSolid) {
    // Four strips inside the edges that never overlap, so a translucent
    // outline blends once everywhere.
    const QBrush fill(ToQColor(own.GetColor()));
    // For a 10 by 8 rectangle at the origin with d = 2, the top strip covers rows 0 to 2 and the
    // bottom one 6 to 8, and the side strips fill only rows 2 to 6 between them.
    FPainter.FillRect({r.Left, r.Top, r.Right, std::min(r.Top + d, r.Bottom)}, fill);
    if (r.Bottom - d > r.Top + d) {
      FPainter.FillRect({r.Left, r.Bottom - d, r.Right, r.Bottom}, fill);
      FPainter.FillRect({r.Left, r.Top + d, std::min(r.Left + d, r.Right), r.Bottom - d}, fill);
      if (r.Right - d > r.Left + d) FPainter.FillRect({r.Right - d, r.Top + d, r.Right, r.Bottom - d}, fill);
    } else if (r.Bottom > r.Top + d) {
      // Too low for two separate bands: with height 3 and d = 2, the one row left under the top
      // strip is filled across the full width.
      FPainter.FillRect({r.Left, r.Top + d, r.Right, r.Bottom}, fill);
    }
    return;
  }
  // A patterned outline runs along the middle of the strips.
  QPainterPath outline;
  // Inset by half the width, so the stroke covers the same strips: d = 2 on 0 to 10 runs from 1 to
  // 9.
  outline.addRect(QRectF(QPointF(r.Left + d / 2, r.Top + d / 2), QPointF(r.Right - d / 2, r.Bottom - d / 2)));
  FPainter.StrokePath(outline, own.Pen);
}

void THtCanvasGDI::RoundRect(THtPen& pen, const TRectF& r, float radiusX, float radiusY)
{
  // The outline is moved in by half the pen width so that the stroke stays within r.
  const float half = pen.GetWidth() / 2;
  if (Paged() || !AllowGDIP) {
    QPainterPath outline;
    // The 0.01 makes exact halves round outward instead of to the even neighbour. With a pen of
    // width 1, a left edge at 1 gives 1.49 and rounds to 1, where 1.5 would go to 2; a right edge
    // at 9 gives 8.51 and rounds to 9, where 8.5 would go to 8.
    const QRectF box(QPointF(RoundEven(r.Left + half - 0.01f), RoundEven(r.Top + half - 0.01f)),
                     QPointF(RoundEven(r.Right - half + 0.01f), RoundEven(r.Bottom - half + 0.01f)));
    // Radii are rounded to half units: 3.3 doubles to 6.6, rounds to 7 and becomes 3.5.
    outline.addRoundedRect(box, RoundEven(2 * radiusX) / 2, RoundEven(2 * radiusY) / 2);
    StrokeDevice(outline, SelectPen(pen).Pen);
    return;
  }
  THtPathGDI path(false);
  path.AddRoundRect(TRectF{r.Left + half, r.Top + half, r.Right - half, r.Bottom - half}, radiusX, radiusY);
  DrawPath(pen, path);
}

// --- images and bitmaps ---

void THtCanvasGDI::DrawPicture(const THtImage& image, const TRectF& r, float opacity)
{
  // The cast is unchecked: the image must really be a THtImageGP.
  const QImage& picture = static_cast<const THtImageGP&>(image).CurrentPicture();
  const TRectF dest{RoundEven(r.Left), RoundEven(r.Top), RoundEven(r.Right), RoundEven(r.Bottom)};
  // Stretched pictures are resampled (as halftone stretching does); copies at size are not.
  const bool stretched = dest.Right - dest.Left != static_cast<float>(picture.width()) ||
                         dest.Bottom - dest.Top != static_cast<float>(picture.height());
  FPainter.DrawImage(picture, dest, QRectF(picture.rect()), opacity, stretched);
}

void THtCanvasGDI::TilePicture(const THtImage& image, const TRectF& r, float, float, TPointF origin, bool repeatX,
                               bool repeatY, float)
{
  const QImage& picture = static_cast<const THtImageGP&>(image).CurrentPicture();
  TRectF area = r;
  // On an axis that does not repeat, the area shrinks to at most one picture.
  if (!repeatY) area.Bottom = std::min(area.Bottom, area.Top + static_cast<float>(picture.height()));
  if (!repeatX) area.Right = std::min(area.Right, area.Left + static_cast<float>(picture.width()));
  // The grid offsets come from the area as it stands before the call to CutToView.
  const double gridX = std::nearbyint(static_cast<double>(area.Left) - origin.X);
  const double gridY = std::nearbyint(static_cast<double>(area.Top) - origin.Y);
  if (!CutToView(*this, area)) return;
  FPainter.FillTiled(picture, {RoundEven(area.Left), RoundEven(area.Top), RoundEven(area.Right), RoundEven(area.Bottom)},
                     gridX, gridY, 1);
}

void THtCanvasGDI::DrawBitmap(THtCanvasBitmap& bitmap, const TRectF& destR, const TRect& srcR, float opacity)
{
  // An empty or reversed source rectangle draws nothing.
  if (srcR.Left >= srcR.Right || srcR.Top >= srcR.Bottom) return;
  const auto& own = OwnObject<THtBitmapGP>(bitmap, u"bitmap");
  FPainter.DrawImage(own.Image(),
                     {RoundEven(destR.Left), RoundEven(destR.Top), RoundEven(destR.Right), RoundEven(destR.Bottom)},
                     QRectF(srcR.Left, srcR.Top, srcR.Right - srcR.Left, srcR.Bottom - srcR.Top), opacity, false);
}

// --- shadows and blur ---

void THtCanvasGDI::DrawShadow(const THtPath* path, const THtShadowProps& props)
{
  const TRectF box = FCurrentMatrix.TransformRect(props.R);
  // QRect built from two points includes the second, hence the - 1: edges 10 and 20 give pixels 10
  // to 19.
  const QRect own(QPoint(RoundEvenInt(box.Left), RoundEvenInt(box.Top)),
                  QPoint(RoundEvenInt(box.Right) - 1, RoundEvenInt(box.Bottom) - 1));
  FPainter.Save();
  // The base class draws the shadow under a clip made of everything around the box minus the box
  // itself, so none of it shows inside. The region covers the box plus 100 pixels on each side,
  // and the whole target image when there is one.
  QRegion around(own.adjusted(-100, -100, 100, 100));
  if (FTarget) around += QRegion(FTarget->Image().rect());
  FPainter.IntersectDeviceRegion(around.subtracted(QRegion(own)));
  THtCanvas::DrawShadow(path, props);
  FPainter.Restore();
}

void THtCanvasGDI::BlurRect(const TRectF& r, const THtPath* borderPath, float blurRadius)
{
  // The blur changes pixels of the scene's bitmap, so a scene without a THtBitmapGP is left alone.
  auto* bitmap = dynamic_cast<THtBitmapGP*>(Scene.Bitmap);
  if (!bitmap || borderPath) return;
  const TRectF box = FCurrentMatrix.TransformRect(r);
  const QRect device(QPoint(RoundEvenInt(box.Left), RoundEvenInt(box.Top)),
                     QPoint(RoundEvenInt(box.Right) - 1, RoundEvenInt(box.Bottom) - 1));
  // Twice the blur radius, rounded: 1.5 gives 3. Each of the two passes reaches that far, so the
  // area is computed with a margin of 6. The + 1 in the call below turns QRect's inclusive right
  // and bottom into exclusive edges.
  const int radius = RoundEvenInt(2 * blurRadius);
  // Only what can show, with the reach of the two box passes beyond it.
  const QRect area = BlurArea(device, DeviceClipRect(), 2 * std::max(radius, 0), bitmap->Image().size());
  // The painter may hold the bitmap's pixels: they are blurred between its calls.
  if (!area.isEmpty()) BlurBitmapRect(*bitmap, {area.left(), area.top(), area.right() + 1, area.bottom() + 1}, radius);
}

}  // namespace html
