/*
 * Finds the places where a word may be broken, from an explicit word list, a built-in Russian rule
 * or patterns read from a dictionary file. GetLanguage creates each language once, looks for its
 * dictionary with FindHyphenDictionary and caches the result under a lock. GetHyphenationPositions
 * then asks the three sources in that order and stops at the first that applies. Words and
 * patterns are both upper-cased before they are compared. Positions are 1-based throughout: 3
 * means a break before the third character.
 */
#include "html/canvas/htHyphenation.h"

#include <algorithm>
#include <mutex>

#include "Common/TextFileLines.h"
#include "Common/xCodePage.h"
#include "Common/xFileUtil.h"
#include "Common/xSysUtils.h"
#include "Common/xTextUtil.h"
#include "Common/xUnicode.h"
#include "html/base/htTextUtils.h"

namespace html {

namespace {

// Caps on outside input: the largest hyphen dictionaries Debian ships are a few
// megabytes, and no pattern or word of a real language comes near these lengths.
constexpr std::size_t kMaxPatternFileSize = 16 * 1024 * 1024;
constexpr std::size_t kMaxWordListSize = 64 * 1024 * 1024;
constexpr std::size_t kMaxPatternLength = 64;
constexpr std::size_t kMaxPatternWordLength = 128;
constexpr int kMaxHyphenMin = 32;

constexpr StringView kRussianVowels = u"\u0401\u0410\u0415\u0418\u0419\u041E\u0423\u042B\u042D\u042E\u042F";
constexpr char16_t kShortI = u'\u0419';

const char* const kHyphenFolder = "/usr/share/hyphen";

// Works unit by unit, so the length stays the same and positions found in the result also fit the
// original word.
String UpperCase(StringView s)
{
  String result(s);
  for (char16_t& c : result) c = qvx::UpperCaseUnit(c);
  return result;
}


// A keyword's number: 0..kMaxHyphenMin, else the default.
int ReadHyphenMin(StringView text, int def)
{
  // Two digits at most keep the value below 100, so the sum cannot overflow.
  if (text.empty() || text.size() > 2) return def;
  int value = 0;
  for (const char16_t c : text) {
    if (c < u'0' || c > u'9') return def;
    value = value * 10 + (c - u'0');
  }
  return value <= kMaxHyphenMin ? value : def;
}

// The text after the charset line, decoded with that charset.
String DecodePatternFile(std::string_view bytes)
{
  const std::size_t eol = bytes.find_first_of("\r\n");
  const std::string_view charsetLine = bytes.substr(0, eol);
  // The body keeps the line ending, which only yields an empty first line that the pattern loop
  // skips; a file of one line has no patterns.
  const std::string_view body = eol == std::string_view::npos ? std::string_view() : bytes.substr(eol);
  std::string charset(charsetLine);
  while (!charset.empty() && static_cast<unsigned char>(charset.back()) <= 32) charset.pop_back();
  // The hyphen library's files write "ISO8859-1" where the charset table says "ISO-8859-1".
  if (charset.size() > 3 && (charset.starts_with("ISO") || charset.starts_with("iso")) && charset[3] != '-')
    charset.insert(3, "-");
  const int codePage = qvx::CharsetToCodePage(std::string_view(charset));
  if (codePage == 0)
    throw EHtHyphenation(u"Unknown charset of hyphenation patterns: " + qvx::Utf8ToString(charsetLine.substr(0, 40)));
  return qvx::DecodeText(body, codePage);
}

}  // namespace

// ---------------------------------------------------------------- patterns

THtHyphenPatterns::THtHyphenPatterns(std::string_view bytes)
{
  if (bytes.size() > kMaxPatternFileSize) throw EHtHyphenation(u"Hyphenation patterns are too large");
  const String text = DecodePatternFile(bytes);
  for (const String& raw : qvx::SplitLines(text)) {
    StringView line = raw;
    const StringView word = CutWord(line);
    if (word.empty() || word.front() == u'%') continue;
    // CutWord takes the keyword off the line, so the second call reads its value; an unusable
    // value keeps the current minimum.
    if (word == u"LEFTHYPHENMIN") FLeftMin = ReadHyphenMin(CutWord(line), FLeftMin);
    else if (word == u"RIGHTHYPHENMIN") FRightMin = ReadHyphenMin(CutWord(line), FRightMin);
    else if (word == u"NEXTLEVEL") {
      // The level before is the compound level; the words' own patterns follow.
      FPatterns.Clear(64);
      // Goes with the cleared table: a stale length would make Hyphenate try pieces longer than
      // any remaining pattern.
      FMaxLength = 0;
    } else if (word.starts_with(u"COMPOUND") || word == u"NOHYPHEN") continue;
    else if (word.find(u'/') == StringView::npos) AddPattern(word);
  }
}

// Splits a pattern into letters and the weights around them. Values starts with one 0 and gains
// another after each letter, so it is always one longer than Letters, and a digit overwrites the
// weight of the place it stands at. "a1b" gives the letters AB and the values 0, 1, 0.
void THtHyphenPatterns::AddPattern(StringView text)
{
  auto pattern = std::make_unique<TPattern>();
  pattern->Values.push_back(0);
  for (const char16_t c : text) {
    if (c >= u'0' && c <= u'9') {
      pattern->Values.back() = static_cast<std::uint8_t>(c - u'0');
    } else {
      // An overlong pattern is dropped whole, as a shortened one would match other words.
      if (pattern->Letters.size() == kMaxPatternLength) return;
      pattern->Letters.push_back(qvx::UpperCaseUnit(c));
      pattern->Values.push_back(0);
    }
  }
  if (pattern->Letters.empty()) return;
  FMaxLength = std::max(FMaxLength, pattern->Letters.size());
  // Equal letters mean equally long Values, so the merge below can index both arrays alike.
  TPattern* existing;
  if (FPatterns.TryGetValue(pattern->Letters, existing)) {
    // A pattern given twice weighs each place with the larger value.
    for (std::size_t i = 0; i < existing->Values.size(); ++i)
      existing->Values[i] = std::max(existing->Values[i], pattern->Values[i]);
    return;
  }
  FPatterns.AddObject(std::move(pattern));
}

// Lays every matching pattern over the word and keeps the largest weight at each place; an odd
// weight allows a break, an even one forbids it. With the pattern "a1b", CABS becomes ".CABS.", AB
// matches at index 2 and puts 1 into weights[3], so j = 2 gives position 3, CA-BS, if both
// minimums are 2 or less.
TCardinalArray THtHyphenPatterns::Hyphenate(StringView Word) const
{
  TCardinalArray positions;
  const std::size_t n = Word.size();
  if (n > kMaxPatternWordLength || FPatterns.Count() == 0) return positions;
  String text;
  text.reserve(n + 2);
  // The dots mark the word's borders, so a pattern with a leading or trailing dot matches only
  // there.
  text.push_back(u'.');
  text.append(Word);
  text.push_back(u'.');
  // weights[i]: the place before text[i].
  std::vector<std::uint8_t> weights(text.size() + 1, 0);
  // The caps on word and pattern length bound this to 130 starts with at most 64 lookups each.
  for (std::size_t start = 0; start < text.size(); ++start) {
    const std::size_t longest = std::min(FMaxLength, text.size() - start);
    for (std::size_t length = 1; length <= longest; ++length) {
      const StringView piece(text.data() + start, length);
      TPattern* pattern;
      if (!FPatterns.TryGetValue(piece, pattern)) continue;
      for (std::size_t k = 0; k < pattern->Values.size(); ++k)
        weights[start + k] = std::max(weights[start + k], pattern->Values[k]);
    }
  }
  // A break before Word[j] is the place before text[j + 1].
  const std::size_t first = std::max<std::size_t>(1, static_cast<std::size_t>(FLeftMin));
  // Starting at 1 and requiring j < n rules out a break at either end of the word even when a
  // minimum is 0.
  for (std::size_t j = first; j + static_cast<std::size_t>(FRightMin) <= n && j < n; ++j)
    if (weights[j + 1] % 2 == 1) positions.push_back(static_cast<std::uint32_t>(j + 1));
  return positions;
}

// ---------------------------------------------------------------- dictionary files

String FindHyphenDictionary(StringView Folder, StringView LangCode)
{
  // The code as "lang_region" in lower case, checked subtag by subtag.
  String tag;
  int subtags = 0;
  std::size_t subtagLength = 0;
  for (const char16_t c : LangCode) {
    if (c == u'-' || c == u'_') {
      // An empty subtag, as in "en--us" or a leading separator, rejects the whole code; the check
      // after the loop does the same for a trailing separator and an empty code.
      if (subtagLength == 0) return String();
      tag.push_back(u'_');
      subtagLength = 0;
      continue;
    }
    const bool alnum = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    if (!alnum || ++subtagLength > 8) return String();
    if (subtagLength == 1) ++subtags;
    tag.push_back(qvx::AsciiLowerChar(c));
  }
  if (subtagLength == 0 || subtags > 3) return String();
  const String primary = tag.substr(0, tag.find(u'_'));

  qvx::TStringList files;
  qvx::EnumFolderFiles(Folder, files, false, u"hyph_", u"dic", false);
  String bare, regional;
  for (const String& path : files) {
    const String name = qvx::AsciiLower(qvx::ExtractFileNameAny(path));
    // Nine is the length of "hyph_" plus ".dic"; a shorter name would make the unsigned
    // subtraction below wrap.
    if (name.size() < 9) continue;
    const StringView fileTag = StringView(name).substr(5, name.size() - 5 - 4);  // between "hyph_" and ".dic"
    // An exact match wins at once; otherwise the bare language is preferred to the first regional
    // file listed. For "pt-BR" that means hyph_pt_br.dic, then hyph_pt.dic, then any other
    // hyph_pt_ file.
    if (fileTag == tag) return path;
    if (fileTag == primary) bare = path;
    else if (regional.empty() && fileTag.starts_with(primary + u'_')) regional = path;
  }
  return bare.empty() ? regional : bare;
}

// ---------------------------------------------------------------- languages

THtLanguage& THtLanguage::GetLanguage(StringView LangCode)
{
  // Documents are laid out on worker threads too, so the cache takes a lock.
  static std::mutex lock;
  static THtObjectDictionary<std::unique_ptr<THtLanguage>> cache(16, nullptr, &THtLanguage::Name);
  // Held while the dictionary loads, so two threads asking for the same new language cannot both
  // create it.
  const std::lock_guard guard(lock);
  THtLanguage* language;
  if (cache.TryGetValue(LangCode, language)) return *language;
  auto created = std::make_unique<THtLanguage>(String(LangCode));
  const String path = FindHyphenDictionary(qvx::Utf8ToString(kHyphenFolder), LangCode);
  // A language without a dictionary is cached as well, so the folder is not searched for it again.
  if (!path.empty()) {
    try {
      // Asking for one byte over the limit lets the size check in THtHyphenPatterns reject an
      // oversized file instead of parsing a cut one.
      created->LoadHyphenPatterns(qvx::ReadFileHead(path, static_cast<std::int64_t>(kMaxPatternFileSize) + 1));
    } catch (const EHtHyphenation&) {
      // A broken system dictionary leaves the language without patterns; layout goes on.
    }
  }
  return *cache.AddObject(std::move(created));
}

// Reads lines of a word, a space and the same word with hyphens; lines without a space are
// skipped. The size is checked before anything is read.
void THtLanguage::LoadHyphenationfromStream(qvx::TStream& ST)
{
  const std::int64_t left = ST.Size() - ST.Position();
  if (left > static_cast<std::int64_t>(kMaxWordListSize)) throw EHtHyphenation(u"Hyphenation word list is too large");
  const String text = qvx::DecodeTextFile(ST.ReadRest());
  TCardinalArray positions;
  for (const String& line : qvx::SplitLines(text)) {
    const std::size_t space = line.find(u' ');
    if (space == String::npos) continue;
    positions.clear();
    std::uint32_t hyphens = 0;
    for (std::size_t i = space + 1; i < line.size(); ++i)
      if (line[i] == u'-') {
        ++hyphens;
        // Subtracting the hyphens seen so far turns the index into a position in the plain word.
        // In "banana ba-na-na" the space is at 6 and the hyphens at 9 and 12, giving 9 - 6 - 1 + 1
        // = 3 and 12 - 6 - 2 + 1 = 5.
        positions.push_back(static_cast<std::uint32_t>(i - space - hyphens + 1));
      }
    // A word listed without hyphens is stored with no positions, which keeps it from being broken
    // by the later sources.
    AddHyphenation(StringView(line).substr(0, space), positions);
  }
}

void THtLanguage::AddHyphenation(StringView Word, const TCardinalArray& APositions)
{
  // The table is made with the first word, so languages without a word list do not pay for it.
  if (!FHyphen) FHyphen = std::make_unique<THtObjectDictionary<std::unique_ptr<THtHyphenItem>>>(32001, nullptr, &THtHyphenItem::Word);
  FHyphen->AddObject(std::make_unique<THtHyphenItem>(THtHyphenItem{UpperCase(Word), APositions}));
}

// The new patterns are built before the old ones are replaced, so an exception leaves the old ones
// in place.
void THtLanguage::LoadHyphenPatterns(std::string_view bytes) { FPatterns = std::make_unique<THtHyphenPatterns>(bytes); }

TCardinalArray THtLanguage::GetHyphenationPositions(StringView Word) const
{
  if (Word.size() < 4) return {};
  const String upper = UpperCase(Word);
  THtHyphenItem* item;
  if (FHyphen && FHyphen->TryGetValue(upper, item)) return item->Positions;
  // This returns before FPatterns is looked at, so patterns loaded for "ru" have no effect here.
  if (Name == u"ru") return RussianHyphenation(upper);
  if (FPatterns) return FPatterns->Hyphenate(upper);
  return {};
}

// ---------------------------------------------------------------- Russian rule

TCardinalArray RussianHyphenation(StringView Word)
{
  // Expects upper case, as the vowel table holds capitals only. The Cyrillic word MOLOKO gives 3
  // and 5, MO-LO-KO.
  TCardinalArray positions;
  const std::size_t n = Word.size();
  // 1-based, as the rule counts.
  const auto vowel = [&](std::size_t i) { return kRussianVowels.find(Word[i - 1]) != StringView::npos; };
  std::size_t vowels = 0;
  for (std::size_t i = 1; i <= n; ++i) vowels += vowel(i);
  // Also covers the empty word, so n - 1 below cannot wrap.
  if (vowels < 2) return positions;
  std::size_t last = n;
  while (last >= 2 && !vowel(last)) --last;
  if (last < 2) last = 1;
  // Breaks go no further than the last vowel, so trailing consonants are not split off, and at
  // least two letters follow each break.
  last = std::min(last, n - 1);
  std::size_t i = 1;
  while (last > i) {
    const bool isVowel = vowel(i);
    while (i <= last && vowel(i) == isVowel) ++i;
    // After consonants this steps over one vowel; after vowels it steps over one consonant, and
    // the vowels behind it are taken too. A leading vowel is thus not left alone: the Cyrillic
    // ARENA gives only 4, ARE-NA.
    ++i;
    if (isVowel && i <= last && vowel(i))
      while (i <= last && vowel(i)) ++i;
    // The short I stays with the vowel before it.
    if (i <= last && Word[i - 1] == kShortI && vowel(i - 1)) ++i;
    if (i <= last) positions.push_back(static_cast<std::uint32_t>(i));
  }
  return positions;
}

}  // namespace html
