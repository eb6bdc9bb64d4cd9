#pragma once
// The image-processing layer under the buffer's geometry: flips, turns and
// resampling of whole buffers. Sizes come from existing buffers or from the
// caller and are checked against the canvas limit by Allocate.
#include <functional>

#include "imaging/ieGeometryTypes.h"
#include "imaging/ieTypes.h"

namespace imaging {

class TIEBitmap;

void FlipBitmap(TIEBitmap& Bitmap, TFlipDir Dir);

// Dest becomes Source turned by Angle degrees counter-clockwise, in Source's
// format, on a background of Background. Whole quarter turns move pixels
// exactly; other angles sample the nearest pixel (ierNone), bilinearly
// (ierFast, ierBilinear) or bicubically (ierBicubic); 1-bit buffers always
// take the nearest pixel. False when Dest cannot be allocated.
bool RotateBitmap(TIEBitmap& Source, TIEBitmap& Dest, double Angle, TIEAntialiasMode Method, TColor Background,
                  const std::function<void(int Percent)>& OnProgress = {});

// Dest becomes Source resampled to NewWidth x NewHeight with the built stand-in
// of Filter (ResampleFilterBuilt): rfNone stretches by the nearest pixel,
// rfFastLinear and rfLanczos3 convolve rows and then columns with the
// triangle and the Lanczos (a = 3) kernels, widened by the reduction factor.
// A 1-bit source stays 1-bit for rfNone and the projecting filters (rfProjectBW
// keeps black wherever its area holds black, rfProjectWB white) and becomes
// ie24RGB for the convolving ones. Palette and L*a*b* pixels cannot be
// interpolated: they take the nearest pixel. False when Dest cannot be allocated.
bool ResampleBitmap(TIEBitmap& Source, TIEBitmap& Dest, int NewWidth, int NewHeight, TResampleFilter Filter);

}  // namespace imaging
