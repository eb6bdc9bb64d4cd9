// Image tiling, vector images and the form-control glyphs of the base canvas,
// drawn with the canvas's own primitives so that every back-end has them.
#include <algorithm>
#include <cmath>

#include "html/canvas/htImageFill.h"

namespace html {

namespace {

constexpr std::uint32_t kBlack = 0xFF000000;

// The glyph outline colour: grey when disabled, dark blue under the mouse.
std::uint32_t GlyphPenColor(bool hover, bool disabled)
{
  if (disabled) return 0xFFAAAAAA;
  return hover ? 0xFF000050 : kBlack;
}

float Width(const TRectF& r)
{
  return r.Right - r.Left;
}

float Height(const TRectF& r)
{
  return r.Bottom - r.Top;
}

// The offset of the first tile: the origin brought into [0, tile).
float TileOffset(float origin, float tile)
{
  float o = std::fmod(origin, tile);
  if (o < 0) o += tile;
  return o;
}

// The tiles of one axis that meet [from, to): Count tiles of the size from
// First on.
struct TTileRun {
  double First = 0;
  double Count = 0;
};

// Tiles of the size lie from start to end (a whole number of them); those
// that reach into [from, to), counted from the view, so that a far start
// costs no steps and no precision.
TTileRun VisibleTiles(double start, double end, double size, double from, double to)
{
  const double first = from <= start ? start : from - std::fmod(from - start, size);
  const double last = std::min(end, to);
  if (!(first < last)) return {};
  return {first, std::ceil((last - first) / size)};
}

// One axis of a picture's place: the tile's start, moved from the box start
// by the position and back by the origin delta, and the span the tiles cover.
void PlaceAxis(const TMeasure& position, TMeasureFlag centre, TMeasureFlag farEdge, TMeasureFlag nearEdge, float start,
               float end, float tile, float delta, bool repeats, float& first, float& areaStart, float& areaEnd)
{
  const float room = (end - start) - tile;
  float shift = 0;
  if (position.Flags.Has(centre))
    shift = room / 2;
  else if (position.Flags.Has(farEdge))
    shift = room;
  else if (!position.Flags.Has(nearEdge) && !position.GetAuto())
    shift = static_cast<float>(position.GetPxInt());
  first = start + shift - delta;
  areaStart = repeats ? start : first;
  areaEnd = repeats ? end : first + tile;
}

}  // namespace

bool LayoutImageFill(const TRectF& r, int imageWidth, int imageHeight, float originDeltaX, float originDeltaY,
                     const THtBackgroundFill& background, THtImageFillLayout& layout)
{
  if (imageWidth < 1 || imageHeight < 1) return false;
  const float aspect = static_cast<float>(imageWidth) / static_cast<float>(imageHeight);
  float tw = static_cast<float>(imageWidth);
  float th = static_cast<float>(imageHeight);
  const bool cover = background.Size == THtBackgroundFill::bsCover;
  const bool scaled = cover || background.Size == THtBackgroundFill::bsContain;
  if (scaled) {
    const float w = Width(r);
    const float h = Height(r);
    const float fullHeightWidth = h * aspect;
    if ((w < fullHeightWidth) != cover) {
      tw = w;
      th = w / aspect;
    } else {
      tw = fullHeightWidth;
      th = h;
    }
  } else {
    if (!background.SizeWidth.GetAuto()) tw = static_cast<float>(background.SizeWidth.GetPxInt());
    if (!background.SizeHeight.GetAuto()) th = static_cast<float>(background.SizeHeight.GetPxInt());
  }
  if (!(tw > 0) || !(th > 0)) return false;
  // A scaled picture is drawn once, without the origin delta; the tiles of
  // the others move back by it, but a picture drawn once moves forward across.
  const TBackgroundRepeat repeat = background.Repeat;
  layout.RepeatX = !scaled && (repeat == brRepeat || repeat == brRepeatX);
  layout.RepeatY = !scaled && (repeat == brRepeat || repeat == brRepeatY);
  const float deltaX = scaled ? 0 : layout.Repeats() ? originDeltaX : -originDeltaX;
  const float deltaY = scaled ? 0 : originDeltaY;
  layout.TileWidth = tw;
  layout.TileHeight = th;
  PlaceAxis(background.PositionX, mfCenter, mfRight, mfLeft, r.Left, r.Right, tw, deltaX, layout.RepeatX,
            layout.First.X, layout.Area.Left, layout.Area.Right);
  PlaceAxis(background.PositionY, mfCenter, mfBottom, mfTop, r.Top, r.Bottom, th, deltaY, layout.RepeatY,
            layout.First.Y, layout.Area.Top, layout.Area.Bottom);
  return true;
}

void THtCanvas::FillImage(const TRectF& r, const THtImage& image, float originDeltaX, float originDeltaY,
                          const THtBackgroundFill& background, float opacity, float radius)
{
  THtImageFillLayout layout;
  if (!LayoutImageFill(r, image.Width, image.Height, originDeltaX, originDeltaY, background, layout)) return;
  if (!layout.Repeats()) {
    DrawImage(image, layout.Tile(), opacity);
    return;
  }
  const TRectF& area = layout.Area;
  TileImage(image, area, layout.TileWidth, layout.TileHeight, {area.Left - layout.First.X, area.Top - layout.First.Y},
            layout.RepeatX, layout.RepeatY, opacity, radius);
}

void THtCanvas::TileImage(const THtImage& image, const TRectF& r, float tileWidth, float tileHeight, TPointF origin,
                          bool repeatX, bool repeatY, float opacity, float)
{
  if (!(tileWidth > 0) || !(tileHeight > 0)) return;
  // Only the tiles that meet the visible part are drawn.
  const TRectF view = VisibleDocumentRect();
  if (Width(view) <= 0 || Height(view) <= 0) return;
  const double left = static_cast<double>(r.Left) - TileOffset(origin.X, tileWidth);
  const double top = static_cast<double>(r.Top) - TileOffset(origin.Y, tileHeight);
  // The tiles start before the box by the offset: they run on to its far edge.
  const double columns = repeatX ? std::ceil((r.Right - left) / tileWidth) : 1;
  const double rows = repeatY ? std::ceil((r.Bottom - top) / tileHeight) : 1;
  const TTileRun across = VisibleTiles(left, left + columns * tileWidth, tileWidth, view.Left, view.Right);
  const TTileRun down = VisibleTiles(top, top + rows * tileHeight, tileHeight, view.Top, view.Bottom);
  // More tiles than device pixels: each is smaller than a pixel and shows as none.
  const TRect clip = DeviceClipRect();
  if (across.Count * down.Count > static_cast<double>(clip.Right - clip.Left) * (clip.Bottom - clip.Top)) return;
  for (int row = 0; row < static_cast<int>(down.Count); ++row)
    for (int column = 0; column < static_cast<int>(across.Count); ++column) {
      const auto x = static_cast<float>(across.First + column * static_cast<double>(tileWidth));
      const auto y = static_cast<float>(down.First + row * static_cast<double>(tileHeight));
      DrawImage(image, {x, y, x + tileWidth, y + tileHeight}, opacity);
    }
}

void THtCanvas::DrawImage(const THtImage& image, const TRectF& r, float opacity)
{
  if (!image.Drawing) return;
  SaveState();
  IntersectClip(r);
  TranslateTransform(r.Left, r.Top);
  const float w = Width(r);
  if (image.Width != 0 && static_cast<int>(std::nearbyint(w)) != image.Width) {
    const float s = w / static_cast<float>(image.Width);
    ScaleTransform(s, s);
  }
  image.Drawing->Play(*this, opacity);
  RestoreState();
}

void THtCanvas::DrawCheck(const TRectF& r, int, bool checked, bool, bool hover, bool disabled)
{
  const auto pen = CreatePen(kBlack, 1);
  pen->SetColor(GlyphPenColor(hover, disabled));
  DrawRectangle(*pen, r.Left + 1, r.Top + 1, Width(r) - 2, Height(r) - 2);
  if (!checked) return;
  pen->SetWidth(2);
  DrawLine(*pen, r.Left + 4, r.Bottom - 8, r.Left + 6, r.Bottom - 5);
  DrawLine(*pen, r.Left + 6, r.Bottom - 5, r.Left + 11, r.Top + 3);
}

void THtCanvas::DrawRadio(const TRectF& r, int, bool checked, bool, bool hover, bool disabled)
{
  const auto pen = CreatePen(kBlack, 1);
  const auto brush = CreateBrush(kBlack);
  pen->SetColor(GlyphPenColor(hover, disabled));
  DrawEllipse(*pen, r.Left, r.Top, Width(r) - 3, Height(r) - 3);
  if (checked) FillEllipse(*brush, r.Left + 3, r.Top + 3, Width(r) - 9, Height(r) - 9);
}

void THtCanvas::DrawButton(const TRectF& r, int, bool, bool active, bool hover, bool)
{
  const auto pen = CreatePen(active ? 0xFF505090 : 0xFF909090, 1);
  const auto brush = CreateBrush(0);
  brush->CreateGradient(r, 1, r);
  const auto [top, bottom] = active ? std::pair{0xFFE3F9FFu, 0xFFA5D0E5u}
                             : hover ? std::pair{0xFFE3F9FFu, 0xFFBADFF0u}
                                     : std::pair{0xFFEEEEEEu, 0xFFDDDDDDu};
  brush->SetGradientColors({0, 0.5f, 0.5f, 1}, {top, top, bottom, bottom});
  FillRoundRect(*brush, r, 5, 5);
  RoundRect(*pen, r, 5, 5);
}

void THtCanvas::DrawWavyLine(float x1, float y1, float x2, float, THtPen& pen)
{
  constexpr double kStep = 6;  // one wave: up over 3 units, down over 3
  // Only the waves over the visible part are made.
  const TRectF view = VisibleDocumentRect();
  if (Width(view) <= 0) return;
  const TTileRun waves = VisibleTiles(x1, HUGE_VAL, kStep, view.Left - kStep, std::min<double>(x2, view.Right + kStep));
  if (waves.Count <= 0) return;
  // More than four waves to a device pixel of the view are finer than the
  // pixels: such a line is not drawn.
  const TRect clip = DeviceClipRect();
  if (waves.Count > 4.0 * std::max(clip.Right - clip.Left, clip.Bottom - clip.Top)) return;
  const auto path = CreatePath(false);
  path->MoveTo(static_cast<float>(waves.First), y1 + 1);
  for (int wave = 0; wave < static_cast<int>(waves.Count); ++wave) {
    const double x = waves.First + wave * kStep;
    path->LineTo(static_cast<float>(std::min<double>(x + 3, x2)), y1 - 1);
    if (x2 > x + kStep) path->LineTo(static_cast<float>(x + kStep), y1 + 1);
  }
  DrawPath(pen, *path);
}

}  // namespace html
