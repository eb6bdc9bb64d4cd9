/*
 * Paints a scene's text, shapes, images and form controls with antialiasing into a bitmap.
 * BeginScene opens the painter on the scene's target and sets clip and matrix; the drawing calls
 * after it turn the abstract font, pen, brush and path into this canvas's own kinds and hand them
 * to FPainter. FCurrentMatrix decides how positions and widths snap to device pixels and whether
 * images are filtered. While paging, DrawString parks runs that hold the page-count marker in
 * FPendingTexts, and EndPaging replays them on the page surfaces, which Print then sends out.
 */
#include "platform/draw/drCanvasGP.h"

#include <QBuffer>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

#include "Common/xToken.h"
#include "Common/xUnicode.h"
#include "html/base/htNumUtils.h"
#include "html/canvas/htMetaCanvas.h"
#include "platform/draw/drCanvasShared.h"
#include "platform/draw/drMetaCanvas.h"
#include "platform/draw/drPrintSink.h"

namespace html {

using qvx::draw::ToQColor;
using qvx::draw::ToQRectF;

namespace {

// Each pixel's straight (r, g, b, a, 1) as a row times the matrix, clamped.
QImage WithColorMatrix(const QImage& picture, const THtColorMatrix& cm)
{
  // ARGB32 keeps colour unmultiplied by alpha, which the matrix needs. The conversion result is
  // written through scanLine, which detaches shared pixels, so the caller's picture stays
  // unchanged.
  QImage res = picture.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < res.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(res.scanLine(y));
    for (int x = 0; x < res.width(); ++x) {
      // The constant fifth entry makes row 4 of the matrix a plain offset added to each channel.
      const float in[5] = {qRed(line[x]) / 255.0f, qGreen(line[x]) / 255.0f, qBlue(line[x]) / 255.0f,
                           qAlpha(line[x]) / 255.0f, 1};
      int out[4];
      for (int c = 0; c < 4; ++c) {
        float v = 0;
        // Row i is the input channel, column c the output channel. With an identity matrix whose
        // cm[3][3] is 0.5, an alpha of 200 becomes 100 and the colours stay.
        for (int i = 0; i < 5; ++i) v += in[i] * cm[i][c];
        // Clamping comes before the scaling to bytes, so a sum of 1.2 gives 255 and a negative one
        // 0 instead of spilling into a neighbouring channel in qRgba.
        out[c] = static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
      }
      line[x] = qRgba(out[0], out[1], out[2], out[3]);
    }
  }
  return res;
}

// The bitmap's content scaled (bilinear) into the rounded rectangle, the
// parts outside the bitmap cut off; the rest of the bitmap is left as it is.
// Only the visible part is computed, however large the rectangle.
void ScaleSceneBitmap(THtBitmapGP& bitmap, const TRectF& newRect)
{
  // The size is rounded on its own, not taken from rounded edges: Left 0.4 and Right 10.6 give 10
  // pixels, though the edges would round to 0 and 11.
  const double w = std::round(newRect.Right - newRect.Left);
  const double h = std::round(newRect.Bottom - newRect.Top);
  if (w <= 0 || h <= 0) return;
  QImage& image = bitmap.Image();
  // A deep copy, because the painter below writes into the very image it takes its content from.
  const QImage source = image.copy();
  QPainter painter(&image);
  // Source mode replaces the old pixels, alpha included; blending would let the unscaled content
  // show through translucent parts.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRectF(std::round(newRect.Left), std::round(newRect.Top), w, h), source);
}

}  // namespace

// --- THtPageGP ---

THtPageGP::THtPageGP(float widthMM, float heightMM, int number, int dpi)
    : THtPage(widthMM, heightMM, number, dpi), Surface(WidthPx, HeightPx)
{
  // An opaque ground, so translucent drawing on the page blends with white.
  Surface.Image().fill(Qt::white);
}

std::unique_ptr<THtImage> THtPageGP::AsImage(int, int) const
{
  auto image = std::make_unique<THtImageGP>();
  image->SetPicture(Surface.Image());
  return image;
}

// The surface travels as an in-memory PNG, which is lossless, and is loaded back into an image.
// The single record uses the same page-sized rectangle as source and destination at opacity 1, so
// nothing is scaled.
TBytes THtPageGP::AsMetaFileBytes() const
{
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  Surface.Image().save(&buffer, "PNG");
  THtImageGP picture;
  picture.LoadFromBytes(TBytes(png.begin(), png.end()));
  const TRectF whole{0, 0, static_cast<float>(WidthPx), static_cast<float>(HeightPx)};
  THtMetaList drawing;
  drawing.Add<THtMetaImageRec>(picture, whole, whole, 1.0f);
  return MetaFileBytes(drawing);
}

