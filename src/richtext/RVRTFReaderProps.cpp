#include "richtext/RVRTFReaderProps.h"

#include "richtext/CRVData.h"
#include "richtext/RVFuncs.h"

namespace richtext {

namespace {

void RefuseNegative(int Value)
{
  if (Value < 0) throw EVuzuDedeError(u"Value must not be negative");
}

StringView TrimmedCode(StringView s)
{
  while (!s.empty() && s.front() < 33) s.remove_prefix(1);
  while (!s.empty() && s.back() < 33) s.remove_suffix(1);
  return s;
}

bool StartsWithWord(StringView s, std::u16string_view word)
{
  if (s.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if ((s[i] >= u'a' && s[i] <= u'z' ? s[i] - 32 : s[i]) != word[i]) return false;
  return true;
}

// A backslash before a backslash or a quote dropped, in one pass.
String Unescaped(StringView s)
{
  String out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == u'\\' && i + 1 < s.size() && (s[i + 1] == u'\\' || s[i + 1] == u'"')) ++i;
    out += s[i];
  }
  return out;
}

// The value of a switch from At: quoted up to the next quote without a
// backslash before it, else up to the next space; At moves past it.
String SwitchValue(StringView s, std::size_t& At)
{
  std::size_t end;
  String value;
  if (At < s.size() && s[At] == u'"') {
    end = At + 1;
    while (end < s.size() && !(s[end] == u'"' && s[end - 1] != u'\\')) ++end;
    value = String(s.substr(At + 1, end - At - 1));
    ++end;
  } else {
    end = At;
    while (end < s.size() && s[end] != u' ') ++end;
    value = String(s.substr(At, end - At));
  }
  At = end;
  return value;
}

}  // namespace

bool TRVRTFReaderProperties::ReadHyperlinkTarget(StringView FieldCode, bool PercentEncoded, String& Target, String& Hint)
{
  StringView code = TrimmedCode(FieldCode);
  if (!code.empty() && code.front() == u'\\') code.remove_prefix(1);
  Target.clear();
  Hint.clear();
  if (StartsWithWord(code, u"HYPERLINK")) {
    int start = 0, len = 0;
    const String argument = GetFieldCommandValueEx(code, start, len, true);
    Target = Unescaped(argument);
    String rest(code);
    if (len > 0) rest.erase(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(len));
    const StringView switches = TrimmedCode(StringView(rest).substr(std::min<std::size_t>(rest.size(), 9)));
    for (std::size_t i = 0; i + 2 < switches.size();) {
      const char16_t kind = switches[i + 1];
      if (switches[i] == u'\\' && switches[i + 2] == u' ' && (kind == u'o' || kind == u'l')) {
        std::size_t at = i + 3;
        const String value = SwitchValue(switches, at);
        if (kind == u'o')
          Hint = value;
        else
          Target += (value.starts_with(u'#') ? u"" : u"#") + value;
        i = at;
      } else {
        ++i;
      }
    }
  } else if (StartsWithWord(code, u"REF") || StartsWithWord(code, u"PAGEREF")) {
    Target = u"#" + GetFieldCommandValue(code);
  } else {
    return false;
  }
  if (!PercentEncoded) Target = PercentDecodeURL(Target, false);
  return true;
}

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
