#include "html/canvas/htShadow.h"

#include <algorithm>
#include <cmath>

#include "html/base/htNumUtils.h"
#include "html/canvas/htCanvas.h"

namespace html {

namespace {

int RoundInt(float v)
{
  return static_cast<int>(std::nearbyint(v));
}

TRectF RoundedRect(const TRectF& r)
{
  return {std::nearbyint(r.Left), std::nearbyint(r.Top), std::nearbyint(r.Right), std::nearbyint(r.Bottom)};
}

constexpr std::uint32_t kTransparentWhite = 0x00FFFFFF;

}  // namespace

THtShadowProps MakeShadowProps(const TRectF& r, bool oneBorderRadius, std::uint32_t color, float maxBorderRadius,
                               float hOffset, float vOffset, float blur, std::uint8_t opacity, bool inset)
{
  THtShadowProps props;
  props.R = r;
  props.OneBorderRadius = oneBorderRadius;
  props.Color = color;
  props.MaxBorderRadius = maxBorderRadius;
  props.HOffset = hOffset;
  props.VOffset = vOffset;
  props.Blur = blur;
  props.Opacity = opacity;
  props.Inset = inset;
  return props;
}

THtShadowProps BoundedShadow(const THtShadowProps& props)
{
  const auto within = [](float v, float most) { return v > 0 ? std::min(v, most) : 0.0f; };
  THtShadowProps res = props;
  res.Blur = within(props.Blur, kMaxShadowBlur);
  res.MaxBorderRadius = within(props.MaxBorderRadius, std::min(props.R.Right - props.R.Left, props.R.Bottom - props.R.Top) / 2);
  return res;
}

namespace {

// A length as whole pixels, kept where sums of a few stay an int.
int WholePixels(float v)
{
  return RoundInt(v > 0 ? std::min(v, 1e8f) : 0.0f);
}

}  // namespace

int ShadowMargin(float blur)
{
  return WholePixels(3 * blur);
}

namespace {

int ShadowOffset(const THtShadowProps& props)
{
  return WholePixels(std::max(std::fabs(props.HOffset), std::fabs(props.VOffset)));
}

// The tile of the corners as first laid out: radius, blur margin and offset.
int PlainTileSize(const THtShadowProps& props)
{
  return WholePixels(2 * props.MaxBorderRadius) + 4 * ShadowMargin(props.Blur) + ShadowOffset(props) + 5;
}

}  // namespace

int ShadowTileCorner(const THtShadowProps& props)
{
  return std::max(RoundInt(static_cast<float>(PlainTileSize(props) - 10) / 2), ShadowOffset(props) + 1);
}

int ShadowTileSize(const THtShadowProps& props)
{
  return std::max(PlainTileSize(props), 2 * ShadowTileCorner(props) + 1);
}

bool SameShadowTile(const THtShadowProps& a, const THtShadowProps& b)
{
  return a.Color == b.Color && SameSingle(a.MaxBorderRadius, b.MaxBorderRadius) && SameSingle(a.HOffset, b.HOffset) &&
         SameSingle(a.VOffset, b.VOffset) && SameSingle(a.Blur, b.Blur);
}

// --- THtCanvas shadows ---

void THtCanvas::FillShape(THtCanvas& target, THtBrush& brush, const THtPath* path, const TRectF& r, float radius)
{
  if (path)
    target.FillPath(brush, *path);
  else if (radius > 0)
    target.FillRoundRect(brush, r, radius, radius);
  else
    target.FillRectangle(brush, r);
}

void THtCanvas::DrawShadow(const THtPath* path, const THtShadowProps& shadow)
{
  const THtShadowProps props = BoundedShadow(shadow);
  const float b = static_cast<float>(ShadowMargin(props.Blur));
  const TRectF& r = props.R;
  const TRectF s{r.Left + props.HOffset - b, r.Top + props.VOffset - b, r.Right + props.HOffset + b,
                 r.Bottom + props.VOffset + b};
  // What can show: the shadow within the view grown by the margin, so that
  // the blur at the view's edge still takes in what lies beyond it. Its
  // edges stay whole units away from the shadow's, on the same pixel grid.
  const TRectF view = VisibleDocumentRect();
  if (!(view.Left < view.Right) || !(view.Top < view.Bottom)) return;
  const auto from = [](float edge, float start) { return start + std::floor(edge - start); };
  const auto to = [](float edge, float start) { return start + std::ceil(edge - start); };
  const TRectF part{std::max(s.Left, from(view.Left - b, s.Left)), std::max(s.Top, from(view.Top - b, s.Top)),
                    std::min(s.Right, to(view.Right + b, s.Left)), std::min(s.Bottom, to(view.Bottom + b, s.Top))};
  if (!(part.Left < part.Right) || !(part.Top < part.Bottom)) return;
  const std::uint32_t fill = props.Color & 0xFEFFFFFFu;
  // A tile larger than what shows would cost more than rendering what shows.
  const auto tile = static_cast<float>(ShadowTileSize(props));
  const float w = part.Right - part.Left, h = part.Bottom - part.Top;
  const bool small = (r.Right - r.Left) * (r.Bottom - r.Top) < kSmallShadowArea || tile > std::max(w, h);
  if (!((small ? (std::ceil(w) + 1) * (std::ceil(h) + 1) : tile * tile) <= kMaxShadowPixels)) return;
  if (small)
    DrawSmallShadow(path, props, part, fill);
  else
    DrawLargeShadow(props, s, fill);
}

// The shadow over part of it (on its pixel grid) rendered into a bitmap,
// blurred, its box cut out and drawn back.
void THtCanvas::DrawSmallShadow(const THtPath* path, const THtShadowProps& props, const TRectF& part,
                                std::uint32_t fill)
{
  const int w = RoundInt(part.Right - part.Left);
  const int h = RoundInt(part.Bottom - part.Top);
  const auto bitmap = CreateBitmap(w, h);
  const auto c = CreateCanvas();
  if (!bitmap || !c) return;
  bitmap->FillRect({0, 0, w, h}, 0);
  THtCanvasScene scene;
  scene.Init({0, 0, w, h}, bitmap->GetCanvas());
  c->BeginScene(scene);
  c->SaveState();
  c->TranslateTransform(props.HOffset - part.Left, props.VOffset - part.Top);
  c->SetSmoothingMode(false);
  FillShape(*c, c->GetBrush(fill), path, props.R, props.MaxBorderRadius);
  c->RestoreState();
  c->BlurRect({0, 0, static_cast<float>(w), static_cast<float>(h)}, nullptr, props.Blur / 2);
  if (!props.HasBackground || (props.BackgroundColor >> 24) < 0xFF) {
    // Cut the box's own area out: the shadow shows only around it.
    c->TranslateTransform(-part.Left, -part.Top + props.VOffset - static_cast<float>(bitmap->VerticalInverted) * props.VOffset);
    c->SetCompositingMode(false);
    THtBrush& clear = c->GetBrush(kTransparentWhite);
    if (props.MaxBorderRadius > 0) c->SetSmoothingMode(true);
    FillShape(*c, clear, path, props.R, props.MaxBorderRadius);
  }
  c->EndScene();
  DrawBitmap(*bitmap, part, {0, 0, w, h}, static_cast<float>(props.Opacity) / 255);
}

void THtCanvas::DrawLargeShadow(const THtShadowProps& props, const TRectF& s, std::uint32_t fill)
{
  const int n = ShadowTileSize(props);
  const float b = static_cast<float>(ShadowMargin(props.Blur));
  bool hit = false;
  if (!FShadowCache) {
    auto tile = CreateBitmap(n, n);
    if (!tile) return;
    FShadowCache = std::make_unique<THtShadowCache>();
    FShadowCache->B = std::move(tile);
  } else {
    hit = SameShadowTile(FShadowCache->Props, props);
  }
  THtCanvasBitmap& tile = *FShadowCache->B;
  if (!hit) {
    const auto c = CreateCanvas();
    if (!c) return;
    FShadowCache->Props = props;
    if (tile.GetWidth() != n) tile.SetSize(n, n);
    tile.FillRect({0, 0, n, n}, 0);
    THtCanvasScene scene;
    scene.Init({0, 0, n, n}, tile.GetCanvas());
    c->BeginScene(scene);
    c->SetSmoothingMode(false);
    const float nf = static_cast<float>(n);
    FillShape(*c, c->GetBrush(fill), nullptr, {b, b, nf - b, nf - b}, props.MaxBorderRadius);
    c->BlurRect({0, 0, nf, nf}, nullptr, props.Blur / 2);
    if (!props.HasBackground) {
      c->SetCompositingMode(false);
      THtBrush& clear = c->GetBrush(kTransparentWhite);
      if (props.MaxBorderRadius > 0) c->SetSmoothingMode(true);
      const float dy = static_cast<float>(tile.VerticalInverted) * props.VOffset;
      FillShape(*c, clear, nullptr, {b - props.HOffset, b - dy, nf - b - props.HOffset, nf - b - dy},
                props.MaxBorderRadius);
    }
    c->EndScene();
  }

  const auto corner = static_cast<float>(ShadowTileCorner(props));
  const bool saved = FCurrentMatrix.Flags != mfNegativeScale && FCurrentMatrix.Flags != mfRotation;
  float cs = corner;
  float hx = static_cast<float>(RoundInt(props.HOffset));
  float vy = static_cast<float>(RoundInt(props.VOffset));
  TRectF d = RoundedRect(s);
  if (saved) {
    // Under a plain scale the pieces are drawn in device pixels.
    cs = static_cast<float>(RoundInt(FCurrentMatrix.XScale() * corner));
    hx = static_cast<float>(RoundInt(FCurrentMatrix.XScale() * props.HOffset));
    vy = static_cast<float>(RoundInt(FCurrentMatrix.YScale() * props.VOffset));
    d = RoundedRect(FCurrentMatrix.TransformRect(s));
    SaveState();
    MatrixTransform(THtMatrixData(), false);
  }
  const int si = static_cast<int>(corner);
  const int hr = RoundInt(props.HOffset);
  const int vr = RoundInt(props.VOffset);
  const int tw = tile.GetWidth();
  const int th = tile.GetHeight();
  const float l = d.Left, t = d.Top, rt = d.Right, bt = d.Bottom;
  const struct {
    TRectF Dest;
    TRect Src;
  } pieces[] = {
      {{l, t, l + cs, t + cs}, {0, 0, si, si}},
      {{rt - cs, t, rt, t + cs}, {tw - si, 0, tw, si}},
      {{l, bt - cs, l + cs, bt}, {0, th - si, si, th}},
      {{rt - cs, bt - cs, rt, bt}, {tw - si, th - si, tw, th}},
      {{l + cs, t, rt - cs, t + cs - vy}, {si, 0, si + 1, si - vr}},
      {{l + cs, bt - cs - vy, rt - cs, bt}, {si, th - si - vr, si + 1, th}},
      {{l, t + cs, l + cs - hx, bt - cs}, {0, si, si - hr, si + 1}},
      {{rt - cs - hx, t + cs, rt, bt - cs}, {tw - si - hr, si, tw, si + 1}},
  };
  for (const auto& piece : pieces)
    if (DocumentRectInView(piece.Dest)) DrawBitmap(tile, piece.Dest, piece.Src, 1);
  if (saved) RestoreState();
}

void THtCanvas::DrawTextShadow(StringView s, const TRectF& r, const THtTextStyle& style, THtFont& font, float hOffset,
                               float vOffset, float, std::uint32_t shadowColor)
{
  THtTextStyle shadow = style;
  shadow.Color = shadowColor;
  const int length = static_cast<int>(s.size());
  DrawString(s, {r.Left + hOffset, r.Top + vOffset, r.Right + hOffset, r.Bottom + vOffset}, font, shadow, 1, length);
  DrawString(s, r, font, style, 1, length);
}

}  // namespace html
