#pragma once
// The background of an element as the painter reads it: image address,
// gradient, repeat, origin, attachment, size and position. It is filled from
// the background declarations when they are applied and kept on the computed
// style.
#include <cstdint>
#include <vector>

#include "Common/xTypes.h"
#include "html/css/htCSSKeywords.h"
#include "html/css/htMeasure.h"

namespace html {

class TCSSTokenSequence;

// clang-format off
#define HT_GRADIENT_DIRECTION(X) \
  X(gsTop) X(gsLeft) X(gsRight) X(gsBottom) X(gsTopLeft) X(gsTopRight) X(gsBottomLeft) X(gsBottomRight)
HT_CSS_ENUMERATION(TGradientDirection, HT_GRADIENT_DIRECTION)
#define HT_BACKGROUND_SIZE(X) X(bsAuto) X(bsSize) X(bsCover) X(bsContain)
HT_CSS_ENUMERATION(TBackgroundSize, HT_BACKGROUND_SIZE)
// clang-format on

// Degrees, clockwise from "to top".
float GradientDirectionAngle(TGradientDirection direction);

struct TGradientStop {
  TMeasure Position;  // auto until placed
  std::uint32_t Color = 0;  // ARGB
};

enum TGradientKind : std::uint8_t { gkLinear, gkRadial };

struct TGradient {
  TGradientKind Kind = gkLinear;
  TMeasure CenterX;  // radial only, percentages of the box
  TMeasure CenterY;
  TGradientDirection Direction = gsBottom;
  float Angle = 180;  // degrees
  std::vector<TGradientStop> Stops;
};

class TElementBackground {
public:
  String ImageURL;   // "data:" URLs as written, others URL-decoded; empty for none
  String LoadedURL;  // the address the painter's loaded image belongs to
  TGradient Gradient;
  TBackgroundRepeat Repeat = brRepeat;
  TBackgroundOrigin Origin = boPaddingBox;
  TBackgroundAttachment Attachment = baScroll;
  TBackgroundSize SizeKind = bsAuto;
  TMeasure SizeX;  // base: the element's inner width
  TMeasure SizeY;  // base: the element's inner height
  TMeasure PositionX;
  TMeasure PositionY;
  String BaseURL;  // the style sheet's address, for relative image addresses

  // Reads a "background" shorthand or a "background-image" value; a value
  // that starts with "-" (a vendor form) is ignored as a whole. Colours are
  // passed over: they are the background-color declaration's business.
  void Parse(TCSSTokenSequence& cursor);
  // Empties the image address, the loaded address and the gradient stops.
  void Clear();
  // Everything but the loaded address, which belongs to the painter.
  void Assign(const TElementBackground& source);
};

// Reads a linear-gradient() or radial-gradient() function at the cursor into
// the gradient; the cursor ends past it. False when a stop's colour does not
// read: the stops read so far stay, without positions.
bool ParseGradient(TCSSTokenSequence& cursor, TGradient& gradient);

}  // namespace html
