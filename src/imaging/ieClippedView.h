#pragma once
// TIEVirtualClippedBitmap: a rectangle of another buffer seen as a buffer of
// its own, without copying: its rows are addresses inside the source's rows
// ((BitCount div 8) x Left bytes in, so a 1-bit view starts at column 0).
#include <memory>

#include "Common/xTypes.h"
#include "imaging/ieBitmap.h"

namespace imaging {

class TIEVirtualClippedBitmap : public TIEBitmap {
public:
  // Rect (inclusive) lies inside Source; the caller keeps Source alive unless
  // it hands it over as OwnedSource (the same buffer), freed with the view.
  TIEVirtualClippedBitmap(TIEBitmap& Source, const qvx::TRect& Rect, std::unique_ptr<TIEBitmap> OwnedSource = nullptr);
  // The view of the source's alpha channel (which the source creates when it
  // has none), made on the first call; AlphaChannelOpt gives none before.
  TIEBitmap& AlphaChannel();
};

}  // namespace imaging
