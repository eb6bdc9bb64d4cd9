#include "Converter/Mail/msg/unitCharsetMap.h"

#include <algorithm>

#include "Converter/Mail/msg/OutlookRTF.h"

namespace qvx {

namespace {

constexpr TCharsetRec kCharsets[] = {
  {"US ASCII", "", kDefaultCodePage, 0, "", "ANSI_CHARSET"},
  {"US ASCII", "", kDefaultCodePage, 0, "us-ascii", "ANSI_CHARSET"},
  {"Western Europe (ISO)", "", 28591, 0, "iso-8859-1", "ANSI_CHARSET"},
  {"Western Europe (Windows)", "", 1252, 0, "windows-1252", "ANSI_CHARSET"},
  {"Latin (3)", "", 28593, 162, "iso-8859-3", "TURKISH_CHARSET"},
  {"Latin (9)", "", 28605, 0, "iso-8859-15", "ANSI_CHARSET"},
  {"Thai", ".th", 874, 222, "iso-8859-11", "ARABIC_CHARSET"},
  {"Japanese (JIS)", ".jp", 50220, 128, "iso-2022-jp", "SHIFTJIS_CHARSET"},
  {"Japanese (EUC)", "", 51932, 128, "euc-jp", "SHIFTJIS_CHARSET"},
  {"Japanese (EUC)", "", 51932, 128, "x-euc-jp", "SHIFTJIS_CHARSET"},
  {"Japanese (Shift-JIS)", "", 932, 128, "shift-jis", "SHIFTJIS_CHARSET"},
  {"Japanese (Shift-JIS)", "", 932, 128, "x-shift-jis", "SHIFTJIS_CHARSET"},
  {"Chinese - Simplified (GB2312)", "", 936, 134, "gb2312", "GB2312_CHARSET"},
  {"Chinese - Simplified (HZ)", "", 52936, 134, "hz-gb-2312", "GB2312_CHARSET"},
  {"Chinese - Traditional (Big5)", ".cn", 950, 136, "big5", "CHINESEBIG5_CHARSET"},
  {"Chinese - Traditional (Big5)", "", 950, 136, "x-big5", "CHINESEBIG5_CHARSET"},
  {"Korean", ".kr", 949, 129, "iso-2022-kr", "HANGEUL_CHARSET"},
  {"Korean", "", 949, 129, "KS_C_5601-1987", "HANGEUL_CHARSET"},
  {"Korean (EUC)", "", 51949, 129, "euc-kr", "HANGEUL_CHARSET"},
  {"Korean (EUC)", "", 51949, 129, "x-euc-kr", "HANGEUL_CHARSET"},
  {"Central European (ISO)", "", 28592, 238, "iso-8859-2", "EASTEUROPE_CHARSET"},
  {"Central European (Windows)", "", 1250, 238, "windows-1250", "EASTEUROPE_CHARSET"},
  {"Russian (KOI8-R)", ".ru", 20878, 204, "koi8-r", "RUSSIAN_CHARSET"},
  {"Russian (KOI8-R)", "", 20878, 204, "x-koi8-r", "RUSSIAN_CHARSET"},
  {"Russian (KOI8)", "", 20866, 204, "koi8", "RUSSIAN_CHARSET"},
  {"Russian (KOI8)", "", 20866, 204, "x-koi8", "RUSSIAN_CHARSET"},
  {"Russian (ISO)", "", 28595, 204, "iso-8859-5", "RUSSIAN_CHARSET"},
  {"Russian (Windows)", "", 1251, 204, "windows-1251", "RUSSIAN_CHARSET"},
  {"Greek (ISO)", "", 28597, 161, "iso-8859-7", "GREEK_CHARSET"},
  {"Greek (Windows)", ".gr", 1253, 161, "windows-1253", "GREEK_CHARSET"},
  {"Turkish (ISO)", ".tr", 28599, 162, "iso-8859-9", "TURKISH_CHARSET"},
  {"Hebrew (Windows)", ".il", 1255, 177, "windows-1255", "HEBREW_CHARSET"},
  {"Hebrew (ISO)", "", 28598, 177, "iso-8859-8", "HEBREW_CHARSET"},
  {"Arabic (ISO)", "", 28596, 178, "iso-8859-6", "ARABIC_CHARSET"},
  {"Baltic (ISO)", "", 28594, 186, "iso-8859-4", "BALTIC_CHARSET"},
  {"Unicode (UTF-8)", "", 65001, 0, "utf-8", "BALTIC_CHARSET"},
  {"Western European (Mac)", "", 10000, 77, "macintosh", "MAC_CHARSET"},
  {"Western European (Mac)", "", 10000, 77, "x-mac-roman", "MAC_CHARSET"},
};

bool SaysWindows(const char* name)
{
  return std::string_view(name).find("(Windows)") != std::string_view::npos;
}

TRtfDocumentConverter& Converter()
{
  static TRtfDocumentConverter converter;
  return converter;
}

std::string RtfBytes(StringView rtf)
{
  std::string bytes(rtf.size(), '\0');
  std::transform(rtf.begin(), rtf.end(), bytes.begin(), [](char16_t c) { return static_cast<char>(c); });
  return bytes;
}

}  // namespace

std::span<const TCharsetRec> CharsetMap()
{
  return kCharsets;
}

int FontCharsetToCodePage(int charset)
{
  int smallest = 0;
  for (const TCharsetRec& row : kCharsets) {
    if (row.CharSet != charset) continue;
    if (SaysWindows(row.Name)) return row.CodePage;
    if (smallest == 0 || row.CodePage < smallest) smallest = row.CodePage;
  }
  return smallest == 0 ? kDefaultCodePage : smallest;
}

void SetRtfDocumentConverter(TRtfDocumentConverter converter)
{
  Converter() = std::move(converter);
}

String RtfToText(StringView rtf)
{
  const auto& toText = Converter().ToText;
  return toText ? toText(RtfBytes(rtf)) : ExtractTextFromRtf(rtf);
}

String RtfToHtml(StringView rtf)
{
  const auto& toHtml = Converter().ToHtml;
  return toHtml ? toHtml(RtfBytes(rtf)) : String();
}

namespace {

struct TLanguageCodePage {
  std::uint16_t Language;  // the primary language identifier
  int CodePage;
};

constexpr TLanguageCodePage kLanguageCodePages[] = {
    {0x01, 1256}, {0x02, 1251}, {0x04, 936},  {0x05, 1250}, {0x08, 1253}, {0x0D, 1255}, {0x0E, 1250},
    {0x11, 932},  {0x12, 949},  {0x15, 1250}, {0x18, 1250}, {0x19, 1251}, {0x1A, 1250}, {0x1B, 1250},
    {0x1C, 1250}, {0x1E, 874},  {0x1F, 1254}, {0x20, 1256}, {0x22, 1251}, {0x23, 1251}, {0x24, 1250},
    {0x25, 1257}, {0x26, 1257}, {0x27, 1257}, {0x29, 1256}, {0x2A, 1258}, {0x2C, 1254}, {0x2F, 1251},
    {0x3F, 1251}, {0x40, 1251}, {0x43, 1254}, {0x44, 1251}, {0x50, 1251},
};

}  // namespace

int LocaleToAnsiCodePage(std::uint32_t lcid)
{
  const std::uint16_t language = lcid & 0x3FF;
  const std::uint16_t subLanguage = (lcid >> 10) & 0x3F;
  // Chinese: Taiwan, Hong Kong and Macao write Big5; Serbian and Bosnian in
  // Cyrillic script use the Cyrillic page.
  if (language == 0x04 && (subLanguage == 0x01 || subLanguage == 0x03 || subLanguage == 0x05)) return 950;
  if (language == 0x1A && (subLanguage == 0x03 || subLanguage == 0x07)) return 1251;
  for (const TLanguageCodePage& row : kLanguageCodePages)
    if (row.Language == language) return row.CodePage;
  return 1252;
}

}  // namespace qvx
