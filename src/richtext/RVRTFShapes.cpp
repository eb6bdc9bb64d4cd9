// The RTF reader's shapes (\shp): their rectangle and properties, the box
// they make, and the text of a text box, which is read as a sub-document.
#include <algorithm>
#include <charconv>
#include <iterator>

#include "richtext/RVRTFKeywords.h"
#include "richtext/RVRTFReaderInternal.h"

namespace richtext {

using namespace rtfkw;
using namespace rtfreader;

// Skips leading spaces and parses a decimal number from what follows. Text after the digits is
// ignored, so " 12ab" gives 12. On empty text, no digits or a number too large for an int it
// returns false and leaves Value as it was.
bool rtfreader::ShapeNumber(std::string_view Text, int& Value)
{
  const char* first = Text.data();
  const char* last = first + Text.size();
  while (first != last && *first == ' ') ++first;
  return std::from_chars(first, last, Value).ec == std::errc();
}

namespace {

// By a shape's lineStyle.
constexpr TRVRTFBoxBorderType kLineStyle[] = {rvrtfbbtSingle, rvrtfbbtDouble, rvrtfbbtThickOutside,
                                              rvrtfbbtThickInside, rvrtfbbtTriple};

// Multiplies in 64 bits and then clamps, since the product can leave the int range: 30000000
// becomes 2147483647 instead of overflowing.
int ClampedHundredfold(int Value)
{
  return static_cast<int>(std::clamp<std::int64_t>(std::int64_t{Value} * 100, INT32_MIN, INT32_MAX));
}

}  // namespace

// Stores one named property of the shape. Unknown names, and table values out of range, change
// nothing. Sizes, fill and line are just collected here; Finish combines them, so these properties
// may come in any order before it runs.
void TRVRTFReader::TShape::SetProperty(std::string_view Key, int Value)
{
  TRVRTFBoxProperties& B = Box.BoxProperties;
  TRVRTFBoxPosition& P = Box.BoxPosition;
  constexpr TRVHorizontalAnchor kPosRelH[] = {rvhanMainTextArea, rvhanPage,        rvhanMainTextArea, rvhanCharacter,
                                              rvhanLeftMargin,   rvhanRightMargin, rvhanInnerMargin,  rvhanOuterMargin};
  constexpr TRVVerticalAnchor kPosRelV[] = {rvvanMainTextArea, rvvanPage,        rvvanParagraph,
                                            rvvanLine,         rvvanTopMargin,   rvvanBottomMargin};
  // Must hold before Value indexes a table: kPosRelH has 8 entries, so 7 is taken, while 8 and -1
  // leave the anchor unchanged.
  const auto in = [Value](std::size_t Count) { return Value >= 0 && static_cast<std::size_t>(Value) < Count; };
  if (Key == "dxTextLeft") B.PaddingLeftEMU = Value;
  else if (Key == "dyTextTop") B.PaddingTopEMU = Value;
  else if (Key == "dxTextRight") B.PaddingRightEMU = Value;
  else if (Key == "dyTextBottom") B.PaddingBottomEMU = Value;
  else if (Key == "sizerelh") SizeRelH = Value;
  else if (Key == "pctHoriz") PctHoriz = Value;
  else if (Key == "sizerelv") SizeRelV = Value;
  else if (Key == "pctVert") PctVert = Value;
  else if (Key == "fFitShapeToText") FitToText = Value != 0;
  else if (Key == "fLayoutInCell") P.RelativeToCell = Value != 0;
  else if (Key == "fBehindDocument") P.PositionInText = Value ? rvpitBelowText : rvpitAboveText;
  else if (Key == "posrelh" && in(std::size(kPosRelH))) P.HorizontalAnchor = kPosRelH[Value];
  else if (Key == "posrelv" && in(std::size(kPosRelV))) P.VerticalAnchor = kPosRelV[Value];
  else if (Key == "posh") {
    // Zero means a plain offset, which Finish takes from the rectangle. Above zero an alignment
    // replaces it: 2 centres, 3 and 5 go right, the other values go left.
    P.HorizontalPositionKind = Value > 0 ? rvfpkAlignment : rvfpkAbsPosition;
    P.HorizontalAlignment = Value == 2 ? rvfphalCenter : Value == 3 || Value == 5 ? rvfphalRight : rvfphalLeft;
  } else if (Key == "posv") {
    P.VerticalPositionKind = Value > 0 ? rvfpkAlignment : rvfpkAbsPosition;
    P.VerticalAlignment = Value == 2 ? rvfpvalCenter : Value == 3 ? rvfpvalBottom : rvfpvalTop;
  } else if (Key == "pctHorizPos") {
    // Changing the kind also keeps Finish from overwriting this offset with the rectangle's left
    // edge.
    P.HorizontalPositionKind = rvfpkPercentPosition;
    P.HorizontalOffset = ClampedHundredfold(Value);
  } else if (Key == "pctVertPos") {
    P.VerticalPositionKind = rvfpkPercentPosition;
    P.VerticalOffset = ClampedHundredfold(Value);
  } else if (Key == "fFilled") Filled = Value != 0;
  else if (Key == "fillColor") {
    // Kept apart from the colour because black is 0 and could not be told from a colour that was
    // not given.
    HasFillColor = true;
    FillColor = static_cast<TColor>(Value & 0xFFFFFF);
  } else if (Key == "fLine") Line = Value != 0;
  else if (Key == "lineStyle" && in(std::size(kLineStyle))) LineStyle = Value;
  else if (Key == "lineColor") LineColor = static_cast<TColor>(Value & 0xFFFFFF);
  else if (Key == "lineWidth") LineWidth = std::max(Value, 0);
  else if (Key == "anchorText") B.VAlign = Value == 1 || Value == 4 ? rvbvaCenter : Value == 2 || Value == 5 ? rvbvaBottom : rvbvaTop;
}

// Turns the collected rectangle and properties into the box. It has to run after they are read and
// before the box is reported, as StartTextBox does. A size for which no rule applies keeps the
// value the box already has.
void TRVRTFReader::TShape::Finish()
{
  TRVRTFBoxProperties& B = Box.BoxProperties;
  TRVRTFBoxPosition& P = Box.BoxPosition;
  constexpr TRVBoxWidthType kWidthRel[] = {rvbwtRelMainTextArea, rvbwtRelPage,        rvbwtRelLeftMargin,
                                           rvbwtRelRightMargin,  rvbwtRelInnerMargin, rvbwtRelOuterMargin};
  constexpr TRVBoxHeightType kHeightRel[] = {rvbhtRelMainTextArea, rvbhtRelPage, rvbhtRelTopMargin,
                                             rvbhtRelBottomMargin};
  // Percentage offsets were already set by SetProperty, so the rectangle supplies an offset just
  // for the absolute kind.
  if (P.HorizontalPositionKind == rvfpkAbsPosition) P.HorizontalOffset = ClampedEMU(Left);
  if (P.VerticalPositionKind == rvfpkAbsPosition) P.VerticalOffset = ClampedEMU(Top);
  // A relative width wins over the rectangle, but needs both a known base and a percentage above
  // 0; otherwise the rectangle decides.
  if (SizeRelH >= 0 && SizeRelH < static_cast<int>(std::size(kWidthRel)) && PctHoriz > 0) {
    B.WidthType = kWidthRel[SizeRelH];
    B.Width = ClampedHundredfold(PctHoriz);
  } else if (Right > Left) {
    B.WidthType = rvbwtAbsolute;
    // Widened before subtracting: with Left at -2000000000 and Right at 2000000000 the difference
    // does not fit an int.
    B.Width = ClampedEMU(std::int64_t{Right} - Left);
  }
  // Fitting to the text outranks both a relative height and the rectangle's height.
  if (FitToText) {
    B.HeightType = rvbhtAuto;
  } else if (SizeRelV >= 0 && SizeRelV < static_cast<int>(std::size(kHeightRel)) && PctVert > 0) {
    B.HeightType = kHeightRel[SizeRelV];
    B.Height = ClampedHundredfold(PctVert);
  } else if (Bottom > Top) {
    B.HeightType = rvbhtAbsolute;
    B.Height = ClampedEMU(std::int64_t{Bottom} - Top);
  }
  B.Color = Filled && HasFillColor ? FillColor : clNone;
  // LineStyle indexes the table unchecked here because SetProperty stores just the values that lie
  // inside it.
  B.BorderType = Line && LineWidth > 0 ? kLineStyle[LineStyle] : rvrtfbbtNone;
  B.BorderColor = LineColor;
  B.BorderWidthEMU = LineWidth;
}

// Decides from the current destination and the new one how the group that follows is read.
// Combinations not listed are skipped as a whole, among them a second text of a shape whose text
// was already read.
TRVRTFErrorCode TRVRTFReader::ShapeDestination(int Target)
{
  TRVRTFReaderState& st = FRTFState;
  const TRTFrds rds = st.rds;
  if (rds == rdsShp && Target == dShpInst) {
    st.rds = rdsShpInst;
  } else if (rds == rdsShp && Target == dShpRslt) {
    // The result repeats the text of a box already read.
    st.rds = FShape->TextRead ? rdsSkip : rdsNorm;
  } else if (rds == rdsShpInst && Target == dSp) {
    // the property's name and value follow
  } else if (rds == rdsShpInst && (Target == dSn || Target == dSv)) {
    st.rds = Target == dSn ? rdsShpName : rdsShpValue;
    FShape->Text.clear();
  } else if (rds == rdsShpInst && Target == dShpTxt && !FShape->TextRead) {
    return StartTextBox();
  } else {
    st.rds = rdsSkip;  // pictures of properties, groups of shapes, drawing objects
  }
  return rtf_ec_OK;
}

// Reports the start of the box and then switches to its text. TextRead makes ShapeDestination skip
// the shape's \shprslt and further texts; Finish must precede OnTextBox, which receives the
// finished box.
TRVRTFErrorCode TRVRTFReader::StartTextBox()
{
  TRVRTFReaderState& st = FRTFState;
  FShape->TextRead = true;
  FShape->Finish();
  OnTextBox(rtf_tbe_Start, Position, FShape->Box);
  StartSubDocumentText();
  st.FInTextBox = true;
  return rtf_ec_OK;
}

// Takes the numbers that come as keywords of the shape. The edges stay as read until Finish
// converts them. Anchors are cast without a range check, so Value has to be the number of an
// enumerator.
void TRVRTFReader::ApplyShapeProp(int Prop, int Value)
{
  TShape& shape = *FShape;
  TRVRTFBoxPosition& position = shape.Box.BoxPosition;
  switch (Prop) {
    case pShpLeft: shape.Left = Value; break;
    case pShpTop: shape.Top = Value; break;
    case pShpRight: shape.Right = Value; break;
    case pShpBottom: shape.Bottom = Value; break;
    case pShpBx: position.HorizontalAnchor = static_cast<TRVHorizontalAnchor>(Value); break;
    case pShpBy: position.VerticalAnchor = static_cast<TRVVerticalAnchor>(Value); break;
    case pShpFBlwTxt: position.PositionInText = Value ? rvpitBelowText : rvpitAboveText; break;
    default: break;
  }
}

}  // namespace richtext
