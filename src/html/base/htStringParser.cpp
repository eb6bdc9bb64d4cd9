/*
 * Moves a cursor through an owned UTF-16 text, cuts words, parameters, lines and numbers out of
 * it, and classifies characters for line breaking and text direction. Init sets p and pend as raw
 * pointers into s and the readers advance p, so whatever changes s has to rebuild both. The number
 * readers share one path: lead and sign, a digit check that raises when RaiseException is set,
 * then digits, and for floating point a fraction and perhaps an exponent.
 */
#include "html/base/htStringParser.h"

#include <cmath>
#include <limits>

#include "Common/xBase64.h"

namespace html {

namespace {

bool IsBlankUnit(char16_t c)
{
  return c <= 32;
}

// CJK units for line breaking also include U+3000..U+30FF.
bool IsBreakingCJK(char16_t c)
{
  return (c >> 8) == 0x30 || IsCJKIdeograph(c);
}

bool IsClosingPunctuation(char16_t c)
{
  static constexpr StringView kClosing = u"!),.:;?]}，、。—ˇЁ〃々～…’”〕〉》」』〗】";
  return kClosing.find(c) != StringView::npos;
}

// The largest value that can take one more decimal digit in 32 bits: 214748363 * 10 + 9 is
// 2147483639, while 214748364 * 10 + 9 would overflow.
constexpr std::int32_t kIntLimit = 214748363;
constexpr std::int32_t kNumLimit = 214748364;
// Leaves room for one more hexadecimal digit: this value * 16 + 15 is exactly the largest
// std::int64_t.
constexpr std::int64_t kWideLimit = std::numeric_limits<std::int64_t>::max() / 16;

}  // namespace

void TStringParser::Init(String A)
{
  s = std::move(A);
  p = s.data();  // the terminating 0 of an empty string
  pend = p + s.size();
}

int TStringParser::Line() const
{
  int n = 0;
  for (const char16_t* q = s.data(); q < p; ++q)
    if (*q == u'\n') ++n;
  return n;
}

char16_t TStringParser::Next()
{
  if (p < pend) ++p;
  return *p;
}

void TStringParser::Skip(std::ptrdiff_t n)
{
  if (s.empty()) return;
  if (n > pend - p) n = pend - p;
  if (n < s.data() - p) n = s.data() - p;
  p += n;
}

void TStringParser::Skipto(char16_t c)
{
  while (p < pend && *p != c) ++p;
}

std::size_t TStringParser::CharPos(char16_t c) const
{
  for (const char16_t* q = p; q < pend; ++q)
    if (*q == c) return static_cast<std::size_t>(q - p);
  return String::npos;
}

void TStringParser::SkipBlanks()
{
  while (p < pend && IsBlankUnit(*p)) ++p;
}

void TStringParser::SkipEndBlanks()
{
  // Saved as an offset because resize may invalidate p; a cursor inside the cut tail lands on the
  // new end.
  const std::size_t offset = Offset();
  std::size_t n = s.size();
  while (n > 0 && (s[n - 1] == u' ' || s[n - 1] == u'\r' || s[n - 1] == u'\n')) --n;
  s.resize(n);
  p = s.data() + std::min(offset, n);
  pend = s.data() + n;
}

bool TStringParser::StartsWith(StringView Prefix) const
{
  if (Prefix.size() > static_cast<std::size_t>(pend - p)) return false;
  for (std::size_t i = 0; i < Prefix.size(); ++i) {
    char16_t c = p[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    if (c != Prefix[i]) return false;
  }
  return true;
}

String TStringParser::ReadWord(bool DoSkipBlanks)
{
  if (DoSkipBlanks) SkipBlanks();
  if (Empty()) return String();
  // Taken untested, so a word may begin with a delimiter and a call with text left makes progress:
  // "(a,b" gives "(a".
  const char16_t* start = p++;
  while (p < pend) {
    const char16_t c = *p;
    if (c == u'\t' || c == u'\n' || c == u'\r' || c == u' ' || c == u'(' || c == u')' || c == u',') break;
    ++p;
  }
  return String(start, p);
}

String TStringParser::ReadtoChar(char16_t c, bool DoSkipBlanks)
{
  if (DoSkipBlanks) SkipBlanks();
  // Leading c units are stepped over but stay in the result: for c = "," and DoSkipBlanks,
  // ",,ab,cd" gives ",,ab" and leaves the cursor on "cd".
  const char16_t* start = p;
  while (p < pend && *p == c) ++p;
  while (p < pend && *p != c) ++p;
  const char16_t* end = p;
  if (DoSkipBlanks) {
    while (end > start && IsBlankUnit(end[-1])) --end;
    if (p < pend) ++p;
  }
  return String(start, end);
}

String TStringParser::ReadtoChars(StringView Stops)
{
  SkipBlanks();
  const char16_t* start = p;
  while (p < pend && (*p > 255 || Stops.find(*p) == StringView::npos)) ++p;
  return String(start, p);
}

// A break unit opens the next piece instead of closing the current one, so "foo bar-baz" comes out
// as "foo", " bar" and "-baz". Stepping over a leading break unit first keeps the scan from
// stopping at once.
String TStringParser::ReadtoWordBreak()
{
  const char16_t* start = p;
  const auto isStop = [](char16_t c) { return c == u' ' || c == u'-' || c == u'/' || IsBreakingCJK(c); };
  if (p < pend && (*p == u'-' || *p == u'/' || IsBreakingCJK(*p))) ++p;
  while (p < pend && *p == u' ') ++p;
  for (;;) {
    while (p < pend && !isStop(*p)) ++p;
    // A CJK unit directly followed by closing punctuation stays with it.
    if (p + 1 < pend && IsBreakingCJK(*p) && IsClosingPunctuation(p[1])) {
      p += 2;
      continue;
    }
    break;
  }
  return String(start, p);
}

// Consumes the separator in front of an argument, not the one behind it: "(a,b)" gives "a", then
// "b" after stepping over ",", then false at ")". In "(a,,b)" the middle call answers true with an
// empty Value.
bool TStringParser::ReadParam(String& Value)
{
  Value.clear();
  SkipBlanks();
  if (p < pend && (*p == u',' || *p == u'(')) ++p;
  SkipBlanks();
  if (p >= pend) return false;
  if (*p == u')') {
    ++p;
    return false;
  }
  const char16_t* start = p;
  while (p < pend && *p != u'(' && *p != u')' && *p != u',') ++p;
  Value.assign(start, p);
  return true;
}

String TStringParser::ReadLn()
{
  const char16_t* start = p;
  while (p < pend && *p != u'\r' && *p != u'\n') ++p;
  String line(start, p);
  if (p < pend && *p == u'\r') ++p;
  if (p < pend && *p == u'\n') ++p;
  return line;
}

void TStringParser::Fail() const
{
  throw qvx::EConvertError(u"Incorrect number");
}

void TStringParser::SkipLead(bool Comma)
{
  SkipBlanks();
  if (Comma && p < pend && *p == u',') {
    ++p;
    SkipBlanks();
  }
}

bool TStringParser::ReadSign()
{
  if (p < pend && (*p == u'+' || *p == u'-')) return *p++ == u'-';
  return false;
}

void TStringParser::RequireDigit() const
{
  if (RaiseException && !IsDigitAt(p)) Fail();
}

std::int32_t TStringParser::ReadInt()
{
  SkipLead(true);
  const bool negative = ReadSign();
  RequireDigit();
  // Digits past the limit stay under the cursor: "2147483647" gives 214748364 with "7" unread.
  std::int32_t value = 0;
  while (IsDigitAt(p) && value <= kIntLimit) value = value * 10 + (*p++ - u'0');
  return negative ? -value : value;
}

std::int32_t TStringParser::ReadInt1()
{
  SkipLead(true);
  const bool negative = ReadSign();
  RequireDigit();
  std::int32_t value = 0;
  if (IsDigitAt(p)) value = *p++ - u'0';
  return negative ? -value : value;
}

std::int64_t TStringParser::ReadHex()
{
  SkipLead(true);
  const bool negative = ReadSign();
  if (RaiseException && qvx::HexDigitValue(*p) < 0) Fail();
  std::int64_t value = 0;
  for (int d; p < pend && (d = qvx::HexDigitValue(*p)) >= 0 && value <= kWideLimit; ++p) value = value * 16 + d;
  return negative ? -value : value;
}

std::int64_t TStringParser::ReadBin()
{
  SkipBlanks();
  const bool negative = ReadSign();
  std::int64_t value = 0;
  while (p < pend && (*p == u'0' || *p == u'1') && value <= kWideLimit) value = value * 2 + (*p++ - u'0');
  return negative ? -value : value;
}

double TStringParser::ReadFraction()
{
  if (p >= pend || *p != u'.') return 0;
  ++p;
  if (RaiseException && !IsDigitAt(p)) Fail();
  std::int32_t digits = 0;
  std::int32_t scale = 1;
  // Digits and scale grow together, so ".25" ends as 25 / 100. After seven digits scale is
  // 10000000 and the rest are consumed without effect, which keeps both in 32 bits.
  for (; IsDigitAt(p); ++p)
    if (scale < 10000000) {
      digits = digits * 10 + (*p - u'0');
      scale *= 10;
    }
  return static_cast<double>(digits) / scale;
}

double TStringParser::ReadExponent(int Limit)
{
  if (p >= pend || (*p != u'e' && *p != u'E')) return 1;
  const char16_t next = p[1];
  // An "e" that starts something else, as in "2em", is left under the cursor and the factor is 1.
  if (next != u'+' && next != u'-' && !(next >= u'0' && next <= u'9')) return 1;
  ++p;
  const bool negative = ReadSign();
  int exponent = 0;
  for (; IsDigitAt(p); ++p)
    if (exponent < 100000) exponent = exponent * 10 + (*p - u'0');
  // The size is compared without its sign, so with a limit of 38 "e-40" is consumed and ignored
  // just like "e40".
  if (exponent >= Limit && !RaiseException) return 1;
  return std::pow(10.0, negative ? -exponent : exponent);
}

double TStringParser::ReadNum()
{
  SkipLead(true);
  const bool negative = ReadSign();
  RequireDigit();
  std::int64_t whole = 0;
  while (IsDigitAt(p) && whole <= kNumLimit) whole = whole * 10 + (*p++ - u'0');
  const double value = static_cast<double>(whole) + ReadFraction();
  return negative ? -value : value;
}

double TStringParser::ReadNumEx()
{
  SkipLead(true);
  const bool negative = ReadSign();
  // Raising mode rejects a zero directly followed by a digit: "0.5" passes, "05" doesn't.
  if (RaiseException && (p >= pend || (*p == u'0' && IsDigitAt(p + 1)))) Fail();
  RequireDigit();
  double whole = 0;
  for (; IsDigitAt(p); ++p) whole = whole * 10 + (*p - u'0');
  const double value = (whole + ReadFraction()) * ReadExponent(38);
  return negative ? -value : value;
}

bool TStringParser::ReadIntOrFloat(std::int64_t& IntValue, double& ExtValue)
{
  SkipBlanks();
  const bool negative = ReadSign();
  if (RaiseException && (p >= pend || (*p == u'0' && IsDigitAt(p + 1)))) Fail();
  RequireDigit();
  constexpr std::uint64_t kMax = std::numeric_limits<std::int64_t>::max();
  std::uint64_t whole = 0;
  bool fits = true;
  double wide = 0;
  for (; IsDigitAt(p); ++p) {
    const unsigned d = *p - u'0';
    wide = wide * 10 + d;
    // Tests before multiplying that whole * 10 + d stays within 9223372036854775807, or one more
    // for a negative number, whose magnitude can be 2^63. wide collects the same digits in case it
    // doesn't.
    if (fits && whole <= (kMax + (negative ? 1 : 0) - d) / 10) whole = whole * 10 + d;
    else fits = false;
  }
  bool isFloat = !fits;
  double fraction = 0;
  if (p < pend && *p == u'.' && p[1] != u'.') {
    fraction = ReadFraction();
    isFloat = true;
  }
  const char16_t* beforeExponent = p;
  const double factor = ReadExponent(300);
  // A consumed exponent makes the result a float even when its factor is 1, as in "1e0".
  if (p != beforeExponent) isFloat = true;
  if (!isFloat) {
    // Negated as unsigned, because 2^63 has no positive std::int64_t.
    IntValue = negative ? static_cast<std::int64_t>(0 - whole) : static_cast<std::int64_t>(whole);
    return true;
  }
  ExtValue = (wide + fraction) * factor;
  if (negative) ExtValue = -ExtValue;
  return false;
}

bool IsCJKIdeograph(char16_t c)
{
  return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF);
}

bool HasCJKIdeographs(StringView s)
{
  for (const char16_t c : s)
    if (IsCJKIdeograph(c)) return true;
  return false;
}

// The right-to-left ranges are tested before the split at U+2000, since some of them lie above it
// and would come out neutral. CJK ideographs lie above it too and are neutral.
THtTextRunBidi GetCharBidi(char16_t c)
{
  if (c >= u'0' && c <= u'9') return bdWeakLRT;
  if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) return bdLTR;
  if (c < 127) return bdNeutral;
  if ((c >= 0x0590 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) || (c >= 0x08A0 && c <= 0x08FF) ||
      (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF))
    return bdRTL;
  return c > 0x2000 ? bdNeutral : bdLTR;
}

bool IsArabicMark(char16_t c)
{
  return c >= 0x064B && c <= 0x0653;
}

}  // namespace html