// --- THtCanvasGP ---

std::unique_ptr<THtBrush> THtCanvasGP::CreateBrush(std::uint32_t color) const
{
  return std::make_unique<THtBrushGP>(color);
}

std::unique_ptr<THtPen> THtCanvasGP::CreatePen(std::uint32_t color, float width) const
{
  return std::make_unique<THtPenGP>(color, width);
}

std::unique_ptr<THtPage> THtCanvasGP::CreatePage(float widthMM, float heightMM, int number, int dpi) const
{
  return std::make_unique<THtPageGP>(widthMM, heightMM, number, dpi);
}

THtCanvasFactory THtCanvasGP::PrintCanvasClass() const
{
  // The lambda captures the font collection pointer and not this canvas: the factory may outlive
  // the canvas, but the collection must live as long as the factory is used.
  return [fonts = FFonts] { return std::make_unique<THtMetaCanvasGP>(std::make_shared<THtCanvasGP>(fonts)); };
}

THtCanvasFlags THtCanvasGP::GetFlags() const
{
  return {hcfNeedBuffer, hcfCacheTextWidth, hcfScaleCanvasDrawing, hcfSupportsSimpleLayouts, hcfFullRepaint};
}

// --- text ---

float THtCanvasGP::MeasureString(StringView s, THtFont& font, const THtTextStyle& style, float, int firstChar,
                                 int length)
{
  return MeasureOwnRun<THtFontGP>(s, font, style, firstChar, length);
}

void THtCanvasGP::DrawString(StringView s, const TRectF& r, THtFont& font, const THtTextStyle& style, int firstChar,
                             int length)
{
  const StringView text = TextRun(s, firstChar, length);
  auto& own = OwnObject<THtFontGP>(font, u"font");
  if (text.empty() || own.Height() == 0) return;
  // The final count is unknown until paging ends, so all that is needed to repeat the call is
  // stored by value, the font as family, height and style because the font object belongs to the
  // caller. The page index counts from zero: on the third page it is 2.
  if (Paged() && text.find(kPageCountMarker) != StringView::npos) {
    FPendingTexts.push_back({GetPageCount() - 1, String(text), r, FCurrentMatrix, own.Family(), own.Height(),
                             own.Style(), style});
    return;
  }
  const qvx::draw::TShapedRun run = own.Face().Shape(text, own.Height(), {.RTL = style.RTL, .EditorMode = Scene.EditorMode});
  // Glyph 0 is the font's "missing" glyph. Only those at the end are dropped: glyphs 5, 0, 7, 0, 0
  // leave a count of 3, so the 0 in the middle is still drawn.
  std::size_t count = run.Glyphs.size();
  while (count > 0 && run.Glyphs[count - 1] == 0) --count;
  DrawGlyphs(r.Left, r.Top + own.Ascent, own, run, count, style.LetterSpacing, {},
             WithOpacity(style.Color, style.Opacity));
  if (own.Style().Has(hfsUnderline) || own.Style().Has(hfsStrikeOut)) DrawTextDecorations(r, own, style);
}

// Walks a pen position along the baseline. count must not exceed the run's glyphs, while extra may
// be shorter or empty; glyphs beyond its end get no extra advance.
void THtCanvasGP::DrawGlyphs(float left, float baseline, THtFontGP& font, const qvx::draw::TShapedRun& run,
                             std::size_t count, float letterSpacing, std::span<const float> extra,
                             std::uint32_t color)
{
  std::vector<QPointF> positions;
  positions.reserve(count);
  float x = left;
  for (std::size_t i = 0; i < count; ++i) {
    // Offsets shift just this glyph and do not move the pen. From left 10 with an advance of 6,
    // letter spacing 1 and extra 2, the next glyph's pen position is 19.
    positions.emplace_back(x + run.Offsets[i].X, baseline + run.Offsets[i].Y);
    x += run.Advances[i] + letterSpacing;
    if (i < extra.size()) x += extra[i];
  }
  FPainter.DrawShapedRun(font.RawFonts(), run, count, positions, ToQColor(color));
}

