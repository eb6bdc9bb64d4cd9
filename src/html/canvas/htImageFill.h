#pragma once
// Where a CSS background picture goes in its box: the one layout that the
// canvases (FillImage) and the exporters place its tiles by.
#include "html/canvas/htCanvas.h"

namespace html {

// Where a background picture goes in its box: the tiles of the size, one of
// them at First, repeating across and down as said, over Area. Along a
// repeating axis Area is the box; along the other it is the one tile's own
// extent. Canvases and exporters place the tiles by it, so that print and
// screen agree.
struct THtImageFillLayout {
  TRectF Area;
  TPointF First;
  float TileWidth = 0;
  float TileHeight = 0;
  bool RepeatX = false;
  bool RepeatY = false;
  bool Repeats() const { return RepeatX || RepeatY; }
  TRectF Tile() const { return {First.X, First.Y, First.X + TileWidth, First.Y + TileHeight}; }
};

// The layout of a picture of the size in R; false when the picture or its
// tile has no size.
bool LayoutImageFill(const TRectF& r, int imageWidth, int imageHeight, float originDeltaX, float originDeltaY,
                     const THtBackgroundFill& background, THtImageFillLayout& layout);

}  // namespace html
