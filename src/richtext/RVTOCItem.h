#pragma once
// The table-of-contents item: a label written as a TOC field that the word
// processor fills when it updates fields; the document builds no table.
#include <string>

#include "richtext/RVLabelItem.h"

namespace richtext {

constexpr int rvsTOC = -210;

// The label text the item shows, and the field result until it is updated.
inline constexpr const char16_t* kTOCLabelText = u"{TOC}";
inline constexpr const char16_t* kTOCPlaceholder = u"[Update fields to build a table of contents]";

class TRVTOCItemInfo : public TRVLabelItemInfo {
public:
  explicit TRVTOCItemInfo(TCustomRVData* RVData);
  TRVTOCItemInfo(TCustomRVData* RVData, int AMaxLevel);
  ~TRVTOCItemInfo() override;
  TCustomRVItemInfo* CreateSame(TCustomRVData* RVData) const override { return new TRVTOCItemInfo(RVData); }
  void Assign(const TCustomRVItemInfo& Source) override;

  // 600 MaxLevel; "maxlevel" in RVF when not 3.
  bool SetExtraIntPropertyEx(int Prop, int Value) override;
  bool GetExtraIntPropertyEx(int Prop, int& Value) const override;
  bool SetExtraCustomProperty(const std::string& Name, const String& Value) override;
  TRVReformatType GetExtraIntPropertyReformat(int Prop) const override;
  int GetRVFExtraPropertyCount() const override;
  void SaveRVFExtraProperties(std::string& Stream) const override;

  void SaveRTF(qvx::TStream& Stream, TCustomRVData& RVData, bool HiddenParent, TRVRTFDocType DocType,
               TRVRTFSavingData& SavingData, int Level, int ItemNo) override;
  void SaveOOXML(qvx::TStream& Stream, TCustomRVData& RVData, int ItemNo, TRVDocXSavingData& SavingData,
                 bool HiddenParent) override;
  void SaveOOXMLBeforeRun(qvx::TStream& Stream, TCustomRVData& RVData, int ItemNo, TRVDocXSavingData& SavingData,
                          bool HiddenParent) override;
  void SaveOOXMLAfterRun(qvx::TStream& Stream, TCustomRVData& RVData, int ItemNo, TRVDocXSavingData& SavingData,
                         bool HiddenParent) override;

  // The deepest outline level listed.
  int MaxLevel = 3;
};

void RegisterTOCItem();
void UnregisterTOCItem();

}  // namespace richtext
