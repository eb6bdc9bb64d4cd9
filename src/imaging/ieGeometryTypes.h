#pragma once
// The enumerations of the image buffer's copies, geometry, resampling and
// compositing.
#include <cstdint>
#include <vector>

namespace imaging {

enum TIEHAlign { iehLeft, iehCenter, iehRight };
enum TIEVAlign { ievTop, ievCenter, ievBottom };
enum TIEMergeMethod { iemmMax, iemmMin, iemmAdd, iemmSubtract };
enum TFlipDir { fdHorizontal, fdVertical };
// Rotation methods: plain (nearest pixel), fast anti-aliased (bilinear) and
// the high-quality ones (bicubic).
enum TIEAntialiasMode { ierNone, ierFast, ierBilinear, ierBicubic };

// Every name is kept; the ones the system has no own kernel for draw as the
// nearest built one (ResampleFilterBuilt).
enum TResampleFilter {
  rfNone,
  rfTriangle,
  rfHermite,
  rfBell,
  rfBSpline,
  rfLanczos3,
  rfMitchell,
  rfNearest,
  rfLinear,
  rfFastLinear,
  rfBilinear,
  rfBicubic,
  rfProjectBW,
  rfProjectWB,
  rfWICNearestNeighbor,
  rfWICLinear,
  rfWICCubic,
  rfWICFant
};

// The filter that stands in for Filter: rfNone, rfFastLinear, rfLanczos3,
// rfProjectBW or rfProjectWB.
TResampleFilter ResampleFilterBuilt(TResampleFilter Filter);

// ielNormal and the blend modes. The ones with a published (W3C Compositing
// and Blending) formula are built; every other one draws as ielNormal
// (RenderOperationBuilt).
enum TIERenderOperation {
  ielNormal,
  ielAdd,
  ielSub,
  ielDiv,
  ielMul,
  ielOR,
  ielAND,
  ielXOR,
  ielMAX,
  ielMIN,
  ielAverage,
  ielScreen,
  ielNegation,
  ielExclusion,
  ielOverlay,
  ielHardLight,
  ielSoftLight,
  ielXFader,
  ielColorEdge,
  ielColorBurn,
  ielInverseColorDodge,
  ielInverseColorBurn,
  ielSoftDodge,
  ielSoftBurn,
  ielReflect,
  ielGlow,
  ielFreeze,
  ielEat,
  ielSubtractive,
  ielInterpolation,
  ielStamp,
  ielRed,
  ielGreen,
  ielBlue,
  ielHue,
  ielSaturation,
  ielColor,
  ielLuminosity,
  ielStereoBW,
  ielStereoColor,
  ielStereoColorDubois,
  ielStereoEven,
  ielStereoOdd,
  ielLuminosity2
};

TIERenderOperation RenderOperationBuilt(TIERenderOperation Operation);

// The lookup tables of a nearest-pixel render: for every destination column
// (row) of the drawn range, its source column (row). Tables a caller hands in
// filled are used as they are; empty ones are built and left for the next call.
struct TIERenderTables {
  std::vector<int> XLUT, YLUT;
};

}  // namespace imaging
