#include "emf/emfExport.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Common/xColors.h"
#include "html/base/htGraphics.h"
#include "html/canvas/htCanvas.h"
#include "html/canvas/htImageFill.h"
#include "html/canvas/htMetaList.h"
#include "html/canvas/htPathData.h"
#include "html/canvas/htShadow.h"
#include "html/fonts/htBitmapData.h"
#include "html/image/htBMP.h"
#include "html/image/htGIF.h"
#include "html/image/htJPEG.h"
#include "html/image/htPNG.h"

namespace emf {

using namespace html;

namespace {

// Logical units a record pixel.
constexpr float kUnits = 16;
// Vector images may hold vector images; deeper ones are not drawn.
constexpr int kMaxImageNesting = 8;
// A page writes at most this many picture pixels per page pixel (and at
// least kMinPicturePixels): a picture drawn again and again is written again
// and again, and the file must stay in step with the page.
constexpr double kPicturePixelsPerPagePixel = 8;
constexpr double kMinPicturePixels = 16.0 * 1024 * 1024;
// Vector images replay their records again wherever they are drawn: the
// replays of a page share an allowance of this many records per record of
// the page (and at least kMinReplayedRecords), so drawings of drawings cannot
// multiply the work.
constexpr double kReplayedRecordsPerRecord = 16;
constexpr double kMinReplayedRecords = 65536;
// A gradient or tiled picture is made at most this many pixels large.
constexpr double kMaxMadePixels = 4.0 * 1024 * 1024;
constexpr std::uint32_t kTextAlignBaseline = 24;

std::int32_t Unit(float v)
{
  const double u = std::round(static_cast<double>(v) * kUnits);
  // Far outside any page; NaN is nowhere.
  if (!(u == u)) return 0;
  return static_cast<std::int32_t>(std::clamp(u, -1.0e9, 1.0e9));
}

TEmfPoint PointOf(TPointF p) { return {Unit(p.X), Unit(p.Y)}; }

TEmfRect RectOf(const TRectF& r) { return {Unit(r.Left), Unit(r.Top), Unit(r.Right), Unit(r.Bottom)}; }

std::uint32_t ColorRef(std::uint32_t argb) { return qvx::SwapRGB(argb) & 0xFFFFFF; }

bool Visible(std::uint32_t argb) { return (argb >> 24) != 0; }

TEmfDash DashOf(THtPenStyle style)
{
  switch (style) {
    case hpsDash: return edDash;
    case hpsDot: return edDot;
    case hpsDashDot: return edDashDot;
    case hpsDashDotDot: return edDashDotDot;
    default: return edSolid;
  }
}

TEmfJoin JoinOf(THtLineJoin join)
{
  switch (join) {
    case ljBevel: return ejBevel;
    case ljRound: return ejRound;
    default: return ejMiter;
  }
}

TEmfCap CapOf(THtLineCap cap)
{
  switch (cap) {
    case lcRound: return ecRound;
    case lcSquare: return ecSquare;
    default: return ecFlat;
  }
}

// Rows from the bottom, padded to four bytes: 24-bit without alpha, else
// 32-bit premultiplied. Answers whether some pixel is not opaque.
bool DibOf(const THtBitmapData& picture, TEmfDib& dib)
{
  const int w = picture.Width(), h = picture.Height(), bytes = picture.PixelBytes();
  if (w <= 0 || h <= 0 || (bytes != 1 && bytes != 3 && bytes != 4)) return false;
  const TBytes& data = picture.Data();
  const auto row = [&](int y) { return data.data() + static_cast<std::size_t>(y) * picture.Stride(); };
  if (data.size() < static_cast<std::size_t>(h) * picture.Stride()) return false;
  bool alpha = false;
  if (bytes == 4)
    for (int y = 0; y < h && !alpha; ++y)
      for (int x = 0; x < w; ++x)
        if (row(y)[4 * x + 3] != 255) {
          alpha = true;
          break;
        }
  dib.Width = w;
  dib.Height = h;
  dib.Bits = alpha ? 32 : 24;
  const std::size_t stride = static_cast<std::size_t>(THtBitmapData::CalcStride(w, dib.Bits));
  dib.Rows.assign(stride * static_cast<std::size_t>(h), 0);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* s = row(y);
    std::uint8_t* d = dib.Rows.data() + stride * static_cast<std::size_t>(h - 1 - y);
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* p = s + static_cast<std::size_t>(x) * static_cast<std::size_t>(bytes);
      const std::uint8_t b = p[0], g = bytes == 1 ? p[0] : p[1], r = bytes == 1 ? p[0] : p[2];
      if (!alpha) {
        d[3 * x] = b;
        d[3 * x + 1] = g;
        d[3 * x + 2] = r;
        continue;
      }
      const unsigned a = p[3];
      d[4 * x] = static_cast<std::uint8_t>((b * a + 127) / 255);
      d[4 * x + 1] = static_cast<std::uint8_t>((g * a + 127) / 255);
      d[4 * x + 2] = static_cast<std::uint8_t>((r * a + 127) / 255);
      d[4 * x + 3] = static_cast<std::uint8_t>(a);
    }
  }
  return alpha;
}

