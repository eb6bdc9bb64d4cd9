/*
 * Parses Excel number format codes into sections of tokens and picks the section that applies to a
 * number; the formatting itself happens elsewhere. Parse splits the code at its semicolons, lets a
 * TSectionReader turn each piece into tokens and flags, and then has ResolveMinutes settle which
 * "m" codes are minutes. Choose and Kind work on that result. They index the first section without
 * a check, which holds because a successful Parse leaves at least one.
 */
#include "import/sheets/htExcelFormatCode.h"

#include "Common/xUnicode.h"
#include "import/sheets/htExcelSheet.h"

namespace html {

namespace {

using K = TFormatTokenKind;

// A code reads at most the positive, negative, zero and text sections.
constexpr std::size_t kMaxSections = 4;

bool StartsWithWord(StringView Text, std::size_t At, StringView Word)
{
  // Near the end of the text substr returns fewer characters, so a word that is cut off does not
  // match.
  return qvx::SameTextAscii(Text.substr(At, Word.size()), Word);
}

// The code split at ";" outside quotes, escapes and brackets; sections after
// the fourth are left out.
std::vector<StringView> SplitSections(StringView Code)
{
  std::vector<StringView> sections;
  std::size_t start = 0;
  for (std::size_t i = 0; i < Code.size(); ++i) {
    const char16_t c = Code[i];
    if (c == u'"' || c == u'[') {
      const std::size_t close = Code.find(c == u'"' ? u'"' : u']', i + 1);
      // An unclosed quote or bracket swallows the rest of the code, so semicolons after it do not
      // split.
      i = close == StringView::npos ? Code.size() : close;
    } else if (c == u'\\' || c == u'_' || c == u'*') {
      // Skips the character that belongs to the escape, padding or fill, so an escaped semicolon
      // does not end the section.
      ++i;
    } else if (c == u';') {
      sections.push_back(Code.substr(start, i - start));
      start = i + 1;
    }
  }
  // The remainder is added even when empty, so the result has at least one section and "0;;" gives
  // three, the last two empty.
  sections.push_back(Code.substr(std::min(start, Code.size())));
  if (sections.size() > kMaxSections) sections.resize(kMaxSections);
  return sections;
}

// Reads one section's characters into tokens.
class TSectionReader {
public:
  explicit TSectionReader(TFormatSection& Section) : FSection(Section) {}
  void Read(StringView Text);

private:
  void Literal(StringView Text);
  void Add(K Kind, char16_t Char = 0, int Count = 1) { FSection.Tokens.push_back({Kind, Char, Count, {}}); }
  void Bracket(StringView Content);
  // The run of one date letter at At (any case); its length.
  std::size_t DateRun(StringView Text, std::size_t At);
  bool LastIsDigit() const;

