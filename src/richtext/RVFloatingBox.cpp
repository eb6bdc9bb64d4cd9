// The floating box's properties: defaults, the conversion from a reader's box
// data and the named extra properties that carry them through RVF.
#include "richtext/RVFloatingBox.h"

#include <array>
#include <charconv>
#include <cmath>

#include "Common/xUnicode.h"
#include "richtext/RVItem.h"

namespace richtext {

namespace {

// An id minus kFirstBoxProperty is its index in kSuffixes, so 600 is "width" and 621 is
// "contentvalign". The two id bounds also size that array, and a new property has to extend all of
// them together.
constexpr int kFirstBoxProperty = 600;
constexpr int kLastBoxProperty = 624;
// Ids 623 and 624 lie past this limit: they can be read by name but are neither counted nor
// written.
constexpr int kLastSavedProperty = 622;

// The order must follow the ids, since both the reader and the writer index by it. The strings are
// the names stored in documents, so changing one makes existing lines unknown.
const std::array<const char*, kLastBoxProperty - kFirstBoxProperty + 1> kSuffixes = {
  "width", "height", "widthtype", "heighttype", "bordercolor", "borderwidth", "borderiwidth", "borderstyle",
  "vb_left", "vb_top", "vb_right", "vb_bottom", "bo_left", "bo_top", "bo_right", "bo_bottom", "color",
  "padding_left", "padding_top", "padding_right", "padding_bottom", "contentvalign", "opacity",
  "bordercoloropacity", "coloropacity",
};

// The order the lines are written in.
constexpr std::array<int, 23> kSaveOrder = {600, 601, 621, 602, 603, 604, 605, 606, 607, 608, 609, 610,
                                            611, 612, 613, 614, 615, 616, 622, 617, 618, 619, 620};

// The arguments go left, top, right, bottom, in the order of the ids 612 to 615 and 617 to 620.
void SetPadding(TRVRect& Rect, TRVStyleLength Left, TRVStyleLength Top, TRVStyleLength Right, TRVStyleLength Bottom)
{
  Rect.Left = Left;
  Rect.Top = Top;
  Rect.Right = Right;
  Rect.Bottom = Bottom;
}

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int RoundHalfEven(double Value) { return static_cast<int>(std::nearbyint(Value)); }

// Line width and internal width of a box border of total width W (style units).
void RTFBorderToBoxBorder(TRVRTFBoxBorderType Type, int W, int StandardPixel, TRVBorder& Border)
{
  // The "none" and single borders keep this one-pixel value; the cases with several lines replace
  // it below.
  Border.InternalWidth = StandardPixel;
  switch (Type) {
    case rvrtfbbtNone:
      Border.Style = rvbNone;
      Border.Width = 0;
      return;
    case rvrtfbbtSingle:
      Border.Style = rvbSingle;
      Border.Width = W;
      return;
    case rvrtfbbtDouble:
      Border.Style = rvbDouble;
      // A zero total must stay zero here, because the minimum of 1 in the other branch would make
      // a borderless box grow visible lines.
      if (W == 0) Border.Width = Border.InternalWidth = 0;
      else {
        // Two lines and one gap share the total. W = 8 gives lines of 3 and a gap of 8 - 6 = 2.
        // The minimums win for tiny totals: W = 1 gives 1 and 1, which together exceed W.
        Border.Width = std::max(1, RoundHalfEven(W / 3.0));
        Border.InternalWidth = std::max(1, W - 2 * Border.Width);
      }
      return;
    case rvrtfbbtTriple:
      Border.Style = rvbTriple;
      if (W == 0) Border.Width = Border.InternalWidth = 0;
      else {
        // Three lines and two gaps share the total. W = 12 gives lines of 2 (2.4 rounded) and gaps
        // of (12 - 6) / 2 = 3.
        Border.Width = std::max(1, RoundHalfEven(W / 5.0));
        Border.InternalWidth = std::max(1, RoundHalfEven((W - 3 * Border.Width) / 2.0));
      }
      return;
    case rvrtfbbtThickInside:
    case rvrtfbbtThickOutside:
      Border.Style = Type == rvrtfbbtThickInside ? rvbThickInside : rvbThickOutside;
      if (W == 0) Border.Width = Border.InternalWidth = 0;
      else {
        // The lines take three widths of the total and the gap gets the rest: W = 10 gives a width
        // of 2 (2.5 to even) and a gap of 10 - 6 = 4.
        Border.Width = std::max(1, RoundHalfEven(W / 4.0));
        Border.InternalWidth = std::max(1, W - 3 * Border.Width);
      }
      return;
  }
}

}  // namespace

// These values are also the baseline that decides what is saved. Changing one changes the meaning
// of documents already written, since a property equal to its default leaves no line behind.
TRVBoxProperties::TRVBoxProperties()
{
  Border.Style = rvbSingle;
  Background.Color = clWindow;
  SetPadding(Border.BorderOffsets, 10, 5, 10, 5);
  SetPadding(Background.BorderOffsets, 10, 5, 10, 5);
}

// Lengths go from EMU to the style's units. The visible sides of the border are not part of the
// source and keep their present state.
void TRVBoxProperties::AssignFromRTF(const TRVRTFBoxProperties& Source, const TRVStyle& Style)
{
  const auto fromEMU = [&](int Value) { return Style.GetAsDifferentUnitsEx(Value, rvstuEMU, Style.Units()); };
  RTFBorderToBoxBorder(Source.BorderType, fromEMU(Source.BorderWidthEMU), Style.StandardPixelsToUnits(1), Border);
  Border.Color = Source.BorderColor;
  SetPadding(Border.BorderOffsets, fromEMU(Source.PaddingLeftEMU), fromEMU(Source.PaddingTopEMU),
             fromEMU(Source.PaddingRightEMU), fromEMU(Source.PaddingBottomEMU));
  Background.Color = Source.Color;
  Background.Opacity = Source.Opacity;
  // The source has one set of paddings, so border and background share it; this must come after
  // the border's offsets are set.
  Background.BorderOffsets = Border.BorderOffsets;
  WidthType = Source.WidthType;
  // A relative width is not a length, so it is copied without conversion.
  Width = WidthType == rvbwtAbsolute ? fromEMU(Source.Width) : Source.Width;
  HeightType = Source.HeightType;
  // An automatic height is stored as 0 whatever number the source carries; a relative one is
  // copied unchanged.
  if (HeightType == rvbhtAbsolute) Height = fromEMU(Source.Height);
  else Height = HeightType == rvbhtAuto ? 0 : Source.Height;
  VAlign = Source.VAlign;
}

// An unknown id returns false and leaves Value untouched. Enumerations are reported as their
// ordinals, which end up in RVF, so reordering the enumerators would change how saved documents
// are read.
bool TRVBoxProperties::GetExtraIntPropertyEx(int Prop, int& Value) const
{
  switch (Prop) {
    case 600: Value = Width; return true;
    case 601: Value = Height; return true;
    case 602: Value = WidthType; return true;
    case 603: Value = HeightType; return true;
    case 604: Value = static_cast<int>(Border.Color); return true;
    case 605: Value = Border.Width; return true;
    case 606: Value = Border.InternalWidth; return true;
    case 607: Value = Border.Style; return true;
    case 608: Value = Border.VisibleBorders.Left; return true;
    case 609: Value = Border.VisibleBorders.Top; return true;
    case 610: Value = Border.VisibleBorders.Right; return true;
    case 611: Value = Border.VisibleBorders.Bottom; return true;
    case 612: Value = Border.BorderOffsets.Left; return true;
    case 613: Value = Border.BorderOffsets.Top; return true;
    case 614: Value = Border.BorderOffsets.Right; return true;
    case 615: Value = Border.BorderOffsets.Bottom; return true;
    case 616: Value = static_cast<int>(Background.Color); return true;
    case 617: Value = Background.BorderOffsets.Left; return true;
    case 618: Value = Background.BorderOffsets.Top; return true;
    case 619: Value = Background.BorderOffsets.Right; return true;
    case 620: Value = Background.BorderOffsets.Bottom; return true;
    case 621: Value = VAlign; return true;
    case 622: Value = Background.Opacity; return true;
    case 623: case 624: Value = 255; return true;
    default: return false;
  }
}

// Enumerated values are checked before the cast, and a refused one leaves the box as it was.
// Sizes, widths, offsets, colours and opacity are stored without a range check.
bool TRVBoxProperties::SetExtraIntPropertyEx(int Prop, int Value)
{
  switch (Prop) {
    case 600: Width = Value; return true;
    case 601: Height = Value; return true;
    case 602:
      if (Value < rvbwtAbsolute || Value > rvbwtRelOuterMargin) return false;
      WidthType = static_cast<TRVBoxWidthType>(Value);
      return true;
    case 603:
      if (Value < rvbhtAbsolute || Value > rvbhtAuto) return false;
      HeightType = static_cast<TRVBoxHeightType>(Value);
      return true;
    case 604: Border.Color = static_cast<TColor>(Value); return true;
    case 605: Border.Width = Value; return true;
    case 606: Border.InternalWidth = Value; return true;
    case 607:
      if (Value < rvbNone || Value > rvbThickOutside) return false;
      Border.Style = static_cast<TRVBorderStyle>(Value);
      return true;
    // Any nonzero number shows the side, and reading it back gives 1.
    case 608: Border.VisibleBorders.Left = Value != 0; return true;
    case 609: Border.VisibleBorders.Top = Value != 0; return true;
    case 610: Border.VisibleBorders.Right = Value != 0; return true;
    case 611: Border.VisibleBorders.Bottom = Value != 0; return true;
    case 612: Border.BorderOffsets.Left = Value; return true;
    case 613: Border.BorderOffsets.Top = Value; return true;
    case 614: Border.BorderOffsets.Right = Value; return true;
    case 615: Border.BorderOffsets.Bottom = Value; return true;
    case 616: Background.Color = static_cast<TColor>(Value); return true;
    case 617: Background.BorderOffsets.Left = Value; return true;
    case 618: Background.BorderOffsets.Top = Value; return true;
    case 619: Background.BorderOffsets.Right = Value; return true;
    case 620: Background.BorderOffsets.Bottom = Value; return true;
    case 621:
      if (Value < rvbvaTop || Value > rvbvaBottom) return false;
      VAlign = static_cast<TRVBoxVAlign>(Value);
      return true;
    case 622: Background.Opacity = Value; return true;
    // Accepted and dropped, so that a line naming one of these ids does not count as unknown.
    case 623: case 624: return true;
    default: return false;
  }
}

bool TRVBoxProperties::SetExtraCustomProperty(const std::string& PropName, const String& Value)
{
  for (std::size_t i = 0; i < kSuffixes.size(); ++i) {
    if (PropName != std::string("box") + kSuffixes[i]) continue;
    const std::string text = qvx::StringToUtf8(Value);
    int number = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The whole text has to be a number. "12px" stops early at "p", " 12" and "+12" fail at the
    // first character, and a number too big for int sets ec; all of them raise the error.
    if (ec != std::errc() || end != text.data() + text.size())
      throw qvx::EConvertError(u"'" + Value + u"' is not a valid integer value");
    // False can therefore also mean a known name with a value out of range, such as "boxwidthtype"
    // with 7.
    return SetExtraIntPropertyEx(kFirstBoxProperty + static_cast<int>(i), number);
  }
  return false;
}

namespace {

bool DiffersFromDefault(const TRVBoxProperties& Box, int Prop)
{
  // Built once, on the first call, and compared against from then on.
  static const TRVBoxProperties defaults;
  int value = 0, def = 0;
  Box.GetExtraIntPropertyEx(Prop, value);
  defaults.GetExtraIntPropertyEx(Prop, def);
  return value != def;
}

}  // namespace

// The count has to equal the number of lines SaveRVFExtraProperties writes. It does because
// kSaveOrder holds each id from 600 to 622 exactly once and both methods use the same test.
int TRVBoxProperties::GetChangedPropertyCount() const
{
  int count = 0;
  for (int prop = kFirstBoxProperty; prop <= kLastSavedProperty; ++prop) count += DiffersFromDefault(*this, prop);
  return count;
}

void TRVBoxProperties::SaveRVFExtraProperties(std::string& Stream) const
{
  for (int prop : kSaveOrder) {
    if (!DiffersFromDefault(*this, prop)) continue;
    int value = 0;
    GetExtraIntPropertyEx(prop, value);
    WriteRVFIntLine(Stream, std::string("box") + kSuffixes[static_cast<std::size_t>(prop - kFirstBoxProperty)], value);
  }
}

void TRVBoxProperties::ConvertToDifferentUnits(const TRVStyle& Style, TRVStyleUnits OldUnits, TRVStyleUnits NewUnits)
{
  // Only absolute sizes are lengths; relative ones mean the same in all units.
  if (WidthType == rvbwtAbsolute) Width = Style.GetAsDifferentUnitsEx(Width, OldUnits, NewUnits);
  if (HeightType == rvbhtAbsolute) Height = Style.GetAsDifferentUnitsEx(Height, OldUnits, NewUnits);
  Border.ConvertToDifferentUnits(Style, OldUnits, NewUnits);
  // The background has no other lengths to convert. Its offsets are separate from the border's and
  // need their own call.
  Background.BorderOffsets.ConvertToDifferentUnits(Style, OldUnits, NewUnits);
}

}  // namespace richtext