// A 24-bit DIB as 32 bits, every pixel opaque.
TEmfDib OpaqueDib32(const TEmfDib& dib)
{
  TEmfDib res{dib.Width, dib.Height, 32, {}};
  const std::size_t from = static_cast<std::size_t>(THtBitmapData::CalcStride(dib.Width, 24));
  const std::size_t to = static_cast<std::size_t>(dib.Width) * 4;
  res.Rows.assign(to * static_cast<std::size_t>(dib.Height), 255);
  for (int y = 0; y < dib.Height; ++y)
    for (int x = 0; x < dib.Width; ++x)
      for (int c = 0; c < 3; ++c)
        res.Rows[to * static_cast<std::size_t>(y) + 4 * static_cast<std::size_t>(x) + c] =
            dib.Rows[from * static_cast<std::size_t>(y) + 3 * static_cast<std::size_t>(x) + c];
  return res;
}

// The side lengths of a made picture of a w x h pixel area: its pixels, or
// fewer within kMaxMadePixels; none for an empty area.
bool MadeSize(float w, float h, int& columns, int& rows)
{
  if (!(w >= 1) || !(h >= 1) || !std::isfinite(w) || !std::isfinite(h)) return false;
  const double scale = std::min(1.0, std::sqrt(kMaxMadePixels / (static_cast<double>(w) * h)));
  columns = std::max(1, static_cast<int>(std::ceil(w * scale)));
  rows = std::max(1, static_cast<int>(std::ceil(h * scale)));
  return true;
}

}  // namespace

struct THtEMFExport::TPicture {
  TEmfDib Dib;
  bool Alpha = false;
};

struct THtEMFExport::TPaint {
  bool Fill = false;
  std::uint32_t FillColor = 0;
  bool Stroke = false;
  std::uint32_t StrokeColor = 0;
  float Width = 1;
  TEmfDash Dash = edSolid;
  TEmfCap Cap = ecFlat;
  TEmfJoin Join = ejMiter;
};

THtEMFExport::THtEMFExport() = default;
THtEMFExport::~THtEMFExport() = default;

void THtEMFExport::BeginDocument()
{
  FPages.clear();
  FPictures.clear();
}

void THtEMFExport::EndDocument()
{
  FWriter.reset();
  FMatrixStack.clear();
  FMatrix.reset();
}

bool THtEMFExport::RenderPage(const THtMetaList& meta, int pageWidthPixels, int pageHeightPixels)
{
  const bool result = THtPagedExporter::RenderPage(meta, pageWidthPixels, pageHeightPixels);
  FWriter = std::make_unique<TEmfWriter>(pageWidthPixels, pageHeightPixels);
  FMatrix.reset();
  FMatrixStack.clear();
  FStackFloor = 0;
  FImageDepth = 0;
  FPixelsLeft = std::max(kMinPicturePixels, kPicturePixelsPerPagePixel * std::max(pageWidthPixels, 1) *
                                                static_cast<double>(std::max(pageHeightPixels, 1)));
  FReplaysLeft = std::max(kMinReplayedRecords, kReplayedRecordsPerRecord * meta.Count());
  FWriter->SetBkModeTransparent();
  FWriter->SetTextAlign(kTextAlignBaseline);
  ApplyMatrix();
  ExportRecords(meta);
  FPages.push_back(FWriter->Finish());
  FWriter.reset();
  return result;
}

void THtEMFExport::SavetoStream(qvx::TStream& stream)
{
  if (FPages.empty()) throw qvx::Exception(u"No EMF page");
  const TBytes& page = FPages.front();
  stream.WriteBuffer(page.data(), page.size());
}

