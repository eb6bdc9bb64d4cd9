#pragma once
// Box shadows: what a shadow is, and the one blurred tile a canvas keeps so
// that a run of boxes with the same shadow is blurred once.
#include <cstdint>
#include <memory>

#include "html/base/htGraphics.h"
#include "html/canvas/htDrawObjects.h"

namespace html {

struct THtShadowProps {
  TRectF R;                    // the box casting the shadow, document units
  float MaxBorderRadius = 0;   // 0: square corners
  bool OneBorderRadius = false;
  float HOffset = 0;
  float VOffset = 0;
  float Blur = 0;              // CSS blur radius
  std::uint32_t Color = 0;
  std::uint32_t BackgroundColor = 0;
  std::uint8_t Opacity = 255;
  bool Inset = false;
  bool HasBackground = false;
};

THtShadowProps MakeShadowProps(const TRectF& r, bool oneBorderRadius, std::uint32_t color, float maxBorderRadius,
                               float hOffset, float vOffset, float blur, std::uint8_t opacity, bool inset);

// The largest blur radius a shadow is drawn with: a wider blur spreads the
// shadow too thin to tell apart, and the blur's margin sizes its bitmaps.
constexpr float kMaxShadowBlur = 100;
// The most pixels a shadow's bitmap may hold: only a view at a tiny scale
// asks for more, where the shadow is left out.
constexpr float kMaxShadowPixels = 4096.0f * 4096.0f;
// The props with the blur within [0, kMaxShadowBlur] and the corner radius
// within [0, half the box's smaller side] (0 for what is no number).
THtShadowProps BoundedShadow(const THtShadowProps& props);

// The margin the blur spreads the shadow by: Round(3 * Blur).
int ShadowMargin(float blur);
// Side of the square tile that holds one shadow corner in each quarter, and
// of one corner piece: at least the offset and one pixel, so that the edge
// pieces beside a corner never turn negative (a hairline shadow).
int ShadowTileSize(const THtShadowProps& props);
int ShadowTileCorner(const THtShadowProps& props);
// Below this area (width x height) a shadow is rendered whole, else from the tile.
constexpr float kSmallShadowArea = 40000;
// The cached tile serves these props: colour, radius, offsets and blur agree.
bool SameShadowTile(const THtShadowProps& a, const THtShadowProps& b);

struct THtShadowCache {
  std::unique_ptr<THtCanvasBitmap> B;
  THtShadowProps Props;
};

}  // namespace html
