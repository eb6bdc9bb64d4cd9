// The canvas's scene (its viewport, clip and update rectangles) and what of the
// document shows in it: the parts of THtCanvas that the back-ends' shadows and
// image fills ask while they paint.
#include "html/canvas/htCanvas.h"

#include <algorithm>
#include <cmath>

namespace html {

namespace {

int RoundInt(float v)
{
  return static_cast<int>(std::nearbyint(v));
}

// Touching edges do not count: 0..10 and 10..20 share no pixel, since 10 < 10 fails.
bool StrictlyOverlap(const TRect& a, const TRect& b)
{
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

bool Contains(const TRect& outer, const TRect& inner)
{
  return inner.Left >= outer.Left && inner.Right <= outer.Right && inner.Top >= outer.Top &&
         inner.Bottom <= outer.Bottom;
}

}  // namespace

// --- THtCanvasScene ---

void THtCanvasScene::Init(const TRect& viewPort, THtDrawTarget* canvas)
{
  *this = THtCanvasScene();
  // The reset above has already dropped the last scene's update rectangles. The clip starts as the
  // whole viewport.
  Canvas = canvas;
  ViewPort = ClipRect = viewPort;
}

void THtCanvasScene::AddUpdateRect(const TRect& r)
{
  // Empty rectangles and those wholly outside the viewport are dropped here, and the next line
  // drops one that an earlier rectangle already covers. Earlier ones that the new one covers stay
  // in the list.
  if (r.Top >= r.Bottom || r.Left >= r.Right || !StrictlyOverlap(r, ViewPort)) return;
  if (std::any_of(UpdateRects.begin(), UpdateRects.end(), [&r](const TRect& u) { return Contains(u, r); })) return;
  UpdateRects.push_back(r);
  // The clip only grows here. Starting from the viewport, it changes only when an update rectangle
  // sticks out of it.
  ClipRect = {std::min(ClipRect.Left, r.Left), std::min(ClipRect.Top, r.Top), std::max(ClipRect.Right, r.Right),
              std::max(ClipRect.Bottom, r.Bottom)};
}

void THtCanvasScene::ExpandUpdateRects(int left, int top, int right, int bottom)
{
  // Each rectangle grows by the given amounts but is cut at the viewport; ClipRect stays as it is.
  for (TRect& u : UpdateRects)
    u = {std::max(ViewPort.Left, u.Left - left), std::max(ViewPort.Top, u.Top - top),
         std::min(ViewPort.Right, u.Right + right), std::min(ViewPort.Bottom, u.Bottom + bottom)};
}

// Prepares a scroll by (dx, dy): moves the copy's start pointers, stretches the pending update
// rectangles along the movement so that they cover their old and new places, then adds the strips
// the scroll uncovers. The strips come last because ExpandUpdateRects would stretch them too.
// Either pointer may be null when there is nothing to copy.
void THtCanvasScene::AddScrollUpdateRects(int dx, int dy, int width, int height, int stride, std::uint8_t** psrc,
                                          std::uint8_t** pdest)
{
  if (dx > 0) {
    // Four bytes per pixel: a scroll of 10 to the right starts writing 40 bytes further on.
    if (pdest) *pdest += 4 * dx;
    ExpandUpdateRects(0, 0, dx, 0);
  } else if (dx < 0) {
    if (psrc) *psrc += 4 * -dx;
    ExpandUpdateRects(-dx, 0, 0, 0);
  }
  if (dy > 0) {
    if (pdest) {
      // With a negative stride the rows lie bottom up in memory, so the other pointer has to move:
      // for dy 3 and stride -400 the source advances 1200 bytes instead of the destination.
      if (stride > 0)
        *pdest += dy * stride;
      else if (psrc)
        *psrc += dy * -stride;
    }
    ExpandUpdateRects(0, 0, 0, dy);
  } else if (dy < 0) {
    if (psrc) {
      if (stride > 0)
        *psrc += -dy * stride;
      else if (pdest)
        *pdest += -dy * -stride;
    }
    ExpandUpdateRects(0, -dy, 0, 0);
  }
  // The strips are wider than the scroll by the scale rounded up: dx 10 at scale 1.5 gives 0..12,
  // and dx -10 in a width of 100 gives 88..100.
  const int c = static_cast<int>(std::ceil(Scale));
  if (dx > 0) AddUpdateRect({0, 0, dx + c, height});
  if (dx < 0) AddUpdateRect({width + dx - c, 0, width, height});
  if (dy > 0) AddUpdateRect({0, 0, width, dy + c});
  if (dy < 0) AddUpdateRect({0, height + dy - c, width, height});
}

// --- THtCanvas: rectangles by their corners ---

void THtCanvas::FillRectangle(THtBrush& brush, const TRectF& r)
{
  FillRectangle(brush, r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
}

void THtCanvas::DrawRectangle(THtPen& pen, const TRectF& r)
{
  DrawRectangle(pen, r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
}

// --- THtCanvas: what shows ---

bool THtCanvas::CanvasRectInView(const TRect& r) const
{
  // The clip is tested first. Without update rectangles everything inside the clip counts as in
  // view; with them the rectangle must also overlap one of them.
  if (!StrictlyOverlap(r, Scene.ClipRect)) return false;
  return Scene.UpdateRects.empty() ||
         std::any_of(Scene.UpdateRects.begin(), Scene.UpdateRects.end(),
                     [&r](const TRect& u) { return StrictlyOverlap(r, u); });
}

bool THtCanvas::DocumentRectInView(const TRectF& r) const
{
  const TRectF m = FCurrentMatrix.TransformRect(r);
  if (!(m.Left <= m.Right) || !(m.Top <= m.Bottom)) return false;  // edges that are no numbers
  // Edges beyond any device stay beyond it: clamped before they become whole pixels.
  const auto pixel = [](float v) { return RoundInt(std::clamp(v, -1e9f, 1e9f)); };
  // Half a pixel outwards before rounding takes in every pixel touched: a line of no width at 10.3
  // becomes 10..11 instead of vanishing.
  return CanvasRectInView({pixel(m.Left - 0.5f), pixel(m.Top - 0.5f), pixel(m.Right + 0.5f), pixel(m.Bottom + 0.5f)});
}

// Maps the four corners of the device clip back into the document and returns the box around them,
// which under a rotation is larger than what shows. With scale 2 and an offset of 10, a clip of
// 0..200 gives -5..95. An empty clip or a matrix without an inverse gives an empty rectangle.
TRectF THtCanvas::VisibleDocumentRect() const
{
  const TRect clip = DeviceClipRect();
  if (clip.Left >= clip.Right || clip.Top >= clip.Bottom) return {};
  // Inverted in double precision: unlike THtMatrixData::Inverse, a small
  // scale still has an inverse here, only a collapsed plane has none.
  const THtMatrixData& m = FCurrentMatrix;
  const double det = static_cast<double>(m.a11()) * m.a22() - static_cast<double>(m.a12()) * m.a21();
  if (det == 0 || !std::isfinite(det)) return {};
  double left = HUGE_VAL, top = HUGE_VAL, right = -HUGE_VAL, bottom = -HUGE_VAL;
  for (const int x : {clip.Left, clip.Right})
    for (const int y : {clip.Top, clip.Bottom}) {
      const double dx = x - static_cast<double>(m.a31());
      const double dy = y - static_cast<double>(m.a32());
      const double u = (dx * m.a22() - dy * m.a21()) / det;
      const double v = (dy * m.a11() - dx * m.a12()) / det;
      left = std::min(left, u), right = std::max(right, u);
      top = std::min(top, v), bottom = std::max(bottom, v);
    }
  // A double beyond the range of float has no defined conversion, so the edges are held just
  // inside it.
  const auto f = [](double v) { return static_cast<float>(std::clamp(v, -3.0e38, 3.0e38)); };
  return {f(left), f(top), f(right), f(bottom)};
}

// Asks about the viewport alone, whatever the clip and update rectangles are, and compares
// unrounded edges, so a rectangle that just touches the viewport is outside.
bool THtCanvas::DocumentRectInViewPort(const TRectF& r) const
{
  const TRectF m = FCurrentMatrix.TransformRect(r);
  const TRect& v = Scene.ViewPort;
  return m.Left < static_cast<float>(v.Right) && m.Right > static_cast<float>(v.Left) &&
         m.Top < static_cast<float>(v.Bottom) && m.Bottom > static_cast<float>(v.Top);
}

}  // namespace html
