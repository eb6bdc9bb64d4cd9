// The fallback code page follows the locale the environment names, and UTF-16
// without a byte-order mark is told by where its zero bytes sit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "Common/xCodePage.h"
#include "Common/xUnicode.h"

namespace qvx {
namespace {

// The language decides, not the encoding after the dot. Region or modifier matter where a language
// has two scripts: zh_SG gives 936 but zh_TW 950, sr_RS 1251 but sr_RS@latin 1250. Case is
// ignored, and the language must match as a whole: "jav_ID" is not "ja" and falls to 1252.
TEST(LocaleCodePage, TheLanguageNamesTheWindowsCodePage)
{
  struct Case {
    const char* Locale;
    int CodePage;
  } const cases[] = {
      {"ja_JP.UTF-8", 932},   {"zh_CN.UTF-8", 936},  {"zh_SG", 936},          {"zh_TW.UTF-8", 950},
      {"zh_HK.Big5", 950},    {"ko_KR.EUC-KR", 949}, {"th_TH", 874},          {"vi_VN", 1258},
      {"he_IL.UTF-8", 1255},  {"ar_EG", 1256},       {"fa_IR", 1256},         {"ur_PK", 1256},
      {"el_GR", 1253},        {"tr_TR.UTF-8", 1254}, {"az_AZ", 1254},         {"ru_RU.UTF-8", 1251},
      {"uk_UA", 1251},        {"be_BY", 1251},       {"bg_BG", 1251},         {"mk_MK", 1251},
      {"kk_KZ", 1251},        {"sr_RS", 1251},       {"sr_RS@latin", 1250},   {"sr@latin", 1250},
      {"pl_PL.UTF-8", 1250},  {"cs_CZ", 1250},       {"sk_SK", 1250},         {"hu_HU", 1250},
      {"ro_RO", 1250},        {"hr_HR", 1250},       {"sl_SI", 1250},         {"sq_AL", 1250},
      {"bs_BA", 1250},        {"et_EE", 1257},       {"lv_LV", 1257},         {"lt_LT.UTF-8", 1257},
      {"en_US.UTF-8", 1252},  {"de_DE@euro", 1252},  {"fr", 1252},            {"C", 1252},
      {"C.UTF-8", 1252},      {"POSIX", 1252},       {"", 1252},              {"RU_ru.utf8", 1251},
      {"ja", 932},            {"jav_ID", 1252},      {"s", 1252},
  };
  for (const Case& c : cases) EXPECT_EQ(LocaleCodePage(c.Locale), c.CodePage) << c.Locale;
}

// Sets, or with nullopt removes, one environment variable and puts it back afterwards.
class TEnvironmentVariable {
public:
  // The name is kept as a bare pointer, so it must outlive the object; the callers pass literals.
  TEnvironmentVariable(const char* name, std::optional<const char*> value) : FName(name)
  {
    // The old value is copied before the change, as setenv may invalidate the pointer that getenv
    // returned.
    if (const char* old = std::getenv(name)) FOld = old;
    // An empty string still sets the variable, which is a different case from removing it.
    value ? ::setenv(name, *value, 1) : ::unsetenv(name);
  }
  ~TEnvironmentVariable() { FOld ? ::setenv(FName, FOld->c_str(), 1) : ::unsetenv(FName); }

private:
  const char* FName;
  // Empty when the variable did not exist, so the destructor removes it again instead of setting
  // it to "".
  std::optional<std::string> FOld;
};

// The first variable that is set and not empty wins: with LC_ALL and LC_CTYPE both "", LANG=pl_PL
// yields 1250. With none set the result is 1252.
TEST(LocaleCodePage, LcAllThenLcCtypeThenLangSetTheFallback)
{
  struct Case {
    std::optional<const char*> All, Ctype, Lang;
    int CodePage;
  } const cases[] = {
      {"ja_JP.UTF-8", "ru_RU.UTF-8", "pl_PL", 932},
      {std::nullopt, "ru_RU.UTF-8", "pl_PL", 1251},
      {"", "", "pl_PL", 1250},
      {std::nullopt, std::nullopt, "el_GR.UTF-8", 1253},
      {std::nullopt, std::nullopt, std::nullopt, 1252},
  };
  for (const Case& c : cases) {
    // The three objects live for one round and must exist before the fallback is computed from the
    // environment.
    const TEnvironmentVariable all("LC_ALL", c.All), ctype("LC_CTYPE", c.Ctype), lang("LANG", c.Lang);
    SetFallbackCodePageFromEnvironment();
    EXPECT_EQ(FallbackCodePage(), c.CodePage) << c.All.value_or("-") << " " << c.Ctype.value_or("-");
  }
  // Restoring the variables does not undo the fallback already computed, so it is reset by hand.
  SetFallbackCodePage(CP_WINDOWS1252);
}

// Writes the code units without a byte-order mark: "a" becomes 61 00 in little-endian order and 00
// 61 in big-endian order.
std::string Utf16Bytes(const String& text, bool bigEndian)
{
  std::string bytes;
  for (const char16_t c : text) {
    const char high = static_cast<char>(c >> 8), low = static_cast<char>(c & 0xFF);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  }
  return bytes;
}

TEST(DetectUTF16ByZeros, ZerosOnOneParityOnlyMarkUTF16)
{
  // Japanese with blanks and line breaks; U+3000 puts one zero on an even offset.
  String japanese;
  // The ASCII digits, blanks and line breaks have a zero high byte, on odd offsets in
  // little-endian order; the Japanese characters here mostly have none.
  for (int i = 0; i < 20; ++i) japanese += u"日本語のテキスト 2024年3月15日\r\n";
  japanese += u"全角\u3000空白\r\n";
  std::string nulEnded;  // 8-bit fields of several lengths, each ended by a NUL
  // Takes the first one to four bytes of the text, so fields with their NUL and tab are 3 to 6
  // bytes long. The NULs fall on offsets 1, 5, 10, 16 and so on, thus on both parities.
  for (int i = 0; i < 30; ++i) nulEnded += std::string("caf\xE9", 1 + i % 4) + '\0' + '\t';
  struct Case {
    const char* Name;
    std::string Bytes;
    int CodePage;
  } const cases[] = {
      {"ASCII as UTF-16LE", Utf16Bytes(u"a;b\n1;2\n", false), CP_UTF16LE},
      {"ASCII as UTF-16BE", Utf16Bytes(u"a;b\n1;2\n", true), CP_UTF16BE},
      {"Japanese as UTF-16LE", Utf16Bytes(japanese, false), CP_UTF16LE},
      {"Japanese as UTF-16BE", Utf16Bytes(japanese, true), CP_UTF16BE},
      {"NUL-ended 8-bit fields", nulEnded, 0},
      {"one stray NUL in 8-bit text", std::string(200, 'x') + '\0' + std::string(200, 'y'), 0},
      {"8-bit text", "caf\xE9 cr\xE8me", 0},
      {"one byte", std::string(1, '\0'), 0},
      {"nothing", "", 0},
  };
  // A result of 0 means that the bytes were not recognised as UTF-16.
  for (const Case& c : cases) EXPECT_EQ(DetectUTF16ByZeros(c.Bytes), c.CodePage) << c.Name;
}

}  // namespace
}  // namespace qvx
