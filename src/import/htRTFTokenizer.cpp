#include "import/htRTFTokenizer.h"

#include <algorithm>
#include <array>
#include <climits>
#include <string_view>

#include "Common/xBase64.h"
#include "Common/xCodePage.h"
#include "import/base/htWordHelpers.h"

namespace html {

namespace {

bool IsLetter(char c)
{
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A byte of the data as a hexadecimal digit; -1 for none.
int HexOf(char c)
{
  return qvx::HexDigitValue(static_cast<unsigned char>(c));
}

bool IsDigit(char c)
{
  return c >= '0' && c <= '9';
}

// The symbols that stand for a character inside text.
bool IsTextEscape(char c)
{
  switch (c) {
    case '\'': case '*': case '-': case ':': case '\\': case '_': case '{': case '|': case '}': case '~':
      return true;
    default:
      return false;
  }
}

// The bytes that end a plain run of text.
constexpr std::array<bool, 256> kRunStops = [] {
  std::array<bool, 256> stops{};
  for (const unsigned char c : {'\0', '{', '}', '\\', '\r', '\n'}) stops[c] = true;
  return stops;
}();

// Code pages that read the bytes 00-7F as ASCII whatever came before them.
bool KeepsAscii(int CodePage)
{
  switch (CodePage) {
    case qvx::CP_UTF16LE: case qvx::CP_UTF16BE: case 12000: case 12001: case qvx::CP_UTF7:
    case 50220: case 50225: case 52936:
      return false;
    default:
      return true;
  }
}

bool IsAscii(std::string_view Bytes)
{
  return std::all_of(Bytes.begin(), Bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

TRTFTokenizer::TRTFTokenizer(RawByteString AData) : Data(std::move(AData)), End(Data.size()) {}

bool TRTFTokenizer::NextToken()
{
  if (!ReadToken()) return false;
  if (!IsWord(u"htmlrtf") || Param == 0) return true;
  while (ReadToken())
    if (IsWord(u"htmlrtf") && Param == 0) return true;
  return false;
}

bool TRTFTokenizer::ReadToken()
{
  if (AtEnd()) {
    Eof = true;
    return false;
  }
  const char c = Data[Cur];
  const char next = Cur + 1 < End ? Data[Cur + 1] : '\0';
  Param = -1;
  if (c == ';') {
    Kind = rtkSemicolon;
    Text = u";";
    ++Cur;
  } else if (c == '{') {
    Kind = rtkGroupStart;
    Text.clear();
    ++Cur;
    while (!AtEnd() && (Data[Cur] == '\r' || Data[Cur] == '\n')) ++Cur;
  } else if (c == '}') {
    Kind = rtkGroupEnd;
    Text.clear();
    ++Cur;
  } else if (c == '\\' && next != '\'' && next != '\\' && next != '{' && next != '}') {
    ReadControlWord();
  } else {
    ReadText();
  }
  return true;
}

void TRTFTokenizer::SkipBlank()
{
  if (!AtEnd() && Data[Cur] == ' ') ++Cur;
}

void TRTFTokenizer::ReadControlWord()
{
  ++Cur;  // the backslash
  Param = -1;
  Text.clear();
  const std::size_t start = Cur;
  while (!AtEnd() && IsLetter(Data[Cur])) ++Cur;
  if (Cur == start) {
    Kind = rtkControlSymbol;
    if (AtEnd()) return;
    Text.push_back(static_cast<unsigned char>(Data[Cur]));
    ++Cur;
    SkipBlank();
    return;
  }
  Kind = rtkControlWord;
  Text.assign(Data.begin() + static_cast<std::ptrdiff_t>(start), Data.begin() + static_cast<std::ptrdiff_t>(Cur));
  bool hasDigits = false;
  if (!AtEnd() && (Data[Cur] == '-' || IsDigit(Data[Cur]))) {
    const std::size_t digits = Cur + (Data[Cur] == '-' ? 1 : 0);
    Param = ReadNumber();
    hasDigits = Cur > digits;
  }
  SkipBlank();
  if (Text != u"u" || AtEnd()) return;
  Kind = rtkEscapedText;
  // A value outside one UTF-16 unit (signed or not) has no character.
  const bool inRange = hasDigits && Param >= -32768 && Param <= 65535;
  Text.assign(1, inRange ? static_cast<char16_t>(Param < 0 ? Param + 65536 : Param) : char16_t{0xFFFD});
  ReadUnicodeFallback();
}

// Skips SkipCount fallback units: a byte escape, a control word with its
// parameter and blank, a control symbol, or one byte. A group start or end is
// never part of a fallback, so the skip stops there.
void TRTFTokenizer::ReadUnicodeFallback()
{
  for (std::int32_t n = SkipCount; n > 0 && !AtEnd(); --n) {
    const char c = Data[Cur];
    if (c == '{' || c == '}') return;
    if (c != '\\' || Cur + 1 >= End) {
      ++Cur;
      continue;
    }
    const char next = Data[Cur + 1];
    Cur += 2;
    if (next == '\'') {
      for (int digit = 0; digit < 2 && !AtEnd() && HexOf(Data[Cur]) >= 0; ++digit) ++Cur;
    } else if (IsLetter(next)) {
      while (!AtEnd() && IsLetter(Data[Cur])) ++Cur;
      if (!AtEnd() && (Data[Cur] == '-' || IsDigit(Data[Cur]))) (void)ReadNumber();
      SkipBlank();
    }
  }
}

std::int32_t TRTFTokenizer::ReadNumber()
{
  bool negative = false;
  if (!AtEnd() && (Data[Cur] == '+' || Data[Cur] == '-')) {
    negative = Data[Cur] == '-';
    ++Cur;
  }
  std::int64_t value = 0;
  for (; !AtEnd() && IsDigit(Data[Cur]); ++Cur) value = std::min<std::int64_t>(value * 10 + (Data[Cur] - '0'), INT32_MAX);
  return static_cast<std::int32_t>(negative ? -value : value);
}

void TRTFTokenizer::ReadText()
{
  Text.clear();
  Kind = rtkText;
  // The run's bytes, plain or escaped, are decoded together: a double-byte
  // character may be an escape and a plain byte, or end in 0x5C ("\\").
  std::string bytes;
  std::size_t run = Cur;
  const auto takeRun = [&] { bytes.append(Data, run, Cur - run); };
  while (!AtEnd()) {
    const char c = Data[Cur];
    if (!kRunStops[static_cast<unsigned char>(c)]) {
      ++Cur;
      continue;
    }
    if (c == '\0' || c == '{' || c == '}') break;
    if (c == '\r' || c == '\n') {
      // Line breaks in the source add nothing.
      takeRun();
      ++Cur;
      if (!AtEnd() && Data[Cur] == '\n') ++Cur;
      run = Cur;
      continue;
    }
    if (Cur + 1 >= End || !IsTextEscape(Data[Cur + 1])) break;  // a control word
    takeRun();
    const char symbol = Data[Cur + 1];
    Cur += 2;
    switch (symbol) {
      case '\'':
        ReadByteEscape(bytes);
        Kind = rtkEscapedText;
        break;
      case '-': case '_':
        Text += Decode(bytes);
        bytes.clear();
        Text.push_back(u'-');
        break;
      case '~':
        Text += Decode(bytes);
        bytes.clear();
        Text.push_back(u'\u00A0');
        break;
      default:
        bytes.push_back(symbol);
    }
    run = Cur;
  }
  takeRun();
  Text += Decode(bytes);
  if (!AtEnd() && Data[Cur] == '\0') ++Cur;
}

void TRTFTokenizer::ReadByteEscape(std::string& Bytes)
{
  const int high = AtEnd() ? -1 : HexOf(Data[Cur]);
  if (high < 0) return;
  ++Cur;
  const int low = AtEnd() ? -1 : HexOf(Data[Cur]);
  if (low < 0) return;  // an escape of one digit gives nothing
  ++Cur;
  Bytes.push_back(static_cast<char>(high * 16 + low));
}

String TRTFTokenizer::Decode(std::string_view Bytes) const
{
  int codePage = Font && Font->CodePage != 0 ? Font->CodePage : CodePage;
  if (codePage == kRTFSymbolCodePage) {
    const TSymbolFont symbol = Font ? Font->Symbol : TSymbolFont::None;
    String out;
    out.reserve(Bytes.size());
    for (const char c : Bytes) {
      const auto code = static_cast<std::uint8_t>(c);
      // The Symbol table keeps its bare codes; the other symbol fonts' tables
      // reach past the 16-bit characters.
      if (symbol == TSymbolFont::None || symbol == TSymbolFont::Symbol) {
        out.push_back(SymbolCharToUnicode(static_cast<char16_t>(code)));
      } else {
        const char32_t shown = SymbolCodeToUnicode(symbol, code);
        if (shown < 0x10000) {
          out.push_back(static_cast<char16_t>(shown));
        } else {
          out.push_back(static_cast<char16_t>(0xD800 + ((shown - 0x10000) >> 10)));
          out.push_back(static_cast<char16_t>(0xDC00 + ((shown - 0x10000) & 0x3FF)));
        }
      }
    }
    return out;
  }
  if (codePage == 0 || !qvx::IsKnownCodePage(codePage)) codePage = qvx::FallbackCodePage();
  if (KeepsAscii(codePage) && IsAscii(Bytes)) return String(Bytes.begin(), Bytes.end());
  return qvx::DecodeText(Bytes, codePage);
}

}  // namespace html