void THtCanvasGP::DrawStringEx(StringView s, const TRectF& r, THtFont& font, const THtTextStyle& style,
                               std::span<const float> spacing, THtBrush* fill, THtPen* stroke, int firstChar,
                               int length)
{
  const StringView text = TextRun(s, firstChar, length);
  auto& own = OwnObject<THtFontGP>(font, u"font");
  if (text.empty() || own.Height() == 0) return;
  const qvx::draw::TShapedRun run = own.Face().Shape(text, own.Height(), {.RTL = style.RTL, .EditorMode = Scene.EditorMode});
  // A stroke in the fill's colour counts as no stroke. With neither fill nor stroke nothing is
  // drawn, decorations included.
  if (!stroke || (fill && fill->GetColor() == stroke->GetColor())) {
    if (!fill) return;
    // The letter spacing passed is 0 because on this route all widening comes from the
    // per-character spacing.
    DrawGlyphs(r.Left, r.Top + own.Ascent + own.InternalLeading, own, run, run.Glyphs.size(), 0,
               GlyphSpacing(run, text.size(), spacing, firstChar), WithOpacity(fill->GetColor(), style.Opacity));
    if (own.Style().Has(hfsUnderline) || own.Style().Has(hfsStrikeOut)) DrawTextDecorations(r, own, style);
    return;
  }
  // A pen is requested with the opacity worked into its colour, so the caller's stroke object is
  // left as it was. The outlines are placed by the shaped advances alone.
  DrawStringAsPath(r, own, run, GetPen(WithOpacity(stroke->GetColor(), style.Opacity), stroke->GetWidth()));
}

void THtCanvasGP::DrawStringAsPath(const TRectF& r, THtFontGP& font, const qvx::draw::TShapedRun& run, THtPen& pen)
{
  QPainterPath outlines;
  outlines.setFillRule(Qt::OddEvenFill);
  float x = r.Left;
  const float baseline = r.Top + font.Ascent;
  for (std::size_t i = 0; i < run.Glyphs.size(); ++i) {
    // A glyph number means something only in its own face, so the raw font is looked up for each
    // glyph. The outline's origin lies on the baseline, hence the shift by the pen position and
    // baseline below.
    QPainterPath glyph = font.RawFonts().Of(qvx::draw::FaceOfGlyph(run, i)).pathForGlyph(run.Glyphs[i]);
    glyph.translate(x + run.Offsets[i].X, baseline + run.Offsets[i].Y);
    outlines.addPath(glyph);
    x += run.Advances[i];
  }
  FPainter.StrokePath(outlines, OwnObject<THtPenGP>(pen, u"pen").Pen);
}

void THtCanvasGP::DrawTextDecorations(const TRectF& r, THtFontGP& font, const THtTextStyle& style)
{
  // One unit of thickness for each started 18 of height: 16 gives 1, 20 gives 2. The absolute
  // value allows for negative font heights.
  const float thickness = std::ceil(std::abs(font.Height()) / 18);
  std::vector<float> lines;
  if (font.Style().Has(hfsUnderline)) lines.push_back(r.Top + font.Ascent + font.UnderlinePosition);
  if (font.Style().Has(hfsStrikeOut)) lines.push_back(r.Top + font.Ascent + font.StrikeoutPosition);
  const std::uint32_t color = WithOpacity(style.DecorationColor, style.Opacity);
  // Solid lines are filled as rectangles with antialiasing off and a snapped top, which keeps them
  // sharp; the earlier antialiasing state is put back afterwards.
  if (style.DecorationStyle == tsSolid) {
    const bool smooth = FPainter.Antialiasing();
    FPainter.SetAntialiasing(false);
    for (const float y : lines)
      FPainter.FillRect({r.Left, SnapToPixel(y), r.Right, SnapToPixel(y) + thickness}, QBrush(ToQColor(color)));
    FPainter.SetAntialiasing(smooth);
    return;
  }
  THtPen& pen = GetPen(color, thickness);
  if (style.DecorationStyle == tsWavy) {
    for (const float y : lines) DrawWavyLine(r.Left, y, r.Right, y, pen);
    return;
  }
  pen.SetStyle(style.DecorationStyle == tsDotted ? hpsDot : hpsDash);
  for (const float y : lines) FPainter.DrawLine({r.Left, SnapToPixel(y)}, {r.Right, SnapToPixel(y)}, OwnObject<THtPenGP>(pen, u"pen").Pen);
  // The pen comes from GetPen and is not owned here, so it goes back to solid lest a later user of
  // the same pen draw dashes.
  pen.SetStyle(hpsSolid);
}

// --- scene and state ---

