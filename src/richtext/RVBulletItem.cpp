#include "richtext/RVBulletItem.h"

#include "Common/xUnicode.h"
#include "richtext/CRVData.h"
#include "richtext/RVDocX.h"
#include "richtext/RVFuncs.h"
#include "richtext/RVHTMLSave.h"
#include "richtext/RVRTFSave.h"
#include "richtext/RVRVF.h"
#include "richtext/RVRootData.h"
#include "richtext/RVStyle.h"
#include "richtext/RVTextFile.h"
#include "richtext/RVTextSave.h"

namespace richtext {

TRVBulletItemInfo::TRVBulletItemInfo(TCustomRVData* RVData) : TRVRectItemInfo(RVData) { StyleNo = rvsBullet; }

TRVBulletItemInfo::TRVBulletItemInfo(TCustomRVData* RVData, int AImageIndex, const TRVImageList* AImageList,
                                     TRVVAlign AVAlign)
  : TRVBulletItemInfo(RVData)
{
  ImageIndex = AImageIndex;
  ImageList = AImageList;
  VAlign = AVAlign;
}

int TRVBulletItemInfo::GetImageIndex(bool) const { return ImageIndex; }

void TRVBulletItemInfo::Assign(const TCustomRVItemInfo& Source)
{
  if (auto* s = dynamic_cast<const TRVBulletItemInfo*>(&Source)) {
    ImageList = s->ImageList;
    ImageIndex = s->ImageIndex;
    NoHTMLImageSize = s->NoHTMLImageSize;
    Alt = s->Alt;  // a copy keeps its alternative text
  }
  TRVRectItemInfo::Assign(Source);
}

bool TRVBulletItemInfo::GetBoolValue(TRVItemBoolProperty Prop) const
{
  if (Prop == rvbpValid) return ImageList != nullptr;
  return TRVRectItemInfo::GetBoolValue(Prop);
}

bool TRVBulletItemInfo::GetBoolValueEx(TRVItemBoolPropertyEx Prop, const TRVStyle* ARVStyle) const
{
  if (Prop == rvbpDisplayActiveState || Prop == rvbpImageSizeInDocDPI) return true;
  return TRVRectItemInfo::GetBoolValueEx(Prop, ARVStyle);
}

bool TRVBulletItemInfo::SetExtraIntProperty(TRVExtraItemProperty Prop, int Value)
{
  if (Prop != rvepNoHTMLImageSize) return TRVRectItemInfo::SetExtraIntProperty(Prop, Value);
  NoHTMLImageSize = Value != 0;
  return true;
}

bool TRVBulletItemInfo::GetExtraIntProperty(TRVExtraItemProperty Prop, int& Value) const
{
  if (Prop != rvepNoHTMLImageSize) return TRVRectItemInfo::GetExtraIntProperty(Prop, Value);
  Value = NoHTMLImageSize;
  return true;
}

bool TRVBulletItemInfo::SetExtraIntPropertyEx(int Prop, int Value)
{
  if (Prop != 200) return TRVRectItemInfo::SetExtraIntPropertyEx(Prop, Value);
  ImageIndex = Value;
  return true;
}

bool TRVBulletItemInfo::GetExtraIntPropertyEx(int Prop, int& Value) const
{
  if (Prop != 200) return TRVRectItemInfo::GetExtraIntPropertyEx(Prop, Value);
  Value = ImageIndex;
  return true;
}

bool TRVBulletItemInfo::SetExtraStrProperty(TRVExtraItemStrProperty Prop, const String& Value)
{
  if (Prop != rvespAlt) return TRVRectItemInfo::SetExtraStrProperty(Prop, Value);
  Alt = Value;
  return true;
}

bool TRVBulletItemInfo::GetExtraStrProperty(TRVExtraItemStrProperty Prop, String& Value) const
{
  if (Prop != rvespAlt) return TRVRectItemInfo::GetExtraStrProperty(Prop, Value);
  Value = Alt;
  return true;
}

int TRVBulletItemInfo::GetImageWidth(const TRVStyle& Style) const
{
  return ImageList ? Style.StandardPixelsToHTMLPixels(ImageList->Width) : 0;
}

int TRVBulletItemInfo::GetImageHeight(const TRVStyle& Style) const
{
  return ImageList ? Style.StandardPixelsToHTMLPixels(ImageList->Height) : 0;
}

void TRVBulletItemInfo::GetImageSizeForHTML(const TRVStyle& Style, bool& IsResized, int& W, int& H) const
{
  IsResized = false;
  W = Style.HTMLPixelsToUnits(GetImageWidth(Style));
  H = Style.HTMLPixelsToUnits(GetImageHeight(Style));
}

// ---- output

void TRVBulletItemInfo::SaveToHTML(std::string& Out, TCustomRVData& RVData, TRVHTMLSavingData& SavingData,
                                   int ItemNo)
{
  String location;
  bool doDefault = true;
  RVData.GetRootEvents()->HTMLSaveImage(&RVData, ItemNo, SavingData.Path, SavingData.CurrentFileColor, location,
                                        doDefault);
  if (doDefault) {
    const TColor back = BackgroundColor != clNone ? BackgroundColor : SavingData.CurrentFileColor;
    location = SavingData.SharedImages.SaveSharedImage(
        ImageList, ImageIndex, nullptr, back, SavingData.Path, SavingData.ImagesPrefix, SavingData.ImgSaveNo,
        SavingData.ImageOptions & rvhtmlsioOverrideImages, SavingData.ImageOptions & rvhtmlsioInlineImages, rvsfHTML);
  }
  // Written even without a location, as the image of a list the page refers to.
  Out += SaveImageToHTML(RVData, location, Alt, NoHTMLImageSize, SavingData);
}

void TRVBulletItemInfo::SaveRTF(qvx::TStream& Stream, TCustomRVData& RVData, bool HiddenParent, TRVRTFDocType,
                                TRVRTFSavingData& SavingData, int, int)
{
  const TRVStyle& style = *RVData.GetRVStyle();
  const bool hidden = HiddenParent || Hidden;
  const std::string border = RTFBorderOpening(style, SavingData);
  if (hidden) Stream.WriteBytes("{\\v");
  Stream.WriteBytes(border);
  WriteRTFImageListPicture(Stream, ImageList, ImageIndex, false, 0, RVData.GetRootProperties()->RTFOptions);
  if (!border.empty()) Stream.WriteBytes("}");
  if (hidden) Stream.WriteBytes("}");
}

void TRVBulletItemInfo::SaveOOXML(qvx::TStream& Stream, TCustomRVData& RVData, int, TRVDocXSavingData& SavingData,
                                  bool)
{
  ++SavingData.DrawingIndex;
  std::string fileName, relId;
  SavingData.AddImageListImage(ImageList, ImageIndex, fileName, relId);
  if (relId.empty()) {
    Stream.WriteBytes("<w:t/>");
    return;
  }
  const TRVStyle& style = *RVData.GetRVStyle();
  TRVOOXMLDrawing drawing;
  drawing.FileName = XmlEscapeAnsi(fileName, true, false);
  drawing.RelationId = relId;
  drawing.DrawingId = SavingData.DrawingIndex;
  drawing.HSpacing = style.GetAsEMU(OuterHSpacing);
  drawing.VSpacing = style.GetAsEMU(OuterVSpacing);
  drawing.VAlign = VAlign;
  drawing.Width = style.GetAsEMU(style.StandardPixelsToUnits(ImageList->Width));
  drawing.Height = style.GetAsEMU(style.StandardPixelsToUnits(ImageList->Height));
  drawing.Name = u"Pic " + qvx::Utf8ToString(std::to_string(drawing.DrawingId));
  drawing.AltText = Alt;
  std::string out;
  WriteOOXMLDrawing(out, drawing);
  Stream.WriteBytes(out);
}

String TRVBulletItemInfo::AsMarkdown(TCustomRVData&, int, TRVMarkdownSavingData& SaveData, bool& ShouldEncode) const
{
  ShouldEncode = false;
  return SaveData.SharedImageText(ImageList, ImageIndex, nullptr, Hint, Alt);
}

// ---- RVF

std::string TRVBulletItemInfo::GetRVFHeaderTail(TCustomRVData&) const
{
  return std::to_string(ImageList ? ImageList->Tag : -1) + " " + std::to_string(ImageIndex);
}

bool TRVBulletItemInfo::CheckRVFImageIndex(int& Index, const TRVImageList* List, TCustomRVData& RVData)
{
  if (!List || List->HasImage(Index)) return true;
  AddRVFWarning(RVData, rvfwConvLargeImageIdx);
  if (!(GetRVFOptions(RVData) & rvfoConvLargeImageIdxToZero)) return false;
  Index = 0;
  return true;
}

bool TRVBulletItemInfo::ReadRVFImageReference(std::string_view& Tail, TCustomRVData& RVData)
{
  int tag = 0;
  if (!ReadIntToken(Tail, tag) || !ReadIntToken(Tail, ImageIndex)) return false;
  TRVDataRootEvents* events = RVData.GetRootEvents();
  ImageList = events ? events->RVFImageListNeeded(tag) : nullptr;
  return CheckRVFImageIndex(ImageIndex, ImageList, RVData);
}

bool TRVBulletItemInfo::ReadRVFHeaderTail(std::string_view Tail, TCustomRVData& RVData)
{
  return ReadRVFImageReference(Tail, RVData);
}

int TRVBulletItemInfo::GetRVFExtraPropertyCount() const
{
  return TRVRectItemInfo::GetRVFExtraPropertyCount() + SavesVAlignLine() + NoHTMLImageSize + !Alt.empty();
}

void TRVBulletItemInfo::SaveRVFExtraProperties(std::string& Stream) const
{
  if (SavesVAlignLine()) WriteRVFExtraIntProperty(Stream, rvepVAlign, VAlign);
  TRVRectItemInfo::SaveRVFExtraProperties(Stream);
  if (NoHTMLImageSize) WriteRVFExtraIntProperty(Stream, rvepNoHTMLImageSize, 1);
  if (!Alt.empty()) WriteRVFExtraStrProperty(Stream, rvespAlt, Alt);
}

void TRVBulletItemInfo::SaveRVF(std::string& Out, TCustomRVData& RVData, bool ForceSameAsPrev) const
{
  WriteRVFItemHeader(Out, *this, RVData, GetRVFExtraPropertyCount() + 1, 0, ForceSameAsPrev);
  Out += RVFTextLine(ItemText) + "\r\n";
  SaveRVFExtraProperties(Out);
}

bool TRVBulletItemInfo::ReadRVFDataLine(std::string_view Line, TCustomRVData& RVData, int LineNo, int, int)
{
  if (LineNo > 0) return ReadRVFLine(Line, &RVData);
  ItemText = RVFTextLineToString(Line);
  return true;
}

// ---- hotspots

TRVHotspotItemInfo::TRVHotspotItemInfo(TCustomRVData* RVData) : TRVBulletItemInfo(RVData) { StyleNo = rvsHotspot; }

TRVHotspotItemInfo::TRVHotspotItemInfo(TCustomRVData* RVData, int AImageIndex, int AHotImageIndex,
                                       const TRVImageList* AImageList, TRVVAlign AVAlign)
  : TRVBulletItemInfo(RVData, AImageIndex, AImageList, AVAlign)
{
  StyleNo = rvsHotspot;
  HotImageIndex = AHotImageIndex;
}

int TRVHotspotItemInfo::GetImageIndex(bool Hot) const { return Hot ? HotImageIndex : ImageIndex; }

void TRVHotspotItemInfo::Assign(const TCustomRVItemInfo& Source)
{
  if (auto* s = dynamic_cast<const TRVHotspotItemInfo*>(&Source)) HotImageIndex = s->HotImageIndex;
  TRVBulletItemInfo::Assign(Source);
}

bool TRVHotspotItemInfo::GetBoolValueEx(TRVItemBoolPropertyEx Prop, const TRVStyle* ARVStyle) const
{
  switch (Prop) {
    case rvbpJump: case rvbpAllowsFocus: case rvbpXORFocus: return true;
    case rvbpHotColdJump: return ImageIndex != HotImageIndex;
    default: return TRVBulletItemInfo::GetBoolValueEx(Prop, ARVStyle);
  }
}

bool TRVHotspotItemInfo::SetExtraIntPropertyEx(int Prop, int Value)
{
  if (Prop != 201) return TRVBulletItemInfo::SetExtraIntPropertyEx(Prop, Value);
  HotImageIndex = Value;
  return true;
}

bool TRVHotspotItemInfo::GetExtraIntPropertyEx(int Prop, int& Value) const
{
  if (Prop != 201) return TRVBulletItemInfo::GetExtraIntPropertyEx(Prop, Value);
  Value = HotImageIndex;
  return true;
}

std::string TRVHotspotItemInfo::GetRVFHeaderTail(TCustomRVData& RVData) const
{
  return TRVBulletItemInfo::GetRVFHeaderTail(RVData) + " " + std::to_string(HotImageIndex);
}

bool TRVHotspotItemInfo::ReadRVFHeaderTail(std::string_view Tail, TCustomRVData& RVData)
{
  if (!ReadRVFImageReference(Tail, RVData)) return false;
  if (!ReadIntToken(Tail, HotImageIndex)) HotImageIndex = ImageIndex;
  return CheckRVFImageIndex(HotImageIndex, ImageList, RVData);
}

}  // namespace richtext
