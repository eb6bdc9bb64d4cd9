#pragma once
// Labels: inline items that show a short text of their own in a text style
// and write it as an ordinary run in every format. Sequence numbers, page
// fields, the table of contents and notes build on them.
#include <cstdint>
#include <string>

#include "richtext/RVPictureItem.h"

namespace richtext {

constexpr int rvsLabel = -200;

// What a change of an item property asks of the layout.
enum TRVReformatType { rvrfNone, rvrfNormal, rvrfFull, rvrfRepaint };

// The decimal value of a "name=value" line (0 when it is not a number).
int RVFPropertyInt(const String& Value);

// The text inside a label's minimum width.
enum TRVLabelAlignment { rvlaLeft, rvlaRight, rvlaCenter };

class TRVLabelItemInfo : public TRVRectItemInfo {
public:
  explicit TRVLabelItemInfo(TCustomRVData* RVData);
  TRVLabelItemInfo(TCustomRVData* RVData, const String& AText, int ATextStyleNo);
  ~TRVLabelItemInfo() override;
  TCustomRVItemInfo* CreateSame(TCustomRVData* RVData) const override { return new TRVLabelItemInfo(RVData); }
  void Assign(const TCustomRVItemInfo& Source) override;

  int GetAssociatedTextStyleNo() const override { return TextStyleNo; }
  void SetAssociatedTextStyleNo(int Value) override { TextStyleNo = Value; }
  bool GetBoolValue(TRVItemBoolProperty Prop) const override;
  bool GetBoolValueEx(TRVItemBoolPropertyEx Prop, const TRVStyle* ARVStyle) const override;
  void GetImageSizeForHTML(const TRVStyle&, bool& IsResized, int& W, int& H) const override;

  // 200 protect, 201 removeinternalleading, 202 cursor, 203 minwidth,
  // 204 alignment, 205 removespacebelow, 206 usetypometric; string 200 Text.
  bool SetExtraIntPropertyEx(int Prop, int Value) override;
  bool GetExtraIntPropertyEx(int Prop, int& Value) const override;
  bool SetExtraStrPropertyEx(int Prop, const String& Value) override;
  bool GetExtraStrPropertyEx(int Prop, String& Value) const override;
  bool SetExtraCustomProperty(const std::string& Name, const String& Value) override;
  // The reformat a change of an extra property needs.
  virtual TRVReformatType GetExtraIntPropertyReformat(int Prop) const;
  virtual TRVReformatType GetExtraStrPropertyReformat(int Prop) const;

  int GetRVFExtraPropertyCount() const override;
  void SaveRVFExtraProperties(std::string& Stream) const override;
  void SaveRVF(std::string& Out, TCustomRVData& RVData, bool ForceSameAsPrev) const override;
  bool ReadRVFDataLine(std::string_view Line, TCustomRVData& RVData, int LineNo, int LineCount,
                       int DataMode) override;

  void SaveRTF(qvx::TStream& Stream, TCustomRVData& RVData, bool HiddenParent, TRVRTFDocType DocType,
               TRVRTFSavingData& SavingData, int Level, int ItemNo) override;
  // The run text alone (notes write it as their custom mark).
  void DoSaveRTF(qvx::TStream& Stream, TCustomRVData& RVData, int ItemNo, TRVRTFSavingData& SavingData);
  void SaveOOXML(qvx::TStream& Stream, TCustomRVData& RVData, int ItemNo, TRVDocXSavingData& SavingData,
                 bool HiddenParent) override;
  std::string GetAdditionalOOXMLRunProperties(TCustomRVData& RVData, int ItemNo,
                                              TRVDocXSavingData& SavingData) const override;
  std::string GetCSS(const TCustomRVData& RVData, bool NoPadding, bool NoColor, bool ANoHTMLImageSize, bool NoVAlign,
                     const TRVHTMLSavingData& SavingData) const override;
  void SaveToHTML(std::string& Out, TCustomRVData& RVData, TRVHTMLSavingData& SavingData, int ItemNo) override;
  String AsText(TCustomRVData& RVData, int ItemNo, const TRVTextSavingData& SaveData) const override;
  String AsMarkdown(TCustomRVData& RVData, int ItemNo, TRVMarkdownSavingData& SaveData,
                    bool& ShouldEncode) const override;
  void ConvertToDifferentUnits(const TRVStyle& Style, int OldUnits, int NewUnits, bool Recursive) override;

  // The text style the item is written with: TextStyleNo resolved through the
  // paragraph's default style and the style templates (written back to the
  // item when it changes); a number outside the style sheet gives 0.
  int GetOutputTextStyleNo(TCustomRVData& RVData);
  // Whether the item or its parent is hidden.
  bool IsHiddenIn(TCustomRVData& RVData, int ItemNo, bool HiddenParent) const;

  String Text;
  // RV_DEFAULT_STYLE_NO: the default text style of the item's paragraph style.
  int TextStyleNo = 0;
  bool ProtectTextStyleNo = false;
  TRVStyleLength MinWidth = 0;
  TRVLabelAlignment Alignment = rvlaLeft;
  std::uint16_t Cursor = 0;
  bool RemoveInternalLeading = false;
  bool RemoveSpaceBelow = false;
  bool UseTypoMetric = true;

protected:
  // The four lines between the text and the item name (text style, minimum
  // width, alignment, protection), which derived kinds write as one block.
  void SaveRVFLabelLines(std::string& Out, TCustomRVData& RVData) const;
  bool ReadRVFLabelLine(std::string_view Line, TCustomRVData& RVData, int Index);
};

// Registers and unregisters the label kind with the item registry.
void RegisterLabelItem();
void UnregisterLabelItem();

}  // namespace richtext