void THtCanvasGP::BeginScene(THtCanvasScene& scene)
{
  // The order matters: the base call comes first because the next steps read Scene, and scrolling
  // must happen before the painter opens on the bitmap. A target of another class turns into null
  // in the cast, which BeginPainting rejects. The clip to the update rectangles is set before any
  // transform, while coordinates are still device pixels.
  THtCanvas::BeginScene(scene);
  ScrollSceneBitmap(Scene);
  BeginPainting(dynamic_cast<THtBitmapGP*>(Scene.Canvas));
  ClipToUpdateRects();
  if (Scene.Transform.Flags != mfIdentity) MatrixTransform(Scene.Transform, false);
  // The offset is in document units and is multiplied by the scale because the scale is applied
  // only afterwards. With ViewPort.Left 20, OffsetX -100 and Scale 2 the shift is -180 pixels.
  TranslateTransform(static_cast<float>(Scene.ViewPort.Left) + Scene.OffsetX * Scene.Scale,
                     static_cast<float>(Scene.ViewPort.Top) + Scene.OffsetY * Scene.Scale);
  if (!SameSingle(Scene.Scale, 1)) ScaleTransform(Scene.Scale, Scene.Scale);
  FTarget->Valid = true;
}

void THtCanvasGP::IntersectClip(const TRectF& r)
{
  FPainter.IntersectClipRect(r);
}

void THtCanvasGP::IntersectClip(const THtPath& clipPath)
{
  const TRectF bounds = clipPath.GetBounds(nullptr);
  const THtCustomPath* custom = clipPath.CustomPath();
  // Clipping by a rectangle suffices for a path that is one. For a path out of view it does too,
  // since neither the path nor its bounds leave anything visible. HasCurves keeps rounded corners
  // on the path route.
  const bool plainRect = custom && custom->IsRect() && !custom->HasCurves();
  if (!plainRect && DocumentRectInView(bounds))
    FPainter.IntersectClipPath(OwnObject<const THtPathGP>(clipPath, u"path").Path);
  else
    IntersectClip(bounds);
}

void THtCanvasGP::SetClip(const TRectF& r)
{
  FPainter.SetClipRect(r);
}

void THtCanvasGP::SetSmoothingMode(bool smooth)
{
  FPainter.SetAntialiasing(smooth);
}

void THtCanvasGP::SetCompositingMode(bool modeOver)
{
  FPainter.SetSourceOver(modeOver);
}

// --- snapping ---

float THtCanvasGP::SnapToPixel(float v) const
{
  // Snapping works on multiples of one device pixel counted from the matrix's origin; the
  // translation takes no part. At scale 1.5, 3 becomes 4.5, rounds to 5 and returns as 3.33. The
  // test for m11 <= 0 also rules out a division by zero.
  const float m11 = FCurrentMatrix.a11();
  if (m11 <= 0 || FCurrentMatrix.a12() != 0) return v;
  return static_cast<float>(RoundHalfAway(m11 * v)) / m11;
}

float THtCanvasGP::SnapLineWidth(float w) const
{
  const float m11 = FCurrentMatrix.a11();
  if (w == 0 || m11 <= 0 || FCurrentMatrix.a12() != 0) return w;
  // The quarter pixel taken off makes widths round up only from .75: at scale 1, 1.7 gives 1 and
  // 1.75 gives 2. The maximum keeps hairlines visible, so 0.1 gives 1.
  return static_cast<float>(std::max<std::int64_t>(RoundHalfAway(w * m11 - 0.25f), 1)) / m11;
}

// --- shapes ---

void THtCanvasGP::DrawPath(THtPen& pen, const THtPath& path)
{
  FPainter.StrokePath(OwnObject<const THtPathGP>(path, u"path").Path, OwnObject<THtPenGP>(pen, u"pen").Pen);
}

// Fills in two layers: the whole area in the outside colour, then the gradient where the area
// meets the gradient's circle. Without the first layer the parts beyond the radius would stay
// unpainted.
void THtCanvasGP::FillRadial(THtBrushGP& brush, const QPainterPath& area, std::uint32_t outside, QPointF centre,
                             QPointF focus, const THtMatrixData* matrix)
{
  FPainter.FillPath(area, QBrush(ToQColor(outside)));
  QRadialGradient gradient(centre, brush.Radius, focus);
  // The shorter of the two lists sets the number of stops. Positions are clamped because
  // QRadialGradient accepts stops only from 0 to 1.
  for (std::size_t i = 0; i < brush.GradientColors.size() && i < brush.GradientPositions.size(); ++i)
    gradient.setColorAt(std::clamp<double>(brush.GradientPositions[i], 0, 1), ToQColor(brush.GradientColors[i]));
  QPainterPath ellipse;
  ellipse.addEllipse(centre, brush.Radius, brush.Radius);
  // This replaces the brush object's own QBrush, so no transform from an earlier fill survives.
  brush.Brush = QBrush(gradient);
  if (matrix) {
    // Circle and gradient take the same matrix; transforming just one would cut the gradient off
    // in the wrong place.
    ellipse = qvx::draw::ToQTransform(*matrix).map(ellipse);
    brush.Brush.setTransform(qvx::draw::ToQTransform(*matrix));
  }
  FPainter.FillPath(area.intersected(ellipse), brush.Brush);
}

