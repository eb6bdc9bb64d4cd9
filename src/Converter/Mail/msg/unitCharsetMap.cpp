/*
 * Answers which code page a text uses, given either an RTF font charset or a locale identifier.
 * The charset side searches a table that is put together from two constant lists on first use and
 * then stays unchanged for the life of the program. The locale side does not use that table: it
 * splits the identifier into language and sub-language and looks in a small list of its own. Both
 * look-ups return a default for input they do not know, so callers get no error value.
 */
#include "Converter/Mail/msg/unitCharsetMap.h"

#include <algorithm>
#include <vector>

#include "Common/xCodePage.h"

namespace qvx {

namespace {

// The fixed rows, used where no code-page list of the system is at hand.
constexpr TCharsetRec kFallbackRows[] = {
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

// The code pages a mail client offers for mail and news, with the font charset
// each is written with: what the system's code-page list gives on the platform
// this map comes from. Without these rows the Windows pages of the Baltic,
// Turkish, Arabic and Vietnamese charsets were missing, and their RTF bytes
// were decoded as ISO pages.
constexpr TCharsetRec kMailAndNewsRows[] = {
  {"Arabic (ISO)", "", 28596, 178, "iso-8859-6", ""},
  {"Arabic (Windows)", "", 1256, 178, "windows-1256", ""},
  {"Baltic (ISO)", "", 28594, 186, "iso-8859-4", ""},
  {"Baltic (Windows)", "", 1257, 186, "windows-1257", ""},
  {"Central European (ISO)", "", 28592, 238, "iso-8859-2", ""},
  {"Central European (Windows)", "", 1250, 238, "windows-1250", ""},
  {"Chinese Simplified (GB2312)", "", 936, 134, "gb2312", ""},
  {"Chinese Simplified (HZ)", "", 52936, 134, "hz-gb-2312", ""},
  {"Chinese Traditional (Big5)", "", 950, 136, "big5", ""},
  {"Cyrillic (ISO)", "", 28595, 204, "iso-8859-5", ""},
  {"Cyrillic (KOI8-R)", "", 20866, 204, "koi8-r", ""},
  {"Cyrillic (KOI8-U)", "", 21866, 204, "koi8-u", ""},
  {"Cyrillic (Windows)", "", 1251, 204, "windows-1251", ""},
  {"Greek (ISO)", "", 28597, 161, "iso-8859-7", ""},
  {"Greek (Windows)", "", 1253, 161, "windows-1253", ""},
  {"Hebrew (ISO-Logical)", "", 38598, 177, "iso-8859-8-i", ""},
  {"Hebrew (Windows)", "", 1255, 177, "windows-1255", ""},
  {"Japanese (EUC)", "", 51932, 128, "euc-jp", ""},
  {"Japanese (JIS)", "", 50220, 128, "iso-2022-jp", ""},
  {"Japanese (Shift-JIS)", "", 932, 128, "shift_jis", ""},
  {"Korean", "", 949, 129, "ks_c_5601-1987", ""},
  {"Korean (EUC)", "", 51949, 129, "euc-kr", ""},
  {"Korean (Johab)", "", 1361, 130, "johab", ""},
  {"Latin 3 (ISO)", "", 28593, 162, "iso-8859-3", ""},
  {"Latin 9 (ISO)", "", 28605, 0, "iso-8859-15", ""},
  {"Thai (Windows)", "", 874, 222, "windows-874", ""},
  {"Turkish (ISO)", "", 28599, 162, "iso-8859-9", ""},
  {"Turkish (Windows)", "", 1254, 162, "windows-1254", ""},
  {"Unicode (UTF-8)", "", 65001, 0, "utf-8", ""},
  {"US-ASCII", "", 20127, 0, "us-ascii", ""},
  {"Vietnamese (Windows)", "", 1258, 163, "windows-1258", ""},
  {"Western European (ISO)", "", 28591, 0, "iso-8859-1", ""},
  {"Western European (Windows)", "", 1252, 0, "windows-1252", ""},
};

// The map: the first two fixed rows, the mail-and-news code pages (each taking
// the country suffix of the first fixed row of its code page that has one), the
// last two fixed rows, and the fixed row of the ANSI code page when no row has it.
std::vector<TCharsetRec> BuildCharsetMap()
{
  // The result has 2 + 33 + 2 = 37 rows, or 38 when the ANSI code page adds one. Order matters,
  // because FontCharsetToCodePage returns the first row that says "(Windows)".
  const std::span<const TCharsetRec> fixed = kFallbackRows;
  std::vector<TCharsetRec> rows(fixed.begin(), fixed.begin() + 2);
  // The row is a copy, since the suffix is written into it and the source list is constant.
  for (TCharsetRec row : kMailAndNewsRows) {
    const auto withSuffix = std::find_if(fixed.begin(), fixed.end(), [&](const TCharsetRec& f) {
      // Code page 950 takes ".cn" this way and 1253 takes ".gr". For 936 no fixed row has a
      // suffix, so its row keeps the empty one.
      return f.CodePage == row.CodePage && *f.URLSuffix != '\0';
    });
    if (withSuffix != fixed.end()) row.URLSuffix = withSuffix->URLSuffix;
    rows.push_back(row);
  }
  // These are the two Macintosh rows, code page 10000, which the mail-and-news list does not have.
  rows.insert(rows.end(), fixed.end() - 2, fixed.end());
  const int ansiCodePage = FallbackCodePage();
  const auto hasAnsi = [ansiCodePage](const TCharsetRec& row) { return row.CodePage == ansiCodePage; };
  if (std::none_of(rows.begin(), rows.end(), hasAnsi)) {
    const auto ansi = std::find_if(fixed.begin(), fixed.end(), hasAnsi);
    // An ANSI code page that the fixed rows do not know either adds nothing. With the present
    // lists only 20878 and 28598 can add a row here, as the other fixed code pages are already in
    // the map.
    if (ansi != fixed.end()) rows.push_back(*ansi);
  }
  return rows;
}

// The match is case-sensitive and includes the parentheses, so a row's caption is more than
// display text: rewording "(Windows)" in one changes which code page its charset gives.
bool SaysWindows(const char* name)
{
  return std::string_view(name).find("(Windows)") != std::string_view::npos;
}

}  // namespace

std::span<const TCharsetRec> CharsetMap()
{
  // Built by the first call, which C++ makes safe among threads. The vector is not changed
  // afterwards, so the returned span stays valid, and the ANSI code page is asked for only once.
  static const std::vector<TCharsetRec> rows = BuildCharsetMap();
  return rows;
}

// Charset 204 gives 1251, because "Cyrillic (Windows)" ends the search although the ISO and KOI8
// rows come earlier. Charset 128 has no such row, so the smallest of 51932, 50220 and 932 is
// taken: 932. Charset 2 has no row at all and gives 20127.
int FontCharsetToCodePage(int charset)
{
  // Zero means that no row has matched yet, which works as long as no row has code page 0.
  int smallest = 0;
  for (const TCharsetRec& row : CharsetMap()) {
    if (row.CharSet != charset) continue;
    if (SaysWindows(row.Name)) return row.CodePage;
    if (smallest == 0 || row.CodePage < smallest) smallest = row.CodePage;
  }
  return smallest == 0 ? kDefaultCodePage : smallest;
}

namespace {

// One language whose ANSI code page is not 1252; a language that uses 1252 needs no row.
struct TLanguageCodePage {
  std::uint16_t Language;  // the primary language identifier
  int CodePage;
};

// Each language occurs once. The rows for 0x04 and 0x1A hold what applies when the sub-language
// tests in LocaleToAnsiCodePage have not already decided.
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
  // The low 10 bits are the primary language and the next 6 the sub-language. 0x0C04 splits into
  // language 0x04 and sub-language 0x03. Bits from 16 up are masked off, so 0x00010411 is treated
  // like 0x0411 and gives 932.
  const std::uint16_t language = lcid & 0x3FF;
  const std::uint16_t subLanguage = (lcid >> 10) & 0x3F;
  // Chinese: Taiwan, Hong Kong and Macao write Big5; Serbian and Bosnian in
  // Cyrillic script use the Cyrillic page.
  if (language == 0x04 && (subLanguage == 0x01 || subLanguage == 0x03 || subLanguage == 0x05)) return 950;
  // 0x0C1A has sub-language 0x03 and gives 1251; 0x041A has 0x01 and gets 1250 from the table.
  if (language == 0x1A && (subLanguage == 0x03 || subLanguage == 0x07)) return 1251;
  for (const TLanguageCodePage& row : kLanguageCodePages)
    if (row.Language == language) return row.CodePage;
  // Reached by 0x0409, for example, whose language 0x09 has no row.
  return 1252;
}

}  // namespace qvx
