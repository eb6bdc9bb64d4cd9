#pragma once
// The document of a note, side note or text box: its items belong to the
// owner item, and every question about the surrounding document goes to the
// outermost document.
#include "richtext/CRVData.h"

namespace richtext {

class TRVSubData : public TCustomRVData {
public:
  // Flags rvflTrim, rvflMouseXYAlwaysCorrect and rvflCanUseCustomPPI.
  TRVSubData(TCustomRVItemInfo* AOwner, TCustomRVData* AMainRVData);

  TRVFlags GetFlags() const override { return FFlags; }
  void SetFlags(TRVFlags Value) override { FFlags = Value; }
  TCustomRVData* GetParentData() const override { return FMainRVData->GetAbsoluteRootData(); }
  TCustomRVData* GetRootData() override { return FMainRVData->GetAbsoluteRootData(); }
  TCustomRVData* GetAbsoluteParentData() const override { return FMainRVData->GetAbsoluteRootData(); }
  TCustomRVData* GetAbsoluteRootData() override { return FMainRVData->GetAbsoluteRootData(); }
  // Print fields live in the main text only.
  TRVPrintFieldList* GetPrintFieldList(bool) override { return nullptr; }

  TCustomRVItemInfo* Owner() const { return FOwner; }
  TCustomRVData* MainRVData() const { return FMainRVData; }
  // The owner moved into another document.
  void SetMainRVData(TCustomRVData* Value) { FMainRVData = Value; }

private:
  TRVFlags FFlags;
  TCustomRVItemInfo* FOwner;
  TCustomRVData* FMainRVData;
};

}  // namespace richtext