void THtCanvasGP::FillPath(THtBrush& brush, const THtPath& path)
{
  auto& own = OwnObject<THtBrushGP>(brush, u"brush");
  const QPainterPath& area = OwnObject<const THtPathGP>(path, u"path").Path;
  if (own.Kind != hbRadial) {
    FPainter.FillPath(area, own.Brush);
    return;
  }
  // Nothing is painted without colours, and front() below needs at least one.
  if (own.GradientColors.empty()) return;
  const bool transformed = own.Matrix.Flags != mfIdentity;
  FillRadial(own, area, own.GradientColors.front(), QPointF(own.CX, own.CY), QPointF(own.FX, own.FY),
             transformed ? &own.Matrix : nullptr);
}

bool THtCanvasGP::PointInPath(float x, float y, const THtPath& path)
{
  return OwnObject<const THtPathGP>(path, u"path").Path.contains(QPointF(x, y));
}

void THtCanvasGP::DrawLine(THtPen& pen, float x1, float y1, float x2, float y2)
{
  // The cap and the snapped width are set on the caller's pen and stay there after the call.
  pen.SetLineCap(lcFlat);
  const bool straight = x1 == x2 || y1 == y2;
  const bool smooth = FPainter.Antialiasing();
  // Horizontal and vertical lines are recognised by exactly equal coordinates; even a slight slant
  // keeps the antialiasing.
  if (straight) FPainter.SetAntialiasing(false);
  pen.SetWidth(SnapLineWidth(pen.GetWidth()));
  FPainter.DrawLine({x1, y1}, {x2, y2}, OwnObject<THtPenGP>(pen, u"pen").Pen);
  if (straight) FPainter.SetAntialiasing(smooth);
}

void THtCanvasGP::DrawArc(THtPen& pen, float x, float y, float w, float h, float startAngle, float sweepAngle)
{
  // The box moves by half a pen width and keeps its size: with a pen of 4, x 10 and w 20 the arc's
  // box runs from 12 to 32.
  const float half = pen.GetWidth() / 2;
  FPainter.DrawArc({x + half, y + half, x + half + w, y + half + h}, startAngle, sweepAngle,
                   OwnObject<THtPenGP>(pen, u"pen").Pen);
}

void THtCanvasGP::FillEllipse(THtBrush& brush, float x, float y, float w, float h)
{
  auto& own = OwnObject<THtBrushGP>(brush, u"brush");
  // A radial brush goes through FillPath as a full-circle path, so that the outside colour and the
  // brush matrix are handled in one place.
  if (own.Kind == hbRadial) {
    THtPathGP path(false);
    path.MoveTo(x, y);
    path.AddArc(x, y, w, h, 0, 360, 1);
    path.CloseFigure();
    FillPath(own, path);
    return;
  }
  QPainterPath ellipse;
  ellipse.addEllipse(QRectF(x, y, w, h));
  FPainter.FillPath(ellipse, own.Brush);
}

void THtCanvasGP::DrawEllipse(THtPen& pen, float x, float y, float w, float h)
{
  FPainter.DrawEllipse({x, y, x + w, y + h}, OwnObject<THtPenGP>(pen, u"pen").Pen);
}

void THtCanvasGP::FillRectangle(THtBrush& brush, float x, float y, float w, float h)
{
  if (w <= 0 || h <= 0) return;
  auto& own = OwnObject<THtBrushGP>(brush, u"brush");
  // Only the left and top edges snap; the size is added unrounded. At scale 1, x 10.4 and w 20.5
  // give 10 to 30.5.
  const TRectF r{SnapToPixel(x), SnapToPixel(y), SnapToPixel(x) + w, SnapToPixel(y) + h};
  if (own.Kind != hbRadial) {
    FPainter.FillRect(r, own.Brush);
    return;
  }
  if (own.GradientColors.empty()) return;
  QPainterPath area;
  area.addRect(ToQRectF(r));
  // Unlike in FillPath, the last colour surrounds the gradient, the focus lies on the centre and
  // the brush matrix is not used; the centre is shifted by the brush's offset instead.
  const QPointF centre(own.OffsetX + own.CX, own.OffsetY + own.CY);
  FillRadial(own, area, own.GradientColors.back(), centre, centre, nullptr);
}

