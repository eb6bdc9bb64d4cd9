/*
 * Maps 32-bit OpenType feature tags to small indexes, and UTF-16 code units to script indexes and
 * joining types, so that shaping code can work with bit sets and array lookups. Features resolve
 * through a hash map over a fixed tag list; scripts and joining types come from ICU through two
 * tables with an entry for each code unit. The lookup tables are function-local statics: the first
 * caller builds them, C++ guards that construction across threads, and they do not change
 * afterwards.
 */
#include "html/fonts/htOTFLayout.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <array>
#include <unordered_map>

#include "html/fonts/htOTFData.h"

namespace html {

namespace {

// A tag's position is its index and its bit in TOTFFeatureSet, so moving an entry changes the
// meaning of stored indexes. The order is not strictly alphabetical (c2pc follows curs, jp04
// follows jp90), so a binary search over it would miss tags. The last entry fills slot 119, which
// stands for tags not listed.
constexpr const char* kFeatureTags[kOTFFeatureCount] = {
    "aalt", "abvf", "abvm", "abvs", "afrc", "akhn", "blwf", "blwm", "blws", "calt", "case", "ccmp", "cfar", "chws",
    "cjct", "clig", "cpct", "cpsp", "cswh", "curs", "c2pc", "c2sc", "dist", "dlig", "dnom", "dtls", "expt", "falt",
    "fin2", "fin3", "fina", "flac", "frac", "fwid", "half", "haln", "halt", "hist", "hkna", "hlig", "hngl", "hojo",
    "hwid", "init", "isol", "ital", "jalt", "jp78", "jp83", "jp90", "jp04", "kern", "lfbd", "liga", "ljmo", "lnum",
    "locl", "ltra", "ltrm", "mark", "med2", "medi", "mgrk", "mkmk", "mset", "nalt", "nlck", "nukt", "numr", "onum",
    "opbd", "ordn", "ornm", "palt", "pcap", "pkna", "pnum", "pref", "pres", "pstf", "psts", "pwid", "qwid", "rand",
    "rclt", "rkrf", "rlig", "rphf", "rtbd", "rtla", "rtlm", "ruby", "rvrn", "salt", "sinf", "size", "smpl", "ssty",
    "subs", "sups", "swsh", "titl", "tjmo", "tnam", "tnum", "trad", "twid", "unic", "valt", "vatu", "vchw", "vert",
    "vhal", "vjmo", "vkna", "vkrn", "vpal", "vrt2", "zero", "othe"};

constexpr const char* kDefaultFeatures[] = {
    "abvm", "abvs", "akhn", "blwf", "blwm", "blws", "calt", "ccmp", "cfar", "chws", "cjct", "clig", "curs",
    "dist", "fina", "half", "haln", "halt", "ital", "kern", "liga", "ljmo", "locl", "ltra", "mark", "medi",
    "mkmk", "nukt", "pres", "pstf", "psts", "rclt", "rkrf", "rlig", "rtla", "vatu", "vjmo"};

struct TScriptRow {
  UScriptCode Code;
  // Exactly four characters; shorter names are padded with spaces, as for Lao and Vai.
  const char* Tag;
  bool RightToLeft;
};

// Index order is the engine's script numbering; ICU's code names the script.
constexpr TScriptRow kScripts[kOTFScriptCount] = {
    {USCRIPT_COMMON, "DFLT", false},       {USCRIPT_LATIN, "latn", false},
    {USCRIPT_CYRILLIC, "cyrl", false},     {USCRIPT_GREEK, "grek", false},
    {USCRIPT_ARMENIAN, "armn", false},     {USCRIPT_HEBREW, "hebr", true},
    {USCRIPT_ARABIC, "arab", true},        {USCRIPT_SYRIAC, "syrc", true},
    {USCRIPT_THAANA, "thaa", true},        {USCRIPT_DEVANAGARI, "deva", false},
    {USCRIPT_BENGALI, "beng", false},      {USCRIPT_GURMUKHI, "guru", false},
    {USCRIPT_GUJARATI, "gujr", false},     {USCRIPT_ORIYA, "orya", false},
    {USCRIPT_TAMIL, "taml", false},        {USCRIPT_TELUGU, "telu", false},
    {USCRIPT_KANNADA, "knda", false},      {USCRIPT_MALAYALAM, "mlym", false},
    {USCRIPT_SINHALA, "sinh", false},      {USCRIPT_THAI, "thai", false},
    {USCRIPT_LAO, "lao ", false},          {USCRIPT_TIBETAN, "tibt", false},
    {USCRIPT_MYANMAR, "mymr", false},      {USCRIPT_GEORGIAN, "geor", false},
    {USCRIPT_HANGUL, "hang", false},       {USCRIPT_ETHIOPIC, "ethi", false},
    {USCRIPT_CHEROKEE, "cher", false},     {USCRIPT_CANADIAN_ABORIGINAL, "cans", false},
    {USCRIPT_OGHAM, "ogam", false},        {USCRIPT_RUNIC, "runr", false},
    {USCRIPT_KHMER, "khmr", false},        {USCRIPT_MONGOLIAN, "mong", false},
    {USCRIPT_HIRAGANA, "kana", false},     {USCRIPT_KATAKANA, "kana", false},
    {USCRIPT_BOPOMOFO, "bopo", false},     {USCRIPT_HAN, "hani", false},
    {USCRIPT_YI, "yi  ", false},           {USCRIPT_TAGALOG, "tglg", false},
    {USCRIPT_HANUNOO, "hano", false},      {USCRIPT_BUHID, "buhd", false},
    {USCRIPT_TAGBANWA, "tagb", false},     {USCRIPT_LIMBU, "limb", false},
    {USCRIPT_TAI_LE, "tale", false},       {USCRIPT_BRAILLE, "brai", false},
    {USCRIPT_BUGINESE, "bugi", false},     {USCRIPT_COPTIC, "copt", false},
    {USCRIPT_NEW_TAI_LUE, "talu", false},  {USCRIPT_GLAGOLITIC, "glag", false},
    {USCRIPT_TIFINAGH, "tfng", false},     {USCRIPT_SYLOTI_NAGRI, "sylo", false},
    {USCRIPT_BALINESE, "bali", false},     {USCRIPT_PHAGS_PA, "phag", false},
    {USCRIPT_NKO, "nko ", true},           {USCRIPT_SUNDANESE, "sund", false},
    {USCRIPT_LEPCHA, "lepc", false},       {USCRIPT_OL_CHIKI, "olck", false},
    {USCRIPT_VAI, "vai ", false},          {USCRIPT_SAURASHTRA, "saur", false},
    {USCRIPT_KAYAH_LI, "kali", false},     {USCRIPT_REJANG, "rjng", false},
    {USCRIPT_CHAM, "cham", false},         {USCRIPT_LANNA, "lana", false},
    {USCRIPT_TAI_VIET, "tavt", false},     {USCRIPT_SAMARITAN, "samr", true},
    {USCRIPT_LISU, "lisu", false},         {USCRIPT_BAMUM, "bamu", false},
    {USCRIPT_JAVANESE, "java", false},     {USCRIPT_MEITEI_MAYEK, "mtei", false},
    {USCRIPT_BATAK, "batk", false},        {USCRIPT_MANDAIC, "mand", true}};

// Script index and joining type of every code unit, built once.
struct TClassification {
  std::array<std::uint8_t, 0x10000> Script{};
  std::array<TOTFJoiningType, 0x10000> Joining{};
  std::array<TOTFScriptInfo, kOTFScriptCount> Infos{};

