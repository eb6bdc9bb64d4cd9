/*
 * Cuts style sheet text into tokens, one per call of NextToken, which looks at the first character
 * and hands over to a reader for that kind. The readers share FParser and FToken: they fill the
 * token and leave the parser where the next call has to start. A successful call must consume
 * something, or ReadAllTokens would not end. Malformed input raises no error here; an unclosed
 * string ends with its line, an unclosed comment with the text.
 */
#include "html/css/htCSSTokenizer.h"

#include <cmath>

#include "Common/xBase64.h"
#include "Common/xUnicode.h"

namespace html {

namespace {

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
// Units 1 to 32; 0 is the end of the text.
bool IsBlank(char16_t c) { return c != 0 && c <= 32; }
bool IsLineEnd(char16_t c) { return c == u'\r' || c == u'\n'; }

// Every non-ASCII character belongs to an identifier, Latin-1 letters
// included, so that class names such as "café" stay whole.
bool IsIdentStart(char16_t c) { return IsAsciiLetter(c) || c == u'_' || c >= 128; }
bool IsIdentChar(char16_t c) { return IsIdentStart(c) || IsDigit(c) || c == u'-'; }

// What an escaped code point stands for: NUL, surrogates and values beyond
// Unicode become U+FFFD so that no token carries them.
void AppendCodePoint(String& out, std::uint32_t cp)
{
  if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
  if (cp > 0xFFFF) {
    // Subtracting 64 after the shift equals taking off 0x10000 before it. For U+1F600 the shift
    // gives 125, less 64 is 61, so the first unit is 0xD83D; the low ten bits, 0x200, make the
    // second 0xDE00.
    out += static_cast<char16_t>((cp >> 10) - 64 + 0xD800);
    out += static_cast<char16_t>((cp & 0x3FF) + 0xDC00);
  } else {
    out += static_cast<char16_t>(cp);
  }
}

// The unit named by the letters at the start of word: the first two letters
// decide, ignoring case; cm, em and in only as whole words.
bool UnitOf(char16_t c0, char16_t c1, char16_t c2, TMeasureUnit& unit)
{
  c0 = qvx::AsciiLowerChar(c0);
  c1 = qvx::AsciiLowerChar(c1);
  // The third character tells whether the two letters are the whole word: 2em passes, while 2emx
  // matches no row and is refused.
  const bool whole = !IsAsciiLetter(c2) && !IsDigit(c2);
  struct TUnitRow {
    char16_t First, Second;
    bool Whole;
    TMeasureUnit Unit;
  };
  static constexpr TUnitRow kUnits[] = {
      {u'c', u'm', true, muCM},  {u'd', u'e', false, muDeg}, {u'e', u'm', true, muEM}, {u'e', u'x', false, muEX},
      {u'i', u'n', true, muIN},  {u'm', u'm', false, muMM},  {u'm', u's', false, muMS}, {u'p', u'c', false, muPC},
      {u'p', u't', false, muPt}, {u'p', u'x', false, muPX},  {u'r', u'e', false, muREM}, {u'v', u'w', false, muVW},
  };
  for (const TUnitRow& row : kUnits)
    if (row.First == c0 && row.Second == c1 && (whole || !row.Whole)) {
      unit = row.Unit;
      return true;
    }
  // Comes after the table, so ms and vw are already settled. The s of "5s" has no second letter to
  // match, hence a test on the first letter alone.
  if (c0 == u's') unit = muS;
  else if (c0 == u'v') unit = muVH;
  else return false;
  return true;
}

}  // namespace

TCSSTokenizer::TCSSTokenizer(String text)
{
  FParser.Init(std::move(text));
  while (IsBlank(FParser.Current())) FParser.Next();
}

bool TCSSTokenizer::NextToken()
{
  const char16_t c = FParser.Current();
  if (c == 0) {
    FEof = true;
    return false;
  }
  // Starts from a fresh token, since some readers append to Name and most fields are set only by
  // the readers that need them.
  FToken = TCSSToken();
  FToken.StartPos = FParser.Offset() + 1;
  const char16_t next = FParser.Peek(1);
  switch (c) {
    case u'\t':
    case u'\n':
    case u'\r':
    case u' ': {
      const std::size_t start = FParser.Offset();
      while (IsBlank(FParser.Current())) FParser.Next();
      FToken.CType = ctSpace;
      FToken.Name = FParser.Text().substr(start, FParser.Offset() - start);
      break;
    }
    case u'"':
    case u'\'': ReadString(); break;
    case u'#':
      FParser.Next();
      FToken.CType = ctHash;
      FToken.Name = ReadIdentText();
      if (FToken.Name.empty()) {  // a "#" with no name after it is punctuation
        FToken.CType = ctDelimiter;
        FToken.Name = u"#";
      }
      break;
    case u'(': SetSingle(ctOpenPar); break;
    case u')': SetSingle(ctClosePar); break;
    case u',': SetSingle(ctComma); break;
    case u':': SetSingle(ctColon); break;
    case u';': SetSingle(ctSemicolon); break;
    case u'[': SetSingle(ctOpenBr); break;
    case u']': SetSingle(ctCloseBr); break;
    case u'{': SetSingle(ctBlockStart); break;
    case u'}': SetSingle(ctBlockEnd); break;
    case u'-':
      if (IsDigit(next) || (next == u'.' && IsDigit(FParser.Peek(2)))) ReadNumber();
      else ReadIdent();
      break;
    case u'.':
      if (IsDigit(next)) ReadNumber();
      else SetSingle(ctDelimiter);
      break;
    case u'/':
      if (next == u'*') ReadComment();
      else SetSingle(ctSlash);
      break;
    case u'@':
      FParser.Next();
      FToken.CType = ctAtKeyword;
      FToken.Name = u"@" + ReadIdentText();
      break;
    default:
      if (IsDigit(c)) ReadNumber();
      else if (IsIdentStart(c) || c == u'\\') ReadIdent();
      else SetSingle(ctDelimiter);
  }
  // The offset counts from 0 and now stands behind the token, so it equals the 1-based index of
  // the last character: "ab" at the start of the text has StartPos 1 and EndPos 2.
  FToken.EndPos = FParser.Offset();
  return true;
}

void TCSSTokenizer::ReadAllTokens(TCSSTokens& tokens)
{
  while (NextToken()) tokens.push_back(FToken);
}

void TCSSTokenizer::SetSingle(TCSSTokenType type)
{
  FToken.CType = type;
  FToken.Name = String(1, FParser.Current());
  FParser.Next();
}

String TCSSTokenizer::ReadIdentText()
{
  String out;
  for (char16_t c = FParser.Current();; c = FParser.Current()) {
    if (c == u'\\') {
      FParser.Next();
      if (FParser.Current() == 0) break;  // the text ends with the backslash
      ReadEscapeInto(out);
    } else if (IsIdentChar(c)) {
      out += c;
      FParser.Next();
    } else {
      break;
    }
  }
  return out;
}

// Expects the parser on the character after the backslash, with the end of the text already ruled
// out by the caller.
void TCSSTokenizer::ReadEscapeInto(String& out)
{
  const char16_t c = FParser.Current();
  if (IsLineEnd(c)) {  // a line continuation: backslash and line end vanish
    // CR followed by LF is one line end, so both are consumed.
    if (FParser.Next() == u'\n' && c == u'\r') FParser.Next();
    return;
  }
  if (qvx::HexDigitValue(c) < 0) {
    out += c;
    FParser.Next();
    return;
  }
  std::uint32_t cp = 0;
  // Six digits at most keep cp within 0xFFFFFF, so it cannot overflow; a seventh digit is ordinary
  // text.
  for (int digits = 0, d; digits < 6 && (d = qvx::HexDigitValue(FParser.Current())) >= 0; ++digits) {
    cp = cp * 16 + static_cast<std::uint32_t>(d);
    FParser.Next();
  }
  // One blank after the digits belongs to the escape, so "\3c a" reads as "<a". This is the blank
  // AppendCSSHexEscape writes.
  if (IsBlank(FParser.Current())) FParser.Next();
  AppendCodePoint(out, cp);
}

void TCSSTokenizer::ReadIdent()
{
  FToken.Name = ReadIdentText();
  // Only escapes that vanished (a line continuation) leave no characters.
  FToken.CType = FToken.Name.empty() ? ctSpace : ctIdent;
  // The "(" of a function stays unread and becomes the next token, which CSSItemEnd counts on. A
  // url goes to ReadURL instead, which puts the address into the same token.
  if (FToken.CType != ctIdent || FParser.Current() != u'(') return;
  if (qvx::SameTextAscii(FToken.Name, u"url")) {
    ReadURL();
  } else {
    FToken.CType = ctFunction;
    // Lower case lets IsVarFunction and ReadColor compare function names directly.
    FToken.Name = qvx::AsciiLower(FToken.Name);
  }
}

void TCSSTokenizer::ReadURL()
{
  FToken.CType = ctURI;
  FToken.Name.clear();
  FParser.Next();  // "("
  FParser.SkipBlanks();
  const char16_t quote = FParser.Current();
  if (quote == u')') return;
  if (quote == u'"' || quote == u'\'') {
    for (char16_t c = FParser.Next(); c != 0 && c != quote; c = FParser.Next()) FToken.Name += c;
    // Anything between the closing quote and the ")" is dropped.
    FParser.Skipto(u')');
    if (FParser.Current() == u')') FParser.Next();
    return;
  }
  // An unquoted address runs to the first ")" or the end of the text. Blanks inside it stay; those
  // at its end are cut off below.
  for (char16_t c = FParser.Current(); c != 0 && c != u')'; c = FParser.Next()) FToken.Name += c;
  if (FParser.Current() == u')') FParser.Next();
  while (!FToken.Name.empty() && IsBlank(FToken.Name.back())) FToken.Name.pop_back();
}

void TCSSTokenizer::ReadString()
{
  const char16_t quote = FParser.Current();
  FToken.CType = ctString;
  for (char16_t c = FParser.Next();; c = FParser.Current()) {
    // The line end is left unread, so it opens the next token and the following lines are read as
    // usual.
    if (c == 0 || IsLineEnd(c)) break;  // unterminated: the string ends with its line
    if (c == quote) {
      FParser.Next();
      break;
    }
    FParser.Next();
    // An escaped quote goes through ReadEscapeInto and so does not end the string. A backslash
    // that ends the text is dropped.
    if (c != u'\\') {
      FToken.Name += c;
    } else if (FParser.Current() != 0) {
      ReadEscapeInto(FToken.Name);
    }
  }
}

void TCSSTokenizer::ReadNumber()
{
  const std::size_t start = FParser.Offset();
  FToken.CType = ctNumber;
  const double value = FParser.ReadNumEx();
  // Values too large for a float, and NaN, for which the comparison is false, become 0.
  FToken.AsFloat = std::fabs(value) < 1e38 ? static_cast<float>(value) : 0.0f;
  const char16_t c = FParser.Current();
  // One blank before the sign is accepted, so "50 %" is a percentage like "50%".
  if (c == u'%' || (IsBlank(c) && FParser.Peek(1) == u'%')) {
    FParser.Skip(c == u'%' ? 1 : 2);
    FToken.CType = ctPercentage;
    FToken.MUnit = muPercent;
  } else if (IsAsciiLetter(c)) {
    if (UnitOf(c, FParser.Peek(1), FParser.Peek(2), FToken.MUnit)) {
      FToken.CType = ctDimension;
      while (IsAsciiLetter(FParser.Current())) FParser.Next();
    } else {
      // A number run into letters is one word, such as a colour without "#".
      FToken.CType = ctIdent;
      // For 00ff00 the number read is 00 and "ff" is no unit. The loop below takes the remaining
      // hex digits, so Name becomes 00ff00, and the number is cleared because the word as a whole
      // is none.
      FToken.AsFloat = 0;
      while (qvx::HexDigitValue(FParser.Current()) >= 0) FParser.Next();
    }
  }
  FToken.Name = FParser.Text().substr(start, FParser.Offset() - start);
}

void TCSSTokenizer::ReadComment()
{
  FParser.Skip(2);
  const std::size_t start = FParser.Offset();
  while (FParser.Current() != 0 && !(FParser.Current() == u'*' && FParser.Peek(1) == u'/')) FParser.Next();
  FToken.CType = ctComment;
  FToken.Name = FParser.Text().substr(start, FParser.Offset() - start);
  if (FParser.Current() != 0) FParser.Skip(2);
}

}  // namespace html