void THtCanvasGP::DrawRectangle(THtPen& pen, float x, float y, float w, float h)
{
  // The outline lies inside the rectangle: the raster layer has no inset
  // pens, so the stroke runs half a width in from the edges.
  auto& own = OwnObject<THtPenGP>(pen, u"pen");
  own.SetAlignInset(true);
  // Beyond 1000 units in either direction a dashed or dotted outline is drawn solid, and the pen's
  // style is put back after the stroke.
  if ((w > 1000 || h > 1000) && own.GetStyle() != hpsSolid) {
    const THtPenStyle style = own.GetStyle();
    own.SetStyle(hpsSolid);
    const float half = own.GetWidth() / 2;
    const float sx = SnapToPixel(x), sy = SnapToPixel(y), sw = SnapToPixel(w), sh = SnapToPixel(h);
    QPainterPath outline;
    outline.addRect(QRectF(sx + half, sy + half, sw - 2 * half, sh - 2 * half));
    FPainter.StrokePath(outline, own.Pen);
    own.SetStyle(style);
    return;
  }
  const float width = own.GetWidth();
  own.SetWidth(SnapLineWidth(width));
  // The width is read again after snapping, so the inset fits the stroke really drawn. At scale 1
  // a width of 1.8 becomes 2: with x 10 and w 20 the outline runs from 11 to 29 and the stroke
  // covers 10 to 30.
  const float half = own.GetWidth() / 2;
  QPainterPath outline;
  outline.addRect(QRectF(x + half, y + half, w - 2 * half, h - 2 * half));
  FPainter.StrokePath(outline, own.Pen);
  SetSmoothingMode(true);
  own.SetWidth(width);
  own.SetAlignInset(false);
}

// --- images and bitmaps ---

void THtCanvasGP::DrawPicture(const THtImage& image, const TRectF& r, float opacity)
{
  // The cast is unchecked: the image must be a THtImageGP.
  const QImage& picture = static_cast<const THtImageGP&>(image).CurrentPicture();
  // Relies on the order of the flag values: filtering starts at mfScale, and matrices ranked below
  // it copy the pixels unfiltered.
  const bool smooth = FCurrentMatrix.Flags >= mfScale;
  if (!ImageColorMatrix()) {
    FPainter.DrawImage(picture, r, QRectF(picture.rect()), opacity, smooth);
    return;
  }
  // The opacity takes the place of the matrix's alpha scale.
  THtColorMatrix cm = *ImageColorMatrix();
  // cm is a copy, so the canvas's own matrix keeps its alpha scale. The opacity is spent here,
  // which is why DrawImage below gets 1.
  cm[3][3] = opacity;
  const QImage tinted = WithColorMatrix(picture, cm);
  FPainter.DrawImage(tinted, r, QRectF(tinted.rect()), 1, smooth);
}

void THtCanvasGP::DrawBitmap(THtCanvasBitmap& bitmap, const TRectF& destR, const TRect& srcR, float opacity)
{
  if (srcR.Left >= srcR.Right || srcR.Top >= srcR.Bottom || Printing) return;
  const auto& own = OwnObject<THtBitmapGP>(bitmap, u"bitmap");
  FPainter.DrawImage(own.Image(), destR, QRectF(srcR.Left, srcR.Top, srcR.Right - srcR.Left, srcR.Bottom - srcR.Top),
                     opacity, FCurrentMatrix.Flags >= mfScale);
}

bool THtCanvasGP::FastScale(THtCanvasScene& scene, const TRectF& newRect)
{
  auto* bitmap = dynamic_cast<THtBitmapGP*>(scene.Bitmap);
  if (!bitmap) return false;
  const TRect& v = scene.ViewPort;
  // From here on newRect is in pixels of the viewport-sized bitmap, whose corner is (0, 0); the
  // viewport's own position matters only when copying to the canvas.
  bitmap->SetSize(v.Right - v.Left, v.Bottom - v.Top);
  ScaleSceneBitmap(*bitmap, newRect);
  // A bitmap that is itself the scene's target already shows the result.
  if (newRect.Right - newRect.Left > static_cast<float>(v.Right - v.Left) && scene.Canvas &&
      scene.Canvas != static_cast<THtDrawTarget*>(bitmap))
    bitmap->DrawOnCanvas(*scene.Canvas, RectToRectF(v), 255, false);
  // Also true when nothing was copied to the canvas, as when newRect is no wider than the
  // viewport; the scaled content is then in the bitmap alone.
  return true;
}

void THtCanvasGP::Clear(std::uint32_t color)
{
  // Without a target there is no painter to fill through.
  if (!FTarget) return;
  // Through the scene's painter: the bitmap cannot take a second one while it paints.
  const std::vector<TRect> rects = Scene.UpdateRects.empty() ? std::vector<TRect>{Scene.ClipRect} : Scene.UpdateRects;
  for (const TRect& r : rects) FPainter.FillDeviceRect(QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top), ToQColor(color));
}