void THtEMFExport::ExportRecords(const THtMetaList& meta)
{
  for (int i = 0; i < meta.Count(); ++i) {
    const THtMetaCanvasRec& rec = meta.GetRec(i);
    switch (rec.Kind()) {
      case mrkText: {
        const auto& text = static_cast<const THtMetaTextRec&>(rec);
        ExportText(text, text.TextStyle.Color, {});
        break;
      }
      case mrkTextEx: {
        const auto& text = static_cast<const THtMetaTextExRec&>(rec);
        ExportText(text, text.FillColor, text.Spacing);
        break;
      }
      case mrkMatrix: Concat(static_cast<const THtMetaMatrixRec&>(rec).M); break;
      case mrkSetMatrix:
        FMatrix = static_cast<const THtMetaMatrixRec&>(rec).M;
        ApplyMatrix();
        break;
      case mrkState:
        if (static_cast<const THtMetaStateRec&>(rec).Save)
          SaveState();
        else
          RestoreState();
        break;
      case mrkPath: ExportPath(static_cast<const THtMetaPathRec&>(rec)); break;
      case mrkLine: {
        const auto& line = static_cast<const THtMetaLineRec&>(rec);
        if (!line.Pen) break;
        TPaint paint{false, 0, true, line.Pen->GetColor(), line.Pen->GetWidth(), DashOf(line.Pen->GetStyle()),
                     CapOf(line.Pen->GetLineCap()), JoinOf(line.Pen->GetLineJoin())};
        THtCustomPath path;
        path.MoveTo(line.x1, line.y1);
        path.LineTo(line.x2, line.y2);
        PaintPath(paint, path, false);
        break;
      }
      case mrkEllipse: {
        const auto& ellipse = static_cast<const THtMetaEllipseRec&>(rec);
        THtCustomPath path;
        path.AddEllipse(ellipse.X, ellipse.Y, ellipse.w, ellipse.h);
        const THtMetaPathRec shape(path, ellipse.Brush.get(), ellipse.Pen.get(), ellipse.Brush != nullptr);
        ExportPath(shape);
        break;
      }
      case mrkRect: ExportRect(static_cast<const THtMetaRectRec&>(rec)); break;
      case mrkClip: {
        const auto& clip = static_cast<const THtMetaClipRec&>(rec);
        if (!clip.Path) {
          FWriter->IntersectClipRect(RectOf(clip.Clip));
          break;
        }
        const THtCustomPath* path = clip.Path->CustomPath();
        THtCustomPath parsed;
        if (!path) {
          ParsePathData(parsed, clip.Path->AsString());
          path = &parsed;
        }
        FWriter->SetPolyFillMode(clip.Path->GetFillModeWinding());
        FWriter->BeginPath();
        WriteFigures(*path);
        FWriter->EndPath();
        FWriter->SelectClipPath();
        break;
      }
      case mrkImage: {
        const auto& image = static_cast<const THtMetaImageRec&>(rec);
        ExportImage(image, image.RDest);
        break;
      }
      case mrkFillImage: ExportFillImage(static_cast<const THtMetaFillImageRec&>(rec)); break;
      case mrkShadow: ExportShadow(static_cast<const THtMetaShadowRec&>(rec).FProps); break;
      // Links have no metafile form.
      default: break;
    }
  }
}

// ---- matrices and states

void THtEMFExport::ApplyMatrix()
{
  const THtMatrixData m = FMatrix.value_or(THtMatrixData{});
  FWriter->SetWorldTransform(
      {m.a11() / kUnits, m.a12() / kUnits, m.a21() / kUnits, m.a22() / kUnits, m.a31(), m.a32()});
}

void THtEMFExport::Concat(const THtMatrixData& m)
{
  if (!FMatrix) FMatrix.emplace();
  FMatrix->Multiply(m);
  ApplyMatrix();
}

void THtEMFExport::SaveState()
{
  FWriter->SaveDC();
  FMatrixStack.push_back(FMatrix);
}

void THtEMFExport::RestoreState()
{
  // A restore without its save (below what the page or image opened) is left out.
  if (FMatrixStack.size() <= FStackFloor) return;
  FWriter->RestoreDC();
  FMatrix = FMatrixStack.back();
  FMatrixStack.pop_back();
}

void THtEMFExport::CloseStatesTo(std::size_t depth)
{
  while (FMatrixStack.size() > depth) {
    FWriter->RestoreDC();
    FMatrix = FMatrixStack.back();
    FMatrixStack.pop_back();
  }
}

// ---- paths

