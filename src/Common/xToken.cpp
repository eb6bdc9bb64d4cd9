#include "Common/xToken.h"

#include <algorithm>
#include <utility>

#include "Common/xUnicode.h"

namespace qvx {

namespace {

bool SameCharAscii(char16_t a, char16_t b)
{
  return AsciiLowerChar(a) == AsciiLowerChar(b);
}

// Start of the first occurrence of Token in Text at or after From, ASCII case ignored; npos
// when none or when Token is empty.
std::size_t FindTextAscii(StringView Text, StringView Token, std::size_t From)
{
  if (Token.empty() || From >= Text.size()) return String::npos;
  const auto it = std::search(Text.begin() + From, Text.end(), Token.begin(), Token.end(), SameCharAscii);
  return it == Text.end() ? String::npos : static_cast<std::size_t>(it - Text.begin());
}

// End of the run of characters starting at From whose membership in the set is InSet.
std::size_t SkipRun(StringView Text, std::size_t From, const TCharSet& Set, bool InSet)
{
  while (From < Text.size() && InCharSet(Text[From], Set) == InSet) ++From;
  return From;
}

}  // namespace

TCharSet CharSet(StringView chars)
{
  TCharSet set;
  for (const char16_t c : chars)
    if (c < set.size()) set.set(c);
  return set;
}

bool InCharSet(char16_t c, const TCharSet& set)
{
  return c < set.size() && set.test(c);
}

// ---------------------------------------------------------------------------------------------
// TToken

TToken::TToken(String ASource, const TCharSet& ABlanks) : Blanks(ABlanks)
{
  SetSource(std::move(ASource));
}

void TToken::SetSource(String Value)
{
  FSource = std::move(Value);
  L = FSource.size();
  N = 0;
  LastN = 0;
  Dest.clear();
}

String TToken::Slice(std::size_t From, std::size_t To) const
{
  To = std::min(To, L);
  if (From >= To) return {};
  return FSource.substr(From, To - From);
}

template <class Pred>
String TToken::SkipWhile(Pred pred)
{
  LastN = N;
  while (N < L && pred(FSource[N])) ++N;
  return Slice(LastN, N);
}

String TToken::Append(String Text)
{
  Dest += Text;
  return Text;
}

char16_t TToken::SkipChar()
{
  const char16_t c = CurrentChar();
  LastN = N;
  ++N;
  return c;
}

String TToken::SkipBlanks(char16_t BreakSymbol)
{
  LastN = N;
  while (N < L && IsBlank(FSource[N])) {
    const char16_t c = FSource[N++];
    if (BreakSymbol != u'\0' && c == BreakSymbol) break;
  }
  return Slice(LastN, N);
}

String TToken::SkipToken()
{
  return SkipWhile([this](char16_t c) { return !IsBlank(c); });
}

String TToken::SkipWord()
{
  SkipBlanks();
  return SkipToken();
}

String TToken::SkipSymbol(std::size_t Length)
{
  if (IsEOF()) return {};
  LastN = N;
  N += std::min(Length, L - N);
  return Slice(LastN, N);
}

String TToken::SkipSpace()
{
  return SkipWhile([](char16_t c) { return c == u'\t' || c == u'\n' || c == u'\r' || c == u' '; });
}

String TToken::SkipDigit()
{
  return SkipWhile([](char16_t c) { return c == u'-' || c == u'.' || (c >= u'0' && c <= u'9'); });
}

String TToken::SkipTo(StringView Token, bool& FindToken, bool IncludeToken, bool CaseSensitive)
{
  LastN = N;
  std::size_t p = String::npos;
  if (!Token.empty() && N < L)
    p = CaseSensitive ? FSource.find(Token.data(), N, Token.size()) : FindTextAscii(FSource, Token, N);
  FindToken = p != String::npos;
  if (!FindToken) {
    N = std::max(N, L);
    return Slice(LastN, L);
  }
  N = IncludeToken ? p + Token.size() : p;
  return Slice(LastN, N);
}

String TToken::SkipToToken(StringView Token, bool& FindToken, bool IncludeToken)
{
  return SkipTo(Token, FindToken, IncludeToken, true);
}

String TToken::SkipToToken(StringView Token, bool IncludeToken)
{
  bool found;
  return SkipTo(Token, found, IncludeToken, true);
}

String TToken::SkipToTokenInsensitive(StringView Token, bool& FindToken, bool IncludeToken)
{
  return SkipTo(Token, FindToken, IncludeToken, false);
}

String TToken::SkipToEOL()
{
  bool found;
  String line = SkipToToken(tkEOL, found, true);
  if (found) line.resize(line.size() - tkEOL.size());
  return line;
}

String TToken::SkipToEOF()
{
  LastN = N;
  N = std::max(N, L);
  return Slice(LastN, L);
}

void TToken::SkipHTMLTags()
{
  SkipBlanks();
  bool found = true;
  while (found && !IsEOF() && CurrentChar() == u'<') {
    SkipToToken(u">", found, true);
    SkipBlanks();
  }
}

String TToken::PriorToken()
{
  const std::size_t end = std::min(N + 1, L);  // just past the current character
  std::size_t start = std::min(N, L);
  while (start > 0 && !IsBlank(FSource[start - 1])) --start;
  N = start > 0 ? start - 1 : 0;
  return Slice(start, end);
}

bool TToken::PriorToToken(StringView Token, bool IncludeToken)
{
  LastN = N;
  const std::size_t limit = std::min(N, L);
  if (Token.empty() || Token.size() > limit) return false;
  const std::size_t p = FSource.rfind(Token.data(), limit - Token.size(), Token.size());
  if (p == String::npos) return false;
  N = IncludeToken ? p : p + Token.size();
  return true;
}

String TToken::CopyBlanks() { return Append(SkipBlanks()); }
String TToken::CopyToken() { return Append(SkipToken()); }
String TToken::CopySymbol() { return Append(SkipSymbol(1)); }
String TToken::CopySpace() { return Append(SkipSpace()); }

String TToken::CopyToToken(StringView Token, bool& FindToken, bool IncludeToken)
{
  return Append(SkipToToken(Token, FindToken, IncludeToken));
}

String TToken::CopyToToken(StringView Token, bool IncludeToken)
{
  return Append(SkipToToken(Token, IncludeToken));
}

String TToken::CopyToEOL() { return Append(SkipToEOL()); }
String TToken::CopyToEOF() { return Append(SkipToEOF()); }
String TToken::CopyLast() { return Append(Slice(LastN, N)); }

void TToken::CopyLast(StringView SPrior)
{
  Dest += SPrior;
  Dest += Slice(LastN, N);
}

// ---------------------------------------------------------------------------------------------
// Free routines

std::size_t TokenPosition(StringView Text, std::size_t N, const TCharSet& Delimiters)
{
  std::size_t i = SkipRun(Text, 0, Delimiters, true);
  for (std::size_t count = 1; i < Text.size(); ++count) {
    if (count >= N) return i;
    i = SkipRun(Text, SkipRun(Text, i, Delimiters, false), Delimiters, true);
  }
  return String::npos;
}

std::size_t TokenCount(StringView Text, const TCharSet& Delimiters)
{
  std::size_t count = 0;
  for (std::size_t i = SkipRun(Text, 0, Delimiters, true); i < Text.size(); ++count)
    i = SkipRun(Text, SkipRun(Text, i, Delimiters, false), Delimiters, true);
  return count;
}

String ExtractToken(StringView Text, std::size_t N, const TCharSet& Delimiters)
{
  const std::size_t start = TokenPosition(Text, N, Delimiters);
  if (start == String::npos) return {};
  return String(Text.substr(start, SkipRun(Text, start, Delimiters, false) - start));
}

String TrimCharSet(StringView Text, const TCharSet& Chars)
{
  const std::size_t start = SkipRun(Text, 0, Chars, true);
  std::size_t end = Text.size();
  while (end > start && InCharSet(Text[end - 1], Chars)) --end;
  return String(Text.substr(start, end - start));
}

void TrimCharSetInPlace(String& Text, const TCharSet& Chars)
{
  Text = TrimCharSet(Text, Chars);
}

std::size_t TokenIndexOf(StringView List, StringView Word, const TCharSet& Delimiters)
{
  for (std::size_t p = FindTextAscii(List, Word, 0); p != String::npos; p = FindTextAscii(List, Word, p + 1)) {
    const std::size_t end = p + Word.size();
    const bool startsItem = p == 0 || InCharSet(List[p - 1], Delimiters);
    const bool endsItem = end == List.size() || InCharSet(List[end], Delimiters);
    if (startsItem && endsItem) return p;
  }
  return String::npos;
}

void PadText(String& Text, char16_t C, std::size_t Width, int Mode)
{
  if (Text.size() >= Width) return;
  const std::size_t missing = Width - Text.size();
  switch (Mode) {
    case 0:
      Text.append(missing, C);
      break;
    case 1:
      Text.insert(0, missing, C);
      break;
    case 2:
      Text.append(missing / 2, C);
      Text.insert(0, missing - missing / 2, C);
      break;
    default:
      break;
  }
}

String ReplaceAllText(StringView Text, StringView OldText, StringView NewText)
{
  if (OldText.empty()) return String(Text);
  String result;
  result.reserve(Text.size());
  std::size_t from = 0;
  for (std::size_t p = Text.find(OldText); p != StringView::npos; p = Text.find(OldText, from)) {
    result.append(Text.substr(from, p - from)).append(NewText);
    from = p + OldText.size();
  }
  result.append(Text.substr(from));
  return result;
}

bool TextEquals(StringView A, StringView B)
{
  return SameTextAscii(A, B);
}

bool TextInArray(StringView Text, std::initializer_list<StringView> Items)
{
  return std::any_of(Items.begin(), Items.end(), [Text](StringView item) { return TextEquals(Text, item); });
}

char16_t LastCharOf(StringView Text)
{
  return Text.empty() ? u'\0' : Text.back();
}

String RightChars(StringView Text, std::size_t Count)
{
  return String(Text.substr(Text.size() - std::min(Count, Text.size())));
}

bool IsPlainAsciiText(StringView Text)
{
  return std::all_of(Text.begin(), Text.end(), [](char16_t c) {
    return (c >= u' ' && c <= u'+') || (c >= u'-' && c <= u':') || (c >= u'<' && c <= u'z') || c == u'~';
  });
}

}  // namespace qvx
