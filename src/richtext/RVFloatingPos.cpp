// The box position: conversion from a reader's data, units, and the named
// extra properties that carry it through RVF.
#include "richtext/RVFloatingPos.h"

#include <array>

#include "Common/xUnicode.h"
#include "richtext/RVItem.h"
#include "richtext/RVLabelItem.h"

namespace richtext {

namespace {

// An id minus this value indexes both kNames and kMaxValues, so the two arrays must keep the order
// of the ids.
constexpr int kFirstPosProperty = 500;
// With "box" in front these are the names stored in RVF. None of them equals a suffix of the box's
// own properties, so the two sets can share the prefix.
constexpr std::array<const char*, 10> kNames = {"hanchor", "hposkind", "hoffs", "halign", "vanchor",
                                                "vposkind", "voffs", "valign", "reltocell", "posintext"};
// The largest value of each property (offsets take any value).
constexpr std::array<int, 10> kMaxValues = {rvhanOuterMargin, rvfpkPercentPosition, 0, rvfphalRight,
                                            rvvanBottomMargin, rvfpkPercentPosition, 0, rvfpvalBottom,
                                            1, rvpitBelowText};
// The order the lines are written in.
constexpr std::array<int, 10> kSaveOrder = {500, 501, 503, 502, 504, 505, 507, 506, 509, 508};

// Offsets skip the range check, which is why their entries in kMaxValues are only placeholders.
bool IsOffset(int Prop) { return Prop == 502 || Prop == 506; }

}  // namespace

void TRVBoxPosition::AssignFromRTF(const TRVRTFBoxPosition& Source, const TRVStyle& Style)
{
  // An aligned coordinate has no offset and gets 0, an absolute one goes from EMU to the style's
  // units, and a percentage stays in thousandths of a percent.
  const auto offset = [&](TRVFloatPositionKind Kind, int Value) {
    if (Kind == rvfpkAlignment) return 0;
    return Kind == rvfpkAbsPosition ? Style.GetAsDifferentUnitsEx(Value, rvstuEMU, Style.Units()) : Value;
  };
  // Copies all ten shared fields at once, including the raw offsets, so the converted offsets must
  // be assigned after it.
  static_cast<TRVBoxPositionFields&>(*this) = Source;
  HorizontalOffset = offset(Source.HorizontalPositionKind, Source.HorizontalOffset);
  VerticalOffset = offset(Source.VerticalPositionKind, Source.VerticalOffset);
}

// Each axis is judged by its own kind, so a box can have its horizontal offset converted while a
// vertical percentage stays as it is.
void TRVBoxPosition::ConvertToDifferentUnits(const TRVStyle& Style, TRVStyleUnits OldUnits, TRVStyleUnits NewUnits)
{
  if (HorizontalPositionKind == rvfpkAbsPosition)
    HorizontalOffset = Style.GetAsDifferentUnitsEx(HorizontalOffset, OldUnits, NewUnits);
  if (VerticalPositionKind == rvfpkAbsPosition)
    VerticalOffset = Style.GetAsDifferentUnitsEx(VerticalOffset, OldUnits, NewUnits);
}

// Enumerations and the flag are returned as plain integers, the form in which they are saved. An
// unknown id leaves Value untouched.
bool TRVBoxPosition::GetExtraIntPropertyEx(int Prop, int& Value) const
{
  switch (Prop) {
    case 500: Value = HorizontalAnchor; return true;
    case 501: Value = HorizontalPositionKind; return true;
    case 502: Value = HorizontalOffset; return true;
    case 503: Value = HorizontalAlignment; return true;
    case 504: Value = VerticalAnchor; return true;
    case 505: Value = VerticalPositionKind; return true;
    case 506: Value = VerticalOffset; return true;
    case 507: Value = VerticalAlignment; return true;
    case 508: Value = RelativeToCell; return true;
    case 509: Value = PositionInText; return true;
    default: return false;
  }
}

bool TRVBoxPosition::SetExtraIntPropertyEx(int Prop, int Value)
{
  // This has to come first, because the next test uses the id as an array index.
  if (Prop < kFirstPosProperty || Prop >= kFirstPosProperty + static_cast<int>(kNames.size())) return false;
  // Negative numbers and those above the last enumerator are refused before any cast: property 503
  // accepts 0 to 2, so 3 returns false and changes nothing.
  if (!IsOffset(Prop) && (Value < 0 || Value > kMaxValues[static_cast<std::size_t>(Prop - kFirstPosProperty)]))
    return false;
  switch (Prop) {
    case 500: HorizontalAnchor = static_cast<TRVHorizontalAnchor>(Value); break;
    case 501: HorizontalPositionKind = static_cast<TRVFloatPositionKind>(Value); break;
    case 502: HorizontalOffset = Value; break;
    case 503: HorizontalAlignment = static_cast<TRVFloatHorizontalAlignment>(Value); break;
    case 504: VerticalAnchor = static_cast<TRVVerticalAnchor>(Value); break;
    case 505: VerticalPositionKind = static_cast<TRVFloatPositionKind>(Value); break;
    case 506: VerticalOffset = Value; break;
    case 507: VerticalAlignment = static_cast<TRVFloatVerticalAlignment>(Value); break;
    case 508: RelativeToCell = Value != 0; break;
    // Only 509 can get here, as the range test above has turned away all ids outside 500 to 509.
    default: PositionInText = static_cast<TRVFloatPositionInText>(Value); break;
  }
  return true;
}

bool TRVBoxPosition::SetExtraCustomProperty(const std::string& PropName, const String& Value)
{
  for (std::size_t i = 0; i < kNames.size(); ++i)
    if (PropName == std::string("box") + kNames[i]) {
      // The result of the setter is not passed on: a known name returns true even when its value
      // is refused, and the field then keeps its earlier value.
      SetExtraIntPropertyEx(kFirstPosProperty + static_cast<int>(i), RVFPropertyInt(Value));
      return true;
    }
  return false;
}

// Calls Fn(name, value) for each property that differs from its initial value, in saving order.
template <class F>
void ForEachChanged(const TRVBoxPosition& Position, F Fn)
{
  // A freshly constructed position is the baseline, so the initializers in TRVBoxPositionFields
  // decide what is left out of the saved lines.
  const TRVBoxPosition initial;
  for (const int prop : kSaveOrder) {
    int value = 0, initialValue = 0;
    Position.GetExtraIntPropertyEx(prop, value);
    initial.GetExtraIntPropertyEx(prop, initialValue);
    if (value != initialValue) Fn(std::string("box") + kNames[static_cast<std::size_t>(prop - kFirstPosProperty)], value);
  }
}

// Counting and saving run through the same ForEachChanged, so the count always equals the number
// of lines written.
int TRVBoxPosition::GetChangedPropertyCount() const
{
  int count = 0;
  ForEachChanged(*this, [&](const std::string&, int) { ++count; });
  return count;
}

void TRVBoxPosition::SaveRVFExtraProperties(std::string& Stream) const
{
  ForEachChanged(*this, [&](const std::string& Name, int Value) { WriteRVFIntLine(Stream, Name, Value); });
}

}  // namespace richtext
