/*
 * Replays recorded page drawings as the content streams of one PDF document. BeginDocument creates
 * the writer's document, RenderPage adds a page to it and walks the record list, and SavetoStream
 * writes out the result; RenderPage and SavetoStream raise an error while there is no document.
 * Each record goes to a handler that writes canvas operators, and a vector picture sends its own
 * record list through the same walk. The tracked matrix, the stack of saved matrices and the stack
 * floor mirror what the stream's save, restore and matrix operators do, so a change to one side
 * needs the same change to the other. Link areas and tiling patterns rely on that mirror, because
 * they are placed in page space and not by the stream's current matrix.
 */
#include "pdf/pdfNativeExport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "Common/xColors.h"
#include "Common/xUnicode.h"
#include "html/base/htGraphics.h"
#include "html/canvas/htFontCollection.h"
#include "html/canvas/htImageFill.h"
#include "html/canvas/htMetaList.h"
#include "html/canvas/htPathData.h"
#include "pdf/pdfCanvas.h"
#include "pdf/pdfDoc.h"
#include "pdf/pdfFonts.h"
#include "pdf/pdfImages.h"
#include "pdf/pdfSystemFonts.h"

namespace pdf {

using namespace html;

namespace {

// Vector images may hold vector images; deeper ones are not drawn.
constexpr int kMaxImageNesting = 8;
constexpr double kPointsPerPixel = 72.0 / 96.0;
// A tiled vector picture replays its drawing per tile: at most this many on a page.
constexpr double kMaxVectorTiles = 4096;

// A PDF matrix (a, b, c, d, e, f) in doubles: row vectors, as "cm" takes it.
using TAffine = std::array<double, 6>;

// First m, then n.
TAffine Then(const TAffine& m, const TAffine& n)
{
  // The translation of m passes through the linear part of n, so order matters: a move by 10
  // followed by a scale of 0.75 ends at 7.5, while the scale followed by the move keeps 10.
  return {m[0] * n[0] + m[1] * n[2],        m[0] * n[1] + m[1] * n[3],        m[2] * n[0] + m[3] * n[2],
          m[2] * n[1] + m[3] * n[3],        m[4] * n[0] + m[5] * n[2] + n[4], m[4] * n[1] + m[5] * n[3] + n[5]};
}

TAffine AffineOf(const THtMatrixData& m) { return {m.a11(), m.a12(), m.a21(), m.a22(), m.a31(), m.a32()}; }

// Lengths alternate between drawn and blank, so {4, 1, 1, 1} is a dash of 4, a gap, a dot and a
// gap. They are fixed lengths, not multiples of the pen's width. Without a pen the style counts as
// solid, and solid is the empty pattern.
std::vector<int> DashesOf(const THtPen* pen)
{
  switch (pen ? pen->GetStyle() : hpsSolid) {
    case hpsDash: return {4, 4};
    case hpsDot: return {1, 1};
    case hpsDashDot: return {4, 1, 1, 1};
    case hpsDashDotDot: return {4, 1, 1, 1, 1, 1};
    default: return {};
  }
}

TLineJoinStyle JoinOf(THtLineJoin join)
{
  switch (join) {
    case ljBevel: return ljBevelJoin;
    case ljRound: return ljRoundJoin;
    default: return ljMiterJoin;
  }
}

// The record holds three points: the corner of the ellipse's box, the size of that box, and the
// start and sweep angles in degrees. With fewer points nothing is written.
void WriteArc(TPdfCanvas& canvas, const THtPathRec& rec)
{
  if (rec.Points.size() < 3) return;
  const TPointF corner = rec.Points[0], size = rec.Points[1], angles = rec.Points[2];
  const float rx = size.X / 2, ry = size.Y / 2;
  constexpr double kRadians = std::numbers::pi / 180;
  const double a1 = THtPath::XCircle(static_cast<float>(angles.X * kRadians), rx, ry);
  double a2 = THtPath::XCircle(static_cast<float>((angles.X + angles.Y) * kRadians), rx, ry);
  // Both lie in 0..2pi: one turn at most brings the end to the sweep's side.
  if (angles.Y < 0 && a2 > a1) a2 -= 2 * std::numbers::pi;
  // Without this turn a2 - a1 would run the wrong way round. On a circle, a start of 350 degrees
  // with a sweep of 20 ends at 10 degrees once wrapped; adding a turn makes it 370, and the
  // difference is 20 again instead of -340.
  if (angles.Y >= 0 && a1 > a2) a2 += 2 * std::numbers::pi;
  TPointFArray points;
  THtPath::ArctoBezier(corner.X + rx, corner.Y + ry, rx, ry, a1, a2 - a1, points);
  if (points.empty()) return;
  // A line, not a move: the arc joins the figure already begun, so that filling and closing treat
  // both as one outline.
  canvas.LineTo(points[0].X, points[0].Y);
  // After the start point come triples of two controls and an end; the bound leaves out an
  // incomplete triple at the tail.
  for (std::size_t i = 1; i + 2 < points.size(); i += 3)
    canvas.CurveToC(points[i].X, points[i].Y, points[i + 1].X, points[i + 1].Y, points[i + 2].X, points[i + 2].Y);
}

void WriteCurve(TPdfCanvas& canvas, const TPointFArray& p)
{
  // Two points make no full triple, so the loop below would write nothing for them. They use the
  // PDF curve form that takes the current point as its first control point.
  if (p.size() == 2) {
    canvas.CurveToV(p[0].X, p[0].Y, p[1].X, p[1].Y);
    return;
  }
  // The path keeps curves as triples: control, control, end.
  for (std::size_t i = 0; i + 2 < p.size(); i += 3)
    canvas.CurveToC(p[i].X, p[i].Y, p[i + 1].X, p[i + 1].Y, p[i + 2].X, p[i + 2].Y);
}

}  // namespace

// Defined here and not in the header, where TPdfDocument is only declared: the unique_ptr that
// owns it needs the complete type to destroy it.
THtNativePDFExport::THtNativePDFExport() = default;
THtNativePDFExport::~THtNativePDFExport() = default;

// Replaces FPDF, which destroys the previous document, so a pointer obtained earlier from PDF()
// must not be used after this call. gindex is not reset; its names need only differ from one
// another within a page.
void THtNativePDFExport::BeginDocument()
{
  FImgCounter = 0;
  FMatrixStack.clear();
  FCurrentMatrix.reset();
  // The names refer to objects of the previous document.
  FImageDictionary.clear();
  // The fonts the document loaded embed as themselves.
  auto fonts = std::make_shared<TPdfSystemFonts>();
  if (DocumentFonts)
    for (const THtCustomFont* font : DocumentFonts->CustomFonts())
      fonts->AddDocumentFont(font->FontName, std::make_shared<const TFontBytes>(font->FontData));
  // The document takes the font source in its constructor, which is why the loaded fonts are
  // collected first.
  FPDF = std::make_unique<TPdfDocument>(true, pdfaNone, std::move(fonts));
  FPDF->EmbeddedTTF = true;
  FPDF->EmbeddedTTFIgnore = {u"Arial",         u"Courier New", u"Georgia",         u"Impact",
                             u"Lucida Console", u"Roman",       u"Symbol",          u"Tahoma",
                             u"Times New Roman", u"Trebuchet",  u"Verdana",         u"WingDings"};
  FPDF->ScreenLogPixels = 96;
  FPDF->SetPageMode(pmUseOutlines);
  FPDF->CompressionMethod = cmFlateDecode;
  FPDF->UseUniscribe = true;
  // Fill opacity and soft masks came with PDF 1.4.
  FPDF->FileFormat = pdf14;
}

// FPDF stays alive here, so the finished document can still be saved after this call.
void THtNativePDFExport::EndDocument()
{
  FMatrixStack.clear();
  FCurrentMatrix.reset();
}

// Returns what the base class answered. The document is tested after the base call and before any
// page is added.
bool THtNativePDFExport::RenderPage(const THtMetaList& meta, int pageWidthPixels, int pageHeightPixels)
{
  const bool result = THtPagedExporter::RenderPage(meta, pageWidthPixels, pageHeightPixels);
  if (!FPDF) throw EPdfInvalidOperation(u"PDF Document not created");
  // Halves go to the even neighbour: 102 pixels are 76 points.
  const int width = static_cast<int>(std::nearbyint(pageWidthPixels * kPointsPerPixel));
  // A page of 794 by 1123 pixels is 595.5 by 842.25 points and becomes 596 by 842.
  const int height = static_cast<int>(std::nearbyint(pageHeightPixels * kPointsPerPixel));
  // The rounded height is kept because ExportFillImage rebuilds the page matrix from it, and the
  // two must agree.
  FPageHeightPoints = height;
  FPDF->SetDefaultPageWidth(width);
  FPDF->SetDefaultPageHeight(height);
  FPage = FPDF->AddPage();
  TPdfCanvas& canvas = FPDF->Canvas();
  canvas.GSave();
  // Runs on success and on failure alike, so a page whose export throws still has a restore for
  // each save. States left open by the records are closed first, then the page's own.
  const auto finish = [&] {
    CloseStatesTo(0);
    canvas.GRestore();
  };
  try {
    FMatrixStack.clear();
    FCurrentMatrix.reset();
    FStackFloor = 0;
    FPageAlphaStates.clear();
    // With a height of 842, pixel row 0 lands at 842 points and row 1000 at 842 - 750 = 92. This
    // matrix stays out of FCurrentMatrix on purpose: ReplaceMatrix undoes what is tracked, and
    // undoing the flip and scale as well would misplace everything after it.
    canvas.ConcatToCTM(kPointsPerPixel, 0, 0, -kPointsPerPixel, 0, height);
    canvas.AddGraphicsState("GS0", 1);
    // Moves the counter past 0, so that no name made by SetFillAlpha can collide with "GS0".
    ++gindex;
    ExportRecords(meta);
  } catch (...) {
    finish();
    throw;
  }
  finish();
  return result;
}

void THtNativePDFExport::SavetoStream(qvx::TStream& stream)
{
  if (!FPDF) throw qvx::Exception(u"PDF Document not created");
  FPDF->SaveToStream(stream, 0);
}

// Also called by ExportVectorImage for a nested drawing, so it must not assume that it starts at
// the top of a page. The casts rely on Kind() matching the record's class; kinds without a case
// are passed over.
void THtNativePDFExport::ExportRecords(const THtMetaList& meta)
{
  TPdfCanvas& canvas = FPDF->Canvas();
  for (int i = 0; i < meta.Count(); ++i) {
    const THtMetaCanvasRec& rec = meta.GetRec(i);
    switch (rec.Kind()) {
      case mrkText: ExportText(static_cast<const THtMetaTextRec&>(rec)); break;
      case mrkTextEx: ExportTextEx(static_cast<const THtMetaTextExRec&>(rec)); break;
      case mrkMatrix: Concat(static_cast<const THtMetaMatrixRec&>(rec).M); break;
      case mrkSetMatrix: ReplaceMatrix(static_cast<const THtMetaMatrixRec&>(rec).M); break;
      case mrkState:
        if (static_cast<const THtMetaStateRec&>(rec).Save)
          SaveState();
        else
          RestoreState();
        break;
      case mrkPath: ExportPath(static_cast<const THtMetaPathRec&>(rec)); break;
      case mrkLine: {
        const auto& line = static_cast<const THtMetaLineRec&>(rec);
        // Lines are written without a save around them, so these stroke settings stay in force in
        // the surrounding state. Shapes that follow choose their own through SetOpacity.
        SetOpacity(nullptr, 0, line.Pen.get(), 0, 1);
        canvas.NewPath();
        canvas.MoveTo(line.x1, line.y1);
        canvas.LineTo(line.x2, line.y2);
        canvas.Closepath();
        canvas.Stroke();
        break;
      }
      case mrkEllipse: {
        const auto& ellipse = static_cast<const THtMetaEllipseRec&>(rec);
        canvas.GSave();
        SetOpacity(ellipse.Brush.get(), 0, ellipse.Pen.get(), 0, 1);
        canvas.NewPath();
        canvas.Ellipse(ellipse.X, ellipse.Y, ellipse.w, ellipse.h);
        canvas.Closepath();
        if (ellipse.Brush)
          canvas.Fill();
        else
          canvas.Stroke();
        canvas.GRestore();
        break;
      }
      case mrkRect: ExportRect(static_cast<const THtMetaRectRec&>(rec)); break;
      case mrkClip: {
        // Clipping by a path is not written.
        const auto& clip = static_cast<const THtMetaClipRec&>(rec);
        if (clip.Path) break;
        canvas.SetRGBStrokeColor(kPdfNoColor);
        canvas.NewPath();
        canvas.Rectangle(clip.Clip.Left, clip.Clip.Top, clip.Clip.Right - clip.Clip.Left,
                         std::fabs(clip.Clip.Bottom - clip.Clip.Top));
        canvas.Closepath();
        // A PDF clip can only shrink the visible area. It lasts until the enclosing saved state is
        // restored, which is why no save is made here: a restore right after it would drop the
        // clip before the next record.
        canvas.Clip();
        // The clip takes effect when its path ends; starting afresh ends it without painting the
        // rectangle.
        canvas.NewPath();
        break;
      }
      case mrkImage: ExportImage(static_cast<const THtMetaImageRec&>(rec)); break;
      case mrkFillImage: ExportFillImage(static_cast<const THtMetaFillImageRec&>(rec)); break;
      case mrkLink: ExportLink(static_cast<const THtMetaLinkRec&>(rec)); break;
      default: break;
    }
  }
}

// ---- matrices and states

void THtNativePDFExport::Concat(const THtMatrixData& m)
{
  // The stream and the tracked matrix must change together. With a scale of 2 tracked, a move by
  // 10 takes the point 1 to 11 and then to 22, since the new matrix acts before the older ones.
  FPDF->Canvas().ConcatToCTM(m.a11(), m.a12(), m.a21(), m.a22(), m.a31(), m.a32());
  // No tracked matrix means the identity, so the product starts from a fresh one.
  if (!FCurrentMatrix) FCurrentMatrix.emplace();
  FCurrentMatrix->Multiply(m);
}

void THtNativePDFExport::ReplaceMatrix(const THtMatrixData& m)
{
  // Undo what is tracked, then M: the product becomes M. A matrix without an
  // inverse cannot be undone; M then acts on it.
  if (FCurrentMatrix) {
    // The inverse is taken on a copy. With a scale of 2 tracked and a move by 10 as M, a scale of
    // 0.5 is written first, which cancels the old one, and then the move acts alone.
    THtMatrixData inverse = *FCurrentMatrix;
    if (inverse.Inverse())
      FPDF->Canvas().ConcatToCTM(inverse.a11(), inverse.a12(), inverse.a21(), inverse.a22(), inverse.a31(),
                                 inverse.a32());
  }
  FPDF->Canvas().ConcatToCTM(m.a11(), m.a12(), m.a21(), m.a22(), m.a31(), m.a32());
  FCurrentMatrix = m;
}

// The matrix is pushed even when none is tracked, so the stack has one entry per save and
// RestoreState can bring back "none" as well.
void THtNativePDFExport::SaveState()
{
  FPDF->Canvas().GSave();
  FMatrixStack.push_back(FCurrentMatrix);
}

// Pops the matrix along with the stream's state, since a PDF restore also brings back the old
// transformation. If a vector image starts with two saves on the stack, the floor is 2, and a
// stray restore inside it is ignored. Otherwise it would close the save that ExportVectorImage
// made around the whole image, which has no entry on this stack.
void THtNativePDFExport::RestoreState()
{
  // A restore without its save (below what the current page or image opened) is left out.
  if (FMatrixStack.size() <= FStackFloor) return;
  FPDF->Canvas().GRestore();
  FCurrentMatrix = FMatrixStack.back();
  FMatrixStack.pop_back();
}

// Writes one restore per open entry. The caller passes the depth at which its page or image began.
void THtNativePDFExport::CloseStatesTo(std::size_t depth)
{
  while (FMatrixStack.size() > depth) {
    FPDF->Canvas().GRestore();
    FCurrentMatrix = FMatrixStack.back();
    FMatrixStack.pop_back();
  }
}

// ---- fill and stroke

void THtNativePDFExport::SetFillAlpha(std::uint32_t argb)
{
  TPdfCanvas& canvas = FPDF->Canvas();
  // The opacity is the top byte of the colour: 0x80 is 128, which is written as 128 / 255, about
  // 0.502.
  const std::uint32_t alpha = argb >> 24;
  if (alpha == 255) {
    canvas.SetGraphicsState("GS0");
    return;
  }
  // One state per opacity and page, however many fills use it.
  auto [state, added] = FPageAlphaStates.try_emplace(alpha);
  if (added) {
    // On the first page the first translucent fill creates "GS1"; a later fill of the same alpha
    // finds it in the map, and another alpha gets "GS2". The map is emptied for each page because
    // the states are added page by page.
    state->second = "GS" + std::to_string(gindex++);
    canvas.AddGraphicsState(state->second, alpha / 255.0);
  }
  canvas.SetGraphicsState(state->second);
}

// A brush or pen object takes precedence over the plain colour passed beside it. The settings go
// into the current graphics state, so callers that want them gone afterwards save and restore
// around the call.
void THtNativePDFExport::SetOpacity(const THtBrush* brush, std::uint32_t brushColor, const THtPen* pen,
                                    std::uint32_t penColor, float penWidth)
{
  TPdfCanvas& canvas = FPDF->Canvas();
  // Gradients are not reproduced: one that runs from red to blue is filled with its first colour,
  // red.
  std::uint32_t paint = brushColor;
  if (brush)
    paint = brush->Kind == hbGradient && !brush->GradientColors.empty() ? brush->GradientColors[0] : brush->GetColor();
  // A colour of 0 means "no fill" only when there is no brush. A brush whose colour is 0 goes the
  // other way and gets a state of zero opacity.
  if (!brush && paint == 0) {
    canvas.SetRGBFillColor(kPdfNoColor);
  } else {
    SetFillAlpha(paint);
    canvas.SetRGBFillColor(qvx::SwapRGB(paint));
  }
  const std::uint32_t stroke = pen ? pen->GetColor() : penColor;
  if (!pen && stroke == 0) {
    canvas.SetRGBStrokeColor(kPdfNoColor);
    return;
  }
  // Strokes are opaque.
  canvas.SetGraphicsState("GS0");
  canvas.SetRGBStrokeColor(qvx::SwapRGB(stroke));
  // Set for solid pens too: their empty pattern ends the dashes that an earlier unsaved line may
  // have left in force.
  canvas.SetDash(DashesOf(pen), 0);
  canvas.SetLineWidth(pen ? pen->GetWidth() : penWidth);
  if (pen) canvas.SetLineJoin(JoinOf(pen->GetLineJoin()));
}

// ---- shapes

void THtNativePDFExport::ExportPath(const THtMetaPathRec& rec)
{
  if (!rec.Path) return;
  const THtCustomPath* path = rec.Path->CustomPath();
  // Declared outside the branch because path points into it until the end of the method. It is
  // filled when the record has no element list, only the path as text.
  std::unique_ptr<THtCustomPath> parsed;
  if (!path) {
    parsed = std::make_unique<THtCustomPath>();
    ParsePathData(*parsed, rec.Path->AsString());
    path = parsed.get();
  }
  if (path->Count() == 0) return;
  TPdfCanvas& canvas = FPDF->Canvas();
  canvas.GSave();
  SetOpacity(rec.Brush.get(), 0, rec.Pen.get(), 0, 1);
  for (int i = 0; i < path->Count(); ++i) {
    const THtPathRec& element = path->GetRec(i);
    switch (element.Kind) {
      case prMoveTo: canvas.MoveTo(element.Point.X, element.Point.Y); break;
      case prLineTo: canvas.LineTo(element.Point.X, element.Point.Y); break;
      case prCurveTo: WriteCurve(canvas, element.Points); break;
      case prArc: WriteArc(canvas, element); break;
      case prStartFigure: canvas.NewPath(); break;
      case prCloseFigure: canvas.Closepath(); break;
      case prEllipse:
        if (element.Points.size() >= 2)
          canvas.Ellipse(element.Points[0].X, element.Points[0].Y, element.Points[1].X, element.Points[1].Y);
        break;
      default: break;
    }
  }
  // A path record is painted once, either filled or stroked.
  if (rec.Fill)
    canvas.Fill();
  else
    canvas.Stroke();
  canvas.GRestore();
}

void THtNativePDFExport::ExportRect(const THtMetaRectRec& rec)
{
  TPdfCanvas& canvas = FPDF->Canvas();
  canvas.GSave();
  SetOpacity(rec.Brush.get(), rec.BrushColor, rec.Pen.get(), rec.PenColor, rec.PenWidth);
  // The stroke is centred on its path, so the outline is moved inwards by half the width to stay
  // within the box. For a box 100 wide and a line of 2, the path starts 1 in and is 98 wide, and
  // the ink reaches exactly from edge to edge.
  const float sw = rec.Pen ? rec.Pen->GetWidth() : rec.PenWidth;
  canvas.NewPath();
  if (rec.Stroke) {
    // RoundRect is given two opposite corners and the full diameters of the corner ellipses, hence
    // twice the radii, while Rectangle is given a corner and a size.
    if (rec.Rounded)
      canvas.RoundRect(rec.X + sw / 2, rec.Y + sw / 2, rec.X + rec.w - sw / 2, rec.Y + rec.h - sw / 2, 2 * rec.Rx,
                       2 * rec.Ry);
    else
      canvas.Rectangle(rec.X + sw / 2, rec.Y + sw / 2, rec.w - sw, rec.h - sw);
  }
  if (rec.Fill) {
    if (rec.Rounded)
      canvas.RoundRect(rec.X, rec.Y, rec.X + rec.w, rec.Y + rec.h, 2 * rec.Rx, 2 * rec.Ry);
    else
      canvas.Rectangle(rec.X, rec.Y, rec.w, rec.h);
  }
  canvas.Closepath();
  if (rec.Fill) canvas.Fill();
  if (rec.Stroke) canvas.Stroke();
  canvas.GRestore();
}

// ---- text

void THtNativePDFExport::ExportText(const THtMetaTextRec& rec) { WriteText(rec, rec.TextStyle.Color); }

// Only the glyphs take FillColor; underline and strike-out still use the colour of the text style.
void THtNativePDFExport::ExportTextEx(const THtMetaTextExRec& rec) { WriteText(rec, rec.FillColor); }

// Draws the glyphs in one saved state and the decoration lines in a second. An opacity below 0 is
// raised to 0, and one that is not a number fails the comparison and counts as 1. A record without
// a font draws nothing, its lines included.
void THtNativePDFExport::WriteText(const THtMetaTextRec& rec, std::uint32_t fillColor)
{
  if (!rec.Font) return;
  // Font sizes are in points while the page is drawn in pixels, so 12 points are set as 16.
  const THtFont& font = *rec.Font;
  TPdfCanvas& canvas = FPDF->Canvas();
  const int style = (rec.FontStyle.Has(hfsBold) ? pfsBold : 0) | (rec.FontStyle.Has(hfsItalic) ? pfsItalic : 0);
  // The element's opacity fades its text and the text's lines, as it fades
  // its boxes.
  // A record read back from a stream may hold any number: what is no opacity
  // below 1 draws opaque.
  const float opacity = rec.Opacity < 1 ? std::max(rec.Opacity, 0.0f) : 1.0f;
  canvas.GSave();
  SetFillAlpha(ApplyOpacity(fillColor, opacity));
  // The face the measuring canvas realized, at its size in page pixels.
  canvas.SetFont(font.RealName.empty() ? font.Family() : font.RealName, style, font.Size() * 96 / 72);
  // Glyphs stand upright under the flipped page matrix.
  canvas.ConcatToCTM(1, 0, 0, -1, 0, 0);
  canvas.SetRGBFillColor(qvx::SwapRGB(fillColor));
  // A copy: the record keeps its text for the next export or a search.
  String text = rec.Text;
  std::replace(text.begin(), text.end(), u'\u00A0', u' ');
  // After the second flip y runs upwards, so the baseline is negated: a top of 100 and an ascent
  // of 12 give -112, which the flip carries back to pixel row 112.
  canvas.TextOutW(rec.R.Left, -(rec.R.Top + font.Ascent), text);
  canvas.GRestore();
  // The font was chosen inside the saved state, and the runs may have
  // switched fonts there: the next text selects its font again.
  FPage->Font = nullptr;
  if (!rec.FontStyle.Has(hfsUnderline) && !rec.FontStyle.Has(hfsStrikeOut)) return;
  // A line one pixel high, filled: fills carry the opacity.
  canvas.GSave();
  SetFillAlpha(ApplyOpacity(rec.TextStyle.Color, opacity));
  canvas.SetRGBFillColor(qvx::SwapRGB(rec.TextStyle.Color));
  // The line is centred on y, so y = 118 fills from 117.5 to 118.5.
  const auto decorate = [&](float y) {
    canvas.NewPath();
    canvas.Rectangle(rec.R.Left, y - 0.5f, rec.R.Right - rec.R.Left, 1);
    canvas.Fill();
  };
  // With a bottom of 120 and a descent of 4, the underline is centred on 118 and the strike-out on
  // 112.
  if (rec.FontStyle.Has(hfsUnderline)) decorate(std::round(rec.R.Bottom - font.Descent / 2));
  if (rec.FontStyle.Has(hfsStrikeOut)) decorate(std::round(rec.R.Bottom - font.Descent * 2));
  canvas.GRestore();
}

// ---- images

void THtNativePDFExport::ExportFillImage(const THtMetaFillImageRec& rec)
{
  // The layout decides the route: no result draws nothing, a fill that does not repeat is placed
  // like an ordinary image, and a repeating one becomes replayed drawings or a tiling pattern.
  THtImageFillLayout layout;
  if (!LayoutImageFill(rec.RDest, rec.Width, rec.Height, rec.OriginDeltaX, rec.OriginDeltaY, rec.Background, layout))
    return;
  if (!layout.Repeats()) {
    DrawImageIn(rec, layout.Tile());
    return;
  }
  // The tiles cover their span inside the box, as the box's clip shows them on screen.
  const TRectF& a = layout.Area;
  const TRectF& box = rec.RDest;
  const TRectF span{std::max(a.Left, box.Left), std::max(a.Top, box.Top), std::min(a.Right, box.Right),
                    std::min(a.Bottom, box.Bottom)};
  // Written as negated comparisons so that a span with a coordinate that is not a number is
  // dropped along with the empty ones.
  if (!(span.Left < span.Right) || !(span.Top < span.Bottom)) return;
  if (rec.Image && rec.Image->Drawing) {
    if (const auto* drawing = dynamic_cast<const THtMetaList*>(rec.Image->Drawing.get()))
      ExportVectorTiles(rec, *drawing, layout, span);
    return;
  }
  const std::string& name = PictureName(rec);
  if (name.empty()) return;
  // Tile space is the picture's unit square, y up; it goes to the box's
  // pixels, then through the tracked matrix and the page matrix to the
  // page's default space, where a pattern's tiles are placed.
  const TAffine tile{layout.TileWidth, 0, 0, -layout.TileHeight, layout.First.X, layout.First.Y + layout.TileHeight};
  // Must equal the matrix RenderPage writes. A pattern ignores the stream's current matrix, so the
  // whole way to page space has to be multiplied out here.
  const TAffine page{kPointsPerPixel, 0, 0, -kPointsPerPixel, 0, FPageHeightPoints};
  // For a tile of 40 by 20 at (10, 30), the unit square's origin goes to (10, 50), the tile's
  // lower left corner. With nothing tracked and a page 600 points high, it ends at (7.5, 562.5).
  const TAffine m = Then(Then(tile, FCurrentMatrix ? AffineOf(*FCurrentMatrix) : TAffine{1, 0, 0, 1, 0, 0}), page);
  FPDF->Canvas().FillWithImageTiles(span.Left, span.Top, span.Right - span.Left, span.Bottom - span.Top, name, m);
}

void THtNativePDFExport::ExportVectorTiles(const THtMetaImageRec& rec, const THtMetaList& drawing,
                                           const THtImageFillLayout& layout, const TRectF& span)
{
  // Only the tiles that meet the page are replayed, and a page holds at most
  // kMaxVectorTiles of them: finer tiles than that are not drawn.
  TRectF view{0, 0, PageWidthPixels(), PageHeightPixels()};
  if (FCurrentMatrix) {
    // The span is in the records' coordinates, so the page rectangle is brought back into them:
    // under a scale of 2, a page 800 pixels wide is 400 wide here. Without an inverse there is no
    // such rectangle, and nothing is drawn.
    THtMatrixData inverse = *FCurrentMatrix;
    if (!inverse.Inverse()) return;
    view = inverse.TransformRect(view);
  }
  const double left = std::max(span.Left, view.Left), right = std::min(span.Right, view.Right);
  const double top = std::max(span.Top, view.Top), bottom = std::min(span.Bottom, view.Bottom);
  if (!(left < right) || !(top < bottom)) return;
  const double tw = layout.TileWidth, th = layout.TileHeight;
  // Steps whole tiles from the layout's first one to the tile that holds the visible edge. With a
  // first tile at 10, tiles 50 wide and a left edge of 130, this gives 110; a right edge of 300
  // then needs 3.8 tiles, rounded up to 4 columns.
  const double firstX = layout.First.X + std::floor((left - layout.First.X) / tw) * tw;
  const double firstY = layout.First.Y + std::floor((top - layout.First.Y) / th) * th;
  const double columns = std::ceil((right - firstX) / tw), rows = std::ceil((bottom - firstY) / th);
  // The comparison is negated so that counts that are not numbers, as a tile size of zero
  // produces, are refused too. It also keeps the conversions to int below within range. The
  // product is that of this one fill.
  if (!(columns * rows <= kMaxVectorTiles)) return;
  TPdfCanvas& canvas = FPDF->Canvas();
  canvas.GSave();
  canvas.NewPath();
  // The outer tiles may reach beyond the box, so the clip cuts them at the span.
  canvas.Rectangle(span.Left, span.Top, span.Right - span.Left, span.Bottom - span.Top);
  canvas.Clip();
  canvas.NewPath();
  for (int row = 0; row < static_cast<int>(rows); ++row)
    for (int column = 0; column < static_cast<int>(columns); ++column) {
      // Each position is computed from its index instead of being added up, so rounding errors do
      // not grow along a row.
      const auto x = static_cast<float>(firstX + column * tw), y = static_cast<float>(firstY + row * th);
      ExportVectorImage(rec, drawing, {x, y, x + layout.TileWidth, y + layout.TileHeight});
    }
  canvas.GRestore();
}

void THtNativePDFExport::ExportImage(const THtMetaImageRec& rec) { DrawImageIn(rec, rec.RDest); }

// An image with a drawing is treated as vector and never falls back to its picture bytes: a
// drawing that is not a record list leaves the area empty.
void THtNativePDFExport::DrawImageIn(const THtMetaImageRec& rec, const TRectF& r)
{
  if (rec.Image && rec.Image->Drawing) {
    if (const auto* drawing = dynamic_cast<const THtMetaList*>(rec.Image->Drawing.get()))
      ExportVectorImage(rec, *drawing, r);
    return;
  }
  ExportPicture(rec, r);
}

// Replays the drawing inside its own saved state, clipped to r and scaled to fit. rec.Image must
// be set, which the callers have checked.
void THtNativePDFExport::ExportVectorImage(const THtMetaImageRec& rec, const THtMetaList& drawing, const TRectF& r)
{
  // Also ends the recursion of a drawing that contains itself.
  if (FImageDepth >= kMaxImageNesting) return;
  TPdfCanvas& canvas = FPDF->Canvas();
  const std::optional<THtMatrixData> saved = FCurrentMatrix;
  const std::size_t savedFloor = FStackFloor;
  canvas.GSave();
  ++FImageDepth;
  // Restores inside the drawing cannot go below this mark, so they cannot undo what the
  // surrounding page saved.
  FStackFloor = FMatrixStack.size();
  // The order matters. The drawing's open states are closed while the floor is still its own, then
  // the image's save is undone. The matrix comes last, because CloseStatesTo overwrites it with
  // values that include the image's placement.
  const auto finish = [&] {
    CloseStatesTo(FStackFloor);
    FStackFloor = savedFloor;
    --FImageDepth;
    canvas.GRestore();
    FCurrentMatrix = saved;
  };
  try {
    canvas.SetRGBStrokeColor(kPdfNoColor);
    canvas.SetRGBFillColor(kPdfNoColor);
    canvas.NewPath();
    canvas.Rectangle(r.Left, r.Top, r.Right - r.Left, std::fabs(r.Bottom - r.Top));
    canvas.Closepath();
    canvas.Clip();
    canvas.NewPath();
    const float width = r.Right - r.Left, height = r.Bottom - r.Top;
    const int imageWidth = rec.Image->Width, imageHeight = rec.Image->Height;
    // A drawing 100 wide in a box of 200 is scaled by 2. A box of 100.3 rounds to the drawing's
    // own width and keeps a scale of 1, and a stored size of 0 also gives 1 instead of a division
    // by zero.
    THtMatrixData m;
    m.Init(imageWidth != 0 && std::round(width) != imageWidth ? width / static_cast<float>(imageWidth) : 1, 0, 0,
           imageHeight != 0 && std::round(height) != imageHeight ? std::fabs(height / static_cast<float>(imageHeight))
                                                                 : 1,
           r.Left, r.Top);
    // Comes after the clip, whose rectangle is in the coordinates outside the image. Going through
    // Concat keeps links and patterns inside the drawing in the right place.
    Concat(m);
    ExportRecords(drawing);
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

// Pictures are told apart by the address of their buffer, so equal bytes in two buffers are
// written twice. The returned reference points into the dictionary and holds until BeginDocument
// clears it. The counter advances only for accepted pictures, which gives NatImg0, NatImg1 and so
// on without gaps.
const std::string& THtNativePDFExport::PictureName(const THtMetaImageRec& rec)
{
  static const std::string none;
  const std::shared_ptr<const TBytes>& bytes = rec.PictureBytes();
  if (!bytes || bytes->empty()) return none;
  auto found = FImageDictionary.find(bytes.get());
  if (found == FImageDictionary.end()) {
    // A picture the writer cannot take (SVG, TIFF, damaged data) is remembered with no name.
    std::string name;
    if (TPdfImage* image = TPdfImage::FromPicture(*FPDF, *bytes)) {
      name = "NatImg" + std::to_string(FImgCounter);
      FPDF->RegisterXObject(image, name);
      ++FImgCounter;
    }
    found = FImageDictionary.emplace(bytes.get(), std::pair{bytes, name}).first;
  }
  return found->second.second;
}

void THtNativePDFExport::ExportPicture(const THtMetaImageRec& rec, const TRectF& r)
{
  const std::string& name = PictureName(rec);
  if (name.empty()) return;
  TPdfCanvas& canvas = FPDF->Canvas();
  canvas.GSave();
  canvas.ConcatToCTM(1, 0, 0, -1, 0, 0);
  // The flip above keeps the picture upright. For a box from 30 to 80 it is drawn from -80 upwards
  // by 50, to -30, which is 30 to 80 again on the page.
  canvas.DrawXObject(r.Left, -r.Bottom, r.Right - r.Left, r.Bottom - r.Top, name);
  canvas.GRestore();
}

// ---- links

void THtNativePDFExport::ExportLink(const THtMetaLinkRec& rec)
{
  // Link areas and destinations lie in page space, outside the content stream, so the tracked
  // matrix, the scale and the flip are applied by hand. On a page 1000 pixels high, a box from 100
  // to 120 runs from 660 to 675 points.
  const TRectF r = FCurrentMatrix ? FCurrentMatrix->TransformRect(rec.R) : rec.R;
  const double pageHeight = PageHeightPixels();
  const double left = r.Left * kPointsPerPixel, right = r.Right * kPointsPerPixel;
  const double bottom = (pageHeight - r.Bottom) * kPointsPerPixel, top = (pageHeight - r.Top) * kPointsPerPixel;
  if (rec.IsAnchor) {
    // The first anchor of a name wins; an empty name names nothing.
    try {
      // The "#" makes the destination's name equal to the address of a link within the document,
      // "#name". Only the height is kept, as the place to scroll to.
      FPDF->CreateBookMark(u"#" + rec.Href, top);
    } catch (const EPdfInvalidValue&) {
    }
    return;
  }
  // The writer's one filter: "#name", http, https and mailto make links, nothing else does.
  FPDF->CreateUriLink(left, bottom, right, top, qvx::StringToUtf8(rec.Href));
}

}  // namespace pdf