void THtEMFExport::WriteFigures(const THtCustomPath& path)
{
  std::vector<TEmfPoint> lines;
  TPointF current;
  bool open = false;
  const auto flush = [&] {
    FWriter->PolylineTo(lines);
    lines.clear();
  };
  const auto lineTo = [&](TPointF p) {
    if (!open) {
      FWriter->MoveTo(PointOf(p));
      open = true;
    } else {
      lines.push_back(PointOf(p));
    }
    current = p;
  };
  const auto curves = [&](const TPointFArray& p) {
    flush();
    std::vector<TEmfPoint> points;
    points.reserve(p.size());
    for (const TPointF q : p) points.push_back(PointOf(q));
    FWriter->PolyBezierTo(points);
    if (p.size() >= 3) current = p[p.size() - 1 - (p.size() % 3)];
  };
  for (int i = 0; i < path.Count(); ++i) {
    const THtPathRec& element = path.GetRec(i);
    switch (element.Kind) {
      case prMoveTo:
        flush();
        FWriter->MoveTo(PointOf(element.Point));
        current = element.Point;
        open = true;
        break;
      case prLineTo: lineTo(element.Point); break;
      case prPolyline:
        for (const TPointF p : element.Points) lineTo(p);
        break;
      case prCurveTo: {
        if (!open) lineTo(current);
        // Two points: the first control is the current point.
        if (element.Points.size() == 2)
          curves({current, element.Points[0], element.Points[1]});
        else
          curves(element.Points);
        break;
      }
      case prQCurveto: {
        if (!open) lineTo(current);
        // Pairs of control and end, raised to cubic curves.
        TPointFArray cubic;
        for (std::size_t j = 0; j + 1 < element.Points.size(); j += 2) {
          const TPointF c = element.Points[j], e = element.Points[j + 1];
          const TPointF from = cubic.empty() ? current : cubic.back();
          cubic.push_back({from.X + 2 * (c.X - from.X) / 3, from.Y + 2 * (c.Y - from.Y) / 3});
          cubic.push_back({e.X + 2 * (c.X - e.X) / 3, e.Y + 2 * (c.Y - e.Y) / 3});
          cubic.push_back(e);
        }
        curves(cubic);
        break;
      }
      case prArc: {
        TPointFArray points;
        THtPath::ArcBeziers(element, points);
        if (points.empty()) break;
        lineTo(points[0]);
        curves(TPointFArray(points.begin() + 1, points.end()));
        break;
      }
      case prEllipse: {
        if (element.Points.size() < 2) break;
        const TPointF corner = element.Points[0], size = element.Points[1];
        TPointFArray points;
        THtPath::ArctoBezier(corner.X + size.X / 2, corner.Y + size.Y / 2, size.X / 2, size.Y / 2, 0,
                             2 * std::numbers::pi, points);
        if (points.empty()) break;
        flush();
        FWriter->MoveTo(PointOf(points[0]));
        open = true;
        curves(TPointFArray(points.begin() + 1, points.end()));
        FWriter->CloseFigure();
        break;
      }
      case prCloseFigure:
        flush();
        FWriter->CloseFigure();
        break;
      default: break;
    }
  }
  flush();
}

void THtEMFExport::PaintPath(const TPaint& paint, const THtCustomPath& path, bool winding)
{
  bool fill = paint.Fill && Visible(paint.FillColor);
  const bool stroke = paint.Stroke && Visible(paint.StrokeColor);
  if (fill && (paint.FillColor >> 24) < 0xFF) {
    // Brushes are opaque: a translucent fill is its colour blended over the path's bounds, clipped to the path.
    TEmfDib colour{1, 1, 24, {static_cast<std::uint8_t>(paint.FillColor), static_cast<std::uint8_t>(paint.FillColor >> 8),
                               static_cast<std::uint8_t>(paint.FillColor >> 16), 0}};
    ClipToPath(path, winding, [&] {
      DrawDib(colour, false, static_cast<float>(paint.FillColor >> 24) / 255, path.GetBounds(nullptr));
    });
    fill = false;
  }
  if (!fill && !stroke) return;
  std::uint32_t brush = 0, pen = 0;
  if (fill) {
    brush = FWriter->CreateBrush(ColorRef(paint.FillColor));
    FWriter->SelectObject(brush);
  }
  if (stroke) {
    const std::int32_t width = Unit(paint.Width);
    pen = FWriter->CreatePen(ColorRef(paint.StrokeColor), static_cast<std::uint32_t>(std::max(width, 1)),
                             paint.Dash, paint.Cap, paint.Join);
    FWriter->SelectObject(pen);
  }
  FWriter->SetPolyFillMode(winding);
  FWriter->BeginPath();
  WriteFigures(path);
  FWriter->EndPath();
  if (fill && stroke)
    FWriter->StrokeAndFillPath();
  else if (fill)
    FWriter->FillPath();
  else
    FWriter->StrokePath();
  // Objects are deleted once nothing selects them.
  if (fill) {
    FWriter->SelectObject(kNullBrush);
    FWriter->DeleteObject(brush);
  }
  if (stroke) {
    FWriter->SelectObject(kNullPen);
    FWriter->DeleteObject(pen);
  }
}

