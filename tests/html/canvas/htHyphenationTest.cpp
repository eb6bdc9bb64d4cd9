/*
 * Checks where a word may be split at a line end by comparing the positions THtLanguage returns
 * with lists worked out by hand. A position is the one-based number of the letter that opens the
 * next part, so a first part of two letters gives 3. Answers come from single entries, word lists,
 * Liang patterns or a built-in Russian rule; a test loads one of these into a language and then
 * queries it. GetLanguage hands out cached, shared objects, so tests that add data build their own
 * THtLanguage. The last tests cover how a pattern file is found on disk.
 */
#include "html/canvas/htHyphenation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"

namespace html {
namespace {

struct THyphenCase {
  const char16_t* Word;
  TCardinalArray Positions;
};

TEST(HtHyphenation, RussianRuleSplitsSyllables)
{
  // МО-ЛО-КО splits before letters 3 and 5, and ЗАЙ-КА keeps the Й with the vowel before it,
  // giving 4. АИСТ has two vowels and still stays whole.
  const THyphenCase cases[] = {
      {u"МАМА", {3}},         {u"КОШКА", {3}}, {u"ЗАЙКА", {4}},       {u"АИСТ", {}},
      {u"СТОЛ", {}},          {u"мама", {3}},  {u"МОЛОКО", {3, 5}},   {u"ДОМ", {}},
      {u"ЁЛКА", {3}},
  };
  const THtLanguage ru(u"ru");
  for (const THyphenCase& c : cases)
    EXPECT_EQ(ru.GetHyphenationPositions(c.Word), c.Positions) << qvx::StringToUtf8(c.Word);
}

TEST(HtHyphenation, DictionaryComesBeforeTheRuleAndIgnoresCase)
{
  THtLanguage ru(u"ru");
  ru.AddHyphenation(u"мама", {2});
  EXPECT_EQ(ru.GetHyphenationPositions(u"МаМа"), TCardinalArray({2}));
  ru.AddHyphenation(u"МАМА", {3});  // replaces the entry
  EXPECT_EQ(ru.GetHyphenationPositions(u"мама"), TCardinalArray({3}));
  // A three-letter word gives no positions even when an entry for it exists, so the entry alone
  // does not decide the result.
  ru.AddHyphenation(u"кот", {2});
  EXPECT_TRUE(ru.GetHyphenationPositions(u"кот").empty());
}

TEST(HtHyphenation, LanguagesAreCachedByExactCode)
{
  THtLanguage& ru = THtLanguage::GetLanguage(u"ru");
  EXPECT_EQ(&ru, &THtLanguage::GetLanguage(u"ru"));
  EXPECT_EQ(ru.GetHyphenationPositions(u"ЗАЙКА"), TCardinalArray({4}));
  THtLanguage& upper = THtLanguage::GetLanguage(u"RU");
  EXPECT_NE(&ru, &upper);
  EXPECT_EQ(upper.Name, u"RU");
  // The Russian rule is tied to the exact code "ru": the same word stays whole under "RU" and
  // "en".
  EXPECT_TRUE(THtLanguage(u"RU").GetHyphenationPositions(u"ЗАЙКА").empty());
  EXPECT_TRUE(THtLanguage(u"en").GetHyphenationPositions(u"ЗАЙКА").empty());
}

TEST(HtHyphenation, WordListGivesLetterCountsBeforeEachHyphen)
{
  struct TCase {
    std::string Bytes;
    const char16_t* Word;
    TCardinalArray Positions;
  };
  const TCase cases[] = {
      {"HYPHENATION HY-PHEN-A-TION\r\nno space line\n", u"hyphenation", {3, 7, 8}},
      {"\xEF\xBB\xBFzaika za-i-ka\n", u"ZAIKA", {3, 4}},
      {std::string("\xFF\xFEw\0o\0r\0d\0 \0w\0o\0-\0r\0d\0", 20), u"word", {3}},
      {"caf\xE9s caf-\xE9s\n", u"CAF\u00C9S", {4}},  // 8-bit text without a mark
  };
  for (const TCase& c : cases) {
    // A new language for each case keeps the entries of one list from answering for the next.
    THtLanguage language(u"en");
    qvx::TMemoryStream stream(c.Bytes);
    language.LoadHyphenationfromStream(stream);
    EXPECT_EQ(language.GetHyphenationPositions(c.Word), c.Positions) << c.Bytes;
  }
}

// Claims a size it never delivers: the reader must refuse before reading.
class THugeStream : public qvx::TStream {
public:
  std::size_t Read(void*, std::size_t) override { return 0; }
  std::size_t Write(const void*, std::size_t) override { return 0; }
  std::int64_t Seek(std::int64_t, qvx::TSeekOrigin origin) override
  {
    // A size taken by seeking to the end comes out as 2^40 bytes, while any other seek reports
    // position 0.
    return origin == qvx::soEnd ? std::int64_t{1} << 40 : 0;
  }
  void SetSize(std::int64_t) override {}
};

TEST(HtHyphenation, WordListOverTheCapIsRefused)
{
  THtLanguage language(u"en");
  THugeStream stream;
  EXPECT_THROW(language.LoadHyphenationfromStream(stream), EHtHyphenation);
}

// Liang's example patterns for "hyphenation", with the keywords and shapes a
// hyphen dictionary holds.
const std::string kPatterns =
    "UTF-8\n"
    "% comment line\n"
    "LEFTHYPHENMIN 2\n"
    "RIGHTHYPHENMIN 3\n"
    "hy3ph\nhe2n\nhena4\nhen5at\n1na\nn2at\n1tio\n2io\no2n\n"
    "c1k/k=k,1,2\n";

// Digits in a pattern weigh the gap they stand in; the highest weight wins and an odd one allows a
// break. In "hyphenation", hy3ph opens letter 3 and hen5at opens letter 7, while the 4 of hena4
// beats the 1 of 1tio and keeps letter 8 closed. For "tion", 1on breaks before letter 3 with two
// letters on either side, so a minimum of 3 on either side removes it.
TEST(HtHyphenation, PatternsWeighThePlacesBetweenLetters)
{
  struct TCase {
    std::string File;
    String Word;
    TCardinalArray Positions;
  };
  const TCase cases[] = {
      {kPatterns, u"hyphenation", {3, 7}},
      {kPatterns, u"HYPHENATION", {3, 7}},
      {kPatterns, u"hyp", {}},
      // The right minimum keeps the break of "-on" out.
      {"UTF-8\n1on\n", u"tion", {3}},
      {"UTF-8\nRIGHTHYPHENMIN 3\n1on\n", u"tion", {}},
      {"UTF-8\nLEFTHYPHENMIN 3\n1on\n", u"tion", {}},
      // Of two levels the words' own one counts.
      {"UTF-8\n1ti\nNEXTLEVEL\n1on\n", u"tition", {5}},
      {"ISO8859-1\n1\xE9\n", u"caf\u00E9s", {4}},
      {"UTF-8\n1b\n", u"aabaa", {3}},
      // Words over the length cap are left whole.
      {"UTF-8\n1b\n", String(200, u'a') + u"baa", {}},
  };
  for (const TCase& c : cases) {
    THtLanguage language(u"xx");
    language.LoadHyphenPatterns(c.File);
    EXPECT_EQ(language.GetHyphenationPositions(c.Word), c.Positions) << c.File;
  }
}

TEST(HtHyphenation, PatternsRefuseUnknownCharsetAndOversizedFiles)
{
  THtLanguage language(u"xx");
  EXPECT_THROW(language.LoadHyphenPatterns("NO-SUCH-CHARSET\n1a\n"), EHtHyphenation);
  // The text is 16 MiB of letters plus the six bytes of its charset line.
  EXPECT_THROW(language.LoadHyphenPatterns("UTF-8\n" + std::string(16 * 1024 * 1024, 'a')), EHtHyphenation);
  // A pattern over the length cap is left out.
  EXPECT_EQ(THtHyphenPatterns("UTF-8\n1" + std::string(65, 'a') + "\n1b\n").Count(), 1);
}

// Case and the choice of hyphen or underscore do not matter. Without an exact region the plain
// language file or another region's file serves: "en-AU" gets en_GB, which sorts before en_US.
// Codes with a slash, an empty part, four parts or an overlong part find nothing.
TEST(HtHyphenation, DictionaryFileIsPickedFromTheListing)
{
  const qvx::testing::TempFolder folder;
  for (const char16_t* name : {u"hyph_en_US.dic", u"hyph_en_GB.dic", u"hyph_de.dic", u"hyph_fr_FR.dic", u"notes.txt"})
    folder.File(name);
  const struct {
    const char16_t* Code;
    const char16_t* File;
  } cases[] = {
      {u"en-US", u"hyph_en_US.dic"}, {u"EN_us", u"hyph_en_US.dic"}, {u"en", u"hyph_en_GB.dic"},
      {u"en-AU", u"hyph_en_GB.dic"}, {u"de-CH", u"hyph_de.dic"},    {u"fr", u"hyph_fr_FR.dic"},
      {u"it", u""},                  {u"", u""},                    {u"../en_US", u""},
      {u"en/US", u""},               {u"en--US", u""},              {u"a-b-c-d", u""},
      {u"englishlanguage", u""},
  };
  for (const auto& c : cases) {
    // An empty file name stands for an empty result, not for the path of the folder itself.
    const String expected = *c.File ? folder / c.File : String();
    EXPECT_EQ(FindHyphenDictionary(folder.Path(), c.Code), expected) << qvx::StringToUtf8(c.Code);
  }
}

TEST(HtHyphenation, SystemDictionaryOfAmericanEnglish)
{
  QVX_NEED_TOOL(std::filesystem::exists("/usr/share/hyphen/hyph_en_US.dic"), "hyphen-en-us");
  const THtLanguage& english = THtLanguage::GetLanguage(u"en-US");
  EXPECT_EQ(english.GetHyphenationPositions(u"hyphenation"), TCardinalArray({3, 7}));
  EXPECT_EQ(english.GetHyphenationPositions(u"Computer"), TCardinalArray({4}));
}

}  // namespace
}  // namespace html
