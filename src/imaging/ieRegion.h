#pragma once
// Region copies: a rectangle of a buffer taken out to work on, written back
// into that buffer when the copy is released. TIEBitmap has no virtual
// destructor, so the write-back lives in a holder that owns the copy.
#include <memory>

#include "Common/xTypes.h"
#include "imaging/ieCanvas.h"
#include "imaging/ieTypes.h"

namespace imaging {

class TIEBitmap;

class TIERegionBitmap {
public:
  // Region covers Rect (inclusive, already clipped to Original) of Original,
  // which outlives this holder.
  TIERegionBitmap(TIEBitmap& Original, const qvx::TRect& Rect, std::unique_ptr<TIEBitmap> Region);
  TIERegionBitmap(const TIERegionBitmap&) = delete;
  TIERegionBitmap& operator=(const TIERegionBitmap&) = delete;
  // Writes the region back: an ie32RGB region is merged with its alpha, any
  // other is converted to the original's format and copied.
  ~TIERegionBitmap();

  TIEBitmap& Bitmap() { return *FRegion; }
  // The rectangle of the original the region covers (inclusive corners).
  const qvx::TRect& Rect() const { return FRect; }

private:
  TIEBitmap& FOriginal;
  qvx::TRect FRect;
  std::unique_ptr<TIEBitmap> FRegion;
};

// The normalised Rect clipped to a Width x Height buffer; false when nothing
// of it lies inside.
bool ClipRegionRect(qvx::TRect Rect, int Width, int Height, qvx::TRect& Clipped);

}  // namespace imaging
