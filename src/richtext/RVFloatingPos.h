#pragma once
// Where a floating box stands: what each coordinate is measured from, and
// whether by alignment, a length or a percentage. Kept in RVF as the named
// extra properties 500 to 509 ("box" and a short name).
#include <string>

#include "richtext/RVStyle.h"

namespace richtext {

enum TRVHorizontalAnchor {
  rvhanCharacter, rvhanPage, rvhanMainTextArea, rvhanLeftMargin, rvhanRightMargin, rvhanInnerMargin, rvhanOuterMargin
};
enum TRVVerticalAnchor { rvvanLine, rvvanParagraph, rvvanPage, rvvanMainTextArea, rvvanTopMargin, rvvanBottomMargin };
enum TRVFloatPositionKind { rvfpkAlignment, rvfpkAbsPosition, rvfpkPercentPosition };
enum TRVFloatHorizontalAlignment { rvfphalLeft, rvfphalCenter, rvfphalRight };
enum TRVFloatVerticalAlignment { rvfpvalTop, rvfpvalCenter, rvfpvalBottom };
enum TRVFloatPositionInText { rvpitAboveText, rvpitBelowText };

// The ten fields of a box position. Offsets of kind rvfpkPercentPosition are
// thousandths of a percent (100000 = 100%); absolute ones are lengths.
struct TRVBoxPositionFields {
  TRVHorizontalAnchor HorizontalAnchor = rvhanCharacter;
  TRVVerticalAnchor VerticalAnchor = rvvanLine;
  TRVFloatPositionKind HorizontalPositionKind = rvfpkAbsPosition;
  TRVFloatPositionKind VerticalPositionKind = rvfpkAbsPosition;
  int HorizontalOffset = 0, VerticalOffset = 0;
  TRVFloatHorizontalAlignment HorizontalAlignment = rvfphalLeft;
  TRVFloatVerticalAlignment VerticalAlignment = rvfpvalTop;
  TRVFloatPositionInText PositionInText = rvpitAboveText;
  bool RelativeToCell = true;
};

// A box position as a reader reports it: absolute offsets in EMU.
struct TRVRTFBoxPosition : TRVBoxPositionFields {};

// The position a box keeps: absolute offsets in the style sheet's units.
class TRVBoxPosition : public TRVBoxPositionFields {
public:
  void Assign(const TRVBoxPosition& Source) { *this = Source; }
  void AssignFromRTF(const TRVRTFBoxPosition& Source, const TRVStyle& Style);
  // Only absolute offsets are lengths.
  void ConvertToDifferentUnits(const TRVStyle& Style, TRVStyleUnits OldUnits, TRVStyleUnits NewUnits);

  // Ids 500 to 509; false for any other. Values out of an enumeration's range
  // are refused.
  bool GetExtraIntPropertyEx(int Prop, int& Value) const;
  bool SetExtraIntPropertyEx(int Prop, int Value);
  // "box" + the short name with a decimal value; false for an unknown name.
  bool SetExtraCustomProperty(const std::string& PropName, const String& Value);
  // The properties that differ from their initial values, and their RVF lines.
  int GetChangedPropertyCount() const;
  void SaveRVFExtraProperties(std::string& Stream) const;
};

}  // namespace richtext
