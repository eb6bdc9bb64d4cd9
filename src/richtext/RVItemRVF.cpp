// The RVF records of the item kinds: the shared header line, the header tails
// of text, breaks, tabs and rectangular items, and the records of pictures and
// controls.
#include <charconv>

#include "richtext/CRVData.h"
#include "richtext/RVItem.h"
#include "richtext/RVPictureItem.h"
#include "richtext/RVRVF.h"
#include "richtext/RVStyle.h"
#include "richtext/RVTextSave.h"

namespace richtext {

namespace {

// Builds the option number for the header. The Unicode and group-with-next bits are masked out;
// when the item is forced to continue the previous one, the flags that would start a new line or
// page are dropped too, as they would contradict it.
TRVItemOptions RVFOptionByte(const TCustomRVItemInfo& Item, bool ForceSameAsPrev)
{
  auto options = static_cast<TRVItemOptions>(Item.ItemOptions & ~(rvioUnicode | rvioGroupWithNext));
  if (ForceSameAsPrev)
    options = static_cast<TRVItemOptions>((options | rvioSameAsPrev) &
                                          ~(rvioPageBreakBefore | rvioBR | rvioClearLeft | rvioClearRight));
  return options;
}

// Numbers of a tail: each consumed with one following space.
bool ReadTailInts(std::string_view Tail, int* Values, int Count)
{
  // Stops at the first token that is not a number, leaving the earlier values already stored, so
  // callers must not use the array after a failure. Text after the last wanted number is ignored.
  for (int i = 0; i < Count; ++i)
    if (!ReadIntToken(Tail, Values[i])) return false;
  return true;
}

}  // namespace

// Writes style number, line count, paragraph reference, options, data mode, tag and the kind's own
// tail, parted by spaces. LineCount has to match the lines the caller writes next, because readers
// find the data line by that count. The paragraph reference -1 goes together with the forced
// same-as-previous flag.
void WriteRVFItemHeader(std::string& Out, const TCustomRVItemInfo& Item, TCustomRVData& RVData, int LineCount,
                        int DataMode, bool ForceSameAsPrev)
{
  const std::string paraRef = ForceSameAsPrev ? std::string("-1") : RVFStyleReference(RVData, false, Item.ParaNo);
  Out += std::to_string(Item.StyleNo) + " " + std::to_string(LineCount) + " " + paraRef + " " +
         std::to_string(RVFOptionByte(Item, ForceSameAsPrev)) + " " + std::to_string(DataMode) + " " +
         QuotedNameOrZero(Item.Tag) + " " + Item.GetRVFHeaderTail(RVData) + "\r\n";
}

// Kinds with nothing to add leave the tail empty; the header then ends in a space before the line
// break.
std::string TCustomRVItemInfo::GetRVFHeaderTail(TCustomRVData&) const { return {}; }

// Accepts whatever tail it is given, so a kind without its own reader does not fail on one.
bool TCustomRVItemInfo::ReadRVFHeaderTail(std::string_view, TCustomRVData&) { return true; }

// The plain record is a header followed by property lines. GetRVFExtraPropertyCount must return
// exactly the number of lines SaveRVFExtraProperties writes, so an override of one needs a
// matching override of the other.
void TCustomRVItemInfo::SaveRVF(std::string& Out, TCustomRVData& RVData, bool ForceSameAsPrev) const
{
  WriteRVFItemHeader(Out, *this, RVData, GetRVFExtraPropertyCount(), 0, ForceSameAsPrev);
  SaveRVFExtraProperties(Out);
}

// Treats each line as a property; kinds that also store a name or a body override this.
bool TCustomRVItemInfo::ReadRVFDataLine(std::string_view Line, TCustomRVData& RVData, int, int, int)
{
  return ReadRVFLine(Line, &RVData);
}

// ---------------------------------------------------------------- text

bool TRVTextItemInfo::ReadRVFHeaderTail(std::string_view Tail, TCustomRVData&)
{
  std::string quoted;
  // A leading '+' marks a quoted string of additional properties in front of the hint. Both parts
  // are optional, and without a hint the Hint field keeps its value.
  if (!Tail.empty() && Tail.front() == '+') {
    Tail.remove_prefix(1);
    if (!ReadQuotedToken(Tail, quoted)) return false;
    if (!ReadAdditionalPropertiesFromString(RVFTextLineToString(quoted))) return false;
  }
  if (Tail.empty()) return true;
  if (!ReadQuotedToken(Tail, quoted)) return false;
  Hint = RVFTextLineToString(quoted);
  return true;
}

// ---------------------------------------------------------------- breaks and tabs

std::string TRVBreakItemInfo::GetRVFHeaderTail(TCustomRVData&) const
{
  // The order, colour then style then width, is the one ReadRVFHeaderTail relies on.
  return std::to_string(static_cast<int>(Color)) + " " + std::to_string(Style) + " " + std::to_string(LineWidth);
}

bool TRVBreakItemInfo::ReadRVFHeaderTail(std::string_view Tail, TCustomRVData& RVData)
{
  // A record without a tail gets a plain line one pixel wide in the style's units, or a bare 1
  // when there is no style to convert with.
  if (Tail.empty()) {
    Color = clNone;
    Style = rvbsLine;
    const TRVStyle* style = RVData.GetRVStyle();
    LineWidth = style ? style->StandardPixelsToUnits(1) : 1;
    return true;
  }
  int values[3];
  // The numbers go to a local array and the style is checked before the cast, so a bad tail is
  // refused with the item unchanged. The test takes rvbsLine and rvbsDashed as the ends of the
  // range: a new style must lie between them or the limit must move.
  if (!ReadTailInts(Tail, values, 3) || values[1] < rvbsLine || values[1] > rvbsDashed) return false;
  Color = static_cast<TColor>(values[0]);
  Style = static_cast<TRVBreakStyle>(values[1]);
  LineWidth = values[2];
  return true;
}

// ForceSameAsPrev is ignored: the break is written with its own paragraph reference even when the
// caller asks for a continuation.
void TRVBreakItemInfo::SaveRVF(std::string& Out, TCustomRVData& RVData, bool) const
{
  WriteRVFItemHeader(Out, *this, RVData, GetRVFExtraPropertyCount(), 0, false);
  SaveRVFExtraProperties(Out);
}

void TRVBreakItemInfo::ConvertToDifferentUnits(const TRVStyle& Style, int OldUnits, int NewUnits, bool)
{
  LineWidth = Style.GetAsDifferentUnitsEx(LineWidth, static_cast<TRVStyleUnits>(OldUnits),
                                          static_cast<TRVStyleUnits>(NewUnits));
}

// The tail refers to the associated text style in the form ReadRVFStyleReference takes apart.
std::string TRVTabItemInfo::GetRVFHeaderTail(TCustomRVData& RVData) const
{
  return RVFStyleReference(RVData, true, GetAssociatedTextStyleNo());
}

bool TRVTabItemInfo::ReadRVFHeaderTail(std::string_view Tail, TCustomRVData& RVData)
{
  if (Tail.empty()) return true;
  int styleNo = 0;
  bool byName = false;
  // How the style was named makes no difference here, so byName is only a place for the result. On
  // failure the association is not touched.
  if (!ReadRVFStyleReference(Tail, RVData, true, styleNo, byName)) return false;
  SetAssociatedTextStyleNo(styleNo);
  return true;
}

// Writes a header with a line count of 0 and no property lines, so the two agree.
void TRVTabItemInfo::SaveRVF(std::string& Out, TCustomRVData& RVData, bool) const
{
  WriteRVFItemHeader(Out, *this, RVData, 0, 0, false);
}

// ---------------------------------------------------------------- rectangular items

std::string TRVRectItemInfo::GetRVFHeaderTail(TCustomRVData&) const { return std::to_string(VAlign); }

// An empty tail means baseline. A number goes through SetExtraIntProperty, whose answer decides
// whether the record is accepted.
bool TRVRectItemInfo::ReadRVFHeaderTail(std::string_view Tail, TCustomRVData&)
{
  if (Tail.empty()) {
    VAlign = rvvaBaseline;
    return true;
  }
  int value = 0;
  if (!ReadIntToken(Tail, value)) return false;
  return SetExtraIntProperty(rvepVAlign, value);
}

namespace {

// The lines of rectangular items that differ from their defaults, in order.
template <class Visit>
void ForEachRectLine(const TRVRectItemInfo& Item, Visit&& Emit)
{
  // Counting and writing both run through this one list, so the line count in the header cannot
  // drift from the lines written. A value equal to the one tested is left out, so it survives a
  // save only if new items start with it: 1 for Spacing, 0 for BorderColor, clNone for the
  // background.
  if (Item.DeleteProtect) Emit(rvepDeleteProtect, 1);
  if (Item.Hidden) Emit(rvepHidden, 1);
  if (Item.VShift != 0) Emit(rvepVShift, Item.VShift);
  if (Item.VShiftAbs) Emit(rvepVShiftAbs, 1);
  if (Item.Spacing != 1) Emit(rvepSpacing, Item.Spacing);
  if (Item.BorderWidth != 0) Emit(rvepBorderWidth, Item.BorderWidth);
  if (Item.BorderColor != 0) Emit(rvepBorderColor, static_cast<int>(Item.BorderColor));
  if (Item.BackgroundColor != clNone) Emit(rvepColor, static_cast<int>(Item.BackgroundColor));
  if (Item.OuterHSpacing != 0) Emit(rvepOuterHSpacing, Item.OuterHSpacing);
  if (Item.OuterVSpacing != 0) Emit(rvepOuterVSpacing, Item.OuterVSpacing);
}

}  // namespace

// Converts the item's lengths in place, so calling it twice for one change of units would scale
// them twice.
void TRVRectItemInfo::ConvertToDifferentUnits(const TRVStyle& Style, int OldUnits, int NewUnits, bool)
{
  const auto convert = [&](TRVStyleLength& Value) {
    Value = Style.GetAsDifferentUnitsEx(Value, static_cast<TRVStyleUnits>(OldUnits), static_cast<TRVStyleUnits>(NewUnits));
  };
  convert(Spacing);
  convert(BorderWidth);
  convert(OuterHSpacing);
  convert(OuterVSpacing);
  // The shift is a length only when VShiftAbs is set; otherwise its number does not depend on
  // units and must stay.
  if (VShiftAbs) convert(VShift);
}

int TRVRectItemInfo::GetRVFExtraPropertyCount() const
{
  // The inherited lines count too, as SaveRVFExtraProperties writes them ahead of these.
  int count = TCustomRVItemInfo::GetRVFExtraPropertyCount();
  ForEachRectLine(*this, [&](TRVExtraItemProperty, int) { ++count; });
  return count;
}

void TRVRectItemInfo::SaveRVFExtraProperties(std::string& Stream) const
{
  TCustomRVItemInfo::SaveRVFExtraProperties(Stream);
  ForEachRectLine(*this, [&](TRVExtraItemProperty Prop, int Value) { WriteRVFExtraIntProperty(Stream, Prop, Value); });
}

// ---------------------------------------------------------------- pictures

namespace {

// Integer properties go to the callback, while the two strings come back as pointers into the
// item, null when empty. The pointers hold only as long as the item lives and its strings are
// unchanged.
template <class Visit>
void ForEachPictureLine(const TRVGraphicItemInfo& Item, Visit&& EmitInt, const String*& Alt, const String*& File)
{
  // Resizable and SmoothScaling are written when off, with the value 0, unlike the other flags,
  // which are written when on.
  if (!Item.Resizable) EmitInt(rvepResizable, 0);
  if (Item.ImageWidth != 0) EmitInt(rvepImageWidth, Item.ImageWidth);
  if (Item.ImageHeight != 0) EmitInt(rvepImageHeight, Item.ImageHeight);
  if (Item.MinHeightOnPage != 0) EmitInt(rvepMinHeightOnPage, Item.MinHeightOnPage);
  if (Item.NoHTMLImageSize) EmitInt(rvepNoHTMLImageSize, 1);
  if (Item.Holder().Shared()) EmitInt(rvepShared, 1);
  File = Item.ImageFileName.empty() ? nullptr : &Item.ImageFileName;
  Alt = Item.Alt.empty() ? nullptr : &Item.Alt;
  if (!Item.SmoothScaling) EmitInt(rvepSmoothScaling, 0);
}

// The picture's kind as the record names its class.
std::string GraphicClassName(const TRVGraphic& Graphic)
{
  // A type without an extension still needs a name, because an empty line would stand where the
  // reader expects the class.
  const std::string ext = GetGraphicExtByType(Graphic.Type);
  return ext.empty() ? std::string("other") : ext;
}

}  // namespace

int TRVGraphicItemInfo::GetRVFExtraPropertyCount() const
{
  int count = TRVRectItemInfo::GetRVFExtraPropertyCount();
  const String *alt = nullptr, *file = nullptr;
  ForEachPictureLine(*this, [&](TRVExtraItemProperty, int) { ++count; }, alt, file);
  // Each string that is present adds one line; the comparisons count as 0 or 1.
  return count + (alt != nullptr) + (file != nullptr);
}

void TRVGraphicItemInfo::SaveRVFExtraProperties(std::string& Stream) const
{
  TRVRectItemInfo::SaveRVFExtraProperties(Stream);
  // The string keys come before the last integer key ("smoothscaling").
  std::string smooth;
  const String *alt = nullptr, *file = nullptr;
  // Smooth scaling is diverted to a side buffer and appended after the strings, giving the order
  // integers, file name, alternative text, smooth scaling.
  ForEachPictureLine(*this, [&](TRVExtraItemProperty Prop, int Value) {
    WriteRVFExtraIntProperty(Prop == rvepSmoothScaling ? smooth : Stream, Prop, Value);
  }, alt, file);
  if (file) WriteRVFExtraStrProperty(Stream, rvespImageFileName, *file);
  if (alt) WriteRVFExtraStrProperty(Stream, rvespAlt, *alt);
  Stream += smooth;
}

// The record holds the item text, then with a body the class name, the properties and the picture
// data. Mode 2 means binary data, 0 hexadecimal and 1 no body.
void TRVGraphicItemInfo::SaveRVF(std::string& Out, TCustomRVData& RVData, bool ForceSameAsPrev) const
{
  const TRVFOptions options = GetRVFOptions(RVData);
  const bool body = options & rvfoSavePicturesBody;
  const bool binary = options & rvfoSaveBinary;
  const int extra = GetRVFExtraPropertyCount();
  // The item text adds one line, and a body adds the class name and the data. With two properties
  // that makes 5 lines with a body and 3 without.
  WriteRVFItemHeader(Out, *this, RVData, extra + (body ? 3 : 1), body ? (binary ? 2 : 0) : 1, ForceSameAsPrev);
  Out += RVFTextLine(ItemText) + "\r\n";
  if (!body) {
    SaveRVFExtraProperties(Out);
    return;
  }
  // A holder without a picture writes the invalid-picture image in its place.
  std::unique_ptr<TRVGraphic> invalid;
  const TRVGraphic* picture = Image();
  // A picture with no bytes is treated like a missing one. The substitute is owned by the local
  // pointer and the item itself is not changed.
  if (!picture || picture->Bytes.empty()) {
    invalid = CreateInvalidPicture();
    picture = invalid.get();
  }
  Out += GraphicClassName(*picture) + "\r\n";
  SaveRVFExtraProperties(Out);
  if (binary) WriteGraphicWithSize(Out, picture);
  else Out += GraphicToHex(picture) + "\r\n";
}

bool TRVGraphicItemInfo::ReadRVFDataLine(std::string_view Line, TCustomRVData& RVData, int LineNo, int LineCount,
                                         int DataMode)
{
  if (LineNo == 0) {
    ItemText = RVFTextLineToString(Line);
    return true;
  }
  const bool body = DataMode != 1;
  // Without a body the last line is a property like the others, so the position alone does not
  // make it data.
  if (!body || LineNo != LineCount - 1) {
    // The class name: the data says what the picture is.
    return (body && LineNo == 1) || ReadRVFLine(Line, &RVData);
  }
  std::unique_ptr<TRVGraphic> picture;
  // Binary data is loaded as it comes; otherwise the line is hexadecimal and must be decoded
  // first. Bad digits and an unknown format both leave the pointer null.
  if (DataMode == 2) picture = LoadGraphicFromData(Line);
  else {
    std::string bytes;
    if (HexToBytes(Line, bytes)) picture = LoadGraphicFromData(bytes);
  }
  if (picture) {
    SetImage(std::move(picture));
    return true;
  }
  // The item still gets a picture to show. Both warnings are recorded either way, but reading goes
  // on only if the options allow unknown picture formats.
  SetImage(CreateInvalidPicture());
  AddRVFWarning(RVData, rvfwInvalidPicture);
  AddRVFWarning(RVData, rvfwUnknownPicFmt);
  return GetRVFOptions(RVData) & rvfoIgnoreUnknownPicFmt;
}

// ---------------------------------------------------------------- controls

void TRVControlItemInfo::SaveRVF(std::string& Out, TCustomRVData& RVData, bool ForceSameAsPrev) const
{
  // The extra line is the item text. Mode 1 says that no class name or body follows.
  WriteRVFItemHeader(Out, *this, RVData, GetRVFExtraPropertyCount() + 1, 1, ForceSameAsPrev);
  Out += RVFTextLine(ItemText) + "\r\n";
  SaveRVFExtraProperties(Out);
}

bool TRVControlItemInfo::ReadRVFDataLine(std::string_view Line, TCustomRVData& RVData, int LineNo, int LineCount,
                                         int DataMode)
{
  if (LineNo == 0) {
    ItemText = RVFTextLineToString(Line);
    // No control can be made here: without a body it is unknown at once.
    if (DataMode == 1) AddRVFWarning(RVData, rvfwUnknownCtrls);
    return true;
  }
  if (DataMode == 1) return ReadRVFLine(Line, &RVData);
  if (LineNo == 1) return true;  // the class name
  if (LineNo < LineCount - 1) return ReadRVFLine(Line, &RVData);
  // Only the body line gets here. The warning is recorded in any case, and the option decides
  // whether the whole read may continue.
  AddRVFWarning(RVData, rvfwUnknownCtrls);
  return GetRVFOptions(RVData) & rvfoIgnoreUnknownCtrls;
}

}  // namespace richtext
