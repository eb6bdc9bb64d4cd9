#pragma once
// Rectangular inline items and the picture items built on them: their
// spacing, border and alignment, their img tag and CSS, and the picture a
// picture item holds.
#include <memory>
#include <string>

#include "richtext/RVGrCache.h"
#include "richtext/RVGrHandler.h"
#include "richtext/RVItem.h"

namespace richtext {

class TRVStyle;

// An inline item drawn as a rectangle: alignment, shift, inner spacing,
// border, outer spacing and colours, lengths in the style sheet's units.
class TRVRectItemInfo : public TCustomRVItemInfo {
public:
  using TCustomRVItemInfo::TCustomRVItemInfo;

  bool Hidden = false;
  bool DeleteProtect = false;
  int MinHeightOnPage = 0;
  TRVVAlign VAlign = rvvaBaseline;
  int VShift = 0;
  bool VShiftAbs = false;
  TRVStyleLength Spacing = 1;
  TRVStyleLength BorderWidth = 0;
  TRVStyleLength OuterHSpacing = 0;
  TRVStyleLength OuterVSpacing = 0;
  TColor BackgroundColor = clNone;
  TColor BorderColor = 0;

  void Assign(const TCustomRVItemInfo& Source) override;
  bool GetBoolValue(TRVItemBoolProperty Prop) const override;
  bool SetExtraIntProperty(TRVExtraItemProperty Prop, int Value) override;
  bool GetExtraIntProperty(TRVExtraItemProperty Prop, int& Value) const override;
  std::string GetRVFHeaderTail(TCustomRVData& RVData) const override;
  bool ReadRVFHeaderTail(std::string_view Tail, TCustomRVData& RVData) override;
  int GetRVFExtraPropertyCount() const override;
  void SaveRVFExtraProperties(std::string& Stream) const override;
  // A border is drawn when it has a width and a colour.
  bool HasBorder() const { return BorderWidth > 0 && BorderColor != clNone; }
  // The border's colour in the RTF tables, and the group that opens the
  // border of an inline run ("" without a border); the caller closes it.
  void FillRTFTables(TCustomRVRTFTables& Tables, std::vector<int>* ListOverrideCountList,
                     TCustomRVData& RVData) override;
  std::string RTFBorderOpening(const TRVStyle& Style, const TRVRTFSavingData& SavingData) const;
  // Spacing, border, outer spacing, and the shift when it is a length.
  void ConvertToDifferentUnits(const TRVStyle& Style, int OldUnits, int NewUnits, bool Recursive) override;

  // The content's size in HTML pixels at 96 per inch (the kind's own picture).
  virtual int GetImageWidth(const TRVStyle&) const { return 0; }
  virtual int GetImageHeight(const TRVStyle&) const { return 0; }
  // W and H in style units: the item's set size, else its image's; IsResized
  // when a size was set.
  virtual void GetImageSizeForHTML(const TRVStyle& Style, bool& IsResized, int& W, int& H) const;
  std::string GetHTMLImgAttributes(const TCustomRVData& RVData, StringView Alt, bool NoHTMLImageSize,
                                   const TRVHTMLSavingData& SavingData, bool AddSpace) const;
  virtual std::string GetCSS(const TCustomRVData& RVData, bool NoPadding, bool NoColor, bool ANoHTMLImageSize,
                             bool NoVAlign, const TRVHTMLSavingData& SavingData) const;
  // ' style="..." ' when CSS is used and there is any, else empty.
  std::string GetStyleAttribute(const TCustomRVData& RVData, bool NoPadding, bool NoColor, bool ANoHTMLImageSize,
                                bool NoVAlign, const TRVHTMLSavingData& SavingData) const;
  std::string SaveImageToHTML(const TCustomRVData& RVData, StringView Location, StringView Alt, bool NoHTMLImageSize,
                              const TRVHTMLSavingData& SavingData) const;
};

// A picture inline in a paragraph (StyleNo -3); the hot picture (-10) is a link.
class TRVGraphicItemInfo : public TRVRectItemInfo {
public:
  explicit TRVGraphicItemInfo(TCustomRVData* RVData);
  // The item holding Image (none leaves the holder empty).
  TRVGraphicItemInfo(TCustomRVData* RVData, std::unique_ptr<TRVGraphic> Image, TRVVAlign AVAlign = rvvaBaseline);
  TCustomRVItemInfo* CreateSame(TCustomRVData* RVData) const override { return new TRVGraphicItemInfo(RVData); }