  TFormatSection& FSection;
};

void TSectionReader::Literal(StringView Text)
{
  if (Text.empty()) return;
  // Neighbouring literals are merged, so the escapes for "k" and "g" end up as one token "kg".
  if (!FSection.Tokens.empty() && FSection.Tokens.back().Kind == K::Literal)
    FSection.Tokens.back().Text += Text;
  else
    FSection.Tokens.push_back({K::Literal, 0, 1, String(Text)});
}

void TSectionReader::Bracket(StringView Content)
{
  if (Content.empty()) return;
  if (Content[0] == u'$') {
    // "[$sym-lcid]": the symbol shows, the locale does not.
    const StringView symbol = Content.substr(1);
    // Without a hyphen the find gives npos and the whole content is the symbol. A bare locale such
    // as "[$-409]" gives an empty symbol, which Literal drops.
    Literal(symbol.substr(0, symbol.find(u'-')));
    return;
  }
  if (Content[0] == u'<' || Content[0] == u'>' || Content[0] == u'=') {
    // "[>=100]" is compiled as "value>=100". Once a section has a condition, further ones in it
    // are ignored.
    if (!FSection.Condition) FSection.Condition = TCellCondition::Compile(u"value" + String(Content));
    return;
  }
  const char16_t letter = qvx::AsciiLowerChar(Content[0]);
  if (letter == u'h' || letter == u'm' || letter == u's') {
    bool same = true;
    // The first letter alone is not enough: "[mm]" is elapsed minutes, but "[magenta]" also starts
    // with "m" and has to fall through as a colour.
    for (char16_t c : Content) same = same && qvx::AsciiLowerChar(c) == letter;
    if (same) {
      Add(K::Elapsed, letter, static_cast<int>(Content.size()));
      FSection.HasTime = true;
      return;
    }
  }
  // Colours and anything else in brackets (calendars, digit shapes) print nothing.
}

std::size_t TSectionReader::DateRun(StringView Text, std::size_t At)
{
  const char16_t letter = qvx::AsciiLowerChar(Text[At]);
  std::size_t n = 1;
  while (At + n < Text.size() && qvx::AsciiLowerChar(Text[At + n]) == letter) ++n;
  return n;
}

bool TSectionReader::LastIsDigit() const
{
  // Looks back past points and commas, so the "E+" of "0.E+00" still counts as an exponent. Any
  // other token in between means that no number is open.
  for (auto it = FSection.Tokens.rbegin(); it != FSection.Tokens.rend(); ++it) {
    if (it->Kind == K::Digit) return true;
    if (it->Kind != K::Point && it->Kind != K::Comma) return false;
  }
  return false;
}

void TSectionReader::Read(StringView Text)
{
  for (std::size_t i = 0; i < Text.size();) {
    const char16_t c = Text[i];
    const char16_t lower = qvx::AsciiLowerChar(c);
    if (c == u'"') {
      // With no closing quote this is the end of the text, and the step past it below ends the
      // loop. Brackets are handled the same way.
      const std::size_t close = std::min(Text.find(u'"', i + 1), Text.size());
      Literal(Text.substr(i + 1, close - i - 1));
      i = close + 1;
    } else if (c == u'[') {
      const std::size_t close = std::min(Text.find(u']', i + 1), Text.size());
      Bracket(Text.substr(i + 1, close - i - 1));
      i = close + 1;
    } else if (c == u'\\') {
      Literal(Text.substr(i + 1, 1));
      i += 2;
    } else if (c == u'_' || c == u'*') {
      // A space of a character's width and a fill are left out with their character.
      i += 2;
    } else if (c == u'0' || c == u'#' || c == u'?') {
      Add(K::Digit, c);
      ++i;
    } else if (c == u'.' || c == u',' || c == u'%' || c == u'/' || c == u'@') {
      Add(c == u'.' ? K::Point : c == u',' ? K::Comma : c == u'%' ? K::Percent : c == u'/' ? K::Slash : K::Text, c);
      FSection.HasText = FSection.HasText || c == u'@';
      ++i;
    } else if (lower == u'e' && i + 1 < Text.size() && (Text[i + 1] == u'+' || Text[i + 1] == u'-') && LastIsDigit()) {
      // Has to be tried before the date letters, since an "e" that does not follow digits is a
      // date code. The token keeps the sign and the letter as written.
      FSection.Tokens.push_back({K::Exponent, Text[i + 1], 1, String(1, c)});
      i += 2;
    } else if (StartsWithWord(Text, i, u"general")) {
      // Taken as a whole word, or its "e" would be read as a date code.
      Add(K::General);
      i += 7;
    } else if (StartsWithWord(Text, i, u"am/pm") || StartsWithWord(Text, i, u"a/p")) {
      // The marker's own spelling is stored with the token. Read letter by letter, its "m" would
      // turn into a month.
      const std::size_t length = StartsWithWord(Text, i, u"am/pm") ? 5 : 3;
      FSection.Tokens.push_back({K::AmPm, 0, 1, String(Text.substr(i, length))});
      FSection.HasTime = true;
      i += length;
    } else if (lower == u'y' || lower == u'm' || lower == u'd' || lower == u'h' || lower == u's' || lower == u'e') {
      const std::size_t n = DateRun(Text, i);
      // "yyyy" becomes one token with Char "y" and Count 4. An "m" run is counted as a date for
      // now; ResolveMinutes corrects that later.
      Add(K::Date, lower, static_cast<int>(n));
      ((lower == u'h' || lower == u's') ? FSection.HasTime : FSection.HasDate) = true;
      i += n;
    } else {
      Literal(Text.substr(i, 1));
      ++i;
    }
  }
}

bool IsHourToken(const TFormatToken& Token)
{
  return (Token.Kind == K::Date || Token.Kind == K::Elapsed) && Token.Char == u'h';
}

bool IsSecondToken(const TFormatToken& Token)
{
  return (Token.Kind == K::Date || Token.Kind == K::Elapsed) && Token.Char == u's';
}

// "m" or "mm" right after an hour code, or right before a seconds code, is
// minutes ("n"); any other "m" is the month.
void ResolveMinutes(TFormatSection& Section)
{
  std::vector<std::size_t> codes;
  for (std::size_t i = 0; i < Section.Tokens.size(); ++i) {
    const K kind = Section.Tokens[i].Kind;
    // Only date and time codes are listed, so the ":" in "h:mm" does not separate the minutes from
    // their hour.
    if (kind == K::Date || kind == K::Elapsed) codes.push_back(i);
  }
  bool monthLeft = false;
  for (std::size_t k = 0; k < codes.size(); ++k) {
    TFormatToken& token = Section.Tokens[codes[k]];
    // Three or more letters are a month name and never minutes. Elapsed "[m]" is skipped too,
    // without counting as a month.
    if (token.Kind != K::Date || token.Char != u'm' || token.Count > 2) {
      monthLeft = monthLeft || (token.Kind == K::Date && token.Char == u'm');
      continue;
    }
    // In "yyyy-mm-dd hh:mm:ss" the first "mm" stands between "y" and "d" and remains a month,
    // while the second follows "h" and becomes minutes.
    const bool afterHour = k > 0 && IsHourToken(Section.Tokens[codes[k - 1]]);
    const bool beforeSeconds = k + 1 < codes.size() && IsSecondToken(Section.Tokens[codes[k + 1]]);
    if (afterHour || beforeSeconds) {
      token.Char = u'n';
      Section.HasTime = true;
    } else {
      monthLeft = true;
    }
  }
  // A section whose only "m" codes are minutes holds no date.
  if (!monthLeft) {
    // Read set HasDate for every "m", so "h:mm" arrives here marked as date and time. With no
    // year, day or "e" code left, the date mark is cleared and Kind reports a time.
    bool date = false;
    for (std::size_t i : codes) {
      const char16_t c = Section.Tokens[i].Char;
      date = date || (Section.Tokens[i].Kind == K::Date && (c == u'y' || c == u'd' || c == u'e'));
    }
    Section.HasDate = date;
  }
}

}  // namespace

std::optional<TExcelFormatCode> TExcelFormatCode::Parse(StringView Code)
{
  if (Code.empty() || Code.size() > kMaxFormatCodeLength) return std::nullopt;
  TExcelFormatCode code;
  for (StringView text : SplitSections(Code)) {
    TFormatSection& section = code.Sections.emplace_back();
    TSectionReader(section).Read(text);
    // Runs after the whole section is read, because an "m" may depend on the seconds code behind
    // it.
    if (section.IsDateTime()) ResolveMinutes(section);
  }
  return code;
}

const TFormatSection* TExcelFormatCode::Choose(double Value, bool& Signed) const
{
  Signed = true;
  // A fourth section is for text and is never chosen for a number.
  const std::size_t numberSections = std::min<std::size_t>(Sections.size(), 3);
  const bool conditional = Sections[0].Condition || (numberSections > 1 && Sections[1].Condition);
  if (conditional) {
    // The first section whose condition holds; a section without one takes what is left.
    for (std::size_t i = 0; i < numberSections; ++i) {
      const TFormatSection& section = Sections[i];
      if (!section.Condition || section.Condition->Matches(Value)) return &section;
    }
    // Happens when both conditions fail and no section is free of one, as for 50 with
    // "[>100]0;[<0]0". The caller has to handle null.
    return nullptr;
  }
  if (Value < 0 && numberSections >= 2) {
    // The negative section brings its own sign or brackets: -5 with "0;(0)" uses "(0)", and Signed
    // tells the caller not to add a minus. With a single section Signed stays true.
    Signed = false;
    return &Sections[1];
  }
  if (Value == 0 && numberSections >= 3) return &Sections[2];
  return &Sections[0];
}

std::uint8_t TExcelFormatCode::Kind() const
{
  // The first section alone decides, so "h:mm;0" is a time whatever value is shown.
  const TFormatSection& first = Sections[0];
  if (first.HasDate && first.HasTime) return ckDateTime;
  if (first.HasDate) return ckDate;
  if (first.HasTime) return ckTime;
  return ckNumber;
}

bool IsDateCode(StringView Code)
{
  const auto code = TExcelFormatCode::Parse(Code);
  // A code that cannot be parsed, such as an empty one, is not a date code.
  return code && code->Sections[0].IsDateTime();
}

}  // namespace html
