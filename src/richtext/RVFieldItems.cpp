// Page number and page count fields: number texts, the PAGE and NUMPAGES
// fields and their RVF line.
#include "richtext/RVFieldItems.h"

#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "richtext/CRVData.h"
#include "richtext/RVFuncs.h"
#include "richtext/RVRTFSave.h"
#include "richtext/RVRTFWriter.h"
#include "richtext/RVStyle.h"
#include "richtext/RVUni.h"

namespace richtext {

namespace {

// One property under two names: this number is used by the integer property calls, the key below
// by the RVF text. Documents already saved contain the key, so changing it would make their number
// type unreadable.
constexpr int kNumberTypeProp = 600;
constexpr const char* kNumberTypeKey = "pagenumbertype";

TRVPageNumberType ToPageNumberType(int Value)
{
  // A value outside the enum, such as -1 or one read from a damaged document, becomes the default.
  // PageNumberSwitchWord relies on this range when it indexes its table.
  return Value >= rvpntDefault && Value <= rvpntUpperRoman ? static_cast<TRVPageNumberType>(Value) : rvpntDefault;
}

}  // namespace

String PageNumberText(int Number, TRVPageNumberType NumberType)
{
  const String decimal = qvx::Utf8ToString(std::to_string(Number));
  // For 4 the dashed form is "- 4 -", lower Roman is "iv" and upper Roman "IV". Types without a
  // case of their own give the plain decimal number.
  switch (NumberType) {
    case rvpntDecimalDash: return u"- " + decimal + u" -";
    case rvpntLowerAlpha: return LowerCaseW(IntToLetters(Number));
    case rvpntUpperAlpha: return IntToLetters(Number);
    case rvpntLowerRoman: return LowerCaseW(IntToRoman(Number));
    case rvpntUpperRoman: return IntToRoman(Number);
    default: return decimal;
  }
}

std::string PageNumberSwitchWord(TRVPageNumberType NumberType)
{
  // Indexed directly by the enum value, so the order must follow TRVPageNumberType and a new type
  // needs its word here. The empty first word means that no format switch is written. Letter case
  // matters in these words: "roman" asks for iv, "ROMAN" for IV.
  static constexpr const char* kWords[] = {"", "Arabic", "ArabicDash", "alphabetic", "ALPHABETIC", "roman", "ROMAN"};
  return kWords[NumberType];
}

TCustomRVFieldItemInfo::~TCustomRVFieldItemInfo() = default;

// ---------------------------------------------------------------- page fields

TCustomRVPageNumberItemInfo::TCustomRVPageNumberItemInfo(TCustomRVData* RVData, int AStyleNo, const String& AText,
                                                         int ATextStyleNo, TRVPageNumberType ANumberType)
  : TCustomRVFieldItemInfo(RVData, AText, ATextStyleNo), NumberType(ANumberType)
{
  // The number passed by the derived class tells the two kinds of field apart: rvsPageNumber or
  // rvsPageCount.
  StyleNo = AStyleNo;
}

TCustomRVPageNumberItemInfo::~TCustomRVPageNumberItemInfo() = default;

void TCustomRVPageNumberItemInfo::Assign(const TCustomRVItemInfo& Source)
{
  // The cast accepts either kind of page field, so a page count can take the number type of a page
  // number. Any other source leaves the type as it was.
  if (auto* s = dynamic_cast<const TCustomRVPageNumberItemInfo*>(&Source)) NumberType = s->NumberType;
  TCustomRVFieldItemInfo::Assign(Source);
}

bool TCustomRVPageNumberItemInfo::GetBoolValue(TRVItemBoolProperty Prop) const
{
  return Prop == rvbpIsPrintField || TCustomRVFieldItemInfo::GetBoolValue(Prop);
}

bool TCustomRVPageNumberItemInfo::GetBoolValueEx(TRVItemBoolPropertyEx Prop, const TRVStyle* ARVStyle) const
{
  return Prop == rvbpHasPrintingWidth || TCustomRVFieldItemInfo::GetBoolValueEx(Prop, ARVStyle);
}

bool TCustomRVPageNumberItemInfo::SetExtraIntPropertyEx(int Prop, int Value)
{
  if (Prop != kNumberTypeProp) return TCustomRVFieldItemInfo::SetExtraIntPropertyEx(Prop, Value);
  NumberType = ToPageNumberType(Value);
  // True means that the property is known, not that the value was valid; an invalid one has been
  // replaced by the default.
  return true;
}

bool TCustomRVPageNumberItemInfo::GetExtraIntPropertyEx(int Prop, int& Value) const
{
  if (Prop != kNumberTypeProp) return TCustomRVFieldItemInfo::GetExtraIntPropertyEx(Prop, Value);
  Value = NumberType;
  return true;
}

bool TCustomRVPageNumberItemInfo::SetExtraCustomProperty(const std::string& Name, const String& Value)
{
  if (Name != kNumberTypeKey) return TCustomRVFieldItemInfo::SetExtraCustomProperty(Name, Value);
  // The text form goes through the integer setter, so both ways of setting the type share one
  // range check.
  return SetExtraIntPropertyEx(kNumberTypeProp, RVFPropertyInt(Value));
}

TRVReformatType TCustomRVPageNumberItemInfo::GetExtraIntPropertyReformat(int Prop) const
{
  return Prop == kNumberTypeProp ? rvrfNormal : TCustomRVFieldItemInfo::GetExtraIntPropertyReformat(Prop);
}

int TCustomRVPageNumberItemInfo::GetRVFExtraPropertyCount() const
{
  // The comparison adds 1 or 0. It must match the condition in SaveRVFExtraProperties, so that the
  // count equals the number of lines really written.
  return TCustomRVFieldItemInfo::GetRVFExtraPropertyCount() + (NumberType != rvpntDefault);
}

void TCustomRVPageNumberItemInfo::SaveRVFExtraProperties(std::string& Stream) const
{
  TCustomRVFieldItemInfo::SaveRVFExtraProperties(Stream);
  if (NumberType != rvpntDefault) WriteRVFIntLine(Stream, kNumberTypeKey, NumberType);
}

void TCustomRVPageNumberItemInfo::SaveRTF(qvx::TStream& Stream, TCustomRVData& RVData, bool HiddenParent,
                                          TRVRTFDocType, TRVRTFSavingData&, int, int ItemNo)
{
  const bool hidden = IsHiddenIn(RVData, ItemNo, HiddenParent);
  const std::string word = PageNumberSwitchWord(NumberType);
  // RTF needs a backslash doubled to stand for itself, so the output has two before the asterisk
  // and the field code reads as one. The DOCX version writes a single one.
  const std::string switchText = word.empty() ? word : " \\\\* " + word;
  // Without a style sheet the code page passed on is 0.
  const TRVStyle* style = RVData.GetRVStyle();
  std::string out = hidden ? "{\\v" : "";
  // The fldinst group holds the instruction and the fldrslt group the last known result, which a
  // reader can show until it updates the field.
  out += "{\\field\\fldedit{\\*\\fldinst {" + FieldName() + " " + switchText + " \\\\* MERGEFORMAT }}{\\fldrslt {" +
         UnicodeToRTFStringSimple(FieldResult(), style ? style->DefCodePage() : 0, RTFDuplicatesUnicode(RVData)) +
         "}}}";
  // Closes the group opened with \v, which limits the hidden attribute to this field.
  if (hidden) out += "}";
  Stream.WriteBytes(out);
}

void TCustomRVPageNumberItemInfo::SaveOOXMLBeforeRun(qvx::TStream& Stream, TCustomRVData&, int, TRVDocXSavingData&,
                                                     bool)
{
  // The field element opened here surrounds the run and is closed in SaveOOXMLAfterRun, so the
  // writer must call both. Upper Roman adds \* ROMAN before \* MERGEFORMAT; the default type adds
  // nothing.
  const std::string word = PageNumberSwitchWord(NumberType);
  Stream.WriteBytes("<w:fldSimple w:instr=\" " + FieldName() + " " + (word.empty() ? word : " \\* " + word) +
                    " \\* MERGEFORMAT \">");
}

void TCustomRVPageNumberItemInfo::SaveOOXML(qvx::TStream& Stream, TCustomRVData&, int, TRVDocXSavingData&, bool)
{
  // Only the text element is written, because the writer has already opened the run and put its
  // properties in.
  Stream.WriteBytes(OOXMLTextElement("w:t", EncodeXmlUtf8Text(FieldResult())));
}

void TCustomRVPageNumberItemInfo::SaveOOXMLAfterRun(qvx::TStream& Stream, TCustomRVData&, int, TRVDocXSavingData&,
                                                    bool)
{
  Stream.WriteBytes("</w:fldSimple>");
}

TRVPageNumberItemInfo::TRVPageNumberItemInfo(TCustomRVData* RVData, int ATextStyleNo, TRVPageNumberType ANumberType)
  : TCustomRVPageNumberItemInfo(RVData, rvsPageNumber, u"{p}", ATextStyleNo, ANumberType)
{
}

TRVPageNumberItemInfo::~TRVPageNumberItemInfo() = default;

TRVPageCountItemInfo::TRVPageCountItemInfo(TCustomRVData* RVData, int ATextStyleNo, TRVPageNumberType ANumberType)
  : TCustomRVPageNumberItemInfo(RVData, rvsPageCount, u"{P}", ATextStyleNo, ANumberType)
{
}

TRVPageCountItemInfo::~TRVPageCountItemInfo() = default;

void RegisterFieldItems()
{
  // Each type registered here needs its counterpart in UnregisterFieldItems.
  RegisterItemTypeClass(rvsPageNumber, RVCreateItem<TRVPageNumberItemInfo>);
  RegisterItemTypeClass(rvsPageCount, RVCreateItem<TRVPageCountItemInfo>);
}

void UnregisterFieldItems()
{
  // Types are removed by their creator function, not by style number, so these must be the same
  // instantiations that were registered.
  UnregisterItemTypeClass(RVCreateItem<TRVPageCountItemInfo>);
  UnregisterItemTypeClass(RVCreateItem<TRVPageNumberItemInfo>);
}

}  // namespace richtext
