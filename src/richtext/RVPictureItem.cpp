/*
 * Implements rectangular items and the picture items built on them: their properties, their export
 * to HTML and Markdown, and their storage as RVF records. Integer and string properties go through
 * get and set methods keyed by a property id, and an id one class does not handle is passed to its
 * base class. HTML export settles on a picture location first, then builds one img tag from
 * attributes and CSS that share the same size calculation. RVF saving announces a line count in
 * the header before the lines follow, so counting, writing and reading must agree on which lines
 * exist and in what order.
 */
#include "richtext/RVPictureItem.h"

#include "richtext/CRVData.h"
#include "richtext/RVFuncs.h"
#include "richtext/RVHTMLSave.h"
#include "richtext/RVRVF.h"
#include "richtext/RVRootData.h"
#include "richtext/RVStyle.h"
#include "richtext/RVTextFile.h"
#include "richtext/RVTextSave.h"

namespace richtext {

namespace {

// Converts a length from style units to whole pixels and lets the saving data format it as an
// attribute value.
std::string HTMLPixels(const TRVStyle& Style, TRVStyleLength v, const TRVHTMLSavingData& SavingData)
{
  return SavingData.AttrValue(std::to_string(Style.GetAsHTMLPixels(v)));
}

}  // namespace

// ---- rectangular items

void TRVRectItemInfo::Assign(const TCustomRVItemInfo& Source)
{
  // A source of another class fails the cast, so only the base part is copied and the fields here
  // keep their values.
  if (auto* s = dynamic_cast<const TRVRectItemInfo*>(&Source)) {
    Hidden = s->Hidden;
    DeleteProtect = s->DeleteProtect;
    MinHeightOnPage = s->MinHeightOnPage;
    VAlign = s->VAlign;
    VShift = s->VShift;
    VShiftAbs = s->VShiftAbs;
    Spacing = s->Spacing;
    BorderWidth = s->BorderWidth;
    BorderColor = s->BorderColor;
    BackgroundColor = s->BackgroundColor;
    OuterHSpacing = s->OuterHSpacing;
    OuterVSpacing = s->OuterVSpacing;
  }
  TCustomRVItemInfo::Assign(Source);
}

bool TRVRectItemInfo::GetBoolValue(TRVItemBoolProperty Prop) const
{
  // Left and right alignment are the two floating cases; GetCSS writes them as CSS float instead
  // of vertical-align.
  if (Prop == rvbpFloating) return VAlign == rvvaLeft || VAlign == rvvaRight;
  return TCustomRVItemInfo::GetBoolValue(Prop);
}

bool TRVRectItemInfo::SetExtraIntProperty(TRVExtraItemProperty Prop, int Value)
{
  // Spacing, border width and outer spacing cannot be negative: -5 is stored as 0. VShift takes
  // the raw Value, since it may point either way.
  const int length = Value < 0 ? 0 : Value;
  switch (Prop) {
    case rvepVShift: VShift = Value; return true;
    case rvepVShiftAbs: VShiftAbs = Value != 0; return true;
    case rvepSpacing: Spacing = length; return true;
    case rvepBorderWidth: BorderWidth = length; return true;
    case rvepOuterHSpacing: OuterHSpacing = length; return true;
    case rvepOuterVSpacing: OuterVSpacing = length; return true;
    case rvepColor: BackgroundColor = static_cast<TColor>(Value); return true;
    case rvepBorderColor: BorderColor = static_cast<TColor>(Value); return true;
    case rvepVAlign:
      // An out-of-range alignment is refused and the old one stays. GetCSS uses VAlign as an array
      // index, so this check also keeps that lookup within bounds.
      if (Value < rvvaBaseline || Value > rvvaRight) return false;
      VAlign = static_cast<TRVVAlign>(Value);
      return true;
    case rvepDeleteProtect: DeleteProtect = Value != 0; return true;
    case rvepHidden: Hidden = Value != 0; return true;
    default: return TCustomRVItemInfo::SetExtraIntProperty(Prop, Value);
  }
}

bool TRVRectItemInfo::GetExtraIntProperty(TRVExtraItemProperty Prop, int& Value) const
{
  switch (Prop) {
    case rvepVShift: Value = VShift; return true;
    case rvepVShiftAbs: Value = VShiftAbs; return true;
    case rvepSpacing: Value = Spacing; return true;
    case rvepBorderWidth: Value = BorderWidth; return true;
    case rvepOuterHSpacing: Value = OuterHSpacing; return true;
    case rvepOuterVSpacing: Value = OuterVSpacing; return true;
    case rvepColor: Value = static_cast<int>(BackgroundColor); return true;
    case rvepBorderColor: Value = static_cast<int>(BorderColor); return true;
    case rvepVAlign: Value = VAlign; return true;
    // Opacity is not stored in this class; the item reports itself as fully opaque.
    case rvepColorOpacity: case rvepBorderColorOpacity: Value = 255; return true;
    case rvepDeleteProtect: Value = DeleteProtect; return true;
    case rvepHidden: Value = Hidden; return true;
    default: return TCustomRVItemInfo::GetExtraIntProperty(Prop, Value);
  }
}

// Returns the size in style units. W and H must be zero on entry, because a property that is not
// supported may leave them as they were.
void TRVRectItemInfo::GetImageSizeForHTML(const TRVStyle& Style, bool& IsResized, int& W, int& H) const
{
  GetExtraIntProperty(rvepImageWidth, W);
  GetExtraIntProperty(rvepImageHeight, H);
  // Must be decided before the fallbacks below fill in the missing sides, or an item with a
  // natural size would count as resized. One explicit side is enough: with width 200 and height 0,
  // IsResized is true and only H comes from GetImageHeight.
  IsResized = W > 0 || H > 0;
  // GetImageWidth answers in HTML pixels, while an explicit size is already in style units, so the
  // fallback is converted to match.
  if (W <= 0) W = Style.HTMLPixelsToUnits(GetImageWidth(Style));
  if (H <= 0) H = Style.HTMLPixelsToUnits(GetImageHeight(Style));
}

std::string TRVRectItemInfo::GetHTMLImgAttributes(const TCustomRVData& RVData, StringView Alt, bool NoHTMLImageSize,
                                                  const TRVHTMLSavingData& SavingData, bool AddSpace) const
{
  const TRVStyle& style = *RVData.GetRVStyle();
  std::string out = "alt=\"" + SavingData.EncodeHTMLText(HtmlEscapeUnicode(Alt), style) + "\"";
  if (!Hint.empty()) out += " " + SavingData.EncodeHTMLText(GetHintAttribute(rvsfHTML, Hint), style);
  // The size goes either here as width and height attributes or into GetCSS as style rules,
  // depending on this one flag, so it is not written twice.
  if (SavingData.ImageOptions & rvhtmlsioImageSizeAttributes) {
    bool resized = false;
    int w = 0, h = 0;
    GetImageSizeForHTML(style, resized, w, h);
    // An explicitly resized picture gets its size written in any case; NoHTMLImageSize suppresses
    // only the natural size.
    if (resized || ((SavingData.ImageOptions & rvhtmlsioImageSizes) && !NoHTMLImageSize))
      out += " width=" + HTMLPixels(style, w, SavingData) + " height=" + HTMLPixels(style, h, SavingData);
  }
  if (AddSpace && !out.empty()) out += " ";
  return out;
}

// Builds the declarations without the surrounding style attribute. The No... flags let a caller
// leave out parts it does not want on the element.
std::string TRVRectItemInfo::GetCSS(const TCustomRVData& RVData, bool NoPadding, bool NoColor,
                                    bool ANoHTMLImageSize, bool NoVAlign, const TRVHTMLSavingData& SavingData) const
{
  const TRVStyle& style = *RVData.GetRVStyle();
  std::string out;
  if (Hidden) out = "display : none;";
  // Counterpart of the test in GetHTMLImgAttributes: sizes become CSS only when they are not
  // written as attributes.
  if (!(SavingData.ImageOptions & rvhtmlsioImageSizeAttributes)) {
    bool resized = false;
    int w = 0, h = 0;
    GetImageSizeForHTML(style, resized, w, h);
    if (resized || ((SavingData.ImageOptions & rvhtmlsioImageSizes) && !ANoHTMLImageSize))
      AppendWithSeparator(out, "width : " + style.GetCSSSize(w) + "; height : " + style.GetCSSSize(h) + ";", " ");
  }
  if (!NoVAlign) {
    const int height = GetImageHeight(style);
    // A shift applies to baseline alignment only. An absolute VShift is a length in style units;
    // otherwise it is a percentage of the image height, so height 50 with VShift 20 gives 10px.
    if (VShift != 0 && height != 0 && VAlign == rvvaBaseline) {
      AppendWithSeparator(out,
                          VShiftAbs ? "vertical-align : " + style.GetCSSSize(VShift) + ";"
                                    : "vertical-align : " + std::to_string(RVMulDiv(height, VShift, 100)) + "px;",
                          " ");
    }
    // Indexed by VAlign, so the entries must stay in the order of TRVVAlign, with one entry for
    // each value. The null entry is baseline, which needs no rule.
    static constexpr const char* kRules[] = {nullptr,
                                             "vertical-align: -webkit-baseline-middle;",
                                             "vertical-align: top;",
                                             "vertical-align: bottom;",
                                             "vertical-align: middle;",
                                             "float: left;",
                                             "float: right;"};
    if (kRules[VAlign]) AppendWithSeparator(out, kRules[VAlign], " ");
  }
  if (Spacing > 0 && !NoPadding) AppendWithSeparator(out, "padding : " + style.GetCSSSize(Spacing) + ";", " ");
  if (BackgroundColor != clNone && !NoColor)
    AppendWithSeparator(out, "background-color : " + ColorToCSSColor(BackgroundColor) + ";", " ");
  if (BorderWidth > 0)
    AppendWithSeparator(out, "border : " + ColorToCSSColor(BorderColor) + " solid " + style.GetCSSSize(BorderWidth) + ";",
                        " ");
  // Either margin alone triggers the rule, and the other is then written as zero. CSS shorthand
  // expects the vertical value first.
  if (OuterHSpacing > 0 || OuterVSpacing > 0)
    AppendWithSeparator(
        out, "margin : " + style.GetCSSSize(OuterVSpacing) + " " + style.GetCSSSize(OuterHSpacing) + ";", " ");
  return out;
}

// Wraps the result of GetCSS in an attribute with a trailing space, so the next attribute can
// follow directly. With no CSS the result is empty and no bare style attribute appears.
std::string TRVRectItemInfo::GetStyleAttribute(const TCustomRVData& RVData, bool NoPadding, bool NoColor,
                                               bool ANoHTMLImageSize, bool NoVAlign,
                                               const TRVHTMLSavingData& SavingData) const
{
  const std::string css = GetCSS(RVData, NoPadding, NoColor, ANoHTMLImageSize, NoVAlign, SavingData);
  return css.empty() ? std::string() : "style=\"" + css + "\" ";
}

std::string TRVRectItemInfo::SaveImageToHTML(const TCustomRVData& RVData, StringView Location, StringView Alt,
                                             bool NoHTMLImageSize, const TRVHTMLSavingData& SavingData) const
{
  String location(Location);
  // A data URI carries the picture itself and must pass unchanged; slash conversion and URL
  // encoding are for file paths and addresses.
  const bool dataURI = location.starts_with(u"data:");
  if (!dataURI) {
    // Backslashes are turned only in local paths; a location that is already a URL keeps its
    // characters.
    if (!IsURL(location)) location = BackslashesToSlashes(location);
    location = EncodeURLSpecialChars(location);
  }
  // The attribute and style strings each end with a space where needed, so the pieces join without
  // separators here.
  return "<img " + GetHTMLImgAttributes(RVData, Alt, NoHTMLImageSize, SavingData, true) +
         GetStyleAttribute(RVData, false, false, NoHTMLImageSize, false, SavingData) + "src=\"" +
         SavingData.EncodeHTMLText(location, *RVData.GetRVStyle()) + "\"" + SavingData.EndingSlash() + ">";
}

// ---- pictures

TRVGraphicItemInfo::TRVGraphicItemInfo(TCustomRVData* RVData) : TRVRectItemInfo(RVData) { StyleNo = rvsPicture; }

// Delegates to the simpler constructor first, which sets StyleNo, and then stores the picture and
// the alignment.
TRVGraphicItemInfo::TRVGraphicItemInfo(TCustomRVData* RVData, std::unique_ptr<TRVGraphic> Image, TRVVAlign AVAlign)
  : TRVGraphicItemInfo(RVData)
{
  SetImage(std::move(Image));
  VAlign = AVAlign;
}

// Release gives up the unique_ptr's ownership, so from here on the holder is responsible for the
// picture.
void TRVGraphicItemInfo::SetImage(std::unique_ptr<TRVGraphic> Image) { FHolder.SetGraphic(Image.release()); }

void TRVGraphicItemInfo::Assign(const TCustomRVItemInfo& Source)
{
  if (auto* s = dynamic_cast<const TRVGraphicItemInfo*>(&Source)) {
    Alt = s->Alt;
    Resizable = s->Resizable;
    ImageFileName = s->ImageFileName;
    ImageWidth = s->ImageWidth;
    ImageHeight = s->ImageHeight;
    NoHTMLImageSize = s->NoHTMLImageSize;
    SmoothScaling = s->SmoothScaling;
    // The old picture goes first and the shared flag is taken over before the holder copies, so
    // the copy runs with the source's setting. The cast is needed because the holder's Assign
    // wants a non-const source.
    FHolder.SetGraphic(nullptr);
    FHolder.SetShared(s->FHolder.Shared());
    FHolder.Assign(const_cast<TRVGraphicHolder&>(s->FHolder));
  }
  TRVRectItemInfo::Assign(Source);
}

bool TRVGraphicItemInfo::GetBoolValue(TRVItemBoolProperty Prop) const
{
  switch (Prop) {
    case rvbpValid: return !FHolder.IsEmpty();
    case rvbpDrawingChangesFont: return true;
    // The flag alone is not enough: an item without a picture is not resizable, though
    // rvepResizable still returns the stored flag.
    case rvbpResizable: return Resizable && !FHolder.IsEmpty();
    default: return TRVRectItemInfo::GetBoolValue(Prop);
  }
}

bool TRVGraphicItemInfo::SetExtraIntProperty(TRVExtraItemProperty Prop, int Value)
{
  switch (Prop) {
    // Stored without clamping. GetImageWidth and GetImageHeight treat zero or less as "no explicit
    // size" and use the picture's own dimensions.
    case rvepImageWidth: ImageWidth = Value; return true;
    case rvepImageHeight: ImageHeight = Value; return true;
    case rvepMinHeightOnPage: MinHeightOnPage = Value; return true;
    case rvepResizable: Resizable = Value != 0; return true;
    case rvepNoHTMLImageSize: NoHTMLImageSize = Value != 0; return true;
    case rvepShared: FHolder.SetShared(Value != 0); return true;
    case rvepSmoothScaling: SmoothScaling = Value != 0; return true;
    default: return TRVRectItemInfo::SetExtraIntProperty(Prop, Value);
  }
}

bool TRVGraphicItemInfo::GetExtraIntProperty(TRVExtraItemProperty Prop, int& Value) const
{
  switch (Prop) {
    case rvepImageWidth: Value = ImageWidth; return true;
    case rvepImageHeight: Value = ImageHeight; return true;
    case rvepMinHeightOnPage: Value = MinHeightOnPage; return true;
    case rvepResizable: Value = Resizable; return true;
    case rvepNoHTMLImageSize: Value = NoHTMLImageSize; return true;
    case rvepShared: Value = FHolder.Shared(); return true;
    case rvepSmoothScaling: Value = SmoothScaling; return true;
    default: return TRVRectItemInfo::GetExtraIntProperty(Prop, Value);
  }
}

bool TRVGraphicItemInfo::SetExtraStrProperty(TRVExtraItemStrProperty Prop, const String& Value)
{
  switch (Prop) {
    case rvespAlt: Alt = Value; return true;
    case rvespImageFileName: ImageFileName = Value; return true;
    default: return TRVRectItemInfo::SetExtraStrProperty(Prop, Value);
  }
}

bool TRVGraphicItemInfo::GetExtraStrProperty(TRVExtraItemStrProperty Prop, String& Value) const
{
  switch (Prop) {
    case rvespAlt: Value = Alt; return true;
    case rvespImageFileName: Value = ImageFileName; return true;
    default: return TRVRectItemInfo::GetExtraStrProperty(Prop, Value);
  }
}

// Result is in HTML pixels. An explicit width is held in style units and converted; without one,
// the picture's own width is scaled from standard pixels.
int TRVGraphicItemInfo::GetImageWidth(const TRVStyle& Style) const
{
  if (ImageWidth > 0) return Style.GetAsHTMLPixels(ImageWidth);
  return Style.StandardPixelsToHTMLPixels(FHolder.Width());
}

int TRVGraphicItemInfo::GetImageHeight(const TRVStyle& Style) const
{
  if (ImageHeight > 0) return Style.GetAsHTMLPixels(ImageHeight);
  return Style.StandardPixelsToHTMLPixels(FHolder.Height());
}

// Adds to the inherited rules, so the base class's style attribute carries the scaling rule only
// if GetCSS is dispatched to this version.
std::string TRVGraphicItemInfo::GetCSS(const TCustomRVData& RVData, bool NoPadding, bool NoColor,
                                       bool ANoHTMLImageSize, bool NoVAlign,
                                       const TRVHTMLSavingData& SavingData) const
{
  std::string out = TRVRectItemInfo::GetCSS(RVData, NoPadding, NoColor, ANoHTMLImageSize, NoVAlign, SavingData);
  if (!SmoothScaling) AppendWithSeparator(out, "image-rendering : pixelated;", " ");
  return out;
}

// Chooses the picture's location in three steps: the event handler, then the item's own file name,
// then saving the picture. The tag itself is built by SaveImageToHTML.
void TRVGraphicItemInfo::SaveToHTML(std::string& Out, TCustomRVData& RVData, TRVHTMLSavingData& SavingData,
                                    int ItemNo)
{
  String location;
  bool doDefault = true;
  // The handler may supply a location and clear doDefault. If doDefault stays true, whatever it
  // put into location is replaced below.
  RVData.GetRootEvents()->HTMLSaveImage(&RVData, ItemNo, SavingData.Path, SavingData.CurrentFileColor, location,
                                        doDefault);
  if (doDefault) {
    if (!ImageFileName.empty() && (SavingData.ImageOptions & rvhtmlsioUseItemImageFileNames)) {
      location = MakeRelativePath(SavingData.Path, ImageFileName);
    } else {
      bool wasActive = true;
      // wasActive carries the holder's earlier state from this call to
      // FinalizeGetGraphicTemporary, so the two calls must stay paired. An empty holder is not
      // asked and passes null on to SavePicture.
      const TRVGraphic* graphic = FHolder.IsEmpty() ? nullptr : FHolder.GetGraphicTemporary(wasActive);
      // The item's own background wins; clNone means it has none, and the current file color is
      // used.
      const TColor back = BackgroundColor != clNone ? BackgroundColor : SavingData.CurrentFileColor;
      location = SavePicture(graphic, rvsfHTML, SavingData.ImagesPrefix, SavingData.Path, SavingData.ImgSaveNo,
                             SavingData.ImageOptions & rvhtmlsioOverrideImages,
                             SavingData.ImageOptions & rvhtmlsioInlineImages, back, false);
      if (graphic) FHolder.FinalizeGetGraphicTemporary(wasActive);
    }
  }
  // Without a location no tag is written at all, rather than an img with an empty source.
  if (!location.empty()) Out += SaveImageToHTML(RVData, location, Alt, NoHTMLImageSize, SavingData);
}

// Follows the same order as SaveToHTML, but without an event: the item's file name if the option
// allows it, otherwise a saved or inlined picture. Returns an empty string when no location
// results.
String TRVGraphicItemInfo::AsMarkdown(TCustomRVData&, int, TRVMarkdownSavingData& SaveData, bool& ShouldEncode) const
{
  // The returned text already contains Markdown syntax, so the caller is told not to encode it
  // again.
  ShouldEncode = false;
  String location;
  if (!ImageFileName.empty() && (SaveData.Options & rvmdsoUseItemImageFileNames)) {
    location = MakeRelativePath(SaveData.Path, ImageFileName);
  } else {
    // Loading a kept picture for the save changes only the holder's cache.
    TRVGraphicHolder& holder = const_cast<TRVGraphicHolder&>(FHolder);
    bool wasActive = true;
    const TRVGraphic* graphic = holder.IsEmpty() ? nullptr : holder.GetGraphicTemporary(wasActive);
    // The fixed color stands where SaveToHTML passes the item or page background.
    location = SavePicture(graphic, rvsfMarkdown, SaveData.ImagesPrefix, SaveData.Path, SaveData.ImgSaveNo,
                           SaveData.Options & rvmdsoOverrideImages, SaveData.Options & rvmdsoInlineImages, 0xFFFFFF,
                           false);
    if (graphic) holder.FinalizeGetGraphicTemporary(wasActive);
  }
  return location.empty() ? String() : MarkdownImageText(location, Alt, Hint);
}

TRVHotGraphicItemInfo::TRVHotGraphicItemInfo(TCustomRVData* RVData) : TRVGraphicItemInfo(RVData)
{
  // The base constructor has already set rvsPicture, so this must come afterwards to mark the item
  // as a hot picture.
  StyleNo = rvsHotPicture;
}

TRVHotGraphicItemInfo::TRVHotGraphicItemInfo(TCustomRVData* RVData, std::unique_ptr<TRVGraphic> Image,
                                             TRVVAlign AVAlign)
  : TRVGraphicItemInfo(RVData, std::move(Image), AVAlign)
{
  StyleNo = rvsHotPicture;
}

bool TRVHotGraphicItemInfo::GetBoolValueEx(TRVItemBoolPropertyEx Prop, const TRVStyle* ARVStyle) const
{
  // These three answers make the item act as a link that can take the focus; other properties
  // follow the plain picture.
  if (Prop == rvbpJump || Prop == rvbpAllowsFocus || Prop == rvbpXORFocus) return true;
  return TRVGraphicItemInfo::GetBoolValueEx(Prop, ARVStyle);
}

// ---------------------------------------------------------------- RVF

std::string TRVRectItemInfo::GetRVFHeaderTail(TCustomRVData&) const { return std::to_string(VAlign); }

// Reads what GetRVFHeaderTail wrote. An empty tail is valid and means baseline; text that is not a
// number makes the read fail.
bool TRVRectItemInfo::ReadRVFHeaderTail(std::string_view Tail, TCustomRVData&)
{
  if (Tail.empty()) {
    VAlign = rvvaBaseline;
    return true;
  }
  int value = 0;
  if (!ReadIntToken(Tail, value)) return false;
  // Uses the property setter for its range check, so an unknown alignment number in the data is
  // rejected instead of stored.
  return SetExtraIntProperty(rvepVAlign, value);
}

namespace {

// The lines of rectangular items that differ from their defaults, in order.
template <class Visit>
void ForEachRectLine(const TRVRectItemInfo& Item, Visit&& Emit)
{
  // Both the count and the writer go through this list, so a new property added here keeps the
  // header's line count right. A default of 1 for Spacing means that a spacing of 0 has to be
  // written.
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

void TRVRectItemInfo::ConvertToDifferentUnits(const TRVStyle& Style, int OldUnits, int NewUnits, bool)
{
  const auto convert = [&](TRVStyleLength& Value) {
    Value = Style.GetAsDifferentUnitsEx(Value, static_cast<TRVStyleUnits>(OldUnits), static_cast<TRVStyleUnits>(NewUnits));
  };
  convert(Spacing);
  convert(BorderWidth);
  convert(OuterHSpacing);
  convert(OuterVSpacing);
  // A relative shift is a percentage and has no unit, so only an absolute one is converted.
  if (VShiftAbs) convert(VShift);
}

// Must equal the number of lines SaveRVFExtraProperties writes, because the header is written
// before them. A protected item with spacing 5 and other values at default adds 2 to the base
// count.
int TRVRectItemInfo::GetRVFExtraPropertyCount() const
{
  int count = TCustomRVItemInfo::GetRVFExtraPropertyCount();
  ForEachRectLine(*this, [&](TRVExtraItemProperty, int) { ++count; });
  return count;
}

void TRVRectItemInfo::SaveRVFExtraProperties(std::string& Stream) const
{
  TCustomRVItemInfo::SaveRVFExtraProperties(Stream);
  ForEachRectLine(*this, [&](TRVExtraItemProperty Prop, int Value) { WriteRVFExtraIntProperty(Stream, Prop, Value); });
}

namespace {

// Emits integer properties through the visitor but hands the strings back as pointers, null when
// empty, so the caller decides where they go. The pointers refer into Item and are valid only
// while it lives unchanged.
template <class Visit>
void ForEachPictureLine(const TRVGraphicItemInfo& Item, Visit&& EmitInt, const String*& Alt, const String*& File)
{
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
  const std::string ext = GetGraphicExtByType(Graphic.Type);
  return ext.empty() ? std::string("other") : ext;
}

}  // namespace

int TRVGraphicItemInfo::GetRVFExtraPropertyCount() const
{
  int count = TRVRectItemInfo::GetRVFExtraPropertyCount();
  const String *alt = nullptr, *file = nullptr;
  ForEachPictureLine(*this, [&](TRVExtraItemProperty, int) { ++count; }, alt, file);
  // Each non-null pointer adds one line. With only ImageWidth and Alt set, this gives 2 on top of
  // the rectangular item's count.
  return count + (alt != nullptr) + (file != nullptr);
}

void TRVGraphicItemInfo::SaveRVFExtraProperties(std::string& Stream) const
{
  TRVRectItemInfo::SaveRVFExtraProperties(Stream);
  // The string keys come before the last integer key ("smoothscaling").
  std::string smooth;
  const String *alt = nullptr, *file = nullptr;
  ForEachPictureLine(*this, [&](TRVExtraItemProperty Prop, int Value) {
    // Smoothscaling is held back in its own buffer while the other integers go straight to the
    // stream; it is appended after the strings.
    WriteRVFExtraIntProperty(Prop == rvepSmoothScaling ? smooth : Stream, Prop, Value);
  }, alt, file);
  if (file) WriteRVFExtraStrProperty(Stream, rvespImageFileName, *file);
  if (alt) WriteRVFExtraStrProperty(Stream, rvespAlt, *alt);
  Stream += smooth;
}

// Writes the header, the item text, the class name, the extra properties and then the picture.
// Without a body, only the header, text and properties are written, and the picture is left out.
void TRVGraphicItemInfo::SaveRVF(std::string& Out, TCustomRVData& RVData, bool ForceSameAsPrev) const
{
  const TRVFOptions options = GetRVFOptions(RVData);
  const bool body = options & rvfoSavePicturesBody;
  const bool binary = options & rvfoSaveBinary;
  const int extra = GetRVFExtraPropertyCount();
  // Besides the extra properties there are three lines with a body (text, class name, picture) and
  // one without (text). The mode is 0 for hex, 1 for no body and 2 for binary. Two properties with
  // a body give 5 lines: text 0, class 1, properties 2 and 3, picture 4, which is how
  // ReadRVFDataLine finds them.
  WriteRVFItemHeader(Out, *this, RVData, extra + (body ? 3 : 1), body ? (binary ? 2 : 0) : 1, ForceSameAsPrev);
  Out += RVFTextLine(ItemText) + "\r\n";
  if (!body) {
    SaveRVFExtraProperties(Out);
    return;
  }
  // A holder without a picture writes the invalid-picture image in its place.
  std::unique_ptr<TRVGraphic> invalid;
  const TRVGraphic* picture = Image();
  if (!picture || picture->Bytes.empty()) {
    invalid = CreateInvalidPicture();
    picture = invalid.get();
  }
  Out += GraphicClassName(*picture) + "\r\n";
  SaveRVFExtraProperties(Out);
  // Binary data is written with its size, since raw bytes may contain line breaks; hex is an
  // ordinary text line.
  if (binary) WriteGraphicWithSize(Out, picture);
  else Out += GraphicToHex(picture) + "\r\n";
}

// Handles one line of a record by its position, mirroring the order in SaveRVF. LineCount must be
// the count from the header, as the last line is recognised by it.
bool TRVGraphicItemInfo::ReadRVFDataLine(std::string_view Line, TCustomRVData& RVData, int LineNo, int LineCount,
                                         int DataMode)
{
  if (LineNo == 0) {
    ItemText = RVFTextLineToString(Line);
    return true;
  }
  const bool body = DataMode != 1;
  if (!body || LineNo != LineCount - 1) {
    // The class name: the data says what the picture is.
    return (body && LineNo == 1) || ReadRVFLine(Line, &RVData);
  }
  std::unique_ptr<TRVGraphic> picture;
  if (DataMode == 2) picture = LoadGraphicFromData(Line);
  else {
    std::string bytes;
    // Text that is not valid hex leaves picture null and ends in the same fallback as data of an
    // unknown format.
    if (HexToBytes(Line, bytes)) picture = LoadGraphicFromData(bytes);
  }
  if (picture) {
    SetImage(std::move(picture));
    return true;
  }
  // The item still gets a placeholder picture and both warnings are recorded, so it stays usable.
  // Whether reading counts as successful depends on rvfoIgnoreUnknownPicFmt.
  SetImage(CreateInvalidPicture());
  AddRVFWarning(RVData, rvfwInvalidPicture);
  AddRVFWarning(RVData, rvfwUnknownPicFmt);
  return GetRVFOptions(RVData) & rvfoIgnoreUnknownPicFmt;
}

}  // namespace richtext
