// The table-of-contents item: its level, RVF line and TOC fields.
#include "richtext/RVTOCItem.h"

#include "Common/xStreams.h"
#include "richtext/CRVData.h"
#include "richtext/RVFuncs.h"
#include "richtext/RVRTFSave.h"
#include "richtext/RVRTFWriter.h"
#include "richtext/RVStyle.h"

namespace richtext {

namespace {

constexpr int kMaxLevelProp = 600;
constexpr const char* kMaxLevelKey = "maxlevel";
constexpr int kDefaultMaxLevel = 3;

}  // namespace

TRVTOCItemInfo::TRVTOCItemInfo(TCustomRVData* RVData) : TRVLabelItemInfo(RVData)
{
  StyleNo = rvsTOC;
  Text = kTOCLabelText;
}

TRVTOCItemInfo::TRVTOCItemInfo(TCustomRVData* RVData, int AMaxLevel) : TRVTOCItemInfo(RVData) { MaxLevel = AMaxLevel; }

TRVTOCItemInfo::~TRVTOCItemInfo() = default;

void TRVTOCItemInfo::Assign(const TCustomRVItemInfo& Source)
{
  if (auto* s = dynamic_cast<const TRVTOCItemInfo*>(&Source)) MaxLevel = s->MaxLevel;
  TRVLabelItemInfo::Assign(Source);
}

bool TRVTOCItemInfo::SetExtraIntPropertyEx(int Prop, int Value)
{
  if (Prop != kMaxLevelProp) return TRVLabelItemInfo::SetExtraIntPropertyEx(Prop, Value);
  MaxLevel = Value;
  return true;
}

bool TRVTOCItemInfo::GetExtraIntPropertyEx(int Prop, int& Value) const
{
  if (Prop != kMaxLevelProp) return TRVLabelItemInfo::GetExtraIntPropertyEx(Prop, Value);
  Value = MaxLevel;
  return true;
}

bool TRVTOCItemInfo::SetExtraCustomProperty(const std::string& Name, const String& Value)
{
  if (Name != kMaxLevelKey) return TRVLabelItemInfo::SetExtraCustomProperty(Name, Value);
  MaxLevel = RVFPropertyInt(Value);
  return true;
}

TRVReformatType TRVTOCItemInfo::GetExtraIntPropertyReformat(int Prop) const
{
  return Prop == kMaxLevelProp ? rvrfNone : TRVLabelItemInfo::GetExtraIntPropertyReformat(Prop);
}

int TRVTOCItemInfo::GetRVFExtraPropertyCount() const
{
  return TRVLabelItemInfo::GetRVFExtraPropertyCount() + (MaxLevel != kDefaultMaxLevel);
}

void TRVTOCItemInfo::SaveRVFExtraProperties(std::string& Stream) const
{
  TRVLabelItemInfo::SaveRVFExtraProperties(Stream);
  if (MaxLevel != kDefaultMaxLevel) WriteRVFIntLine(Stream, kMaxLevelKey, MaxLevel);
}

void TRVTOCItemInfo::SaveRTF(qvx::TStream& Stream, TCustomRVData& RVData, bool HiddenParent, TRVRTFDocType,
                             TRVRTFSavingData&, int, int ItemNo)
{
  const bool hidden = IsHiddenIn(RVData, ItemNo, HiddenParent);
  const TRVCodePage codePage = RVData.GetStyleCodePage(GetOutputTextStyleNo(RVData));
  std::string out = hidden ? "{\\v" : "";
  out += "{\\field\\flddirty{\\*\\fldinst { TOC \\\\o \"1-" + std::to_string(MaxLevel) +
         "\" \\\\h \\\\z \\\\u }}{\\fldrslt {" +
         UnicodeToRTFString(kTOCPlaceholder, codePage, RTFDuplicatesUnicode(RVData), false, false, false) + "}}}";
  if (hidden) out += "}";
  Stream.WriteBytes(out);
}

void TRVTOCItemInfo::SaveOOXMLBeforeRun(qvx::TStream& Stream, TCustomRVData&, int, TRVDocXSavingData&, bool)
{
  Stream.WriteBytes("<w:fldSimple w:instr=\" TOC \\o &quot;1-" + std::to_string(MaxLevel) +
                    "&quot; \\h \\z \\u \">");
}

void TRVTOCItemInfo::SaveOOXML(qvx::TStream& Stream, TCustomRVData&, int, TRVDocXSavingData&, bool)
{
  Stream.WriteBytes(OOXMLTextElement("w:t", EncodeXmlUtf8Text(kTOCPlaceholder)));
}

void TRVTOCItemInfo::SaveOOXMLAfterRun(qvx::TStream& Stream, TCustomRVData&, int, TRVDocXSavingData&, bool)
{
  Stream.WriteBytes("</w:fldSimple>");
}

void RegisterTOCItem() { RegisterItemTypeClass(rvsTOC, RVCreateItem<TRVTOCItemInfo>); }

void UnregisterTOCItem() { UnregisterItemTypeClass(RVCreateItem<TRVTOCItemInfo>); }

}  // namespace richtext