// --- tiles, blur and form controls ---

void THtCanvasGP::TilePicture(const THtImage& image, const TRectF& r, float, float, TPointF origin, bool repeatX,
                              bool repeatY, float opacity)
{
  const QImage& picture = static_cast<const THtImageGP&>(image).CurrentPicture();
  TRectF area = r;
  if (!repeatY) area.Bottom = std::min(area.Bottom, area.Top + static_cast<float>(picture.height()));
  if (!repeatX) area.Right = std::min(area.Right, area.Left + static_cast<float>(picture.width()));
  // Skips the fill when nothing of the area is visible. The pattern's start below is computed from
  // r, not from the cut area, so cutting does not shift the tiles: r.Left 50 and origin.X 10 give
  // 40.
  if (!CutToView(*this, area)) return;
  FPainter.FillTiled(picture, area, static_cast<double>(r.Left) - origin.X, static_cast<double>(r.Top) - origin.Y,
                     opacity);
}

void THtCanvasGP::BlurRect(const TRectF& r, const THtPath* borderPath, float blurRadius)
{
  const TRectF box = FCurrentMatrix.TransformRect(r);
  // QRect's right and bottom are inclusive, hence the -1: a box from 10 to 30 becomes pixels 10 to
  // 29. nearbyint by default rounds halves to even, so 2.5 gives 2.
  const QRect device(QPoint(static_cast<int>(std::nearbyint(box.Left)), static_cast<int>(std::nearbyint(box.Top))),
                     QPoint(static_cast<int>(std::nearbyint(box.Right)) - 1,
                            static_cast<int>(std::nearbyint(box.Bottom)) - 1));
  const int radius = static_cast<int>(std::nearbyint(blurRadius));
  auto* sceneBitmap = dynamic_cast<THtBitmapGP*>(Scene.Bitmap);
  // Only what can show is blurred, with the reach of the two box passes beyond it.
  const QImage* surface = sceneBitmap && !borderPath ? &sceneBitmap->Image() : FTarget ? &FTarget->Image() : nullptr;
  if (!surface) return;
  // Each of the two passes carries colour up to one radius further, so a radius of 4 needs 8
  // pixels around the visible part. A negative radius counts as 0 here.
  const QRect area = BlurArea(device, DeviceClipRect(), 2 * std::max(radius, 0), surface->size());
  if (area.isEmpty()) return;
  if (sceneBitmap && !borderPath) {
    // The +1 turns QRect's inclusive edges back into the exclusive ones of TRect.
    BlurBitmapRect(*sceneBitmap, {area.left(), area.top(), area.right() + 1, area.bottom() + 1}, radius);
    return;
  }
  if (Printing) return;
  THtBitmapGP copy(area.width(), area.height());
  // The blur works on this copy, so the surface is unchanged until the result is drawn back
  // through the clip.
  copy.Image() = surface->copy(area);
  BlurBitmapRect(copy, {0, 0, copy.GetWidth(), copy.GetHeight()}, radius);
  FPainter.Save();
  if (borderPath) {
    // Only what lies outside the border inside the rectangle takes the blur.
    QPainterPath outside = OwnObject<const THtPathGP>(*borderPath, u"path").Path;
    // Under odd-even filling a point inside both the border and the added rectangle counts twice
    // and drops out, which leaves the frame between them.
    outside.setFillRule(Qt::OddEvenFill);
    outside.addRect(qvx::draw::ToQRectF(r));
    // Must precede the transform reset below, since the path and r are in document coordinates.
    FPainter.IntersectClipPath(outside);
  }
  // Back onto the device pixels it was taken from.
  FPainter.SetTransform(THtMatrixData());
  FPainter.DrawImage(copy.Image(), RectToRectF({area.left(), area.top(), area.right() + 1, area.bottom() + 1}),
                     QRectF(copy.Image().rect()), 1, false);
  // Takes back the border clip and the reset transform together.
  FPainter.Restore();
}

