#include "html/xml/htJSON.h"

#include <array>
#include <charconv>
#include <string>

#include "Common/xBase64.h"
#include "Common/xUnicode.h"

namespace html {

namespace {

enum TCharClass : std::uint8_t { ccOther, ccIdent, ccSpace, ccString, ccNumber, ccPunct };

constexpr std::array<TCharClass, 256> MakeCharClasses()
{
  std::array<TCharClass, 256> t{};
  for (int c = 'a'; c <= 'z'; ++c) t[c] = ccIdent;
  t['_'] = ccIdent;
  for (char c : {'\t', '\n', '\r', ' '}) t[static_cast<unsigned char>(c)] = ccSpace;
  t['"'] = ccString;
  t['\''] = ccString;
  for (int c = '0'; c <= '9'; ++c) t[c] = ccNumber;
  t['-'] = ccNumber;
  t['.'] = ccNumber;
  for (char c : {',', '{', '}', '[', ']', ':'}) t[static_cast<unsigned char>(c)] = ccPunct;
  return t;
}

constexpr std::array<TCharClass, 256> kCharClasses = MakeCharClasses();

TCharClass CharClass(char16_t c)
{
  return c < 256 ? kCharClasses[c] : ccOther;
}

THtJSONTokenType PunctType(char16_t c)
{
  switch (c) {
    case u',': return jtComma;
    case u'{': return jtObjectStart;
    case u'}': return jtObjectEnd;
    case u'[': return jtArrayStart;
    case u']': return jtArrayEnd;
    default: return jtColon;
  }
}

bool IsIdentChar(char16_t c)
{
  return c == u'-' || c == u'_' || c > 255 || (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') ||
         (c >= u'A' && c <= u'Z');
}

bool IsDigit(char16_t c)
{
  return c >= u'0' && c <= u'9';
}

[[noreturn]] void Raise(StringView message)
{
  throw EHtJSONParserException(String(message));
}

}  // namespace

THtJSONTokenizer::THtJSONTokenizer(StringView AText) : FText(AText)
{
  while (FPos < FText.size() && FText[FPos] <= u' ') ++FPos;
}

int THtJSONTokenizer::LineNumber() const
{
  int line = 1;
  for (std::size_t i = 0; i < FPos && i < FText.size(); ++i)
    if (FText[i] == u'\n') ++line;
  return line;
}

void THtJSONTokenizer::RaiseEscapeError() const
{
  Raise(u"Incorrect unicode escape at line " + qvx::IntToStr(LineNumber()));
}

bool THtJSONTokenizer::NextToken()
{
  if (FPos >= FText.size()) {
    FEof = true;
    return false;
  }
  FToken.StartIndex = FPos;
  const char16_t c = FText[FPos];
  bool result = true;
  switch (CharClass(c)) {
    case ccIdent:
      ReadIdent();
      break;
    case ccOther:
      ReadIdent();
      FToken.TokenType = jtUnknown;
      break;
    case ccSpace: {
      FToken.TokenType = jtSpace;
      const std::size_t start = FPos;
      while (FPos < FText.size() && FText[FPos] <= u' ') ++FPos;
      FToken.Text = FPos - start > 1 ? FText.substr(start, FPos - start) : String();
      result = FPos < FText.size();
      break;
    }
    case ccString:
      ReadString();
      break;
    case ccPunct:
      FToken.TokenType = PunctType(c);
      FToken.Text.assign(1, c);
      ++FPos;
      break;
    case ccNumber:
      ReadNumber();
      break;
  }
  FToken.EndIndex = FPos;
  return result;
}

bool THtJSONTokenizer::NextNSToken()
{
  bool result;
  do {
    result = NextToken();
  } while (result && FToken.TokenType == jtSpace);
  return result;
}

void THtJSONTokenizer::ReadIdent()
{
  const std::size_t start = FPos;
  ++FPos;  // the first unit belongs to the token whatever its class
  while (FPos < FText.size() && IsIdentChar(FText[FPos])) ++FPos;
  FToken.Text = FText.substr(start, FPos - start);
  const String& t = FToken.Text;
  FToken.TokenType = (t == u"false" || t == u"null" || t == u"true") ? jtValue : jtIdent;
}

void THtJSONTokenizer::ReadString()
{
  const char16_t quote = FText[FPos++];
  String& out = FToken.Text;
  out.clear();
  std::size_t segment = FPos;  // start of the run since the last escape
  for (;;) {
    if (FPos >= FText.size()) Raise(u"Unterminated string");
    const char16_t c = FText[FPos];
    if (c == quote) break;
    if (c < 32)
      Raise(u"Unescaped control symbol #" + qvx::IntToStr(c) + u" in " + FText.substr(segment, FPos - segment));
    if (c != u'\\') {
      ++FPos;
      continue;
    }
    out.append(FText, segment, FPos - segment);
    ++FPos;
    if (FPos >= FText.size()) Raise(u"Unterminated string");
    const char16_t e = FText[FPos++];
    switch (e) {
      case u'"':
      case u'/':
      case u'\\': out += e; break;
      case u'b': out += u'\b'; break;
      case u'f': out += u'\f'; break;
      case u'n': out += u'\n'; break;
      case u'r': out += u'\r'; break;
      case u't': out += u'\t'; break;
      case u'u':
      case u'x': {
        const int digits = e == u'u' ? 4 : 2;
        int code = 0;
        for (int i = 0; i < digits; ++i) {
          const int d = FPos < FText.size() ? qvx::HexDigitValue(FText[FPos]) : -1;
          if (d < 0) RaiseEscapeError();
          code = code * 16 + d;
          ++FPos;
        }
        out += static_cast<char16_t>(code);
        break;
      }
      default:
        RaiseEscapeError();
    }
    segment = FPos;
  }
  out.append(FText, segment, FPos - segment);
  ++FPos;  // the closing quote
  FToken.TokenType = jtString;
}

void THtJSONTokenizer::ReadComment()
{
  FPos += 2;
  const std::size_t start = FPos;
  while (FPos < FText.size() && FText[FPos] != u'\r') ++FPos;
  FToken.TokenType = jtComment;
  FToken.Text = FText.substr(start, FPos - start);
}

void THtJSONTokenizer::ReadNumber()
{
  const std::size_t start = FPos;
  auto skipDigits = [this] {
    const std::size_t from = FPos;
    while (FPos < FText.size() && IsDigit(FText[FPos])) ++FPos;
    return FPos - from;
  };
  if (FText[FPos] == u'-') ++FPos;
  std::size_t mantissa = skipDigits();
  if (FPos < FText.size() && FText[FPos] == u'.') {
    ++FPos;
    mantissa += skipDigits();
  }
  bool valid = mantissa > 0;
  if (valid && FPos < FText.size() && (FText[FPos] == u'e' || FText[FPos] == u'E')) {
    ++FPos;
    if (FPos < FText.size() && (FText[FPos] == u'+' || FText[FPos] == u'-')) ++FPos;
    valid = skipDigits() > 0;
  }
  FToken.Text = FText.substr(start, FPos - start);
  if (!valid) Raise(u"Invalid number " + FToken.Text + u" at line " + qvx::IntToStr(LineNumber()));
  // The token is ASCII by construction; from_chars is locale-free.
  const std::string ascii(FToken.Text.begin(), FToken.Text.end());
  double value = 0;
  const auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
  if (ec != std::errc() || end != ascii.data() + ascii.size())
    Raise(u"Invalid number " + FToken.Text + u" at line " + qvx::IntToStr(LineNumber()));
  FToken.Number = value;
  FToken.TokenType = jtNumber;
}

THtJSONParser::THtJSONParser(StringView AText)
{
  if (!AText.empty()) FTokenizer = std::make_unique<THtJSONTokenizer>(AText);
}

THtJSONTokenType THtJSONParser::NextNameValue()
{
  if (!FTokenizer) Raise(u"Name expected");
  THtJSONTokenizer& t = *FTokenizer;
  // A member name is quoted (either quote) or a bare identifier.
  if (t.Token().TokenType != jtString && t.Token().TokenType != jtIdent) Raise(u"Name expected");
  Name = t.Token().Text;
  if (!t.NextNSToken() || t.Token().TokenType != jtColon) Raise(u"Name expected");
  if (!t.NextNSToken()) Raise(u"Value expected");
  switch (t.Token().TokenType) {
    case jtIdent:
    case jtValue:
    case jtString: return jtIdent;
    case jtObjectStart:
    case jtArrayStart:
    case jtNumber: return t.Token().TokenType;
    default: Raise(u"Value expected");
  }
}

}  // namespace html