  TRVGraphicHolder& Holder() { return FHolder; }
  const TRVGraphicHolder& Holder() const { return FHolder; }
  // The picture (none while the holder is empty).
  const TRVGraphic* Image() const { return FHolder.GetGraphicAsIs(); }
  void SetImage(std::unique_ptr<TRVGraphic> Image);

  TRVStyleLength ImageWidth = 0;
  TRVStyleLength ImageHeight = 0;
  bool NoHTMLImageSize = false;
  bool Resizable = true;
  bool SmoothScaling = true;
  String Alt;
  String ImageFileName;

  void Assign(const TCustomRVItemInfo& Source) override;
  bool GetBoolValue(TRVItemBoolProperty Prop) const override;
  bool SetExtraIntProperty(TRVExtraItemProperty Prop, int Value) override;
  bool GetExtraIntProperty(TRVExtraItemProperty Prop, int& Value) const override;
  bool SetExtraStrProperty(TRVExtraItemStrProperty Prop, const String& Value) override;
  bool GetExtraStrProperty(TRVExtraItemStrProperty Prop, String& Value) const override;

  int GetImageWidth(const TRVStyle& Style) const override;
  int GetImageHeight(const TRVStyle& Style) const override;
  std::string GetCSS(const TCustomRVData& RVData, bool NoPadding, bool NoColor, bool ANoHTMLImageSize, bool NoVAlign,
                     const TRVHTMLSavingData& SavingData) const override;
  void SaveToHTML(std::string& Out, TCustomRVData& RVData, TRVHTMLSavingData& SavingData, int ItemNo) override;
  // The image text of the item's file (rvmdsoUseItemImageFileNames) or of
  // the picture saved as the next numbered file or inline; nothing without a location.
  String AsMarkdown(TCustomRVData& RVData, int ItemNo, TRVMarkdownSavingData& SaveData,
                    bool& ShouldEncode) const override;
  void SaveRTF(qvx::TStream& Stream, TCustomRVData& RVData, bool HiddenParent, TRVRTFDocType DocType,
               TRVRTFSavingData& SavingData, int Level, int ItemNo) override;
  // Stores the picture as the next "img" n media file of the package.
  void SaveOOXML(qvx::TStream& Stream, TCustomRVData& RVData, int ItemNo, TRVDocXSavingData& SavingData,
                 bool HiddenParent) override;
  std::string GetAdditionalOOXMLRunProperties(TCustomRVData& RVData, int ItemNo,
                                              TRVDocXSavingData& SavingData) const override;
  int GetRVFExtraPropertyCount() const override;
  void SaveRVFExtraProperties(std::string& Stream) const override;
  void SaveRVF(std::string& Out, TCustomRVData& RVData, bool ForceSameAsPrev) const override;
  bool ReadRVFDataLine(std::string_view Line, TCustomRVData& RVData, int LineNo, int LineCount,
                       int DataMode) override;

private:
  TRVGraphicHolder FHolder;
};

class TRVHotGraphicItemInfo : public TRVGraphicItemInfo {
public:
  explicit TRVHotGraphicItemInfo(TCustomRVData* RVData);
  TRVHotGraphicItemInfo(TCustomRVData* RVData, std::unique_ptr<TRVGraphic> Image, TRVVAlign AVAlign = rvvaBaseline);
  TCustomRVItemInfo* CreateSame(TCustomRVData* RVData) const override { return new TRVHotGraphicItemInfo(RVData); }
  bool GetBoolValueEx(TRVItemBoolPropertyEx Prop, const TRVStyle* ARVStyle) const override;
};

}  // namespace richtext
