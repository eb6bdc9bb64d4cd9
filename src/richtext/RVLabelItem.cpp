// Labels: their properties, RVF lines and the RTF, DOCX, HTML, text and
// Markdown they write.
#include "richtext/RVLabelItem.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "Common/xStreams.h"
#include "richtext/CRVData.h"
#include "richtext/RVFuncs.h"
#include "richtext/RVHTMLSave.h"
#include "richtext/RVRTFSave.h"
#include "richtext/RVRTFWriter.h"
#include "richtext/RVRVF.h"
#include "richtext/RVStyle.h"
#include "richtext/RVSymbolText.h"

namespace richtext {

namespace {

// The named integer properties of labels, numbered from 200.
constexpr const char* kLabelIntKeys[] = {"protect",   "removeinternalleading", "cursor",        "minwidth",
                                         "alignment", "removespacebelow",      "usetypometric"};
// Number of the first name in kLabelIntKeys. Index plus this base is the property number, so the
// table order must follow the cases of SetExtraIntPropertyEx: "minwidth" at index 3 is 203.
constexpr int kFirstLabelProp = 200;
constexpr int kLabelPropCount = static_cast<int>(std::size(kLabelIntKeys));

}  // namespace

// from_chars stops at the first character that is not a digit, so "12px" gives 12. A value too
// large for int is an error and gives 0 as well.
int RVFPropertyInt(const String& Value)
{
  const std::string s = RVFTextLine(Value);
  int v = 0;
  if (std::from_chars(s.data(), s.data() + s.size(), v).ec != std::errc()) v = 0;
  return v;
}

TRVLabelItemInfo::TRVLabelItemInfo(TCustomRVData* RVData) : TRVRectItemInfo(RVData)
{
  StyleNo = rvsLabel;
  VAlign = rvvaBaseline;
  Spacing = 0;
}

TRVLabelItemInfo::TRVLabelItemInfo(TCustomRVData* RVData, const String& AText, int ATextStyleNo)
  : TRVLabelItemInfo(RVData)
{
  Text = AText;
  TextStyleNo = ATextStyleNo;
}

TRVLabelItemInfo::~TRVLabelItemInfo() = default;

void TRVLabelItemInfo::Assign(const TCustomRVItemInfo& Source)
{
  // A source of another kind leaves the label fields as they are and goes through the base
  // assignment alone.
  if (auto* s = dynamic_cast<const TRVLabelItemInfo*>(&Source)) {
    TextStyleNo = s->TextStyleNo;
    Text = s->Text;
    ProtectTextStyleNo = s->ProtectTextStyleNo;
    MinWidth = s->MinWidth;
    Alignment = s->Alignment;
    Cursor = s->Cursor;
    RemoveInternalLeading = s->RemoveInternalLeading;
    RemoveSpaceBelow = s->RemoveSpaceBelow;
    UseTypoMetric = s->UseTypoMetric;
  }
  TRVRectItemInfo::Assign(Source);
}

bool TRVLabelItemInfo::GetBoolValue(TRVItemBoolProperty Prop) const
{
  switch (Prop) {
    case rvbpDrawingChangesFont:
    case rvbpAlwaysInText: return true;
    case rvbpSwitchToAssStyleNo: return !ProtectTextStyleNo;
    default: return TRVRectItemInfo::GetBoolValue(Prop);
  }
}

bool TRVLabelItemInfo::GetBoolValueEx(TRVItemBoolPropertyEx Prop, const TRVStyle* ARVStyle) const
{
  switch (Prop) {
    case rvbpPrintToBMP: return false;
    case rvbpActualPrintSize: return true;
    case rvbpDisplayActiveState: return ARVStyle && ARVStyle->Storage().FieldHighlightType == rvfhCurrent;
    case rvbpJump:
    case rvbpAllowsFocus:
    case rvbpXORFocus: {
      if (!ARVStyle) return false;
      // TextStyleNo may be RV_DEFAULT_STYLE_NO, so it is resolved before it can serve as an index.
      // A result outside the style sheet counts as no jump, and then the label takes no focus
      // either.
      const int styleNo = GetActualTextStyleNo(ARVStyle);
      return styleNo >= 0 && styleNo < ARVStyle->TextStyles().Count() && ARVStyle->TextStyles().Items(styleNo).Jump;
    }
    default: return TRVRectItemInfo::GetBoolValueEx(Prop, ARVStyle);
  }
}

void TRVLabelItemInfo::GetImageSizeForHTML(const TRVStyle&, bool& IsResized, int& W, int& H) const
{
  IsResized = false;
  W = 0;
  H = 0;
}

// ---------------------------------------------------------------- extra properties

bool TRVLabelItemInfo::SetExtraIntPropertyEx(int Prop, int Value)
{
  switch (Prop) {
    case 200: ProtectTextStyleNo = Value != 0; return true;
    case 201: RemoveInternalLeading = Value != 0; return true;
    // Keeps the low 16 bits of the value: 65537 is stored as 1.
    case 202: Cursor = static_cast<std::uint16_t>(Value); return true;
    case 203: MinWidth = Value; return true;
    // An unknown number becomes left alignment. GetCSS uses Alignment as an index into a table of
    // three names, so no other value may get in here.
    case 204: Alignment = Value == rvlaRight ? rvlaRight : Value == rvlaCenter ? rvlaCenter : rvlaLeft; return true;
    case 205: RemoveSpaceBelow = Value != 0; return true;
    case 206: UseTypoMetric = Value != 0; return true;
    default: return TRVRectItemInfo::SetExtraIntPropertyEx(Prop, Value);
  }
}

bool TRVLabelItemInfo::GetExtraIntPropertyEx(int Prop, int& Value) const
{
  switch (Prop) {
    case 200: Value = ProtectTextStyleNo; return true;
    case 201: Value = RemoveInternalLeading; return true;
    case 202: Value = Cursor; return true;
    case 203: Value = MinWidth; return true;
    case 204: Value = Alignment; return true;
    case 205: Value = RemoveSpaceBelow; return true;
    case 206: Value = UseTypoMetric; return true;
    default: return TRVRectItemInfo::GetExtraIntPropertyEx(Prop, Value);
  }
}

bool TRVLabelItemInfo::SetExtraStrPropertyEx(int Prop, const String& Value)
{
  // String and integer properties are numbered separately: string 200 is the text, integer 200 the
  // protection.
  if (Prop != 200) return TRVRectItemInfo::SetExtraStrPropertyEx(Prop, Value);
  Text = Value;
  return true;
}

bool TRVLabelItemInfo::GetExtraStrPropertyEx(int Prop, String& Value) const
{
  if (Prop != 200) return TRVRectItemInfo::GetExtraStrPropertyEx(Prop, Value);
  Value = Text;
  return true;
}

// Names must match exactly, including case. A known name goes through the numbered setter, and a
// value that is not a number is stored as 0 instead of being refused. Unknown names are left to
// the base class.
bool TRVLabelItemInfo::SetExtraCustomProperty(const std::string& Name, const String& Value)
{
  for (int i = 0; i < kLabelPropCount; ++i)
    if (Name == kLabelIntKeys[i]) return SetExtraIntPropertyEx(kFirstLabelProp + i, RVFPropertyInt(Value));
  return TRVRectItemInfo::SetExtraCustomProperty(Name, Value);
}

// Protection and cursor do not change what is drawn, and alignment moves the text inside a width
// that stays the same, so a repaint is enough for it. Any other number, including those of the
// base class, asks for a normal reformat.
TRVReformatType TRVLabelItemInfo::GetExtraIntPropertyReformat(int Prop) const
{
  switch (Prop) {
    case 200:
    case 202: return rvrfNone;
    case 204: return rvrfRepaint;
    default: return rvrfNormal;
  }
}

TRVReformatType TRVLabelItemInfo::GetExtraStrPropertyReformat(int) const { return rvrfNormal; }

// ---------------------------------------------------------------- RVF

namespace {

// The metric switches and the cursor as "name=value" lines where they differ
// from the defaults.
template <class Visit>
void ForEachLabelLine(const TRVLabelItemInfo& Item, Visit&& Emit)
{
  // Counting and writing both run through this function, so the number of lines announced in the
  // item header agrees with the lines written. Protection, minimum width and alignment are absent
  // because SaveRVFLabelLines gives them fixed lines of their own.
  if (Item.RemoveInternalLeading) Emit(201, 1);
  if (Item.Cursor != 0) Emit(202, Item.Cursor);
  if (Item.RemoveSpaceBelow) Emit(205, 1);
  // Tested the other way round from the other switches because true is the default here.
  if (!Item.UseTypoMetric) Emit(206, 0);
}

}  // namespace

int TRVLabelItemInfo::GetRVFExtraPropertyCount() const
{
  int count = TRVRectItemInfo::GetRVFExtraPropertyCount();
  ForEachLabelLine(*this, [&](int, int) { ++count; });
  return count;
}

void TRVLabelItemInfo::SaveRVFExtraProperties(std::string& Stream) const
{
  TRVRectItemInfo::SaveRVFExtraProperties(Stream);
  ForEachLabelLine(*this, [&](int Prop, int Value) {
    WriteRVFIntLine(Stream, kLabelIntKeys[Prop - kFirstLabelProp], Value);
  });
}

// The order of these lines is the file format: ReadRVFLabelLine tells them apart by position
// alone, so the two must change together.
void TRVLabelItemInfo::SaveRVFLabelLines(std::string& Out, TCustomRVData& RVData) const
{
  Out += RVFStyleReference(RVData, true, TextStyleNo) + "\r\n";
  Out += std::to_string(MinWidth) + "\r\n";
  Out += std::to_string(Alignment) + "\r\n";
  Out += ProtectTextStyleNo ? "protect\r\n" : "no-protect\r\n";
}

// Index counts from 0 inside the four-line block. A number or style reference that does not parse
// returns false and leaves its field unchanged. The protection line accepts anything, and text
// other than exactly "protect" means unprotected.
bool TRVLabelItemInfo::ReadRVFLabelLine(std::string_view Line, TCustomRVData& RVData, int Index)
{
  int value = 0;
  bool byName = false;
  switch (Index) {
    case 0:
      if (!ReadRVFStyleReference(Line, RVData, true, value, byName)) return false;
      TextStyleNo = value;
      return true;
    case 1:
      if (!ReadIntToken(Line, value)) return false;
      MinWidth = value;
      return true;
    case 2:
      if (!ReadIntToken(Line, value)) return false;
      // Goes through the property setter so that an unknown number turns into left alignment and
      // not into an invalid enum value.
      return SetExtraIntPropertyEx(204, value);
    default:
      ProtectTextStyleNo = Line == "protect";
      return true;
  }
}

void TRVLabelItemInfo::SaveRVF(std::string& Out, TCustomRVData& RVData, bool ForceSameAsPrev) const
{
  // The 6 stands for the text, the four label lines and the item text. Extra property lines are
  // added on top, so a new fixed line must raise this number and shift the cases of
  // ReadRVFDataLine.
  WriteRVFItemHeader(Out, *this, RVData, 6 + GetRVFExtraPropertyCount(), 0, ForceSameAsPrev);
  Out += RVFTextLine(Text) + "\r\n";
  SaveRVFLabelLines(Out, RVData);
  Out += RVFTextLine(ItemText) + "\r\n";
  SaveRVFExtraProperties(Out);
}

bool TRVLabelItemInfo::ReadRVFDataLine(std::string_view Line, TCustomRVData& RVData, int LineNo, int, int)
{
  switch (LineNo) {
    case 0: Text = RVFTextLineToString(Line); return true;
    case 1:
    case 2:
    case 3:
    case 4: return ReadRVFLabelLine(Line, RVData, LineNo - 1);
    case 5: ItemText = RVFTextLineToString(Line); return true;
    default: return ReadRVFLine(Line, &RVData);
  }
}

void TRVLabelItemInfo::ConvertToDifferentUnits(const TRVStyle& Style, int OldUnits, int NewUnits, bool Recursive)
{
  TRVRectItemInfo::ConvertToDifferentUnits(Style, OldUnits, NewUnits, Recursive);
  // MinWidth is a length that belongs to this class, so the base conversion above does not cover
  // it.
  MinWidth = Style.GetAsDifferentUnitsEx(MinWidth, static_cast<TRVStyleUnits>(OldUnits),
                                         static_cast<TRVStyleUnits>(NewUnits));
}

// ---------------------------------------------------------------- output

int TRVLabelItemInfo::GetOutputTextStyleNo(TCustomRVData& RVData)
{
  const TRVStyle* st = RVData.GetRVStyle();
  const int count = st ? st->TextStyles().Count() : 0;
  const bool paraKnown = st && ParaNo >= 0 && ParaNo < st->ParaStyles().Count();
  // A default-style label needs a known paragraph style, and a plain number must lie inside the
  // style sheet. If that fails the answer is 0, which callers must still check against an empty
  // style sheet, where not even entry 0 exists.
  if (TextStyleNo == RV_DEFAULT_STYLE_NO ? !paraKnown : TextStyleNo < 0 || TextStyleNo >= count) return 0;
  // Only a known paragraph style can be looked up for its templates.
  if (!paraKnown) return TextStyleNo;
  const int resolved = RVData.GetActualTextStyle(this);
  return resolved >= 0 && resolved < count ? resolved : 0;
}

// The document is asked about ItemNo only when this very item stands there, so that an index
// belonging to another item cannot decide the answer.
bool TRVLabelItemInfo::IsHiddenIn(TCustomRVData& RVData, int ItemNo, bool HiddenParent) const
{
  if (HiddenParent || Hidden) return true;
  return ItemNo >= 0 && ItemNo < RVData.ItemCount() && RVData.GetItem(ItemNo) == this && RVData.IsHiddenItem(ItemNo);
}

void TRVLabelItemInfo::SaveRTF(qvx::TStream& Stream, TCustomRVData& RVData, bool HiddenParent, TRVRTFDocType,
                               TRVRTFSavingData& SavingData, int, int ItemNo)
{
  const bool hidden = IsHiddenIn(RVData, ItemNo, HiddenParent);
  // A border text that is not empty opens a group, which the closing brace after the content ends.
  // The hidden group encloses it, so the groups close in reverse order.
  const std::string border = RTFBorderOpening(*RVData.GetRVStyle(), SavingData);
  if (hidden) Stream.WriteBytes("{\\v");
  Stream.WriteBytes(border);
  DoSaveRTF(Stream, RVData, ItemNo, SavingData);
  if (!border.empty()) Stream.WriteBytes("}");
  if (hidden) Stream.WriteBytes("}");
}

void TRVLabelItemInfo::DoSaveRTF(qvx::TStream& Stream, TCustomRVData& RVData, int, TRVRTFSavingData&)
{
  // The code page comes from the style the run is really written in, not from the raw TextStyleNo,
  // which may be the default marker.
  const TRVCodePage codePage = RVData.GetStyleCodePage(GetOutputTextStyleNo(RVData));
  Stream.WriteBytes(UnicodeToRTFString(Text, codePage, RTFDuplicatesUnicode(RVData), false, false, false));
}

void TRVLabelItemInfo::SaveOOXML(qvx::TStream& Stream, TCustomRVData& RVData, int, TRVDocXSavingData&, bool)
{
  const TRVStyle& style = *RVData.GetRVStyle();
  const int styleNo = GetOutputTextStyleNo(RVData);
  // The count is tested first because styleNo is 0 even when the style sheet has no entries.
  if (style.TextStyles().Count() > 0 && style.TextStyles().Items(styleNo).IsSymbolCharset())
    Stream.WriteBytes(OOXMLSymbolChars(style.TextStyles().Items(styleNo).FontName, Text));
  else
    Stream.WriteBytes(OOXMLTextElement("w:t", EncodeXmlUtf8Text(Text)));
}

std::string TRVLabelItemInfo::GetAdditionalOOXMLRunProperties(TCustomRVData& RVData, int, TRVDocXSavingData&) const
{
  if (!HasBorder()) return {};
  const TRVStyle& style = *RVData.GetRVStyle();
  // Word measures this border in eighths of a point, and a point has 20 twips: a border of 15
  // twips gives 15 * 8 / 20 = 6. The space below is in whole points.
  const int size = static_cast<int>(std::lround(style.GetAsTwips(BorderWidth) * 8.0 / 20.0));
  const int space = static_cast<int>(std::lround(style.GetAsPoints(Spacing)));
  return "<w:bdr w:val=\"single\" w:sz=\"" + std::to_string(size) + "\" w:space=\"" + std::to_string(space) +
         "\" w:color=\"" + ColorToHexOrAuto(BorderColor, true) + "\"/>";
}

std::string TRVLabelItemInfo::GetCSS(const TCustomRVData& RVData, bool NoPadding, bool NoColor,
                                     bool ANoHTMLImageSize, bool NoVAlign, const TRVHTMLSavingData& SavingData) const
{
  std::string css = TRVRectItemInfo::GetCSS(RVData, NoPadding, NoColor, ANoHTMLImageSize, NoVAlign, SavingData);
  // Alignment needs spare room around the text to show, so it is written together with a minimum
  // width and left out without one.
  if (MinWidth > 0) {
    // Indexed by TRVLabelAlignment, where right comes before center.
    static constexpr const char* kAlign[] = {"left", "right", "center"};
    AppendWithSeparator(css,
                        "min-width : " + RVData.GetRVStyle()->GetCSSSize(MinWidth) + "; text-align : " +
                            kAlign[Alignment] + ";",
                        " ");
  }
  // A minimum width has no effect on a plain inline span, hence inline-block. Such a box would
  // inherit the paragraph's first-line indent, so that is reset to 0. An empty result stays empty,
  // and SaveToHTML then writes no span.
  if (!css.empty()) css = "display : inline-block; text-indent : 0; " + css;
  return css;
}

void TRVLabelItemInfo::SaveToHTML(std::string& Out, TCustomRVData& RVData, TRVHTMLSavingData& SavingData, int ItemNo)
{
  const bool floating = VAlign == rvvaLeft || VAlign == rvvaRight;
  // A span cannot carry the float here because the style attribute is asked for without its
  // vertical alignment; the surrounding div takes that part and is closed last.
  if (floating) Out += std::string("<div style=\"float: ") + (VAlign == rvvaLeft ? "left" : "right") + ";\">";
  const std::string style = GetStyleAttribute(RVData, false, false, true, floating, SavingData);
  if (!style.empty()) Out += "<span " + style.substr(0, style.size() - 1) + ">";
  const TRVStyle& sheet = *RVData.GetRVStyle();
  const int styleNo = GetOutputTextStyleNo(RVData);
  // False when the style sheet is empty and styleNo is the fallback 0; the text is then converted
  // with an empty font name.
  const bool known = styleNo < sheet.TextStyles().Count();
  THtmlTextOptions options;
  // The questions about neighbours and line ends need a real item index. Without one the three
  // flags stay false.
  const bool inDocument = ItemNo >= 0 && ItemNo < RVData.ItemCount();
  options.NextFromSpace = inDocument && NextItemFromSpace(RVData, ItemNo);
  options.FromNewLine = inDocument && RVData.IsFromNewLine(ItemNo);
  options.LineEnd = inDocument && RVData.IsLineEnd(ItemNo);
  Out += TextToHtmlForFont(Text, options, SavingData.Encoding == rvhtmleUTF8,
                           known ? StringView(sheet.TextStyles().Items(styleNo).FontName) : StringView());
  if (!style.empty()) Out += "</span>";
  if (floating) Out += "</div>";
}

String TRVLabelItemInfo::AsText(TCustomRVData&, int, const TRVTextSavingData&) const { return Text; }

String TRVLabelItemInfo::AsMarkdown(TCustomRVData&, int, TRVMarkdownSavingData&, bool& ShouldEncode) const
{
  // The text is literal, so the caller is asked to encode characters that Markdown would read as
  // markup.
  ShouldEncode = true;
  return Text;
}

// ---------------------------------------------------------------- registration

void RegisterLabelItem() { RegisterItemTypeClass(rvsLabel, RVCreateItem<TRVLabelItemInfo>); }

// The kind is identified by its creator function, so this must name the same RVCreateItem
// instantiation as the registration.
void UnregisterLabelItem() { UnregisterItemTypeClass(RVCreateItem<TRVLabelItemInfo>); }

}  // namespace richtext
