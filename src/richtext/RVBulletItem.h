#pragma once
// Bullets (StyleNo -6) and hotspots (-4): inline items that show an image of
// an image list the document does not own; a hotspot is a link with a second
// image for the mouse.
#include "richtext/RVImageList.h"
#include "richtext/RVPictureItem.h"

namespace richtext {

class TRVBulletItemInfo : public TRVRectItemInfo {
public:
  explicit TRVBulletItemInfo(TCustomRVData* RVData);
  TRVBulletItemInfo(TCustomRVData* RVData, int AImageIndex, const TRVImageList* AImageList,
                    TRVVAlign AVAlign = rvvaBaseline);
  TCustomRVItemInfo* CreateSame(TCustomRVData* RVData) const override { return new TRVBulletItemInfo(RVData); }

  const TRVImageList* ImageList = nullptr;
  int ImageIndex = 0;
  bool NoHTMLImageSize = false;
  String Alt;

  // The image shown (Hot: under the mouse).
  virtual int GetImageIndex(bool Hot) const;

  void Assign(const TCustomRVItemInfo& Source) override;
  bool GetBoolValue(TRVItemBoolProperty Prop) const override;
  bool GetBoolValueEx(TRVItemBoolPropertyEx Prop, const TRVStyle* ARVStyle) const override;
  bool SetExtraIntProperty(TRVExtraItemProperty Prop, int Value) override;
  bool GetExtraIntProperty(TRVExtraItemProperty Prop, int& Value) const override;
  // 200: ImageIndex.
  bool SetExtraIntPropertyEx(int Prop, int Value) override;
  bool GetExtraIntPropertyEx(int Prop, int& Value) const override;
  bool SetExtraStrProperty(TRVExtraItemStrProperty Prop, const String& Value) override;
  bool GetExtraStrProperty(TRVExtraItemStrProperty Prop, String& Value) const override;

  // The image list's image size (0 without a list).
  int GetImageWidth(const TRVStyle& Style) const override;
  int GetImageHeight(const TRVStyle& Style) const override;
  // Never resized: the image list's size in style units.
  void GetImageSizeForHTML(const TRVStyle& Style, bool& IsResized, int& W, int& H) const override;

  void SaveToHTML(std::string& Out, TCustomRVData& RVData, TRVHTMLSavingData& SavingData, int ItemNo) override;
  void SaveRTF(qvx::TStream& Stream, TCustomRVData& RVData, bool HiddenParent, TRVRTFDocType DocType,
               TRVRTFSavingData& SavingData, int Level, int ItemNo) override;
  // Stores the image once per list as "bullet" L "_" index; "<w:t/>" when it is not in the list.
  void SaveOOXML(qvx::TStream& Stream, TCustomRVData& RVData, int ItemNo, TRVDocXSavingData& SavingData,
                 bool HiddenParent) override;
  String AsMarkdown(TCustomRVData& RVData, int ItemNo, TRVMarkdownSavingData& SaveData,
                    bool& ShouldEncode) const override;

  // RVF: the tail "tag index" (a bullet without an image list writes the tag
  // -1); an index the list lacks is a warning and becomes 0 or fails the read.
  std::string GetRVFHeaderTail(TCustomRVData& RVData) const override;
  bool ReadRVFHeaderTail(std::string_view Tail, TCustomRVData& RVData) override;
  int GetRVFExtraPropertyCount() const override;
  void SaveRVFExtraProperties(std::string& Stream) const override;
  void SaveRVF(std::string& Out, TCustomRVData& RVData, bool ForceSameAsPrev) const override;
  bool ReadRVFDataLine(std::string_view Line, TCustomRVData& RVData, int LineNo, int LineCount,
                       int DataMode) override;

protected:
  // Whether the record writes the "valign" line (hotspots carry no alignment).
  virtual bool SavesVAlignLine() const { return VAlign != rvvaBaseline; }
  // Checks an index read from RVF against the list: false fails the read.
  static bool CheckRVFImageIndex(int& Index, const TRVImageList* List, TCustomRVData& RVData);
  // The tail's image list tag (turned into a list by the document's owner) and image index.
  bool ReadRVFImageReference(std::string_view& Tail, TCustomRVData& RVData);
};

class TRVHotspotItemInfo : public TRVBulletItemInfo {
public:
  explicit TRVHotspotItemInfo(TCustomRVData* RVData);
  TRVHotspotItemInfo(TCustomRVData* RVData, int AImageIndex, int AHotImageIndex, const TRVImageList* AImageList,
                     TRVVAlign AVAlign = rvvaBaseline);
  TCustomRVItemInfo* CreateSame(TCustomRVData* RVData) const override { return new TRVHotspotItemInfo(RVData); }

  int HotImageIndex = 0;

  int GetImageIndex(bool Hot) const override;
  void Assign(const TCustomRVItemInfo& Source) override;
  bool GetBoolValueEx(TRVItemBoolPropertyEx Prop, const TRVStyle* ARVStyle) const override;
  // 201: HotImageIndex.
  bool SetExtraIntPropertyEx(int Prop, int Value) override;
  bool GetExtraIntPropertyEx(int Prop, int& Value) const override;
  // "tag index hotindex"; a tail without the hot index reads it as the index.
  std::string GetRVFHeaderTail(TCustomRVData& RVData) const override;
  bool ReadRVFHeaderTail(std::string_view Tail, TCustomRVData& RVData) override;

protected:
  bool SavesVAlignLine() const override { return false; }
};

}  // namespace richtext