void THtEMFExport::ExportPath(const THtMetaPathRec& rec)
{
  if (!rec.Path) return;
  const THtCustomPath* path = rec.Path->CustomPath();
  THtCustomPath parsed;
  if (!path) {
    ParsePathData(parsed, rec.Path->AsString());
    path = &parsed;
  }
  if (path->Count() == 0) return;
  const bool winding = rec.Path->GetFillModeWinding();
  if (rec.Fill && rec.Brush && (rec.Brush->Kind == hbGradient || rec.Brush->Kind == hbRadial)) {
    FillGradient(*rec.Brush, path->GetBounds(nullptr), *path, winding);
    return;
  }
  TPaint paint;
  if (rec.Fill && rec.Brush) {
    paint.Fill = true;
    const THtBrush& brush = *rec.Brush;
    // An image brush paints its first colour.
    paint.FillColor = brush.Kind != hbSolid && !brush.GradientColors.empty() ? brush.GradientColors[0] : brush.GetColor();
  } else if (!rec.Fill && rec.Pen) {
    paint = {false, 0, rec.Pen->GetStyle() != hpsClear, rec.Pen->GetColor(), rec.Pen->GetWidth(),
             DashOf(rec.Pen->GetStyle()), CapOf(rec.Pen->GetLineCap()), JoinOf(rec.Pen->GetLineJoin())};
  }
  PaintPath(paint, *path, winding);
}

void THtEMFExport::ExportRect(const THtMetaRectRec& rec)
{
  const auto rect = [&](THtCustomPath& path, float inset) {
    if (rec.Rounded)
      path.AddRoundRect(rec.X + inset, rec.Y + inset, rec.w - 2 * inset, rec.h - 2 * inset, rec.Rx, rec.Ry);
    else
      path.AddRectangle(rec.X + inset, rec.Y + inset, rec.w - 2 * inset, rec.h - 2 * inset);
  };
  if (rec.Fill) {
    THtCustomPath path;
    rect(path, 0);
    if (rec.Brush && (rec.Brush->Kind == hbGradient || rec.Brush->Kind == hbRadial)) {
      FillGradient(*rec.Brush, {rec.X, rec.Y, rec.X + rec.w, rec.Y + rec.h}, path, false);
    } else {
      TPaint paint;
      paint.Fill = true;
      paint.FillColor = rec.Brush ? rec.Brush->GetColor() : rec.BrushColor;
      PaintPath(paint, path, false);
    }
  }
  if (rec.Stroke) {
    const float width = rec.Pen ? rec.Pen->GetWidth() : rec.PenWidth;
    // The stroke lies inside the box.
    THtCustomPath path;
    rect(path, width / 2);
    TPaint paint;
    paint.Stroke = !rec.Pen || rec.Pen->GetStyle() != hpsClear;
    paint.StrokeColor = rec.Pen ? rec.Pen->GetColor() : rec.PenColor;
    paint.Width = width;
    if (rec.Pen) {
      paint.Dash = DashOf(rec.Pen->GetStyle());
      paint.Join = JoinOf(rec.Pen->GetLineJoin());
    }
    PaintPath(paint, path, false);
  }
}

void THtEMFExport::FillGradient(const THtBrush& brush, const TRectF& bounds, const THtCustomPath& path, bool winding)
{
  int columns = 0, rows = 0;
  if (brush.GradientColors.empty() || !MadeSize(bounds.Right - bounds.Left, bounds.Bottom - bounds.Top, columns, rows))
    return;
  // The stops looked up once per table entry, not once per pixel.
  constexpr int kTable = 1024;
  std::vector<std::uint32_t> table(kTable + 1);
  for (int i = 0; i <= kTable; ++i) table[static_cast<std::size_t>(i)] = brush.GradientColorAt(static_cast<float>(i) / kTable);
  const auto colorAt = [&](double t) {
    return table[static_cast<std::size_t>(std::clamp(std::lround(t * kTable), 0L, static_cast<long>(kTable)))];
  };
  // A radial gradient is a circle about its centre through its matrix, its
  // first colour outside (as the canvases fill it); the focus is the centre.
  THtMatrixData inverse = brush.Matrix;
  const bool radial = brush.Kind == hbRadial;
  const bool mapped = radial && inverse.Inverse();
  THtBitmapData picture(columns, rows, 32);
  const double dx = (bounds.Right - bounds.Left) / static_cast<double>(columns);
  const double dy = (bounds.Bottom - bounds.Top) / static_cast<double>(rows);
  for (int y = 0; y < rows; ++y) {
    std::uint8_t* row = picture.Data().data() + static_cast<std::size_t>(y) * picture.Stride();
    for (int x = 0; x < columns; ++x) {
      const TPointF p{static_cast<float>(bounds.Left + (x + 0.5) * dx), static_cast<float>(bounds.Top + (y + 0.5) * dy)};
      std::uint32_t c;
      if (!radial) {
        c = colorAt(brush.LinearGradientOffset(p.X, p.Y));
      } else {
        const TPointF q = mapped ? inverse.TransformPoint(p) : p;
        const double t = brush.Radius > 0 ? std::hypot(q.X - brush.CX, q.Y - brush.CY) / brush.Radius : 2;
        c = t <= 1 ? colorAt(t) : brush.GradientColors.front();
      }
      for (int i = 0; i < 4; ++i) row[4 * x + i] = static_cast<std::uint8_t>(c >> (8 * i));
    }
  }
  TEmfDib dib;
  const bool alpha = DibOf(picture, dib);
  ClipToPath(path, winding, [&] { DrawDib(dib, alpha, 1, bounds); });
}

