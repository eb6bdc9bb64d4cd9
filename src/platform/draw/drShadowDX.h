#pragma once
// Box shadows of the screen canvas: the blurred corner of the shadow shape is
// rendered once into a small tile and the shadow assembled from four mirrored
// corners, four stretched edge strips and, with a large offset, a solid
// centre; boxes under 10,000 square pixels, and shadows whose tile would be
// larger than the view, are rendered for what shows. One set of pieces is
// cached across scenes, so a list of equal shadows is rendered once; its
// size is bounded by the view (BoundedShadow caps blur and radius).
#include <QImage>

#include <cstdint>

namespace html {

struct TDXBlurCache {
  // True when the pieces fit the key (blur and size within 0.5: the box's
  // for small shadows, the tile's for large ones); otherwise the key is
  // stored and the pieces are to be made.
  bool Same(int maxBorderRadius, float radius, std::uint32_t color, bool small, float w, float h);

  QImage Row;     // the profile across an edge, outwards to the right
  QImage Column;  // the same profile, outwards to the top
  QImage Corner;  // a top-right corner, or the whole small shadow

  int MaxBorderRadius = -1;
  float Radius = 0;
  std::uint32_t Color = 0;
  bool Small = false;
  float W = 0, H = 0;
};

}  // namespace html
