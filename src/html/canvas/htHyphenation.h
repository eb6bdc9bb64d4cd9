#pragma once
// Where a word may be broken with a hyphen (CSS automatic hyphenation): per
// language a dictionary of words with their breaks, the hyphenation patterns of
// the system's hyphen dictionary for that language (Debian's hyphen-* packages,
// read from /usr/share/hyphen), and for "ru" a built-in syllable rule.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "Common/xException.h"
#include "Common/xStreams.h"
#include "Common/xTypes.h"
#include "html/base/htDictionary.h"

namespace html {

using qvx::Exception;
using qvx::String;
using qvx::StringView;

// Break positions: each the 1-based index of the character after the hyphen,
// in increasing order.
using TCardinalArray = std::vector<std::uint32_t>;

// A word list or pattern file that cannot be read.
QVX_DECLARE_EXCEPTION(EHtHyphenation, Exception);

struct THtHyphenItem {
  String Word;  // upper case
  TCardinalArray Positions;
};

// Liang's hyphenation patterns in the format of the hyphen library's
// dictionaries: a charset line, then one pattern per line (letters with the
// digits that weigh the places between them), LEFTHYPHENMIN/RIGHTHYPHENMIN
// keywords and "%" comments. Of a two-level file only the word level (after
// NEXTLEVEL) is kept; patterns with a replacement ("/") are left out.
class THtHyphenPatterns {
public:
  // Raises EHtHyphenation for a file over the size cap or of an unknown charset.
  explicit THtHyphenPatterns(std::string_view bytes);

  int Count() const { return FPatterns.Count(); }
  // Breaks of an upper-case word (none for words longer than the cap).
  TCardinalArray Hyphenate(StringView Word) const;

private:
  struct TPattern {
    String Letters;                // upper case
    std::vector<std::uint8_t> Values;  // one weight per place: before, between and after the letters
  };

  void AddPattern(StringView text);

  THtObjectDictionary<std::unique_ptr<TPattern>> FPatterns{64, nullptr, &TPattern::Letters};
  std::size_t FMaxLength = 0;
  int FLeftMin = 2;
  int FRightMin = 2;
};

// The system hyphen dictionary for a language code ("en-US", "de", "en_us"):
// the file hyph_<code>.dic of the folder, its subtags compared without case,
// else the one of the code's primary language (hyph_<lang>.dic, else the first
// hyph_<lang>_*.dic in name order). Empty when there is none or the code is not
// made of 1 to 3 subtags of ASCII letters and digits. The code never becomes a
// path: it only picks a name from the folder's listing.
String FindHyphenDictionary(StringView Folder, StringView LangCode);

class THtLanguage {
public:
  explicit THtLanguage(String AName) : Name(std::move(AName)) {}

  // The cached language of that code (codes compare exactly), made on the first
  // request with the patterns of the system's hyphen dictionary when there is
  // one. Safe to call from several threads.
  static THtLanguage& GetLanguage(StringView LangCode);

  // A word list: per line a word, one space and the word with hyphens at its
  // breaks ("HYPHENATION HY-PHEN-A-TION"). UTF-8 or UTF-16 by the byte-order
  // mark, else 8-bit text. Raises EHtHyphenation for a list over the size cap.
  void LoadHyphenationfromStream(qvx::TStream& ST);
  // Adds or replaces the entry of the upper-cased word.
  void AddHyphenation(StringView Word, const TCardinalArray& APositions);
  void LoadHyphenPatterns(std::string_view bytes);
  // The dictionary's breaks of the word, else those of the Russian rule for
  // "ru", else those of the patterns; none for words under 4 characters.
  TCardinalArray GetHyphenationPositions(StringView Word) const;

  String Name;

private:
  std::unique_ptr<THtObjectDictionary<std::unique_ptr<THtHyphenItem>>> FHyphen;
  std::unique_ptr<THtHyphenPatterns> FPatterns;
};

// The syllable rule for Russian on an upper-case word.
TCardinalArray RussianHyphenation(StringView Word);

}  // namespace html