template <class F>
void THtEMFExport::ClipToPath(const THtCustomPath& path, bool winding, F draw)
{
  FWriter->SaveDC();
  FWriter->SetPolyFillMode(winding);
  FWriter->BeginPath();
  WriteFigures(path);
  FWriter->EndPath();
  FWriter->SelectClipPath();
  draw();
  FWriter->RestoreDC();
}

void THtEMFExport::FillRectF(const TRectF& r, std::uint32_t argb)
{
  THtCustomPath path;
  path.AddRectangle(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
  TPaint paint;
  paint.Fill = true;
  paint.FillColor = argb;
  PaintPath(paint, path, false);
}

// ---- text

void THtEMFExport::ExportText(const THtMetaTextRec& rec, std::uint32_t color, std::span<const float> advances)
{
  if (!rec.Font || rec.Text.empty() || !Visible(color) || !(rec.Opacity > 0)) return;
  THtFont& font = *rec.Font;
  const String& text = rec.Text;
  const std::size_t n = text.size();
  // The pen positions before each character, in record pixels.
  std::vector<double> widths(n, 0);
  if (advances.size() == n) {
    std::copy(advances.begin(), advances.end(), widths.begin());
  } else {
    double sum = 0;
    if (MeasuringCanvas) {
      for (std::size_t i = 0; i < n; ++i) {
        // A surrogate pair is measured whole, its advance given to the first unit.
        const int length = i + 1 < n && (text[i] & 0xFC00) == 0xD800 && (text[i + 1] & 0xFC00) == 0xDC00 ? 2 : 1;
        widths[i] = MeasuringCanvas->MeasureString(text, font, rec.TextStyle, 1, static_cast<int>(i) + 1, length);
        if (!(widths[i] >= 0 && widths[i] < 1e6)) widths[i] = 0;
        sum += widths[i];
        i += static_cast<std::size_t>(length - 1);
      }
    }
    // The layout's width of the whole run is what the characters share.
    const double total = static_cast<double>(rec.R.Right) - rec.R.Left;
    if (sum > 0 && total > 0)
      for (double& w : widths) w *= total / sum;
    else if (total > 0)
      std::fill(widths.begin(), widths.end(), total / static_cast<double>(n));
  }
  std::vector<std::int32_t> dx(n);
  double position = 0;
  std::int32_t placed = 0;
  for (std::size_t i = 0; i < n; ++i) {
    position += widths[i];
    const std::int32_t next = Unit(static_cast<float>(position));
    dx[i] = next - placed;
    placed = next;
  }
  TEmfFont face;
  face.Height = -Unit(font.Size() * 96 / 72);
  face.Weight = rec.FontStyle.Has(hfsBold) ? 700 : 400;
  face.Italic = rec.FontStyle.Has(hfsItalic);
  face.FaceName = font.RealName.empty() ? font.Family() : font.RealName;
  const std::uint32_t handle = FWriter->CreateFont(face);
  FWriter->SelectObject(handle);
  FWriter->SetTextColor(ColorRef(color));
  String shown = text;
  std::replace(shown.begin(), shown.end(), u'\u00A0', u' ');
  FWriter->ExtTextOutW(PointOf({rec.R.Left, rec.R.Top + font.Ascent}), shown, dx);
  FWriter->SelectObject(kDefaultFont);
  FWriter->DeleteObject(handle);
  // Lines one pixel high.
  const auto decorate = [&](float y) {
    FillRectF({rec.R.Left, y - 0.5f, rec.R.Right, y + 0.5f}, rec.TextStyle.Color);
  };
  if (rec.FontStyle.Has(hfsUnderline)) decorate(std::round(rec.R.Bottom - font.Descent / 2));
  if (rec.FontStyle.Has(hfsStrikeOut)) decorate(std::round(rec.R.Bottom - font.Descent * 2));
}

// ---- pictures

const THtEMFExport::TPicture* THtEMFExport::Picture(const THtMetaImageRec& rec)
{
  const std::shared_ptr<const TBytes>& bytes = rec.PictureBytes();
  if (!bytes || bytes->empty()) return nullptr;
  auto found = FPictures.find(bytes.get());
  if (found == FPictures.end()) {
    std::shared_ptr<TPicture> picture;
    THtBitmapData decoded;
    bool read = false;
    switch (THtImage::SniffImageType(*bytes)) {
      case itJPEG: read = ReadJPEG(*bytes, decoded); break;
      case itPNG: read = ReadPNG(*bytes, decoded); break;
      case itGIF: read = ReadGIF(*bytes, decoded); break;
      case itBMP: read = ReadBMP(*bytes, decoded); break;
      default: break;
    }
    if (read) {
      picture = std::make_shared<TPicture>();
      picture->Alpha = DibOf(decoded, picture->Dib);
      if (picture->Dib.Rows.empty()) picture.reset();
    }
    // A picture that cannot be read is remembered as none.
    found = FPictures.emplace(bytes.get(), std::pair{bytes, std::move(picture)}).first;
  }
  return found->second.second.get();
}

void THtEMFExport::DrawDib(const TEmfDib& dib, bool alpha, float opacity, const TRectF& r)
{
  const double pixels = static_cast<double>(dib.Width) * dib.Height;
  if (dib.Rows.empty() || pixels > FPixelsLeft) return;
  FPixelsLeft -= pixels;
  const TEmfRect dest = RectOf(r);
  if (!alpha && opacity >= 1) {
    FWriter->StretchDIBits(dest, dib);
    return;
  }
  const auto constant = static_cast<std::uint8_t>(std::lround(std::clamp(opacity, 0.0f, 1.0f) * 255));
  if (alpha)
    FWriter->AlphaBlend(dest, dib, constant, true);
  else
    FWriter->AlphaBlend(dest, OpaqueDib32(dib), constant, false);
}

void THtEMFExport::ExportImage(const THtMetaImageRec& rec, const TRectF& r)
{
  if (!(rec.Opacity > 0)) return;
  if (rec.Image && rec.Image->Drawing) {
    if (const auto* drawing = dynamic_cast<const THtMetaList*>(rec.Image->Drawing.get()))
      ExportVectorImage(rec, *drawing, r);
    return;
  }
  if (const TPicture* picture = Picture(rec)) DrawDib(picture->Dib, picture->Alpha, std::min(rec.Opacity, 1.0f), r);
}

void THtEMFExport::ExportVectorImage(const THtMetaImageRec& rec, const THtMetaList& drawing, const TRectF& r)
{
  if (FImageDepth >= kMaxImageNesting || drawing.Count() > FReplaysLeft) return;
  FReplaysLeft -= drawing.Count();
  const std::size_t savedFloor = FStackFloor;
  SaveState();
  ++FImageDepth;
  FStackFloor = FMatrixStack.size();
  FWriter->IntersectClipRect(RectOf(r));
  const float width = r.Right - r.Left, height = r.Bottom - r.Top;
  const int imageWidth = rec.Image->Width, imageHeight = rec.Image->Height;
  THtMatrixData m;
  m.Init(imageWidth != 0 && std::round(width) != imageWidth ? width / static_cast<float>(imageWidth) : 1, 0, 0,
         imageHeight != 0 && std::round(height) != imageHeight ? std::fabs(height / static_cast<float>(imageHeight))
                                                               : 1,
         r.Left, r.Top);
  Concat(m);
  ExportRecords(drawing);
  CloseStatesTo(FStackFloor);
  FStackFloor = savedFloor;
  --FImageDepth;
  RestoreState();
}

void THtEMFExport::ExportFillImage(const THtMetaFillImageRec& rec)
{
  THtImageFillLayout layout;
  if (!LayoutImageFill(rec.RDest, rec.Width, rec.Height, rec.OriginDeltaX, rec.OriginDeltaY, rec.Background, layout))
    return;
  if (!layout.Repeats()) {
    ExportImage(rec, layout.Tile());
    return;
  }
  // Tiled vector pictures are not drawn.
  if (rec.Image && rec.Image->Drawing) return;
  const TPicture* picture = Picture(rec);
  if (!picture) return;
  // The tiles over their span of the box, made into one picture.
  const TRectF& a = layout.Area;
  const TRectF& box = rec.RDest;
  const TRectF span{std::max(a.Left, box.Left), std::max(a.Top, box.Top), std::min(a.Right, box.Right),
                    std::min(a.Bottom, box.Bottom)};
  int columns = 0, rows = 0;
  if (!MadeSize(span.Right - span.Left, span.Bottom - span.Top, columns, rows)) return;
  const TEmfDib& tile = picture->Dib;
  const int bytes = tile.Bits / 8;
  const std::size_t from = static_cast<std::size_t>(THtBitmapData::CalcStride(tile.Width, tile.Bits));
  TEmfDib made{columns, rows, tile.Bits, {}};
  const std::size_t to = static_cast<std::size_t>(THtBitmapData::CalcStride(columns, tile.Bits));
  made.Rows.assign(to * static_cast<std::size_t>(rows), 0);
  const double sx = (span.Right - span.Left) / columns, sy = (span.Bottom - span.Top) / rows;
  const auto tileIndex = [](double offset, double size, int count) {
    double t = std::fmod(offset, size);
    if (t < 0) t += size;
    const double index = t / size * count;
    return index >= 0 && index < count ? static_cast<int>(index) : 0;
  };
  for (int y = 0; y < rows; ++y) {
    // Rows run from the bottom in both bitmaps.
    const int ty = tileIndex(span.Top + (y + 0.5) * sy - layout.First.Y, layout.TileHeight, tile.Height);
    const std::uint8_t* source = tile.Rows.data() + from * static_cast<std::size_t>(tile.Height - 1 - ty);
    std::uint8_t* target = made.Rows.data() + to * static_cast<std::size_t>(rows - 1 - y);
    for (int x = 0; x < columns; ++x) {
      const int tx = tileIndex(span.Left + (x + 0.5) * sx - layout.First.X, layout.TileWidth, tile.Width);
      std::copy_n(source + static_cast<std::size_t>(tx) * bytes, bytes, target + static_cast<std::size_t>(x) * bytes);
    }
  }
  if (rec.Opacity > 0) DrawDib(made, picture->Alpha, std::min(rec.Opacity, 1.0f), span);
}

// ---- shadows

void THtEMFExport::ExportShadow(const THtShadowProps& shadow)
{
  const THtShadowProps props = BoundedShadow(shadow);
  const float margin = static_cast<float>(ShadowMargin(props.Blur));
  const TRectF& box = props.R;
  const TRectF area{box.Left + props.HOffset - margin, box.Top + props.VOffset - margin,
                    box.Right + props.HOffset + margin, box.Bottom + props.VOffset + margin};
  const std::uint32_t alpha = (props.Color >> 24) * props.Opacity / 255;
  int columns = 0, rows = 0;
  if (alpha == 0 || !MadeSize(area.Right - area.Left, area.Bottom - area.Top, columns, rows)) return;
  // Distance from the rounded box (negative inside), in record pixels.
  const auto distance = [&](double x, double y, double dx, double dy) {
    const double r = props.MaxBorderRadius;
    const double hx = (box.Right - box.Left) / 2.0, hy = (box.Bottom - box.Top) / 2.0;
    const double qx = std::fabs(x - (box.Left + dx + hx)) - (hx - r), qy = std::fabs(y - (box.Top + dy + hy)) - (hy - r);
    return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - r;
  };
  // The box shows through its shadow unless its background covers it.
  const bool cut = !props.HasBackground || (props.BackgroundColor >> 24) < 0xFF;
  // The blur is a Gaussian of half the blur radius: its cover of an edge is erfc.
  const double sigma = props.Blur / 2;
  const double sx = (area.Right - area.Left) / columns, sy = (area.Bottom - area.Top) / rows;
  TEmfDib dib{columns, rows, 32, {}};
  const std::size_t stride = static_cast<std::size_t>(columns) * 4;
  dib.Rows.assign(stride * static_cast<std::size_t>(rows), 0);
  const std::uint8_t red = static_cast<std::uint8_t>(props.Color >> 16), green = static_cast<std::uint8_t>(props.Color >> 8),
                     blue = static_cast<std::uint8_t>(props.Color);
  for (int y = 0; y < rows; ++y) {
    const double py = area.Top + (y + 0.5) * sy;
    std::uint8_t* row = dib.Rows.data() + stride * static_cast<std::size_t>(rows - 1 - y);
    for (int x = 0; x < columns; ++x) {
      const double px = area.Left + (x + 0.5) * sx;
      if (cut && distance(px, py, 0, 0) < 0) continue;
      const double d = distance(px, py, props.HOffset, props.VOffset);
      const double cover = sigma > 0 ? 0.5 * std::erfc(d / (sigma * std::numbers::sqrt2)) : (d < 0 ? 1.0 : 0.0);
      const auto a = static_cast<unsigned>(std::lround(cover * alpha));
      std::uint8_t* p = row + 4 * static_cast<std::size_t>(x);
      p[0] = static_cast<std::uint8_t>((blue * a + 127) / 255);
      p[1] = static_cast<std::uint8_t>((green * a + 127) / 255);
      p[2] = static_cast<std::uint8_t>((red * a + 127) / 255);
      p[3] = static_cast<std::uint8_t>(a);
    }
  }
  DrawDib(dib, true, 1, area);
}

void InitEmfUnits()
{
  html::THtPagedExporter::RegisterExporter(u"EMF", [] { return std::make_unique<THtEMFExport>(); });
}

}  // namespace emf
