#pragma once
// The blend modes: a source colour combined with the destination colour.
#include "imaging/ieGeometryTypes.h"
#include "imaging/ieTypes.h"

namespace imaging {

// The W3C Compositing and Blending formulas (source Cs over backdrop Cb) for
// the built modes; the source itself for ielNormal and the others.
TRGB CombineColors(TIERenderOperation Operation, TRGB Source, TRGB Dest);

}  // namespace imaging
