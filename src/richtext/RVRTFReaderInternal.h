#pragma once
// What the files of the RTF reader (TRVRTFReader) share and its users never
// see: the shape being read and a few helpers. RVRTF.cpp and RVRTFShapes.cpp
// define what is declared here; the files above them only use it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Common/xBase64.h"
#include "richtext/RVFloatingBox.h"
#include "richtext/RVRTF.h"

namespace richtext {

// A shape being read: its rectangle in twips and the properties that make its
// box, turned into the reported box when its text starts.
struct TRVRTFReader::TShape {
  // Names and values longer than this are no property the box uses.
  static constexpr std::size_t kMaxText = 64;
  std::string Text, Name;
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  int SizeRelH = -1, PctHoriz = 0, SizeRelV = -1, PctVert = 0;
  bool FitToText = false, Filled = true, HasFillColor = false, Line = true, TextRead = false;
  TColor FillColor = clNone, LineColor = 0;  // black
  int LineStyle = 0, LineWidth = 9525;
  TRVRTFTextBox Box;

  void SetProperty(std::string_view Key, int Value);
  // The rectangle and the collected properties into Box.
  void Finish();
};

namespace rtfreader {

// The input is read in blocks of this many bytes.
inline constexpr std::size_t kInputBlock = 4096;

inline bool IsHexDigit(unsigned char c) { return qvx::HexDigitValue(c) >= 0; }

// The error of a handler call: an exception becomes Aborted.
template <class F>
TRVRTFErrorCode Guarded(F&& Call)
{
  try {
    Call();
    return rtf_ec_OK;
  } catch (...) {
    return rtf_ec_Aborted;
  }
}

// Characters below 33 trimmed at both ends (RVRTF.cpp).
StringView TrimmedView(StringView s);
// Twips as EMU, saturated to the 32-bit range (RVRTF.cpp).
int ClampedEMU(std::int64_t Twips);

// A shape property's value as a number, blanks before it allowed (RVRTFShapes.cpp).
bool ShapeNumber(std::string_view Text, int& Value);

}  // namespace rtfreader

}  // namespace richtext
