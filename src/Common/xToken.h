#pragma once
// A cursor over one text with a set of blank characters, and free routines on tokens,
// padding, replacement and small text tests.
//
// Positions are 0-based; "none" is String::npos. Token numbers (token N of a text) are
// 1-based counts: token 1 is the first token, and 0 is taken as 1.
#include <bitset>
#include <initializer_list>

#include "Common/xTypes.h"

namespace qvx {

// A set of 8-bit character codes; a character above 255 is never a member.
using TCharSet = std::bitset<256>;

// The set of the given characters (those above 255 are left out).
TCharSet CharSet(StringView chars);
bool InCharSet(char16_t c, const TCharSet& set);

// The skip operations pass over part of the text and return what they passed; LastN is
// where the last skip began (Prior goes back there, CopyLast copies from there). The copy
// operations do the same and also append the text to Dest.
class TToken {
public:
  TToken(String ASource, const TCharSet& ABlanks);

  // New text: position and LastN back to the start, Dest emptied.
  void SetSource(String Value);
  const String& Source() const { return FSource; }
  std::size_t Position() const { return N; }
  void SetPosition(std::size_t Value) { N = Value; }
  std::size_t Size() const { return L; }

  void First() { N = 0; }
  // The last character; for an empty text the start.
  void Last() { N = L > 0 ? L - 1 : 0; }
  void Prior() { N = LastN; }
  // BOF: the position is inside the text; EOF: it is at or past the end. (EOF is a C macro,
  // hence the Is prefix on both.)
  bool IsBOF() const { return N < L; }
  bool IsEOF() const { return N >= L; }
  // The character at the position, NUL at the end.
  char16_t CurrentChar() const { return N < L ? FSource[N] : u'\0'; }

  // Returns the current character and steps one on (also at the end).
  char16_t SkipChar();
  // Passes blanks; stops right after a blank equal to BreakSymbol (NUL: no break).
  String SkipBlanks(char16_t BreakSymbol = u'\0');
  // Passes non-blanks up to the next blank or the end (may be empty).
  String SkipToken();
  // SkipBlanks, then SkipToken; returns the token.
  String SkipWord();
  // The next Length characters (fewer at the end); at the end returns empty and changes nothing.
  String SkipSymbol(std::size_t Length);
  // Passes tab, line feed, carriage return and space, whatever the blanks are.
  String SkipSpace();
  // Passes "-", "." and the digits.
  String SkipDigit();
  // Passes the text up to Token (case-sensitive). Found: stops on the token, or with
  // IncludeToken passes it and returns it too. Not found (an empty Token never is): returns
  // the rest and goes to the end.
  String SkipToToken(StringView Token, bool& FindToken, bool IncludeToken);
  String SkipToToken(StringView Token, bool IncludeToken);
  // The same, letter case of ASCII letters ignored.
  String SkipToTokenInsensitive(StringView Token, bool& FindToken, bool IncludeToken);
  // The rest of the line; the line end (tkEOL) is passed but not returned.
  String SkipToEOL();
  String SkipToEOF();
  // Passes blanks and whole tags ("<" up to and including the next ">") with blanks between.
  void SkipHTMLTags();
  // Scans back from the position to the previous blank; returns the text after that blank up
  // to and including the current character, and leaves the position on that blank (on the
  // first character when no blank precedes).
  String PriorToken();
  // Searches backwards for Token ending at or before the position; found: the position goes
  // to its start, or just past it without IncludeToken. Not found (an empty Token never is):
  // false, position unchanged.
  bool PriorToToken(StringView Token, bool IncludeToken);

  String CopyBlanks();
  String CopyToken();
  String CopySymbol();
  String CopySpace();
  String CopyToToken(StringView Token, bool& FindToken, bool IncludeToken);
  String CopyToToken(StringView Token, bool IncludeToken);
  String CopyToEOL();
  String CopyToEOF();
  // The text from LastN up to the position, also appended to Dest.
  String CopyLast();
  // Appends SPrior and then the text from LastN up to the position to Dest.
  void CopyLast(StringView SPrior);
  void CopyDest(StringView ADest) { Dest += ADest; }

  TCharSet Blanks;
  String Dest;
  String tkEOL = u"\r\n";

private:
  bool IsBlank(char16_t c) const { return InCharSet(c, Blanks); }
  // Text between two positions, clipped to the text (empty when From >= To).
  String Slice(std::size_t From, std::size_t To) const;
  template <class Pred>
  String SkipWhile(Pred pred);
  String SkipTo(StringView Token, bool& FindToken, bool IncludeToken, bool CaseSensitive);
  String Append(String Text);

  std::size_t N = 0;
  std::size_t L = 0;
  std::size_t LastN = 0;
  String FSource;
};

// Tokens are maximal runs of characters outside the set.
// Start of token N; npos when the text has fewer tokens.
std::size_t TokenPosition(StringView Text, std::size_t N, const TCharSet& Delimiters);
std::size_t TokenCount(StringView Text, const TCharSet& Delimiters);
// Token N; empty when the text has fewer tokens.
String ExtractToken(StringView Text, std::size_t N, const TCharSet& Delimiters);

String TrimCharSet(StringView Text, const TCharSet& Chars);
void TrimCharSetInPlace(String& Text, const TCharSet& Chars);

// Position of the first occurrence of Word in List (ASCII letter case ignored) that stands as
// a whole item: at the start or after a set character, and at the end or before one.
// npos when none or when Word is empty.
std::size_t TokenIndexOf(StringView List, StringView Word, const TCharSet& Delimiters);

// Fills Text with C to Width: Mode 0 on the right, 1 on the left, 2 on both sides (half of the
// missing count on the right, the rest, with an odd extra, on the left); other modes do nothing.
void PadText(String& Text, char16_t C, std::size_t Width, int Mode);

// Every occurrence of OldText (case-sensitive, left to right, replacements not searched again)
// replaced by NewText; an empty OldText leaves the text unchanged.
String ReplaceAllText(StringView Text, StringView OldText, StringView NewText);

// Equality with ASCII letter case ignored.
bool TextEquals(StringView A, StringView B);
bool TextInArray(StringView Text, std::initializer_list<StringView> Items);

// The last character, NUL for an empty text.
char16_t LastCharOf(StringView Text);
// The last Count characters; the whole text when it is shorter.
String RightChars(StringView Text, std::size_t Count);

// True when every character is printable ASCII other than ",", ";", "{", "|" and "}"
// (also for an empty text).
bool IsPlainAsciiText(StringView Text);

}  // namespace qvx