// Draws a control on a temporary canvas with its own bitmap, then places that bitmap with one
// image call. This canvas's painter and state are not touched while the control is drawn.
template <class TDraw>
void THtCanvasGP::DrawControl(const TRectF& r, bool grown, QPointF at, bool smooth, TDraw draw)
{
  const int g = grown ? 1 : 0;
  const int width = static_cast<int>(std::nearbyint(r.Right - r.Left)) + 2 * g;
  const int height = static_cast<int>(std::nearbyint(r.Bottom - r.Top)) + 2 * g;
  // Stops when the rounded rectangle is empty, margin aside. A grown 13.4 by 13.4 rectangle gives
  // a bitmap of 15 by 15 with the control from 1 to 14.
  if (width <= 2 * g || height <= 2 * g) return;
  THtBitmapGP glyph(width, height);
  // Transparent ground, so that only the control's own pixels cover what lies below.
  glyph.Image().fill(Qt::transparent);
  THtCanvasGP canvas(FFonts);
  THtCanvasScene scene;
  scene.Init({0, 0, width, height}, &glyph);
  canvas.BeginScene(scene);
  draw(canvas, TRectF{static_cast<float>(g), static_cast<float>(g), static_cast<float>(width - g),
                      static_cast<float>(height - g)});
  // The scene ends before its bitmap is read, so the painting is finished by then.
  canvas.EndScene();
  const TRectF dest{static_cast<float>(at.x()), static_cast<float>(at.y()), static_cast<float>(at.x()) + width,
                    static_cast<float>(at.y()) + height};
  FPainter.DrawImage(glyph.Image(), dest, QRectF(glyph.Image().rect()), 1, smooth);
}

void THtCanvasGP::DrawCheck(const TRectF& r, int dpi, bool checked, bool active, bool hover, bool disabled)
{
  DrawControl(r, true, QPointF(r.Left, r.Top - 1), true, [&](THtCanvas& canvas, const TRectF& inner) {
    // The qualified call picks the base version; a plain virtual call would land in this override
    // again and recurse without end. The radio and button overrides depend on the same.
    canvas.THtCanvas::DrawCheck(inner, dpi, checked, active, hover, disabled);
  });
}

void THtCanvasGP::DrawRadio(const TRectF& r, int dpi, bool checked, bool active, bool hover, bool disabled)
{
  // With the one-pixel margin the control itself starts at (r.Left + 1, r.Top + 1).
  DrawControl(r, true, QPointF(r.Left, r.Top), true, [&](THtCanvas& canvas, const TRectF& inner) {
    canvas.THtCanvas::DrawRadio(inner, dpi, checked, active, hover, disabled);
  });
}

void THtCanvasGP::DrawButton(const TRectF& r, int dpi, bool checked, bool active, bool hover, bool disabled)
{
  // No margin and no filtering: the bitmap has the button's rounded size and lands at its corner.
  DrawControl(r, false, QPointF(r.Left, r.Top), false, [&](THtCanvas& canvas, const TRectF& inner) {
    canvas.THtCanvas::DrawButton(inner, dpi, checked, active, hover, disabled);
  });
}

// --- paging and printing ---

void THtCanvasGP::EndPaging()
{
  THtCanvas::EndPaging();
  String count = qvx::IntToStr(GetPageCount());
  // Only shorter counts are padded; a longer one is kept whole.
  if (count.size() < kPageCountMarker.size()) count.resize(kPageCountMarker.size(), u' ');
  std::vector<TPendingText> pending;
  // The list is emptied before the replay, so the loop does not run over a member that DrawString
  // can add to, and a second call does not draw these runs again.
  pending.swap(FPendingTexts);
  for (TPendingText& text : pending) {
    // With the marker gone, DrawString below draws the run instead of parking it again.
    text.Text = qvx::ReplaceAllText(text.Text, kPageCountMarker, count);
    auto* page = dynamic_cast<THtPageGP*>(&GetPage(text.Page));
    if (!page) continue;
    THtCanvasScene scene;
    scene.Init({0, 0, page->Surface.GetWidth(), page->Surface.GetHeight()}, &page->Surface);
    BeginScene(scene);
    // The stored matrix replaces the one BeginScene has just set up, because it already holds the
    // whole transform in force when the text was parked.
    MatrixTransform(text.Matrix, false);
    const auto font = CreateFont(text.Family, text.Height, text.Style);
    DrawString(text.Text, text.R, *font, text.TextStyle, 1, -1);
    EndScene();
  }
}

bool THtCanvasGP::Print(const THtPrintSettings* settings, const String& title)
{
  // Borrowed pointers: the canvas keeps the pages, which must stay in place until PrintPages
  // returns.
  std::vector<const THtPage*> pages;
  for (int i = 0; i < GetPageCount(); ++i) pages.push_back(&GetPage(i));
  return PrintPages(
      pages,
      [](const THtPage& page) {
        const auto* own = dynamic_cast<const THtPageGP*>(&page);
        // A page of another class yields a null image.
        return own ? own->Surface.Image() : QImage();
      },
      settings, title);
}

}  // namespace html