  TClassification()
  {
    std::unordered_map<int, std::uint8_t> byCode;
    // Counting down would let the lower index win if two rows shared an ICU code. Hiragana (32)
    // and Katakana (33) share only the tag kana, so they keep separate indexes.
    for (int i = kOTFScriptCount - 1; i >= 0; --i) {
      byCode[kScripts[i].Code] = static_cast<std::uint8_t>(i);
      Infos[i] = {OTFTag(kScripts[i].Tag), kScripts[i].RightToLeft};
    }
    for (UChar32 c = 0; c < 0x10000; ++c) {
      // Stored before the surrogate test, so that all 65536 entries get a joining type.
      Joining[c] = JoiningOf(u_getIntPropertyValue(c, UCHAR_JOINING_TYPE));
      if (c >= 0xD800 && c <= 0xDFFF) continue;  // surrogates stay Common
      // Reset for each code unit, because ICU calls do nothing when handed an error code that
      // already reports failure.
      UErrorCode error = U_ZERO_ERROR;
      const auto found = byCode.find(uscript_getScript(c, &error));
      // Scripts missing from kScripts leave the initial 0, so the combining acute U+0301, whose
      // ICU script is Inherited, counts as Common.
      if (U_SUCCESS(error) && found != byCode.end()) Script[c] = found->second;
    }
  }

  static TOTFJoiningType JoiningOf(int32_t type)
  {
    switch (type) {
      case U_JT_DUAL_JOINING: return jtDual;
      case U_JT_RIGHT_JOINING: return jtRight;
      case U_JT_LEFT_JOINING: return jtLeft;
      case U_JT_JOIN_CAUSING: return jtCausing;
      case U_JT_TRANSPARENT: return jtTransparent;
      default: return jtNone;
    }
  }
};

const TClassification& Classification()
{
  static const TClassification classification;
  return classification;
}

}  // namespace

int OTFFeatureIndex(std::uint32_t tag)
{
  static const std::unordered_map<std::uint32_t, int> indexes = [] {
    std::unordered_map<std::uint32_t, int> map;
    // The loop stops before the placeholder, and a miss answers kOTFOtherFeature: ss01 and an
    // unknown tag both give 119.
    for (int i = 0; i < kOTFOtherFeature; ++i) map[OTFTag(kFeatureTags[i])] = i;
    return map;
  }();
  const auto found = indexes.find(tag);
  return found == indexes.end() ? kOTFOtherFeature : found->second;
}

// index must lie in 0..119. For 119 the answer is the placeholder tag, not the tag that was looked
// up.
std::uint32_t OTFFeatureTag(int index) { return OTFTag(kFeatureTags[index]); }

const TOTFFeatureSet& OTFDefaultFeatures()
{
  static const TOTFFeatureSet set = [] {
    TOTFFeatureSet features;
    // A default tag missing from kFeatureTags would set bit 119 and so switch on the unlisted
    // features together.
    for (const char* tag : kDefaultFeatures) features.set(OTFFeatureIndex(OTFTag(tag)));
    return features;
  }();
  return set;
}

// at() throws std::out_of_range for an index outside 0..69.
const TOTFScriptInfo& OTFScriptInfo(int index) { return Classification().Infos.at(index); }

// A char16_t cannot exceed 0xFFFF, so it indexes the 0x10000 entries without a range check.
int OTFScriptIndex(char16_t unit) { return Classification().Script[unit]; }

TOTFJoiningType OTFJoiningType(char16_t unit) { return Classification().Joining[unit]; }

}  // namespace html
