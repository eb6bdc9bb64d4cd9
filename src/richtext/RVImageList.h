#pragma once
// An image list: pictures of one size that bullets, hotspots and list levels
// draw from. A document refers to a list it does not own; RVF names the list
// by its tag and the reader's owner gives the list back for that tag.
#include <cstddef>
#include <vector>

#include "richtext/RVGrHandler.h"

namespace richtext {

class TRVImageList {
public:
  // What RVF writes in place of the list.
  int Tag = 0;
  // The size every image is shown at, in standard pixels (96 per inch).
  int Width = 16, Height = 16;
  std::vector<TRVGraphic> Images;

  int Count() const { return static_cast<int>(Images.size()); }
  bool HasImage(int Index) const { return Index >= 0 && Index < Count(); }
  // None outside the list.
  const TRVGraphic* Get(int Index) const
  {
    return HasImage(Index) ? &Images[static_cast<std::size_t>(Index)] : nullptr;
  }
};

}  // namespace richtext
