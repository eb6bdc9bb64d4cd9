#include "richtext/RVRTFReaderProps.h"

#include "richtext/CRVData.h"

namespace richtext {

namespace {

void RefuseNegative(int Value)
{
  if (Value < 0) throw EVuzuDedeError(u"Value must not be negative");
}

}  // namespace

void TRVRTFReaderProperties::Assign(const TRVRTFReaderProperties& Source)
{
  if (&Source == this) return;
  constexpr std::uint32_t kNotCopied =
      Bit(ConvertSymbolFonts) | Bit(IgnoreBookmarks) | Bit(UseCharsetForUnicode);
  FUnicodeMode = Source.FUnicodeMode;
  FTextStyleMode = Source.FTextStyleMode;
  FParaStyleMode = Source.FParaStyleMode;
  FTextStyleNo = Source.FTextStyleNo;
  FParaStyleNo = Source.FParaStyleNo;
  FConvertHighlight = Source.FConvertHighlight;
  FFlags = (FFlags & kNotCopied) | (Source.FFlags & ~kNotCopied);
}

void TRVRTFReaderProperties::SetTextStyleNo(int Value)
{
  RefuseNegative(Value);
  Set(FTextStyleNo, Value);
}

void TRVRTFReaderProperties::SetParaStyleNo(int Value)
{
  RefuseNegative(Value);
  Set(FParaStyleNo, Value);
}

void TRVRTFReaderProperties::SetFlag(TFlag F, bool Value)
{
  if (Flag(F) == Value) return;
  FFlags ^= Bit(F);
  Change();
}

int TRVRTFReaderProperties::HeaderFooterIndex(TRVRTFHeaderFooterType HFType)
{
  switch (HFType) {
    case rtf_hf_Header: return rvfhftNormalHeader;
    case rtf_hf_HeaderL: return rvfhftEvenPagesHeader;
    case rtf_hf_HeaderF: return rvfhftFirstPageHeader;
    case rtf_hf_Footer: return rvfhftNormalFooter;
    case rtf_hf_FooterL: return rvfhftEvenPagesFooter;
    case rtf_hf_FooterF: return rvfhftFirstPageFooter;
    default: return -1;
  }
}

TCustomRVData* TRVRTFReaderProperties::GetHFRVData(TRVRTFHeaderFooterType HFType) const
{
  const int index = HeaderFooterIndex(HFType);
  TRVDataRootProperties* root = FRVData ? FRVData->GetRootProperties() : nullptr;
  if (index < 0 || !root) return nullptr;
  return root->GetHeaderFooter(static_cast<TRVFullHeaderFooterType>(index));
}

void TRVRTFReaderProperties::SetHeader(TCustomRVData* Header, TRVHFType HeaderType)
{
  if (TRVDataRootProperties* root = FRVData ? FRVData->GetRootProperties() : nullptr) root->SetHeader(Header, HeaderType);
}

void TRVRTFReaderProperties::SetFooter(TCustomRVData* Footer, TRVHFType FooterType)
{
  if (TRVDataRootProperties* root = FRVData ? FRVData->GetRootProperties() : nullptr) root->SetFooter(Footer, FooterType);
}

}  // namespace richtext
