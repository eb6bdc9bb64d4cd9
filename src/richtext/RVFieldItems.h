#pragma once
// Page number and page count fields: labels written as the PAGE and NUMPAGES
// fields of RTF and DOCX. The page shown while paginating belongs to the
// visual control; the writers show page 1 and "?".
#include <string>

#include "richtext/RVLabelItem.h"

namespace richtext {

constexpr int rvsPageNumber = -208;
constexpr int rvsPageCount = -209;

enum TRVPageNumberType {
  rvpntDefault, rvpntDecimal, rvpntDecimalDash, rvpntLowerAlpha, rvpntUpperAlpha, rvpntLowerRoman, rvpntUpperRoman
};

// A page number in the type's form; letters and Roman numerals of numbers
// below 1 (and Roman numerals past 3999) in decimal.
String PageNumberText(int Number, TRVPageNumberType NumberType);
// The field's format word ("Arabic", "ArabicDash" ...), empty for the default.
std::string PageNumberSwitchWord(TRVPageNumberType NumberType);

class TCustomRVFieldItemInfo : public TRVLabelItemInfo {
public:
  using TRVLabelItemInfo::TRVLabelItemInfo;
  ~TCustomRVFieldItemInfo() override;
};

class TCustomRVPageNumberItemInfo : public TCustomRVFieldItemInfo {
public:
  TCustomRVPageNumberItemInfo(TCustomRVData* RVData, int AStyleNo, const String& AText, int ATextStyleNo,
                              TRVPageNumberType ANumberType);
  ~TCustomRVPageNumberItemInfo() override;
  void Assign(const TCustomRVItemInfo& Source) override;
  bool GetBoolValue(TRVItemBoolProperty Prop) const override;
  bool GetBoolValueEx(TRVItemBoolPropertyEx Prop, const TRVStyle* ARVStyle) const override;
  // 600 NumberType; "pagenumbertype" in RVF when not the default.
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

  TRVPageNumberType NumberType = rvpntDefault;

protected:
  // The field's name ("PAGE", "NUMPAGES") and the result the writers show.
  virtual std::string FieldName() const = 0;
  virtual String FieldResult() const = 0;
};

class TRVPageNumberItemInfo : public TCustomRVPageNumberItemInfo {
public:
  explicit TRVPageNumberItemInfo(TCustomRVData* RVData, int ATextStyleNo = 0,
                                 TRVPageNumberType ANumberType = rvpntDefault);
  ~TRVPageNumberItemInfo() override;
  TCustomRVItemInfo* CreateSame(TCustomRVData* RVData) const override { return new TRVPageNumberItemInfo(RVData); }

protected:
  std::string FieldName() const override { return "PAGE"; }
  String FieldResult() const override { return PageNumberText(1, NumberType); }
};

class TRVPageCountItemInfo : public TCustomRVPageNumberItemInfo {
public:
  explicit TRVPageCountItemInfo(TCustomRVData* RVData, int ATextStyleNo = 0,
                                TRVPageNumberType ANumberType = rvpntDefault);
  ~TRVPageCountItemInfo() override;
  TCustomRVItemInfo* CreateSame(TCustomRVData* RVData) const override { return new TRVPageCountItemInfo(RVData); }

protected:
  std::string FieldName() const override { return "NUMPAGES"; }
  String FieldResult() const override { return u"?"; }
};

void RegisterFieldItems();
void UnregisterFieldItems();

}  // namespace richtext
