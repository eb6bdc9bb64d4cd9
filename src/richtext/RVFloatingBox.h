#pragma once
// The floating box of side notes and text boxes: size, border, background and
// padding, converted from a reader's box data and kept in RVF as the named
// extra properties 600 to 624 ("box" and a suffix).
#include <string>

#include "richtext/RVFloatingPos.h"
#include "richtext/RVStyle.h"

namespace richtext {

enum TRVBoxWidthType {
  rvbwtAbsolute, rvbwtRelPage, rvbwtRelMainTextArea, rvbwtRelLeftMargin, rvbwtRelRightMargin, rvbwtRelInnerMargin,
  rvbwtRelOuterMargin
};
enum TRVBoxHeightType {
  rvbhtAbsolute, rvbhtRelPage, rvbhtRelMainTextArea, rvbhtRelTopMargin, rvbhtRelBottomMargin, rvbhtAuto
};
enum TRVBoxVAlign { rvbvaTop, rvbvaCenter, rvbvaBottom };

// A text box as a reader reports it: lengths in EMU.
enum TRVRTFBoxBorderType {
  rvrtfbbtNone, rvrtfbbtSingle, rvrtfbbtDouble, rvrtfbbtTriple, rvrtfbbtThickInside, rvrtfbbtThickOutside
};
struct TRVRTFBoxProperties {
  int Opacity = 100000;
  int Width = 15000, Height = 15000;
  TColor Color = clNone;
  TRVBoxHeightType HeightType = rvbhtAuto;
  TRVBoxVAlign VAlign = rvbvaTop;
  TRVBoxWidthType WidthType = rvbwtAbsolute;
  TRVRTFBoxBorderType BorderType = rvrtfbbtNone;
  TColor BorderColor = clNone;
  int BorderWidthEMU = 0;
  int PaddingTopEMU = 0, PaddingLeftEMU = 0, PaddingRightEMU = 0, PaddingBottomEMU = 0;
};

// What a reader reports of a text box it starts.
struct TRVRTFTextBox {
  TRVRTFBoxProperties BoxProperties;
  TRVRTFBoxPosition BoxPosition;
};

class TRVBoxProperties {
public:
  TRVBoxProperties();

  // The box border (single at creation) and background (the window colour);
  // the offsets of both are the padding (10 left and right, 5 top and bottom).
  TRVBorder Border;
  TRVBackgroundRect Background;
  int Width = 100;
  int Height = 100;
  TRVBoxWidthType WidthType = rvbwtAbsolute;
  TRVBoxHeightType HeightType = rvbhtAuto;
  TRVBoxVAlign VAlign = rvbvaTop;

  void AssignFromRTF(const TRVRTFBoxProperties& Source, const TRVStyle& Style);
  // Ids 600 to 624; false for any other. 623 and 624 read 255 and ignore writes.
  bool GetExtraIntPropertyEx(int Prop, int& Value) const;
  bool SetExtraIntPropertyEx(int Prop, int Value);
  // "box" + suffix with a decimal value; false for an unknown name. A value
  // that is not a number raises qvx::EConvertError.
  bool SetExtraCustomProperty(const std::string& PropName, const String& Value);
  // Ids 600 to 622 that differ from their defaults, and their RVF lines.
  int GetChangedPropertyCount() const;
  void SaveRVFExtraProperties(std::string& Stream) const;
  // Absolute sizes, the border and the padding.
  void ConvertToDifferentUnits(const TRVStyle& Style, TRVStyleUnits OldUnits, TRVStyleUnits NewUnits);
};

}  // namespace richtext
